// The query's side of the local cache: binding by query text, the range request for the server,
// handing live answers to the cache, and rebuilding a table from a cache answer (kind 8) that carries
// only what the cache lacks.
#include <cstdlib>
#include <cstring>

#include "tables/AnswerFormat.h"
#include "tables/CSqlEngineClientImp.h"
#include "tables/LocalCacheManager.h"
#include "tables/LocalCacheOneVersion.h"
#include "tables/RowBuffer.h"
#include "tables/TableCodec.h"
#include "zsql/codec.h"
#include "zsql/splitter.h"

namespace tables {

namespace {

// The flag is cleared here but never set, so one flag can gather several conversions and be tested
// once at the end. The returned number is meaningful only while the flag is still true.
int32_t ToInt32(int64_t v, bool* ok) {
    if (v > INT32_MAX || v < INT32_MIN) *ok = false;
    return static_cast<int32_t>(v);
}

void FreeDays(std::vector<OneDayDscData*>* days) {
    for (OneDayDscData*& d : *days) ReleaseOneDayDsc(&d);
    days->clear();
}

}  // namespace

// Without a statement the cache is looked up with empty options and range_ keeps the value it had.
// The lookup also fills cache_key_.
void CSqlEngineClientImp::BindCache(zsql::splitter_s* statement) {
    const char* options = statement ? zsql::splitter_get_cache(statement) : nullptr;
    cache_proxy_ = LocalCacheManager::getInstance()->CreateOrGetLocalCacheBySql(
        sql_text_, options ? options : "", &cache_key_);
    if (statement) ParseQueryRange(statement, &range_);
}

// The flag pairs this with the single AddPushRefs made per binding, so calling it twice gives back
// one reference, not two.
void CSqlEngineClientImp::ReleasePushRef() {
    if (cache_proxy_ && push_ref_added_) cache_proxy_->ReleasePushRefs();
    push_ref_added_ = false;
}

void CSqlEngineClientImp::GiveBackContent() {
    if (cache_proxy_ && content_ref_held_) cache_proxy_->ReleaseCacheContent();
    content_ref_held_ = false;
}

// Both references are given back through cache_proxy_, so this must happen before the pointer is
// reset. Afterwards the flags would be cleared with the counts still raised.
void CSqlEngineClientImp::DropCacheBinding() {
    ReleasePushRef();
    GiveBackContent();
    cache_proxy_.reset();
}

uint8_t* CSqlEngineClientImp::TakeCacheRequest(int* length) {
    *length = 0;
    // A request is handed out once per pending flag. Without one the caller gets null and a length
    // of 0.
    if (!cache_request_pending_ || !cache_proxy_) return nullptr;
    // One pack is outstanding at a time: a newer one supersedes the reference of the last.
    GiveBackContent();
    uint32_t n = 0;
    bool taken = false;
    // The proxy reports through taken whether this pack holds a content reference. Storing that
    // answer lets GiveBackContent release exactly what was taken.
    uint8_t* pack = cache_proxy_->GetServerPack(range_, req_id_, &n, &taken);
    content_ref_held_ = taken;
    cache_request_pending_ = false;
    *length = static_cast<int>(n);
    return pack;
}

// Fills the table directly from a stored one-version cache, without a server answer. Everything
// that can fail works on local variables first, so a false return leaves the previous binding and
// answer untouched.
bool CSqlEngineClientImp::LoadFromCache(const std::shared_ptr<LocalCacheProxy>& cache, const char* text,
                                        uint32_t first_row, uint32_t row_count, int32_t total_rows) {
    int32_t model = 0, kind = 0, dsc_count = 0;
    RecordDesInfo des{};
    if (!cache || !cache->GetMeta(&model, &kind, &dsc_count, &des)) return false;
    const size_t size = static_cast<size_t>(des.record_size);
    // At least one record is allocated, so an empty window still has a non-null buffer and a null
    // pointer can only mean that memory ran out.
    auto* rows = static_cast<uint8_t*>(calloc(row_count ? row_count : 1, size));
    DscData* dsc =
        dsc_count ? static_cast<DscData*>(calloc(static_cast<size_t>(dsc_count), sizeof(DscData))) : nullptr;
    if (!rows || (dsc_count && !dsc) || !cache->GetOneVersionRowRange(rows, first_row, row_count) ||
        (dsc && cache->GetOneVersionDscData(dsc, dsc_count) != dsc_count)) {
        // The array came zeroed from calloc, so releasing all entries also covers those that were
        // not filled before the failure. The field list in des belongs to this method until it is
        // stored in des_info_, hence the free below.
        for (int32_t i = 0; dsc && i < dsc_count; ++i) ReleaseDscData(&dsc[i]);
        free(dsc);
        free(rows);
        free(des.fields);
        return false;
    }
    // References taken on another cache must go back to that cache before the pointer is replaced.
    // Reloading from the same cache keeps them and their flags.
    if (cache_proxy_ != cache) DropCacheBinding();
    cache_request_pending_ = true;
    cache_proxy_ = cache;
    cache_key_ = cache->key();
    sql_text_ = text ? text : "";
    // The old answer is let go before the new pointers are stored over it. From here on nothing
    // can fail, and the object takes over rows, dsc and the field list.
    ReleaseAnswer();
    meta_changed_ = false;
    model_type_ = model;
    table_kind_ = kind;
    dsc_fields_num_ = dsc_count;
    des_info_ = des;
    dsc_data_ = dsc;
    if (const LocalCacheOneVersion* one = cache->one_version()) data_ver_ = one->file_head().data_ver;
    initialized_ = true;
    window_records_ = row_count;
    // The total as given is kept beside the capped one, which is what the other methods here work
    // with.
    claimed_total_records_ = total_rows;
    total_records_ = CappedTotal(total_rows);
    begin_row_ = first_row;
    // The end row is inclusive: first row 100 with 50 rows gives 149. An empty window gives 99,
    // one before its start, and the 64-bit sum keeps this from wrapping.
    end_row_ = int64_t{first_row} + row_count - 1;
    last_buffer_records_ = row_count;
    last_buffer_ = rows;
    update_status_ = kUpdateChanged;
    return true;
}

// Describes the current answer to the cache according to the cache type. The info merely points
// into this object's buffers; nothing is copied here. An answer in the column model is not stored,
// but still gets its push reference at the end.
void CSqlEngineClientImp::UpdateLocalCache() {
    if (cache_type_ == kCacheNone || cache_type_ == kCacheNotStored || !cache_proxy_) return;
    if (des_info_.fields && model_type_ != kModelColumn) {
        RowTableCacheInfo info;
        info.head = MakeCacheHead(cache_type_, table_kind_, cache_version_);
        info.des = des_info_;
        info.dsc_fields_num = dsc_fields_num_;
        bool ok = true;
        const bool series = model_type_ == kModelSeries;
        // The day list and the dynamic day are declared outside the switch because info keeps
        // pointers to them until UpdateCache has run.
        std::vector<OneDayData> days;
        OneDayData dyn{};
        switch (cache_type_) {
            case kRowTableVersionDyn:
            case kRowTableVersionAllHis: {
                info.first_row = ToInt32(begin_row_, &ok);
                info.data_ver = data_ver_;
                info.total_rows = ToInt32(total_records_, &ok);
                info.dsc_data = dsc_data_;
                int64_t last;
                uint32_t held;
                if (cache_type_ == kRowTableVersionDyn) {
                    // Rows of a one-version table are data rows only; one with fixed rows is not kept.
                    ok = ok && fixed_buffer_records_ == 0;
                    // In the series model the last row is left out of the stored range: rows 0 to
                    // 99 are stored as 0 to 98.
                    last = end_row_ - (series ? 1 : 0);
                    info.rows = last_buffer_;
                    held = last_buffer_records_;
                } else {
                    // Just the history part is stored. With an end row of 999 and 50 rows in the
                    // last buffer, the stored range ends at 949.
                    last = end_row_ - last_buffer_records_;
                    info.rows = fixed_buffer_;
                    held = fixed_buffer_records_;
                }
                info.last_row = ToInt32(last, &ok);
                // The range derived from row numbers must not claim more rows than the buffer
                // holds, or the cache would be told to read past its end.
                ok = ok && CacheInfoRowCount(info.first_row, info.last_row) <= held;
                break;
            }
            case kRowTableVersionDayHis: {
                info.first_row = ToInt32(begin_row_, &ok);
                info.last_row = ToInt32(end_row_, &ok);
                info.day_dsc_data = dsc_data_;
                size_t d = date_info_.size();
                const size_t size = static_cast<size_t>(des_info_.record_size);
                // When there are dynamic rows, the last date entry describes them. It is taken off
                // the count here so that the loop below sees history days alone.
                if (last_buffer_records_ && last_buffer_ && d) {
                    const DateInfo& e = date_info_[d - 1];
                    // As in the one-version case, a series gives up its last row: 240 buffered
                    // rows become 239 stored ones.
                    const uint32_t items = last_buffer_records_ - (series ? 1 : 0);
                    dyn = OneDayData{e.data_ver,   e.first_row, e.date, static_cast<int32_t>(items),
                                     last_buffer_, nullptr};
                    info.dyn_day = &dyn;
                    --d;
                }
                if (fixed_buffer_records_ && fixed_buffer_ && d) {
                    size_t i = 0;
                    int64_t r = 0;
                    // A first day that is cut off by the window is skipped, and r moves to the
                    // record where the second day starts. With begin row 420 and a second day
                    // starting at row 500, that is record 80. If it is the sole history day, the
                    // loop does not run.
                    if (date_info_[0].partial & 1) {
                        i = 1;
                        r = d < 2 ? fixed_buffer_records_ : date_info_[1].first_row - begin_row_;
                    }
                    for (; i < d; ++i) {
                        const DateInfo& e = date_info_[i];
                        int64_t n;
                        if (i + 1 < d) {
                            // A day's length comes from where the next one starts. The last
                            // history day has no successor, so it runs to the end of the history
                            // rows: begin row 420 plus 300 records minus a first row of 600 gives
                            // 120.
                            n = int64_t{date_info_[i + 1].first_row} - e.first_row;
                        } else {
                            // A last history day that is incomplete would be stored as if it were
                            // whole, so it is left out.
                            if (e.partial & 1) break;
                            n = begin_row_ + fixed_buffer_records_ - e.first_row;
                        }
                        // Days that do not lie within the history rows are not stored.
                        if (r < 0 || n < 0 || r + n > fixed_buffer_records_) break;
                        days.push_back(OneDayData{e.data_ver, e.first_row, e.date, static_cast<int32_t>(n),
                                                  fixed_buffer_ + static_cast<size_t>(r) * size, nullptr});
                        r += n;
                    }
                }
                info.day_count = static_cast<int32_t>(days.size());
                info.days = days.data();
                break;
            }
            default:
                ok = false;
        }
        if (ok) cache_proxy_->UpdateCache(info);
    }
    // This stands outside the storing branch: the reference is taken once per binding even if
    // nothing could be stored, and ReleasePushRef returns it.
    if (!push_ref_added_) {
        cache_proxy_->AddPushRefs();
        push_ref_added_ = true;
    }
}

// ---------------------------------------------------------------------------------------------------
// Cache answers

bool CSqlEngineClientImp::HandleCacheAnswer(const uint8_t* bytes, const uint8_t* end) {
    // The answer carries only differences, so without a bound cache there is nothing to complete
    // it with.
    if (!cache_proxy_) return false;
    ReleaseAnswer();
    meta_changed_ = false;
    int32_t model = 0, kind = 0, dsc_count = 0;
    RecordDesInfo des{};
    // Model, kind and field layout come from the cache, not from the answer. That is why an answer
    // head announcing metadata of its own is rejected further down.
    if (!cache_proxy_->GetMeta(&model, &kind, &dsc_count, &des)) return false;
    model_type_ = model;
    table_kind_ = kind;
    dsc_fields_num_ = dsc_count;
    des_info_ = des;
    initialized_ = true;
    // An answer with no body is a success that leaves the table with just the description taken
    // from the cache.
    if (bytes >= end) return true;
    if (dsc_count) {
        dsc_data_ = static_cast<DscData*>(calloc(static_cast<size_t>(dsc_count), sizeof(DscData)));
        if (!dsc_data_) return false;
    }
    const uint8_t* p = bytes;
    uint32_t meta_length = 0;
    int n = DecompressAnswerHead(p, end, &meta_length);
    if (n < 0 || meta_length) return false;
    p += n;
    switch (cache_type_) {
        case kRowTableVersionDyn:
        case kRowTableVersionAllHis:
            // The body must be consumed to the last byte. An error return of -1 fails the same
            // comparison.
            return DecompressOneVersionCache(p, end) == end - p;
        case kRowTableVersionDayHis: {
            uint32_t his_days = 0, fixed = 0, last = 0;
            if (!(n = zsql::DecodeUIntVar(p, end, &his_days))) return false;
            p += n;
            if (!(n = zsql::DecodeUIntVar(p, end, &fixed))) return false;
            p += n;
            if (!(n = zsql::DecodeUIntVar(p, end, &last))) return false;
            p += n;
            // There must be one date entry per history day, plus one if dynamic rows follow: 4
            // history days and 30 dynamic rows need 5 entries. DecompressDayCacheHis relies on
            // this when it reads the first entry.
            if (uint64_t{his_days} + (last ? 1 : 0) != date_info_.size()) return false;
            const size_t size = static_cast<size_t>(des_info_.record_size);
            // The size is checked in 64 bits before anything is reserved, because both counts come
            // straight from the answer.
            if ((uint64_t{fixed} + last) * size > RowBuffer::kMaxBytes) return false;
            std::vector<OneDayDscData*> days;
            // The history buffer is reserved with room for the dynamic rows as well, and
            // fixed_buffer_capacity_ must say the same: 900 history and 100 dynamic rows give a
            // capacity of 1000.
            RowBuffer history(size, fixed + last);
            RowBuffer dynamic(size, last);
            if (his_days) {
                if (!history.Reserve(fixed + last)) return false;
                if ((n = DecompressDayCacheHis(&history, his_days, fixed, p, end, &days)) < 0) {
                    FreeDays(&days);
                    return false;
                }
                p += n;
            }
            if (last) {
                // DecompressDayCacheDyn takes the number of rows it has to produce from this
                // buffer's capacity, so the buffer is made for exactly that many.
                if (!dynamic.Reserve(last) || (n = DecompressDayCacheDyn(&dynamic, p, end, &days)) < 0) {
                    FreeDays(&days);
                    return false;
                }
                p += n;
            }
            // Building moves the value series out of the day list, so the list is freed afterwards
            // in either case and releases just what was not moved.
            const bool built = days.empty() || BuildDscDataFromDays(&days);
            FreeDays(&days);
            if (!built || p != end) return false;
            // The buffers pass to the object only after the whole answer has been checked. Until
            // then the local RowBuffers own them, and a failure leaves no half-filled rows behind.
            if (his_days) {
                fixed_buffer_records_ = fixed;
                fixed_buffer_capacity_ = fixed + last;
                fixed_buffer_ = history.Take();
            }
            if (last) {
                last_buffer_records_ = last;
                last_buffer_ = dynamic.Take();
            }
            return true;
        }
        default:
            return p == end;
    }
}

// Reads, in order, an optional description block, the block count, row count and version, a tail
// count for the all-history type, and then the row blocks. Blocks bring new rows or name a range
// of cached ones, and are joined in the order they arrive. Returns the bytes consumed, or -1.
int CSqlEngineClientImp::DecompressOneVersionCache(const uint8_t* bytes, const uint8_t* end) {
    const uint8_t* p = bytes;
    int n = 0;
    bool dsc_from_answer = false;
    if (dsc_fields_num_ && end - p > 1) {
        if ((n = DecompressDscDataBlock(p, end)) < 0) return -1;
        dsc_from_answer = n > 0;
        p += n;
    }
    // An answer without a description block means the cached description still holds. It must
    // cover all the fields, otherwise the answer cannot be rebuilt.
    if (dsc_fields_num_ && !dsc_from_answer &&
        cache_proxy_->GetOneVersionDscData(dsc_data_, dsc_fields_num_) != dsc_fields_num_)
        return -1;
    if (p >= end) return -1;
    const int8_t blocks = static_cast<int8_t>(*p++);
    uint32_t rows = 0, tail = 0;
    int32_t version = 0;
    if (!(n = zsql::DecodeUIntVar(p, end, &rows))) return -1;
    p += n;
    if (!(n = zsql::DecodeIntVar(p, end, &version))) return -1;
    p += n;
    // The tail is the number of rows at the end that go to the last buffer. Refusing a tail larger
    // than the row count keeps the later subtraction from wrapping.
    if (cache_type_ == kRowTableVersionAllHis) {
        if (!(n = zsql::DecodeUIntVar(p, end, &tail)) || tail > rows) return -1;
        p += n;
    }
    const size_t size = static_cast<size_t>(des_info_.record_size);
    if (uint64_t{rows} * size > RowBuffer::kMaxBytes) return -1;
    RowBuffer buffer(size, rows);
    if (!buffer.Reserve(rows)) return -1;
    for (int read = 0; read < blocks && end - p >= 2; ++read) {
        // The length counts the whole block including its tag and length bytes. It is checked
        // before any pointer is formed from it, and zero is refused because it would not advance.
        const uint32_t length = GetLen(p, end);
        if (!length || length > static_cast<uint64_t>(end - p)) return -1;
        const uint8_t* body = p + 1 + BlockLengthBytes(*p);
        const uint8_t* block_end = p + length;
        if (*p == ID_SDBTB_NEW_MULTI || *p == ID_SDBTB_NEW_MULTI_BIG) {
            uint32_t count = 0;
            if (DecompressRecordBatch(&buffer, body, block_end, &count) != block_end - body) return -1;
        } else if (*p == ID_SDBTB_CACHE_ROWS) {
            uint32_t first = 0, count = 0;
            const uint8_t* q = body;
            if (!(n = zsql::DecodeUIntVar(q, block_end, &first))) return -1;
            q += n;
            if (!(n = zsql::DecodeUIntVar(q, block_end, &count))) return -1;
            q += n;
            const uint32_t at = buffer.count();
            // The sum is made in 64 bits before the cache writes into the buffer. With 600 rows
            // present and 1000 announced, a range of 401 is refused.
            if (q != block_end || uint64_t{at} + count > rows ||
                !cache_proxy_->GetOneVersionRowRange(buffer.row(at), first, count))
                return -1;
            // The cache writes straight into the row memory, so the count is moved by hand. The
            // next block appends after these rows.
            buffer.set_count(at + count);
        } else {
            return -1;
        }
        p = block_end;
    }
    if (cache_type_ == kRowTableVersionAllHis) {
        // The rebuilt rows are split in two: 1000 rows with a tail of 50 leave 950 as history, and
        // the 50 are copied to a buffer of their own. The copy must come before Take gives the
        // memory away.
        const uint32_t history = rows - tail;
        auto* data = static_cast<uint8_t*>(malloc(tail ? tail * size : 1));
        if (!data) return -1;
        if (tail) memcpy(data, buffer.row(history), tail * size);
        fixed_buffer_ = buffer.Take();
        fixed_buffer_records_ = history;
        fixed_buffer_capacity_ = rows;
        last_buffer_ = data;
        last_buffer_records_ = tail;
    } else {
        last_buffer_ = buffer.Take();
        last_buffer_records_ = rows;
    }

    // The cache takes the rebuilt table at once.
    RowTableCacheInfo info;
    info.head = MakeCacheHead(cache_type_, table_kind_, cache_version_);
    info.des = des_info_;
    info.dsc_fields_num = dsc_fields_num_;
    // The version is the one the answer brought, so that the cache records the state it has just
    // been completed to.
    info.data_ver = version;
    bool ok = true;
    info.total_rows = ToInt32(total_records_, &ok);
    info.first_row = ToInt32(begin_row_, &ok);
    // The stored range leaves out the same rows as in UpdateLocalCache: the tail for the
    // all-history type, or the last row of a series.
    const int64_t last = cache_type_ == kRowTableVersionAllHis
                             ? end_row_ - tail
                             : end_row_ - (model_type_ == kModelSeries ? 1 : 0);
    info.last_row = ToInt32(last, &ok);
    info.dsc_data = dsc_data_;
    int count = 0;
    info.rows = GetRecords(&count);
    // If the range does not fit the rows, the cache is simply not updated. The rebuilt table stays
    // valid and the answer still succeeds.
    if (ok && info.rows && CacheInfoRowCount(info.first_row, info.last_row) <= count)
        cache_proxy_->UpdateCache(info);
    if (!push_ref_added_) {
        cache_proxy_->AddPushRefs();
        push_ref_added_ = true;
    }
    return static_cast<int>(p - bytes);
}

// Reads one block of new rows into the buffer and returns its full length, tag included. Callers
// that have copied cached rows in by hand set the buffer's count first, since that decides where
// the new rows land.
int CSqlEngineClientImp::DeCompressMultiNewC(RowBuffer* rows, const uint8_t* p, const uint8_t* end,
                                             uint32_t* count) {
    *count = 0;
    if (p >= end || (*p != ID_SDBTB_NEW_MULTI && *p != ID_SDBTB_NEW_MULTI_BIG)) return -1;
    const uint32_t length = GetLen(p, end);
    if (!length || length > static_cast<uint64_t>(end - p)) return -1;
    const uint8_t* body = p + 1 + BlockLengthBytes(*p);
    if (DecompressRecordBatch(rows, body, p + length, count) != p + length - body) return -1;
    return static_cast<int>(length);
}

// The block is optional: any other tag returns 0 with a null result and consumes nothing, while -1
// means a damaged block. On success the caller owns the result.
int CSqlEngineClientImp::DecompressOneDayDscData(const uint8_t* p, const uint8_t* end, OneDayDscData** out) {
    *out = nullptr;
    if (p >= end || *p != ID_SDBTB_DAY_DSC) return 0;
    const uint32_t length = GetLen(p, end);
    if (!length || length > static_cast<uint64_t>(end - p)) return -1;
    const uint8_t* q = p + 1 + BlockLengthBytes(*p);
    const uint8_t* block_end = p + length;
    OneDayDscData* day = NewOneDayDsc(0, dsc_fields_num_);
    if (!day) return -1;
    auto fail = [&]() {
        ReleaseOneDayDsc(&day);
        return -1;
    };
    // Series carry their field index, so they may come in any order and fields may be missing.
    for (int32_t read = 0; q < block_end && read < dsc_fields_num_; ++read) {
        uint32_t index = 0, size = 0;
        int n = zsql::DecodeUIntVar(q, block_end, &index);
        if (!n || index >= static_cast<uint32_t>(dsc_fields_num_)) return fail();
        q += n;
        // The position has not yet moved past the size itself, so its n bytes are subtracted from
        // what is left.
        if (!(n = zsql::DecodeUIntVar(q, block_end, &size)) ||
            size > static_cast<uint64_t>(block_end - q - n))
            return fail();
        q += n;
        ValueSeries s{};
        // The series must fill its announced size exactly. Its values are not yet part of the day,
        // so the day's release would miss them and they are freed here.
        if (size == 0 || DeCompressValueSeries(q, q + size, -1, &s) != static_cast<int>(size)) {
            free(s.values);
            return fail();
        }
        q += size;
        OneDayDscEntry& e = day->entries[index];
        // If a field index comes twice, the later series replaces the earlier one, whose values
        // must be freed first.
        free(e.values);
        e = OneDayDscEntry{s.count, s.values, s.type, s.width, static_cast<int32_t>(s.extra2)};
        day->date = static_cast<int32_t>(s.extra1);
    }
    *out = day;
    return static_cast<int>(length);
}

// Turns the list by day into a list by field: entry f of each day becomes one item of
// dsc_data_[f], in day order. Values are moved, not copied. Null days are allowed and contribute
// nothing.
bool CSqlEngineClientImp::BuildDscDataFromDays(std::vector<OneDayDscData*>* days) {
    if (!dsc_data_ || !dsc_fields_num_) return true;
    // All days are checked before the first old description is released, so a mismatch changes
    // nothing.
    for (const OneDayDscData* d : *days)
        if (d && d->count != dsc_fields_num_) return false;
    for (int32_t f = 0; f < dsc_fields_num_; ++f) {
        DscData& data = dsc_data_[f];
        ReleaseDscData(&data);
        data = DscData{};
        for (OneDayDscData* d : *days) {
            if (!d) continue;
            OneDayDscEntry& e = d->entries[f];
            if (!e.count || !e.values) continue;
            if (!data.items) {
                // There is room for one item per day, which is the most a field can collect. Days
                // without values are skipped, so the count may be lower: 5 days with 2 empty ones
                // give 3 items.
                data.items = static_cast<DscDataItem*>(calloc(days->size(), sizeof(DscDataItem)));
                if (!data.items) return false;
            }
            data.items[data.count++] = DscDataItem{e.count, e.values, d->date, e.attr_a, e.width, e.attr_b};
            // The item now owns the values. Clearing the pointer keeps the later release of the
            // day from freeing them a second time.
            e.values = nullptr;
            e.count = 0;
        }
    }
    return true;
}

// Rebuilds the history rows day by day, taking each from the cache or from the answer, as its tag
// says. c counts the rows placed so far. On failure the caller frees what has been added to days.
int CSqlEngineClientImp::DecompressDayCacheHis(RowBuffer* rows, uint32_t his_days, uint32_t fixed,
                                               const uint8_t* bytes, const uint8_t* end,
                                               std::vector<OneDayDscData*>* days) {
    const uint8_t* p = bytes;
    const size_t size = static_cast<size_t>(des_info_.record_size);
    uint32_t c = 0;
    int n = 0;
    for (uint32_t day = 0; day < his_days;) {
        // Each pass consumes at least one byte, so skipped bytes cannot loop forever: data that
        // ends before his_days days were found fails here.
        if (p >= end) return -1;
        const uint8_t tag = *p++;
        const bool first = day == 0;
        const bool last = day + 1 == his_days;
        if (tag == ID_SDBTB_CACHED_DAY) {
            int32_t date = 0;
            if (!(n = zsql::DecodeIntVar(p, end, &date))) return -1;
            p += n;
            const OneDayData* cached = cache_proxy_->GetHisDayByDate(date);
            if (!cached) return -1;
            int64_t from = 0;
            int64_t take = cached->items;
            if (first) {
                // The window may begin inside the first day. With begin row 420, a day starting at
                // row 400 and 100 cached rows, 20 are skipped and 80 taken. The cap at fixed also
                // covers a window that ends in the same day.
                from = begin_row_ - date_info_[0].first_row;
                if (from < 0) return -1;
                take = cached->items - from;
                if (take > fixed) take = fixed;
            } else if (last) {
                // The last day is cut to the room left: with 300 rows in all and 180 placed, a
                // cached day of 240 gives 120. Days in between are not cut and fail the check
                // below if they do not fit.
                if (take > int64_t{fixed} - c) take = int64_t{fixed} - c;
            }
            if (take < 0) take = 0;
            if (c + take > fixed) return -1;
            if (take)
                memcpy(rows->row(c), cached->records + static_cast<size_t>(from) * size,
                       static_cast<size_t>(take) * size);
            c += static_cast<uint32_t>(take);
            if (dsc_fields_num_) {
                if (!cached->desc_data_caches) return -1;
                // A copy is needed because BuildDscDataFromDays moves the values out of this list,
                // and the cache must keep its own.
                days->push_back(CopyOneDayDscData(cached->desc_data_caches));
            }
        } else if (tag == ID_SDBTB_NEW_DAY) {
            OneDayData record{};
            uint32_t first_row = 0;
            if (!(n = zsql::DecodeIntVar(p, end, &record.data_ver))) return -1;
            p += n;
            if (!(n = zsql::DecodeIntVar(p, end, &record.date))) return -1;
            p += n;
            if (!(n = zsql::DecodeUIntVar(p, end, &first_row))) return -1;
            p += n;
            record.first_row = static_cast<int32_t>(first_row);
            // Rows copied from cached days do not move the buffer's count, so it is set here to
            // make the new rows follow them.
            rows->set_count(c);
            uint32_t count = 0;
            if ((n = DeCompressMultiNewC(rows, p, end, &count)) < 0 || c + count > fixed) return -1;
            p += n;
            record.items = static_cast<int32_t>(count);
            record.records = rows->row(c);
            c += count;
            if (dsc_fields_num_) {
                OneDayDscData* dsc = nullptr;
                if ((n = DecompressOneDayDscData(p, end, &dsc)) < 0) return -1;
                p += n;
                // A day without a description block still adds its null entry, which
                // BuildDscDataFromDays skips.
                days->push_back(dsc);
                record.desc_data_caches = dsc;
            }
            // A partial first day is not a whole day the cache could serve later.
            if (!(first && his_days > 1 && (date_info_[0].partial & 1)))
                cache_proxy_->UpdateDayHisOneDay(record);
        } else {
            continue;  // any other byte is skipped
        }
        ++day;
    }
    return static_cast<int>(p - bytes);
}

// Rebuilds the dynamic day as its flag byte directs. 0x10 starts from the whole cached day, and
// 0x20 appends new rows to it. Otherwise 0x01, 0x02 and 0x04 give new rows, a cached range and
// more new rows, in that order. 0x08 announces a description block.
int CSqlEngineClientImp::DecompressDayCacheDyn(RowBuffer* rows, const uint8_t* bytes, const uint8_t* end,
                                               std::vector<OneDayDscData*>* days) {
    const uint8_t* p = bytes;
    const uint32_t wanted = rows->capacity();
    const size_t size = static_cast<size_t>(des_info_.record_size);
    if (p >= end) return -1;
    const uint8_t flags = *p++;
    OneDayData record{};
    uint32_t first_row = 0;
    int n = 0;
    if (!(n = zsql::DecodeIntVar(p, end, &record.data_ver))) return -1;
    p += n;
    if (!(n = zsql::DecodeIntVar(p, end, &record.date))) return -1;
    p += n;
    if (!(n = zsql::DecodeUIntVar(p, end, &first_row))) return -1;
    p += n;
    record.first_row = static_cast<int32_t>(first_row);
    const OneDayData* cached = cache_proxy_->GetDynHisDynData(record.date);
    uint32_t filled = 0;
    uint32_t count = 0;
    if (flags & 0x10) {
        if (cached) {
            if (static_cast<uint32_t>(cached->items) > wanted) return -1;
            if (cached->items)
                memcpy(rows->row(0), cached->records, static_cast<size_t>(cached->items) * size);
            filled = static_cast<uint32_t>(cached->items);
            if (flags & 0x20) {
                rows->set_count(filled);
                if ((n = DeCompressMultiNewC(rows, p, end, &count)) < 0) return -1;
                p += n;
                filled += count;
            }
            // The parts must add up to the announced number: 230 cached rows and 10 new ones for a
            // wanted 240.
            if (filled != wanted) return -1;
        } else if (flags & 0x20) {
            // Nothing to append the new rows to: the zeroed day stays and the stream stays in step.
            const uint32_t length = GetLen(p, end);
            if (!length || length > static_cast<uint64_t>(end - p)) return -1;
            p += length;
        }
    } else {
        if (flags & 0x01) {
            rows->set_count(0);
            if ((n = DeCompressMultiNewC(rows, p, end, &count)) < 0) return -1;
            p += n;
            filled = count;
        }
        if (flags & 0x02) {
            uint32_t c = 0, s = 0;
            if (!(n = zsql::DecodeUIntVar(p, end, &c))) return -1;
            p += n;
            if (!(n = zsql::DecodeUIntVar(p, end, &s))) return -1;
            p += n;
            if (uint64_t{filled} + c > wanted) return -1;
            if (cached) {
                // s is a row number of the table, not an index into the cached day. With s at 5010
                // and a cached day starting at 5000, copying begins at its record 10, and 100 rows
                // need at least 110 cached ones.
                const int64_t from = int64_t{s} - cached->first_row;
                if (from < 0 || from + c > cached->items) return -1;
                if (c)
                    memcpy(rows->row(filled), cached->records + static_cast<size_t>(from) * size, c * size);
            }
            filled += c;
        }
        if (flags & 0x04) {
            rows->set_count(filled);
            if ((n = DeCompressMultiNewC(rows, p, end, &count)) < 0) return -1;
            p += n;
            filled += count;
        }
        if (filled != wanted) return -1;
    }
    if (dsc_fields_num_) {
        OneDayDscData* dsc = nullptr;
        if (flags & 0x08) {
            if ((n = DecompressOneDayDscData(p, end, &dsc)) < 0) return -1;
            p += n;
        } else if (cached) {
            // With no new description the cached one is copied, since the list's values are moved
            // out later.
            dsc = CopyOneDayDscData(cached->desc_data_caches);
        }
        days->push_back(dsc);
        record.desc_data_caches = dsc;
    }
    // The cache is given one row fewer for a series, as in UpdateLocalCache, while the table keeps
    // them all: 240 rows are stored as 239. An empty day stays at 0 instead of wrapping.
    record.items = static_cast<int32_t>(wanted - (model_type_ == kModelSeries && wanted ? 1 : 0));
    record.records = rows->row(0);
    cache_proxy_->UpdateDayHisDynDay(record);
    rows->set_count(wanted);
    return static_cast<int>(p - bytes);
}

}  // namespace tables
