#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/AbstractClientService.h"
#include "net/ConnectorTiming.h"

namespace HalvexBase {

class TClientConnector;

// The client's service: owns the connector and prepares messages for the wire.
class TClientService : public AbstractClientService {
  public:
    TClientService();
    explicit TClientService(Options options);
    // Closes the connector first: it holds a pointer to this service.
    ~TClientService() override;

    bool beforePostMessage(std::shared_ptr<CMSMessage>& message) override;
    bool onPostMessage(std::shared_ptr<CMSMessage>& message) override;
    bool afterPostMessage(std::shared_ptr<CMSMessage>& message) override;
    ExAddress getLocalAddress() override;
    bool isConnected() override { return connected.load(); }
    virtual TClientConnector* createConnector();

    bool connectSyn(std::string& text);
    bool connect(std::string& text, int timeoutSeconds);
    void closeConnector();
    bool setServerList(const std::vector<std::string>& servers);
    bool stopAsync();
    bool cancelAsyncConnect();

    void setConnected(bool on) { connected = on; }
    TClientConnector* getConnector() { return connector.get(); }
    // Timing of the connectors made from now on.
    void setConnectorTiming(ConnectorTiming timing) { connectorTiming = std::move(timing); }

  private:
    void prepareConnector();

    std::mutex connectorMutex;  // send threads use the connector while closeConnector may end it
    std::unique_ptr<TClientConnector> connector;
    std::atomic<bool> connected{false};
    ConnectorTiming connectorTiming;
};

}  // namespace HalvexBase
