// The designer's "Table View" object: dropped from the library onto the canvas it shows the sample
// table in a scroll view, draws its group rows, row texts, header titles and data cells in their
// looks, scrolls both ways, and selecting it shows the page with only the order and name rows.
#include <gtest/gtest.h>

#include "designer/ZEUIDesignObjectTableViewProperty.h"
#include "designer/ZEUIWorkToolBox.h"
#include "frame/ZEUITipInfoView.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"
#include "tests/designer/DesignerKit.h"

namespace {

using namespace designer_test;
using designer::ZEUIWorkToolBox;
using designer::ZEUIWorkToolBoxCell;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGroupFill = 0xFFFFEBEBu;   // sRGB (0.92, 0.92, 1.0)
constexpr uint32_t kGroupFrame = 0xFFFFA8A8u;  // sRGB (0.66, 0.66, 1.0)

// Dark (text) pixels in a rectangle of a bitmap.
int darkPixels(const platform::Bitmap& bmp, Rect r) {
    int n = 0;
    for (int y = static_cast<int>(r.y()); y < static_cast<int>(r.maxY()); ++y)
        for (int x = static_cast<int>(r.x()); x < static_cast<int>(r.maxX()); ++x) {
            const uint32_t p = bmp.pixel(x, y);
            n += (p & 0xFF) < 96 && ((p >> 8) & 0xFF) < 96 && ((p >> 16) & 0xFF) < 96;
        }
    return n;
}

// The table's first rows drawn alone, as the scroll view draws them.
std::unique_ptr<platform::Bitmap> firstRows(controls::ZEUITableView& table, int rows) {
    const Rect r{0, 0, table.bounds().width(), table.headerHeight + rows * table.rowHeight};
    auto bmp = std::make_unique<platform::Bitmap>(static_cast<int>(r.width()), static_cast<int>(r.height()));
    bmp->fill(platform::Color::whiteColor());
    platform::GraphicsContext ctx(*bmp);
    table.displayRectIgnoringOpacity(r, ctx);
    return bmp;
}

TEST(DesignerSampleTable, TheDataCellDrawsItsTextOnGreenOrAHyphenLineWhenEmpty) {
    const struct {
        const char* txt;
        bool green, hyphens;
    } cases[] = {{"", false, true}, {"cell base", true, false}};
    for (const auto& c : cases) {
        platform::Bitmap bmp(120, 20);
        bmp.fill(platform::Color::whiteColor());
        platform::GraphicsContext ctx(bmp);
        platform::GraphicsContext::Scope scope(ctx);
        platform::View host;
        ZEUIWorkToolBoxCell cell;
        cell.setTxt(c.txt);
        cell.drawWithFrame({0, 0, 120, 20}, host);
        // A green corner where the cell fills; the hyphen line is a run of dark pixels across the middle.
        EXPECT_EQ(bmp.pixel(118, 1) != kWhite, c.green) << c.txt;
        // Runs of columns with dark pixels: one per hyphen.
        int runs = 0;
        bool inRun = false;
        for (int x = 0; x < 120; ++x) {
            const bool dark = darkPixels(bmp, {double(x), 0, 1, 20}) > 0;
            runs += dark && !inRun;
            inRun = dark;
        }
        if (c.hyphens) EXPECT_EQ(runs, 12);
        else EXPECT_GT(runs, 0);
        EXPECT_EQ(cell.txt(), c.txt);
    }
}

TEST(DesignerSampleTable, TheRowViewDrawsItsImageInTheSquareTwentyFourPointsBeforeTheText) {
    platform::Bitmap red(20, 20);
    red.fill(platform::Color::redColor());
    const struct {
        bool group;
        int imageX;  // the text's x - 24; a group row's square lies left of the view
    } cases[] = {{false, 6}, {true, -22}};
    for (const auto& c : cases) {
        platform::Bitmap bmp(200, 20);
        bmp.fill(platform::Color::whiteColor());
        platform::GraphicsContext ctx(bmp);
        platform::GraphicsContext::Scope scope(ctx);
        designer::ZEUIWorkToolBoxCellView view;
        view.setFrame(Rect{0, 0, 200, 20});
        view.setIsGroupRow(c.group);
        view.setImage(platform::Image::fromBitmap(red));
        view.drawRect(view.bounds());
        for (int x : {4, 6, 25, 26, 40}) {
            const bool inside = x >= c.imageX && x < c.imageX + 20;
            EXPECT_EQ(bmp.pixel(x, 10) == 0xFF0000FFu, inside) << c.group << " x " << x;
        }
    }
}

struct TableDesigner : InspectorDesigner {
    Packet packet;
    std::shared_ptr<ZEUIWorkToolBox> box;
    TableDesigner() {
        packet = dropped("Table View", {160, 220});
        box = packet ? std::dynamic_pointer_cast<ZEUIWorkToolBox>(packet->object()) : nullptr;
    }
};

TEST(DesignerSampleTable, ADroppedTableShowsThreeColumnsOfTwentyPointRowsAndItsOwnPage) {
    TableDesigner d;
    ASSERT_TRUE(d.box);
    auto& table = *d.box->view();
    EXPECT_EQ(d.box->documentView(), d.box->view());
    const struct {
        const char *identifier, *title;
        double width;
    } columns[] = {{"order", "序号", 40}, {"name", "名称", 100}, {"description", "说明", 200}};
    ASSERT_EQ(table.tableColumns().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto& col = table.tableColumns()[i];
        EXPECT_EQ(col.identifier, columns[i].identifier);
        EXPECT_EQ(col.title, columns[i].title);
        EXPECT_EQ(col.width, columns[i].width);
        EXPECT_TRUE(std::dynamic_pointer_cast<designer::ZEUIWorkToolBoxFieldCell>(col.headerCell));
    }
    EXPECT_EQ(table.rowHeight, 20);
    EXPECT_EQ(table.rectOfRow(3).height(), 20);
    EXPECT_FALSE(table.allowsMultipleSelection);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZEUIWorkToolBoxCell>(table.cell));

