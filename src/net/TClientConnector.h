#pragma once

#include "net/LESTcpConnector.h"

namespace HalvexBase {

class ReceivedMessages;

// The connector as the client uses it: the client's frame parser, bound to the client service.
class TClientConnector : public LESTcpConnector {
  public:
    explicit TClientConnector(ConnectorTiming timing = {}) : LESTcpConnector(std::move(timing)) {}
    ~TClientConnector() override;

    void countHeartbeatSent(int bytes) override;
    void setClientService(AbstractClientService* service) override;
    virtual void updateReceiveTime();
    virtual void notifyConnected();
    virtual void bindParserHandler(IL2Parse* parser, AbstractClientService* service);
    virtual IL2Parse* createParser();

    void onParsedMessages(const ReceivedMessages& messages);
    void onHandshakeResult(ExAddress address, bool clientMode);
};

}  // namespace HalvexBase
