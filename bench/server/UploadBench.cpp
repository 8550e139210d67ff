// Uploads end to end: 1,000 keyed row updates per upload, encoded by the upload engine, sent over a
// write-mode virtual connection, applied to the user's table in SQLite and acknowledged. Reports rows
// updated and acknowledged per second.
#include "BlockClient.h"
#include <benchmark/benchmark.h>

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
#include "connect/HalvexClientNet.h"
#include "net/ClientConfig.h"
#include "net/ILog4zManager.h"
#include "tables/CTableInstanceRemote.h"

namespace {

constexpr int kRows = 1000;

class UploadClient : public benchserver::BlockClient {
  public:
    using BlockClient::BlockClient;
    void OnUploadRespond(unsigned, int code) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_answers;
        m_lastCode = code;
        m_cv.notify_all();
    }
    void OnVConEvent(short, bool, int, const char*) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_vconEvents;
        m_cv.notify_all();
    }
    // Sends the engine's upload (after its write connection exists) and waits for the answer's code.
    int upload(CTableInstanceRemote* engine) {
        int sent = 0, psno = 0;
        size_t answers, events;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            answers = m_answers;
            events = m_vconEvents;
        }
        int rc = CommitUpload(1, engine, &sent, 10001, &psno);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (rc == kWaitingForVConn) {
            m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_vconEvents > events; });
            lock.unlock();
            rc = CommitUpload(1, engine, &sent, 10001, &psno);
            lock.lock();
        }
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

struct Row {
    char name[32];
    int64_t price;
    int32_t qty;
};

TableFieldBaseInfo Field(const char* name, int32_t type, int32_t width) {
    TableFieldBaseInfo f{};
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
        for (int i = 0; i < 2500 && !client.IsConnected(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!client.logIn()) return state.SkipWithError("no login");

        const std::vector<TableFieldBaseInfo> fields = {Field("Code", 0x10000 | kFieldText, 32),
                                                        Field("Price", kFieldPrice, 8),
                                                        Field("Qty", kFieldInt32, 4)};
        CTableInstanceRemote* engine =
            CreateTableInstanceRemote("userdb.user/watchlist", "'10001'", fields.data(), 3);
        CBound* bound = engine->CreateBound(sizeof(Row));
        bound->AddField("Code", kFieldText, offsetof(Row, name), 32);
        bound->AddField("Price", kFieldPrice, offsetof(Row, price), 8);
        bound->AddField("Qty", kFieldInt32, offsetof(Row, qty), 4);
        engine->AddBound(bound);
        std::vector<Row> rows(kRows);
        for (int i = 0; i < kRows; ++i) {
            snprintf(rows[i].name, sizeof(rows[i].name), "%06d.sh", 600000 + i);
            rows[i].price = 1000000000 + i;
        }
        engine->AppendRows(0, rows.data(), kRows);
        if (client.upload(engine) != 0) {
            ReleaseTableInstanceRemote(engine);
            return state.SkipWithError("the first upload was refused");
        }
        int32_t step = 0;
        for (auto _ : state) {
            ++step;
            for (auto& r : rows) {
                r.qty = step;
                r.price += 7;
            }
            engine->UpdateRows(0, rows.data(), kRows);
            if (client.upload(engine) != 0) {
                state.SkipWithError("upload not acknowledged");
                break;
            }
        }
        state.counters["rows"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * kRows, benchmark::Counter::kIsRate);
        state.SetLabel("rows = row updates uploaded and acknowledged per second");
        ReleaseTableInstanceRemote(engine);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_UploadRowUpdates)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
