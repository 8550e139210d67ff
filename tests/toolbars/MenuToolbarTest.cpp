// The menu toolbar ("menutoolbar") and its menu buttons on pages: menus that switch as the pointer
// moves, the one menu of all menus, picked commands opening in a new tab, and touch-bar mode.
#include <gtest/gtest.h>


#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "tests/toolbars/ToolbarTestKit.h"
#include "toolbars/ZEUIMenuToolBar.h"
#include "xbase/MainFrameColor.h"
#include "tests/kit/StandIn.h"

namespace toolbars {
namespace {

using platform::Point;
using platform::RunLoop;

// Builds the menu's XML from pairs of title and command data. Nothing is escaped, so the texts
// must not hold quotes or angle brackets.
std::string menuOf(const std::string& title, const std::vector<std::pair<std::string, std::string>>& items) {
    std::string out = "<menu title=\"" + title + "\"><items>";
    for (const auto& [t, d] : items) out += "<menuItem title=\"" + t + "\" data=\"" + d + "\"/>";
    return out + "</items></menu>";
}

// An empty menu text gives a button without a menu, and extra goes unchanged into the tag as
// further attributes.
std::string menuButton(const std::string& name, const std::string& menu, const std::string& extra = {}) {
    return "<toolbarItem name=\"" + name + "\" label=\"" + name + "\" itemIdentifier=\"menubutton\" " + extra +
           ">" + menu + "</toolbarItem>";
}

// A page with the strip 40 points from the left and 30 from the top, so that screen, window and strip
// coordinates all differ.
std::string stripPage(const std::string& attributes, const std::string& body) {
    return "<page name=\"bar\"><menutoolbar name=\"tb\" showaddbutton=\"NO\" showClose=\"NO\" " + attributes +
           ">" + body +
           "</menutoolbar><constraints><vfl format=\"H:|-(40)-[tb(400)]\" views=\"tb\"/>"
           "<vfl format=\"V:|-(30)-[tb(24)]\" views=\"tb\"/></constraints></page>";
}

class MenuToolbarTest : public ::testing::Test {
  protected:
    ~MenuToolbarTest() override {
        // The run loop outlives the test, so a manual clock set by one test must not stay behind
        // for the next.
        RunLoop::main().setClock(platform::SystemClock::shared());
    }
    // Loads and shows a page, then lays the strip out at once, since the tests work out click
    // points from the button frames. Returns null if the page does not load or "tb" is not a menu
    // toolbar.
    std::shared_ptr<ZEUIMenuToolBar> open(const std::string& xml) {
        page = kit.load(xml);
        if (!page) return nullptr;
        window = &kit.show(page, {600, 200});
        auto tb = std::dynamic_pointer_cast<ZEUIMenuToolBar>(page->getWidgets("tb"));
        if (tb) tb->forceFlashLayout(true);
        return tb;
    }
    // Returns null when no button has the name, and also when the one found is not a menu toolbar
    // button.
    std::shared_ptr<ZEUIMenuToolBarButton> button(ZEUIMenuToolBar& tb, const std::string& name) {
        for (const auto& b : tb.arrNormalButton)
            if (b->name() == name) return std::dynamic_pointer_cast<ZEUIMenuToolBarButton>(b);
        return nullptr;
    }
    // A null target view means window coordinates, which is what the backend's clicks and moves
    // take.
    Point centreInWindow(const platform::View& v) {
        const auto b = v.bounds();
        return v.convertPointToView(Point{b.midX(), b.midY()}, nullptr);
    }
    Point windowToScreen(Point p) { return {p.x + window->frame().x(), p.y + window->frame().y()}; }

