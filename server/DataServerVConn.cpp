// The data server's virtual connections: the accept side of the creation handshake, tunnel
// heartbeats and resets, one TSNO series per (resource, client), answers and pushes.
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <lz4.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <future>

#include "DataServer.h"
#include "login/LoginCodec.h"
#include "login/ZECrypt.h"
#include "market/MarketStore.h"
#include "net/CMSMessageBody.h"
#include "net/CMSMessageP81.h"
#include "net/CMSMessageP83.h"
#include "net/InnerMsg.h"
#include "net/NetLog.h"

namespace dataserver {

using namespace HalvexBase;

namespace {

uint64_t VConnIdOf(uint64_t address, uint8_t rwMode, uint32_t resId) {
    return ((address & 0xFFFFFFFFull) << 32) | (uint64_t(rwMode & 1) << 31) | (resId & 0xFFFFFFu);
}

void ReleaseBody(const void*, size_t, void* body) {
    delete static_cast<std::shared_ptr<CMSMessageBody>*>(body);
}

// From this size on a body goes out from the message itself.
constexpr size_t kReferencedBody = 16 * 1024;

// A body built in a vector, held as it is by the message and the output buffer that sends it.
struct VectorBody final : CMSMessageBody {
    explicit VectorBody(std::vector<uint8_t>&& bytes) : held(std::move(bytes)) {
        data = held.data();
        capacity = length = static_cast<uint32_t>(held.size());
        borrowed = true;  // freed with the vector
    }
    std::vector<uint8_t> held;
};

void TakeBody(CMSMessage& message, std::vector<uint8_t>&& body) {
    if (body.size() < kReferencedBody || body.size() > UINT32_MAX) {
        message.setBody(body.data(), static_cast<uint32_t>(body.size()));
        return;
    }
    const auto n = static_cast<uint32_t>(body.size());
    message.shareBody(std::make_shared<VectorBody>(std::move(body)));
    message.updateBodyLen(n);
}

// The end byte behind a body added by reference. Copied, it would take a chain of its own as large as
// that body (libevent sizes a new chain after the last one), a large allocation per frame for one byte.
bool AddEndByte(evbuffer* out) {
    static const uint8_t kEnd = kFrameEndByte;
    return evbuffer_add_reference(out, &kEnd, 1, nullptr, nullptr) == 0;
}

// A frame is copied into the output buffer, which packs small frames together; a large body goes by
// reference, not copied. A chain of its own for every small frame (libevent gives each at least 1 KiB)
// would make the queued answers of a link that does not read hold far more than their bytes.
bool WriteFrame(bufferevent* bev, CMSMessage& message) {
    message.toNetOrder();
    void* bytes = nullptr;
    size_t length = 0;
    size_t bodyLength = 0;
    const void* body = message.getBodyData(&bodyLength);
    evbuffer* out = bufferevent_get_output(bev);
    const bool referenced = body && bodyLength >= kReferencedBody && message.getBody();
    const bool serialized =
        referenced ? message.SerializeHead(&bytes, &length) : message.SerializeMessage(&bytes, &length);
    const bool copied = serialized && evbuffer_add(out, bytes, length) == 0;
    free(bytes);
    if (!copied || !referenced) return copied;
    auto* keep = new std::shared_ptr<CMSMessageBody>(message.getBody());
    if (evbuffer_add_reference(out, body, bodyLength, ReleaseBody, keep) != 0) {
        delete keep;
        return false;
    }
    return AddEndByte(out);
}

// The length of a framed block as a message body; false when no frame can carry it.
bool BodyLength(const DataServer::FramedBlock& block, uint32_t* length) {
    if (block.size() > UINT32_MAX - 1024) return false;
    *length = static_cast<uint32_t>(block.size());
    return true;
}

void ReleaseOwner(const void*, size_t, void* owner) {
    delete static_cast<std::shared_ptr<const void>*>(owner);
}

// A frame whose body is `own` and then `tail`, which goes into the output by reference (held until
// written): only the head and `own` are copied. The message's lengths count both already (BodyLength).
bool WriteFrameWithTail(bufferevent* bev, CMSMessage& message, const std::vector<uint8_t>& own,
                        const uint8_t* tail, size_t tailLength, const std::shared_ptr<const void>& owner) {
    message.toNetOrder();
    void* bytes = nullptr;
    size_t length = 0;
    evbuffer* out = bufferevent_get_output(bev);
    const bool copied = message.SerializeHead(&bytes, &length) && evbuffer_add(out, bytes, length) == 0 &&
                        evbuffer_add(out, own.data(), own.size()) == 0;
    free(bytes);
    if (!copied) return false;
    auto* keep = new std::shared_ptr<const void>(owner);
    if (evbuffer_add_reference(out, tail, tailLength, ReleaseOwner, keep) != 0) {
        delete keep;
        return false;
    }
    return AddEndByte(out);
}

// 32 letters and digits, a letter first: the user-info query puts the id in unquoted, where a leading
// digit would read as a number ("12e4...").
std::string HexSession(uint64_t counter, uint64_t client) {
    std::string id = login::ZECrypt::md5Hex(std::to_string(counter) + ":" + std::to_string(client) + ":" +
                                            std::to_string(time(nullptr)));
    if (!id.empty()) id[0] = static_cast<char>('g' + (static_cast<unsigned char>(id[0]) % 20));
    return id;
}

// A login name for the log: control bytes (a NUL among them) shown as '?'.
std::string Printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return text;
}

}  // namespace

