// The DXF writer: what a drawing reads back as after writing (groups, points as given, texts in
// the code page or UTF-8, handles and $HANDSEED), erased objects and the entries that name
// them, and the file replaced safely: a failure or a kill at every step leaves the old file.
#include "host/dxf/writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dxf_test_util.h"
#include "host/commands/edit_fixture.h"
#include "host/commands/edits.h"
#include "host/dxf/roundtrip_compare.h"
#include "platform/file_faults.h"

namespace zv::host::dxf {
namespace {

namespace fs = std::filesystem;
namespace fx = zv::test::fixture;
using faults::FileOp;
using testing::compareDrawings;
using testing::drawingText;

// ASSERT_* cannot be used in a function that returns a value, so a text that does not read is
// reported here and handed back as null. A caller that goes on to use the drawing should assert on
// it first.
std::unique_ptr<Drawing> read(const std::string& text) {
    ReadError error;
    auto d = readDxf(text, "written.dxf", error);
    EXPECT_NE(d, nullptr) << error.text();
    return d;
}

// Binary mode keeps line ends as they are, so results can be compared byte for byte. A file that
// cannot be opened gives an empty string.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The record of `handle` in a DXF text, from its type line to the next "  0" line.
std::string recordOf(const std::string& text, const std::string& handle) {
    // The handle is matched as a whole line after group 5, so looking for "10" does not hit "100".
    const size_t h = text.find("\n  5\n" + handle + "\n");
    // No such record gives an empty string; the tests of erased objects compare with that.
    if (h == std::string::npos) return {};
    // The search runs backwards from the handle to the nearest "  0" line, which opens the record
    // with its type.
    const size_t start = text.rfind("  0\n", h);
    // `end` is the line break before the next "  0", and the + 1 below keeps it, so a search for a
    // group that ends in "\n" also finds the record's last one.
    const size_t end = text.find("\n  0\n", h + 1);
    return text.substr(start, end - start + 1);
}

TEST(WriteDxf, TheFixtureReadsBackGroupForGroupInEachFormat) {
    // The list has formats on both sides of AC1021, from which texts are written in UTF-8 instead
    // of the code page.
    for (const char* version : {"AC1009", "AC1015", "AC1018", "AC1024", "AC1032"}) {
        SCOPED_TRACE(version);
        auto first = read(zv::test::editFixture(version));
        ASSERT_NE(first, nullptr);
        const std::string text = writeDxf(*first);
        auto second = read(text);
        ASSERT_NE(second, nullptr);
        // compareDrawings returns the difference as text and an empty string when there is none,
        // so a failure prints its own reason.
        EXPECT_EQ(compareDrawings(*first, *second), "");
        // Written again, the text is the same.
        EXPECT_EQ(writeDxf(*second), text);
    }
}

TEST(WriteDxf, PointsKeepTheCoordinatesTheFileGave) {
    auto d = read(zv::test::editFixture());
    const std::string text = writeDxf(*d);
    // A 2D header point and a light polyline's vertices have no Z; a circle's centre has one.
    EXPECT_NE(text.find("$LIMMAX\n 10\n420.0\n 20\n297.0\n  0\nENDSEC\n"), std::string::npos);
    // The second vertex's 10 must follow directly on the first one's 20. A Z added by the writer
    // would put a 30 between them and the search would fail.
    EXPECT_NE(recordOf(text, "104").find(" 10\n0.0\n 20\n50.0\n 10\n10.0\n"), std::string::npos)
        << recordOf(text, "104");
    // Here the 30 must stay between the centre's Y and the radius in group 40, even though its
    // value is 0.0.
    EXPECT_NE(recordOf(text, "100").find(" 10\n10.0\n 20\n10.0\n 30\n0.0\n 40\n10.5\n"),
              std::string::npos)
        << recordOf(text, "100");
}

// `name` becomes the test's suffix. An empty `codePage` stands for a file without $DWGCODEPAGE.
struct TextCase {
    const char* name;
    const char* version;
    const char* codePage;
    const char* value;  // UTF-8, as the drawing holds it
    const char* bytes;  // as the file must hold it
};

class WrittenTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(WrittenTexts, AreInTheDrawingsEncodingAndReadBackTheSame) {
    const TextCase& c = GetParam();
    std::vector<std::pair<int, std::string>> header = {{9, "$ACADVER"}, {1, c.version}};
    // The variable is left out altogether when the case names no code page; an empty value would
    // be a different input.
    if (*c.codePage) header.insert(header.end(), {{9, "$DWGCODEPAGE"}, {3, c.codePage}});
    auto d = read(drawingText(header, {{0, "TEXT"}, {5, "2A"}, {8, "0"}, {1, "x"}}));
    ASSERT_NE(d, nullptr);
    const ObjectIndex t = d->findByHandle(0x2A);
    std::vector<GroupValue> groups = d->groupValues(t);
    // Group 1 is the last one given above, so back() is the text. It is set after reading, so
    // `value` does not pass through the reader's decoding before the writer encodes it.
    groups.back().text = fromUtf8(c.value);
    d->replaceGroups(t, groups);
    const std::string text = writeDxf(*d);
    // The line breaks on both sides make the bytes match as a whole line, so nothing extra before
    // or after the value goes unnoticed.
    EXPECT_NE(text.find(std::string("\n  1\n") + c.bytes + "\n"), std::string::npos) << text;
    auto back = read(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(toUtf8(back->text(back->findTag(back->findByHandle(0x2A), 1)->aux)), c.value);
}

// The same \xD0\xB6 goes out in three ways: as \U+0436 under ANSI_1252, which has no such
// character, as the byte \xE6 under ANSI_1251, and unchanged from AC1021 on. A line break must be
// escaped, since DXF is read as pairs of lines and a raw one would shift every pair after it. A
// tab stays as it is while \x1b is escaped.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenTexts,
    ::testing::Values(
        TextCase{"code_page", "AC1015", "ANSI_1252", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},
        TextCase{"not_in_the_code_page", "AC1015", "ANSI_1252", "\xD0\xB6\xE2\x82\xAC",
                 "\\U+0436\x80"},
        TextCase{"cyrillic_code_page", "AC1018", "ANSI_1251", "\xD0\xB6", "\xE6"},
        TextCase{"utf8_from_2007", "AC1021", "ANSI_1252", "\xD0\xB6\xE2\x82\xAC",
                 "\xD0\xB6\xE2\x82\xAC"},
        TextCase{"beyond_16_bits", "AC1027", "", "\xF0\x9F\x94\xA9", "\xF0\x9F\x94\xA9"},
        TextCase{"controls_escaped", "AC1027", "", "a\x1b[2Jb\tc", "a\\U+001B[2Jb\tc"},
        TextCase{"line_break_escaped", "AC1015", "ANSI_1252", "two\nlines", "two\\U+000Alines"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(WriteDxf, ControlCharactersPastTheFirstKilobytesStayAsTheyAre) {
    auto d = read(zv::test::editFixture());
    const ObjectIndex note = d->findByHandle(0x10F0);  // the XRECORD, the file's last object
    std::vector<GroupValue> groups = d->groupValues(note);
    // The text has both kinds of character: the bell has to stay a raw byte this far into the
    // file, while the line break still has to become \U+000A.
    for (GroupValue& g : groups)
        if (g.code == 1) g.text = u"bell\u0007 line\nend";
    d->replaceGroups(note, groups);
    const std::string text = writeDxf(*d);
    ASSERT_GT(text.find("  1\nbell"), 4096u);  // past where readers look for binary bytes
    EXPECT_NE(text.find("  1\nbell\x07 line\\U+000Aend\n"), std::string::npos);
    auto back = read(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(compareDrawings(*d, *back), "");
}

TEST(WriteDxf, ErasedObjectsAndTheEntriesNamingThemAreLeftOut) {
    auto d = read(zv::test::editFixture());
    d->beginStep(u"ERASE");
    const std::vector<ObjectIndex> gone = {d->findByHandle(fx::kHoleA), d->findByHandle(fx::kOwner),
                                           d->findByHandle(fx::kOld)};
    commands::eraseObjects(*d, gone);
    d->eraseObject(d->findByHandle(fx::kGroup));
    d->endStep();
    const std::string text = writeDxf(*d);
    // Only four objects were erased by name, among them 100 and the group 31. The longer list also
    // covers what has to go along with them.
    for (const char* h : {"100", "10C", "10D", "10F0", "105", "106", "107", "108", "31"})
        EXPECT_EQ(recordOf(text, h), "") << h;
    // The group dictionary loses the entry of the erased group, the sort table the erased
    // circle with its sort handle; the other entries stay.
    EXPECT_EQ(recordOf(text, "D").find("HOLES"), std::string::npos) << recordOf(text, "D");
    // The dictionary itself stays, with its reactors; only the entry is taken out.
    EXPECT_NE(recordOf(text, "D").find("{ACAD_REACTORS\n330\nC\n"), std::string::npos);
    // An entry of the sort table is two groups, 331 with the entity and 5 with its sort handle.
    // Both halves must go: a 5 left behind would no longer have its entity. So 331/100 with 5/40
    // disappears and 331/103 with 5/41 stays together.
    const std::string sort = recordOf(text, "32");
    EXPECT_EQ(sort.find("331\n100\n"), std::string::npos) << sort;
    EXPECT_EQ(sort.find("  5\n40\n"), std::string::npos) << sort;
    EXPECT_NE(sort.find("331\n103\n  5\n41\n"), std::string::npos) << sort;
    // What is written reads as the drawing less those objects.
    auto back = read(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->findByHandle(fx::kHoleA), kNoObject);
    EXPECT_NE(back->findByHandle(fx::kSmall), kNoObject);
}

TEST(WriteDxf, AGroupThatNamesAnErasedMemberLosesOnlyThatMember) {
    auto d = read(zv::test::editFixture());
    // Erased directly on the drawing and not through the command, so it is the written text that
    // shows the reference dropped. The members are the 340 groups: 100 must be gone, 102 must
    // remain.
    d->eraseObject(d->findByHandle(fx::kHoleA));
    const std::string group = recordOf(writeDxf(*d), "31");
    EXPECT_EQ(group.find("340\n100\n"), std::string::npos) << group;
    EXPECT_NE(group.find("340\n102\n"), std::string::npos) << group;
}

TEST(WriteDxf, HandseedLiesAboveEveryHandleWritten) {
    auto d = read(zv::test::editFixture());
    d->beginStep(u"SETPROP");
    std::string error;
    // The fixture's line is moved to layer "NEW", which has its own table record, and thus a
    // handle, by the time the step ends.
    auto change = commands::parsePropertyValue(*d, commands::Property::kLayer, u"NEW", error);
    ASSERT_TRUE(change) << error;
    const std::vector<ObjectIndex> line = {d->findByHandle(fx::kLine)};
    commands::applyPropertyChange(*d, line, *change);
    d->endStep();
    const ObjectIndex layer = d->findTableRecord(TableKind::kLayer, u"NEW");
    const uint64_t handle = d->object(layer).handle;
    auto back = read(writeDxf(*d));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->object(back->findTableRecord(TableKind::kLayer, u"NEW")).handle, handle);
    const HeaderVariable* seed = back->headerVariable(u"$HANDSEED");
    ASSERT_NE(seed, nullptr);
    // Strictly greater: the seed is the next free handle, so one equal to the new layer's would be
    // given out twice.
    EXPECT_GT(seed->values.front().handle, handle);
    // Unchanged, the file's own $HANDSEED is written as it was.
    auto plain = read(zv::test::editFixture());
    EXPECT_NE(writeDxf(*plain).find("$HANDSEED\n  5\n20000\n"), std::string::npos);
}

TEST(WriteDxf, AnOldFileWithoutHandlesGetsNone) {
    auto d = read(drawingText({{9, "$ACADVER"}, {1, "AC1009"}},
                              {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}}));
    ASSERT_NE(d, nullptr);
    const std::string text = writeDxf(*d);
    // The reader gives objects handles of its own when the file has none. Those must not reach the
    // file, so no group 5 may appear anywhere.
    EXPECT_EQ(text.find("\n  5\n"), std::string::npos) << text;
    EXPECT_EQ(compareDrawings(*d, *read(text)), "");
}

// --- files ------------------------------------------------------------------------------------

class WriteFile : public ::testing::Test {
protected:
    // Each test starts with the unedited fixture on disk and a drawing in memory that lacks one
    // circle. The two texts therefore differ, and the file's bytes tell whether the write took
    // effect. The process id in the folder's name keeps test processes running side by side apart.
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("zv-writer-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_path = m_dir / "plate.dxf";
        m_before = zv::test::editFixture();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before anything reads it.
        std::ofstream(m_path, std::ios::binary) << m_before;
        m_drawing = read(m_before);
        ASSERT_NE(m_drawing, nullptr);
        const std::vector<ObjectIndex> gone = {m_drawing->findByHandle(fx::kHoleA)};
        commands::eraseObjects(*m_drawing, gone);
        m_after = writeDxf(*m_drawing);
    }
    void TearDown() override {
        // Faults are global to the process; one still armed would strike in the next test.
        faults::clearAll();
        fs::remove_all(m_dir);
    }
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        // Directory order is unspecified, so compare the result as a list only where a single file
        // is expected.
        for (const auto& e : fs::directory_iterator(m_dir)) names.push_back(e.path().filename());
        return names;
    }
    fs::path m_dir;
    fs::path m_path;
    // What the file holds before a test writes to it.
    std::string m_before;
    // The edited drawing as writeDxf gives it, the exact bytes a successful write must leave.
    std::string m_after;
    std::unique_ptr<Drawing> m_drawing;
};

TEST_F(WriteFile, ReplacesTheFileAndKeepsItsPermissions) {
    ::chmod(m_path.c_str(), 0640);
    WriteError error;
    // Starts as the other value, so the check below can pass only if the call sets it.
    WriteMethod method = WriteMethod::kInPlace;
    ASSERT_TRUE(writeDxfFile(*m_drawing, m_path, error, &method)) << error.text();
    EXPECT_EQ(method, WriteMethod::kReplaced);
    EXPECT_EQ(readBytes(m_path), m_after);
    struct stat st {};
    ::stat(m_path.c_str(), &st);
    // The mask drops the file type bits from st_mode and keeps the permissions with the setuid,
    // setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"plate.dxf"});
}

TEST_F(WriteFile, ALinkStaysALinkAndItsTargetIsReplaced) {
    const fs::path link = m_dir / "link.dxf";
    fs::create_symlink(m_path, link);
    WriteError error;
    // A rename onto the link's own path would put a regular file in the link's place, so the
    // target has to be worked out first.
    ASSERT_TRUE(writeDxfFile(*m_drawing, link, error)) << error.text();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readBytes(m_path), m_after);
}

TEST_F(WriteFile, WhatIsNoRegularFileIsRefused) {
    const fs::path folder = m_dir / "folder.dxf";
    fs::create_directory(folder);
    const fs::path fifo = m_dir / "pipe.dxf";
    // Opening a FIFO for writing normally waits for a reader. The kind of file has to be checked
    // before it is opened, or this test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& p : {folder, fifo}) {
        WriteError error;
        EXPECT_FALSE(writeDxfFile(*m_drawing, p, error));
        EXPECT_EQ(error.text(), p.string() + ": not a regular file; nothing was written");
    }
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// `op` is the file operation made to fail and `said` the part of the message that names this step,
// so that an error reported for the wrong step does not pass.
struct FailCase {
    const char* name;
    FileOp op;
    const char* said;
};

// WithParamInterface adds the parameter to the existing fixture, while WriteFile itself stays
// usable with plain TEST_F.
class WriteFailure : public WriteFile, public ::testing::WithParamInterface<FailCase> {};

TEST_P(WriteFailure, LeavesTheOldFileByteForByteAndNoTemporaryFile) {
    faults::FaultScope scope;
    // Setting a descriptor's mode names no path.
    faults::failNth(GetParam().op, 1, ENOSPC,
                    GetParam().op == FileOp::Mode ? ZvString() : fromUtf8(m_dir.string()));
    WriteError error;
    EXPECT_FALSE(writeDxfFile(*m_drawing, m_path, error));
    // A fault is disarmed once it strikes. If it is still armed, the writer never came to this
    // operation and the test would prove nothing about it.
    EXPECT_FALSE(faults::isArmed(GetParam().op)) << "the fault was not reached";
    EXPECT_NE(error.text().find(GetParam().said), std::string::npos) << error.text();
    EXPECT_NE(error.text().find("(the drawing is unchanged)"), std::string::npos) << error.text();
    EXPECT_EQ(readBytes(m_path), m_before);
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"plate.dxf"});
}

