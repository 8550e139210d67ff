// Bytes from one client, cut into pieces, through the data server's framing, link control, virtual
// connections, login, queries and uploads (the market on, in memory).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DataServer.h"
#include "net/ILog4zManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static dataserver::DataServer* server = [] {
        auto& log = halvex::log4z::ILog4zManager::getInstance();
        log.setLoggerDisplay(0, false);
        log.setLoggerOutFile(0, false);
        dataserver::ServerOptions o;
        o.market = true;
        o.generateMarket = true;
        o.generatedStocks = 40;
        o.simPeriod = std::chrono::milliseconds(0);
        o.sendHeartbeats = false;
        o.tickPeriod = std::chrono::milliseconds(60000);
        auto* s = new dataserver::DataServer(o);
        std::string error;
        if (!s->start(error)) abort();
        return s;
    }();
    if (size == 0) return 0;
    // The first byte picks the piece size, so frames arrive split at every offset.
    server->feedConnection(data + 1, size - 1, data[0] % 64 + 1);
    return 0;
}
