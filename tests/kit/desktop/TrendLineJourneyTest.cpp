// Journey (c): on the security page's K-line the context menu's 直线 arms the straight-line tool; a
// press, drag and release draws the line, a press on it and a drag move it, and after a quit through
// the window's close button and a restart the first tab shows that K-line again with the line at the same place.
#include <filesystem>

#include "tests/kit/desktop/DesktopJourney.h"
#include "tests/support/PasswordPipe.h"

namespace desktoptest {
namespace {

// Down candles of the K-line.
constexpr uint32_t kCandleCyan = 0x00FFFF;
// The menus' background.
constexpr uint32_t kMenuBackground = 0xF8F8F8;
// The main pane of the K-line on a 1600 x 1000 screen (its candles lie inside).
const Rect kMainPane(140, 130, 1380, 480);
bool klineShown(const Shot& s) {
    return s.count(kCandleCyan, kMainPane) > 2000;
}

// A new line's colour (a red of the tool's default, smoothed at its edges).
bool lineRed(uint32_t c) {
    return (c >> 16) >= 0x90 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40;
}

// The minute chart: its red price line across the main pane, and no candles.
bool minuteShown(const Shot& s) {
    size_t red = 0;
    for (int y = int(kMainPane.y()); y < int(kMainPane.maxY()); ++y)
        for (int x = int(kMainPane.x()); x < int(kMainPane.maxX()); ++x) red += lineRed(s.at(x, y));
    return red > 400 && s.count(kCandleCyan, kMainPane) < 100;
}

bool redNear(const Shot& s, Point p, int reach) {
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (lineRed(s.at(int(p.x) + dx, int(p.y) + dy))) return true;
    return false;
}

struct Segment {
    Point a, b;
    Segment moved(double dy) const { return {{a.x, a.y + dy}, {b.x, b.y + dy}}; }
    // Points of the segment between its ends (the ends carry handles and the cross-hair).
    std::vector<Point> samples() const {
        std::vector<Point> points;
        for (int i = 2; i <= 18; ++i) {
            const double t = i / 20.0;
            points.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
        return points;
    }
};

// How many samples of the segment are red in `shot` and were not in `before`.
size_t newlyRed(const Shot& shot, const Shot& before, const Segment& s) {
    size_t n = 0;
    for (const Point p : s.samples()) n += redNear(shot, p, 2) && !redNear(before, p, 2);
    return n;
}

size_t redSamples(const Shot& shot, const Segment& s, int reach) {
    size_t n = 0;
    for (const Point p : s.samples()) n += redNear(shot, p, reach);
    return n;
}

TEST(DesktopTrendLine, ContextMenuDrawsMovesAndKeepsAStraightLine) {
    Desktop desktop("trendline");
    ASSERT_EQ(desktop.problem(), "");
    auto& journey = desktop.journey();
    auto& x = desktop.input();
    // Logged in with a password the terminal keeps for auto-login: the next start logs in by itself.
    ASSERT_TRUE(desktop.startTerminal(testsupport::PasswordPipe("demo").loginArguments("demo"))) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("the main window", mainWindowUp, 30000)) << desktop.terminal().log();

    // The security's page by its code, then its K-line by F5.
    auto openKline = [&] {
        const Shot before = journey.snap("before-code");
        x.type("600000");
        ASSERT_TRUE(journey.waitForChange("the code typed", before, Rect(0, 0, before.width, before.height), 100));
        x.key("Return");
        // F5 toggles the security's page between its minute chart and its K-line: pressed before the page
        // shows, it opens the minute chart. So it waits for what a user sees: the minute chart drawn and
        // settled (two captures alike), whatever the home page below the panel does meanwhile.
        ASSERT_TRUE(journey.waitFor("the security's minute chart", minuteShown, 20000)) << desktop.terminal().log();
        ASSERT_TRUE(waitForStill(journey, "the minute chart settled", kMainPane));
        x.key("F5");
        ASSERT_TRUE(journey.waitFor("the K-line", klineShown, 20000)) << desktop.terminal().log();
    };
    openKline();
    if (HasFatalFailure()) return;
    const Shot kline = journey.snap("kline");

