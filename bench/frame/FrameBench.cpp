// One live-resize frame of a main window: its main view lays out the navigation bar, the status bar and
// a dock of 8 tab groups, each showing a library page in its page host, and the window draws; against
// the same 10 pages in plain page hosts of the same sizes in a plain window, the window and the hosts
// resized and drawn alike, in interleaved rounds. Goal: at most 1.3 times the plain hosts.
// Also: navigations that find an open tab against activating that tab directly (goal 1.2).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/PanelPage.h"
#include "bench/Ratio.h"
#include "bench/frame/BenchMainWindow.h"
#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowser.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "frame/AppDelegate.h"
#include "frame/StartUp.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "frame/ZEUIStatusBar.h"
#include "platform/RunLoop.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 8;
constexpr double kWidth = 1400, kHeight = 900;

// A page of 6 panels of 8 widgets.
std::string LibraryPage(int n) {
    return bench::PanelPage("name=\"library" + std::to_string(n) + "\"", 6, 8, "label", false);
}

std::string BarPage(const std::string& name, int docksize) {
    return "<page name=\"" + name + "\" docksize=\"" + std::to_string(docksize) +
           "\"><style><page><backcolor>#26282E</backcolor></page></style><label name=\"a\" text=\"" + name +
           "\"/><constraints><vfl format=\"H:|-(2)-[a(60)]\" views=\"a\"/>"
           "<vfl format=\"V:|-(2)-[a(20)]\" views=\"a\"/></constraints></page>";
}

struct Setup {
    fs::path folder = fs::temp_directory_path() / ("bench_frame_" + std::to_string(::getpid()));
    std::unique_ptr<frame::StartUp> startUp;
    std::vector<std::string> files;  // navigation bar, status bar, then the library pages
    std::shared_ptr<frame::ZEUIMainWindow> main;
    std::shared_ptr<platform::Window> plainWindow;
    std::vector<std::shared_ptr<browser::ZEUIBrowser>> plainHosts;
    std::vector<platform::Rect> plainFrames;
    int frames = 0;
    int plainFrameCount = 0;

