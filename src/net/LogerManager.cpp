#include "net/LogerManager.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace halvex::log4z {

namespace {

constexpr const char* kFatalColor = "\033[35m";
constexpr size_t kMaxWaitingLines = 10000;
constexpr int kBatchLines = 100000;
constexpr uint64_t kMiB = 1024ull * 1024ull;

std::string lowerText(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

bool flagValue(const std::string& v) {
    return !(v == "false" || v == "0");
}

int levelFromWord(const std::string& v, int current) {
    if (v == "trace" || v == "all") return LOG_LEVEL_TRACE;
    if (v == "debug") return LOG_LEVEL_DEBUG;
    if (v == "info") return LOG_LEVEL_INFO;
    if (v == "warn" || v == "warning") return LOG_LEVEL_WARN;
    if (v == "error") return LOG_LEVEL_ERROR;
    if (v == "alarm") return LOG_LEVEL_ALARM;
    if (v == "fatal") return LOG_LEVEL_FATAL;
    return current;
}

void printConfigError(const std::string& middle) {
    printf(" !!! !!! !!! !!!\n");
    printf("%s\n", middle.c_str());
    printf(" !!! !!! !!! !!!\n");
}

// Creates every missing folder of path up to each "/", stopping at the first failure.
void createRecursionDir(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path.back() != '/') path.push_back('/');
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        std::string prefix = path.substr(0, pos);
        struct stat st;
        if (stat(prefix.c_str(), &st) == 0) continue;
        if (mkdir(prefix.c_str(), 0777) != 0) return;
    }
}

}  // namespace

ILog4zManager& ILog4zManager::getInstance() {
    static LogerManager manager;
    return manager;
}

LogerManager::LogerManager() {
    for (auto& logger : m_loggers) logger.path = "./log/";
    m_loggers[0].key = "Main";
    m_loggers[0].name = "MainLog";
    m_loggers[0].enable = true;
    m_ids["Main"] = 0;
    char pid[32];
    snprintf(pid, sizeof(pid), "%06d", static_cast<int>(getpid()));
    m_pid = pid;
}

LogerManager::~LogerManager() {
    stop();
    for (LogData* d : m_logs) delete d;
    m_logs.clear();
    for (int i = 0; i < LOGGER_MAX; ++i) {
        if (m_loggers[i].handle) {
            fclose(m_loggers[i].handle);
            m_loggers[i].handle = nullptr;
        }
    }
}

const char* LogerManager::levelName(int level) {
    static const char* kNames[] = {"TRACE", "DEBUG", "INFO ", "WARN ", "ERROR", "ALARM", "FATAL"};
    if (level < 0 || level > LOG_LEVEL_FATAL) return "UNKNW";
    return kNames[level];
}

std::string LogerManager::trimText(const std::string& text, const char* chars) {
    size_t begin = 0;
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        begin = 3;
    }
    begin = text.find_first_not_of(chars, begin);
    if (begin == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(chars);
    return text.substr(begin, end - begin + 1);
}

bool LogerManager::Config(const char* configPath) {
    std::string path = configPath ? configPath : "";
    if (!m_configFile.empty()) {
        printf(" !!! !!! !!! !!!\n");
        printf(
            " !!! !!! log4z configure error: too many calls to Config. the old config file=%s, the new "
            "config "
            "file=%s !!! !!! \n",
            m_configFile.c_str(), path.c_str());
        printf(" !!! !!! !!! !!!\n");
        return false;
    }
    m_configFile = path;
    std::string content;
    if (!readConfigFile(path, content)) {
        printConfigError(" !!! !!! log4z load config file error. filename=" + path + " !!! !!! ");
        return false;
    }
    return parseConfig(content, false);
}

bool LogerManager::configFromString(const char* configContent) {
    parseConfig(configContent ? configContent : "", false);
    return true;
}

bool LogerManager::checkConfigFile(const char* configPath) {
    FILE* f = configPath ? fopen(configPath, "rb") : nullptr;
    if (!f) {
        printConfigError(std::string(" !!! !!! log4z load config file error. filename=") +
                         (configPath ? configPath : "") + " !!! !!! ");
        return false;
    }
    fclose(f);
    return true;
}

