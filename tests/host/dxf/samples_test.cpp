// The committed sample drawings, one of each format version, read in full.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "dxf_test_util.h"

namespace zv::host::dxf {
namespace {

using testing::describe;
using testing::findObject;
using testing::loadSample;
using testing::ownGroups;
using testing::xdataGroups;
using Strings = std::vector<std::string>;

// Every TEST_P below runs once per row. `file` selects the drawing, picks its rows in
// expected_counts.txt and names the test instance, while `version` and `codePage` are what the
// header must give back.
struct SampleCase {
    const char* file;
    const char* version;
    const char* codePage;
    std::u16string layer;  // a layer with a non-ASCII name, holding `text`
    std::u16string text;
    bool material;  // a circle with a material (2007 format and later)
};

std::vector<SampleCase> sampleCases() {
    return {
        {"sample.dxf", "AC1032", "ANSI_1252", u"Text", u"Gr\u00F6\u00DFe \u03A9", true},
        {"sample_2000.dxf", "AC1015", "ANSI_1252", u"K\u00FCche", u"Ma\u00DF \u03A9", false},
        {"sample_2018.dxf", "AC1032", "ANSI_1252", u"\u0421\u0442\u0435\u043D\u044B",
         u"\u0414\u0432\u0435\u0440\u044C \u21161", true},
        {"sample_r12.dxf", "AC1009", "ANSI_1251", u"\u0421\u0442\u0435\u043D\u044B",
         u"\u0414\u0432\u0435\u0440\u044C \u21161", false},
    };
}

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of SampleCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.file; }

// The fixture holds no state; each test loads its own drawing, so none depends on another having
// run.
class Samples : public ::testing::TestWithParam<SampleCase> {};

// SPACE TYPE -> COUNT of one sample, as ezdxf counted them when the samples were written.
std::map<std::string, long> expectedCounts(const std::string& file) {
    // A file that cannot be opened ends the loop at once and gives an empty map, which the caller
    // turns into a failure of its own.
    std::ifstream in(std::string(ZV_SAMPLES_DIR) + "/expected_counts.txt");
    std::map<std::string, long> counts;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        std::string name, space, type;
        long n = 0;
        row >> name >> space >> type >> n;
        if (name == file) counts[space + " " + type] = n;
    }
    return counts;
}

TEST_P(Samples, ObjectCountsByTypeAgreeWithEzdxf) {
    auto d = loadSample(GetParam().file);
    ASSERT_NE(d, nullptr);
    std::map<std::string, long> counts;
    for (ObjectIndex i : d->entities()) {
        // Whatever is not in paper space counts as model, and the key has the "SPACE TYPE" form
        // that expectedCounts builds; the two must change together.
        std::string space = d->object(i).space == Space::kPaper ? "paper " : "model ";
        counts[space + toUtf8(d->typeName(i))]++;
    }
    auto expected = expectedCounts(GetParam().file);
    // Checked first, so that a missing table or an unlisted sample is reported as such and not as
    // a long difference of maps.
    ASSERT_FALSE(expected.empty()) << "no counts for " << GetParam().file;
    // Comparing whole maps fails in both directions: on a type the reader lost and on one it
    // added.
    EXPECT_EQ(counts, expected);
}

TEST_P(Samples, HeaderGivesVersionAndCodePage) {
    auto d = loadSample(GetParam().file);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(toUtf8(d->header().version), GetParam().version);
    EXPECT_EQ(toUtf8(d->header().codePage), GetParam().codePage);
    // The message is evaluated only when the check fails, and then the list has a first element.
    EXPECT_TRUE(d->loadWarnings().empty()) << d->loadWarnings()[0];
}

TEST_P(Samples, LayerAndLinetypeTablesHoldTheirState) {
    auto d = loadSample(GetParam().file);
    ASSERT_NE(d, nullptr);
    struct Row {
        std::u16string name;
        int colour;
        bool off, frozen;
        std::u16string linetype;
    };
    // "Hidden" is the layer that is off. DXF marks that with a negative colour number in the layer
    // record, so the state has to give 5 and `off` separately, not -5. Linetype names are compared
    // with their case, which is why both CONTINUOUS and Continuous appear.
    for (const Row& r :
         {Row{u"Walls", 1, false, false, u"CONTINUOUS"}, Row{u"Doors", 3, false, false, u"DASHED"},
          Row{u"Hidden", 5, true, false, u"HIDDEN"},
          Row{u"Frozen", 6, false, true, u"Continuous"}}) {
        SCOPED_TRACE(toUtf8(r.name));
        ObjectIndex layer = d->findTableRecord(TableKind::kLayer, r.name);
        // An ASSERT leaves the whole test, so the rows after a missing layer are not checked; the
        // trace tells which row it was.
        ASSERT_NE(layer, kNoObject);
        LayerState s = d->layerState(layer);
        EXPECT_EQ(s.colour, r.colour);
        EXPECT_EQ(s.off, r.off);
        EXPECT_EQ(s.frozen, r.frozen);
        EXPECT_EQ(s.linetype, r.linetype);
    }
    for (const char16_t* lt : {u"CONTINUOUS", u"DASHED", u"DASHDOT", u"BYLAYER", u"BYBLOCK"})
        EXPECT_NE(d->findTableRecord(TableKind::kLinetype, lt), kNoObject) << toUtf8(lt);
    EXPECT_NE(d->findTableRecord(TableKind::kRegApp, u"ZVTEST"), kNoObject);
    EXPECT_NE(d->findTableRecord(TableKind::kTextStyle, u"STANDARD"), kNoObject);
    EXPECT_NE(d->findTableRecord(TableKind::kDimStyle, u"STANDARD"), kNoObject);
}

