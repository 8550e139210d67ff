/*
 * Filters log lines per logger, formats them and queues them for the console and for a file, which
 * one spdlog worker thread then writes. Loggers live in a fixed table and are found by id; their
 * settings come from the setters or from a configuration text whose sections are applied through
 * those same setters. A line goes from pushLog to pushLogAt, which uses the shared application log
 * if one is registered and otherwise the logger's own file from fileFor. m_fileLock guards the
 * running state, the pool and the open files, while m_nameLock guards ids, names and paths. Lines
 * are accepted only between start and stop, and the pushing threads also trigger the periodic
 * reload of the configuration file.
 */
#include "net/LogerManager.h"

#include <glib.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/registry.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace halvex::log4z {

namespace {

constexpr const char* kFatalColor = "\033[35m";
constexpr size_t kQueueSlots = 10000;  // a fuller queue makes the pushing thread wait
constexpr uint64_t kMiB = 1024ull * 1024ull;
constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e %v";

std::string lowerText(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Anything but "false" and "0" switches a flag on, an empty value included. Callers pass the text
// in lower case.
bool flagValue(const std::string& v) {
    return !(v == "false" || v == "0");
}

// An unknown word keeps the current level, so a typing error in the configuration does not change
// it.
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

// spdlog has no level for alarm, so it shares err with error; the level word in the text still
// tells them apart. Fatal and any value out of range become critical.
spdlog::level::level_enum spdLevel(int level) {
    switch (level) {
        case LOG_LEVEL_TRACE: return spdlog::level::trace;
        case LOG_LEVEL_DEBUG: return spdlog::level::debug;
        case LOG_LEVEL_INFO: return spdlog::level::info;
        case LOG_LEVEL_WARN: return spdlog::level::warn;
        case LOG_LEVEL_ERROR:
        case LOG_LEVEL_ALARM: return spdlog::level::err;
        default: return spdlog::level::critical;
    }
}

void printConfigError(const std::string& middle) {
    printf(" !!! !!! !!! !!!\n");
    printf("%s\n", middle.c_str());
    printf(" !!! !!! !!! !!!\n");
}

// Taken from the steady clock, so a change of the system time neither delays nor hastens the
// configuration check.
int64_t monotonicSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ILog4zManager& ILog4zManager::getInstance() {
    static LogerManager manager;
    return manager;
}

// Logger 0 exists from the start under the key "Main", so lines can go to it without any
// configuration or CreateLogger call.
LogerManager::LogerManager() {
    // spdlog's registry is built first, so it outlives the manager at exit.
    spdlog::details::registry::instance();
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
}

// The names are padded to five characters to keep the text after them aligned, and the substitute
// for an unknown level has the same width.
const char* LogerManager::levelName(int level) {
    static const char* kNames[] = {"TRACE", "DEBUG", "INFO ", "WARN ", "ERROR", "ALARM", "FATAL"};
    if (level < 0 || level > LOG_LEVEL_FATAL) return "UNKNW";
    return kNames[level];
}

std::string LogerManager::trimText(const std::string& text, const char* chars) {
    size_t begin = 0;
    // A UTF-8 byte order mark is skipped, or the first line of a file saved with one would not be
    // recognised as a section or comment.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        begin = 3;
    }
    begin = text.find_first_not_of(chars, begin);
    if (begin == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(chars);
    return text.substr(begin, end - begin + 1);
}

// Takes one path for the life of the manager. The path is kept before the file is read, so a
// second call is refused even if the first failed to load, while updateConfig can still read the
// file later.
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
    std::ifstream in(configPath ? configPath : "", std::ios::binary);
    if (!in) {
        printConfigError(std::string(" !!! !!! log4z load config file error. filename=") +
                         (configPath ? configPath : "") + " !!! !!! ");
        return false;
    }
    return true;
}

bool LogerManager::readConfigFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// Turns the text into settings in three passes: clean the lines for GLib, collect one
// SectionConfig for each section, then apply them through the setters. With updateOnly, sections
// without an existing logger are passed over.
bool LogerManager::parseConfig(const std::string& text, bool updateOnly) {
    unsigned int sum = 0;
    // The byte sum stands for the last text. A reload with the same sum returns before any logger
    // is touched, so values set by calls in the meantime stay. It is stored before parsing, so a
    // text that GLib refuses is not tried again until its sum changes.
    for (unsigned char c : text) sum += c;
    if (m_hasChecksum && sum == m_checksum) return true;
    m_checksum = sum;
    m_hasChecksum = true;

    // GLib's key file reads the sections; lines it has no place for (a bare word, a key before any
    // section) are told and left out first, as its parser would refuse the whole text for them.
    std::string keyFileText;
    std::vector<std::string> order;  // section names as first met
    std::string current;
    int lineNo = 0;
    size_t pos = 0;
    // The bound includes text.size(), so the piece after the last line break is handled too;
    // moving pos one past the size ends the loop.
    while (pos <= text.size()) {
        size_t next = text.find_first_of("\r\n", pos);
        std::string line = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        pos = next == std::string::npos ? text.size() + 1 : next + 1;
        ++lineNo;
        const size_t eq = line.find('=');
        std::string key = trimText(eq == std::string::npos ? line : line.substr(0, eq), "\r\n\t ");
        if (key.empty() || key[0] == '#') continue;
        if (key[0] == '[') {
            std::string name = trimText(key, "[]");
            // The main section is accepted in any case, but must map to the exact key that the
            // constructor gave logger 0.
            if (lowerText(name) == "main") name = "Main";
            if (name.empty()) continue;
            // A repeated section only brings a warning. Its lines are still copied, and GLib
            // merges groups of the same name, with the later value of a key winning.
            if (std::find(order.begin(), order.end(), name) != order.end())
                printf("log4z configure warning: duplicate logger key:[%s] at line:%d\n", name.c_str(), lineNo);
            else
                order.push_back(name);
            current = name;
            keyFileText += "[" + name + "]\n";
            continue;
        }
        std::string value = eq == std::string::npos ? std::string() : trimText(line.substr(eq + 1), "\r\n\t ");
        if (current.empty()) {
            printf("log4z configure warning: not found current logger name:[%s] at line:%d, key=%s, value=%s\n",
                   current.c_str(), lineNo, key.c_str(), value.c_str());
            continue;
        }
        if (eq == std::string::npos) continue;
        // Keys are stored in lower case to match the lookups below, which makes them
        // case-insensitive in the file. Values keep their case, as paths and names need it.
        keyFileText += lowerText(key) + "=" + value + "\n";
    }

    GKeyFile* keys = g_key_file_new();
    GError* error = nullptr;
    if (!keyFileText.empty() &&
        !g_key_file_load_from_data(keys, keyFileText.data(), keyFileText.size(), G_KEY_FILE_NONE, &error)) {
        printf("log4z configure warning: %s\n", error ? error->message : "unreadable configuration");
        g_clear_error(&error);
        g_key_file_free(keys);
        return true;
    }
    // Reads the raw value, so backslashes in a path are not taken as escapes. GLib hands over an
    // allocated string, which is copied and freed here.
    auto valueOf = [&](const std::string& group, const char* key) -> std::optional<std::string> {
        gchar* v = g_key_file_get_value(keys, group.c_str(), key, nullptr);
        if (!v) return std::nullopt;
        std::string out(v);
        g_free(v);
        return out;
    };
    std::map<std::string, SectionConfig> sections;
    for (const std::string& name : order) {
        // Each section starts from the SectionConfig defaults. A key it leaves out is therefore
        // applied with its default and does not keep the logger's present value.
        SectionConfig sc;
        sc.key = sc.name = name;
        if (auto v = valueOf(name, "path")) sc.path = *v;
        if (auto v = valueOf(name, "name")) sc.name = *v;
        if (auto v = valueOf(name, "level")) sc.level = levelFromWord(lowerText(*v), sc.level);
        if (auto v = valueOf(name, "display")) sc.display = flagValue(lowerText(*v));
        if (auto v = valueOf(name, "outfile")) sc.outfile = flagValue(lowerText(*v));
        if (auto v = valueOf(name, "monthdir")) sc.monthdir = flagValue(lowerText(*v));
        if (auto v = valueOf(name, "fileline")) sc.fileline = flagValue(lowerText(*v));
        if (auto v = valueOf(name, "enable")) sc.enable = flagValue(lowerText(*v));
        // A text that is not a number becomes 0 through atoi, which setLoggerLimitsize takes as no
        // practical limit.
        if (auto v = valueOf(name, "limitsize")) sc.limitsize = static_cast<unsigned int>(atoi(v->c_str()));
        // "maxdays" has no effect: the application's log has its own caps.
        sections[name] = sc;
    }
    g_key_file_free(keys);

    // The map is sorted by name, so new loggers get their ids in that order and not in the order
    // of the file: with [net] before [db], "db" is created first.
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

// Returns the existing id for a known key, so repeated calls with one key are harmless. Ids are
// handed out in sequence and no slot is given back; a full table or a null key gives -1.
int LogerManager::CreateLogger(const char* key) {
    if (!key) return -1;
    std::string k = trimText(key, "\r\n\t ");
    std::lock_guard<LockHelper> guard(m_nameLock);
    auto it = m_ids.find(k);
    if (it != m_ids.end()) return it->second;
    if (m_lastId + 1 >= LOGGER_MAX) {
        showColorText("log4z: CreateLogger can not create|writeover, because loggerid need < LOGGER_MAX! \n",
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

// Creates the worker thread and the console logger. It returns false if the manager is already
// running; after a stop it can be called again.
bool LogerManager::start() {
    std::lock_guard<std::mutex> lock(m_fileLock);
    if (m_runing) return false;
    // A single worker thread writes the lines in the order in which they were queued.
    m_pool = std::make_shared<spdlog::details::thread_pool>(kQueueSlots, 1);
    auto console = std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>(spdlog::color_mode::automatic);
    console->set_color(spdlog::level::trace, "");
    console->set_color(spdlog::level::debug, "");
    console->set_color(spdlog::level::info, "\033[34m\033[1m");
    console->set_color(spdlog::level::warn, "\033[33m");
    console->set_color(spdlog::level::err, "\033[31m");
    console->set_color(spdlog::level::critical, kFatalColor);
    m_console = std::make_shared<spdlog::async_logger>("log4z-console", console, m_pool,
                                                       spdlog::async_overflow_policy::block);
    m_console->set_pattern("%^%Y-%m-%d %H:%M:%S.%e %v%$");
    // spdlog starts a logger at info and would drop trace and debug lines; the filtering by level
    // has already been done in prePushLog.
    m_console->set_level(spdlog::level::trace);
    m_lastConfigCheck = monotonicSeconds();
    m_runing = true;
    return true;
}

// Ends the logging in two steps: under the lock it refuses new lines and lets go of the loggers,
// then without the lock it waits for the worker. The destructor calls it too, where it does
// nothing if already stopped.
bool LogerManager::stop() {
    std::shared_ptr<spdlog::details::thread_pool> pool;
    {
        std::lock_guard<std::mutex> lock(m_fileLock);
        if (!m_runing) return false;
        m_runing = false;
        for (auto& L : m_loggers) {
            if (L.file) L.file->flush();
            L.file.reset();
            L.fileDay = -1;
        }
        if (m_console) m_console->flush();
        m_console.reset();
        // The pool is moved out so that its end, which waits for the queue to drain, happens
        // without m_fileLock. Threads that push meanwhile get false at once and need not wait.
        pool.swap(m_pool);
    }
    // The pool's thread writes out every queued line before it ends; the files close with their loggers.
    pool.reset();
    // Lines this stop let through to the shared log are in its file too.
    if (auto shared = spdlog::get(kSharedLogName)) shared->flush();
    return true;
}

// A cheap test without a lock, for dropping a line before it is formatted. pushLogAt checks the
// running state again under the lock.
bool LogerManager::prePushLog(int id, int level) {
    return goodId(id) && m_runing && m_loggers[id].enable && level >= m_loggers[id].level;
}

bool LogerManager::pushLog(int id, int level, const char* log, const char* file, int line) {
    const auto now = std::chrono::system_clock::now();
    // One reading of the clock supplies both parts, so they always belong together:
    // 1700000000123456 microseconds give second 1700000000 and millisecond 123.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    return pushLogAt(id, level, log, file, line, static_cast<time_t>(us / 1000000),
                     static_cast<unsigned int>(us % 1000000 / 1000));
}

// Returns the logger's open file, or opens the next one when the day, the size or a setting calls
// for it. The caller must hold m_fileLock, as the file fields have no other guard. The result is
// null if the file could not be opened.
std::shared_ptr<spdlog::logger> LogerManager::fileFor(int id, const struct tm& day, size_t bytes) {
    LoggerInfo& L = m_loggers[id];
    // Year and day of the year in one number: 1 March 2024 is day 60 counted from 0, so the key is
    // 2024060.
    const int dayKey = (day.tm_year + 1900) * 1000 + day.tm_yday;
    // Checked before the new line is counted, so a file may pass its limit by part of a line. With
    // a limit of 1, a line that brings the count to 1048600 still goes in, and the next one opens
    // a new file. The 64-bit product cannot overflow.
    const bool overLimit = L.fileBytes > static_cast<uint64_t>(L.limitsize.load()) * kMiB;
    const bool changed = L.changed;
    if (L.file && dayKey == L.fileDay && !overLimit && !changed) {
        L.fileBytes += bytes;
        return L.file;
    }
    // Only a file that is full on the same day moves to the next number; a new day or a changed
    // setting starts again at 0. With no file open, as after a stop, the number stays.
    if (L.file) L.fileIndex = dayKey == L.fileDay && overLimit && !changed ? L.fileIndex + 1 : 0;
    L.file.reset();
    L.fileDay = dayKey;
    L.fileBytes = bytes;
    std::string name, path;
    {
        // The flag is cleared under the lock that the name and path setters hold, so a change made
        // after this copy sets it again and is picked up by the next line.
        std::lock_guard<LockHelper> guard(m_nameLock);
        name = L.name;
        path = L.path;
        L.changed = false;
    }
    if (L.monthdir) {
        char month[32];
        snprintf(month, sizeof(month), "%04d_%02d/", day.tm_year + 1900, day.tm_mon + 1);
        path += month;
    }
    std::replace(path.begin(), path.end(), '\\', '/');
    // The error code keeps this from throwing. If the directory is missing, opening the file below
    // fails and is handled there.
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    char tail[64];
    // The process id keeps processes with the same path and name apart. "MainLog" gives for
    // example MainLog_20240301_004321_000.log.
    snprintf(tail, sizeof(tail), "_%04d%02d%02d_%s_%03d.log", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday,
             m_pid.c_str(), L.fileIndex);
    try {
        // The false opens the file for appending, so a name that is used again keeps its earlier
        // lines.
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path + name + tail, false);
        L.file = std::make_shared<spdlog::async_logger>("log4z-" + std::to_string(id), sink, m_pool,
                                                        spdlog::async_overflow_policy::block);
        L.file->set_pattern(kPattern);
        L.file->set_level(spdlog::level::trace);
    } catch (const spdlog::spdlog_ex&) {
        // A file that cannot be opened: the console goes on.
        L.outfile = false;
    }
    return L.file;
}

// Formats the line on the calling thread, then queues it for the outputs under m_fileLock. The
// caller supplies the time, which is passed on to spdlog, so the line shows that moment and not
// the one of writing.
bool LogerManager::pushLogAt(int id, int level, const char* log, const char* file, int line, time_t sec,
                             unsigned int ms) {
    if (!prePushLog(id, level)) return false;
    // The record: the level, the text and the place; the time comes first when it is written, as
    // "YYYY-MM-DD hh:mm:ss.mmm " (24 bytes), and a line of the file holds at most 2047 bytes with its LF.
    constexpr int kBodyMax = LOG4Z_LOG_BUF_SIZE - 1 - 24 - 1;
    char body[LOG4Z_LOG_BUF_SIZE];
    int ret;
    if (file && m_loggers[id].fileline) {
        const char* base = file;
        // Keeps only what follows the last slash or backslash: "src/net/a.cpp" becomes "a.cpp".
        for (const char* p = file; *p; ++p)
            if (*p == '/' || *p == '\\') base = p + 1;
        ret = snprintf(body, sizeof body, "%s %s (%s):%d", levelName(level), log ? log : "", base, line);
    } else {
        ret = snprintf(body, sizeof body, "%s %s", levelName(level), log ? log : "");
    }
    // snprintf returns the length the text would have needed, which may exceed the buffer, or a
    // negative value on error. The clamp cuts to 2022 bytes, that is 2047 less 24 for the time and
    // 1 for the LF.
    const size_t len = static_cast<size_t>(std::clamp(ret, 0, kBodyMax));
    const std::string_view text(body, len);
    const auto when = std::chrono::system_clock::from_time_t(sec) + std::chrono::milliseconds(ms);
    LoggerInfo& L = m_loggers[id];
    {
        // One lock around both outputs gives console and file the same order of lines across
        // threads. With a full queue the pushing thread waits here while holding it; the worker
        // does not need this lock and can go on draining.
        std::lock_guard<std::mutex> lock(m_fileLock);
        // stop may have run since prePushLog, and the pool may be gone by now.
        if (!m_runing) return false;
        if (L.display && m_console) m_console->log(when, {}, spdLevel(level), text);
        if (L.outfile) {
            if (auto shared = spdlog::get(kSharedLogName)) {
                // The application's log takes every level the platform lets through.
                shared->log(when, {}, level >= LOG_LEVEL_WARN ? spdlog::level::warn : spdlog::level::info,
                            text);
            } else {
                struct tm day;
                localtime_r(&sec, &day);
                // The 25 bytes are the time prefix and the LF, which spdlog adds when writing;
                // without them the size count would fall short of the file.
                if (auto own = fileFor(id, day, len + 25)) own->log(when, {}, spdLevel(level), text);
            }
        }
    }
    ++m_totalLines;
    m_totalBytes += len + 25;
    // Called after m_fileLock is released, so reading the configuration file does not hold up
    // other logging threads.
    maybeUpdateConfig();
    return true;
}

// Runs on the thread that has just logged, so a process that logs nothing does not reload. With an
// interval of 30 the reload comes once more than 30 seconds have passed.
void LogerManager::maybeUpdateConfig() {
    const int interval = m_autoUpdateInterval;
    if (interval <= 0) return;
    const int64_t now = monotonicSeconds();
    int64_t last = m_lastConfigCheck;
    // Several threads may find the interval over at the same time; the exchange lets one of them
    // move the time forward, and the others leave.
    if (now - last <= interval || !m_lastConfigCheck.compare_exchange_strong(last, now)) return;
    updateConfig();
}

// The lock is needed because stop swaps the pool away; without a pool nothing is waiting.
uint64_t LogerManager::getStatusWaitingCount() {
    std::lock_guard<std::mutex> lock(m_fileLock);
    return m_pool ? m_pool->queue_size() : 0;
}

bool LogerManager::enableLogger(int id, bool enable) {
    if (!goodId(id)) return false;
    // A real switch marks the logger as changed, which makes fileFor open the file anew with
    // number 0.
    if (m_loggers[id].enable != enable) m_loggers[id].changed = true;
    m_loggers[id].enable = enable;
    return true;
}

bool LogerManager::setLoggerName(int id, const char* name) {
    // Logger 0 is refused, so it keeps the name "MainLog" even if the configuration gives its
    // section another one.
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
    // fileFor joins path, month and name without adding a separator, so the path must end with
    // one. An empty path falls back to "./log/".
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
    // The limit counts MiB. Zero becomes the largest value, about 4 PiB, so the size never starts
    // a new file in practice.
    m_loggers[id].limitsize = limitsize == 0 ? 0xFFFFFFFFu : limitsize;
    return true;
}

// Does not mark the logger as changed, so an open file stays where it is and the setting counts
// from the next file on.
bool LogerManager::setLoggerMonthdir(int id, bool enable) {
    if (!goodId(id)) return false;
    m_loggers[id].monthdir = enable;
    return true;
}

// The interval is in seconds; zero or less turns the periodic check off.
bool LogerManager::setAutoUpdate(int interval) {
    m_autoUpdateInterval = interval;
    return true;
}

// Works only after Config has supplied a path, as a configuration given as a string has no source
// to read again. It updates existing loggers and creates none.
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
// Looks at the level only; a disabled logger can still answer true here.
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

// Writes straight to stdout and not through the queue, so it also works before start. Colours are
// used only on a terminal, which keeps escape codes out of redirected output; trace and debug have
// none.
void LogerManager::showColorText(const char* text, int level) {
    const char* color = nullptr;
    switch (level) {
        case LOG_LEVEL_INFO: color = "\033[34m\033[1m"; break;
        case LOG_LEVEL_WARN: color = "\033[33m"; break;
        case LOG_LEVEL_ERROR: color = "\033[31m"; break;
        case LOG_LEVEL_ALARM: color = "\033[32m"; break;
        case LOG_LEVEL_FATAL: color = kFatalColor; break;
        default: break;
    }
    if (color && isatty(STDOUT_FILENO))
        printf("%s%s\33[0m", color, text);
    else
        printf("%s", text);
    fflush(stdout);
}

}  // namespace halvex::log4z
