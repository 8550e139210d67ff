#include "tests/platform/ui/UiTestSupport.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/layer/Layer.h"

namespace platform {
namespace {

using testing::HeadlessTest;
using testing::RecordingView;

class ViewTest : public HeadlessTest {
protected:
    std::vector<std::string> log;
    std::shared_ptr<RecordingView> make(const char* name, Rect frame) {
        return std::make_shared<RecordingView>(name, frame, &log);
    }
};

TEST_F(ViewTest, HitTestingAndConversionFollowFramesBoundsAndHiding) {
    auto window = makeWindow(Rect(100, 50, 400, 300));
    auto outer = make("outer", Rect(10, 20, 200, 100));
    auto inner = make("inner", Rect(30, 40, 50, 50));
    auto cover = make("cover", Rect(30, 40, 50, 50));
    window->contentView()->addSubview(outer);
    outer->addSubview(inner);
    outer->addSubview(cover);
    outer->setBoundsOrigin({0, 10});  // scrolled down by 10
    cover->setHidden(true);

    struct Case {
        Point inWindow;
        View* expected;
    } cases[] = {
        {{45, 55}, inner.get()},          // 10+30+5, 20+40-10+5
        {{15, 25}, outer.get()},
        {{5, 5}, window->contentView().get()},
        {{500, 5}, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(window->contentView()->hitTest(c.inWindow).get(), c.expected) << c.inWindow.x << "," << c.inWindow.y;

    EXPECT_EQ(inner->convertPointToView({5, 5}, nullptr), (Point{45, 55}));
    EXPECT_EQ(inner->convertPointFromView({45, 55}, nullptr), (Point{5, 5}));
    EXPECT_EQ(inner->convertPointToView({0, 0}, outer.get()), (Point{30, 40}));
    EXPECT_EQ(outer->convertRectFromView(Rect(0, 0, 5, 5), inner.get()), Rect(30, 40, 5, 5));
    EXPECT_EQ(inner->convertPointToScreen({0, 0}), (Point{140, 100}));
    EXPECT_EQ(inner->convertPointFromScreen({140, 100}), (Point{0, 0}));

    // Half of a view pushed past its superview's bottom is not visible.
    inner->setFrameOrigin({30, 80});
    EXPECT_EQ(inner->visibleRect(), Rect(0, 0, 50, 30));
    EXPECT_EQ(make("loose", Rect(0, 0, 10, 10))->visibleRect(), Rect());

    // Under a superview whose y grows upwards, the clipped part is the child's top (its own y is
    // flipped): only its lower 20 points stay inside.
    struct Upward : View {
        using View::View;
        bool isFlipped() const override { return false; }
    };
    auto upward = std::make_shared<Upward>(Rect(0, 0, 100, 100));
    auto child = make("child", Rect(10, 80, 20, 40));
    window->contentView()->addSubview(upward);
    upward->addSubview(child);
    EXPECT_EQ(child->visibleRect(), Rect(0, 20, 20, 20));
    child->setHidden(true);  // hiding does not change what lies inside the ancestors
    EXPECT_EQ(child->visibleRect(), Rect(0, 20, 20, 20));
}

TEST_F(ViewTest, HidingNotifiesEveryViewWhoseVisibilityChanged) {
    auto window = makeWindow();
    auto parent = make("parent", Rect(0, 0, 100, 100));
    auto child = make("child", Rect(0, 0, 50, 50));
    auto hiddenChild = make("hiddenChild", Rect(50, 50, 50, 50));
    auto grandchild = make("grandchild", Rect(0, 0, 10, 10));
    window->contentView()->addSubview(parent);
    parent->addSubview(child);
    parent->addSubview(hiddenChild);
    child->addSubview(grandchild);
    hiddenChild->setHidden(true);
    log.clear();

    parent->setHidden(true);
    EXPECT_EQ(log, (std::vector<std::string>{"parent:didHide", "child:didHide", "grandchild:didHide"}));
    EXPECT_TRUE(grandchild->isHiddenOrHasHiddenAncestor());
    EXPECT_FALSE(grandchild->isHidden());
    log.clear();
    child->setHidden(true);  // already hidden through its parent: no notice
    EXPECT_TRUE(log.empty());
    parent->setHidden(false);
    EXPECT_EQ(log, (std::vector<std::string>{"parent:didUnhide"}));
    EXPECT_TRUE(hiddenChild->isHiddenOrHasHiddenAncestor());
}

TEST_F(ViewTest, UnhandledEventsClimbTheResponderChain) {
    auto window = makeWindow();
    auto outer = make("outer", Rect(0, 0, 200, 200));
    auto inner = make("inner", Rect(10, 10, 50, 50));
    window->contentView()->addSubview(outer);
    outer->addSubview(inner);
    inner->acceptsFocus = true;

    backend->click(*window, {20, 20});
    EXPECT_EQ(log, (std::vector<std::string>{"inner:mouseDown", "outer:mouseDown", "inner:mouseUp", "outer:mouseUp"}));
    EXPECT_EQ(window->firstResponder(), inner);  // the click gave it the focus

    log.clear();
    inner->handles = true;
    backend->keyDown(*window, kVK_Return);
    backend->scroll(*window, {100, 100}, 0, -30);
    EXPECT_EQ(log, (std::vector<std::string>{"inner:keyDown", "outer:scrollWheel"}));

    // A press keeps the drags and the release, even outside the view.
    log.clear();
    backend->mouseDown(*window, {20, 20});
    backend->mouseDragged(*window, {150, 150});
    backend->mouseUp(*window, {150, 150});
    EXPECT_EQ(log, (std::vector<std::string>{"inner:mouseDown", "inner:mouseDragged", "inner:mouseUp"}));

    // A view that leaves the window gives up the focus.
    inner->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), window);
}

TEST_F(ViewTest, FirstResponderChangesCanBeRefused) {
    auto window = makeWindow();
    struct Sticky : RecordingView {
        using RecordingView::RecordingView;
        bool resignFirstResponder() override { return false; }
    };
    auto sticky = std::make_shared<Sticky>("sticky", Rect(0, 0, 10, 10), &log);
    auto other = make("other", Rect(20, 0, 10, 10));
    window->contentView()->addSubview(sticky);
    window->contentView()->addSubview(other);
    sticky->acceptsFocus = other->acceptsFocus = true;
    EXPECT_FALSE(window->makeFirstResponder(make("refuses", Rect())));
    EXPECT_TRUE(window->makeFirstResponder(sticky));
    EXPECT_FALSE(window->makeFirstResponder(other));
    EXPECT_EQ(window->firstResponder(), sticky);
}

// A view showing a focus border asks, while becoming first responder, whether it is; a view that then
// refuses leaves the window as first responder.
TEST_F(ViewTest, AViewBecomingFirstResponderAlreadySeesItself) {
    auto window = makeWindow();
    struct Asks : RecordingView {
        using RecordingView::RecordingView;
        bool refuse = false;
        bool sawItself = false;
        bool becomeFirstResponder() override {
            sawItself = window() && window()->firstResponder().get() == this;
            return !refuse;
        }
    };
    auto asks = std::make_shared<Asks>("asks", Rect(0, 0, 10, 10), &log);
    auto refuses = std::make_shared<Asks>("refuses", Rect(20, 0, 10, 10), &log);
    refuses->refuse = true;
    window->contentView()->addSubview(asks);
    window->contentView()->addSubview(refuses);
    asks->acceptsFocus = refuses->acceptsFocus = true;
    ASSERT_TRUE(window->makeFirstResponder(asks));
    EXPECT_TRUE(asks->sawItself);
    EXPECT_FALSE(window->makeFirstResponder(refuses));
    EXPECT_EQ(window->firstResponder(), window);
}

TEST_F(ViewTest, TrackingAreasReportEnterMoveAndExitButNotDuringADrag) {
    auto window = makeWindow();
    auto view = make("v", Rect(50, 50, 100, 100));
    window->contentView()->addSubview(view);
    view->addTrackingArea(std::make_shared<TrackingArea>(
        Rect(0, 0, 100, 100), TrackingArea::kMouseEnteredAndExited | TrackingArea::kMouseMoved | TrackingArea::kActiveAlways,
        view));

    backend->moveMouse(*window, {10, 10});
    backend->moveMouse(*window, {60, 60});
    backend->moveMouse(*window, {70, 60});
    backend->moveMouse(*window, {10, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"v:entered", "v:moved", "v:moved", "v:exited"}));

