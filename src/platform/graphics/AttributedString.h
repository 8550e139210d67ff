#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Shadow.h"

typedef struct _PangoLayout PangoLayout;

namespace platform {

class GraphicsContext;

enum class TextAlignment { kNatural, kLeft, kCenter, kRight, kJustified };

// Numbered as page files and scripts know them.
enum class LineBreakMode : int {
    kWordWrapping = 0,
    kCharWrapping = 1,
    kClipping = 2,
    kTruncatingHead = 3,
    kTruncatingTail = 4,
    kTruncatingMiddle = 5,
};

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::kNatural;
    LineBreakMode lineBreakMode = LineBreakMode::kWordWrapping;
    double lineSpacing = 0;         // extra points between lines
    double lineHeightMultiple = 0;  // line height as a multiple of the font's (0: natural)
    bool operator==(const ParagraphStyle&) const = default;
};

// The attributes of a whole text. strokeWidth is a percentage of the font size: positive strokes the
// outline only, negative fills and strokes (thickening glyphs into a bold when the font has none).
// obliqueness slants glyphs (0.2 leans the top right by a fifth of the height).
struct TextAttributes {
    Font font;
    Color foreground = Color::blackColor();
    std::optional<Color> background;
    bool underline = false;
    double strokeWidth = 0;
    std::optional<Color> strokeColor;  // the foreground when unset
    double obliqueness = 0;
    double kern = 0;
    double baselineOffset = 0;  // points; positive raises the text
    std::optional<Shadow> shadow;
    ParagraphStyle paragraph;
};

// Overrides for a byte range of the text (UTF-8 offsets).
struct TextRun {
    size_t start = 0;
    size_t length = 0;
    std::optional<Font> font;
    std::optional<Color> foreground;
    std::optional<Color> background;
    std::optional<bool> underline;
    std::optional<double> baselineOffset;
};

// Text with attributes that draws and measures itself, standing in for an attributed string drawn
// with AppKit's string drawing. The layout is cached between draws, so a cell that keeps its text
// redraws cheaply.
class AttributedString {
public:
    AttributedString() = default;
    // Invalid UTF-8 is repaired (GB18030 first, as the data server may send it) so it always draws.
    AttributedString(std::string text, TextAttributes attributes);

    const std::string& string() const { return text_; }
    const TextAttributes& attributes() const { return attrs_; }
    bool empty() const { return text_.empty(); }
    size_t length() const { return text_.size(); }

    void setString(std::string text);
    void setAttributes(TextAttributes attributes);
    // Ranges beyond the text are cut to it; ranges that split a character are widened to whole characters.
    void addRun(TextRun run);
    const std::vector<TextRun>& runs() const { return runs_; }

    // The size of the text laid out without a width limit (one line per paragraph).
    Size size() const;
    // The rect the text needs when wrapped (or truncated) to the width of `constraint`, from 0,0.
    Rect boundingRect(Size constraint) const;
    // The number of lines drawn within a width.
    int lineCount(double width) const;
    // Whether drawing in a rect of this width shortens the text with an ellipsis.
    bool isTruncated(double width) const;

    // Caret geometry for editing, in the coordinates drawInRect/drawAtPoint use (width <= 0: no
    // wrapping): the caret's rect (zero width, the line's height) before the byte offset, and the byte
    // offset of the character boundary nearest to a point. The empty text has one line of the font's height.
    Rect caretRect(size_t index, double width = -1) const;
    size_t indexAtPoint(const Point& p, double width = -1) const;
    // The height of one line in this text's font.
    double lineHeight() const;

    // Draws with the top left of the first line at the point, without wrapping.
    void drawAtPoint(GraphicsContext& ctx, const Point& point) const;
    // Draws from the top of the rect, wrapped or truncated to its width, clipped to it.
    void drawInRect(GraphicsContext& ctx, const Rect& rect) const;

    // Internal: the glyph cache of one font for the fast paths of short texts.
    struct FastFont;

private:
    PangoLayout* layoutFor(double width) const;
    // This text's layout, shared or made, at whatever width it was last given.
    PangoLayout* ensureLayout() const;
    // The width (Pango units) of a left-set text laid out without a width: it draws the same in every
    // rect at least this wide, so those rects need no layout at their width. -1 when that does not
    // hold (several lines, right-to-left, justified).
    int unwrappedWidth() const;
    // Short single-line texts of digits and punctuation in one plain style skip Pango: their glyphs
    // and advances come from a per-font cache. Null when this text does not qualify.
    const FastFont* fastFont() const;
    // One style over the whole text, with nothing drawn but its glyphs: what the roads that skip the
    // layout can draw.
    bool isPlainStyle() const;
    // Short left-set texts of printable ASCII that fit the rect (or are clipped to it) skip the layout:
    // shaped as the one item of their line, drawn where Pango's renderer would draw them. False when
    // nothing was drawn; `tooWide` then tells a qualifying text that wraps or shortens in the rect.
    bool drawShaped(GraphicsContext& ctx, const Rect& rect, bool& tooWide) const;
    // Whether the text is drawn for the first time lately, with no layout kept for it (else it takes one).
    bool drawnFirstTime() const;
    double fastWidth(const FastFont& f) const;
    void drawFast(GraphicsContext& ctx, const FastFont& f, const Point& topLeft) const;
    void drawLayout(GraphicsContext& ctx, const Point& point, PangoLayout* layout) const;
    void invalidate() {
        layout_.reset();
        fastChecked_ = false;
    }

    std::string text_;
    TextAttributes attrs_;
    std::vector<TextRun> runs_;
    mutable std::shared_ptr<PangoLayout> layout_;
    mutable double layoutWidth_ = -2;
    mutable const FastFont* fast_ = nullptr;
    mutable bool fastChecked_ = false;
    bool drawingShadow_ = false;
};

}  // namespace platform
