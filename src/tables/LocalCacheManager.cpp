/*
 * Keeps the query caches of the process in a map from MD5 key to proxy, and mirrors the keys in an
 * index file so that the next run can find them. Setting the folder reads the index and enters a
 * proxy for each valid key; a lookup by query text then calls the proxy's Load and drops the entry
 * when that fails. A new query text gets a fresh proxy, and the index is rewritten at once.
 * Version records are made on first request and shared by table name.
 */
#include "tables/LocalCacheManager.h"

#include <cstdio>
#include <vector>

#include "net/MD5.h"
#include "tables/CSqlEngineClientImp.h"

namespace tables {

namespace {

std::unique_ptr<LocalCacheManager>& Instance() {
    static std::unique_ptr<LocalCacheManager> instance;
    return instance;
}

}  // namespace

LocalCacheManager* LocalCacheManager::getInstance() {
    // `instance` is a reference to the static pointer, so a call after DestroyInstance fills it
    // again with an empty manager that has no folder.
    auto& instance = Instance();
    if (!instance) instance = std::make_unique<LocalCacheManager>();
    return instance.get();
}

void LocalCacheManager::DestroyInstance() {
    Instance().reset();
}

void SetSqlEngineQueryCacheDir(const char* folder) {
    LocalCacheManager::getInstance()->SetCacheFileDir(folder ? folder : "");
}

void LocalCacheManager::SetCacheFileDir(const std::string& folder) {
    folder_ = folder;
    LoadCache();
}

std::string LocalCacheManager::PathOf(const std::string& name) const {
    // Without a folder nothing is kept across runs: no file lands in the working folder.
    if (folder_.empty()) return "";
    // The separator is added where it is missing: "/tmp/c" and "/tmp/c/" both give "/tmp/c/" plus
    // the name, 39 characters for a 32-character key.
    std::string path = folder_;
    if (path.back() != '/') path += '/';
    path += name;
    return path.size() > kMaxIndexPath ? "" : path;
}

std::shared_ptr<LocalCacheProxy> LocalCacheManager::GetLocalCacheByKey(const std::string& key) const {
    auto it = proxies_.find(key);
    return it == proxies_.end() ? nullptr : it->second;
}

void LocalCacheManager::LoadCache() {
    const std::string path = PathOf(kIndexFileName);
    if (path.empty()) return;
    FILE* f = fopen(path.c_str(), "rb+");
    if (!f) return;
    uint8_t head[kIndexHeadLength];
    // An index with a short or foreign head is closed and deleted; the caches already in the map
    // stay, and the next WriteToFile creates a new index.
    if (fread(head, 1, sizeof head, f) < sizeof head || GetLE(head, 4) != kCacheMagic ||
        head[8] != kIndexHeadLength) {
        fclose(f);
        remove(path.c_str());
        return;
    }
    const auto count = static_cast<int32_t>(GetLE(head + 4, 4));
    // Records are read one by one: a count larger than the file holds yields the complete records. A
    // record that is no key written by this manager names no cache.
    uint8_t record[kIndexRecordLength];
    for (int32_t i = 0; i < count && fread(record, 1, sizeof record, f) == sizeof record; ++i) {
        std::string key(reinterpret_cast<const char*>(record), 32);
        if (record[32] != 0 || key.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        // A key that is already in the map gets a new proxy; whoever holds the old one keeps it
        // alive through the shared pointer.
        proxies_[key] = std::make_shared<LocalCacheProxy>(key);
    }
    fclose(f);
}

void LocalCacheManager::WriteToFile(bool with_data) {
    std::vector<uint8_t> out;
    out.reserve(kIndexHeadLength + proxies_.size() * kIndexRecordLength);
    PutLE(&out, kCacheMagic, 4);
    PutLE(&out, proxies_.size(), 4);
    out.push_back(kIndexHeadLength);
    // Magic, count and head length take 9 bytes, so 23 zero bytes fill the head up to 32. The
    // records of 32 key characters and a zero byte follow, the shape that LoadCache checks.
    out.insert(out.end(), kIndexHeadLength - out.size(), 0);
    for (const auto& [key, proxy] : proxies_) {
        out.insert(out.end(), key.begin(), key.end());
        out.push_back(0);
    }
    if (with_data)
        for (const auto& [key, proxy] : proxies_) proxy->WriteToFile();
    const std::string path = PathOf(kIndexFileName);
    if (path.empty()) return;
    FILE* f = fopen(path.c_str(), "wb+");
    if (!f) return;
    fwrite(out.data(), 1, out.size(), f);
    fclose(f);
}

std::shared_ptr<LocalCacheProxy> LocalCacheManager::CreateOrGetLocalCacheBySql(const std::string& query_text,
                                                                               const std::string& options,
                                                                               std::string* key_out) {
    const std::string key = ::HalvexClient::MD5Hex(query_text);
    if (key_out) *key_out = key;
    auto it = proxies_.find(key);
    if (it != proxies_.end()) {
        if (it->second->Load()) return it->second;
        // The data file is no usable cache: it goes, and the key starts over.
        const std::string path = PathOf(key);
        if (!path.empty()) remove(path.c_str());
        proxies_.erase(it);
    }
    auto proxy = std::make_shared<LocalCacheProxy>();
    proxy->Create(query_text, options, key);
    proxies_[key] = proxy;
    // The key is listed as soon as it exists, without waiting for a full write; `false` leaves the
    // data files alone.
    WriteToFile(false);
    return proxy;
}

std::shared_ptr<LocalCacheProxy> LocalCacheManager::CheckHasFullCache(zsql::splitter_s* statement,
                                                                      const std::string& query_text,
                                                                      uint32_t* first_row,
                                                                      uint32_t* row_count,
                                                                      int32_t* total_rows) {
    auto it = proxies_.find(::HalvexClient::MD5Hex(query_text));
    if (it == proxies_.end()) return nullptr;
    std::shared_ptr<LocalCacheProxy> proxy = it->second;
    if (!proxy->Load()) {
        // Here just the entry goes, not the data file as in CreateOrGetLocalCacheBySql. The next
        // request for this text then starts with a new proxy.
        proxies_.erase(it);
        return nullptr;
    }
    RangeInfo range{0, 0, 0};
    if (statement) ParseQueryRange(statement, &range);
    return proxy->HasFullCache(range, first_row, row_count, total_rows) ? proxy : nullptr;
}

std::shared_ptr<SharedVerInfo> LocalCacheManager::GetSharedVerInfo(const std::string& table_name) {
    // operator[] enters a null pointer for a new name, which is filled on the spot, so callers
    // naming the same table get the same record.
    auto& record = shared_[table_name];
    if (!record) record = std::make_shared<SharedVerInfo>();
    return record;
}

}  // namespace tables