    // Press inside, drag out: no exit until the release.
    log.clear();
    view->handles = true;
    backend->mouseDown(*window, {60, 60});
    backend->mouseDragged(*window, {300, 250});
    EXPECT_EQ(log, (std::vector<std::string>{"v:entered", "v:moved", "v:mouseDown", "v:mouseDragged"}));
    backend->mouseUp(*window, {300, 250});
    EXPECT_EQ(log.back(), "v:exited");

    // Hiding the view under the pointer, and the pointer leaving the window, both end the hover.
    log.clear();
    backend->moveMouse(*window, {60, 60});
    view->setHidden(true);
    RunLoop::main().runUntilIdle();
    view->setHidden(false);
    RunLoop::main().runUntilIdle();
    backend->mouseLeavesWindow(*window);
    EXPECT_EQ(log, (std::vector<std::string>{"v:entered", "v:moved", "v:exited", "v:didHide", "v:didUnhide",
                                             "v:entered", "v:exited"}));
}

// A view's list of areas through adds and removes: order kept, no twins, a removed one gone; the first
// area and those after it are kept apart, so each way from one to several and back is taken.
TEST_F(ViewTest, TrackingAreasKeepTheirOrderThroughAddsAndRemoves) {
    auto view = make("v", Rect(0, 0, 10, 10));
    auto area = [&] {
        return std::make_shared<TrackingArea>(Rect(0, 0, 10, 10), TrackingArea::kActiveAlways, view);
    };
    const auto a = area(), b = area(), c = area(), d = area();
    auto areas = [&] {
        auto span = view->trackingAreas();
        return std::vector<std::shared_ptr<TrackingArea>>(span.begin(), span.end());
    };
    using List = std::vector<std::shared_ptr<TrackingArea>>;
    view->addTrackingArea(a);
    view->addTrackingArea(a);
    view->addTrackingArea(nullptr);
    EXPECT_EQ(areas(), List{a});
    view->addTrackingArea(b);
    view->addTrackingArea(c);
    view->addTrackingArea(b);
    EXPECT_EQ(areas(), (List{a, b, c}));
    view->removeTrackingArea(a);
    view->removeTrackingArea(d);  // never added
    EXPECT_EQ(areas(), (List{b, c}));
    view->removeTrackingArea(b);
    view->removeTrackingArea(c);
    EXPECT_TRUE(view->trackingAreas().empty());
    view->addTrackingArea(d);
    view->addTrackingArea(a);
    EXPECT_EQ(areas(), (List{d, a}));
    view->removeTrackingArea(d);
    EXPECT_EQ(areas(), List{a});
    view->removeTrackingArea(a);
    EXPECT_TRUE(view->trackingAreas().empty());
}

// An area reports only where its view shows: inside every ancestor's bounds, scrolled ones included.
TEST_F(ViewTest, TrackingAreasFollowScrolledAndClippedViews) {
    auto window = makeWindow();
    auto clip = make("clip", Rect(100, 100, 100, 50));
    clip->setBoundsOrigin({0, 40});  // scrolled down by 40
    auto row = make("row", Rect(0, 20, 100, 40));  // at window y 80..120, shown from 100
    window->contentView()->addSubview(clip);
    clip->addSubview(row);
    row->addTrackingArea(std::make_shared<TrackingArea>(
        Rect(), TrackingArea::kMouseEnteredAndExited | TrackingArea::kInVisibleRect | TrackingArea::kActiveAlways,
        row));
    auto cell = make("cell", Rect(80, 0, 40, 40));  // sticks out of the clip on the right
    row->addSubview(cell);
    cell->addTrackingArea(std::make_shared<TrackingArea>(
        Rect(0, 0, 40, 40), TrackingArea::kMouseEnteredAndExited | TrackingArea::kActiveAlways, cell));

    backend->moveMouse(*window, {150, 90});  // the row's clipped-off part
    EXPECT_TRUE(log.empty());
    backend->moveMouse(*window, {150, 110});
    EXPECT_EQ(log, std::vector<std::string>{"row:entered"});
    log.clear();
    backend->moveMouse(*window, {205, 110});  // the cell beyond the clip
    EXPECT_EQ(log, std::vector<std::string>{"row:exited"});
    log.clear();
    backend->moveMouse(*window, {190, 110});
    EXPECT_EQ(log, (std::vector<std::string>{"row:entered", "cell:entered"}));
    log.clear();
    clip->setBoundsOrigin({0, 0});  // scrolled back: the row now shows at window y 120..150
    backend->moveMouse(*window, {190, 111});
    EXPECT_EQ(log, (std::vector<std::string>{"row:exited", "cell:exited"}));
}

TEST_F(ViewTest, KeyWindowOnlyAreasAndCursorRects) {
    auto window = makeWindow();
    auto other = makeWindow(Rect(600, 50, 100, 100));  // now the key window
    struct Pointer : RecordingView {
        using RecordingView::RecordingView;
        void resetCursorRects() override { addCursorRect(Rect(0, 0, 20, 20), Cursor::kPointingHand); }
    };
    auto view = std::make_shared<Pointer>("v", Rect(0, 0, 100, 100), &log);
    window->contentView()->addSubview(view);
    view->addTrackingArea(std::make_shared<TrackingArea>(
        Rect(0, 0, 100, 100), TrackingArea::kMouseEnteredAndExited | TrackingArea::kActiveInKeyWindow, view));
    backend->moveMouse(*window, {10, 10});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(backend->currentCursor(), Cursor::kArrow);
    window->makeKeyWindow();
    backend->moveMouse(*window, {11, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"v:entered"}));
    EXPECT_EQ(backend->currentCursor(), Cursor::kPointingHand);
    backend->moveMouse(*window, {50, 50});
    EXPECT_EQ(backend->currentCursor(), Cursor::kArrow);
}

