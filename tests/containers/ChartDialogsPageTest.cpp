// The chart's overlay configuration and tool-line property dialogs, opened by the chart's commands on
// the shipped K-line page against the loopback data server: the grid's groups, lines, cells and bound
// fields, the dialog growing for the percent scale, Apply, OK and Cancel, the symbol grid of a numbered
// mark and its text buffer, and headless renders of both dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../chart/ChartFixture.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartToolLine.h"
#include "chart/XChartView.h"
#include "chart/ZEChartOverlie.h"
#include "containers/ChartOverlieDialog.h"
#include "containers/ChartToolLineDialog.h"
#include "controls/XProperty.h"
#include "controls/XPropertyView.h"
#include "controls/ZEUIEdit.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/object/ClassBuilder.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessBackend.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEMenu.h"
#include "xbase/XDialog.h"

namespace containerstest {

// Counts the overlay record's calls back.
class OverlieListener : public platform::Object {
    HX_OBJECT(platform::Object)
    int applied = 0;
};
// Registers the method under the selector string that a test later passes to regCallback. Without
// the entry the record could not find it by name. The argument is ignored; only the number of
// calls matters.
HX_CLASS(OverlieListener) {
    c.declare({
        method("applyOverlie:", [](OverlieListener& l, platform::Value) { ++l.applied; }),
    });
}

namespace {

using chart::XChartToolLine;
using chart::XChartView;
using containers::XChartToolLineProperty;
using containers::ZEChartOverlieDialog;
using controls::XProperty_Cell;
using controls::XProperty_Line;
using controls::XProperty_Page;
using controls::XPropertyView;
using platform::Point;
using platform::Rect;

// Reads the page from the source tree, so the tests follow the markup that is really shipped. A
// file that cannot be opened gives an empty string, with no error at this point.
std::string ShippedKline() {
    std::ifstream in(std::string(HX_SOURCE_DIR) + "/pages/etc/pages/chart/kline.xml");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A missing file reads as an empty string, so a comparison of before and after also works when the
// record has not been saved yet.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using Groups = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The line ids of each group of a page, in order.
Groups Rows(const XProperty_Page& page) {
    // A group without lines stays in the result with an empty list. The overlay tests rely on this
    // to tell an empty base-date group from a missing one.
    Groups out;
    for (const auto& g : page.arrayGroup()) {
        std::vector<std::string> ids;
        for (const auto& l : g->arrayLine()) ids.push_back(l->idLine());
        out.emplace_back(g->idGroup(), ids);
    }
    return out;
}

// Looks at line ids only and returns the first match in group order, or null. Some ids name a
// group as well as a line, for example "Paramete" and "text", so the two searches have to stay
// separate.
std::shared_ptr<XProperty_Line> FindLine(const XProperty_Page& page, const std::string& id) {
    for (const auto& g : page.arrayGroup())
        for (const auto& l : g->arrayLine())
            if (l->idLine() == id) return l;
    return nullptr;
}

std::shared_ptr<controls::XProperty_Group> FindGroup(const XProperty_Page& page, const std::string& id) {
    for (const auto& g : page.arrayGroup())
        if (g->idGroup() == id) return g;
    return nullptr;
}

// Renders kept as test output.
std::filesystem::path Output(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "chart-dialogs";
    std::filesystem::create_directories(dir);
    return dir / name;
}

// The centre of a grid cell in its window, and the pixel there once drawn.
Point CellCentre(XPropertyView& grid, const XProperty_Line& line, int column) {
    // Converting to window coordinates takes in the position of the grid inside its dialog, which
    // is what a click sent to the window needs.
    const Rect r = grid.convertRectToView(line.getCellRect(column), nullptr);
    return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}
// The middle of a colour cell's swatch (drawn at the cell's left, twice as wide as high).
Point SwatchCentre(XPropertyView& grid, const XProperty_Line& line, int column) {
    // A swatch twice as wide as high has its centre one cell height from the left edge: in a cell
    // 22 high that is 22 across and 11 down. The centre of the whole cell could miss the colour.
    const Rect r = grid.convertRectToView(line.getCellRect(column), nullptr);
    return {r.x() + r.height(), r.y() + r.height() / 2};
}
// Draws what is pending first; the backing bitmap would otherwise still show the state before the
// last edit.
uint32_t Pixel(platform::Window& window, Point p) {
    window.displayIfNeeded();
    return window.backingBitmap().pixel(int(p.x), int(p.y));
}

// The top edge of a dialog window's frame in screen coordinates (y grows downwards).
double Top(const platform::Window& w) {
    return w.frame().y();
}

// Tests start with open(), which fills page and chart, and then run a dialog either through the
// chart's own commands or by creating it directly. A null result from open() has to end the test,
// since the other helpers use the chart unchecked.
class ChartDialogsPage : public ::testing::Test {
  protected:
    void SetUp() override {
        // Records are kept per process; each test has its own user folder.
        chart::ZEChartOverlieManager::get().reset();
        // The answer has to be in place before the page loads, because open() waits for the
        // chart's data to arrive.
        ASSERT_TRUE(kit.server().setAnswer(charttest::DailyBarsStatement(270), charttest::DailyBars(270, 300)));
    }

    // Loads and shows the page, waits for data and draws once. Each step that fails returns null,
    // so callers assert on the result.
    std::shared_ptr<XChartView> open() {
        page = kit.load(ShippedKline(), "pages/kline.xml");
        if (!page) return nullptr;
        kit.show(page, {900, 600});
        chart = std::dynamic_pointer_cast<XChartView>(page->getWidgets("k"));
        if (!chart) return nullptr;
        // An answer alone is not enough: the data lines must be ready too, as main() and pointAt()
        // read the first pane's line and its scale.
        if (!kit.waitUntil([&] { return chart->answers >= 1 && chart->dataLinesReady; })) return nullptr;
        (void)kit.pixel(0, 0);
        return chart;
    }
    std::shared_ptr<chart::XChartLineObject> main() const { return chart->arrayCharts[0]->getLineObjectAtIndex(0); }
    // A window point at a bar and a height share of the main pane.
    Point pointAt(int64_t bar, double h) const {
        // The bar gives x through the main line's scale, and h is a share of the pane's height:
        // 0.3 of a pane 400 high is 120 from its origin. The result is in window coordinates, as
        // mouse events carry them.
        const auto& f = chart->arrayCharts[0]->frame;
        return chart->convertPointToView(Point{main()->getScaleXFromIndex(bar), f.origin.y + f.size.height * h},
                                         nullptr);
    }
    // Arms a tool-line kind and drags it from bar +20 at 0.3 to bar +60 at 0.7, as the mouse does.
    void drawToolLine(int kind) {
        const int64_t b = chart->beginIndex;
        // Goes through the page's script, with "k" being the chart's id on the page, so the
        // command runs as it would from the page itself.
        page->scriptobj()->evaluate("k.doDrawToolLineByType(" + std::to_string(kind) + ")");
        using platform::Event;
        using platform::EventType;
        chart->mouseDown(Event::mouse(EventType::kLeftMouseDown, pointAt(b + 20, 0.3)));
        chart->mouseDragged(Event::mouse(EventType::kLeftMouseDragged, pointAt(b + 60, 0.7)));
        chart->mouseUp(Event::mouse(EventType::kLeftMouseUp, pointAt(b + 60, 0.7)));
    }

    // Runs `during` inside the modal run that `open` starts.
    void whileModal(std::function<void()> during, std::function<void()> open) {
        // Opening a dialog blocks until its modal run ends, so the work on it must be queued
        // beforehand. The queued task runs inside the modal run, and the flag proves afterwards
        // that it did.
        bool ran = false;
        platform::RunLoop::main().post([&] {
            // Held weakly so that the check below does not keep a closed dialog alive.
            std::weak_ptr<platform::Window> modal = platform::Application::shared().modalWindow();
            during();
            ran = true;
            // A failed step may leave the dialog open: end its run rather than hang.
            platform::RunLoop::main().post([modal] {
                auto& app = platform::Application::shared();
                auto still = modal.lock();
                // Compares the window itself: if the dialog has closed, or another one is modal by
                // now, there is nothing to abort.
                if (!still || app.modalWindow() != still) return;
                ADD_FAILURE() << "the dialog stayed open";
                app.abortModal();
            });
        });
        // Returns only after the dialog has closed, either through the task's own click or through
        // the abort above.
        open();
        EXPECT_TRUE(ran) << "no modal run";
    }

    // A click on the centre of a grid cell through the window's event dispatch.
    void clickCell(platform::Window& window, XPropertyView& grid, const XProperty_Line& line, int column) {
        // Draws first, because an earlier click may have rebuilt the lines and the cell's
        // rectangle must belong to the current grid.
        window.displayIfNeeded();
        kit.backend().click(window, CellCentre(grid, line, column));
    }
    void clickButton(platform::Window& window, const std::shared_ptr<platform::Button>& button) {
        const Rect r = button->convertRectToView(button->bounds(), nullptr);
        kit.backend().click(window, {r.x() + r.width() / 2, r.y() + r.height() / 2});
    }

    // The chart's overlay command with the main pane on the absolute scale.
    void openOverlay(std::function<void(ZEChartOverlieDialog&)> during) {
        auto pane = chart->arrayCharts[0];
        // Only the scale type changes, to 0 for absolute; the base date, its type and its relative
        // count are passed back as they are. Each opening thus starts with no base-date lines
        // shown.
        pane->setOverlie(0, pane->getBaseDateTime(), pane->getBaseDateType(), pane->getBaseDateRelate());
        auto record = chart->chartOverlie();
        whileModal(
            [&] {
                // The record refers to its dialog through config. It is read inside the modal run
                // because only the opening sets it.
                auto dialog = std::dynamic_pointer_cast<ZEChartOverlieDialog>(record->config);
                ASSERT_TRUE(dialog);
                ASSERT_TRUE(dialog->_dialog);
                during(*dialog);
            },
            [&] {
                // As the user opens it: the last item of the chart's context menu.
                const auto& f = chart->arrayCharts[0]->frame;
                auto menu = chart->contextMenuAtPoint({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});
                ASSERT_TRUE(menu);
                const long last = menu->numberOfItems() - 1;
                auto item = std::dynamic_pointer_cast<widgets::ZEMenuItem>(menu->itemAtIndex(last));
                ASSERT_TRUE(item);
                // Confirms which command is last before running it, so a changed menu order fails
                // here instead of starting another command.
                ASSERT_EQ(item->name, "diejiashezhi");
                EXPECT_EQ(item->title(), "叠加设置");
                menu->performActionForItemAtIndex(last);
            });
    }

    // Declared before the page and the chart, so it is destroyed after them and their references
    // are released while the kit still exists.
    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<XChartView> chart;
};

// ---- overlay configuration

TEST_F(ChartDialogsPage, OverlayGridPercentScaleGrowsTheDialogAndShowsTheBaseLines) {
    ASSERT_TRUE(open());
    // The base-date lines belong to this chart type. An intraday chart, type 1, keeps its lines
    // whatever the scale, as a later test shows.
    ASSERT_EQ(chart->chartType, 0);
    auto record = chart->chartOverlie();
    openOverlay([&](ZEChartOverlieDialog& d) {
        auto& window = *d._dialog;
        auto grid = d._xProp->xPropertyView();
        auto& page = *grid->propertyPage;
        EXPECT_EQ(window.title(), "叠加-参数配置");
        EXPECT_EQ(page.idPage(), "dapanpage");
        EXPECT_EQ(d._dialog->dialogContentView()->frame().height(), 340);
        EXPECT_EQ(d._dialog->dialogContentView()->frame().width(), 460);
        const std::vector<std::string> slots = {"linetitle", "大盘指数", "行业指数", "品种_1", "品种_2", "品种_3",
                                                "品种_4",    "品种_5",   "品种_6",   "品种_7"};
        // The base-date group is present but empty on the absolute scale, so switching to percent
        // only has to fill it.
        const Groups absolute = {{"pagegroup", {"lineradiomulti", "lineradioabsolute", "lineradiopercent"}},
                               {"pagegroupBaseDateTime", {}},
                               {"pagegroupCCode", slots}};
        EXPECT_EQ(Rows(page), absolute);
        // The scale radios show the record's scale type.
        EXPECT_TRUE(FindLine(page, "lineradioabsolute")->getCell(0)->isSelected());

        // Taken before the first change. The height goes from 340 to 436 and back while this value
        // must stay the same, so the dialog grows and shrinks at its lower edge only.
        const double top = Top(window);
        clickCell(window, *grid, *FindLine(page, "lineradiopercent"), 0);
        EXPECT_EQ(record->getScaleType(), 1);
        EXPECT_EQ(d._dialog->dialogContentView()->frame().height(), 436);
        EXPECT_EQ(Top(window), top);
        // Only the second group may differ from the absolute layout; copying the rest also checks
        // that the other lines keep their order.
        Groups percent = absolute;
        percent[1].second = {"chuangkoukaishiriqi", "nianchuzhijin", "xaingduiriqi",
                             "zhidingriqi",         "chuangkouzuigaozhi", "chuangkouzuidizhi"};
        EXPECT_EQ(Rows(page), percent);
        // The base lines: radios on the base type; the relative count and the date bound beside them.
        auto relate = FindLine(page, "xaingduiriqi");
        EXPECT_EQ(relate->getCell(1)->title, "相对日期:最近");
        EXPECT_EQ(relate->getCell(1)->cellType(), 33);
        EXPECT_EQ(relate->getCell(2)->cellType(), 2);
        EXPECT_EQ(relate->getCell(3)->title, "个市场交易日");
        EXPECT_EQ(relate->getCell(3)->background, 0xffffffffu);
        EXPECT_EQ(FindLine(page, "zhidingriqi")->getCell(2)->cellType(), 12);
        // This line leaves its first column empty, which is why the click below goes to column 1.
        EXPECT_FALSE(FindLine(page, "nianchuzhijin")->getCell(0));
        clickCell(window, *grid, *FindLine(page, "nianchuzhijin"), 1);
        EXPECT_EQ(record->getBaseDateType(), 1);
        EXPECT_TRUE(platform::HeadlessBackend::snapshot(window, Output("overlay-percent-dialog.png")));
        // Probes: each slot's colour well shows the slot's colour; the base lines push the slots down
        // below the six base lines.
        for (const auto& [id, slot] : {std::pair{"大盘指数", 0}, std::pair{"品种_7", 8}}) {
            SCOPED_TRACE(id);
            const Point c = SwatchCentre(*grid, *FindLine(page, id), 2);
            // The mask drops the top byte, so only red, green and blue are compared and a
            // different alpha does not matter.
            EXPECT_EQ(Pixel(window, c) & 0xffffff, uint32_t(record->slotColor(slot)) & 0xffffff);
            EXPECT_GT(c.y, grid->convertRectToView(FindLine(page, "chuangkouzuidizhi")->rectLine, nullptr).y());
        }

        clickCell(window, *grid, *FindLine(page, "lineradiomulti"), 0);
        // Leaving the percent scale must undo everything: the base lines go, the height returns
        // and the top edge holds.
        EXPECT_EQ(record->getScaleType(), 2);
        EXPECT_EQ(d._dialog->dialogContentView()->frame().height(), 340);
        EXPECT_EQ(Top(window), top);
        EXPECT_EQ(Rows(page), absolute);
        clickButton(window, d._dialog->buttonCancel());
    });
}

TEST_F(ChartDialogsPage, OverlayIndexSlotsKeepTheirCodesReadOnly) {
    ASSERT_TRUE(open());
    auto record = chart->chartOverlie();
    openOverlay([&](ZEChartOverlieDialog& d) {
        auto grid = d._xProp->xPropertyView();
        auto& page = *grid->propertyPage;
        // The record numbers its slots from 0 with the two indices first, so "品种_1" is slot 2 and
        // "品种_7" is slot 8. Only the codes of the seven securities may be edited.
        struct Slot {
            const char* id;
            int index;
            bool codeEditable;
        };
        for (const Slot& s : {Slot{"大盘指数", 0, false}, Slot{"行业指数", 1, false}, Slot{"品种_1", 2, true},
                              Slot{"品种_7", 8, true}}) {
            SCOPED_TRACE(s.id);
            auto line = FindLine(page, s.id);
            ASSERT_TRUE(line);
            EXPECT_EQ(line->getCell(0)->cellType(), 30);
            EXPECT_EQ(line->getCell(0)->title, s.id);
            EXPECT_EQ(line->getCell(1)->cellType(), 26);
            EXPECT_EQ(line->getCell(1)->isPlain(), !s.codeEditable);
            EXPECT_EQ(line->getCell(1)->getCellText(), record->slotText(s.index));
            EXPECT_FALSE(line->getCell(2)->isPlain());
            EXPECT_EQ(line->getCell(2)->cellType(), 40);
            EXPECT_EQ(line->getCell(3)->cellType(), 1);
            // The code cell opens the security search only where it may be edited (the first click
            // selects it, the second acts).
            clickCell(*d._dialog, *grid, *line, 1);
            clickCell(*d._dialog, *grid, *line, 1);
            EXPECT_EQ(!grid->editSpirit->isHidden(), s.codeEditable);
            // Hidden again so that the next row starts from the same state; an editor left open
            // would make a read-only row look editable.
            grid->editSpirit->setHidden(true);
            // Check and width act on the slot in every line.
            const bool was = record->slotChecked(s.index);
            clickCell(*d._dialog, *grid, *line, 0);
            EXPECT_EQ(record->slotChecked(s.index), !was);
        }
        // The width cell writes the lowest byte of the slot's width.
        auto line = FindLine(page, "大盘指数");
        EXPECT_TRUE(line->getCell(3)->setCellEditText("3"));
        EXPECT_EQ(record->slotWidth(0), 3);
        // A text that is no security code does not reach the record, and the cell shows the kept one.
        auto slot = FindLine(page, "品种_1");
        const std::string kept = record->slotText(2);
        // Writes the text straight into the cell's data and reports the change by hand, which
        // skips the security search. The check on the code must therefore sit in the change
        // handler itself.
        slot->getCell(1)->objectData->text = "x(1;DROP)";
        d.onLineChange(*slot, *slot->getCell(1));
        EXPECT_EQ(record->slotText(2), kept);
        EXPECT_EQ(slot->getCell(1)->getCellText(), kept);
        slot->getCell(1)->objectData->text = "浦发银行(600000.SH)";
        d.onLineChange(*slot, *slot->getCell(1));
        EXPECT_EQ(record->slotText(2), "浦发银行(600000.SH)");
        clickButton(*d._dialog, d._dialog->buttonCancel());
    });
}

TEST_F(ChartDialogsPage, OverlayApplyThenOkCallsTheChartBackOnceAndCancelSavesNothing) {
    ASSERT_TRUE(open());
    auto record = chart->chartOverlie();
    const std::string file = record->serialFilePath();
    // An empty path would read as the same empty text both times, and the comparison after Cancel
    // would prove nothing.
    ASSERT_FALSE(file.empty());
    auto listener = std::make_shared<OverlieListener>();

    // Cancel after an edit: nothing saved, nobody called back; the edit stays in the record.
    std::string before;
    openOverlay([&](ZEChartOverlieDialog& d) {
        // Read once the dialog is open, so anything the opening itself may write does not count as
        // a change made by the test.
        before = ReadFile(file);
        // Joins the chart's own registration, which makes the two callbacks still counted after
        // Cancel.
        record->regCallback(listener, "applyOverlie:");
        auto grid = d._xProp->xPropertyView();
        clickCell(*d._dialog, *grid, *FindLine(*grid->propertyPage, "品种_3"), 0);
        clickButton(*d._dialog, d._dialog->buttonCancel());
    });
    EXPECT_TRUE(record->slotChecked(4));
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(listener->applied, 0);
    EXPECT_EQ(record->callbackCount(), 2u);

    // Apply saves and calls back (the chart and the listener once each); OK saves again, calls nobody.
    openOverlay([&](ZEChartOverlieDialog& d) {
        clickButton(*d._dialog, d._dialog->buttonApply());
        EXPECT_EQ(listener->applied, 1);
        // Apply uses the registrations up: each is called once and then dropped. That is why OK,
        // although it saves again, calls nobody.
        EXPECT_EQ(record->callbackCount(), 0u);
        EXPECT_NE(ReadFile(file), before);
        auto grid = d._xProp->xPropertyView();
        auto line = FindLine(*grid->propertyPage, "品种_3");
        EXPECT_TRUE(line->getCell(3)->setCellEditText("4"));
        clickButton(*d._dialog, d._dialog->buttonOk());
    });
    EXPECT_EQ(listener->applied, 1);
    // "品种_3" is slot 4, so its new width stands fifth in the list. Finding it in the file shows
    // that OK saved an edit made after Apply.
    EXPECT_NE(ReadFile(file).find("widths=\"1;1;1;1;4;1;1;1;1\""), std::string::npos) << ReadFile(file);
}

TEST_F(ChartDialogsPage, OverlayOfAnIntradayChartKeepsItsLinesAndSizeAndFollowsTheIndustry) {
    // Takes the record straight from the manager, so this test needs no page, no chart and no
    // modal run. The charttype check confirms that the record is an intraday one.
    auto record = chart::ZEChartOverlieManager::get().getOverlie(std::string("600000.SH"), std::string("1"), true, 1);
    ASSERT_EQ(record->charttype, 1);
    // Set to percent before the dialog exists: even then the base-date group must come up empty
    // for this chart type.
    record->setScaleType(1);
    auto d = ZEChartOverlieDialog::create(record);
    ASSERT_TRUE(d);
    EXPECT_EQ(record->config, d);
    auto grid = d->_xProp->xPropertyView();
    auto& page = *grid->propertyPage;
    const Groups before = Rows(page);
    EXPECT_TRUE(FindGroup(page, "pagegroupBaseDateTime")->arrayLine().empty());
    const Rect frame = d->_dialog->frame();
    for (const auto& [id, type] : {std::pair{"lineradioabsolute", 0}, std::pair{"lineradiomulti", 2}}) {
        // Selects the line and runs its action directly, because no modal run delivers clicks
        // here.
        grid->selectedLine = FindLine(page, id);
        grid->selectedColumn = 0;
        grid->doActionByString(std::nullopt);
        EXPECT_EQ(record->getScaleType(), type);
        EXPECT_EQ(Rows(page), before);
        EXPECT_EQ(d->_dialog->frame(), frame);
    }
    // The industry's answer rebuilds the slot lines of the kept dialog objects.
    record->setOverlieIndustry(std::string("880001.SH"), std::string("银行"));
    // The setter takes the code first and the name second; the cell shows them the other way
    // round, as name(code).
    EXPECT_EQ(FindLine(page, "行业指数")->getCell(1)->getCellText(), "银行(880001.SH)");
    // The next opening replaces them.
    auto again = ZEChartOverlieDialog::create(record);
    EXPECT_EQ(record->config, again);
}

// ---- tool-line properties

std::vector<std::string> ParamRows(int n) {
    // The first row is a heading, so n parameters give n + 1 rows: for 2 they are "Paramete",
    // "OtherParameter1" and "OtherParameter2".
    std::vector<std::string> rows = {"Paramete"};
    for (int i = 1; i <= n; ++i) rows.push_back("OtherParameter" + std::to_string(i));
    return rows;
}

// Builds the dialog for one line of each listed kind and compares its rows, then checks that the
// cells are bound to the line's own record.
TEST_F(ChartDialogsPage, ToolLineGridRowsByKind) {
    ASSERT_TRUE(open());
    struct Case {
        int kind;
        Groups groups;
    };
    const std::vector<std::string> extend = {"AdvancedSet", "ExtendRight", "ExtendLeft"};
    // Appends to a copy, so the shared rows for extending a line stay the same for each case.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> rows = extend;
        rows.insert(rows.end(), more.begin(), more.end());
        return rows;
    };
    // Kinds 161 and 170 are marks: they have no rows for extending a line. Kinds 61 and 62 list 16
    // parameters and kind 141 lists 12, each list headed by its own row.
    const Case cases[] = {
        {11, {{"Paramete", {"ParameteTitle"}}, {"Paramete0", with({"Paramete2", "Paramete3"})}}},
        {61,
         {{"Paramete", {"ParameteTitle", "LocatationLine"}},
          {"Paramete0", with({"Paramete31", "Paramete3"})},
          {"Paramete2", ParamRows(16)}}},
        {62,
         {{"Paramete", {"ParameteTitle", "LocatationLine"}},
          {"Paramete0", with({"Paramete3"})},
          {"Paramete2", ParamRows(16)}}},
        {141, {{"Paramete", {"ParameteTitle"}}, {"Paramete0", with({"Paramete2"})}, {"Paramete2", ParamRows(12)}}},
        {161, {{"Paramete", {"ParameteTitle", "LocatationLine"}}}},
        {170, {{"Paramete", {"ParameteTitle", "LocatationLine"}}, {"Paramete0", {"Foreground"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto line = XChartToolLine::initWithId(c.kind, main(), 0, "");
        ASSERT_TRUE(line);
        auto d = XChartToolLineProperty::create(line);
        ASSERT_TRUE(d);
        const auto& page = *d->page();
        EXPECT_EQ(page.idPage(), "SetParameter");
        EXPECT_EQ(Rows(page), c.groups);
        EXPECT_EQ(d->dialog()->title(), line->getToolLineName() + "  设置参数");
        auto title = FindLine(page, "ParameteTitle")->getCell(0);
        EXPECT_EQ(title->title, line->getToolLineName());
        EXPECT_EQ(title->background, 0xffffffffu);
        EXPECT_EQ(title->foreground, 0xff000000u);
        auto& rec = line->getToolLineData();
        if (!chart::IsToolMarkKind(c.kind)) {
            // The title row carries the line's own set.
            auto row = FindLine(page, "ParameteTitle");
            // Compares addresses, not values: the cells point into the line's record, so an edit
            // changes the line at once and the record has to stay where it is while the dialog
            // lives.
            EXPECT_EQ(row->getCell(1)->pData, &rec.lineSet.lColor);
            EXPECT_EQ(row->getCell(2)->pData, &rec.lineSet.cStyle);
            EXPECT_EQ(row->getCell(3)->pData, &rec.lineSet.cWidth);
            auto right = FindLine(page, "ExtendRight");
            EXPECT_EQ(right->getCell(0)->title, "向结束段延长");
            EXPECT_EQ(right->getCell(0)->cellType(), 37);
            // The cell carries the flag bit that a click on it toggles in the record's flags.
            EXPECT_EQ(right->getCell(0)->nParam, chart::kToolExtendEnd);
            EXPECT_EQ(right->getCell(2)->pData, &rec.line.cEndExType);
            EXPECT_EQ(right->getCell(2)->nParam, 1);
            EXPECT_EQ(right->getCell(3)->pData, &rec.line.iEndEx);
        }
        if (auto params = FindGroup(page, "Paramete2")) {
            const auto& kind = *chart::FindToolLineKind(c.kind);
            // Parameter i sits in row i + 1 because of the heading, so the loop runs one short of
            // the number of rows.
            for (size_t i = 0; i < params->arrayLine().size() - 1; ++i) {
                auto row = params->arrayLine()[i + 1];
                auto first = row->getCell(0);
                EXPECT_EQ(first->title, kind.params[i].name);
                // The kind's cell value chooses the layout: 0 gives a plain label, 1 a show box
                // with a value cell, 2 a show box without one.
                EXPECT_EQ(first->cellType(), kind.params[i].cell == 0 ? 0 : 30);
                auto value = row->getCell(1);
                // Holds in both directions: a value cell must exist for layout 1 and must be
                // absent for the others.
                EXPECT_EQ(bool(value), kind.params[i].cell == 1);
                if (value) {
                    EXPECT_EQ(value->cellType(), 5);
                    EXPECT_EQ(value->format.nDec, 3);
                    EXPECT_EQ(value->pData, &rec.params[i].dValue);
                }
                EXPECT_EQ(row->getCell(2)->pData, &rec.params[i].lineSet.lColor);
                EXPECT_EQ(row->getCell(4)->cellType(), 44);
            }
        }
    }
    // Kind 61: every row has the show box and value; kind 62 none; kind 141's first row a label.
    EXPECT_EQ(chart::FindToolLineKind(61)->params[15].cell, 1);
    EXPECT_EQ(chart::FindToolLineKind(62)->params[0].cell, 2);
    EXPECT_EQ(chart::FindToolLineKind(141)->params[0].cell, 0);
    // An arrow's row: colour and size of its line set.
    auto arrow = XChartToolLine::initWithId(161, main(), 0, "");
    auto d = XChartToolLineProperty::create(arrow);
    auto row = FindLine(*d->page(), "LocatationLine");
    EXPECT_EQ(row->getCell(0)->title, "箭头颜色和大小");
    EXPECT_EQ(row->getCell(2)->title, "大小");
    EXPECT_EQ(row->getCell(2)->cellType(), 1);
    EXPECT_EQ(row->getCell(2)->getCellText(), "24");
}

TEST_F(ChartDialogsPage, ToolLinePropertiesFromTheChartMenuEditTheLineAndRedraw) {
    ASSERT_TRUE(open());
    drawToolLine(11);
    ASSERT_EQ(main()->arrayToolLines.size(), 1u);
    auto line = main()->arrayToolLines[0];
    // Clears the change flag and draws the chart before the dialog opens. A flag or a pending
    // redraw seen later can then only come from an edit in the dialog.
    line->clearChangeFlag();
    (void)kit.pixel(0, 0);
    ASSERT_FALSE(chart->needsDisplay());

    whileModal(
        [&] {
            // The dialog is reachable this way only during its modal run; the last line of the
            // test checks that it is gone afterwards.
            auto d = XChartToolLineProperty::running();
            ASSERT_TRUE(d);
            auto& window = *d->dialog();
            EXPECT_EQ(window.title(), "直线  设置参数");
            EXPECT_EQ(d->dialog()->dialogContentView()->frame().size, platform::Size(480, 360));
            auto grid = d->scrollView()->xPropertyView();
            const int32_t flags = line->getToolLineData().iFlags;
            clickCell(window, *grid, *FindLine(*d->page(), "ExtendRight"), 0);
            // Exclusive or with the single bit: the click has to flip it whichever way it stood
            // and leave the other flags alone.
            EXPECT_EQ(line->getToolLineData().iFlags, flags ^ chart::kToolExtendEnd);
            EXPECT_TRUE(line->getChangeFlag());
            EXPECT_TRUE(chart->needsDisplay());
            clickCell(window, *grid, *FindLine(*d->page(), "ExtendRight"), 2);
            // The cell was bound with nParam 1, and choosing it stores that number in the field.
            EXPECT_EQ(line->getToolLineData().line.cEndExType, 1);
            EXPECT_TRUE(platform::HeadlessBackend::snapshot(window, Output("tool-line-dialog.png")));
            // Probe: the title row's colour well shows the line's colour.
            const Point c = SwatchCentre(*grid, *FindLine(*d->page(), "ParameteTitle"), 1);
            EXPECT_EQ(Pixel(window, c) & 0xffffff, uint32_t(line->getToolLineData().lineSet.lColor) & 0xffffff);
            clickButton(window, d->dialog()->buttonOk());
        },
        [&] {
            auto menu = line->createContextMenu();
            auto item = menu->itemAtIndex(menu->numberOfItems() - 1);
            ASSERT_EQ(item->title(), "属性");
            // Runs the command by the menu item's tag. The call returns only when the dialog has
            // closed.
            line->doToolLine(item->tag());
        });
    EXPECT_FALSE(XChartToolLineProperty::running());
}

TEST_F(ChartDialogsPage, ADoubleClickOnTheCurrentToolLineOpensItsProperties) {
    ASSERT_TRUE(open());
    const int64_t b = chart->beginIndex;
    drawToolLine(13);
    ASSERT_EQ(main()->arrayToolLines.size(), 1u);
    auto at = [&](int64_t bar, double h) { return pointAt(bar, h); };
    using platform::Event;
    using platform::EventType;
    auto line = main()->arrayToolLines[0];
    // The drag ran from bar +20 at 0.3 to bar +60 at 0.7, so its middle is bar +40 at 0.5.
    const Point anchor = at(b + 40, 0.5);  // on the segment's middle
    // A click on a line that is not current picks it; a double click on the current line opens its
    // dialog once the press is handled.
    chart->mouseDown(Event::mouse(EventType::kLeftMouseDown, at(b + 100, 0.1)));  // ends the placing
    chart->mouseUp(Event::mouse(EventType::kLeftMouseUp, at(b + 100, 0.1)));
    // Without this the next click would meet a line that is already current, and the picking would
    // not be tested.
    ASSERT_EQ(chart->getActiveToolLine(), nullptr);
    (void)kit.pixel(0, 0);
    chart->mouseDown(Event::mouse(EventType::kLeftMouseDown, anchor));
    chart->mouseUp(Event::mouse(EventType::kLeftMouseUp, anchor));
    ASSERT_EQ(chart->getActiveToolLine(), line);
    std::string opened;
    // The last argument is the click count; 2 makes this press a double click.
    chart->mouseDown(Event::mouse(EventType::kLeftMouseDown, anchor, 0, 2));
    chart->mouseUp(Event::mouse(EventType::kLeftMouseUp, anchor, 0, 2));
    // Not open yet: the press only queues the opening on the run loop, which has not run since.
    EXPECT_FALSE(XChartToolLineProperty::running());
    // Queued behind the opening, so it runs inside the dialog's modal run.
    platform::RunLoop::main().post([&] {
        auto d = XChartToolLineProperty::running();
        // If no dialog came up, the title stays empty and the wait below reports the failure.
        if (!d) return;
        opened = d->dialog()->title();
        clickButton(*d->dialog(), d->dialog()->buttonOk());
    });
    EXPECT_TRUE(kit.waitUntil([&] { return !opened.empty(); }, 2000));
    EXPECT_EQ(opened, "线段  设置参数");
}

TEST_F(ChartDialogsPage, NumberedMarkSymbolsAndItsTextBuffer) {
    ASSERT_TRUE(open());
    // The index counts from 0, so 4 gives the mark the text "5".
    auto mark = XChartToolLine::initWithId(163, main(), 4, "");
    ASSERT_TRUE(mark);
    // The mark must belong to the chart's line, so that a change to it can ask the chart for a
    // redraw as checked below.
    main()->arrayToolLines.push_back(mark);
    EXPECT_EQ(mark->getToolLineData().mark.text, "5");
    auto d = XChartToolLineProperty::create(mark);
    const auto& page = *d->page();
    const Groups expected = {{"Paramete", {"ParameteTitle", "LocatationLine"}},
                             {"Paramete0", {"Foreground", "Background", "boderColor"}},
                             {"OrderMark", {"OrderMark"}},
                             {"order",
                              {"order0", "order1", "order2", "order3", "order4", "order5", "order6", "order7",
                               "order8", "order9", "order10"}},
                             {"text", {"text"}}};
    EXPECT_EQ(Rows(page), expected);
    auto order = FindGroup(page, "order");
    for (const auto& row : order->arrayLine()) {
        // Eleven rows of twelve buttons make 132 symbols, and the thirteenth column has to stay
        // empty.
        for (int c = 0; c < 12; ++c) {
            ASSERT_TRUE(row->getCell(c));
            EXPECT_EQ(row->getCell(c)->cellType(), 72);
            // The size is in UTF-8 bytes: two Chinese characters such as "十二" take 6.
            EXPECT_LE(row->getCell(c)->title.size(), 6u);
        }
        EXPECT_FALSE(row->getCell(12));
    }
    EXPECT_EQ(FindLine(page, "order0")->getCell(9)->title, "10");
    EXPECT_EQ(FindLine(page, "order3")->getCell(11)->title, "十二");
    EXPECT_EQ(FindLine(page, "order10")->getCell(0)->title, "⑴");
    auto text = FindLine(page, "text")->getCell(1);
    EXPECT_EQ(text->title, "文本");
    EXPECT_EQ(text->getCellText(), "5");

    // Choosing "Ⅲ" changes the mark's text at once and redraws the chart.
    auto grid = d->scrollView()->xPropertyView();
    auto roman = FindLine(page, "order1");
    ASSERT_EQ(roman->getCell(2)->title, "Ⅲ");
    (void)kit.pixel(0, 0);
    // The draw just before and this reset leave nothing pending, so the flags checked below stem
    // from the choice itself.
    mark->clearChangeFlag();
    grid->selectedLine = roman;
    grid->selectedColumn = 2;
    grid->doActionByString(std::nullopt);
    EXPECT_EQ(mark->getToolLineData().mark.text, "Ⅲ");
    EXPECT_EQ(text->getCellText(), "Ⅲ");
    EXPECT_TRUE(mark->getChangeFlag());
    EXPECT_TRUE(chart->needsDisplay());

    EXPECT_TRUE(platform::HeadlessBackend::snapshot(*d->dialog(), Output("numbered-mark-dialog.png")));
    // Probe: the chosen symbol's button is drawn selected, its neighbour not.
    auto fill = [&](int column) {
        // Samples at a fifth of the width, beside the centred symbol, so that the button's fill is
        // read and not the ink of its text.
        const Rect r = grid->convertRectToView(roman->getCellRect(column), nullptr);
        return Pixel(*d->dialog(), {r.x() + r.width() * 0.2, r.y() + r.height() / 2}) & 0xffffff;
    };
    EXPECT_EQ(fill(2), controls::XPropertyColors().selectedBackground & 0xffffff);
    EXPECT_NE(fill(3), controls::XPropertyColors().selectedBackground & 0xffffff);

    // Typed text stays within the 17-byte buffer, cut at a character boundary.
    struct Typed {
        std::string typed, kept;
    };
    // One of the 17 bytes is for the terminator, leaving 16. A Chinese character takes 3 bytes, so
    // five of them fill 15 and a sixth would need 18. Plain letters fill all 16. After 15 letters
    // a Chinese character no longer fits and is dropped whole.
    for (const Typed& t : {Typed{"第十二号", "第十二号"}, Typed{"一二三四五六七", "一二三四五"},
                           Typed{"abcdefghijklmnopqrstu", "abcdefghijklmnop"}, Typed{"abcdefghijklmno第", "abcdefghijklmno"}}) {
        SCOPED_TRACE(t.typed);
        grid->selectedLine = FindLine(page, "text");
        grid->selectedColumn = 1;
        // The editor's content goes to the selected cell, so line and column have to be set before
        // the edit is committed.
        grid->editText->setEditContent(t.typed);
        grid->doEditText();
        EXPECT_EQ(mark->getToolLineData().mark.text, t.kept);
        EXPECT_EQ(text->getCellText(), t.kept);
    }
}

TEST_F(ChartDialogsPage, FreeTextMarkEditsItsTextInAMultiLineCell) {
    ASSERT_TRUE(open());
    auto mark = XChartToolLine::initWithId(166, main(), 0, "");
    ASSERT_TRUE(mark);
    auto d = XChartToolLineProperty::create(mark);
    const auto& page = *d->page();
    // Unlike the numbered mark this kind has no symbol rows, because its text is free.
    const Groups expected = {{"Paramete", {"ParameteTitle", "LocatationLine"}},
                             {"Paramete0", {"Foreground", "Background", "boderColor"}},
                             {"text", {"text"}}};
    EXPECT_EQ(Rows(page), expected);
    auto line = FindLine(page, "text");
    // Eight rows of 22 make a cell 176 high, room for several lines of text.
    EXPECT_EQ(line->heightLines, 8 * 22);
    // The text sits in column 0 here, while the numbered mark has it in column 1.
    auto cell = line->getCell(0);
    EXPECT_EQ(cell->title, "文本");
    EXPECT_EQ(cell->getCellText(), "右键菜单修改文字");
    auto grid = d->scrollView()->xPropertyView();
    grid->selectedLine = line;
    grid->selectedColumn = 0;
    // These are 19 bytes with the line break, more than the 16 a numbered mark keeps. The whole
    // text must survive, so that limit does not apply to this kind.
    grid->editText->setEditContent(std::string("第一行\n第二行"));
    grid->doEditText();
    EXPECT_EQ(mark->getToolLineData().mark.text, "第一行\n第二行");
    EXPECT_TRUE(mark->getChangeFlag());
}

}  // namespace
}  // namespace containerstest
