// The value formatter the received table turns cells into text with. The data layer installs the
// terminal's full formatter (format control texts, locales); until then a plain one serves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/object/Value.h"

namespace connection {

// One value to format; made fresh for every value.
struct ZHFCFormatRequest {
    platform::Value originalValue;           // a number or a text
    std::optional<std::string> formatParam;  // format control text
    int32_t decBackService = 0;              // decimals used when no control text is given
};

class ZHFCValueFormatter {
  public:
    virtual ~ZHFCValueFormatter() = default;

    // The value is yyyymmdd; it becomes that day's UTC midnight in milliseconds, then formatDateTime.
    virtual std::optional<std::string> formatDate(ZHFCFormatRequest& request);
    // A time stamp (48-bit milliseconds, the top byte the zone in quarter hours) laid out by the
    // control text (yyyy MM dd HH mm ss SSS, ccccc the weekday, R the zone).
    virtual std::optional<std::string> formatDateTime(ZHFCFormatRequest& request);
    virtual std::optional<std::string> formatDouble(ZHFCFormatRequest& request);
    virtual std::optional<std::string> formatInteger(ZHFCFormatRequest& request);
    virtual std::optional<std::string> formatUnsignedInteger(ZHFCFormatRequest& request);
    virtual std::optional<std::string> formatData(ZHFCFormatRequest& request);
    virtual std::optional<std::string> formatText(ZHFCFormatRequest& request);

    static ZHFCValueFormatter& defaultFormater();
    // Installs the process-wide formatter; null restores the plain one.
    static void setDefaultFormater(std::shared_ptr<ZHFCValueFormatter> formatter);
};

}  // namespace connection