class Filler : public View {
public:
    Filler(const Rect& frame, Color color) : View(frame), color_(color) {}
    void setColor(Color c) {
        color_ = c;
        setNeedsDisplay(true);
    }
    void drawRect(const Rect& dirty) override {
        ++draws;
        lastDirty = dirty;
        GraphicsContext::current()->setFillColor(color_);
        GraphicsContext::current()->fillRect(Rect(-1000, -1000, 5000, 5000));  // the clip keeps it inside
    }
    int draws = 0;
    Rect lastDirty;

private:
    Color color_;
};

// A y-up view (a chart pane): its origin is the bottom left of its frame.
class YUpView : public RecordingView {
public:
    using RecordingView::RecordingView;
    bool isFlipped() const override { return false; }
    void drawRect(const Rect& dirty) override {
        drawn.push_back(dirty);
        GraphicsContext::current()->setFillColor(Color::redColor());
        GraphicsContext::current()->fillRect(Rect(0, 0, 10, 10));
    }
};

TEST_F(ViewTest, UnflippedViewsDrawConvertHitTestAndTrackYUp) {
    auto window = makeWindow();
    auto chart = std::make_shared<YUpView>("chart", Rect(10, 10, 100, 100), &log);
    auto pane = std::make_shared<YUpView>("pane", Rect(0, 0, 20, 20), &log);  // bottom left of the chart
    auto label = make("label", Rect(50, 80, 40, 20));                          // flipped, at the chart's top
    window->contentView()->addSubview(chart);
    chart->addSubview(pane);
    chart->addSubview(label);
    window->displayIfNeeded();

    EXPECT_EQ(chart->convertPointToView({0, 0}, nullptr), (Point{10, 110}));
    EXPECT_EQ(label->convertPointToView({0, 0}, nullptr), (Point{60, 10}));
    EXPECT_EQ(chart->convertRectToView(Rect(0, 0, 10, 10), nullptr), Rect(10, 100, 10, 10));
    EXPECT_EQ(label->convertPointFromView({5, 5}, pane.get()), (Point{-45, 95}));

    // fillRect(0, 0, 10, 10) lands at the bottom left.
    EXPECT_EQ(window->backingBitmap().colorAt(15, 105), Color::redColor());
    EXPECT_NE(window->backingBitmap().colorAt(15, 15), Color::redColor());

    // Dirty rects map both ways.
    chart->drawn.clear();
    chart->setNeedsDisplayInRect(Rect(40, 0, 10, 10));
    EXPECT_EQ(window->dirtyRects(), std::vector<Rect>{Rect(50, 100, 10, 10)});
    window->displayIfNeeded();
    EXPECT_EQ(chart->drawn, std::vector<Rect>{Rect(40, 0, 10, 10)});

    EXPECT_EQ(window->contentView()->hitTest({15, 105}), pane);
    EXPECT_EQ(window->contentView()->hitTest({70, 15}), label);
    EXPECT_EQ(window->contentView()->hitTest({70, 60}), chart);

    chart->addTrackingArea(std::make_shared<TrackingArea>(
        Rect(0, 0, 30, 30), TrackingArea::kMouseEnteredAndExited | TrackingArea::kActiveAlways, chart));
    backend->moveMouse(*window, {15, 15});
    EXPECT_TRUE(log.empty());
    backend->moveMouse(*window, {15, 105});
    EXPECT_EQ(log, std::vector<std::string>{"chart:entered"});
}

