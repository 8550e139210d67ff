// The header's item tree, row heights and five layouts, and the header item's geometry and drawing.
#include <gtest/gtest.h>

#include "list/ZEListHeaderItem.h"
#include "list/ZEUIListHeaderView.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/list/ListTestKit.h"
#include "widgets/ZEWStyleSheet.h"

namespace listtest {
namespace {

using list::ZEUIListHeaderView;
using platform::Rect;

// Looks at top items only, so a group counts once, with the summed width of its visible leaves.
std::vector<int64_t> topWidths(ZEUIListHeaderView& h) {
    std::vector<int64_t> out;
    for (const auto& i : h.listHeaderTopItems) out.push_back(i->width());
    return out;
}
std::vector<int64_t> topXs(ZEUIListHeaderView& h) {
    std::vector<int64_t> out;
    for (const auto& i : h.listHeaderTopItems) out.push_back(i->x);
    return out;
}

// A header without a list or columns. The last visible leaf is 0 here, not the -1 that cutItem and
// selectItem use for none, so it cannot serve to tell whether there are any columns.
TEST(HeaderLayout, ANewHeader) {
    ZEUIListHeaderView h;
    EXPECT_EQ(h.tagname().value_or(""), "header");
    EXPECT_EQ(h.groups(), 1);
    EXPECT_EQ(h.cutItem, -1);
    EXPECT_EQ(h.selectItem, -1);
    EXPECT_EQ(h.fontsize(), 14);
    EXPECT_EQ(h.headrowheight(), 23);
    EXPECT_EQ(h.getLastVisibleLeafitem(), 0);
}

TEST(HeaderLayout, RowsTakeTheirTallestRequest) {
    auto plain = makeList(R"(<listview><Field name="a" width="50"/><Field name="b" width="50"/></listview>)",
                          {400, 200});
    auto h = plain->headerView();
    EXPECT_EQ(h->rowHeights, (std::vector<int64_t>{26}));
    for (const auto& i : h->listHeaderTopItems) {
        EXPECT_EQ(i->y, 0);
        EXPECT_EQ(i->height, 26);
    }
    EXPECT_EQ(plain->headerframe().size.height, 26);

    auto grouped = makeList(
        R"(<listview><Field name="g" caption="G" height="30"><Field name="g1" width="40" height="20"/>
        <Field name="g2" width="60" height="20"/></Field><Field name="c" width="70"/></listview>)",
        {400, 200});
    h = grouped->headerView();
    // One entry per level of the tree, each the tallest request on that level: the group asks for
    // 30, its leaves for 20. Field c asks for nothing and does not raise either row.
    EXPECT_EQ(h->rowHeights, (std::vector<int64_t>{30, 20}));
    const auto& g = h->listHeaderTopItems[0];
    EXPECT_EQ(g->height, 30);
    EXPECT_EQ(g->width(), 100) << "a group is as wide as its visible leaves";
    // The child's place follows from its neighbours: y is the height of the group's row, 30, and x
    // is the width of g1, 40.
    EXPECT_EQ(g->childHeaderItems[1]->y, 30);
    EXPECT_EQ(g->childHeaderItems[1]->height, 20);
    EXPECT_EQ(g->childHeaderItems[1]->x, 40);
    // A top column without children spans every row, 30 + 20 = 50, so its bottom edge lines up
    // with that of the leaves beside it.
    EXPECT_EQ(h->listHeaderTopItems[1]->height, 50);
    EXPECT_EQ(h->listHeaderTopItems[1]->y, 0);
}

TEST(HeaderLayout, HiddenColumnsHaveNoItems) {
    auto l = makeList(R"(<listview><Field name="a" width="10" hidden="YES"/><Field name="g" hidden="YES">
        <Field name="g1" width="20"/><Field name="g2" width="30"/></Field><Field name="b" width="40"/></listview>)",
                      {400, 200});
    auto h = l->headerView();
    ASSERT_EQ(h->listHeaderTopItems.size(), 3u) << "the sub-fields of a hidden group become top items";
    // Counts the leaf columns a, g1, g2 and b, hidden ones included. The items above are the
    // visible part only, so the two sizes must not be used for one another.
    EXPECT_EQ(h->columns()->size(), 4u);
    EXPECT_EQ(h->indexWithColumn(h->columnWithName("a")), -1);
    // The index runs over the visible items g1, g2, b, which puts g2 at 1; the hidden a gives -1.
    // The lookup by name ignores case.
    EXPECT_EQ(h->indexWithColumn(h->columnWithName("G2")), 1);
}

