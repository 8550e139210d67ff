#pragma once

// ICU types for the foundation's own sources only; nothing outside src/platform/foundation sees them.

#include "platform/foundation/TimeZone.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

namespace platform {

struct TimeZone::Impl {
    std::unique_ptr<icu::TimeZone> zone;
};

inline std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

inline icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

inline icu::Locale localeNamed(const std::string& identifier) {
    if (identifier.empty()) return icu::Locale::getDefault();
    return icu::Locale::createCanonical(identifier.c_str());
}

// ICU's dates are milliseconds.
inline double icuDate(TimeInterval t) { return t * 1000.0; }
inline TimeInterval fromIcuDate(double ms) { return ms / 1000.0; }

}  // namespace platform
