// Scripted pointer, wheel and key events on a headless chart over the formula fixture's bars: the
// cross-hair's clicks, splitters, drag zoom and moving, the wheel's zoom and gesture lock, the key
// table and paging, the pane buttons and the context menus; the cross-hair drawn with its labels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "chart/ChartDrawText.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartStatView.h"
#include "chart/XChartTitleBoxView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "formula/HHMarkOutput.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "tests/formula/RunFixture.h"
#include "widgets/ZEWidgetServices.h"
#include "xbase/XChartButton.h"
#include "xbase/XShellServices.h"
#include "tests/kit/StandIn.h"

namespace charttest {
namespace {

using namespace chart;
using platform::Event;
using platform::EventType;
using platform::Point;

// A chart recording the scripts it runs.
class ScriptedChart : public XChartView {
  public:
    std::vector<std::string> scripts;
    void executeScript(const std::string& script) override { scripts.push_back(script); }
};

// The default three panes over `bars` bars, laid out and drawn once.
struct EventChart {
    formula_test::ChartTable table;
    std::shared_ptr<ScriptedChart> view = std::make_shared<ScriptedChart>();
    platform::Bitmap bitmap;

    explicit EventChart(int bars, platform::Size size = {800, 500})
        : table{formula_test::MakeBars(bars)}, bitmap(int(size.width), int(size.height)) {
        SetChartColorScheme(0);
        // The server's names of the close, volume and amount columns, which the default panes use.
        const std::pair<const char*, connection::DBTableField> aliases[] = {
            {"MATCH", table.fields[4]}, {"VOLUME", table.fields[5]}, {"TURNOVER", table.fields[4]}};
        for (auto [name, field] : aliases) {
            std::strcpy(field.name, name);
            table.fields.push_back(field);
        }
        std::strcpy(table.fields[5].name, "VOLUMES");  // VOL is the volume pane's own variable
        table.flags.assign(size_t(bars) * table.fields.size(), 0);
        table.table.pTbField = table.fields.data();
        table.table.nTbFields = int32_t(table.fields.size());
        table.table.pchFlags = table.flags.data();
        view->viewDidLoad();
        view->xChartViewColor = DefaultChartViewColor();
        view->sdbData = table.table;
        view->styleMasks |= XChartView::kScaleZooming | XChartView::kScaleMoving;
        view->setFrame({{0, 0}, size});
        view->applyAnswer(1);
        draw();
    }
    void draw() {
        platform::GraphicsContext ctx(bitmap);
        platform::GraphicsContext::Scope scope(ctx);
        ctx.translate(0, bitmap.height());
        ctx.scale(1, -1);
        view->drawRect(view->bounds());
    }
    // An event at a point of the view (y up).
    Event mouse(EventType type, Point p, uint32_t modifiers = 0, double time = 10) const {
        Event e = Event::mouse(type, view->convertPointToView(p, nullptr), modifiers);
        e.timestamp = time;
        return e;
    }
    void click(Point p, uint32_t modifiers = 0) {
        view->mouseDown(mouse(EventType::kLeftMouseDown, p, modifiers));
        view->mouseUp(mouse(EventType::kLeftMouseUp, p, modifiers));
    }
    Point graphCentre() const {
        const auto& g = view->rectGraph;
        return {g.origin.x + g.size.width / 2, g.origin.y + g.size.height * 0.8};
    }
    double itemX(int64_t index) const { return view->scaleXView->getScaleXFromIndex(index); }
};

// Ctrl+C copies what the cross-hair shows: its time and value, then each indicator's title values at
// its item; without a cross-hair nothing is copied.
TEST(ChartEvents, CopyTakesTheValuesUnderTheCrossHair) {
    EventChart c(300);
    auto& v = *c.view;
    EXPECT_EQ(v.copyText(), "");
    c.click(c.graphCentre());
    ASSERT_TRUE(v.bShowCursor);
    const int64_t item = v.beginIndex + 20;
    v.mouseMoved(c.mouse(EventType::kMouseMoved, {c.itemX(item) + 1, c.graphCentre().y}));
    ASSERT_EQ(v.cursorIndex, item);
    platform::Pasteboard::general().clearContents();
    EXPECT_TRUE(v.performEditCommand("copy:"));
    const std::string text = platform::Pasteboard::general().stringForType().value_or("");
    // The first line: the item's date and the value at the cross-hair; then the panes' indicators.
    const std::string date = v.stringScaleXCursor;
    ASSERT_FALSE(date.empty());
    EXPECT_EQ(text.substr(0, date.size() + 1), date + "\t") << text;
    size_t lines = 0;
    for (char ch : text) lines += ch == '\n';
    EXPECT_GE(lines, 2u) << text;
    std::string name;
    const auto labels = v.arrayCharts.front()->arrayLineObjects.front()->titleLabelsAtIndex(item, &name);
    ASSERT_FALSE(labels.empty());
    EXPECT_NE(text.find(name + "\t" + labels.front().text), std::string::npos) << text;
    EXPECT_FALSE(v.performEditCommand("paste:"));
}

TEST(ChartEvents, ClicksShowAndHideTheCrossHairAndMovesFollowIt) {
    EventChart c(300);
    auto& v = *c.view;
    ASSERT_FALSE(v.bShowCursor);
    const Point centre = c.graphCentre();
    const Point axis{v.rectGraph.origin.x - 10, centre.y};  // the left value axis
    struct Step {
        Point at;
        bool shown;
    } steps[] = {
        {axis, false},    // outside the graph: nothing
        {centre, true},   // a click shows the cross-hair and leaves it shown
        {centre, false},  // a second click at the same point hides it
        {centre, true},
    };
    for (const auto& s : steps) {
        c.click(s.at);
        EXPECT_EQ(v.bShowCursor, s.shown) << s.at.x;
    }
    // The cross-hair snaps to the item under the pointer.
    const int64_t item = v.beginIndex + 20;
    v.mouseMoved(c.mouse(EventType::kMouseMoved, {c.itemX(item) + 1, centre.y}));
    EXPECT_EQ(v.cursorIndex, item);
    EXPECT_FALSE(v.isOutofChart);
    // Half a point inside the graph's top edge counts as outside; back inside clears it.
    const double top = v.rectGraph.origin.y + v.rectGraph.size.height;
    v.mouseMoved(c.mouse(EventType::kMouseMoved, {c.itemX(item), top - 0.5}));
    EXPECT_TRUE(v.isOutofChart);
    v.mouseMoved(c.mouse(EventType::kMouseMoved, {c.itemX(item + 3), centre.y}));
    EXPECT_FALSE(v.isOutofChart);
    EXPECT_EQ(v.cursorIndex, item + 3);
    // Moves within 0.2 s after a wheel event are ignored.
    v.wheelTick = 50;
    v.mouseMoved(c.mouse(EventType::kMouseMoved, {c.itemX(item + 6), centre.y}, 0, 50.1));
    EXPECT_EQ(v.cursorIndex, item + 3);
    v.mouseMoved(c.mouse(EventType::kMouseMoved, {c.itemX(item + 6), centre.y}, 0, 50.3));
    EXPECT_EQ(v.cursorIndex, item + 6);
}

TEST(ChartEvents, SplitterBandsAndDrag) {
    EventChart c(300);
    auto& v = *c.view;
    ASSERT_EQ(v.arrayCharts.size(), 3u);
    const double x = c.graphCentre().x;
    const double y0 = v.arrayCharts[0]->frame.origin.y, y1 = v.arrayCharts[1]->frame.origin.y,
                 y2 = v.arrayCharts[2]->frame.origin.y;
    struct Case {
        double y;
        int64_t splitter;
    } cases[] = {{y0, 0}, {y0 - 3, 0}, {y0 + 3, 0}, {y0 + 3.5, -1}, {y1 - 2, 1}, {y2, -1}, {y2 + 1, -1}};
    for (const auto& k : cases) {
        v.mouseDown(c.mouse(EventType::kLeftMouseDown, {x, k.y}));
        EXPECT_EQ(v.adjustLineView, k.splitter) << k.y;
        v.mouseUp(c.mouse(EventType::kLeftMouseUp, {x + 1, k.y}));
        EXPECT_EQ(v.adjustLineView, -1);
    }
    // Dragging the first splitter up to 30 % of the graph height from the top moves the boundary.
    v.mouseDown(c.mouse(EventType::kLeftMouseDown, {x, y0}));
    const auto& g = v.rectGraph;
    v.mouseDragged(c.mouse(EventType::kLeftMouseDragged, {x, g.origin.y + g.size.height * 0.7}));
    v.mouseUp(c.mouse(EventType::kLeftMouseUp, {x, g.origin.y + g.size.height * 0.7}));
    EXPECT_NEAR(v.arrayCharts[0]->frame.origin.y, g.origin.y + g.size.height * 0.7, 1.0);
}

TEST(ChartEvents, TimeAxisDragZoomsAroundTheFixedItemAndSkipsZeroDivisors) {
    EventChart c(300);
    auto& v = *c.view;
    const auto axis = v.scaleXView->frame;
    const double y = axis.origin.y + axis.size.height / 2;
    const int64_t fixed = v.beginIndex + v.chartItems;
    const int64_t pressed = v.beginIndex + v.chartItems / 2;
    const double fixedX = c.itemX(fixed);
    c.draw();
    v.mouseDown(c.mouse(EventType::kLeftMouseDown, {c.itemX(pressed), y}));
    ASSERT_TRUE(v.isZooming);
    EXPECT_EQ(v.zoomingFixedIndex, fixed);
    // Dragging the pressed item towards the fixed one squeezes more items in, away from it fewer;
    // the fixed item stays at its place.
    const int64_t before = v.chartItems;
    for (double way : {60.0, -60.0}) {
        v.mouseDragged(c.mouse(EventType::kLeftMouseDragged, {c.itemX(pressed) + way, y}));
        EXPECT_EQ(v.chartItems > before, way > 0) << way;
        EXPECT_EQ(v.beginIndex + v.chartItems, fixed);
        EXPECT_NEAR(c.itemX(fixed), fixedX, v.scaleXView->getItemWidth());
    }
    const int64_t items = v.chartItems;
    v.mouseDragged(c.mouse(EventType::kLeftMouseDragged, {v.zoomingFixedPos, y}));  // divisor 0: skipped
    EXPECT_EQ(v.chartItems, items);
    v.mouseUp(c.mouse(EventType::kLeftMouseUp, {v.zoomingFixedPos, y}));
    EXPECT_FALSE(v.isZooming);

    // With zooming not allowed the axis press does nothing.
    v.styleMasks &= ~XChartView::kScaleZooming;
    v.mouseDown(c.mouse(EventType::kLeftMouseDown, {c.itemX(pressed), y}));
    EXPECT_FALSE(v.isZooming);
}

TEST(ChartEvents, DraggingTheChartMovesByWholeItemsWithinTheData) {
    EventChart c(300);
    auto& v = *c.view;
    v.setChartBegin(100, 100);
    const double perItem = v.rectGraph.size.width / double(v.chartItems + 2);
    const Point from = c.graphCentre();
    struct Case {
        double items;  // the pointer's way in items
        int64_t begin;
    } cases[] = {{0.6, 100}, {-0.6, 100}, {3.2, 96}, {-10.5, 110}, {500, 0}};
    for (const auto& k : cases) {
        v.setChartBegin(100, -1);
        v.mouseDown(c.mouse(EventType::kLeftMouseDown, from));
        v.mouseDragged(c.mouse(EventType::kLeftMouseDragged, {from.x + k.items * perItem, from.y}));
        EXPECT_EQ(v.beginIndex, k.begin) << k.items;
        v.mouseUp(c.mouse(EventType::kLeftMouseUp, {from.x + k.items * perItem, from.y}));
    }
    // Never at or past the last items' edge.
    v.mouseDown(c.mouse(EventType::kLeftMouseDown, from));
    v.mouseDragged(c.mouse(EventType::kLeftMouseDragged, {from.x - 900 * perItem, from.y}));
    EXPECT_LT(v.beginIndex, v.scaleX.nTotalItems - v.edgeItems);
}

TEST(ChartEvents, WheelZoomsByItsStepAndAGestureKeepsItsDirection) {
    EventChart c(600);
    auto& v = *c.view;
    const Point at = c.graphCentre();
    struct Step {
        double time, dx, dy;
        bool precise;
        int64_t items;     // chartItems after the event
        int64_t moveLock;  // horiWheelingCount after it
    };
    // Each row starts from 100 items at begin 300.
    const Step singles[] = {
        {1, 0, 1, false, 83, -1},                                // 100 x ln 4 x 35 / 300 = 16.2 fewer
        {1, 0, -1, false, 116, -1},  {1, 0, 0.1, true, 99, -1},  // below one item: one item
        {1, 0, -0.1, true, 101, -1}, {1, 0, 60, true, 80, -1},   // outside +-50 no tripling: 100 x 60 / 300
        {1, 0, 0, true, 100, 0},                                 // nothing to do
    };
    for (const auto& s : singles) {
        v.horiWheelingCount = 0;
        Event e = Event::scroll(v.convertPointToView(at, nullptr), s.dx, s.dy, s.precise);
        e.timestamp = s.time;
        v.setChartBegin(300, 100);
        v.wheelTick = 0;
        v.scrollWheel(e);
        EXPECT_EQ(v.chartItems, s.items) << s.dy;
        EXPECT_EQ(v.horiWheelingCount, s.moveLock) << s.dy;
    }

    // A diagonal track-pad gesture that starts horizontally keeps moving until it pauses.
    v.setChartBegin(300, 100);
    v.wheelTick = 0;
    const Step gesture[] = {
        {5.00, 30, 2, true, 100, 1},  {5.02, 0, 9, true, 100, 1},  // within 0.035 s: ignored
        {5.05, 0, 9, true, 100, 1},                                // vertical, but the gesture is horizontal
        {5.10, -30, 9, true, 100, 1}, {5.30, 0, 9, true, 91, -1},  // after a pause the vertical event zooms
        {5.35, 30, 0, true, 91, -1},  // a horizontal event in a vertical gesture does nothing
    };
    int64_t begin = v.beginIndex;
    for (const auto& s : gesture) {
        Event e = Event::scroll(v.convertPointToView(at, nullptr), s.dx, s.dy, s.precise);
        e.timestamp = s.time;
        v.scrollWheel(e);
        EXPECT_EQ(v.chartItems, s.items) << s.time;
        EXPECT_EQ(v.horiWheelingCount, s.moveLock) << s.time;
        if (s.time == 5.00) {
            EXPECT_NE(v.beginIndex, begin);  // 30 items of way moved the window
            begin = v.beginIndex;
        }
    }
    // Zooming not allowed: the wheel does nothing.
    v.styleMasks &= ~XChartView::kScaleZooming;
    Event e = Event::scroll(v.convertPointToView(at, nullptr), 0, 1, false);
    e.timestamp = 9;
    const int64_t items = v.chartItems;
    v.scrollWheel(e);
    EXPECT_EQ(v.chartItems, items);
}

TEST(ChartEvents, KeysAndPaging) {
    EventChart c(1000);
    auto& v = *c.view;
    const uint32_t shift = platform::kModifierShift, control = platform::kModifierControl,
                   option = platform::kModifierOption;
    struct Case {
        uint16_t key;
        uint32_t modifiers;
        int64_t begin, cursor;
        bool shown;
        int64_t beginAfter, cursorAfter, itemsAfter;
        bool shownAfter;
    } cases[] = {
        {platform::kVK_ANSI_RightBracket, 0, 100, 120, false, 101, 120, 50, true},
        {platform::kVK_ANSI_LeftBracket, 0, 100, 120, false, 99, 120, 50, true},
        {platform::kVK_ANSI_LeftBracket, 0, 0, 20, false, 0, 20, 50, false},       // at the first item
        {platform::kVK_ANSI_RightBracket, 0, 955, 990, true, 955, 990, 50, true},  // the window's last place
        {platform::kVK_End, 0, 100, 149, true, 149, 198, 50, true},   // next page from the last visible
        {platform::kVK_End, 0, 100, 120, true, 100, 149, 50, true},   // first to the last visible item
        {platform::kVK_Home, 0, 100, 120, true, 100, 100, 50, true},  // first to the first visible item
        {platform::kVK_Home, 0, 100, 100, true, 50, 50, 50, true},    // then a page back
        {platform::kVK_RightArrow, 0, 100, 120, true, 100, 121, 50, true},
        {platform::kVK_RightArrow, control, 100, 120, true, 100, 130, 50, true},
        {platform::kVK_LeftArrow, 0, 100, 120, true, 100, 119, 50, true},
        {platform::kVK_LeftArrow, option, 100, 120, true, 90, 120, 50, true},
        {platform::kVK_RightArrow, 0, 100, 30, true, 100, 101, 50, true},  // re-enters the window
        {platform::kVK_Escape, 0, 100, 120, true, 100, 120, 50, false},
        {platform::kVK_Escape, 0, 100, 120, false, 100, 120, 50, false},
        {platform::kVK_UpArrow, 0, 100, 120, true, -1, -1, 40, true},    // a fifth fewer items
        {platform::kVK_DownArrow, 0, 100, 120, true, -1, -1, 60, true},  // a fifth more
        {platform::kVK_LeftArrow, shift, 100, 120, true, 100, 119, 50, true},
    };
    for (const auto& k : cases) {
        v.setChartBegin(k.begin, 50);
        v.cursorIndex = k.cursor;
        v.bShowCursor = k.shown;
        v.zoomCount = 0;
        v.keyDown(Event::key(EventType::kKeyDown, k.key, k.modifiers));
        if (k.beginAfter >= 0) {
            EXPECT_EQ(v.beginIndex, k.beginAfter) << k.key << " " << k.begin;
        }
        if (k.cursorAfter >= 0) {
            EXPECT_EQ(v.cursorIndex, k.cursorAfter) << k.key << " " << k.begin;
        }
        EXPECT_EQ(v.chartItems, k.itemsAfter) << k.key;
        EXPECT_EQ(v.bShowCursor, k.shownAfter) << k.key << " " << k.begin;
    }
    // Space runs the page's script when it has one.
    v.keyDown(Event::key(EventType::kKeyDown, platform::kVK_Space));
    EXPECT_TRUE(c.view->scripts.empty());
    v.space = std::string("doSpace()");
    v.keyDown(Event::key(EventType::kKeyDown, platform::kVK_Space));
    EXPECT_EQ(c.view->scripts, std::vector<std::string>{"doSpace()"});
    // Page keys outside a page step through the sub-tables.
    v.keyDown(Event::key(EventType::kKeyDown, platform::kVK_PageDown));
    EXPECT_EQ(v.fixedSubTbDataType, 1);
    v.keyDown(Event::key(EventType::kKeyDown, platform::kVK_PageUp));
    EXPECT_EQ(v.fixedSubTbDataType, -1);
}

TEST(ChartEvents, PaneButtonsFollowThePointerRemoveAndMaximise) {
    EventChart c(300);
    auto& v = *c.view;
    ASSERT_TRUE(v.btnDelLineView && v.btnMaxLineView);
    auto pane1 = v.arrayCharts[1];
    const auto& f = pane1->frame;
    v.mouseMoved(c.mouse(EventType::kMouseMoved, {f.origin.x + 20, f.origin.y + f.size.height / 2}));
    EXPECT_FALSE(v.btnDelLineView->isHidden());
    EXPECT_EQ(v.btnDelLineView->getFrame(),
              (platform::Rect{f.origin.x + f.size.width - 17, f.origin.y + f.size.height - 17, 16, 16}));
    EXPECT_EQ(v.btnMaxLineView->getFrame().origin.x, f.origin.x + f.size.width - 35);
    EXPECT_EQ(v.btnDelLineView->object(), pane1);
    const auto& f0 = v.arrayCharts[0]->frame;
    v.mouseMoved(c.mouse(EventType::kMouseMoved, {f0.origin.x + 20, f0.origin.y + f0.size.height / 2}));
    EXPECT_TRUE(v.btnDelLineView->isHidden());

    // A pane that cannot be closed is not maximised.
    pane1->canclose = false;
    v.doMaxLineView(pane1);
    EXPECT_EQ(v.btnMaxLineView->getState(), 0);
    EXPECT_EQ(v.maxLineView.lock(), nullptr);
    pane1->canclose = true;
    v.doMaxLineView(pane1);
    EXPECT_EQ(v.btnMaxLineView->getState(), 1);
    EXPECT_EQ(v.maxLineView.lock(), pane1);
    EXPECT_EQ(pane1->frame.origin.y, v.rectGraph.origin.y);  // the whole area below the main pane
    v.doMaxLineView(pane1);
    EXPECT_EQ(v.btnMaxLineView->getState(), 0);
    EXPECT_EQ(v.maxLineView.lock(), nullptr);

    // Removing a pane lays out the rest and runs the close script with its name.
    v.onCloseIndex = std::string("closed('$lineView', '$lineView')");
    v.doMaxLineView(pane1);
    v.doDelLineView(pane1);
    EXPECT_EQ(v.arrayCharts.size(), 2u);
    EXPECT_EQ(v.maxLineView.lock(), nullptr);
    EXPECT_EQ(v.btnMaxLineView->getState(), 0);
    EXPECT_EQ(v.arrayCharts[1]->chartIndex(), 1);
    EXPECT_EQ(v.arrayCharts[1]->frame.origin.y, v.rectGraph.origin.y);
    EXPECT_EQ(c.view->scripts, std::vector<std::string>{"closed('VOL', 'VOL')"});

    // Deleting the last indicator of a pane removes the pane and runs the script with its name.
    auto macd = v.arrayCharts[1];
    ASSERT_EQ(macd->arrayLineObjects.size(), 1u);
    v.doDeleteObjectLine(macd->arrayLineObjects[0]);
    EXPECT_EQ(v.arrayCharts.size(), 1u);
    EXPECT_EQ(c.view->scripts.back(), "closed('MACD', 'MACD')");
    // An indicator no pane holds changes nothing.
    v.doDeleteObjectLine(std::make_shared<XChartLineObject>());
    EXPECT_EQ(v.arrayCharts.size(), 1u);
}

TEST(ChartEvents, RightReleaseChoosesTheMainOrScaleMenu) {
    EventChart c(300);
    auto& v = *c.view;
    auto doc = platform::XMLDocument::parse(
        "<chart><menu id=\"scale\"><items><menuItem title=\"对数坐标\" name=\"log\"/></items></menu>"
        "<menu id=\"main\"><items><menuItem title=\"十字光标\" name=\"cross\"/>"
        "<menuItem title=\"删除指标\" name=\"del\"/></items></menu></chart>");
    ASSERT_TRUE(doc);
    v.setXmlNode(doc->root());
    const auto& g = v.rectGraph;
    auto titles = [&](Point p) {
        std::vector<std::string> out;
        if (auto menu = v.contextMenuAtPoint(p))
            for (long i = 0; i < menu->numberOfItems(); ++i) out.push_back(menu->itemAtIndex(i)->title());
        return out;
    };
    using Titles = std::vector<std::string>;
    EXPECT_EQ(titles(c.graphCentre()), (Titles{"十字光标", "删除指标"}));
    EXPECT_EQ(titles({10, g.origin.y + 50}), (Titles{"对数坐标"}));
    EXPECT_EQ(titles({g.origin.x + g.size.width + 10, g.origin.y + 50}), (Titles{"对数坐标"}));
    EXPECT_EQ(titles({c.graphCentre().x, g.origin.y - 5}), Titles{});  // the time axis
    // The right press picks the pane the commands act on.
    const auto& f2 = v.arrayCharts[2]->frame;
    v.rightMouseDown(c.mouse(EventType::kRightMouseDown, {f2.origin.x + 5, f2.origin.y + 5}));
    EXPECT_EQ(v.getCursorViewIndex(), 2);
    EXPECT_FALSE(v.getLineViewType());
    // A release a point away from the press builds no menu.
    v.setMenu(nullptr);
    v.rightMouseUp(c.mouse(EventType::kRightMouseUp, {f2.origin.x + 7, f2.origin.y + 5}));
    EXPECT_EQ(v.menu(), nullptr);
}

TEST(ChartCrossHair, DrawnWithItsValueAndTimeLabels) {
    EventChart c(300);
    auto& v = *c.view;
    const Point at{c.itemX(v.beginIndex + 60), c.graphCentre().y};
    c.click(at);
    ASSERT_TRUE(v.bShowCursor);
    v.setStatView(v.beginIndex + 10);
    v.setStatView(v.beginIndex + 40);
    c.draw();
    std::filesystem::create_directories(HX_TEST_OUTPUT_DIR);
    ASSERT_TRUE(c.bitmap.writePNG(std::filesystem::path(HX_TEST_OUTPUT_DIR) / "chart-cross-hair.png"));
    EXPECT_FALSE(v.stringScaleXCursor.empty());
    EXPECT_FALSE(v.stringScaleYLeftCursor.empty());
    // Bitmap rows run downwards.
    const auto& g = v.rectGraph;
    auto row = [&](double y) { return int(c.bitmap.height() - y); };
    const platform::Color bg = DeviceColor(uint64_t(v.xChartViewColor.cursorBackground));
    auto near = [](const platform::Color& a, const platform::Color& b) {
        return std::fabs(a.red() - b.red()) < 0.05 && std::fabs(a.green() - b.green()) < 0.05 &&
               std::fabs(a.blue() - b.blue()) < 0.05;
    };
    // The label boxes: left of the graph at the cross-hair's height, under the graph at its x.
    EXPECT_TRUE(near(c.bitmap.colorAt(int(g.origin.x - 3), row(v.ptCursor.y)), bg));
    const double labelW =
        ChartTextSize(v.stringScaleXCursor,
                      ChartFont(v.xChartViewColor.chScaleXFontName, v.xChartViewColor.pointScaleXFontSize))
            .width;
    EXPECT_TRUE(near(c.bitmap.colorAt(int(v.ptCursor.x - labelW / 2 - 2), row(g.origin.y - 3)), bg));
    // The horizontal line 60 and 10 points right of the centre, the 4-point gap 18 points right of
    // it: pixels that change when the cross-hair is switched off.
    const double xs[] = {v.ptCursor.x + 60, v.ptCursor.x + 10, v.ptCursor.x + 18};
    const int r = row(v.ptCursor.y);
    std::vector<uint32_t> on;
    for (double x : xs)
        for (int dy = -1; dy <= 1; ++dy) on.push_back(c.bitmap.pixel(int(x), r + dy));
    v.showCursor(false);
    c.draw();
    auto changed = [&](int k) {
        for (int dy = -1; dy <= 1; ++dy)
            if (c.bitmap.pixel(int(xs[k]), r + dy) != on[size_t(k * 3 + dy + 1)]) return true;
        return false;
    };
    EXPECT_TRUE(changed(0));
    EXPECT_TRUE(changed(1));
    EXPECT_FALSE(changed(2));
}

// Shown in a window, a move marks only the old and new cross-hair and, at a new item, the title lines;
// the display pass then leaves the same pixels as a whole redraw.
TEST(ChartCrossHair, AMoveRepaintsItsAreasOnlyAndMatchesAWholeRedraw) {
    for (const bool dataTitle : {false, true}) {
        EventChart c(300);
        auto& v = *c.view;
        if (dataTitle) v.styleMasks |= XChartView::kDisplayDataTitle;
        auto window = platform::Window::create({0, 0, 800, 500}, 0);
        window->setContentView(c.view);
        v.setFrame({0, 0, 800, 500});
        window->displayIfNeeded();
        const Point centre = c.graphCentre();
        c.click(centre);
        window->displayIfNeeded();
        ASSERT_TRUE(v.bShowCursor);
        const auto& g = v.rectGraph;
        struct Step {
            int64_t item;
            double y;  // a fraction of the graph's height
            bool partial;
        } steps[] = {
            {20, 0.8, true},  {20, 0.3, true},  {21, 0.3, true},
            {90, 0.5, true},  {90, 1.2, false},  // above the graph: the cross-hair goes
            {40, 0.6, false},                    // back in: a whole redraw
            {41, 0.6, true},
        };
        for (const auto& s : steps) {
            v.mouseMoved(c.mouse(EventType::kMouseMoved,
                                 {c.itemX(v.beginIndex + s.item), g.origin.y + g.size.height * s.y}));
            double area = 0;
            for (const auto& r : window->dirtyRects()) area += r.width() * r.height();
            if (s.partial) {
                EXPECT_LT(area, 800 * 500 / 4) << s.item << " " << s.y;
            }
            window->displayIfNeeded();
        }
        std::vector<uint32_t> moved;
        const auto& backing = window->backingBitmap();
        for (int y = 0; y < backing.height(); ++y)
            for (int x = 0; x < backing.width(); ++x) moved.push_back(backing.pixel(x, y));
        v.setNeedsDisplay(true);
        window->displayIfNeeded();
        // Alike but for antialiasing levels where a repainted band's edge meets a line drawn over it.
        auto apart = [](uint32_t a, uint32_t b) {
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 8) return true;
            return false;
        };
        int differing = 0;
        for (int y = 0; y < backing.height(); ++y)
            for (int x = 0; x < backing.width(); ++x)
                differing += apart(backing.pixel(x, y), moved[size_t(y * backing.width() + x)]);
        EXPECT_EQ(differing, 0) << "data title " << dataTitle;
        window->close();
    }
}

// The window leaves its background out under a graph whose panes paint it opaquely: a pan step drawn
// over the last frame's pixels shows what a fresh window shows of the chart at that place, with an
// opaque graph background and with a translucent one (where the window's fill must stay under it).
TEST(ChartPan, AStepOverTheLastFrameShowsWhatAFreshWindowShows) {
    for (const uint32_t background : {0xFF101820u, 0x80101820u}) {
        auto shown = [&](bool panned) {
            EventChart c(300);
            auto& v = *c.view;
            v.xChartViewColor.graphBackground = int64_t(background);
            auto window = platform::Window::create({0, 0, 800, 500}, 0);
            window->setContentView(c.view);
            v.setFrame({0, 0, 800, 500});
            window->displayIfNeeded();
            const int64_t begin = v.beginIndex;
            if (panned) {
                v.moveChart(20);
                window->displayIfNeeded();
                EXPECT_NE(v.beginIndex, begin);
                v.moveChart(-20);
            } else {
                v.setChartBegin(begin, v.chartItems);
                v.setNeedsDisplay(true);
            }
            window->displayIfNeeded();
            EXPECT_EQ(v.beginIndex, begin);
            std::vector<uint32_t> out;
            const auto& backing = window->backingBitmap();
            for (int y = 0; y < backing.height(); ++y)
                for (int x = 0; x < backing.width(); ++x) out.push_back(backing.pixel(x, y));
            window->close();
            return out;
        };
        EXPECT_TRUE(shown(true) == shown(false)) << std::hex << background;
    }
}

TEST(ChartStatBox, MarkingCountsStepsAndBorderDrags) {
    EventChart c(300);
    auto& v = *c.view;
    const double y = c.graphCentre().y;
    const int64_t a = v.beginIndex + 30, b = v.beginIndex + 70;
    // A control-click takes the first corner, a second one the other: either way one interval.
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
        v.closeStatView();
        c.click({c.itemX(from), y}, platform::kModifierControl);
        EXPECT_EQ(v.statOperatorCount, 1);
        EXPECT_FALSE(v.statView);
        c.click({c.itemX(to), y}, platform::kModifierControl);
        ASSERT_TRUE(v.statView);
        EXPECT_EQ(v.statOperatorCount, 0);
        EXPECT_EQ(v.statView->statBeginIndex(), a);
        EXPECT_EQ(v.statView->statEndIndex(), b);
        EXPECT_GT(v.statView->frame.size.width, 0);
    }
    // The box's own size and count format come from the statistics formula.
    EXPECT_EQ(v.statView->statBox.width, 230);
    EXPECT_STREQ(v.statView->statBox.chCount, "  (%d天)");

