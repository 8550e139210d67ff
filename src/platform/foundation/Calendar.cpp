/*
 * Turns moments into calendar fields and back through one ICU calendar, made once for the
 * identifier and zone. Both directions load that same object and read the result from it, so even
 * the const methods change it and an instance serves one thread at a time. If ICU cannot make the
 * calendar, fields come back all zero and dates as nullopt.
 */
#include "platform/foundation/Calendar.h"

#include "platform/foundation/IcuSupport.h"

#include <unicode/calendar.h>

namespace platform {

struct Calendar::Impl {
    std::unique_ptr<icu::Calendar> calendar;
};

Calendar::Calendar(Identifier identifier, TimeZone zone) : identifier_(identifier), impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(identifier == Identifier::chinese ? "zh@calendar=chinese" : "en@calendar=gregorian");
    impl_->calendar.reset(icu::Calendar::createInstance(zone.impl().zone->clone(), locale, status));
    if (U_FAILURE(status)) impl_->calendar.reset();
}

Calendar::~Calendar() = default;

DateComponents Calendar::components(TimeInterval date) const {
    DateComponents c;
    if (!impl_->calendar) return c;
    icu::Calendar& cal = *impl_->calendar;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(icuDate(date), status);
    c.era = cal.get(UCAL_ERA, status);
    c.year = cal.get(UCAL_YEAR, status);
    c.month = cal.get(UCAL_MONTH, status) + 1;
    c.day = cal.get(UCAL_DATE, status);
    c.hour = cal.get(UCAL_HOUR_OF_DAY, status);
    c.minute = cal.get(UCAL_MINUTE, status);
    c.second = cal.get(UCAL_SECOND, status);
    c.weekday = cal.get(UCAL_DAY_OF_WEEK, status);
    c.leapMonth = identifier_ == Identifier::chinese && cal.get(UCAL_IS_LEAP_MONTH, status) != 0;
    return U_SUCCESS(status) ? c : DateComponents{};
}

// Strict mode makes ICU refuse 30 February instead of rolling it over into March; lenient mode is
// put back afterwards. The weekday is not read.
std::optional<TimeInterval> Calendar::dateFromComponents(const DateComponents& c) const {
    if (!impl_->calendar) return std::nullopt;
    icu::Calendar& cal = *impl_->calendar;
    cal.clear();
    cal.setLenient(false);
    if (identifier_ == Identifier::chinese) {
        cal.set(UCAL_ERA, c.era);
        // Era 0, the default in DateComponents, stays unset, so that ICU takes the year as AD;
        // set, it would mean BC.
        cal.set(UCAL_IS_LEAP_MONTH, c.leapMonth ? 1 : 0);
    } else if (c.era != 0) {
        cal.set(UCAL_ERA, c.era);
    }
    cal.set(UCAL_YEAR, c.year);
    // ICU counts months from 0, so January goes in as 0.
    cal.set(UCAL_MONTH, c.month - 1);
    cal.set(UCAL_DATE, c.day);
    cal.set(UCAL_HOUR_OF_DAY, c.hour);
    cal.set(UCAL_MINUTE, c.minute);
    cal.set(UCAL_SECOND, c.second);
    UErrorCode status = U_ZERO_ERROR;
    UDate date = cal.getTime(status);
    cal.setLenient(true);
    if (U_FAILURE(status)) return std::nullopt;
    return fromIcuDate(date);
}

}  // namespace platform