TEST(HeaderLayout, ProportionalWidthsFillTheWidth) {
    auto l =
        makeList(R"(<listview proportionwidth="YES"><Field name="a" width="1"/><Field name="b" width="1"/>
        <Field name="c" width="1"/></listview>)",
                 {100, 200});
    // A third of 100 is 33 in whole points, which leaves 1 over. The last column takes it, 100 -
    // 66 = 34, so the columns end exactly at the list's edge.
    EXPECT_EQ(topWidths(*l->headerView()), (std::vector<int64_t>{33, 33, 34}));
    EXPECT_EQ(topXs(*l->headerView()), (std::vector<int64_t>{0, 33, 66}));
}

TEST(HeaderLayout, GroupLayoutsCountTheirGroups) {
    const std::string three =
        R"(<Field name="a" width="100"/><Field name="b" width="100"/><Field name="c" width="100"/>)";
    // Three columns of 100 make a group 300 wide. With groupcolumn, 1250 holds 4 whole groups, and
    // each is stretched to 1250 / 4 = 312. With lockgroups="2" the count stays 2 and half the
    // width is 625, where three equal whole-point columns of 208 make 624. With grouprow the group
    // keeps its 300, and pageGroups is one more than the groups needed to cover the width: 1000
    // needs 4 and gives 5, 900 needs 3 and gives 4.
    struct Case {
        std::string attrs;
        double width;
        int64_t groups, pageGroups, listWidth;
    } cases[] = {
        {R"(type="groupcolumn")", 1000, 3, 3, 333},
        {R"(type="groupcolumn")", 1250, 4, 4, 312},
        {R"(type="groupcolumn" lockgroups="2")", 1250, 2, 2, 624},
        {R"(type="grouprow")", 1000, 1, 5, 300},
        {R"(type="grouprow")", 900, 1, 4, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs + " " + std::to_string(c.width));
        auto l = makeList("<listview " + c.attrs + ">" + three + "</listview>", {c.width, 300});
        auto h = l->headerView();
        EXPECT_EQ(h->pageGroups(), c.pageGroups);
        EXPECT_EQ(h->listWidth, c.listWidth);
        // For grouprow the number of groups depends on the rows, which the next test covers, so
        // the groups value of those cases is not compared.
        if (l->type->isGroupColumn()) {
            EXPECT_EQ(h->groups(), c.groups);
        }
    }
    auto l = makeList(R"(<listview type="groupcolumn">)" + three + "</listview>", {1000, 300});
    // Each group gets 333 of the 1000 points, shared equally by its three columns: 333 / 3 = 111.
    EXPECT_EQ(topWidths(*l->headerView()), (std::vector<int64_t>{111, 111, 111}));
}

TEST(HeaderLayout, GroupRowsCountRowGroups) {
    // A body of 230 points under the 26-point header: 10 rows of 23 per group.
    for (auto [rows, groups] : {std::pair<int64_t, int64_t>{25, 3}, {0, 1}}) {
        // 25 rows at 10 per group fill two groups and start a third. With no rows there is still
        // one group, so the header keeps its columns.
        auto l = makeList(R"(<listview type="grouprow"><Field name="code" width="100"/></listview>)",
                          {500, 256}, localRows(rows));
        EXPECT_EQ(l->groupRows(), 10);
        EXPECT_EQ(l->headerView()->groups(), groups) << rows;
    }
}

TEST(HeaderLayout, LockedColumnsStayWhileTheOthersScroll) {
    auto l = makeList(R"(<listview lockcolumns="1"><Field name="a" width="80"/><Field name="b" width="90"/>
        <Field name="c" width="100"/></listview>)",
                      {150, 200});
    auto h = l->headerView();
    // The columns take 270 points in a list 150 wide, so there is room to scroll by 50. The locked
    // a stays at 0, while b moves from 80 to 30 and c from 170 to 120.
    h->setOffsetX(-50);
    EXPECT_EQ(topXs(*h), (std::vector<int64_t>{0, 30, 120}));
    EXPECT_EQ(h->lockWidth, 80);
    // The index of the locked a; a header that has not been laid out has -1 here.
    EXPECT_EQ(h->cutItem, 0);
    h->setOffsetX(20);
    EXPECT_EQ(h->offsetX(), 0) << "a positive offset is taken back";
    EXPECT_EQ(topXs(*h), (std::vector<int64_t>{0, 80, 170}));
}