void DataServer::wakecb(int, short, void* arg) {
    auto* self = static_cast<DataServer*>(arg);
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(self->m_postMutex);
        work.swap(self->m_posted);
    }
    for (auto& fn : work) fn();
}

bool DataServer::post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(m_postMutex);
    if (!m_wake) return false;
    m_posted.push_back(std::move(fn));
    event_active(m_wake, EV_READ, 0);
    return true;
}

void DataServer::runInLoop(const std::function<void()>& fn) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    bool posted = post([fn, done] {
        fn();
        done->set_value();
    });
    if (posted) finished.wait();
}

void DataServer::push(const std::string& resName, std::vector<uint8_t> body) {
    post([this, resName, body = std::move(body)] { sendPushes(resName, body); });
}

void DataServer::resetTunnels() {
    runInLoop([this] {
        for (auto& [id, client] : m_clients) {
            if (!client->vconns.empty()) resetTunnel(*client);
        }
    });
}

void DataServer::dropClients() {
    runInLoop([this] {
        std::vector<uint64_t> ids;
        for (auto& [id, client] : m_clients) ids.push_back(id);
        for (uint64_t id : ids) closeClient(id, "dropped");
    });
}

void DataServer::countVConns(long delta) {
    // Loop thread only: a plain read and store, no walk over the clients.
    m_vconnCount.store(
        static_cast<size_t>(static_cast<long>(m_vconnCount.load(std::memory_order_relaxed)) + delta),
        std::memory_order_relaxed);
}

std::vector<uint8_t> DataServer::PackAnswer(const uint8_t* body, size_t length, bool* compressed) {
    if (compressed) *compressed = false;
    std::vector<uint8_t> out(body, body + length);
    login::DataHead head;
    if (!login::ReadDataHead(body, length, head) || (head.flags & 1)) return out;
    size_t payload = static_cast<size_t>(head.dataLen);
    if (payload < kCompressFrom || payload > static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) return out;
    std::vector<uint8_t> packed(4 + static_cast<size_t>(LZ4_compressBound(static_cast<int>(payload))));
    uint32_t original = static_cast<uint32_t>(payload);
    memcpy(packed.data(), &original, 4);
    int n = LZ4_compress_default(reinterpret_cast<const char*>(body + head.headSize),
                                 reinterpret_cast<char*>(packed.data() + 4), static_cast<int>(payload),
                                 static_cast<int>(packed.size() - 4));
    if (n <= 0 || static_cast<size_t>(n) + 4 >= payload) return out;
    head.flags |= 1;
    head.dataLen = n + 4;
    out.assign(head.headSize, 0);
    memcpy(out.data(), body, head.headSize);
    login::WriteDataHead(out.data(), head);
    out.insert(out.end(), packed.begin(), packed.begin() + n + 4);
    if (compressed) *compressed = true;
    return out;
}

