// What the journeys share: the login window found on the screen by its banner, and the steps of a
// login typed by hand.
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

}  // namespace desktoptest
