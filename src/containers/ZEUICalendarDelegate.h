#pragma once

#include <cstdint>

namespace containers {

// What the calendars tell about clicked days: the selection count (1 start chosen, 2 end chosen) and the
// range as yyyymmdd. Answering true accepts the selection and clears the count.
class ZEUICalendarDelegate {
  public:
    virtual ~ZEUICalendarDelegate() = default;
    virtual bool clickDate(int64_t selectCount, int64_t startDate, int64_t endDate) = 0;
};

}  // namespace containers
