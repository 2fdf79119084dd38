// The host's utility and editor operations: formatted output, distances, natural order,
// reserved names, transparency, system variables, file search, help, colour and alerts.
#include "host/api.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/database.h"
#include "host/host.h"
#include "host/session.h"
#include "support/host_fixture.h"

namespace {

using zv::test::DrawingBuilder;
using zv::test::HostFixture;

// Calls the host's functions directly and compares return codes, output arguments and the text
// collected by the fixture, which out() returns. Tests that depend on units or extents build a
// drawing with DrawingBuilder and open it first, because those values come from the open drawing.
// Prompts are answered by queuing text before the call, or by a handler that stands in for the
// command line. Variables, handlers and folders are host state shared between calls, so several
// tests put back what they changed. FolderTest adds a temporary root for the tests that touch the
// disk.
class ApiTest : public HostFixture {};

TEST_F(ApiTest, PrintfDirectivesWithSixteenBitTexts) {
    const ZvChar* layer = u"WÄNDE";
    // Plain %s takes sixteen-bit text like %ls, and only %hs takes a narrow string. A width pads,
    // so %5s turns "ab" into three spaces and "ab", while a precision cuts, so %.2s leaves "xy" of
    // "xyz".
    zvutPrintf(u"%s|%ls|%hs|%c|%5s|%-4s|%.2s\n", layer, u"wide", "narrow", u'Z', u"ab", u"cd",
               u"xyz");
    // %hd keeps the low sixteen bits of its argument: 70000 - 65536 = 4464.
    zvutPrintf(u"%d %i %u %x %X %o %05d %+d %ld %lld %hd\n", -12, 7, 3u, 255, 255, 8, 42, 5,
               123456789L, 1234567890123LL, 70000);
    // The unknown directive %q is printed as it stands and uses up no argument. The null pointer
    // therefore still belongs to the %s after it, which prints "(null)".
    zvutPrintf(u"%f %.2f %e %g %% %q %s\n", 1.5, 2.345, 1000.0, 0.5, static_cast<ZvChar*>(nullptr));
    EXPECT_EQ(out(),
              "WÄNDE|wide|narrow|Z|   ab|cd  |xy\n"
              "-12 7 3 ff FF 10 00042 +5 123456789 1234567890123 4464\n"
              "1.500000 2.35 1.000000e+03 0.5 % %q (null)\n");
}

TEST_F(ApiTest, PrintfWideFieldsAreNotCut) {
    // The widths 520 and 3 are taken from the argument list by the asterisks. The line comes to
    // 601 + 521 + 4 + 6 = 1132 characters, so a short fixed buffer inside the formatter would show
    // up here as cut text or a wrong count.
    int n = zvutPrintf(u"%600d|%*s|%-*d|%.3f\n", 7, 520, u"s", 3, 1, 2.0 / 3);
    std::string want = std::string(599, ' ') + "7|" + std::string(519, ' ') + "s|1  |0.667\n";
    EXPECT_EQ(out(), want);
    EXPECT_EQ(n, static_cast<int>(want.size()));
}

TEST_F(ApiTest, PrintfReplacesControlCharactersButKeepsLineEnds) {
    const ZvChar text[] = {u'a', 0x1B, u'[', u'2', u'J', 0x07, u'\t', u'b', 0};
    // Escape and bell are each replaced by one question mark while the tab and the line end pass
    // through. Replacement is one for one, so the count stays at eight characters plus the line
    // end.
    int n = zvutPrintf(u"%s\n", text);
    EXPECT_EQ(n, 9);
    EXPECT_EQ(out(), "a?[2J?\tb\n");
}

// One row of the distance table. The value is compared only when ok is true; for refused texts it
// is a filler.
struct DistanceCase {
    const char16_t* text;
    int unit;
    bool ok;
    double value;
};

TEST_F(ApiTest, DistancesInEveryUnitForm) {
    // A leading minus covers the whole distance, so -1'-6" is -(12 + 6) = -18, while the dash
    // after the feet mark is a mere separator. 1'-3 1/2" gives 12 + 3 + 0.5 = 15.5 in
    // architectural units, yet engineering units refuse a fraction. Decimal units refuse both feet
    // marks and fractions. A zero denominator, a number too large for a double, digits outside
    // ASCII and the unit codes 0 and 6 are errors as well.
    const DistanceCase cases[] = {
        // decimal and scientific
        {u"12.5", kZvUnitsDecimal, true, 12.5},
        {u"  -3 ", kZvUnitsDecimal, true, -3},
        {u".5", kZvUnitsDecimal, true, 0.5},
        {u"2.", kZvUnitsDecimal, true, 2},
        {u"1.5E+02", kZvUnitsScientific, true, 150},
        {u"1e-3", kZvUnitsDecimal, true, 0.001},
        {u"+7", kZvUnitsScientific, true, 7},
        // engineering: feet and decimal inches, results in inches
        {u"2'", kZvUnitsEngineering, true, 24},
        {u"1'-6.5\"", kZvUnitsEngineering, true, 18.5},
        {u"1'6", kZvUnitsEngineering, true, 18},
        {u"-1'-6\"", kZvUnitsEngineering, true, -18},
        {u"7.25\"", kZvUnitsEngineering, true, 7.25},
        {u"9", kZvUnitsEngineering, true, 9},
        // architectural: feet, inches and fractions
        {u"1'-3 1/2\"", kZvUnitsArchitectural, true, 15.5},
        {u"1'-3-1/2\"", kZvUnitsArchitectural, true, 15.5},
        {u"3/4\"", kZvUnitsArchitectural, true, 0.75},
        {u"2' 1/4", kZvUnitsArchitectural, true, 24.25},
        {u"10", kZvUnitsArchitectural, true, 10},
        // fractional
        {u"3/4", kZvUnitsFractional, true, 0.75},
        {u"1-3/4", kZvUnitsFractional, true, 1.75},
        {u"2 1/2", kZvUnitsFractional, true, 2.5},
        {u"-1 1/8", kZvUnitsFractional, true, -1.125},
        {u"4.5", kZvUnitsFractional, true, 4.5},
        // errors: never a partial number
        {u"", kZvUnitsDecimal, false, 0},
        {u"   ", kZvUnitsDecimal, false, 0},
        {u"12abc", kZvUnitsDecimal, false, 0},
        {u"1.2.3", kZvUnitsDecimal, false, 0},
        {u"--1", kZvUnitsDecimal, false, 0},
        {u"e5", kZvUnitsScientific, false, 0},
        {u"1'", kZvUnitsDecimal, false, 0},
        {u"3/4", kZvUnitsDecimal, false, 0},
        {u"1/0", kZvUnitsFractional, false, 0},
        {u"1/", kZvUnitsFractional, false, 0},
        {u"1.5/2", kZvUnitsFractional, false, 0},
        {u"1'-", kZvUnitsEngineering, false, 0},
        {u"1'-2 1/2\"", kZvUnitsEngineering, false, 0},
        {u"1\"2", kZvUnitsArchitectural, false, 0},
        {u"1e999", kZvUnitsDecimal, false, 0},
        {u"12", 0, false, 0},
        {u"12", 6, false, 0},
        {u"١٢", kZvUnitsDecimal, false, 0},
    };
    for (const DistanceCase& c : cases) {
        // This start value is not the result of any row, so finding it again after an error proves
        // that the output argument was left alone.
        double v = -999;
        int r = zvdbDisToF(c.text, c.unit, &v);
        // The label goes into every check of the loop, since a failure would otherwise not tell
        // which row it came from.
        std::string label = zv::toUtf8(c.text) + " unit " + std::to_string(c.unit);
        if (c.ok) {
            EXPECT_EQ(r, kZvNormal) << label;
            EXPECT_DOUBLE_EQ(v, c.value) << label;
        } else {
            EXPECT_EQ(r, kZvError) << label;
            EXPECT_EQ(v, -999) << label << " (value changed on error)";
        }
    }
}

TEST_F(ApiTest, DistanceModeMinusOneUsesTheDrawingsUnits) {
    double v = 0;
    EXPECT_EQ(zvdbDisToF(u"2'", kZvUnitsCurrent, &v), kZvError);  // no drawing: decimal
    DrawingBuilder b;
    b.units(kZvUnitsArchitectural, 4);
    open(b);
    // Two feet and one and a half inches: 24 + 1.5 = 25.5. The text is accepted because the
    // drawing opened above is in architectural units.
    EXPECT_EQ(zvdbDisToF(u"2'-1 1/2\"", kZvUnitsCurrent, &v), kZvNormal);
    EXPECT_DOUBLE_EQ(v, 25.5);
    resbuf dec{};
    dec.restype = kZvRtShort;
    dec.resval.rint = kZvUnitsDecimal;
    // Setting LUNITS changes the mode that kZvUnitsCurrent looks up, so the feet mark accepted a
    // moment ago is an error again.
    ASSERT_EQ(zvedSetVar(u"LUNITS", &dec), kZvNormal);
    EXPECT_EQ(zvdbDisToF(u"2'", kZvUnitsCurrent, &v), kZvError);
}

TEST_F(ApiTest, NaturalOrderComparesDigitRunsAsNumbersIgnoringCase) {
    // A2, a2 and A02 are equal once case and leading zeros are ignored, so a second rule must
    // order them: the capital comes before the small letter and the shorter digit run before the
    // padded one. The input has a2 ahead of A2, which shows that ties do not simply keep their
    // input order.
    ZvString names[] = {u"Defpoints", u"A10", u"a2",  u"0",  u"A2",
                        u"B",         u"A02", u"A1b", u"10", u"9"};
    ASSERT_EQ(zvedSortLayerNameArrayNatural(names, 10), kZvNormal);
    std::vector<ZvString> got(names, names + 10);
    std::vector<ZvString> want = {u"0",  u"9",   u"10",  u"A1b", u"A2",
                                  u"a2", u"A02", u"A10", u"B",   u"Defpoints"};
    EXPECT_EQ(got, want);

    // The overload for plain pointers reorders the pointers in the caller's array. Comparing digit
    // runs as numbers puts l9 before L10, where a comparison by character would do the opposite.
    const ZvChar* ptrs[] = {u"L10", u"l9", u"L1"};
    zvedSortLayerNameArrayNatural(ptrs, 3);
    EXPECT_EQ(ZvStringView(ptrs[0]), u"L1");
    EXPECT_EQ(ZvStringView(ptrs[1]), u"l9");
    EXPECT_EQ(ZvStringView(ptrs[2]), u"L10");
    // The cast picks the overload, as a bare nullptr would fit both. A null array with a count
    // above zero is an error.
    EXPECT_EQ(zvedSortLayerNameArrayNatural(static_cast<ZvString*>(nullptr), 2), kZvError);
}

TEST_F(ApiTest, ReservedNamesAndTheirTranslation) {
    EXPECT_EQ(ZvStringView(zvdbGetReservedString(0, true)), u"ByLayer");
    EXPECT_EQ(ZvStringView(zvdbGetReservedString(1, true)), u"ByBlock");
    // There are two reserved names, so index 2 gives null instead of reading past them.
    EXPECT_EQ(zvdbGetReservedString(2, true), nullptr);
    struct Case {
        const char16_t* name;
        // Case is ignored, but the text must otherwise match in full: a trailing or inner space
        // makes it an ordinary name.
        const char16_t* shown;  // null: not reserved
    } cases[] = {{u"BYLAYER", u"ByLayer"}, {u"bylayer", u"ByLayer"},
                 {u"ByLayer", u"ByLayer"}, {u"byBLOCK", u"ByBlock"},
                 {u"BYLAYER ", nullptr},   {u"By Layer", nullptr},
                 {u"Continuous", nullptr}, {u"", nullptr}};
    for (const Case& c : cases) {
        const ZvChar* got = zvdbXlateReservedString(c.name, true);
        // A null result is swapped for a marker text before the view is built, because building a
        // view from a null pointer is undefined and would hide the failed check.
        if (c.shown)
            EXPECT_EQ(ZvStringView(got ? got : u"<null>"), c.shown) << zv::toUtf8(c.name);
        else
            EXPECT_EQ(got, nullptr) << zv::toUtf8(c.name);
    }
    EXPECT_EQ(zvdbXlateReservedString(nullptr, true), nullptr);
}

TEST(Transparency, WordHoldsMethodHighAndAlphaLow) {
    // The method sits in the top byte and the alpha in the lowest. For kByAlpha with alpha 153,
    // which is 0x99, the word is 0x02000099.
    struct Case {
        ZvCmTransparency::transparencyMethod method;
        int alpha;  // -1: not set
        uint32_t word;
    } cases[] = {{ZvCmTransparency::kByLayer, -1, 0x00000000u},
                 {ZvCmTransparency::kByBlock, -1, 0x01000000u},
                 {ZvCmTransparency::kByAlpha, 153, 0x02000099u},
                 {ZvCmTransparency::kByAlpha, 255, 0x020000FFu},
                 {ZvCmTransparency::kErrorValue, -1, 0x03000000u}};
    for (const Case& c : cases) {
        ZvCmTransparency t;
        if (c.alpha >= 0) t.setAlpha(static_cast<uint8_t>(c.alpha));
        // The method is set after the alpha, so the row's own method holds whatever setAlpha does
        // to it.
        t.setMethod(c.method);
        EXPECT_EQ(t.serializeOut(), c.word);
        // Reading the word into a fresh object must give an equal one, which shows that the word
        // loses nothing the comparison looks at.
        ZvCmTransparency back;
        back.serializeIn(c.word);
        EXPECT_EQ(back.method(), c.method);
        EXPECT_EQ(back, t);
    }
    ZvCmTransparency e;
    e.setMethod(ZvCmTransparency::kErrorValue);
    EXPECT_TRUE(e.isInvalid());
    EXPECT_FALSE(ZvCmTransparency(25).isInvalid());
    EXPECT_EQ(ZvCmTransparency(25).alpha(), 25);
}

TEST_F(ApiTest, SystemVariablesAsRecords) {
    DrawingBuilder b;
    // The extents are 200 wide and 50 high. PICKBOX below is 200 / 100 = 2.0, so it follows the
    // width here and not the height.
    b.units(4, 3).extents({0, 0, 0}, {200, 50, 0});
    open(b);
    zv::host::setSysVarInt(u"ERRNO", 57);
    resbuf rb{};
    ASSERT_EQ(zvedGetVar(u"ERRNO", &rb), kZvNormal);
    EXPECT_EQ(rb.restype, kZvRtShort);
    EXPECT_EQ(rb.resval.rint, 57);
    // Variable names are found whatever their case.
    ASSERT_EQ(zvedGetVar(u"lunits", &rb), kZvNormal);
    EXPECT_EQ(rb.resval.rint, 4);
    ASSERT_EQ(zvedGetVar(u"LUPREC", &rb), kZvNormal);
    EXPECT_EQ(rb.resval.rint, 3);
    ASSERT_EQ(zvedGetVar(u"CMDACTIVE", &rb), kZvNormal);
    EXPECT_EQ(rb.resval.rint, 0);
    ASSERT_EQ(zvedGetVar(u"PICKBOX", &rb), kZvNormal);  // a hundredth of the extents
    EXPECT_EQ(rb.restype, kZvRtReal);
    EXPECT_DOUBLE_EQ(rb.resval.rreal, 2.0);
    resbuf pick{};
    pick.restype = kZvRtReal;
    pick.resval.rreal = 0.5;
    // A value set explicitly takes the place of the one worked out from the extents.
    ASSERT_EQ(zvedSetVar(u"PICKBOX", &pick), kZvNormal);
    ASSERT_EQ(zvedGetVar(u"PICKBOX", &rb), kZvNormal);
    EXPECT_DOUBLE_EQ(rb.resval.rreal, 0.5);

    resbuf untouched{};
    // An arbitrary type code that must survive the failed lookup: an unknown name leaves the
    // caller's record as it was.
    untouched.restype = 77;
    EXPECT_EQ(zvedGetVar(u"NOSUCHVAR", &untouched), kZvError);
    EXPECT_EQ(untouched.restype, 77);
    resbuf bad{};
    bad.restype = kZvRtShort;
    // 9 is outside the range of LUNITS. The same record is then tried on an unknown name, which is
    // an error for its own reason.
    bad.resval.rint = 9;
    EXPECT_EQ(zvedSetVar(u"LUNITS", &bad), kZvError);
    EXPECT_EQ(zvedSetVar(u"NOSUCHVAR", &bad), kZvError);
    zv::host::setSysVarReal(u"PICKBOX", 0);
}

// GRIPOBJLIMIT starts at 100 and takes 0 (no limit) up to the largest short; a value out of
// that range is refused and the limit kept.
TEST_F(ApiTest, GripObjectLimitHasItsDefaultAndRange) {
    resbuf rb{};
    ASSERT_EQ(zvedGetVar(u"gripobjlimit", &rb), kZvNormal);
    EXPECT_EQ(rb.restype, kZvRtShort);
    EXPECT_EQ(rb.resval.rint, 100);
    struct Case {
        int16_t restype;
        int32_t value;
        int result;
        // The value expected after the call. For a refused row it is the one left by the last
        // accepted row.
        int kept;
    };
    // The rows work on one variable and depend on their order: 32767 is accepted third, and the
    // three refusals after it must all still find it. The last row has a value within range and is
    // refused for its type, a real.
    const std::vector<Case> cases = {
        {kZvRtShort, 0, kZvNormal, 0},        {kZvRtShort, 25, kZvNormal, 25},
        {kZvRtLong, 32767, kZvNormal, 32767}, {kZvRtShort, -1, kZvError, 32767},
        {kZvRtLong, 32768, kZvError, 32767},  {kZvRtReal, 5, kZvError, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        resbuf v{};
        v.restype = c.restype;
        // The member that is filled must match restype, because resval holds a single value that
        // is read according to that type.
        if (c.restype == kZvRtShort)
            v.resval.rint = static_cast<int16_t>(c.value);
        else if (c.restype == kZvRtLong)
            v.resval.rlong = c.value;
        else
            v.resval.rreal = c.value;
        EXPECT_EQ(zvedSetVar(u"GRIPOBJLIMIT", &v), c.result);
        EXPECT_EQ(zv::host::sysVarInt(u"GRIPOBJLIMIT"), c.kept);
    }
    // Puts the default back, as the loop leaves the limit at 32767.
    zv::host::setSysVarInt(u"GRIPOBJLIMIT", zv::host::kDefaultGripObjectLimit);
}

// A temporary host root with its support folder, restored afterwards.
class FolderTest : public HostFixture {
protected:
    // The process number in the name keeps test processes running side by side out of each other's
    // folder, and the removal clears anything left under the same name. The folder itself is not
    // made here; touch() or the host creates what a test needs.
    void SetUp() override {
        HostFixture::SetUp();
        m_dir = std::filesystem::temp_directory_path() /
                ("zvhost_api_test_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
    }
    void TearDown() override {
        // The host is configured afresh before the folder goes, so it does not go on using a root
        // that has been deleted.
        zv::host::configureHost({});
        std::filesystem::remove_all(m_dir);
        HostFixture::TearDown();
    }
    // The parent folders come first because opening an output stream does not create them.
    void touch(const std::filesystem::path& p) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    std::filesystem::path m_dir;
};

TEST_F(FolderTest, RootAndSupportComeFromOptionsAndSupportIsCreated) {
    zv::host::HostOptions o;
    o.root = (m_dir / "root").string();
    ASSERT_TRUE(zv::host::configureHost(o));
    EXPECT_EQ(zv::toUtf8(zv::host::rootFolder()), (m_dir / "root").string());
    // With a root and no support option, the search path has a single entry.
    ASSERT_EQ(zv::host::supportPath().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "root" / "Support"));
    ZvString folder;
    EXPECT_EQ(zvdbHostApplicationServices()->getRootFolder(folder), kZvOk);
    EXPECT_EQ(zv::toUtf8(folder), (m_dir / "root").string());
}

TEST_F(FolderTest, EnvironmentIsUsedWhenNoOptionIsGiven) {
    std::string root = (m_dir / "envroot").string();
    std::string support = (m_dir / "s1").string() + ":" + (m_dir / "s2").string();
    // The variables must be set before configureHost reads them. They are removed right after it,
    // and the checks below show that the host keeps the values it read.
    setenv("ZVHOST_ROOT", root.c_str(), 1);
    setenv("ZVHOST_SUPPORT", support.c_str(), 1);
    zv::host::configureHost({});
    unsetenv("ZVHOST_ROOT");
    unsetenv("ZVHOST_SUPPORT");
    EXPECT_EQ(zv::toUtf8(zv::host::rootFolder()), root);
    auto path = zv::host::supportPath();
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(zv::toUtf8(path[0]), (m_dir / "s1").string());
    EXPECT_EQ(zv::toUtf8(path[1]), (m_dir / "s2").string());
    // The Support folder is made under the root even though the search path names two other
    // folders.
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "envroot" / "Support"));
}

