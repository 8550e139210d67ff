// The table template loader and the table grid's layout, lines, frames, widths and script texts.
#include <gtest/gtest.h>

#include <functional>

#include "cells/XTableView.h"
#include "cells/ZECheckCell.h"
#include "cells/ZETableConfigLoader.h"
#include "data/ZEDataSource.h"
#include "platform/foundation/XMLDocument.h"
#include "tests/cells/CellTestKit.h"

namespace cells {
namespace {

using platform::Rect;
using testing::Recording;

// Loads table templates from literal XML, lays out grids with and without them, and checks the
// resulting cells, lines, sizes and script texts. Loaded keeps a parsed document beside its
// loader, so a test can load again from the same root. The layout tests use a bare grid of a given
// size; the fill tests build a table from XML, put records in its data source and call
// dataCallback, which carries them into the cells. Sizes, merges or cells changed after the frame
// was set need another layout call before boxes are read.
struct Loaded {
    std::optional<platform::XMLDocument> doc;
    ZETableConfigLoader loader;
};

// The type is set before loading because it decides which template is taken. Passing true makes
// the loader read the table element's own attributes as well; the reloads further down pass false
// and leave those fields alone.
std::unique_ptr<Loaded> load(const char* xml, std::optional<std::string> type = std::nullopt) {
    auto out = std::make_unique<Loaded>();
    out->doc = platform::XMLDocument::parse(xml);
    out->loader.templatetype = type;
    out->loader.loadfromNode(out->doc->root(), true);
    return out;
}

std::string textAt(const ZETableConfigLoader& l, int64_t r, int64_t c) {
    const ZECellAttrs* a = l.getCellData(r, c);
    return a ? a->at("_nodevalue_") : "<none>";
}

TEST(TableTemplateTest, SpansNormaliseRows) {
    // The first cell spans columns 0 and 1, so b moves on to column 2 and the table is three
    // columns wide, as the second row is too.
    auto colspan = load(
        R"(<table><tr><td colspan="2">a</td><td>b</td></tr><tr><td>c</td><td>d</td><td>e</td></tr></table>)");
    const auto& l = colspan->loader;
    EXPECT_EQ(l.rowcount, 2);
    EXPECT_EQ(l.colcount, 3);
    EXPECT_EQ(textAt(l, 0, 0), "a");
    EXPECT_EQ(textAt(l, 0, 1), "<none>");
    EXPECT_EQ(textAt(l, 0, 2), "b");
    EXPECT_EQ(textAt(l, 1, 2), "e");
    ASSERT_FALSE(l.arrayMerCell.empty());
    // The end column is inclusive: a span of 2 starting at column 0 ends at 1.
    EXPECT_EQ(l.arrayMerCell[0]->colEnd, 1);
    EXPECT_TRUE(l.arrayMerCell[1]->isSingle());  // single cells are recorded too

    // Here a takes column 0 of both rows. With two columns in the table, c moves to column 1 and
    // the second row is full.
    auto rowspan =
        load(R"(<table><tr><td rowspan="2">a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>)");
    EXPECT_EQ(textAt(rowspan->loader, 1, 0), "<none>");
    EXPECT_EQ(textAt(rowspan->loader, 1, 1), "c");  // d found no position
    EXPECT_FALSE(rowspan->loader.IsValidCell(1, 0));

    auto sizes = load(
        R"(<table><tr><td width="0.2" height="30">a</td><td>b</td></tr><tr><td width="0.5">c</td><td checknull="null"/></tr></table>)");
    // Two rows give column 0 a width, 0.2 and then 0.5, and 0.5 is what remains. A row without a
    // height, and a row index outside the table, both answer 0 instead of failing.
    EXPECT_FLOAT_EQ(sizes->loader.getColWidth(0), 0.5f);
    EXPECT_FLOAT_EQ(sizes->loader.getRowHeight(0), 30);
    EXPECT_FLOAT_EQ(sizes->loader.getRowHeight(1), 0);
    EXPECT_EQ(textAt(sizes->loader, 1, 1), "<none>");
    EXPECT_FLOAT_EQ(sizes->loader.getRowHeight(9), 0);

    auto empty = load("<table/>");
    EXPECT_EQ(empty->loader.rowcount, 0);
    EXPECT_EQ(empty->loader.colcount, 0);
}

TEST(TableTemplateTest, TemplatesChosenByType) {
    // Type "b" selects the template marked "B", and the upper-case element is found like the
    // lower-case one, so neither type nor element name depends on case.
    const char* xml = R"(<table templatetype="b" linewidth="1.5" allowselect="yes" fontsize="12px">
      <table_template templatetype="A"><tr><td>A</td></tr></table_template>
      <TABLE_TEMPLATE templatetype="B"><tr><td>B</td></tr></TABLE_TEMPLATE>
    </table>)";
    auto first = load(xml);
    EXPECT_EQ(textAt(first->loader, 0, 0), "B");
    EXPECT_FLOAT_EQ(first->loader.linewidth, 1.5f);
    EXPECT_TRUE(first->loader.allowselect);
    EXPECT_EQ(first->loader.fontsize, 12);
    first->loader.templatetype = "Z";  // no template of that type: the default again
    // Set to a value the XML does not hold, so a reload that read the attributes again would put
    // 1.5 back and be noticed.
    first->loader.linewidth = 9;
    first->loader.loadfromNode(first->doc->root(), false);
    EXPECT_EQ(textAt(first->loader, 0, 0), "B");
    EXPECT_FLOAT_EQ(first->loader.linewidth, 9) << "a reload does not read the table attributes";

