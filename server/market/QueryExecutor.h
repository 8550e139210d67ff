#pragma once
// Runs parsed ZSQL statements against the market store: SELECT (target list, FROM one of the tables of
// MarketCatalog, FIXED key, COLLECT list or sub-query, SEARCH text, WHERE, ORDER BY, row window) and
// SHOW FIELDS, SHOW HIERARCHY, SHOW DATABASES and SHOW TABLES (names from the catalogue). Every
// statement gives a MarketResult: rows, or the reason it cannot run; bad input never throws.
// Registered statements can be run again after the simulator has moved the quotes, and report which
// cells of their window changed.
//
// Not thread-safe: one executor per connection (the store it reads is shared and thread-safe).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MarketResult.h"

namespace zsql { struct splitter_s; }

namespace dataserver {

class MarketStore;
struct Quote;
struct Security;

// A SELECT over the live quote table that a view can keep up to date row by row: rows of the table (all,
// or the FIXED / COLLECT list), a filter, an order and a projection, without sub-queries.
struct QuotePlan {
    std::string table;                // as a result names it ("md.quote")
    std::vector<MarketField> fields;  // of the result, aliases applied
    std::vector<int> projection;      // quote-table field of each result field
    bool allRows = true;              // else `sourceRows`, in their order
    std::vector<int> sourceRows;      // security indexes, each once
    // Null: every source row; else whether a row passes the WHERE conditions (loop thread only).
    std::function<bool(const Security&, const Quote&)> filter;
    std::vector<int> filterFields;            // quote-table fields the filter reads
    std::vector<std::pair<int, bool>> order;  // quote-table field, descending
    // The conditions and source rows as text: plans with equal keys and orders hold the same rows in the
    // same order whatever their columns.
    std::string rowsKey;
    bool hasWindow = false;
    int64_t windowFirst = 1, windowLast = -1;  // as RowWindow
};

// The quote table's cell of a security as a result carries it (the quote-table field by index).
MarketValue QuoteCellValue(const Security& security, const Quote& quote, const MarketStore& store, int field);
// The same for a field whose value is a number of the quote alone, without building the value: false
// for any other field (texts, the thumbnail). A whole number is exact in `integer`.
struct QuoteNumber {
    bool empty;
    bool whole;
    double real;
    int64_t integer;
};
bool QuoteCellNumber(const Quote& quote, int field, QuoteNumber* out);
// Its rise/fall marks (flag-byte bits 0-3), 0 for a field without them.
uint8_t QuoteCellMarks(const Quote& quote, int field);
// Both at once for the fields of `fields` (a bit each), in `out` and `marks` at each field's index (marks
// 0 for an empty cell): the fields that are such numbers (the others' entries are left alone).
uint64_t QuoteCellNumbersMarks(const Quote& quote, uint64_t fields, QuoteNumber* out, uint8_t* marks);
// The members of a quote (a bit each, as QuoteInputsChanged gives them) that the field's value and marks
// are made of: a field none of whose members changed keeps its cell. 0 for fields of the security alone.
uint32_t QuoteCellInputs(int field);
// The members a trade moves (price, volumes, the book, its time), as QuoteCellInputs gives them.
uint32_t QuoteTradeInputs();
// The members of two quotes whose bytes differ (0: the same quote).
uint32_t QuoteInputsChanged(const Quote& a, const Quote& b);

class QueryExecutor {
  public:
    // Row numbers as in "ROW first TO last": 1 is the first row, -1 the last; TOP n is 1 to n.
    struct RowWindow {
        int64_t first = 1;
        int64_t last = -1;
    };
    struct CellRef {
        uint32_t row;    // index in the result's rows (the window)
        uint32_t field;  // index in the result's fields
        bool operator==(const CellRef&) const = default;
    };
    struct Refresh {
        bool changed = false;       // the result differs from the one before
        bool restructured = false;  // fields, rows or window differ
        bool reshaped = false;      // the fields (or success) differ: every cell counts as changed
        // Otherwise the cells whose values changed, rows matched by their keys (a row not held before
        // counts whole).
        std::vector<CellRef> cells;
        MarketResult result;
    };

    // Whose rows a client's statements may read: the user tables keyed by its user id (the first key
    // value) and its own sessions.
    struct Viewer {
        int64_t userId = 0;  // 0: not logged in, owns nothing
        std::vector<std::string> sessions;
        bool ownsTable(const std::vector<std::string>& keyValues) const;
        bool ownsSession(std::string_view sessionId) const;
    };

    explicit QueryExecutor(MarketStore& store);
    // Statements then read only what the viewer owns; none (the server's own use) reads everything.
    // Not owned; it outlives the executor.
    void setViewer(const Viewer* viewer) { m_viewer = viewer; }
    ~QueryExecutor();
    QueryExecutor(const QueryExecutor&) = delete;
    QueryExecutor& operator=(const QueryExecutor&) = delete;

    // A window given here replaces the statement's own.
    MarketResult execute(std::string_view text, std::optional<RowWindow> window = std::nullopt);
    MarketResult execute(zsql::splitter_s* statement, std::optional<RowWindow> window = std::nullopt);
    // The statement as a quote-table plan; nothing when it is not one (any other table, a sub-query, a
    // code listed twice) or cannot run: execute() then answers it, errors included.
    std::optional<QuotePlan> quotePlan(zsql::splitter_s* statement);

    // Whether the last execute() read rows that depend on the viewer (user tables, sessions, server
    // nodes), its sub-queries included: only a result that did not can be shown to other clients.
    bool readViewerRows() const { return m_readViewerRows; }

    // Keeps the statement and runs it; `first` is its first result. 0 when it does not parse (first then
    // holds the reason); a statement that parses but cannot run stays registered with its error.
    int add(std::string_view text, std::optional<RowWindow> window, MarketResult& first);
    void remove(int id);
    bool setWindow(int id, std::optional<RowWindow> window);
    // Runs a registered statement again (only when it reads live data that moved since its last run).
    Refresh refresh(int id);
    // The viewer's own rows changed (an upload stored): the statements whose last run read them run at
    // their next refresh, live or not. The number marked.
    size_t viewerRowsChanged();
    size_t registeredCount() const { return m_registered.size(); }

  private:
    struct Registered;
    MarketResult run(zsql::splitter_s* statement, const std::optional<RowWindow>& window, int depth);

    MarketStore& m_store;
    std::map<int, std::unique_ptr<Registered>> m_registered;
    int m_nextId = 1;
    const Viewer* m_viewer = nullptr;
    bool m_readViewerRows = false;
};

}  // namespace dataserver
