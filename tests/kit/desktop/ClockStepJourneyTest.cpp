// The wall clock of the terminal and of the data server steps (an NTP correction after a suspend, a
// virtual machine's clock sync): forward by 40 s and by 2 h, then back by 1 h, through libfaketime
// preloaded into both programs (the monotonic clock untouched). After each step the quote list keeps
// moving, and at the end no link was dropped and nothing was closed as idle.
#include <filesystem>
#include <fstream>

#include "tests/kit/desktop/DesktopJourney.h"

namespace desktoptest {
namespace {

const char* const kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";
#ifdef HX_ASAN_RUNTIME
// A sanitized program's runtime is its first library, before anything preloaded.
const std::string kPreload = std::string(HX_ASAN_RUNTIME) + ":" + kFakeTime;
#else
const std::string kPreload = kFakeTime;
#endif

// How many of `seconds` captures a second apart differ from the one before inside `region`.
int movesWithin(kit::desktop::Journey& journey, Rect region, int seconds) {
    Shot before = journey.last();
    int moves = 0;
    for (int i = 0; i < seconds; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (!journey.waitFor("a capture", [](const Shot&) { return true; }, 1000)) continue;
        const Shot now = journey.last();
        if (now.differing(before, region) > 20) ++moves;
        before = now;
    }
    return moves;
}

TEST(DesktopClockStep, TheQuoteListKeepsMovingAndNoLinkDrops) {
    if (!std::filesystem::exists(kFakeTime)) GTEST_SKIP() << "libfaketime is not installed (scripts/install-deps)";
    const std::filesystem::path offsetFile =
        std::filesystem::temp_directory_path() / ("hx-clockstep-" + std::to_string(::getpid()));
    std::ofstream(offsetFile) << "+0\n";
    auto stepTo = [&](const std::string& offset) { std::ofstream(offsetFile, std::ios::trunc) << offset << "\n"; };
    // The offset file is read again once a second.
    const std::map<std::string, std::string> faked = {{"LD_PRELOAD", kPreload},
                                                      {"FAKETIME_TIMESTAMP_FILE", offsetFile.string()},
                                                      {"FAKETIME_CACHE_DURATION", "1"},
                                                      {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}};
    Desktop desktop("clockstep", faked);
    ASSERT_EQ(desktop.problem(), "");
    auto& journey = desktop.journey();
    ASSERT_TRUE(desktop.startTerminal({"--login", "demo:demo"}, faked)) << desktop.problem();
    ASSERT_TRUE(journey.waitFor("the main window", mainWindowUp, 60000)) << desktop.terminal().log();
    const Shot first = journey.snap("main-window");
    const Rect pageArea(80, 80, first.width - 100, first.height - 140);
    // The navigation bar's 行情 opens the quote list.
    desktop.input().click({33, 120});
    ASSERT_TRUE(journey.waitForChange("the quote list", first, pageArea)) << desktop.terminal().log();
    ASSERT_GE(movesWithin(journey, pageArea, 10), 4) << "the list does not move before any step";
    journey.snap("moving");

    struct Step {
        const char* name;
        const char* offset;  // from the real time
    } steps[] = {{"forward-40s", "+40"}, {"forward-2h", "+7240"}, {"back-1h", "+3640"}};
    for (const Step& step : steps) {
        stepTo(step.offset);
        // Longer than the tunnels' receive check (5 s) and the server's idle check, so that a time-out
        // taken on the wall clock shows.
        const int moves = movesWithin(journey, pageArea, 20);
        journey.snap(step.name);
        EXPECT_GE(moves, 8) << step.name << ": the quote list stood still";
    }
    std::filesystem::remove(offsetFile);
    const std::string server = desktop.serverLog();
    EXPECT_EQ(server.find(" ends: "), std::string::npos) << server;
    EXPECT_TRUE(desktop.terminal().running()) << desktop.terminal().log();
}

}  // namespace
}  // namespace desktoptest
