/*
 * Loads pages into a WebView that fills a headless window and checks what comes back. The fixture
 * wires up three sources of evidence: a local server for the page, a delegate that records loading
 * events, and a script message handler that stores what the page posts. Page events and script
 * results arrive while the main run loop turns, so the tests start an action, wait on the recorded
 * state and only then compare.
 */
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

#include "platform/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "tests/platform/graphics/GoldenImage.h"
#include "tests/platform/support/TestHttpServer.h"
#include "tests/platform/support/WebEngineTest.h"

using namespace platform;
using namespace platform::testing;

namespace {

// The script sits after the elements it uses and posts its ready message while the page is still
// being parsed, so the handler named terminal has to be registered before loading starts.
const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>行情 Quotes</title></head>
<body style="margin:0;background:#1e3a5f">
<div style="position:absolute;left:20px;top:20px;width:160px;height:60px;background:#e03c31"></div>
<div id="box" style="position:absolute;left:200px;top:20px;width:100px;height:60px;background:#2f9e44"></div>
<div style="position:absolute;left:20px;top:100px;width:280px;height:20px;background:#f2f2f2"></div>
<script>
document.getElementById('box').addEventListener('mousedown', e =>
    window.webkit.messageHandlers.terminal.postMessage({clicked: 'box', x: e.clientX, y: e.clientY}));
window.webkit.messageHandlers.terminal.postMessage({ready: true, title: document.title});
</script></body></html>)";

// Nothing sets finished back to false, so it can only be used to wait for the first load of a
// test.
struct Recorder : WebViewDelegate {
    std::vector<std::string> titles, failures;
    bool finished = false;
    std::vector<std::string> refused;
    void webViewDidFinishLoading(WebView&) override { finished = true; }
    void webViewDidFailLoading(WebView&, const std::string& error) override { failures.push_back(error); }
    void webViewTitleChanged(WebView&, const std::string& title) override { titles.push_back(title); }
    bool webViewShouldNavigate(WebView&, const std::string& url) override {
        // Matches anywhere in the address, so a query containing the text would be refused too.
        bool allowed = url.find("/forbidden") == std::string::npos;
        if (!allowed) refused.push_back(url);
        return allowed;
    }
};

// One display and one engine for the whole program: WebKitGTK starts once per process.
class WebViewTest : public WebEngineTest {
protected:
    void SetUp() override {
        WebEngineTest::SetUp();
        // A skip inside the base SetUp only returns from that function; without this check the
        // window and web view would be built anyway.
        if (IsSkipped()) return;
        window = Window::create(Rect(0, 0, 320, 140));
        window->orderFront();
        web = std::make_shared<WebView>(Rect(0, 0, 320, 140));
        window->contentView()->addSubview(web);
        delegate = std::make_shared<Recorder>();
        web->setDelegate(delegate);
        web->addScriptMessageHandler("terminal", [this](const Json& body) { messages.push_back(body); });
        server.serve("/page.html", "text/html; charset=utf-8", kPage);
    }
    void TearDown() override {
        web.reset();
        Application::shared().reset();
        RunLoop::main().runUntilIdle();
    }
    // Gives false when the limit passes first, so callers assert on it before they index messages
    // or dereference a result.
    bool waitFor(const std::function<bool()>& done) { return RunLoop::main().runUntil(done, 60'000); }

    TestHttpServer server;
    std::shared_ptr<Window> window;
    std::shared_ptr<WebView> web;
    std::shared_ptr<Recorder> delegate;
    std::vector<Json> messages;
};

}  // namespace

TEST_F(WebViewTest, APageFromAServerLoadsTalksBackAndRenders) {
    ASSERT_TRUE(web->loadURL(server.url("/page.html")));
    // The load, the posted message and the title change are reported separately, so the wait
    // covers all three and assumes no order.
    ASSERT_TRUE(waitFor([&] { return delegate->finished && !messages.empty() && !delegate->titles.empty(); }));
    EXPECT_EQ(web->title(), "行情 Quotes");
    EXPECT_EQ(delegate->titles.back(), "行情 Quotes");
    EXPECT_EQ(messages[0], (Json{{"ready", true}, {"title", "行情 Quotes"}}));

    // A click on the green box reaches the page's own handler.
    auto* backend = static_cast<HeadlessBackend*>(&Application::shared().backend());
    // The view starts at the window's origin and the page has no margin, so x 250 falls within the
    // box's 200 to 300 and comes back as clientX 250.
    backend->click(*window, {250, 50});
    ASSERT_TRUE(waitFor([&] { return messages.size() >= 2; }));
    EXPECT_EQ(messages[1]["clicked"], "box");
    EXPECT_EQ(messages[1]["x"], 250);

    std::optional<Json> value;
    // The page has three div elements, so the script yields 3 + 1 = 4.
    web->evaluateJavaScript("document.querySelectorAll('div').length + 1", [&](std::optional<Json> v, std::string) { value = v; });
    ASSERT_TRUE(waitFor([&] { return value.has_value(); }));
    EXPECT_EQ(*value, 4);

    bool rendered = false;
    // The snapshot's bitmap is ignored; its callback only signals that the page has rendered, and
    // the golden image is compared with the window's own backing bitmap.
    web->takeSnapshot([&](const Bitmap&) { rendered = true; });
    ASSERT_TRUE(waitFor([&] { return rendered; }));
    window->display();
    EXPECT_TRUE(matchesGolden(window->backingBitmap(), HX_PLATFORM_TESTS_DIR "/web/golden", "web-page"));
}

TEST_F(WebViewTest, ScriptErrorsRefusedNavigationsAndBadAddressesAreReported) {
    // The second argument is the base address against which the relative link resolves, which is
    // why the refused address is on the server.
    web->loadHTMLString("<html><body><a id=a href='/forbidden'>x</a></body></html>", server.url("/"));
    ASSERT_TRUE(waitFor([&] { return delegate->finished; }));
    std::string error;
    bool done = false;
    web->evaluateJavaScript("throw new Error('boom')", [&](std::optional<Json> v, std::string e) {
        EXPECT_FALSE(v);
        error = e;
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_NE(error.find("boom"), std::string::npos);

    // Reset because the flag is shared: left true, the next wait could end before the second
    // script's callback has run.
    done = false;
    web->evaluateJavaScript("document.getElementById('a').click()", [&](std::optional<Json>, std::string) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done && !delegate->refused.empty(); }));
    EXPECT_EQ(delegate->refused[0], server.url("/forbidden"));

    EXPECT_FALSE(web->loadURL("javascript:alert(1)"));
    EXPECT_FALSE(web->loadURL("ftp://example.com/"));
    // Checked without running the loop, so each rejected address must be reported before loadURL
    // returns. A count of two also shows that the refused link was not recorded as a loading
    // failure.
    EXPECT_EQ(delegate->failures.size(), 2u);
}

// WebKitGTK's JavaScriptCore and D-Bus keep blocks for the life of the process whose stacks end in the
// libraries themselves, so no suppression can tell them from ours. This binary only drives the web
// view: it checks memory errors but not leaks; the script engine's own binary keeps the leak check.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
