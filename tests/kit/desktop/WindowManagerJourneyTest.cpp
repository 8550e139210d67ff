// Journeys under a desktop's window manager (openbox): the main window has one title bar (its own), a
// name, a class and an icon the task bar shows, and moves, resizes and maximises through the window
// manager, from its title bar, its edges, its zoom button and a double click as a hand does and as a
// task bar asks; a second main window opens with Ctrl+N and takes the keys; a dialog belongs to the
// window it was opened from and stays above it, and so does the code search.
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/kit/desktop/DesktopJourney.h"
#include "tests/support/PasswordPipe.h"

namespace desktoptest {
namespace {

using kit::desktop::TopWindow;
using kit::desktop::WindowManager;

constexpr const char* kClass = "halvex-terminal";
constexpr const char* kMaxV = "_NET_WM_STATE_MAXIMIZED_VERT";
constexpr const char* kMaxH = "_NET_WM_STATE_MAXIMIZED_HORZ";
// The zoom button's green dot.
constexpr uint32_t kZoomGreen = 0x28C840;

// A hand's drag: it rests after the press and before the release (the window manager takes the
// pointer over in between), and moves in steps.
void handDrag(kit::desktop::XInput& x, Point from, Point to, int steps = 16) {
    x.move(from);
    x.press();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    for (int i = 1; i <= steps; ++i) {
        x.move({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    x.release();
}

bool isMainWindow(const TopWindow& t) {
    return t.className == kClass && !t.transientFor && t.name == "行情终端";
}

std::vector<TopWindow> mainWindows(kit::desktop::XInput& x) {
    std::vector<TopWindow> out;
    for (auto& t : x.managedWindows())
        if (isMainWindow(t)) out.push_back(t);
    return out;
}

// The pixels of a chart's red price line inside the rect (a red of the chart's, smoothed at its edges).
size_t chartRed(const Shot& s, const Rect& r) {
    size_t n = 0;
    for (int y = int(r.y()); y < int(r.maxY()); ++y)
        for (int x0 = int(r.x()); x0 < int(r.maxX()); ++x0) {
            const uint32_t c = s.at(x0, y);
            n += (c >> 16) >= 0x90 && ((c >> 8) & 0xFF) < 0x40 && (c & 0xFF) < 0x40;
        }
    return n;
}

// A condition on captures that holds once two in a row are alike: what the screen shows has settled.
std::function<bool(const Shot&)> settledScreen() {
    auto previous = std::make_shared<Shot>();
    return [previous](const Shot& s) {
        const bool same = previous->width == s.width && s.differing(*previous) < 50;
        *previous = s;
        return same;
    };
}

// How many close buttons (title bars of main windows) the screen shows: groups of the dot's red at
// least a dot apart.
size_t closeDots(const Shot& s) {
    std::vector<Point> dots;
    for (int y = 0; y < s.height; y += 2)
        for (int x0 = 0; x0 < s.width; x0 += 2)
            if (s.at(x0, y) == kCloseRed) {
                bool known = false;
                for (const Point& d : dots) known = known || (std::abs(d.x - x0) < 16 && std::abs(d.y - y) < 16);
                if (!known) dots.push_back({double(x0), double(y)});
            }
    return dots.size();
}

bool near(const Rect& a, const Rect& b, double slack = 2) {
    return std::abs(a.x() - b.x()) <= slack && std::abs(a.y() - b.y()) <= slack &&
           std::abs(a.width() - b.width()) <= slack && std::abs(a.height() - b.height()) <= slack;
}

std::string describe(const Rect& r) {
    return std::to_string(int(r.x())) + "," + std::to_string(int(r.y())) + " " + std::to_string(int(r.width())) +
           "x" + std::to_string(int(r.height()));
}

// What a task bar and the window manager read of a main window, and its one title bar.
void expectMainWindowIdentity(const TopWindow& w, const Shot& shot) {
    EXPECT_EQ(w.name, "行情终端");
    EXPECT_EQ(w.legacyName, "行情终端");
    EXPECT_EQ(w.instance, kClass);
    EXPECT_EQ(w.className, kClass);
    EXPECT_EQ(w.transientFor, 0u) << "a main window belongs to nobody";
    EXPECT_TRUE(w.types.empty() || w.types.front() == "_NET_WM_WINDOW_TYPE_NORMAL");
    for (int size : {16, 32, 48})
        EXPECT_NE(std::find(w.iconSizes.begin(), w.iconSizes.end(), size), w.iconSizes.end()) << "no icon of " << size;
    // No frame of the window manager: the window's own title bar is the only one.
    EXPECT_EQ(w.frameExtents, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(w.minSize, (platform::Size{640, 500})) << "resizable down to its minimum";
    EXPECT_TRUE(w.maxSize.width == 0 || w.maxSize.width > kit::desktop::kScreenWidth) << "no maximum below the screen";
    auto dot = closeButton(shot);
    ASSERT_TRUE(dot);
    EXPECT_LT(dot->y(), w.frame.y() + 30) << "the close button is not in the window's top title bar";
}

TEST(DesktopWindowManager, TheMainWindowMovesResizesAndMaximisesThroughTheWindowManager) {
    Desktop desktop("wm-main", WindowManager::kOpenbox);
    ASSERT_EQ(desktop.problem(), "");
    ASSERT_TRUE(desktop.underWindowManager());
    auto& journey = desktop.journey();
    auto& x = desktop.input();
    const Rect work = x.workArea();

    // Started from the login page and started with --login, the main window looks the same: no frame
    // of the manager, its own title bar at the top, the whole work area.
    ASSERT_TRUE(desktop.startTerminal()) << desktop.problem();
    auto login = waitForLogin(desktop);
    ASSERT_TRUE(login) << desktop.terminal().log();
    typeInto(desktop, login->account(), "demo");
    typeInto(desktop, login->password(), "demo");
    x.key("Return");
    std::vector<TopWindow> mains;
    ASSERT_TRUE(journey.waitFor("the main window after the login page", [&](const Shot& s) {
        mains = mainWindows(x);
        return mainWindowUp(s) && mains.size() == 1 && mains[0].shown;
    })) << desktop.terminal().log();
    const Shot fromLogin = journey.snap("from-the-login-page");
    expectMainWindowIdentity(mains[0], fromLogin);
    EXPECT_TRUE(near(mains[0].frame, work)) << describe(mains[0].frame) << " in a work area of " << describe(work);
    ASSERT_TRUE(quitThroughDialog(desktop, fromLogin));

    ASSERT_TRUE(desktop.startTerminal({"--login", "demo:demo"})) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("the main window with --login", [&](const Shot& s) {
        mains = mainWindows(x);
        return mainWindowUp(s) && mains.size() == 1 && mains[0].shown;
    })) << desktop.terminal().log();
    const Shot withLogin = journey.snap("with-login");
    expectMainWindowIdentity(mains[0], withLogin);
    EXPECT_TRUE(near(mains[0].frame, work)) << describe(mains[0].frame);
    const unsigned long id = mains[0].id;
    auto frameNow = [&] { return x.describe(id).frame; };
    auto waitFrame = [&](const std::string& what, const std::function<bool(const Rect&)>& done) {
        Rect f;
        const bool ok = journey.waitFor(what, [&](const Shot&) { return done(f = frameNow()); }, 20000);
        if (!ok) ADD_FAILURE() << what << ": the window is at " << describe(f) << "\n" << desktop.terminal().log();
        return ok;
    };

    // The bottom-right corner dragged by hand resizes it through the manager.
    Rect f = frameNow();
    handDrag(x, {f.maxX() - 2, f.maxY() - 2}, {f.maxX() - 502, f.maxY() - 352});
    ASSERT_TRUE(waitFrame("the window resized from its corner", [&](const Rect& r) {
        return std::abs(r.width() - (f.width() - 500)) <= 4 && std::abs(r.height() - (f.height() - 350)) <= 4;
    }));
    const Shot resized = journey.snap("resized");
    f = frameNow();
    EXPECT_GT(resized.count(0x000000, Rect(f.maxX() + 20, 100, work.maxX() - f.maxX() - 40, 300)), 1000u)
        << "nothing of the desktop shows right of the resized window";

    // Its title bar dragged by hand moves it (a free part of the bar, right of the menus).
    const Point bar{f.x() + 420, f.y() + 19};
    handDrag(x, bar, {bar.x + 120, bar.y + 90});
    ASSERT_TRUE(waitFrame("the window moved by its title bar", [&](const Rect& r) {
        return std::abs(r.x() - (f.x() + 120)) <= 4 && std::abs(r.y() - (f.y() + 90)) <= 4 &&
               std::abs(r.width() - f.width()) <= 1;
    }));
    journey.snap("moved");
    const Rect normal = frameNow();

    // The zoom button maximises it to the work area and back.
    const Shot beforeZoom = journey.snap("before-zoom");
    auto green = beforeZoom.find(kZoomGreen, Rect(normal.x(), normal.y(), 120, 38));
    ASSERT_TRUE(green) << "no zoom button";
    x.click({green->midX(), green->midY()});
    ASSERT_TRUE(waitFrame("maximised by the zoom button", [&](const Rect& r) { return near(r, work); }));
    EXPECT_TRUE(x.describe(id).has(kMaxV) && x.describe(id).has(kMaxH)) << "the manager does not know it maximised";
    journey.snap("zoomed");
    green = journey.snap("zoomed-again").find(kZoomGreen, Rect(work.x(), work.y(), 120, 38));
    ASSERT_TRUE(green);
    x.click({green->midX(), green->midY()});
    ASSERT_TRUE(waitFrame("restored by the zoom button", [&](const Rect& r) { return near(r, normal); }));

    // A double click on the title bar does the same (on a window drawn at its size, as a hand sees it).
    const Point free{normal.x() + 420, normal.y() + 19};
    ASSERT_TRUE(waitForStill(journey, "the window drawn at its size", Rect(0, 0, withLogin.width, withLogin.height)));
    x.doubleClick(free);
    ASSERT_TRUE(waitFrame("maximised by a double click", [&](const Rect& r) { return near(r, work); }));
    ASSERT_TRUE(waitForStill(journey, "the maximised window drawn", Rect(0, 0, withLogin.width, withLogin.height)));
    journey.snap("double-clicked");
    // Past the double-click time of the first (a third and fourth click would zoom twice more).
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    x.doubleClick({work.x() + 420, work.y() + 19});
    ASSERT_TRUE(waitFrame("restored by a double click", [&](const Rect& r) { return near(r, normal); }));

    // Asked as a task bar or wmctrl asks: maximise, restore, a new frame, and never below the minimum.
    x.changeState(id, true, kMaxV, kMaxH);
    ASSERT_TRUE(waitFrame("maximised by the manager", [&](const Rect& r) { return near(r, work); }));
    x.changeState(id, false, kMaxV, kMaxH);
    ASSERT_TRUE(waitFrame("restored by the manager", [&](const Rect& r) { return near(r, normal); }));
    x.moveResize(id, Rect(200, 150, 900, 700));
    ASSERT_TRUE(waitFrame("a frame from the manager", [&](const Rect& r) { return near(r, Rect(200, 150, 900, 700)); }));
    x.moveResize(id, Rect(200, 150, 300, 200));
    ASSERT_TRUE(waitFrame("the minimum kept", [&](const Rect& r) { return r.width() >= 640 && r.height() >= 500; }));

    // What it shows at its new size is drawn whole: its status bar's chips at its bottom left, as they
    // were at the bottom of its frame before the zoom, and its close button at its top left.
    f = frameNow();
    // (The bar's lowest 16 rows, left of its clock and ticker.)
    EXPECT_TRUE(journey.waitFor("the status bar at the window's bottom", [&](const Shot& s) {
        size_t differing = 0;
        for (int y = 1; y <= 16; ++y)
            for (int x0 = 0; x0 < 300; ++x0)
                differing += s.at(int(f.x()) + x0, int(f.maxY()) - y) !=
                             beforeZoom.at(int(normal.x()) + x0, int(normal.maxY()) - y);
        return differing < 300 * 16 / 10;
    })) << "the window is not laid out at its new size";
    const Shot last = journey.snap("at-its-minimum");
    EXPECT_TRUE(last.find(kCloseRed, Rect(f.x(), f.y(), 60, 38))) << "no close button at the window's top left";
}

// Ctrl+N opens a second main window beside the first; it takes the keys (typed digits open its own code
// search); its close button closes it alone.
TEST(DesktopSecondWindow, OpensWithCtrlNAndTakesTheKeys) {
    Desktop desktop("wm-second-window");
    ASSERT_EQ(desktop.problem(), "");
    auto& journey = desktop.journey();
    auto& x = desktop.input();
    ASSERT_TRUE(desktop.startTerminal({"--login", "demo:demo"})) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("the main window", mainWindowUp, 30000)) << desktop.terminal().log();
    ASSERT_TRUE(waitForStill(journey, "the first page drawn", Rect(0, 0, journey.last().width, journey.last().height)));
    const Shot one = journey.snap("one-window");
    x.key("n", {"Control_L"});
    // 68 points right of the first and one title bar lower, its own title bar and close button there.
    const Point corner{68, 38};
    ASSERT_TRUE(journey.waitFor("a second main window", [&](const Shot& s) {
        return s.find(kCloseRed, Rect(corner.x, corner.y, 60, 38)) && s.differing(one, Rect(100, 100, 1400, 800)) > 10000;
    })) << desktop.terminal().log();
    ASSERT_TRUE(waitForStill(journey, "the second window drawn", Rect(0, 0, one.width, one.height)));
    const Shot two = journey.snap("two-windows");
    auto dot = two.find(kCloseRed, Rect(corner.x, corner.y, 60, 38));
    ASSERT_TRUE(dot) << "no title bar of a second window at " << corner.x << ", " << corner.y;
    if (desktop.underWindowManager()) {
        const auto mains = mainWindows(x);
        ASSERT_EQ(mains.size(), 2u);
        for (const auto& w : mains) expectMainWindowIdentity(w, two);
    }

    // Typed digits go to the new window only: its code search opens below its field with them.
    x.type("600");
    ASSERT_TRUE(journey.waitForChange("the code search of the second window", two,
                                      Rect(corner.x + 700, corner.y + 30, 900, 340), 2000))
        << desktop.terminal().log();
    const Shot typed = journey.snap("typed-in-the-second");
    // Inside the first window's field only: its title bar around it may redraw as the window resigns key.
    EXPECT_LT(typed.differing(two, Rect(1062, 12, 176, 14)), 20u) << "the first window's field changed";
    x.key("Escape");

    // The second window's close button closes it; the program goes on with the first.
    ASSERT_TRUE(waitForStill(journey, "the code search closed", Rect(0, 0, one.width, one.height)));
    x.click({dot->midX(), dot->midY()});
    ASSERT_TRUE(journey.waitFor("the second window gone", [&](const Shot& s) {
        return !s.find(kCloseRed, Rect(corner.x, corner.y, 60, 38));
    })) << desktop.terminal().log();
    EXPECT_TRUE(desktop.terminal().running()) << "closing the second window ended the program";
    if (desktop.underWindowManager()) {
        EXPECT_EQ(mainWindows(x).size(), 1u);
    }
    journey.snap("one-window-again");
}

// The quit dialog belongs to the main window (transient for it, modal, centred on it) and stays above
// it when the main window is clicked; the code search panel is a pop-up that stays above it too.
TEST(DesktopWindowManager, ADialogAndTheCodeSearchStayAboveTheirOwner) {
    Desktop desktop("wm-dialog", WindowManager::kOpenbox);
    ASSERT_EQ(desktop.problem(), "");
    auto& journey = desktop.journey();
    auto& x = desktop.input();
    ASSERT_TRUE(desktop.startTerminal({"--login", "demo:demo"})) << desktop.problem();
    std::vector<TopWindow> mains;
    ASSERT_TRUE(journey.waitFor("the main window", [&](const Shot& s) {
        mains = mainWindows(x);
        return mainWindowUp(s) && mains.size() == 1;
    })) << desktop.terminal().log();
    ASSERT_TRUE(waitForStill(journey, "the first page drawn", Rect(0, 0, journey.last().width, journey.last().height)));
    const TopWindow main = mains[0];
    auto indexOf = [](const std::vector<TopWindow>& list, unsigned long id) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].id == id) return int(i);
        return -1;
    };

