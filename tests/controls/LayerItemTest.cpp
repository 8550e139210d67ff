// Layer-drawn toolbar items: defaults, states, size, inner layout, hit areas and pictures; their
// drawing per state on the recording context; the rules and tip layers; the shared drawing delegate.
#include <gtest/gtest.h>

#include <filesystem>

#include "controls/ZEUILayerForButton.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/MenuItem.h"
#include "tests/cells/CellTestKit.h"
#include "tests/controls/LayerItemTestKit.h"
#include "widgets/PropertySetting.h"

namespace controls {
namespace {

using platform::Color;
using platform::DrawCall;
using platform::Point;
using platform::Rect;
using platform::Size;
using testing::FakeBar;
using testing::place;
using Points = std::vector<Point>;

Points points(const DrawCall& call) {
    return cells::testing::pathPoints(call);
}

std::shared_ptr<ZEUILayerForButton> item(const std::shared_ptr<FakeBar>& bar,
                                         std::initializer_list<std::pair<const char*, const char*>> attrs,
                                         Rect frame = {0, 0, 100, 24}) {
    // The attributes are set in the order given, through the property setter and as text, as a
    // page would supply them. The order matters where one attribute affects the next, such as
    // "enabled" before "selected".
    auto l = std::make_shared<ZEUILayerForButton>();
    l->setButtonDelegate(bar);
    for (const auto& [k, v] : attrs) widgets::setPropertyValue(*l, platform::Value(std::string(v)), k);
    place(*l, frame);
    return l;
}

// What the item draws, on a recording context, through the shared delegate.
std::unique_ptr<platform::RecordingContext> drawn(ZEUILayerForButton& l) {
    auto rec = std::make_unique<platform::RecordingContext>(Size{200, 60});
    // A new delegate for every drawing is enough because what must last between passes, such as
    // isFirstShow, is kept on the layer.
    auto delegate = std::make_shared<ZELayerButtonDelegate>();
    delegate->drawLayer(l, *rec);
    return rec;
}

TEST(LayerItemTest, NewItemIsSelectableNormalAndUniquelyNamed) {
    auto bar = std::make_shared<FakeBar>();
    auto a = item(bar, {}), b = item(bar, {});
    EXPECT_NE(a->name(), b->name());
    EXPECT_FALSE(a->name().empty());
    EXPECT_EQ(a->tagname, "button");
    EXPECT_EQ(ZEUIBaseLayerForButton().tagname, "view");
    EXPECT_TRUE(a->canSelect());
    // For the button state 2 is normal and 1 selected; for the mouse state 2 is away, 0 hovering
    // and 1 pressed.
    EXPECT_EQ(a->buttonState(), 2);
    EXPECT_EQ(a->mouseState(), 2);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(a->isDrawBorder || a->showClose || a->needMenuIcon());
    EXPECT_TRUE(a->isFirstShow);
    EXPECT_EQ(a->veralign, 1u);
    EXPECT_TRUE(a->textFont);
    // The type is compared without regard to case. "push", an empty type and, below, a missing one
    // cannot be selected.
    const struct {
        const char* buttonType;
        bool selectable;
    } types[] = {{"CHECK", true}, {"Radio", true}, {"selectable", true}, {"push", false}, {"", false}};
    for (const auto& t : types) {
        a->buttonType = t.buttonType;
        EXPECT_EQ(a->canSelect(), t.selectable) << t.buttonType;
    }
    a->buttonType.reset();
    EXPECT_FALSE(a->canSelect());
}

TEST(LayerItemTest, StatesFollowEnabledAndType) {
    auto bar = std::make_shared<FakeBar>();
    auto l = item(bar, {});
    // Set by hand to show that selecting the item clears it.
    l->isButtonClicked = true;
    l->setSelected(true);
    EXPECT_EQ(l->buttonState(), 1);
    EXPECT_TRUE(l->isSelected());
    EXPECT_FALSE(l->isButtonClicked);
    l->setMouseState(0);
    // Disabling puts both states back to 2, so the selection and the hover made above are lost.
    l->setEnabled(false);
    EXPECT_EQ(l->buttonState(), 2);
    EXPECT_EQ(l->mouseState(), 2);
    // While the item is disabled the setters are ignored, and enabling it again does not bring the
    // old selection back.
    l->setButtonState(1);
    l->setMouseState(1);
    EXPECT_EQ(l->buttonState(), 2);
    EXPECT_EQ(l->mouseState(), 2);
    l->setEnabled(true);
    EXPECT_EQ(l->buttonState(), 2);
    // With type 0 neither setSelected nor setButtonState can select the item, although it is
    // enabled.
    l->type = 0;
    l->setSelected(true);
    l->setButtonState(1);
    EXPECT_EQ(l->buttonState(), 2);
    // Attribute texts: "NO" disables, selection by property name.
    auto m = item(bar, {{"enabled", "NO"}, {"selected", "YES"}});
    EXPECT_FALSE(m->isEnabled());
    // "enabled" was applied first, so the later "selected" met a disabled item and was ignored.
    EXPECT_FALSE(m->isSelected());
    // Hiding or showing asks the host to lay out again, once per change.
    l->setHidden(true);
    // The item is hidden already, so this is no change: three calls, two relayouts.
    l->setHidden(true);
    l->setHidden(false);
    EXPECT_EQ(bar->relayouts, 2);
}

TEST(LayerItemTest, InnerLayoutByPositionPaddingsCloseAndArrow) {
    auto bar = std::make_shared<FakeBar>();
    const Rect zero;
    // All rows use an item of 100 by 24 and a 16 by 16 picture. Paddings of 4,1,4,1 leave an inner
    // area from (4, 1) that is 92 wide and 22 high, from which the other parts are cut.
    const struct {
        // Left, top, right, bottom. With three numbers instead of four the whole text is ignored
        // and the label gets the full 100 by 24; a part that is no number counts as 0, so
        // "4,x,4,1" gives y 0 and height 23.
        const char* paddings;
        // 0 is label alone, 1 picture alone, 2 to 5 picture at the left, right, bottom or top, 6
        // both in the full area, and anything above that neither. A gap of 2 separates the two: at
        // 2 the label starts at 4 + 16 + 2 = 22 and is 96 - 22 = 74 wide.
        const char* position;
        const char* showClose;
        // The box is 11 by 11 and takes up 15 with its margin. Trailing, it starts at 96 - 15 =
        // 81; leading, it starts at 4 and the label moves to 19. Its y is 1 + (22 - 11) / 2 = 6.5.
        // Any other word places the box as trailing but leaves the label its full width.
        const char* closeSide;
        // The arrow's area is the last 16 points up to the item's edge, in place of the right
        // padding, so the rest ends at 84. With a trailing close box the box starts at 84 - 15 =
        // 69 and the label is 69 - 4 = 65 wide.
        const char* menu;
        Rect image, label, close, menuArea;
    } cases[] = {
        {"4,1,4,1", "0", "NO", "trailing", "none", zero, {4, 1, 92, 22}, zero, zero},
        {"4,1,4", "0", "NO", "trailing", "none", zero, {0, 0, 100, 24}, zero, zero},
        {"4,x,4,1", "0", "NO", "trailing", "none", zero, {4, 0, 92, 23}, zero, zero},
        {"4,1,4,1", "1", "NO", "trailing", "none", {4, 1, 92, 22}, zero, zero, zero},
        {"4,1,4,1", "2", "NO", "trailing", "none", {4, 1, 16, 22}, {22, 1, 74, 22}, zero, zero},
        {"4,1,4,1", "3", "NO", "trailing", "none", {80, 1, 16, 22}, {4, 1, 74, 22}, zero, zero},
        {"4,1,4,1", "4", "NO", "trailing", "none", {4, 7, 92, 16}, {4, 1, 92, 4}, zero, zero},
        {"4,1,4,1", "5", "NO", "trailing", "none", {4, 1, 92, 16}, {4, 19, 92, 4}, zero, zero},
        {"4,1,4,1", "6", "NO", "trailing", "none", {4, 1, 92, 22}, {4, 1, 92, 22}, zero, zero},
        {"4,1,4,1", "7", "NO", "trailing", "none", zero, zero, zero, zero},
        {"4,1,4,1", "8", "YES", "trailing", "none", zero, zero, {81, 6.5, 11, 11}, zero},
        {"4,1,4,1", "0", "YES", "TRAILING", "ONE", zero, {4, 1, 65, 22}, {69, 6.5, 11, 11}, {84, 1, 16, 22}},
        {"4,1,4,1", "0", "YES", "Leading", "none", zero, {19, 1, 77, 22}, {4, 6.5, 11, 11}, zero},
        {"4,1,4,1", "0", "YES", "middle", "none", zero, {4, 1, 92, 22}, {81, 6.5, 11, 11}, zero},
        {"4,1,4,1", "2", "NO", "trailing", "Segment", {4, 1, 16, 22}, {22, 1, 62, 22}, zero, {84, 1, 16, 22}},
    };
    for (const auto& c : cases) {
        auto l = item(bar, {{"paddings", c.paddings},
                            {"imagePosition", c.position},
                            {"showClose", c.showClose},
                            {"closeButtonLoaction", c.closeSide},
                            {"menutButtonType", c.menu},
                            {"imageSize", "16,16"}});
        // The four rectangles are fields that this call fills from the frame and the attributes;
        // read before it, they would not yet match them.
        l->calcSubItemRect();
        const std::string what =
            std::string(c.paddings) + " pos " + c.position + " " + c.closeSide + " " + c.menu;
        EXPECT_EQ(l->rcImage, c.image) << what;
        EXPECT_EQ(l->rcLabel, c.label) << what;
        EXPECT_EQ(l->rcClose, c.close) << what;
        EXPECT_EQ(l->rcMenuButton, c.menuArea) << what;
    }
}

TEST(LayerItemTest, SizeAlongAndAcrossTheBar) {
    auto bar = std::make_shared<FakeBar>();
    const struct {
        bool horizontal;
        // The item height given by a vertical bar: 30 is used as it stands, and -1 makes the item
        // work its height out from its content.
        int64_t barItemHeight;
        const char* paddings;
        const char* position;
        const char* showClose;
        const char* menu;
        // A width or height of the item's own wins over the calculated one; -1 means that none is
        // given.
        const char* itemWidth;
        const char* itemHeight;
        // In a horizontal bar the first row adds up to 4 + 4 paddings, 16 picture, 2 gap and 1
        // text, 27. In a vertical bar the width is the bar's 300 and the content counts downwards:
        // 1 + 1 + 16 + 2 + 1 = 21 with the picture at the right, and 18 with the picture on top.
        Size size;
    } cases[] = {
        // No label and no font: the text counts 1 by 1.
        {true, -1, "4,1,4,1", "2", "NO", "none", "-1", "-1", {27, 24}},
        {true, -1, "4,1,4,1", "0", "YES", "one", "-1", "-1", {4 + 16 + 15 + 16, 24}},
        {true, -1, "4,1,4", "1", "NO", "none", "-1", "-1", {16, 24}},
        {true, -1, "4,1,4,1", "9", "NO", "none", "-1", "-1", {8, 24}},
        {true, -1, "4,1,4,1", "2", "NO", "none", "50", "20", {50, 20}},
        {false, 30, "4,1,4,1", "5", "NO", "none", "-1", "-1", {300, 30}},
        {false, -1, "4,1,4,1", "5", "NO", "none", "-1", "-1", {300, 1 + 1 + 16}},
        {false, -1, "4,1,4,1", "3", "NO", "none", "-1", "-1", {300, 1 + 1 + 16 + 2 + 1}},
        {false, -1, "4,1,4,1", "4", "YES", "segment", "40", "-1", {40, 1 + 16 + 15 + 16}},
    };
    for (const auto& c : cases) {
        // The bar is shared by all rows, so both of its values are set for each row before the
        // item is asked for its size.
        bar->horiz = c.horizontal;
        bar->height = c.barItemHeight;
        auto l = item(bar, {{"paddings", c.paddings},
                            {"imagePosition", c.position},
                            {"showClose", c.showClose},
                            {"menutButtonType", c.menu},
                            {"itemWidth", c.itemWidth},
                            {"itemHeight", c.itemHeight},
                            {"imageSize", "16,16"}});
        // Without a font the text cannot be measured, which makes the sums independent of the
        // fonts installed.
        l->textFont.reset();
        EXPECT_EQ(l->calcSize(), c.size) << c.horizontal << " pos " << c.position << " " << c.menu;
    }
    // A label adds its measured width plus one.
    bar->horiz = true;
    auto l = item(bar, {{"paddings", "4,1,4,1"}, {"label", "行情"}});
    // Only a lower limit, since the measured width depends on the font: 8 for the paddings, 1
    // extra and at least 10 for two characters.
    EXPECT_GT(l->calcSize().width, 8 + 1 + 10);
    EXPECT_EQ(l->calcTextSize().width + 8, l->calcSize().width);
}

TEST(LayerItemTest, HitAreas) {
    auto bar = std::make_shared<FakeBar>();
    auto seg = item(bar, {{"menutButtonType", "SEGMENT"}, {"showClose", "YES"}});
    auto one = item(bar, {{"menutButtonType", "One"}});
    // whichRect compares with the stored rectangles, so they have to be calculated before the
    // first question.
    seg->calcSubItemRect();
    one->calcSubItemRect();
    // Names are compared without regard to case. The left and top edges belong to an area, the
    // right and bottom ones do not: the arrow's area begins at x 84, and 100 is outside. "one"
    // stands for the whole item, while "segment" answers only for an item of that type. A missing,
    // empty or unknown name hits nothing.
    const struct {
        ZEUILayerForButton* item;
        const char* area;  // none: no name
        Point p;
        bool hit;
    } cases[] = {
        {seg.get(), "segment", {84, 1}, true},    {seg.get(), "Segment", {99.9, 22.9}, true},
        {seg.get(), "segment", {100, 10}, false}, {seg.get(), "segment", {83.9, 10}, false},
        {seg.get(), "close", {69, 6.5}, true},    {seg.get(), "close", {80, 10}, false},
        {seg.get(), "one", {1, 1}, true},         {one.get(), "segment", {90, 10}, false},
        {one.get(), "one", {0, 0}, true},         {one.get(), "ONE", {100, 24}, false},
        {one.get(), "close", {50, 10}, false},    {one.get(), "", {1, 1}, false},
        {one.get(), nullptr, {1, 1}, false},      {one.get(), "other", {1, 1}, false},
    };
    for (const auto& c : cases) {
        // A std::string must not be built from a null pointer, so null is turned into an empty
        // optional first.
        const std::optional<std::string> area = c.area ? std::optional<std::string>(c.area) : std::nullopt;
        EXPECT_EQ(c.item->whichRect(area, c.p), c.hit)
            << (c.area ? c.area : "none") << " " << c.p.x << "," << c.p.y;
    }
    // No paddings were given here, so the area has the full height of 24, against 22 in the layout
    // test.
    EXPECT_EQ(one->rcMenuButton, Rect(84, 0, 16, 24));
}

TEST(LayerItemTest, PictureFilesAndIconNames) {
    auto bar = std::make_shared<FakeBar>();
    auto l = item(bar, {{"image", "missing_item_picture.png,toolbaradd"}});
    // A list that names a picture file is read as pictures: the two entries give one picture, and
    // no icon names are kept.
    EXPECT_EQ(l->allImages().size(), 1u);
    EXPECT_TRUE(l->allIcons().empty());
    EXPECT_EQ(l->imagePicture(), l->allImages().front());
    auto icons = item(bar, {{"image", "toolbaradd,toolbaradd_hover,toolbaradd_selected"}});
    EXPECT_TRUE(icons->allImages().empty());
    EXPECT_EQ(icons->allIcons(),
              (std::vector<std::string>{"toolbaradd", "toolbaradd_hover", "toolbaradd_selected"}));
    // An empty text is ignored and the list set before it stays.
    icons->setImage(std::string());
    EXPECT_EQ(icons->image(), "toolbaradd,toolbaradd_hover,toolbaradd_selected");
    // Script-side helpers.
    icons->addItemParam(platform::Value(std::string("v")), std::string("k"));
    // A parameter without a key is dropped, which leaves the one added before.
    icons->addItemParam(platform::Value(std::string("v")), std::nullopt);
    EXPECT_EQ(icons->itemParams().size(), 1u);
    // Without a script no menu reaches the bar; the same call with one opens a menu whose title is
    // the first argument.
    icons->menuClickItemForJs(std::string("t"), std::string("d"), std::nullopt);
    EXPECT_TRUE(bar->menus.empty());
    icons->menuClickItemForJs(std::string("t"), std::string("d"), std::string("s()"));
    ASSERT_EQ(bar->menus.size(), 1u);
    EXPECT_EQ(bar->menus[0]->title(), "t");
}

TEST(LayerItemTest, BackgroundAndTextColoursByState) {
    auto bar = std::make_shared<FakeBar>();
    // Every colour differs from the others in one small number, so a mix-up between states or
    // between background and text shows in the comparison.
    const Color back = Color::fromRGB255(1, 0, 0), select = Color::fromRGB255(2, 0, 0),
                push = Color::fromRGB255(3, 0, 0), disabled = Color::fromRGB255(4, 0, 0);
    const Color fore = Color::fromRGB255(0, 1, 0), selectFore = Color::fromRGB255(0, 2, 0),
                pushFore = Color::fromRGB255(0, 3, 0), disabledFore = Color::fromRGB255(0, 4, 0);
    enum State { kNormal, kHover, kPressed, kPressedNoColour, kSelected, kDisabled, kStateZero };
    // Hovering looks like normal. A pressed item without a pressed colour gets no background at
    // all; it does not fall back to the normal one. Button state 0 draws in the disabled colours
    // although the item is enabled.
    const struct {
        State state;
        std::optional<Color> fill, text;
    } cases[] = {
        {kNormal, back, fore},
        {kHover, back, fore},
        {kPressed, push, pushFore},
        {kPressedNoColour, std::nullopt, pushFore},
        {kSelected, select, selectFore},
        {kDisabled, disabled, disabledFore},
        {kStateZero, disabled, disabledFore},
    };
    for (const auto& c : cases) {
        // A new item for each state, because selecting, disabling or resetting a colour would
        // carry over to the next row.
        auto l = item(bar, {{"label", "自选"}, {"paddings", "4,1,4,1"}});
        l->backcolor = back;
        l->selectbackcolor = select;
        l->pushdownbackcolor = push;
        l->disabledbackcolor = disabled;
        l->forecolor = fore;
        l->selectforecolor = selectFore;
        l->pushdownforecolor = pushFore;
        l->disabledforecolor = disabledFore;
        switch (c.state) {
            case kHover:
                l->setMouseState(0);
                break;
            case kPressed:
                l->setMouseState(1);
                break;
            case kPressedNoColour:
                l->pushdownbackcolor.reset();
                l->setMouseState(1);
                break;
            case kSelected:
                l->setSelected(true);
                break;
            case kDisabled:
                l->setEnabled(false);
                break;
            case kStateZero:
                l->setButtonState(0);
                break;
            default:
                break;
        }
        auto rec = drawn(*l);
        const auto fills = rec->calls(DrawCall::Kind::kFill);
        if (c.fill) {
            ASSERT_EQ(fills.size(), 2u) << c.state;  // the bounds, then the rounded shape
            EXPECT_EQ(fills[0].color, *c.fill) << c.state;
            EXPECT_EQ(fills[0].bounds, Rect(0, 0, 100, 24));
        } else {
            EXPECT_TRUE(fills.empty()) << c.state;
        }
        const auto texts = rec->calls(DrawCall::Kind::kText);
        ASSERT_EQ(texts.size(), 1u) << c.state;
        EXPECT_EQ(texts[0].color, *c.text) << c.state;
        EXPECT_EQ(texts[0].text, "自选");
        // Every saved graphics state has been restored, so the item leaves nothing behind for what
        // is drawn next.
        EXPECT_EQ(rec->saveDepth(), 0);
    }
}

TEST(LayerItemTest, IconsAndPicturesChosenByState) {
    auto bar = std::make_shared<FakeBar>();
    auto sheet = testing::itemSheet();
    // The colours in which the sheet draws the four icons, so the colour of a fill tells which
    // name was chosen.
    const Color normal = Color::fromRGB255(0, 0, 0xA0), hover = Color::fromRGB255(0, 0xA0, 0),
                selected = Color::fromRGB255(0xA0, 0, 0), disabled = Color::fromRGB255(0x80, 0x80, 0x80);
    enum State { kNormal, kHover, kSelected, kDisabled };
    // The names stand in the order normal, hover, selected, disabled. A state whose name is
    // missing or empty uses the first.
    const struct {
        const char* icons;
        State state;
        Color drawn;
    } cases[] = {
        {"toolbaradd,toolbaradd_hover,toolbaradd_selected,toolbaradd_disabled", kNormal, normal},
        {"toolbaradd,toolbaradd_hover,toolbaradd_selected,toolbaradd_disabled", kHover, hover},
        {"toolbaradd,toolbaradd_hover,toolbaradd_selected,toolbaradd_disabled", kSelected, selected},
        {"toolbaradd,toolbaradd_hover,toolbaradd_selected,toolbaradd_disabled", kDisabled, disabled},
        // No fourth name: a disabled item draws the first.
        {"toolbaradd,toolbaradd_hover,toolbaradd_selected", kDisabled, normal},
        // An empty name falls back to the first.
        {"toolbaradd,,toolbaradd_selected", kHover, normal},
        {"toolbaradd,toolbaradd_hover", kSelected, normal},
    };
    for (const auto& c : cases) {
        auto l = item(bar, {{"image", c.icons}, {"imagePosition", "1"}, {"paddings", "4,1,4,1"}});
        l->styleSheet = sheet;
        switch (c.state) {
            case kHover:
                l->setMouseState(0);
                break;
            case kSelected:
                l->setSelected(true);
                break;
            case kDisabled:
                l->setEnabled(false);
                break;
            default:
                break;
        }
        auto rec = drawn(*l);
        const auto fills = rec->calls(DrawCall::Kind::kFill);
        ASSERT_FALSE(fills.empty()) << c.icons << " " << c.state;
        // The icon is looked for in the last fill because anything behind it is painted earlier.
        EXPECT_EQ(fills.back().color, c.drawn) << c.icons << " " << c.state;
    }
    // Pictures: hovered draws the second of three, selected the third; with two, selecting keeps the
    // picture drawn last.
    auto three = item(bar, {{"image", "p0.png,p1.png,p2.png"}, {"imagePosition", "1"}});
    three->setMouseState(0);
    // Called for its effect: drawing is what picks the picture for the state, and imagePicture()
    // returns the last one picked.
    drawn(*three);
    EXPECT_EQ(three->imagePicture(), three->allImages()[1]);
    three->setSelected(true);
    drawn(*three);
    EXPECT_EQ(three->imagePicture(), three->allImages()[2]);
    auto two = item(bar, {{"image", "p0.png,p1.png"}, {"imagePosition", "1"}});
    two->setMouseState(0);
    drawn(*two);
    two->setSelected(true);
    drawn(*two);
    // Different from the icons, where a missing third name leads back to the first: here the
    // hovered picture stays.
    EXPECT_EQ(two->imagePicture(), two->allImages()[1]);
}

TEST(LayerItemTest, ArrowCloseBoxSelectionLineAndFunctionButtons) {
    auto bar = std::make_shared<FakeBar>();
    const Color arrow = Color::fromRGB255(9, 9, 9), fore = Color::fromRGB255(0, 0, 200);
    {
        // The divider of a segment item only while the pointer is over it.
        auto l = item(bar, {{"menutButtonType", "segment"}});
        l->menuIconNormalbackcolor = arrow;
        l->forecolor = fore;
        auto rec = drawn(*l);
        ASSERT_EQ(rec->calls(DrawCall::Kind::kFill).size(), 1u);
        Points tri = points(rec->calls(DrawCall::Kind::kFill)[0]);
        // The arrow's area is (84, 0, 16, 24). The triangle is 6 wide and 3 high, centred in
        // height at 12, with its tip at x 94.
        EXPECT_EQ(tri, (Points{{91, 10.5}, {97, 10.5}, {94, 13.5}}));
        EXPECT_TRUE(rec->calls(DrawCall::Kind::kStroke).empty());
        l->setMouseState(0);
        rec = drawn(*l);
        const auto strokes = rec->calls(DrawCall::Kind::kStroke);
        ASSERT_EQ(strokes.size(), 1u);
        // The divider stands 3 points inside the arrow's area, at 84 + 3 = 87, and stops 2 points
        // short of the top and the bottom.
        EXPECT_EQ(points(strokes[0]), (Points{{87, 2}, {87, 22}}));
        EXPECT_EQ(strokes[0].color, fore.withAlpha(0.5));
        EXPECT_EQ(strokes[0].lineWidth, 0.5);
    }
    {
        // The close box: never in the first pass; then for a selected item, with its disc only while
        // the pointer is over the box itself.
        auto l = item(bar, {{"showClose", "YES"}, {"paddings", "4,1,4,1"}});
        l->closeBtnNormalbackcolor = Color::fromRGB255(5, 5, 5);
        l->closeBtnNormalforecolor = Color::fromRGB255(6, 6, 6);
        l->closeBtnHoverbackcolor = Color::fromRGB255(7, 7, 7);
        l->closeBtnHoverforecolor = Color::fromRGB255(8, 8, 8);
        l->setSelected(true);
        // The first drawing leaves the box out even though the item is selected, and clears
        // isFirstShow; the drawings after it may show the box.
        EXPECT_TRUE(drawn(*l)->calls(DrawCall::Kind::kStroke).empty());
        EXPECT_FALSE(l->isFirstShow);
        auto rec = drawn(*l);
        auto strokes = rec->calls(DrawCall::Kind::kStroke);
        // Both diagonals of the cross are in one stroke. They keep a quarter of the grown box away
        // from its edges: the box is 15 wide from 79, so x runs from 79 + 3.75 = 82.75 to 94 -
        // 3.75 = 90.25.
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(strokes[0].color, Color::fromRGB255(6, 6, 6));
        EXPECT_EQ(strokes[0].lineWidth, 1);
        // R = rcClose (81, 6.5, 11, 11) grown by 2.
        EXPECT_EQ(points(strokes[0]), (Points{{82.75, 8.25}, {90.25, 15.75}, {82.75, 15.75}, {90.25, 8.25}}));
        // Stands for the pointer being over the box itself: the cross gets the hover colour and
        // double the width, and the disc appears behind it.
        l->setHighlightCloseButton(true);
        rec = drawn(*l);
        strokes = rec->calls(DrawCall::Kind::kStroke);
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(strokes[0].color, Color::fromRGB255(8, 8, 8));
        EXPECT_EQ(strokes[0].lineWidth, 2);
        const auto fills = rec->calls(DrawCall::Kind::kFill);
        ASSERT_FALSE(fills.empty());
        EXPECT_EQ(fills.back().color, Color::fromRGB255(7, 7, 7));
        // The disc fills the same grown box as the cross: 81 - 2 = 79, 6.5 - 2 = 4.5, and 11 + 4 =
        // 15 each way.
        EXPECT_EQ(fills.back().bounds, Rect(79, 4.5, 15, 15));
        // Not selected and the pointer outside: no box.
        l->setSelected(false);
        l->setHighlightCloseButton(false);
        EXPECT_TRUE(drawn(*l)->calls(DrawCall::Kind::kStroke).empty());
    }
    {
        // The position chooses the edge: 0 left, 1 top, 2 right, 3 bottom, and 5 covers the whole
        // item. The width is the line's thickness, so 2 at the right starts at 100 - 2 = 98. Width
        // 0 or an item that is not selected draws no line.
        const struct {
            int64_t width;
            int64_t pos;
            bool selected;
            std::optional<Rect> line;
        } lines[] = {
            {2, 5, true, Rect(0, 0, 100, 24)}, {2, 0, true, Rect(0, 0, 2, 24)},
            {3, 1, true, Rect(0, 0, 100, 3)},  {2, 2, true, Rect(98, 0, 2, 24)},
            {2, 3, true, Rect(0, 22, 100, 2)}, {0, 3, true, std::nullopt},
            {2, 3, false, std::nullopt},
        };
        for (const auto& c : lines) {
            auto l = item(bar, {});
            l->verLineWidth = c.width;
            l->verLinePos = static_cast<int8_t>(c.pos);
            l->setSelected(c.selected);
            auto fills = drawn(*l)->calls(DrawCall::Kind::kFill);
            if (!c.line) {
                EXPECT_TRUE(fills.empty()) << c.width << " " << c.pos;
                continue;
            }
            // The item has no background colour, so the line is the only fill.
            ASSERT_EQ(fills.size(), 1u);
            EXPECT_EQ(fills[0].bounds, *c.line);
            EXPECT_EQ(fills[0].color, Color::redColor());  // no colour: red
            place(*l, {10, 5, 100, 24});
            // lineSlideRect() gives the same line in the coordinates of the item's parent, moved
            // by the frame's origin. The frame is moved only after the drawing, which works in the
            // item's own coordinates.
            EXPECT_EQ(l->lineSlideRect(), c.line->offsetBy(10, 5));
        }
    }
    {
        // isDraw NO silences a function button only.
        auto fn = item(bar, {{"isFuncBtn", "YES"}, {"isDraw", "NO"}, {"label", "x"}});
        // Gives the item something to paint, so an empty recording can come only from the switch.
        fn->backcolor = Color::redColor();
        EXPECT_TRUE(drawn(*fn)->calls().empty());
        auto plain = item(bar, {{"isDraw", "NO"}, {"label", "x"}});
        plain->backcolor = Color::redColor();
        EXPECT_FALSE(drawn(*plain)->calls().empty());
    }
    {
        // Text placement: top aligned, a font under 7 points sits 1.5 lower than one of 7 or more.
        auto small =
            item(bar, {{"label", "A"}, {"veralign", "0"}, {"fontsize", "6"}, {"paddings", "0,4,0,0"}});
        auto large =
            item(bar, {{"label", "A"}, {"veralign", "0"}, {"fontsize", "7"}, {"paddings", "0,4,0,0"}});
        const double ySmall = drawn(*small)->calls(DrawCall::Kind::kText)[0].bounds.y();
        const double yLarge = drawn(*large)->calls(DrawCall::Kind::kText)[0].bounds.y();
        // The top padding is 4: the small font starts right there, the larger one at 4 - 1.5 =
        // 2.5.
        EXPECT_DOUBLE_EQ(ySmall, 4);
        EXPECT_DOUBLE_EQ(yLarge, 2.5);
    }
    {
        // A border without a colour becomes opaque black.
        auto l = item(bar, {{"isDrawBorder", "YES"}});
        auto strokes = drawn(*l)->calls(DrawCall::Kind::kStroke);
        ASSERT_EQ(strokes.size(), 1u);
        // The border runs 1 point inside the item on every side, so 100 by 24 becomes 98 by 22.
        EXPECT_EQ(strokes[0].path->bounds(), Rect(1, 1, 98, 22));
        // Drawing writes the default back into the item, so the colour is set from then on.
        EXPECT_EQ(l->bordercolor, Color(0, 0, 0, 1));
    }
}

TEST(LayerRulesTest, RulesBetweenItems) {
    auto bar = std::make_shared<FakeBar>();
    bar->color = Color::fromRGB255(200, 200, 200);
    auto rules = std::make_shared<ZEUILayerForRules>();
    rules->setButtonDelegate(bar);
    for (int i = 0; i < 3; ++i) {
        // Items are 30 wide and start every 31 points, which leaves a gap of 1; a rule runs
        // through the middle of it, at 30.5 and 61.5.
        bar->items.push_back(item(bar, {}, {i * 31.0, 0, 30, 24}));
        rules->addSublayer(bar->items.back());
    }
    struct Case {
        const char* what;
        bool horizontal;
        // A sum of places: 1 before the first item, 2 between items, 4 after the last. So 6 gives
        // lines at 30.5, 61.5 and 92.5, and 8 gives none.
        int64_t bits;
        // Start and end of the lines across the bar; -1, -1 means no fixed range. A range that
        // reaches out of the bar, such as 2 to 30 in a height of 24, is not used. The leading line
        // of a horizontal bar with its first item selected runs the full height even with a valid
        // range.
        Point fix;
        // The length of a centred line when the range cannot be used and nothing is selected: 10
        // in a height of 24 runs from (24 - 10) / 2 = 7 to 17. With an item selected, or with -1,
        // the line takes the full height.
        double distance;
        int selected;  // index of the selected item, -1 none
        // Two points for each line, its start and its end, in drawing order.
        Points lines;
    };
    const Case cases[] = {
        {"defaults", true, 2, {-1, -1}, -1, -1, {{30.5, 0}, {30.5, 24}, {61.5, 0}, {61.5, 24}}},
        {"fixed range", true, 2, {2, 18}, -1, 1, {{30.5, 2}, {30.5, 18}, {61.5, 2}, {61.5, 18}}},
        {"range out of the bar", true, 2, {2, 30}, 10, 1, {{30.5, 0}, {30.5, 24}, {61.5, 0}, {61.5, 24}}},
        {"range out, none selected",
         true,
         6,
         {2, 30},
         10,
         -1,
         {{30.5, 7}, {30.5, 17}, {61.5, 7}, {61.5, 17}, {92.5, 7}, {92.5, 17}}},
        {"selected first, leading", true, 1, {2, 18}, -1, 0, {{0.5, 0}, {0.5, 24}}},
        {"vertical leading keeps range", false, 1, {2, 18}, -1, 0, {{2, 0.5}, {18, 0.5}}},
        {"vertical range out of the width", false, 4, {2, 400}, 10, 2, {{0, 74.5}, {300, 74.5}}},
        {"no bits", true, 8, {-1, -1}, -1, -1, {}},
    };
    for (const auto& c : cases) {
        bar->horiz = c.horizontal;
        bar->rules = c.bits;
        bar->fix = c.fix;
        bar->distance = c.distance;
        if (c.horizontal) {
            place(*rules, {0, 0, 300, 24});
            for (int i = 0; i < 3; ++i) place(*bar->items[i], {i * 31.0, 0, 30, 24});
        } else {
            place(*rules, {0, 0, 300, 100});
            // In the vertical bar the items are 24 high and start every 25 points, so the trailing
            // line lies at 50 + 24 + 0.5 = 74.5.
            for (int i = 0; i < 3; ++i) place(*bar->items[i], {0, i * 25.0, 300, 24});
        }
        // Sets all three, so the selection of the previous case is cleared as well.
        for (int i = 0; i < 3; ++i) bar->items[i]->setSelected(i == c.selected);
        platform::RecordingContext rec({400, 400});
        ZELayerButtonDelegate().drawLayer(*rules, rec);
        const auto strokes = rec.calls(DrawCall::Kind::kStroke);
        if (c.lines.empty()) {
            EXPECT_TRUE(strokes.empty()) << c.what;
            continue;
        }
        // However many lines there are, they are drawn as one path with a single stroke.
        ASSERT_EQ(strokes.size(), 1u) << c.what;
        EXPECT_EQ(points(strokes[0]), c.lines) << c.what;
        EXPECT_EQ(strokes[0].lineWidth, 1);
        EXPECT_EQ(strokes[0].color, *bar->color);
    }
    // Nothing without a colour, items or a gap.
    bar->horiz = true;
    bar->rules = 2;
    place(*rules, {0, 0, 300, 24});
    for (auto change : {0, 1, 2}) {
        // A copy taken by value; assigning it back into the same object keeps the delegate link
        // and lets each change be tried alone.
        auto saved = *bar;
        if (change == 0) bar->color.reset();
        if (change == 1) bar->items.clear();
        if (change == 2) bar->space = 0;
        platform::RecordingContext rec({400, 400});
        ZELayerButtonDelegate().drawLayer(*rules, rec);
        EXPECT_TRUE(rec.calls().empty()) << change;
        *bar = saved;
    }
    // The range is measured against the rules layer: its height of 24 for a horizontal bar, its
    // width of 300 for a vertical one. A tiny overshoot from rounding is accepted, 0.001 is not.
    const struct {
        bool horizontal;
        Point range;
        bool valid;
    } ranges[] = {
        {true, {0, 24}, true},       {true, {-0.00000001, 24.00000001}, true},
        {true, {-0.001, 10}, false}, {true, {2, 30}, false},
        {false, {2, 300}, true},     {false, {2, 301}, false},
    };
    for (const auto& r : ranges)
        EXPECT_EQ(rules->wasRulesFixRange(r.horizontal, r.range), r.valid) << r.range.x << "," << r.range.y;
}

TEST(LayerTipTest, TipFadesFromItsEnd) {
    // The colour is full at one end and gone at the other. "leading", in any case, starts at the
    // left or the top; any other word behaves like "trailing". The sample points are the first and
    // last pixels along the bar's direction.
    const struct {
        const char* data;
        bool horizontal;
        Point strong, faint;
    } cases[] = {
        {"leading", true, {0, 5}, {39, 5}},  {"Leading", true, {0, 5}, {39, 5}},
        {"trailing", true, {39, 5}, {0, 5}}, {"other", true, {39, 5}, {0, 5}},
        {"leading", false, {5, 0}, {5, 39}}, {"trailing", false, {5, 39}, {5, 0}},
    };
    for (const auto& c : cases) {
        auto tip = std::make_shared<ZEUILayerForTip>();
        EXPECT_EQ(tip->data, "leading");
        tip->data = c.data;
        tip->horizontal = c.horizontal;
        tip->backcolor = Color::fromRGB255(255, 0, 0);
        place(*tip, {0, 0, 40, 40});
        // A real bitmap is needed here, as the fading can be read only from the alpha of painted
        // pixels.
        platform::Bitmap bitmap(40, 40);
        platform::GraphicsContext ctx(bitmap);
        ZELayerButtonDelegate().drawLayer(*tip, ctx);
        // The limits leave room because the first and last pixels are sampled a little inside the
        // ends of the fade.
        EXPECT_GT(bitmap.colorAt(static_cast<int>(c.strong.x), static_cast<int>(c.strong.y)).alpha(), 0.95)
            << c.data;
        EXPECT_LT(bitmap.colorAt(static_cast<int>(c.faint.x), static_cast<int>(c.faint.y)).alpha(), 0.15)
            << c.data;
    }
    // No colour: nothing.
    ZEUILayerForTip bare;
    place(bare, {0, 0, 40, 40});
    platform::RecordingContext rec({40, 40});
    ZELayerButtonDelegate().drawLayer(bare, rec);
    EXPECT_TRUE(rec.calls().empty());
}

TEST(LayerDelegateTest, DrawsOnlyItsLayersAndLeavesTheStateAsFound) {
    auto delegate = std::make_shared<ZELayerButtonDelegate>();
    auto plain = platform::Layer::layer();
    // The delegate is attached to a plain layer as well, for which it must draw nothing.
    delegate->attach(*plain);
    auto bar = std::make_shared<FakeBar>();
    auto l = item(bar, {{"label", "x"}});
    l->backcolor = Color::redColor();
    l->cornerRadiusValue = 4;
    delegate->attach(*l);
    place(*plain, {0, 0, 200, 60});
    plain->addSublayer(l);
    platform::RecordingContext rec({200, 60});
    plain->render(rec, {0, 0, 200, 60});
    // Makes sure that the loop below has calls to check; each must be clipped to the item,
    // although the plain layer is 200 by 60.
    ASSERT_FALSE(rec.calls().empty());
    for (const auto& call : rec.calls())
        EXPECT_TRUE(Rect(0, 0, 100, 24).contains(call.clip));  // the item's shape only
    EXPECT_EQ(rec.saveDepth(), 0);
    // Rendering uses up the redraw request, and a change of state makes a new one.
    EXPECT_FALSE(l->needsRedraw());
    l->setMouseState(0);
    EXPECT_TRUE(l->needsRedraw());
    EXPECT_TRUE(delegate->shouldInheritContentsScale(*l, 2));
}

}  // namespace
}  // namespace controls

