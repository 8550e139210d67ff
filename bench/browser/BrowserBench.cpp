// Opening a 300-widget library page through an "iframe" page host (the local file, the host's page
// controller, showing the page in an off-screen window and applying the URL's widget parameters),
// against the page loader alone loading the same file, in rounds of both sides alternating in blocks.
// Pages are taken down outside the timing, on both sides alike. Goal: at most 1.3 times the loader
// alone. The counter loader_in_window_ms times the loader with the page put plainly into the window,
// which tells the host's own share from what showing any page costs (installing its constraints in the
// window).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/PanelPage.h"
#include "bench/Ratio.h"
#include "browser/ZEUIInnerBrowser.h"
#include "containers/PinToEdges.h"
#include "frame/StartUp.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPanels = 30;
constexpr int kPerPanel = 9;  // 30 panels of 9 widgets: 300 widgets

std::string LibraryPage() {
    return bench::PanelPage("name=\"library\" caption=\"library\"", kPanels, kPerPanel, "view", true);
}

struct Setup {
    fs::path folder = fs::temp_directory_path() / ("bench_browser_" + std::to_string(::getpid()));
    std::unique_ptr<frame::StartUp> startUp;
    std::string page;
    std::shared_ptr<platform::Window> window;

    Setup() {
        fs::create_directories(folder);
        frame::StartUpOptions options;
        options.dataFolder = folder / "data";
        options.windows = frame::StartUpOptions::Windows::Headless;
        options.applicationLog = false;
        startUp = std::make_unique<frame::StartUp>(std::move(options));
        page = (folder / "library.xml").string();
        std::ofstream(page) << LibraryPage();
        window = platform::Window::create(platform::Rect(0, 0, 800, 620));
        window->orderFront();
    }
    ~Setup() {
        window->close();
        window.reset();
        startUp.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

void BM_IframeOpensLibraryPageVsLoaderAlone(benchmark::State& state) {
    Setup setup;
    const std::string url = setup.page + "?panel0_w0.text=abc&code=600000";
    std::shared_ptr<browser::ZEUIInnerBrowser> host;
    std::shared_ptr<page::ZEUIPage> loaded;
    bool opened = true;
    auto viaHost = [&] {
        host = std::make_shared<browser::ZEUIInnerBrowser>();
        setup.window->contentView()->addSubview(host);
        containers::pinToEdges(*setup.window->contentView(), host);
        host->navigateCallBack(url);
        opened = opened && host->curPage();
    };
    auto closeHost = [&] {
        host->closeBrowser();
        host->removeFromSuperview();
        host.reset();
        platform::RunLoop::main().runUntilIdle();
    };
    auto viaLoader = [&] {
        loaded = page::ZELayoutLoader::defaultLayoutLoader().loadPage(setup.page, "");
        opened = opened && loaded;
    };
    auto closeLoaded = [&] {
        if (loaded) loaded->closePage();
        loaded.reset();
        platform::RunLoop::main().runUntilIdle();
    };
    // For the record: the loader and the page put plainly into the window (what any showing costs).
    auto viaLoaderInWindow = [&] {
        loaded = page::ZELayoutLoader::defaultLayoutLoader().loadPage(setup.page, "");
        containers::pinToEdges(*setup.window->contentView(), loaded);
        loaded->willDisplayAllSubViews();
        loaded->didDisplayAllSubViews();
    };
    auto closeInWindow = [&] {
        loaded->removeFromSuperview();
        closeLoaded();
    };
    // Every run of either side is followed by the same settling: its page taken down, the main loop
    // run until idle and the window drawn whole. The host's run leaves the window to draw; were only
    // that side's next run to find its caches flushed by the drawing, the two would not be alike.
    auto settled = [&](auto takeDown) {
        return [&, takeDown] {
            takeDown();
            platform::RunLoop::main().runUntilIdle();
            setup.window->display();
        };
    };
    auto settleHost = settled(closeHost);
    auto settleLoaded = settled(closeLoaded);
    auto settleInWindow = settled(closeInWindow);
    // Rounds of 24 runs a side, alternating in blocks of 2: one run slowed by another program moves its
    // round by a few hundredths at most.
    constexpr int kRounds = 11, kRuns = 24;
    bench::Rounds rounds, inWindow;
    for (auto _ : state) {
        // Warms the caches of both roads.
        bench::MeasureRounds(viaHost, settleHost, viaLoader, settleLoaded, 2, 1);
        rounds = bench::MeasureRounds(viaHost, settleHost, viaLoader, settleLoaded, kRuns, kRounds);
        inWindow = bench::MeasureRounds(viaLoaderInWindow, settleInWindow, viaLoader, settleLoaded, kRuns / 2,
                                        bench::kMinRounds);
    }
    if (!opened) return state.SkipWithError("the library page did not open");
    const bench::Ratio ratio = bench::RatioOf(rounds);
    state.counters["host_ms"] = bench::Median(rounds.figure) * 1000;
    state.counters["loader_ms"] = bench::Median(rounds.reference) * 1000;
    state.counters["loader_in_window_ms"] = bench::Median(inWindow.figure) * 1000;
    state.counters["ratio"] = ratio.median;
    bench::Report("300-widget library page through an iframe host (file, controller, show, parameters)",
                  "the page loader alone on the same file", ratio, bench::AtMost(1.3));
}
BENCHMARK(BM_IframeOpensLibraryPageVsLoaderAlone)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
