// The toolbar driven by page scripts and injected events: selection and current data, clicks and
// close boxes, arrow keys, the wheel, menus, data-set switches, saved state, adding, deleting and
// dragging buttons, with the user-action lines they write.
#include <gtest/gtest.h>

#include "data/ZEDataSet.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"
#include "tests/toolbars/ToolbarTestKit.h"
#include "widgets/ZEMenu.h"

namespace toolbars {
namespace {

using platform::Event;
using platform::EventType;
using platform::Point;
using testing::items;
using testing::ToolbarKit;
using testing::toolbarPage;

// Positions of the selected buttons among the strip's buttons, counted from 0. An empty vector
// means nothing is selected, and under multiple selection the list can hold more than one index.
std::vector<int64_t> selected(const ZEUINewToolBarView& tb) {
    return tb.getSelectedButtonIndex();
}

// The window point of the middle of a button, or of its close box.
Point pointOf(const ZEUINewToolBarView& tb, const controls::ZEUILayerForButton& b, bool close = false) {
    // A button's frame is relative to the strip that holds the buttons, so the strip's own origin
    // is added to get toolbar coordinates. Once the strip has scrolled to a negative origin,
    // leaving this out would aim at the wrong button.
    auto parent = tb.normalButtonParent();
    Point p{parent->frame().origin.x + b.frame().origin.x, parent->frame().origin.y + b.frame().origin.y};
    if (close) {
        // rcClose is only read after calcSubItemRect has been run for the button's present size;
        // the call is not const, hence the cast. The rectangle is relative to the button, so its
        // origin is added on top of the button's.
        const_cast<controls::ZEUILayerForButton&>(b).calcSubItemRect();
        p.x += b.rcClose.origin.x + b.rcClose.size.width / 2;
        p.y += b.rcClose.origin.y + b.rcClose.size.height / 2;
    } else {
        p.x += b.frame().size.width / 2;
        p.y += b.frame().size.height / 2;
    }
    // A null target view means window coordinates, which is what the injected clicks and drag
    // events are given.
    return tb.convertPointToView(p, nullptr);
}

// In these rows name, label and data differ (b, B, db), so an expectation shows which of the three
// a method matched or reported. Each click script pushes the row's letter onto hits, which records
// the scripts that ran and their order.
const std::string kRows =
    "<sdbs><sdb name=\"rows\" datatype=\"xml\">"
    "<dataItem name=\"a\" label=\"A\" data=\"da\" click=\"hits.push('a')\"/>"
    "<dataItem name=\"b\" label=\"B\" data=\"db\" click=\"hits.push('b')\"/>"
    "<dataItem name=\"c\" label=\"C\" data=\"dc\" click=\"hits.push('c')\"/></sdb></sdbs>"
    "<dataSource name=\"src\" dataProviderName=\"rows\"/>";

// The same string is matched in two ways. Buttons are compared without regard to case, so 'DB'
// selects index 1, while the row behind currentitem must match exactly and stays empty until 'dc'
// is given. The current data keeps the caller's spelling, 'DB', rather than the button's own 'db'.
TEST(ToolbarSelection, CurrentDataFromScriptsIgnoresCase) {
    ToolbarKit k;
    auto tb = k.open(toolbarPage("itemWidth=\"60\"", kRows));
    ASSERT_TRUE(tb);
    k.eval("tb.setCurrentdata('DB')");
    EXPECT_EQ(selected(*tb), (std::vector<int64_t>{1}));
    EXPECT_EQ(tb->currentdata(), "DB");
    EXPECT_TRUE(tb->currentitem().empty()) << "rows match exactly";
    k.eval("tb.setCurrentdata('dc')");
    EXPECT_EQ(selected(*tb), (std::vector<int64_t>{2}));
    EXPECT_EQ(tb->currentitem().objectForKey("label").stringValue(), "C");
    // An empty string clears the selection instead of being looked up as data.
    k.eval("tb.setCurrentdata('')");
    EXPECT_TRUE(selected(*tb).empty());
    EXPECT_EQ(k.eval("tb.getSelectedBtnName()"), "") << "single selection names nothing";
}

// With multiple selection a later setSelectedBtnName adds to the selection instead of replacing
// it: after 'b;c' and then 'a', all three are selected. The names come back in button order,
// a;b;c, not in the order they were set.
TEST(ToolbarSelection, MultipleSelectionNamesAndPlainButtons) {
    ToolbarKit k;
    auto tb = k.open(toolbarPage(
        "itemWidth=\"60\" allowsMultipleSelection=\"YES\"",
        items({"a", "b", "c"}) + "<toolbarItem name=\"p\" label=\"P\" data=\"p\" itemType=\"0\"/>"));
    ASSERT_TRUE(tb);
    k.eval("tb.setSelectedBtnName('b;c')");
    // listSelectedName is filled by the first call and left alone by the second, so it is not a
    // live copy of the selection. Ask getSelectedBtnName for the present state.
    EXPECT_EQ(tb->listSelectedName, (std::vector<std::string>{"b", "c"}));
    k.eval("tb.setSelectedBtnName('a')");
    EXPECT_EQ(tb->listSelectedName, (std::vector<std::string>{"b", "c"})) << "the list fills once";
    EXPECT_EQ(k.eval("tb.getSelectedBtnName()"), "a;b;c");
    // The button exists and its data matches, yet itemType 0 keeps it out of the selection, so the
    // three names chosen earlier stay as they were.
    k.eval("tb.setCurrentdata('p')");
    EXPECT_FALSE(tb->findButtonByName(std::string("p"))->isSelected()) << "a plain button is never selected";
    EXPECT_EQ(*tb->selectedBtnName(), "a;b;c") << "the saved property holds the selection";
}

TEST(ToolbarClicks, ClicksCloseBoxesAndTheirRecords) {
    ToolbarKit k;
    auto tb = k.open(toolbarPage("itemWidth=\"80\" click=\"hits.push('bar')\"", kRows));
    ASSERT_TRUE(tb);
    // The buttons are kept in a local copy, so the indices used for the second click still mean
    // the buttons as they stood before anything was closed.
    auto b = tb->normaleButtons();
    k.kit.click(pointOf(*tb, *b[1]));
    EXPECT_EQ(selected(*tb), (std::vector<int64_t>{1}));
    EXPECT_EQ(tb->currentdata(), "db");
    // One click runs two scripts in a fixed order: the button's own first, then the toolbar's.
    EXPECT_EQ(k.hits(), "b,bar");
    // The close box of another button while B is selected closes it and records the close.
    k.kit.click(pointOf(*tb, *b[2], true));
    // Closing C must not count as choosing it: the current data stays db, and the only new action
    // line is the close. The action lines name buttons by label, not by name or data.
    EXPECT_EQ(tb->getButtonCount(), 2u);
    EXPECT_EQ(tb->currentdata(), "db");
    EXPECT_EQ(k.services.actions, (std::vector<std::string>{"6 点击按钮:B", "6 关闭按钮:C"}));
    EXPECT_EQ(tb->toolbarDataSet()->recordCount(), 2u) << "the row went with the button";
}

TEST(ToolbarClicks, ArrowKeysWrapAround) {
    ToolbarKit k;
    auto tb = k.open(toolbarPage("itemWidth=\"60\" click=\"hits.push('bar')\"", kRows));
    ASSERT_TRUE(tb);
    // Key events go to the window's first responder, so the toolbar has to hold that role before
    // the arrow keys are sent.
    k.kit.window()->makeFirstResponder(tb);
    // Setting the current data from a script selects the button without running click scripts.
    // That is why hits holds no 'a' when the first key is checked.
    k.eval("tb.setCurrentdata('da')");
    k.kit.keyDown(platform::kVK_LeftArrow);
    EXPECT_EQ(tb->currentdata(), "dc") << "left from the first wraps to the last";
    EXPECT_EQ(k.hits(), "c,bar") << "the wrap is a full click";
    k.kit.keyDown(platform::kVK_RightArrow);
    EXPECT_EQ(tb->currentdata(), "da") << "right from the last wraps to the first";
    k.kit.keyDown(platform::kVK_RightArrow);
    EXPECT_EQ(tb->currentdata(), "db");
    // hits accumulates over the whole test. The left wrap adds c,bar, the right wrap adds a,bar,
    // and the plain step to B adds b alone, without the toolbar's script.
    EXPECT_EQ(k.hits(), "c,bar,a,bar,b") << "wraps are full clicks, a step runs the button's script only";
}

TEST(ToolbarClicks, WheelScrollsWithinTheEnds) {
    ToolbarKit k;
    // Six buttons of 60, each followed by a 1 point gap, end at 365 and overflow the 200 wide bar,
    // so there is something to scroll.
    auto tb =
        k.open(toolbarPage("itemWidth=\"60\" showClose=\"NO\"", items({"a", "b", "c", "d", "e", "f"}), 200));
    ASSERT_TRUE(tb);
    auto wheel = [&](double dx) { tb->scrollWheel(Event::scroll({10, 10}, dx, 0, true)); };
    wheel(0.0005);
    EXPECT_EQ(tb->leftStartPosition, 0) << "a tiny delta does nothing";
    // A negative delta moves the strip towards its end, and leftStartPosition is the strip's
    // offset: 0 at the start, negative once scrolled.
    wheel(-50);
    EXPECT_EQ(tb->leftStartPosition, -50);
    wheel(-1000);
    const auto last = tb->normaleButtons().back()->frame();
    // The width of the "more" button depends on the font, so it is measured here rather than
    // written as a number. The scroll limit is the bar's 200 less the 18 of the add button and
    // less this width.
    const double more = tb->calcTextSize(std::string("更多")).width;
    EXPECT_DOUBLE_EQ(last.origin.x + last.size.width, 200 - 18 - more) << "stops short of add and more";
    wheel(1000);
    EXPECT_EQ(tb->normaleButtons().front()->frame().origin.x, 0);
    EXPECT_EQ(tb->leftStartPosition, 0);
}

TEST(ToolbarClicks, ScrollButtonsStepOneButton) {
    ToolbarKit k;
    auto tb =
        k.open(toolbarPage("itemWidth=\"60\" showClose=\"NO\" needShowFunctionButtons=\"add move more\"",
                           items({"a", "b", "c", "d", "e", "f"}), 200));
    ASSERT_TRUE(tb);
    EXPECT_TRUE(tb->functionButton("left")->isHidden());
    // The buttons start at 0, 61, 122, 183 and so on, so the fourth spans 183 to 243 and is the
    // one cut by the edge at 200. The step is 200 - 243 = -43, just enough to show that button
    // whole.
    tb->clickRightButton();
    EXPECT_EQ(tb->leftStartPosition, -43) << "the cut button's end (243) meets the view's end";
    // Stepping back brings the button cut at the start, now beginning at -43, to 0. A further step
    // finds none cut and leaves the position alone instead of going above 0.
    tb->clickLeftButton();
    EXPECT_EQ(tb->leftStartPosition, 0);
    tb->clickLeftButton();
    EXPECT_EQ(tb->leftStartPosition, 0) << "nothing cut at the start";
}

TEST(ToolbarMenus, OverflowMenuListsCutButtonsAndBringsOneIntoView) {
    ToolbarKit k;
    auto tb =
        k.open(toolbarPage("itemWidth=\"60\" showClose=\"NO\" click=\"hits.push('bar')\"",
                           items({"a", "b", "c", "d", "e", "f"}, "click=\"hits.push(this.label)\""), 200));
    ASSERT_TRUE(tb);
    // The menu is built from the present scroll position. The third button ends at 182, inside the
    // 200 wide bar, and is left out; the fourth ends at 243 and opens the list.
    auto menu = tb->createButtonMenu();
    std::vector<std::string> titles;
    for (const auto& i : menu->items()) titles.push_back(i->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"d", "e", "f"}));
    // Choosing from the menu both makes f the current button and scrolls it clear of the function
    // block, so that it is not left hidden behind add and more. The scroll pushes a off the start,
    // which is why a newly built menu begins with it.
    tb->menuItemClick(menu->items().back());
    EXPECT_EQ(tb->currentdata(), "f");
    const auto f = tb->normaleButtons().back()->frame();
    EXPECT_LE(f.origin.x + f.size.width, tb->functionButtonParent()->frame().origin.x);
    EXPECT_GE(f.origin.x, 0);
    EXPECT_EQ(tb->createButtonMenu()->items().front()->title(), "a") << "now the first is cut";
}