bool LogerManager::readConfigFile(const std::string& path, std::string& out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
    fclose(f);
    return true;
}

bool LogerManager::parseConfig(const std::string& text, bool updateOnly) {
    unsigned int sum = 0;
    for (unsigned char c : text) sum += c;
    if (m_hasChecksum && sum == m_checksum) return true;
    m_checksum = sum;
    m_hasChecksum = true;

    std::map<std::string, SectionConfig> sections;
    std::string current;
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t next = text.find_first_of("\r\n", pos);
        std::string line = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        pos = next == std::string::npos ? text.size() + 1 : next + 1;
        ++lineNo;
        size_t eq = line.find('=');
        std::string key = trimText(eq == std::string::npos ? line : line.substr(0, eq), "\r\n\t ");
        std::string value =
            eq == std::string::npos ? std::string() : trimText(line.substr(eq + 1), "\r\n\t ");
        if (key.empty() || key[0] == '#') continue;
        if (key[0] == '[') {
            std::string name = trimText(key, "[]");
            if (lowerText(name) == "main") name = "Main";
            if (sections.count(name)) {
                printf("log4z configure warning: duplicate logger key:[%s] at line:%d\n", name.c_str(),
                       lineNo);
            } else {
                SectionConfig sc;
                sc.key = sc.name = name;
                sections[name] = sc;
            }
            current = name;
            continue;
        }
        auto it = sections.find(current);
        if (it == sections.end()) {
            printf(
                "log4z configure warning: not found current logger name:[%s] at line:%d, key=%s, value=%s\n",
                current.c_str(), lineNo, key.c_str(), value.c_str());
            continue;
        }
        SectionConfig& sc = it->second;
        std::string lkey = lowerText(key);
        if (lkey == "path") {
            sc.path = value;
            continue;
        }
        if (lkey == "name") {
            sc.name = value;
            continue;
        }
        std::string lvalue = lowerText(value);
        if (lkey == "level") {
            sc.level = levelFromWord(lvalue, sc.level);
        } else if (lkey == "display") {
            sc.display = flagValue(lvalue);
        } else if (lkey == "outfile") {
            sc.outfile = flagValue(lvalue);
        } else if (lkey == "monthdir") {
            sc.monthdir = flagValue(lvalue);
        } else if (lkey == "fileline") {
            sc.fileline = flagValue(lvalue);
        } else if (lkey == "enable") {
            sc.enable = flagValue(lvalue);
        } else if (lkey == "limitsize") {
            sc.limitsize = static_cast<unsigned int>(atoi(lvalue.c_str()));
        }
        // "maxdays" is read by nobody: log files are never deleted.
    }

    for (auto& [key, sc] : sections) {
        int id = findLogger(key.c_str());
        if (id == -1) {
            if (updateOnly) continue;
            id = CreateLogger(key.c_str());
            if (id == -1) continue;
        }
        enableLogger(id, sc.enable);
        setLoggerName(id, sc.name.c_str());
        setLoggerPath(id, sc.path.c_str());
        setLoggerLevel(id, sc.level);
        setLoggerFileLine(id, sc.fileline);
        setLoggerDisplay(id, sc.display);
        setLoggerOutFile(id, sc.outfile);
        setLoggerLimitsize(id, sc.limitsize);
        setLoggerMonthdir(id, sc.monthdir);
    }
    return true;
}

int LogerManager::CreateLogger(const char* key) {
    if (!key) return -1;
    std::string k = trimText(key, "\r\n\t ");
    std::lock_guard<LockHelper> guard(m_nameLock);
    auto it = m_ids.find(k);
    if (it != m_ids.end()) return it->second;
    if (m_lastId + 1 >= LOGGER_MAX) {
        showColorText(
            "log4z: CreateLogger can not create|writeover, because loggerid need < LOGGER_MAX! \r\n",
            LOG_LEVEL_FATAL);
        return -1;
    }
    int id = m_lastId + 1;
    m_ids[k] = id;
    m_loggers[id].key = k;
    m_loggers[id].name = k;
    m_loggers[id].enable = true;
    m_lastId = id;
    return id;
}

