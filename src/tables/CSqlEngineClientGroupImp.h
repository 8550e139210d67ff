// The plain query group: slots, the term dictionary they share, pending operations and the operation
// stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tables/CSqlEngineClientGroup.h"
#include "tables/CSqlEngineClientImp.h"

namespace zsql {
struct sqldict_encoder;
struct splitter_s;
}  // namespace zsql

namespace tables {

// Record codes of the operation stream.
enum SqlGroupOp : uint8_t {
    kOpSetSql = 1,
    kOpDeleteSql = 2,
    kOpStopSql = 3,
    kOpStartSql = 4,
    kOpSyncSqlDict = 5,
    kOpSetVar = 6,
    kOpGroupInit = 7,
    kOpServerPack = 8,
    kOpSetReqId = 9,
};

class CSqlEngineClientGroupImp : public CSqlEngineClientGroup {
  public:
    enum Kind : int32_t { REMOVED = 0, RUN = 1, STOP = 2, VAR = 3 };

    struct State {
        int32_t queryId = 0;
        int32_t lastReqId = -1;
        int32_t kind = REMOVED;
        std::unique_ptr<CSqlEngineClientImp> client;
    };
    struct Op {
        int32_t slot;
        int32_t code;
        int32_t id;
    };
    // What a full local cache hands to a query it answers.
    struct CacheHit {
        std::shared_ptr<LocalCacheProxy> cache;
        uint32_t first_row = 0;
        uint32_t row_count = 0;
        int32_t total_rows = 0;
    };

    explicit CSqlEngineClientGroupImp(int32_t slots);
    ~CSqlEngineClientGroupImp() override;

    bool ReceiveData(const uint8_t* bytes, int32_t length) override;
    void Reset() override;
    CSqlEngineClient* GetQuery(int32_t slot) override;
    bool SetQuery(int32_t slot, const char* text) override;
    void DeleteQuery(int32_t slot) override;
    void StopQuery(int32_t slot) override;
    void StartQuery(int32_t slot) override;
    const uint8_t* Commit(int32_t* length) override;
    const uint8_t* CommitEx(int32_t* length, int32_t* cached, int32_t* cached_count) override;
    const char* GetResource() override { return resource_.empty() ? nullptr : resource_.c_str(); }
    void SetResource(const char* resource) override { resource_ = resource ? resource : ""; }
    uint64_t GetUserData() override { return userData_; }
    void SetUserData(uint64_t data) override { userData_ = data; }
    uint32_t GetElapsedTime() override { return elapsedTime_; }
    void MarkAllUpdated() override;
    void SetVariable(int32_t slot, const char* text) override;
    void SetName(const char* name) override;
    int32_t GetQueryCount() override { return static_cast<int32_t>(states_.size()); }
    void QueueRecvData(const uint8_t* bytes, int32_t length) override;

    State* TryGetQueryAt(int slot);
    // Sets the slot's statement with the output text it belongs to; true when the local cache
    // answered it in full (the slot then holds no server statement).
    bool SetQueryWithCache(int32_t slot, const char* text, const char* output_text, bool cache);
    const char* name() const { return name_; }
    size_t pending_op_count() const { return pendingOps_.size(); }

  protected:
    // Asks the local cache whether it holds the statement's full answer.
    virtual bool CheckFullCache(zsql::splitter_s* tree, const char* output_text, CacheHit* hit);
    // Fills the query from the cache that answered it; false (the query unchanged) when it cannot.
    virtual bool LoadCachedAnswer(CSqlEngineClientImp* client, const CacheHit& hit, const char* output_text);

  private:
    bool SetStatement(int32_t slot, const char* text, const char* output_text, bool cache);
    void ProcessAnswer(const uint8_t* bytes, int32_t length, bool* ok);
    bool CacheRequestDue() const;
    void DumpCommit(int32_t dict_length);
    std::string QueryText(int32_t id);

    zsql::sqldict_encoder* dictEncoder_;
    std::vector<Op> pendingOps_;
    std::vector<uint8_t> commitBuffer_;
    std::vector<State> states_;
    std::string resource_;
    char name_[64] = {};
    uint64_t userData_ = 0;
    std::vector<std::vector<uint8_t>> recvQueue_;
    uint32_t elapsedTime_ = 0;
    bool needGroupInit_ = true;
};

}  // namespace tables
