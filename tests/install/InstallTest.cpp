// The programs where a user puts them: `cmake --install` into a temporary prefix (DESTDIR) gives a
// data server and a terminal that draw the main window from the installed files alone, with a desktop
// entry and AppStream metainfo that pass their validators; a build tree moved elsewhere still runs, and
// whatever of it is missing is said with its path and a non-zero exit, never a success line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "tests/connect/KillProcesses.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Folder {
    fs::path path = fs::temp_directory_path() / ("hx-install-" + std::to_string(std::random_device{}()));
    Folder() { fs::create_directories(path); }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

struct Ended {
    int status = -1;  // the exit code; -1 when it did not end in time or ended by a signal
    std::string output;
};

Ended runToEnd(const std::vector<std::string>& argv, const fs::path& out, const std::vector<std::string>& env = {}) {
    killtest::Child child;
    Ended ended;
    if (!child.spawn(argv, out, env)) return ended;
    const auto status = child.wait(120s);
    ended.output = child.output();
    if (status && WIFEXITED(*status)) ended.status = WEXITSTATUS(*status);
    return ended;
}

// The terminal of `bin` off-screen against `servers`, drawing the main window into `png`.
Ended drawMainWindow(const fs::path& terminal, const std::string& servers, const fs::path& folder,
                     const std::string& name) {
    return runToEnd({terminal.string(), "--server", servers, "--data-dir", (folder / (name + "-data")).string(),
                     "--login", "demo:demo", "--png", (folder / (name + ".png")).string()},
                    folder / (name + ".out"), {"DISPLAY=", "WAYLAND_DISPLAY="});
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Install, TheInstalledProgramsDrawTheMainWindowFromTheInstalledFiles) {
    Folder folder;
    const fs::path destdir = folder.path / "root";
    const Ended install = runToEnd({HX_CMAKE_COMMAND, "--install", HX_BUILD_DIR}, folder.path / "install.out",
                                   {"DESTDIR=" + destdir.string()});
    ASSERT_EQ(install.status, 0) << install.output;
    const fs::path prefix = destdir / fs::path(HX_INSTALL_PREFIX).relative_path();
    const fs::path bin = prefix / HX_INSTALL_BINDIR, share = prefix / HX_INSTALL_DATADIR;
    for (const fs::path& file :
         {bin / "halvex-terminal", bin / "halvex-dataserver", prefix / HX_INSTALL_MODULE_DIR / "hxwebengine.so",
          share / "halvex-terminal/resources/setting/login/login.xml",
          share / "halvex-terminal/pages/etc/pages/monitor_06/monitor_06.xml", share / "man/man1/halvex-terminal.1",
          share / "man/man1/halvex-dataserver.1", share / "icons/hicolor/scalable/apps/halvex-terminal.svg",
          share / "icons/hicolor/48x48/apps/halvex-terminal.png", share / "icons/hicolor/256x256/apps/halvex-terminal.png",
          prefix / "lib/systemd/user/halvex-dataserver.service", share / "doc/halvex-terminal/copyright"})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;

#ifndef HX_SANITIZED_BUILD
    // Nothing of the build machine: the programs find their files relative to themselves.
    for (const fs::path& program : {bin / "halvex-terminal", bin / "halvex-dataserver"}) {
        const std::string bytes = readAll(program);
        EXPECT_EQ(bytes.find(HX_SOURCE_DIR), std::string::npos) << program << " names the source tree";
        EXPECT_EQ(bytes.find(HX_BUILD_DIR), std::string::npos) << program << " names the build tree";
    }
#endif

    const fs::path desktop = share / "applications/halvex-terminal.desktop";
    const Ended entry = runToEnd({"/usr/bin/desktop-file-validate", desktop.string()}, folder.path / "desktop.out");
    EXPECT_EQ(entry.status, 0) << entry.output;
    EXPECT_EQ(entry.output, "");
    EXPECT_NE(readAll(desktop).find("\nStartupWMClass=halvex-terminal\n"), std::string::npos);
    const Ended metainfo = runToEnd({"/usr/bin/appstreamcli", "validate", "--no-net", "--pedantic",
                                     (share / "metainfo/halvex-terminal.metainfo.xml").string()},
                                    folder.path / "metainfo.out");
    EXPECT_EQ(metainfo.status, 0) << metainfo.output;

    killtest::Server server((bin / "halvex-dataserver").string(), folder.path / "server");
    const uint16_t port = server.start();
    ASSERT_NE(port, 0) << readAll(folder.path / "server/server-1.out");
    const Ended drawn = drawMainWindow(bin / "halvex-terminal", "127.0.0.1:" + std::to_string(port), folder.path, "main");
    EXPECT_EQ(drawn.status, 0) << drawn.output;
    EXPECT_NE(drawn.output.find("the main window was drawn to"), std::string::npos) << drawn.output;
    EXPECT_GT(fs::file_size(folder.path / "main.png"), 10000u);
}

