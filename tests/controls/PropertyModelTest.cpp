// The property grid's model: texts of bound values, writing edits back, clicks, layout and moves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "controls/XProperty.h"
#include "controls/XPropertyView.h"
#include "controls/ZEUIEdit.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "xbase/ZEUIColorWell.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/Object.h"

namespace controls {
namespace {

using Widths = XProperty_Line::Widths;

// The expected heights and widths below are measured with these same attributes, so they follow
// the font instead of relying on fixed numbers.
platform::TextAttributes gridFont() {
    platform::TextAttributes a;
    a.font = platform::Font::systemFont(12);
    return a;
}

// Columns past the end of the list stay zero, and a zero width means the column does not exist.
// The list must not be longer than the array, because w[i++] is not bounds-checked.
Widths widths(std::initializer_list<double> list) {
    Widths w{};
    size_t i = 0;
    for (double v : list) w[i++] = v;
    return w;
}

// A group without widths has a single column that takes the full width of the rectangle.
TEST(PropertyModel, ColumnsFollowTheWidthWithFixedAndProportionalShares) {
    XProperty_Group one("g");
    one.calcPosInRect({0, 0, 500, 100}, gridFont());
    EXPECT_DOUBLE_EQ(one.columnWidth()[0], 500);
    one.calcPosInRect({0, 0, 300, 100}, gridFont());
    EXPECT_DOUBLE_EQ(one.columnWidth()[0], 300);

    // Fixed 60 and 150, two proportional columns of equal weight.
    Widths w = widths({60, 150, 30, 30}), fixed = widths({60, 150});
    // At width 400 the fixed columns take 60 + 150 = 210. The remaining 190 is split by the
    // weights 30:30, which gives 95 each.
    XProperty_Group group("g", &w, &fixed);
    group.addLineWithId("a");
    auto r = group.calcPosInRect({0, 0, 400, 100}, gridFont());
    EXPECT_EQ(group.columnWidth(), widths({60, 150, 95, 95}));
    EXPECT_DOUBLE_EQ(r.width(), 400);
    // 250 - 210 < 80: the group keeps 290 and its widths.
    r = group.calcPosInRect({0, 0, 250, 100}, gridFont());
    // 290 is the fixed 210 plus the 80 that the two proportional columns need at least.
    EXPECT_DOUBLE_EQ(r.width(), 290);
    EXPECT_EQ(group.columnWidth(), widths({60, 150, 95, 95}));
    // Below 240 nothing is rewritten either.
    EXPECT_DOUBLE_EQ(group.calcPosInRect({0, 0, 100, 100}, gridFont()).width(), 240);

    // Proportions of unequal weights survive repeated layouts.
    Widths uneven = widths({10, 30});
    XProperty_Group p("p", &uneven);
    // The same group is laid out again and again, so any drift in the stored widths would show.
    // The 1:3 weights give 100 and 300 at width 400, then 83.25 and 249.75 at 333.
    for (double width : {400.0, 333.0, 1000.0, 260.0}) {
        p.calcPosInRect({0, 0, width, 10}, gridFont());
        EXPECT_NEAR(p.columnWidth()[1] / p.columnWidth()[0], 3.0, 1e-9) << width;
        EXPECT_NEAR(p.columnWidth()[0] + p.columnWidth()[1], width, 1e-9);
    }
}

// The four lines cover the ways a height comes about: set in rows, capped, raised to the minimum,
// and taken from the text when nothing is set.
TEST(PropertyModel, LineHeightsAreBoundedAndStacked) {
    XProperty_Group group("g");
    auto a = group.addLineWithId("a"), b = group.addLineWithId("b"), c = group.addLineWithId("c"),
         d = group.addLineWithId("d");
    // setHeight counts rows of 22, so 3 gives 66. For b, 40 rows would be 880, but the height
    // stops at 32 rows, which is 704.
    a->setHeight(3);
    b->setHeight(40);
    // Writing the field directly bypasses setHeight and its rows. The layout raises the 5 to the
    // minimum of 22 and stores the result back into heightLines.
    c->heightLines = 5;
    auto r = group.calcPosInRect({10, 20, 400, 0}, gridFont());
    EXPECT_DOUBLE_EQ(a->rectLine.height(), 66);
    EXPECT_DOUBLE_EQ(b->rectLine.height(), 704);
    EXPECT_EQ(b->heightLines, 704);
    EXPECT_DOUBLE_EQ(c->rectLine.height(), 22);
    EXPECT_EQ(c->heightLines, 22);
    const double textLine = platform::AttributedString("TEXT", gridFont()).size().height + 4;
    EXPECT_DOUBLE_EQ(d->rectLine.height(), textLine);
    EXPECT_DOUBLE_EQ(b->rectLine.y(), 20 + 66);
    EXPECT_DOUBLE_EQ(r.height(), 66 + 704 + 22 + textLine);
    // With the rectangle starting at y 20, y 86 is both the bottom of a and the top of b. An x of
    // 9 lies one unit left of the rectangle.
    EXPECT_EQ(group.getLineAtPoint({10, 20 + 66}), a);  // edges belong to the first line met
    EXPECT_EQ(group.getLineAtPoint({9, 30}), nullptr);
}

TEST(PropertyModel, TextsOfBoundValues) {
    // A line built without a group has to be given its shared widths directly.
    XProperty_Line line("l", std::make_shared<Widths>(widths({100})));
    int8_t i8 = -5;
    int64_t i64 = 1234567890123;
    float f = 1.5f;
    double d = 2.0;
    int32_t index = 1;
    // Three decimals are honoured and zero gives a bare "2", while nine is out of range and falls
    // back to two decimals.
    XPROPERTY_FORMAT three{.nDec = 3}, nine{.nDec = 9}, zero{};
    // The optional keeps "no text" apart from an empty text. A cell has no text when its data
    // pointer is null or its type is unknown.
    struct Case {
        std::shared_ptr<XProperty_Cell> cell;
        std::optional<std::string> text;
    };
    // The third argument selects how the bound memory is read: 1, 2 and 3 are integers of 8, 32
    // and 64 bits, 4 is a float and 5 a double. Type 0 needs no data and shows its title.
    const Case cases[] = {
        {line.setCellForData(0, "", 1, nullptr, &i8), "-5"},
        {line.setCellForData(1, "", 3, nullptr, &i64), "1234567890123"},
        {line.setCellForData(2, "", 4, &three, &f), "1.500"},
        {line.setCellForData(3, "", 4, &nine, &f), "1.50"},
        {line.setCellForData(4, "", 5, &zero, &d), "2"},
        {line.setCellForData(5, "", 2, nullptr, nullptr), std::nullopt},
        {line.setCellForComboInt32(6, "Day;Week;Month;", &index), "Week"},
        {line.setCellForData(7, "Title", 0, nullptr, nullptr), "Title"},
        {line.setCellForData(8, "", 99, nullptr, &d), std::nullopt},
        {line.setCellForEditCStringPointer(9, "", nullptr), std::nullopt},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].cell->getCellText(), cases[i].text) << i;

