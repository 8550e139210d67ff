#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace dataserver {

struct ServerOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 0;  // 0: the system picks one
    // SO_REUSEPORT on the listener: a restart can take its port back from a placeholder that held it.
    bool reusePort = false;
    bool clientMode = true;        // the heartbeat mode the handshake answer gives each client
    bool sendHandshake = true;     // false: accept and stay silent (a stuck server, for tests)
    bool sendHeartbeats = true;    // the server's own heartbeats
    bool answerHeartbeats = true;  // answer client-mode heartbeats
    bool echo = false;             // send every message frame back with its addresses swapped
    std::chrono::milliseconds tickPeriod{2000};
    uint32_t heartbeatInterval = 10;  // seconds between the server's heartbeats to one client
    uint32_t idleTimeout = 60;        // seconds without a frame before a client is closed
    std::function<uint32_t()> clock;  // whole seconds of the idle checks; the monotonic clock when empty

    // Bounds that keep hostile or slow clients from taking the server's memory and descriptors.
    uint32_t maxFrameBeforeLogin = 64 * 1024;  // bytes a frame may announce before its link logged in
    uint32_t maxFrame = 16u << 20;             // ... and after
    // Bytes queued for one client: past pauseOutput its requests wait until it has read half of them;
    // past four times maxOutput, or held back for slowReaderGrace seconds without taking a byte, it is
    // dropped. Answers are small: a link that does not read is held back after some thousands of them.
    size_t maxOutput = 4u << 20;
    size_t pauseOutput = 256 * 1024;
    // ... both before a login, where a link is owed a few small answers only (with the market on, where
    // links must log in).
    size_t maxOutputBeforeLogin = 64 * 1024;
    uint32_t slowReaderGrace = 10;
    // The kernel's send buffer of a link (0: the system's own, which starts small and grows): a first
    // answer of some hundred KiB goes to the kernel in one write and travels while the loop serves others.
    int sendBuffer = 512 * 1024;
    size_t maxClients = 1000;  // links at once; kept below the descriptor limit
    // A full server makes room by closing the quietest link that has not logged in, else the logged-in
    // link whose last request is the oldest, when that was at least this many seconds ago.
    uint32_t idleEviction = 60;
    // Logged-in links of one user; a login beyond closes that user's link whose last request is the oldest.
    size_t maxLinksPerUser = 32;
    // Before a login a link needs only its login: more virtual connections are refused and more requests
    // close it.
    size_t maxVConnsBeforeLogin = 8;
    uint32_t maxRequestsBeforeLogin = 32;
    // Per logged-in link: virtual connections, query groups and upload engines it may hold. A terminal with
    // several pages open holds a query group for each of their widgets, some hundreds.
    size_t maxVConns = 256;
    size_t maxGroups = 1024;
    size_t maxUploadEngines = 64;
    // What a query commit may inflate to (LZ4 payload).
    uint32_t maxInflatedQuery = 16u << 20;
    std::chrono::milliseconds acceptPause{200};  // the listener rests this long after accept failed
    uint32_t warnInterval = 10;                  // seconds between two warnings of one kind

    // Virtual connections and their services.
    struct Refusal {
        int16_t code = 0;
        std::string text;
        uint8_t tunnelFlag = 0;  // written after the text for 10051 and 11001
    };
    // The server's own platform address, the peer of every client tunnel (a block apart from the clients').
    uint32_t serviceAddress = (2u << 28) | (2u << 19) | 20001u;
    bool sendTunnelHeartbeats = true;
    uint32_t tunnelHeartbeatInterval = 8;             // seconds between tunnel heartbeats to one client
    std::set<std::string> silentResources;            // creation handshakes that get no answer
    std::map<std::string, Refusal> refusedResources;  // creation handshakes answered with an error
    std::set<std::string> unansweredResources;        // requests that get no answer
    std::set<std::string> queryResources;             // resources of the query service (lower case)
    std::string dataFolder;                           // the account database; empty keeps it in memory
    std::string lowestLegalVersion = "1.0.0";
    // After failed logins the next attempt over the same link, and the answer to the next wrong password
    // for the same account, wait this long, doubled with each failure up to the ceiling (milliseconds;
    // 0: no delay).
    int64_t loginDelayBaseMs = 250;
    int64_t loginDelayMaxMs = 8000;
    // Attempts on one account from machines it never logged in from, all links together, per window
    // (milliseconds); beyond, an attempt is answered "try later" unchecked, a right password too. A machine
    // the account logged in from before is never held back by this (0: no cap).
    int loginAttemptsPerAccount = 10;
    int64_t loginAttemptWindowMs = 60'000;
    // The throttle's clock in milliseconds; the steady clock when empty. Waits are real time either way.
    std::function<int64_t()> loginClockMs;
    // Login attempts and answers that wait their time, all links together; beyond, an attempt is told to
    // retry unchecked and an answer goes at once.
    size_t maxPendingLogins = 1024;
    std::string pageLibrary;  // the folder of the page library; empty: no page library

    // The market query service. On: statements no scripted answer covers run against the market store
    // (securities, quotes, K-lines, the session database), a successful login registers its session
    // there, and every simulator tick pushes the changed cells to the queries showing them.
    // Off (the default for tests): only scripted answers, as before.
    bool market = false;
    std::string dataDir;          // the market store's folder ("market.db"); empty: an in-memory store
    std::string marketPackage;    // the package's market data folder; empty: the default cache
    bool marketPackageRequired = false;  // true: without the package the server does not start
    bool generateMarket = false;  // true: ignore the package and generate the whole market (fast, seeded)
    int generatedStocks = 600;    // stocks of a generated market
    uint64_t marketSeed = 20240920;
    // Period of the simulator's ticks on the loop thread; 0: no timer, the owner calls
    // DataServer::simulatorTick() by hand (tests and benchmarks).
    std::chrono::milliseconds simPeriod{1000};
    // Threads (the loop's among them) that build a tick's change of every statement kept over the live
    // quotes before it is pushed; 0: one per processor the server may use, at most 8.
    size_t pushThreads = 0;
    // Clients the timer's push serves per turn of the loop (requests are read between turns).
    size_t pushBatch = 32;
    // ... and for no longer than this, so that first answers ready meanwhile go out between turns.
    std::chrono::microseconds pushSlice{1000};
    // A push's shared body (a statement's change of a tick, the same for every link showing it) goes
    // into each link's output by reference from this many bytes on, not copied; SIZE_MAX: always copied.
    size_t referencedPush = 4096;
    // Simulator ticks between saves of the moved quotes, so that a restart goes on from where the
    // market stood; a clean stop saves too.
    int quoteSaveTicks = 30;
    // After a push, at most this often and while no first answer waits, an answer thread gives the free
    // pages inside the allocator's arenas back (TrimHeap), so that the holes a long run leaves between
    // blocks, and what a burst left, do not add up; 0: never.
    std::chrono::milliseconds heapTrimEvery{10000};
};

}  // namespace dataserver