// The build tree's programs and their files (the layout that the install's mirrors) where they would be
// after the tree moved; hard links where the file system allows them.
fs::path moveBuildTree(const fs::path& to) {
    const fs::path build = HX_BUILD_DIR;
    auto place = [&](const fs::path& from) {
        const fs::path target = to / fs::relative(from, build);
        fs::create_directories(target.parent_path());
        std::error_code ec;
        fs::copy(from, target, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
        if (ec) fs::copy(from, target, fs::copy_options::recursive);
    };
    place(TERMINAL_PROGRAM);
    place(DATASERVER_PROGRAM);
    place(HX_STAGED_SHARE_DIR);
    place(fs::path(HX_STAGED_MODULE_DIR) / "hxwebengine.so");
    return to;
}

TEST(Install, AMovedBuildTreeRunsOrSaysWhatItLacks) {
    Folder folder;
    const fs::path build = HX_BUILD_DIR;
    const fs::path tree = moveBuildTree(folder.path / "moved");
    const fs::path terminal = tree / fs::relative(TERMINAL_PROGRAM, build);
    const fs::path dataserver = tree / fs::relative(DATASERVER_PROGRAM, build);
    const fs::path share = tree / fs::relative(HX_STAGED_SHARE_DIR, build);
    const fs::path module = tree / fs::relative(HX_STAGED_MODULE_DIR, build) / "hxwebengine.so";

    killtest::Server server(dataserver.string(), folder.path / "server");
    const uint16_t port = server.start();
    ASSERT_NE(port, 0) << readAll(folder.path / "server/server-1.out");
    const std::string servers = "127.0.0.1:" + std::to_string(port);
    const Ended moved = drawMainWindow(terminal, servers, folder.path, "moved");
    EXPECT_EQ(moved.status, 0) << moved.output;

    // A server whose page library is empty: the pages the main window shows are missing, and the picture
    // of "页面不存在" is no success.
    fs::create_directories(folder.path / "empty-library");
    killtest::Child empty;
    fs::create_directories(folder.path / "empty-server");
    ASSERT_TRUE(empty.spawn({dataserver.string(), "--port", "0", "--data", (folder.path / "empty-server").string(),
                             "--generate", "40", "--sim-period", "0", "--pages", (folder.path / "empty-library").string()},
                            folder.path / "empty-server.out"));
    ASSERT_TRUE(empty.waitOutput([](const std::string& o) { return o.find("listening on 127.0.0.1 port ") != std::string::npos; },
                                 60s))
        << empty.output();
    const std::string emptyOutput = empty.output();
    const std::string emptyPort = emptyOutput.substr(emptyOutput.find("port ", emptyOutput.find("listening")) + 5);
    const Ended lacking = drawMainWindow(terminal, "127.0.0.1:" + emptyPort.substr(0, emptyPort.find('\n')),
                                         folder.path, "lacking");
    EXPECT_EQ(lacking.status, 1) << lacking.output;
    EXPECT_NE(lacking.output.find("the main window shows pages the page library lacks ("), std::string::npos)
        << lacking.output;
    EXPECT_NE(lacking.output.find("etc/pages/monitor_06/monitor_06.xml"), std::string::npos) << lacking.output;
    EXPECT_EQ(lacking.output.find("the main window was drawn to"), std::string::npos) << lacking.output;

    // Each missing part is named with its path; the run ends with status 1 before it starts anything.
    struct Case {
        const char* what;
        fs::path removed;
        bool server;  // the data server needs it (else the terminal)
        std::string said;
    } const cases[] = {
        {"resources", share / "resources", false, "the resources folder " + (share / "resources").string() + " is missing"},
        {"web engine", module, false, "the web engine " + module.string() + " is missing"},
        {"page library", share / "pages", true, "the shipped page library " + (share / "pages").string() + " is missing"},
    };
    fs::create_directories(folder.path / "fresh");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path aside = c.removed.string() + ".aside";
        fs::rename(c.removed, aside);
        const Ended ended =
            c.server ? runToEnd({dataserver.string(), "--port", "0", "--data", (folder.path / "fresh").string()},
                                folder.path / "fresh.out")
                     : drawMainWindow(terminal, servers, folder.path, std::string("without-") + c.what);
        fs::rename(aside, c.removed);
        EXPECT_EQ(ended.status, 1) << ended.output;
        EXPECT_NE(ended.output.find(c.said), std::string::npos) << ended.output;
        EXPECT_EQ(ended.output.find("listening on"), std::string::npos) << ended.output;
        EXPECT_EQ(ended.output.find("the main window was drawn"), std::string::npos) << ended.output;
    }
}

}  // namespace