int LogerManager::findLogger(const char* key) {
    if (!key) return -1;
    std::lock_guard<LockHelper> guard(m_nameLock);
    auto it = m_ids.find(key);
    return it == m_ids.end() ? -1 : it->second;
}

bool LogerManager::start() {
    if (m_runing) return false;
    m_semaphore.create(0);
    // Running from here on, so lines pushed right after start() are taken.
    m_runing = true;
    if (!ThreadHelper::start()) {
        m_runing = false;
        return false;
    }
    return m_semaphore.wait(3000);
}

bool LogerManager::stop() {
    if (!m_runing) return false;
    {
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_runing = false;
    }
    m_pauseCond.notify_all();
    wait();
    return true;
}

bool LogerManager::prePushLog(int id, int level) {
    return goodId(id) && m_runing && m_loggers[id].enable && level >= m_loggers[id].level;
}

bool LogerManager::pushLog(int id, int level, const char* log, const char* file, int line) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return pushLogAt(id, level, log, file, line, tv.tv_sec, static_cast<unsigned int>(tv.tv_usec / 1000));
}

bool LogerManager::pushLogAt(int id, int level, const char* log, const char* file, int line, time_t sec,
                             unsigned int ms) {
    if (!prePushLog(id, level)) return false;
    auto* data = new LogData;
    data->id = id;
    data->level = level;
    data->time = sec;
    data->precise = ms;
    struct tm tt;
    localtime_r(&sec, &tt);
    int ret;
    if (file && m_loggers[id].fileline) {
        const char* base = file;
        for (const char* p = file; *p; ++p) {
            if (*p == '/' || *p == '\\') base = p + 1;
        }
        ret =
            snprintf(data->content, LOG4Z_LOG_BUF_SIZE, "%d-%02d-%02d %02d:%02d:%02d.%03u %s %s (%s):%d \r\n",
                     tt.tm_year + 1900, tt.tm_mon + 1, tt.tm_mday, tt.tm_hour, tt.tm_min, tt.tm_sec, ms,
                     levelName(level), log ? log : "", base, line);
    } else {
        ret = snprintf(data->content, LOG4Z_LOG_BUF_SIZE, "%d-%02d-%02d %02d:%02d:%02d.%03u %s %s \r\n",
                       tt.tm_year + 1900, tt.tm_mon + 1, tt.tm_mday, tt.tm_hour, tt.tm_min, tt.tm_sec, ms,
                       levelName(level), log ? log : "");
    }
    int len = ret < 0 ? 0 : std::min(ret, LOG4Z_LOG_BUF_SIZE - 1);
    if (len > 1) {
        data->content[len - 2] = '\r';
        data->content[len - 1] = '\n';
    }
    data->content[len] = '\0';
    data->contentLen = len;

    while (m_ullStatusTotalPushLog - m_ullStatusTotalPopLog > kMaxWaitingLines) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<LockHelper> guard(m_logLock);
    m_logs.push_back(data);
    ++m_ullStatusTotalPushLog;
    return true;
}

bool LogerManager::enableLogger(int id, bool enable) {
    if (!goodId(id)) return false;
    if (m_loggers[id].enable != enable) m_loggers[id].changed = true;
    m_loggers[id].enable = enable;
    return true;
}

bool LogerManager::setLoggerName(int id, const char* name) {
    if (!goodId(id) || id == 0 || !name || !*name) return false;
    std::lock_guard<LockHelper> guard(m_nameLock);
    if (m_loggers[id].name != name) {
        m_loggers[id].name = name;
        m_loggers[id].changed = true;
    }
    return true;
}

bool LogerManager::setLoggerPath(int id, const char* path) {
    if (!goodId(id)) return false;
    std::string p = (path && *path) ? path : "./log/";
    if (p.back() != '/' && p.back() != '\\') p.push_back('/');
    std::lock_guard<LockHelper> guard(m_nameLock);
    if (m_loggers[id].path != p) {
        m_loggers[id].path = p;
        m_loggers[id].changed = true;
    }
    return true;
}