    testing::CommandServices services;
    kit::PageKit kit;
    kit::StandIn<ZEToolbarServices> servicesStandIn{&services};
    std::shared_ptr<page::ZEUIPage> page;
    // Set by open() and not owned here; it is null until a page has been shown, so
    // windowToScreen() needs open() first.
    platform::Window* window = nullptr;
};

TEST_F(MenuToolbarTest, PointerOnAnotherButtonSwitchesMenusWithinOneScanAndTheOpenButtonCloses) {
    auto tb = open(stripPage("", menuButton("A", menuOf("ma", {{"a1", "1"}})) +
                                     menuButton("B", menuOf("mb", {{"b1", "2"}, {"b2", "3"}})) +
                                     menuButton("C", menuOf("mc", {{"c1", "4"}}))));
    ASSERT_TRUE(tb);
    auto a = button(*tb, "A"), b = button(*tb, "B");
    ASSERT_TRUE(a && b);
    auto clock = std::make_shared<platform::ManualClock>(0);
    // The scan now runs only when the test advances this clock, so the test can stop one
    // millisecond short of it.
    RunLoop::main().setClock(clock);
    auto& backend = kit.backend();

    std::vector<std::string> seen;
    // Records the current button and its menu's item count, as in "A:1", with "-" for no button
    // and "closed" for a menu that is not tracking.
    auto note = [&] {
        auto m = tb->oldMenu();
        seen.push_back((tb->oldBtn() ? *tb->oldBtn()->name() : std::string("-")) + ":" +
                       (m && m->isTracking() ? std::to_string(m->numberOfItems()) : std::string("closed")));
    };
    // Posted before the click on A, so that it runs while A's menu is tracking. It notes A twice,
    // the second time 1 ms before the scan is due; the last millisecond lets the scan see the
    // pointer on B.
    RunLoop::main().post([&] {
        note();
        backend.moveMouse(*window, centreInWindow(*b));
        clock->advance(ZEUIMenuToolBar::kScanIntervalMs - 1);
        note();  // not yet: the scan has not run
        clock->advance(1);
    });
    backend.click(*window, centreInWindow(*a));
    // B's menu opens after A's closed; off the strip the pointer leaves it open.
    RunLoop::main().post([&] {
        note();
        backend.moveMouse(*window, {300, 150});
        clock->advance(5 * ZEUIMenuToolBar::kScanIntervalMs);
        note();
        // Nothing else closes B's menu, so the test ends its tracking to let the run loop become
        // idle.
        tb->oldMenu()->cancelTracking();
    });
    RunLoop::main().runUntilIdle();
    // Two notes from the first block with A's one item, then two from the second with B's two
    // items, before and after the pointer left the strip.
    EXPECT_EQ(seen, (std::vector<std::string>{"A:1", "A:1", "B:2", "B:2"}));
    EXPECT_FALSE(tb->scanning());
    EXPECT_FALSE(tb->oldBtn());

    // A click on the open menu's own button closes it and opens nothing.
    seen.clear();
    // The posted click lands on A while A's menu, opened by the click below, is still up.
    RunLoop::main().post([&] {
        note();
        backend.click(*window, centreInWindow(*a));
    });
    backend.click(*window, centreInWindow(*a));
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"A:1"}));
    EXPECT_FALSE(tb->oldBtn());
    EXPECT_TRUE(platform::Menu::trackingWindows().empty());
}

TEST_F(MenuToolbarTest, ScreenPointsGoThroughTheStripsOwnPlace) {
    auto tb = open(stripPage("", menuButton("A", "") + menuButton("B", "")));
    ASSERT_TRUE(tb);
    auto a = button(*tb, "A"), b = button(*tb, "B");
    // The point goes from strip to window to screen, and the toolbar has to undo both steps; a
    // missed offset would hit another button or none.
    EXPECT_EQ(tb->mouseAtSubButton(windowToScreen(centreInWindow(*b))), b);
    EXPECT_EQ(tb->mouseAtSubButton(windowToScreen(centreInWindow(*a))), a);
    // Left and top edges belong to the button, its right edge to the next one.
    EXPECT_EQ(tb->buttonAtLocalPoint(a->frame().origin), a);
    EXPECT_NE(tb->buttonAtLocalPoint(Point{a->frame().maxX(), a->frame().y()}), a);
    EXPECT_EQ(tb->buttonAtLocalPoint(b->frame().origin), b);
    // Inside the window but left of the strip, which starts at 40; the next check is one point
    // beyond the window's right edge.
    EXPECT_FALSE(tb->mouseAtSubButton(windowToScreen(Point{5, 5})));
    EXPECT_FALSE(tb->mouseAtSubButton(Point{window->frame().maxX() + 1, window->frame().y()}));
}

TEST_F(MenuToolbarTest, AButtonWithoutMenuOpensNothingAndStopsTheScan) {
    auto tb = open(stripPage("", menuButton("A", "")));
    ASSERT_TRUE(tb);
    kit.click(centreInWindow(*button(*tb, "A")));
    EXPECT_FALSE(tb->scanning());
    EXPECT_TRUE(platform::Menu::trackingWindows().empty());
}

