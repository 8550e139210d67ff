/*
 * Keeps a query's rows by day: finished days in days_, ascending by date, and the current day
 * apart in dyn_data_. Create must come first and leaves an empty row range; UpdateCache then
 * brings the version, the row range and the description block from which the record size is read.
 * Until that block is there, no day is accepted. Later updates merge days by date and data
 * version, and GetServerPack writes down what is held in the form DecodeCachePack reads.
 */
#include "tables/LocalCacheDayHis.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "net/MD5.h"
#include "tables/LocalCacheManager.h"
#include "tables/VarBytes.h"
#include "zsql/codec.h"

namespace tables {

namespace {


// In 64 bits, so the sum cannot overflow. A day without rows ends one before its start: first row
// 100 with 0 items gives 99.
int64_t LastRow(const OneDayData& d) {
    return int64_t{d.first_row} + d.items - 1;
}

// The pack's day count is one byte.
constexpr int kMaxListedDays = 255;

}  // namespace

// Picks, for each of the `count` fields, the first value list of the date and copies it into a new
// block that the caller owns. `data` must have `count` elements. Fields without that date keep the
// entry NewOneDayDsc made, so a block comes back even when no field matched.
OneDayDscData* CopyOneDayDsc(const DscData* data, int32_t count, int32_t date) {
    if (!data || count <= 0) return nullptr;
    OneDayDscData* d = NewOneDayDsc(date, count);
    if (!d) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t k = 0; k < data[i].count && data[i].items; ++k) {
            const DscDataItem& item = data[i].items[k];
            if (item.date != date) continue;
            OneDayDscEntry& e = d->entries[i];
            // Widened before multiplying, so that count times width does not wrap at 32 bits.
            const size_t bytes = size_t{item.count} * item.width;
            if (item.values && bytes && (e.values = static_cast<uint8_t*>(malloc(bytes)))) {
                memcpy(e.values, item.values, bytes);
                e.count = item.count;
            }
            e.attr_a = item.attr_a;
            e.width = item.width;
            e.attr_b = item.attr_b;
            break;
        }
    }
    return d;
}

LocalCacheDayHis::~LocalCacheDayHis() {
    for (OneDayData& d : days_) ReleaseDay(&d);
    if (dyn_data_) {
        ReleaseDay(dyn_data_);
        free(dyn_data_);
    }
}

bool LocalCacheDayHis::IncludeRange(int64_t first, int64_t last, int64_t begin, int64_t end) {
    return !(end > first && begin > last);
}

// The record size sits in the description block as four little-endian bytes at offset 8. A block
// shorter than its head gives 0, which Cacheable treats as not ready.
size_t LocalCacheDayHis::record_size() const {
    return meta_info_.size() >= kMetaBlockHead ? static_cast<size_t>(GetLE(meta_info_.data() + 8, 4)) : 0;
}

// A day with no rows is accepted without a buffer; rows without a buffer, or a negative count, are
// refused because the copies below rely on both.
bool LocalCacheDayHis::Cacheable(const OneDayData& day) const {
    return record_size() > 0 && day.items >= 0 && (day.items == 0 || day.records);
}

// Frees what the day points to but not the day itself: entries of days_ live in the vector, while
// dyn_data_ is allocated and needs its own free afterwards.
void LocalCacheDayHis::ReleaseDay(OneDayData* day) const {
    free(day->records);
    day->records = nullptr;
    ReleaseOneDayDsc(&day->desc_data_caches);
}

bool LocalCacheDayHis::Create(std::string query_text, std::string* key, int32_t cache_type,
                              int32_t table_kind) {
    key_ = ::HalvexClient::MD5Hex(query_text);
    // A data file left under this key by a one-version cache of the same text is stale now.
    const std::string path = LocalCacheManager::getInstance()->PathOf(key_);
    std::error_code ec;
    if (!path.empty() && std::filesystem::exists(path, ec)) remove(path.c_str());
    head_ = MakeCacheHead(cache_type, table_kind, 0);
    first_row_ = 0;
    // First row 0 and last row -1 mean an empty range, for which GetServerPack returns null.
    last_row_ = -1;
    // Must be looked up before the text is moved away on the next statement.
    limit_days_ = query_text.find("limit_days") != std::string::npos;
    query_text_ = std::move(query_text);
    if (key) *key = key_;
    return true;
}

