/*
 * Sends requests over virtual connections and turns the platform's messages into result callbacks.
 * SendMessage works while m_connected is set, which OnConnected does before it reports the link.
 * Answers enter through OnMessage and pushes through OnPushMessage; both drop error packets, wrong
 * types and bodies shorter than a head, then meet in DeliverMessage. That step inflates a
 * compressed payload, so OnReceiveData gets a head followed by plain data. Upload answers leave
 * the path earlier, through OnUploadRespond.
 */
#include "connect/HalvexClientNet.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "connect/ZsdbPacket.h"
#include "net/CMSMessage.h"
#include "net/CMSMessageP81.h"
#include "net/NetLog.h"
#include "net/VConnManager.h"
#include "net/VConnection.h"
#include "tables/TableCodec.h"

namespace HalvexBase {

HalvexClient::HalvexClient(std::shared_ptr<IClientConfig> config) : IHalvexBaseClient(std::move(config)) {}

HalvexClient::HalvexClient(std::shared_ptr<IClientConfig> config, IHalvexBaseClient::Options options)
    : IHalvexBaseClient(std::move(config), std::move(options)) {}

// A derived class may have called Shutdown in its own destructor, as CZHFCNetWork does, so
// Shutdown must bear a second call.
HalvexClient::~HalvexClient() {
    // No platform thread may call into the maps once they start to go.
    Shutdown();
}

// Turns the base's true or false into 0 or -1; the two unnamed numbers have no effect. Success
// does not set m_connected here: that happens in OnConnected.
int HalvexClient::ConnectSyn(std::string& errorText, int, int) {
    if (!IHalvexBaseClient::ConnectSyn(errorText)) {
        HXNET_LOG_ERROR("ConnectSyn Faild: %s", errorText.c_str());
        return -1;
    }
    return 0;
}

int HalvexClient::Connect(std::string& errorText, int timeoutSeconds) {
    if (!IHalvexBaseClient::Connect(errorText, timeoutSeconds)) {
        HXNET_LOG_ERROR("Connect Faild: %s", errorText.c_str());
        return -1;
    }
    return 0;
}

void HalvexClient::Disconnect() {
    // Cleared before the base call, so that a send started during the teardown is refused with
    // kNotConnected.
    m_connected = false;
    IHalvexBaseClient::Disconnect();
}

// The names cross over: this Close ends the connection through the base's CloseConnection, while
// the base's own Close is reached through Stop.
void HalvexClient::Close() {
    m_connected = false;
    IHalvexBaseClient::CloseConnection();
}

void HalvexClient::Stop() {
    m_connected = false;
    IHalvexBaseClient::Close();
}

void HalvexClient::CreateVConnAsync(bool write, uint64_t uid, const char* resName) {
    IHalvexBaseClient::CreateVConnAsync(write, uid, resName);
}

// Gives null when there is no manager, which SendMessage then answers with kNoVConnection.
std::shared_ptr<VConnection> HalvexClient::GetVConnection(uint64_t vconnId) {
    VConnManager* manager = GetVConnManager();
    return manager ? manager->GetVConnection(vconnId) : nullptr;
}

std::shared_ptr<VConnection> HalvexClient::GetVConnectionByResName(bool write, const std::string& resName) {
    VConnManager* manager = GetVConnManager();
    return manager ? manager->GetVConnectionByResName(write ? 1 : 0, resName.c_str()) : nullptr;
}

// Wraps the bytes in a new message and returns the connection's result, where 0 means sent. An
// empty body may come with null data; a negative length, or a positive one without data, is
// refused. The sent length counts the body alone and stays 0 on failure.
int HalvexClient::SendMessage(std::shared_ptr<VConnection>& connection, const char* resName, const void* data,
                              int length, int* sentLength, bool write, int* psnoOut, bool userDefine) {
    if (sentLength) *sentLength = 0;
    if (!m_connected) return kNotConnected;
    if (!connection || length < 0 || (length > 0 && !data)) return kNoVConnection;
    auto message = CMSMessageP81::create();
    // Written before the send, because the answer may arrive on another thread before the call
    // returns. OnMessage reports an upload's result with the number of its answer message, so the
    // caller needs this one to match them. The early returns above leave it untouched.
    if (psnoOut) *psnoOut = static_cast<int>(message->getPSNO());
    if (userDefine) message->setUserDefine(1);
    message->setResName(resName ? resName : "");
    if (write) message->enableUID();
    message->setBody(data, static_cast<uint32_t>(length));
    std::shared_ptr<CMSMessage> sent = message;
    int rc = connection->SendMessage(sent);
    if (rc == 0 && sentLength) *sentLength = length;
    return rc;
}

void HalvexClient::OnVConnEvent(std::shared_ptr<VConnection>&, bool ok, bool write, std::string resName,
                                short code, std::string text) {
    DispatchVConnEvent(ok, write, resName, code, text);
}

void HalvexClient::OnVConnDisconnect(uint64_t vconnId, bool write, std::string) {
    DispatchVConnDisconnect(vconnId, write);
}

void HalvexClient::SetConnectInfo(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_infoMutex);
    m_connectInfo = text;
}

// Returns a copy made under the lock, so the text stays whole if SetConnectInfo runs on another
// thread.
std::string HalvexClient::GetConnectInfo() {
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_connectInfo;
}

void HalvexClient::OnConnected(const ExAddress&, bool) {
    // Set before the callback, so a receiver that sends from inside OnConnect is not refused.
    m_connected = true;
    OnConnect(GetConnectInfo());
}

