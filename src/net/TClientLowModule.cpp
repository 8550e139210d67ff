/*
 * Prepares outgoing 0x81 messages: converts the address header, counts the bytes and, while the
 * relay is enabled, sends it a dump of sequence messages. Null messages and other types pass
 * through with true; only a failed conversion returns false.
 */
#include "net/TClientLowModule.h"

#include <sstream>

#include "net/CMSMessageP81.h"
#include "net/NetCatClient.h"
#include "net/NetLog.h"
#include "net/TClientCommunationStat.h"

namespace HalvexBase {

bool TClientLowModule::onOutMessage(std::shared_ptr<CMSMessage>& message, ISession*) {
    if (!message || message->getMsgType() != 0x81) return true;
    auto* p81 = static_cast<CMSMessageP81*>(message.get());
    std::string error;
    if (!p81->toInt32AddrHeader(error)) {
        HXNET_LOG_ERROR("%s", error.c_str());
        return false;
    }
    auto& stat = TClientCommunationStat::getInstance();
    if (message->isVConnCntlPkt()) {
        stat.AddVConnHB(false, message->getTotalLen());
    } else {
        // Everything but the body counts as header: a total of 100 with a body of 60 adds 40.
        stat.AddAppPktHeader(false, message->getTotalLen() - message->getBodyLen());
    }
    NetCatClient& relay = GetNetCatClient();
    if (relay.IsEnabled() && message->isSequenceMsg()) {
        std::ostringstream os;
        message->dump(os, ">>>___TClientLowModule::onOutMessage:");
        relay.SendText(os.str());
    }
    return true;
}

}  // namespace HalvexBase
