#include "platform/script/ScriptBridge.h"

#include <stdlib.h>

#include <cmath>
#include <exception>
#include <mutex>
#include <vector>

#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/object/Dictionary.h"
#include "platform/script/ScriptObject.h"

namespace platform {

// Private data of the objects made here carries its kind, so a native call can tell a wrapper by
// reading it (JSObjectGetPrivate takes no lock) instead of asking the engine for the object's class.
struct ScriptPrivateData {
    enum class Kind : uint8_t { Wrapper, Methods, MethodSource };
    explicit ScriptPrivateData(Kind k) : kind(k) {}
    Kind kind;
};

struct ScriptWrapperData : ScriptPrivateData {
    ScriptWrapperData(std::shared_ptr<Object> o, std::weak_ptr<ScriptContext::State> s)
        : ScriptPrivateData(Kind::Wrapper), object(std::move(o)), state(std::move(s)) {}
    std::shared_ptr<Object> object;
    std::weak_ptr<ScriptContext::State> state;
};

namespace {

constexpr int kMaxDepth = 64;
// Lists longer than this from scripts are refused rather than copied.
constexpr double kMaxArrayLength = 1 << 24;

using State = ScriptContext::State;

std::unordered_map<JSGlobalContextRef, State*>& states() {
    static auto* map = new std::unordered_map<JSGlobalContextRef, State*>;
    return *map;
}

// A native method function's data: the class whose prototype holds it and the methods of its script
// name. The function is shared by every context; the object it is called on says which context runs.
struct MethodsData : ScriptPrivateData {
    MethodsData(const Class* c, const std::vector<const Method*>* m)
        : ScriptPrivateData(Kind::Methods), cls(c), methods(m) {}
    const Class* cls;
    const std::vector<const Method*>* methods;
};

using WrapperData = ScriptWrapperData;

WrapperData* wrapperData(JSObjectRef object) {
    auto* data = object ? static_cast<ScriptPrivateData*>(jsc::api().JSObjectGetPrivate(object)) : nullptr;
    return data && data->kind == ScriptPrivateData::Kind::Wrapper ? static_cast<WrapperData*>(data) : nullptr;
}

// Wrappers the collector finalised, waiting to let go of their objects on the main thread. The
// collector may finalise on another thread, and must not run native destructors itself.
struct Finalized {
    std::mutex lock;
    std::vector<WrapperData*> data;
};
Finalized& finalized() {
    static auto* f = new Finalized;
    return *f;
}

// The contexts whose script calls are on the stack, innermost last: objects are let go only when none
// runs, and a native method's errors are made in the context whose script called it.
std::vector<State*>& runningStates() {
    static auto* stack = new std::vector<State*>;
    return *stack;
}

JSContextRef callerContext(JSContextRef fallback) {
    const auto& stack = runningStates();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if ((*it)->ctx) return (*it)->ctx;
    return fallback;
}

// Values held in heap memory are invisible to the collector's stack scan, so protect them while a
// call is being put together.
class ProtectedValues {
  public:
    explicit ProtectedValues(JSContextRef ctx) : ctx_(ctx) {}
    ~ProtectedValues() {
        for (JSValueRef v : values_) jsc::api().JSValueUnprotect(ctx_, v);
    }
    void push(JSValueRef v) {
        jsc::api().JSValueProtect(ctx_, v);
        values_.push_back(v);
    }
    const JSValueRef* data() const { return values_.data(); }
    size_t size() const { return values_.size(); }