    // The cell keeps the address of index, so a later change shows without binding again.
    index = 2;
    EXPECT_EQ(line.getCell(6)->getCellText(), "Month");
    // An item counts only when a semicolon ends it. "Month" is still in the title, but index 2 now
    // finds nothing.
    line.getCell(6)->title = "Day;Week;Month";  // the last item lost its separator
    EXPECT_EQ(line.getCell(6)->getCellText(), std::nullopt);
    index = -1;
    EXPECT_EQ(line.getCell(6)->getCellText(), std::nullopt);

    // Binding fills in defaults at once, before any text is asked for. The empty name and the size
    // of 2 are replaced in the caller's own variables, which is why both are checked ahead of
    // getCellText.
    char name[32] = "";
    double size = 2;
    auto font = line.setCellForFontname(10, "font", name, sizeof name, &size);
    EXPECT_STREQ(name, "Helvetica Neue");
    EXPECT_EQ(size, 13);
    EXPECT_EQ(font->getCellText(), "Helvetica Neue:13.0");
}

// setCellEditText returns whether it stored something. For numbers it compares the parsed value
// with the stored one, so an edit that leaves the number the same returns false.
TEST(PropertyModel, EditedTextIsWrittenBackByTheTypesRule) {
    XProperty_Line line("l", std::make_shared<Widths>(widths({100})));
    int32_t i32 = 7;
    auto intCell = line.setCellForData(0, "", 2, nullptr, &i32);
    // Text that is no number parses as 0. That differs from 7, so it is stored and counts as a
    // change.
    EXPECT_TRUE(intCell->setCellEditText("abc"));
    EXPECT_EQ(i32, 0);
    i32 = 7;
    EXPECT_FALSE(intCell->setCellEditText("7"));
    int8_t i8 = 0;
    EXPECT_TRUE(line.setCellForData(1, "", 1, nullptr, &i8)->setCellEditText("300"));
    // The value is narrowed to eight bits rather than clamped: 300 - 256 = 44.
    EXPECT_EQ(i8, static_cast<int8_t>(300));

    double d = std::nan("");
    auto dCell = line.setCellForData(2, "", 5, nullptr, &d);
    EXPECT_TRUE(dCell->setCellEditText("0"));  // a stored NaN always differs
    // The previous edit left 0 in d, and "0.0" parses to the same number although the text
    // differs.
    EXPECT_FALSE(dCell->setCellEditText("0.0"));

    // A mutable text object is edited in place; an immutable one is replaced.
    auto shared = std::make_shared<XPropertyText>(XPropertyText{"old", true});
    auto textCell = line.setCellForObject(3, "", 20, nullptr, shared);
    EXPECT_FALSE(textCell->setCellEditText("old"));
    EXPECT_TRUE(textCell->setCellEditText("new"));
    EXPECT_EQ(shared->text, "new");
    auto frozen = std::make_shared<XPropertyText>(XPropertyText{"keep", false});
    auto frozenCell = line.setCellForObject(4, "", 20, nullptr, frozen);
    EXPECT_TRUE(frozenCell->setCellEditText("other"));
    // The caller's object keeps its text, and only the cell shows the replacement. Code that binds
    // an immutable text must therefore read the result from the cell.
    EXPECT_EQ(frozen->text, "keep");
    EXPECT_EQ(frozenCell->getCellText(), "other");

    // The buffer rule writes even unchanged text, folding typographic quotes.
    char buffer[16] = "same";
    // The capacity includes the terminating zero, so at most 15 bytes of text fit here.
    auto bufferCell = line.setCellForEditCString(5, "", buffer, sizeof buffer);
    EXPECT_TRUE(bufferCell->setCellEditText("same"));
    // The three escaped bytes are the UTF-8 form of the right single quotation mark U+2019. They
    // become a single ASCII apostrophe.
    EXPECT_TRUE(bufferCell->setCellEditText("it\xE2\x80\x99s"));
    EXPECT_STREQ(buffer, "it's");

    // The pointer rule frees the old heap string and hands over a fresh one.
    char* heap = strdup("before");
    // The cell gets the address of the pointer because it replaces the pointer itself. The string
    // must come from the heap, as strdup provides, and whatever heap points to afterwards belongs
    // to the caller, who frees it below.
    auto pointerCell = line.setCellForEditCStringPointer(6, "", &heap);
    EXPECT_TRUE(pointerCell->setCellEditText("after"));
    EXPECT_STREQ(heap, "after");
    std::free(heap);

    // A label of type 0 has nothing to edit, so it refuses the text even though a data pointer is
    // bound.
    EXPECT_FALSE(line.setCellForData(7, "", 0, nullptr, &i32)->setCellEditText("1"));
}

TEST(PropertyModel, LongTextIsCutAtACharacterBoundaryWithinTheBuffer) {
    std::string chinese;
    while (chinese.size() < 200) chinese += "中文";
    // The 80 bytes are 8 guard bytes, the 64 of the buffer and 8 more guard bytes. A write outside
    // the bound range would overwrite an 'x'.
    char guard[80];
    std::memset(guard, 'x', sizeof guard);
    char* buffer = guard + 8;  // 64 bytes bound, 8 guard bytes either side
    XProperty_Line line("l", std::make_shared<Widths>(widths({100})));
    auto cell = line.setCellForEditCString(0, "", buffer, 64);
    ASSERT_TRUE(cell->setCellEditText(chinese));
    const size_t n = std::strlen(buffer);
    // One of the 64 bytes is needed for the terminator, which leaves 63 for text.
    EXPECT_LE(n, 63u);
    // Each of these characters takes three bytes in UTF-8, so a length divisible by three means
    // that none was cut in half.
    EXPECT_EQ(n % 3, 0u);
    EXPECT_EQ(std::string(buffer), chinese.substr(0, n));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(guard[i], 'x');
        // Index 72 is 8 + 64, the first byte after the buffer.
        EXPECT_EQ(guard[72 + i], 'x');
    }
    // A buffer bound without its capacity is never written.
    char unbound[8] = "keep";
    EXPECT_FALSE(line.setCellForData(1, "", 22, nullptr, unbound)->setCellEditText("changed"));
    EXPECT_STREQ(unbound, "keep");
}

