// The designer's pure parts: anchors of a designed object, the anchor editor's geometry and toggles,
// the canvas's handle rectangles, the colour record and the library table.
#include <gtest/gtest.h>

#include <cmath>

#include "designer/DesignAnchorEditor.h"
#include "designer/DesignViewColor.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "designer/ZEUIDesignObject.h"
#include "designer/ZEUIDesignPanView.h"
#include "platform/ui/View.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace {

using platform::Point;
using platform::Rect;
using xbase::ZEUIDesignObjectPacket;

// A record of a view placed in a container of the given size.
struct Placed {
    std::shared_ptr<platform::View> container = std::make_shared<platform::View>();
    std::shared_ptr<platform::View> view = std::make_shared<platform::View>();
    ZEUIDesignObjectPacket packet;
    // The container is sized and the view added before the packet takes the view. Both rectFrame
    // and the view's own frame receive the same rectangle, so the packet and the view agree when a
    // test starts.
    Placed(double w, double h, const Rect& frame) {
        container->setFrame({0, 0, w, h});
        container->addSubview(view);
        packet.setObject(view);
        packet.rectFrame = frame;
        view->setFrame(frame);
    }
};

TEST(AnchorEditor, GeometryForAThreeHundredByTwoHundredArea) {
    const Rect r{0, 0, 300, 200};
    // The inner box leaves 70 at the left and right and 40 at the top and bottom: 70 + 160 + 70 =
    // 300 and 40 + 120 + 40 = 200.
    EXPECT_EQ(ZEUIDesignObjectPacket::getRectInEdge(r), (Rect{70, 40, 160, 120}));
    const struct {
        // Handles 0 to 3 lie outside the box in the order top, bottom, left, right, and 4 to 7 lie
        // inside it in the same order; 9 is the box itself. An outer handle keeps a gap of 2 at
        // both ends, so the top one is 40 - 4 = 36 high, and its width of 12 is centred on x =
        // 150.
        int64_t i;
        Rect handle;
    } handles[] = {{0, {144, 2, 12, 36}},   {1, {144, 162, 12, 36}}, {2, {2, 94, 66, 12}},
                   {3, {232, 94, 66, 12}},  {4, {144, 42, 12, 50}},  {5, {144, 108, 12, 50}},
                   {6, {72, 94, 70, 12}},   {7, {158, 94, 70, 12}},  {9, {70, 40, 160, 120}}};
    for (const auto& h : handles) EXPECT_EQ(ZEUIDesignObjectPacket::getRectResize(h.i, r), h.handle) << h.i;
    EXPECT_EQ(ZEUIDesignObjectPacket::getRectEditResize(3, r).origin, (Point{248, 106}));
    // The field of the top handle starts 2 to the right of it, 144 + 12 + 2 = 158, whereas the
    // field of the right handle sits directly below it, 94 + 12 = 106.
    EXPECT_EQ(ZEUIDesignObjectPacket::getRectEditResize(0, r), (Rect{158, 2, 50, 20}));
    // Index 9 has no distance to type, so it yields the box unchanged.
    EXPECT_EQ(ZEUIDesignObjectPacket::getRectEditResize(9, r), ZEUIDesignObjectPacket::getRectResize(9, r));
}

TEST(AnchorEditor, HandleClicksToggleAnchorsWithTheCurrentDistance) {
    const Rect r{0, 0, 300, 200};
    Placed p(300, 200, {20, 30, 100, 50});
    // The centre point lies in the gap the inner handles leave, x 142 to 158 and y 92 to 108, so
    // the click reaches the box and not one of them.
    const Point bottom{150, 170}, bottomPercent{150, 120}, centre{150, 100}, nothing{10, 10};
    // The result tells what was hit: 1 for an edge handle, 2 for the centre box, 0 for nothing.
    EXPECT_EQ(p.packet.hittestInRect(r, bottom), 1);
    EXPECT_TRUE(p.packet.getEdgeStyleMasksAtStyle(1));
    // The distance runs from the view's lower edge, 30 + 50 = 80, to the container's lower edge at
    // 200, which is 120 points.
    EXPECT_EQ(p.packet.getEdgeValueAtStyle(1), 200 - 80);
    // The percent anchor of the same edge replaces the points anchor.
    EXPECT_EQ(p.packet.hittestInRect(r, bottomPercent), 1);
    EXPECT_FALSE(p.packet.getEdgeStyleMasksAtStyle(1));
    EXPECT_TRUE(p.packet.getEdgeStyleMasksAtStyle(5));
    // Style 5 is the bottom edge in percent: 120 of the container's 200 points is 60.
    EXPECT_DOUBLE_EQ(p.packet.getEdgeValueAtStyle(5), 60);
    // A second click on a handle that is already set clears it, and isEdgeAnchored then confirms
    // that neither kind is left on that edge.
    EXPECT_EQ(p.packet.hittestInRect(r, bottomPercent), 1);
    EXPECT_FALSE(p.packet.isEdgeAnchored(1));
    // The centre box pins all four edges at 0, then frees them.
    EXPECT_EQ(p.packet.hittestInRect(r, centre), 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(p.packet.getEdgeStyleMasksAtStyle(i));
        EXPECT_EQ(p.packet.getEdgeValueAtStyle(i), 0);
    }
    EXPECT_EQ(p.packet.calcFrameFromEdgeValue(), (Rect{0, 0, 300, 200}));
    EXPECT_EQ(p.packet.hittestInRect(r, centre), 2);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(p.packet.isEdgeAnchored(i));
    EXPECT_EQ(p.packet.hittestInRect(r, nothing), 0);
    // Too small an editor: the top handle has a negative height and is never hit.
    const Rect tiny{0, 0, 20, 10};
    EXPECT_LT(ZEUIDesignObjectPacket::getRectResize(0, tiny).height(), 0);
    // The point is on the middle line at the handle's upper end, where a test that accepted
    // negative heights could match. What else the click hits is left open; the top edge just has
    // to stay free.
    p.packet.hittestInRect(tiny, {10, 2});
    EXPECT_FALSE(p.packet.isEdgeAnchored(0));
}