    // The code search: a pop-up of the program, above the main window, and still so after a click on it.
    const Shot before = journey.snap("before");
    x.type("6");
    std::optional<TopWindow> panel;
    ASSERT_TRUE(journey.waitFor("the code search panel", [&](const Shot&) {
        panel.reset();
        for (auto& t : x.shownWindows())
            if (t.className == kClass && t.id != main.id && t.frame.width() >= 300) panel = t;
        return bool(panel);
    })) << desktop.terminal().log();
    EXPECT_TRUE(panel->overrideRedirect ||
                (!panel->types.empty() && (panel->types.front() == "_NET_WM_WINDOW_TYPE_POPUP_MENU" ||
                                           panel->types.front() == "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU")))
        << "the code search is an ordinary window";
    x.click({main.frame.x() + 300, main.frame.maxY() - 200});
    ASSERT_TRUE(waitForStill(journey, "the screen after a click on the main window", Rect(0, 0, before.width, before.height)));
    journey.snap("clicked-under-the-code-search");
    {
        const auto shown = x.shownWindows();
        const int p = indexOf(shown, panel->id), m = indexOf(shown, main.id);
        if (p >= 0) {
            EXPECT_GT(p, m) << "the code search went behind the main window";
        }
    }
    x.key("Escape");
    ASSERT_TRUE(waitForStill(journey, "the code search closed", Rect(0, 0, before.width, before.height)));

