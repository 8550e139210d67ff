#pragma once

#include <sqlite3.h>

#include <string>

namespace dataserver {

// Opens (creating the folder) the database file `fileName` in `folder`, or an in-memory database when the
// folder is empty. On failure *db stays null and error tells why.
bool OpenSqliteFile(const std::string& folder, const char* fileName, sqlite3** db, std::string& error);

// Runs one or more statements that return no rows.
bool SqliteExec(sqlite3* db, const char* sql, std::string& error);

}  // namespace dataserver