// Snapshots and printing draw a tree as the window does, y-up views included: the fills recorded land
// where the window puts them, whether the tree is drawn from the window's content or from the y-up
// view itself.
TEST_F(ViewTest, SnapshotsDrawUnflippedViewsAsTheWindowDoes) {
    auto window = makeWindow();
    auto chart = std::make_shared<YUpView>("chart", Rect(10, 10, 100, 100), &log);
    auto pane = std::make_shared<YUpView>("pane", Rect(50, 0, 20, 20), &log);
    window->contentView()->addSubview(chart);
    chart->addSubview(pane);
    auto fillsOf = [](const RecordingContext& ctx) {
        std::vector<Rect> out;
        for (const DrawCall& c : ctx.calls(DrawCall::Kind::kFill))
            if (c.color == Color::redColor()) out.push_back(c.deviceBounds);
        return out;
    };
    RecordingContext whole(window->frame().size);
    window->contentView()->displayRectIgnoringOpacity(window->contentView()->bounds(), whole);
    EXPECT_EQ(fillsOf(whole), (std::vector<Rect>{Rect(10, 100, 10, 10), Rect(60, 100, 10, 10)}));
    RecordingContext alone({100, 100});
    chart->displayRectIgnoringOpacity(chart->bounds(), alone);
    EXPECT_EQ(fillsOf(alone), (std::vector<Rect>{Rect(0, 90, 10, 10), Rect(50, 90, 10, 10)}));
    EXPECT_EQ(alone.saveDepth(), 0);
    auto bitmap = chart->bitmapImageRepForCachingDisplayInRect(chart->bounds());
    EXPECT_EQ(bitmap->colorAt(5, 95), Color::redColor());
    EXPECT_NE(bitmap->colorAt(5, 5), Color::redColor());
}

