// Containers with drawn scroll bars, template children and layouters, and the scroll view, on pages
// loaded from text, laid out and driven with injected events in an off-screen window.
#include <gtest/gtest.h>

#include <string>

#include "containers/ZEUIContainer.h"
#include "containers/ZEUIScrollView.h"
#include "containers/ZEUIScrollerBarInContainer.h"
#include "page/ZELayouter.h"
#include "platform/object/ClassBuilder.h"
#include "page/ZEUIPage.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/ui/Window.h"
#include "platform/ui/HeadlessBackend.h"
#include "tests/containers/ContainerPageKit.h"
#include "tests/kit/PageKit.h"
#include "xbase/XScroller.h"

// A toolbar stand-in: the width its buttons take, and the layout calls it heard.
class StripStandIn : public widgets::ZEUIView {
    // Registers the class under its parent so that the HX_CLASS block below can attach methods to
    // it by name.
    HX_OBJECT(widgets::ZEUIView)
    double buttonsWidth = 0;
    // Raised by the "userLayout:" method below, so a test can tell whether the container asked
    // this strip to arrange itself.
    int layouts = 0;
};

// The container has no knowledge of this C++ type, so both answers are declared under method names
// it can look up at run time.
HX_CLASS(StripStandIn) {
    c.declare({
        method("currentSize",
               [](const StripStandIn& s) {
                   // Only the width varies between cases; the height equals that of the container
                   // in the toolbar test.
                   return platform::Size{s.buttonsWidth, 30};
               }),
        method("userLayout:", [](StripStandIn& s, bool) { ++s.layouts; }),
    });
}

namespace {

using containers::ZEUIContainer;
using containers::ZEUIScrollerBarInContainer;
using containers::ZEUIScrollView;

using containers::testing::settle;
using containers::testing::widget;

// ---- template expansion, on XML alone

struct TemplateCase {
    // Becomes the last part of the test's name, so it has to be unique in the list and made of
    // letters, digits or underscores.
    const char* name;
    const char* xml;
    // An empty list stands for a template that is refused.
    std::vector<std::string> names;  // the copies' name attributes, in order
};

class TemplateExpansion : public testing::TestWithParam<TemplateCase> {};

// Expands the container's XML into a second document and compares only names, which is enough to
// show the number of copies, their order and the replaced parameter.
TEST_P(TemplateExpansion, CopiesInParameterOrder) {
    auto doc = platform::XMLDocument::parse(GetParam().xml);
    ASSERT_TRUE(doc);
    platform::XMLDocument into;
    platform::XMLElement collect = ZEUIContainer::expandTemplate(doc->root(), into);
    std::vector<std::string> names;
    // A false handle leaves the list empty, and so does a collection without children; either one
    // matches the refused cases.
    if (collect)
        for (const auto& c : collect.children()) names.push_back(c.attribute("name"));
    EXPECT_EQ(names, GetParam().names);
}

// The first case shows the order: the parameters form the outer loop and the prototypes the inner
// one, so X=1 gives p1a and p1b before X=2 begins, six copies in all. The prefix Cases also keeps
// this suite apart from the plain TEST below, which has the same suite name but does not use the
// fixture.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateExpansion,
    testing::Values(
        TemplateCase{"TwoPrototypesThreeParameters",
                     R"(<container><template><label name="pXa"/><label name="pXb"/>
                        <parameters><parameter X="1"/><parameter X="2"/><parameter X="3"/></parameters>
                        </template></container>)",
                     {"p1a", "p1b", "p2a", "p2b", "p3a", "p3b"}},
        TemplateCase{"TwoTemplates",
                     R"(<container><template><label name="a"/><parameters><parameter X="1"/></parameters></template>
                        <template><label name="b"/><parameters><parameter X="1"/></parameters></template></container>)",
                     {}},
        TemplateCase{"TwoParameterLists",
                     R"(<container><template><label name="a"/><parameters><parameter X="1"/></parameters>
                        <parameters><parameter X="2"/></parameters></template></container>)",
                     {}},
        TemplateCase{"NoParameter",
                     R"(<container><template><label name="a"/><parameters/></template></container>)", {}},
        TemplateCase{"ParametersNamedInAnyCase",
                     R"(<container><template><label name="aX"/><PARAMETERS><parameter X="1"/></PARAMETERS>
                        </template></container>)",
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The key here is a whole word that also occurs inside longer ones. Replacement has to reach the
// copy's own attributes, those of its descendants and their text: "v_code" gives "v_42", and "code
// here" gives "42 here".
TEST(TemplateExpansion, SubstitutesInNestedAttributesAndTexts) {
    auto doc = platform::XMLDocument::parse(
        R"(<container><template><view name="v_code" ref="barcode"><label title="code" name="l_code">code here</label></view>
           <parameters><parameter code="42"/></parameters></template></container>)");
    ASSERT_TRUE(doc);
    platform::XMLDocument into;
    platform::XMLElement collect = ZEUIContainer::expandTemplate(doc->root(), into);
    ASSERT_TRUE(collect);
    // One prototype and one parameter give one copy, so the first child is the expanded view.
    const platform::XMLElement view = collect.firstChild();
    EXPECT_EQ(view.attribute("name"), "v_42");
    EXPECT_EQ(view.attribute("ref"), "bar42");  // plain substring replacement
    const platform::XMLElement label = view.firstChild();
    EXPECT_EQ(label.attribute("title"), "42");
    EXPECT_EQ(label.attribute("name"), "l_42");
    EXPECT_EQ(label.text(), "42 here");
}

