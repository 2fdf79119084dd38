// The named-filter file under failure: every call of every file operation of Save As, an
// overwrite and Delete failing in turn (reading the file among them), also where the file is
// rewritten in place because its folder takes no new file, the process killed before each of
// those calls, a file size limit that stops the writes as a full disk does, and a folder an
// ordinary user may not write in. After each the file is whole: the old content, or (only
// after a reported success, or a crash after the replacement) the new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/file_faults.h"
#include "storage/named_filter_set.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

using zv::faults::FileOp;

std::string lines(const std::vector<std::vector<std::string>>& records) {
    std::vector<std::string> all = {kHeader};
    for (const auto& record : records) all.insert(all.end(), record.begin(), record.end());
    return crlfLines(all);
}

const std::vector<std::string> kRecordA = {":ai_lisp|A", "(0 . \"CIRCLE\")", ":ai_str|A",
                                           "Object Type\tCircle"};
const std::vector<std::string> kRecordB = {":ai_lisp|B", "(8 . \"WALLS\")", ":ai_str|B",
                                           "Layer\t\t=\tWALLS"};

enum class Operation { SaveAs, Overwrite, Delete };

struct OperationCase {
    const char* name;
    Operation operation;
    // No temporary file can be made beside the file: it is rewritten in place.
    bool inPlace = false;
};

void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

class FileUnderFailure : public StorageTest, public ::testing::WithParamInterface<OperationCase> {
protected:
    const std::string m_before = lines({kRecordA, kRecordB, kRecordA});

    // Puts the old content in place, reads it as a run of the command does, calls `arm` and
    // runs the operation; its result.
    bool run(
        Operation operation, const std::function<void()>& arm = [] {}) {
        putFilterFile(m_before);
        auto set = readSet();
        fillList(*set->lists[0], {objectTypeItem(kRowLine), colourItem(u"=", 3)});
        if (GetParam().inPlace) {
            zv::faults::failNth(FileOp::Create, 1, EACCES, zv::fromUtf8(m_support.string()));
        }
        arm();
        switch (operation) {
            case Operation::SaveAs:
                return set->AppendRecord(u"New", 0);
            case Operation::Overwrite:
                return set->AppendRecord(u"A", 1);
            case Operation::Delete:
                return set->OpenFilterFile(true) && set->RemoveRecord(u"A");
        }
        return false;
    }

    // The content after the operation ran to its end.
    std::string after() {
        EXPECT_TRUE(run(GetParam().operation));
        const std::string content = readBytes(supportFile());
        EXPECT_NE(content, m_before);
        zv::host::clearAlerts();
        return content;
    }

    void removeTempFiles() {
        for (const std::string& name : tempFilesIn(m_support)) {
            std::filesystem::remove(m_support / name);
        }
    }

    // Runs `child` in a forked process and returns its wait status.
    static int inChild(const std::function<int()>& child) {
        std::cout.flush();
        const pid_t pid = fork();
        if (pid == 0) _exit(child());
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
};

TEST_P(FileUnderFailure, EachCallOfEachFileOperationFailingInTurn) {
    const std::string afterContent = after();
    const FileOp ops[] = {FileOp::Open,  FileOp::Read,   FileOp::Length, FileOp::Write,
                          FileOp::Flush, FileOp::Sync,   FileOp::Close,  FileOp::Create,
                          FileOp::Mode,  FileOp::Rename, FileOp::Remove};
    const char* const names[] = {"open",  "read",   "length", "write",  "flush", "sync",
                                 "close", "create", "mode",   "rename", "remove"};
    unsigned points = 0;
    unsigned failures = 0;
    for (size_t k = 0; k < std::size(ops); ++k) {
        // In place, the one create fault is the one that sends the rewrite there.
        if (GetParam().inPlace && ops[k] == FileOp::Create) continue;
        for (unsigned nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(names[k]) + " " + std::to_string(nth));
            zv::host::clearAlerts();
            const bool result =
                run(GetParam().operation, [&] { zv::faults::failNth(ops[k], nth, EIO); });
            const bool reached = !zv::faults::isArmed(ops[k]);
            zv::faults::clearAll();
            const std::string content = readBytes(supportFile());
            if (!reached) {
                EXPECT_TRUE(result);
                EXPECT_EQ(content, afterContent);
                break;
            }
            ++points;
            if (result) {
                // A failure the operation could do without (closing the file it only read).
                EXPECT_EQ(content, afterContent);
            } else {
                ++failures;
                EXPECT_EQ(content, m_before);
                EXPECT_EQ(zv::host::alerts().size(), 1u) << "the user is told";
            }
            EXPECT_TRUE(tempFilesIn(m_support).empty());
            // (Only a failing removal leaves one behind, in the user's own temporary folder.)
            if (ops[k] != FileOp::Remove) {
                EXPECT_TRUE(tempFilesIn(privateTemp()).empty())
                    << "no temporary file or copy stays";
            }
            for (const std::string& name : tempFilesIn(privateTemp())) {
                std::filesystem::remove(privateTemp() / name);
            }
        }
    }
    std::cout << "[ failure points ] " << GetParam().name << ": " << points << " calls failed, "
              << failures << " of them stopped the operation; the file stayed whole every time\n";
    EXPECT_GT(failures, 0u) << "the faults reached the operation";
}

