/*
 * Gives the cell value classes their named properties, copying, comparison and archiving, and
 * reduces a cell to text. Two routes fill an object: valueWithType creates one from an alias and
 * sets each dictionary entry by property name, while initWithCoder reads back the keys that
 * encodeWithCoder wrote. Subclasses of ZEDataValue that archive more fields run the base step
 * first, so the text travels under the same key for all of them. A key changed in one archiving
 * direction must be changed in the other. The alias table is the one piece of mutable state shared
 * by the whole process.
 */
#include "data/ZEDataValue.h"

#include "data/TextProperty.h"
#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"

#include <functional>
#include <map>

namespace data {

// The placeholder has nothing to declare, because its exact type is all that carries its meaning.
HX_CLASS(ZEEmptyPlaceholder) {}

// Property names and archive keys are separate lists: orginText can be reached as a property here,
// yet the coder methods below carry only text.
HX_CLASS(ZEDataValue) {
    c.declare({
        property<LooseText>("text", &ZEDataValue::text),
        property<LooseText>("orginText", &ZEDataValue::orginText),
    });
}

HX_CLASS(ZEFormatValue) {
    c.declare({
        property("type", &ZEFormatValue::type),
        property("fieldFlag", &ZEFormatValue::fieldFlag),
        property("dataFlag", &ZEFormatValue::dataFlag),
        property("timerChangeCounter", &ZEFormatValue::timerChangeCounter),
        property("rowLineFlag", &ZEFormatValue::rowLineFlag),
        property("image", &ZEFormatValue::image),
        property<LooseText>("dataInvalid", &ZEFormatValue::dataInvalid),
        property<LooseText>("color", &ZEFormatValue::color),
    });
}

HX_CLASS(ZERowMetaData) {
    c.declare({
        property("lineFlag", &ZERowMetaData::lineFlag),
        property("level", &ZERowMetaData::level),
        property("expand", &ZERowMetaData::expand),
        property("subitemCount", &ZERowMetaData::subitemCount),
        property<LooseText>("fullPath", &ZERowMetaData::fullPath),
        property<LooseText>("path", &ZERowMetaData::path),
    });
}

HX_CLASS(ZEThumbnailInfo) {
    c.declare({
        property("data", &ZEThumbnailInfo::data),
        property("type", &ZEThumbnailInfo::type),
        property("graphicType", &ZEThumbnailInfo::graphicType),
        property("records", &ZEThumbnailInfo::records),
        property("totalItems", &ZEThumbnailInfo::totalItems),
    });
}

// This is the class the built-in "style" alias leads to, so these names are the keys its
// dictionary can use in valueWithType.
HX_CLASS(ZEStyleValue) {
    c.declare({
        property("value", &ZEStyleValue::value),
        property("data", &ZEStyleValue::data),
        property<LooseText>("style", &ZEStyleValue::style),
        property("formated", &ZEStyleValue::formated),
        property("dataFlag", &ZEStyleValue::dataFlag),
    });
}

HX_CLASS(ZEPairValue) {
    c.declare({
        property<LooseText>("data", &ZEPairValue::data),
        property("value", &ZEPairValue::value),
    });
}

HX_CLASS(ZENodeInfo) {
    c.declare({
        property<LooseText>("fullPath", &ZENodeInfo::fullPath),
        property<LooseText>("parentPath", &ZENodeInfo::parentPath),
        property<LooseText>("text", &ZENodeInfo::text),
        property("level", &ZENodeInfo::level),
    });
}

namespace {

// Being a local static, the table is built on first use, so an alias can be registered during
// static initialisation in whatever order that runs. The transparent comparator lets find take a
// string_view without building a string.
std::map<std::string, std::string, std::less<>>& aliases() {
    static std::map<std::string, std::string, std::less<>> table{{"style", "ZEStyleValue"}};
    return table;
}

size_t hashText(const std::optional<std::string>& t) { return t ? std::hash<std::string>()(*t) : 0; }

// The member pointer picks which text of a data value is read, so both public functions share one
// set of rules. A nil cell gives "", the number 12 gives its decimal text, and a data value whose
// chosen text is absent gives "". Strings and other objects fall through unchanged, so the result
// is not necessarily a string.
platform::Value cellText(const platform::Value& cell, std::optional<std::string> ZEDataValue::*field) {
    if (cell.isNil()) return platform::Value(std::string());
    if (cell.isNumber()) return platform::Value(cell.stringValue());
    if (cell.isObject()) {
        // The placeholder is not a ZEDataValue; without this test it would reach the last return
        // and be handed on as an object instead of "".
        if (ZEEmptyPlaceholder::is(cell.object().get())) return platform::Value(std::string());
        if (auto* v = dynamic_cast<ZEDataValue*>(cell.object().get()))
            return platform::Value((v->*field).value_or(std::string()));
    }
    return cell;
}

}  // namespace

const std::shared_ptr<ZEEmptyPlaceholder>& ZEEmptyPlaceholder::shared() {
    static const auto placeholder = std::make_shared<ZEEmptyPlaceholder>();
    return placeholder;
}

// Creates exactly a ZEDataValue, so a subclass has to override this to keep its class. Only text
// is taken over.
std::shared_ptr<ZEDataValue> ZEDataValue::copy() const {
    auto v = std::make_shared<ZEDataValue>();
    copyInto(*v);
    return v;
}

// Comparing the dynamic types means a ZEFormatValue never equals a plain ZEDataValue with the same
// text. Overrides also rely on this before they downcast. orginText does not take part.
bool ZEDataValue::isEqual(const ZEDataValue& other) const {
    if (this == &other) return true;
    return typeid(*this) == typeid(other) && text == other.text;
}

void ZEDataValue::encodeWithCoder(ZEKeyedCoder& coder) const { coder.encodeText(text, "text"); }
void ZEDataValue::initWithCoder(const ZEKeyedCoder& coder) { text = coder.decodeText("text"); }

platform::Value ZEDataValue::stringWithCellData(const platform::Value& cell) {
    return cellText(cell, &ZEDataValue::text);
}

// There is no fallback to the display text: a data value without orginText gives "".
platform::Value ZEDataValue::orginStringWithCellData(const platform::Value& cell) {
    return cellText(cell, &ZEDataValue::orginText);
}

// Registering an alias again replaces its class. The class name is not checked until valueWithType
// uses it.
void ZEDataValue::registerDataValueAlias(std::string alias, std::string className) {
    aliases()[std::move(alias)] = std::move(className);
}

// Besides an unknown alias, null also comes back when the registered name yields no object or one
// that is not a ZEDataValue. For example, "style" with an entry "value" of 2.5 creates a
// ZEStyleValue and sets that property to 2.5.
std::shared_ptr<ZEDataValue> ZEDataValue::valueWithType(std::string_view alias, const platform::Dictionary& props) {
    auto found = aliases().find(alias);
    if (found == aliases().end()) return nullptr;
    auto value = std::dynamic_pointer_cast<ZEDataValue>(platform::Class::createNamed(found->second));
    if (!value) return nullptr;
    for (const auto& [key, v] : props) value->setValue(v, key);
    return value;
}

std::shared_ptr<ZEFormatValue> ZEFormatValue::withImage(platform::Value image) {
    auto v = std::make_shared<ZEFormatValue>();
    v->image = std::move(image);
    return v;
}

// Members not assigned here keep the defaults of a new object, so color and dataInvalid are absent
// in the copy.
std::shared_ptr<ZEDataValue> ZEFormatValue::copy() const {
    auto v = std::make_shared<ZEFormatValue>();
    copyInto(*v);
    v->image = image;
    v->timerChangeCounter = timerChangeCounter;
    v->rowLineFlag = rowLineFlag;
    v->type = type;
    v->dataFlag = dataFlag;
    v->fieldFlag = fieldFlag;
    return v;
}

std::string ZEFormatValue::description() const {
    return "{\n    dataFlag = " + std::to_string(dataFlag) + ";\n    fieldFlag = " + std::to_string(fieldFlag) +
           ";\n    image = " + (image.isNil() ? "No" : "Yes") + ";\n    text = " + text.value_or("") +
           ";\n    timercounter = " + std::to_string(timerChangeCounter) + ";\n    type = " + std::to_string(type) +
           ";\n}";
}

void ZEFormatValue::encodeWithCoder(ZEKeyedCoder& coder) const {
    ZEDataValue::encodeWithCoder(coder);
    // A value without a picture writes no "image" entry, so decoding has to cope with that key
    // being missing.
    if (!image.isNil()) coder.encodeObject(image, "image");
    coder.encodeInteger(timerChangeCounter, "timerChangeCounter");
    coder.encodeInteger(rowLineFlag, "rowLineFlag");
    coder.encodeInteger(type, "type");
    coder.encodeInteger(dataFlag, "dataFlag");
    coder.encodeInteger(fieldFlag, "fieldFlag");
}

void ZEFormatValue::initWithCoder(const ZEKeyedCoder& coder) {
    ZEDataValue::initWithCoder(coder);
    image = coder.decodeObject("image");
    // The archive integer is wider than this counter. Values from -128 to 127 survive the round
    // trip; a foreign 200 would become -56.
    timerChangeCounter = static_cast<int8_t>(coder.decodeInteger("timerChangeCounter"));
    rowLineFlag = coder.decodeInteger("rowLineFlag");
    type = coder.decodeInteger("type");
    dataFlag = coder.decodeInteger("dataFlag");
    fieldFlag = coder.decodeInteger("fieldFlag");
}

std::shared_ptr<ZEDataValue> ZERowMetaData::copy() const {
    auto v = std::make_shared<ZERowMetaData>();
    copyInto(*v);
    v->lineFlag = lineFlag;
    v->level = level;
    v->expand = expand;
    v->subitemCount = subitemCount;
    v->fullPath = fullPath;
    v->path = path;
    return v;
}

// The base check must come first: it proves both objects have the same class, which makes the
// static_cast below valid.
bool ZERowMetaData::isEqual(const ZEDataValue& other) const {
    if (!ZEDataValue::isEqual(other)) return false;
    const auto& o = static_cast<const ZERowMetaData&>(other);
    return lineFlag == o.lineFlag && level == o.level && expand == o.expand && subitemCount == o.subitemCount &&
           fullPath == o.fullPath && path == o.path;
}

// Uses only fields that isEqual compares, so equal rows hash alike. Text is left out, and XOR
// ignores position: lineFlag 1 with level 2 gives the same 3 as lineFlag 2 with level 1. Such
// collisions are left for isEqual to settle.
size_t ZERowMetaData::hash() const {
    return hashText(fullPath) ^ hashText(path) ^ static_cast<size_t>(lineFlag) ^ static_cast<size_t>(level) ^
           static_cast<size_t>(expand) ^ static_cast<size_t>(subitemCount);
}

void ZERowMetaData::encodeWithCoder(ZEKeyedCoder& coder) const {
    ZEDataValue::encodeWithCoder(coder);
    coder.encodeInteger(lineFlag, "lineFlag");
    coder.encodeInteger(level, "level");
    coder.encodeInteger(expand, "expand");
    coder.encodeInteger(subitemCount, "subitemCount");
    coder.encodeText(fullPath, "fullPath");
    coder.encodeText(path, "path");
}

void ZERowMetaData::initWithCoder(const ZEKeyedCoder& coder) {
    ZEDataValue::initWithCoder(coder);
    lineFlag = coder.decodeInteger("lineFlag");
    level = coder.decodeInteger("level");
    expand = coder.decodeInteger("expand");
    subitemCount = coder.decodeInteger("subitemCount");
    fullPath = coder.decodeText("fullPath");
    path = coder.decodeText("path");
}

std::shared_ptr<ZEDataValue> ZEThumbnailInfo::copy() const {
    auto v = std::make_shared<ZEThumbnailInfo>();
    copyInto(*v);
    v->type = type;
    v->records = records;
    v->totalItems = totalItems;
    v->data = data;
    return v;
}

void ZEThumbnailInfo::encodeWithCoder(ZEKeyedCoder& coder) const {
    ZEDataValue::encodeWithCoder(coder);
    coder.encodeBytes(data, "data");
    coder.encodeInteger(type, "type");
    coder.encodeInteger(records, "records");
    coder.encodeInteger(totalItems, "totalItems");
}

// graphicType is not archived, so the object keeps the one it had before decoding.
void ZEThumbnailInfo::initWithCoder(const ZEKeyedCoder& coder) {
    ZEDataValue::initWithCoder(coder);
    data = coder.decodeBytes("data");
    type = coder.decodeInteger("type");
    records = coder.decodeInteger("records");
    totalItems = coder.decodeInteger("totalItems");
}

// formated and dataFlag are not taken over; the copy starts with false and 0.
std::shared_ptr<ZEDataValue> ZEStyleValue::copy() const {
    auto v = std::make_shared<ZEStyleValue>();
    copyInto(*v);
    v->data = data;
    v->value = value;
    v->style = style;
    return v;
}

// Prints the byte count of data, not its contents, and formats the number through Value, as
// cellText does for numeric cells.
std::string ZEStyleValue::description() const {
    return "{\n    data = " + std::to_string(data.size()) + ";\n    text = " + text.value_or("") +
           ";\n    value = " + platform::Value(value).stringValue() + ";\n}";
}

void ZEStyleValue::encodeWithCoder(ZEKeyedCoder& coder) const {
    ZEDataValue::encodeWithCoder(coder);
    coder.encodeBytes(data, "data");
    coder.encodeDouble(value, "value");
    coder.encodeText(style, "style");
}

void ZEStyleValue::initWithCoder(const ZEKeyedCoder& coder) {
    ZEDataValue::initWithCoder(coder);
    data = coder.decodeBytes("data");
    value = coder.decodeDouble("value");
    style = coder.decodeText("style");
}

// A pair is not a ZEDataValue, so there is no base step to run. Unlike the image of a
// ZEFormatValue, the value is written even when nil.
void ZEPairValue::encodeWithCoder(ZEKeyedCoder& coder) const {
    coder.encodeText(data, "data");
    coder.encodeObject(value, "value");
}

void ZEPairValue::initWithCoder(const ZEKeyedCoder& coder) {
    data = coder.decodeText("data");
    value = coder.decodeObject("value");
}

}  // namespace data
