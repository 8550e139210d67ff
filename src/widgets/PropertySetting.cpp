#include "widgets/PropertySetting.h"
#include "widgets/PreparedSettings.h"

#include <map>
#include <unordered_map>

#include "platform/AppLog.h"
#include "platform/foundation/ReadingPlace.h"
#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEBaseDefine.h"

namespace widgets {

using platform::Object;
using platform::Property;
using platform::PropertyType;

namespace {
std::optional<std::string> attachedText(const Object& o, std::string_view key) {
    Value v = o.attachedValue(key);
    if (!v.isString()) return std::nullopt;
    return v.string();
}
void attachText(Object& o, const std::optional<std::string>& text, std::string_view key) {
    o.setAttachedValue(text ? Value(*text) : Value(), key);
}
}  // namespace

// What style lookup reads on every object: its name, element tag, extra style entries, and whether
// styles leave it alone. Kept in side storage, so objects that never get them pay nothing. Scripts
// reach every object's properties through the operations below.
HX_EXTENSION(platform::Object, ObjectStyleAttributes) {
    c.declare({
        property(
            "name", [](const Object& o) { return attachedText(o, "name"); },
            [](Object& o, const std::optional<std::string>& v) { attachText(o, v, "name"); }),
        property(
            "tagname", [](const Object& o) { return attachedText(o, "tagname"); },
            [](Object& o, const std::optional<std::string>& v) { attachText(o, v, "tagname"); }),
        property(
            "styletags", [](const Object& o) { return attachedText(o, "styletags"); },
            [](Object& o, const std::optional<std::string>& v) { attachText(o, v, "styletags"); }),
        property(
            "nostyle", [](const Object& o) { return o.attachedValue("nostyle").boolValue(); },
            [](Object& o, bool on) { o.setAttachedValue(on ? Value(true) : Value(), "nostyle"); }),
        method(
            "setPropertyValue:forProperty:",
            [](Object& o, const Value& v, const std::string& name) { return setPropertyValue(o, v, name); }),
        method("getPropertyValueForName:",
               [](Object& o, const std::string& name) { return getPropertyValueForName(o, name); }),
        method("getPropertyNames",
               [](Object& o) {
                   auto names = getPropertyNames(o);
                   if (!names) return Value();
                   Value::Array list(names->begin(), names->end());
                   return Value(std::move(list));
               }),
        // The read-only flag is an out argument, which scripts cannot pass: they get the class name.
        method("getClassNameFromPropName:readonlyFlag:",
               [](Object& o, const std::string& name, const Value&) {
                   auto cls = getClassNameFromPropName(o, name);
                   return cls ? Value(*cls) : Value();
               }),
    });
}

namespace {

bool g_logRefused = false;

// How a property's values are written as text, by its declared type.
enum class Kind : uint8_t { Text, Number, Enum, Geometry, Color, ColorList, Base, Object };

struct ValueClass {
    const char* name;
    Kind kind;
    const platform::Class* cls = nullptr;  // for Kind::Object: the class whose text conversion serves
};

constexpr ValueClass kText{"NSString", Kind::Text}, kNumber{"NSNumber", Kind::Number},
    kEnum{"NSNumber", Kind::Enum}, kGeometry{"NSValue", Kind::Geometry}, kColor{"NSColor", Kind::Color},
    kColorList{"NSArray", Kind::ColorList}, kBase{"NSObject", Kind::Base};
// Marks a property found to have no value class.
constexpr ValueClass kNone{"", Kind::Base};

// The value class of a property of a named class: the nearest class up the chain with a text
// conversion of its own, else the base pair.
const ValueClass* objectValueClass(const platform::Class& declared) {
    static auto* byClass = new std::map<const platform::Class*, ValueClass>;
    auto it = byClass->find(&declared);
    if (it != byClass->end()) return &it->second;
    const platform::Class* serving = nullptr;
    for (const platform::Class* c = &declared; c && !serving; c = c->superclass())
        if (c->textCoding()) serving = c;
    ValueClass vc = serving ? ValueClass{nullptr, Kind::Object, serving} : kBase;
    return &byClass->emplace(&declared, vc).first->second;
}

const ValueClass* findValueClass(const Property& p) {
    registerWidgetValueClasses();
    switch (p.type) {
        case PropertyType::Object: {
            // A generic object, or a class name that names no class, has none.
            const platform::Class* cls = p.className.empty() ? nullptr : platform::Class::named(p.className);
            return cls ? objectValueClass(*cls) : nullptr;
        }
        case PropertyType::String:
            return &kText;
        case PropertyType::Array:
            return &kColorList;
        case PropertyType::Point:
        case PropertyType::Size:
        case PropertyType::Rect:
            return &kGeometry;
        case PropertyType::Color:
            return &kColor;
        case PropertyType::Enum:
            return &kEnum;
        case PropertyType::Font:
        case PropertyType::Dictionary:
        case PropertyType::Bytes:
        case PropertyType::Xml:
            return &kBase;
        case PropertyType::Transform:
        case PropertyType::Any:
            return nullptr;
        default:
            return &kNumber;
    }
}

// A property's value class is fixed for the process: found once, then kept on the property.
const ValueClass* valueClassOf(const Property& p) {
    if (!p.codec) {
        const ValueClass* found = findValueClass(p);
        p.codec = found ? found : &kNone;
    }
    auto* vc = static_cast<const ValueClass*>(p.codec);
    return vc == &kNone ? nullptr : vc;
}

std::optional<std::string> baseText(const Value& v) {
    if (v.isNil()) return std::string("nil");
    return v.description();
}

std::optional<std::string> textOf(const ValueClass& vc, const Value& v) {
    switch (vc.kind) {
        case Kind::Number:
            return platform::coding::numberText(v);
        case Kind::Enum:
            if (v.isNil()) return std::string("nil");
            return v.isString() ? v.string() : v.stringValue();
        case Kind::Geometry:
            return platform::coding::geometryText(v);
        case Kind::Color:
            return platform::coding::colorText(v);
        case Kind::ColorList:
            return platform::coding::colorListText(v);
        case Kind::Object:
            return vc.cls->textCoding()->toText(v);
        case Kind::Text:
        case Kind::Base:
            return baseText(v);
    }
    return std::nullopt;
}

// Style sheets and page attributes hand the same few texts to hundreds of widgets. A colour, font or
// number text is read once and its typed value handed to the setter, which takes it as it would have
// read the text; a text that reads as nothing still goes as it is (the setter decides then). Per
// thread, and dropped whole when it grows past a bound.
class TypedTexts {
  public:
    const Value& of(PropertyType type, const std::string& text) {
        const Form form = formOf(type);
        if (form == Form::None) return kNone;
        auto& map = maps_[size_t(form)];
        if (auto it = map.find(text); it != map.end()) return it->second;
        if (map.size() >= kBound) map.clear();
        return map.emplace(text, read(form, text)).first->second;
    }

