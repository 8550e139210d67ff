// Function calls, input data names, the x axis and the moving averages of a formula run.
// Sections: data names (table columns and descriptors to series, ResolveDataName); the x axis
// (BuildScaleX, time axes, DetectScaleXPeriod); calls (EvalFunctionCall: arguments, then the family
// of the function: reference, logic, math, time, statistics, indicator, string, covariance, colour,
// drawing, extensions); moving averages (EvalReferenceFunction: MA).

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formula/ArgumentRecords.h"
#include "formula/HHExpressionsKey.h"
#include "formula/HHMarkOutput.h"
#include "formula/Operators.h"
#include "formula/OutputAttributes.h"
#include "formula/TextScanners.h"
#include "formula/run/DateArithmetic.h"
#include "formula/run/RunFamilies.h"
#include "formula/run/RunFormula.h"
#include "formula/run/RunHelpers.h"

namespace formula {

namespace {

using formula_run::ExtendItems;
using formula_run::IsValid;
using formula_run::kDayMillis;
using formula_run::ToInt32;

// CollectCallArgs drops children beyond this number, so the arrays of the block cannot overflow.
constexpr int kMaxCallArgs = 32;
// Bytes of one text argument with its terminator; the routines that take the flat text block are
// told this width so that they can find each slot.
constexpr int kTextSlot = 128;
constexpr int32_t kDrawNullId = HHKeyId(0x80001434u);
constexpr int32_t kLocateId = HHKeyId(0x80001432u);
constexpr int32_t kSetMinItemsKey = HHKeyId(0x80001524u);
constexpr int32_t kMaId = HHKeyId(0x80000510u);
// Clears an id's low byte, which tells the functions of a family apart: 0x80000510 gives
// 0x80000500. EvalFunctionCall dispatches on the result.
constexpr uint32_t kFamilyMask = 0x8000FF00u;

// The argument block of one call.
struct CallArgs {
    // 0 for a number, 1 for a series, 2 for a text, and -1 for an argument that was not given. It
    // tells which of the arrays below holds the argument.
    signed char kinds[kMaxCallArgs];
    double scalars[kMaxCallArgs] = {};
    // Borrowed from the child nodes, their bound series or the engine's variables; the block never
    // frees them.
    HHExpressions_Data* series[kMaxCallArgs] = {};
    char texts[kMaxCallArgs][kTextSlot] = {};
    // Taken from a child of result type 64 and handed on to the drawing routines.
    int32_t shift = 0;
    int32_t count = 0;
    CallArgs() { std::memset(kinds, -1, sizeof kinds); }
    void SetText(int i, const char* text) {
        // strncpy writes no terminator when the text fills the length, so the last byte is set by
        // hand below. Longer texts are cut to 127 bytes, and a null one becomes empty.
        std::strncpy(texts[i], text != nullptr ? text : "", kTextSlot - 1);
        texts[i][kTextSlot - 1] = 0;
    }
};

// ---- data names ----

bool ValuePresent(uint8_t flag) {
    // The low four bits form two pairs, and a pair with both bits set means no value. 0x0C is
    // absent, while 0x06 is present because its two bits lie in different pairs.
    return !((flag & 0x03) == 0x03 || (flag & 0x0C) == 0x0C);
}

// The series type that suits a field type: 1 keeps 64-bit integers in piData (dates and times), 3
// marks text, and 0 keeps doubles in pdData. Unlisted types fall to doubles, where PlaceCell or
// ReadValueColumn decides whether a number can be read.
int SeriesTypeOf(int32_t fieldType) {
    switch (fieldType) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 6:
        case 7:
            return 1;
        case 81:
        case 82:
        case 83:
            return 3;
        default:
            return 0;
    }
}

bool NameEquals(const connection::DBTableField& field, const char* name) {
    // The compare ignores case and stops at the array's size, as field.name may fill it without a
    // terminator. The length test then rejects a longer name whose first bytes happen to match.
    return strncasecmp(field.name, name, sizeof field.name) == 0 && std::strlen(name) < sizeof field.name;
}

template <typename T>
T Load(const uint8_t* p) {
    T value;
    // Cells lie at arbitrary offsets in a record, so they are copied rather than read through a
    // cast pointer, which could be misaligned.
    std::memcpy(&value, p, sizeof value);
    return value;
}

double NumberOrMissing(double value) {
    // NaN is the one value that differs from itself.
    return value != value ? kInvalidValue : value;
}

// One cell of a row record by the field's type into the series' item.
void PlaceCell(HHExpressions_Data* s, int item, int32_t type, const uint8_t* cell, int width) {
    // An item outside the series is ignored, and a cell too narrow for its type writes nothing, so
    // the item keeps what New put there.
    if (item < 0 || item >= s->nSize) return;
    switch (type) {
        case 1:
            // The cell is a yyyymmdd number; the series keeps the milliseconds of its midnight, so
            // that dates and times compare on one scale.
            if (width >= 4) s->piData[item] = DateToMillis(Load<uint32_t>(cell));
            break;
        case 2:
        case 3:
        case 4:
        case 6:
        case 7:
            if (width >= 8) s->piData[item] = Load<int64_t>(cell);
            break;
        case 18:
            // The integer counts hundred-millionths: 150000000 reads as 1.5.
            if (width >= 8) s->pdData[item] = static_cast<double>(Load<int64_t>(cell)) / 1e8;
            break;
        case 37:
        case 42:
            if (width >= 4) s->pdData[item] = Load<int32_t>(cell);
            break;
        case 38:
        case 43:
            if (width >= 4) s->pdData[item] = Load<uint32_t>(cell);
            break;
        case 39:
        case 44:
            if (width >= 8) s->pdData[item] = static_cast<double>(Load<int64_t>(cell));
            break;
        case 40:
        case 45:
            if (width >= 8) s->pdData[item] = static_cast<double>(Load<uint64_t>(cell));
            break;
        // A NaN cell holds no number: it reads as a missing item.
        case 65:
            if (width >= 4) s->pdData[item] = NumberOrMissing(Load<float>(cell));
            break;
        case 66:
            if (width >= 8) s->pdData[item] = NumberOrMissing(Load<double>(cell));
            break;
        case 81:
        case 82:
        case 83: {
            // The cell may fill its width without a terminator, so the length is bounded and the
            // terminator added to the copy. The item owns its text; the previous one is freed
            // first, since a slot can be written more than once.
            size_t n = strnlen(reinterpret_cast<const char*>(cell), static_cast<size_t>(width));
            delete[] s->ppchText[item];
            s->ppchText[item] = new char[n + 1];
            std::memcpy(s->ppchText[item], cell, n);
            s->ppchText[item][n] = 0;
            break;
        }
        default:
            break;
    }
}

// True when some byte of flags[0, n) says its cell holds nothing. A flag holds nothing when bits 0
// and 1, or bits 2 and 3, are both set: b & (b >> 1) has bit 0 or bit 2 set then, which lets the
// scan take 16 bytes to an operation where the processor has them.
bool AnyAbsentFlag(const uint8_t* flags, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    __m128i any = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + i));
        // Findings are gathered over the whole scan and tested once after it, which spares a
        // branch for each block.
        any = _mm_or_si128(any, _mm_and_si128(b, _mm_srli_epi16(b, 1)));
    }
    // The shift works on 16-bit lanes, so the lowest bit of one byte slides into the top bit of
    // its neighbour. Keeping bits 0 and 2 drops that stray bit: 0x0C gives 0x0C & 0x06 = 0x04,
    // which stays, and 0x06 gives 0x02, which goes.
    any = _mm_and_si128(any, _mm_set1_epi8(0x05));
    // The compare gives ones for bytes that are zero, so 0xFFFF means that none of the 16 columns
    // of bytes saw an absent flag.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF) return true;
