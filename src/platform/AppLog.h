#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include <fmt/format.h>

namespace platform {

// The application layer's asynchronous information log. Every line begins with the class, the object
// address and the method ("Class 0x1234 : method "), and goes to a file logger that starts a new file
// every rollSeconds and keeps at most maxFiles files, maxTotalBytes in all and maxBytesPerDay a day.
// Each line reaches the file as the writer thread takes it (no buffer waits for a flush); a crash
// gives the writer a moment and ends the file with a line naming the signal. The logger is spdlog's
// "app", which the messaging layer's lines join.
class AppLog {
public:
    struct Options {
        std::filesystem::path directory;
        std::string baseName = "terminal";
        int64_t rollSeconds = 86400;
        size_t maxFiles = 100;
        uint64_t maxBytesPerDay = uint64_t{64} << 20;
        uint64_t maxTotalBytes = uint64_t{256} << 20;
        bool alsoToConsole = false;
        // Wall-clock seconds; tests replace it to roll without waiting a day.
        std::function<int64_t()> wallClock;
        // Monotonic milliseconds of the rate limit; tests replace it.
        std::function<int64_t()> steadyClockMs;
    };

    // Lines of a source that a page or a server controls (a script's log, a web page's, failed
    // queries): at most this many a second per source, each cut to kLimitedLineBytes; the rest are
    // counted, and the source's next line after the second says how many were left out.
    static constexpr int kLimitedLinesPerSecond = 20;
    static constexpr size_t kLimitedLineBytes = 2048;

    static void start(const Options& options);
    // Starts the writer thread the log's lines are handed to, which start() would otherwise start, so
    // that a start-up can have it before it opens a library on another thread (no thread can start
    // while the loader works). Nothing is logged until start().
    static void startWriter();
    static void stop();
    static void flush();
    static bool isRunning();

    // The "%@ %p : %s " prefix.
    static std::string prefix(std::string_view className, const void* object, std::string_view method);
    static void write(std::string_view className, const void* object, std::string_view method,
                      std::string_view message);
    static void writeLimited(std::string_view source, std::string_view className, const void* object,
                             std::string_view method, std::string_view message);

    // The short class name of a type, without namespaces.
    static std::string className(const std::type_info& type);
};

}  // namespace platform

// HXLOG("fmt {}", args...) inside a member function; HXLOG_AS(cls, obj, "fmt", ...) elsewhere. Nothing is
// formatted while the log is not running.
#define HXLOG(...)                                                                                           \
    do {                                                                                                     \
        if (::platform::AppLog::isRunning())                                                                 \
            ::platform::AppLog::write(::platform::AppLog::className(typeid(*this)),                          \
                                      static_cast<const void*>(this), __func__, ::fmt::format(__VA_ARGS__)); \
    } while (false)
// HXLOG_LIMITED("web", "fmt {}", args...): a line of a source outside the terminal's control.
#define HXLOG_LIMITED(source, ...)                                                                       \
    do {                                                                                                 \
        if (::platform::AppLog::isRunning())                                                             \
            ::platform::AppLog::writeLimited((source), ::platform::AppLog::className(typeid(*this)),     \
                                             static_cast<const void*>(this), __func__,                   \
                                             ::fmt::format(__VA_ARGS__));                                \
    } while (false)
#define HXLOG_AS(cls, obj, ...)                                                       \
    do {                                                                              \
        if (::platform::AppLog::isRunning())                                          \
            ::platform::AppLog::write((cls), static_cast<const void*>(obj), __func__, \
                                      ::fmt::format(__VA_ARGS__));                    \
    } while (false)