    // The page: the base's two rows and nothing else.
    auto page = d.page<designer::ZEUIDesignObjectTableViewProperty>();
    ASSERT_TRUE(page);
    std::vector<std::string> keys;
    for (const auto& row : page->arrayProp()) keys.push_back(row->key);
    EXPECT_EQ(keys, (std::vector<std::string>{"ObjectOrder", "ObjectName"}));
    EXPECT_EQ(page->getStringValue("ObjectName").value_or(""), d.packet->stringObjectName.value_or(""));
    d.render("designer-pages/sample-table-dropped.png");

    // Both scrollers, and the table larger than the view both ways: it scrolls either way.
    ASSERT_TRUE(d.box->hasVerticalScroller() && d.box->hasHorizontalScroller());
    const Rect visible = d.box->documentVisibleRect();
    EXPECT_GT(table.frame().width(), visible.width());
    EXPECT_GT(table.frame().height(), visible.height());
    // The canvas lies over the designed views; once the panel runs, the wheel and clicks reach the table.
    d.panel->doRun();
    const Point middle = d.inWindow(*d.box, {d.box->bounds().midX(), d.box->bounds().midY()});
    d.kit.backend().scroll(*d.window, middle, -60, -200);
    d.window->displayIfNeeded();
    const Rect scrolled = d.box->documentVisibleRect();
    EXPECT_GT(scrolled.x(), 0);
    EXPECT_GT(scrolled.y(), 0);
    d.render("designer-pages/sample-table-scrolled.png");
    // One row at a time; a group row is not selected.
    const auto clickRow = [&](int64_t row, uint32_t modifiers) {
        const Rect r = table.rectOfRow(row);
        d.kit.backend().click(*d.window, d.inWindow(table, {scrolled.x() + 20, r.midY()}), modifiers);
    };
    // The first group row below the top of the visible rows, and the two rows after it.
    const int64_t group = static_cast<int64_t>(scrolled.y() / table.rowHeight) / 5 * 5 + 5;
    clickRow(group + 1, 0);
    clickRow(group + 2, platform::kModifierCommand);
    EXPECT_EQ(table.selectedRowIndexes(), (std::set<int64_t>{group + 2}));
    clickRow(group, 0);
    EXPECT_EQ(table.selectedRowIndexes(), (std::set<int64_t>{group + 2}));
}

