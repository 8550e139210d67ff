/*
 * Checks the log's line format, file rolling, size caps, per-source limits, stderr fallback and
 * crash ending by reading back what was written. Some tests drive the process-wide AppLog between
 * start and stop; the rolling and cap tests put a RollingFileSink behind a plain spdlog logger.
 * Where time matters the clock is a variable that the test moves forward, so nothing waits for a
 * real day or second. Tests that read AppLog's output stop it first, except the one that polls a
 * running log and the one whose child process crashes.
 */
#include "platform/AppLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <fstream>
#include <regex>
#include <sstream>

#include <spdlog/logger.h>

#include "platform/RollingFileSink.h"

using namespace platform;

namespace {

// A fresh folder under the temporary directory, removed with everything in it when the test ends.
class FreshDir {
  public:
    // Clears what an earlier run left but does not create the folder: one test needs the path free
    // to put a regular file there. The process id keeps parallel runs apart.
    explicit FreshDir(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() /
                 ("hx-applog-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(m_path);
    }
    // The error_code overload reports failure without throwing, as an exception leaving a
    // destructor would end the whole test run.
    ~FreshDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // A copy's destructor would delete the folder while the original still uses it.
    FreshDir(const FreshDir&) = delete;
    FreshDir& operator=(const FreshDir&) = delete;
    operator const std::filesystem::path&() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Logs from inside a member function, so the line must carry this class's name, the object's
// address and the method's name.
struct Quote {
    void refresh() { HXLOG("loaded {} rows of {}", 3, "600000.SH"); }
};

TEST(AppLogTest, LinesBeginWithClassAddressAndMethod) {
    FreshDir folder("format");
    const std::filesystem::path& dir = folder;
    AppLog::Options options;
    options.directory = dir;
    options.baseName = "app";
    AppLog::start(options);
    Quote q;
    q.refresh();
    HXLOG_AS("ZEUIPage", nullptr, "页面 {}", "打开");
    AppLog::stop();

    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string text = readAll(files[0]);
    std::ostringstream addr;
    addr << static_cast<const void*>(&q);
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} Quote )" + addr.str() +
                         R"( : refresh loaded 3 rows of 600000\.SH\n)")))
        << text;
    // A null object prints as 0x0, and TestBody is the name of the function that gtest makes of a
    // TEST body.
    EXPECT_NE(text.find("ZEUIPage 0x0 : TestBody 页面 打开\n"), std::string::npos) << text;
    std::filesystem::remove_all(dir);
}

TEST(AppLogTest, PrefixNamesAMissingClassAsNull) {
    EXPECT_EQ(AppLog::prefix("", nullptr, "m"), "(null) 0x0 : m ");
    EXPECT_EQ(AppLog::className(typeid(RollingFileSink)), "RollingFileSink");
}

TEST(AppLogTest, RollsEveryPeriodAndKeepsTheNewestFiles) {
    FreshDir folder("roll");
    const std::filesystem::path& dir = folder;
    std::atomic<int64_t> now{1'700'000'000};
    auto sink = std::make_shared<RollingFileSink>(dir, "app", 86400, 3, [&] { return now.load(); });
    spdlog::logger logger("roll-test", sink);
    logger.set_pattern("%v");

    std::vector<std::filesystem::path> opened;
    // Each round moves the clock 86399 + 1 = 86400 seconds, so the next one starts exactly a
    // period later. The start value is 22:13:20 UTC, so midnight passes before the "late" line;
    // that it stays in the same file shows that files do not roll by calendar day.
    for (int day = 0; day < 5; ++day) {
        logger.info("day {}", day);
        logger.flush();
        opened.push_back(sink->currentFile());
        now += 86399;  // not yet a whole period: same file
        logger.info("late {}", day);
        logger.flush();
        EXPECT_EQ(sink->currentFile(), opened.back());
        now += 1;
    }
    // Five files were opened and three may stay, so those of days 0 and 1 are gone; the list runs
    // from oldest to newest.
    auto kept = sink->files();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept, (std::vector<std::filesystem::path>{opened[2], opened[3], opened[4]}));
    EXPECT_EQ(readAll(kept.back()), "day 4\nlate 4\n");
    std::filesystem::remove_all(dir);
}

// A log folder that takes no file (a file in its place) is no reason to end: the lines go to stderr,
// the first of them saying why.
TEST(AppLogTest, WithoutAFileTheLogGoesToStderr) {
    FreshDir folder("nofile");
    const std::filesystem::path& file = folder;
    std::ofstream(file) << "not a folder";
    AppLog::Options options;
    options.directory = file;
    ::testing::internal::CaptureStderr();
    AppLog::start(options);
    EXPECT_TRUE(AppLog::isRunning());
    HXLOG_AS("ZEUIPage", nullptr, "still logged");
    // Stopping before the capture is read lets lines still on their way reach stderr.
    AppLog::stop();
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::filesystem::remove(file);
    EXPECT_NE(err.find("no log file in " + file.string()), std::string::npos) << err;
    EXPECT_NE(err.find("still logged"), std::string::npos) << err;
}

// Sorted by path, because directory_iterator gives entries in no specified order.
std::vector<std::filesystem::path> logFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

uint64_t bytesIn(const std::filesystem::path& dir) {
    uint64_t total = 0;
    for (const auto& f : logFiles(dir)) total += std::filesystem::file_size(f);
    return total;
}

