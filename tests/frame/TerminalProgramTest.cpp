// The terminal program against the data server, both as child processes: a first run logs in through
// the form and saves the account with auto-login; a later run with --png logs in by itself and draws
// the main window after the login.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "platform/graphics/Bitmap.h"
#include "tests/connect/KillProcesses.h"
#include "tests/support/PasswordPipe.h"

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

// Runs the terminal to its end (through `launcher`'s words before it when given); its exit code, -1 when
// it did not end in time or ended by a signal.
int runTerminal(const std::vector<std::string>& args, const fs::path& out, std::string* output,
                const std::vector<std::string>& launcher = {},
                const std::vector<std::string>& env = {"DISPLAY=", "WAYLAND_DISPLAY="}) {
    killtest::Child child;
    std::vector<std::string> argv = launcher;
    argv.push_back(TERMINAL_PROGRAM);
    argv.insert(argv.end(), args.begin(), args.end());
    if (!child.spawn(argv, out, env)) return -1;
    const auto status = child.wait(120s);
    *output = child.output();
    if (!status) {
        *output += "\n(did not end within 120 s)";
        return -1;
    }
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// The data server of a test, started: its "127.0.0.1:PORT", empty when it did not come up.
std::string StartServer(killtest::Server& server) {
    const uint16_t port = server.start();
    return port ? "127.0.0.1:" + std::to_string(port) : "";
}

// A terminal logged in as demo, off-screen, over `data`: true once it says it runs (within 60 s).
bool StartRunning(killtest::Child& child, const std::string& servers, const fs::path& data, const fs::path& out) {
    const testsupport::PasswordPipe password("demo");
    std::vector<std::string> argv = {TERMINAL_PROGRAM, "--server", servers, "--data-dir", data.string(), "--headless"};
    for (const auto& word : password.loginArguments("demo")) argv.push_back(word);
    return child.spawn(argv, out, {"DISPLAY=", "WAYLAND_DISPLAY="}) &&
           child.waitOutput([](const std::string& o) { return o.find("terminal: running") != std::string::npos; },
                            60s);
}

// A data folder the terminal cannot use is said with the reason and the run ends (status 1), never an
// abort. A file in its place and a path under a file stop root too (the tests run as root, whom a
// closed folder does not stop); a full and a read-only file system are mounted in a mount namespace of
// the child's own where the system allows one.
TEST(TerminalProgram, SaysWhyItCannotUseItsDataFolder) {
    Folder folder;
    fs::create_directories(folder.path / "mounted");
    std::ofstream(folder.path / "file") << "x";
    std::string output;
    const bool namespaces =
        runTerminal({"--help"}, folder.path / "probe.out", &output,
                    {"/usr/bin/unshare", "--mount", "/bin/sh", "-c", "mount -t tmpfs tmpfs \"$0\" && exec \"$@\"",
                     (folder.path / "mounted").string()}) == 0;
    struct Case {
        std::string name;
        fs::path data;
        const char* reason;
        std::string mount;  // the file system mounted on `data` first, in the child's mount namespace
    } cases[] = {
        {"file", folder.path / "file", "is not a folder", ""},
        {"under a file", folder.path / "file" / "data", "Not a directory", ""},
        {"read-only", folder.path / "mounted", "Read-only file system",
         "mount -t tmpfs -o ro tmpfs \"$0\" && exec \"$@\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.mount.empty() && !namespaces) {
            std::printf("[ SKIPPED  ] %s: no mount namespace here\n", c.name.c_str());
            continue;
        }
        const std::vector<std::string> launcher =
            c.mount.empty() ? std::vector<std::string>{}
                            : std::vector<std::string>{"/usr/bin/unshare", "--mount", "/bin/sh", "-c", c.mount,
                                                       c.data.string()};
        const fs::path png = folder.path / (c.name + ".png");
        EXPECT_EQ(runTerminal({"--server", "127.0.0.1:1", "--data-dir", c.data.string(), "--png", png.string()},
                              folder.path / (c.name + ".out"), &output, launcher),
                  1)
            << output;
        const std::string said = "terminal: the data folder cannot be used: " + c.data.string();
        const size_t at = output.find(said);
        ASSERT_NE(at, std::string::npos) << output;
        const std::string line = output.substr(at, output.find('\n', at) - at);
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_FALSE(fs::exists(png));
    }
    // A full one is no reason to end: the run says it cannot save and goes on (to the login, which finds
    // no server here).
    if (!namespaces) return;
    runTerminal({"--server", "127.0.0.1:1", "--data-dir", (folder.path / "mounted").string(), "--png",
                 (folder.path / "full.png").string()},
                folder.path / "full.out", &output,
                {"/usr/bin/unshare", "--mount", "/bin/sh", "-c",
                 "mount -t tmpfs -o size=64k tmpfs \"$0\" && { head -c 1048576 /dev/zero > \"$0/fill\" 2>/dev/null; "
                 "exec \"$@\"; }",
                 (folder.path / "mounted").string()});
    EXPECT_EQ(output.find("the data folder cannot be used"), std::string::npos) << output;
    const size_t at = output.find("terminal: the data folder is full, nothing can be saved until there is space: ");
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_NE(output.find("No space left on device", at), std::string::npos) << output;
}

// One terminal per data folder: a second start is told the folder is in use and by which process, and
// ends; the lock goes with the first however it ends, and the next start runs.
TEST(TerminalProgram, ASecondTerminalOnOneDataFolderIsTurnedAwayWhileTheFirstRuns) {
    Folder folder;
    killtest::Server server(DATASERVER_PROGRAM, folder.path / "server");
    const std::string servers = StartServer(server);
    ASSERT_NE(servers, "");
    const std::string data = (folder.path / "data").string();
    killtest::Child first;
    ASSERT_TRUE(StartRunning(first, servers, data, folder.path / "first.out"))
        << "the first terminal did not run within 60 s: " << first.output();
    std::string output;
    const fs::path png = folder.path / "second.png";
    EXPECT_EQ(runTerminal({"--server", servers, "--data-dir", data, "--png", png.string()},
                          folder.path / "second.out", &output),
              1)
        << output;
    EXPECT_NE(output.find("is in use by another terminal (process " + std::to_string(first.pid()) + ")"),
              std::string::npos)
        << output;
    EXPECT_FALSE(fs::exists(png));
    first.kill(SIGKILL);
    EXPECT_EQ(runTerminal({"--server", servers, "--data-dir", data, "--png", png.string()},
                          folder.path / "third.out", &output),
              0)
        << output;
    EXPECT_TRUE(fs::exists(png)) << output;
}

TEST(TerminalProgram, LogsInOnceThenDrawsTheMainWindowWithTheSavedAccount) {
    Folder folder;
    killtest::Server server(DATASERVER_PROGRAM, folder.path / "server");
    const std::string servers = StartServer(server);
    ASSERT_NE(servers, "");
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

    // A password on the command line logs in this once: nothing is kept, so the next start has no
    // account to log in with.
    const std::string once = (folder.path / "once").string();
    ASSERT_EQ(runTerminal({"--server", servers, "--data-dir", once, "--login", "demo:demo", "--png",
                           (folder.path / "once.png").string()},
                          folder.path / "once.out", &output),
              0)
        << output;
    EXPECT_EQ(runTerminal({"--server", servers, "--data-dir", once, "--png", (folder.path / "again.png").string()},
                          folder.path / "again.out", &output),
              1)
        << output;
    EXPECT_NE(output.find("no saved auto-login account"), std::string::npos) << output;

    // One read from standard input is kept with auto-login, as the login form's box would.
    const fs::path first = folder.path / "first.png";
    std::ofstream(folder.path / "password") << "demo\n";
    ASSERT_EQ(runTerminal({"--server", servers, "--data-dir", data, "--login", "demo", "--password-stdin", "--png",
                           first.string()},
                          folder.path / "first.out", &output,
                          {"/bin/sh", "-c", "exec \"$0\" \"$@\" < \"" + (folder.path / "password").string() + "\""}),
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
    // Probes (red in the low byte): the close button is red; the title area is not the page; tabs are
    // shown, so the tab strip lies between the title area and the page.
    auto channel = [&](int x, int y, int shift) { return (picture->pixel(x, y) >> shift) & 0xFFu; };
    EXPECT_GT(channel(17, 18, 0), 180u) << "close button red";
    EXPECT_LT(channel(17, 18, 8), 140u) << "close button red";
    const uint32_t page = picture->pixel(1000, 500) & 0xFFFFFFu;
    EXPECT_NE(picture->pixel(1000, 5) & 0xFFFFFFu, page) << "the title area";
    // The home page (the watch list) begins with its own sector bar (#202328 in the default dark
    // colour scheme), below the strip.
    int sectorBar = -1;
    for (int y = 30; y < 160 && sectorBar < 0; ++y)
        if ((picture->pixel(1000, y) & 0xFFFFFFu) == 0x282320u) sectorBar = y;
    EXPECT_GT(sectorBar, 60) << "no tab strip above the page";
}

// The files under a folder with this name.
std::vector<fs::path> FindFiles(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == name) found.push_back(it->path());
    return found;
}

// A SIGTERM or SIGINT ends a running terminal the way a confirmed quit does, without asking: the
// window layout is written, once.
TEST(TerminalProgram, ASignalEndsTheRunWithTheLayoutSavedOnce) {
    Folder folder;
    killtest::Server server(DATASERVER_PROGRAM, folder.path / "server");
    const std::string servers = StartServer(server);
    ASSERT_NE(servers, "");
    for (int signal : {SIGTERM, SIGINT}) {
        const std::string name = signal == SIGTERM ? "term" : "int";
        SCOPED_TRACE(name);
        const fs::path data = folder.path / name;
        killtest::Child child;
        ASSERT_TRUE(StartRunning(child, servers, data, folder.path / (name + ".out"))) << child.output();
        ::kill(child.pid(), signal);
        const auto status = child.wait(60s);
        ASSERT_TRUE(status) << child.output();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << child.output();
        EXPECT_NE(child.output().find("the program ends (exit task ran 1 time)"), std::string::npos)
            << child.output();
        const auto sessions = FindFiles(data, "appsession.xml");
        ASSERT_EQ(sessions.size(), 1u) << child.output();
        std::ifstream in(sessions[0]);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("<window id=\"1\""), std::string::npos) << text;
    }
}

