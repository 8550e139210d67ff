/*
 * Wraps libevent timers in heap records and runs each stored callback through one static
 * trampoline. The record is the event's callback argument and keeps the event in turn, so both are
 * freed together: by deleteTimer, or by the trampoline once a one-shot has fired. The constructor
 * does the process-wide setup first, and addTimerMs returns null until _base is set.
 */
#include "net/AbstractNode.h"

#include <event2/event.h>
#include <event2/thread.h>

#include <csignal>
#include <mutex>

#include "net/NetLog.h"

namespace HalvexBase {

void INode::closeClientByHandleID(int32_t) {
    HXNET_LOG_ERROR("func closeClientByHandleID called by abstract class(INode).");
}

void AbstractNode::InitProcessOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Timers and commands are added from other threads than the loop's.
        evthread_use_pthreads();
        // A peer that closes must give EPIPE, not end the process.
        signal(SIGPIPE, SIG_IGN);
    });
}

AbstractNode::AbstractNode() {
    InitProcessOnce();
}

AbstractNode::~AbstractNode() = default;

event* AbstractNode::addTimer(int seconds, TimerCallback callback, void* arg, bool oneShot) {
    return addTimerMs(std::chrono::seconds(seconds), callback, arg, oneShot);
}

event* AbstractNode::addTimerMs(std::chrono::milliseconds interval, TimerCallback callback, void* arg,
                                bool oneShot) {
    if (!_base) return nullptr;
    auto* t = new Timer{oneShot, {}, arg, callback, this, nullptr};
    t->interval.tv_sec = static_cast<time_t>(interval.count() / 1000);
    // The part below a second becomes microseconds: 1500 ms gives tv_sec 1 and tv_usec 500000.
    t->interval.tv_usec = static_cast<suseconds_t>((interval.count() % 1000) * 1000);
    short flags = oneShot ? EV_TIMEOUT : (EV_TIMEOUT | EV_PERSIST);
    event* ev = event_new(_base, -1, flags, &AbstractNode::timerCallback, t);
    if (!ev) {
        delete t;
        return nullptr;
    }
    // Set before event_add, because the loop thread may fire the timer at once and timerCallback
    // skips a record without its event.
    t->ev = ev;
    event_add(ev, &t->interval);
    return ev;
}

void AbstractNode::deleteTimer(event* timer) {
    if (!timer) return;
    // With libevent's locking on, this waits for a callback running on the loop thread.
    event_del(timer);
    // The record must be fetched while the event still exists; after event_free nothing else leads
    // to it.
    auto* t = static_cast<Timer*>(event_get_callback_arg(timer));
    event_free(timer);
    delete t;
}

namespace {
void KeepAlive(void*) {}
}  // namespace

// The callback does nothing; a repeating event that is always pending keeps the loop from ending
// for lack of events.
void AbstractNode::startKeepAliveTimer() {
    _keepAliveTimer = addTimer(1, &KeepAlive, nullptr, false);
}

void AbstractNode::stopKeepAliveTimer() {
    if (_keepAliveTimer) deleteTimer(_keepAliveTimer);
    _keepAliveTimer = nullptr;
}

void AbstractNode::timerCallback(int, short, void* record) {
    auto* t = static_cast<Timer*>(record);
    if (!t->ev) {
        HXNET_LOG_ERROR("the ev in Timer is NULL,the event is not run.");
        return;
    }
    // The callback must not delete its own timer, since t is read again right after it returns.
    if (t->callback) t->callback(t->arg);
    if (t->oneShot) {
        event_free(t->ev);
        delete t;
    }
}

}  // namespace HalvexBase
