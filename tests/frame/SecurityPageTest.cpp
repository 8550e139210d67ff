// The F5 security page in a main window against the loopback data server: the view picked by the
// market configuration and the page type, the type look-up, URL scripts, the recent codes, paging
// and the history entry; the market configuration's buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chart/XChartLineView.h"
#include "chart/ZEFormulas.h"
#include "platform/script/ScriptContext.h"
#include "browser/ZEUIBrowser.h"
#include "browser/ZEUISecurityPage.h"
#include "chart/XChartView.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/KeyCodes.h"
#include "tests/frame/ShellWindowTest.h"
#include "tests/kit/LogCapture.h"
#include "widgets/ZEMarketInfo.h"

namespace frame {
namespace {

namespace fs = std::filesystem;

TEST(PageItem, ButtonsAreSplitOnceTrimmedAndMatchedExactly) {
    widgets::ZEPageItem item;
    EXPECT_TRUE(item.getButtons().empty());
    item.showbutton = " minute, kline,,F9 ";
    EXPECT_EQ(item.getButtons(), (std::vector<std::string>{"minute", "kline", "F9"}));
    const std::pair<const char*, bool> cases[] = {{"kline", true}, {"F9", true}, {"f9", false}, {"", false}};
    for (const auto& [key, found] : cases) EXPECT_EQ(item.isButtonExist(key), found) << key;
    item.showbutton = "other";  // built once: a later text does not rebuild the list
    EXPECT_TRUE(item.isButtonExist("kline"));
}

class SecurityPage : public ShellWindowTest {
  protected:
    void SetUp() override {
        ShellWindowTest::SetUp();
        widgets::ZEMarketInfo::getInstance().loadMarketInfoFile();
        ASSERT_FALSE(widgets::ZEMarketInfo::getInstance().getMarketItems().empty());
        // Recent codes as the page records them; the rest as the shell installed it.
        auto services = browser::ZEUISecurityPage::services();
        services.addToRecently = [this](const std::string& code) { recent.push_back(code); };
        browser::ZEUISecurityPage::setServices(services);
        // The home tab shows its page first, so that it does not replace the page opened next.
        ASSERT_TRUE(kit.waitUntil([&] { return tab() && tab()->curPage(); }));
    }
    void TearDown() override {
        installSecurityPageServices();
        ShellWindowTest::TearDown();
    }
    std::shared_ptr<browser::ZEUIBrowser> tab() {
        return std::dynamic_pointer_cast<browser::ZEUIBrowser>(strip().getViewByTabIndex(strip().actIndex));
    }
    std::shared_ptr<browser::ZEUISecurityPage> security() {
        auto host = tab();
        return host ? std::dynamic_pointer_cast<browser::ZEUISecurityPage>(host->curPage()) : nullptr;
    }
    // The name of the view page the active tab's security page shows, once it is `expected`.
    std::string view(const std::string& expected) {
        std::string name;
        kit.waitUntil([&] {
            auto page = security();
            auto inner = page ? page->getInnerPage() : nullptr;
            name = inner ? inner->name().value_or("") : "";
            return name == expected;
        });
        if (name != expected) {
            auto host = tab();
            auto p = host ? host->curPage() : nullptr;
            ADD_FAILURE() << "tabs " << strip().tabNumber() << " active " << strip().actIndex << " page "
                          << (p ? p->className() + ":" + p->name().value_or("") : "none");
        }
        return name;
    }
    static std::string url(const std::string& params) {
        return widgets::ZEMarketInfo::getInstance().getSecurityPage() + "?" + params;
    }
    void open(const std::string& params) { frame::ZECommonFunction::getInstance().navigate(url(params)); }
    // Pixels of the chart area that are not the page's white, on a coarse grid.
    int inkedPoints(platform::Window& window, const platform::Rect& area) {
        window.displayIfNeeded();
        int inked = 0;
        for (double y = area.y() + 4; y < area.maxY() - 4; y += 6)
            for (double x = area.x() + 4; x < area.maxX() - 4; x += 6)
                if ((window.backingBitmap().pixel(static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF) != 0xFFFFFF)
                    ++inked;
        return inked;
    }
    std::vector<std::string> recent;
};

TEST_F(SecurityPage, MinuteViewFirstThenPagetypeTogglesTheKLineView) {
    open("ZelkCode=600000.SH&zelktype=EQA&pagetype=1");
    ASSERT_EQ(view("f5minute"), "f5minute");
    auto page = security();
    EXPECT_EQ(page->zelkcode(), "600000.SH");
    EXPECT_EQ(page->pageType, 1u);
    auto chart = std::dynamic_pointer_cast<chart::XChartView>(page->getInnerPage()->getWidgets("m"));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->zelkcode(), "600000.SH");
    EXPECT_EQ(recent, std::vector<std::string>{"600000.SH"});
    // The tab's history holds the page with its code and page type.
    ASSERT_TRUE(tab()->memento());
    EXPECT_NE(tab()->memento()->urls().back().find("?ZelkCode=600000.SH&pagetype=1"), std::string::npos);

