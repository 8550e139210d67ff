#include "LoginStore.h"

#include <sqlite3.h>

#include <filesystem>
#include <iterator>

#include "login/ZECrypt.h"
#include "SqliteFile.h"

namespace dataserver {

namespace {

// Names bind with their length, so they compare as the bytes they are.
void BindName(sqlite3_stmt* stmt, int index, const std::string& name) {
    sqlite3_bind_text(stmt, index, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
}

bool HasNul(const std::string& name) { return name.find('\0') != std::string::npos; }

struct Statement {
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    sqlite3_stmt* stmt = nullptr;
};

}  // namespace

const char* LoginRefusalText(int32_t code) {
    switch (code) {
        case LoginStore::kUnknownUser:
            return "用户不存在";
        case LoginStore::kWrongPassword:
            return "密码不正确";
        case LoginStore::kDisabled:
            return "帐户已被禁用";
        default:
            return "未知错误";
    }
}

LoginStore::~LoginStore() {
    if (m_db) sqlite3_close(m_db);
}

bool LoginStore::exec(const char* sql, std::string& error) { return SqliteExec(m_db, sql, error); }

bool LoginStore::open(const std::string& folder, std::string& error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_db) return true;
    if (!OpenSqliteFile(folder, "dataserver.db", &m_db, error)) return false;
    if (!exec("CREATE TABLE IF NOT EXISTS users ("
              " login_name TEXT PRIMARY KEY,"
              " user_id INTEGER NOT NULL UNIQUE,"
              " password_md5 TEXT NOT NULL,"
              " disabled INTEGER NOT NULL DEFAULT 0)",
              error) ||
        !exec("CREATE TABLE IF NOT EXISTS known_machines ("
              " login_name TEXT NOT NULL,"
              " machine TEXT NOT NULL,"
              " last_login INTEGER NOT NULL,"
              " PRIMARY KEY (login_name, machine))",
              error))
        return false;
    Statement count(m_db, "SELECT COUNT(*) FROM users");
    if (sqlite3_step(count.stmt) == SQLITE_ROW && sqlite3_column_int(count.stmt, 0) == 0) {
        Statement insert(m_db, "INSERT INTO users(login_name, user_id, password_md5) VALUES(?, ?, ?)");
        std::string digest = login::ZECrypt::MD5Encode(kDemoPassword);
        sqlite3_bind_text(insert.stmt, 1, kDemoLogin, -1, SQLITE_STATIC);
        sqlite3_bind_int(insert.stmt, 2, kDemoUserId);
        sqlite3_bind_text(insert.stmt, 3, digest.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert.stmt) != SQLITE_DONE) {
            error = sqlite3_errmsg(m_db);
            return false;
        }
    }
    return true;
}

bool LoginStore::addUser(const std::string& loginName, const std::string& password, int32_t userId,
                         std::string& error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) {
        error = "the account database is not open";
        return false;
    }
    if (loginName.empty() || HasNul(loginName)) {
        error = loginName.empty() ? "empty login name" : "a login name can't hold a NUL byte";
        return false;
    }
    std::string digest = login::ZECrypt::MD5Encode(password);
    Statement update(m_db, "UPDATE users SET password_md5 = ? WHERE login_name = ?");
    sqlite3_bind_text(update.stmt, 1, digest.c_str(), -1, SQLITE_TRANSIENT);
    BindName(update.stmt, 2, loginName);
    if (sqlite3_step(update.stmt) != SQLITE_DONE) {
        error = sqlite3_errmsg(m_db);
        return false;
    }
    if (sqlite3_changes(m_db) > 0) return true;
    if (userId == 0) {
        Statement next(m_db, "SELECT COALESCE(MAX(user_id), 10000) + 1 FROM users");
        if (sqlite3_step(next.stmt) == SQLITE_ROW) userId = sqlite3_column_int(next.stmt, 0);
    }
    Statement insert(m_db, "INSERT INTO users(login_name, user_id, password_md5) VALUES(?, ?, ?)");
    BindName(insert.stmt, 1, loginName);
    sqlite3_bind_int(insert.stmt, 2, userId);
    sqlite3_bind_text(insert.stmt, 3, digest.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(insert.stmt) != SQLITE_DONE) {
        error = sqlite3_errmsg(m_db);
        return false;
    }
    return true;
}