TEST_F(ViewTest, PartialRedrawDrawsOnlyTheDirtyRectsOnTheRunLoop) {
    auto window = makeWindow(Rect(0, 0, 200, 100));
    auto left = std::make_shared<Filler>(Rect(0, 0, 100, 100), Color::redColor());
    auto right = std::make_shared<Filler>(Rect(100, 0, 100, 100), Color::blueColor());
    window->contentView()->addSubview(left);
    window->contentView()->addSubview(right);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(window->backingBitmap().pixel(50, 50), Color::redColor().toInt());
    EXPECT_EQ(window->backingBitmap().pixel(150, 50), Color::blueColor().toInt());
    int leftDraws = left->draws, rightDraws = right->draws, presents = backend->presentCount();

    right->setNeedsDisplayInRect(Rect(10, 10, 20, 20));
    right->setNeedsDisplayInRect(Rect(12, 12, 5, 5));  // inside the first: merged away
    EXPECT_EQ(window->dirtyRects(), (std::vector<Rect>{Rect(110, 10, 20, 20)}));
    EXPECT_TRUE(right->needsDisplay());
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(left->draws, leftDraws);
    EXPECT_EQ(right->draws, rightDraws + 1);
    EXPECT_EQ(right->lastDirty, Rect(10, 10, 20, 20));
    EXPECT_FALSE(right->needsDisplay());
    EXPECT_EQ(backend->presentCount(), presents + 1);

    // Hidden views neither draw nor leave pixels behind.
    right->setHidden(true);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(window->backingBitmap().pixel(150, 50), window->backgroundColor().toInt());
}

