/*
 * Keeps a list of tokens as plain comma-separated text in the text field's string value and paints
 * it as rounded chips. The text is the one store: tokenize() derives the list from it on demand,
 * and setTokens() writes a list back as text. drawRect() pairs tokens() with tokenRects() by
 * index, and leaves the drawing to the text field while it has focus, is being edited or holds no
 * token.
 */
#include "platform/ui/TokenField.h"

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace platform {

HX_CLASS(TokenField) {
    c.declare({
        readonly("tokenCount", [](const TokenField& f) { return static_cast<long>(f.tokens().size()); }),
    });
}

namespace {
constexpr double kChipPadding = 6, kChipGap = 4;

AttributedString chipText(const std::string& token, const Font& font, const Color& color) {
    TextAttributes a;
    a.font = font;
    a.foreground = color;
    return AttributedString(token, a);
}
}  // namespace

TokenField::TokenField(const Rect& frame) : TextField(frame) {}

std::vector<std::string> TokenField::tokenize(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    // With <= an empty tail still gets its turn: for "a, b," start reaches 5, the size, the empty
    // piece is dropped, and start becomes 6, which ends the loop with "a" and "b".
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view t = text.substr(start, end - start);
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        if (!t.empty()) out.emplace_back(t);
        start = end + 1;
    }
    return out;
}

void TokenField::setTokens(const std::vector<std::string>& tokens) {
    std::string text;
    for (const auto& t : tokens) {
        std::string clean;
        for (char ch : t)
            if (ch != ',') clean += ch;
        // A token of nothing but commas, spaces and tabs would not read back as a token, so it is
        // skipped before a separator is written for it.
        if (tokenize(clean).empty()) continue;
        if (!text.empty()) text += ", ";
        text += clean;
    }
    setStringValue(text);
}

std::vector<Rect> TokenField::tokenRects() const {
    std::vector<Rect> out;
    const Rect tr = textRect();
    const double h = tr.height() + 2;
    double x = tr.x();
    for (const auto& token : tokens()) {
        // Measured with the font and padding drawRect() uses: text 30 wide gives a chip 42 wide,
        // and the next chip starts 46 further on.
        const double w = chipText(token, font(), textColor()).size().width + 2 * kChipPadding;
        // A chip cut by the right end is drawn cut, so that the field shows there is more.
        if (x >= bounds().maxX() - 2) break;
        out.emplace_back(x, tr.y() - 1, w, h);
        x += w + kChipGap;
    }
    return out;
}

void TokenField::drawRect(const Rect& dirty) {
    const auto list = tokens();
    if (isFocused() || isEditing() || list.empty()) return TextField::drawRect(dirty);
    GraphicsContext& ctx = *GraphicsContext::current();
    const Rect b = bounds();
    if (backgroundColor()) {
        ctx.setFillColor(*backgroundColor());
        ctx.fillRect(b);
    }
    if (isBordered()) {
        ctx.setStrokeColor(Color::fromRGB255(170, 170, 170));
        ctx.setLineWidth(1);
        ctx.strokeRect(b.insetBy(0.5, 0.5));
    }
    const auto rects = tokenRects();
    ctx.save();
    ctx.clipToRect(b.insetBy(1, 1));
    // Bounded by the rects, not the tokens, as tokenRects() stops at the right end and may return
    // fewer.
    for (size_t i = 0; i < rects.size(); ++i) {
        const Rect chip = rects[i].insetBy(0.5, 0.5);
        BezierPath shape = BezierPath::roundedRect(chip, chip.height() / 2, chip.height() / 2);
        ctx.setFillColor(isEnabled() ? Color::fromRGB255(214, 228, 250) : Color::fromRGB255(230, 230, 230));
        ctx.fillPath(shape);
        ctx.setStrokeColor(Color::fromRGB255(140, 170, 225));
        ctx.setLineWidth(1);
        ctx.strokePath(shape);
        AttributedString t = chipText(list[i], font(), isEnabled() ? textColor() : Color::fromRGB255(109, 109, 109));
        t.drawAtPoint(ctx, {rects[i].x() + kChipPadding, rects[i].y() + 1});
    }
    ctx.restore();
}

}  // namespace platform
