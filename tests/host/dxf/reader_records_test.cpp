// What the reader keeps of a record: every group in file order, points as one group, handles,
// references, extended data by application, sub-entities, spaces, header and tables.
#include <gtest/gtest.h>

#include "dxf_test_util.h"

namespace zv::host::dxf {
namespace {

using testing::describe;
using testing::drawingText;
using testing::dxfText;
using testing::loadText;
using testing::ownGroups;
using testing::xdataGroups;
using Strings = std::vector<std::string>;

// Of the 22 pairs in the input, 17 groups remain. The 0 gives the object its type, the 5 becomes
// its handle, and the 20, 30 and 21 that follow a 10 or an 11 are folded into the point before
// them.
TEST(Records, PointsAreOneGroupAndEveryOtherGroupIsKeptInOrder) {
    // The values probe the integer widths too: 4000000000 does not fit a signed 32-bit integer and
    // -9000000000 needs 64 bits, so a narrower store would show up as a changed number in the
    // expected strings.
    auto d = loadText(drawingText({}, {{0, "LINE"},
                                       {5, "2A"},
                                       {8, "Walls"},
                                       {999, "note"},
                                       {10, "1"},
                                       {20, "2"},
                                       {30, "3"},
                                       {11, "4"},
                                       {21, "5"},
                                       {39, "0.5"},
                                       {20, "7"},
                                       {62, "-3"},
                                       {102, "{X"},
                                       {330, "1F"},
                                       {102, "}"},
                                       {90, "4000000000"},
                                       {160, "-9000000000"},
                                       {290, "1"},
                                       {310, "0A1B"},
                                       {420, "16711680"},
                                       {440, "33554559"},
                                       {1, "x"}}));
    // ASSERT leaves the test at once on a failed load, which the lines below need because they
    // dereference d. The size check does the same for the index into entities().
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->entities().size(), 1u);
    ObjectIndex line = d->entities()[0];
    EXPECT_EQ(d->object(line).handle, 0x2Au);
    // The layer is read through the record here, yet the 8 also stays among the groups compared
    // below.
    EXPECT_EQ(d->layerName(line), u"Walls");
    // 11 has no Z: it is 0. A 20 that follows no 10 is a plain real.
    EXPECT_EQ(ownGroups(*d, line),
              (Strings{"8=Walls", "999=note", "10=(1,2,3)", "11=(4,5,0)", "39=0.5", "20=7", "62=-3",
                       "102={X", "330=#1F", "102=}", "90=4000000000", "160=-9000000000", "290=1",
                       "310=0A1B", "420=16711680", "440=33554559", "1=x"}));
}

// The first 1001 ends the object's own groups. What follows goes to the extended data, kept as one
// flat list in file order, where each 1001 marks the start of the next application's part.
TEST(Records, ExtendedDataIsSplitOffByApplication) {
    // The codes in the 1000 range follow the same rules as the ordinary ones: 1010, 1020 and 1030
    // become one point, and 1005 is a handle, printed with a # like the 330 in the test above.
    auto d = loadText(drawingText({}, {{0, "CIRCLE"},
                                       {8, "0"},
                                       {40, "2"},
                                       {1001, "FIRST"},
                                       {1000, "a"},
                                       {1010, "1"},
                                       {1020, "2"},
                                       {1030, "3"},
                                       {1002, "{"},
                                       {1070, "7"},
                                       {1002, "}"},
                                       {1001, "SECOND"},
                                       {1071, "70000"},
                                       {1005, "1C"},
                                       {1040, "2.5"}}));
    ASSERT_NE(d, nullptr);
    ObjectIndex c = d->entities()[0];
    // Just the two groups before the first 1001 are left here. A reader that split too late would
    // add "1001=FIRST" to this list.
    EXPECT_EQ(ownGroups(*d, c), (Strings{"8=0", "40=2"}));
    EXPECT_EQ(xdataGroups(*d, c),
              (Strings{"1001=FIRST", "1000=a", "1010=(1,2,3)", "1002={", "1070=7", "1002=}",
                       "1001=SECOND", "1071=70000", "1005=#1C", "1040=2.5"}));
}

// Entities without a group 5 are numbered from the seed in file order, so the seed has to move
// past the last handle given out.
TEST(Records, HandlesComeFromTheHandseedWhenTheFileHasNone) {
    auto d = loadText(drawingText({{9, "$HANDSEED"}, {5, "100"}},
                                  {{0, "LINE"}, {8, "0"}, {0, "CIRCLE"}, {8, "0"}, {0, "ARC"}}));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->entities().size(), 3u);
    // With a seed of 0x100 the three entities get 0x100, 0x101 and 0x102. The lookup by handle
    // must also find them, so an assigned handle has to be entered in the same index as one read
    // from a file.
    for (size_t k = 0; k < 3; ++k) {
        ObjectIndex i = d->entities()[k];
        EXPECT_EQ(d->object(i).handle, 0x100u + k);
        EXPECT_EQ(d->findByHandle(0x100 + k), i);
    }
    // Three handles were handed out from 0x100, so the next free one is 0x103.
    EXPECT_EQ(d->header().handseed, 0x103u);
}