void HalvexClient::onAsyncConnectTimeout(short code, const char* text) {
    m_connected = false;
    // Widened through uint16_t so that a code with its top bit set is reported as a positive
    // number: -24 becomes 65512.
    OnConnect(static_cast<int>(static_cast<uint16_t>(code)), text ? text : "");
}

void HalvexClient::OnDisconnected(int code, const std::string& text) {
    IHalvexBaseClient::CloseConnection();
    OnDisconnect(code, text);
    ClearPending();
}

// Takes type 0x81 messages. Error packets are logged and go no further, so a caller waiting for
// that answer hears nothing from here.
void HalvexClient::OnMessage(std::shared_ptr<CMSMessage>& message) {
    if (!message) return;
    if (message->isErrorPkt()) {
        int16_t code = 0;
        std::string text;
        message->readErrorInfo(code, text);
        HXNET_LOG_WARN("Rev ErrMsg,errCode:%d,errInfo:%s", code, text.c_str());
        return;
    }
    if (message->getMsgType() != 0x81) {
        HXNET_LOG_ERROR("onMessage Rev ErrMsgType: %d", static_cast<int>(message->getMsgType()));
        return;
    }
    size_t length = 0;
    const auto* body = static_cast<const uint8_t*>(message->getBodyData(&length));
    if (!body || length < connection::kZsdbHeadSize) {
        HXNET_LOG_WARN("onMessage: answer of %zu bytes has no head, dropped", length);
        return;
    }
    int16_t kind = 0;
    // The kind is the 16-bit value at offset 2 of the head, copied out because the body need not
    // be aligned.
    memcpy(&kind, body + 2, sizeof(kind));
    if (kind == connection::kZsdbUploadAnswer) {
        // An upload answer carries its 32-bit result directly behind the head, so four more bytes
        // must be there before it is read.
        if (length < connection::kZsdbHeadSize + 4) {
            HXNET_LOG_WARN("onMessage: upload answer of %zu bytes has no code, dropped", length);
            return;
        }
        int32_t errorCode = 0;
        memcpy(&errorCode, body + connection::kZsdbHeadSize, sizeof(errorCode));
        OnUploadRespond(message->getPSNO(), errorCode);
        return;
    }
    DeliverMessage(body, length);
}

// Makes the same checks as OnMessage but expects type 0x83, and has no branch for upload answers.
void HalvexClient::OnPushMessage(std::shared_ptr<CMSMessage>& message) {
    if (!message) return;
    if (message->isErrorPkt()) {
        int16_t code = 0;
        std::string text;
        message->readErrorInfo(code, text);
        HXNET_LOG_WARN("Rev ErrMsg,errCode:%d,errInfo:%s", code, text.c_str());
        return;
    }
    if (message->getMsgType() != 0x83) {
        HXNET_LOG_ERROR("onPushMessage Rev ErrMsgType: %d", static_cast<int>(message->getMsgType()));
        return;
    }
    size_t length = 0;
    const void* body = message->getBodyData(&length);
    if (!body || length < connection::kZsdbHeadSize) {
        HXNET_LOG_WARN("onPushMessage: push of %zu bytes has no head, dropped", length);
        return;
    }
    DeliverMessage(body, length);
}

// The body must hold at least kZsdbHeadSize bytes, which both callers have checked. The receiver's
// pointer is good during the call only: it is either the message's own body or a block freed on
// return.
void HalvexClient::DeliverMessage(const void* body, size_t length) {
    connection::ZSDB_DataHead head;
    memcpy(&head, body, connection::kZsdbHeadSize);
    if (!connection::ZsdbIsCompressed(head)) {
        OnReceiveData(body, static_cast<unsigned>(length));
        return;
    }
    // The compressed payload is read through the head's sizes: they must lie inside the body.
    if (!connection::ReadZsdbHead(body, length, &head)) {
        HXNET_LOG_ERROR("DeliverMessage: compressed block of %zu bytes with head %d+%d, dropped", length,
                        static_cast<int>(head.headSize), head.nDataLen);
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(body);
    const uint8_t* payload = bytes + head.headSize;
    const auto packed = static_cast<uint32_t>(head.nDataLen);
    // A negative length means the payload announces no usable size; no block is then allocated and
    // the message is dropped below.
    const int64_t inflated = tables::Lz4InflatedLength(payload, packed);
    // The head and the payload inflated behind it in one block, written once: not zeroed first, and
    // not inflated elsewhere to be copied in.
    const size_t headSize = static_cast<size_t>(head.headSize);
    // The nothrow form turns a failed allocation into a dropped message instead of an exception on
    // the platform's thread.
    std::unique_ptr<uint8_t[]> block(
        inflated < 0 ? nullptr : new (std::nothrow) uint8_t[headSize + static_cast<size_t>(inflated)]);
    if (!block || !tables::DecompressDataLz4Into(payload, packed, block.get() + headSize,
                                                 static_cast<uint32_t>(inflated))) {
        HXNET_LOG_ERROR(
            "DeliverMessage: LZ4 payload of %d bytes does not inflate to its announced size, dropped",
            head.nDataLen);
        return;
    }
    // Copies headSize bytes rather than kZsdbHeadSize, so a longer head arrives complete and the
    // payload starts where the head says.
    memcpy(block.get(), bytes, headSize);
    head.nDataLen = static_cast<int32_t>(inflated);
    // Offset 12 is the place of nDataLen in the head and must follow any change to that layout. If
    // 100 packed bytes inflate to 1000, the receiver gets headSize + 1000 bytes with nDataLen
    // 1000; the other head bytes stay as received.
    memcpy(block.get() + 12, &head.nDataLen, sizeof(head.nDataLen));
    OnReceiveData(block.get(), static_cast<unsigned>(headSize + static_cast<size_t>(inflated)));
}

}  // namespace HalvexBase