    // The quit dialog.
    const Shot shown = journey.snap("main-window");
    auto dot = closeButton(shown);
    ASSERT_TRUE(dot);
    x.click({dot->midX(), dot->midY()});
    std::optional<TopWindow> dialog;
    ASSERT_TRUE(journey.waitFor("the quit dialog", [&](const Shot&) {
        dialog.reset();
        for (auto& t : x.managedWindows())
            if (t.className == kClass && t.id != main.id && t.shown) dialog = t;
        return bool(dialog);
    })) << desktop.terminal().log();
    EXPECT_EQ(dialog->transientFor, main.id) << "the dialog does not belong to the main window";
    EXPECT_TRUE(dialog->has("_NET_WM_STATE_MODAL"));
    ASSERT_FALSE(dialog->types.empty());
    EXPECT_EQ(dialog->types.front(), "_NET_WM_WINDOW_TYPE_DIALOG");
    EXPECT_FALSE(dialog->name.empty()) << "the dialog has no title for the window manager";
    EXPECT_NEAR(dialog->frame.midX(), main.frame.midX(), 40) << "not centred on its window";
    EXPECT_NEAR(dialog->frame.midY(), main.frame.midY(), 60) << "not centred on its window";
    ASSERT_TRUE(journey.waitFor("the quit dialog drawn", [&](const Shot& s) {
        return s.count(kQuitDialogButton, dialog->frame) > 2 * 80 * 24;
    })) << desktop.terminal().log();
    ASSERT_TRUE(waitForStill(journey, "the quit dialog settled", dialog->frame));
    const Shot asking = journey.snap("quit-dialog");

