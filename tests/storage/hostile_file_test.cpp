// Files and values from other people: a value that would add lines or records to the file, a
// line without end, a file of more lists than are read, and files or folders that another user
// may have put there or can change. Each fails with a message that says why, or works; none
// changes the file behind the user's back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/session.h"
#include "model/catalog.h"
#include "platform/os.h"
#include "storage/named_filter_set.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kA = {":ai_lisp|A", "(8 . \"WALLS\")", ":ai_str|A",
                                     "Layer\t\t=\tWALLS"};

std::string file(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> lines = {kHeader};
    for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
    return crlfLines(lines);
}

std::vector<ZvString> namesOf(const NamedFilterSet& set) {
    std::vector<ZvString> names;
    for (size_t k = 1; k < set.lists.size(); ++k) names.push_back(set.lists[k]->m_name);
    return names;
}

std::string lastAlert() {
    const auto alerts = zv::host::alerts();
    return alerts.empty() ? std::string() : zv::toUtf8(alerts.back());
}

using TextThatShapesTheFile = StorageTest;

TEST_F(TextThatShapesTheFile, ALineFeedInANameOrValueIsRefusedAndTold) {
    const std::string before = file({kA});
    struct Case {
        const char* what;
        std::vector<CFilterItem> items;
        const char16_t* name;
        const char* told;
    };
    const Case cases[] = {
        {"text value",
         {objectTypeItem(kRowLine), stringItem(kRowTextValue, u"two\nlines")},
         u"Picked",
         "item 2 holds a line feed"},
        {"layer name",
         {stringItem(kRowLayer, u"\n:ai_lisp|X")},
         u"Picked",
         "item 1 holds a line feed"},
        {"list name", {stringItem(kRowLayer, u"L")}, u"Two\nlines", "the name holds a line feed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putFilterFile(before);
        zv::host::clearAlerts();
        auto set = readSet();
        fillList(*set->lists[0], c.items);
        EXPECT_FALSE(set->AppendRecord(c.name, 0));
        EXPECT_EQ(readBytes(supportFile()), before) << "nothing was written";
        ASSERT_EQ(zv::host::alerts().size(), 1u) << "the user is told why";
        EXPECT_NE(lastAlert().find("was not saved"), std::string::npos) << lastAlert();
        EXPECT_NE(lastAlert().find(c.told), std::string::npos) << lastAlert();
        EXPECT_FALSE(set->file.IsOpen());
    }
}

TEST_F(TextThatShapesTheFile, AValueHoldingAnEscapeIsWrittenSoItReadsBackAsItIs) {
    // A TEXT of a drawing holds the characters of an escape of a line feed and a name line.
    const ZvString injected = u"\\U+000A:ai_lisp|Injected";
    putFilterFile(file({kA}));
    auto set = readSet();
    fillList(*set->lists[0], {stringItem(kRowTextValue, injected.c_str())});
    ASSERT_TRUE(set->AppendRecord(u"Picked", 0));
    const std::string bytes = readBytes(supportFile());
    EXPECT_NE(bytes.find("(1 . \"\\U+005CU+000A:ai_lisp|Injected\")"), std::string::npos) << bytes;
    bool read = false;
    auto back = readSet(&read);
    EXPECT_TRUE(read);
    EXPECT_EQ(namesOf(*back), (std::vector<ZvString>{u"A", u"Picked"})) << "no phantom list";
    ASSERT_EQ(back->lists[2]->m_items.size(), 1u);
    EXPECT_EQ(ZvString(back->lists[2]->m_items[0]->valueString()), injected);

    // A later Save As is read back too, not swallowed by a phantom record.
    fillList(*back->lists[0], {stringItem(kRowLayer, u"L")});
    ASSERT_TRUE(back->AppendRecord(u"Later", 0));
    EXPECT_EQ(namesOf(*readSet()), (std::vector<ZvString>{u"A", u"Picked", u"Later"}));
}

TEST_F(TextThatShapesTheFile, AnEscapedLineFeedInTheFileNeverEndsALine) {
    // A hand-made file: the text line of A ends in an escape of a line feed and a name line.
    putFilterFile(file({{":ai_lisp|A", "(1 . \"x\\U+000A:ai_lisp|B\")", ":ai_str|A",
                         "Label 54\t\t=\tx\\U+000A:ai_lisp|B"}}));
    bool read = false;
    auto set = readSet(&read);
    EXPECT_TRUE(read);
    EXPECT_EQ(namesOf(*set), (std::vector<ZvString>{u"A"})) << "B is no list of the file";
    ASSERT_EQ(set->lists[1]->m_items.size(), 1u);
    EXPECT_EQ(ZvString(set->lists[1]->m_items[0]->valueString()), u"x\n:ai_lisp|B");
    // Deleting A takes out A, and only A.
    ASSERT_TRUE(set->OpenFilterFile(true));
    EXPECT_TRUE(set->RemoveRecord(u"A"));
    EXPECT_EQ(readBytes(supportFile()), file({}));
}

// Every character but the line feed, which is refused, comes back from a text value as it
// went in, in a single-byte and a double-byte code page. (A host string ends at a zero
// character, so a value never holds one.)
class EveryCharacter : public StorageTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryCharacter, InATextValueReadsBackTheSame) {
    zv::setAnsiCodePage(GetParam());
    std::vector<ZvString> values(1);
    for (uint32_t c = 1; c <= 0xFFFF; ++c) {
        if (c == u'\n') continue;
        if (values.back().size() == 4000) values.emplace_back();
        values.back().push_back(static_cast<ZvChar>(c));
        // Backslashes followed by the characters of an escape, the characters it decodes to.
        if (c % 4096 == 0) values.back() += u"\\U+0041\\u+000a\\";
    }
    std::vector<CFilterItem> items;
    for (const ZvString& value : values) items.push_back(stringItem(kRowTextValue, value.c_str()));
    auto set = newSet();
    fillList(*set->lists[0], items);
    ASSERT_TRUE(set->AppendRecord(u"All", 0)) << lastAlert();
    bool read = false;
    auto back = readSet(&read);
    EXPECT_TRUE(read);
    ASSERT_EQ(back->lists.size(), 2u);
    ASSERT_EQ(back->lists[1]->m_items.size(), values.size());
    for (size_t k = 0; k < values.size(); ++k) {
        const ZvString got = back->lists[1]->m_items[k]->valueString();
        if (got == values[k]) continue;
        size_t at = 0;
        while (at < got.size() && at < values[k].size() && got[at] == values[k][at]) ++at;
        ADD_FAILURE() << "value " << k << " differs first at character " << at << ": U+" << std::hex
                      << (at < values[k].size() ? int(values[k][at]) : -1);
    }
}

