// The process-wide manager of the local query cache: the cache folder, the caches by key (the MD5 of
// the query text, 32 lower-case hexadecimal characters), the index file "cache_dir_file.cdir" that
// lists the keys, and the shared version records by table name. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "tables/LocalCacheProxy.h"
#include "tables/SharedVerInfo.h"

namespace zsql { struct splitter_s; }

namespace tables {

class LocalCacheManager {
  public:
    static constexpr const char* kIndexFileName = "cache_dir_file.cdir";
    static constexpr size_t kIndexHeadLength = 32;
    static constexpr size_t kIndexRecordLength = 33;
    static constexpr size_t kMaxIndexPath = 511;

    static LocalCacheManager* getInstance();
    // Ends the instance as the end of the process does (nothing is written); the next getInstance
    // starts empty. Proxies that query clients still hold stay valid.
    static void DestroyInstance();

    LocalCacheManager() = default;
    LocalCacheManager(const LocalCacheManager&) = delete;
    LocalCacheManager& operator=(const LocalCacheManager&) = delete;

    // Remembers the folder and reads its index file.
    void SetCacheFileDir(const std::string& folder);
    const std::string& GetCacheFileDir() const { return folder_; }
    // The path of a cache file in the folder; empty while there is no folder (nothing is then kept
    // across runs) or when the path would be too long.
    std::string PathOf(const std::string& name) const;
    std::shared_ptr<LocalCacheProxy> GetLocalCacheByKey(const std::string& key) const;
    void LoadCache();
    // Rewrites the index file; with `with_data` every cache also writes its data file.
    void WriteToFile(bool with_data);
    // The proxy for a query text, never null; `key` receives the key.
    std::shared_ptr<LocalCacheProxy> CreateOrGetLocalCacheBySql(const std::string& query_text,
                                                                const std::string& options, std::string* key);
    // The proxy whose cache answers the statement alone, or null.
    std::shared_ptr<LocalCacheProxy> CheckHasFullCache(zsql::splitter_s* statement,
                                                       const std::string& query_text, uint32_t* first_row,
                                                       uint32_t* row_count, int32_t* total_rows);
    std::shared_ptr<SharedVerInfo> GetSharedVerInfo(const std::string& table_name);
    size_t size() const { return proxies_.size(); }

  private:
    std::map<std::string, std::shared_ptr<LocalCacheProxy>> proxies_;  // byte-wise key order
    std::map<std::string, std::shared_ptr<SharedVerInfo>> shared_;
    std::string folder_;
};

}  // namespace tables
