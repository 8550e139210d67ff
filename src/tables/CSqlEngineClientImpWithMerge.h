// A query's view of a merged output it shares with other queries: the output's table, with the query's
// own fields, update status and query state.
#pragma once

#include "tables/CSqlEngineClientGroupImpWithMerge.h"

namespace tables {

// Forwards nearly every table getter to the bound client, while update status and query state come
// from the bound MergeInfo. Bind has to run before any getter, because both pointers start null
// and the getters use them unchecked. No table data is copied here: a forwarded call returns what
// the client holds at that moment, and the pointers it returns are the client's own. Binding again
// switches the view to another table or record.
class CSqlEngineClientImpWithMerge : public CSqlEngineClient {
  public:
    using MergeInfo = CSqlEngineClientGroupImpWithMerge::MergeInfo;

    // Both pointers are stored as they are and not owned: client and info must outlive this object
    // or be replaced by another Bind.
    void Bind(CSqlEngineClient* client, MergeInfo* info) {
        client_ = client;
        info_ = info;
    }

    int32_t GetTableType() override { return client_->GetTableType(); }
    ColTableFieldInfo* GetColFieldInfos(int* count) override { return client_->GetColFieldInfos(count); }
    ColTableFieldInfo* FindColFieldInfo(const char* name) override { return client_->FindColFieldInfo(name); }
    ColTableFieldInfo* GetColFieldInfo(unsigned n) override { return client_->GetColFieldInfo(n); }
    uint32_t GetStyleCount() override { return client_->GetStyleCount(); }
    const uint8_t* GetStyleContent(int64_t key, int* length) override {
        return client_->GetStyleContent(key, length);
    }
    uint8_t* GetRecords(int* count) override { return client_->GetRecords(count); }
    int32_t GetRecordSize() override { return client_->GetRecordSize(); }
    int64_t GetTotalRecords() override { return client_->GetTotalRecords(); }
    uint32_t GetRecordCount() override { return client_->GetRecordCount(); }
    int32_t GetAnswerSize() override { return client_->GetAnswerSize(); }
    void GetRowRange(int64_t* begin, int64_t* end) override { client_->GetRowRange(begin, end); }
    uint32_t GetContentType() override { return client_->GetContentType(); }
    uint32_t GetFixedRows() override { return client_->GetFixedRows(); }
    const char* GetFixedKeyPath() override { return client_->GetFixedKeyPath(); }
    const char* GetFixedKey(bool* key_fixed) override { return client_->GetFixedKey(key_fixed); }
    const char* GetPreviousKey() override { return client_->GetPreviousKey(); }
    const char* GetNextKey() override { return client_->GetNextKey(); }
    // Read from the query's own record, so queries that share one client can report different
    // update states for the same table. GetQueryStatus works the same way.
    int32_t GetUpdateStatus() override { return info_->updateStatus; }
    const char* GetErrorInfo() override { return client_->GetErrorInfo(); }
    int32_t GetErrorCode() override { return client_->GetErrorCode(); }
    int64_t GetAnswerCount() override { return client_->GetAnswerCount(); }
    const uint8_t* GetPicture(int64_t key, int* length) override { return client_->GetPicture(key, length); }
    int32_t GetTableKind() override { return client_->GetTableKind(); }
    TableFieldBaseInfo* GetFields(int* count) override;
    TableFieldBaseInfo* GetDscFields(int* count) override;
    DscData* GetDscDataByName(const char* name) override { return client_->GetDscDataByName(name); }
    int32_t GetQueryStatus() override { return info_->state; }
    int64_t GetColRange(int64_t* begin, int64_t* end) override { return client_->GetColRange(begin, end); }

  private:
    // Null until Bind; the class has no destructor that would free either pointer.
    CSqlEngineClient* client_ = nullptr;
    MergeInfo* info_ = nullptr;
};

}  // namespace tables
