// The toolbar's building (items, data sets, function buttons, hidden names) and its layouts, read
// from the frames of its layers; the hover layers probed as pixels.
#include <gtest/gtest.h>

#include "platform/layer/LayerTransaction.h"
#include "platform/ui/Event.h"
#include "tests/toolbars/ToolbarTestKit.h"

namespace toolbars {
namespace {

using testing::items;
using testing::ToolbarKit;
using testing::toolbarPage;

// Origins are relative to the strip holding the buttons, so they stay the same when the strip
// itself moves or the bar is narrowed.
std::vector<double> xs(const ZEUINewToolBarView& tb) {
    std::vector<double> out;
    for (const auto& b : tb.normaleButtons()) out.push_back(b->frame().origin.x);
    return out;
}

// Button names in strip order. Names on the hidden list do not show up here, since no button is
// listed for them.
std::vector<std::string> names(const ZEUINewToolBarView& tb) {
    std::vector<std::string> out;
    for (const auto& b : tb.normaleButtons()) out.push_back(b->name());
    return out;
}

// Shared labels; the layout cases take the first few of them, so a case can ask for at most five
// buttons.
const std::vector<std::string> kFive{"a", "b", "c", "d", "e"};

TEST(ToolbarLayout, AutoSizePlacesButtonsAndTheFunctionBlock) {
    ToolbarKit k;
    auto tb = k.open(toolbarPage("itemWidth=\"60\" showClose=\"NO\"", items(kFive)));
    ASSERT_TRUE(tb);
    // Each button takes its 60 plus a 1 point gap, a step of 61. The gap after the last one counts
    // too, so the strip is 5 x 61 = 305 wide and the function block starts right there.
    EXPECT_EQ(xs(*tb), (std::vector<double>{0, 61, 122, 183, 244}));
    EXPECT_EQ(tb->normalButtonParent()->frame().size.width, 305);
    auto fparent = tb->functionButtonParent();
    EXPECT_FALSE(fparent->isHidden());
    EXPECT_EQ(fparent->frame().origin.x, 305);
    auto add = tb->functionButton("add");
    ASSERT_TRUE(add);
    // The 18 point square is centred in the bar's height of 24: (24 - 18) / 2 = 3.
    EXPECT_EQ(add->frame(), (platform::Rect{0, 3, 18, 18}));
    EXPECT_TRUE(tb->functionButton("more")->isHidden());

    // Narrowed to 250: the buttons stay, the block moves to the end and shows "more".
    tb->setFrameSize({250, 24});
    // The layout is asked for explicitly after the resize. The 305 wide strip no longer fits into
    // 250, which is what brings up "more"; the buttons are neither shrunk nor moved.
    tb->userLayout(true);
    EXPECT_EQ(xs(*tb), (std::vector<double>{0, 61, 122, 183, 244}));
    EXPECT_FALSE(tb->functionButton("more")->isHidden());
    EXPECT_TRUE(tb->functionButton("more")->isDraw);
    EXPECT_LT(tb->functionButtonParent()->frame().origin.x, 250);
}

// One row of the layout table. The loop reads x once per button, so x needs at least as many
// entries as buttons, and extent must either be empty or be just as long.
struct LayoutCase {
    const char* what;
    std::string attributes;
    int buttons;
    std::vector<double> x;       // expected origins along the strip
    std::vector<double> extent;  // expected extents (empty: not checked)
};

TEST(ToolbarLayout, LayoutsByAttributes) {
    // The bar is 400 wide. Equal shares take off 18 for add and four 1 point gaps: 378 / 4 = 94.5,
    // a step of 95.5. Right alignment puts the last button at 400 - 60 = 340 and works back by 61.
    // With rules on both sides the first button starts after its leading rule, at 1. For the
    // vertical bar only x is compared here, so it is 0 throughout.
    const LayoutCase cases[] = {
        {"rules before and after", "itemWidth=\"60\" showClose=\"NO\" rulesType=\"5\"", 3, {1, 61, 121}, {}},
        {"equal shares beside add",
         "layoutType=\"equal\" showClose=\"NO\"",
         4,
         {0, 95.5, 191, 286.5},
         {94.5, 94.5, 94.5, 94.5}},
        {"right-aligned touches the edge",
         "itemWidth=\"60\" showClose=\"NO\" alignment=\"RIGHT\"",
         3,
         {218, 279, 340},
         {}},
        {"vertical stacks by height",
         "itemHeight=\"20\" showClose=\"NO\" horizontal=\"NO\"",
         3,
         {0, 0, 0},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToolbarKit k;
        std::vector<std::string> labels(kFive.begin(), kFive.begin() + c.buttons);
        auto tb = k.open(toolbarPage(c.attributes, items(labels)));
        ASSERT_TRUE(tb);
        auto buttons = tb->normaleButtons();
        ASSERT_EQ(buttons.size(), size_t(c.buttons));
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_DOUBLE_EQ(buttons[i]->frame().origin.x, c.x[i]) << i;
            if (!c.extent.empty()) {
                EXPECT_DOUBLE_EQ(buttons[i]->frame().size.width, c.extent[i]) << i;
            }
        }
    }
}

TEST(ToolbarLayout, VerticalStripRunsDownIncludingHiddenButtons) {
    ToolbarKit k;
    auto tb = k.open(
        toolbarPage("itemHeight=\"20\" showClose=\"NO\" horizontal=\"NO\"", items({"a", "b", "c"}), 80, 200));
    ASSERT_TRUE(tb);
    // The qualified call runs the base layer's setHidden and bypasses any override in the button
    // class, so only the layer's own flag changes before the layout.
    tb->normaleButtons()[1]->platform::Layer::setHidden(true);
    tb->userLayout(true);
    std::vector<double> ys;
    for (const auto& b : tb->normaleButtons()) ys.push_back(b->frame().origin.y);
    // Height 20 plus the 1 point gap gives a step of 21. The hidden second button keeps its place
    // at 21, so the third stays at 42 instead of moving up. Across the strip each button fills the
    // bar's width of 80.
    EXPECT_EQ(ys, (std::vector<double>{0, 21, 42}));
    EXPECT_EQ(tb->normaleButtons()[0]->frame().size.width, 80);
}

TEST(ToolbarLayout, AutoWidthTrimsOnlyWithinTenPoints) {
    // Three buttons need 3 x 61 = 183, with no function buttons to add to that. At 189 the surplus
    // is 6 and the bar is trimmed to 183; at 195 it is 12, over the limit of ten, and the width is
    // left alone.
    for (auto [width, expected] : {std::pair{189, 183.0}, std::pair{195, 195.0}}) {
        ToolbarKit k;
        auto tb = k.open(
            toolbarPage("itemWidth=\"60\" showClose=\"NO\" autoWidth=\"YES\" needShowFunctionButtons=\"\"",
                        items({"a", "b", "c"}), width));
        ASSERT_TRUE(tb);
        EXPECT_EQ(tb->frame().size.width, expected) << width;
    }
}

// One row of the build table: toolbar attributes and child markup go in; the button names and the
// function button names, both in order, are expected out.
struct BuildCase {
    const char* what;
    std::string attributes;
    std::string body;
    std::vector<std::string> names;
    std::vector<std::string> functions;
};

TEST(ToolbarBuild, ItemsFunctionButtonsAndHiddenNames) {
    // Leaving out needShowFunctionButtons gives add and more, while an empty value gives none. Its
    // words are read without regard to case, and move stands for the pair left and right.
    // showaddbutton="NO" wins over a listed add. Hidden names are compared whole: "sel" survives
    // although it is the start of the hidden "sell".
    const BuildCase cases[] = {
        {"defaults", "", items({"a", "b"}), {"a", "b"}, {"add", "more"}},
        {"capitals and move",
         "needShowFunctionButtons=\"ADD move MORE\"",
         items({"a"}),
         {"a"},
         {"add", "left", "right", "more"}},
        {"none listed", "needShowFunctionButtons=\"\"", items({"a"}), {"a"}, {}},
        {"add refused", "needShowFunctionButtons=\"add\" showaddbutton=\"NO\"", items({"a"}), {"a"}, {}},
        {"hidden by whole names",
         "hiddenButtons=\"buy,sell\"",
         items({"buy", "sel", "sell", "b"}),
         {"sel", "b"},
         {"add", "more"}},
        {"other children skipped", "", "<note/>" + items({"x"}), {"x"}, {"add", "more"}},
        {"selected by yes only",
         "",
         "<toolbarItem name=\"s\" selected=\"Yes\"/><toolbarItem name=\"t\" selected=\"1\"/>",
         {"s", "t"},
         {"add", "more"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToolbarKit k;
        auto tb = k.open(toolbarPage(c.attributes, c.body));
        ASSERT_TRUE(tb);
        EXPECT_EQ(names(*tb), c.names);
        std::vector<std::string> fns;
        for (const auto& f : tb->functionButtons()) fns.push_back(f->name());
        EXPECT_EQ(fns, c.functions);
        // With no function button to show, the block that holds them is hidden as well, so it
        // leaves no empty area.
        EXPECT_EQ(tb->functionButtonParent()->isHidden(), c.functions.empty());
        // Picks out the last case by its button names. Only "Yes" selects a button; the "1" on the
        // second one does not.
        if (c.names.size() == 2 && c.names[0] == "s") {
            EXPECT_EQ(tb->getSelectedButtonIndex(), (std::vector<int64_t>{0}));
        }
    }
}

TEST(ToolbarBuild, ItemTextsAndDataSetRows) {
    ToolbarKit k;
    const std::string sets =
        "<sdbs><sdb name=\"rows\" datatype=\"xml\">"
        "<dataItem name=\"n1\" label=\"一\" data=\"d1\" enabled=\"no\"/>"
        "<dataItem name=\"n2\" label=\"二\" data=\"d2\" enabled=\"0\" showClose=\"NO\"/>"
        "<dataItem name=\"n2\" label=\"三\" data=\"d3\"/></sdb></sdbs>"
        "<dataSource name=\"src\" dataProviderName=\"rows\"/>";
    // The data source's rows replace the XML items.
    auto tb = k.open(toolbarPage("", sets + items({"x"})));
    ASSERT_TRUE(tb);
    auto b = tb->normaleButtons();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0]->label(), "一");
    // The word "no" disables a button, but "0" does not, so the attribute is not read as a number.
    EXPECT_FALSE(b[0]->isEnabled());
    EXPECT_TRUE(b[1]->isEnabled());
    EXPECT_TRUE(b[0]->showClose);
    EXPECT_FALSE(b[1]->showClose);
    // Two rows of one name: the script value of that name is the later button.
    EXPECT_EQ(k.eval("n2.getTitle()"), "三");
    // A size is two numbers separated by a space. A comma is not accepted and gives the zero size
    // rather than an error.
    EXPECT_EQ(ZEUINewToolBarView::sizeFromUserDefine(std::string("16 16")), (platform::Size{16, 16}));
    EXPECT_EQ(ZEUINewToolBarView::sizeFromUserDefine(std::string("16,16")), (platform::Size{}));
}

TEST(ToolbarBuild, EmptyDataSetEmptiesTheBar) {
    ToolbarKit k;
    const std::string sets =
        "<sdbs><sdb name=\"rows\" datatype=\"xml\"><field name=\"name\"/></sdb></sdbs>"
        "<dataSource name=\"src\" dataProviderName=\"rows\"/>";
    // The set declares a field but holds no rows. A data source without rows still replaces the
    // XML items, so x and y do not come back as a fallback.
    auto tb = k.open(toolbarPage("", sets + items({"x", "y"})));
    ASSERT_TRUE(tb);
    EXPECT_EQ(tb->getButtonCount(), 0u);
}

TEST(ToolbarBuild, CloseSideFollowsTheSettingAndItsBroadcast) {
    ToolbarKit k;
    // The setting is text, not a flag, and has to be in place before the page opens, because the
    // buttons take their close side while the toolbar is built.
    k.services.closeOnLeft = "true";
    auto tb = k.open(toolbarPage("", items({"a"})));
    ASSERT_TRUE(tb);
    EXPECT_EQ(tb->normaleButtons()[0]->closeButtonLoaction, "leading");
    platform::Dictionary info;
    // The new value travels in the notification itself. The stored setting still says "true" here,
    // so the switch to trailing shows that the broadcast's value is used and that existing buttons
    // are updated.
    info.setObject(platform::Value(std::string("false")), kCloseButtonOnLeftKey);
    platform::NotificationCenter::defaultCenter().postNotificationName(kCloseButtonSettingChanged, nullptr,
                                                                       info);
    EXPECT_EQ(tb->normaleButtons()[0]->closeButtonLoaction, "trailing");
}

// ---- hover indicator

TEST(ToolbarHover, LayersJumpFirstThenSlideAndFade) {
    ToolbarKit k;
    auto tb =
        k.open(toolbarPage("itemWidth=\"60\" showClose=\"NO\" slideHoverColor=\"#FF0000\" "
                           "slideHoverColorDisappear=\"#0000FF\" verLineColor=\"#00FF00\" verLineWidth=\"2\" "
                           "verLinePos=\"3\"",
                           items({"a", "b", "c"})));
    ASSERT_TRUE(tb);
    auto b = tb->normaleButtons();
    auto slide = tb->slidLayer();
    auto line = tb->lineslideLayer();
    // frame() is where a layer is headed, presentationFrame() where it is drawn at the moment. The
    // two agreeing straight after the hover shows that no slide was started. The line is 2 high,
    // hence y = 24 - 2 = 22.
    tb->mouseInSubButton(b[0]);
    EXPECT_FALSE(slide->isHidden());
    EXPECT_EQ(slide->frame(), b[0]->frame());
    EXPECT_EQ(slide->presentationFrame(), b[0]->frame()) << "the first hover jumps";
    EXPECT_EQ(line->frame(), (platform::Rect{0, 22, 60, 2})) << "the bottom strip";

    tb->mouseInSubButton(b[1]);
    EXPECT_EQ(slide->frame(), b[1]->frame());
    EXPECT_FALSE(slide->animationKeys().empty()) << "the second hover slides";

    // Leaving a button does not hide the highlight. It stays in place and takes the disappear
    // colour, so the fade has something to be drawn on.
    tb->mouseOutSubButton(b[1]);
    EXPECT_FALSE(slide->isHidden());
    EXPECT_EQ(slide->backgroundColor(), tb->slideHoverColorDisappear);
    EXPECT_EQ(slide->frame(), b[1]->frame()) << "fading keeps the place";

    // A reset (the pointer left the bar) makes the next hover jump again.
    tb->mouseExited(platform::Event::mouse(platform::EventType::kMouseExited, {0, 0}));
    EXPECT_TRUE(tb->resetSlideLayerFrame);
    tb->mouseInSubButton(b[2]);
    EXPECT_EQ(slide->presentationFrame(), b[2]->frame());
    EXPECT_FALSE(tb->resetSlideLayerFrame);
}

TEST(ToolbarHover, PausedSelectedAndFunctionButtonsLeaveTheLayers) {
    ToolbarKit k;
    auto tb = k.open(
        toolbarPage("itemWidth=\"60\" showClose=\"NO\" slideHoverColor=\"#FF0000\"", items({"a", "b", "c"})));
    ASSERT_TRUE(tb);
    auto b = tb->normaleButtons();
    auto slide = tb->slidLayer();
    // The function buttons report hovers through the same method but must not bring up the
    // highlight.
    tb->mouseInSubButton(tb->functionButton("add"));
    EXPECT_TRUE(slide->isHidden());
    // Hovering a selected button moves the layer onto it yet keeps it hidden, so a later slide
    // starts from the selected button.
    b[2]->setButtonState(1);
    tb->mouseInSubButton(b[2]);
    EXPECT_TRUE(slide->isHidden());
    EXPECT_EQ(slide->frame(), b[2]->frame());
    tb->pauseMouseInOutButton = true;
    // Cleared by hand so that the check below can tell a hover that was ignored from one that was
    // handled while paused.
    tb->bMouseInOut = false;
    tb->mouseInSubButton(b[0]);
    EXPECT_TRUE(slide->isHidden());
    EXPECT_FALSE(tb->bMouseInOut);
    // After a layout the hidden layers sit on the selected button.
    tb->pauseMouseInOutButton = false;
    // The frame is wiped first, so the match after the layout must come from the layout itself and
    // not from the earlier hover.
    slide->setFrame({});
    tb->userLayout(true);
    EXPECT_EQ(slide->frame(), b[2]->frame());
}

TEST(ToolbarHover, HighlightShowsInThePicture) {
    ToolbarKit k;
    auto tb =
        k.open(toolbarPage("itemWidth=\"60\" showClose=\"NO\" slideHoverColor=\"#FF0000\" "
                           "rulesColor=\"#00FF00\"",
                           items({"a", "b", "c"})));
    ASSERT_TRUE(tb);
    // As the first hover, this one jumps, so the highlight is already in its final place when the
    // picture is rendered.
    tb->mouseInSubButton(tb->normaleButtons()[1]);
    k.kit.render("toolbar_hover.png");
    // Pixel values have alpha in the top byte and red in the lowest, so #FF0000 reads as
    // 0xFF0000FF. The second button spans 61 to 121, which puts x = 90 inside it, and x = 60 is
    // the 1 point gap where the rule is drawn.
    EXPECT_EQ(k.kit.pixel(90, 2), 0xFF0000FFu) << "the highlight on the second button";
    EXPECT_EQ(k.kit.pixel(60, 12), 0xFF00FF00u) << "the rule after the first button";
}

}  // namespace
}  // namespace toolbars
