// The query group the query engines use: statements of its query slots go through the query rewriter,
// which merges those that can share one server statement into outputs and turns shared sub-statements
// into variables. The outputs live in the slots of a plain group (the inner group), whose operation
// stream is what goes on the wire. Each query reads either its output's own client (when it is the
// only user) or a view that shows only the fields it asked for.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "tables/CSqlEngineClientGroupImp.h"

namespace zsql {
struct rewriter_s;
struct rewriter_entry;
}  // namespace zsql

namespace tables {

class CSqlEngineClientImpWithMerge;

class CSqlEngineClientGroupImpWithMerge : public CSqlEngineClientGroup {
  public:
    // One query slot.
    struct MergeInfo {
        MergeInfo();
        ~MergeInfo();
        MergeInfo(MergeInfo&&) noexcept;
        MergeInfo& operator=(MergeInfo&&) noexcept;

        int16_t mode = 0;   // 0 not placed; 1 only user of its output; 2 output shared with others
        int16_t state = 0;  // 0 never used; 1 set or started; 2 stopped; 3 deleted
        int32_t updateStatus = 0;
        int32_t outputId = -1;  // rewriter output, which is also the inner slot
        int32_t targetNum = 0;
        std::vector<std::array<char, 128>> targets;
        bool selectAll = false;
        // Asks for exactly its output's columns (a statement identical to its output's): it reads the
        // output's fields as they are, with no projection that the answer's field names could defeat.
        bool whole = false;
        bool projected = false;                  // `fields` holds the query's projection of its output
        std::vector<TableFieldBaseInfo> fields;  // fieldNum record fields, then dscFieldNum descriptor fields
        int32_t fieldNum = 0;
        int32_t dscFieldNum = 0;
        std::unique_ptr<CSqlEngineClientImpWithMerge> view;
        // Deleted since the last commit, and set again after the deletion: the slot has a new user that
        // has seen no answer, while the output may stay as it was and bring none.
        bool deletedSinceCommit = false;
        bool setAgain = false;
    };

    explicit CSqlEngineClientGroupImpWithMerge(int32_t slots);
    ~CSqlEngineClientGroupImpWithMerge() override;
    CSqlEngineClientGroupImpWithMerge(const CSqlEngineClientGroupImpWithMerge&) = delete;
    CSqlEngineClientGroupImpWithMerge& operator=(const CSqlEngineClientGroupImpWithMerge&) = delete;

    bool ReceiveData(const uint8_t* bytes, int32_t length) override;
    void Reset() override;
    CSqlEngineClient* GetQuery(int32_t slot) override;
    bool SetQuery(int32_t slot, const char* text) override;
    void DeleteQuery(int32_t slot) override;
    void StopQuery(int32_t slot) override;
    void StartQuery(int32_t slot) override;
    const uint8_t* Commit(int32_t* length) override { return CommitEx(length, nullptr, nullptr); }
    const uint8_t* CommitEx(int32_t* length, int32_t* cached, int32_t* cached_count) override;
    const char* GetResource() override { return inner_->GetResource(); }
    void SetResource(const char* resource) override { inner_->SetResource(resource); }
    uint64_t GetUserData() override { return userData_; }
    void SetUserData(uint64_t data) override { userData_ = data; }
    uint32_t GetElapsedTime() override { return inner_->GetElapsedTime(); }
    void MarkAllUpdated() override { inner_->MarkAllUpdated(); }
    // Variables of a merging group come from the rewriter only.
    void SetVariable(int32_t, const char*) override {}
    void SetName(const char* name) override { inner_->SetName(name); }
    int32_t GetQueryCount() override { return slotCount_; }
    void QueueRecvData(const uint8_t* bytes, int32_t length) override {
        inner_->QueueRecvData(bytes, length);
    }

    const MergeInfo* info(int32_t slot) const;
    CSqlEngineClientGroupImp* inner() { return inner_.get(); }
    int32_t highest_slot() const { return highestSlot_; }

  private:
    bool ValidSlot(int32_t slot) const { return slot >= 0 && slot < slotCount_; }
    void NoteSlot(int32_t slot) { highestSlot_ = slot > highestSlot_ ? slot : highestSlot_; }
    CSqlEngineClientImp* InnerClient(int32_t output);
    void RefreshProjections();
    static bool IsSelectAll(const MergeInfo& info);
    // The query's projection of the output's fields; false when a target matches no field, or more
    // than one.
    static bool ProjectFields(const TableFieldBaseInfo* fields, int nr, const TableFieldBaseInfo* dsc, int nd,
                              MergeInfo* info);
    // Rebuilds the query's view from the table its output's client holds.
    static bool RebuildView(MergeInfo* info, CSqlEngineClientImp* client);
    void ReadTargets(MergeInfo* info, zsql::rewriter_entry* query);
    static bool SameTargets(const MergeInfo& info, zsql::rewriter_entry* output);

    std::unique_ptr<CSqlEngineClientGroupImp> inner_;
    std::vector<MergeInfo> infos_;
    int32_t highestSlot_ = 0;
    int32_t slotCount_;
    zsql::rewriter_s* rewriter_;
    uint64_t userData_ = 0;
};

}  // namespace tables
