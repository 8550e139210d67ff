// The start-up bench's child for the memory of open pages: it starts up as the terminal does (the same
// start-up routine, off screen, its own data folder), logs in as demo to the data server on loopback at
// PORT, shows a main window, then opens 10 of the shipped library pages in its tabs, shows each tab in
// turn until every query of theirs was answered, draws the window, and prints its memory before and after the
// pages (resident and proportional):
//   "rss-start <MB>", "pss-start <MB>", "rss-pages <MB>", "pss-pages <MB>" and "answered <n> of <m>"
// Usage: startup_pages_child DATA_FOLDER PORT PAGES_FOLDER
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/DemoLogin.h"
#include "bench/ResidentMemory.h"
#include "bench/frame/BenchMainWindow.h"
#include "browser/ZEUIBrowser.h"
#include "data/ZEDataProvider.h"
#include "dock/ZEUIDockInfo.h"
#include "frame/StartUp.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"

namespace {

// Pages a trader keeps open side by side: lists, charts, the market overview, company pages, news.
const char* const kPages[] = {"f5/quotelist.xml", "f5/kline.xml",       "f5/minute.xml",   "f5/indexlist.xml",
                              "market/overview.xml", "monitor_0/monitor_0.xml", "monitor_7/monitor_7.xml",
                              "report/report.xml", "f9/f9.xml",           "news/newslist.xml"};

// Runs the main loop for a while: pages with live data never leave it idle.
void runFor(platform::RunLoop& loop, std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    loop.runUntil([&] { return std::chrono::steady_clock::now() >= until; }, static_cast<int>(span.count()) + 1000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: startup_pages_child DATA_FOLDER PORT PAGES_FOLDER\n");
        return 2;
    }
    namespace fs = std::filesystem;
    frame::StartUpOptions options;
    options.dataFolder = fs::absolute(argv[1]);
    options.windows = frame::StartUpOptions::Windows::Headless;
    frame::StartUp startUp(std::move(options));
    if (!startUp.dataFolderProblem().empty()) {
        std::fprintf(stderr, "startup_pages_child: %s\n", startUp.dataFolderProblem().c_str());
        return 1;
    }
    platform::RunLoop& loop = platform::RunLoop::main();
    auto listener = std::make_shared<int>(0);
    if (!bench::LogInAsDemo(startUp, static_cast<uint16_t>(std::atoi(argv[2])), listener)) {
        std::fprintf(stderr, "startup_pages_child: no login as demo\n");
        return 1;
    }
    auto window = bench::ShownMainWindow({0, 0, 1400, 900});
    auto view = window->mainView();
    window->display();
    loop.runUntilIdle();
    std::printf("rss-start %.1f\npss-start %.1f\n", bench::ResidentMB(), bench::ProportionalMB());

    std::vector<std::shared_ptr<browser::ZEUIBrowser>> hosts;
    std::vector<std::shared_ptr<dock::ZEUIDockViewInfo>> tabs;
    for (const char* name : kPages) {
        const fs::path file = fs::path(argv[3]) / name;
        if (!fs::exists(file)) {
            std::fprintf(stderr, "startup_pages_child: no page %s\n", file.c_str());
            return 1;
        }
        auto tab = view->doNewTabView();
        auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(tab->getAppView(true));
        if (!host) {
            std::fprintf(stderr, "startup_pages_child: tab %s has no page host\n", name);
            return 1;
        }
        host->navigate(file.string());
        window->display();
        runFor(loop, std::chrono::milliseconds(200));
        hosts.push_back(host);
        tabs.push_back(tab);
    }
    // Every query of the open pages answered (a tab's page shows once the tab was made current).
    size_t queries = 0, answered = 0;
    auto count = [&] {
        queries = answered = 0;
        for (const auto& host : hosts)
            if (auto page = host->hostedPage())
                for (const auto& [name, provider] : page->sdbRegistry().items()) {
                    if (!provider) continue;
                    ++queries;
                    answered += provider->updateState() != 0;
                }
        return queries > 0 && answered == queries;
    };
    // Each tab looked at in turn, as a user going through them (a page's tables ask once drawn), until
    // every query was answered or a minute went by.
    bool all = false;
    for (int round = 0; round < 20 && !all; ++round)
        for (const auto& tab : tabs) {
            view->activeDockViewInfo(tab.get());
            window->display();
            runFor(loop, std::chrono::milliseconds(300));
            if ((all = count())) break;
        }
    count();
    for (size_t i = 0; i < hosts.size(); ++i)
        if (auto page = hosts[i]->hostedPage())
            for (const auto& [name, provider] : page->sdbRegistry().items())
                if (provider && provider->updateState() == 0)
                    std::fprintf(stderr, "startup_pages_child: %s: query %s unanswered\n", kPages[i], name.c_str());
    // The answers drawn, and a second of the market's pushes taken.
    runFor(loop, std::chrono::seconds(1));
    window->display();
    std::printf("rss-pages %.1f\npss-pages %.1f\nanswered %zu of %zu\n", bench::ResidentMB(),
                bench::ProportionalMB(), answered, queries);
    std::fflush(stdout);
    window->close();
    frame::removeWindowFromZOrder(window);
    return all ? 0 : 3;
}
