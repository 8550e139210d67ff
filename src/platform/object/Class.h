#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/object/Value.h"
#include "platform/object/ValueTraits.h"

namespace platform {

class Object;
class Class;

// A member pointer, function pointer or pointer to a held callable, kept as bytes: the thunk that
// reads it back was instantiated for its type, so one thunk serves every entry of that type.
struct ErasedMember {
    alignas(void*) unsigned char bytes[2 * sizeof(void*)] = {};
};

// One named value of a property: an enum's value, or one bit of a bit mask. `name` is its word,
// `title` what the designer's row shows ("" for the word itself); texts of static storage.
struct ValueName {
    std::string_view name;
    int64_t value = 0;
    std::string_view title = {};
    std::string_view shown() const { return title.empty() ? name : title; }
};

// What the designer's property pages show of a property: the row's key and its caption ("" when the
// row has none), both texts of static storage. A property without a key is not on the pages.
// `values` are the property's named values in the order the designer lists them; `bits` says they
// are bits of a mask, each on or off alone, rather than the one value an enum takes.
struct DesignInfo {
    std::string_view key;
    std::string_view caption;
    std::span<const ValueName> values;
    bool bits = false;
};

// A declared property: what page attributes, styles, saved state, bindings and the designer reach by
// name. Made from the class's table (ClassBuilder.h).
struct Property {
    std::string name;
    PropertyType type = PropertyType::Any;
    // For object properties: the declared class ("" for an object of any class).
    std::string className;
    bool readOnly = false;
    // The value is a page script the object runs (an event's, an action's): the page loader checks
    // that every name it calls is there.
    bool script = false;
    // Added to the class by an extension rather than declared by the class itself.
    bool fromExtension = false;
    const Class* owner = nullptr;
    DesignInfo design;
    // The declared value of a name (letter case ignored), and the name of a value (of a bit, for a
    // mask); none when the table names no such value.
    std::optional<int64_t> valueNamed(std::string_view name) const;
    const ValueName* nameOf(int64_t value) const;
    // The value, converted to a Value.
    Value get(const Object& object) const { return getThunk(*this, object); }
    // Converts and stores; false when the value does not convert to the property's type (nothing is
    // stored then) or the property is read-only.
    bool set(Object& object, const Value& value) const {
        return setThunk ? setThunk(*this, object, value) : false;
    }

    Value (*getThunk)(const Property&, const Object&) = nullptr;
    bool (*setThunk)(const Property&, Object&, const Value&) = nullptr;
    ErasedMember getter, setter;
    // A getter or setter that captures state lives here; the erased member points at it.
    std::shared_ptr<const void> heldGetter, heldSetter;
    // Filled once by a higher layer that attaches its own per-property data (the text codec of the
    // widgets' attribute setting); main thread only.
    mutable const void* codec = nullptr;
};

// An invokable method, named by its selector ("setValue:forKey:"); one argument per colon.
struct Method {
    std::string selector;
    size_t arity = 0;
    const Class* owner = nullptr;
    // For a property's getter or setter: the property.
    const Property* property = nullptr;
    Value invoke(Object& object, std::span<const Value> args) const { return thunk(*this, object, args); }

    Value (*thunk)(const Method&, Object&, std::span<const Value>) = nullptr;
    ErasedMember function;
    std::shared_ptr<const void> held;
};

// A class's own text conversion, as page attributes write values of it (an alignment word, the border
// sides): a text to a value of the class or to no value, and a value of the class back to its text
// ("nil" for no value, nothing for a value of another class).
struct TextCoding {
    Value (*fromText)(std::string_view text) = nullptr;
    std::optional<std::string> (*toText)(const Value& value) = nullptr;
};

// How scripts name a class's methods: the selector up to its first ":" ("setValue:forKey:" is
// setValue), or its keywords joined in camel case ("stringValueForName:atRow:" is
// stringValueForNameAtRow).
enum class ScriptNaming : uint8_t { FirstKeyword, JoinedKeywords };

// The methods scripts see on objects of one class: script name -> the methods of that name, ordered
// by argument count.
struct ScriptMethodTable {
    std::unordered_map<std::string, std::vector<const Method*>> byName;
    std::string arrayValueProperty;  // "arrayValue" when the class has it, else empty
};

// Run-time class information: name, superclass, factory, declared properties and methods. One static
// table per class, built once from the declaration next to the class (see ClassBuilder.h). Lookup by
// name is a hash lookup. Classes are registered by name at start-up; each one's members are declared
// the first time they are asked for. Read on the main thread.
class Class {
  public:
    using Factory = std::shared_ptr<Object> (*)();

    Class(const Class&) = delete;
    Class& operator=(const Class&) = delete;

    const std::string& name() const { return name_; }
    const Class* superclass() const { return superclass_; }
    const std::type_info& type() const { return *type_; }

    // This class or one of its subclasses.
    bool isSubclassOf(const Class& other) const;
    bool isKindOf(std::string_view className) const;

