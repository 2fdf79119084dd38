// Filter items from a picked object: reducing the host's record, completing it, and the items
// inserted into a list, on hand-made records and on objects of a drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chain_support.h"
#include "host/database.h"
#include "host/host.h"
#include "host/resbuf.h"
#include "host/selection_api.h"
#include "host/session.h"
#include "host/wildcard.h"
#include "model/catalog.h"
#include "model/filter.h"
#include "selection/picked_object.h"
#include "selection/selection_filter.h"
#include "storage/named_filter_set.h"
#include "support/drawing_builder.h"
#include "support/host_fixture.h"

using namespace zvtest;

namespace {

class PickedObjectTest : public zv::test::HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // The table is a local and gone when SetUp returns; what the tests need is the effect its
        // constructor has on the shared catalog.
        FilterOperatorTable table;  // resolves the catalog's parent column, as the dialog does
    }
};

// Stands in the -1 record of the hand-made cases, which a successful reduction removes. It is not
// looked up in a drawing, so the numbers are free.
const EntityName kPicked{1, 7};

// A result of 1 comes with a rewritten chain. With 0 the type is not in the catalog and the chain
// must be the one passed in, -1 record included.
struct ReduceCase {
    const char* name;
    std::vector<Rec> record;  // as the host hands it out
    int result;
    std::vector<Rec> reduced;
};