TEST(ToolbarMenus, MenuChoiceRetitlesTheButton) {
    ToolbarKit k;
    auto tb = k.open(toolbarPage(
        "itemWidth=\"60\"",
        "<toolbarItem name=\"m\" label=\"M\" data=\"m\" menuchangetitle=\"YES\"/>" + items({"x"})));
    ASSERT_TRUE(tb);
    auto m = tb->findButtonByName(std::string("m"));
    ASSERT_TRUE(m->menuchangetitle);
    // The arguments are the new title, the new data and the new click script. Since the button has
    // menuchangetitle, the choice also rewrites the button and records the change in
    // changeButtonInfo.
    m->menuClickItemForJs(std::string("新[|]名"), std::string("nd"), std::string("hits.push(1)"));
    EXPECT_EQ(m->label(), "新[|]名");
    EXPECT_EQ(tb->currentdata(), "nd");
    // The title contains [|], a mark that also occurs in the packed state strings of the
    // saved-page test. It has to come back inside one field, or the fields after it would shift.
    // The order is name, label, click script and data, followed by two empty entries.
    const auto fields = decodeChangeButtonInfo(*tb->changeButtonInfo);
    EXPECT_EQ(fields, (std::vector<std::string>{"m", "新[|]名", "hits.push(1)", "nd", "", ""}));
}