TEST_F(FolderTest, FindFileSearchesTheSupportPathOnlyInOrder) {
    touch(m_dir / "s2" / "filter.nfl");
    // Gives s1 some content without the wanted name, so the search has to pass over it and go on
    // to s2.
    touch(m_dir / "s1" / "other.txt");
    touch(m_dir / "drawings" / "filter.nfl");  // a drawing's folder never counts
    zv::host::HostOptions o;
    o.root = (m_dir / "root").string();
    o.support = (m_dir / "s1").string() + ":" + (m_dir / "s2").string();
    zv::host::configureHost(o);
    ZvChar buf[kZvMaxPath];
    ASSERT_EQ(zvedFindFile(u"filter.nfl", buf, kZvMaxPath), kZvNormal);
    EXPECT_EQ(zv::toUtf8(buf), (m_dir / "s2" / "filter.nfl").string());
    EXPECT_EQ(zvedFindFile(u"missing.nfl", buf, kZvMaxPath), kZvError);
    // The buffer still held the path found before, so this shows that a failed search empties it.
    EXPECT_EQ(buf[0], 0);
    // Eight characters cannot hold even the bare file name. The result is an error and an empty
    // text, not a path cut short.
    ZvChar small[8];
    EXPECT_EQ(zvedFindFile(u"filter.nfl", small, 8), kZvError);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(zvedFindFile(u"", buf, kZvMaxPath), kZvError);
    touch(m_dir / "s1" / "sub" / "x.txt");
    EXPECT_EQ(zvedFindFile(u"sub", buf, kZvMaxPath), kZvError);  // a folder is not a file
}