    // Border drags: the begin dragged past the end turns into an end drag from the old end.
    c.draw();  // finds the area's value bounds
    auto& box = *v.statView;
    const platform::Rect area = box.getStatAreaRect();
    const double mid = area.origin.y + area.size.height / 2;
    EXPECT_EQ(box.beginDragging({area.origin.x, mid}), 2);
    EXPECT_EQ(box.dragging({c.itemX(a + 5), mid}), 2);
    EXPECT_EQ(box.statBeginIndex(), a + 5);
    const int64_t runs = box.runs;
    EXPECT_EQ(box.dragging({c.itemX(a + 5) + 0.4, mid}), 2);  // the same item: nothing runs
    EXPECT_EQ(box.runs, runs);
    EXPECT_EQ(box.dragging({c.itemX(b + 10), mid}), 3);
    EXPECT_EQ(box.statBeginIndex(), b);
    EXPECT_EQ(box.statEndIndex(), b + 10);
    EXPECT_EQ(box.beginDateTime, v.scaleX.piData[b]);
    // A press in the box moves it; on its close button it starts nothing.
    box.frame = {100, 100, 230, 148};
    EXPECT_EQ(box.beginDragging({150, 150}), 1);
    EXPECT_EQ(box.dragging({160, 145}), 1);
    EXPECT_EQ(box.frame.origin, (Point{110, 95}));

