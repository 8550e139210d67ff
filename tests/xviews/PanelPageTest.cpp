// A page with a data panel shown by the terminal program (`terminal --page`) against the data server,
// both child processes: the panel's first answer lays out one cell per field, 20 points apart, and the
// picture shows captions and values on the light ground.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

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

TEST(PanelPage, TheTerminalShowsAPanelOfTheQuoteRow) {
    Folder folder;
    fs::create_directories(folder.path / "server" / "cache");
    killtest::Child server;
    ASSERT_TRUE(server.spawn({DATASERVER_PROGRAM, "--port", "0", "--data", (folder.path / "server").string(),
                              "--pages", HX_XVIEWS_PAGES, "--generate", "40", "--sim-period", "0"},
                             folder.path / "server.out", {"XDG_CACHE_HOME=" + (folder.path / "server" / "cache").string()}));
    const std::string mark = "listening on 127.0.0.1 port ";
    std::string text;
    ASSERT_TRUE(server.waitOutput(
        [&](const std::string& t) {
            text = t;
            const size_t at = t.find(mark);
            return at != std::string::npos && t.find('\n', at) != std::string::npos;
        },
        60s))
        << text;
    const std::string port = text.substr(text.find(mark) + mark.size());
    const fs::path png = fs::path(HX_TEST_OUTPUT_DIR) / "xviews-panel-page.png";
    fs::create_directories(png.parent_path());
    fs::remove(png);
    killtest::Child terminal;
    ASSERT_TRUE(terminal.spawn({TERMINAL_PROGRAM, "--server", "127.0.0.1:" + std::to_string(std::stoi(port)),
                                "--data-dir", (folder.path / "data").string(), "--login", "demo:demo", "--page",
                                "xviews/panel", "--png", png.string()},
                               folder.path / "terminal.out", {"DISPLAY=", "WAYLAND_DISPLAY="}));
    const auto status = terminal.wait(120s);
    ASSERT_TRUE(status) << terminal.output();
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << terminal.output();
    auto picture = platform::Bitmap::readPNG(png);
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

}  // namespace