TEST(HeaderLayout, VerticalStacksOneRowPerLeaf) {
    const char* xml = R"(<listview><Field name="g" width="60"><Field name="g1"/><Field name="g2"/></Field>
        <Field name="h" width="60"><Field name="h1"/></Field></listview>)";
    auto l = makeList(xml, {300, 300});
    auto h = l->headerView();
    // makeList has already laid the header out horizontally, so the columns are read again in the
    // new mode and flashLayout is called before the positions are checked.
    h->isvertical = true;
    auto doc = parse(xml);
    h->columnsFromXml(doc.root());
    h->setHeadrowheight(20);
    h->flashLayout();
    const auto& g = h->listHeaderTopItems[0];
    const auto& k = h->listHeaderTopItems[1];
    EXPECT_EQ(std::make_pair(g->x, g->y), std::make_pair(int64_t(0), int64_t(0)));
    // Children stand to the right of their group, at its width of 60, and the first one shares its
    // y. Each leaf takes one row of 20, so g2 is at 20.
    EXPECT_EQ(std::make_pair(g->childHeaderItems[0]->x, g->childHeaderItems[0]->y),
              std::make_pair(int64_t(60), int64_t(0)));
    EXPECT_EQ(std::make_pair(g->childHeaderItems[1]->x, g->childHeaderItems[1]->y),
              std::make_pair(int64_t(60), int64_t(20)));
    // The second group starts below both leaves of the first, 2 * 20 = 40.
    EXPECT_EQ(std::make_pair(k->x, k->y), std::make_pair(int64_t(0), int64_t(40)));
    EXPECT_EQ(std::make_pair(k->childHeaderItems[0]->x, k->childHeaderItems[0]->y),
              std::make_pair(int64_t(60), int64_t(40)));
}

// These three layouts share out the width in proportion to the column widths, or count how many
// groups fit, and a sum of 0 can serve for neither. The list has 50 rows, so the -1 from the
// lookups comes from the missing width and not from an empty list.
TEST(HeaderLayout, WidthsThatSumToNothingLayOutNothing) {
    for (const char* attrs : {R"(type="groupcolumn")", R"(type="grouprow")", R"(proportionwidth="YES")"}) {
        SCOPED_TRACE(attrs);
        auto l = makeList(std::string("<listview ") + attrs + R"(><Field name="code" width="0"/></listview>)",
                          {300, 200}, localRows(50));
        EXPECT_EQ(l->headerView()->listWidth, 0);
        EXPECT_EQ(l->rowNumberAtPoint({10, 60}), -1);
        EXPECT_EQ(l->colNumberAtPoint({10, 60}), -1);
    }
}

// The two large widths are one below the greatest int64_t, so adding them as they stand would
// overflow. Each is cut to 1,000,000 first, and the sum is 80 + 2 * 1,000,000 = 2,000,080.
TEST(HeaderLayout, HugeWidthsAreCappedSoSumsDoNotOverflow) {
    auto l = makeList(R"(<listview><Field name="a" width="80"/><Field name="b" width="9223372036854775806"/>)"
                      R"(<Field name="c" width="9223372036854775806"/></listview>)",
                      {300, 200}, localRows(5));
    EXPECT_EQ(topWidths(*l->headerView()), (std::vector<int64_t>{80, 1'000'000, 1'000'000}));
    EXPECT_EQ(l->headerView()->listWidth, 2'000'080);
}

TEST(HeaderLayout, ColumnsAddedAndRemoved) {
    auto l = makeList(
        R"(<listview><Field name="a" width="10"/><Field name="g"><Field name="g1" width="5"/></Field></listview>)",
        {300, 200});
    auto h = l->headerView();
    // An index out of range is moved to the nearest end: -3 inserts at the front, and 99 below at
    // the back. The new column gets the width 80, as the call names none.
    auto c = h->insertColumnAtIndex(-3, "n", "N");
    EXPECT_EQ(h->listHeaderTopItems[0]->column, c);
    EXPECT_EQ(c->width, 80);
    EXPECT_EQ(c->initWidth, 80);
    auto d = h->insertColumnAtIndex(99, "m", "M");
    EXPECT_EQ(h->listHeaderTopItems.back()->column, d);
    // A name that is already taken, compared without regard to case, returns the existing column
    // and inserts nothing. The top items stay n, a, g and m.
    EXPECT_EQ(h->insertColumnAtIndex(1, "A", "again"), h->columnWithName("a"));
    EXPECT_EQ(h->listHeaderTopItems.size(), 4u);
    // The result tells whether the column was found, not whether a top item went away: g1 lies
    // inside g, so its column is gone while the four top items remain.
    EXPECT_TRUE(h->removeColumnWithName("g1"));
    EXPECT_FALSE(h->columnWithName("g1"));
    EXPECT_EQ(h->listHeaderTopItems.size(), 4u) << "only top items are searched";
    EXPECT_FALSE(h->removeColumnWithName(""));
    EXPECT_FALSE(h->removeColumnWithName("nothing"));
}

// ---- items

