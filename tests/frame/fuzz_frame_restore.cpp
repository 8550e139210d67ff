// Any bytes as the windows layout of appsession.xml (it comes from the server), restored headless on
// the first main window: at most the bounded number of windows appear, every frame set is finite and
// positive, and nothing crashes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "frame/AppDelegate.h"
#include "frame/StartUp.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "shell/ZEAppSession.h"

namespace {

// The shell and its first window are built once and serve every input, so whatever one input
// leaves in them is there for the next. The content view is created before mainView is read from
// the window.
struct World {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "hx-fuzz-frame-restore";
    std::unique_ptr<frame::StartUp> startUp;
    std::shared_ptr<frame::AppDelegate> delegate;
    shell::ZEAppSession session{std::filesystem::path(), [] { return std::string("0.1.0"); }};
    World() {
        std::filesystem::create_directories(folder);
        frame::StartUpOptions options;
        options.dataFolder = folder / "data";
        options.windows = frame::StartUpOptions::Windows::Headless;
        options.applicationLog = false;
        startUp = std::make_unique<frame::StartUp>(std::move(options));
        frame::setSharedMainController(std::make_unique<frame::ZEMainController>());
        delegate = std::make_shared<frame::AppDelegate>();
        delegate->window = frame::ZEUIMainWindow::create(platform::Screen::mainScreen().visibleFrame);
        delegate->window->createContentView();
        delegate->mainView = delegate->window->mainView();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never torn down: at exit the thread's font cache is gone before statics would be.
    static World& world = *new World;
    const std::string path = (world.folder / "appsession.xml").string();
    {
        // The block closes the stream, which writes the file out before unserializeSessionInfo
        // reads it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // The input fills just the windows element; the wrapper around it is well formed and
        // carries the same version that the parsing session reports.
        out << "<appsession version=\"0.1.0\"><onlytab value=\"NO\" serialize=\"TRUE\"/>"
               "<windows serialize=\"TRUE\">";
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out << "</windows></appsession>";
    }
    shell::ZEAppSession& session = shell::ZEAppSession::defaultSession();
    // The default session outlives an input, so the layout of the previous one is removed first.
    // If this input yields no layout, none is left over.
    session.removeSessionItem("windows");
    shell::ZEAppSession parsed(std::filesystem::path(), [] { return std::string("0.1.0"); });
    parsed.unserializeSessionInfo(path);
    if (auto layout = parsed.findWindowTabSerializeInfo()) session.addWindowTabSerializeInfo(*layout);
    session.setSessionItem("onlytab", "NO", true);

    const size_t before = platform::Application::shared().windows().size();
    world.delegate->initWindowsWithAppSerialize();
    // A copy of the list, because the loop below closes windows while it walks.
    const auto windows = platform::Application::shared().windows();
    // The limit is on windows added by this restore, so those already open are taken into account.
    if (windows.size() > before + frame::RestorePlan::kMaxWindows) std::abort();
    for (const auto& w : windows) {
        const platform::Rect f = w->frame();
        // Written as a negated comparison so that a NaN width or height fails too: NaN > 0 is
        // false.
        if (!std::isfinite(f.x()) || !std::isfinite(f.y()) || !(f.width() > 0) || !(f.height() > 0))
            std::abort();
        // The delegate's own window stays for the next input; the others close so that windows do
        // not pile up.
        if (w != world.delegate->window) w->close();
    }
    return 0;
}
