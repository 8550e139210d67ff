#pragma once
// The server's copy of one channel's query group: the term dictionary mirrored from the group's
// operation streams, and per slot the statement, its state, its request id and what its client holds.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "market/QueryExecutor.h"
#include "tables/AnswerBuilder.h"

namespace zsql { struct sqldict_decoder; }

namespace dataserver {

class MarketStore;
class SharedQuery;

class QueryGroupMirror {
  public:
    enum Kind : int { kRemoved = 0, kRun = 1, kStop = 2, kVar = 3 };

    struct Slot {
        int32_t queryId = 0;
        int kind = kRemoved;
        uint16_t reqId = 0;
        std::string text;   // the statement as the dictionary prints it, «$$n» references inlined
        std::string raw;    // a running statement as printed, before its references are inlined
        bool due = false;   // to be answered after the stream
        bool sent = false;  // the client holds a full answer the builder knows of
        tables::AnswerBuilder builder;
        int marketId = 0;  // the statement as registered with the group's market executor
        // The client keeps this statement in its local cache: answers carry a cache head, and the first
        // one after a pack refers to what the pack says the cache holds.
        bool cached = false;
        tables::CachePack pack;  // cleared once an answer was built on it
        void dropCache() {
            cached = false;
            pack = tables::CachePack{};
        }
        // A market statement shown by other clients as well: answered from the one shared result
        // (`builder` then stays empty); sharedSerial is the result the client holds.
        std::shared_ptr<SharedQuery> shared;
        uint64_t sharedSerial = 0;
        // Its first answer is being built off the loop thread (the ticket of QueryService::deferFirst).
        uint64_t pendingFirst = 0;
        void forget() {
            builder.Reset();
            sent = false;
            shared.reset();
            sharedSerial = 0;
            pendingFirst = 0;
        }
    };

    QueryGroupMirror();
    ~QueryGroupMirror();
    QueryGroupMirror(const QueryGroupMirror&) = delete;
    QueryGroupMirror& operator=(const QueryGroupMirror&) = delete;

    // Applies one operation stream. False, with the reason, at the first record that cannot be read;
    // the records before it stay applied.
    bool Apply(const uint8_t* bytes, size_t length, std::string* error);
    // The running slots to answer now, in slot order; their marks are cleared.
    std::vector<int> TakeDue();

    Slot* slot(int index);
    std::map<int, Slot>& slots() { return m_slots; }
    const std::string& name() const { return m_name; }

    // Statements of this group may run against the market; null store: scripted answers only.
    void setMarket(MarketStore* store);
    // What the group's statements may read (not owned; it outlives the group).
    void setViewer(const QueryExecutor::Viewer* viewer);
    const QueryExecutor::Viewer* viewer() const { return m_viewer; }
    // The group's executor (one per group: it is not thread-safe and keeps the group's statements);
    // null without a market.
    QueryExecutor* executor() { return m_executor.get(); }

  private:
    bool ReadRecord(const uint8_t*& p, const uint8_t* end, bool* dictApplied, std::string* error);
    // The slot's statement leaves the executor (its text changed, it was deleted or the group reset).
    void Unregister(Slot& slot);
    // Running statements take the current texts of the sub-statements their «$$n» references name.
    void InlineReferences();
    std::string Inlined(const std::string& text, int depth, size_t& budget) const;
    void newExecutor();

    zsql::sqldict_decoder* m_dict;
    std::map<int, Slot> m_slots;
    std::string m_name;
    MarketStore* m_store = nullptr;
    std::unique_ptr<QueryExecutor> m_executor;
    const QueryExecutor::Viewer* m_viewer = nullptr;
};

}  // namespace dataserver
