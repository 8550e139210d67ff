#include "platform/AppLog.h"

#include <cxxabi.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/RollingFileSink.h"

namespace platform {

namespace {

std::mutex g_mutexAppLog;
std::shared_ptr<spdlog::logger> g_logger;
// Whether a logger is set, readable without the lock: lines are not even formatted while none is.
std::atomic<bool> g_running{false};
std::shared_ptr<spdlog::details::thread_pool> g_pool;

// The queue's slots are made up front at start-up: 1,024 hold any burst the writer lags behind (a full
// queue makes the caller wait, nothing is lost) at an eighth of the time and memory of 8,192.
std::shared_ptr<spdlog::details::thread_pool> makePool() {
    return std::make_shared<spdlog::details::thread_pool>(1024, 1);
}

}  // namespace

void AppLog::startWriter() {
    std::lock_guard<std::mutex> lock(g_mutexAppLog);
    if (!g_pool) g_pool = makePool();
}

void AppLog::start(const Options& options) {
    std::lock_guard<std::mutex> lock(g_mutexAppLog);
    if (g_logger) {
        g_logger->flush();
        g_logger.reset();
    }
    std::vector<spdlog::sink_ptr> sinks;
    std::string problem;
    // Without a folder, or one that takes no file, the log goes on to stderr.
    if (!options.directory.empty()) {
        try {
            sinks.push_back(std::make_shared<RollingFileSink>(options.directory, options.baseName,
                                                              options.rollSeconds, options.maxFiles,
                                                              options.wallClock));
        } catch (const spdlog::spdlog_ex& e) {
            problem = e.what();
        }
    }
    if (options.alsoToConsole || sinks.empty())
        sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    if (!g_pool) g_pool = makePool();
    g_logger = std::make_shared<spdlog::async_logger>("app", sinks.begin(), sinks.end(), g_pool,
                                                      spdlog::async_overflow_policy::block);
    g_logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %v");
    g_logger->set_level(spdlog::level::info);
    g_logger->flush_on(spdlog::level::warn);
    g_running.store(true, std::memory_order_release);
    if (!problem.empty())
        g_logger->warn("AppLog 0x0 : start no log file in {} ({}); the log goes to stderr",
                       options.directory.string(), problem);
}

void AppLog::stop() {
    std::lock_guard<std::mutex> lock(g_mutexAppLog);
    if (!g_logger) return;
    g_running.store(false, std::memory_order_release);
    g_logger->flush();
    g_logger.reset();
    // The pool's thread drains what is queued before it joins.
    g_pool.reset();
}

void AppLog::flush() {
    std::shared_ptr<spdlog::logger> logger;
    {
        std::lock_guard<std::mutex> lock(g_mutexAppLog);
        logger = g_logger;
    }
    if (!logger) return;
    logger->flush();
    // An async flush only queues the request; wait until the writer thread has drained the queue.
    auto pool = g_pool;
    for (int i = 0; pool && pool->queue_size() > 0 && i < 2000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    logger->flush();
    for (int i = 0; pool && pool->queue_size() > 0 && i < 2000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool AppLog::isRunning() {
    return g_running.load(std::memory_order_acquire);
}

std::string AppLog::prefix(std::string_view className, const void* object, std::string_view method) {
    // "%p" of a null object prints "0x0" on the original platform, so keep that.
    return fmt::format("{} {} : {} ", className.empty() ? std::string_view("(null)") : className,
                       object ? fmt::format("{}", object) : std::string("0x0"), method);
}

void AppLog::write(std::string_view className, const void* object, std::string_view method,
                   std::string_view message) {
    std::shared_ptr<spdlog::logger> logger;
    {
        std::lock_guard<std::mutex> lock(g_mutexAppLog);
        logger = g_logger;
    }
    if (!logger) return;
    std::string line = prefix(className, object, method);
    line.append(message);
    logger->info(line);
}

std::string AppLog::className(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : type.name();
    std::free(demangled);
    // Drop namespaces and template arguments' outer namespace: "platform::Foo" -> "Foo".
    size_t angle = name.find('<');
    size_t cut = name.rfind("::", angle == std::string::npos ? std::string::npos : angle);
    if (cut != std::string::npos) name = name.substr(cut + 2);
    return name;
}

}  // namespace platform
