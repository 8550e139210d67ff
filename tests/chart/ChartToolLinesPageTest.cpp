// The shipped K-line page with drawing tools: a kind armed by the page script, lines placed by press,
// drag and release, picked, moved, locked, hidden and deleted with the mouse and the Delete key; the
// drawings kept per security and cycle in the user's drawing files and fetched back from the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "ChartFixture.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartToolLine.h"
#include "chart/XChartView.h"
#include "chart/ZEChartResManager.h"
#include "chart/ZEChartServices.h"
#include "frame/FrameServices.h"
#include "chart/ZEKeyValueMapFile.h"
#include "page/ZEUIPage.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "server/market/UserTables.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEMenu.h"

namespace charttest {
namespace {

using chart::XChartToolLine;
using chart::XChartView;
using platform::Event;
using platform::EventType;
using platform::Point;

// Drives the chart page with script calls and synthetic mouse and key events, then checks the
// stored anchors, the rendered pixels, the local drawing files and the rows on the test server.
// The fixture prepares the bar answers and opens the page; its helpers turn a bar number and a
// height fraction into a chart point, and that into an event. A drawing starts by arming a kind,
// goes on with press, drag and release, and stays new until a further press ends it. The key-value
// file object is shared through get(), so it is reset between runs to keep earlier drawings out.
std::string ShippedKline() {
    std::ifstream in(std::string(HX_SOURCE_DIR) + "/pages/etc/pages/chart/kline.xml");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ChartToolLinesPage : public ::testing::Test {
  protected:
    void SetUp() override {
        chart::ZEKeyValueMapFile::get().reset();
        ASSERT_TRUE(kit.server().setAnswer(DailyBarsStatement(270), DailyBars(270, 300)));
        // The second security, needed by the test that switches the code to 000001.SZ and back.
        ASSERT_TRUE(kit.server().setAnswer(
            "qselect row -1 to -270 * from md.quote/day fixed '000001.SZ' where _date>19000101 latency(50)",
            DailyBars(200, 200, 3, "000001.SZ")));
    }
    // Runs before the fixture's members are destroyed, so the reset happens while the kit, page
    // and chart still exist.
    void TearDown() override { chart::ZEKeyValueMapFile::get().reset(); }

    // Fills the page and chart members that the helpers below dereference, so a test must call it
    // first. Failure is reported by a null result because gtest's ASSERT macros cannot be used in
    // a function that returns a value; callers wrap the call in ASSERT_TRUE.
    std::shared_ptr<XChartView> open() {
        page = kit.open(ShippedKline(), {900, 600}, "pages/kline.xml");
        if (!page) return nullptr;
        chart = std::dynamic_pointer_cast<XChartView>(page->getWidgets("k"));
        if (!chart) return nullptr;
        // Bars and saved drawings become ready separately, so both are awaited: anchors need bars
        // to map to, and the drawings must be loaded before a test counts lines.
        if (!kit.waitUntil([&] { return chart->answers >= 1 && chart->dataLinesReady; })) {
            auto* shell = dynamic_cast<frame::ShellChartServices*>(chart::ZEChartServices::instance());
            auto res = shell ? shell->chartResManager() : nullptr;
            // In the last two values -1 means there was no list manager to ask, which keeps that
            // case apart from a list that has not arrived.
            ADD_FAILURE() << "answers " << chart->answers << " drawing file ready " << chart->dataLinesReady
                          << " drawing on " << chart->bEnableDrawToolLine << " requested " << chart->requestedDrawPath
                          << " listed " << (res ? res->isListed() : -1) << " packets " << (res ? res->queryPacketIndex : -1);
            return nullptr;
        }
        (void)kit.pixel(0, 0);  // drawn once, as the user sees it before drawing on it
        return chart;
    }
    // The first line object of the first pane. It holds the drawn tool lines and also converts
    // between bars, values and points, so it is looked up afresh on each call instead of being
    // kept.
    std::shared_ptr<chart::XChartLineObject> main() const { return chart->arrayCharts[0]->getLineObjectAtIndex(0); }
    // Tests work in chart coordinates; this is the step into the coordinates events carry. The
    // pixel checks use the same conversion, so a point pressed and a point sampled agree.
    Event mouse(EventType type, Point p) const {
        return Event::mouse(type, chart->convertPointToView(p, nullptr));
    }
    // A point of the main pane at a bar and a fraction of the pane's height.
    Point at(int64_t bar, double height) const {
        // The bar is an index into the whole series, not an offset from the left edge, which is
        // why tests add beginIndex. With a pane at y 20 and 400 high, a height of 0.3 gives 20 +
        // 120 = 140.
        const auto& f = chart->arrayCharts[0]->frame;
        return {main()->getScaleXFromIndex(bar), f.origin.y + f.size.height * height};
    }
    void drag(Point from, Point to) {
        chart->mouseDown(mouse(EventType::kLeftMouseDown, from));
        // A stop halfway gives the chart two drag events, as a real pointer would: from (100, 200)
        // to (300, 100) the first lands on (200, 150).
        chart->mouseDragged(mouse(EventType::kLeftMouseDragged, {(from.x + to.x) / 2, (from.y + to.y) / 2}));
        chart->mouseDragged(mouse(EventType::kLeftMouseDragged, to));
        chart->mouseUp(mouse(EventType::kLeftMouseUp, to));
    }
    // Goes through the page's script object, so the script binding is exercised as well; k is the
    // same widget name that open() looks up.
    void arm(int kind) { page->scriptobj()->evaluate("k.doDrawToolLineByType(" + std::to_string(kind) + ")"); }
    // Goes from x to a bar and from the bar to its stamp, so points that fall on the same bar give
    // the same stamp. That is why anchor times can be compared exactly.
    int64_t stampAt(Point p) const { return main()->toolDateTimeFromIndex(main()->getIndexFromScaleX(p.x)); }

    // Declared first and therefore destroyed last: the chart and page references are released
    // before the kit.
    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<XChartView> chart;
};

TEST_F(ChartToolLinesPage, TheDrawingFileListIsAskedRightAfterLogin) {
    // No chart has asked yet: the login made the list and its query.
    auto* shell = dynamic_cast<frame::ShellChartServices*>(chart::ZEChartServices::instance());
    ASSERT_TRUE(shell);
    // Read before open(), so a list found here cannot have been made by a chart of this test.
    auto list = shell->heldChartResManager();
    ASSERT_TRUE(list);
    EXPECT_GE(list->queryPacketIndex, 1);
    EXPECT_TRUE(kit.waitUntil([&] { return list->isListed(); }));
    ASSERT_TRUE(open());
    // The chart uses the list made at login, not one of its own.
    EXPECT_EQ(shell->chartResManager(), list);
}

TEST_F(ChartToolLinesPage, ALineIsDrawnPickedMovedLockedHiddenAndDeleted) {
    ASSERT_TRUE(open());
    // Points are placed relative to beginIndex so that they fall on bars the chart is showing,
    // whatever its scroll position.
    const int64_t b = chart->beginIndex;
    arm(11);
    EXPECT_EQ(chart->nPrepareDrawToolLineType, 11);
    const Point P = at(b + 20, 0.3), Q = at(b + 60, 0.7);
    drag(P, Q);
    ASSERT_EQ(main()->arrayToolLines.size(), 1u);
    auto line = main()->arrayToolLines[0];
    EXPECT_EQ(chart->getActiveToolLine(), line);
    // The release does not finish the line: it stays both new and active until the next press.
    EXPECT_TRUE(line->isNew());
    EXPECT_EQ(line->getToolLineData().pos[0].iDateTime, stampAt(P));
    EXPECT_EQ(line->getToolLineData().pos[1].iDateTime, stampAt(Q));
    // Unlike the time, the value does not snap to a bar; it comes straight from the y of the
    // release, so it is compared with a small tolerance.
    EXPECT_NEAR(line->getToolLineData().pos[1].dPos, main()->getScaleYValueFromY(Q.y), 1e-9);
    // Arming is good for one line; a second line needs another arm().
    EXPECT_EQ(chart->nPrepareDrawToolLineType, 0);
    // The next press ends the placing.
    chart->mouseDown(mouse(EventType::kLeftMouseDown, at(b + 100, 0.1)));
    chart->mouseUp(mouse(EventType::kLeftMouseUp, at(b + 100, 0.1)));
    EXPECT_FALSE(line->isNew());
    EXPECT_EQ(chart->getActiveToolLine(), nullptr);

    // Anchor squares include their edges.
    ASSERT_TRUE(main()->hitTestToolLine(P));
    const Point a0 = line->anchorPoint(0);
    // The offset (4, -4) is exactly a corner of the square reaching 4 points each way from the
    // anchor, so this fails if the edge stops counting as inside.
    ASSERT_EQ(main()->hitTestToolLine({a0.x + 4, a0.y - 4}), line);
    // The hit test leaves its finding in the line: the anchor's number for an anchor square, 100
    // for the body.
    EXPECT_EQ(line->getAdjustDot(), 0);
    EXPECT_EQ(main()->hitTestToolLine({a0.x - 30, a0.y + 60}), nullptr);

    // A second line over the first: the last created is hit.
    arm(13);
    // A vertical line on b + 40. The first line runs from (b + 20, 0.3) to (b + 60, 0.7), so the
    // two cross at its middle, (b + 40, 0.5), where either could be hit.
    drag(at(b + 40, 0.2), at(b + 40, 0.8));
    chart->mouseDown(mouse(EventType::kLeftMouseDown, at(b + 100, 0.1)));
    chart->mouseUp(mouse(EventType::kLeftMouseUp, at(b + 100, 0.1)));
    ASSERT_EQ(main()->arrayToolLines.size(), 2u);
    auto second = main()->arrayToolLines[1];
    const Point cross{main()->getScaleXFromIndex(b + 40), (line->anchorPoint(0).y + line->anchorPoint(1).y) / 2};
    EXPECT_EQ(main()->hitTestToolLine({cross.x, at(b + 40, 0.5).y}), second);

    // A press on the first line's body and a drag far left pins both anchors at bar 0.
    const Point body{(3 * a0.x + line->anchorPoint(1).x) / 4, (3 * a0.y + line->anchorPoint(1).y) / 4 + 1};
    // The body point is a quarter of the way from anchor 0 to anchor 1, about bar b + 30. That
    // keeps it clear of the anchor squares and of the second line on b + 40, so the press must
    // pick the first line's body.
    chart->mouseDown(mouse(EventType::kLeftMouseDown, body));
    ASSERT_EQ(chart->getActiveToolLine(), line);
    EXPECT_EQ(line->getAdjustDot(), 100);
    chart->mouseDragged(mouse(EventType::kLeftMouseDragged, {body.x - 5000, body.y}));
    chart->mouseUp(mouse(EventType::kLeftMouseUp, {body.x - 5000, body.y}));
    // The limit applies to both anchors, so the 40 bars between them collapse to none instead of
    // being kept.
    EXPECT_EQ(line->getToolLineData().pos[0].iDateTime, main()->toolDateTimeFromIndex(0));
    EXPECT_EQ(line->getToolLineData().pos[1].iDateTime, main()->toolDateTimeFromIndex(0));

    // The second line by a right press: its menu, the lock refusing the Delete key, then the delete.
    const Point on = {cross.x, at(b + 40, 0.5).y};
    // A right press selects the line under it, just as a left press does; the menu and the Delete
    // key then act on that selection.
    chart->rightMouseDown(mouse(EventType::kRightMouseDown, on));
    ASSERT_EQ(chart->getActiveToolLine(), second);
    auto menu = chart->contextMenuAtPoint(on);
    ASSERT_TRUE(menu);
    // The title names the action on offer, not the present state: an unlocked line offers the
    // lock, a locked one the unlock.
    EXPECT_EQ(menu->itemAtIndex(0)->title(), "锁定“线段”");
    second->lock(true);
    chart->keyDown(Event::key(EventType::kKeyDown, platform::kVK_Delete));
    EXPECT_EQ(main()->arrayToolLines.size(), 2u);
    // Selected again so that the menu is built for this line whatever the refused key did to the
    // selection.
    chart->setActiveToolLine(second, false);
    EXPECT_EQ(chart->contextMenuAtPoint(on)->itemAtIndex(0)->title(), "解锁“线段”");
    second->lock(false);
    chart->setActiveToolLine(second, false);
    chart->keyDown(Event::key(EventType::kKeyDown, platform::kVK_Delete));
    ASSERT_EQ(main()->arrayToolLines.size(), 1u);
    // Deleting the active line must also clear the selection, or the chart would go on holding a
    // line that is no longer in the list.
    EXPECT_EQ(chart->getActiveToolLine(), nullptr);

    // Hidden lines are not hit; hide-all and lock-all follow the first line.
    chart->doShowHideAllToolLines();
    EXPECT_TRUE(line->isHidden());
    EXPECT_EQ(main()->hitTestToolLine(line->anchorPoint(0)), nullptr);
    // The call is a toggle: the remaining line was visible, so the first call hid it and this one
    // shows it again.
    chart->doShowHideAllToolLines();
    EXPECT_FALSE(line->isHidden());
}

// With the panes' picture cached (as while the pointer moves over the chart), a line drawn and then
// moved shows where it is now; the press that ends its placing, when it lands on the line, grabs it.
TEST_F(ChartToolLinesPage, ALineOverTheCachedPictureIsDrawnAndTheFinishingPressMovesIt) {
    ASSERT_TRUE(open());
    // Samples five pixels in a column, so a sloping line is found even when rounding shifts it by
    // a pixel or two. A pixel counts when its low byte exceeds the next by more than 0x40: 200
    // against 100 counts (200 > 164), while a grey with equal bytes does not.
    auto redAt = [&](Point p) {
        const Point w = chart->convertPointToView(p, nullptr);
        int red = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            const uint32_t px = kit.pixel(int(w.x), int(w.y) + dy);
            red += int(px & 0xff) > int((px >> 8) & 0xff) + 0x40;
        }
        return red > 0;
    };
    const int64_t b = chart->beginIndex;
    const Point P = at(b + 20, 0.35), Q = at(b + 100, 0.75);
    // The move changes y by 60 points and leaves x alone, so the anchors should keep their bars
    // and both values should shift by the same amount.
    const Point middle{(P.x + Q.x) / 2, (P.y + Q.y) / 2}, lowered{middle.x, middle.y - 60};
    // A point of the line away from the press (where the cross-hair shows), and the same point moved.
    const Point quarter{P.x + (Q.x - P.x) / 4, P.y + (Q.y - P.y) / 4}, quarterLowered{quarter.x, quarter.y - 60};
    chart->captureView();
    ASSERT_TRUE(chart->hasCapturedView());
    // Both sample points must be free of red beforehand, or the checks after the drawing and the
    // move would prove nothing.
    ASSERT_FALSE(redAt(quarter));
    ASSERT_FALSE(redAt(quarterLowered));
    arm(11);
    drag(P, Q);
    ASSERT_EQ(main()->arrayToolLines.size(), 1u);
    auto line = main()->arrayToolLines[0];
    ASSERT_TRUE(line->isNew());
    EXPECT_TRUE(redAt(quarter)) << "the new line is not drawn over the cached picture";

    // Captured again with the line in place, so a stale picture of it would show up in the last
    // check, at the old position.
    chart->captureView();
    chart->mouseDown(mouse(EventType::kLeftMouseDown, middle));
    EXPECT_FALSE(line->isNew());
    ASSERT_EQ(chart->getActiveToolLine(), line);
    EXPECT_EQ(line->getAdjustDot(), 100);
    const auto before = line->getToolLineData();
    chart->mouseDragged(mouse(EventType::kLeftMouseDragged, lowered));
    chart->mouseUp(mouse(EventType::kLeftMouseUp, lowered));
    const auto after = line->getToolLineData();
    // The value covered by the 60 points. It must be positive because a hundredth of it serves as
    // the tolerance below, so the test relies on a smaller y meaning a lower value.
    const double drop = main()->getScaleYValueFromY(middle.y) - main()->getScaleYValueFromY(lowered.y);
    for (int i : {0, 1}) {
        EXPECT_EQ(after.pos[i].iDateTime, before.pos[i].iDateTime) << i;
        EXPECT_NEAR(before.pos[i].dPos - after.pos[i].dPos, drop, drop / 100) << i;
    }
    EXPECT_TRUE(redAt(quarterLowered));
    EXPECT_FALSE(redAt(quarter)) << "the line is still drawn where it was";
}

// A press away from the line ends its placing and leaves it where it was drawn.
TEST_F(ChartToolLinesPage, TheFinishingPressBesideTheLineDropsIt) {
    ASSERT_TRUE(open());
    const int64_t b = chart->beginIndex;
    arm(13);
    drag(at(b + 20, 0.35), at(b + 60, 0.75));
    auto line = main()->arrayToolLines.at(0);
    const auto placed = line->getToolLineData();
    chart->mouseDown(mouse(EventType::kLeftMouseDown, at(b + 100, 0.1)));
    // The drag is there to show that the released line no longer follows the pointer.
    chart->mouseDragged(mouse(EventType::kLeftMouseDragged, at(b + 100, 0.2)));
    chart->mouseUp(mouse(EventType::kLeftMouseUp, at(b + 100, 0.2)));
    EXPECT_FALSE(line->isNew());
    EXPECT_EQ(chart->getActiveToolLine(), nullptr);
    // Compared exactly: nothing should have written the values again, so no rounding can come in.
    for (int i : {0, 1}) EXPECT_EQ(line->getToolLineData().pos[i].dPos, placed.pos[i].dPos) << i;
}

TEST_F(ChartToolLinesPage, LinesAndShapesRender) {
    ASSERT_TRUE(open());
    const int64_t b = chart->beginIndex;
    // The number of points depends on the kind, and the placing loop below takes it from the list.
    struct Shape {
        int kind;
        std::vector<Point> points;
    };
    const Shape shapes[] = {
        {11, {at(b + 5, 0.25), at(b + 25, 0.55)}},       {14, {at(b + 10, 0.9), at(b + 20, 0.9)}},
        {15, {at(b + 75, 0.5), at(b + 75, 0.6)}},        {123, {at(b + 30, 0.3), at(b + 45, 0.6)}},
        {125, {at(b + 48, 0.3), at(b + 60, 0.6)}},       {121, {at(b + 85, 0.45), at(b + 95, 0.7)}},
        {127, {at(b + 100, 0.2), at(b + 115, 0.5), at(b + 108, 0.75)}},
        {128, {at(b + 10, 0.1), at(b + 20, 0.2), at(b + 25, 0.35)}},
        {182, {at(b + 65, 0.2), at(b + 70, 0.4), at(b + 75, 0.25), at(b + 80, 0.45), at(b + 85, 0.3)}},
    };
    for (const Shape& s : shapes) {
        arm(s.kind);
        chart->mouseDown(mouse(EventType::kLeftMouseDown, s.points[0]));
        // Each further point is reached by a drag and a release, and the next leg starts with a
        // press on that same point. Five points therefore take four presses and four releases
        // before the finishing press.
        for (size_t i = 1; i < s.points.size(); ++i) {
            chart->mouseDragged(mouse(EventType::kLeftMouseDragged, s.points[i]));
            chart->mouseUp(mouse(EventType::kLeftMouseUp, s.points[i]));
            if (i + 1 < s.points.size()) chart->mouseDown(mouse(EventType::kLeftMouseDown, s.points[i]));
        }
        chart->mouseDown(mouse(EventType::kLeftMouseDown, at(b + 120, 0.05)));
        chart->mouseUp(mouse(EventType::kLeftMouseUp, at(b + 120, 0.05)));
    }
    // The count also shows that no press picked up an earlier shape instead of starting a new one,
    // which is why the shapes are spread over the bars.
    ASSERT_EQ(main()->arrayToolLines.size(), std::size(shapes));
    for (auto& t : main()->arrayToolLines) EXPECT_FALSE(t->isNew()) << t->getToolLineId();
    chart->setNeedsDisplay(true);
    kit.render("chart-toollines.png");
    // The rectangle's left edge is drawn in the tool lines' red.
    const Point edge = main()->arrayToolLines[3]->anchorPoint(0);
    // Taken 20 points along the edge from the first corner, so the sample lies on the edge itself
    // and not on the anchor.
    const Point w = chart->convertPointToView({edge.x, edge.y + 20}, nullptr);
    int red = 0;
    // The edge is vertical, so the samples run across it; a column of pixels could miss it by one.
    for (int dx = -2; dx <= 2; ++dx) {
        const uint32_t px = kit.pixel(int(w.x) + dx, int(w.y));
        red += int(px & 0xff) > int((px >> 8) & 0xff) + 0x40;
    }
    EXPECT_GT(red, 0);
}

TEST_F(ChartToolLinesPage, DrawingsFollowTheSecurityAndCycleAndComeBackFromTheServer) {
    ASSERT_TRUE(open());
    const int64_t b = chart->beginIndex;
    arm(11);
    drag(at(b + 20, 0.3), at(b + 60, 0.7));
    // Kept by value, because the line object itself goes away when the security changes.
    const int64_t stamp = main()->arrayToolLines[0]->getToolLineData().pos[0].iDateTime;
    const std::string path = chart->getDrawLineFilePath();
    EXPECT_TRUE(path.ends_with("/chartdrawer/600000.SH_kline_day.dat")) << path;
    // The file is on disk as soon as the drag is released, before a finishing press.
    EXPECT_TRUE(std::filesystem::exists(path));

    chart->setZelkcode(std::string("000001.SZ"));
    // The key is awaited as well, since dataLinesReady alone could still be the value left from
    // the former security.
    ASSERT_TRUE(kit.waitUntil([&] { return std::string(chart->sdbData.chFixedKey) == "000001.SZ" && chart->dataLinesReady; }));
    EXPECT_TRUE(main()->arrayToolLines.empty());
    chart->setZelkcode(std::string("600000.SH"));
    ASSERT_TRUE(kit.waitUntil([&] {
        return chart->dataChartReady && chart->dataLinesReady && main()->arrayToolLines.size() == 1;
    })) << chart->sdbData.chFixedKey << " ready " << chart->dataChartReady << chart->dataLinesReady << " lines "
        << main()->arrayToolLines.size() << " " << chart->getDrawLineFilePath() << " " << chart->getDrawLineKey();
    EXPECT_EQ(main()->arrayToolLines[0]->getToolLineData().pos[0].iDateTime, stamp);

    // Another cycle has its own file; back on the day cycle the line is there again.
    chart->setSqlparam(std::string("tbCycle:week"), std::nullopt);
    // The path follows the cycle at once, while the lines are swapped later and have to be
    // awaited.
    EXPECT_TRUE(chart->getDrawLineFilePath().ends_with("600000.SH_kline_week.dat"));
    ASSERT_TRUE(kit.waitUntil([&] { return main()->arrayToolLines.empty(); }));
    chart->setSqlparam(std::string("tbCycle:day"), std::nullopt);
    ASSERT_TRUE(kit.waitUntil([&] { return main()->arrayToolLines.size() == 1; }));

    // Saving the view state uploads the file to the user's table.
    (void)chart->serialdata();
    auto* tables = kit.server().userTables();
    ASSERT_TRUE(tables);
    // The upload runs on its own after the save, so the user's table is polled until the row
    // appears.
    ASSERT_TRUE(kit.waitUntil([&] {
        auto stored = tables->select("userdb.user/chartdrawer", {chart::ZEChartServices::instance()->userInnerId()});
        for (size_t i = 0; stored.ok && i < stored.rows.size(); ++i)
            if (stored.text(i, "FileName") == "600000.SH_kline_day.dat") {
                const int at = stored.fieldIndex("Content");
                // A missing column or a value of another type gives a null pointer here, which
                // counts as not stored yet.
                const auto* content = at >= 0 ? std::get_if<std::string>(&stored.rows[i][size_t(at)]) : nullptr;
                return content && content->size() > 24;
            }
        return false;
    }));

    // A new server list (as the next login makes) holds the uploaded file, name case ignored.
    auto list = chart::ZEChartResManager::create();
    ASSERT_TRUE(kit.waitUntil([&] { return list->isListed(); }));
    EXPECT_TRUE(list->hasDrawData("600000.SH_KLINE_DAY.DAT"));
    // The second security was opened but nothing was drawn on it, so it must have no entry on the
    // server.
    EXPECT_FALSE(list->hasDrawData("000001.SZ_kline_day.dat"));
}

// Two terminals of the same user one after the other, each with a user folder of its own, on one server
// whose user tables outlive them: what the first draws, the second downloads and shows.
TEST(ChartToolLinesTwoFolders, AFreshUserFolderOfTheSameUserDownloadsAndShowsTheDrawings) {
    // The random suffix keeps runs at the same time from sharing one server folder.
    const auto serverData = std::filesystem::temp_directory_path() /
                            ("hx-drawings-" + std::to_string(std::random_device{}()));
    // Declared before both kits and so destroyed after them: the folder is removed once the
    // servers using it are gone. The error_code overload keeps the destructor from throwing.
    struct Cleanup {
        std::filesystem::path folder;
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
            chart::ZEKeyValueMapFile::get().reset();
        }
    } cleanup{serverData};
    kit::PageKitOptions options;
    options.pageLibrary = kit::shippedPages();  // serves the users' files, as deployed
    // Both kits are built from these options, so both servers store into the same folder; that is
    // the link between the two terminals.
    options.configureServer = [&](dataserver::ServerOptions& o) { o.dataDir = serverData.string(); };
    auto openKline = [](kit::PageKit& kit) -> std::shared_ptr<XChartView> {
        if (!kit.server().setAnswer(DailyBarsStatement(270), DailyBars(270, 300))) return nullptr;
        auto page = kit.open(ShippedKline(), {900, 600}, "pages/kline.xml");
        if (!page) return nullptr;
        auto chart = std::dynamic_pointer_cast<XChartView>(page->getWidgets("k"));
        if (!chart || !kit.waitUntil([&] { return chart->answers >= 1 && chart->dataLinesReady; })) return nullptr;
        (void)kit.pixel(0, 0);  // drawn once, as the user sees it before drawing on it
        return chart;
    };