bool DataServer::writeP81(ServerClient& client, CMSMessage& message) {
    std::string error;
    if (!static_cast<CMSMessageP81&>(message).toInt32AddrHeader(error)) {
        HXNET_LOG_ERROR("dataserver: %s", error.c_str());
        return false;
    }
    return WriteFrame(client.bev, message);
}

void DataServer::onVConnMessage(ServerClient& client, uint8_t* frame, uint32_t length) {
    L2PacketHeaderInt32 l2;
    memcpy(&l2, frame, sizeof(l2));
    ToHost(l2);
    P81Header h;
    memcpy(&h, frame + kL2Int32AddrLen, sizeof(h));
    ToHost(h);
    uint32_t varLen = h.resNameLen + h.bsidLen + (tt::bit(h.transferType, tt::kRWModeBit) ? 8u : 0u);
    uint32_t bodyStart = static_cast<uint32_t>(kL2Int32AddrLen) + h.headerLen;
    if (bodyStart + 1 > length) return;  // the parser has checked the layout; this keeps it honest
    uint32_t bodyLen = length - bodyStart - 1;
    auto message = std::make_shared<CMSMessageP81>(
        WidenToInt64(l2), h, frame + kL2Int32AddrLen + kP81HeaderLen, varLen, frame + bodyStart, bodyLen);
    // The link's own address is the truth about who sent it.
    message->setSrcAddr(client.address);
    try {
        if (message->isVConnCntlPkt()) {
            onControl(client, message);
        } else if (message->getPacketType() == PktRequest) {
            onRequest(client, message);
        }
    } catch (const std::exception& e) {
        // Whatever a client sends, the server stays up for the others.
        HXNET_LOG_ERROR("dataserver: a message from %s could not be handled: %s", client.peer.c_str(),
                        e.what());
    }
}

void DataServer::onControl(ServerClient& client, const std::shared_ptr<CMSMessage>& message) {
    std::string resName;
    message->getResName(resName);
    message->seekBody(false);
    if (!message->isVConnRequest()) {
        // The client has no tunnel to us any more: ours goes too.
        if (message->isErrorPkt() || message->isResetVConnPkt()) {
            countVConns(-static_cast<long>(client.vconns.size()));
            client.dropVConns();
        }
        return;
    }
    uint8_t kind = 0xFF;
    message->readUInt8(kind);
    if (message->isFail()) kind = 0xFF;
    if (kind == 1) {
        ++m_stats.tunnelHeartbeats;
        if (!client.vconns.empty()) {
            client.lastTunnelReceived = now();
            return;
        }
        if (auto reply = message->makeVConnNotExistReply()) {
            reply->setSrcAddr(m_options.serviceAddress);
            writeP81(client, *reply);
        }
        return;
    }
    if (kind != 0) {
        HXNET_LOG_WARN("dataserver: unknown handshake version %d for %s from %s", kind, resName.c_str(),
                       client.peer.c_str());
        if (auto reply = message->makeErrorReply(-16, "protocal unsupport")) {
            reply->setSrcAddr(m_options.serviceAddress);
            writeP81(client, *reply);
        }
        return;
    }
    if (m_options.silentResources.count(resName)) return;
    auto refused = m_options.refusedResources.find(resName);
    if (refused != m_options.refusedResources.end()) {
        const auto& r = refused->second;
        if (auto reply = message->makeErrorReply(r.code, r.text.c_str())) {
            uint16_t code = static_cast<uint16_t>(r.code);
            if (code == 10051 || code == 11001) reply->writeUInt8(r.tunnelFlag);
            reply->setSrcAddr(m_options.serviceAddress);
            writeP81(client, *reply);
        }
        return;
    }
    ServerClient::VConn vconn;
    vconn.resName = resName;
    vconn.resId = message->getTempResNameID() & 0xFFFFFFu;
    vconn.rwMode = message->hasUID() ? 1 : 0;
    vconn.uid = message->getUID();
    uint64_t id = VConnIdOf(client.address, vconn.rwMode, vconn.resId);
    const bool fresh = !client.vconns.count(id);
    // Without the market nothing waits for a login, and so neither does this limit.
    const size_t limit = client.loggedIn || !m_market ? m_options.maxVConns : m_options.maxVConnsBeforeLogin;
    if (fresh && client.vconns.size() >= limit) {
        // Each one is kept until the link ends: their number is what the link may cost.
        ++m_stats.vconnsRefused;
        warnLimited(7, "dataserver: " + client.peer + " asks for more than " + std::to_string(limit) +
                           " virtual connections" + (client.loggedIn ? "" : " before a login") + "; refused");
        if (auto reply = message->makeErrorReply(kVConnRefused, "too many virtual connections")) {
            reply->writeUInt8(0);
            reply->setSrcAddr(m_options.serviceAddress);
            writeP81(client, *reply);
        }
        return;
    }
    if (client.vconns.empty()) {
        client.lastTunnelReceived = now();
        client.lastTunnelHeartbeatSent = now();
    }
    client.vconns[id] = vconn;
    if (fresh) countVConns(1);
    for (auto it = client.uploads.begin(); it != client.uploads.end();)
        it = it->first.first == id ? client.uploads.erase(it) : std::next(it);
    // A connection made again starts its query groups afresh.
    for (auto it = client.groups.begin(); it != client.groups.end();)
        it = it->first.first == id ? client.groups.erase(it) : std::next(it);
    // The client starts the key afresh when it gets the answer: the series starts again too.
    client.lastTsno[vconn.resId] = 0;
    ++m_stats.vconnsAccepted;
    auto answer = message->createReply();
    answer->setSrcAddr(m_options.serviceAddress);
    answer->clearTCPFlag();
    answer->writeUInt8(0).writeUInt32(0).writeUInt32(0);
    writeP81(client, *answer);
}