    Setup() {
        fs::create_directories(folder);
        frame::StartUpOptions options;
        options.dataFolder = folder / "data";
        options.windows = frame::StartUpOptions::Windows::Headless;
        options.applicationLog = false;
        startUp = std::make_unique<frame::StartUp>(std::move(options));
        auto write = [&](const std::string& name, const std::string& text) {
            files.push_back((folder / name).string());
            std::ofstream(files.back()) << text;
        };
        write("nav.xml", BarPage("nav", 68));
        write("led.xml", BarPage("led", 24));
        for (int i = 0; i < kPages; ++i) write("library" + std::to_string(i) + ".xml", LibraryPage(i));

        // As at start-up: the stored colour scheme (the dark one when none is stored) is current before
        // the window is made, and the window takes it as the terminal shows one.
        frame::applyStoredColorScheme();
        main = bench::ShownMainWindow({0, 0, kWidth, kHeight});
        auto view = main->mainView();
        // The bars show their pages at once, as after their download.
        showIn(view->navbarView()->curBrowser(), files[0]);
        showIn(view->statusBarView()->curBrowser(), files[1]);
        view->navbarView()->setHidden(false);
        view->statusBarView()->setHidden(false);
        std::vector<std::shared_ptr<dock::ZEUIDockViewInfo>> tabs;
        for (int i = 0; i < kPages; ++i) {
            tabs.push_back(dock::ZEUIDockViewInfo::create(&browser::ZEUIBrowser::staticClass(),
                                                          "Tab" + std::to_string(i),
                                                          "library" + std::to_string(i), main->windID()));
            if (i == 0)
                view->addViewInfo(tabs[0]);
            else
                view->dockHead->dockViewInfo(tabs.back(), tabs[static_cast<size_t>(i / 2)].get(),
                                             static_cast<uint64_t>(2 + i % 4), 0.5);
        }
        for (int i = 0; i < kPages; ++i) {
            view->activeDockViewInfo(tabs[static_cast<size_t>(i)].get());
            showIn(std::dynamic_pointer_cast<browser::ZEUIBrowser>(
                       tabs[static_cast<size_t>(i)]->getAppView(false)),
                   files[static_cast<size_t>(i) + 2]);
        }
        view->reflashViews();
        main->display();

        // The same pages in plain hosts at the same places and sizes.
        plainWindow = platform::Window::create({0, 0, kWidth, kHeight});
        plainWindow->orderFront();
        std::vector<std::pair<std::shared_ptr<platform::View>, std::string>> shown = {
            {view->navbarView(), files[0]}, {view->statusBarView(), files[1]}};
        for (int i = 0; i < kPages; ++i)
            shown.push_back(
                {tabs[static_cast<size_t>(i)]->getAppView(true), files[static_cast<size_t>(i) + 2]});
        for (const auto& [v, file] : shown) {
            auto host = std::make_shared<browser::ZEUIBrowser>();
            host->setFrame(v->convertRectToView(v->bounds(), nullptr));
            plainWindow->contentView()->addSubview(host);
            showIn(host, file);
            plainHosts.push_back(host);
            plainFrames.push_back(host->frame());
        }
        plainWindow->display();
        platform::RunLoop::main().runUntilIdle();
    }
    ~Setup() {
        main->close();
        frame::removeWindowFromZOrder(main);
        plainWindow->close();
        main.reset();
        plainWindow.reset();
        plainHosts.clear();
        platform::RunLoop::main().runUntilIdle();
        startUp.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    static void showIn(const std::shared_ptr<browser::ZEUIBrowser>& host, const std::string& file) {
        if (host) host->navigateCallBack(file);
    }

    // A live-resize step: one point narrower or wider, laid out and drawn.
    void frame() {
        const double w = kWidth - (++frames & 1);
        // (each side keeps its own count: interleaved rounds must not leave one side's size unchanged)
        main->setFrame({0, 0, w, kHeight});
        main->display();
    }
    void plain() {
        // The window changes size as the main window does; the hosts keep the sizes the main view gave.
        const double d = (++plainFrameCount & 1);
        plainWindow->setFrame({0, 0, kWidth - d, kHeight});
        for (size_t i = 0; i < plainHosts.size(); ++i) {
            const platform::Rect& f = plainFrames[i];
            plainHosts[i]->setFrame({f.x(), f.y(), f.width() - d, f.height()});
        }
        plainWindow->display();
    }
};

// Made on first use and ended by the program's main before it returns (TearDownFrameScenes): their
// destructors run the main loop and end the start-up, which must not happen among the exit handlers,
// after statics first used later (the log's registry, once a lost link retries) have gone.
std::unique_ptr<Setup> g_setup;

Setup& setup() {
    if (!g_setup) g_setup = std::make_unique<Setup>();
    return *g_setup;
}

void BM_MainWindowLiveResizeFrame(benchmark::State& state) {
    for (auto _ : state) setup().frame();
}
BENCHMARK(BM_MainWindowLiveResizeFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainPageHostsFrame(benchmark::State& state) {
    for (auto _ : state) setup().plain();
}
BENCHMARK(BM_PlainPageHostsFrame)->Unit(benchmark::kMicrosecond);

void BM_FrameVsPlainRatio(benchmark::State& state) {
    Setup& s = setup();
    // Frames right after the pages are shown cost more than later ones (alone, this row read 1.65
    // against 1.18 after the single-side benchmarks had run): each side is brought to its steady
    // frame first.
    for (int i = 0; i < 100; ++i) s.frame();
    for (int i = 0; i < 100; ++i) s.plain();
    for (auto _ : state)
        bench::Report("a live-resize frame of a main window (bars, dock of 8 library pages)",
                      "the same pages in plain page hosts of the same sizes, resized and drawn",
                      bench::Measure([&] { s.frame(); }, [&] { s.plain(); }, 11, 0.2), bench::AtMost(1.3));
}
BENCHMARK(BM_FrameVsPlainRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- navigation to an open tab

// A main window with 8 tabs, each showing its own page; the navigation row alternates between two of
// them: through navigate (the URL's rules, the open tab found, activated, the page file asked for and
// the cached page shown) against activating the tab and showing its cached page directly.
struct NavSetup {
    std::shared_ptr<frame::ZEUIMainWindow> window;
    std::vector<std::shared_ptr<dock::ZEUIDockViewInfo>> tabs;
    std::vector<std::string> files;
    int steps = 0;

    NavSetup() {
        setup();  // the shared start-up
        const fs::path pages =
            fs::path(browser::ZEFileManager::defaultZeFileManager().currentUsersPath()) / "bench_nav";
        fs::create_directories(pages);
        window = bench::ShownMainWindow({0, 0, kWidth, kHeight});
        auto view = window->mainView();
        for (int i = 0; i < kPages; ++i) {
            files.push_back((pages / ("nav" + std::to_string(i) + ".xml")).string());
            std::ofstream(files.back()) << LibraryPage(100 + i);
            auto tab = view->doNewTabView();
            tabs.push_back(tab);
            std::dynamic_pointer_cast<browser::ZEUIBrowser>(tab->getAppView(true))->navigate(files.back());
        }
        window->display();
        platform::RunLoop::main().runUntilIdle();
    }
    ~NavSetup() {
        window->close();
        frame::removeWindowFromZOrder(window);
        window.reset();
        tabs.clear();
        platform::RunLoop::main().runUntilIdle();
    }
    // Tabs 1 and 5 in turn, one turn for both sides: every run of either goes to the tab not shown.
    size_t next() { return (++steps & 1) ? 1 : 5; }
    void navigate() {
        frame::ZECommonFunction::getInstance().navigate(files[next()] + "?targetbrowser=createnotexist");
        platform::RunLoop::main().runUntilIdle();
    }
    void direct() {
        const size_t i = next();
        frame::ZECommonFunction::activePageTab(tabs[i]);
        std::dynamic_pointer_cast<browser::ZEUIBrowser>(tabs[i]->getAppView(true))->navigate(files[i]);
        platform::RunLoop::main().runUntilIdle();
    }
};

std::unique_ptr<NavSetup> g_navSetup;

NavSetup& navSetup() {
    if (!g_navSetup) g_navSetup = std::make_unique<NavSetup>();
    return *g_navSetup;
}

void BM_NavigateToAnOpenTab(benchmark::State& state) {
    for (auto _ : state) navSetup().navigate();
}
BENCHMARK(BM_NavigateToAnOpenTab)->Unit(benchmark::kMicrosecond);

void BM_NavigationVsDirectRatio(benchmark::State& state) {
    NavSetup& s = navSetup();
    for (int i = 0; i < 100; ++i) s.navigate();
    for (int i = 0; i < 100; ++i) s.direct();
    // Rounds of 1,000 runs a side, alternating in blocks of 10 (a hundredth of a second).
    for (auto _ : state)
        bench::Report("1,000 navigations that find an open tab (activate, fetch, show the cached page)",
                      "activating the tab and showing its cached page directly",
                      bench::RatioOf(bench::MeasureRounds([&] { s.navigate(); }, [&] { s.direct(); }, 1000, 5, 10)),
                      bench::AtMost(1.2));
}
BENCHMARK(BM_NavigationVsDirectRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace framebench {

void TearDownFrameScenes() {
    // The navigation scene uses the shared start-up: it ends first.
    g_navSetup.reset();
    g_setup.reset();
}

}  // namespace framebench
