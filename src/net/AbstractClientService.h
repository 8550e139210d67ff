#pragma once
// The engine between the link and the application: five bounded queues and the receive, send and
// application threads, with the listeners and message modules.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/AbstractService.h"
#include "net/IMessageService.h"
#include "net/SortedMsgManager.h"

namespace HalvexBase {

class AppMessageHandler;
class ClientSession;
class FIFOQueue;
class IClientConfig;
class IClientEventListener;
class IMsgModule;
class ReceivedMessages;

class AbstractClientService : public AbstractService, public IMessageService {
  public:
    static constexpr uint32_t kQueueCapacity = 50000;
    static constexpr uint32_t kPriorityQueueCapacity = 10000;
    // The frame bytes the receive queue holds at most, beside its count of messages: large frames do not
    // pile up without bound behind a slow reader.
    static constexpr size_t kReceiveQueueBytes = 2 << 20;
    static constexpr int kNotConnected = -1;
    static constexpr int kQueueRefused = -2;
    // Messages with bodies up to this size may be sent from the caller's thread (postMessage).
    static constexpr uint32_t kCallerSendBytes = 16 * 1024;

    struct Options {
        SortedMsgManager::Clock clock;  // seconds of the ordering's gap time-out
        uint32_t gapTimeout = SortedMsgManager::kDefaultGapTimeout;
        bool scheduleGapCheck = true;  // a global-timer task that runs the gap check every second
    };

    AbstractClientService();
    explicit AbstractClientService(Options options);
    ~AbstractClientService() override;

    // Hands a message to the link, through the out modules, in the order posted. With one send thread
    // idle, a small message is sent from the calling thread; otherwise the send thread sends it.
    int postMessage(const std::shared_ptr<CMSMessage>& message) override;
    ExAddress getAddress() override { return getLocalAddress(); }
    std::weak_ptr<IMsgModule> getModule(const std::string& name) override;
    void stopService() override;
    // Stops the queues and joins the worker threads; the global timer keeps running.
    void stopThreads();
    virtual bool beforePostMessage(std::shared_ptr<CMSMessage>& message);
    virtual bool onPostMessage(std::shared_ptr<CMSMessage>& message);
    virtual bool afterPostMessage(std::shared_ptr<CMSMessage>& message);
    virtual ExAddress getLocalAddress() = 0;
    virtual bool isConnected() = 0;

    // Takes a message parsed from the link; false when its queue refused it.
    bool postReceivedMessage(std::shared_ptr<CMSMessage> message);
    // The same for the messages of one read, in order, each queue taken once for all of its messages;
    // false when a queue refused them.
    bool postReceivedMessages(const ReceivedMessages& messages);
    // The same from the link's loop: with one receive thread and nothing queued for it, the messages
    // are handled on the calling thread, in order, instead of waking the receive thread for them.
    bool receiveMessages(const ReceivedMessages& messages);
    void addEventListener(std::shared_ptr<IClientEventListener> listener);
    void addMsgModule(std::shared_ptr<IMsgModule> module);
    void setConfig(std::shared_ptr<IClientConfig> config);
    std::shared_ptr<IClientConfig> getConfig() const { return config; }
    void setSession(std::shared_ptr<ClientSession> session);
    std::shared_ptr<ClientSession> getSession();
    void setAppMessageHandler(AppMessageHandler* handler) { appHandler = handler; }
    VConnManager* getVConnManager() { return vconnManager.get(); }
    // The manager is told its service; installed before any connection exists.
    void setVConnManager(std::unique_ptr<VConnManager> manager);
    SortedMsgManager* getSortedMsgManager() { return sortedMsgManager.get(); }
    TopAppThreadStatusManager* getTopAppStatus() { return topAppStatus.get(); }
    int postAppMessage(std::shared_ptr<CMSMessage>& message);
    void stopQueues();
    bool fillVConnID(const std::shared_ptr<CMSMessage>& message);
    std::vector<std::shared_ptr<IClientEventListener>> getListeners() const { return listeners; }

