// The designer's sample table: its own data-source answers, and in a scroll view of a window, its
// floating group rows, selection, column reordering and drops from injected events.
#include <gtest/gtest.h>

#include <filesystem>

#include "controls/ZEUITableView.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/DraggingSession.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace controls {
namespace {

using platform::Point;
using platform::Rect;

// Cell views of a class nobody registers: the table draws its texts itself.
std::shared_ptr<ZEUITableView> sampleTable() {
    auto table = std::make_shared<ZEUITableView>();
    table->cellViewClass = "UnregisteredSampleCellView";
    // The widths add up to the test window's 400, so the columns span x 0 to 60, 60 to 210 and 210
    // to 400. The header drags further down pick their x values from these spans, so a changed
    // width can send a drag to another column.
    table->addTableColumn("order", "order", 60);
    table->addTableColumn("name", "name", 150);
    table->addTableColumn("description", "description", 190);
    return table;
}

// The table is its own data source here, so these questions are asked directly, without a window
// or a scroll view.
TEST(SampleTableTest, AnswersItsOwnQuestions) {
    auto table = sampleTable();
    const auto& cols = table->tableColumns();
    EXPECT_EQ(table->numberOfRows(), 100);
    // Row indexes count from 0 and the texts from 1, so row 99 gives "test-description,100". Every
    // fifth row heads a group: row 95 belongs to group 95 / 5 + 1 = 20. A group row has an empty
    // object value, and its caption comes from viewText, here for column 0 as well as column 2.
    const struct {
        int64_t row;
        size_t column;
        const char* value;
        const char* view;
    } cases[] = {
        {0, 0, "", "第1分组，这一行是浮动的，站View Base下有效"},
        {95, 2, "", "第20分组，这一行是浮动的，站View Base下有效"},
        {1, 0, "2", "2"},
        {1, 1, "test-name,2", "test-name,2"},
        {99, 2, "test-description,100", "test-description,100"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table->objectValue(cols[c.column], c.row), c.value) << c.row;
        EXPECT_EQ(table->viewText(cols[c.column], c.row), c.view) << c.row;
    }
    // Adding the bool counts the group rows 0, 5, up to 95, which makes 100 / 5 = 20.
    int groups = 0;
    for (int64_t row = 0; row < 100; ++row) {
        EXPECT_EQ(table->isGroupRow(row), row % 5 == 0);
        EXPECT_EQ(table->shouldSelectRow(row), row % 5 != 0);
        EXPECT_EQ(table->heightOfRow(row), table->rowHeight);
        groups += table->isGroupRow(row);
    }
    EXPECT_EQ(groups, 20);
    // Row 3 is an ordinary row. The first column has a text for its data cell and the second has
    // none, which the result shows by testing false.
    EXPECT_EQ(table->dataCellText(cols[0], 3), "cell base");
    EXPECT_FALSE(table->dataCellText(cols[1], 3));
    EXPECT_EQ(table->pasteboardWriterForRow(6), "test-7");
    EXPECT_TRUE(table->writeRows({1, 2}));
    // validateDrop both answers and remembers: it returns 1, and the row and operation it was
    // given are what dropRow and dropOperation report next. It therefore has to run before those
    // two checks.
    EXPECT_EQ(table->validateDrop(12, 16), 1u);
    EXPECT_EQ(table->dropRow(), 12);
    EXPECT_EQ(table->dropOperation(), 16u);
    EXPECT_TRUE(table->acceptDrop(12, 1));
    EXPECT_TRUE(table->writableTypesForPasteboard().empty());
    EXPECT_EQ(table->pasteboardPropertyListForType("public.utf8-plain-text"), "public.utf8-plain-text");
    // A move is refused when either end is column 0, so nothing leaves the first place and nothing
    // takes it. Columns 1 and 2 may change places in both directions.
    const struct {
        int64_t from, to;
        bool allowed;
    } moves[] = {{0, 1, false}, {0, 2, false}, {1, 0, false}, {2, 0, false}, {1, 2, true}, {2, 1, true}};
    for (const auto& m : moves)
        EXPECT_EQ(table->shouldReorderColumn(m.from, m.to), m.allowed) << m.from << "->" << m.to;
    // No cell view class registered under the name: none is made.
    EXPECT_FALSE(table->makeCellView(cols[0], 1));
}

class SampleTableWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = platform::Window::create({0, 0, 400, 300});
        scroll = std::make_shared<platform::ScrollView>(Rect(0, 0, 400, 300));
        scroll->setHasVerticalScroller(true);
        table = sampleTable();
        scroll->setDocumentView(table);
        window->contentView()->addSubview(scroll);
        window->makeKeyAndOrderFront();
        window->display();
    }
    void TearDown() override { window->close(); }
    platform::HeadlessBackend& input() {
        // The cast is to a reference, so a backend of another kind throws std::bad_cast here
        // instead of handing back a null that a later call would trip over.
        return dynamic_cast<platform::HeadlessBackend&>(platform::Application::shared().backend());
    }
    // The middle of a row's cell in the first column, in window coordinates (no scrolling).
    Point rowPoint(int64_t row, double x = 100) const { return {x, table->rectOfRow(row).midY()}; }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ScrollView> scroll;
    std::shared_ptr<ZEUITableView> table;
};