// ---- containers on a page

const char* kContainerPage = R"(<page name="containers">
  <container name="box" layoutType="VERTICAL" scrollbarType="vertical" backcolor="#F0F0F0">
    <template>
      <label name="rowX" height="100" title="row X" backcolor="#C0D0F0"/>
      <parameters><parameter X="1"/><parameter X="2"/><parameter X="3"/></parameters>
    </template>
  </container>
  <container name="none" layoutType="diagonal" scrollbarType="Both"/>
  <constraints>
    <vfl format="H:|-(10)-[box(200)]" views="box"/>
    <vfl format="V:|-(10)-[box(200)]" views="box"/>
    <vfl format="H:|-(230)-[none(50)]" views="none"/>
    <vfl format="V:|-(10)-[none(50)]" views="none"/>
  </constraints>
</page>)";

// The box is 200 points high at (10, 10) and holds three rows of 100. Offsets run from 0 at the
// top down to 200 - 300 = -100 at the end, and each row's y is its unscrolled place plus that
// offset.
TEST(ContainerPage, TemplatesLayouterAndBarScrollTheChildren) {
    kit::PageKit kit;
    auto page = kit.load(kContainerPage);
    ASSERT_TRUE(page);
    auto box = widget<ZEUIContainer>(page, "box");
    ASSERT_TRUE(box);
    // The layouter is chosen ignoring case; "both" must match exactly for bars.
    EXPECT_TRUE(dynamic_cast<page::ZEVerticalLayouter*>(box->layouter().get()));
    auto none = widget<ZEUIContainer>(page, "none");
    ASSERT_TRUE(none);
    // "diagonal" names no layouter, and the result is a null one instead of a default.
    EXPECT_FALSE(none->layouter());
    EXPECT_FALSE(none->vScrollBar());
    EXPECT_FALSE(none->hScrollBar());
    // The copies are found on the page under their substituted names, just like widgets written
    // out in it.
    for (const char* n : {"row1", "row2", "row3"}) EXPECT_TRUE(page->getWidgets(n)) << n;

    // Frames, scroll range and bar are read only after the page has been shown and settled, since
    // they depend on the box having its size.
    kit.show(page, {300, 240});
    settle(kit);
    auto bar = box->vScrollBar();
    ASSERT_TRUE(bar);
    EXPECT_DOUBLE_EQ(box->scrollBarRange().height, 300);
    auto row2 = page->getWidgets("row2");
    EXPECT_DOUBLE_EQ(row2->frame().y(), 100);
    kit.render("container-top.png");
    // The children's titles show (their text is dark on the light rows).
    int dark = 0;
    // The box spans x 10 to 210 and its first row y 10 to 110, so this 60 by 20 patch lies around
    // the middle of that row, at (110, 60).
    for (int y = 50; y < 70; ++y)
        for (int x = 80; x < 140; ++x) {
            // All three colour bytes must be below 0x60, so the order of the channels does not
            // matter. The row's own colour has no byte under 0xC0 and is never counted.
            const uint32_t p = kit.pixel(x, y);
            if ((p & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && ((p >> 16) & 0xFF) < 0x60) ++dark;
        }
    // Few of the 1200 pixels are needed, which leaves the check independent of exact glyph shapes.
    EXPECT_GT(dark, 10);

    // A click on the track below the knob pages once: 40 points, and the children follow.
    kit.click({10 + 200 - 7, 10 + 190});
    // Bar position, row frame and the StartPoint entry have to carry the same offset: row2 moves
    // from 100 to 100 - 40 = 60.
    EXPECT_DOUBLE_EQ(bar->position(), -40);
    EXPECT_DOUBLE_EQ(row2->frame().y(), 60);
    EXPECT_DOUBLE_EQ(box->layoutParameter.objectForKey("StartPoint").point().y, -40);

    // The wheel scrolls down to the end and stops there.
    kit.backend().scroll(*kit.window(), {100, 100}, 0, -500);
    // From -40 a move of -500 would go far past the end; it is held at -100, which puts row2
    // exactly at the top of the box.
    EXPECT_DOUBLE_EQ(bar->position(), -100);
    EXPECT_DOUBLE_EQ(row2->frame().y(), 0);
    settle(kit);
    kit.render("container-scrolled.png");
}

// ---- the container bar alone, against a delegate of the test

struct Content : containers::ZEScrollerBarDelegate {
    platform::Size size;
    // Each position the bar reports, in order and with repeats, so a test can also see that
    // nothing was sent.
    std::vector<double> told;
    platform::Size scrollBarRange() override { return size; }
    void positionChange(ZEUIScrollerBarInContainer&, double p) override { told.push_back(p); }
};

// Without a page or window, the test itself has to call layoutScrollBar after each change of frame
// or content size; that call brings the position into line with the new lengths.
TEST(ContainerScrollBar, RescalesAndClamps) {
    auto bar = std::make_shared<ZEUIScrollerBarInContainer>();
    auto content = std::make_shared<Content>();
    content->size = {300, 300};
    // The delegate is set before the first layout because the bar asks it for the content's
    // length.
    bar->setDelegate(content);
    bar->onInitialize();
    bar->setFrame({0, 0, 14, 200});
    bar->setHorizontal(false);
    bar->layoutScrollBar();
    EXPECT_DOUBLE_EQ(bar->position(), 0);

    bar->didScrollKnob(-50);
    EXPECT_DOUBLE_EQ(bar->position(), -50);
    // Growing keeps the offset in proportion: -50 of 100 becomes -25 of 50.
    bar->setFrame({0, 0, 14, 250});
    bar->layoutScrollBar();
    EXPECT_DOUBLE_EQ(bar->position(), -25);
    // Content as long as the bar was: no ratio to keep, the offset stays, clamped.
    content->size = {400, 400};
    // 400 in 300 leaves 100 points of travel, so the knob can go further than the 20 points that
    // remain once the content shrinks.
    bar->setFrame({0, 0, 14, 300});
    bar->layoutScrollBar();
    bar->didScrollKnob(-50);
    // The new content length less the old bar length is 300 - 300 = 0, which cannot serve as a
    // divisor. What is left is the clamp to 280 - 300 = -20.
    content->size = {300, 300};
    bar->setFrame({0, 0, 14, 280});
    bar->layoutScrollBar();
    EXPECT_DOUBLE_EQ(bar->position(), -20);

    // Past either end clamps; a zero delta on the axis sends nothing.
    content->told.clear();
    // Three calls give three reports. The first is held at -20; a page back would then pass 0 and
    // is held there; the second page back reports 0 again although nothing moved.
    bar->didScrollKnob(-1000);
    bar->didPreviousPage();
    bar->didPreviousPage();
    EXPECT_EQ(content->told, (std::vector<double>{-20, 0, 0}));
    const size_t before = content->told.size();
    // The event carries 5 on the horizontal axis and 0 on the vertical one, and this bar is
    // vertical.
    bar->scrollWheel(platform::Event::scroll({0, 0}, 5, 0, true));
    EXPECT_EQ(content->told.size(), before);

    // No content: paging, dragging and the wheel do nothing.
    content->size = {0, 0};
    // With a length of 0 not even a clamped position is reported, so the count stays as it was.
    bar->didNextPage();
    bar->didScrollKnob(-10);
    bar->scrollWheel(platform::Event::scroll({0, 0}, 0, -5, true));
    EXPECT_EQ(content->told.size(), before);
}

// ---- the scroll view

std::string scrollPage(int showScrollBar, const char* minSizes = "100,100,100") {
    // Three labels in a view of 200 by 200. The minimum sizes need one entry per label, and with
    // the default of 100 each the content is 300 high, 100 more than is visible.
    return std::string(R"(<page name="scrolling">
  <scrollview name="sv" showScrollBar=")") + std::to_string(showScrollBar) + R"(" subViewMinSize=")" + minSizes +
           R"(" backcolor="#FFFFFF">
    <label name="a" title="a" backcolor="#F0C0C0"/>
    <label name="b" title="b" backcolor="#C0F0C0"/>
    <label name="c" title="c" backcolor="#C0C0F0"/>
  </scrollview>
  <constraints>
    <vfl format="H:|-(0)-[sv(200)]" views="sv"/>
    <vfl format="V:|-(0)-[sv(200)]" views="sv"/>
  </constraints>
</page>)";
}

