#pragma once
// The live quote table kept once for every statement shown over it, and those statements kept row by
// row. QuoteBase holds each security's row as answer records lay it out and, after each sync with the
// store, which rows and which of their fields changed. A QuoteView is one statement over it: the rows
// that pass its filter in its order (row numbers, no copy of the rows), its projection and its window;
// each sync moves only the rows whose keys or filter fields changed, and its update record is cut from
// the changed fields of the base. Loop thread only, but for ViewWaves, which brings views up on several
// threads, and first answers encoded elsewhere (encodeFirst).

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MarketCatalog.h"
#include "MarketData.h"
#include "QueryExecutor.h"
#include "tables/AnswerBuilder.h"
#include "tables/TableCodec.h"

namespace dataserver {

// A bit per field of the quote table; the top bit marks a moved row in an order's window.
using QuoteFieldMask = uint64_t;


class MarketStore;
class QuoteOrder;
class QuoteFilter;
class QuoteView;

class QuoteBase {
  public:
    enum Kind : uint8_t { kEmpty, kNumber, kText };

    explicit QuoteBase(MarketStore& store);
    ~QuoteBase();
    QuoteBase(const QuoteBase&) = delete;
    QuoteBase& operator=(const QuoteBase&) = delete;

    // The securities that a change of the store's quotes from version `before` to `after` moved, and
    // when given the members that changed of each (as QuoteInputsChanged gives them, a row's own entry).
    // Syncs then compare only those rows, and not even those whose members were told; changes not told
    // here make the next sync compare every row.
    void noteMoved(uint64_t before, uint64_t after, const std::vector<uint32_t>& rows,
                   const std::vector<uint32_t>* members = nullptr);
    // Brings the rows to the store's quotes; changed() then lists the rows whose cells changed. Only the
    // fields some view asked for follow the quotes.
    void sync();
    // The fields (a bit each) a view reads: from now on they follow the quotes, brought up to date now;
    // of those, the ones an order sorts by also keep their numbers and kinds (number(), kind()).
    void keep(QuoteFieldMask fields, QuoteFieldMask sorted = 0);
    uint64_t version() const { return m_version; }

    MarketStore& store() const { return m_store; }
    const MarketTableDef& def() const { return *m_def; }
    uint32_t size() const { return m_rows; }
    const tables::TableFieldBaseInfo& field(int f) const { return m_fields[static_cast<size_t>(f)]; }
    const std::vector<uint32_t>& changed() const { return m_changed; }
    // Fields of the row whose bytes changed in the last sync, a bit per field.
    QuoteFieldMask changedFields(uint32_t row) const { return m_mask[row]; }
    const uint8_t* record(uint32_t row) const { return m_records.data() + size_t{row} * m_recordSize; }
    // The row before the last sync: only for the rows it changed (changed()).
    const uint8_t* previous(uint32_t row) const { return m_before.data() + size_t{row} * m_recordSize; }
    // The bytes of a field: a wide one (a thumbnail) lies outside the records, which an encoder that
    // reads records does not take.
    const uint8_t* cellBytes(uint32_t row, int f, bool before) const {
        return const_cast<QuoteBase*>(this)->cellAt(row, f, before);
    }
    // Of a field kept as sorted (keep) or a text.
    Kind kind(uint32_t row, int f) const { return static_cast<Kind>(m_kind[cell(row, f)]); }
    double number(uint32_t row, int f) const { return m_number[cell(row, f)]; }
    // The same of every row, by row, for one field.
    const uint8_t* kinds(int f) const { return m_kind.data() + cell(0, f); }
    const double* numbers(int f) const { return m_number.data() + cell(0, f); }
    std::string_view text(uint32_t row, int f) const;
    const Security& security(uint32_t row) const { return (*m_securities)[row]; }
    const Quote& quote(uint32_t row) const { return m_quotes[row]; }

    // What a view's answers are built in: kept by each thread for every view it builds (one at a
    // time), so that a view holds no buffers of its own between answers.
    struct Scratch {
        std::vector<uint32_t> rowAt;          // by window position
        std::vector<const uint8_t*> records;  // base records of a batch
        std::vector<uint8_t> rows;            // projected records
        std::vector<uint8_t> old, now;        // one projected record each
        std::vector<uint8_t> increment;       // one encoded increment
        // The marked rows of a run as an update sends them: shift, then the increment at `at`.
        struct Sent {
            uint32_t at, length;
            int32_t shift;
            bool moved;
        };
        std::vector<Sent> sent;
        double fullBytesPerCell = 8;          // in the last first answer of any view
        size_t bytesPerMark = 32;             // of the last update of any view, per marked row
    };
    static Scratch& scratch();