TEST(PropertyModel, ClicksOnCheckBoxesAndRadioButtons) {
    XProperty_Line line("l", std::make_shared<Widths>(widths({100, 100, 100})));
    char choice = 0;
    // All three radio buttons share one char, and the last argument is the value each one stands
    // for. Storing 2 is therefore enough to select the third and deselect the others.
    for (int i = 0; i < 3; ++i) line.setCellForData(i, "r", 33, nullptr, &choice, i);
    line.doChangedValue(2);
    EXPECT_EQ(choice, 2);
    EXPECT_FALSE(line.getCell(0)->isSelected());
    EXPECT_FALSE(line.getCell(1)->isSelected());
    EXPECT_TRUE(line.getCell(2)->isSelected());

    int32_t bits = 5;
    // The last argument is a bit mask here. A click flips only that bit: 5 is binary 101, clearing
    // 4 leaves 1, and the next click brings back 5.
    auto bit = line.setCellForData(3, "b", 37, nullptr, &bits, 4);
    bit->doChangedValue();
    EXPECT_EQ(bits, 1);
    bit->doChangedValue();
    EXPECT_EQ(bits, 5);

    // Any non-zero value counts as checked. The first click stores 0 and the second stores 1, so
    // the original 9 does not come back.
    int64_t flag = 9;
    auto check = line.setCellForData(4, "c", 32, nullptr, &flag);
    check->doChangedValue();
    EXPECT_EQ(flag, 0);
    check->doChangedValue();
    EXPECT_EQ(flag, 1);
    // The plain flag changes no predicate.
    check->nType |= XProperty_Cell::kPlain;
    EXPECT_TRUE(check->isCheck());
    EXPECT_TRUE(check->isButton());
}

