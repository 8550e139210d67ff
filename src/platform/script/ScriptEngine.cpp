#include "platform/script/ScriptEngine.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/SystemLibrary.h"
#include "platform/script/ScriptEngineApi.h"

namespace platform {

namespace jsc::detail {

Api table;
std::atomic<bool> ready{false};

}  // namespace jsc::detail

namespace {

constexpr const char* kEngineLibrary = "libjavascriptcoregtk-4.1.so.0";

struct Loader {
    std::mutex mutex;
    bool started = false;
    std::thread worker;
    jsc::Api api;
    std::string problem;
    // A program that ends before its first script still waits for the load it started.
    ~Loader() {
        if (worker.joinable()) worker.join();
    }
};

Loader& loader() {
    static Loader l;
    return l;
}

void load(Loader& l) {
    SystemLibrary library = SystemLibrary::open(kEngineLibrary);
#define HX_JSC_LOAD(f) l.api.f = reinterpret_cast<decltype(&::f)>(library.function(#f));
    HX_JSC_FUNCTIONS(HX_JSC_LOAD)
#undef HX_JSC_LOAD
    l.problem = library.problem();
}

}  // namespace

void startLoadingScriptEngine() {
    Loader& l = loader();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (l.started) return;
    l.started = true;
    l.worker = std::thread([&l] { load(l); });
}

const jsc::Api& jsc::detail::waitForLoad() {
    static std::once_flag once;
    std::call_once(once, [] {
        Loader& l = loader();
        std::unique_lock<std::mutex> lock(l.mutex);
        const bool loadHere = !l.started;
        l.started = true;
        lock.unlock();
        if (loadHere) {
            load(l);
        } else {
            l.worker.join();
        }
        if (!l.problem.empty()) {
            // As when a linked library is missing: the loader's message and status.
            std::fprintf(stderr, "the script engine cannot be opened: %s\n", l.problem.c_str());
            std::_Exit(127);
        }
        table = l.api;
        ready.store(true, std::memory_order_release);
    });
    return table;
}

}  // namespace platform