    auto other = load(R"(<table><table_template templatetype="A"><tr><td>A</td></tr></table_template>
      <table_template templatetype="C"><tr><td>C</td></tr></table_template></table>)");
    // The table element names no type, so the default is set by hand. Type "c" finds its own
    // template; "x" matches none and falls back to "a".
    other->loader.templatetypedefault = "a";
    other->loader.templatetype = "c";
    other->loader.loadfromNode(other->doc->root(), false);
    EXPECT_EQ(textAt(other->loader, 0, 0), "C");
    other->loader.templatetype = "x";
    other->loader.loadfromNode(other->doc->root(), false);
    EXPECT_EQ(textAt(other->loader, 0, 0), "A");
}

TEST(TableTemplateTest, PageNumbersAndBooleans) {
    // Numbers are read from the start of the text up to the first character that does not fit, so
    // "12px" is 12, and the integer form cuts towards zero: -3.5 gives -3. A boolean is true for a
    // number other than 0 and also for words such as "yes", whose numeric reading is 0.
    const struct {
        const char* text;
        int64_t integer;
        double number;
        bool boolean;
    } cases[] = {
        {"12px", 12, 12, true}, {"  -3.5", -3, -3.5, true}, {"abc", 0, 0, false}, {"", 0, 0, false},
        {"yes", 0, 0, true},    {"True", 0, 0, true},       {"+007", 7, 7, true}, {"0", 0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readInteger(c.text), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(readNumber(c.text), c.number) << c.text;
        EXPECT_EQ(readBool(c.text), c.boolean) << c.text;
    }
}

std::shared_ptr<XTableView> grid(int64_t rows, int64_t cols, Rect frame,
                                 const std::function<void(XTableView&)>& before = {}) {
    auto t = std::make_shared<XTableView>();
    t->linewidth = 1;
    t->setTable(rows, cols);
    // Runs when the cells and lines exist but before the frame is set, so changes made here are
    // part of the layout that setFrame does.
    if (before) before(*t);
    t->setFrame(frame);
    return t;
}

TEST(TableGridTest, SizingRules) {
    // A rule above 1 is a fixed size, one below 1 a share of what the fixed rows leave, and 0
    // takes an equal part of the shares left over. With {30, 0.5, 0} in 130, 100 remains: 50 for
    // the share and 50 for the last row, whose rule becomes 0.5. Shares adding up to more than 1
    // are not scaled down. In the last case 100 - 130 = -30 is left, and half of it is -15. When
    // 100 is split in three, the odd point goes to the first row.
    const struct {
        std::vector<float> rules;
        int64_t height;
        std::vector<int64_t> heights;
        std::vector<float> after;
    } cases[] = {
        {{0, 0, 0}, 100, {34, 33, 33}, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
        {{30, 0.5f, 0}, 130, {30, 50, 50}, {30, 0.5f, 0.5f}},
        {{0.6f, 0.6f}, 100, {60, 60}, {0.6f, 0.6f}},
        {{0.6f, 0.6f, 0}, 100, {60, 60, 0}, {0.6f, 0.6f, 0}},  // shares stay 0 past a whole
        {{80, 50, 0.5f}, 100, {80, 50, -15}, {80, 50, 0.5f}},  // fixed rows beyond the view
    };
    for (const auto& c : cases) {
        auto t = grid(static_cast<int64_t>(c.rules.size()), 1, {0, 0, 50, static_cast<double>(c.height)});
        for (size_t i = 0; i < c.rules.size(); ++i) t->setRowHeight(c.rules[i], static_cast<int64_t>(i));
        t->setRowHeight(5, 99);  // outside: nothing
        // The rules were changed after setFrame had already laid out the grid, so the sizes have
        // to be worked out again.
        t->reCalHeightWidth();
        EXPECT_EQ(t->rowHeights(), c.heights) << c.height;
        for (size_t i = 0; i < c.after.size(); ++i) EXPECT_FLOAT_EQ(t->ruleRowHeights()[i], c.after[i]) << i;
    }
}

TEST(TableGridTest, MergesHideSegmentsAndJoinBoxes) {
    auto t = grid(3, 3, {0, 0, 90, 90}, [](XTableView& g) {
        g.mergerCell(1, 1, 1, 1);  // a single cell changes nothing
        EXPECT_TRUE(g.merges().empty());
        g.mergerCell(0, 0, 1, 1);
    });
    const auto& hor = t->horLines();
    const auto& ver = t->verLines();
    EXPECT_EQ(hor[1][0]->lineWidth, -1);
    EXPECT_EQ(hor[1][1]->lineWidth, -1);
    EXPECT_EQ(hor[1][2]->lineWidth, 1);
    EXPECT_EQ(ver[0][1]->lineWidth, -1);
    EXPECT_EQ(ver[1][1]->lineWidth, -1);
    EXPECT_EQ(ver[2][1]->lineWidth, 1);
    EXPECT_EQ(t->getCell(0, 0)->bbox(), Rect(0, 0, 60, 60));
    EXPECT_TRUE(t->getCell(1, 1)->bbox().isEmpty());
    EXPECT_TRUE(t->isCellBeMerge(1, 0));
    EXPECT_FALSE(t->isCellBeMerge(0, 0));
    EXPECT_EQ(t->allcellheight(), 90);

    t->mergerCell(2, 2, 5, 5);  // past the grid: only inside segments, only existing sizes
    t->resetCellRect();
    EXPECT_EQ(t->getCell(2, 2)->bbox(), Rect(60, 60, 30, 30));

    Recording rec;
    t->drawGridHorLine();
    t->drawGridVerLine();
    // 4 x 3 horizontal and 3 x 4 vertical segments, less the 2 + 2 the first merge hides and the
    // bottom and right edge segments the second one reaches.
    EXPECT_EQ(rec.strokes().size(), 12u + 12u - 4u - 2u);
}

TEST(TableGridTest, MultiRowFramesByColumn) {
    const struct {
        int64_t cols, col;
        Rect frame;
    } cases[] = {
        {3, 0, {1, 3, 95, 24}},    // (x + 1, y + 3, w - 5, h - 6)
        {3, 1, {103, 3, 94, 24}},  // (x + 3, y + 3, w - 6, h - 6)
        {3, 2, {204, 3, 94, 24}},  // (x + 4, y + 3, w - 6, h - 6)
        {1, 0, {4, 3, 294, 24}},   // first and last: the last rule wins
    };
    for (const auto& c : cases) {
        auto t = grid(1, c.cols, {0, 0, 300, 30});
        auto cell = std::make_shared<ZETableMultiRowTextCell>();
        // The frame depends on the cell's column and the column count, so the cell is tied to its
        // table and placed in it before resetCellRect hands out the boxes.
        cell->ownerView = t;
        t->setCell(cell, 0, c.col);
        t->resetCellRect();
        Recording rec;
        cell->draw();
        EXPECT_EQ(cell->frameRect(), c.frame) << c.cols << " " << c.col;
        // Inside a table the text starts at the frame's own x, not at a fixed padding.
        EXPECT_DOUBLE_EQ(cell->leftStartPosition, c.frame.x());
    }
}

TEST(TableGridTest, AutofitMovesPointsBetweenColumns) {
    for (double extra : {20.0, -20.0}) {
        auto t = grid(2, 2, {0, 0, 200, 40});
        std::shared_ptr<ZETextCell> fitted[2];
        for (int r = 0; r < 2; ++r) {
            auto a = std::make_shared<ZETextCell>();
            a->autofit = 3;
            auto b = std::make_shared<ZETextCell>();
            b->autofit = 10;
            t->setCell(a, r, 0);
            t->setCell(b, r, 1);
            fitted[r] = a;
        }
        // A text whose fit width is the column's plus the extra, in every row.
        std::string text;
        // Adding whole letters can overshoot the target, so the expected shift is measured from
        // the finished text and not taken from extra.
        while (fitted[0]->getFitArea().width < 100 + extra) {
            text += "W";
            fitted[0]->setStrText(text);
        }
        fitted[1]->setStrText(text);
        // The shift is cut towards zero. A fit width of 123.4 moves 23 points, giving 123 and 77;
        // one of 83.4 moves -16, giving 84 and 116. The total stays 200.
        const double want = std::trunc(fitted[0]->getFitArea().width - 100);
        t->reCalHeightWidth();
        t->resetCellRect();
        // Works on the widths and boxes of the two calls before it. It moves the cell boxes along
        // with the columns, as the checks below read them without another layout call.
        t->adjustCellAutoWidth();
        EXPECT_EQ(t->colWidths()[0], 100 + static_cast<int64_t>(want)) << extra;
        EXPECT_EQ(t->colWidths()[1], 100 - static_cast<int64_t>(want)) << extra;
        for (int r = 0; r < 2; ++r) {
            EXPECT_DOUBLE_EQ(t->getCell(r, 0)->bbox().width(), 100 + want);
            EXPECT_DOUBLE_EQ(t->getCell(r, 1)->bbox().x(), 100 + want);
            EXPECT_DOUBLE_EQ(t->getCell(r, 1)->bbox().width(), 100 - want);
        }
    }
}

TEST(TableGridTest, HoverSavesAndRestoresTheCellsLook) {
    auto t = grid(1, 3, {0, 0, 300, 30});
    t->allowselect = true;
    auto multi = std::make_shared<ZEMultiColTextCell>();
    // Makes the add icon follow the hover: showadd turns on when the cell gains the focus and off
    // again when it loses it.
    multi->focusshowadd = true;
    // Distinctive colours, so that restoring the saved look can be told from falling back to some
    // default.
    multi->forecolor = 0xFF010203;
    multi->backcolor = 0xFF040506;
    t->setCell(multi, 0, 0);
    auto disabled = std::make_shared<ZETextCell>();
    disabled->disable = true;
    t->setCell(disabled, 0, 2);
    t->resetCellRect();
    // The columns are 100 wide, so x at 10, 150 and 250 falls in the first, second and third cell.
    t->resetFocus({10, 10});
    EXPECT_EQ(t->focusCell(), multi);
    EXPECT_EQ(multi->backcolor, t->selectbgclr);
    EXPECT_TRUE(multi->showadd);
    auto plain = t->getCell(0, 1);
    const uint64_t plainFore = plain->forecolor;
    t->resetFocus({150, 10});
    EXPECT_EQ(multi->backcolor, 0xFF040506u);
    EXPECT_EQ(multi->forecolor, 0xFF010203u);
    EXPECT_FALSE(multi->showadd);
    EXPECT_EQ(plain->forecolor, plainFore);
    // The third cell is disabled: moving onto it takes the focus from the second cell and gives it
    // to none.
    t->resetFocus({250, 10});
    EXPECT_EQ(t->focusCell(), nullptr);
}

TEST(TableGridTest, ScriptTextsNeverLetAValueOut) {
    // Inside quotes the value is escaped for the string around it, so a quote or line break in it
    // cannot end the literal. Outside quotes a number goes in bare, while other text is wrapped in
    // quotes: 1; evil() becomes one string argument. In the last case the escaped quote of the
    // script does not close its string, so the placeholder still counts as quoted.
    const struct {
        const char* script;
        const char* value;
        const char* want;
    } cases[] = {
        {"go('{$CODE}')", "600000.SH", "go('600000.SH')"},
        {"go('{$CODE}')", "x'); evil('", R"(go('x\'); evil(\''))"},
        {"go(\"{$CODE}\")", "a\"b\\c\nd", R"(go("a\"b\\c\nd"))"},
        {"go({$CODE})", "12.5", "go(12.5)"},
        {"go({$CODE})", "1; evil()", "go('1; evil()')"},
        {"go('{$CODE}', '{$CODE}')", "\xE2\x80\xA8", R"(go('\u2028', '\u2028'))"},
        {"go('it\\'s {$CODE}')", "v", R"(go('it\'s v'))"},
    };
    for (const auto& c : cases) EXPECT_EQ(fillScriptField(c.script, "{$CODE}", c.value), c.want) << c.script;
    // Only the whole word is replaced. Letters or an underscore next to it, as in myself, selfie
    // and self_x, keep it as it is, while a dot or an operator does not.
    const struct {
        const char* script;
        const char* want;
    } selfs[] = {
        {"show(self)", "show(c1)"},
        {"self.setValue(1); myself(); self_x(); selfie", "c1.setValue(1); myself(); self_x(); selfie"},
        {"a.self+self", "a.c1+c1"},
    };
    for (const auto& c : selfs) EXPECT_EQ(replaceSelf(c.script, "c1"), c.want) << c.script;
}

TEST(TableGridTest, PlaceholderNames) {
    // Names come back in the order of the text with repeats kept. A placeholder that is never
    // closed is left out, and an empty one yields an empty name.
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"{$price} / {$change}", {"price", "change"}},
        {"{$a}{$a}x{$b}", {"a", "a", "b"}},  // the scan stops when "}" is the last character
        {"{$a} {$b", {"a"}},
        {"{$}x", {""}},
        {"plain", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(XTableView::parseParamForSqlParam(c.text), c.names) << c.text;
}

}  // namespace
}  // namespace cells

