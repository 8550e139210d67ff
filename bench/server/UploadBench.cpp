// Uploads end to end: 1,000 keyed row updates per upload, encoded by the upload engine, sent over a
// write-mode virtual connection, applied to the user's table in SQLite and acknowledged. Reports rows
// updated and acknowledged per second. Then one large file into a table of large files.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include "BlockClient.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "BlockClient.h"
#include "DataServer.h"
#include "UploadMirror.h"
#include "bench/Ratio.h"
#include "connect/HalvexClientNet.h"
#include "market/SqliteFile.h"
#include "market/UserTables.h"
#include "net/ClientConfig.h"
#include "net/ILog4zManager.h"
#include "tables/CTableInstanceRemote.h"

namespace {

// This is the batch size of the first append and of each later update, and the factor that turns
// iterations into rows for the reported rate.
constexpr int kRows = 1000;

// The callbacks only raise counters under the mutex and signal; upload() waits until a counter
// passes the value it noted earlier. Answers are counted, not matched to an upload, so uploads
// must go one at a time.
class UploadClient : public benchserver::BlockClient {
  public:
    using BlockClient::BlockClient;
    void OnUploadRespond(unsigned, int code) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_answers;
        // The code is stored under the same lock as the count, so a waiter that sees the new count
        // also reads the code that came with it.
        m_lastCode = code;
        m_cv.notify_all();
    }
    // The arguments are ignored: an event of either kind ends the wait, and the CommitUpload call
    // that follows decides whether the connection can be used.
    void OnVConEvent(short, bool, int, const char*) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_vconEvents;
        m_cv.notify_all();
    }
    // Sends the engine's upload (after its write connection exists) and waits for the answer's code.
    int upload(tables::CTableInstanceRemote* engine) {
        int sent = 0, psno = 0;
        size_t answers, events;
        {
            // The counts are noted before CommitUpload, because an answer may arrive before the
            // wait begins. With 4 noted and 5 reached by then, the wait below returns at once
            // instead of missing the signal. The lock is dropped before the call, so a callback
            // can take the mutex while CommitUpload is still running.
            std::lock_guard<std::mutex> lock(m_mutex);
            answers = m_answers;
            events = m_vconEvents;
        }
        int rc = CommitUpload(1, engine, &sent, 10001, &psno);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (rc == kWaitingForVConn) {
            // The result of this wait is not looked at: after an event or after 10 seconds the
            // upload is tried once more, and the code of that second call counts.
            m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_vconEvents > events; });
            // The mutex is not recursive, so it must be free during CommitUpload; a callback made
            // from inside the call would otherwise deadlock.
            lock.unlock();
            rc = CommitUpload(1, engine, &sent, 10001, &psno);
            lock.lock();
        }
        // A refused commit and a missing answer both give -1. Callers take 0 alone as success.
        if (rc != 0) return -1;
        if (!m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_answers > answers; })) return -1;
        return m_lastCode;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    size_t m_answers = 0;
    size_t m_vconEvents = 0;
    int m_lastCode = 0;
};

// The engine reads this struct through the offsets, widths and sizeof given to its bound, so a
// changed member needs the matching AddField and Field entries changed too.
struct Row {
    char name[32];
    int64_t price;
    int32_t qty;
};

tables::TableFieldBaseInfo Field(const char* name, int32_t type, int32_t width) {
    // The zeroed struct and the copy of at most size minus one bytes keep the name terminated; a
    // longer name is cut.
    tables::TableFieldBaseInfo f{};
    strncpy(f.name, name, sizeof(f.name) - 1);
    f.type = type;
    f.width = width;
    return f;
}

