#include "platform/object/Class.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"
#include "platform/object/ValueCoding.h"

namespace platform {

namespace {

// Unaligned loads of a name's bytes, for hashing and comparing a word at a time.
uint64_t load64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
uint64_t load32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Both halves of a full 64 x 64 bit product, folded: one multiply mixes every input bit.
uint64_t fold(uint64_t a, uint64_t b) {
    const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
}

// Property and selector names are short: hashed from one or two (overlapping) word loads and a single
// multiply, where a byte-at-a-time hash pays a multiply per byte in one dependent chain.
struct StringHash {
    using is_transparent = void;
    [[gnu::always_inline]] size_t operator()(std::string_view s) const {
        constexpr uint64_t k0 = 0x9e3779b97f4a7c15ull, k1 = 0xc2b2ae3d27d4eb4full, k2 = 0x165667b19e3779f9ull;
        const char* p = s.data();
        const size_t n = s.size();
        uint64_t seed = k2 ^ (n * k0);
        uint64_t a = 0, b = 0;
        if (n > 16) {
            for (size_t i = 0; n - i > 16; i += 16) seed = fold(load64(p + i) ^ k0, load64(p + i + 8) ^ seed);
            a = load64(p + n - 16);
            b = load64(p + n - 8);
        } else if (n >= 8) {
            a = load64(p);
            b = load64(p + n - 8);
        } else if (n >= 4) {
            a = load32(p);
            b = load32(p + n - 4);
        } else if (n > 0) {
            const auto byte = [p](size_t i) {
                return static_cast<uint64_t>(static_cast<unsigned char>(p[i]));
            };
            a = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
        }
        return static_cast<size_t>(fold(a ^ k0, b ^ seed ^ k1));
    }
};

template <class T>
using NameMap = std::unordered_map<std::string, T, StringHash, std::equal_to<>>;

// A frozen name table for the lookups every set and get by name makes: open addressing over a power of
// two, the full hash kept to skip most name comparisons. Cheaper than the node map's prime modulo and
// pointer chase. The names are the members' own texts (a class's members never move), not copies: a
// class's table holds every member of its superclasses too. Values are pointers; null marks a free
// slot.
template <class T>
class NameTable {
  public:
    NameTable() = default;
    // Room for `count` names, at most half full.
    explicit NameTable(size_t count) {
        size_t capacity = 4;
        while (capacity < count * 2) capacity *= 2;
        slots_.resize(capacity);
        mask_ = capacity - 1;
    }
    // The name's value, replacing the one it had; the name's text outlives the table.
    void assign(std::string_view name, T value) { *slotFor(name) = value; }
    // The name's value unless it has one.
    void assignIfAbsent(std::string_view name, T value) {
        T* slot = slotFor(name);
        if (!*slot) *slot = value;
    }
    // Inline in the lookups: a set by name is mostly this one dependent chain of loads.
    [[gnu::always_inline]] T find(std::string_view name) const {
        if (slots_.empty()) return T{};
        const size_t h = StringHash{}(name);
        for (size_t i = h & mask_; slots_[i].value; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.hash == h && sameName(s.name, name)) return s.value;
        }
        return T{};
    }
    template <class F>
    void forEach(F&& f) const {
        for (const Slot& s : slots_)
            if (s.value) f(s.name, s.value);
    }

