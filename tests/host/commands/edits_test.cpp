// The changes the drawing commands and the batch tool share (host/commands/edits.h), on a
// drawing as other programs write it.
#include "host/commands/edits.h"

#include <gtest/gtest.h>

#include "host/commands/edit_fixture.h"
#include "host/dxf/reader.h"

namespace {

using namespace zv::host;
using namespace zv::host::commands;
namespace fx = zv::test::fixture;

// Checks the shared edit functions of the drawing commands against a small DXF fixture read fresh
// for each drawing. Text typed by a user is first parsed into a change or refused with a message,
// and the parsed change is then applied to a list of objects. The tests compare the resulting
// groups as "CODE=VALUE" texts, so both values and order count. Where undo matters, the edits
// stand between beginStep and endStep, which makes them one step that a single undo takes back.
std::unique_ptr<Drawing> load(const char* version = "AC1015") {
    dxf::ReadError error;
    auto d = dxf::readDxf(zv::test::editFixture(version), "fixture.dxf", error);
    EXPECT_NE(d, nullptr) << error.text();
    return d;
}

// Looks an object up by its handle, which stays the same when the fixture gains objects, while an
// index need not. A failed lookup is only reported and kNoObject is still returned, because a
// gtest ASSERT cannot be used in a function that returns a value.
ObjectIndex at(const Drawing& d, uint64_t handle) {
    ObjectIndex i = d.findByHandle(handle);
    EXPECT_NE(i, kNoObject) << std::hex << handle;
    return i;
}

// The own groups of an object as "CODE=VALUE" texts (reals as %g).
std::vector<std::string> groupsOf(const Drawing& d, ObjectIndex i) {
    // The texts follow the order of the object's tags, so comparing two lists also checks where a
    // new group was put.
    std::vector<std::string> out;
    for (const Tag& t : d.tags(i)) {
        GroupValue g = d.value(t);
        std::string v;
        // Three reals in %g take at most 13 characters each, as in -1.23457e+308, so a point needs
        // 41 characters with its commas and fits.
        char buf[64];
        switch (g.type) {
            case ValueType::kString:
            case ValueType::kBinary:
                v = zv::toUtf8(g.text);
                break;
            case ValueType::kReal:
                // %g drops trailing zeros and keeps six significant digits: 10.5 gives "10.5" and
                // 2.0 gives "2". Expected texts must be written the same way.
                std::snprintf(buf, sizeof buf, "%g", g.real);
                v = buf;
                break;
            case ValueType::kPoint:
                std::snprintf(buf, sizeof buf, "%g,%g,%g", g.point.x, g.point.y, g.point.z);
                v = buf;
                break;
            case ValueType::kHandle:
                // The # and the upper case hexadecimal digits keep a handle apart from a plain
                // integer: handle 0x1F reads "#1F".
                std::snprintf(buf, sizeof buf, "#%llX", static_cast<unsigned long long>(g.handle));
                v = buf;
                break;
            default:
                // Every type without a case of its own is taken from the integer member, so a new
                // value type stored elsewhere needs its own case here.
                v = std::to_string(g.integer);
        }
        out.push_back(std::to_string(g.code) + "=" + v);
    }
    return out;
}

using Groups = std::vector<std::string>;

TEST(EraseObjects, TakesSubEntitiesAndOwnedObjectsAlong) {
    auto d = load();
    // Four entries name three different objects, and the repeated one is last, after its first
    // mention has already been handled.
    const std::vector<ObjectIndex> chosen = {at(*d, fx::kOld), at(*d, fx::kInsert),
                                             at(*d, fx::kOwner), at(*d, fx::kOld)};
    d->beginStep(u"ERASE");
    // The count covers the distinct chosen objects only. Sub-entities and owned objects that go
    // with them are not in it: 3 is returned while the list below finds ten objects erased.
    EXPECT_EQ(eraseObjects(*d, chosen), 3u);  // the polyline given twice counts once
    d->endStep();
    // The elements of a braced list in a range-for must all have one type, hence the uint64_t
    // around the bare numbers. The lookup through at() also relies on erased objects still being
    // found by their handle.
    for (uint64_t h : {fx::kOld, uint64_t{0x106}, uint64_t{0x107}, uint64_t{0x108}, fx::kInsert,
                       uint64_t{0x10A}, uint64_t{0x10B}, fx::kOwner, fx::kXdict, uint64_t{0x10F0}})
        EXPECT_TRUE(d->object(at(*d, h)).erased) << std::hex << h;
    for (uint64_t h : {fx::kHoleA, fx::kLine, fx::kText, uint64_t{0x23}, uint64_t{0x24}})
        EXPECT_FALSE(d->object(at(*d, h)).erased) << std::hex << h;  // others, the block's own
    // One undo must bring back the chosen objects and also those erased along with them, since
    // everything happened in a single step.
    ASSERT_TRUE(d->undo());
    for (uint64_t h : {fx::kOld, uint64_t{0x108}, fx::kInsert, uint64_t{0x10A}, fx::kXdict})
        EXPECT_FALSE(d->object(at(*d, h)).erased) << std::hex << h;
}

// One row of the table below. An empty set is what marks a row as a refusal, so an accepted change
// that sets no group could not be written in this form.
struct PropertyCase {
    // Becomes part of the gtest name, so it must be unique in the table and consist of letters,
    // digits and underscores.
    const char* name;
    Property property;
    const char* value;
    // The DXF version of the fixture, because the same text can be accepted for one version and
    // refused for another: "255,128,0" passes with AC1018 and fails with AC1015.
    const char* version;
    Groups set;  // groups the change sets, empty when it is refused
    std::vector<int> removed;
    const char* error;  // a part of the message when refused
};

class ParseProperty : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(ParseProperty, ChecksTheValueAgainstTheDrawing) {
    const PropertyCase& c = GetParam();
    auto d = load(c.version);
    std::string error;
    std::optional<PropertyChange> change =
        parsePropertyValue(*d, c.property, zv::fromUtf8(c.value), error);
    // A refusal must give no change and a message containing the expected part; the return keeps
    // the checks below from reading an empty optional.
    if (c.set.empty()) {
        ASSERT_FALSE(change) << "accepted " << c.value;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        return;
    }
    ASSERT_TRUE(change) << error;
    // Reals go through std::to_string here, which writes six decimals, so 2.5 is expected as
    // "48=2.500000" and not as the "48=2.5" that groupsOf would give.
    Groups set;
    for (const GroupValue& g : change->set)
        set.push_back(std::to_string(g.code) + "=" +
                      (g.type == ValueType::kString ? zv::toUtf8(g.text)
                       : g.type == ValueType::kReal ? std::to_string(g.real)
                                                    : std::to_string(g.integer)));
    // Both comparisons depend on order, so 420 has to come before 430 among the removed codes.
    EXPECT_EQ(set, c.set);
    EXPECT_EQ(change->remove, c.removed);
}

// How some expected numbers come about: the colour 255,128,0 is 255 * 65536 + 128 * 256 + 0 =
// 16744448. A lineweight of 0.25 mm is stored in hundredths, so 25. A transparency of 50 gives
// 33554560, which is 0x02000000 + 128, about half of 255. Setting an index colour removes 420 and
// 430, while setting a true colour removes only 430.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseProperty,
    ::testing::Values(
        PropertyCase{"layer_as_the_table_spells_it",
                     Property::kLayer,
                     "plate",
                     "AC1015",
                     {"8=Plate"},
                     {},
                     ""},
        PropertyCase{"layer_new", Property::kLayer, "HOLES", "AC1015", {"8=HOLES"}, {}, ""},
        PropertyCase{
            "layer_bad_name", Property::kLayer, "a<b", "AC1015", {}, {}, "not a valid layer name"},
        PropertyCase{"colour_index", Property::kColor, "3", "AC1015", {"62=3"}, {420, 430}, ""},
        PropertyCase{
            "colour_by_layer", Property::kColor, "bylayer", "AC1015", {"62=256"}, {420, 430}, ""},
        PropertyCase{
            "colour_by_block", Property::kColor, "ByBlock", "AC1015", {"62=0"}, {420, 430}, ""},
        PropertyCase{
            "colour_true", Property::kColor, "255,128,0", "AC1018", {"420=16744448"}, {430}, ""},
        PropertyCase{"colour_true_too_old",
                     Property::kColor,
                     "255,128,0",
                     "AC1015",
                     {},
                     {},
                     "no true colours"},
        PropertyCase{
            "colour_out_of_range", Property::kColor, "257", "AC1015", {}, {}, "is not a colour"},
        PropertyCase{"colour_rgb_part_too_big",
                     Property::kColor,
                     "1,2,300",
                     "AC1018",
                     {},
                     {},
                     "not a true colour"},
        PropertyCase{
            "colour_rgb_two_parts", Property::kColor, "1,2", "AC1018", {}, {}, "not a true colour"},
        PropertyCase{
            "linetype_defined", Property::kLinetype, "dashed", "AC1015", {"6=DASHED"}, {}, ""},
        PropertyCase{
            "linetype_by_layer", Property::kLinetype, "BYLAYER", "AC1015", {"6=ByLayer"}, {}, ""},
        PropertyCase{
            "linetype_missing", Property::kLinetype, "HIDDEN", "AC1015", {}, {}, "not defined"},
        PropertyCase{"ltscale", Property::kLtScale, "2.5", "AC1015", {"48=2.500000"}, {}, ""},
        PropertyCase{"ltscale_zero", Property::kLtScale, "0", "AC1015", {}, {}, "above 0"},
        PropertyCase{"lineweight_mm", Property::kLineweight, "0.25", "AC1015", {"370=25"}, {}, ""},
        PropertyCase{
            "lineweight_default", Property::kLineweight, "default", "AC1015", {"370=-3"}, {}, ""},
        PropertyCase{"lineweight_not_standard",
                     Property::kLineweight,
                     "0.26",
                     "AC1015",
                     {},
                     {},
                     "not a lineweight"},
        PropertyCase{"lineweight_too_old",
                     Property::kLineweight,
                     "0.25",
                     "AC1009",
                     {},
                     {},
                     "no lineweights"},
        PropertyCase{"thickness", Property::kThickness, "-3", "AC1015", {"39=-3.000000"}, {}, ""},
        PropertyCase{
            "thickness_text", Property::kThickness, "thick", "AC1015", {}, {}, "not a thickness"},
        PropertyCase{"transparency_percent",
                     Property::kTransparency,
                     "50",
                     "AC1018",
                     {"440=33554560"},
                     {},
                     ""},
        PropertyCase{"transparency_by_block",
                     Property::kTransparency,
                     "ByBlock",
                     "AC1018",
                     {"440=16777216"},
                     {},
                     ""},
        PropertyCase{"transparency_too_much",
                     Property::kTransparency,
                     "91",
                     "AC1018",
                     {},
                     {},
                     "not a transparency"},
        PropertyCase{"transparency_too_old",
                     Property::kTransparency,
                     "10",
                     "AC1015",
                     {},
                     {},
                     "no transparency"}),
    [](const ::testing::TestParamInfo<PropertyCase>& info) {
        return std::string(info.param.name);
    });

