// The data panel's text cell drawn into a recording context: value colours from the data colour
// record and the cell flags, the change marking by mode and counter, the arrow's narrowing, the
// no-access glyph, the hyphen titles, the font fallback and the mask editor's hit test.
#include <gtest/gtest.h>

#include "platform/graphics/RecordingContext.h"
#include "xviews/XDataCell.h"

namespace xviewstest {
namespace {

using platform::DrawCall;
using platform::Rect;
using xviews::XDataCell;
using xviews::ZEUIColor_SDB;

// Each colour set here is different, so the colour of a recorded call tells which field it came
// from. The integers hold alpha in the top byte, then blue, green and red: 0xFF0000F0 is a red and
// 0xFF00F000 a green. Fields not set stay zero.
ZEUIColor_SDB record(int64_t mode) {
    ZEUIColor_SDB r{};
    r.changeColorMode = mode;
    r.textForeground = 0xFF010101;
    r.numberForeground = 0xFF020202;
    r.upForeground = 0xFF0000F0;
    r.downForeground = 0xFF00F000;
    r.textChangedColor = 0x40336699;  // its own alpha is replaced
    r.noAccessColor = 0xFF808080;
    return r;
}

// Forces full alpha, so a comparison covers the colour bytes only and expected values start with
// 0xFF. Checks where alpha matters call toInt() on the recorded colour directly.
uint32_t colour(const DrawCall& call) { return call.color.withAlpha(1).toInt(); }

struct Drawn {
    std::vector<DrawCall> texts, fills, strokes;
};

Drawn drawData(XDataCell& cell, const ZEUIColor_SDB& r, const Rect& frame = Rect(10, 10, 140, 20)) {
    platform::RecordingContext ctx(platform::Size{300, 100});
    // drawWithFrame takes no context argument, so the recorder has to be the current one while the
    // cell draws.
    platform::GraphicsContext::Scope scope(ctx);
    cell.drawWithFrame(frame, &r);
    return {ctx.calls(DrawCall::Kind::kText), ctx.calls(DrawCall::Kind::kFill), ctx.calls(DrawCall::Kind::kStroke)};
}

// Uses the overload without a colour record, where the colours come from the cell's own fields and
// its defaults.
Drawn drawPlain(XDataCell& cell, const Rect& frame = Rect(10, 10, 140, 20)) {
    platform::RecordingContext ctx(platform::Size{300, 100});
    platform::GraphicsContext::Scope scope(ctx);
    cell.drawWithFrame(frame);
    return {ctx.calls(DrawCall::Kind::kText), ctx.calls(DrawCall::Kind::kFill), ctx.calls(DrawCall::Kind::kStroke)};
}

TEST(DataCell, ValueColoursFollowTheFlagsAndTheTextType) {
    // Mode 0 keeps change marking out of the picture. In the table the low two flag bits pick
    // number, up or down colour, and 3 means no text; type 82 takes the text colour even with the
    // up flag; 12, both higher bits together, suppresses the text, while 4 alone does not.
    const ZEUIColor_SDB r = record(0);
    struct Case {
        int8_t flags;
        int64_t type;
        std::optional<int64_t> text;  // none: no text at all
    } cases[] = {
        {0, 66, r.numberForeground},  {1, 66, r.upForeground},    {2, 66, r.downForeground},
        {1, 82, r.textForeground},    {3, 66, std::nullopt},      {12 | 1, 66, std::nullopt},
        {12, 82, std::nullopt},       {4 | 2, 66, r.downForeground},
    };
    for (const Case& c : cases) {
        XDataCell cell;
        cell.title = "12.34";
        cell.dataFlags = c.flags;
        cell.dataType = c.type;
        const Drawn d = drawData(cell, r);
        if (!c.text) {
            EXPECT_TRUE(d.texts.empty()) << int(c.flags);
            continue;
        }
        ASSERT_EQ(d.texts.size(), 1u) << int(c.flags);
        EXPECT_EQ(colour(d.texts[0]), static_cast<uint32_t>(*c.text)) << int(c.flags) << " type " << c.type;
    }
}

TEST(DataCell, NoAccessDrawsTheGlyphCentredInItsSquare) {
    const ZEUIColor_SDB r = record(0);
    XDataCell cell;
    cell.title = "12.34";
    cell.dataFlags = 12;
    const Drawn d = drawData(cell, r, Rect(10, 10, 140, 20));
    ASSERT_EQ(d.strokes.size(), 1u);
    const Rect box = d.strokes[0].bounds;
    EXPECT_EQ(colour(d.strokes[0]), 0xFF808080u);
    // The frame starts at 10 and is 140 wide, so its centre is 10 + 70 = 80; vertically it is 10 +
    // 10 = 20.
    EXPECT_NEAR(box.x() + box.width() / 2, 80, 1);  // centred in the frame
    EXPECT_NEAR(box.y() + box.height() / 2, 20, 1);
    EXPECT_LE(box.height(), 16 + 16 / 6.0 + 0.5);  // the square of height - 4 and its line
}

TEST(DataCell, ChangeMarkingByModeAndCounter) {
    struct Case {
        int64_t mode;
        int8_t counter;
        int alpha;  // of the mark; -1 none
    } cases[] = {{2, 9, 0xFF}, {2, 6, 0xFF}, {2, 4, 0x77}, {2, 3, 0x77}, {2, 1, 0x22}, {2, 0, -1},
                 {3, 9, 0xFF}, {1, 2, 0x22}, {0, 9, -1}};
    // The counter sets the strength of the mark: 6 and 9 give 0xFF, 3 and 4 give 0x77, 1 and 2
    // give 0x22, and 0 gives no mark. The mode decides what carries it.
    for (const Case& c : cases) {
        const ZEUIColor_SDB r = record(c.mode);
        XDataCell cell;
        cell.title = "1.00";
        cell.dataType = 66;
        int8_t counter = c.counter;
        // The counter is handed over by address, so it is a named local that lives until the cell
        // has drawn.
        cell.setTimerChangeCount(&counter);
        const Drawn d = drawData(cell, r);
        const std::vector<DrawCall>& marks = c.mode == 2 ? d.fills : d.strokes;
        // Mode 1 has no separate shape: the text itself takes the mark colour, so counter 2 gives
        // 0x22336699.
        if (c.mode == 1) {
            ASSERT_EQ(d.texts.size(), 1u);
            EXPECT_EQ(d.texts[0].color.toInt(), 0x336699u | (uint32_t(c.alpha) << 24));
            continue;
        }
        if (c.alpha < 0) {
            EXPECT_TRUE(marks.empty()) << c.mode << "/" << int(c.counter);
            EXPECT_EQ(colour(d.texts.at(0)), static_cast<uint32_t>(r.numberForeground));
            continue;
        }
        ASSERT_EQ(marks.size(), 1u) << c.mode << "/" << int(c.counter);
        // The record's alpha 0x40 must be gone: counter 4 in mode 2 gives 0x77336699.
        EXPECT_EQ(marks[0].color.toInt(), 0x336699u | (uint32_t(c.alpha) << 24)) << int(c.counter);
    }
}

TEST(DataCell, TheArrowFlagNarrowsTheTextEvenWithoutAnArrow) {
    const ZEUIColor_SDB r = record(0);
    for (const int8_t arrows : {0, 4, 8}) {
        XDataCell cell;
        cell.title = "9.99";
        // Right alignment pushes the short text against its limit; aligned left, it would end far
        // from the edge and the width check would prove nothing.
        cell.masks = XDataCell::kAlignRight;
        // dataFlag and dataFlags are separate fields: this bit reserves the arrow's room, while
        // bits 4 and 8 of dataFlags choose the arrow.
        cell.dataFlag = 0x8;
        cell.dataFlags = arrows;
        const Drawn d = drawData(cell, r, Rect(10, 10, 140, 20));
        ASSERT_EQ(d.texts.size(), 1u);
        // Text rectangle: width 140 - (2 + 10), less 2 on each side.
        EXPECT_LE(d.texts[0].bounds.x() + d.texts[0].bounds.width(), 10 + 128 - 2 + 0.5) << int(arrows);
        const uint32_t arrowColour = arrows == 8 ? 0xFF00F000u : 0xFF0000F0u;
        size_t arrowFills = 0;
        // Counts only fills in the arrow's colour that start at 138.5 or later, right of the
        // narrowed text.
        for (const DrawCall& f : d.fills)
            if (colour(f) == arrowColour && f.bounds.x() >= 10 + 128 + 1 - 0.5) ++arrowFills;
        EXPECT_EQ(arrowFills > 0, arrows != 0) << int(arrows);
    }
}

TEST(DataCell, PlainDrawingColours) {
    struct Case {
        int8_t flags;
        int64_t type, changed, masks;
        uint32_t colour;
    } cases[] = {
        {0, 66, 0, 0, 0xFF000000u},                          // the default foreground
        {3, 66, 0, 0, 0xFF59C734u},                          // green: no value
        {1, 66, 0, 0, 0xFF303BFFu},                          // red: rose
        {1, 82, 0, 0, 0xFFFF7A00u},                          // blue: text
        {3, 82, 5, 0, 0xFF00CCFFu},                          // yellow: changed
        {3, 82, 5, XDataCell::kDrawForeground, 0xFF112233u}  // the cell's foreground wins
    };
    for (const Case& c : cases) {
        XDataCell cell;
        cell.title = "abc";
        cell.dataFlags = c.flags;
        cell.dataType = c.type;
        cell.changedCount = c.changed;
        cell.masks = c.masks;
        // Set in every case, though only the last has the mask bit, so the others also show that
        // the foreground is ignored without it.
        cell.foreground = 0xFF112233;
        const Drawn d = drawPlain(cell);
        ASSERT_EQ(d.texts.size(), 1u);
        EXPECT_EQ(colour(d.texts[0]), c.colour) << int(c.flags) << " " << c.type << " " << c.changed;
    }
}

TEST(DataCell, PlainDrawingOfAChangedCellMarksItAndOutlinesUnlessTold) {
    for (const int64_t keep : {int64_t{0}, int64_t{0x400000}, int64_t{0x800000}}) {
        XDataCell cell;
        cell.title = "x";
        cell.masks = keep;
        int8_t counter = 3;
        cell.setTimerChangeCount(&counter);
        const Drawn d = drawPlain(cell);
        // Drawing writes to the cell: the seen bit is set even when one of the two keep bits
        // suppresses the outline.
        EXPECT_EQ(cell.masks & XDataCell::kChangedSeen, XDataCell::kChangedSeen);
        EXPECT_EQ(d.strokes.empty(), keep != 0) << keep;
        if (!d.strokes.empty()) {
            EXPECT_EQ(d.strokes[0].color.toInt(), 0xFF0000FFu);
        }
    }
}

TEST(DataCell, HyphenTitlesAndTheFontFallback) {
    XDataCell empty;
    // With no title, font name or size set, one draw shows both the twelve-hyphen placeholder and
    // the default font.
    Drawn d = drawPlain(empty);
    ASSERT_EQ(d.texts.size(), 1u);
    EXPECT_EQ(d.texts[0].text, "------------");
    ASSERT_TRUE(d.texts[0].font);
    EXPECT_EQ(d.texts[0].font->familyName(), "Helvetica Neue");
    EXPECT_EQ(d.texts[0].font->pointSize(), 14);

    XDataCell band;
    // A title of eight hyphens is drawn as a filled band instead of text, far wider than the 140
    // point frame but of the same height.
    band.title = "--------";
    d = drawPlain(band, Rect(10, 10, 140, 20));
    EXPECT_TRUE(d.texts.empty());
    ASSERT_EQ(d.fills.size(), 1u);
    EXPECT_EQ(d.fills[0].bounds.width(), 4096);
    EXPECT_EQ(d.fills[0].bounds.height(), 20);

    // Size 3 falls back to 14 points, while 12 is kept.
    for (const int64_t size : {int64_t{3}, int64_t{12}}) {
        XDataCell sized;
        sized.title = "a";
        sized.fontName = "DejaVu Sans";
        sized.fontSize = size;
        d = drawPlain(sized);
        EXPECT_EQ(d.texts.at(0).font->pointSize(), size > 3 ? 12 : 14);
    }
}

TEST(DataCell, MaskEditorHitTest) {
    // The cell's far edges are x 110 and y 50, so the points at 113 and 52 lie outside it yet
    // still hit a band.
    const Rect cell(10, 10, 100, 40), alignment(10, 60, 90, 20);
    struct Case {
        platform::Point p;
        int64_t masks;  // after, from 0x100 (right-aligned)
        bool hit;
    } cases[] = {
        {{10, 10}, 0x100 | 0x10, true},   // top and left band: only the top
        {{60, 52}, 0x100 | 0x20, true},   // bottom band, inclusive edge
        {{7, 30}, 0x100 | 0x40, true},    // left band
        {{113, 30}, 0x100 | 0x80, true},  // right band, inclusive edge
        {{20, 70}, 0, true},              // left alignment
        {{50, 70}, 0x200, true},          // centred
        {{100, 80}, 0x100, true},         // right, the corner counts
        {{60, 30}, 0x100, false},
    };
    for (const Case& c : cases) {
        XDataCell x;
        // Starting right-aligned makes the outcomes distinct: an edge hit adds its bit to 0x100,
        // an alignment hit replaces it (left gives 0), and a miss leaves it alone. A new cell per
        // case keeps bits from piling up.
        x.masks = 0x100;
        EXPECT_EQ(x.hittestMasks(cell, alignment, c.p), c.hit) << c.p.x << "," << c.p.y;
        EXPECT_EQ(x.masks, c.masks) << c.p.x << "," << c.p.y;
    }
}

}  // namespace
}  // namespace xviewstest
