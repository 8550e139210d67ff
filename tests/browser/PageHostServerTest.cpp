// Page hosts against the data server started by each test: an "iframe" fetches its page from the page
// library into the user's folder, requests for one URL share one fetch, and "canSerialize=NO" asks the
// library for no saved state. The statements the terminal sends are recorded on their way out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "FileTestUtil.h"
#include "browser/EngineFileQueryLink.h"
#include "browser/ZEDialogMgr.h"
#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowser.h"
#include "browser/ZEUIInnerBrowser.h"
#include "containers/ZEUIDialog.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Panel.h"
#include "tests/kit/LogCapture.h"
#include "tests/kit/PageKit.h"

namespace fs = std::filesystem;

namespace {

// The real link with every statement it is asked to run noted.
class RecordingLink : public browser::FileQueryLink {
  public:
    explicit RecordingLink(std::shared_ptr<std::vector<std::string>> sent)
        : inner_(browser::EngineFileQueryLink::create()), sent_(std::move(sent)) {}
    int64_t createQuery(int type, const std::string& statement, const std::string& remark,
                        AnswerHandler onAnswer) override {
        sent_->push_back(statement);
        return inner_->createQuery(type, statement, remark, std::move(onAnswer));
    }
    void removeQuery(int64_t query) override { inner_->removeQuery(query); }
    int64_t commit(int type) override { return inner_->commit(type); }
    bool upload(const std::string& statement, const std::vector<std::pair<std::string, std::string>>& cells,
                UploadFailed onFail) override {
        return inner_->upload(statement, cells, std::move(onFail));
    }