// Follows one view through clicks, wheel and resizing. Each step starts from the offset the
// previous one left, so the order of the steps matters.
TEST(ScrollViewPage, PagesWheelsAndKeepsProportionOnGrowth) {
    kit::PageKit kit;
    auto page = kit.load(scrollPage(1));
    ASSERT_TRUE(page);
    auto sv = widget<ZEUIScrollView>(page, "sv");
    ASSERT_TRUE(sv);
    kit.show(page, {320, 320});
    settle(kit);
    // Counts the labels only; the scroll bars are not among the child views.
    ASSERT_EQ(sv->childView().size(), 3u);
    EXPECT_DOUBLE_EQ(sv->calcNeedSize().height, 300);
    ASSERT_TRUE(sv->vScrollBar());
    // Both bars exist, and the hidden flag tells which is in use: the height needed is 300 in 200,
    // while the width fits.
    EXPECT_FALSE(sv->vScrollBar()->isHidden());
    EXPECT_TRUE(sv->hScrollBar()->isHidden());
    kit.render("scrollview-top.png");

    // Below the knob on the vertical track: 40 points down; the children move with it.
    kit.click({193, 190});
    EXPECT_DOUBLE_EQ(sv->currentScrollBarPosition().y, -40);
    EXPECT_DOUBLE_EQ(page->getWidgets("b")->frame().y(), 60);
    // From -40 the first click leads to -80; the second would reach -120 and is held at -100.
    kit.click({193, 190});
    kit.click({193, 190});
    EXPECT_DOUBLE_EQ(sv->currentScrollBarPosition().y, -100);  // clamped at visible - needed
    // A positive delta moves back towards the start and is held at 0; the negative one after it
    // covers the whole way to the end.
    kit.backend().scroll(*kit.window(), {50, 50}, 0, 500);
    EXPECT_DOUBLE_EQ(sv->currentScrollBarPosition().y, 0);
    kit.backend().scroll(*kit.window(), {50, 50}, 0, -100);
    EXPECT_DOUBLE_EQ(sv->currentScrollBarPosition().y, -100);
    settle(kit);
    kit.render("scrollview-bottom.png");

    // -100 with 300 needed in 200 becomes -50 in 250.
    sv->setFrameSize({200, 250});
    // Read straight after the resize, without settling. The old travel was 100 and fully used, the
    // new one is 300 - 250 = 50, also fully used.
    EXPECT_DOUBLE_EQ(sv->currentScrollBarPosition().y, -50);
    // Fits: bars hidden and the position back at the start.
    sv->setFrameSize({200, 400});
    EXPECT_DOUBLE_EQ(sv->currentScrollBarPosition().y, 0);
    EXPECT_TRUE(sv->vScrollBar()->isHidden());
}