TEST(HeaderItem, DefaultsAndGeometry) {
    auto header = std::make_shared<ZEUIListHeaderView>();
    auto column = std::make_shared<list::ZEColumn>();
    list::ZEListHeaderItem item(column, header);
    EXPECT_EQ(item.height, 10);
    EXPECT_EQ(std::make_tuple(item.paddingleft, item.paddingtop, item.paddingright, item.paddingbottom),
              std::make_tuple(6, 1, 6, 1));
    EXPECT_TRUE(item.alignCenter);
    auto fit = item.getFitArea();
    // The height is the top and bottom padding alone, 1 + 1. The width holds the side paddings, 6
    // + 6, and 10 more.
    EXPECT_EQ(std::make_pair(fit.width, fit.height), std::make_pair(22.0, 2.0));

    column->width = 80;
    item.x = 100;
    item.height = 24;
    // The item's right edge is at 100 + 80 = 180, so the line stands at 179. In the top row it is
    // inset by 3 at both ends, 24 - 6 = 18; further down, at y = 24, only the bottom inset
    // remains, which leaves 21. Passing false gives an area 3 wide over the item's full height.
    EXPECT_EQ(item.getSeparaotrCursorArea(true), (Rect{{179, 3}, {1, 18}}));
    EXPECT_EQ(item.getSeparaotrCursorArea(false), (Rect{{179, 0}, {3, 24}}));
    item.y = 24;
    EXPECT_EQ(item.getSeparaotrCursorArea(true), (Rect{{179, 24}, {1, 21}}));
    item.y = 0;
    item.childHeaderItems.push_back(
        std::make_shared<list::ZEListHeaderItem>(std::make_shared<list::ZEColumn>(), header));
    EXPECT_EQ(item.getSeparaotrCursorArea(true), (Rect{{179, 3}, {1, 24}}));
}

// True if something other than text was drawn wholly inside r. A background that covers the whole
// item reaches beyond r and so does not pass for a mark.
bool drewIn(const platform::RecordingContext& ctx, const Rect& r) {
    for (const auto& call : ctx.calls())
        if (call.kind != platform::DrawCall::Kind::kText && call.bounds.intersects(r) &&
            r.contains(call.bounds))
            return true;
    return false;
}

TEST(HeaderItem, SortAndExpandMarks) {
    auto sheet = widgets::ZEWStyleSheet::create();
    sheet->loadFrameStyleWithText(
        R"(<wsstyle><icon.sortup><type>add</type><forecolor>#FF0000</forecolor></icon.sortup>
        <icon.sortdown><type>subtract</type><forecolor>#FF0000</forecolor></icon.sortdown>
        <icon.treenode_add><type>add</type><forecolor>#00FF00</forecolor></icon.treenode_add></wsstyle>)",
        "marks_wss.xml", false);
    auto l = makeList(R"(<listview multilevel="YES"><Field name="a" caption="A" width="80" subItems="2"/>
        <Field name="b" caption="B" width="80"/></listview>)",
                      {300, 200});
    auto h = l->headerView();
    auto expandable = h->listHeaderTopItems[0];
    auto plain = h->listHeaderTopItems[1];
    // The marks come from the style sheet, so it has to be applied before the items are drawn.
    for (const auto& item : h->listHeaderTopItems) item->applyStyle(sheet);
    struct Case {
        int8_t sort;
        bool separator, mark;
    } cases[] = {{-1, true, true}, {1, false, true}, {0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.sort));
        // A fresh context for each case, so that a mark drawn for an earlier one cannot satisfy
        // this check.
        platform::RecordingContext ctx({400, 100});
        platform::GraphicsContext::Scope scope(ctx);
        plain->sorttype = c.sort;
        plain->draw(10, false, true, c.separator);
        // The mark's box starts 12 points before the item's right edge, and 1 more when a
        // separator is drawn. With the item at x = 80 and drawn with an offset of 10, that is 157
        // with the separator and 158 without. The 6-point height is centred in the 26-point row,
        // at y = 10.
        const double left = 10 + plain->x + 80 - 12 - (c.separator ? 1 : 0);
        EXPECT_EQ(drewIn(ctx, Rect{{left, (26 - 6) * 0.5}, {8, 6}}), c.mark);
    }
    platform::RecordingContext ctx({400, 100});
    platform::GraphicsContext::Scope scope(ctx);
    expandable->draw(0, false, true, true);
    // Read after draw. The box starts at the left padding of 6 and at y = 1 + 7 = 8 and is 12
    // points square, so the point 10, 10 tested below lies inside it. The other column has no
    // subItems, and the same point does not hit there.
    EXPECT_EQ(expandable->rectLevel(), (Rect{{6, 1 + (26 - 12) / 2}, {12, 12}}));
    EXPECT_TRUE(drewIn(ctx, expandable->rectLevel())) << "a collapsed column shows its add mark";
    EXPECT_TRUE(expandable->ptInExpand({10, 10}));
    EXPECT_FALSE(plain->ptInExpand({10, 10}));
}

}  // namespace
}  // namespace listtest