    std::string firstPath;
    int64_t stamp = 0;
    {
        chart::ZEKeyValueMapFile::get().reset();
        kit::PageKit kit(options);
        auto chart = openKline(kit);
        ASSERT_TRUE(chart);
        auto main = chart->arrayCharts[0]->getLineObjectAtIndex(0);
        chart->doDrawToolLineByType(11);
        const auto& f = chart->arrayCharts[0]->frame;
        const Point P{main->getScaleXFromIndex(chart->beginIndex + 20), f.origin.y + f.size.height * 0.3};
        const Point Q{main->getScaleXFromIndex(chart->beginIndex + 60), f.origin.y + f.size.height * 0.7};
        chart->mouseDown(Event::mouse(EventType::kLeftMouseDown, chart->convertPointToView(P, nullptr)));
        chart->mouseDragged(Event::mouse(EventType::kLeftMouseDragged, chart->convertPointToView(Q, nullptr)));
        chart->mouseUp(Event::mouse(EventType::kLeftMouseUp, chart->convertPointToView(Q, nullptr)));
        ASSERT_EQ(main->arrayToolLines.size(), 1u);
        stamp = main->arrayToolLines[0]->getToolLineData().pos[0].iDateTime;
        firstPath = chart->getDrawLineFilePath();
        (void)chart->serialdata();
        auto* tables = kit.server().userTables();
        ASSERT_TRUE(tables);
        // The upload has to arrive before the block ends, because the first kit and its server go
        // away there.
        ASSERT_TRUE(kit.waitUntil([&] {
            auto stored = tables->select("userdb.user/chartdrawer", {chart::ZEChartServices::instance()->userInnerId()});
            return stored.ok && stored.rows.size() == 1;
        }));
    }

