// A fake clock for the data server, its options for fast tests, and waiting on a condition.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "RawLink.h"
#include "ServerOptions.h"

namespace servertest {

struct FakeClock {
    std::atomic<uint32_t> now{5000};
};

// Ticks every 5 ms on the fake clock.
inline dataserver::ServerOptions Fast(FakeClock& clock) {
    dataserver::ServerOptions o;
    o.tickPeriod = std::chrono::milliseconds(5);
    o.clock = [&clock] { return clock.now.load(); };
    return o;
}

inline bool WaitFor(const std::function<bool()>& pred,
                    std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    for (auto i = limit.count() / 2; i > 0 && !pred(); --i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return pred();
}

}  // namespace servertest
