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
// every rollSeconds and keeps at most maxFiles files.
class AppLog {
public:
    struct Options {
        std::filesystem::path directory;
        std::string baseName = "terminal";
        int64_t rollSeconds = 86400;
        size_t maxFiles = 100;
        bool alsoToConsole = false;
        // Wall-clock seconds; tests replace it to roll without waiting a day.
        std::function<int64_t()> wallClock;
    };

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
#define HXLOG_AS(cls, obj, ...)                                                       \
    do {                                                                              \
        if (::platform::AppLog::isRunning())                                          \
            ::platform::AppLog::write((cls), static_cast<const void*>(obj), __func__, \
                                      ::fmt::format(__VA_ARGS__));                    \
    } while (false)