// Copies the rows into a buffer of the target's own. Descriptor values are not touched here, so
// callers that need them set them separately.
void LocalCacheDayHis::CopyOneDayData(const OneDayData& source, OneDayData* target) const {
    target->data_ver = source.data_ver;
    target->first_row = source.first_row;
    target->date = source.date;
    const size_t bytes = static_cast<size_t>(source.items) * record_size();
    uint8_t* copy = bytes ? static_cast<uint8_t*>(malloc(bytes)) : nullptr;
    if (bytes && !copy) return;  // keeps what it held
    if (copy) memcpy(copy, source.records, bytes);
    // The old rows are freed only once the copy exists.
    free(target->records);
    target->records = copy;
    target->items = copy ? source.items : 0;
}

OneDayData* LocalCacheDayHis::CopyOneDayData(const OneDayData& source) const {
    // Zeroed memory matters: the copy below frees target->records, which has to be null in a new
    // day.
    auto* d = static_cast<OneDayData*>(calloc(1, sizeof(OneDayData)));
    if (d) CopyOneDayData(source, d);
    return d;
}

// Merges days into days_ by date. The same date and version is skipped, another version replaces
// the entry in place, and a new date is inserted where the ascending order stays intact. `dsc` is
// called only for days taken over, and the block it returns then belongs to the entry.
template <typename DscOf>
void LocalCacheDayHis::MergeDays(const OneDayData* days, int32_t count, DscOf dsc) {
    for (int32_t i = 0; i < count; ++i) {
        const OneDayData& in = days[i];
        if (!Cacheable(in)) continue;
        auto it = days_.begin();
        while (it != days_.end() && it->date < in.date) ++it;
        if (it != days_.end() && it->date == in.date) {
            if (it->data_ver == in.data_ver) continue;
            ReleaseOneDayDsc(&it->desc_data_caches);
            CopyOneDayData(in, &*it);
            it->desc_data_caches = dsc(in);
            continue;
        }
        OneDayData copy{};
        CopyOneDayData(in, &copy);
        copy.desc_data_caches = dsc(in);
        // The entry takes over the pointers of the local copy, which is therefore not released
        // here.
        days_.insert(it, copy);
    }
}

// Joins more rows of the current day to those held. Callers make sure that dyn_data_ exists and
// has the same date and data version, so equal row numbers mean equal rows.
void LocalCacheDayHis::MergeDynData(const OneDayData& day) {
    OneDayData& held = *dyn_data_;
    if (limit_days_) {
        if (day.items > held.items) CopyOneDayData(day, &held);
        return;
    }
    const int64_t hf = held.first_row, hl = LastRow(held);
    const int64_t sf = day.first_row, sl = LastRow(day);
    if (sf >= hf && sl <= hl) return;
    // Overlapping ranges become one. With 100..149 held and 140..169 coming in, `a` is the held
    // part and the result has 70 rows: 50 from `a`, then the 20 rows of `b` from its index 10 on.
    if (sf <= hl && sl >= hf) {
        const bool held_first = hf <= sf;
        const OneDayData& a = held_first ? held : day;
        const OneDayData& b = held_first ? day : held;
        const int64_t first = a.first_row;
        const int64_t last = LastRow(a) > LastRow(b) ? LastRow(a) : LastRow(b);
        const size_t size = record_size();
        const size_t rows = static_cast<size_t>(last - first + 1);
        // The extra byte keeps the request from ever being for zero bytes.
        auto* merged = static_cast<uint8_t*>(malloc(rows * size + 1));
        if (!merged) return;
        memcpy(merged, a.records, static_cast<size_t>(a.items) * size);
        if (LastRow(b) > LastRow(a)) {
            const int64_t from = LastRow(a) + 1 - b.first_row;
            memcpy(merged + static_cast<size_t>(a.items) * size, b.records + static_cast<size_t>(from) * size,
                   static_cast<size_t>(LastRow(b) - LastRow(a)) * size);
        }
        // Only now, since one of the two sources copied above is this buffer.
        free(held.records);
        held.records = merged;
        held.first_row = static_cast<int32_t>(first);
        held.items = static_cast<int32_t>(rows);
        return;
    }
    // Without a shared row the larger part wins. Ranges that merely touch, such as 0..49 and
    // 50..59, also end up here.
    if (held.items < day.items) CopyOneDayData(day, &held);
}