  private:
    enum class Form : uint8_t { Color, Font, Number, WideNumber, None };
    static constexpr size_t kBound = 512;
    static inline const Value kNone;

    static Form formOf(PropertyType type) {
        switch (type) {
            case PropertyType::Color:
                return Form::Color;
            case PropertyType::Font:
                return Form::Font;
            case PropertyType::UInt64:
                return Form::WideNumber;
            case PropertyType::Boolean:
            case PropertyType::Char:
            case PropertyType::UInt8:
            case PropertyType::Int16:
            case PropertyType::UInt16:
            case PropertyType::Int32:
            case PropertyType::UInt32:
            case PropertyType::Int64:
            case PropertyType::Float:
            case PropertyType::Double:
                return Form::Number;
            default:
                return Form::None;
        }
    }
    static Value read(Form form, std::string_view text) {
        switch (form) {
            case Form::Color:
                if (auto c = platform::coding::color(text)) return Value(*c);
                break;
            case Form::Font:
                if (auto f = platform::coding::font(text)) return Value(*f);
                break;
            case Form::Number:
            case Form::WideNumber:
                if (auto n = platform::coding::number(text, form == Form::WideNumber)) return *n;
                break;
            case Form::None:
                break;
        }
        return Value();
    }

    std::unordered_map<std::string, Value> maps_[size_t(Form::None)];
};

// The value a setter is handed for `value`: the typed value of a text read before, else `value`.
const Value& settable(const Property& p, const Value& value) {
    if (!value.isString()) return value;
    thread_local TypedTexts texts;
    const Value& typed = texts.of(p.type, value.string());
    return typed.isNil() ? value : typed;
}

// A mistake of the page being read is said on the widget too.
void noteOnWidget(const Object& object, const std::string& text) {
    if (!platform::ReadingPlace::active()) return;
    if (auto* widget = dynamic_cast<ZEUIView*>(const_cast<Object*>(&object))) widget->noteMistake(text);
}

// Said while a page is read (with its place, once) and wherever the debug switch is on.
bool refused(const Object& object, std::string_view name) {
    if (g_logRefused || platform::ReadingPlace::active())
        if (platform::ReadingPlace::say(object.className(), &object, "setPropertyValue",
                                        fmt::format("refused attribute {}", name)))
            noteOnWidget(object, fmt::format("属性 {} 无效", name));
    return false;
}

}  // namespace

std::optional<std::string> getClassNameFromPropName(const Object& object, std::string_view name,
                                                    bool* readOnly) {
    const Property* p = object.objectClass().property(name);
    if (!p) return std::nullopt;
    if (readOnly) *readOnly = p->readOnly;
    const ValueClass* vc = valueClassOf(*p);
    if (!vc) return std::nullopt;
    return vc->kind == Kind::Object ? vc->cls->name() : std::string(vc->name);
}

bool setPropertyValue(Object& object, const Value& value, std::string_view name) {
    const Property* p = object.objectClass().property(name);
    if (p && p->readOnly) return refused(object, name);
    if (p && valueClassOf(*p)) {
        // The property's own conversion reads a text (a text property takes it as it is).
        const size_t said = platform::ReadingPlace::saidCount();
        if (!object.setValue(settable(*p, value), *p) && platform::ReadingPlace::saidCount() != said)
            noteOnWidget(object, fmt::format("属性 {} 的值 {} 无效", name, value.description()));
        return true;
    }
    // A container hands the attribute to its first subview when that is a widget, one level down.
    if (auto* view = dynamic_cast<platform::View*>(&object); view && !view->subviews().empty()) {
        auto& first = view->subviews().front();
        if (first->isKindOfClass(ZEUIView::staticClass())) {
            const Property* sp = first->objectClass().property(name);
            if (sp && !sp->readOnly && valueClassOf(*sp)) {
                // Here the no-value texts give no value even for a text property.
                const bool noValue = value.isString() && isNoValueText(value.string());
                first->setValue(noValue ? Value() : value, *sp);
                return true;
            }
        }
    }
    if (name.find('.') != std::string_view::npos) object.setValueForKeyPath(value, name);
    return refused(object, name);
}

void PreparedSettings::add(std::string_view name, std::string_view text) {
    Setting s{nullptr, Value(std::string(text)), std::string(name)};
    const Property* p = cls_->property(name);
    if (p && !p->readOnly && valueClassOf(*p)) {
        s.value = Value(settable(*p, s.value));
        s.property = p;
    }
    settings_.push_back(std::move(s));
}

void PreparedSettings::apply(Object& object) const {
    for (const Setting& s : settings_) {
        if (s.property) object.setValue(s.value, *s.property);
        else setPropertyValue(object, s.value, s.name);
    }
}

Value getPropertyValueForName(const Object& object, std::string_view name) {
    const Property* p = object.objectClass().property(name);
    if (!p) return Value();
    Value raw = p->get(object);
    const ValueClass* vc = valueClassOf(*p);
    if (!vc || p->type == PropertyType::Xml) return raw;
    auto text = textOf(*vc, raw);
    return text ? Value(std::move(*text)) : Value();
}

std::optional<std::vector<std::string>> getPropertyNames(const Object& object) {
    auto names = object.objectClass().propertyNames();
    if (names.empty()) return std::nullopt;
    return names;
}

void setLogsRefusedNames(bool on) {
    g_logRefused = on;
}

}  // namespace widgets
