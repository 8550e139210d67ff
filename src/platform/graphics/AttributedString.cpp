#include "platform/graphics/AttributedString.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <string_view>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "platform/Text.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextSystem.h"

namespace platform {

namespace {

guint16 c16(double v) { return static_cast<guint16>(std::lround(v * 65535.0)); }

void addColor(PangoAttrList* list, const Color& c, bool background, guint start, guint end) {
    PangoAttribute* a = background ? pango_attr_background_new(c16(c.red()), c16(c.green()), c16(c.blue()))
                                   : pango_attr_foreground_new(c16(c.red()), c16(c.green()), c16(c.blue()));
    a->start_index = start;
    a->end_index = end;
    pango_attr_list_insert(list, a);
    PangoAttribute* alpha = background ? pango_attr_background_alpha_new(std::max<guint16>(1, c16(c.alpha())))
                                       : pango_attr_foreground_alpha_new(std::max<guint16>(1, c16(c.alpha())));
    alpha->start_index = start;
    alpha->end_index = end;
    pango_attr_list_insert(list, alpha);
}

double fromPango(int v) { return v / double(PANGO_SCALE); }
// Points to Pango units, held to the range Pango takes: a width from unchecked input may be huge.
int toPango(double v) {
    const double scaled = v * PANGO_SCALE;
    if (!(scaled > INT_MIN)) return INT_MIN;
    if (!(scaled < INT_MAX)) return INT_MAX;
    return static_cast<int>(scaled);
}

// Moves an offset back to the start of the UTF-8 character it falls in.
size_t charStart(const std::string& s, size_t i) {
    while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return std::min(i, s.size());
}

// The characters quote lists are made of; kerning between them is nil in the fonts used, so their
// advances add up exactly as Pango places them.
bool isFastChar(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '+' || c == '-' || c == '%' || c == ' ' ||
           c == ':' || c == '/';
}

// Whether the ink of plain glyphs bounds what they draw in this context.
bool inkCanStayInside(const TextAttributes& attrs, const GraphicsContext& ctx) {
    // Plain glyphs only: shadows, strokes and slants reach past the line's ink.
    if (attrs.shadow || attrs.strokeWidth != 0 || attrs.obliqueness != 0) return false;
    // Unrotated and not shrunk, so the margin below stays at least two device pixels.
    const AffineTransform t = ctx.transform();
    return t.b == 0 && t.c == 0 && t.a >= 1 && t.d >= 1;
}

// Whether glyphs of this ink (points, in the context) leave every pixel outside the rect untouched,
// so that no clip is needed.
bool inkInside(const TextAttributes& attrs, const GraphicsContext& ctx, double left, double top, double width,
               double height, const Rect& rect) {
    if (!inkCanStayInside(attrs, ctx)) return false;
    // Glyphs land on whole pixels and cover partly the pixels at their edges: two points to spare.
    constexpr double kSpare = 2;
    return left - kSpare >= rect.minX() && left + width + kSpare <= rect.maxX() && top - kSpare >= rect.minY() &&
           top + height + kSpare <= rect.maxY();
}

std::string fontKey(const Font& f) {
    return fmt::format("{}|{}|{}|{}", f.resolvedFamily(), f.pointSize(), static_cast<int>(f.weight()), f.isItalic());
}

// Layouts shared by texts of equal text and attributes, per thread as Pango's context is. A list
// draws each row through one cell per column, so a row's text is rebuilt at every draw: the cache
// spares it Pango's itemizing, shaping and line breaking when the same text comes again. Users only
// read a shared layout, apart from its wrap width, which each sets before use.
class LayoutCache {
public:
    static LayoutCache& forThread() {
        thread_local LayoutCache cache;
        return cache;
    }
    // Long texts (text areas being edited) are not worth keeping.
    static constexpr size_t kMaxText = 512;

