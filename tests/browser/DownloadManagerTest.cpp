// The page-library manager against a scripted link: page and saved-state fetches, the completion and
// time-out rules, hostile names, digests, single-file waiters, uploads and the digest check.
#include <gtest/gtest.h>

#include <algorithm>

#include "FileTestUtil.h"

namespace {

class DownloadManager : public ::testing::Test {
  protected:
    void SetUp() override {
        user = folder.path / "users" / "demo";
        std::filesystem::create_directories(user);
        make();
    }
    void make() {
        manager.reset();
        link = std::make_shared<FakeLink>();
        manager = std::make_unique<browser::ZEFileDownOrUpLoadManager>(PathsIn(user), link, false,
                                                                       [this] { return nowUs; });
    }
    std::string page(const std::string& rel) const { return (user / "etc/pages" / rel).string(); }
    browser::ZEFileDownOrUpLoadManager::Callback record(std::vector<std::string>* calls) {
        return [calls](const std::string& s) { calls->push_back(s); };
    }
    void write(const std::string& path, const std::string& content) {
        ASSERT_TRUE(browser::files::WriteFileAtomically(path, content));
    }

    TempFolder folder{"files"};
    std::filesystem::path user;
    int64_t nowUs = 1'700'000'000'000'000;
    std::shared_ptr<FakeLink> link;
    std::unique_ptr<browser::ZEFileDownOrUpLoadManager> manager;
};

TEST_F(DownloadManager, BasePathStripsTheUserFolderAndQueryPathQuotesEachFolder) {
    EXPECT_EQ(manager->basePathFromFullPath(page("f5/quote.xml?x=1")), "/etc/pages/f5/quote.xml");
    // Keys are upper-cased; the prefix still matches.
    EXPECT_EQ(manager->basePathFromFullPath(browser::files::Upper(page("f5/quote.xml"))),
              "/ETC/PAGES/F5/QUOTE.XML");
    // A login name elsewhere in the path is not the user folder.
    EXPECT_FALSE(manager->basePathFromFullPath("/tmp/demo/etc/pages/a.xml"));
    EXPECT_FALSE(manager->basePathFromFullPath(user.string() + "x/etc/a.xml"));
    EXPECT_EQ(manager->constructQueryPath("/etc/pages/f5/quote.xml"),
              "'ZFT_MAC_CONFIG_6_2_1'/'etc'/'pages'/'f5'");
}

TEST_F(DownloadManager, FirstRequestFetchesTheFolderThenCurrentCopiesAnswerAtOnce) {
    std::vector<std::string> calls;
    manager->downloadPageFile(page("f5/quote.xml?code=1"), std::nullopt, record(&calls));
    ASSERT_EQ(link->open(), std::vector<std::string>{"select FileName,Content,MD5,LastModifyDate from "
                                                     "zdatastore.pagelibrary/filelist/... fixed "
                                                     "'ZFT_MAC_CONFIG_6_2_1'/'etc'/'pages'/'f5'"});
    EXPECT_TRUE(calls.empty());
    link->answer(link->last(), FilesAnswer({{"quote.xml", "<page/>"}, {"quote.css", "a{}"}}));
    EXPECT_TRUE(calls.empty());  // from the main queue, not inside the answer
    RunPosted();
    EXPECT_EQ(calls, std::vector<std::string>{page("f5/quote.xml?code=1")});
    EXPECT_EQ(browser::files::ReadFile(page("f5/quote.css")), "a{}");
    auto r = manager->record(page("f5/quote.css"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->fileMD5, browser::ZEMD5Generator::generatorMD5("a{}"));
    EXPECT_EQ(r->lastModifyDate, "2026-01-02 03:04:05");
    EXPECT_TRUE(link->open().empty());
    EXPECT_TRUE(manager->inFlight().empty());

    manager->downloadPageFile(page("f5/quote.xml"), std::nullopt, record(&calls));
    EXPECT_EQ(calls.size(), 2u);  // inside the call
    EXPECT_EQ(link->queries.size(), 1u);
}

TEST_F(DownloadManager, HostileNamesFromTheServerWriteNothingOutsideTheFolder) {
    for (const std::string name : {"../x", "/etc/x", "a/../../b", "..", "a\\..\\b"}) {
        std::vector<std::string> calls;
        manager->downloadPageFile(page("f5/quote.xml"), std::nullopt, record(&calls));
        link->answer(link->last(), FilesAnswer({{name, "evil"}, {"quote.xml", "<page/>"}}));
        RunPosted();
        EXPECT_EQ(calls.size(), 1u) << name;
        size_t written = 0;
        for (auto& e : std::filesystem::recursive_directory_iterator(folder.path)) {
            if (!e.is_regular_file()) continue;
            ++written;
            EXPECT_EQ(e.path().parent_path(), user / "etc/pages/f5") << name;
        }
        EXPECT_EQ(written, 1u) << name;
        EXPECT_FALSE(std::filesystem::exists("/etc/x") && browser::files::ReadFile("/etc/x") == "evil");
        std::filesystem::remove_all(user / "etc");
        make();
    }
}

// A served name that is already a link in the folder, to a file outside the library, is not written
// through; the folder's new files arrive whole, and a file already there is replaced.
TEST_F(DownloadManager, ANameThatIsALinkOutOfTheLibraryIsNotWrittenThrough) {
    const auto pages = user / "etc/pages/f5";
    std::filesystem::create_directories(pages);
    write((folder.path / "outside.txt").string(), "kept");
    std::filesystem::create_symlink(folder.path / "outside.txt", pages / "quote.css");
    write((pages / "old.xml").string(), "old");
    std::vector<std::string> calls;
    manager->downloadPageFile(page("f5/quote.xml"), std::nullopt, record(&calls));
    link->answer(link->last(),
                 FilesAnswer({{"quote.css", "evil"}, {"quote.xml", "<page/>"}, {"old.xml", "new"}}));
    RunPosted();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(browser::files::ReadFile((folder.path / "outside.txt").string()), "kept");
    EXPECT_EQ(browser::files::ReadFile((pages / "quote.xml").string()), "<page/>");
    EXPECT_EQ(browser::files::ReadFile((pages / "old.xml").string()), "new");
    EXPECT_EQ(manager->record((pages / "quote.css").string()), nullptr);
    EXPECT_NE(manager->record((pages / "quote.xml").string()), nullptr);
}

// A file of the folder that cannot be written (a folder holds its name) leaves no part of it behind
// and no record, so the next request fetches it again; the files around it arrive whole.
TEST_F(DownloadManager, AFileThatCannotBeWrittenLeavesNothingHalfWrittenAndIsFetchedAgain) {
    std::filesystem::create_directories(page("f5/b.xml"));
    std::vector<std::string> calls;
    manager->downloadPageFile(page("f5/a.xml"), std::nullopt, record(&calls));
    link->answer(link->last(), FilesAnswer({{"a.xml", "A"}, {"b.xml", "B"}, {"c.xml", "C"}}));
    RunPosted();
    EXPECT_EQ(calls.size(), 1u);
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(user / "etc/pages/f5"))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.xml", "b.xml", "c.xml"}));  // b.xml is still the folder
    EXPECT_EQ(browser::files::ReadFile(page("f5/a.xml")), "A");
    EXPECT_EQ(browser::files::ReadFile(page("f5/c.xml")), "C");
    EXPECT_TRUE(manager->record(page("f5/a.xml")));
    EXPECT_FALSE(manager->record(page("f5/b.xml")));

    const size_t sent = link->queries.size();
    manager->downloadPageFile(page("f5/b.xml"), std::nullopt, record(&calls));
    EXPECT_EQ(link->queries.size(), sent + 1);
}

TEST_F(DownloadManager, ContentThatDoesNotMatchItsDigestKeepsTheLocalCopyAndStaysTimedOut) {
    write(page("f5/quote.xml"), "old");
    manager->addFileMD5Info(page("f5/quote.xml"));
    manager->record(page("f5/quote.xml"))->timeOut = true;
    std::vector<std::string> calls;
    manager->downloadPageFile(page("f5/quote.xml"), std::nullopt, record(&calls));
    browser::FileAnswer a = FilesAnswer({{"quote.xml", "new"}});
    a.rows[0][2] = browser::ZEMD5Generator::generatorMD5("something else");
    link->answer(link->last(), a);
    RunPosted();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(browser::files::ReadFile(page("f5/quote.xml")), "old");
    EXPECT_TRUE(manager->record(page("f5/quote.xml"))->timeOut);
}

TEST_F(DownloadManager, TimeOutListLimitsTheFetchAndEmptiesAsFilesArrive) {
    write(page("f5/a.xml"), "a");
    manager->addFileMD5Info(page("f5/a.xml"));
    manager->realCheckFileTimeOut(false);
    ASSERT_EQ(link->open(browser::FileQueryLink::kTimeOutCheck).size(), 1u);
    browser::FileAnswer check;
    check.hasData = true;
    check.fields = 2;
    check.rows = {
        {"a.xml", "changed"}, {"b.xml", "new"}, {"../x", "new"}, {"/etc/x", "new"}, {"a/../../b", "new"}};
    link->answer(link->last(), check);
    EXPECT_TRUE(manager->record(page("f5/a.xml"))->timeOut);
    ASSERT_EQ(manager->timeOutPageFiles(page("f5/a.xml"))->size(), 2u);

    manager->downloadPageFile(page("f5/a.xml"), std::nullopt, [](const std::string&) {});
    std::string statement = link->queries[link->last()].statement;
    EXPECT_TRUE(statement.ends_with(" where filename in ( 'a.xml' , 'b.xml'  )")) << statement;
    link->answer(link->last(), FilesAnswer({{"a.xml", "A"}, {"b.xml", "B"}}));
    EXPECT_TRUE(manager->timeOutPageFiles(page("f5/a.xml"))->empty());
    EXPECT_FALSE(manager->record(page("f5/a.xml"))->timeOut);
}

TEST_F(DownloadManager, SecondRequestWaitsAndSlowFetchesFallBackAfterThreeSeconds) {
    // The second page has a local copy: it is shown while its folder is fetched for the first.
    std::filesystem::create_directories(user / "etc/pages/f5");
    write(page("f5/b.xml"), "<page/>");
    std::vector<std::string> calls;
    manager->downloadPageFile(page("f5/a.xml"), std::nullopt, record(&calls));
    manager->downloadPageFile(page("f5/b.xml"), std::nullopt, record(&calls));
    EXPECT_EQ(link->open().size(), 1u);  // one fetch for the folder
    manager->checkDownTimeOut();         // the waiter is settled by the next pass
    RunPosted();
    EXPECT_EQ(calls, std::vector<std::string>{page("f5/b.xml")});

    nowUs += browser::ZEFileDownOrUpLoadManager::kPageTimeOutUs - 1;
    manager->checkDownTimeOut();
    RunPosted();
    EXPECT_EQ(calls.size(), 1u);
    nowUs += 1;
    manager->checkDownTimeOut();
    RunPosted();
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_TRUE(link->open().empty());  // a late answer finds no query
    EXPECT_EQ(manager->queuedTasks(), 0u);
}

// A page with no local copy, asked for while its folder is fetched for another page, waits for that
// fetch: called back at once it would open as a missing page.
TEST_F(DownloadManager, APageWithNoLocalCopyWaitsForItsFolderFetchedForAnother) {
    std::vector<std::string> calls;
    bool thereWhenCalled = false;
    manager->downloadPageFile(page("f5/a.xml"), std::nullopt, record(&calls));
    manager->downloadPageFile(page("f5/b.xml"), std::nullopt, [&](const std::string& s) {
        calls.push_back(s);
        thereWhenCalled = std::filesystem::is_regular_file(page("f5/b.xml"));
    });
    EXPECT_EQ(link->open().size(), 1u);
    manager->checkDownTimeOut();
    RunPosted();
    EXPECT_TRUE(calls.empty());
    link->answer(link->last(), FilesAnswer({{"a.xml", "<page/>"}, {"b.xml", "<page/>"}}));
    RunPosted();
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_TRUE(thereWhenCalled);
    EXPECT_EQ(manager->queuedTasks(), 0u);
}

TEST_F(DownloadManager, SavedStateIsFetchedOnceAndAnEmptyPageAnswerCompletesAtOnce) {
    const std::string state = (user / "serialize/quote.xml").string();
    std::vector<std::string> calls;
    manager->downloadPageFile(page("f5/quote.xml"), state, record(&calls));
    ASSERT_EQ(link->open().size(), 2u);
    EXPECT_EQ(
        link->open()[1],
        "select FileName,Content,MD5 from userdb.user/serialize fixed '1001' where filename = 'quote.xml'");
    const int64_t pageQuery = link->last() - 1;
    link->answer(link->last(), FilesAnswer({{"quote.xml", "<state/>"}}));
    link->answer(pageQuery, browser::FileAnswer{});  // empty: use the local files
    RunPosted();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(browser::files::ReadFile(state), "<state/>");
    EXPECT_EQ(manager->record(state)->uploadAbleFile, 1);

    // The page is still unknown, so it is fetched again, but the saved state never is.
    manager->downloadPageFile(page("f5/quote.xml"), state, record(&calls));
    EXPECT_EQ(link->open().size(), 1u);
}

// A current page is answered inside the call only when its saved state is current too (or fetched, or
// not the manager's to fetch).
TEST_F(DownloadManager, ACurrentPageWaitsForASavedStateThatIsNotCurrent) {
    write(page("f5/a.xml"), "<page/>");
    manager->addFileMD5Info(page("f5/a.xml"));
    const std::string state = (user / "serialize/a.xml").string();
    std::vector<std::string> calls;
    manager->downloadPageFile(page("f5/a.xml"), state, record(&calls));
    ASSERT_EQ(link->open().size(), 1u);  // the saved state only
    EXPECT_TRUE(calls.empty());
    link->answer(link->last(), FilesAnswer({{"a.xml", "<state/>"}}));
    RunPosted();
    EXPECT_EQ(calls.size(), 1u);

    manager->downloadPageFile(page("f5/a.xml"), state, record(&calls));
    EXPECT_EQ(calls.size(), 2u);
    write((user / "versionfile.txt").string(), "mine");
    manager->downloadPageFile(page("f5/a.xml"), (user / "versionfile.txt").string(), record(&calls));
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(link->queries.size(), 1u);
}

TEST_F(DownloadManager, EveryWaiterOnASingleFileFinishesOnAnswerOrTimeOut) {
    const std::string image = (user / "etc/images/white/up.png").string();
    std::vector<std::string> calls;
    manager->downloadImageFile(image, record(&calls));
    manager->downloadImageFile(image, record(&calls));
    ASSERT_EQ(link->open().size(), 1u);
    EXPECT_EQ(link->open()[0],
              "select FileName,Content,MD5,LastModifyDate from zdatastore.pagelibrary/filelist/... fixed "
              "'ZFT_MAC_CONFIG_6_2_1'/'etc'/'images'/'white' where filename ='up.png'");
    link->answer(link->last(), FilesAnswer({{"up.png", "PNG"}}));
    RunPosted();
    EXPECT_EQ(calls, (std::vector<std::string>{image, image}));
    EXPECT_EQ(browser::files::ReadFile(image), "PNG");
    manager->downloadImageFile(image, record(&calls));
    EXPECT_EQ(calls.size(), 3u);  // current: at once

    // A fetch nobody answers ends at its time-out, for every waiter.
    const std::string other = (user / "etc/images/white/down.png").string();
    manager->downloadImageFile(other, record(&calls));
    manager->downloadImageFile(other, record(&calls));
    nowUs += browser::ZEFileDownOrUpLoadManager::kSingleFileTimeOutUs;
    manager->checkDownTimeOut();
    RunPosted();
    EXPECT_EQ(calls.size(), 5u);
    EXPECT_TRUE(manager->inFlight().empty());
}

TEST_F(DownloadManager, UserFilesBatchAndFormulasChooseTheirStatements) {
    const std::string fresh = (user / "serialize/appsession.xml").string();
    const std::string missing = (user / "serialize/rainbowbar.xml").string();
    write(fresh, "x");
    manager->addFileMD5Info(fresh);
    std::vector<std::string> calls;
    const int before = link->commits[browser::FileQueryLink::kDownload];
    manager->batchDownloadUserFile({fresh, missing}, "serialize", record(&calls));
    EXPECT_EQ(calls, std::vector<std::string>{fresh});
    EXPECT_EQ(link->commits[browser::FileQueryLink::kDownload], before + 1);
    EXPECT_EQ(link->open(),
              std::vector<std::string>{"select FileName,Content,MD5 from userdb.user/serialize fixed "
                                       "'1001' where filename = 'rainbowbar.xml'"});
    link->answer(link->last(), browser::FileAnswer{});  // none on the server: the local file stays in use
    RunPosted();
    EXPECT_EQ(calls.size(), 2u);

    manager->downloadFormulaFile("USER.1.15", record(&calls));
    EXPECT_EQ(
        link->queries[link->last()].statement,
        "tree id,formula,md5 from USERDATADB.USER/indexformula2 fixed '1001' leaf formula expand all where "
        "id = 'USER.1.15' option(filter_tree_data)");
    browser::FileAnswer tree;
    tree.hasData = true;
    tree.fields = 3;
    tree.rows = {{"", "", ""},
                 {"USER.1.15", "<formula/>", browser::ZEMD5Generator::generatorMD5("<formula/>")}};
    link->answer(link->last(), tree);
    EXPECT_EQ(browser::files::ReadFile(manager->getFormulaFilePath("USER.1.15")), "<formula/>");
    manager->downloadFormulaFile("MA", record(&calls));
    EXPECT_NE(link->queries[link->last()].statement.find("indexformula.FormulaLibrary/indexformula fixed "
                                                         "'ZFT_MAC_CONFIG_6_2_1'"),
              std::string::npos);
}

TEST_F(DownloadManager, ArchiveRoundTripsAndUnreadableArchivesStartEmpty) {
    const std::string a = (user / "serialize/a.xml").string();
    write(a, "a");
    manager->addFileMD5Info(a);
    auto r = manager->record("/" + browser::files::Upper(a.substr(1)));  // letter case of the path ignored
    ASSERT_TRUE(r);
    r->fileUseDate = 123456;
    r->preFileMD5 = "pre";
    r->timeOut = true;
    r->uploadPending = true;
    ASSERT_TRUE(manager->saveMD5File(PathsIn(user).archivePath));
    make();
    auto back = manager->record(a);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fileMD5, browser::ZEMD5Generator::generatorMD5("a"));
    EXPECT_EQ(back->fileUseDate, 123456);
    EXPECT_EQ(back->preFileMD5, "pre");
    EXPECT_TRUE(back->timeOut);
    EXPECT_TRUE(back->uploadPending);
    EXPECT_EQ(back->localPath, a);

