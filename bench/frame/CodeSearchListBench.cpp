// One keystroke of the code-search panel over loopback: the input changes, the list asks the data
// server's code search for its row window, takes the answer (with the recent-code pass) and the panel
// draws its rows; against a plain data list of the same size committing the same statement and drawing
// the same answer. Both alternate between two texts, so each run waits for a new answer. Goal: at most
// 1.3 times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "DataServer.h"
#include "bench/Ratio.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCConnectStatus.h"
#include "connect/ZHFCTableBasePacket.h"
#include "frame/KeyboardGeniusCodes.h"
#include "frame/ZEUIKeyboardGeniusView.h"
#include "frame/ZEUIKeyboardGeniusWindow.h"
#include "platform/RunLoop.h"
#include "platform/ui/Window.h"
#include "tests/kit/TestStartUp.h"
#include "xviews/XListView.h"

namespace {

constexpr const char* kTexts[2] = {"6000", "6001"};

struct Keystrokes {
    std::filesystem::path folder;
    std::unique_ptr<frame::StartUp> ownStartUp;
    frame::StartUp* startUp = nullptr;
    std::unique_ptr<dataserver::DataServer> server;
    std::shared_ptr<int> listener = std::make_shared<int>(0);
    bool connected = false;
    std::shared_ptr<frame::ZEUIKeyboardGeniusWindow> panel;
    std::shared_ptr<frame::ZEUIKeyboardGeniusView> list;
    std::shared_ptr<platform::Window> plainWindow;
    std::shared_ptr<xviews::XListView> plain;
    int typed = 0, asked = 0;

    static bool runUntil(const std::function<bool()>& done) { return platform::RunLoop::main().runUntil(done, 60000); }
    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "bench_frame code-search list: %s\n", what);
        std::abort();
    }
    static bool shows(xviews::XListView& v, const char* text) {
        auto t = v.getTablePacket();
        return t && t->tbRows > 0 && t->getDataStringAtRow(0, "STROKE", nullptr).value_or("").rfind(text, 0) == 0;
    }

    Keystrokes() {
        folder = std::filesystem::temp_directory_path() /
                 ("bench-frame-search-" + std::to_string(std::random_device{}()));
        // The program's other benchmarks keep their start-up (made with the same options) to the end;
        // start-ups do not nest, so one running already serves here.
        startUp = frame::StartUp::current();
        if (!startUp) {
            ownStartUp = std::make_unique<frame::StartUp>(kit::testStartUpOptions(folder / "data"));
            startUp = ownStartUp.get();
        }
        dataserver::ServerOptions options;
        options.market = true;
        options.generateMarket = true;
        options.generatedStocks = 2000;
        options.simPeriod = std::chrono::milliseconds(0);
        options.dataDir = (folder / "server").string();
        std::filesystem::create_directories(options.dataDir);
        server = std::make_unique<dataserver::DataServer>(options);
        std::string error;
        if (!server->start(error)) fail(error.c_str());
        connection::ZHFCConnectStatus& connection = startUp->connection();
        connection.setServerList({{"127.0.0.1", std::to_string(server->port())}}, 1);
        connection.registerConnectNotifyEvent(
            listener, [this] { connected = true; }, [](int32_t, const std::string&) {});
        connection.setAccount("demo", "demo", 0, "", "", "");
        connection.beginLogin();
        connection.connectFromIndex(-1);
        if (!runUntil([&] { return connected; })) fail("no login as demo");
        startUp->didLogIn();

        frame::createKeyboardGeniusWindow();
        panel = frame::KeyboardGeniusWindow();
        list = panel->listView();
        panel->setFrame({{100, 100}, {360, 330}});
        panel->makeKeyAndOrderFront();

        // The plain list: same size and rows, the list's own query with the panel's statement.
        plainWindow = platform::Window::create({{500, 100}, {360, 330 - list->inputBandHeight()}});
        plain = std::make_shared<xviews::XListView>();
        plain->listStyleMask = list->listStyleMask;
        plain->lineSpace = list->lineSpace;
        plain->headerPointFontSize = plain->listPointFontSize = list->pointFontSize();
        plainWindow->setContentView(plain);
        plain->setFrame(plainWindow->contentView()->bounds());
        plain->initSql();
        plain->startRequest();
        plainWindow->orderFront();
        keystroke();
        keystroke();
        ask();
        ask();
    }
    ~Keystrokes() {
        panel->close();
        plainWindow->close();
        server->stop();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    void keystroke() {
        const char* text = kTexts[typed++ & 1];
        list->clearContent();
        list->inputChar(text);
        if (!runUntil([&] { return shows(*list, text); })) fail("the panel never showed the typed text's rows");
        panel->displayIfNeeded();
    }

    void ask() {
        const char* text = kTexts[asked++ & 1];
        auto query = plain->getMainQueryPacket();
        query->setQuerySQL(frame::genius::searchStatement(text, 0, list->pageRows(), false, list->pageVisableRows()));
        query->commitQuery();
        if (!runUntil([&] { return shows(*plain, text); })) fail("the plain list never took the answer");
        plain->setNeedsDisplay(true);
        plainWindow->displayIfNeeded();
    }
};

void BM_CodeSearchListVsPlainList(benchmark::State& state) {
    Keystrokes k;
    auto keystroke = [&] { k.keystroke(); };
    auto ask = [&] { k.ask(); };
    for (auto _ : state) {
        bench::Ratio r = bench::MeasureWall(keystroke, ask, 9, 0.2);
        bench::Report("one keystroke of the code-search panel over loopback, input to drawn rows",
                      "the same statement answered and drawn by a plain data list", r, bench::AtMost(1.3));
    }
}
BENCHMARK(BM_CodeSearchListVsPlainList)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
