#include "UserTables.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/Text.h"
#include "SqliteFile.h"

namespace dataserver {

namespace {

constexpr int kKeyBit = 0x10000;
constexpr size_t kMaxTextWidth = 65535;

using nlohmann::json;

// Texts are kept as the bytes they came as: UTF-8 as a JSON string, any other bytes (GB18030 from
// older clients, garbage) as {"bytes": hex}, which JSON can hold.
json TextToJson(const std::string& text) {
    if (platform::isValidUtf8(text)) return text;
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(text.size() * 2);
    for (unsigned char c : text) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return json{{"bytes", hex}};
}

std::string TextFromJson(const json& j) {
    if (j.is_string()) return j.get<std::string>();
    const std::string& hex = j.at("bytes").get_ref<const std::string&>();
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw std::invalid_argument("bad hex in a stored text");
    };
    if (hex.size() % 2) throw std::invalid_argument("odd hex in a stored text");
    std::string out(hex.size() / 2, '\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
    return out;
}

json ToJson(const MarketValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<std::string>(&v)) return TextToJson(*s);
    return nullptr;
}

MarketValue FromJson(const json& j) {
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number()) return j.get<double>();
    if (j.is_string() || j.is_object()) return TextFromJson(j);
    return std::monostate{};
}

bool IsText(int32_t type) {
    int t = FieldTypeCode(type);
    return t == kFieldText || t == kFieldCCode || t == kFieldChar || (t >= 113 && t <= 143);
}

struct Stmt {
    sqlite3_stmt* stmt = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Stmt() { sqlite3_finalize(stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
};

}  // namespace

struct UserTables::Stored {
    std::vector<Field> fields;
    std::vector<std::vector<MarketValue>> rows;

    // Stored field indexes of an operation's fields; new fields join the table.
    std::vector<size_t> bind(const std::vector<Field>& given) {
        std::vector<size_t> map;
        for (const Field& f : given) {
            size_t i = 0;
            while (i < fields.size() && !platform::asciiEqualsIgnoreCase(fields[i].name, f.name)) ++i;
            if (i == fields.size()) {
                fields.push_back(f);
                for (auto& r : rows) r.emplace_back();
            } else {
                fields[i] = f;
            }
            map.push_back(i);
        }
        return map;
    }
    std::vector<MarketValue> widen(const Row& row, const std::vector<size_t>& map) const {
        std::vector<MarketValue> out(fields.size());
        for (size_t i = 0; i < map.size() && i < row.size(); ++i) out[map[i]] = row[i];
        return out;
    }
    // The row holding the same key, or the same bound values when the list has no key; -1 when none.
    long find(const Row& row, const std::vector<size_t>& map, int key) const {
        for (size_t r = 0; r < rows.size(); ++r) {
            bool same = true;
            for (size_t i = 0; i < map.size() && same; ++i)
                if (key < 0 || static_cast<int>(i) == key) same = rows[r][map[i]] == row[i];
            if (same) return static_cast<long>(r);
        }
        return -1;
    }
    void merge(size_t r, const Row& row, const std::vector<size_t>& map) {
        for (size_t i = 0; i < map.size() && i < row.size(); ++i) rows[r][map[i]] = row[i];
    }
};

UserTables::~UserTables() {
    if (m_db) sqlite3_close(m_db);
}

bool UserTables::exec(const char* sql, std::string& error) { return SqliteExec(m_db, sql, error); }

bool UserTables::open(const std::string& folder, std::string& error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_db) return true;
    if (!OpenSqliteFile(folder, "userdb.db", &m_db, error)) return false;
    if (!exec("PRAGMA journal_mode=WAL;"
              "CREATE TABLE IF NOT EXISTS user_table_fields(tbl TEXT PRIMARY KEY, fields TEXT NOT NULL);"
              "CREATE TABLE IF NOT EXISTS user_table_rows(tbl TEXT NOT NULL, pos INTEGER NOT NULL,"
              " row TEXT NOT NULL, PRIMARY KEY(tbl, pos));"
              "CREATE TABLE IF NOT EXISTS user_uploads(user INTEGER NOT NULL, id INTEGER NOT NULL,"
              " at INTEGER NOT NULL, PRIMARY KEY(user, id));",
              error)) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    return true;
}

bool UserTables::owns(std::string_view table) {
    // The users' formulas live in a database of their own.
    return (table.size() > 7 && platform::asciiEqualsIgnoreCase(table.substr(0, 7), "userdb.")) ||
           (table.size() > 11 && platform::asciiEqualsIgnoreCase(table.substr(0, 11), "userdatadb."));
}

