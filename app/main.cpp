// The terminal's entry point. Start-up sets up the application log and the data folder, then hands
// over to the shell once it exists.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/AppLog.h"
#include "platform/DataFolder.h"
#include "platform/RunLoop.h"

namespace {

void usage() {
    std::fprintf(stderr, "usage: terminal [--server HOST:PORT] [--data-dir DIR]\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string server = "127.0.0.1:9500";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--server") && i + 1 < argc) {
            server = argv[++i];
        } else if (!std::strcmp(argv[i], "--data-dir") && i + 1 < argc) {
            platform::DataFolder::setRoot(argv[++i]);
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }

    platform::AppLog::Options log;
    log.directory = platform::DataFolder::logFolder();
    platform::AppLog::start(log);
    platform::RunLoop& loop = platform::RunLoop::main();
    // A SIGTERM or SIGINT is a quit like any other: the loop ends and the way out runs.
    loop.stopOnTermination();
    HXLOG_AS("AppDelegate", &loop, "start, data folder {}, server {}", platform::DataFolder::root().string(),
             server);

    std::printf("terminal: data folder %s, server %s\n", platform::DataFolder::root().c_str(),
                server.c_str());
    std::printf("terminal: the login page and the main windows are not built yet; nothing to show.\n");
    platform::AppLog::stop();
    return 0;
}
