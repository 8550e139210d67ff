// The web page widget under a display server of its own against the test HTTP server: it renders,
// takes the page title, shows its error page, sends the session id only to the session's server,
// runs the bridge's messages (callfunc allow-list, custom tags), answers confirm and prompt through
// alerts and downloads a document under a unique name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "browser/WebHost.h"
#include "browser/ZEUIWebBrowser.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "shell/ZEAppSession.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/platform/support/TestHttpServer.h"
#include "tests/platform/support/WebEngineTest.h"
#include "tests/kit/StandIn.h"

namespace {

using platform::Rect;

// Drives a real ZEUIWebBrowser in a 320 by 200 window against a local HTTP server whose handlers
// note what arrives. Whatever the widget asks of the terminal ends up in the lists of Host, which
// tests compare. Page loads are asynchronous, so a test navigates, runs the main loop through
// waitFor until a title, request or recorded call appears, and only then checks. The session
// source and alert responder are shared by the process, so TearDown clears them. This page
// supplies a title, a solid colour and a tag link to look for.
const char* kPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>资讯 News</title></head>
<body style="margin:0;background:#e03c31"><a id="tag" href="/!command[5001]">m</a></body></html>)";

// Records calls and opens nothing. Tests compare whole lists, so an unexpected extra call fails as
// surely as a missing one.
struct Host : browser::WebHost {
    std::vector<std::string> navigated, calls, alerts, opened, tabs;
    std::shared_ptr<platform::Object> openWebTab(const std::string& url) override {
        tabs.push_back(url);
        // The tab is only noted; the caller gets no object back.
        return nullptr;
    }
    // The answer given to the open-or-save question; a test sets it before starting the download.
    int choice = 0;
    void navigate(const std::string& url) override { navigated.push_back(url); }
    // Operation and JSON parameter are joined into one text, so "alert:" with the string hi is
    // recorded as alert:"hi", quotes included.
    void callCommon(const std::string& op, const platform::Json& param) override { calls.push_back(op + platform::jsonText(param)); }
    void alert(const std::string& m, const std::string&) override { alerts.push_back(m); }
    int askOpenOrSave(const std::string&, const std::string&) override { return choice; }
    bool openWithDesktop(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
};

class WebBrowser : public platform::testing::WebEngineTest {
protected:
    void SetUp() override {
        WebEngineTest::SetUp();
        // A skip in the base set-up returns only from that function, so it has to be checked here
        // before anything is built.
        if (IsSkipped()) return;
        host = std::make_shared<Host>();
        // Kept in an optional so that the replacement can begin here and end in TearDown, not at
        // the end of this function.
        hostStandIn.emplace(host);
        const std::string address = "127.0.0.1:" + std::to_string(server.port());
        // The address is captured by value because the source is called long after this function
        // has returned.
        browser::ZEUIWebBrowser::setSessionSource([address] {
            browser::webbridge::SessionFacts f;
            f.sessionId = "SID-77";
            f.servers = {{"news", address}};
            return f;
        });
        server.route("/page.html", [this](const TestHttpServer::Request& r) {
            // The handler may run on another thread than the test, so access to seen goes through
            // the mutex.
            std::lock_guard<std::mutex> lock(mutex);
            // Path and headers share one text, which lets a single search cover both.
            seen.push_back(r.path + "\n" + r.headers);
            return TestHttpServer::response(200, "text/html; charset=utf-8", kPage);
        });
        window = platform::Window::create(Rect(0, 0, 320, 200));
        window->orderFront();
        web = std::make_shared<browser::ZEUIWebBrowser>();
        window->contentView()->addSubview(web);
        web->setFrame(Rect(0, 0, 320, 200));
        // A new entry in titles is the sign most tests wait for to know that a page has arrived.
        web->setTitleListener(
            [this](browser::ZEUIWebBrowser&, const std::string& t) { titles.push_back(t); });
    }
    // Runs after a skipped set-up too, hence the check for web. The widget is freed while its
    // window still exists, and the loop is run last so that work left over from this test does not
    // reach the next one.
    void TearDown() override {
        if (web) web->freeWeb();
        web.reset();
        window.reset();
        browser::ZEUIWebBrowser::setSessionSource({});
        hostStandIn.reset();
        platform::Alert::setHeadlessResponder({});
        platform::Application::shared().reset();
        platform::RunLoop::main().runUntilIdle();
    }
    // Callers assert the result, so a condition that never comes true fails the test instead of
    // letting it go on.
    bool waitFor(const std::function<bool()>& done) { return platform::RunLoop::main().runUntil(done, 60'000); }
    // Returns a copy made under the lock, so the caller can read it while further requests come
    // in.
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

    TestHttpServer server;
    std::mutex mutex;
    std::vector<std::string> seen;
    std::shared_ptr<Host> host;
    std::optional<kit::StandIn<browser::WebHost>> hostStandIn;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<browser::ZEUIWebBrowser> web;
    std::vector<std::string> titles;
};

TEST_F(WebBrowser, RendersTakesTheTitleAndSendsTheSessionToItsServer) {
    web->navigate("http://news/page.html");
    ASSERT_TRUE(waitFor([&] { return !titles.empty(); }))
        << "url " << web->url() << " view " << web->webView()->url() << " loading " << web->webView()->isLoading()
        << " requests " << server.requestCount() << " title " << web->webView()->title();
    EXPECT_EQ(titles.front(), "资讯 News");
    EXPECT_EQ(web->title(), "资讯 News");
    // The name "news" has been replaced by the server's address and the session id appended, as
    // the page has no query of its own.
    EXPECT_EQ(web->url(), server.url("/page.html?zelk.sessionid=SID-77"));
    auto got = requests();
    ASSERT_FALSE(got.empty());
    EXPECT_NE(got[0].find("zelk.sessionid=SID-77"), std::string::npos);
    // The id is sent twice, as a query parameter and as a request header of the same name.
    EXPECT_NE(got[0].find("zelk.sessionid: SID-77"), std::string::npos) << got[0];
    // The page's red shows in the web view's rendering.
    ASSERT_TRUE(waitFor([&] {
        // There is no snapshot until the view has drawn, so a null or too small one means wait on,
        // not fail.
        const platform::Bitmap* b = web->webView()->lastSnapshot();
        if (!b || b->width() < 100) return false;
        const uint32_t c = b->pixel(100, 100);
        // Red is in the lowest byte and green in the next. The page's #e03c31 has red 224 and
        // green 60, so it passes both limits, while a white page fails on green.
        return (c & 0xff) > 200 && ((c >> 8) & 0xff) < 100;
    }));
    std::filesystem::create_directories(HX_TEST_OUTPUT_DIR);
    EXPECT_TRUE(web->webView()->lastSnapshot()->writePNG(std::filesystem::path(HX_TEST_OUTPUT_DIR) / "webbrowser.png"));
}

TEST_F(WebBrowser, AnotherHostSeesNoSession) {
    TestHttpServer other;
    std::mutex m;
    std::string headers;
    other.route("/x.html", [&](const TestHttpServer::Request& r) {
        std::lock_guard<std::mutex> lock(m);
        headers = r.path + "\n" + r.headers;
        return TestHttpServer::response(200, "text/html", "<title>x</title>");
    });
    web->navigate(other.url("/x.html"));
    ASSERT_TRUE(waitFor([&] { return !titles.empty(); }));
    // headers is written by the handler under the same lock.
    std::lock_guard<std::mutex> lock(m);
    // Searching path and headers together covers both places where the id could be sent.
    EXPECT_EQ(headers.find("zelk.sessionid"), std::string::npos) << headers;
}

TEST_F(WebBrowser, FailedLoadShowsTheErrorPage) {
    std::string url;
    {
        // The inner scope destroys the server before the navigation, which leaves an address that
        // refuses connections.
        TestHttpServer closed;  // its port is closed once it is gone
        url = closed.url("/gone.html");
    }
    web->navigate(url);
    // The error page is recognised by the start of its title. The web view is asked directly,
    // without relying on the widget's title listener.
    ASSERT_TRUE(waitFor([&] { return web->webView()->title().rfind("无法访问", 0) == 0; })) << web->webView()->title();
}

TEST_F(WebBrowser, NavigationBarFieldLoadsItsAddressAndFollowsLoads) {
    web->setShowNavBar(true);
    ASSERT_TRUE(web->urlField() && web->navigateButton());
    // Field and button share a 318 wide bar. The field ends at 1 + 283 = 284 and the button runs
    // from 287 to 317, which leaves a gap of 3 between them.
    EXPECT_EQ(web->urlField()->frame(), Rect(1, 1, 318 - 35, 24));
    EXPECT_EQ(web->navigateButton()->frame(), Rect(318 - 31, 1, 30, 24));
    // The web view starts below the bar at 28 and is 171 high, so it ends one unit above the
    // window's lower edge.
    EXPECT_EQ(web->webView()->frame(), Rect(0, 28, 320, 200 - 29));
    // Typed as read; the request carries it escaped, the field shows it unescaped.
    web->urlField()->setStringValue(server.url("/page.html?q=行"));
    web->navigateButton()->performClick();
    ASSERT_TRUE(waitFor([&] { return !titles.empty(); }));
    // Waited for separately, because the field may be updated at another moment than the title.
    EXPECT_TRUE(waitFor([&] { return web->urlField()->stringValue() == server.url("/page.html?q=行"); }))
        << web->urlField()->stringValue();
    auto got = requests();
    ASSERT_FALSE(got.empty());
    // 行 is the UTF-8 bytes E8 A1 8C. Only the start is compared, since the session id follows.
    EXPECT_EQ(got.back().rfind("/page.html?q=%E8%A1%8C", 0), 0u) << got.back();
    std::filesystem::create_directories(HX_TEST_OUTPUT_DIR);
    EXPECT_TRUE(platform::HeadlessBackend::snapshot(*window, std::filesystem::path(HX_TEST_OUTPUT_DIR) / "webbrowser-navbar.png"));
    web->setShowNavBar(false);
    // The bar is hidden, not taken apart: the field still has its parent, and the web view gets
    // the full area back.
    EXPECT_TRUE(web->urlField()->superview()->isHidden());
    EXPECT_EQ(web->webView()->frame(), Rect(0, 0, 320, 200));
}

// A code written in the address (not as a placeholder) is switched as well; the same code in another
// letter case loads nothing.
TEST_F(WebBrowser, CodeInTheAddressIsSwitched) {
    std::vector<std::string> paths;
    server.route("/q.html", [&](const TestHttpServer::Request& r) {
        std::lock_guard<std::mutex> lock(mutex);
        paths.push_back(r.path);
        return TestHttpServer::response(200, "text/html", "<title>q</title>");
    });
    // Hands out a copy under the lock, as paths is filled by the handler.
    auto asked = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return paths;
    };
    web->navigate(server.url("/q.html?zelkcode=600000.SH&d=1"));
    // The first request must have arrived before the code changes, otherwise the count below could
    // not tell the two loads apart.
    ASSERT_TRUE(waitFor([&] { return asked().size() == 1; }));
    // Differs from the current code only in case. If it caused a load, the second recorded path
    // would carry 600000.sh instead of 000001.SZ.
    web->setZelkcode("600000.sh");
    web->setZelkcode("000001.SZ");
    // The address changes at once, before the new page is requested, and the other parameter &d=1
    // keeps its place.
    EXPECT_EQ(web->url(), server.url("/q.html?zelkcode=000001.SZ&d=1"));
    ASSERT_TRUE(waitFor([&] { return asked().size() == 2; }));
    EXPECT_EQ(asked()[1], "/q.html?zelkcode=000001.SZ&d=1");
}

// A web page floods the bridge with 64 MB of log messages: the log grows by some tens of kilobytes.
TEST_F(WebBrowser, AFloodOfLogMessagesStaysSmallInTheLog) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("hx-weblog-" + std::to_string(::getpid()));
    // Leftovers from an earlier run with the same process id would be counted as log growth.
    std::filesystem::remove_all(folder);
    platform::AppLog::Options options;
    options.directory = folder;
    platform::AppLog::start(options);
    // 64 << 10 is 65,536 characters; sent 1,024 times that makes 67,108,864 bytes.
    const platform::Json message(std::string(64 << 10, 'x'));
    // The messages go straight to the widget's receiver, so no page has to be loaded.
    for (int i = 0; i < 1024; ++i) web->receiveScriptMessage("log", message);
    // The log is stopped before the folder is measured, so the sizes are not read while it is
    // still being written.
    platform::AppLog::stop();
    uint64_t bytes = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) bytes += file.file_size();
    // Removed before the check, so a failing limit leaves no files behind.
    std::filesystem::remove_all(folder);
    std::printf("64 MiB of log messages: %llu bytes of log\n", static_cast<unsigned long long>(bytes));
    // The limit is 262,144 bytes, one 256th of what was sent.
    EXPECT_LT(bytes, uint64_t{256} << 10);
}

