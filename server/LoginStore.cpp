/*
 * Keeps accounts and machine tokens in one SQLite database and decides whether a login is right.
 * What gets hashed is the digest of a password, not its text: addUser receives plain text and
 * digests it first, while check takes the digest as given. Tokens follow a path of their own,
 * where issueMachineToken returns a random text and stores its digest, and knownMachineToken
 * digests what it is shown to look for that row. The instance methods that use the connection
 * share one mutex, and apart from open they give up when there is no connection.
 */
#include "LoginStore.h"

#include <sodium.h>
#include <sqlite3.h>

#include <filesystem>
#include <iterator>

#include "login/ZECrypt.h"
#include "SqliteFile.h"

namespace dataserver {

namespace {

// Names bind with their length, so they compare as the bytes they are.
void BindName(sqlite3_stmt* stmt, int index, const std::string& name) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the name need not outlive this call.
    sqlite3_bind_text(stmt, index, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
}

// The search covers the string's whole length, where a C string function would stop at the first
// NUL.
bool HasNul(const std::string& name) { return name.find('\0') != std::string::npos; }

// Prepares on construction and finalizes on destruction, so every return path releases the
// statement. A failed prepare leaves stmt null; stepping null gives neither SQLITE_ROW nor
// SQLITE_DONE, so callers notice the failure at the step, and finalizing null does nothing.
struct Statement {
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Statement() { sqlite3_finalize(stmt); }
    sqlite3_stmt* stmt = nullptr;
};

}  // namespace

// Only for refusals: the 0 that check gives for a right login would fall into the default and read
// as an unknown error.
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

// Statements are locals of the methods and finalized by then; sqlite3_close refuses to close a
// connection that still has some.
LoginStore::~LoginStore() {
    if (m_db) sqlite3_close(m_db);
}

// Takes no lock, because open calls it with m_mutex already held and a std::mutex can't be locked
// twice by one thread.
bool LoginStore::exec(const char* sql, std::string& error) { return SqliteExec(m_db, sql, error); }

// With a connection already there, the folder is ignored and nothing is done.
bool LoginStore::open(const std::string& folder, std::string& error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_db) return true;
    if (!OpenSqliteFile(folder, "dataserver.db", &m_db, error)) return false;
    // IF NOT EXISTS leaves an older users table as it is, which is why its hash column is looked
    // for further down. Names compare byte for byte, so "Demo" and "demo" are two accounts.
    if (!exec("CREATE TABLE IF NOT EXISTS users ("
              " login_name TEXT PRIMARY KEY,"
              " user_id INTEGER NOT NULL UNIQUE,"
              " password_md5 TEXT NOT NULL,"
              " disabled INTEGER NOT NULL DEFAULT 0,"
              " password_hash TEXT NOT NULL DEFAULT '')",
              error) ||
        !exec("CREATE TABLE IF NOT EXISTS machine_tokens ("
              " login_name TEXT NOT NULL,"
              " token_digest TEXT NOT NULL,"
              " last_login INTEGER NOT NULL,"
              " PRIMARY KEY (login_name, token_digest))",
              error) ||
        // Machines known by their facts gave every local user the exemption: forgotten.
        !exec("DROP TABLE IF EXISTS known_machines", error))
        return false;
    // Must come before the demo account is hashed. A repeated call returns 1, so only a negative
    // result is a failure.
    if (sodium_init() < 0) {
        error = "the password hashing library cannot start";
        return false;
    }
    // A table of an older server has no hash column yet: its rows keep their digests until upgraded.
    Statement columns(m_db, "SELECT 1 FROM pragma_table_info('users') WHERE name = 'password_hash'");
    // SQLite adds a NOT NULL column only with a non-null default. The empty text also marks a row
    // as not hashed yet, which sends check to the old digest.
    if (sqlite3_step(columns.stmt) != SQLITE_ROW &&
        !exec("ALTER TABLE users ADD COLUMN password_hash TEXT NOT NULL DEFAULT ''", error))
        return false;
    // The demo account is made only while the table is empty; a database with an account of its
    // own doesn't get it.
    Statement count(m_db, "SELECT COUNT(*) FROM users");
    if (sqlite3_step(count.stmt) == SQLITE_ROW && sqlite3_column_int(count.stmt, 0) == 0) {
        Statement insert(m_db, "INSERT INTO users(login_name, user_id, password_md5, password_hash) VALUES(?, ?, '', ?)");
        const std::string hash = HashDigest(login::ZECrypt::MD5Encode(kDemoPassword));
        sqlite3_bind_text(insert.stmt, 1, kDemoLogin, -1, SQLITE_STATIC);
        sqlite3_bind_int(insert.stmt, 2, kDemoUserId);
        // The hash is declared after the statement and so destroyed before it, hence the copy; the
        // demo name is a constant and can be bound without one.
        sqlite3_bind_text(insert.stmt, 3, hash.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert.stmt) != SQLITE_DONE) {
            error = sqlite3_errmsg(m_db);
            return false;
        }
    }
    return true;
}