    // Runs task(i) for every i below `tasks`, spread over threads, and returns when all are done.
    using Spread = std::function<void(size_t tasks, const std::function<void(size_t)>& task)>;

    // The increments of changed rows under one projection, built once a sync for every view that shows
    // those fields in that order (its record layout), whatever its order, filter or window.
    class Increments {
      public:
        // A row's increment record: where it lies in bytes(), its length and the cells it changes.
        struct Entry {
            uint64_t stamp = 0;  // the sync it was built in
            uint32_t at = 0, length = 0;
            uint32_t cells = 0;
        };
        // The row's entry: built by `build` (appending the record to the buffer it is given, and giving
        // its changed cells) the first time in this sync. Later builds may move bytes(): an entry keeps
        // its place, not a pointer.
        template <typename Build>
        const Entry& get(uint32_t row, uint64_t sync, Build build) {
            Entry& e = m_entries[row];
            if (e.stamp != sync) {
                if (m_sync != sync) {
                    m_bytes.clear();
                    m_built = 0;
                    m_sync = sync;
                }
                ++m_built;
                e.at = static_cast<uint32_t>(m_bytes.size());
                e.cells = static_cast<uint32_t>(build(&m_bytes));
                e.length = static_cast<uint32_t>(m_bytes.size() - e.at);
                e.stamp = sync;
            }
            return e;
        }
        const uint8_t* bytes() const { return m_bytes.data(); }

        // Whether the row's record of this sync is built.
        bool built(uint32_t row, uint64_t sync) const { return m_entries[row].stamp == sync; }
        void prefetch(uint32_t row) const { __builtin_prefetch(&m_entries[row]); }
        // Whether every row the base's last sync changed in `fields` (the projection's) is built: later
        // views of the sync then only copy, and ask for no lines to encode.
        bool complete(const QuoteBase& base, QuoteFieldMask fields) {
            const uint64_t sync = base.syncCount();
            if (m_wantedSync != sync) {
                m_wantedSync = sync;
                m_wanted = 0;
                for (uint32_t r : base.changed()) m_wanted += (base.changedFields(r) & fields) != 0;
            }
            return (m_sync == sync ? m_built : 0) == m_wanted;
        }
        // Views that hold them.
        size_t users() const { return m_users; }

      private:
        friend class QuoteBase;
        explicit Increments(uint32_t rows) : m_entries(rows) {}
        std::vector<Entry> m_entries;  // by row: one line read per row, not one per array
        tables::AnswerBytes m_bytes;
        uint64_t m_sync = 0;
        size_t m_users = 0;
        size_t m_built = 0;  // rows built in m_sync
        uint64_t m_wantedSync = 0;
        size_t m_wanted = 0;  // rows of that sync with changed fields of the projection
    };
    // The shared increments of a projection (base fields in result order), held until released.
    Increments* holdIncrements(const std::vector<int>& projection);
    void releaseIncrements(const std::vector<int>& projection);
    // Counts the syncs that changed something (never 0).
    uint64_t syncCount() const { return m_syncs; }
    // The syncCount() the last sync led to when it changed rows (changed() and previous() then tell
    // what they were before it), else 0.
    uint64_t changesOfSync() const { return m_masksOf; }
    // The records change on the loop thread only, under the write lock (sync, keep); another thread
    // reads them under readLock(), which lets a waiting writer go first.
    std::shared_lock<std::shared_mutex> readLock() const;
    // The order kept for the filter and order of `plan`, shared by every view of the same rows in the
    // same order (whatever their columns or window), held until released.
    QuoteOrder* holdOrder(const QuotePlan& plan);
    void releaseOrder(QuoteOrder* order);
    // The verdicts of the plan's filter over its source rows, shared by every order of the same rows
    // (whatever its keys), held until released; null for a plan without a filter.
    QuoteFilter* holdFilter(const QuotePlan& plan);
    void releaseFilter(QuoteFilter* filter);
    // The rows the last sync changed of the order's source rows, in its order, sorted once a sync for
    // every order of the same keys and source rows (whatever their filters).
    const std::vector<uint32_t>& changedInOrder(const QuoteOrder& order);
    // What an order follows a sync in, kept by each thread for the orders it follows (one at a time)
    // rather than by each: its moves, moving per base row (1 + index in the moves, else 0, as it is
    // left), the rows that stay, the merged order, the moves entering it.
    struct FollowScratch {
        struct Move {
            uint32_t row;
            int32_t oldRank;  // -1: it was not in the result
            bool in;          // it is now
        };
        std::vector<Move> moves;
        std::vector<uint32_t> moving, stay, merged;
        std::vector<uint32_t> entering;
    };
    FollowScratch& followScratch() const;
    size_t orderCount() const { return m_orders.size(); }