#endif
    // The last bytes, fewer than 16, or the whole array where SSE2 is not there.
    for (; i < n; ++i) {
        if (!ValuePresent(flags[i])) return true;
    }
    return false;
}

// The cells are copied in a loop of their own, as short as it can be (the rows stream through
// memory, and a short loop keeps more of them in flight), which also marks a NaN of a
// floating-point type as holding no number. Then a flag can say a cell holds nothing too: the
// flags are looked at row by row only when some flag of the table says it.
template <typename T, typename Convert>
void ReadCells(double* out, int rows, const uint8_t* cell, size_t stride, const uint8_t* flags,
               size_t flagStride, Convert convert) {
    // Also protects the span below, where rows - 1 would wrap to a huge size.
    if (rows <= 0) return;
    if constexpr (std::is_floating_point_v<T>) {
        for (int r = 0; r < rows; ++r, cell += stride) {
            const double v = convert(Load<T>(cell));
            out[r] = v == v ? v : kInvalidValue;
        }
    } else {
        for (int r = 0; r < rows; ++r, cell += stride) out[r] = convert(Load<T>(cell));
    }
    // From this column's first flag to its last one.
    if (flags != nullptr && AnyAbsentFlag(flags, static_cast<size_t>(rows - 1) * flagStride + 1)) {
        // With a flagStride above 1 the scan also met the flags of other columns, so a hit need
        // not concern this one and each row's own flag is tested again. For 3 rows and a stride of
        // 4 the scan covers 2 * 4 + 1 = 9 flags.
        for (int r = 0; r < rows; ++r, flags += flagStride) {
            if (!ValuePresent(*flags)) out[r] = kInvalidValue;
        }
    }
}

// `rows` cells of a value column into `out`, one loop per field type (PlaceCell's conversions):
// the invalid value where a cell's flag says it holds nothing, or its type or width gives no number.
void ReadValueColumn(double* out, int rows, int32_t type, int width, const uint8_t* cell, int stride,
                     const uint8_t* flags, int flagStride) {
    const size_t s = static_cast<size_t>(stride), fs = static_cast<size_t>(flagStride);
    auto as = [](auto v) { return static_cast<double>(v); };
    // The type picks the reader once for the whole column, so the copying loop has no type test
    // inside. Each width test keeps the read within the cell.
    if ((type == 37 || type == 42) && width >= 4)
        return ReadCells<int32_t>(out, rows, cell, s, flags, fs, as);
    if ((type == 38 || type == 43) && width >= 4)
        return ReadCells<uint32_t>(out, rows, cell, s, flags, fs, as);
    if ((type == 39 || type == 44) && width >= 8)
        return ReadCells<int64_t>(out, rows, cell, s, flags, fs, as);
    if ((type == 40 || type == 45) && width >= 8)
        return ReadCells<uint64_t>(out, rows, cell, s, flags, fs, as);
    if (type == 18 && width >= 8)
        return ReadCells<int64_t>(out, rows, cell, s, flags, fs,
                                  [](int64_t v) { return static_cast<double>(v) / 1e8; });
    if (type == 65 && width >= 4) return ReadCells<float>(out, rows, cell, s, flags, fs, as);
    if (type == 66 && width >= 8) return ReadCells<double>(out, rows, cell, s, flags, fs, as);
    // Reached when no reader matched. The caller may have skipped New's fill, so the rows must
    // still be written.
    std::fill(out, out + rows, kInvalidValue);
}

// Raises the decimals a series shows, never lowers them. The high four bits of the last row's flag
// hold the count plus one, with 0 for not stated; failing that, the low four bits of the field's
// own flags do. A flag of 0x30 gives 3 - 1 = 2 decimals. With neither, dec stays -1 and changes
// nothing.
void RaiseDecimals(HHExpressions_Data* s, int32_t type, uint8_t lastFlag, int32_t fieldFlags) {
    int dec = -1;
    if ((type == 18 || type == 66) && (lastFlag >> 4) != 0) {
        dec = (lastFlag >> 4) - 1;
    } else if ((type == 18 || type == 65 || type == 66) && (fieldFlags & 0x0F) != 0) {
        dec = (fieldFlags & 0x0F) - 1;
    }
    if (dec > s->cDec) s->cDec = static_cast<char>(dec);
}

// Builds a series from a column that comes as a descriptor with its own data block rather than
// inside the row records. The rows are spread over the axis in one of several ways: one row over
// every item, rows matched to items by their split marks, or row i to item i. The caller owns the
// result.
HHExpressions_Data* DescriptorSeries(const originalData* data, const connection::DBTableDescript& d) {
    const scaleXData* x = data->pScaleX;
    int32_t type = d.field.type & 0xFFFF;
    // Wide enough for both the rows and the axis, so that a single row can be repeated along the
    // axis.
    int count = std::max(d.rows, x != nullptr ? x->nTotalItems : 0);
    auto s = std::make_unique<HHExpressions_Data>();
    int seriesType = SeriesTypeOf(type);
    if (seriesType == 3) {
        // A text column becomes a single item that holds the text of its last row.
        s->New(1, 2, 0);
        int width = d.field.width;
        if (d.data != nullptr && d.rows > 0 && width > 0)
            PlaceCell(s.get(), 0, 82, d.data + static_cast<size_t>(d.rows - 1) * static_cast<size_t>(width),
                      width);
        s->nResv = type;
        // Marks a series built from a descriptor; ScaleXFromName passes it on as nScript when the
        // series supplies split marks.
        s->cFlag = 1;
        return s.release();
    }
    s->New(count, seriesType, x != nullptr ? x->nExtendItems : 0);
    int width = d.field.width;
    auto present = [&](int i) { return d.flags == nullptr || ValuePresent(d.flags[i]); };
    // Cells of a descriptor lie one after another, so the field's width is also the distance
    // between rows.
    auto place = [&](int item, int i) {
        if (d.data != nullptr && width > 0)
            PlaceCell(s.get(), item, type, d.data + static_cast<size_t>(i) * static_cast<size_t>(width),
                      width);
    };
    if (seriesType == 1) {
        // One integer row applies to the whole axis and is repeated on each item.
        if (d.rows == 1 && present(0)) {
            for (int i = 0; i < count; ++i) place(i, 0);
        } else {
            for (int i = 0; i < d.rows && i < count; ++i) place(i, i);
        }
    } else if (x != nullptr && x->piSplit != nullptr && d.info != nullptr) {
        // Walks rows and items together, which relies on both being in the same order. A row
        // covers the run of items whose split mark is its date: with marks D1, D1, D2 and rows D1,
        // D2, items 0 and 1 take the first row and item 2 the second. A row that matches no mark
        // leaves the position alone, and an absent row still uses up its items.
        int item = 0;
        for (int k = 0; k < d.info_capacity && k < d.rows; ++k) {
            int64_t mark = DateToMillis(d.info[k].item_id);
            while (item < x->nSize && item < count && (x->piSplit[item] & formula_run::kTimeMask) == mark) {
                if (present(k)) place(item, k);
                ++item;
            }
        }
    } else if (d.rows == 1) {
        if (present(0)) {
            for (int i = 0; i < count; ++i) place(i, 0);
        }
    } else {
        for (int i = 0; i < d.rows && i < count; ++i) {
            if (present(i)) place(i, i);
        }
    }
    if (d.flags != nullptr && d.rows > 0) RaiseDecimals(s.get(), type, d.flags[d.rows - 1], d.field.format);
    // The source field's type travels with the series: ResolveDataName picks its time unit from it
    // and ScaleXFromName the kind of axis.
    s->nResv = type;
    s->cFlag = 1;
    return s.release();
}

}  // namespace

