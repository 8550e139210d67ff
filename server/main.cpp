// dataserver: the loopback data server. Prints its port first, then serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DataServer.h"
#include "net/ILog4zManager.h"
#include "platform/DataFolder.h"

namespace {

void Usage() {
    fprintf(stderr,
            "usage: dataserver [--port N] [--node-mode] [--echo] [--data DIR]\n"
            "       dataserver [--data DIR] --add-user NAME PASSWORD\n"
            "  --port N      listen on 127.0.0.1 port N (0 picks a free port)\n"
            "  --node-mode   tell clients to use node-mode heartbeats\n"
            "  --echo        send every message frame back to its sender\n"
            "  --data DIR    keep the account database in DIR (default: the user's data folder)\n"
            "  --add-user    add an account (or set its password) and exit\n");
}

}  // namespace

int main(int argc, char** argv) {
    dataserver::ServerOptions options;
    bool dataGiven = false;
    std::string addName, addPassword;
    bool addUser = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            long port = strtol(argv[++i], &end, 10);
            if (!end || *end || port < 0 || port > 65535) {
                fprintf(stderr, "dataserver: bad port '%s'\n", argv[i]);
                return 2;
            }
            options.port = static_cast<uint16_t>(port);
        } else if (arg == "--node-mode") {
            options.clientMode = false;
        } else if (arg == "--echo") {
            options.echo = true;
        } else if (arg == "--data" && i + 1 < argc) {
            options.dataFolder = argv[++i];
            dataGiven = true;
        } else if (arg == "--add-user" && i + 2 < argc) {
            addUser = true;
            addName = argv[++i];
            addPassword = argv[++i];
        } else {
            Usage();
            return 2;
        }
    }

    if (!dataGiven) options.dataFolder = (platform::DataFolder::root() / "dataserver").string();
    if (addUser) {
        dataserver::LoginStore store;
        std::string error;
        if (!store.open(options.dataFolder, error) || !store.addUser(addName, addPassword, 0, error)) {
            fprintf(stderr, "dataserver: %s\n", error.c_str());
            return 1;
        }
        printf("dataserver: account '%s' saved in %s\n", addName.c_str(), options.dataFolder.c_str());
        return 0;
    }

    // Block the stop signals before any thread starts, then wait for them here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto& log = halvex::log4z::ILog4zManager::getInstance();
    log.setLoggerOutFile(0, false);
    log.setLoggerDisplay(0, true);
    log.setLoggerLevel(0, halvex::log4z::LOG_LEVEL_INFO);

    dataserver::DataServer server(options);
    std::string error;
    if (!server.start(error)) {
        fprintf(stderr, "dataserver: %s\n", error.c_str());
        return 1;
    }
    printf("dataserver: listening on %s port %u\n", options.host.c_str(), server.port());
    fflush(stdout);
    log.start();

    int sig = 0;
    sigwait(&stopSignals, &sig);
    printf("dataserver: stopping (signal %d)\n", sig);
    fflush(stdout);
    server.stop();
    log.stop();
    return 0;
}
