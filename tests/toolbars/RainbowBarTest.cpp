// The quick-command bar ("rainbow") on pages: its records from rows, the file and the key functions,
// commands by id and by shortcut, layout, palette and tips, scrolling, the more menu, drag reordering
// and the button record's archive.
#include <gtest/gtest.h>

#include "data/ZEDataSet.h"
#include "data/ZESDBManager.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "tests/toolbars/ToolbarTestKit.h"
#include "toolbars/ZEUIRainbowBar.h"
#include "tests/kit/StandIn.h"

namespace toolbars {
namespace {

using platform::Color;
using platform::Point;

// Writes each triple as one row of an inline dataset named "rows", the name kSource binds to. The
// values go into the attributes unescaped, so entries must not hold quotes, ampersands or angle
// brackets. An empty value still yields the attribute, as name="", rather than leaving it out.
std::string rows(const std::vector<std::array<std::string, 3>>& entries) {
    std::string out = "<sdbs><sdb name=\"rows\" datatype=\"xml\">";
    for (const auto& [data, name, title] : entries)
        out += "<dataItem data=\"" + data + "\" name=\"" + name + "\" title=\"" + title + "\"/>";
    return out + "</sdb></sdbs>";
}

// Seven colour pairs, each with a different back colour, so a test can tell from a button's back
// colour alone which palette item it took.
const char* kPalette =
    "item1backcolor=\"#ff0000\" item1forecolor=\"#ffffff\" item2backcolor=\"#00ff00\" item2forecolor=\"#000000\" "
    "item3backcolor=\"#0000ff\" item3forecolor=\"#ffffff\" item4backcolor=\"#ffff00\" item4forecolor=\"#000000\" "
    "item5backcolor=\"#ff00ff\" item5forecolor=\"#ffffff\" item6backcolor=\"#00ffff\" item6forecolor=\"#000000\" "
    "item7backcolor=\"#808080\" item7forecolor=\"#ffffff\" backcolor=\"#202020\" fontsize=\"12\" ";

// The bar is pinned to the page's top left at 22 high. The width decides whether a row of buttons
// fits: tests that need hidden buttons keep it narrow, the palette test passes 2000. The body goes
// inside the element and holds the rows, the data source, both or nothing.
std::string rainbowBarPage(const std::string& attributes, const std::string& body, int width = 300) {
    return "<page name=\"bar\"><rainbow name=\"rb\" " + std::string(kPalette) + attributes + ">" + body +
           "</rainbow><constraints><vfl format=\"H:|-(0)-[rb(" + std::to_string(width) +
           ")]\" views=\"rb\"/><vfl format=\"V:|-(0)-[rb(22)]\" views=\"rb\"/></constraints></page>";
}

// Leaving this out of the body gives a bar without a source, which then falls back to the
// quick-command file or the key functions.
const std::string kSource = "<dataSource name=\"src\" dataProviderName=\"rows\"/>";

// The bar reads its labels, shortcuts, file paths and command targets from the services object and
// reports back to it, so a test sets fields there before open() and reads the recorded calls
// afterwards.
class RainbowTest : public ::testing::Test {
  protected:
    // The catalogue is reached through static functions and so outlives a single bar. Resetting it
    // before and after each test keeps one test's style page from answering another test's
    // commands.
    RainbowTest() {
        ZEUIRainbowBar::resetCommandCatalogue();
    }
    ~RainbowTest() override {
        ZEUIRainbowBar::resetCommandCatalogue();
    }
    // Returns null when the page does not load or has no rainbow widget named "rb". The explicit
    // layoutBar() call lets a test read button frames at once, without waiting for a layout pass.
    // The page is kept in the fixture, so a second call replaces the one held there.
    std::shared_ptr<ZEUIRainbowBar> open(const std::string& xml, platform::Size size = {500, 100}) {
        page = kit.load(xml);
        if (!page) return nullptr;
        window = &kit.show(page, size);
        auto rb = std::dynamic_pointer_cast<ZEUIRainbowBar>(page->getWidgets("rb"));
        if (rb) rb->layoutBar();
        return rb;
    }
    // Reads the records, not the buttons on screen; a record without a title shows as "-", which
    // keeps it apart from an empty title.
    static std::vector<std::string> titles(const ZEUIRainbowBar& rb) {
        std::vector<std::string> out;
        for (const auto& r : rb.allButtonInfomation) out.push_back(r->title.value_or("-"));
        return out;
    }
    static std::vector<double> xs(const ZEUIRainbowBar& rb) {
        std::vector<double> out;
        for (const auto& b : rb.buttons()) out.push_back(b->frame().x());
        return out;
    }
    // Button frames are relative to the scrolling area, so the area's x is added before the point
    // is converted; the null target means window coordinates, which the simulated mouse takes.
    Point centre(const ZEUIRainbowBar& rb, size_t i) {
        const auto f = rb.buttons().at(i)->frame();
        const auto area = rb.buttonParentLayer()->frame();
        return rb.convertPointToView(Point{area.x() + f.midX(), f.midY()}, nullptr);
    }

