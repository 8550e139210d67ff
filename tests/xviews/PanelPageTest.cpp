// Pages with X-views shown by the terminal program (`terminal --page`) against the data server, both
// child processes: the panel's first answer lays out one cell per field, 20 points apart, and the
// picture shows captions and values on the light ground; the text view shows its answer as text.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/graphics/Bitmap.h"
#include "tests/connect/KillProcesses.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Folder {
    fs::path path = fs::temp_directory_path() / ("hx-xpanel-" + std::to_string(std::random_device{}()));
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Shows the library page through the terminal program against a fresh data server and answers its
// picture (null after a failure, which is reported).
std::unique_ptr<platform::Bitmap> renderPage(const std::string& page, const std::string& pngName) {
    Folder folder;
    fs::create_directories(folder.path / "server" / "cache");
    killtest::Child server;
    EXPECT_TRUE(server.spawn({DATASERVER_PROGRAM, "--port", "0", "--data", (folder.path / "server").string(),
                              "--pages", HX_XVIEWS_PAGES, "--generate", "40", "--sim-period", "0"},
                             folder.path / "server.out", {"XDG_CACHE_HOME=" + (folder.path / "server" / "cache").string()}));
    const std::string mark = "listening on 127.0.0.1 port ";
    std::string text;
    const bool listening = server.waitOutput(
        [&](const std::string& t) {
            text = t;
            const size_t at = t.find(mark);
            return at != std::string::npos && t.find('\n', at) != std::string::npos;
        },
        60s);
    EXPECT_TRUE(listening) << text;
    if (!listening) return nullptr;
    const std::string port = text.substr(text.find(mark) + mark.size());
    const fs::path png = fs::path(HX_TEST_OUTPUT_DIR) / pngName;
    fs::create_directories(png.parent_path());
    fs::remove(png);
    killtest::Child terminal;
    EXPECT_TRUE(terminal.spawn({TERMINAL_PROGRAM, "--server", "127.0.0.1:" + std::to_string(std::stoi(port)),
                                "--data-dir", (folder.path / "data").string(), "--login", "demo:demo", "--page",
                                page, "--png", png.string()},
                               folder.path / "terminal.out", {"DISPLAY=", "WAYLAND_DISPLAY="}));
    const auto status = terminal.wait(120s);
    EXPECT_TRUE(status) << terminal.output();
    if (!status) return nullptr;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << terminal.output();
    auto picture = platform::Bitmap::readPNG(png);
    EXPECT_NE(picture, nullptr);
    return picture;
}

TEST(PanelPage, TheTerminalShowsAPanelOfTheQuoteRow) {
    auto picture = renderPage("xviews/panel", "xviews-panel-page.png");
    ASSERT_NE(picture, nullptr);
    auto dark = [&](int x0, int y0, int x1, int y1) {
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y)
                if ((picture->pixel(x, y) & 0xFF) < 100) return true;
        return false;
    };
    // Cells at y 5, 25, 45, 65: captions in the first 60 points, values after them; ground white.
    for (int row = 0; row < 4; ++row) {
        const int y = 5 + 20 * row;
        EXPECT_TRUE(dark(7, y + 3, 65, y + 17)) << "caption " << row;
        EXPECT_TRUE(dark(67, y + 3, 205, y + 17)) << "value " << row;
    }
    EXPECT_EQ(picture->pixel(300, 3) & 0xFFFFFFu, 0xFFFFFFu) << "the ground right of the cells";
    // The panel's border along its left edge (grey), the page beyond its right edge.
    const uint32_t border = picture->pixel(0, 400) & 0xFFu;
    EXPECT_GT(border, 0x60u);
    EXPECT_LT(border, 0xE0u);
    EXPECT_EQ(picture->pixel(600, 400) & 0xFFFFFFu, 0xFFFFFFu);
}

// A text view page: the day bars of its code as text, in the light scheme's colours (black on white in
// a grey border).
TEST(PanelPage, TheTerminalShowsATextViewOfTheDayBars) {
    auto picture = renderPage("xviews/textview", "xviews-textview-page.png");
    ASSERT_NE(picture, nullptr);
    int darkRows = 0;
    for (int y = 14; y < 300; ++y) {
        bool dark = false;
        for (int x = 14; x < 380 && !dark; ++x) dark = (picture->pixel(x, y) & 0xFF) < 100;
        darkRows += dark;
    }
    EXPECT_GT(darkRows, 40) << "lines of text";
    EXPECT_EQ(picture->pixel(380, 290) & 0xFFFFFFu, 0xFFFFFFu) << "the white ground inside";
    const uint32_t border = picture->pixel(10, 150) & 0xFFu;
    EXPECT_GT(border, 0x60u) << "the grey border";
    EXPECT_LT(border, 0xE0u);
}

}  // namespace
