// Cell access and formatting of the received table.
#include <glib.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "connect/ZHFCValueFormatter.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "tables/TableRecords.h"

namespace connection {

namespace {

// The codes have gaps, so getTbRemarkForType walks the entries and compares codes instead of using
// the code as an index. The entry with -1 ends that walk and must stay last.
const ZHFCTableBasePacket::TypeRemark kTypeRemarks[] = {
    {0, "无效列"},      {1, "日期"},       {2, "LTC日期"},     {3, "LTC小时"},     {4, "LTC分钟"},
    {6, "LTC秒"},       {7, "LTC毫秒"},    {8, "UTC秒"},       {9, "UTC毫秒"},     {10, "UTC日期"},
    {11, "UTC小时"},    {12, "UTC分钟"},   {17, "价格32"},     {18, "价格"},       {33, "整型8"},
    {34, "无符8"},      {35, "整型16"},    {36, "无符16"},     {37, "整型32"},     {38, "无符32"},
    {39, "整型64"},     {40, "无符64"},    {42, "整型32x10n"}, {43, "无符32x10n"}, {44, "整型64x10n"},
    {45, "无符64x10n"}, {65, "浮点"},      {66, "双精度"},     {81, "单字符"},     {82, "文本"},
    {83, "CCODE"},      {97, "币种"},      {98, "GUID"},       {99, "IPV4"},       {113, "变长文本"},
    {114, "二进制"},    {129, "图标"},     {130, "图片"},      {131, "视频"},      {132, "声频"},
    {145, "缩略图"},    {146, "字典索引"}, {147, "样式索引"},  {-1, ""},
};
// Counts the entries without the closing -1, hence the + 1 in the assertion below: an entry added
// without raising this number stops the build.
constexpr int32_t kTypeRemarkCount = 43;
static_assert(sizeof kTypeRemarks / sizeof kTypeRemarks[0] == kTypeRemarkCount + 1);

// Copies the bytes instead of casting the pointer, because a field may start at any offset in a
// record and need not be aligned for T. The caller makes sure that sizeof(T) bytes are there.
template <class T>
T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool IsTimeStamp(int type) {
    return type == 2 || type == 3 || type == 4 || type == 6 || type == 7;
}

// The name array can hold several texts, each ended by a NUL; lookups compare the first. The view
// points into the field and must not outlive it.
std::string_view FirstName(const DBTableField& f) {
    return std::string_view(f.name, strnlen(f.name, sizeof f.name));
}

// The text ends at its first NUL or, when it fills the cell, at the full width: "ABCD" in a width
// of 4 gives all four characters. A negative width counts as 0.
std::string_view FixedTextView(const uint8_t* data, int32_t width) {
    size_t n = strnlen(reinterpret_cast<const char*>(data), static_cast<size_t>(std::max(width, 0)));
    return std::string_view(reinterpret_cast<const char*>(data), n);
}

std::string FixedText(const uint8_t* data, int32_t width) {
    return std::string(FixedTextView(data, width));
}

// Folds by Unicode rules, so letters outside ASCII match too. g_utf8_strup allocates its result,
// which is copied and then released with g_free.
std::string UnicodeUpper(std::string_view text) {
    gchar* upper = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
    std::string out = upper ? upper : "";
    g_free(upper);
    return out;
}

}  // namespace

// Decimals from 0 to 8 are honoured; 2 and values outside that range take the default branch with
// two decimals. Each minimum width equals the shortest possible result, such as 4 for "0.50", so
// finite numbers get no leading blanks.
std::string FormatDoubleByDecimals(int64_t decimals, double value) {
    char text[32];
    switch (decimals) {
        case 0:
            snprintf(text, sizeof text, "%1.0f", value);
            break;
        case 1:
            snprintf(text, sizeof text, "%3.1f", value);
            break;
        case 3:
            snprintf(text, sizeof text, "%5.3f", value);
            break;
        case 4:
            snprintf(text, sizeof text, "%6.4f", value);
            break;
        case 5:
            snprintf(text, sizeof text, "%7.5f", value);
            break;
        case 6:
            snprintf(text, sizeof text, "%8.6f", value);
            break;
        case 7:
            snprintf(text, sizeof text, "%9.7f", value);
            break;
        case 8:
            snprintf(text, sizeof text, "%10.8f", value);
            break;
        default:
            snprintf(text, sizeof text, "%4.2f", value);
            break;
    }
    return text;
}

void MakeUpper(char* text) {
    for (; text && *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

// Works on copies, as MakeUpper changes its argument. A null on either side, or on both, gives -1.
int CompareNoCase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return -1;
    // Zero-filled arrays with one byte held back keep the copies terminated, since strncpy adds no
    // NUL to a text that is too long. Texts that differ only after 127 bytes compare as equal.
    char x[128] = {}, y[128] = {};
    std::strncpy(x, a, sizeof x - 1);
    std::strncpy(y, b, sizeof y - 1);
    MakeUpper(x);
    MakeUpper(y);
    return std::strcmp(x, y);
}

// ---- addressing ----

int64_t ZHFCTableBasePacket::localRow(int64_t row) const {
    // Turns a table-wide row into an index of the held rows, or -1 when the row is not held.
    // Forward, firstRow counts from 1 and row from 0: with firstRow 101, row 105 gives 5. In
    // reverse the index grows as the row falls: with tbTotalRows 500, row 498 gives 2.
    int64_t local = reverseOrder ? tbTotalRows - row : row - firstRow + 1;
    return local >= 0 && local < tbRows ? local : -1;
}

// Records follow one another, tbRecordSize bytes each: with size 40 and field offset 12, local row
// 2 has its cell at byte 92. A cell that would pass the end of the buffer gives null, so callers
// may read field.width bytes without checking again. The pointer lasts until pTbData_ changes.
const uint8_t* ZHFCTableBasePacket::cell(int64_t local, const DBTableField& field) const {
    if (local < 0 || pTbData_.empty()) return nullptr;
    int64_t at = local * tbRecordSize + field.offset;
    if (at < 0 || field.width < 0 || at + field.width > static_cast<int64_t>(pTbData_.size())) return nullptr;
    return pTbData_.data() + at;
}

// Flags form a grid of one byte per cell, tbFields to a row. A missing flag reads as 0. The column
// is not compared with tbFields here, so callers check it first.
uint8_t ZHFCTableBasePacket::flagAt(int64_t local, int64_t column) const {
    if (local < 0 || pchFlags_.empty()) return 0;
    int64_t at = local * tbFields + column;
    return at >= 0 && at < static_cast<int64_t>(pchFlags_.size()) ? pchFlags_[static_cast<size_t>(at)] : 0;
}

// ---- fields ----

int64_t ZHFCTableBasePacket::fieldColumn(const char* name, bool unicode) const {
    if (name == nullptr) return -1;
    int64_t count = std::min<int64_t>(tbFields, static_cast<int64_t>(pTbField_.size()));
    // The wanted name is folded once, before the loop. When several fields share a name, the first
    // one wins.
    std::string wanted = unicode ? UnicodeUpper(name) : std::string();
    for (int64_t i = 0; i < count; ++i) {
        std::string_view first = FirstName(pTbField_[static_cast<size_t>(i)]);
        if (unicode ? UnicodeUpper(first) == wanted : platform::asciiEqualsIgnoreCase(first, name)) return i;
    }
    return -1;
}

// Ignores case for ASCII letters alone. getTbFieldAtFieldName and the getDataAtRow that takes a
// name fold by Unicode, so they also match names that differ in the case of an accented letter.
int64_t ZHFCTableBasePacket::getColumnAtField(const char* name) const {
    return fieldColumn(name, false);
}

const DBTableField* ZHFCTableBasePacket::getTbFieldAtFieldName(const char* name) const {
    int64_t column = fieldColumn(name, true);
    return column < 0 ? nullptr : &pTbField_[static_cast<size_t>(column)];
}

// Other methods pass an unchecked column, even the -1 of a failed name lookup, and rely on the
// null returned here. The pointer lasts until pTbField_ changes.
const DBTableField* ZHFCTableBasePacket::getTbFieldAtIndex(int64_t column) const {
    if (column < 0 || column >= tbFields || column >= static_cast<int64_t>(pTbField_.size())) return nullptr;
    return &pTbField_[static_cast<size_t>(column)];
}

// Picks the n-th NUL-separated text of the name array, counted from 0. With "code" and "Code name"
// stored, n 0 gives "code" and n 1 gives "Code name". An n of -1 matches no index, so the walk
// ends on the last text, as it does for an n that is too large.
std::optional<std::string> ZHFCTableBasePacket::getFieldNameAtColumn(int64_t column, int64_t n) const {
    const DBTableField* f = getTbFieldAtIndex(column);
    if (f == nullptr) return std::nullopt;
    size_t at = 0;
    std::string_view last;
    for (int64_t i = 0; at < sizeof f->name; ++i) {
        std::string_view name(f->name + at, strnlen(f->name + at, sizeof f->name - at));
        // An empty text ends the list, except in first place: a field with an empty first name may
        // still have texts after it.
        if (name.empty() && i > 0) break;
        last = name;
        if (i == n) break;
        at += name.size() + 1;
    }
    return platform::serverText(last);
}

// The role is a bit in the same word as the type code, hence the mask. The first field that has it
// is the key.
const DBTableField* ZHFCTableBasePacket::getKeyTbField() const {
    int64_t count = std::min<int64_t>(tbFields, static_cast<int64_t>(pTbField_.size()));
    for (int64_t i = 0; i < count; ++i)
        if (pTbField_[static_cast<size_t>(i)].type & kFieldRoleKey) return &pTbField_[static_cast<size_t>(i)];
    return nullptr;
}

std::optional<std::string> ZHFCTableBasePacket::getKeyFieldName() const {
    const DBTableField* f = getKeyTbField();
    if (f == nullptr) return std::nullopt;
    return platform::serverText(FirstName(*f));
}

int64_t ZHFCTableBasePacket::getDataTypeAtColumn(int64_t column) const {
    const DBTableField* f = getTbFieldAtIndex(column);
    return f ? f->type : 0;
}

int64_t ZHFCTableBasePacket::getDataLenghtAtColumn(int64_t column) const {
    const DBTableField* f = getTbFieldAtIndex(column);
    return f ? f->width : 0;
}

// ---- cells ----

int64_t ZHFCTableBasePacket::getDataFlagsAtRow(int64_t row, int64_t column) const {
    // Without this check a column that is too large would read the flag of a later row: with 5
    // fields, column 5 of local row 0 is column 0 of row 1.
    if (getTbFieldAtIndex(column) == nullptr) return 0;
    return flagAt(localRow(row), column);
}

// Also true when there is no cell to judge: the row is not held, there is no data, or the column
// does not exist.
bool ZHFCTableBasePacket::isDataInvalideAtRow(int64_t row, int64_t column) const {
    int64_t local = localRow(row);
    if (local < 0 || pTbData_.empty() || getTbFieldAtIndex(column) == nullptr) return true;
    return tables::FlagIsInvalid(flagAt(local, column));
}

// Fetches a value kept outside the record: the cell holds a reference that the query packet
// resolves. The bytes are copied into pBinaryData_ under the packet's lock, so they stay usable
// after the unlock. Each such read uses the same buffer, so the next one may overwrite or move the
// result.
const uint8_t* ZHFCTableBasePacket::readBinary(const uint8_t* value, int32_t* length) {
    auto packet = queryPacket_.lock();
    if (length) *length = 0;
    if (!packet) return pBinaryData_.empty() ? nullptr : pBinaryData_.data();
    packet->lock();
    int32_t n = 0;
    const uint8_t* bytes = packet->getBinaryData(value, &n);
    if (bytes && n >= 0) {
        // The buffer only grows, so its size says nothing about the current value. The extra byte
        // takes a closing NUL: 10 bytes need 11.
        if (static_cast<int64_t>(pBinaryData_.size()) < static_cast<int64_t>(n) + 1)
            pBinaryData_.resize(static_cast<size_t>(n) + 1);
        std::memcpy(pBinaryData_.data(), bytes, static_cast<size_t>(n));
        pBinaryData_[static_cast<size_t>(n)] = 0;
        if (length) *length = n;
    }
    packet->unlock();
    // After a failed read the buffer may still hold an earlier value while the length is 0, so the
    // length tells whether there is a value, not the pointer.
    return pBinaryData_.empty() ? nullptr : pBinaryData_.data();
}

// Types 113, 114, 129 and 130 go through readBinary, and their pointer lasts until the next such
// read. For other types the pointer leads into the record and the length is the field's width. The
// length is cleared first, so every failing path reports 0.
const uint8_t* ZHFCTableBasePacket::getDataPointerAtRow(int64_t row, int64_t column, int32_t* length) {
    if (length) *length = 0;
    const DBTableField* f = getTbFieldAtIndex(column);
    int64_t local = localRow(row);
    if (f == nullptr || local < 0 || pTbData_.empty() || tables::FlagIsInvalid(flagAt(local, column)))
        return nullptr;
    const uint8_t* at = cell(local, *f);
    if (at == nullptr) return nullptr;
    int type = tables::FieldTypeCode(f->type);
    if (type == 113 || type == 114 || type == 129 || type == 130) {
        if (f->width < static_cast<int32_t>(sizeof(tables::VFieldDef))) return nullptr;
        return readBinary(at, length);
    }
    if (length) *length = f->width;
    return at;
}

const uint8_t* ZHFCTableBasePacket::getDataPointerAtRow(int64_t row, const char* field, int32_t* length) {
    int64_t column = getColumnAtField(field);
    if (column < 0) {
        if (length) *length = 0;
        return nullptr;
    }
    return getDataPointerAtRow(row, column, length);
}

// An absent, invalid or too narrow cell gives 0, just like a stored 0. A caller that must know
// whether the row is held and its flag valid asks isDataInvalideAtRow.
double ZHFCTableBasePacket::getDataAtRow(int64_t row, int64_t column) const {
    const DBTableField* f = getTbFieldAtIndex(column);
    int64_t local = localRow(row);
    if (f == nullptr || local < 0 || pTbData_.empty() || tables::FlagIsInvalid(flagAt(local, column)))
        return 0;
    const uint8_t* p = cell(local, *f);
    if (p == nullptr) return 0;
    int type = tables::FieldTypeCode(f->type);
    // cell() vouches for field.width bytes and no more, so each case compares the width with the
    // size it loads.
    auto fits = [&](size_t n) { return f->width >= static_cast<int32_t>(n); };
    switch (type) {
        case 1:
        case 37:
        case 42:
            return fits(4) ? Load<int32_t>(p) : 0;
        case 2:
        case 3:
        case 4:
        case 6:
        case 7:
        case 39:
        case 44:
            // A double holds integers exactly up to 2^53; larger values are rounded here, while
            // getDataStringAtRow loads them as integers.
            return fits(8) ? static_cast<double>(Load<int64_t>(p)) : 0;
        case 17:
            // Fixed point with four decimals: a stored 123456 becomes 12.3456. Code 18 uses 64
            // bits and eight decimals, so 1234560000 becomes 12.3456 as well.
            return fits(4) ? Load<int32_t>(p) / 10000.0 : 0;
        case 18:
            return fits(8) ? static_cast<double>(Load<int64_t>(p)) / 100000000.0 : 0;
        case 33:
            return fits(1) ? static_cast<int8_t>(p[0]) : 0;
        case 34:
            return fits(1) ? p[0] : 0;
        case 35:
            return fits(2) ? Load<int16_t>(p) : 0;
        case 36:
            return fits(2) ? Load<uint16_t>(p) : 0;
        case 38:
        case 43:
        case 147:
            return fits(4) ? Load<uint32_t>(p) : 0;
        case 40:
        case 45:
            return fits(8) ? static_cast<double>(Load<uint64_t>(p)) : 0;
        case 65:
            return fits(4) ? Load<float>(p) : 0;
        case 66:
            return fits(8) ? Load<double>(p) : 0;
        case 81:
            return fits(1) ? p[0] : 0;
        case 82:
        case 83:
            return platform::doubleValue(FixedText(p, f->width));
        default:
            return 0;
    }
}

double ZHFCTableBasePacket::getDataAtRow(int64_t row, const char* field) const {
    int64_t column = fieldColumn(field, true);
    return column < 0 ? 0 : getDataAtRow(row, column);
}

// A precision code is the number of decimals plus 1, which leaves 0 to mean not given. The cell's
// flag is asked first, then a byte of the record, then the field's format; if all give 0, the
// result is 0 decimals.
int ZHFCTableBasePacket::decimalsFor(int64_t local, const DBTableField& field, uint8_t flag) const {
    int code = tables::FlagPrecision(flag);
    if (code == 0 && offsetOfDecVol_ >= 1 && local >= 0) {
        int64_t at = local * tbRecordSize + offsetOfDecVol_;
        // The code is the upper half of the byte: 0x30 gives 3, which means 2 decimals.
        if (at >= 0 && at < static_cast<int64_t>(pTbData_.size()))
            code = pTbData_[static_cast<size_t>(at)] >> 4;
    }
    if (code == 0) code = field.format & 0x0F;
    return code == 0 ? 0 : code - 1;
}

// The other text variants and getDescriptDataStringAtRow end here, so the bytes, field and flag
// come as arguments and local serves only to find the decimals. An invalid or empty flag, null
// data or a cell too narrow for its type gives no text.
std::optional<std::string> ZHFCTableBasePacket::getDataStringAtRow(int64_t local, const DBTableField& field,
                                                                   uint8_t flag, const uint8_t* data,
                                                                   const char* format) {
    if (tables::FlagIsInvalid(flag) || tables::FlagIsEmpty(flag) || data == nullptr) return std::nullopt;
    int type = tables::FieldTypeCode(field.type);
    // A text without a control text is handed back as it is (every formatter's formatText does so):
    // no request, no formatter call.
    if (!format && (type == 82 || type == 83)) return platform::serverText(FixedTextView(data, field.width));
    ZHFCFormatRequest request;
    if (format) request.formatParam = std::string(format);
    int decimals = decimalsFor(local, field, flag);
    request.decBackService = decimals;
    ZHFCValueFormatter& formatter = ZHFCValueFormatter::defaultFormater();
    auto fits = [&](size_t n) { return field.width >= static_cast<int32_t>(n); };
    switch (type) {
        case 1:
            if (!fits(4)) return std::nullopt;
            request.originalValue = platform::Value(Load<int32_t>(data));
            return formatter.formatDate(request);
        case 2:
        case 3:
        case 4:
        case 6:
        case 7: {
            if (!fits(8)) return std::nullopt;
            // Indexed by type code: 2 gives the day pattern, 7 the one with milliseconds. The
            // nulls stand for 0, 1 and 5, which do not reach this case; a new label needs a
            // pattern first, because a string cannot be built from null.
            static const char* const kPatterns[] = {nullptr,
                                                    nullptr,
                                                    "yyyy/MM/dd, ccccc, R",
                                                    "yyyy/MM/dd HH, ccccc, R",
                                                    "yyyy/MM/dd HH:mm, ccccc, R",
                                                    nullptr,
                                                    "yyyy/MM/dd HH:mm:ss, ccccc, R",
                                                    "yyyy/MM/dd HH:mm:ss.SSS, ccccc, R"};
            if (!format) request.formatParam = std::string(kPatterns[type]);
            request.originalValue = platform::Value(Load<int64_t>(data));
            return formatter.formatDateTime(request);
        }
        case 17:
            if (!fits(4)) return std::nullopt;
            return FormatDoubleByDecimals(decimals, Load<int32_t>(data) / 10000.0);
        case 18: {
            if (!fits(8)) return std::nullopt;
            // Rounds by way of text: 123456789 with 2 decimals is 1.23456789, is printed as "1.23"
            // and parsed back to 1.23. The formatter thus gets a value already rounded to the
            // cell's precision.
            std::string text =
                FormatDoubleByDecimals(decimals, static_cast<double>(Load<int64_t>(data)) / 100000000.0);
            request.originalValue = platform::Value(platform::doubleValue(text));
            return formatter.formatDouble(request);
        }
        case 33:
            if (!fits(1)) return std::nullopt;
            // The inner cast gives the byte its sign before it is widened: 0xFF becomes -1, not
            // 255.
            request.originalValue = platform::Value(static_cast<int64_t>(static_cast<int8_t>(data[0])));
            return formatter.formatInteger(request);
        case 34:
            if (!fits(1)) return std::nullopt;
            request.originalValue = platform::Value(static_cast<uint64_t>(data[0]));
            return formatter.formatUnsignedInteger(request);
        case 35:
            if (!fits(2)) return std::nullopt;
            request.originalValue = platform::Value(static_cast<int64_t>(Load<int16_t>(data)));
            return formatter.formatInteger(request);
        case 36:
            if (!fits(2)) return std::nullopt;
            request.originalValue = platform::Value(static_cast<uint64_t>(Load<uint16_t>(data)));
            return formatter.formatUnsignedInteger(request);
        case 37:
        case 42:
            if (!fits(4)) return std::nullopt;
            request.originalValue = platform::Value(static_cast<int64_t>(Load<int32_t>(data)));
            return formatter.formatInteger(request);
        case 38:
        case 43:
            if (!fits(4)) return std::nullopt;
            request.originalValue = platform::Value(static_cast<uint64_t>(Load<uint32_t>(data)));
            return formatter.formatUnsignedInteger(request);
        case 39:
        case 44:
            if (!fits(8)) return std::nullopt;
            request.originalValue = platform::Value(Load<int64_t>(data));
            return formatter.formatInteger(request);
        case 40:
        case 45:
            if (!fits(8)) return std::nullopt;
            request.originalValue = platform::Value(Load<uint64_t>(data));
            return formatter.formatUnsignedInteger(request);
        case 65:
            if (!fits(4)) return std::nullopt;
            request.originalValue = platform::Value(Load<float>(data));
            return formatter.formatData(request);
        case 66:
            if (!fits(8)) return std::nullopt;
            request.originalValue = platform::Value(Load<double>(data));
            return formatter.formatData(request);
        case 81:
            // A single byte from 0x80 up is not a complete UTF-8 character, so it gives no text.
            if (!fits(1) || data[0] == 0 || data[0] >= 0x80) return std::nullopt;
            return std::string(1, static_cast<char>(data[0]));
        case 82:
        case 83:
            request.originalValue = platform::Value(platform::serverText(FixedText(data, field.width)));
            return formatter.formatText(request);
        case 113:
        case 114: {
            if (!fits(sizeof(tables::VFieldDef))) return std::nullopt;
            int32_t length = 0;
            const uint8_t* bytes = readBinary(data, &length);
            if (bytes == nullptr || length <= 0) return std::nullopt;
            request.originalValue = platform::Value(platform::serverText(
                std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length))));
            return formatter.formatText(request);
        }
        case 147:
            if (!fits(4)) return std::nullopt;
            return styleText(Load<int32_t>(data));
        default:
            return std::nullopt;
    }
}