    testing::CommandServices services;
    kit::PageKit kit;
    kit::StandIn<ZEToolbarServices> servicesStandIn{&services};
    std::shared_ptr<page::ZEUIPage> page;
    platform::Window* window = nullptr;
};

// The data value counts by its leading number: "007" gives 7 and "12a" gives 12, so both make a
// button, while "abc", the empty value, "0" and "-3" give nothing above zero.
TEST_F(RainbowTest, RowsWithoutACommandAboveZeroMakeNoButton) {
    auto rb = open(rainbowBarPage("", rows({{"0", "a", "zero"},
                                     {"-3", "b", "minus"},
                                     {"abc", "c", "letters"},
                                     {"007", "F7", "bond"},
                                     {"", "d", "empty"},
                                     {"12a", "F12", "twelve"}}) +
                                   kSource));
    ASSERT_TRUE(rb);
    EXPECT_EQ(titles(*rb), (std::vector<std::string>{"bond", "twelve"}));
    // The id stays the text of the row, leading zeros included, because the catalogue is searched
    // by text and "7" is a different command there.
    EXPECT_EQ(rb->allButtonInfomation[0]->cmdid, "007");
    EXPECT_EQ(rb->allButtonInfomation[0]->shortCut, "F7");
    EXPECT_EQ(rb->allButtonInfomation[0]->cornerRadiusValue, 2);
    // Each record remembers its row in the source set, counted from 0 with the skipped rows
    // included. Drag reordering relies on this to exchange the right rows.
    EXPECT_EQ(rb->recordRows(), (std::vector<int64_t>{3, 5}));
    EXPECT_EQ(rb->buttons().size(), 2u);
}

TEST_F(RainbowTest, CommandsMatchTheFirstCatalogueByIdIgnoringCase) {
    // The "other" set comes first with its own 007 and must be passed over; the set's name matches
    // whatever its case. Only the first matching set is searched, so 99 in the second one is not
    // found.
    services.stylePage = kit.write(
        "etc/pages/library/systemwss.xml",
        "<root><sdb name=\"other\"><dataItem data=\"007\" url=\"wrong.xml\"/></sdb>"
        "<sdb name=\"RainbowMenu\"><group><dataItem data=\"7\" url=\"seven.xml\"/>"
        "<dataItem data=\"007\" url=\"bond.xml\"/><dataItem data=\"12A\" url=\"twelve.xml\"/>"
        "<dataItem data=\"5\"/><dataItem data=\"5\" url=\"late.xml\"/></group></sdb>"
        "<sdb name=\"rainbowmenu\"><group><dataItem data=\"99\" url=\"second.xml\"/></group></sdb></root>");
    for (const auto& [id, url] : std::vector<std::pair<std::string, std::string>>{
             {"007", "bond.xml"}, {"12a", "twelve.xml"}, {"7", "seven.xml"}, {"99", ""}, {"5", ""}, {"", ""}}) {
        // Cleared on each pass, so an id without a target must leave the list empty. For "5" the
        // search ends at the first entry with that id, which has no url, and late.xml is not
        // tried. "12a" finds "12A", but "7" does not find "007".
        services.navigated.clear();
        ZEUIRainbowBar::doOpenCommand(id);
        EXPECT_EQ(services.navigated, url.empty() ? std::vector<std::string>{} : std::vector<std::string>{url})
            << id;
    }
}

TEST_F(RainbowTest, WithoutSourceTheFileIsReadAsTheDatasetElseTheKeyFunctionsShow) {
    // Entry 0 is there to be left out. Entry 2 has an empty shortcut and still makes a button.
    services.labels = {"zero", "one", "two"};
    services.shortcuts = {"F0", "F1", ""};
    // No file, then a file that is no dataset: the key functions from entry 1, radius 3.
    for (const std::string& file : {std::string(), std::string("\x01\xff not xml <<")}) {
        services.quickCommandFile = file.empty() ? std::string() : kit.write("user/rainbowbar.xml", file);
        auto rb = open(rainbowBarPage("", ""));
        ASSERT_TRUE(rb);
        EXPECT_EQ(titles(*rb), (std::vector<std::string>{"one", "two"}));
        // Radius 3 and the missing id tell these key-function records from records made of rows,
        // which get radius 2 and carry an id.
        EXPECT_EQ(rb->allButtonInfomation[0]->cornerRadiusValue, 3);
        EXPECT_FALSE(rb->allButtonInfomation[0]->cmdid);
    }
    // The dataset file the application writes at exit.
    auto set = std::make_shared<data::ZEDataSet>();
    auto doc = platform::XMLDocument::parse(
        "<sdb name=\"rainbow_cur_ds\"><dataItem data=\"3\" name=\"03\" title=\"three\"/>"
        "<dataItem data=\"4\" name=\"04\" title=\"four\"/></sdb>");
    set->loadFromXmlNode(doc->root());
    services.quickCommandFile = (kit.folder / "user/saved.xml").string();
    set->saveToFile(services.quickCommandFile);
    auto rb = open(rainbowBarPage("", ""));
    EXPECT_EQ(titles(*rb), (std::vector<std::string>{"three", "four"}));
}

TEST_F(RainbowTest, ButtonsAreTheirTextPlusPaddingAndTakeThePaletteUpAndDown) {
    // Fourteen entries run past one full turn of the palette, which goes 1 to 7 and back down to 1
    // in 12 steps. The 2000 wide bar holds them all, so the tips stay hidden and no button counts
    // as invisible.
    std::vector<std::array<std::string, 3>> entries;
    for (int i = 1; i <= 14; ++i) entries.push_back({std::to_string(i), "F" + std::to_string(i), "t"});
    auto rb = open(rainbowBarPage("", rows(entries) + kSource, 2000), {2100, 100});
    ASSERT_TRUE(rb);
    const auto list = rb->buttons();
    ASSERT_EQ(list.size(), 14u);
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& r = *rb->allButtonInfomation[i];
        // The measured text is shortcut, space and title, such as "F1 t", and the 8 is the padding
        // of both sides together.
        EXPECT_DOUBLE_EQ(list[i]->frame().width(), rb->calcTextWidth(*r.shortCut + " t") + 8) << i;
        if (i > 0) {
            EXPECT_DOUBLE_EQ(list[i]->frame().x(), list[i - 1]->frame().maxX()) << i;
        }
    }
    // Entry 11 is item 2, entry 12 item 1 again; hover and pressed text is white.
    for (const auto& [index, back] : std::vector<std::pair<size_t, uint32_t>>{
             {0, 0xff0000ffu}, {6, 0xff808080u}, {7, 0xffffff00u}, {11, 0xff00ff00u}, {12, 0xff0000ffu}}) {
        const auto info = rb->findDrawInfo(*list[index]);
        // The integer form carries red in the lowest byte, so item 1, "#ff0000", compares as
        // 0xff0000ff. Entry 7 is one step back from the top: item 6, "#00ffff", which reads
        // 0xffffff00.
        EXPECT_EQ(info.objectForKey("backcolor").color().toInt(), back) << index;
        EXPECT_EQ(info.objectForKey("hoverforecolor").color().toInt(), 0xffffffffu) << index;
    }
    EXPECT_TRUE(rb->leftTipLayer()->isHidden());
    EXPECT_TRUE(rb->rightTipLayer()->isHidden());
    EXPECT_TRUE(rb->findAllInvisibleButton().empty());
}

TEST_F(RainbowTest, MissingPaletteColoursStillDrawAButton) {
    // Built by hand because rainbowBarPage() would add the palette. Only the value types are
    // checked, since a drawing step needs a colour under each of these keys, whatever colour it
    // is.
    auto rb = open("<page name=\"bar\"><rainbow name=\"rb\" fontsize=\"12\">" + rows({{"1", "F1", "one"}}) +
                   kSource + "</rainbow></page>");
    ASSERT_TRUE(rb);
    const auto info = rb->findDrawInfo(*rb->buttons().at(0));
    EXPECT_TRUE(info.objectForKey("backcolor").type() == platform::Value::Type::Color);
    EXPECT_TRUE(info.objectForKey("forecolor").type() == platform::Value::Type::Color);
    const auto more = rb->findDrawInfo(*rb->moreButtonLayer());
    EXPECT_TRUE(more.objectForKey("moreButtonNormalForecolor").type() == platform::Value::Type::Color);
}

TEST_F(RainbowTest, ScrollStepsStopAtTheEndsAndTheMoreMenuListsHiddenButtons) {
    std::vector<std::array<std::string, 3>> entries;
    for (int i = 1; i <= 12; ++i)
        entries.push_back({std::to_string(i), i == 2 ? std::string() : "F" + std::to_string(i), "title" + std::to_string(i)});
    auto rb = open(rainbowBarPage("", rows(entries) + kSource, 300));
    ASSERT_TRUE(rb);
    const double width = rb->buttonParentLayer()->bounds().width();
    EXPECT_TRUE(rb->leftTipLayer()->isHidden());
    EXPECT_FALSE(rb->rightTipLayer()->isHidden());

    // A negative step moves the row left. The oversized step is cut so that the last button ends
    // exactly at the area's right edge.
    rb->scrollStep(-100000);
    EXPECT_NEAR(rb->buttons().back()->frame().maxX(), width, 1e-9);
    EXPECT_FALSE(rb->leftTipLayer()->isHidden());
    EXPECT_TRUE(rb->rightTipLayer()->isHidden());
    const size_t logged = services.actions.size();
    rb->scrollStep(-5);  // at the end already: nothing moves, nothing is logged
    EXPECT_EQ(services.actions.size(), logged);

    // Scrolled to the right end, the first buttons are hidden; the menu has an entry and a
    // separator for each.
    const auto hidden = rb->findAllInvisibleButton();
    // The menu clicks below use entries 0 and 1, so both of those buttons have to be hidden at
    // this point.
    ASSERT_GE(hidden.size(), 3u);
    auto menu = rb->createButtonMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->numberOfItems(), long(2 * hidden.size()));
    EXPECT_TRUE(menu->itemAtIndex(1)->isSeparatorItem());
    EXPECT_EQ(rb->allButtonInfomation[1]->shortCut.value_or("x"), "");  // measured with spaces, kept empty

