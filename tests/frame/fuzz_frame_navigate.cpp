// Any text navigated in a headless shell with one main window (no data server: fetches fail), and any
// bytes as the command-item file and as the index page whose click handlers are rewritten: nothing
// crashes, the window keeps a bounded number of tabs, and a page that does not parse stays as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "browser/ZEDialogMgr.h"
#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "frame/StartUp.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEItemCommand.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/RunLoop.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "shell/ZEAppSession.h"

namespace {

struct World {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "hx-fuzz-frame-navigate";
    std::unique_ptr<frame::StartUp> startUp;
    std::shared_ptr<frame::ZEUIMainWindow> window;
    World() {
        std::filesystem::create_directories(folder);
        frame::StartUpOptions options;
        options.dataFolder = folder / "data";
        options.windows = frame::StartUpOptions::Windows::Headless;
        options.applicationLog = false;
        startUp = std::make_unique<frame::StartUp>(std::move(options));
        frame::setSharedMainController(std::make_unique<frame::ZEMainController>());
        window = frame::ZEUIMainWindow::create(platform::Screen::mainScreen().visibleFrame);
        window->setIsMainWindow(true);
        window->createContentView();
        window->mainView()->initDockViews();
        frame::SharedMainController()->mainWindowMgr().AddWindow(window);
        frame::addWindowToZOrder(window);
        window->makeKeyAndOrderFront();
        shell::ZEAppSession::defaultSession().setSessionItem("onlytab", "NO", false);
    }
};

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never torn down: at exit the thread's font cache is gone before statics would be.
    static World& world = *new World;
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The command file and the index page.
    frame::ZEItemCommand commands;
    commands.loadfromtext(text);
    (void)commands.getUrlByShortcut(text.substr(0, 8));
    const auto commandsPath = world.folder / "itemcommand.xml", indexPath = world.folder / "indexwss.xml";
    { std::ofstream(commandsPath, std::ios::binary | std::ios::trunc) << text; }
    { std::ofstream(indexPath, std::ios::binary | std::ios::trunc) << text; }
    const bool parsed = platform::XMLDocument::parse(text).has_value();
    const bool written = frame::ZEItemCommand::rewriteIndexPage(commandsPath.string(), indexPath.string());
    if (!parsed && (written || readAll(indexPath) != text)) std::abort();

    // Navigation: a modal dialog the text may open is closed from inside its run.
    platform::RunLoop::main().post([] {
        if (auto modal = platform::Application::shared().modalWindow()) modal->close();
    });
    frame::ZECommonFunction::getInstance().navigate(text);
    auto main = world.window->mainView();
    auto group = main ? main->getCurDockView() : nullptr;
    if (group && group->viewTab && group->viewTab->tabNumber() > 8) {
        // Keep the world small: close what the inputs opened, the home tab stays.
        for (int i = 0; i < 32 && group->viewTab->tabNumber() > 1; ++i)
            group->onCloseTab(group->viewTab->getDockViewInfoByTabIndex(
                                  static_cast<int64_t>(group->viewTab->tabNumber()) - 1),
                              nullptr);
    }
    for (const auto& w : frame::windowOrderList())
        if (w != world.window) w->close();
    return 0;
}
