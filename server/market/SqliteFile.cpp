/*
 * Opens SQLite databases and runs statements, turning each failure into a false return with its
 * reason as text.
 */
#include "SqliteFile.h"

#include <filesystem>
#include <system_error>

namespace dataserver {

bool OpenSqliteFile(const std::string& folder, const char* fileName, sqlite3** db, std::string& error) {
    *db = nullptr;
    std::string path = ":memory:";
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = "can't create the data folder " + folder + ": " + ec.message();
            return false;
        }
        path = (std::filesystem::path(folder) / fileName).string();
    }
    if (sqlite3_open(path.c_str(), db) != SQLITE_OK) {
        error = "can't open " + path + ": " + (*db ? sqlite3_errmsg(*db) : "out of memory");
        // SQLite usually hands out a handle even when opening fails; it holds the message, so it
        // is closed after that was read.
        if (*db) sqlite3_close(*db);
        *db = nullptr;
        return false;
    }
    // The login, market and user stores may be touched from the loop and a test thread at once.
    sqlite3_busy_timeout(*db, 2000);
    return true;
}

bool SqliteExec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    // SQLite allocates the message, so it is copied before sqlite3_free; the fallback covers a
    // null one.
    error = message ? message : "sqlite error";
    sqlite3_free(message);
    return false;
}

}  // namespace dataserver