  private:
    // The slot of the name, claimed (with no value yet) when the name is new.
    T* slotFor(std::string_view name) {
        const size_t h = StringHash{}(name);
        size_t i = h & mask_;
        for (; slots_[i].value; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.hash == h && sameName(s.name, name)) return &s.value;
        }
        slots_[i].hash = h;
        slots_[i].name = name;
        return &slots_[i].value;
    }
    // Names are a few bytes: compared a word or two at a time, without a call into the library's
    // memcmp or a branch per byte.
    static bool sameName(std::string_view a, std::string_view b) {
        const size_t n = b.size();
        if (a.size() != n) return false;
        const char* p = a.data();
        const char* q = b.data();
        if (n >= 8) {
            for (size_t i = 0; i + 8 < n; i += 8)
                if (load64(p + i) != load64(q + i)) return false;
            return load64(p + n - 8) == load64(q + n - 8);
        }
        if (n >= 4) return load32(p) == load32(q) && load32(p + n - 4) == load32(q + n - 4);
        for (size_t i = 0; i < n; ++i)
            if (p[i] != q[i]) return false;
        return true;
    }
    struct Slot {
        size_t hash = 0;
        std::string_view name;
        T value{};
    };
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

// Classes live for the whole process; the registry is never destroyed so that objects destroyed late
// in exit can still reach their class.
struct Registry {
    std::mutex mutex;
    NameMap<Class*> byName;
    std::vector<Class*> all;
    std::vector<std::string> refused;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// Any change to any declared class's tables invalidates the flattened lookups of every class.
std::atomic<uint64_t> g_generation{1};

// Classes' tables are declared one at a time; a table may reach another class (or its own class's
// entries declared so far) while it is declared, on the same thread.
std::recursive_mutex& declarationMutex() {
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

}  // namespace

struct Class::Caches {
    uint64_t generation = 0;
    NameTable<const Property*> properties;
    NameTable<const Method*> methods;
    // Made the first time a script reaches an object of the class.
    std::shared_ptr<const ScriptMethodTable> script;
};

const char* toString(PropertyType type) {
    switch (type) {
        case PropertyType::Boolean:
            return "bool";
        case PropertyType::Char:
            return "char";
        case PropertyType::Int8:
            return "int8";
        case PropertyType::UInt8:
            return "uint8";
        case PropertyType::Int16:
            return "int16";
        case PropertyType::UInt16:
            return "uint16";
        case PropertyType::Int32:
            return "int32";
        case PropertyType::UInt32:
            return "uint32";
        case PropertyType::Int64:
            return "int64";
        case PropertyType::UInt64:
            return "uint64";
        case PropertyType::Float:
            return "float";
        case PropertyType::Double:
            return "double";
        case PropertyType::String:
            return "string";
        case PropertyType::Bytes:
            return "bytes";
        case PropertyType::Array:
            return "array";
        case PropertyType::Dictionary:
            return "dictionary";
        case PropertyType::Object:
            return "object";
        case PropertyType::Point:
            return "point";
        case PropertyType::Size:
            return "size";
        case PropertyType::Rect:
            return "rect";
        case PropertyType::Color:
            return "color";
        case PropertyType::Xml:
            return "xml";
        case PropertyType::Font:
            return "font";
        case PropertyType::Transform:
            return "transform";
        case PropertyType::Enum:
            return "enum";
        case PropertyType::Any:
            return "any";
    }
    return "?";
}

bool isScalar(PropertyType type) {
    switch (type) {
        case PropertyType::String:
        case PropertyType::Bytes:
        case PropertyType::Array:
        case PropertyType::Dictionary:
        case PropertyType::Object:
        case PropertyType::Color:
        case PropertyType::Xml:
        case PropertyType::Font:
        case PropertyType::Any:
            return false;
        default:
            return true;
    }
}

Class::Class(std::string name, const Class* superclass, const std::type_info& type, Factory factory)
    : name_(std::move(name)), superclass_(superclass), type_(&type), factory_(factory) {}

Class::~Class() = default;

Class& Class::define(std::string name, const Class* superclass, const std::type_info& type, Factory factory) {
    auto* cls = new Class(std::move(name), superclass, type, factory);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.all.push_back(cls);
    if (!r.byName.emplace(cls->name_, cls).second) {
        r.refused.push_back(cls->name_);
        HXLOG_AS("Class", cls, "class {} is registered twice; the first stays", cls->name_);
    }
    g_generation.fetch_add(1);
    return *cls;
}

const Class* Class::named(std::string_view name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

std::shared_ptr<Object> Class::createNamed(std::string_view name) {
    const Class* cls = named(name);
    return cls ? cls->create() : nullptr;
}

std::vector<const Class*> Class::allClasses() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return {r.all.begin(), r.all.end()};
}

std::vector<std::string> Class::refusedNames() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.refused;
}

bool Class::isSubclassOf(const Class& other) const {
    for (const Class* c = this; c; c = c->superclass_) {
        if (c == &other) return true;
    }
    return false;
}

bool Class::isKindOf(std::string_view className) const {
    for (const Class* c = this; c; c = c->superclass_) {
        if (c->name_ == className) return true;
    }
    return false;
}

std::shared_ptr<Object> Class::create() const {
    ensureDeclared();
    return factory_ ? factory_() : nullptr;
}

void Class::addDeclaration(DeclarationRunner run, void (*table)(), bool extension) {
    std::lock_guard<std::recursive_mutex> lock(declarationMutex());
    if (declared_.load(std::memory_order_relaxed) == kDeclared) {
        // Asked for already: the table runs now, and every flattened lookup sees it.
        run(*this, extension, table);
        return;
    }
    pending_.push_back({run, table, extension});
}

void Class::declareNow() const {
    std::lock_guard<std::recursive_mutex> lock(declarationMutex());
    // Declared meanwhile by another thread, or being declared further up this thread's stack.
    if (declared_.load(std::memory_order_relaxed) != kPending) return;
    if (superclass_) superclass_->ensureDeclared();
    declared_.store(kDeclaring, std::memory_order_relaxed);
    Class& self = const_cast<Class&>(*this);
    // By index: a table may add another (an extension) while it runs. A table that throws (a selector
    // and its function that disagree) ends the program, as when tables ran before main: no class is left
    // half declared for a caller to catch and go on with.
    try {
        for (size_t i = 0; i < pending_.size(); ++i) {
            const PendingDeclaration next = pending_[i];
            next.run(self, next.extension, next.table);
        }
    } catch (...) {
        std::terminate();
    }
    pending_.clear();
    pending_.shrink_to_fit();
    declared_.store(kDeclared, std::memory_order_release);
}

bool Class::chainDeclared() const {
    for (const Class* c = this; c; c = c->superclass_)
        if (c->declared_.load(std::memory_order_acquire) != kDeclared) return false;
    return true;
}

void Class::tablesChanged() const {
    // A class not declared yet has no flattened lookups, nor has any subclass (theirs are built after
    // their superclasses are declared): only a change to a declared class reaches them.
    if (declared_.load(std::memory_order_relaxed) == kDeclared) g_generation.fetch_add(1);
}

const Property* Class::declaredProperty(std::string_view name) const {
    const std::string key(name);
    for (const Class* c = this; c; c = c->superclass_)
        if (auto it = c->ownPropertyIndex_.find(key); it != c->ownPropertyIndex_.end()) return it->second;
    return nullptr;
}

void Class::addProperty(Property property, bool fromExtension) {
    property.owner = this;
    property.fromExtension = fromExtension;
    if (ownPropertyIndex_.count(property.name)) {
        HXLOG_AS("Class", this, "{} declares property {} twice; the first stays", name_, property.name);
        return;
    }
    properties_.push_back(std::make_unique<Property>(std::move(property)));
    const Property* p = properties_.back().get();
    ownPropertyIndex_.emplace(p->name, p);
    if (!p->name.empty()) {
        auto getter = std::make_unique<Method>();
        getter->selector = p->name;
        getter->owner = this;
        getter->property = p;
        getter->thunk = [](const Method& m, Object& o, std::span<const Value>) { return m.property->get(o); };
        accessors_.push_back(std::move(getter));
        if (!p->readOnly) {
            auto setter = std::make_unique<Method>();
            setter->selector = "set" + std::string(1, asciiUpper(p->name[0])) + p->name.substr(1) + ":";
            setter->arity = 1;
            setter->owner = this;
            setter->property = p;
            setter->thunk = [](const Method& m, Object& o, std::span<const Value> args) {
                static const Value kUndefined = Value::undefined();
                o.setValue(args.empty() ? kUndefined : args[0], *m.property);
                return Value::undefined();
            };
            accessors_.push_back(std::move(setter));
        }
    }
    tablesChanged();
}

void Class::setTextCoding(TextCoding coding) {
    textCoding_ = coding;
    tablesChanged();
}

const TextCoding* Class::textCoding() const {
    ensureDeclared();
    for (const Class* c = this; c; c = c->superclass_)
        if (c->textCoding_) return &*c->textCoding_;
    return nullptr;
}

Value objectFromText(const Class& cls, std::string_view text) {
    if (const TextCoding* coding = cls.textCoding(); coding && coding->fromText)
        return coding->fromText(text);
    // The base conversion: no value for the no-value texts, else the text itself.
    if (coding::isNoValueText(text)) return Value();
    return Value(text);
}

void Class::addMethod(Method method) {
    method.owner = this;
    if (ownMethodIndex_.count(method.selector)) {
        HXLOG_AS("Class", this, "{} declares method {} twice; the first stays", name_, method.selector);
        return;
    }
    methods_.push_back(std::make_unique<Method>(std::move(method)));
    ownMethodIndex_.emplace(methods_.back()->selector, methods_.back().get());
    tablesChanged();
}

void Class::setScriptNaming(ScriptNaming naming) {
    scriptNaming_ = static_cast<int>(naming);
    tablesChanged();
}

ScriptNaming Class::scriptNaming() const {
    ensureDeclared();
    for (const Class* c = this; c; c = c->superclass_) {
        if (c->scriptNaming_ >= 0) return static_cast<ScriptNaming>(c->scriptNaming_);
    }
    return ScriptNaming::FirstKeyword;
}

std::string Class::scriptName(std::string_view selector, ScriptNaming naming) {
    if (naming == ScriptNaming::FirstKeyword) {
        return std::string(selector.substr(0, selector.find(':')));
    }
    std::string out;
    bool upperNext = false;
    for (char c : selector) {
        if (c == ':') {
            upperNext = true;
            continue;
        }
        out += upperNext ? asciiUpper(c) : c;
        upperNext = false;
    }
    return out;
}

const Class::Caches& Class::caches() const {
    ensureDeclared();
    const uint64_t generation = g_generation.load();
    if (caches_ && caches_->generation == generation) return *caches_;
    auto fresh = std::make_unique<Caches>();
    // Asked for by a table being declared (this class's or a superclass's): made for this question
    // only, and made again once the tables are whole (generations start at 1).
    fresh->generation = chainDeclared() ? generation : 0;
    // Base classes first, so a subclass's declaration replaces its base's of the same name.
    std::vector<const Class*> chain;
    size_t propertyCount = 0, methodCount = 0;
    for (const Class* c = this; c; c = c->superclass_) {
        chain.push_back(c);
        propertyCount += c->properties_.size();
        methodCount += c->methods_.size() + c->accessors_.size();
    }
    fresh->properties = NameTable<const Property*>(propertyCount);
    fresh->methods = NameTable<const Method*>(methodCount);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const auto& p : (*it)->properties_) fresh->properties.assign(p->name, p.get());
        for (const auto& m : (*it)->methods_) fresh->methods.assign(m->selector, m.get());
    }
    // The accessors of the properties that stand (a subclass's redeclaration wins), where no method of
    // the same selector was declared.
    for (const Class* c : chain) {
        for (const auto& m : c->accessors_) {
            if (fresh->properties.find(m->property->name) == m->property)
                fresh->methods.assignIfAbsent(m->selector, m.get());
        }
    }
    caches_ = std::move(fresh);
    return *caches_;
}

