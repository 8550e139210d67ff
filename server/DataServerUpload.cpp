// The data server's upload service: commits of upload engines over write-mode virtual connections,
// applied to the users' own tables in one transaction each and answered with their result code.
#include <cstring>
#include <ctime>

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
        warnLimited(15, "dataserver: upload of " + std::to_string(length) + " bytes without a head from " +
                            client.peer);
        return;
    }
    auto key = std::make_pair(vconnId, head.channel);
    if (head.packetType == kClose) {
        client.uploads.erase(key);
        return;
    }
    int32_t code = kUploadOk;
    bool replayed = false;
    std::string error;
    try {
        code = applyUpload(client, key, head, body, error, &replayed);
    } catch (const std::exception& e) {
        // No upload stops the server.
        code = kUploadNotStored;
        error = e.what();
        client.uploads.erase(key);
    }
    if (code == kUploadOk) {
        ++(replayed ? m_stats.uploadsReplayed : m_stats.uploads);
    } else {
        ++m_stats.uploadsRefused;
        warnLimited(15, "dataserver: upload on channel " + std::to_string(head.channel) + " from " +
                            client.peer + " refused (" + std::to_string(code) + "): " + error);
    }
    sendUploadCode(client, message, body, length, code);
    // The writer's open queries over the changed table show the change without being asked again
    // (a client sends the same statement text only once).
    if (code == kUploadOk && !replayed) pushViewerRows(client.userId);
}

int32_t DataServer::applyUpload(ServerClient& client, std::pair<uint64_t, int32_t> key,
                                const login::DataHead& head, const uint8_t* body, std::string& error,
                                bool* replayed) {
    if (head.packetType != kUploadCommit) {
        error = "request kind " + std::to_string(head.packetType) + " on a write connection";
        return kUploadMalformed;
    }
    const uint8_t* payload = body + head.headSize;
    uint32_t payloadLength = static_cast<uint32_t>(head.dataLen);
    std::unique_ptr<uint8_t, decltype(&free)> inflated(nullptr, &free);
    if (head.flags & 1) {
        uint32_t announced = 0;
        if (payloadLength >= 4) memcpy(&announced, payload, 4);
        if (announced > UploadMirror::kMaxInflatedBytes) {
            error = "the upload would inflate to " + std::to_string(announced) + " bytes";
            return kUploadMalformed;
        }
        inflated.reset(tables::DecompressDataLz4(payload, payloadLength, &payloadLength));
        payload = inflated.get();
        if (!payload) {
            error = "LZ4 upload does not inflate";
            return kUploadMalformed;
        }
    }
    std::vector<UserTables::Operation> operations;
    if (!client.uploads.count(key) && client.uploads.size() >= m_options.maxUploadEngines) {
        error = "the link holds " + std::to_string(client.uploads.size()) + " upload engines";
        return kUploadTooMany;
    }
    UploadMirror& mirror = client.uploads[key];
    if (!mirror.Decode(payload, payloadLength, &operations, &error)) {
        client.uploads.erase(key);  // its rows can no longer be followed
        return kUploadMalformed;
    }
    const bool collected = UserTables::collects(mirror.table());
    if (!collected && !UserTables::owns(mirror.table())) {
        error = "no user table '" + mirror.table() + "'";
        return kUploadUnknownTable;
    }
    // Feedback and the behaviour log are kept under the writer's own id before their key values.
    std::vector<std::string> keyValues = mirror.values();
    if (collected) keyValues.insert(keyValues.begin(), std::to_string(client.userId));
    // A session writes its own user's tables only: the first key value is the user id.
    if (client.userId == 0 || keyValues.empty() || keyValues[0] != std::to_string(client.userId)) {
        error = "user " + std::to_string(client.userId) + " may not write " + mirror.table();
        return kUploadNotPermitted;
    }
    UserTables::Stamp stamp;
    stamp.user = client.userId;
    stamp.id = UploadIdOf(head, body);
    stamp.at = static_cast<int64_t>(time(nullptr));
    if (operations.empty() && stamp.id == 0) return kUploadOk;
    if (!m_userTables->apply(UserTables::keyOf(mirror.table(), keyValues), std::move(operations), error,
                             &stamp, replayed))
        return kUploadNotStored;
    return kUploadOk;
}

uint64_t DataServer::UploadIdOf(const login::DataHead& head, const uint8_t* body) {
    // The upload's id follows the standard 16 bytes of a longer head; older clients send none.
    if (head.headSize < login::kHeadSize + 8) return 0;
    uint64_t id = 0;
    for (int i = 7; i >= 0; --i) id = id << 8 | body[login::kHeadSize + i];
    return id;
}

void DataServer::sendUploadCode(ServerClient& client, const std::shared_ptr<HalvexBase::CMSMessage>& message,
                                const uint8_t* body, size_t length, int32_t code) {
    login::DataHead head;
    if (!login::ReadDataHead(body, length, head)) return;
    login::DataHead answerHead;
    answerHead.packetType = kUploadAnswer;
    answerHead.channel = head.channel;
    answerHead.dataLen = 4;
    std::vector<uint8_t> answer(login::kHeadSize + 4);
    login::WriteDataHead(answer.data(), answerHead);
    memcpy(answer.data() + login::kHeadSize, &code, sizeof code);
    sendAnswer(client, message, std::move(answer));
}

}  // namespace dataserver
