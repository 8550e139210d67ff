// The button's layout, sizes, colours by state and drawing, on standalone buttons and a recording.
#include <gtest/gtest.h>

#include "controls/ZEUIButton.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/ValueCoding.h"
#include "tests/controls/ControlsTestKit.h"
#include "widgets/PropertySetting.h"

namespace controls::testing {
// Until the toolbars are built, a test stand-in answers to the toolbar's class name.
HX_CLASS_NAMED(FakeToolBar, "ZEUIToolBarView") {}
}  // namespace controls::testing

namespace controls {
namespace {

using platform::Color;
using platform::DrawCall;
using platform::Rect;
using platform::Size;

using testing::FakeToolBar;
using testing::record;

// Sets the properties as strings, by name and in the order listed, and the frame last. The callers
// read the rects with no further call, so the layout must be done by the time the frame is set. A
// property that moves something has to be in the list, not set afterwards.
std::shared_ptr<ZEUIButton> button(Size size,
                                   std::initializer_list<std::pair<const char*, const char*>> props) {
    auto b = std::make_shared<ZEUIButton>();
    for (const auto& [name, value] : props)
        widgets::setPropertyValue(*b, platform::Value(std::string(value)), name);
    b->setFrame(Rect({0, 0}, size));
    return b;
}

// One row of the layout table: the properties to set and the four rects expected in the button's
// own coordinates, for a frame of 100 by 24.
struct LayoutCase {
    const char* what;
    // Copying such a list does not copy its pairs. They live as long as the braced table they are
    // written in, so a row must not be kept beyond it.
    std::initializer_list<std::pair<const char*, const char*>> props;
    Rect image, title, close, arrow;
};

TEST(ButtonLayout, PlacesPictureTitleCloseAndArrowByPosition) {
    // The default paddings 4, 1, 4, 1 leave 4, 1, 92, 22 for the content. In the first row the
    // arrow takes 12 from the right and starts at 88, the close button 15 before it at 73, and a
    // gap of 2 ends the title at 71, so it is 67 wide. A leading close stands at 2 and pushes the
    // content to 2 + 15 + 4 = 21. Without an arrow its rect has no width but still stands at the
    // right edge, except for check and radio boxes, where it is zero.
    const Rect none;
    const LayoutCase cases[] = {
        {"segment arrow, trailing close, title only",
         {{"menutButtonType", "segment"}, {"showClose", "yes"}},
         none,
         {4, 1, 67, 22},
         {73, 0, 15, 24},
         {88, 0, 12, 24}},
        {"title only, no arrow", {}, none, {4, 1, 92, 22}, none, {100, 0, 0, 24}},
        {"title only, leading close",
         {{"showClose", "1"}, {"closeButtonLoaction", "Leading"}},
         none,
         {21, 1, 75, 22},
         {2, 0, 15, 24},
         {100, 0, 0, 24}},
        {"picture only", {{"imagePosition", "1"}}, {4, 1, 92, 22}, none, none, {100, 0, 0, 24}},
        {"picture left",
         {{"imagePosition", "2"}, {"imageSize", "16,16"}},
         {4, 1, 16, 22},
         {22, 1, 74, 22},
         none,
         {100, 0, 0, 24}},
        {"picture right, arrow",
         {{"imagePosition", "3"}, {"imageSize", "16,16"}, {"menutButtonType", "one"}},
         {72, 1, 16, 22},
         {4, 1, 66, 22},
         none,
         {88, 0, 12, 24}},
        {"picture below",
         {{"imagePosition", "4"}, {"imageSize", "10,10"}},
         {4, 13, 92, 10},
         {4, 1, 92, 10},
         none,
         {100, 0, 0, 24}},
        {"picture above, leading close, arrow",
         {{"imagePosition", "5"},
          {"imageSize", "10,10"},
          {"showClose", "1"},
          {"closeButtonLoaction", "leading"},
          {"menutButtonType", "segment"}},
         {21, 1, 67, 10},
         {21, 13, 67, 10},
         {2, 0, 15, 24},
         {88, 0, 12, 24}},
        {"overlap", {{"imagePosition", "6"}}, {4, 1, 92, 22}, {4, 1, 92, 22}, none, {100, 0, 0, 24}},
        {"check box",
         {{"type", "3"}, {"menutButtonType", "one"}},
         {4, 6.5, 11, 11},
         {23, 1, 92, 22},
         none,
         none},
        {"radio box", {{"type", "2"}}, {4, 6.5, 11, 11}, {23, 1, 92, 22}, none, none},
    };
    for (const auto& c : cases) {
        // The boxes of types 2 and 3 are 11 square and centred, (24 - 11) / 2 = 6.5 from the top.
        // Their title starts at 4 + 19 = 23 and keeps the full 92 of width, so its rect runs past
        // the button's edge.
        auto b = button({100, 24}, c.props);
        EXPECT_EQ(b->rcImage, c.image) << c.what;
        EXPECT_EQ(b->rcTitle, c.title) << c.what;
        EXPECT_EQ(b->rcClose, c.close) << c.what;
        EXPECT_EQ(b->rcMenuButton, c.arrow) << c.what;
    }
}

TEST(ButtonLayout, PaddingsSetOnlyTheNumbersGiven) {
    // The order is left, up, right, down. In ",9" the empty first part leaves the left padding at
    // 4 and the 9 goes to the second place. A fifth number is ignored, yet the text is given back
    // as it was written.
    const struct {
        const char* text;
        int64_t left, up, right, down;
    } cases[] = {{"2,3", 2, 3, 4, 1}, {"", 4, 1, 4, 1}, {"5,6,7,8,9", 5, 6, 7, 8}, {",9", 4, 9, 4, 1}};
    for (const auto& c : cases) {
        auto b = button({100, 24}, {{"paddings", c.text}});
        EXPECT_EQ(b->paddings().value_or(""), c.text);
        EXPECT_EQ(b->paddingLeft, c.left) << c.text;
        EXPECT_EQ(b->paddingUp, c.up) << c.text;
        EXPECT_EQ(b->paddingRight, c.right) << c.text;
        EXPECT_EQ(b->paddingDown, c.down) << c.text;
    }
}

TEST(ButtonModel, PictureListsSplitIntoPicturesOrIconNames) {
    // The empty middle part is dropped and does not hold a slot, so the states that go by position
    // see c.png as the second picture.
    auto pictures = button({60, 24}, {{"image", "a.png,,c.png"}});
    EXPECT_EQ(pictures->allImages().size(), 2u);
    EXPECT_EQ(pictures->allImages()[1]->imageName(), "c.png") << "the third part takes position 1";
    EXPECT_TRUE(pictures->allIcons().empty());
    EXPECT_EQ(pictures->imagePicture(), pictures->allImages()[0]);

    // Names without an extension go to the icon list, and the picture list stays empty.
    auto icons = button({60, 24}, {{"image", "star,star_hover"}});
    EXPECT_TRUE(icons->allImages().empty());
    EXPECT_EQ(icons->allIcons(), (std::vector<std::string>{"star", "star_hover"}));
    icons->setImage(std::string(""));
    EXPECT_EQ(icons->image().value_or(""), "star,star_hover") << "an empty list changes nothing";
}

TEST(ButtonModel, OnlyToggleRadioAndCheckTypesStaySelected) {
    for (int type : {0, 1, 2, 3}) {
        // The temporary string behind c_str() lives until the end of this statement, and the
        // helper copies it before that, so the pointer is never used too late.
        auto b = button({60, 24}, {{"type", std::to_string(type).c_str()}, {"selected", "yes"}});
        EXPECT_EQ(b->isSelected(), type != 0) << type;
    }
}

TEST(ButtonModel, ColoursFollowTheState) {
    auto b = button({60, 24}, {{"needHoverColor", "1"}, {"forecolor", "#101010"}});
    OptColor back, fore;
    const Color blue = Color::fromRGB255(90, 129, 210);
    b->getBackAndForeColor(back, fore);
    EXPECT_EQ(back, Color::fromRGB255(240, 240, 240));
    // The hover colours need needHoverColor, which was set above. The white text then replaces the
    // forecolor #101010 given to the button.
    b->setHovered(true);
    b->getBackAndForeColor(back, fore);
    EXPECT_EQ(back, blue);
    EXPECT_EQ(fore, Color::whiteColor());
    b->setSelected(true);
    // The button is now hovered, selected and disabled at once, so this check settles which of the
    // three states wins.
    b->setEnabled(false);
    b->getBackAndForeColor(back, fore);
    EXPECT_EQ(back, b->appearance().disabledbackcolor) << "disabled wins over selected";
    auto check = button({60, 24}, {{"type", "3"}, {"selected", "1"}});
    check->getBackAndForeColor(back, fore);
    EXPECT_EQ(back, Color::fromRGB255(240, 240, 240)) << "check boxes keep the plain colours when checked";
}

TEST(ButtonModel, ToolbarSizeIsCutTo150) {
    auto bar = std::make_shared<FakeToolBar>();
    bar->setFrame({0, 0, 400, 30});
    auto wide = button({60, 24}, {{"itemWidth", "200"}});
    // The button must be in the bar before its size is asked for: the height of 30 comes from the
    // bar, and outside one the size is zero. The width of 200 is cut to 150.
    bar->addSubview(wide);
    EXPECT_EQ(wide->calcSize(), (Size{150, 30}));
    auto titled = button({60, 24}, {{"title", "行情"}, {"showClose", "1"}});
    bar->addSubview(titled);
    const Size s = titled->calcSize();
    EXPECT_EQ(s.height, 30);
    // The left padding of 4, then 17 for the close button, which is its 15 and a gap of 2, then
    // the right padding of 4 and the text. A text 26 wide gives 51.
    EXPECT_EQ(s.width, 4 + 17 + 4 + titled->calcTextSize().width);
    EXPECT_EQ(button({60, 24}, {})->calcSize(), (Size{0, 0})) << "outside a toolbar";
}

TEST(ButtonDrawing, CheckedBoxIsBlueWithTheTitleBesideIt) {
    auto b = button({120, 24}, {{"type", "3"}, {"selected", "1"}, {"title", "提醒"}});
    auto rec = record(*b);
    bool blueBox = false;
    // Other fills may be blue too, so a fill counts only when it starts inside the box's rect.
    for (const DrawCall& f : rec->calls(DrawCall::Kind::kFill))
        if (f.color == Color::fromRGB255(65, 155, 255) && b->rcImage.contains(f.bounds.origin))
            blueBox = true;
    EXPECT_TRUE(blueBox);
    const auto texts = rec->calls(DrawCall::Kind::kText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "提醒");
    // 23 is where the title's rect starts beside a box; text drawn further left would run into the
    // box.
    EXPECT_GE(texts[0].bounds.x(), 4 + 19);
}

TEST(ButtonDrawing, HoverPictureStaysWhilePressedWithFewerThanFivePictures) {
    auto b = button({60, 24}, {{"image", "n.png,h.png"}, {"imagePosition", "1"}});
    // The picture drawn last becomes the current one, which a state without its own slot shows.
    b->drawImage();
    EXPECT_EQ(b->imagePicture()->imageName(), "n.png");
    b->setHovered(true);
    b->drawImage();
    EXPECT_EQ(b->imagePicture()->imageName(), "h.png");
    // The button is still hovered here. The list has no picture for the pressed state, so the
    // current one, h.png, stays.
    b->bmousedown = true;
    b->drawImage();
    EXPECT_EQ(b->imagePicture()->imageName(), "h.png");
}

TEST(ButtonDrawing, SmallFontsSkipTheUpwardShift) {
    for (double size : {6.0, 14.0}) {
        auto b = button({100, 24}, {{"title", "T"}});
        b->appearance().font = platform::Font("Helvetica Neue", size);
        auto rec = record(*b);
        const auto texts = rec->calls(DrawCall::Kind::kText);
        ASSERT_EQ(texts.size(), 1u);
        const Size ts = b->calcTextSize();
        // The text is centred in the 22 points inside the paddings, then raised by a fifth of what
        // its height exceeds the font size, and from size 7 on by another 1.5. At size 14 with a
        // text 17 high that is 1 + 2.5 - 0.6 - 1.5 = 1.4.
        double y = 1 + (22 - ts.height) / 2 - 0.2 * (ts.height - size);
        if (size >= 7) y -= 1.5;
        // The tolerance of 1 is smaller than the 1.5 shift, so a shift that is missing, or wrongly
        // made at size 6, still fails. The expected top is never taken above 0.
        EXPECT_NEAR(texts[0].clip.y(), std::max(0.0, y), 1.0) << size;
    }
}

TEST(ButtonDrawing, CloseSubButtonHighlightsRed) {
    auto b = button({100, 24}, {{"showClose", "1"}, {"title", "x"}});
    // The close button has to be shown in both recordings, so that the highlight is the one
    // difference between them.
    b->needDrawCloseButton = true;
    auto plain = record(*b);
    bool red = false;
    for (const auto& f : plain->calls(DrawCall::Kind::kFill)) red |= f.color == Color::redColor();
    EXPECT_FALSE(red);
    b->highlightCloseButton = true;
    auto lit = record(*b);
    // The flag is used again without a reset: it is known to be false here, since a red fill in
    // the first recording has already failed the check above.
    for (const auto& f : lit->calls(DrawCall::Kind::kFill)) red |= f.color == Color::redColor();
    EXPECT_TRUE(red);
    EXPECT_FALSE(lit->calls(DrawCall::Kind::kLinearGradient).empty()) << "the title fades before the close";
}

}  // namespace
}  // namespace controls

