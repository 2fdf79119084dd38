// Building and releasing selection-filter chains from filter lists.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chain_support.h"
#include "host/host.h"
#include "host/resbuf.h"
#include "host/selection_api.h"
#include "host/session.h"
#include "model/catalog.h"
#include "model/filter.h"
#include "selection/selection_filter.h"
#include "support/drawing_builder.h"
#include "support/host_fixture.h"

using namespace zvtest;

namespace {

// Every test starts from a clean host and leaves its ledger as it found it.
using SelectionFilterTest = zv::test::HostFixture;

using ItemMaker = std::function<std::unique_ptr<CFilterItem>()>;

// The cases hold makers rather than finished items: an item is a unique_ptr, which cannot be
// copied out of the braced lists that fill these vectors, while a std::function can.
struct ChainCase {
    const char* name;
    std::vector<ItemMaker> items;
    std::vector<Rec> records;
};

// Runs each maker once, so every call gives a list with items of its own and the same case can be
// built again. Items land in the order of the makers, which the chain tests rely on.
CFilter makeList(const std::vector<ItemMaker>& makers) {
    CFilter list(u"test");
    for (const auto& make : makers) list.m_items.push_back(make());
    return list;
}

// These numbers choose the row an item is made from, and the row decides the group code of its
// value: row 26 gives code 8 and row 64 gives code -3. A wrong number here would still compile but
// would test another kind of record.
const int32_t kRowCircle = 11;
const int32_t kRowCircleCentre = 12;
const int32_t kRowCircleRadius = 13;
const int32_t kRowLayer = 26;
const int32_t kRowVector = 37;
const int32_t kRowTextValue = 54;
const int32_t kRowApplication = 64;
const int32_t kRowOr = 84;
const int32_t kRowOrEnd = 85;
const int32_t kRowNot = 86;
const int32_t kRowNotEnd = 87;

// Expected records follow one pattern. An item with an operator gives a -4 record and then its
// value, so colour "!=" 1 becomes {-4, "!="}, {62, 1}. A grouping item gives just the -4 record,
// and an application item gives -3 followed by 1001 with the same text.
std::vector<ChainCase> chainCases() {
    return {
        {"one object type", {[] { return textItem(kRowCircle, u"CIRCLE"); }}, {{0, u"CIRCLE"}}},
        {"colour with not-equal",
         {[] { return colourItem(u"!=", 1); }},
         {{-4, u"!="}, {62, int16_t{1}}}},
        {"point with one operator per axis, the starred axis kept",
         {[] {
             // Three comma-separated operators still make one -4 record in front of one point
             // record. The 7.5 under "*" is a value that would show if the ignored axis were
             // dropped or zeroed.
             return pointItem(kRowCircleCentre, u"<,>,*", {2, 3, 7.5});
         }},
         {{-4, u"<,>,*"}, {10, Pt{2, 3, 7.5}}}},
        {"vector sharing one operator",
         {[] {
             return pointItem(kRowVector, u"!=", {0, 0.5, -1});
         }},
         {{-4, u"!="}, {210, Pt{0, 0.5, -1}}}},
        {"extended data with its application record",
         {[] { return textItem(kRowApplication, u"MYAPP"); }},
         {{-3, u"MYAPP"}, {1001, SharedText{u"MYAPP"}}}},
        {"grouping items stay single operator records",
         {[] { return textItem(kRowNot, u"<NOT"); }, [] { return textItem(kRowLayer, u"0"); },
          [] { return textItem(kRowNotEnd, u"NOT>"); }},
         {{-4, u"<NOT"}, {8, u"0"}, {-4, u"NOT>"}}},
        {"text value with wildcards as typed",
         {[] { return textItem(kRowTextValue, u"A*[~0-9]"); }},
         {{1, u"A*[~0-9]"}}},
        {"two extended-data items each with their own application record",
         {[] { return textItem(kRowApplication, u"ONE"); },
          [] { return textItem(kRowApplication, u"TWO"); }},
         {{-3, u"ONE"}, {1001, SharedText{u"ONE"}}, {-3, u"TWO"}, {1001, SharedText{u"TWO"}}}},
        {"list order kept, nothing added or merged",
         {[] { return textItem(kRowCircle, u"CIRCLE"); }, [] { return textItem(kRowOr, u"<OR"); },
          [] { return textItem(kRowLayer, u"WALLS"); }, [] { return colourItem(u"=", 1); },
          [] { return textItem(kRowOrEnd, u"OR>"); },
          [] { return realItem(kRowCircleRadius, u">=", 2.5); },
          [] {
              // Here the starred axis is 0, and the point must still arrive whole between the
              // radius test before it and the application records after it.
              return pointItem(kRowCircleCentre, u"<,>,*", {2, 3, 0});
          },
          [] { return textItem(kRowApplication, u"MYAPP"); }, [] { return textItem(61, u"40"); }},
         {{0, u"CIRCLE"},
          {-4, u"<OR"},
          {8, u"WALLS"},
          {-4, u"="},
          {62, int16_t{1}},
          {-4, u"OR>"},
          {-4, u">="},
          {40, 2.5},
          {-4, u"<,>,*"},
          {10, Pt{2, 3, 0}},
          {-3, u"MYAPP"},
          {1001, SharedText{u"MYAPP"}},
          {440, int32_t{0x02000000 | 153}}}},
    };
}

// Builds each case and compares the whole chain, so a surplus, missing or reordered record fails.
// The checks are EXPECT rather than ASSERT so that a mismatch still reaches the release and the
// remaining cases still run.
TEST_F(SelectionFilterTest, ChainFollowsTheListRecordByRecord) {
    for (const ChainCase& c : chainCases()) {
        SCOPED_TRACE(c.name);
        CFilter list = makeList(c.items);
        resbuf* chain = buildSelectionFilter(list);
        EXPECT_TRUE(chainEquals(chain, c.records));
        releaseSelectionFilter(chain);
    }
}

// A list without items is represented by a null chain, not by an empty record. Releasing null must
// therefore be harmless, because callers such as selectedHandles release whatever the build
// returned without testing it.
TEST_F(SelectionFilterTest, EmptyListGivesNoChain) {
    CFilter list(u" ");
    EXPECT_EQ(buildSelectionFilter(list), nullptr);
    releaseSelectionFilter(nullptr);
}

// The chain's texts are its own: it outlives the list it was built from, and the list is
// left as it was.
TEST_F(SelectionFilterTest, ChainOwnsItsTextsApartFromTheList) {
    // Declared outside the inner block so that the chain is still reachable after the list has
    // been destroyed at the block's end.
    resbuf* chain = nullptr;
    {
        CFilter list = makeList({[] { return textItem(kRowLayer, u"WALLS"); },
                                 [] { return colourItem(u"<=", 7); },
                                 [] { return textItem(kRowApplication, u"MYAPP"); }});
        chain = buildSelectionFilter(list);
        // ASSERT is needed because the next lines dereference the chain.
        ASSERT_NE(chain, nullptr);
        // Compares the pointers, not the characters: two different addresses show that the layer
        // name was copied instead of shared.
        EXPECT_NE(chain->resval.rstring, list.m_items[0]->m_value.resval.rstring);
        // Building must not turn the list's own items into chain form. The application item keeps
        // its single -3 value even though the chain gains an extra 1001 record for it, so the same
        // list can be built again with the same result.
        EXPECT_EQ(list.m_items[0]->m_value.restype, 8);
        EXPECT_EQ(std::u16string(list.m_items[0]->valueString()), u"WALLS");
        EXPECT_EQ(list.m_items[1]->m_operator, u"<=");
        EXPECT_EQ(list.m_items[2]->m_value.restype, -3);
    }
    // By now the list and its items are gone. Had a record borrowed a text from them, this
    // comparison would read freed memory. The 1001 record matters too, since its text is made from
    // the same item as the -3 record.
    EXPECT_TRUE(chainEquals(chain, {{8, u"WALLS"},
                                    {-4, u"<="},
                                    {62, int16_t{7}},
                                    {-3, u"MYAPP"},
                                    {1001, SharedText{u"MYAPP"}}}));
    releaseSelectionFilter(chain);
}

// An item whose text was never set gives a record without text, and releasing it frees nothing.
TEST_F(SelectionFilterTest, ItemWithoutTextGivesRecordWithoutText) {
    // rowItem is used instead of textItem because it chooses the row without giving the value a
    // text.
    CFilter list = makeList({[] { return rowItem(kRowLayer); }});
    resbuf* chain = buildSelectionFilter(list);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->restype, 8);
    // The text must stay null and not become an empty string, which would be an allocation to
    // release and a different value for the host to compare.
    EXPECT_EQ(chain->resval.rstring, nullptr);
    EXPECT_EQ(chain->rbnext, nullptr);
    releaseSelectionFilter(chain);
}

}  // namespace