TEST_P(FileUnderFailure, KilledBeforeEachCallTheFileIsTheOldOrTheNewContent) {
    const std::string afterContent = after();
    unsigned crashes = 0;
    unsigned sawNew = 0;
    unsigned leftBehind = 0;
    unsigned cutInPlace = 0;
    for (unsigned step = 1;; ++step) {
        SCOPED_TRACE("killed before file operation " + std::to_string(step));
        removeTempFiles();
        const Operation operation = GetParam().operation;
        const int status = inChild(
            [&] { return run(operation, [step] { zv::faults::crashAtStep(step); }) ? 0 : 1; });
        const std::string content = readBytes(supportFile());
        if (WIFEXITED(status)) {
            // The operation made fewer calls than `step`: it ran to its end.
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(content, afterContent);
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        ++crashes;
        if (GetParam().inPlace && content != m_before && content != afterContent) {
            // Killed while the file was rewritten in place: the kept copy holds the old content.
            ++cutInPlace;
            bool kept = false;
            for (const std::string& name : tempFilesIn(privateTemp())) {
                kept = kept || readBytes(privateTemp() / name) == m_before;
            }
            EXPECT_TRUE(kept) << "cut short in place, and no copy of the old content kept";
        } else {
            EXPECT_TRUE(content == m_before || content == afterContent)
                << "half-written: " << content.size() << " bytes";
        }
        if (content == afterContent) ++sawNew;
        leftBehind += tempFilesIn(m_support).size() + tempFilesIn(privateTemp()).size();
        for (const std::string& name : tempFilesIn(privateTemp())) {
            std::filesystem::remove(privateTemp() / name);
        }
    }
    removeTempFiles();
    if (GetParam().inPlace) {
        std::cout << "[ crash points   ] " << GetParam().name << ": " << cutInPlace
                  << " kills cut the file short in place, each with the old content kept\n";
    }
    std::cout << "[ crash points   ] " << GetParam().name << ": killed at " << crashes
              << " points; old content " << crashes - sawNew << " times, new content " << sawNew
              << " times, never anything else; " << leftBehind
              << " temporary files left behind by the kills\n";
    EXPECT_GT(crashes, 0u);
}

TEST_P(FileUnderFailure, FileSizeLimitStopsTheWritesAndTheFileStays) {
    // The kernel refuses every byte beyond the limit, as a full disk refuses them: the new
    // content does not fit, the old one does.
    const std::string afterContent = after();
    ASSERT_GT(afterContent.size(), 0u);
    const rlim_t limit = std::min(m_before.size(), afterContent.size()) - 1;
    const Operation operation = GetParam().operation;
    const int status = inChild([&] {
        putFilterFile(m_before);
        auto set = readSet();  // reading is not limited
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &small);
        zv::host::clearAlerts();
        fillList(*set->lists[0], {objectTypeItem(kRowLine), colourItem(u"=", 3)});
        if (GetParam().inPlace) {
            zv::faults::failNth(FileOp::Create, 1, EACCES, zv::fromUtf8(m_support.string()));
        }
        bool result = false;
        switch (operation) {
            case Operation::SaveAs:
                result = set->AppendRecord(u"New", 0);
                break;
            case Operation::Overwrite:
                result = set->AppendRecord(u"A", 1);
                break;
            case Operation::Delete:
                result = set->OpenFilterFile(true) && set->RemoveRecord(u"A");
                break;
        }
        if (result) return 1;
        return zv::host::alerts().size() == 1 ? 0 : 2;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported success, 2: no alert";
    EXPECT_EQ(readBytes(supportFile()), m_before);
    EXPECT_TRUE(tempFilesIn(m_support).empty());
}

INSTANTIATE_TEST_SUITE_P(Operations, FileUnderFailure,
                         ::testing::Values(OperationCase{"SaveAs", Operation::SaveAs},
                                           OperationCase{"Overwrite", Operation::Overwrite},
                                           OperationCase{"Delete", Operation::Delete},
                                           OperationCase{"SaveAsInPlace", Operation::SaveAs, true},
                                           OperationCase{"OverwriteInPlace", Operation::Overwrite,
                                                         true},
                                           OperationCase{"DeleteInPlace", Operation::Delete, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The folder itself sends the rewrite in place here, so only the operations that would
// otherwise write beside the file apply.
using SharedSupportFolder = FileUnderFailure;

TEST_P(SharedSupportFolder, WritableFileInAFolderAnOrdinaryUserMayNotWriteIn) {
    // A shared support folder: the file may be written (by its group), the folder not, so no
    // temporary file can be made beside it and the file is rewritten in place. The superuser
    // is not bound by folder permissions, so a child that has become "nobody" runs the
    // operation.
    if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to become another user";
    const std::string afterContent = after();
    putFilterFile(m_before);
    namespace fs = std::filesystem;
    fs::permissions(m_dir, fs::perms(0755));
    fs::permissions(m_support, fs::perms(0555));
    ASSERT_EQ(::chown(supportFile().c_str(), 0, 65534), 0);
    fs::permissions(supportFile(), fs::perms(0664));
    fs::permissions(m_root, fs::perms(0777));
    ASSERT_EQ(::chmod(privateTemp().c_str(), 01777), 0);
    const Operation operation = GetParam().operation;
    const int status = inChild([&] {
        if (setgid(65534) != 0 || setuid(65534) != 0) return 3;
        zv::host::clearAlerts();
        if (!run(operation)) return 1;
        return zv::host::alerts().empty() ? 0 : 2;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: refused, 2: an alert, 3: no user change";
    EXPECT_EQ(readBytes(supportFile()), afterContent);
    EXPECT_TRUE(tempFilesIn(m_support).empty());
    EXPECT_TRUE(tempFilesIn(privateTemp()).empty());
}

INSTANTIATE_TEST_SUITE_P(Operations, SharedSupportFolder,
                         ::testing::Values(OperationCase{"SaveAs", Operation::SaveAs},
                                           OperationCase{"Overwrite", Operation::Overwrite},
                                           OperationCase{"Delete", Operation::Delete}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace storage_test
