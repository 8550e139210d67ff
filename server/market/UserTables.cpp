/*
 * Stores the tables users upload in one SQLite database: a JSON field list per table, a JSON
 * record per row, and long texts apart from the records. An upload enters through apply, which
 * takes the mutex, loads the table into a Stored, runs the operations on it in memory and saves
 * the differences in the same transaction. Reads load the same way inside a snapshot. A long text
 * is represented by its digest until FillLongTexts fetches it, so code that touches row values has
 * to mind whether the row is full. open() must succeed before the other calls can reach stored
 * data.
 */
#include "UserTables.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "SqliteFile.h"
#include "platform/Text.h"

namespace dataserver {

namespace {

// Set in a field's type when the field is part of the row key.
constexpr int kKeyBit = 0x10000;
// Caps the width reported for a text field; the values themselves are not cut.
constexpr size_t kMaxTextWidth = 65535;

using nlohmann::json;

// Texts are kept as the bytes they came as: UTF-8 as a JSON string, any other bytes (GB18030 from
// older clients, garbage) as {"bytes": hex}, which JSON can hold.
json TextToJson(const std::string& text) {
    // The JSON library throws when it dumps a string that is not valid UTF-8, so such bytes must
    // not get in as a string.
    if (platform::isValidUtf8(text)) return text;
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(text.size() * 2);
    for (unsigned char c : text) {
        // High half first: byte 0xC4 becomes "c4". TextFromJson reads the pairs in the same order.
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return json{{"bytes", hex}};
}

std::string TextFromJson(const json& j) {
    if (j.is_string()) return j.get<std::string>();
    // An object without "bytes", or any value of another kind, throws here; the callers that read
    // stored data catch it and report or refuse.
    const std::string& hex = j.at("bytes").get_ref<const std::string&>();
    // Accepts the lowercase digits that TextToJson writes and throws on others, so a damaged text
    // does not turn into wrong bytes.
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw std::invalid_argument("bad hex in a stored text");
    };
    // Checked before the loop, which reads two digits per byte.
    if (hex.size() % 2) throw std::invalid_argument("odd hex in a stored text");
    std::string out(hex.size() / 2, '\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    return out;
}

// A value that is none of the three kinds becomes null, which FromJson reads back as empty.
json ToJson(const MarketValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<std::string>(&v)) return TextToJson(*s);
    return nullptr;
}

MarketValue FromJson(const json& j) {
    // Stands before the general number test, which is true for integers as well. Whole doubles
    // keep their kind, since the library writes 2.0 and not 2.
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number()) return j.get<double>();
    if (j.is_string() || j.is_object()) return TextFromJson(j);
    return std::monostate{};
}

bool IsText(int32_t type) {
    int t = tables::FieldTypeCode(type);
    // selectLocked reports the codes 113 to 143 as plain text fields.
    return t == tables::kFieldText || t == tables::kFieldCCode || t == tables::kFieldChar ||
           (t >= 113 && t <= 143);
}

// A digest of a long text that stays the same from build to build (it is stored): its length and a
// hash of its 8-byte words. Equal digests are confirmed against the bytes before they count.
std::string Digest(const std::string& text) {
    // The length goes into the start value, so texts that differ just in trailing zero bytes begin
    // from different states.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t w;
        // Copied because text data need not be aligned for an 8-byte read.
        memcpy(&w, text.data() + i, 8);
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    // The up to 7 bytes left over: a text of 20 bytes is hashed as two words and four single
    // bytes.
    for (; i < text.size(); ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 0x100000001B3ull;
    char out[40];
    // The length stands in front in hex, so 20 bytes give "14:" and sixteen hash digits. At most
    // 16 + 1 + 16 characters and the end fit the buffer.
    snprintf(out, sizeof out, "%zx:%016llx", text.size(), static_cast<unsigned long long>(h));
    return out;
}

// The digest of a value kept apart from its row; empty for a value kept in it.
std::string LongDigest(const MarketValue& v) {
    // The same threshold decides what is stored apart and what is compared by digest, so an empty
    // digest reliably means the value is in the record.
    const auto* s = std::get_if<std::string>(&v);
    return s && s->size() >= UserTables::kLongText ? Digest(*s) : std::string();
}

struct Stmt {
    sqlite3_stmt* stmt = nullptr;
    // The result is not looked at here: a failed prepare leaves stmt null, stepping a null
    // statement is an error to SQLite and makes run() return false. migrate() uses the null as its
    // test for a missing table.
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Stmt() { sqlite3_finalize(stmt); }
    // A copy would finalize the same statement twice.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    // SQLite copies the bytes at the call, so a temporary string may be passed. Parameters count
    // from 1.
    void text(int at, const std::string& s) {
        sqlite3_bind_text(stmt, at, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    // Done once the statement ran to its end; reset for its next use either way.
    bool run() {
        // A reset keeps the bound values, so a loop must bind again whatever differs for its next
        // row. A statement that yields a row counts as failed.
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        return rc == SQLITE_DONE;
    }
};

// A stored row as an upload sees it: its short values and the digests of its long texts; the long
// texts themselves are read only when the row needs them.
struct StoredRow {
    int64_t id = 0;                    // its stored record; 0: not stored yet
    int64_t pos = -1;                  // where it is stored
    std::vector<MarketValue> values;   // a long text is empty until `full`
    std::vector<std::string> digests;  // per value: the long text's digest, or empty
    bool full = true;                  // every value is here
    bool dirty = false;                // its record (and its long texts) must be written
    // Fields that joined the table after the row was loaded have no digest entry and read as kept
    // in the record.
    std::string digest(size_t i) const { return i < digests.size() ? digests[i] : std::string(); }
};

// Reads the row's long texts; false when one of them is missing.
bool FillLongTexts(sqlite3* db, StoredRow& row) {
    // Overwrites the long cells of row.values with the stored bytes, so it must run before new
    // values are put into the row.
    Stmt q(db, "SELECT cell, bytes FROM user_long WHERE row = ?");
    sqlite3_bind_int64(q.stmt, 1, row.id);
    size_t found = 0;
    while (sqlite3_step(q.stmt) == SQLITE_ROW) {
        const int64_t cell = sqlite3_column_int64(q.stmt, 0);
        // Skips cells the record does not mark as long; they would otherwise replace a short value
        // and upset the count below.
        if (cell < 0 || static_cast<size_t>(cell) >= row.values.size() ||
            row.digest(static_cast<size_t>(cell)).empty())
            continue;
        // The pointer is good until the next step, so the bytes are copied at once.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(q.stmt, 1));
        row.values[static_cast<size_t>(cell)] =
            std::string(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(q.stmt, 1)));
        ++found;
    }
    // The unique index on row and cell lets a cell count once, so equal numbers mean that no long
    // text is missing.
    const auto expected = static_cast<size_t>(std::count_if(row.digests.begin(), row.digests.end(),
                                                            [](const std::string& d) { return !d.empty(); }));
    row.full = found == expected;
    return row.full;
}

}  // namespace

// A table as an upload sees it: its fields and its rows in order.
struct UserTables::Stored {
    using Row = StoredRow;
    // A column's index here is the index in each row's values and the cell number in user_long, so
    // columns are added at the end and not reordered.
    std::vector<Field> fields;
    // load() sets it for a table without a stored field list, so a first upload registers the
    // table even if it brings no rows.
    bool fieldsChanged = false;
    // The index in this list is the position save() writes.
    std::vector<Row> rows;
    std::vector<int64_t> dropped;  // stored records of rows that went
    sqlite3* db = nullptr;         // where long texts are read from

    // Makes a row that is not stored yet: its id stays 0, which tells save() to insert, and it
    // gets one digest entry per value.
    static Row fresh(std::vector<MarketValue> values) {
        Row r;
        r.values = std::move(values);
        for (const MarketValue& v : r.values) r.digests.push_back(LongDigest(v));
        r.dirty = true;
        return r;
    }
    // Stored field indexes of an operation's fields; new fields join the table (its rows hold nothing
    // for them until written).
    std::vector<size_t> bind(const std::vector<Field>& given) {
        // Names are matched without case and a differing definition replaces the stored one. With
        // id and name stored, an upload of NAME and note gives the map {1, 2} and the fields id,
        // NAME, note.
        std::vector<size_t> map;
        for (const Field& f : given) {
            size_t i = 0;
            while (i < fields.size() && !platform::asciiEqualsIgnoreCase(fields[i].name, f.name)) ++i;
            if (i == fields.size()) {
                // Joining at the end leaves the cell numbers of stored long texts valid.
                fields.push_back(f);
                fieldsChanged = true;
            } else if (fields[i].name != f.name || fields[i].type != f.type ||
                       fields[i].typeParam != f.typeParam || fields[i].width != f.width ||
                       fields[i].format != f.format) {
                fields[i] = f;
                fieldsChanged = true;
            }
            map.push_back(i);
        }
        return map;
    }
    // Puts an operation's values into stored column order: map {1, 2} with values a and b gives
    // empty, a, b. It sizes the row by the field list, so bind() must have run; values beyond the
    // map are left out.
    std::vector<MarketValue> widen(UserTables::Row&& row, const std::vector<size_t>& map) const {
        std::vector<MarketValue> out(fields.size());
        for (size_t i = 0; i < map.size() && i < row.size(); ++i) out[map[i]] = std::move(row[i]);
        return out;
    }
    // Whether stored row r holds v at field f: by value, or for long texts by digest, then by bytes.
    bool same(size_t r, size_t f, const MarketValue& v) {
        Row& row = rows[r];
        // Equal digests include both being empty, that is two short values. A long and a short
        // value differ at once, without a read.
        const std::string d = LongDigest(v);
        if (d != row.digest(f)) return false;
        // The stored bytes are fetched just when the digests agree, so a scan over many long texts
        // seldom reads one.
        if (!d.empty() && !row.full && !FillLongTexts(db, row))
            throw std::runtime_error("a stored long text is missing");
        // A row stored before the field joined has no cell there and equals an empty value.
        return (f < row.values.size() ? row.values[f] : MarketValue()) == v;
    }
    // The row holding the same key, or the same bound values when the list has no key; -1 when none.
    // The first row equal to the given one in its key fields (every key field marked, taken together:
    // a feedback record marks its id and its dates), or in all its fields when it marks none.
    long find(const UserTables::Row& row, const std::vector<size_t>& map, const std::vector<bool>& key) {
        // Without a key field all the given fields are compared; fields the operation does not
        // name play no part.
        const bool keyed = std::find(key.begin(), key.end(), true) != key.end();
        for (size_t r = 0; r < rows.size(); ++r) {
            bool match = true;
            for (size_t i = 0; i < map.size() && match; ++i)
                if (!keyed || (i < key.size() && key[i]))
                    match = same(r, map[i], i < row.size() ? row[i] : MarketValue());
            if (match) return static_cast<long>(r);
        }
        return -1;
    }
    void merge(size_t r, UserTables::Row&& given, const std::vector<size_t>& map) {
        Row& row = rows[r];
        // The stored long texts are read only when some stay: a file written anew is not read first.
        const size_t given_n = std::min(map.size(), given.size());
        // True when a long text sits in a column the operation does not write. With one in column
        // 3, writing columns 0 and 3 needs no read, while writing column 0 alone does.
        bool keepsLong = false;
        for (size_t c = 0; c < row.digests.size() && !keepsLong; ++c)
            keepsLong = !row.digests[c].empty() &&
                        std::find(map.begin(), map.begin() + static_cast<long>(given_n), c) ==
                            map.begin() + static_cast<long>(given_n);
        if (!row.full && keepsLong && !FillLongTexts(db, row))
            throw std::runtime_error("a stored long text is missing");
        // True even without a read: any long text not fetched is in a column that is overwritten
        // below.
        row.full = true;
        // Makes room for fields that bind() added after this row was stored.
        if (row.values.size() < fields.size()) row.values.resize(fields.size());
        for (size_t i = 0; i < given_n; ++i) row.values[map[i]] = std::move(given[i]);
        // The digests are worked out anew from the values. A long text that was kept but not read
        // would be an empty placeholder here, and save() would store it as an empty text.
        row.digests.clear();
        for (const MarketValue& v : row.values) row.digests.push_back(LongDigest(v));
        row.dirty = true;
    }
    void drop(size_t r) {
        // A row with id 0 was added by this same upload and has no record to delete.
        if (rows[r].id) dropped.push_back(rows[r].id);
        // Later rows move down by one, so an index found earlier has to be found again or
        // corrected.
        rows.erase(rows.begin() + static_cast<long>(r));
    }
};

UserTables::~UserTables() {
    if (m_db) sqlite3_close(m_db);
}

bool UserTables::exec(const char* sql, std::string& error) {
    return SqliteExec(m_db, sql, error);
}

bool UserTables::open(const std::string& folder, std::string& error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second call succeeds and keeps the database already open, whatever folder it names.
    if (m_db) return true;
    if (!OpenSqliteFile(folder, "userdb.db", &m_db, error)) return false;
    // Runs at each open and leaves existing tables alone. migrate() comes after it because it
    // inserts into these tables.
    if (!exec("PRAGMA journal_mode=WAL;"
              "CREATE TABLE IF NOT EXISTS user_table_fields(tbl TEXT PRIMARY KEY, fields TEXT NOT NULL);"
              "CREATE TABLE IF NOT EXISTS user_rows(id INTEGER PRIMARY KEY, tbl TEXT NOT NULL,"
              " pos INTEGER NOT NULL, row TEXT NOT NULL);"
              "CREATE INDEX IF NOT EXISTS user_rows_order ON user_rows(tbl, pos);"
              "CREATE TABLE IF NOT EXISTS user_long(row INTEGER NOT NULL, cell INTEGER NOT NULL,"
              " bytes BLOB NOT NULL);"
              "CREATE UNIQUE INDEX IF NOT EXISTS user_long_cell ON user_long(row, cell);"
              "CREATE TABLE IF NOT EXISTS user_uploads(user INTEGER NOT NULL, id INTEGER NOT NULL,"
              " at INTEGER NOT NULL, PRIMARY KEY(user, id));",
              error) ||
        !migrate(error)) {
        // With the handle closed and null the object is as before the call: open() can be tried
        // again and the other calls find no database.
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    return true;
}

namespace {

// A row's record: short values as they are, a long text as {"long": its digest}.
std::string RecordOf(const std::vector<MarketValue>& values, const std::vector<std::string>& digests) {
    // A text "a" followed by a long text becomes ["a", {"long": digest}]. load() tells this object
    // from the {"bytes": hex} of TextToJson by its key.
    json row = json::array();
    for (size_t i = 0; i < values.size(); ++i) {
        if (i < digests.size() && !digests[i].empty())
            row.push_back(json{{"long", digests[i]}});
        else
            row.push_back(ToJson(values[i]));
    }
    return row.dump();
}

}  // namespace

bool UserTables::migrate(std::string& error) {
    // Earlier versions kept each row whole, by position: their rows are taken over once.
    Stmt old(m_db, "SELECT tbl, pos, row FROM user_table_rows ORDER BY tbl, pos");
    if (!old.stmt) return true;  // no such table
    if (!exec("BEGIN IMMEDIATE", error)) return false;
    Stmt add(m_db, "INSERT INTO user_rows(tbl, pos, row) VALUES(?, ?, ?)");
    Stmt addLong(m_db, "INSERT INTO user_long(row, cell, bytes) VALUES(?, ?, ?)");
    try {
        while (sqlite3_step(old.stmt) == SQLITE_ROW) {
            const auto* tbl = reinterpret_cast<const char*>(sqlite3_column_text(old.stmt, 0));
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(old.stmt, 2));
            std::vector<MarketValue> values;
            // The old records hold long texts inline, so the plain conversion reads them all.
            for (const json& j : json::parse(text ? text : "[]")) values.push_back(FromJson(j));
            // Works out the digests, which decide below which cells go to user_long.
            Stored::Row row = Stored::fresh(std::move(values));
            add.text(1, tbl ? tbl : "");
            sqlite3_bind_int64(add.stmt, 2, sqlite3_column_int64(old.stmt, 1));
            add.text(3, RecordOf(row.values, row.digests));
            if (!add.run()) throw std::runtime_error(sqlite3_errmsg(m_db));
            // Taken right after the row's insert, since the inserts into user_long change the
            // connection's last row id.
            const int64_t id = sqlite3_last_insert_rowid(m_db);
            for (size_t i = 0; i < row.values.size(); ++i) {
                if (row.digests[i].empty()) continue;
                const std::string& bytes = std::get<std::string>(row.values[i]);
                sqlite3_bind_int64(addLong.stmt, 1, id);
                sqlite3_bind_int64(addLong.stmt, 2, static_cast<sqlite3_int64>(i));
                // SQLite keeps the pointer without copying; the bytes live in row until the
                // statement has run.
                sqlite3_bind_blob64(addLong.stmt, 3, bytes.data(), bytes.size(), SQLITE_STATIC);
                if (!addLong.run()) throw std::runtime_error(sqlite3_errmsg(m_db));
            }
        }
    } catch (const std::exception& e) {
        std::string ignored;
        exec("ROLLBACK", ignored);
        error = std::string("can't take over the stored user tables: ") + e.what();
        return false;
    }
    // A table can't be dropped while a statement still reads it. The null afterwards makes the
    // destructor's finalize do nothing.
    sqlite3_finalize(old.stmt);
    old.stmt = nullptr;
    // Part of the same transaction, so a crash leaves either the old table or the rows taken over,
    // and the takeover is not repeated on the next open.
    if (!exec("DROP TABLE user_table_rows", error)) {
        std::string ignored;
        exec("ROLLBACK", ignored);
        return false;
    }
    return exec("COMMIT", error);
}

// The name must go on after the prefix: "USERDB.x" belongs here, "userdb." alone does not.
bool UserTables::owns(std::string_view table) {
    // The users' formulas live in a database of their own.
    return (table.size() > 7 && platform::asciiEqualsIgnoreCase(table.substr(0, 7), "userdb.")) ||
           (table.size() > 11 && platform::asciiEqualsIgnoreCase(table.substr(0, 11), "userdatadb."));
}

bool UserTables::collects(std::string_view table) {
    // Compares without case and wants at least one character after the prefix.
    auto starts = [&](std::string_view head) {
        return table.size() > head.size() &&
               platform::asciiEqualsIgnoreCase(table.substr(0, head.size()), head);
    };
    return starts("feedback.") || starts("user_behavior.");
}

std::string UserTables::keyOf(std::string_view table, const std::vector<std::string>& values) {
    // The table name is folded to lower case, the values are not: values that differ in case name
    // different tables.
    std::string key = platform::asciiLowercase(std::string(table));
    for (const std::string& v : values) {
        // A control character between the parts keeps the values {"a", "bc"} and {"ab", "c"} from
        // giving the same key.
        key += '\x1f';
        key += v;
    }
    return key;
}

bool UserTables::load(const std::string& key, Stored& out, std::string& error) {
    // Appends to out, so it expects an empty one. The caller holds the lock and has begun the
    // transaction, which makes the field list and the rows belong together.
    out.db = m_db;
    try {
        Stmt f(m_db, "SELECT fields FROM user_table_fields WHERE tbl = ?");
        f.text(1, key);
        if (sqlite3_step(f.stmt) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(f.stmt, 0);
            for (const json& j : json::parse(text ? reinterpret_cast<const char*>(text) : "[]"))
                out.fields.push_back({TextFromJson(j.at("name")), j.at("type").get<int32_t>(),
                                      j.at("typeParam").get<int32_t>(), j.at("width").get<int32_t>(),
                                      j.at("format").get<int32_t>()});
        } else {
            out.fieldsChanged = true;  // a new table
        }
        // The id settles the order when two records share a position.
        Stmt r(m_db, "SELECT id, pos, row FROM user_rows WHERE tbl = ? ORDER BY pos, id");
        r.text(1, key);
        while (sqlite3_step(r.stmt) == SQLITE_ROW) {
            Stored::Row row;
            row.id = sqlite3_column_int64(r.stmt, 0);
            row.pos = sqlite3_column_int64(r.stmt, 1);
            const unsigned char* text = sqlite3_column_text(r.stmt, 2);
            for (const json& j : json::parse(text ? reinterpret_cast<const char*>(text) : "[]")) {
                // Tested before FromJson, which would take the object for encoded bytes and throw.
                if (j.is_object() && j.contains("long")) {
                    // A placeholder that keeps the later cells at their index until the text is
                    // read.
                    row.values.emplace_back(std::string());
                    row.digests.push_back(j.at("long").get<std::string>());
                    row.full = false;
                } else {
                    row.values.push_back(FromJson(j));
                    row.digests.emplace_back();
                }
            }
            out.rows.push_back(std::move(row));
        }
    } catch (const std::exception& e) {
        // Covers text that is not JSON, a missing member and a value of the wrong kind. The table
        // is refused as a whole instead of being loaded in part.
        error = std::string("stored table ") + key + " is damaged: " + e.what();
        return false;
    }
    return true;
}

// Writes what differs from the stored state inside the caller's transaction; on false the caller
// rolls back whatever was already written.
bool UserTables::save(const std::string& key, Stored& table, std::string& error) {
    auto failed = [&] {
        error = sqlite3_errmsg(m_db);
        return false;
    };
    if (table.fieldsChanged) {
        json fields = json::array();
        for (const Field& f : table.fields)
            fields.push_back({{"name", TextToJson(f.name)},
                              {"type", f.type},
                              {"typeParam", f.typeParam},
                              {"width", f.width},
                              {"format", f.format}});
        Stmt s(m_db, "INSERT OR REPLACE INTO user_table_fields(tbl, fields) VALUES(?, ?)");
        s.text(1, key);
        s.text(2, fields.dump());
        if (!s.run()) return failed();
    }
    // The long texts have no link to their row in the schema, so they need a delete of their own.
    Stmt dropRow(m_db, "DELETE FROM user_rows WHERE id = ?");
    Stmt dropLong(m_db, "DELETE FROM user_long WHERE row = ?");
    for (int64_t id : table.dropped) {
        sqlite3_bind_int64(dropRow.stmt, 1, id);
        sqlite3_bind_int64(dropLong.stmt, 1, id);
        if (!dropRow.run() || !dropLong.run()) return failed();
    }
    Stmt add(m_db, "INSERT INTO user_rows(tbl, pos, row) VALUES(?, ?, ?)");
    Stmt rewrite(m_db, "UPDATE user_rows SET pos = ?, row = ? WHERE id = ?");
    Stmt place(m_db, "UPDATE user_rows SET pos = ? WHERE id = ?");
    Stmt addLong(m_db, "INSERT INTO user_long(row, cell, bytes) VALUES(?, ?, ?)");
    for (size_t i = 0; i < table.rows.size(); ++i) {
        Stored::Row& row = table.rows[i];
        const auto pos = static_cast<sqlite3_int64>(i);
        // A row put in front of three others costs one insert and three position updates; the
        // records of the three are not written again.
        if (!row.dirty) {
            // Untouched: at most its place changed, a record of a few bytes.
            if (row.pos == static_cast<int64_t>(i)) continue;
            sqlite3_bind_int64(place.stmt, 1, pos);
            sqlite3_bind_int64(place.stmt, 2, row.id);
            if (!place.run()) return failed();
            continue;
        }
        const std::string record = RecordOf(row.values, row.digests);
        // The insert gives the row its id, which its long texts below need as their key.
        if (row.id == 0) {
            add.text(1, key);
            sqlite3_bind_int64(add.stmt, 2, pos);
            add.text(3, record);
            if (!add.run()) return failed();
            row.id = sqlite3_last_insert_rowid(m_db);
        } else {
            sqlite3_bind_int64(rewrite.stmt, 1, pos);
            rewrite.text(2, record);
            sqlite3_bind_int64(rewrite.stmt, 3, row.id);
            // The row's long texts are removed and written anew, as the unique index would refuse
            // a second entry for the same cell.
            sqlite3_bind_int64(dropLong.stmt, 1, row.id);
            if (!rewrite.run() || !dropLong.run()) return failed();
        }
        for (size_t c = 0; c < row.values.size(); ++c) {
            if (c >= row.digests.size() || row.digests[c].empty()) continue;
            // A digest exists just for texts, so the get can't throw. A dirty row comes from
            // fresh() or merge(), and both leave the real bytes in place.
            const std::string& bytes = std::get<std::string>(row.values[c]);
            sqlite3_bind_int64(addLong.stmt, 1, row.id);
            sqlite3_bind_int64(addLong.stmt, 2, static_cast<sqlite3_int64>(c));
            // The bytes are bound without a copy and stay in the row until the statement has run.
            sqlite3_bind_blob64(addLong.stmt, 3, bytes.data(), bytes.size(), SQLITE_STATIC);
            if (!addLong.run()) return failed();
        }
    }
    return true;
}

bool UserTables::apply(const std::string& key, std::vector<Operation> operations, std::string& error,
                       const Stamp* stamp, bool* replayed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set first, so that a refused upload does not leave an old value with the caller.
    if (replayed) *replayed = false;
    if (!m_db) {
        error = "the user tables are not open";
        return false;
    }
    try {
        return applyLocked(key, operations, error, stamp, replayed);
    } catch (const std::exception& e) {
        // Nothing from a client stops the server: the upload is refused and nothing changes.
        std::string ignored;
        // Autocommit is off exactly while a transaction is open; an exception from before the
        // BEGIN has nothing to roll back. The ROLLBACK's own message is dropped in favour of the
        // exception's.
        if (!sqlite3_get_autocommit(m_db)) exec("ROLLBACK", ignored);
        error = std::string("the upload can't be stored: ") + e.what();
        return false;
    }
}

// User and id count together, so two users may use the same id. The unsigned id is stored as a
// signed number by the same cast as in remember(), so ids above the signed range still compare
// equal.
bool UserTables::seen(int64_t user, uint64_t id) {
    Stmt q(m_db, "SELECT 1 FROM user_uploads WHERE user = ? AND id = ?");
    sqlite3_bind_int64(q.stmt, 1, user);
    sqlite3_bind_int64(q.stmt, 2, static_cast<sqlite3_int64>(id));
    return sqlite3_step(q.stmt) == SQLITE_ROW;
}

bool UserTables::applyLocked(const std::string& key, std::vector<Operation>& operations, std::string& error,
                             const Stamp* stamp, bool* replayed) {
    // A repeated upload is answered as a success without being run, so its appended rows are not
    // stored twice. Id 0 means the upload has no id; it is neither looked up nor remembered.
    if (stamp && stamp->id != 0 && seen(stamp->user, stamp->id)) {
        if (replayed) *replayed = true;
        return true;
    }
    // Read and written in one transaction: a row read for a comparison is the row that is written.
    if (!exec("BEGIN IMMEDIATE", error)) return false;
    // Returns false so a failing step can return it directly; the error already set stays, as the
    // ROLLBACK's message goes elsewhere.
    auto rollback = [&] {
        std::string ignored;
        exec("ROLLBACK", ignored);
        return false;
    };
    Stored t;
    if (!load(key, t, error)) return rollback();
    // The operations run in order on the same rows in memory, so each sees what those before it
    // did.
    for (Operation& op : operations) {
        // Comes first in each operation: find, widen and merge all need the map and the grown
        // field list.
        std::vector<size_t> map = t.bind(op.fields);
        std::vector<bool> keyFields(op.fields.size());
        // The key is taken from this operation's fields, not from the stored ones; entry i belongs
        // to map[i].
        for (size_t i = 0; i < op.fields.size(); ++i) keyFields[i] = (op.fields[i].type & kKeyBit) != 0;
        const bool keyed = std::find(keyFields.begin(), keyFields.end(), true) != keyFields.end();
        switch (op.kind) {
            case Operation::Update:
            case Operation::Append:
                // Keyed rows replace their namesakes; the others join the end.
                for (Row& row : op.rows) {
                    // An unkeyed Update looks for a row already equal in all given fields and adds
                    // the row when there is none. An unkeyed Append does not look and may add an
                    // equal row again.
                    long at = keyed || op.kind == Operation::Update ? t.find(row, map, keyFields) : -1;
                    if (at >= 0)
                        t.merge(static_cast<size_t>(at), std::move(row), map);
                    else
                        t.rows.push_back(Stored::fresh(t.widen(std::move(row), map)));
                }
                break;
            case Operation::Delete:
                // Searches again after each drop until nothing matches, so all equal rows go and
                // no index is used after the rows have moved.
                for (const Row& row : op.rows)
                    for (long at; (at = t.find(row, map, keyFields)) >= 0;) t.drop(static_cast<size_t>(at));
                break;
            case Operation::Insert: {
                // Position 9 in a table of 4 rows means the end, a negative one the start.
                size_t at = static_cast<size_t>(std::clamp<int64_t>(op.position, 0, t.rows.size()));
                // Collected first and inserted as one block, so positions keep referring to the
                // rows already in the table. Rows of this same operation are not compared with
                // each other.
                std::vector<Stored::Row> added;
                for (Row& row : op.rows) {
                    if (keyed)
                        if (long old = t.find(row, map, keyFields); old >= 0) {
                            // The old row is replaced as a whole: fields the operation does not
                            // name become empty, whereas Update keeps them.
                            t.drop(static_cast<size_t>(old));
                            // A row dropped before the target shifts it: target 3 with the old row
                            // at 1 becomes 2.
                            if (static_cast<size_t>(old) < at) --at;
                        }
                    added.push_back(Stored::fresh(t.widen(std::move(row), map)));
                }
                t.rows.insert(t.rows.begin() + static_cast<long>(at), std::make_move_iterator(added.begin()),
                              std::make_move_iterator(added.end()));
                break;
            }
            case Operation::Move: {
                // The rows named go, in the order named, before the row that stood at the target.
                std::vector<bool> taken(t.rows.size(), false);
                std::vector<size_t> moving;
                // Indexes outside the table and repeated ones are passed over; taking a row twice
                // would add an emptied copy.
                for (int32_t r : op.moved)
                    if (r >= 0 && static_cast<size_t>(r) < t.rows.size() && !taken[static_cast<size_t>(r)]) {
                        taken[static_cast<size_t>(r)] = true;
                        moving.push_back(static_cast<size_t>(r));
                    }
                int64_t target = std::clamp<int64_t>(op.position, 0, t.rows.size());
                std::vector<Stored::Row> kept, moved;
                // Leaves emptied rows behind in t.rows; taken marks them so that the loop below
                // does not keep them.
                for (size_t r : moving) moved.push_back(std::move(t.rows[r]));
                // Counts the kept rows before the target, since the target is given in the old
                // numbering. Moving {3, 0} to 2 in A B C D keeps B and C, counts B, and gives B D
                // A C.
                size_t at = 0;
                for (size_t r = 0; r < t.rows.size(); ++r) {
                    if (static_cast<int64_t>(r) < target && !taken[r]) ++at;
                    if (!taken[r]) kept.push_back(std::move(t.rows[r]));
                }
                kept.insert(kept.begin() + static_cast<long>(at), std::make_move_iterator(moved.begin()),
                            std::make_move_iterator(moved.end()));
                // The rows keep their ids and are not marked dirty, so save() just updates their
                // positions.
                t.rows = std::move(kept);
                break;
            }
            // Dropping from the back moves no other row. The field list stays, so the table
            // remains known without rows.
            case Operation::Clear:
                while (!t.rows.empty()) t.drop(t.rows.size() - 1);
                break;
        }
    }
    // The upload's id goes in with its rows: after a crash either both are there or neither.
    if (!save(key, t, error) || (stamp && stamp->id != 0 && !remember(*stamp, error))) return rollback();
    // A COMMIT that fails may leave the transaction open, and the next BEGIN would then be
    // refused; hence the rollback.
    return exec("COMMIT", error) || rollback();
}

bool UserTables::remember(const Stamp& stamp, std::string& error) {
    Stmt forget(m_db, "DELETE FROM user_uploads WHERE at < ?");
    // Ids older than kRememberSeconds before this upload go, for all users. A repeat that comes
    // later than that is run as a new upload.
    sqlite3_bind_int64(forget.stmt, 1, stamp.at - kRememberSeconds);
    Stmt add(m_db, "INSERT OR REPLACE INTO user_uploads(user, id, at) VALUES(?, ?, ?)");
    sqlite3_bind_int64(add.stmt, 1, stamp.user);
    sqlite3_bind_int64(add.stmt, 2, static_cast<sqlite3_int64>(stamp.id));
    sqlite3_bind_int64(add.stmt, 3, stamp.at);
    if (sqlite3_step(forget.stmt) != SQLITE_DONE || sqlite3_step(add.stmt) != SQLITE_DONE) {
        error = sqlite3_errmsg(m_db);
        return false;
    }
    return true;
}

std::vector<UserTables::Field> UserTables::fields(std::string_view table,
                                                  const std::vector<std::string>& values) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Field> out;
    if (!m_db) return out;
    try {
        // The field list alone: the rows are not read.
        Stmt f(m_db, "SELECT fields FROM user_table_fields WHERE tbl = ?");
        f.text(1, keyOf(table, values));
        // An unknown table gives an empty list, as do a closed database and a field list that
        // can't be read.
        if (sqlite3_step(f.stmt) != SQLITE_ROW) return out;
        const unsigned char* text = sqlite3_column_text(f.stmt, 0);
        for (const json& j : json::parse(text ? reinterpret_cast<const char*>(text) : "[]"))
            out.push_back({TextFromJson(j.at("name")), j.at("type").get<int32_t>(),
                           j.at("typeParam").get<int32_t>(), j.at("width").get<int32_t>(),
                           j.at("format").get<int32_t>()});
    } catch (const std::exception&) {
        return {};
    }
    return out;
}

MarketResult UserTables::select(std::string_view table, const std::vector<std::string>& values) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return selectLocked(table, values, nullptr, nullptr);
}

