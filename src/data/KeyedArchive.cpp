/*
 * Turns an object offering ZECoding into a dictionary and back. Archiving stores the class name
 * and lets the object add its entries; unarchiving creates that class by name and lets the new
 * object read the same dictionary.
 */
#include "data/KeyedArchive.h"

#include "platform/object/Class.h"

namespace data {

namespace {
constexpr std::string_view kClassKey = "$class";
}

void ZEKeyedCoder::encodeText(const std::optional<std::string>& text, std::string_view key) {
    // An absent text leaves no entry, so decodeText gives none again, not an empty text.
    if (text) entries_.setObject(platform::Value(*text), key);
}

std::optional<std::string> ZEKeyedCoder::decodeText(std::string_view key) const {
    const platform::Value* v = entries_.find(key);
    if (!v || !v->isString()) return std::nullopt;
    return v->string();
}

platform::Value::Bytes ZEKeyedCoder::decodeBytes(std::string_view key) const {
    const platform::Value* v = entries_.find(key);
    if (!v || v->type() != platform::Value::Type::Bytes) return {};
    return v->bytesValue();
}

platform::Value ZEArchiveObject(const std::shared_ptr<platform::Object>& object) {
    auto* coding = dynamic_cast<const ZECoding*>(object.get());
    if (!coding) return {};
    ZEKeyedCoder coder;
    // Shares one dictionary with the object's own entries, so no type may use "$class" as a key.
    coder.encodeObject(platform::Value(object->className()), kClassKey);
    coding->encodeWithCoder(coder);
    return platform::Value(coder.entries());
}

std::shared_ptr<platform::Object> ZEUnarchiveObject(const platform::Value& archive) {
    if (!archive.isDictionary()) return nullptr;
    const platform::Value* name = archive.dictionary().find(kClassKey);
    if (!name || !name->isString()) return nullptr;
    auto object = platform::Class::createNamed(name->string());
    // A null object casts to null, so unknown classes also end at the check below.
    auto* coding = dynamic_cast<ZECoding*>(object.get());
    if (!coding) return nullptr;
    coding->initWithCoder(ZEKeyedCoder(archive.dictionary()));
    return object;
}

}  // namespace data
