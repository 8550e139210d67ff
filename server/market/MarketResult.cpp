/*
 * Turns query values into text and into fixed-size binary records. toRecords() first places the
 * fields one after another, then puts one flag byte per field behind the data, and finally has
 * EncodeMarketCell() write each value by its field's type. The encoder relies on the record being
 * zero-filled beforehand, since it writes neither text terminators nor the data of empty cells.
 */
#include "MarketResult.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Text.h"

namespace dataserver {

int MarketResult::fieldIndex(std::string_view name) const {
    // The first match wins when two fields share a name.
    for (size_t i = 0; i < fields.size(); ++i)
        if (platform::asciiEqualsIgnoreCase(fields[i].name, name)) return static_cast<int>(i);
    return -1;
}

std::string MarketResult::text(size_t row, std::string_view field) const {
    int f = fieldIndex(field);
    if (f < 0 || row >= rows.size()) return {};
    return ValueText(rows[row][static_cast<size_t>(f)]);
}

std::string ValueText(const MarketValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        char buffer[32];
        // Ten significant digits without trailing zeros: 12.30 gives "12.3". From 1e10 on, the
        // exponent form appears.
        std::snprintf(buffer, sizeof buffer, "%.10g", *d);
        return buffer;
    }
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

void EncodeMarketCell(uint8_t* record, const tables::TableFieldBaseInfo& f, int32_t precision,
                      const MarketValue& v, uint8_t marks) {
    uint8_t* at = record + f.offset;
    const int t = tables::FieldTypeCode(f.type);
    // An empty cell gets its flag alone; precision and marks are left out and the data bytes stay
    // as they were.
    if (std::holds_alternative<std::monostate>(v)) {
        record[f.flag_offset] = tables::kFlagEmptyMask;
        return;
    }
    // Precision goes in the high four bits, marks in the low four: precision 3 on a rising cell
    // (marks 5) gives 0x35.
    record[f.flag_offset] = static_cast<uint8_t>(((precision & 0x0F) << 4) | (marks & 0x0F));
    // Both forms are prepared because the field's type, not the value's, picks the one written:
    // 12.6 in an integer field is stored as 13. Text in a numeric field leaves both at 0.
    double real = 0;
    int64_t integer = 0;
    if (const auto* d = std::get_if<double>(&v)) {
        real = *d;
        integer = static_cast<int64_t>(std::llround(*d));
    } else if (const auto* n = std::get_if<int64_t>(&v)) {
        real = static_cast<double>(*n);
        integer = *n;
    }
    if (t == tables::kFieldThumbnail) {
        // A thumbnail's block arrives ready made; it never outgrows its cell.
        const std::string* s = std::get_if<std::string>(&v);
        if (s) std::memcpy(at, s->data(), std::min(s->size(), static_cast<size_t>(std::max(f.width, 0))));
    } else if (t == tables::kFieldText || t == tables::kFieldCCode || t == tables::kFieldChar) {
        const std::string* s = std::get_if<std::string>(&v);
        std::string converted = s ? *s : ValueText(v);
        // The last byte of the cell is kept free, so the zero fill ends the text: a width of 10
        // holds at most 9 bytes.
        size_t n = std::min(converted.size(), static_cast<size_t>(f.width > 0 ? f.width - 1 : 0));
        std::memcpy(at, converted.data(), n);
    } else if (t == tables::kFieldDouble && f.width >= 8) {
        std::memcpy(at, &real, sizeof real);
    } else if (t == tables::kFieldFloat && f.width >= 4) {
        float x = static_cast<float>(real);
        std::memcpy(at, &x, sizeof x);
    } else if (t == tables::kFieldPrice) {
        // A price of 12.34 is stored as 1234000000. Rounding matters, as the product may fall just
        // short of the whole number.
        tables::StoreFieldBits(at, static_cast<uint64_t>(std::llround(real * kPriceScale)),
                       f.width < 8 ? f.width : 8);
    } else {
        tables::StoreFieldBits(at, static_cast<uint64_t>(integer), f.width < 8 ? f.width : 8);
    }
}

MarketRecords MarketResult::toRecords() const {
    MarketRecords out;
    out.fields.resize(fields.size());
    int32_t offset = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        tables::TableFieldBaseInfo& f = out.fields[i];
        std::memset(&f, 0, sizeof f);
        // The zeroed name buffer and the limit one below its size keep a long name terminated.
        std::strncpy(f.name, fields[i].name.c_str(), sizeof f.name - 1);
        f.reserved0 = static_cast<uint32_t>(i);
        f.type = fields[i].type;
        f.width = fields[i].width;
        f.format = fields[i].precision & 0x0F;
        f.type_param = fields[i].type_param;
        f.offset = offset;
        f.has_flag = static_cast<uint8_t>(1 | fields[i].display);
        offset += fields[i].width;
    }
    // Fields of widths 8 and 4 lie at offsets 0 and 8, their flag bytes at 12 and 13, and a record
    // takes 14 bytes.
    const int32_t dataSize = offset;
    for (size_t i = 0; i < fields.size(); ++i)
        out.fields[i].flag_offset = static_cast<uint32_t>(dataSize + i);
    // From here on out.fields must not grow: this pointer would be left behind. Copying the
    // records sets it again.
    out.des.fields = out.fields.data();
    out.des.field_num = static_cast<int32_t>(fields.size());
    out.des.flag_offset = dataSize;
    out.des.flag_size = static_cast<int32_t>(fields.size());
    out.des.record_size = dataSize + static_cast<int32_t>(fields.size());
    out.des.has_vfields = 0;
    out.count = static_cast<uint32_t>(rows.size());
    out.rows.assign(static_cast<size_t>(out.des.record_size) * rows.size(), 0);
    for (size_t r = 0; r < rows.size(); ++r) {
        uint8_t* record = out.rows.data() + r * static_cast<size_t>(out.des.record_size);
        // A row shorter than the field list leaves its remaining cells at the zero fill.
        for (size_t i = 0; i < fields.size() && i < rows[r].size(); ++i) {
            EncodeMarketCell(record, out.fields[i], fields[i].precision, rows[r][i], mark(r, i));
        }
    }
    return out;
}

}  // namespace dataserver