    // A click on the main window leaves the dialog above it.
    x.click({main.frame.x() + 300, main.frame.maxY() - 200});
    ASSERT_TRUE(waitForStill(journey, "the screen after the click", Rect(0, 0, asking.width, asking.height)));
    const auto stacking = x.managedWindows();
    EXPECT_GT(indexOf(stacking, dialog->id), indexOf(stacking, main.id)) << "the dialog went behind its window";
    EXPECT_LT(journey.snap("clicked-under-the-dialog").differing(asking, dialog->frame),
              size_t(dialog->frame.width() * dialog->frame.height() / 20))
        << "the dialog is no longer shown whole";
    EXPECT_TRUE(desktop.terminal().running());
}

}  // namespace
}  // namespace desktoptest

namespace desktoptest {
namespace {

// A tab dragged out of the strip (with 允许拖出标签页 on) becomes a main window of its own with its page:
// while it is dragged the drop targets over the first window show one title bar of it, and dropped
// with no target it goes beside the first window, the two sharing the work area. Moved by hand
// partly off the screen, it comes back whole on the screen after a quit and a restart (the account
// saved at the login logs in by itself), beside the first and with its page; typed digits then go to
// the key window only.
TEST(DesktopDraggedOutWindow, ComesBackOnScreenWithItsPageAfterARestart) {
    Desktop desktop("dragged-out-window");
    ASSERT_EQ(desktop.problem(), "");
    auto& journey = desktop.journey();
    auto& x = desktop.input();
    ASSERT_TRUE(desktop.startTerminal(testsupport::PasswordPipe("demo").loginArguments("demo"))) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("the main window", mainWindowUp, 30000)) << desktop.terminal().log();
    const Rect screen(0, 0, kit::desktop::kScreenWidth, kit::desktop::kScreenHeight);
    ASSERT_TRUE(waitForStill(journey, "the first page drawn", screen));