    write(PathsIn(user).archivePath, "not an archive");
    make();
    EXPECT_TRUE(manager->md5OfFiles().empty());
}

TEST_F(DownloadManager, UploadsMarkRecordsPendingUntilTheServerHoldsThemAndRetryFailures) {
    const std::string a = (user / "serialize/it’s.xml").string();
    const std::string same = (user / "serialize/same.xml").string();
    write(a, "changed");
    write(same, "same");
    manager->addFileMD5Info(same);
    manager->uploadSerializeFiles();
    ASSERT_EQ(link->uploads.size(), 1u);  // the unchanged file is not sent
    const FakeLink::Upload& u = link->uploads[0];
    EXPECT_EQ(
        u.statement.find("update userdb.user/serialize  fixed '{_UserInnerID}' set FileName(327762|256)"),
        0u);
    EXPECT_NE(u.statement.find("Content(262258|7)=Content"), std::string::npos);
    EXPECT_EQ(u.cells.at("FileName"), "it's.xml");
    EXPECT_EQ(u.cells.at("MD5"), browser::ZEMD5Generator::generatorMD5("changed"));
    EXPECT_EQ(u.cells.at("Size").size(), 8u);
    EXPECT_EQ(u.cells.at("version"), "6.2.1");
    auto r = manager->record(a);
    ASSERT_TRUE(r && r->uploadPending);

    // The upload fails: the next check sends it again, and the server's old digest does not time the
    // user's copy out.
    u.onFail("link lost");
    manager->realCheckFileTimeOut(false);
    ASSERT_EQ(link->uploads.size(), 2u);
    ASSERT_EQ(link->open(browser::FileQueryLink::kTimeOutCheck).size(), 1u);
    EXPECT_EQ(link->open(browser::FileQueryLink::kTimeOutCheck)[0].find(
                  "select FileName,md5 from userdb.user/serialize fixed "
                  "'1001' where filename in("),
              0u);
    browser::FileAnswer check;
    check.hasData = true;
    check.rows = {{browser::files::Upper("it’s.xml"), "someone else's"}};
    link->answer(link->last(), check);
    EXPECT_FALSE(r->timeOut);
    EXPECT_TRUE(r->uploadPending);
    // Once the server holds the upload, the record is settled.
    manager->realCheckFileTimeOut(false);
    check.rows = {{browser::files::Upper("it’s.xml"), r->fileMD5}};
    link->answer(link->last(), check);
    EXPECT_FALSE(r->uploadPending);
    EXPECT_FALSE(r->timeOut);
}

