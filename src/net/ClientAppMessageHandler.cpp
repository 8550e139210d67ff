/*
 * Routes each received message to the callback of the asynchronous request it answers, or else to
 * the client's push or general handler. Requests wait in a registry, from which a response takes
 * its record by PSNO and a timer task takes those that have expired. Sequence messages of closed
 * virtual connections and connection control packets stop here.
 */
#include "net/ClientAppMessageHandler.h"

#include <ctime>
#include <vector>

#include "net/CMSMessage.h"
#include "net/ClientAsyncMsgManager.h"
#include "net/GlobalTimer.h"
#include "net/IHalvexBaseClient.h"
#include "net/NetLog.h"
#include "net/VConnManager.h"

namespace HalvexBase {

ClientAppMessageHandler::ClientAppMessageHandler(IHalvexBaseClient* c, AsyncMsgManager* registry, Clock clock)
    : client(c),
      m_registry(registry ? registry : &ClientAsyncMsgManager::getInstance()),
      m_clock(std::move(clock)) {}

ClientAppMessageHandler::~ClientAppMessageHandler() {
    // The timer task was given this object as its argument, so it must be cancelled before the
    // object goes.
    stopTimer();
}

void ClientAppMessageHandler::stopTimer() {
    if (m_timer && timerTaskId) m_timer->CancelGlobalTimerTask(timerTaskId);
    timerTaskId = 0;
}

void ClientAppMessageHandler::startTimer(GlobalTimer& timer) {
    // A nonzero ID means the task is registered, so a second start does nothing until stopTimer
    // clears it.
    if (timerTaskId) return;
    m_timer = &timer;
    timerTaskId = timer.AddGlobalTimerTask(2, &ClientAppMessageHandler::checkMsgTimeout, this, false);
}

uint32_t ClientAppMessageHandler::now() const {
    return m_clock ? m_clock() : MonotonicSeconds();
}

void ClientAppMessageHandler::checkMsgTimeout(void* handler) {
    static_cast<ClientAppMessageHandler*>(handler)->expireRequests();
}

void ClientAppMessageHandler::expireRequests() {
    std::vector<std::unique_ptr<AsyncRequestRecord>> expired;
    // Expired records are moved into a local list first, and the callbacks run from that list.
    // They get a null message, so they must check the success flag or the code before reading it.
    m_registry->takeExpired(now(), expired);
    for (auto& record : expired) {
        if (record->callback)
            record->callback(nullptr, record->context, false, AsyncMsgManager::kResponseTimeout,
                             "response timeout");
    }
}

void ClientAppMessageHandler::handleMessage(const std::shared_ptr<CMSMessage>& message) {
    if (!message) return;
    VConnManager* manager = client ? client->GetVConnManager() : nullptr;
    // An ID of 0, or a client without a manager, skips this check and the message goes on.
    if (message->isSequenceMsg() && message->getVConnID() != 0 && manager &&
        !manager->GetVConnection(message->getVConnID())) {
        HXNET_LOG_DEBUG("drop the sequence message,because the VConn %s is closed.",
                        manager->VConnIDToString(message->getVConnID()).c_str());
        return;
    }
    uint32_t type = message->getMsgType();
    // Tried before the client is checked, so pending callbacks are served even when there is no
    // client. A request, or a message without the async bit, falls through to the steps below.
    if (type == 0x81 && message->isSequenceMsg() && message->getPacketType() != PktRequest &&
        onAsyncResponse(message))
        return;
    if (type == 0x81 && message->isVConnCntlPkt()) return;
    std::shared_ptr<CMSMessage> m = message;
    if (!client) return;
    // Only a 0x83 message of type PktFlow counts as a push; a 0x83 marked as an error goes to
    // OnMessage.
    if (type == 0x83 && message->getPacketType() == PktFlow) {
        client->OnPushMessage(m);
    } else {
        client->OnMessage(m);
    }
}

bool ClientAppMessageHandler::onAsyncResponse(const std::shared_ptr<CMSMessage>& message) {
    if (!message->isAsyncCB()) return false;
    // Taking the record removes it from the registry, so a second response with the same PSNO
    // finds none and is only logged.
    auto record = m_registry->takeRecord(message->getPSNO());
    int16_t code = 0;
    std::string text;
    bool error = message->isErrorPkt();
    if (error) {
        // The body is repositioned before the error is read and again afterwards, so the callback
        // does not start where that read ended.
        message->seekBody(false);
        message->readErrorInfo(code, text);
        message->seekBody(false);
    }
    if (record) {
        if (record->callback) {
            record->callback(message, record->context, !error, code, text);
        } else {
            HXNET_LOG_ERROR("sendAsyncSequenceMessage not define the param(callback)");
        }
        return true;
    }
    std::string name;
    message->getResName(name);
    if (error) {
        HXNET_LOG_ERROR(
            "Rev errMsg for ResName:%s,but can't find the request msg,maybe is timeout. "
            "errCode:%d,errInfo:%s",
            name.c_str(), code, text.c_str());
    } else {
        HXNET_LOG_ERROR(
            "Rev response message for ResName:%s,but can't find the request msg,maybe is timeout. ",
            name.c_str());
    }
    // An unmatched response still counts as handled, which keeps late answers from reaching the
    // client as ordinary messages.
    return true;
}

}  // namespace HalvexBase