// A redraw of one dirty rect gives the pixels a whole redraw gives: the window's opaque background
// under a translucent view whose frame is off the pixel grid.
TEST_F(ViewTest, OneDirtyRectRedrawsWhatAWholeRedrawShows) {
    const Color before(0.9, 0.1, 0.1, 0.6), after(0.1, 0.2, 0.9, 0.5);
    auto pixels = [](const Window& w) {
        std::vector<uint32_t> out;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x) out.push_back(w.backingBitmap().pixel(x, y));
        return out;
    };
    auto shown = [&](const Color& first, const std::optional<Color>& then) {
        auto window = makeWindow(Rect(0, 0, 120, 80));
        window->setBackgroundColor(Color(0.95, 0.85, 0.7));
        auto filler = std::make_shared<Filler>(Rect(20.5, 10.25, 60, 40.5), first);
        window->contentView()->addSubview(filler);
        window->display();
        if (then) {
            filler->setColor(*then);
            EXPECT_EQ(window->dirtyRects().size(), 1u);
            window->displayIfNeeded();
        }
        return pixels(*window);
    };
    EXPECT_EQ(shown(before, after), shown(after, std::nullopt));
}

// A view that fills part of itself opaquely and says so, under a translucent wash over all of it.
class CoveringView : public View {
public:
    CoveringView(const Rect& frame, Rect cover, bool claims) : View(frame), cover_(cover), claims_(claims) {}
    void setColor(Color c) {
        color_ = c;
        setNeedsDisplay(true);
    }
    Rect opaqueRect() override { return claims_ ? cover_ : Rect(); }
    void drawRect(const Rect&) override {
        GraphicsContext& ctx = *GraphicsContext::current();
        ctx.setFillColor(color_);
        ctx.fillRect(cover_);
        ctx.setFillColor(Color(0.1, 0.8, 0.3, 0.4));
        ctx.fillRect(Rect(-1000, -1000, 5000, 5000));
    }

private:
    Rect cover_;
    bool claims_;
    Color color_ = Color::redColor();
};