bool LoginStore::setDisabled(const std::string& loginName, bool disabled) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) return false;
    Statement update(m_db, "UPDATE users SET disabled = ? WHERE login_name = ?");
    sqlite3_bind_int(update.stmt, 1, disabled ? 1 : 0);
    BindName(update.stmt, 2, loginName);
    return sqlite3_step(update.stmt) == SQLITE_DONE && sqlite3_changes(m_db) > 0;
}

bool LoginStore::hasUser(const std::string& loginName) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db || loginName.empty() || HasNul(loginName)) return false;
    Statement find(m_db, "SELECT 1 FROM users WHERE login_name = ?");
    BindName(find.stmt, 1, loginName);
    return sqlite3_step(find.stmt) == SQLITE_ROW;
}

int32_t LoginStore::check(const std::string& loginName, const std::string& passwordDigest, int32_t& userId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) return kUnknownError;
    // "demo\0evil" is nobody, not demo.
    if (loginName.empty() || HasNul(loginName)) return kUnknownUser;
    Statement find(m_db, "SELECT user_id, password_md5, disabled FROM users WHERE login_name = ?");
    BindName(find.stmt, 1, loginName);
    int rc = sqlite3_step(find.stmt);
    if (rc == SQLITE_DONE) return kUnknownUser;
    if (rc != SQLITE_ROW) return kUnknownError;
    auto stored = reinterpret_cast<const char*>(sqlite3_column_text(find.stmt, 1));
    if (!stored || passwordDigest != stored) return kWrongPassword;
    if (sqlite3_column_int(find.stmt, 2)) return kDisabled;
    userId = sqlite3_column_int(find.stmt, 0);
    return 0;
}

std::string LoginStore::MachineKey(const std::string& diskID, const std::string& diskSN,
                                   const std::string& cpuID, const std::string& computerName,
                                   const std::string& userName) {
    const std::string* facts[] = {&diskID, &diskSN, &cpuID, &computerName, &userName};
    // The facts a terminal sends before it has read the machine's own: every such terminal alike.
    static const char* const kPlaceholders[] = {"0", "0", "0", "localhost", "user"};
    bool empty = true, placeholders = true;
    std::string joined;
    for (size_t i = 0; i < std::size(facts); ++i) {
        empty = empty && facts[i]->empty();
        placeholders = placeholders && *facts[i] == kPlaceholders[i];
        // Each with its length, so that no two sets of facts join alike.
        joined += std::to_string(facts[i]->size()) + ":" + *facts[i] + ";";
    }
    if (empty || placeholders) return {};
    return login::ZECrypt::md5Hex(joined);
}

bool LoginStore::knownMachine(const std::string& loginName, const std::string& machine) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db || machine.empty()) return false;
    Statement find(m_db, "SELECT 1 FROM known_machines WHERE login_name = ? AND machine = ?");
    BindName(find.stmt, 1, loginName);
    sqlite3_bind_text(find.stmt, 2, machine.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(find.stmt) == SQLITE_ROW;
}

bool LoginStore::rememberMachine(const std::string& loginName, const std::string& machine, int64_t when) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db || machine.empty()) return false;
    Statement put(m_db,
                  "INSERT OR REPLACE INTO known_machines(login_name, machine, last_login) VALUES(?, ?, ?)");
    BindName(put.stmt, 1, loginName);
    sqlite3_bind_text(put.stmt, 2, machine.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(put.stmt, 3, when);
    if (sqlite3_step(put.stmt) != SQLITE_DONE) return false;
    // An account keeps its newest machines only.
    Statement prune(
        m_db,
        "DELETE FROM known_machines WHERE login_name = ?1 AND machine NOT IN (SELECT machine FROM "
        "known_machines WHERE login_name = ?1 ORDER BY last_login DESC LIMIT ?2)");
    BindName(prune.stmt, 1, loginName);
    sqlite3_bind_int(prune.stmt, 2, kMachinesKept);
    return sqlite3_step(prune.stmt) == SQLITE_DONE;
}

}  // namespace dataserver
