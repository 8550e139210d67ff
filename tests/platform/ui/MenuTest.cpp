/*
 * Pops up a menu with a submenu and drives it with the mouse, the keyboard and timers. The pop-up
 * call returns only when tracking ends, so each test queues its steps on the main run loop first
 * and they run inside the nested loop. The delegate's callbacks and the items' handlers write to
 * one log, whose order shows that an item acts after its menu has closed. Key equivalents of a
 * window menu and items that cannot act are tested without a pop-up.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/platform/graphics/GoldenImage.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"

namespace platform::testing {
namespace {

// Each entry starts with the menu's title, so one delegate can serve several menus and the log
// still tells them apart. The log belongs to the fixture.
struct LoggingMenuDelegate : MenuDelegate {
    std::vector<std::string>* log;
    explicit LoggingMenuDelegate(std::vector<std::string>* l) : log(l) {}
    void menuNeedsUpdate(Menu& m) override { log->push_back(m.title() + ":update"); }
    void menuWillOpen(Menu& m) override { log->push_back(m.title() + ":willOpen"); }
    void menuDidClose(Menu& m) override { log->push_back(m.title() + ":didClose"); }
};

class MenuTest : public HeadlessTest {
protected:
    // Builds the indexes the tests rely on: 0 is Alpha, 1 the separator, 2 the disabled item and 3
    // More, which holds the submenu. More gets no logging handler, so opening the submenu cannot
    // look like a choice.
    void SetUp() override {
        HeadlessTest::SetUp();
        window = makeWindow();
        delegate = std::make_shared<LoggingMenuDelegate>(&log);
        menu = std::make_shared<Menu>("m");
        menu->setDelegate(delegate);
        add(menu, "Alpha");
        menu->addItem(MenuItem::separatorItem());
        add(menu, "Disabled")->setEnabled(false);
        sub = std::make_shared<Menu>("sub");
        sub->setDelegate(delegate);
        add(sub, "One");
        add(sub, "Two");
        menu->addItemWithTitle("More")->setSubmenu(sub);
    }
    // Adds an item that logs its title when chosen, and returns it so that the caller can go on to
    // disable it or give it a key equivalent.
    std::shared_ptr<MenuItem> add(const std::shared_ptr<Menu>& m, const std::string& title) {
        auto item = m->addItemWithTitle(title);
        item->setHandler([this](MenuItem& i) { log.push_back("chose:" + i.title()); });
        return item;
    }
    // Runs `during` inside the tracking loop, then pops the menu up at (10, 10) of the content view.
    bool track(std::function<void()> during) {
        // Has to be queued before the pop-up call: code placed after that call would run only once
        // tracking was over. The block must also lead to the end of tracking, or the call does not
        // return.
        RunLoop::main().post(std::move(during));
        return menu->popUpMenuPositioningItem(nullptr, {10, 10}, window->contentView());
    }
    // The point is in the coordinates of the menu's own window, so events that use it must go to
    // that window and not to the one below.
    Point itemCentre(const std::shared_ptr<Menu>& m, long index) {
        Rect r = m->rectOfItemAtIndex(index);
        return {r.midX(), r.midY()};
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Menu> menu, sub;
    std::shared_ptr<LoggingMenuDelegate> delegate;
    std::vector<std::string> log;
};

TEST_F(MenuTest, ClickChoosesAnItemInANestedTrackingLoopAndActsAfterClosing) {
    RunLoopMode mode = kDefaultRunLoopMode;
    // The menu opens under the pointer with its first item there.
    backend->moveMouse(*window, {10, 10});
    RunLoop::main().post([&] {
        mode = RunLoop::main().currentMode();
        auto mw = Menu::trackingWindows().at(0);
        // The two windows have different origins, so the point is compared by way of the screen.
        EXPECT_EQ(mw->convertPointFromScreen(window->convertPointToScreen({10, 10})),
                  menu->rectOfItemAtIndex(0).origin);
        // The release of the click that opened the menu chooses nothing.
        backend->mouseUp(*mw, menu->rectOfItemAtIndex(0).origin);
        EXPECT_TRUE(menu->isTracking());
        // After time has passed on the test clock and the pointer has moved to the item's centre,
        // a click on the same item does choose it.
        clock->advance(300);
        backend->moveMouse(*mw, itemCentre(menu, 0));
        EXPECT_EQ(menu->highlightedItem(), menu->itemAtIndex(0));
        backend->click(*mw, itemCentre(menu, 0));
    });
    bool chosen = menu->popUpMenuPositioningItem(menu->itemAtIndex(0), {10, 10}, window->contentView());
    EXPECT_TRUE(chosen);
    EXPECT_EQ(mode, kEventTrackingRunLoopMode);
    // The submenu is updated along with its parent although it never opens. The choice comes last,
    // after the menu has closed.
    EXPECT_EQ(log, (std::vector<std::string>{"m:update", "sub:update", "m:willOpen", "m:didClose", "chose:Alpha"}));
    EXPECT_TRUE(Menu::trackingWindows().empty());
}

TEST_F(MenuTest, KeyboardSkipsSeparatorsAndDisabledItemsAndOpensSubmenus) {
    bool chosen = track([&] {
        // The first press highlights Alpha; the second passes over the separator and the disabled
        // item and lands on More, index 3.
        for (uint16_t key : {kVK_DownArrow, kVK_DownArrow}) backend->keyDown(*window, key);
        EXPECT_EQ(menu->highlightedItem()->title(), "More");
        backend->keyDown(*window, kVK_RightArrow);
        // One window for the menu and one for its submenu, which opens with its first item already
        // highlighted.
        ASSERT_EQ(Menu::trackingWindows().size(), 2u);
        EXPECT_EQ(sub->highlightedItem()->title(), "One");
        backend->keyDown(*window, kVK_DownArrow);
        backend->keyDown(*window, kVK_Return);
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(log.back(), "chose:Two");
    // Choosing in the submenu closes it as well. Only the presence of the entry is checked, not
    // its place among the others.
    EXPECT_NE(std::find(log.begin(), log.end(), "sub:didClose"), log.end());
}

TEST_F(MenuTest, HoveringASubmenuItemOpensItAndAClickOutsideDismissesEverything) {
    std::vector<std::string> viewLog;
    auto target = std::make_shared<RecordingView>("view", Rect(200, 200, 100, 50), &viewLog);
    window->contentView()->addSubview(target);
    bool chosen = track([&] {
        auto mw = Menu::trackingWindows().at(0);
        backend->moveMouse(*mw, itemCentre(menu, 3));
        EXPECT_EQ(Menu::trackingWindows().size(), 2u);
        // The point lies inside the recording view, which covers x 200 to 300 and y 200 to 250, so
        // its empty log means that the menu kept the click.
        backend->click(*window, {250, 220});
    });
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(viewLog.empty());  // the dismissing click does not reach the view below
    EXPECT_TRUE(Menu::trackingWindows().empty());
    // Finding "chose" at position 0 is a test for the prefix, so this counts the choices of any
    // item.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& s) { return s.rfind("chose", 0) == 0; }), 0);
}

TEST_F(MenuTest, CommonModeTimersRunDuringTrackingAndMayCancelIt) {
    bool defaultFired = false, commonFired = false;
    // Due before the common-mode timer, yet it must wait: tracking runs the loop in another mode.
    // It fires once the loop runs in its default mode again after the menu has gone.
    RunLoop::main().after(10, [&] { defaultFired = true; }, kDefaultRunLoopMode);
    RunLoop::main().after(20, [&] {
        commonFired = true;
        menu->cancelTrackingWithoutAnimation();
    }, kCommonRunLoopModes);
    // Advancing by 50 makes both timers due, at 10 and at 20. The common-mode one cancels the
    // menu, which is what lets this call return, with false.
    bool chosen = track([&] { clock->advance(50); });
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(commonFired);
    EXPECT_FALSE(defaultFired);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(defaultFired);
}

TEST_F(MenuTest, KeyEquivalentsOfTheWindowMenuWinOverAFocusedField) {
    auto bar = std::make_shared<Menu>("bar");
    bar->setDelegate(delegate);
    auto file = std::make_shared<Menu>("file");
    // The two items differ only in the case of the letter. The capital stands for Shift, so
    // Command+Shift+S finds Save As although the event carries a small "s".
    add(file, "Save")->setKeyEquivalent("s");
    add(file, "Save As")->setKeyEquivalent("S");
    bar->addItemWithTitle("File")->setSubmenu(file);
    window->setMenu(bar);
    auto field = std::make_shared<TextField>(Rect(10, 10, 100, 22));
    window->contentView()->addSubview(field);
    window->makeFirstResponder(field);
    backend->keyDown(*window, kVK_ANSI_S, kModifierCommand, "s");
    backend->keyDown(*window, kVK_ANSI_S, kModifierCommand | kModifierShift, "s");
    // Option with the same key matches neither item, so each count stays at one.
    backend->keyDown(*window, kVK_ANSI_S, kModifierOption, "s");
    EXPECT_EQ(std::count(log.begin(), log.end(), "chose:Save"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "chose:Save As"), 1);
    // The bar's delegate is asked to update before the key is matched, ahead of any choice.
    EXPECT_EQ(log.front(), "bar:update");
}

TEST_F(MenuTest, ItemsThatNothingAnswersOrThatAreDisabledDoNothing) {
    auto item = std::make_shared<MenuItem>("Nothing", "noSuchSelector:");
    EXPECT_FALSE(item->perform());
    auto disabled = std::make_shared<MenuItem>("Off");
    // The handler fails the test if it runs at all, so the check covers more than the returned
    // value.
    disabled->setHandler([](MenuItem&) { FAIL(); });
    disabled->setEnabled(false);
    EXPECT_FALSE(disabled->perform());
}

TEST_F(MenuTest, MenuLooksAsExpected) {
    menu->itemAtIndex(0)->setState(kControlStateValueOn);
    menu->itemAtIndex(0)->setKeyEquivalent("c");
    track([&] {
        auto mw = Menu::trackingWindows().at(0);
        // Hovering More highlights it and opens the submenu in a window of its own; the golden
        // image holds just the first window, the menu itself.
        backend->moveMouse(*mw, itemCentre(menu, 3));
        Menu::trackingWindows().at(0)->displayIfNeeded();
        EXPECT_TRUE(matchesGolden(mw->backingBitmap(), HX_PLATFORM_TESTS_DIR "/ui/golden", "menu"));
        // Nothing is chosen here, so tracking has to be cancelled for the pop-up call to return.
        menu->cancelTracking();
    });
}

}  // namespace
}  // namespace platform::testing