TEST_F(MenuToolbarTest, APickedCommandOpensInANewTab) {
    // The joining character depends on the address: "?" when it has none, nothing when it ends in
    // one, and "&" otherwise, so "?x" becomes "?x&targetbrowser=newtab".
    for (const auto& [url, expected] : std::vector<std::pair<std::string, std::string>>{
             {"page.xml?a=1", "page.xml?a=1&targetbrowser=newtab"},
             {"page.xml?", "page.xml?targetbrowser=newtab"},
             {"page.xml", "page.xml?targetbrowser=newtab"},
             {"?x", "?x&targetbrowser=newtab"}})
        EXPECT_EQ(ZEUIMenuToolBarButton::newTabUrl(url), expected) << url;

    // Only command 7 has an address, so the items with data "8" and with empty data must open
    // nothing.
    services.urls = {{7, "quote.xml?code=600000"}};
    auto tb = open(stripPage("", menuButton("A", menuOf("ma", {{"none", "8"}, {"quote", "7"}, {"empty", ""}}))));
    ASSERT_TRUE(tb);
    auto a = button(*tb, "A");
    auto& backend = kit.backend();
    // The two items without an address are picked first, so a wrong navigation by either would
    // show up before the expected one.
    for (long index : {0L, 2L, 1L}) {
        // Posted first so that it runs with the menu open. The index is captured by value, and a
        // failed assertion leaves only this block, not the test.
        RunLoop::main().post([&, index] {
            auto menu = tb->oldMenu();
            ASSERT_TRUE(menu);
            auto mw = platform::Menu::trackingWindows().at(0);
            const auto r = menu->rectOfItemAtIndex(index);
            backend.click(*mw, Point{r.midX(), r.midY()});
        });
        backend.click(*window, centreInWindow(*a));
        RunLoop::main().runUntilIdle();
    }
    EXPECT_EQ(services.navigated, (std::vector<std::string>{"quote.xml?code=600000&targetbrowser=newtab"}));
}

TEST_F(MenuToolbarTest, AllButtonMenuHoldsTheVisibleMenuButtonsOnly) {
    auto tb = open(stripPage("hiddenButtons=\"H\"",
                             menuButton("A", menuOf("ma", {{"a1", "1"}})) + menuButton("B", "") +
                                 menuButton("H", menuOf("mh", {{"h1", "1"}})) +
                                 "<toolbarItem name=\"P\" label=\"P\"/>" +
                                 menuButton("D", menuOf("md", {{"d1", "1"}}))));
    ASSERT_TRUE(tb);
    // H is hidden by the page's attribute and D by this call, while P is a plain item. Both ways
    // of hiding must keep a button out of the menu.
    button(*tb, "D")->setHidden(true);
    auto all = tb->allButtonMenu();
    std::vector<std::string> titles;
    for (const auto& item : all->items())
        titles.push_back(item->title() + (item->submenu() ? "+" : "") + ":" + std::to_string(item->tag()));
    // "+" marks an item with a submenu: B has no menu of its own but is still listed, and both
    // entries carry the tag 2000.
    EXPECT_EQ(titles, (std::vector<std::string>{"A+:2000", "B:2000"}));
}

TEST_F(MenuToolbarTest, TouchBarModeShowsKeyFunctionsInPaletteColoursAndRunsShortcuts) {
    services.labels = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    // Shortcuts and labels share an index. Entry 3 has a label but no shortcut, and entry 0 gets
    // no button.
    services.shortcuts = {"F0", "F1", "F2", "", "F4", "F5", "F6", "F7", "F8", "F9"};
    auto tb = open(stripPage("useTouchBar=\"YES\"", menuButton("M", menuOf("mm", {{"m1", "1"}}))));
    ASSERT_TRUE(tb);
    EXPECT_FALSE(tb->pauseMouseInOutButton);
    ASSERT_EQ(tb->arrNormalButton.size(), 10u);  // the page's button, then entries 1 to 9
    for (int k = 1; k <= 9; ++k) {
        // The page's own button takes index 0, so button k is also entry k.
        auto b = std::dynamic_pointer_cast<ZEUIMenuToolBarButton>(tb->arrNormalButton[k]);
        ASSERT_TRUE(b);
        // The palette index wraps at 8, so entry 8 takes colour 0 and entry 9 colour 1.
        const auto u = static_cast<uint32_t>(xbase::gMainFrameColor.rainbowBarItemBackground[k % 8]);
        ASSERT_TRUE(b->appearance().backcolor) << k;
        EXPECT_EQ(b->appearance().backcolor->toInt(), u) << k;
        // Entry 1 reads "F1 one", while entry 3 has an empty title because a label is not shown
        // without its shortcut.
        EXPECT_EQ(b->title().value_or(""),
                  services.shortcuts[k].empty() ? std::string() : services.shortcuts[k] + " " + services.labels[k]);
    }
    // The key buttons need frames before the click points below are worked out.
    tb->forceFlashLayout(true);
    for (int k : {0, 1, 3, 4}) {
        auto b = tb->arrNormalButton[k];
        // A button that is hidden or has no area cannot be clicked, so it is passed over.
        if (b->isHidden() || b->frame().isEmpty()) continue;
        kit.click(centreInWindow(*b));
    }
    // The page's button has no shortcut and never opens its menu; entry 3 has no shortcut.
    EXPECT_EQ(services.shortcutsRun, (std::vector<std::string>{"F1", "F4"}));
    EXPECT_TRUE(platform::Menu::trackingWindows().empty());
    // Leaving touch-bar mode must turn the pause flag back on, which the mode had cleared.
    tb->setUseTouchBar(false);
    EXPECT_TRUE(tb->pauseMouseInOutButton);
}

}  // namespace
}  // namespace toolbars
