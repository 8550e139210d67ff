// A stand-in for one service slot of the start-up's table while the guard lives: the guard installs
// what the test gives and puts back what was there (the real service, in a program that started up)
// when it ends, so no test leaves its stand-in, or nothing, behind for the next one.
//
//   kit::StandIn<toolbars::ZEToolbarServices> services(&fake);
//   kit::StandIn<page::ZEPageServices> pages(std::make_shared<RecordingServices>());
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "frame/ServiceTable.h"

namespace kit {

template <class T>
class [[nodiscard]] StandIn {
  public:
    using Slot = frame::ServiceSlot<T>;
    using Held = typename Slot::Held;

    explicit StandIn(Held standIn) : before_(Slot::template get<T>()) { Slot::template set<T>(std::move(standIn)); }
    StandIn(StandIn&& other) noexcept : before_(std::move(other.before_)), active_(std::exchange(other.active_, false)) {}
    ~StandIn() {
        if (active_) Slot::template set<T>(std::move(before_));
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    StandIn& operator=(StandIn&&) = delete;

    // What the guard puts back.
    const Held& before() const { return before_; }

  private:
    Held before_;
    bool active_ = true;
};

// Stand-ins for several slots, ended in reverse order (the last in puts its slot back first).
class StandIns {
  public:
    StandIns() = default;
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;
    template <class T>
    void add(typename frame::ServiceSlot<T>::Held standIn) {
        held_.push_back(std::make_shared<StandIn<T>>(std::move(standIn)));
    }
    void clear() {
        while (!held_.empty()) held_.pop_back();
    }
    ~StandIns() { clear(); }

  private:
    std::vector<std::shared_ptr<void>> held_;
};

}  // namespace kit