TEST_F(DownloadManager, DigestCheckGroupsFoldersAndPausesOnlyForItsOwnQueries) {
    for (const char* rel : {"etc/images/white/a.png", "etc/images/white/b.png", "etc/images/white/sub/c.png",
                            "etc/images/white/d.png"}) {
        write((user / rel).string(), rel);
        manager->addFileMD5Info((user / rel).string());
    }
    manager->record((user / "etc/images/white/d.png").string())->timeOut = true;  // in no pass
    manager->realCheckFileTimeOut(false);
    auto sent = link->open(browser::FileQueryLink::kTimeOutCheck);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].ends_with("where filename in ('A.PNG' ,'B.PNG' )")) << sent[0];
    EXPECT_TRUE(sent[1].ends_with("where filename in ('C.PNG' )")) << sent[1];

    // While its queries are out, a pass does nothing; after the time limit it asks again.
    manager->realCheckFileTimeOut(false);
    EXPECT_EQ(link->open(browser::FileQueryLink::kTimeOutCheck).size(), 2u);
    nowUs += browser::ZEFileDownOrUpLoadManager::kCheckAnswerLimitUs;
    manager->realCheckFileTimeOut(false);
    EXPECT_EQ(link->open(browser::FileQueryLink::kTimeOutCheck).size(), 4u);

    // Recent use: two days ago is in the start-up pass, four days ago is not; the callback waits for
    // every answer.
    make();
    const std::string a = (user / "etc/images/white/a.png").string();
    const std::string b = (user / "serialize/s.xml").string();
    write(b, "s");
    manager->addFileMD5Info(a);
    manager->addFileMD5Info(b);
    manager->record(a)->fileUseDate = nowUs / 1000 - 2 * 86'400'000;
    manager->record(b)->fileUseDate = nowUs / 1000 - 4 * 86'400'000;
    int called = 0;
    manager->checkRecentUseFileTimeOutFlag([&](const std::string& s) {
        EXPECT_EQ(s, "");
        ++called;
    });
    ASSERT_EQ(link->open(browser::FileQueryLink::kTimeOutCheck).size(), 1u);
    EXPECT_EQ(called, 0);
    link->answer(link->last(), browser::FileAnswer{});
    EXPECT_EQ(called, 1);
}

