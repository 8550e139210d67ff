// What widgets and data sources read of a provider's received table: its shape, typed cells by row
// and field name, the attach fields computed per row, the page's field formats and the CSV export.
#include "data/ZEDataProvider.h"

#include "connect/ZHFCTableBasePacket.h"
#include "data/ZEDataValue.h"
#include "data/ZEField.h"
#include "data/ZEFormater.h"
#include "platform/Text.h"
#include "platform/TextFields.h"
#include "platform/foundation/AtomicFile.h"

#include <algorithm>
#include <cstring>

namespace data {

namespace {

// Longer names are outside what the table's field lookup takes.
constexpr size_t kMaxFieldName = 63;

// Reads the received table for widgets and data sources, turning a row and field name into a typed
// value. A name becomes a column index, the index and row are checked, and a cell reader keyed on
// the column's type code builds the value. Data sources resolve a field once and then read many
// rows with the result, while the named getters look the column up at each call. Formats live in
// the provider's field map, and changing one either feeds the sources at once or queues cells for
// the next synchronisation. The CSV export reads the same table directly, without the page's
// formats.
int64_t typeCode(int64_t typeWord) {
    // Only the low 16 bits of the type word are the code the tests below compare; higher bits are
    // dropped, so 0x10091 gives 0x91, which is 145. Comparing an unmasked word would miss such a
    // column.
    return typeWord & 0xffff;
}

// Decides which columns getNativeValueAtRow returns as a double. A code in a gap of the ranges,
// such as 5 or 41, is not a number here and goes on to that method's later tests, ending as nil if
// none takes it.
bool isNumberType(int64_t code) {
    return (code >= 1 && code <= 4) || code == 6 || code == 7 || code == 17 || code == 18 ||
           (code >= 33 && code <= 40) || (code >= 42 && code <= 45) || code == 65 || code == 66;
}

}  // namespace

// Gives -1 for no table, an empty name or one over 63 bytes, so callers need just one test for a
// negative column before they touch table_.
int64_t ZEDataProvider::columnOf(std::string_view field) const {
    if (!table_ || field.empty() || field.size() > kMaxFieldName) return -1;
    // The lookup takes a C string and a string_view need not end in a zero byte, hence the copy.
    return table_->getColumnAtField(std::string(field).c_str());
}

// The gate in front of the cell readers: a result of 0 or more also proves that table_ is set, so
// callers use it without a test of their own. The row is absolute and checked against the total
// row count, not against the rows held.
int64_t ZEDataProvider::readableColumn(int64_t row, std::string_view field) const {
    if (!table_ || row < 0 || row >= table_->tbTotalRows) return -1;
    return columnOf(field);
}

int64_t ZEDataProvider::numberOfRows() const {
    // The total of the whole result; numberOfRecord gives the rows held in this answer. Without a
    // table both are -1, which tells "no answer yet" from an answer with 0 rows.
    return table_ ? table_->tbTotalRows : -1;
}

int64_t ZEDataProvider::numberOfColumns() const {
    if (!table_) return -1;
    // A column table counts its total columns, which may differ from tbFields. Loops that read
    // field descriptions therefore run to tbFields and not to this number.
    return table_->isColumeTable() ? table_->tbTotalCols : table_->tbFields;
}

int64_t ZEDataProvider::numberOfRecord() const {
    return table_ ? table_->tbRows : -1;
}

int64_t ZEDataProvider::firstRow() const {
    // The table counts rows from 1 and this interface from 0: a table starting at 21 gives 20.
    // Adding a held row's index to this result gives its absolute row.
    return table_ ? table_->firstRow - 1 : -1;
}

std::string ZEDataProvider::getFieldNameAtColumn(int64_t column) const {
    if (!table_ || column < 0 || column >= table_->tbFields) return {};
    return table_->getFieldNameAtColumn(column, 0).value_or("");
}

std::string ZEDataProvider::getPrimaryKeyName() const {
    return table_ ? table_->getKeyFieldName().value_or("") : std::string();
}

std::vector<std::string> ZEDataProvider::getFieldNames() const {
    std::vector<std::string> names;
    if (!table_) return names;
    for (int64_t c = 0; c < table_->tbFields; ++c) {
        // Columns of type 147 are left out, so a position in this list is not a column index once
        // one has been skipped; look the name up again to get its column.
        if (typeCode(table_->getDataTypeAtColumn(c)) == 147) continue;
        names.push_back(platform::asciiLowercase(table_->getFieldNameAtColumn(c, 0).value_or("")));
    }
    return names;
}

std::optional<std::string> ZEDataProvider::getCaptionWithField(std::string_view field) const {
    int64_t column = columnOf(field);
    if (column < 0) return std::nullopt;
    // The second argument picks the text: -1 asks for the caption, 0 for the field name as in
    // getFieldNames.
    return table_->getFieldNameAtColumn(column, -1);
}

int64_t ZEDataProvider::getDataTypeWithField(std::string_view field) const {
    int64_t column = columnOf(field);
    // 0 stands for an unknown field. No row is needed, so this also works on a table without rows.
    return column < 0 ? 0 : typeCode(table_->getDataTypeAtColumn(column));
}

int64_t ZEDataProvider::getDataFlagAtRow(int64_t row, std::string_view field) const {
    int64_t column = readableColumn(row, field);
    return column < 0 ? 0 : table_->getDataFlagsAtRow(row, column);
}

double ZEDataProvider::getDoubleValueAtRow(int64_t row, std::string_view field) const {
    int64_t column = readableColumn(row, field);
    return column < 0 ? kNoDouble : table_->getDataAtRow(row, column);
}

std::optional<std::string> ZEDataProvider::getStringValueAtRow(int64_t row, std::string_view field) const {
    int64_t column = readableColumn(row, field);
    if (column < 0) return std::nullopt;
    std::optional<std::string> format = formatParameterWithFieldName(field);
    // An empty format counts as none and is passed as null, the same request for unformatted text
    // that formatValueAt makes for the original text.
    return table_->getDataStringAtRow(row, column, format && !format->empty() ? format->c_str() : nullptr);
}

std::optional<std::string> ZEDataProvider::getPrimaryKeyValueAtRow(int64_t row) const {
    if (!table_ || row < 0 || row >= table_->tbTotalRows) return std::nullopt;
    return table_->getKeyDataStringAtRow(row);
}

int64_t ZEDataProvider::getRowlineFlagsAtRow(int64_t row) const {
    if (!table_ || row < 0 || row >= table_->tbTotalRows) return 0;
    int64_t flags = table_->getRowlineFlags(row);
    // Moves the table's two low bits to the positions the callers use: 1 becomes 2 and 2 becomes
    // 8, so 3 gives 10. Other bits are dropped.
    return ((flags & 1) ? 2 : 0) | ((flags & 2) ? 8 : 0);
}

std::optional<platform::Value::Bytes> ZEDataProvider::getPictureDataAtRow(int64_t row,
                                                                          std::string_view field) const {
    int64_t column = readableColumn(row, field);
    if (column < 0) return std::nullopt;
    return table_->getPictureDataAtRow(row, column);
}

std::optional<platform::Value::Bytes> ZEDataProvider::getBinaryDataAtRow(int64_t row,
                                                                         std::string_view field) const {
    int64_t column = readableColumn(row, field);
    if (column < 0) return std::nullopt;
    return binaryDataAt(row, column);
}

// Expects a row and column that readableColumn or an equal check has passed, since table_ is used
// untested. The bytes are copied, so the result does not depend on the table's lifetime.
std::optional<platform::Value::Bytes> ZEDataProvider::binaryDataAt(int64_t row, int64_t column) const {
    int32_t length = 0;
    const uint8_t* bytes = table_->getDataPointerAtRow(row, column, &length);
    if (!bytes || length <= 0) return std::nullopt;
    return platform::Value::Bytes(bytes, bytes + length);
}

std::optional<std::string> ZEDataProvider::getFormatBinaryAtRow(int64_t row, std::string_view field) const {
    int64_t column = readableColumn(row, field);
    if (column < 0) return std::nullopt;
    return formatBinaryAt(row, column);
}

std::optional<std::string> ZEDataProvider::formatBinaryAt(int64_t row, int64_t column) const {
    int32_t length = 0;
    const uint8_t* bytes = table_->getDataPointerAtRow(row, column, &length);
    if (!bytes || length <= 0) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(bytes);
    // Text ends at the first zero byte or at the cell's length, whichever comes first: the four
    // bytes 'a', 'b', 0, 0 give "ab". A cell starting with a zero byte gives an empty text, not
    // none.
    return std::string(text, strnlen(text, static_cast<size_t>(length)));
}

std::shared_ptr<ZEThumbnailInfo> ZEDataProvider::getThumbnailInfoAtRow(int64_t row,
                                                                       std::string_view field) const {
    int64_t column = readableColumn(row, field);
    if (column < 0) return nullptr;
    return thumbnailInfoAt(row, column);
}

// Needs a checked row and column. Returns null unless the cell has data, at least one record and
// an inner type of 39 or 18; this inner type comes from the cell and is not the column's type
// code.
std::shared_ptr<ZEThumbnailInfo> ZEDataProvider::thumbnailInfoAt(int64_t row, int64_t column) const {
    int64_t records = 0, total = 0, type = 0, graphic = 0;
    const uint8_t* data = table_->getThumbnailDataAtRow(row, column, &records, &total, &type, &graphic);
    type &= 0xffff;
    if (!data || records <= 0 || (type != 39 && type != 18)) return nullptr;
    auto info = std::make_shared<ZEThumbnailInfo>();
    info->type = type;
    info->graphicType = graphic;
    info->records = records;
    info->totalItems = total;
    int64_t bytes = 8 * records;
    // Each record takes 8 bytes, and graphic type 4 adds 2 * n + 1 more, with n the signed first
    // byte. For 10 records and n = 2 that is 80 + 5 = 85.
    if (graphic == 4) bytes += 2 * static_cast<int8_t>(data[0]) + 1;
    // Never past the cell: its first three bytes are the header.
    int64_t available = table_->getDataLenghtAtColumn(column) - 3;
    // The size comes from the data itself, so it is limited to the column's room: 85 wanted in a
    // 60-byte column copies 57. The inner max keeps the upper bound from going below zero, which
    // clamp requires.
    bytes = std::clamp<int64_t>(bytes, 0, std::max<int64_t>(available, 0));
    info->data.assign(data, data + bytes);
    return info;
}

std::shared_ptr<ZEFormatValue> ZEDataProvider::getFormatValueAtRow(int64_t row,
                                                                   std::string_view field) const {
    int64_t column = readableColumn(row, field);
    if (column < 0) return nullptr;
    return formatValueAt(row, column, dataField(field));
}

// Builds the holder a data source stores for an ordinary cell: original text, shown text, flags,
// colour and change counter. The row and column must have been checked; a null format is allowed
// and leaves the colour and invalid-data settings at their defaults.
std::shared_ptr<ZEFormatValue> ZEDataProvider::formatValueAt(
    int64_t row, int64_t column, const std::shared_ptr<ZEDataField>& format) const {
    const connection::DBTableField* f = table_->getTbFieldAtIndex(column);
    if (!f) return nullptr;
    auto value = std::make_shared<ZEFormatValue>();
    value->type = typeCode(f->type);
    value->fieldFlag = f->attrs;
    value->dataFlag = table_->getDataFlagsAtRow(row, column);
    value->timerChangeCounter = timerChangeCounterAtRow(row, column);
    // A picture column is finished here: it carries an image when there is one, and its texts stay
    // unset.
    if (value->type == 146) {
        auto picture = table_->getPictureDataAtRow(row, column);
        if (picture) value->image = platform::Value::bytes(*picture);
        value->rowLineFlag = 15;
        return value;
    }
    std::optional<std::string> control;
    // One format string serves three purposes: the invalid-data setting, the colour, and the
    // control string that filterFormatParam returns. Only that last part goes to the table for
    // formatting.
    if (format) {
        ZEFormater& formater = ZEFormater::defaultFormater();
        value->dataInvalid = formater.formatInvalidData(format->formater);
        value->color = formater.formatColor(format->formater);
        control = formater.filterFormatParam(format->formater);
    }
    value->orginText = table_->getDataStringAtRow(row, column, nullptr);
    // Without a control string the shown text is the original one: read once.
    value->text = control ? table_->getDataStringAtRow(row, column, control->c_str()) : value->orginText;
    return value;
}

std::shared_ptr<ZERowMetaData> ZEDataProvider::getRowMetaDataAtRow(int64_t row) const {
    if (!table_ || row < 0 || row >= table_->tbTotalRows) return nullptr;
    auto meta = std::make_shared<ZERowMetaData>();
    // This one call returns the level and also fills the child count and the expand state through
    // the pointers.
    meta->level = table_->getTreeNodeLevel(&meta->subitemCount, &meta->expand, row);
    meta->fullPath = table_->getTreeNodeFullPath(row);
    meta->path = table_->getTreeNodePath(row);
    meta->lineFlag = getRowlineFlagsAtRow(row);
    return meta;
}

// Describes the column, not a cell, so no row is needed. Null means an unknown field or a missing
// field description.
std::shared_ptr<ZEFieldMetaData> ZEDataProvider::getFieldMetaDataAtFieldName(std::string_view field) const {
    int64_t column = columnOf(field);
    const connection::DBTableField* f = column < 0 ? nullptr : table_->getTbFieldAtIndex(column);
    if (!f) return nullptr;
    auto meta = std::make_shared<ZEFieldMetaData>();
    meta->dataFlag = f->attrs;
    // The whole type word is kept here, unlike in getDataTypeWithField, so mask it before
    // comparing it with a type code.
    meta->type = f->type;
    meta->level = f->col_level;
    meta->subItems = f->col_sub_items;
    meta->parentColumn = f->parent_col;
    meta->expandState = f->col_expand;
    std::string name = table_->getFieldNameAtColumn(column, 0).value_or("");
    // A column under a parent path "a/b" and named "c" gets "a/b/c"; with a null or empty parent
    // path the path is just "c".
    meta->path = f->col_path && *f->col_path ? std::string(f->col_path) + "/" + name : name;
    meta->style = table_->getFieldStyleAtField(name.c_str());
    return meta;
}

// Attach names are tested before the table's columns by the cell readers, so a real column with
// one of these names is hidden by the computed value.
bool ZEDataProvider::isAttachField(std::string_view field) {
    // Each attach name starts with f or s and is 7 to 16 letters long: most fields are told at once.
    if (field.size() < 7 || field.size() > 16) return false;
    // A name added to the list below must also pass this first-letter test and the length test
    // above, or it is never recognised.
    if (const char c = field.front(); c != 'f' && c != 'F' && c != 's' && c != 'S') return false;
    for (const char* name :
         {"fieldprimarykey", "fieldzelktype", "serialid", "fieldrowmetadata", "fieldfullpath", "fieldpath"})
        if (platform::asciiEqualsIgnoreCase(field, name)) return true;
    return false;
}

platform::Value ZEDataProvider::getAttachValueAtRow(int64_t row, std::string_view field) const {
    auto text = [](const std::optional<std::string>& t) {
        return t ? platform::Value(*t) : platform::Value();
    };
    if (platform::asciiEqualsIgnoreCase(field, "serialid")) {
        if (row < 0) return {};
        // Numbers start at 1, counted from the end in reverse mode: with 10 rows in total, row 0
        // gives "1", or "10" when reversed. This stands before the table check, so a row number
        // exists even without a table.
        return platform::Value(std::to_string(reverseMode && table_ ? table_->tbTotalRows - row : row + 1));
    }
    if (!table_ || row < 0 || row >= table_->tbTotalRows) return {};
    if (platform::asciiEqualsIgnoreCase(field, "fieldprimarykey")) return text(getPrimaryKeyValueAtRow(row));
    if (platform::asciiEqualsIgnoreCase(field, "fieldzelktype"))
        return text(getStringValueAtRow(row, "type"));
    if (platform::asciiEqualsIgnoreCase(field, "fieldrowmetadata")) {
        auto meta = getRowMetaDataAtRow(row);
        return meta ? platform::Value(meta) : platform::Value();
    }
    if (platform::asciiEqualsIgnoreCase(field, "fieldfullpath"))
        return text(table_->getTreeNodeFullPath(row));
    if (platform::asciiEqualsIgnoreCase(field, "fieldpath")) return text(table_->getTreeNodePath(row));
    return {};
}

// Gives the plain value, where getResolvedCellValueAtRow gives the holder with texts and colour.
// The order of the tests matters: attach fields first, then the page's format, then the column
// type.
platform::Value ZEDataProvider::getNativeValueAtRow(int64_t row, std::string_view field) const {
    if (isAttachField(field)) return getAttachValueAtRow(row, field);
    int64_t column = readableColumn(row, field);
    if (column < 0) return {};
    auto text = [](const std::optional<std::string>& t) {
        return t ? platform::Value(*t) : platform::Value();
    };
    // A format wins over the type, so a number column with a format comes back as text and not as
    // a double.
    if (auto format = formatParameterWithFieldName(field); format && !format->empty())
        return text(table_->getDataStringAtRow(row, column, format->c_str()));
    const int64_t code = typeCode(table_->getDataTypeAtColumn(column));
    if (isNumberType(code)) return platform::Value(getDoubleValueAtRow(row, field));
    if (code == 81 || code == 82 || code == 83) return text(getStringValueAtRow(row, field));
    if (code == 113) return text(getFormatBinaryAtRow(row, field));
    if (code == 114 || code == 129 || code == 130) {
        auto bytes = getBinaryDataAtRow(row, field);
        // For codes 129 and 130 a cell of 9 bytes or fewer counts as empty; code 114 is returned
        // at any size above zero. getResolvedCellValueAtRow keeps the same limit, so change both
        // together.
        if (!bytes || (code != 114 && bytes->size() <= 9)) return {};
        return platform::Value::bytes(std::move(*bytes));
    }
    if (code == 145) {
        auto info = getThumbnailInfoAtRow(row, field);
        return info ? platform::Value(info) : platform::Value();
    }
    return {};
}

platform::Value ZEDataProvider::getCellValueAtRow(int64_t row, const ZEField& field) const {
    // The temporary string made by value_or lives until the end of this full expression, so the
    // view stays valid throughout the call.
    return getCellValueAtRow(row, std::string_view(field.name.value_or("")));
}

platform::Value ZEDataProvider::getCellValueAtRow(int64_t row, std::string_view name) const {
    return getResolvedCellValueAtRow(row, resolveCellField(name));
}

// Does the name lookups once, so that reading a whole column does not repeat them for each row.
// The column index belongs to the current table: resolve again after a new answer, since its
// columns may differ.
ZESourceDataProvider::CellField ZEDataProvider::resolveCellField(std::string_view field) const {
    CellField resolved;
    resolved.name = field;
    resolved.attach = isAttachField(field);
    // An attach field has no column of its own and is read by name, so the column and format are
    // left unset.
    if (resolved.attach) return resolved;
    resolved.column = columnOf(field);
    if (resolved.column >= 0) resolved.format = dataField(field);
    return resolved;
}

// Does not return nil for a missing value but the shared empty placeholder, for a bad row or
// column as well as for an empty cell. The row is checked here because the resolved field covers
// only the column.
platform::Value ZEDataProvider::getResolvedCellValueAtRow(int64_t row, const CellField& field) const {
    // Every record of an answer is built through here, one call per cell: the common cell (a
    // formatted value) is returned as made, without a holder assigned on the way.
    if (field.attach) {
        platform::Value value = getAttachValueAtRow(row, field.name);
        return value.isNil() ? platform::Value(ZEEmptyPlaceholder::shared()) : value;
    }
    const int64_t column = field.column;
    if (column < 0 || !table_ || row < 0 || row >= table_->tbTotalRows)
        return platform::Value(ZEEmptyPlaceholder::shared());
    const int64_t code = typeCode(table_->getDataTypeAtColumn(column));
    if (code == 145) {
        if (auto info = thumbnailInfoAt(row, column)) return platform::Value(info);
    } else if (code == 114 || code == 129 || code == 130) {
        auto bytes = binaryDataAt(row, column);
        if (bytes && (code == 114 || bytes->size() > 9)) return platform::Value::bytes(std::move(*bytes));
    } else if (code == 113) {
        if (auto text = formatBinaryAt(row, column)) return platform::Value(std::move(*text));
    } else if (auto formatted = formatValueAt(row, column, field.format)) {
        return platform::Value(std::move(formatted));
    }
    // Reached when the branch for the column's type found nothing; an empty thumbnail or binary
    // cell does not fall back to formatted text.
    return platform::Value(ZEEmptyPlaceholder::shared());
}

std::optional<std::string> ZEDataProvider::getDataStyleAtRow(int64_t row, std::string_view field) const {
    if (readableColumn(row, field) < 0) return std::nullopt;
    ZEDataSession* session = ZEDataSession::instance();
    // Styles are looked up per field and session style: field "price" under style "dark" asks for
    // "price@dark". Without a session the name ends in "@".
    std::string styleField = std::string(field) + "@" + (session ? session->style() : std::string());
    return table_->getDataStyleAtRow(row, styleField.c_str());
}

std::optional<platform::Color> ZEDataProvider::arrowColorAtRow(int64_t row, int64_t column) const {
    if (!table_) return std::nullopt;
    if (row < 0 || row >= table_->tbTotalRows || column < 0 || column >= table_->tbFields) {
        log("arrowColorAtRow:atColumn:", "无效参数！");
        return std::nullopt;
    }
    const connection::DBTableField* f = table_->getTbFieldAtIndex(column);
    // Only fields with the lowest attribute bit set show an arrow; for others the cell's flags are
    // not read.
    if (!f || (f->attrs & 1) == 0) return std::nullopt;
    // Two bits of the cell's flags choose the colour: 8 alone gives green and 4 alone red. Neither
    // or both (12) gives none.
    int64_t arrow = table_->getDataFlagsAtRow(row, column) & 12;
    if (arrow == 8) return platform::Color(0, 160.0 / 255.0, 0, 1);
    if (arrow == 4) return platform::Color(1, 0, 0, 1);
    return std::nullopt;
}

void ZEDataProvider::storeFormat(const std::optional<std::string>& format, std::string_view field) {
    std::string name = platform::asciiLowercase(field);
    // Keys are lower case, so "Price" and "price" share one entry. An existing entry is changed in
    // place, so fields already resolved by resolveCellField see the new format through their
    // shared pointer.
    auto& entry = fields_[name];
    if (!entry) {
        entry = std::make_shared<ZEDataField>();
        entry->fieldName = name;
    }
    entry->formater = format;
}

void ZEDataProvider::setFieldFormater(const std::optional<std::string>& format, std::string_view field) {
    storeFormat(format, field);
    SourceFeed feed;
    // Texts are formatted when a cell is read, so the sources have to read again to show the new
    // format; all cells are fed at once.
    feed.cells = allCells();
    feedDataSources(feed);
}

// The deferred counterpart of setFieldFormater: it stores the format at once but only queues this
// column's cells, and feeds no source itself.
void ZEDataProvider::resetFormatParameter(const std::optional<std::string>& format, std::string_view field) {
    storeFormat(format, field);
    int64_t column = columnOf(field);
    int64_t columns = numberOfColumns();
    if (column < 0 || column >= columns || !table_ || table_->tbRows <= 0) return;
    if (!changedCells_) changedCells_.emplace();
    // Cells are numbered row by row over the held rows, starting at 0: column 2 of 5 with 3 held
    // rows adds 2, 7 and 12. The list is appended to, so cells queued earlier stay.
    for (int64_t r = 0; r < table_->tbRows; ++r) changedCells_->push_back(column + r * columns);
}

bool ZEDataProvider::haveFormaterForField(std::string_view field) const {
    auto format = formatParameterWithFieldName(field);
    return format && !format->empty();
}

std::optional<std::string> ZEDataProvider::formatParameterWithFieldName(std::string_view field) const {
    auto entry = dataField(field);
    return entry ? entry->formater : std::nullopt;
}

bool ZEDataProvider::exportData(const platform::Value& path, const platform::Value& columns,
                                const platform::Value&, std::string* error) {
    if (!path.isString() || path.string().empty() || !table_) {
        // The missing table is reported first when the path is bad too.
        if (error) *error = table_ ? "no file path" : "no data to export";
        return false;
    }
    std::vector<std::pair<std::string, int64_t>> layout;  // title, column (-1: none)
    if (columns.isArray()) {
        for (const platform::Value& entry : columns.array()) {
            std::string title = entry.valueForKey("value").stringValue();
            std::string field = entry.valueForKey("data").stringValue();
            // An entry with no field, or one the table does not know, keeps its title and gets -1,
            // so the file has the column but its cells are empty.
            layout.emplace_back(title, field.empty() ? -1 : columnOf(field));
        }
    }
    if (layout.empty()) {
        for (int64_t c = 0; c < table_->tbFields; ++c) {
            std::string caption = table_->getFieldNameAtColumn(c, -1).value_or("");
            // A column without a caption gets a single space as its title, so the heading is not
            // empty.
            layout.emplace_back(caption.empty() ? " " : caption, c);
        }
    }
    std::string out = "\xEF\xBB\xBF";
    for (size_t i = 0; i < layout.size(); ++i) {
        if (i) out += ',';
        platform::appendCsvField(out, layout[i].first);
    }
    out += "\r\n";
    const int64_t records = numberOfRecord();
    // A negative begin row means the rows were asked for from the end. kUnset is itself negative,
    // so it has to be ruled out first.
    const bool fromEnd = beginRow_ != kUnset && beginRow_ < 0;
    for (int64_t i = 0; i < records; ++i) {
        // From the end, the held rows are written last to first: with 3 records from row 7 the
        // order is 9, 8, 7.
        int64_t row = firstRow() + (fromEnd ? records - 1 - i : i);
        for (size_t c = 0; c < layout.size(); ++c) {
            if (c) out += ',';
            // The comma is already written at this point, so skipping the value keeps later cells
            // under their titles.
            if (layout[c].second < 0) continue;
            // The original text is exported: the null format leaves out any format set by the
            // page.
            platform::appendCsvField(out, table_->getDataStringAtRow(row, layout[c].second, nullptr).value_or(""));
        }
        out += "\r\n";
    }
    return platform::writeFileAtomically(path.string(), out, error);
}

}  // namespace data
