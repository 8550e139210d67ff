#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/layer/AnimationDriver.h"
#include "platform/layer/Layer.h"
#include "platform/layer/LayerTransaction.h"
#include "platform/layer/Transition.h"
#include "platform/layout/VisualFormat.h"
#include "tests/platform/graphics/GoldenImage.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::testing {
namespace {

// A view filled with one colour.
class Swatch : public View {
public:
    Swatch(const Rect& frame, Color c) : View(frame), color_(c) {}
    void drawRect(const Rect&) override {
        GraphicsContext::current()->setFillColor(color_);
        GraphicsContext::current()->fillRect(bounds());
    }

private:
    Color color_;
};

class LayerTest : public HeadlessTest {
protected:
    // Moves the clock and lets the animation timer run, as frames would.
    void advance(int64_t ms) {
        for (int64_t t = 0; t < ms; t += 16) {
            clock->advance(std::min<int64_t>(16, ms - t));
            RunLoop::main().runUntilIdle();
        }
    }
    uint32_t pixel(Window& w, int x, int y) {
        w.displayIfNeeded();
        return w.backingBitmap().pixel(x, y);
    }
};

TEST_F(LayerTest, ImplicitOpacityAnimationFollowsTheClockAndEnds) {
    auto w = makeWindow();
    auto host = std::make_shared<View>(Rect(0, 0, 100, 100));
    host->setWantsLayer(true);
    w->contentView()->addSubview(host);
    auto layer = Layer::layer();
    {
        ScopedLayerTransaction setup;
        LayerTransaction::setDisableActions(true);
        layer->setFrame(Rect(10, 10, 50, 50));
        layer->setBackgroundColor(Color::redColor());
    }
    host->layer()->addSublayer(layer);
    std::vector<double> seen;
    LayerTransaction::begin();
    LayerTransaction::setAnimationDuration(0.2);
    bool done = false;
    LayerTransaction::setCompletionBlock([&] { done = true; });
    layer->setOpacity(0);
    LayerTransaction::commit();
    EXPECT_EQ(layer->opacity(), 0);  // the model value changes at once
    EXPECT_DOUBLE_EQ(layer->presentationOpacity(), 1);
    advance(100);
    double mid = layer->presentationOpacity();
    EXPECT_GT(mid, 0.05);
    EXPECT_LT(mid, 0.95);
    EXPECT_FALSE(done);
    advance(120);
    EXPECT_TRUE(done);
    EXPECT_TRUE(layer->animationKeys().empty());
    EXPECT_DOUBLE_EQ(layer->presentationOpacity(), 0);
    EXPECT_TRUE(AnimationDriver::shared().idle());
}

TEST_F(LayerTest, BackingLayersAndDisabledActionsChangeAtOnce) {
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    view->setWantsLayer(true);
    view->layer()->setOpacity(0.5);
    EXPECT_TRUE(view->layer()->animationKeys().empty());
    auto layer = Layer::layer();
    {
        ScopedLayerTransaction t;
        LayerTransaction::setDisableActions(true);
        layer->setPosition({5, 5});
    }
    EXPECT_TRUE(layer->animationKeys().empty());
    EXPECT_EQ(layer->presentationFrame().origin, (Point{5, 5}));
}

// Every source of an action for a frame change, on a free layer and on a view's backing layer: what
// runs is the animation set by key, else the implicit one of a free layer; a null action runs nothing.
TEST_F(LayerTest, AFrameChangeRunsTheActionsItsLayerHas) {
    using Keys = std::vector<std::string>;
    struct Case {
        const char* name;
        bool backing, implicit, disabled;
        const char* actionKey;  // an action set by key (null animation when `nullAction`)
        bool nullAction;
        Keys expected;
    };
    const Case cases[] = {
        {"free layer", false, true, false, nullptr, false, {"bounds", "position"}},
        {"free layer, implicit off", false, false, false, nullptr, false, {}},
        {"free layer, actions disabled", false, true, true, nullptr, false, {}},
        {"free layer, null position action", false, true, false, "position", true, {"bounds"}},
        {"view's layer", true, true, false, nullptr, false, {}},
        {"view's layer, bounds action", true, true, false, "bounds", false, {"bounds"}},
        {"view's layer, position action, implicit off", true, false, false, "position", false, {"position"}},
        {"view's layer, bounds action, actions disabled", true, true, true, "bounds", false, {}},
        {"view's layer, null bounds action", true, true, false, "bounds", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
        std::shared_ptr<Layer> layer;
        if (c.backing) {
            view->setWantsLayer(true);
            layer = view->layer();
        } else {
            layer = Layer::layer();
        }
        layer->setImplicitAnimationsEnabled(c.implicit);
        if (c.actionKey)
            layer->setAction(c.actionKey,
                             c.nullAction ? nullptr : BasicAnimation::animationWithKeyPath(c.actionKey));
        {
            ScopedLayerTransaction t;
            LayerTransaction::setDisableActions(c.disabled);
            layer->setFrame(Rect(5, 5, 40, 30));
        }
        Keys keys = layer->animationKeys();
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.expected);
        EXPECT_EQ(layer->frame(), Rect(5, 5, 40, 30));
        layer->removeAllAnimations();
    }
}

// The slide between two sibling views: the shown one pushes in from the right, the other leaves to
// the left and is hidden only when its transition ends.
TEST_F(LayerTest, PushTransitionSlidesOneViewInAndTheOtherOutThenHidesIt) {
    auto w = makeWindow(Rect(0, 0, 200, 100));
    auto oldView = std::make_shared<Swatch>(Rect(0, 0, 200, 100), Color::redColor());
    auto newView = std::make_shared<Swatch>(Rect(0, 0, 200, 100), Color::blueColor());
    for (auto& v : {oldView, newView}) {
        v->setWantsLayer(true);
        w->contentView()->addSubview(v);
    }
    newView->setHidden(true);
    w->displayIfNeeded();
    int stops = 0;
    bool groupDone = false;
    LayerTransaction::begin();
    LayerTransaction::setCompletionBlock([&] { groupDone = true; });
    newView->setHidden(false);
    auto in = Transition::transition(TransitionType::kPush, TransitionSubtype::kFromRight);
    in->setTimingFunction(TimingFunction::kLinear);
    newView->layer()->addAnimation(in, "show_animation");
    auto out = Transition::transition(TransitionType::kPush, TransitionSubtype::kFromRight);
    out->setTimingFunction(TimingFunction::kLinear);
    out->setStopHandler([&](Animation&, bool finished) {
        ++stops;
        if (finished) oldView->setHidden(true);
    });
    oldView->layer()->addAnimation(out, "hidden_animation");
    LayerTransaction::commit();
    advance(128);  // about half of 0.25 s
    // New content has come in from the right half; the old one still shows on the left.
    EXPECT_EQ(pixel(*w, 190, 50), Color::blueColor().toInt());
    EXPECT_EQ(pixel(*w, 10, 50), Color::redColor().toInt());
    advance(140);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(oldView->isHidden());
    EXPECT_TRUE(groupDone);
    EXPECT_EQ(pixel(*w, 10, 50), Color::blueColor().toInt());
}

// A drawn layer whose content changes under a push (a ticker's cell): its old look leaves to the right
// while the new one comes in from the left, each drawn once, and the old look is gone at the end.
TEST_F(LayerTest, APushOfChangedContentShowsTheOldLookLeavingAndTheNewEntering) {
    auto w = makeWindow(Rect(0, 0, 200, 100));
    w->setBackgroundColor(Color::whiteColor());
    auto host = std::make_shared<View>(Rect(0, 0, 200, 100));
    host->setWantsLayer(true);
    w->contentView()->addSubview(host);
    auto cell = Layer::layer();
    {
        ScopedLayerTransaction setup;
        LayerTransaction::setDisableActions(true);
        cell->setFrame(Rect(0, 0, 200, 100));
    }
    // The left half of the cell in its colour: where a headline's text starts.
    Color look = Color::redColor();
    cell->setDrawHandler([&look](Layer&, GraphicsContext& ctx) {
        ctx.setFillColor(look);
        ctx.fillRect(Rect(0, 0, 100, 100));
    });
    host->layer()->addSublayer(cell);
    EXPECT_EQ(pixel(*w, 25, 50), Color::redColor().toInt());
    auto push = Transition::transition(TransitionType::kPush, TransitionSubtype::kFromLeft);
    push->setTimingFunction(TimingFunction::kLinear);
    push->setDuration(1.0);
    cell->addAnimation(push, "push");
    look = Color::blueColor();
    cell->setNeedsDisplay();
    advance(500);
    // Half way: the old look has moved half a cell right, the new one's start is still outside.
    EXPECT_EQ(pixel(*w, 125, 50), Color::redColor().toInt());
    EXPECT_EQ(pixel(*w, 25, 50), Color::whiteColor().toInt());
    advance(250);
    EXPECT_EQ(pixel(*w, 10, 50), Color::blueColor().toInt());
    EXPECT_EQ(pixel(*w, 160, 50), Color::redColor().toInt());
    advance(300);
    EXPECT_EQ(pixel(*w, 25, 50), Color::blueColor().toInt());
    EXPECT_EQ(pixel(*w, 125, 50), Color::whiteColor().toInt());
    EXPECT_TRUE(cell->animationKeys().empty());
}

TEST_F(LayerTest, AHiddenViewLeavingThroughAFadeIsDrawnUntilTheEnd) {
    auto w = makeWindow(Rect(0, 0, 100, 100));
    w->setBackgroundColor(Color::whiteColor());
    auto v = std::make_shared<Swatch>(Rect(0, 0, 100, 100), Color::blackColor());
    v->setWantsLayer(true);
    w->contentView()->addSubview(v);
    auto fade = Transition::transition(TransitionType::kFade);
    fade->setTimingFunction(TimingFunction::kLinear);
    v->layer()->addAnimation(fade, "fade");
    v->setHidden(true);
    advance(128);
    Color mid = Color::fromInt(pixel(*w, 50, 50));
    EXPECT_GT(mid.red(), 0.3);
    EXPECT_LT(mid.red(), 0.7);
    advance(140);
    EXPECT_EQ(pixel(*w, 50, 50), Color::whiteColor().toInt());
}

TEST_F(LayerTest, AnimatedViewFramesMoveSubviewsAlongAndFinishExactly) {
    auto w = makeWindow();
    auto box = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<View>();
    child->setTranslatesAutoresizingMaskIntoConstraints(false);
    box->addSubview(child);
    box->addConstraints(constraintsWithVisualFormat("H:|-10-[c]-10-|", 0, {}, {{"c", child}}));
    box->addConstraints(constraintsWithVisualFormat("V:|-10-[c]-10-|", 0, {}, {{"c", child}}));
    w->contentView()->addSubview(box);
    int completions = 0;
    AnimationContext::runAnimationGroup([&] { box->animator().setFrame(Rect(50, 0, 200, 100)); }, 0.25,
                                        [&] { ++completions; });
    advance(128);
    EXPECT_GT(box->frame().x(), 5);
    EXPECT_LT(box->frame().x(), 45);
    w->layoutIfNeeded();
    EXPECT_NEAR(child->frame().width(), box->frame().width() - 20, 1e-6);
    advance(140);
    EXPECT_EQ(box->frame(), Rect(50, 0, 200, 100));
    w->layoutIfNeeded();
    EXPECT_EQ(child->frame(), Rect(10, 10, 180, 80));
    EXPECT_EQ(completions, 1);
    // Window frames animate the same way.
    w->setFrame(Rect(0, 0, 300, 200), true, true);
    advance(300);
    EXPECT_EQ(w->frame(), Rect(0, 0, 300, 200));
}

// Layers that show nothing draw nothing, which pixels cannot tell; a masking layer keeps what its
// sublayers draw inside it; a faded layer draws its parts at full strength in one faded group.
TEST_F(LayerTest, HiddenAndClearLayersDrawNothingAndMasksHoldSublayersIn) {
    ScopedLayerTransaction t;
    LayerTransaction::setDisableActions(true);
    auto root = Layer::layer();
    root->setFrame({0, 0, 100, 100});
    root->setMasksToBounds(true);
    auto add = [&](const Rect& frame, Color color) {
        auto l = Layer::layer();
        l->setFrame(frame);
        l->setBackgroundColor(color);
        root->addSublayer(l);
        return l;
    };
    add({10, 10, 20, 20}, Color::redColor());
    add({40, 10, 20, 20}, Color::greenColor())->setHidden(true);
    add({70, 10, 20, 20}, Color::blueColor())->setOpacity(0);
    auto faded = add({10, 40, 20, 20}, Color::whiteColor());
    faded->setOpacity(0.5);
    add({80, 80, 40, 40}, Color::blackColor());  // reaches out of the root

    RecordingContext ctx({200, 200});
    root->render(ctx, {0, 0, 100, 100});
    auto fills = ctx.calls(DrawCall::Kind::kFill);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].color, Color::redColor());
    EXPECT_EQ(fills[1].color, Color::whiteColor());
    EXPECT_EQ(fills[1].alpha, 0.5);
    EXPECT_EQ(fills[2].color, Color::blackColor());
    EXPECT_EQ(fills[2].deviceBounds, Rect(80, 80, 20, 20));
    EXPECT_EQ(ctx.saveDepth(), 0);
}