// A null from cell() needs no test here, because the variant called treats it as no value.
std::optional<std::string> ZHFCTableBasePacket::getDataStringAtRow(int64_t row, int64_t column,
                                                                   const char* format) {
    const DBTableField* f = getTbFieldAtIndex(column);
    int64_t local = localRow(row);
    if (f == nullptr || local < 0) return std::nullopt;
    return getDataStringAtRow(local, *f, flagAt(local, column), cell(local, *f), format);
}

std::optional<std::string> ZHFCTableBasePacket::getDataStringAtRow(int64_t row, const char* field,
                                                                   const char* format) {
    int64_t column = getColumnAtField(field);
    return column < 0 ? std::nullopt : getDataStringAtRow(row, column, format);
}

// getKeyTbField returns a pointer into pTbField_, so subtracting the start of the vector gives the
// key's column.
std::optional<std::string> ZHFCTableBasePacket::getKeyDataStringAtRow(int64_t row) {
    const DBTableField* key = getKeyTbField();
    return key ? getDataStringAtRow(row, static_cast<int64_t>(key - pTbField_.data()), nullptr)
               : std::nullopt;
}

const uint8_t* ZHFCTableBasePacket::getKeyDataPointerAtRow(int64_t row) {
    const DBTableField* key = getKeyTbField();
    return key ? getDataPointerAtRow(row, static_cast<int64_t>(key - pTbField_.data()), nullptr) : nullptr;
}

