// The property inspector in a headless main window: the typed rows of the page base, the position and
// dock tab pages, the key/value x-action table, and the host that scrolls the pages and follows the
// canvas's selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "connect/ZHFCTableBasePacket.h"
#include "controls/XProperty.h"
#include "designer/DesignViewColor.h"
#include "designer/ZEUIDesignObjectActionProperty.h"
#include "designer/ZEUIDesignObjectDockViewProperty.h"
#include "designer/ZEUIDesignObjectPositionViewProperty.h"
#include "designer/ZEUIDesignObjectSDBPropertyView.h"
#include "designer/ZEUIDesignObjectView.h"
#include "designer/ZEUIDesignedObjectSDBActionView.h"
#include "designer/ZEUIDesignedUtility.h"
#include "dock/ZEUIDockSplitView.h"
#include "dock/ZEUIDockTabView.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "tests/designer/DesignerKit.h"
#include "xbase/XActionPacket.h"
#include "xbase/ZEUIColorWell.h"
#include "xviews/XLabelView.h"
#include "xviews/XListView.h"
#include "xviews/XToolBar.h"

namespace {

using namespace designer_test;
using designer::ZEUIDesignedUtility;
using designer::ZEUIDesignObjectView;

// Fixture for most of the tests below. It adds three shortcuts to the shared designer kit: opening
// an inspector tab by its key, clicking at a point of a view, and getting a list whose query page
// is already showing.
struct Inspector : InspectorDesigner {
    // Displays the window straight after switching, so a test can read frames, pixels and rows of
    // the new page without a display pass of its own.
    void tab(const std::string& key) {
        utility->actionUtilityObjectForKey(key);
        window->displayIfNeeded();
    }
    // The point is in the view's own coordinates and is converted to window coordinates before the
    // click goes to the backend. The click is therefore delivered to the window, and the view must
    // be laid out where the test believes it is.
    void clickIn(const platform::View& view, Point p) { kit.backend().click(*window, inWindow(view, p)); }
    // A data list dropped on the canvas, with the inspector on its query page.
    std::shared_ptr<xviews::XListView> listOnQueryPage() {
        // A failed drop, or an object that is not a list, gives a null list rather than a crash
        // here. The tab is switched either way, so callers must check the returned pointer before
        // using it.
        const Packet p = dropped("XList", {100, 60});
        auto list = p ? std::dynamic_pointer_cast<xviews::XListView>(p->object()) : nullptr;
        tab("SDB");
        return list;
    }
};

// A page with one row of each kind the tests probe.
class ProbePage : public ZEUIDesignObjectView {
  public:
    // The rectangles are part of the tests: the expected positions and heights further down are
    // worked out from these numbers, so moving a row here means recalculating them there.
    ProbePage() {
        addEditInteger("Int", "整数", {8, 60, 200, 20});
        addPopUp("Pop", "弹出", {"a", "b"}, {8, 84, 200, 20});
        addMask("HAlign", "对齐", designer::ZEUIDesignObjectPropertyPacket::kHAlignment, {8, 110, 200, 18});
        addMask("Border", "边框", designer::ZEUIDesignObjectPropertyPacket::kBorderMask, {8, 134, 200, 40});
        addFont("Font", "字体", {8, 180, 200, 20});
        addLabel("Label", "标签", "", {8, 204, 200, 20});
        addColor("Colour", "颜色", {8, 228, 120, 20});
        // Only a position is passed in; the block decides its own size and hands back the
        // rectangle it took. Without a caption it is 192 high and ends at 260 + 192 = 452, just
        // above the captioned block at 460.
        bare = addSDBColor("Bare", std::nullopt, {8, 260});
        captioned = addSDBColor("Captioned", "数据颜色", {8, 460});
        // A width and height of -1 ask the row to stretch with the page, so its control has no
        // fixed size and depends on the frame given to the page.
        addTextView("Text", "文本", {8, 100, -1, -1});
    }
    // The rectangles returned by the two colour blocks, kept so that a test can compare their
    // heights with and without a caption.
    Rect bare, captioned;
};

TEST(DesignerInspector, TheInspectorOpensFromTheDeveloperMenuOnItsObjectTab) {
    Inspector d;
    ASSERT_TRUE(d.utility);
    auto tab = d.window->mainView()->dockHead->getDockViewInfoByTabID("DesignedProperty");
    EXPECT_EQ(tab->title(), "📈图表属性");
    EXPECT_EQ(ZEUIDesignedUtility::shared(), d.utility);
    ASSERT_EQ(d.utility->toolBar()->getButtonsCount(), 5);
    const char* titles[] = {"样式", "位置", "SDB", "内部交互", "外部交互"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(d.utility->toolBar()->getButtonTitleAtIndex(i).value_or(""), titles[i]);
    EXPECT_EQ(d.utility->activeButton()->key.value_or(""), "Object");
    // A second choice opens no second inspector.
    d.choose("图表属性");
    // The call that would make a new inspector must hand back the tab found at the start of the
    // test. Comparing the tabs themselves catches a second inspector carrying the same title.
    EXPECT_EQ(d.window->mainView()->doNewDesignedPropertyView(), tab);
}

TEST(DesignerInspector, TypedRowsStoreDrawAndTakeClicks) {
    Inspector d;
    auto probe = std::make_shared<ProbePage>();
    d.host().setDocumentView(probe);
    // The page is shown without a design object, so what is typed and clicked below is checked in
    // the rows' own stored values and not on a view of the canvas.
    probe->setObject(nullptr);
    // The size matters for the stretching text row: its expected frame further down is derived
    // from 400 x 600.
    probe->setFrame({0, 0, 400, 600});
    d.window->displayIfNeeded();

    // Integer fields truncate toward zero.
    const std::pair<const char*, int64_t> numbers[] = {{"12.7", 12}, {"-3.9", -3}, {"7", 7}};
    for (const auto& [text, value] : numbers) {
        // The text goes through the row's control as a user's edit would, so conversion from text
        // is tested together with storage. With -3.9 the expected -3 rules out rounding down,
        // which would give -4.
        d.type(probe->packetForKey("Int")->control, text);
        EXPECT_EQ(probe->getIntegerValue("Int"), value) << text;
    }
    // Pop-ups are at least 22 high, row and control alike.
    EXPECT_EQ(probe->packetForKey("Pop")->rect.height(), 22);
    EXPECT_EQ(probe->packetForKey("Pop")->control->frame().height(), 22);

    // Alignment 0x300 marks icon 0; a click on icon 1 gives 0x200 and keeps the other bits.
    const auto& colors = designer::designViewColors();
    probe->setIntegerValue(0x1305, "HAlign");
    probe->setNeedsDisplay(true);
    const auto align = probe->packetForKey("HAlign");
    // splitX is the offset from the row's left edge to where the icons begin, after the caption.
    // The icons are 30 wide, so icon i covers ax + 30i up to ax + 30(i + 1), and its middle is 15
    // further in.
    const double ax = align->rect.x() + static_cast<double>(align->splitX);
    // The low byte of a colour is red here, so 0x0000FF in the lower 24 bits is pure red. If the
    // active colour is changed, the pixel probe below has to look for something else, and this
    // check says so first.
    ASSERT_EQ(colors.activeColor & 0xFFFFFF, 0x0000FFu) << "the probe looks for red";
    const auto marked = [&](int icon) {
        // The active outline (two points, red) over the icon's top edge.
        const uint32_t px = d.pixel(*probe, {ax + 30.0 * icon + 15, align->rect.y()});
        const int r = px & 0xFF, g = (px >> 8) & 0xFF, b = (px >> 16) & 0xFF;
        // Red must exceed the stronger of green and blue by more than 0x60. Pure red gives 255,
        // while white or any grey gives 0, so an outline blended a little with its surroundings
        // still counts and a neutral background does not.
        return r - std::max(g, b) > 0x60;
    };
    EXPECT_TRUE(marked(0));
    EXPECT_FALSE(marked(1));
    EXPECT_FALSE(marked(2));
    // The offset 45 is 30 + 15, the middle of icon 1, and 9 is half of the row's height of 18.
    d.clickIn(*probe, {ax + 45, align->rect.y() + 9});
    // The alignment occupies the 0x300 bits: clearing them in 0x1305 leaves 0x1005, and adding
    // 0x200 gives 0x1205. The 0x1000 and 0x005 parts show that unrelated style bits survive the
    // click.
    EXPECT_EQ(probe->getIntegerValue("HAlign"), 0x1205);

    // Border 0x30 draws top and bottom; a click in the left band adds the left side.
    probe->setIntegerValue(0x30, "Border");
    const auto border = probe->packetForKey("Border");
    const double bx = border->rect.x() + static_cast<double>(border->splitX);
    // The point lies on the left edge of the border picker and halfway down its 40 points, clear
    // of the top and bottom bands. The new side is added to the existing ones: 0x30 with 0x40
    // gives 0x70.
    d.clickIn(*probe, {bx, border->rect.y() + 20});
    EXPECT_EQ(probe->getIntegerValue("Border"), 0x70);
    d.render("inspector-typed-rows.png");

    // The data-colour blocks: 192 high, 216 with a caption, the first sub-row at y or 24 below.
    EXPECT_EQ(probe->bare.height(), 192);
    // The caption accounts for the whole difference, 216 - 192 = 24. The same 24 pushes the first
    // sub-row of the captioned block down, from 460 to 484.
    EXPECT_EQ(probe->captioned.height(), 216);
    EXPECT_EQ(probe->packetForKey("Bare-TextForeground")->rect.y(), 260);
    EXPECT_EQ(probe->packetForKey("Captioned-TextForeground")->rect.y(), 484);

    // A stretching text view in a 400 x 600 page at row y 100.
    EXPECT_EQ(probe->packetForKey("Text")->control->frame(), (Rect{12, 120, 376, 472}));

    // A label row has no string to give; a colour of 0 is stored while the well keeps its colour.
    probe->setStringValue(std::string("x"), "Label");
    EXPECT_FALSE(probe->getStringValue("Label"));
    probe->setColorValue(0xff112233, "Colour");
    probe->setColorValue(0, "Colour");
    EXPECT_EQ(probe->getColorValue("Colour"), 0);
    EXPECT_EQ(std::static_pointer_cast<xbase::ZEUIColorWell>(probe->packetForKey("Colour")->control)->color(),
              0xff112233);
}

TEST(DesignerInspector, FontNamesAreCutWholeAndTheColourBlockKeepsWhatItDoesNotShow) {
    auto probe = std::make_shared<ProbePage>();
    // 30 three-byte characters: 63 bytes fit with the terminating zero, the 22nd character does not.
    std::string name;
    for (int i = 0; i < 30; ++i) name += "字";
    probe->setFontName(name, 12, "Font");
    char buffer[64];
    // Filling the buffer with a non-zero byte makes the length check meaningful: a buffer that
    // began as zeros would look terminated even if getFontName never wrote the final zero.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_TRUE(probe->getFontName(buffer, "Font"));
    EXPECT_EQ(std::strlen(buffer), 63u);
    // 63 bytes hold exactly 21 characters of three bytes, so here the cut falls on a character
    // boundary and no space is lost.
    EXPECT_EQ(std::string(buffer), name.substr(0, 63));
    // One two-byte character that would straddle the end is left out.
    probe->setFontName(std::string(62, 'a') + "é", 12, "Font");
    // 62 letters plus the two bytes of the accented one make 64, one more than fits beside the
    // terminator. Keeping 63 bytes would leave half a character, so the result stops at 62.
    ASSERT_TRUE(probe->getFontName(buffer, "Font"));
    EXPECT_EQ(std::string(buffer), std::string(62, 'a'));
    EXPECT_EQ(probe->getFontSize("Font"), 12);

    // Two values are used: this one is written into the rows, and the one called current plays the
    // view's present colours. Reading back must lay the rows' values over current, so each group
    // gets distinct numbers that show which side a field came from.
    xviews::ZEUIColor_SDB shown{};
    shown.changeColorMode = 2;
    shown.styleMask = 0x10010;
    shown.textForeground = 0xff0000ff;
    shown.holdBackground = 0xff00ff00;
    shown.noAccessColor = 0xff777777;
    probe->setSDBColorValue(shown, "Bare");
    xviews::ZEUIColor_SDB current{};
    current.numberChangedColor = 0xff010101;
    current.upChangedColor = 0xff020202;
    current.downChangedColor = 0xff030303;
    current.holdChangedColor = 0xff040404;
    current.textBackground = 0xff050505;
    // The second argument supplies the fields that have no row. A caller that passed an empty
    // value here would wipe the view's changed colours when writing the result back.
    const auto read = probe->getSDBColorValue("Bare", current);
    EXPECT_EQ(read.changeColorMode, 2);
    EXPECT_EQ(read.styleMask, 0x10010);
    EXPECT_EQ(read.textForeground, 0xff0000ff);
    EXPECT_EQ(read.holdBackground, 0xff00ff00);
    EXPECT_EQ(read.noAccessColor, 0xff777777);
    // The changed colours the block does not show stay as the view had them.
    EXPECT_EQ(read.numberChangedColor, 0xff010101);
    EXPECT_EQ(read.upChangedColor, 0xff020202);
    EXPECT_EQ(read.downChangedColor, 0xff030303);
    EXPECT_EQ(read.holdChangedColor, 0xff040404);
}

TEST(DesignerInspector, SelectingAnObjectShowsTheBasePageWhoseNameRowRenamesIt) {
    Inspector d;
    // A standard label: no page of its own.
    const Packet p = d.dropped("Label", {120, 80});
    ASSERT_TRUE(p);
    // The drop also selects the new object, so the inspector already shows its page without a
    // separate click.
    auto base = d.page<ZEUIDesignObjectView>();
    ASSERT_TRUE(base);
    EXPECT_EQ(base, d.host().propertyBase());
    EXPECT_EQ(base->getStringValue("ObjectName").value_or(""), p->stringObjectName.value_or(""));
    // The order row is for display only; its field must refuse editing, unlike the name row used
    // next.
    EXPECT_FALSE(std::static_pointer_cast<platform::TextField>(base->packetForKey("ObjectOrder")->control)
                     ->isEditable());
    d.render("inspector-base-page.png");
    d.type(base->packetForKey("ObjectName")->control, "价格标签");
    EXPECT_EQ(p->stringObjectName.value_or(""), "价格标签");
    // Renaming has to reach the canvas's lookup as well as the packet. Looking the object up by
    // its new name must give the same packet, not a copy.
    EXPECT_EQ(d.canvas->getDesignObjectPacketForKey("价格标签"), p);
}

TEST(DesignerInspector, PositionPlacesFillsAndAnchors) {
    Inspector d;
    const Packet group = d.dropped("XGroup", {150, 150});
    ASSERT_TRUE(group);
    d.tab("Position");
    auto pos = d.page<designer::ZEUIDesignObjectPositionViewProperty>();
    ASSERT_TRUE(pos);
    // The control is fetched by key on every call. The fields edit whichever object is selected at
    // that moment, so the same lambda serves first the group and then the label.
    const auto field = [&](const char* key) { return pos->packetForKey(key)->control; };
    // The group is given a known place and size first, because every expected frame of the label
    // below is measured against a 400 x 300 container.
    d.type(field("X"), "0");
    d.type(field("Y"), "0");
    d.type(field("Width"), "400");
    d.type(field("Height"), "300");
    ASSERT_EQ(group->rectFrame, (Rect{0, 0, 400, 300}));
    auto label = d.dropped("XLabel", {100, 100});
    ASSERT_TRUE(label);
    // The drop point lies inside the group, so the label becomes the group's child. This has to
    // hold before the placements are tried, since they are relative to the superview.
    ASSERT_EQ(std::dynamic_pointer_cast<platform::View>(label->object())->superview(),
              std::dynamic_pointer_cast<platform::View>(group->object()));
    d.type(field("Width"), "100");
    d.type(field("Height"), "20");

    struct Case {
        int64_t choice;
        Rect expected;
    };
    // The centred positions follow from this frame: (400 - 100) / 2 = 150 across and (300 - 20) /
    // 2 = 140 down. The axis that a choice does not concern keeps its position and size.
    const Rect start{30, 40, 100, 20};
    // The choice is the index of the item in the position pop-up. The expected frame is checked on
    // both the packet and the live view, which must agree.
    const Case cases[] = {
        {3, {150, 40, 100, 20}},  // centre horizontally in 400
        {4, {30, 140, 100, 20}},  // centre vertically in 300
        {1, {0, 40, 400, 20}},    // fill horizontally
        {2, {30, 0, 100, 300}},   // fill vertically
        {0, {30, 40, 100, 20}},   // none re-applies the frame
    };
    auto popup = std::static_pointer_cast<platform::ComboBox>(field("PositionView"));
    for (const auto& c : cases) {
        // Every case starts again from the same frame, since the one before has moved or stretched
        // the label. The refresh then brings the canvas and the fields in line with the packet
        // before the next choice is made.
        label->setRectFrame(start, nullptr);
        d.canvas->reflashView();
        popup->selectItemAtIndex(c.choice);
        // Choosing the item and sending the action are separate steps; together they stand for a
        // user's pick from the pop-up.
        popup->sendAction();
        EXPECT_EQ(label->rectFrame, c.expected) << c.choice;
        EXPECT_EQ(std::dynamic_pointer_cast<platform::View>(label->object())->frame(), c.expected)
            << c.choice;
        // The canvas pushed the object back: the fields show the new frame.
        EXPECT_EQ(pos->getFloatValue("X"), c.expected.x()) << c.choice;
    }

    // A left-anchored object keeps its x whatever X says.
    label->setRectFrame(start, nullptr);
    // Index 2 is the left edge. The anchor is switched on first and its distance is then computed
    // from the current frame, so the label stays at x 30 instead of jumping to an old distance.
    label->setEdgeStyleMasks(true, 2);
    label->calcEdgeValueFromFrame();
    d.canvas->reflashView();
    EXPECT_FALSE(pos->editEdge()[2]->isHidden());
    d.type(field("X"), "77");
    EXPECT_EQ(label->rectFrame.x(), 30);
    // The anchor is released again so that the centre box below starts from an object with no
    // pinned edges.
    label->setEdgeStyleMasks(false, 2);
    d.canvas->reflashView();

    // The centre box pins all four edges at 0: the object fills its container; a second click frees them.
    const Rect e = pos->rectEdge();
    const Point centre{e.x() + e.width() / 2, e.y() + e.height() / 2};
    d.window->displayIfNeeded();
    pos->clickEditor(centre);
    // With a distance of 0 on all four sides the frame equals the container's 400 x 300, and the
    // label's own 100 x 20 no longer plays a part.
    EXPECT_EQ(label->rectFrame, (Rect{0, 0, 400, 300}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(pos->editEdge()[i]->isHidden()) << i;
        EXPECT_EQ(pos->editEdge()[i]->stringValue(), "0") << i;
    }
    d.render("inspector-position.png");
    pos->clickEditor(centre);
    // Fields 0 to 3 belong to the four edges, and the other four must be hidden as well once
    // nothing is anchored.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(pos->editEdge()[i]->isHidden()) << i;
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(label->isEdgeAnchored(i)) << i;
}

TEST(DesignerInspector, ADockTabShowsItsSplitAndStripAndWritesThemBack) {
    Inspector d;
    auto head = d.panel->dockHead;
    auto dockTab = head->getDockViewInfoByTabID("Dock");
    ASSERT_TRUE(dockTab);
    // A dock tab carries an object packet of its own, so it can be selected on the canvas like a
    // dropped object and gets its own inspector page.
    d.canvas->setSelectedObjectPacket(dockTab->objectPacket);
    auto page = d.page<designer::ZEUIDesignObjectDockViewProperty>();
    ASSERT_TRUE(page);
    // Not in a split pane: no split rows.
    EXPECT_TRUE(page->packetForKey("SplitLine")->isHide);
    // Two things are checked because hiding has two halves: the flag on a row and the visibility
    // of the control that belongs to one.
    EXPECT_TRUE(page->packetForKey("SplitLineWidth")->control->isHidden());

    const Rect s = d.surface();
    // The drop point is three quarters of the way down the surface, in its lower half, so the
    // split places the new tab below the existing one.
    d.drag("Horizontal Split View", {s.x() + 50, s.y() + s.height() * 0.75});
    auto below = head->getDockViewInfoByTabID("Design No.1");
    ASSERT_TRUE(below);
    auto node = head->getViewInfoNode(below.get());
    ASSERT_TRUE(node && node->splitView);
    // The width is set directly on the node, behind the page's back. The fraction is there to show
    // that the integer row cuts 2.5 down to 2.
    node->splitWidth = 2.5;
    // Passing through an empty selection makes the next call a real change even if the new tab is
    // already selected, so the page reads the node again with the new width.
    d.canvas->setSelectedObjectPacket(nullptr);
    d.canvas->setSelectedObjectPacket(below->objectPacket);
    ASSERT_EQ(d.page<designer::ZEUIDesignObjectDockViewProperty>(), page);
    EXPECT_FALSE(page->packetForKey("SplitLine")->isHide);
    EXPECT_EQ(page->getIntegerValue("SplitLineWidth"), 2);

    auto group = std::dynamic_pointer_cast<dock::ZEUIDockView>(page->viewObject()->superview());
    ASSERT_TRUE(group && group->viewTab);
    // A copy taken before the edit, not a reference; otherwise the comparison below would compare
    // the colours with themselves.
    const xbase::MainFrameColor before = group->viewTab->dockTabColor;
    auto well = std::static_pointer_cast<xbase::ZEUIColorWell>(page->packetForKey("TabBorderColor")->control);
    well->setColor(0xff3366cc);
    // Setting the well's colour and applying it are separate steps: the page is told which control
    // changed and works out the property from it.
    page->doSetProperty(well);
    xbase::MainFrameColor expected = before;
    expected.tabBorderColor = 0xff3366cc;
    // The whole structure is compared byte by byte, so a write to any other tab colour fails the
    // test as well as a missing write to the border colour.
    EXPECT_EQ(std::memcmp(&group->viewTab->dockTabColor, &expected, sizeof expected), 0);

    auto position = std::static_pointer_cast<platform::ComboBox>(page->packetForKey("TabPosition")->control);
    position->selectItemAtIndex(2);
    ASSERT_EQ(position->stringValue(), "视图左边");
    position->sendAction();
    EXPECT_EQ(group->tabViewPosition, 2);
    d.window->displayIfNeeded();
    d.render("inspector-dock-tab.png");
}

TEST(DesignerInspector, TheKeyValueTableAddsAndEditsInThreeConfirmations) {
    Inspector d;
    auto list = std::dynamic_pointer_cast<xviews::XListView>(d.dropped("XList", {100, 60})->object());
    ASSERT_TRUE(list);
    // A page holding a table of the list's receive x-actions; it re-lays out when the table changes, as
    // the pages that hold one do.
    struct TablePage : ZEUIDesignObjectView {
        // A change in the table alters its height, so the page has to lay its subviews out again.
        // Without this the table would keep its old frame and the clicks computed from its icon
        // rectangles could miss.
        void doSDBXActionChanged(const std::shared_ptr<platform::Object>&) override { reflashSubviews(); }
    };
    auto probe = std::make_shared<TablePage>();
    d.host().setDocumentView(probe);
    probe->setObject(nullptr);
    auto table = probe->addXAction("XAction", std::nullopt, {8, 60, 400, 100});
    probe->setFrame({0, 0, 420, 400});
    // Start from a list without key/value x-actions.
    while (list->deleteSDBReceiveXActionAtIndex(0)) {
    }
    std::vector<std::shared_ptr<xbase::XActionPacket>> before;
    // The list may have receive x-actions of other kinds, or no collection at all. Copying what is
    // left gives a baseline for proving that the click adds exactly one.
    if (auto* r = list->getReceiveXActions()) before = *r;
    probe->setSDBXActionValue(list, true, "XAction");
    d.window->displayIfNeeded();
    // The 100 asked for gives way to the content: 28 above the rows plus one row of 22 that only
    // carries the add icon.
    EXPECT_EQ(table->frame().height(), 50);
    EXPECT_EQ(table->getIconRectAtIndex(0), (Rect{2, 30, 18, 18}));

    // The middle of the icon rectangle checked above: 2 + 9 and 30 + 9. On the row after the last
    // entry this icon adds; on an existing row it deletes.
    d.clickIn(*table, {11, 39});
    const auto* actions = list->getReceiveXActions();
    ASSERT_TRUE(actions);
    ASSERT_EQ(actions->size(), before.size() + 1);
    const auto added = actions->back();
    EXPECT_EQ(added->actionID, xbase::kXActionKeyValue);
    EXPECT_EQ(added->remark.value_or(""), "新增项目");
    // The pointer is owned by the added x-action. It is read again after the three edits, so the
    // test also requires the table to change this data in place.
    auto* data = dynamic_cast<xbase::XActionPacket_StringForKey*>(added->data.get());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->key.value_or(""), "Param0");
    EXPECT_EQ(data->stringValue.value_or(""), "new value");
    EXPECT_FALSE(table->editParameter()->isHidden());
    EXPECT_EQ(table->editParameter()->frame(), (Rect{0, 28, 120, 22}));
    EXPECT_EQ(table->editParameter()->stringValue(), "新增项目");

    // One text field serves all three cells: each confirmation stores the text and moves on from
    // remark to key to value, and the third one hides the field.
    d.type(table->editParameter(), "代码");
    d.type(table->editParameter(), "ZelkCode");
    d.type(table->editParameter(), "600000");
    EXPECT_EQ(added->remark.value_or(""), "代码");
    EXPECT_EQ(data->key.value_or(""), "ZelkCode");
    EXPECT_EQ(data->stringValue.value_or(""), "600000");
    EXPECT_TRUE(table->editParameter()->isHidden());

    d.clickIn(*table, {11, table->getIconRectAtIndex(1).y() + 9});
    // After the previous click the add icon has moved down a row, so the index goes from 1 to 2.
    // Reusing index 1 here would delete the entry just added.
    d.clickIn(*table, {11, table->getIconRectAtIndex(2).y() + 9});
    d.window->displayIfNeeded();
    // Three entries and the add row make four rows: 28 + 4 x 22 = 116. The icon of the last row
    // sits at 30 + 3 x 22 = 96.
    EXPECT_EQ(table->calcViewHight(), 116);
    EXPECT_EQ(table->getIconRectAtIndex(3), (Rect{2, 96, 18, 18}));
    d.render("inspector-key-value-table.png");
    // Deleting row 1 removes the second key/value x-action only.
    const auto second = list->getSDBReceiveXActionAtIndex(1);
    d.clickIn(*table, {11, table->getIconRectAtIndex(1).y() + 9});
    EXPECT_EQ(list->getSDBReceiveXActionCount(), 2);
    // The third entry must have moved up to index 1. The count alone would not show which of the
    // three was removed.
    EXPECT_NE(list->getSDBReceiveXActionAtIndex(1), second);
}

TEST(DesignerInspector, TheHostScrollsWidePagesAndTheActionTabEndsWithOneRedraw) {
    Inspector d;
    auto page = std::make_shared<ZEUIDesignObjectView>();
    // The page adds a margin of 16 across and 32 down to the rectangle it is given, so subtracting
    // both here yields a round 300 x 500.
    page->calcViewSize({0, 0, 300 - 16, 500 - 32});
    ASSERT_EQ(page->sizeView(), (platform::Size{300, 500}));
    // The host is 20 narrower than the page but as high as it, so only the horizontal scroller is
    // needed.
    d.host().setFrame({0, 22, 280, 500});
    d.host().setDocumentView(page);
    d.host().setViewSize();
    EXPECT_TRUE(d.host().hasHorizontalScroller());
    EXPECT_FALSE(d.host().hasVerticalScroller());
    EXPECT_EQ(page->frame(), (Rect{0, 0, 300, 516}));

    ASSERT_TRUE(d.dropped("XList", {100, 60}));
    d.tab("ActionGroup");
    EXPECT_TRUE(d.canvas->isSettingAction());
    // Pending drawing is finished before the count is taken, so that redraws caused by entering
    // the action tab are not charged to leaving it.
    d.window->displayIfNeeded();
    const uint64_t draws = d.canvas->drawCount();
    d.tab("Position");
    EXPECT_FALSE(d.canvas->isSettingAction());
    // Leaving the tab both ends the action mode and changes the page, yet the canvas may draw only
    // once in total. A second draw would mean that the two changes are displayed separately.
    EXPECT_EQ(d.canvas->drawCount(), draws + 1);
    // The active tab's key or an unknown key changes nothing.
    d.tab("Position");
    d.tab("Nothing");
    EXPECT_EQ(d.utility->activeButton()->key.value_or(""), "Position");
}

}  // namespace

namespace {

// The value a view's key/value receive entry holds for a key.
std::string entryValue(const xviews::XListView& view, const std::string& key) {
    for (int64_t i = 0; i < view.getSDBReceiveXActionCount(); ++i) {
        auto a = view.getSDBReceiveXActionAtIndex(i);
        // Entries whose data is of another type give null in the cast and are passed over, as is a
        // missing entry. The first entry with the key wins.
        auto* d = a ? dynamic_cast<xbase::XActionPacket_StringForKey*>(a->data.get()) : nullptr;
        if (d && d->key == key) return d->stringValue.value_or("");
    }
    // The dash stands for no such entry, which keeps it apart from an entry whose value is empty
    // and returns an empty string.
    return "-";
}

TEST(DesignerInspector, TheActionEditorPicksReceiversThatAloneGetTheXActionAtRunTime) {
    Inspector d;
    std::vector<Packet> packets;
    std::vector<std::shared_ptr<xviews::XListView>> lists;
    for (double x : {100.0, 290.0, 480.0}) {
        packets.push_back(d.dropped("XList", {x, 130}));
        ASSERT_TRUE(packets.back());
        lists.push_back(std::dynamic_pointer_cast<xviews::XListView>(packets.back()->object()));
        ASSERT_TRUE(lists.back());
    }
    auto& sender = *lists[0];
    // The returned x-action is the one the sender holds, so receivers added to it later through
    // the editor count when it is sent at the end.
    auto code = sender.registerSendXAction(
        xbase::kXActionKeyValue, std::make_shared<xbase::XActionPacket_StringForKey>("600036.SH", "ZelkCode"),
        "代码");
    // Both receivers register the same action and key with a placeholder value. Since either one
    // could accept the x-action, only the ticks in the editor decide who gets it.
    for (size_t i = 1; i < 3; ++i)
        lists[i]->registerReciveXAction(
            xbase::kXActionKeyValue, std::make_shared<xbase::XActionPacket_StringForKey>("none", "ZelkCode"),
            "代码");
    d.canvas->setSelectedObjectPacket(packets[0]);
    d.tab("ActionGroup");
    auto editor = d.page<designer::ZEUIDesignObjectActionProperty>();
    ASSERT_TRUE(editor);
    d.window->displayIfNeeded();
    // The list's cursor x-actions first, the new key/value one last: each family's heading once.
    const auto& headings = editor->headings();
    ASSERT_GE(headings.size(), 2u);
    EXPECT_EQ(headings.front(), "发送事件:");
    EXPECT_EQ(headings.back(), "SDB事件:");
    // A heading is written when a family starts, so a repeated one would mean that x-actions of
    // the same family were split up in the list.
    for (const auto& h : headings) EXPECT_EQ(std::count(headings.begin(), headings.end(), h), 1) << h;
    const auto* sent = sender.getSendXActions();
    ASSERT_EQ(sent->back(), code);
    EXPECT_EQ(d.canvas->selectedActionObject(), packets[0]);
    EXPECT_EQ(d.canvas->selectedAction(), (*sent)[0]);

    // One row high without receivers; three receivers make the box 54 high.
    EXPECT_EQ(code->rectSet.height(), 17);
    // All three packets, the sender included, are added directly just to measure the box. They are
    // removed again below so that the ticking test begins without receivers.
    for (const auto& p : packets) code->addReceiveObject(p);
    // Laying out by hand brings the rectangles up to date without waiting for a draw.
    editor->layOut(nullptr);
    EXPECT_EQ(code->rectSet.height(), 54);
    for (const auto& p : packets) code->removeReceiveObject(p);
    editor->layOut(nullptr);

    // Keys stay on the ends.
    editor->keyCode(platform::kVK_UpArrow);
    EXPECT_EQ(editor->selectedIndex(), 0);
    const int64_t last = static_cast<int64_t>(sent->size()) - 1;
    editor->keyCode(platform::kVK_End);
    // End goes to the last x-action, and the further Down must neither wrap to the first nor run
    // past the end.
    editor->keyCode(platform::kVK_DownArrow);
    EXPECT_EQ(editor->selectedIndex(), last);
    // A click on a pill selects without a popover; a click on the receivers box opens it.
    const Rect pill = (*sent)[0]->rectSet;
    // The rectangle held in pill is the receivers box of the first x-action; the pill itself lies
    // to its left, which is why 20 is subtracted.
    editor->clickAt({pill.x() - 20, pill.y() + 8});
    EXPECT_EQ(editor->selectedIndex(), 0);
    EXPECT_FALSE(editor->popover()->isShown());
    editor->clickAt({code->rectSet.x() + 30, code->rectSet.y() + 8});
    EXPECT_EQ(editor->selectedIndex(), last);
    ASSERT_TRUE(editor->popover()->isShown());
    EXPECT_EQ(d.canvas->selectedAction(), code);

    auto tree = editor->treeView()->treeView();
    const auto rowOf = [&](const Packet& p) {
        for (const auto& r : tree->rows())
            if (r->objectPacket == p) return r;
        // An empty pointer means that the tree has no row for the packet; the check after the
        // three lookups catches it before any row is used.
        return std::shared_ptr<designer::XActionTreePacket>();
    };
    auto senderRow = rowOf(packets[0]), first = rowOf(packets[1]), second = rowOf(packets[2]);
    ASSERT_TRUE(senderRow && first && second);
    EXPECT_FALSE(senderRow->isReceiveAction);
    EXPECT_TRUE(first->isReceiveAction && second->isReceiveAction);
    // The sender cannot be ticked; the first other list can.
    tree->clickAt({senderRow->rect.x() + 25, senderRow->rect.y() + 10});
    // No receivers can show up as a missing collection or as an empty one, and both are accepted.
    EXPECT_FALSE(code->receiveObjects && !code->receiveObjects->empty());
    tree->clickAt({first->rect.x() + 25, first->rect.y() + 10});
    EXPECT_TRUE(first->isSelected);
    ASSERT_TRUE(code->receiveObjects);
    ASSERT_EQ(code->receiveObjects->size(), 1u);
    EXPECT_EQ((*code->receiveObjects)[0]->objectPacket, packets[1]);
    // The canvas still highlights the sender of the x-action.
    EXPECT_EQ(d.canvas->selectedActionObject(), packets[0]);
    d.window->displayIfNeeded();
    d.render("inspector-action-editor.png");
    // Escape in the tree closes the popover.
    ASSERT_TRUE(editor->popover()->window());
    // The key goes to the popover's own window, which is separate from the main one, so the check
    // above makes sure that window exists.
    d.kit.backend().keyDown(*editor->popover()->window(), platform::kVK_Escape, 0, "\x1b");
    EXPECT_FALSE(editor->popover()->isShown());

    // At run time the x-action reaches the ticked list only.
    sender.sendXAction(code);
    // The sender's value has replaced the placeholder in the ticked list. The other list still
    // reads none although it registered the same key.
    EXPECT_EQ(entryValue(*lists[1], "ZelkCode"), "600036.SH");
    EXPECT_EQ(entryValue(*lists[2], "ZelkCode"), "none");
}

}  // namespace

namespace {

using designer::ZEUIDesignObjectSDBPropertyView;

// Returns the ids in page order and keeps duplicates, so callers can test both the position of a
// group and how often it occurs.
std::vector<std::string> groupIds(const controls::XProperty_Page& page) {
    std::vector<std::string> ids;
    for (const auto& g : page.arrayGroup()) ids.push_back(g->idGroup());
    return ids;
}

TEST(DesignerInspector, TheQueryPageListsOwnQueriesKeyValuesAndUpdateTemplates) {
    Inspector d;
    const Packet p = d.dropped("XList", {100, 60});
    auto list = std::dynamic_pointer_cast<xviews::XListView>(p->object());
    ASSERT_TRUE(list);
    while (list->deleteSDBReceiveXActionAtIndex(0)) {
    }
    // Queries 0, 1 and 3 of the list (2 removed): groups for 0 and 1 only.
    ASSERT_TRUE(list->getQueryWithIndex(0));
    // Index 0 is the list's main query, so these three become 1, 2 and 3.
    for (const char* name : {"a", "b", "c"}) list->createQuery(name, name, list);
    ASSERT_TRUE(list->getQueryWithIndex(3));
    // Query 2 moves to index 9: the engine holds 0, 1, 3 and 9.
    list->getQueryWithIndex(2)->setQueryIndex(9);
    ASSERT_FALSE(list->getQueryWithIndex(2));
    d.tab("SDB");
    auto page = d.page<ZEUIDesignObjectSDBPropertyView>();
    ASSERT_TRUE(page && page->propertyPage);
    const auto ids = groupIds(*page->propertyPage);
    // Exactly one occurrence counts, so a group that was listed twice fails like one that is
    // missing.
    const auto has = [&](const std::string& id) { return std::count(ids.begin(), ids.end(), id) == 1; };
    EXPECT_TRUE(has("BaseInfo") && has("Query") && has("ReceiveXAction") && has("Update") &&
                has("SDBUpdateXAction"));
    EXPECT_TRUE(has("SDBQueryName0") && has("SDBQuerySentence0") && has("SDBQueryName1"));
    // The page walks the indices upwards and stops at the first gap. Queries 3 and 9 are still in
    // the engine but lie beyond the gap at 2.
    EXPECT_FALSE(has("SDBQueryName2") || has("SDBQueryName3") || has("SDBQueryName9"));
    EXPECT_LT(std::find(ids.begin(), ids.end(), "SDBQueryName1") - ids.begin(),
              std::find(ids.begin(), ids.end(), "Update") - ids.begin());

    // Two adds give Param0 and Param1.
    act(lineOf(*page->propertyPage, "ReceiveXAction", "EndOfReceiveXAction"), 0);
    act(lineOf(*page->propertyPage, "ReceiveXAction", "EndOfReceiveXAction"), 0);
    ASSERT_EQ(list->getSDBReceiveXActionCount(), 2);
    for (int i = 0; i < 2; ++i) {
        auto a = list->getSDBReceiveXActionAtIndex(i);
        auto* data = dynamic_cast<xbase::XActionPacket_StringForKey*>(a->data.get());
        EXPECT_EQ(a->actionID, xbase::kXActionKeyValue);
        EXPECT_EQ(a->remark.value_or(""), "新增项目");
        EXPECT_EQ(data->key.value_or(""), "Param" + std::to_string(i));
        EXPECT_EQ(data->stringValue.value_or(""), "new value");
    }
    // Edits land in the live x-action.
    const std::string code = "ZelkCode";
    // Line names count from 1 while the list counts from 0, so XAction2 is the entry at index 1.
    // Cell 2 holds its key.
    act(lineOf(*page->propertyPage, "ReceiveXAction", "XAction2"), 2, &code);
    EXPECT_EQ(
        dynamic_cast<xbase::XActionPacket_StringForKey*>(list->getSDBReceiveXActionAtIndex(1)->data.get())
            ->key,
        code);
    // Deleted elsewhere, its line goes at the next show.
    list->deleteSDBReceiveXActionAtIndex(0);
    // Leaving the tab and coming back makes the page show itself again, which is when it compares
    // its lines with the list.
    d.tab("Position");
    d.tab("SDB");
    EXPECT_FALSE(lineOf(*page->propertyPage, "ReceiveXAction", "XAction2"));
    // The surviving entry was shown as XAction2 before. It must now sit on line XAction1, tied to
    // the live object and not to the deleted one.
    EXPECT_EQ(lineOf(*page->propertyPage, "ReceiveXAction", "XAction1")->object(),
              list->getSDBReceiveXActionAtIndex(0));

    // The name cell renames the object.
    const std::string name = "自选列表";
    act(lineOf(*page->propertyPage, "BaseInfo", "Name"), 1, &name);
    EXPECT_EQ(p->stringObjectName.value_or(""), name);

    // Update x-actions from the templates; the eighth starts empty.
    struct Expected {
        const char* name;
        int64_t operation;
        std::optional<std::string> table;
    };
    // Expected templates in the order in which they are handed out. A missing table must stay
    // unset rather than become an empty string, so the field is optional and compared as such.
    const Expected expected[] = {{"增加自选股", 1, std::nullopt},   {"插入自选股", 3, std::nullopt},
                                 {"删除自选股", 0, "'{_UserID}'"},  {"上分隔线", 0, "'{_UserID}'"},
                                 {"下分隔线", 0, "'{_UserID}'"},    {"调整位置", 2, "'{_UserID}'"},
                                 {"保存分析划线", 0, "'{_UserID}'"}};
    // Seven clicks use up the templates, and the eighth shows what happens when none is left.
    for (int i = 0; i < 8; ++i)
        act(lineOf(*page->propertyPage, "SDBUpdateXAction", "EndOfSDBUpdateXAction"), 0);
    const auto* updates = list->getSDBUpdateXActions();
    ASSERT_EQ(updates->size(), 8u);
    for (size_t i = 0; i < 7; ++i) {
        const auto& r = (*updates)[i];
        EXPECT_EQ(r->actionName.value_or(""), expected[i].name) << i;
        EXPECT_EQ(r->operation, expected[i].operation) << i;
        EXPECT_EQ(r->tbName, expected[i].table) << i;
        EXPECT_TRUE(r->isMenu) << i;
        EXPECT_NE(r->sdbSentence.value_or("").find("userdb.user/"), std::string::npos) << i;
    }
    EXPECT_EQ((*updates)[0]->sdbSentence.value_or(""),
              "update userdb.user/WatchList/WatchListData fixed '{_UserID}'/'{WatchListName}' set "
              "ZelkCode=ZelkCode");
    const auto& empty = (*updates)[7];
    // All three texts must be unset, not merely empty, so the record is distinguishable from one
    // that has been filled in.
    EXPECT_FALSE(empty->actionName || empty->sdbSentence || empty->tbName);
    EXPECT_TRUE(empty->isMenu);
    EXPECT_EQ(empty->operation, 0);
    EXPECT_TRUE(lineOf(*page->propertyPage, "SDBUpdateXAction", "XActionSDBUpdatePhase8"));
    d.window->displayIfNeeded();
    d.render("inspector-query-page.png");
}

}  // namespace

namespace {

TEST(DesignerInspector, AnEditedStatementRunsOnTheServerFromTheQueryButton) {
    Inspector d;
    auto list = d.listOnQueryPage();
    auto page = d.page<designer::ZEUIDesignObjectSDBPropertyView>();
    ASSERT_TRUE(list && page && page->propertyPage);
    const std::string sql = "select zelkcode, match from md.quote";
    // Editing the cell stores the statement on the main query at once, but does not send it.
    act(lineOf(*page->propertyPage, "SDBQuerySentence0", "SDBQuery_Sentence"), 0, &sql);
    EXPECT_EQ(list->getMainQueryPacket()->getStringSQL().value_or(""), sql);
    // Only the query button commits it.
    EXPECT_FALSE(
        d.kit.waitUntil([&] { return list->getTablePacket() && list->getTablePacket()->tbRows > 0; }, 300));
    // On this line cell 1 is the query button and cell 2 the import button. The stored statement
    // goes to the server only from here, and the rows arrive later, hence the wait.
    act(lineOf(*page->propertyPage, "SDBQueryName0", "SDBImport"), 1);
    ASSERT_TRUE(
        d.kit.waitUntil([&] { return list->getTablePacket() && list->getTablePacket()->tbRows > 0; }));
    EXPECT_EQ(list->getMainQueryPacket()->getStringSQL().value_or(""), sql);
}

}  // namespace

namespace {

TEST(DesignerInspector, ImportTakesTheStatementOfTheChosenDataStoreRow) {
    Inspector d;
    auto list = d.listOnQueryPage();
    auto page = d.page<designer::ZEUIDesignObjectSDBPropertyView>();
    ASSERT_TRUE(list && page && page->propertyPage);
    const auto before = list->getMainQueryPacket()->getStringSQL();
    // Cancel leaves the query as it was.
    std::string shown;
    // The responder answers in place of a user: it is given the alert and returns the code of the
    // button pressed. Here it also records the title, to prove that the right dialog opened.
    platform::Alert::setHeadlessResponder([&](platform::Alert& a) {
        shown = a.messageText();
        return int{platform::kAlertSecondButtonReturn};
    });
    act(lineOf(*page->propertyPage, "SDBQueryName0", "SDBImport"), 2);
    EXPECT_EQ(shown, "Data Store");
    EXPECT_EQ(list->getMainQueryPacket()->getStringSQL(), before);
    // OK takes the second row's statement once the store has arrived.
    platform::Alert::setHeadlessResponder([&](platform::Alert& a) {
        auto store = std::dynamic_pointer_cast<xviews::XListView>(a.accessoryView());
        // Zero is the code of neither button used in this test, so on a missing store, or one that
        // never fills, nothing is accepted and the checks after the import fail.
        if (!store) return 0;
        EXPECT_EQ(store->frame().size, (platform::Size{640, 320}));
        // The rows arrive from the server while the dialog is open, so the wait has to happen
        // inside the responder. Two rows are required because the second one is chosen next.
        if (!d.kit.waitUntil([&] { return store->getTablePacket() && store->getTablePacket()->tbRows >= 2; }))
            return 0;
        // Rows count from 0. The import reads the cursor row once OK is returned, so it must be
        // set before that.
        store->cursorRow = 1;
        return int{platform::kAlertFirstButtonReturn};
    });
    act(lineOf(*page->propertyPage, "SDBQueryName0", "SDBImport"), 2);
    EXPECT_EQ(list->getMainQueryPacket()->getStringSQL().value_or(""),
              "select * from md.quote/day fixed '600000.SH'");
    // The sentence cell shows the imported text.
    auto sentence = lineOf(*page->propertyPage, "SDBQuerySentence0", "SDBQuery_Sentence");
    ASSERT_TRUE(sentence);
    EXPECT_EQ(sentence->getCell(0)->getCellText().value_or(""),
              "select * from md.quote/day fixed '600000.SH'");
}

}  // namespace

namespace {

TEST(DesignerInspector, TheListsContextMenuOffersTheUpdatesMadeOnTheQueryPage) {
    Inspector d;
    auto list = d.listOnQueryPage();
    auto page = d.page<designer::ZEUIDesignObjectSDBPropertyView>();
    ASSERT_TRUE(list && page && page->propertyPage);
    const std::string sql = "select zelkcode, match from md.quote";
    act(lineOf(*page->propertyPage, "SDBQuerySentence0", "SDBQuery_Sentence"), 0, &sql);
    act(lineOf(*page->propertyPage, "SDBQueryName0", "SDBImport"), 1);
    ASSERT_TRUE(
        d.kit.waitUntil([&] { return list->getTablePacket() && list->getTablePacket()->tbRows > 0; }));
    // Three clicks take the first three templates: add, insert and delete.
    for (int i = 0; i < 3; ++i)
        act(lineOf(*page->propertyPage, "SDBUpdateXAction", "EndOfSDBUpdateXAction"), 0);
    // A record taken off the menu is not offered.
    (*list->getSDBUpdateXActions())[1]->isMenu = false;
    auto menu = list->createContextMenu();
    ASSERT_TRUE(menu);
    // The menu closes the gap: item 1 is record 2 of the list. An item's position therefore cannot
    // be used as an index into the update records.
    ASSERT_EQ(menu->numberOfItems(), 2);
    EXPECT_EQ(menu->itemAtIndex(0)->title(), "增加自选股");
    EXPECT_EQ(menu->itemAtIndex(1)->title(), "删除自选股");
    const size_t before = list->uploads.size();
    menu->performActionForItemAtIndex(0);
    // The action adds one upload, and its statement is the record's text exactly as stored.
    ASSERT_EQ(list->uploads.size(), before + 1);
    EXPECT_EQ(list->uploads.back().statement, *(*list->getSDBUpdateXActions())[0]->sdbSentence);
}

}  // namespace

namespace {

TEST(DesignerInspector, AnotherViewsQueryOnASharedEngineIsNotShown) {
    Inspector d;
    auto a = std::dynamic_pointer_cast<xviews::XListView>(d.dropped("XList", {100, 60})->object());
    const Packet pb = d.dropped("XList", {300, 60});
    auto b = std::dynamic_pointer_cast<xviews::XListView>(pb->object());
    ASSERT_TRUE(a && b);
    auto engine = a->getQueryEngine();
    ASSERT_TRUE(engine);
    // A query of the first list on the engine the second one uses.
    auto other = b->getQueryEngine();
    ASSERT_TRUE(other);
    // The query lives in the engine of the second list but names the first as its owner. The page
    // has to go by the owner, since the engine alone would make the query look like one of the
    // second list's.
    const int64_t index = other->createQuery("foreign", "foreign", a);
    ASSERT_GE(index, 0);
    d.canvas->setSelectedObjectPacket(pb);
    d.tab("SDB");
    auto page = d.page<designer::ZEUIDesignObjectSDBPropertyView>();
    ASSERT_TRUE(page && page->propertyPage);
    const auto ids = groupIds(*page->propertyPage);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "SDBQueryName" + std::to_string(index)), 0);
    // The second list's main query must still appear, so the absence above cannot come from a page
    // that lists no queries at all.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "SDBQueryName" + std::to_string(b->mainQueryIndex())), 1);
}

