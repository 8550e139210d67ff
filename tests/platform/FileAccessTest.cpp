// The one file rule: what a page or script names resolves inside the user's folder (read and write)
// or the application's files (read only), never onto a file the terminal keeps, whatever "..",
// symbolic links, control characters or another user's folder the path holds.
#include "platform/FileAccess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