    // Step buttons stop at the first and last items but still run.
    struct Step {
        int64_t begin, end, button, beginAfter, endAfter;
    } steps[] = {
        {0, 10, 1, 0, 10}, {0, 10, 2, 1, 10}, {5, 10, 3, 5, 9}, {5, 299, 4, 5, 299}, {5, 10, 0, 5, 10}};
    for (const auto& s : steps) {
        box.setStatItems(v.arrayCharts[0]->getLineObjectAtIndex(0), s.begin, s.end, &v.sdbData, &v.scaleX);
        box.adjustButton = s.button;
        const int64_t before = box.runs;
        EXPECT_EQ(box.mouseDown({}), s.button);
        EXPECT_EQ(box.statBeginIndex(), s.beginAfter) << s.button;
        EXPECT_EQ(box.statEndIndex(), s.endAfter) << s.button;
        EXPECT_EQ(box.runs, before + (s.button != 0 ? 1 : 0));
    }
}

TEST(ChartStatBox, CountTextUsesOnlyASingleIntegerConversion) {
    struct Case {
        const char* format;
        int64_t count;
        const char* text;
    } cases[] = {
        {"  (%d天)", 1, "  (1天)"},  {"共%5d根", 12, "共   12根"}, {"%ld", 7, "7"},
        {"100%%: %d", 4, "100%: 4"}, {"%d-%d", 3, "%d-%d3"},       {"%s", 2, "%s2"},
        {"items ", 9, "items 9"},    {"%.2f", 5, "%.2f5"},
    };
    for (const auto& k : cases) EXPECT_EQ(XChartStatView::countText(k.format, k.count), k.text) << k.format;
}