// Finds a column by name in this order: the fixed key, the descriptors, then the fields of the row
// records. sync, when given, maps between table rows and axis items. Returns null when nothing
// matches, else a new series that the caller owns.
HHExpressions_Data* ColumnSeries(CHHExpressionsEngine* engine, const tableData* table, const char* name,
                                 const int32_t* sync, int syncCount) {
    if (engine == nullptr || table == nullptr || name == nullptr) return nullptr;
    const originalData* data = engine->m_pOrgData;
    const scaleXData* x = data != nullptr ? data->pScaleX : nullptr;
    if (strcasecmp(name, "Key") == 0) {
        auto s = std::make_unique<HHExpressions_Data>();
        s->New(1, 2, 0);
        // The key may fill its array without a terminator, so its length is bounded.
        size_t n = strnlen(table->chFixedKey, sizeof table->chFixedKey);
        s->ppchText[0] = new char[n + 1];
        std::memcpy(s->ppchText[0], table->chFixedKey, n);
        s->ppchText[0][n] = 0;
        s->nResv = 83;
        return s.release();
    }
    for (int i = 0; table->pDescript != nullptr && i < table->nDescripts; ++i) {
        const connection::DBTableDescript& d = table->pDescript[i];
        // A descriptor wins over a row field of the same name, but one without rows is passed over
        // so that the row field still gets its chance.
        if (NameEquals(d.field, name) && d.rows > 0) return DescriptorSeries(data, d);
    }
    if (table->pTbData == nullptr || table->nTbRows <= 0 || table->pTbField == nullptr) return nullptr;
    int field = -1;
    for (int f = 0; f < table->nTbFields && field < 0; ++f) {
        if (NameEquals(table->pTbField[f], name)) field = f;
    }
    if (field < 0) return nullptr;
    const connection::DBTableField& f = table->pTbField[field];
    int32_t type = f.type & 0xFFFF;
    if (type == 145) return nullptr;
    int count = std::max(table->nTbTotalRows, x != nullptr ? x->nSize : 0);
    auto s = std::make_unique<HHExpressions_Data>();
    int width = f.width;
    // A field that does not lie wholly inside the record is not read at all; the series is still
    // returned, with its items as New left them.
    bool fits = f.offset >= 0 && width > 0 && f.offset + width <= table->nTbRecordSize;
    // Values placed row by row write every slot themselves (see below), so they skip the fill.
    bool direct = fits && sync == nullptr && SeriesTypeOf(type) == 0;
    // The last argument asks New to fill the items with the invalid value. The direct path turns
    // it off and must then write each slot itself.
    s->New(count, SeriesTypeOf(type), x != nullptr ? x->nExtendItems : 0, !direct);
    // nFirstRow counts from 1, so 0 and 1 both start at item 0.
    int first = std::max(table->nFirstRow - 1, 0);
    s->nBegin = first;
    s->nEnd = table->nEndRow - 1;
    // Flags are stored row by row with one byte for each field. A table without flags answers 0,
    // which ValuePresent takes as a value.
    auto flag = [&](int r) -> uint8_t {
        return table->pchFlags != nullptr
                   ? table->pchFlags[static_cast<size_t>(r) * static_cast<size_t>(table->nTbFields) +
                                     static_cast<size_t>(field)]
                   : 0;
    };
    auto cell = [&](int r) {
        return table->pTbData + static_cast<size_t>(r) * static_cast<size_t>(table->nTbRecordSize) +
               static_cast<size_t>(f.offset);
    };
    if (fits) {
        // On a time axis sync is indexed by row and gives the item, as MergeTimeAxes writes it. In
        // the branch after this one it is indexed by item and gives the row, as SortScaleX writes
        // it.
        if (sync != nullptr && x != nullptr && x->nScaleType == 2) {
            // The rows may land beyond the table's own count, so the range ends at the highest
            // item written, or at 0 when none was.
            int highest = 0;
            for (int r = first; r < table->nTbRows && r < syncCount; ++r) {
                int item = sync[r];
                // A row without an item has -1 in the index.
                if (item < 0 || item >= count || !ValuePresent(flag(r))) continue;
                PlaceCell(s.get(), item, type, cell(r), width);
                highest = std::max(highest, item);
            }
            s->nEnd = highest;
        } else if (sync != nullptr) {
            for (int i = first; i < table->nTbRows && i < syncCount; ++i) {
                int r = sync[i];
                if (r >= 0 && r < table->nTbRows && ValuePresent(flag(r)))
                    PlaceCell(s.get(), i, type, cell(r), width);
            }
        } else if (direct) {
            double* values = s->pdData;
            const int slots = s->nSize + 2;
            // Limited by the rows there are, the table's end row and the room in the series. With
            // first 2, 10 rows, an end row of 8 and size 12 it is min(10, 6, 10) = 6, which fills
            // items 2 to 7 from table rows 0 to 5.
            const int rows =
                std::max(0, std::min({table->nTbRows, table->nEndRow - first, s->nSize - first}));
            // Three pieces cover the unfilled array without a gap: the slots before the first row,
            // the rows, and the slots after them up to nSize + 2.
            std::fill(values, values + std::min(first, slots), kInvalidValue);
            ReadValueColumn(values + first, rows, type, width, cell(0), table->nTbRecordSize,
                            table->pchFlags != nullptr ? table->pchFlags + field : nullptr, table->nTbFields);
            std::fill(values + std::max(first + rows, 0), values + slots, kInvalidValue);
        } else {
            // The same placement, row r at item first + r, for types that are not plain numbers;
            // absent cells keep New's fill.
            for (int r = 0; r < table->nTbRows && first + r < table->nEndRow; ++r) {
                if (ValuePresent(flag(r))) PlaceCell(s.get(), first + r, type, cell(r), width);
            }
        }
        if (table->nTbRows > 0) RaiseDecimals(s.get(), type, flag(table->nTbRows - 1), f.format);
    }
    s->nResv = type;
    return s.release();
}