  private:
    JSContextRef ctx_;
    std::vector<JSValueRef> values_;
};

// UTF-8 <-> UTF-16 with U+FFFD for malformed input, so no text is cut short at a bad byte.
std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c >> 5) == 0x6) {
            cp = c & 0x1f;
            len = 2;
        } else if ((c >> 4) == 0xe) {
            cp = c & 0x0f;
            len = 3;
        } else if ((c >> 3) == 0x1e) {
            cp = c & 0x07;
            len = 4;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xc0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        if (ok) {
            ok = !((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                   cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF));
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3ff)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string utf16ToUtf8(const JSChar* chars, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = chars[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

using ScopedString = ScriptBridge::ScopedString;

Object* wrappedObject(JSObjectRef object);

JSValueRef arrayValueGet(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {
    State* state = ScriptBridge::stateOf(ctx);
    Object* native = wrappedObject(object);
    if (!state || !native) return jsc::api().JSValueMakeUndefined(ctx);
    try {
        return ScriptBridge::toScript(*state, native->valueForKey("arrayValue"));
    } catch (const std::exception& e) {
        *exception = ScriptBridge::makeError(ctx, e.what());
        return jsc::api().JSValueMakeUndefined(ctx);
    }
}

bool arrayValueSet(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value,
                   JSValueRef* exception) {
    State* state = ScriptBridge::stateOf(ctx);
    Object* native = wrappedObject(object);
    if (!state || !native) return true;
    try {
        native->setValue(ScriptBridge::toValue(*state, value), "arrayValue");
    } catch (const std::exception& e) {
        *exception = ScriptBridge::makeError(ctx, e.what());
    }
    return true;
}

void finalizeWrapper(JSObjectRef object) {
    auto* data = static_cast<WrapperData*>(jsc::api().JSObjectGetPrivate(object));
    if (!data) return;
    std::lock_guard<std::mutex> guard(finalized().lock);
    finalized().data.push_back(data);
}

void finalizeMethods(JSObjectRef object) {
    delete static_cast<MethodsData*>(jsc::api().JSObjectGetPrivate(object));
}

// Wrappers: no own properties at all (methods live on a per-class prototype), or only "arrayValue".
JSClassRef nativeObjectClass() {
    static JSClassRef cls = [] {
        JSClassDefinition def{};
        def.className = "NativeObject";
        def.attributes = kJSClassAttributeNoAutomaticPrototype;
        def.finalize = finalizeWrapper;
        return jsc::api().JSClassCreate(&def);
    }();
    return cls;
}

JSClassRef nativeObjectWithArrayClass() {
    static JSClassRef cls = [] {
        static const JSStaticValue values[] = {
            {"arrayValue", arrayValueGet, arrayValueSet, kJSPropertyAttributeDontEnum},
            {nullptr, nullptr, nullptr, 0},
        };
        JSClassDefinition def{};
        def.className = "NativeObject";
        def.parentClass = nativeObjectClass();
        def.attributes = kJSClassAttributeNoAutomaticPrototype;
        def.staticValues = values;
        return jsc::api().JSClassCreate(&def);
    }();
    return cls;
}

Object* wrappedObject(JSObjectRef object) {
    auto* data = wrapperData(object);
    return data ? data->object.get() : nullptr;
}

// Classes exported under joined-keyword names (an export protocol) show their declared properties as
// script properties too; a read-only one ignores writes. Anything else falls through to the prototype.
JSValueRef exportedGet(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception) {
    State* state = ScriptBridge::stateOf(ctx);
    Object* native = wrappedObject(object);
    if (!state || !native) return nullptr;
    const Property* p = native->objectClass().property(ScriptBridge::toUtf8(name));
    if (!p || !p->getThunk) return nullptr;
    try {
        return ScriptBridge::toScript(*state, p->get(*native));
    } catch (const std::exception& e) {
        *exception = ScriptBridge::makeError(ctx, e.what());
        return jsc::api().JSValueMakeUndefined(ctx);
    }
}

bool exportedSet(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value, JSValueRef* exception) {
    State* state = ScriptBridge::stateOf(ctx);
    Object* native = wrappedObject(object);
    if (!state || !native) return false;
    const Property* p = native->objectClass().property(ScriptBridge::toUtf8(name));
    if (!p) return false;
    if (p->readOnly || !p->setThunk) return true;
    try {
        p->set(*native, ScriptBridge::toValue(*state, value));
    } catch (const std::exception& e) {
        *exception = ScriptBridge::makeError(ctx, e.what());
    }
    return true;
}

JSClassRef nativeExportedClass() {
    static JSClassRef cls = [] {
        JSClassDefinition def{};
        def.className = "NativeObject";
        def.parentClass = nativeObjectClass();
        def.attributes = kJSClassAttributeNoAutomaticPrototype;
        def.getProperty = exportedGet;
        def.setProperty = exportedSet;
        return jsc::api().JSClassCreate(&def);
    }();
    return cls;
}

// Of the methods sharing a script name, the one taking as many arguments as the call passes; else the
// nearest that takes more (the rest arrive as undefined); else the one taking the most.
const Method* chooseMethod(const std::vector<const Method*>& methods, size_t argc) {
    for (const Method* m : methods) {
        if (m->arity >= argc) return m;
    }
    return methods.empty() ? nullptr : methods.back();
}

// Arguments of calls taking up to this many are converted into a buffer on the stack.
constexpr size_t kInlineArguments = 4;

// Called once per script call of a native method: no engine call here takes the engine's lock except
// the argument conversions themselves, and nothing is allocated for a call of few arguments.
JSValueRef callNativeMethod(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argc,
                            const JSValueRef argv[], JSValueRef* exception) {
    const auto* fn = static_cast<const MethodsData*>(jsc::api().JSObjectGetPrivate(function));
    if (!fn) return jsc::api().JSValueMakeUndefined(ctx);
    WrapperData* data = wrapperData(thisObject);
    if (!data) {
        *exception = ScriptBridge::makeError(callerContext(ctx),
                                             "a native method called on something that is no native object");
        return jsc::api().JSValueMakeUndefined(ctx);
    }
    // Held for the call: the method may release the context and with it the wrapper's reference.
    std::shared_ptr<Object> self = data->object;
    std::shared_ptr<State> owner = self ? data->state.lock() : nullptr;
    State* state = owner.get();
    if (!state || !state->ctx) return jsc::api().JSValueMakeUndefined(ctx);
    // A method taken from one object and called on another (fn.call(other)) must fit that object's class.
    if (!self->objectClass().isSubclassOf(*fn->cls)) {
        *exception = ScriptBridge::makeError(callerContext(state->ctx),
                                             "a native method called on an object of another class");
        return jsc::api().JSValueMakeUndefined(ctx);
    }
    const Method* m = chooseMethod(*fn->methods, argc);
    if (!m) return jsc::api().JSValueMakeUndefined(ctx);
    try {
        Value inlineArgs[kInlineArguments];
        std::vector<Value> heapArgs;
        std::span<Value> args;
        if (argc <= kInlineArguments) {
            args = std::span<Value>(inlineArgs, argc);
        } else {
            heapArgs.resize(argc);
            args = heapArgs;
        }
        for (size_t i = 0; i < argc; ++i) args[i] = ScriptBridge::toValue(*state, argv[i]);
        Value result = m->invoke(*self, args);
        // The call may have released the context.
        if (!state->ctx) return jsc::api().JSValueMakeUndefined(ctx);
        return ScriptBridge::toScript(*state, result);
    } catch (const std::exception& e) {
        *exception = ScriptBridge::makeError(callerContext(state->ctx ? state->ctx : ctx),
                                             std::string(m->selector) + ": " + e.what());
        return jsc::api().JSValueMakeUndefined(ctx);
    }
}

JSClassRef nativeMethodClass() {
    static JSClassRef cls = [] {
        JSClassDefinition def{};
        def.className = "NativeMethod";
        def.attributes = kJSClassAttributeNoAutomaticPrototype;
        def.callAsFunction = callNativeMethod;
        def.finalize = finalizeMethods;
        return jsc::api().JSClassCreate(&def);
    }();
    return cls;
}

JSValueRef alertCallback(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                         JSValueRef*) {
    State* state = ScriptBridge::stateOf(ctx);
    if (!state) return jsc::api().JSValueMakeUndefined(ctx);
    std::string text = argc ? ScriptBridge::stringOf(ctx, argv[0]) : std::string("undefined");
    if (state->alertHandler) {
        state->alertHandler(text);
    } else {
        HXLOG_AS("ScriptContext", state->owner, "alert: {}", text);
    }
    return jsc::api().JSValueMakeUndefined(ctx);
}

JSValueRef noop(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
    return jsc::api().JSValueMakeUndefined(ctx);
}

JSValueRef property(JSContextRef ctx, JSObjectRef object, const char* name) {
    ScopedString s(name);
    return jsc::api().JSObjectGetProperty(ctx, object, s, nullptr);
}

}  // namespace

void ScriptBridge::attach(State& state) {
    JSGlobalContextRef ctx = state.ctx;
    states()[ctx] = &state;
    ScopedString alertName("alert");
    JSObjectRef alert = jsc::api().JSObjectMakeFunctionWithCallback(ctx, alertName, alertCallback);
    jsc::api().JSObjectSetProperty(ctx, jsc::api().JSContextGetGlobalObject(ctx), alertName, alert, kJSPropertyAttributeDontEnum,
                        nullptr);
}

ScriptBridge::Running::Running(std::shared_ptr<State> state) : state_(std::move(state)) {
    if (runningStates().empty()) heapRunStarted();
    ++state_->running;
    runningStates().push_back(state_.get());
}

ScriptBridge::Running::~Running() {
    if (--state_->running == 0 && state_->releasePending) {
        state_->releasePending = false;
        shutdown(*state_);
    }
    runningStates().pop_back();
    if (runningStates().empty()) {
        checkHeapBudget(state_);
        drainFinalized();
    }
}

ScriptContext* ScriptBridge::runningContext() {
    const auto& stack = runningStates();
    return stack.empty() ? nullptr : stack.back()->owner;
}

void ScriptBridge::drainFinalized() {
    if (!runningStates().empty()) return;
    std::vector<WrapperData*> dead;
    {
        std::lock_guard<std::mutex> guard(finalized().lock);
        dead.swap(finalized().data);
    }
    for (WrapperData* data : dead) {
        if (auto state = data->state.lock()) {
            auto it = state->wrappers.find(data->object.get());
            // A later wrapper of the same object may have taken the entry meanwhile.
            if (it != state->wrappers.end() && it->second.data == data) {
                jsc::api().JSWeakRelease(group(), it->second.weak);
                state->wrappers.erase(it);
            }
        }
        // Letting go of the object may run any destructor; nothing here is inside the collector.
        delete data;
    }
}

JSContextGroupRef ScriptBridge::group() {
    // One engine for all contexts (they are all on the main thread): a new context then costs its
    // global object only, not a heap and an engine of its own. Every page has a context.
    // The engine's options are set as it loads (ScriptEngine.cpp).
    static JSContextGroupRef shared = jsc::api().JSContextGroupCreate();
    return shared;
}

void ScriptBridge::release(const std::shared_ptr<State>& state) {
    state->owner = nullptr;
    state->alertHandler = nullptr;
    state->exceptionHandler = nullptr;
    if (!state->ctx) return;
    if (state->running > 0) {
        // Ending the virtual machine under running script frames would crash it.
        state->releasePending = true;
        return;
    }
    shutdown(*state);
}

void ScriptBridge::shutdown(State& state) {
    JSGlobalContextRef ctx = state.ctx;
    // Destroying an object may hand new objects to the context; repeat until nothing is held. The
    // wrappers' private data stays with the wrappers until the collector finalises them.
    while (!state.wrappers.empty()) {
        auto wrappers = std::move(state.wrappers);
        state.wrappers.clear();
        std::vector<std::shared_ptr<Object>> held;
        held.reserve(wrappers.size());
        for (auto& [object, wrapper] : wrappers) {
            held.push_back(std::move(wrapper.data->object));
            jsc::api().JSWeakRelease(group(), wrapper.weak);
        }
        held.clear();
    }
    states().erase(ctx);
    state.ctx = nullptr;
    // The wrappers go with the shared engine's next collection. Script objects still held by native
    // code see the context gone.
    jsc::api().JSGlobalContextRelease(ctx);
}

State* ScriptBridge::stateOf(JSContextRef ctx) {
    auto& map = states();
    auto it = map.find(jsc::api().JSContextGetGlobalContext(ctx));
    return it == map.end() ? nullptr : it->second;
}

JSStringRef ScriptBridge::makeString(std::string_view utf8) {
    std::u16string u16 = utf8ToUtf16(utf8);
    return jsc::api().JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(u16.data()), u16.size());
}

std::string ScriptBridge::toUtf8(JSStringRef string) {
    return utf16ToUtf8(jsc::api().JSStringGetCharactersPtr(string), jsc::api().JSStringGetLength(string));
}

std::string ScriptBridge::stringOf(JSContextRef ctx, JSValueRef value) {
    JSValueRef exception = nullptr;
    JSStringRef s = jsc::api().JSValueToStringCopy(ctx, value, &exception);
    if (!s) return {};
    std::string out = toUtf8(s);
    jsc::api().JSStringRelease(s);
    return out;
}

JSValueRef ScriptBridge::makeError(JSContextRef ctx, std::string_view message) {
    ScopedString text(message);
    JSValueRef arg = jsc::api().JSValueMakeString(ctx, text);
    return jsc::api().JSObjectMakeError(ctx, 1, &arg, nullptr);
}

void ScriptBridge::report(State& state, JSValueRef exception, std::string_view sourceName) {
    JSContextRef ctx = state.ctx;
    ScriptContext::Exception e;
    e.message = stringOf(ctx, exception);
    e.sourceName = std::string(sourceName);
    if (jsc::api().JSValueIsObject(ctx, exception)) {
        JSObjectRef object = jsc::api().JSValueToObject(ctx, exception, nullptr);
        JSValueRef stack = property(ctx, object, "stack");
        if (stack && !jsc::api().JSValueIsUndefined(ctx, stack)) e.stack = stringOf(ctx, stack);
    }
    if (state.stoppedByHeapBudget) {
        state.stoppedByHeapBudget = false;
        e.overHeapBudget = true;
        HXLOG_AS("ScriptContext", state.owner, "script stopped in {}: it grew the heap past the page's {} MB\n{}",
                 e.sourceName, ScriptContext::heapBudget() >> 20, e.stack);
    } else if (state.stoppedByTimeLimit) {
        state.stoppedByTimeLimit = false;
        e.timedOut = true;
        HXLOG_AS("ScriptContext", state.owner, "script stopped in {}: it ran longer than {} s\n{}",
                 e.sourceName, ScriptContext::timeLimit(), e.stack);
    } else {
        HXLOG_AS("ScriptContext", state.owner, "script error in {}: {}\n{}", e.sourceName, e.message,
                 e.stack);
    }
    state.lastException = e;
    if (state.exceptionHandler) state.exceptionHandler(e);
}

Value ScriptBridge::call(State& state, JSObjectRef function, JSObjectRef thisObject,
                         std::span<const Value> args, std::string_view what) {
    JSContextRef ctx = state.ctx;
    Running running(state.weakSelf.lock());
    ProtectedValues argv(ctx);
    for (const Value& a : args) argv.push(toScript(state, a));
    JSValueRef exception = nullptr;
    JSValueRef result =
        jsc::api().JSObjectCallAsFunction(ctx, function, thisObject, argv.size(), argv.data(), &exception);
    if (!state.ctx) return Value::undefined();
    if (exception) {
        report(state, exception, what);
        return Value::undefined();
    }
    return result ? toValue(state, result) : Value::undefined();
}

namespace {

// The context that holds the shared prototypes; never released.
struct Prototypes {
    // A class's prototype holds the method functions scripts have asked for so far; its own prototype
    // (MethodSource) makes the others as they are first asked for. A class has hundreds of methods and
    // a page calls a few: making them all cost the first page of a start-up most of its script set-up.
    struct Entry : ScriptPrivateData {
        Entry() : ScriptPrivateData(Kind::MethodSource) {}
        const Class* cls = nullptr;
        JSObjectRef object = nullptr;
        std::shared_ptr<const ScriptMethodTable> table;
    };
    JSGlobalContextRef home = nullptr;
    JSObjectRef functionPrototype = nullptr;
    // Object.defineProperty: a made method goes onto the prototype as before, writable, configurable and
    // not enumerated, without a store that would look down the chain (and back into the source).
    JSObjectRef defineProperty = nullptr;
    // Node-based: an entry's address is its method source's private data and stays put.
    std::unordered_map<const Class*, Entry> byClass;
};

Prototypes& prototypes();

// The method source's look-up: the class's method of that script name, made now and kept on the
// class's prototype, where later look-ups find it without coming here; nothing for any other name.
JSValueRef methodSourceGet(JSContextRef, JSObjectRef source, JSStringRef name, JSValueRef*) {
    auto* data = static_cast<ScriptPrivateData*>(jsc::api().JSObjectGetPrivate(source));
    if (!data || data->kind != ScriptPrivateData::Kind::MethodSource) return nullptr;
    auto& entry = *static_cast<Prototypes::Entry*>(data);
    const std::string key = ScriptBridge::toUtf8(name);
    auto found = entry.table->byName.find(key);
    if (found == entry.table->byName.end()) return nullptr;
    Prototypes& all = prototypes();
    JSContextRef ctx = all.home;
    JSObjectRef fn =
        jsc::api().JSObjectMake(ctx, nativeMethodClass(), new MethodsData(entry.cls, &found->second));
    jsc::api().JSObjectSetPrototype(ctx, fn, all.functionPrototype);
    JSObjectRef descriptor = jsc::api().JSObjectMake(ctx, nullptr, nullptr);
    const JSValueRef yes = jsc::api().JSValueMakeBoolean(ctx, true);
    for (const auto& [field, value] :
         {std::pair<const char*, JSValueRef>{"value", fn}, {"writable", yes}, {"configurable", yes}}) {
        ScopedString fieldName(field);
        jsc::api().JSObjectSetProperty(ctx, descriptor, fieldName, value, kJSPropertyAttributeNone, nullptr);
    }
    const JSValueRef args[] = {entry.object, jsc::api().JSValueMakeString(ctx, name), descriptor};
    JSValueRef exception = nullptr;
    jsc::api().JSObjectCallAsFunction(ctx, all.defineProperty, nullptr, 3, args, &exception);
    return fn;
}

JSClassRef methodSourceClass() {
    static JSClassRef cls = [] {
        JSClassDefinition def{};
        def.className = "NativeMethods";
        def.attributes = kJSClassAttributeNoAutomaticPrototype;
        def.getProperty = methodSourceGet;
        return jsc::api().JSClassCreate(&def);
    }();
    return cls;
}

Prototypes& prototypes() {
    static Prototypes* shared = [] {
        auto* p = new Prototypes;
        p->home = jsc::api().JSGlobalContextCreateInGroup(ScriptBridge::group(), nullptr);
        JSObjectRef probe = jsc::api().JSObjectMakeFunctionWithCallback(p->home, nullptr, noop);
        p->functionPrototype = jsc::api().JSValueToObject(p->home, jsc::api().JSObjectGetPrototype(p->home, probe), nullptr);
        jsc::api().JSValueProtect(p->home, p->functionPrototype);
        JSObjectRef objectConstructor = jsc::api().JSValueToObject(
            p->home, property(p->home, jsc::api().JSContextGetGlobalObject(p->home), "Object"), nullptr);
        p->defineProperty = jsc::api().JSValueToObject(
            p->home, property(p->home, objectConstructor, "defineProperty"), nullptr);
        jsc::api().JSValueProtect(p->home, p->defineProperty);
        return p;
    }();
    return *shared;
}

}  // namespace

JSObjectRef ScriptBridge::prototypeFor(const Class& cls, bool* hasArrayValue) {
    Prototypes& all = prototypes();
    auto it = all.byClass.find(&cls);
    if (it == all.byClass.end()) {
        JSContextRef ctx = all.home;
        it = all.byClass.try_emplace(&cls).first;
        Prototypes::Entry& entry = it->second;
        entry.cls = &cls;
        entry.table = cls.scriptMethods();
        entry.object = jsc::api().JSObjectMake(ctx, nullptr, nullptr);
        jsc::api().JSValueProtect(ctx, entry.object);
        // Reached from the protected prototype only; never finalised (the prototypes live as long as
        // the process).
        jsc::api().JSObjectSetPrototype(ctx, entry.object,
                                        jsc::api().JSObjectMake(ctx, methodSourceClass(), &entry));
    }
    if (hasArrayValue) *hasArrayValue = !it->second.table->arrayValueProperty.empty();
    return it->second.object;
}

JSObjectRef ScriptBridge::wrapperFor(State& state, const std::shared_ptr<Object>& object) {
    auto it = state.wrappers.find(object.get());
    if (it != state.wrappers.end()) {
        // The weak handle is cleared when the collector finds the wrapper dead, before it is swept.
        if (JSObjectRef live = jsc::api().JSWeakGetObject(it->second.weak)) return live;
        jsc::api().JSWeakRelease(group(), it->second.weak);
        state.wrappers.erase(it);
    }
    JSContextRef ctx = state.ctx;
    const Class& cls = object->objectClass();
    bool hasArrayValue = false;
    JSObjectRef prototype = prototypeFor(cls, &hasArrayValue);
    JSClassRef wrapperClass = cls.scriptNaming() == ScriptNaming::JoinedKeywords ? nativeExportedClass()
                              : hasArrayValue ? nativeObjectWithArrayClass()
                                              : nativeObjectClass();
    auto* data = new WrapperData(object, state.weakSelf);
    JSObjectRef wrapper = jsc::api().JSObjectMake(ctx, wrapperClass, data);
    jsc::api().JSObjectSetPrototype(ctx, wrapper, prototype);
    state.wrappers[object.get()] = {jsc::api().JSWeakCreate(group(), wrapper), data};
    return wrapper;
}

JSValueRef ScriptBridge::toScript(State& state, const Value& value, int depth) {
    JSContextRef ctx = state.ctx;
    if (depth > kMaxDepth) return jsc::api().JSValueMakeNull(ctx);
    auto makeObject = [&](std::initializer_list<std::pair<const char*, double>> fields) {
        JSObjectRef o = jsc::api().JSObjectMake(ctx, nullptr, nullptr);
        for (const auto& [name, number] : fields) {
            ScopedString key(name);
            jsc::api().JSObjectSetProperty(ctx, o, key, jsc::api().JSValueMakeNumber(ctx, number), kJSPropertyAttributeNone,
                                nullptr);
        }
        return static_cast<JSValueRef>(o);
    };
    switch (value.type()) {
        case Value::Type::Null:
            return jsc::api().JSValueMakeNull(ctx);
        case Value::Type::Undefined:
            return jsc::api().JSValueMakeUndefined(ctx);
        case Value::Type::Boolean:
            return jsc::api().JSValueMakeBoolean(ctx, value.boolValue());
        case Value::Type::Char:
        case Value::Type::Int:
        case Value::Type::UInt:
        case Value::Type::Double:
            return jsc::api().JSValueMakeNumber(ctx, value.doubleValue());
        case Value::Type::String: {
            ScopedString s(value.string());
            return jsc::api().JSValueMakeString(ctx, s);
        }
        case Value::Type::Xml: {
            ScopedString s(value.xmlText());
            return jsc::api().JSValueMakeString(ctx, s);
        }
        case Value::Type::Bytes: {
            const auto& bytes = value.bytesValue();
            JSObjectRef array =
                jsc::api().JSObjectMakeTypedArray(ctx, kJSTypedArrayTypeUint8Array, bytes.size(), nullptr);
            if (!array) return jsc::api().JSValueMakeNull(ctx);
            if (!bytes.empty()) {
                void* dest = jsc::api().JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr);
                if (dest) std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(dest));
            }
            return array;
        }
        case Value::Type::Array: {
            ProtectedValues elements(ctx);
            for (const Value& element : value.array()) elements.push(toScript(state, element, depth + 1));
            return jsc::api().JSObjectMakeArray(ctx, elements.size(), elements.data(), nullptr);
        }
        case Value::Type::Dictionary: {
            JSObjectRef o = jsc::api().JSObjectMake(ctx, nullptr, nullptr);
            ProtectedValues keep(ctx);
            keep.push(o);
            for (const auto& [key, element] : value.dictionary()) {
                ScopedString name(key);
                jsc::api().JSObjectSetProperty(ctx, o, name, toScript(state, element, depth + 1),
                                    kJSPropertyAttributeNone, nullptr);
            }
            return o;
        }
        case Value::Type::Object: {
            const auto& object = value.object();
            if (auto* script = dynamic_cast<ScriptObject*>(object.get());
                script && script->contextState() == &state && script->isValid()) {
                return script->jsObject();
            }
            return wrapperFor(state, object);
        }
        case Value::Type::Point: {
            auto p = value.point();
            return makeObject({{"x", p.x}, {"y", p.y}});
        }
        case Value::Type::Size: {
            auto s = value.size();
            return makeObject({{"width", s.width}, {"height", s.height}});
        }
        case Value::Type::Rect: {
            auto r = value.rect();
            return makeObject({{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}});
        }
        case Value::Type::Color: {
            auto c = value.color();
            return makeObject({{"red", c.red()}, {"green", c.green()}, {"blue", c.blue()}, {"alpha", c.alpha()}});
        }
        case Value::Type::Font: {
            ScopedString text(value.font().description());
            return jsc::api().JSValueMakeString(ctx, text);
        }
        case Value::Type::Transform: {
            auto t = value.transform();
            return makeObject({{"a", t.a}, {"b", t.b}, {"c", t.c}, {"d", t.d}, {"tx", t.tx}, {"ty", t.ty}});
        }
    }
    return jsc::api().JSValueMakeUndefined(ctx);
}

