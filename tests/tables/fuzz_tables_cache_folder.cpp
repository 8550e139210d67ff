// Local cache files as a later run finds them: the index file of the cache folder and one data file,
// read, then asked for what they hold.
//
// Input: a 2-byte little-endian length of the index file's bytes, those bytes, then the data file's.
// The data file takes the key of the index's first record when that is a key, else a fixed one.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tables/LocalCacheManager.h"
#include "tables/LocalCacheOneVersion.h"

namespace {

const char* const kKey = "0123456789abcdef0123456789abcdef";

// Made once and removed at exit; never destroyed, so the exit handler can still read it.
const std::string& Folder() {
    static const std::string* folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "hx_fuzz_cache_XXXXXX").string();
        if (!mkdtemp(pattern.data())) abort();
        auto* made = new std::string(pattern);
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return made;
    }();
    return *folder;
}

void Write(const std::string& path, const uint8_t* bytes, size_t n) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (n) fwrite(bytes, 1, n, f);
    fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t indexLength = data[0] | data[1] << 8;
    if (indexLength > size - 2) indexLength = size - 2;
    const std::string& folder = Folder();
    std::string key = kKey;
    const size_t keyAt = tables::LocalCacheManager::kIndexHeadLength;
    if (indexLength >= keyAt + 32) {
        std::string first(reinterpret_cast<const char*>(data + 2 + keyAt), 32);
        if (first.find_first_not_of("0123456789abcdef") == std::string::npos) key = first;
    }
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    Write(folder + "/" + tables::LocalCacheManager::kIndexFileName, data + 2, indexLength);
    Write(folder + "/" + key, data + 2 + indexLength, size - 2 - indexLength);

    tables::LocalCacheManager::DestroyInstance();
    tables::LocalCacheManager* manager = tables::LocalCacheManager::getInstance();
    manager->SetCacheFileDir(folder);
    std::shared_ptr<tables::LocalCacheProxy> found = manager->GetLocalCacheByKey(key);
    std::shared_ptr<tables::LocalCacheProxy> held =
        found ? found : std::make_shared<tables::LocalCacheProxy>(key);
    tables::LocalCacheProxy& proxy = *held;
    if (proxy.Load()) {
        uint32_t n = 0;
        bool taken = false;
        free(proxy.GetServerPack({1, 50, tables::kRangeRows}, 1, &n, &taken));
        if (taken) proxy.ReleaseCacheContent();
        uint32_t first = 0, count = 0;
        int32_t total = 0;
        proxy.HasFullCache({1, 20, tables::kRangeRows}, &first, &count, &total);
        int32_t model = 0, kind = 0, dscCount = 0;
        tables::RecordDesInfo des{};
        if (proxy.GetMeta(&model, &kind, &dscCount, &des)) {
            if (des.record_size > 0 && des.record_size < (1 << 20)) {
                std::vector<uint8_t> rows(static_cast<size_t>(des.record_size) * 4);
                proxy.GetOneVersionRowRange(rows.data(), 1, 4);
            }
            if (dscCount > 0 && dscCount < 1024) {
                std::vector<tables::DscData> dsc(static_cast<size_t>(dscCount));
                if (proxy.GetOneVersionDscData(dsc.data(), dscCount) == dscCount)
                    for (tables::DscData& d : dsc) tables::ReleaseDscData(&d);
            }
            free(des.fields);
        }
    }
    tables::LocalCacheManager::DestroyInstance();
    return 0;
}
