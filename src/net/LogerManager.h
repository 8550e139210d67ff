#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "net/ILog4zManager.h"
#include "net/LockHelper.h"
#include "net/SemHelper.h"
#include "net/ThreadHelper.h"

namespace halvex::log4z {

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
    // Current file; touched by the writer thread only.
    time_t curFileCreateTime = 0;
    int curFileIndex = 0;
    uint64_t curWriteLen = 0;
    FILE* handle = nullptr;
};

struct LogData {
    int id;
    int level;
    time_t time;
    unsigned int precise;  // milliseconds
    int contentLen;
    char content[LOG4Z_LOG_BUF_SIZE];
};

class LogerManager : public ThreadHelper, public ILog4zManager {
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
    uint64_t getStatusTotalWriteCount() override { return m_ullStatusTotalWriteFileCount; }
    uint64_t getStatusTotalWriteBytes() override { return m_ullStatusTotalWriteFileBytes; }
    uint64_t getStatusWaitingCount() override { return m_ullStatusTotalPushLog - m_ullStatusTotalPopLog; }
    unsigned int getStatusActiveLoggers() override;

    // pushLog with an explicit record time (the day and size roll-over depend on it).
    bool pushLogAt(int id, int level, const char* log, const char* file, int line, time_t sec,
                   unsigned int ms);

    static const char* levelName(int level);
    static std::string trimText(const std::string& text, const char* chars);

  protected:
    void run() override;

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
    bool openLogger(LogData* data);
    bool closeLogger(int id);
    bool popLog(LogData*& data);
    void showColorText(const char* text, int level);
    void waitPause();

    LoggerInfo m_loggers[LOGGER_MAX];
    std::atomic<int> m_lastId{0};
    std::map<std::string, int> m_ids;  // under the name mutex
    LockHelper m_nameLock;
    LockHelper m_logLock;
    std::list<LogData*> m_logs;  // under the queue mutex
    std::atomic<uint64_t> m_ullStatusTotalPushLog{0};
    std::atomic<uint64_t> m_ullStatusTotalPopLog{0};
    std::atomic<uint64_t> m_ullStatusTotalWriteFileCount{0};
    std::atomic<uint64_t> m_ullStatusTotalWriteFileBytes{0};
    std::atomic<bool> m_runing{false};
    SemHelper m_semaphore;
    std::string m_configFile;
    unsigned int m_checksum = 0;
    bool m_hasChecksum = false;
    std::atomic<int> m_autoUpdateInterval{0};
    std::string m_pid;
    // Lets stop() cut the writer's pause short.
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseCond;
};

}  // namespace halvex::log4z