// The flag byte sits inside the record, at the same offset in each row. A negative offset means
// there is none and gives 0, as does a row that is not held.
int64_t ZHFCTableBasePacket::getRowlineFlags(int64_t row) const {
    int64_t local = localRow(row);
    if (offsetOfRowlineFlags_ < 0 || local < 0) return 0;
    int64_t at = local * tbRecordSize + offsetOfRowlineFlags_;
    return at < static_cast<int64_t>(pTbData_.size()) ? pTbData_[static_cast<size_t>(at)] : 0;
}

std::optional<std::string> ZHFCTableBasePacket::getTimeZone(int64_t row, const char* field,
                                                            int64_t* dateTime) const {
    int64_t column = getColumnAtField(field);
    const DBTableField* f = getTbFieldAtIndex(column);
    int64_t local = localRow(row);
    if (f == nullptr || local < 0 || !IsTimeStamp(tables::FieldTypeCode(f->type)) ||
        tables::FlagIsInvalid(flagAt(local, column)) || f->width < 8)
        return std::nullopt;
    const uint8_t* p = cell(local, *f);
    if (p == nullptr) return std::nullopt;
    int64_t value = Load<int64_t>(p);
    if (dateTime) *dateTime = value;
    // The top byte, read as signed, is divided by 4: 0x20 is 32 and gives "8", 0xEC is -20 and
    // gives "-5". The division drops the remainder, so 22 gives "5". The value in dateTime still
    // contains that byte.
    return fmt::format("{}", static_cast<int8_t>(static_cast<uint64_t>(value) >> 56) / 4);
}

