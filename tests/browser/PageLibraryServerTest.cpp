// The page library end to end: after a login against the data server started by each test, the file
// manager's start tasks and page requests download the library into the user's folder with its digest
// archive; a page changed on the server is fetched again after the digest check; a user file uploaded
// while the link is down reaches the server after the next login; images arrive after their
// placeholder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DataServer.h"
#include "FileTestUtil.h"
#include "browser/ZEFileManager.h"
#include "connect/ZHFCConnectStatus.h"
#include "login/ZESession.h"
#include "market/UserTables.h"
#include "platform/graphics/Image.h"
#include "tests/kit/PageKit.h"

namespace fs = std::filesystem;

namespace {

class PageLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::copy(fs::path(HX_SOURCE_DIR) / "pages", folder.path / "pages", fs::copy_options::recursive);
        // The server's system page is newer than the copy the terminal ships.
        std::ofstream(folder.path / "pages/etc/pages/library/systemwss.xml", std::ios::app) << "<!-- newer -->\n";
        kit::PageKitOptions options;
        options.stocks = 10;
        options.logIn = false;
        options.pageLibrary = folder.path / "pages";
        options.resourceFolder = kit::shippedResources();
        kit = std::make_unique<kit::PageKit>(options);
        manager = &kit->connection();
        server = &kit->server();
        port = kit->loopback().port();
        files = std::make_unique<browser::ZEFileManager>();
        files->setManagerClock({}, false);
    }
    void TearDown() override {
        files.reset();
        kit.reset();
    }
    void stopServer() {
        kit->loopback().stop();
        server = nullptr;
    }
    void startServer(uint16_t atPort) {
        kit->loopback().options().port = atPort;
        std::string error;
        ASSERT_TRUE(kit->loopback().start(error)) << error;
        server = &kit->server();
    }
    bool runUntil(const std::function<bool()>& done) { return kit->waitUntil(done); }
    int connected() const { return kit->connectedCount(); }
    void login() { ASSERT_TRUE(kit->logIn()); }
    std::string user(const std::string& rel) const { return files->currentUsersPath() + "/" + rel; }
    std::string onServer(const std::string& rel) const { return (folder.path / "pages" / rel).string(); }
    // Requests a page and waits for its callback.
    void request(const std::string& page) {
        bool done = false;
        files->requestPageFile(page, std::nullopt, [&](const std::string&) { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; })) << page;
    }

    TempFolder folder{"files"};
    std::unique_ptr<kit::PageKit> kit;
    dataserver::DataServer* server = nullptr;
    uint16_t port = 0;
    connection::ZHFCConnectStatus* manager = nullptr;
    std::unique_ptr<browser::ZEFileManager> files;
};

TEST_F(PageLibrary, DownloadsAfterLoginAndFetchesAChangedPageAfterTheDigestCheck) {
    login();
    files->copyBaseFiles();
    int ended = 0;
    files->doBaseTask([&](const std::string&) { ++ended; });
    ASSERT_TRUE(runUntil([&] { return ended == 4; }));
    // The shipped system page was used at once; the start-up check found the server's newer one and
    // the file the base files lack, and the next request fetches just those.
    browser::ZEFileDownOrUpLoadManager* library = files->downAndUpLoader();
    EXPECT_TRUE(library->record(user("etc/pages/library/systemwss.xml"))->timeOut);
    ASSERT_TRUE(library->timeOutPageFiles(user("etc/pages/library/systemwss.xml")));
    // The folder's files the base files lack (router.xml, the navigation bar's page and the rest of the
    // shipped library folder), with systemwss.xml.
    size_t shipped = 0;
    for (const auto& entry : std::filesystem::directory_iterator(onServer("etc/pages/library")))
        shipped += entry.is_regular_file();
    EXPECT_EQ(library->timeOutPageFiles(user("etc/pages/library/systemwss.xml"))->size(), shipped);
    request(user("etc/pages/library/systemwss.xml"));
    EXPECT_EQ(browser::files::ReadFile(user("etc/pages/library/systemwss.xml")),
              browser::files::ReadFile(onServer("etc/pages/library/systemwss.xml")));
    EXPECT_EQ(browser::files::ReadFile(user("etc/pages/library/router.xml")),
              browser::files::ReadFile(onServer("etc/pages/library/router.xml")));

    request(user("etc/pages/f5/quote.xml?code=600000.SH"));
    EXPECT_EQ(browser::files::ReadFile(user("etc/pages/f5/quote.xml")),
              browser::files::ReadFile(onServer("etc/pages/f5/quote.xml")));
    EXPECT_EQ(browser::files::ReadFile(user("etc/pages/f5/quote.css")),
              browser::files::ReadFile(onServer("etc/pages/f5/quote.css")));
    files->saveFileMD5Info();
    auto archive = browser::md5archive::Read(browser::files::ReadFile(user("filesmd5.arch")).value_or(""));
    ASSERT_TRUE(archive);
    EXPECT_TRUE(archive->count(browser::files::Upper(user("etc/pages/f5/quote.css"))));

    ASSERT_TRUE(browser::files::WriteFileAtomically(onServer("etc/pages/f5/quote.xml"),
                                                    "<page name=\"quote\" v=\"2\"/>"));
    library->realCheckFileTimeOut(false);
    auto record = library->record(user("etc/pages/f5/quote.xml"));
    ASSERT_TRUE(record);
    ASSERT_TRUE(runUntil([&] { return record->timeOut; }));
    EXPECT_FALSE(library->record(user("etc/pages/f5/quote.css"))->timeOut);
    request(user("etc/pages/f5/quote.xml"));
    EXPECT_EQ(browser::files::ReadFile(user("etc/pages/f5/quote.xml")), "<page name=\"quote\" v=\"2\"/>");
    EXPECT_FALSE(record->timeOut);
}

