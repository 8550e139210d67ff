#pragma once
// Each user's own tables (saved view state, recent items, drawing files, watch lists...): rows kept in
// SQLite by table path and key values ("userdb.user/serialize" with FIXED '1001'), changed by uploads
// and read back by queries. Every upload applies all its operations in one transaction or none, and
// writes only the rows it changed: a row is kept small (its short values, and for each long text a
// digest) apart from its long texts, so that finding, moving or adding one row of a table of large
// files reads and writes none of the others' bytes.
//
// Thread-safe.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "MarketResult.h"

struct sqlite3;

namespace dataserver {

class UserTables {
  public:
    // A value of one cell: integers (prices times 10^8), reals and texts.
    using Value = MarketValue;
    struct Field {
        std::string name;
        int32_t type = 0;  // type word as uploaded (bit 16: the key)
        int32_t typeParam = 0;
        int32_t width = 0;
        int32_t format = 0;
    };
    // One row: a value per field of its operation's field list.
    using Row = std::vector<Value>;
    struct Operation {
        enum Kind { Update, Append, Delete, Move, Clear, Insert } kind = Update;
        std::vector<Field> fields;   // row operations
        std::vector<Row> rows;       // row operations
        std::vector<int32_t> moved;  // Move: row numbers, 0 for the first row
        int32_t position = 0;        // Move: target row; Insert: where the rows go
    };

    // Texts from this length on are kept apart from their row.
    static constexpr size_t kLongText = 256;

    UserTables() = default;
    ~UserTables();
    UserTables(const UserTables&) = delete;
    UserTables& operator=(const UserTables&) = delete;

    // "userdb.db" in the folder; an empty folder keeps the tables in memory. Tables stored whole row by
    // row by earlier versions are taken over.
    bool open(const std::string& folder, std::string& error);
    bool isOpen() const { return m_db != nullptr; }

    // Whether the name belongs to the user tables ("userdb.", and "userdatadb." for formulas).
    static bool owns(std::string_view table);
    // Tables every logged-in user writes into but none reads back through queries (feedback, the
    // behaviour log): "feedback." and "user_behavior.". Their rows are kept under the writer's id.
    static bool collects(std::string_view table);
    // The storage key of a table path and its key values.
    static std::string keyOf(std::string_view table, const std::vector<std::string>& values);

    // Who sent an upload, its id (0: none) and when (seconds): an id is applied once per user. Ids are
    // remembered with the rows they changed, for kRememberSeconds.
    struct Stamp {
        int64_t user = 0;
        uint64_t id = 0;
        int64_t at = 0;
    };
    static constexpr int64_t kRememberSeconds = 7 * 24 * 3600;

    // Applies the operations to the table in one transaction; false (nothing changed) with the reason.
    // An upload whose id was applied before changes nothing and succeeds, with `replayed` set.
    // The operations are taken: their values move into the table.
    bool apply(const std::string& key, std::vector<Operation> operations, std::string& error,
               const Stamp* stamp = nullptr, bool* replayed = nullptr);
    // The fields the uploads gave a table, as uploaded (type words with their upper bits).
    std::vector<Field> fields(std::string_view table, const std::vector<std::string>& values);
    // The rows of a table in their order, with every field the uploads gave it.
    MarketResult select(std::string_view table, const std::vector<std::string>& values);
    // Only the rows whose value of `field` (matched without regard to letter case) passes `wanted`;
    // the other rows' long texts are not read.
    MarketResult select(std::string_view table, const std::vector<std::string>& values,
                        const std::string& field, const std::function<bool(const Value&)>& wanted);

  private:
    struct Stored;
    bool load(const std::string& key, Stored& out, std::string& error);
    bool save(const std::string& key, Stored& table, std::string& error);
    bool exec(const char* sql, std::string& error);
    bool migrate(std::string& error);
    bool applyLocked(const std::string& key, std::vector<Operation>& operations, std::string& error,
                     const Stamp* stamp, bool* replayed);
    MarketResult selectLocked(std::string_view table, const std::vector<std::string>& values,
                              const std::string* field, const std::function<bool(const Value&)>* wanted);
    bool seen(int64_t user, uint64_t id);
    bool remember(const Stamp& stamp, std::string& error);

    sqlite3* m_db = nullptr;
    std::mutex m_mutex;
};

}  // namespace dataserver