TEST(ChartStatBox, ValueTextsByKindAndFormat) {
    XChartStatView box;
    char text[] = "停牌";
    struct Case {
        int8_t kind, show, dec;
        double value;
        int64_t integer;
        const char* format;
        std::optional<std::string> out;
    } cases[] = {
        {0, 0, 2, 1.5, 0, "", std::nullopt},
        {0, 1, 2, 9.5, 0, "", "9.50"},
        {0, 1, 9, 9.5, 0, "", "9.50"},  // decimals outside 0..8 give 2
        {0, 1, 2, 9999999999999.7, 0, "%0.2W", "---"},
        {0, 1, 2, 36600, 0, "%0.2W", "3.66万"},
        {0, 1, 2, 36600, 0, "%0.2W股", "3.66万股"},
        {0, 1, 2, 2.114, 0, "%+4.2f%", "+2.11%"},
        {0, 1, 2, -0.5, 0, "%.1f倍", "-0.5倍"},
        {1, 1, 2, 0, 14, "", "14"},
        {2, 1, 2, 0, 0, "", "停牌"},
        {3, 1, 2, 0, 0, "", std::nullopt},
    };
    for (const auto& k : cases) {
        formula::StatDefine s{};
        s.cKind = k.kind;
        s.cShow = k.show;
        s.cDec = k.dec;
        s.dValue = k.value;
        s.nValue = k.integer;
        std::string format = k.format;
        s.pText = format.data();
        s.pValue = text;
        EXPECT_EQ(box.getStatDataString(s), k.out) << k.format << " " << k.value;
    }
}

