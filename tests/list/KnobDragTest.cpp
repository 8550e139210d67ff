// The list over time: knob drags thinned out and finished by the knob timer, key scrolling ending a
// second after the last key release, zooming while the zoom key is held, and the body's tracking area
// with the scrollers that show only while the mouse is over the body. On a manual clock.
#include <gtest/gtest.h>

#include "list/ZEListKnobDrag.h"
#include "platform/RunLoop.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"
#include "tests/list/ListTestKit.h"

namespace listtest {
namespace {

using list::ZEListKnobDrag;
using list::ZEUIListView;
using platform::Event;
using platform::EventType;
using platform::Point;

TEST(ListKnobDrag, DragsWithinATenthOfASecondAfterAMoveWaitForTheTimer) {
    enum Op { kDrag, kTick };
    struct Step {
        Op op;
        double time, offset;  // drag: when and where the content stands
        Point where;          // drag: the event's point; tick: the mouse
        bool apply;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"the first drag applies, one 0.05 s after a move is held, one 0.1 s after applies",
         {{kDrag, 1.00, -1, {5, 10}, true},
          {kDrag, 1.05, -101, {5, 20}, false},
          {kDrag, 1.10, -101, {5, 30}, true}}},
        {"a move of at most a thousandth of the range never waits",
         {{kDrag, 1.00, -1, {5, 10}, true},
          {kDrag, 1.01, -2, {5, 11}, true},
          {kDrag, 1.02, -3, {5, 12}, true}}},
        {"the timer applies a held drag once the mouse rests on the axis, once",
         {{kDrag, 1.00, -1, {5, 10}, true},
          {kDrag, 1.02, -51, {5, 20}, false},
          {kTick, 0, 0, {9, 20}, true},
          {kTick, 0, 0, {9, 20}, false}}},
        {"a mouse still moving along the axis keeps the drag held",
         {{kDrag, 1.00, -1, {5, 10}, true},
          {kDrag, 1.02, -51, {5, 20}, false},
          {kTick, 0, 0, {5, 24}, false}}},
        {"nothing held: the timer does nothing", {{kTick, 0, 0, {5, 10}, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZEListKnobDrag drag;
        drag.begin(1000);
        int i = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(i++);
            if (s.op == kDrag)
                EXPECT_EQ(drag.drag(s.time, s.offset, s.where), s.apply);
            else
                EXPECT_EQ(drag.tick(s.where, true), s.apply);
        }
    }
    // The horizontal knob compares x.
    ZEListKnobDrag sideways;
    sideways.begin(1000);
    ASSERT_TRUE(sideways.drag(1.0, -1, {10, 5}));
    ASSERT_FALSE(sideways.drag(1.02, -51, {20, 5}));
    EXPECT_FALSE(sideways.tick({24, 5}, false));
    EXPECT_TRUE(sideways.tick({20, 9}, false));
    // A knob going up forgets the last drag: the next one applies at once.
    ZEListKnobDrag again;
    again.begin(1000);
    ASSERT_TRUE(again.drag(1.0, -1, {5, 10}));
    ASSERT_FALSE(again.drag(1.02, -51, {5, 20}));
    again.end();
    EXPECT_FALSE(again.holding());
    EXPECT_TRUE(again.drag(1.03, -51, {5, 30}));
}

// A list of 10,000 rows of 20 points in a headless window, on a manual clock.
class ListOverTime : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::RunLoop::main().setClock(clock);
        backend = dynamic_cast<platform::HeadlessBackend*>(&platform::Application::shared().backend());
        ASSERT_TRUE(backend);
        window = platform::Window::create(platform::Rect(0, 0, 400, 400));
    }
    void TearDown() override {
        if (window) window->close();
        platform::RunLoop::main().runUntilIdle();
        platform::RunLoop::main().setClock(platform::SystemClock::shared());
    }
    std::shared_ptr<ZEUIListView> show(const char* xml) {
        auto l = makeList(xml, {400, 326}, localRows(10000));
        l->setRowheight(20);
        window->contentView()->addSubview(l);
        l->flashLayout();
        return l;
    }
    Point inWindow(ZEUIListView& l, Point p) { return l.convertPointToView(p, nullptr); }
    Event at(EventType type, Point p, uint32_t modifiers = 0) {
        Event e = Event::mouse(type, p, modifiers);
        e.window = window;
        return e;
    }
    void advance(int64_t ms) {
        clock->advance(ms);
        platform::RunLoop::main().runUntilIdle();
    }

    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(1000);
    platform::HeadlessBackend* backend = nullptr;
    std::shared_ptr<platform::Window> window;
};

const char* kList = R"(<listview><Field name="code" width="80"/><Field name="name" width="100"/></listview>)";

TEST_F(ListOverTime, AKnobDragAsksNoWiderWindowUntilTheKnobGoesUp) {
    auto l = show(kList);
    // Away from the top: an offset of 0 counts as no offset at all.
    l->setFirstVisibleRow(100);
    // The auto-hidden knob shows once the mouse is over the list.
    backend->moveMouse(*window, inWindow(*l, {40, 100}));
    window->displayIfNeeded();
    ASSERT_TRUE(l->isMouseIn());
    const platform::Rect knob = l->verticalScroller()->getScrollerKnob();
    ASSERT_FALSE(knob.isEmpty());
    const Point down = inWindow(*l, {knob.midX(), knob.midY()});
    l->mouseDown(at(EventType::kLeftMouseDown, down));
    ASSERT_TRUE(l->verticalScroller()->isDraggingScrollerKnob);

    // The first drag applies and starts the timer; while it runs, windows are not widened.
    l->mouseDragged(at(EventType::kLeftMouseDragged, down + Point{0, 30}));
    EXPECT_TRUE(l->hasKnobTimer());
    EXPECT_FALSE(l->cacheRequestPage());
    const double first = l->offsetY();
    EXPECT_LT(first, -2000.0);
    // At once after: held back; the offset stays.
    backend->moveMouse(*window, down + Point{0, 60});
    l->mouseDragged(at(EventType::kLeftMouseDragged, down + Point{0, 60}));
    EXPECT_EQ(l->offsetY(), first);
    // The mouse rests: the timer's next tick applies the held drag where the mouse is.
    advance(160);
    const double second = l->offsetY();
    EXPECT_LT(second, first);
    advance(160);
    EXPECT_EQ(l->offsetY(), second) << "applied once";

    l->mouseUp(at(EventType::kLeftMouseUp, down + Point{0, 60}));
    EXPECT_FALSE(l->hasKnobTimer());
    EXPECT_TRUE(l->cacheRequestPage());
    EXPECT_FALSE(l->verticalScroller()->isDraggingScrollerKnob);
}

TEST_F(ListOverTime, KeyScrollingEndsASecondAfterTheLastRelease) {
    struct Case {
        const char* name;
        bool mouseIn;
        std::vector<int64_t> releases;  // ms after the start
        int64_t stillAt, endedAt;       // ms after the start; -1: never within 3 s
    } cases[] = {
        {"one release", false, {0}, 900, 1000},
        {"a later release postpones the end", false, {0, 600}, 1500, 1600},
        {"with the mouse over the list nothing ends", true, {0}, 2900, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = show(R"(<listview sliderowMode="background"><Field name="code" width="80"/></listview>)");
        if (c.mouseIn) l->mouseEntered(at(EventType::kMouseEntered, {10, 100}));
        l->setScrolling(true);
        int64_t now = 0;
        auto until = [&](int64_t t) {
            advance(t - now);
            now = t;
        };
        for (int64_t r : c.releases) {
            until(r);
            l->keyUp(Event::key(EventType::kKeyUp, platform::kVK_DownArrow));
        }
        until(c.stillAt);
        EXPECT_TRUE(l->isScrolling());
        until(c.endedAt < 0 ? 3000 : c.endedAt);
        EXPECT_EQ(l->isScrolling(), c.endedAt < 0);
        l->removeFromSuperview();
    }
}

TEST_F(ListOverTime, TheZoomKeyStartsAndEndsZooming) {
    struct Case {
        const char* name;
        const char* xml;
        bool zoomsWhileHeld;
    } cases[] = {
        {"a zoomable list", R"(<listview allowzoom="YES"><Field name="code" width="80"/></listview>)", true},
        {"zoom not allowed", R"(<listview allowzoom="NO"><Field name="code" width="80"/></listview>)", false},
        {"a group list never zooms",
         R"(<listview allowzoom="YES" type="grouprow"><Field name="code" width="80"/></listview>)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = show(c.xml);
        l->flagsChanged(at(EventType::kFlagsChanged, {}, platform::kModifierControl));
        EXPECT_EQ(l->isZooming, c.zoomsWhileHeld);
        l->flagsChanged(at(EventType::kFlagsChanged, {}));
        EXPECT_FALSE(l->isZooming);
        // A mouse move without the key also ends zooming (its release may have gone elsewhere).
        l->flagsChanged(at(EventType::kFlagsChanged, {}, platform::kModifierControl));
        l->mouseMoved(at(EventType::kMouseMoved, {10, 100}, platform::kModifierControl));
        EXPECT_EQ(l->isZooming, c.zoomsWhileHeld);
        l->mouseMoved(at(EventType::kMouseMoved, {10, 100}));
        EXPECT_FALSE(l->isZooming);
        l->removeFromSuperview();
    }
}

TEST_F(ListOverTime, HoverAndEditingListsTrackTheMouseAndShowTheirScrollersWhileItIsIn) {
    struct Case {
        const char* name;
        const char* xml;
        bool tracks;
    } cases[] = {
        {"a hover mode", R"(<listview sliderowMode="background"><Field name="code" width="80"/></listview>)",
         true},
        {"editing", R"(<listview allowedit="YES"><Field name="code" width="80"/></listview>)", true},
        {"auto-hidden scrollers", R"(<listview><Field name="code" width="80"/></listview>)", true},
        {"none of them", R"(<listview autohidescroll="NO"><Field name="code" width="80"/></listview>)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = show(c.xml);
        auto area = l->listTrackingArea();
        EXPECT_EQ(area != nullptr, c.tracks);
        if (area) {
            EXPECT_EQ(area->rect(), l->bounds());
            using TA = platform::TrackingArea;
            EXPECT_EQ(area->options(), unsigned(TA::kMouseEnteredAndExited | TA::kMouseMoved |
                                                TA::kActiveAlways | TA::kInVisibleRect));
        }
        l->removeFromSuperview();
    }

    // Through the window: the mouse coming in shows the auto-hidden scrollers and their knobs, going out
    // hides them.
    auto l = show(R"(<listview sliderowMode="background"><Field name="code" width="80"/></listview>)");
    const auto knobsDrawn = [&] {
        platform::RecordingContext rec({400, 400});
        platform::GraphicsContext::Scope scope(rec);
        l->drawScroller(l->verticalScroller()->frame());
        return rec.calls(platform::DrawCall::Kind::kFill).size();
    };
    EXPECT_FALSE(knobsDrawn()) << "before the mouse came in";
    backend->moveMouse(*window, inWindow(*l, {40, 100}));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(l->isMouseIn());
    EXPECT_FALSE(l->verticalScroller()->hidden);
    EXPECT_TRUE(knobsDrawn());
    EXPECT_EQ(l->slideRow(), l->rowNumberAtPoint({40, 100}));
    // Below the list, still in the window.
    backend->moveMouse(*window, {40, 380});
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(l->isMouseIn());
    EXPECT_TRUE(l->verticalScroller()->hidden);
    EXPECT_EQ(l->slideRow(), -1);
    // A scroll in progress shows the knobs while the mouse is out.
    l->verticalScroller()->hidden = false;
    l->setScrolling(true);
    EXPECT_TRUE(knobsDrawn());
}

}  // namespace
}  // namespace listtest
