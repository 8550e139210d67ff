// Journey: copy and paste between the terminal and another X client (xclip) at the real window. The
// login page's fields take Ctrl+C, Ctrl+X, Ctrl+V and Shift+Insert, their selection is the primary
// selection and the middle button pastes it: demo/demo pasted in logs in. On the main window a
// selected quote-list row copies as its cells with tabs (Ctrl+C no longer types "c" into the code
// search), and a pasted "600000" opens the code search with its codes, by Ctrl+V and Shift+Insert.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "frame/ZEUIKeyboardGeniusView.h"
#include "frame/ZEUIKeyboardGeniusWindow.h"
#include "list/ZEUIListView.h"
#include "tests/kit/desktop/DesktopJourney.h"
#include "tests/kit/desktop/DesktopScreens.h"

namespace desktoptest {
namespace {

// Another X client's view of the clipboard (or primary selection): what xclip reads, or makes its own.
class Xclip {
  public:
    explicit Xclip(std::string display) : display_(std::move(display)) {}
    static bool installed() { return std::filesystem::exists("/usr/bin/xclip"); }
    // Runs on a thread of its own: the terminal (in process or not) serves the selection meanwhile.
    std::future<std::string> read(const std::string& selection) const {
        const std::string command =
            "DISPLAY=" + display_ + " timeout 20 /usr/bin/xclip -selection " + selection + " -o 2>/dev/null";
        return std::async(std::launch::async, [command] {
            std::string text;
            if (FILE* p = popen(command.c_str(), "r")) {
                char buffer[4096];
                for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
                pclose(p);
            }
            return text;
        });
    }
    // xclip owns the selection with the text (in the background, until another owner comes): true
    // once a read of it gives the text.
    bool own(const std::string& selection, const std::string& text) const {
        const auto file = std::filesystem::temp_directory_path() / ("hx-xclip-" + std::to_string(getpid()));
        std::ofstream(file, std::ios::binary) << text;
        const std::string command = "DISPLAY=" + display_ + " /usr/bin/xclip -selection " + selection + " -i " +
                                    file.string() + " >/dev/null 2>&1";
        const bool ok = std::system(command.c_str()) == 0;
        std::filesystem::remove(file);
        // Its background copy takes the selection a moment after the command returns.
        for (int i = 0; ok && i < 100; ++i) {
            auto f = read(selection);
            if (f.wait_for(std::chrono::seconds(25)) == std::future_status::ready && f.get() == text) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

  private:
    std::string display_;
};

std::string waited(std::future<std::string> f) {
    return f.wait_for(std::chrono::seconds(25)) == std::future_status::ready ? f.get() : std::string("(no answer)");
}

TEST(DesktopClipboard, LoginFieldsCopyCutPasteAndTheMiddleButtonWithAnotherProgram) {
    if (!Xclip::installed()) GTEST_SKIP() << "xclip is not installed (/usr/bin/xclip)";
    Desktop desktop("clipboard-login");
    ASSERT_EQ(desktop.problem(), "");
    ASSERT_TRUE(desktop.startTerminal()) << desktop.problem();
    auto& journey = desktop.journey();
    auto& x = desktop.input();
    const Xclip other(desktop.display());
    auto login = waitForLogin(desktop);
    ASSERT_TRUE(login) << "no login window on the screen\n" << desktop.terminal().log();

    // An empty field as drawn, to know a cut one by.
    typeInto(desktop, login->account(), "");
    const Rect account = LoginPoints::field(login->account());
    const Shot blank = journey.snap("account-empty");
    // Typed, selected whole and copied: the other program reads it; selected, it is the primary too.
    x.type("demo");
    x.key("a", {"Control_L"});
    EXPECT_EQ(waited(other.read("primary")), "demo");
    x.key("c", {"Control_L"});
    EXPECT_EQ(waited(other.read("clipboard")), "demo");
    // Ctrl+Insert copies too; Ctrl+X cuts: the field empties and the clipboard keeps the text.
    x.key("Insert", {"Control_L"});
    x.key("x", {"Control_L"});
    EXPECT_TRUE(journey.waitFor("the account field cut empty", [&](const Shot& s) { return s.differing(blank, account) < 40; }));
    EXPECT_EQ(waited(other.read("clipboard")), "demo");

    // The other program's copy pastes: Ctrl+V into the account, Shift+Insert into the password.
    ASSERT_TRUE(other.own("clipboard", "demo"));
    x.click(login->account());
    x.key("v", {"Control_L"});
    x.click(login->password());
    x.key("a", {"Control_L"});
    x.key("BackSpace");
    x.key("Insert", {"Shift_L"});
    journey.snap("pasted");
    x.key("Return");
    EXPECT_TRUE(journey.waitFor("the main window after a pasted login", mainWindowUp, 60000))
        << desktop.terminal().log();
    journey.snap("logged-in");
}

TEST(DesktopClipboard, TheMiddleButtonPastesTheOtherProgramsSelection) {
    if (!Xclip::installed()) GTEST_SKIP() << "xclip is not installed (/usr/bin/xclip)";
    Desktop desktop("clipboard-primary");
    ASSERT_EQ(desktop.problem(), "");
    ASSERT_TRUE(desktop.startTerminal()) << desktop.problem();
    auto& journey = desktop.journey();
    auto& x = desktop.input();
    const Xclip other(desktop.display());
    auto login = waitForLogin(desktop);
    ASSERT_TRUE(login) << "no login window on the screen\n" << desktop.terminal().log();
    // Empty fields; then the selection another program holds goes in with the middle button.
    typeInto(desktop, login->account(), "");
    typeInto(desktop, login->password(), "");
    ASSERT_TRUE(other.own("primary", "demo"));
    x.click(login->account(), kit::desktop::XInput::kHandGapMs, 2);
    x.click(login->password(), kit::desktop::XInput::kHandGapMs, 2);
    journey.snap("middle-pasted");
    x.key("Return");
    EXPECT_TRUE(journey.waitFor("the main window after a login pasted with the middle button", mainWindowUp, 60000))
        << desktop.terminal().log();
    journey.snap("logged-in");
}

class DesktopClipboardMain : public InProcessJourney {
  protected:
    DesktopClipboardMain() : InProcessJourney("clipboard-main") {}
};

// Main thread: the code search panel's codes while it is shown.
std::vector<std::string> codeSearchRows() {
    std::vector<std::string> codes;
    auto panel = frame::KeyboardGeniusWindow();
    auto list = panel && panel->isVisible() ? panel->listView() : nullptr;
    if (!list) return codes;
    for (int64_t r = 0; r < 50; ++r) {
        auto key = list->getDataStringAtRow(r, 0);
        if (!key) break;
        codes.push_back(*key);
    }
    return codes;
}

TEST_F(DesktopClipboardMain, AQuoteRowCopiesAndAPastedCodeOpensTheCodeSearch) {
    if (!Xclip::installed()) GTEST_SKIP() << "xclip is not installed (/usr/bin/xclip)";
    auto& x = desktop.input();
    auto& journey = desktop.journey();
    const Xclip other(desktop.display());
    desktop.run([&] {
        ASSERT_TRUE(desktop.waitUntil("the home page", [&] { return window->isVisible() && !activePageUrl().empty(); },
                                      20000));
        desktop.onMain([] { frame::ZECommonFunction::getInstance().navigate(std::string("etc/pages/f5/quote.xml")); });
        std::shared_ptr<list::ZEUIListView> quotes;
        ASSERT_TRUE(desktop.waitUntil("the quotes answered", [&] {
            quotes = std::dynamic_pointer_cast<list::ZEUIListView>(activeWidget("quotes"));
            return quotes && quotes->numberOfRows() > 5 && !quotes->isFirstData() && quotes->window();
        }));
        const Rect row = desktop.onMain([&] {
            auto cell = quotes->getCellAtColumn(0, 2);
            return cell ? onScreen(*quotes, cell->bbox()) : Rect();
        });
        ASSERT_FALSE(row.isEmpty());
        x.click({row.midX(), row.midY()});
        ASSERT_TRUE(desktop.waitUntil("row 2 selected", [&] { return quotes->cursorrow() == 2; }));
        journey.snap("row-selected");

        // Ctrl+C copies the row as the other program reads it: its cells with tabs, its code among them.
        x.key("c", {"Control_L"});
        std::future<std::string> copied = other.read("clipboard");
        ASSERT_TRUE(desktop.waitUntil("the other program's read",
                                      [&] { return copied.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                      25000));
        const std::string text = copied.get();
        const std::string code = desktop.onMain([&] { return quotes->cursorrowDataForField("zelkcode"); });
        const std::string want = desktop.onMain([&] { return quotes->copyText(); });
        EXPECT_EQ(text, want);
        EXPECT_NE(text.find('\t'), std::string::npos) << text;
        EXPECT_NE(text.find(code.substr(0, 6)), std::string::npos) << text << " has no " << code;
        EXPECT_FALSE(desktop.onMain([] { return frame::KeyboardGeniusWindow()->isVisible(); }))
            << "Ctrl+C typed into the code search";

        // A pasted code opens the code search with its codes, as typing it does: Ctrl+V, then
        // Shift+Insert after Escape.
        ASSERT_TRUE(other.own("clipboard", "600000\n"));
        for (const auto& [key, modifier] : {std::pair<const char*, const char*>{"v", "Control_L"}, {"Insert", "Shift_L"}}) {
            SCOPED_TRACE(std::string(modifier) + "+" + key);
            x.key(key, {modifier});
            std::vector<std::string> codes;
            EXPECT_TRUE(desktop.waitUntil("the codes for 600000", [&] {
                codes = codeSearchRows();
                auto panel = frame::KeyboardGeniusWindow();
                return !codes.empty() && codes.front().rfind("600000", 0) == 0 &&
                       panel->listView()->storage().string() == "600000";
            })) << (codes.empty() ? std::string("no rows") : codes.front());
            journey.snap(std::string("pasted-") + key);
            x.key("Escape");
            EXPECT_TRUE(desktop.waitUntil("the panel closed", [] { return !frame::KeyboardGeniusWindow()->isVisible(); }));
        }
        // In the open panel a paste adds to what was typed.
        x.type("60");
        ASSERT_TRUE(desktop.waitUntil("the panel open", [] { return frame::KeyboardGeniusWindow()->isVisible(); }));
        ASSERT_TRUE(other.own("clipboard", "0000"));
        x.key("v", {"Control_L"});
        EXPECT_TRUE(desktop.waitUntil("the input 600000", [] {
            return frame::KeyboardGeniusWindow()->listView()->storage().string() == "600000";
        })) << desktop.onMain([] { return frame::KeyboardGeniusWindow()->listView()->storage().string(); });
        journey.snap("pasted-in-panel");
        x.key("Escape");
    });
}

}  // namespace
}  // namespace desktoptest
