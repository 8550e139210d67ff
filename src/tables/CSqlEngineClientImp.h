// One query of a query group: its statement text, request id, requested range, cache binding and the
// table its answers have built up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tables/CSqlEngineClient.h"
#include "tables/inthash.h"

namespace zsql { struct splitter_s; }

namespace tables {

struct OneDayDscData;
class LocalCacheProxy;

class CSqlEngineClientImp : public CSqlEngineClient {
  public:
    CSqlEngineClientImp();
    CSqlEngineClientImp(zsql::splitter_s* statement, const char* text, bool use_cache);
    ~CSqlEngineClientImp() override;
    CSqlEngineClientImp(const CSqlEngineClientImp&) = delete;
    CSqlEngineClientImp& operator=(const CSqlEngineClientImp&) = delete;

    // The most rows a table may claim to have on the server (the head's total is the server's word;
    // a list scrolls over it). More than any list a person pages through, and small enough that what
    // is sized by it stays bounded.
    static constexpr int64_t kMaxTotalRecords = 10'000'000;
    // A claimed total as the client takes it: not negative and at most kMaxTotalRecords.
    static int64_t CappedTotal(int64_t claimed);

    // CSqlEngineClient
    int32_t GetTableType() override { return model_type_; }
    ColTableFieldInfo* GetColFieldInfos(int* count) override;
    ColTableFieldInfo* FindColFieldInfo(const char* name) override;
    ColTableFieldInfo* GetColFieldInfo(unsigned n) override;
    uint32_t GetStyleCount() override { return style_count_; }
    const uint8_t* GetStyleContent(int64_t key, int* length) override;
    uint8_t* GetRecords(int* count) override;
    int32_t GetRecordSize() override { return des_info_.record_size; }
    int64_t GetTotalRecords() override { return total_records_; }
    uint32_t GetRecordCount() override;
    int32_t GetAnswerSize() override { return last_answer_len_; }
    void GetRowRange(int64_t* begin, int64_t* end) override;
    uint32_t GetContentType() override { return content_type_; }
    uint32_t GetFixedRows() override { return fixed_rows_; }
    const char* GetFixedKeyPath() override { return fixed_key_path_.c_str(); }
    const char* GetFixedKey(bool* key_fixed) override;
    const char* GetPreviousKey() override { return previous_key_.c_str(); }
    const char* GetNextKey() override { return next_key_.c_str(); }
    int32_t GetUpdateStatus() override { return update_status_; }
    const char* GetErrorInfo() override { return error_info_.empty() ? nullptr : error_info_.c_str(); }
    int32_t GetErrorCode() override { return error_info_.empty() ? 0 : error_code_; }
    int64_t GetAnswerCount() override { return answer_count_; }
    const uint8_t* GetPicture(int64_t key, int* length) override { return GetStyleContent(key, length); }
    int32_t GetTableKind() override { return table_kind_; }
    TableFieldBaseInfo* GetFields(int* count) override;
    TableFieldBaseInfo* GetDscFields(int* count) override;
    DscData* GetDscDataByName(const char* name) override;
    int32_t GetQueryStatus() override { return query_status_; }
    int64_t GetColRange(int64_t* begin, int64_t* end) override;
    const uint32_t* GetChangedRows(int* count) override;

    // Used by the query groups.
    void ResetSql(zsql::splitter_s* statement, const char* text, bool use_cache);
    // Whether ResetSql with these would leave the cache binding as it is.
    bool KeepsBinding(const char* text, bool use_cache) const;
    void SetQueryStatus(int32_t status) { query_status_ = status; }
    uint16_t GetReqID() const { return req_id_; }
    // Moves to the next request id (never 0): answers to the previous statement no longer match.
    void NextReqID();
    // The cache range request due at the next commit (malloc'ed, the caller frees it), or null.
    uint8_t* TakeCacheRequest(int* length);
    // Fills the query from a complete one-version cache that answers it without the server. False
    // (the query unchanged) when the cache cannot supply the rows.
    bool LoadFromCache(const std::shared_ptr<LocalCacheProxy>& cache, const char* text, uint32_t first_row,
                       uint32_t row_count, int32_t total_rows);
    // Hands the decoded table to the bound cache (after a matching live answer).
    void UpdateLocalCache();
    // A cache answer (kind 8): what the cache lacks plus references to cached rows and days.
    bool HandleCacheAnswer(const uint8_t* bytes, const uint8_t* end);
    void Clear();
    void ReleaseAnswer();
    void SetError(const char* text, int n);
    // Decodes one answer record; false when it was refused or not taken.
    bool HandleAnswerPacket(const uint8_t* bytes, int length);
    TableFieldBaseInfo* GetDscFieldInfo();