// A running terminal's threads say what they do (ps -L, top -H, a debugger), not all the program's name.
TEST(TerminalProgram, ItsThreadsCarryNames) {
    Folder folder;
    killtest::Server server(DATASERVER_PROGRAM, folder.path / "server");
    const std::string servers = StartServer(server);
    ASSERT_NE(servers, "");
    killtest::Child child;
    ASSERT_TRUE(StartRunning(child, servers, folder.path / "data", folder.path / "run.out")) << child.output();
    const std::string program = fs::path(TERMINAL_PROGRAM).filename().string().substr(0, 15);
    // A thread being born carries its creator's name until the creator names it: looked at a few times.
    std::multiset<std::string> names;
    for (int look = 0; look < 40; ++look) {
        names.clear();
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(child.pid()) + "/task")) {
            std::ifstream in(task.path() / "comm");
            std::string name;
            std::getline(in, name);
            names.insert(name);
        }
        if (names.count(program) == 1) break;
        std::this_thread::sleep_for(50ms);  // another process's threads: nothing to wait on
    }
    std::string all;
    for (const auto& name : names) all += name + ", ";
    for (const char* expected : {"net", "recv", "send", "app", "timer", "log"})
        EXPECT_EQ(names.count(expected), 1u) << expected << " in " << all;
    EXPECT_EQ(names.count(program), 1u) << "only the main thread: " << all;
}

