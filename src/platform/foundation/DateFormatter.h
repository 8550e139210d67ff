#pragma once

#include "platform/foundation/TimeZone.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Formats and parses moments with an ICU pattern ("yyyy-MM-dd HH:mm:ss"), a locale ("zh_CN",
// "en_US_POSIX") and a time zone. Parsing is strict: text that does not match the whole pattern gives
// nullopt.
class DateFormatter {
public:
    explicit DateFormatter(std::string_view pattern = "yyyy-MM-dd HH:mm:ss", std::string_view locale = "en_US_POSIX",
                           TimeZone zone = TimeZone::local());
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    const std::string& dateFormat() const { return pattern_; }
    void setDateFormat(std::string_view pattern);
    const std::string& locale() const { return locale_; }
    void setLocale(std::string_view locale);
    const TimeZone& timeZone() const { return zone_; }
    void setTimeZone(TimeZone zone);

    std::string stringFromDate(TimeInterval date) const;
    std::optional<TimeInterval> dateFromString(std::string_view text) const;

private:
    void rebuild();

    std::string pattern_;
    std::string locale_;
    TimeZone zone_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
