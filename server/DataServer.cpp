/*
 * Serves TCP links from one libevent thread: start builds the base, listener and timers and then
 * runs the loop, and stop joins that thread before it frees anything. An accepted socket becomes a
 * client in m_clients, its bytes go from readcb through the client's parser to onFrame, and
 * replies gather in its output buffer. checkOutput, writecb and drainedcb hold back or drop links
 * that don't read, while tickcb closes silent ones and sends heartbeats. Two lists ordered by
 * quietness, one for links before login and one after, tell makeRoom whom to close when the server
 * is full.
 */
#include "DataServer.h"
#include "PageLibrary.h"
#include "WorkerPool.h"

#include <arpa/inet.h>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/listener.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "market/MarketStore.h"
#include "market/QuoteSimulator.h"
#include "market/UserTables.h"
#include "net/AbstractNode.h"
#include "net/CPU.h"
#include "net/GlobalTimer.h"
#include "net/ClientHandshakeMsg.h"
#include "net/ClientHeartbeatMsg.h"
#include "net/NetLog.h"
#include "net/NamedThread.h"

namespace dataserver {

using namespace HalvexBase;

namespace {

// True means that the bytes are queued on the link, not that they were sent. bufferevent_write
// copies them, so the serialized block is freed here on success and failure alike; freeing null is
// harmless.
bool WriteMessage(bufferevent* bev, CMSMessage& message) {
    message.toNetOrder();
    void* bytes = nullptr;
    size_t length = 0;
    bool ok = message.SerializeMessage(&bytes, &length) && bufferevent_write(bev, bytes, length) == 0;
    free(bytes);
    return ok;
}

}  // namespace

// m_throttle reads m_options, not the parameter, which has been moved from by then. This needs
// m_options to be declared before m_throttle in the class.
DataServer::DataServer(ServerOptions options)
    : m_options(std::move(options)),
      m_throttle(m_options.loginDelayBaseMs, m_options.loginDelayMaxMs, m_options.loginAttemptsPerAccount,
                 m_options.loginAttemptWindowMs) {}

// Harmless after an explicit stop or without a start: stop returns at once when there is no event
// base.
DataServer::~DataServer() {
    stop();
}

// Callers subtract these unsigned seconds, so a clock that went back would make a link look idle
// for ages: 5 - 6 gives 4294967295. A clock given in the options must not run backwards either.
uint32_t DataServer::now() const {
    // Idle checks and heartbeats: the monotonic clock, which no step of the wall clock moves.
    return m_options.clock ? m_options.clock() : HalvexBase::MonotonicSeconds();
}

// Returns false with the reason in error. The stores are opened before the socket, so no
// connection is taken before there is data to answer from, and the loop thread starts last, when
// the events its callbacks use exist.
bool DataServer::start(std::string& error) {
    AbstractNode::InitProcessOnce();
    if (!m_logins.open(m_options.dataFolder, error)) return false;
    if (m_options.market && !openMarket(error)) return false;
    // Like the market, the page library is made once and kept when the server is stopped and
    // started again; m_queries gets a plain pointer to it.
    if (!m_options.pageLibrary.empty() && !m_pages) {
        m_pages = std::make_unique<PageLibrary>(m_options.pageLibrary);
        m_queries.setPageLibrary(m_pages.get());
    }
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(m_options.port);
    if (inet_pton(AF_INET, m_options.host.c_str(), &sin.sin_addr) != 1) {
        error = "not an IPv4 address: " + m_options.host;
        return false;
    }
    // The precise clock: the coarse one lags up to a millisecond, and a login held back after failures
    // must wait at least its delay.
    if (event_config* config = event_config_new()) {
        event_config_set_flag(config, EVENT_BASE_FLAG_PRECISE_TIMER);
        m_base = event_base_new_with_config(config);
        event_config_free(config);
    }
    // Also catches a failed event_config_new, which leaves m_base null.
    if (!m_base) {
        error = "can't create the event base";
        return false;
    }
    // Two ranks: work handed back by other threads (first answers built) first, then the links' reads
    // and writes and the timer's push slices. A turn runs only the highest rank that has work, so a built
    // first answer never waits behind a push slice; links and pushes share a rank so that a link that
    // never stops sending can't starve everyone's pushes.
    if (event_base_priority_init(m_base, kRanks) != 0) {
        error = "can't rank the event base's events";
        return false;
    }
    // Closing on free lets stop release the port by freeing the listener, and the reusable address
    // lets a restart bind while old connections still linger in TIME_WAIT.
    unsigned flags = LEV_OPT_CLOSE_ON_FREE | LEV_OPT_REUSEABLE | LEV_OPT_CLOSE_ON_EXEC;
    if (m_options.reusePort) flags |= LEV_OPT_REUSEABLE_PORT;
    m_listener = evconnlistener_new_bind(m_base, &DataServer::acceptcb, this, flags, 128,
                                         reinterpret_cast<sockaddr*>(&sin), sizeof(sin));
    if (!m_listener) {
        error = std::string("can't listen on ") + m_options.host + ":" + std::to_string(m_options.port) +
                ": " + strerror(errno);
        // With the base freed and m_base null again, stop has nothing to do and start can be tried
        // anew.
        event_base_free(m_base);
        m_base = nullptr;
        return false;
    }
    evconnlistener_set_error_cb(m_listener, &DataServer::acceptErrorcb);
    // Room for the descriptors the server keeps for itself (databases, log, event base).
    constexpr size_t kReservedDescriptors = 32;
    m_clientLimit = std::max<size_t>(m_options.maxClients, 1);
    // The client limit also stays below the process's descriptor limit, less the reserve. A limit
    // of 1024 allows 1024 - 32 = 992 clients even if 5000 are configured; a limit of 20 is raised
    // to 40 first and allows 8, where 20 - 32 would wrap round to a huge unsigned number.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        m_clientLimit = std::min<size_t>(
            m_clientLimit, std::max<size_t>(limit.rlim_cur, kReservedDescriptors + 8) - kReservedDescriptors);
    m_acceptPaused = false;
    // acceptErrorcb needs this timer. It can be made after the listener because no callback runs
    // before the loop thread starts below.
    m_resumeAccept = evtimer_new(m_base, &DataServer::resumeAcceptcb, this);
    sockaddr_in bound{};
    socklen_t len = sizeof(bound);
    // Port 0 lets the system choose a port, so the real one is read back; the server list and the
    // log use it.
    getsockname(evconnlistener_get_fd(m_listener), reinterpret_cast<sockaddr*>(&bound), &len);
    m_port = ntohs(bound.sin_port);
    // Descriptor -1 with EV_PERSIST makes a plain repeating timer. The period is split into
    // seconds and microseconds: 1500 ms becomes 1 and 500000.
    m_tick = event_new(m_base, -1, EV_PERSIST, &DataServer::tickcb, this);
    timeval period{static_cast<time_t>(m_options.tickPeriod.count() / 1000),
                   static_cast<suseconds_t>((m_options.tickPeriod.count() % 1000) * 1000)};
    event_add(m_tick, &period);
    if (m_market) {
        // This server is the one the session's server list names.
        std::string nodeError;
        // A failure is logged and the start goes on, since links can be served without the stored
        // list.
        if (!m_market->setServerNodes({{"dataserver", m_options.host, std::to_string(m_port)}}, nodeError))
            HXNET_LOG_WARN("dataserver: can't store the server list: %s", nodeError.c_str());
        // Without a positive period the simulator's timer and the two follow-up timers stay null,
        // which is why stop tests each before freeing it.
        if (m_options.simPeriod.count() > 0) {
            m_simTimer = event_new(m_base, -1, EV_PERSIST, &DataServer::simcb, this);
            event_priority_set(m_simTimer, kPushRank);
            timeval sim{static_cast<time_t>(m_options.simPeriod.count() / 1000),
                        static_cast<suseconds_t>((m_options.simPeriod.count() % 1000) * 1000)};
            event_add(m_simTimer, &sim);
            m_simStart = std::chrono::steady_clock::now();
            m_simDone = 0;
            // Created but not added, so this timer and m_simMore fire only after other code
            // schedules them.
            m_pushMore = evtimer_new(m_base, &DataServer::pushMorecb, this);
            if (m_pushMore) event_priority_set(m_pushMore, kPushRank);
            m_simMore = evtimer_new(m_base, &DataServer::simMorecb, this);
            if (m_simMore) event_priority_set(m_simMore, kPushRank);
            m_coalesced = 0;
        }
    }
    // Has neither descriptor nor timeout, so it runs only when it is activated by hand.
    m_wake = event_new(m_base, -1, 0, &DataServer::wakecb, this);
    if (m_wake) event_priority_set(m_wake, kPostedRank);
    HXNET_LOG_INFO("dataserver listening on %s:%u (%s mode)", m_options.host.c_str(), m_port,
                   m_options.clientMode ? "client" : "node");
    startAnswerThreads();
    m_thread = HalvexBase::NamedThread("server", [this] {
        // Every request and tick waits for this thread: on a busy machine it should not wait in turn.
        HalvexBase::CPU::WakePromptly();
        // The flag keeps the loop running even with no event pending; it ends through the
        // event_base_loopexit in stop.
        event_base_loop(m_base, EVLOOP_NO_EXIT_ON_EMPTY);
    });
    return true;
}

