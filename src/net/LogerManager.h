#pragma once
// The messaging platform's logger on spdlog: its lines go through the application's log when one is
// registered with spdlog under kSharedLogName (the terminal's, in the data folder's log/), else to daily,
// size-limited files of its own; an spdlog thread pool writes them while the log is started.

#include <atomic>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "net/ILog4zManager.h"
#include "net/LockHelper.h"

namespace spdlog {
class logger;
namespace details {
class thread_pool;
}
namespace sinks {
class sink;
}
}  // namespace spdlog

namespace halvex::log4z {

// The spdlog logger name of the application's log that platform lines join.
constexpr const char* kSharedLogName = "app";

struct LoggerInfo {
    std::string key;   // under the name mutex
    std::string name;  // under the name mutex
    std::string path;  // under the name mutex
    std::atomic<int> level{LOG_LEVEL_DEBUG};
    std::atomic<bool> display{true};
    std::atomic<bool> outfile{true};
    std::atomic<bool> monthdir{false};
    std::atomic<unsigned int> limitsize{100};
    std::atomic<bool> enable{false};
    std::atomic<bool> fileline{true};
    std::atomic<bool> changed{false};
    // The file of its own (no shared log): under the file mutex.
    int fileDay = -1;  // year * 1000 + day of the year of the file's first record
    int fileIndex = 0;
    uint64_t fileBytes = 0;
    std::shared_ptr<spdlog::logger> file;
};

class LogerManager : public ILog4zManager {
  public:
    LogerManager();
    ~LogerManager() override;

    bool Config(const char* configPath) override;
    bool configFromString(const char* configContent) override;
    bool checkConfigFile(const char* configPath) override;
    int CreateLogger(const char* key) override;
    bool start() override;
    bool stop() override;
    int findLogger(const char* key) override;
    bool prePushLog(int id, int level) override;
    bool pushLog(int id, int level, const char* log, const char* file, int line) override;
    bool enableLogger(int id, bool enable) override;
    bool setLoggerName(int id, const char* name) override;
    bool setLoggerPath(int id, const char* path) override;
    bool setLoggerLevel(int id, int level) override;
    bool setLoggerFileLine(int id, bool enable) override;
    bool setLoggerDisplay(int id, bool enable) override;
    bool setLoggerOutFile(int id, bool enable) override;
    bool setLoggerLimitsize(int id, unsigned int limitsize) override;
    bool setLoggerMonthdir(int id, bool enable) override;
    bool setAutoUpdate(int interval) override;
    bool updateConfig() override;
    bool isLoggerEnable(int id) override;
    bool isLoggerDebug(int id) override;
    bool isLoggerTrace(int id) override;
    uint64_t getStatusTotalWriteCount() override { return m_totalLines; }
    uint64_t getStatusTotalWriteBytes() override { return m_totalBytes; }
    uint64_t getStatusWaitingCount() override;
    unsigned int getStatusActiveLoggers() override;

    // pushLog with an explicit record time (the day and size roll-over depend on it).
    bool pushLogAt(int id, int level, const char* log, const char* file, int line, time_t sec,
                   unsigned int ms);

    static const char* levelName(int level);
    static std::string trimText(const std::string& text, const char* chars);

  private:
    struct SectionConfig {
        std::string key, name, path = "./log/";
        int level = LOG_LEVEL_DEBUG;
        bool display = true, outfile = true, monthdir = false, fileline = true, enable = true;
        unsigned int limitsize = 100;
    };

    bool goodId(int id) const { return id >= 0 && id <= m_lastId.load(); }
    bool parseConfig(const std::string& text, bool updateOnly);
    bool readConfigFile(const std::string& path, std::string& out);
    // The logger of the slot's own file for a record of that day, rolled by day, size and change.
    std::shared_ptr<spdlog::logger> fileFor(int id, const struct tm& day, size_t bytes);
    void showColorText(const char* text, int level);
    void maybeUpdateConfig();

    LoggerInfo m_loggers[LOGGER_MAX];
    std::atomic<int> m_lastId{0};
    std::map<std::string, int> m_ids;  // under the name mutex
    LockHelper m_nameLock;
    std::mutex m_fileLock;  // the slots' own files, the pool and the console
    std::shared_ptr<spdlog::details::thread_pool> m_pool;
    std::shared_ptr<spdlog::logger> m_console;
    std::atomic<uint64_t> m_totalLines{0};
    std::atomic<uint64_t> m_totalBytes{0};
    std::atomic<bool> m_runing{false};
    std::string m_configFile;
    unsigned int m_checksum = 0;
    bool m_hasChecksum = false;
    std::atomic<int> m_autoUpdateInterval{0};
    std::atomic<int64_t> m_lastConfigCheck{0};
    std::string m_pid;
};

}  // namespace halvex::log4z