TEST(Records, AssignedHandlesNeverCollideWithTheFilesOwn) {
    // The seed is stale: the file already uses 100 and 101.
    auto d = loadText(drawingText(
        {{9, "$HANDSEED"}, {5, "100"}},
        {{0, "LINE"}, {0, "LINE"}, {5, "100"}, {0, "LINE"}, {5, "101"}, {0, "LINE"}, {5, "101"}}));
    ASSERT_NE(d, nullptr);
    std::vector<uint64_t> handles;
    // The order of entities() is the file order here, which lets the list below be compared
    // position by position.
    for (ObjectIndex i : d->entities()) handles.push_back(d->object(i).handle);
    // The first has none, the last repeats 101: both get handles past the largest.
    EXPECT_EQ(handles, (std::vector<uint64_t>{0x102, 0x100, 0x101, 0x103}));
    // The first object to use a repeated handle keeps it, so 101 still leads to the third LINE and
    // the fourth is renumbered. References to 101 elsewhere in a file would thus reach the earlier
    // object.
    EXPECT_EQ(d->findByHandle(0x101), d->entities()[2]);
    // The seed must end above 0x103, the last handle assigned, even though the file said 100.
    EXPECT_GT(d->header().handseed, 0x103u);
    // One warning is expected, for the repeat. The LINE without a handle and the stale seed are
    // put right without adding another.
    ASSERT_EQ(d->loadWarnings().size(), 1u);
    EXPECT_NE(d->loadWarnings()[0].find("handle 101 is used twice"), std::string::npos);
}

TEST(Records, ReferencesResolveToTheirObjects) {
    // The LINE refers to B0 before the XRECORD with that handle has been read. The reference can
    // therefore not be settled while the LINE is being loaded, and the test resolves it through
    // findByHandle afterwards.
    std::string text = dxfText({{0, "SECTION"},
                                {2, "ENTITIES"},
                                {0, "LINE"},
                                {5, "A0"},
                                {340, "B0"},
                                {360, "0"},
                                {0, "ENDSEC"},
                                {0, "SECTION"},
                                {2, "OBJECTS"},
                                {0, "DICTIONARY"},
                                {5, "C"},
                                {3, "X"},
                                {350, "B0"},
                                {0, "XRECORD"},
                                {5, "B0"},
                                {330, "C"},
                                {1, "data"},
                                {0, "ENDSEC"},
                                {0, "EOF"}});
    auto d = loadText(text);
    ASSERT_NE(d, nullptr);
    ObjectIndex line = d->findByHandle(0xA0);
    ASSERT_NE(line, kNoObject);
    const Tag* ref = d->findTag(line, 340);
    ASSERT_NE(ref, nullptr);
    // Resolving takes two steps: the tag yields a handle value, and the drawing maps that value to
    // an object index. The two numbers are different things and must not be mixed.
    ObjectIndex target = d->findByHandle(d->handle(*ref));
    ASSERT_NE(target, kNoObject);
    EXPECT_EQ(d->typeName(target), u"XRECORD");
    EXPECT_EQ(d->handle(*d->findTag(line, 360)), 0u);  // a null reference stays null
    // The dictionary with handle C is the one the drawing reports as its named-object dictionary,
    // found here with no help from a header variable.
    EXPECT_EQ(d->namedObjectDictionary(), d->findByHandle(0xC));
    // An object from the OBJECTS section belongs to neither model nor paper space.
    EXPECT_EQ(d->object(target).space, Space::kNone);
}