// Letter case and one leading underscore do not matter, and both spellings of colour lead to the
// same property. An unknown word gives nullopt and no default property.
TEST(PropertyNames, WordsAndShortFormsInAnyCase) {
    EXPECT_EQ(propertyNamed(u"colour"), Property::kColor);
    EXPECT_EQ(propertyNamed(u"_Color"), Property::kColor);
    EXPECT_EQ(propertyNamed(u"LTSCALE"), Property::kLtScale);
    EXPECT_EQ(propertyNamed(u"lineweight"), Property::kLineweight);
    EXPECT_EQ(propertyNamed(u"lw"), Property::kLineweight);
    EXPECT_EQ(propertyNamed(u"tr"), Property::kTransparency);
    EXPECT_EQ(propertyNamed(u"radius"), std::nullopt);
}

// Parses a value that the test expects to be accepted. If it is refused, the failure is recorded
// and an empty change returned, because dereferencing the empty optional would be undefined.
PropertyChange change(const Drawing& d, Property p, const char* value) {
    std::string error;
    std::optional<PropertyChange> c = parsePropertyValue(d, p, zv::fromUtf8(value), error);
    EXPECT_TRUE(c) << error;
    return c ? *c : PropertyChange{};
}

TEST(ApplyProperty, AddsMissingGroupsInTheCommonPartAndKeepsEveryOtherGroup) {
    // AC1018 is needed because the parser refuses true colours for the default AC1015.
    auto d = load("AC1018");
    const ObjectIndex hole = at(*d, fx::kHoleA);
    const ObjectIndex red = at(*d, fx::kHoleB);
    const std::vector<ObjectIndex> both = {hole, red};
    d->beginStep(u"SETPROP");
    // The colour 255,0,0 becomes 255 * 65536 = 16711680 in group 420.
    EXPECT_EQ(applyPropertyChange(*d, both, change(*d, Property::kColor, "255,0,0")), 2u);
    EXPECT_EQ(applyPropertyChange(*d, both, change(*d, Property::kLinetype, "DASHED")), 2u);
    EXPECT_EQ(applyPropertyChange(*d, both, change(*d, Property::kThickness, "2")), 2u);
    d->endStep();
    // The linetype and colour land behind the layer in the AcDbEntity part, while the thickness
    // goes to the start of the AcDbCircle part. The order in which the changes were applied does
    // not show: 6 stands before 420 although it was set later.
    EXPECT_EQ(groupsOf(*d, hole),
              (Groups{"330=#1F", "100=AcDbEntity", "8=Plate", "6=DASHED", "420=16711680",
                      "100=AcDbCircle", "39=2", "10=10,10,0", "40=10.5"}));
    // This circle already had an index colour. Its 62=1 stays beside the new 420, since a true
    // colour change removes 430 and not 62.
    EXPECT_EQ(groupsOf(*d, red),
              (Groups{"330=#1F", "100=AcDbEntity", "8=Plate", "6=DASHED", "62=1", "420=16711680",
                      "100=AcDbCircle", "39=2", "10=40,10,0", "40=10.5"}));
    // An index colour takes the true colour away again.
    d->beginStep(u"SETPROP");
    applyPropertyChange(*d, both, change(*d, Property::kColor, "4"));
    d->endStep();
    // The index colour puts 62 in and takes 420 out; the linetype and thickness set before must
    // survive it.
    EXPECT_EQ(groupsOf(*d, hole),
              (Groups{"330=#1F", "100=AcDbEntity", "8=Plate", "6=DASHED", "62=4", "100=AcDbCircle",
                      "39=2", "10=10,10,0", "40=10.5"}));
    // The object record holds a colour of its own beside the tags, and the two must agree after an
    // edit.
    EXPECT_EQ(d->object(hole).colour, 4);  // what the selection reads
}