// A page request is taken only for a page of the page library, in exactly its own folder: a path that
// merely mentions "etc" once let an answer replace the user's own files.
TEST_F(DownloadManager, APathThatOnlyMentionsEtcFetchesNothing) {
    for (const char* rel : {"serialize/appsession.xml", "versionfile.txt", "filesmd5.arch"})
        write((user / rel).string(), "mine");
    std::filesystem::create_directories(user / "etc/pages");
    std::filesystem::create_directories(folder.path / "elsewhere");
    std::filesystem::create_symlink(folder.path / "elsewhere", user / "etc/pages/out");
    const std::string u = user.string();
    for (const std::string& page :
         {u + "/getc.xml", u + "/serialize/etc.xml", u + "/x_etc/a.xml",
          u + "/etc/../serialize/appsession.xml", u + "/etc/pages/../../versionfile.txt",
          u + "/etc//pages/a.xml", u + "/etc/pages/out/a.xml", (folder.path / "etc/pages/a.xml").string(),
          u + "/etc/pages/a\nb.xml", u + "/etc/pages\\..\\..\\x.xml"}) {
        std::vector<std::string> calls;
        manager->downloadPageFile(page, std::nullopt, record(&calls));
        EXPECT_EQ(calls, std::vector<std::string>{page}) << page;  // at once: the local file, if any
        EXPECT_TRUE(link->queries.empty()) << page;
    }
    // A saved state outside the serialize folder is left out; the page is still fetched.
    std::vector<std::string> calls;
    manager->downloadPageFile(page("f5/a.xml"), (user / "versionfile.txt").string(), record(&calls));
    EXPECT_EQ(link->open().size(), 1u);
    link->answer(link->last(), FilesAnswer({{"a.xml", "A"}}));
    RunPosted();
    EXPECT_EQ(calls.size(), 1u);
    for (const char* rel : {"serialize/appsession.xml", "versionfile.txt", "filesmd5.arch"})
        EXPECT_EQ(browser::files::ReadFile((user / rel).string()), "mine") << rel;
}