TEST(Records, SubEntitiesFollowTheirOwnerAndAreNotSelectable) {
    // The first INSERT has 66 set to 1 and takes the ATTRIB and SEQEND after it as its own. The
    // second INSERT has no 66, so the LINE that follows is an entity in its own right.
    auto d = loadText(drawingText(
        {}, {{0, "POLYLINE"}, {8, "P"},      {66, "1"},     {0, "VERTEX"}, {10, "1"},
             {20, "1"},       {0, "VERTEX"}, {10, "2"},     {20, "2"},     {0, "SEQEND"},
             {0, "INSERT"},   {2, "B"},      {66, "1"},     {0, "ATTRIB"}, {2, "TAG"},
             {1, "value"},    {0, "SEQEND"}, {0, "INSERT"}, {2, "B"},      {0, "LINE"}}));
    ASSERT_NE(d, nullptr);
    std::vector<std::u16string> listed;
    for (ObjectIndex i : d->entities()) listed.emplace_back(d->typeName(i));
    // The VERTEX, ATTRIB and SEQEND records are missing from this list although they are loaded as
    // objects, as the count of 9 below shows.
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"POLYLINE", u"INSERT", u"INSERT", u"LINE"}));
    ObjectIndex poly = d->entities()[0];
    // The nine are POLYLINE, two VERTEX, SEQEND, INSERT, ATTRIB, SEQEND, INSERT and LINE. The
    // index arithmetic below depends on sub-entities lying directly behind their owner in that
    // order.
    ASSERT_EQ(d->objectCount(), 9u);
    // With the POLYLINE at index poly, the next three are its two vertices and the SEQEND. They
    // take the owner's space as well, though none of them carries a space group of its own.
    for (ObjectIndex i = poly + 1; i <= poly + 3; ++i) {
        EXPECT_EQ(d->object(i).owner, poly);
        EXPECT_EQ(d->object(i).space, Space::kModel);
    }
    // This is the second vertex. It has a 10 and a 20 but no 30, so its Z reads as 0.
    EXPECT_EQ(ownGroups(*d, poly + 2), (Strings{"10=(2,2,0)"}));
    ObjectIndex insert = d->entities()[1];
    EXPECT_EQ(d->typeName(insert + 1), u"ATTRIB");
    EXPECT_EQ(d->object(insert + 1).owner, insert);
    // The SEQEND closing the attributes belongs to the INSERT, just as the one closing the
    // vertices belongs to the POLYLINE.
    EXPECT_EQ(d->object(insert + 2).owner, insert);
}

TEST(Records, PaperSpaceEntitiesAreMarkedAndListedAfterModelSpace) {
    // Group 67 with the value 1 puts an entity in paper space, while 0 or no such group means
    // model space. The file interleaves them as P1, M1, P2, M2 so that the regrouping is visible.
    auto d = loadText(drawingText({}, {{0, "LINE"},
                                       {67, "1"},
                                       {8, "P1"},
                                       {0, "LINE"},
                                       {8, "M1"},
                                       {0, "CIRCLE"},
                                       {67, "1"},
                                       {8, "P2"},
                                       {0, "ARC"},
                                       {67, "0"},
                                       {8, "M2"}}));
    ASSERT_NE(d, nullptr);
    std::vector<std::pair<std::u16string, Space>> seen;
    for (ObjectIndex i : d->entities()) seen.emplace_back(d->layerName(i), d->object(i).space);
    // Within each space the file order is kept: M1 stays before M2 and P1 before P2. A sort that
    // is not stable would break this.
    EXPECT_EQ(seen, (std::vector<std::pair<std::u16string, Space>>{{u"M1", Space::kModel},
                                                                   {u"M2", Space::kModel},
                                                                   {u"P1", Space::kPaper},
                                                                   {u"P2", Space::kPaper}}));
}

