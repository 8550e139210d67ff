/*
 * Wires one client service to its listeners, message modules and application handler, and forwards
 * connection control to it. Ordinary messages leave through postMessage, sequence messages through
 * the virtual connection found for their resource name. Asynchronous requests are entered in the
 * registry under their PSNO before they are sent, and taken out again when sending fails. Virtual
 * connections reach the derived client through OnVConnEvent, whether one existed already or is
 * made later. Timer tasks and threads work with these same objects, so Shutdown has to run before
 * any of them is destroyed.
 */
#include "net/IHalvexBaseClient.h"

#include <ctime>

#include "net/CMSMessage.h"
#include "net/ClientAppMessageHandler.h"
#include "net/ClientAsyncMsgManager.h"
#include "net/GlobalTimer.h"
#include "net/IClientConfig.h"
#include "net/IClientEventListener.h"
#include "net/NetLog.h"
#include "net/SequenceMsgSortModule.h"
#include "net/TClientEventListener.h"
#include "net/TClientLowModule.h"
#include "net/TClientService.h"
#include "net/TClientVConnAcceptModule.h"
#include "net/VConnManagerImpl.h"
#include "net/VConnection.h"

namespace HalvexBase {

namespace {

// The loss of the physical link takes every tunnel, and so every virtual connection, with it.
class TClientPhyConnDisconnectEventListener : public IClientEventListener {
  public:
    explicit TClientPhyConnDisconnectEventListener(IHalvexBaseClient* client) : m_client(client) {}
    void onConnectServer(const std::string&) override {}
    void onConnectError(uint16_t, const std::string&) override {}
    void onConnected(ExAddress) override {}
    void onHandshake(ExAddress, bool) override {}
    void onDisconnected(ExAddress, int, const std::string&) override {
        // The manager is looked up through the service at the time of the event, and a service
        // without one has nothing to drop.
        if (VConnManager* manager = m_client->GetVConnManager())
            manager->OnPhyConnDisconnect(m_client->GetConnectAddress(), true);
    }