// Type 0 lays the children side by side: two of 150 need 300 in a width of 200. One page here is
// 10 points, against 40 on a vertical track, so b goes from 150 to 140.
TEST(ScrollViewPage, HorizontalTrackPagesTenPoints) {
    kit::PageKit kit;
    auto page = kit.load(R"(<page name="h">
  <scrollview name="sv" type="0" showScrollBar="1" subViewMinSize="150,150">
    <label name="a" title="a" backcolor="#F0C0C0"/><label name="b" title="b" backcolor="#C0F0C0"/>
  </scrollview>
  <constraints><vfl format="H:|-(0)-[sv(200)]" views="sv"/><vfl format="V:|-(0)-[sv(100)]" views="sv"/></constraints>
</page>)");
    ASSERT_TRUE(page);
    auto sv = widget<ZEUIScrollView>(page, "sv");
    kit.show(page, {320, 200});
    settle(kit);
    ASSERT_FALSE(sv->hScrollBar()->isHidden());
    // Near the right end of the track, 7 points above the lower edge of the 100-point-high view.
    kit.click({190, 93});
    EXPECT_DOUBLE_EQ(sv->currentScrollBarPosition().x, -10);
    EXPECT_DOUBLE_EQ(page->getWidgets("b")->frame().x(), 140);
}

