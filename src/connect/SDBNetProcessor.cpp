/*
 * Carries the terminal's login, queries and uploads over one platform client and keeps the link
 * state they depend on. Platform events are checked, copied and handed through toMain to the main
 * thread, where the manager supplies the engine or upload of a channel; channel 0 belongs to the
 * login. m_nStatus gates the traffic: -1 drops every incoming packet, 0 lets channel 0 through,
 * and 1 also lets queries and uploads run. So initWithFlux comes first, then connectSDBServer, and
 * commits go out only after onReceiveLoginData has seen the login accepted.
 */
#include "connect/SDBNetProcessor.h"

#include <chrono>
#include <fmt/format.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>

#include "connect/CZHFCNetWork.h"
#include "connect/SDBLoginSession.h"
#include "connect/SDBQueryEngine.h"
#include "connect/SDBUpdateDataPacket.h"
#include "connect/ZHFCConnectStatus.h"
#include "net/ClientConfig.h"
#include "net/TClientCommunationStat.h"
#include "platform/AppLog.h"

namespace connection {

namespace {

// Smallest head accepted: the payload length, the last field read, takes bytes 12 to 15.
constexpr int kHeadSize = 16;
constexpr int kCacheSlots = 100;

// Little-endian, put together byte by byte, so neither alignment nor host order matters: 2C 01 00
// 00 gives 300.
int32_t ReadInt32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

// Copies a text into a fixed field, cut so that the terminator always fits.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace

int64_t SDBNowMicros() {
    // Durations: the monotonic clock.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Wall clock, for the time stamps of the flux records. It can jump when the system time is set, so
// durations use SDBNowMicros.
int64_t SDBNowMillis() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return int64_t{tv.tv_sec} * 1000 + tv.tv_usec / 1000;
}

// The session's actions hold the processor weakly, so a session that outlives it calls into
// nothing. They go to the session installed at this moment; one installed later does not get them
// here. The flux record is zeroed and then given its ring size, because setNetworkFluxUpdate
// writes nothing while that size is 0.
std::shared_ptr<SDBNetProcessor> SDBNetProcessor::initWithFlux(ClientNetworkFlux* flux,
                                                               ZHFCConnectStatus* manager, Poster post) {
    std::shared_ptr<SDBNetProcessor> self(new SDBNetProcessor());
    self->m_flux = flux;
    if (flux) {
        std::memset(flux, 0, sizeof *flux);
        flux->nMaxReceiveItems = kClientNetworkFluxRing;
    }
    self->m_manager = manager;
    self->m_post = std::move(post);
    if (SDBLoginSession* session = SDBLoginSession::instance()) {
        std::weak_ptr<SDBNetProcessor> weak = self;
        session->setSendDataAction([weak](const sendDataParamInfo& info) {
            if (auto p = weak.lock()) p->sendDataWithInfo(info);
        });
        session->setRecvDataAction([weak](const recvDataParamInfo& info) {
            if (auto p = weak.lock()) p->recvDataWithInfo(info);
        });
    }
    return self;
}

SDBNetProcessor::~SDBNetProcessor() {
    // The platform's threads end before the fields they touch.
    if (m_site) {
        m_site->SetDelegate(nullptr);
        m_site.reset();
    }
}

void SDBNetProcessor::setConnectAction(ResultAction connected, ResultAction disconnected) {
    m_connected = std::move(connected);
    m_disconnected = std::move(disconnected);
}

// Runs `fn` through the poster, or at once on the calling thread when there is none. Thanks to the
// weak reference, a posted task that runs after the processor's end does nothing.
void SDBNetProcessor::toMain(std::function<void(SDBNetProcessor&)> fn) {
    std::weak_ptr<SDBNetProcessor> weak = weak_from_this();
    auto task = [weak, fn = std::move(fn)] {
        if (auto self = weak.lock()) fn(*self);
    };
    if (m_post)
        m_post(std::move(task));
    else
        task();
}

void SDBNetProcessor::writeLog(const std::string& text) {
    if (m_manager) m_manager->writeStringLog(text);
}

// The account goes to the session before the connect, since the login request is built as soon as
// the link is up. Texts too long for their field are cut: a host keeps 59 characters. The
// processor must already be held by a shared_ptr, as initWithFlux returns it, or shared_from_this
// throws.
void SDBNetProcessor::connectSDBServer(const std::string& host, int port, const std::string& account,
                                       const std::string& password, int proxyType,
                                       const std::string& proxyAddress, const std::string& proxyUser,
                                       const std::string& proxyPassword) {
    char hostBuffer[60] = {};
    CopyField(hostBuffer, host);
    if (SDBLoginSession* session = SDBLoginSession::instance()) {
        session->setStrLoginName(account);
        session->setStrPassword(password);
    }
    HalvexBase::ProxyRecord proxy{};
    proxy.type = proxyType;
    CopyField(proxy.address, proxyAddress);
    CopyField(proxy.user, proxyUser);
    CopyField(proxy.password, proxyPassword);

    if (m_site) {
        // The platform client is reused: only the server and the proxy change.
        std::string address = fmt::format("{}:{}", hostBuffer, port);
        m_site->SetServerAddress(address.c_str());
        m_site->SetProxy(proxy.type, proxy.address, proxy.user, proxy.password);
    } else {
        auto config = proxyType != 0 ? HalvexBase::CreateProxyClientConfig(hostBuffer, port, &proxy)
                                     : HalvexBase::CreateClientConfig(hostBuffer, port);
        m_site = std::make_unique<CZHFCNetWork>(config, m_options);
    }
    // Before the connect starts, so that no event of the new link is lost.
    m_site->SetDelegate(shared_from_this());
    // Both are set before Connect: the platform's answer can come on another thread, and a later
    // store could overwrite the state it has set.
    m_isSiteOK = true;
    m_linkState = kLinkConnecting;
    if (proxyType != 0)
        HXLOG("connect_debug: connectting {}:{} with proxy: {}......", hostBuffer, port, proxy.address);
    else
        HXLOG("connect_debug: connectting {}:{} ......", hostBuffer, port);
    // Only takes the error text; the outcome arrives through the platform events. The 10 is the
    // timeout in seconds.
    std::string empty;
    m_site->Connect(empty, 10);
    HXLOG("connect_debug: connecting......");
}

// Channel 0 marks the login. While the login resource has no connection the bytes are not kept:
// onVConEvent for channel 0 has the request built again.
void SDBNetProcessor::sendDataWithInfo(const sendDataParamInfo& info) {
    if (!m_site || !m_isSiteOK || !info.data || info.length <= 0) return;
    int sent = 0;
    m_site->SendLoginRequest(0, info.data, info.length, &sent);
}

void SDBNetProcessor::recvDataWithInfo(const recvDataParamInfo& info) {
    if (info.statusCode == 0) {
        if (m_connected) m_connected(info);
        return;
    }
    // A failed login (or an ended session) ends its link before anyone hears of it: nothing may commit
    // over it any more, and a new login starts once the link is down.
    endFailedLogin();
    if (m_disconnected) m_disconnected(info);
}

// Can run twice for one refusal: loginAuthDecode reports it through recvDataWithInfo, and
// onReceiveLoginData then calls again. The second call finds m_endingLogin set or the link already
// down and returns.
void SDBNetProcessor::endFailedLogin() {
    // Ahead of the state check, so commits and incoming packets stop even when the link is not in
    // a state to be ended.
    m_nStatus = -1;
    {
        std::lock_guard<std::mutex> lock(m_linkMutex);
        int64_t state = m_linkState.load();
        if (m_endingLogin || (state != kLinkConnected && state != kLinkLoginFailed && state != kLinkLoggedIn))
            return;
        // The platform's notice of this end is the failure already reported, not a lost link.
        m_endingLogin = true;
        m_linkState = kLinkLoginFailed;
    }
    if (!m_site || !m_isSiteOK) {
        // No platform client to end the link and tell of it.
        std::lock_guard<std::mutex> lock(m_linkMutex);
        m_endingLogin = false;
        m_linkState = kLinkDown;
        return;
    }
    // Called without m_linkMutex: onDisconnect takes it, and a std::mutex must not be locked twice
    // by one thread. The qualified names call exactly these versions, past any override.
    m_site->IHalvexBaseClient::Disconnect();
    m_site->HalvexBase::HalvexClient::Close();
    m_isSiteOK = false;
}

// ---- platform events ----

void SDBNetProcessor::onConnect(int code, const char* text) {
    if (code != 1) {
        onConnectFailed(code, text);
        return;
    }
    m_linkState = kLinkConnected;
    // Link up, login still open: only packets for channel 0 are taken now.
    m_nStatus = 0;
    ++m_totalSendPackets;
    toMain([](SDBNetProcessor& self) {
        HXLOG_AS("SDBNetProcessor", &self, "login.....");
        // A new link holds none of the queries of the old one.
        if (self.m_manager) self.m_manager->resetAllEngines();
        self.sendLoginChannelRequest();
    });
}

void SDBNetProcessor::onConnectFailed(int code, const char* text) {
    m_linkState = kLinkDown;
    onDisconnect(code, text);
}

void SDBNetProcessor::onDisconnect(int code, const char* text) {
    bool endedLogin = false;
    {
        std::lock_guard<std::mutex> lock(m_linkMutex);
        m_nStatus = -1;
        m_linkState = kLinkDown;
        // Read and cleared under one lock, so the mark swallows a single notice and the next loss
        // is reported again.
        endedLogin = m_endingLogin;
        m_endingLogin = false;
    }
    if (endedLogin) {
        HXLOG("connect_debug: the failed login's link is down.");
        return;
    }
    HXLOG("connect_debug: Disconnected.");
    recvDataParamInfo info;
    // 0 becomes 254, 1 becomes 255 and any other code, for instance 7, becomes 50; errCode keeps
    // the platform's number.
    info.statusCode = code == 0 ? 254 : code == 1 ? 255 : 50;
    info.errCode = code;
    std::string t = text ? text : "";
    CopyField(info.statusInfo, t);
    CopyField(info.chErrInfo, t);
    toMain([info](SDBNetProcessor& self) {
        if (self.m_manager) self.m_manager->onDisconnected(info);
    });
}

void SDBNetProcessor::onReceiveData(const char* data, int length) {
    m_totalReceiveDataLen += length;
    ++m_totalReceivePackets;
    if (!data || length < kHeadSize) return;
    auto* p = reinterpret_cast<const uint8_t*>(data);
    // The head size is a signed byte, so 128 and above read as negative and are refused along with
    // sizes below 16. Head and payload must fill the packet exactly, as in 16 + 100 = 116; the sum
    // is taken in 64 bits so that a huge payload length cannot overflow it.
    int headSize = static_cast<int8_t>(p[0]);
    int32_t payload = ReadInt32(p + 12);
    if (headSize < kHeadSize || payload < 0 || int64_t{headSize} + payload != length) return;
    int32_t status = m_nStatus.load();
    if (status == -1) return;
    int32_t channel = ReadInt32(p + 8);
    uint16_t kind = static_cast<uint16_t>(p[2] | p[3] << 8);
    if (channel != 0) {
        if (status == 0) return;
        // The task gets its own copy, because it may run after this call has returned and `data`
        // need not last that long.
        toMain([packet = std::vector<uint8_t>(p, p + length)](SDBNetProcessor& self) {
            self.onReceiveQueryData(packet);
        });
        return;
    }
    if (kind == 2) {
        toMain([packet = std::vector<uint8_t>(p, p + length)](SDBNetProcessor& self) {
            self.onReceiveLoginData(packet);
        });
    } else if (kind == 22 || kind == 24) {
        // Kinds 22 and 24 go to whoever uses the login channel when the task runs; kinds not named
        // here are dropped on channel 0.
        toMain([kind, packet = std::vector<uint8_t>(p, p + length)](SDBNetProcessor& self) {
            self.writeLog("Received register answer.");
            auto* user = self.m_manager ? self.m_manager->loginChannelUser() : nullptr;
            if (user) user->onLoginChannelReply(static_cast<int16_t>(kind), packet);
        });
    }
}

void SDBNetProcessor::onUplodRespond(int uploadId, int errorCode) {
    toMain([uploadId, errorCode](SDBNetProcessor& self) {
        if (self.m_manager) self.m_manager->onReceiveUploadRespond(uploadId, errorCode);
    });
}

void SDBNetProcessor::onVConEvent(int channel) {
    if (channel != 0) {
        toMain([channel](SDBNetProcessor& self) { self.doVConnectEvent(channel); });
        return;
    }
    toMain([](SDBNetProcessor& self) {
        // The first login request was held until the login resource's connection existed.
        self.writeLog("==> VConnect login.");
        self.sendLoginChannelRequest();
    });
}

void SDBNetProcessor::onVConFailEvent(int channel, int errorCode) {
    if (channel != 0) {
        toMain([channel, errorCode](SDBNetProcessor& self) { self.doVConnectFailEvent(channel, errorCode); });
        return;
    }
    toMain([errorCode](SDBNetProcessor& self) {
        self.writeLog(fmt::format("==> VConnectFail login. errorCode={}", errorCode));
    });
}

void SDBNetProcessor::onVConDisConnect(int channel) {
    toMain([channel](SDBNetProcessor& self) { self.doVDisConnectEvent(channel); });
}

void SDBNetProcessor::onVConnMade(bool write, const char* resName) {
    // Write connections carry uploads, which answer for themselves.
    if (write || !resName) return;
    toMain([name = std::string(resName)](SDBNetProcessor& self) {
        if (self.m_manager) self.m_manager->recommitLostOn(name);
    });
}

// ---- main thread ----

void SDBNetProcessor::onReceiveQueryData(const std::vector<uint8_t>& packet) {
    // Recursive, because a commit made on this thread while receiveData runs takes it again in
    // commitQuery.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    int32_t channel = ReadInt32(packet.data() + 8);
    auto engine = m_manager ? m_manager->getQueryEngineAtChannel(channel) : nullptr;
    if (!engine) return;
    // Stamped before decoding, so the total below is the time from the commit to this point:
    // 1,000,000 to 1,250,000 gives 250,000 microseconds.
    engine->performanceCount2 = SDBNowMicros();
    int headSize = static_cast<int8_t>(packet[0]);
    int32_t payload = static_cast<int32_t>(packet.size()) - headSize;
    // Head and length were checked in onReceiveData, so the payload is the rest of the packet. An
    // elapsed time of 0 leaves the last figures as they are.
    int64_t elapsed = engine->receiveData(packet.data() + headSize, payload, m_flux);
    if (elapsed != 0) {
        m_lastEnginTime = static_cast<uint64_t>(elapsed);
        m_lastTotalTime = static_cast<uint64_t>(engine->performanceCount2 - engine->performanceCount1);
        m_lastPacketLength = payload;
        m_lastChannel = channel;
    }
}

// A login channel user known to the manager goes before the session: its doLastReq runs and no
// login request is built here.
void SDBNetProcessor::sendLoginChannelRequest() {
    if (auto* user = m_manager ? m_manager->loginChannelUser() : nullptr) {
        user->doLastReq();
        return;
    }
    if (SDBLoginSession* session = SDBLoginSession::instance()) session->loginAuthEncode();
}

void SDBNetProcessor::onReceiveLoginData(const std::vector<uint8_t>& packet) {
    writeLog("Received login answer.");
    SDBLoginSession* session = SDBLoginSession::instance();
    if (!session) return;
    std::string info;
    // A refusal is reported from inside the decode, which ends the link.
    int status = session->loginAuthDecode(packet.data(), packet.size(), info);
    m_userID = static_cast<uint64_t>(session->getUserID());
    if (status == 1) {
        HXLOG("Connected!");
        m_nStatus = 1;
        m_linkState = kLinkLoggedIn;
    } else {
        HXLOG("Login fail!");
        endFailedLogin();
    }
    // After the state: the downloads commit at once and need the login to be recorded.
    session->loginDataDownload();
}

// The commit that found no connection left this channel waiting; the same engine is committed
// again now that the connection exists.
void SDBNetProcessor::doVConnectEvent(int channel) {
    auto engine = m_manager ? m_manager->getQueryEngineAtChannel(channel) : nullptr;
    if (!engine) {
        // An upload held for its write connection goes out now.
        if (m_manager) m_manager->onUploadVConnect(channel);
        return;
    }
    int64_t sent = 0;
    int64_t rc = commitQuery(*engine, &sent);
    writeLog(fmt::format("==> VConnect recommit: channel={}, ret={}, len={}\n", channel, rc, sent));
    HXLOG("虚拟链接建立成功：{}", channel);
}

// An engine hears of the failure through queryFail; an upload is told only if the manager still
// has its packet.
void SDBNetProcessor::doVConnectFailEvent(int channel, int errorCode) {
    auto engine = m_manager ? m_manager->getQueryEngineAtChannel(channel) : nullptr;
    if (!engine) {
        if (m_manager && m_manager->getUploadPacketAtChannel(channel)) {
            writeLog(fmt::format("==> VConnect fail: channel={}, errorCode={}\n", channel, errorCode));
            m_manager->onUploadVConnectFail(channel, errorCode);
        }
        return;
    }
    if (m_manager) m_manager->forgetLinkCommit(*engine);
    engine->queryFail();
    writeLog(fmt::format("==> VConnect query fail: channel={}, errorCode={}\n", channel, errorCode));
}

void SDBNetProcessor::doVDisConnectEvent(int channel) {
    auto engine = m_manager ? m_manager->getQueryEngineAtChannel(channel) : nullptr;
    if (engine) {
        // Before the reset, so that the manager sees the engine as the loss found it.
        if (m_manager) m_manager->lostLinkCommit(*engine);
        engine->resetAllQuery();
    } else if (m_manager)
        m_manager->onUploadVDisconnect(channel);
}

// ---- requests ----

int64_t SDBNetProcessor::commitQuery(SDBQueryEngine& engine, int64_t* sendLength) {
    *sendLength = 0;
    // Only an accepted login (status 1) lets a commit through. The -100 lies apart from the
    // request results of INetHalvexClient, and `sendLength` is 0 then.
    if (m_nStatus != 1 || !m_site || !m_isSiteOK) {
        writeLog(fmt::format("无效请求:{}", engine.channel()));
        return -100;
    }
    int cache[kCacheSlots + 1];
    std::fill(std::begin(cache), std::end(cache), -1);
    int cacheCount = 0;
    int sent = 0;
    // Taken before the lock, so a wait for it counts in queryCommitTimeTemp.
    int64_t start = SDBNowMicros();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    int rc = m_site->CommitQuery(engine.channel(), engine.getEngineClientGroup(), &sent, cache, &cacheCount);
    engine.queryCommitTimeTemp = SDBNowMicros() - start;
    // While the channel waits for its connection nothing has been sent, so the engine's commit
    // time stays; doVConnectEvent commits again later.
    if (rc != HalvexBase::INetHalvexClient::kWaitingForVConn) {
        if (sent > 0) {
            ++m_totalSendPackets;
            m_totalSendDataLen += sent;
            setNetworkFluxUpdate(kFluxCommit, &engine, sent);
        }
        engine.performanceCount1 = SDBNowMicros();
        if (cacheCount > 0) {
            // At most 100 indexes are used, closed by -1: three hits give the three indexes and
            // then -1.
            cacheCount = std::min(cacheCount, kCacheSlots);
            std::vector<int32_t> indexes(cache, cache + cacheCount);
            indexes.push_back(-1);
            engine.dealWithCacheDataAtIndexs(indexes);
        }
    }
    *sendLength = sent;
    return rc;
}

// Gives back the channel whether or not a close was sent, so the result tells nothing of success.
int64_t SDBNetProcessor::closeQuery(SDBQueryEngine& engine) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_nStatus == 1 && m_site && m_isSiteOK) {
        int sent = 0;
        int rc = m_site->CloseQuery(engine.channel(), engine.getEngineClientGroup(), &sent);
        if (rc >= 0 && sent > 0) {
            setNetworkFluxUpdate(kFluxClose, &engine, sent);
            engine.performanceCount1 = SDBNowMicros();
            ++m_totalSendPackets;
            m_totalSendDataLen += sent;
        }
        writeLog(fmt::format("Close SDBQueryEngine at channel:{}", engine.channel()));
    } else {
        writeLog(fmt::format("Close SDBQueryEngine at channel:{} error :  无效请求", engine.channel()));
    }
    return engine.channel();
}

