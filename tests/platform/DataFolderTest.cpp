#include "platform/DataFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(DataFolderTest, DefaultRootFollowsXdgDataHome) {
    auto xdg = std::filesystem::temp_directory_path() / ("hx-xdg-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    EXPECT_EQ(DataFolder::root(), xdg / "halvex-terminal");
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(xdg);
}
