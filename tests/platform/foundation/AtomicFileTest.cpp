/*
 * Checks file writing and reading against a real temporary folder, looking at content, permission
 * bits and the number of directory entries. The entry count is how the tests notice a leftover
 * temporary file after success or failure. Three writers are compared: one that replaces a file,
 * one that also makes file and folder private, and one that creates a name only if it is free.
 */
#include "platform/foundation/AtomicFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

TEST(AtomicFileTest, ReplacesContentKeepingPermissionsAndLeavesNoTemporaryFile) {
    TempFolder dir("atomic");
    auto file = dir.path / "settings.xml";
    ASSERT_TRUE(writeFileAtomically(file, "first"));
    ::chmod(file.c_str(), 0640);
    // The mode was changed to 0640 between the two writes, so the replacement has to take over the
    // old file's bits rather than use those of a new file.
    ASSERT_TRUE(writeFileAtomically(file, "second, longer"));
    EXPECT_EQ(readWholeFile(file).value(), "second, longer");
    struct stat info {};
    ::stat(file.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.entryCount(), 1u);
}

// Saved passwords: the file is its owner's from the first byte on, in a folder others cannot list.
TEST(AtomicFileTest, PrivateFilesAre0600InA0700Folder) {
    TempFolder dir("atomic");
    auto mode = [](const std::filesystem::path& p) {
        struct stat info {};
        ::stat(p.c_str(), &info);
        return info.st_mode & 0777;
    };
    auto open = dir.path / "open";
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0755);
    // File and folder start out at 0644 and 0755, so the private write has to tighten what exists,
    // not just create new entries with narrow modes.
    ASSERT_TRUE(writeFileAtomically(open / "LoginConfig.xml", "old"));
    ::chmod((open / "LoginConfig.xml").c_str(), 0644);
    ASSERT_TRUE(writePrivateFileAtomically(open / "LoginConfig.xml", "new"));
    EXPECT_EQ(readWholeFile(open / "LoginConfig.xml").value(), "new");
    EXPECT_EQ(mode(open / "LoginConfig.xml"), 0600u);
    EXPECT_EQ(mode(open), 0700u);
    // Neither made nor made/sub exists yet; the private writer creates them, whereas the plain
    // writer below fails when the parent folder is missing.
    ASSERT_TRUE(writePrivateFileAtomically(dir.path / "made/sub/appsession.xml", "x"));
    EXPECT_EQ(mode(dir.path / "made/sub/appsession.xml"), 0600u);
    EXPECT_EQ(mode(dir.path / "made/sub"), 0700u);
}

TEST(AtomicFileTest, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    TempFolder dir("atomic");
    std::string error;
    EXPECT_FALSE(writeFileAtomically(dir.path / "missing" / "a.txt", "x", &error));
    EXPECT_NE(error.find("missing"), std::string::npos);

    std::filesystem::create_directory(dir.path / "folder");
    // The target is a directory, which a file cannot replace. The single entry counted afterwards
    // is that directory, so the failed attempt removed its own temporary file.
    EXPECT_FALSE(writeFileAtomically(dir.path / "folder", "x", &error));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / "folder"));
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(AtomicFileTest, ReadingRefusesFilesOverTheCapAndNonFiles) {
    TempFolder dir("atomic");
    auto file = dir.path / "big";
    ASSERT_TRUE(writeFileAtomically(file, std::string(1000, 'x')));
    std::string error;
    // The cap is inclusive: 1000 bytes are refused at 999 and read at 1000.
    EXPECT_FALSE(readWholeFile(file, 999, &error));
    EXPECT_NE(error.find("larger than 999"), std::string::npos);
    EXPECT_EQ(readWholeFile(file, 1000)->size(), 1000u);
    EXPECT_FALSE(readWholeFile(dir.path, 1000, &error));
    EXPECT_FALSE(readWholeFile(dir.path / "none", 1000, &error));
}

// Many new files into one open folder: each is linked in whole; a name already taken (a file, a link)
// is left as it is and nothing is left behind, so the caller can write the usual way.
TEST(AtomicFileTest, NewFilesOfAnOpenFolderAreLinkedInWholeAndTakenNamesAreLeftAlone) {
    TempFolder dir("atomic");
    // O_PATH yields a descriptor that only locates the folder, which is enough for calls that take
    // a directory and a relative name. The test owns it and closes it at the end.
    const int folder = ::open(dir.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_TRUE(writeNewFileAt(folder, "a.xml", "first"));
    EXPECT_EQ(readWholeFile(dir.path / "a.xml").value(), "first");
    EXPECT_FALSE(writeNewFileAt(folder, "a.xml", "second"));
    EXPECT_EQ(readWholeFile(dir.path / "a.xml").value(), "first");
    ASSERT_TRUE(writeFileAtomically(dir.path / "target", "kept"));
    std::filesystem::create_symlink(dir.path / "target", dir.path / "link.xml");
    EXPECT_FALSE(writeNewFileAt(folder, "link.xml", "through the link"));
    EXPECT_EQ(readWholeFile(dir.path / "target").value(), "kept");
    // The three entries are a.xml, target and link.xml; the two refused writes added nothing.
    EXPECT_EQ(dir.entryCount(), 3u);
    ::close(folder);
}
