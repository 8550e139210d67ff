#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Formats and parses numbers with an ICU decimal pattern ("#,##0.00", "0.##%") in a locale.
class NumberFormatter {
public:
    explicit NumberFormatter(std::string_view pattern = "#,##0.###", std::string_view locale = "en_US_POSIX");
    ~NumberFormatter();
    NumberFormatter(const NumberFormatter&) = delete;
    NumberFormatter& operator=(const NumberFormatter&) = delete;

    const std::string& format() const { return pattern_; }
    void setFormat(std::string_view pattern);
    void setLocale(std::string_view locale);
    void setMinimumFractionDigits(int digits);
    void setMaximumFractionDigits(int digits);
    void setUsesGroupingSeparator(bool uses);

    std::string stringFromNumber(double value) const;
    // The whole text must be a number in the pattern.
    std::optional<double> numberFromString(std::string_view text) const;

private:
    void rebuild();

    std::string pattern_;
    std::string locale_;
    int minimumFraction_ = -1;
    int maximumFraction_ = -1;
    int grouping_ = -1;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