namespace {

const int32_t kRowTransparencyItem = 61;
const int32_t kRowMaterialItem = 69;
const int32_t kRowLine = 28;
const int32_t kRowArc = 0;

// The word given to a transparency text that cannot be read. The record is still put in the chain,
// so it is the host that rejects the list: text "91" gives this word here and message 115 in the
// validation test.
constexpr int32_t kErrorTransparency = 0x03000000;
// The low byte holds the opacity left over, 255 * (100 - percentage) / 100 with the fraction
// dropped. For 40 that is 255 * 60 / 100 = 153, giving 0x02000099; for 90 it is 25.5, which
// becomes 25.
constexpr int32_t byAlpha(int alpha) { return 0x02000000 | alpha; }

struct TransparencyCase {
    std::u16string text;
    int32_t word;
};

// The text of a transparency item: the reserved names in any letter case, or a percentage of
// transparency from 0 to 90 written with digits only.
TEST_F(SelectionFilterTest, TransparencyTextBecomesTheHostWord) {
    // Leading zeros do not change the number: "007" is 7, and 255 * 93 / 100 = 237.15 gives 237.
    // The 23-digit text is larger than a 64-bit integer can hold, so it must end as an error and
    // not wrap round into the range 0 to 90. Signs, blanks and a percent sign are errors as well,
    // even next to a valid number.
    const TransparencyCase cases[] = {
        {u"ByLayer", 0},
        {u"BYLAYER", 0},
        {u"bylayer", 0},
        {u"bYlAyEr", 0},
        {u"ByBlock", 0x01000000},
        {u"BYBLOCK", 0x01000000},
        {u"byblock", 0x01000000},
        {u"", byAlpha(255)},
        {u"0", byAlpha(255)},
        {u"007", byAlpha(237)},
        {u"40", byAlpha(153)},
        {u"50", byAlpha(127)},
        {u"89", byAlpha(28)},
        {u"90", byAlpha(25)},
        {u"91", kErrorTransparency},
        {u"100", kErrorTransparency},
        {u"99999999999999999999999", kErrorTransparency},
        {u"-5", kErrorTransparency},
        {u"-", kErrorTransparency},
        {u"4a", kErrorTransparency},
        {u"x", kErrorTransparency},
        {u" 40", kErrorTransparency},
        {u"40%", kErrorTransparency},
        {u"ByLayer ", kErrorTransparency},
        {u"Layer", kErrorTransparency},
    };
    for (const TransparencyCase& c : cases) {
        // The trace is written to a narrow stream, which cannot print a std::u16string, hence the
        // conversion.
        SCOPED_TRACE(zv::toUtf8(c.text));
        CFilter list(u"t");
        list.m_items.push_back(textItem(kRowTransparencyItem, c.text));
        resbuf* chain = buildSelectionFilter(list);
        EXPECT_TRUE(chainEquals(chain, {{440, c.word}}));
        releaseSelectionFilter(chain);
    }
}

// Both resolve steps look at the record's group code before its text. The layer name "40" would be
// a valid transparency, so only code 8 keeps it from being turned into a number. They return false
// when there is nothing for them to do, null included.
TEST_F(SelectionFilterTest, ResolveStepsLeaveOtherRecordsAlone) {
    resbuf* layer = zvutNewRb(8);
    zvutNewString(u"40", layer->resval.rstring);
    EXPECT_FALSE(resolveTransparencyText(layer));
    EXPECT_FALSE(resolveMaterialName(layer));
    EXPECT_TRUE(chainEquals(layer, {{8, u"40"}}));
    EXPECT_FALSE(resolveTransparencyText(nullptr));
    EXPECT_FALSE(resolveMaterialName(nullptr));
    zvutRelRb(layer);
}

// Packs the two-part name into a value that can be compared with a record. The name is made from a
// drawing, so the drawing must already be open when this is called.
EntityName entityNameOf(const zv::host::Drawing& drawing, zv::host::ObjectIndex index) {
    int64_t name[2] = {0, 0};
    zv::host::makeEntityName(drawing, index, name);
    return {name[0], name[1]};
}

TEST_F(SelectionFilterTest, MaterialNameBecomesTheMaterialsEntityName) {
    zv::test::DrawingBuilder builder;
    // Glass is added before Steel so that a lookup returning simply the first material would give
    // the wrong entity name.
    builder.material("Glass");
    zv::host::ObjectIndex steel = builder.material("Steel");
    ZvApDocument* doc = open(builder);
    const EntityName steelName = entityNameOf(doc->drawing(), steel);

    struct Case {
        std::u16string name;
        std::vector<Rec> records;
    };
    // The sign of the group code tells whether the lookup succeeded: 347 carries an entity name,
    // while -347 still carries the text as typed. A name that is not found therefore stays in the
    // chain, where the host can reject it.
    const Case cases[] = {
        {u"Steel", {{347, steelName}}},
        // Looked up exactly as written: another letter case or a blank is another name.
        {u"steel", {{-347, u"steel"}}},
        {u"Steel ", {{-347, u"Steel "}}},
        {u"Wood", {{-347, u"Wood"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zv::toUtf8(c.name));
        CFilter list(u"m");
        list.m_items.push_back(textItem(kRowMaterialItem, c.name));
        resbuf* chain = buildSelectionFilter(list);
        EXPECT_TRUE(chainEquals(chain, c.records));
        releaseSelectionFilter(chain);
    }
}

TEST_F(SelectionFilterTest, MaterialNameStaysWithoutAWorkingDatabase) {
    // Closing the documents must come before the build, because the material is looked up during
    // the build. Without a database the step has to leave the -347 record alone instead of
    // failing.
    zv::host::closeAllDocuments();
    CFilter list(u"m");
    list.m_items.push_back(textItem(kRowMaterialItem, u"Steel"));
    resbuf* chain = buildSelectionFilter(list);
    EXPECT_TRUE(chainEquals(chain, {{-347, u"Steel"}}));
    releaseSelectionFilter(chain);
}

TEST_F(SelectionFilterTest, MaterialNameStaysInADrawingWithoutMaterials) {
    zv::test::DrawingBuilder builder;
    // The line makes this an ordinary drawing with content, so the only thing lacking is a
    // material to find.
    builder.line({0, 0, 0}, {1, 0, 0});
    open(builder);
    CFilter list(u"m");
    list.m_items.push_back(textItem(kRowMaterialItem, u"Steel"));
    resbuf* chain = buildSelectionFilter(list);
    EXPECT_TRUE(chainEquals(chain, {{-347, u"Steel"}}));
    releaseSelectionFilter(chain);
}

// A drawing with one line and one circle on layer 0, and a material.
zv::test::DrawingBuilder smallDrawing() {
    zv::test::DrawingBuilder builder;
    builder.material("Steel");
    builder.line({0, 0, 0}, {10, 0, 0});
    builder.circle({5, 5, 0}, 2.5);
    return builder;
}

TEST_F(SelectionFilterTest, EachRejectionOfTheHostGivesItsMessage) {
    zv::test::DrawingBuilder builder = smallDrawing();
    open(builder);
    // Pairs of ERRNO and expected message. The numbers do not run in one sequence: 56 and 57 give
    // 99 and 100 (plus 43), while 58 to 67 give 106 to 115 (plus 48), so one fixed offset would
    // not do.
    const std::pair<int, int32_t> cases[] = {
        {56, 99},
        {57, 100},
        {58, 106},
        {59, 107},
        {60, 108},
        {61, 109},
        {62, 110},
        {63, 111},
        {64, 112},
        {65, 113},
        {66, 114},
        {67, 115},
        // Failures outside the table of malformed chains do not reject the list.
        {0, 0},
        {55, 0},
        {68, 0},
        {7, 0},
        {-1, 0},
    };
    for (auto [errnoValue, message] : cases) {
        SCOPED_TRACE(errnoValue);
        CFilter list(u"v");
        // The list itself is one the host accepts, so a message can come only from the forced
        // failure.
        list.m_items.push_back(textItem(kRowLine, u"LINE"));
        // The forced failure applies to the next selection alone, so it has to be set again in
        // each round, just before the validation that uses it up.
        zv::host::failNextSelection(errnoValue);
        EXPECT_EQ(validateSelectionFilter(list), message);
        EXPECT_EQ(validationMessageForErrno(errnoValue), message);
    }
}

// Gives a layer item an operator by hand, since textItem takes none. The chain then has "=" in
// front of a text value, which the host answers with message 111.
std::unique_ptr<CFilterItem> layerWithOperator() {
    auto item = textItem(26, u"0");
    item->m_opCode = -4;
    item->m_operator = u"=";
    return item;
}

// Lists the host accepts, whether or not anything passes, and lists it rejects for what they
// are, checked against the drawing with the host's own selection.
TEST_F(SelectionFilterTest, ValidationAsksTheHostAboutTheList) {
    zv::test::DrawingBuilder builder = smallDrawing();
    open(builder);
    struct Case {
        const char* name;
        std::vector<ItemMaker> items;
        int32_t message;
    };
    // Message 0 means accepted, and finding nothing is not a rejection: ARC matches no object in
    // this drawing and still gives 0. The known material relies on the "Steel" that smallDrawing
    // adds; "Wood" is not there and gives 114.
    const std::vector<Case> cases = {
        {"a list some objects pass", {[] { return textItem(kRowLine, u"LINE"); }}, 0},
        {"a list no object passes", {[] { return textItem(kRowArc, u"ARC"); }}, 0},
        {"an empty list", {}, 0},
        {"a known material", {[] { return textItem(kRowMaterialItem, u"Steel"); }}, 0},
        {"a transparency of the range", {[] { return textItem(kRowTransparencyItem, u"50"); }}, 0},
        {"a grouping opened and never closed",
         {[] { return textItem(kRowOr, u"<OR"); }, [] { return textItem(kRowLine, u"LINE"); }},
         99},
        {"a NOT group of two operands",
         {[] { return textItem(kRowNot, u"<NOT"); }, [] { return textItem(kRowLine, u"LINE"); },
          [] { return textItem(kRowArc, u"ARC"); }, [] { return textItem(kRowNotEnd, u"NOT>"); }},
         106},
        {"a group closed that is not the innermost open one",
         {[] { return textItem(kRowOr, u"<OR"); }, [] { return textItem(kRowNot, u"<NOT"); },
          [] { return textItem(kRowLine, u"LINE"); }, [] { return textItem(kRowOrEnd, u"OR>"); },
          [] { return textItem(kRowNotEnd, u"NOT>"); }},
         100},
        {"an XOR group of one operand",
         {[] { return textItem(88, u"<XOR"); }, [] { return textItem(kRowLine, u"LINE"); },
          [] { return textItem(89, u"XOR>"); }},
         107},
        {"a grouping text that is no operator",
         {[] { return textItem(kRowOr, u"<FOR"); }, [] { return textItem(kRowLine, u"LINE"); }},
         109},
        {"a point operator of two parts",
         {[] {
             // A point takes either one operator for all axes or one for each of the three, so two
             // parts fit neither form.
             return pointItem(kRowCircleCentre, u"=,=", {5, 5, 0});
         }},
         112},
        {"an empty OR group",
         {[] { return textItem(kRowOr, u"<OR"); }, [] { return textItem(kRowOrEnd, u"OR>"); }},
         108},
        {"a relational operator before a layer name", {layerWithOperator}, 111},
        {"a material the drawing lacks", {[] { return textItem(kRowMaterialItem, u"Wood"); }}, 114},
        {"a transparency beyond 90", {[] { return textItem(kRowTransparencyItem, u"91"); }}, 115},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFilter list = makeList(c.items);
        EXPECT_EQ(validateSelectionFilter(list), c.message);
    }
}

// A validation selects with "_X" only to check: what the user selected stays as it was.
TEST_F(SelectionFilterTest, ValidationLeavesTheUsersSelectionsAlone) {
    zv::test::DrawingBuilder builder;
    const zv::host::ObjectIndex line = builder.line({0, 0, 0}, {10, 0, 0});
    const zv::host::ObjectIndex circle = builder.circle({5, 5, 0}, 2.5);
    open(builder);
    zv::host::SelectionState* selections = zv::host::currentSelections();
    ASSERT_NE(selections, nullptr);
    // The line passes the list: a selection of the pickfirst set or at a prompt would make it
    // the previous selection.
    selections->previous = {circle};
    // The previous selection and the pickfirst set hold different objects, so if the validation
    // overwrote one with its own result, the line, the check on the previous selection would
    // notice.
    zv::host::setPickfirst({line});
    CFilter list = makeList({[] { return textItem(kRowLine, u"LINE"); }});
    EXPECT_EQ(validateSelectionFilter(list), 0);
    EXPECT_EQ(selections->previous, std::vector<zv::host::ObjectIndex>{circle});
    EXPECT_EQ(zv::host::pickfirst(), std::vector<zv::host::ObjectIndex>{line});
    zv::host::setPickfirst({});
}

// The objects of the current drawing that a "_X" selection with the list's chain takes, by
// their handles (empty when nothing passes).
std::vector<uint64_t> selectedHandles(const CFilter& list) {
    resbuf* chain = buildSelectionFilter(list);
    zv_ss set = {0, 0};
    const int result = zvedSSGet(u"_X", nullptr, nullptr, chain, set);
    // Released straight after the selection and before the early return, so the chain is freed
    // whether or not anything was found.
    releaseSelectionFilter(chain);
    std::vector<uint64_t> handles;
    // No set was made in this case, so there is nothing to free.
    if (result != kZvNormal) return handles;
    int32_t length = 0;
    zvedSSLength(set, &length);
    for (int32_t k = 0; k < length; ++k) {
        zv_name name = {0, 0};
        zvedSSName(set, k, name);
        zv::host::Drawing* drawing = nullptr;
        zv::host::ObjectIndex index = zv::host::kNoObject;
        if (zv::host::resolveEntityName(name, drawing, index)) {
            // Handles are collected because tests can choose them when they create an entity,
            // which makes the expected results readable.
            handles.push_back(drawing->object(index).handle);
        }
    }
    zvedSSFree(set);
    return handles;
}

struct SelectCase {
    const char* name;
    std::vector<ItemMaker> items;
    std::vector<uint64_t> handles;
};

// The handles are compared as vectors, so their order counts too. The cases list them in the order
// in which the entities were created.
void expectSelections(const std::vector<SelectCase>& cases) {
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selectedHandles(makeList(c.items)), c.handles);
    }
}

// The live count: of the pickfirst set when it holds objects that can be selected, otherwise of
// model space (not paper space, not erased objects); a rejected chain gives its message; and
// it takes nothing from the host: no set is made (the fixture checks the ledger), ERRNO and a
// failure the host was told to give its next selection stay for that selection.
TEST_F(SelectionFilterTest, CountIsOfPickfirstOrModelSpaceAndTakesNothing) {
    using zv::test::pt;
    using zv::test::real;
    // Five objects are made, but three count in model space: the line and two circles. The paper
    // space circle and the erased one would raise the circle count from 2 to 3 or 4 if they were
    // taken in.
    zv::test::DrawingBuilder builder;
    const zv::host::ObjectIndex line = builder.line({0, 0, 0}, {1, 0, 0});
    const zv::host::ObjectIndex circle = builder.circle({5, 5, 0}, 1);
    builder.circle({6, 6, 0}, 2);
    builder.entity("CIRCLE", {pt(10, 1, 1), real(40, 3)}, zv::test::Space::kPaper);
    const zv::host::ObjectIndex erased = builder.circle({7, 7, 0}, 4);
    builder.erase(erased);
    open(builder);
    const CFilter circles = makeList({[] { return textItem(kRowCircle, u"CIRCLE"); }});
    const CFilter everything = makeList({});
    struct Case {
        const char* name;
        std::vector<zv::host::ObjectIndex> pickfirst;
        // Held by reference because a list owns its items through unique_ptr and cannot be copied.
        // The lists are declared before the cases and outlive them.
        const CFilter& list;
        int32_t passed, tested;
    };
    // The last two columns are passed and tested. With the line and one circle picked, 1 of 2
    // passes. When the set holds just the erased circle, the count falls back to model space and
    // gives 2 of 3, yet the set itself must stay as it was.
    const Case cases[] = {
        {"model space", {}, circles, 2, 3},
        {"model space, empty list", {}, everything, 3, 3},
        {"pickfirst", {line, circle}, circles, 1, 2},
        {"a pickfirst set of an erased object only", {erased}, circles, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zv::host::setPickfirst(c.pickfirst);
        const PassCount count = countPassingObjects(c.list);
        EXPECT_TRUE(count.counted);
        EXPECT_EQ(count.passed, c.passed);
        EXPECT_EQ(count.tested, c.tested);
        EXPECT_EQ(zv::host::pickfirst(), c.pickfirst);
    }
    zv::host::setPickfirst({});

    const CFilter unclosed = makeList({[] { return textItem(kRowOr, u"<OR"); }});
    // A value set beforehand, so that a count which wrote ERRNO while rejecting the list would be
    // seen.
    zv::host::setSysVarInt(u"ERRNO", 3);
    const PassCount rejected = countPassingObjects(unclosed);
    EXPECT_FALSE(rejected.counted);
    EXPECT_EQ(rejected.message, 99);
    EXPECT_EQ(zv::host::sysVarInt(u"ERRNO"), 3);

    // The count must leave the forced failure waiting. The validation after it then meets ERRNO 59
    // and answers 107, although the circle list is otherwise accepted.
    zv::host::failNextSelection(59);
    EXPECT_TRUE(countPassingObjects(circles).counted);
    EXPECT_EQ(validateSelectionFilter(circles), 107) << "the forced failure is still due";
}

// An XOR group of two type tests, or of two layer tests, as an operand of the chain's
// implicit AND: an object passes when exactly one of the two holds, never when both do.
TEST_F(SelectionFilterTest, XorOfTwoTypeOrTwoLayerTestsUnderTheTopLevelAnd) {
    using zv::test::pt;
    using zv::test::real;
    using zv::test::text;
    // The four objects cover the combinations the cases need: 0x11 is a LINE on AB, 0x12 an
    // LWPOLYLINE on AC, 0x13 a CIRCLE on AB and 0x14 a LINE on layer 0.
    zv::test::DrawingBuilder builder;
    builder.layer("AB");
    builder.layer("AC");
    builder.entity("LINE", {text(8, "AB"), pt(10, 0, 0), pt(11, 1, 0)}, zv::test::Space::kModel,
                   0x11);
    builder.entity("LWPOLYLINE", {text(8, "AC"), pt(10, 0, 0), pt(10, 1, 1)},
                   zv::test::Space::kModel, 0x12);
    builder.entity("CIRCLE", {text(8, "AB"), pt(10, 0, 0), real(40, 1)}, zv::test::Space::kModel,
                   0x13);
    builder.entity("LINE", {text(8, "0"), pt(10, 0, 0), pt(11, 1, 0)}, zv::test::Space::kModel,
                   0x14);
    open(builder);
    const int32_t kRowXor = 88, kRowXorEnd = 89;
    auto xorOpen = [] { return textItem(kRowXor, u"<XOR"); };
    auto xorClose = [] { return textItem(kRowXorEnd, u"XOR>"); };
    // The row serves just for its group code, so the line row can carry other types and patterns
    // such as "L*". The captured pointers refer to string literals and stay valid when the maker
    // runs later.
    auto type = [](const char16_t* t) { return [t] { return textItem(kRowLine, t); }; };
    auto layer = [](const char16_t* l) { return [l] { return textItem(kRowLayer, l); }; };
    // In the first case 0x11 and 0x14 match both LINE and L* and drop out, 0x13 matches neither,
    // and 0x12 matches L* alone. In the last, 0x11 is a LINE on AB and satisfies both tests, so
    // only 0x13 (layer) and 0x14 (type) remain.
    expectSelections({
        {"types: LINE matches both, the polyline only L*",
         {xorOpen, type(u"LINE"), type(u"L*"), xorClose},
         {0x12}},
        {"types, with a layer test beside the group",
         {layer(u"A*"), xorOpen, type(u"LINE"), type(u"L*"), xorClose},
         {0x12}},
        {"types that never hold together",
         {xorOpen, type(u"LINE"), type(u"CIRCLE"), xorClose},
         {0x11, 0x13, 0x14}},
        {"layers: AB matches both, AC only A*",
         {xorOpen, layer(u"A*"), layer(u"AB"), xorClose},
         {0x12}},
        {"layers, with a type test after the group",
         {xorOpen, layer(u"A*"), layer(u"0"), xorClose, type(u"LINE")},
         {0x11, 0x14}},
        {"a type and a layer", {xorOpen, type(u"LINE"), layer(u"AB"), xorClose}, {0x13, 0x14}},
    });
}

// Reals compare "=" and "!=" with the host's tolerance of 1e-10 and every other operator
// exactly.
TEST_F(SelectionFilterTest, RealsCompareWithTheToleranceOnlyForEqualAndNotEqual) {
    using zv::test::pt;
    using zv::test::real;
    zv::test::DrawingBuilder builder;
    // The radii lie on both sides of the tolerance: offsets of 5e-11 and 1e-12 are inside 1e-10,
    // and 2e-10 is outside. All the offsets are far larger than the spacing of doubles near 2.5,
    // so the values stay distinct.
    const std::pair<uint64_t, double> radii[] = {
        {0x21, 2.5},         {0x22, 2.5 + 5e-11}, {0x23, 2.5 - 5e-11},
        {0x24, 2.5 + 2e-10}, {0x25, 2.5 + 1e-12}, {0x26, 2.5 - 1e-12},
    };
    for (auto [handle, radius] : radii) {
        builder.entity("CIRCLE", {pt(10, 0, 0), real(40, radius)}, zv::test::Space::kModel, handle);
    }
    open(builder);
    auto radius = [](const char16_t* op, double v) {
        return [op, v] { return realItem(kRowCircleRadius, op, v); };
    };
    // The same radius can count as equal and as greater: 0x22, at 2.5 + 5e-11, passes both "= 2.5"
    // and "> 2.5". With ">= 2.5 + 1e-12", 0x25 passes because it is exactly that double, while
    // 0x21 at 2.5 fails despite being within the tolerance.
    expectSelections({
        {"!= 2.5: within 1e-10 is equal", {radius(u"!=", 2.5)}, {0x24}},
        {"= 2.5: within 1e-10 is equal", {radius(u"=", 2.5)}, {0x21, 0x22, 0x23, 0x25, 0x26}},
        {">= 2.5: exact", {radius(u">=", 2.5)}, {0x21, 0x22, 0x24, 0x25}},
        {">= 2.5 + 1e-12: exact", {radius(u">=", 2.5 + 1e-12)}, {0x22, 0x24, 0x25}},
        {"> 2.5: exact", {radius(u">", 2.5)}, {0x22, 0x24, 0x25}},
        {"<= 2.5 - 1e-12: exact", {radius(u"<=", 2.5 - 1e-12)}, {0x23, 0x26}},
    });
}

}  // namespace
