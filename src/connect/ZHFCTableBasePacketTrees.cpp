// Trees, styles, pictures, thumbnails and descriptors of the received table.
#include <strings.h>

#include <cstring>

#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "platform/Text.h"
#include "tables/TableRecords.h"

namespace connection {

namespace {

// Copies the bytes out, because values in a record need not be aligned for T. The caller checks
// that they are there.
template <class T>
T LoadTableBasePacketTrees(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// The style text comes from the query packet, which is held by a weak reference: once the packet
// is gone, there is no text to return.
std::optional<std::string> ZHFCTableBasePacket::styleText(int64_t index) const {
    auto packet = queryPacket_.lock();
    if (!packet) return std::nullopt;
    int length = 0;
    const uint8_t* bytes = packet->getStyleContentByIndex(index, &length);
    if (bytes == nullptr) return std::nullopt;
    // The content is a text; it ends at its NUL or its length.
    size_t n = strnlen(reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::max(length, 0)));
    return platform::serverText(std::string_view(reinterpret_cast<const char*>(bytes), n));
}

// ---- row trees ----

int64_t ZHFCTableBasePacket::getTreeNodeLevel(int64_t* subItems, int64_t* expand, int64_t row) const {
    // Row trees need both offsets to be positive. On this return and on the one for a row that is
    // not held, subItems and expand keep what the caller put there.
    if (offsetOfTreeLevel_ <= 0 || offsetOfTreeSubItems_ <= 0) return 0;
    int64_t forward = row + 1 - firstRow;
    int64_t local = reverseOrder ? tbTotalRows - forward : forward;
    if (local < 0 || local >= tbRows) return 0;
    // Tree values are 4-byte unsigned numbers inside the record. A negative offset or a value past
    // the end of the buffer reads as 0, so the expand value may be missing while the level is
    // present.
    auto read = [&](int64_t offset) -> int64_t {
        int64_t at = local * tbRecordSize + offset;
        if (offset < 0 || at + 4 > static_cast<int64_t>(pTbData_.size())) return 0;
        return LoadTableBasePacketTrees<uint32_t>(pTbData_.data() + at);
    };
    if (subItems) *subItems = read(offsetOfTreeSubItems_);
    if (expand) *expand = read(offsetOfTreeExpand_);
    return read(offsetOfTreeLevel_);
}

// Takes the first field with the tree key role, a different bit from the key role that
// getKeyTbField looks for.
std::optional<std::string> ZHFCTableBasePacket::getTreeKeyDataStringAtRow(int64_t row) {
    int64_t count = std::min<int64_t>(tbFields, static_cast<int64_t>(pTbField_.size()));
    for (int64_t i = 0; i < count; ++i)
        if (pTbField_[static_cast<size_t>(i)].type & kFieldRoleTreeKey)
            return getDataStringAtRow(row, i, nullptr);
    return std::nullopt;
}

const uint8_t* ZHFCTableBasePacket::getTreeKeyDataPointerAtRow(int64_t row) {
    int64_t count = std::min<int64_t>(tbFields, static_cast<int64_t>(pTbField_.size()));
    for (int64_t i = 0; i < count; ++i)
        if (pTbField_[static_cast<size_t>(i)].type & kFieldRoleTreeKey)
            return getDataPointerAtRow(row, i, nullptr);
    return nullptr;
}

std::optional<std::string> ZHFCTableBasePacket::getTreeNodePath(int64_t row) {
    auto key = getTreeKeyDataStringAtRow(row);
    if (!key || key->empty()) return std::nullopt;
    return "'" + *key + "'";
}

// The _path column holds the path of the parent, and the row's own key is added in quotes: parent
// 'A' and key B give 'A'/'B', and a row with an empty _path gives 'B'. Without that column there
// is no full path, although getTreeNodePath still works.
std::optional<std::string> ZHFCTableBasePacket::getTreeNodeFullPath(int64_t row) {
    int64_t pathColumn = getColumnAtField("_path");
    if (pathColumn < 0) return std::nullopt;
    auto key = getTreeKeyDataStringAtRow(row);
    if (!key) return std::nullopt;
    auto parent = getDataStringAtRow(row, pathColumn, nullptr);
    if (parent && !parent->empty()) return *parent + "/'" + *key + "'";
    return "'" + *key + "'";
}

std::optional<std::string> ZHFCTableBasePacket::getTreeNodeParentPath(int64_t row) {
    auto parent = getDataStringAtRow(row, "_path", nullptr);
    if (!parent || parent->empty()) return std::nullopt;
    return parent;
}

// The column stores the parent's row counted from 1 and the result counts from 0: a stored 5 gives
// 4. A stored 0 or an invalid cell gives -1, as does a table without the column; a row that is not
// held gives 0.
int64_t ZHFCTableBasePacket::getTreeNodeParentRow(int64_t row) const {
    int64_t column = getColumnAtField("_parent_row_num");
    if (column < 0) return -1;
    if (localRow(row) < 0) return 0;
    return static_cast<int64_t>(getDataAtRow(row, column)) - 1;
}

// ---- column trees ----

int64_t ZHFCTableBasePacket::getTreeNodeLevelAtCol(int64_t* subItems, int64_t* expand, int64_t column) const {
    // firstCol counts from 1, as firstRow does. The level data come from the field itself, not
    // from a record, and the two out values are written only when all tests below pass.
    int64_t local = column - firstCol + 1;
    const DBTableField* f = getTbFieldAtIndex(column);
    if (!isColumeTable() || local < 0 || local >= tbFields || f == nullptr) return 0;
    if (subItems) *subItems = f->col_sub_items;
    if (expand) *expand = f->col_expand;
    return f->col_level;
}

std::optional<std::string> ZHFCTableBasePacket::getTreeNodeFullPathAtCol(int64_t column) const {
    const DBTableField* f = getTbFieldAtIndex(column);
    if (f == nullptr || f->col_path == nullptr) return std::nullopt;
    return platform::serverText(f->col_path);
}

std::optional<std::string> ZHFCTableBasePacket::getTreeNodeParentPathAtCol(int64_t column) const {
    return getTreeNodeFullPathAtCol(column);
}

int64_t ZHFCTableBasePacket::getTreeNodeParentColAtCol(int64_t column) const {
    int64_t local = column - firstCol + 1;
    const DBTableField* f = getTbFieldAtIndex(column);
    if (local < 0 || local >= tbFields || f == nullptr) return 0;
    return f->parent_col;
}

// ---- styles ----

bool ZHFCTableBasePacket::hasSytleColAtField(const char* field) const {
    // An unknown name gives column -1, which getTbFieldAtIndex answers with null, so one test
    // covers both failures.
    const DBTableField* f = getTbFieldAtIndex(getColumnAtField(field));
    return f && f->has_style_col != 0;
}

std::optional<std::string> ZHFCTableBasePacket::getFieldStyleAtField(const char* field) const {
    const DBTableField* f = getTbFieldAtIndex(getColumnAtField(field));
    if (f == nullptr || f->style_index <= 0) return std::nullopt;
    return styleText(f->style_index);
}

// The last tbStyles_ columns hold style indexes and bear the names of the fields they style. The
// search starts there, at column 8 for 10 columns and 2 styles, because getColumnAtField would
// find the data column of that name first.
std::optional<std::string> ZHFCTableBasePacket::getDataStyleAtRow(int64_t row, const char* field) const {
    if (tbStyles_ <= 0 || field == nullptr) return std::nullopt;
    int64_t count = std::min<int64_t>(tbFields, static_cast<int64_t>(pTbField_.size()));
    for (int64_t c = std::max<int64_t>(count - tbStyles_, 0); c < count; ++c) {
        const DBTableField& f = pTbField_[static_cast<size_t>(c)];
        if (!platform::asciiEqualsIgnoreCase(std::string_view(f.name, strnlen(f.name, sizeof f.name)), field))
            continue;
        auto index = static_cast<int64_t>(getDataAtRow(row, c));
        // A cell without a value reads as 0, and the search then goes on to a later column of the
        // same name.
        if (index > 0) return styleText(index);
    }
    return std::nullopt;
}

// ---- pictures and thumbnails ----

std::optional<std::vector<uint8_t>> ZHFCTableBasePacket::getPictureDataAtRow(int64_t row,
                                                                             int64_t column) const {
    const DBTableField* f = getTbFieldAtIndex(column);
    int64_t local = localRow(row);
    if (f == nullptr || local < 0 || tables::FieldTypeCode(f->type) != tables::kFieldDictIndex ||
        f->width < 8)
        return std::nullopt;
    const uint8_t* p = cell(local, *f);
    auto packet = queryPacket_.lock();
    if (p == nullptr || !packet) return std::nullopt;
    int64_t length = 0;
    // The cell holds an 8-byte key, not the picture; the packet looks it up together with the
    // row's index among the held rows. The bytes are copied below, so the result does not depend
    // on how long the packet lives.
    const uint8_t* bytes = packet->getPicture(LoadTableBasePacketTrees<int64_t>(p), local, &length);
    if (bytes == nullptr || length <= 0) return std::nullopt;
    return std::vector<uint8_t>(bytes, bytes + length);
}

const uint8_t* ZHFCTableBasePacket::getThumbnailDataAtRow(int64_t row, int64_t column, int64_t* records,
                                                          int64_t* totalItems, int64_t* dataType,
                                                          int64_t* graphicType) const {
    const DBTableField* f = getTbFieldAtIndex(column);
    int64_t local = localRow(row);
    if (f == nullptr || local < 0 || tables::FieldTypeCode(f->type) != tables::kFieldThumbnail ||
        f->width < 3)
        return nullptr;
    const uint8_t* p = cell(local, *f);
    if (p == nullptr) return nullptr;
    // type_param packs two values: 0x00080042 has the point width 8 in bits 16 to 23 and the data
    // type 0x42 in the low 16 bits.
    int pointWidth = (f->type_param >> 16) & 0xFF;
    // The cell starts with the graphic type in one byte, then this count in two bytes at an odd
    // offset, hence the copying load. The returned pointer skips these 3 bytes and leads into the
    // record buffer.
    if (records) *records = LoadTableBasePacketTrees<uint16_t>(p + 1);
    // A field without a point width holds no points.
    if (totalItems) *totalItems = pointWidth > 0 ? (f->width - 2) / pointWidth : 0;
    if (dataType) *dataType = f->type_param & 0xFFFF;
    if (graphicType) *graphicType = static_cast<int8_t>(p[0]);
    return p + 3;
}

// ---- descriptors ----

const DBTableDescript* ZHFCTableBasePacket::getTbDescriptDataPointer(int32_t* count) const {
    // The count is set even when the pointer returned is null, so callers test the pointer before
    // they loop.
    if (count) *count = tbDescripts_;
    return pTbDescript_.empty() ? nullptr : pTbDescript_.data();
}

const DBTableDescript* ZHFCTableBasePacket::findDescript(const char* name) const {
    if (name == nullptr || *name == 0) return nullptr;
    for (int32_t i = 0; i < tbDescripts_ && i < static_cast<int32_t>(pTbDescript_.size()); ++i) {
        const DBTableField& f = pTbDescript_[static_cast<size_t>(i)].field;
        if (platform::asciiEqualsIgnoreCase(std::string_view(f.name, strnlen(f.name, sizeof f.name)), name))
            return &pTbDescript_[static_cast<size_t>(i)];
    }
    return nullptr;
}

// For an unknown name values becomes 0 while size stays as it was. The result points to the
// descriptor's own data; nothing is copied.
const uint8_t* ZHFCTableBasePacket::getDescriptiveDataForField(const char* name, int64_t* values,
                                                               int64_t* size) const {
    const DBTableDescript* d = findDescript(name);
    if (values) *values = d ? d->rows : 0;
    if (d == nullptr) return nullptr;
    if (size) *size = d->data_capacity;
    return d->data;
}

// Flags run parallel to the values, one byte each: flag 3 belongs to value 3.
const uint8_t* ZHFCTableBasePacket::getDescriptiveDataFlagsForField(const char* name, int64_t* values,
                                                                    int64_t* size) const {
    const DBTableDescript* d = findDescript(name);
    if (values) *values = d ? d->rows : 0;
    if (d == nullptr) return nullptr;
    if (size) *size = d->flags_capacity;
    return d->flags;
}

const uint8_t* ZHFCTableBasePacket::getDescriptiveDataForFieldname(const char* name, int64_t* values) const {
    return getDescriptiveDataForField(name, values, nullptr);
}

// Descriptor values are packed, field.width bytes each: with width 8, index 3 starts at byte 24.
// They lie outside the table's records, so their bytes, flag and field go straight to the variant
// that formats a given cell. An index outside 0 to rows - 1 gives no text.
std::optional<std::string> ZHFCTableBasePacket::getDescriptDataStringAtRow(int64_t index, const char* name,
                                                                           const char* format) {
    const DBTableDescript* d = findDescript(name);
    if (d == nullptr || index < 0 || d->data == nullptr || index >= d->rows) return std::nullopt;
    uint8_t flag = d->flags ? d->flags[index] : 0;
    return getDataStringAtRow(0, d->field, flag, d->data + static_cast<int64_t>(d->field.width) * index,
                              format);
}

}  // namespace connection