    std::shared_ptr<PangoLayout> find(const std::string& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        entries_.splice(entries_.begin(), entries_, it->second);
        return it->second->second;
    }
    void add(std::string key, std::shared_ptr<PangoLayout> layout) {
        if (index_.count(key)) return;
        entries_.emplace_front(std::move(key), std::move(layout));
        index_.emplace(entries_.front().first, entries_.begin());
        if (entries_.size() > kMaxEntries) {
            index_.erase(entries_.back().first);
            entries_.pop_back();
        }
    }

private:
    static constexpr size_t kMaxEntries = 1024;
    using Entries = std::list<std::pair<std::string, std::shared_ptr<PangoLayout>>>;
    Entries entries_;  // the most recently used first
    std::unordered_map<std::string_view, Entries::iterator> index_;
};

void appendBytes(std::string& key, const void* data, size_t size) {
    key.append(static_cast<const char*>(data), size);
}
void appendDouble(std::string& key, double v) { appendBytes(key, &v, sizeof v); }
void appendFont(std::string& key, const Font& f) {
    const std::string& family = f.resolvedFamily();
    const uint32_t n = static_cast<uint32_t>(family.size());
    appendBytes(key, &n, sizeof n);
    key += family;
    appendDouble(key, f.pointSize());
    key += static_cast<char>(static_cast<int>(f.weight()) / 100);
    key += f.isItalic() ? 'i' : 'r';
}
void appendColor(std::string& key, const Color& c) {
    for (double v : {c.red(), c.green(), c.blue(), c.alpha()}) appendDouble(key, v);
}

}  // namespace

struct AttributedString::FastFont {
    cairo_scaled_font_t* scaled = nullptr;
    double baseline = 0;    // from the top of the line
    int baselineUnits = 0;  // the same in Pango units
    double lineHeight = 0;  // Pango's logical height of one line
    unsigned long glyph[128] = {};
    double advance[128] = {};
    bool known[128] = {};
    bool missing[128] = {};
    // The item Pango makes of a line of Latin letters in this font (null unless it is one plain item in
    // the font above), shaped again for every such text.
    PangoItem* latin = nullptr;
    PangoShapeFlags shapeFlags = PANGO_SHAPE_NONE;

    // Per thread, as Pango's context is; fonts live for the thread.
    static FastFont* forFont(const Font& font) {
        // Few fonts per thread: a list compared by font is cheaper than formatting a key.
        thread_local std::vector<std::pair<Font, std::unique_ptr<FastFont>>> cache;
        for (auto& [known, fast] : cache)
            if (known == font) return fast.get();
        cache.emplace_back(font, nullptr);
        auto& slot = cache.back().second;
        auto f = std::make_unique<FastFont>();
        PangoFont* pf = pango_context_load_font(detail::pangoContext(), font.pangoDescription());
        if (!pf) return nullptr;
        f->scaled = cairo_scaled_font_reference(pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(pf)));
        g_object_unref(pf);
        if (!f->scaled || cairo_scaled_font_status(f->scaled) != CAIRO_STATUS_SUCCESS) return nullptr;
        PangoLayout* probe = pango_layout_new(detail::pangoContext());
        pango_layout_set_font_description(probe, font.pangoDescription());
        pango_layout_set_text(probe, "0", 1);
        PangoRectangle logical;
        pango_layout_get_extents(probe, nullptr, &logical);
        const int baseline = pango_layout_get_baseline(probe);
        f->baselineUnits = baseline;
        f->baseline = fromPango(baseline);
        f->lineHeight = fromPango(logical.height);
        pango_layout_set_text(probe, "a", 1);
        pango_layout_get_extents(probe, nullptr, &logical);
        if (PangoLayoutLine* line = pango_layout_get_line_readonly(probe, 0); line && line->runs && !line->runs->next) {
            const PangoGlyphItem* run = static_cast<const PangoGlyphItem*>(line->runs->data);
            PangoFont* used = run->item->analysis.font;
            if (used && PANGO_IS_CAIRO_FONT(used) && pango_layout_get_baseline(probe) == baseline &&
                fromPango(logical.height) == f->lineHeight &&
                run->item->analysis.script == PANGO_SCRIPT_LATIN && run->item->analysis.level == 0 &&
                !run->item->analysis.extra_attrs) {
                cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(used));
                if (scaled == f->scaled) f->latin = pango_item_copy(run->item);
            }
        }
        if (pango_context_get_round_glyph_positions(detail::pangoContext())) f->shapeFlags = PANGO_SHAPE_ROUND_POSITIONS;
        g_object_unref(probe);
        slot = std::move(f);
        return slot.get();
    }

    // False when the font has no glyph for the character (Pango would fall back to another font).
    bool prepare(unsigned char c) {
        if (known[c]) return !missing[c];
        known[c] = true;
        char text[2] = {static_cast<char>(c), 0};
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, text, 1, &glyphs, &count, nullptr, nullptr, nullptr) !=
                CAIRO_STATUS_SUCCESS ||
            count != 1 || glyphs[0].index == 0) {
            missing[c] = true;
        } else {
            glyph[c] = glyphs[0].index;
            cairo_text_extents_t extents;
            cairo_scaled_font_glyph_extents(scaled, glyphs, 1, &extents);
            advance[c] = extents.x_advance;
        }
        cairo_glyph_free(glyphs);
        return !missing[c];
    }
};