// Must not be called from a loop callback, because the thread would then wait for itself. Of two
// calls at once the second waits for the mutex, finds no base and returns. The market, user tables
// and page library stay open for a later start.
void DataServer::stop() {
    std::lock_guard<std::mutex> lock(m_stopMutex);
    if (!m_base) return;
    // The exit request is kept as an event in the base, so it also ends a loop whose thread hasn't
    // reached event_base_loop yet.
    event_base_loopexit(m_base, nullptr);
    if (m_thread.joinable()) m_thread.join();
    // Before the clients go: a job holds a statement their groups share.
    stopAnswerThreads();
    saveQuotes();
    for (auto& [id, client] : m_clients) {
        // The callback holds a plain pointer to the client, which is destroyed below, so it is
        // taken off before the buffer is given up.
        evbuffer_remove_cb(bufferevent_get_output(client->bev), &DataServer::drainedcb, client.get());
        bufferevent_free(client->bev);
        // The market outlives the clients, so their sessions would otherwise stay in it after a
        // restart.
        if (m_market)
            for (const std::string& session : client->sessions) m_market->removeSession(session);
    }
    m_clients.clear();
    m_clientCount = 0;
    // These lists hold raw pointers to the clients just destroyed and must be emptied with them.
    m_quietBeforeLogin.clear();
    m_quietLoggedIn.clear();
    m_userLinks.clear();
    // An empty table makes nextAddress set up a fresh one, with each address free again.
    m_usedA.clear();
    if (m_tick) event_free(m_tick);
    m_tick = nullptr;
    if (m_simTimer) event_free(m_simTimer);
    m_simTimer = nullptr;
    if (m_pushMore) event_free(m_pushMore);
    m_pushMore = nullptr;
    if (m_simMore) event_free(m_simMore);
    m_simMore = nullptr;
    m_pushing = false;
    m_tickWaiting = false;
    // Each pending login owns a timer, which has to go before the base it belongs to.
    for (PendingLogin& pending : m_pendingLogins) event_free(pending.timer);
    m_pendingLogins.clear();
    if (m_resumeAccept) event_free(m_resumeAccept);
    m_resumeAccept = nullptr;
    {
        // Work posted after the loop ended runs nowhere; its waiters are released.
        std::lock_guard<std::mutex> postLock(m_postMutex);
        if (m_wake) event_free(m_wake);
        m_wake = nullptr;
        m_posted.clear();
    }
    m_vconnCount = 0;
    if (m_listener) evconnlistener_free(m_listener);
    m_listener = nullptr;
    // The base goes last, after the events and the listener made on it. Clearing m_base marks the
    // server as stopped.
    event_base_free(m_base);
    m_base = nullptr;
}