    // "F1" runs by its shortcut and comes into view at the left edge; an empty shortcut runs by id.
    rb->menuItemClick(0);
    EXPECT_EQ(services.shortcutsRun, (std::vector<std::string>{"F1"}));
    EXPECT_NEAR(rb->buttons().front()->frame().x(), 0, 1e-9);
    // The click before has scrolled the row back, yet index 1 must still reach the button with the
    // empty shortcut. No second shortcut may be run for it.
    rb->menuItemClick(1);
    EXPECT_EQ(services.shortcutsRun.size(), 1u);

    rb->scrollStep(100000);
    EXPECT_NEAR(rb->buttons().front()->frame().x(), 0, 1e-9);
    // The two ends differ: a step at the right end leaves no log entry, one at the left end does.
    rb->scrollStep(0.05);  // at the left end already, still logged
    EXPECT_EQ(services.actions.back(), "6 滑动鼠标滚轮");
    rb->layoutBar();
    EXPECT_NEAR(rb->buttons().front()->frame().x(), 0, 1e-9);
}

TEST_F(RainbowTest, AFittingRowScrollsToTheRightEdgeAndBack) {
    auto rb = open(rainbowBarPage("", rows({{"1", "F1", "a"}, {"2", "F2", "b"}}) + kSource, 400));
    ASSERT_TRUE(rb);
    const double width = rb->buttonParentLayer()->bounds().width();
    // For a row shorter than the area the step's size does not matter: a step of 3 carries the row
    // all the way to the edge in its direction.
    rb->scrollStep(-3);
    EXPECT_NEAR(rb->buttons().back()->frame().maxX(), width, 1e-9);
    rb->scrollStep(3);
    EXPECT_NEAR(rb->buttons().front()->frame().x(), 0, 1e-9);
    // With no button hidden there is nothing to list, and the result is null rather than an empty
    // menu.
    EXPECT_FALSE(rb->createButtonMenu());
}