const AttributedString::FastFont* AttributedString::fastFont() const {
    if (fastChecked_) return fast_;
    fastChecked_ = true;
    fast_ = nullptr;
    if (text_.size() > 32 || !isPlainStyle()) return nullptr;
    for (unsigned char c : text_)
        if (!isFastChar(c)) return nullptr;
    FastFont* f = FastFont::forFont(attrs_.font);
    if (!f) return nullptr;
    for (unsigned char c : text_)
        if (!f->prepare(c)) return nullptr;
    fast_ = f;
    return fast_;
}

double AttributedString::fastWidth(const FastFont& f) const {
    double w = 0;
    for (unsigned char c : text_) w += f.advance[c];
    return w;
}

void AttributedString::drawFast(GraphicsContext& ctx, const FastFont& f, const Point& topLeft) const {
    Glyph glyphs[32];
    double x = topLeft.x, y = topLeft.y + f.baseline;
    size_t n = 0;
    for (unsigned char c : text_) {
        glyphs[n++] = {f.glyph[c], x, y};
        x += f.advance[c];
    }
    ctx.drawGlyphRun({text_, attrs_.font, attrs_.foreground, Rect(topLeft.x, topLeft.y, x - topLeft.x, f.lineHeight),
                      std::span<const Glyph>(glyphs, n), f.scaled});
}

bool AttributedString::isPlainStyle() const {
    const TextAttributes& a = attrs_;
    return !text_.empty() && runs_.empty() && !a.underline && a.strokeWidth == 0 && a.obliqueness == 0 &&
           a.kern == 0 && !a.background && a.baselineOffset == 0 && !a.shadow &&
           !(a.paragraph.lineHeightMultiple > 0) && a.paragraph.alignment != TextAlignment::kJustified;
}

