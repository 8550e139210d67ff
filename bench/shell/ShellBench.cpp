// The first download of a 2,000-file page library (40 folders of 50 pages) through the file manager
// from the in-process data server over loopback, against copying the same files locally in the same
// run, round by round; the ratio is printed with its RATIO line (goal: at most 3).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DataServer.h"
#include "PageLibrary.h"
#include "bench/Ratio.h"
#include "browser/FileIO.h"
#include "browser/ZEFileManager.h"
#include "connect/SDBLoginSession.h"
#include "connect/ZHFCConnectStatus.h"
#include "frame/ServiceTable.h"
#include "login/ZESession.h"
#include "net/ILog4zManager.h"
#include "platform/DataFolder.h"
#include "platform/RunLoop.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 40;
constexpr int kFilesPerFolder = 50;

class NoTick : public connection::ZHFCConnectStatus::TickTimer {
  public:
    void start(std::function<void()>, int64_t) override {}
    void stop() override {}
};

bool RunUntil(const std::function<bool()>& done) { return platform::RunLoop::main().runUntil(done, 60000); }

// A page of about 2 KB, different in every file.
std::string Page(int folder, int file) {
    std::string text = fmt::format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<page name=\"p{}_{}\">\n", folder, file);
    for (int i = 0; i < 30; ++i)
        text += fmt::format("  <label id=\"l{}\" text=\"行情 {} {} {}\" style=\"color:#336699\"/>\n", i, folder, file, i);
    return text + "</page>\n";
}