TEST_F(RainbowTest, AClickRunsTheCommandOfThePressedButtonOnce) {
    services.stylePage = kit.write("etc/pages/library/systemwss.xml",
                                   "<root><sdb name=\"rainbowmenu\"><g><dataItem data=\"1\" url=\"one.xml\"/>"
                                   "<dataItem data=\"2\" url=\"two.xml\"/></g></sdb></root>");
    auto rb = open(rainbowBarPage("", rows({{"1", "F1", "a"}, {"2", "F2", "b"}}) + kSource, 400));
    ASSERT_TRUE(rb);
    kit.click(centre(*rb, 1));
    EXPECT_EQ(services.navigated, (std::vector<std::string>{"two.xml"}));
    // After the release the pointer is still over the button, so its state is hover and not
    // normal.
    EXPECT_EQ(rb->allButtonInfomation[1]->mouseStatus, "mousehover");
    EXPECT_EQ(services.actions.back(), "6 点击按钮:b");
    // Pressed on one button, released on the other: nothing runs.
    kit.backend().mouseDown(*window, centre(*rb, 0));
    kit.backend().mouseUp(*window, centre(*rb, 1));
    EXPECT_EQ(services.navigated.size(), 1u);
    rb->clickRainbowItem(0);
    // There are only two buttons; an index past the end is ignored.
    rb->clickRainbowItem(5);
    EXPECT_EQ(services.navigated, (std::vector<std::string>{"two.xml", "one.xml"}));
}

