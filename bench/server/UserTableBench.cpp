// A 1 MiB upload into a user table of 100 files of 1 MiB, as the server handles it (the upload engine's
// bytes decoded, then stored in one transaction with its id), against writing the same row alone to
// SQLite: one INSERT OR REPLACE of the file's bytes into a table of its own, in a database of the same
// folder and journal mode. The upload replaces its file each time, so the table keeps its 101 files.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "UploadMirror.h"
#include "bench/Ratio.h"
#include "market/SqliteFile.h"
#include "market/UserTables.h"
#include "tables/CTableInstanceRemote.h"

namespace {

constexpr size_t kFile = 1 << 20;
constexpr int kFiles = 100;
const char* kTable = "userdb.user/serialize";

// The name and MD5 text lie inside the row, while the content is reached through a pointer.
// Offsets and widths of these members are repeated in UploadOf and must change together with them.
struct Row {
    char name[64];
    VFieldDef content;
    char md5[40];
};

// Copying one byte less than the array holds into a zeroed struct leaves a terminating zero even
// when the name is too long.
TableFieldBaseInfo Field(const char* name, int32_t type, int32_t width) {
    TableFieldBaseInfo f{};
    strncpy(f.name, name, sizeof(f.name) - 1);
    f.type = type;
    f.width = width;
    return f;
}

// What the terminal's upload engine sends for one file row.
std::vector<uint8_t> UploadOf(const std::string& name, std::string& content) {
    const std::vector<TableFieldBaseInfo> fields = {Field("FileName", 0x10000 | kFieldText, 64),
                                                    Field("Content", kFieldVarText, 16),
                                                    Field("MD5", kFieldText, 40)};
    CTableInstanceRemote* engine = CreateTableInstanceRemote(kTable, "'10001'", fields.data(), 3);
    CBound* bound = engine->CreateBound(sizeof(Row));
    bound->AddField("FileName", kFieldText, offsetof(Row, name), 64);
    // The variable field is described by two places in the row: the start of the VFieldDef and the
    // position 8 bytes further on.
    bound->AddVarField("Content", kFieldVarText, offsetof(Row, content), offsetof(Row, content) + 8);
    bound->AddField("MD5", kFieldText, offsetof(Row, md5), 40);
    engine->AddBound(bound);
    Row row{};
    strncpy(row.name, name.c_str(), sizeof(row.name) - 1);
    strncpy(row.md5, "0123456789abcdef0123456789abcdef", sizeof(row.md5) - 1);
    // The row borrows the caller's string, which must not be changed or destroyed before Commit
    // has returned. The pointer is writable, which is why content is not a const parameter.
    row.content.data = reinterpret_cast<uint8_t*>(content.data());
    row.content.len = static_cast<uint32_t>(content.size());
    row.content.tag = 1;
    engine->AppendRows(0, &row, 1);
    int32_t n = 0;
    uint8_t* bytes = engine->Commit(&n);
    // The result is copied before the engine's buffer is released with free, so the returned
    // vector depends on neither the buffer nor the engine.
    std::vector<uint8_t> out(bytes, bytes + n);
    free(bytes);
    ReleaseTableInstanceRemote(engine);
    return out;
}

// Character i is letter (7i + seed) modulo 26, so seed 100 starts at 22, the letter w. The text is
// the same in each run of the program.
std::string Content(int seed) {
    std::string s(kFile, ' ');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>('a' + (i * 7 + static_cast<size_t>(seed)) % 26);
    return s;
}

void BM_UploadIntoATableOfFiles(benchmark::State& state) {
    char pattern[] = "/tmp/hx-usertable-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    {
        dataserver::UserTables tables;
        std::string error;
        if (!tables.open(dir, error)) return state.SkipWithError(error.c_str());
        const std::string key = dataserver::UserTables::keyOf(kTable, {"10001"});
        // The table is filled before anything is timed, one apply() per file and without a stamp,
        // under the names file0.xml to file99.xml.
        for (int i = 0; i < kFiles; ++i) {
            std::string content = Content(i);
            dataserver::UploadMirror mirror;
            std::vector<dataserver::UserTables::Operation> ops;
            std::vector<uint8_t> bytes = UploadOf("file" + std::to_string(i) + ".xml", content);
            // The order matters: apply() runs only if decoding succeeded, and either failure
            // leaves its reason in the same error string.
            if (!mirror.Decode(bytes.data(), bytes.size(), &ops, &error) ||
                !tables.apply(key, std::move(ops), error))
                return state.SkipWithError(error.c_str());
        }
        std::string content = Content(kFiles);
        // The name new.xml is not among the first 100, so the first run adds the 101st file and
        // later runs replace it.
        const std::vector<uint8_t> upload = UploadOf("new.xml", content);
        uint64_t id = 0;
        auto figure = [&] {
            dataserver::UploadMirror mirror;
            std::vector<dataserver::UserTables::Operation> ops;
            std::string e;
            // The id rises with each run, also across the warm figures taken later, while the user
            // number and the last value stay fixed.
            dataserver::UserTables::Stamp stamp{10001, ++id, 1'700'000'000};
            if (!mirror.Decode(upload.data(), upload.size(), &ops, &e) ||
                !tables.apply(key, std::move(ops), e, &stamp))
                state.SkipWithError(e.c_str());
        };

        sqlite3* db = nullptr;
        if (!dataserver::OpenSqliteFile(dir, "alone.db", &db, error) ||
            !dataserver::SqliteExec(
                db, "PRAGMA journal_mode=WAL; CREATE TABLE files(name TEXT PRIMARY KEY, content BLOB)",
                error))
            return state.SkipWithError(error.c_str());
        sqlite3_stmt* insert = nullptr;
        // The statement is prepared once, so the reference pays only for binding and stepping. Its
        // name is fixed, so this table never holds more than one row.
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO files(name, content) VALUES('new.xml', ?)", -1,
                           &insert, nullptr);
        auto reference = [&] {
            sqlite3_bind_blob64(insert, 1, content.data(), content.size(), SQLITE_STATIC);
            // No transaction is opened around the step, so SQLite commits each insert by itself,
            // which matches one apply() per upload.
            sqlite3_step(insert);
            sqlite3_reset(insert);
        };
        for (auto _ : state) {
            const bench::Ratio r = bench::Measure(figure, reference, 11, 0.2);
            state.counters["ratio"] = r.median;
            // The generic parameter lets one helper time both lambdas, whose types differ. It
            // reads a steady clock, so waiting for the disk is included in the two millisecond
            // counters.
            auto per = [](auto& run) {
                auto t0 = std::chrono::steady_clock::now();
                for (int i = 0; i < 20; ++i) run();
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                           .count() /
                       20;
            };
            state.counters["upload_ms"] = per(figure);
            state.counters["alone_ms"] = per(reference);
            bench::Report("1 MiB upload into a user table of 100 files (decoded and stored)",
                          "the same row written alone to SQLite", r, bench::AtMost(2));
        }
        // Finalizing before closing is required; an open statement would keep the connection from
        // closing.
        sqlite3_finalize(insert);
        sqlite3_close(db);
        dataserver::MarketResult check = tables.select(kTable, {"10001"});
        // This runs after the measurement and would catch a run in which files were lost or
        // new.xml was stored more than once.
        if (check.rows.size() != kFiles + 1) state.SkipWithError("the table does not hold its 101 files");
    }
    // The table store was destroyed at the end of the block, so its folder is removed only after
    // it is done with it.
    std::filesystem::remove_all(dir);
}
// One iteration is enough, because the loop body repeats both functions many times itself.
BENCHMARK(BM_UploadIntoATableOfFiles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