#include "cells/ZELinkCell.h"

namespace controls {
namespace {

TEST(ButtonInACell, TheControlCellGivesTheButtonItsFont) {
    auto b = std::make_shared<ZEUIButton>();
    cells::ZEControlCell cell;
    // The control is handed over before the size is set, so the size has to reach a button the
    // cell already holds.
    cell.setControl(b);
    cell.setFontsize(11);
    ASSERT_TRUE(b->appearance().font);
    EXPECT_EQ(b->appearance().font->pointSize(), 11);
    EXPECT_EQ(b->titleFont().pointSize(), 11) << "the title is drawn in it";
}

}  // namespace
}  // namespace controls

namespace controls {
namespace {

TEST(ButtonClick, ToggledOutsideTheViewToolbarOnly) {
    const auto click = testing::mouse(platform::EventType::kLeftMouseUp, 10, 10);
    auto alone = std::make_shared<ZEUIButton>();
    alone->setFrame({0, 0, 60, 24});
    // The release is handed straight to the button, with no window and no press before it, and
    // that alone selects it.
    alone->doMouseAction(click);
    EXPECT_TRUE(alone->isSelected());

    auto bar = std::make_shared<testing::FakeToolBar>();
    bar->setFrame({0, 0, 300, 24});
    auto item = std::make_shared<ZEUIButton>();
    item->setFrame({0, 0, 60, 24});
    // The two buttons have the same frame and get the same event. Their parent is the one
    // difference, and it answers to the toolbar's class name.
    bar->addSubview(item);
    item->doMouseAction(click);
    EXPECT_FALSE(item->isSelected()) << "the toolbar decides";
}

}  // namespace
}  // namespace controls
