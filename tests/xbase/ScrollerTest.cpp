// The drawn scroller: its geometry on the recording context, the hover growth on the run loop's manual
// clock, and where page clicks and knob drags go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"
#include "xbase/XScroller.h"

namespace xbasetest {

// Records the fallback requests a scroller sends its host.
class ScrollHost : public platform::View {
    HX_OBJECT(platform::View)
    std::vector<std::string> log;
    double pos = 0;
};

// Answers all three delegate messages.
class FullDelegate : public platform::Object {
    HX_OBJECT(platform::Object)
    std::vector<std::string> log;
    double pos = 0;
};

// Answers none.
class MuteDelegate : public platform::Object {
    HX_OBJECT(platform::Object)
};

// Each message is bound by its full name, and a name with colons passes one argument per colon:
// scrollKnob:toPos: hands over an object and then the position. The log shows which messages came
// and in what order.
HX_CLASS(ScrollHost) {
    c.declare({
        method("doAction_GotoPreviousPage", [](ScrollHost& h) { h.log.push_back("previous"); }),
        method("doAction_GotoNextPage", [](ScrollHost& h) { h.log.push_back("next"); }),
        method("scrollKnob:toPos:",
               [](ScrollHost& h, std::shared_ptr<platform::Object>, double pos) {
                   h.log.push_back("knob");
                   h.pos = pos;
               }),
    });
}

HX_CLASS(FullDelegate) {
    c.declare({
        method("didPreviousPage:",
               [](FullDelegate& d, std::shared_ptr<platform::Object>) { d.log.push_back("previous"); }),
        method("didNextPage:",
               [](FullDelegate& d, std::shared_ptr<platform::Object>) { d.log.push_back("next"); }),
        method("didScrollKnob:toPos:",
               [](FullDelegate& d, std::shared_ptr<platform::Object>, double pos) {
                   d.log.push_back("knob");
                   d.pos = pos;
               }),
    });
}

HX_CLASS(MuteDelegate) {}

namespace {

using platform::DrawCall;
using platform::Rect;
using xbase::XScroller;

// Each test gets a fresh host and scroller, and time that moves only through step(). The main run
// loop outlives the test, so what is set on it here has to be undone.
class Scroller : public ::testing::Test {
  protected:
    void SetUp() override {
        clock = std::make_shared<platform::ManualClock>(1000);
        platform::RunLoop::main().setClock(clock);
        host = std::make_shared<ScrollHost>();
        scroller = std::make_shared<XScroller>();
        scroller->setScrollView(host);
    }
    // The scroller goes first, then the loop runs what is still due while the manual clock is in
    // place. Later tests use the same loop and must find neither that work nor a stopped clock.
    void TearDown() override {
        scroller.reset();
        platform::RunLoop::main().runUntilIdle();
        platform::RunLoop::main().setClock(platform::SystemClock::shared());
    }
    // The fills of one draw.
    std::vector<DrawCall> draw() {
        // Scope makes the recording context the current one for drawKnob(). Drawing also brings
        // the stored knob rectangle up to date, so tests that click or read getScrollerKnob() draw
        // first. The calls member keeps everything recorded, since the result leaves out the
        // strokes.
        platform::RecordingContext ctx({400, 400});
        platform::GraphicsContext::Scope scope(ctx);
        scroller->drawKnob();
        calls = ctx.calls();
        return ctx.calls(DrawCall::Kind::kFill);
    }
    void step(int64_t ms) {
        clock->advance(ms);
        platform::RunLoop::main().runUntilIdle();
    }