// Both stores are opened into locals and become members only when both succeed. After a failure
// m_market is still null, so the next start tries again from the beginning.
bool DataServer::openMarket(std::string& error) {
    if (m_market) return true;  // kept across restarts of the server
    MarketStore::Options o;
    o.folder = m_options.dataDir;
    o.packageFolder = m_options.marketPackage;
    o.usePackage = !m_options.generateMarket;
    o.requirePackage = m_options.marketPackageRequired;
    o.seed = m_options.marketSeed;
    o.generatedStocks = m_options.generatedStocks;
    o.log = [](const std::string& text) { HXNET_LOG_INFO("dataserver: %s", text.c_str()); };
    auto store = std::make_unique<MarketStore>();
    if (!store->open(o, error)) {
        error = "can't open the market store: " + error;
        return false;
    }
    auto users = std::make_unique<UserTables>();
    if (!users->open(m_options.dataDir, error)) {
        error = "can't open the user tables: " + error;
        return false;
    }
    // The owners are set before anyone is given a pointer or reference: the simulator refers to
    // *m_market, the market to m_userTables and m_queries to the market.
    m_market = std::move(store);
    m_userTables = std::move(users);
    m_market->setUserTables(m_userTables.get());
    m_simulator = std::make_unique<QuoteSimulator>(*m_market, m_options.marketSeed);
    m_queries.setMarket(m_market.get());
    HXNET_LOG_INFO("dataserver: market query service on (%zu securities, %s data)",
                   m_market->securities().size(), m_market->source().c_str());
    return true;
}

// Marks the low 17 bits of the address as used; closeClient releases them. The search begins after
// the last number given, so an address just freed is not reused at once. The loop ends only if a
// number is free, hence fewer than 131071 links may be open.
ExAddress DataServer::nextAddress() {
    // Far fewer links than addresses: the next free one is near.
    if (m_usedA.empty()) m_usedA.assign(0x20000, false);
    for (;;) {
        // Wraps round: after 0x1FFFF comes 0, which the next line skips, and then 1.
        m_nextA = (m_nextA + 1) & 0x1FFFF;
        if (m_nextA != 0 && !m_usedA[m_nextA]) {
            m_usedA[m_nextA] = true;
            return kAddressBase | m_nextA;
        }
    }
}