struct Library {
    Library() {
        halvex::log4z::ILog4zManager::getInstance().setLoggerDisplay(0, false);
        root = fs::temp_directory_path() / ("shellbench-" + std::to_string(getpid()));
        for (int d = 0; d < kFolders; ++d)
            for (int f = 0; f < kFilesPerFolder; ++f)
                browser::files::WriteFileAtomically(
                    (root / "pages" / fmt::format("etc/pages/f{}/p{}.xml", d, f)).string(), Page(d, f));
        dataserver::ServerOptions options;
        options.market = true;
        options.generateMarket = true;
        options.generatedStocks = 10;
        options.simPeriod = std::chrono::milliseconds(0);
        options.pageLibrary = (root / "pages").string();
        server = std::make_unique<dataserver::DataServer>(options);
        if (!server->start(error)) return;
        platform::DataFolder::setRoot(root / "client");
        frame::installService<connection::SDBLoginSession>(&login::ZESession::defaultSession());
        manager = std::make_unique<connection::ZHFCConnectStatus>();
        manager->setTickTimer(std::make_unique<NoTick>());
        manager->setUserFolder((root / "client").string());
        manager->setServerList({{"127.0.0.1", std::to_string(server->port())}}, 1);
        listener = std::make_shared<int>(0);
        manager->registerConnectNotifyEvent(
            listener, [this] { connected = true; },
            [this](int32_t code, const std::string& text) { error = fmt::format("login: {} {}", code, text); });
        manager->setAccount("demo", "demo", 0, "", "", "");
        manager->beginLogin();
        manager->connectFromIndex(-1);
        if (!RunUntil([&] { return connected || !error.empty(); }) && error.empty()) error = "no login";
    }
    ~Library() {
        manager.reset();
        server.reset();
        platform::RunLoop::main().runUntilIdle();
        platform::DataFolder::setRoot({});
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path root;
    std::unique_ptr<dataserver::DataServer> server;
    std::unique_ptr<connection::ZHFCConnectStatus> manager;
    std::shared_ptr<int> listener;
    bool connected = false;
    std::string error;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One first download into an empty user folder; the seconds it took, or nothing with the reason.
std::optional<double> FirstDownload(Library& library, std::string* error) {
    auto files = std::make_unique<browser::ZEFileManager>();
    files->setManagerClock({}, false);
    const std::string user = files->currentUsersPath();
    std::error_code ec;
    fs::remove_all(user, ec);
    const auto start = std::chrono::steady_clock::now();
    int done = 0;
    for (int d = 0; d < kFolders; ++d)
        files->requestPageFile(fmt::format("{}/etc/pages/f{}/p0.xml", user, d), std::nullopt,
                               [&](const std::string&) { ++done; });
    if (!RunUntil([&] { return done == kFolders; })) {
        *error = fmt::format("{} of the downloads ended ({} commits, {} answers)", done,
                             library.server->stats().queryCommits.load(), library.server->stats().queryAnswers.load());
        return std::nullopt;
    }
    const double seconds = Seconds(start);
    size_t got = 0;
    for (auto it = fs::recursive_directory_iterator(user + "/etc"); it != fs::recursive_directory_iterator(); ++it)
        got += it->is_regular_file() ? 1 : 0;
    if (got != static_cast<size_t>(kFolders * kFilesPerFolder)) {
        *error = fmt::format("{} files downloaded", got);
        return std::nullopt;
    }
    return seconds;
}

// The reference: the same files copied, as a user copies a folder, from the server's folder on the same
// disk into an empty one.
double LocalCopy(Library& library) {
    const fs::path copied = library.root / "copy";
    std::error_code ec;
    fs::remove_all(copied, ec);
    const auto start = std::chrono::steady_clock::now();
    fs::copy(library.root / "pages", copied, fs::copy_options::recursive);
    return Seconds(start);
}

// Interleaved rounds (download and copy, each first in turn) so that both see the same machine load;
// the ratio of each round, by median and minimum.
void BM_FirstPageLibraryDownloadVsLocalCopy(benchmark::State& state) {
    constexpr int kRounds = 9;
    Library library;
    if (!library.error.empty()) return state.SkipWithError(library.error.c_str());
    std::vector<double> ratios, downloads, copies;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // Each goes first in turn, so that neither always meets the other's leftovers (dirty pages
            // being written back, a cold cache).
            std::string error;
            const double copyFirst = round % 2 ? LocalCopy(library) : 0;
            auto download = FirstDownload(library, &error);
            if (!download) return state.SkipWithError(error.c_str());
            const double copy = round % 2 ? copyFirst : LocalCopy(library);
            downloads.push_back(*download);
            copies.push_back(copy);
            ratios.push_back(*download / copy);
        }
    }
    const bench::Ratio ratio = bench::RatioOf(ratios);
    state.counters["download_ms"] = bench::Median(downloads) * 1000;
    state.counters["local_copy_ms"] = bench::Median(copies) * 1000;
    state.counters["ratio"] = ratio.median;
    state.counters["ratio_min"] = ratio.min;
    // The server keeps the files it served; only the first round reads them all from its disk.
    state.counters["ratio_first_round"] = ratios.front();
    bench::Report("first download of a 2,000-file page library over loopback", "the same files copied locally",
                  ratio, bench::AtMost(3));
}
BENCHMARK(BM_FirstPageLibraryDownloadVsLocalCopy)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The server's side of it alone: one folder of 50 pages read, digested and laid out as an answer.
void BM_PageLibraryFolderAnswer(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("shellbench-lib-" + std::to_string(getpid()));
    for (int f = 0; f < kFilesPerFolder; ++f)
        browser::files::WriteCachedFile((root / fmt::format("etc/pages/f0/p{}.xml", f)).string(), Page(0, f));
    dataserver::PageLibrary library(root);
    const std::string statement =
        "select FileName,Content,MD5,LastModifyDate from zdatastore.pagelibrary/filelist/... fixed "
        "'ZFT_MAC_CONFIG_1_0_0'/'etc'/'pages'/'f0'";
    for (auto _ : state) {
        auto answer = library.answer(statement, nullptr);
        if (!answer || !std::holds_alternative<tables::AnswerTable>(*answer))
            return state.SkipWithError("no table");
        benchmark::DoNotOptimize(answer);
    }
    state.SetItemsProcessed(state.iterations() * kFilesPerFolder);
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_PageLibraryFolderAnswer)->Unit(benchmark::kMicrosecond);

}  // namespace
