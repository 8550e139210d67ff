#include "platform/script/ScriptContext.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/AppLog.h"
#include "platform/script/ScriptBridge.h"

namespace platform {

namespace {

using ScopedString = ScriptBridge::ScopedString;

double& limitSeconds() {
    static double seconds = ScriptContext::kDefaultTimeLimitSeconds;
    return seconds;
}

size_t& heapBudgetBytes() {
    static size_t bytes = ScriptContext::kDefaultHeapBudgetBytes;
    return bytes;
}

// The engine's watchdog looks at a running script this often (of the main thread's processor time).
constexpr double kWatchSeconds = 0.01;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The process's resident size; 0 when it cannot be read. Asked after every script call, so the file
// stays open and is read from its start.
size_t residentBytes() {
    static const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    char text[128];
    const ssize_t n = fd < 0 ? -1 : ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    text[n] = '\0';
    unsigned long long total = 0, resident = 0;
    return std::sscanf(text, "%llu %llu", &total, &resident) == 2 ? static_cast<size_t>(resident) * page : 0;
}

// The engine heap's bytes (cells and the memory they hold outside it), garbage included.
int64_t heapBytes(JSContextRef ctx) {
    JSObjectRef stats = jsc::api().JSGetMemoryUsageStatistics(ctx);
    if (!stats) return 0;
    double total = 0;
    for (const char* name : {"heapSize", "extraMemorySize"}) {
        ScopedString key(name);
        JSValueRef v = jsc::api().JSObjectGetProperty(ctx, stats, key, nullptr);
        const double n = v ? jsc::api().JSValueToNumber(ctx, v, nullptr) : 0;
        if (n > 0) total += n;
    }
    return static_cast<int64_t>(total);
}

size_t residentBytes();

// The engine's watchdog asks at every look: a script that has run past the limit, or that grew the
// process and the engine heap past the heap budget within this one run, is stopped, and its context
// learns why, for the log line. Otherwise it runs on to the next look.
bool stopScript(JSContextRef ctx, void*);

// The live bytes, after a full collection.
int64_t liveHeapBytes(JSContextRef ctx) {
    jsc::api().JSSynchronousGarbageCollectForDebugging(ctx);
    return heapBytes(ctx);
}

// What the last look saw (the resident size and the live heap), the resident size when the running
// call began, and the contexts that grew the process since the look.
struct HeapLook {
    bool taken = false;
    size_t resident = 0;
    int64_t live = 0;
    size_t runStart = 0;
    std::vector<std::weak_ptr<ScriptContext::State>> growers;
};

HeapLook& lastHeapLook() {
    static HeapLook look;
    return look;
}

// When the outermost running call began, on the main thread's processor clock, and the engine heap then.
double& runStartSeconds() {
    static double seconds = 0;
    return seconds;
}

bool stopScript(JSContextRef ctx, void*) {
    ScriptContext::State* state = ScriptBridge::stateOf(ctx);
    if (threadSeconds() - runStartSeconds() >= limitSeconds()) {
        if (state) state->stoppedByTimeLimit = true;
        return true;
    }
    const size_t budget = heapBudgetBytes();
    // The process grew past the budget in this one run: what the engine reports of its heap lags far
    // behind what the arrays and strings of a hoarding script take.
    if (residentBytes() > lastHeapLook().runStart + budget) {
        if (state) {
            state->stoppedByHeapBudget = true;
            // Charged at once: the look after this run releases the page.
            state->heapCharged = std::max<int64_t>(state->heapCharged, static_cast<int64_t>(budget) + 1);
        }
        return true;
    }
    // The engine looks once per limit it was given: it is given the next look.
    jsc::api().JSContextGroupSetExecutionTimeLimit(ScriptBridge::group(), kWatchSeconds, stopScript, nullptr);
    return false;
}

JSContextGroupRef sharedGroup() {
    static JSContextGroupRef group = [] {
        JSContextGroupRef g = ScriptBridge::group();
        jsc::api().JSContextGroupSetExecutionTimeLimit(g, std::min(limitSeconds(), kWatchSeconds), stopScript, nullptr);
        return g;
    }();
    return group;
}

}  // namespace

ScriptContext::ScriptContext() : state_(std::make_shared<State>()) {
    state_->owner = this;
    state_->weakSelf = state_;
    state_->ctx = jsc::api().JSGlobalContextCreateInGroup(sharedGroup(), nullptr);
    // A script error is reported with its script stack (ScriptBridge::report). The engine would also
    // symbolise the native stack of every call that threw, for a debugger that is never attached: a
    // page without an optional lifecycle function paid for that on every load.
    jsc::api().JSGlobalContextSetIncludesNativeCallStackWhenReportingExceptions(state_->ctx, false);
    ScriptBridge::attach(*state_);
}

ScriptContext::~ScriptContext() {
    release();
}

void ScriptContext::release() {
    if (!state_) return;
    // From here on this context is released, even while a script that asked for it is still returning.
    std::shared_ptr<State> state = std::move(state_);
    ScriptBridge::release(state);
}

bool ScriptContext::isReleased() const {
    return !state_ || !state_->ctx;
}

// Property access on the global object can run script (getters), so each call holds the state as a
// script call does.
void ScriptContext::setGlobal(std::string_view name, const Value& value) {
    if (isReleased()) return;
    std::shared_ptr<State> state = state_;
    ScriptBridge::Running running(state);
    JSGlobalContextRef ctx = state->ctx;
    ScopedString key(name);
    jsc::api().JSObjectSetProperty(ctx, jsc::api().JSContextGetGlobalObject(ctx), key, ScriptBridge::toScript(*state, value),
                        kJSPropertyAttributeNone, nullptr);
}

Value ScriptContext::global(std::string_view name) const {
    if (isReleased()) return Value::undefined();
    std::shared_ptr<State> state = state_;
    ScriptBridge::Running running(state);
    JSGlobalContextRef ctx = state->ctx;
    ScopedString key(name);
    JSValueRef exception = nullptr;
    JSValueRef v = jsc::api().JSObjectGetProperty(ctx, jsc::api().JSContextGetGlobalObject(ctx), key, &exception);
    if (exception || !v) return Value::undefined();
    return ScriptBridge::toValue(*state, v);
}

bool ScriptContext::hasGlobal(std::string_view name) const {
    if (isReleased()) return false;
    std::shared_ptr<State> state = state_;
    ScriptBridge::Running running(state);
    ScopedString key(name);
    return jsc::api().JSObjectHasProperty(state->ctx, jsc::api().JSContextGetGlobalObject(state->ctx), key);
}

bool ScriptContext::removeGlobal(std::string_view name) {
    if (isReleased()) return false;
    std::shared_ptr<State> state = state_;
    ScriptBridge::Running running(state);
    JSGlobalContextRef ctx = state->ctx;
    ScopedString key(name);
    JSValueRef exception = nullptr;
    bool removed = jsc::api().JSObjectDeleteProperty(ctx, jsc::api().JSContextGetGlobalObject(ctx), key, &exception);
    return removed && !exception;
}

Value ScriptContext::evaluate(std::string_view script, std::string_view sourceName) {
    if (isReleased()) return Value::undefined();
    // The script may release (or destroy) this context; the state lives until the script returns.
    std::shared_ptr<State> state = state_;
    ScriptBridge::Running running(state);
    JSGlobalContextRef ctx = state->ctx;
    ScopedString text(script);
    JSStringRef source = sourceName.empty() ? nullptr : ScriptBridge::makeString(sourceName);
    JSValueRef exception = nullptr;
    JSValueRef result = jsc::api().JSEvaluateScript(ctx, text, nullptr, source, 1, &exception);
    if (source) jsc::api().JSStringRelease(source);
    if (!state->ctx) return Value::undefined();
    if (exception) {
        ScriptBridge::report(*state, exception, sourceName);
        return Value::undefined();
    }
    return result ? ScriptBridge::toValue(*state, result) : Value::undefined();
}

Value ScriptContext::callFunction(std::string_view name, std::span<const Value> args) {
    if (isReleased()) return Value::undefined();
    std::shared_ptr<State> state = state_;
    ScriptBridge::Running running(state);
    JSGlobalContextRef ctx = state->ctx;
    ScopedString key(name);
    JSValueRef fn = jsc::api().JSObjectGetProperty(ctx, jsc::api().JSContextGetGlobalObject(ctx), key, nullptr);
    if (!fn || !jsc::api().JSValueIsObject(ctx, fn)) return Value::undefined();
    JSObjectRef function = jsc::api().JSValueToObject(ctx, fn, nullptr);
    if (!function || !jsc::api().JSObjectIsFunction(ctx, function)) return Value::undefined();
    return ScriptBridge::call(*state, function, nullptr, args, name);
}

void ScriptContext::setAlertHandler(std::function<void(const std::string&)> handler) {
    if (state_) state_->alertHandler = std::move(handler);
}

void ScriptContext::setExceptionHandler(std::function<void(const Exception&)> handler) {
    if (state_) state_->exceptionHandler = std::move(handler);
}

bool ScriptContext::hasFunction(std::string_view name) const {
    if (isReleased()) return false;
    std::shared_ptr<State> state = state_;
    ScriptBridge::Running running(state);
    JSGlobalContextRef ctx = state->ctx;
    ScopedString key(name);
    JSValueRef fn = jsc::api().JSObjectGetProperty(ctx, jsc::api().JSContextGetGlobalObject(ctx), key, nullptr);
    if (!fn || !jsc::api().JSValueIsObject(ctx, fn)) return false;
    JSObjectRef function = jsc::api().JSValueToObject(ctx, fn, nullptr);
    return function && jsc::api().JSObjectIsFunction(ctx, function);
}

void ScriptContext::setTimeLimit(double seconds) {
    if (!(seconds > 0)) return;
    limitSeconds() = seconds;
    jsc::api().JSContextGroupSetExecutionTimeLimit(sharedGroup(), std::min(seconds, kWatchSeconds), stopScript, nullptr);
}

double ScriptContext::timeLimit() {
    return limitSeconds();
}

void ScriptContext::setHeapBudget(size_t bytes) {
    if (bytes > 0) heapBudgetBytes() = bytes;
}

size_t ScriptContext::heapBudget() {
    return heapBudgetBytes();
}

int64_t ScriptContext::heapCharged() const {
    return state_ ? state_->heapCharged : 0;
}

void ScriptBridge::heapRunStarted() {
    lastHeapLook().runStart = residentBytes();
    runStartSeconds() = threadSeconds();
}

void ScriptBridge::checkHeapBudget(const std::shared_ptr<ScriptContext::State>& state) {
    if (!state || !state->ctx) return;
    HeapLook& look = lastHeapLook();
    const size_t resident = residentBytes();
    if (resident > look.runStart) {
        if (state->heapGrowthSinceLook == 0) look.growers.push_back(state);
        state->heapGrowthSinceLook += static_cast<int64_t>(resident - look.runStart);
    }
    // A full collection only once the process has grown noticeably: most calls cost two small reads.
    if (look.taken && resident < look.resident + heapBudgetBytes() / 4) return;
    // The process's first look takes the heap as it is, uncollected: a young heap holds little garbage,
    // and a full collection at the first script call of a start-up (the collector's threads started
    // for it) waited for a time slice on each of them on a busy machine. Later looks collect first.
    static bool firstLook = true;
    const int64_t live = std::exchange(firstLook, false) ? heapBytes(state->ctx) : liveHeapBytes(state->ctx);
    // The live heap's growth since the last look goes to the contexts in proportion to how much the
    // process grew while each ran: one that keeps what it makes is charged, one whose garbage the
    // collector took back is credited.
    std::vector<std::shared_ptr<ScriptContext::State>> growers;
    int64_t grown = 0;
    for (const auto& weak : look.growers)
        if (auto s = weak.lock(); s && s->heapGrowthSinceLook > 0) {
            grown += s->heapGrowthSinceLook;
            growers.push_back(std::move(s));
        }
    if (look.taken && grown > 0)
        for (const auto& s : growers)
            s->heapCharged = std::max<int64_t>(
                0, s->heapCharged + static_cast<int64_t>(double(live - look.live) * double(s->heapGrowthSinceLook) /
                                                         double(grown)));
    for (const auto& s : growers) s->heapGrowthSinceLook = 0;
    look.growers.clear();
    look.taken = true;
    look.resident = residentBytes();
    look.live = live;
    for (const auto& s : growers) {
        if (!s->ctx || s->running > 0 || s->heapCharged <= static_cast<int64_t>(heapBudgetBytes())) continue;
        ScriptContext::Exception e;
        e.message = "the page's scripts keep more memory than a page may (" + std::to_string(s->heapCharged >> 20) +
                    " MB of " + std::to_string(heapBudgetBytes() >> 20) + " MB): its scripts are stopped";
        e.overHeapBudget = true;
        HXLOG_AS("ScriptContext", s->owner, "script heap budget: {}", e.message);
        s->lastException = e;
        if (s->exceptionHandler) s->exceptionHandler(e);
        // Its globals go; the collector frees what they held. The next look starts afresh, charging
        // nobody for what this page let go.
        ScriptBridge::release(s);
        look.taken = false;
    }
}

void ScriptContext::collectGarbage() {
    if (!isReleased()) jsc::api().JSSynchronousGarbageCollectForDebugging(state_->ctx);
    ScriptBridge::drainFinalized();
}

void ScriptContext::collectAllGarbage() {
    ScriptContext scratch;
    scratch.collectGarbage();
}

const std::optional<ScriptContext::Exception>& ScriptContext::lastException() const {
    static const std::optional<Exception> kNone;
    return state_ ? state_->lastException : kNone;
}

size_t ScriptContext::wrapperCount() const {
    return state_ ? state_->wrappers.size() : 0;
}

void ScriptContext::setOwnerObject(const std::shared_ptr<Object>& owner) {
    if (state_) state_->ownerObject = owner;
}

std::shared_ptr<Object> ScriptContext::ownerObject() const {
    return state_ ? state_->ownerObject.lock() : nullptr;
}

ScriptContext* ScriptContext::running() {
    return ScriptBridge::runningContext();
}

}  // namespace platform
