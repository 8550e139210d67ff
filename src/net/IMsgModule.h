#pragma once
// A message module: sees every received message (registration order) and every sent one (reverse).

#include <memory>
#include <string>

#include "net/InnerMsg.h"

namespace HalvexBase {

class AbstractClientService;
class CMSMessage;
class ISession;
class VConnManager;

class IMsgModule {
  public:
    IMsgModule();
    virtual void onAttach() {}
    virtual ~IMsgModule() = default;
    // May replace the message; false: it goes no further.
    virtual bool onInMessage(std::shared_ptr<CMSMessage>& message) = 0;
    virtual bool onOutMessage(std::shared_ptr<CMSMessage>& message, ISession* session) = 0;

    void setName(const std::string& name);
    const std::string& getName() const { return name; }
    void setService(AbstractClientService* s) { service = s; }
    AbstractClientService* getService() const { return service; }

  protected:
    VConnManager* getVConnManager();
    int postMessage(const std::shared_ptr<CMSMessage>& message);  // -6 without a service
    ExAddress getAddress();

  private:
    AbstractClientService* service = nullptr;
    std::string name;
};

}  // namespace HalvexBase