TEST_F(RainbowTest, ADragExchangesButtonsRecordsAndRowsAndTheSavedSetKeepsTheOrder) {
    auto set = std::make_shared<data::ZEDataSet>();
    auto doc = platform::XMLDocument::parse(
        "<sdb name=\"rainbow_cur_ds\"><dataItem data=\"1\" name=\"F1\" title=\"a\"/>"
        "<dataItem data=\"0\" name=\"F9\" title=\"skipped\"/><dataItem data=\"2\" name=\"F2\" title=\"b\"/>"
        "<dataItem data=\"3\" name=\"F3\" title=\"c\"/></sdb>");
    set->loadFromXmlNode(doc->root());
    data::ZESDBManager::getSDBManager()->registerDataSet(set, "rainbow_cur_ds");
    const std::string boundPage = rainbowBarPage("", "<dataSource name=\"src\" dataProviderName=\"rainbow_cur_ds\"/>", 400);
    auto rb = open(boundPage);
    ASSERT_TRUE(rb);
    ASSERT_EQ(titles(*rb), (std::vector<std::string>{"a", "b", "c"}));
    // This is a copy of the button list in its first order, so before[2] stays the button "c"
    // after the exchange.
    const auto before = rb->buttons();
    const double x1 = before[1]->frame().x();

    // Drag "c" left: inside itself nothing happens, past its left edge into "b" they exchange.
    rb->beginDragOf(before[2]);
    // Set by hand in place of a mouse press; the moves that follow are measured from this point,
    // in the area's coordinates.
    rb->preDragPoint = Point{before[2]->frame().midX(), 5};
    rb->dragMovedToAreaPoint(Point{before[2]->frame().midX() - 2, 5});
    EXPECT_EQ(titles(*rb), (std::vector<std::string>{"a", "b", "c"}));
    rb->dragMovedToAreaPoint(Point{before[1]->frame().midX(), 5});
    rb->endDrag();
    EXPECT_EQ(titles(*rb), (std::vector<std::string>{"a", "c", "b"}));
    // The button object itself changes place. "c" takes the old x of "b", and "b" is placed after
    // the right edge of "c", since their widths may differ.
    EXPECT_EQ(rb->buttons()[1], before[2]);
    EXPECT_DOUBLE_EQ(rb->buttons()[1]->frame().x(), x1);
    EXPECT_DOUBLE_EQ(rb->buttons()[2]->frame().x(), rb->buttons()[1]->frame().maxX());
    EXPECT_EQ(services.actions.back(), "6 拖拽按钮:c到b");
    // The rows went by the buttons' rows, past the skipped one.
    std::vector<std::string> rowTitles;
    for (uint64_t i = 0; i < set->recordCount(); ++i)
        rowTitles.push_back(set->valueForName("title", int64_t(i)).stringValue());
    // Buttons 0, 1 and 2 stand for rows 0, 2 and 3, so exchanging buttons 1 and 2 exchanges rows 2
    // and 3 and leaves the skipped row 1 where it was.
    EXPECT_EQ(rowTitles, (std::vector<std::string>{"a", "skipped", "c", "b"}));

    // Saved at exit and loaded at the next start, the set shows the new order.
    const std::string file = (kit.folder / "user/serialize/rainbowbar.xml").string();
    kit.write("user/serialize/rainbowbar.xml", "");
    ASSERT_GE(set->saveToFile(file), 0);
    // A fresh set under the same name takes the place of the reordered one, so the order seen next
    // can only come from the file.
    auto next = std::make_shared<data::ZEDataSet>();
    next->loadFromFile(file);
    data::ZESDBManager::getSDBManager()->registerDataSet(next, "rainbow_cur_ds");
    kit.close(page);
    auto again = open(boundPage);
    ASSERT_TRUE(again);
    EXPECT_EQ(titles(*again), (std::vector<std::string>{"a", "c", "b"}));
    // The old bar is still held here after its page has closed; laying it out again must not
    // disturb its order.
    rb->layoutBar();
    EXPECT_EQ(titles(*rb), (std::vector<std::string>{"a", "c", "b"}));
    kit.render("rainbow_bar.png");
}