TEST(Records, HeaderVariablesAreKeptAndTheHostsOnesApplied) {
    // Four of these variables set plain fields of DrawingHeader and two set its extents. $OTHER
    // has no such field and can be reached through headerVariable alone.
    auto d = loadText(drawingText({{9, "$LUNITS"},
                                   {70, "4"},
                                   {9, "$LUPREC"},
                                   {70, "2"},
                                   {9, "$INSUNITS"},
                                   {70, "6"},
                                   {9, "$CLAYER"},
                                   {8, "Walls"},
                                   {9, "$EXTMIN"},
                                   {10, "-1"},
                                   {20, "-2"},
                                   {30, "0"},
                                   {9, "$EXTMAX"},
                                   {10, "5"},
                                   {20, "6"},
                                   {30, "0"},
                                   {9, "$OTHER"},
                                   {1, "kept"},
                                   {40, "1.5"}},
                                  {}));
    ASSERT_NE(d, nullptr);
    const DrawingHeader& h = d->header();
    EXPECT_EQ(h.lunits, 4);
    EXPECT_EQ(h.luprec, 2);
    EXPECT_EQ(h.insunits, 6);
    EXPECT_EQ(h.clayer, u"Walls");
    // The flag tells real extents from the default points, so code using extMin and extMax should
    // look at it first.
    EXPECT_TRUE(h.hasExtents);
    EXPECT_EQ(h.extMin.y, -2);
    EXPECT_EQ(h.extMax.x, 5);
    // The lookup ignores case: the lower-case name finds the variable that the file writes as
    // $OTHER.
    const HeaderVariable* other = d->headerVariable(u"$other");
    ASSERT_NE(other, nullptr);
    // A variable runs until the next 9, so $OTHER holds both its string and its real. Taking one
    // value for each variable would lose the 1.5.
    ASSERT_EQ(other->values.size(), 2u);
    EXPECT_EQ(other->values[0].text, u"kept");
    EXPECT_EQ(other->values[1].real, 1.5);
    ASSERT_NE(d->headerVariable(u"$EXTMIN"), nullptr);
    EXPECT_EQ(d->headerVariable(u"$EXTMIN")->values.size(), 1u);  // one point
    // The seven names written above are the full count, which shows that variables applied to
    // header fields are kept in the list too.
    EXPECT_EQ(d->headerVariables().size(), 7u);
}

