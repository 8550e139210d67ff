#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

// Milliseconds on a monotonic scale. The run loop reads time only through a Clock, so tests can
// replace it and drive timers without sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t nowMs() const = 0;
    // True when time moves by itself; a manual clock only moves when a test advances it.
    virtual bool isReal() const { return true; }
};

class SystemClock final : public Clock {
public:
    int64_t nowMs() const override;
    static std::shared_ptr<SystemClock> shared();
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(int64_t startMs = 0) : now_(startMs) {}
    int64_t nowMs() const override { return now_.load(std::memory_order_acquire); }
    bool isReal() const override { return false; }
    void advance(int64_t ms) { now_.fetch_add(ms, std::memory_order_acq_rel); }
    void set(int64_t ms) { now_.store(ms, std::memory_order_release); }

private:
    std::atomic<int64_t> now_;
};

}  // namespace platform