// Setting a column that already has a cell rebinds that cell instead of making a new one. Pointers
// held by callers stay valid, and what was set on the cell beforehand survives.
TEST(PropertyModel, RebindingKeepsTheCellItsColoursAndAction) {
    XProperty_Line line("l", std::make_shared<Widths>(widths({100})));
    int32_t a = 1, b = 2;
    auto first = line.setCellForData(0, "x", 2, nullptr, &a);
    first->foreground = 0xFF0000FF;
    int calls = 0;
    auto target = std::make_shared<int>(0);
    // The cell must not keep the target alive. Resetting the test's only pointer is enough to stop
    // the action, which protects callbacks that capture objects by reference.
    first->setAction([&](XProperty_Line&, XProperty_Cell&) { ++calls; }, target);
    auto again = line.setCellForData(0, "y", 2, nullptr, &b);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->foreground, 0xFF0000FFu);
    EXPECT_EQ(again->getCellText(), "2");
    again->doActionAtLine(line);
    EXPECT_EQ(calls, 1);
    target.reset();
    again->doActionAtLine(line);  // the target is gone: nothing runs
    EXPECT_EQ(calls, 1);
    // Columns run from 0 to 15. An index outside that range gives null, so the result has to be
    // checked before use.
    EXPECT_EQ(line.setCellForData(16, "out", 2, nullptr, &a), nullptr);
    EXPECT_EQ(line.getCell(-1), nullptr);
}

TEST(PropertyModel, MovesWithinALineAndHitTesting) {
    auto w = std::make_shared<Widths>(widths({100, 100, 100}));
    XProperty_Line line("l", w);
    int32_t v = 0;
    line.setCellForData(0, "", 2, nullptr, &v);
    line.setCellForData(2, "", 2, nullptr, &v);
    // Column 1 has a width but no cell, so the move skips it. Moves wrap around at both ends, as
    // the next lines show.
    EXPECT_EQ(line.goRight(0), 2);
    EXPECT_EQ(line.goRight(2), 0);  // column 3 has no width
    EXPECT_EQ(line.goLeft(0), 2);
    EXPECT_EQ(line.goLeft(2), 0);
    EXPECT_EQ(line.goRight(16), 0);
    // Past the last column with every width set: one past the end.
    auto full = std::make_shared<Widths>();
    full->fill(10);
    XProperty_Line wide("w", full);
    wide.setCellForData(15, "", 2, nullptr, &v);
    // Here no zero width ends the row, so the move does not wrap. Callers must accept 16 as a
    // column that has no cell.
    EXPECT_EQ(wide.goRight(15), 16);

    // The rectangle is set by hand instead of by a layout. With x 10 and three widths of 100, the
    // columns span 10 to 110, 110 to 210 and 210 to 310.
    line.rectLine = {10, 0, 300, 22};
    // Only x decides the column, so a y far outside the line makes no difference.
    EXPECT_EQ(line.getCellAtPoint({50, 999}), 0);
    EXPECT_EQ(line.getCellAtPoint({110, 0}), -1);  // on a border
    EXPECT_EQ(line.getCellAtPoint({111, 0}), 1);
    EXPECT_EQ(line.getCellRect(2), platform::Rect(210, 0, 100, 22));
    // A column out of range gives an empty rectangle at the right end of the line, 10 + 300 = 310.
    EXPECT_EQ(line.getCellRect(20), platform::Rect(310, 0, 0, 0));
}