// Without a saved account off-screen nobody can type: the login page is drawn, or with --native-login
// the compiled form.
TEST(TerminalProgram, WithoutASavedAccountDrawsTheLoginPageOrForm) {
    Folder folder;
    struct Case {
        bool native;
        int width, height;
    } cases[] = {{false, 651, 432}, {true, 1000, 520}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.native);
        std::string output;
        const std::string name = c.native ? "form" : "page";
        const fs::path png = c.native ? folder.path / "form.png" : fs::path(HX_KIT_OUTPUT_DIR) / "terminal-login.png";
        fs::remove(png);
        std::vector<std::string> args = {"--server", "127.0.0.1:1", "--data-dir",
                                         (folder.path / ("data-" + name)).string(), "--png", png.string()};
        if (c.native) args.push_back("--native-login");
        // No server is needed: nothing logs in.
        EXPECT_EQ(runTerminal(args, folder.path / (name + ".out"), &output), 1) << output;
        auto picture = platform::Bitmap::readPNG(png);
        ASSERT_NE(picture, nullptr) << output;
        EXPECT_EQ(picture->width(), c.width);
        EXPECT_GE(picture->height(), c.height);
    }
}

// The libraries that load when first needed (the web view's engine with GTK, HTTP, the screen) are not
// in an off-screen terminal when its login window is drawn.
TEST(TerminalProgram, DrawsItsLoginWindowWithoutTheLibrariesLoadedOnDemand) {
    Folder folder;
    fs::create_directories(folder.path);  // the child's output file goes there
    killtest::Child child;
    ASSERT_TRUE(child.spawn({TERMINAL_PROGRAM, "--headless", "--print-drawn", "--data-dir", (folder.path / "data").string()},
                            folder.path / "out", {"DISPLAY=", "WAYLAND_DISPLAY="}));
    ASSERT_TRUE(child.waitOutput(
        [](const std::string& o) { return o.find("the login window was drawn") != std::string::npos; }, 60s))
        << child.output();
    std::ifstream maps("/proc/" + std::to_string(child.pid()) + "/maps");
    std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    child.kill(SIGKILL);
    ASSERT_NE(mapped.find("libjavascriptcoregtk"), std::string::npos) << "maps not read: " << mapped.size();
    for (const char* library : {"hxwebengine", "libwebkit2gtk", "libgtk-3", "libsoup", "libcurl", "libSDL2"})
        EXPECT_EQ(mapped.find(library), std::string::npos) << library << " is mapped at start-up";
}

