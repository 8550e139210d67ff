/*
 * Paints a tall document of fixed-height rows, working out from the dirty rectangle which rows to
 * draw and counting each one painted. A row's number alone decides its place, stripe colour and
 * text, so no row data is stored.
 */
#pragma once

#include <cmath>
#include <string>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/View.h"

namespace platform::testing {

// A tall document of numbered rows that draws only the rows it is asked for, as list views do.
class RowsView : public View {
public:
    static constexpr double kRowHeight = 20;

    RowsView(int rows, double width) : View(Rect(0, 0, width, rows * kRowHeight)), rows_(rows) {}

    // Adds up over successive draws and is not reset here, so a test measuring one pass must zero
    // it or take a difference.
    int rowsDrawn = 0;

    void drawRect(const Rect& dirty) override {
        GraphicsContext& ctx = *GraphicsContext::current();
        // A dirty span from y 30 to 70 gives floor(1.5) = 1 and ceil(3.5) = 4: rows 1 to 4, the
        // last one row beyond the edge. The clamps keep both ends within the document.
        int first = std::max(0, static_cast<int>(std::floor(dirty.minY() / kRowHeight)));
        int last = std::min(rows_ - 1, static_cast<int>(std::ceil(dirty.maxY() / kRowHeight)));
        TextAttributes a;
        a.font = Font::systemFont(12);
        a.foreground = Color::fromRGB255(40, 40, 40);
        for (int row = first; row <= last; ++row) {
            Rect r(0, row * kRowHeight, bounds().width(), kRowHeight);
            ctx.setFillColor(row % 2 ? Color::fromRGB255(240, 244, 250) : Color::whiteColor());
            ctx.fillRect(r);
            AttributedString(std::to_string(row + 1) + "  " + label(row), a).drawAtPoint(ctx, {6, r.y() + 3});
            ++rowsDrawn;
        }
    }

private:
    static std::string label(int row) {
        static const char* names[] = {"上证指数", "深证成指", "Shanghai A", "Shenzhen B", "创业板"};
        return names[row % 5];
    }
    int rows_;
};

}  // namespace platform::testing
