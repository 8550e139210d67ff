// Journey (a): the login at the real window. A wrong password is refused with a message; the sign-up
// and reset dialogs open centred on the login window and take clicks and keys, and 获取验证码 reaches
// the server; the right password typed and Return log in.
#include <algorithm>
#include <fstream>

#include "tests/kit/desktop/DesktopJourney.h"

namespace desktoptest {
namespace {

constexpr uint32_t kMessageRed = 0xD0342C;

// The part of the screen that changed between the captures, as a box, leaving out the login's fields
// (a focused field's caret blinks; a dialog that covers them reaches well past them).
std::optional<Rect> changedBox(const Shot& before, const Shot& after, const std::vector<Rect>& blinking) {
    Shot diff = after;
    for (int y = 0; y < diff.height; ++y)
        for (int x = 0; x < diff.width; ++x) {
            const size_t i = size_t(y) * size_t(diff.width) + size_t(x);
            const bool masked = std::any_of(blinking.begin(), blinking.end(),
                                            [&](const Rect& r) { return r.contains(Point{double(x), double(y)}); });
            diff.rgb[i] = !masked && after.rgb[i] != before.rgb[i] ? 1 : 0;
        }
    return diff.find(1);
}

// A dialog's worth of pixels: far more than a caret's blink changes.
constexpr size_t kDialogPixels = 100 * 100;

TEST(DesktopLogin, TypedPasswordAndReturnLogInAndTheDialogsTakeInput) {
    Desktop desktop("login");
    ASSERT_EQ(desktop.problem(), "");
    ASSERT_TRUE(desktop.startTerminal()) << desktop.problem();
    auto& journey = desktop.journey();
    auto& x = desktop.input();
    auto login = waitForLogin(desktop);
    ASSERT_TRUE(login) << "no login window on the screen\n" << desktop.terminal().log();
    journey.snap("login-window");

    // A wrong password: the message under the button says so.
    typeInto(desktop, login->account(), "demo");
    typeInto(desktop, login->password(), "wrong");
    x.key("Return");
    EXPECT_TRUE(journey.waitFor("the wrong password's message",
                                [&](const Shot& s) { return s.count(kMessageRed, login->message()) > 30; }))
        << desktop.terminal().log();
    journey.snap("wrong-password");

    // Sign-up and reset: a dialog centred on the login window that takes a click and a key; the code
    // request reaches the server.
    const std::pair<const char*, Point> dialogs[] = {{"sign-up", login->registerButton()},
                                                     {"reset", login->resetButton()}};
    int mobile = 0;
    for (const auto& [name, button] : dialogs) {
        SCOPED_TRACE(name);
        const Shot before = journey.snap(std::string("before-") + name);
        x.click(button);
        ASSERT_TRUE(journey.waitForChange(std::string("the ") + name + " dialog", before, login->frame(), kDialogPixels))
            << desktop.terminal().log();
        // Settle: the dialog is drawn whole (two captures alike but for a caret).
        Shot shown = journey.last();
        EXPECT_TRUE(journey.waitFor("the dialog drawn", [&](const Shot& s) {
            const bool same = s.differing(shown, {}) < 100;
            shown = s;
            return same;
        })) << "the " << name << " dialog never stopped changing";
        const Shot opened = journey.snap(std::string(name) + "-dialog");
        auto box = changedBox(before, opened, {login->field(login->account()), login->field(login->password())});
        ASSERT_TRUE(box);
        EXPECT_NEAR(box->midX(), login->frame().midX(), 3) << "not centred on the login window";
        EXPECT_NEAR(box->midY(), login->frame().midY(), 30) << "not centred on the login window";
        // Below its title bar: the number field (20 down, 26 high) and the code button (96 wide at
        // the right, 56 down).
        const double top = box->y() + kLoginTitleBar;
        const Point number{box->x() + 20 + 72 + 40, top + 20 + 13};
        const Point getCode{box->maxX() - 20 - 48, top + 56 + 13};
        const std::string phone = "1380013800" + std::to_string(mobile++);
        typeInto(desktop, number, phone);
        x.click(getCode);
        EXPECT_TRUE(journey.waitFor("the code request at the server",
                                    [&](const Shot&) {
                                        return desktop.serverLog().find("verification code for " + phone) !=
                                               std::string::npos;
                                    }))
            << desktop.serverLog();
        journey.snap(std::string(name) + "-code-requested");
        // Escape closes the dialog: the login window is back as it was.
        x.key("Escape");
        EXPECT_TRUE(journey.waitFor(std::string("the ") + name + " dialog closed",
                                    [&](const Shot& s) { return s.differing(before, login->frame()) < 200; }));
    }

    // The right password and Return: the main window.
    typeInto(desktop, login->password(), "demo");
    x.key("Return");
    ASSERT_TRUE(journey.waitFor("the main window", mainWindowShown, 30000)) << desktop.terminal().log();
    journey.snap("logged-in");
    // The main window's pages name no widget the terminal lacks: the log has no such line.
    const std::string log = desktop.terminal().log();
    EXPECT_EQ(log.find("unknown widget alias"), std::string::npos) << log;
}


// A fresh data folder starts with an empty form: no account, no password and neither option ticked,
// even when the home folder holds an earlier generation's saved account with auto-login.
TEST(DesktopLogin, AFreshDataFolderStartsWithAnEmptyForm) {
    Desktop desktop("fresh-form");
    ASSERT_EQ(desktop.problem(), "");
    const std::filesystem::path home = desktop.folder / "home";
    const std::filesystem::path old = home / "Library/Application Support/Zelk/users";
    std::filesystem::create_directories(old);
    std::ofstream(old / "users.xml") << "<?xml version=\"1.0\"?><configuration><client><lastLogin name=\"demo\"/>"
                                        "</client><users><user name=\"demo\" savePassword=\"True\" "
                                        "isAutoLogin=\"True\"/></users></configuration>";
    ASSERT_TRUE(desktop.startTerminal({}, {{"HOME", home.string()}})) << desktop.problem();
    auto login = waitForLogin(desktop);
    ASSERT_TRUE(login) << "no login window on the screen\n" << desktop.terminal().log();
    const Point o = login->origin;
    // The banner may come before the fields: wait until both are drawn (white inside).
    const Rect accountField{o.x + 218, o.y + 160, 280, 22}, passwordField{o.x + 218, o.y + 204, 280, 22};
    EXPECT_TRUE(desktop.journey().waitFor("the form's fields drawn", [&](const Shot& s) {
        return s.count(0xFFFFFF, accountField) > 280 * 22 / 2 && s.count(0xFFFFFF, passwordField) > 280 * 22 * 9 / 10;
    }));
    const Shot shot = desktop.journey().snap("fresh-login-window");
    // Typed text is dark; the account's placeholder is a light grey.
    auto darkPixels = [&](Rect r) {
        size_t n = 0;
        for (int y = int(r.y()); y < int(r.maxY()); ++y)
            for (int x = int(r.x()); x < int(r.maxX()); ++x) {
                const uint32_t c = shot.at(x, y);
                n += ((c >> 16) & 0xFF) < 0x70 && ((c >> 8) & 0xFF) < 0x70 && (c & 0xFF) < 0x70;
            }
        return n;
    };
    // Right of where a focused field's caret blinks.
    auto pastCaret = [](Rect r) { return Rect(r.x() + 8, r.y(), r.width() - 8, r.height()); };
    EXPECT_EQ(darkPixels(pastCaret(accountField)), 0u) << "the account field is not empty";
    EXPECT_EQ(darkPixels(pastCaret(passwordField)), 0u) << "the password field is not empty";
    // A ticked option box is filled with this blue.
    constexpr uint32_t kTicked = 0x419BFF;
    EXPECT_EQ(shot.count(kTicked, {o.x + 214, o.y + 240, 210, 26}), 0u) << "an option is ticked";
    EXPECT_TRUE(desktop.terminal().running());
    EXPECT_EQ(desktop.terminal().log().find("密码不正确"), std::string::npos);
}

}  // namespace
}  // namespace desktoptest