TEST_P(Samples, NonAsciiLayerNameAndTextAreDecoded) {
    auto d = loadSample(GetParam().file);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->findTableRecord(TableKind::kLayer, GetParam().layer), kNoObject);
    // The text is sought by its group 1 in UTF-8, so a wrongly decoded string already shows up as
    // an object that is not found.
    ObjectIndex text = findObject(*d, u"TEXT", "1=" + toUtf8(GetParam().text));
    ASSERT_NE(text, kNoObject) << "no TEXT reads " << toUtf8(GetParam().text);
    EXPECT_EQ(d->layerName(text), GetParam().layer);
}

TEST_P(Samples, ExtendedDataIsKeptByApplication) {
    auto d = loadSample(GetParam().file);
    ASSERT_NE(d, nullptr);
    ObjectIndex point = findObject(*d, u"POINT", "10=(7,7,0)");
    ASSERT_NE(point, kNoObject);
    // The order counts too: 1001 names the application and the groups after it belong to that
    // application.
    EXPECT_EQ(xdataGroups(*d, point),
              (Strings{"1001=ZVTEST", "1000=tagged", "1040=1.5", "1070=3", "1010=(1,2,3)"}));
    // Codes from 1000 up are extended data in DXF. They must come only through the extended data
    // and not a second time among the object's own tags.
    for (const Tag& t : d->tags(point)) EXPECT_LT(t.code, 1000) << describe(*d, t);
}

TEST_P(Samples, EveryObjectHasItsOwnHandle) {
    auto d = loadSample(GetParam().file);
    ASSERT_NE(d, nullptr);
    std::set<uint64_t> handles;
    // This walks all objects, table records and block contents included, not just entities(). The
    // R12 sample carries no handles, so there the test covers those the reader gave out.
    for (ObjectIndex i = 0; i < d->objectCount(); ++i) {
        uint64_t h = d->object(i).handle;
        EXPECT_NE(h, 0u);
        EXPECT_TRUE(handles.insert(h).second) << "handle " << h << " twice";
        EXPECT_EQ(d->findByHandle(h), i);
    }
    // The set is ordered, so its last element is the largest handle. The seed has to lie above it,
    // or the next new object would get a handle already in use.
    EXPECT_GT(d->header().handseed, *handles.rbegin());
}

TEST_P(Samples, BlockWithAttributeAndItsReference) {
    auto d = loadSample(GetParam().file);
    ASSERT_NE(d, nullptr);
    ObjectIndex record = d->findTableRecord(TableKind::kBlock, u"DOOR");
    ASSERT_NE(record, kNoObject);
    // BLOCK and ENDBLK are objects of their own, owned by the block record like the entities
    // between them. The list follows object order, so a changed sequence fails as well.
    std::vector<std::u16string> inBlock;
    for (ObjectIndex i = 0; i < d->objectCount(); ++i)
        if (d->object(i).owner == record && d->object(i).space == Space::kBlock)
            inBlock.emplace_back(d->typeName(i));
    EXPECT_EQ(inBlock,
              (std::vector<std::u16string>{u"BLOCK", u"LINE", u"ARC", u"ATTDEF", u"ENDBLK"}));
    ObjectIndex insert = findObject(*d, u"INSERT", "2=DOOR");
    ASSERT_NE(insert, kNoObject);
    // Attributes are stored directly after their INSERT and closed by a SEQEND, so neighbouring
    // indices reach them: insert + 1 is the ATTRIB, insert + 2 the SEQEND.
    ObjectIndex attrib = insert + 1;
    EXPECT_EQ(d->typeName(attrib), u"ATTRIB");
    EXPECT_EQ(d->object(attrib).owner, insert);
    EXPECT_NE(findObject(*d, u"ATTRIB", "1=D-01"), kNoObject);
    EXPECT_EQ(d->typeName(attrib + 1), u"SEQEND");
}

// gtest allows only letters, digits and underscores in these names, so the extension is cut off:
// "sample_2018.dxf" becomes "sample_2018".
INSTANTIATE_TEST_SUITE_P(Files, Samples, ::testing::ValuesIn(sampleCases()), [](const auto& info) {
    std::string n = info.param.file;
    return n.substr(0, n.find('.'));
});

