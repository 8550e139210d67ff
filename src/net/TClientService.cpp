/*
 * Runs the client's side of the physical connection. The connector is made at the first connect,
 * gets its servers and proxy from the configuration, and is then used for sending.
 * beforePostMessage fills in a missing source address and converts the head for the wire,
 * onPostMessage serializes and sends, and afterPostMessage converts the head of types 0x80 and
 * 0x81 back. connectorMutex guards the connector pointer between the send path and closeConnector,
 * which may run on different threads.
 */
#include "net/TClientService.h"

#include <event2/buffer.h>

#include "net/CMSMessage.h"
#include "net/IClientConfig.h"
#include "net/MsgHeadConverter.h"
#include "net/NetLog.h"
#include "net/TClientConnector.h"
#include "net/clientInnerLowEventListener.h"

namespace HalvexBase {

TClientService::TClientService() : TClientService(Options()) {}

TClientService::TClientService(Options options) : AbstractClientService(std::move(options)) {
    isClientService = true;
    addEventListener(std::make_shared<clientInnerLowEventListener>(this));
}

TClientService::~TClientService() {
    closeConnector();
}

TClientConnector* TClientService::createConnector() {
    return new TClientConnector(connectorTiming);
}

void TClientService::prepareConnector() {
    if (!connector) {
        std::unique_ptr<TClientConnector> made(createConnector());
        // The service pointer is set before the connector is published under the lock, so a thread
        // that finds the connector there finds it already tied to this service.
        made->setClientService(this);
        std::lock_guard<std::mutex> lock(connectorMutex);
        connector = std::move(made);
    }
    if (auto cfg = getConfig()) {
        if (auto* servers = cfg->GetServers()) {
            for (auto& s : *servers) connector->addServerAddress(s);
        }
        int type = 0;
        std::string address, user, password;
        // Without a proxy the settings are overwritten with type 0 and empty strings, because a
        // connector kept from an earlier connect may still hold old ones.
        if (cfg->GetProxy(type, address, user, password))
            connector->setProxyInfo(type, address, user, password);
        else
            connector->setProxyInfo(0, "", "", "");
    }
}

bool TClientService::connectSyn(std::string& text) {
    prepareConnector();
    return connector->start(text);
}

bool TClientService::connect(std::string& text, int timeoutSeconds) {
    prepareConnector();
    return connector->asyncConnect(text, timeoutSeconds);
}

void TClientService::closeConnector() {
    std::unique_ptr<TClientConnector> old;
    {
        std::lock_guard<std::mutex> lock(connectorMutex);
        // The pointer is moved out under the lock and stopped after the lock is released. New
        // sends then find no connector, and a stop that waits for a thread blocked in
        // getLocalAddress can't deadlock on connectorMutex.
        old = std::move(connector);
    }
    if (!old) return;
    old->stop();
    old.reset();
    connected = false;
}

bool TClientService::setServerList(const std::vector<std::string>& servers) {
    if (servers.empty() || !connector) return false;
    // The connector's own list is emptied here; prepareConnector fills it again from the
    // configuration at the next connect.
    connector->clearServerAddress();
    if (auto cfg = getConfig()) {
        if (auto* list = cfg->GetServers()) *list = servers;
    }
    return true;
}

bool TClientService::stopAsync() {
    if (!connector) return false;
    connector->stopAsync();
    return true;
}

bool TClientService::cancelAsyncConnect() {
    return connector ? connector->cancelAsyncConnect() : false;
}

ExAddress TClientService::getLocalAddress() {
    std::lock_guard<std::mutex> lock(connectorMutex);
    return connector ? connector->address() : 0;
}

bool TClientService::beforePostMessage(std::shared_ptr<CMSMessage>& message) {
    if (message->getSrcAddr() == 0) message->setSrcAddr(getLocalAddress());
    switch (message->getMsgType()) {
        case 0x80:
        case 0x84:
            message->getHeadConverter()->toNet();
            break;
        case 0x81:
            if (message->isSequenceMsg()) message->onSeqBegin();
            message->getHeadConverter()->toNet();
            if (message->isSequenceMsg()) message->onSeqEnd();
            break;
        default:
            HXNET_LOG_WARN("current msg type(%d) not support.", static_cast<int>(message->getMsgType()));
            return false;
    }
    return true;
}

bool TClientService::onPostMessage(std::shared_ptr<CMSMessage>& message) {
    evbuffer* buffer = nullptr;
    if (!message->SerializeToEvBuffer(&buffer) || !buffer) {
        HXNET_LOG_ERROR("get message(%d)'s data fail. can't post the message.",
                        static_cast<int>(message->getMsgType()));
        return false;
    }
    int length = static_cast<int>(evbuffer_get_length(buffer));
    std::lock_guard<std::mutex> lock(connectorMutex);
    if (!connector) {
        // sendData is not reached on this path, so the buffer has to be freed here.
        evbuffer_free(buffer);
        return true;
    }
    // The first argument keeps the low 17 bits of the address: 0x12355678 gives 0x15678. The lock
    // is held through the call so that closeConnector can't destroy the connector during it.
    connector->sendData(static_cast<int>(connector->address() & 0x1FFFF), buffer, length);
    return true;
}

bool TClientService::afterPostMessage(std::shared_ptr<CMSMessage>& message) {
    uint32_t type = message->getMsgType();
    if (type == 0x80 || type == 0x81) {
        bool seq = type == 0x81 && message->isSequenceMsg();
        if (seq) message->onSeqBegin();
        message->getHeadConverter()->toHost();
        if (seq) message->onSeqEnd();
    }
    return true;
}

}  // namespace HalvexBase