TEST(ApplyProperty, ThicknessOnlyWhereTheTypeHasOne) {
    auto d = load();
    const std::vector<ObjectIndex> objects = {at(*d, fx::kHoleA), at(*d, fx::kText),
                                              at(*d, fx::kInsert)};
    // Three objects go in and one is counted: those whose type takes no thickness are passed over
    // without an error. No step is open here, so the change has to work outside one too.
    EXPECT_EQ(applyPropertyChange(*d, objects, change(*d, Property::kThickness, "1")), 1u);
    EXPECT_EQ(d->findTag(at(*d, fx::kText), 39), nullptr);
}

TEST(ApplyProperty, AMissingLayerIsMadeLikeLayerZeroAndAnUndoTakesItAway) {
    auto d = load();
    const ObjectIndex line = at(*d, fx::kLine);
    const std::vector<ObjectIndex> objects = {line};
    d->beginStep(u"SETPROP");
    EXPECT_EQ(applyPropertyChange(*d, objects, change(*d, Property::kLayer, "Holes")), 1u);
    d->endStep();
    // The lookup ignores case: the layer was made as "Holes" and is found as "HOLES".
    const ObjectIndex layer = d->findTableRecord(TableKind::kLayer, u"HOLES");
    ASSERT_NE(layer, kNoObject);
    // The new record carries the name as it was typed, with the remaining groups filled in so that
    // it is a complete layer and not just a name.
    EXPECT_EQ(groupsOf(*d, layer),
              (Groups{"330=#2", "100=AcDbSymbolTableRecord", "100=AcDbLayerTableRecord", "2=Holes",
                      "70=0", "62=7", "6=CONTINUOUS", "370=-3", "390=#F"}));
    EXPECT_GE(d->object(layer).handle, 0x20000u);  // from $HANDSEED of the file on
    EXPECT_EQ(d->layerName(line), u"Holes");
    // Making the layer and moving the line to it fell into one step, so one undo must reverse
    // both.
    d->undo();
    EXPECT_TRUE(d->object(layer).erased);
    EXPECT_EQ(d->layerName(line), u"Plate");
    // Made again, the same record comes back.
    d->beginStep(u"SETPROP");
    applyPropertyChange(*d, objects, change(*d, Property::kLayer, "Holes"));
    d->endStep();
    EXPECT_FALSE(d->object(layer).erased);
    // A second record would make this 5; the count shows that the erased one was revived and not
    // joined by a twin.
    EXPECT_EQ(d->table(TableKind::kLayer).size(), 4u);
}

