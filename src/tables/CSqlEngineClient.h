// What the application side reads of one query's decoded answer. The slot order of these operations
// is fixed; the plain and the merging query groups both implement it.
#pragma once

#include <cstdint>

#include "tables/CacheRecords.h"
#include "tables/TableRecords.h"

namespace tables {

// Table model types.
enum TableModelType : int32_t {
    kModelNone = 0,
    kModelRowMap = 1,
    kModelSeries = 2,
    kModelFull = 3,
    kModelColumn = 4,
};

// Outcome of a query's last answer.
enum UpdateStatus : int32_t {
    kUpdateError = -1,
    kUpdateNothing = 0,
    kUpdateFullTable = 1,
    kUpdateChanged = 2,
    kUpdateMetaChanged = 3,
    kUpdateNoNews = 4,
};

class CSqlEngineClient {
  public:
    virtual ~CSqlEngineClient() = default;

    virtual int32_t GetTableType() = 0;
    virtual ColTableFieldInfo* GetColFieldInfos(int* count) = 0;
    virtual ColTableFieldInfo* FindColFieldInfo(const char* name) = 0;
    virtual ColTableFieldInfo* GetColFieldInfo(unsigned n) = 0;
    virtual uint32_t GetStyleCount() = 0;
    virtual const uint8_t* GetStyleContent(int64_t key, int* length) = 0;
    virtual uint8_t* GetRecords(int* count) = 0;
    virtual int32_t GetRecordSize() = 0;
    virtual int64_t GetTotalRecords() = 0;
    virtual uint32_t GetRecordCount() = 0;
    virtual int32_t GetAnswerSize() = 0;
    virtual void GetRowRange(int64_t* begin, int64_t* end) = 0;
    virtual uint32_t GetContentType() = 0;
    virtual uint32_t GetFixedRows() = 0;
    virtual const char* GetFixedKeyPath() = 0;
    virtual const char* GetFixedKey(bool* key_fixed) = 0;
    virtual const char* GetPreviousKey() = 0;
    virtual const char* GetNextKey() = 0;
    virtual int32_t GetUpdateStatus() = 0;
    virtual const char* GetErrorInfo() = 0;
    // The server's QueryErrorCode of an error answer; 0 when it gave none.
    virtual int32_t GetErrorCode() { return 0; }
    // Answer records taken for the current statement so far (an unchanged one counts); -1 when the client
    // does not count them.
    virtual int64_t GetAnswerCount() { return -1; }
    virtual const uint8_t* GetPicture(int64_t key, int* length) = 0;
    virtual int32_t GetTableKind() = 0;
    virtual TableFieldBaseInfo* GetFields(int* count) = 0;
    virtual TableFieldBaseInfo* GetDscFields(int* count) = 0;
    virtual DscData* GetDscDataByName(const char* name) = 0;
    virtual int32_t GetQueryStatus() = 0;
    virtual int64_t GetColRange(int64_t* begin, int64_t* end) = 0;
    // After an update that changed rows in their places (no row moved, none came or went): the rows it
    // changed, ascending; the other rows hold what they held. Null when the answer did more than that.
    virtual const uint32_t* GetChangedRows(int* count) {
        *count = 0;
        return nullptr;
    }
};

}  // namespace tables