  private:
    friend class ViewWaves;
    // By field, then row: an order reads one field of many rows.
    size_t cell(uint32_t row, int f) const { return static_cast<size_t>(f) * m_rows + row; }
    uint8_t* cellAt(uint32_t row, int f, bool before) {
        const auto at = static_cast<size_t>(m_fields[static_cast<size_t>(f)].offset);
        if (m_wide[static_cast<size_t>(f)])
            return (before ? m_wideBefore : m_wideNow).data() + size_t{row} * m_wideSize + at;
        return (before ? m_before : m_records).data() + size_t{row} * m_recordSize + at;
    }
    // Asks for the lines a sync reads and writes of the row.
    void prefetchRow(uint32_t row, const std::vector<Quote>& quotes) const;
    // Writes the row's cells of `fields` from its quote; the fields that changed.
    QuoteFieldMask encode(uint32_t row, QuoteFieldMask fields);
    // The row's number and kind of field f from its quote.
    void noteNumber(uint32_t row, int f);
    // The row's `fields` before the sync become what they are now.
    void settle(uint32_t row, QuoteFieldMask fields);

    class WriteLock {
      public:
        explicit WriteLock(const QuoteBase& base);
        ~WriteLock();
        WriteLock(const WriteLock&) = delete;
        WriteLock& operator=(const WriteLock&) = delete;

      private:
        const QuoteBase& m_base;
    };
    mutable std::shared_mutex m_recordsLock;
    mutable std::atomic<bool> m_writerWaiting{false};