    // 显示 -> 允许拖出标签页 by hand: the menu is the program's pop-up under its title (the second of the
    // bar, right of 文件); the item is its third.
    x.click({139, 19});
    std::optional<TopWindow> menu;
    ASSERT_TRUE(journey.waitFor("the 显示 menu", [&](const Shot&) {
        menu.reset();
        for (auto& t : x.shownWindows())
            if (t.className == kClass && t.overrideRedirect && t.frame.y() < 60 && t.frame.height() > 100) menu = t;
        return bool(menu);
    })) << desktop.terminal().log();
    journey.snap("view-menu");
    x.click({menu->frame.x() + 50, menu->frame.y() + 4 + 2 * 22 + 11});
    ASSERT_TRUE(journey.waitFor("the menu closed", [&](const Shot&) {
        for (auto& t : x.shownWindows())
            if (t.id == menu->id) return false;
        return true;
    }));

    // A second tab with a security's page.
    const Rect strip(60, 36, 900, 36);
    const Shot oneTab = journey.snap("one-tab");
    x.key("t", {"Control_L"});
    ASSERT_TRUE(journey.waitForChange("a new tab", oneTab, strip, 200)) << desktop.terminal().log();
    ASSERT_TRUE(waitForStill(journey, "the new tab drawn", strip));
    const Shot newTab = journey.snap("new-tab");
    x.type("600000");
    ASSERT_TRUE(journey.waitForChange("the code typed", newTab, screen, 100));
    x.key("Return");
    ASSERT_TRUE(journey.waitForChange("the security's page", newTab, Rect(80, 400, 1500, 540), 60000));
    ASSERT_TRUE(waitForStill(journey, "the security's page drawn", screen));
    const Shot security = journey.snap("security-page");

