#pragma once
// The query service of the data server: answers the statements of mirrored query groups from scripted
// answers (tables, column tables or messages keyed by statement) or, when the market is on, by running
// them against the market store; first in full, then as pushed changes.

#include <cstdint>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "QueryGroupMirror.h"
#include "market/MarketResult.h"
#include "tables/AnswerBuilder.h"

namespace dataserver {

using ScriptedAnswer = std::variant<tables::AnswerTable, tables::AnswerColTable, tables::AnswerMessage>;

// A group answer. When its last record goes alike to many clients, that record's body (all after its
// request id) stays apart, raw and LZ4-packed once for all of them (SharedQuery::Body), so that no
// client's copy of it is packed again.
struct GroupAnswer {
    tables::AnswerBytes bytes;                       // the answer up to the shared body
    const tables::AnswerBytes* shared = nullptr;  // raw shared body; owned by the SharedQuery or by `owner`
    const tables::AnswerBytes* sharedLz4 = nullptr;  // its packed form (empty: not packed)
    bool sharedStaysRaw = false;             // packing it was tried and not worth it
    std::shared_ptr<const void> owner;       // keeps a cached body alive while the answer is built
    bool empty() const { return bytes.empty(); }
    size_t size() const { return bytes.size() + (shared ? shared->size() : 0); }
    // Moves the shared body into `bytes`.
    void settle() {
        if (shared) bytes.insert(bytes.end(), shared->begin(), shared->end());
        shared = sharedLz4 = nullptr;
        owner.reset();
        sharedStaysRaw = false;
    }
};

class MarketStore;
class PageLibrary;
class QuoteBase;
class SharedQuery;
class ViewWaves;

class QueryService {
  public:
    QueryService();
    ~QueryService();
    QueryService(const QueryService&) = delete;
    QueryService& operator=(const QueryService&) = delete;

    // Text of a statement no script answers.
    static constexpr const char* kNoAnswerText = "没有找到查询的数据";

    // The statement as a mirrored dictionary prints it; empty when it does not parse.
    static std::string Normalize(const std::string& statement);

    // Thread-safe. False when the statement does not parse.
    bool setAnswer(const std::string& statement, ScriptedAnswer answer);
    std::shared_ptr<const ScriptedAnswer> find(const std::string& normalized) const;
    // Scripted first answers kept built, and their bounds (their bytes count with the tables they keep
    // alive).
    size_t firstAnswerCount() const;
    static constexpr size_t kFirstAnswers = 64;
    static constexpr size_t kFirstAnswerBytes = size_t{64} << 20;

    // A group answer (head, then one record per slot) for the slots that are due; empty when none is.
    GroupAnswer answerDue(QueryGroupMirror& mirror, uint32_t elapsedUs);
    // A first answer built off the loop thread (see deferFirst).
    struct DeferredFirst {
        std::shared_ptr<SharedQuery> query;
        std::shared_ptr<void> job;  // the statement's SharedQuery::FirstJob
        uint64_t ticket = 0;        // the slot's pendingFirst while it waits
        int index = 0;
        uint16_t reqId = 0;
        uint32_t elapsedUs = 0;
        bool encoded = false;  // the job's body holds the table as the statement showed it when taken
        int retakes = 0;       // times the table was taken again (landFirst)
        // Any thread, once: encodes the table (`spread`, when given, runs helpers for a large one on other
        // threads); then the group answer of the slot over the job's body.
        void encode(std::function<void(std::function<void()>)> spread = {});
        GroupAnswer answer() const;
        void recycle();  // on the thread that encoded, once the answer was built
    };
    // When the group's only due slot runs a market statement that no other client shows and its client
    // holds nothing of yet, the slot's first answer is taken to be built off the loop thread: the slot
    // then waits for it (pushes pass it over) and is no longer due. Null otherwise, the slots untouched.
    std::unique_ptr<DeferredFirst> deferFirst(QueryGroupMirror& mirror, uint32_t elapsedUs);
    // Back on the loop thread, what to do with it: nothing when the slot no longer waits for it; send
    // it as built (a tick that moved the statement since follows as a push, as for every client); take
    // the table again to be built anew off the loop when the quotes moved while it was encoded or it is
    // the table of more than a tick ago (the job is retaken; a few times at most); else send `here`,
    // the answer built on the loop thread.
    enum Landing { kDrop, kSendBuilt, kRetake, kSendHere };
    Landing landFirst(QueryGroupMirror& mirror, DeferredFirst& deferred, GroupAnswer* here);