    size_t recvThreadCount() const { return recvThreads.size(); }
    size_t sendThreadCount() const { return sendThreads.size(); }
    size_t appThreadCount() const { return appThreads.size(); }
    // Ordinary messages posted to the send thread and not yet through it.
    size_t queuedSendCount() const { return queuedSends.load(); }
    bool hasPriorityThreads() const { return prioStarted; }

  protected:
    void StartServiceThreads();
    bool isClientService = false;

  private:
    void construct(Options options);
    void stopAndJoin();
    // Loops while the queue is full; false when it is stopped.
    bool pushMessage(FIFOQueue& queue, const std::shared_ptr<CMSMessage>& message);
    // Pushes wrapped messages in bulk, counted in `queued` when given; those the stopped queue refused
    // go back to the pool.
    static bool pushWrappers(FIFOQueue& queue, std::vector<void*>& wrappers,
                             std::atomic<size_t>* queued = nullptr);
    static bool popMessage(FIFOQueue& queue, std::shared_ptr<CMSMessage>& message, bool& stopped);
    // One received message through the in modules, then to the application's queue or its sequence.
    void handleReceived(std::shared_ptr<CMSMessage> message);
    void recvThreadLoop(FIFOQueue* queue);
    void sendThreadLoop(FIFOQueue* queue);
    // Out modules, then the link: the send thread's work on one message.
    void sendOut(std::shared_ptr<CMSMessage>& message);
    void appThreadLoop();
    // Into the app queue, counted until the app thread has handled it; false when refused.
    bool pushApp(const std::shared_ptr<CMSMessage>& message);
    // To the application handler on this thread when nothing waits for the app thread, else queued;
    // false when the queue refused it.
    bool dispatchApp(const std::shared_ptr<CMSMessage>& message);
    // The handler's work on one message (holding `lock` when owned, freed before a sequence message's
    // key is released for the next one).
    void runApp(std::shared_ptr<CMSMessage>& message, std::unique_lock<std::mutex>& lock);
    void releaseSequenceSlot(CMSMessage& message);
    static void GapCheckTask(void* arg);

    AppMessageHandler* appHandler = nullptr;
    std::unique_ptr<FIFOQueue> prioRecvQueue;
    std::unique_ptr<FIFOQueue> prioSendQueue;
    std::unique_ptr<FIFOQueue> recvQueue;
    std::unique_ptr<FIFOQueue> sendQueue;
    std::unique_ptr<FIFOQueue> appQueue;
    std::shared_ptr<IClientConfig> config;
    std::mutex sessionMutex;
    std::shared_ptr<ClientSession> session;
    std::thread prioRecvThread;
    std::thread prioSendThread;
    std::atomic<bool> prioStarted{false};
    std::vector<std::thread> recvThreads;
    std::vector<std::thread> sendThreads;
    std::vector<std::thread> appThreads;
    std::vector<std::shared_ptr<IClientEventListener>> listeners;
    std::vector<std::shared_ptr<IMsgModule>> modules;
    std::atomic<bool> stopFlag{false};
    // One message at a time goes from its send thread or caller to the link, in the order posted.
    std::mutex sendOrder;
    std::atomic<size_t> queuedSends{0};  // ordinary messages in the send queue or with its thread
    std::atomic<size_t> sendThreadsStarted{0};
    // One read at a time goes through the in modules, from the receive thread or (with nothing queued
    // for it) straight from the link's loop, in the order received.
    std::mutex recvOrder;
    std::atomic<size_t> queuedRecvs{0};  // entries of the receive queue not yet through its thread
    std::atomic<size_t> recvThreadsStarted{0};
    // One message at a time goes to the application handler, from the app thread or (with nothing
    // queued for it) straight from the receive thread, in the order received.
    std::mutex appOrder;
    std::atomic<size_t> queuedApps{0};  // messages in the app queue or with the app thread
    std::atomic<size_t> appThreadsStarted{0};
    bool joined = false;
    uint32_t gapTask = 0;
};

}  // namespace HalvexBase
