// The designer's web view under a display server of the test's own: the shipped start page loads once,
// a resize only resizes (navigation inside the page survives it), and key/value x-actions send nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/platform/support/WebEngineTest.h"
#include "xbase/XActionPacket.h"
#include "xviews/XWebView.h"

namespace xviewstest {
namespace {

using platform::Rect;

// The finished count tells the test when it may go on; the started count reveals a second load
// even if that load never completes.
struct Loads : platform::WebViewDelegate {
    int started = 0, finished = 0;
    void webViewDidStartLoading(platform::WebView&) override { ++started; }
    void webViewDidFinishLoading(platform::WebView&) override { ++finished; }
};

class WebView : public platform::testing::WebEngineTest {
  protected:
    // A skip in the base SetUp only returns from that function, so it is checked here before any
    // window is made. The start page address is static and is set before a test creates its view.
    void SetUp() override {
        WebEngineTest::SetUp();
        if (IsSkipped()) return;
        xviews::XWebView::setStartPageURL("file://" + (std::filesystem::path(HX_RESOURCES_DIR) / "etc" / "web" /
                                                       "start.html").string());
        window = platform::Window::create(Rect(0, 0, 400, 300));
        window->orderFront();
    }
    // TearDown also runs after a skip, when both pointers are still null and resetting them does
    // nothing. The view goes before the window that shows it, and the run loop is drained last so
    // that pending work does not reach the next test.
    void TearDown() override {
        view.reset();
        window.reset();
        platform::Application::shared().reset();
        platform::RunLoop::main().runUntilIdle();
    }
    bool waitFor(const std::function<bool()>& done) { return platform::RunLoop::main().runUntil(done, 60'000); }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<xviews::XWebView> view;
};

TEST_F(WebView, TheStartPageLoadsOnceAcrossResizes) {
    view = std::make_shared<xviews::XWebView>();
    auto loads = std::make_shared<Loads>();
    // The delegate is set before the view gets its frame, so a load begun by the first sizing is
    // counted.
    view->webView()->setDelegate(loads);
    window->contentView()->addSubview(view);
    view->setFrame(Rect(0, 0, 300, 200));
    ASSERT_TRUE(waitFor([&] { return loads->finished >= 1 && view->webView()->title() == "开始"; }))
        << view->webView()->url() << " [" << view->webView()->title() << "]";
    EXPECT_EQ(view->webView()->frame(), Rect(0, 0, 300, 200));

    // Somewhere inside the page, then two resizes: the web view follows, the page stays.
    std::optional<platform::Json> done;
    // Changing the hash moves within the same document and starts no load. The trailing 1 gives
    // the script a plain result.
    view->webView()->evaluateJavaScript("location.hash = 'inside'; 1", [&](std::optional<platform::Json> v, std::string) {
        // A missing result is stored as 0, so the wait below ends either way.
        done = v ? *v : platform::Json(0);
    });
    ASSERT_TRUE(waitFor([&] { return done.has_value(); }));
    view->setFrame(Rect(0, 0, 380, 260));
    view->setFrame(Rect(10, 10, 200, 120));
    // The condition is never true, so the loop runs for its whole limit and gives an unwanted
    // reload time to show up in the counts.
    platform::RunLoop::main().runUntil([] { return false; }, 500);
    EXPECT_EQ(view->startPageLoads(), 1);
    EXPECT_EQ(loads->started, 1);
    // The outer view moved to (10, 10), but the inner frame is relative to it and stays at the
    // origin.
    EXPECT_EQ(view->webView()->frame(), Rect(0, 0, 200, 120));
    EXPECT_NE(view->webView()->url().find("#inside"), std::string::npos) << view->webView()->url();
}

TEST_F(WebView, KeyValueActionsSendNothing) {
    view = std::make_shared<xviews::XWebView>();
    window->contentView()->addSubview(view);
    view->setFrame(Rect(0, 0, 100, 100));
    view->registerReciveXAction(xbase::kXActionKeyValue,
                                std::make_shared<xbase::XActionPacket_StringForKey>("600000.SH", "ZelkCode"), "代码");
    auto action = std::make_shared<xbase::XActionPacket>(
        xbase::kXActionKeyValue, std::make_shared<xbase::XActionPacket_StringForKey>("600036.SH", "ZelkCode"),
        std::nullopt);
    // The action has the same key, ZelkCode, as the registered entry, so its value replaces
    // 600000.SH in that entry.
    view->receiveXAction(action);
    auto entry = std::dynamic_pointer_cast<xbase::XActionPacket_StringForKey>(view->getReceiveXActions()->at(0)->data);
    EXPECT_EQ(entry->stringValue.value_or(""), "600036.SH");
    view->initSql();
    view->querySQL();
    // Even after explicit calls to initSql and querySQL there is no main query, shown by -1, and
    // no query engine was created.
    EXPECT_EQ(view->mainQueryIndex(), -1);
    EXPECT_FALSE(view->ownQueryEngine());
}

}  // namespace
}  // namespace xviewstest