    // Answer decoding. Decoders return the bytes they took, or -1 when the answer is corrupt.
    int DecompressAnswerHead(const uint8_t* bytes, const uint8_t* end, uint32_t* meta_length);
    void DecodeMessageAnswer(const uint8_t* bytes, const uint8_t* end);
    int DecodeCacheHead(const uint8_t* bytes, const uint8_t* end);
    int DecompressDateTable(const uint8_t* bytes, const uint8_t* end);
    static int DecodeDateEntries(const uint8_t* bytes, const uint8_t* end, uint32_t count,
                                 std::vector<DateInfo>* target);
    // Drops rows, binary values, descriptor values and column tables; keeps the metadata.
    void ClearTableData();
    int DecompressTableBody(const uint8_t* bytes, size_t length, uint32_t capacity);
    int DecompressFixedRows(const uint8_t* bytes, const uint8_t* end);
    int DecompressDscDataBlock(const uint8_t* bytes, const uint8_t* end);
    int DecompressColTableAnswer(const uint8_t* bytes, size_t length, uint32_t rows);
    int HandleNewCols(const uint8_t* bytes, size_t length, uint32_t rows,
                      std::vector<ColTableFieldInfo>* target);
    int DecompressSytelIndex(const uint8_t* bytes, size_t length);

    int FindDscFieldIndex(const char* name);
    DscData* GetDscDataAt(int index);
    const RangeInfo& range() const { return range_; }
    const std::string& sql_text() const { return sql_text_; }
    bool cache_request_pending() const { return cache_request_pending_; }
    LocalCacheProxy* cache_proxy() const { return cache_proxy_.get(); }

    // The answer decoders fill these; public so that they and the application-side packet reach them.
    uint16_t req_id_ = 1;
    int32_t query_status_ = 0;
    std::string sql_text_;
    std::string cache_key_;
    std::shared_ptr<LocalCacheProxy> cache_proxy_;
    bool cache_request_pending_ = false;
    bool push_ref_added_ = false;
    bool content_ref_held_ = false;  // the last pack took a content reference on the bound cache
    RangeInfo range_{};
    int32_t cache_type_ = 0;
    int64_t cache_version_ = 0;
    bool initialized_ = false;
    int32_t last_answer_len_ = 0;
    int32_t update_status_ = 0;
    std::string error_info_;
    int32_t error_code_ = 0;
    int64_t answer_count_ = 0;
    int32_t table_kind_ = -1;
    int32_t model_type_ = 0;
    RecordDesInfo des_info_{};
    RecordDesInfo old_des_info_{};
    int16_t* field_map_ = nullptr;
    bool meta_changed_ = false;
    int32_t dsc_fields_num_ = 0;
    DscData* dsc_data_ = nullptr;
    uint8_t* last_buffer_ = nullptr;
    uint32_t last_buffer_records_ = 0;
    uint8_t* fixed_buffer_ = nullptr;
    uint32_t fixed_buffer_records_ = 0;
    uint32_t fixed_buffer_capacity_ = 0;
    uint32_t window_records_ = 0;
    int64_t total_records_ = 0;          // capped (CappedTotal)
    int64_t claimed_total_records_ = 0;  // as the server's head deltas build it
    int64_t begin_row_ = 0;
    int64_t end_row_ = 0;
    int64_t total_cols_ = 0;
    int64_t begin_col_ = 0;
    int64_t end_col_ = 0;
    uint32_t content_type_ = 0;
    uint32_t fixed_rows_ = 0;
    std::string fixed_key_path_;
    std::string fixed_key_;
    std::string previous_key_;
    std::string next_key_;
    bool key_fixed_ = false;
    uint32_t decode_flags_ = 0;
    int32_t data_ver_ = 0;
    std::vector<DateInfo> date_info_;
    inthash_map* pictures_ = nullptr;
    std::vector<ColTableFieldInfo> col_fields_;
    uint32_t style_count_ = 0;
    std::vector<TableFieldBaseInfo> col_dsc_fields_;