INSTANTIATE_TEST_SUITE_P(CodePages, EveryCharacter, ::testing::Values(1252, 936),
                         [](const auto& info) { return "CodePage" + std::to_string(info.param); });

using LongLines = StorageTest;

TEST_F(LongLines, AHugeLineIsAFaultAtItsLineAndIsNeverHeldWhole) {
    struct Case {
        const char* what;
        int64_t line;
    };
    // A one-gigabyte file without a line end (sparse: nothing on disk), and a value line
    // beyond the bound behind a good record.
    {
        SCOPED_TRACE("sparse gigabyte");
        putFilterFile("");
        fs::resize_file(supportFile(), 1ull << 30);
        bool read = true;
        auto set = readSet(&read);
        EXPECT_FALSE(read);
        EXPECT_EQ(set->readFault.fault, FilterFileFault::kLineTooLong);
        EXPECT_EQ(set->readFault.line, 1);
        // The first line is no header: a rewrite does not touch the file.
        zv::host::clearAlerts();
        EXPECT_FALSE(set->AppendRecord(u"New", 0));
        EXPECT_EQ(fs::file_size(supportFile()), 1ull << 30);
        EXPECT_EQ(zv::host::alerts().size(), 1u);
    }
    {
        SCOPED_TRACE("long value line");
        const std::string longValue = "(8 . \"" + std::string(kMaxLineLength, 'W') + "\")";
        putFilterFile(file({kA, {":ai_lisp|Long", longValue, ":ai_str|Long", "Layer\t\t=\tW"}}));
        bool read = true;
        auto set = readSet(&read);
        EXPECT_FALSE(read);
        EXPECT_EQ(set->readFault.fault, FilterFileFault::kLineTooLong);
        EXPECT_EQ(set->readFault.line, 7);
        EXPECT_EQ(namesOf(*set), (std::vector<ZvString>{u"A"}));
        // A list saved into it goes in front of the record that cannot be read.
        fillList(*set->lists[0], {stringItem(kRowLayer, u"NEW")});
        ASSERT_TRUE(set->AppendRecord(u"New", 0)) << lastAlert();
        EXPECT_EQ(namesOf(*readSet()), (std::vector<ZvString>{u"A", u"New"}));
    }
}