void BM_UploadRowUpdates(benchmark::State& state) {
    halvex::log4z::ILog4zManager::getInstance().setLoggerDisplay(0, false);
    char pattern[] = "/tmp/hx-upload-bench-XXXXXX";
    std::string dir = mkdtemp(pattern);
    {
        dataserver::ServerOptions options;
        options.market = true;
        options.generateMarket = true;
        options.generatedStocks = 10;
        options.dataDir = dir;
        options.simPeriod = std::chrono::milliseconds(0);
        dataserver::DataServer server(options);
        std::string error;
        if (!server.start(error)) return state.SkipWithError(error.c_str());
        UploadClient client(HalvexBase::CreateClientConfig("127.0.0.1", server.port()));
        if (client.Connect(error, 5) != 0) return state.SkipWithError("no connection");
        // This polls for about 5 seconds (2,500 times 2 ms). Running out is not an error by
        // itself; the login that follows decides.
        for (int i = 0; i < 2500 && !client.IsConnected(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!client.logIn()) return state.SkipWithError("no login");

        const std::vector<tables::TableFieldBaseInfo> fields = {
            Field("Code", 0x10000 | tables::kFieldText, 32), Field("Price", tables::kFieldPrice, 8),
            Field("Qty", tables::kFieldInt32, 4)};
        // The 3 must equal the number of entries in fields. From here on each way out has to
        // release the engine, which is why the loop below breaks on failure instead of returning.
        tables::CTableInstanceRemote* engine =
            tables::CreateTableInstanceRemote("userdb.user/watchlist", "'10001'", fields.data(), 3);
        tables::CBound* bound = engine->CreateBound(sizeof(Row));
        bound->AddField("Code", tables::kFieldText, offsetof(Row, name), 32);
        bound->AddField("Price", tables::kFieldPrice, offsetof(Row, price), 8);
        bound->AddField("Qty", tables::kFieldInt32, offsetof(Row, qty), 4);
        engine->AddBound(bound);
        // The vector zeroes its rows, so the first upload carries a quantity of 0 and the codes
        // are padded with zero bytes.
        std::vector<Row> rows(kRows);
        for (int i = 0; i < kRows; ++i) {
            // The codes run from 600000.sh to 600999.sh, so no two rows share one.
            snprintf(rows[i].name, sizeof(rows[i].name), "%06d.sh", 600000 + i);
            rows[i].price = 1000000000 + i;
        }
        // The rows are created by an upload before the timed loop. The loop then measures updates
        // of existing rows only, with the wait for the write connection already behind it.
        engine->AppendRows(0, rows.data(), kRows);
        if (client.upload(engine) != 0) {
            tables::ReleaseTableInstanceRemote(engine);
            return state.SkipWithError("the first upload was refused");
        }
        int32_t step = 0;
        for (auto _ : state) {
            ++step;
            // Both values change in each row on each pass: the first row goes from quantity 0 and
            // price 1000000000 to 1 and 1000000007. The codes stay, so the same rows are addressed
            // again.
            for (auto& r : rows) {
                r.qty = step;
                r.price += 7;
            }
            engine->UpdateRows(0, rows.data(), kRows);
            // upload() returns only after the answer, so an iteration spans the whole round trip
            // and no two uploads overlap.
            if (client.upload(engine) != 0) {
                state.SkipWithError("upload not acknowledged");
                break;
            }
        }
        // kIsRate divides the total by the elapsed time: 50 iterations are 50,000 rows, which over
        // 2 seconds shows as 25,000 per second.
        state.counters["rows"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * kRows, benchmark::Counter::kIsRate);
        state.SetLabel("rows = row updates uploaded and acknowledged per second");
        tables::ReleaseTableInstanceRemote(engine);
    }
    // The block has closed by now, so the client and then the server are destroyed before their
    // folder is deleted.
    std::filesystem::remove_all(dir);
}
// Real time is needed because this thread mostly waits for answers, and its CPU time would leave
// that waiting out.
BENCHMARK(BM_UploadRowUpdates)->UseRealTime()->Unit(benchmark::kMillisecond);

// A 1 MiB upload into a user table of 100 files of 1 MiB, as the server handles it (the upload engine's
// bytes decoded, then stored in one transaction with its id), against writing the same row alone to
// SQLite: one INSERT OR REPLACE of the file's bytes into a table of its own, in a database of the same
// folder and journal mode. The upload replaces its file each time, so the table keeps its 101 files.
constexpr size_t kFile = 1 << 20;
constexpr int kFiles = 100;
const char* kTable = "userdb.user/serialize";

// The content member only points at the file's bytes, so the string behind it must outlive the
// engine's use of the row.
struct FileRow {
    char name[64];
    tables::VFieldDef content;
    char md5[40];
};

// What the terminal's upload engine sends for one file row.
std::vector<uint8_t> UploadOf(const std::string& name, std::string& content) {
    const std::vector<tables::TableFieldBaseInfo> fields = {
        Field("FileName", 0x10000 | tables::kFieldText, 64), Field("Content", tables::kFieldVarText, 16),
        Field("MD5", tables::kFieldText, 40)};
    tables::CTableInstanceRemote* engine =
        tables::CreateTableInstanceRemote(kTable, "'10001'", fields.data(), 3);
    tables::CBound* bound = engine->CreateBound(sizeof(FileRow));
    bound->AddField("FileName", tables::kFieldText, offsetof(FileRow, name), 64);
    // The second offset lies 8 bytes into the VFieldDef, so this call depends on how that struct
    // is laid out.
    bound->AddVarField("Content", tables::kFieldVarText, offsetof(FileRow, content),
                       offsetof(FileRow, content) + 8);
    bound->AddField("MD5", tables::kFieldText, offsetof(FileRow, md5), 40);
    engine->AddBound(bound);
    FileRow row{};
    strncpy(row.name, name.c_str(), sizeof(row.name) - 1);
    // This is a fixed 32-character text, the same for each file and not computed from the content.
    strncpy(row.md5, "0123456789abcdef0123456789abcdef", sizeof(row.md5) - 1);
    row.content.data = reinterpret_cast<uint8_t*>(content.data());
    row.content.len = static_cast<uint32_t>(content.size());
    row.content.tag = 1;
    engine->AppendRows(0, &row, 1);
    int32_t n = 0;
    uint8_t* bytes = engine->Commit(&n);
    // Commit hands over a buffer and its length; the bytes are copied out so that the buffer can
    // be freed here and the caller gets an ordinary vector.
    std::vector<uint8_t> out(bytes, bytes + n);
    free(bytes);
    tables::ReleaseTableInstanceRemote(engine);
    return out;
}

// Steps of 7 modulo 26 run through the whole alphabet: seed 0 gives a, h, o, v, c and so on. Seeds
// 26 apart give equal text, so it is the names that keep the files distinct.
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
        for (int i = 0; i < kFiles; ++i) {
            std::string content = Content(i);
            dataserver::UploadMirror mirror;
            std::vector<dataserver::UserTables::Operation> ops;
            std::vector<uint8_t> bytes = UploadOf("file" + std::to_string(i) + ".xml", content);
            if (!mirror.Decode(bytes.data(), bytes.size(), &ops, &error) ||
                !tables.apply(key, std::move(ops), error))
                return state.SkipWithError(error.c_str());
        }
        std::string content = Content(kFiles);
        // The upload is encoded once, outside the measured function, so the figure covers decoding
        // and storing but not the engine's encoding.
        const std::vector<uint8_t> upload = UploadOf("new.xml", content);
        uint64_t id = 0;
        // Each run needs fresh operations, since apply() is given them by move, and takes the next
        // id, so no two runs share one. A failure marks the benchmark as skipped but does not stop
        // the measurement already under way.
        auto figure = [&] {
            dataserver::UploadMirror mirror;
            std::vector<dataserver::UserTables::Operation> ops;
            std::string e;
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
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO files(name, content) VALUES('new.xml', ?)", -1,
                           &insert, nullptr);
        auto reference = [&] {
            // SQLITE_STATIC makes SQLite use the string's memory without copying it, so content
            // must stay alive and unchanged while it is bound.
            sqlite3_bind_blob64(insert, 1, content.data(), content.size(), SQLITE_STATIC);
            sqlite3_step(insert);
            // Without the reset, the next bind on the stepped statement would be refused as
            // misuse.
            sqlite3_reset(insert);
        };
        for (auto _ : state) {
            const bench::Ratio r = bench::MeasureWall(figure, reference, 11, 0.2);
            state.counters["ratio"] = r.median;
            // This averages 20 further runs in milliseconds, so 60 ms in total gives 3. They are
            // separate from the runs behind the ratio, and the two averages need not divide to
            // exactly that ratio.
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
        // The statement goes first, because sqlite3_close refuses to close a connection that still
        // has unfinalized statements.
        sqlite3_finalize(insert);
        sqlite3_close(db);
        // The 100 files plus new.xml make 101. More rows would mean that repeated uploads added
        // files instead of replacing one.
        dataserver::MarketResult check = tables.select(kTable, {"10001"});
        if (check.rows.size() != kFiles + 1) state.SkipWithError("the table does not hold its 101 files");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_UploadIntoATableOfFiles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