namespace cells {
namespace {

// A table built from its element outside any page, over a data source filled by hand.
struct Built {
    // Declared first and so destroyed last, after the table pointer that was given its root node.
    std::optional<platform::XMLDocument> doc;
    std::shared_ptr<XTableView> table = std::make_shared<XTableView>();
    std::shared_ptr<data::ZEDataSource> source = std::make_shared<data::ZEDataSource>();
};

// The order matters: before sets the variable-row properties on a table that has its element but
// has not been loaded, so viewDidLoad already sees them. The data source comes last and is still
// empty; tests fill it and call dataCallback themselves.
std::unique_ptr<Built> build(const char* xml, std::function<void(XTableView&)> before = {}) {
    auto b = std::make_unique<Built>();
    b->doc = platform::XMLDocument::parse(xml);
    b->table->setXmlNode(b->doc->root());
    if (before) before(*b->table);
    b->table->viewDidLoad();
    b->table->setFrame({0, 0, 300, 90});
    b->table->setDataSource(b->source);
    return b;
}

void fill(data::ZEDataSource& source, const std::vector<std::string>& fields,
          const std::vector<std::vector<std::string>>& rows) {
    source.clear();
    for (const auto& f : fields)
        if (!source.isExistsWithName(f)) source.appendFieldWithName(f);
    for (const auto& r : rows) {
        std::vector<platform::Value> values;
        for (const auto& v : r) values.emplace_back(v);
        source.appendRecordWithData(values);
    }
    source.totalrows = static_cast<int64_t>(rows.size());
}

TEST(TableFillTest, FixedTemplateFillsFromTheFirstRecordAndFlashesChanges) {
    auto b = build(
        R"x(<table><tr><td>现价</td><td forecolor="RGB(300,-1,2)">{$price}</td><td>{$price} / {$change}</td></tr></table>)x");
    XTableView& t = *b->table;
    t.setUpdateflash(true);
    auto text = [&](int c) { return std::dynamic_pointer_cast<ZETextCell>(t.getCell(0, c))->strText; };
    EXPECT_EQ(text(0), "现价");  // no placeholder: shown at once
    EXPECT_EQ(text(1), "");
    EXPECT_EQ(t.getCell(0, 1)->forecolor, 0xFF0200FFu) << "parts clamped to a byte";
    fill(*b->source, {"price", "change"}, {{"12.30", "0.10"}});
    t.dataCallback(*b->source, nullptr, 3);
    EXPECT_EQ(text(1), "12.30");
    EXPECT_EQ(text(2), "12.30 / 0.10");
    EXPECT_EQ(t.getCell(0, 1)->timerChangeCounter, 0) << "a first fill flashes nothing";
    fill(*b->source, {"price", "change"}, {{"12.40", "0.20"}});
    t.dataCallback(*b->source, nullptr, 3);  // a fresh answer changes texts without flashing
    EXPECT_EQ(text(1), "12.40");
    EXPECT_EQ(t.getCell(0, 1)->timerChangeCounter, 0);
    fill(*b->source, {"price", "change"}, {{"12.50", "0.30"}});
    t.dataCallback(*b->source, nullptr, 0);
    EXPECT_EQ(text(1), "12.50");
    EXPECT_EQ(t.getCell(0, 1)->timerChangeCounter, 4);
    EXPECT_EQ(t.getCell(0, 0)->timerChangeCounter, 0);
    EXPECT_EQ(t.getCell(0, 1)->forecolor, 0xFF0200FFu);
    t.OnTimerFlash();
    EXPECT_EQ(t.getCell(0, 1)->timerChangeCounter, 3);
    EXPECT_EQ(t.variable().size(), std::string("price,price,change").size());
}

TEST(TableFillTest, VariableRowsByGroups) {
    const struct {
        int64_t groups, minrow, maxrow, records;
        bool blank;
        int64_t rows, cols, enabled;
    } cases[] = {
        {3, -1, -1, 7, false, 3, 3, 7}, {1, -1, -1, 0, false, 0, 1, 0},
        {1, -1, -1, 0, true, 1, 1, 0},  {1, 2, -1, 0, false, 2, 1, 0},
        {1, -1, 5, 20, false, 5, 1, 5}, {0, -1, -1, 2, false, 2, 1, 2},  // groups below 1 count 1
    };
    for (const auto& c : cases) {
        auto b =
            build(R"x(<table><tr><td height="30" click="go('{$CODE}', self)">{$code}</td></tr></table>)x",
                  [&](XTableView& t) {
                      t.variablerow = true;
                      t.groups = c.groups;
                      t.minrow = c.minrow;
                      t.maxrow = c.maxrow;
                      t.needblankrow = c.blank;
                  });
        std::vector<std::vector<std::string>> rows;
        for (int64_t i = 0; i < c.records; ++i) rows.push_back({"C" + std::to_string(i)});
        fill(*b->source, {"code"}, rows);
        XTableView& t = *b->table;
        t.dataCallback(*b->source, nullptr, 3);
        EXPECT_EQ(t.getRow(), c.rows) << c.groups << " " << c.records;
        EXPECT_EQ(t.getCol(), c.cols) << c.groups << " " << c.records;
        int64_t enabled = 0;
        for (int64_t r = 0; r < t.getRow(); ++r)
            for (int64_t k = 0; k < t.getCol(); ++k) {
                auto cell = std::dynamic_pointer_cast<ZETextCell>(t.getCell(r, k));
                if (cell->disable) continue;
                ++enabled;
                const int64_t m = r * t.getCol() + k;
                EXPECT_EQ(cell->strText, "C" + std::to_string(m));
                EXPECT_EQ(cell->click.value_or(""), "go('C" + std::to_string(m) + "', self)");
            }
        EXPECT_EQ(enabled, c.enabled) << c.groups << " " << c.records;
        EXPECT_EQ(t.height, 30 * c.rows);
        if (c.records < 2) continue;
        // A push of the same shape with one record less: the last cell is disabled again, the others
        // show the new records and clicks.
        rows.pop_back();
        for (auto& r : rows) r[0] += "x";
        fill(*b->source, {"code"}, rows);
        t.dataCallback(*b->source, nullptr, 0);
        int64_t again = 0;
        for (int64_t r = 0; r < t.getRow(); ++r)
            for (int64_t k = 0; k < t.getCol(); ++k)
                if (auto cell = std::dynamic_pointer_cast<ZETextCell>(t.getCell(r, k)); !cell->disable) {
                    ++again;
                    const int64_t m = r * t.getCol() + k;
                    EXPECT_EQ(cell->strText, "C" + std::to_string(m) + "x");
                    EXPECT_EQ(cell->click.value_or(""), "go('C" + std::to_string(m) + "x', self)");
                }
        EXPECT_EQ(again, std::min(c.enabled, c.records - 1)) << c.groups << " " << c.records;
    }
    // Pushes that keep the grid's shape reuse its cells; each must end as a new build with the same
    // records ends, colours, marks and boxes included, also when cells change from disabled to enabled.
    const char* kReused = R"x(<table><tr><td height="30" fontcolor="#102030" flagpos="2" superscript="s"
        click="go('{$CODE}')">{$code}</td><td height="30">tag</td></tr></table>)x";
    auto variable = [](XTableView& t) {
        t.variablerow = true;
        t.groups = 3;
    };
    auto reused = build(kReused, variable);
    for (int64_t records : {8, 7, 9, 8, 4, 5}) {
        std::vector<std::vector<std::string>> rows;
        for (int64_t i = 0; i < records; ++i) rows.push_back({"R" + std::to_string(records * 10 + i)});
        fill(*reused->source, {"code"}, rows);
        reused->table->dataCallback(*reused->source, nullptr, 0);
        auto fresh = build(kReused, variable);
        fill(*fresh->source, {"code"}, rows);
        fresh->table->dataCallback(*fresh->source, nullptr, 0);
        const XTableView &a = *reused->table, &e = *fresh->table;
        ASSERT_EQ(a.getRow(), e.getRow()) << records;
        ASSERT_EQ(a.getCol(), e.getCol()) << records;
        for (int64_t r = 0; r < e.getRow(); ++r)
            for (int64_t k = 0; k < e.getCol(); ++k) {
                auto x = std::dynamic_pointer_cast<ZETextCell>(a.getCell(r, k));
                auto y = std::dynamic_pointer_cast<ZETextCell>(e.getCell(r, k));
                const std::string at =
                    std::to_string(records) + " records, cell " + std::to_string(r) + "," + std::to_string(k);
                EXPECT_EQ(x->strText, y->strText) << at;
                EXPECT_EQ(x->disable, y->disable) << at;
                EXPECT_EQ(x->click, y->click) << at;
                EXPECT_EQ(x->forecolor, y->forecolor) << at;
                EXPECT_EQ(x->backcolor, y->backcolor) << at;
                EXPECT_EQ(x->flagPos, y->flagPos) << at;
                EXPECT_EQ(x->superscript, y->superscript) << at;
                EXPECT_EQ(x->bbox(), y->bbox()) << at;
            }
        EXPECT_EQ(a.getCellExpress().size(), e.getCellExpress().size()) << "templates of dropped cells";
        EXPECT_EQ(a.getCellMapVariable().size(), e.getCellMapVariable().size());
    }