// Turns a data name into a series: a column of the main table first, then QUERY.FIELD from one of
// the extra queries, matched to the axis by time. Returns null when neither is found; otherwise
// the caller owns the series.
HHExpressions_Data* ResolveDataName(CHHExpressionsEngine* engine, const char* name) {
    if (engine == nullptr || engine->m_pOrgData == nullptr || name == nullptr) return nullptr;
    originalData* data = engine->m_pOrgData;
    const scaleXData* x = data->pScaleX;
    if (data->pSdbData != nullptr) {
        if (HHExpressions_Data* s =
                ColumnSeries(engine, data->pSdbData, name, x != nullptr ? x->pnSyncIndex : nullptr,
                             x != nullptr ? x->nSyncIndexs : 0)) {
            return s;
        }
    }
    // QUERY.FIELD of an extra query, aligned to the x axis by time.
    const char* dot = static_cast<const char*>(std::memchr(name, '.', strnlen(name, 48)));
    // Without a dot the name can only mean a column of the main table, which has already been
    // tried.
    if (dot == nullptr || data->pSDBSql == nullptr) return nullptr;
    std::string setName(name, static_cast<size_t>(dot - name));
    const formulaSDBSql* set = nullptr;
    for (int i = 0; i < data->nSDBSqlItems && set == nullptr; ++i) {
        if (strcasecmp(data->pSDBSql[i].chName, setName.c_str()) == 0) set = &data->pSDBSql[i];
    }
    // A query that names no time column cannot be lined up with the axis.
    if (set == nullptr || set->chScaleX[0] == 0) return nullptr;
    // Both columns are read without a sync index, so that row j of one belongs to row j of the
    // other.
    std::unique_ptr<HHExpressions_Data> times(ColumnSeries(engine, &set->table, set->chScaleX, nullptr, 0));
    std::unique_ptr<HHExpressions_Data> values(ColumnSeries(engine, &set->table, dot + 1, nullptr, 0));
    if (!times || times->piData == nullptr || !values) return nullptr;
    // A single text, such as the key, has no rows to align and goes back as it is.
    if (values->cType == 2) return values.release();
    if (x == nullptr || x->piData == nullptr) return nullptr;
    auto result = std::make_unique<HHExpressions_Data>();
    result->New(std::max(x->nTotalItems, x->nSize), values->cType, ExtendItems(data));
    result->cDec = values->cDec;
    int32_t timeType = times->nResv;
    // For a time column of type 7 no rows are matched: the prepared series goes back as New made
    // it.
    if (timeType == 7) return result.release();
    // Times are compared in units of the query's own precision, so a finer axis time still
    // matches. With type 4, 09:30:15 and 09:30:45 fall in the same minute and count as equal.
    int64_t unit = timeType == 3 ? 3600000 : timeType == 4 ? 60000 : timeType == 6 ? 1000 : kDayMillis;
    // j runs over the query's rows and k over the axis items, starting where the main table's rows
    // start. The walk relies on both being in rising time order.
    int j = 0, k = std::max(data->pSdbData != nullptr ? data->pSdbData->nFirstRow - 1 : 0, 0);
    // Up to the axis's last item: stopping one short would leave the last bar without its value
    // whenever the axis has no extend items.
    while (j < values->nSize && k < x->nSize && j < times->nSize) {
        // -1 marks an item or a row without a time, and it must be skipped before the masking
        // below makes a large time of it.
        if (x->piData[k] == -1) {
            ++k;
            continue;
        }
        if (times->piData[j] == -1) {
            ++j;
            continue;
        }
        int64_t a = (x->piData[k] & formula_run::kTimeMask) / unit,
                b = (times->piData[j] & formula_run::kTimeMask) / unit;
        // The axis moves on until it reaches the row's time, so a row lands on the first item that
        // is not earlier. With axis days 10 and 12, a row of day 11 goes to item 1.
        if (a < b) {
            ++k;
            continue;
        }
        if (k < result->nSize) {
            if (result->pdData != nullptr && values->pdData != nullptr) result->pdData[k] = values->pdData[j];
            if (result->piData != nullptr && values->piData != nullptr) result->piData[k] = values->piData[j];
            if (result->ppchText != nullptr && values->ppchText != nullptr &&
                values->ppchText[j] != nullptr) {
                // Texts of the rows that land on one item are kept one per line, each with its date.
                int64_t date = MillisToDate(times->piData[j]);
                char head[32];
                std::snprintf(head, sizeof head, "%04d/%02d/%02d: ", static_cast<int>(date / 10000),
                              static_cast<int>(date / 100 % 100), static_cast<int>(date % 100));
                std::string text =
                    result->ppchText[k] != nullptr ? std::string(result->ppchText[k]) + "\n" : "";
                text += head;
                text += values->ppchText[j];
                // The old text may go only now, after it has been copied into the new one.
                delete[] result->ppchText[k];
                result->ppchText[k] = new char[text.size() + 1];
                std::memcpy(result->ppchText[k], text.c_str(), text.size() + 1);
            }
        }
        // On equal times both move on. When the row was earlier the item stays, and a later row
        // may still land on it: a number is then replaced, a text gets another line.
        if (a == b) ++k;
        ++j;
    }
    return result.release();
}

// ---- the x axis ----

scaleXData* ScaleXFromName(CHHExpressionsEngine* engine, const char* name, const char* split) {
    // The axis is read like any other data name and then turned into an axis record, which the
    // caller owns together with its arrays.
    std::unique_ptr<HHExpressions_Data> s(ResolveDataName(engine, name));
    if (!s) return nullptr;
    auto* x = new scaleXData{};
    x->piData = s->piData;
    x->pdData = s->pdData;
    x->ppchText = s->ppchText;
    // The arrays now belong to x. Clearing the pointers keeps the series from freeing them when it
    // goes out of scope.
    s->piData = nullptr;
    s->pdData = nullptr;
    s->ppchText = nullptr;
    x->nSize = s->nSize;
    x->nBegin = s->nBegin;
    x->nEnd = s->nEnd;
    x->nSDBType = s->nResv;
    // 2 is an axis of times (a field type below 8 with integers), 3 one of texts, 1 one of other
    // numbers, and 0 one without data.
    x->nScaleType = x->nSDBType < 8 && x->piData != nullptr        ? 2
                    : x->ppchText != nullptr                       ? 3
                    : x->piData != nullptr || x->pdData != nullptr ? 1
                                                                   : 0;
    if (split == nullptr || *split == 0) return x;
    // Split marks: from the details of a column descriptor named like the axis field, else from
    // the split name's integers.
    const tableData* table = engine->m_pOrgData->pSdbData;
    const connection::DBTableDescript* descriptor = nullptr;
    for (int i = 0; table != nullptr && table->pDescript != nullptr && i < table->nDescripts; ++i) {
        // No break: when several descriptors bear the name, the last one counts.
        if (NameEquals(table->pDescript[i].field, name)) descriptor = &table->pDescript[i];
    }
    if (descriptor != nullptr && x->nEnd > 0 && descriptor->info != nullptr) {
        x->piSplit = new int64_t[static_cast<size_t>(std::max(x->nSize, 1))]();
        int item = 0;
        for (int k = 0; k < descriptor->info_capacity; ++k) {
            int64_t mark = DateToMillis(descriptor->info[k].item_id);
            // Each detail stands for as many items in a row as it has records. Counts of 2 and 3
            // mark items 0 and 1 with the first date and items 2 to 4 with the second; items
            // beyond the details keep 0.
            for (int c = 0; c < descriptor->info[k].records && item <= x->nEnd && item < x->nSize; ++c)
                x->piSplit[item++] = mark;
        }
        return x;
    }
    std::unique_ptr<HHExpressions_Data> marks(ResolveDataName(engine, split));
    if (marks && marks->piData != nullptr) {
        x->nScript = marks->cFlag;
        x->piSplit = new int64_t[static_cast<size_t>(std::max(x->nSize, 1))];
        // Items beyond the end of the marks get -1, which MergeTimeAxes later fills from the item
        // before.
        for (int i = 0; i < x->nSize; ++i) x->piSplit[i] = i < marks->nSize ? marks->piData[i] : -1;
    }
    return x;
}

