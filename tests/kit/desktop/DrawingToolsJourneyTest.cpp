// Journey (g): the drawing tools at the real window, one tool group a journey. On the security page's
// K-line each kind of the group is chosen as a trader chooses it (a right click on the chart, the
// group, the kind) and placed through the X server as a hand places it, side by side: a drag for the
// first two anchors, a click for each further one and a click to end, or a click for every anchor
// (kinds take the two ways in turn); a pattern also ends on a right press. Each ends as a placed line
// of its kind on the bars pressed, and the group's lines are in one picture.
#include <gtest/gtest.h>

#include <algorithm>

#include "chart/ToolLineKinds.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartToolLine.h"
#include "chart/XChartView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/MenuTracker.h"
#include "tests/kit/DesktopKit.h"
#include "tests/kit/desktop/DesktopScreens.h"

namespace desktoptest {
namespace {

using kit::desktop::Point;
using kit::desktop::Rect;

struct ToolGroup {
    const char* name;   // the journey's
    const char* title;  // the menu's
};

void PrintTo(const ToolGroup& g, std::ostream* os) { *os << g.name; }

const ToolGroup kGroups[] = {
    {"Lines", "直线"},          {"Marks", "标记"},           {"Levels", "水平分割"}, {"Cycles", "时间周期"},
    {"Angles", "角度线"},       {"Parallels", "平行分割线"}, {"Regression", "回归线"}, {"Measures", "测量工具"},
    {"Shapes", "作图形状"},     {"Patterns", "形态"},
};

class DesktopToolGroup : public InProcessJourney, public testing::WithParamInterface<ToolGroup> {
  protected:
    // The pictures of the bare run apart from those under the window manager (the two may run at once).
    DesktopToolGroup()
        : InProcessJourney(std::string("tools-") + GetParam().name +
                           (kit::desktop::chosenWindowManager(kit::desktop::WindowManager::kDefault) ==
                                    kit::desktop::WindowManager::kNone
                                ? "-bare"
                                : "")) {}
};

TEST_P(DesktopToolGroup, EveryKindIsPlacedByHand) {
    std::vector<const chart::ToolLineKind*> kinds;
    for (const auto& kind : chart::ToolLineKindTable())
        if (kind.group == GetParam().title) kinds.push_back(&kind);
    ASSERT_FALSE(kinds.empty());
    auto& x = desktop.input();
    auto& journey = desktop.journey();
    desktop.run([&] {
        std::shared_ptr<chart::XChartView> minute = openSecurityMinuteChart(desktop, window), kline;
        ASSERT_TRUE(minute);
        const Rect area = desktop.onMain([&] { return onScreen(*minute, minute->bounds()); });
        x.click({area.midX(), area.midY()});
        x.key("F5");
        ASSERT_TRUE(desktop.waitUntil("the K-line after F5", [&] { return bool(kline = chartNamed("k")); }, 20000))
            << desktop.onMain(activePageUrl);
        ASSERT_TRUE(desktop.waitUntil("the K-line's lines", [&] { return kline->dataLinesReady; }));
        auto main = [&] { return kline->arrayCharts[0]->getLineObjectAtIndex(0); };
        // A bar's point at a height of a pane (0 its bottom, 1 its top), on the screen.
        auto at = [&](size_t pane, int64_t bar, double height) {
            return desktop.onMain([&] {
                const auto& f = kline->arrayCharts[pane]->frame;
                const platform::Point p{main()->getScaleXFromIndex(bar), f.origin.y + f.size.height * height};
                return onScreen(*kline, Rect(p, platform::Size(1, 1))).origin;
            });
        };
        // The bar under a point of the screen, as the chart reads it.
        auto barAt = [&](Point p) {
            return desktop.onMain([&] {
                return main()->getIndexFromScaleX(
                    kline->convertPointFromView(window->convertPointFromScreen(p), nullptr).x);
            });
        };
        const int64_t first = desktop.onMain([&] { return kline->beginIndex; });
        const int64_t items = desktop.onMain([&] { return kline->chartItems; });
        ASSERT_GE(items, 100);
        // The menu is opened over the volume pane, where no drawn line is hit by the right click.
        ASSERT_GE(desktop.onMain([&] { return kline->arrayCharts.size(); }), 2u);
        const Point menuAt = at(1, first + items / 2, 0.5);
        // The menu a right click there shows (its items' places are the open one's).
        std::shared_ptr<platform::Menu> pageMenu = desktop.onMain([&] {
            return kline->contextMenuAtPoint(kline->convertPointFromView(window->convertPointFromScreen(menuAt), nullptr));
        });
        ASSERT_TRUE(pageMenu);
        // An item of the open menu's level on the screen, by its title.
        auto itemOnScreen = [&](size_t level, const std::string& group, const std::string& title) {
            return desktop.onMain([&] {
                auto* tracker = platform::MenuTracker::active();
                auto menu = pageMenu;
                if (level == 1) menu = menu->itemWithTitle(group) ? menu->itemWithTitle(group)->submenu() : nullptr;
                if (!tracker || tracker->windows().size() <= level || !menu) return Rect();
                const long index = menu->indexOfItem(menu->itemWithTitle(title).get());
                if (index < 0) return Rect();
                const Rect frame = tracker->windows()[level]->frame(), r = menu->rectOfItemAtIndex(index);
                return Rect(frame.x() + r.x(), frame.y() + r.y(), r.width(), r.height());
            });
        };
        // A hand's press and release: the next step waits until the terminal has had it (a window
        // manager holds the pointer while it takes a click for focus; input faster than that loses the
        // release in the X server).
        auto press = [&] {
            x.press();
            ASSERT_TRUE(desktop.waitUntil("the press taken", [&] { return kline->isMouseDown; }));
        };
        auto release = [&] {
            x.release();
            ASSERT_TRUE(desktop.waitUntil("the release taken", [&] { return !kline->isMouseDown; }));
        };
        auto click = [&](Point p) {
            x.move(p);
            press();
            release();
        };
        auto moveAlong = [&](Point from, Point to) {
            for (int step = 1; step <= 4; ++step)
                x.move({from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4});
        };

        // The kind armed as a trader arms it: a right click on the chart, its group, the kind.
        auto choose = [&](const chart::ToolLineKind& kind) {
            x.click(menuAt, kit::desktop::XInput::kHandGapMs, 3);
            ASSERT_TRUE(desktop.waitUntil("the chart's menu", [] { return platform::MenuTracker::active() != nullptr; }));
            const Rect group = itemOnScreen(0, kind.group, kind.group);
            ASSERT_FALSE(group.isEmpty()) << "no group " << kind.group;
            x.move({group.midX(), group.midY()});
            ASSERT_TRUE(desktop.waitUntil("the group's submenu", [] {
                auto* tracker = platform::MenuTracker::active();
                return tracker && tracker->windows().size() == 2;
            }));
            const Rect item = itemOnScreen(1, kind.group, kind.name);
            ASSERT_FALSE(item.isEmpty()) << "no kind " << kind.name;
            // Into the submenu along the group's row, then to the kind.
            x.move({item.x() + 12, group.midY()});
            x.move({item.midX(), item.midY()});
            x.click({item.midX(), item.midY()});
            ASSERT_TRUE(desktop.waitUntil("the tool armed", [&] {
                return platform::MenuTracker::active() == nullptr && kline->nPrepareDrawToolLineType == kind.id;
            }));
        };
        // Where a placed line's anchors stand, by bar (-1: not placed).
        auto barsOf = [&](size_t line, size_t anchors) {
            return desktop.onMain([&] {
                std::vector<int64_t> got;
                const auto& lines = main()->arrayToolLines;
                for (size_t k = 0; line < lines.size() && k < anchors; ++k) {
                    const int64_t t = lines[line]->getToolLineData().pos[k].iDateTime;
                    got.push_back(t == -1 ? -1 : main()->toolIndexFromDateTime(t));
                }
                return got;
            });
        };

        // Each kind has a column of the window's bars (the patterns one more, for one ended by a right
        // click); its anchors zigzag up and down there.
        const bool patterns = std::string(GetParam().name) == "Patterns";
        const int64_t column = (items - 10) / int64_t(kinds.size() + (patterns ? 1 : 0));
        std::vector<std::string> missed;
        for (size_t i = 0; i < kinds.size(); ++i) {
            const chart::ToolLineKind& kind = *kinds[i];
            SCOPED_TRACE(kind.name);
            choose(kind);
            if (HasFatalFailure()) return;

            const int64_t start = first + 5 + column * int64_t(i);
            const int64_t step = kind.anchors > 1 ? std::max<int64_t>(1, (column - 4) / (kind.anchors - 1)) : 0;
            std::vector<Point> points;
            for (int k = 0; k < kind.anchors; ++k) points.push_back(at(0, start + step * k, k % 2 ? 0.7 : 0.3));
            const bool clicks = i % 2 == 1;
            x.move(points[0]);
            press();
            if (clicks || kind.anchors == 1) release();
            for (size_t k = 1; k < points.size(); ++k) {
                moveAlong(points[k - 1], points[k]);
                if (!clicks && k > 1) press();
                if (clicks) press();
                release();
            }
            // After drags, a click elsewhere ends the placing; after clicks the last one did.
            if (!clicks && kind.anchors > 1) click(at(0, start + column / 2, 0.12));

            const size_t count = i + 1;
            const bool placed = desktop.waitUntil("the line placed", [&] {
                const auto& lines = main()->arrayToolLines;
                return lines.size() == count && lines.back()->getToolLineId() == kind.id && !lines.back()->isNew() &&
                       kline->nPrepareDrawToolLineType == 0;
            }, 5000);
            // Where each anchor stands, and where it should (a vertical line stands on its second anchor's bar).
            std::vector<int64_t> wanted;
            for (size_t k = 0; k < points.size(); ++k) wanted.push_back(barAt(points[k]));
            if (kind.id == 15) wanted[0] = wanted[1];
            const std::vector<int64_t> got = barsOf(i, points.size());
            if (!placed || got != wanted) {
                std::string bars;
                for (int64_t b : got) bars += " " + std::to_string(b);
                bars += " (wanted";
                for (int64_t b : wanted) bars += " " + std::to_string(b);
                missed.push_back(kind.name + (clicks ? " by clicks:" : " by drags:") + bars + ")");
            }
        }
        EXPECT_EQ(missed, std::vector<std::string>{}) << "kinds not placed on the bars pressed";

        if (patterns) {
            // A right press ends a pattern where the mouse is: 9点形态 by four clicks and a right click,
            // five anchors placed and the other four not. The right release's menu is closed again.
            const chart::ToolLineKind& nine = *kinds.back();
            choose(nine);
            if (HasFatalFailure()) return;
            const int64_t start = first + 5 + column * int64_t(kinds.size());
            std::vector<Point> points;
            std::vector<int64_t> wanted;
            for (int k = 0; k < 5; ++k) {
                points.push_back(at(0, start + 3 * k, k % 2 ? 0.7 : 0.3));
                wanted.push_back(barAt(points.back()));
            }
            click(points[0]);
            for (size_t k = 1; k < 4; ++k) {
                moveAlong(points[k - 1], points[k]);
                press();
                release();
            }
            moveAlong(points[3], points[4]);
            x.press(3);
            EXPECT_TRUE(desktop.waitUntil("the pattern ended", [&] {
                const auto& lines = main()->arrayToolLines;
                return lines.size() == kinds.size() + 1 && !lines.back()->isNew();
            }));
            x.release(3);
            ASSERT_TRUE(desktop.waitUntil("the right release's menu", [] { return platform::MenuTracker::active() != nullptr; }));
            x.key("Escape");
            ASSERT_TRUE(desktop.waitUntil("the menu closed", [] { return platform::MenuTracker::active() == nullptr; }));
            wanted.insert(wanted.end(), 4, -1);
            EXPECT_EQ(barsOf(kinds.size(), 9), wanted);
        }
        // The group's lines as the trader sees them, a cross-hair left where the last click was.
        journey.snap("placed");
        // Widgets go on the main thread.
        desktop.onMain([&] {
            pageMenu.reset();
            minute.reset();
            kline.reset();
        });
    }, 90000);
}

INSTANTIATE_TEST_SUITE_P(Groups, DesktopToolGroup, testing::ValuesIn(kGroups),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace desktoptest