    // A right click in the main pane opens the chart's menu; 直线 opens its submenu; its 直线 arms.
    const Point menuAt{800, 400};
    x.click(menuAt, kit::desktop::XInput::kHandGapMs, 3);
    std::optional<Rect> menu;
    ASSERT_TRUE(journey.waitFor("the chart's menu", [&](const Shot& s) {
        return bool(menu = appeared(kline, s, kMenuBackground, Rect(menuAt.x - 5, menuAt.y - 5, 400, 300)));
    }));
    const Shot menuShot = journey.snap("menu");
    x.move({menu->x() + 30, menu->y() + 15});
    std::optional<Rect> submenu;
    ASSERT_TRUE(journey.waitFor("the 直线 submenu", [&](const Shot& s) {
        return bool(submenu = appeared(menuShot, s, kMenuBackground, Rect(menu->maxX(), menu->y() - 30, 300, 300)));
    }));
    journey.snap("submenu");
    x.click({submenu->x() + 30, submenu->y() + 15});
    ASSERT_TRUE(journey.waitFor("the menu closed", [&](const Shot& s) {
        return s.count(kMenuBackground, Rect(menu->x(), menu->y(), 300, 150)) == 0;
    }));
    const Shot armed = journey.snap("armed");

    // Press, drag, release: the line between the two points.
    const Segment drawn{{300, 450}, {1000, 250}};
    dragBy(x, drawn.a, drawn.b);
    ASSERT_TRUE(journey.waitFor("the line drawn", [&](const Shot& s) { return newlyRed(s, armed, drawn) >= 13; }))
        << newlyRed(journey.last(), armed, drawn) << " of 17 points of the segment red";
    const Shot drawnShot = journey.snap("drawn");

    // A press on the line and a drag move it 120 pixels down.
    const Segment moved = drawn.moved(120);
    const Point middle{(drawn.a.x + drawn.b.x) / 2, (drawn.a.y + drawn.b.y) / 2};
    dragBy(x, middle, {middle.x, middle.y + 120});
    ASSERT_TRUE(journey.waitFor("the line moved", [&](const Shot& s) {
        return newlyRed(s, drawnShot, moved) >= 13 && redSamples(s, drawn, 2) <= 4;
    })) << newlyRed(journey.last(), drawnShot, moved) << " of the moved segment red, "
        << redSamples(journey.last(), drawn, 2) << " of the old";
    const Shot movedShot = journey.snap("moved");

    // The drawing is in the user's drawing file of the security's K-line.
    std::string files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(desktop.dataFolder()))
        if (e.path().parent_path().filename() == "chartdrawer" && e.file_size() > 0)
            files += e.path().filename().string() + " ";
    EXPECT_EQ(files.rfind("600000.SH_kline", 0), 0u) << "drawing files: " << files;

    // Quit: the close button, then 确定 in the quit dialog.
    ASSERT_TRUE(quitThroughDialog(desktop, movedShot));

    // The next start brings the first tab back with the page it showed, the security's page (its
    // minute chart or its K-line; F5 turns to the K-line), and the line where it was moved to.
    ASSERT_TRUE(desktop.startTerminal()) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("the main window again", mainWindowUp, 30000)) << desktop.terminal().log();
    ASSERT_TRUE(journey.waitFor("the security's page in the first tab again",
                                [](const Shot& s) { return klineShown(s) || minuteShown(s); }, 20000))
        << desktop.terminal().log();
    if (!klineShown(journey.last())) {
        ASSERT_TRUE(waitForStill(journey, "the minute chart settled", kMainPane));
        x.key("F5");
        ASSERT_TRUE(journey.waitFor("the K-line", klineShown, 20000)) << desktop.terminal().log();
    }
    EXPECT_TRUE(journey.waitFor("the line drawn again", [&](const Shot& s) {
        return redSamples(s, moved, 3) >= 15 && redSamples(s, drawn, 2) <= 4;
    })) << redSamples(journey.last(), moved, 3) << " of 17 points of the moved segment red";
    journey.snap("restarted");
}

}  // namespace
}  // namespace desktoptest
