#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/InnerMsg.h"

namespace HalvexBase {

class CMSMessage;
class IMsgModule;
class SortedMsgManager;
class TopAppThreadStatusManager;
class VConnManager;

// Holds the three managers of a service.
class AbstractService {
  public:
    AbstractService();
    virtual ~AbstractService();
    AbstractService(const AbstractService&) = delete;
    AbstractService& operator=(const AbstractService&) = delete;

    virtual int postMessage(const std::shared_ptr<CMSMessage>& message) = 0;
    virtual ExAddress getAddress() = 0;
    virtual std::weak_ptr<IMsgModule> getModule(const std::string& name) = 0;
    virtual void stopService() = 0;

    // Called first by every worker thread.
    static void bindL2Thread();

  protected:
    std::unique_ptr<VConnManager> vconnManager;  // null until one is installed
    std::unique_ptr<SortedMsgManager> sortedMsgManager;
    std::unique_ptr<TopAppThreadStatusManager> topAppStatus;
};

}  // namespace HalvexBase
