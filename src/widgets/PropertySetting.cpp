#include "widgets/PropertySetting.h"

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
// styles leave it alone. Kept in side storage, so objects that never get them pay nothing.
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
}

namespace {

bool g_logRefused = false;

// A property's value class is fixed for the process: found once, then kept on the property.
const ValueClass kNone{};

const ValueClass* findValueClass(const Property& p) {
    registerWidgetValueClasses();
    switch (p.type) {
        case PropertyType::Object: {
            if (p.className.empty()) return nullptr;
            // The nearest class up the chain with a conversion of its own; the root has the base pair.
            const platform::Class* cls = platform::Class::named(p.className);
            for (; cls; cls = cls->superclass())
                if (const ValueClass* v = valueClassNamed(cls->name())) return v;
            return cls ? nullptr : (platform::Class::named(p.className) ? valueClassNamed("NSObject") : nullptr);
        }
        case PropertyType::String:
            return valueClassNamed("NSString");
        case PropertyType::Array:
            return valueClassNamed("NSArray");
        case PropertyType::Point:
        case PropertyType::Size:
        case PropertyType::Rect:
            return valueClassNamed("NSValue");
        case PropertyType::Color:
            return valueClassNamed("NSColor");
        case PropertyType::Font:
        case PropertyType::Dictionary:
        case PropertyType::Bytes:
        case PropertyType::Xml:
            return valueClassNamed("NSObject");
        case PropertyType::Transform:
        case PropertyType::Any:
            return nullptr;
        default:
            return valueClassNamed("NSNumber");
    }
}

const ValueClass* valueClassOf(const Property& p) {
    if (!p.codec) {
        const ValueClass* found = findValueClass(p);
        p.codec = found ? found : &kNone;
    }
    auto* vc = static_cast<const ValueClass*>(p.codec);
    return vc == &kNone ? nullptr : vc;
}

bool refused(const Object& object, std::string_view name) {
    if (g_logRefused) HXLOG_AS(object.className(), &object, "refused attribute {}", name);
    return false;
}

}  // namespace

const ValueClass* getClassNameFromPropName(const Object& object, std::string_view name, bool* readOnly) {
    const Property* p = object.objectClass().property(name);
    if (!p) return nullptr;
    if (readOnly) *readOnly = p->readOnly;
    return valueClassOf(*p);
}

bool setPropertyValue(Object& object, const Value& value, std::string_view name) {
    const Property* p = object.objectClass().property(name);
    if (p && p->readOnly) return refused(object, name);
    if (const ValueClass* vc = p ? valueClassOf(*p) : nullptr) {
        if (value.isString() && vc->convertsText) {
            object.setValue(vc->objectWithPropVal(value.string(), p->type), *p);
        } else {
            object.setValue(value, *p);
        }
        return true;
    }
    // A container hands the attribute to its first subview when that is a widget, one level down.
    if (auto* view = dynamic_cast<platform::View*>(&object); view && !view->subviews().empty()) {
        auto& first = view->subviews().front();
        if (first->isKindOfClass(ZEUIView::staticClass())) {
            const Property* sp = first->objectClass().property(name);
            if (const ValueClass* vc = sp && !sp->readOnly ? valueClassOf(*sp) : nullptr) {
                // Here texts convert even for text properties, so "nil" gives no value.
                first->setValue(value.isString() ? vc->objectWithPropVal(value.string(), sp->type) : value, *sp);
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
    auto text = vc->stringWithPropVal(raw);
    return text ? Value(std::move(*text)) : Value();
}

std::optional<std::vector<std::string>> getPropertyNames(const Object& object) {
    auto names = object.objectClass().propertyNames();
    if (names.empty()) return std::nullopt;
    return names;
}

void setLogsRefusedNames(bool on) { g_logRefused = on; }

}  // namespace widgets
