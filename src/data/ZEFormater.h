// The shared formatter that turns cell values into display texts: numbers by a short control string
// (units, decimals, separators, prefix, suffix), packed date-times in their own or a display zone,
// and texts.
#pragma once

#include "connect/ZHFCValueFormatter.h"
#include "platform/foundation/TimeZone.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {
class DateFormatter;
}

namespace data {

using ZEFormatInfo = connection::ZHFCFormatRequest;

// Packed date-time: bits 0-46 wall-clock ms since 1970 counted as UTC, bit 47 its sign, bits 48-50
// extra half hours, bits 51-55 the zone-name index, bits 56-63 the signed offset in quarter hours.
struct PackedDateTime {
    int64_t wallMs = 0;
    int quarterHours = 0;
    int halfHours = 0;
    int nameIndex = 0;

    static PackedDateTime unpack(int64_t packed);
    int64_t pack() const;
};

class ZEFormater : public connection::ZHFCValueFormatter {
  public:
    // The eight items of a number control string, in this order.
    enum Item { kScale, kUnit, kPrintf, kZero, kSuffix, kPrefix, kInvalid, kColor, kItemCount };
    using Items = std::array<std::optional<std::string>, kItemCount>;

    // The one formatter of the process; the first call also installs it for received tables.
    static ZEFormater& defaultFormater();

    ZEFormater();
    ~ZEFormater() override;

    std::optional<std::string> formatDate(ZEFormatInfo& request) override;
    std::optional<std::string> formatDateTime(ZEFormatInfo& request) override;
    std::optional<std::string> formatDouble(ZEFormatInfo& request) override;
    std::optional<std::string> formatData(ZEFormatInfo& request) override;
    std::optional<std::string> formatInteger(ZEFormatInfo& request) override;
    std::optional<std::string> formatUnsignedInteger(ZEFormatInfo& request) override;
    std::optional<std::string> formatText(ZEFormatInfo& request) override;

    std::optional<std::string> formatInvalidData(const std::optional<std::string>& control);
    std::optional<std::string> formatColor(const std::optional<std::string>& control);
    std::optional<std::string> filterFormatParam(const std::optional<std::string>& control);
    std::optional<std::string> formatImplement(ZEFormatInfo& request);
    const Items* parseNumberControlString(const std::optional<std::string>& control);

    // Number text of v by the control string with d0 server decimals.
    std::string formatNumber(double v, std::string_view control, int32_t d0);

    // "local" (the default), "source" or a zone name such as "Asia/Shanghai".
    void setDisplayTimeZone(std::string mode) { displayTimeZone_ = std::move(mode); }
    // The application's process-wide setting, read at each date-time format; it wins over the above.
    void setDisplayTimeZoneSource(std::function<std::string()> source) { displayTimeZoneSource_ = std::move(source); }
    std::string displayTimeZone() const { return displayTimeZoneSource_ ? displayTimeZoneSource_() : displayTimeZone_; }
    void setLocaleIdentifier(std::string locale);
    // Tests inject the machine's zone and "now" (seconds since 1970).
    void setLocalTimeZone(platform::TimeZone zone) { localZone_ = std::move(zone); }
    void setNow(std::function<double()> now) { now_ = std::move(now); }

    // The name of a zone-name table entry; empty for an empty entry or a row outside -48..52.
    static std::string_view zoneName(int quarterHours, int index);

  private:
    const platform::TimeZone& fixedZone(int offsetSeconds);

    std::unordered_map<std::string, Items> dictFormaterFuncation_;
    std::map<int, platform::TimeZone> timeZoneCache_;
    std::unique_ptr<platform::DateFormatter> dateFormatter_;
    std::string locale_ = "zh_CN";
    std::string displayTimeZone_ = "local";
    std::function<std::string()> displayTimeZoneSource_;
    platform::TimeZone localZone_;
    std::function<double()> now_;
};

}  // namespace data