// Each answer of the server is bounded: too many files, too many bytes in all, a file too large, one
// without a digest or a name with control characters write nothing of what was refused.
TEST_F(DownloadManager, HostileAnswersWriteNothingOfWhatTheyWereRefusedFor) {
    using M = browser::ZEFileDownOrUpLoadManager;
    std::vector<std::pair<std::string, std::string>> many;
    for (size_t i = 0; i <= M::kMaxAnswerFiles; ++i) many.push_back({"f" + std::to_string(i) + ".xml", "x"});
    std::vector<std::pair<std::string, std::string>> heavy;
    for (int i = 0; i < 5; ++i)
        heavy.push_back({"h" + std::to_string(i) + ".xml", std::string(13 << 20, 'h')});
    browser::FileAnswer noDigest = FilesAnswer({{"a.xml", "A"}, {"b.xml", "B"}});
    noDigest.rows[1][2].clear();
    const struct {
        const char* what;
        browser::FileAnswer answer;
        std::vector<std::string> written;
    } cases[] = {
        {"too many files", FilesAnswer(many), {}},
        {"too many bytes", FilesAnswer(heavy), {}},
        {"a file too large",
         FilesAnswer({{"big.xml", std::string(M::kMaxFileBytes + 1, 'b')}, {"a.xml", "A"}}),
         {"a.xml"}},
        {"no digest", noDigest, {"a.xml"}},
        {"control characters",
         FilesAnswer({{"a\nb.xml", "x"}, {"c\rd.xml", "x"}, {"\x1b[31m.xml", "x"}, {"ok.xml", "x"}}),
         {"ok.xml"}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(user / "etc");
        make();
        std::vector<std::string> calls;
        manager->downloadPageFile(page("f5/a.xml"), std::nullopt, record(&calls));
        link->answer(link->last(), c.answer);
        RunPosted();
        EXPECT_EQ(calls.size(), 1u) << c.what;
        std::vector<std::string> names;
        if (std::filesystem::exists(user / "etc/pages/f5"))
            for (auto& e : std::filesystem::directory_iterator(user / "etc/pages/f5"))
                names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.written) << c.what;
        EXPECT_EQ(manager->md5OfFiles().size(), c.written.size()) << c.what;
    }
    // A user file without a digest keeps the local copy.
    const std::string state = (user / "serialize/state.xml").string();
    write(state, "mine");
    manager->downloadUserFile(state, "serialize", [](const std::string&) {});
    browser::FileAnswer empty = FilesAnswer({{"state.xml", "theirs"}});
    empty.rows[0][2].clear();
    link->answer(link->last(), empty);
    EXPECT_EQ(browser::files::ReadFile(state), "mine");
}

