// What the journeys share: the login window found on the screen by its banner, the steps of a login
// typed by hand, a drag by hand, and the quit through the window's close button and the quit dialog.
#pragma once

#include <gtest/gtest.h>

#include "tests/kit/DesktopKit.h"

namespace desktoptest {

using kit::desktop::Desktop;
using kit::desktop::Point;
using kit::desktop::Rect;
using kit::desktop::Shot;

// The login dialog: 651 x 432 with its title bar; the page below the bar starts with a 120-high banner
// of this colour.
constexpr uint32_t kLoginBanner = 0x1E5AA8;
constexpr double kLoginWidth = 651, kLoginHeight = 432, kLoginTitleBar = 22;
constexpr double kLoginPageHeight = kLoginHeight - kLoginTitleBar;

// The login page's top-left corner on the screen, from its banner (the login button shares the colour
// further down, so the banner's corner is the colour's top-left).
inline std::optional<Point> loginOrigin(const Shot& shot) {
    auto box = shot.find(kLoginBanner);
    if (!box || box->width() < kLoginWidth - 2 || shot.count(kLoginBanner) < 600 * 100) return std::nullopt;
    return Point{box->x(), box->y()};
}

// The close button's red dot in a main window's title bar.
constexpr uint32_t kCloseRed = 0xFF5F57;
// The quit dialog's buttons (确定 left of 取消, 88 wide each).
constexpr uint32_t kQuitDialogButton = 0xF4F5F7;

// The first main window's close button (its red dot at the top left).
inline std::optional<Rect> closeButton(const Shot& shot) {
    return shot.find(kCloseRed, Rect(0, 0, 200, 60));
}

// The box of the pixels of that colour that `after` has and `before` has not.
inline std::optional<Rect> appeared(const Shot& before, const Shot& after, uint32_t color, Rect within) {
    Shot marked = after;
    for (size_t i = 0; i < marked.rgb.size(); ++i) marked.rgb[i] = after.rgb[i] == color && before.rgb[i] != color;
    return marked.find(1, within);
}

// Drags with the left button held, in steps, as a hand does.
inline void dragBy(kit::desktop::XInput& x, Point from, Point to, int steps = 12) {
    x.move(from);
    x.press();
    for (int i = 1; i <= steps; ++i)
        x.move({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
    x.release();
}

// Points of the login page's parts (from its layout).
struct LoginPoints {
    Point origin;
    Point account() const { return {origin.x + 357, origin.y + 171}; }
    Point password() const { return {origin.x + 357, origin.y + 215}; }
    // A text field's box around its centre point.
    static Rect field(Point centre) { return {centre.x - 145, centre.y - 13, 290, 26}; }
    Point loginButton() const { return {origin.x + 357, origin.y + 298}; }
    Rect message() const { return {origin.x + 40, origin.y + 328, kLoginWidth - 80, 20}; }
    Point registerButton() const { return {origin.x + 65, origin.y + kLoginPageHeight - 30}; }
    Point resetButton() const { return {origin.x + 586, origin.y + kLoginPageHeight - 30}; }
    Rect frame() const { return {origin.x, origin.y - kLoginTitleBar, kLoginWidth, kLoginHeight}; }
};

inline std::optional<LoginPoints> waitForLogin(Desktop& desktop) {
    std::optional<Point> origin;
    if (!desktop.journey().waitFor("the login window", [&](const Shot& s) { return bool(origin = loginOrigin(s)); },
                                   30000))
        return std::nullopt;
    return LoginPoints{*origin};
}

// Replaces a field's text: a click into it, select all, the text.
inline void typeInto(Desktop& desktop, Point field, const std::string& text) {
    auto& x = desktop.input();
    x.click(field);
    x.key("a", {"Control_L"});
    x.key("BackSpace");
    x.type(text);
}

// The main window is up: the login banner is gone and the screen is mostly painted.
inline bool mainWindowShown(const Shot& shot) {
    return !loginOrigin(shot) && shot.count(0x000000) < size_t(shot.width) * shot.height / 2;
}

// Waits until two captures in a row are alike inside `region`: what the screen shows there is drawn.
inline bool waitForStill(kit::desktop::Journey& journey, const std::string& what, Rect region, int timeoutMs = 20000) {
    Shot previous = journey.last();
    return journey.waitFor(what, [&](const Shot& s) {
        const bool same = s.differing(previous, region) < 50;
        previous = s;
        return same;
    }, timeoutMs);
}

// The main window is up with its title bar drawn (its page may be mostly black: a chart).
inline bool mainWindowUp(const Shot& shot) {
    return !loginOrigin(shot) && closeButton(shot);
}

// Quits as a user does: a click on the close button of the window in `shown` opens the quit dialog,
// the program must still run, and 确定 ends it with status 0.
inline testing::AssertionResult quitThroughDialog(Desktop& desktop, const Shot& shown) {
    auto& journey = desktop.journey();
    auto dot = closeButton(shown);
    if (!dot) return testing::AssertionFailure() << "no close button on the screen";
    desktop.input().click({dot->midX(), dot->midY()});
    std::optional<Rect> buttons;
    if (!journey.waitFor("the quit dialog's buttons", [&](const Shot& s) {
            buttons = appeared(shown, s, kQuitDialogButton, Rect(200, 150, s.width - 400, s.height - 300));
            return buttons && buttons->width() > 150 && s.count(kQuitDialogButton, *buttons) > 2 * 80 * 24;
        }))
        return testing::AssertionFailure() << "no quit dialog\n" << desktop.terminal().log();
    journey.snap("quit-dialog");
    if (!desktop.terminal().running()) return testing::AssertionFailure() << "ended without asking";
    desktop.input().click({buttons->x() + 44, buttons->midY()});
    const auto status = desktop.terminal().wait(15000);
    if (!status) return testing::AssertionFailure() << "the terminal did not end after 确定\n" << desktop.terminal().log();
    if (*status != 0)
        return testing::AssertionFailure() << "the terminal ended with " << *status << "\n" << desktop.terminal().log();
    return testing::AssertionSuccess();
}

}  // namespace desktoptest
