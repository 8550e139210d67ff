#include "platform/AppLog.h"

#include <pthread.h>
#include <cxxabi.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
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
    return std::make_shared<spdlog::details::thread_pool>(
        1024, 1, [] { pthread_setname_np(pthread_self(), "log"); });
}

// The messaging layer finds the log by this name in spdlog's registry.
constexpr const char* kLoggerName = "app";

struct RateWindow {
    int64_t startMs = 0;
    int lines = 0;
    uint64_t dropped = 0;
};
std::map<std::string, RateWindow, std::less<>> g_windows;  // under g_mutexAppLog
std::function<int64_t()> g_steadyMs;                       // under g_mutexAppLog

int64_t steadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A crash: the writer thread gets a moment for what is queued, then the file ends with a line naming
// the signal, and the signal goes on to whoever handled it before (the default: the end, a core).
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction g_previous[NSIG];
std::atomic<bool> g_crashing{false};

void onCrash(int signal, siginfo_t* info, void*) {
    if (!g_crashing.exchange(true)) {
        timespec pause{0, 200'000'000};
        nanosleep(&pause, nullptr);
        const int fd = RollingFileSink::crashDescriptor();
        if (fd >= 0) {
            char line[80] = "terminal: crashed on signal ";
            size_t n = std::strlen(line);
            char digits[8];
            int d = 0;
            for (int s = signal; s > 0 && d < 7; s /= 10) digits[d++] = static_cast<char>('0' + s % 10);
            while (d > 0) line[n++] = digits[--d];
            for (const char* tail = "; the log ends here\n"; *tail; ++tail) line[n++] = *tail;
            ssize_t written = ::write(fd, line, n);
            (void)written;
        }
    }
    sigaction(signal, &g_previous[signal], nullptr);
    // A fault happens again as the handler returns; a sent signal is sent again.
    if (!info || info->si_code <= 0) raise(signal);
}

void installCrashHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = onCrash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signal : kCrashSignals) sigaction(signal, &action, &g_previous[signal]);
    });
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
            sinks.push_back(std::make_shared<RollingFileSink>(
                options.directory, options.baseName, options.rollSeconds, options.maxFiles, options.wallClock,
                RollingFileSink::Caps{options.maxBytesPerDay, options.maxTotalBytes}));
        } catch (const spdlog::spdlog_ex& e) {
            problem = e.what();
        }
    }
    if (options.alsoToConsole || sinks.empty())
        sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    if (!g_pool) g_pool = makePool();
    g_logger = std::make_shared<spdlog::async_logger>(kLoggerName, sinks.begin(), sinks.end(), g_pool,
                                                      spdlog::async_overflow_policy::block);
    g_logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %v");
    g_logger->set_level(spdlog::level::info);
    g_logger->flush_on(spdlog::level::warn);
    spdlog::drop(kLoggerName);
    spdlog::register_logger(g_logger);
    g_windows.clear();
    g_steadyMs = options.steadyClockMs ? options.steadyClockMs : steadyNowMs;
    installCrashHandler();
    g_running.store(true, std::memory_order_release);
    if (!problem.empty())
        g_logger->warn("AppLog 0x0 : start no log file in {} ({}); the log goes to stderr",
                       options.directory.string(), problem);
}

void AppLog::stop() {
    std::lock_guard<std::mutex> lock(g_mutexAppLog);
    if (!g_logger) return;
    g_running.store(false, std::memory_order_release);
    for (const auto& [source, window] : g_windows)
        if (window.dropped > 0)
            g_logger->info("AppLog 0x0 : stop {} lines of {} were left out (more than {} a second)",
                           window.dropped, source, kLimitedLinesPerSecond);
    g_windows.clear();
    spdlog::drop(kLoggerName);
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

void AppLog::writeLimited(std::string_view source, std::string_view className, const void* object,
                          std::string_view method, std::string_view message) {
    std::shared_ptr<spdlog::logger> logger;
    uint64_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutexAppLog);
        logger = g_logger;
        if (!logger) return;
        auto it = g_windows.find(source);
        if (it == g_windows.end()) it = g_windows.emplace(std::string(source), RateWindow{}).first;
        RateWindow& window = it->second;
        const int64_t now = g_steadyMs();
        if (window.lines == 0 || now - window.startMs >= 1000) {
            dropped = window.dropped;
            window = RateWindow{now, 0, 0};
        }
        if (window.lines >= kLimitedLinesPerSecond) {
            ++window.dropped;
            return;
        }
        ++window.lines;
    }
    if (dropped > 0)
        logger->info("AppLog 0x0 : writeLimited {} lines of {} were left out (more than {} a second)", dropped,
                     source, kLimitedLinesPerSecond);
    std::string line = prefix(className, object, method);
    if (message.size() > kLimitedLineBytes) {
        // Cut on a character's first byte.
        size_t cut = kLimitedLineBytes;
        while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
        line.append(message.substr(0, cut));
        line.append(fmt::format(" ... ({} bytes)", message.size()));
    } else {
        line.append(message);
    }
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