TEST(PropertyModel, PagesGroupsAndLinesByIdentifier) {
    XProperty_Page page("p");
    Widths w = widths({50, 50});
    auto g = page.addGroupWithId("g", &w);
    auto other = widths({10});
    // A known identifier returns the existing group and ignores the new widths. Otherwise column 1
    // would become 0, as the second list sets only column 0.
    EXPECT_EQ(page.addGroupWithId("g", &other), g);
    EXPECT_DOUBLE_EQ(g->columnWidth()[1], 50);

    auto object = std::make_shared<platform::Object>();
    auto line = g->addLineWithId("a", object);
    // Adding the line again with a null object does not clear the object it already has.
    EXPECT_EQ(g->addLineWithId("a", nullptr), line);
    EXPECT_EQ(line->object(), object);
    auto second = g->addLineWithId("b");
    EXPECT_EQ(g->getNextLine(line), second);
    // At either end the same line comes back rather than null, so a loop over getNextLine has to
    // compare lines in order to stop.
    EXPECT_EQ(g->getNextLine(second), second);
    EXPECT_EQ(g->getPrevLine(line), line);
    // Lines share the group's widths.
    g->calcPosInRect({0, 0, 400, 0}, gridFont());
    // The equal weights split 400 into 200 each. The value is read through the second line,
    // although the layout was asked of the group.
    EXPECT_DOUBLE_EQ(second->columnWidth()[0], 200);

    char text[8] = "";
    second->setCellForEditCString(0, "", text, sizeof text, true);
    g->calcPosInRect({0, 0, 400, 0}, gridFont());
    const auto& r = second->rectLine;
    // The strip for dragging the height lies at the bottom edge: 2 below the edge finds the line,
    // 3 above it does not.
    EXPECT_EQ(g->isAdjustMultiLineHeight({5, r.y() + r.height() + 2}), second);
    EXPECT_EQ(g->isAdjustMultiLineHeight({5, r.y() + r.height() - 3}), nullptr);

    EXPECT_TRUE(page.removeLine(line.get()));
    // The test's own pointer keeps the line alive after removal, so passing its address a second
    // time is still valid.
    EXPECT_FALSE(page.removeLine(line.get()));
    EXPECT_TRUE(page.removeGroup(g.get()));
    EXPECT_TRUE(page.arrayGroup().empty());
}

}  // namespace
}  // namespace controls

// ---- drawing

