#include "platform/DataFolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

using namespace platform;

TEST(DataFolderTest, FoldersAreCreatedOnFirstUseUnderTheRoot) {
    auto root = std::filesystem::temp_directory_path() / ("hx-data-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    DataFolder::setRoot(root);
    auto user = DataFolder::userFolder("张三");
    EXPECT_TRUE(std::filesystem::is_directory(user));
    EXPECT_EQ(user, root / "users" / "张三");
    EXPECT_TRUE(std::filesystem::is_directory(DataFolder::logFolder()));
    // Its owner's alone: it holds saved passwords.
    EXPECT_EQ(std::filesystem::status(root).permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::status(root / "users").permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::status(user).permissions(), std::filesystem::perms::owner_all);
    // A user name never escapes its folder.
    EXPECT_EQ(DataFolder::userFolder("../x").parent_path(), root / "users");
    EXPECT_EQ(DataFolder::safeComponent(".."), "_..");
    DataFolder::setRoot({});
    std::filesystem::remove_all(root);
}

TEST(DataFolderTest, ARootSetAgainIsMadeAgainWhenItWentAway) {
    auto root = std::filesystem::temp_directory_path() / ("hx-again-" + std::to_string(::getpid()));
    DataFolder::setRoot(root);
    EXPECT_TRUE(std::filesystem::is_directory(DataFolder::root()));
    std::filesystem::remove_all(root);
    DataFolder::setRoot(root);
    EXPECT_TRUE(std::filesystem::is_directory(DataFolder::root()));
    DataFolder::setRoot({});
    std::filesystem::remove_all(root);
}

TEST(DataFolderTest, DefaultRootFollowsXdgDataHome) {
    auto xdg = std::filesystem::temp_directory_path() / ("hx-xdg-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    EXPECT_EQ(DataFolder::root(), xdg / "halvex-terminal");
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(xdg);
}

namespace {

struct ProbeFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("hx-probe-" + std::to_string(::getpid()));
    ProbeFolder() {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ProbeFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

// Cases root cannot bypass (the tests run as root): a file in the folder's place, a path under a file.
TEST(DataFolderTest, AFolderThatCannotHoldFilesIsSaidWithTheReason) {
    ProbeFolder probe;
    { std::ofstream(probe.path / "file") << "x"; }
    struct Case {
        std::filesystem::path folder;
        const char* reason;
    } cases[] = {
        {probe.path / "file", "is not a folder"},
        {probe.path / "file" / "data", "Not a directory"},
    };
    for (const Case& c : cases) {
        const std::string problem = DataFolder::problem(c.folder);
        EXPECT_NE(problem.find(c.folder.string()), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }
    // A usable one is made and left as it was found: no probe file stays.
    EXPECT_EQ(DataFolder::problem(probe.path / "fresh" / "data"), "");
    EXPECT_TRUE(std::filesystem::is_empty(probe.path / "fresh" / "data"));
}

TEST(DataFolderTest, OneHolderOfAFolderAtATimeAndTheOtherIsToldWho) {
    ProbeFolder probe;
    std::string why;
    auto first = FolderLock::acquire(probe.path, &why);
    ASSERT_NE(first, nullptr) << why;
    // A second open of the lock file is a second holder, in this process as in another.
    EXPECT_EQ(FolderLock::acquire(probe.path, &why), nullptr);
    EXPECT_NE(why.find("in use by another terminal (process " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << why;
    first.reset();
    EXPECT_NE(FolderLock::acquire(probe.path, &why), nullptr) << why;
    // A lock file that cannot be made is a reason too.
    EXPECT_EQ(FolderLock::acquire(probe.path / "missing", &why), nullptr);
    EXPECT_NE(why.find("terminal.lock"), std::string::npos) << why;
}

// The lock goes with its process, however it ends: here a child shares it (the fork copies the open
// lock file), the parent lets go of its copy and the child is killed.
TEST(DataFolderTest, AFolderLockDiesWithItsProcess) {
    ProbeFolder probe;
    std::string why;
    auto lock = FolderLock::acquire(probe.path, &why);
    ASSERT_NE(lock, nullptr) << why;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();  // until killed
        ::_exit(0);
    }
    lock.reset();
    EXPECT_EQ(FolderLock::acquire(probe.path, &why), nullptr) << "the child holds it";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);  // SIGKILL cannot be caught: the child ends
    EXPECT_NE(FolderLock::acquire(probe.path, &why), nullptr) << why;
}

// A folder on a full disk is said as full (the terminal runs on it), and one terminal holds it even
// though no lock file can be made there.
TEST(DataFolderTest, AFullFolderIsToldApartAndStillLocked) {
    ProbeFolder probe;
    const std::filesystem::path disk = probe.path / "disk";
    std::filesystem::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
    {
        std::ofstream fill(disk / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (fill.write(block.data(), block.size())) {}
    }
    // The last bytes of a page too.
    for (int i = 0; i < 64; ++i) std::ofstream(disk / ("f" + std::to_string(i)), std::ios::binary) << "x";
    bool full = false;
    const std::string problem = DataFolder::problem(disk, &full);
    EXPECT_TRUE(full) << problem;
    EXPECT_NE(problem, "");
    std::string why;
    auto lock = FolderLock::acquire(disk, &why);
    EXPECT_NE(lock, nullptr) << why;
    EXPECT_EQ(FolderLock::acquire(disk, &why), nullptr);
    EXPECT_NE(why.find("in use by another terminal"), std::string::npos) << why;
    lock.reset();
    ::umount2(disk.c_str(), MNT_DETACH);
    // An ordinary folder is not full.
    EXPECT_EQ(DataFolder::problem(probe.path / "ordinary", &full), "");
    EXPECT_FALSE(full);
}