    // A group answer telling every query the stream set or started that it was refused (`text`); empty
    // when it names none.
    static GroupAnswer Refusal(QueryGroupMirror& mirror, const std::string& text);

    // A group answer with the changes of every running slot of the statement; empty when none runs it.
    tables::AnswerBytes pushChanges(QueryGroupMirror& mirror, const std::string& normalized,
                            const ScriptedAnswer& answer, const tables::ColumnSlide& slide);

    // The market statements run when no script answers them; set before the server starts.
    void setMarket(MarketStore* store);
    MarketStore* market() const { return m_market; }
    // The page library's folder and file statements; set before the server starts.
    void setPageLibrary(const PageLibrary* pages) { m_pages = pages; }
    // A group answer with what moved in the market for every running market slot of the group (after a
    // simulator tick); empty when nothing they show changed. `cells` counts the changed cells.
    GroupAnswer pushMarket(QueryGroupMirror& mirror, size_t* cells);

    // The securities a change of the quotes from version `before` to `after` moved (the simulator's
    // tick), so that the quote rows shared by the statements follow only those (loop thread).
    void noteQuotesMoved(uint64_t before, uint64_t after, const std::vector<uint32_t>& securities,
                         const std::vector<uint32_t>* members = nullptr);
    // Runs the market statements that many clients show, once for all of them, when the quotes moved
    // (loop thread; before pushMarket after a simulator tick). With threads to spread over (setSpread),
    // every statement kept as a view over the quotes takes the tick's change there, each built once
    // for all its clients, in waves of refreshMore() (all at once when `waves` is false); between waves
    // the loop goes on as always (requests and first answers).
    void refreshShared(bool waves = false);
    // The next wave of up to `orders` orders with their views; true when the refresh is done.
    bool refreshMore(size_t orders);
    bool refreshing() const { return m_viewUpdate != nullptr; }
    // Orders the refresh under way brings up in all.
    size_t refreshOrders() const;
    // Runs task(i) for every i below `tasks` over threads, and returns when all are done.
    using Spread = std::function<void(size_t tasks, const std::function<void(size_t)>& task)>;
    void setSpread(Spread spread) { m_spread = std::move(spread); }
    // Market statements shown by clients now, each counted once however many show it.
    size_t sharedCount() const;

    // A market result as the answer builder's table: same fields, flag bytes and record layout.
    static tables::AnswerTable ToAnswerTable(const MarketResult& result);
    // The record field that identifies a row of the result (a quote's code), -1 for none: rows with the
    // same bytes there are the same row, so a re-sorted list travels as moves.
    static int KeyField(const MarketResult& result);

    // How a table is kept in a client's local cache: a table with a date table by day, one with fixed
    // rows as history plus the rest, any other in one version. The cache version follows the table's
    // name and fields, so a cache of another layout is never referred to.
    struct CacheTerms {
        int8_t type = 0;
        int64_t version = 0;
    };
    static CacheTerms CacheTermsFor(const tables::AnswerTable& table);
    // A data version that changes whenever the rows, their window or the descriptor values do, so that
    // a cache of the same version holds exactly the rows the server would send (never 0).
    static int32_t ContentVersion(const tables::AnswerTable& table);