namespace {

int64_t TimeOf(const scaleXData* x, int i) {
    // The marks in the high bits are removed, so that equal times compare equal whatever marks
    // they carry.
    return x->piData[i] & formula_run::kTimeMask;
}

// Two time axes (A from the second field, B from the main one) into one: every time of either, in
// order, with the sync index giving each of B's rows its item.
void MergeTimeAxes(scaleXData* x, scaleXData* a, scaleXData* b) {
    // A first pass only counts the times of B that A lacks, to learn whether a merged axis is
    // needed at all. The walk in time order needs both axes sorted.
    int aEnd = a->nEnd, bEnd = b->nEnd;
    int missing = 0, i = std::max(a->nBegin, 0), j = std::max(b->nBegin, 0);
    while (i <= aEnd && j <= bEnd) {
        if (TimeOf(a, i) == TimeOf(b, j)) {
            ++i;
            ++j;
        } else if (TimeOf(b, j) < TimeOf(a, i)) {
            ++j;
            ++missing;
        } else {
            ++i;
        }
    }
    // What is left of B after A ran out is missing from A as well.
    missing += std::max(bEnd - j + 1, 0);
    // A holds each of B's times at the same position, so A becomes the axis and no sync index is
    // needed. Its arrays change hands by a plain copy; A is emptied at once, or BuildScaleX's
    // release would free them a second time.
    if (missing == 0 && i == j) {
        *x = *a;
        *a = scaleXData{};
        x->nScaleXItems = bEnd + 1;
        x->nTotalItems = bEnd + 1;
        return;
    }
    int extend = x->nExtendItems;
    // The worst case, in which no time is shared, plus the extend items, so the merge cannot
    // outgrow its arrays.
    int capacity = (bEnd + 1) + (aEnd + 1) + extend;
    auto* times = new int64_t[static_cast<size_t>(std::max(capacity, 1))]();
    auto* sync = new int32_t[static_cast<size_t>(std::max(capacity, 1))];
    // -1 says that a row of B has no item; ColumnSeries skips such rows.
    std::fill(sync, sync + std::max(capacity, 1), -1);
    int64_t* split = nullptr;
    if (a->piSplit != nullptr) {
        split = new int64_t[static_cast<size_t>(std::max(capacity, 1))];
        std::fill(split, split + std::max(capacity, 1), -1);
    }
    i = std::max(a->nBegin, 0);
    j = std::max(b->nBegin, 0);
    int k = 0;
    auto splitOf = [&](int at) { return a->piSplit != nullptr && at <= aEnd ? a->piSplit[at] : -1; };
    // The smaller time is taken first, and an equal pair makes one item. A of 1, 3 and B of 1, 2
    // give items 1, 2, 3 with sync 0, 1. Only B's rows are indexed, as the main table's columns
    // are placed through it.
    while (i <= aEnd && j <= bEnd && k < capacity) {
        if (TimeOf(a, i) == TimeOf(b, j)) {
            sync[j] = k;
            times[k] = a->piData[i];
            if (split) split[k] = splitOf(i);
            ++i;
            ++j;
        } else if (TimeOf(b, j) < TimeOf(a, i)) {
            sync[j] = k;
            times[k] = b->piData[j];
            // A time found only in B borrows the split mark of the next item of A, which it stands
            // in front of.
            if (split) split[k] = splitOf(i);
            ++j;
        } else {
            times[k] = a->piData[i];
            if (split) split[k] = splitOf(i);
            ++i;
        }
        ++k;
    }
    // Noted before the rest of A is added: nTotalItems leaves out times that only A has after B's
    // last one, while nScaleXItems counts them too.
    int total = k;
    int synced = j;
    for (; i <= aEnd && k < capacity; ++i, ++k) {
        times[k] = a->piData[i];
        if (split) split[k] = splitOf(i);
    }
    // At most one of the two remainders exists. When it is B's, these items belong to the total as
    // well.
    if (j <= bEnd) {
        for (; j <= bEnd && k < capacity; ++j, ++k) {
            sync[j] = k;
            times[k] = b->piData[j];
            if (split) split[k] = splitOf(aEnd);
        }
        total = k;
        synced = j;
    }
    for (int m = 0; split != nullptr && m < k; ++m) {
        // A missing mark takes that of the item before it, which this loop has already settled;
        // the first item falls back to B's first time.
        if (split[m] == -1)
            split[m] = m > 0 ? split[m - 1] : (bEnd >= 0 ? b->piData[std::max(b->nBegin, 0)] : -1);
    }
    x->piSplit = split;
    x->nSDBType = a->nSDBType;
    x->nScaleType = a->nScaleType;
    x->piData = times;
    x->nBegin = sync[0];
    x->nEnd = k - 1;
    // The extend items follow the merged ones; their times are still 0 here, and
    // DetectScaleXPeriod can fill them in.
    x->nSize = std::min(k + extend, capacity);
    x->nScaleXItems = k;
    x->nTotalItems = total;
    x->pnSyncIndex = sync;
    x->nSyncIndexs = synced;
}

// Items reordered by a sort field; the sync index keeps where each came from.
void SortScaleX(CHHExpressionsEngine* engine, scaleXData* x) {
    originalData* data = engine->m_pOrgData;
    std::unique_ptr<HHExpressions_Data> key(ResolveDataName(engine, data->chScaleXOrderByField));
    if (!key) return;
    // The order array is owned here and freed on return. Without a key series or an order the axis
    // keeps the order it has.
    std::unique_ptr<int32_t[]> order(SortSeriesIndex(key.get(), data->chScaleXDescending == 1));
    if (!order || x->nSize <= 0) return;
    // A permutation of the axis's items: the sort's order where it fits, the rest in order. Texts
    // are moved, never duplicated.
    auto* sync = new int32_t[static_cast<size_t>(x->nSize)];
    std::vector<bool> taken(static_cast<size_t>(x->nSize), false);
    for (int m = 0; m < x->nSize; ++m) {
        // An index out of range or already used is refused, as using it would put one item in two
        // places and lose another.
        int from = m < key->nSize ? order[m] : -1;
        bool fits = from >= 0 && from < x->nSize && !taken[static_cast<size_t>(from)];
        sync[m] = fits ? from : -1;
        if (fits) taken[static_cast<size_t>(from)] = true;
    }
    // Gaps take the lowest item not yet used. There are as many unused items as gaps, so the
    // search cannot run off the end. For 4 items and an order of 2, 0 the result is 2, 0, 1, 3.
    for (int m = 0, next = 0; m < x->nSize; ++m) {
        if (sync[m] != -1) continue;
        while (taken[static_cast<size_t>(next)]) ++next;
        sync[m] = next;
        taken[static_cast<size_t>(next)] = true;
    }
    auto rearrange = [&](auto* values) {
        using T = std::remove_pointer_t<decltype(values)>;
        // Read from a copy, since writing in place would overwrite values that are still to be
        // moved.
        std::vector<T> copy(values, values + x->nSize);
        for (int m = 0; m < x->nSize; ++m) values[m] = copy[static_cast<size_t>(sync[m])];
    };
    // One array is rearranged, the first present of texts, numbers and integers.
    if (x->ppchText != nullptr) {
        rearrange(x->ppchText);
    } else if (x->pdData != nullptr) {
        rearrange(x->pdData);
    } else if (x->piData != nullptr) {
        rearrange(x->piData);
    }
    // The new index replaces any earlier one; it gives for each item the position it came from,
    // the form ColumnSeries expects off a time axis.
    delete[] x->pnSyncIndex;
    x->pnSyncIndex = sync;
    x->nSyncIndexs = x->nSize;
}

}  // namespace