// Tries an update first and inserts only when no row had the name. An existing account keeps its
// user id and its disabled flag, and the userId passed in is then ignored.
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
    // Hashed before the table is touched, so a failure here leaves the old password in force.
    const std::string hash = HashDigest(login::ZECrypt::MD5Encode(password));
    if (hash.empty()) {
        error = "the password cannot be hashed";
        return false;
    }
    // Clearing password_md5 removes the older server's digest along with the old password.
    Statement update(m_db, "UPDATE users SET password_md5 = '', password_hash = ? WHERE login_name = ?");
    sqlite3_bind_text(update.stmt, 1, hash.c_str(), -1, SQLITE_TRANSIENT);
    BindName(update.stmt, 2, loginName);
    if (sqlite3_step(update.stmt) != SQLITE_DONE) {
        error = sqlite3_errmsg(m_db);
        return false;
    }
    // SQLite counts the rows matched, even if their values stay the same, so zero means there is
    // no such account.
    if (sqlite3_changes(m_db) > 0) return true;
    if (userId == 0) {
        // One above the highest id: 10001 and 10007 give 10008, and gaps are not refilled. An
        // empty table counts as 10000 and gives 10001.
        Statement next(m_db, "SELECT COALESCE(MAX(user_id), 10000) + 1 FROM users");
        if (sqlite3_step(next.stmt) == SQLITE_ROW) userId = sqlite3_column_int(next.stmt, 0);
    }
    Statement insert(m_db, "INSERT INTO users(login_name, user_id, password_md5, password_hash) VALUES(?, ?, '', ?)");
    BindName(insert.stmt, 1, loginName);
    sqlite3_bind_int(insert.stmt, 2, userId);
    sqlite3_bind_text(insert.stmt, 3, hash.c_str(), -1, SQLITE_TRANSIENT);
    // An id that another account holds breaks the UNIQUE rule and ends here with SQLite's message.
    if (sqlite3_step(insert.stmt) != SQLITE_DONE) {
        error = sqlite3_errmsg(m_db);
        return false;
    }
    return true;
}

// False also for an unknown name; setting the state an account already has still counts as a
// change and gives true.
bool LoginStore::setDisabled(const std::string& loginName, bool disabled) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) return false;
    Statement update(m_db, "UPDATE users SET disabled = ? WHERE login_name = ?");
    sqlite3_bind_int(update.stmt, 1, disabled ? 1 : 0);
    BindName(update.stmt, 2, loginName);
    return sqlite3_step(update.stmt) == SQLITE_DONE && sqlite3_changes(m_db) > 0;
}

// A disabled account is found too.
bool LoginStore::hasUser(const std::string& loginName) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db || loginName.empty() || HasNul(loginName)) return false;
    Statement find(m_db, "SELECT 1 FROM users WHERE login_name = ?");
    BindName(find.stmt, 1, loginName);
    return sqlite3_step(find.stmt) == SQLITE_ROW;
}

