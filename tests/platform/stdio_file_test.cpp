// CStdioFile: text-mode line ends, positions, open flags, failures and injected faults.
#include "platform/stdio_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/file_faults.h"
#include "test_util.h"

using platformtest::readBytes;
using platformtest::ScratchFolder;
using platformtest::writeBytes;

namespace {

constexpr unsigned kCreateKeep = 0x3002;   // create when missing, keep contents, read/write
constexpr unsigned kCreateEmpty = 0x1002;  // create or empty, read/write

// Collects what Read delivers until it returns 0, so the result is the text after line-end
// translation, not the bytes on disk. Reading starts at the current position, which is why callers
// seek to the start after writing.
std::string readAll(CStdioFile& f) {
    std::string out;
    char buffer[7];  // small on purpose: line ends fall across reads
    while (unsigned n = f.Read(buffer, sizeof buffer)) out.append(buffer, n);
    return out;
}

TEST(StdioFile, TextModeWritesLineFeedsAsCrLf) {
    struct Case {
        const char* written;
        const char* onDisk;
    };
    const Case cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"no line end", "no line end"},
        {"cr\rstays", "cr\rstays"},
        {"", ""},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        CStdioFile f;
        ASSERT_TRUE(f.Open(dir.wfile("t.txt").c_str(), kCreateEmpty));
        f.Write(c.written, static_cast<unsigned>(std::strlen(c.written)));
        f.Close();
        EXPECT_EQ(readBytes(dir.file("t.txt")), c.onDisk) << "written: " << c.written;
    }
}

// A CR is dropped when a line feed follows it directly and otherwise stays. In "\r\r\n" the first
// CR is kept and the second one pairs with the line feed, which leaves "\r\n". A CR as the very
// last byte has no follower to wait for and must still be delivered.
TEST(StdioFile, TextModeReadsCrLfAsLineFeed) {
    struct Case {
        std::string onDisk;
        std::string read;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", "a\nb\n"}, {"bare\nline feed", "bare\nline feed"},
        {"lone\rcr", "lone\rcr"}, {"ends in cr\r", "ends in cr\r"},
        {"\r\r\n", "\r\n"},       {"x\r\n\r\n", "x\n\n"},
    };
    for (const Case& c : cases) {
        ScratchFolder dir;
        writeBytes(dir.file("t.txt"), c.onDisk);
        CStdioFile f;
        ASSERT_TRUE(f.Open(dir.wfile("t.txt").c_str(), CStdioFile::modeRead));
        EXPECT_EQ(readAll(f), c.read);
    }
}

TEST(StdioFile, BinaryModeKeepsBytes) {
    ScratchFolder dir;
    CStdioFile f;
    ASSERT_TRUE(f.Open(dir.wfile("b.bin").c_str(), kCreateEmpty | CStdioFile::typeBinary));
    f.Write("a\nb\r\n", 5);
    f.SeekToBegin();
    EXPECT_EQ(readAll(f), "a\nb\r\n");
    f.Close();
    EXPECT_EQ(readBytes(dir.file("b.bin")), "a\nb\r\n");
}

// The six characters "ab\ncd\n" take eight bytes on disk, because each line feed is stored with a
// CR. Offsets count those bytes, so 4 is where "cd" starts, and nine bytes before the end would be
// offset -1.
TEST(StdioFile, PositionsAndLengthCountBytesOnDisk) {
    ScratchFolder dir;
    CStdioFile f;
    ASSERT_TRUE(f.Open(dir.wfile("p.txt").c_str(), kCreateEmpty));
    f.WriteString(u"ab\ncd\n");
    EXPECT_EQ(f.GetPosition(), 8u);
    EXPECT_EQ(f.GetLength(), 8u);
    EXPECT_EQ(f.Seek(4, CStdioFile::begin), 4u);
    ZvString line;
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, u"cd");
    EXPECT_EQ(f.GetPosition(), 8u);
    EXPECT_EQ(f.Seek(-4, CStdioFile::end), 4u);
    EXPECT_EQ(f.Seek(1, CStdioFile::current), 5u);
    EXPECT_EQ(f.SeekToEnd(), 8u);
    EXPECT_THROW(f.Seek(-9, CStdioFile::end), CFileException);
}