void SDBNetProcessor::setNetworkFluxUpdate(int8_t kind, const SDBQueryEngine* engine, int64_t length) {
    if (!m_flux || m_flux->nMaxReceiveItems <= 0) return;
    // The running index wraps by the remainder: with 8 slots, index 10 writes slot 2, over the
    // record of index 2.
    ClientNetWorkReceivePacket& e =
        m_flux->receivePackets[m_flux->nLastReceiveIndex % m_flux->nMaxReceiveItems];
    e = ClientNetWorkReceivePacket{};
    e.nChannel = engine ? engine->channel() : 1;
    if (engine) {
        CopyField(e.chEngineName, engine->engineRemark());
        CopyField(e.chChangeFlag, std::string(engine->getChangeFlag()));
    }
    e.iTime = SDBNowMillis();
    e.nUpdate = kind;
    e.nDataLen = static_cast<int32_t>(length);
    ++m_flux->nLastReceiveIndex;
}

int64_t SDBNetProcessor::commitUpload(SDBUpdateDataPacket& packet) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_nStatus != 1 || !m_site || !m_isSiteOK) {
        writeLog(fmt::format("无效请求:{}", packet.channel));
        return kNotLoggedIn;
    }
    int sent = 0;
    int psno = 0;
    int rc = m_site->CommitUpload(static_cast<int>(packet.channel), packet.getUploadEngine(), &sent, m_userID,
                                  &psno, packet.uploadKey());
    // Stays 0 when the request never reached the send, for instance while the upload waits for its
    // write connection.
    packet.uploadID = psno;
    if (rc >= 0 && sent > 0) {
        ++m_totalSendPackets;
        m_totalSendDataLen += sent;
        setNetworkFluxUpdate(kFluxUpload, nullptr, sent);
        writeLog(fmt::format("upload channel={}, len={}", packet.channel, sent));
    }
    return rc;
}