// The window leaves its background out only under whole pixels a view covers: a redraw over stale
// pixels shows what a fresh window shows with no claim, on and off the pixel grid, under a moved
// superview, and through a layer that keeps the view's content in place, but not one that fades or
// rounds it.
TEST_F(ViewTest, AViewsOpaquePartLeavesNoStalePixels) {
    struct Case {
        Rect holder, frame;
    } cases[] = {{Rect(0, 0, 120, 80), Rect(10, 10, 100, 60)},
                 {Rect(0, 0, 120, 80), Rect(10.5, 10.25, 100, 60)},
                 {Rect(3, 4, 110, 70), Rect(7, 5, 100, 60)}};
    struct Backing {
        const char* name;
        std::function<void(View&)> apply;
    } backings[] = {
        {"no layer", [](View&) {}},
        {"layer", [](View& v) { v.setWantsLayer(true); }},
        {"faded layer",
         [](View& v) {
             v.setWantsLayer(true);
             v.layer()->setOpacity(0.5);
         }},
        {"rounded layer",
         [](View& v) {
             v.setWantsLayer(true);
             v.layer()->setCornerRadius(8);
         }},
    };
    for (const Backing& backing : backings)
    for (const Case& c : cases) {
        auto shown = [&](bool claims, bool redrawn) {
            auto window = makeWindow(Rect(0, 0, 120, 80));
            window->setBackgroundColor(Color(0.95, 0.85, 0.7));
            auto holder = std::make_shared<View>(c.holder);
            auto view = std::make_shared<CoveringView>(c.frame, Rect(10, 10, 80, 40), claims);
            backing.apply(*view);
            window->contentView()->addSubview(holder);
            holder->addSubview(view);
            if (redrawn) {
                view->setColor(Color(0.2, 0.2, 0.9, 0.7));
                window->display();
                view->setColor(Color::blueColor());
                window->displayIfNeeded();
            } else {
                view->setColor(Color::blueColor());
                window->display();
            }
            std::vector<uint32_t> out;
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 120; ++x) out.push_back(window->backingBitmap().pixel(x, y));
            return out;
        };
        EXPECT_EQ(shown(true, true), shown(false, false)) << backing.name << " " << c.frame.toString();
    }
}

// A translucent ground filled whole, or but under the subviews that paint over it opaquely.
class GroundView : public View {
public:
    GroundView(const Rect& frame, bool cut) : View(frame), cut_(cut) {}
    void drawRect(const Rect&) override {
        GraphicsContext& ctx = *GraphicsContext::current();
        ctx.setFillColor(Color(0.2, 0.3, 0.9, 0.6));
        if (cut_)
            fillUnderSubviews(ctx, bounds());
        else
            ctx.fillRect(bounds());
    }
    Rect opaqueRect() override { return bounds(); }

private:
    bool cut_;
};

// The ground left out under opaque subviews shows what filling it whole shows, at the first draw and
// after a covering view hides, moves off the pixel grid, fades, turns see-through or rounds its
// corners (a cover kept from the last draw would leave stale pixels).
TEST_F(ViewTest, AGroundLeftOutUnderOpaqueSubviewsShowsWhatAWholeFillShows) {
    struct Change {
        const char* name;
        std::function<void(View&, Layer&)> apply;
    } changes[] = {
        {"none", [](View&, Layer&) {}},
        {"hidden", [](View& v, Layer&) { v.setHidden(true); }},
        {"off the grid", [](View& v, Layer&) { v.setFrame(Rect(10.5, 8.25, 50, 30)); }},
        {"faded", [](View&, Layer& l) { l.setOpacity(0.5); }},
        {"see-through", [](View&, Layer& l) { l.setBackgroundColor(Color(1, 0, 0, 0.5)); }},
        {"rounded", [](View&, Layer& l) { l.setCornerRadius(6); }},
    };
    for (const Change& change : changes) {
        auto shown = [&](bool cut) {
            auto window = makeWindow(Rect(0, 0, 120, 80));
            window->setBackgroundColor(Color(0.95, 0.85, 0.7));
            auto ground = std::make_shared<GroundView>(Rect(0, 0, 120, 80), cut);
            window->contentView()->addSubview(ground);
            // A host without a ground of its own holding a page with an opaque one, and a plain view.
            auto host = std::make_shared<View>(Rect(10, 8, 60, 40));
            auto page = std::make_shared<View>(Rect(0, 0, 50, 30));
            page->setWantsLayer(true);
            page->layer()->setBackgroundColor(Color::redColor());
            host->addSubview(page);
            ground->addSubview(host);
            ground->addSubview(std::make_shared<Filler>(Rect(80, 50, 30, 20), Color(0.1, 0.9, 0.2, 0.5)));
            window->display();
            change.apply(*page, *page->layer());
            window->display();
            std::vector<uint32_t> out;
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 120; ++x) out.push_back(window->backingBitmap().pixel(x, y));
            return out;
        };
        EXPECT_EQ(shown(true), shown(false)) << change.name;
    }
}

