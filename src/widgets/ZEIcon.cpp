/*
 * Converts an icon description between its text form and a ZEIcon. Reading splits the text into
 * items and picks each by its prefix, ignoring case; writing puts out all four items in a fixed
 * order. Position words are read in several spellings but written in one. HX_CLASS registers the
 * two conversions as the class's text coding.
 */
#include "widgets/ZEIcon.h"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/PropValueCoding.h"

namespace widgets {

namespace {

// A position code and the words read as it; unused places in the array are null.
struct Position {
    uint8_t code;
    std::array<const char*, 4> reads;
};

constexpr Position kPositions[] = {
    {0, {"center"}},
    {1, {"left"}},
    {2, {"top"}},
    {3, {"right"}},
    {4, {"bottom"}},
    {5, {"lefttop", "topleft", "left-top", "top-left"}},
    {6, {"leftbottom", "bottomleft", "left-bottom", "bottom-left"}},
    {7, {"righttop", "topright", "right-top", "top-right"}},
    {8, {"rightbottom", "bottomright", "right-bottom", "bottom-right"}},
};
// Indexed by position code, so the order must follow the codes in kPositions: entry 5 is
// "left-top".
constexpr const char* kWritten[] = {"center",   "left",        "top",       "right",       "bottom",
                                    "left-top", "left-bottom", "right-top", "right-bottom"};

// Numbers separated by blanks, when there are exactly `count` of them and all are finite.
std::optional<std::vector<double>> numbers(std::string_view text, size_t count) {
    // Each single blank separates, so "0 0 16 16" gives four pieces, while a doubled or leading
    // blank adds an empty piece and the count no longer fits.
    auto pieces = separatedByString(text, " ");
    if (pieces.size() != count) return std::nullopt;
    std::vector<double> out;
    for (const std::string& p : pieces) {
        auto n = platform::coding::singleNumber(p);
        if (!n) return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

}  // namespace

HX_CLASS(ZEIcon) {
    c.textCoding(&ZEIcon::objectWithPropVal, &ZEIcon::stringWithPropVal);
    c.declare({
        property("source", &ZEIcon::source),
        property("sizeIcon", &ZEIcon::sizeIcon),
        property("space", &ZEIcon::space),
        property("relativePos", &ZEIcon::relativePos),
    });
}

ZEIcon::ZEIcon(std::string_view format) {
    constexpr std::string_view kSource = "source:", kSize = "icon-size:", kSpace = "space-text:",
                               kPos = "icon-pos:";
    // Items are not trimmed: a blank after a semicolon becomes part of the next item, which then
    // matches no prefix and is skipped.
    for (const std::string& item : separatedByString(format, ";")) {
        std::string_view it = item;
        if (platform::asciiStartsWithIgnoreCase(it, kSource)) {
            // A wrong count or a bad number leaves the field at its earlier value; nothing is half
            // set.
            if (auto n = numbers(it.substr(kSource.size()), 4))
                source = platform::Rect((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
        } else if (platform::asciiStartsWithIgnoreCase(it, kSize)) {
            if (auto n = numbers(it.substr(kSize.size()), 2)) sizeIcon = platform::Size{(*n)[0], (*n)[1]};
        } else if (platform::asciiStartsWithIgnoreCase(it, kSpace)) {
            space = platform::longLongValue(it.substr(kSpace.size()));
        } else if (platform::asciiStartsWithIgnoreCase(it, kPos)) {
            std::string_view word = it.substr(kPos.size());
            // An unknown word leaves relativePos alone. No word stands under two codes, so running
            // on after a match changes nothing.
            for (const Position& p : kPositions)
                for (const char* read : p.reads)
                    if (read && platform::asciiEqualsIgnoreCase(word, read)) relativePos = p.code;
        }
    }
}

// Text without a known item still makes an icon, one with the default values.
Value ZEIcon::objectWithPropVal(std::string_view text) {
    return Value(std::make_shared<ZEIcon>(text));
}

std::optional<std::string> ZEIcon::stringWithPropVal(const Value& value) {
    if (value.isNil()) return std::string("nil");
    auto icon = value.objectAs<ZEIcon>();
    if (!icon) return std::nullopt;
    const platform::Rect& s = icon->source;
    // The g format drops trailing zeros, so a width of 16.0 is written "16". A position above 8
    // has no word and is written empty, which reads back as the default 0.
    return fmt::format("source:{:g} {:g} {:g} {:g};icon-size:{:g} {:g};space-text:{};icon-pos:{}", s.x(),
                       s.y(), s.width(), s.height(), icon->sizeIcon.width, icon->sizeIcon.height, icon->space,
                       icon->relativePos <= 8 ? kWritten[icon->relativePos] : "");
}
}  // namespace widgets
