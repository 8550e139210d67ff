/*
 * Wraps an ICU DecimalFormat built from a pattern and a locale. Changing either rebuilds the
 * formatter from scratch, while the digit and grouping setters adjust the live one and also
 * remember their value so that a rebuild can apply it again. When no formatter could be built,
 * formatting gives an empty string and parsing gives no value.
 */
#include "platform/foundation/NumberFormatter.h"

#include "platform/foundation/IcuSupport.h"

#include <unicode/decimfmt.h>
#include <unicode/dcfmtsym.h>

namespace platform {

struct NumberFormatter::Impl {
    std::unique_ptr<icu::DecimalFormat> format;
};

NumberFormatter::NumberFormatter(std::string_view pattern, std::string_view locale)
    : pattern_(pattern), locale_(locale), impl_(std::make_unique<Impl>()) {
    rebuild();
}

NumberFormatter::~NumberFormatter() = default;

void NumberFormatter::setFormat(std::string_view pattern) {
    pattern_ = pattern;
    rebuild();
}

void NumberFormatter::setLocale(std::string_view locale) {
    locale_ = locale;
    rebuild();
}

void NumberFormatter::setMinimumFractionDigits(int digits) {
    // Stored even when there is no live formatter, so the setting takes effect once a valid
    // pattern or locale arrives.
    minimumFraction_ = digits;
    if (impl_->format) impl_->format->setMinimumFractionDigits(digits);
}

void NumberFormatter::setMaximumFractionDigits(int digits) {
    maximumFraction_ = digits;
    if (impl_->format) impl_->format->setMaximumFractionDigits(digits);
}

void NumberFormatter::setUsesGroupingSeparator(bool uses) {
    grouping_ = uses ? 1 : 0;
    if (impl_->format) impl_->format->setGroupingUsed(uses);
}

void NumberFormatter::rebuild() {
    UErrorCode status = U_ZERO_ERROR;
    // An empty locale name selects ICU's default locale, through localeNamed.
    auto symbols = std::make_unique<icu::DecimalFormatSymbols>(localeNamed(locale_), status);
    if (U_FAILURE(status)) {
        impl_->format.reset();
        return;
    }
    // DecimalFormat adopts the symbols, hence release(): keeping them in the unique_ptr would
    // delete them twice.
    auto format = std::make_unique<icu::DecimalFormat>(unicode(pattern_), symbols.release(), status);
    if (U_FAILURE(status)) {
        impl_->format.reset();  // a bad pattern formats to "" and parses nothing
        return;
    }
    // Overrides go on after the pattern because the pattern sets its own digits and grouping. -1
    // means never set and leaves the pattern's choice: "#,##0.###" writes 1.5 as "1.5", but as
    // "1.50" with a minimum of 2.
    if (minimumFraction_ >= 0) format->setMinimumFractionDigits(minimumFraction_);
    if (maximumFraction_ >= 0) format->setMaximumFractionDigits(maximumFraction_);
    if (grouping_ >= 0) format->setGroupingUsed(grouping_ == 1);
    impl_->format = std::move(format);
}

std::string NumberFormatter::stringFromNumber(double value) const {
    if (!impl_->format) return {};
    icu::UnicodeString out;
    impl_->format->format(value, out);
    return utf8(out);
}

std::optional<double> NumberFormatter::numberFromString(std::string_view text) const {
    if (!impl_->format) return std::nullopt;
    icu::UnicodeString input = unicode(text);
    icu::Formattable result;
    icu::ParsePosition position(0);
    impl_->format->parse(input, result, position);
    // ICU stops at the first character it cannot use and still reports success, so the end
    // position is compared with the length: "12abc" stops at 2 of 5 and is refused. An error index
    // of -1 means no error.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length() || input.isEmpty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    double value = result.getDouble(status);
    if (U_FAILURE(status)) return std::nullopt;
    return value;
}

}  // namespace platform