// The descriptor belongs to this callback: a refused connection closes it here, otherwise
// addClient takes it over.
void DataServer::acceptcb(evconnlistener*, int fd, sockaddr* address, int, void* arg) {
    auto* self = static_cast<DataServer*>(arg);
    // A full server makes room by closing the quietest link that has not logged in; those that did stay.
    if (self->m_clients.size() >= self->m_clientLimit && !self->makeRoom()) {
        ++self->m_stats.refused;
        self->warnLimited(1, "dataserver: " + std::to_string(self->m_clients.size()) +
                                 " clients, the most it serves: new connections are refused");
        evutil_closesocket(fd);
        return;
    }
    char text[INET_ADDRSTRLEN] = "?";
    // The cast holds because the listener is bound to an IPv4 address. If the text can't be made,
    // the peer shows as "?".
    auto* sin = reinterpret_cast<sockaddr_in*>(address);
    inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text));
    // Without this a small frame could be held until the client acknowledges the one before it.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (const int size = self->m_options.sendBuffer; size > 0)
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    ServerClient* raw = self->addClient(fd, std::string(text) + ":" + std::to_string(ntohs(sin->sin_port)));
    // addClient has already closed the descriptor when it returns null.
    if (!raw) return;
    HXNET_LOG_INFO("dataserver: client %llu from %s gets address %s",
                   static_cast<unsigned long long>(raw->id), raw->peer.c_str(),
                   Addr32ToText(static_cast<uint32_t>(raw->address)).c_str());
    // The server speaks first: the handshake answer gives the client its address and mode.
    if (self->m_options.sendHandshake) self->sendHandshake(*raw);
}

namespace {
// 1 MiB. It also bounds how much one link may write before the other links get their turn.
constexpr size_t kMaxSingleWrite = 1u << 20;
}  // namespace

// Takes over fd in every case: a failure closes it and returns null, and later the link's close
// does. The pointer returned is owned by m_clients and is good until closeClient. feedConnection
// comes through here too.
ServerClient* DataServer::addClient(int fd, std::string peer) {
    auto client = std::make_unique<ServerClient>();
    client->server = this;
    client->id = m_nextId++;
    client->peer = std::move(peer);
    client->bev = bufferevent_socket_new(m_base, fd, BEV_OPT_CLOSE_ON_FREE);
    if (!client->bev) {
        HXNET_LOG_ERROR("dataserver: can't take the connection of %s", client->peer.c_str());
        evutil_closesocket(fd);
        return nullptr;
    }
    // Taken after the bufferevent exists, so a failed connection uses up no address.
    client->address = nextAddress();
    // The parser and the callbacks keep this pointer. It stays right when the unique_ptr moves
    // into the map, since the object itself doesn't move.
    ServerClient* raw = client.get();
    client->parser =
        std::make_unique<ServerParse>([raw](ServerParse::FrameKind kind, uint8_t* frame, uint32_t length) {
            raw->server->onFrame(*raw, kind, frame, length);
        });
    // Until it logs in, a client may not make the server hold a large frame for it.
    client->parser->MaxPacketLen = m_options.maxFrameBeforeLogin;
    uint32_t t = now();
    // All the times begin at now; left at zero they would make the next tick take a new link for
    // an idle one.
    client->lastReceived = t;
    client->lastHeartbeatSent = t;
    client->lastRequest = t;
    // The list position is kept in the client so that touch and closeClient can move or remove it
    // without a search. New links go to the end, so the front is the quietest.
    client->quietPlace = m_quietBeforeLogin.insert(m_quietBeforeLogin.end(), raw);
    bufferevent_setcb(client->bev, &DataServer::readcb, &DataServer::writecb, &DataServer::eventcb, raw);
    client->lastDrained = t;
    // writecb runs once the output has fallen to this level. With a pause mark of 256 KiB, reading
    // stops above 256 KiB and resumes at 128 KiB, so a link doesn't flip at each frame.
    bufferevent_setwatermark(client->bev, EV_WRITE, pauseMark(*client) / 2, 0);
    evbuffer_add_cb(bufferevent_get_output(client->bev), &DataServer::drainedcb, raw);
    // libevent writes 16 KiB per turn of the loop by default: a first answer of a few hundred KiB would
    // wait for a dozen turns, each as long as the pushes to every other client.
    bufferevent_set_max_single_write(client->bev, kMaxSingleWrite);
    // Reading must be switched on by hand; writing is on from the start.
    bufferevent_enable(client->bev, EV_READ);
    m_clients.emplace(client->id, std::move(client));
    m_clientCount = m_clients.size();
    ++m_stats.accepted;
    return raw;
}

