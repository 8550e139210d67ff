/*
 * Runs registered callbacks from one repeating loop timer. A tick walks widgetArr, calls the
 * entries whose interval has passed and stamps their nNow. Registration and removal edit the same
 * list without a lock, so they must stay on the loop's thread. Objects are held weakly: an entry
 * whose object is gone calls nothing.
 */
#include "shell/ZETimer.h"

#include "platform/RunLoop.h"

namespace shell {

ZETimer& ZETimer::instance() {
    static ZETimer* shared = new ZETimer(platform::RunLoop::main());
    return *shared;
}

ZETimer::ZETimer(platform::RunLoop& loop) : loop_(loop) {
    timer = loop_.addTimer(
        kTickMs, true, [this](platform::Timer&) { timerFireMethod(); }, platform::kCommonRunLoopModes);
    timerFireMethod();
}

ZETimer::~ZETimer() {
    if (timer) timer->invalidate();
}

// The loop's clock is monotonic, so setting the wall clock back neither stalls nor bunches the ticks.
int64_t ZETimer::nowUs() const { return loop_.nowMs() * 1000; }

void ZETimer::addRegistration(const std::shared_ptr<void>& obj, const std::string& name,
                              std::function<void(void*)> call, int64_t elapseMs) {
    for (auto& pair : widgetArr) {
        if (pair->obj.lock() == obj) {
            if (pair->nElapse != elapseMs) pair->nElapse = elapseMs;
            return;
        }
    }
    auto pair = std::make_shared<ZETimePair>();
    pair->obj = obj;
    pair->data = name;
    pair->call = std::move(call);
    pair->nElapse = elapseMs;
    widgetArr.push_back(std::move(pair));
}

void ZETimer::removeObject(const void* obj) {
    if (!obj) return;
    for (auto it = widgetArr.begin(); it != widgetArr.end(); ++it) {
        if ((*it)->obj.lock().get() == obj) {
            widgetArr.erase(it);
            return;
        }
    }
}

const ZETimePair* ZETimer::registrationOf(const void* obj) const {
    for (const auto& pair : widgetArr)
        if (pair->obj.lock().get() == obj) return pair.get();
    return nullptr;
}

void ZETimer::timerFireMethod() {
    const int64_t now = nowUs();
    // The clock counts whole milliseconds, so a tick 49 ms after the last one passes and one after
    // 30 ms is dropped.
    if (lastTickUs_ != 0 && now - lastTickUs_ < kMinTickGapUs) return;
    lastTickUs_ = now;
    // The list is read again after every call: callbacks may add or remove registrations.
    for (size_t i = 0; i < widgetArr.size(); ++i) {
        // The copy keeps the entry and its callback alive if the callback removes its own
        // registration.
        std::shared_ptr<ZETimePair> pair = widgetArr[i];
        if (now - pair->nNow < pair->nElapse * 1000) continue;
        // Stamped before the call, so a tick that runs inside the callback does not find it due
        // again at once.
        pair->nNow = now;
        if (std::shared_ptr<void> obj = pair->obj.lock()) pair->call(obj.get());
    }
}

}  // namespace shell
