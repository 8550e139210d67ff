// The start-up bench's child for the memory of open pages: it starts up as the terminal does (the same
// start-up routine, off screen, its own data folder), then opens 10 library pages in the tabs of a main
// window, draws it, and prints its resident memory before and after the pages:
//   "rss-start <MB>" and "rss-pages <MB>"
// Usage: startup_pages_child DATA_FOLDER
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/PanelPage.h"
#include "bench/frame/BenchMainWindow.h"
#include "bench/ResidentMemory.h"
#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowser.h"
#include "frame/StartUp.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/RunLoop.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: startup_pages_child DATA_FOLDER\n");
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
    platform::RunLoop::main().runUntilIdle();
    std::printf("rss-start %.1f\n", bench::ResidentMB());

    const fs::path pages =
        fs::path(browser::ZEFileManager::defaultZeFileManager().currentUsersPath()) / "bench_pages";
    fs::create_directories(pages);
    auto window = bench::ShownMainWindow({0, 0, 1400, 900});
    auto view = window->mainView();
    for (int i = 0; i < 10; ++i) {
        const std::string file = (pages / ("page" + std::to_string(i) + ".xml")).string();
        // 6 panels of 8 widgets: a page of the size the library's quote pages have.
        std::ofstream(file) << bench::PanelPage("name=\"page" + std::to_string(i) + "\"", 6, 8, "label", false);
        auto tab = view->doNewTabView();
        auto host = std::dynamic_pointer_cast<browser::ZEUIBrowser>(tab->getAppView(true));
        if (!host) {
            std::fprintf(stderr, "startup_pages_child: tab %d has no page host\n", i);
            return 1;
        }
        host->navigate(file);
        window->display();
        platform::RunLoop::main().runUntilIdle();
    }
    std::printf("rss-pages %.1f\n", bench::ResidentMB());
    std::fflush(stdout);
    window->close();
    frame::removeWindowFromZOrder(window);
    return 0;
}