// The rows follow the order of the writer's steps. Create fails with ENOSPC here and must give up;
// with EACCES, as in the test further down, the writer turns to rewriting in place.
INSTANTIATE_TEST_SUITE_P(
    Steps, WriteFailure,
    ::testing::Values(FailCase{"create", FileOp::Create, "cannot create a temporary file"},
                      FailCase{"write", FileOp::Write, "cannot write the drawing"},
                      FailCase{"mode", FileOp::Mode, "cannot set the permissions"},
                      FailCase{"sync", FileOp::Sync, "cannot sync the new file"},
                      FailCase{"rename", FileOp::Rename, "cannot put the new file in place"}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST_F(WriteFile, KilledBeforeEachStepTheFileIsTheOldOrTheNewDrawing) {
    unsigned kills = 0, sawNew = 0;
    // The kill moves one step later in each round until the child gets through. The limit of 50
    // only keeps the loop finite.
    for (unsigned step = 1; step < 50; ++step) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child has its own copy of the drawing and of the armed crash. It must leave through
        // _exit: a normal return would run the rest of the test and TearDown, which deletes the
        // folder the parent still uses.
        if (pid == 0) {
            faults::crashAtStep(step);
            WriteError error;
            ::_exit(writeDxfFile(*m_drawing, m_path, error) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string content = readBytes(m_path);
        // A normal exit means that the crash step lies beyond the writer's last one, so every step
        // has been tried and the new drawing must be in place.
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(content, m_after);
            break;
        }
        ++kills;
        EXPECT_TRUE(content == m_before || content == m_after) << "step " << step;
        if (content == m_after) ++sawNew;
        // A kill leaves at most its temporary file, never a changed drawing.
        for (const std::string& name : filesInFolder())
            if (name != "plate.dxf") fs::remove(m_dir / name);
        // Puts the old drawing back, so that the next round again starts with a file that differs
        // from m_after.
        std::ofstream(m_path, std::ios::binary) << m_before;
    }
    EXPECT_GE(kills, 4u);  // created, written, mode, synced, renamed: a kill before each
    // The new bytes appear with the rename, and at most one step may follow it. More kills that
    // show the new drawing would mean that it became visible too early.
    EXPECT_LE(sawNew, 1u);
}

TEST_F(WriteFile, AFolderThatTakesNoNewFileIsRewrittenInPlace) {
    faults::FaultScope scope;
    // EACCES on creating the temporary file stands for a folder without write permission. The file
    // itself may still be writable, so the writer falls back to it.
    faults::failNth(FileOp::Create, 1, EACCES, fromUtf8(m_dir.string()));
    WriteError error;
    WriteMethod method = WriteMethod::kReplaced;
    ASSERT_TRUE(writeDxfFile(*m_drawing, m_path, error, &method)) << error.text();
    EXPECT_EQ(method, WriteMethod::kInPlace);
    EXPECT_EQ(readBytes(m_path), m_after);
}

TEST_F(WriteFile, ARewriteInPlaceThatFailsPutsTheOldBytesBack) {
    faults::FaultScope scope;
    faults::failNth(FileOp::Create, 1, EACCES, fromUtf8(m_dir.string()));
    // The first fault forces the rewrite in place; this one names the drawing's own path, so it
    // strikes after the old bytes may have been overwritten. The writer must still have them in
    // order to put them back.
    faults::failNth(FileOp::Sync, 1, EIO, fromUtf8(m_path.string()));
    WriteError error;
    EXPECT_FALSE(writeDxfFile(*m_drawing, m_path, error));
    EXPECT_NE(error.text().find("(it is unchanged)"), std::string::npos) << error.text();
    EXPECT_EQ(readBytes(m_path), m_before);
}

TEST_F(WriteFile, ANewFileInAFolderThatIsMissingFailsWithTheReason) {
    WriteError error;
    const fs::path missing = m_dir / "missing" / "new.dxf";
    EXPECT_FALSE(writeDxfFile(*m_drawing, missing, error));
    // The system's reason is part of the text. There is no old file to rewrite here, so the failed
    // creation is final, and the missing folder is not made.
    EXPECT_EQ(error.text(), missing.string() + ": cannot create a temporary file in " +
                                (m_dir / "missing").string() + ": No such file or directory");
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace zv::host::dxf