const Property* Class::property(std::string_view name) const {
    // The current tables checked here, without a call: the lookup is most of a set by name.
    const Caches* c = caches_.get();
    if (!c || c->generation != g_generation.load()) [[unlikely]]
        c = &caches();
    return c->properties.find(name);
}

std::vector<std::string> Class::propertyNames() const {
    ensureDeclared();
    std::vector<std::string> names;
    names.reserve(properties_.size());
    for (const auto& p : properties_) names.push_back(p->name);
    return names;
}

std::vector<const Property*> Class::ownProperties() const {
    ensureDeclared();
    std::vector<const Property*> out;
    out.reserve(properties_.size());
    for (const auto& p : properties_) out.push_back(p.get());
    return out;
}

std::optional<int64_t> Property::valueNamed(std::string_view name) const {
    for (const ValueName& v : design.values)
        if (asciiEqualsIgnoreCase(v.name, name)) return v.value;
    return std::nullopt;
}

const ValueName* Property::nameOf(int64_t value) const {
    for (const ValueName& v : design.values)
        if (v.value == value) return &v;
    return nullptr;
}

std::vector<const Property*> Class::designProperties() const {
    ensureDeclared();
    std::vector<const Class*> chain;
    for (const Class* c = this; c; c = c->superclass_) chain.push_back(c);
    std::vector<const Property*> out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const auto& p : (*it)->properties_)
            if (!p->design.key.empty()) out.push_back(p.get());
    return out;
}

