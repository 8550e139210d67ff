/*
 * Turns numbers, texts and packed date-times into display text under a control string. The typed
 * numeric entry points convert the value to double, store it back in the request and pass it on to
 * formatNumber, which reads the control string through a cache of parsed items. Dates are first
 * packed as midnight date-times and then share the date-time path. Nil values give no text. The
 * request may be changed on the way, and the caches and the single date formatter are kept between
 * calls.
 */
#include "data/ZEFormater.h"

#include "data/ZoneNames.inc"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/foundation/DateFormatter.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace data {

namespace {

// The low 47 bits hold the size of the wall time in milliseconds, enough for about 4459 years on
// either side of zero.
constexpr int64_t kMagnitudeMask = (int64_t{1} << 47) - 1;
constexpr int kMaxDecimals = 40;

// Fixed-point text with printf's rounding; decimals are kept in a sane range.
void appendFixed(std::string& out, double v, int decimals) {
    // A negative count means six decimals, as a negative precision does in printf.
    if (decimals < 0) decimals = 6;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    // The largest double has 309 integer digits; with sign, point and 40 decimals that makes 351
    // characters, so the conversion always fits and its error code needs no check.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

std::string fixed(double v, int decimals) {
    std::string s;
    appendFixed(s, v, decimals);
    return s;
}

// The "%" item: text around one floating conversion with flags, width and precision. Anything
// else in the token stays text; a token without such a conversion is refused.
std::optional<std::string> formatPrintfItem(std::string_view token, double v) {
    std::string text;
    std::string spec;
    size_t specAt = std::string::npos;
    for (size_t i = 0; i < token.size();) {
        char c = token[i];
        if (c != '%') {
            text += c;
            ++i;
            continue;
        }
        if (i + 1 < token.size() && token[i + 1] == '%') {
            text += '%';
            i += 2;
            continue;
        }
        if (specAt == std::string::npos) {
            // Accepts flags, up to two width digits and up to two precision digits. The letter
            // must be a floating one because snprintf is given exactly one double.
            size_t j = i + 1;
            while (j < token.size() && std::string_view("-+ #0").find(token[j]) != std::string_view::npos) ++j;
            size_t w = j;
            while (j < token.size() && j - w < 2 && token[j] >= '0' && token[j] <= '9') ++j;
            if (j < token.size() && token[j] == '.') {
                size_t p = ++j;
                while (j < token.size() && j - p < 2 && token[j] >= '0' && token[j] <= '9') ++j;
            }
            if (j < token.size() && std::string_view("fFeEgGaA").find(token[j]) != std::string_view::npos) {
                spec.assign(token.substr(i, j + 1 - i));
                // Only the place of the number is noted here; the number is inserted once all the
                // surrounding text is known. Later conversions stay as text, so "%.1f/%.2f" with
                // 1.5 gives "1.5/%.2f".
                specAt = text.size();
                i = j + 1;
                continue;
            }
        }
        text += c;
        ++i;
    }
    if (specAt == std::string::npos) return std::nullopt;
    // The first call only measures. The buffer then gets one extra byte for the terminating zero,
    // which the resize drops again.
    int n = std::snprintf(nullptr, 0, spec.c_str(), v);
    if (n < 0) return std::nullopt;
    std::string number(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(number.data(), number.size(), spec.c_str(), v);
    number.resize(static_cast<size_t>(n));
    text.insert(specAt, number);
    return text;
}

// Works from the point leftwards, so an inserted comma never shifts a position still to be
// visited. "-1234567.5" gets commas at 5 and then 2, giving "-1,234,567.5"; "-123" gets none,
// because a sign stands before the only candidate.
void insertThousands(std::string& s) {
    size_t w = s.find('.');
    if (w == std::string::npos) w = s.size();
    for (ptrdiff_t p = static_cast<ptrdiff_t>(w) - 3; p >= 1; p -= 3) {
        char before = s[static_cast<size_t>(p) - 1];
        if (before != '-' && before != '+') s.insert(static_cast<size_t>(p), 1, ',');
    }
}

void trimZeros(std::string& s) {
    // Without a point the zeros are significant: "100" stays, while "2.50" becomes "2.5" and
    // "3.00" becomes "3".
    if (s.find('.') == std::string::npos) return;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
}

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

double systemNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

int64_t dayOf(double t, int offsetSeconds) {
    // Floor rather than truncation puts moments before 1970 into the right day: one second before
    // the epoch is day -1, not day 0.
    return static_cast<int64_t>(std::floor((t + offsetSeconds) / 86400.0));
}

}  // namespace

// From the low end the word holds 47 bits of magnitude, a sign bit, 3 bits of halfHours, 5 bits of
// nameIndex and a signed byte of quarterHours. The time is sign and magnitude, not two's
// complement.
PackedDateTime PackedDateTime::unpack(int64_t packed) {
    auto u = static_cast<uint64_t>(packed);
    PackedDateTime d;
    int64_t magnitude = packed & kMagnitudeMask;
    d.wallMs = (u >> 47) & 1 ? -magnitude : magnitude;
    d.halfHours = static_cast<int>((u >> 48) & 7);
    d.nameIndex = static_cast<int>((u >> 51) & 31);
    // The cast to int8_t brings back negative offsets: byte 242 becomes -14, which is -3:30.
    d.quarterHours = static_cast<int8_t>(static_cast<uint8_t>(u >> 56));
    return d;
}

// The inverse of unpack. The size of wallMs must fit in 47 bits and the small fields in their
// widths, since higher bits are masked away.
int64_t PackedDateTime::pack() const {
    uint64_t u = static_cast<uint64_t>(wallMs < 0 ? -wallMs : wallMs) & kMagnitudeMask;
    if (wallMs < 0) u |= uint64_t{1} << 47;
    u |= static_cast<uint64_t>(halfHours & 7) << 48;
    u |= static_cast<uint64_t>(nameIndex & 31) << 51;
    u |= static_cast<uint64_t>(static_cast<uint8_t>(static_cast<int8_t>(quarterHours))) << 56;
    return static_cast<int64_t>(u);
}

ZEFormater& ZEFormater::defaultFormater() {
    // The initializer runs once, on the first call, and also registers the instance as the value
    // formatter's default.
    static std::shared_ptr<ZEFormater> shared = [] {
        auto f = std::make_shared<ZEFormater>();
        connection::ZHFCValueFormatter::setDefaultFormater(f);
        return f;
    }();
    return *shared;
}

ZEFormater::ZEFormater() : localZone_(platform::TimeZone::local()), now_(systemNow) {}
ZEFormater::~ZEFormater() = default;

void ZEFormater::setLocaleIdentifier(std::string locale) {
    locale_ = std::move(locale);
    // A formatter that does not exist yet picks up locale_ when formatDateTime creates it.
    if (dateFormatter_) dateFormatter_->setLocale(locale_);
}

// Gives an empty view for an index out of range or an offset without a row, so callers can append
// the result unchecked.
std::string_view ZEFormater::zoneName(int quarterHours, int index) {
    if (index < 0 || index >= data::zonenames::kEntriesPerRow) return {};
    for (const auto& row : data::zonenames::kRows)
        if (row.quarterHours == quarterHours) return row.names[index];
    return {};
}

// Splits a control string at spaces into one slot per kind and caches the result under the full
// string. Null comes back only when there is no control string.
const ZEFormater::Items* ZEFormater::parseNumberControlString(const std::optional<std::string>& control) {
    if (!control) return nullptr;
    auto found = dictFormaterFuncation_.find(*control);
    if (found != dictFormaterFuncation_.end()) return &found->second;
    Items items;
    // The first character alone picks the slot; a digit opens a unit item such as "2W".
    auto kindOf = [](char c) -> int {
        switch (c) {
            case 'A': case 'a': return kScale;
            case 'W': case 'K': case 'k': return kUnit;
            case '%': return kPrintf;
            case 'Z': case 'z': return kZero;
            case 'S': case 's': return kSuffix;
            case 'P': case 'p': return kPrefix;
            case 'I': case 'i': return kInvalid;
            case 'C': case 'c': return kColor;
            default: return c >= '0' && c <= '9' ? kUnit : -1;
        }
    };
    std::string_view rest(*control);
    while (true) {
        size_t space = rest.find(' ');
        std::string_view token = rest.substr(0, space);
        if (!token.empty()) {
            int kind = kindOf(token[0]);
            // The first token of a kind wins; later ones and unknown letters are ignored.
            if (kind >= 0 && !items[kind]) {
                if (kind == kScale || kind == kUnit || kind == kPrintf || kind == kZero)
                    items[kind] = std::string(token);
                else if (kind == kInvalid || token.size() > 1)
                    items[kind] = std::string(token.substr(1));
            }
        }
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    return &dictFormaterFuncation_.emplace(*control, std::move(items)).first->second;
}

// Applies the items in a fixed order: scale, unit, digits, separators, zero trimming, unit text,
// suffix, prefix. With "A 2W S元", d0 = 2 and 1234567, the scale gives 12345.67, the unit 1.234567,
// and the result is "1.23万元".
std::string ZEFormater::formatNumber(double v, std::string_view control, int32_t d0) {
    auto found = dictFormaterFuncation_.find(std::string(control));
    const Items& items = found != dictFormaterFuncation_.end()
                             ? found->second
                             : *parseNumberControlString(std::string(control));
    // The same d0 serves as the power of ten here and as the default number of decimals below.
    if (items[kScale]) v /= std::pow(10.0, d0);

    std::optional<int> n;
    const char* unit = nullptr;
    if (const auto& u = items[kUnit]) {
        size_t at = u->find_first_of("WKk");
        std::string_view kind = *u;
        if (at != std::string::npos) {
            int count = 0;
            // Reading at most nine digits keeps the count within int; appendFixed later cuts it to
            // kMaxDecimals.
            for (size_t i = 0; i < at && i < 9 && (*u)[i] >= '0' && (*u)[i] <= '9'; ++i)
                count = count * 10 + ((*u)[i] - '0');
            n = count;
            kind.remove_prefix(at);
        }
        // Thresholds use the absolute value, so negative numbers get the same units as positive
        // ones.
        double a = std::fabs(v);
        if (kind == "W") {
            if (a >= 1e8) unit = "亿", v /= 1e8;
            else if (a >= 1e4) unit = "万", v /= 1e4;
        } else if (kind == "K") {
            // From 1e15 on the value is left unscaled and gets no unit.
            if (a >= 1e15) {
            } else if (a >= 1e12) unit = "E", v /= 1e12;
            else if (a >= 1e9) unit = "B", v /= 1e9;
            else if (a >= 1e6) unit = "M", v /= 1e6;
            else if (a >= 1e3) unit = "K", v /= 1e3;
        }
    }

    std::string text;
    std::optional<std::string> explicitText;
    // The conversion sees the value after scaling. A token that is refused falls back to
    // fixed-point text.
    if (items[kPrintf]) explicitText = formatPrintfItem(*items[kPrintf], v);
    if (explicitText) {
        text = std::move(*explicitText);
    } else {
        // A count of at least 1 applies only when a unit was chosen: under "2W", 123456 gives
        // "12.35万" but 5000 gives "5000" without decimals. A missing or zero count uses d0.
        int decimals = !n || *n < 1 ? d0 : (unit ? *n : 0);
        appendFixed(text, v, decimals);
    }
    // Separators and zero trimming come before the unit text, since both work on the bare number.
    if (items[kUnit] && *items[kUnit] == "k") insertThousands(text);
    if (items[kZero]) trimZeros(text);
    if (unit) text += unit;
    if (items[kSuffix]) text += *items[kSuffix];
    // A "+" prefix appears only on values above zero; other prefixes are always added.
    if (items[kPrefix] && !(*items[kPrefix] == "+" && !(v > 0))) text.insert(0, *items[kPrefix]);
    return text;
}

std::optional<std::string> ZEFormater::formatImplement(ZEFormatInfo& request) {
    if (!request.formatParam || request.originalValue.isNil()) return std::nullopt;
    return formatNumber(request.originalValue.doubleValue(), *request.formatParam, request.decBackService);
}

std::optional<std::string> ZEFormater::formatDouble(ZEFormatInfo& request) {
    if (request.originalValue.isNil()) return std::nullopt;
    if (request.formatParam) return formatImplement(request);
    // Counts outside 0 to 10 fall back to two decimals.
    int d = request.decBackService;
    return fixed(request.originalValue.doubleValue(), d >= 0 && d <= 10 ? d : 2);
}

std::optional<std::string> ZEFormater::formatData(ZEFormatInfo& request) {
    if (request.originalValue.isNil()) return std::nullopt;
    if (request.formatParam) {
        request.originalValue = platform::Value(request.originalValue.doubleValue());
        return formatImplement(request);
    }
    int d = request.decBackService;
    bool own = d == 0 || d == 1 || (d >= 3 && d <= 8);
    // Without a control string the value passes through float, so only about seven significant
    // digits carry meaning. The path with a control string uses double instead.
    return fixed(static_cast<double>(request.originalValue.floatValue()), own ? d : 2);
}

std::optional<std::string> ZEFormater::formatInteger(ZEFormatInfo& request) {
    if (request.originalValue.isNil()) return std::nullopt;
    if (request.formatParam) {
        request.originalValue = platform::Value(static_cast<double>(request.originalValue.longLongValue()));
        return formatImplement(request);
    }
    // Printed as an integer, so every digit is kept; the path through double is exact only up to
    // 2^53.
    return std::to_string(request.originalValue.longLongValue());
}

std::optional<std::string> ZEFormater::formatUnsignedInteger(ZEFormatInfo& request) {
    if (request.originalValue.isNil()) return std::nullopt;
    if (request.formatParam) {
        request.originalValue =
            platform::Value(static_cast<double>(request.originalValue.unsignedLongLongValue()));
        return formatImplement(request);
    }
    // The unsigned reading keeps values above the int64_t maximum positive.
    return std::to_string(request.originalValue.unsignedLongLongValue());
}

std::optional<std::string> ZEFormater::formatText(ZEFormatInfo& request) {
    if (request.originalValue.isNil()) return std::nullopt;
    std::string value = request.originalValue.stringValue();
    if (!request.formatParam || value.empty()) return value;
    // Letters act as flags wherever they stand in the control string. "wu" turns "ab.cd" into
    // "AB": cut at the first point, then uppercase. The point rule goes before the bar rule, and u
    // before l.
    const std::string& control = *request.formatParam;
    auto cutAt = [&](char c) {
        size_t at = value.find(c);
        if (at != std::string::npos) value.resize(at);
    };
    if (control.find_first_of("w.") != std::string::npos) cutAt('.');
    else if (control.find('|') != std::string::npos) cutAt('|');
    if (control.find_first_of("uU") != std::string::npos) value = platform::asciiUppercase(value);
    else if (control.find_first_of("lL") != std::string::npos) value = platform::asciiLowercase(value);
    return value;
}

std::optional<std::string> ZEFormater::formatInvalidData(const std::optional<std::string>& control) {
    const Items* items = parseNumberControlString(control);
    return items ? (*items)[kInvalid] : std::nullopt;
}

std::optional<std::string> ZEFormater::formatColor(const std::optional<std::string>& control) {
    const Items* items = parseNumberControlString(control);
    return items ? (*items)[kColor] : std::nullopt;
}

// Removes the color item up to the next white space and keeps the blanks around it: "2W Cred Z"
// becomes "2W  Z". The parser skips the empty token this leaves.
std::optional<std::string> ZEFormater::filterFormatParam(const std::optional<std::string>& control) {
    if (!control) return std::nullopt;
    std::string s = *control;
    size_t at = s.find_first_of("Cc");
    if (at == std::string::npos) return s;
    size_t end = at;
    while (end < s.size() && !isWhite(s[end])) ++end;
    s.erase(at, end - at);
    return s;
}

const platform::TimeZone& ZEFormater::fixedZone(int offsetSeconds) {
    auto found = timeZoneCache_.find(offsetSeconds);
    if (found == timeZoneCache_.end())
        found = timeZoneCache_.emplace(offsetSeconds, platform::TimeZone::fixedOffset(offsetSeconds)).first;
    return found->second;
}

std::optional<std::string> ZEFormater::formatDate(ZEFormatInfo& request) {
    if (request.originalValue.isNil()) return std::nullopt;
    auto v = static_cast<int32_t>(request.originalValue.longLongValue());
    std::tm t{};
    // The number is read as yyyymmdd: 20240315 gives year 124, month 2 and day 15 in tm terms.
    t.tm_year = v / 10000 - 1900;
    t.tm_mon = v / 100 % 100 - 1;
    t.tm_mday = v % 100;
    PackedDateTime packed;
    // timegm takes the fields as they stand, without the machine's zone, which is what wallMs
    // expects.
    packed.wallMs = static_cast<int64_t>(timegm(&t)) * 1000;
    request.originalValue = platform::Value(packed.pack());
    return formatDateTime(request);
}

std::optional<std::string> ZEFormater::formatDateTime(ZEFormatInfo& request) {
    if (request.originalValue.isNil()) return std::nullopt;
    PackedDateTime packed = PackedDateTime::unpack(request.originalValue.longLongValue());
    // The quarter-hour field is the offset itself, so -3:30 and +5:45 keep their minutes.
    int ownOffset = packed.quarterHours * 900;
    const platform::TimeZone& ownZone = fixedZone(ownOffset);
    // Wall time less its offset gives the UTC instant: 08:00 with quarterHours 32 is 28800 seconds
    // ahead, hence 00:00 UTC.
    double instant = static_cast<double>(packed.wallMs) / 1000.0 - ownOffset;

    std::string mode;
    if (!request.formatParam) {
        mode = "local";
    } else if (size_t at = request.formatParam->rfind('L'); at != std::string::npos) {
        // The L is a marker and must be gone before the rest is used as a date pattern. This edits
        // the caller's request.
        request.formatParam->erase(at, 1);
        mode = "local";
    } else {
        mode = displayTimeZone();
    }
    bool source = mode.empty() || platform::asciiEqualsIgnoreCase(mode, "source");
    // Starts as the value's own zone, which also remains when the mode names no known zone.
    platform::TimeZone display = ownZone;
    if (!source) {
        if (platform::asciiEqualsIgnoreCase(mode, "local")) display = localZone_;
        else if (auto named = platform::TimeZone::named(mode)) display = *named;
    }

    std::string pattern;
    if (request.formatParam) {
        const std::string& p = *request.formatParam;
        std::vector<std::string> parts;
        for (size_t from = 0;;) {
            size_t at = p.find(" or ", from);
            parts.push_back(p.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos) break;
            from = at + 4;
        }
        // With two alternatives the first is for today and the second for other days: "HH:mm or
        // MM/dd" shows the time today and the date otherwise.
        if (parts.size() == 1) {
            pattern = parts[0];
        } else if (parts.size() == 2) {
            double now = now_();
            // Each moment uses its own offset in the display zone, because daylight saving may
            // differ between them.
            bool today = dayOf(now, display.secondsFromGMT(now)) == dayOf(instant, display.secondsFromGMT(instant));
            pattern = today ? parts[0] : parts[1];
        } else {
            platform::AppLog::write(platform::AppLog::className(typeid(*this)), this, "formatDateTime:",
                                    "错误的日期格式化参数 =" + p);
            pattern = "yyyy/MM/d HH:mm:ss";
        }
    } else {
        // The double remainder keeps the result in 0 to 86399999 for negative times too: -1
        // becomes 86399999. Midnight is judged on the value's own wall clock, and milliseconds are
        // ignored.
        int64_t msOfDay = ((packed.wallMs % 86400000) + 86400000) % 86400000;
        pattern = msOfDay / 1000 == 0 ? "yyyy/MM/dd" : "yyyy/MM/dd HH:mm:ss";
    }

    bool appendZone = false;
    if (size_t at = pattern.find_first_of("Rr"); at != std::string::npos) {
        char letter = pattern[at];
        // The marker has to leave the pattern before the formatter sees it; the zone name goes at
        // the very end of the text, wherever the letter stood.
        std::erase(pattern, letter);
        appendZone = true;
    }

    if (!dateFormatter_) dateFormatter_ = std::make_unique<platform::DateFormatter>(pattern, locale_, display);
    // The formatter is reused, so the pattern and zone left by the previous call must be replaced
    // when they differ.
    if (dateFormatter_->dateFormat() != pattern) dateFormatter_->setDateFormat(pattern);
    if (!(dateFormatter_->timeZone() == display)) dateFormatter_->setTimeZone(display);
    std::string out = dateFormatter_->stringFromDate(instant);

    if (appendZone) {
        int row = packed.quarterHours;
        int index = packed.nameIndex;
        if (!source) {
            // Rows are looked up by standard offset, so the daylight hour is taken off: -14400 in
            // summer becomes -18000, which is row -20.
            int standard = display.secondsFromGMT(instant) - (display.isDaylightSavingTime(instant) ? 3600 : 0);
            row = standard / 900;
            index = 0;
        }
        out += zoneName(row, index);
    }
    return out;
}

}  // namespace data