// Layer state is spread over two groups: bits in 70 for frozen (1) and locked (4), and the sign of
// 62 for off.
TEST(Records, TablesKeepLayerStateAndBlocksGetRecords) {
    // The LAYER table announces 3 records in its 70 but holds 4. The size check below expects 4,
    // so that number must not be used to limit the reading.
    std::string text =
        dxfText({{0, "SECTION"}, {2, "TABLES"},    {0, "TABLE"},   {2, "LAYER"},  {70, "3"},
                 {0, "LAYER"},   {2, "On"},        {70, "0"},      {62, "1"},     {6, "CONTINUOUS"},
                 {0, "LAYER"},   {2, "Off"},       {70, "0"},      {62, "-2"},    {6, "DASHED"},
                 {0, "LAYER"},   {2, "Frozen"},    {70, "1"},      {62, "3"},     {6, "CONTINUOUS"},
                 {0, "LAYER"},   {2, "LockedOff"}, {70, "4"},      {62, "-4"},    {6, "HIDDEN"},
                 {0, "ENDTAB"},  {0, "TABLE"},     {2, "LTYPE"},   {0, "LTYPE"},  {2, "DASHED"},
                 {0, "ENDTAB"},  {0, "ENDSEC"},    {0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"},
                 {2, "Door"},    {10, "0"},        {20, "0"},      {0, "LINE"},   {8, "0"},
                 {0, "ENDBLK"},  {0, "ENDSEC"},    {0, "EOF"}});
    auto d = loadText(text);
    ASSERT_NE(d, nullptr);
    // One expected layer, in the form layerState returns it: the colour has lost its sign, which
    // is reported as off instead.
    struct Row {
        std::u16string name;
        int colour;
        bool off, frozen, locked;
        std::u16string linetype;
    };
    // LockedOff combines both sources: 70 is 4, which gives locked, and 62 is -4, which gives off
    // with colour 4.
    std::vector<Row> expected = {{u"On", 1, false, false, false, u"CONTINUOUS"},
                                 {u"Off", 2, true, false, false, u"DASHED"},
                                 {u"Frozen", 3, false, true, false, u"CONTINUOUS"},
                                 {u"LockedOff", 4, true, false, true, u"HIDDEN"}};
    ASSERT_EQ(d->table(TableKind::kLayer).size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        LayerState s = d->layerState(d->table(TableKind::kLayer)[k]);
        // The trace adds the layer's name to a failure message, since the checks in the loop are
        // the same for the four layers.
        SCOPED_TRACE(toUtf8(expected[k].name));
        EXPECT_EQ(s.name, expected[k].name);
        EXPECT_EQ(s.colour, expected[k].colour);
        EXPECT_EQ(s.off, expected[k].off);
        EXPECT_EQ(s.frozen, expected[k].frozen);
        EXPECT_EQ(s.locked, expected[k].locked);
        EXPECT_EQ(s.linetype, expected[k].linetype);
    }
    // Table lookups ignore case as well, so "dashed" finds DASHED here and "DOOR" finds the block
    // Door below.
    EXPECT_NE(d->findTableRecord(TableKind::kLinetype, u"dashed"), kNoObject);
    // A file without block records: the block gets one, and owns its entities.
    ObjectIndex record = d->findTableRecord(TableKind::kBlock, u"DOOR");
    ASSERT_NE(record, kNoObject);
    EXPECT_EQ(d->typeName(record), u"BLOCK_RECORD");
    // The record made for the block needs a handle like an object read from a file, because other
    // objects name their owner by handle.
    EXPECT_NE(d->object(record).handle, 0u);
    // The LINE has to be searched for by type and group, since entities() does not list what lies
    // inside a block.
    ObjectIndex line = testing::findObject(*d, u"LINE", "8=0");
    ASSERT_NE(line, kNoObject);
    EXPECT_EQ(d->object(line).space, Space::kBlock);
    EXPECT_EQ(d->object(line).owner, record);
    EXPECT_TRUE(d->entities().empty());
}

// The first ENDSEC comes before $LUNITS. Variables found after it must still reach the header, and
// the second ENDSEC must not upset the section that follows.
TEST(Records, HeaderVariablesAfterAnEarlyEndsecAreStillTheHeaders) {
    std::string text = dxfText({{0, "SECTION"},
                                {2, "HEADER"},
                                {9, "$HANDSEED"},
                                {5, "FFFF"},
                                {0, "ENDSEC"},
                                {9, "$LUNITS"},
                                {70, "3"},
                                {0, "ENDSEC"},
                                {0, "SECTION"},
                                {2, "ENTITIES"},
                                {0, "LINE"},
                                {0, "ENDSEC"},
                                {0, "EOF"}});
    auto d = loadText(text);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->header().lunits, 3);
    EXPECT_EQ(d->entities().size(), 1u);
    ASSERT_EQ(d->loadWarnings().size(), 1u);
    EXPECT_NE(d->loadWarnings()[0].find("line 11: header variables after"), std::string::npos);
}

