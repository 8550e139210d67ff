#include "login/ZESession.h"

#include <cstring>

#include "login/ZECrypt.h"
#include "net/NetLog.h"

ZESession& ZESession::defaultSession() {
    static ZESession session;
    return session;
}

ZESession::ZESession() {
    // Placeholders until the real facts are set; the digest has the form of a real one.
    m_request.loginName = "guest";
    m_request.passwordMD5 = ZECrypt::MD5Encode("");
    m_request.diskID = "0";
    m_request.diskSN = "0";
    m_request.cpuID = "0";
    m_request.computerName = "localhost";
    m_request.userName = "user";
}

void ZESession::setStrLoginName(const std::string& name) {
    if (name == m_strLoginName) return;
    m_strLoginName = name;
    m_request.loginName = login::CutUtf8(name, kLoginNameLimit);
}

void ZESession::setStrPassword(const std::string& password) {
    if (password == m_strPassword) return;
    m_strPassword = password;
    m_request.passwordMD5 = ZECrypt::MD5Encode(password);
}

void ZESession::setVersion(const std::string& version) {
    m_request.version = login::CutUtf8(version, kVersionLimit);
}

void ZESession::setMachineFacts(const std::string& diskID, const std::string& diskSN,
                                const std::string& cpuID, const std::string& computerName,
                                const std::string& userName) {
    m_request.diskID = diskID;
    m_request.diskSN = diskSN;
    m_request.cpuID = cpuID;
    m_request.computerName = computerName;
    m_request.userName = userName;
}

void ZESession::setClientInfo(const std::string& info) {
    m_request.clientInfo = login::CutUtf8(info, kClientInfoLimit);
}

std::vector<uint8_t> ZESession::buildLoginRequest() const {
    return login::EncodeLoginRequest(m_request);
}

void ZESession::loginAuthEncode() {
    if (!m_send) return;
    std::vector<uint8_t> request = buildLoginRequest();
    sendDataParamInfo info;
    info.data = request.data();
    info.length = static_cast<int32_t>(request.size());
    m_send(info);
}

void ZESession::report(int32_t code, const std::string& text) {
    if (!m_recv) return;
    recvDataParamInfo info;
    info.statusCode = code;
    std::string cut = login::CutUtf8(text, sizeof(info.statusInfo) - 1);
    memcpy(info.statusInfo, cut.data(), cut.size());
    m_recv(info);
}

int ZESession::loginAuthDecode(const uint8_t* data, size_t length, std::string& retInfo) {
    login::LoginAnswer answer;
    std::string error;
    if (!login::DecodeLoginAnswer(data, length, answer, error)) {
        login::DataHead head;
        // Another channel's or kind's block is not ours to report.
        if (login::ReadDataHead(data, length, head) &&
            (head.channel != 0 || head.packetType != login::kLoginAnswerType)) {
            retInfo.clear();
            return -1;
        }
        HXNET_LOG_ERROR("bad login answer: %s", error.c_str());
        retInfo = "bad login answer: " + error;
        report(kUnknownError, retInfo);
        return -1;
    }
    if (answer.code != 0) {
        HXNET_LOG_INFO("info1:%s", answer.reason.c_str());
        retInfo = answer.reason;
        report(answer.code, answer.reason);
        return -1;
    }
    m_userID = answer.userID;
    m_sessionID = answer.sessionID;
    m_serverIP = answer.serverIP;
    m_lowestLegalVersion = answer.lowestLegalVersion;
    HXNET_LOG_INFO("sessionid:%s _lowestLegalVersion:%s", m_sessionID.c_str(), m_lowestLegalVersion.c_str());
    if (m_sessionID.empty()) {
        // Nothing could follow an accepted login without a session: it is a refusal.
        retInfo = "会话创建失败";
        report(kSessionCreateFailed, retInfo);
        return -1;
    }
    retInfo.clear();
    return 1;
}

std::string ZESession::encryptStringWithMD5(const std::string& text) const {
    return ZECrypt::md5Hex(text);
}

std::string ZESession::getMD5CStringWithChar(const char* text) const {
    return ZECrypt::md5Hex(text ? text : "");
}
