// One block of a table answer (cache types 1 and 2): the record description, a contiguous run of rows,
// the descriptor data and the versions that tell whether the block is current. Mirrored into one data
// file per key so that the next run can answer the same query from disk.
#pragma once

#include <memory>

#include "tables/LocalCache.h"
#include "tables/SharedVerInfo.h"

namespace tables {

class LocalCacheOneVersion : public LocalCache {
  public:
    static constexpr size_t kHeadLength = 128;
    static constexpr size_t kFileHeadLength = 24 + kHeadLength;

    // The 128-byte second block of the data file.
    struct Head {
        int32_t begin_row = 0;  // 0 while nothing is cached
        int32_t last_row = -1;  // -1 while nothing is cached
        int32_t data_ver = 0;
        int32_t total_rows = 0;
        uint16_t length = kHeadLength;
        uint16_t text_length = 0;  // terminating 0 included
        uint16_t meta_length = 0;
        uint8_t shared = 0;
        uint32_t rows_length = 0;
        uint32_t dsc_length = 0;
        char key[32] = {};
    };

    LocalCacheOneVersion() = default;
    ~LocalCacheOneVersion() override;
    LocalCacheOneVersion(const LocalCacheOneVersion&) = delete;
    LocalCacheOneVersion& operator=(const LocalCacheOneVersion&) = delete;

    bool Create(std::string query_text, std::string* key, int32_t cache_type, int32_t table_kind) override;
    bool Load(FILE* file, const std::string& path) override;
    void WriteToFile() override;
    void ReleasePush() override;
    void UpdateCache(const RowTableCacheInfo& info) override;
    uint8_t* GetServerPack(RangeInfo range, int32_t req_id, uint32_t* length) override;

    // Whether the block answers the row range alone; the outs receive the rows to copy.
    bool HasFullCache(RangeInfo range, uint32_t* first_row, uint32_t* row_count, int32_t* total_rows) const;
    // Copies of each descriptor field's value list (the caller owns them); the number of fields, or -1
    // when `count` is not the cached number.
    int32_t GetOneVersionDscData(DscData* out, int32_t count) const;
    // Copies `count` records from row `first_row` on; false (nothing copied) unless all are cached.
    bool GetOneVersionRowRange(uint8_t* target, int64_t first_row, int64_t count) const;
    // Binds the shared version record of the query's table (cache option "SHARED").
    void BindShared();

    const Head& file_head() const { return h_; }
    bool pushed() const { return pushed_; }
    int64_t cached_rows() const {
        return h_.last_row >= h_.begin_row ? int64_t{h_.last_row} - h_.begin_row + 1 : 0;
    }
    const std::string& path() const { return path_; }

  private:
    void ReplaceContent(const RowTableCacheInfo& info, const std::vector<uint8_t>& meta);
    void ReplaceDscData(const DscData* source);
    void ReleaseDsc();
    std::vector<uint8_t> DscDataToBuf() const;
    bool BufToDscData(const uint8_t* buf, size_t length, std::vector<DscData>* out) const;
    int32_t dsc_fields_num() const;
    int32_t record_size() const;
    void MarkChanged();

    bool pushed_ = false;
    bool changed_ = false;
    Head h_;
    std::string query_text_;
    std::string key_;
    std::string path_;
    std::vector<uint8_t> rows_;
    std::vector<DscData> dsc_;  // one per descriptor field, each with at most one item
    std::shared_ptr<SharedVerInfo> shared_ver_;
};

// The table a query reads: the name after the first "FROM" and one separator, up to the next blank.
std::string GetSqlTableName(const std::string& query_text);

}  // namespace tables