std::vector<const Property*> Class::savedProperties(const Object& object) const {
    ensureDeclared();
    std::vector<const Class*> chain;
    for (const Class* c = this; c; c = c->superclass_) {
        chain.push_back(c);
        if (c->savedReplacesBase_) break;
    }
    std::vector<const Property*> out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const SavedEntry& e : (*it)->saved_) {
            if (e.when && !e.when(object)) continue;
            const Property* p = property(e.name);
            if (p &&
                std::none_of(out.begin(), out.end(), [&](const Property* q) { return q->name == e.name; }))
                out.push_back(p);
        }
    return out;
}

const Property* Class::designProperty(std::string_view key) const {
    for (const Property* p : designProperties())
        if (p->design.key == key) return p;
    return nullptr;
}

const Method* Class::method(std::string_view selector) const {
    return caches().methods.find(selector);
}

std::shared_ptr<const ScriptMethodTable> Class::scriptMethods() const {
    const Caches& caches = this->caches();
    if (caches.script) return caches.script;
    std::vector<const Class*> chain;
    for (const Class* c = this; c; c = c->superclass_) chain.push_back(c);
    auto script = std::make_shared<ScriptMethodTable>();
    const ScriptNaming naming = scriptNaming();
    caches.methods.forEach([&](std::string_view selector, const Method* m) {
        // An exported class shows its properties as script properties, not as accessor functions.
        if (m->property && naming == ScriptNaming::JoinedKeywords) return;
        script->byName[scriptName(selector, naming)].push_back(m);
    });
    // By argument count; at equal counts the most derived class's method first.
    auto depth = [&chain](const Method* m) {
        return std::find(chain.begin(), chain.end(), m->owner) - chain.begin();
    };
    for (auto& [name, methods] : script->byName) {
        std::sort(methods.begin(), methods.end(), [&depth](const Method* a, const Method* b) {
            if (a->arity != b->arity) return a->arity < b->arity;
            if (a->owner != b->owner) return depth(a) < depth(b);
            return a->selector < b->selector;
        });
    }
    if (caches.properties.find("arrayValue")) script->arrayValueProperty = "arrayValue";
    const_cast<Caches&>(caches).script = script;
    return script;
}