// A type 83 cell can hold two texts with a NUL between them. This returns the second, while
// getDataStringAtRow stops at the first NUL. With "ABC" and "XY" in 10 bytes, nul is 3 and the
// second text starts at byte 4.
std::optional<std::string> ZHFCTableBasePacket::getCCodeTypeStringAtRow(int64_t row, int64_t column) const {
    const DBTableField* f = getTbFieldAtIndex(column);
    int64_t local = localRow(row);
    if (f == nullptr || local < 0 || tables::FieldTypeCode(f->type) != 83 ||
        tables::FlagIsInvalid(flagAt(local, column)))
        return std::nullopt;
    const uint8_t* p = cell(local, *f);
    if (p == nullptr) return std::nullopt;
    const char* text = reinterpret_cast<const char*>(p);
    size_t width = static_cast<size_t>(f->width);
    size_t nul = strnlen(text, width);
    // The order matters: when the first text fills the cell, nul equals width, and text[nul + 1]
    // would lie outside it.
    if (nul + 1 >= width || text[nul + 1] == 0) return std::nullopt;
    // The second text ends at its NUL, or at the end of the cell.
    return platform::serverText(std::string_view(text + nul + 1, strnlen(text + nul + 1, width - nul - 1)));
}

std::optional<std::string> ZHFCTableBasePacket::getCCodeTypeStringAtRow(int64_t row,
                                                                        const char* field) const {
    int64_t column = getColumnAtField(field);
    return column < 0 ? std::nullopt : getCCodeTypeStringAtRow(row, column);
}