TEST(ToolbarMenus, AButtonsMenuCarriesTheButtonIntoSubmenusAndAChoiceThereRetitlesIt) {
    ToolbarKit k;
    auto tb = k.open(toolbarPage(
        "itemWidth=\"60\"",
        "<toolbarItem name=\"m\" label=\"M\" data=\"m\" menuchangetitle=\"YES\"><menu title=\"periods\"><items>"
        "<menuItem title=\"日线\" data=\"day\" ownerButtonData=\"k\"/>"
        "<menuItem title=\"分钟\"><menu><items><menuItem title=\"5分钟\" data=\"m5\"/></items></menu></menuItem>"
        "</items></menu></toolbarItem>" +
            items({"x"})));
    ASSERT_TRUE(tb);
    auto m = tb->findButtonByName(std::string("m"));
    // The menu is built from the button's own XML node, so the button must have kept it.
    ASSERT_TRUE(m && m->xmlNode);
    auto menu = widgets::ZEMenu::menuWithXMLNodeWithLayer(m->xmlNode, tb, m);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->parentView(), tb);
    // The title "periods" sits on the menu element, while the node passed in is the toolbarItem
    // around it, so no script value of that name appears.
    EXPECT_EQ(k.eval("typeof periods"), "undefined") << "only a title on the node given is published";
    ASSERT_EQ(menu->items().size(), 2u);
    auto day = std::dynamic_pointer_cast<widgets::ZEMenuItem>(menu->items()[0]);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->parentButton, m);
    auto sub = menu->items()[1]->submenu();
    ASSERT_TRUE(sub && sub->items().size() == 1);
    auto five = std::dynamic_pointer_cast<widgets::ZEMenuItem>(sub->items()[0]);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->parentButton, m) << "the submenu's items belong to the same button";
    // The submenu has no owner of its own: the choice finds the toolbar through the menu above.
    auto submenu = std::dynamic_pointer_cast<widgets::ZEMenu>(sub);
    ASSERT_TRUE(submenu);
    EXPECT_FALSE(submenu->parentView());
    // This runs the action as a choice in the submenu does. The item supplies the button to
    // retitle, and the menu above supplies the toolbar whose current data changes. The item's
    // title becomes the label and its data, m5, the current data.
    submenu->defaultItemAction(five);
    EXPECT_EQ(m->label(), "5分钟");
    EXPECT_EQ(tb->currentdata(), "m5");
    // Unprepared: the same items and button, no owner.
    auto loose = widgets::ZEMenu::menuWithXMLNodeWithAssociateObj(m->xmlNode, m);
    ASSERT_TRUE(loose);
    EXPECT_FALSE(loose->parentView());
    EXPECT_EQ(std::dynamic_pointer_cast<widgets::ZEMenuItem>(loose->items()[0])->parentButton, m);
    // An empty element gives no menu at all, so a caller has to check the result for null.
    EXPECT_FALSE(widgets::ZEMenu::menuWithXMLNodeWithLayer(platform::XMLElement(), tb, m));
}

