// Journeys under a desktop's window manager (openbox): the main window has one title bar (its own), a
// name, a class and an icon the task bar shows, and moves, resizes and maximises through the window
// manager, from its title bar, its edges, its zoom button and a double click as a hand does and as a
// task bar asks; a second main window opens with Ctrl+N and takes the keys; a dialog belongs to the
// window it was opened from and stays above it, and so does the code search.
#include <chrono>
#include <cmath>
#include <thread>

#include "tests/kit/desktop/DesktopJourney.h"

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