TEST(Records, ANameWhereAReferenceBelongsIsKeptAsText) {
    auto d = loadText(drawingText({}, {{0, "DIMENSION"}, {340, "Standard"}, {341, ""}}));
    ASSERT_NE(d, nullptr);
    // Handles are printed with a # in these strings. "340=Standard" has none, which shows that the
    // value was stored as text and its type changed from that of a usual 340.
    EXPECT_EQ(ownGroups(*d, d->entities()[0]), (Strings{"340=Standard", "341=#0"}));
    ASSERT_EQ(d->loadWarnings().size(), 1u);
}

// A material dictionary entry whose reference is not a handle names no material, whatever
// objects the drawing holds (the kept text is not taken for a handle).
TEST(Records, AMaterialEntryWithANameForItsReferenceNamesNoObject) {
    // C is the root dictionary and points to E, the material dictionary. E lists Steel with a real
    // handle, F2, and Wood with "Oak", which is not hexadecimal.
    std::vector<std::pair<int, std::string>> pairs = {
        {0, "SECTION"},  {2, "OBJECTS"},   {0, "DICTIONARY"}, {5, "C"},
        {3, "ACAD_MATERIAL"}, {350, "E"},  {0, "DICTIONARY"}, {5, "E"},
        {330, "C"},      {3, "Steel"},     {350, "F2"},       {3, "Wood"},
        {350, "Oak"},    {0, "MATERIAL"},  {5, "F2"},         {330, "E"},
        {1, "Steel"}};
    // Objects under every small handle, so that a text's id taken for a handle finds one.
    for (int h = 1; h < 0x80; ++h) {
        // C and E are already taken by the two dictionaries, and using them again would cause a
        // renumbering that has nothing to do with this test.
        if (h == 0xC || h == 0xE) continue;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", h);
        pairs.insert(pairs.end(), {{0, "XRECORD"}, {5, hex}, {330, "C"}});
    }
    // The section is closed after the loop because the generated records belong in OBJECTS too.
    pairs.insert(pairs.end(), {{0, "ENDSEC"}, {0, "EOF"}});
    auto d = loadText(dxfText(pairs));
    ASSERT_NE(d, nullptr);
    // Wood remains in the list even though it leads nowhere, so callers must expect kNoObject in a
    // material's object field.
    ASSERT_EQ(d->materials().size(), 2u);
    EXPECT_EQ(d->materials()[0].name, u"Steel");
    EXPECT_EQ(d->materials()[0].object, d->findByHandle(0xF2));
    EXPECT_EQ(d->materials()[1].name, u"Wood");
    EXPECT_EQ(d->materials()[1].object, kNoObject);
}

TEST(Records, ADimensionStylesGroupFiveIsTheNameOfItsArrowBlock) {
    // A dimension style keeps its handle in 105; the 1992 format's has its arrow block's
    // name in 5, which may look like a handle as well.
    for (const std::string name : {"ARCHTICK", "AB"}) {
        auto d = loadText(dxfText({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "DIMSTYLE"},
                                   {0, "DIMSTYLE"}, {105, "1F"}, {2, "STANDARD"}, {5, name},
                                   {0, "ENDTAB"}, {0, "ENDSEC"}, {0, "EOF"}}));
        ASSERT_NE(d, nullptr) << name;
        ASSERT_EQ(d->table(TableKind::kDimStyle).size(), 1u);
        const ObjectIndex style = d->table(TableKind::kDimStyle)[0];
        EXPECT_EQ(d->object(style).handle, 0x1Fu);
        EXPECT_EQ(ownGroups(*d, style), (Strings{"2=STANDARD", "5=" + name}));
        // The message after << is evaluated when the check fails, and then there is at least one
        // warning, so taking element 0 is in range.
        EXPECT_TRUE(d->loadWarnings().empty()) << d->loadWarnings()[0];
    }
}