// A row holds the code as typed text, so that words and negative numbers can be tried as well. The
// reason is read only when the code is refused.
struct CodeCase {
    const char* code;
    bool ok;
    const char* why;
};

class GroupCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(GroupCodes, RefusesWhatCannotBeChangedSafely) {
    std::string error;
    std::optional<int> code = checkGroupCode(zv::fromUtf8(GetParam().code), error);
    EXPECT_EQ(code.has_value(), GetParam().ok) << error;
    if (!GetParam().ok) {
        EXPECT_NE(error.find(GetParam().why), std::string::npos) << error;
    }
}

// The message part tells which rule refused the code. 1005 must answer that it refers to
// something, although it lies in the extended data range like 1040, and 8 must send the user to
// SETPROP. 1072 is one past the highest DXF code, 1071.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupCodes,
    ::testing::Values(CodeCase{"40", true, ""}, CodeCase{"62", true, ""}, CodeCase{"10", true, ""},
                      CodeCase{"1", true, ""}, CodeCase{"0", false, "type"},
                      CodeCase{"5", false, "handle"}, CodeCase{"105", false, "handle"},
                      CodeCase{"8", false, "SETPROP"}, CodeCase{"66", false, "sub-entities"},
                      CodeCase{"100", false, "subclass"}, CodeCase{"102", false, "application"},
                      CodeCase{"330", false, "refers"}, CodeCase{"340", false, "refers"},
                      CodeCase{"1005", false, "refers"}, CodeCase{"1040", false, "extended"},
                      CodeCase{"1072", false, "not a DXF group code"},
                      CodeCase{"-1", false, "not a DXF group code"},
                      CodeCase{"forty", false, "not a DXF group code"}));