Value ScriptBridge::toValue(State& state, JSValueRef value, int depth) {
    JSContextRef ctx = state.ctx;
    switch (jsc::api().JSValueGetType(ctx, value)) {
        case kJSTypeUndefined:
            return Value::undefined();
        case kJSTypeNull:
            return Value::null();
        case kJSTypeBoolean:
            return Value(jsc::api().JSValueToBoolean(ctx, value));
        case kJSTypeNumber: {
            double d = jsc::api().JSValueToNumber(ctx, value, nullptr);
            // Whole numbers come back as integers so that they read as "12", not "12.0", in native code.
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= 9007199254740992.0) {
                return Value(static_cast<int64_t>(d));
            }
            return Value(d);
        }
        case kJSTypeString: {
            JSStringRef s = jsc::api().JSValueToStringCopy(ctx, value, nullptr);
            std::string text = s ? toUtf8(s) : std::string();
            if (s) jsc::api().JSStringRelease(s);
            return Value(std::move(text));
        }
        default:
            break;
    }
    if (depth > kMaxDepth) return Value::null();
    JSObjectRef object = jsc::api().JSValueToObject(ctx, value, nullptr);
    if (!object) return Value::null();
    if (auto* data = wrapperData(object)) return data->object ? Value(data->object) : Value::null();
    if (jsc::api().JSValueIsArray(ctx, object)) {
        JSValueRef lengthValue = property(ctx, object, "length");
        double length = jsc::api().JSValueToNumber(ctx, lengthValue, nullptr);
        Value::Array out;
        // A sparse array may claim billions of elements; copying them would exhaust memory.
        if (length > kMaxArrayLength) {
            HXLOG_AS("ScriptContext", state.owner, "a script list of {} elements is longer than {}; passed as null",
                     length, kMaxArrayLength);
            return Value::null();
        }
        if (std::isfinite(length) && length > 0) {
            const auto n = static_cast<unsigned>(length);
            out.reserve(n);
            for (unsigned i = 0; i < n; ++i) {
                out.push_back(toValue(state, jsc::api().JSObjectGetPropertyAtIndex(ctx, object, i, nullptr), depth + 1));
            }
        }
        return Value(std::move(out));
    }
    return Value(std::make_shared<ScriptObject>(state.weakSelf, object));
}

}  // namespace platform
