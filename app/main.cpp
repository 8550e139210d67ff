// The terminal's entry point: parses the command line and starts through the composition root,
// which then hands over to the shell once it exists.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "PageMode.h"
#include "frame/StartUp.h"
#include "platform/AppLog.h"
#include "platform/DataFolder.h"
#include "platform/RunLoop.h"

namespace {

void usage() {
    std::fprintf(
        stderr,
        "usage: terminal [--server HOST:PORT] [--data-dir DIR] [--headless] [--page NAME [--png FILE]]\n");
}

// "host:port"; the port defaults to 9500.
ZHFCConnectStatus::ServerItem parseServer(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return {text, "9500"};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

}  // namespace

int main(int argc, char** argv) {
    std::string server = "127.0.0.1:9500";
    frame::StartUpOptions options;
    std::optional<std::string> page, png;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--server") && i + 1 < argc) {
            server = argv[++i];
        } else if (!std::strcmp(argv[i], "--data-dir") && i + 1 < argc) {
            options.dataFolder = argv[++i];
        } else if (!std::strcmp(argv[i], "--page") && i + 1 < argc) {
            page = argv[++i];
        } else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) {
            png = argv[++i];
        } else if (!std::strcmp(argv[i], "--headless")) {
            options.windows = frame::StartUpOptions::Windows::Headless;
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }
    options.servers = {parseServer(server)};
    if (page) return app::runPageMode(*page, png, std::move(options));

    frame::StartUp startUp(std::move(options));
    // A SIGTERM or SIGINT is a quit like any other: the loop ends and the way out runs.
    platform::RunLoop::main().stopOnTermination();
    HXLOG_AS("AppDelegate", &startUp, "server {}, windows {}", server,
             startUp.onScreen() ? "on screen" : "off-screen");
    std::printf("terminal: data folder %s, server %s, windows %s\n", platform::DataFolder::root().c_str(),
                server.c_str(), startUp.onScreen() ? "on screen" : "off-screen");
    std::printf("terminal: the login page and the main windows are not built yet; nothing to show.\n");
    return 0;
}