TEST(StdioFile, SetLengthCutsAndExtends) {
    ScratchFolder dir;
    CStdioFile f;
    ASSERT_TRUE(f.Open(dir.wfile("l.txt").c_str(), kCreateEmpty));
    f.WriteString(u"first\nsecond\n");
    f.SeekToBegin();
    ZvString line;
    ASSERT_TRUE(f.ReadString(line));
    // The first line was read from a file of 15 bytes, so "second" may already sit in a read
    // buffer when the file is cut. SetLength has to discard it.
    f.SetLength(0);
    EXPECT_EQ(f.GetLength(), 0u);
    f.SeekToBegin();
    EXPECT_FALSE(f.ReadString(line)) << "no stale bytes read ahead before the cut";
    f.WriteString(u"new\n");
    f.SetLength(10);
    EXPECT_EQ(f.GetLength(), 10u);
    f.Close();
    // The length is given because the literal's first zero byte would otherwise end the string.
    // "new\r\n" has 5 bytes, so growing to 10 adds five zero bytes.
    EXPECT_EQ(readBytes(dir.file("l.txt")), std::string("new\r\n\0\0\0\0\0", 10));
}

TEST(StdioFile, OpenFlagsCreateKeepOrEmpty) {
    ScratchFolder dir;
    const std::string path = dir.file("f.txt");
    CStdioFile f;
    // Read-only does not create.
    EXPECT_FALSE(f.Open(dir.wfile("f.txt").c_str(), CStdioFile::modeRead));
    // Create-keep creates a missing file, and later keeps what it holds.
    ASSERT_TRUE(f.Open(dir.wfile("f.txt").c_str(), kCreateKeep));
    f.WriteString(u"kept\n");
    f.Close();
    ASSERT_TRUE(f.Open(dir.wfile("f.txt").c_str(), kCreateKeep));
    EXPECT_EQ(f.GetLength(), 6u);
    // Keeping the contents does not mean appending: a file opened this way starts at offset 0, and
    // without the seek "more" would overwrite "kept".
    f.SeekToEnd();
    f.WriteString(u"more\n");
    f.Close();
    EXPECT_EQ(readBytes(path), "kept\r\nmore\r\n");
    // Create-empty empties it.
    ASSERT_TRUE(f.Open(dir.wfile("f.txt").c_str(), kCreateEmpty));
    EXPECT_EQ(f.GetLength(), 0u);
    f.Close();
    EXPECT_EQ(readBytes(path), "");
}

// A C stream opened for update needs a positioning call or a flush between a read and the write
// that follows; the class has to see to it. ReadString consumed "a\r\n", 3 bytes, so "Z\n" goes to
// offset 3, and its 3 bytes on disk replace "b\r\n" exactly.
TEST(StdioFile, ReadingThenWritingNeedsNoSeekByTheCaller) {
    ScratchFolder dir;
    writeBytes(dir.file("rw.txt"), "a\r\nb\r\n");
    CStdioFile f;
    ASSERT_TRUE(f.Open(dir.wfile("rw.txt").c_str(), kCreateKeep));
    ZvString line;
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, u"a");
    f.WriteString(u"Z\n");  // overwrites the second line in place
    f.SeekToBegin();
    EXPECT_EQ(readAll(f), "a\nZ\n");
    f.Close();
    EXPECT_EQ(readBytes(dir.file("rw.txt")), "a\r\nZ\r\n");
}

TEST(StdioFile, OpenFailureReportsPathAndReason) {
    ScratchFolder dir;
    CStdioFile f;
    CFileException error(u"", "");
    const ZvString missing = dir.wfile("missing/inside.txt");
    // With an error object passed, Open reports a failure through it and through false instead of
    // throwing.
    EXPECT_FALSE(f.Open(missing.c_str(), kCreateKeep, &error));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(error.path(), missing);
    EXPECT_EQ(error.reason(), std::strerror(ENOENT));
    // A folder is no file, not even for reading.
    EXPECT_FALSE(f.Open(zv::fromUtf8(dir.path()).c_str(), CStdioFile::modeRead, &error));
    // Linux lets a folder be opened for reading and fails on the first read, so the refusal has to
    // come from Open itself.
    EXPECT_EQ(error.reason(), std::strerror(EISDIR));
}

