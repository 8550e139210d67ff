// A page host's controller: its cache of the last pages (reuse, eviction closing once, time-out,
// refresh), widget parameters from the URL, and the tab history.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "browser/ZEBrowserController.h"
#include "browser/ZEBrowserMemento.h"
#include "page/ZEUIPage.h"
#include "tests/kit/TestStartUp.h"
#include "tests/platform/foundation/TempFolder.h"
#include "widgets/ZEUIView.h"

namespace {

// Counts closings by page address before handing over to the real closePage, so the count doesn't
// change what the controller does. An address identifies a page as long as that page is alive,
// which is why the eviction test holds on to the pages it loads.
class CountingController : public browser::ZEBrowserController {
  public:
    void closePage(page::ZEUIPage& page) override {
        ++closed[&page];
        browser::ZEBrowserController::closePage(page);
    }
    std::map<const page::ZEUIPage*, int> closed;
};

class PageController : public ::testing::Test {
  protected:
    void SetUp() override {
        // The clock is shared by all controllers and reads the fixture's now at each call, so a
        // test passes time by adding to now. TearDown has to replace it, or it would keep a
        // pointer to a destroyed fixture.
        browser::ZEBrowserController::setClock([this] { return now; });
        for (const char* name : {"a", "b", "c", "d"}) {
            std::ofstream(path(name)) << "<page name=\"" << name << "\"><view name=\"grid\"/></page>";
        }
    }
    void TearDown() override { browser::ZEBrowserController::setClock({}); }
    std::string path(const std::string& name) const { return (folder.path / (name + ".xml")).string(); }

    // Must stay declared before startUp, whose initializer uses folder.path: members are built in
    // the order of their declaration.
    TempFolder folder{"controller"};
    frame::StartUp startUp{kit::testStartUpOptions(folder.path / "data")};
    int64_t now = 1'700'000'000;
};

TEST_F(PageController, KeepsThreePagesAndClosesTheEvictedOneOnce) {
    CountingController controller;
    auto a = controller.loadUrl(path("a"));
    auto b = controller.loadUrl(path("b"));
    auto c = controller.loadUrl(path("c"));
    ASSERT_TRUE(a && b && c);
    // Showing a page again also renews its place: the order from oldest to newest goes from a, b,
    // c to b, c, a.
    EXPECT_EQ(controller.loadUrl(path("a")), a) << "a cached page is shown again";
    auto d = controller.loadUrl(path("d"));  // b is now the least recent
    ASSERT_TRUE(d);
    EXPECT_EQ(controller.pageInfoArray().size(), 3u);
    EXPECT_EQ(controller.closed[b.get()], 1);
    EXPECT_EQ(controller.closed.count(a.get()), 0u);
    // The local b still owns the evicted page, so the new one cannot get the same address and the
    // comparison is reliable. This load evicts c in turn.
    EXPECT_NE(controller.loadUrl(path("b")), b) << "an evicted page is built again";
    controller.reomveAllPages();
    // Covers both ways out: b and c were evicted, while a, d and the rebuilt b are closed by the
    // line above.
    for (const auto& [page, times] : controller.closed) EXPECT_EQ(times, 1);
}

TEST_F(PageController, StaleOrRefreshedRecordsAreRebuilt) {
    CountingController controller;
    auto a = controller.loadUrl(path("a"));
    EXPECT_EQ(controller.loadUrl(path("a") + "?x=1"), a) << "same page file, other parameters";
    auto refreshed = controller.loadUrl(path("a") + "?refresh=true");
    EXPECT_NE(refreshed, a);
    now += browser::ZEBrowserController::kCacheSeconds - 1;
    EXPECT_EQ(controller.loadUrl(path("b")), controller.loadUrl(path("b")));
    // This load does not renew the record's age: two seconds later the page is kCacheSeconds + 1
    // seconds past its refresh and is rebuilt, though it was just shown.
    auto beforeTimeOut = controller.loadUrl(path("a"));
    now += 2;
    EXPECT_NE(controller.loadUrl(path("a")), beforeTimeOut) << "older than a day";
}

TEST_F(PageController, DottedParametersSetWidgetProperties) {
    browser::ZEBrowserController controller;
    // The part before the dot names the widget and the part after it the property; plain has no
    // dot and must not keep the page from loading.
    auto page = controller.loadUrl(path("a") + "?grid.text=abc&plain=1");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->getWidgets("grid")->text.value_or(""), "abc");
}

// The URL's widget parameters are set once for the URL: showing the page again (its host applying the
// page's parameters) or opening the same URL again keeps what the user made of the widget; the cached
// page opened with other parameters takes those.
TEST_F(PageController, WidgetParametersAreSetOncePerUrl) {
    browser::ZEBrowserController controller;
    const std::string url = path("a") + "?grid.text=abc";
    auto page = controller.loadUrl(url);
    ASSERT_TRUE(page);
    auto grid = page->getWidgets("grid");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->text.value_or(""), "abc");
    grid->text = "typed";
    page->doLoadPageParams();
    EXPECT_EQ(grid->text.value_or(""), "typed");
    ASSERT_EQ(controller.loadUrl(url), page);
    EXPECT_EQ(grid->text.value_or(""), "typed");
    ASSERT_EQ(controller.loadUrl(path("a") + "?grid.text=xyz"), page);
    EXPECT_EQ(grid->text.value_or(""), "xyz");
}

TEST(PageHistory, GoingBackThenOpeningDropsTheForwardEntries) {
    browser::ZEBrowserMemento history;
    for (const char* url : {"A", "B", "C"}) history.cacheUrl(url);
    EXPECT_EQ(history.getPrevUrl(), "B");
    history.cacheUrl("D");
    EXPECT_EQ(history.urls(), (std::vector<std::string>{"A", "B", "D"}));
    EXPECT_FALSE(history.canForwardPage());
    EXPECT_EQ(history.getPrevUrl(), "B");
    EXPECT_EQ(history.getPrevUrl(), "A");
    // A failed step back leaves the position at A, so the next step forward gives B.
    EXPECT_EQ(history.getPrevUrl(), std::nullopt);
    EXPECT_EQ(history.getNextUrl(), "B");
}

}  // namespace