  private:
    IHalvexBaseClient* m_client;
};

}  // namespace

IHalvexBaseClient::IHalvexBaseClient(std::shared_ptr<IClientConfig> config)
    : IHalvexBaseClient(std::move(config), Options()) {}

// The order matters: the service comes first because the manager is built on its status object,
// and the handler comes last. The timer and clock are shared by the manager and the handler, so
// that both measure time-outs alike.
IHalvexBaseClient::IHalvexBaseClient(std::shared_ptr<IClientConfig> config, Options options)
    : m_config(std::move(config)),
      m_registry(options.registry ? options.registry : &ClientAsyncMsgManager::getInstance()),
      m_clock(options.clock) {
    GlobalTimer& timer = options.timer ? *options.timer : GetGlobalTimer();
    m_service = std::make_unique<TClientService>(options.service);
    m_service->setConnectorTiming(options.connectorTiming);
    VConnManagerImpl::Options managerOptions;
    managerOptions.timer = &timer;
    managerOptions.clock = options.clock;
    auto manager = std::make_unique<VConnManagerImpl>(m_service->getTopAppStatus(), managerOptions);
    // Taken before the move below gives ownership to the service; the pointer is valid only as
    // long as the service is.
    m_vconnManager = manager.get();
    m_service->setVConnManager(std::move(manager));

    m_service->addEventListener(std::make_shared<TClientEventListener>(this));
    // Listeners are told in registration order, so the client's own listener hears of a disconnect
    // before the virtual connections are dropped.
    m_service->addEventListener(std::make_shared<TClientPhyConnDisconnectEventListener>(this));
    m_service->addMsgModule(std::make_shared<TClientLowModule>());
    m_service->addMsgModule(std::make_shared<TClientVConnAcceptModule>());
    m_service->addMsgModule(std::make_shared<SequenceMsgSortModule>(0, m_service.get()));
    m_service->setConfig(m_config);

    m_appHandler = std::make_unique<ClientAppMessageHandler>(this, m_registry, options.clock);
    m_appHandler->startTimer(timer);
    m_service->setAppMessageHandler(m_appHandler.get());
}

// The service goes before the handler because it was given a bare pointer to it. Destroying the
// service also destroys the manager, so m_vconnManager must not be used after that.
IHalvexBaseClient::~IHalvexBaseClient() {
    Shutdown();
    m_service.reset();
    m_appHandler.reset();
    m_config.reset();
}

void IHalvexBaseClient::Shutdown() {
    // The manager's and tunnels' timer tasks use the service: they stop while it still stands.
    if (m_vconnManager) m_vconnManager->Shutdown();
    m_service->closeConnector();
    m_service->stopThreads();
    // The timer may be the process-wide one, which outlives this client, so the handler's timer
    // has to stop before the handler is destroyed.
    if (m_appHandler) m_appHandler->stopTimer();
}

void IHalvexBaseClient::onAsyncConnectTimeout(short, const char*) {
    HXNET_LOG_ERROR("used Async connect,but not implement the callback. (onAsyncConnectTimeout)");
}

bool IHalvexBaseClient::ConnectSyn(std::string& errorText) {
    return m_service->connectSyn(errorText);
}

bool IHalvexBaseClient::Connect(std::string& errorText, int timeoutSeconds) {
    return m_service->connect(errorText, timeoutSeconds);
}

void IHalvexBaseClient::Close() {
    m_service->closeConnector();
}

void IHalvexBaseClient::CloseConnection() {
    m_service->stopAsync();
}

void IHalvexBaseClient::Disconnect() {
    m_service->cancelAsyncConnect();
}

void IHalvexBaseClient::StopService() {
    m_service->stopService();
}

bool IHalvexBaseClient::SetServerList(const std::vector<std::string>& servers) {
    return m_service->setServerList(servers);
}

bool IHalvexBaseClient::SetServerAddress(const char* address) {
    // Checked here because building a std::string from a null pointer is undefined.
    if (!address) return false;
    return SetServerList({address});
}

bool IHalvexBaseClient::SetProxy(const int& type, const char* address, const char* user,
                                 const char* password) {
    return m_config ? m_config->SetProxy(type, address, user, password) : false;
}

ExAddress IHalvexBaseClient::GetConnectAddress() {
    return m_service->getLocalAddress();
}

VConnManager* IHalvexBaseClient::GetVConnManager() {
    return m_service->getVConnManager();
}

// Sequence messages are refused with kSequenceMsgRefused before they reach the service; a null
// message is passed on, and the service's answer is returned.
int IHalvexBaseClient::postMessage(std::shared_ptr<CMSMessage>& message) {
    if (message && message->isSequenceMsg()) {
        HXNET_LOG_ERROR(
            "IHalvexBaseClient::postMessage can't send sequence msg, please use the virtual connection "
            "to send msg");
        return kSequenceMsgRefused;
    }
    return m_service->postMessage(message);
}

// When the manager returns a connection at once, OnVConnEvent runs inside this call, on the
// caller's thread. Otherwise the callback handed to the manager reports the outcome later. A
// caller must therefore be ready for the event before this returns, and should not hold a lock
// that its event handler takes.
void IHalvexBaseClient::CreateVConnAsync(bool write, uint64_t uid, const char* resName) {
    const char* name = resName ? resName : "";
    const char* mode = write ? "W" : "R";
    HXNET_LOG_DEBUG("开始异步创建基于用户ID:%lld 到%s(%s)的虚拟连接", static_cast<long long>(uid), name,
                    mode);
    // Captures this without keeping the client alive, so the client must outlive every pending
    // creation.
    VConnCreateCallback callback = [this](std::shared_ptr<VConnection> c, uint64_t id, bool ok, uint8_t w,
                                          const std::string& n, uint16_t code, const std::string& text) {
        onVConnCreated(std::move(c), id, ok, w, n, code, text);
    };
    uint64_t vconnId = 0;
    auto existing =
        m_service->getVConnManager()->CreateVConnAsync(write ? 1 : 0, uid, resName, vconnId, callback);
    if (existing) {
        callback(existing, vconnId, true, write ? 1 : 0, name, 0, "");
        return;
    }
    HXNET_LOG_INFO("虚拟连接{resName:%s(%s),uid:%lld}尚未建立,等待回调", name, mode,
                   static_cast<long long>(uid));
}

void IHalvexBaseClient::onVConnCreated(std::shared_ptr<VConnection> connection, uint64_t, bool ok,
                                       uint8_t write, const std::string& resName, uint16_t code,
                                       const std::string& text) {
    // The disconnect callback is set before the event is raised, so a client that starts using the
    // connection in OnVConnEvent already has its loss reported.
    if (ok && connection) {
        connection->setDisconnectCallback(
            [this](uint64_t id, uint8_t w, const std::string& name) { OnVConnDisconnect(id, w != 0, name); });
    }
    // The code changes from unsigned to signed 16 bits: 40000 arrives as -25536.
    OnVConnEvent(connection, ok, write != 0, resName, static_cast<short>(code), text);
}

// Returns 0 or the sender's own error code, or one of the constants in the header when the request
// is turned down here. The time-out is tested first: 3600 passes, while 3601 gives kTimeoutTooLong
// even for a null request.
int IHalvexBaseClient::sendAsyncSequenceMessage(std::shared_ptr<CMSMessage>& request,
                                                std::shared_ptr<AsyncRequestContext>& context,
                                                const AsyncResponseCallback& callback, int timeoutSeconds) {
    if (timeoutSeconds > kMaxAsyncTimeout) return kTimeoutTooLong;
    if (!request) return kNoRequest;
    // Must be the clock the application handler was given, since the registry receives this time
    // as the start of the wait.
    uint32_t now = m_clock ? m_clock() : MonotonicSeconds();
    uint32_t type = request->getMsgType();
    if (type == 0x80) {
        uint32_t psno = request->getPSNO();
        request->setAsyncCB(true);
        if (context) context->request = request;
        // Registered before sending, because the response can arrive on another thread before
        // postMessage returns.
        bool added = m_registry->AddAsyncRequest(psno, context, callback, timeoutSeconds, now);
        if (!added) HXNET_LOG_WARN("an asynchronous request with PSNO %u already waits", psno);
        int rc = postMessage(request);
        // Only our own record goes: a request that already waited under this PSNO stays.
        if (rc != 0 && added) m_registry->RemoveAsyncRequest(psno);
        return rc;
    }
    if (type == 0x81) {
        if (request->getPacketType() != PktRequest) return kNotRequest;
        std::string name;
        request->getResName(name);
        if (name.empty()) return kNoResName;
        // Marked as a sequence message, which postMessage would refuse; that is why this branch
        // sends through the connection itself.
        if (!request->isSequenceMsg()) request->setSequenceMsg(true);
        uint32_t psno = request->getPSNO();
        // A request with a UID looks for mode 1, the value CreateVConnAsync uses for writing, and
        // one without looks for mode 0, reading. Nothing is created here: the connection must
        // already exist, and without one nothing is registered.
        auto connection =
            m_service->getVConnManager()->GetVConnectionByResName(request->hasUID() ? 1 : 0, name.c_str());
        if (!connection) return kNoVConnection;
        request->setAsyncCB(true);
        if (context) context->request = request;
        bool added = m_registry->AddAsyncRequest(psno, context, callback, timeoutSeconds, now);
        if (!added) HXNET_LOG_WARN("an asynchronous request with PSNO %u already waits", psno);
        int rc = connection->SendMessage(request);
        // As above, a record that was already waiting under this PSNO is left alone.
        if (rc != 0 && added) m_registry->RemoveAsyncRequest(psno);
        return rc;
    }
    return kOtherMsgType;
}

void IHalvexBaseClient::StartLog() {
    halvex::log4z::ILog4zManager::getInstance().start();
}

void IHalvexBaseClient::StopLog() {
    halvex::log4z::ILog4zManager::getInstance().stop();
}

void IHalvexBaseClient::StartLogWithConfig(const char* configFile) {
    // The log manager is one instance for the process, so starting or stopping it affects every
    // client. The file is applied before the start, and a null name keeps the present settings.
    auto& log = halvex::log4z::ILog4zManager::getInstance();
    if (configFile) log.Config(configFile);
    log.start();
}

}  // namespace HalvexBase
