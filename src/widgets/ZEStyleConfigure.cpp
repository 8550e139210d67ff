/*
 * Turns style names, colour texts and font settings into platform colours, fonts and text
 * attributes, and keeps the results so that repeated requests become table lookups. One shared
 * object holds the tables; its constructor seeds the named colours and fonts before the first
 * lookup. A request normally checks its table, computes on a miss and stores the result. Tables
 * with a size cap stop accepting entries when full instead of evicting, and later misses are still
 * answered by computing them again.
 */
#include "widgets/ZEStyleConfigure.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "platform/AppLog.h"
#include "platform/Text.h"
#include "widgets/PropValueCoding.h"

namespace widgets {

using platform::Color;
using platform::Font;

namespace {
constexpr uint64_t kOpaqueBlack = 0xFF000000;
// Parsed colour texts are kept, but a flood of distinct texts (a hostile style sheet) is not.
constexpr size_t kMaxParsedColors = 4096;
constexpr size_t kMaxAttributeSets = 4096;
constexpr size_t kMaxCarriers = 1024;

uint64_t packed(const Color& c) { return c.toInt(); }
}  // namespace

ZEStyleConfigure& ZEStyleConfigure::instance() {
    // Allocated once and not deleted here, so no destructor empties the tables while other static
    // objects are still shutting down.
    static auto* shared = new ZEStyleConfigure;
    return *shared;
}

ZEStyleConfigure::ZEStyleConfigure() {
    // Red sits in the lowest byte, then green, blue and alpha, so 0xFFFF0000 is opaque blue.
    const std::pair<const char*, uint64_t> colors[] = {
        {"border", 0xFFC8C8C8}, {"default", 0xFF000000},   {"red", 0xFF0000FF},     {"green", 0xFF00FF00},
        {"blue", 0xFFFF0000},   {"yellow", 0xFF00FFFF},    {"brown", 0xFF0080FF},   {"black", 0xFF000000},
        {"rowline", 0xFF0000FF}, {"up_fore", 0xFF0000FF},  {"down_fore", 0xFF00A000}, {"hold_fore", 0xFF000000},
        {"thumbnail_border", 0xFFCACACA}};
    for (const auto& [name, value] : colors) dictionaryColor_.emplace(name, value);
    // Remembers how many entries are built in, so that the cap in colorByName counts parsed texts
    // only.
    namedColors_ = dictionaryColor_.size();
    dictionaryFont_.emplace("default", NamedFont{13, std::nullopt});
    // Only sizes are recorded here; namedFont creates the Font on first use.
    for (int size = 4; size <= 40; ++size)
        dictionaryFont_.emplace(fmt::format("font{}", size), NamedFont{double(size), {}});
}

uint64_t ZEStyleConfigure::colorByName(const std::optional<std::string>& name) {
    if (!name) return kOpaqueBlack;
    // The match is on the exact spelling, before any uppercasing, and covers both built-in names
    // and texts parsed earlier.
    if (auto it = dictionaryColor_.find(*name); it != dictionaryColor_.end()) return it->second;
    std::string text = platform::asciiUppercase(*name);
    text = platform::replaceAll(platform::replaceAll(platform::replaceAll(text, "RGBA(", ""), ")", ""), "RGB(", "");
    text = platform::replaceAll(text, ",", " ");
    std::vector<std::string> parts;
    for (const std::string& piece : separatedByString(text, " ")) parts.push_back(piece);
    uint64_t result = kOpaqueBlack;
    if (parts.size() >= 3) {
        // Components are kept to a byte each, so a large one cannot spill into its neighbour.
        auto byte = [&](size_t i) {
            int64_t n = platform::longLongValue(parts[i]);
            return static_cast<uint64_t>(std::clamp<int64_t>(n, 0, 255));
        };
        // "rgb(255,128,0)" becomes "255 128 0" and yields 255 | 128 << 8 | 0 << 16 | 0xFF000000 =
        // 0xFF0080FF. A fourth part supplies alpha on the same 0 to 255 scale; without one the
        // colour is opaque.
        result = byte(0) | byte(1) << 8 | byte(2) << 16 | (parts.size() > 3 ? byte(3) << 24 : kOpaqueBlack);
    }
    // Texts with fewer than three parts are stored too, as opaque black, so they are not parsed
    // again.
    if (dictionaryColor_.size() < namedColors_ + kMaxParsedColors) dictionaryColor_.emplace(*name, result);
    return result;
}

const Font& ZEStyleConfigure::namedFont(NamedFont& entry) {
    if (!entry.font) entry.font = Font("Helvetica Neue", entry.size);
    return *entry.font;
}

Font ZEStyleConfigure::fontByName(const std::string& name) {
    if (auto it = dictionaryFont_.find(name); it != dictionaryFont_.end()) return namedFont(it->second);
    spdlog::info("{} 获取不到字体。", name);
    // The unknown name is not added to the table, so each further request for it logs again.
    return namedFont(dictionaryFont_.at("default"));
}

size_t ZEStyleConfigure::builtFontCount() const {
    return static_cast<size_t>(std::count_if(dictionaryFont_.begin(), dictionaryFont_.end(),
                                             [](const auto& e) { return e.second.font.has_value(); }));
}

int64_t ZEStyleConfigure::getFontHeight(const std::optional<Font>& font) {
    if (!font) return 0;
    double size = std::trunc(font->pointSize());
    // Limiting the size to 300 before the cast keeps the conversion to int in range. Fractions are
    // already dropped, so 13.2 and 13.9 share slot 13 and the height measured first.
    int slot = size < 0 ? 0 : static_cast<int>(std::min(size, 300.0));
    if (slot >= 300) return mapfontHeight_[299];
    // Zero means not measured yet.
    if (mapfontHeight_[slot] == 0) {
        platform::TextAttributes a;
        a.font = *font;
        mapfontHeight_[slot] = static_cast<uint16_t>(platform::AttributedString("文", a).size().height);
    }
    return mapfontHeight_[slot];
}

// The result is a reference. Once the table is full it points to a per-thread object that the next
// uncached request on that thread overwrites, so use or copy it before asking again.
const platform::TextAttributes& ZEStyleConfigure::getAttributes(const std::optional<Font>& font, int8_t align,
                                                                uint64_t color) {
    Font f = font ? *font : namedFont(dictionaryFont_.at("default"));
    std::string key =
        fmt::format("{}{:.1f}{}{}", f.familyName(), f.pointSize(), static_cast<char>(align), color);
    if (auto it = attributesmap_.find(key); it != attributesmap_.end()) return it->second;
    platform::TextAttributes a;
    a.font = f;
    // Alignment 2 is right and 1 is centre; other values fall back to left.
    a.paragraph.alignment = align == 2   ? platform::TextAlignment::kRight
                            : align == 1 ? platform::TextAlignment::kCenter
                                         : platform::TextAlignment::kLeft;
    a.foreground = Color::fromInt(static_cast<uint32_t>(color));
    if (attributesmap_.size() >= kMaxAttributeSets) {
        static thread_local platform::TextAttributes overflow;
        overflow = a;
        return overflow;
    }
    return attributesmap_.emplace(std::move(key), std::move(a)).first->second;
}

// Returns a one-letter string that carries the attributes. Callers with equal settings can receive
// the same object, so a change made through one pointer shows up for the others.
std::shared_ptr<platform::AttributedString> ZEStyleConfigure::attributedWithFont(
    const Font& font, const Color& fore, const std::optional<Color>& back, bool underline, int64_t bold,
    bool italic) {
    // Asked once per drawn text cell: the key is built by hand, not formatted.
    std::string key = font.familyName();
    auto append = [&key](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
    // The zero byte ends the variable-length family name; the fields after it have fixed widths
    // and need no separators.
    key += '\0';
    append(font.pointSize());
    append(static_cast<int>(font.weight()));
    append(packed(fore));
    // -1 marks a missing background and lies outside the range of a 32-bit colour.
    append(back ? static_cast<int64_t>(packed(*back)) : int64_t{-1});
    append(bold);
    // The font's own italic and the requested slant use separate bits, so an underlined italic
    // font gives 3 and an underlined, slanted upright font gives 6.
    key += static_cast<char>((font.isItalic() ? 1 : 0) | (underline ? 2 : 0) | (italic ? 4 : 0));
    if (auto it = textAttributeds_.find(key); it != textAttributeds_.end()) return it->second;
    platform::TextAttributes a;
    a.font = font;
    a.underline = underline;
    // A bold value of 1 selects width -5; other nonzero values are negated, so 3 gives -3.
    if (bold != 0) a.strokeWidth = bold == 1 ? -5.0 : -static_cast<double>(bold);
    if (italic) a.obliqueness = 0.5;
    a.foreground = fore;
    a.background = back;
    auto carrier = std::make_shared<platform::AttributedString>("A", a);
    // With caching off, entries stored earlier are still served above, but new ones are not added.
    if (cached_) {
        if (textAttributeds_.size() >= kMaxCarriers) {
            HXLOG("已经超出缓存区范围了！！！");
        } else {
            textAttributeds_.emplace(std::move(key), carrier);
        }
    }
    return carrier;
}

}  // namespace widgets
