/*
 * Turns a family name, size, weight and slant into a Pango font description that equal fonts
 * share. The constructors, the named factories and the with-methods all end in makeImpl, which
 * looks the request up in a per-thread cache and on a miss substitutes the family and builds the
 * description. The record is const once handed out; only its line metrics are filled in later, on
 * first read. Both the family asked for and the one it resolved to are kept, so names, copies and
 * comparisons work on the former and drawing on the latter.
 */
#include "platform/graphics/Font.h"

#include <pango/pango.h>

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "platform/Text.h"
#include "platform/graphics/TextSystem.h"

namespace platform {

namespace {

constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kMono = "DejaVu Sans Mono";
constexpr const char* kSerif = "DejaVu Serif";
constexpr const char* kCjk = "WenQuanYi Micro Hei";
constexpr double kDefaultSize = 13.0;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which the
// bytes of UTF-8 names would be where char is signed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Keys must be in lower case, since substituteFamily lowers the request before the lookup: "Menlo"
// is found as "menlo".
const std::map<std::string, const char*>& substitutions() {
    static const std::map<std::string, const char*> table = {
        {"", kSans},
        {"default", kSans},
        {"system", kSans},
        {".applesystemuifont", kSans},
        {".sf ns text", kSans},
        {"sf pro", kSans},
        {"sf pro text", kSans},
        {"sf pro display", kSans},
        {"helvetica neue", kSans},
        {"helveticaneue", kSans},
        {"helvetica", kSans},
        {"arial", kSans},
        {"lucida grande", kSans},
        {"verdana", kSans},
        {"tahoma", kSans},
        {"pingfang sc", kCjk},
        {"pingfangsc", kCjk},
        {"pingfang tc", kCjk},
        {"pingfang hk", kCjk},
        {"heiti sc", kCjk},
        {"stheiti", kCjk},
        {"stheitisc", kCjk},
        {"hiragino sans gb", kCjk},
        {"microsoft yahei", kCjk},
        {"simhei", kCjk},
        {"simsun", kCjk},
        {"songti sc", kCjk},
        {"stsong", kCjk},
        {"\xe5\xae\x8b\xe4\xbd\x93", kCjk},              // 宋体
        {"\xe9\xbb\x91\xe4\xbd\x93", kCjk},              // 黑体
        {"\xe5\xbe\xae\xe8\xbd\xaf\xe9\x9b\x85\xe9\xbb\x91", kCjk},  // 微软雅黑
        {"menlo", kMono},
        {"monaco", kMono},
        {"courier", kMono},
        {"courier new", kMono},
        {"sf mono", kMono},
        {"times", kSerif},
        {"times new roman", kSerif},
        {"georgia", kSerif},
    };
    return table;
}

}  // namespace

// Owns desc and frees it in the destructor. The once_flag makes the struct non-copyable, so two
// records can't free the same description.
struct Font::Impl {
    std::string family;
    std::string resolved;
    double size = kDefaultSize;
    FontWeight weight = FontWeight::kRegular;
    bool italic = false;
    PangoFontDescription* desc = nullptr;

    // The line metrics, asked of the font system the first time they are read: a font that is only
    // held (a widget's default before its page sets its own) never loads its faces.
    struct Metrics {
        // Descent is kept as a positive distance here; Font::descender() flips the sign.
        double ascent = 0, descent = 0, leading = 0;
    };
    // Concurrent first readers wait until one of them has measured, so none sees half-filled
    // metrics.
    const Metrics& metrics() const {
        std::call_once(measured_, [this] { measure(); });
        return metrics_;
    }

    ~Impl() {
        if (desc) pango_font_description_free(desc);
    }