void LocalCacheDayHis::UpdateCache(const RowTableCacheInfo& info) {
    if (content_refs_ > 0 || info.head.cache_type != kRowTableVersionDayHis) return;
    if (!RecordDesIsCacheable(info.des, info.dsc_fields_num)) return;
    std::vector<uint8_t> meta = BuildMetaInfoBlock(info.des, info.dsc_fields_num);
    if (meta.empty()) return;
    // The description blocks are compared byte for byte, because rows stored under another layout
    // could not be read with the new record size.
    if (info.head.cache_version != head_.cache_version || meta != meta_info_) {
        // Another version or layout: nothing held can be reused.
        if (dyn_data_) {
            ReleaseDay(dyn_data_);
            free(dyn_data_);
            dyn_data_ = nullptr;
        }
        for (OneDayData& d : days_) ReleaseDay(&d);
        days_.clear();
        head_ = MakeCacheHead(info.head.cache_type, info.head.table_kind, info.head.cache_version);
        first_row_ = info.first_row;
        last_row_ = info.last_row;
        // Has to be in place before the days are looked at: Cacheable and the row copies take the
        // record size from it.
        meta_info_ = std::move(meta);
        dsc_fields_num_ = info.dsc_fields_num;
    }
    const DscData* day_dsc = info.day_dsc_data;
    const int32_t dsc_count = dsc_fields_num_;
    // More rows of the same day and version are merged and the descriptor values held stay.
    // Otherwise a full copy is made first, and the old day is released only if that succeeded.
    if (info.dyn_day && Cacheable(*info.dyn_day)) {
        has_dyn_ = true;
        if (dyn_data_ && dyn_data_->date == info.dyn_day->date &&
            dyn_data_->data_ver == info.dyn_day->data_ver) {
            MergeDynData(*info.dyn_day);
        } else {
            OneDayData* copy = CopyOneDayData(*info.dyn_day);
            if (copy) {
                if (day_dsc) copy->desc_data_caches = CopyOneDayDsc(day_dsc, dsc_count, copy->date);
                if (dyn_data_) {
                    ReleaseDay(dyn_data_);
                    free(dyn_data_);
                }
                dyn_data_ = copy;
            }
        }
    }
    if (info.days && info.day_count > 0)
        MergeDays(info.days, info.day_count, [&](const OneDayData& d) {
            return day_dsc ? CopyOneDayDsc(day_dsc, dsc_count, d.date) : nullptr;
        });
}

// The pointer leads into the vector and is good only until days_ changes next.
const OneDayData* LocalCacheDayHis::GetHisDayByDate(int32_t date) const {
    for (const OneDayData& d : days_)
        if (d.date == date) return &d;
    return nullptr;
}

const OneDayData* LocalCacheDayHis::GetDynHisDynData(int32_t date) const {
    return dyn_data_ && dyn_data_->date == date ? dyn_data_ : nullptr;
}

// Takes the descriptor values from the day itself, whereas UpdateCache picks them by date out of
// the answer's field lists.
void LocalCacheDayHis::UpdateDayHisOneDay(const OneDayData& day) {
    MergeDays(&day, 1, [](const OneDayData& d) { return CopyOneDayDscData(d.desc_data_caches); });
}

void LocalCacheDayHis::UpdateDayHisDynDay(const OneDayData& day) {
    if (!Cacheable(day)) return;
    if (dyn_data_ && dyn_data_->data_ver == day.data_ver && dyn_data_->date == day.date) {
        MergeDynData(day);
        return;
    }
    OneDayData* copy = CopyOneDayData(day);
    if (!copy) return;
    copy->desc_data_caches = CopyOneDayDscData(day.desc_data_caches);
    if (dyn_data_) {
        ReleaseDay(dyn_data_);
        free(dyn_data_);
    }
    dyn_data_ = copy;
}