// Fills the engine's axis record from the configured fields: a second axis merged with the main
// one when both are times, else the second alone, else the main one, else plain row numbers. The
// old contents are released before any name is resolved, because resolving reads this same record.
// Returns false when there is neither a field nor a row.
bool BuildScaleX(CHHExpressionsEngine* engine) {
    originalData* data = engine->m_pOrgData;
    scaleXData* x = data->pScaleX;
    if (x == nullptr) return false;
    ReleaseScaleXData(x);
    x->nExtendItems = data->nScaleXExtendItems;
    if (data->chScaleXFieldname[0] == 0) std::strcpy(data->chScaleXFieldname, "TIME");
    // The zeroed record gives the columns their extend items and no sync index.
    std::unique_ptr<scaleXData> second(data->chScaleXNorm[0] != 0
                                           ? ScaleXFromName(engine, data->chScaleXNorm, data->chScaleXSplit)
                                           : nullptr);
    std::unique_ptr<scaleXData> main(ScaleXFromName(engine, data->chScaleXFieldname, nullptr));
    // Kept aside because the branches below overwrite the whole record.
    int extend = x->nExtendItems;
    bool built = true;
    if (second && main && second->nScaleType == 2 && main->nScaleType == 2 && second->piData != nullptr &&
        main->piData != nullptr) {
        // Needs x's own extend count, which is still in place here; the other branches replace the
        // record and get the count back further down.
        MergeTimeAxes(x, second.get(), main.get());
    } else if (second) {
        *x = *second;
        *second = scaleXData{};
        x->nScaleXItems = x->nEnd + 1;
        x->nTotalItems = 0;
    } else if (main) {
        *x = *main;
        *main = scaleXData{};
        x->nScaleXItems = x->nEnd + 1;
        x->nTotalItems = x->nEnd + 1;
    } else {
        built = false;
    }
    // Frees whatever was not handed over. A record whose arrays moved into x has been emptied, so
    // nothing of the axis is released here.
    if (second) ReleaseScaleXData(second.get());
    if (main) ReleaseScaleXData(main.get());
    if (built) {
        x->nExtendItems = extend;
        // Sorting comes last, once the record has its final size.
        if (data->chScaleXOrderByField[0] != 0) SortScaleX(engine, x);
        return true;
    }
    int rows = data->pSdbData != nullptr ? data->pSdbData->nTbTotalRows : 0;
    if (rows <= 0) return false;
    x->nScaleType = 0;
    x->nBegin = 0;
    x->nEnd = rows - 1;
    x->nSize = rows + extend;
    x->nScaleXItems = rows;
    x->nTotalItems = rows;
    x->piData = new int64_t[static_cast<size_t>(x->nSize) + 1]();
    // With no axis field the items are numbered from 1, the extend items included: 3 rows and 2
    // extend items give 1 to 5.
    for (int i = 0; i < x->nSize; ++i) x->piData[i] = i + 1;
    return true;
}

// Works out the spacing of the axis from the gap that occurs most often between neighbouring
// items, stores it as nDateTimeCycle and gives the items past the data their times. Date axes are
// continued by the calendar, the others by repeating the last day's pattern.
void DetectScaleXPeriod(scaleXData* x) {
    if (x == nullptr) return;
    if (x->piData == nullptr) {
        x->nDateTimeCycle = 0;
        return;
    }
    int last = std::min(x->nTotalItems, x->nSize) - 1;
    if (x->nSDBType == 6) {
        x->nDateTimeCycle = 1;
        return;
    }
    bool dates = x->nSDBType == 1 || x->nSDBType == 2;
    // Gaps are counted in days for dates and in minutes otherwise.
    int64_t step = dates ? kDayMillis : 60000;
    std::vector<int> histogram(400, 0);
    for (int i = std::max(x->nBegin, 0) + 1; i <= last; ++i) {
        int64_t gap =
            ((x->piData[i] & formula_run::kTimeMask) - (x->piData[i - 1] & formula_run::kTimeMask)) / step;
        // Gaps of 400 units or more, and negative ones, are left out of the vote; 400 days leave
        // room for yearly data.
        if (gap >= 0 && gap < 400) ++histogram[static_cast<size_t>(gap)];
    }
    int best = 0;
    // Gap 0 is not considered, and a strict compare lets the smaller gap win a tie. With no usable
    // gap best stays 0, which counts as the shortest period.
    for (int g = 1; g < 400; ++g) {
        if (histogram[static_cast<size_t>(g)] > (best > 0 ? histogram[static_cast<size_t>(best)] : 0))
            best = g;
    }
    if (dates) {
        // The limits allow for calendar lengths: a gap of 7 days gives 5, 31 gives 6, 92 gives 7,
        // 184 gives 8 and 365 gives 9.
        x->nDateTimeCycle = best < 3      ? 4
                            : best <= 7   ? 5
                            : best <= 31  ? 6
                            : best <= 92  ? 7
                            : best <= 190 ? 8
                                          : 9;
        int64_t date = last >= 0 ? MillisToDate(x->piData[last]) : 20160901;
        for (int i = std::max(x->nTotalItems, 0); i < x->nSize; ++i) {
            // Cycles 5 to 9 less 4 are the DateUnit values from weeks to years, so a monthly axis
            // (6) steps by kDateMonths. Daily axes use NextTradingDay instead, which also passes
            // over the fixed holidays.
            date = x->nDateTimeCycle == 4 ? NextTradingDay(date)
                                          : DateStep(date, 1, x->nDateTimeCycle - 4, kAlignStart);
            // Past the supported calendar there is no next date; the remaining items stay as they
            // are.
            if (date < 0) break;
            x->piData[i] = DateToMillis(date);
        }
        return;
    }
    x->nDateTimeCycle = best > 1 ? 3 : 2;
    int end = x->nEnd;
    if (end < 0 || end >= x->nSize) return;
    int64_t lastTime = x->piData[end] & formula_run::kTimeMask;
    int from = -1;
    // Looks back for the latest item at least a full day before the last one. What follows it
    // shows how the times went on from that hour.
    for (int i = end; i >= std::max(x->nBegin, 0); --i) {
        if ((x->piData[i] & formula_run::kTimeMask) <= lastTime - kDayMillis) {
            from = i;
            break;
        }
    }
    if (from < 0) return;
    // If the last item is at 10:00 and the one found is yesterday's 10:00, the next extend item is
    // yesterday's 10:01 plus a day. The pattern ends with the last real item, and further extend
    // items are left alone.
    for (int i = end + 1, j = from + 1; i < x->nSize && j <= end; ++i, ++j) {
        // The day is added to the time alone and the source item's marks are put back, so the sum
        // cannot carry into them.
        x->piData[i] =
            ((x->piData[j] & formula_run::kTimeMask) + kDayMillis) | (x->piData[j] & ~formula_run::kTimeMask);
    }
}

// ---- calls ----

