// The queries one query engine runs on one channel. Changes are recorded as pending operations and
// sent as one operation stream by Commit; group answers are split per query by ReceiveData.
#pragma once

#include <cstdint>

namespace tables {

class CSqlEngineClient;

class CSqlEngineClientGroup {
  public:
    // True when the given answer was processed.
    virtual bool ReceiveData(const uint8_t* bytes, int32_t length) = 0;
    virtual void Reset() = 0;
    virtual CSqlEngineClient* GetQuery(int32_t slot) = 0;
    virtual bool SetQuery(int32_t slot, const char* text) = 0;
    virtual bool TrySetQuery(int32_t slot, const char* text) { return SetQuery(slot, text); }
    virtual void DeleteQuery(int32_t slot) = 0;
    virtual void StopQuery(int32_t slot) = 0;
    virtual void StartQuery(int32_t slot) = 0;
    // The operation stream, owned by the group until its next Commit, Reset or destruction.
    virtual const uint8_t* Commit(int32_t* length) = 0;
    // As Commit; `cached` receives the query slots whose data can be delivered now without the server,
    // each once (so at most GetQueryCount() of them), and `cached_count` their number.
    virtual const uint8_t* CommitEx(int32_t* length, int32_t* cached, int32_t* cached_count) = 0;
    virtual const char* GetResource() = 0;
    virtual void SetResource(const char* resource) = 0;
    // Reserved for the platform client: its identifier of the channel's virtual connection.
    virtual uint64_t GetUserData() = 0;
    virtual void SetUserData(uint64_t data) = 0;
    virtual uint32_t GetElapsedTime() = 0;
    virtual void MarkAllUpdated() = 0;
    virtual void SetVariable(int32_t slot, const char* text) = 0;
    virtual void SetName(const char* name) = 0;
    virtual int32_t GetQueryCount() = 0;
    virtual ~CSqlEngineClientGroup() = default;
    virtual void QueueRecvData(const uint8_t* bytes, int32_t length) = 0;
};

// Mode 0: a plain group of `slots` slots; mode 1: the merging group (its queries are merged into shared
// server statements before commit); other modes: null.
CSqlEngineClientGroup* CreateSqlEngineClientGroup(int32_t slots, int32_t mode);
void ReleaseSqlEngineClientGroup(CSqlEngineClientGroup* group);

}  // namespace tables
