#pragma once
// One market statement shown by many clients: kept once whoever shows it, and each answer record (the
// whole table, or the changes of the last tick) is built and packed once for all of them; each client's
// answer puts its own request id in front. A statement over the live quote table is a view kept row by
// row over the one quote base; any other runs again when the quotes move. Loop thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "market/QueryExecutor.h"
#include "market/QuoteView.h"
#include "tables/AnswerBuilder.h"

namespace zsql { struct splitter_s; }

namespace dataserver {

class MarketStore;
class QuoteBase;

class SharedQuery {
  public:
    // Runs the statement (as a view over `base` when it is one); null when its result cannot be shown
    // to every client: it does not parse or run, or it reads rows that depend on who asks (user tables,
    // sessions).
    static std::shared_ptr<SharedQuery> Start(MarketStore& store, QuoteBase* base, const std::string& text);
    ~SharedQuery();
    SharedQuery(const SharedQuery&) = delete;
    SharedQuery& operator=(const SharedQuery&) = delete;

    // Runs the statement again when it reads live data that moved since its last run (a view takes the
    // base's last sync); true when its result changed (serial() went up).
    bool refresh();
    // A view over the quote base: it takes each sync of the base when it is next used, so that a tick's
    // work is spread over the pushes and a view nobody reads costs nothing (it restarts when read after
    // more than one sync).
    bool isView() const { return m_view != nullptr; }
    QuoteView* view() const { return m_view.get(); }
    uint64_t baseSync = 0;  // the sync of the base its result follows
    // Counts the results that differ: 1 for the first.
    uint64_t serial() const { return m_serial; }
    // The statement stopped running (its error() tells why): clients start afresh.
    bool failed() const { return m_failed; }
    const std::string& error() const { return m_error; }
    int32_t errorCode() const { return m_errorCode; }

    // An answer record after its request id, and the same LZ4-packed (CompressDataLz4) when it is
    // large enough to travel packed; PrependLz4Literals puts each client's own first bytes in front.
    struct Body {
        tables::AnswerBytes raw;
        tables::AnswerBytes lz4;
        void set(tables::AnswerBytes record);  // a record built for request id 0
        // lz4 from raw when that saves enough, its buffer reused; a higher acceleration packs faster
        // and a little less.
        void pack(int acceleration = 1);
        bool packTried = false;        // pack() ran: an empty lz4 means raw travels as it is
        int skips = 0;                 // packs left out after one that did not save enough
    };
    // The whole current table (kind 1), built when first asked for in this serial. A body is held by
    // reference while links still send it (a push's shared body goes out without a copy); the next
    // one is built in a block of its own then, else in the same block (no allocation per tick).
    const std::shared_ptr<Body>& full();
    // full()'s body handed over: the next full() builds it again.
    std::shared_ptr<Body> takeFull();
    // The whole table of serial() built off the loop thread: takeFirst (loop thread) takes what the view
    // shows now, null when the table is built here only; encodeFirst (any thread, while this lives)
    // encodes and packs it into `body` as taken, false when the quotes moved on too far in between.
    struct FirstJob {
        QuoteView::First first;
        uint64_t serial = 0;
        Body body;
    };
    // `rows` may be the list of an answer that no longer needs it: the job takes its room.
    std::unique_ptr<FirstJob> takeFirst(std::vector<uint32_t> rows = {});
    bool encodeFirst(FirstJob& job) const;
    // On the thread that ran encodeFirst, once the answer is built from the body: its block goes back to
    // the thread for the next one.
    static void recycle(FirstJob& job);
    // The packs its whole table leaves out before it tries again (Body::skips): a first job's choice
    // is kept by the statement, so that the next first answer does not sample the rows again.
    void setPackSkips(int skips) { m_full->skips = skips; }
    // The changes from updateFrom() to serial(); updateFrom() is 0 when none lead to the current result
    // (a client not in step takes full()).
    const std::shared_ptr<Body>& update() const { return m_update; }
    uint64_t updateFrom() const { return m_updateFrom; }
    // Cells of the last change whose values differ, rows matched by their keys (a new row counts
    // whole); and every cell of the current table.
    size_t changedCells() const { return m_changedCells; }
    size_t cellCount() const;

  private:
    // A tick's change of a statement is packed on the loop thread once a tick for every statement
    // shown: packed fast, it costs a fraction of the time for a few more bytes.
    static constexpr int kUpdateAcceleration = 8;
    SharedQuery(MarketStore& store);

    struct StatementDeleter {
        void operator()(zsql::splitter_s* s) const;
    };
    MarketStore& m_store;
    std::unique_ptr<QuoteView> m_view;
    QueryExecutor m_executor;
    QueryExecutor::Viewer m_nobody;  // owns nothing
    std::unique_ptr<zsql::splitter_s, StatementDeleter> m_statement;
    tables::AnswerBuilder::Options m_options;
    tables::AnswerBuilder m_builder;  // holds the current table, as every client in step does
    std::shared_ptr<const tables::AnswerTable> m_table;
    std::vector<std::string> m_rowKeys;
    bool m_live = false;
    uint64_t m_version = 0;  // of the quotes the last run read
    uint64_t m_serial = 0;
    uint64_t m_updateFrom = 0;
    bool m_failed = false;
    std::string m_error;
    int32_t m_errorCode = 0;  // QueryErrorCode
    // A body links still hold is left to them: a fresh one takes its place (its pack skips kept).
    static void Unshare(std::shared_ptr<Body>& body);
    // The same for the tick's change, which takes the body of an earlier tick once links let it go:
    // its block is reused rather than a fresh one grown (and faulted in) for every change.
    void unshareUpdate();
    std::shared_ptr<Body> m_update = std::make_shared<Body>();
    std::shared_ptr<Body> m_spareUpdate;
    std::shared_ptr<Body> m_full = std::make_shared<Body>();
    uint64_t m_fullSerial = 0;
    size_t m_changedCells = 0;
};

}  // namespace dataserver
