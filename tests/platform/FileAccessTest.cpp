// The one file rule: what a page or script names resolves inside the user's folder (read and write)
// or the application's files (read only), never onto a file the terminal keeps, whatever "..",
// symbolic links, control characters or another user's folder the path holds.
#include "platform/FileAccess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/PrintableText.h"
#include "tests/platform/foundation/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::FileAccess;
using Use = FileAccess::Use;

class FileAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* f :
             {"users/demo/serialize/page.xml", "users/demo/filesmd5.arch", "users/demo/formulas/MA.xml",
              "users/other/secret.xml", "app/setting/base.js", "outside.txt"})
            put(f);
        fs::create_symlink(root / "outside.txt", user / "serialize/link.txt");
        fs::create_symlink(root / "users/other", user / "serialize/other");
        fs::create_symlink(user / "filesmd5.arch", user / "serialize/archive");
        FileAccess::setPlaces([this] {
            return FileAccess::Places{user, {root / "app"}, {user / "filesmd5.arch", user / "formulas"}};
        });
    }
    void TearDown() override { FileAccess::setPlaces({}); }
    void put(const std::string& rel) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << rel;
    }

    TempFolder folder{"file-access"};
    fs::path root = folder.path;
    fs::path user = root / "users/demo";
};

TEST_F(FileAccessTest, PathsResolveInsideTheirPlacesOnly) {
    const std::string u = user.string(), r = root.string();
    const struct {
        std::string path;
        bool read, write;
    } cases[] = {
        {u + "/serialize/page.xml", true, true},
        {u + "/serialize/new.xml", true, true},
        {u + "/serialize/../serialize/page.xml", true, true},
        {u + "/../other/secret.xml", false, false},
        {r + "/users/other/secret.xml", false, false},
        {u + "/serialize/other/secret.xml", false, false},  // a link into another user's folder
        {u + "/serialize/link.txt", false, false},          // a link out of the data folder
        {u + "/serialize/../../../outside.txt", false, false},
        {r + "/outside.txt", false, false},
        {"/etc/passwd", false, false},
        {"serialize/page.xml", false, false},  // relative: never the working folder
        {"", false, false},
        {u, false, false},  // the folder itself
        {u + "/serialize/a\nb.xml", false, false},
        {u + std::string("/serialize/a\0b.xml", 18), false, false},
        {u + "/filesmd5.arch", true, false},      // kept: read, never written
        {u + "/serialize/archive", true, false},  // a link onto a kept file
        {u + "/formulas/MA.xml", true, false},    // inside a kept folder
        {u + "/formulas/../formulas/x.xml", true, false},
        {r + "/app/setting/base.js", true, false},  // the application's files: read only
        {r + "/app/../outside.txt", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileAccess::resolve(c.path, Use::kRead, "test").has_value(), c.read)
            << platform::printableText(c.path);
        EXPECT_EQ(FileAccess::resolve(c.path, Use::kWrite, "test").has_value(), c.write)
            << platform::printableText(c.path);
    }
    EXPECT_EQ(FileAccess::resolve(u + "/serialize/../serialize/page.xml", Use::kWrite, "test"),
              user / "serialize/page.xml");
}

TEST_F(FileAccessTest, OwnerWritesItsOwnKeptFileAndNothingIsReachableWithoutAUser) {
    const std::string archive = (user / "filesmd5.arch").string();
    EXPECT_TRUE(FileAccess::resolve(archive, Use::kWrite, "test", user / "filesmd5.arch"));
    EXPECT_FALSE(FileAccess::resolve((user / "formulas/MA.xml").string(), Use::kWrite, "test",
                                     user / "filesmd5.arch"));
    FileAccess::setPlaces([] { return FileAccess::Places{}; });
    EXPECT_FALSE(FileAccess::resolve((user / "serialize/page.xml").string(), Use::kRead, "test"));
    FileAccess::setPlaces({});
    EXPECT_FALSE(FileAccess::resolve((user / "serialize/page.xml").string(), Use::kRead, "test"));
}

