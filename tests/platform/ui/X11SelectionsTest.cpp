// The X selections against another X client (xclip) on an Xvfb of the test's own: text copied here
// pastes there and the other way round, on CLIPBOARD and PRIMARY, small and large (incremental both
// ways); an image on the clipboard reads as no text, a Latin-1 text arrives as UTF-8, and an owner
// that never answers gives none within the deadline.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "platform/RunLoop.h"
#include "platform/ui/X11Selections.h"
#include "tests/platform/support/Xvfb.h"

namespace platform {
namespace {

using Selection = X11Selections::Selection;

class X11SelectionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed (/usr/bin/Xvfb)";
        if (!std::filesystem::exists("/usr/bin/xclip")) GTEST_SKIP() << "xclip is not installed (/usr/bin/xclip)";
        ASSERT_TRUE(xvfb.start()) << "could not start Xvfb";
        std::string why;
        selections = X11Selections::open(xvfb.display().c_str(), &why);
        ASSERT_TRUE(selections) << why;
        folder = std::filesystem::temp_directory_path() / ("hx-selections-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        selections.reset();
        xvfb.stop();  // ends the xclip owners still waiting
        std::filesystem::remove_all(folder);
    }

    // xclip's output for the arguments, the run loop serving our selections meanwhile.
    std::string xclipOut(const std::string& arguments) {
        const std::string command = "DISPLAY=" + xvfb.display() + " /usr/bin/xclip " + arguments + " -o 2>/dev/null";
        auto out = std::async(std::launch::async, [command] {
            std::string text;
            if (FILE* p = popen(command.c_str(), "r")) {
                char buffer[65536];
                for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
                pclose(p);
            }
            return text;
        });
        RunLoop::main().runUntil([&] { return out.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                 20000);
        return out.get();
    }
    // Makes xclip own the selection with the bytes (it stays in the background until another owner
    // comes), then waits until it owns it.
    void xclipIn(const std::string& arguments, const std::string& bytes) {
        const auto file = folder / "in";
        std::ofstream(file, std::ios::binary) << bytes;
        const std::string command =
            "DISPLAY=" + xvfb.display() + " /usr/bin/xclip " + arguments + " -i " + file.string() + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The selection's text once it is `want` (xclip takes it in the background), or what it is at the
    // deadline.
    std::optional<std::string> theirs(Selection which, const std::optional<std::string>& want) {
        std::optional<std::string> got;
        RunLoop::main().runUntil([&] { return (got = selections->text(which)) == want; }, 10000);
        return got;
    }

    testing::Xvfb xvfb;
    std::unique_ptr<X11Selections> selections;
    std::filesystem::path folder;
};

TEST_F(X11SelectionsTest, OurTextPastesInAnotherClient) {
    ASSERT_TRUE(selections->setText(Selection::kClipboard, "剪贴 600000"));
    ASSERT_TRUE(selections->setText(Selection::kPrimary, "选中的字"));
    EXPECT_EQ(xclipOut("-selection clipboard"), "剪贴 600000");
    EXPECT_EQ(xclipOut("-selection primary"), "选中的字");
    EXPECT_NE(xclipOut("-selection clipboard -t TARGETS").find("UTF8_STRING"), std::string::npos);
    // Larger than one request: given in pieces.
    std::string large;
    while (large.size() < (size_t{3} << 20)) large += "600000\t浦发银行\t10.25\n";
    ASSERT_TRUE(selections->setText(Selection::kClipboard, large));
    EXPECT_EQ(xclipOut("-selection clipboard"), large);
    // Emptied: ours, answering nothing.
    ASSERT_TRUE(selections->setText(Selection::kClipboard, std::nullopt));
    EXPECT_EQ(xclipOut("-selection clipboard"), "");
    EXPECT_FALSE(selections->text(Selection::kClipboard));
}

TEST_F(X11SelectionsTest, AnotherClientsTextPastesHere) {
    ASSERT_TRUE(selections->setText(Selection::kClipboard, "ours"));
    xclipIn("-selection clipboard", "from another program 600000");
    EXPECT_EQ(theirs(Selection::kClipboard, "from another program 600000"), "from another program 600000");
    EXPECT_FALSE(selections->owns(Selection::kClipboard)) << "our copy outlived another program's";
    xclipIn("-selection primary", "selected elsewhere");
    EXPECT_EQ(theirs(Selection::kPrimary, "selected elsewhere"), "selected elsewhere");
    // Ten megabytes come whole, in pieces.
    std::string large(size_t{10} << 20, 'x');
    for (size_t i = 0; i < large.size(); i += 4096) large[i] = '\n';
    xclipIn("-selection clipboard", large);
    auto got = theirs(Selection::kClipboard, large);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), large.size());
    EXPECT_TRUE(*got == large);
}

TEST_F(X11SelectionsTest, OnlyTextIsTaken) {
    // An image alone is no text.
    ASSERT_TRUE(selections->setText(Selection::kClipboard, "ours"));
    xclipIn("-selection clipboard -t image/png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    EXPECT_EQ(theirs(Selection::kClipboard, std::nullopt), std::nullopt);
    EXPECT_FALSE(selections->owns(Selection::kClipboard));
    // Latin-1 text of the old kind arrives as UTF-8; bytes that are no UTF-8 are replaced.
    xclipIn("-selection clipboard -t STRING", "caf\xe9");
    EXPECT_EQ(theirs(Selection::kClipboard, "caf\xc3\xa9"), "caf\xc3\xa9");
    xclipIn("-selection clipboard -t UTF8_STRING", std::string("a\xff" "b\0c", 5));
    EXPECT_EQ(theirs(Selection::kClipboard, "a\xef\xbf\xbd" "bc"), "a\xef\xbf\xbd" "bc");
}

TEST_F(X11SelectionsTest, AnOwnerThatNeverAnswersGivesNoText) {
    // A client that takes the clipboard and then never reads its connection.
    Display* other = XOpenDisplay(xvfb.display().c_str());
    ASSERT_TRUE(other);
    ::Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(other, XInternAtom(other, "CLIPBOARD", False), w, CurrentTime);
    XSync(other, False);
    EXPECT_FALSE(selections->text(Selection::kClipboard));
    // Nobody owns the primary selection: no text, at once.
    EXPECT_FALSE(selections->text(Selection::kPrimary));
    XCloseDisplay(other);
}

}  // namespace
}  // namespace platform