// Data sets A and B behind one source; a script switches between them.
const std::string kTwoSets =
    "<sdbs><sdb name=\"A\" datatype=\"xml\">"
    "<dataItem name=\"a1\" label=\"A1\" data=\"a1\"/><dataItem name=\"a2\" label=\"A2\" data=\"a2\"/></sdb>"
    "<sdb name=\"B\" datatype=\"xml\"><dataItem name=\"b1\" label=\"B1\" data=\"b1\"/></sdb></sdbs>"
    "<dataSource name=\"src\" dataProviderName=\"A\"/>";

TEST(ToolbarState, SwitchingDataSetsKeepsEachOnesState) {
    ToolbarKit k;
    auto tb = k.open(toolbarPage("itemWidth=\"60\"", kTwoSets));
    ASSERT_TRUE(tb);
    // Gives A a state that is easy to recognise: a scroll offset and a relabelled button.
    // changeButton applies the packed record to the buttons; setting the string alone is not
    // relied on.
    tb->leftStartPosition = -12.5;
    tb->changeButtonInfo = encodeChangeButtonInfo({"a2", "改", "", "a2", ""});
    tb->changeButton();
    // switchToolbar reports whether it switched. Asking for the set already on show returns 0.
    EXPECT_EQ(k.eval("tb.switchToolbar('A', 'x')"), "0") << "already shown";
    EXPECT_EQ(k.eval("tb.switchToolbar('B', 'b1')"), "1");
    EXPECT_EQ(tb->getButtonCount(), 1u);
    // B has no remembered state yet, so it starts at offset 0 with no button changes, and nothing
    // of A's leaks into it.
    EXPECT_EQ(tb->leftStartPosition, 0);
    EXPECT_FALSE(tb->changeButtonInfo);
    EXPECT_EQ(tb->currentdata(), "b1");
    EXPECT_EQ(k.eval("tb.switchToolbar('A', 'a1')"), "1");
    // Returning to A restores the offset and applies the stored relabelling to the rebuilt
    // buttons. The current data comes from the call's second argument, a1. Both sets now have an
    // entry in infoForDifferDS.
    EXPECT_EQ(tb->leftStartPosition, -12.5);
    EXPECT_EQ(tb->findButtonByName(std::string("a2"))->label(), "改");
    EXPECT_EQ(tb->currentdata(), "a1");
    EXPECT_EQ(selected(*tb), (std::vector<int64_t>{0}));
    EXPECT_EQ(tb->infoForDifferDS.size(), 2u);
}