// A timer that only records; the test calls the chart's timer step itself.
class RecordingTimer : public widgets::ZEWidgetTimer {
  public:
    int64_t interval = 0;
    bool registered = false;
    void addObjectCallback(const std::shared_ptr<widgets::ZEUIView>&, int64_t ms) override {
        interval = ms;
        registered = true;
    }
    void removeObject(const widgets::ZEUIView*) override { registered = false; }
};

TEST(ChartStatBox, MaximiseAndRestoreAnimateInHalfSteps) {
    EventChart c(300);
    auto& v = *c.view;
    RecordingTimer timer;
    kit::StandIn<widgets::ZEWidgetTimer> timerStandIn(&timer);
    v.setChartBegin(0, 150);
    v.setStatView(20);
    v.setStatView(80);
    ASSERT_TRUE(v.statView);
    ASSERT_EQ(v.statView->statEndIndex(), 80);
    auto windows = [&] {
        std::vector<std::pair<int64_t, int64_t>> seen;
        while (timer.registered && seen.size() < 10) {
            v.OnTimerFlash();
            seen.emplace_back(v.beginIndex, v.beginIndex + v.chartItems - 1);
        }
        return seen;
    };
    using Windows = std::vector<std::pair<int64_t, int64_t>>;
    v.doMaxRestoreStatBox();
    EXPECT_EQ(timer.interval, 20);
    EXPECT_EQ(v.btnMaxRestore->getState(), 1);
    EXPECT_EQ(windows(), (Windows{{10, 115}, {15, 98}, {17, 89}, {18, 85}, {19, 83}, {20, 80}}));
    v.doMaxRestoreStatBox();
    EXPECT_EQ(v.btnMaxRestore->getState(), 0);
    EXPECT_EQ(windows().back(), (std::pair<int64_t, int64_t>{0, 149}));
}