TEST(StdioFile, NullPathRaisesInvalidArgument) {
    CStdioFile f;
    EXPECT_THROW(f.SetFilePath(nullptr), CInvalidArgException);
    EXPECT_THROW(f.Open(nullptr, CStdioFile::modeRead), CInvalidArgException);
}

TEST(StdioFile, FailuresOfTheStreamRaiseFileException) {
    // A device that refuses every byte: the failure shows at the latest when flushing.
    CStdioFile full;
    ASSERT_TRUE(full.Open(u"/dev/full", CStdioFile::modeWrite));
    // This call stands outside the try block, so the short text must be accepted into the buffer
    // without an exception.
    full.WriteString(u"nowhere\n");
    try {
        full.Flush();
        FAIL() << "flush to a full device succeeded";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.path(), u"/dev/full");
        EXPECT_EQ(e.reason(), std::strerror(ENOSPC));
    }
    EXPECT_FALSE(full.Sync());

    // Writing to a file opened for reading.
    ScratchFolder dir;
    writeBytes(dir.file("ro.txt"), "x");
    CStdioFile ro;
    ASSERT_TRUE(ro.Open(dir.wfile("ro.txt").c_str(), CStdioFile::modeRead));
    // Both calls stand in one statement because the refusal may come at the write or, when the
    // byte is buffered, at the flush.
    EXPECT_THROW(
        {
            ro.Write("y", 1);
            ro.Flush();
        },
        CFileException);

    // Any transfer on a closed file.
    CStdioFile closed;
    char c;
    EXPECT_THROW(closed.Read(&c, 1), CFileException);
    EXPECT_THROW(closed.Write("y", 1), CFileException);
    EXPECT_THROW(closed.Seek(0, CStdioFile::begin), CFileException);
}

TEST(StdioFile, ReadStringForms) {
    ScratchFolder dir;
    writeBytes(dir.file("r.txt"), "caf\xC3\xA9\r\n\r\nlast");
    CStdioFile f;
    ASSERT_TRUE(f.Open(dir.wfile("r.txt").c_str(), CStdioFile::modeRead));
    // The ZvString form strips the line end and returns true for an empty line too. False means
    // that nothing was left, and the string is then empty. "last" counts as a line although no
    // line end follows it.
    ZvString line;
    EXPECT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, u"caf\u00e9");
    EXPECT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, u"");
    EXPECT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, u"last");
    EXPECT_FALSE(f.ReadString(line));
    EXPECT_EQ(line, u"");

    f.SeekToBegin();
    ZvChar buffer[8];
    buffer[0] = u'?';
    EXPECT_EQ(f.ReadString(buffer, 0), nullptr);
    EXPECT_EQ(buffer[0], u'?');
    // The count includes the end mark, and what does not fit waits for the next call: 3 takes
    // "ca", then 8 takes the rest of the line with its line feed, which this form keeps.
    EXPECT_EQ(f.ReadString(buffer, 3), buffer);  // two characters and the end
    EXPECT_EQ(ZvString(buffer), u"ca");
    EXPECT_EQ(f.ReadString(buffer, 8), buffer);  // up to and with the line feed
    EXPECT_EQ(ZvString(buffer), u"f\u00e9\n");
    EXPECT_EQ(f.ReadString(buffer, 8), buffer);
    EXPECT_EQ(ZvString(buffer), u"\n");
    EXPECT_EQ(f.ReadString(buffer, 8), buffer);
    EXPECT_EQ(ZvString(buffer), u"last");
    EXPECT_EQ(f.ReadString(buffer, 8), nullptr);
}