    MarketStore& m_store;
    const std::vector<Security>* m_securities;
    const MarketTableDef* m_def;
    uint32_t m_rows = 0;
    size_t m_fieldCount = 0;
    size_t m_recordSize = 0;
    size_t m_hotBytes = 0;  // the fields a trade moves and their flags, first in a record
    QuoteFieldMask m_hotMask = 0;  // those fields, a bit each
    std::vector<tables::TableFieldBaseInfo> m_fields;
    std::vector<bool> m_static;  // the field follows the security alone
    std::vector<bool> m_plainNumber;  // a number of the quote alone (QuoteCellNumber)
    QuoteFieldMask m_plainMask = 0;   // the same, a bit per field
    // Of each field, for the plain numbers: where the cell lies, how its number becomes its bytes
    // (NumberForm in QuoteView.cpp) and the precision bits of its flag.
    struct NumberCell {
        uint32_t offset, flagOffset;
        int32_t width;
        uint8_t form, precision;
    };
    std::vector<NumberCell> m_numberCells;
    std::vector<uint8_t> m_precisionCode;  // of each field, as its flag byte carries it
    QuoteFieldMask m_kept = 0;         // fields that follow the quotes
    QuoteFieldMask m_sorted = 0;       // of those, fields whose numbers and kinds are kept
    QuoteFieldMask m_fieldsOf[32] = {};  // by quote member (QuoteCellInputs): the fields made of it
    std::vector<Quote> m_quotes;
    // Rows start on a cache line.
    static constexpr size_t kLine = 64;
    static void* AllocateRows(size_t bytes);
    static void FreeRows(void* p, size_t bytes);
    template <typename T>
    struct LineAligned {
        using value_type = T;
        LineAligned() = default;
        template <typename U>
        LineAligned(const LineAligned<U>&) {}
        T* allocate(size_t n) { return static_cast<T*>(AllocateRows(n * sizeof(T))); }
        void deallocate(T* p, size_t n) { FreeRows(p, n * sizeof(T)); }
        bool operator==(const LineAligned&) const { return true; }
    };
    using Records = std::vector<uint8_t, LineAligned<uint8_t>>;
    Records m_records;
    std::vector<uint8_t> m_kind;
    std::vector<double> m_number;
    std::vector<std::string> m_texts;  // of the static text fields, by row and text slot
    std::vector<int> m_textSlot;       // per field, -1 for none
    size_t m_textSlots = 0;
    std::vector<uint8_t> m_scratch;  // one record
    uint64_t m_version = 0;
    std::vector<uint32_t> m_changed;
    std::vector<QuoteFieldMask> m_mask;
    std::vector<QuoteFieldMask> m_unsettled;  // per row: fields whose bytes in m_before lag behind (see sync)
    // The records as they were before the last sync, for the rows of m_changed; a row's fields of its
    // last change (m_unsettled) are brought up when it changes again, so a sync copies only the fields
    // that changed, not whole rows.
    Records m_before;
    std::vector<bool> m_wide;  // per field: it lies in m_wideNow and m_wideBefore
    size_t m_wideSize = 0;
    std::vector<uint8_t> m_wideNow, m_wideBefore;
    // Rows told moved since the last sync, from version m_pendingFrom (== m_version) to m_pendingTo.
    bool m_pendingKnown = true;
    uint64_t m_pendingTo = 0;
    std::vector<uint32_t> m_pending;
    // Per row: kPending once told, with the members told (or kCompare when some tell did not say).
    static constexpr uint32_t kPending = 1u << 31, kCompare = 1u << 30;
    std::vector<uint32_t> m_pendingMembers;
    std::map<std::vector<int>, std::unique_ptr<Increments>> m_increments;
    uint64_t m_syncs = 1;
    uint64_t m_masksOf = 0;
    // Before the orders, which release their filters as they go.
    std::map<std::string, std::unique_ptr<QuoteFilter>> m_filters;  // by QuotePlan::rowsKey
    std::map<std::string, std::unique_ptr<QuoteOrder>> m_orders;  // by filter and order
    struct SortedChanges {
        uint64_t sync = 0;  // the syncCount() they are of
        std::vector<uint32_t> rows;
    };
    std::map<std::string, SortedChanges> m_sortedChanges;  // by QuoteOrder::keysSign
};

// Row numbers in an order and each row's place in it. An order is laid down whole at each change
// (QuoteOrder::follow merges the rows that moved into those that stayed), so its rows lie in one array.
class RowOrder {
  public:
    static constexpr uint32_t kNone = UINT32_MAX;

    explicit RowOrder(uint32_t baseRows) : m_rank(baseRows, kNone) {}
    bool contains(uint32_t row) const { return m_rank[row] != kNone; }
    size_t size() const { return m_rows.size(); }
    size_t rank(uint32_t row) const { return m_rank[row]; }
    // Rows already in order; `rows` takes the storage of the rows it replaces.
    void assign(std::vector<uint32_t>& rows);
    void assign(std::vector<uint32_t>&& rows) { assign(rows); }
    // The rows of the ranks [first, first + count), valid until the next assign.
    const uint32_t* at(size_t first) const { return m_rows.data() + first; }
    // f(row, rank) for the ranks [first, last).
    template <typename F>
    void forEach(size_t first, size_t last, F f) const {
        for (size_t i = first; i < last; ++i) f(m_rows[i], i);
    }
    const std::vector<uint32_t>& rows() const { return m_rows; }

  private:
    std::vector<uint32_t> m_rows;
    std::vector<uint32_t> m_rank;  // per base row
};

// Which source rows pass one filter, kept once for every order of them: a sync evaluates the filter only
// for the rows whose fields it reads changed, once whatever the number of orders.
class QuoteFilter {
  public:
    QuoteFilter(QuoteBase& base, const QuotePlan& plan);
    QuoteFilter(const QuoteFilter&) = delete;
    QuoteFilter& operator=(const QuoteFilter&) = delete;
    // Takes the base's last sync when it has not yet; one that missed syncs evaluates every row.
    void follow();
    // As of the last follow(); for a source row only.
    bool passes(uint32_t row) const { return m_verdict[row] == kPasses; }
    size_t users = 0;

