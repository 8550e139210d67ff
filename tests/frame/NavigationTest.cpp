// Navigation: the URL rules as tables, then the targets in a live main window against the loopback
// server with the source tree's page library (new tab, open tab, current tab, pins, "onlytab", new
// window, dialog) and the "script:" and "command:" URLs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "browser/ZEUIBrowser.h"
#include "containers/ZEUIDialog.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "page/ZEUIPage.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/HeadlessBackend.h"
#include "shell/ZEAppSession.h"
#include "tests/frame/ShellWindowTest.h"
#include "tests/kit/PageKit.h"
#include "xbase/MainFrameColor.h"

namespace fs = std::filesystem;

namespace frame {
namespace {

using Identity = std::vector<std::string>;

TEST(NavigationUrls, TargetKinds) {
    const std::pair<std::optional<std::string>, int> cases[] = {
        {"newwindow", 0}, {"newtab", 1}, {"dialog", 3},     {"popover", 3}, {"createnotexist", 5},
        {"curtab", 2},    {"NewTab", 2}, {std::nullopt, 2}, {"", 2},
    };
    for (const auto& [value, kind] : cases)
        EXPECT_EQ(frame::ZECommonFunction::stringToBrowserTargetType(value), kind)
            << value.value_or("(none)");
}

TEST(NavigationUrls, PageIdentity) {
    const std::pair<std::string, Identity> cases[] = {
        {"etc/pages/a.xml", {"etc/pages/a.xml"}},
        {"etc/pages/a.xml?ZelkCode=600000.SH&x=1", {"etc/pages/a.xml", "zelkcode=600000.SH"}},
        {"etc/pages/securitypage.xml?zelkcode=1.SZ",
         {"etc/pages/securitypage.xml", "zelkcode=1.SZ", "etc/pages/securitypage.xml"}},
        {"etc/pages/SecurityPage.xml", {"etc/pages/SecurityPage.xml", "etc/pages/SecurityPage.xml"}},
    };
    for (const auto& [url, identity] : cases)
        EXPECT_EQ(frame::ZECommonFunction::processURL(url), identity) << url;
}

TEST(NavigationUrls, TheTargetParameterLeavesTheFetchedUrl) {
    const std::pair<std::string, std::string> cases[] = {
        {"etc/pages/other/query_log.xml?targetbrowser=curtab", "etc/pages/other/query_log.xml"},
        {"a.xml?targetbrowser=newtab&x=1", "a.xml?x=1"},
        {"a.xml?x=1&targetbrowser=newtab", "a.xml?x=1"},
        {"a.xml?x=1&targetbrowser=newtab&y=2", "a.xml?x=1&y=2"},
        // Recognised (keys are lower-cased) but removed only when written in lower case.
        {"a.xml?TargetBrowser=newtab", "a.xml?TargetBrowser=newtab"},
        {"a.xml?x=1", "a.xml?x=1"},
    };
    for (const auto& [url, fetched] : cases) {
        const pageurl::URLParams params = pageurl::processURLParams(url);
        EXPECT_EQ(frame::ZECommonFunction::filterPageParam(url, &params), fetched) << url;
    }
    EXPECT_EQ(frame::ZECommonFunction::filterPageParam("", nullptr), std::nullopt);
}

TEST(NavigationUrls, PagePathsBelowTheUserOrResourceFolder) {
    const std::string res = "/app/res/", user = "/data/u1";
    const std::pair<std::string, std::string> cases[] = {
        {"localfile://setting/login/login.xml", "/app/res//setting/login/login.xml"},
        {"LocalFile://setting/a.xml", "/app/res//setting/a.xml"},
        {"etc/pages/a.xml", "/data/u1/etc/pages/a.xml"},
        {"/data/u1/etc/pages/a.xml", "/data/u1/etc/pages/a.xml"},
        {"/etc/pages/a.xml", "/data/u1/etc/pages/a.xml"},
        {"/elsewhere/a.xml", "/data/u1/elsewhere/a.xml"},
    };
    for (const auto& [url, path] : cases)
        EXPECT_EQ(frame::ZECommonFunction::pageFilePath(url, res, user), path) << url;
}

TEST(NavigationUrls, Placeholders) {
    EXPECT_EQ(frame::ZECommonFunction::splitUrl("a.xml?c={zelkcode}&t={X}"),
              (std::vector<std::string>{"zelkcode", "X"}));
    EXPECT_EQ(frame::ZECommonFunction::splitUrl("a.xml?c={}"), std::nullopt);
    // As the pattern "[{][^}]+[}]" reads them: an inner "{" belongs to the name, "{}" is none.
    EXPECT_EQ(frame::ZECommonFunction::splitUrl("{}{a{b}}{c}"), (std::vector<std::string>{"a{b", "c"}));
    // A name no placeholder could have is skipped; the scan goes on after it.
    const std::string longName(40000, 'x');
    EXPECT_EQ(frame::ZECommonFunction::splitUrl("{" + longName + "}{zelkcode}"),
              (std::vector<std::string>{"zelkcode"}));
    EXPECT_EQ(frame::ZECommonFunction::splitUrl("{" + longName + "}"), std::nullopt);
}

class Navigation : public ShellWindowTest {
  protected:
    // The page the tab at the index shows once it loaded the one expected.
    std::string shown(int64_t index, const std::string& expected) {
        auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(strip().getViewByTabIndex(index));
        std::string name;
        kit.waitUntil([&] {
            auto page = host ? host->curPage() : nullptr;
            name = page ? page->name().value_or("") : "";
            return name == expected;
        });
        return name;
    }
};

TEST_F(Navigation, TargetsInALiveWindow) {
    frame::ZECommonFunction& cwindow = frame::ZECommonFunction::getInstance();
    ASSERT_EQ(strip().tabNumber(), 1u);
    struct Step {
        const char* what;
        const char* url;
        size_t tabs;
        int64_t active;
        const char* page;  // of the active tab, when it loads a page
    } const steps[] = {
        {"a new tab", "etc/pages/f5/quote.xml?targetbrowser=newtab", 2, 1, "quote"},
        {"not open: a new tab next to the current", "etc/pages/led/LED.xml?targetbrowser=createnotexist", 3,
         2, "LED"},
        {"open: its tab", "etc/pages/f5/quote.xml", 3, 1, "quote"},
        {"open, createnotexist: its tab", "etc/pages/led/LED.xml?targetbrowser=createnotexist", 3, 2, "LED"},
        {"the current tab", "etc/pages/f5/quotelist.xml?targetbrowser=curtab", 3, 2, "quotelist"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(cwindow.navigate(std::string(s.url)), first);
        EXPECT_EQ(strip().tabNumber(), s.tabs);
        EXPECT_EQ(strip().actIndex, s.active);
        EXPECT_EQ(shown(s.active, s.page), s.page);
    }

    // "manual": a pinned current tab sends a URL without a target to a new tab even when the page is
    // open; "createnotexist" still finds it.
    set("tabManageMode", "Manual");
    strip().changeTabPageStatus(strip().getDockViewInfoByTabIndex(2));
    cwindow.navigate(std::string("etc/pages/f5/quote.xml"));
    EXPECT_EQ(strip().tabNumber(), 4u);
    cwindow.navigate(std::string("etc/pages/f5/quote.xml?targetbrowser=createnotexist"));
    EXPECT_EQ(strip().tabNumber(), 4u);
    set("tabManageMode", "auto");

    // "onlytab": new-tab kinds open in the current tab; a new window is still a new window.
    set("onlytab", "YES");
    const auto active = strip().actIndex;
    cwindow.navigate(std::string("etc/pages/index/default.xml?targetbrowser=newtab"));
    EXPECT_EQ(strip().tabNumber(), 4u);
    EXPECT_EQ(strip().actIndex, active);
    cwindow.navigate(std::string("etc/pages/index/default.xml?targetbrowser=newwindow"));
    EXPECT_EQ(windowOrderList().size(), 2u);
}

TEST_F(Navigation, TheTestPageOpensInANewTab) {
    ASSERT_EQ(strip().tabNumber(), 1u);
    frame::ZECommonFunction::openTestPage();
    EXPECT_EQ(strip().tabNumber(), 2u);
    ASSERT_EQ(shown(1, "test"), "test");
    auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(strip().getViewByTabIndex(1));
    auto page = host->curPage();
    auto title = [&](const char* name) {
        auto button = page->getWidgets(name);
        return button ? page->scriptobj()->evaluate(std::string(name) + ".title()").stringValue()
                      : std::string();
    };
    EXPECT_EQ(title("rows"), "行上传: 已提交");
    kit::snapshot(*first, "test-page.png");
}

TEST_F(Navigation, DialogsScriptsAndCommands) {
    frame::ZECommonFunction& cwindow = frame::ZECommonFunction::getInstance();
    auto hidden = std::dynamic_pointer_cast<containers::ZEUIDialog>(
        cwindow.navigate(std::string("etc/pages/index/default.xml?targetbrowser=dialog&ismodel=No")));
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->window() && hidden->window()->isVisible()) << "ismodel=No: made, not shown";

    EXPECT_EQ(cwindow.navigate(std::string("")), nullptr);
    EXPECT_EQ(cwindow.navigate(std::nullopt), nullptr);
    EXPECT_EQ(cwindow.navigate(std::string("script:noSuchOperation")), nullptr);
    EXPECT_EQ(strip().tabNumber(), 1u) << "nothing opened";

    // A page with a function: "command:" calls it with the parameter as one text, whatever it holds.
    const fs::path file = fs::path(HX_KIT_OUTPUT_DIR) / "navigation" / "command_page.xml";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << R"(<?xml version="1.0" encoding="UTF-8"?>
<page name="command_page" width="400" height="300">
<script type="text/javascript">
var got = [];
function onChangeView(p) { got.push(p); }
</script>
</page>)";
    auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(strip().getViewByTabIndex(0));
    ASSERT_TRUE(host);
    host->navigate(file.string());
    ASSERT_TRUE(kit.waitUntil([&] { return host->curPage() && host->curPage()->name() == "command_page"; }));
    const std::string commands[] = {"command:onChangeView:sys", "command:onChangeView:a'b\")",
                                    "command:onChangeView", "command::x",
                                    "command:onChangeView);got.push('x'):y"};
    for (const std::string& c : commands) cwindow.navigate(c);
    EXPECT_EQ(host->curPage()->scriptobj()->evaluate("JSON.stringify(got)").stringValue(),
              R"x(["sys","a'b\")",""])x");
}

// A page script (or a web page through the bridge's navigate) hands over a URL with a 40,000-character
// placeholder and one naming "{zelkcode}" thousands of times: both are read in one pass and navigation
// goes on, the code filled in everywhere.
TEST_F(Navigation, LongPlaceholdersFromAPageScript) {
    const fs::path file = fs::path(HX_KIT_OUTPUT_DIR) / "navigation" / "long_url_page.xml";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << R"(<?xml version="1.0" encoding="UTF-8"?>
<page name="long_url_page" width="400" height="300">
<script type="text/javascript">
function attack() {
    var name = new Array(40001).join("x");
    cwindow.navigate("etc/pages/{" + name + "}.xml");
    var names = cwindow.splitUrl("a{" + name + "}b{zelkcode}");
    return names.length + ":" + names[0];
}
function many() {
    return cwindow.preprocessURL("p.xml?" + new Array(5001).join("{zelkcode}&"));
}
</script>
</page>)";
    auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(strip().getViewByTabIndex(0));
    ASSERT_TRUE(host);
    host->navigate(file.string());
    ASSERT_TRUE(kit.waitUntil([&] { return host->curPage() && host->curPage()->name() == "long_url_page"; }));
    auto& script = *host->curPage()->scriptobj();
    EXPECT_EQ(script.evaluate("attack()").stringValue(), "1:zelkcode");
    const std::string filled = script.evaluate("many()").stringValue();
    EXPECT_EQ(filled.find("{zelkcode}"), std::string::npos);
    EXPECT_EQ(std::count(filled.begin(), filled.end(), '&'), 5000) << filled.substr(0, 80);
}

}  // namespace
}  // namespace frame