namespace {

// The call's argument block from its children: each one's scalar, text or series and its kind; the
// result's state and decimals and the items it spans follow the series among them.
void CollectCallArgs(CHHExpressionsEngine* engine, HHExpressions_Node* node, CallArgs* argsOut, char* stateOut,
                     char* decimalsOut, int* dataCountOut) {
    originalData* data = engine->m_pOrgData;
    CallArgs& args = *argsOut;
    char& state = *stateOut;
    char& decimals = *decimalsOut;
    int& dataCount = *dataCountOut;
    // Further children are ignored, as the block has no room for them.
    int n = std::min(node->nChildren, kMaxCallArgs);
    for (int i = 0; i < n; ++i) {
        HHExpressions_Node& child = node->pChildren[i];
        args.kinds[i] = static_cast<signed char>(child.nKind);
        HHExpressions_Data* series = nullptr;
        switch (child.nResultType) {
            case 20:
                args.scalars[i] = GetConstantValue(child.nID, data);
                args.kinds[i] = 0;
                break;
            case 1:
            case 2:
            case 21:
            case 23:
                args.kinds[i] = 0;
                // These two drawing ids stand for no number, so the invalid value is passed on in
                // their place.
                args.scalars[i] =
                    child.nID == kDrawNullId || child.nID == kLocateId ? kInvalidValue : child.dValue;
                break;
            case 24:
            case 33:
                args.SetText(i, child.strTextValue.GetBuffer());
                args.kinds[i] = 2;
                break;
            case 22:
                // A result series takes precedence over the bound one.
                series = child.pResultSeries ? child.pResultSeries.get() : child.pBoundSeries;
                args.kinds[i] = 1;
                if (series != nullptr && series->cType == 2 && series->ppchText != nullptr &&
                    series->ppchText[0] != nullptr) {
                    // A text series counts as a text argument: its first text is copied and the
                    // series dropped, so the function sees kind 2.
                    args.SetText(i, series->ppchText[0]);
                    args.kinds[i] = 2;
                    series = nullptr;
                }
                break;
            case 18:
            case 25:
                series = child.pBoundSeries;
                // A bound series without numbers yet is prepared with the item count known so far,
                // so that the routines find an array to read.
                if (series != nullptr && series->pdData == nullptr)
                    series->New(dataCount, 0, ExtendItems(data));
                args.kinds[i] = 1;
                // The state starts at 1 in EvalFunctionCall and is cleared once an argument comes
                // from a bound series, a variable that was found or a computed child; plain
                // numbers and texts leave it alone.
                state = 0;
                break;
            case 64:
                args.scalars[i] = child.dValue;
                // The argument doubles as the shift of the whole call.
                args.shift = ToInt32(child.dValue);
                break;
            case 90: {
                HHExpressions_Variable* v =
                    FindVariableByCallId(child.nCallNumber, engine->m_pVar.get(), engine->m_nVars);
                if (v == nullptr) {
                    // An unknown variable is passed as the number 0, the value the block was
                    // initialised with.
                    args.kinds[i] = 0;
                } else if (v->nResultKind == 23 || v->nResultKind == 20) {
                    args.kinds[i] = 0;
                    args.scalars[i] = v->dValue;
                    state = 0;
                } else if (v->nResultKind == 33) {
                    args.SetText(i, v->strText.GetBuffer());
                    args.kinds[i] = 2;
                } else {
                    // Points into the variable itself, so nothing is copied and the variable must
                    // outlive the call.
                    series = &v->Data;
                    args.kinds[i] = 1;
                    state = 0;
                }
                break;
            }
            default:
                if (child.nResultType >= 60 && child.nResultType <= 77) {
                    args.scalars[i] = child.dValue;
                    break;
                }
                series = &child.Data;
                args.kinds[i] = 1;
                // Same treatment as a bound text: the first text becomes the argument instead of
                // the series.
                if (series->cType == 3 && series->ppchText != nullptr && series->ppchText[0] != nullptr) {
                    args.SetText(i, series->ppchText[0]);
                    args.kinds[i] = 2;
                    series = nullptr;
                }
                state = 0;
                break;
        }
        if (args.kinds[i] == 1 && series != nullptr) {
            args.series[i] = series;
            // The result shows as many decimals as the most precise series and reaches as far as
            // the longest one.
            decimals = std::max(decimals, series->cDec);
            dataCount = std::max(dataCount, series->nEnd + 1);
        }
        args.count = i + 1;
    }
}

// A drawing of an extension library (while drawing): the record it makes is kept among the outputs with
// its legend and modifiers. 30 once the library was called, 0 when there is none to call.
int EvalExtensionDrawing(HHExpressions_Node* node, originalData* data, int dataCount, CallArgs& args) {
    // Extensions are called only while the data is in its drawing pass; otherwise there is nothing
    // to compute here.
    if (data->nDrawFlag != 1969) return 0;
    const HHExpressionsKey* key = FindExtensionKey(node->nID);
    if (key == nullptr || key->pCalc == nullptr) return 0;
    using Calc = void* (*)(int32_t, int32_t, HHExpressions_Data**, double*, char*, int32_t,
                           signed char*, int32_t, int32_t, const void*);
    void* made = reinterpret_cast<Calc>(key->pCalc)(
        node->nID, dataCount, args.series, args.scalars, &args.texts[0][0], kTextSlot, args.kinds,
        args.count, args.shift, GetExtensionHelperTable());
    // The library was called but made nothing, so no record is added; 30 still tells the caller
    // that the call was handled.
    if (made == nullptr) return 30;
    tagMarkOutput* record = AddMarkOutput(data, static_cast<uint32_t>(node->nID) & 0xFFFu);
    if (record == nullptr) return 30;
    ExtDrawDataDefine& ext = record->Data.ExtDraw;
    ext.pData = made;
    // The release routine is stored beside the object, so that whoever disposes of the record can
    // hand it back to the library that made it.
    ext.Release = key->pRelease;
    ext.CalcMaxMin = key->pCalcMaxMin;
    using Modifier = void (*)(void*, const char*, const char*, const void*);
    for (int p = 0; p < node->nModifiers; ++p) {
        const char* name = node->pModifierNames[p].GetBuffer();
        const char* value = node->pModifierValues[p].GetBuffer();
        if (*name == 0) continue;
        if (strcasecmp(name, "LEGEND") == 0) {
            static const std::pair<const char*, int> kPositions[] = {
                {"LeftTop", 1},     {"LeftBottom", 2}, {"Left", 3}, {"RightTop", 4},
                {"RightBottom", 5}, {"Right", 6},      {"Top", 7},  {"Bottom", 8}};
            for (const auto& [prefix, position] : kPositions) {
                // Only the beginning of the value is compared, so the longer names must stand
                // before Left and Right: with Left first, LeftTop would give 3 instead of 1. A
                // value that matches none leaves nLegend as it was.
                if (strncasecmp(value, prefix, std::strlen(prefix)) == 0) {
                    ext.nLegend = position;
                    break;
                }
            }
        } else if (key->pModifier != nullptr) {
            reinterpret_cast<Modifier>(key->pModifier)(made, name, value, GetExtensionHelperTable());
        }
    }
    return 30;
}

}  // namespace

// Evaluates one function node: gathers the arguments, prepares the node's own series as the
// result, and lets the function's family compute. The returned kind tells where the answer is: in
// the series, in dValue, or in strTextValue for 33.
int EvalFunctionCall(CHHExpressionsEngine* engine, HHExpressions_Node* node) {
    originalData* data = engine->m_pOrgData;
    // The starting size is the axis, else the main table; CollectCallArgs may widen it to the
    // longest argument.
    int dataCount = data->pScaleX != nullptr    ? data->pScaleX->nTotalItems
                    : data->pSdbData != nullptr ? data->pSdbData->nTbTotalRows
                                                : 0;
    CallArgs args;
    char state = 1, decimals = 0;
    CollectCallArgs(engine, node, &args, &state, &decimals, &dataCount);
    HHExpressions_Data& result = node->Data;
    // MA over a number of items writes every slot of its result itself.
    bool selfFilled = (node->nID == kMaId && args.kinds[0] == 1 && args.series[0] != nullptr &&
                       args.series[0]->pdData != nullptr && args.kinds[1] == 0) ||
                      formula_run::FillsOwnResult(node->nID, args.series, args.kinds);
    if (dataCount >= 0) {
        // Runs after the arguments are collected, since it needs the final count. The fill is
        // skipped for routines that write every slot, so the selfFilled test must name exactly
        // those calls; a wrong match would leave slots unset.
        result.New(dataCount, 0, ExtendItems(data), !selfFilled);
        result.cState = state;
        result.cDec = decimals;
    }
    double out = 0;
    int kind = 0;
    uint32_t family = static_cast<uint32_t>(node->nID) & kFamilyMask;
    // Refers to the argument block on this stack frame, so it is valid during this call only.
    const formula_run::FamilyCall call{node->nID, &result, data, args.series, args.scalars, args.kinds};
    switch (family) {
        case 0x80000500u:
            kind = EvalReferenceFunction(node->nID, &result, data, args.series, args.scalars, args.kinds);
            break;
        case 0x80000600u:
            kind = formula_run::EvalLogicFunction(call, args.texts, &out);
            break;
        case 0x80000700u:
            kind = formula_run::EvalMathFunction(call, &out);
            break;
        case 0x80000400u:
            kind = formula_run::EvalTimeFunction(call);
            break;
        case 0x80000800u:
            kind = formula_run::EvalStatFunction(call);
            break;
        case 0x80000A00u:
            kind = formula_run::EvalIndicatorFunction(call);
            break;
        case 0x80000B00u:
            out = EvalCommonValue(node->nID, data);
            kind = 23;
            break;
        case 0x80000C00u:
        case 0x80001600u: {
            std::string text;
            kind = formula_run::EvalStringFunction(call, args.texts, &out, &text);
            // The text goes to the node only when the function says that it produced one;
            // otherwise the node keeps its former text.
            if (kind == 33) node->strTextValue = text.c_str();
            break;
        }
        case 0x80000D00u:
            kind = formula_run::EvalCovarianceFunction(call);
            break;
        case 0x80001200u:
            kind = formula_run::EvalColorFunction(call, &out);
            break;
        case 0x80001300u:
            out = formula_run::EvalChartInfo(ToInt32(args.scalars[0]), data);
            kind = 23;
            break;
        case 0x80006000u:
            kind = formula_run::EvalAreaValue(call, &out);
            break;
        case 0x80001500u:
            if (node->nID == kSetMinItemsKey) {
                // A value below 1 becomes 0. The setting is kept in the engine, and the adopted
                // number is also the call's value.
                out = args.scalars[0] < 1 ? 0 : args.scalars[0];
                engine->m_nMaxCalcItems = ToInt32(out);
                kind = 23;
            }
            break;
        case 0x80002000u:
            kind = -1;
            break;
        case 0x80000F00u:
            if (data->nDrawFlag == 1969)
                kind = EvalDrawFunction(node->nID, args.shift, data, args.series, args.scalars,
                                        &args.texts[0][0], kTextSlot, args.kinds, args.count);
            break;
        case 0x80005000u:
            kind = EvalExtensionDrawing(node, data, dataCount, args);
            break;
        default:
            // Families that arrive with later function libraries leave the prepared, all-invalid result.
            break;
    }
    // These kinds carry no series: the number goes to dValue and the prepared series is dropped
    // with an empty range. Other kinds, 0 among them, keep the series, and out is then ignored.
    if (kind == 23 || kind == 20 || kind == -1 || kind == 30 || kind == 31 || kind == 91) {
        node->dValue = out;
        result.clear();
        result.nSize = 0;
        result.nBegin = 0;
        result.nEnd = 0;
    }
    return kind;
}