bool LogerManager::setLoggerLevel(int id, int level) {
    if (!goodId(id) || level < LOG_LEVEL_TRACE || level > LOG_LEVEL_FATAL) return false;
    m_loggers[id].level = level;
    return true;
}

bool LogerManager::setLoggerFileLine(int id, bool enable) {
    if (!goodId(id)) return false;
    m_loggers[id].fileline = enable;
    return true;
}

bool LogerManager::setLoggerDisplay(int id, bool enable) {
    if (!goodId(id)) return false;
    m_loggers[id].display = enable;
    return true;
}

bool LogerManager::setLoggerOutFile(int id, bool enable) {
    if (!goodId(id)) return false;
    m_loggers[id].outfile = enable;
    return true;
}

bool LogerManager::setLoggerLimitsize(int id, unsigned int limitsize) {
    if (!goodId(id)) return false;
    m_loggers[id].limitsize = limitsize == 0 ? 0xFFFFFFFFu : limitsize;
    return true;
}

bool LogerManager::setLoggerMonthdir(int id, bool enable) {
    if (!goodId(id)) return false;
    m_loggers[id].monthdir = enable;
    return true;
}

bool LogerManager::setAutoUpdate(int interval) {
    m_autoUpdateInterval = interval;
    return true;
}

bool LogerManager::updateConfig() {
    if (m_configFile.empty()) return false;
    std::string content;
    if (!readConfigFile(m_configFile, content)) {
        printConfigError(" !!! !!! log4z load config file error. filename=" + m_configFile + " !!! !!! ");
        return false;
    }
    return parseConfig(content, true);
}

bool LogerManager::isLoggerEnable(int id) {
    return goodId(id) && m_loggers[id].enable;
}
bool LogerManager::isLoggerDebug(int id) {
    return goodId(id) && m_loggers[id].level <= LOG_LEVEL_DEBUG;
}
bool LogerManager::isLoggerTrace(int id) {
    return goodId(id) && m_loggers[id].level <= LOG_LEVEL_TRACE;
}

unsigned int LogerManager::getStatusActiveLoggers() {
    unsigned int n = 0;
    for (int i = 0; i <= m_lastId; ++i) n += m_loggers[i].enable ? 1 : 0;
    return n;
}

void LogerManager::showColorText(const char* text, int level) {
    const char* color = nullptr;
    switch (level) {
        case LOG_LEVEL_INFO:
            color = "\033[34m\033[1m";
            break;
        case LOG_LEVEL_WARN:
            color = "\033[33m";
            break;
        case LOG_LEVEL_ERROR:
            color = "\033[31m";
            break;
        case LOG_LEVEL_ALARM:
            color = "\033[32m";
            break;
        case LOG_LEVEL_FATAL:
            color = kFatalColor;
            break;
        default:
            break;
    }
    if (color) {
        printf("%s%s\33[0m", color, text);
    } else {
        printf("%s", text);
    }
}