std::string UserTables::keyOf(std::string_view table, const std::vector<std::string>& values) {
    std::string key = platform::asciiLowercase(std::string(table));
    for (const std::string& v : values) {
        key += '\x1f';
        key += v;
    }
    return key;
}

bool UserTables::load(const std::string& key, Stored& out, std::string& error) {
    try {
        Stmt f(m_db, "SELECT fields FROM user_table_fields WHERE tbl = ?");
        sqlite3_bind_text(f.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(f.stmt) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(f.stmt, 0);
            for (const json& j : json::parse(text ? reinterpret_cast<const char*>(text) : "[]"))
                out.fields.push_back({TextFromJson(j.at("name")), j.at("type").get<int32_t>(),
                                      j.at("typeParam").get<int32_t>(), j.at("width").get<int32_t>(),
                                      j.at("format").get<int32_t>()});
        }
        Stmt r(m_db, "SELECT row FROM user_table_rows WHERE tbl = ? ORDER BY pos");
        sqlite3_bind_text(r.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(r.stmt) == SQLITE_ROW) {
            std::vector<MarketValue> row(out.fields.size());
            const unsigned char* text = sqlite3_column_text(r.stmt, 0);
            json j = json::parse(text ? reinterpret_cast<const char*>(text) : "[]");
            for (size_t i = 0; i < row.size() && i < j.size(); ++i) row[i] = FromJson(j[i]);
            out.rows.push_back(std::move(row));
        }
    } catch (const std::exception& e) {
        error = std::string("stored table ") + key + " is damaged: " + e.what();
        return false;
    }
    return true;
}