TEST_F(ViewTest, TreeEditingFrameNoticesAndAutoresizing) {
    auto window = makeWindow(Rect(0, 0, 200, 100));
    auto content = window->contentView();
    auto a = make("a", Rect(0, 0, 10, 10)), b = make("b", Rect()), c = make("c", Rect());
    content->addSubview(a);
    content->addSubview(b);
    content->addSubview(c, WindowOrderingMode::kBelow, b.get());
    EXPECT_EQ(content->subviews(), (std::vector<std::shared_ptr<View>>{a, c, b}));
    auto d = make("d", Rect(1, 2, 3, 4));
    EXPECT_TRUE(content->replaceSubview(c, d));
    EXPECT_EQ(content->subviews(), (std::vector<std::shared_ptr<View>>{a, d, b}));
    EXPECT_EQ(c->superview(), nullptr);
    EXPECT_EQ(c->window(), nullptr);
    EXPECT_EQ(d->window(), window);
    EXPECT_FALSE(content->replaceSubview(c, a));
    a->addSubview(content);  // an ancestor cannot become a subview
    EXPECT_TRUE(a->subviews().empty());

    int notices = 0;
    int token = a->addFrameChangeObserver([&](View&) { ++notices; });
    a->setFrame(Rect(0, 0, 10, 10));  // unchanged: no notice
    a->setFrameSize({20, 10});
    a->removeFrameChangeObserver(token);
    a->setFrameSize({30, 10});
    EXPECT_EQ(notices, 1);

    a->setFrame(Rect(10, 10, 100, 50));
    a->setAutoresizingMask(kViewWidthSizable | kViewMinYMargin);
    window->setContentSize({300, 160});
    EXPECT_EQ(a->frame(), Rect(10, 70, 200, 50));
}

// Walks up the tree follow a plain pointer to the superview: one that is gone must end them there.
TEST_F(ViewTest, AViewThatOutlivesItsSuperviewHasNoAncestors) {
    auto child = make("child", Rect(0, 0, 10, 10));
    auto outer = make("outer", Rect(0, 0, 100, 100));
    {
        auto parent = make("parent", Rect(0, 0, 50, 50));
        outer->addSubview(parent);
        parent->addSubview(child);
        parent->setHidden(true);
        EXPECT_TRUE(child->isDescendantOf(outer.get()));
        EXPECT_TRUE(child->isHiddenOrHasHiddenAncestor());
        parent->removeFromSuperview();
        EXPECT_FALSE(child->isDescendantOf(outer.get()));
        EXPECT_TRUE(child->isDescendantOf(parent.get()));
    }
    EXPECT_EQ(child->superview(), nullptr);
    EXPECT_FALSE(child->isHiddenOrHasHiddenAncestor());
    child->setNeedsLayout(true);
    outer->addSubview(child);
    EXPECT_TRUE(child->isDescendantOf(outer.get()));
    EXPECT_EQ(child->superview(), outer);
}

TEST_F(ViewTest, OutsideAWindowAViewNotesItIsToBeDrawnOnlyWithSomethingToDraw) {
    auto view = std::make_shared<Filler>(Rect(0, 0, 0, 0), Color::redColor());
    view->setColor(Color::blueColor());
    EXPECT_FALSE(view->needsDisplay());
    view->setFrame(Rect(0, 0, 10, 10));
    EXPECT_TRUE(view->needsDisplay());
    view->setNeedsDisplay(false);
    view->setColor(Color::redColor());
    EXPECT_TRUE(view->needsDisplay());
    // Drawn once it enters a window.
    auto window = makeWindow(Rect(0, 0, 100, 100));
    window->contentView()->addSubview(view);
    RunLoop::main().runUntilIdle();
    EXPECT_GT(view->draws, 0);
}

}  // namespace
}  // namespace platform
