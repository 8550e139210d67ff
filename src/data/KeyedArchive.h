// Keyed archives of the data layer's value types: a dictionary of keyed entries, an archived object
// being a nested dictionary that names its class under "$class".
#pragma once

#include "platform/object/Dictionary.h"
#include "platform/object/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace data {

class ZEKeyedCoder {
  public:
    ZEKeyedCoder() = default;
    explicit ZEKeyedCoder(platform::Dictionary entries) : entries_(std::move(entries)) {}

    void encodeObject(const platform::Value& value, std::string_view key) { entries_.setObject(value, key); }
    void encodeText(const std::optional<std::string>& text, std::string_view key);
    void encodeInteger(int64_t value, std::string_view key) { entries_.setObject(platform::Value(value), key); }
    void encodeDouble(double value, std::string_view key) { entries_.setObject(platform::Value(value), key); }
    void encodeBytes(const platform::Value::Bytes& bytes, std::string_view key) {
        entries_.setObject(platform::Value::bytes(bytes), key);
    }

    platform::Value decodeObject(std::string_view key) const { return entries_.objectForKey(key); }
    std::optional<std::string> decodeText(std::string_view key) const;
    int64_t decodeInteger(std::string_view key) const { return entries_.objectForKey(key).longLongValue(); }
    double decodeDouble(std::string_view key) const { return entries_.objectForKey(key).doubleValue(); }
    platform::Value::Bytes decodeBytes(std::string_view key) const;

    const platform::Dictionary& entries() const { return entries_; }

  private:
    platform::Dictionary entries_;
};

// What an archivable type offers; a subclass writes and reads its base's keys first.
class ZECoding {
  public:
    virtual ~ZECoding() = default;
    virtual void encodeWithCoder(ZEKeyedCoder& coder) const = 0;
    virtual void initWithCoder(const ZEKeyedCoder& coder) = 0;
};

// The archive of an object that offers ZECoding; nil for anything else.
platform::Value ZEArchiveObject(const std::shared_ptr<platform::Object>& object);
// The object of an archive made by ZEArchiveObject; null when the class is unknown or not archivable.
std::shared_ptr<platform::Object> ZEUnarchiveObject(const platform::Value& archive);

}  // namespace data
