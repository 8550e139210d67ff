#pragma once
// Base of the transport nodes: an event base and timers on it.

#include <sys/time.h>

#include <chrono>

#include "net/INode.h"

struct event;
struct event_base;

namespace HalvexBase {

class AbstractNode : public INode {
  public:
    using TimerCallback = void (*)(void*);

    AbstractNode();
    ~AbstractNode() override;
    AbstractNode(const AbstractNode&) = delete;
    AbstractNode& operator=(const AbstractNode&) = delete;

    // Returns the timer handle; a one-shot timer frees itself after it fired (its handle is then dead).
    event* addTimer(int seconds, TimerCallback callback, void* arg, bool oneShot);
    event* addTimerMs(std::chrono::milliseconds interval, TimerCallback callback, void* arg, bool oneShot);
    void deleteTimer(event* timer);
    void startKeepAliveTimer();
    void stopKeepAliveTimer();

    event_base* eventBase() const { return _base; }

    // libevent's locking and SIGPIPE off, once per process; before any event base exists.
    static void InitProcessOnce();

  protected:
    struct Timer {
        bool oneShot;
        timeval interval;
        void* arg;
        TimerCallback callback;
        AbstractNode* node;
        event* ev;
    };
    static void timerCallback(int fd, short events, void* record);

    event* _keepAliveTimer = nullptr;
    event_base* _base = nullptr;
};

}  // namespace HalvexBase