    bool canCreate() const {
        ensureDeclared();
        return factory_ != nullptr;
    }
    // A new instance, or nullptr for a class that cannot be made by name (abstract, no default
    // constructor).
    std::shared_ptr<Object> create() const;

    // A property of this class, its superclasses or their extensions; nullptr when none.
    const Property* property(std::string_view name) const;
    // The names this class itself declares, its extensions included, in declaration order.
    std::vector<std::string> propertyNames() const;
    // The properties this class itself declares, in declaration order.
    std::vector<const Property*> ownProperties() const;

    // The properties the designer's property pages show (those with a design key), this class's
    // superclasses' first, each in table order.
    std::vector<const Property*> designProperties() const;
    // The one of those whose row has this key; nullptr when none.
    const Property* designProperty(std::string_view key) const;

    // Saved state: the properties an object of this class keeps per user between runs. The saved
    // entries of each class from the nearest one whose list replaces its base's (else the root) down
    // to this one, each class's in table order, a name once; an entry with a condition only when it
    // holds for the object.
    std::vector<const Property*> savedProperties(const Object& object) const;

    // A method of this class or a superclass (a subclass's method wins). Every declared property also
    // answers its getter (its name) and, unless read-only, its setter ("setName:"), as scripts call
    // them, unless the class declares a method of that selector itself.
    const Method* method(std::string_view selector) const;
    bool respondsTo(std::string_view selector) const { return method(selector) != nullptr; }

    // This class's text conversion, else the nearest base class's; null when none has one.
    const TextCoding* textCoding() const;

    ScriptNaming scriptNaming() const;
    std::shared_ptr<const ScriptMethodTable> scriptMethods() const;
    static std::string scriptName(std::string_view selector, ScriptNaming naming);

    // Registry.
    static const Class* named(std::string_view name);
    static std::shared_ptr<Object> createNamed(std::string_view name);
    static std::vector<const Class*> allClasses();
    // Names that a second class tried to take, in the order it happened (each refusal is also logged):
    // the start-up checks that this stays empty.
    static std::vector<std::string> refusedNames();

    // Registration, used by ClassBuilder. A second class of the same name is refused (logged) and
    // stays out of the registry.
    static Class& define(std::string name, const Class* superclass, const std::type_info& type,
                         Factory factory);
    // A table of the class's members (its own, or an extension's), used by ClassBuilder: kept and run
    // the first time anything asks for the class's members, so that a start-up declares only the
    // classes it uses; run at once for a class whose members were asked for already. Runs `run(*this,
    // extension, table)`. The class's own table comes first, then its extensions' in the order they
    // were added, each after its superclasses' tables.
    using DeclarationRunner = void (*)(Class& cls, bool extension, void (*table)());
    void addDeclaration(DeclarationRunner run, void (*table)(), bool extension);
    // A property this class or a superclass has declared so far, without building the flattened
    // lookups: what a table being declared may ask of itself (a mark of an earlier entry).
    const Property* declaredProperty(std::string_view name) const;
    void addProperty(Property property, bool fromExtension);
    void addMethod(Method method);
    void addSaved(std::string name, bool (*when)(const Object&));
    void setSavedReplacesBase() { savedReplacesBase_ = true; }
    void setScriptNaming(ScriptNaming naming);
    void setTextCoding(TextCoding coding);
    // For classes made through a function of their own (windows, which must be shared from birth).
    void setFactory(Factory factory) { factory_ = factory; }

  private:
    struct Caches;
    struct PendingDeclaration {
        DeclarationRunner run;
        void (*table)();
        bool extension;
    };
    enum : uint8_t { kPending, kDeclaring, kDeclared };

    Class(std::string name, const Class* superclass, const std::type_info& type, Factory factory);
    ~Class();
    const Caches& caches() const;
    // Runs the tables not run yet (the superclasses' first); inline for the common case of a class
    // declared already.
    void ensureDeclared() const {
        if (declared_.load(std::memory_order_acquire) != kDeclared) [[unlikely]]
            declareNow();
    }
    void declareNow() const;
    bool chainDeclared() const;
    // A change to a declared class's tables invalidates the flattened lookups of every class; a class
    // still being declared has none yet.
    void tablesChanged() const;

    std::string name_;
    const Class* superclass_;
    const std::type_info* type_;
    Factory factory_;
    std::vector<std::unique_ptr<Property>> properties_;
    std::vector<std::unique_ptr<Method>> methods_;
    // The getter and setter of each declared property, as methods.
    std::vector<std::unique_ptr<Method>> accessors_;
    std::optional<TextCoding> textCoding_;
    std::unordered_map<std::string, const Property*> ownPropertyIndex_;
    std::unordered_map<std::string, const Method*> ownMethodIndex_;
    int scriptNaming_ = -1;  // -1: as the superclass
    struct SavedEntry {
        std::string name;
        bool (*when)(const Object&);
    };
    std::vector<SavedEntry> saved_;
    bool savedReplacesBase_ = false;
    mutable std::unique_ptr<Caches> caches_;
    mutable std::vector<PendingDeclaration> pending_;
    mutable std::atomic<uint8_t> declared_{kPending};
};

}  // namespace platform
