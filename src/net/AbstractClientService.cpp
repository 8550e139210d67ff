#include "net/AbstractClientService.h"

#include <algorithm>
#include <system_error>

#include "net/AppMessageHandler.h"
#include "net/NamedThread.h"
#include "net/CMSMessage.h"
#include "net/CMSMessageWarpCache.h"
#include "net/CPU.h"
#include "net/ClientSession.h"
#include "net/FIFOQueue.h"
#include "net/GlobalTimer.h"
#include "net/IClientConfig.h"
#include "net/IClientEventListener.h"
#include "net/IMsgModule.h"
#include "net/NetLog.h"
#include "net/ReceivedMessages.h"
#include "net/TopAppThreadStatusManager.h"
#include "net/VConnManager.h"

namespace HalvexBase {

namespace {

void DisposeWrapper(void* element) {
    delete static_cast<CMSMessageWarpObject*>(element);
}

std::unique_ptr<FIFOQueue> MakeQueue(uint32_t capacity, size_t bytes = 0) {
    return std::make_unique<FIFOQueue>(capacity, &DisposeWrapper, bytes);
}

template <typename F>
std::thread StartThread(const char* name, F&& body) {
    try {
        return NamedThread(name, std::forward<F>(body));
    } catch (const std::system_error& e) {
        throw std::system_error(e.code(), "thread constructor failed");
    }
}

}  // namespace

AbstractClientService::AbstractClientService() {
    construct(Options());
}

AbstractClientService::AbstractClientService(Options options) {
    construct(std::move(options));
}

void AbstractClientService::construct(Options options) {
    prioRecvQueue = MakeQueue(kPriorityQueueCapacity);
    prioSendQueue = MakeQueue(kPriorityQueueCapacity);
    recvQueue = MakeQueue(kQueueCapacity, kReceiveQueueBytes);
    sendQueue = MakeQueue(kQueueCapacity);
    appQueue = MakeQueue(kQueueCapacity);

    topAppStatus = std::make_unique<TopAppThreadStatusManager>();
    topAppStatus->setRepostFunction(
        [this](std::shared_ptr<CMSMessage>& m) { return dispatchApp(m) ? 0 : kQueueRefused; });
    sortedMsgManager =
        std::make_unique<SortedMsgManager>(topAppStatus.get(), std::move(options.clock), options.gapTimeout);

    recvThreads.push_back(StartThread("recv", [this] { recvThreadLoop(recvQueue.get()); }));
    recvThreadsStarted = recvThreads.size();
    sendThreads.push_back(StartThread("send", [this] { sendThreadLoop(sendQueue.get()); }));
    sendThreadsStarted = sendThreads.size();
    topAppStatus->setSlotCount(4);
    appThreads.push_back(StartThread("app", [this] { appThreadLoop(); }));
    appThreadsStarted = appThreads.size();
    if (options.scheduleGapCheck)
        gapTask = AddGlobalTimerTask(1, &AbstractClientService::GapCheckTask, this, false);
}

AbstractClientService::~AbstractClientService() {
    if (gapTask) CancelGlobalTimerTask(gapTask);
    stopAndJoin();
    // Queues hand what they still hold to their disposer.
    prioSendQueue.reset();
    prioRecvQueue.reset();
    sendQueue.reset();
    recvQueue.reset();
    appQueue.reset();
    listeners.clear();
    modules.clear();
    config.reset();
    session.reset();
}

void AbstractClientService::GapCheckTask(void* arg) {
    auto* self = static_cast<AbstractClientService*>(arg);
    if (!self->stopFlag) self->sortedMsgManager->checkGapTimeouts(self->isClientService);
}

void AbstractClientService::stopQueues() {
    prioSendQueue->Stop();
    prioRecvQueue->Stop();
    sendQueue->Stop();
    recvQueue->Stop();
    appQueue->Stop();
}

void AbstractClientService::stopAndJoin() {
    if (joined) return;
    joined = true;
    stopFlag = true;
    stopQueues();
    for (auto* pool : {&recvThreads, &sendThreads, &appThreads}) {
        for (auto& t : *pool) {
            if (t.joinable()) t.join();
        }
    }
    if (prioRecvThread.joinable()) prioRecvThread.join();
    if (prioSendThread.joinable()) prioSendThread.join();
}

void AbstractClientService::stopThreads() {
    if (gapTask) CancelGlobalTimerTask(gapTask);
    gapTask = 0;
    stopAndJoin();
}

void AbstractClientService::stopService() {
    if (gapTask) CancelGlobalTimerTask(gapTask);
    gapTask = 0;
    StopGlobalTimer();
    stopAndJoin();
}

bool AbstractClientService::pushMessage(FIFOQueue& queue, const std::shared_ptr<CMSMessage>& message) {
    CMSMessageWarpCache& pool = CMSMessageWarpCache::getInstance();
    CMSMessageWarpObject* wrapper = pool.getWarpObject();
    wrapper->setMessage(message);
    for (;;) {
        int r = queue.Push(wrapper);
        if (r == FIFOQueue::kOk) return true;
        if (r == FIFOQueue::kStopped) break;
    }
    wrapper->reset();
    pool.putWarpObject(wrapper);
    return false;
}

bool AbstractClientService::popMessage(FIFOQueue& queue, std::shared_ptr<CMSMessage>& message,
                                       bool& stopped) {
    void* element = nullptr;
    int r = queue.Pop(element);
    stopped = r == FIFOQueue::kStopped;
    if (r != FIFOQueue::kOk) return false;
    auto* wrapper = static_cast<CMSMessageWarpObject*>(element);
    message = wrapper->takeMessage();
    CMSMessageWarpCache::getInstance().putWarpObject(wrapper);
    return message != nullptr;
}

int AbstractClientService::postMessage(const std::shared_ptr<CMSMessage>& message) {
    if (!message) return kQueueRefused;
    if (!isConnected()) return kNotConnected;
    // Without priority threads nothing drains the priority queue.
    const bool priority = message->isHighPriority() && prioStarted;
    if (!priority) {
        // With one send thread and nothing waiting for it, a small message goes out from here: waking
        // the send thread for it would cost more than sending it. A large one is still the send
        // thread's to copy, and what any thread posts after it waits its turn behind it. A caller never
        // waits for the send thread: when it is busy, the message joins its queue.
        if (queuedSends.load() == 0 && sendThreadsStarted.load() == 1 && !stopFlag &&
            message->getBodyLen() <= kCallerSendBytes) {
            std::unique_lock<std::mutex> lock(sendOrder, std::try_to_lock);
            if (lock.owns_lock() && queuedSends.load() == 0) {
                std::shared_ptr<CMSMessage> sent = message;
                sendOut(sent);
                return 0;
            }
        }
        ++queuedSends;
    }
    FIFOQueue& queue = priority ? *prioSendQueue : *sendQueue;
    if (!pushMessage(queue, message)) {
        if (!priority) --queuedSends;
        HXNET_LOG_WARN("the send queue refused the message(%u): the service is stopped",
                       message->getMsgType());
        return kQueueRefused;
    }
    return 0;
}

bool AbstractClientService::postReceivedMessage(std::shared_ptr<CMSMessage> message) {
    if (!message) return false;
    const bool priority = message->isHighPriority() && prioStarted;
    if (!priority) ++queuedRecvs;
    if (!pushMessage(priority ? *prioRecvQueue : *recvQueue, message)) {
        if (!priority) --queuedRecvs;
        HXNET_LOG_WARN("the receive queue refused the message(%u): the service is stopped",
                       message->getMsgType());
        return false;
    }
    return true;
}

bool AbstractClientService::pushWrappers(FIFOQueue& queue, std::vector<void*>& wrappers,
                                         std::atomic<size_t>* queued) {
    if (wrappers.empty()) return true;
    // Counted before they can be taken, so that the count never falls below what is in the queue.
    if (queued) *queued += wrappers.size();
    const size_t pushed = queue.PushBulk(wrappers.data(), wrappers.size());
    if (queued) *queued -= wrappers.size() - pushed;
    CMSMessageWarpCache& pool = CMSMessageWarpCache::getInstance();
    for (size_t i = pushed; i < wrappers.size(); ++i) {
        auto* wrapper = static_cast<CMSMessageWarpObject*>(wrappers[i]);
        wrapper->reset();
        pool.putWarpObject(wrapper);
    }
    const bool all = pushed == wrappers.size();
    wrappers.clear();
    return all;
}

bool AbstractClientService::postReceivedMessages(const ReceivedMessages& messages) {
    if (messages.empty()) return true;
    CMSMessageWarpCache& pool = CMSMessageWarpCache::getInstance();
    const bool prio = prioStarted;
    bool anyPriority = false;
    for (size_t i = 0; prio && i < messages.size() && !anyPriority; ++i)
        anyPriority = messages.highPriority(i);
    if (!anyPriority) {
        // The whole read is one entry of the receive queue, counted as its messages and bytes against the
        // capacities.
        CMSMessageWarpObject* wrapper = pool.getWarpObject();
        wrapper->setRead(messages);
        const size_t bytes = messages.bytes();
        ++queuedRecvs;
        for (;;) {
            const int r = recvQueue->Push(wrapper, static_cast<uint32_t>(messages.size()), bytes);
            if (r == FIFOQueue::kOk) return true;
            if (r == FIFOQueue::kStopped) break;
        }
        --queuedRecvs;
        pool.putWarpObject(wrapper);
        HXNET_LOG_WARN("the receive queue refused messages: the service is stopped");
        return false;
    }
    // Per thread: each connector's loop thread posts its own reads.
    thread_local std::vector<void*> normal, priority;
    for (size_t i = 0; i < messages.size(); ++i) {
        CMSMessageWarpObject* wrapper = pool.getWarpObject();
        wrapper->setMessage(messages.share(i));
        (prio && messages.highPriority(i) ? priority : normal).push_back(wrapper);
    }
    const bool normalOk = pushWrappers(*recvQueue, normal, &queuedRecvs);
    const bool ok = pushWrappers(*prioRecvQueue, priority) && normalOk;
    if (!ok) HXNET_LOG_WARN("the receive queue refused messages: the service is stopped");
    return ok;
}

bool AbstractClientService::receiveMessages(const ReceivedMessages& messages) {
    // Waking the receive thread for a read costs a hand-off, on a busy machine a time slice. What
    // comes while it holds a read queues behind it.
    bool priority = false;
    for (size_t i = 0; prioStarted && i < messages.size() && !priority; ++i) priority = messages.highPriority(i);
    if (!priority && !messages.empty() && queuedRecvs.load() == 0 && recvThreadsStarted.load() == 1 &&
        !stopFlag) {
        std::unique_lock<std::mutex> lock(recvOrder, std::try_to_lock);
        if (lock.owns_lock() && queuedRecvs.load() == 0) {
            for (size_t i = 0; i < messages.size() && !modules.empty(); ++i) handleReceived(messages.share(i));
            return true;
        }
    }
    return postReceivedMessages(messages);
}

int AbstractClientService::postAppMessage(std::shared_ptr<CMSMessage>& message) {
    return pushApp(message) ? 0 : kQueueRefused;
}

bool AbstractClientService::pushApp(const std::shared_ptr<CMSMessage>& message) {
    if (!message) return false;
    ++queuedApps;
    if (pushMessage(*appQueue, message)) return true;
    --queuedApps;
    return false;
}

void AbstractClientService::addEventListener(std::shared_ptr<IClientEventListener> listener) {
    listeners.push_back(std::move(listener));
}

void AbstractClientService::addMsgModule(std::shared_ptr<IMsgModule> module) {
    if (!module) return;
    module->setService(this);
    module->onAttach();
    modules.push_back(std::move(module));
}

std::weak_ptr<IMsgModule> AbstractClientService::getModule(const std::string& name) {
    for (auto& m : modules) {
        if (m->getName() == name) return m;
    }
    return {};
}

void AbstractClientService::setConfig(std::shared_ptr<IClientConfig> cfg) {
    config = std::move(cfg);
    StartServiceThreads();
}

void AbstractClientService::setSession(std::shared_ptr<ClientSession> s) {
    std::lock_guard<std::mutex> lock(sessionMutex);
    session = std::move(s);
}

std::shared_ptr<ClientSession> AbstractClientService::getSession() {
    std::lock_guard<std::mutex> lock(sessionMutex);
    return session;
}

void AbstractClientService::setVConnManager(std::unique_ptr<VConnManager> manager) {
    vconnManager = std::move(manager);
    if (vconnManager) vconnManager->SetService(this);
}

bool AbstractClientService::fillVConnID(const std::shared_ptr<CMSMessage>& message) {
    return vconnManager ? vconnManager->FillVConnID(message) : false;
}

void AbstractClientService::StartServiceThreads() {
    if (!config || stopFlag) return;
    auto clampPool = [](int n) { return n < 0 ? 1 : std::min(n, 4); };
    int r = clampPool(config->GetRecvThreadCount());
    int s = clampPool(config->GetSendThreadCount());
    int a = config->GetAppThreadCount() < 0 ? 1 : config->GetAppThreadCount();
    HXNET_LOG_INFO("ClientMode:{RevThreads:%d,SendThreads:%d,AppThreads:%d}", r, s, a);
    if (config->GetExtraThreads() && !prioStarted) {
        prioRecvThread = StartThread("recv-prio", [this] { recvThreadLoop(prioRecvQueue.get()); });
        prioSendThread = StartThread("send-prio", [this] { sendThreadLoop(prioSendQueue.get()); });
        prioStarted = true;
    }
    while (static_cast<int>(recvThreads.size()) < r)
        recvThreads.push_back(StartThread("recv", [this] { recvThreadLoop(recvQueue.get()); }));
    recvThreadsStarted = recvThreads.size();
    while (static_cast<int>(sendThreads.size()) < s)
        sendThreads.push_back(StartThread("send", [this] { sendThreadLoop(sendQueue.get()); }));
    sendThreadsStarted = sendThreads.size();
    while (static_cast<int>(appThreads.size()) < a)
        appThreads.push_back(StartThread("app", [this] { appThreadLoop(); }));
    appThreadsStarted = appThreads.size();
}

void AbstractClientService::recvThreadLoop(FIFOQueue* queue) {
    bindL2Thread();
    // Woken for each read a busy link brings while it keeps up, for a little work each time: on a busy
    // machine, with the scheduler's ordinary slice, it would wait milliseconds for a processor after each
    // wake while the parser fills the queue and waits for it. The least slice there is: each turn is short.
    CPU::WakePromptly(100'000);
    const bool ordered = queue == recvQueue.get();
    CMSMessageWarpCache& pool = CMSMessageWarpCache::getInstance();
    while (!stopFlag) {
        void* element = nullptr;
        const int r = queue->Pop(element);
        if (r == FIFOQueue::kStopped) break;
        if (r != FIFOQueue::kOk) continue;
        auto* wrapper = static_cast<CMSMessageWarpObject*>(element);
        {
            // In turn with reads handled on the link's loop.
            std::unique_lock<std::mutex> lock(recvOrder, std::defer_lock);
            if (ordered) lock.lock();
            if (const ReceivedMessages::Held* read = wrapper->read()) {
                for (size_t i = 0; i < read->size() && !modules.empty(); ++i) handleReceived(read->share(i));
            } else if (std::shared_ptr<CMSMessage> message = wrapper->takeMessage()) {
                handleReceived(std::move(message));
            }
        }
        pool.putWarpObject(wrapper);
        // Counted off once the lock is free: a read that then finds nothing queued can go straight in.
        if (ordered) --queuedRecvs;
    }
}

void AbstractClientService::handleReceived(std::shared_ptr<CMSMessage> message) {
    if (modules.empty()) return;
    for (auto& module : modules) {
        if (!module->onInMessage(message) || !message) return;
        message->seekBody(false);
    }
    if (message->isSequenceMsg()) {
        topAppStatus->setCurrentMsg(message, SequenceKeyOf(*message), message->getTSNO(), isClientService);
    } else {
        dispatchApp(message);
    }
}

bool AbstractClientService::dispatchApp(const std::shared_ptr<CMSMessage>& message) {
    if (!message) return false;
    // With one app thread and nothing waiting for it, the message is handled on this thread: waking the
    // app thread for it costs a hand-off, a time slice on a busy machine. What comes after a queued
    // one waits its turn behind it; a sequence message freed by one handled here goes to the queue.
    thread_local bool handling = false;
    if (!handling && queuedApps.load() == 0 && appThreadsStarted.load() == 1 && !stopFlag) {
        std::unique_lock<std::mutex> lock(appOrder, std::try_to_lock);
        if (lock.owns_lock() && queuedApps.load() == 0) {
            std::shared_ptr<CMSMessage> handled = message;
            handling = true;
            runApp(handled, lock);
            handling = false;
            return true;
        }
    }
    return pushApp(message);
}

void AbstractClientService::runApp(std::shared_ptr<CMSMessage>& message, std::unique_lock<std::mutex>& lock) {
    const bool sequence = message->isSequenceMsg();
    if (sequence) message->seekBody(false);
    if (appHandler) {
        appHandler->handleMessage(message);
        message->seekBody(false);
    }
    if (lock.owns_lock()) lock.unlock();
    // Even unhandled, a sequence message must free its key for the next one.
    if (sequence) releaseSequenceSlot(*message);
}

void AbstractClientService::releaseSequenceSlot(CMSMessage& message) {
    SequenceKey key = SequenceKeyOf(message);
    topAppStatus->finishMsg(key);
    auto next = sortedMsgManager->takeNext(key);
    if (next.second && next.first) {
        uint32_t tsno = next.first->getTSNO();
        topAppStatus->setCurrentMsg(std::move(next.first), key, tsno, isClientService);
    }
}

void AbstractClientService::appThreadLoop() {
    bindL2Thread();
    while (!stopFlag) {
        std::shared_ptr<CMSMessage> message;
        bool stopped = false;
        if (!popMessage(*appQueue, message, stopped)) {
            if (stopped) break;
            continue;
        }
        // A single app thread takes its turn with messages handled on the receive thread; several
        // handle theirs side by side.
        std::unique_lock<std::mutex> lock(appOrder, std::defer_lock);
        if (appThreadsStarted.load() == 1) lock.lock();
        runApp(message, lock);
        // Counted off once the lock is free: a receive thread that then finds nothing queued can take it.
        --queuedApps;
    }
}

void AbstractClientService::sendThreadLoop(FIFOQueue* queue) {
    bindL2Thread();
    const bool ordered = queue == sendQueue.get();
    while (!stopFlag) {
        std::shared_ptr<CMSMessage> message;
        bool stopped = false;
        if (!popMessage(*queue, message, stopped)) {
            if (stopped) break;
            continue;
        }
        if (!ordered) {
            sendOut(message);
            continue;
        }
        {
            // In turn with messages sent from their callers' threads.
            std::lock_guard<std::mutex> lock(sendOrder);
            sendOut(message);
        }
        // Counted off once the lock is free: a caller that then finds nothing queued can take it.
        --queuedSends;
    }
}

void AbstractClientService::sendOut(std::shared_ptr<CMSMessage>& message) {
    if (modules.empty()) return;
    std::shared_ptr<ClientSession> current = getSession();
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
        if (!(*it)->onOutMessage(message, current.get()) || !message) return;
        message->seekBody(false);
    }
    if (beforePostMessage(message) && onPostMessage(message)) afterPostMessage(message);
}

bool AbstractClientService::beforePostMessage(std::shared_ptr<CMSMessage>&) {
    HXNET_LOG_ERROR(
        "beforePostMessage func called by AbstractClientService,sub class not implement the func.");
    return false;
}

bool AbstractClientService::onPostMessage(std::shared_ptr<CMSMessage>&) {
    HXNET_LOG_ERROR("onPostMessage func called by AbstractClientService,sub class not implement the func.");
    return false;
}

bool AbstractClientService::afterPostMessage(std::shared_ptr<CMSMessage>&) {
    return true;
}

}  // namespace HalvexBase
