#pragma once

#include "platform/foundation/TimeZone.h"

#include <memory>
#include <optional>

namespace platform {

// Fields of a moment in one calendar. Months and days count from 1; weekday 1 is Sunday. In the Chinese
// lunisolar calendar `year` is the place in the 60-year cycle (1 ... 60), `era` the cycle, and a leap
// month carries the number of the month it repeats with `leapMonth` set.
struct DateComponents {
    int era = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;
    bool leapMonth = false;
};

class Calendar {
public:
    enum class Identifier { gregorian, chinese };

    explicit Calendar(Identifier identifier = Identifier::gregorian, TimeZone zone = TimeZone::local());
    ~Calendar();
    Calendar(const Calendar&) = delete;
    Calendar& operator=(const Calendar&) = delete;

    Identifier identifier() const { return identifier_; }
    DateComponents components(TimeInterval date) const;
    // nullopt for fields that name no moment (month 13, 30 February).
    std::optional<TimeInterval> dateFromComponents(const DateComponents& components) const;

private:
    Identifier identifier_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
