// Journey (g): the tab strip at the real window. Ctrl+T opens a tab, a click on a tab (a hand's and a
// tool's) switches to it, Ctrl+W closes the current one.
#include "tests/kit/desktop/DesktopJourney.h"

namespace desktoptest {
namespace {

// The strip below the title area: the current tab's orange mark at its left edge, and the plus button
// right of the last tab.
constexpr uint32_t kCurrentMark = 0xE0A030;
constexpr uint32_t kPlus = 0x9AA0A8;
const Rect kStrip(60, 36, 900, 36);

std::optional<double> markX(const Shot& s) {
    auto box = s.find(kCurrentMark, kStrip);
    return box ? std::optional<double>(box->x()) : std::nullopt;
}

// The plus button's right edge (inactive tabs' titles may share its grey).
std::optional<double> plusX(const Shot& s) {
    auto box = s.find(kPlus, kStrip);
    return box ? std::optional<double>(box->maxX()) : std::nullopt;
}

TEST(DesktopTabs, NewSwitchAndClose) {
    Desktop desktop("tabs");
    ASSERT_EQ(desktop.problem(), "");
    auto& journey = desktop.journey();
    auto& x = desktop.input();
    ASSERT_TRUE(desktop.startTerminal({"--login", "demo:demo"})) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("the main window with its tab strip",
                                [](const Shot& s) { return mainWindowShown(s) && markX(s) && plusX(s); }, 30000))
        << desktop.terminal().log();
    const Shot first = journey.snap("one-tab");
    const double firstLeft = *markX(first), plusOne = *plusX(first);

    // New: each Ctrl+T adds a tab at the end and makes it current.
    x.key("t", {"Control_L"});
    ASSERT_TRUE(journey.waitFor("a second tab", [&](const Shot& s) {
        auto p = plusX(s);
        return p && *p > plusOne + 40 && markX(s) && *markX(s) > firstLeft + 40;
    })) << desktop.terminal().log();
    const double width = *plusX(journey.last()) - plusOne;
    auto tabCenter = [&](int i) { return Point{firstLeft + width * i + width / 2, kStrip.midY()}; };
    auto currentIs = [&](int i) {
        return [&, i](const Shot& s) {
            auto m = markX(s);
            return m && std::abs(*m - (firstLeft + width * i)) < 8;
        };
    };
    auto tabCount = [&](const Shot& s) {
        auto p = plusX(s);
        return p ? int(std::lround((*p - plusOne) / width)) + 1 : 0;
    };
    x.key("t", {"Control_L"});
    ASSERT_TRUE(journey.waitFor("a third tab, current", [&](const Shot& s) { return tabCount(s) == 3 && currentIs(2)(s); }));
    journey.snap("three-tabs");

    // Switch: a click on a tab makes it current, made as a tool makes it and as a hand does.
    const std::pair<int, int> clicks[] = {{0, 0}, {1, kit::desktop::XInput::kHandGapMs}, {2, 0}, {0, kit::desktop::XInput::kHandGapMs}};
    for (auto [tab, gap] : clicks) {
        SCOPED_TRACE(testing::Message() << "tab " << tab << ", gap " << gap);
        x.click(tabCenter(tab), gap);
        EXPECT_TRUE(journey.waitFor("tab " + std::to_string(tab) + " current", currentIs(tab)));
    }
    journey.snap("switched");

    // Close: Ctrl+W closes the current tab (the last one, after switching to it).
    x.click(tabCenter(2), 0);
    ASSERT_TRUE(journey.waitFor("the last tab current", currentIs(2)));
    x.key("w", {"Control_L"});
    EXPECT_TRUE(journey.waitFor("two tabs left", [&](const Shot& s) { return tabCount(s) == 2; }));
    journey.snap("closed");
}

}  // namespace
}  // namespace desktoptest