// Full records as the file holds them (the 1992 format has no subclass markers or owners).
TEST(SampleRecords, OldFormatEntitiesKeepEveryGroup) {
    auto d = loadSample("sample_r12.dxf");
    ASSERT_NE(d, nullptr);
    ObjectIndex line = findObject(*d, u"LINE", "39=2.5");
    ASSERT_NE(line, kNoObject);
    // Groups are expected in file order, with the coordinates of a point joined under its first
    // code: 10, 20 and 30 read as one "10=(x,y,z)".
    EXPECT_EQ(ownGroups(*d, line),
              (Strings{"8=Walls", "62=2", "10=(10,0,0)", "11=(10,8,0)", "39=2.5"}));
    ObjectIndex dashed = findObject(*d, u"LINE", "8=Hidden");
    ASSERT_NE(dashed, kNoObject);
    EXPECT_EQ(ownGroups(*d, dashed), (Strings{"8=Hidden", "6=DASHED", "10=(0,8,0)", "11=(0,0,0)"}));
    ObjectIndex poly = findObject(*d, u"POLYLINE", "8=Walls");
    ASSERT_NE(poly, kNoObject);
    std::vector<std::string> vertices;
    // The vertices follow their POLYLINE without a gap, so the walk ends at the first object of
    // another type.
    for (ObjectIndex i = poly + 1; d->typeName(i) == u"VERTEX"; ++i) {
        EXPECT_EQ(d->object(i).owner, poly);
        vertices.push_back(describe(*d, *d->findTag(i, 10)));
    }
    EXPECT_EQ(vertices, (Strings{"10=(0,10,0)", "10=(4,10,0)", "10=(4,12,0)", "10=(0,12,0)"}));
    // A file without handles: they start at the seed the file's header gives.
    const HeaderVariable* handling = d->headerVariable(u"$HANDLING");
    ASSERT_NE(handling, nullptr);
    EXPECT_EQ(handling->values[0].integer, 0);
}

TEST(SampleRecords, MaterialReferenceResolvesToTheMaterialDictionary) {
    for (const char* file : {"sample.dxf", "sample_2018.dxf"}) {
        SCOPED_TRACE(file);
        auto d = loadSample(file);
        ASSERT_NE(d, nullptr);
        ObjectIndex circle = findObject(*d, u"CIRCLE", "40=2");
        ASSERT_NE(circle, kNoObject);
        const Tag* material = d->findTag(circle, 347);
        ASSERT_NE(material, nullptr);
        // Group 347 holds a handle, not an index, so it has to be looked up before the object can
        // be examined.
        ObjectIndex target = d->findByHandle(d->handle(*material));
        ASSERT_NE(target, kNoObject);
        EXPECT_EQ(d->typeName(target), u"MATERIAL");
        ASSERT_NE(d->materialDictionary(), kNoObject);
        EXPECT_EQ(d->typeName(d->materialDictionary()), u"DICTIONARY");
        EXPECT_EQ(d->object(target).owner, d->materialDictionary());
        std::vector<std::u16string> names;
        for (const auto& e : d->materials()) {
            names.push_back(e.name);
            // This ties the dictionary entry to the very object the circle refers to. Should
            // "Steel" be missing, the comparison of names below fails instead.
            if (e.name == u"Steel") {
                EXPECT_EQ(e.object, target);
            }
        }
        EXPECT_EQ(names,
                  (std::vector<std::u16string>{u"ByBlock", u"ByLayer", u"Global", u"Steel"}));
        // Transparency 0.5 and a true colour, as the groups the selection tests.
        EXPECT_EQ(describe(*d, *d->findTag(circle, 440)), "440=" + std::to_string(0x0200007F));
        // describe() prints integers in decimal, hence the conversion: 0x336699 is compared as
        // "420=3368601".
        EXPECT_EQ(describe(*d, *d->findTag(circle, 420)), "420=" + std::to_string(0x336699));
        // Its owner reference (330) names model space's block record.
        ObjectIndex owner = d->findByHandle(d->handle(*d->findTag(circle, 330)));
        ASSERT_NE(owner, kNoObject);
        EXPECT_EQ(d->typeName(owner), u"BLOCK_RECORD");
    }
}

TEST(SampleRecords, PaperSpaceEntitiesComeAfterModelSpace) {
    auto d = loadSample("sample.dxf");
    ASSERT_NE(d, nullptr);
    std::vector<Space> spaces;
    for (ObjectIndex i : d->entities()) spaces.push_back(d->object(i).space);
    // The fixed count keeps the next check from passing on an empty list.
    ASSERT_EQ(spaces.size(), 18u);
    EXPECT_TRUE(std::is_partitioned(spaces.begin(), spaces.end(),
                                    [](Space s) { return s == Space::kModel; }));
    // is_partitioned also holds when everything lies in model space; this shows that there is a
    // paper space part and that it comes last.
    EXPECT_EQ(spaces.back(), Space::kPaper);
    ObjectIndex title = findObject(*d, u"TEXT", "1=Title");
    ASSERT_NE(title, kNoObject);
    EXPECT_EQ(d->object(title).space, Space::kPaper);
}

}  // namespace
}  // namespace zv::host::dxf
