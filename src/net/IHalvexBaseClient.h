#pragma once
// The base of every platform client: assembles the client service with its listeners, modules and
// application handler, and offers connection control, virtual connections and asynchronous requests.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/AbstractClientService.h"
#include "net/AsyncMsgManager.h"
#include "net/ConnectorTiming.h"
#include "net/InnerMsg.h"

namespace HalvexBase {

class ClientAppMessageHandler;
class GlobalTimer;
class IClientConfig;
class TClientService;
class VConnManager;
class VConnManagerImpl;
class VConnection;

class IHalvexBaseClient {
  public:
    static constexpr int kSequenceMsgRefused = -9;
    static constexpr int kNoRequest = -2;
    static constexpr int kNoResName = -3;
    static constexpr int kNoVConnection = -4;
    static constexpr int kOtherMsgType = -7;
    static constexpr int kNotRequest = -8;
    static constexpr int kTimeoutTooLong = -22;
    static constexpr int kMaxAsyncTimeout = 3600;

    // What tests and tools change; the terminal uses the defaults.
    struct Options {
        AbstractClientService::Options service;
        ConnectorTiming connectorTiming;
        GlobalTimer* timer = nullptr;         // the process-wide timer when null
        std::function<uint32_t()> clock;      // seconds of the time-outs; MonotonicSeconds when empty
        AsyncMsgManager* registry = nullptr;  // the process-wide registry when null
    };

    explicit IHalvexBaseClient(std::shared_ptr<IClientConfig> config);
    IHalvexBaseClient(std::shared_ptr<IClientConfig> config, Options options);
    virtual ~IHalvexBaseClient();
    IHalvexBaseClient(const IHalvexBaseClient&) = delete;
    IHalvexBaseClient& operator=(const IHalvexBaseClient&) = delete;

    virtual void OnVConnEvent(std::shared_ptr<VConnection>& connection, bool ok, bool write,
                              std::string resName, short code, std::string text) = 0;
    virtual void OnVConnDisconnect(uint64_t vconnId, bool write, std::string resName) = 0;
    virtual void SetConnectInfo(const std::string& text) = 0;
    virtual void onAsyncConnectTimeout(short code, const char* text);
    virtual void OnConnected(const ExAddress& address, bool clientMode) = 0;
    virtual void OnDisconnected(int code, const std::string& text) = 0;
    virtual void OnMessage(std::shared_ptr<CMSMessage>& message) = 0;
    virtual void OnPushMessage(std::shared_ptr<CMSMessage>& message) = 0;

    bool ConnectSyn(std::string& errorText);
    bool Connect(std::string& errorText, int timeoutSeconds);
    void Close();
    void CloseConnection();
    void Disconnect();
    void StopService();
    bool SetServerList(const std::vector<std::string>& servers);
    bool SetServerAddress(const char* address);
    bool SetProxy(const int& type, const char* address, const char* user, const char* password);
    ExAddress GetConnectAddress();
    VConnManager* GetVConnManager();
    int postMessage(std::shared_ptr<CMSMessage>& message);
    void CreateVConnAsync(bool write, uint64_t uid, const char* resName);
    int sendAsyncSequenceMessage(std::shared_ptr<CMSMessage>& request,
                                 std::shared_ptr<AsyncRequestContext>& context,
                                 const AsyncResponseCallback& callback, int timeoutSeconds);
    void StartLog();
    void StopLog();
    void StartLogWithConfig(const char* configFile);
    // Ends the link, the timer tasks and the worker threads, so that nothing calls the events any more.
    // A derived client calls it first in its destructor; calling it again does nothing.
    void Shutdown();

    TClientService* service() { return m_service.get(); }
    ClientAppMessageHandler* appHandler() { return m_appHandler.get(); }

  private:
    void onVConnCreated(std::shared_ptr<VConnection> connection, uint64_t vconnId, bool ok, uint8_t write,
                        const std::string& resName, uint16_t code, const std::string& text);

    std::shared_ptr<IClientConfig> m_config;
    std::unique_ptr<TClientService> m_service;
    std::unique_ptr<ClientAppMessageHandler> m_appHandler;
    VConnManagerImpl* m_vconnManager = nullptr;  // owned by the service
    AsyncMsgManager* m_registry = nullptr;
    std::function<uint32_t()> m_clock;
};

}  // namespace HalvexBase