TEST_F(ApiTest, HelpIsShownOnTheCommandLineAndRecorded) {
    EXPECT_EQ(zvedHelp(u"/x/zvhost.chm", u"FILTER", 0), kZvNormal);
    // A help file that is not there is said to be unreadable.
    EXPECT_EQ(out(),
              "Help: file \"/x/zvhost.chm\", topic \"FILTER\"\nThe help file cannot be read.\n");
    auto last = zv::host::lastHelpRequest();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->topic, u"FILTER");
    zv::host::HelpRequest seen;
    // With a handler set, the request is passed to it, here copied into a local so that its topic
    // can be checked.
    zv::host::setHelpHandler([&](const zv::host::HelpRequest& r) { seen = r; });
    zvedHelp(u"", u"T2", 0);
    EXPECT_EQ(seen.topic, u"T2");
}

TEST_F(ApiTest, ColourDialogAnsweredOnTheCommandLine) {
    struct Case {
        const char* input;
        int allowMeta;
        int result;
        int color;  // after the call (starts at 5)
    } cases[] = {
        {"3\n", 1, 1, 3},        {"bylayer\n", 1, 1, 256}, {"BYBLOCK\n", 1, 1, 0},
        {"\n", 1, 0, 5},         {"^C\n", 1, 0, 5},        {"", 1, 0, 5},
        {"300\n12\n", 1, 1, 12}, {"bylayer\n", 0, 0, 5},   {"abc\n", 1, 0, 5},
        {" 255 \n", 0, 1, 255},
    };
    for (const Case& c : cases) {
        zv::host::feedInput(std::string_view(c.input));
        int color = 5;
        EXPECT_EQ(zvedSetColorDialog(color, c.allowMeta, 7), c.result) << c.input;
        EXPECT_EQ(color, c.color) << c.input;
        // A reset between rows keeps unread input and output of one row out of the next.
        zv::test::resetHost();
    }
}

TEST_F(ApiTest, ColourDialogOfAFrontEnd) {
    // The handler answers instead of the command line. A colour means accepted, so the call
    // returns 1 and stores it; an empty optional means cancelled, so the call returns 0 and leaves
    // the 42 from before.
    zv::host::setColorDialogHandler([](int color, bool meta, int layer) -> std::optional<int> {
        return layer == 3 ? std::optional<int>(42) : std::nullopt;
    });
    int color = 0;
    EXPECT_EQ(zvedSetColorDialog(color, 1, 3), 1);
    EXPECT_EQ(color, 42);
    EXPECT_EQ(zvedSetColorDialog(color, 1, 4), 0);
    EXPECT_EQ(color, 42);
}

TEST_F(ApiTest, AlertIsShownAndKept) {
    const ZvChar text[] = {u'C', u'a', u'n', 0x07, u't', 0};
    EXPECT_EQ(zvedAlert(text), kZvNormal);
    EXPECT_EQ(out(), "** Can?t\n");
    ASSERT_EQ(zv::host::alerts().size(), 1u);
    // The kept alert still has its bell character. Only the text that is shown has it replaced by
    // a question mark.
    EXPECT_EQ(zv::host::alerts()[0], ZvString(text));
}

}  // namespace