// Estimates a width from the type, with h, half the font size, as the room for one character. At
// fontSize 12, h is 6 and type 1 gets 10 * 6 + 6 = 66.
int64_t ZHFCTableBasePacket::getFieldDisplayWidthAtColumn(int64_t column, double fontSize) const {
    const DBTableField* f = getTbFieldAtIndex(column);
    if (f == nullptr) return 0;
    double h = fontSize / 2;
    double w = f->width;
    int type = tables::FieldTypeCode(f->type);
    int64_t width;
    if (type == 1) {
        width = static_cast<int64_t>(10 * h + 6);
    } else if (IsTimeStamp(type)) {
        width = static_cast<int64_t>(24 * h + 6);
    } else if (type == 17 || type == 18) {
        width = static_cast<int64_t>(8 * h + 8);
    } else if ((type >= 33 && type <= 40) || (type >= 42 && type <= 45)) {
        width = static_cast<int64_t>(9 * h + 24);
    } else if (type == 82) {
        width = f->width == 1 ? static_cast<int64_t>(static_cast<double>(static_cast<int64_t>(w * h)) + h + 8)
                              : static_cast<int64_t>(w * h);
    } else if (type == 83) {
        width = static_cast<int64_t>(16 * h + 8);
    } else if (type == 99) {
        width = static_cast<int64_t>(16 * h);
    } else if (type == 145) {
        width = static_cast<int64_t>(2 * h + 8);
    } else {
        width = static_cast<int64_t>(w * h + 6);
    }
    // The cap comes before the addition for the attribute bit, so a column with that bit can
    // exceed 320: at h 6, a type 82 width of 100 gives 600, is cut to 320 and ends at 332.
    width = std::min<int64_t>(width, 320);
    if (f->attrs & 8) width = static_cast<int64_t>(static_cast<double>(width) + h + 6);
    return width;
}

