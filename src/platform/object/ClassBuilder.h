#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/AppLog.h"
#include "platform/object/Class.h"
#include "platform/object/Object.h"
#include "platform/object/ValueTraits.h"

// Declaring a class to the object model, next to the class: one table of its properties and methods.
//
//   // Quote.h
//   class Quote : public platform::Object {
//       HX_OBJECT(platform::Object)
//       ...
//   };
//
//   // Quote.cpp
//   HX_CLASS(Quote) {
//       c.declare({
//           property("code", &Quote::code, &Quote::setCode),
//           property("open", &Quote::open).design("Open", "开盘"),
//           readonly("rows", &Quote::rows),
//           property("layout", &Quote::layout, &Quote::setLayout).saved(),
//           method("setValue:forField:", &Quote::setValue),
//       });
//   }
//
// The table is all there is: scripts, page attributes and the value road by name, saved state's values
// and the designer's property pages read the Class made from it. An entry's type comes from its getter (or its
// field): that type converts what is set. Getters and setters are fields, member functions or
// callables taking the object first (which is how extensions add properties to classes they do not
// own: HX_EXTENSION(View, ViewStyleAttributes)). A property<Traits>(...) entry converts through Traits
// instead of ValueTraits of its type.
//
// Cheap to compile: an entry keeps its member pointer (or a captureless lambda's function pointer) as
// data, and calls it through a thunk made once per member type; only a callable that captures state
// gets a thunk of its own.
//
// A class in a static library registers when its translation unit is linked: reference staticClass()
// from the area's registration function so that creation by name finds it. Its name, superclass and
// factory are registered then; its table (and its extensions' tables) runs the first time anything
// asks for its members, so that a start-up spends nothing on the classes it does not use yet.

#define HX_CLASS_NAMED(ClassName, RegisteredName)                                                         \
    namespace {                                                                                           \
    struct hxDeclare_##ClassName : ::platform::Declaration<ClassName> {                                   \
        static void declare(::platform::ClassBuilder<ClassName>& c);                                      \
        /* Made on first use; inline in both accessors, so objectClass is one call. */                    \
        [[gnu::always_inline]] static const ::platform::Class& made() {                                   \
            static const ::platform::Class& cls =                                                         \
                ::platform::ClassBuilder<ClassName>::define(RegisteredName, &declare);                    \
            return cls;                                                                                   \
        }                                                                                                 \
    };                                                                                                    \
    }                                                                                                     \
    const ::platform::Class& ClassName::staticClass() {                                                   \
        return hxDeclare_##ClassName::made();                                                             \
    }                                                                                                     \
    const ::platform::Class& ClassName::objectClass() const {                                             \
        return hxDeclare_##ClassName::made();                                                             \
    }                                                                                                     \
    [[maybe_unused]] static const ::platform::Class& hxRegistered_##ClassName = ClassName::staticClass(); \
    void hxDeclare_##ClassName::declare([[maybe_unused]] ::platform::ClassBuilder<ClassName>& c)

#define HX_CLASS(ClassName) HX_CLASS_NAMED(ClassName, #ClassName)