  private:
    enum Verdict : uint8_t { kFails, kPasses, kOutside };
    void evaluateAll();
    QuoteBase& m_base;
    std::function<bool(const Security&, const Quote&)> m_filter;
    QuoteFieldMask m_fields = 0;     // that it reads
    std::vector<uint8_t> m_verdict;  // per base row
    uint64_t m_sync = 0;
};

// The rows of one filter and order over the base, kept once for every view that shows them: the first
// view read after a sync that changed rows moves only the rows whose keys or filter fields changed, and
// the views read the moves of that sync (and where the rows of a window were before it).
class QuoteOrder {
  public:
    // `like`, when given, orders the same rows by the same keys and is placed at the base's last sync.
    QuoteOrder(QuoteBase& base, const QuotePlan& plan, const QuoteOrder* like = nullptr);
    // The plan's rows and order keys are this order's (its filter may differ).
    bool sameKeys(const QuotePlan& plan) const;
    // The same for orders: equal for orders of the same keys and source rows.
    const std::string& keysSign() const { return m_keysSign; }
    // The rows of its source that the base's last sync changed, in its order.
    void sortChanged(std::vector<uint32_t>* rows) const;
    // Rows sorted by the keys, the first read beside each row once.
    void sortKeyed(std::vector<uint32_t>* rows) const;
    ~QuoteOrder();
    QuoteOrder(const QuoteOrder&) = delete;
    QuoteOrder& operator=(const QuoteOrder&) = delete;

    // Takes the base's last sync when it has not yet (views call it when read); an order that missed
    // syncs is sorted afresh, and its previousSync() is then its sync(): its views restart.
    void follow();
    // The base sync (QuoteBase::syncCount) the order is at, and the one before its last follow.
    uint64_t sync() const { return m_sync; }
    uint64_t previousSync() const { return m_previous; }
    size_t size() const { return m_order.size(); }
    bool contains(uint32_t row) const { return m_order.contains(row); }
    template <typename F>
    void forEach(size_t first, size_t last, F f) const {
        m_order.forEach(first, last, f);
    }
    std::vector<uint32_t> rows() const { return m_order.rows(); }
    const uint32_t* rowsAt(size_t first) const { return m_order.at(first); }
    // The rows that pass the filter sorted from scratch, for checks.
    std::vector<uint32_t> sortAfresh() const;
    // The same cut from an order of the same rows and keys (sameKeys) placed at the base's last sync.
    std::vector<uint32_t> sortLike(const QuoteOrder& like) const;
    bool inSource(uint32_t row) const { return m_allRows || m_sourcePos[row] != RowOrder::kNone; }

    // The window a plan shows of `total` rows: its first rank and its row count.
    static void WindowOf(const QuotePlan& plan, size_t total, size_t* first, size_t* count);
    // A plan's window after the last follow: its rows and what moved or changed in it, built once for
    // the views with that window that a thread reads in turn (a thread keeps the windows it built last).
    struct Window {
        bool hasWindow = false;
        int64_t windowFirst = 0, windowLast = 0;
        uint64_t order = 0;  // the order's id
        uint64_t sync = 0;
        size_t first = 0, count = 0;
        bool samePlaces = false;  // every row where it was, and as many
        const uint32_t* rowAt = nullptr;  // its rows, in the order's own (until its next follow)
        // The window cut as updates send it: runs of rows new to it (sent whole) and runs of rows it
        // held (sent as a row map). A held run lists only its rows that moved or changed, for every view
        // of the window, so that each view reads those and not every row.
        struct Mark {
            uint32_t at;  // in the run
            uint32_t row;
            int32_t shift;    // of a moved row, as the row map carries it
            QuoteFieldMask fields;  // that changed in the base, and kMoved
        };
        static constexpr QuoteFieldMask kMoved = QuoteFieldMask{1} << 63;
        struct Run {
            size_t from, to;
            bool fresh;  // rows new to the window
            size_t marksBegin, marksEnd;
        };
        std::vector<Run> runs;
        std::vector<Mark> marks;
    };
    const Window& window(const QuotePlan& plan);
    size_t users = 0;
    QuoteFilter* filter() const { return m_filter; }

