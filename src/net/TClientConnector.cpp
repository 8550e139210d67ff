/*
 * Joins the connection to the client service through parser callbacks. setClientService creates
 * the parser and binds it, after which parsed messages go to the service and a handshake answer
 * sets the address, creates the session and informs the listeners. Received frames also refresh
 * the last receive time.
 */
#include "net/TClientConnector.h"

#include "net/AbstractClientService.h"
#include "net/IClientEventListener.h"
#include "net/NetLog.h"
#include "net/TClientCommunationStat.h"
#include "net/TClientParse.h"
#include "net/VConnManager.h"

namespace HalvexBase {

TClientConnector::~TClientConnector() {
    // The loop thread calls the parser's callbacks: stop it before they go.
    shutdown();
}

void TClientConnector::countHeartbeatSent(int bytes) {
    TClientCommunationStat::getInstance().AddPhyHBOut(static_cast<uint32_t>(bytes));
}

IL2Parse* TClientConnector::createParser() {
    return new TClientParse();
}

void TClientConnector::setClientService(AbstractClientService* service) {
    _service = service;
    if (_parser) return;  // bound once, before any connect
    IL2Parse* parser = createParser();
    parser->OnMessages = [this](ReceivedMessages& messages, int) { onParsedMessages(messages); };
    parser->OnHandshakeAnswer = [this](ExAddress address, bool clientMode, int) {
        onHandshakeResult(address, clientMode);
    };
    parser->OnFrameReceived = [this](void*) { updateReceiveTime(); };
    bindParserHandler(parser, service);
    _parser = parser;
}

void TClientConnector::bindParserHandler(IL2Parse* parser, AbstractClientService* service) {
    if (!service) return;
    // The lambda keeps the raw service pointer, so the service must outlive the parser's use of
    // it. Without a VConnManager the message is left unfilled.
    parser->SetSequenceMsgCallback([service](CMSMessage* message) {
        if (VConnManager* manager = service->getVConnManager()) manager->FillVConnID(message);
    });
}

void TClientConnector::updateReceiveTime() {
    _lastRevDataTime = now();
}

void TClientConnector::notifyConnected() {
    ExAddress address = this->address();
    notifyListeners([&](IClientEventListener& l) { l.onConnected(address); });
}

// With no service bound, the messages are logged as an error and go no further.
void TClientConnector::onParsedMessages(const ReceivedMessages& messages) {
    if (!_service) {
        HXNET_LOG_ERROR("the connector not bind the client service object.");
        return;
    }
    _service->receiveMessages(messages);
}

void TClientConnector::onHandshakeResult(ExAddress address, bool clientMode) {
    // The address is set first because notifyConnected reads it back. Listeners then get
    // onConnected before onHandshake, and neither when no service is bound.
    setAddress(address, clientMode);
    createSession();
    if (!_service) return;
    notifyConnected();
    notifyListeners([&](IClientEventListener& l) { l.onHandshake(address, clientMode); });
}

}  // namespace HalvexBase
