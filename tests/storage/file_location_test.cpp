// Where the named-filter file is looked for: the host's folders. The default root folder is
// the user's own (made private when the host makes it), never a folder in the shared temporary
// folder; a root or support folder of another user, or one others may write in, is not used.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/host.h"
#include "storage/named_filter_set.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

namespace fs = std::filesystem;

class HostFolders : public StorageTest {
protected:
    void TearDown() override {
        restore("HOME", m_home);
        restore("XDG_DATA_HOME", m_xdg);
        restore("ZVHOST_ROOT", m_root);
        StorageTest::TearDown();
    }
    static std::optional<std::string> saved(const char* name) {
        const char* v = getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    std::optional<std::string> m_home = saved("HOME");
    std::optional<std::string> m_xdg = saved("XDG_DATA_HOME");
    std::optional<std::string> m_root = saved("ZVHOST_ROOT");
};

TEST_F(HostFolders, TheDefaultRootIsTheUsersOwnAndPrivate) {
    unsetenv("ZVHOST_ROOT");
    setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
    std::string error;
    ASSERT_TRUE(zv::host::configureHost({}, &error)) << error;
    const fs::path root = m_dir / "zvhost";
    EXPECT_EQ(zv::toUtf8(zv::host::rootFolder()), root.string());
    struct stat info {};
    ASSERT_EQ(::stat(root.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "only the user may look in a folder the host made";
    EXPECT_TRUE(fs::is_directory(root / "Support"));
}

TEST_F(HostFolders, WithoutAHomeTheSharedTemporaryFolderIsNeverUsed) {
    // A user without a home folder of its own: "nobody", whose home does not exist.
    if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to become another user";
    // The shared temporary folder as the system has it (the test's own TMPDIR aside).
    const std::string sharedFolder = "/tmp";
    const fs::path shared = fs::path(sharedFolder) / "zvhost";
    const bool sharedBefore = fs::exists(shared);
    std::cout.flush();
    const pid_t pid = fork();
    if (pid == 0) {
        unsetenv("HOME");
        unsetenv("XDG_DATA_HOME");
        unsetenv("ZVHOST_ROOT");
        setenv("TMPDIR", sharedFolder.c_str(), 1);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        try {
            std::string error;
            const bool ok = zv::host::configureHost({}, &error);
            const std::string root = zv::toUtf8(zv::host::rootFolder());
            if (root.rfind(sharedFolder, 0) == 0) _exit(1);
            if (ok || error.empty()) _exit(2);  // a home that cannot be made is an error
        } catch (...) {
            _exit(4);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a root in the temporary folder, 2: no error, 3: no "
                                         "user change, 4: an exception";
    EXPECT_EQ(fs::exists(shared), sharedBefore) << "nothing was made in the temporary folder";
}

TEST_F(HostFolders, ARootOthersMayWriteInIsRefusedWithTheReason) {
    const fs::path open = m_dir / "open";
    fs::create_directories(open / "Support");
    fs::permissions(open, fs::perms(0777));
    std::string error;
    EXPECT_FALSE(zv::host::configureHost({open.string(), std::nullopt}, &error));
    EXPECT_NE(error.find(open.string() + " may be written by other users"), std::string::npos)
        << error;
    EXPECT_TRUE(zv::host::supportPath().empty());
    auto set = newSet();
    EXPECT_FALSE(set->OpenFilterFile(false)) << "no named-filter file is looked for there";

    // With the sticky bit others cannot swap the user's files: the folder is used.
    ASSERT_EQ(::chmod(open.c_str(), 01777), 0);
    EXPECT_TRUE(zv::host::configureHost({open.string(), std::nullopt}, &error)) << error;
}

}  // namespace
}  // namespace storage_test