TEST_F(LongLines, AListWithALineBeyondTheBoundIsRefusedAndTold) {
    const std::string before = file({kA});
    putFilterFile(before);
    auto set = readSet();
    const ZvString huge(static_cast<size_t>(kMaxLineLength), u'x');
    fillList(*set->lists[0], {stringItem(kRowTextValue, huge.c_str())});
    EXPECT_FALSE(set->AppendRecord(u"Huge", 0));
    EXPECT_EQ(readBytes(supportFile()), before);
    EXPECT_NE(lastAlert().find("longer than 32768 characters"), std::string::npos) << lastAlert();
}

TEST(LineBound, ReadBoundedLineStopsAtTheBound) {
    const fs::path path = fs::temp_directory_path() / ("zvbound-" + std::to_string(getpid()));
    writeBytes(path, std::string(10, 'a') + "\r\nbb\r\n");
    ZvCStdioFile f;
    ASSERT_TRUE(f.Open(zv::fromUtf8(path.string()).c_str(), CStdioFile::modeRead));
    ZvString line;
    bool tooLong = false;
    EXPECT_TRUE(f.ReadBoundedLine(line, 4, tooLong));
    EXPECT_TRUE(tooLong);
    EXPECT_EQ(line, u"aaaa");
    f.SeekToBegin();
    EXPECT_TRUE(f.ReadBoundedLine(line, 10, tooLong));
    EXPECT_FALSE(tooLong) << "a line of exactly the bound is whole";
    EXPECT_EQ(line, ZvString(10, u'a'));
    EXPECT_TRUE(f.ReadBoundedLine(line, 10, tooLong));
    EXPECT_EQ(line, u"bb");
    EXPECT_FALSE(f.ReadBoundedLine(line, 10, tooLong));
    f.Close();
    fs::remove(path);
}

using ManyLists = StorageTest;

TEST_F(ManyLists, PastTheBoundOfListsASaveIsRefusedAndAnOverwriteWorks) {
    // Lists of no items keep the file (and the test) small.
    std::string bytes = crlfLines({kHeader});
    for (int32_t k = 0; k < kMaxNamedRecords; ++k) {
        const std::string n = "L" + std::to_string(k);
        bytes += crlfLines({":ai_lisp|" + n, ":ai_str|" + n});
    }
    putFilterFile(bytes);
    auto set = readSet();
    ASSERT_EQ(set->lists.size(), static_cast<size_t>(kMaxNamedRecords) + 1);
    fillList(*set->lists[0], {stringItem(kRowLayer, u"NEW")});
    EXPECT_FALSE(set->AppendRecord(u"newone", 0));
    EXPECT_EQ(readBytes(supportFile()), bytes) << "the file is unchanged";
    EXPECT_NE(lastAlert().find("64000 lists"), std::string::npos) << lastAlert();

    // Replacing a list keeps the count: the new record is the last one read.
    zv::host::clearAlerts();
    ASSERT_TRUE(set->AppendRecord(u"L5", 1)) << lastAlert();
    auto back = readSet();
    ASSERT_EQ(back->lists.size(), static_cast<size_t>(kMaxNamedRecords) + 1);
    EXPECT_EQ(back->lists.back()->m_name, u"L5");
    EXPECT_EQ(ZvString(back->lists.back()->m_items[0]->valueString()), u"NEW");
}

