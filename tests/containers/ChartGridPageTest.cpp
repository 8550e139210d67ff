// The chart grid over the loopback server's quotes, with stand-in cells that count what they are told: a
// row step rotates the sub-views so that only the new row's cells hear a new security; paging, F5 and
// the period keys.
#include <gtest/gtest.h>

#include <string>

#include "chart/XChartView.h"
#include "containers/ZEUISameSubView.h"
#include "page/ZERegisterWidgets.h"
#include "page/ZEUIPage.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/layer/Layer.h"
#include "platform/ui/Window.h"
#include "platform/ui/Menu.h"
#include "tests/containers/KlineGridPage.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEMenu.h"
#include "widgets/ZEUIView.h"

namespace chartgridtest {

// A chart stand-in: the security it shows, how often it was told one, and the shared parameters.
class ChartCell : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
    std::string code, strWhere, cmdname, sqlparam;
    int told = 0;
    const std::string& zelkcode() const { return code; }
    void setZelkcode(const std::string& c) {
        code = c;
        ++told;
    }
};

HX_CLASS(ChartCell) {
    c.declare({
        property("zelkcode", &ChartCell::zelkcode, &ChartCell::setZelkcode),
        property("strWhere", &ChartCell::strWhere),
        property("cmdname", &ChartCell::cmdname),
        property("sqlparam", &ChartCell::sqlparam),
    });
}

namespace {

[[maybe_unused]] const bool kAlias = page::ZERegisterWidgets::getInstance().registerWidgetsClass("chartcell", "ChartCell");

using containers::ZEUISameSubView;

std::vector<std::shared_ptr<ChartCell>> cells(const ZEUISameSubView& g) {
    std::vector<std::shared_ptr<ChartCell>> out;
    for (const auto& v : g.templateSubViews()) out.push_back(std::dynamic_pointer_cast<ChartCell>(v));
    return out;
}

std::vector<int> toldCounts(const ZEUISameSubView& g) {
    std::vector<int> out;
    for (const auto& c : cells(g)) out.push_back(c ? c->told : -1);
    return out;
}

void key(ZEUISameSubView& g, uint16_t code) { g.keyDown(platform::Event::key(platform::EventType::kKeyDown, code)); }

TEST(ChartGridPage, RowStepsRotatePagesAndTemplatesSwitch) {
    kit::PageKit kit;
    auto page = kit.load(R"(<page name="chartgrid">
  <samesubview name="grid" subViewNeedInfo="zelkcode" oneToManyInfo="strWhere,cmdname,sqlparam"
      threeParamOfFenshi="w1@5@p:5" threeParamOfKline="w2@k@kp">
    <sdbs><sdb name="q" sql="select top 10 zelkcode from md.quote"/></sdbs>
    <dataSource name="ds" dataProviderName="q"/>
    <template name="fenshi"><chartcell name="f"/></template>
    <template name="kline"><chartcell name="k"/></template>
    <menu name="fenshi"><items><menuItem title="3x3" data="3,3"/><menuItem title="2x2" data="2,2"/>
      <menuItem title="-"/><menuItem title="fenshi" data="fenshi"/><menuItem title="kline" data="kline"/>
      <menuItem title="five" data="5"/></items></menu>
  </samesubview>
  <constraints>
    <vfl format="H:|-(0)-[grid(300)]" views="grid"/>
    <vfl format="V:|-(0)-[grid(300)]" views="grid"/>
  </constraints>
</page>)");
    ASSERT_TRUE(page);
    auto grid = std::dynamic_pointer_cast<ZEUISameSubView>(page->getWidgets("grid"));
    ASSERT_TRUE(grid);
    kit.show(page, {300, 300});
    ASSERT_TRUE(kit.waitUntil([&] { return grid->allBindData().size() == 10; }));
    kit.window()->layoutIfNeeded();
    ASSERT_EQ(cells(*grid).size(), 9u);
    auto code = [&](size_t record) { return grid->allBindData()[record].at("zelkcode"); };
    EXPECT_EQ(cells(*grid)[4]->code, code(4));
    EXPECT_EQ(cells(*grid)[0]->sqlparam, "p:5");

    // The template's menu marks the current size, template and command.
    grid->setCurrentRowCol(std::string("3,3"));
    auto menu = widgets::ZEMenu::menuWithXMLNode(grid->menuXmlNode());
    ASSERT_TRUE(menu);
    std::vector<int> states;
    for (long i = 0; i < menu->numberOfItems(); ++i) {
        auto item = menu->itemAtIndex(i);
        grid->menuUpdateUI(item);
        states.push_back(item->isSeparatorItem() ? -1 : int(item->state()));
    }
    EXPECT_EQ(states, (std::vector<int>{1, 0, -1, 1, 0, 1}));

    // A row down: the top row's cells move to the bottom and only they hear a security (the tenth).
    const auto before = cells(*grid);
    const std::vector<int> told = toldCounts(*grid);
    grid->nextOrPreviousRow(std::string("nextRow"), 1);
    EXPECT_EQ(grid->firstVisibleViewIndex, 3);
    const auto after = cells(*grid);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(after[i], before[i + 3]) << i;
        EXPECT_EQ(after[i]->told, told[i + 3]) << "kept its data " << i;
        EXPECT_EQ(after[i]->code, code(i + 3)) << i;
    }
    EXPECT_EQ(after[6], before[0]);
    EXPECT_EQ(after[6]->code, code(9));
    EXPECT_EQ(after[6]->told, told[0] + 1);
    EXPECT_TRUE(after[7]->isHidden());
    // Past the last row nothing moves; back up, the bottom row comes to the top.
    grid->nextOrPreviousRow(std::string("nextRow"), 1);
    EXPECT_EQ(grid->firstVisibleViewIndex, 3);
    grid->nextOrPreviousRow(std::string("previousRow"), 1);
    EXPECT_EQ(grid->firstVisibleViewIndex, 0);
    EXPECT_EQ(cells(*grid)[0], before[0]);
    EXPECT_EQ(cells(*grid)[3], before[3]);
    EXPECT_EQ(cells(*grid)[3]->told, told[3]);
    grid->nextOrPreviousRow(std::string("nextRow"), 3);  // n must stay below the rows
    EXPECT_EQ(grid->firstVisibleViewIndex, 0);