// A display with no SDL library to reach it (here an unusable file the loader finds first under its
// name) ends the run with one line saying why: never a crash, never a terminal nobody can see.
TEST(TerminalProgram, SaysWhyItCannotReachTheDisplay) {
    Folder folder;
    fs::create_directories(folder.path / "lib");
    std::ofstream(folder.path / "lib" / "libSDL2-2.0.so.0");
    std::string output;
    EXPECT_EQ(runTerminal({"--server", "127.0.0.1:1", "--data-dir", (folder.path / "data").string()},
                          folder.path / "out", &output, {},
                          {"DISPLAY=:99", "WAYLAND_DISPLAY=", "LD_LIBRARY_PATH=" + (folder.path / "lib").string()}),
              1)
        << output;
    EXPECT_NE(output.find("terminal: windows cannot be shown: SDL cannot be loaded: "), std::string::npos) << output;
    EXPECT_NE(output.find("libSDL2-2.0.so.0"), std::string::npos) << output;
}

}  // namespace

namespace {

// The terminal's log in its data folder, all files.
std::string terminalLog(const fs::path& data) {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(data / "log", ec)) {
        std::ifstream in(e.path(), std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

// A new user's first start, the home page drawn, and then the pages with an embedded list, charts
// waiting for their answers and news rows without pictures: the log says no failure for any of these
// normal states.
TEST(TerminalProgram, ANewUsersStartAndPagesLogNoFailureForNormalStates) {
    Folder folder;
    killtest::Server server(DATASERVER_PROGRAM, folder.path / "server");
    const std::string servers = StartServer(server);
    ASSERT_FALSE(servers.empty());
    const fs::path data = folder.path / "data";
    std::string output;
    ASSERT_EQ(runTerminal({"--server", servers, "--data-dir", data.string(), "--login", "demo:demo", "--png",
                           (folder.path / "home.png").string()},
                          folder.path / "home.out", &output),
              0)
        << output;
    for (const char* page : {"market/overview", "news/newslist", "f5/kline"}) {
        ASSERT_EQ(runTerminal({"--server", servers, "--data-dir", data.string(), "--page", page, "--png",
                               (folder.path / "page.png").string()},
                              folder.path / "page.out", &output),
                  0)
            << page << "\n" << output;
    }
    const std::string log = terminalLog(data);
    ASSERT_NE(log.find("页面加载"), std::string::npos) << "no start-up log in " << data;
    for (const char* noise : {"userdb.user/chartdrawer", "错误！！！state", "编译失败", "设置值异常", "反序列化路径错误",
                              "code=6"}) {
        size_t at = log.find(noise);
        EXPECT_EQ(at, std::string::npos)
            << noise << " in: " << (at == std::string::npos ? "" : log.substr(log.rfind('\n', at) + 1, 300));
    }
}

}  // namespace