namespace controls {
namespace {

// A small bitmap whose pixels can be read back. The bitmap is declared before the context because
// members are built in that order and the context draws into it.
struct Canvas {
    static constexpr int kW = 420, kH = 120;
    platform::Bitmap bitmap{kW, kH};
    platform::GraphicsContext ctx{bitmap};
    Canvas() {
        ctx.setFillColor(platform::Color::fromInt(0xFFFF00FF));  // magenta shows what nothing covered
        ctx.fillRect({0, 0, kW, kH});  // a bitmap context runs y-down, as the grid's flipped view
    }
    // Drops the alpha byte. Red is the lowest byte, so 0xFF0000 is blue.
    uint32_t at(double x, double y) const { return bitmap.pixel(int(x), int(y)) & 0xFFFFFF; }
};

TEST(PropertyDrawing, SelectionDropDownSwatchAndLabels) {
    // The widths add up to 420, the width of the canvas, so the layout leaves them unchanged. The
    // columns then start at 0, 80, 180, 260 and 340, and the pixel positions below depend on that.
    Widths w = widths({80, 100, 80, 80, 80});
    XProperty_Group group("g", &w);
    auto line = group.addLineWithId("l");
    line->setHeight(1);
    int32_t number = 42, index = 0;
    uint64_t blue = 0x80FF0000ull, opaqueBlue = 0xFFFF0000ull;
    line->setCellForData(0, "", 2, nullptr, &number);
    line->setCellForComboInt32(1, "Week;", &index);
    line->setCellForData(2, "", 40, nullptr, &blue);
    line->setCellForData(3, "", 40, nullptr, &opaqueBlue);
    auto label = line->setCellForData(4, "Label", 0, nullptr, nullptr);
    label->background = 0xFFFFFFFF;
    Canvas canvas;
    const auto font = gridFont();
    group.calcPosInRect({0, 0, 420, 0}, font);
    ASSERT_EQ(group.columnWidth(), widths({80, 100, 80, 80, 80}));
    group.drawInRect(canvas.ctx, font, line.get(), 0, nullptr, nullptr);
    std::filesystem::create_directories(HX_TEST_OUTPUT_DIR);
    ASSERT_TRUE(canvas.bitmap.writePNG(std::filesystem::path(HX_TEST_OUTPUT_DIR) / "property-grid.png"));

    // The selected edit cell: an opaque blue box with white text inside.
    EXPECT_EQ(canvas.at(70, 11), 0xFF0000u);
    bool white = false;
    // Where a glyph has a fully white pixel depends on the font, so an area is searched instead of
    // a single point.
    for (int x = 4; x < 40 && !white; ++x)
        for (int y = 4; y < 18 && !white; ++y) white = canvas.at(x, y) == 0xFFFFFFu;
    EXPECT_TRUE(white);

    // The drop-down box is as wide as its text plus 48, whatever the column.
    const double b = platform::AttributedString("Week", font).size().width + 48;
    // The box starts 2 into its column. Three pixels inside its right edge are grey, and three
    // beyond it still show the magenta, although the column goes on to 180.
    EXPECT_EQ(canvas.at(80 + 2 + b - 3, 5), 0xEEEEEEu);
    EXPECT_EQ(canvas.at(80 + 2 + b + 3, 5), 0xFF00FFu);

    // A half-transparent swatch shows black and white halves; an opaque one does not.
    const uint32_t upperLeft = canvas.at(180 + 2 + 4 + 3, 1 + 4 + 2), lowerRight = canvas.at(180 + 2 + 4 + 25, 1 + 4 + 8);
    EXPECT_LT(upperLeft & 0xFF, 0x10u);   // black under half blue: no red
    EXPECT_GT(lowerRight & 0xFF, 0x70u);  // white under half blue: half red
    EXPECT_EQ(canvas.at(260 + 2 + 4 + 3, 1 + 4 + 2), 0xFF0000u);
    EXPECT_EQ(canvas.at(260 + 2 + 4 + 25, 1 + 4 + 8), 0xFF0000u);

    // A label with a white background of its own.
    EXPECT_EQ(canvas.at(340 + 70, 20), 0xFFFFFFu);
}

TEST(PropertyDrawing, TheLastCellShowsASelectionPastIt) {
    struct Case {
        int cells, widthsSet, selected, shown;
    };
    // Sixteen full columns with selection 16 is the state goRight(15) leads to. The second case
    // lies well past the end, and the third is an ordinary selection that must not move.
    for (const Case& k : {Case{16, 16, 16, 15}, Case{2, 2, 5, 1}, Case{3, 3, 1, 1}}) {
        auto w = std::make_shared<Widths>();
        for (int i = 0; i < k.widthsSet; ++i) (*w)[size_t(i)] = 20;
        XProperty_Line line("l", w);
        for (int i = 0; i < k.cells; ++i) line.setCellForData(i, "", 0, nullptr, nullptr);
        line.calcPosInRect({0, 0, 420, 0}, gridFont());
        // A height of 22 puts the sampled y of 20 inside the line whatever the font. The second
        // layout is needed for the new height to reach rectLine.
        line.heightLines = 22;
        line.calcPosInRect({0, 0, 420, 0}, gridFont());
        Canvas canvas;
        line.drawInRect(canvas.ctx, gridFont(), &line, k.selected, nullptr, nullptr);
        // Each sample is taken in the middle of a 20 wide column. The labels are empty, so no text
        // can cover the background there.
        for (int i = 0; i < k.cells; ++i)
            EXPECT_EQ(canvas.at(i * 20 + 10, 20), i == k.shown ? 0xFF0000u : 0xDDDDDDu)
                << k.cells << " " << k.selected << " column " << i;
    }
}

}  // namespace
}  // namespace controls

// ---- the grid view

