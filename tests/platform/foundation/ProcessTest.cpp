#include "platform/foundation/Process.h"

#include "TempFolder.h"
#include "platform/RunLoop.h"
#include "platform/foundation/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST(ProcessTest, OpenURLHandsOnlyURLsAndPathsToXdgOpen) {
    TempFolder dir("xdg");
    auto log = dir.path / "opened";
    auto script = dir.path / "xdg-open";
    ASSERT_TRUE(writeFileAtomically(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log.string() + "'\n"));
    ::chmod(script.c_str(), 0755);
    std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (dir.path.string() + ":" + oldPath).c_str(), 1);

    for (const char* bad : {"--help", "javascript:alert(1)", "relative/file", "http://a\nb", ""}) {
        std::string error;
        EXPECT_FALSE(openURL(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(openURL("https://example.com/a?b=c&d"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return std::filesystem::exists(log) && readWholeFile(log)->size() > 0; }, 10'000));
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(*readWholeFile(log), "https://example.com/a?b=c&d\n");
}
