/*
 * Declares the interface through which the rest of the program reaches one process-wide log
 * manager. Callers obtain it from getInstance and then address each logger by an int id, while
 * CreateLogger and findLogger take a text key instead. Configuration, start and stop, writing and
 * the status counters all go through this one object, so a change to a setting is seen by every
 * user of that id.
 */
#pragma once
// The messaging platform's own logger (separate from the application log).

#include <cstdint>
#include <string>

namespace halvex::log4z {

constexpr int LOGGER_MAX = 10;
// Severity rises with the number, from 0 to 6, so two levels can be compared as plain integers.
constexpr int LOG_LEVEL_TRACE = 0;
constexpr int LOG_LEVEL_DEBUG = 1;
constexpr int LOG_LEVEL_INFO = 2;
constexpr int LOG_LEVEL_WARN = 3;
constexpr int LOG_LEVEL_ERROR = 4;
constexpr int LOG_LEVEL_ALARM = 5;
constexpr int LOG_LEVEL_FATAL = 6;
constexpr int LOG4Z_LOG_BUF_SIZE = 2048;

class ILog4zManager {
  public:
    // Virtual, so that destroying an implementation through this interface runs the
    // implementation's own destructor.
    virtual ~ILog4zManager() = default;

    // The process-wide manager, built on first use and stopped at exit.
    static ILog4zManager& getInstance();

    virtual bool Config(const char* configPath) = 0;
    // Takes the configuration text itself, where Config takes the path of a file.
    virtual bool configFromString(const char* configContent) = 0;
    virtual bool checkConfigFile(const char* configPath) = 0;
    virtual int CreateLogger(const char* key) = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual int findLogger(const char* key) = 0;
    // Needs only the id and level, so a caller can ask before spending time on formatting the text
    // for pushLog.
    virtual bool prePushLog(int id, int level) = 0;
    virtual bool pushLog(int id, int level, const char* log, const char* file, int line) = 0;
    virtual bool enableLogger(int id, bool enable) = 0;
    virtual bool setLoggerName(int id, const char* name) = 0;
    virtual bool setLoggerPath(int id, const char* path) = 0;
    virtual bool setLoggerLevel(int id, int level) = 0;
    virtual bool setLoggerFileLine(int id, bool enable) = 0;
    virtual bool setLoggerDisplay(int id, bool enable) = 0;
    virtual bool setLoggerOutFile(int id, bool enable) = 0;
    virtual bool setLoggerLimitsize(int id, unsigned int limitsize) = 0;
    virtual bool setLoggerMonthdir(int id, bool enable) = 0;
    virtual bool setAutoUpdate(int interval) = 0;
    virtual bool updateConfig() = 0;
    virtual bool isLoggerEnable(int id) = 0;
    virtual bool isLoggerDebug(int id) = 0;
    virtual bool isLoggerTrace(int id) = 0;
    virtual uint64_t getStatusTotalWriteCount() = 0;
    virtual uint64_t getStatusTotalWriteBytes() = 0;
    virtual uint64_t getStatusWaitingCount() = 0;
    virtual unsigned int getStatusActiveLoggers() = 0;
};

}  // namespace halvex::log4z
