// The view toolbar ("oldtoolbar") on pages against the loopback server: building from items and data
// sets, its layouts and rules, slides, visibility, hover, selection and keys, saved state, switching,
// deleting and dragging.
#include <gtest/gtest.h>

#include "data/ZEDataSet.h"
#include "platform/layer/Layer.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "tests/toolbars/ToolbarTestKit.h"
#include "toolbars/ZEUIToolBarItemsView.h"
#include "toolbars/ZEUIToolBarView.h"
#include "tests/kit/StandIn.h"

namespace toolbars {
namespace {

using platform::Event;
using platform::Point;
using platform::Rect;

// "<toolbarItem .../>" for each name, labelled and carrying data by the name.
std::string viewItems(const std::vector<std::string>& itemNames, const std::string& extra = {}) {
    // The names are pasted into the XML unescaped, and extra goes into each tag, for example a
    // click script that all the buttons share.
    std::string out;
    for (const auto& n : itemNames)
        out += "<toolbarItem name=\"" + n + "\" label=\"" + n + "\" data=\"" + n + "\" " + extra + "/>";
    return out;
}

std::vector<std::string> count(int n) {
    std::vector<std::string> out;
    // Numbering starts at 0, so count(3) gives b0, b1 and b2, and a name's number is also its
    // index in the bar.
    for (int i = 0; i < n; ++i) out.push_back("b" + std::to_string(i));
    return out;
}

std::string barPage(const std::string& attributes, const std::string& body, int width = 300, int height = 24,
                    const std::string& extra = {}) {
    // The script block comes before the bar so that hits exists when an item's click script runs.
    // The constraints pin the bar to the page's top left corner at an exact size, so positions
    // inside the bar are also positions on the page; the pixel checks rely on that.
    return "<page name=\"bar\"><script type=\"text/javascript\">var hits = [];</script>" + extra +
           "<oldtoolbar name=\"tb\" " + attributes + ">" + body +
           "</oldtoolbar><constraints><vfl format=\"H:|-(0)-[tb(" + std::to_string(width) +
           ")]\" views=\"tb\"/><vfl format=\"V:|-(0)-[tb(" + std::to_string(height) +
           ")]\" views=\"tb\"/></constraints></page>";
}

class BarKit {
  public:
    std::shared_ptr<ZEUIToolBarView> open(const std::string& xml, platform::Size size = {500, 300}) {
        page = kit.open(xml, size);
        if (!page) return nullptr;
        auto tb = std::dynamic_pointer_cast<ZEUIToolBarView>(page->getWidgets("tb"));
        // The forced layout gives the buttons their frames before the test reads them. A missing
        // page, or a widget tb of another type, comes back as null, which is why the tests assert
        // the result before using it.
        if (tb) tb->forceFlashLayout(true);
        return tb;
    }
    std::string eval(const std::string& js) { return page->scriptobj()->evaluate(js).stringValue(); }
    testing::RecordingServices services;
    kit::PageKit kit;
    kit::StandIn<ZEToolbarServices> servicesStandIn{&services};
    std::shared_ptr<page::ZEUIPage> page;
};

// Reads the item buttons in bar order. The more, move and add buttons are held apart from
// arrNormalButton and do not show up here.
std::vector<double> itemXs(const ZEUIToolBarView& tb) {
    std::vector<double> out;
    for (const auto& b : tb.arrNormalButton) out.push_back(b->frame().origin.x);
    return out;
}

std::vector<std::string> itemNames(const ZEUIToolBarView& tb) {
    std::vector<std::string> out;
    // A button without a name adds an empty text, so the result keeps one entry per button.
    for (const auto& b : tb.arrNormalButton) out.push_back(b->name().value_or(""));
    return out;
}

std::vector<std::string> selectedNames(const ZEUIToolBarView& tb) {
    std::vector<std::string> out;
    for (const auto& b : tb.arrNormalButton)
        if (b->isSelected()) out.push_back(b->name().value_or(""));
    return out;
}

// Waits until the running slide, if any, has ended.
bool settle(BarKit& k, const ZEUIToolBarView& tb) {
    // The pointer is looked up anew on each pass because the bar drops the animation object when a
    // slide ends. With no slide at all the wait succeeds at once; the result is false if the wait
    // gives up, so callers assert it.
    return k.kit.waitUntil([&] { return !tb.buttonAnimationShow || !tb.buttonAnimationShow->running; });
}

// -1 stands for a button that is missing or hidden, which lets a table of expected positions say
// "not shown" with a plain number.
double xOf(const ButtonPtr& b) {
    return b && !b->isHidden() ? b->frame().origin.x : -1;
}

// Name, label and data differ in each row (r1, R1, d1), so a test can tell which field a button or
// a selection was taken from. The set none has no rows and stands for a source that is bound but
// empty.
const std::string kThreeRows =
    "<sdbs><sdb name=\"rows\" datatype=\"xml\">"
    "<dataItem name=\"r1\" label=\"R1\" data=\"d1\"/><dataItem name=\"r2\" label=\"R2\" data=\"d2\"/>"
    "<dataItem name=\"r3\" label=\"R3\" data=\"d3\"/></sdb>"
    "<sdb name=\"none\" datatype=\"xml\"></sdb></sdbs>";

TEST(ViewToolbarBuild, ItemsRowsAndHiddenNames) {
    struct Case {
        const char* what;
        std::string attributes, body;
        std::vector<std::string> itemNames;
    };
    // In the last case a and b both occur inside the text "ab,cd" but stay, since the list is
    // compared name by name; cd alone is hidden. The first two cases show that a bound source wins
    // over the items in the XML even when it has no rows.
    const std::vector<Case> cases = {
        {"a bound source replaces the items",
         "",
         viewItems({"x", "y"}) + kThreeRows + "<dataSource name=\"src\" dataProviderName=\"rows\"/>",
         {"r1", "r2", "r3"}},
        {"an empty source removes them",
         "",
         viewItems({"x", "y"}) + kThreeRows + "<dataSource name=\"src\" dataProviderName=\"none\"/>",
         {}},
        {"hidden itemNames are whole itemNames",
         "hiddenButtons=\"ab,cd\"",
         viewItems({"a", "b", "cd", "x"}),
         {"a", "b", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BarKit k;
        auto tb = k.open(barPage(c.attributes, c.body));
        ASSERT_TRUE(tb);
        EXPECT_EQ(itemNames(*tb), c.itemNames);
    }
}

TEST(ViewToolbarBuild, SettingADataSourceRebuilds) {
    BarKit k;
    auto tb = k.open(barPage("itemWidth=\"60\"", viewItems({"x", "y"})));
    ASSERT_TRUE(tb);
    // Builds a source by hand. The values of a record go in the same order as the fields appended
    // before it: name, label, data. The data gets a leading d, and totalrows is set here to match
    // the records.
    auto rows = [](const std::vector<std::string>& itemNames) {
        auto ds = std::make_shared<data::ZEDataSource>();
        for (const char* f : {"name", "label", "data"}) ds->appendFieldWithName(f);
        for (const auto& n : itemNames)
            ds->appendRecordWithData({platform::Value(n), platform::Value(n), platform::Value("d" + n)});
        ds->totalrows = int64_t(itemNames.size());
        return ds;
    };
    tb->setDataSource(rows({"r1", "r2", "r3"}));
    EXPECT_EQ(itemNames(*tb), (std::vector<std::string>{"r1", "r2", "r3"}));
    // Each button is 60 wide with a gap of 1 after it, so they start at 0, 61 and 122.
    EXPECT_EQ(itemXs(*tb), (std::vector<double>{0, 61, 122})) << "laid out at once";
    for (const auto& b : tb->arrNormalButton) EXPECT_EQ(b->superview().get(), tb.get());
    // A shorter source shows that the old buttons are taken away: three names shrink to one, with
    // nothing left over from the first source.
    tb->setDataSource(rows({"s1"}));
    EXPECT_EQ(itemNames(*tb), (std::vector<std::string>{"s1"}));
    EXPECT_EQ(tb->subviews().back(), tb->buttonMore()) << "the function buttons stay in front";
}

TEST(ViewToolbarBuild, ItemsBecomeRegisteredButtons) {
    BarKit k;
    auto tb =
        k.open(barPage("itemWidth=\"100\" showClose=\"NO\"",
                       viewItems({"a"}) + "<toolbarItem name=\"p\" label=\"P\" itemType=\"0\" "
                                          "imageSize=\"16 16\" forecolor=\"#FF0000\"/>"
                                          "<toolbarItem name=\"bad\" itemIdentifier=\"nosuchalias\"/>"));
    ASSERT_TRUE(tb);
    // Of the three items two become buttons. The one with the unknown itemIdentifier is skipped
    // without disturbing its neighbours, so p sits at index 1.
    ASSERT_EQ(itemNames(*tb), (std::vector<std::string>{"a", "p"})) << "an unknown alias makes nothing";
    const auto& p = tb->arrNormalButton[1];
    EXPECT_EQ(p->type, 0);
    EXPECT_EQ(p->imageSize, (platform::Size{16, 16}));
    // p sets no width of its own and takes the bar's itemWidth.
    EXPECT_EQ(p->itemWidth, 100);
    EXPECT_TRUE(p->appearance().forecolor) << "other attributes are set by name";
    EXPECT_EQ(k.eval("String(typeof p)"), "object") << "each button is reachable by its name in scripts";
    EXPECT_EQ(k.eval("tb.getItemLabel('a')"), "a");
    // The text pairs a button name with its new label around a colon, and the spaces beside the
    // colon do not become part of the label.
    k.eval("tb.setParams('a : 甲')");
    EXPECT_EQ(*tb->getItemLabel(std::string("a")), "甲");
}

TEST(ViewToolbarBuild, SizesAndAlphaTexts) {
    struct Case {
        const char* text;
        platform::Size size;
    };
    // The parts are split at single spaces. In the second text the doubled space leaves an empty
    // second part, which counts as 0, so the height is 0 and not 16. A text with one part gives no
    // size at all.
    for (const Case& c : {Case{"16 16", {16, 16}}, Case{"16  16", {16, 0}}, Case{"16", {0, 0}}})
        EXPECT_EQ(ZEUIToolBarView::sizeFromUserDefine(std::string(c.text)), c.size) << c.text;
    ZEUIToolBarView tb;
    // The alpha is held to the range 0 to 1 on setting: 1.5 is stored as 1 and -0.2 as 0. This bar
    // has no page, so the setter must work without one.
    tb.setVerLineHoverAlpha(1.5);
    EXPECT_EQ(tb.verLineHoverAlpha(), 1.0);
    tb.setVerLineHoverAlpha(-0.2);
    EXPECT_EQ(tb.verLineHoverAlpha(), 0.0);
}

TEST(ViewToolbarBuild, AddingWithoutASourceShowsTheButton) {
    BarKit k;
    auto tb =
        k.open(barPage("itemWidth=\"60\"", viewItems({"a"}) + "<toolbarItem name=\"f\" label=\"foo\"/>"));
    ASSERT_TRUE(tb);
    // The arguments are title, data and whether to make the button current. Data A finds the
    // button whose data is a, so that button gets the title x and no new one is made.
    k.eval("tb.doTryAddButton('x', 'A', true)");
    EXPECT_EQ(tb->arrNormalButton.size(), 2u) << "data a matches ignoring case";
    EXPECT_EQ(*tb->arrNormalButton[0]->title(), "x");
    // No button has the data fd, so the title is tried next: FOO finds foo ignoring case, and
    // since that button has no data yet it takes fd.
    k.eval("tb.doTryAddButton('FOO', 'fd', false)");
    EXPECT_EQ(*tb->arrNormalButton[1]->data, "fd") << "the title without data takes it";
    // By now foo has the data fd, so its title no longer makes it a match for other data. A third
    // button is made at 2 * (60 + 1) = 122 and becomes current.
    k.eval("tb.doTryAddButton('foo', 'other', true)");
    ASSERT_EQ(tb->arrNormalButton.size(), 3u);
    EXPECT_FALSE(tb->arrNormalButton[2]->isHidden());
    EXPECT_EQ(tb->arrNormalButton[2]->frame().origin.x, 122);
    EXPECT_EQ(*tb->currentdata(), "other");
}

TEST(ViewToolbarBuild, AddingWithASourceAppendsANumberedRow) {
    BarKit k;
    auto tb = k.open(
        barPage("itemWidth=\"60\"",
                "<sdbs><sdb name=\"rows\" datatype=\"xml\"><dataItem name=\"toolbaritem3\" label=\"A\" "
                "data=\"a\"/><dataItem name=\"b\" label=\"B\" data=\"b\"/></sdb></sdbs>"
                "<dataSource name=\"src\" dataProviderName=\"rows\"/>"));
    ASSERT_TRUE(tb);
    // With a source the new button comes from a new row, so the data set must grow as well as the
    // bar. Two rows exist already; a number made from the row count, 2 + 1 = 3, would clash with
    // toolbaritem3, so the name gets 4.
    k.eval("tb.doTryAddButton('新', 'n', true)");
    auto set = tb->toolbarDataSet();
    ASSERT_EQ(set->recordCount(), 3u);
    EXPECT_EQ(set->valueForName("name", 2).stringValue(), "toolbaritem4") << "the next unused number";
    EXPECT_EQ(tb->arrNormalButton.size(), 3u);
    EXPECT_EQ(selectedNames(*tb), (std::vector<std::string>{"toolbaritem4"}));
}

TEST(ViewToolbarLayout, AutoSizeAndFunctionButtons) {
    // The last four numbers are the expected x of each function button, with -1 for one that is
    // not shown.
    struct Case {
        const char* what;
        int width;
        std::string functions;
        double more, right, left, add;
    };
    // Three buttons of 100 with two gaps of 1 need 302. On a bar of 300 they overflow, so function
    // buttons 22 wide are stacked from the right end: 278, 256, 234, 212. With move alone the
    // right button still stands at 256, so the place of the more button stays empty. On 400 all
    // fit, and the add button follows the row at 302 + 1 = 303.
    const std::vector<Case> cases = {
        {"more", 300, "more", 278, -1, -1, 256},
        {"more and move", 300, "more move", 278, 256, 234, 212},
        {"move alone", 300, "move", -1, 256, 234, 212},
        {"all fit", 400, "more move", -1, -1, -1, 303},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BarKit k;
        auto tb = k.open(barPage("itemWidth=\"100\" needShowFunctionButtons=\"" + c.functions + "\"",
                                 viewItems({"a", "b", "c"}), c.width));
        ASSERT_TRUE(tb);
        // The buttons keep these places in all cases, even when the third one runs on under the
        // function buttons.
        EXPECT_EQ(itemXs(*tb), (std::vector<double>{0, 101, 202}));
        EXPECT_EQ(xOf(tb->buttonMore()), c.more);
        EXPECT_EQ(xOf(tb->buttonMoveRight()), c.right);
        EXPECT_EQ(xOf(tb->buttonMoveLeft()), c.left);
        EXPECT_EQ(xOf(tb->buttonAdd()), c.add);
    }
}

TEST(ViewToolbarLayout, LeadingGapAndMovingBack) {
    BarKit k;
    auto tb = k.open(
        barPage("itemWidth=\"100\" rulesType=\"3\" spaceBetweenButons=\"4\"", viewItems({"a", "b"}), 400));
    ASSERT_TRUE(tb);
    // The second button starts at 100 + 4 + 4 = 108: the usual gap of 4 plus the leading one.
    EXPECT_EQ(itemXs(*tb), (std::vector<double>{0, 108})) << "the leading gap lies after the first button";
    // A row slid 150 to the left with 40 free after it moves back by 40; with more room, by 150.
    for (auto [width, back] : {std::pair{124.0, 40.0}, std::pair{500.0, 150.0}}) {
        tb->setFrameSize({width, 24});
        // The row is pushed aside by hand, without a slide, so the first button stands 150 before
        // the start. updateSubButtonStatus must then close the free space at the end, but move the
        // row by no more than the 150 that brings the first button back to 0.
        for (const auto& b : tb->arrNormalButton) b->setFrame(b->frame().offsetBy(-150, 0));
        const double before = tb->arrNormalButton[0]->frame().origin.x;
        tb->updateSubButtonStatus();
        EXPECT_EQ(tb->arrNormalButton[0]->frame().origin.x - before, back) << width;
        // The same bar serves the next round, so its buttons are laid out afresh after the shift.
        tb->forceFlashLayout(true);
    }
}

TEST(ViewToolbarLayout, EqualSharesKeepTheAddButtonInside) {
    BarKit k;
    auto tb = k.open(barPage("layoutType=\"equal\"", viewItems({"a", "b", "c"})));
    ASSERT_TRUE(tb);
    // Two gaps of 1 and 23 for the add button, its 22 and the gap before it, come off the 300.
    // Each share is 275 / 3, about 91.67, and is compared as a double because it is not whole.
    const double share = (300.0 - 2 - 23) / 3;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(tb->arrNormalButton[i]->frame().origin.x, double(i) * (share + 1));
        EXPECT_DOUBLE_EQ(tb->arrNormalButton[i]->frame().size.width, share);
    }
    const Rect add = tb->buttonAdd()->frame();
    // Three shares and three gaps end at 275 + 3 = 278, and 278 + 22 is exactly the bar's width.
    EXPECT_DOUBLE_EQ(add.origin.x, 278);
    EXPECT_LE(add.origin.x + add.size.width, 300);
    EXPECT_EQ(tb->buttonAdd()->paddingLeft, 2);
    EXPECT_EQ(tb->buttonAdd()->paddingUp, 3);
}

TEST(ViewToolbarLayout, Rules) {
    // Each rule is a pair of end points. Between buttons of 100 the gap runs from 100 to 101, so a
    // rule stands in its middle at 100.5. On a bar 30 across, a distance of 10 leaves 10 to 20. A
    // fixed range wins while it fits; "5,35" passes 30, so the distance is used instead. A
    // vertical bar swaps x and y. Type 5 draws before the first and after the last button and
    // leaves the middle gap empty.
    struct Case {
        const char* what;
        std::string attributes;
        bool horizontal;
        std::vector<std::pair<Point, Point>> rules;
    };
    // Buttons of 100 on a bar 30 across; the middle button selected in the last case.
    const std::vector<Case> cases = {
        {"whole height", "", true, {{{100.5, 0}, {100.5, 30}}}},
        {"distance 10", "rulesDistence=\"10\"", true, {{{100.5, 10}, {100.5, 20}}}},
        {"fixed 5 to 25", "rulesFixRange=\"5,25\"", true, {{{100.5, 5}, {100.5, 25}}}},
        {"fixed past the bar",
         "rulesFixRange=\"5,35\" rulesDistence=\"10\"",
         true,
         {{{100.5, 10}, {100.5, 20}}}},
        {"vertical, fixed past the bar",
         "rulesFixRange=\"5,35\" rulesDistence=\"10\" horizontal=\"NO\"",
         false,
         {{{10, 100.5}, {20, 100.5}}}},
        {"leading and trailing",
         "rulesType=\"5\" rulesDistence=\"10\"",
         true,
         {{{0.5, 10}, {0.5, 20}}, {{201.5, 10}, {201.5, 20}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BarKit k;
        // The item size is given along the bar, and the bar's own width and height are swapped
        // below to match, so both directions meet the same numbers.
        const std::string size = c.horizontal ? "itemWidth=\"100\"" : "itemHeight=\"100\"";
        auto tb = k.open(barPage(size + " rulesColor=\"#FF0000\" " + c.attributes, viewItems({"a", "b"}),
                                 c.horizontal ? 400 : 30, c.horizontal ? 30 : 400));
        ASSERT_TRUE(tb);
        EXPECT_EQ(tb->ruleSegments(), c.rules);
    }
    BarKit k;
    auto tb = k.open(barPage("itemWidth=\"100\" rulesColor=\"#FF0000\" rulesDistence=\"10\"",
                             viewItems({"a", "b", "c"}), 400, 30));
    ASSERT_TRUE(tb);
    // b lies between the two gaps at 100.5 and 201.5, so selecting it changes both rules: they run
    // from 0 to 30 in spite of the distance of 10.
    k.eval("tb.setCurrentdata('b')");
    EXPECT_EQ(tb->ruleSegments(),
              (std::vector<std::pair<Point, Point>>{{{100.5, 0}, {100.5, 30}}, {{201.5, 0}, {201.5, 30}}}))
        << "the rules beside a selected button run the whole height";
    // The colour decides whether there are rules at all; with none set the list is empty, although
    // the gaps are still there.
    tb->rulesColor.reset();
    EXPECT_TRUE(tb->ruleSegments().empty());
}

TEST(ViewToolbarLayout, RulesDrawInTheGaps) {
    BarKit k;
    auto tb = k.open(
        barPage("itemWidth=\"100\" rulesColor=\"#FF0000\" spaceBetweenButons=\"2\" rulesDistence=\"10\"",
                viewItems({"a", "b"}), 400, 30));
    ASSERT_TRUE(tb);
    k.kit.render("view_toolbar_rules.png");
    // Pixels carry red in the low byte, and the mask drops the alpha byte. The gap of 2 lies at
    // 100 to 102, so 101 is inside it, and the rule covers y from 10 to 20: 15 hits it and 3 lies
    // above it.
    EXPECT_EQ(k.kit.pixel(101, 15) & 0xFFFFFF, 0x0000FFu) << "red in the gap";
    EXPECT_NE(k.kit.pixel(101, 3) & 0xFFFFFF, 0x0000FFu) << "the rule is 10 long";
}

TEST(ViewToolbarLayout, StyleSheetEntriesReachTheBar) {
    BarKit k;
    const std::string style =
        "<style><toolbar><rulesColor>#FF0000</rulesColor><slideHoverColor>#00FF00</slideHoverColor>"
        "<slideHoverColorDisappear>#0000FF</slideHoverColorDisappear></toolbar></style>";
    // The bar itself names no colours, so the ones checked below can come from the style sheet
    // alone. The sheet is passed as extra and stands before the bar in the page.
    auto tb = k.open(barPage("itemWidth=\"100\" spaceBetweenButons=\"2\" rulesDistence=\"10\"",
                             viewItems({"a", "b"}), 400, 30, style));
    ASSERT_TRUE(tb);
    EXPECT_EQ(tb->rulesColor, platform::Color::fromRGB255(255, 0, 0));
    EXPECT_EQ(tb->slideHoverColor, platform::Color::fromRGB255(0, 255, 0));
    EXPECT_EQ(tb->slideHoverColorDisappear, platform::Color::fromRGB255(0, 0, 255));
    ASSERT_TRUE(tb->slidLayer());
    EXPECT_EQ(tb->slidLayer()->backgroundColor(), tb->slideHoverColor)
        << "the hover slide takes the sheet's colour";
    k.kit.render("view_toolbar_styled.png");
    EXPECT_EQ(k.kit.pixel(101, 15) & 0xFFFFFF, 0x0000FFu) << "the sheet's rule colour in the gap";
}

TEST(ViewToolbarSlide, MoveClicksSlideByOneButton) {
    // The slide lasts 0.2 for up to ten buttons and 0.5 above that; 10 and 11 sit on either side
    // of the limit.
    for (int n : {10, 11}) {
        SCOPED_TRACE(n);
        BarKit k;
        auto tb =
            k.open(barPage("itemWidth=\"100\" needShowFunctionButtons=\"more move\"", viewItems(count(n))));
        ASSERT_TRUE(tb);
        // The row is already at its start, so this click has to leave it in place.
        tb->plusButtonClick(tb->buttonMoveLeft());
        EXPECT_EQ(tb->arrNormalButton[0]->frame().origin.x, 0) << "nothing before the first button";
        // The third button is the first one not wholly shown, ending at 302. Bringing its end to
        // 211 moves the row left by 302 - 211 = 91.
        tb->plusButtonClick(tb->buttonMoveRight());
        ASSERT_TRUE(tb->buttonAnimationShow);
        EXPECT_EQ(tb->buttonAnimationShow->duration, n > 10 ? 0.5 : 0.2);
        // Hover handling is paused while the buttons travel beneath the pointer and must be
        // released when the slide ends. Final positions are read after settle, since until then
        // the frames may still be under way.
        EXPECT_TRUE(tb->pauseMouseInOutButton);
        ASSERT_TRUE(settle(k, *tb));
        // The third button (at 202) ends at the end of the button area (the add button at 212, less 1).
        EXPECT_EQ(tb->arrNormalButton[2]->frame().origin.x + 100, 211);
        EXPECT_FALSE(tb->pauseMouseInOutButton);
        EXPECT_FALSE(tb->buttonAnimationShow);
        // With part of the row now before the start, there is something to move back to.
        EXPECT_TRUE(tb->buttonMoveLeft()->isEnabled());
    }
}

TEST(ViewToolbarVisibility, WhollyAndPartlyVisible) {
    BarKit k;
    auto tb = k.open(barPage("itemWidth=\"100\"", viewItems({"a", "b", "c"})));
    ASSERT_TRUE(tb);
    const auto& a = tb->arrNormalButton[0];
    const double add = tb->buttonAdd()->frame().origin.x;  // 256
    // The frame is set by hand so that the button ends exactly at the add button, 156 + 100 = 256.
    // This is the edge case where the two directions differ.
    a->setFrame({add - 100, 0, 100, 24});
    EXPECT_FALSE(tb->buttonFullVisible(a)) << "ending at the add button is not wholly visible";
    tb->horizontal = false;
    tb->setFrameSize({24, 300});
    // The same situation turned onto the y axis. The more and move left buttons are hidden so that
    // the add button at 256 is the limit under test.
    tb->buttonMore()->setHidden(true);
    tb->buttonMoveLeft()->setHidden(true);
    tb->buttonAdd()->setFrame({0, add, 24, 22});
    a->setFrame({0, add - 100, 24, 100});
    EXPECT_TRUE(tb->buttonFullVisible(a)) << "a vertical one is";
    tb->setFrameSize({300, 24});
    tb->horizontal = true;
    tb->buttonAdd()->setFrame({add, 0, 22, 24});
    // A sliver does not count as visible: 0.05 before the add button is too little and 0.2 is
    // enough, so the limit lies between the two.
    a->setFrame({add - 0.05, 0, 100, 24});
    EXPECT_FALSE(tb->buttonVisible(a)) << "0.05 of it shows";
    a->setFrame({add - 0.2, 0, 100, 24});
    EXPECT_TRUE(tb->buttonVisible(a));
}

TEST(ViewToolbarVisibility, WheelLandsTheFirstButtonAtZero) {
    BarKit k;
    auto tb = k.open(barPage("itemWidth=\"100\"", viewItems(count(5))));
    ASSERT_TRUE(tb);
    // The row starts half a unit off, as it might after an uneven scroll. The wheel asks for 10
    // towards the start, which would put the first button at 9.5; the move is cut short so that it
    // lands on 0 exactly.
    for (const auto& b : tb->arrNormalButton) b->setFrame(b->frame().offsetBy(-0.5, 0));
    tb->scrollWheel(Event::scroll({10, 10}, 0, 10, true));
    ASSERT_TRUE(settle(k, *tb));
    EXPECT_EQ(tb->arrNormalButton[0]->frame().origin.x, 0);
    EXPECT_EQ(tb->arrNormalButton[1]->frame().origin.x, 101);
    // Towards the end: the last button's end stops at the end of the button area.
    tb->scrollWheel(Event::scroll({10, 10}, 0, -1000, true));
    ASSERT_TRUE(settle(k, *tb));
    // The five buttons take 5 * 100 + 4 = 504 in all, so a scroll by 1000 would carry the whole
    // row out of sight if it were not limited.
    const Rect last = tb->arrNormalButton.back()->frame();
    EXPECT_EQ(last.origin.x + last.size.width, tb->trailingPosition());
}

TEST(ViewToolbarHover, SelectedHidesTheIndicatorAndTheNextShowsAtOnce) {
    BarKit k;
    auto tb =
        k.open(barPage("itemWidth=\"100\" slideHoverColor=\"#00FF00\" slideHoverColorDisappear=\"#0000FF\"",
                       viewItems({"a", "b", "c"}), 400));
    ASSERT_TRUE(tb);
    // The selection is made first because the indicator treats the selected button differently
    // from the others.
    k.eval("tb.setCurrentdata('a')");
    auto slide = tb->slidLayer();
    ASSERT_TRUE(slide);
    tb->mouseInSubButton(*tb->arrNormalButton[1]);
    EXPECT_FALSE(slide->isHidden());
    EXPECT_EQ(slide->frame().origin.x, 101);
    // Hiding the indicator here also matters for the next step: from hidden it has to appear
    // directly at the third button, at 202, with no trip from its old place at 101.
    tb->mouseInSubButton(*tb->arrNormalButton[0]);
    EXPECT_TRUE(slide->isHidden()) << "the selected button hides it";
    tb->mouseInSubButton(*tb->arrNormalButton[2]);
    EXPECT_FALSE(slide->isHidden());
    EXPECT_EQ(slide->frame().origin.x, 202);
    EXPECT_EQ(slide->backgroundColor(), platform::Color::fromRGB255(0, 255, 0));
    // Red in the low byte; the indicator tints the third button's background green, not the second's.
    auto greenOverRed = [&](int x) {
        // The difference of green and red is about 0 on grey or white and large where the green
        // indicator lies. The tests sample x = 250 inside the third button (202 to 302) and x =
        // 150 inside the second (101 to 201).
        const uint32_t p = k.kit.pixel(x, 20);
        return int((p >> 8) & 0xFF) - int(p & 0xFF);
    };
    // The colour change animates: wait for it to settle.
    EXPECT_TRUE(k.kit.waitUntil([&] { return greenOverRed(250) > 100; }))
        << "the indicator shows at the third button";
    k.kit.render("view_toolbar_hover.png");
    EXPECT_EQ(greenOverRed(150), 0);
    // Leaving the button changes the indicator's colour to slideHoverColorDisappear and keeps the
    // layer, so code that asks whether it is hidden gets no after a mouse out.
    tb->mouseOutSubButton(*tb->arrNormalButton[2]);
    EXPECT_EQ(slide->backgroundColor(), platform::Color::fromRGB255(0, 0, 255)) << "faded, not hidden";
    EXPECT_FALSE(slide->isHidden());
}

TEST(ViewToolbarSelection, CurrentDataIgnoresCase) {
    BarKit k;
    auto tb = k.open(barPage("itemWidth=\"60\"", viewItems({"a", "b", "c"})));
    ASSERT_TRUE(tb);
    // The button's data is b, so B finds it ignoring case.
    k.eval("tb.setCurrentdata('B')");
    EXPECT_EQ(selectedNames(*tb), (std::vector<std::string>{"b"}));
    // A text that matches no button clears the old selection instead of keeping it.
    k.eval("tb.setCurrentdata('zz')");
    EXPECT_TRUE(selectedNames(*tb).empty());
    EXPECT_EQ(k.eval("tb.getSelectedBtnName()"), "");
}

TEST(ViewToolbarSelection, MultipleSelection) {
    BarKit m;
    auto tb =
        m.open(barPage("itemWidth=\"60\" allowsMultipleSelection=\"YES\"", viewItems({"a", "b", "c", "d"})));
    ASSERT_TRUE(tb);
    m.eval("tb.setCurrentdata('a')");
    // With multiple selection, setting the current data adds a button to the selection instead of
    // replacing it.
    m.eval("tb.setCurrentdata('b')");
    EXPECT_EQ(selectedNames(*tb), (std::vector<std::string>{"a", "b"})) << "others keep their state";
    // The first call fills the name list and the second finds it filled and changes nothing, so a
    // does not join it.
    m.eval("tb.setSelectedBtnName('c;D')");
    m.eval("tb.setSelectedBtnName('a')");
    EXPECT_EQ(tb->listSelectedName, (std::vector<std::string>{"c", "D"})) << "the list fills once";
    // The answer joins both sources, a and b from the current data and c and d from the list, in
    // bar order and with the buttons' own names: the listed D comes back as d.
    EXPECT_EQ(m.eval("tb.getSelectedBtnName()"), "a;b;c;d");
    // c is in the list already, so this call takes it out and D remains.
    m.eval("tb.addBtnToStr('c')");
    EXPECT_EQ(tb->listSelectedName, (std::vector<std::string>{"D"}));
}

TEST(ViewToolbarSelection, DataChangesRebuildOnceThePageHasLoaded) {
    BarKit k;
    auto tb = k.open(
        barPage("itemWidth=\"60\"", kThreeRows + "<dataSource name=\"src\" dataProviderName=\"rows\"/>"));
    ASSERT_TRUE(tb);
    k.eval("tb.setCurrentdata('d2')");
    auto set = tb->toolbarDataSet();
    // Before the loaded state, a change in the data set leaves the buttons alone, though the row
    // itself is gone.
    k.page->setPageState(1);
    set->removeRecordAtRow(0);
    EXPECT_EQ(itemNames(*tb), (std::vector<std::string>{"r1", "r2", "r3"})) << "not loaded yet: nothing changes";
    k.page->setPageState(page::ZEUIPage::kStateLoaded);
    // The set held r2 and r3 by now, so removing row 0 again takes r2, and the rebuild shows both
    // removals at once. The selected d2 goes with its row.
    set->removeRecordAtRow(0);
    EXPECT_EQ(itemNames(*tb), (std::vector<std::string>{"r3"}));
    // Calling the callback directly, with no further change, must give the same single button and
    // not a second copy.
    tb->dataCallback(*tb->dataSource, nullptr, 2);
    EXPECT_EQ(itemNames(*tb), (std::vector<std::string>{"r3"}));
    EXPECT_FALSE(tb->buttonAdd()->superview() == nullptr);
    EXPECT_EQ(tb->subviews().back(), tb->buttonMore()) << "the function buttons come to the front";
}

TEST(ViewToolbarSelection, SelectionTexts) {
    struct Case {
        std::optional<std::string> text;
        uint64_t count;
    };
    // The count is one more than the number of semicolons, empty parts included, so "a;;b" gives
    // 3. An empty or absent text gives 0, not 1.
    for (const Case& c : {Case{std::string(), 0}, Case{std::string("a"), 1}, Case{std::string("a;"), 2},
                          Case{std::string("a;;b"), 3}, Case{std::nullopt, 0}})
        EXPECT_EQ(ZEUIToolBarView::calcSelectedCount(c.text), c.count) << c.text.value_or("(none)");
    // The part is removed as plain text, so the caller includes the semicolon: taking ";c" from
    // "a;b;c" leaves no loose separator behind.
    EXPECT_EQ(ZEUIToolBarView::deleSubStrFromStr(std::string("a;b;c"), std::string(";c")), "a;b");
    EXPECT_EQ(ZEUIToolBarView::deleSubStrFromStr(std::string("a;b"), std::string("x")), "a;b")
        << "a part that does not occur leaves the text";
    // An empty text gives no value, which differs from an empty result.
    EXPECT_FALSE(ZEUIToolBarView::deleSubStrFromStr(std::string(), std::string("x")));
}

TEST(ViewToolbarSelection, ArrowKeysWrapAround) {
    BarKit k;
    auto tb = k.open(barPage("itemWidth=\"60\"", viewItems({"a", "b", "c"}, "click=\"hits.push(sender)\"")));
    ASSERT_TRUE(tb);
    // The key goes straight to keyDown, so the bar does not need the keyboard focus here.
    auto key = [&](uint16_t code) { tb->keyDown(Event::key(platform::EventType::kKeyDown, code)); };
    key(platform::kVK_RightArrow);
    EXPECT_EQ(selectedNames(*tb), (std::vector<std::string>{"a"})) << "none selected: the first";
    key(platform::kVK_LeftArrow);
    EXPECT_EQ(selectedNames(*tb), (std::vector<std::string>{"c"})) << "the first wraps to the last";
    key(platform::kVK_RightArrow);
    EXPECT_EQ(selectedNames(*tb), (std::vector<std::string>{"a"})) << "the last wraps to the first";
    // On a horizontal bar the down arrow runs across it. The selection stays on a, and the click
    // count below stays at 3, one for each of the three steps before.
    key(platform::kVK_DownArrow);
    EXPECT_EQ(selectedNames(*tb), (std::vector<std::string>{"a"})) << "cross arrows select nothing";
    EXPECT_EQ(*tb->currentdata(), "a");
    EXPECT_EQ(k.eval("hits.length"), "3") << "each step clicks its button";
}

TEST(ViewToolbarSelection, RemovingTheCurrentSelectsTheNextSelectable) {
    BarKit k;
    auto tb = k.open(barPage(
        "itemWidth=\"60\"",
        viewItems({"a", "b"}) + "<toolbarItem name=\"p\" data=\"p\" itemType=\"0\"/>" + viewItems({"c"})));
    ASSERT_TRUE(tb);
    k.eval("tb.setCurrentdata('b')");
    // Removing b leaves a, p and c. The search for a successor goes on from the freed place, where
    // p now stands; its itemType 0 cannot be selected, so c becomes current.
    tb->removeItemView(tb->arrNormalButton[1]);
    EXPECT_EQ(itemNames(*tb), (std::vector<std::string>{"a", "p", "c"}));
    EXPECT_EQ(*tb->currentdata(), "c") << "the plain button is passed over";
    k.eval("tb.setCurrentdata('c')");
    // Nothing follows c, so the search begins again at the first button and finds a.
    tb->removeItemView(tb->arrNormalButton[2]);
    EXPECT_EQ(*tb->currentdata(), "a") << "after the last: from the start";
    tb->removeItemView(tb->arrNormalButton[0]);
    // Index 0 again, because p moved up when a was removed. This empties the bar.
    tb->removeItemView(tb->arrNormalButton[0]);
    EXPECT_FALSE(tb->slidLayer()) << "an empty bar drops the indicator";
}

TEST(ViewToolbarState, PerDataSetText) {
    std::map<std::string, ViewStateEntry> entries{{"ds1", {"600000", 2, ""}}};
    // Data set name, current data, first visible index and button change each end with [*], and <>
    // closes the block. The empty last field still writes its mark.
    EXPECT_EQ(encodeViewStateEntries(entries), "ds1[*]600000[*]2[*][*]<>");
    EXPECT_EQ(encodeViewStateEntries({}), "");
    std::map<std::string, ViewStateEntry> read{{"keep", {"k", 1, ""}}};
    // Four blocks after the existing keep: in a the index "3x" reads as 3, in b "junk" reads as 0,
    // bad has too few fields and is dropped, and c lacks the closing <>. That leaves keep, a, b
    // and c.
    decodeViewStateEntries("a[*]1[*]3x[*]n[|]t[|][|]d[|][|][*]<>b[*]2[*]junk[*][*]<>bad[*]<>c[*]3[*]4[*][*]",
                           read);
    EXPECT_EQ(read.size(), 4u) << "a last block without its end mark still counts";
    EXPECT_EQ(read["a"], (ViewStateEntry{"1", 3, "n[|]t[|][|]d[|][|]"}));
    EXPECT_EQ(read["b"].firstvisiblebutton, 0);
    EXPECT_EQ(read["c"], (ViewStateEntry{"3", 4, ""}));
    // Separators inside names and values survive.
    std::map<std::string, ViewStateEntry> odd{{"x[*]<>", {"v<>[*]", 1, "n[|]\\"}}}, back;
    decodeViewStateEntries(encodeViewStateEntries(odd), back);
    EXPECT_EQ(back, odd);
}

// The bar starts on A through the dataSource; B is in the page but is not shown until a switch
// asks for it.
const std::string kViewTwoSets =
    "<sdbs><sdb name=\"A\" datatype=\"xml\">"
    "<dataItem name=\"a1\" label=\"A1\" data=\"a1\"/><dataItem name=\"a2\" label=\"A2\" data=\"a2\"/></sdb>"
    "<sdb name=\"B\" datatype=\"xml\"><dataItem name=\"b1\" label=\"B1\" data=\"b1\"/></sdb></sdbs>"
    "<dataSource name=\"A\" dataProviderName=\"A\"/>";

TEST(ViewToolbarState, SwitchingRestoresEachDataSet) {
    BarKit k;
    auto tb = k.open(barPage("itemWidth=\"60\"", kViewTwoSets));
    ASSERT_TRUE(tb);
    // These three settings are the state that belongs to A. They are put aside on the switch to B
    // and must come back together.
    k.eval("tb.setCurrentdata('a2')");
    tb->firstVisibleNormalButtonIndex = 1;
    tb->changeButtonInfo = encodeChangeButtonInfo({"a1", "改", "", "a1", ""});
    // A is already on the bar, so the call answers 0 and its second argument is not used.
    EXPECT_EQ(k.eval("tb.switchToolbar('A', 'x')"), "0") << "already shown";
    // B has no saved state, so the given b1 becomes current, the first visible index goes back to
    // 0 and the button change of A is cleared.
    EXPECT_EQ(k.eval("tb.switchToolbar('B', 'b1')"), "1");
    EXPECT_EQ(itemNames(*tb), (std::vector<std::string>{"b1"}));
    EXPECT_EQ(tb->firstVisibleNormalButtonIndex, 0);
    EXPECT_FALSE(tb->changeButtonInfo);
    EXPECT_EQ(*tb->currentdata(), "b1");
    // A has a saved state, and that wins over the data given here: a2 is current again and the
    // first button carries its changed title.
    EXPECT_EQ(k.eval("tb.switchToolbar('A', 'ignored')"), "1");
    EXPECT_EQ(*tb->currentdata(), "a2");
    EXPECT_EQ(tb->firstVisibleNormalButtonIndex, 1);
    EXPECT_EQ(*tb->arrNormalButton[0]->title(), "改");
}

TEST(ViewToolbarState, SavedPageComesBackAsLeft) {
    BarKit k;
    // Six buttons of 60 need more than the 200 of the bar, so a first visible index of 2 is a real
    // scroll position. isSerialize turns saving on.
    const std::string page = barPage("itemWidth=\"60\" isSerialize=\"1\"", viewItems(count(6)), 200);
    auto tb = k.open(page);
    ASSERT_TRUE(tb);
    k.eval("tb.setCurrentdata('b4')");
    tb->firstVisibleNormalButtonIndex = 2;
    // Key and value contain the separators, so the saved text must escape them to come back whole.
    tb->infoForDifferDS["s[*]"] = ViewStateEntry{"x<>", 3, ""};
    // Closing the page saves the state, and opening the same XML again reads it. The bar must be
    // fetched anew, since the old pointer belongs to the closed page.
    k.kit.close(k.page);
    tb = k.open(page);
    ASSERT_TRUE(tb);
    EXPECT_EQ(*tb->currentdata(), "b4");
    EXPECT_EQ(selectedNames(*tb), (std::vector<std::string>{"b4"}));
    EXPECT_EQ(tb->firstVisibleNormalButtonIndex, 2);
    EXPECT_EQ(tb->infoForDifferDS["s[*]"], (ViewStateEntry{"x<>", 3, ""}));
}

TEST(ViewToolbarEdit, TheLastButtonCanBeKept) {
    for (bool keep : {true, false}) {
        BarKit k;
        auto tb = k.open(barPage(
            std::string("itemWidth=\"60\" doNotDeleteTheLastButton=\"") + (keep ? "YES" : "NO") + "\"",
            viewItems({"a"})));
        ASSERT_TRUE(tb);
        // The bar holds a single button, so it is the last one. The setting alone decides the
        // answer.
        EXPECT_EQ(tb->shouldDelete(*tb->arrNormalButton[0]), !keep);
    }
}

TEST(ViewToolbarEdit, DraggingExchangesButtonsAndRows) {
    BarKit k;
    // The hidden row h comes first, so the row of a button is one further on than its place in the
    // bar: a is button 0 but row 1. Exchanging rows by button index would move h.
    auto tb = k.open(
        barPage("itemWidth=\"60\" buttonDragAble=\"YES\" hiddenButtons=\"h\"",
                "<sdbs><sdb name=\"rows\" datatype=\"xml\"><dataItem name=\"h\" label=\"H\" data=\"h\"/>"
                "<dataItem name=\"a\" label=\"A\" data=\"a\"/><dataItem name=\"b\" label=\"B\" "
                "data=\"b\"/></sdb></sdbs><dataSource name=\"src\" dataProviderName=\"rows\"/>",
                400));
    ASSERT_TRUE(tb);
    auto a = tb->arrNormalButton[0];
    // The event carries window coordinates, so the point is converted from the bar's own. The drag
    // starts at 30, the middle of a, which spans 0 to 60.
    tb->dragButton(
        *a, Event::mouse(platform::EventType::kLeftMouseDragged, tb->convertPointToView({30, 10}, nullptr)));
    tb->dragMovedToViewPoint({55, 10});
    EXPECT_EQ(itemNames(*tb), (std::vector<std::string>{"a", "b"})) << "not yet past the trailing edge";
    // At 55 the pointer was still over a; at 90 it is over b, which spans 61 to 121, and the two
    // change places.
    tb->dragMovedToViewPoint({90, 10});
    EXPECT_EQ(itemNames(*tb), (std::vector<std::string>{"b", "a"}));
    // After the exchange the buttons stand at the regular places again, not where the pointer left
    // them.
    EXPECT_EQ(itemXs(*tb), (std::vector<double>{0, 61}));
    auto set = tb->toolbarDataSet();
    std::vector<std::string> rows;
    for (uint64_t r = 0; r < set->recordCount(); ++r)
        rows.push_back(set->valueForName("name", int64_t(r)).stringValue());
    EXPECT_EQ(rows, (std::vector<std::string>{"h", "b", "a"})) << "the hidden row stays first";
    // The recorded line is the event type 6, a space and the text, which uses the labels A and B
    // and not the names.
    EXPECT_EQ(k.services.actions.back(), "6 拖拽按钮:A, 到:B");
}

TEST(ViewToolbarItem, NamesAndParameters) {
    ZEToolBarItem first, second;
    // rfind with position 0 tests for a prefix. The number after it grows by one per item made, so
    // unnamed items get different names.
    EXPECT_EQ(first.itemName.rfind("__ZEToolBarItem", 0), 0u);
    const auto number = [](const std::string& n) {
        return std::stoll(n.substr(std::string("__ZEToolBarItem").size()));
    };
    EXPECT_EQ(number(second.itemName), number(first.itemName) + 1);
    EXPECT_EQ(first.itemIdentifier, "button");
    EXPECT_EQ(first.itemType, "1");
    // A parameter needs both a value and a key. With either one absent nothing is stored, and
    // itemParams is not even created.
    first.addItemParam(std::nullopt, std::string("k"));
    first.addItemParam(std::string("v"), std::nullopt);
    EXPECT_FALSE(first.itemParams);
    first.addItemParam(std::string("v"), std::string("k"));
    EXPECT_EQ(first.hasItemParam(std::string("k")), "v");
    EXPECT_FALSE(first.hasItemParam(std::string("other")));
}

// ---- the self-drawn item views and their strip

std::shared_ptr<ZEUIToolBarItemView> itemView(int64_t width, const std::string& data = {}) {
    auto v = std::make_shared<ZEUIToolBarItemView>();
    v->fixedWidth = width;
    // Empty data leaves the field unset, so such a view has no data, as opposed to an empty one.
    if (!data.empty()) v->data = data;
    return v;
}

TEST(ToolbarItemViews, SelectionByItemTypeAndSizes) {
    struct Case {
        int64_t type;
        bool afterSet, afterPress, afterSecondPress;
    };
    // Type 1 toggles: selected by the call, cleared by the first press, selected again by the
    // second. Type 3 stays selected however often it is pressed. Types 0 and 2 refuse selection
    // from both the call and the press.
    for (const Case& c : {Case{0, false, false, false}, Case{1, true, false, true},
                          Case{2, false, false, false}, Case{3, true, true, true}}) {
        SCOPED_TRACE(c.type);
        auto v = itemView(40);
        v->itemType = c.type;
        v->setIsSelected(true);
        EXPECT_EQ(v->isSelected(), c.afterSet);
        v->mouseDown(Event::mouse(platform::EventType::kLeftMouseDown, {5, 5}));
        EXPECT_EQ(v->isSelected(), c.afterPress);
        v->mouseDown(Event::mouse(platform::EventType::kLeftMouseDown, {5, 5}));
        EXPECT_EQ(v->isSelected(), c.afterSecondPress);
        // There was no mouse up, so the view still counts as pushed, whatever its type.
        EXPECT_TRUE(v->isPushed);
    }
    // The fixed width is taken as it is, with a height of 22. A negative width gives an empty size
    // in both directions.
    EXPECT_EQ(itemView(40)->getSize(), (platform::Size{40, 22}));
    EXPECT_EQ(itemView(-1)->getSize(), (platform::Size{0, 0}));
}

TEST(ToolbarItemViews, CloseBoxPressRunsTheCloseScriptAndRemoves) {
    BarKit k;
    auto tb = k.open(barPage("itemWidth=\"60\"", viewItems({"a"})));
    ASSERT_TRUE(tb);
    auto item = std::make_shared<ZEToolBarItem>();
    // The close script travels as the item parameter named close. It runs in the page, so the view
    // is given its page below before it is pressed.
    item->addItemParam(std::string("hits.push('closed')"), std::string("close"));
    auto v = itemView(40);
    v->item = item;
    v->toolbar = tb;
    v->showClose = true;
    v->setPage(tb->page());
    tb->addSubview(v);
    v->setFrame({300, 0, 40, 24});
    // Set by hand in place of a pointer moving over the box; it is what makes the press count as
    // one on the close box.
    v->hoverClose = true;
    v->mouseDown(Event::mouse(platform::EventType::kLeftMouseDown, {305, 5}));
    EXPECT_FALSE(v->isPushed) << "a press on the close box is ignored";
    // The release does the work: it runs the script and then takes the view out of the bar. The
    // press before it left isPushed unset.
    v->mouseUp(Event::mouse(platform::EventType::kLeftMouseUp, {305, 5}));
    EXPECT_EQ(k.eval("hits.join(',')"), "closed");
    EXPECT_FALSE(v->superview());
}

TEST(ToolbarItemViews, StripStretchesScrollsAndSelects) {
    auto strip = std::make_shared<ZEUIToolBarItemsView>();
    strip->setFrame({0, 0, 300, 24});
    for (auto [w, d] : {std::pair{100, "a"}, std::pair{100, "b"}, std::pair{150, "c"}})
        strip->addSubview(itemView(w, d));
    // a and b need 200 of the 300. Adding c would make 350, so c is hidden and the spare 100 is
    // shared out, 50 each, giving two items of 150.
    strip->flashLayout();
    const auto& items = strip->subviews();
    EXPECT_EQ(items[0]->frame(), (Rect{0, 0, 150, 24}));
    EXPECT_EQ(items[1]->frame(), (Rect{150, 0, 150, 24}));
    EXPECT_TRUE(items[2]->isHidden());
    // The total counts the hidden item too: 100 + 100 + 150.
    EXPECT_EQ(strip->calcAllSize(), 350);
    // 99 is past the last index, 2. The index is brought into range first, so c comes into view,
    // and -3 below becomes 0 in the same way.
    strip->setFirstVisibleIndex(99);
    EXPECT_FALSE(items[2]->isHidden());
    EXPECT_LE(strip->firstVisibleIndex(), 2) << "clamped, then lowered to fill the strip";
    strip->setFirstVisibleIndex(-3);
    EXPECT_EQ(strip->firstVisibleIndex(), 0);
    strip->setCurrentData(std::string("A"));
    // The strip keeps one selection: choosing B clears a. The empty text below matches no item and
    // clears b as well.
    strip->setCurrentData(std::string("B"));
    auto a = std::static_pointer_cast<ZEUIToolBarItemView>(items[0]);
    auto b = std::static_pointer_cast<ZEUIToolBarItemView>(items[1]);
    EXPECT_FALSE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    strip->setCurrentData(std::string());
    EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(strip->findButtonWithData(std::string("C")), items[2]);
    EXPECT_FALSE(strip->findButtonWithText(std::string("c"))) << "no label, no match";

    // Items that all measure 0 keep their widths.
    auto zero = std::make_shared<ZEUIToolBarItemsView>();
    zero->setFrame({0, 0, 300, 24});
    zero->addSubview(itemView(0));
    zero->addSubview(itemView(0));
    zero->flashLayout();
    // There is no width to stretch, so the first item stays at 0. The last one is still drawn out
    // to the strip's end and covers all 300.
    EXPECT_EQ(zero->subviews()[0]->frame().size.width, 0);
    EXPECT_EQ(zero->subviews()[1]->frame(), (Rect{0, 0, 300, 24})) << "the last ends at the edge";
}

}  // namespace
}  // namespace toolbars
