/*
 * Gives message modules their shared base behaviour: names are kept in lower case, and calls that
 * need the client service return a fixed fallback while none is set.
 */
#include "net/IMsgModule.h"

#include "net/AbstractClientService.h"
#include "net/StringUtil.h"

namespace HalvexBase {

IMsgModule::IMsgModule() {
    setName("DefaultModule");
}

void IMsgModule::setName(const std::string& text) {
    name = ToLower(text);
}

VConnManager* IMsgModule::getVConnManager() {
    return service ? service->getVConnManager() : nullptr;
}

int IMsgModule::postMessage(const std::shared_ptr<CMSMessage>& message) {
    return service ? service->postMessage(message) : -6;
}

ExAddress IMsgModule::getAddress() {
    return service ? service->getAddress() : 0;
}

}  // namespace HalvexBase
