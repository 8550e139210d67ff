// Statements parsed and printed per second on page queries, against SQLite preparing SQL statements of
// similar length in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "tests/zsql/ZsqlCorpus.h"
#include "zsql/splitter.h"

namespace {

// Mean length in bytes, published as the avg_bytes counter so that a reader can check that both
// sides work on texts of similar size. Lengths 40 and 60 give 50; an empty list gives 0 instead of
// dividing by zero.
double AverageLength(const std::vector<std::string>& texts) {
    size_t total = 0;
    for (const std::string& t : texts) total += t.size();
    return texts.empty() ? 0 : static_cast<double>(total) / static_cast<double>(texts.size());
}

// The corpus is copied out of its C array before timing starts, so the timed loops pay for no
// string building.
std::vector<std::string> PageQueries() {
    return std::vector<std::string>(zsql_corpus::kPageQueries,
                                    zsql_corpus::kPageQueries + zsql_corpus::kPageQueryCount);
}

// Each iteration takes the whole corpus once, with a new splitter per query, so the time includes
// making and freeing it; BM_ZsqlParse below leaves out that part and the printing.
void BM_ZsqlParsePrint(benchmark::State& state) {
    const std::vector<std::string> queries = PageQueries();
    int64_t statements = 0;
    for (auto _ : state) {
        for (const std::string& q : queries) {
            zsql::splitter_s* s = zsql::splitter_create(q.c_str());
            // A null splitter is taken as a query that doesn't parse. The run ends with an error,
            // since passing over the query would make the pass look faster than it is; there is
            // nothing to free yet.
            if (s == nullptr) {
                state.SkipWithError(("does not parse: " + q).c_str());
                return;
            }
            // Two texts are printed, with last argument 0 and 1, while the splitter is still
            // alive. DoNotOptimize keeps the compiler from dropping a result nobody reads.
            benchmark::DoNotOptimize(zsql::splitter_to_text(s, 0));
            benchmark::DoNotOptimize(zsql::splitter_to_text(s, 1));
            zsql::splitter_free(s);
        }
        statements += static_cast<int64_t>(queries.size());
    }
    // Items are statements, not passes: 10 iterations over 30 queries count as 300, which yields
    // statements per second.
    state.SetItemsProcessed(statements);
    state.counters["avg_bytes"] = AverageLength(queries);
}
BENCHMARK(BM_ZsqlParsePrint);

void BM_ZsqlParse(benchmark::State& state) {
    const std::vector<std::string> queries = PageQueries();
    // One splitter, made outside the timed loop, takes the queries in turn, so parsing is timed
    // without creation, release or printing.
    zsql::splitter_s* s = zsql::splitter_new();
    int64_t statements = 0;
    for (auto _ : state) {
        for (const std::string& q : queries) benchmark::DoNotOptimize(zsql::splitter_parse(s, q.c_str()));
        statements += static_cast<int64_t>(queries.size());
    }
    zsql::splitter_free(s);
    state.SetItemsProcessed(statements);
    state.counters["avg_bytes"] = AverageLength(queries);
}
BENCHMARK(BM_ZsqlParse);

// SQL of the same shapes and lengths as the page queries, over tables that exist so that preparing
// does the full name resolution.
const char* kSqlSchema =
    "CREATE TABLE quote(ZelkCode TEXT, code TEXT, name TEXT, match REAL, price REAL, change REAL,"
    " volume INT, weight REAL, _date INT, flag INT, vol INT, x INT, y INT, z INT);"
    "CREATE TABLE blockmember(zelkcode TEXT, block TEXT, weight REAL);"
    "CREATE TABLE kline(code TEXT, day INT, open REAL, close REAL, _date INT);"
    "CREATE TABLE watchlist(user TEXT, ZelkCode TEXT, _rowLineFlag TEXT, row INT);"
    "CREATE TABLE notes(k TEXT, id INT, text TEXT, at INT);"
    "CREATE TABLE report(code TEXT, year INT, _date INT, x TEXT);";

// Tables and columns named here have to exist in kSqlSchema, or be SQLite's own sqlite_master,
// because one statement that doesn't prepare ends BM_SqlitePrepare with an error. SQLite ignores
// case in these names, so Volume finds volume.
const char* kSqlStatements[] = {
    "SELECT name, match FROM quote WHERE code IN ('600000.SH') AND _date > 19000101 ORDER BY Volume DESC "
    "LIMIT 50",
    "SELECT ZelkCode, name, price, change, volume FROM quote WHERE code IN ('000001.SH','399001.SZ') ORDER "
    "BY "
    "change DESC LIMIT 20",
    "SELECT * FROM quote WHERE code IN (SELECT zelkcode FROM blockmember WHERE block = 'BK0001' AND weight > "
    "0.5) "
    "AND _date = 20240105 ORDER BY Volume DESC LIMIT 50",
    "SELECT * FROM kline WHERE code = '600000.SH' AND _date >= 20230101 AND _date <= 20231231 ORDER BY day",
    "SELECT code, name AS n, t.* FROM quote AS t WHERE code LIKE '60%' AND (price > 10 OR volume BETWEEN "
    "1000 "
    "AND 5000)",
    "SELECT * FROM watchlist WHERE user = 'u1' AND (ZelkCode = 'a' OR ZelkCode = 'b') AND row BETWEEN 1 AND "
    "100",
    "SELECT * FROM quote",
    "SELECT * FROM report WHERE x = 'x' AND _date > 20200101 ORDER BY year DESC LIMIT 20 OFFSET 0",
    "SELECT * FROM quote WHERE code = '600000.SH' AND price > 0 AND volume IN (1, 2, 3) LIMIT 100",
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('quote', 'kline') ORDER BY name",
    "SELECT name FROM sqlite_master",
    "SELECT 1",
    "UPDATE watchlist SET ZelkCode = ZelkCode, _rowLineFlag = 'Overline' WHERE user = 'u1'",
    "UPDATE watchlist SET row = 5 WHERE user = 'a' AND row IN (1, 2)",
    "INSERT INTO watchlist(user, ZelkCode, _rowLineFlag) VALUES ('x', 'ZelkCode', 'c')",
    "INSERT INTO notes(k, text, at) VALUES ('k', 'hello', 20240101)",
    "DELETE FROM notes WHERE k = 'k' AND id = 3",
    "UPDATE notes SET text = 'b' WHERE k = 'k'",
    "DELETE FROM notes WHERE k = 'k'",
    "SELECT '600000.SH' LIMIT 2 OFFSET 3",
    "SELECT * FROM quote WHERE x = 1 AND y = 2 AND z IN (SELECT id FROM notes)",
    "SELECT * FROM quote WHERE NOT (price = 1 AND change = 2) OR code IN (SELECT code FROM kline WHERE "
    "day = 'x' ORDER BY close)",
    "SELECT * FROM quote JOIN kline ON quote.code = kline.code JOIN report ON kline.code = report.code WHERE "
    "quote.x = 1",
    "SELECT * FROM quote UNION SELECT * FROM quote",
    "SELECT * FROM quote WHERE code >= '600000.SH' LIMIT 5",
    "SELECT * FROM quote WHERE name LIKE '%bank%' LIMIT 10",
    "SELECT * FROM quote WHERE code IN (SELECT code FROM kline) AND _date = 1",
    "SELECT * FROM quote WHERE code = 'x' AND price <= 5 AND vol >= 1 LIMIT 3",
};

// Statements are compiled and finalized but not stepped, over an in-memory database with empty
// tables, so the time is that of SQLite's compiler and not of reading rows.
void BM_SqlitePrepare(benchmark::State& state) {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
        sqlite3_exec(db, kSqlSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The message is copied into a string before the close, as its text belongs to the
        // connection.
        state.SkipWithError((std::string("sqlite setup failed: ") + sqlite3_errmsg(db)).c_str());
        sqlite3_close(db);
        return;
    }
    std::vector<std::string> statements(std::begin(kSqlStatements), std::end(kSqlStatements));
    // An untimed pass proves that each statement prepares; the timed loop can then do without the
    // check.
    for (const std::string& sql : statements) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            state.SkipWithError(("does not prepare: " + sql + ": " + sqlite3_errmsg(db)).c_str());
            sqlite3_close(db);
            return;
        }
        // A statement left unfinalized would keep sqlite3_close below from closing the connection.
        sqlite3_finalize(stmt);
    }
    int64_t prepared = 0;
    for (auto _ : state) {
        for (const std::string& sql : statements) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
            sqlite3_finalize(stmt);
        }
        prepared += static_cast<int64_t>(statements.size());
    }
    sqlite3_close(db);
    state.SetItemsProcessed(prepared);
    state.counters["avg_bytes"] = AverageLength(statements);
}
BENCHMARK(BM_SqlitePrepare);

