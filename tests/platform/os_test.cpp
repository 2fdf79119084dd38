// OS services: code pages through iconv, temporary files, deletion, renaming, paths.
#include "platform/os.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/file_faults.h"
#include "platform/stdio_file.h"
#include "test_util.h"

using platformtest::readBytes;
using platformtest::ScratchFolder;
using platformtest::writeBytes;

namespace {

// Restores the ANSI code page a test changes.
class CodePageTest : public ::testing::Test {
protected:
    // Runs even when a test fails part way, so a code page left at 932 or 12345 cannot reach the
    // next test.
    void TearDown() override { zv::setAnsiCodePage(1252); }
};

TEST_F(CodePageTest, DefaultIs1252) { EXPECT_EQ(zv::ansiCodePage(), 1252); }

TEST_F(CodePageTest, BytesToWideAndBack) {
    struct Case {
        int codePage;
        std::string bytes;
        char16_t wide;
    };
    // Covers one-byte and two-byte characters. 0x80 and 0x9F are where 1252 departs from Latin-1,
    // and the way back must give the very same bytes, so A4 40 becomes U+4E00 and then A4 40
    // again.
    const Case cases[] = {
        {1252, "A", u'A'},
        {1252, "\xE9", u'\u00E9'},
        {1252, "\x80", u'\u20AC'},
        {1252, "\x9F", u'\u0178'},
        {932, "\x82\xA0", u'\u3042'},
        {932, "\xB1", u'\uFF71'},  // a single-byte katakana
        {936, "\xB0\xA1", u'\u554A'},
        {949, "\xB0\xA1", u'\uAC00'},
        {950, "\xA4\x40", u'\u4E00'},
    };
    for (const Case& c : cases) {
        zv::setAnsiCodePage(c.codePage);
        ZvChar out = 0;
        EXPECT_TRUE(zv::ansiToWide(c.bytes.data(), c.bytes.size(), out)) << c.codePage;
        EXPECT_EQ(out, c.wide) << c.codePage;
        EXPECT_EQ(zv::wideToAnsi(c.wide), c.bytes) << c.codePage;
    }
}

TEST_F(CodePageTest, CharactersOutsideTheCodePage) {
    ZvChar out = 0;
    EXPECT_FALSE(zv::ansiToWide("\x81", 1, out));  // a hole of 1252
    EXPECT_FALSE(zv::ansiToWide("", 0, out));
    EXPECT_EQ(zv::wideToAnsi(u'\u3042'), std::nullopt);
    // 0xD800 is half of a surrogate pair and no character by itself, so no code page can hold it.
    EXPECT_EQ(zv::wideToAnsi(static_cast<ZvChar>(0xD800)), std::nullopt);
    zv::setAnsiCodePage(932);
    EXPECT_FALSE(zv::ansiToWide("\x82", 1, out)) << "a lead byte alone is no character";
    EXPECT_EQ(zv::wideToAnsi(u'\u00E9'), std::nullopt);
    zv::setAnsiCodePage(12345);
    EXPECT_FALSE(zv::ansiToWide("A", 1, out)) << "a code page iconv does not know";
}

TEST_F(CodePageTest, LeadBytes) {
    struct Case {
        int codePage;
        uint8_t byte;
        bool lead;
    };
    // The values sit at the range ends. For 932 lead bytes run from 0x81 to 0x9F and from 0xE0 to
    // 0xFC, while 0xA1 to 0xDF are single-byte katakana; 936 starts at 0x81 and reaches 0xFE.
    const Case cases[] = {
        {1252, 0x82, false}, {932, 0x41, false}, {932, 0x81, true},  {932, 0x9F, true},
        {932, 0xA1, false},  {932, 0xDF, false}, {932, 0xE0, true},  {932, 0xFC, true},
        {932, 0xFD, false},  {936, 0x80, false}, {936, 0x81, true},  {936, 0xFE, true},
        {949, 0xB0, true},   {950, 0xA4, true},  {950, 0xFF, false},
    };
    for (const Case& c : cases) {
        zv::setAnsiCodePage(c.codePage);
        EXPECT_EQ(zv::isDbcsLeadByte(c.byte), c.lead)
            << "code page " << c.codePage << " byte " << int(c.byte);
    }
}

TEST(Os, DecodeWithCodeSets) {
    ZvString out;
    EXPECT_TRUE(zv::decodeWith("CP1252", "caf\xE9 \x80", out));
    EXPECT_EQ(out, u"caf\u00e9 \u20ac");
    EXPECT_TRUE(zv::decodeWith("UTF-8", "a\xC3\xA9", out));
    EXPECT_EQ(out, u"a\u00e9");
    // Malformed input still succeeds: the stray FF and the cut-off C3 each become U+FFFD. The
    // literal is split because "\xFFb" would be read as one longer hex escape.
    EXPECT_TRUE(zv::decodeWith("UTF-8",
                               "a\xFF"
                               "b\xC3",
                               out));
    EXPECT_EQ(out, u"a\uFFFDb\uFFFD");
    EXPECT_TRUE(zv::decodeWith("CP932", "\x82\xA0\x41", out));
    EXPECT_EQ(out, u"\u3042A");
    // Long enough to show that the output is not cut at a small fixed buffer.
    std::string longText(5000, 'x');
    EXPECT_TRUE(zv::decodeWith("CP1252", longText, out));
    EXPECT_EQ(out.size(), 5000u);
    EXPECT_FALSE(zv::decodeWith("NO-SUCH-CODESET", "a", out));
}

TEST(Os, TempFolderFollowsTmpdir) {
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, since the pointer from getenv may no longer be valid after setenv changes
    // the variable.
    std::string restore = saved != nullptr ? saved : "";
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(zv::tempFolder(), u"/var/tmp/");
    setenv("TMPDIR", "/var/tmp/", 1);
    EXPECT_EQ(zv::tempFolder(), u"/var/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(zv::tempFolder(), u"/tmp/");
    // If the variable was not set at the start, the unsetenv above has already restored that
    // state.
    if (saved != nullptr) setenv("TMPDIR", restore.c_str(), 1);
}

TEST(Os, UniqueTempFilesAreNewEmptyAndOpen) {
    ScratchFolder dir;
    const ZvString folder = zv::fromUtf8(dir.path());
    // With a mask of 0 nothing is taken off the requested mode, so 0600 on the first file must
    // come from the creating call itself. The mask belongs to the whole process and is put back
    // straight after.
    const mode_t savedMask = umask(0);  // the mode must not depend on the umask
    auto first = zv::createUniqueTempFile(folder, u"~filter");
    umask(savedMask);
    auto second = zv::createUniqueTempFile(folder, u"~filter");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path, second->path);
    for (const zv::TempFile* temp : {&*first, &*second}) {
        std::filesystem::path p(zv::toUtf8(temp->path));
        EXPECT_EQ(p.parent_path().string(), dir.path());
        EXPECT_EQ(p.filename().string().rfind("~filter", 0), 0u) << p;
        EXPECT_TRUE(std::filesystem::is_regular_file(p));
        EXPECT_EQ(std::filesystem::file_size(p), 0u);
        struct stat info {};
        ASSERT_EQ(stat(p.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "only the owner reads a temporary file";
        // The descriptor handed back is the file under the name, open for writing and reading.
        ASSERT_GE(temp->fd, 0);
        ASSERT_EQ(::write(temp->fd, "abc", 3), 3);
        EXPECT_EQ(readBytes(p.string()), "abc");
        char back[4] = {};
        // pread takes its own offset, so it reads from the start although the write left the file
        // position at 3.
        ASSERT_EQ(::pread(temp->fd, back, 3, 0), 3);
        EXPECT_STREQ(back, "abc");
        EXPECT_NE(::fcntl(temp->fd, F_GETFD) & FD_CLOEXEC, 0) << "no child inherits it";
        ::close(temp->fd);
    }
    // Cleared first, so the ENOENT checked below must come from this call, whose folder does not
    // exist.
    errno = 0;
    EXPECT_EQ(zv::createUniqueTempFile(zv::fromUtf8(dir.file("no/such")), u"~filter"),
              std::nullopt);
    EXPECT_EQ(errno, ENOENT);
}

TEST(Os, FileModeAndInfoGoThroughTheDescriptor) {
    ScratchFolder dir;
    auto temp = zv::createUniqueTempFile(zv::fromUtf8(dir.path()), u"~t");
    ASSERT_TRUE(temp);
    // A link put in place of the name afterwards is not what the descriptor changes.
    writeBytes(dir.file("victim"), "keep");
    ASSERT_EQ(::chmod(dir.file("victim").c_str(), 0600), 0);
    const std::string name = zv::toUtf8(temp->path);
    // The descriptor still refers to the unlinked file, while its old name now leads to the
    // victim. A change made by name would land on the victim.
    ASSERT_EQ(::unlink(name.c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), name.c_str()), 0);
    EXPECT_TRUE(zv::setFileMode(temp->fd, 0644));
    struct stat victim {};
    ASSERT_EQ(::stat(dir.file("victim").c_str(), &victim), 0);
    EXPECT_EQ(victim.st_mode & 0777, 0600u) << "the link's target keeps its mode";
    zv::FileInfo open;
    ASSERT_TRUE(zv::fileInfo(temp->fd, open));
    EXPECT_EQ(open.mode, 0644u);
    EXPECT_TRUE(open.regular);
    EXPECT_EQ(open.owner, zv::currentUser());
    zv::FileInfo named;
    ASSERT_TRUE(zv::pathInfo(temp->path, named));
    EXPECT_TRUE(named.symlink) << "pathInfo does not follow a link";

    // Renaming by name checks that the name is still the open file.
    errno = 0;
    // The third argument is the file the name should stand for. The name is now a link to
    // something else, so the call fails with ESTALE and moves nothing.
    EXPECT_FALSE(zv::renameFile(temp->path, dir.wfile("target"), temp->fd));
    EXPECT_EQ(errno, ESTALE);
    EXPECT_FALSE(zv::fileExists(dir.wfile("target")));
    EXPECT_EQ(readBytes(dir.file("victim")), "keep");
    ::close(temp->fd);

    auto fresh = zv::createUniqueTempFile(zv::fromUtf8(dir.path()), u"~t");
    ASSERT_TRUE(fresh);
    ASSERT_EQ(::write(fresh->fd, "new", 3), 3);
    // The same call succeeds when the name and the descriptor are still one file.
    EXPECT_TRUE(zv::renameFile(fresh->path, dir.wfile("target"), fresh->fd));
    EXPECT_EQ(readBytes(dir.file("target")), "new");
    ::close(fresh->fd);
}

TEST(Os, AStdioFileWritesThroughATempFilesDescriptor) {
    ScratchFolder dir;
    auto temp = zv::createUniqueTempFile(zv::fromUtf8(dir.path()), u"~t");
    ASSERT_TRUE(temp);
    CStdioFile file;
    ASSERT_TRUE(file.Attach(temp->fd, temp->path.c_str(), CStdioFile::modeReadWrite));
    EXPECT_EQ(file.GetDescriptor(), temp->fd);
    EXPECT_EQ(file.GetFilePath(), temp->path);
    file.Write("a\nb", 3);  // text mode: CR LF on disk
    file.SeekToBegin();
    char back[8] = {};
    // Asks for 8 bytes and gets 3: the file holds 4, and text mode turns CR LF back into a single
    // LF.
    EXPECT_EQ(file.Read(back, sizeof back), 3u);
    EXPECT_EQ(std::string(back), "a\nb");
    file.Close();
    EXPECT_EQ(file.GetDescriptor(), -1);
    EXPECT_EQ(readBytes(zv::toUtf8(temp->path)), "a\r\nb");
    // A descriptor of -1 is refused, and the object stays closed.
    EXPECT_FALSE(file.Attach(-1, u"none", CStdioFile::modeReadWrite));
    EXPECT_FALSE(file.IsOpen());
}

TEST(Os, InjectedReadLengthAndCreateFaults) {
    ScratchFolder dir;
    zv::faults::FaultScope scope;
    writeBytes(dir.file("r"), "xyz");
    CStdioFile file;
    ASSERT_TRUE(file.Open(dir.wfile("r").c_str(), CStdioFile::modeRead | CStdioFile::typeBinary));
    // Arms the second read with EIO. The file has three bytes, so the reads before and after the
    // fault can each still deliver one.
    zv::faults::failNth(zv::faults::FileOp::Read, 2, EIO, u"/r");
    char c = 0;
    EXPECT_EQ(file.Read(&c, 1), 1u);
    EXPECT_THROW(file.Read(&c, 1), CFileException);
    EXPECT_EQ(file.Read(&c, 1), 1u) << "a fault fires once";
    zv::faults::failNth(zv::faults::FileOp::Length, 1);
    EXPECT_THROW(file.GetLength(), CFileException);
    EXPECT_EQ(file.GetLength(), 3u);
    file.Close();

    zv::faults::failNth(zv::faults::FileOp::Create, 1, EACCES);
    errno = 0;
    // The injected code must come through in errno, just as a real failure's would; the next call
    // succeeds because the fault is used up.
    EXPECT_EQ(zv::createUniqueTempFile(zv::fromUtf8(dir.path()), u"~t"), std::nullopt);
    EXPECT_EQ(errno, EACCES);
    auto temp = zv::createUniqueTempFile(zv::fromUtf8(dir.path()), u"~t");
    ASSERT_TRUE(temp);
    zv::faults::failNth(zv::faults::FileOp::Mode, 1, EPERM);
    EXPECT_FALSE(zv::setFileMode(temp->fd, 0644));
    EXPECT_TRUE(zv::setFileMode(temp->fd, 0644));
    ::close(temp->fd);
}

TEST(Os, DeleteAndRename) {
    ScratchFolder dir;
    zv::faults::FaultScope scope;
    writeBytes(dir.file("a"), "A");
    writeBytes(dir.file("b"), "B");
    EXPECT_TRUE(zv::fileExists(dir.wfile("a")));

    zv::faults::failNth(zv::faults::FileOp::Rename, 1);
    // A failed rename leaves both files as they were, so neither the source nor the old target is
    // lost.
    EXPECT_FALSE(zv::renameFile(dir.wfile("a"), dir.wfile("b")));
    EXPECT_EQ(readBytes(dir.file("a")), "A");
    EXPECT_EQ(readBytes(dir.file("b")), "B");

    // The target already exists and is replaced: b now holds A, and a is gone, which is why the
    // next rename from a fails.
    EXPECT_TRUE(zv::renameFile(dir.wfile("a"), dir.wfile("b")));
    EXPECT_FALSE(zv::fileExists(dir.wfile("a")));
    EXPECT_EQ(readBytes(dir.file("b")), "A");
    EXPECT_FALSE(zv::renameFile(dir.wfile("a"), dir.wfile("c")));

    zv::faults::failNth(zv::faults::FileOp::Remove, 1);
    EXPECT_FALSE(zv::deleteFile(dir.wfile("b")));
    EXPECT_TRUE(zv::fileExists(dir.wfile("b")));
    EXPECT_TRUE(zv::deleteFile(dir.wfile("b")));
    EXPECT_FALSE(zv::fileExists(dir.wfile("b")));
    // Deleting a file that is already gone counts as a failure, not as success.
    EXPECT_FALSE(zv::deleteFile(dir.wfile("b")));
}

TEST(Os, PathAppendPutsExactlyOneSeparator) {
    struct Case {
        const char16_t* base;
        const char16_t* part;
        const char16_t* joined;
    };
    // Slashes at the joint shrink to one, so "root//" and "//Support" give "root/Support". A base
    // of "/" keeps its slash, and an empty base adds none, so a relative name stays relative.
    const Case cases[] = {
        {u"root", u"Support", u"root/Support"},
        {u"root/", u"Support", u"root/Support"},
        {u"root", u"/Support", u"root/Support"},
        {u"root//", u"//Support", u"root/Support"},
        {u"/", u"tmp", u"/tmp"},
        {u"", u"file.txt", u"file.txt"},
        {u"a/b", u"c/d.txt", u"a/b/c/d.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zv::pathAppend(c.base, c.part), c.joined)
            << zv::toUtf8(c.base) << " + " << zv::toUtf8(c.part);
    }
}

TEST(Os, ProgramFolderIsTheFolderOfTheTestProgram) {
    // canonical resolves symbolic links, so the two sides are compared as folders and not as
    // spellings.
    EXPECT_EQ(std::filesystem::canonical(zv::toUtf8(zv::programFolder())),
              std::filesystem::canonical(ZV_BIN_DIR));
}

}  // namespace