bool LogerManager::openLogger(LogData* data) {
    int id = data->id;
    if (!goodId(id)) {
        showColorText("log4z: openLogger can not open, invalide logger id! \r\n", LOG_LEVEL_FATAL);
        return false;
    }
    LoggerInfo& L = m_loggers[id];
    if (!L.enable || !L.outfile || data->level < L.level) return false;

    struct tm recordDay, fileDay;
    localtime_r(&data->time, &recordDay);
    localtime_r(&L.curFileCreateTime, &fileDay);
    bool sameDay = recordDay.tm_year == fileDay.tm_year && recordDay.tm_yday == fileDay.tm_yday;
    bool overLimit = L.curWriteLen > static_cast<uint64_t>(L.limitsize.load()) * kMiB;
    bool changed = L.changed;
    if (sameDay && !overLimit && !changed) {
        if (L.handle) return true;
    } else {
        if (sameDay && overLimit) {
            L.curFileIndex = changed ? 0 : L.curFileIndex + 1;
        } else {
            L.curFileIndex = 0;
        }
        if (L.handle) {
            fclose(L.handle);
            L.handle = nullptr;
        }
    }
    L.curFileCreateTime = data->time;
    L.curWriteLen = 0;

    std::string name, path;
    {
        std::lock_guard<LockHelper> guard(m_nameLock);
        name = L.name;
        path = L.path;
        L.changed = false;
    }
    if (L.monthdir) {
        char month[32];
        snprintf(month, sizeof(month), "%04d_%02d/", recordDay.tm_year + 1900, recordDay.tm_mon + 1);
        path += month;
    }
    if (DIR* dir = opendir(path.c_str())) {
        closedir(dir);
    } else {
        createRecursionDir(path);
    }
    char file[64];
    snprintf(file, sizeof(file), "_%04d%02d%02d_%s_%03d.log", recordDay.tm_year + 1900, recordDay.tm_mon + 1,
             recordDay.tm_mday, m_pid.c_str(), L.curFileIndex);
    std::string full = path + name + file;
    L.handle = fopen(full.c_str(), "ab");
    if (!L.handle) {
        L.outfile = false;
        return false;
    }
    return true;
}

bool LogerManager::closeLogger(int id) {
    if (!goodId(id)) {
        showColorText("log4z: closeLogger can not close, invalide logger id! \r\n", LOG_LEVEL_FATAL);
        return false;
    }
    if (m_loggers[id].handle) {
        fclose(m_loggers[id].handle);
        m_loggers[id].handle = nullptr;
    }
    return true;
}

bool LogerManager::popLog(LogData*& data) {
    std::lock_guard<LockHelper> guard(m_logLock);
    if (m_logs.empty()) return false;
    data = m_logs.front();
    m_logs.pop_front();
    ++m_ullStatusTotalPopLog;
    return true;
}

void LogerManager::waitPause() {
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    m_pauseCond.wait_for(lock, std::chrono::milliseconds(100), [this] { return !m_runing; });
}

void LogerManager::run() {
    m_semaphore.post();
    time_t lastCheck = time(nullptr);
    while (true) {
        int needFlush[LOGGER_MAX] = {0};
        LogData* data = nullptr;
        for (int taken = 0; taken < kBatchLines && popLog(data); ++taken) {
            LoggerInfo& L = m_loggers[data->id];
            if (!L.enable || data->level < L.level) {
                delete data;
                continue;
            }
            if (L.display) showColorText(data->content, data->level);
            if (L.outfile) {
                if (openLogger(data)) {
                    size_t len = static_cast<size_t>(data->contentLen);
                    if (fwrite(data->content, 1, len, L.handle) != len) {
                        fclose(L.handle);
                        L.handle = nullptr;
                    }
                    L.curWriteLen += len;
                    m_ullStatusTotalWriteFileCount++;
                    m_ullStatusTotalWriteFileBytes += len;
                    needFlush[data->id]++;
                }
            } else {
                m_ullStatusTotalWriteFileCount++;
                m_ullStatusTotalWriteFileBytes += static_cast<uint64_t>(data->contentLen);
            }
            delete data;
        }
        for (int i = 0; i <= m_lastId; ++i) {
            if (m_loggers[i].enable && needFlush[i] > 0 && m_loggers[i].handle) {
                fflush(m_loggers[i].handle);
            } else if (!m_loggers[i].enable && m_loggers[i].handle) {
                closeLogger(i);
            }
        }
        fflush(stdout);
        if (!m_runing) {
            bool empty;
            {
                std::lock_guard<LockHelper> guard(m_logLock);
                empty = m_logs.empty();
            }
            if (empty) {
                // Close the files but leave every logger as configured, so a later start() logs again.
                for (int i = 0; i <= m_lastId; ++i) closeLogger(i);
                return;
            }
            continue;
        }
        waitPause();
        int interval = m_autoUpdateInterval;
        if (interval > 0 && time(nullptr) - lastCheck > interval) {
            updateConfig();
            lastCheck = time(nullptr);
        }
    }
}

}  // namespace halvex::log4z
