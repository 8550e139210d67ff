#pragma once
// Where the platform client connects, through which proxy, and how many service threads it runs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HalvexBase {

class IHalvexBaseConfig {
  public:
    virtual ~IHalvexBaseConfig() = default;
};

// The proxy record the terminal passes: fixed, NUL-terminated fields.
struct ProxyRecord {
    int type;  // 0 none, 1 HTTP CONNECT, 2 SOCKS5
    char address[64];
    char user[64];
    char password[64];
};

class IClientConfig : public IHalvexBaseConfig {
  public:
    IClientConfig();
    ~IClientConfig() override;

    std::vector<std::string>* GetServers() { return m_servers.get(); }
    int GetRecvThreadCount() const { return m_recvThreads; }
    int GetSendThreadCount() const { return m_sendThreads; }
    int GetAppThreadCount() const { return m_appThreads; }
    bool GetExtraThreads() const { return m_extraThreads; }
    void SetNetCat(uint8_t value);
    uint8_t GetNetCat() const { return m_netCat; }

    // False without a proxy (outputs untouched).
    bool GetProxy(int& type, std::string& address, std::string& user, std::string& password) const;
    // False for a type outside 0..2; the configuration is then unchanged.
    bool SetProxy(const int& type, const char* address, const char* user, const char* password);

    void SetThreadCounts(int recv, int send, int app, bool extra) {
        m_recvThreads = recv;
        m_sendThreads = send;
        m_appThreads = app;
        m_extraThreads = extra;
    }

  protected:
    std::unique_ptr<std::vector<std::string>> m_servers;
    int m_recvThreads = 2;
    int m_sendThreads = 2;
    int m_appThreads = 4;
    uint8_t m_netCat = 0;
    bool m_extraThreads = true;
    int m_proxyType = 0;
    std::string m_proxyAddress;
    std::string m_proxyUser;
    std::string m_proxyPassword;
};

}  // namespace HalvexBase