TEST_F(WebBrowser, BridgeMessagesAndTags) {
    // The message is a JSON string that itself holds JSON text, so the bridge has to parse it
    // before it can read object and func.
    web->receiveScriptMessage("callfunc", platform::Json(R"({"object":"cwindow","func":"alert","param":"hi"})"));
    web->receiveScriptMessage("callfunc", platform::Json(R"({"object":"cwindow","func":"quit"})"));
    web->receiveScriptMessage("callfunc", platform::Json("not json"));
    // One entry after three messages: quit is not on the list of permitted functions and "not
    // json" does not parse, and neither reaches the host.
    EXPECT_EQ(host->calls, std::vector<std::string>{"alert:\"hi\""});
    EXPECT_EQ(web->clientFunc("querydata jobrole"), R"({"func":"querydata","isGlobal":"1","name":"jobrole","value":"1"})");

    web->navigate("http://news/!command[5001]");
    // No wait is needed, because a tag is handled inside navigate without loading anything.
    EXPECT_EQ(host->navigated, std::vector<std::string>{"etc/pages/monitor_0/monitor_0.xml"});
    // A link in the page: the tag opens the terminal page and nothing loads.
    web->navigate("http://news/page.html");
    ASSERT_TRUE(waitFor([&] { return !titles.empty(); }));
    // Here the tag arrives as a link followed inside the page, so it comes back asynchronously.
    // The href "/!command[5001]" is resolved against the loaded page's address first.
    web->webView()->evaluateJavaScript("document.getElementById('tag').click()");
    ASSERT_TRUE(waitFor([&] { return host->navigated.size() == 2; }));
    EXPECT_EQ(host->navigated[1], "etc/pages/monitor_0/monitor_0.xml");

    auto ctx = platform::parseJson(web->updateZelkCtx());
    ASSERT_TRUE(ctx);
    EXPECT_EQ((*ctx)["session"]["sessionid"], "SID-77");
    // The width is the widget's 320, written as text with six decimals.
    EXPECT_EQ((*ctx)["window"]["width"], "320.000000");
}

