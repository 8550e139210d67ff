// The file manager: its path table, base files on a version change, the start tasks and the image
// cache with its placeholder.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "tests/kit/TestStartUp.h"
#include "tests/kit/UserFolder.h"

#include "FileTestUtil.h"
#include "browser/ZEFileManager.h"
#include "login/ZESystemInfo.h"
#include "platform/DataFolder.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "shell/ShellPaths.h"

namespace {

// Each test runs the file manager on real files in a temporary folder that has a resource side and
// a user side, with a fake link in place of the data server. SetUp fills the resource side, logs
// in and gives the manager that link and a fixed clock. The tests then call the manager, look at
// the files it leaves and answer the queries the link recorded. Image results come back through
// posted work, so RunPosted has to run before they are checked. The version is static state shared
// between tests, so TearDown sets it again.
class FileManager : public ::testing::Test {
  protected:
    void SetUp() override {
        // Built before the login and, in TearDown, taken down after it.
        startUp = std::make_unique<frame::StartUp>(
            kit::testStartUpOptions(folder.path / "data", folder.path / "res"));
        // Logged in as demo until the test ends (the login name is put back).
        user_.emplace("demo");
        login::ZESystemInfo::setVersion("1.2.3");
        put("res/etc/pages/library/systemwss.xml", "<page/>");
        // Placed here so the copy test can show it being left out: etc/base must not reach the
        // user folder, and neither must IndexType.xml below.
        put("res/etc/base/b.xml", "<base/>");
        put("res/setting/formulas/MA.xml", "<formula/>");
        put("res/setting/formulas/IndexType.xml", "<types/>");
        put("res/setting/appsession.xml", "<appsession/>");
        // copy_file does not make missing folders. The copied file is a real PNG, since it has to
        // be decoded, unlike the short texts above.
        std::filesystem::create_directories(folder.path / "res/etc/images/white");
        std::filesystem::copy_file(
            std::filesystem::path(HX_SOURCE_DIR) / "resources/etc/images/white/fake.png",
            folder.path / "res/etc/images/white/fake.png");
        // The manager and the test share one link object, so a query the manager creates can be
        // answered through the link member.
        files.setLinkFactory([this] { return link; });
        files.setManagerClock([] { return int64_t{1'700'000'000'000'000}; }, false);
    }
    void TearDown() override {
        // The loader goes first, and the work already posted then runs while the login and the
        // start-up object still exist.
        files.resetDownAndUpLoader();
        RunPosted();
        user_.reset();
        startUp.reset();
        login::ZESystemInfo::setVersion("1.0.0");
    }
    // A failed ASSERT leaves only this function; the calling test goes on with the failure
    // recorded. The path is relative to the temporary root, so it reaches both res/ and data/.
    void put(const std::string& rel, const std::string& content) {
        ASSERT_TRUE(browser::files::WriteFileAtomically((folder.path / rel).string(), content));
    }
    // The argument must not begin with a slash: appending an absolute path would drop the folder
    // in front of it.
    std::string user(const std::string& rel = "") const {
        return (folder.path / "data/users/demo" / rel).string();
    }

    TempFolder folder{"files"};
    std::unique_ptr<frame::StartUp> startUp;
    // Optional, so that the login can begin after start-up is built and end before it is
    // destroyed.
    std::optional<kit::UserFolder> user_;
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    browser::ZEFileManager files;
};

TEST_F(FileManager, PathKeysResolveWithoutRegardToCase) {
    const std::string res = (folder.path / "res").string();
    EXPECT_EQ(files.manageZEFilePath("ETCFOLDERPATH"), user("etc"));
    EXPECT_EQ(files.manageZEFilePath("getPagePath"), user("etc/pages"));
    EXPECT_EQ(files.manageZEFilePath("filesMD5InfoFilePath"), user("filesmd5.arch"));
    EXPECT_EQ(files.manageZEFilePath("EngineLogFile"),
              (folder.path / "data/users/demo").string() + "/sqlQuery.log");
    // The style name goes into the file name: "dark" gives dark_wss.xml, on the resource side and
    // not in the user folder.
    std::map<std::string, std::string> style{{"styleName", "dark"}};
    EXPECT_EQ(files.manageZEFilePath("getFrameStyleFileForName", &style),
              res + "/setting/base/style/dark_wss.xml");
    EXPECT_FALSE(files.manageZEFilePath("noSuchKey"));
    EXPECT_EQ(browser::ZEFileManager::pathKeys().size(), 21u);
    // The dots of 1.2.3 become underscores. The version is read at each call, so the change to "7"
    // below shows on the same manager.
    EXPECT_EQ(files.pageVersion(), "ZFT_MAC_CONFIG_1_2_3");
    login::ZESystemInfo::setVersion("7");
    EXPECT_EQ(files.pageVersion(), "ZFT_MAC_CONFIG_7");

    // The shipped session store is put in place once; the user's own stays.
    std::filesystem::create_directories(user("serialize"));
    // Asking for this path has a side effect: with no file there yet, the call copies the one from
    // res/setting.
    EXPECT_EQ(files.manageZEFilePath("appSessionPath"), user("serialize/appsession.xml"));
    EXPECT_EQ(browser::files::ReadFile(user("serialize/appsession.xml")), "<appsession/>");
    put("data/users/demo/serialize/appsession.xml", "<mine/>");
    files.manageZEFilePath("appSessionPath");
    EXPECT_EQ(browser::files::ReadFile(user("serialize/appsession.xml")), "<mine/>");
}

TEST_F(FileManager, BaseFilesAreCopiedOnAVersionChangeOnly) {
    files.copyBaseFiles();
    EXPECT_EQ(browser::files::ReadFile(user("versionfile.txt")), "1.2.3");
    EXPECT_TRUE(std::filesystem::exists(user("etc/pages/library/systemwss.xml")));
    EXPECT_FALSE(std::filesystem::exists(user("etc/base")));
    EXPECT_TRUE(std::filesystem::exists(user("formulas/MA.xml")));
    EXPECT_FALSE(std::filesystem::exists(user("formulas/IndexType.xml")));
    for (const char* f : {"serialize", "preferences", "chartdrawer"})
        EXPECT_TRUE(std::filesystem::is_directory(user(f)));
    // Copying also leaves a record for the file in the loader, though with no date of use.
    auto r = files.downAndUpLoader()->record(user("etc/pages/library/systemwss.xml"));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->fileUseDate);  // not in the start-up check until it is used

    // Same version: a local change stays.
    put("data/users/demo/etc/pages/library/systemwss.xml", "<changed/>");
    files.copyBaseFiles();
    EXPECT_EQ(browser::files::ReadFile(user("etc/pages/library/systemwss.xml")), "<changed/>");
    // Missing formulas alone bring back only the formulas.
    std::filesystem::remove_all(user("formulas"));
    files.copyBaseFiles();
    EXPECT_TRUE(std::filesystem::exists(user("formulas/MA.xml")));
    EXPECT_EQ(browser::files::ReadFile(user("etc/pages/library/systemwss.xml")), "<changed/>");
    // Another version copies etc again.
    put("data/users/demo/versionfile.txt", "1.2.2");
    files.copyBaseFiles();
    EXPECT_EQ(browser::files::ReadFile(user("etc/pages/library/systemwss.xml")), "<page/>");
    EXPECT_EQ(browser::files::ReadFile(user("versionfile.txt")), "1.2.3");
}

TEST_F(FileManager, StartTasksCountFourEvenWhenMostEndAtOnce) {
    files.copyBaseFiles();
    put("data/users/demo/serialize/appsession.xml", "a");
    put("data/users/demo/serialize/rainbowbar.xml", "r");
    files.addFileMD5Info(user("serialize/appsession.xml"));
    files.addFileMD5Info(user("serialize/rainbowbar.xml"));
    int ended = 0;
    // The callback lowers the counter itself, as doBaseTask leaves that to its caller: from 4,
    // three calls inside doBaseTask leave 1, and the answer below brings it to 0.
    files.doBaseTask([&](const std::string&) {
        ++ended;
        --files.mustBeDoneTaskNumber;
    });
    // Three end inside the call; the check of the files just used waits for its answers.
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(files.mustBeDoneTaskNumber, 1);
    // The loop walks a copy, because a handler may create or remove queries on the link while it
    // runs.
    auto checks = link->queries;
    for (auto& [id, q] : checks)
        if (q.type == browser::FileQueryLink::kTimeOutCheck && !q.removed)
            link->answer(id, browser::FileAnswer{});
    EXPECT_EQ(ended, 4);
    EXPECT_EQ(files.mustBeDoneTaskNumber, 0);
}

// Keeps every delivery in order, so a test can count the calls as well as compare the images.
class Widget : public browser::ZEImageUser {
  public:
    void imageDownLoadFinished(const std::shared_ptr<platform::Image>& image) override {
        told.push_back(image);
    }
    std::vector<std::shared_ptr<platform::Image>> told;
};

TEST_F(FileManager, ImagesShowThePlaceholderFirstAndTellEveryUserOnArrival) {
    auto a = std::make_shared<Widget>(), b = std::make_shared<Widget>(), c = std::make_shared<Widget>();
    auto first = files.findImageFile("up.png", "white", a);
    ASSERT_TRUE(first);
    auto again = files.findImageFile("up.png", "white", a);
    EXPECT_EQ(again, first);
    EXPECT_EQ(files.findImageFile("up.png", "white", b), first);
    // Three requests from two users for the same image share a single download query.
    EXPECT_EQ(link->open().size(), 1u);
    // Taken while a and b are registered, to be compared once a has left and c has joined.
    const size_t registrations = files.imageUseCount();

    auto png = browser::files::ReadFile(HX_SOURCE_DIR "/pages/etc/images/white/up.png");
    ASSERT_TRUE(png);
    link->answer(link->last(), FilesAnswer({{"up.png", *png}}));
    RunPosted();
    // One call, although a asked twice: repeated requests by the same user do not add up.
    ASSERT_EQ(a->told.size(), 1u);
    ASSERT_EQ(b->told.size(), 1u);
    EXPECT_NE(a->told[0], first);
    EXPECT_EQ(a->told[0], b->told[0]);
    // No posted work runs before this check: an image already in the cache is returned directly
    // and c is also told during the call.
    EXPECT_EQ(files.findImageFile("up.png", "white", c), a->told[0]);
    EXPECT_EQ(c->told.size(), 1u);  // at once

    files.imageFileRelease(a.get());
    EXPECT_EQ(files.imageUseCount(), registrations);  // a's went, c's came
    // A name that climbs out of the style folder gets no image at all, not even the placeholder.
    EXPECT_FALSE(files.findImageFile("../x.png", "white", c));
}

// A few hundred bytes declaring 16000 x 16000: refused from its header, never decoded or cached; the
// widgets keep the placeholder.
TEST_F(FileManager, AnImageBombKeepsThePlaceholderAndCostsNothing) {
    auto a = std::make_shared<Widget>();
    auto placeholder = files.findImageFile("bomb.png", "white", a);
    ASSERT_TRUE(placeholder);
    // Measured after the placeholder was loaded, so any growth seen later would come from the
    // bomb.
    const size_t cached = files.imageCacheBytes();
    // PNG stores its numbers with the high byte first: 16000 is 0x3E80 and becomes 00 00 3E 80.
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // Signature, then an IHDR chunk of 13 bytes: width, height and five bytes of format. The
    // explicit lengths matter, since a plain literal would end at its first zero byte. The whole
    // is 233 bytes, while the pixels at 4 bytes each would take 1,024,000,000.
    const std::string bomb = std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(16000) +
                             be32(16000) + std::string("\x08\x02\0\0\0", 5) + be32(0) +
                             std::string(200, '\0');
    link->answer(link->last(), FilesAnswer({{"bomb.png", bomb}}));
    RunPosted();
    EXPECT_EQ(browser::files::ReadFile(user("etc/images/white/bomb.png")), bomb);  // the file is the server's
    EXPECT_TRUE(a->told.empty());
    EXPECT_EQ(files.imageCacheBytes(), cached);
    EXPECT_EQ(files.findImageFile("bomb.png", "white", a), placeholder);
}

// Decoded images are kept within a byte budget, least recently used first out; an image that left the
// cache is read again from its file.
TEST_F(FileManager, TheImageCacheKeepsToItsBudget) {
    auto a = std::make_shared<Widget>();
    ASSERT_TRUE(files.findImageFile("up.png", "white", a));  // loads the placeholder (pinned)
    const size_t pinned = files.imageCacheBytes();
    // Room for the placeholder and exactly two images of 8 x 8 pixels at 4 bytes, 256 bytes each.
    files.setImageCacheBudget(pinned + 2 * 8 * 8 * 4);
    std::filesystem::create_directories(user("etc/images/white"));
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        platform::Bitmap bitmap(8, 8);
        ASSERT_TRUE(bitmap.writePNG(user(std::string("etc/images/white/") + name)));
    }
    // Passing the path straight to the callback acts as a finished download, without a query.
    // Running the posted work before b follows makes a the older entry.
    files.imageDownloadCallBack(user("etc/images/white/a.png"));
    RunPosted();  // each is decoded off the main thread
    files.imageDownloadCallBack(user("etc/images/white/b.png"));
    RunPosted();
    EXPECT_EQ(files.imageCacheBytes(), pinned + 2 * 256);
    auto b = std::make_shared<Widget>();
    auto cachedB = files.findImageFile("b.png", "white", b);  // b is used again: a is now the oldest
    ASSERT_EQ(b->told.size(), 1u);
    files.imageDownloadCallBack(user("etc/images/white/c.png"));
    RunPosted();
    // With c the three images would need 768 bytes against the 512 allowed, so the oldest, a,
    // leaves and the total is 512 again.
    EXPECT_EQ(files.imageCacheBytes(), pinned + 2 * 256);
    auto later = std::make_shared<Widget>();
    EXPECT_EQ(files.findImageFile("b.png", "white", later), cachedB);  // still cached
    // The link keeps removed queries in this map too, so the size grows only when a new one is
    // made.
    const size_t queries = link->queries.size();
    files.findImageFile("a.png", "white", later);  // gone from the cache: asked for again
    EXPECT_EQ(link->queries.size(), queries + 1);
}

}  // namespace