  private:
    class RowBuffer;
    void BindCache(zsql::splitter_s* statement);
    // Gives back what this query holds on its cache: the push reference and a content reference.
    void ReleasePushRef();
    void GiveBackContent();
    void DropCacheBinding();
    int DecompressOneVersionCache(const uint8_t* p, const uint8_t* end);
    int DecompressDayCacheHis(RowBuffer* rows, uint32_t his_days, uint32_t fixed, const uint8_t* p,
                              const uint8_t* end, std::vector<OneDayDscData*>* days);
    int DecompressDayCacheDyn(RowBuffer* rows, const uint8_t* p, const uint8_t* end,
                              std::vector<OneDayDscData*>* days);
    // A record batch block written from the rows' current count on; -1 unless it is one and is taken
    // exactly.
    int DeCompressMultiNewC(RowBuffer* rows, const uint8_t* p, const uint8_t* end, uint32_t* count);
    int DecompressOneDayDscData(const uint8_t* p, const uint8_t* end, OneDayDscData** out);
    bool BuildDscDataFromDays(std::vector<OneDayDscData*>* days);
    void ReleaseColTables();
    bool ApplyMetaChange(const uint8_t* block, size_t length);
    // Held rows still in the previous layout after a metadata change are rebuilt in the new one.
    void RebuildHeldRows();
    const RecordDesInfo* DataRowsDescription() const;
    const RecordDesInfo* FixedRowsDescription() const;
    void InstallDataRows(RowBuffer* rows);
    void DropDataRows();
    int DecompressRowMapTable(const uint8_t* p, const uint8_t* end, uint32_t capacity);
    // A row-map body that changes held rows in their places, decoded into them: the bytes taken, -1 when
    // it is corrupt (the rows as they were), kNotInPlace when it does more (nothing done).
    static constexpr int kNotInPlace = -2;
    int PatchRowsInPlace(const uint8_t* p, const uint8_t* end, uint32_t capacity);
    int DecompressSeriesTable(const uint8_t* p, const uint8_t* end, uint32_t capacity);
    int DecompressFullTable(const uint8_t* p, const uint8_t* end, uint32_t capacity);
    int DecompressRecordBatch(RowBuffer* rows, const uint8_t* p, const uint8_t* end, uint32_t* count);
    int DecompressRowMap(RowBuffer* rows, const uint8_t* p, const uint8_t* end, bool held_dropped);
    int DecompressPicture(const uint8_t* p, const uint8_t* end);
    bool TakeOverColumn(ColTableFieldInfo* column, uint8_t sub_kind, uint32_t front, uint32_t back,
                        uint32_t rows, const uint8_t** p, const uint8_t* end);
    void ReleaseColumns(std::vector<ColTableFieldInfo>* columns);

    // Flags of the answer being decoded: which held buffers are already in the new layout.
    bool data_rebuilt_ = false;
    bool fixed_rebuilt_ = false;
    size_t column_budget_ = 0;  // bytes the column decoder may still allocate for this answer
    // Rows the last answer changed in place (GetChangedRows), and whether it was such an answer.
    std::vector<uint32_t> changed_rows_;
    bool changed_rows_known_ = false;
    std::vector<uint8_t> undo_;  // rows as they were before an in-place change, for a corrupt answer
};

// Process-wide switch: while on, every group commit prints its operations and queries.
void OpenSqlEngineOptimizeLog(bool on);
// Hands the user's cache folder to the local query cache (which reads its index file there).
void SetSqlEngineQueryCacheDir(const char* folder);
bool SqlEngineOptimizeLogIsOn();

// The row or day range a statement asks for: its "limit_days" option, else its Range clause.
void ParseQueryRange(zsql::splitter_s* statement, RangeInfo* range);
// A malformed date range leaves `range` as it was.
void ParseRangeText(const char* text, RangeInfo* range);

}  // namespace tables