// A known type sees three changes. Its text becomes the catalog's, so TEXT and MTEXT turn into
// *TEXT and both polylines into *POLYLINE. Groups the catalog does not use for that type are
// dropped. By-layer values then fill the gaps: 6 right after the layer, 62 at the end. In the
// first case ten records lose -1, 5, both 100 and 370, which leaves five, and the two supplied
// ones make seven.
std::vector<ReduceCase> reduceCases() {
    return {
        {"line on a layer, linetype and colour by layer",
         {{-1, kPicked},
          {0, u"LINE"},
          {5, u"2A"},
          {100, u"AcDbEntity"},
          {8, u"WALLS"},
          {370, int16_t{-1}},
          {100, u"AcDbLine"},
          {10, Pt{1, 2, 0}},
          {11, Pt{4, 6, 0}},
          {210, Pt{0, 0, 1}}},
         1,
         {{0, u"LINE"},
          {8, u"WALLS"},
          {6, u"BYLAYER"},
          {10, Pt{1, 2, 0}},
          {11, Pt{4, 6, 0}},
          {210, Pt{0, 0, 1}},
          {62, int16_t{256}}}},
        {"explicit linetype and colour kept, nothing supplied",
         {{-1, kPicked},
          {0, u"CIRCLE"},
          {8, u"0"},
          {6, u"DASHED"},
          {62, int16_t{3}},
          {48, 2.0},
          {39, 0.5},
          {10, Pt{5, 5, 0}},
          {40, 2.5}},
         1,
         {{0, u"CIRCLE"},
          {8, u"0"},
          {6, u"DASHED"},
          {62, int16_t{3}},
          {48, 2.0},
          {39, 0.5},
          {10, Pt{5, 5, 0}},
          {40, 2.5}}},
        {"colour between layer and linetype, as many files have it: no by-layer linetype",
         {{-1, kPicked},
          {0, u"LINE"},
          {5, u"2B"},
          {100, u"AcDbEntity"},
          {8, u"0"},
          {62, int16_t{1}},
          {6, u"CONTINUOUS"},
          {100, u"AcDbLine"},
          {10, Pt{0, 0, 0}},
          {11, Pt{1, 0, 0}}},
         1,
         {{0, u"LINE"},
          {8, u"0"},
          {62, int16_t{1}},
          {6, u"CONTINUOUS"},
          {10, Pt{0, 0, 0}},
          {11, Pt{1, 0, 0}}}},
        {"a linetype after a dropped group still follows the layer",
         {{-1, kPicked}, {0, u"LINE"}, {8, u"0"}, {370, int16_t{25}}, {6, u"HIDDEN"}},
         1,
         {{0, u"LINE"}, {8, u"0"}, {6, u"HIDDEN"}, {62, int16_t{256}}}},
        {"multi-line text as any text",
         {{-1, kPicked},
          {0, u"MTEXT"},
          {8, u"NOTES"},
          {10, Pt{3, 4, 0}},
          {40, 0.25},
          {41, 12.0},
          {71, int16_t{1}},
          {1, u"Hello"},
          {7, u"Standard"},
          {50, 0.5},
          {210, Pt{0, 0, 1}}},
         1,
         {{0, u"*TEXT"},
          {8, u"NOTES"},
          {6, u"BYLAYER"},
          {10, Pt{3, 4, 0}},
          {40, 0.25},
          {1, u"Hello"},
          {7, u"Standard"},
          {50, 0.5},
          {210, Pt{0, 0, 1}},
          {62, int16_t{256}}}},
        {"lightweight polyline without vertices and extrusion",
         {{-1, kPicked},
          {0, u"LWPOLYLINE"},
          {8, u"0"},
          {90, int32_t{3}},
          {70, int16_t{1}},
          {38, 1.5},
          {39, 2.0},
          {10, Pt{0, 0, 0}},
          {10, Pt{1, 0, 0}},
          {10, Pt{1, 1, 0}},
          {210, Pt{0, 0, 1}}},
         1,
         {{0, u"*POLYLINE"}, {8, u"0"}, {6, u"BYLAYER"}, {38, 1.5}, {39, 2.0}, {62, int16_t{256}}}},
        {"old-style polyline as any polyline",
         {{-1, kPicked}, {0, u"POLYLINE"}, {8, u"0"}, {10, Pt{0, 0, 3}}, {66, int16_t{1}}},
         1,
         {{0, u"*POLYLINE"}, {8, u"0"}, {6, u"BYLAYER"}, {62, int16_t{256}}}},
        {"multiline: style name, no linetype even by layer",
         {{-1, kPicked},
          {0, u"MLINE"},
          {8, u"0"},
          {6, u"DASHED"},
          {48, 3.0},
          {2, u"STANDARD"},
          {40, 1.0},
          {10, Pt{0, 0, 0}},
          {39, 1.0}},
         1,
         {{0, u"MLINE"}, {8, u"0"}, {2, u"STANDARD"}, {62, int16_t{256}}}},
        {"viewport: centre, no linetype or linetype scale",
         {{-1, kPicked},
          {0, u"VIEWPORT"},
          {8, u"0"},
          {6, u"DASHED"},
          {48, 2.0},
          {10, Pt{100, 50, 0}},
          {40, 80.0},
          {69, int16_t{2}}},
         1,
         {{0, u"VIEWPORT"}, {8, u"0"}, {10, Pt{100, 50, 0}}, {62, int16_t{256}}}},
        {"block reference: name, insertion point and rotation in record order",
         {{-1, kPicked},
          {0, u"INSERT"},
          {8, u"0"},
          {2, u"DOOR"},
          {10, Pt{2, 3, 0}},
          {41, 2.0},
          {50, 90.0},
          {62, int16_t{0}}},
         1,
         {{0, u"INSERT"},
          {8, u"0"},
          {6, u"BYLAYER"},
          {2, u"DOOR"},
          {10, Pt{2, 3, 0}},
          {50, 90.0},
          {62, int16_t{0}}}},
        {"dimension: style kept, its block name and thickness dropped",
         {{-1, kPicked},
          {0, u"DIMENSION"},
          {8, u"DIMS"},
          {2, u"*D1"},
          {3, u"ISO-25"},
          {10, Pt{1, 1, 0}},
          {39, 1.0}},
         1,
         {{0, u"DIMENSION"}, {8, u"DIMS"}, {6, u"BYLAYER"}, {3, u"ISO-25"}, {62, int16_t{256}}}},
        {"image keeps its insertion point, not elevation or thickness",
         {{-1, kPicked}, {0, u"IMAGE"}, {8, u"0"}, {10, Pt{1, 2, 0}}, {38, 4.0}, {39, 1.0}},
         1,
         {{0, u"IMAGE"}, {8, u"0"}, {6, u"BYLAYER"}, {10, Pt{1, 2, 0}}, {62, int16_t{256}}}},
        {"extended data and operator records stay for every type",
         {{-1, kPicked}, {0, u"RAY"}, {8, u"0"}, {-3, u"MYAPP"}, {1001, u"MYAPP"}},
         1,
         {{0, u"RAY"}, {8, u"0"}, {6, u"BYLAYER"}, {-3, u"MYAPP"}, {62, int16_t{256}}}},
        {"a record without layer gets no linetype, only the colour",
         {{-1, kPicked}, {0, u"POINT"}, {10, Pt{1, 1, 1}}},
         1,
         {{0, u"POINT"}, {10, Pt{1, 1, 1}}, {62, int16_t{256}}}},
        {"an object type the catalog lacks is left as it was",
         {{-1, kPicked}, {0, u"WIPEOUT"}, {8, u"0"}, {10, Pt{1, 1, 0}}},
         0,
         {{-1, kPicked}, {0, u"WIPEOUT"}, {8, u"0"}, {10, Pt{1, 1, 0}}}},
        {"single-line text as any text",
         {{-1, kPicked}, {0, u"TEXT"}, {8, u"0"}},
         1,
         {{0, u"*TEXT"}, {8, u"0"}, {6, u"BYLAYER"}, {62, int16_t{256}}}},
        {"lower-case type names are not the catalog's",
         {{-1, kPicked}, {0, u"line"}, {8, u"0"}},
         0,
         {{-1, kPicked}, {0, u"line"}, {8, u"0"}}},
        {"a record without entity name record",
         {{0, u"ARC"}, {8, u"0"}, {10, Pt{0, 0, 0}}, {40, 1.0}, {50, 0.0}, {51, 90.0}},
         1,
         {{0, u"ARC"},
          {8, u"0"},
          {6, u"BYLAYER"},
          {10, Pt{0, 0, 0}},
          {40, 1.0},
          {62, int16_t{256}}}},
    };
}