  private:
    static constexpr size_t kAnswerThreads = 4;
    struct FirstAnswer;
    struct SlotRecord {
        tables::AnswerBytes bytes;
        std::shared_ptr<const FirstAnswer> first;  // when set, the record instead: this under the slot's id
    };
    // The record of each slot from its scripted or page-library answer, in order; nothing where the
    // market is to answer.
    std::vector<std::optional<SlotRecord>> answerRecords(const std::vector<QueryGroupMirror::Slot*>& slots,
                                                         bool market, const QueryExecutor::Viewer* viewer);
    // The full first answer of a scripted table, built once and kept for every client that commits the
    // statement (scripted answers are the same for everyone) until the statement's answer changes.
    std::shared_ptr<const FirstAnswer> firstAnswer(const std::string& normalized,
                                                   const std::shared_ptr<const ScriptedAnswer>& answer,
                                                   const tables::AnswerBuilder::Options& options);
    static tables::AnswerBytes Record(QueryGroupMirror::Slot& slot, const ScriptedAnswer* answer,
                              const tables::ColumnSlide& slide);
    // The slot's first answer from the market: registers the statement, then a full answer or the reason
    // it cannot run.
    // Appends the slot's record to `out`.
    void MarketRecord(QueryGroupMirror& mirror, QueryGroupMirror::Slot& slot, uint8_t index,
                      GroupAnswer* out);
    // The shared run of a statement, started when none runs it; null when it cannot be shared.
    std::shared_ptr<SharedQuery> sharedQuery(const std::string& text);
    static tables::AnswerBytes ResultRecord(QueryGroupMirror::Slot& slot, const MarketResult& result,
                                            bool reshape);
    // The first answer of a slot the client caches: what the cache lacks when its pack fits the table,
    // else the whole table behind a cache head. The pack is used up either way.
    static tables::AnswerBytes CachedFirst(QueryGroupMirror::Slot& slot, const tables::AnswerTable& table);

    mutable std::mutex m_mutex;
    // By normalized statement; an answer is never changed, only replaced.
    std::map<std::string, std::shared_ptr<const ScriptedAnswer>> m_answers;
    struct KeptFirst {
        std::shared_ptr<const FirstAnswer> first;
        size_t bytes = 0;
        uint64_t used = 0;
    };
    mutable std::mutex m_firstMutex;           // taken before m_mutex when both are held
    std::map<std::string, KeptFirst> m_first;  // by normalized statement
    size_t m_firstBytes = 0;
    uint64_t m_firstClock = 0;
    MarketStore* m_market = nullptr;
    const PageLibrary* m_pages = nullptr;
    std::map<std::string, std::weak_ptr<SharedQuery>> m_shared;  // by statement text; loop thread
    std::unique_ptr<QuoteBase> m_quoteBase;                      // made with the first view; loop thread
    // The pack skips each statement's last first answer left (SharedQuery::Body::skips), for a start
    // of it after its last client went; forgotten all at once when full. Loop thread.
    std::map<std::string, int> m_packSkips;
    static constexpr size_t kPackChoices = 256;
    static constexpr size_t kPackChoiceText = 4096;  // bytes of a statement whose choice is kept
    uint64_t m_baseSyncs = 0;
    uint64_t m_nextTicket = 1;  // of deferred first answers; loop thread
    // Row lists of first answers that landed, for the next ones to take (loop thread): a fresh list
    // of a long table is memory faulted in row by row.
    std::vector<std::vector<uint32_t>> m_spareRows;
    std::vector<uint32_t> spareRows();
    void keepRows(std::vector<uint32_t>&& rows);
    // A view takes the base's last sync now if it has not yet.
    void bringUp(SharedQuery& q);
    Spread m_spread;
    // The views of the refresh under way, held until it ends, and its waves.
    std::vector<std::shared_ptr<SharedQuery>> m_refreshed;
    std::unique_ptr<ViewWaves> m_viewUpdate;
};

}  // namespace dataserver