TEST_F(SampleTableWindowTest, GroupRowsFloatAndCannotBeSelected) {
    // The four clicks build on one another. Row 1 becomes the selection, a click on group row 0
    // leaves it as it was rather than clearing it, a command click adds row 3, and a plain click
    // on row 2 replaces both.
    input().click(*window, rowPoint(1));
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<int64_t>{1}));
    input().click(*window, rowPoint(0));
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<int64_t>{1}));
    input().click(*window, rowPoint(3), platform::kModifierCommand);
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<int64_t>{1, 3}));
    input().click(*window, rowPoint(2));
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<int64_t>{2}));

    // Scrolled to the middle of the eighth group: its group row floats under the header.
    scroll->contentView()->scrollToPoint({0, table->rectOfRow(37).y() - table->headerHeight});
    scroll->reflectScrolledClipView(*scroll->contentView());
    window->display();
    EXPECT_EQ(table->floatingGroupRow(), 35);
    // The middle of the floating band, given in window coordinates because the band keeps its
    // place below the header while the rows scroll beneath it.
    const Point under{100, table->headerHeight + table->rowHeight / 2};
    // The bitmap holds what the last display() drew, so the scrolled table has to be displayed
    // before this read. The comparison is exact: a glyph touching this pixel would fail it.
    const platform::Color band = window->backingBitmap().colorAt(370, static_cast<int>(under.y));
    EXPECT_EQ(band, platform::Color::fromRGB255(226, 230, 236));
    // Row 37 lies beneath the band and can be selected. If the click went through to it, the
    // selection would become 37; keeping row 2 shows that the band takes the click.
    input().click(*window, under);
    EXPECT_EQ(table->selectedRowIndexes(), (std::set<int64_t>{2}));
    std::filesystem::create_directories(HX_TEST_OUTPUT_DIR);
    EXPECT_TRUE(platform::HeadlessBackend::snapshot(
        *window, std::filesystem::path(HX_TEST_OUTPUT_DIR) / "sample-table.png"));
    // At a group's own row nothing floats.
    scroll->contentView()->scrollToPoint({0, table->rectOfRow(40).y() - table->headerHeight});
    scroll->reflectScrolledClipView(*scroll->contentView());
    EXPECT_EQ(table->floatingGroupRow(), -1);
}

TEST_F(SampleTableWindowTest, TheFirstColumnStaysFirst) {
    const double headerY = table->headerHeight / 2;
    // Reads the identifiers from the table at the time of the call, so the same lambda serves
    // after every drag.
    auto order = [&] {
        std::vector<std::string> ids;
        for (const auto& c : table->tableColumns()) ids.push_back(c.identifier);
        return ids;
    };
    // The drags run on one table and their effects carry over. The first two leave the order
    // alone, so the third still finds "description" at x 300 and "name" at x 100. A case added
    // after it would start from the changed order.
    const struct {
        double fromX, toX;
        std::vector<std::string> after;
    } drags[] = {
        {30, 300, {"order", "name", "description"}},   // the first column
        {300, 30, {"order", "name", "description"}},   // onto the first place
        {300, 100, {"order", "description", "name"}},  // between the others
    };
    for (const auto& d : drags) {
        input().mouseDown(*window, {d.fromX, headerY});
        input().mouseDragged(*window, {d.toX, headerY});
        input().mouseUp(*window, {d.toX, headerY});
        EXPECT_EQ(order(), d.after) << d.fromX << "->" << d.toX;
    }
}