TEST(ToolbarState, SavedPageRestoresSelectionAndCurrentData) {
    ToolbarKit k;
    const std::string page = toolbarPage("itemWidth=\"60\" isSerialize=\"1\" allowsMultipleSelection=\"YES\"",
                                         items({"a", "b", "c"}));
    auto tb = k.open(page);
    ASSERT_TRUE(tb);
    k.eval("tb.setSelectedBtnName('a;c')");
    // Under multiple selection, setting the current data to c does not drop a, so the two values
    // saved here differ: the current data is c alone, the selection is a and c.
    k.eval("tb.setCurrentdata('c')");
    // The key and both texts contain bracketed marks and angle brackets, which the saved form must
    // carry unchanged; splitting or cutting at them would lose the entry. -3.25 has an exact float
    // value, so the comparison after loading can be for equality.
    tb->infoForDifferDS["s[*]<>"] = StateEntry{"x[|]y", -3.25f, "n[|]l[|][|]d[|][|]"};
    k.kit.close(k.page);
    k.page = nullptr;
    // The same page text is opened again and no script sets anything, so what is checked below can
    // only come from the saved state.
    tb = k.open(page);
    ASSERT_TRUE(tb);
    EXPECT_EQ(tb->currentdata(), "c");
    EXPECT_EQ(selected(*tb), (std::vector<int64_t>{0, 2}));
    ASSERT_EQ(tb->infoForDifferDS.count("s[*]<>"), 1u);
    EXPECT_EQ(tb->infoForDifferDS["s[*]<>"], (StateEntry{"x[|]y", -3.25f, "n[|]l[|][|]d[|][|]"}));
}