    // Drops what the first terminal left in this process, so the drawings must come from the
    // server.
    chart::ZEKeyValueMapFile::get().reset();
    kit::PageKit kit(options);
    auto chart = openKline(kit);
    ASSERT_TRUE(chart);
    const std::string path = chart->getDrawLineFilePath();
    ASSERT_NE(path, firstPath);  // another user folder
    // Nothing has been drawn here yet, so the file can only come from the download.
    EXPECT_TRUE(std::filesystem::exists(path));
    auto main = chart->arrayCharts[0]->getLineObjectAtIndex(0);
    ASSERT_TRUE(kit.waitUntil([&] { return main->arrayToolLines.size() == 1; }));
    EXPECT_EQ(main->arrayToolLines[0]->getToolLineData().pos[0].iDateTime, stamp);
}

TEST_F(ChartToolLinesPage, ACodeThatClimbsOutWritesNothingOutsideTheDrawingFolder) {
    ASSERT_TRUE(open());
    // The path is derived from the code directly, so it can be checked without waiting for bars.
    chart->setZelkcode(std::string("../../x"));
    const std::string path = chart->getDrawLineFilePath();
    const auto folder = std::filesystem::path(path).parent_path();
    EXPECT_EQ(folder.filename(), "chartdrawer");
    EXPECT_EQ(std::filesystem::path(path).filename().string().find('/'), std::string::npos);
    EXPECT_EQ(path.find(".."), std::string::npos) << path;
}

TEST_F(ChartToolLinesPage, EveryFamilyRenders) {
    ASSERT_TRUE(open());
    const int64_t b = chart->beginIndex;
    struct Tool {
        int kind;
        std::vector<Point> points;
    };
    const Tool tools[] = {
        {41, {at(b + 5, 0.9), at(b + 10, 0.9)}},
        {61, {at(b + 15, 0.2), at(b + 35, 0.5)}},
        {54, {at(b + 40, 0.3), at(b + 50, 0.4), at(b + 30, 0.6)}},
        {31, {at(b + 60, 0.2), at(b + 70, 0.35)}},
        {141, {at(b + 80, 0.5), at(b + 110, 0.5)}},
        {81, {at(b + 120, 0.3), at(b + 130, 0.5)}},
        {84, {at(b + 140, 0.5), at(b + 150, 0.5)}},
        {161, {at(b + 160, 0.6)}},
        {166, {at(b + 25, 0.85), at(b + 37, 0.75)}},  // where no line lies: a press there would pick it
        {170, {at(b + 100, 0.8)}},
    };
    for (const Tool& s : tools) {
        arm(s.kind);
        chart->mouseDown(mouse(EventType::kLeftMouseDown, s.points[0]));
        for (size_t i = 1; i < s.points.size(); ++i) {
            chart->mouseDragged(mouse(EventType::kLeftMouseDragged, s.points[i]));
            chart->mouseUp(mouse(EventType::kLeftMouseUp, s.points[i]));
            if (i + 1 < s.points.size()) chart->mouseDown(mouse(EventType::kLeftMouseDown, s.points[i]));
        }
        // A kind with one point skips the loop above, so its press is released here on the spot.
        if (s.points.size() == 1) chart->mouseUp(mouse(EventType::kLeftMouseUp, s.points[0]));
        chart->mouseDown(mouse(EventType::kLeftMouseDown, at(b + 190, 0.05)));
        chart->mouseUp(mouse(EventType::kLeftMouseUp, at(b + 190, 0.05)));
    }
    std::vector<int32_t> kinds;
    for (auto& t : main()->arrayToolLines) kinds.push_back(t->getToolLineId());
    // Lines are kept in the order they were drawn, which the lookup by index further down relies
    // on.
    ASSERT_EQ(kinds, (std::vector<int32_t>{41, 61, 54, 31, 141, 81, 84, 161, 166, 170}));
    chart->setNeedsDisplay(true);
    kit.render("chart-toolfamilies.png");
    // Red where a drawn line passes: the golden section's 0.5 level and a Fibonacci cycle line.
    auto redNear = [&](Point p, bool across) {
        const Point w = chart->convertPointToView(p, nullptr);
        int red = 0;
        for (int d = -2; d <= 2; ++d) {
            // Samples run across a vertical line and up and down for a level one, so a shift of a
            // pixel or two does not matter.
            const uint32_t px = across ? kit.pixel(int(w.x) + d, int(w.y)) : kit.pixel(int(w.x), int(w.y) + d);
            red += int(px & 0xff) > int((px >> 8) & 0xff) + 0x40;
        }
        return red > 0;
    };
    auto golden = main()->arrayToolLines[1];
    // The 0.5 level is the mean of the two anchor values: anchors at 10 and 12 put it at 11. It is
    // sampled at b + 25, halfway between the anchors' bars b + 15 and b + 35.
    const double mid = (golden->getToolLineData().pos[0].dPos + golden->getToolLineData().pos[1].dPos) / 2;
    EXPECT_TRUE(redNear({main()->getScaleXFromIndex(b + 25), main()->getScaleYFromValue(mid)}, false));
    // The cycle tool's anchors are on b + 5 and b + 10, so D is 5 bars and b + 20 lies two spans
    // past the second anchor.
    EXPECT_TRUE(redNear({main()->getScaleXFromIndex(b + 20), at(b, 0.7).y}, true));  // the cycle line at 2 D
    // Between two cycle lines there must be no red, which shows that the red at b + 20 is the line
    // and not the background.
    EXPECT_FALSE(redNear({main()->getScaleXFromIndex(b + 18), at(b, 0.7).y}, true));
}

}  // namespace
}  // namespace charttest