struct ValueCase {
    int code;
    const char* value;
    const char* want;  // the value read back, or null when refused
};

// Each row parses one text for one group code, without a drawing, since the code alone decides the
// type.
class GroupValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(GroupValues, ReadAsTheGroupsType) {
    const ValueCase& c = GetParam();
    std::string error;
    std::optional<GroupChange> g = parseGroupValue(c.code, zv::fromUtf8(c.value), error);
    if (!c.want) {
        EXPECT_FALSE(g) << c.value;
        // The message must name the group, so that a user changing several values can tell which
        // was refused.
        EXPECT_NE(error.find("group " + std::to_string(c.code)), std::string::npos) << error;
        return;
    }
    ASSERT_TRUE(g) << error;
    char buf[96];
    const GroupValue& v = g->value;
    switch (v.type) {
        case ValueType::kReal:
            // 17 significant digits are enough to tell any two doubles apart, so a value that came
            // out slightly off would show. 10.75 is exact in binary and still prints as "10.75".
            std::snprintf(buf, sizeof buf, "%.17g", v.real);
            break;
        case ValueType::kPoint:
            // The number after the slash is how many coordinates were typed. It keeps "1,2"
            // (1,2,0/2) apart from "1,2,0" (which would end in /3), though z is 0 in both.
            std::snprintf(buf, sizeof buf, "%g,%g,%g/%d", v.point.x, v.point.y, v.point.z, v.axes);
            break;
        case ValueType::kString:
        case ValueType::kBinary:
            // The quotes make leading and trailing blanks visible in the comparison.
            std::snprintf(buf, sizeof buf, "'%s'", zv::toUtf8(v.text).c_str());
            break;
        default:
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.integer));
    }
    EXPECT_EQ(std::string(buf), c.want);
}

