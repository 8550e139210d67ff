#include "platform/AppLog.h"

#include <gtest/gtest.h>

#include <atomic>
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
    explicit FreshDir(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() /
                 ("hx-applog-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(m_path);
    }
    ~FreshDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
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
    AppLog::stop();
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::filesystem::remove(file);
    EXPECT_NE(err.find("no log file in " + file.string()), std::string::npos) << err;
    EXPECT_NE(err.find("still logged"), std::string::npos) << err;
}

}  // namespace