TEST(AnchorEditor, SetAnchorsAreDrawnInTheActiveColour) {
    // The scheme is shared by the whole process, so it is set here and does not depend on which
    // test ran before.
    designer::setDesignViewColorScheme(0);
    Placed p(300, 200, {20, 30, 100, 50});
    p.packet.setEdgeStyleMasks(true, 0);
    platform::Bitmap bitmap(300, 200);
    {
        // The inner block destroys the context before the first pixel is read.
        platform::GraphicsContext ctx(bitmap);
        designer::drawPositionSetInRect(ctx, p.packet, {0, 0, 300, 200}, designer::designViewColors());
    }
    // The stems of the top (set, red) and bottom (free, grey) I-beams, and the white fill between.
    EXPECT_EQ(bitmap.pixel(150, 20) | 0xFF000000u, 0xff0000ffu);
    // The alpha byte is forced to ff on the drawn pixel, so the comparison covers the colour
    // alone. Red sits in the low byte, so 0xff0000ff is the active red.
    EXPECT_EQ(bitmap.pixel(150, 180) | 0xFF000000u, 0xff888888u);
    EXPECT_EQ(bitmap.pixel(100, 70) | 0xFF000000u, 0xffffffffu);
}

TEST(DesignedObject, AnchorsPlaceTheFrameInTheContainer) {
    // A style is given per edge (top, bottom, left, right): 0 is free, 1 is points, 2 is percent.
    // Values 0 to 3 are the points distances and 4 to 7 the percentages of the same edges. With
    // one side anchored the size is kept, x = 300 - 10 - 100 = 190; with both anchored the size
    // follows, 300 - 40 - 10 = 250. For 25 percent at top and bottom, 50 points go at both ends
    // and 100 remain.
    struct Case {
        const char* name;
        int64_t styles[4];
        double values[8];
        Rect expected;
    } cases[] = {
        {"right 10 pt, left free", {0, 0, 0, 1}, {0, 0, 0, 10}, {190, 30, 100, 50}},
        {"right 10 pt and left 40 pt", {0, 0, 1, 1}, {0, 0, 40, 10}, {40, 30, 250, 50}},
        {"top 25 %, bottom 25 %", {2, 2, 0, 0}, {0, 0, 0, 0, 25, 25}, {20, 50, 100, 100}},
        {"bottom 20 pt, top free", {0, 1, 0, 0}, {0, 20}, {20, 130, 100, 50}},
    };
    for (const auto& c : cases) {
        Placed p(300, 200, {20, 30, 100, 50});
        for (int i = 0; i < 4; ++i) p.packet.edgeStyle[i] = c.styles[i];
        for (int i = 0; i < 8; ++i) p.packet.setEdgeValue(c.values[i], i);
        // The call both returns the computed frame and applies it to the view, so the two are
        // checked separately.
        EXPECT_EQ(p.packet.setObjectFrame(nullptr), c.expected) << c.name;
        EXPECT_EQ(p.view->frame(), c.expected) << c.name;
    }
    // Setting a kind replaces the other; clearing either frees the edge.
    ZEUIDesignObjectPacket r;
    r.setEdgeStyleMasks(true, 1);
    r.setEdgeStyleMasks(true, 5);
    EXPECT_EQ(r.edgeStyle[1], 2);
    // Index 1 names the points kind while the percent kind is set; clearing goes by edge, so the
    // style still drops to 0.
    r.setEdgeStyleMasks(false, 1);
    EXPECT_EQ(r.edgeStyle[1], 0);
}

