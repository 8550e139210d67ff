/*
 * Wraps ICU time zones in an immutable Impl that copies of a TimeZone share. The factories pass a
 * new ICU zone to make, which takes ownership of it. ICU counts offsets in milliseconds and this
 * class in seconds, so values are converted on the way in and out.
 */
#include "platform/foundation/TimeZone.h"

#include "platform/foundation/IcuSupport.h"

#include <unicode/simpletz.h>

#include <cstdio>

namespace platform {

namespace {

TimeZone::Impl* make(icu::TimeZone* zone) {
    auto* impl = new TimeZone::Impl;
    impl->zone.reset(zone);
    return impl;
}

}  // namespace

TimeZone TimeZone::local() {
    // Detected on the first call only; a later change of the system's zone is not seen.
    static const TimeZone zone(std::shared_ptr<const Impl>(make(icu::TimeZone::detectHostTimeZone())));
    return zone;
}

TimeZone TimeZone::utc() {
    static const TimeZone zone(std::shared_ptr<const Impl>(make(icu::TimeZone::getGMT()->clone())));
    return zone;
}

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(unicode(identifier)));
    // ICU answers an unknown name with its "unknown" zone rather than null, hence the comparison.
    if (!zone || *zone == icu::TimeZone::getUnknown()) return std::nullopt;
    return TimeZone(std::shared_ptr<const Impl>(make(zone.release())));
}

TimeZone TimeZone::fixedOffset(int secondsFromGMT) {
    // Minutes serve the identifier only: 19800 seconds is 330 minutes, "GMT+05:30".
    int minutes = secondsFromGMT / 60;
    int absolute = minutes < 0 ? -minutes : minutes;
    char id[32];
    std::snprintf(id, sizeof id, "GMT%c%02d:%02d", minutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
    auto* zone = new icu::SimpleTimeZone(secondsFromGMT * 1000, unicode(id));
    return TimeZone(std::shared_ptr<const Impl>(make(zone)));
}

std::string TimeZone::identifier() const {
    icu::UnicodeString id;
    impl_->zone->getID(id);
    return utf8(id);
}

int TimeZone::secondsFromGMT(TimeInterval at) const {
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    impl_->zone->getOffset(icuDate(at), false, raw, dst, status);
    // New York in summer: (-18000000 + 3600000) / 1000 = -14400. An ICU failure gives 0.
    return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

bool TimeZone::isDaylightSavingTime(TimeInterval at) const {
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    impl_->zone->getOffset(icuDate(at), false, raw, dst, status);
    return U_SUCCESS(status) && dst != 0;
}

bool TimeZone::operator==(const TimeZone& other) const {
    return impl_ == other.impl_ || *impl_->zone == *other.impl_->zone;
}

}  // namespace platform