namespace controls {
namespace {

// Every state of every kind of item, from attribute texts as a page gives them, through the layer tree
// into a bitmap: the look per state, the pictures, arrows, close boxes and selection lines.
TEST(LayerItemRenderTest, StateMatrixRendersToPng) {
    // The size of one item; the grid adds 2 points between neighbours, so columns are 112 apart
    // and rows 30.
    constexpr double kW = 110, kH = 28;
    // The checks below address these by index: 0 is the plain label, 3 the one with a close box, 5
    // the one with rounded corners and a selection line. Moving an entry means changing those
    // numbers too.
    const std::vector<std::vector<std::pair<const char*, const char*>>> kinds = {
        {{"label", "行情"}},
        {{"label", "添加"},
         {"imagePosition", "2"},
         {"imageSize", "16,16"},
         {"image", "toolbaradd,toolbaradd_hover,toolbaradd_selected,toolbaradd_disabled"}},
        {{"label", "板块"}, {"menutButtonType", "segment"}},
        {{"label", "自选股"}, {"showClose", "YES"}},
        {{"label", "首页"},
         {"showClose", "YES"},
         {"closeButtonLoaction", "leading"},
         {"imagePosition", "5"},
         {"image", "home"},
         {"imageSize", "12,10"}},
        {{"label", "资讯"},
         {"verLineWidth", "3"},
         {"verLinePos", "3"},
         {"cornerRadiusValue", "6"},
         {"isDrawBorder", "YES"},
         {"bordercolor", "#3060C0"}},
        {{"menutButtonType", "ONE"}, {"imagePosition", "1"}, {"image", "toolbaradd"}, {"imageSize", "16,16"}},
    };
    // Shared by all items and applied before the attributes of the kind, so a kind can override
    // it.
    const std::vector<std::pair<const char*, const char*>> look = {
        {"paddings", "4,2,4,2"},
        {"fontsize", "12"},
        {"backcolor", "#F0F0F0"},
        {"forecolor", "#202020"},
        {"selectbackcolor", "#5A81D2"},
        {"selectforecolor", "#FFFFFF"},
        {"pushdownbackcolor", "#3A5FAA"},
        {"pushdownforecolor", "#FFFFFF"},
        {"disabledbackcolor", "#C8C8C8"},
        {"disabledforecolor", "#8C8C8C"},
        {"menuIconNormalbackcolor", "#606060"},
        {"menuIconPushdownbackcolor", "#FFFFFF"},
        {"closeBtnNormalbackcolor", "#AAAAAA"},
        {"closeBtnNormalforecolor", "#606060"},
        {"closeBtnHoverbackcolor", "#E04040"},
        {"closeBtnHoverforecolor", "#FFFFFF"},
        {"verLineColor", "#FF9900"},
    };
    // kStates comes last and so counts the states; a new state has to go before it.
    enum State { kNormal, kHover, kPressed, kSelected, kDisabled, kStates };
    auto bar = std::make_shared<FakeBar>();
    auto sheet = testing::itemSheet();
    auto delegate = std::make_shared<ZELayerButtonDelegate>();
    auto root = std::make_shared<ZEUIBaseLayerForButton>();
    // Seven kinds and five states give a root of 784 by 150, which is also the size of the
    // bitmaps.
    place(*root, {0, 0, static_cast<double>(kinds.size()) * (kW + 2), static_cast<int>(kStates) * (kH + 2)});
    std::vector<std::vector<std::shared_ptr<ZEUILayerForButton>>> grid;
    for (int s = 0; s < kStates; ++s) {
        grid.emplace_back();
        for (size_t k = 0; k < kinds.size(); ++k) {
            auto l = std::make_shared<ZEUILayerForButton>();
            l->setButtonDelegate(bar);
            l->styleSheet = sheet;
            delegate->attach(*l);
            for (const auto& [key, value] : look)
                widgets::setPropertyValue(*l, platform::Value(std::string(value)), key);
            for (const auto& [key, value] : kinds[k])
                widgets::setPropertyValue(*l, platform::Value(std::string(value)), key);
            place(*l, {static_cast<double>(k) * (kW + 2), s * (kH + 2), kW, kH});
            switch (s) {
                case kHover:
                    l->setMouseState(0);
                    break;
                case kPressed:
                    l->setMouseState(1);
                    break;
                case kSelected:
                    l->setSelected(true);
                    break;
                case kDisabled:
                    l->setEnabled(false);
                    break;
                default:
                    break;
            }
            root->addSublayer(l);
            grid.back().push_back(l);
        }
    }
    // Puts the pointer over the close box itself, in the hovered row.
    grid[kHover][3]->setHighlightCloseButton(true);
    // The tree is rendered twice, since an item leaves its close box out of its first drawing:
    // this bitmap keeps the first pass, the next one the second.
    platform::Bitmap first(static_cast<int>(root->bounds().width()),
                           static_cast<int>(root->bounds().height()));
    {
        // The inner block ends the drawing context before any pixel of the bitmap is read.
        platform::GraphicsContext ctx(first);
        root->render(ctx, root->bounds());
    }
    platform::Bitmap bitmap(static_cast<int>(root->bounds().width()),
                            static_cast<int>(root->bounds().height()));
    {
        platform::GraphicsContext ctx(bitmap);
        root->render(ctx, root->bounds());
    }
    // The folder may not exist yet, and the picture is written into it.
    std::filesystem::create_directories(HX_TEST_OUTPUT_DIR);
    EXPECT_TRUE(bitmap.writePNG(std::filesystem::path(HX_TEST_OUTPUT_DIR) / "layer-items.png"));

    // Turns a point inside an item into a pixel of the whole grid: kind 5, selected, (55, 26) is x
    // 5 * 112 + 55 = 615 and y 3 * 30 + 26 = 116.
    auto at = [&](size_t kind, int state, double x, double y) {
        return bitmap.pixel(static_cast<int>(kind * (kW + 2) + x), static_cast<int>(state * (kH + 2) + y));
    };
    const struct {
        int state;
        uint32_t back;  // colour integer, red in the low byte
    } backs[] = {
        {kNormal, 0xFFF0F0F0},   {kHover, 0xFFF0F0F0},    {kPressed, 0xFFAA5F3A},
        {kSelected, 0xFFD2815A}, {kDisabled, 0xFFC8C8C8},
    };
    // The point (3, 3) lies left of the padding of 4, so it shows background and no text. The byte
    // order turns #3A5FAA into 0xFFAA5F3A.
    for (const auto& b : backs) EXPECT_EQ(at(0, b.state, 3, 3), b.back) << b.state;
    // The close box: not in the first pass; afterwards on a hovered item, with its disc when the
    // pointer is over the box; none on a normal item.
    const Rect close = grid[kHover][3]->rcClose;
    // The rectangle is in the item's own coordinates, so the origin of column 3 in the hovered row
    // is added.
    const auto cx = static_cast<int>(3 * (kW + 2) + close.midX()),
               cy = static_cast<int>(static_cast<int>(kHover) * (kH + 2) + close.midY());
    // Hovering keeps the normal background, so an unchanged #F0F0F0 means that no box was drawn
    // there.
    EXPECT_EQ(first.pixel(cx, cy), 0xFFF0F0F0u);
    EXPECT_NE(bitmap.pixel(cx, cy), 0xFFF0F0F0u);
    EXPECT_EQ(at(3, kNormal, close.midX(), close.midY()), 0xFFF0F0F0u);
    // Rounded corners clip everything, the selection line included.
    EXPECT_EQ(at(5, kSelected, 0, kH - 1) >> 24, 0u);
    // The line is 3 thick at the bottom, from y 25 to 28, so y 26 lies in it; #FF9900 reads as
    // 0xFF0099FF.
    EXPECT_EQ(at(5, kSelected, kW / 2, kH - 2), 0xFF0099FFu);
    EXPECT_EQ(at(0, kSelected, kW / 2, kH - 2), 0xFFD2815Au);  // no line without a width
}

}  // namespace
}  // namespace controls