// Each cell is followed by a tab, the last one too, and a missing value becomes a blank, so every
// line has the same number of columns.
std::string ZHFCTableBasePacket::createTextWithHeader(bool header) {
    HXLOG("tbdata: {} {}", tbRows, tbFields);
    int64_t columns = std::min<int64_t>(tbFields, static_cast<int64_t>(pTbField_.size()));
    for (int64_t i = 0; i < columns; ++i) {
        if (pTbField_[static_cast<size_t>(i)].type & kFieldRoleHidden) {
            // Everything from the first hidden field on is left out, so the columns to export have
            // to stand before it.
            columns = i;
            break;
        }
    }
    std::string text;
    if (header) {
        for (int64_t c = 0; c < columns; ++c) {
            auto name = getFieldNameAtColumn(c, -1);
            text += name && !name->empty() ? *name + "\t" : std::string(" \t");
        }
        text += "\r\n";
    }
    // Each held index is turned back into the table-wide row that getDataStringAtRow expects, the
    // inverse of localRow: with firstRow 101, r 0 becomes 100. The break goes before each row but
    // the first, so no break follows the last.
    for (int64_t r = 0; r < tbRows; ++r) {
        if (r > 0) text += "\r\n";
        // Every held row once, whatever the window's first row.
        int64_t absolute = reverseOrder ? tbTotalRows - r : r + firstRow - 1;
        for (int64_t c = 0; c < columns; ++c) {
            auto value = getDataStringAtRow(absolute, c, nullptr);
            text += value && !value->empty() ? *value + "\t" : std::string(" \t");
        }
    }
    HXLOG("tbdata: {} {} ok!", tbRows, tbFields);
    return text;
}

// The count leaves out the closing -1 entry, so a caller can loop by count or until -1. The table
// is static and must not be freed.
const ZHFCTableBasePacket::TypeRemark* ZHFCTableBasePacket::getTbRemarkList(int32_t* count) {
    if (count) *count = kTypeRemarkCount;
    return kTypeRemarks;
}

// Only the low 16 bits are compared, so higher bits in a type word do not matter: 0x10012 is
// looked up as 18.
std::string ZHFCTableBasePacket::getTbRemarkForType(int64_t type) {
    int32_t code = static_cast<int32_t>(type & 0xFFFF);
    for (const TypeRemark* r = kTypeRemarks; r->type != -1; ++r)
        if (r->type == code) return r->name;
    return "未知";
}

}  // namespace connection