TEST_F(PageLibrary, AUserFileWrittenLocallyReachesTheServerThroughALostLink) {
    login();
    files->copyBaseFiles();
    ASSERT_TRUE(
        browser::files::WriteFileAtomically(user("serialize/appsession.xml"), "<appsession mine=\"1\"/>"));

    const uint16_t oldPort = port;
    stopServer();
    ASSERT_TRUE(runUntil([&] { return manager->linkState() == 0; }));
    files->uploadPageSerializeFiles();
    auto record = files->downAndUpLoader()->record(user("serialize/appsession.xml"));
    ASSERT_TRUE(record && record->uploadPending);
    files->saveFileMD5Info();  // the pending mark is kept for the next run

    startServer(oldPort);
    ASSERT_FALSE(HasFatalFailure()) << "the old port is taken";
    nettest::ClockPassing passing(kit->clock());
    for (int tick = 0; tick < 40 && connected() < 2; ++tick) {
        manager->needsDisplayTime();
        platform::RunLoop::main().runUntil([&] { return connected() >= 2; }, 250);
    }
    ASSERT_EQ(connected(), 2);
    ASSERT_TRUE(runUntil([&] { return manager->getUploadBufferItems() == 0; }));
    auto stored = server->userTables()->select("userdb.user/serialize",
                                               {login::ZESession::defaultSession().userInnerID()});
    ASSERT_TRUE(stored.ok) << stored.error;
    ASSERT_EQ(stored.rows.size(), 1u);
    EXPECT_EQ(stored.text(0, "FileName"), "appsession.xml");

    // The check finds the upload on the server and settles the record.
    files->downAndUpLoader()->realCheckFileTimeOut(false);
    ASSERT_TRUE(runUntil([&] { return !record->uploadPending; }));
    EXPECT_FALSE(record->timeOut);

    // Another terminal (no local copy, no records) gets the user's file back.
    files->resetDownAndUpLoader();
    fs::remove(user("filesmd5.arch"));
    fs::remove(user("serialize/appsession.xml"));
    bool done = false;
    files->downAndUpLoader()->downloadUserFile(user("serialize/appsession.xml"), "serialize",
                                               [&](const std::string&) { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(browser::files::ReadFile(user("serialize/appsession.xml")), "<appsession mine=\"1\"/>");
}

TEST_F(PageLibrary, FormulasGoUpAndComeBackAndTheShippedOnesComeFromTheLibrary) {
    login();
    files->copyBaseFiles();
    browser::ZEFileDownOrUpLoadManager* library = files->downAndUpLoader();
    files->uploadFormulaFile("USER.1.15", {{"name", "MYMA"}, {"indextype", "1"}, {"formula", "M:MA(C,3);"}});
    const std::string path = library->getFormulaFilePath("USER.1.15");
    const auto written = browser::files::ReadFile(path);
    ASSERT_TRUE(written);
    ASSERT_TRUE(runUntil([&] { return manager->getUploadBufferItems() == 0; }));

    // Gone here: fetched back from the user's formulas.
    files->resetDownAndUpLoader();
    std::filesystem::remove(path);
    std::filesystem::remove(user("filesmd5.arch"));
    bool done = false;
    files->downloadFormulaFile("USER.1.15", [&](const std::string&) { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(browser::files::ReadFile(path), written);

    done = false;
    files->downloadFormulaFile("MA", [&](const std::string&) { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(browser::files::ReadFile(files->downAndUpLoader()->getFormulaFilePath("MA")),
              browser::files::ReadFile(onServer("formulas/MA.xml")));
}

class Widget : public browser::ZEImageUser {
  public:
    void imageDownLoadFinished(const std::shared_ptr<platform::Image>& image) override {
        told.push_back(image);
    }
    std::vector<std::shared_ptr<platform::Image>> told;
};

TEST_F(PageLibrary, ImagesShowThePlaceholderUntilTheFileArrives) {
    login();
    files->copyBaseFiles();
    auto a = std::make_shared<Widget>(), b = std::make_shared<Widget>();
    auto placeholder = files->findImageFile("up.png", "white", a);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->pixelWidth(), 4);
    EXPECT_EQ(files->findImageFile("up.png", "white", b), placeholder);
    ASSERT_TRUE(runUntil([&] { return a->told.size() == 1 && b->told.size() == 1; }));
    EXPECT_EQ(a->told[0]->pixelWidth(), 8);
    EXPECT_EQ(a->told[0], b->told[0]);
    EXPECT_EQ(browser::files::ReadFile(user("etc/images/white/up.png")),
              browser::files::ReadFile(onServer("etc/images/white/up.png")));
}

// A hostile page library on the server: a folder of more files than one answer may bring, names with
// line breaks, and files named like the user's own at the library's root and in a folder named like
// one of the user's (a file larger than one file may be is refused as the unit tests show). The user's own
// files stay as they were, nothing refused reaches the disk, and the terminal goes on fetching pages.
TEST_F(PageLibrary, AHostileLibraryWritesNothingItWasRefusedFor) {
    // Plain writes: a library of thousands of files flushed one by one would take seconds.
    auto put = [](const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    };
    for (size_t i = 0; i <= browser::ZEFileDownOrUpLoadManager::kMaxAnswerFiles; ++i)
        put(onServer("etc/pages/many/f" + std::to_string(i) + ".xml"), "<page/>");
    put(onServer("etc/pages/names/a\nb.xml"), "<page/>");
    put(onServer("etc/pages/names/ok.xml"), "<ok/>");
    for (const char* rel :
         {"versionfile.txt", "filesmd5.arch", "serialize/appsession.xml", "serialize/etc.xml"})
        put(onServer(rel), "theirs");

    login();
    files->copyBaseFiles();
    put(user("serialize/appsession.xml"), "<appsession mine=\"1\"/>");
    files->saveFileMD5Info();
    std::map<std::string, std::optional<std::string>> mine;
    for (const char* rel : {"versionfile.txt", "filesmd5.arch", "serialize/appsession.xml"})
        mine[rel] = browser::files::ReadFile(user(rel));

    request(user("getc.xml"));  // once fetched the library's root into the user's folder
    request(user("serialize/etc.xml"));
    request(user("etc/pages/many/f0.xml"));
    request(user("etc/pages/names/ok.xml"));

    for (const auto& [rel, content] : mine) EXPECT_EQ(browser::files::ReadFile(user(rel)), content) << rel;
    EXPECT_FALSE(fs::exists(user("etc/pages/many")));
    EXPECT_FALSE(fs::exists(user("etc/pages/names/a\nb.xml")));
    EXPECT_EQ(browser::files::ReadFile(user("etc/pages/names/ok.xml")), "<ok/>");
    request(user("etc/pages/f5/quote.xml"));
    EXPECT_EQ(browser::files::ReadFile(user("etc/pages/f5/quote.xml")),
              browser::files::ReadFile(onServer("etc/pages/f5/quote.xml")));
}

}  // namespace