void DataServer::onRequest(ServerClient& client, const std::shared_ptr<CMSMessage>& message) {
    ++m_stats.requests;
    uint8_t rwMode = message->hasUID() ? 1 : 0;
    uint32_t resId = message->getTempResNameID() & 0xFFFFFFu;
    auto it = client.vconns.find(VConnIdOf(client.address, rwMode, resId));
    if (it == client.vconns.end()) {
        if (auto reply = message->makeVConnNotExistReply()) {
            reply->setSrcAddr(m_options.serviceAddress);
            writeP81(client, *reply);
        }
        return;
    }
    if (client.loggedIn) {
        touch(client);
    } else if (m_market && ++client.requestsBeforeLogin > m_options.maxRequestsBeforeLogin) {
        // Queries and uploads wait for a login, which takes a request or two: a link that keeps asking
        // without one only costs the server.
        ++m_stats.closedBeforeLogin;
        warnLimited(8, "dataserver: " + client.peer + " sent more than " +
                           std::to_string(m_options.maxRequestsBeforeLogin) +
                           " requests without a login; closed");
        client.closing = "too many requests before a login";
        return;
    }
    if (m_options.unansweredResources.count(it->second.resName)) return;
    size_t length = 0;
    auto* body = static_cast<const uint8_t*>(message->getBodyData(&length));
    if (it->second.resName == kLoginResource) {
        onLoginRequest(client, message, body, length);
        return;
    }
    if (m_market && client.userId == 0) {
        // Nothing but the login before a login: no query runs, no upload is applied.
        ++m_stats.beforeLogin;
        warnLimited(9, std::string("dataserver: ") + (it->second.rwMode ? "upload" : "query") +
                           " request on " + Printable(it->second.resName) + " from " + client.peer +
                           " before a login refused");
        if (it->second.rwMode == 1) sendUploadCode(client, message, body, length, kUploadNotPermitted);
        return;
    }
    if (m_market && it->second.rwMode == 1) {
        onUploadRequest(client, message, it->first, body, length);
        return;
    }
    // With the market on, every read connection but the login's is a query connection.
    if (m_options.queryResources.count(it->second.resName) || (m_market && it->second.rwMode == 0)) {
        onQueryRequest(client, message, it->first, body, length);
        return;
    }
    bool compressed = false;
    std::vector<uint8_t> answer = PackAnswer(body, length, &compressed);
    if (compressed) ++m_stats.compressedAnswers;
    sendAnswer(client, message, std::move(answer));
}