    // Pressed on the tab and pulled by hand down out of the strip to the lower right of the page, held
    // there: its window follows the pointer, and the drop targets over the first window draw it once
    // (two title bars on the screen, the first window's and its own).
    auto mark = security.find(0xE0A030, strip);
    ASSERT_TRUE(mark) << "no current tab in the strip";
    const Point from{mark->x() + 60, strip.midY()}, to{1180, 760};
    x.move(from);
    x.press();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    for (int i = 1; i <= 20; ++i) {
        x.move({from.x + (to.x - from.x) * i / 20, from.y + (to.y - from.y) * i / 20});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto followingStill = settledScreen();
    const bool following = journey.waitFor("the tab's window under the pointer, the drop targets shown", [&](const Shot& s) {
        return s.find(kCloseRed, Rect(to.x - 900, to.y - 100, 250, 200)) && followingStill(s);
    });
    const Shot dragging = journey.snap("dragging");
    x.release();
    ASSERT_TRUE(following) << desktop.terminal().log();
    EXPECT_EQ(closeDots(dragging), 2u) << "the title bars drawn while the tab is dragged: " << closeDots(dragging);

    // Dropped with no target: two main windows side by side on the work area.
    const Rect work = x.workArea();
    std::vector<TopWindow> mains;
    auto sideBySide = [&] {
        mains = mainWindows(x);
        return mains.size() == 2 && mains[0].frame.intersection(mains[1].frame).isEmpty() &&
               work.contains(mains[0].frame) && work.contains(mains[1].frame);
    };
    auto droppedStill = settledScreen();
    ASSERT_TRUE(journey.waitFor("the tab's window beside the first", [&](const Shot& s) {
        return sideBySide() && s.find(kCloseRed, Rect(work.midX(), 0, 60, 40)) && droppedStill(s);
    })) << (mains.size() == 2 ? describe(mains[0].frame) + " and " + describe(mains[1].frame) : "") << "\n"
        << desktop.terminal().log();
    const Shot dropped = journey.snap("dragged-out");
    auto dot = dropped.find(kCloseRed, Rect(work.midX(), 0, 60, 40));
    ASSERT_TRUE(dot);
    EXPECT_GT(chartRed(dropped, Rect(work.midX() + 120, 150, 600, 450)), 400u) << "the tab's page is not in its window";

    // Moved through the window manager (as a task bar or a hand at its title bar asks) until 334
    // points of it are off the screen's right edge.
    std::optional<TopWindow> tabWindow;
    for (const auto& w : mains)
        if (w.frame.x() >= work.midX() - 2) tabWindow = w;
    ASSERT_TRUE(tabWindow);
    x.moveResize(tabWindow->id, Rect(tabWindow->frame.x() + 334, tabWindow->frame.y(), tabWindow->frame.width(),
                                     tabWindow->frame.height()));
    ASSERT_TRUE(journey.waitFor("the window partly off the screen", [&](const Shot& s) {
        return !s.find(kCloseRed, Rect(work.midX(), 0, 60, 40)) && s.find(kCloseRed, Rect(work.midX() + 334, 0, 60, 40));
    })) << desktop.terminal().log();
    const Shot off = journey.snap("partly-off-screen");

    ASSERT_TRUE(quitThroughDialog(desktop, off));
    std::ifstream in(desktop.dataFolder() / "users/demo/serialize/appsession.xml");
    std::stringstream saved;
    saved << in.rdbuf();
    // The second window was saved where the hand left it, partly off the screen's right edge.
    const size_t second = saved.str().find("<window id=\"2\" frame=\"{{");
    ASSERT_NE(second, std::string::npos) << saved.str();
    EXPECT_GT(std::stod(saved.str().substr(second + 24)), work.midX() + 300) << saved.str();
    EXPECT_NE(saved.str().find("securitypage.xml"), std::string::npos) << saved.str();

    // The next start: both windows side by side again, the second whole on the screen, with its page.
    ASSERT_TRUE(desktop.startTerminal()) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("both windows again, side by side, the second's page drawn", [&](const Shot& s) {
        return sideBySide() && mainWindowUp(s) && s.find(kCloseRed, Rect(work.midX(), 0, 60, 40)) &&
               chartRed(s, Rect(work.midX() + 120, 150, 600, 450)) > 400;
    }, 60000)) << (mains.size() == 2 ? describe(mains[0].frame) + " and " + describe(mains[1].frame) : "") << "\n"
               << desktop.terminal().log();
    ASSERT_TRUE(waitForStill(journey, "the restored windows drawn", Rect(0, 0, work.width(), 120)));
    const Shot restored = journey.snap("restored-on-screen");