TEST_F(SampleTableWindowTest, AnyDropIsACopyAndChangesNoRow) {
    const auto before = table->viewText(table->tableColumns()[1], 7);
    // Rows 2, 4 and 7 are all ordinary rows. The press alone is not checked for a session; the
    // move to row 4 has to have started one, or the drop below would test nothing.
    input().mouseDown(*window, rowPoint(2));
    input().mouseDragged(*window, rowPoint(4));
    ASSERT_TRUE(platform::Application::shared().currentDraggingSession());
    input().mouseDragged(*window, rowPoint(7));
    input().mouseUp(*window, rowPoint(7));
    EXPECT_FALSE(platform::Application::shared().currentDraggingSession());
    // The drop was released in the middle of row 7, and that row is recorded as the target
    // although the rows themselves stay as they were.
    EXPECT_EQ(table->dropRow(), 7);
    EXPECT_EQ(table->numberOfRows(), 100);
    EXPECT_EQ(table->viewText(table->tableColumns()[1], 7), before);
}

// Stands in for the designer's cell view under a name of its own: fills its bounds, darker for a group row.
class FakeCellView : public platform::View {
    HX_OBJECT(platform::View)
    std::string text;
    bool group = false;
    // Borrowed, not owned: a test points it at its own local vector and must set it back to null
    // before that vector goes away. While it is null, drawing records nothing.
    static inline std::vector<std::string>* made = nullptr;
    void drawRect(const Rect&) override {
        auto* ctx = platform::GraphicsContext::current();
        ctx->setFillColor(group ? platform::Color::fromRGB255(0, 0, 120)
                                : platform::Color::fromRGB255(0, 120, 0));
        ctx->fillRect(bounds());
        if (made) made->push_back(text + (group ? "/group" : ""));
    }
};

// The table knows no C++ type for its cells, so text and group flag arrive through these method
// names. Renaming one here would cut the fake off from the values the table sends.
void declareFakeCellView(platform::ClassBuilder<FakeCellView>& c) {
    c.declare({
        c.method("setText:", [](FakeCellView& v, std::string t) { v.text = std::move(t); }),
        c.method("setIsGroupRow:", [](FakeCellView& v, bool on) { v.group = on; }),
    });
}

// Registered only by the test that uses it.
const platform::Class& FakeCellView::staticClass() {
    // The local static runs define once, on the first call, and later calls return the same class.
    static const platform::Class& cls =
        platform::ClassBuilder<FakeCellView>::define("FakeSampleCellView", &declareFakeCellView);
    return cls;
}
const platform::Class& FakeCellView::objectClass() const {
    return staticClass();
}

// Once the cell view class exists, the table draws every cell through it.
TEST_F(SampleTableWindowTest, DrawsThroughTheDesignersCellViewsOnceRegistered) {
    // Registration has to come before the table looks the class up by name, and that name must
    // match the one given to define.
    FakeCellView::staticClass();
    table->cellViewClass = "FakeSampleCellView";
    std::vector<std::string> made;
    FakeCellView::made = &made;
    platform::RecordingContext rec({400, 300});
    // The rectangle covers the header and rows 0 and 1. Group row 0 is drawn as one cell across
    // the table and row 1 as three, so four texts are expected, not six.
    table->displayRectIgnoringOpacity(Rect(0, 0, 400, table->headerHeight + 2 * table->rowHeight), rec);
    FakeCellView::made = nullptr;
    EXPECT_EQ(made, (std::vector<std::string>{"第1分组，这一行是浮动的，站View Base下有效/group", "2",
                                              "test-name,2", "test-description,2"}));
    // Row 5 is the second group's heading, so the view made for it must already carry the group
    // flag, even when asked for through the "name" column.
    const auto view =
        std::dynamic_pointer_cast<FakeCellView>(table->makeCellView(table->tableColumns()[1], 5));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->group);
}

}  // namespace
}  // namespace controls
