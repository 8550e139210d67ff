#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/AppLog.h"
#include "platform/object/Class.h"
#include "platform/object/Object.h"
#include "platform/object/ValueTraits.h"

// Declaring a class to the object model, next to the class:
//
//   // Quote.h
//   class Quote : public platform::Object {
//       HX_OBJECT(platform::Object)
//       ...
//   };
//
//   // Quote.cpp
//   HX_CLASS(Quote) {
//       c.property("code", &Quote::code, &Quote::setCode);
//       c.readonlyProperty("rows", &Quote::rows);
//       c.method("setValue:forField:", &Quote::setValue);
//   }
//
// Getters and setters are member functions, fields, or callables taking the object first (which is
// how extensions add properties to classes they do not own: HX_EXTENSION(View, ViewStyleAttributes)).
// A class in a static library registers when its translation unit is linked: reference staticClass()
// from the area's registration function so that creation by name finds it.

#define HX_CLASS_NAMED(ClassName, RegisteredName)                                                         \
    static void hxDeclare_##ClassName(::platform::ClassBuilder<ClassName>&);                              \
    const ::platform::Class& ClassName::staticClass() {                                                   \
        static const ::platform::Class& cls =                                                             \
            ::platform::ClassBuilder<ClassName>::define(RegisteredName, &hxDeclare_##ClassName);          \
        return cls;                                                                                       \
    }                                                                                                     \
    [[maybe_unused]] static const ::platform::Class& hxRegistered_##ClassName = ClassName::staticClass(); \
    static void hxDeclare_##ClassName([[maybe_unused]] ::platform::ClassBuilder<ClassName>& c)

#define HX_CLASS(ClassName) HX_CLASS_NAMED(ClassName, #ClassName)

#define HX_EXTENSION(TargetClass, Tag)                                  \
    static void hxExtend_##Tag(::platform::ClassBuilder<TargetClass>&); \
    [[maybe_unused]] static const bool hxExtended_##Tag =               \
        ::platform::ClassBuilder<TargetClass>::extend(&hxExtend_##Tag); \
    static void hxExtend_##Tag([[maybe_unused]] ::platform::ClassBuilder<TargetClass>& c)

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

template <class T>
std::string declaredClassName() {
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (ValueTraits<U>::kType == PropertyType::Object) {
        using E = typename U::element_type;
        if constexpr (std::is_same_v<E, Object>) {
            return {};
        } else {
            return AppLog::className(typeid(E));
        }
    } else {
        return {};
    }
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

}  // namespace detail

template <class C>
class ClassBuilder {
  public:
    ClassBuilder(Class& cls, bool extension) : class_(cls), extension_(extension) {}

    // A read-write property from a getter and a setter.
    template <class G, class S>
    void property(std::string name, G getter, S setter) {
        using R = std::remove_cv_t<std::remove_reference_t<std::invoke_result_t<G, C&>>>;
        using Args = detail::ArgsOf<S>;
        static_assert(Args::size == 1, "a setter takes one value");
        using U = std::remove_cv_t<std::remove_reference_t<typename detail::At<Args, 0>::type>>;
        Property p = makeProperty<R>(std::move(name), getter);
        p.set = [setter](Object& o, const Value& v) {
            auto converted = ValueTraits<U>::fromValue(v);
            if (!converted) return false;
            std::invoke(setter, static_cast<C&>(o), std::move(*converted));
            return true;
        };
        class_.addProperty(std::move(p), extension_);
    }

    template <class G>
    void readonlyProperty(std::string name, G getter) {
        using R = std::remove_cv_t<std::remove_reference_t<std::invoke_result_t<G, C&>>>;
        Property p = makeProperty<R>(std::move(name), getter);
        p.readOnly = true;
        class_.addProperty(std::move(p), extension_);
    }

    // A property over a field.
    template <class T, class Owner>
    void property(std::string name, T Owner::*field) {
        static_assert(std::is_base_of_v<Owner, C>);
        Property p = makeProperty<T>(std::move(name), field);
        p.set = [field](Object& o, const Value& v) {
            auto converted = ValueTraits<T>::fromValue(v);
            if (!converted) return false;
            static_cast<C&>(o).*field = std::move(*converted);
            return true;
        };
        class_.addProperty(std::move(p), extension_);
    }

    // A method by selector; one argument per ":" of the selector.
    template <class F>
    void method(std::string selector, F fn) {
        using Args = detail::ArgsOf<F>;
        detail::checkArity(class_, selector, Args::size);
        Method m;
        m.selector = std::move(selector);
        m.arity = Args::size;
        m.invoke = [fn, sel = m.selector](Object& o, std::span<const Value> args) {
            return detail::invokeWith(fn, static_cast<C&>(o), args, sel, Args{},
                                      std::make_index_sequence<Args::size>{});
        };
        class_.addMethod(std::move(m));
    }

    // How attribute texts become objects of this class and back (see TextCoding).
    void textCoding(Value (*fromText)(std::string_view), std::optional<std::string> (*toText)(const Value&)) {
        class_.setTextCoding({fromText, toText});
    }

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
        ClassBuilder<C> builder(cls, false);
        declare(builder);
        return cls;
    }

    static bool extend(void (*declare)(ClassBuilder<C>&)) {
        ClassBuilder<C> builder(const_cast<Class&>(C::staticClass()), true);
        declare(builder);
        return true;
    }

  private:
    template <class R, class G>
    Property makeProperty(std::string name, G getter) {
        Property p;
        p.name = std::move(name);
        p.type = ValueTraits<R>::kType;
        p.className = detail::declaredClassName<R>();
        p.get = [getter](const Object& o) {
            return ValueTraits<R>::toValue(std::invoke(getter, const_cast<C&>(static_cast<const C&>(o))));
        };
        return p;
    }

    Class& class_;
    bool extension_;
};

}  // namespace platform