    auto three = build(R"(<table><tr><td>{$code}</td></tr></table>)", [](XTableView& t) {
        t.variablerow = true;
        t.groups = 3;
    });
    fill(*three->source, {"code"}, {{"a"}});
    three->table->dataCallback(*three->source, nullptr, 3);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(three->table->ruleColWidths()[i], 1 / 3.0f);

    auto twoRows = build(R"(<table><tr><td>{$code}</td></tr><tr><td>x</td></tr></table>)",
                         [](XTableView& t) { t.variablerow = true; });
    fill(*twoRows->source, {"code"}, {{"a"}, {"b"}, {"c"}});
    twoRows->table->dataCallback(*twoRows->source, nullptr, 3);
    EXPECT_EQ(twoRows->table->getRow(), 2) << "a two-row template is no variable-row template";
}

TEST(TableFillTest, TemplateSwitchAndQueryParameter) {
    auto b = build(R"(<table><tr><td>{$a}</td></tr></table>)");
    XTableView& t = *b->table;
    t.changeTemplateType("x");
    EXPECT_EQ(t.templatetype.value_or(""), "x");
    EXPECT_EQ(t.getRow(), 1);
    t.setHidden(true);
    EXPECT_FALSE(t.setSqlParameter());
    t.setHidden(false);
    EXPECT_TRUE(t.setSqlParameter());
}

}  // namespace
}  // namespace cells