    // Typed digits go to the key window only (whichever the window manager gave the keyboard at the
    // start): its field shows them and its code search opens below it; the other's field stays as it was.
    // (Inside the fields: the title bar around them redraws as a window resigns key.)
    const Rect fields[2] = {Rect(work.x() + 350, 12, 100, 14), Rect(work.midX() + 350, 12, 100, 14)};
    // (Once the window manager has settled which window has the keyboard: both were shown at the start.)
    std::string focus;
    int sameFocus = 0;
    ASSERT_TRUE(journey.waitFor("the keyboard settled on a main window", [&](const Shot&) {
        const std::string now = x.keyboardFocus();
        sameFocus = now == focus ? sameFocus + 1 : 0;
        focus = now;
        return sameFocus >= 12 && now.find("800x1000") != std::string::npos;
    })) << focus;
    x.type("600");
    std::optional<TopWindow> panel;
    auto typedIn = [&](const Shot& s, int i) { return s.differing(restored, fields[i]) > 20; };
    ASSERT_TRUE(journey.waitFor("the digits in a window's field, its code search open", [&](const Shot& s) {
        panel.reset();
        for (auto& t : x.shownWindows())
            if (t.className == kClass && t.overrideRedirect && t.frame.width() >= 300 && t.frame.y() < 200) panel = t;
        return panel && (typedIn(s, 0) || typedIn(s, 1));
    })) << desktop.terminal().log();
    ASSERT_TRUE(waitForStill(journey, "the typed digits drawn", Rect(0, 0, work.width(), 40)));
    const Shot typed = journey.snap("typed");
    const bool inFirst = typedIn(typed, 0), inSecond = typedIn(typed, 1);
    EXPECT_NE(inFirst, inSecond) << "the digits went to both windows";
    EXPECT_EQ(panel->frame.x() < work.midX(), inFirst) << "the code search opened for the other window, at "
                                                       << describe(panel->frame);
    x.key("Escape");
}

}  // namespace
}  // namespace desktoptest