bool AttributedString::drawShaped(GraphicsContext& ctx, const Rect& rect, bool& tooWide) const {
    constexpr size_t kMaxShaped = 64;
    tooWide = false;
    const TextAlignment align = attrs_.paragraph.alignment;
    if (text_.size() > kMaxShaped || (align != TextAlignment::kLeft && align != TextAlignment::kNatural) ||
        !isPlainStyle())
        return false;
    // A letter makes the whole line one Latin item: punctuation and digits take the script around them.
    bool letter = false;
    for (unsigned char c : text_) {
        if (c < 0x20 || c >= 0x7F) return false;
        letter = letter || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
    FastFont* f = letter ? FastFont::forFont(attrs_.font) : nullptr;
    if (!f || !f->latin || !drawnFirstTime()) return false;
    for (unsigned char c : text_)
        if (!f->prepare(c)) return false;
    // Shaped as the layout shapes the one item of its line: same font, script, language and flags.
    thread_local std::unique_ptr<PangoGlyphString, void (*)(PangoGlyphString*)> kept(pango_glyph_string_new(),
                                                                                   pango_glyph_string_free);
    PangoGlyphString* shaped = kept.get();
    PangoItem* item = f->latin;
    const int n = static_cast<int>(text_.size());
    item->offset = 0;
    item->length = n;
    item->num_chars = n;
    pango_shape_item(item, text_.data(), n, nullptr, shaped, f->shapeFlags);
    if (shaped->num_glyphs <= 0 || static_cast<size_t>(shaped->num_glyphs) > kMaxShaped) return false;
    // Placed as the renderer places a one-run line: Pango units from the line's start, then points.
    Glyph glyphs[kMaxShaped];
    const double x = rect.x(), baseY = rect.y() + f->baseline;
    int width = 0;
    size_t drawn = 0;
    for (int i = 0; i < shaped->num_glyphs; ++i) {
        const PangoGlyphInfo& g = shaped->glyphs[i];
        // A space may come as an empty or unknown glyph: it only advances, as on the renderer's road.
        if (g.glyph != PANGO_GLYPH_EMPTY && g.glyph != (0x20 | PANGO_GLYPH_UNKNOWN_FLAG)) {
            if (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) return false;
            glyphs[drawn++] = {g.glyph, x + double(width + g.geometry.x_offset) / PANGO_SCALE,
                               g.geometry.y_offset == 0 ? baseY : baseY + double(g.geometry.y_offset) / PANGO_SCALE};
        }
        width += g.geometry.width;
    }
    // A text that would wrap or shorten goes through the layout, as does one of spaces only.
    if (drawn == 0) return false;
    if (width > toPango(rect.width()) && attrs_.paragraph.lineBreakMode != LineBreakMode::kClipping) {
        tooWide = true;
        return false;
    }
    PangoRectangle ink;
    pango_glyph_string_extents(shaped, item->analysis.font, &ink, nullptr);
    const bool inside = inkInside(attrs_, ctx, x + fromPango(ink.x), rect.y() + fromPango(f->baselineUnits + ink.y),
                                  fromPango(ink.width), fromPango(ink.height), rect);
    if (!inside) {
        ctx.save();
        ctx.clipToRect(rect);
    }
    ctx.drawGlyphRun({text_, attrs_.font, attrs_.foreground, Rect(x, rect.y(), fromPango(width), f->lineHeight),
                      std::span<const Glyph>(glyphs, drawn), f->scaled});
    if (!inside) ctx.restore();
    return true;
}

AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : attrs_(std::move(attributes)) {
    setString(std::move(text));
}

void AttributedString::setString(std::string text) {
    text_ = isValidUtf8(text) ? std::move(text) : serverText(text);
    runs_.clear();
    invalidate();
}

void AttributedString::setAttributes(TextAttributes attributes) {
    attrs_ = std::move(attributes);
    invalidate();
}

void AttributedString::addRun(TextRun run) {
    size_t start = charStart(text_, std::min(run.start, text_.size()));
    size_t end = std::min(run.start + std::min(run.length, text_.size()), text_.size());
    if (end < text_.size()) {
        size_t e = charStart(text_, end);
        if (e < end) end = e + 1;
        while (end < text_.size() && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) ++end;
    }
    if (end <= start) return;
    run.start = start;
    run.length = end - start;
    runs_.push_back(std::move(run));
    invalidate();
}

namespace {
// Everything that shapes the layout layoutFor builds, apart from the wrap width.
std::string layoutKey(const std::string& text_, const TextAttributes& attrs_, const std::vector<TextRun>& runs_) {
    std::string key;
    key.reserve(text_.size() + 96);
    const uint32_t n = static_cast<uint32_t>(text_.size());
    appendBytes(key, &n, sizeof n);
    key += text_;
    appendFont(key, attrs_.font);
    appendColor(key, attrs_.foreground);
    key += attrs_.background ? 'b' : '-';
    if (attrs_.background) appendColor(key, *attrs_.background);
    key += attrs_.underline ? 'u' : '-';
    appendDouble(key, attrs_.kern);
    appendDouble(key, attrs_.baselineOffset);
    const ParagraphStyle& p = attrs_.paragraph;
    key += static_cast<char>(p.alignment);
    key += static_cast<char>(p.lineBreakMode);
    appendDouble(key, p.lineSpacing);
    appendDouble(key, p.lineHeightMultiple);
    for (const TextRun& run : runs_) {
        key += 'R';
        appendBytes(key, &run.start, sizeof run.start);
        appendBytes(key, &run.length, sizeof run.length);
        key += run.font ? 'f' : '-';
        if (run.font) appendFont(key, *run.font);
        key += run.foreground ? 'c' : '-';
        if (run.foreground) appendColor(key, *run.foreground);
        key += run.background ? 'b' : '-';
        if (run.background) appendColor(key, *run.background);
        key += run.baselineOffset ? 'o' : '-';
        if (run.baselineOffset) appendDouble(key, *run.baselineOffset);
        key += !run.underline ? '-' : *run.underline ? 'u' : 'n';
    }
    return key;
}
}  // namespace

namespace {
// The keys of texts shaped once lately, per thread as the layouts are.
class ShapedOnce {
  public:
    static ShapedOnce& forThread() {
        thread_local ShapedOnce keys;
        return keys;
    }
    // True the first time a key comes (again after the set was let go when full).
    bool firstTime(std::string key) {
        if (keys_.size() >= kMaxKeys) keys_.clear();
        return keys_.insert(std::move(key)).second;
    }

  private:
    static constexpr size_t kMaxKeys = 4096;
    std::unordered_set<std::string> keys_;
};
}  // namespace

bool AttributedString::drawnFirstTime() const {
    // A text drawn again (a label at every frame) takes its kept layout, dearer to make than shaping once
    // but cheaper to draw again than shaping at every draw.
    if (layout_) return false;
    std::string key = layoutKey(text_, attrs_, runs_);
    if ((layout_ = LayoutCache::forThread().find(key))) {
        layoutWidth_ = -2;  // a shared layout may carry another user's width
        return false;
    }
    return ShapedOnce::forThread().firstTime(std::move(key));
}

PangoLayout* AttributedString::layoutFor(double width) const {
    PangoLayout* layout = ensureLayout();
    // Clipping never wraps; everything else follows the width when there is one.
    double w = (attrs_.paragraph.lineBreakMode == LineBreakMode::kClipping || !(width > 0)) ? -1 : width;
    // Another text sharing the layout may have set another width since: the layout's own is the truth.
    const int pangoWidth = w < 0 ? -1 : toPango(w);
    if (pango_layout_get_width(layout) != pangoWidth) pango_layout_set_width(layout, pangoWidth);
    layoutWidth_ = w;
    return layout;
}

PangoLayout* AttributedString::ensureLayout() const {
    std::string cacheKey;
    if (!layout_ && text_.size() <= LayoutCache::kMaxText) {
        cacheKey = layoutKey(text_, attrs_, runs_);
        layout_ = LayoutCache::forThread().find(cacheKey);
        // A shared layout may carry another user's width.
        layoutWidth_ = -2;
    }
    if (!layout_) {
        PangoLayout* layout = pango_layout_new(detail::pangoContext());
        layout_.reset(layout, [](PangoLayout* l) { g_object_unref(l); });
        pango_layout_set_text(layout, text_.data(), static_cast<int>(text_.size()));
        pango_layout_set_font_description(layout, attrs_.font.pangoDescription());

        PangoAttrList* list = pango_attr_list_new();
        guint all = static_cast<guint>(text_.size());
        addColor(list, attrs_.foreground, false, 0, all);
        if (attrs_.background) addColor(list, *attrs_.background, true, 0, all);
        // Character wrapping breaks words without adding hyphens.
        pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
        if (attrs_.underline) pango_attr_list_insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (attrs_.kern != 0) pango_attr_list_insert(list, pango_attr_letter_spacing_new(int(attrs_.kern * PANGO_SCALE)));
        if (attrs_.baselineOffset != 0)
            pango_attr_list_insert(list, pango_attr_rise_new(int(attrs_.baselineOffset * PANGO_SCALE)));
        for (const TextRun& run : runs_) {
            guint s = static_cast<guint>(run.start), e = static_cast<guint>(run.start + run.length);
            if (run.font) {
                PangoAttribute* a = pango_attr_font_desc_new(run.font->pangoDescription());
                a->start_index = s;
                a->end_index = e;
                pango_attr_list_insert(list, a);
            }
            if (run.foreground) addColor(list, *run.foreground, false, s, e);
            if (run.background) addColor(list, *run.background, true, s, e);
            if (run.baselineOffset) {
                PangoAttribute* a = pango_attr_rise_new(int(*run.baselineOffset * PANGO_SCALE));
                a->start_index = s;
                a->end_index = e;
                pango_attr_list_insert(list, a);
            }
            if (run.underline) {
                PangoAttribute* a = pango_attr_underline_new(*run.underline ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE);
                a->start_index = s;
                a->end_index = e;
                pango_attr_list_insert(list, a);
            }
        }
        pango_layout_set_attributes(layout, list);
        pango_attr_list_unref(list);

        const ParagraphStyle& p = attrs_.paragraph;
        switch (p.alignment) {
            case TextAlignment::kCenter: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
            case TextAlignment::kRight: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
            case TextAlignment::kJustified: pango_layout_set_justify(layout, TRUE); [[fallthrough]];
            default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); pango_layout_set_auto_dir(layout, TRUE);
        }
        if (p.lineSpacing > 0) pango_layout_set_spacing(layout, int(p.lineSpacing * PANGO_SCALE));
        if (p.lineHeightMultiple > 0) pango_layout_set_line_spacing(layout, static_cast<float>(p.lineHeightMultiple));
        switch (p.lineBreakMode) {
            case LineBreakMode::kWordWrapping: pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR); break;
            case LineBreakMode::kCharWrapping: pango_layout_set_wrap(layout, PANGO_WRAP_CHAR); break;
            case LineBreakMode::kClipping: break;
            case LineBreakMode::kTruncatingHead:
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_START);
                break;
            case LineBreakMode::kTruncatingTail: pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END); break;
            case LineBreakMode::kTruncatingMiddle:
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE);
                break;
        }
        // Truncation draws one line per paragraph.
        if (p.lineBreakMode >= LineBreakMode::kTruncatingHead) pango_layout_set_height(layout, -1);
        layoutWidth_ = -2;
        if (!cacheKey.empty()) LayoutCache::forThread().add(std::move(cacheKey), layout_);
    }
    return layout_.get();
}