// A user file comes only from the answer's row that names it (a server that answers the user's whole
// table, or rows in another order, puts no other file's bytes under the name).
TEST_F(DownloadManager, AUserFileIsTakenOnlyFromTheRowThatNamesIt) {
    const std::string drawing = (user / "chartdrawer/600000.SH_kline_day.dat").string();
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> rows;
        std::optional<std::string> written;
    };
    const std::string bytes("keyvalversion1.0\0\0\0\0\x01", 21);
    const Case cases[] = {
        {"another file first", {{"000001.SZ_kline_day.dat", "other"}, {"600000.SH_KLINE_DAY.dat", bytes}}, bytes},
        {"only other files", {{"000001.SZ_kline_day.dat", "other"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(user / "chartdrawer");
        std::filesystem::create_directories(user / "chartdrawer");
        make();
        std::vector<std::string> calls;
        manager->downloadChartDrawerFile(drawing, record(&calls));
        link->answer(link->last(), FilesAnswer(c.rows));
        RunPosted();
        EXPECT_EQ(calls, std::vector<std::string>{drawing}) << c.what;
        EXPECT_EQ(browser::files::ReadFile(drawing), c.written) << c.what;
        EXPECT_EQ(manager->record(drawing) != nullptr, c.written.has_value()) << c.what;
    }
}

// The digest archive is read like any outside input: records of files outside the user's folders are
// dropped, so no check uploads such a file and no index type deletes it.
TEST_F(DownloadManager, ArchiveRecordsOfOtherFilesAreDropped) {
    const std::string outside = (folder.path / "USER.2.1.xml").string();
    const std::string other = (folder.path / "users/other/serialize/USER.2.2.xml").string();
    const std::string version = (user / "versionfile.txt").string();
    const std::string formula = (user / "formulas/USER.2.3.xml").string();
    const std::string state = (user / "serialize/s.xml").string();
    for (const std::string& f : {outside, other, version, formula, state}) write(f, "keep");
    browser::ZEFileMD5Table planted;
    auto add = [&](const std::string& path, const std::string& key) {
        auto r = browser::ZEFileMD5Info::initWithMD5("0123456789abcdef0123456789abcdef");
        r->localPath = path;
        r->uploadPending = true;
        r->uploadAbleFile = 1;
        planted[key] = r;
    };
    // Through a folder that links out, and a file that does.
    std::filesystem::create_directories(user / "etc/pages");
    std::filesystem::create_symlink(folder.path / "users/other", user / "etc/pages/out");
    std::filesystem::create_symlink(outside, user / "serialize/link.xml");
    const std::string linkedFolder = (user / "etc/pages/out/serialize/USER.2.2.xml").string();
    const std::string linkedFile = (user / "serialize/link.xml").string();
    add(linkedFolder, browser::files::Upper(linkedFolder));
    add(linkedFile, browser::files::Upper(linkedFile));
    add(outside, browser::files::Upper(outside));
    add(other, browser::files::Upper(other));
    add(version, browser::files::Upper(version));
    add(outside, browser::files::Upper(state + "x"));  // a key that is not its path
    add(formula, browser::files::Upper(formula));
    add(state, browser::files::Upper(state));
    write(PathsIn(user).archivePath, browser::md5archive::Write(planted));
    make();
    std::vector<std::string> kept;
    for (const auto& [key, r] : manager->md5OfFiles()) kept.push_back(r->localPath);
    EXPECT_EQ(kept, (std::vector<std::string>{formula, state}));
    manager->realCheckFileTimeOut(false);  // sends the pending uploads again
    std::vector<std::string> sent;
    for (const auto& u : link->uploads) sent.push_back(u.cells.at("FileName"));
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"USER.2.3.xml", "s.xml"}));
    manager->deleteIndexType("2");
    EXPECT_FALSE(std::filesystem::exists(formula));
    for (const std::string& f : {outside, other, version, state})
        EXPECT_EQ(browser::files::ReadFile(f), "keep") << f;
    // Nor can a record be added for them.
    manager->addFileMD5Info(outside);
    manager->addFileMD5Info(version);
    EXPECT_FALSE(manager->record(outside));
    EXPECT_FALSE(manager->record(version));
}

