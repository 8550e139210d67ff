#include "login/ZESession.h"

#include <chrono>
#include <cstring>

#include <sys/time.h>

#include "login/ZECrypt.h"
#include "login/ZELoginDataDownload.h"
#include "login/ZEServerListInfo.h"
#include "login/ZESystemInfo.h"
#include "net/NetLog.h"
#include "platform/DataFolder.h"
#include "platform/foundation/AtomicFile.h"

namespace login {

ZESession& ZESession::defaultSession() {
    static ZESession session;
    static std::once_flag once;
    std::call_once(once, [] {
        session.loadSystemFacts();
        connection::SDBLoginSession::setInstance(&session);
    });
    return session;
}

ZESession::~ZESession() {
    if (connection::SDBLoginSession::instance() == this) connection::SDBLoginSession::setInstance(nullptr);
}

void ZESession::loadSystemFacts() {
    setVersion(ZESystemInfo::getVersion());
    setMachineFacts(ZESystemInfo::GetDriverID(), ZESystemInfo::GetHardDiskSN(), ZESystemInfo::GetCPUID(),
                    ZESystemInfo::GetComputerNameString(), ZESystemInfo::GetOSUser());
    // No screen is known here; the shell's view layer gives the real size later.
    setClientInfo(ZESystemInfo::clientInfo(0, 0));
}

void ZESession::loginDataDownload() {
    if (m_sessionID.empty()) return;
    // The engine goes with the connection manager that made it; a new manager needs a new one.
    if (!m_download || !m_download->engine()) {
        m_download = ZELoginDataDownload::create();
        m_download->setReceiveDataAction([this](int32_t code) { loginDataCallBack(code); });
    }
    m_download->doDownload(m_sessionID);
}

void ZESession::loginDataCallBack(int32_t code) {
    // An empty answer is no success: before completion the login failed, afterwards the session ended.
    if (code == ZELoginDataDownload::kEmptyBeforeComplete)
        report(kServerListFailed, "服务器列表获取失败");
    else if (code == ZELoginDataDownload::kSessionExpired)
        report(kSessionExpired, "会话过期");
    else
        report(0, "login success");
}

std::shared_ptr<ZEServerItem> ZESession::getServerbyName(const std::string& name) const {
    return ZEServerListInfo::getInstance().getServerByName(name);
}

std::string ZESession::getServerAddressByName(const std::string& name) const {
    return ZEServerListInfo::getInstance().getServerAddressByName(name);
}

int64_t ZESession::QueryPerformanceCounter() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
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

namespace {

// The machine tokens the server gave, one per account, in the OS user's own data folder (0700) where
// no page reaches, each file 0600: another local user cannot read them, as anyone can read the
// machine's facts.
std::filesystem::path machineTokenFile(const std::string& loginName) {
    const std::string name = platform::DataFolder::safeComponent(loginName);
    if (name.empty()) return {};
    return platform::DataFolder::root() / "login-tokens" / name;
}

}  // namespace

std::vector<uint8_t> ZESession::buildLoginRequest() const {
    login::LoginRequestFields request = m_request;
    if (const auto file = machineTokenFile(m_strLoginName); !file.empty())
        if (auto token = platform::readWholeFile(file, 256)) request.machineToken = *token;
    return login::EncodeLoginRequest(request);
}

void ZESession::loginAuthEncode() {
    if (!m_send) return;
    std::vector<uint8_t> request = buildLoginRequest();
    connection::sendDataParamInfo info;
    info.data = request.data();
    info.length = static_cast<int32_t>(request.size());
    m_send(info);
}

void ZESession::report(int32_t code, const std::string& text) {
    if (!m_recv) return;
    connection::recvDataParamInfo info;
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
    if (const auto file = machineTokenFile(m_strLoginName); !file.empty() && !answer.extraText.empty() &&
                                                           answer.extraText.size() <= 256) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all, ec);
        platform::writePrivateFileAtomically(file, answer.extraText);
    }
    m_serverIP = answer.serverIP;
    m_lowestLegalVersion = answer.lowestLegalVersion;
    // The session id is a credential: the log says only whether there is one.
    HXNET_LOG_INFO("sessionid:%s _lowestLegalVersion:%s", m_sessionID.empty() ? "(none)" : "(set)",
                   m_lowestLegalVersion.c_str());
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

}  // namespace login
