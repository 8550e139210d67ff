// The platform demo: `platform_demo` shows the demo window on the display; `platform_demo --snapshot
// out.png` renders it headless instead and writes a PNG.
#include <cstdio>
#include <cstring>
#include <string>

#include "DemoWindow.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/SdlBackend.h"
#include "platform/ui/WindowDelegate.h"

namespace {

// Closing the demo's only window ends the run loop, which lets main go on to its end.
struct QuitOnClose : platform::WindowDelegate {
    void windowWillClose(platform::Window&) override { platform::RunLoop::main().stop(); }
};

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path image = HX_DEMO_DIR "/demo-image.png";
    auto& app = platform::Application::shared();
    // Only this exact form makes a picture; any other arguments are ignored and the window opens
    // on the display.
    if (argc == 3 && std::strcmp(argv[1], "--snapshot") == 0) {
        // The backend must be set before the window is made, here and in the display branch below.
        app.setBackend(std::make_shared<platform::HeadlessBackend>());
        auto window = demo::makeDemoWindow(image);
        window->orderFront();
        bool ok = platform::HeadlessBackend::snapshot(*window, argv[2]);
        std::printf("%s %s\n", ok ? "wrote" : "could not write", argv[2]);
        return ok ? 0 : 1;
    }
    std::string error;
    auto sdl = platform::SdlBackend::create(&error);
    if (!sdl) {
        std::fprintf(stderr, "platform_demo: no display (%s); try --snapshot out.png\n", error.c_str());
        return 1;
    }
    app.setBackend(sdl);
    auto window = demo::makeDemoWindow(image);
    // Held in a local variable, so the delegate exists for as long as the loop runs.
    auto delegate = std::make_shared<QuitOnClose>();
    window->setDelegate(delegate);
    window->makeKeyAndOrderFront();
    platform::RunLoop::main().run();
    app.reset();
    return 0;
}