    // Pages: down to the tenth record, no further; up again.
    key(*grid, 121);
    EXPECT_EQ(grid->firstVisibleViewIndex, 9);
    EXPECT_FALSE(grid->doPageUpOrDown(std::string("down")));
    key(*grid, 116);
    EXPECT_EQ(grid->firstVisibleViewIndex, 0);
    EXPECT_FALSE(grid->doPageUpOrDown(std::string("up")));

    // The arrow keys cross pages: right from the last cell pages down onto the first, left from the
    // first pages up onto the last.
    grid->currentFocusViewIndex = 8;
    key(*grid, 124);
    EXPECT_EQ(grid->firstVisibleViewIndex, 9);
    EXPECT_EQ(grid->currentFocusViewIndex, 0);
    key(*grid, 123);
    EXPECT_EQ(grid->firstVisibleViewIndex, 0);
    EXPECT_EQ(grid->currentFocusViewIndex, 8);

    // The period keys hold the count from 1 to 10 and keep the where clause.
    for (int i = 0; i < 8; ++i) key(*grid, 125);
    EXPECT_EQ(grid->sqlparam.value_or(""), "p:10");
    EXPECT_EQ(cells(*grid)[0]->cmdname, "10");
    for (int i = 0; i < 12; ++i) key(*grid, 126);
    EXPECT_EQ(grid->sqlparam.value_or(""), "p:1");
    EXPECT_EQ(cells(*grid)[2]->strWhere, "w1");
    EXPECT_EQ(grid->threeParamOfFenshi().value_or(""), "w1@1@p:1");

    // F5: candle cells built anew with the candle parameters; again: intraday.
    key(*grid, 96);
    EXPECT_EQ(grid->templateName, "kline");
    ASSERT_EQ(cells(*grid).size(), 9u);
    EXPECT_NE(cells(*grid)[0], before[0]);
    EXPECT_EQ(cells(*grid)[0]->sqlparam, "kp");
    EXPECT_FALSE(grid->menuXmlNode());
    EXPECT_EQ(cells(*grid)[5]->code, code(5));
    EXPECT_FALSE(page->getWidgets("f"));
    key(*grid, 96);
    EXPECT_EQ(grid->templateName, "fenshi");
    EXPECT_EQ(cells(*grid)[0]->sqlparam, "p:1");

    // The wheel: a line notch moves a row; events closer than 0.06 s are dropped; momentum moves
    // nothing; a trackpad moves one row per twenty small steps.
    const struct {
        double t, dy;
        bool precise;
        platform::EventPhase momentum;
        int64_t first;  // afterwards
    } wheel[] = {
        {10.0, -1, false, platform::kEventPhaseNone, 3},
        {10.03, 1, false, platform::kEventPhaseNone, 3},
        {11.0, 1, false, platform::kEventPhaseNone, 0},
        {12.0, -1, false, platform::kEventPhaseChanged, 0},
    };
    for (const auto& w : wheel) {
        platform::Event e = platform::Event::scroll({50, 50}, 0, w.dy, w.precise);
        e.timestamp = w.t;
        e.momentumPhase = w.momentum;
        grid->scrollWheel(e);
        EXPECT_EQ(grid->firstVisibleViewIndex, w.first) << w.t;
    }
    for (int i = 0; i < 20; ++i) {
        platform::Event e = platform::Event::scroll({50, 50}, 0, -1, true);
        e.timestamp = 13.0 + 0.1 * i;
        grid->scrollWheel(e);
        EXPECT_EQ(grid->firstVisibleViewIndex, i < 19 ? 0 : 3) << i;
    }

    // Each row step takes the focus overlay out and puts it back: the constraints placing it are not
    // piled up (every one held is taken out and put back at each step).
    const size_t held = grid->constraints().size();
    for (int i = 0; i < 6; ++i) grid->nextOrPreviousRow(std::string(i % 2 ? "previousRow" : "nextRow"), 1);
    EXPECT_EQ(grid->constraints().size(), held);
    kit.window()->layoutIfNeeded();
    EXPECT_EQ(grid->frontLayer()->frame(), grid->bounds());