// Mode 0 draws the bar only while the pointer is over the view, mode 1 at all times and mode 2 at
// no time. Paging works alike in all three.
TEST(ScrollViewPage, ShowScrollBarModes) {
    for (int mode : {0, 1, 2}) {
        // Each mode gets its own kit and page, so no pointer state or offset is carried over from
        // the mode before.
        kit::PageKit kit;
        auto page = kit.load(scrollPage(mode));
        ASSERT_TRUE(page);
        auto sv = widget<ZEUIScrollView>(page, "sv");
        kit.show(page, {320, 320});
        settle(kit);
        auto bar = sv->vScrollBar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->drawScrollView, mode == 1) << mode;
        kit.backend().moveMouse(*kit.window(), {50, 50});
        EXPECT_EQ(bar->drawScrollView, mode != 2) << mode;
        // Outside the view of 200 by 200 but still inside the window of 320, so the view sees the
        // pointer leave.
        kit.backend().moveMouse(*kit.window(), {300, 300});
        EXPECT_EQ(bar->drawScrollView, mode == 1) << mode;
        // Never drawn with 2, yet clicks still page.
        kit.click({193, 190});
        EXPECT_DOUBLE_EQ(sv->currentScrollBarPosition().y, -40) << mode;
        if (mode == 0) {
            // The pointer was moved away and then clicked on the track; it goes back over the
            // content so that the picture shows the hover state.
            kit.backend().moveMouse(*kit.window(), {50, 50});
            settle(kit);
            kit.render("scrollview-hover.png");
        }
    }
}

struct MinSizeCase {
    const char* text;
    // With both set, an entry holds a width and a height separated by a space. Otherwise it is a
    // single number, and vertical decides whether that is the height or the width.
    bool vertical, both;
    // -1 marks the axis an entry says nothing about, while 0 comes from a number that is missing
    // or cannot be read.
    std::vector<platform::Size> sizes;
};