#define HX_EXTENSION(TargetClass, Tag)                                           \
    namespace {                                                                  \
    struct hxExtend_##Tag : ::platform::Declaration<TargetClass> {               \
        static void declare(::platform::ClassBuilder<TargetClass>& c);           \
    };                                                                           \
    }                                                                            \
    [[maybe_unused]] static const bool hxExtended_##Tag =                        \
        ::platform::ClassBuilder<TargetClass>::extend(&hxExtend_##Tag::declare); \
    void hxExtend_##Tag::declare([[maybe_unused]] ::platform::ClassBuilder<TargetClass>& c)

namespace platform {

namespace detail {

template <class... A>
struct TypeList {
    static constexpr size_t size = sizeof...(A);
};

template <class F>
struct FunctionTraits : FunctionTraits<decltype(&F::operator())> {
    // A callable's first parameter is the object.
    static constexpr bool kMember = false;
};

#define HX_MEMBER_TRAITS(QUALS)                   \
    template <class R, class C, class... A>       \
    struct FunctionTraits<R (C::*)(A...) QUALS> { \
        using Result = R;                         \
        using Params = TypeList<A...>;            \
        static constexpr bool kMember = true;     \
    };
HX_MEMBER_TRAITS()
HX_MEMBER_TRAITS(const)
HX_MEMBER_TRAITS(noexcept)
HX_MEMBER_TRAITS(const noexcept)
#undef HX_MEMBER_TRAITS

template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
    using Result = R;
    using Params = TypeList<A...>;
    static constexpr bool kMember = false;
};
template <class R, class... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};

// Parameters after the object, for callables (the object is the first parameter).
template <class L>
struct DropFirst;
template <class First, class... Rest>
struct DropFirst<TypeList<First, Rest...>> {
    using type = TypeList<Rest...>;
};
template <>
struct DropFirst<TypeList<>> {
    using type = TypeList<>;
};

template <class F>
using ArgsOf = std::conditional_t<std::is_member_function_pointer_v<F>, typename FunctionTraits<F>::Params,
                                  typename DropFirst<typename FunctionTraits<F>::Params>::type>;

template <class L, size_t I>
struct At;
template <class First, class... Rest>
struct At<TypeList<First, Rest...>, 0> {
    using type = First;
};
template <class First, class... Rest, size_t I>
struct At<TypeList<First, Rest...>, I> : At<TypeList<Rest...>, I - 1> {};

// For an object property: the declared class (null for an object of any class).
template <PropertyType kType, class T>
const std::type_info* declaredClassOf() {
    if constexpr (kType == PropertyType::Object) {
        using E = typename T::element_type;
        if constexpr (!std::is_same_v<E, Object>) return &typeid(E);
    }
    return nullptr;
}

// Out of line, so that each declared method's call path does not carry its own copy.
void argumentRefused(const Object& object, size_t index, const std::string& selector, const Value& given);
void checkArity(const Class& cls, const std::string& selector, size_t functionArity);

inline const Value& argumentAt(std::span<const Value> args, size_t i) {
    static const Value kUndefined = Value::undefined();
    return i < args.size() ? args[i] : kUndefined;
}

// Converts every argument first; a given argument that does not convert is logged and the call is
// not made, rather than passing on a zero.
// GCC 12 wrongly sees an engaged optional<shared_ptr> in the tuple as possibly uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <class C, class F, class... A, size_t... I>
Value invokeWith(const F& f, C& object, std::span<const Value> args, const std::string& selector,
                 TypeList<A...>, std::index_sequence<I...>) {
    std::tuple<std::optional<std::remove_cv_t<std::remove_reference_t<A>>>...> converted{
        argumentValue<A>(argumentAt(args, I))...};
    size_t failed = sizeof...(A);
    ((failed == sizeof...(A) && !std::get<I>(converted) ? (failed = I, 0) : 0), ...);
    if (failed != sizeof...(A)) {
        argumentRefused(object, failed, selector, argumentAt(args, failed));
        return Value::undefined();
    }
    using R = decltype(std::invoke(f, object, std::move(*std::get<I>(converted))...));
    if constexpr (std::is_void_v<R>) {
        std::invoke(f, object, std::move(*std::get<I>(converted))...);
        return Value::undefined();
    } else {
        return ValueTraitsOf<R>::toValue(std::invoke(f, object, std::move(*std::get<I>(converted))...));
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// A member kept as data (see ErasedMember).
template <class P>
ErasedMember erase(P p) {
    static_assert(std::is_trivially_copyable_v<P> && sizeof(P) <= sizeof(ErasedMember::bytes));
    ErasedMember e;
    std::memcpy(e.bytes, &p, sizeof p);
    return e;
}
template <class P>
P unerase(const ErasedMember& e) {
    P p;
    std::memcpy(&p, e.bytes, sizeof p);
    return p;
}

// A callable that captures state, kept on the heap; the erased member holds a pointer to it.
template <class F>
struct Held {
    using type = F;
};
template <class S>
struct CallableOfT {
    using type = S;
};
template <class F>
struct CallableOfT<Held<F>> {
    using type = F;
};
template <class S>
using CallableOf = typename CallableOfT<S>::type;

// How an entry keeps its callable: member and function pointers as they are, a captureless lambda as
// its function pointer (so that lambdas of one signature share a thunk), anything else held.
template <class F>
struct StorageOf {
    using type = Held<F>;
};
template <class F>
    requires(std::is_member_pointer_v<F> || std::is_pointer_v<F>)
struct StorageOf<F> {
    using type = F;
};
template <class F>
    requires(std::is_class_v<F> && requires(F f) { +f; })
struct StorageOf<F> {
    using type = decltype(+std::declval<F>());
};

template <class F>
ErasedMember store(F f, std::shared_ptr<const void>& holder) {
    using S = typename StorageOf<F>::type;
    if constexpr (std::is_same_v<S, Held<F>>) {
        auto held = std::make_shared<const F>(std::move(f));
        ErasedMember e = erase(static_cast<const void*>(held.get()));
        holder = std::move(held);
        return e;
    } else {
        return erase(static_cast<S>(f));
    }
}

template <class S>
decltype(auto) callable(const ErasedMember& e) {
    if constexpr (std::is_same_v<S, CallableOf<S>>) {
        return unerase<S>(e);
    } else {
        return *static_cast<const CallableOf<S>*>(unerase<const void*>(e));
    }
}

// A getter's or setter's call on the object, without std::invoke's machinery per entry.
template <class F, class C, class... A>
decltype(auto) call(const F& f, C& object, A&&... args) {
    if constexpr (std::is_member_object_pointer_v<F>) {
        return (object.*f);
    } else if constexpr (std::is_member_function_pointer_v<F>) {
        return (object.*f)(std::forward<A>(args)...);
    } else {
        return f(object, std::forward<A>(args)...);
    }
}

template <class C, class S, class Tr>
Value getThunk(const Property& p, const Object& o) {
    C& object = const_cast<C&>(static_cast<const C&>(o));
    return Tr::toValue(call(callable<S>(p.getter), object));
}

template <class C, class S, class Tr>
bool convertAndSet(const Property& p, Object& o, const Value& v) {
    auto converted = Tr::fromValue(v);
    if (!converted) return false;
    call(callable<S>(p.setter), static_cast<C&>(o), std::move(*converted));
    return true;
}

template <class C, class S, class Tr>
[[gnu::noinline]] bool convertAndSetOutOfLine(const Property& p, Object& o, const Value& v) {
    return convertAndSet<C, S, Tr>(p, o, v);
}

// The integer type whose own conversion an entry uses, else void.
template <class Tr>
struct PlainIntegerOf {
    using type = void;
};
template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct PlainIntegerOf<ValueTraits<T>> {
    using type = T;
};

template <class C, class S, class Tr>
bool setThunk(const Property& p, Object& o, const Value& v) {
    using Int = typename PlainIntegerOf<Tr>::type;
    if constexpr (!std::is_void_v<Int>) {
        // A plain integer text, what page attributes mostly give an integer setter, read and set here
        // as ValueTraits reads it; any other value takes the general conversion, out of line, so that
        // this road does not set up its frame.
        if (int64_t i; v.isString() && coding::plainInteger(v.string(), i)) [[likely]] {
            call(callable<S>(p.setter), static_cast<C&>(o), static_cast<Int>(i));
            return true;
        }
        return convertAndSetOutOfLine<C, S, Tr>(p, o, v);
    } else {
        return convertAndSet<C, S, Tr>(p, o, v);
    }
}

template <class C, class T, class Tr>
bool fieldSetThunk(const Property& p, Object& o, const Value& v) {
    auto converted = Tr::fromValue(v);
    if (!converted) return false;
    static_cast<C&>(o).*unerase<T C::*>(p.setter) = std::move(*converted);
    return true;
}

template <class C, class T>
bool attributeSetThunk(const Property& p, Object& o, const Value& v) {
    auto converted = ValueTraits<T>::fromValue(v);
    if (!converted) return false;
    C& object = static_cast<C&>(o);
    object.setAttribute(p.name, object.*unerase<T C::*>(p.setter), std::move(*converted));
    return true;
}

template <class C, class S>
Value methodThunk(const Method& m, Object& o, std::span<const Value> args) {
    using Args = ArgsOf<CallableOf<S>>;
    return invokeWith(callable<S>(m.function), static_cast<C&>(o), args, m.selector, Args{},
                      std::make_index_sequence<Args::size>{});
}

template <class Tr, class T>
using TraitsOr = std::conditional_t<std::is_void_v<Tr>, ValueTraits<T>, Tr>;

template <class T>
using Bare = std::remove_cv_t<std::remove_reference_t<T>>;

}  // namespace detail

// One entry of a class's table: a property, a method, or a mark on a property declared already.
struct [[nodiscard]] Member {
    bool isMethod = false;
    // Names a property declared already, so that this table can mark it (saved()).
    bool isMark = false;
    bool isSaved = false;
    bool (*savedWhen)(const Object&) = nullptr;
    Property property;
    Method method;

    // The designer's property pages show this property as the row of that key and caption.
    Member design(std::string_view key, std::string_view caption = {}) && {
        property.design.key = key;
        property.design.caption = caption;
        return std::move(*this);
    }

    // The property's named values, as the designer lists them: an enum's values, or with bits() the
    // bits of a mask. The table is of static storage.
    Member names(std::span<const ValueName> values) && {
        property.design.values = values;
        property.design.bits = false;
        return std::move(*this);
    }
    Member bits(std::span<const ValueName> values) && {
        property.design.values = values;
        property.design.bits = true;
        return std::move(*this);
    }

    // The value is a script the object runs (Property::script).
    Member script() && {
        property.script = true;
        return std::move(*this);
    }

    // Saved state keeps this property per user between runs (Class::savedProperties); with a
    // condition, only for the objects it holds for.
    Member saved(bool (*when)(const Object&) = nullptr) && {
        isSaved = true;
        savedWhen = when;
        return std::move(*this);
    }
};

namespace detail {
using GetThunk = Value (*)(const Property&, const Object&);
using SetThunk = bool (*)(const Property&, Object&, const Value&);
using MethodThunk = Value (*)(const Method&, Object&, std::span<const Value>);
// Out of line: an entry's own code is its thunks' addresses and its member kept as data.
Member propertyMember(std::string_view name, PropertyType type, const std::type_info* objectClass,
                      ErasedMember getter, GetThunk get, std::shared_ptr<const void> heldGetter);
Member methodMember(std::string_view selector, size_t arity, ErasedMember function, MethodThunk thunk,
                    std::shared_ptr<const void> held);
void setSetter(Member& m, ErasedMember setter, SetThunk set, std::shared_ptr<const void> heldSetter);

template <class C, class G>
using GetterResult = Bare<decltype(call(std::declval<const CallableOf<typename StorageOf<G>::type>&>(),
                                        std::declval<C&>()))>;
}  // namespace detail

// The entries a class's table is written with; HX_CLASS and HX_EXTENSION blocks see them unqualified.
template <class C>
struct Declaration {
    // A read-write property over a field.
    template <class Tr = void, class T, class Owner>
        requires std::is_member_object_pointer_v<T Owner::*>
    static Member property(std::string_view name, T Owner::*field) {
        static_assert(std::is_base_of_v<Owner, C>);
        using Traits = detail::TraitsOr<Tr, T>;
        T C::*own = field;
        Member m = make<Traits, T>(name, own);
        detail::setSetter(m, detail::erase(own), &detail::fieldSetThunk<C, T, Traits>, nullptr);
        return m;
    }

    // A read-write property from a getter and a setter.
    template <class Tr = void, class G, class S>
    static Member property(std::string_view name, G getter, S setter) {
        using R = detail::GetterResult<C, G>;
        Member m = make<detail::TraitsOr<Tr, R>, R>(name, std::move(getter));
        using Stored = typename detail::StorageOf<S>::type;
        using Args = detail::ArgsOf<detail::CallableOf<Stored>>;
        static_assert(Args::size == 1, "a setter takes one value");
        using U = detail::Bare<typename detail::At<Args, 0>::type>;
        std::shared_ptr<const void> held;
        ErasedMember e = detail::store(std::move(setter), held);
        detail::setSetter(m, e, &detail::setThunk<C, Stored, detail::TraitsOr<Tr, U>>, std::move(held));
        return m;
    }

    // A field of a view stored through its setAttribute under the property's name: compared, observers
    // told, the view redrawn and told (propertyDidChange).
    template <class T, class Owner>
        requires std::is_member_object_pointer_v<T Owner::*>
    static Member attribute(std::string_view name, T Owner::*field) {
        T C::*own = field;
        Member m = make<ValueTraits<T>, T>(name, own);
        detail::setSetter(m, detail::erase(own), &detail::attributeSetThunk<C, T>, nullptr);
        return m;
    }

    template <class Tr = void, class G>
    static Member readonly(std::string_view name, G getter) {
        using R = detail::GetterResult<C, G>;
        return make<detail::TraitsOr<Tr, R>, R>(name, std::move(getter));
    }

    // A property declared already, by a base class or earlier for this class, named so that this
    // table can mark it where it stands: declared("click").saved().
    static Member declared(std::string_view name) {
        Member m;
        m.isMark = true;
        m.property.name = std::string(name);
        return m;
    }

    // A method by selector; one argument per ":" of the selector.
    template <class F>
    static Member method(std::string_view selector, F fn) {
        using Stored = typename detail::StorageOf<F>::type;
        std::shared_ptr<const void> held;
        ErasedMember e = detail::store(std::move(fn), held);
        return detail::methodMember(selector, detail::ArgsOf<detail::CallableOf<Stored>>::size, e,
                                    &detail::methodThunk<C, Stored>, std::move(held));
    }

  private:
    template <class Traits, class R, class G>
    static Member make(std::string_view name, G getter) {
        using Stored = typename detail::StorageOf<G>::type;
        std::shared_ptr<const void> held;
        ErasedMember e = detail::store(std::move(getter), held);
        return detail::propertyMember(name, Traits::kType, detail::declaredClassOf<Traits::kType, R>(), e,
                                      &detail::getThunk<C, Stored, Traits>, std::move(held));
    }
};

void declareMembers(Class& cls, std::span<const Member> members, bool extension);

template <class C>
class ClassBuilder : public Declaration<C> {
  public:
    ClassBuilder(Class& cls, bool extension) : class_(cls), extension_(extension) {}

    // The class's table, in declaration order.
    void declare(std::initializer_list<Member> members) {
        declareMembers(class_, std::span<const Member>(members.begin(), members.size()), extension_);
    }
    void declare(std::span<const Member> members) { declareMembers(class_, members, extension_); }

    // How attribute texts become objects of this class and back (see TextCoding).
    void textCoding(Value (*fromText)(std::string_view), std::optional<std::string> (*toText)(const Value&)) {
        class_.setTextCoding({fromText, toText});
    }

    // The saved entries of this class's table replace its base classes' rather than follow them.
    void savedReplacesBase() { class_.setSavedReplacesBase(); }

    // Scripts name this class's methods by their joined keywords instead of their first keyword.
    void scriptNaming(ScriptNaming naming) { class_.setScriptNaming(naming); }

    // How the class is made by name when it has no public default constructor.
    void factory(Class::Factory make) { class_.setFactory(make); }

    Class& cls() { return class_; }

    static const Class& define(const char* name, void (*declare)(ClassBuilder<C>&)) {
        const Class* superclass = &C::Super::staticClass();
        Class::Factory factory = nullptr;
        if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>) {
            factory = []() -> std::shared_ptr<Object> { return std::make_shared<C>(); };
        }
        Class& cls = Class::define(name, superclass, typeid(C), factory);
        // The table runs the first time the class's members are asked for.
        cls.addDeclaration(&runTable, reinterpret_cast<void (*)()>(declare), false);
        return cls;
    }

    static bool extend(void (*declare)(ClassBuilder<C>&)) {
        const_cast<Class&>(C::staticClass())
            .addDeclaration(&runTable, reinterpret_cast<void (*)()>(declare), true);
        return true;
    }

  private:
    // A kept table, back at its own type.
    static void runTable(Class& cls, bool extension, void (*table)()) {
        ClassBuilder<C> builder(cls, extension);
        reinterpret_cast<void (*)(ClassBuilder<C>&)>(table)(builder);
    }

    Class& class_;
    bool extension_;
};

}  // namespace platform
