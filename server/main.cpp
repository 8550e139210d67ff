// dataserver: the loopback data server. Prints its port first, then serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "DataServer.h"
#include "PageLibrary.h"
#include "market/MarketGenerator.h"
#include "market/MarketStore.h"
#include "net/ILog4zManager.h"
#include "platform/AppFiles.h"
#include "platform/DataFolder.h"
#include "platform/Version.h"

namespace {

// Continuation lines of the usage are indented by as many spaces as the program name has letters,
// so the options line up whatever the binary is called. The defaults quoted here are plain text: a
// default changed elsewhere has to be changed here as well.
std::string usageText(const std::string& program) {
    const std::string pad(program.size(), ' ');
    return "usage: " + program + " [--port N] [--node-mode] [--echo] [--data DIR] [--no-market]\n"
           "       " + pad + " [--sim-period MS] [--pages DIR] [--max-frame BYTES]\n"
           "       " + pad + " [--max-clients N] [--max-links-per-user N] [--generate N]\n"
           "       " + program + " [--data DIR] --add-user NAME PASSWORD\n"
           "       " + program + " --help | --version\n" +
           "The loopback data server of the terminal: serves logins, the market, the users' tables and the\n"
           "page library on 127.0.0.1 and prints \"dataserver: listening on 127.0.0.1 port N\" once it does.\n"
           "  --port N         listen on 127.0.0.1 port N (0 picks a free port)\n"
           "  --node-mode      tell clients to use node-mode heartbeats\n"
           "  --echo           send every message frame back to its sender\n"
           "  --data DIR       keep the account and market databases in DIR, an existing folder\n"
           "                   (default: the user's data folder's dataserver folder)\n"
           "  --no-market      answer no queries from the market (scripted answers only)\n"
           "  --sim-period MS  milliseconds between simulator ticks (default 1000, 0 stops them)\n"
           "  --pages DIR      serve the page library from DIR (default: pagelibrary in the data folder,\n"
           "                   filled from the shipped page library when it is new)\n"
           "  --max-frame N    largest frame a logged-in client may send (default 16 MiB)\n"
           "  --max-clients N  most links served at once (default 1000, lowered to fit the\n"
           "                   descriptor limit)\n"
           "  --max-links-per-user N  logged-in links of one user; a login beyond closes that user's\n"
           "                   link idle longest (default 32)\n"
           "  --generate N     generate a market of N stocks from a fixed seed instead of importing\n"
           "  --add-user NAME PASSWORD  add an account (or set its password) and exit\n"
           "  --help           print this text and exit\n"
           "  --version        print the version and exit\n";
}

// Options that take values, and how many.
int valuesOf(const std::string& arg) {
    // main asks for this count before it compares the option, so a missing value gets a message of
    // its own. An option with a value has to be listed here as well as in main's chain, or a
    // missing value would be reported as an unknown option.
    if (arg == "--add-user") return 2;
    for (const char* o : {"--port", "--data", "--sim-period", "--pages", "--max-frame", "--max-clients",
                          "--max-links-per-user", "--generate"})
        if (arg == o) return 1;
    // Plain switches and misspelt options both give 0; main's chain tells them apart.
    return 0;
}

}  // namespace

