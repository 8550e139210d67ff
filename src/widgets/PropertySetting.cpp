#include "widgets/PropertySetting.h"

#include <map>

#include "platform/AppLog.h"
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
    c.property(
        "name", [](const Object& o) { return attachedText(o, "name"); },
        [](Object& o, const std::optional<std::string>& v) { attachText(o, v, "name"); });
    c.property(
        "tagname", [](const Object& o) { return attachedText(o, "tagname"); },
        [](Object& o, const std::optional<std::string>& v) { attachText(o, v, "tagname"); });
    c.property(
        "styletags", [](const Object& o) { return attachedText(o, "styletags"); },
        [](Object& o, const std::optional<std::string>& v) { attachText(o, v, "styletags"); });
    c.property(
        "nostyle", [](const Object& o) { return o.attachedValue("nostyle").boolValue(); },
        [](Object& o, bool on) { o.setAttachedValue(on ? Value(true) : Value(), "nostyle"); });
    c.method("setPropertyValue:forProperty:",
             [](Object& o, const Value& v, const std::string& name) { return setPropertyValue(o, v, name); });
    c.method("getPropertyValueForName:",
             [](Object& o, const std::string& name) { return getPropertyValueForName(o, name); });
    c.method("getPropertyNames", [](Object& o) {
        auto names = getPropertyNames(o);
        if (!names) return Value();
        Value::Array list(names->begin(), names->end());
        return Value(std::move(list));
    });
    // The read-only flag is an out argument, which scripts cannot pass: they get the class name.
    c.method("getClassNameFromPropName:readonlyFlag:", [](Object& o, const std::string& name, const Value&) {
        auto cls = getClassNameFromPropName(o, name);
        return cls ? Value(*cls) : Value();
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

bool refused(const Object& object, std::string_view name) {
    if (g_logRefused) HXLOG_AS(object.className(), &object, "refused attribute {}", name);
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
        object.setValue(value, *p);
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