// ---- moving averages ----

int EvalReferenceFunction(int32_t id, HHExpressions_Data* result, originalData* data,
                          HHExpressions_Data** series, const double* scalars, const signed char* kinds) {
    // Checked for the whole family before any routine runs; a refused call gets its result from
    // NoResult, which matters when the result came unfilled.
    if (!formula_run::ParametersInRange({id, result, data, series, scalars, kinds})) {
        formula_run::NoResult(result);
        return 0;
    }
    // Only MA is computed here; the other ids go through the chain of averages, shifts and
    // extremes.
    if (id != kMaId) return formula_run::EvalReferenceRoutines({id, result, data, series, scalars, kinds});
    if (id != kMaId || kinds[0] != 1 || series[0] == nullptr || series[0]->pdData == nullptr ||
        result->pdData == nullptr) {
        return 0;
    }
    const HHExpressions_Data& x = *series[0];
    double* item = result->pdData;
    const double* xs = x.pdData;
    // No further than both arrays reach, so that the loops can index either with i.
    int n = std::min(x.nEnd + 1, x.nSize);
    n = std::min(n, result->nSize);
    if (kinds[1] == 0) {
        // Every slot this routine does not compute is made invalid here, so that the caller may
        // hand over an unfilled result.
        const int slots = result->nSize + 2;
        auto invalidate = [&](int from, int to) {
            // Covers from up to but not including to, cut to the array, so callers may pass
            // positions outside it.
            for (int i = std::max(from, 0); i < std::min(to, slots); ++i) item[i] = kInvalidValue;
        };
        int N = ToInt32(scalars[1]);
        int begin = x.nBegin, end = result->nEnd;
        if (begin < 0 || end < 0 || begin > end) {
            invalidate(0, slots);
            return 0;
        }
        // No window can be filled: the period is below 1 or longer than the data, or X has no
        // items. The items up to n become 0, and the range starts after its end, which marks it as
        // empty.
        if (N < 1 || n < N || n <= begin) {
            for (int i = 0; i < n; ++i) item[i] = 0;
            invalidate(n, slots);
            result->nBegin = result->nEnd + 1;
            return 0;
        }
        int i = begin;
        while (i < n && !IsValid(xs[i])) ++i;
        // The window holds the last N valid items; `oldest` is the position of the first of them.
        int oldest = i;
        double sum = 0;
        int counted = 0;
        // Takes in items until N valid ones are counted; i ends one past the last of them.
        while (i < n && counted < N) {
            if (IsValid(xs[i])) {
                sum += xs[i];
                ++counted;
            }
            ++i;
        }
        // X ran out before the window was full, so there is no mean, and the range is left empty
        // with its begin one past its end.
        if (counted < N) {
            invalidate(0, slots);
            result->nBegin = i;
            result->nEnd = i - 1;
            return 0;
        }
        invalidate(0, i - 1);
        invalidate(n, slots);
        result->nBegin = i - 1;
        // The first mean belongs to the item that completed the window. With N = 3 and X = 1,
        // missing, 2, 3, 4 that is item 3, with 6 / 3 = 2.
        item[i - 1] = sum / N;
        for (; i < n; ++i) {
            const double v = xs[i];
            // A missing item gets no mean and does not enter the window; sum and oldest stay as
            // they are for the next valid one.
            if (!IsValid(v)) {
                item[i] = kInvalidValue;
                continue;
            }
            // The entering item is added before the leaving one is taken off.
            sum = sum + v - xs[oldest];
            // X[i] is valid, so the next valid item lies at i at the latest.
            do {
                // Moves at least once, because the item there has just left the sum, and then on
                // past missing items. In the example above item 4 gives 6 + 4 - 1 = 9, so the mean
                // is 3, and oldest goes from 0 over the missing 1 to 2.
                ++oldest;
            } while (!IsValid(xs[oldest]));
            item[i] = sum / N;
        }
        return 0;
    }
    if (kinds[1] == 1 && series[1] != nullptr && series[1]->pdData != nullptr) {
        const HHExpressions_Data& w = *series[1];
        // The means can only cover items that the result, X and the widths all have.
        int begin = std::max({result->nBegin, x.nBegin, w.nBegin});
        int end = std::min({result->nEnd, x.nEnd, w.nEnd});
        if (begin < 0 || end < 0 || begin > end) return 0;
        while (begin < n - 1 && !IsValid(xs[begin])) ++begin;
        result->nBegin = begin;
        result->nEnd = end;
        for (int i = begin; i <= end && i < n && i < w.nSize; ++i) {
            // A window that is itself missing has no mean.
            const auto window = formula_run::WindowAt(w, i);
            if (!window) continue;
            int width = ToInt32(*window);
            // Computed in 64 bits, since a very negative width would overflow an int. The clamp
            // keeps s between X's start and i + 1, and s lies past i exactly when the width is
            // below 1: at i = 10 a width of 3 gives 8 and a width of 0 gives 11.
            int s = static_cast<int>(
                std::clamp<int64_t>(int64_t{i} - width + 1, std::max(x.nBegin, 0), int64_t{i} + 1));
            if (s <= i) {
                // As with a number of items: the mean of the last `width` valid items (fewer near
                // X's start); none where the item itself has no result.
                double sum = 0;
                int counted = 0;
                // Walks back to X's start if it must, not just to s, because missing items do not
                // use up the width.
                for (int k = i; k >= std::max(x.nBegin, 0) && counted < width; --k) {
                    if (IsValid(xs[k])) {
                        sum += xs[k];
                        ++counted;
                    }
                }
                // A valid item i is itself counted first, so counted is at least 1 whenever the
                // division is made.
                item[i] = IsValid(xs[i]) ? sum / counted : kInvalidValue;
            } else {
                // A width below 1 repeats the result of the item before, and item 0, which has
                // none before it, gets 0.
                item[i] = i == 0 ? 0 : item[i - 1];
            }
        }
    }
    return 0;
}

}  // namespace formula