// Returns 0 on every path; whether a close went out shows only in the counters, the flux record
// and the log.
int64_t SDBNetProcessor::closeUpload(SDBUpdateDataPacket& packet) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_nStatus != 1 || !m_site || !m_isSiteOK) return 0;
    int sent = 0;
    int rc = m_site->CloseUpload(static_cast<int>(packet.channel), packet.getUploadEngine(), &sent, m_userID,
                                 nullptr);
    if (rc >= 0 && sent > 0) {
        ++m_totalSendPackets;
        m_totalSendDataLen += sent;
        setNetworkFluxUpdate(kFluxUploadClose, nullptr, sent);
        writeLog(fmt::format("close channel={}, len={}", packet.channel, sent));
    }
    return 0;
}

// Fills the record at most once a second; a call that comes too early returns false and changes
// nothing. The first call passes because m_lastFluxTime is still 0. The record given here also
// becomes the one setNetworkFluxUpdate writes to, so it must stay alive.
bool SDBNetProcessor::getNetworkFlux(ClientNetworkFlux* flux) {
    int64_t now = SDBNowMicros();
    if (m_lastFluxTime != 0 && now - m_lastFluxTime < 1000000) return false;
    if (!flux) return false;
    m_flux = flux;
    const auto& s = *HalvexBase::TClientCommunationStat::getInstance().GetNetworkFlux();
    flux->iCreateTime = s.CreateTime.load();
    flux->iLastActiveSendTime = s.LastActiveTimeOut.load();
    flux->iLastActiveReceiveTime = s.LastActiveTimeIn.load();
    flux->iLowPktTotalSendCount = s.LowPktTotalCountOut.load();
    flux->iLowPktTotalReceiveCount = s.LowPktTotalCountIn.load();
    flux->iLowPktTotalSendSize = s.LowPktTotalSizeOut.load();
    flux->iLowPktTotalReceiveSize = s.LowPktTotalSizeIn.load();
    flux->iPhyHBTotalSendCount = s.PhyHBTotalCountOut.load();
    flux->iPhyHBTotalSendSize = s.PhyHBTotalSizeOut.load();
    flux->iVConnHBTotalSendCount = s.VConnHBTotalCountOut.load();
    flux->iVConnHBTotalReceiveCount = s.VConnHBTotalCountIn.load();
    flux->iVConnHBTotalSendSize = s.VConnHBTotalSizeOut.load();
    flux->iVConnHBTotalReceiveSize = s.VConnHBTotalSizeIn.load();
    flux->iAppPktHeaderTotalSendSize = s.AppPktHeaderTotalSizeOut.load();
    flux->iAppPktHeaderTotalReceiveSize = s.AppPktHeaderTotalSizeIn.load();
    int64_t sendTotal = m_totalSendDataLen, sendPackets = m_totalSendPackets.load();
    int64_t recvTotal = m_totalReceiveDataLen.load(), recvPackets = m_totalReceivePackets.load();
    // Growth since the record was last filled, so it must be worked out before the stored total is
    // replaced: 7,500 now against 5,000 stored gives 2,500. This holds only if the same record is
    // passed each time.
    flux->iAppSend = sendTotal - flux->iAppTotalSend;
    flux->iAppSendPackets = sendPackets - flux->iAppTotalSendPackets;
    flux->iAppTotalSend = sendTotal;
    flux->iAppTotalSendPackets = sendPackets;
    flux->iAppReceive = recvTotal - flux->iAppTotalReceive;
    flux->iAppReceivePackets = recvPackets - flux->iAppTotalReceivePackets;
    flux->iAppTotalReceive = recvTotal;
    flux->iAppTotalReceivePackets = recvPackets;
    flux->iLastEngineElapsedTime = static_cast<int64_t>(m_lastEnginTime);
    flux->iLastQueryElapsedTime = static_cast<int64_t>(m_lastTotalTime);
    flux->iLastPacketSize = m_lastPacketLength;
    flux->iLastChannel = m_lastChannel;
    m_lastFluxTime = now;
    return true;
}