TEST(ChartCommands, PercentBasesScalesAxesAndIndicatorsByName) {
    EventChart c(300);
    auto& v = *c.view;
    auto pane = v.arrayCharts[1];
    v.cursorView = pane;
    struct Case {
        const char* keyword;
        int64_t type, baseType;
    } cases[] = {
        {"chuangkoukaishiriqi", 1, 0}, {"NianChuZhiJin", 1, 1},      {"XIANGDUIRIQI", 1, 2},
        {"zhidingriqi", 1, 3},         {"chuangkouzuigaozhi", 1, 4}, {"ChuangKouZuiDiZhi", 1, 5},
        {"jueduizuobiao", 0, 5},       {"anything", 1, 5},
    };
    for (const auto& k : cases) {
        v.doPercent(k.keyword);
        EXPECT_EQ(pane->getOverlieType(), k.type) << k.keyword;
        EXPECT_EQ(pane->getBaseDateType(), k.baseType) << k.keyword;
    }
    v.doLogScale();
    EXPECT_EQ(pane->getCoordinateYType(), 1);
    v.doNormalScale();
    EXPECT_EQ(pane->getCoordinateYType(), 0);
    // Without a cursor pane the main pane is taken.
    v.cursorView.reset();
    v.doLogScale();
    EXPECT_EQ(v.arrayCharts[0]->getCoordinateYType(), 1);

    const int64_t style = v.styleMasks;
    v.doCoordinateType("Left");
    EXPECT_EQ(v.styleMasks, style);
    v.doCoordinateType("left");
    EXPECT_EQ(v.styleMasks, style ^ XChartView::kScaleLeft);
    v.doCoordinateType("right");
    EXPECT_EQ(v.styleMasks, style ^ XChartView::kScaleLeft ^ XChartView::kScaleRight);

    // Names: found in any case, deleted only in the exact one.
    EXPECT_TRUE(v.isIndexExist("macd"));
    EXPECT_EQ(v.getLineObjectByName(std::string("Macd")), v.arrayCharts[2]->arrayLineObjects[0]);
    EXPECT_EQ(v.getLineObjectByName(std::nullopt), nullptr);
    v.deleteIndex("macd");
    EXPECT_EQ(v.arrayCharts[2]->arrayLineObjects.size(), 1u);
    v.deleteIndex("MACD");
    EXPECT_TRUE(v.arrayCharts[2]->arrayLineObjects.empty());
    EXPECT_EQ(v.arrayCharts.size(), 3u);  // the pane stays
    EXPECT_FALSE(v.isIndexExist("MACD"));
}

// The shell's popover as the chart uses it: what was shown, where, and how often it was closed.
struct PopoverLog : xbase::XShellServices {
    int shown = 0, closed = 0;
    platform::Rect at;
    Edge edge = Edge::kMinX;
    kit::StandIn<xbase::XShellServices> standIn{this};
    void addObjectCallback(const std::shared_ptr<platform::Object>&, const std::string&, int64_t) override {}
    void removeObject(const platform::Object*) override {}
    void showPopoverWithView(const std::shared_ptr<platform::View>&,
                             const std::shared_ptr<platform::View>& content, Edge preferred, double width,
                             double height, const platform::Rect& rect) override {
        ++shown;
        at = rect;
        edge = preferred;
        EXPECT_TRUE(content && width > 0 && height > 0);
    }
    void closeSharedPopover() override { ++closed; }
    int64_t colorScheme() const override { return 0; }
};