// The disabled flag is reported only after a right password, so a wrong one on a disabled account
// gives kWrongPassword. userId is written for a right password, also when the answer is kDisabled,
// and left alone otherwise.
int32_t LoginStore::check(const std::string& loginName, const std::string& passwordDigest, int32_t& userId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db) return kUnknownError;
    // "demo\0evil" is nobody, not demo.
    if (loginName.empty() || HasNul(loginName)) return kUnknownUser;
    Statement find(m_db, "SELECT user_id, password_md5, disabled, password_hash FROM users WHERE login_name = ?");
    BindName(find.stmt, 1, loginName);
    int rc = sqlite3_step(find.stmt);
    if (rc == SQLITE_DONE) return kUnknownUser;
    // A database error is kept apart from a missing name.
    if (rc != SQLITE_ROW) return kUnknownError;
    // Copies the column, since SQLite's own pointer ends with the statement; NULL becomes empty
    // text.
    const auto text = [&](int column) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(find.stmt, column));
        return std::string(t ? t : "");
    };
    const std::string oldDigest = text(1), hash = text(3);
    bool right = false, upgrade = false;
    // Once a row has a hash, its old digest is not consulted.
    if (!hash.empty()) {
        // The stored text carries its own salt and cost, so hashes made at another cost still
        // verify.
        right = crypto_pwhash_str_verify(hash.c_str(), passwordDigest.data(), passwordDigest.size()) == 0;
        upgrade = right && crypto_pwhash_str_needs_rehash(hash.c_str(), kHashOps, kHashMemory) != 0;
    } else if (!oldDigest.empty()) {
        // A row of an older server: its digest, compared in constant time.
        right = oldDigest.size() == passwordDigest.size() &&
                sodium_memcmp(oldDigest.data(), passwordDigest.data(), oldDigest.size()) == 0;
        upgrade = right;
    }
    if (!right) return kWrongPassword;
    const bool disabled = sqlite3_column_int(find.stmt, 2) != 0;
    userId = sqlite3_column_int(find.stmt, 0);
    // The slow hash can't be turned back into the digest, so a row can only be rehashed while a
    // right login has the digest at hand. The login's result doesn't depend on whether this works.
    if (upgrade) {
        if (const std::string fresh = HashDigest(passwordDigest); !fresh.empty()) {
            Statement store(m_db, "UPDATE users SET password_md5 = '', password_hash = ? WHERE login_name = ?");
            sqlite3_bind_text(store.stmt, 1, fresh.c_str(), -1, SQLITE_TRANSIENT);
            BindName(store.stmt, 2, loginName);
            sqlite3_step(store.stmt);  // a failed upgrade is tried again at the next login
        }
    }
    return disabled ? kDisabled : 0;
}

// Each call draws a new salt, so the same digest gives a different text every time: compare
// through crypto_pwhash_str_verify, not by equality.
std::string LoginStore::HashDigest(const std::string& passwordDigest) {
    if (sodium_init() < 0) return {};
    char out[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str(out, passwordDigest.data(), passwordDigest.size(), kHashOps, kHashMemory) != 0) return {};
    return out;
}

namespace {

// Unsalted and fast, unlike the password hash: a row is found by equal digests, and a token of 32
// random bytes can't be guessed from a list.
std::string TokenDigest(const std::string& token) {
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

}  // namespace

// The plain token exists only in the return value. Empty means none was stored. The name is not
// looked up among the users, so that is up to the caller.
std::string LoginStore::issueMachineToken(const std::string& loginName, int64_t when) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db || sodium_init() < 0) return {};
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char token[2 * sizeof bytes + 1];
    // 32 bytes become 64 hex characters, the length knownMachineToken insists on.
    sodium_bin2hex(token, sizeof token, bytes, sizeof bytes);
    Statement put(m_db, "INSERT OR REPLACE INTO machine_tokens(login_name, token_digest, last_login) VALUES(?, ?, ?)");
    BindName(put.stmt, 1, loginName);
    const std::string digest = TokenDigest(token);
    sqlite3_bind_text(put.stmt, 2, digest.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(put.stmt, 3, when);
    if (sqlite3_step(put.stmt) != SQLITE_DONE) return {};
    // An account keeps its newest tokens only; among those of one second the last issued (the highest
    // row id) are the newest, or a burst of logins could drop the one just given.
    Statement prune(m_db,
                    "DELETE FROM machine_tokens WHERE login_name = ?1 AND token_digest NOT IN (SELECT token_digest "
                    "FROM machine_tokens WHERE login_name = ?1 ORDER BY last_login DESC, rowid DESC LIMIT ?2)");
    // ?1 stands in both the outer and the inner WHERE, so one binding serves both.
    BindName(prune.stmt, 1, loginName);
    sqlite3_bind_int(prune.stmt, 2, kMachinesKept);
    // A failed prune only leaves extra rows for the next issue to remove; the new token is already
    // stored.
    sqlite3_step(prune.stmt);
    return token;
}

// Only looks: last_login stays at the time of issue, so using a token doesn't save it from being
// pruned.
bool LoginStore::knownMachineToken(const std::string& loginName, const std::string& token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_db || token.size() != 64) return false;
    Statement find(m_db, "SELECT 1 FROM machine_tokens WHERE login_name = ? AND token_digest = ?");
    BindName(find.stmt, 1, loginName);
    const std::string digest = TokenDigest(token);
    sqlite3_bind_text(find.stmt, 2, digest.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(find.stmt) == SQLITE_ROW;
}

}  // namespace dataserver