TEST_F(LayerTest, LayersLookAsExpected) {
    auto w = makeWindow(Rect(0, 0, 160, 100));
    w->setBackgroundColor(Color::whiteColor());
    auto card = std::make_shared<View>(Rect(10, 10, 80, 80));
    card->setWantsLayer(true);
    card->layer()->setBackgroundColor(Color::fromRGB255(40, 160, 90));
    card->layer()->setCornerRadius(16);
    card->layer()->setMasksToBounds(true);
    card->layer()->setBorderColor(Color::blackColor());
    card->layer()->setBorderWidth(2);
    // A subview that the rounded corners clip.
    card->addSubview(std::make_shared<Swatch>(Rect(0, 0, 40, 40), Color::fromRGB255(250, 200, 0)));
    w->contentView()->addSubview(card);
    auto faded = std::make_shared<Swatch>(Rect(100, 10, 50, 80), Color::blueColor());
    faded->setAlphaValue(0.5);
    w->contentView()->addSubview(faded);
    Bitmap bm(10, 10);
    {
        GraphicsContext ctx(bm);
        ctx.setFillColor(Color::redColor());
        ctx.fillRect(Rect(0, 0, 5, 10));
    }
    auto pic = Layer::layer();
    pic->setContents(Image::fromBitmap(bm));
    {
        ScopedLayerTransaction t;
        LayerTransaction::setDisableActions(true);
        pic->setFrame(Rect(50, 50, 20, 20));
    }
    card->layer()->addSublayer(pic);
    w->displayIfNeeded();
    // The clipped corner shows the window, not the yellow subview.
    EXPECT_EQ(w->backingBitmap().pixel(11, 11), Color::whiteColor().toInt());
    EXPECT_TRUE(matchesGolden(w->backingBitmap(), HX_PLATFORM_TESTS_DIR "/layer/golden", "layers"));
}

}  // namespace
}  // namespace platform::testing