TEST(ToolbarEdit, AddingTwiceMakesOneButton) {
    ToolbarKit k;
    auto tb = k.open(toolbarPage("itemWidth=\"60\" click=\"hits.push('bar')\"", kRows));
    ASSERT_TRUE(tb);
    // The rows use a, b and c, so the fourth button is named after its number: toolbaritem4. The
    // new button becomes current through the same call.
    k.eval("tb.doTryAddButton('新', 'new', true)");
    EXPECT_EQ(tb->getButtonCount(), 4u);
    EXPECT_EQ(tb->normaleButtons().back()->name(), "toolbaritem4");
    EXPECT_EQ(tb->currentdata(), "new");
    // 'NEW' finds the button added with 'new', as data is compared without regard to case. The
    // button only gets the new label, and hits shows the toolbar's script ran once over both
    // calls.
    k.eval("tb.doTryAddButton('新二', 'NEW', true)");
    EXPECT_EQ(tb->getButtonCount(), 4u);
    EXPECT_EQ(tb->normaleButtons().back()->label(), "新二");
    EXPECT_EQ(k.hits(), "bar");
    // Rows named like the next number push the new name on.
    auto set = tb->toolbarDataSet();
    // Four buttons make 5 the next number. A row called toolbaritem6 does not clash with it, so
    // the added button is still toolbaritem5.
    set->setValue(platform::Value(std::string("toolbaritem6")), "name", 0);
    k.eval("tb.doTryAddButton('再', 'again', false)");
    EXPECT_EQ(tb->normaleButtons().back()->name(), "toolbaritem5");
}

TEST(ToolbarEdit, DeletingTheSelectedLastSelectsTheOneBefore) {
    ToolbarKit k;
    auto tb = k.open(toolbarPage("itemWidth=\"60\"", kRows));
    ASSERT_TRUE(tb);
    k.eval("tb.setCurrentdata('dc')");
    // With C gone there is no button after it, so the selection falls back to B at index 1. The
    // move runs B's click script, as hits shows, and does not merely update the selection.
    tb->deleteButton(tb->normaleButtons().back());
    EXPECT_EQ(tb->getButtonCount(), 2u);
    EXPECT_EQ(tb->currentdata(), "db");
    EXPECT_EQ(k.hits(), "b");
    EXPECT_EQ(selected(*tb), (std::vector<int64_t>{1}));
}