// Closes at most one link. False means that nobody may be closed, and the caller refuses the new
// connection.
bool DataServer::makeRoom() {
    if (!m_quietBeforeLogin.empty()) {
        ++m_stats.closedEvicted;
        warnLimited(2, "dataserver: the server is full; links that have not logged in make room");
        closeClient(m_quietBeforeLogin.front()->id, "making room for a new connection");
        return true;
    }
    if (m_quietLoggedIn.empty()) return false;
    ServerClient* idle = m_quietLoggedIn.front();
    // The front has the oldest request, as touch and loggedIn move a link to the end whenever they
    // set lastRequest, so one check is enough. With idleEviction 600 and a last request at 1000,
    // the link stays at 1500 and makes room at 1600.
    if (now() - idle->lastRequest < m_options.idleEviction) return false;
    ++m_stats.closedEvicted;
    ++m_stats.closedIdleLoggedIn;
    warnLimited(2, "dataserver: the server is full; logged-in links long without a request make room");
    closeClient(idle->id, "making room for a new connection (no request for a long time)");
    return true;
}

// onFrame calls this only for links not logged in. After login a heartbeat therefore renews
// lastReceived but not the place in the list. The splice moves the node itself, so quietPlace
// stays valid.
void DataServer::touch(ServerClient& client) {
    if (client.loggedIn) {
        client.lastRequest = now();
        m_quietLoggedIn.splice(m_quietLoggedIn.end(), m_quietLoggedIn, client.quietPlace);
    } else {
        m_quietBeforeLogin.splice(m_quietBeforeLogin.end(), m_quietBeforeLogin, client.quietPlace);
    }
}

// May be called again on a link already logged in, also with another user. It changes lists on the
// first login, then files the link under its user and closes that user's surplus links.
void DataServer::loggedIn(ServerClient& client, int32_t userId) {
    if (!client.loggedIn) {
        m_quietBeforeLogin.erase(client.quietPlace);
        client.loggedIn = true;
        client.quietPlace = m_quietLoggedIn.insert(m_quietLoggedIn.end(), &client);
        // Set after loggedIn changes, because pauseMark depends on it: the bound before login may
        // be smaller than the one after.
        bufferevent_setwatermark(client.bev, EV_WRITE, pauseMark(client) / 2, 0);
    }
    client.lastRequest = now();
    m_quietLoggedIn.splice(m_quietLoggedIn.end(), m_quietLoggedIn, client.quietPlace);
    // The same user again is already in m_userLinks; going on would enter the link twice.
    if (client.userId == userId) return;
    if (client.userId != 0) std::erase(m_userLinks[client.userId], client.id);
    client.userId = userId;
    std::vector<uint64_t>& links = m_userLinks[userId];
    links.push_back(client.id);
    // One user's links are few: the one with the oldest request makes room for this one.
    while (links.size() > std::max<size_t>(m_options.maxLinksPerUser, 1)) {
        // Ids of 0 mean "none found". The new link itself is passed over: with a limit of 3 and
        // other links last active at 10, 20 and 5, the one at 5 is closed.
        uint64_t oldest = 0;
        uint32_t at = UINT32_MAX;
        for (uint64_t id : links) {
            auto it = m_clients.find(id);
            if (id != client.id && it != m_clients.end() && it->second->lastRequest <= at) {
                at = it->second->lastRequest;
                oldest = id;
            }
        }
        // Without a candidate the list can't shrink, and the loop would not end.
        if (!oldest) break;
        ++m_stats.closedUserLimit;
        warnLimited(6, "dataserver: user " + std::to_string(userId) + " has " + std::to_string(links.size()) +
                           " links; the one idle longest is closed");
        // closeClient removes the id from this same list, which is what moves the loop on. The new
        // link's id stays in it, so the list doesn't become empty and the reference to it remains
        // valid.
        closeClient(oldest, "a newer login of the same user");
    }
}

void DataServer::acceptErrorcb(evconnlistener* listener, void* arg) {
    auto* self = static_cast<DataServer*>(arg);
    // Read first, since later calls may overwrite the socket error.
    int error = EVUTIL_SOCKET_ERROR();
    ++self->m_stats.acceptErrors;
    // The pending connection stays queued and the socket stays readable: without a rest the loop
    // would retry at once, for ever, while nobody is served.
    evconnlistener_disable(listener);
    self->m_acceptPaused = true;
    auto pause = self->m_options.acceptPause;
    timeval rest{static_cast<time_t>(pause.count() / 1000),
                 static_cast<suseconds_t>((pause.count() % 1000) * 1000)};
    // A one-shot timer; if accepting fails again after the rest, this callback simply starts
    // another.
    event_add(self->m_resumeAccept, &rest);
    self->warnLimited(3, std::string("dataserver: accept failed (") + evutil_socket_error_to_string(error) +
                             "); new connections wait " + std::to_string(pause.count()) + " ms");
}