// A link inside the user's folder that points deeper into it: the text climbs out of the folder as
// written, its resolution stays inside. The rule answers, reads and writes the resolved file.
TEST_F(FileAccessTest, TheCheckedPathIsTheOneAnsweredAndWritten) {
    fs::create_directories(user / "serialize/a/b/c");
    fs::create_symlink(user / "serialize/a/b/c", user / "serialize/l");
    const std::string text = (user / "serialize/l/../../../../x.txt").string();
    ASSERT_EQ(fs::path(text).lexically_normal(), root / "x.txt") << "written as is, it lands above";
    EXPECT_EQ(FileAccess::resolve(text, Use::kWrite, "test"), user / "x.txt");
    EXPECT_TRUE(FileAccess::writeFile(text, "mine", "test"));
    EXPECT_FALSE(fs::exists(root / "x.txt"));
    EXPECT_EQ(FileAccess::readFile((user / "x.txt").string(), "test", 100), "mine");
    // Folders missing below the user's are made; nothing is written outside through a link.
    EXPECT_TRUE(FileAccess::writeFile((user / "style/new/w.xml").string(), "w", "test"));
    EXPECT_EQ(FileAccess::readFile((user / "style/new/w.xml").string(), "test", 100), "w");
    EXPECT_FALSE(FileAccess::writeFile((user / "serialize/link.txt").string(), "x", "test"));
    EXPECT_EQ(FileAccess::readFile((root / "outside.txt").string(), "test", 100), std::nullopt);
}

// Between the check and the use a folder or the file becomes a link out: the use is refused and the
// file outside stays as it was.
TEST_F(FileAccessTest, ALinkSwappedInAfterTheCheckIsNeverFollowed) {
    fs::create_directories(user / "swap");
    const auto folderChecked = FileAccess::check((user / "swap/page.xml").string(), Use::kWrite, "test");
    const auto fileChecked = FileAccess::check((user / "serialize/page.xml").string(), Use::kRead, "test");
    ASSERT_TRUE(folderChecked && fileChecked);
    fs::remove(user / "swap");
    fs::create_directories(root / "elsewhere");
    fs::create_symlink(root / "elsewhere", user / "swap");
    fs::remove(user / "serialize/page.xml");
    fs::create_symlink(root / "outside.txt", user / "serialize/page.xml");

    EXPECT_FALSE(FileAccess::write(*folderChecked, "x", "test"));
    EXPECT_FALSE(fs::exists(root / "elsewhere/page.xml"));
    EXPECT_EQ(FileAccess::read(*fileChecked, "test", 100), std::nullopt);
    // The file's own name taken by a link meanwhile: the write is refused; the file it names stays.
    const auto writeChecked = FileAccess::check((user / "serialize/w.xml").string(), Use::kWrite, "test");
    ASSERT_TRUE(writeChecked);
    fs::create_symlink(root / "outside.txt", user / "serialize/w.xml");
    EXPECT_FALSE(FileAccess::write(*writeChecked, "x", "test"));
    std::ifstream in(root / "outside.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside.txt");
}

TEST(FileAccessNames, OneComponentWithoutControlCharacters) {
    for (const char* name : {"a.xml", "it's.xml", "图片.png", "..a", "a b"})
        EXPECT_TRUE(FileAccess::isSafeName(name)) << name;
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("a\\b"),
          std::string("a\nb"), std::string("a\rb"), std::string("a\x7f"), std::string("a\0b", 3)})
        EXPECT_FALSE(FileAccess::isSafeName(name)) << platform::printableText(name);
}

TEST(PrintableText, ControlBytesAreShownAndLongTextsCut) {
    EXPECT_EQ(platform::printableText("a\nb\x01"), "a\\x0ab\\x01");
    EXPECT_EQ(platform::printableText(std::string(300, 'x')), std::string(256, 'x') + "...");
    // Never half a character.
    EXPECT_EQ(platform::printableText("ab图", 3), "ab...");
}

}  // namespace
