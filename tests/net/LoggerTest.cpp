/*
 * Runs a LogerManager against a fresh temporary directory in each test and judges it mainly by the
 * files it leaves there. The fixture points logger 0 at that directory and turns its console
 * output off; a test then sets its options, calls start(), pushes lines and calls stop() before it
 * reads. That order matters, because the writer works through a queue and stop() is what brings
 * the waiting lines to disk. Lines with a fixed time go through pushLogAt, so that file names and
 * text can be compared exactly.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "NetTestUtil.h"
#include "net/LogerManager.h"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

using namespace halvex::log4z;
namespace fs = std::filesystem;

namespace {

class LoggerTest : public ::testing::Test {
  protected:
    // Path and display are set before a test calls start(), so no line can reach a default
    // directory or the console.
    void SetUp() override {
        mgr.setLoggerPath(0, dir.slash().c_str());
        mgr.setLoggerDisplay(0, false);
    }
    // Paths are taken relative to the temporary directory, whose own name differs from run to run.
    // They are sorted because a directory iterator gives no fixed order.
    std::vector<std::string> logFiles() {
        std::vector<std::string> names;
        for (auto& e : fs::recursive_directory_iterator(dir.path())) {
            if (e.is_regular_file()) names.push_back(fs::relative(e.path(), dir.path()).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Builds a local time, and the log prints local time, so the expected text holds in any time
    // zone. mktime wants years since 1900 and months from 0: 2017, 3 becomes 117, 2. The -1 lets
    // it work out daylight saving itself.
    static time_t At(int year, int mon, int day, int hour = 12) {
        struct tm t = {};
        t.tm_year = year - 1900;
        t.tm_mon = mon - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_isdst = -1;
        return mktime(&t);
    }
    // The process id as it stands in a log file name, padded to at least six digits: 123 gives
    // "000123", and a longer id is not cut.
    std::string pid() {
        char buf[16];
        snprintf(buf, sizeof(buf), "%06d", static_cast<int>(getpid()));
        return buf;
    }

    // Declared before mgr on purpose: members are destroyed in reverse order, so the manager goes
    // first, while its directory still exists.
    nettest::TempDir dir;
    LogerManager mgr;
};

}  // namespace

// Without start() a push is refused rather than queued, even at the highest level, and stop()
// reports that there was nothing to stop.
TEST_F(LoggerTest, StoppedWriterRefusesEveryLine) {
    EXPECT_FALSE(mgr.prePushLog(0, LOG_LEVEL_FATAL));
    EXPECT_FALSE(mgr.pushLog(0, LOG_LEVEL_FATAL, "x", nullptr, 0));
    EXPECT_FALSE(mgr.stop());
}

TEST_F(LoggerTest, LineFormatWithFileAndLevelFilter) {
    mgr.start();
    EXPECT_FALSE(mgr.prePushLog(0, LOG_LEVEL_TRACE));  // below the default debug level
    EXPECT_FALSE(mgr.prePushLog(1, LOG_LEVEL_FATAL));  // no logger 1 yet
    // The source path is cut to its last part, "X.cpp", and the last argument is the milliseconds,
    // padded to three digits, so 7 prints as ".007". A null file name drops the whole
    // "(file):line" ending.
    ASSERT_TRUE(
        mgr.pushLogAt(0, LOG_LEVEL_WARN, "hello 你好", "../src/cpp/core/X.cpp", 42, At(2017, 3, 18, 9), 7));
    ASSERT_TRUE(mgr.pushLogAt(0, LOG_LEVEL_INFO, "plain", nullptr, 0, At(2017, 3, 18, 9), 8));
    EXPECT_TRUE(mgr.stop());
    EXPECT_EQ(logFiles(), std::vector<std::string>{"MainLog_20170318_" + pid() + "_000.log"});
    EXPECT_EQ(nettest::ReadAllFiles(dir.path()),
              "2017-03-18 09:00:00.007 WARN  hello 你好 (X.cpp):42\n"
              "2017-03-18 09:00:00.008 INFO  plain\n");
}

TEST_F(LoggerTest, OverlongLineIsCutAndStillEndsWithLf) {
    mgr.start();
    std::string big(3000, 'z');
    ASSERT_TRUE(mgr.pushLog(0, LOG_LEVEL_ERROR, big.c_str(), "f.cpp", 1));
    mgr.stop();
    std::string text = nettest::ReadAllFiles(dir.path());
    // The limit of 2047 bytes includes the LF. Time and level take 30 bytes here, so 2016 of the
    // 3000 letters remain, and the "(f.cpp):1" ending is lost with the rest.
    ASSERT_EQ(text.size(), 2047u);
    EXPECT_EQ(text.substr(2045), "z\n");
}

// With the application's log registered, the platform's lines join it (and no file of their own is
// made): plain LF lines, no colour codes.
TEST_F(LoggerTest, LinesGoThroughTheSharedLog) {
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    auto shared = std::make_shared<spdlog::logger>(kSharedLogName, sink);
    // The pattern prints the bare message, which shows what the platform hands over: level, text
    // and place, but no time of its own.
    shared->set_pattern("%v");
    spdlog::register_logger(shared);
    mgr.start();
    ASSERT_TRUE(mgr.pushLog(0, LOG_LEVEL_ERROR, "through", "a/b/Y.cpp", 3));
    ASSERT_TRUE(mgr.pushLog(0, LOG_LEVEL_DEBUG, "debug too", nullptr, 0));
    mgr.stop();
    // The spdlog registry is shared by the whole process. A logger left in it would draw the lines
    // of later tests away from their files and would keep a sink that writes to a dead stream.
    spdlog::drop(kSharedLogName);
    EXPECT_EQ(out.str(), "ERROR through (Y.cpp):3\nDEBUG debug too\n");
    EXPECT_EQ(logFiles(), std::vector<std::string>{});
}

TEST_F(LoggerTest, StopWritesEverythingAndASecondStartLogsAgain) {
    mgr.start();
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(mgr.pushLog(0, LOG_LEVEL_INFO, "first", nullptr, 0));
    EXPECT_TRUE(mgr.stop());
    // Nothing may be left waiting after stop(), however fast the 500 lines came in.
    EXPECT_EQ(mgr.getStatusWaitingCount(), 0u);
    EXPECT_EQ(mgr.getStatusTotalWriteCount(), 500u);
    // The end of a writer leaves the loggers enabled, so the log can be switched on again.
    EXPECT_TRUE(mgr.isLoggerEnable(0));
    mgr.start();
    EXPECT_TRUE(mgr.prePushLog(0, LOG_LEVEL_INFO));
    EXPECT_TRUE(mgr.pushLog(0, LOG_LEVEL_INFO, "second", nullptr, 0));
    mgr.stop();
    std::string text = nettest::ReadAllFiles(dir.path());
    EXPECT_NE(text.find("second"), std::string::npos);
    // The write count runs on across a restart: 500 lines from the first writer and 1 from the
    // second.
    EXPECT_EQ(mgr.getStatusTotalWriteCount(), 501u);
}

TEST_F(LoggerTest, RollsBySizeAndByDay) {
    // The limit is in MiB. A line here is 30 bytes of time and level, 1000 of text and the LF,
    // 1031 in all, so 1018 lines (1049558 bytes) are the first to pass 1048576. The 1100 lines
    // therefore need a second file but not a third.
    mgr.setLoggerLimitsize(0, 1);
    mgr.start();
    std::string line(1000, 'q');
    time_t day1 = At(2020, 1, 31), day2 = At(2020, 2, 1);
    for (int i = 0; i < 1100; ++i)
        ASSERT_TRUE(mgr.pushLogAt(0, LOG_LEVEL_INFO, line.c_str(), nullptr, 0, day1, 0));
    // A new day opens a new file whatever the size of the current one, and its number starts again
    // at 000.
    ASSERT_TRUE(mgr.pushLogAt(0, LOG_LEVEL_INFO, "next day", nullptr, 0, day2, 0));
    mgr.stop();
    EXPECT_EQ(logFiles(), (std::vector<std::string>{"MainLog_20200131_" + pid() + "_000.log",
                                                    "MainLog_20200131_" + pid() + "_001.log",
                                                    "MainLog_20200201_" + pid() + "_000.log"}));
    // The file is closed after the line that passes the limit, not before it, so a full file is a
    // little larger than 1 MiB.
    EXPECT_GT(fs::file_size(dir.slash() + "MainLog_20200131_" + pid() + "_000.log"), 1024u * 1024u);
}

TEST_F(LoggerTest, MonthDirIsCreated) {
    mgr.setLoggerMonthdir(0, true);
    mgr.setLoggerPath(0, (dir.slash() + "a/b").c_str());  // no trailing slash: one is added
    mgr.start();
    ASSERT_TRUE(mgr.pushLogAt(0, LOG_LEVEL_INFO, "m", nullptr, 0, At(2017, 3, 18), 0));
    mgr.stop();
    EXPECT_EQ(logFiles(), std::vector<std::string>{"a/b/2017_03/MainLog_20170318_" + pid() + "_000.log"});
}

TEST_F(LoggerTest, CreateLoggerGivesIdsOneToNine) {
    // Blanks around a key are trimmed, so " key3\t" and "key3" name the same logger and the later
    // call gets the existing id 3 back. Id 0 belongs to the main logger, which leaves 1 to 9 for
    // created ones.
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(mgr.CreateLogger((" key" + std::to_string(i) + "\t").c_str()), i);
    EXPECT_EQ(mgr.CreateLogger("key3"), 3);
    EXPECT_EQ(mgr.findLogger("key9"), 9);
    testing::internal::CaptureStdout();
    EXPECT_EQ(mgr.CreateLogger("tenth"), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("loggerid need < LOGGER_MAX"), std::string::npos);
    EXPECT_EQ(mgr.CreateLogger(nullptr), -1);
    EXPECT_EQ(mgr.getStatusActiveLoggers(), 10u);
}

// A refused setter returns false. Ids must belong to an existing logger, so id 1 is refused until
// CreateLogger has made it.
TEST_F(LoggerTest, SettersRefuseBadArguments) {
    EXPECT_FALSE(mgr.setLoggerLevel(1, LOG_LEVEL_INFO));  // beyond the highest id
    EXPECT_FALSE(mgr.setLoggerLevel(0, 7));
    EXPECT_FALSE(mgr.setLoggerName(0, "Other"));  // the main logger keeps its name
    int id = mgr.CreateLogger("net");
    EXPECT_FALSE(mgr.setLoggerName(id, ""));
    EXPECT_TRUE(mgr.setLoggerName(id, "NetLog"));
    EXPECT_FALSE(mgr.enableLogger(-1, true));
}

TEST_F(LoggerTest, ConfigurationText) {
    // Mixes what the parser has to accept: a UTF-8 byte order mark, a comment, CRLF and LF
    // endings, blanks around "=", and a section name in another case that still means the main
    // logger.
    const char* config =
        "\xEF\xBB\xBF# comment\r\n"
        "[MAIN]\r\n"
        "level = WARNING\r\n"
        "display = 0\r\n"
        "[net]\n"
        "display=no\n"
        "fileline=false\n"
        "level=bogus\n"
        "limitsize=5mb\n";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(mgr.configFromString(config));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(mgr.isLoggerDebug(0));
    mgr.start();
    EXPECT_FALSE(mgr.prePushLog(0, LOG_LEVEL_INFO));
    EXPECT_TRUE(mgr.prePushLog(0, LOG_LEVEL_WARN));
    int net = mgr.findLogger("net");
    ASSERT_EQ(net, 1);
    EXPECT_TRUE(mgr.isLoggerDebug(net));  // an unknown level word leaves the default
    mgr.stop();

    // The same text again changes nothing, even after a setter moved the level.
    mgr.setLoggerLevel(0, LOG_LEVEL_TRACE);
    EXPECT_TRUE(mgr.configFromString(config));
    // Had the text been applied again, the level would be back at WARN and trace would be off.
    EXPECT_TRUE(mgr.isLoggerTrace(0));
}

TEST_F(LoggerTest, ConfigFileOnlyOnce) {
    std::string path = dir.slash() + "log.cfg";
    {
        // The inner block closes the stream, so the text is on disk before Config() reads it.
        std::ofstream out(path);
        out << "[Main]\nlevel=error\n";
    }
    testing::internal::CaptureStdout();
    EXPECT_TRUE(mgr.Config(path.c_str()));
    // Config() works once per manager and refuses even the same path again. Later reads go through
    // updateConfig(), which takes no path.
    EXPECT_FALSE(mgr.Config(path.c_str()));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("too many calls to Config"), std::string::npos);
    EXPECT_FALSE(mgr.isLoggerDebug(0));
    EXPECT_TRUE(mgr.updateConfig());
}
