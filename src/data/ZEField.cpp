/*
 * Exposes a column and its metadata to the object system by property name, and copies and archives
 * them. The registered properties cover the whole state, while copy and the coder methods carry a
 * smaller part of it. A field archives its metadata as a nested object, so each encode and decode
 * pair must keep using the same keys.
 */
#include "data/ZEField.h"

#include "data/TextProperty.h"
#include "platform/object/ClassBuilder.h"

namespace data {

HX_CLASS(ZEFieldMetaData) {
    c.declare({
        property("type", &ZEFieldMetaData::type),
        property("dataFlag", &ZEFieldMetaData::dataFlag),
        property("level", &ZEFieldMetaData::level),
        property("subItems", &ZEFieldMetaData::subItems),
        property("parentColumn", &ZEFieldMetaData::parentColumn),
        property("expandState", &ZEFieldMetaData::expandState),
        property<LooseText>("path", &ZEFieldMetaData::path),
        property<LooseText>("style", &ZEFieldMetaData::style),
    });
}

HX_CLASS(ZEField) {
    c.declare({
        property<LooseText>("name", &ZEField::name),
        property<LooseText>("caption", &ZEField::caption),
        property("metaData", &ZEField::metaData),
    });
}

std::shared_ptr<ZEFieldMetaData> ZEFieldMetaData::copy() const {
    auto m = std::make_shared<ZEFieldMetaData>();
    m->type = type;
    m->dataFlag = dataFlag;
    return m;
}

void ZEFieldMetaData::encodeWithCoder(ZEKeyedCoder& coder) const {
    coder.encodeInteger(type, "type");
    coder.encodeInteger(dataFlag, "dataFlag");
}

void ZEFieldMetaData::initWithCoder(const ZEKeyedCoder& coder) {
    type = coder.decodeInteger("type");
    dataFlag = coder.decodeInteger("dataFlag");
}

std::shared_ptr<ZEField> ZEField::copy() const {
    auto f = std::make_shared<ZEField>();
    f->name = name;
    // The pointer is copied, so a change to the metadata through either field shows in both.
    f->metaData = metaData;
    return f;
}

std::string ZEField::description() const { return "{\n    name = " + name.value_or("") + ";\n}"; }

void ZEField::encodeWithCoder(ZEKeyedCoder& coder) const {
    coder.encodeText(name, "name");
    // Without metadata the key is left out of the archive.
    if (metaData) coder.encodeObject(ZEArchiveObject(metaData), "metaData");
}

void ZEField::initWithCoder(const ZEKeyedCoder& coder) {
    name = coder.decodeText("name");
    // The cast gives null when the unarchived object is of another type, which leaves the field
    // without metadata.
    metaData = std::dynamic_pointer_cast<ZEFieldMetaData>(ZEUnarchiveObject(coder.decodeObject("metaData")));
}

}  // namespace data
