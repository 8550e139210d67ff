// A data source's columns and what the query answer declares about each.
#pragma once

#include "data/KeyedArchive.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace data {

class ZEFieldMetaData : public platform::Object, public ZECoding {
    HX_OBJECT(platform::Object)

    int64_t type = 0;  // low 16 bits the column type code, higher bits column flags
    int64_t dataFlag = 0;
    int64_t level = 0;
    int64_t subItems = 0;
    int64_t parentColumn = 0;
    int64_t expandState = 0;
    std::optional<std::string> path;
    std::optional<std::string> style;

    // Only the type and flag word travel with a copy or an archive.
    std::shared_ptr<ZEFieldMetaData> copy() const;
    void encodeWithCoder(ZEKeyedCoder& coder) const override;
    void initWithCoder(const ZEKeyedCoder& coder) override;
};

class ZEField : public platform::Object, public ZECoding {
    HX_OBJECT(platform::Object)

    ZEField() = default;
    explicit ZEField(std::string fieldName) : name(std::move(fieldName)) {}

    std::optional<std::string> name;
    std::optional<std::string> caption;
    std::shared_ptr<ZEFieldMetaData> metaData;  // shared with copies

    // Same name and the same metadata object; no caption.
    std::shared_ptr<ZEField> copy() const;
    std::string description() const override;
    void encodeWithCoder(ZEKeyedCoder& coder) const override;
    void initWithCoder(const ZEKeyedCoder& coder) override;
};

}  // namespace data