TEST(Records, AnIntegerWrittenAsAWholeRealIsRead) {
    // "3.0" has a fraction of zero and reads as 3. " +2 " has spaces and a plus sign around its
    // digit and reads as 2.
    auto d = loadText(drawingText({}, {{0, "LINE"}, {62, "3.0"}, {70, " +2 "}}));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ownGroups(*d, d->entities()[0]), (Strings{"62=3", "70=2"}));
}

TEST(Records, CrLfAndLeadingSpacesInCodesAreRead) {
    // Spaces are treated differently by kind of line: those before a group code are dropped, while
    // those in a string value are part of it. The carriage return belongs to the line ending and
    // must not reach the value.
    std::string text =
        "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nTEXT\r\n  1\r\n trailing space \r\n"
        " 10\r\n1.5\r\n 20\r\n-2\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    auto d = loadText(text);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ownGroups(*d, d->entities()[0]), (Strings{"1= trailing space ", "10=(1.5,-2,0)"}));
}

// A comment (999) may stand between any two pairs outside a record: the header's included
// (inside a variable's groups too). It is skipped; the drawing is the one without it.
struct CommentCase {
    // Used as the suffix of the test's name, so it must be unique among the cases and made of
    // letters, digits or underscores.
    const char* name;
    size_t before;  // the pair of commentedDrawing() it is put in front of
};

// The cases below address these 26 pairs by position, 0 to 25. Adding or removing a pair here
// shifts the later ones, and a case would then silently test another place than its name says.
std::vector<std::pair<int, std::string>> commentedDrawing() {
    return {{0, "SECTION"}, {2, "HEADER"},  {9, "$ACADVER"},  {1, "AC1015"},   {9, "$EXTMIN"},
            {10, "1"},      {20, "2"},      {30, "3"},        {9, "$LUNITS"},  {70, "4"},
            {0, "ENDSEC"},  {0, "SECTION"}, {2, "TABLES"},    {0, "TABLE"},    {2, "LAYER"},
            {0, "LAYER"},   {2, "Walls"},   {62, "3"},        {0, "ENDTAB"},   {0, "ENDSEC"},
            {0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"},     {8, "Walls"},    {0, "ENDSEC"},
            {0, "EOF"}};
}

class Comments : public ::testing::TestWithParam<CommentCase> {};

TEST_P(Comments, AreSkippedOutsideRecords) {
    auto pairs = commentedDrawing();
    auto plain = loadText(dxfText(pairs));
    ASSERT_NE(plain, nullptr);
    // The insertion moves the pair at that position one further on. With 6, the comment lands
    // between the 10 and the 20 of $EXTMIN, where it must not cut the point in two.
    pairs.insert(pairs.begin() + static_cast<long>(GetParam().before), {999, "a comment"});
    auto commented = loadText(dxfText(pairs));
    ASSERT_NE(commented, nullptr);
    // The dump includes the load warnings, so a comment that was skipped with a warning would fail
    // here as well.
    EXPECT_EQ(testing::dumpDrawing(*commented), testing::dumpDrawing(*plain));
    // Equal dumps would also result if both loads lost the header, so one value is checked
    // directly.
    EXPECT_EQ(commented->header().lunits, 4);
}

// The places cover the gaps between and around records, not the inside of one: there a 999 is kept
// as a group, as the first test expects. The lambda turns each case's name into the name of its
// test.
INSTANTIATE_TEST_SUITE_P(Places, Comments,
                         ::testing::Values(CommentCase{"BeforeTheFirstSection", 0},
                                           CommentCase{"BeforeASectionsName", 1},
                                           CommentCase{"BeforeTheFirstHeaderVariable", 2},
                                           CommentCase{"InsideAHeaderVariable", 3},
                                           CommentCase{"InsideAHeaderPoint", 6},
                                           CommentCase{"BetweenHeaderVariables", 8},
                                           CommentCase{"AtTheEndOfTheHeader", 10},
                                           CommentCase{"BetweenSections", 11},
                                           CommentCase{"BeforeTheFirstTable", 13},
                                           CommentCase{"BeforeTheFirstEntity", 22},
                                           CommentCase{"BeforeTheEnd", 25}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv::host::dxf
