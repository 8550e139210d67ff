// The home toolbar follows the page a tab shows through the strip page's "navjson" table.
#include <gtest/gtest.h>

#include "browser/ZEUIBrowser.h"
#include "frame/HomeToolbar.h"
#include "page/ZEUIPage.h"
#include "frame/ZEUIStatusBar.h"
#include "tests/frame/ShellWindowTest.h"
#include "toolbars/ZEUINewToolBarView.h"

namespace frame {
namespace {

TEST(HomeToolbarData, TheLongestTailOfTheUrlWins) {
    // Both "a.xml" and "f9/a.xml" end the address etc/pages/f9/a.xml, and the longer of them gives
    // "long". "x/f9/a.xml" is longer still, but the address has "pages/" before "f9/", so it must
    // not match.
    const std::string table = R"({"a.xml":"short","f9/a.xml":"long","x/f9/a.xml":"longest-elsewhere","n":1})";
    // The first cases hold bare pointers into table, so table has to stay alive and unchanged
    // until the loop is done.
    struct Case {
        const char* json;
        const char* url;
        std::optional<std::string> data;
    } const cases[] = {
        {table.c_str(), "etc/pages/f9/a.xml", "long"},
        {table.c_str(), "etc/pages/f9/a.xml?code=1", "long"},  // cut at "?"
        {table.c_str(), "etc/pages/b/a.xml", "short"},
        {table.c_str(), "etc/pages/b.xml", std::nullopt},
        {R"({"n":1})", "n", std::nullopt},  // a value that is not a text
        {"not json", "a.xml", std::nullopt},
        {"[\"a.xml\"]", "a.xml", std::nullopt},
        {R"({"":"empty"})", "a.xml", std::nullopt},
    };
    // A broken table, an array at the root and an empty key, which would be a tail of any address,
    // must each come back as nullopt.
    for (const Case& c : cases) EXPECT_EQ(homeToolbarDataForUrl(c.json, c.url), c.data) << c.json << " " << c.url;
}

class HomeToolbar : public ShellWindowTest {};

TEST_F(HomeToolbar, FollowsTheShownPage) {
    auto main = first->mainView();
    ASSERT_TRUE(main && main->navbarView());
    std::shared_ptr<toolbars::ZEUINewToolBarView> toolbar;
    // The browser, its page and the toolbar are looked up afresh on each poll because each may
    // still be null.
    ASSERT_TRUE(kit.waitUntil([&] {
        auto host = main->navbarView()->curBrowser();
        auto page = host ? host->curPage() : nullptr;
        toolbar = page ? std::dynamic_pointer_cast<toolbars::ZEUINewToolBarView>(page->getWidgets("toolbar_nav"))
                       : nullptr;
        return toolbar != nullptr;
    }));
    const std::pair<const char*, const char*> steps[] = {
        {"etc/pages/f5/quotelist.xml", "market"},
        {"etc/pages/f5/quote.xml", "quote"},
    };
    for (const auto& [url, data] : steps) {
        frame::ZECommonFunction::getInstance().navigate(std::string(url));
        // An empty optional never equals a string, so the wait also covers the time before any
        // data is set.
        EXPECT_TRUE(kit.waitUntil([&] { return toolbar->currentdata() == std::string(data); })) << url;
    }
    // Called directly, without navigating: the "quote" left by the last step must be gone as soon
    // as the call returns.
    setHomeToolbarDataByUrl("etc/pages/unknown.xml", first.get());
    EXPECT_EQ(toolbar->currentdata(), std::nullopt);
}

}  // namespace
}  // namespace frame