    const platform::Rect area = page->getInnerBrowser()->convertRectToView(page->getInnerBrowser()->bounds(), nullptr);
    ASSERT_TRUE(kit.waitUntil([&] { return chart->answers >= 1; }));
    EXPECT_GT(inkedPoints(*first, area), 40);
    kit::snapshot(*first, "security-minute.png");

    // F5 again on a shown minute view: the K-line view; then back to the minute view.
    open("ZelkCode=600000.SH&zelktype=EQA&pagetype=1");
    ASSERT_EQ(view("f5kline"), "f5kline");
    EXPECT_EQ(security()->pageType, 2u);
    auto kline = std::dynamic_pointer_cast<chart::XChartView>(security()->getInnerPage()->getWidgets("k"));
    ASSERT_TRUE(kline);
    EXPECT_EQ(kline->zelkcode(), "600000.SH");
    ASSERT_TRUE(kit.waitUntil([&] { return kline->answers >= 1; }));
    EXPECT_GT(inkedPoints(*first, area), 40);
    kit::snapshot(*first, "security-kline.png");
    open("ZelkCode=600000.SH&zelktype=EQA&pagetype=1");
    EXPECT_EQ(view("f5minute"), "f5minute");
}

// Page commands and indicator switches of cwindow reach the view the security page shows.
TEST_F(SecurityPage, CommandsAndIndicatorsReachTheShownView) {
    open("ZelkCode=600000.SH&zelktype=EQA&pagetype=1");
    ASSERT_EQ(view("f5minute"), "f5minute");
    open("ZelkCode=600000.SH&zelktype=EQA&pagetype=1");  // F5 again: the K-line view
    ASSERT_EQ(view("f5kline"), "f5kline");
    auto inner = security()->getInnerPage();
    ASSERT_TRUE(inner && inner->scriptobj());
    inner->executeScript("var probe = null; function probeCommand(p) { probe = p; }");
    frame::ZECommonFunction::getInstance().doCommandFromKeysprit("probeCommand", std::string("a'b"));
    EXPECT_EQ(inner->scriptobj()->evaluate("probe").stringValue(), "a'b");

    auto kline = std::dynamic_pointer_cast<chart::XChartView>(inner->getWidgets("k"));
    ASSERT_TRUE(kline);
    auto hasPane = [&](const std::string& name) {
        for (const auto& pane : kline->arrayCharts)
            if (pane->name == name) return true;
        return false;
    };
    const std::string id = "user.test.SPREAD";
    ASSERT_TRUE(chart::ZEFormulas::instance()->updateFormula(id, std::string("SPREAD"), std::string("d"),
                                                             std::string("S:CLOSE-OPEN;"), std::string(), std::string()));
    ASSERT_FALSE(hasPane(id));
    auto* script = security()->scriptobj();
    ASSERT_TRUE(script);
    // The shipped K-line view names its chart as the indicator widget. Without a named indicator
    // widget nothing changes; with it the chart takes the indicator.
    EXPECT_EQ(inner->indexChangeWidget, "k");
    inner->indexChangeWidget.reset();
    script->evaluate("cwindow.addOrRemoveIndex('" + id + "')");
    EXPECT_FALSE(hasPane(id));
    inner->indexChangeWidget = "k";
    script->evaluate("cwindow.addOrRemoveIndex('" + id + "')");
    EXPECT_TRUE(hasPane(id));
}

// The shown view's script reaches the security page and its widgets by name, and its own widgets'
// names still stand for themselves after each switch.
TEST_F(SecurityPage, TheViewReachesThePageWidgetsByNameAndKeepsItsOwn) {
    for (const char* code : {"600000.SH", "600001.SH"}) {
        open(std::string("ZelkCode=") + code + "&zelktype=EQA&pagetype=1");
        ASSERT_EQ(view("f5minute"), "f5minute");
        auto inner = security()->getInnerPage();
        ASSERT_TRUE(inner && inner->scriptobj());
        for (const char* name : {"securitypage", "pagecaption", "inner_browser"})
            EXPECT_EQ(inner->scriptobj()->evaluate(std::string("typeof ") + name).stringValue(), "object") << name;
        const platform::Value m = inner->getScriptValue("m");
        ASSERT_TRUE(m.isObject());
        EXPECT_EQ(m.object().get(), static_cast<platform::Object*>(inner->getWidgets("m").get()));
    }
}

// The addresses the code search makes open their views, whose charts then take the keys; the scripts
// they carry run without an error.
TEST_F(SecurityPage, TheCodeSearchAddressesOpenTheirViews) {
    kit::LogCapture log("hx-security-page");
    const std::pair<const char*, const char*> cases[] = {
        {"ZelkCode=600001.SH&zelktype=EQA&pagetype=1&script=activeview('f5m')&pagescript=activeview('minute')",
         "f5minute"},
        {"ZelkCode=600001.SH&zelktype=EQA&pagetype=2&script=activeview('f5k')&pagescript=activeview('kline')",
         "f5kline"},
    };
    for (const auto& [params, shown] : cases) {
        open(params);
        ASSERT_EQ(view(shown), shown);
        auto chart = std::dynamic_pointer_cast<chart::XChartView>(
            security()->getInnerPage()->getWidgets(std::string(shown) == "f5minute" ? "m" : "k"));
        ASSERT_TRUE(chart);
        EXPECT_EQ(chart->zelkcode(), "600001.SH");
        EXPECT_TRUE(kit.waitUntil([&] { return chart->answers >= 1; }));
        EXPECT_EQ(first->firstResponder().get(), chart->getResponder()) << shown;
    }
    EXPECT_TRUE(log.lines("script error").empty()) << log.lines("script error").front();
}

TEST_F(SecurityPage, TheTypeIsLookedUpAndAnUnknownCodeLeavesThePageAsItWas) {
    open("ZelkCode=600000.SH&isInsertRecentBrowser=false");
    ASSERT_EQ(view("f5minute"), "f5minute");
    EXPECT_EQ(security()->zelktype(), "EQA");
    EXPECT_TRUE(recent.empty());

    auto shown = security()->getInnerPage();
    const uint64_t requests = security()->requestCount();
    security()->setZelkcodeWithType(std::string("999999.XX"), std::nullopt);
    // The look-up answers nothing: no view is requested and the view stays.
    kit.waitUntil([] { return false; }, 300);
    EXPECT_EQ(security()->requestCount(), requests);
    EXPECT_EQ(security()->getInnerPage(), shown);
}

TEST_F(SecurityPage, ScriptRunsOnEveryLoadOnceScriptOnlyOnTheFirstView) {
    open("ZelkCode=600000.SH&zelktype=EQA&script=sr=(typeof sr=='undefined'?0:sr)+1"
         "&oncescript=os=(typeof os=='undefined'?0:os)+1");
    ASSERT_EQ(view("f5minute"), "f5minute");
    auto page = security();
    auto eval = [](page::ZEUIPage& p, const char* script) { return p.scriptobj()->evaluate(script).stringValue(); };
    EXPECT_EQ(eval(*page, "sr"), "1");
    EXPECT_EQ(eval(*page->getInnerPage(), "os"), "1");
    // Applying the parameters again runs "script" again; "oncescript" was spent.
    page->doLoadPageParams();
    EXPECT_EQ(eval(*page, "sr"), "2");
    kit.waitUntil([] { return false; }, 200);
    EXPECT_EQ(eval(*page->getInnerPage(), "os"), "1");
}

TEST_F(SecurityPage, PageDownWithoutANextKeyDoesNothing) {
    // The last security of the caption's list (the market's order: 40 stocks, Shanghai and Shenzhen in
    // turn): the caption's answer names a previous key but no next one.
    open("ZelkCode=000020.SZ&zelktype=EQA");
    ASSERT_EQ(view("f5minute"), "f5minute");
    auto page = security();
    ASSERT_TRUE(kit.waitUntil([&] {
        std::string code, type;
        page->getPreviousKey(code, type);
        return !code.empty();
    }));
    const uint64_t requests = page->requestCount();
    page->doPageChange(121);
    EXPECT_EQ(page->requestCount(), requests);
    EXPECT_EQ(page->zelkcode(), "000020.SZ");
}

TEST_F(SecurityPage, PageDownAndUpStepThroughTheCaptionsList) {
    open("ZelkCode=600000.SH&zelktype=EQA");
    ASSERT_EQ(view("f5minute"), "f5minute");
    auto page = security();
    auto chartCode = [&] {
        auto inner = page->getInnerPage();
        auto chart = inner ? std::dynamic_pointer_cast<chart::XChartView>(inner->getWidgets("m")) : nullptr;
        return chart ? chart->zelkcode().value_or("") : std::string();
    };
    // Each step waits for the caption's answer for the security shown, then pages by the key.
    const struct {
        uint16_t key;
        const char* code;
    } steps[] = {{121, "000001.SZ"}, {121, "600001.SH"}, {116, "000001.SZ"}, {116, "600000.SH"}};
    for (const auto& step : steps) {
        const std::string from = page->zelkcode().value_or("");
        std::string code, type;
        ASSERT_TRUE(kit.waitUntil([&] {
            code.clear();
            type.clear();
            if (step.key == 121) page->getNextKey(code, type);
            else page->getPreviousKey(code, type);
            return code == step.code;
        })) << from << " -> " << code;
        EXPECT_EQ(type, "EQA");
        page->keyDown(platform::Event::key(platform::EventType::kKeyDown, step.key));
        EXPECT_EQ(page->zelkcode(), step.code);
        EXPECT_EQ(page->zelktype(), "EQA");
        EXPECT_TRUE(kit.waitUntil([&] { return chartCode() == step.code; })) << step.code << " shows " << chartCode();
        // The caption line names the security shown.
        auto caption = page->getWidgets("pagecaption");
        EXPECT_TRUE(kit.waitUntil([&] {
            return caption->valueForKeyPath("title").stringValue().ends_with(std::string("  ") + step.code);
        })) << caption->valueForKeyPath("title").stringValue();
    }
}

TEST_F(SecurityPage, APageTypeWithoutAViewShowsTheMinuteView) {
    open("ZelkCode=000001.SZ&zelktype=EQA");
    ASSERT_EQ(view("f5minute"), "f5minute");
    auto page = security();
    page->pageType = 3;
    page->requestPage();
    EXPECT_EQ(page->pageType, 1u);
    ASSERT_TRUE(kit.waitUntil([&] {
        return tab()->memento()->urls().back().find("ZelkCode=000001.SZ&pagetype=1") != std::string::npos;
    }));
}

TEST_F(SecurityPage, AButtonTheMarketLacksShowsNoView) {
    open("ZelkCode=600000.SH&zelktype=EQA");
    ASSERT_EQ(view("f5minute"), "f5minute");
    auto page = security();
    std::vector<std::string> alerts;
    auto services = browser::ZEUISecurityPage::services();
    services.alert = [&](const std::string& text) { alerts.push_back(text); };
    browser::ZEUISecurityPage::setServices(services);
    page->currenttype = "f9";
    page->setZelkcodeWithType(std::string("000001.SH"), std::string("IDX"));
    EXPECT_EQ(alerts, std::vector<std::string>{"000001.SH代码没有个股资料."});
}

}  // namespace
}  // namespace frame