void DataServer::resumeAcceptcb(int, short, void* arg) {
    auto* self = static_cast<DataServer*>(arg);
    self->m_acceptPaused = false;
    evconnlistener_enable(self->m_listener);
}

// Logs one warning of a kind per warnInterval and counts the others. With an interval of 60,
// warnings at 100, 110, 130 and 165 log the first, hold two and log the last with "2 more".
// Callers that pass the same kind share one limit.
void DataServer::warnLimited(int kind, const std::string& given) {
    // Names and reasons may carry a client's bytes: no control byte reaches the log.
    std::string text = given;
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    Warned& w = m_warned[kind];
    uint32_t t = now();
    // Without the ever flag, the first warning would be held back whenever the clock still reads
    // less than the interval.
    if (w.ever && t - w.at < m_options.warnInterval) {
        ++w.held;
        return;
    }
    if (w.held)
        HXNET_LOG_WARN("%s (%llu more since the last warning)", text.c_str(),
                       static_cast<unsigned long long>(w.held));
    else
        HXNET_LOG_WARN("%s", text.c_str());
    w.ever = true;
    w.at = t;
    w.held = 0;
}

// The smaller bound applies only before login on a server with a market. The min keeps it from
// exceeding maxOutput, whatever the options say.
size_t DataServer::outputBound(const ServerClient& client) const {
    return client.loggedIn || !m_market ? m_options.maxOutput
                                        : std::min(m_options.maxOutputBeforeLogin, m_options.maxOutput);
}

// Never above the link's bound: a pauseOutput of 1 MiB with a bound of 256 KiB pauses at 256 KiB.
size_t DataServer::pauseMark(const ServerClient& client) const {
    return std::min(m_options.pauseOutput, outputBound(client));
}

// False means that the client has been closed and destroyed, so the caller must not use the
// reference again. Only the tick passes timed, which adds the check for links that have stopped
// reading.
bool DataServer::checkOutput(ServerClient& client, bool timed) {
    // Frames are copied into the output buffer (large bodies referenced): its length is what it holds.
    size_t queued = evbuffer_get_length(bufferevent_get_output(client.bev));
    const size_t bound = outputBound(client);
    uint32_t t = now();
    // Held back and taking nothing: it does not read. One that reads slowly is served at its pace.
    const uint32_t stuckSince = std::max(client.outputFullSince, client.lastDrained);
    // Two reasons to drop: more than four times the bound is queued, or a paused link has taken
    // nothing for the grace time. Paused at 100, last drained at 130 and with a grace of 30, a
    // link is kept at 150 and dropped at 160.
    bool drop =
        queued > 4 * bound || (timed && client.readPaused && t - stuckSince >= m_options.slowReaderGrace);
    if (drop) {
        ++m_stats.closedSlow;
        warnLimited(4, "dataserver: client " + client.peer + " does not read (" + std::to_string(queued) +
                           " bytes wait for it), dropping it");
        closeClient(client.id, "does not read");
        return false;
    }
    if (queued > pauseMark(client) && !client.readPaused) {
        // Its answers pile up: its requests wait until it has read half of them.
        client.readPaused = true;
        // Set only when the pause begins, as readPaused blocks a second entry; renewing it would
        // put off the drop.
        client.outputFullSince = t;
        ++m_stats.readsPaused;
        // Unread bytes then fill the socket buffers, and TCP slows the sender down.
        bufferevent_disable(client.bev, EV_READ);
    }
    return true;
}

void DataServer::drainedcb(evbuffer*, const evbuffer_cb_info* info, void* arg) {
    // The callback also runs when bytes are added; only bytes leaving show that the client reads.
    if (info->n_deleted == 0) return;
    auto* client = static_cast<ServerClient*>(arg);
    client->lastDrained = client->server->now();
}

// Runs at the low watermark, half the pause mark, and ends the pause that checkOutput began.
void DataServer::writecb(bufferevent* bev, void* arg) {
    auto* client = static_cast<ServerClient*>(arg);
    if (!client->readPaused) return;
    client->readPaused = false;
    bufferevent_enable(bev, EV_READ);
}

