// The terminal program against the data server, both as child processes: a first run logs in through
// the form and saves the account with auto-login; a later run with --png logs in by itself and draws
// the main window after the login.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/graphics/Bitmap.h"
#include "tests/connect/KillProcesses.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Folder {
    fs::path path = fs::temp_directory_path() / ("hx-terminal-" + std::to_string(std::random_device{}()));
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Runs the terminal to its end; its exit code, -1 when it did not end in time.
int runTerminal(const std::vector<std::string>& args, const fs::path& out, std::string* output) {
    killtest::Child child;
    std::vector<std::string> argv = {TERMINAL_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!child.spawn(argv, out, {"DISPLAY=", "WAYLAND_DISPLAY="})) return -1;
    const auto status = child.wait(120s);
    *output = child.output();
    if (!status) return -1;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

TEST(TerminalProgram, LogsInOnceThenDrawsTheMainWindowWithTheSavedAccount) {
    Folder folder;
    killtest::Server server(DATASERVER_PROGRAM, folder.path / "server");
    const uint16_t port = server.start();
    ASSERT_NE(port, 0);
    const std::string servers = "127.0.0.1:" + std::to_string(port);
    const std::string data = (folder.path / "data").string();
    std::string output;

    // A refused login is told and ends the run; nothing is drawn.
    const fs::path refused = folder.path / "refused.png";
    EXPECT_EQ(runTerminal({"--server", servers, "--data-dir", (folder.path / "other").string(), "--login",
                           "demo:wrong", "--png", refused.string()},
                          folder.path / "refused.out", &output),
              1)
        << output;
    EXPECT_NE(output.find("您登录失败，原因是“"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(refused));

    const fs::path first = folder.path / "first.png";
    ASSERT_EQ(runTerminal(
                  {"--server", servers, "--data-dir", data, "--login", "demo:demo", "--png", first.string()},
                  folder.path / "first.out", &output),
              0)
        << output;
    EXPECT_TRUE(fs::exists(fs::path(data) / "LoginConfig.xml")) << output;

    const fs::path second = fs::path(HX_KIT_OUTPUT_DIR) / "terminal.png";
    fs::create_directories(second.parent_path());
    fs::remove(second);
    ASSERT_EQ(runTerminal({"--server", servers, "--data-dir", data, "--png", second.string()},
                          folder.path / "second.out", &output),
              0)
        << output;
    EXPECT_NE(output.find("the main window was drawn to"), std::string::npos) << output;
    auto picture = platform::Bitmap::readPNG(second);
    ASSERT_NE(picture, nullptr);
    EXPECT_GE(picture->width(), 640);
    EXPECT_GE(picture->height(), 500);
}

TEST(TerminalProgram, WithoutASavedAccountDrawsTheLoginForm) {
    Folder folder;
    std::string output;
    const fs::path png = folder.path / "form.png";
    // No server is needed: nothing logs in.
    EXPECT_EQ(runTerminal({"--server", "127.0.0.1:1", "--data-dir", (folder.path / "data").string(), "--png",
                           png.string()},
                          folder.path / "form.out", &output),
              1)
        << output;
    auto picture = platform::Bitmap::readPNG(png);
    ASSERT_NE(picture, nullptr) << output;
    EXPECT_EQ(picture->width(), 1000);
    EXPECT_EQ(picture->height(), 520);
}

}  // namespace