    std::shared_ptr<platform::ManualClock> clock;
    std::shared_ptr<ScrollHost> host;
    std::shared_ptr<XScroller> scroller;
    std::vector<DrawCall> calls;
};

TEST_F(Scroller, Geometry) {
    struct Case {
        const char* what;
        int64_t type;
        Rect area;
        double content, offset;
        Rect stored, drawn;
    };
    // The knob's length is the track squared over the content, 200 x 200 / 400 = 100, but no less
    // than 24. Its start is the negated offset scaled by track over content: 300 x 200 / 800 = 75,
    // plus the frame's x of 10, is 85. Across the bar it starts 9 in from the far edge (100 - 9 =
    // 91) and is 7 wide. Only the drawn rectangle is cut to the track: a stored knob from -25 to
    // 75 is drawn from 0 to 75.
    const Case cases[] = {
        {"vertical at the start", 0, {0, 0, 100, 200}, 400, 0, {91, 0, 7, 100}, {91, 0, 7, 100}},
        {"vertical at the end", 0, {0, 0, 100, 200}, 400, -200, {91, 100, 7, 100}, {91, 100, 7, 100}},
        {"very long content: 24 points", 0, {0, 0, 100, 200}, 1e6, 0, {91, 0, 7, 24}, {91, 0, 7, 24}},
        {"offset above 0 cut at the start", 0, {0, 0, 100, 200}, 400, 50, {91, -25, 7, 100}, {91, 0, 7, 75}},
        {"offset past the end cut at the end",
         0,
         {0, 0, 100, 200},
         400,
         -300,
         {91, 150, 7, 100},
         {91, 150, 7, 50}},
        {"horizontal", 1, {10, 20, 200, 100}, 800, -300, {85, 111, 50, 7}, {85, 111, 50, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scroller->scrollerType = c.type;
        scroller->setFrame(c.area);
        scroller->setKnobProportion(c.content, c.offset);
        const auto fills = draw();
        ASSERT_EQ(fills.size(), 1u) << "at rest only the knob";
        EXPECT_EQ(scroller->getScrollerKnob(), c.stored);
        EXPECT_EQ(fills[0].bounds, c.drawn);
        EXPECT_EQ(fills[0].color, scroller->knobcolor);
    }

    // Content that fits, or another type, draws nothing and keeps the knob of the last draw.
    const Rect last = scroller->getScrollerKnob();
    // The last case left a horizontal frame 200 long, so a content of 200 just fits.
    scroller->setKnobProportion(200, 0);
    EXPECT_TRUE(draw().empty());
    scroller->scrollerType = 2;
    scroller->setKnobProportion(800, 0);
    EXPECT_TRUE(draw().empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(scroller->getScrollerKnob(), last);
}

TEST_F(Scroller, HoverGrowsTheBarOnTheClock) {
    scroller->setFrame({0, 0, 100, 200});
    scroller->setKnobProportion(400, 0);
    EXPECT_EQ(scroller->animationSize(), 9);
    scroller->setMouseOn(true);
    std::vector<double> sizes{scroller->animationSize()};
    // setMouseOn() takes the first step of 2 at once, from 9 to 11, before the clock moves; the
    // others need one kAnimationStepMs each. From 13 a full step would give 15, so the size is
    // held at 14.
    for (int i = 0; i < 3; ++i) {
        step(XScroller::kAnimationStepMs);
        sizes.push_back(scroller->animationSize());
    }
    EXPECT_EQ(sizes, (std::vector<double>{11, 13, 14, 14})) << "stops at 14, not 15";

    // Hovered: the track, its edge line, and the knob one point in from the edge, active colour.
    const auto fills = draw();
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].bounds, Rect(86, 0, 14, 200));
    EXPECT_EQ(fills[0].color, scroller->activebackcolor);
    EXPECT_EQ(fills[1].bounds, Rect(87, 0, 12, 100));
    EXPECT_EQ(fills[1].color, scroller->activeknobcolor);
    size_t strokes = 0;
    for (const auto& call : calls) strokes += call.kind == DrawCall::Kind::kStroke;
    EXPECT_EQ(strokes, 1u);

    scroller->setMouseOn(true);
    step(XScroller::kAnimationStepMs);
    EXPECT_EQ(scroller->animationSize(), 14) << "the same state starts nothing";

    scroller->setMouseOn(false);
    // Shrinking also starts at once, from 14 to 12, and its last step is held at the resting 9
    // instead of going to 8.
    sizes = {scroller->animationSize()};
    for (int i = 0; i < 3; ++i) {
        step(XScroller::kAnimationStepMs);
        sizes.push_back(scroller->animationSize());
    }
    EXPECT_EQ(sizes, (std::vector<double>{12, 10, 9, 9}));
}

TEST_F(Scroller, PageClicksAndKnobDrags) {
    auto full = std::make_shared<FullDelegate>();
    auto mute = std::make_shared<MuteDelegate>();
    scroller->setFrame({0, 0, 100, 200});
    scroller->setKnobProportion(400, -100);
    draw();
    // The offset of -100 puts the knob at 50 to 150 along the track, so 20 lies before it, 180
    // after it, and (98, 150) is its far corner.
    ASSERT_EQ(scroller->getScrollerKnob(), Rect(91, 50, 7, 100));

    // Vertical, no delegate messages: pages go to the host; a border point is on the knob.
    scroller->setDelegate(mute);
    scroller->mouseDownAtPoint({95, 20});
    scroller->mouseDownAtPoint({95, 180});
    scroller->mouseDownAtPoint({98, 150});
    EXPECT_TRUE(scroller->isDraggingScrollerKnob);
    scroller->mouseDraggedAtPoint({98, 175});
    EXPECT_EQ(host->log, (std::vector<std::string>{"previous", "next", "knob"}));
    // The knob was gripped 150 - 50 = 100 from its start, so the mouse at 175 puts that start at
    // 75 of 100 travel, and 75 percent of the 200 that can scroll is 150.
    EXPECT_EQ(host->pos, -150) << "(400 - 200) x -(175 - 0 - 100) / (200 - 100)";

    // A delegate that answers takes them all.
    host->log.clear();
    scroller->setDelegate(full);
    scroller->mouseDownAtPoint({95, 20});
    scroller->mouseDownAtPoint({95, 180});
    // The stored knob is still at 50, since the drag above only sent a request, so this grips it
    // 10 in. Delivery shows in the log alone, as pos is 0 from the start.
    scroller->mouseDownAtPoint({95, 60});
    scroller->mouseDraggedAtPoint({95, 10});
    EXPECT_EQ(full->log, (std::vector<std::string>{"previous", "next", "knob"}));
    EXPECT_EQ(full->pos, 0) << "10 - 10 of travel is the start";
    EXPECT_TRUE(host->log.empty());

    // Horizontal: clicks beside the knob reach only a delegate that answers.
    scroller->scrollerType = XScroller::kHorizontal;
    scroller->setFrame({0, 0, 200, 100});
    scroller->setDelegate(mute);
    draw();
    scroller->mouseDownAtPoint({5, 95});
    scroller->mouseDownAtPoint({195, 95});
    EXPECT_TRUE(host->log.empty());
    EXPECT_FALSE(scroller->isDraggingScrollerKnob);
    scroller->mouseDraggedAtPoint({150, 95});
    EXPECT_TRUE(host->log.empty()) << "no drag without a mouse down on the knob";
}

TEST_F(Scroller, ATrackNoLongerThanTheKnobHasNoDrag) {
    scroller->setDelegate(std::make_shared<MuteDelegate>());
    // The knob keeps its least length of 24, which leaves 20 - 24 = -4 or 24 - 24 = 0 to travel. A
    // press at 1 still lands on it and starts a drag, but no position can be worked out from such
    // a travel, so no request goes out.
    for (double length : {20.0, 24.0}) {
        scroller->setFrame({0, 0, 100, length});
        scroller->setKnobProportion(400, 0);
        draw();
        scroller->mouseDownAtPoint({95, 1});
        ASSERT_TRUE(scroller->isDraggingScrollerKnob) << length;
        scroller->mouseDraggedAtPoint({95, 10});
    }
    EXPECT_TRUE(host->log.empty()) << "nothing divided by a zero or negative length";
}

}  // namespace
}  // namespace xbasetest