TEST(DesignerSampleTable, GroupRowsArePaleBlueFramedAndOtherRowsLeaveRoomForAnIcon) {
    TableDesigner d;
    ASSERT_TRUE(d.box);
    auto& table = *d.box->view();
    const auto bmp = firstRows(table, 3);
    const double h = table.headerHeight;
    // Row 0 is a group row: one view across the table, framed, text from x + 2.
    EXPECT_EQ(bmp->pixel(0, static_cast<int>(h + 10)), kGroupFrame);
    EXPECT_EQ(bmp->pixel(200, static_cast<int>(h)), kGroupFrame);
    EXPECT_EQ(bmp->pixel(1, static_cast<int>(h + 10)), kGroupFill);
    EXPECT_EQ(bmp->pixel(338, static_cast<int>(h + 10)), kGroupFill);
    EXPECT_GT(darkPixels(*bmp, {2, h, 14, 20}), 0);
    // Row 1 ("2", "test-名称,2", ...): nothing in the first 30 points of a cell, the text after them.
    const double y1 = h + 20;
    EXPECT_EQ(darkPixels(*bmp, {0, y1, 30, 20}), 0);
    EXPECT_GT(darkPixels(*bmp, {30, y1, 10, 20}), 0);
    EXPECT_EQ(darkPixels(*bmp, {40, y1, 30, 20}), 0);
    EXPECT_GT(darkPixels(*bmp, {70, y1, 40, 20}), 0);
    // The header titles are centred in their columns.
    EXPECT_GT(darkPixels(*bmp, {140 + 80, 0, 40, h}), 0);
    EXPECT_EQ(darkPixels(*bmp, {142, 0, 40, h}), 0);
    std::filesystem::create_directories(std::filesystem::path(HX_KIT_OUTPUT_DIR) / "designer-pages");
    EXPECT_TRUE(bmp->writePNG(std::filesystem::path(HX_KIT_OUTPUT_DIR) / "designer-pages/sample-table-rows.png"));
}

TEST(DesignerSampleTable, ACutTextShowsWholeInTheTipWhileThePointerRestsOnIt) {
    TableDesigner d;
    ASSERT_TRUE(d.box);
    auto& table = *d.box->view();
    EXPECT_TRUE(table.allowsExpansionToolTips);
    d.panel->doRun();
    // Wide enough for all three columns.
    d.box->setFrame(Rect(d.box->frame().origin, {360, 200}));
    d.window->layoutIfNeeded();
    d.window->displayIfNeeded();
    const Rect visible = d.box->documentVisibleRect();
    const double y = table.rectOfRow(1).midY();
    const auto hover = [&](double x) { d.kit.backend().moveMouse(*d.window, d.inWindow(table, {x, y})); };
    // "名称" is 100 wide: its text after the icon area does not fit; "说明" (200) and "序号" (the number) do.
    ASSERT_GE(visible.width(), 300);
    hover(visible.x() + 20);
    EXPECT_FALSE(table.shownExpansionTip()) << "the row number fits";
    hover(visible.x() + 90);
    ASSERT_TRUE(table.shownExpansionTip());
    EXPECT_EQ(table.shownExpansionTip()->text, "test-名称,2");
    EXPECT_EQ(table.shownExpansionTip()->rect, (Rect{40, table.rectOfRow(1).y(), 100, 20}));
    auto popover = frame::SharedTipPopover();
    ASSERT_TRUE(popover && popover->isShown());
    EXPECT_EQ(frame::SharedTipView()->tipInfo(), "test-名称,2");
    d.render("designer-pages/sample-table-expansion-tip.png");
    hover(visible.x() + 240);
    EXPECT_FALSE(table.shownExpansionTip()) << "the description fits";
    EXPECT_FALSE(popover->isShown());
    // Without the switch no tip shows.
    table.allowsExpansionToolTips = false;
    hover(visible.x() + 90);
    EXPECT_FALSE(table.shownExpansionTip());
}

}  // namespace