TEST(ScrollView, MinimumSizeEntries) {
    // An empty entry between two commas is dropped, so "10,,20" gives two sizes, not three.
    const MinSizeCase cases[] = {
        {"10,20", true, false, {{-1, 10}, {-1, 20}}},
        {"10,,20", false, false, {{10, -1}, {20, -1}}},
        {"10 5,20 6", true, true, {{10, 5}, {20, 6}}},
        {"10,x", true, false, {{-1, 10}, {-1, 0}}},
        // One number where two are needed: 0 for the missing one.
        {"10", true, true, {{10, 0}}},
    };
    for (const auto& c : cases) {
        const auto sizes = ZEUIScrollView::parseMinSizes(c.text, c.vertical, c.both);
        // Stops the test on a different count, since the loop below indexes the expected list with
        // the parsed list's length.
        ASSERT_EQ(sizes.size(), c.sizes.size()) << c.text;
        for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], c.sizes[i]) << c.text << " " << i;
    }
}

TEST(ScrollViewPage, LastChildWithZeroFillsTheRestAndMismatchLaysNothing) {
    kit::PageKit kit;
    auto page = kit.load(scrollPage(1, "50,60,0"));
    ASSERT_TRUE(page);
    auto sv = widget<ZEUIScrollView>(page, "sv");
    kit.show(page, {320, 320});
    settle(kit);
    // 200 - 50 - 60 = 90 is left for c. The content then fits exactly, and no bar is shown.
    EXPECT_DOUBLE_EQ(page->getWidgets("c")->frame().height(), 90);
    EXPECT_TRUE(sv->vScrollBar()->isHidden());

    const platform::Rect before = page->getWidgets("c")->frame();
    // Two sizes for three children do not match: the needed size becomes zero and the frames stay
    // as the last valid layout left them.
    sv->upDateLayoutInfo("", "50,60");
    EXPECT_EQ(sv->calcNeedSize(), platform::Size());
    EXPECT_EQ(page->getWidgets("c")->frame(), before);

    // Before initialisation the update does nothing.
    ZEUIScrollView fresh;
    // This view was never put on a page or initialised, and the minimum sizes have to remain
    // unset.
    fresh.upDateLayoutInfo("x", "1,2");
    EXPECT_FALSE(fresh.subViewMinSize);
}

// The toolbar container: the first toolbar over the whole bounds, the second right of its buttons.
TEST(ToolbarContainer, SecondToolbarTakesTheRestRightOfTheFirstsButtons) {
    const struct {
        const char* name;
        // Width reported by every strip; only that of the first affects the second one's place.
        double buttons;
        int children;
        platform::Rect second;  // the second's frame afterwards
    } cases[] = {
        {"room left", 120, 2, {126, 0, 174, 30}},
        {"first fills all", 320, 2, {326, 0, 0, 30}},
        {"three children: nothing placed", 120, 3, {1, 1, 1, 1}},
    };
    // The second strip starts at the first one's button width plus the spacing: 120 + 6 = 126,
    // leaving 300 - 126 = 174. With 320 it starts at 326, beyond the bounds, and the width is held
    // at 0 instead of going negative.
    for (const auto& c : cases) {
        auto box = std::make_shared<containers::ZEUIToolbarContainer>();
        box->spacingWidth = 6;
        std::vector<std::shared_ptr<StripStandIn>> strips;
        for (int i = 0; i < c.children; ++i) {
            strips.push_back(std::make_shared<StripStandIn>());
            strips.back()->buttonsWidth = c.buttons;
            // A frame no layout here would produce, so a strip that still has it was not placed.
            strips.back()->setFrame({1, 1, 1, 1});
            box->addSubview(strips.back());
        }
        box->setFrame({0, 0, 300, 30});
        // There is no window to trigger a layout, so the test asks for it directly.
        box->flashLayout();
        EXPECT_EQ(strips[1]->frame(), c.second) << c.name;
        if (c.children == 2) {
            EXPECT_EQ(strips[0]->frame(), platform::Rect(0, 0, 300, 30)) << c.name;
            // At least one call is required, not an exact number, because adding strips and
            // setting the frame may lead to layouts too.
            EXPECT_GE(strips[0]->layouts, 1) << c.name;
            EXPECT_GE(strips[1]->layouts, 1) << c.name;
        }
    }
}

}  // namespace