namespace controls {
namespace {

using platform::Event;
using platform::EventType;

// Shows a page of four lines in a real window: a number, a check box, a colour and a plain text.
// Cells hold addresses of the fixture's members, and the callbacks record their order in calls.
class GridView : public ::testing::Test {
  protected:
    void SetUp() override {
        window = platform::Window::create({100, 100, 400, 300});
        window->makeKeyAndOrderFront();
        scroll = XPropertyScrollView::create();
        window->contentView()->addSubview(scroll);
        view = scroll->xPropertyView();
        page = scroll->createPageWithId("p");
        // The equal weights split the grid in half, so a click at x 250 lands in column 1.
        Widths w = widths({100, 100});
        auto group = page->addGroupWithId("g", &w);
        auto first = group->addLineWithId("number");
        first->setCellForData(0, "Number", 0, nullptr, nullptr);
        numberCell = first->setCellForData(1, "", 2, nullptr, &number);
        auto second = group->addLineWithId("check");
        second->setCellForData(0, "Check", 0, nullptr, nullptr);
        checkCell = second->setCellForData(1, "on", 30, nullptr, &check);
        auto third = group->addLineWithId("colour");
        colourCell = third->setCellForData(1, "", 40, nullptr, &colour);
        auto fourth = group->addLineWithId("plain");
        // 0x8014 is type 20, the text object, with the bit 0x8000 added.
        plainCell = fourth->setCellForObject(1, "", 0x8014, nullptr,
                                             std::make_shared<XPropertyText>(XPropertyText{"fixed", true}));
        // A cell's action runs only while its target lives. The fixture owns the target, and the
        // callbacks capture this.
        target = std::make_shared<int>(0);
        scroll->setPropertyChangedAction([this](XProperty_Line& line, XProperty_Cell&) { calls.push_back("changed " + line.idLine()); },
                                         target);
        numberCell->setAction([this](XProperty_Line&, XProperty_Cell&) { calls.push_back("action"); }, target);
        // Comes after the lines are added, so that the layout covers them all. rowY reads the
        // rectangles this produces.
        scroll->setFrame({0, 0, 400, 300});
    }
    void TearDown() override { window->close(); }
    // A click at a point of the grid (the grid fills the window's content from its top left).
    void click(double x, double y) {
        // Mouse events carry window coordinates, and a null view stands for the window in this
        // conversion.
        const platform::Point at = view->convertPointToView({x, y}, nullptr);
        view->mouseDown(Event::mouse(EventType::kLeftMouseDown, at));
        view->mouseUp(Event::mouse(EventType::kLeftMouseUp, at));
    }
    void key(uint16_t code, std::string chars = {}) {
        // The event goes straight to the grid and not through the window's first responder, so it
        // does not reach an open editor's field.
        view->keyDown(Event::key(EventType::kKeyDown, code, 0, std::move(chars)));
    }
    // Looks only at the first group and is right only after a layout. A line added later needs
    // calcRect first.
    double rowY(int line) const { return page->arrayGroup()[0]->arrayLine()[size_t(line)]->rectLine.midY(); }