// Blanks around a number are dropped, those in a text are kept. 40000 is too big for group 62, a
// 16-bit integer that ends at 32767, while group 90 takes 4000000000, above the signed 32-bit
// limit of 2147483647. Group 290 accepts 1 but not 2, and 310 takes hexadecimal digits only, with
// their case kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupValues,
    ::testing::Values(ValueCase{40, "10.75", "10.75"}, ValueCase{40, " +2 ", "2"},
                      ValueCase{40, "1e3", "1000"}, ValueCase{40, "ten", nullptr},
                      ValueCase{40, "inf", nullptr}, ValueCase{40, "", nullptr},
                      ValueCase{62, "5", "5"}, ValueCase{62, "40000", nullptr},
                      ValueCase{62, "1.5", nullptr}, ValueCase{90, "4000000000", "4000000000"},
                      ValueCase{290, "1", "1"}, ValueCase{290, "2", nullptr},
                      ValueCase{10, "1,2", "1,2,0/2"}, ValueCase{10, "1,2,3", "1,2,3/3"},
                      ValueCase{10, "1", nullptr}, ValueCase{10, "1,2,3,4", nullptr},
                      ValueCase{1, "  keeps its blanks ", "'  keeps its blanks '"},
                      ValueCase{310, "00FFab", "'00FFab'"}, ValueCase{310, "0G", nullptr}));

TEST(ApplyGroup, SetsEveryOccurrenceAndCountsTheOthers) {
    auto d = load();
    std::string error;
    const std::vector<ObjectIndex> objects = {at(*d, fx::kHoleA), at(*d, fx::kHoleB),
                                              at(*d, fx::kLine), at(*d, fx::kLight)};
    std::optional<GroupChange> radius = parseGroupValue(40, u"10.75", error);
    ASSERT_TRUE(radius);
    // The result sorts the objects by outcome: the two circles are changed and the other two lack
    // the group, which adds up to the four given.
    GroupResult r = applyGroupChange(*d, objects, *radius);
    EXPECT_EQ(r.changed, 2u);
    EXPECT_EQ(r.lacking, 2u);  // a line and a light polyline have no 40
    EXPECT_EQ(d->real(*d->findTag(at(*d, fx::kHoleB), 40)), 10.75);
    EXPECT_EQ(d->real(*d->findTag(at(*d, fx::kSmall), 40)), 5.0);  // not selected

    // A light polyline's vertex count is left alone; its vertices all move.
    std::optional<GroupChange> count = parseGroupValue(90, u"2", error);
    r = applyGroupChange(*d, objects, *count);
    // The light polyline has a group 90 but is refused, so it counts neither as changed nor as
    // lacking.
    EXPECT_EQ(r.refused, 1u);
    EXPECT_EQ(r.changed, 0u);
    std::optional<GroupChange> vertex = parseGroupValue(10, u"7,8", error);
    r = applyGroupChange(*d, std::vector<ObjectIndex>{at(*d, fx::kLight)}, *vertex);
    // Objects are counted, not groups: three vertices change and the result is 1.
    EXPECT_EQ(r.changed, 1u);
    // 90=3 still matches the three 10 groups. The point was typed with two coordinates, and its z
    // reads as 0.
    EXPECT_EQ(groupsOf(*d, at(*d, fx::kLight)),
              (Groups{"330=#1F", "100=AcDbEntity", "8=Plate", "100=AcDbPolyline", "90=3", "70=0",
                      "43=0", "10=7,8,0", "10=7,8,0", "10=7,8,0"}));
}

}  // namespace
