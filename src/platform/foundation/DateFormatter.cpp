/*
 * Formats and parses moments through one ICU format object. The pattern, locale and zone are kept
 * beside it, since a new pattern or locale means building the object again from all three. While
 * ICU refuses the pattern there is no object, and both conversions answer empty until a setter
 * brings a usable one.
 */
#include "platform/foundation/DateFormatter.h"

#include "platform/foundation/IcuSupport.h"

#include <unicode/smpdtfmt.h>

namespace platform {

struct DateFormatter::Impl {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

DateFormatter::DateFormatter(std::string_view pattern, std::string_view locale, TimeZone zone)
    : pattern_(pattern), locale_(locale), zone_(std::move(zone)), impl_(std::make_unique<Impl>()) {
    rebuild();
}

DateFormatter::~DateFormatter() = default;

void DateFormatter::setDateFormat(std::string_view pattern) {
    pattern_ = pattern;
    rebuild();
}

void DateFormatter::setLocale(std::string_view locale) {
    locale_ = locale;
    rebuild();
}

// A new zone needs no rebuild. Without a format object it is only kept, and the next rebuild
// applies it.
void DateFormatter::setTimeZone(TimeZone zone) {
    zone_ = std::move(zone);
    if (impl_->format) impl_->format->setTimeZone(*zone_.impl().zone);
}

void DateFormatter::rebuild() {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(unicode(pattern_), localeNamed(locale_), status);
    if (U_FAILURE(status)) {
        impl_->format.reset();  // a bad pattern formats to "" and parses nothing
        return;
    }
    format->setLenient(false);
    format->setTimeZone(*zone_.impl().zone);
    impl_->format = std::move(format);
}

std::string DateFormatter::stringFromDate(TimeInterval date) const {
    if (!impl_->format) return {};
    icu::UnicodeString out;
    impl_->format->format(icuDate(date), out);
    return utf8(out);
}

// ICU stops quietly at the first character after a match, so the end position is compared with the
// length: "2024-01-02 03:04:05x" stops at 19 of 20 and is refused.
std::optional<TimeInterval> DateFormatter::dateFromString(std::string_view text) const {
    if (!impl_->format) return std::nullopt;
    icu::UnicodeString input = unicode(text);
    icu::ParsePosition position(0);
    UDate date = impl_->format->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return fromIcuDate(date);
}

}  // namespace platform