  private:
    bool less(uint32_t a, uint32_t b) const;
    // The keys from `key` on, read from the base, then the source position.
    bool lessFrom(size_t key, uint32_t a, uint32_t b) const;
    bool passes(uint32_t row) const;
    uint32_t sourcePosition(uint32_t row) const { return m_allRows ? row : m_sourcePos[row]; }

    QuoteBase& m_base;
    QuoteFilter* m_filter;  // the base's, null for every source row
    std::vector<std::pair<int, bool>> m_keys;
    std::string m_keysSign;
    bool m_allRows = true;
    std::vector<int> m_sourceRows;
    std::vector<uint32_t> m_sourcePos;  // per base row, with a row list
    QuoteFieldMask m_orderMask = 0, m_filterMask = 0;
    RowOrder m_order;
    uint64_t m_sync = 0, m_previous = 0;
    size_t m_oldTotal = 0;  // before the last follow
    // The last follow's rows that left their places (old ranks, sorted) and took new ones (new rank,
    // old rank or -1; sorted).
    std::vector<int32_t> m_removed;
    std::vector<std::pair<uint32_t, int32_t>> m_inserted;
    // The first key of every row, as the base keeps it (by field, so that rows of it lie together), or
    // null without keys.
    const double* m_first = nullptr;
    const uint8_t* m_firstKind = nullptr;
    uint64_t m_id;  // tells its windows from those of an order that was at the same address
};

// Inline: a merge compares every row that stays with the next one entering.
inline bool QuoteOrder::less(uint32_t a, uint32_t b) const {
    // The first key from the order's own copy, which lies close together.
    if (!m_keys.empty() && m_firstKind[a] == QuoteBase::kNumber && m_firstKind[b] == QuoteBase::kNumber) {
        const double x = m_first[a], y = m_first[b];
        if (x < y || x > y) return m_keys.front().second ? x > y : x < y;
        return lessFrom(1, a, b);
    }
    return lessFrom(0, a, b);
}

class QuoteView {
  public:
    QuoteView(QuoteBase& base, QuotePlan plan);
    ~QuoteView();
    QuoteView(const QuoteView&) = delete;
    QuoteView& operator=(const QuoteView&) = delete;

    // The whole result as a first answer record after its request id (kind, head, metadata, rows), in
    // `out`, which is cleared first.
    void full(tables::AnswerBytes* out);
    // The same in two steps, so that the records are encoded off the loop thread: takeFirst (loop
    // thread) writes the head and takes the rows of the window; encodeFirst (any thread, while the view
    // lives) appends their records as they were when taken, false when the base synced more than once
    // in between (the rows moved on).
    // takeFirst is false for a view whose records are not encoded straight from the base's.
    // Rows of a block of a first answer: at least kFirstBlock, and at most twice that so that a list of
    // up to eight blocks' rows goes in four blocks, one per thread that may encode it.
    static constexpr size_t kFirstBlock = 1024;
    static size_t FirstBlock(size_t rows) { return std::clamp<size_t>((rows + 3) / 4, kFirstBlock, 2 * kFirstBlock); }
    struct First {
        tables::AnswerBytes bytes;
        std::vector<uint32_t> rows;
        uint64_t sync = 0;
        size_t block = kFirstBlock;  // rows of each block (set by takeFirst)
        // Runs a job on another thread (may be empty): the blocks of a large answer are then encoded side
        // by side, the same bytes as one after another.
        std::function<void(std::function<void()>)> spread;
    };
    bool takeFirst(First* first);
    bool encodeFirst(First* first) const;
    enum Update {
        kSame,     // nothing it shows changed
        kChanged,  // `out` holds the changes since the last update
        kRestart,  // it missed syncs: clients must take the whole result again
    };
    // What the base's syncs since the last call changed in the result, as an update record after its
    // request id in `out` (cleared first; empty unless kChanged). A view takes only the last sync's
    // changes: one not asked since an earlier sync restarts, and costs nothing until asked.
    Update update(tables::AnswerBytes* out);
    // The order it shows its rows in, shared with the views of the same rows and order.
    QuoteOrder& order() const { return *m_order; }
    // Its records are encoded straight from the base's (else each is projected first).
    bool encodesStraight() const { return m_encoder->valid(); }
    // The increments of every row the base's last sync changed in its fields, for all the views of its
    // projection to copy (built by one of them, on one thread).
    void buildIncrements();
    QuoteBase::Increments* increments() const { return m_increments; }
    // Cells of the last update whose values changed (a row new to the window counts whole).
    size_t changedCells() const { return m_changedCells; }
    size_t rowCount() const { return m_count; }
    size_t fieldCount() const { return m_table.field_count(); }
    // The rows of the result in order (all of them, not only the window).
    std::vector<uint32_t> rows() const {
        m_order->follow();
        return m_order->rows();
    }
    // The same rows sorted afresh.
    std::vector<uint32_t> sortAfresh() const {
        m_order->follow();
        return m_order->sortAfresh();
    }

