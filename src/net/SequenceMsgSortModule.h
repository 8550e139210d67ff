#pragma once

#include "net/IMsgModule.h"

namespace HalvexBase {

// Holds back sequence messages until their turn; passes on the one that may run now.
class SequenceMsgSortModule : public IMsgModule {
  public:
    SequenceMsgSortModule(int value, AbstractClientService* owner) : m_value(value), m_owner(owner) {
        setName("SequenceMsgSortModule");
    }
    bool onInMessage(std::shared_ptr<CMSMessage>& message) override;
    bool onOutMessage(std::shared_ptr<CMSMessage>&, ISession*) override { return true; }

  private:
    int m_value;
    AbstractClientService* m_owner;
};

}  // namespace HalvexBase
