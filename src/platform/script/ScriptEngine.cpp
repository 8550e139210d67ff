#include "platform/script/ScriptEngine.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/StartedThread.h"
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
    StartedThread worker;
    jsc::Api api;
    std::string problem;
    void join() { worker.join(); }
    // The load writes the members below the worker: it ends before they go.
    ~Loader() { join(); }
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
    // The engine's options table (its GLib interface): set here, not through the environment, which other
    // threads read meanwhile.
    auto setBooleanOption =
        reinterpret_cast<int (*)(const char*, int)>(library.function("jsc_options_set_boolean"));
    l.problem = library.problem();
    if (!l.problem.empty()) return;
    // The engine interrupts optimised code at the time limit by signals by default, which misses a bare
    // "for (;;) {}" once its function has been called a few times; polling checks in every loop stop it
    // too. Read when the engine sets itself up; a value set from outside (JSC_usePollingTraps) stands.
    if (!std::getenv("JSC_usePollingTraps")) setBooleanOption("usePollingTraps", 1);
    // The engine's one-time set-up (its options, interpreter and executable memory: about half of what
    // the first context cost) belongs to no thread and no context: the first string made runs it, here.
    // The first context then makes only its virtual machine, on the thread that runs the scripts (whose
    // run loop the machine's timers use).
    l.api.JSStringRelease(l.api.JSStringCreateWithCharacters(nullptr, 0));
}

}  // namespace

void startLoadingScriptEngine() {
    Loader& l = loader();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (l.started) return;
    l.started = true;
    l.worker.start("script-load", [&l] { load(l); });
}

void finishLoadingScriptEngine() {
    loader().join();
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
            l.join();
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