// Reads the options, fills in the defaults, then either saves one account or serves until a
// signal. The exit code is 2 for a bad command line, 1 when the page library, the account or the
// server start fails, and 0 otherwise.
int main(int argc, char** argv) {
    const std::string program = std::filesystem::path(argc > 0 ? argv[0] : "dataserver").filename().string();
    dataserver::ServerOptions options;
    options.market = true;  // the program serves the market; tests switch it on when they need it
    bool dataGiven = false;
    std::string addName, addPassword;
    bool addUser = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // With "--port" as the last word, i is 1 and argc 2, so 1 + 1 >= 2 refuses it; with
        // "--port 0" argc is 3 and it passes. The i + 1 < argc tests further down therefore hold
        // by the time they are reached.
        if (const int values = valuesOf(arg); values && i + values >= argc) {
            fprintf(stderr, "%s: %s needs %s (%s --help lists the options)\n", program.c_str(), arg.c_str(),
                    values == 1 ? "a value" : "two values", program.c_str());
            return 2;
        }
        // Acts at its place in the line: a bad value before it still ends the program with 2, and
        // options after it are not looked at.
        if (arg == "--help" || arg == "-h") {
            fputs(usageText(program).c_str(), stdout);
            return 0;
        } else if (arg == "--version") {
            printf("%s\n", platform::versionLine(program).c_str());
            return 0;
        } else if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            long port = strtol(argv[++i], &end, 10);
            // strtol leaves end at the first character it could not read, so "80x" is refused for
            // its x. A number too large for long comes back as the largest long, which the range
            // check refuses.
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
            std::error_code ec;
            // The error_code overload makes a path that cannot be examined count as no folder
            // instead of throwing.
            if (!std::filesystem::is_directory(options.dataFolder, ec)) {
                fprintf(stderr, "dataserver: --data %s is not an existing folder\n",
                        options.dataFolder.c_str());
                return 2;
            }
            dataGiven = true;
        } else if (arg == "--no-market") {
            options.market = false;
        } else if (arg == "--sim-period" && i + 1 < argc) {
            char* end = nullptr;
            long ms = strtol(argv[++i], &end, 10);
            // The longest period is 3,600,000 ms, one hour; 0 is accepted, as it turns the ticks
            // off.
            if (!end || *end || ms < 0 || ms > 3600000) {
                fprintf(stderr, "dataserver: bad simulator period '%s'\n", argv[i]);
                return 2;
            }
            options.simPeriod = std::chrono::milliseconds(ms);
        } else if (arg == "--pages" && i + 1 < argc) {
            options.pageLibrary = argv[++i];
        } else if ((arg == "--max-frame" || arg == "--max-clients" || arg == "--max-links-per-user") &&
                   i + 1 < argc) {
            char* end = nullptr;
            long long n = strtoll(argv[++i], &end, 10);
            // The three limits share one parser. A frame needs at least 1024 bytes and a count at
            // least 1; the common ceiling 0x6400000 is 104,857,600 (100 MiB as a frame size), so
            // the narrowing casts below lose nothing.
            long long low = arg == "--max-frame" ? 1024 : 1;
            if (!end || *end || n < low || n > 0x6400000) {
                fprintf(stderr, "dataserver: bad %s '%s'\n", arg.c_str(), argv[i]);
                return 2;
            }
            if (arg == "--max-frame")
                options.maxFrame = static_cast<uint32_t>(n);
            else if (arg == "--max-clients")
                options.maxClients = static_cast<size_t>(n);
            else
                options.maxLinksPerUser = static_cast<size_t>(n);
        } else if (arg == "--generate" && i + 1 < argc) {
            char* end = nullptr;
            long n = strtol(argv[++i], &end, 10);
            if (!end || *end || n < 1 || n > dataserver::MarketGenerator::kMaxStocks) {
                fprintf(stderr, "dataserver: bad stock count '%s'\n", argv[i]);
                return 2;
            }
            options.generateMarket = true;
            options.generatedStocks = static_cast<int>(n);
        } else if (arg == "--add-user" && i + 2 < argc) {
            // Only noted here and carried out after the loop, so --data may stand before or after
            // it. Both words are taken as they are, even if one looks like an option.
            addUser = true;
            addName = argv[++i];
            addPassword = argv[++i];
        } else {
            fprintf(stderr, "%s: unknown option '%s' (%s --help lists the options)\n", program.c_str(), arg.c_str(),
                    program.c_str());
            return 2;
        }
    }

    // The default folder is looked up only when --data was not given.
    if (!dataGiven) options.dataFolder = (platform::DataFolder::root() / "dataserver").string();
    options.dataDir = options.dataFolder;
    // Only the default library is filled; a folder named with --pages is used as it stands. This
    // comes before the account branch, so --add-user passes through it too.
    if (options.pageLibrary.empty()) {
        options.pageLibrary = (std::filesystem::path(options.dataFolder) / "pagelibrary").string();
        std::string error;
        if (!dataserver::PageLibrary::Seed(platform::AppFiles::pageFolder(), options.pageLibrary, error)) {
            fprintf(stderr, "dataserver: page library: %s\n", error.c_str());
            return 1;
        }
    }
#ifdef HX_MARKET_SEED_SHIPPED
    // The build ships the market data of the default market: without it the install is broken.
    if (options.market && !options.generateMarket) {
        options.marketPackage = platform::AppFiles::marketFolder().string();
        options.marketPackageRequired = true;
    }
#endif
    // Returns before the logger and the server exist, so adding an account opens no port.
    if (addUser) {
        dataserver::LoginStore store;
        std::string error;
        // addUser runs only once the store is open, and error holds the reason of whichever step
        // failed.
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
    // Threads inherit the mask of the thread that creates them, so the logger's and the server's
    // threads leave these signals to sigwait below. A signal that comes during the start stays
    // pending and ends the wait at once; unblocked, its default action would kill the process
    // before server.stop().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto& log = halvex::log4z::ILog4zManager::getInstance();
    log.setLoggerOutFile(0, false);
    log.setLoggerDisplay(0, true);
    log.setLoggerLevel(0, halvex::log4z::LOG_LEVEL_INFO);

    log.start();
    if (options.market)
        printf("dataserver: market query service on, data in %s (simulator every %lld ms)\n",
               options.dataDir.c_str(), static_cast<long long>(options.simPeriod.count()));
    else
        printf("dataserver: market query service off\n");
    fflush(stdout);

    dataserver::DataServer server(options);
    std::string error;
    if (!server.start(error)) {
        fprintf(stderr, "dataserver: %s\n", error.c_str());
        // The logger is already running here, so this early exit has to stop it too.
        log.stop();
        return 1;
    }
    if (auto* market = server.market())
        printf("dataserver: market of %zu securities from %s data\n", market->securities().size(),
               market->source().c_str());
    // Takes the port from the server and not from the options, since with --port 0 the number is
    // known only after the start.
    printf("dataserver: listening on %s port %u\n", options.host.c_str(), server.port());
    // Into a pipe stdout is buffered in full: without the flush, a program waiting for this line
    // would wait until the server ends.
    fflush(stdout);

    int sig = 0;
    // The main thread sleeps here. What follows runs as ordinary code and not in a signal handler,
    // so it may print and join threads.
    sigwait(&stopSignals, &sig);
    printf("dataserver: stopping (signal %d)\n", sig);
    fflush(stdout);
    // The server stops before the logger, so that what it logs while stopping still finds the
    // logger running.
    server.stop();
    log.stop();
    return 0;
}