int64_t DataServer::nowMs() const {
    if (m_options.loginClockMs) return m_options.loginClockMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void DataServer::onLoginRequest(ServerClient& client, const std::shared_ptr<CMSMessage>& message,
                                const uint8_t* body, size_t length) {
    const int16_t type = login::PacketTypeOf(body, length);
    if (type == login::kVerifyCodeRequestType || type == login::kRegisterRequestType) {
        onSignUpRequest(client, message, body, length, type);
        return;
    }
    if (client.loginWaiting) {
        // One attempt of a link waits at a time; one more is answered at once, unchecked.
        ++m_stats.loginsTurnedAway;
        sendAnswer(client, message, LoginRefusal(kLoginTryLater, "上一次登录尚未完成，请稍后再试"));
        return;
    }
    const int64_t t = nowMs();
    login::LoginRequestFields request;
    std::string error;
    // A link logged in to the account, or a machine holding a token the account's right login gave, passes; anyone else
    // shares the account's cap, checked or not: beyond it even a right password learns nothing.
    if (login::DecodeLoginRequest(body, length, request, error) &&
        !(client.userId != 0 && client.loginName == request.loginName) &&
        !m_logins.knownMachineToken(request.loginName, request.machineToken) &&
        !m_throttle.admit(request.loginName, t)) {
        ++m_stats.loginsTurnedAway;
        ++m_stats.loginsCapped;
        warnLimited(16, "dataserver: too many login attempts on '" + Printable(request.loginName) +
                            "' from machines it never logged in from; " + client.peer + " is told to retry");
        sendAnswer(client, message, LoginRefusal(kLoginTryLater, "该帐户登录尝试过多，请稍后再试"));
        return;
    }
    const int64_t at = m_throttle.checkAt(client.loginFailures, t);
    if (at <= t) {
        checkLogin(client, message, body, length, true);
        return;
    }
    // The link failed before: its attempt is checked when its turn comes; the loop serves everyone
    // else meanwhile.
    if (!holdLogin(client, message, std::vector<uint8_t>(body, body + length), false, at)) {
        ++m_stats.loginsTurnedAway;
        warnLimited(
            10, "dataserver: too many login attempts wait their turn; " + client.peer + " is told to retry");
        sendAnswer(client, message, LoginRefusal(kLoginTryLater, "登录请求过多，请稍后再试"));
    }
}

bool DataServer::holdLogin(ServerClient& client, const std::shared_ptr<CMSMessage>& message,
                           std::vector<uint8_t> body, bool answer, int64_t atMs) {
    if (m_pendingLogins.size() >= m_options.maxPendingLogins) return false;
    ++m_stats.loginsDelayed;
    PendingLogin& pending = m_pendingLogins.emplace_back();
    pending.place = std::prev(m_pendingLogins.end());
    pending.server = this;
    pending.clientId = client.id;
    pending.message = message;
    pending.body = std::move(body);
    pending.answer = answer;
    pending.timer = evtimer_new(m_base, &DataServer::pendingLogincb, &pending);
    client.loginWaiting = true;
    const int64_t wait = std::max<int64_t>(atMs - nowMs(), 0);
    timeval tv{static_cast<time_t>(wait / 1000), static_cast<suseconds_t>((wait % 1000) * 1000)};
    // The loop's time is cached from the start of this turn, which on a busy machine can lie well
    // before now: the wait would end early.
    event_base_update_cache_time(m_base);
    evtimer_add(pending.timer, &tv);
    return true;
}

void DataServer::pendingLogincb(int, short, void* arg) {
    auto* pending = static_cast<PendingLogin*>(arg);
    DataServer* self = pending->server;
    auto it = self->m_clients.find(pending->clientId);
    if (it != self->m_clients.end()) {
        ServerClient& client = *it->second;
        client.loginWaiting = false;
        if (pending->answer)
            self->sendAnswer(client, pending->message, pending->body);
        else
            // Its wait was the delay: a wrong password is answered now.
            self->checkLogin(client, pending->message, pending->body.data(), pending->body.size(), false);
    }
    event_free(pending->timer);
    self->m_pendingLogins.erase(pending->place);
}

void DataServer::onSignUpRequest(ServerClient& client, const std::shared_ptr<CMSMessage>& message,
                                 const uint8_t* body, size_t length, int16_t type) {
    const int16_t replyType =
        type == login::kVerifyCodeRequestType ? login::kVerifyCodeReplyType : login::kRegisterReplyType;
    const int64_t t = nowMs();
    // Wrong codes count as failed logins of the link: guessing slows down the same way.
    if (client.loginWaiting || m_throttle.checkAt(client.loginFailures, t) > t) {
        ++m_stats.loginsTurnedAway;
        sendAnswer(client, message, login::EncodeRegisterReply(replyType, 0, "请求过于频繁，请稍后再试"));
        return;
    }
    std::string error;
    SignUpService::Reply reply;
    std::string account;
    if (type == login::kVerifyCodeRequestType) {
        if (!login::DecodeVerifyCodeRequest(body, length, account, error)) reply = {0, "请求格式不正确"};
        else reply = m_signUps.requestCode(account, t);
    } else {
        login::RegisterFields fields;
        if (!login::DecodeRegisterRequest(body, length, fields, error)) {
            reply = {0, "请求格式不正确"};
        } else {
            account = fields.mobile;
            reply = m_signUps.registerUser(fields, t, m_logins);
            if (reply.code == 1) m_throttle.succeeded(account, client.loginFailures);
            else m_throttle.failed(account, client.loginFailures, t);
        }
    }
    if (!error.empty())
        warnLimited(11, "dataserver: bad sign-up request from " + client.peer + ": " + error);
    sendAnswer(client, message, login::EncodeRegisterReply(replyType, reply.code, reply.message));
}

std::vector<uint8_t> DataServer::LoginRefusal(int32_t code, const char* text) {
    login::LoginAnswer answer;
    answer.code = code;
    return login::EncodeLoginAnswer(answer, login::Utf8ToGb18030(text ? text : LoginRefusalText(code)));
}

void DataServer::checkLogin(ServerClient& client, const std::shared_ptr<CMSMessage>& message,
                            const uint8_t* body, size_t length, bool mayWait) {
    ++m_stats.logins;
    login::LoginRequestFields request;
    std::string error;
    if (!login::DecodeLoginRequest(body, length, request, error)) {
        warnLimited(11, "dataserver: bad login request from " + client.peer + ": " + error);
        sendAnswer(client, message, LoginRefusal(LoginStore::kUnknownError));
        return;
    }
    login::LoginAnswer answer;
    int32_t userId = 0;
    answer.code = m_logins.check(request.loginName, request.passwordMD5, userId);
    answer.userID = userId;
    HXNET_LOG_INFO("dataserver: login of '%s' from %s: %d", Printable(request.loginName).c_str(),
                   client.peer.c_str(), answer.code);
    const int64_t t = nowMs();
    if (answer.code != 0) {
        // The account's earlier failures hold this answer back, from whatever link it came.
        const int64_t at =
            mayWait ? m_throttle.answerAt(request.loginName, client.loginFailures, false, t) : t;
        m_throttle.failed(request.loginName, client.loginFailures, t);
        std::vector<uint8_t> refusal = LoginRefusal(answer.code);
        if (at > t && holdLogin(client, message, refusal, true, at)) return;
        sendAnswer(client, message, refusal);
        return;
    }
    m_throttle.succeeded(request.loginName, client.loginFailures);
    // Its next logins with this token pass the account's cap.
    answer.extraText = m_logins.issueMachineToken(request.loginName, time(nullptr));
    if (answer.extraText.empty())
        warnLimited(17, "dataserver: can't give the login from " + client.peer + " a machine token");
    if (client.userId != answer.userID) client.viewer.sessions.clear();  // another user on this link
    loggedIn(client, answer.userID);
    client.loginName = request.loginName;
    client.viewer.userId = answer.userID;
    answer.sessionID = HexSession(m_nextSession++, client.id);
    client.parser->MaxPacketLen = m_options.maxFrame;
    if (m_market) {
        // The post-login queries look the session up by this id.
        MarketStore::SessionRow row;
        row.sessionId = answer.sessionID;
        row.userId = answer.userID;
        row.loginName = request.loginName;
        row.retCode = "0";
        std::string sessionError;
        if (m_market->addSession(row, sessionError)) {
            client.sessions.push_back(row.sessionId);
            client.viewer.sessions.push_back(row.sessionId);
        } else {
            HXNET_LOG_WARN("dataserver: can't register the session of %s: %s", client.peer.c_str(),
                           sessionError.c_str());
        }
    }
    answer.serverIP = endpoint();
    answer.lowestLegalVersion = m_options.lowestLegalVersion;
    sendAnswer(client, message, login::EncodeLoginAnswer(answer, ""));
}

void DataServer::sendAnswer(ServerClient& client, const std::shared_ptr<CMSMessage>& request,
                            std::vector<uint8_t> body) {
    auto answer = request->createReply();
    answer->setSrcAddr(m_options.serviceAddress);
    answer->clearTCPFlag();
    answer->setSequenceMsg(true);
    answer->setTSNO(++client.lastTsno[request->getTempResNameID() & 0xFFFFFFu]);
    TakeBody(*answer, std::move(body));
    writeP81(client, *answer);
}

void DataServer::sendAnswer(ServerClient& client, const std::shared_ptr<CMSMessage>& request, FramedBlock body) {
    if (!body.tail) return sendAnswer(client, request, std::move(body.own));
    uint32_t length = 0;
    if (!BodyLength(body, &length)) return;
    auto answer = request->createReply();
    answer->setSrcAddr(m_options.serviceAddress);
    answer->clearTCPFlag();
    answer->setSequenceMsg(true);
    answer->setTSNO(++client.lastTsno[request->getTempResNameID() & 0xFFFFFFu]);
    // The lengths before the header is narrowed, which counts them again.
    answer->updateBodyLen(length);
    std::string error;
    if (!static_cast<CMSMessageP81&>(*answer).toInt32AddrHeader(error)) {
        HXNET_LOG_ERROR("dataserver: %s", error.c_str());
        return;
    }
    WriteFrameWithTail(client.bev, *answer, body.own, body.tail, body.tailLength, body.owner);
}

void DataServer::sendPushes(const std::string& resName, const std::vector<uint8_t>& body) {
    for (auto& [id, client] : m_clients) {
        for (auto& [vid, vconn] : client->vconns) {
            if (vconn.resName != resName || vconn.rwMode != 0) continue;
            sendPush(*client, vconn, body);
        }
    }
}

bool DataServer::sendPush(ServerClient& client, const ServerClient::VConn& vconn, std::vector<uint8_t> body) {
    FramedBlock framed;
    framed.own = std::move(body);
    return sendPush(client, vconn, std::move(framed));
}

bool DataServer::sendPush(ServerClient& client, const ServerClient::VConn& vconn, FramedBlock body) {
    CMSMessageP83 push;
    push.setSrcAddr(m_options.serviceAddress);
    push.setPSNO(nextPSNO());
    push.setTempResNameID((0x83u << 24) | vconn.resId);
    push.setTSNO(++client.lastTsno[vconn.resId]);
    bool written = false;
    uint32_t length = 0;
    if (body.tail) {
        if (!BodyLength(body, &length)) return false;
        push.updateBodyLen(length);
        written = WriteFrameWithTail(client.bev, push, body.own, body.tail, body.tailLength, body.owner);
        m_stats.referencedPushes += written;
    } else {
        TakeBody(push, std::move(body.own));
        written = WriteFrame(client.bev, push);
    }
    if (!written) return false;
    ++m_stats.pushes;
    return true;
}

void DataServer::sendTunnelHeartbeat(ServerClient& client) {
    auto heartbeat = CMSMessageP81::createCntl();
    heartbeat->setSrcAddr(m_options.serviceAddress);
    heartbeat->setDestAddr(client.address);
    heartbeat->writeUInt8(1);
    if (writeP81(client, *heartbeat)) {
        client.lastTunnelHeartbeatSent = now();
        ++m_stats.tunnelHeartbeatsSent;
    }
}

void DataServer::resetTunnel(ServerClient& client) {
    // A reset looks like the answer to a heartbeat of a tunnel we do not know.
    auto probe = CMSMessageP81::createCntl();
    probe->setSrcAddr(client.address);
    probe->setDestAddr(m_options.serviceAddress);
    if (auto reset = probe->makeVConnNotExistReply()) writeP81(client, *reset);
    countVConns(-static_cast<long>(client.vconns.size()));
    client.dropVConns();
}

}  // namespace dataserver