TEST(DesignerInspector, RadioGroupsTakeTheClickedIndexAndLeaveWhole) {
    auto page = std::make_shared<ZEUIDesignObjectView>();
    page->setObject(nullptr);
    // One packet comes back per button, all under the same key, so the key stands for the whole
    // group.
    const auto buttons = page->addRadio("Mode", "模式", {"甲", "乙", "丙"}, {8, 60, 200, 80});
    ASSERT_EQ(buttons.size(), 3u);
    // Buttons step by a quarter of the height: button 1 at 60 + 20 - 4 + 20.
    EXPECT_EQ(buttons[1]->control->frame(), (Rect{88, 96, 200, 20}));
    // The page is given the clicked control and works out its index within the group; that index
    // becomes the stored value.
    page->doRadio(buttons[2]->control);
    EXPECT_EQ(page->getIntegerValue("Mode"), 2);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::static_pointer_cast<platform::CheckBox>(buttons[i]->control)->state(), i == 2 ? 1 : 0)
            << i;
    page->deletePropertyForKey("Mode");
    // The packets held here keep the buttons alive after the group is deleted, so the test can
    // check that each one has really left the page.
    for (const auto& b : buttons) EXPECT_FALSE(b->control->superview());
    EXPECT_FALSE(page->packetForKey("Mode"));
}

}  // namespace