MarketResult UserTables::select(std::string_view table, const std::vector<std::string>& values,
                                const std::string& field, const std::function<bool(const Value&)>& wanted) {
    // The filter runs while the mutex is held, so it must not call back into this object: the
    // mutex can't be taken twice by one thread.
    std::lock_guard<std::mutex> lock(m_mutex);
    return selectLocked(table, values, &field, &wanted);
}

MarketResult UserTables::selectLocked(std::string_view table, const std::vector<std::string>& values,
                                      const std::string* field,
                                      const std::function<bool(const Value&)>* wanted) {
    if (!m_db) return MarketResult::failure("the user tables are not open");
    Stored t;
    std::string error;
    // One snapshot: rows and their long texts as one upload left them.
    if (!exec("BEGIN", error)) return MarketResult::failure(error);
    // Ends the snapshot on each way out, the failures included; a transaction left open would make
    // the next BEGIN fail. Nothing was written, so the outcome of the COMMIT does not matter.
    struct End {
        UserTables* self;
        ~End() {
            std::string ignored;
            self->exec("COMMIT", ignored);
        }
    } end{this};
    // A table nobody has uploaded loads without fields or rows and is answered as an empty
    // success.
    if (!load(keyOf(table, values), t, error)) return MarketResult::failure(error);
    // Stays -1 when the table has no such field; no row passes then, and the answer is a success
    // with the fields and no rows.
    long filterAt = -1;
    if (field) {
        for (size_t i = 0; i < t.fields.size(); ++i)
            if (platform::asciiEqualsIgnoreCase(t.fields[i].name, *field)) filterAt = static_cast<long>(i);
    }
    MarketResult result;
    result.ok = true;
    result.table = platform::asciiLowercase(std::string(table));
    // Points into t.rows, which must not grow or shrink from here on.
    std::vector<Stored::Row*> rows;
    for (Stored::Row& row : t.rows) {
        if (field) {
            if (filterAt < 0) continue;
            const size_t f = static_cast<size_t>(filterAt);
            // Reads long texts for the test just when the tested column is one, so rows turned
            // away on a short column cost no read.
            if (!row.digest(f).empty() && !row.full && !FillLongTexts(m_db, row))
                return MarketResult::failure("stored table " + result.table + " lacks a long text");
            if (!(*wanted)(f < row.values.size() ? row.values[f] : MarketValue())) continue;
        }
        if (!row.full && !FillLongTexts(m_db, row))
            return MarketResult::failure("stored table " + result.table + " lacks a long text");
        // Rows stored before a field joined are shorter than the field list; the loops below index
        // each row by field without a check.
        row.values.resize(t.fields.size());
        rows.push_back(&row);
    }
    for (size_t i = 0; i < t.fields.size(); ++i) {
        const Field& f = t.fields[i];
        // Keeps the low four bits of the stored format.
        MarketField m{f.name, tables::FieldTypeCode(f.type), f.width, f.format & 0x0F};
        if (IsText(f.type)) {
            // Long texts travel whole: the field is as wide as the longest value.
            m.type = tables::FieldTypeCode(f.type) >= 113 ? tables::kFieldText : m.type;
            // Starts from the declared width, or from 16 for the codes from 113 on, and grows to
            // the longest value plus one: width 32 with a longest text of 40 bytes gives 41.
            size_t widest = tables::FieldTypeCode(f.type) >= 113 ? 16 : static_cast<size_t>(f.width);
            for (const Stored::Row* r : rows)
                if (const auto* s = std::get_if<std::string>(&r->values[i]))
                    widest = std::max(widest, s->size() + 1);
            m.width = static_cast<int32_t>(std::min(widest, kMaxTextWidth));
        }
        result.fields.push_back(std::move(m));
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        // The values are moved out, so this loop has to follow the one that measures the widths.
        result.rows.push_back(std::move(rows[r]->values));
        // Prices are kept as uploaded (units of 10^-8); results carry them as numbers.
        for (size_t i = 0; i < t.fields.size(); ++i)
            if (tables::FieldTypeCode(t.fields[i].type) == tables::kFieldPrice)
                if (const auto* n = std::get_if<int64_t>(&result.rows.back()[i]))
                    result.rows.back()[i] = static_cast<double>(*n) / kPriceScale;
        // Keys are positions in this result, starting at "0", not the ids of the stored records;
        // with a filter they count the rows that passed.
        result.rowKeys.push_back(std::to_string(r));
    }
    result.totalRows = static_cast<int64_t>(rows.size());
    return result;
}

}  // namespace dataserver
