/*
 * Keeps one client session with the server alive: it picks a server, connects, and carries query
 * engines and uploads over one SDBNetProcessor. The link callbacks mostly record what happened;
 * needsDisplayTime, the tick that beginLogin starts, then reads m_lastErrCode, the link state and
 * a few counters and decides whether to try the next server, report the failure or reconnect.
 * Uploads wait in m_uploadPackets, where just the head may be on its way, as m_uploadInFlight,
 * m_uploadSpent and m_uploadSince describe, while a journal on disk carries them over a restart.
 * Callers set the server list and the account before connecting, because both are read at the
 * moment of connecting.
 */
#include "connect/ZHFCConnectStatus.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "connect/FoldingQuotes.h"
#include "connect/INetHalvexClient.h"
#include "connect/LoginErrorText.h"
#include "connect/SDBQueryEngine.h"
#include "connect/SDBUpdateDataPacket.h"
#include "platform/AppLog.h"
#include "platform/DataFolder.h"
#include "platform/RunLoop.h"

namespace connection {

namespace {

// The manager built last, or null; the destructor clears it only while it still points to the one
// being destroyed.
ZHFCConnectStatus* gInstance = nullptr;
// A starting capacity for each of the two log buffers, not a limit.
constexpr size_t kLogBufferSize = 16384;

// The login's own engines, which the login commits (and commits again) itself.
bool CommitsItself(const SDBQueryEngine& engine) {
    // The match is by exact name, so an engine renamed elsewhere would also be recommitted by
    // onConnected and recommitLostOn.
    return engine.engineName() == "Login" || engine.engineName() == "sessionEngine";
}

// A code taken as unsigned, as the failure records carry it.
bool IsLinkLoss(int32_t code) {
    return code == 0 || code == 254 || code == 255;
}

}  // namespace

ZHFCConnectStatus::ZHFCConnectStatus() {
    m_flux.nMaxReceiveItems = kClientNetworkFluxRing;
    // Binds the main loop to this thread; platform events come back to it.
    platform::RunLoop* loop = &platform::RunLoop::main();
    // Captures the loop and not this, so the function itself does not depend on the manager's
    // lifetime.
    m_post = [loop](std::function<void()> fn) { loop->post(std::move(fn)); };
    m_timer = std::make_unique<LoopTickTimer>();
    gInstance = this;
    SDBQueryEngineHost::setInstance(this);
    SDBUploadHost::setInstance(this);
}

// The order matters. The tick stops before anything it uses goes away, and keepUnjournaled runs
// while m_uploadPackets still holds the packets it has to write.
ZHFCConnectStatus::~ZHFCConnectStatus() {
    if (m_timer) m_timer->stop();
    for (auto& engine : m_queryEngines) engine->destroy();
    m_queryEngines.clear();
    // The pending uploads are in the journal (a full disk's too, in the space it keeps ahead); one that
    // could not be kept there gets one more try, and only then is it lost.
    keepUnjournaled();
    // A key still in m_unjournaled here is one that keepUnjournaled has just failed to write.
    for (const auto& packet : m_uploadPackets)
        if (m_unjournaled.count(packet->uploadKey()))
            HXLOG("upload {} is lost at quit: no space to keep it", packet->uploadKey());
    m_uploadPackets.clear();
    // The platform's threads end here, so no event reaches a manager that is gone.
    if (m_sdbNetWork) m_sdbNetWork->shutdown();
    m_sdbNetWork.reset();
    if (m_fptLog != -1) ::close(m_fptLog);
    // Each pointer is cleared only if it still leads here, so a manager created later keeps its
    // place.
    if (SDBQueryEngineHost::instance() == this) SDBQueryEngineHost::setInstance(nullptr);
    if (SDBUploadHost::instance() == this) SDBUploadHost::setInstance(nullptr);
    if (gInstance == this) gInstance = nullptr;
}

// A positive m_periodMs overrides the interval asked for: with m_periodMs at 20, a request for
// 1000 still ticks every 20. Starting again replaces the running timer, as stop() comes first.
void ZHFCConnectStatus::LoopTickTimer::start(std::function<void()> tick, int64_t intervalMs) {
    stop();
    m_timer = platform::RunLoop::main().addTimer(
        m_periodMs > 0 ? m_periodMs : intervalMs, true,
        [tick = std::move(tick)](platform::Timer&) { tick(); }, platform::kCommonRunLoopModes);
}

void ZHFCConnectStatus::LoopTickTimer::stop() {
    if (m_timer) m_timer->invalidate();
    m_timer.reset();
}

ZHFCConnectStatus* ZHFCConnectStatus::instance() {
    return gInstance;
}

void ZHFCConnectStatus::setServerList(std::vector<ServerItem> servers, int64_t autoSelectCount) {
    m_servers = std::move(servers);
    // Clamped against the list just moved in: with three servers, 5 becomes 3 and -1 becomes 0.
    // Automatic picks stay below this count, or use server 0 when it is 0; the other servers are
    // reached through connectFromIndex.
    m_autoSelectCount = std::clamp<int64_t>(autoSelectCount, 0, static_cast<int64_t>(m_servers.size()));
}

// May be called during a login: the new timer then takes over the tick at once. A null timer
// leaves the session without ticks.
void ZHFCConnectStatus::setTickTimer(std::unique_ptr<TickTimer> timer) {
    if (m_timer) m_timer->stop();
    m_timer = std::move(timer);
    if (m_tickRunning && m_timer) m_timer->start([this] { needsDisplayTime(); }, 1000);
}

// ---- login ----

void ZHFCConnectStatus::beginLogin() {
    // Starts the tick but does not connect. Clearing the flag below drops a failure recorded
    // before this login, and m_workingStatus 1 is what allows needsDisplayTime to reconnect by
    // itself.
    if (m_timer) m_timer->start([this] { needsDisplayTime(); }, 1000);
    m_tickRunning = true;
    m_workingStatus = 1;
    m_lastErrCode.flag = 0;
    m_connectServerCount = 0;
    m_autoReconnectingCount = 0;
}

// Ends the tick and the automatic reconnecting but leaves the link as it is. With the tick
// stopped, the timeouts that needsDisplayTime checks no longer run either.
void ZHFCConnectStatus::endLogin() {
    m_workingStatus = 0;
    if (m_timer) m_timer->stop();
    m_tickRunning = false;
}

// Takes effect at the next connectZSDB; a link already up is not touched. Without an m_userFolder
// the account also decides the user's folder, so the next journal() call may move to another file.
void ZHFCConnectStatus::setAccount(const std::string& account, const std::string& password, int64_t proxyType,
                                   const std::string& proxyAddress, const std::string& proxyUser,
                                   const std::string& proxyPassword) {
    m_userID = account;
    m_stringAccount = account;
    m_stringPW = password;
    m_nProxyType = proxyType;
    m_stringProxyIP = proxyAddress;
    m_stringProxyAccount = proxyUser;
    m_stringProxyPW = proxyPassword;
}

// Any index but -1 pins the server, and needsDisplayTime then no longer moves on to another one.
// Passing -1 goes back to automatic picks.
void ZHFCConnectStatus::connectFromIndex(int64_t index) {
    m_connectFromIndex = index;
    connect();
}

// Uses the pinned server, or takes the eligible ones in turn. With three eligible, the first pick
// is nowMs() % 2, say 1; the next calls pick 2, then 0.
void ZHFCConnectStatus::connect() {
    m_connectServers = m_autoSelectCount;
    int64_t pick = 0;
    if (m_connectFromIndex != -1) {
        m_currentConnectServer = m_connectFromIndex;
        pick = m_connectFromIndex;
    } else {
        if (m_connectServers < 2)
            pick = 0;
        else if (m_currentConnectServer == -1)
            // The first pick never falls on the last eligible server.
            pick = nowMs() % (m_connectServers - 1);
        else
            pick = m_currentConnectServer + 1 >= m_connectServers ? 0 : m_currentConnectServer + 1;
        m_currentConnectServer = pick;
        // Counts automatic attempts, so that needsDisplayTime can tell when each eligible server
        // has had its turn.
        ++m_connectServerCount;
    }
    // An index outside the list, such as a pinned 7 with three servers, falls back to the first
    // server.
    if (pick < 0 || pick >= static_cast<int64_t>(m_servers.size())) pick = 0;
    if (m_servers.empty()) {
        HXLOG("no server to connect to");
        return;
    }
    m_stringIP = m_servers[static_cast<size_t>(pick)].ip;
    m_nPort = std::atoll(m_servers[static_cast<size_t>(pick)].port.c_str());
    HXLOG("connect_debug: begin to conncect svr: {}", m_stringIP);
    connectZSDB();
}

// The network object is created on first use and kept for later reconnects. While the link is
// neither down nor closed the call changes nothing on it, so connect() may be called during an
// attempt.
void ZHFCConnectStatus::connectZSDB() {
    if (!m_sdbNetWork) {
        m_sdbNetWork = SDBNetProcessor::initWithFlux(&m_flux, this, m_post);
        m_sdbNetWork->setClientOptions(m_clientOptions);
    }
    if (m_sdbNetWork->connectStatusFlag() != SDBNetProcessor::kLinkDown &&
        m_sdbNetWork->connectStatusFlag() != SDBNetProcessor::kLinkClosed)
        return;
    m_sdbNetWork->setConnectAction([this](const recvDataParamInfo& info) { onConnected(info); },
                                   [this](const recvDataParamInfo& info) { onDisconnected(info); });
    m_sdbNetWork->connectSDBServer(m_stringIP, static_cast<int>(m_nPort), m_stringAccount, m_stringPW,
                                   static_cast<int>(m_nProxyType), m_stringProxyIP, m_stringProxyAccount,
                                   m_stringProxyPW);
}

// State 1 counts here, although the query and status calls ask for 2 to 4: an attempt that cannot
// carry queries yet can still be ended.
void ZHFCConnectStatus::disconnectZSDB() {
    int64_t state = linkState();
    if (m_sdbNetWork && state >= 1 && state <= 4) m_sdbNetWork->disconnectServer();
}

void ZHFCConnectStatus::closeNetwork() {
    if (m_sdbNetWork) m_sdbNetWork->closeNetwork();
    // From here until startLog creates them again, getQueryLogBuffer and getReceiveLogBuffer
    // return null even with the log file open.
    m_pchQueryLog.reset();
    m_pchReceiveLog.reset();
}

void ZHFCConnectStatus::sendLogin(const sendDataParamInfo& info) {
    if (m_sdbNetWork) m_sdbNetWork->sendDataWithInfo(info);
}

void ZHFCConnectStatus::onConnected(const recvDataParamInfo&) {
    m_bDisconnect = false;
    // A copy, because a listener may register or unregister from inside its callback, which would
    // upset a loop over the member itself.
    auto listeners = m_receiveNotifyEvents;
    for (auto& item : listeners)
        if (!item.target.expired() && item.onConnected) item.onConnected();
    if (m_bAutoPopoverConnectInfo) {
        HXLOG("connect_debug: connected success");
        for (auto& item : listeners)
            if (!item.target.expired() && item.closePopover) item.closePopover();
    }
    m_connectServerCount = 0;
    m_bAutoPopoverConnectInfo = false;
    if (!m_sdbNetWork) return;
    // By index and with a counted reference: recommit may change m_queryEngines, which could
    // invalidate an iterator or drop the last other reference to the engine.
    for (size_t i = 0; i < m_queryEngines.size(); ++i) {
        auto engine = m_queryEngines[i];
        if (CommitsItself(*engine)) continue;
        // Committed after this link logged in (before this notice): its queries are already held.
        if (m_committedOnLink.count(engine.get())) continue;
        engine->recommit();
    }
    // A login is a new link: nothing sent over the old one will be answered; the queue goes on, after
    // what an earlier run left pending.
    m_uploadInFlight = false;
    m_uploadSince = -1;
    // Needs m_uploadInFlight cleared first: loaded uploads then go to the very front instead of
    // behind the old head.
    loadPendingUploads();
    sendNextUpload();
}

// Apart from an expired session, this only records the failure; the next tick of needsDisplayTime
// acts on it. The status code is compared as unsigned below, so a negative one also counts as 2 or
// more and asks for a reconnect.
void ZHFCConnectStatus::onDisconnected(const recvDataParamInfo& info) {
    // Queued uploads stay; the one in flight is sent again after the next login.
    m_uploadInFlight = false;
    m_uploadSince = -1;
    if (info.statusCode == 51) {
        // The session ended on the server: no reconnect can bring it back.
        char when[64] = {};
        time_t now = static_cast<time_t>(wallMs() / 1000);
        tm local{};
        localtime_r(&now, &local);
        // In UTF-8 the text takes 13 + 10 + 1 + 8 + 8 = 40 bytes plus the terminator, which fits
        // the 64; a longer wording has to be checked against that size, as strftime returns 0 when
        // the result does not fit.
        strftime(when, sizeof when, "会话已于 %Y-%m-%d %H:%M:%S 过期!", &local);
        // Ends the login before the link, so no tick starts a reconnect. The early return also
        // leaves m_lastErrCode alone, so the expiry is not reported a second time as a failure.
        endLogin();
        disconnectZSDB();
        if (m_sessionExpired)
            m_sessionExpired("请重新登录", when);
        else
            HXLOG("请重新登录: {}", when);
        return;
    }
    m_lastErrCode = info;
    // Set after the copy, which would overwrite it. This flag is what hands the failure to
    // needsDisplayTime.
    m_lastErrCode.flag = 1;
    // A server the user chose stays chosen: its failures are reported and it is tried again, rather than
    // another server taken behind the user's back.
    if (static_cast<uint32_t>(info.statusCode) >= 2 && m_workingStatus == 1) m_autoReconnectingCount = 1;
    if (IsLinkLoss(info.statusCode)) m_bDisconnect = true;
}

// Relies on linkState() staying outside 2 to 4 while there is no m_sdbNetWork, as the pointer is
// used without a check of its own.
int64_t ZHFCConnectStatus::getConnectStatus() {
    int64_t state = linkState();
    if (state >= 2 && state <= 4) return m_sdbNetWork->getConnectStatus();
    return 0;
}

bool ZHFCConnectStatus::isOnLine() {
    int64_t state = linkState();
    return state >= 2 && state <= 4 && m_sdbNetWork->getConnectStatus() != 0;
}

namespace {
// One receiver shared by all managers, built on first use and therefore independent of the order
// in which statics are initialized.
std::function<void(const ClientNetworkFlux*)>& fluxReceiver() {
    static std::function<void(const ClientNetworkFlux*)> receiver;
    return receiver;
}
}  // namespace

// An empty function turns the delivery off, since the tick tests the receiver before calling it.
void ZHFCConnectStatus::setNetworkFluxReceiver(std::function<void(const ClientNetworkFlux*)> receiver) {
    fluxReceiver() = std::move(receiver);
}

// Refreshed only while logged in; otherwise the last figures are returned. The pointer leads to
// m_flux itself, whose contents change with later calls and ticks.
const ClientNetworkFlux* ZHFCConnectStatus::getNetworkFlux() {
    if (m_sdbNetWork && linkState() == SDBNetProcessor::kLinkLoggedIn) m_sdbNetWork->getNetworkFlux(&m_flux);
    return &m_flux;
}

// Gives the account as soon as setAccount has run, logged in or not, and a fixed text instead of
// an empty string before that.
std::string ZHFCConnectStatus::getUserID() {
    return m_userID.empty() ? "not logged on" : m_userID;
}

// The last non-zero id is kept, so it can still be read when the network object has gone back to
// 0.
std::string ZHFCConnectStatus::getUserInnerID() {
    if (m_sdbNetWork && m_sdbNetWork->userID() != 0) m_userInnerID = std::to_string(m_sdbNetWork->userID());
    return m_userInnerID;
}

void ZHFCConnectStatus::reportFailure() {
    int32_t code = m_lastErrCode.statusCode;
    std::string text;
    // Tests errCode, not statusCode: 50 there means the text comes with the failure itself and is
    // shown as "(50)" followed by chErrInfo. Listeners still receive statusCode as the code.
    if (m_lastErrCode.errCode == 50)
        text = fmt::format("({}){}", 50, m_lastErrCode.chErrInfo);
    else
        text = LoginFailureText(static_cast<uint32_t>(code), m_lastErrCode.statusInfo);
    if (text.size() > 255) text.resize(255);
    auto listeners = m_receiveNotifyEvents;
    for (auto& item : listeners)
        if (!item.target.expired() && item.onDisconnected) item.onDisconnected(code, text);
}

// One tick of the session. It deals with a recorded failure first, since that may start a connect
// or set the counters, then sees to uploads and answer timeouts, and last acts on the link state.
// In m_autoReconnectingCount, 1 means that the popover is due, and larger values count ticks
// towards a reconnect.
void ZHFCConnectStatus::needsDisplayTime() {
    if (m_loginChannelUser) {
        // The borrowed link is the dialog's to end; what it reports is the dialog's to show.
        m_lastErrCode.flag = 0;
        return;
    }
    if (m_lastErrCode.flag == 1) {
        // Cleared before acting, so one failure is handled once even if connect() leads to
        // another.
        m_lastErrCode.flag = 0;
        m_timeOutCount = 0;
        int32_t code = m_lastErrCode.statusCode;
        // With three eligible servers the count is 1 after the first connect, so the first two
        // failures go on quietly to another server. At the third the count is 3, and the failure
        // is reported.
        if ((code == 50 || code == 20) && m_connectServerCount < m_connectServers &&
            m_connectFromIndex == -1) {
            // Quietly on to the next server.
            connect();
            m_autoReconnectingCount = 0;
        } else {
            reportFailure();
            // Starts a fresh round from a new random place. With three servers this sets 0 or 1,
            // so the next connect() picks 1 or 2. At least two servers are required, or the
            // modulus would be zero.
            if (m_connectFromIndex == -1 && code == 20 && m_connectServers >= 2) {
                m_currentConnectServer = nowMs() % (m_connectServers - 1);
                m_connectServerCount = 0;
            }
            // Makes the link-down case below open the popover, in this same tick if the link is
            // already down.
            m_autoReconnectingCount = 1;
        }
    }
    keepUnjournaled();
    if (!m_sdbNetWork) return;
    checkUploadTimeout();
    // Engines may go while one delivers its failures.
    auto engines = m_queryEngines;
    for (const auto& engine : engines) engine->checkAnswerTimeouts(nowMs());
    switch (m_sdbNetWork->connectStatusFlag()) {
        case SDBNetProcessor::kLinkDown:
            if (m_autoReconnectingCount == 1) {
                m_bAutoPopoverConnectInfo = true;
                auto listeners = m_receiveNotifyEvents;
                for (auto& item : listeners)
                    if (!item.target.expired() && item.popover) item.popover();
                m_autoReconnectingCount = 2;
                m_timeOutCount = 0;
            } else if (m_workingStatus == 1) {
                // Spreads the reconnects: r is 0, 1 or 2. In the tick after the popover the count
                // is 2, so two of the three values connect; one tick later it is 3 and any value
                // does. A count of 0 cannot connect and becomes 1, which brings the popover first.
                int64_t r = nowMs() % 3;
                if (m_autoReconnectingCount > r) {
                    HXLOG("随机1-5秒后自动连接({}, {})", m_autoReconnectingCount, r + 1);
                    connect();
                }
                ++m_autoReconnectingCount;
            }
            break;
        case SDBNetProcessor::kLinkLoggedIn:
            // After a delivery the count restarts at 1: nine ticks bring it to 10 and the tenth
            // delivers again, so the receiver is called every ten ticks.
            if (m_fulxCount < 10) {
                ++m_fulxCount;
            } else {
                m_sdbNetWork->getNetworkFlux(&m_flux);
                m_fulxCount = 1;
                if (fluxReceiver()) fluxReceiver()(&m_flux);
            }
            break;
        case SDBNetProcessor::kLinkConnecting:
        case SDBNetProcessor::kLinkConnected:
        case SDBNetProcessor::kLinkLoginFailed:
        case SDBNetProcessor::kLinkClosed:
            // The old value is compared, so counts 0 to 5 pass and the seventh tick gives the
            // attempt up. Setting m_autoReconnectingCount to 1 brings the popover and then a
            // reconnect once the link is down.
            if (m_timeOutCount++ >= 6) {
                m_autoReconnectingCount = 1;
                disconnectZSDB();
                m_timeOutCount = 0;
            }
            break;
        default:
            break;
    }
}

// ---- listeners ----

void ZHFCConnectStatus::registerConnectNotifyEvent(
    const std::shared_ptr<void>& target, std::function<void()> onConnected,
    std::function<void(int32_t, const std::string&)> onDisconnected, std::function<void()> popover,
    std::function<void()> closePopover) {
    // The target is held weakly, so registering does not keep it alive. The raw pointer beside it
    // serves as the key, which still matches when a target unregisters from its own destructor. A
    // target registered twice is called twice, and one unregister removes both entries.
    m_receiveNotifyEvents.push_back(NotifyItem{target, target.get(), std::move(onConnected),
                                               std::move(onDisconnected), std::move(popover),
                                               std::move(closePopover)});
}

void ZHFCConnectStatus::unRegisterConnectNotifyEvent(const void* target) {
    std::erase_if(m_receiveNotifyEvents, [target](const NotifyItem& item) { return item.key == target; });
}

// ---- engines ----

std::shared_ptr<SDBQueryEngine> ZHFCConnectStatus::createQueryEngine(const std::string& name,
                                                                     const std::string& remark) {
    // Done at the first engine, with the user folder of that moment, and before the engine is
    // created so that it finds the directory set.
    if (!m_cacheFolderCreated) {
        std::filesystem::path folder = userFolderPath() / "cache";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (auto path = CopyCStringFoldingQuotes(folder.string().c_str()))
            SDBQueryEngine::setSQLEngineQueryCacheDir(path->c_str());
        m_cacheFolderCreated = true;
    }
    auto engine = SDBQueryEngine::initWithName(name, remark);
    addQueryEngine(engine);
    return engine;
}

// Returns the engine's channel, or 0 for a null engine or one already registered. Channels start
// at 10, so 0 cannot be mistaken for one.
int32_t ZHFCConnectStatus::addQueryEngine(const std::shared_ptr<SDBQueryEngine>& engine) {
    if (!engine || std::find(m_queryEngines.begin(), m_queryEngines.end(), engine) != m_queryEngines.end())
        return 0;
    int32_t channel = getFreeQueryChannel();
    engine->setChannel(channel);
    m_queryEngines.push_back(engine);
    return channel;
}

// Finds the lowest free number from 10 up: with 10, 11 and 13 in use it gives 12. Channels of
// removed engines are therefore used again. The loop ends because the engines are finite in
// number.
int32_t ZHFCConnectStatus::getFreeQueryChannel() const {
    int32_t candidate = 10;
    for (;;) {
        bool used = false;
        for (auto& engine : m_queryEngines)
            if (engine->channel() == candidate) {
                used = true;
                break;
            }
        if (!used) return candidate;
        ++candidate;
    }
}

int ZHFCConnectStatus::removeQueryEngine(const std::shared_ptr<SDBQueryEngine>& engine) {
    auto it = std::find(m_queryEngines.begin(), m_queryEngines.end(), engine);
    if (it == m_queryEngines.end()) return 0;
    int64_t state = linkState();
    if (m_sdbNetWork && state >= 2 && state <= 4) m_sdbNetWork->closeQuery(*engine);
    // Both containers are keyed by address. An entry left behind could match a new engine
    // allocated at the same place, which would then be skipped as already committed.
    m_committedOnLink.erase(engine.get());
    m_lostOnLink.erase(engine.get());
    engine->destroy();
    // Looked up again, because closing and destroying the engine may have changed the vector and
    // made the first iterator invalid.
    m_queryEngines.erase(std::find(m_queryEngines.begin(), m_queryEngines.end(), engine));
    return 1;
}

// The result does not tell success from failure. What was sent shows in sendLength, which stays
// untouched when the engine is not registered or the link is not ready, so callers should
// initialize it.
int64_t ZHFCConnectStatus::commitQuery(SDBQueryEngine& engine, int64_t* sendLength) {
    bool registered = std::any_of(m_queryEngines.begin(), m_queryEngines.end(),
                                  [&](const auto& e) { return e.get() == &engine; });
    int64_t state = linkState();
    if (registered && m_sdbNetWork && state >= 2 && state <= 4) {
        int64_t sent = 0;
        int64_t rc = m_sdbNetWork->commitQuery(engine, &sent);
        // Waiting for a connection counts as committed too: the query is already held, and a
        // recommit by onConnected would repeat it.
        if (rc == 0 || rc == HalvexBase::INetHalvexClient::kWaitingForVConn) {
            m_committedOnLink.insert(&engine);
            m_lostOnLink.erase(&engine);
        }
        if (sendLength) *sendLength = sent;
    }
    // Callers rely on a non-zero result after a commit.
    return -1;
}

std::shared_ptr<SDBQueryEngine> ZHFCConnectStatus::getQueryEngineAtChannel(int32_t channel) const {
    for (auto& engine : m_queryEngines)
        if (engine->channel() == channel) return engine;
    return nullptr;
}

// The records are cleared before the resets, so a commit made during a reset is still recorded.
void ZHFCConnectStatus::resetAllEngines() {
    m_committedOnLink.clear();
    m_lostOnLink.clear();
    auto engines = m_queryEngines;
    for (auto& engine : engines) engine->resetAllQuery();
}

// After this, the next onConnected recommits the engine instead of passing over it.
void ZHFCConnectStatus::forgetLinkCommit(const SDBQueryEngine& engine) {
    m_committedOnLink.erase(&engine);
}

// Remembers the resource whose connection was lost, in lower case. An engine without a resource is
// merely forgotten, and recommitLostOn will not find it.
void ZHFCConnectStatus::lostLinkCommit(const SDBQueryEngine& engine) {
    forgetLinkCommit(engine);
    std::string lower;
    if (auto resource = engine.getEngineResource();
        resource && HalvexBase::INetHalvexClient::ToLowerCopy(resource->c_str(), &lower))
        m_lostOnLink[&engine] = lower;
}

// The name is compared exactly with the lower-case one stored by lostLinkCommit, so it has to
// arrive in lower case. Engines are collected first and recommitted afterwards, because a recommit
// can change both m_lostOnLink and m_queryEngines.
void ZHFCConnectStatus::recommitLostOn(const std::string& resName) {
    // The handshake that made the connection had the server drop every query group it held on it.
    std::vector<std::shared_ptr<SDBQueryEngine>> lost;
    for (auto& engine : m_queryEngines) {
        auto it = m_lostOnLink.find(engine.get());
        if (it == m_lostOnLink.end() || it->second != resName) continue;
        m_lostOnLink.erase(it);
        if (!CommitsItself(*engine)) lost.push_back(engine);
    }
    for (auto& engine : lost) engine->recommit();
}

// ---- uploads ----

std::filesystem::path ZHFCConnectStatus::userFolderPath() const {
    // An explicit m_userFolder wins over the account's folder; with no account either, "guest" is
    // used.
    return m_userFolder.empty()
               ? platform::DataFolder::userFolder(m_stringAccount.empty() ? "guest" : m_stringAccount)
               : std::filesystem::path(m_userFolder);
}

std::filesystem::path ZHFCConnectStatus::pendingUploadsPath() const {
    return userFolderPath() / kPendingUploadsFile;
}

// Call this each time instead of keeping the reference: when the account or folder changes the
// path, the next call replaces the journal object and the old reference dangles.
UploadJournal& ZHFCConnectStatus::journal() {
    std::filesystem::path path = pendingUploadsPath();
    if (m_journal && m_journal->path() == path) return *m_journal;
    // Key 0 stands for bytes that cannot be restored to a packet.
    auto keyOf = [](const std::vector<uint8_t>& bytes) -> uint64_t {
        auto packet = SDBUpdateDataPacket::restore(bytes.data(), bytes.size());
        return packet ? packet->uploadKey() : 0;
    };
    auto next = std::make_unique<UploadJournal>(path, keyOf);
    // What was kept before any account was known joins the account's file; another account's stays in its
    // own folder for that account's next login (sent under this one, the server would refuse it).
    if (m_journal && (m_journalAccount.empty() || m_journalAccount == m_stringAccount)) {
        std::string error;
        // Entries already in the new file win over old ones with the same key: 7 and 9 there, with
        // 5 and 7 in the old one, give 7, 9, 5. The old file is removed only after the merged one
        // has been written, so a failed write loses nothing.
        std::vector<UploadJournal::Entry> entries = next->pending(&error);
        for (auto& e : m_journal->pending())
            if (std::none_of(entries.begin(), entries.end(), [&](const auto& x) { return x.key == e.key; }))
                entries.push_back(std::move(e));
        if (next->rewrite(entries, &error))
            m_journal->remove();
        else
            HXLOG("pending uploads stay in {}: {}", m_journal->path().string(), error);
    }
    // Replaced after the merge, which still reads the old journal.
    m_journal = std::move(next);
    m_journalAccount = m_stringAccount;
    return *m_journal;
}

// Records in the journal that an upload needs no more sending, whether it was accepted, refused or
// withdrawn, so the next login does not load it again.
void ZHFCConnectStatus::uploadLeft(const SDBUpdateDataPacket& packet) {
    if (!journal().done(packet.uploadKey())) return;
    // Mostly uploads that left: the file is written again with the pending ones.
    std::vector<UploadJournal::Entry> entries;
    for (const auto& p : m_uploadPackets)
        if (p.get() != &packet) entries.push_back({p->uploadKey(), p->save()});
    std::string error;
    if (!journal().rewrite(entries, &error)) HXLOG("{}", error);
}

// Returns how many uploads were added. Calling it again is harmless, since keys already in the
// queue are passed over.
size_t ZHFCConnectStatus::loadPendingUploads() {
    std::string error;
    std::vector<UploadJournal::Entry> entries = journal().pending(&error);
    if (!error.empty()) HXLOG("{}", error);
    std::vector<std::shared_ptr<SDBUpdateDataPacket>> packets;
    for (const UploadJournal::Entry& e : entries) {
        // Those this run queued are there already.
        if (std::any_of(m_uploadPackets.begin(), m_uploadPackets.end(),
                        [&](const auto& p) { return p->uploadKey() == e.key; }))
            continue;
        auto packet = SDBUpdateDataPacket::restore(e.bytes.data(), e.bytes.size());
        // The key is worked out again from the restored packet, so bytes that still parse but no
        // longer match their entry are not sent.
        if (!packet || packet->uploadKey() != e.key) {
            HXLOG("a pending upload in {} is damaged", journal().path().string());
            continue;
        }
        packet->channel = kUploadChannel;
        packets.push_back(std::move(packet));
    }
    // Older than anything queued in this run: they go first, the one in flight (if any) excepted.
    auto at = m_uploadPackets.begin() + (m_uploadInFlight && !m_uploadPackets.empty() ? 1 : 0);
    // With A in flight and B behind it, loading X and Y gives A, X, Y, B; with nothing in flight
    // it gives X, Y, A, B. The head must keep its place because the in-flight members describe
    // whatever is at the front.
    m_uploadPackets.insert(at, packets.begin(), packets.end());
    return packets.size();
}

// Stricter than isOnLine, which accepts any non-zero status in states 2 to 4: here the link must
// be logged in and the status exactly 1.
bool ZHFCConnectStatus::loggedIn() const {
    return m_sdbNetWork && m_sdbNetWork->connectStatusFlag() == SDBNetProcessor::kLinkLoggedIn &&
           m_sdbNetWork->getConnectStatus() == 1;
}

// Queues without sending. It does not look for duplicates, which commitUpload does before calling
// it, and the packet must not be null. The result is 1 even if the journal could not take it.
int64_t ZHFCConnectStatus::addUploadDataPacket(const std::shared_ptr<SDBUpdateDataPacket>& packet) {
    packet->channel = kUploadChannel;
    // In the file before it can be sent: a kill from here on loses it no more.
    std::string error;
    if (!journal().add(packet->uploadKey(), packet->save(), &error)) {
        // Tried again every tick until there is space (and once more at the quit).
        if (m_unjournaled.insert(packet->uploadKey()).second)
            HXLOG("upload {} is kept in memory until there is space: {}", packet->uploadKey(), error);
    }
    m_uploadPackets.push_back(packet);
    return 1;
}

void ZHFCConnectStatus::keepUnjournaled() {
    if (m_unjournaled.empty()) return;
    for (const auto& packet : m_uploadPackets) {
        const uint64_t key = packet->uploadKey();
        if (!m_unjournaled.count(key)) continue;
        // One failed write ends the pass; this upload and those behind it keep their keys for the
        // next tick.
        if (!journal().add(key, packet->save())) return;  // still no space
        m_unjournaled.erase(key);
        HXLOG("upload {} is kept on disk now", key);
    }
    // Those that left meanwhile need it no more.
    std::erase_if(m_unjournaled, [&](uint64_t key) {
        return std::none_of(m_uploadPackets.begin(), m_uploadPackets.end(),
                            [&](const auto& p) { return p->uploadKey() == key; });
    });
}

// The result belongs to the head of the queue, which need not be this packet. A null packet just
// sets the queue going, and one already queued is not added twice.
int64_t ZHFCConnectStatus::commitUpload(const std::shared_ptr<SDBUpdateDataPacket>& packet) {
    if (packet && std::find(m_uploadPackets.begin(), m_uploadPackets.end(), packet) == m_uploadPackets.end())
        addUploadDataPacket(packet);
    return sendNextUpload();
}

// Returns the send result of the head, or 0 when nothing was started. The loop goes round again
// only after failUpload has taken a head out. That callback may itself have started a send, which
// is why the conditions are read anew each time.
int64_t ZHFCConnectStatus::sendNextUpload() {
    // Without a login the queue waits: the next login sends it.
    while (!m_uploadInFlight && !m_uploadPackets.empty() && loggedIn()) {
        std::shared_ptr<SDBUpdateDataPacket> packet = m_uploadPackets.front();
        // Built anew for each send: the rows in full (its last send may have gone over a link that is
        // gone) and the user ids of this login (it may have been made before it).
        if (!packet->buildUploadEngine()) {
            failUpload(packet, "the statement does not parse");
            continue;
        }
        // While an upload is in flight, false means it still waits for its write connection and
        // true means it is on the wire. The answer, disconnect and timeout handlers rely on this
        // difference.
        m_uploadSpent = false;
        // On the disk itself before it goes out.
        std::string error;
        if (!journal().sync(&error)) HXLOG("{}", error);
        int64_t rc = m_sdbNetWork->commitUpload(*packet);
        HXLOG("upload : {}, {}", packet->uploadID, rc);
        if (rc == HalvexBase::INetHalvexClient::kWaitingForVConn) {
            // Sent when its write connection exists (onUploadVConnect).
            m_uploadInFlight = true;
            // Set only if no time is running, so the wait for the connection and any resend share
            // one time limit.
            if (m_uploadSince < 0) m_uploadSince = nowMs();
            return rc;
        }
        m_uploadSpent = true;
        if (rc >= 0) {
            m_uploadInFlight = true;
            if (m_uploadSince < 0) m_uploadSince = nowMs();
            return rc;
        }
        // Treated as final: a head kept after one of these would hold up all uploads behind it.
        if (rc == HalvexBase::INetHalvexClient::kNoRequester ||
            rc == HalvexBase::INetHalvexClient::kBadResName ||
            rc == HalvexBase::INetHalvexClient::kNothingToSend) {
            failUpload(packet, fmt::format("the upload could not be sent ({})", rc));
            continue;
        }
        // The link went under the send, or will: the head waits for the next login or the next tick.
        m_uploadSpent = false;
        return 0;
    }
    return 0;
}

// The packet is taken by value because callers pass m_uploadPackets.front(), and a reference to
// that element would not survive the erase.
void ZHFCConnectStatus::failUpload(std::shared_ptr<SDBUpdateDataPacket> packet, const std::string& reason) {
    auto it = std::find(m_uploadPackets.begin(), m_uploadPackets.end(), packet);
    if (it == m_uploadPackets.end()) return;
    // The in-flight members belong to the head; failing a packet further back must leave them
    // alone.
    if (it == m_uploadPackets.begin()) {
        m_uploadInFlight = false;
        m_uploadSpent = false;
        m_uploadSince = -1;
    }
    HXLOG("upload failed : {}, {}", packet->uploadID, reason);
    if (loggedIn()) m_sdbNetWork->closeUpload(*packet);
    // Out of the queue first: a failure callback may commit again.
    m_uploadPackets.erase(it);
    // The journal is updated before the callback, so a commit made there finds queue and file in
    // agreement. The engine is freed last, after the callback has run.
    uploadLeft(*packet);
    packet->uploadFail(reason);
    packet->freeUploadEngine();
}

void ZHFCConnectStatus::onReceiveUploadRespond(int32_t uploadId, int32_t errorCode) {
    HXLOG("upload respond : {}, {}", uploadId, errorCode);
    // Only the head is ever on the wire; an answer for an upload taken out meanwhile matches none.
    if (m_uploadInFlight && m_uploadSpent && !m_uploadPackets.empty() &&
        static_cast<int32_t>(m_uploadPackets.front()->uploadID) == uploadId) {
        // Held by a counted reference, since both branches take the packet out of the queue.
        std::shared_ptr<SDBUpdateDataPacket> packet = m_uploadPackets.front();
        if (errorCode != 0)
            failUpload(packet, fmt::format("the server refused the upload ({})", errorCode));
        else
            removeUploadPacket(packet.get());
    }
    // Runs for an answer that matched nothing as well; it does nothing if a head is still in
    // flight.
    sendNextUpload();
}

// Withdraws a packet without calling its uploadFail, unlike failUpload, and does not start the
// next one. The result is 0 whether or not it was found.
int64_t ZHFCConnectStatus::removeUploadPacket(SDBUpdateDataPacket* packet) {
    auto it = std::find_if(m_uploadPackets.begin(), m_uploadPackets.end(),
                           [packet](const auto& p) { return p.get() == packet; });
    if (it == m_uploadPackets.end()) return 0;
    // Keeps the packet alive past the erase, which may drop the last other reference.
    std::shared_ptr<SDBUpdateDataPacket> keep = *it;
    if (it == m_uploadPackets.begin()) {
        m_uploadInFlight = false;
        m_uploadSpent = false;
        m_uploadSince = -1;
    }
    if (loggedIn()) m_sdbNetWork->closeUpload(*keep);
    m_uploadPackets.erase(it);
    uploadLeft(*keep);
    keep->freeUploadEngine();
    return 0;
}

// Ends because each call removes the head. The journal is told as well, so these uploads do not
// return at the next login.
void ZHFCConnectStatus::removeAllUploadPackets() {
    while (!m_uploadPackets.empty()) removeUploadPacket(m_uploadPackets.front().get());
}

// Queued uploads are given the same kUploadChannel, so asking for that channel yields the head.
std::shared_ptr<SDBUpdateDataPacket> ZHFCConnectStatus::getUploadPacketAtChannel(int64_t channel) const {
    for (const auto& packet : m_uploadPackets)
        if (packet->channel == channel) return packet;
    return nullptr;
}

void ZHFCConnectStatus::onUploadVConnect(int32_t channel) {
    if (channel != kUploadChannel) return;
    // A head already on the wire over another connection waits for its answer.
    if (m_uploadInFlight && m_uploadSpent) return;
    // Lets sendNextUpload take up the head that was waiting for this connection. m_uploadSince
    // stays as it was, so the waiting time still counts.
    m_uploadInFlight = false;
    sendNextUpload();
}

void ZHFCConnectStatus::onUploadVConnectFail(int32_t channel, int32_t code) {
    if (channel != kUploadChannel || m_uploadPackets.empty() || !m_uploadInFlight || m_uploadSpent) return;
    // The server's own refusals of the connection; any other failure (a send that failed, no answer in
    // time, a link that went) says nothing of the upload, which waits for the next attempt.
    const auto refusal = static_cast<uint16_t>(code);
    if (refusal == 10051 || refusal == 10054 || refusal == 11001 || refusal == 65520) {
        failUpload(m_uploadPackets.front(), fmt::format("the write connection was refused ({})", code));
        sendNextUpload();
        return;
    }
    HXLOG("upload {} waits: no write connection ({})", m_uploadPackets.front()->uploadID, code);
    // The head stays in the queue. The next tick sends it again through checkUploadTimeout, with a
    // fresh time limit.
    m_uploadInFlight = false;
    m_uploadSince = -1;
}

// Also the retry for a head that is not in flight, as after a failed send or a missing write
// connection. In that case the time limit is not looked at in this tick.
void ZHFCConnectStatus::checkUploadTimeout() {
    if (!m_uploadInFlight && !m_uploadPackets.empty() && loggedIn()) {
        sendNextUpload();
        return;
    }
    if (!m_uploadInFlight || m_uploadSince < 0 || m_uploadPackets.empty()) return;
    if (nowMs() - m_uploadSince < kUploadTimeoutMs) return;
    // The reason is chosen before failUpload resets m_uploadSpent. Both texts name 30 seconds and
    // have to change along with kUploadTimeoutMs.
    failUpload(m_uploadPackets.front(), m_uploadSpent
                                            ? "no answer to the upload within 30 seconds"
                                            : "no write connection for the upload within 30 seconds");
    sendNextUpload();
}

void ZHFCConnectStatus::onUploadVDisconnect(int32_t channel) {
    // A head still waiting for its connection is left to onUploadVConnectFail. m_uploadSince is
    // not reset, so a connection that keeps dropping still runs into the time limit.
    if (channel != kUploadChannel || !m_uploadInFlight || !m_uploadSpent) return;
    // Its answer cannot come: sent again over a new connection.
    m_uploadInFlight = false;
    sendNextUpload();
}

// ---- query log ----

std::string ZHFCConnectStatus::getLogFileName() const {
    // Worked out from the current folder or account on each call, by the same rule as
    // userFolderPath.
    std::filesystem::path folder =
        m_userFolder.empty()
            ? platform::DataFolder::userFolder(m_stringAccount.empty() ? "guest" : m_stringAccount)
            : std::filesystem::path(m_userFolder);
    return (folder / "sqlQuery.log").string();
}

// Starts with an empty file, since O_TRUNC discards an earlier log. Throughout the log methods, a
// descriptor of -1 means that logging is off.
void ZHFCConnectStatus::startLog() {
    if (m_fptLog != -1) {
        ::close(m_fptLog);
        m_fptLog = -1;
    }
    m_logWriteLenght = 0;
    std::string path = getLogFileName();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    m_fptLog = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    if (m_fptLog == -1) {
        HXLOG("query log {} cannot be opened: {}", path, strerror(errno));
        return;
    }
    if (!m_pchQueryLog) m_pchQueryLog = std::make_unique<std::string>();
    if (!m_pchReceiveLog) m_pchReceiveLog = std::make_unique<std::string>();
    m_pchQueryLog->reserve(kLogBufferSize);
    m_pchReceiveLog->reserve(kLogBufferSize);
    // Switched on after the file is open, so a failed open does not turn on the engine and network
    // logs.
    SDBQueryEngine::openSQLEngineOptimizeLog(true);
    SDBNetProcessor::enableNetworkLog(true);
}

// Deletes the file as well. The buffers are kept, but their getters return null now that the
// descriptor is -1.
void ZHFCConnectStatus::closeLog() {
    if (m_fptLog != -1) ::close(m_fptLog);
    m_fptLog = -1;
    std::error_code ec;
    std::filesystem::remove(getLogFileName(), ec);
    SDBQueryEngine::openSQLEngineOptimizeLog(false);
    SDBNetProcessor::enableNetworkLog(false);
    m_logWriteLenght = 0;
}

void ZHFCConnectStatus::clearLog() {
    if (m_fptLog != -1) ::close(m_fptLog);
    // Opening with O_TRUNC empties the file, and the new descriptor writes from its beginning.
    m_fptLog = ::open(getLogFileName().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    m_logWriteLenght = 0;
}

// Null means that nothing is to be logged, so callers have to test the result.
std::string* ZHFCConnectStatus::getQueryLogBuffer() {
    return m_fptLog != -1 ? m_pchQueryLog.get() : nullptr;
}

std::string* ZHFCConnectStatus::getReceiveLogBuffer() {
    return m_fptLog != -1 ? m_pchReceiveLog.get() : nullptr;
}

void ZHFCConnectStatus::writeLog(const std::string& text) {
    if (m_fptLog == -1 || text.empty()) return;
    // A write may take fewer bytes than asked, so its result is what gets counted; readLog
    // compares this count to see whether anything is new.
    ssize_t n = ::write(m_fptLog, text.data(), text.size());
    if (n > 0) m_logWriteLenght += n;
}

void ZHFCConnectStatus::writeStringLog(const std::string& text) {
    if (m_fptLog == -1 || text.empty()) return;
    // One entry per line, whether or not the text brought its own line end.
    std::string line = text.back() == '\n' ? text : text + '\n';
    if (::write(m_fptLog, line.data(), line.size()) > 0)
        m_logWriteLenght += static_cast<int64_t>(line.size());
}

// Returns the whole file, not just the new part, if the count has changed since the last read.
// After 120 bytes are written and read, both counts are 120, and the next call gives nullopt with
// 120 in length. The length is not filled in when text is returned.
std::optional<std::string> ZHFCConnectStatus::readLog(int64_t* length) {
    if (m_logWriteLenght != m_logReadLenght) {
        int fd = ::open(getLogFileName().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd != -1) {
            // Set once the file is open, so a failed open is tried again at the next call.
            m_logReadLenght = m_logWriteLenght;
            std::string all;
            char buffer[16384];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<size_t>(n));
            ::close(fd);
            return all;
        }
    }
    if (length) *length = m_logWriteLenght;
    return std::nullopt;
}

}  // namespace connection