bool UserTables::save(const std::string& key, const Stored& table, std::string& error) {
    json fields = json::array();
    for (const Field& f : table.fields)
        fields.push_back({{"name", TextToJson(f.name)},
                          {"type", f.type},
                          {"typeParam", f.typeParam},
                          {"width", f.width},
                          {"format", f.format}});
    std::string text = fields.dump();
    Stmt f(m_db, "INSERT OR REPLACE INTO user_table_fields(tbl, fields) VALUES(?, ?)");
    sqlite3_bind_text(f.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(f.stmt, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(f.stmt) != SQLITE_DONE) {
        error = sqlite3_errmsg(m_db);
        return false;
    }
    Stmt d(m_db, "DELETE FROM user_table_rows WHERE tbl = ?");
    sqlite3_bind_text(d.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(d.stmt) != SQLITE_DONE) {
        error = sqlite3_errmsg(m_db);
        return false;
    }
    Stmt ins(m_db, "INSERT INTO user_table_rows(tbl, pos, row) VALUES(?, ?, ?)");
    for (size_t r = 0; r < table.rows.size(); ++r) {
        json row = json::array();
        for (const MarketValue& v : table.rows[r]) row.push_back(ToJson(v));
        std::string rowText = row.dump();
        sqlite3_reset(ins.stmt);
        sqlite3_bind_text(ins.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(ins.stmt, 2, static_cast<sqlite3_int64>(r));
        sqlite3_bind_text(ins.stmt, 3, rowText.data(), static_cast<int>(rowText.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(ins.stmt) != SQLITE_DONE) {
            error = sqlite3_errmsg(m_db);
            return false;
        }
    }
    return true;
}

bool UserTables::apply(const std::string& key, const std::vector<Operation>& operations, std::string& error,
                       const Stamp* stamp, bool* replayed) {
    std::lock_guard<std::mutex> lock(m_mutex);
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
        if (!sqlite3_get_autocommit(m_db)) exec("ROLLBACK", ignored);
        error = std::string("the upload can't be stored: ") + e.what();
        return false;
    }
}

bool UserTables::seen(int64_t user, uint64_t id) {
    Stmt q(m_db, "SELECT 1 FROM user_uploads WHERE user = ? AND id = ?");
    sqlite3_bind_int64(q.stmt, 1, user);
    sqlite3_bind_int64(q.stmt, 2, static_cast<sqlite3_int64>(id));
    return sqlite3_step(q.stmt) == SQLITE_ROW;
}

bool UserTables::applyLocked(const std::string& key, const std::vector<Operation>& operations,
                             std::string& error, const Stamp* stamp, bool* replayed) {
    if (stamp && stamp->id != 0 && seen(stamp->user, stamp->id)) {
        if (replayed) *replayed = true;
        return true;
    }
    Stored t;
    if (!load(key, t, error)) return false;
    for (const Operation& op : operations) {
        std::vector<size_t> map = t.bind(op.fields);
        int keyField = -1;
        for (size_t i = 0; i < op.fields.size(); ++i)
            if (op.fields[i].type & kKeyBit) keyField = static_cast<int>(i);
        switch (op.kind) {
            case Operation::Update:
            case Operation::Append:
                // Keyed rows replace their namesakes; the others join the end.
                for (const Row& row : op.rows) {
                    long at = keyField >= 0 || op.kind == Operation::Update ? t.find(row, map, keyField) : -1;
                    if (at >= 0)
                        t.merge(static_cast<size_t>(at), row, map);
                    else
                        t.rows.push_back(t.widen(row, map));
                }
                break;
            case Operation::Delete:
                for (const Row& row : op.rows)
                    for (long at; (at = t.find(row, map, keyField)) >= 0;) t.rows.erase(t.rows.begin() + at);
                break;
            case Operation::Insert: {
                size_t at = static_cast<size_t>(std::clamp<int64_t>(op.position, 0, t.rows.size()));
                std::vector<std::vector<MarketValue>> added;
                for (const Row& row : op.rows) {
                    if (keyField >= 0)
                        if (long old = t.find(row, map, keyField); old >= 0) {
                            t.rows.erase(t.rows.begin() + old);
                            if (static_cast<size_t>(old) < at) --at;
                        }
                    added.push_back(t.widen(row, map));
                }
                t.rows.insert(t.rows.begin() + static_cast<long>(at), added.begin(), added.end());
                break;
            }
            case Operation::Move: {
                // The rows named go, in the order named, before the row that stood at the target.
                std::vector<bool> taken(t.rows.size(), false);
                std::vector<std::vector<MarketValue>> moving;
                for (int32_t r : op.moved)
                    if (r >= 0 && static_cast<size_t>(r) < t.rows.size() && !taken[static_cast<size_t>(r)]) {
                        taken[static_cast<size_t>(r)] = true;
                        moving.push_back(t.rows[static_cast<size_t>(r)]);
                    }
                int64_t target = std::clamp<int64_t>(op.position, 0, t.rows.size());
                std::vector<std::vector<MarketValue>> kept;
                size_t at = 0;
                for (size_t r = 0; r < t.rows.size(); ++r) {
                    if (static_cast<int64_t>(r) < target && !taken[r]) ++at;
                    if (!taken[r]) kept.push_back(std::move(t.rows[r]));
                }
                kept.insert(kept.begin() + static_cast<long>(at), moving.begin(), moving.end());
                t.rows = std::move(kept);
                break;
            }
            case Operation::Clear:
                t.rows.clear();
                break;
        }
    }
    if (!exec("BEGIN IMMEDIATE", error)) return false;
    // The upload's id goes in with its rows: after a crash either both are there or neither.
    if (!save(key, t, error) || (stamp && stamp->id != 0 && !remember(*stamp, error))) {
        std::string ignored;
        exec("ROLLBACK", ignored);
        return false;
    }
    return exec("COMMIT", error);
}

bool UserTables::remember(const Stamp& stamp, std::string& error) {
    Stmt forget(m_db, "DELETE FROM user_uploads WHERE at < ?");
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

MarketResult UserTables::select(std::string_view table, const std::vector<std::string>& values) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) return MarketResult::failure("the user tables are not open");
    Stored t;
    std::string error;
    if (!load(keyOf(table, values), t, error)) return MarketResult::failure(error);
    MarketResult result;
    result.ok = true;
    result.table = platform::asciiLowercase(std::string(table));
    for (size_t i = 0; i < t.fields.size(); ++i) {
        const Field& f = t.fields[i];
        MarketField m{f.name, FieldTypeCode(f.type), f.width, f.format & 0x0F};
        if (IsText(f.type)) {
            // Long texts travel whole: the field is as wide as the longest value.
            m.type = FieldTypeCode(f.type) >= 113 ? kFieldText : m.type;
            size_t widest = FieldTypeCode(f.type) >= 113 ? 16 : static_cast<size_t>(f.width);
            for (const auto& r : t.rows)
                if (const auto* s = std::get_if<std::string>(&r[i])) widest = std::max(widest, s->size() + 1);
            m.width = static_cast<int32_t>(std::min(widest, kMaxTextWidth));
        }
        result.fields.push_back(std::move(m));
    }
    for (size_t r = 0; r < t.rows.size(); ++r) {
        result.rows.push_back(t.rows[r]);
        // Prices are kept as uploaded (units of 10^-8); results carry them as numbers.
        for (size_t i = 0; i < t.fields.size(); ++i)
            if (FieldTypeCode(t.fields[i].type) == kFieldPrice)
                if (const auto* n = std::get_if<int64_t>(&result.rows.back()[i]))
                    result.rows.back()[i] = static_cast<double>(*n) / kPriceScale;
        result.rowKeys.push_back(std::to_string(r));
    }
    result.totalRows = static_cast<int64_t>(t.rows.size());
    return result;
}

}  // namespace dataserver