// Names and ids from the server go into the terminal's own queries only quoted as the provider quotes
// values; one that a literal cannot carry sends nothing.
TEST_F(DownloadManager, ServerValuesAreQuotedInTheQueriesTheyReach) {
    write(page("f5/a.xml"), "a");
    manager->addFileMD5Info(page("f5/a.xml"));
    manager->realCheckFileTimeOut(false);
    browser::FileAnswer check;
    check.hasData = true;
    check.fields = 2;
    check.rows = {{"a.xml", "changed"}, {"x' ,'y.xml", "new"}, {"z\".xml", "new"}};
    link->answer(link->last(), check);
    manager->downloadPageFile(page("f5/a.xml"), std::nullopt, [](const std::string&) {});
    EXPECT_TRUE(link->queries[link->last()].statement.ends_with(
        " where filename in ( 'a.xml' , 'x\\' ,\\'y.xml' , 'z\\\".xml'  )"))
        << link->queries[link->last()].statement;

    std::string inner = "1001' or '1'='1";
    auto p = PathsIn(user);
    p.userInnerID = [&] { return inner; };
    manager = std::make_unique<browser::ZEFileDownOrUpLoadManager>(p, link, false, [this] { return nowUs; });
    const std::string state = (user / "serialize/s.xml").string();
    manager->downloadUserFile(state, "serialize", [](const std::string&) {});
    EXPECT_EQ(link->queries[link->last()].statement,
              "select FileName,Content,MD5 from userdb.user/serialize fixed '1001\\' or \\'1\\'=\\'1' where "
              "filename = "
              "'s.xml'");
    inner = "1001\\";
    const int64_t before = link->last();
    std::vector<std::string> calls;
    manager->downloadUserFile(state + "2", "serialize", record(&calls));
    RunPosted();
    EXPECT_EQ(link->last(), before);  // nothing sent
    EXPECT_EQ(calls.size(), 1u);      // and the requester is not left waiting
}

}  // namespace