    int32_t number = 7;
    int64_t check = 0;
    // The low 32 bits hold an opaque red, bits 48 to 55 hold its alpha once more, and bit 61 is a
    // flag that an edit must leave alone.
    uint64_t colour = 0xFF0000FFull | (0xFFull << 48) | (1ull << 61);
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<XPropertyScrollView> scroll;
    std::shared_ptr<XPropertyView> view;
    std::shared_ptr<XProperty_Page> page;
    std::shared_ptr<XProperty_Cell> numberCell, checkCell, colourCell, plainCell;
    std::shared_ptr<int> target;
    std::vector<std::string> calls;
};

TEST_F(GridView, AFirstClickSelectsASecondOpensTheEditor) {
    click(250, rowY(0));
    EXPECT_EQ(view->selectedColumn, 1);
    EXPECT_TRUE(view->editText->isHidden());
    click(250, rowY(0));
    EXPECT_FALSE(view->editText->isHidden());
    EXPECT_EQ(view->editText->editContent(), "7");
    // Typed keys go into the editor's text field.
    ASSERT_TRUE(view->editText->edit());
    EXPECT_EQ(dynamic_cast<platform::TextField*>(window->firstResponder().get()), view->editText->edit());
}

TEST_F(GridView, ADigitOpensTheEditorHoldingItAndReturnStoresThenActsThenCalls) {
    click(250, rowY(0));
    key(23, "5");
    ASSERT_FALSE(view->editText->isHidden());
    // The digit replaces the old 7 instead of being added to it.
    EXPECT_EQ(view->editText->editContent(), "5");
    view->editKeyDown(*view->editText, 36);
    EXPECT_EQ(number, 5);
    // The cell's own action runs before the callback for the whole grid.
    EXPECT_EQ(calls, (std::vector<std::string>{"action", "changed number"}));
    EXPECT_TRUE(view->editText->isHidden());
}

TEST_F(GridView, SpaceTogglesACheckBoxAndADigitDoesNothing) {
    click(250, rowY(1));  // a check box acts at the first click
    EXPECT_EQ(check, 1);
    key(49, " ");
    EXPECT_EQ(check, 0);
    // The check box has no action of its own, so each toggle reports only the change.
    EXPECT_EQ(calls, (std::vector<std::string>{"changed check", "changed check"}));
    key(23, "5");
    EXPECT_EQ(check, 0);
    EXPECT_TRUE(view->editText->isHidden());
}

TEST_F(GridView, TheSameColourStoresNothingAndANewOneItsAlpha) {
    click(250, rowY(2));  // a well acts at the first click
    EXPECT_FALSE(view->colorWell->isHidden());
    EXPECT_EQ(view->colorWell->color(), 0xFF0000FF);
    // The well still holds the cell's colour, so nothing is stored and nobody is called.
    view->doSetColor();
    EXPECT_TRUE(calls.empty());
    view->colorWell->setColor(0x8000FF00);
    view->doSetColor();
    // A new colour is written in two places: the low 32 bits and the alpha copy at bits 48 to 55.
    // Bit 61 survives, so the 64-bit value is not simply overwritten.
    EXPECT_EQ(colour & 0xFFFFFFFFu, 0x8000FF00u);
    EXPECT_EQ((colour >> 48) & 0xFF, 0x80u);
    EXPECT_TRUE(colour & (1ull << 61));
    EXPECT_EQ(calls, (std::vector<std::string>{"changed colour"}));
}

TEST_F(GridView, APlainTextCellOpensNothing) {
    click(250, rowY(3));
    // A second click would open the editor on an ordinary cell. Return is tried afterwards as
    // another way in.
    click(250, rowY(3));
    key(36);
    EXPECT_TRUE(view->editText->isHidden());
    EXPECT_EQ(plainCell->getCellText(), "fixed");
}

TEST_F(GridView, KeysMoveTheSelection) {
    key(125);  // Down without a selection: the first line
    EXPECT_EQ(view->selectedLine->idLine(), "number");
    key(125);
    EXPECT_EQ(view->selectedLine->idLine(), "check");
    key(119);
    EXPECT_EQ(view->selectedLine->idLine(), "plain");
    key(125);  // stays on the last line
    EXPECT_EQ(view->selectedLine->idLine(), "plain");
    // The moves so far changed only the line, so the column is set by hand. Column 2 has no width,
    // which makes the move wrap to 0 even though this line has no cell there.
    view->selectedColumn = 1;
    key(124);  // right of the last cell with no more columns: column 0
    EXPECT_EQ(view->selectedColumn, 0);
}

TEST_F(GridView, ATallPageGetsAScrollerAndRoomForIt) {
    auto tall = scroll->createPageWithId("tall");
    auto group = tall->addGroupWithId("g");
    // 100 lies between the limits of 22 and 704, so the layout keeps it and the nine lines come to
    // 900.
    for (int i = 0; i < 9; ++i) group->addLineWithId("l" + std::to_string(i))->heightLines = 100;
    scroll->setFrame({0, 0, 300, 400});
    EXPECT_TRUE(scroll->hasVerticalScroller());
    // The scroller takes 16 from the width of 300, and the view is 900 + 16 high.
    EXPECT_DOUBLE_EQ(view->rectPage.width(), 284);
    EXPECT_DOUBLE_EQ(view->frame().height(), 916);
}

TEST_F(GridView, ChoosingAStringItemStoresItsTextAndTellsTheCaller) {
    char unit[16] = "Day";
    auto line = page->arrayGroup()[0]->addLineWithId("unit");
    line->setCellForComboCString(1, "Day;Week;", unit, sizeof unit);
    // The line was added after the fixture's layout, so without this call rowY(4) would read a
    // rectangle that was never set.
    view->calcRect(view->bounds());
    std::shared_ptr<platform::Menu> shown;
    // Catches the menu instead of showing it. Nothing gets chosen this way, so the test passes an
    // item to doComboSelect itself.
    view->popUpMenu = [&](const std::shared_ptr<platform::Menu>& menu, const platform::Point&) { shown = menu; };
    click(250, rowY(4));
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->numberOfItems(), 2);
    // Tags are 100 plus the item's index. The closing semicolon adds no empty third item.
    EXPECT_EQ(shown->itemAtIndex(1)->tag(), 101);
    view->doComboSelect(*shown->itemAtIndex(1));
    EXPECT_STREQ(unit, "Week");
    EXPECT_EQ(calls, (std::vector<std::string>{"changed unit"}));
}

}  // namespace
}  // namespace controls