// Layout: the byte 1, the cache type, the cache version and a flag byte, then the current day if
// bit 4 is set and a counted day list if bit 8 is set. The caller frees the result; null means
// there is nothing to offer.
uint8_t* LocalCacheDayHis::GetServerPack(RangeInfo range, int32_t, uint32_t* length) {
    *length = 0;
    if (last_row_ < first_row_ || meta_info_.empty()) return nullptr;
    std::vector<uint8_t> pack;
    pack.push_back(1);
    pack.push_back(static_cast<uint8_t>(head_.cache_type));
    PutInt64Var(&pack, head_.cache_version);
    // Remembered as an index, since the flags are known only at the end and the vector may move
    // its storage as it grows.
    const size_t flags_at = pack.size();
    pack.push_back(0);
    uint8_t flags = 0;
    auto write_dyn = [&]() {
        flags |= 4;
        PutIntVar(&pack, dyn_data_->date);
        PutIntVar(&pack, dyn_data_->data_ver);
        PutIntVar(&pack, dyn_data_->first_row);
        PutUIntVar(&pack, static_cast<uint32_t>(dyn_data_->items));
    };
    auto write_day = [&](const OneDayData& d) {
        PutIntVar(&pack, d.date);
        PutIntVar(&pack, d.data_ver);
    };
    size_t count_at = 0;
    int written = 0;
    if (range.kind == kRangeRows) {
        flags |= 1;
        int64_t begin = range.begin, end = range.end;
        // Negative rows count back from the end: with last row 999, -10 becomes 990 and -1 becomes
        // 999.
        if (begin < 0) begin += int64_t{last_row_} + 1;
        if (end < 0) end += int64_t{last_row_} + 1;
        if (end < begin) std::swap(begin, end);
        if (!IncludeRange(first_row_, last_row_, begin, end)) return nullptr;
        if (dyn_data_ && IncludeRange(dyn_data_->first_row, LastRow(*dyn_data_), begin, end)) write_dyn();
        count_at = pack.size();
        pack.push_back(0);
        for (const OneDayData& d : days_) {
            if (written == kMaxListedDays) break;
            if (IncludeRange(d.first_row, LastRow(d), begin, end)) {
                write_day(d);
                ++written;
            } else if (written) {
                // The days listed form one run, so the first miss after a hit ends the search.
                break;
            }
        }
    } else if (range.kind == kRangeDaysBack || range.kind == kRangeFromDate) {
        flags |= 2;
        int64_t n = 0;
        if (range.kind == kRangeFromDate) {
            for (const OneDayData& d : days_) {
                if (d.date < range.begin) break;
                ++n;
            }
        } else {
            // The sign is ignored: 5 and -5 both ask for five days. Widening first keeps the
            // negation valid for the smallest 32-bit value.
            n = range.begin < 0 ? -int64_t{range.begin} : range.begin;
        }
        if (dyn_data_) {
            write_dyn();
            // The current day uses up one of the days asked for, so 5 leaves 4 from days_. A count
            // that drops below zero simply lists none.
            if (range.kind == kRangeDaysBack) --n;
        }
        count_at = pack.size();
        pack.push_back(0);
        for (const OneDayData& d : days_) {
            if (written >= n || written == kMaxListedDays) break;
            write_day(d);
            ++written;
        }
    } else {
        return nullptr;
    }
    if (written) {
        flags |= 8;
        pack[count_at] = static_cast<uint8_t>(written);
    } else {
        // Without bit 8 the reader expects no count byte, so the one reserved is taken out again.
        pack.erase(pack.begin() + static_cast<ptrdiff_t>(count_at));
    }
    pack[flags_at] = flags;
    auto* out = static_cast<uint8_t*>(malloc(pack.size()));
    if (!out) return nullptr;
    memcpy(out, pack.data(), pack.size());
    *length = static_cast<uint32_t>(pack.size());
    return out;
}

}  // namespace tables