// A day's cap stops the day's lines (one line says so, the next day's first line how many were left
// out); the total cap removes the oldest files, never the one being written.
TEST(AppLogTest, CapsPerDayAndInAll) {
    FreshDir folder("caps");
    const std::filesystem::path& dir = folder;
    std::atomic<int64_t> now{1'700'000'000};
    RollingFileSink::Caps caps{10'000, 25'000};
    auto sink = std::make_shared<RollingFileSink>(dir, "app", 86400, 100, [&] { return now.load(); }, caps);
    spdlog::logger logger("caps-test", sink);
    logger.set_pattern("%v");
    const std::string line(99, 'x');  // 100 bytes with its LF
    for (int day = 0; day < 4; ++day) {
        // 300 lines of 100 bytes are 30,000 against a cap of 10,000, so 100 are written and 200
        // left out. The 200 spare bytes in the check leave room for the sink's own lines about the
        // cap.
        for (int i = 0; i < 300; ++i) logger.info(line);
        EXPECT_LE(std::filesystem::file_size(sink->currentFile()), 10'000u + 200u) << day;
        now += 86400;
    }
    // Opens a fifth day's file, which must begin with the count left out on the fourth; the file
    // before it must hold the cap notice.
    logger.info("last");
    // Four full days come to about 40,000 bytes, so staying within 35,000 requires that old files
    // were removed.
    EXPECT_LE(bytesIn(dir), 25'000u + 10'000u);
    const auto files = sink->files();
    ASSERT_GE(files.size(), 2u);
    EXPECT_EQ(files.back(), sink->currentFile());
    const std::string last = readAll(files.back());
    EXPECT_EQ(last.find("log: 200 lines of an earlier day were left out past its cap"), 0u) << last;
    EXPECT_NE(readAll(files[files.size() - 2]).find("today's log reached its cap"), std::string::npos);
}

// Limited sources: so many lines a second each, cut in length, the rest counted in one line.
TEST(AppLogTest, LimitedSourcesAreBoundedPerSecond) {
    FreshDir folder("limited");
    const std::filesystem::path& dir = folder;
    std::atomic<int64_t> ms{5000};
    AppLog::Options options;
    options.directory = dir;
    options.steadyClockMs = [&] { return ms.load(); };
    AppLog::start(options);
    const std::string big(100'000, 'w');
    for (int i = 0; i < 1000; ++i) AppLog::writeLimited("web pages", "ZEUIWebBrowser", nullptr, "doLog", big);
    // A second source has its own allowance: its five lines get through although the first has
    // used up its second.
    for (int i = 0; i < 5; ++i) AppLog::writeLimited("page scripts", "ZECommonFunction", nullptr, "log", "own");
    ms += 1000;
    AppLog::writeLimited("web pages", "ZEUIWebBrowser", nullptr, "doLog", "later");
    AppLog::stop();
    const std::string text = readAll(logFiles(dir).at(0));
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("doLog www"), size_t(AppLog::kLimitedLinesPerSecond));
    EXPECT_EQ(count("log own"), 5u);
    EXPECT_EQ(count("(100000 bytes)"), size_t(AppLog::kLimitedLinesPerSecond));
    // 1000 lines less the 20 allowed in that second leaves 980.
    EXPECT_EQ(count("980 lines of web pages were left out"), 1u) << text.substr(text.size() - 400);
    EXPECT_EQ(count("doLog later"), 1u);
    // The bound is 30 lines of 2300 bytes, 69,000 in all, so even one uncut line of 100,000 would
    // break it.
    EXPECT_LT(text.size(), size_t(AppLog::kLimitedLinesPerSecond + 10) * 2300);
}

// A line is in the file without a flush or a stop (a later crash loses nothing written).
TEST(AppLogTest, LinesReachTheFileWithoutAFlush) {
    FreshDir folder("noflush");
    const std::filesystem::path& dir = folder;
    AppLog::Options options;
    options.directory = dir;
    AppLog::start(options);
    HXLOG_AS("ZEUIPage", nullptr, "written at once");
    bool seen = false;
    // Polls for up to 500 × 10 ms = 5 seconds while the log still runs, since stopping first could
    // itself write the line out.
    for (int i = 0; i < 500 && !seen; ++i) {
        seen = readAll(logFiles(dir).at(0)).find("written at once") != std::string::npos;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // EXPECT rather than ASSERT, so that a failure still reaches the stop below.
    EXPECT_TRUE(seen);
    AppLog::stop();
}

// A crash: the lines logged before it are in the file, and a last line names the signal.
TEST(AppLogDeathTest, ACrashEndsTheFileWithItsSignal) {
    FreshDir folder("crash");
    const std::filesystem::path& dir = folder;
    // The statement runs in a child process, which with gtest's default style is forked after the
    // path was built and so writes where the parent reads. The predicate takes any exit status and
    // the empty pattern any stderr; the file's contents decide the test. Death by signal runs no
    // destructors, so the child does not remove the folder.
    EXPECT_EXIT(
        {
            AppLog::Options options;
            options.directory = dir;
            AppLog::start(options);
            for (int i = 0; i < 100; ++i) HXLOG_AS("ZEUIPage", nullptr, "before the crash {}", i);
            std::raise(SIGSEGV);
        },
        [](int) { return true; }, "");
    const auto files = logFiles(dir);
    ASSERT_EQ(files.size(), 1u);
    const std::string text = readAll(files[0]);
    EXPECT_NE(text.find("before the crash 99"), std::string::npos) << text;
    EXPECT_NE(text.find("terminal: crashed on signal 11; the log ends here\n"), std::string::npos) << text;
}

}  // namespace