TEST(RainbowRecord, ArchiveKeepsTheKeysAndReadsAFloatRadius) {
    auto r = std::make_shared<ZERainbowBarButtonInfo>();
    r->title = "买入";
    r->shortCut = "21";
    r->cmdid = "5";
    r->mouseStatus = "mousedown";
    r->hoverforecolor = Color::fromInt(0xff112233);
    // The radius is archived in single precision: 2.5 survives exactly, while 0.1 comes back as
    // the nearest float widened to double, hence the cast in the comparison.
    for (double radius : {2.5, 0.1}) {
        r->cornerRadiusValue = radius;
        auto back = ZERainbowBarButtonInfo::unarchiveList(ZERainbowBarButtonInfo::archiveList({r}));
        ASSERT_TRUE(back && back->size() == 1);
        const auto& d = *back->front();
        EXPECT_EQ(d.cornerRadiusValue, double(float(radius)));
        EXPECT_EQ(d.title, "买入");
        EXPECT_EQ(d.shortCut, "21");
        // The id is not archived and the mouse state starts again as normal, so a restored record
        // never appears pressed.
        EXPECT_FALSE(d.cmdid);
        EXPECT_EQ(d.mouseStatus, "normal");
        EXPECT_EQ(d.hoverforecolor->toInt(), 0xff112233u);
        EXPECT_FALSE(d.backcolor);
    }
    // Broken or foreign input may give no list or a list; both are accepted, provided that records
    // which do come back are in the normal state.
    for (const char* bytes : {"", "{}", "[1]", "[{\"title\":5}", "\xff\xfe"})
        if (auto list = ZERainbowBarButtonInfo::unarchiveList(bytes)) {
            for (const auto& rec : *list) EXPECT_EQ(rec->mouseStatus, "normal");
        }
}

TEST(RainbowRecord, TextRectanglesFollowTheFontSize) {
    // The pair is the top and the height, and together they fill the 22 of the bar: 2.36 + 19.64.
    auto [y, h] = rainbowTextRect(22, 12);
    EXPECT_NEAR(y, 2.36, 1e-9);
    EXPECT_NEAR(h, 19.64, 1e-9);
    // Inside a button the text sits higher than in the plain rectangle, by an amount that depends
    // on the font size: 2.36 - 0.06 = 2.3 at size 12, but 0.8 at size 6.
    EXPECT_NEAR(rainbowButtonTextRect(platform::Rect(0, 0, 50, 22), 12).y(), 0.06, 1e-9);
    EXPECT_NEAR(rainbowButtonTextRect(platform::Rect(0, 0, 50, 22), 6).y(), rainbowTextRect(22, 6).first - 0.8,
                1e-9);
}

}  // namespace
}  // namespace toolbars
