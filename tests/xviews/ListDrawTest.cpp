// The data list drawn headless in the light scheme 10: tree rows, frozen columns, direction arrows, the
// no-access glyph, the five mini-chart types, group rows and multi-column mode, probed by pixel and
// written as PNG.
#include <gtest/gtest.h>

#include <filesystem>

#include "../platform/ui/UiTestSupport.h"
#include "ListFixtures.h"
#include "platform/ui/HeadlessBackend.h"
#include "xviews/XListHeaderView.h"
#include "xviews/XListView.h"

namespace xviewstest {
namespace {

using platform::Rect;
using xviews::XListView;

// Builds small tables by hand, draws them in lists on a headless window and checks single pixels
// of the result. treeTable and groupTable supply rows whose order the tests rely on, because
// cell() finds a rectangle by column and row number and at() reads the pixel there. Reading pixels
// makes sense only after the window has been displayed, and cell() only after the header has
// positioned its columns.
constexpr int32_t kHidden = 0x20000;
// Marks the fields a group list shows; in groupTable the name and value carry it and the note
// doesn't.
constexpr int32_t kGroupShown = 0x800000;
// Capacity of the chart column in doubles. It sets the field width, 3 + 10 * 8 = 83 bytes, and the
// spacing used to find a bar.
constexpr int kSlots = 10;

// A mini-chart cell: graphic type, value count, then doubles (after a segment table for type 4).
std::vector<uint8_t> chart(uint8_t graphic, const std::vector<double>& values,
                           const std::vector<uint8_t>& segments = {}) {
    // The result must fit the 83-byte field, as TableBuilder::bytes cuts off the excess. The
    // segmented chart below takes 3 + 5 + 9 * 8 = 80 bytes, and without segments ten values fill
    // the field.
    std::vector<uint8_t> b;
    b.reserve(3 + segments.size() + values.size() * 8);
    b.push_back(graphic);
    // One byte holds the count, so at most 255 values can be described.
    b.push_back(static_cast<uint8_t>(values.size()));
    b.push_back(0);
    for (uint8_t s : segments) b.push_back(s);
    for (double v : values) {
        uint8_t raw[8];
        std::memcpy(raw, &v, 8);
        b.insert(b.end(), raw, raw + 8);
    }
    return b;
}

// One tree row. Children follow their parent at the next level: "Market" has expand state 1 and
// its two children listed after it, "Closed" has state 0 and five children that aren't in the
// table, and the childless rows have state 3.
struct Node {
    std::string code;
    uint8_t priceFlags;
    std::vector<uint8_t> chart;
    uint32_t level, children, expand;
};

// Six fields, of which the header is expected to show only code, price and chart. Content type 2
// makes the list treat the table as a tree.
std::shared_ptr<connection::ZHFCTableBasePacket> treeTable() {
    TableBuilder b({{"code", kKeyText, 16},
                    {"price", 66, 8, 0x3},
                    {"chart", 145, 3 + kSlots * 8, 0, 66 | (8 << 16)},
                    {"_level", 37 | kHidden, 4},
                    {"_num_children", 37, 4},
                    {"_expand_state", 37, 4}});
    // The tests address these by position: 1 and 2 carry the up and down arrows, 2 also the equal
    // values, 3 the bars, 4 both the no-access price and the pie, 5 the zero-sum pie. A row
    // inserted in between shifts the probes.
    const std::vector<Node> nodes = {
        {"Market", 0, {}, 1, 2, 1},
        {"Rising", 0x1 | 0x4, chart(0, {10, 10.5, 11, 10.8, 11.5, 12}), 2, 0, 3},
        {"Falling", 0x2 | 0x8, chart(0, {7, 7, 7, 7}), 2, 0, 3},
        {"Closed", 0, chart(1, {1, 3, 2, 5, 4, 6, 2}), 1, 5, 0},
        {"Hidden", 0xC, chart(2, {3, 1, 2, 4}), 1, 0, 3},
        {"ZeroPie", 0, chart(2, {0, 0, 0}), 1, 0, 3},
        {"Type3", 0, chart(3, {5, 6, 4, 7, 3, 8}), 1, 0, 3},
        {"Segments", 0, chart(4, {1, 2, 3, 2, 4, 5, 6, 5, 7}, {2, 3, 4, 0, 0}), 1, 0, 3},
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        b.row()
            .text(0, n.code)
            .value(1, 10.0 + static_cast<double>(i))
            .flag(1, n.priceFlags)
            .bytes(2, n.chart);
        // These are uint32_t, so value() writes exactly the four bytes of each field.
        b.value(3, n.level).value(4, n.children).value(5, n.expand);
    }
    auto t = b.build();
    t->tbContentType = 2;
    return t;
}

// Two groups with two and one members, under content type 4. Row 0 is a group and row 1 a data
// row, which is what the background check compares.
std::shared_ptr<connection::ZHFCTableBasePacket> groupTable() {
    TableBuilder b({{"name", kKeyText | kGroupShown, 16},
                    {"value", 66 | kGroupShown, 8},
                    {"note", kText, 8},
                    {"_level", 37 | kHidden, 4},
                    {"_num_children", 37, 4},
                    {"_expand_state", 37, 4}});
    struct G {
        const char* name;
        uint32_t level, children, expand;
    };
    const G rows[] = {
        {"银行", 1, 2, 1}, {"600000", 2, 0, 3}, {"600036", 2, 0, 3}, {"保险", 1, 1, 1}, {"601318", 2, 0, 3}};
    double v = 1;
    // v is a double, so v++ fills the 8-byte value field; the note stays zeroed.
    for (const G& g : rows)
        b.row().text(0, g.name).value(1, v++).value(3, g.level).value(4, g.children).value(5, g.expand);
    auto t = b.build();
    t->tbContentType = 4;
    return t;
}

class ListDraw : public platform::testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // The application's colours are shared by all lists, so each test sets them again before
        // it makes one.
        xviews::ListColorSchemeDefaults(10, nullptr);
        xviews::SDBColorSchemeDefaults(10, nullptr);
        window = makeWindow(Rect(0, 0, 640, 600));
    }
    std::shared_ptr<XListView> place(const Rect& frame,
                                     std::shared_ptr<connection::ZHFCTableBasePacket> table) {
        // The list is in the window and has its frame before it receives the table.
        auto list = std::make_shared<XListView>();
        window->contentView()->addSubview(list);
        list->setFrame(frame);
        list->setTbDataPacket(table);
        return list;
    }
    platform::Color at(const std::shared_ptr<XListView>& list, double x, double y) {
        // A null target converts to window coordinates. The cast then drops the fraction, so 100.5
        // reads pixel 100.
        const platform::Point p = list->convertPointToView({x, y}, nullptr);
        return window->backingBitmap().colorAt(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    // The cell rectangle of a shown column in a row, in the list's coordinates.
    Rect cell(const std::shared_ptr<XListView>& list, int64_t column, int64_t row) {
        auto p = list->headerView()->getHeaderPacketAtIndex(column);
        // Rows are 22 points high and counted from the top of the visible list. The last point of
        // the width is left out for the column line: x 100 and width 150 give 100 to 249, with the
        // line just beyond maxX.
        return Rect(static_cast<double>(p->x), list->rectList().y() + 22.0 * static_cast<double>(row),
                    p->width - 1, 22);
    }
    std::shared_ptr<platform::Window> window;
};

// A red stroke one point wide falls on two pixel rows half each: red stays, the others drop.
bool reddish(const platform::Color& c) {
    // Half red over white gives about (1, 0.5, 0.5), which passes; white and grey don't.
    return c.red() > 0.9 && c.green() < 0.8 && c.blue() < 0.8;
}

// Compares channel by channel on a scale of 0 to 1; the default tolerance allows about 15 of 255
// levels.
bool near(const platform::Color& c, uint32_t rgb, double tolerance = 0.06) {
    const double r = (rgb >> 16 & 0xFF) / 255.0, g = (rgb >> 8 & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
    return std::abs(c.red() - r) < tolerance && std::abs(c.green() - g) < tolerance &&
           std::abs(c.blue() - b) < tolerance;
}

// Three lists share the window and one display: the tree on top, the groups in the middle and the
// multi-column list below. All layout changes come before that display, since the probes read its
// bitmap.
TEST_F(ListDraw, TreeFrozenArrowsGlyphAndMiniChartsInTheLightScheme) {
    auto tree = place(Rect(0, 0, 640, 230), treeTable());
    tree->lockColumn = 1;
    tree->listStyleMask |= XListView::kDrawLockSplit | XListView::kDrawVSplit | XListView::kDrawHSplit;
    auto* header = tree->headerView();
    ASSERT_EQ(header->getTbFieldCount(), 3) << "the hidden tree fields are not shown";
    header->getHeaderPacketAtIndex(1)->width = 120;
    header->getHeaderPacketAtIndex(2)->width = 200;
    // The widths were written straight into the packets; this moves the columns after them, whose
    // x cell() reads.
    header->calcHeaderCellPosition();
    auto groups = place(Rect(0, 240, 640, 150), groupTable());
    ASSERT_EQ(groups->useGroupList, 1);
    ASSERT_EQ(groups->headerView()->getTbFieldCount(), 2) << "a group list shows its marked fields";
    TableBuilder flow({{"code", kKeyText, 12}, {"price", 66, 8}});
    for (int i = 0; i < 30; ++i) flow.row().text(0, "R" + std::to_string(i)).value(1, i * 1.5);
    auto multi = place(Rect(0, 400, 640, 200), flow.build());
    // The whole mode field is cleared first, so no bit of the former mode mixes with the new one.
    multi->listStyleMask =
        (multi->listStyleMask & ~XListView::kMultifidColumnsMask) | XListView::kMultifidColumns;
    // Two columns of 100 make a group 200 points wide, so the 640-point list has room for three.
    for (int i = 0; i < 2; ++i) multi->headerView()->getHeaderPacketAtIndex(i)->width = 100;
    multi->reflashListView();
    window->display();
    const auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "xlist.png";
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(platform::HeadlessBackend::snapshot(*window, out));

    const auto& colors = xviews::applicationListColor();
    EXPECT_EQ(colors.listBackground1, 0xFFFFFFFF) << "scheme 10 is light";
    // Tree: the open node's triangle (grey) in the first column's square.
    const Rect tri = tree->getTreeNodeTriangleAtRow(0, nullptr, nullptr, nullptr);
    // The probe lies 11 - 5.6 + 4 = 9.4 points below the top of the square, on its vertical middle
    // line.
    EXPECT_TRUE(near(at(tree, tri.x() + tri.width() / 2, tri.y() + 11 - 0.4 * 14 + 4), 0x808080, 0.1))
        << "a downward triangle under the open node";
    // Frozen column edge.
    const Rect code = cell(tree, 0, 0);
    EXPECT_TRUE(near(at(tree, code.maxX() + 0.5, code.y() + 5), 0xA0A0A0, 0.08))
        << "the frozen columns' line";
    // Arrows: up in red (up colour), down in green, beside the price text.
    const Rect up = cell(tree, 1, 1), down = cell(tree, 1, 2);
    // With the price column 120 wide the cell is 119, and this comes to x + 2 + 102 + 1 + 4.5, or
    // 109.5 points from the cell's left edge.
    const double arrowX = up.x() + 2 + (up.width() - 4 - (22 / 2.0 + 2)) + 1 + (22 / 2.0 - 2) / 2;
    EXPECT_TRUE(near(at(tree, arrowX, up.y() + 14), 0xFF0000, 0.1)) << "up arrow";
    EXPECT_TRUE(near(at(tree, arrowX, down.y() + 8), 0x00A000, 0.1)) << "down arrow";
    // No access: the grey pill with its bar, nothing else.
    const Rect hidden = cell(tree, 1, 4);
    EXPECT_TRUE(near(at(tree, hidden.midX(), hidden.y() + 4 + 7.5), 0xAAAAAA, 0.1)) << "the no-access bar";
    // Mini charts: equal values give one red line through the middle; a zero-sum pie a red circle.
    const Rect flat = cell(tree, 2, 2);
    // The stroke lies between two pixel rows, so red in either one will do.
    EXPECT_TRUE(reddish(at(tree, flat.x() + 10, flat.y() + 11)) ||
                reddish(at(tree, flat.x() + 10, flat.y() + 10)))
        << "equal values";
    const Rect zero = cell(tree, 2, 5);
    EXPECT_TRUE(reddish(at(tree, zero.midX(), zero.y() + 3)) || reddish(at(tree, zero.midX(), zero.y() + 2)))
        << "zero-sum pie circle";
    const Rect pie = cell(tree, 2, 4);
    // Only asks for something other than white, which leaves the slice colours open.
    EXPECT_FALSE(near(at(tree, pie.midX(), pie.midY()), 0xFFFFFF)) << "a pie fills its disc";
    const Rect bars = cell(tree, 2, 3);
    // Slots divide the inner width by capacity, not by the seven values: (199 - 4) / 10 = 19.5.
    // Five slots end 97.5 points past the inner edge, and two points back lands in the fifth bar,
    // near its foot.
    EXPECT_TRUE(
        near(at(tree, bars.x() + 2 + 5 * (bars.width() - 4) / kSlots - 2, bars.maxY() - 4), 0xFF0000, 0.15))
        << "bars in the up colour";
    // Group rows take the application's group background across the row.
    EXPECT_TRUE(near(at(groups, 600, groups->rectList().y() + 3), 0xE6E6E6, 0.03));
    EXPECT_FALSE(near(at(groups, 600, groups->rectList().y() + 22 + 3), 0xE6E6E6, 0.03)) << "a data row";
    // Multi-column mode: groups of rows side by side, separated by a line.
    EXPECT_GE(multi->headerView()->multiColumns, 3);
    // 176 / 22 = 8 rows, so three groups make a page of 24 of the 30 rows.
    EXPECT_EQ(multi->pageRows(), 8 * multi->headerView()->multiColumns) << "176 points hold 8 rows per group";
    EXPECT_TRUE(near(at(multi, 200.5 - 0.5, multi->rectList().y() + 30), 0xA0A0A0, 0.08)) << "the group line";
}

// The table from quotes() has no change counters. Even with a change colour mode set, the price
// cell must keep its plain white background.
TEST_F(ListDraw, WithoutChangeCountersNoCellIsMarked) {
    auto table = quotes(3);
    auto list = place(Rect(0, 0, 400, 120), table);
    list->sdbColor.changeColorMode = 2;
    list->useSystemColorScheme = false;
    list->listColor = xviews::applicationListColor();
    // Refills the list's own colours from the scheme; the mode set above has to survive that, as
    // the next check confirms.
    xviews::SDBColorSchemeDefaults(10, &list->sdbColor);
    EXPECT_EQ(list->sdbColor.changeColorMode, 2);
    window->display();
    const Rect price = cell(list, 2, 0);
    EXPECT_TRUE(near(at(list, price.x() + 3, price.y() + 2), 0xFFFFFF, 0.02));
}

// A column scrolled under the frozen one is covered by the frozen cells; without scrolling nothing lies
// beneath them.
TEST_F(ListDraw, AColumnScrolledUnderTheFrozenOneIsCoveredByIt) {
    TableBuilder b({{"code", kKeyText, 16}, {"name", kText, 32}, {"note", kText, 32}});
    // The frozen code is empty, so dark pixels found in its cell can only come from the long name
    // beneath.
    b.row().text(0, "").text(1, "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM").text(2, "n");
    auto list = place(Rect(0, 0, 300, 100), b.build());
    list->lockColumn = 1;
    auto* header = list->headerView();
    header->getHeaderPacketAtIndex(0)->width = 100;
    header->getHeaderPacketAtIndex(1)->width = 150;
    header->getHeaderPacketAtIndex(2)->width = 150;
    // Scrolls to the given offset, redraws and counts the dark pixels inside the frozen cell. The
    // margins keep the border lines out of the count.
    auto frozenInk = [&](int64_t offsetX) {
        header->offsetX = offsetX;
        header->calcHeaderCellPosition();
        // The offset was assigned directly, so the list is marked dirty for displayIfNeeded to
        // draw it again.
        list->setNeedsDisplay(true);
        window->displayIfNeeded();
        const Rect code = cell(list, 0, 0);
        int dark = 0;
        for (double x = code.x() + 4; x < code.maxX() - 2; x += 1)
            for (double y = code.y() + 4; y < code.maxY() - 4; y += 1) dark += at(list, x, y).red() < 0.5;
        return dark;
    };
    // The unscrolled count shows that the cell has no ink of its own.
    EXPECT_EQ(frozenInk(0), 0);
    const int scrolled = frozenInk(-60);
    // At -60 the name column moves from 100 to 40 and lies under the frozen one. Without that
    // overlap the zero below would prove nothing.
    ASSERT_LT(cell(list, 1, 0).x(), 90) << "the name column does not reach under the frozen one";
    EXPECT_EQ(scrolled, 0) << "the scrolled name shows through the frozen cell";
}

}  // namespace
}  // namespace xviewstest