  private:
    void measure() const;
    mutable std::once_flag measured_;
    mutable Metrics metrics_;
};

// Pango reports in units of 1/PANGO_SCALE, hence the divisions.
void Font::Impl::measure() const {
    PangoFontMetrics* m = pango_context_get_metrics(detail::pangoContext(), desc, nullptr);
    metrics_.ascent = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
    metrics_.descent = pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
    const double height = pango_font_metrics_get_height(m) / double(PANGO_SCALE);
    // Leading is what the line height has beyond ascent and descent: 12, 3 and a height of 17 give
    // 2. Pango reports a height of 0 when the font has none, and the max then yields 0 instead of
    // -15.
    metrics_.leading = std::max(0.0, height - metrics_.ascent - metrics_.descent);
    pango_font_metrics_unref(m);
}

namespace {

std::shared_ptr<const Font::Impl> makeImpl(const std::string& family, double size, FontWeight weight,
                                           bool italic) {
    // Written as a negation so that NaN is caught too; in the key it would break the map's
    // ordering. Done before the key is built, so sizes 0 and 13 share one entry.
    if (!(size > 0) || size > 4096) size = kDefaultSize;
    // Fonts are made for every cell that draws; share identical ones.
    using Key = std::tuple<std::string, double, int, bool>;
    // One cache per thread needs no lock, but equal fonts made on two threads have different
    // records.
    thread_local std::map<Key, std::shared_ptr<const Font::Impl>> cache;
    Key key{family, size, static_cast<int>(weight), italic};
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    auto impl = std::make_shared<Font::Impl>();
    impl->family = family;
    impl->resolved = Font::substituteFamily(family);
    impl->size = size;
    impl->weight = weight;
    impl->italic = italic;
    impl->desc = pango_font_description_new();
    // The CJK font next, so Chinese text in a Latin family still finds its glyphs. Emoji come from
    // the emoji font through the font system's fallback; naming it here would let it take digits,
    // which are emoji characters too.
    std::string families = impl->resolved == kCjk ? fmt::format("{},{}", kCjk, kSans)
                                                  : fmt::format("{},{}", impl->resolved, kCjk);
    // Pango copies the string, so the local may go out of scope.
    pango_font_description_set_family(impl->desc, families.c_str());
    // An absolute size is in device units and isn't scaled by the resolution: 13 is passed as 13 *
    // 1024 = 13312.
    pango_font_description_set_absolute_size(impl->desc, size * PANGO_SCALE);
    pango_font_description_set_weight(impl->desc, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(impl->desc, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);

    // Bounds the cache by starting over once it holds 4097 entries. Fonts in use keep their
    // records through their own shared_ptr.
    if (cache.size() > 4096) cache.clear();
    cache.emplace(key, impl);
    return impl;
}

}  // namespace

Font::Font() : impl_(makeImpl("system", kDefaultSize, FontWeight::kRegular, false)) {}

Font::Font(const std::string& family, double pointSize, FontWeight weight, bool italic)
    : impl_(makeImpl(family, pointSize, weight, italic)) {}

Font Font::systemFont(double size) { return Font("system", size); }
Font Font::boldSystemFont(double size) { return Font("system", size, FontWeight::kBold); }
Font Font::monospacedFont(double size) { return Font("Menlo", size); }

// Splits a style off after the last dash: "Helvetica-Bold" becomes family "Helvetica" in bold. An
// unknown suffix, or a dash at the very start, leaves the whole name as the family.
Font Font::fontWithName(const std::string& name, double size) {
    std::string family = name;
    FontWeight weight = FontWeight::kRegular;
    bool italic = false;
    if (auto dash = name.rfind('-'); dash != std::string::npos && dash > 0) {
        static const std::map<std::string, std::pair<FontWeight, bool>> styles = {
            {"regular", {FontWeight::kRegular, false}},  {"bold", {FontWeight::kBold, false}},
            {"italic", {FontWeight::kRegular, true}},    {"oblique", {FontWeight::kRegular, true}},
            {"bolditalic", {FontWeight::kBold, true}},   {"boldoblique", {FontWeight::kBold, true}},
            {"light", {FontWeight::kLight, false}},      {"thin", {FontWeight::kThin, false}},
            {"ultralight", {FontWeight::kThin, false}},  {"medium", {FontWeight::kMedium, false}},
            {"semibold", {FontWeight::kSemibold, false}}, {"heavy", {FontWeight::kHeavy, false}},
        };
        if (auto it = styles.find(lower(name.substr(dash + 1))); it != styles.end()) {
            family = name.substr(0, dash);
            std::tie(weight, italic) = it->second;
        }
    }
    return Font(family, size > 0 ? size : kDefaultSize, weight, italic);
}

// Names without an entry come back unchanged, in their original case.
std::string Font::substituteFamily(const std::string& family) {
    const auto& table = substitutions();
    if (auto it = table.find(lower(family)); it != table.end()) return it->second;
    return family;
}

const std::string& Font::familyName() const { return impl_->family; }
const std::string& Font::resolvedFamily() const { return impl_->resolved; }
double Font::pointSize() const { return impl_->size; }
FontWeight Font::weight() const { return impl_->weight; }
bool Font::isItalic() const { return impl_->italic; }
// The with-methods pass on the family as asked, not the resolved one, so familyName() survives the
// change.
Font Font::withSize(double size) const { return Font(impl_->family, size, impl_->weight, impl_->italic); }
Font Font::withWeight(FontWeight w) const { return Font(impl_->family, impl_->size, w, impl_->italic); }
Font Font::withItalic(bool italic) const { return Font(impl_->family, impl_->size, impl_->weight, italic); }
double Font::ascender() const { return impl_->metrics().ascent; }
double Font::descender() const { return -impl_->metrics().descent; }
double Font::leading() const { return impl_->metrics().leading; }
// Equals the larger of Pango's height and ascent plus descent, because leading is never negative.
double Font::lineHeight() const {
    const Impl::Metrics& m = impl_->metrics();
    return m.ascent + m.descent + m.leading;
}
// The record keeps ownership: callers must not free the pointer or use it after the last font
// sharing it is gone.
const PangoFontDescription* Font::pangoDescription() const { return impl_->desc; }

std::string Font::description() const {
    return fmt::format("\"{}\" {}pt weight {}{}", impl_->family, impl_->size, static_cast<int>(impl_->weight),
                       impl_->italic ? " italic" : "");
}

// Builds the dashed form that fontWithName takes apart: bold and italic "Helvetica" gives
// "Helvetica-BoldItalic". A regular upright font gives the bare family.
std::string Font::fontName() const {
    std::string style;
    switch (impl_->weight) {
        case FontWeight::kThin: style = "Thin"; break;
        case FontWeight::kLight: style = "Light"; break;
        case FontWeight::kMedium: style = "Medium"; break;
        case FontWeight::kSemibold: style = "Semibold"; break;
        case FontWeight::kBold: style = "Bold"; break;
        case FontWeight::kHeavy: style = "Heavy"; break;
        default: break;
    }
    if (impl_->italic) style += "Italic";
    return style.empty() ? impl_->family : impl_->family + "-" + style;
}

// The pointer test is a shortcut; the fields decide when equal fonts come from different threads
// or from before the cache was cleared. Families compare as asked, so "Arial" and "arial" differ
// though both resolve alike.
bool Font::operator==(const Font& o) const {
    return impl_ == o.impl_ || (impl_->family == o.impl_->family && impl_->size == o.impl_->size &&
                                impl_->weight == o.impl_->weight && impl_->italic == o.impl_->italic);
}

}  // namespace platform