// Files and folders of other users, or that others can change.
class Distrusted : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        zv::host::console().setOutput(
            [this](ZvStringView text) { m_printed += zv::toUtf8(ZvString(text)); });
    }
    void TearDown() override {
        zv::host::console().setOutput(nullptr);
        StorageTest::TearDown();
    }
    // The file is refused for reading (told on the command line) and for writing (alert),
    // and not changed; `why` is part of both messages.
    void expectRefused(const std::string& why) {
        const std::string before = readBytes(supportFile());
        m_printed.clear();
        zv::host::clearAlerts();
        auto set = newSet();
        EXPECT_FALSE(set->OpenFilterFile(false));
        EXPECT_NE(m_printed.find("is not used: "), std::string::npos) << m_printed;
        EXPECT_NE(m_printed.find(why), std::string::npos) << m_printed;
        fillList(*set->lists[0], {stringItem(kRowLayer, u"NEW")});
        EXPECT_FALSE(set->AppendRecord(u"New", 0));
        ASSERT_EQ(zv::host::alerts().size(), 1u);
        EXPECT_NE(lastAlert().find(why), std::string::npos) << lastAlert();
        EXPECT_EQ(readBytes(supportFile()), before);
    }
    static bool superuser() { return geteuid() == 0; }
    std::string m_printed;
};

TEST_F(Distrusted, AFileOthersMayWriteIsNotUsed) {
    putFilterFile(file({kA}));
    fs::permissions(supportFile(), fs::perms(0666));
    expectRefused("may be written by other users");
    fs::permissions(supportFile(), fs::perms(0664));
    EXPECT_EQ(namesOf(*readSet()), (std::vector<ZvString>{u"A"})) << "group-writable is the user's";
}

TEST_F(Distrusted, AFolderOthersMayWriteIsNotUsedUnlessSticky) {
    putFilterFile(file({kA}));
    fs::permissions(m_support, fs::perms(0777));
    expectRefused("its folder " + m_support.string() + " may be written by other users");
    // The sticky bit keeps others from replacing the user's files.
    ASSERT_EQ(::chmod(m_support.c_str(), 01777), 0);
    auto set = readSet();
    EXPECT_EQ(namesOf(*set), (std::vector<ZvString>{u"A"}));
    fillList(*set->lists[0], {stringItem(kRowLayer, u"NEW")});
    EXPECT_TRUE(set->AppendRecord(u"New", 0)) << lastAlert();
}

TEST_F(Distrusted, AFileOrLinkOfAnotherUserIsNotUsed) {
    if (!superuser()) GTEST_SKIP() << "needs the superuser to give a file to another user";
    putFilterFile(file({kA}));
    ASSERT_EQ(::chown(supportFile().c_str(), 4242, 4242), 0);
    expectRefused("the file " + supportFile().string() + " belongs to another user");

    // A link planted by another user, to a file of this user's.
    const fs::path mine = m_dir / "mine.nfl";
    fs::rename(supportFile(), mine);
    ASSERT_EQ(::chown(mine.c_str(), 0, 0), 0);
    fs::create_symlink(mine, supportFile());
    ASSERT_EQ(::lchown(supportFile().c_str(), 4242, 4242), 0);
    expectRefused("the link " + supportFile().string() + " belongs to another user");
    EXPECT_TRUE(fs::is_symlink(supportFile()));
    EXPECT_EQ(readBytes(mine), file({kA}));
}

TEST_F(Distrusted, ALinkOfTheUsersOwnIsFollowed) {
    const fs::path mine = m_dir / "mine.nfl";
    writeBytes(mine, file({kA}));
    fs::create_symlink(mine, supportFile());
    auto set = readSet();
    fillList(*set->lists[0], {stringItem(kRowLayer, u"NEW")});
    ASSERT_TRUE(set->AppendRecord(u"New", 0)) << lastAlert();
    EXPECT_TRUE(fs::is_symlink(supportFile())) << "the link stays";
    EXPECT_EQ(namesOf(*readSet()), (std::vector<ZvString>{u"A", u"New"}));
}

}  // namespace
}  // namespace storage_test