namespace desktoptest {
namespace {

// Another program's window closed over the main window, and the main window back from the task bar:
// what was under it is drawn again at once, never the other window's pixels.
TEST(DesktopExpose, AWindowUncoveredOrRestoredRepaintsAtOnce) {
    Desktop desktop("expose");
    ASSERT_EQ(desktop.problem(), "");
    auto& journey = desktop.journey();
    auto& x = desktop.input();
    ASSERT_TRUE(desktop.startTerminal({"--login", "demo:demo"})) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("the main window", mainWindowUp, 30000)) << desktop.terminal().log();
    const Rect screen(0, 0, kit::desktop::kScreenWidth, kit::desktop::kScreenHeight);
    ASSERT_TRUE(waitForStill(journey, "the first page drawn", screen));
    constexpr uint32_t kOther = 0xC81EB4;  // no colour of the terminal's
    const Rect over(300, 200, 700, 500);
    auto gone = [&](const Shot& s) { return s.count(kOther, over) == 0; };

    unsigned long block = x.showBlock(over, kOther);
    ASSERT_TRUE(journey.waitFor("the other window shown", [&](const Shot& s) { return !gone(s); }));
    journey.snap("covered");
    x.closeBlock(block);
    EXPECT_TRUE(journey.waitFor("the main window drawn where the other was", gone, 2000));
    journey.snap("uncovered");

    if (!desktop.underWindowManager()) return;
    const auto mains = mainWindows(x);
    ASSERT_EQ(mains.size(), 1u);
    x.iconify(mains[0].id);
    ASSERT_TRUE(journey.waitFor("the main window in the task bar", [&](const Shot&) { return !x.describe(mains[0].id).shown; }))
        << "not iconified";
    block = x.showBlock(over, kOther);
    ASSERT_TRUE(journey.waitFor("the other window shown", [&](const Shot& s) { return !gone(s); }));
    x.closeBlock(block);
    x.activate(mains[0].id);
    EXPECT_TRUE(journey.waitFor("the main window restored and drawn", [&](const Shot& s) {
        return x.describe(mains[0].id).shown && gone(s) && mainWindowUp(s);
    }, 2000)) << "stale pixels after the restore";
    journey.snap("restored");
}

}  // namespace
}  // namespace desktoptest