// Passes the given bytes to onInput in pieces, as if they had arrived from a socket. The lambda
// refers to this call's arguments, so runInLoop has to finish it before returning.
void DataServer::feedConnection(const uint8_t* bytes, size_t length, size_t piece) {
    runInLoop([&] {
        int fds[2];
        // The link needs a real descriptor, though the input doesn't travel through it. The other
        // end stays open until the end, so that the link doesn't see a hang-up.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
        ServerClient* client = addClient(fds[0], "fuzz");
        evbuffer* input = evbuffer_new();
        if (client && input) {
            uint64_t id = client->id;
            // A piece of 0 would never advance. With 10 bytes and a piece of 4 the link gets 4, 4
            // and 2.
            piece = std::max<size_t>(piece, 1);
            for (size_t at = 0; at < length; at += piece) {
                // Looked up anew for each piece, because the one before may have closed the
                // client.
                auto it = m_clients.find(id);
                if (it == m_clients.end()) break;
                evbuffer_add(input, bytes + at, std::min(piece, length - at));
                onInput(*it->second, input);
            }
            closeClient(id, "fed");
        }
        if (input) evbuffer_free(input);
        close(fds[1]);
    });
}

void DataServer::sendHandshake(ServerClient& client) {
    ClientHandshakeMsg answer;
    answer.writeUInt64(client.address);
    answer.writeBool(m_options.clientMode);
    if (!WriteMessage(client.bev, answer))
        HXNET_LOG_ERROR("dataserver: can't send the handshake answer to %s", client.peer.c_str());
}

void DataServer::sendHeartbeat(ServerClient& client) {
    ClientHeartbeatMsg heartbeat;
    // The source is the client's address with the low 17 bits cleared, a number that nextAddress
    // gives to no client.
    heartbeat.setSrcAddr(client.address & ~0x1FFFFull);
    heartbeat.setDestAddr(client.address);
    if (WriteMessage(client.bev, heartbeat)) {
        // Moved on only when the write was queued, so that a failed heartbeat is tried again at
        // the next tick.
        client.lastHeartbeatSent = now();
        ++m_stats.heartbeatsSent;
    }
}

// Runs inside the parser's ParseL2Frames, so this client mustn't be destroyed here: that would
// destroy the parser at work. A reason in closing makes later frames be ignored, and onInput
// closes the link afterwards.
void DataServer::onFrame(ServerClient& client, ServerParse::FrameKind kind, uint8_t* frame, uint32_t length) {
    if (client.closing) return;  // what it sent after that is not read
    // Any kind of frame counts against the idle timeout, heartbeats included.
    client.lastReceived = now();
    if (!client.loggedIn) touch(client);
    switch (kind) {
        case ServerParse::FrameKind::ClientHeartbeat: {
            ++m_stats.clientHeartbeats;
            if (!m_options.answerHeartbeats) break;
            L2PacketHeaderInt32 l2;
            HBHeader hb;
            // Headers are copied out, since a frame in the buffer needn't be aligned for them, and
            // then turned to host order for the reply.
            memcpy(&l2, frame, sizeof(l2));
            memcpy(&hb, frame + kL2Int32AddrLen, sizeof(hb));
            ToHost(l2);
            ToHost(hb);
            ClientHeartbeatMsg request(l2, hb, nullptr, 0);
            auto reply = request.createReply();
            if (reply) WriteMessage(client.bev, *reply);
            break;
        }
        case ServerParse::FrameKind::NodeHeartbeat:
            // Node-mode links only keep themselves alive; nothing is answered.
            ++m_stats.nodeHeartbeats;
            break;
        case ServerParse::FrameKind::Message:
            ++m_stats.messages;
            if (m_options.echo && AddrTypeOf(frame[1]) == Int32Addr && length >= kL2Int32AddrLen + 1) {
                // Back to the sender: the source and destination words trade places.
                uint8_t src[4];
                memcpy(src, frame + 13, 4);
                memmove(frame + 13, frame + 17, 4);
                memcpy(frame + 17, src, 4);
                bufferevent_write(client.bev, frame, length);
            } else if (frame[2] == 0x81 && AddrTypeOf(frame[1]) == Int32Addr) {
                onVConnMessage(client, frame, length);
            } else {
                HXNET_LOG_DEBUG("dataserver: message type 0x%02X from %s not handled", frame[2],
                                client.peer.c_str());
            }
            break;
        case ServerParse::FrameKind::Other:
            HXNET_LOG_WARN("dataserver: frame type 0x%02X from %s not handled", frame[2],
                           client.peer.c_str());
            break;
    }
}

void DataServer::readcb(bufferevent* bev, void* arg) {
    auto* client = static_cast<ServerClient*>(arg);
    client->server->onInput(*client, bufferevent_get_input(bev));
}