namespace detail {

void argumentRefused(const Object& object, size_t index, const std::string& selector, const Value& given) {
    HXLOG_AS(object.className(), &object, "argument {} of {} does not take the {} {}; not called", index + 1,
             selector, toString(given.type()), given.description());
}

void checkArity(const Class& cls, const std::string& selector, size_t functionArity) {
    const auto colons = static_cast<size_t>(std::count(selector.begin(), selector.end(), ':'));
    if (colons != functionArity) {
        throw std::logic_error("selector " + selector + " of " + cls.name() + " takes " +
                               std::to_string(colons) + " arguments, its function " +
                               std::to_string(functionArity));
    }
}

}  // namespace detail

namespace detail {

Member propertyMember(std::string_view name, PropertyType type, const std::type_info* objectClass,
                      ErasedMember getter, GetThunk get, std::shared_ptr<const void> heldGetter) {
    Member m;
    m.property.name = std::string(name);
    m.property.type = type;
    if (objectClass) m.property.className = AppLog::className(*objectClass);
    m.property.getter = getter;
    m.property.getThunk = get;
    m.property.heldGetter = std::move(heldGetter);
    // Read-only until a setter is given.
    m.property.readOnly = true;
    return m;
}

void setSetter(Member& m, ErasedMember setter, SetThunk set, std::shared_ptr<const void> heldSetter) {
    m.property.setter = setter;
    m.property.setThunk = set;
    m.property.heldSetter = std::move(heldSetter);
    m.property.readOnly = false;
}

Member methodMember(std::string_view selector, size_t arity, ErasedMember function, MethodThunk thunk,
                    std::shared_ptr<const void> held) {
    Member m;
    m.isMethod = true;
    m.method.selector = std::string(selector);
    m.method.arity = arity;
    m.method.function = function;
    m.method.thunk = thunk;
    m.method.held = std::move(held);
    return m;
}

}  // namespace detail

void Class::addSaved(std::string name, bool (*when)(const Object&)) {
    saved_.push_back({std::move(name), when});
}

void declareMembers(Class& cls, std::span<const Member> members, bool extension) {
    for (const Member& m : members) {
        if (m.isMethod) {
            if (m.isSaved)
                HXLOG_AS("Class", &cls, "{} marks method {} saved; only properties are", cls.name(),
                         m.method.selector);
            detail::checkArity(cls, m.method.selector, m.method.arity);
            cls.addMethod(m.method);
        } else if (m.isMark) {
            if (!cls.declaredProperty(m.property.name)) {
                HXLOG_AS("Class", &cls, "{} marks property {}, which is not declared", cls.name(),
                         m.property.name);
            } else if (m.isSaved) {
                cls.addSaved(m.property.name, m.savedWhen);
            }
        } else {
            if (m.isSaved) cls.addSaved(m.property.name, m.savedWhen);
            cls.addProperty(m.property, extension);
        }
    }
}

}  // namespace platform
