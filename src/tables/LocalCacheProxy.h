// The handle a query client holds on the cache of one key: the key, the query text and cache options
// it was made from, the cache object once it exists, and the number of queries kept current by pushes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tables/LocalCache.h"

namespace tables {

class LocalCacheOneVersion;
class LocalCacheDayHis;

class LocalCacheProxy {
  public:
    enum State : int32_t { kBlank = 0, kFromIndex = 1, kCreated = 2, kMade = 3 };

    LocalCacheProxy() = default;
    // A proxy read from the index file: its key only.
    explicit LocalCacheProxy(std::string key) : key_(std::move(key)), state_(kFromIndex) {}

    bool Create(const std::string& query_text, const std::string& options, const std::string& key);
    // Brings a proxy read from the index to life from its data file.
    bool Load();
    void CreateLocolCache(int32_t cache_type, int32_t table_kind);
    void UpdateCache(const RowTableCacheInfo& info);
    // The cache range request for the server (malloc'ed, at least one byte). `content_taken` tells
    // whether a content reference was taken on the cache, which the caller gives back with
    // ReleaseCacheContent.
    uint8_t* GetServerPack(RangeInfo range, int32_t req_id, uint32_t* length, bool* content_taken = nullptr);
    void AddPushRefs() { ++push_refs_; }
    void ReleasePushRefs();
    void ReleaseCacheContent();
    void WriteToFile();
    bool HasFullCache(RangeInfo range, uint32_t* first_row, uint32_t* row_count, int32_t* total_rows);

    bool GetMeta(int32_t* model_type, int32_t* table_kind, int32_t* dsc_count, RecordDesInfo* des) const;
    int32_t GetOneVersionDscData(DscData* out, int32_t count) const;
    bool GetOneVersionRowRange(uint8_t* target, int64_t first_row, int64_t count) const;
    const OneDayData* GetHisDayByDate(int32_t date) const;
    const OneDayData* GetDynHisDynData(int32_t date) const;
    void UpdateDayHisOneDay(const OneDayData& day);
    void UpdateDayHisDynDay(const OneDayData& day);

    const std::string& key() const { return key_; }
    const std::string& query_text() const { return query_text_; }
    const std::string& options() const { return options_; }
    int32_t state() const { return state_; }
    int32_t push_refs() const { return push_refs_; }
    LocalCache* cache() const { return local_cache_.get(); }
    LocalCacheOneVersion* one_version() const;
    LocalCacheDayHis* day_his() const;

  private:
    std::unique_ptr<LocalCache> local_cache_;
    std::string key_;
    std::string query_text_;
    std::string options_;
    int32_t state_ = kBlank;
    int32_t push_refs_ = 0;
};

}  // namespace tables