char* Owned(const char* t) {
    char* out = new char[std::strlen(t) + 1];
    std::strcpy(out, t);
    return out;
}

TEST(ChartHover, MarksShowTheirJoinedTipWhileThePointerIsOnThem) {
    EventChart c(300);
    auto& v = *c.view;
    PopoverLog popover;
    auto main = v.arrayCharts[0]->getLineObjectAtIndex(0);
    const double mid = (main->scaleY.dGrpMax + main->scaleY.dGrpMin) / 2;
    const int item = int(v.beginIndex) + 20, hidden = int(v.beginIndex) - 30;
    auto& marks = *formula::AddMarkOutput(&main->orgDataRef(), 10);
    marks.Data.Mark.nCount = 4;
    marks.Data.Mark.pItems =
        new formula::tagMarkMark[4]{{item, mid, 0xFF0000FF, -1, -1, 0, nullptr, Owned("A"), 0, 0, 0, 12, 0},
                           {item, mid, 0xFF0000FF, -1, -1, 0, nullptr, Owned("B"), 0, 0, 0, 12, 0},
                           {item, mid, 0xFF0000FF, -1, -1, 0, nullptr, Owned("A"), 0, 0, 0, 12, 0},
                           {hidden, mid, 0xFF0000FF, -1, -1, 0, nullptr, Owned("old"), 0, 0, 0, 12, 0}};
    v.clearCapturedView(false);
    c.draw();
    const formula::MarkHitRect hit = marks.Data.Mark.pItems[0].rcHit;
    ASSERT_GT(hit.width, 0);
    // The mark of an item left of the window keeps a rectangle from an earlier pass.
    marks.Data.Mark.pItems[3].rcHit = {hit.x + 100, hit.y, 8, 8};
    const Point on{hit.x + 4, hit.y + 4}, off{hit.x + 40, hit.y + 4}, stale{hit.x + 104, hit.y + 4};
    struct Step {
        Point at;
        std::optional<std::string> tip;
        int shown, closed;
    } steps[] = {
        {on, "A\n\rB", 1, 0},                                    // the item's differing texts, joined
        {on, "A\n\rB", 1, 0},                                    // the same tip is not shown again
        {off, std::nullopt, 1, 1}, {stale, std::nullopt, 1, 1},  // outside the window: no tip
        {on, "A\n\rB", 2, 1},
    };
    for (const auto& s : steps) {
        v.mouseMoved(c.mouse(EventType::kMouseMoved, s.at));
        EXPECT_EQ(v.shownTip ? std::optional(v.shownTip->text) : std::nullopt, s.tip) << s.at.x;
        EXPECT_EQ(popover.shown, s.shown) << s.at.x;
        EXPECT_EQ(popover.closed, s.closed) << s.at.x;
    }
    EXPECT_EQ(popover.at, (platform::Rect{hit.x, hit.y, hit.width, hit.height}));
    EXPECT_EQ(popover.edge, xbase::XShellServices::Edge::kMinY);
    EXPECT_EQ(v.cursorType, 1);
}

TEST(ChartHover, TheBaseMarkerGrowsWhenHoveredAndDragsTheOverlaysBaseItem) {
    EventChart c(300);
    auto& v = *c.view;
    auto pane = v.arrayCharts[0];
    auto main = pane->getLineObjectAtIndex(0);
    pane->setOverlie(1, -1, 2, 10);  // relative to the item 10 before the last
    v.clearCapturedView(false);
    c.draw();
    ASSERT_EQ(main->baseValueIndex, 289);
    const double x = main->getScaleXFromIndex(289), y = main->getScaleYFromValue(main->baseValue);
    EXPECT_EQ(main->rectBaseIndicator, (platform::Rect{x - 4, y - 4, 8, 8}));

    auto captions = [&] {
        platform::RecordingContext ctx({800, 500});
        platform::GraphicsContext::Scope scope(ctx);
        main->drawOverlieBaseIndicator();
        return ctx.calls(platform::DrawCall::Kind::kText);
    };
    EXPECT_TRUE(captions().empty());
    // Hovering starts the drag: half as large again, with the kind's caption right of the marker.
    v.mouseMoved(c.mouse(EventType::kMouseMoved, {x, y}));
    EXPECT_TRUE(main->bAdjustingBaseIndicator);
    auto texts = captions();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "最近:10\n" + FormatStamp(c.view->scaleX.piData[289], "yyyy/MM/dd"));
    EXPECT_EQ(main->rectBaseIndicator, (platform::Rect{x - 6, y - 6, 12, 12}));
    EXPECT_GT(texts[0].bounds.minX(), x + 9 + 8);
    EXPECT_GT(texts[0].bounds.minY(), y - 4.5 + 8 - 1);
    c.draw();
    std::filesystem::create_directories(HX_TEST_OUTPUT_DIR);
    ASSERT_TRUE(c.bitmap.writePNG(std::filesystem::path(HX_TEST_OUTPUT_DIR) / "chart-base-marker.png"));
    // The window high's caption stands below the marker.
    main->baseDateType = 4;
    texts = captions();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text.substr(0, texts[0].text.find('\n')), "窗口最高:");
    EXPECT_LT(texts[0].bounds.maxY(), y);
    main->baseDateType = 2;

    // Dragging moves the base to the item under the pointer; past the last item it stops there.
    struct Drag {
        double x;
        int64_t item, relate;
    } drags[] = {{c.itemX(280), 280, 19}, {c.itemX(299) + 200, 299, 0}};
    v.mouseDown(c.mouse(EventType::kLeftMouseDown, {x, y}));
    for (const auto& d : drags) {
        v.mouseDragged(c.mouse(EventType::kLeftMouseDragged, {d.x, y}));
        EXPECT_EQ(pane->getBaseDateTime(), v.scaleX.piData[d.item]) << d.item;
        EXPECT_EQ(pane->getBaseDateRelate(), d.relate) << d.item;
        EXPECT_TRUE(pane->bAdjustingBaseIndicator);
    }
    EXPECT_FALSE(v.hasCapturedView());
    v.mouseUp(c.mouse(EventType::kLeftMouseUp, {c.itemX(299) + 200, y}));
    EXPECT_FALSE(main->bAdjustingBaseIndicator);
    EXPECT_FALSE(pane->bAdjustingBaseIndicator);
    c.draw();
    EXPECT_EQ(main->baseValueIndex, 299);
    // Without the overlay there is no marker to hover.
    pane->setOverlie(0, -1, 2, 10);
    c.draw();
    v.mouseMoved(c.mouse(EventType::kMouseMoved, {x, y}));
    EXPECT_FALSE(main->bAdjustingBaseIndicator);
}

