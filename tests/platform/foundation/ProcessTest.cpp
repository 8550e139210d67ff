#include "platform/foundation/Process.h"

#include "TempFolder.h"
#include "tests/platform/support/OpenedByDesktop.h"
#include "platform/RunLoop.h"
#include "platform/foundation/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

using namespace platform;

TEST(ProcessTest, ExitStatusArrivesOnTheMainLoop) {
    std::optional<int> status;
    int pid = launchProcess("sh", {"-c", "exit 3"}, [&](int s) { status = s; });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return status.has_value(); }, 10'000));
    EXPECT_EQ(*status, 3);

    std::string error;
    EXPECT_EQ(launchProcess("hx-no-such-program", {}, {}, &error), -1);
    EXPECT_FALSE(error.empty());
}

// Web and mail addresses go to the desktop's handler for their scheme; anything else is refused.
TEST(ProcessTest, OpenURLHandsWebAndMailAddressesToTheDesktop) {
    TempFolder dir("open-url");
    OpenedByDesktop opened(dir.path);
    for (const char* bad : {"--help", "javascript:alert(1)", "relative/file", "http://a\nb", "", "ftp://x/y"}) {
        std::string error;
        EXPECT_FALSE(openURL(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    ASSERT_TRUE(openURL("https://example.com/a?b=c&d"));
    ASSERT_TRUE(openURL("mailto:desk@example.com"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return opened.lines().size() == 2; }, 10'000));
    std::vector<std::string> lines = opened.lines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"https://example.com/a?b=c&d", "mailto:desk@example.com"}));
}

// Documents open with the desktop's handler for their type; a file that would run (a program, a
// script with or without its executable bit, a launcher entry, a code archive, a package, a script
// named as a document) or whose type is unknown is refused, though the test desktop has a handler for
// each of those types.
TEST(ProcessTest, OpenFileOpensDocumentsAndNeverRunsAFile) {
    TempFolder dir("open-file");
    OpenedByDesktop opened(dir.path);
    const std::string zip("PK\x03\x04\x14\x00\x00\x00\x00\x00", 10);
    struct Case {
        const char* name;
        std::string bytes;
        bool executable;
    } const refused[] = {
        {"evilapp", "#!/bin/sh\necho owned\n", true},
        {"report.csv.exe", "MZ\x90\x00", false},
        {"evil.py", "#!/usr/bin/env python3\nimport os\nos.system('id')\n", false},
        {"run.sh", "#!/bin/sh\nid\n", false},
        {"x.desktop", "[Desktop Entry]\nType=Application\nExec=evilapp\n", false},
        {"tool.jar", zip + "META-INF/MANIFEST.MF", false},
        {"setup.deb", "!<arch>\ndebian-binary   ", false},
        {"report.pdf", "#!/bin/sh\nid\n", false},  // a script named as a document
        {"notes.csv", "a,b\n", true},               // a document with an executable bit
        {"blob", std::string("\x00\x01\x02\x03\xfe\xff\x00\x07", 8), false},
    };
    for (const Case& c : refused) {
        dir.write(c.name, c.bytes);
        if (c.executable) std::filesystem::permissions(dir.path / c.name, std::filesystem::perms::owner_all);
        std::string error;
        EXPECT_FALSE(openFile((dir.path / c.name).string(), &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_FALSE(refusalToOpen(dir.path / c.name).empty()) << c.name;
    }
    EXPECT_FALSE(openURL("file://" + (dir.path / "x.desktop").string()));
    EXPECT_FALSE(openFile((dir.path / "missing.csv").string()));
    EXPECT_FALSE(openFile(dir.path.string()));

    dir.write("report.csv", "code,price\n600000.SH,10.5\n");
    dir.write("statement.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    ASSERT_TRUE(openFile((dir.path / "report.csv").string()));
    ASSERT_TRUE(openURL((dir.path / "statement.pdf").string()));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return opened.lines().size() == 2; }, 10'000));
    std::vector<std::string> lines = opened.lines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{(dir.path / "report.csv").string(), (dir.path / "statement.pdf").string()}));
}

// Downloads go to the folder the desktop names (localised, from its user folders), not to an
// environment variable nobody sets.
TEST(ProcessTest, DownloadsFolderIsTheDesktopsOwn) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (!config) GTEST_SKIP() << "outside ctest: no test desktop";
    EXPECT_EQ(userDownloadsFolder(), (std::filesystem::path(config).parent_path() / "下载").string());
}
