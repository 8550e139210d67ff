/*
 * Computes the text that the base text cell shows from a number, its data type, unit, divisor and
 * digits. setData takes the number or ready text out of the incoming value, prepares the money
 * formatter when a unit is set, and ends in formatValue, which tries the scaled units first and
 * the data type after that. applyStyle supplies unit and data type from the style's JSON. The
 * divisor and digit setters reformat at once, while number, datatype and unit are plain fields
 * whose change shows only after formatValue runs.
 */
#include "cells/ZEStyleCell.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "cells/CellSupport.h"
#include "data/ZEDataValue.h"
#include "data/ZEFormater.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEBaseDefine.h"
#include "widgets/ZEWStyleSheet.h"

namespace cells {

using platform::Value;

HX_CLASS(ZEStyleCell) {
    c.declare({
        property("number", &ZEStyleCell::number),
        property("datatype", &ZEStyleCell::datatype),
        property("divisor", &ZEStyleCell::divisor, &ZEStyleCell::setDivisor),
        property("decimalDigits", &ZEStyleCell::decimalDigits, &ZEStyleCell::setDecimalDigits),
        property("unit", &ZEStyleCell::unit),
        property("decimalDynamic", &ZEStyleCell::decimalDynamic),
        method("formatValue", &ZEStyleCell::formatValue),
        method("resetMoneyFormatter", &ZEStyleCell::resetMoneyFormatter),
        method("getDecimalFromFormat", &ZEStyleCell::getDecimalFromFormat),
    });
}

namespace {

// The digits written between the first "." and the first "f" after it; none without both.
std::optional<int64_t> digitsOfFormat(const std::string& format) {
    // "%.2f" gives 2, "%.0f" gives 0, and "%.f" or "%d" gives nothing.
    const size_t dot = format.find('.');
    if (dot == std::string::npos) return std::nullopt;
    const size_t f = format.find('f', dot + 1);
    if (f == std::string::npos) return std::nullopt;
    const std::string between = format.substr(dot + 1, f - dot - 1);
    if (between.empty()) return std::nullopt;
    return std::strtoll(between.c_str(), nullptr, 10);
}

// The plain number formatters, built once (main thread only).
platform::NumberFormatter& plainFormatter(const char* pattern) {
    // The map owns the formatters until the program ends, so the returned reference stays valid
    // and cells can share it.
    static std::map<std::string, std::unique_ptr<platform::NumberFormatter>> formatters;
    auto& f = formatters[pattern];
    if (!f) f = std::make_unique<platform::NumberFormatter>(pattern);
    return *f;
}

// Three digits give "###,##0.000"; zero and the initial -1 give whole numbers.
std::string moneyPattern(int64_t digits) {
    if (digits <= 0) return "###,##0";
    return "###,##0." + std::string(static_cast<size_t>(std::min<int64_t>(digits, 64)), '0');
}

}  // namespace

ZEStyleCell::ZEStyleCell() = default;
// The header only forward-declares NumberFormatter, so the destructor that frees money_ must be
// defined here, where the type is complete.
ZEStyleCell::~ZEStyleCell() = default;

void ZEStyleCell::setDivisor(int64_t divisor) {
    if (divisor == divisor_) return;
    // Zero becomes 1, as formatValue divides by it.
    divisor_ = divisor == 0 ? 1 : divisor;
    formatValue();
}

void ZEStyleCell::setDecimalDigits(int64_t digits) {
    if (digits == decimalDigits_) return;
    decimalDigits_ = std::max<int64_t>(digits, 0);
    // The pattern holds the digit count, so it must be renewed before the text is made again.
    if (widgets::IsScaledCellUnit(unit) && money_) resetMoneyFormatter();
    formatValue();
}

std::optional<std::string> ZEStyleCell::formatText() const {
    const platform::Json* style = parsedStyle();
    if (!style) return std::nullopt;
    auto it = style->find("f");
    if (it == style->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// "%.3f" gives 3. A format without digits gives 0 even for types 65 and 66, whose 2 applies only
// with no format at all.
int64_t ZEStyleCell::getDecimalFromFormat() const {
    if (auto format = formatText()) return digitsOfFormat(*format).value_or(0);
    return datatype == 65 || datatype == 66 ? 2 : 0;
}

void ZEStyleCell::applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) {
    ZETextCell::applyStyle(sheet);
    if (parsedStyle()) {
        Value u = getStyle("unit");
        unit = static_cast<uint8_t>(u.isNumber() ? u.longLongValue() : 0);
        Value t = getStyle("type");
        datatype = t.isNumber() ? t.unsignedLongLongValue() : 82;
    } else {
        // Without a style the cell drops the decoration of an earlier one and goes back to text as
        // received.
        forecolor = textColorOr(
            colorToInt(ZECommonFunction::colorFromWss(sheet.get(), "basecell", "forecolor")), forecolor);
        backcolor = colorToInt(ZECommonFunction::colorFromWss(sheet.get(), "basecell", "backcolor"));
        bold = 0;
        italic = false;
        underline = false;
        horalign = 0;
        unit = 0;
        datatype = 82;
    }
}

void ZEStyleCell::clearData() {
    ZETextCell::clearData();
    number = 0;
    datatype = 0;
    unit = 0;
}

void ZEStyleCell::setData(const Value& value) {
    ZETextCell::setData(value);
    auto object = value.isObject() ? value.object() : nullptr;
    if (object && object->isKindOfClass(data::ZEStyleValue::staticClass())) {
        const auto& sv = static_cast<const data::ZEStyleValue&>(*object);
        number = sv.value;
        dataFlag = sv.dataFlag;
        // An absent or empty style leaves the earlier one in force.
        if (sv.style && !sv.style->empty()) setStyle(sv.style);
        // With no style to format by, type 82 makes the switch in formatValue leave this text
        // alone.
        if ((!style() || style()->empty()) && sv.text) {
            datatype = 82;
            setStrText(*sv.text);
        }
        if (datatype == 82 || sv.formated) setStrText(sv.text.value_or(""));
    } else if (object && object->isKindOfClass(data::ZEFormatValue::staticClass())) {
        const auto& fv = static_cast<const data::ZEFormatValue&>(*object);
        if (datatype == 82)
            setStrText(fv.text.value_or(""));
        else
            number = std::strtod(fv.orginText.value_or("").c_str(), nullptr);
    }
    if (unit != 0) {
        if (!money_) money_ = std::make_unique<platform::NumberFormatter>("###,##0");
        // Digits come from the style's format unless decimalDynamic is set; then decimalDigits_
        // stands as it is.
        if (decimalDynamic == 0) {
            if (auto format = formatText()) {
                if (auto digits = digitsOfFormat(*format)) decimalDigits_ = std::max<int64_t>(*digits, 0);
            }
        }
        resetMoneyFormatter();
    }
    formatValue();
}

void ZEStyleCell::resetMoneyFormatter() {
    if (money_) money_->setFormat(moneyPattern(decimalDigits_));
}

void ZEStyleCell::formatValue() {
    if (widgets::IsScaledCellUnit(unit)) {
        if (std::isinf(number)) {
            setStrText("");
            return;
        }
        // 1234567 with divisor 10000 and 2 digits becomes 123.4567 and shows as "123.46".
        const double scaled = number / static_cast<double>(divisor_);
        // money_ exists only once setData has met a unit. Until then fmt does the work, with the
        // digits clamped because it rejects a negative precision such as the initial -1.
        if (money_)
            setStrText(money_->stringFromNumber(scaled));
        else
            setStrText(
                fmt::format("{:.{}f}", scaled, static_cast<int>(std::clamp<int64_t>(decimalDigits_, 0, 64))));
        return;
    }
    const std::optional<std::string> format = formatText();
    data::ZEFormatInfo request;
    request.formatParam = format;
    request.decBackService = static_cast<int32_t>(decimalDigits_);
    request.originalValue = Value(number);
    switch (datatype) {
        case 0:
            setStrText("");
            break;
        case 1: {
            if (!format) request.formatParam = std::string("yyyy-MM-dd");
            setStrText(data::ZEFormater::defaultFormater().formatDate(request).value_or(""));
            break;
        }
        case 39:
            if (format)
                setStrText(data::ZEFormater::defaultFormater().formatInteger(request).value_or(""));
            else
                setStrText(plainFormatter("###,##0").stringFromNumber(number));
            break;
        case 66: {
            std::string text = format ? data::ZEFormater::defaultFormater().formatDouble(request).value_or("")
                                      : plainFormatter("###,##0.00").stringFromNumber(number);
            // The sign is added without scaling: with no format, 12.5 shows as "12.50%".
            if (unit == 6) text += "%";
            setStrText(text);
            break;
        }
        // Type 82 ends here, so the text set by setData stays.
        default:
            break;
    }
}

}  // namespace cells
