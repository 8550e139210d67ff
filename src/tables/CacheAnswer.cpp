// The server's side of the local query cache: reading a query's cache range request, and answers that
// refer to what the query's cache already holds.
#include <algorithm>

#include "tables/AnswerBuilder.h"
#include "tables/LocalCacheRecords.h"
#include "tables/VarBytes.h"
#include "zsql/codec.h"

namespace tables {

namespace {


// The fixed rows followed by the data rows, as one run.
std::vector<uint8_t> AllRows(const AnswerTable& t) {
    const size_t size = static_cast<size_t>(t.record_size());
    // The two buffers are joined so that row k, counted over both, starts at k * size;
    // OneVersionCacheAnswer cuts its batches out of this run by that offset.
    std::vector<uint8_t> rows(t.fixed_rows(), t.fixed_rows() + t.fixed_count() * size);
    rows.insert(rows.end(), t.rows(), t.rows() + t.row_count() * size);
    return rows;
}

// Lists the fields that have values and skips the others. The field number therefore travels with
// each entry: if only fields 0 and 2 of three have values, the entries carry 0 and 2.
std::vector<AnswerDscEntry> AllDescriptors(const AnswerTable& t) {
    std::vector<AnswerDscEntry> entries;
    for (size_t i = 0; i < t.descriptors.size(); ++i) {
        if (t.descriptors[i].empty()) continue;
        AnswerDscEntry e;
        e.index = static_cast<uint32_t>(i);
        e.list = t.descriptors[i];
        entries.push_back(std::move(e));
    }
    return entries;
}

// The descriptor values of one day: for each field, its first value list of that date.
void AppendDayDscBlock(AnswerBytes* out, const AnswerTable& t, int32_t date) {
    const size_t mark = BeginBlock(out, ID_SDBTB_DAY_DSC);
    for (size_t f = 0; f < t.descriptors.size(); ++f)
        for (const AnswerDscValues& v : t.descriptors[f])
            if (v.date == date) {
                // The field number precedes its values because a field without a list for this
                // date writes nothing, so position alone would not identify it.
                PutUIntVar(out, static_cast<uint32_t>(f));
                AppendValueSeries(out, v);
                break;
            }
    EndBlock(out, mark);
}

}  // namespace

// Returns the bytes taken, 1 for the single zero byte that says nothing is held, or -1 for a
// broken pack. The pack is filled while reading and holds is set early, so after -1 its members
// mean nothing and the caller has to go by the return value.
int DecodeCachePack(const uint8_t* bytes, size_t length, CachePack* pack) {
    *pack = CachePack{};
    if (!bytes || length < 1) return -1;
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    if (*p == 0) return 1;
    if (*p++ != 1 || p >= end) return -1;
    pack->holds = true;
    pack->cache_type = static_cast<int8_t>(*p++);
    int n = zsql::DecodeInt64Var(p, end, &pack->cache_version);
    if (!n) return -1;
    p += n;
    // Reads one signed varint and moves p past it. A false result stops the || chains below at the
    // first broken value, leaving p on it.
    auto int_var = [&](int32_t* v) {
        if (!(n = zsql::DecodeIntVar(p, end, v))) return false;
        p += n;
        return true;
    };
    // The one-version types carry one data version and one run of rows, with no flag byte.
    if (pack->cache_type == kRowTableVersionDyn || pack->cache_type == kRowTableVersionAllHis) {
        if (!int_var(&pack->data_ver) || !int_var(&pack->begin_row) || !int_var(&pack->row_count)) return -1;
        return static_cast<int>(p - bytes);
    }
    if (pack->cache_type != kRowTableVersionDayHis || p >= end) return -1;
    pack->flags = *p++;
    // Bits 4 and 8 decide which parts follow, in this order: the current day, then the day list.
    // The other bits are kept in flags but do not change how the pack is read.
    if (pack->flags & 4) {
        if (!int_var(&pack->dyn_date) || !int_var(&pack->dyn_data_ver) || !int_var(&pack->dyn_first_row))
            return -1;
        if (!(n = zsql::DecodeUIntVar(p, end, &pack->dyn_items))) return -1;
        p += n;
    }
    if (pack->flags & 8) {
        if (p >= end) return -1;
        const uint8_t count = *p++;
        for (uint8_t i = 0; i < count; ++i) {
            int32_t date = 0, version = 0;
            if (!int_var(&date) || !int_var(&version)) return -1;
            pack->days.emplace_back(date, version);
        }
    }
    return static_cast<int>(p - bytes);
}

// Puts a cache head on a finished record: the request id is read back, the byte after it is handed
// to the new head, and the rest is copied. With a 2-byte id, byte 2 goes into the head and the
// copy starts at byte 3. A record with no readable id, or nothing after it, comes back as it was.
AnswerBytes WithCacheHead(const AnswerBytes& record, int8_t cache_type,
                          std::optional<int64_t> cache_version) {
    uint16_t req_id = 0;
    const uint8_t* p = record.data();
    const uint8_t* end = p + record.size();
    const int n = zsql::DecodeUInt16Var(p, end, &req_id);
    if (!n || p + n >= end) return record;
    AnswerBytes out;
    AppendCachedRecordHead(&out, req_id, cache_type, cache_version, p[n]);
    out.insert(out.end(), p + n + 1, end);
    return out;
}

// Answers with references to rows the query already holds. That needs the same cache type, cache
// version and data version; otherwise it returns nullopt and builds nothing.
std::optional<AnswerBytes> AnswerBuilder::OneVersionCacheAnswer(uint16_t req_id, const AnswerTable& table,
                                                                int8_t cache_type, int64_t cache_version,
                                                                const CachePack& pack) {
    if (cache_type != kRowTableVersionDyn && cache_type != kRowTableVersionAllHis) return std::nullopt;
    if (!pack.holds || pack.cache_type != cache_type || pack.cache_version != cache_version ||
        pack.data_ver != table.data_ver)
        return std::nullopt;
    if (cache_type == kRowTableVersionDyn && table.fixed_count()) return std::nullopt;
    const std::vector<uint8_t> rows = AllRows(table);
    const uint32_t total = table.fixed_count() + table.row_count();
    const size_t size = static_cast<size_t>(table.record_size());
    const int64_t cached_first = pack.begin_row;
    // Worked out in 64 bits so that a large first row plus the count cannot overflow. First row
    // 100 with 50 rows gives 100..149; a count of 0 puts the last row before the first.
    const int64_t cached_last = int64_t{pack.begin_row} + pack.row_count - 1;

    // The blocks are collected apart because their number is written ahead of them.
    AnswerBytes blocks;
    int block_count = 0;
    uint32_t i = 0;
    // Each turn takes the longest run of rows that are all cached or all not cached. With 100..149
    // cached and a table of 60 rows from 120, the first run is 30 cached rows, the second the 30
    // rows 150..179.
    while (i < total) {
        auto cached = [&](uint32_t k) {
            const int64_t row = table.begin_row + k;
            return pack.row_count > 0 && row >= cached_first && row <= cached_last;
        };
        const bool in_cache = cached(i);
        uint32_t j = i;
        while (j < total && cached(j) == in_cache) ++j;
        if (in_cache) {
            // A cached run is sent as its first row number and its length, without row data.
            const size_t mark = BeginBlock(&blocks, ID_SDBTB_CACHE_ROWS);
            PutUIntVar(&blocks, static_cast<uint32_t>(table.begin_row + i));
            PutUIntVar(&blocks, j - i);
            EndBlock(&blocks, mark);
        } else {
            AppendRecordBatch(&blocks, table.des(), rows.data() + i * size, j - i, options_.encoding);
        }
        ++block_count;
        i = j;
    }
    AnswerBytes payload;
    const std::vector<AnswerDscEntry> descriptors = AllDescriptors(table);
    if (!descriptors.empty()) AppendDscDataBlock(&payload, descriptors);
    // One byte is enough: the cached rows form a single interval, so there are at most three runs,
    // before, inside and after it.
    payload.push_back(static_cast<uint8_t>(block_count));
    PutUIntVar(&payload, total);
    PutIntVar(&payload, table.data_ver);
    if (cache_type == kRowTableVersionAllHis) PutUIntVar(&payload, table.row_count());
    payload.insert(payload.end(), blocks.begin(), blocks.end());

    // The nullopt returns all lie above this point, so a refused request leaves held_columns_
    // untouched.
    held_columns_.reset();
    AnswerBytes out = CacheData(req_id, cache_type, cache_version, HeadFor(table, true), payload);
    Hold(table);
    return out;
}

// Answers day by day: a history day the query holds in the same version is only named, others are
// sent whole, and the current day may be continued from the rows held. The fixed rows belong to
// the history days, the data rows to the current day.
std::optional<AnswerBytes> AnswerBuilder::DayCacheAnswer(uint16_t req_id, const AnswerTable& table,
                                                         int64_t cache_version, const CachePack& pack) {
    if (!pack.holds || pack.cache_type != kRowTableVersionDayHis || pack.cache_version != cache_version)
        return std::nullopt;
    const std::vector<DateInfo>& dates = table.dates;
    const uint32_t fixed = table.fixed_count();
    const uint32_t last = table.row_count();
    // When there are data rows, the last date entry describes them. This check keeps the unsigned
    // subtraction below from wrapping on an empty date list.
    if (dates.size() < (last ? 1u : 0u)) return std::nullopt;
    const size_t his_days = dates.size() - (last ? 1 : 0);
    const bool descriptors = table.descriptor_count() > 0;
    const size_t size = static_cast<size_t>(table.record_size());
    const int64_t begin = table.begin_row;

    AnswerBytes payload;
    PutUIntVar(&payload, static_cast<uint32_t>(his_days));
    PutUIntVar(&payload, fixed);
    PutUIntVar(&payload, last);
    for (size_t k = 0; k < his_days; ++k) {
        const DateInfo& d = dates[k];
        // Date and version must both match; a day held in another version is sent anew.
        const bool held = std::find(pack.days.begin(), pack.days.end(), std::make_pair(d.date, d.data_ver)) !=
                          pack.days.end();
        if (held) {
            payload.push_back(ID_SDBTB_CACHED_DAY);
            PutIntVar(&payload, d.date);
            continue;
        }
        // Turns a table row number into an offset within the fixed rows. With begin 100 and 50
        // fixed rows, a day starting at row 80 whose successor starts at 130 gets offsets 0 to 30;
        // the last history day runs to offset 50.
        auto clamp = [&](int64_t row) { return std::clamp<int64_t>(row - begin, 0, fixed); };
        const int64_t from = clamp(std::max<int64_t>(d.first_row, begin));
        const int64_t to = clamp(k + 1 < his_days ? dates[k + 1].first_row : begin + fixed);
        payload.push_back(ID_SDBTB_NEW_DAY);
        PutIntVar(&payload, d.data_ver);
        PutIntVar(&payload, d.date);
        // The day's own first row is written, even when the batch below starts later because the
        // table begins inside the day.
        PutUIntVar(&payload, static_cast<uint32_t>(d.first_row));
        AppendRecordBatch(&payload, table.des(), table.fixed_rows() + static_cast<size_t>(from) * size,
                          static_cast<uint32_t>(to > from ? to - from : 0), options_.encoding);
        if (descriptors) AppendDayDscBlock(&payload, table, d.date);
    }
    if (last) {
        const DateInfo& d = dates.back();
        // The held rows must be a prefix of this day: same date, version and first row, and no
        // more rows than the day has now.
        const bool reuse = (pack.flags & 4) && pack.dyn_date == d.date && pack.dyn_data_ver == d.data_ver &&
                           pack.dyn_first_row == d.first_row && pack.dyn_items <= last;
        // With 500 rows now and 480 held, the flags are 0x30 and the 20 rows from 480 on follow;
        // with all 500 held they are 0x10 and no batch follows. Without reuse they are 0x01 and
        // all rows are sent.
        uint8_t flags = reuse ? static_cast<uint8_t>(0x10 | (pack.dyn_items < last ? 0x20 : 0)) : 0x01;
        if (descriptors) flags |= 0x08;
        payload.push_back(flags);
        PutIntVar(&payload, d.data_ver);
        PutIntVar(&payload, d.date);
        PutUIntVar(&payload, static_cast<uint32_t>(d.first_row));
        const uint32_t from = reuse ? pack.dyn_items : 0;
        if (!reuse || from < last)
            AppendRecordBatch(&payload, table.des(), table.rows() + from * size, last - from,
                              options_.encoding);
        // Descriptor values go out even when all rows are reused, matching bit 0x08.
        if (descriptors) AppendDayDscBlock(&payload, table, d.date);
    }
    held_columns_.reset();
    AnswerBytes out = CacheData(req_id, kRowTableVersionDayHis, cache_version, HeadFor(table, true), payload);
    Hold(table);
    return out;
}

}  // namespace tables