TEST(ToolbarEdit, DraggingReordersButtonsAndRows) {
    ToolbarKit k;
    auto tb = k.open(toolbarPage("itemWidth=\"60\" buttonDragAble=\"YES\" hiddenButtons=\"h\"",
                                 "<sdbs><sdb name=\"rows\" datatype=\"xml\">"
                                 "<dataItem name=\"h\" label=\"H\" data=\"h\"/>"
                                 "<dataItem name=\"a\" label=\"A\" data=\"a\"/>"
                                 "<dataItem name=\"b\" label=\"B\" data=\"b\"/></sdb></sdbs>"
                                 "<dataSource name=\"src\" dataProviderName=\"rows\"/>"));
    ASSERT_TRUE(tb);
    auto a = tb->findButtonByName(std::string("a"));
    // The drag has to begin with a dragged event on the button before any move is fed in. The two
    // moves then give points in the toolbar's own coordinates.
    tb->dragButtonWithEvent(a, Event::mouse(EventType::kLeftMouseDragged, pointOf(*tb, *a)));
    // Button a spans 0 to 60. At 55 the pointer is still inside it and nothing moves; at 90 it has
    // passed the end and a changes places with b, landing at 61, one button and its gap along.
    tb->dragMovedToViewPoint({55, 10});
    EXPECT_EQ(tb->normaleButtons()[0]->name(), "a") << "not yet past the trailing edge";
    tb->dragMovedToViewPoint({90, 10});
    EXPECT_EQ(tb->normaleButtons()[0]->name(), "b");
    EXPECT_EQ(tb->normaleButtons()[1]->name(), "a");
    EXPECT_EQ(tb->normaleButtons()[1]->frame().origin.x, 61);
    // The hidden row h has no button, so button 0 is row 1. The reorder has to allow for that
    // offset: using button indices as row numbers would move h instead.
    auto set = tb->toolbarDataSet();
    std::vector<std::string> rows;
    for (uint64_t r = 0; r < set->recordCount(); ++r)
        rows.push_back(set->valueForName("name", int64_t(r)).stringValue());
    EXPECT_EQ(rows, (std::vector<std::string>{"h", "b", "a"})) << "the hidden row stays first";
    EXPECT_EQ(k.services.actions.back(), "6 拖拽按钮:A 到 B");
}

// The saved page keeps the dragged order, wherever the page declares the rows: inside the toolbar's
// element or beside it, as the second of two data sets.
TEST(ToolbarEdit, SavedPageKeepsTheDraggedOrder) {
    // The toolbar's rows come second, after a set called other. Finding them by position instead
    // of through the source's provider name would pick the wrong set.
    const std::string rows =
        "<sdbs><sdb name=\"other\" datatype=\"xml\"><dataItem name=\"o\" label=\"O\" data=\"o\"/></sdb>"
        "<sdb name=\"rows\" datatype=\"xml\">"
        "<dataItem name=\"a\" label=\"A\" data=\"a\"/><dataItem name=\"b\" label=\"B\" data=\"b\"/>"
        "<dataItem name=\"c\" label=\"C\" data=\"c\"/></sdb></sdbs>";
    const std::string source = "<dataSource name=\"src\" dataProviderName=\"rows\"/>";
    struct Case {
        const char* where;
        std::string body, extra;
    };
    for (const Case& c : {Case{"inside", rows + source, ""}, Case{"beside", source, rows}}) {
        SCOPED_TRACE(c.where);
        ToolbarKit k;
        // Size 400 by 24 is spelled out only because the extra markup is the last parameter.
        const std::string page = toolbarPage("itemWidth=\"60\" buttonDragAble=\"YES\" isSerialize=\"1\"",
                                             c.body, 400, 24, c.extra);
        auto tb = k.open(page);
        ASSERT_TRUE(tb);
        auto a = tb->findButtonByName(std::string("a"));
        tb->dragButtonWithEvent(a, Event::mouse(EventType::kLeftMouseDragged, pointOf(*tb, *a)));
        tb->dragMovedToViewPoint({90, 10});
        ASSERT_EQ(tb->normaleButtons()[0]->name(), "b");
        k.kit.close(k.page);
        k.page = nullptr;
        tb = k.open(page);
        ASSERT_TRUE(tb);
        std::vector<std::string> names;
        for (const auto& b : tb->normaleButtons()) names.push_back(b->name());
        EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c"}));
        // Only the order is taken from the saved state here; label and the other fields still have
        // to match up with the right row after the reorder.
        EXPECT_EQ(tb->findButtonByName(std::string("a"))->label(), "A") << "the page file's fields come back";
    }
}

}  // namespace
}  // namespace toolbars
