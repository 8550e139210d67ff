// The platform client the terminal drives: the client core (service, threads, virtual connections)
// joined with the network-side interface of requests by channel and result callbacks.
#pragma once

#include <memory>
#include <string>

#include "connect/INetHalvexClient.h"
#include "net/ClientConfig.h"
#include "net/IHalvexBaseClient.h"

namespace HalvexBase {

class HalvexClient : public IHalvexBaseClient, public INetHalvexClient {
  public:
    explicit HalvexClient(std::shared_ptr<IClientConfig> config);
    HalvexClient(std::shared_ptr<IClientConfig> config, IHalvexBaseClient::Options options);
    ~HalvexClient() override;

    // Events of the client core.
    void OnVConnEvent(std::shared_ptr<VConnection>& connection, bool ok, bool write, std::string resName,
                      short code, std::string text) override;
    void OnVConnDisconnect(uint64_t vconnId, bool write, std::string resName) override;
    void SetConnectInfo(const std::string& text) override;
    void onAsyncConnectTimeout(short code, const char* text) override;
    void OnConnected(const ExAddress& address, bool clientMode) override;
    void OnDisconnected(int code, const std::string& text) override;
    void OnMessage(std::shared_ptr<CMSMessage>& message) override;
    void OnPushMessage(std::shared_ptr<CMSMessage>& message) override;

    int ConnectSyn(std::string& errorText, int timeoutSeconds, int unused) override;
    int Connect(std::string& errorText, int timeoutSeconds) override;
    void Disconnect() override;
    void Close() override;
    void Stop() override;
    void CreateVConnAsync(bool write, uint64_t uid, const char* resName) override;
    int SendMessage(std::shared_ptr<VConnection>& connection, const char* resName, const void* data,
                    int length, int* sentLength, bool write, int* psnoOut, bool userDefine) override;
    std::shared_ptr<VConnection> GetVConnection(uint64_t vconnId) override;
    std::shared_ptr<VConnection> GetVConnectionByResName(bool write, const std::string& resName) override;

    std::string GetConnectInfo();

  private:
    // An answer or push body: the head as it came, a compressed payload inflated.
    void DeliverMessage(const void* body, size_t length);
};

}  // namespace HalvexBase