// ---- closing ----

void SDBNetProcessor::onDestroy() {
    // A second call does nothing, as m_isSiteOK is already false. The client object stays, and
    // connectSDBServer can use it again.
    if (!m_site || !m_isSiteOK) return;
    m_site->HalvexBase::HalvexClient::Close();
    m_isSiteOK = false;
    m_linkState = kLinkClosed;
}

// Unlike endFailedLogin this leaves m_endingLogin alone, so a notice of this end goes on to the
// manager.
void SDBNetProcessor::disconnectServer() {
    if (!m_site || !m_isSiteOK) return;
    HXLOG("connect_debug: disconnecting......");
    m_linkState = kLinkClosed;
    m_site->IHalvexBaseClient::Disconnect();
    m_site->HalvexBase::HalvexClient::Close();
    m_isSiteOK = false;
}

void SDBNetProcessor::closeNetwork() {
    if (!m_site) return;
    onDestroy();
    // Set after onDestroy, which would otherwise overwrite it with kLinkClosed.
    m_linkState = kLinkNetworkClosed;
    m_site->IHalvexBaseClient::Close();
    m_site->StopService();
}

// The manager is dropped first: tasks already posted still run while the processor lives, and they
// test m_manager before they use it.
void SDBNetProcessor::shutdown() {
    m_manager = nullptr;
    if (m_site) {
        m_site->SetDelegate(nullptr);
        m_site.reset();
    }
    m_isSiteOK = false;
}

void SDBNetProcessor::enableNetworkLog(bool on) {
    EnablePlatformLog(on);
}

}  // namespace connection
