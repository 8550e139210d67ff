#pragma once
// The logged-in session: the facts the login request carries, the request it builds, the answer it
// decodes, the post-login queries and the login result it reports to the data-server transport.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connect/SDBLoginSession.h"
#include "login/LoginCodec.h"
#include "login/LoginParamInfo.h"

namespace login {

class ZELoginDataDownload;
class ZEServerItem;

class ZESession : public connection::SDBLoginSession {
  public:
    static constexpr size_t kLoginNameLimit = 29;
    static constexpr size_t kVersionLimit = 31;
    static constexpr size_t kClientInfoLimit = 1023;
    // Status codes of the receive action for answers the server should not have sent.
    static constexpr int32_t kSessionCreateFailed = 19;
    static constexpr int32_t kUnknownError = 20;

    // Status codes of the login result for a post-login pass that did not complete.
    static constexpr int32_t kServerListFailed = 53;
    static constexpr int32_t kSessionExpired = 51;

    // The process-wide session; it installs itself as the transport's session.
    static ZESession& defaultSession();
    ZESession();
    ~ZESession() override;

    void setStrLoginName(const std::string& name) override;
    void setStrPassword(const std::string& password) override;
    const std::string& strLoginName() const { return m_strLoginName; }
    const std::string& strPassword() const { return m_strPassword; }
    // Machine and client facts of the request (ZESystemInfo's, read by loadSystemFacts).
    void loadSystemFacts();
    void setVersion(const std::string& version);
    void setMachineFacts(const std::string& diskID, const std::string& diskSN, const std::string& cpuID,
                         const std::string& computerName, const std::string& userName);
    void setClientInfo(const std::string& info);
    const login::LoginRequestFields& requestFields() const { return m_request; }

    void setSendDataAction(SendAction action) override { m_send = std::move(action); }
    void setRecvDataAction(RecvAction action) override { m_recv = std::move(action); }

    std::vector<uint8_t> buildLoginRequest() const;
    // Builds the request and hands it to the send action (nothing without one).
    void loginAuthEncode() override;
    // 1: accepted; -1: refused, malformed, or not a login answer (retInfo tells why).
    int loginAuthDecode(const uint8_t* data, size_t length, std::string& retInfo) override;
    // Starts the post-login queries for the session id (nothing without one).
    void loginDataDownload() override;
    // End of a post-login pass: 0 reports "login success"; 53 (an empty answer before completion) a
    // login error; 51 (an empty answer later) an expired session.
    void loginDataCallBack(int32_t code);
    ZELoginDataDownload* loginDataDownloader() const { return m_download.get(); }

    int64_t userID() const { return m_userID; }
    void setUserID(int64_t id) { m_userID = id; }
    int64_t getUserID() const override { return m_userID; }
    std::string userInnerID() const { return std::to_string(m_userID); }
    const std::string& sessionID() const { return m_sessionID; }
    const std::string& serverIP() const { return m_serverIP; }
    const std::string& getConnectServerIP() const { return m_serverIP; }
    const std::string& lowestLegalVersion() const { return m_lowestLegalVersion; }
    const std::string& style() const { return m_style; }
    const std::string& retCode() const { return m_retCode; }
    void setRetCode(const std::string& v) { m_retCode = v; }
    const std::string& serverTime() const { return m_serverTime; }
    void setServerTime(const std::string& v) { m_serverTime = v; }
    const std::string& localUpgradeServerName() const { return m_localUpgradeServerName; }
    void setLocalUpgradeServerName(const std::string& v) { m_localUpgradeServerName = v; }
    const std::string& remoteUpgradeServerName() const { return m_remoteUpgradeServerName; }
    void setRemoteUpgradeServerName(const std::string& v) { m_remoteUpgradeServerName = v; }
    const std::string& loginNameForPersionEdit() const { return m_loginNameForPersionEdit; }
    void setLoginNameForPersionEdit(const std::string& v) { m_loginNameForPersionEdit = v; }

    // The server list of the post-login queries.
    std::shared_ptr<ZEServerItem> getServerbyName(const std::string& name) const;
    std::string getServerAddressByName(const std::string& name) const;
    // Wall-clock microseconds.
    static int64_t QueryPerformanceCounter();

    std::string encryptStringWithMD5(const std::string& text) const;
    std::string getMD5CStringWithChar(const char* text) const;

  private:
    void report(int32_t code, const std::string& text);

    login::LoginRequestFields m_request;
    std::string m_strLoginName;
    std::string m_strPassword;
    SendAction m_send;
    RecvAction m_recv;
    int64_t m_userID = 0;
    std::string m_sessionID;
    std::string m_serverIP;
    std::string m_lowestLegalVersion;
    std::string m_style = "style";
    std::string m_retCode;
    std::string m_serverTime;
    std::string m_localUpgradeServerName;
    std::string m_remoteUpgradeServerName;
    std::string m_loginNameForPersionEdit;
    std::shared_ptr<ZELoginDataDownload> m_download;
};

}  // namespace login
