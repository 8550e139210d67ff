/*
 * Routes a query client's calls on one key to the cache object behind it and gives neutral results
 * (null, false, -1 or a one-byte request) while there is none. A new key passes through Create,
 * and the cache object appears with an answer in UpdateCache, because the answer's head names the
 * cache type; a key from the index gets its object from the data file in Load. That cache type
 * also decides which concrete class the typed calls may cast to.
 */
#include "tables/LocalCacheProxy.h"

#include <cstdlib>
#include <cstring>

#include "tables/LocalCacheDayHis.h"
#include "tables/LocalCacheManager.h"
#include "tables/LocalCacheOneVersion.h"

namespace tables {

bool LocalCache::GetMeta(int32_t* model_type, int32_t* table_kind, int32_t* dsc_count,
                         RecordDesInfo* des) const {
    RecordDesInfo d{};
    int32_t n = 0;
    // On failure the outs stay untouched. On success the malloc'ed field array passes to the
    // caller through des->fields, and the caller must free it.
    if (!ParseMetaInfoBlock(meta_info_.data(), meta_info_.size(), &d, &n)) return false;
    *table_kind = head_.table_kind;
    *dsc_count = n;
    *des = d;
    // Kinds 0, 2 and 1 map to model types 1, 2 and 3; for another kind *model_type keeps the value
    // the caller put there.
    switch (head_.table_kind) {
        case 0:
            *model_type = 1;
            break;
        case 2:
            *model_type = 2;
            break;
        case 1:
            *model_type = 3;
            break;
        default:
            break;
    }
    return true;
}

// The cast relies on Load and CreateLocolCache pairing types 1 and 2 with this class; a new cache
// type must keep that pairing. A proxy without a cache reads as type 0 and gives null.
LocalCacheOneVersion* LocalCacheProxy::one_version() const {
    const int32_t type = local_cache_ ? local_cache_->GetCacheType() : 0;
    return type == kRowTableVersionDyn || type == kRowTableVersionAllHis
               ? static_cast<LocalCacheOneVersion*>(local_cache_.get())
               : nullptr;
}

LocalCacheDayHis* LocalCacheProxy::day_his() const {
    return local_cache_ && local_cache_->GetCacheType() == kRowTableVersionDayHis
               ? static_cast<LocalCacheDayHis*>(local_cache_.get())
               : nullptr;
}

// Only records the inputs. The class of the cache object depends on a cache type that is not known
// yet, so CreateLocolCache builds it later from these members.
bool LocalCacheProxy::Create(const std::string& query_text, const std::string& options,
                             const std::string& key) {
    query_text_ = query_text;
    options_ = options;
    key_ = key;
    state_ = kCreated;
    return true;
}

bool LocalCacheProxy::Load() {
    // Does nothing and reports true unless the proxy came from the index and has no cache yet.
    if (state_ != kFromIndex || local_cache_) return true;
    const std::string path = LocalCacheManager::getInstance()->PathOf(key_);
    // A missing path or a file that does not open leaves the state at kFromIndex, so a later call
    // tries again.
    if (path.empty()) return false;
    FILE* file = fopen(path.c_str(), "rb+");
    if (!file) return false;
    uint8_t head[24] = {};
    // The head is zeroed beforehand, so a short read yields defined bytes below. The type sits at
    // offset 8, after the 4-byte magic, the length byte and 3 reserved bytes.
    bool ok = fread(head, 1, sizeof head, file) == sizeof head && GetLE(head, 4) == kCacheMagic;
    const auto type = static_cast<int32_t>(GetLE(head + 8, 4));
    if (ok && (type == kRowTableVersionDyn || type == kRowTableVersionAllHis)) {
        auto cache = std::make_unique<LocalCacheOneVersion>();
        ok = cache->Load(file, path);
        local_cache_ = std::move(cache);
    } else {
        // Day-history files (type 3) end here too: only the one-version types are restored from
        // disk.
        ok = false;
    }
    fclose(file);
    state_ = kMade;
    return ok;
}

void LocalCacheProxy::CreateLocolCache(int32_t cache_type, int32_t table_kind) {
    // Builds at most one cache object, and only between Create and the first answer of a cacheable
    // type.
    if (local_cache_ || state_ != kCreated) return;
    if (cache_type == kRowTableVersionDyn || cache_type == kRowTableVersionAllHis) {
        auto cache = std::make_unique<LocalCacheOneVersion>();
        cache->Create(query_text_, nullptr, cache_type, table_kind);
        // A plain, case-sensitive substring test. It follows Create, which hands over the query
        // text whose table gets bound.
        if (options_.find("SHARED") != std::string::npos) cache->BindShared();
        local_cache_ = std::move(cache);
    } else if (cache_type == kRowTableVersionDayHis) {
        auto cache = std::make_unique<LocalCacheDayHis>();
        cache->Create(query_text_, nullptr, cache_type, table_kind);
        local_cache_ = std::move(cache);
    } else {
        // The state stays kCreated, so a later answer with a cacheable type can still build the
        // cache.
        return;
    }
    state_ = kMade;
}

void LocalCacheProxy::UpdateCache(const RowTableCacheInfo& info) {
    // Has no effect once a cache exists. If the answer's type is not cacheable and there is no
    // cache, the answer is dropped.
    CreateLocolCache(info.head.cache_type, info.head.table_kind);
    if (local_cache_) local_cache_->UpdateCache(info);
}

uint8_t* LocalCacheProxy::GetServerPack(RangeInfo range, int32_t req_id, uint32_t* length,
                                        bool* content_taken) {
    *length = 0;
    if (content_taken) *content_taken = false;
    uint8_t* pack = nullptr;
    if (local_cache_) {
        pack = local_cache_->GetServerPack(range, req_id, length);
        // The reference is taken even when the cache returned no pack, so the caller's duty to
        // release follows content_taken and not the pack.
        local_cache_->AddCacheContent();
        if (content_taken) *content_taken = true;
    }
    if (pack) return pack;
    // Stands in for a missing request with a single 0 byte, malloc'ed like the real one so that
    // the caller frees both alike.
    pack = static_cast<uint8_t*>(malloc(1));
    if (pack) {
        pack[0] = 0;
        *length = 1;
    }
    return pack;
}

void LocalCacheProxy::ReleasePushRefs() {
    --push_refs_;
    // With two queries on push, the first release leaves 1 and does nothing more; the second
    // reaches 0 and ends the cache's push state.
    if (push_refs_ < 1 && local_cache_) local_cache_->ReleasePush();
}

void LocalCacheProxy::ReleaseCacheContent() {
    if (local_cache_) local_cache_->ReleaseCacheContent();
}

void LocalCacheProxy::WriteToFile() {
    if (local_cache_) local_cache_->WriteToFile();
}

bool LocalCacheProxy::HasFullCache(RangeInfo range, uint32_t* first_row, uint32_t* row_count,
                                   int32_t* total_rows) {
    LocalCacheOneVersion* cache = one_version();
    // Type 2 shares the class but is refused here, so only type 1 answers a range without the
    // server.
    return cache && cache->GetCacheType() == kRowTableVersionDyn &&
           cache->HasFullCache(range, first_row, row_count, total_rows);
}

bool LocalCacheProxy::GetMeta(int32_t* model_type, int32_t* table_kind, int32_t* dsc_count,
                              RecordDesInfo* des) const {
    return local_cache_ && local_cache_->GetMeta(model_type, table_kind, dsc_count, des);
}

int32_t LocalCacheProxy::GetOneVersionDscData(DscData* out, int32_t count) const {
    LocalCacheOneVersion* cache = one_version();
    return cache ? cache->GetOneVersionDscData(out, count) : -1;
}

bool LocalCacheProxy::GetOneVersionRowRange(uint8_t* target, int64_t first_row, int64_t count) const {
    LocalCacheOneVersion* cache = one_version();
    return cache && cache->GetOneVersionRowRange(target, first_row, count);
}

const OneDayData* LocalCacheProxy::GetHisDayByDate(int32_t date) const {
    LocalCacheDayHis* cache = day_his();
    return cache ? cache->GetHisDayByDate(date) : nullptr;
}

const OneDayData* LocalCacheProxy::GetDynHisDynData(int32_t date) const {
    LocalCacheDayHis* cache = day_his();
    return cache ? cache->GetDynHisDynData(date) : nullptr;
}

void LocalCacheProxy::UpdateDayHisOneDay(const OneDayData& day) {
    // Day updates are silently ignored when the key has no day-history cache.
    if (LocalCacheDayHis* cache = day_his()) cache->UpdateDayHisOneDay(day);
}

void LocalCacheProxy::UpdateDayHisDynDay(const OneDayData& day) {
    if (LocalCacheDayHis* cache = day_his()) cache->UpdateDayHisDynDay(day);
}

}  // namespace tables
