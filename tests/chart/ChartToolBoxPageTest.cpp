// The shipped K-line page's floating drawing-tool box and its list of tool lines, against the loopback
// server: the box opened from the chart's menu, its group menus arming kinds, the wells, lock and
// delete acting on the active line, and the list's rows, heights and icons. PNGs of the box with an
// open group menu and of the list stay in the test output.
#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <optional>

#include "ChartFixture.h"
#include "chart/ToolLineKinds.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartToolLine.h"
#include "chart/XChartToolLineButtons.h"
#include "chart/XChartToolLinesList.h"
#include "chart/XChartView.h"
#include "chart/ZEKeyValueMapFile.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEMenu.h"
#include "xbase/ZEUIColorWell.h"
#include "xbase/ZEUILineWells.h"
#include "platform/ui/ColorPanel.h"
#include "tests/kit/StandIn.h"

namespace charttest {
namespace {

using chart::XChartToolLine;
using chart::XChartToolLineButton;
using chart::XChartToolLinesList;
using chart::XChartView;
using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;

std::string ToolBoxShippedKline() {
    std::ifstream in(std::string(HX_SOURCE_DIR) + "/pages/etc/pages/chart/kline.xml");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Point Centre(const Rect& r) { return {r.midX(), r.midY()}; }

// The window's pixels with the other windows (menus, popovers) painted over them at their screen
// places, written as PNG to the test output.
std::filesystem::path RenderComposite(platform::Window& base, const std::vector<platform::Window*>& over,
                                      const std::string& name) {
    base.displayIfNeeded();
    const platform::Bitmap& b = base.backingBitmap();
    const Rect bf = base.frame();
    double right = bf.maxX(), bottom = bf.maxY();
    for (auto* w : over) {
        right = std::max(right, w->frame().maxX());
        bottom = std::max(bottom, w->frame().maxY());
    }
    platform::Bitmap out(int(right - bf.minX()), int(bottom - bf.minY()));
    out.fill(platform::Color::whiteColor());
    cairo_t* cr = cairo_create(out.surface());
    cairo_set_source_surface(cr, b.surface(), 0, 0);
    cairo_paint(cr);
    for (auto* w : over) {
        w->displayIfNeeded();
        cairo_set_source_surface(cr, w->backingBitmap().surface(), w->frame().minX() - bf.minX(),
                                 w->frame().minY() - bf.minY());
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    out.markDirty();
    const auto path = std::filesystem::path(HX_TEST_OUTPUT_DIR) / name;
    std::filesystem::create_directories(path.parent_path());
    EXPECT_TRUE(out.writePNG(path)) << path;
    return path;
}

class ChartToolBoxPage : public ::testing::Test {
  protected:
    void SetUp() override {
        chart::ZEKeyValueMapFile::get().reset();
        ASSERT_TRUE(kit.server().setAnswer(DailyBarsStatement(270), DailyBars(270, 300)));
    }
    void TearDown() override {
        XChartToolLineButton::closeToolLinesListPopoverView();
        chart::ZEKeyValueMapFile::get().reset();
    }

    // The shipped page, drawn once, with the box opened from the chart's menu item as a user does.
    bool open() {
        page = kit.load(ToolBoxShippedKline(), "pages/kline.xml");
        if (!page) return false;
        kit.show(page, {1000, 600});
        chart = std::dynamic_pointer_cast<XChartView>(page->getWidgets("k"));
        if (!chart || !kit.waitUntil([&] { return chart->answers >= 1 && chart->dataLinesReady; })) return false;
        (void)kit.pixel(0, 0);
        auto menu = chart->getPopopMenu(std::string("main"));
        if (!menu) return false;
        for (long i = 0; i < menu->numberOfItems(); ++i)
            if (menu->itemAtIndex(i)->title() == "画线工具箱") menu->performActionForItemAtIndex(i);
        (void)kit.pixel(0, 0);
        return chart->toolLineButtons != nullptr;
    }
    std::shared_ptr<chart::XChartToolLineButtons> box() const { return chart->toolLineButtons; }
    std::shared_ptr<chart::XChartLineObject> object(size_t pane) const {
        return chart->arrayCharts[pane]->getLineObjectAtIndex(0);
    }
    Point window(Point p) const { return chart->convertPointToView(p, nullptr); }
    Event mouse(EventType type, Point p) const { return Event::mouse(type, window(p)); }
    void click(Point p) {
        chart->mouseDown(mouse(EventType::kLeftMouseDown, p));
        chart->mouseUp(mouse(EventType::kLeftMouseUp, p));
    }
    void clickButton(const std::shared_ptr<XChartToolLineButton>& b) { click(Centre(b->frame)); }
    // A tool line of the kind placed on a pane by the mouse, as a user draws it.
    std::shared_ptr<XChartToolLine> draw(size_t pane, int kind, double from, double to) {
        const auto o = object(pane);
        const Rect f = chart->arrayCharts[pane]->frame;
        const int64_t b = chart->beginIndex;
        auto at = [&](int64_t bar, double h) { return Point{o->getScaleXFromIndex(bar), f.origin.y + f.size.height * h}; };
        chart->doDrawToolLineByType(kind);
        const Point P = at(b + 20 + int64_t(o->arrayToolLines.size()) * 7, from), Q = at(b + 60, to);
        chart->mouseDown(mouse(EventType::kLeftMouseDown, P));
        chart->mouseDragged(mouse(EventType::kLeftMouseDragged, Q));
        chart->mouseUp(mouse(EventType::kLeftMouseUp, Q));
        auto line = o->arrayToolLines.empty() ? nullptr : o->arrayToolLines.back();
        // A press far away ends the placing.
        const Point away = at(b + 5, 0.05);
        chart->mouseDown(mouse(EventType::kLeftMouseDown, away));
        chart->mouseUp(mouse(EventType::kLeftMouseUp, away));
        return line;
    }
    // Opens the list from the name button and draws it.
    std::shared_ptr<XChartToolLinesList> openList() {
        clickButton(box()->buttonToolLineName);
        auto popover = XChartToolLineButton::toolLinesPopover();
        if (!popover || !popover->isShown() || !box()->buttonToolLineName->toolLinesListView) return nullptr;
        displayList();
        return box()->buttonToolLineName->toolLinesListView;
    }
    void displayList() {
        if (auto popover = XChartToolLineButton::toolLinesPopover(); popover && popover->window())
            for (int i = 0; i < 2; ++i) popover->window()->displayIfNeeded();
    }

    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<XChartView> chart;
};

TEST_F(ChartToolBoxPage, TheMenuItemShowsTheBoxOfTwentySixButtonsAndItsCloseButtonHidesIt) {
    ASSERT_TRUE(open());
    EXPECT_TRUE(chart->bShowToolLinesToolBox);
    // Asked again (a restored state does): the box stays.
    const auto shown = box();
    chart->setBShowToolLinesToolBox(true);
    EXPECT_EQ(box(), shown);
    struct Want {
        int64_t type, flags;
        const char* title;
    };
    const Want want[] = {{1, 0, "关闭"},       {0, 0, ""},         {60, 0, ""},       {0, 0, ""},
                         {11, 1, "直线"},      {12, 1, "标记"},    {13, 1, "水平分割"}, {14, 1, "时间周期"},
                         {15, 1, "平行分割线"}, {16, 1, "角度线"},  {17, 1, "回归线"}, {18, 1, "测量工具"},
                         {19, 1, "作图形状"},  {20, 1, "形态"},    {0, 0, ""},        {30, 0, ""},
                         {31, 0, ""},          {0, 0, ""},         {50, 1, ""},       {40, 1, ""},
                         {41, 1, ""},          {42, 1, ""},        {32, 0, ""},       {43, 0, ""},
                         {31, 0, ""},          {0, 0, ""}};
    EXPECT_EQ(box()->buttonToolLineName->nameText(), "还没有画线！");
    const auto& buttons = box()->arrayButtons;
    ASSERT_EQ(buttons.size(), std::size(want));
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->type, want[i].type) << i;
        EXPECT_EQ(buttons[i]->flags, want[i].flags) << i;
        EXPECT_EQ(buttons[i]->title, want[i].title) << i;
        // No tool line is active: the active line's buttons are hidden.
        EXPECT_EQ(buttons[i]->isHidden(), i >= 19 && i <= 24) << i;
    }
    // The strip is the top 24 points; the graph starts below it; the buttons stand in one row.
    const Rect b = chart->bounds();
    EXPECT_EQ(box()->frame(), Rect(b.minX(), b.maxY() - 24, b.width(), 24));
    EXPECT_LE(chart->rectGraph.maxY(), b.maxY() - 25);
    EXPECT_EQ(buttons[0]->frame, Rect(b.minX() + 6, b.maxY() - 22, 40, 20));
    EXPECT_EQ(buttons[4]->frame.width(), 33);
    EXPECT_EQ(buttons[18]->frame.width(), 120);
    EXPECT_EQ(buttons[2]->frame.minX(), buttons[1]->frame.maxX() + 8);

    // The move switch turns the chart's moving on and off.
    clickButton(buttons[2]);
    EXPECT_EQ(buttons[2]->status, 1);
    EXPECT_TRUE(chart->arrayCharts[0]->isEnableMovingChart());

    clickButton(buttons[0]);
    EXPECT_FALSE(chart->toolLineButtons);
    EXPECT_FALSE(chart->bShowToolLinesToolBox);
    EXPECT_FALSE(chart->arrayCharts[0]->isEnableMovingChart());
    EXPECT_GT(chart->rectGraph.maxY(), b.maxY() - 25) << "the graph takes the strip back";
}

TEST_F(ChartToolBoxPage, APageAskingForTheBoxBeforeEnablingDrawingShowsIt) {
    auto p = kit.open(R"(<page name="p"><chart name="k" bShowToolLinesToolBox="true" bEnableDrawToolLine="true"
        sersqlparam="dbName:md;tbCycle:day;tbName:quote;ZelkCode:600000.SH"/>
      <constraints><vfl format="H:|-(0)-[k]-(0)-|" views="k"/><vfl format="V:|-(0)-[k]-(0)-|" views="k"/></constraints>
    </page>)", {1000, 400});
    ASSERT_TRUE(p);
    auto k = std::dynamic_pointer_cast<XChartView>(p->getWidgets("k"));
    ASSERT_TRUE(k);
    ASSERT_TRUE(k->toolLineButtons);
    EXPECT_EQ(k->toolLineButtons->frame(), Rect(0, k->bounds().maxY() - 24, k->bounds().width(), 24));
}

TEST_F(ChartToolBoxPage, AGroupButtonPopsUpItsKindsTaggedAndTheChosenKindIsArmed) {
    ASSERT_TRUE(open());
    // Every group: the menu lists the group's kinds in table order, tagged 10000 + kind.
    for (const auto& b : box()->arrayButtons) {
        if (b->type < 11 || b->type > 20) continue;
        bool opened = false;
        auto watch = platform::RunLoop::main().addTimer(
            5, true,
            [&](platform::Timer&) {
                if (auto m = box()->lastMenu(); m && m->isTracking()) {
                    opened = true;
                    m->cancelTracking();
                }
            },
            platform::kCommonRunLoopModes);
        clickButton(b);
        watch->invalidate();
        EXPECT_TRUE(opened) << b->title;
        auto menu = box()->lastMenu();
        ASSERT_TRUE(menu);
        std::vector<std::pair<std::string, long>> got, expected;
        for (const auto& item : menu->items()) got.emplace_back(item->title(), item->tag());
        for (const auto& kind : chart::ToolLineKindTable())
            if (kind.group == b->title) expected.emplace_back(kind.name, kind.id + 10000);
        EXPECT_EQ(got, expected) << b->title;
        EXPECT_EQ(b->mouseOn, 0) << "reset after the menu";
    }
    auto channels = box()->arrayButtons[8];
    ASSERT_EQ(channels->title, "平行分割线");
    std::vector<std::pair<std::string, long>> got;
    // Choose the first item with the keyboard while the menu is open; render the box and the menu.
    std::filesystem::path png;
    auto watch = platform::RunLoop::main().addTimer(
        5, true,
        [&](platform::Timer&) {
            auto m = box()->lastMenu();
            if (!m || !m->isTracking() || !png.empty()) return;
            for (const auto& item : m->items()) got.emplace_back(item->title(), item->tag());
            auto windows = platform::Menu::trackingWindows();
            std::vector<platform::Window*> over;
            for (auto& w : windows) over.push_back(w.get());
            png = RenderComposite(*kit.window(), over, "chart/toolbox-group-menu.png");
            // Probes: the menu lies below the button's left edge, the box strip above it.
            ASSERT_FALSE(windows.empty());
            const Point origin = window({channels->frame.minX(), channels->frame.minY()});
            const Rect menuFrame = windows[0]->frame();
            const Point atBox = kit.window()->convertPointToScreen(origin);
            EXPECT_NEAR(menuFrame.minX(), atBox.x, 1);
            auto shot = platform::Bitmap::readPNG(png);
            ASSERT_TRUE(shot);
            const int mx = int(menuFrame.midX() - kit.window()->frame().minX()),
                      my = int(menuFrame.midY() - kit.window()->frame().minY());
            EXPECT_EQ(shot->pixel(mx, my), windows[0]->backingBitmap().pixel(int(menuFrame.width() / 2),
                                                                               int(menuFrame.height() / 2)));
            kit.backend().keyDown(*kit.window(), platform::kVK_DownArrow);
            kit.backend().keyDown(*kit.window(), platform::kVK_Return);
        },
        platform::kCommonRunLoopModes);
    clickButton(channels);
    watch->invalidate();
    EXPECT_FALSE(png.empty());
    EXPECT_EQ(got, (std::vector<std::pair<std::string, long>>{
                       {"平行股票箱", 10052}, {"江恩网格", 10053}, {"安德鲁斯中数轨道", 10054}, {"平行通道分割线", 10051}}));
    EXPECT_EQ(chart->nPrepareDrawToolLineType, 52);
}

TEST_F(ChartToolBoxPage, WellsRestyleTheActiveLineLockHidesDeleteAndDeleteRemovesIt) {
    ASSERT_TRUE(open());
    auto line = draw(0, 11, 0.3, 0.7);
    ASSERT_TRUE(line);
    EXPECT_FALSE(box()->toolLine) << "the placing ended: no active line";
    chart->setActiveToolLine(line, true);
    ASSERT_EQ(box()->toolLine, line);
    for (size_t i = 19; i <= 24; ++i) EXPECT_FALSE(box()->arrayButtons[i]->isHidden()) << i;
    EXPECT_EQ(box()->buttonToolLineName->title, "直线");
    EXPECT_EQ(box()->buttonToolLineName->nameText().rfind("直线", 0), 0u);
    EXPECT_EQ(box()->buttonToolLineColor->dataInteger, line->getToolLineData().lineSet.lColor);

    // Colour: the well opens over the button and the chooser's pick restyles the line.
    clickButton(box()->buttonToolLineColor);
    auto well = box()->buttonToolLineColor->colorWell;
    ASSERT_TRUE(well);
    EXPECT_EQ(well->superview(), chart);
    EXPECT_EQ(well->frame(), box()->buttonToolLineColor->frame);
    auto picker = xbase::ZEUIColorPicker::shared();
    ASSERT_TRUE(picker->colorPanel());
    picker->colorPanel()->pickColor(platform::Color::fromInt(0xFF00FF00));
    EXPECT_EQ(uint32_t(line->getToolLineData().lineSet.lColor), 0xFF00FF00u);
    EXPECT_EQ(box()->buttonToolLineColor->dataInteger, 0xFF00FF00);
    EXPECT_TRUE(line->getChangeFlag());

    // Style and width: the chooser's row goes to the well, the well to the box, the box to the line.
    clickButton(box()->buttonToolLineStyle);
    auto styleWell = box()->buttonToolLineStyle->lineStyleWell;
    ASSERT_TRUE(styleWell && styleWell->lineStyleView());
    styleWell->lineStyleView()->setLineStyle(3);
    styleWell->doLineStyleChanged();
    EXPECT_EQ(line->getToolLineData().lineSet.cStyle, 3);
    clickButton(box()->buttonToolLineWidth);
    auto widthWell = box()->buttonToolLineWidth->lineWidthWell;
    ASSERT_TRUE(widthWell && widthWell->lineWidthView());
    widthWell->lineWidthView()->setLineWidth(4.7);
    widthWell->doLineWidthChanged();
    EXPECT_EQ(line->getToolLineData().lineSet.cWidth, 4) << "rounded down";

    // Locking hides delete; unlocking shows it; delete removes the line.
    clickButton(box()->buttonToolLineLock);
    EXPECT_TRUE(line->isLocked());
    EXPECT_EQ(box()->buttonToolLineLock->dataInteger, 1);
    EXPECT_TRUE(box()->buttonToolLineDel->isHidden());
    const Point where = Centre(box()->buttonToolLineDel->frame);
    click(where);
    EXPECT_EQ(object(0)->arrayToolLines.size(), 1u) << "a hidden delete button does nothing";
    clickButton(box()->buttonToolLineLock);
    EXPECT_FALSE(line->isLocked());
    EXPECT_FALSE(box()->buttonToolLineDel->isHidden());
    clickButton(box()->buttonToolLineDel);
    EXPECT_TRUE(object(0)->arrayToolLines.empty());
    EXPECT_FALSE(box()->toolLine);
    EXPECT_TRUE(box()->buttonToolLineDel->isHidden());
}

TEST_F(ChartToolBoxPage, HoverFollowsTheMouseAndOnlyTheButtonUnderTheReleaseActs) {
    ASSERT_TRUE(open());
    const auto buttons = box()->arrayButtons;
    // Across two buttons: entering the first, then leaving it and entering the second.
    EXPECT_EQ(box()->mouseMove(Centre(buttons[4]->frame)), 1);
    EXPECT_EQ(box()->mouseMove(Centre(buttons[5]->frame)), 2);
    EXPECT_EQ(buttons[4]->mouseOn, 0);
    EXPECT_EQ(buttons[5]->mouseOn, 1);
    EXPECT_EQ(box()->mouseMove(Centre(buttons[5]->frame)), 0);
    // A release outside the box is not the box's and changes nothing.
    EXPECT_EQ(box()->mouseUp({chart->bounds().midX(), chart->bounds().midY()}), 0);
    EXPECT_EQ(buttons[5]->mouseOn, 1);
    // Pressed on close, released on the move switch: the switch acts and the box stays.
    chart->mouseDown(mouse(EventType::kLeftMouseDown, Centre(buttons[0]->frame)));
    chart->mouseUp(mouse(EventType::kLeftMouseUp, Centre(buttons[2]->frame)));
    EXPECT_EQ(chart->toolLineButtons, box());
    EXPECT_TRUE(chart->toolLineButtons);
    EXPECT_EQ(buttons[2]->status, 1);
    EXPECT_EQ(buttons[0]->mouseOn, 0);
}

TEST_F(ChartToolBoxPage, ThePropertyButtonOpensTheLinesDialogThroughTheChartServicesLater) {
    ASSERT_TRUE(open());
    auto line = draw(0, 11, 0.3, 0.7);
    ASSERT_TRUE(line);
    chart->setActiveToolLine(line, true);
    struct Recorder : FakeServices {
        std::vector<XChartToolLine*> opened;
        void runToolLinePropertyDialog(XChartToolLine& l) override { opened.push_back(&l); }
    } recorder;
    std::optional<kit::StandIn<chart::ZEChartServices>> recorderStandIn(std::in_place, &recorder);
    clickButton(box()->buttonToolLineProperty);
    EXPECT_TRUE(recorder.opened.empty()) << "not inside the click";
    const bool ran = kit.waitUntil([&] { return !recorder.opened.empty(); });
    recorderStandIn.reset();
    EXPECT_TRUE(ran);
    EXPECT_EQ(recorder.opened, std::vector<XChartToolLine*>{line.get()});
}

TEST_F(ChartToolBoxPage, ShowHideAllAndDeleteAllButtonsActOnEveryLine) {
    ASSERT_TRUE(open());
    auto a = draw(0, 11, 0.3, 0.7), b = draw(1, 14, 0.4, 0.6);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(box()->buttonToolLineName->nameText(), "总共2条画线");
    clickButton(box()->arrayButtons[15]);
    EXPECT_TRUE(a->isHidden() && b->isHidden());
    clickButton(box()->arrayButtons[15]);
    EXPECT_FALSE(a->isHidden() || b->isHidden());
    b->lock(true);
    clickButton(box()->arrayButtons[16]);
    EXPECT_TRUE(object(0)->arrayToolLines.empty());
    EXPECT_EQ(object(1)->arrayToolLines.size(), 1u) << "a locked line stays";
}

TEST_F(ChartToolBoxPage, TheListGrowsWithItsRowsAndItsEyeLockAndTrashActOnTheirLine) {
    ASSERT_TRUE(open());
    // Two lines on the main indicator, one on the volume pane's: header, line, line, header, line.
    auto a = draw(0, 11, 0.3, 0.7), b = draw(0, 14, 0.4, 0.6), c = draw(1, 13, 0.2, 0.8);
    ASSERT_TRUE(a && b && c);
    auto list = openList();
    ASSERT_TRUE(list);
    const auto& rows = list->rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_FALSE(rows[0].line.lock());
    EXPECT_EQ(rows[1].line.lock(), a);
    EXPECT_EQ(rows[2].line.lock(), b);
    EXPECT_FALSE(rows[3].line.lock());
    EXPECT_EQ(rows[4].line.lock(), c);
    EXPECT_EQ(rows[1].y - rows[2].y, 24);
    EXPECT_EQ(list->neededHeight(), 230);
    EXPECT_EQ(list->frame().size.height, 230);

    // A click on a row's eye: the row's line becomes active and, on release, hidden.
    const double eyeX = 8 + 98 + 10;
    const Point eyeB{eyeX, rows[2].y + 10};
    list->mouseMovedAtPoint(eyeB);
    displayList();
    list->mouseMovedAtPoint(eyeB);
    EXPECT_EQ(list->toolLineMouseOn, b);
    list->mouseDownAtPoint(eyeB);
    EXPECT_EQ(chart->getActiveToolLine(), b);
    displayList();
    list->mouseMovedAtPoint(eyeB);
    EXPECT_EQ(list->operatorStatus, XChartToolLinesList::kShow);
    list->mouseUpAtPoint(eyeB);
    EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(a->isHidden());
    displayList();
    EXPECT_EQ(list->rows()[2].text, "水平线 *") << "changed since loaded";

    // Render the list with the active row, and probe its fill and the header's blue.
    const platform::Window& lw = *XChartToolLineButton::toolLinesPopover()->window();
    RenderComposite(*kit.window(), {XChartToolLineButton::toolLinesPopover()->window().get()}, "chart/toolbox-list.png");
    const Point fill = list->convertPointToView({8 + 122, list->rows()[2].y + 10}, nullptr);
    EXPECT_EQ(lw.backingBitmap().pixel(int(fill.x), int(fill.y)) & 0xFFFFFF, 0xFF4444u);

    // The lock: locked, the active row loses its trash and the trash spot gives no delete status.
    const Point lockB{8 + 74 + 10, list->rows()[2].y + 10};
    list->mouseMovedAtPoint(lockB);
    EXPECT_EQ(list->operatorStatus, XChartToolLinesList::kLock);
    list->mouseUpAtPoint(lockB);
    EXPECT_TRUE(b->isLocked());
    EXPECT_TRUE(box()->buttonToolLineDel->isHidden()) << "the box follows";
    displayList();
    EXPECT_TRUE(list->rectDelete.isEmpty());
    const Point trashB{list->bounds().maxX() - 22, list->rows()[2].y + 10};
    list->mouseMovedAtPoint(trashB);
    EXPECT_NE(list->operatorStatus, XChartToolLinesList::kDelete);
    list->mouseUpAtPoint(trashB);
    EXPECT_EQ(object(0)->arrayToolLines.size(), 2u);

    // Unlocked, the trash deletes the active line only.
    list->mouseMovedAtPoint(lockB);
    list->mouseUpAtPoint(lockB);
    EXPECT_FALSE(b->isLocked());
    displayList();
    list->mouseMovedAtPoint(trashB);
    EXPECT_EQ(list->operatorStatus, XChartToolLinesList::kDelete);
    list->mouseUpAtPoint(trashB);
    EXPECT_EQ(object(0)->arrayToolLines, (std::vector<std::shared_ptr<XChartToolLine>>{a}));

    // Through the popover's window, as the user's pointer: over a's eye, then a click on it.
    displayList();
    auto pw = XChartToolLineButton::toolLinesPopover()->window();
    ASSERT_TRUE(pw);
    double rowA = 0;
    for (const auto& row : list->rows())
        if (row.line.lock() == a) rowA = row.y;
    const Point eyeA = list->convertPointToView({eyeX, rowA + 10}, nullptr);
    kit.backend().moveMouse(*pw, eyeA);
    EXPECT_EQ(list->toolLineMouseOn, a);
    displayList();
    kit.backend().moveMouse(*pw, {eyeA.x, eyeA.y + 1});
    kit.backend().click(*pw, {eyeA.x, eyeA.y + 1});
    EXPECT_EQ(chart->getActiveToolLine(), a);
    EXPECT_TRUE(a->isHidden());

    // Nine rows: two headers and seven lines make the list 258 high.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(draw(0, 11, 0.2 + 0.1 * i, 0.8));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(draw(1, 11, 0.2 + 0.1 * i, 0.8));
    ASSERT_EQ(chart->getAllToolLinesCount(), 7);
    list->setNeedsDisplay(true);
    displayList();
    EXPECT_EQ(list->rows().size(), 9u);
    EXPECT_EQ(list->frame().size.height, 258);
}

TEST_F(ChartToolBoxPage, AnEmptyChartsListSaysSoAndAGoneChartLeavesItEmpty) {
    ASSERT_TRUE(open());
    auto list = openList();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->rows().empty());
    EXPECT_EQ(list->frame().size.height, 230);
    ASSERT_TRUE(draw(0, 11, 0.3, 0.7));
    list->destroy();
    list->setNeedsDisplay(true);
    displayList();
    EXPECT_TRUE(list->rows().empty());
    list->mouseDownAtPoint({20, 150});
    EXPECT_FALSE(chart->getActiveToolLine());
}

}  // namespace
}  // namespace charttest
