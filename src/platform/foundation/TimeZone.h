#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Moments are seconds since 1970-01-01 00:00 UTC, as doubles, throughout the foundation services.
using TimeInterval = double;

// A time zone (ICU): the system's, UTC, a named zone or a fixed offset. Cheap to copy.
class TimeZone {
public:
    static TimeZone local();
    static TimeZone utc();
    // "Asia/Shanghai", "GMT+8", ...; nullopt for a name ICU does not know.
    static std::optional<TimeZone> named(std::string_view identifier);
    static TimeZone fixedOffset(int secondsFromGMT);

    std::string identifier() const;
    // Offset from UTC at the moment, daylight saving included.
    int secondsFromGMT(TimeInterval at) const;
    bool isDaylightSavingTime(TimeInterval at) const;

    bool operator==(const TimeZone& other) const;

    struct Impl;
    const Impl& impl() const { return *impl_; }

private:
    explicit TimeZone(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

}  // namespace platform