// The client may be gone when this returns, so callers must look it up again before using it. The
// parser has returned by the time anything is closed here.
void DataServer::onInput(ServerClient& client, evbuffer* input) {
    bool close = false;
    int rc = client.parser->ParseL2Frames(input, static_cast<int>(client.id), close, nullptr);
    // Checked before the framing error, so that the reason already recorded is the one logged.
    if (client.closing) {
        closeClient(client.id, client.closing);
        return;
    }
    if (close) {
        ++m_stats.closedFraming;
        warnLimited(
            5, "dataserver: framing error " + std::to_string(rc) + " from " + client.peer + ", closing it");
        closeClient(client.id, "framing error");
        return;
    }
    // The frames just handled may have queued answers, so the output is checked now and not only
    // at the next tick.
    checkOutput(client, false);
}

void DataServer::eventcb(bufferevent*, short events, void* arg) {
    auto* client = static_cast<ServerClient*>(arg);
    // Other events, such as timeouts, leave the link open.
    if (!(events & (BEV_EVENT_EOF | BEV_EVENT_ERROR))) return;
    ++client->server->m_stats.closedByPeer;
    client->server->closeClient(client->id,
                                (events & BEV_EVENT_EOF) ? "closed by the client" : "socket error");
}

// Takes the client out of every place that knows it. An unknown id does nothing, so closing twice
// is harmless. References and pointers to the client are dead afterwards.
void DataServer::closeClient(uint64_t id, const char* why) {
    auto it = m_clients.find(id);
    if (it == m_clients.end()) return;
    HXNET_LOG_INFO("dataserver: client %llu (%s) ends: %s", static_cast<unsigned long long>(id),
                   it->second->peer.c_str(), why);
    // The descriptor goes now: freeing the bufferevent closes it only once the loop turns, and a burst
    // of accepts that make room for each other would run out of descriptors before that.
    evbuffer_remove_cb(bufferevent_get_output(it->second->bev), &DataServer::drainedcb, it->second.get());
    evutil_socket_t fd = bufferevent_getfd(it->second->bev);
    // Detached first, as the bufferevent closes its descriptor when freed. By then the same number
    // could belong to a newly accepted connection.
    bufferevent_setfd(it->second->bev, -1);
    bufferevent_free(it->second->bev);
    if (fd >= 0) evutil_closesocket(fd);
    ServerClient& client = *it->second;
    if (m_market)
        for (const std::string& session : client.sessions) m_market->removeSession(session);
    (client.loggedIn ? m_quietLoggedIn : m_quietBeforeLogin).erase(client.quietPlace);
    if (client.userId != 0) {
        auto links = m_userLinks.find(client.userId);
        if (links != m_userLinks.end()) {
            std::erase(links->second, id);
            // Empty lists are removed, or the map would keep an entry for each user who ever
            // logged in.
            if (links->second.empty()) m_userLinks.erase(links);
        }
    }
    // The mask gives back the low 17 bits that nextAddress marked as used.
    if (!m_usedA.empty()) m_usedA[client.address & 0x1FFFF] = false;
    countVConns(-static_cast<long>(client.vconns.size()));
    // Last, because it destroys the client and its parser; the steps above still read from it.
    m_clients.erase(it);
    m_clientCount = m_clients.size();
}

void DataServer::tickcb(int, short, void* arg) {
    auto* self = static_cast<DataServer*>(arg);
    uint32_t t = self->now();
    // Ids are collected and closed after the loop, since closeClient erases from the map being
    // walked.
    std::vector<uint64_t> idle;
    for (auto& [id, client] : self->m_clients) {
        // Strictly more: with a timeout of 60, a link silent for 60 seconds stays and one silent
        // for 61 is closed. It gets no heartbeat in its last tick.
        if (t - client->lastReceived > self->m_options.idleTimeout) {
            idle.push_back(id);
            continue;
        }
        if (self->m_options.sendHeartbeats && self->m_options.sendHandshake &&
            t - client->lastHeartbeatSent >= self->m_options.heartbeatInterval)
            self->sendHeartbeat(*client);
        if (self->m_options.sendTunnelHeartbeats && !client->vconns.empty() &&
            t - client->lastTunnelHeartbeatSent >= self->m_options.tunnelHeartbeatInterval)
            self->sendTunnelHeartbeat(*client);
    }
    for (uint64_t id : idle) {
        ++self->m_stats.closedIdle;
        self->closeClient(id, "idle");
    }
    // Listed again without the idle links, for the same reason: checkOutput may close the client
    // it looks at.
    std::vector<uint64_t> ids;
    for (auto& [id, client] : self->m_clients) ids.push_back(id);
    for (uint64_t id : ids) {
        auto it = self->m_clients.find(id);
        // A link that is paused and silent triggers no read, so this timed check is what finds it.
        if (it != self->m_clients.end()) self->checkOutput(*it->second, true);
    }
}

}  // namespace dataserver
