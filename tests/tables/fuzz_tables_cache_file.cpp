// The local cache's data-file loader over arbitrary bytes, and what a loaded block hands out. The key in
// the head is set to the digest of the text the bytes carry, so that the checks behind it are reached.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/MD5.h"
#include "tables/LocalCacheOneVersion.h"
#include "tables/LocalCacheRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);  // fmemopen wants a buffer of at least one byte
    std::string key(32, '0');
    constexpr size_t kText = tables::LocalCacheOneVersion::kFileHeadLength;
    if (size >= kText) {
        const size_t text_length = tables::GetLE(bytes.data() + 42, 2);
        if (text_length > 0 && kText + text_length <= size) {
            std::string text(reinterpret_cast<const char*>(bytes.data() + kText), text_length - 1);
            key = HalvexClient::MD5Hex(text.c_str());
            memcpy(bytes.data() + 56, key.data(), key.size());
        }
    }
    FILE* file = fmemopen(bytes.data(), size ? size : 1, "rb");
    if (!file) return 0;
    tables::LocalCacheOneVersion cache;
    if (cache.Load(file, "/nowhere/" + key)) {
        uint32_t length = 0;
        free(cache.GetServerPack(tables::RangeInfo{}, 1, &length));
        int32_t model = 0, kind = 0, dsc = 0;
        tables::RecordDesInfo des{};
        if (cache.GetMeta(&model, &kind, &dsc, &des)) {
            std::vector<tables::DscData> values(static_cast<size_t>(dsc));
            if (cache.GetOneVersionDscData(values.data(), dsc) >= 0)
                for (tables::DscData& d : values) tables::ReleaseDscData(&d);
            const int64_t rows = cache.cached_rows();
            if (des.record_size > 0 && rows > 0 && rows < (1 << 20)) {
                std::vector<uint8_t> target(static_cast<size_t>(rows) * static_cast<size_t>(des.record_size));
                cache.GetOneVersionRowRange(target.data(), cache.file_head().begin_row, rows);
            }
            free(des.fields);
        }
    }
    fclose(file);
    return 0;
}