TEST_F(PickedObjectTest, ReduceKeepsWhatTheCatalogKnowsForTheType) {
    for (const ReduceCase& c : reduceCases()) {
        SCOPED_TRACE(c.name);
        resbuf* chain = makeChain(c.record);
        // The call takes the address of the head because the -1 record in front goes away and the
        // chain then starts at the type record.
        EXPECT_EQ(ReduceObjectRecord(&chain), c.result);
        // The host check in chainEquals applies here too, so the supplied records and the replaced
        // type text must be the host's own.
        EXPECT_TRUE(chainEquals(chain, c.reduced));
        // Releases from the head the reduction left, which may differ from the one makeChain
        // returned.
        zvutRelRb(chain);
    }
}

TEST_F(PickedObjectTest, ReduceOfNoRecord) {
    // No record and no place for one both count as nothing to reduce and give 0, the same result
    // as an unknown type.
    resbuf* chain = nullptr;
    EXPECT_EQ(ReduceObjectRecord(&chain), 0);
    EXPECT_EQ(ReduceObjectRecord(nullptr), 0);
}

// Each group code of the table of kept groups, with a type that keeps it and one that drops it.
TEST_F(PickedObjectTest, KeptGroupsByType) {
    // The types are in the catalog's form, with *TEXT and *POLYLINE for the merged ones. Asking
    // IsRetainedGroup directly covers pairs that no reduced record has, such as group 40 for
    // ELLIPSE. Whether a group stays can depend on the type: 10 is kept for ARC but not for MLINE.
    struct Case {
        int code;
        std::u16string type;
        bool kept;
    };
    const Case cases[] = {
        {0, u"HELIX", true},     {8, u"SOLID", true},        {62, u"MESH", true},
        {-3, u"LEADER", true},   {-4, u"TRACE", true},       {1, u"*TEXT", true},
        {1, u"ATTDEF", false},   {7, u"*TEXT", true},        {7, u"DIMENSION", false},
        {3, u"DIMENSION", true}, {3, u"*TEXT", false},       {11, u"LINE", true},
        {11, u"RAY", false},     {50, u"INSERT", true},      {50, u"*TEXT", true},
        {50, u"ARC", false},     {40, u"ARC", true},         {40, u"CIRCLE", true},
        {40, u"*TEXT", true},    {40, u"ELLIPSE", false},    {2, u"ATTDEF", true},
        {2, u"INSERT", true},    {2, u"HATCH", true},        {2, u"MLINE", true},
        {2, u"SHAPE", true},     {2, u"DIMENSION", false},   {10, u"ARC", true},
        {10, u"ATTDEF", true},   {10, u"INSERT", true},      {10, u"CIRCLE", true},
        {10, u"ELLIPSE", true},  {10, u"IMAGE", true},       {10, u"LINE", true},
        {10, u"POINT", true},    {10, u"SHAPE", true},       {10, u"*TEXT", true},
        {10, u"VIEWPORT", true}, {10, u"*POLYLINE", false},  {10, u"MLINE", false},
        {210, u"LINE", true},    {210, u"*POLYLINE", false}, {38, u"*POLYLINE", true},
        {38, u"IMAGE", false},   {6, u"LINE", true},         {6, u"VIEWPORT", false},
        {6, u"MLINE", false},    {48, u"CIRCLE", true},      {48, u"VIEWPORT", false},
        {48, u"MLINE", false},   {39, u"LINE", true},        {39, u"VIEWPORT", true},
        {39, u"BODY", false},    {39, u"DIMENSION", false},  {39, u"ELLIPSE", false},
        {39, u"IMAGE", false},   {39, u"LEADER", false},     {39, u"MLINE", false},
        {39, u"RAY", false},     {39, u"REGION", false},     {39, u"3DSOLID", false},
        {39, u"SPLINE", false},  {39, u"TOLERANCE", false},  {39, u"XLINE", false},
        {5, u"LINE", false},     {100, u"LINE", false},      {-1, u"LINE", false},
        {1001, u"LINE", false},  {370, u"LINE", false},      {41, u"INSERT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + zv::toUtf8(c.type));
        EXPECT_EQ(IsRetainedGroup(c.code, c.type), c.kept);
    }
}

TEST_F(PickedObjectTest, CompleteSuppliesByLayerLinetypeAndColour) {
    // Linetype and colour are supplied independently. A group 6 record anywhere in the chain
    // prevents a second one, also when a colour lies between it and the layer or when it comes
    // before the layer. Without one, BYLAYER goes right after the first layer record, as the case
    // with two layers shows. MLINE and VIEWPORT get no linetype. Colour 256 goes to the end unless
    // a 62 record exists.
    struct Case {
        const char* name;
        std::u16string type;
        std::vector<Rec> record;
        std::vector<Rec> completed;
    };
    const Case cases[] = {
        {"layer last, no colour",
         u"LINE",
         {{0, u"LINE"}, {8, u"0"}},
         {{0, u"LINE"}, {8, u"0"}, {6, u"BYLAYER"}, {62, int16_t{256}}}},
        {"linetype right after the layer",
         u"LINE",
         {{0, u"LINE"}, {8, u"0"}, {6, u"DOT"}},
         {{0, u"LINE"}, {8, u"0"}, {6, u"DOT"}, {62, int16_t{256}}}},
        {"colour between layer and linetype",
         u"LINE",
         {{0, u"LINE"}, {8, u"0"}, {62, int16_t{1}}, {6, u"CONTINUOUS"}},
         {{0, u"LINE"}, {8, u"0"}, {62, int16_t{1}}, {6, u"CONTINUOUS"}}},
        {"linetype before the layer",
         u"CIRCLE",
         {{0, u"CIRCLE"}, {6, u"DOT"}, {8, u"0"}, {40, 1.0}},
         {{0, u"CIRCLE"}, {6, u"DOT"}, {8, u"0"}, {40, 1.0}, {62, int16_t{256}}}},
        {"two layer records get one linetype",
         u"LINE",
         {{0, u"LINE"}, {8, u"0"}, {8, u"A"}},
         {{0, u"LINE"}, {8, u"0"}, {6, u"BYLAYER"}, {8, u"A"}, {62, int16_t{256}}}},
        {"colour before the layer",
         u"CIRCLE",
         {{0, u"CIRCLE"}, {62, int16_t{5}}, {8, u"0"}, {40, 1.0}},
         {{0, u"CIRCLE"}, {62, int16_t{5}}, {8, u"0"}, {6, u"BYLAYER"}, {40, 1.0}}},
        {"multiline",
         u"MLINE",
         {{0, u"MLINE"}, {8, u"0"}},
         {{0, u"MLINE"}, {8, u"0"}, {62, int16_t{256}}}},
        {"viewport",
         u"VIEWPORT",
         {{0, u"VIEWPORT"}, {8, u"0"}, {62, int16_t{1}}},
         {{0, u"VIEWPORT"}, {8, u"0"}, {62, int16_t{1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resbuf* chain = makeChain(c.record);
        // The head itself is passed, not its address: new records go behind existing ones, so the
        // first record stays the same.
        CompleteObjectRecord(chain, c.type);
        EXPECT_TRUE(chainEquals(chain, c.completed));
        zvutRelRb(chain);
    }
}

// The items of the line of the reduce table, in record order.
std::vector<ItemWant> lineItems() {
    // The numbers in front are catalog rows. Texts have no operator, points get one "=" per
    // coordinate, and the extrusion and the colour get a single "=".
    return {
        {28, u"", {0, u"LINE"}},           {26, u"", {8, u"WALLS"}},
        {31, u"", {6, u"BYLAYER"}},        {29, u"=,=,=", {10, Pt{1, 2, 0}}},
        {30, u"=,=,=", {11, Pt{4, 6, 0}}}, {37, u"=", {210, Pt{0, 0, 1}}},
        {14, u"=", {62, int16_t{256}}},
    };
}

// The chain as ReduceObjectRecord leaves it for the first reduce case, so AppendObjectItems can be
// tested without the reduction.
std::vector<Rec> reducedLine() {
    return {{0, u"LINE"},      {8, u"WALLS"},      {6, u"BYLAYER"},   {10, Pt{1, 2, 0}},
            {11, Pt{4, 6, 0}}, {210, Pt{0, 0, 1}}, {62, int16_t{256}}};
}

TEST_F(PickedObjectTest, LineItemsAppendedAtTheEmptyLastRow) {
    CFilter list(u" ");
    resbuf* chain = makeChain(reducedLine());
    int32_t position = 0;  // the empty row after the last item of an empty list
    AppendObjectItems(list, chain, position);
    // Released before the comparison, so items that still pointed into the chain would be found
    // out.
    zvutRelRb(chain);
    EXPECT_TRUE(itemsEqual(list, lineItems()));
    // Position 7 is again the empty row behind the last item, since seven items went in at 0.
    EXPECT_EQ(position, 7);
    EXPECT_EQ(list.m_typeNames, std::list<ZvString>{u"LINE"});
}

// The list remembers type names, and a type it already has gets no further item. The first line
// adds 7 items, the second 6, which makes 13; the other values are repeated even when equal.
TEST_F(PickedObjectTest, SecondLineAddsNoSecondTypeItem) {
    CFilter list(u" ");
    int32_t position = 0;
    for (int pick = 0; pick < 2; ++pick) {
        resbuf* chain = makeChain(reducedLine());
        AppendObjectItems(list, chain, position);
        zvutRelRb(chain);
    }
    std::vector<ItemWant> want = lineItems();
    std::vector<ItemWant> again = lineItems();
    // Skips the type item, which stands first in lineItems.
    want.insert(want.end(), again.begin() + 1, again.end());
    EXPECT_TRUE(itemsEqual(list, want));
    EXPECT_EQ(position, 13);
    EXPECT_EQ(list.m_typeNames, std::list<ZvString>{u"LINE"});
}

// A list of five layer items named A to E.
CFilter fiveItems() {
    CFilter list(u"five");
    // The items are appended directly and no type name is recorded, so a line inserted later still
    // brings its type item.
    for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E"}) {
        auto item = std::make_unique<CFilterItem>();
        item->m_value.restype = 8;
        item->m_kind = kNamed;
        item->m_defIndex = 26;
        item->setValueString(name);
        list.m_items.push_back(std::move(item));
    }
    return list;
}

// The expected form of the items fiveItems makes: row 26, group 8, no operator.
std::vector<ItemWant> layers(std::initializer_list<const char16_t*> names) {
    std::vector<ItemWant> out;
    for (const char16_t* n : names) out.push_back({26, u"", {8, std::u16string(n)}});
    return out;
}

// Lets a case spell out an expected list as what stood before the insertion, what came in and what
// follows.
std::vector<ItemWant> concat(std::initializer_list<std::vector<ItemWant>> parts) {
    std::vector<ItemWant> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(PickedObjectTest, ItemsGoAfterTheSelectedRow) {
    // An existing row is one to insert behind: at 2, seven items take the places 3 to 9 and the
    // position ends on the last of them, 9. At 5 there is no item, just the empty row, so they
    // take 5 to 11 and the position moves to 12, the empty row again. With -1 they go to the end
    // and the position stays -1.
    struct Case {
        const char* name;
        int32_t position;
        int32_t positionAfter;
        std::vector<ItemWant> items;
    };
    const Case cases[] = {
        {"after row 2 of five", 2, 9,
         concat({layers({u"A", u"B", u"C"}), lineItems(), layers({u"D", u"E"})})},
        {"after the first row", 0, 7,
         concat({layers({u"A"}), lineItems(), layers({u"B", u"C", u"D", u"E"})})},
        {"after the last row", 4, 11,
         concat({layers({u"A", u"B", u"C", u"D", u"E"}), lineItems()})},
        {"the empty row after the last", 5, 12,
         concat({layers({u"A", u"B", u"C", u"D", u"E"}), lineItems()})},
        {"no row selected", -1, -1, concat({layers({u"A", u"B", u"C", u"D", u"E"}), lineItems()})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFilter list = fiveItems();
        resbuf* chain = makeChain(reducedLine());
        // A copy, because the call moves the position in place.
        int32_t position = c.position;
        AppendObjectItems(list, chain, position);
        zvutRelRb(chain);
        EXPECT_TRUE(itemsEqual(list, c.items));
        EXPECT_EQ(position, c.positionAfter);
    }
}

// The set inserts into its current list and moves the selected row along with the items.
TEST_F(PickedObjectTest, SetInsertsIntoTheCurrentListAndMovesTheSelectedRow) {
    // The positions follow the same rules as for the free function, but the new one ends up in
    // set.selectedRow. The list in front of the current one is there to show that it stays empty.
    struct Case {
        int32_t selected;
        int64_t selectedAfter;
        std::vector<ItemWant> items;
    };
    const Case cases[] = {
        {2, 9, concat({layers({u"A", u"B", u"C"}), lineItems(), layers({u"D", u"E"})})},
        {5, 12, concat({layers({u"A", u"B", u"C", u"D", u"E"}), lineItems()})},
        {-1, -1, concat({layers({u"A", u"B", u"C", u"D", u"E"}), lineItems()})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        NamedFilterSet set;
        set.lists.push_back(std::make_unique<CFilter>(u" "));
        set.lists.push_back(std::make_unique<CFilter>(fiveItems()));
        set.currentIndex = 1;
        set.selectedRow = c.selected;
        resbuf* chain = makeChain(reducedLine());
        // The row is given both as the set's field and as the argument; the argument is not
        // changed, and the result is read from the field.
        set.AppendObjectItems(chain, c.selected);
        zvutRelRb(chain);
        EXPECT_TRUE(itemsEqual(*set.lists[1], c.items));
        EXPECT_TRUE(set.lists[0]->m_items.empty());
        EXPECT_EQ(set.selectedRow, c.selectedAfter);
    }
}

// The items own their texts: the record they came from is released first.
TEST_F(PickedObjectTest, ItemsOwnTheirTexts) {
    CFilter list(u" ");
    resbuf* chain = makeChain({{0, u"*TEXT"}, {8, u"NOTES"}, {1, u"Hello"}, {7, u"Standard"}});
    int32_t position = -1;
    AppendObjectItems(list, chain, position);
    // Runs while the chain is still alive, so that different pointers prove different texts. The
    // four records hold texts, so rstring may be read in each of them.
    for (const auto& item : list.m_items) {
        EXPECT_NE(item->valueString(), nullptr);
        for (const resbuf* rb = chain; rb; rb = rb->rbnext) {
            EXPECT_NE(item->valueString(), rb->resval.rstring);
        }
    }
    zvutRelRb(chain);
    // After the release, an item that had kept a pointer of the chain would no longer have a text
    // the host owns.
    EXPECT_TRUE(itemsEqual(list, {{52, u"", {0, u"*TEXT"}},
                                  {26, u"", {8, u"NOTES"}},
                                  {54, u"", {1, u"Hello"}},
                                  {55, u"", {7, u"Standard"}}}));
}

using zv::test::pt;
using zv::test::real;
using zv::test::text;

// Every object type of the catalog, picked in a drawing: each object carries a layer, a point,
// a name, a radius and a thickness, and yields the rows the catalog has for its type, with
// linetype and colour by layer supplied.
TEST_F(PickedObjectTest, PickedObjectOfEveryCatalogType) {
    struct Case {
        const char* type;
        std::vector<int64_t> rows;
    };
    // The rows for types that have no use for the point, the name or the radius: layer, supplied
    // linetype, thickness and supplied colour.
    const std::vector<int64_t> plain = {26, 31, 59, 14};
    // Takes the vector by value, so putting the type row in front leaves plain as it is for the
    // next type.
    auto rowsOf = [](int64_t typeRow, std::vector<int64_t> rest) {
        rest.insert(rest.begin(), typeRow);
        return rest;
    };
    // The rows come in record order, not in row order: INSERT lists 9 before 8 because its point
    // stands before its name. Types that share a catalog row start alike, as TEXT and MTEXT do
    // with 52 and both polylines with 40. MLINE and VIEWPORT lack 31, the linetype, and types such
    // as BODY lack 59, the thickness.
    const std::vector<Case> cases = {
        {"ARC", {0, 26, 31, 1, 2, 59, 14}},
        {"ATTDEF", {3, 26, 31, 4, 5, 59, 14}},
        {"BODY", {6, 26, 31, 14}},
        {"INSERT", {7, 26, 31, 9, 8, 59, 14}},
        {"CIRCLE", {11, 26, 31, 12, 13, 59, 14}},
        {"DIMENSION", {15, 26, 31, 14}},
        {"DWFUNDERLAY", rowsOf(17, plain)},
        {"ELLIPSE", {19, 26, 31, 20, 14}},
        {"HATCH", {21, 26, 31, 22, 59, 14}},
        {"HELIX", rowsOf(23, plain)},
        {"IMAGE", {24, 26, 31, 25, 14}},
        {"LEADER", {27, 26, 31, 14}},
        {"LINE", {28, 26, 31, 29, 59, 14}},
        {"MESH", rowsOf(33, plain)},
        {"MULTILEADER", rowsOf(34, plain)},
        {"MLINE", {35, 26, 36, 14}},
        {"POINT", {38, 26, 31, 39, 59, 14}},
        {"LWPOLYLINE", rowsOf(40, plain)},
        {"POLYLINE", rowsOf(40, plain)},
        {"POSITIONMARKER", rowsOf(41, plain)},
        {"RAY", {42, 26, 31, 14}},
        {"REGION", {43, 26, 31, 14}},
        {"SECTIONOBJECT", rowsOf(44, plain)},
        {"SHAPE", {45, 26, 31, 46, 47, 59, 14}},
        {"SOLID", rowsOf(48, plain)},
        {"3DSOLID", {49, 26, 31, 14}},
        {"SPLINE", {50, 26, 31, 14}},
        {"ZEVO_TABLE", rowsOf(51, plain)},
        {"TEXT", {52, 26, 31, 53, 56, 59, 14}},
        {"MTEXT", {52, 26, 31, 53, 56, 59, 14}},
        {"TRACE", rowsOf(58, plain)},
        {"TOLERANCE", {60, 26, 31, 14}},
        {"VIEWPORT", {62, 26, 63, 59, 14}},
        {"XLINE", {65, 26, 31, 14}},
        {"3DFACE", rowsOf(66, plain)},
        {"CAMERA", rowsOf(67, plain)},
        {"LIGHT", rowsOf(68, plain)},
        {"PLANESURFACE", rowsOf(70, plain)},
        {"SWEPTSURFACE", rowsOf(71, plain)},
        {"LOFTEDSURFACE", rowsOf(72, plain)},
        {"NURBSURFACE", rowsOf(75, plain)},
        {"SURFACE", rowsOf(76, plain)},
        {"REVOLVEDSURFACE", rowsOf(80, plain)},
        {"EXTRUDEDSURFACE", rowsOf(81, plain)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        zv::test::DrawingBuilder builder;
        builder.layer("PARTS");
        // The object is given neither linetype nor colour, so rows 31 and 14 can come from the
        // completion alone.
        const zv::host::ObjectIndex object = builder.entity(
            c.type,
            {text(8, "PARTS"), pt(10, 1, 2, 3), text(2, "NAME"), real(40, 1.5), real(39, 2.0)});
        ZvApDocument* doc = open(builder);
        zv_name entity = {0, 0};
        // Turns the builder's index into the name under which the host knows the object, which
        // needs the drawing of the document just opened.
        zv::host::makeEntityName(doc->drawing(), object, entity);

        CFilter list(u" ");
        int32_t position = -1;
        ASSERT_EQ(AddPickedObjectItems(entity, list, position), 1);
        std::vector<int64_t> rows;
        for (const auto& item : list.m_items) {
            rows.push_back(item->m_defIndex);
            EXPECT_EQ(item->m_kind, FilterItemCatalog[item->m_defIndex].kind);
        }
        EXPECT_EQ(rows, c.rows);
        // The name is the catalog's, so a picked MTEXT is remembered as *TEXT.
        EXPECT_EQ(list.m_typeNames, std::list<ZvString>{FilterItemCatalog[c.rows[0]].dxfName});
    }
}

// The line of a drawing: values from the drawing, operators "=" and "=,=,=".
TEST_F(PickedObjectTest, PickedLineCarriesItsValues) {
    zv::test::DrawingBuilder builder;
    builder.layer("WALLS", 1);
    const zv::host::ObjectIndex line = builder.line({1, 2, 0}, {4, 6, 0}, "WALLS");
    ZvApDocument* doc = open(builder);
    zv_name entity = {0, 0};
    zv::host::makeEntityName(doc->drawing(), line, entity);

    CFilter list(u" ");
    int32_t position = 0;
    ASSERT_EQ(AddPickedObjectItems(entity, list, position), 1);
    // Six items here against seven in lineItems: this record brings no extrusion, so row 37 is
    // missing. Linetype and colour were not given to the builder and are supplied by layer.
    EXPECT_TRUE(itemsEqual(list, {{28, u"", {0, u"LINE"}},
                                  {26, u"", {8, u"WALLS"}},
                                  {31, u"", {6, u"BYLAYER"}},
                                  {29, u"=,=,=", {10, Pt{1, 2, 0}}},
                                  {30, u"=,=,=", {11, Pt{4, 6, 0}}},
                                  {14, u"=", {62, int16_t{256}}}}));
}

TEST_F(PickedObjectTest, WildcardCharactersAreEscaped) {
    // A backquote goes in front of the characters that a pattern would interpret, the backquote
    // itself included: "*?[x]" grows from 5 to 9 characters. The hyphen has no meaning outside
    // brackets and stays plain, and an empty text stays empty.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"WALLS", u"WALLS"},     {u"", u""},          {u"F#1", u"F`#1"},
        {u"1,5 m", u"1`,5 m"},    {u"~TMP", u"`~TMP"}, {u"a@b.c", u"a`@b`.c"},
        {u"*?[x]", u"`*`?`[x`]"}, {u"it`s", u"it``s"}, {u"1-5 m", u"1-5 m"},
    };
    for (const auto& [plain, escaped] : cases) {
        SCOPED_TRACE(zv::toUtf8(plain));
        EXPECT_EQ(EscapeWildcards(plain), escaped);
        // The escaped text is a pattern that matches the plain text.
        EXPECT_TRUE(zvutWcMatchEx(plain.c_str(), escaped.c_str(), true));
    }
}

// The list made from a picked object, applied to the whole drawing, selects that object and
// not its twin that differs only where the object's own text would act as a wildcard pattern
// (or, for a record with the colour between layer and linetype, where nothing differs but the
// handle of another type's object).
TEST_F(PickedObjectTest, ListOfAPickedObjectSelectsThatObject) {
    using zv::test::integer;
    using GroupList = std::vector<zv::host::GroupValue>;
    struct Case {
        const char* name;
        const char* type;
        GroupList picked;
        GroupList twin;
    };
    // Without escaping, the first five texts would match the twin: # stands for a digit, so "F#1"
    // fits "F51"; * stands for any run of characters; a comma separates alternatives, so "1,5 m"
    // fits "1"; a leading tilde negates, so "~S" fits "Standard". The last case has no such
    // character. There the linetype alone tells the two apart, so its item must hold DASHED.
    const Case cases[] = {
        {"layer with a digit wildcard",
         "LINE",
         {text(8, "F#1"), pt(10, 0, 0), pt(11, 5, 0)},
         {text(8, "F51"), pt(10, 0, 0), pt(11, 5, 0)}},
        {"layer with a star",
         "LINE",
         {text(8, "A*"), pt(10, 0, 0), pt(11, 5, 0)},
         {text(8, "AB"), pt(10, 0, 0), pt(11, 5, 0)}},
        {"text value with a digit wildcard",
         "TEXT",
         {text(8, "0"), pt(10, 1, 1), real(40, 2), text(1, "A#1")},
         {text(8, "0"), pt(10, 1, 1), real(40, 2), text(1, "A51")}},
        {"text value with a comma",
         "TEXT",
         {text(8, "0"), pt(10, 1, 1), real(40, 2), text(1, "1,5 m")},
         {text(8, "0"), pt(10, 1, 1), real(40, 2), text(1, "1")}},
        {"text style with a leading tilde",
         "TEXT",
         {text(8, "0"), pt(10, 1, 1), real(40, 2), text(1, "x"), text(7, "~S")},
         {text(8, "0"), pt(10, 1, 1), real(40, 2), text(1, "x"), text(7, "Standard")}},
        {"colour between layer and linetype",
         "LINE",
         {text(8, "0"), integer(62, 1), text(6, "DASHED"), pt(10, 0, 0), pt(11, 5, 0)},
         {text(8, "0"), integer(62, 1), text(6, "DOT"), pt(10, 0, 0), pt(11, 5, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zv::test::DrawingBuilder builder;
        // Both linetypes are defined in each drawing, though just the last case uses them.
        builder.linetype("DASHED");
        builder.linetype("DOT");
        const zv::host::ObjectIndex object = builder.entity(c.type, c.picked);
        builder.entity(c.type, c.twin);
        ZvApDocument* doc = open(builder);
        zv_name entity = {0, 0};
        zv::host::makeEntityName(doc->drawing(), object, entity);

        CFilter list(u" ");
        int32_t position = -1;
        ASSERT_EQ(AddPickedObjectItems(entity, list, position), 1);
        // The caller owns this chain and gives it back with releaseSelectionFilter once the search
        // is done; the selection set is still used after that.
        resbuf* chain = buildSelectionFilter(list);
        zv_ss set = {0, 0};
        // "_X" with no points searches the whole drawing, so the twin is a candidate too.
        ASSERT_EQ(zvedSSGet(u"_X", nullptr, nullptr, chain, set), kZvNormal);
        releaseSelectionFilter(chain);
        int32_t length = 0;
        zvedSSLength(set, &length);
        zv_name first = {0, 0};
        zvedSSName(set, 0, first);
        // The name is copied out before the set is freed; the checks below use the copies alone.
        zvedSSFree(set);
        EXPECT_EQ(length, 1);
        // The count alone would also be 1 if just the twin had been selected, so both words of the
        // name are compared.
        EXPECT_EQ(first[0], entity[0]);
        EXPECT_EQ(first[1], entity[1]);
        // The next case opens a drawing of its own, so this one is closed first.
        zv::host::closeAllDocuments();
    }
}

TEST_F(PickedObjectTest, PickedObjectOfAnUnknownTypeAddsNothing) {
    zv::test::DrawingBuilder builder;
    // WIPEOUT is a type the catalog lacks, so the call returns 0 and nothing may be inserted. List
    // and position must come out as they went in, even though position 2 is a valid place to
    // insert.
    const zv::host::ObjectIndex wipeout =
        builder.entity("WIPEOUT", {text(8, "0"), pt(10, 0, 0, 0)});
    ZvApDocument* doc = open(builder);
    zv_name entity = {0, 0};
    zv::host::makeEntityName(doc->drawing(), wipeout, entity);

    CFilter list = fiveItems();
    int32_t position = 2;
    EXPECT_EQ(AddPickedObjectItems(entity, list, position), 0);
    EXPECT_EQ(position, 2);
    EXPECT_TRUE(itemsEqual(list, layers({u"A", u"B", u"C", u"D", u"E"})));

    // A name of two zeros stands for no object. It gives the same 0 and leaves the list alone.
    const zv_name nothing = {0, 0};
    EXPECT_EQ(AddPickedObjectItems(nothing, list, position), 0);
    EXPECT_EQ(list.m_items.size(), 5u);
}

}  // namespace