TEST(DesignedObject, PercentAnchorsInAContainerWithoutExtentGiveZeroNotNaN) {
    Placed p(0, 0, {20, 30, 100, 50});
    p.packet.calcEdgeValueFromFrame();
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(std::isnan(p.packet.getEdgeValueAtStyle(i))) << i;
    // Style 6 is the left edge in percent, 20 of a width of 0. An unguarded division would give
    // infinity, which the isnan loop above lets through, hence the exact check.
    EXPECT_EQ(p.packet.getEdgeValueAtStyle(6), 0);
    p.packet.setEdgeStyleMasks(true, 4);
    p.packet.setEdgeValue(50, 4);
    const Rect f = p.packet.calcFrameFromEdgeValue();
    EXPECT_EQ(f.y(), 0);
    EXPECT_FALSE(std::isnan(f.height()));
}

TEST(DesignCanvas, HandleRectanglesAndEdgeHandlesOnlyForFreeEdges) {
    const Rect r{10, 20, 100, 40};
    // An edge handle is centred on its edge: the top one spans x 55 to 65 around the middle at 60
    // and y 17 to 23 around the edge at 20. Handle 7 is centred on the corner (110, 60), while 8
    // lies inside the rectangle at its origin.
    EXPECT_EQ(designer::ZEUIDesignPanView::getRectAdjustDot(0, r), (Rect{55, 17, 10, 6}));
    EXPECT_EQ(designer::ZEUIDesignPanView::getRectAdjustDot(3, r), (Rect{107, 35, 6, 10}));
    EXPECT_EQ(designer::ZEUIDesignPanView::getRectAdjustDot(7, r), (Rect{106, 56, 8, 8}));
    EXPECT_EQ(designer::ZEUIDesignPanView::getRectAdjustDot(8, r), (Rect{10, 20, 6, 6}));
    ZEUIDesignObjectPacket p;
    // Style 4 is a percent anchor on the top edge, which removes handle 0 just as a points anchor
    // would. The 4 asked for below is a handle number beyond the four edges, so it stays.
    p.setEdgeStyleMasks(true, 4);
    EXPECT_FALSE(designer::ZEUIDesignPanView::hasEdgeHandle(p, 0));
    EXPECT_TRUE(designer::ZEUIDesignPanView::hasEdgeHandle(p, 1));
    EXPECT_TRUE(designer::ZEUIDesignPanView::hasEdgeHandle(p, 4));
}

TEST(DesignColors, LightAndDarkSchemes) {
    using designer::designViewColors;
    designer::setDesignViewColorScheme(10);
    EXPECT_EQ(designViewColors().fillColor, 0xffffffffu);
    EXPECT_EQ(designViewColors().orderBadgeColor, 0xff0000ffu);
    designer::setDesignViewColorScheme(2);
    EXPECT_EQ(designViewColors().fillColor, 0xff555555u);
    EXPECT_EQ(designViewColors().lineColor, 0xffb0b0b0u);
    EXPECT_EQ(designViewColors().orderBadgeColor, 0xff0000ffu);
    // Red in the low byte.
    EXPECT_EQ(designer::designColor(0xff0000ff), platform::Color(1, 0, 0));
    // Puts the shared scheme back to 0 for the tests that run after this one.
    designer::setDesignViewColorScheme(0);
}

TEST(ObjectLibrary, FortyEntriesWithTheirHeadersTypesAndSizes) {
    const auto& entries = designer::designLibraryEntries();
    // This has to be an ASSERT, since the checks below index the table up to 39.
    ASSERT_EQ(entries.size(), 40u);
    std::vector<std::string> headers;
    for (const auto& e : entries)
        if (e->isGroupHeader()) headers.push_back(e->title);
    EXPECT_EQ(headers, (std::vector<std::string>{"Split View", "XChart", "Cococa View", "Cococa Control"}));
    EXPECT_EQ(entries[2]->title, "Horizontal Split View");
    EXPECT_EQ(entries[2]->type, 1001);
    EXPECT_TRUE(entries[2]->isDockEntry());
    EXPECT_EQ(entries[18]->title, "XButton");
    EXPECT_EQ(entries[18]->styleMask, 0x15040);
    EXPECT_EQ(entries[39]->title, "Level Idicator");
    EXPECT_EQ(entries[6]->size, (platform::Size{180, 240}));
    EXPECT_FALSE(entries[0]->canDrag());
}

}  // namespace