  private:
    // Block `b` of a first answer appended to `out`; false when the base moved on.
    // `perRow`, when known, is about the bytes a row takes so far: room for the rest of the rows at that
    // rate (with some to spare) is taken instead of the block's worst case.
    bool encodeFirstBlock(const First& first, size_t b, tables::AnswerBytes* out,
                          std::vector<const uint8_t*>& records, size_t perRow = 0) const;
    const uint8_t* project(uint32_t row, bool before, uint8_t* to) const;
    // The result fields (a bit each) shown of base fields (a bit each).
    uint64_t viewFields(QuoteFieldMask baseFields) const;
    // The head of a first answer in `out` (cleared first) and the rows of the window in `rows`.
    void beginFull(tables::AnswerBytes* out, std::vector<uint32_t>* rows, bool reserve);
    void appendHead(tables::AnswerBytes* out, bool full, size_t total, size_t first, size_t count) const;
    void appendNewRows(tables::AnswerBytes* out, const uint32_t* rows, size_t count);
    void appendRowMap(tables::AnswerBytes* out, const QuoteOrder::Window& w,
                      const QuoteOrder::Window::Run& run);
    // The row's increment record (its fields of `mask` changed) appended to `into`; its changed cells.
    size_t encodeIncrement(uint32_t row, QuoteFieldMask mask, tables::AnswerBytes* into);
    size_t countCells(QuoteFieldMask mask) const;

    QuoteBase& m_base;
    QuotePlan m_plan;
    tables::AnswerTable m_table;  // the result's fields, no rows
    tables::AnswerEncoding m_encoding;
    std::vector<tables::TableFieldBaseInfo> m_source;  // where each result field lies in the base's records
    std::unique_ptr<tables::RecordEncoder> m_encoder;  // result records straight from the base's
    QuoteFieldMask m_projMask = 0;
    uint64_t m_viewBitsOf[64] = {};  // per base field: the result fields that show it, a bit each
    bool m_repeats = false;  // a field shown twice
    QuoteOrder* m_order;  // the base's, shared with views of the same rows
    uint64_t m_sync = 0;  // the order's sync the clients' window follows
    // The window clients hold.
    size_t m_total = 0, m_first = 0, m_count = 0;
    size_t m_changedCells = 0;
    size_t m_lastUpdate = 0;  // bytes of the last update record
    // The largest of the recent updates, fading by a 32nd an update: the room its blocks keep follows
    // what the last ticks took, not the largest change since the start.
    size_t m_recentUpdate = 0;
    QuoteBase::Increments* m_increments;
};

// Brings views of a base to its last sync on several threads at once, in waves: made, it takes what the
// views' orders read from other threads (their filters, the sync's changed rows sorted for each order's
// keys, the increments of each projection shown by more than one view); then each step() brings up a
// wave of orders, each order with its views on one thread, `update(i)` called for views[i] (it calls the
// view's update()). Views whose records are not encoded straight from the base's are brought up on the
// caller's thread in the last step. Between steps the base may be used as always on the caller's thread
// (an order or view read then follows on the spot); during one, nothing else may read or change the
// base's orders, views or increments.
class ViewWaves {
  public:
    ViewWaves(QuoteBase& base, const std::vector<QuoteView*>& views, const QuoteBase::Spread& spread);
    // Brings up to `orders` more orders with their views; true when every view is up.
    bool step(size_t orders, const std::function<void(size_t)>& update);
    size_t orders() const { return m_groups.size() + m_here.size(); }

  private:
    std::vector<std::pair<QuoteOrder*, std::vector<size_t>>> m_groups, m_here;
    size_t m_next = 0;
    QuoteBase::Spread m_spread;
};

}  // namespace dataserver
