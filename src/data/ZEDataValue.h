// The small values cells travel in between the data layer and the widgets.
#pragma once

#include "data/KeyedArchive.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

namespace data {

// The distinguished object that stands for "no value" at a record position.
// Final: records tell it by its exact type, without a cast's search of the value's hierarchy.
class ZEEmptyPlaceholder final : public platform::Object {
    HX_OBJECT(platform::Object)
    static const std::shared_ptr<ZEEmptyPlaceholder>& shared();
    static bool is(const platform::Object* object) {
        return object && typeid(*object) == typeid(ZEEmptyPlaceholder);
    }
};

class ZEDataValue : public platform::Object, public ZECoding {
    HX_OBJECT(platform::Object)

    ZEDataValue() = default;
    explicit ZEDataValue(std::string displayText) : text(std::move(displayText)) {}

    std::optional<std::string> text;       // the formatted value
    std::optional<std::string> orginText;  // the unformatted value

    // A new value of the same class; see each class for what it takes over.
    virtual std::shared_ptr<ZEDataValue> copy() const;
    // Same class and equal texts (two absent texts are equal).
    virtual bool isEqual(const ZEDataValue& other) const;
    virtual size_t hash() const { return reinterpret_cast<size_t>(this); }
    void encodeWithCoder(ZEKeyedCoder& coder) const override;
    void initWithCoder(const ZEKeyedCoder& coder) override;

    // The display and original texts of any cell value: "" for no value or the placeholder, the
    // decimal text of a number, the texts of a data value, anything else as it is.
    static platform::Value stringWithCellData(const platform::Value& cell);
    static platform::Value orginStringWithCellData(const platform::Value& cell);

    // A new value of the class registered for the alias, each entry set as a property; null when
    // the alias is unknown.
    static std::shared_ptr<ZEDataValue> valueWithType(std::string_view alias, const platform::Dictionary& props);
    static void registerDataValueAlias(std::string alias, std::string className);

  protected:
    void copyInto(ZEDataValue& to) const { to.text = text; }
};

class ZEFormatValue : public ZEDataValue {
    HX_OBJECT(ZEDataValue)

    using ZEDataValue::ZEDataValue;
    static std::shared_ptr<ZEFormatValue> withImage(platform::Value image);

    int64_t type = 0;
    int64_t fieldFlag = 0;
    int64_t dataFlag = 0;
    int8_t timerChangeCounter = 0;
    int64_t rowLineFlag = 0;  // 15 for a picture cell
    platform::Value image;
    std::optional<std::string> dataInvalid;
    std::optional<std::string> color;

    std::shared_ptr<ZEDataValue> copy() const override;
    std::string description() const override;
    void encodeWithCoder(ZEKeyedCoder& coder) const override;
    void initWithCoder(const ZEKeyedCoder& coder) override;
};

class ZERowMetaData : public ZEDataValue {
    HX_OBJECT(ZEDataValue)

    int64_t lineFlag = 0;
    int64_t level = 0;
    int64_t expand = 0;
    int64_t subitemCount = 0;
    std::optional<std::string> fullPath;
    std::optional<std::string> path;

    std::shared_ptr<ZEDataValue> copy() const override;
    bool isEqual(const ZEDataValue& other) const override;
    size_t hash() const override;
    void encodeWithCoder(ZEKeyedCoder& coder) const override;
    void initWithCoder(const ZEKeyedCoder& coder) override;
};

class ZEThumbnailInfo : public ZEDataValue {
    HX_OBJECT(ZEDataValue)

    platform::Value::Bytes data;  // 8 bytes per point
    int64_t type = 0;             // 18 prices or 39 integers
    int64_t graphicType = 0;
    int64_t records = 0;
    int64_t totalItems = 0;

    std::shared_ptr<ZEDataValue> copy() const override;
    void encodeWithCoder(ZEKeyedCoder& coder) const override;
    void initWithCoder(const ZEKeyedCoder& coder) override;
};

class ZEStyleValue : public ZEDataValue {
    HX_OBJECT(ZEDataValue)

    double value = 0;
    platform::Value::Bytes data;
    std::optional<std::string> style;
    bool formated = false;
    int64_t dataFlag = 0;

    std::shared_ptr<ZEDataValue> copy() const override;
    std::string description() const override;
    void encodeWithCoder(ZEKeyedCoder& coder) const override;
    void initWithCoder(const ZEKeyedCoder& coder) override;
};

class ZEPairValue : public platform::Object, public ZECoding {
    HX_OBJECT(platform::Object)

    ZEPairValue() = default;
    ZEPairValue(std::optional<std::string> d, platform::Value v) : data(std::move(d)), value(std::move(v)) {}

    std::optional<std::string> data;
    platform::Value value;

    std::shared_ptr<ZEPairValue> copy() const { return std::make_shared<ZEPairValue>(data, value); }
    void encodeWithCoder(ZEKeyedCoder& coder) const override;
    void initWithCoder(const ZEKeyedCoder& coder) override;
};

// What a tree node record takes from the list's tree cell.
struct ZETreeCellInfo {
    std::string fullpath;
    std::string strText;
    int64_t level = 0;
};

class ZENodeInfo : public platform::Object {
    HX_OBJECT(platform::Object)

    ZENodeInfo() = default;
    ZENodeInfo(std::optional<std::string> parent, const ZETreeCellInfo& cell)
        : fullPath(cell.fullpath), parentPath(std::move(parent)), text(cell.strText), level(cell.level) {}

    std::optional<std::string> fullPath;
    std::optional<std::string> parentPath;
    std::optional<std::string> text;
    int64_t level = 0;
};

}  // namespace data