    // Refused parameter texts leave things as they are.
    grid->setThreeParamOfFenshi(std::string("only@two"));
    grid->setThreeParamOfFenshi(std::string());
    EXPECT_EQ(grid->threeParamOfFenshi().value_or(""), "w1@1@p:1");
    kit.window()->displayIfNeeded();
    kit.render("chart-grid.png");
}

// Real candle charts: a row step asks the server again only for the chart that comes into view.
TEST(ChartGridPage, ARowStepQueriesOnlyTheNewRowsCharts) {
    kit::PageKit kit;
    auto page = kit.load(klinegrid::page("klinegrid", 10, 600, 450));
    ASSERT_TRUE(page);
    auto grid = std::dynamic_pointer_cast<ZEUISameSubView>(page->getWidgets("grid"));
    ASSERT_TRUE(grid);
    kit.show(page, {600, 450});
    kit.window()->layoutIfNeeded();
    auto charts = [&] { return klinegrid::charts(*grid); };
    ASSERT_EQ(charts().size(), 9u);
    ASSERT_TRUE(kit.waitUntil([&] {
        if (grid->allBindData().size() != 10) return false;
        for (const auto& c : charts())
            if (!c || c->answers < 1) return false;
        return true;
    }, 10000));
    kit.waitUntil([] { return false; }, 300);  // late answers settle
    const auto before = charts();
    std::vector<int64_t> answers;
    for (const auto& c : before) answers.push_back(c->answers);
    kit.window()->displayIfNeeded();
    kit.render("chart-grid-kline.png");
    // The focus border lies on the focused chart (charts count y upwards).
    EXPECT_EQ(grid->frontLayer()->focusLayer()->frame(), before[0]->frame());

    grid->nextOrPreviousRow(std::string("nextRow"), 1);
    const auto after = charts();
    ASSERT_EQ(after[6], before[0]);
    ASSERT_TRUE(kit.waitUntil([&] { return after[6]->answers > answers[0]; }, 10000));
    kit.waitUntil([] { return false; }, 300);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(after[i]->answers, answers[i + 3]) << "no new query " << i;
    EXPECT_EQ(after[6]->zelkcode().value_or(""), grid->allBindData()[9].at("zelkcode"));
}


// A page step of a grid whose sub-views each run a query sends all their new statements in one group
// commit, counted at the server.
TEST(ChartGridPage, APageStepCommitsOnce) {
    // The market stands still, so only the page steps send statements.
    kit::PageKitOptions options;
    options.configureServer = [](dataserver::ServerOptions& o) { o.simPeriod = std::chrono::milliseconds(0); };
    kit::PageKit kit(options);
    auto page = kit.load(klinegrid::page("klinepages", 8, 400, 300, "currentRowCol=\"2,2\""));
    ASSERT_TRUE(page);
    auto grid = std::dynamic_pointer_cast<ZEUISameSubView>(page->getWidgets("grid"));
    ASSERT_TRUE(grid);
    kit.show(page, {400, 300});
    auto charts = [&] { return klinegrid::charts(*grid); };
    ASSERT_EQ(charts().size(), 4u);
    ASSERT_TRUE(kit.waitUntil([&] {
        if (grid->allBindData().size() != 8) return false;
        for (const auto& c : charts())
            if (!c || c->answers < 1) return false;
        return true;
    }, 10000));
    kit.waitUntil([] { return false; }, 300);  // late answers settle
    const auto& stats = kit.server().stats();
    std::vector<int64_t> answers;
    for (const auto& c : charts()) answers.push_back(c->answers);

    // Quiet: no commit for `ms` (the page sends one more of its own a second or two after it shows).
    auto settle = [&](int ms) {
        for (uint64_t seen = stats.queryCommits.load();;) {
            kit.waitUntil([] { return false; }, ms);
            const uint64_t now = stats.queryCommits.load();
            if (now == seen) return;
            seen = now;
        }
    };
    settle(2500);
    for (int step = 1; step <= 2; ++step) {
        for (size_t i = 0; i < charts().size(); ++i) answers[i] = charts()[i]->answers;
        const uint64_t before = stats.queryCommits.load();
        grid->firstVisibleViewIndex = step % 2 ? 4 : 0;
        grid->changePage();
        ASSERT_TRUE(kit.waitUntil([&] {
            for (size_t i = 0; i < charts().size(); ++i)
                if (charts()[i]->answers <= answers[i]) return false;
            return true;
        }, 10000)) << "step " << step;
        settle(500);
        EXPECT_EQ(stats.queryCommits.load() - before, 1u) << "step " << step;
        for (size_t i = 0; i < charts().size(); ++i) {
            EXPECT_EQ(charts()[i]->zelkcode().value_or(""),
                      grid->allBindData()[size_t(grid->firstVisibleViewIndex) + i].at("zelkcode"));
        }
    }
}

}  // namespace
}  // namespace chartgridtest