// The row of the closing table: time per statement parsed and printed, over SQLite's time per statement
// prepared, in interleaved rounds.
void BM_ZsqlParsePrintRatio(benchmark::State& state) {
    const std::vector<std::string> queries = PageQueries();
    const std::vector<std::string> statements(std::begin(kSqlStatements), std::end(kSqlStatements));
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK ||
        sqlite3_exec(db, kSqlSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return state.SkipWithError("sqlite setup failed");
    }
    // Both sides record a failure here and it is reported after the measurement, so neither side
    // stops halfway through a round.
    bool ok = true;
    for (auto _ : state) {
        bench::Ratio r = bench::Measure(
            [&] {
                for (const std::string& q : queries) {
                    zsql::splitter_s* s = zsql::splitter_create(q.c_str());
                    ok = ok && s != nullptr;
                    if (!s) continue;
                    benchmark::DoNotOptimize(zsql::splitter_to_text(s, 0));
                    benchmark::DoNotOptimize(zsql::splitter_to_text(s, 1));
                    zsql::splitter_free(s);
                }
            },
            [&] {
                for (const std::string& sql : statements) {
                    sqlite3_stmt* stmt = nullptr;
                    // The prepare stands before "&& ok": the other way round, one failure would
                    // skip the later prepares and make SQLite look faster.
                    ok = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) ==
                             SQLITE_OK &&
                         ok;
                    sqlite3_finalize(stmt);
                }
            });
        // Per statement: the two sets differ in size.
        const double scale = static_cast<double>(statements.size()) / static_cast<double>(queries.size());
        // The ratio compares whole passes, so it takes the SQL count over the query count to
        // compare single statements. With 30 SQL statements and 60 queries the scale is 0.5, and a
        // pass ratio of 0.4 means 0.2 per statement, within the goal of 0.25.
        bench::Report("ZSQL parse+print of page queries, per statement",
                      "SQLite preparing SQL of similar length, per statement",
                      bench::Scaled(r, scale), bench::AtMost(0.25));
    }
    sqlite3_close(db);
    if (!ok) state.SkipWithError("a statement failed");
}
// One iteration is enough: bench::Measure repeats both sides itself, and the loop body prints one
// report line.
BENCHMARK(BM_ZsqlParsePrintRatio)->Iterations(1);

}  // namespace
