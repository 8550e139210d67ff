/*
 * Drags a text item from a view in one window to a view in another and checks the agreed
 * operation, the cursor and the order of the callbacks. Source and target write to one log owned
 * by the fixture, so its entries show the order across both sides. The set-up already leaves a
 * drag running, and each test carries on from there with moves, a release or a key. Pointer events
 * go to window a in its own coordinates, even when the pointer is over window b.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/ui/UiTestSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/ui/DraggingModifiers.h"
#include "platform/ui/DraggingSession.h"
#include "platform/ui/Pasteboard.h"

namespace platform::testing {
namespace {

// Starts a drag of its text once the pointer moved 4 points from the press.
class Source : public View, public DraggingSource, public DraggingModifierKeys {
public:
    using View::View;
    // Borrowed from the fixture, which must set it before a drag can end, because the end callback
    // writes through it unconditionally.
    std::vector<std::string>* log = nullptr;
    bool ignoreKeys = false;
    bool ignoreModifierKeysForDraggingSession(DraggingSession&) override { return ignoreKeys; }
    Point pressed;
    void mouseDown(const Event& e) override { pressed = e.locationInWindow; }
    void mouseDragged(const Event& e) override {
        Point d = e.locationInWindow - pressed;
        // The distance is measured in a straight line from the press. The second condition keeps
        // later moves of the same drag from opening another session while one is running.
        if (std::hypot(d.x, d.y) < 4 || Application::shared().currentDraggingSession()) return;
        DraggingItem item;
        item.contents[kPasteboardTypeString] = "600000";
        item.draggingFrame = bounds();
        Bitmap bm(20, 20);
        item.image = Image::fromBitmap(bm);
        // The view passes itself as the source through shared_from_this, so it has to be owned by
        // a shared_ptr, as the fixture's is.
        beginDraggingSession({item}, e, std::static_pointer_cast<Source>(shared_from_this()));
    }
    // Inside the application a move or a copy is allowed but not a link, and outside it nothing
    // is. The session combines this mask with the target's answer.
    unsigned sourceOperationMaskForDraggingContext(DraggingSession&, DraggingContext c) override {
        return c == DraggingContext::kWithinApplication ? kDragOperationMove | kDragOperationCopy : kDragOperationNone;
    }
    void draggingSessionEndedAtPoint(DraggingSession&, const Point&, unsigned op) override {
        log->push_back("ended:" + std::to_string(op));
    }
};

class Target : public View, public DraggingDestination {
public:
    using View::View;
    std::vector<std::string>* log = nullptr;
    // Returned when the drag enters, so a test must set it before moving the pointer over the
    // target.
    unsigned answer = kDragOperationCopy;
    unsigned draggingEntered(DraggingSession& s) override {
        // The location is in the target window's coordinates. Window b starts at x 300 and window
        // a at 0, so a pointer at 340 in a is logged as 40.
        log->push_back("entered:" + std::to_string(int(s.draggingLocation().x)));
        return answer;
    }
    void draggingExited(DraggingSession&) override { log->push_back("exited"); }
    bool performDragOperation(DraggingSession& s) override {
        log->push_back("perform:" + s.draggingPasteboard().stringForType().value_or("?"));
        return true;
    }
    void draggingEnded(DraggingSession&) override { log->push_back("draggingEnded"); }
};

class DragTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        a = makeWindow(Rect(0, 0, 200, 200));
        b = makeWindow(Rect(300, 0, 200, 200));
        source = std::make_shared<Source>(Rect(10, 10, 50, 50));
        source->log = &log;
        a->contentView()->addSubview(source);
        target = std::make_shared<Target>(Rect(20, 20, 100, 100));
        target->log = &log;
        target->registerForDraggedTypes({kPasteboardTypeString});
        b->contentView()->addSubview(target);
        a->makeKeyAndOrderFront();
        backend->mouseDown(*a, {20, 20});
        // From (20, 20) to (30, 30) is about 14 points, well past the 4 that start a drag. The
        // assertion that follows makes sure each test begins with an open session.
        backend->mouseDragged(*a, {30, 30});
        ASSERT_TRUE(Application::shared().currentDraggingSession());
    }
    std::shared_ptr<Window> a, b;
    std::shared_ptr<Source> source;
    std::shared_ptr<Target> target;
    std::vector<std::string> log;
};

TEST_F(DragTest, DropOnAnotherWindowsViewPerformsWithTheAgreedOperation) {
    // The pointer leaves window a: the events still come from it, in its coordinates.
    backend->mouseDragged(*a, {340, 60});
    // The source allows move and copy and the target answers copy, so copy is what both agree on.
    EXPECT_EQ(Application::shared().currentDraggingSession()->currentOperation(), kDragOperationCopy);
    EXPECT_EQ(backend->currentCursor(), Cursor::kDragCopy);
    // This move stays inside the target, so it must not log a second entry.
    backend->mouseDragged(*a, {350, 70});
    backend->mouseUp(*a, {350, 70});
    // The target performs the drop and hears of its end before the source is told which operation
    // was done.
    EXPECT_EQ(log, (std::vector<std::string>{"entered:40", "perform:600000", "draggingEnded",
                                             "ended:" + std::to_string(kDragOperationCopy)}));
    EXPECT_FALSE(Application::shared().currentDraggingSession());
    EXPECT_EQ(backend->currentCursor(), Cursor::kArrow);
}

TEST_F(DragTest, OperationsOutsideTheSourceMaskAndDropsOutsideTargetsDoNothing) {
    target->answer = kDragOperationLink;
    backend->mouseDragged(*a, {350, 70});
    // The target answers link, which the source's mask lacks, so nothing is left in common
    // although the target was entered.
    EXPECT_EQ(Application::shared().currentDraggingSession()->currentOperation(), kDragOperationNone);
    // Back over window a, away from the target. The target hears that the drag left, and the
    // release there performs nothing: the source gets operation 0.
    backend->mouseDragged(*a, {100, 100});
    backend->mouseUp(*a, {100, 100});
    EXPECT_EQ(log, (std::vector<std::string>{"entered:50", "exited", "ended:0"}));
}

TEST_F(DragTest, ModifierKeysNarrowTheSourceMaskUnlessTheSourceIgnoresThem) {
    target->answer = kDragOperationMove | kDragOperationCopy;
    const unsigned both = kDragOperationMove | kDragOperationCopy;
    struct Case {
        uint32_t modifiers;
        bool ignore;
        unsigned operation;
    } cases[] = {
        {0, false, both},
        {kModifierOption, false, kDragOperationCopy},
        {kModifierCommand, false, kDragOperationMove},
        {kModifierControl, false, kDragOperationNone},  // link: the source does not allow it
        {kModifierOption, true, both},
        {kModifierControl, true, both},
    };
    // All cases run in one session with the pointer at the same point, so after the first move
    // only the modifiers and the source's wish change. The operation therefore has to be worked
    // out anew for each event, not just on entering.
    for (const Case& c : cases) {
        source->ignoreKeys = c.ignore;
        backend->mouseDragged(*a, {350, 70}, c.modifiers);
        EXPECT_EQ(Application::shared().currentDraggingSession()->currentOperation(), c.operation)
            << c.modifiers << " ignore " << c.ignore;
    }
}

TEST_F(DragTest, EscapeCancels) {
    backend->mouseDragged(*a, {350, 70});
    backend->keyDown(*a, kVK_Escape);
    // Cancelling looks to both sides like leaving the target and dropping on nothing. No mouse-up
    // has been sent at this point.
    EXPECT_EQ(log, (std::vector<std::string>{"entered:50", "exited", "ended:0"}));
    EXPECT_FALSE(Application::shared().currentDraggingSession());
    // The press is over: the next click works normally.
    std::vector<std::string> clicks;
    // Has its own log, so the entries of the cancelled drag do not mix with those of the click.
    auto rv = std::make_shared<RecordingView>("rv", Rect(100, 100, 50, 50), &clicks);
    a->contentView()->addSubview(rv);
    backend->click(*a, {120, 120});
    EXPECT_EQ(clicks, (std::vector<std::string>{"rv:mouseDown", "rv:mouseUp"}));
}

}  // namespace
}  // namespace platform::testing
