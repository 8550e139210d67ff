#pragma once
// The logged-in session: the facts the login request carries, the request it builds and the answer it
// decodes. The post-login queries and the state reports come with the data-server link.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "login/LoginCodec.h"
#include "login/LoginParamInfo.h"

class ZESession {
  public:
    static constexpr size_t kLoginNameLimit = 29;
    static constexpr size_t kVersionLimit = 31;
    static constexpr size_t kClientInfoLimit = 1023;
    // Status codes of the receive action for answers the server should not have sent.
    static constexpr int32_t kSessionCreateFailed = 19;
    static constexpr int32_t kUnknownError = 20;

    using SendAction = std::function<void(const sendDataParamInfo&)>;
    using RecvAction = std::function<void(const recvDataParamInfo&)>;

    static ZESession& defaultSession();
    ZESession();

    void setStrLoginName(const std::string& name);
    void setStrPassword(const std::string& password);
    const std::string& strLoginName() const { return m_strLoginName; }
    const std::string& strPassword() const { return m_strPassword; }
    // Machine and client facts of the request, set by whoever gathers them.
    void setVersion(const std::string& version);
    void setMachineFacts(const std::string& diskID, const std::string& diskSN, const std::string& cpuID,
                         const std::string& computerName, const std::string& userName);
    void setClientInfo(const std::string& info);
    const login::LoginRequestFields& requestFields() const { return m_request; }

    void setSendDataAction(SendAction action) { m_send = std::move(action); }
    void setRecvDataAction(RecvAction action) { m_recv = std::move(action); }

    std::vector<uint8_t> buildLoginRequest() const;
    // Builds the request and hands it to the send action (nothing without one).
    void loginAuthEncode();
    // 1: accepted; -1: refused, malformed, or not a login answer (retInfo tells why).
    int loginAuthDecode(const uint8_t* data, size_t length, std::string& retInfo);

    int64_t userID() const { return m_userID; }
    void setUserID(int64_t id) { m_userID = id; }
    int64_t getUserID() const { return m_userID; }
    std::string userInnerID() const { return std::to_string(m_userID); }
    const std::string& sessionID() const { return m_sessionID; }
    const std::string& serverIP() const { return m_serverIP; }
    const std::string& getConnectServerIP() const { return m_serverIP; }
    const std::string& lowestLegalVersion() const { return m_lowestLegalVersion; }
    const std::string& style() const { return m_style; }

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
};
