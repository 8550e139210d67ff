// The two kinds of local query cache share this base: a content reference count, the cache head and
// the stored record description block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tables/CacheRecords.h"
#include "tables/LocalCacheRecords.h"

namespace tables {

class LocalCache {
  public:
    virtual ~LocalCache() = default;

    // Sets up a fresh cache for the query text; `key` receives its key.
    virtual bool Create(std::string query_text, std::string* key, int32_t cache_type, int32_t table_kind) = 0;
    // Reads the data file; false when it is not a usable cache.
    virtual bool Load(FILE* file, const std::string& path) = 0;
    // Writes the data file when the cache changed.
    virtual void WriteToFile() = 0;
    // The cache stops counting as kept current by pushes.
    virtual void ReleasePush() = 0;
    virtual void UpdateCache(const RowTableCacheInfo& info) = 0;
    // What the cache holds, for the server (malloc'ed; the caller frees it), or null.
    virtual uint8_t* GetServerPack(RangeInfo range, int32_t req_id, uint32_t* length) = 0;

    // While content references are held the cache does not replace its content: an answer under way
    // refers to what the last pack described.
    int32_t AddCacheContent() { return ++content_refs_; }
    int32_t ReleaseCacheContent() { return content_refs_ > 0 ? --content_refs_ : 0; }
    int32_t content_refs() const { return content_refs_; }
    int32_t GetCacheType() const { return head_.cache_type; }
    const CacheHead& head() const { return head_; }
    bool has_meta() const { return !meta_info_.empty(); }
    // The cached table's description (fields malloc'ed, owned by the caller) and model type; false
    // without one.
    bool GetMeta(int32_t* model_type, int32_t* table_kind, int32_t* dsc_count, RecordDesInfo* des) const;

  protected:
    int32_t content_refs_ = 0;
    CacheHead head_{};
    std::vector<uint8_t> meta_info_;
};

}  // namespace tables