  private:
    std::shared_ptr<browser::EngineFileQueryLink> inner_;
    std::shared_ptr<std::vector<std::string>> sent_;
};

class PageHosts : public ::testing::Test {
  protected:
    void SetUp() override {
        put(onServer("etc/pages/lib/d.xml"), R"(<page name="d" caption="D">
          <script type="text/javascript">
            function dlgPageLoad() { dlgCode = code; cpage.close(Number(code)); }
          </script></page>)");
        put(onServer("etc/pages/lib/w.xml"), R"(<page name="w" caption=""><webbrowser name="web"/></page>)");
        for (const char* name : {"x", "y"})
            put(onServer(std::string("etc/pages/lib/") + name + ".xml"),
                std::string("<page name=\"") + name + "\" caption=\"" + name + "\"/>");
        kit::PageKitOptions options;
        options.stocks = 4;
        options.logIn = false;
        options.pageLibrary = library();
        options.resourceFolder = kit::shippedResources();
        kit = std::make_unique<kit::PageKit>(options);
        browser::ZEFileManager::defaultZeFileManager().setLinkFactory(
            [sent = sent] { return std::make_shared<RecordingLink>(sent); });
        // No time-out tick: under load a fetch may take longer than the wait for it, and the local
        // copy the tick would fall back to is not there yet.
        browser::ZEFileManager::defaultZeFileManager().setManagerClock({}, false);
        browser::ZEFileManager::defaultZeFileManager().resetDownAndUpLoader();
        ASSERT_TRUE(kit->logIn());
        kit->startUp().didLogIn();
    }
    void TearDown() override {
        kit.reset();
        browser::ZEFileManager::defaultZeFileManager().setLinkFactory({});
        browser::ZEFileManager::defaultZeFileManager().setManagerClock({}, true);
    }
    fs::path library() const { return folder.path / "library"; }
    std::string onServer(const std::string& rel) const { return (library() / rel).string(); }
    std::string user(const std::string& rel) const {
        return browser::ZEFileManager::defaultZeFileManager().currentUsersPath() + "/" + rel;
    }
    static void put(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // The statements sent so far that mention the text (ignoring letter case).
    size_t sentWith(const std::string& text) const {
        size_t n = 0;
        for (const auto& s : *sent)
            n += platform::asciiLowercase(s).find(platform::asciiLowercase(text)) != std::string::npos;
        return n;
    }
    static std::string shownName(const browser::ZEUIInnerBrowser& host) {
        auto page = host.curPage();
        return page ? page->name().value_or("") : std::string();
    }

    TempFolder folder{"hosts"};
    std::shared_ptr<std::vector<std::string>> sent = std::make_shared<std::vector<std::string>>();
    std::unique_ptr<kit::PageKit> kit;
};

// A page filled by one embedded frame "f" showing `url`.
std::string OuterPageWithFrame(const std::string& url) {
    return R"(<page name="outer">
      <iframe name="f" url=")" + url + R"("/>
      <constraints>
        <vfl format="H:|[f]|" views="f"/>
        <vfl format="V:|[f]|" views="f"/>
      </constraints>
    </page>)";
}

TEST_F(PageHosts, AnIframeOpensALibraryPageIntoTheUserFolder) {
    ASSERT_FALSE(fs::exists(user("etc/pages/lib/x.xml")));
    auto page = kit->open(OuterPageWithFrame("etc/pages/lib/x.xml"));
    ASSERT_TRUE(page);
    auto frame = std::dynamic_pointer_cast<browser::ZEUIInnerBrowser>(page->getWidgets("f"));
    ASSERT_TRUE(frame);
    ASSERT_TRUE(kit->waitUntil([&] { return frame->curPage() != nullptr; }));
    EXPECT_EQ(shownName(*frame), "x");
    EXPECT_EQ(frame->curPage()->superview(), frame);
    EXPECT_EQ(browser::files::ReadFile(user("etc/pages/lib/x.xml")),
              browser::files::ReadFile(onServer("etc/pages/lib/x.xml")));
    EXPECT_EQ(sentWith("'etc'/'pages'/'lib'"), 1u);
}

// An embedded page whose file the library does not hold shows the page naming it, as a tab does, with
// one log line; the frame then shows a page that is there and lets the sign go.
TEST_F(PageHosts, AnIframeOfAMissingPageShowsThePageNamingIt) {
    kit::LogCapture log("hx-missing-iframe");
    auto page = kit->open(OuterPageWithFrame("etc/pages/lib/nosuchpage.xml"), {480, 240});
    ASSERT_TRUE(page);
    auto frame = std::dynamic_pointer_cast<browser::ZEUIInnerBrowser>(page->getWidgets("f"));
    ASSERT_TRUE(frame);
    ASSERT_TRUE(kit->waitUntil([&] { return frame->curPage() != nullptr; })) << "the frame stays empty";
    EXPECT_EQ(shownName(*frame), "missingpage");
    const std::string shown = frame->curPage()->scriptobj()->evaluate("missingfile.title()").stringValue();
    EXPECT_TRUE(shown.ends_with("etc/pages/lib/nosuchpage.xml")) << shown;
    EXPECT_EQ(log.lines("is not in the page library").size(), 1u);
    kit->render("iframe-missing-page.png");

    std::weak_ptr<page::ZEUIPage> missing = frame->curPage();
    frame->setUrl("etc/pages/lib/x.xml");
    ASSERT_TRUE(kit->waitUntil([&] { return shownName(*frame) == "x"; }));
    EXPECT_TRUE(kit->waitUntil([&] { return missing.expired(); })) << "the missing page stays alive";
}

TEST_F(PageHosts, RequestsForOneUrlShareOneFetch) {
    const std::string url = user("etc/pages/lib/x.xml?code=1");
    auto first = std::make_shared<browser::ZEUIBrowser>();
    auto second = std::make_shared<browser::ZEUIBrowser>();
    int shown = 0;
    first->downLoadFile(url, [&](const std::string&) { ++shown; });
    first->downLoadFile(url);  // pending already: nothing more
    second->downLoadFile(url, [&](const std::string&) { ++shown; });
    ASSERT_TRUE(kit->waitUntil([&] { return shown == 2; }));
    EXPECT_EQ(shownName(*first), "x");
    EXPECT_EQ(shownName(*second), "x");
    EXPECT_EQ(sentWith("'etc'/'pages'/'lib'"), 1u);
    EXPECT_FALSE(first->isPending(url));

    // Once fetched, the page's digest record lets a later request use the local copy.
    auto later = std::make_shared<browser::ZEUIBrowser>();
    later->downLoadFile(url, [&](const std::string&) { ++shown; });
    ASSERT_TRUE(kit->waitUntil([&] { return shown == 3; }));
    EXPECT_EQ(shownName(*later), "x");
    EXPECT_EQ(sentWith("'etc'/'pages'/'lib'"), 1u);
}

TEST_F(PageHosts, CanSerializeNoAsksForNoSavedState) {
    // A tab's host has a place for saved state: a request asks for the page's saved-state file too,
    // unless the URL says the page has none.
    auto tab = std::make_shared<browser::ZEUIBrowser>("tab1", "win1");
    std::string done;
    tab->downLoadFile(user("etc/pages/lib/x.xml?canSerialize=NO"), [&](const std::string& u) { done = u; });
    ASSERT_TRUE(kit->waitUntil([&] { return !done.empty(); }));
    EXPECT_EQ(shownName(*tab), "x");
    EXPECT_EQ(sentWith("userdb.user/serialize"), 0u);

    done.clear();
    tab->downLoadFile(user("etc/pages/lib/y.xml"), [&](const std::string& u) { done = u; });
    ASSERT_TRUE(kit->waitUntil([&] { return !done.empty(); }));
    EXPECT_EQ(shownName(*tab), "y");
    EXPECT_EQ(sentWith("userdb.user/serialize"), 1u);
}

TEST_F(PageHosts, ADialogUrlOpensOnceRunsModallyAndAnswersItsPagesCode) {
    auto owner = kit->load(R"(<page name="owner"/>)", "pages/owner.xml");
    ASSERT_TRUE(owner);
    const std::string url = "etc/pages/lib/d.xml?code=7&frame={{0,0},{200,120}}";
    auto manager = browser::ZEDialogMgr::defaultCenter();
    auto dialog = manager->createDialog(url, owner);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(manager->createDialog(url, nullptr), dialog) << "one URL, one dialog";
    EXPECT_EQ(dialog->pagePath(), user("etc/pages/lib/d.xml?code=7&frame={{0,0},{200,120}}"));
    EXPECT_EQ(dialog->dlgFrame.size.width, 200);

    // The owner's script finds the dialog by URL (in any letter case) and by its owner.
    auto* script = owner->scriptobj();
    ASSERT_TRUE(script);
    const std::string key = platform::asciiLowercase(url);
    EXPECT_EQ(script
                  ->evaluate("cdialogmgr.findKey(cdialogmgr.findDialogWithUrl('ETC/pages/lib/D.xml?code=7&"
                             "frame={{0,0},{200,120}}'))")
                  .stringValue(),
              key);
    EXPECT_EQ(script->evaluate("cdialogmgr.findDialogWithOwner(cpage)[0]").stringValue(), key);
    EXPECT_EQ(
        script->evaluate("String(cdialogmgr.findDialogWithUrl('etc/pages/lib/none.xml'))").stringValue(),
        "null");

    bool modal = false;
    platform::RunLoop::main().post(
        [&] { modal = dialog->panel() && platform::Application::shared().modalWindow() == dialog->panel(); });
    EXPECT_EQ(dialog->show(), 7);
    EXPECT_TRUE(modal) << "the page loaded while the dialog ran modally";
    EXPECT_FALSE(manager->dialogs()) << "the closed dialog left the registry";
    EXPECT_EQ(script->evaluate("String(cdialogmgr.findDialogWithOwner(cpage))").stringValue(), "null");
    EXPECT_NE(manager->createDialog(url, owner), dialog) << "after closing, the URL opens a new dialog";
    manager->removeDialog(key);
}

// The web page dialog takes its page's title, unless its opener gave it one.
TEST_F(PageHosts, AWebPageDialogTakesThePagesTitleUnlessItHasOne) {
    struct Case {
        const char* url;
        const char* title;
    } const cases[] = {
        {"etc/pages/lib/w.xml?isModel=NO&frame={{0,0},{300,200}}", "资讯 News"},
        {"etc/pages/lib/w.xml?isModel=NO&title=web页面&frame={{0,0},{300,200}}", "资讯 News"},
        {"etc/pages/lib/w.xml?isModel=NO&title=行情&frame={{0,0},{300,200}}", "行情"},
    };
    auto manager = browser::ZEDialogMgr::defaultCenter();
    for (const Case& c : cases) {
        auto dialog = manager->createDialog(c.url, nullptr);
        ASSERT_TRUE(dialog) << c.url;
        dialog->show();
        ASSERT_TRUE(kit->waitUntil([&] { return dialog->curPage() && dialog->curPage()->getWidgets("web"); })) << c.url;
        auto web = dialog->curPage()->getWidgets("web");
        const platform::Value args[] = {platform::Value("资讯 News")};
        web->performSelector("setTitle:", args);
        EXPECT_EQ(dialog->shownTitle().value_or(""), c.title) << c.url;
        if (dialog->panel()) dialog->panel()->close();
        manager->removeDialog(platform::asciiLowercase(c.url));
    }
}

// A missing page is said in the dialog itself (never an empty dialog); closing it leaves the registry.
TEST_F(PageHosts, ADialogOfAMissingPageNamesItAndLeavesTheRegistryWhenClosed) {
    auto manager = browser::ZEDialogMgr::defaultCenter();
    auto dialog = manager->createDialog("etc/pages/lib/missing.xml", nullptr);
    ASSERT_TRUE(dialog);
    bool sawMissingPage = false;
    int ticks = 0;
    auto timer = platform::RunLoop::main().addTimer(
        20, true,
        [&](platform::Timer& t) {
            // Looks every 20 ms, until the dialog shows its page, for at most 10 seconds.
            auto modal = platform::Application::shared().modalWindow();
            auto page = dialog->curPage();
            sawMissingPage = modal && page && page->getWidgets("missingfile");
            if (!sawMissingPage && ++ticks < 500) return;
            if (modal) modal->close();
            t.invalidate();
        },
        platform::kCommonRunLoopModes);
    dialog->show();
    timer->invalidate();
    EXPECT_TRUE(sawMissingPage) << "the dialog did not show the page naming the missing file";
    EXPECT_FALSE(manager->dialogs());
}

}  // namespace
