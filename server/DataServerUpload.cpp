// The data server's upload service: commits of upload engines over write-mode virtual connections,
// applied to the users' own tables in one transaction each and answered with their result code.
#include <cstring>

#include "DataServer.h"
#include "login/LoginCodec.h"
#include "market/UserTables.h"
#include "net/CMSMessage.h"
#include "net/NetLog.h"
#include "tables/TableCodec.h"

namespace dataserver {

namespace {

constexpr int16_t kUploadCommit = 5;
constexpr int16_t kUploadAnswer = 6;
constexpr int16_t kClose = 9;

}  // namespace

void DataServer::onUploadRequest(ServerClient& client, const std::shared_ptr<HalvexBase::CMSMessage>& message,
                                 uint64_t vconnId, const uint8_t* body, size_t length) {
    login::DataHead head;
    if (!login::ReadDataHead(body, length, head)) {
        ++m_stats.uploadsRefused;
        HXNET_LOG_WARN("dataserver: upload of %zu bytes without a head from %s", length, client.peer.c_str());
        return;
    }
    auto key = std::make_pair(vconnId, head.channel);
    if (head.packetType == kClose) {
        client.uploads.erase(key);
        return;
    }
    int32_t code = kUploadOk;
    std::string error;
    if (head.packetType != kUploadCommit) {
        code = kUploadMalformed;
        error = "request kind " + std::to_string(head.packetType) + " on a write connection";
    } else {
        const uint8_t* payload = body + head.headSize;
        uint32_t payloadLength = static_cast<uint32_t>(head.dataLen);
        std::unique_ptr<uint8_t, decltype(&free)> inflated(nullptr, &free);
        if (head.flags & 1) {
            inflated.reset(DecompressDataLz4(payload, payloadLength, &payloadLength));
            payload = inflated.get();
        }
        std::vector<UserTables::Operation> operations;
        UploadMirror& mirror = client.uploads[key];
        if (!payload) {
            code = kUploadMalformed;
            error = "LZ4 upload does not inflate";
        } else if (!mirror.Decode(payload, payloadLength, &operations, &error)) {
            code = kUploadMalformed;
            client.uploads.erase(key);  // its rows can no longer be followed
        } else if (!UserTables::owns(mirror.table())) {
            code = kUploadUnknownTable;
            error = "no user table '" + mirror.table() + "'";
        } else if (!operations.empty() &&
                   !m_userTables->apply(UserTables::keyOf(mirror.table(), mirror.values()), operations,
                                        error)) {
            code = kUploadNotStored;
        }
    }
    if (code == kUploadOk) {
        ++m_stats.uploads;
    } else {
        ++m_stats.uploadsRefused;
        HXNET_LOG_WARN("dataserver: upload on channel %d from %s refused (%d): %s", head.channel,
                       client.peer.c_str(), code, error.c_str());
    }
    login::DataHead answerHead;
    answerHead.packetType = kUploadAnswer;
    answerHead.channel = head.channel;
    answerHead.dataLen = 4;
    std::vector<uint8_t> answer(login::kHeadSize + 4);
    login::WriteDataHead(answer.data(), answerHead);
    memcpy(answer.data() + login::kHeadSize, &code, sizeof code);
    sendAnswer(client, message, answer);
}

}  // namespace dataserver