Size AttributedString::size() const {
    if (text_.empty()) return {};
    if (const FastFont* f = fastFont()) return {fastWidth(*f), f->lineHeight};
    PangoRectangle logical;
    pango_layout_get_extents(layoutFor(-1), nullptr, &logical);
    return {fromPango(logical.width), fromPango(logical.height)};
}

Rect AttributedString::boundingRect(Size constraint) const {
    if (text_.empty()) return {};
    PangoRectangle logical;
    pango_layout_get_extents(layoutFor(constraint.width), nullptr, &logical);
    double w = fromPango(logical.width), h = fromPango(logical.height);
    if (constraint.width > 0) w = std::min(w, constraint.width);
    return {0, 0, w, h};
}

Rect AttributedString::caretRect(size_t index, double width) const {
    if (text_.empty()) return {0, 0, 0, lineHeight()};
    PangoRectangle pos;
    pango_layout_index_to_pos(layoutFor(width), static_cast<int>(std::min(index, text_.size())), &pos);
    return {fromPango(pos.x), fromPango(pos.y), 0, fromPango(pos.height)};
}

size_t AttributedString::indexAtPoint(const Point& p, double width) const {
    if (text_.empty()) return 0;
    int index = 0, trailing = 0;
    PangoLayout* layout = layoutFor(width);
    pango_layout_xy_to_index(layout, toPango(p.x), toPango(p.y),
                             &index, &trailing);
    // "trailing" counts characters past the index: step over that many UTF-8 characters.
    size_t i = static_cast<size_t>(index);
    for (int t = 0; t < trailing && i < text_.size(); ++t) {
        ++i;
        while (i < text_.size() && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

double AttributedString::lineHeight() const {
    // One measurement per font and thread. Editors ask at every draw: the last font answers without
    // formatting a key.
    thread_local std::unordered_map<std::string, double> heights;
    thread_local std::optional<std::pair<Font, double>> last;
    if (last && last->first == attrs_.font) return last->second;
    std::string key = fontKey(attrs_.font);
    double h;
    if (auto it = heights.find(key); it != heights.end()) {
        h = it->second;
    } else {
        TextAttributes plain;
        plain.font = attrs_.font;
        AttributedString probe("Ag", plain);
        probe.fastChecked_ = true;  // measure through Pango: "Ag" is the reference line
        h = probe.size().height;
        heights.emplace(std::move(key), h);
    }
    last.emplace(attrs_.font, h);
    return h;
}

int AttributedString::lineCount(double width) const {
    if (text_.empty()) return 0;
    return pango_layout_get_line_count(layoutFor(width));
}

bool AttributedString::isTruncated(double width) const {
    if (text_.empty()) return false;
    return pango_layout_is_ellipsized(layoutFor(width));
}

namespace {
// In a y-up context (an unflipped view) text is drawn through a local flip so it stands upright.
bool isYUp(const GraphicsContext& ctx) { return ctx.transform().d < 0; }
}  // namespace

void AttributedString::drawAtPoint(GraphicsContext& ctx, const Point& point) const {
    if (text_.empty()) return;
    const FastFont* fast = ctx.alpha() < 1 || isYUp(ctx) ? nullptr : fastFont();
    if (fast) return drawFast(ctx, *fast, point);
    PangoLayout* layout = layoutFor(-1);
    if (!isYUp(ctx)) return drawLayout(ctx, point, layout);
    // The point is the bottom left of the text there.
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    ctx.save();
    ctx.translate(point.x, point.y + fromPango(logical.height));
    ctx.scale(1, -1);
    drawLayout(ctx, {0, 0}, layout);
    ctx.restore();
}

void AttributedString::drawLayout(GraphicsContext& ctx, const Point& point, PangoLayout* layout) const {
    if (attrs_.shadow && !drawingShadow_) {
        // The text once more, offset and in the shadow's colour, under the text itself.
        AttributedString shadow = *this;
        shadow.drawingShadow_ = true;
        shadow.attrs_.foreground = attrs_.shadow->color;
        shadow.attrs_.strokeColor = attrs_.shadow->color;
        shadow.attrs_.background.reset();
        shadow.runs_.clear();
        shadow.invalidate();
        ctx.save();
        ctx.setShadow(std::nullopt);
        const Shadow& sh = *attrs_.shadow;
        ctx.drawBlurred(sh.blurRadius, [&] {
            shadow.drawLayout(ctx, {point.x + sh.offset.width, point.y + sh.offset.height},
                              shadow.layoutFor(layoutWidth_));
        });
        ctx.restore();
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    ctx.drawTextLayout({text_, attrs_, point, {fromPango(logical.width), fromPango(logical.height)}, layout});
}

namespace {
// Whether a layout drawn at the point leaves every pixel outside the rect untouched, so that no clip
// is needed.
bool inkStaysInside(const TextAttributes& attrs, const GraphicsContext& ctx, PangoLayout* layout,
                    const Point& origin, const Rect& rect) {
    if (!inkCanStayInside(attrs, ctx)) return false;
    const detail::LineGlyphs* line = detail::lineGlyphs(layout);
    if (!line) return false;
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return inkInside(attrs, ctx, origin.x + fromPango(logical.x) + line->inkX, origin.y + line->inkY, line->inkWidth,
                     line->inkHeight, rect);
}
}  // namespace

namespace {

GQuark unwrappedQuark() {
    static const GQuark quark = g_quark_from_static_string("hx-unwrapped-width");
    return quark;
}

// The logical width of a layout's one left-set, left-to-right line, or -1 when it is no such line.
int oneLeftLineWidth(PangoLayout* layout) {
    if (pango_layout_get_line_count(layout) != 1 || pango_layout_is_ellipsized(layout)) return -1;
    const PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    // Pango sets a right-to-left line at the right of its width.
    if (!line || line->resolved_dir != PANGO_DIRECTION_LTR) return -1;
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return logical.x == 0 ? logical.width : -1;
}

}  // namespace

int AttributedString::unwrappedWidth() const {
    PangoLayout* layout = ensureLayout();
    // Kept with the layout, which texts of equal text and attributes share.
    if (void* known = g_object_get_qdata(G_OBJECT(layout), unwrappedQuark())) return GPOINTER_TO_INT(known) - 2;
    int width = -1;
    if (pango_layout_get_alignment(layout) == PANGO_ALIGN_LEFT && !pango_layout_get_justify(layout)) {
        if (pango_layout_get_width(layout) < 0) {
            width = oneLeftLineWidth(layout);
        } else if ((width = oneLeftLineWidth(layout)) < 0) {
            // Shortened or wrapped at the width it has: measured on a copy, so that the layout keeps
            // its lines for that width.
            PangoLayout* copy = pango_layout_copy(layout);
            pango_layout_set_width(copy, -1);
            width = oneLeftLineWidth(copy);
            g_object_unref(copy);
        }
    }
    g_object_set_qdata(G_OBJECT(layout), unwrappedQuark(), GINT_TO_POINTER(std::max(width, -1) + 2));
    return width;
}

void AttributedString::drawInRect(GraphicsContext& ctx, const Rect& rect) const {
    if (text_.empty() || rect.isEmpty()) return;
    if (const FastFont* fast = ctx.alpha() < 1 || isYUp(ctx) ? nullptr : fastFont()) {
        double w = fastWidth(*fast);
        // A text that would wrap or shorten goes through Pango.
        if (w <= rect.width() || attrs_.paragraph.lineBreakMode == LineBreakMode::kClipping) {
            double x = rect.x();
            if (attrs_.paragraph.alignment == TextAlignment::kCenter) x += (rect.width() - w) / 2;
            if (attrs_.paragraph.alignment == TextAlignment::kRight) x += rect.width() - w;
            bool fits = fast->lineHeight <= rect.height() && w <= rect.width();
            if (!fits) {
                ctx.save();
                ctx.clipToRect(rect);
            }
            drawFast(ctx, *fast, {x, rect.y()});
            if (!fits) ctx.restore();
            return;
        }
    }
    bool tooWide = false;
    if (!(ctx.alpha() < 1) && !isYUp(ctx) && drawShaped(ctx, rect, tooWide)) return;
    // A text that neither wraps nor shortens in the rect keeps its layout without a width: a rect that
    // changes width at every frame (a live resize) would otherwise lay the text out again each time.
    // One shaped too wide for the rect is known not to, without laying it out unwrapped.
    const int unwrapped = rect.width() > 0 && !tooWide ? unwrappedWidth() : -1;
    PangoLayout* layout = layoutFor(unwrapped >= 0 && unwrapped <= toPango(rect.width()) ? -1 : rect.width());
    double x = rect.x();
    const TextAlignment align = attrs_.paragraph.alignment;
    if (layoutWidth_ < 0 && (align == TextAlignment::kCenter || align == TextAlignment::kRight)) {
        // Unwrapped text aligns within the rect by hand (Pango only aligns within its own width).
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        double w = fromPango(logical.width);
        if (attrs_.paragraph.alignment == TextAlignment::kCenter) x += (rect.width() - w) / 2;
        if (attrs_.paragraph.alignment == TextAlignment::kRight) x += rect.width() - w;
    }
    if (!isYUp(ctx) && inkStaysInside(attrs_, ctx, layout, {x, rect.y()}, rect)) return drawLayout(ctx, {x, rect.y()}, layout);
    ctx.save();
    if (isYUp(ctx)) {
        // Mirror the rect onto itself so the text starts at its visual top.
        ctx.translate(0, rect.minY() + rect.maxY());
        ctx.scale(1, -1);
    }
    ctx.clipToRect(rect);
    drawLayout(ctx, {x, rect.y()}, layout);
    ctx.restore();
}

}  // namespace platform