TEST(ChartHover, AnIndicatorsTitleOpensItsParametersAndItsMenu) {
    EventChart c(300);
    auto& v = *c.view;
    auto doc = platform::XMLDocument::parse(
        "<chart><menu id=\"main\"><items><menuItem title=\"十字光标\" "
        "name=\"cross\"/></items></menu></chart>");
    ASSERT_TRUE(doc);
    v.setXmlNode(doc->root());
    auto pane = v.arrayCharts[1];
    auto vol = pane->getLineObjectAtIndex(0);
    // The indicator's entry in the pane's title line, as its drawing leaves it.
    const platform::Rect& f = pane->frame;
    vol->rectTitle = {f.origin.x + 5, f.origin.y + f.size.height - 20, 60, 14};
    const platform::Rect t = vol->rectTitle;
    const Point on{t.origin.x + 2, t.origin.y + 1}, below{t.origin.x + 2, t.origin.y - 20};
    ASSERT_GT(std::abs(on.y - v.arrayCharts[0]->frame.origin.y), 3);  // not on the splitter

    using Titles = std::vector<std::string>;
    auto menuAt = [&](Point p) {
        v.mouseMoved(c.mouse(EventType::kMouseMoved, p));
        v.rightMouseDown(c.mouse(EventType::kRightMouseDown, p));
        return v.contextMenuAtPoint(p);
    };
    auto titles = [](const std::shared_ptr<platform::Menu>& m) {
        Titles out;
        for (long i = 0; m && i < m->numberOfItems(); ++i)
            out.push_back(m->itemAtIndex(i)->isSeparatorItem() ? "-" : m->itemAtIndex(i)->title());
        return out;
    };
    EXPECT_EQ(titles(menuAt(below)), Titles{"十字光标"});
    auto menu = menuAt(on);
    EXPECT_TRUE(vol->isOnTitle);
    EXPECT_EQ(titles(menu), (Titles{"参数调整与用法注释", "修改公式", "-", "删除指标"}));
    EXPECT_EQ(menu->title(), "LineObject");
    EXPECT_TRUE(menu->itemAtIndex(1)->isEnabled());
    v.styleLineMasks &= ~int64_t(8);
    EXPECT_FALSE(menuAt(on)->itemAtIndex(1)->isEnabled());
    v.showFormulaInstruction = false;
    EXPECT_EQ(titles(menuAt(on)), Titles{"十字光标"});
    v.showFormulaInstruction = true;

    // The parameters item and a click on the title open the settings; a click elsewhere does not.
    EXPECT_TRUE(menu->itemAtIndex(0)->perform());
    c.click(on);
    c.click(below);
    EXPECT_EQ(vol->parameterDialogs, 2);
    // Deleting the pane's last indicator removes the pane and runs the close script.
    v.onCloseIndex = std::string("closed('$lineView')");
    EXPECT_TRUE(menu->itemAtIndex(3)->perform());
    EXPECT_EQ(v.arrayCharts.size(), 2u);
    EXPECT_EQ(c.view->scripts, std::vector<std::string>{"closed('VOL')"});
}

TEST(ChartTitleBox, ShowRulesPlacesAndDrags) {
    EventChart c(300);
    auto& v = *c.view;
    v.styleMasks &= ~XChartView::kDisplayDataTitle;  // the box stands in for the chart's title line
    auto boxWith = [&](const std::string& directive) {
        v.setTitleBoxFormula(
            "TITLEBOX: Size(120, 80), " + directive +
            ";\nTITLE('开:', 1, OPEN, '');TITLE('高:', 1, HIGH, '');TITLE('低:', 1, LOW, '');"
            "TITLE('收:', 1, CLOSE, 'up');");
        v.runFormula();
        v.clearCapturedView(false);
        c.draw();
        return v.titleBoxView;
    };
    auto box = boxWith("Position(0), Show(2)");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->compileCount, 1);
    EXPECT_EQ(box->frame.size, (platform::Size{120, 80}));
    EXPECT_FALSE(box->isHidden());
    // A user-placed box starts at the left axis and the graph's top, kept inside the view.
    EXPECT_EQ(box->frame.origin.x, double(v.leftScaleWidth));
    EXPECT_LE(box->frame.origin.y + 80, v.rectGraph.origin.y + v.rectGraph.size.height);

    // Show rules: never, only with the cross-hair, always (the close button only for 1).
    struct Rule {
        const char* directive;
        bool cursor, shown, button;
    } rules[] = {
        {"Position(0), Show(0)", true, false, false},   {"Position(0), Show(Auto)", false, false, false},
        {"Position(0), Show(Auto)", true, true, false}, {"Position(0), Show(1)", false, true, true},
        {"Position(0), Show(2)", false, true, false},
    };
    for (const auto& r : rules) {
        v.bShowCursor = r.cursor;
        auto b = boxWith(r.directive);
        EXPECT_EQ(b, box) << r.directive;  // the same box takes the new formula
        EXPECT_EQ(!b->isHidden(), r.shown) << r.directive;
        EXPECT_EQ(!v.btnCloseTitleBoxView->isHidden(), r.button) << r.directive;
    }

    // A drag from inside the box moves it by the pointer's way; one from outside moves nothing.
    v.bShowCursor = true;
    box = boxWith("Position(0), Show(2)");
    const Point at = box->getPos();
    const Point press{at.x + 10, at.y + 10};
    v.mouseDown(c.mouse(EventType::kLeftMouseDown, press));
    v.mouseDragged(c.mouse(EventType::kLeftMouseDragged, {press.x + 30, press.y - 20}));
    v.mouseUp(c.mouse(EventType::kLeftMouseUp, {press.x + 30, press.y - 20}));
    EXPECT_EQ(v.ptTitleBoxView, (Point{at.x + 30, at.y - 20}));
    EXPECT_EQ(box->getPos(), v.ptTitleBoxView);
    EXPECT_FALSE(box->beginDragging({at.x - 50, at.y - 50}));
    EXPECT_FALSE(box->dragging({at.x, at.y}));
    c.draw();
    // A click inside the box keeps the cross-hair.
    const Point inside{box->frame.origin.x + 5, box->frame.origin.y + 5};
    c.click(inside);
    EXPECT_TRUE(v.bShowCursor);

    // An automatic box jumps away from the cross-hair near its side.
    box = boxWith("Position(Auto), Show(2)");
    v.setChartCursorIndex(v.beginIndex + 1, 1);
    v.isOutofChart = false;
    c.draw();
    EXPECT_EQ(box->getPos().x, v.bounds().size.width - double(v.rightScaleWidth) - 120);
    std::filesystem::create_directories(HX_TEST_OUTPUT_DIR);
    ASSERT_TRUE(c.bitmap.writePNG(std::filesystem::path(HX_TEST_OUTPUT_DIR) / "chart-title-box.png"));

    // No formula: no box.
    v.setTitleBoxFormula(std::nullopt);
    EXPECT_FALSE(v.titleBoxView);
}

}  // namespace
}  // namespace charttest