// The messages a hostile web page would post: no terminal page whose URL runs script, no local file
// in the view, no address of another scheme.
TEST_F(WebBrowser, WebContentOpensNoScriptedPageAndNoLocalFile) {
    using platform::Json;
    web->receiveScriptMessage(
        "callfunc", Json(R"J({"object":"cwindow","func":"navigate","param":"etc/pages/x.xml?script=cwindow.quit()"})J"));
    web->receiveScriptMessage(
        "callfunc", Json(R"J({"object":"cwindow","func":"navigate","param":"etc/pages/index/webpage.xml?weburl=file:///etc/passwd"})J"));
    web->receiveScriptMessage("callfunc", Json(R"J({"object":"cwindow","func":"navigate","param":"etc/pages/x.xml?zelkcode=1.SH"})J"));
    // Only the third message gets through. Its page URL has a zelkcode parameter but neither a
    // script nor a weburl.
    EXPECT_EQ(host->calls, std::vector<std::string>{R"J(navigate:"etc/pages/x.xml?zelkcode=1.SH")J"});

    auto& settings = shell::ZEAppSession::defaultSession();
    // The default session is shared by the process, so the earlier value is kept and put back
    // below.
    const auto onlyTab = settings.getSessionItem("onlytab");
    // With onlytab set, the web address command goes to the host's navigate instead of openWebTab,
    // so a refused address would show up in navigated.
    settings.setSessionItem("onlytab", "true", false);
    web->receiveScriptMessage("command", Json(R"J({"cmdid":"29979","url":"etc/pages/x.xml?script=cwindow.quit()","title":"t"})J"));
    web->receiveScriptMessage("command", Json(R"J({"cmdid":"29979","url":"localfile://setting/login/login.xml"})J"));
    settings.removeSessionItem("onlytab");
    // Sent after onlytab is removed, so the path through openWebTab is tried too; the empty tabs
    // list below shows that it was not taken.
    web->receiveScriptMessage("command", Json(R"J({"cmdid":"29979","url":"file:///etc/passwd"})J"));
    if (onlyTab) settings.setSessionItem("onlytab", *onlyTab, false);
    // Asserted because the next line reads the first entry. Of the two messages sent under onlytab
    // only the one without a scheme is left, turned into a web address.
    ASSERT_EQ(host->navigated.size(), 1u);
    EXPECT_EQ(host->navigated[0].rfind("http://etc/pages/x.xml", 0), 0u) << "a web address, never a terminal page";
    EXPECT_TRUE(host->tabs.empty());

    const auto folder = std::filesystem::temp_directory_path() / ("hx-web-local-" + std::to_string(server.port()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "local.html") << "<title>LOCAL</title>";
    web->receiveScriptMessage("navigate", Json((folder / "local.html").string()));
    web->receiveScriptMessage("seturl", Json("file://" + (folder / "local.html").string()));
    web->receiveScriptMessage("navigate", Json("FILE:///etc/hostname"));
    EXPECT_NE(web->webView()->url().rfind("file:", 0), 0u) << web->webView()->url();
    // Lower-cased first, as the widget might keep the spelling "FILE:" of the last message.
    EXPECT_NE(platform::asciiLowercase(web->url()).rfind("file:", 0), 0u) << web->url();
    // A web address from the page still loads.
    web->receiveScriptMessage("navigate", Json("http://news/page.html"));
    ASSERT_TRUE(waitFor([&] { return !titles.empty(); }));
    // The file's title LOCAL is missing from the list, so it was not loaded at any point before
    // this page.
    EXPECT_EQ(titles, std::vector<std::string>{"资讯 News"});
    std::filesystem::remove_all(folder);
}

// The session context reaches a page of the session's server, and no other page that asks for it.
TEST_F(WebBrowser, OnlyTheSessionServersPagesGetTheContext) {
    TestHttpServer other;
    other.route("/x.html", [](const TestHttpServer::Request&) { return TestHttpServer::response(200, "text/html", "<title>x</title>"); });
    // Asks the page itself what it was given. The answer comes through a callback, so the loop has
    // to run until it is there; a script error is returned as text and shows in the failure
    // output.
    auto contextSeen = [&] {
        std::optional<platform::Json> seen;
        web->webView()->evaluateJavaScript("JSON.stringify(window.__zelk_ctx__ ? window.__zelk_ctx__.ctx : null)",
                                           [&](std::optional<platform::Json> v, std::string e) { seen = v ? *v : platform::Json(e); });
        EXPECT_TRUE(waitFor([&] { return seen.has_value(); })) << "no answer from the page";
        return seen ? platform::jsonText(*seen) : std::string();
    };
    // titles is not used here, since it is no longer empty when the second page loads. The exact
    // title and a finished load are both needed to be sure which page answers.
    auto loaded = [&](const std::string& title) {
        return waitFor([&] { return web->webView()->title() == title && !web->webView()->isLoading(); });
    };
    web->navigate(other.url("/x.html"));
    ASSERT_TRUE(loaded("x"));
    // Requests the context on the foreign page, so a missing id means it was withheld and not
    // merely never asked for.
    web->receiveScriptMessage("updateZelkCtx", platform::Json(""));
    const std::string elsewhere = contextSeen();
    EXPECT_EQ(elsewhere.find("SID-77"), std::string::npos) << elsewhere;

    web->navigate("http://news/page.html");
    ASSERT_TRUE(loaded("资讯 News"));
    web->receiveScriptMessage("updateZelkCtx", platform::Json(""));
    const std::string own = contextSeen();
    // The same request on the session server's page does deliver the id, which shows that the
    // first check could have failed.
    EXPECT_NE(own.find("SID-77"), std::string::npos) << own;
}

TEST_F(WebBrowser, ConfirmAndPromptAnswerThroughAlerts) {
    int asked = 0;
    // Answers alerts in place of a user, so the page's blocking dialogs return at once.
    platform::Alert::setHeadlessResponder([&](platform::Alert& a) {
        ++asked;
        // Only prompt has a text field in its alert, which is how it is told apart from confirm.
        if (auto field = std::dynamic_pointer_cast<platform::TextField>(a.accessoryView())) {
            field->setStringValue("typed");
            return int(platform::kAlertFirstButtonReturn);
        }
        // Both returns are cast to int because a lambda without a declared return type needs the
        // same type in each. The first button gives true to confirm, the second false.
        return a.messageText() == "yes?" ? int(platform::kAlertFirstButtonReturn) : int(platform::kAlertSecondButtonReturn);
    });
    web->navigate("http://news/page.html");
    ASSERT_TRUE(waitFor([&] { return !titles.empty(); }));
    std::optional<platform::Json> answer;
    // The three dialogs run one after another, and their results come back as one array.
    web->webView()->evaluateJavaScript("[confirm('yes?'), confirm('no?'), prompt('name', 'x')]",
                                       [&](std::optional<platform::Json> v, std::string) { answer = v ? v : platform::Json("error"); });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, platform::Json::parse(R"([true,false,"typed"])"));
    // One alert for each dialog, with none shown twice.
    EXPECT_EQ(asked, 3);
}

TEST_F(WebBrowser, DocumentDownloadsUnderAUniqueName) {
    const auto folder = std::filesystem::temp_directory_path() / ("hx-web-dl-" + std::to_string(server.port()));
    std::filesystem::create_directories(folder);
    // Takes the server's suggested name in advance, so the download has to choose "report
    // (2).pdf".
    std::ofstream(folder / "report.pdf") << "taken";
    // Applies to the class and not to one widget, so it is set back at the end of the test.
    browser::ZEUIWebBrowser::setDownloadFolder(folder.string());
    server.route("/doc", [](const TestHttpServer::Request&) {
        return TestHttpServer::response(200, "application/pdf", "%PDF-1.4 body", true,
                                        "Content-Disposition: attachment; filename=\"report.pdf\"\r\n");
    });
    host->choice = 0;  // open
    web->navigate(server.url("/doc"));
    // The host is asked to open the file once it is there, so this also marks the end of the
    // download.
    ASSERT_TRUE(waitFor([&] { return !host->opened.empty(); }));
    EXPECT_EQ(host->opened[0], (folder / "report (2).pdf").string());
    std::ifstream in(folder / "report (2).pdf");
    std::string body((std::istreambuf_iterator<char>(in)), {});
    // Reading the content shows that the whole body was written, not just that the name was
    // chosen.
    EXPECT_EQ(body, "%PDF-1.4 body");
    EXPECT_FALSE(web->downloadingDialog());

    server.route("/bad", [](const TestHttpServer::Request&) {
        return TestHttpServer::response(200, "application/octet-stream", "x", true,
                                        "Content-Disposition: attachment; filename=\"../../evil.sh\"\r\n");
    });
    web->navigate(server.url("/bad"));
    // The name "../../evil.sh" contains separators, so the download is refused with a message, and
    // that alert is what the test waits for.
    ASSERT_TRUE(waitFor([&] { return !host->alerts.empty(); }));
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "evil.sh"));
    browser::ZEUIWebBrowser::setDownloadFolder("");
    std::filesystem::remove_all(folder);
}

}  // namespace