TEST(StdioFile, ReadStringKeepsASurrogatePairWhole) {
    ScratchFolder dir;
    writeBytes(dir.file("s.txt"), "ab\xF0\x9F\x98\x80");  // a, b, U+1F600
    CStdioFile f;
    ASSERT_TRUE(f.Open(dir.wfile("s.txt").c_str(), CStdioFile::modeRead));
    ZvChar buffer[4];
    // Four units hold three and the end mark. After a and b one is free, but U+1F600 needs two, so
    // the call stops short and the next one delivers the pair.
    EXPECT_EQ(f.ReadString(buffer, 4), buffer);
    EXPECT_EQ(ZvString(buffer), u"ab") << "the pair does not fit beside a and b";
    EXPECT_EQ(f.ReadString(buffer, 4), buffer);
    EXPECT_EQ(ZvString(buffer), u"\U0001F600");
    EXPECT_EQ(f.ReadString(buffer, 4), nullptr);
}

TEST(StdioFile, InjectedWriteFaultHitsTheChosenCallOnly) {
    ScratchFolder dir;
    // Disarms the faults when the test ends, also when a failed ASSERT returns early, so that none
    // reaches a later test.
    zv::faults::FaultScope scope;
    CStdioFile other;
    CStdioFile target;
    ASSERT_TRUE(other.Open(dir.wfile("other.txt").c_str(), kCreateEmpty));
    ASSERT_TRUE(target.Open(dir.wfile("target.txt").c_str(), kCreateEmpty));
    // Armed after both files are open. The count covers writes to the target: "1" is the first and
    // passes, "2" is the second and fails.
    zv::faults::failNth(zv::faults::FileOp::Write, 2, ENOSPC, u"target");
    other.Write("o", 1);  // another path does not count
    target.Write("1", 1);
    try {
        target.Write("2", 1);
        FAIL() << "the second write to the target did not fail";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.reason(), std::strerror(ENOSPC));
        EXPECT_EQ(e.path(), dir.wfile("target.txt"));
    }
    EXPECT_FALSE(zv::faults::isArmed(zv::faults::FileOp::Write));
    // The fault is spent and the object still works: "3" follows "1" directly on disk, since the
    // failed write left no byte.
    target.Write("3", 1);
    target.Close();
    other.Close();
    EXPECT_EQ(readBytes(dir.file("target.txt")), "13");
}

TEST(StdioFile, InjectedOpenFlushSyncAndCloseFaults) {
    ScratchFolder dir;
    zv::faults::FaultScope scope;
    CStdioFile f;
    CFileException error(u"", "");
    // Without a path the fault meets whichever file is opened next. It is then used up, so the
    // second Open succeeds.
    zv::faults::failNth(zv::faults::FileOp::Open, 1, EACCES);
    EXPECT_FALSE(f.Open(dir.wfile("x.txt").c_str(), kCreateEmpty, &error));
    EXPECT_EQ(error.reason(), std::strerror(EACCES));
    ASSERT_TRUE(f.Open(dir.wfile("x.txt").c_str(), kCreateEmpty));

    f.WriteString(u"data\n");
    zv::faults::failNth(zv::faults::FileOp::Flush, 1);
    EXPECT_THROW(f.Flush(), CFileException);
    zv::faults::failNth(zv::faults::FileOp::Sync, 1);
    EXPECT_FALSE(f.Sync());
    EXPECT_TRUE(f.Sync());

    zv::faults::failNth(zv::faults::FileOp::Close, 1);
    EXPECT_THROW(f.Close(), CFileException);
    EXPECT_FALSE(f.IsOpen()) << "a failed close still closes";
    EXPECT_EQ(readBytes(dir.file("x.txt")), "data\r\n");
}

TEST(StdioFile, FaultScopeDisarmsEverything) {
    {
        zv::faults::FaultScope scope;
        // No write happens in the scope, so this fault is still waiting for its fifth call when
        // the scope ends.
        zv::faults::failNth(zv::faults::FileOp::Write, 5);
        zv::faults::failNth(zv::faults::FileOp::Rename, 1);
    }
    EXPECT_FALSE(zv::faults::isArmed(zv::faults::FileOp::Write));
    EXPECT_FALSE(zv::faults::isArmed(zv::faults::FileOp::Rename));
    EXPECT_FALSE(zv::faults::shouldFail(zv::faults::FileOp::Write, u"any"));
}

}  // namespace
