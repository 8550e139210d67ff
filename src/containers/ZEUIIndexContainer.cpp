/*
 * Lays out a row of views through the inherited container and, on each timer tick, swaps the last
 * visible view for the hidden one after it. The order of the subviews is the queue: timerFunction
 * picks the pair and starts two push transitions, and changeViewOrder finishes the swap when the
 * outgoing one stops. Two weak references hold the pair between those calls, so a view that goes
 * away in between simply cancels the step. flashLayout completes a pending swap before it lays
 * out.
 */
#include "containers/ZEUIIndexContainer.h"

#include "platform/RunLoop.h"
#include "platform/layer/Animation.h"
#include "platform/layer/Layer.h"
#include "platform/layer/Transition.h"
#include "platform/object/Class.h"
#include "platform/object/ValueCoding.h"
#include "widgets/ZEWidgetServices.h"

namespace containers {

HX_CLASS(ZEUIIndexContainer) {
    c.declare({
        property("baseWidth", &ZEUIIndexContainer::baseWidth),
        property("spaceWidth", &ZEUIIndexContainer::spaceWidth),
        property("spaceType", &ZEUIIndexContainer::spaceType),
        property("flexibleWidth", &ZEUIIndexContainer::flexibleWidth),
        property("rollTime", &ZEUIIndexContainer::rollTime),
        property("subViewWidth", &ZEUIIndexContainer::subViewWidth),
        method("timerFunction", &ZEUIIndexContainer::timerFunction),
        method("changeViewOrder", &ZEUIIndexContainer::changeViewOrder),
    });
}

void ZEUIIndexContainer::constructLayoutParameter() {
    layoutParameter.setObject(float(flexibleWidth), "FlexibleWidth");
    layoutParameter.setObject(float(spaceWidth), "SpaceWidth");
    layoutParameter.setObject(spaceType, "SpaceType");
    layoutParameter.setObject("XTableView", "LayoutType");
    layoutParameter.setObject(stopSubViewRequest_, "NoLayoutViewHiddenStatus");
    platform::Value::Array widths;
    // A token without a leading number becomes 0, since strtod reports no error: "300 abc" gives
    // the widths 300 and 0.
    for (const std::string& w : platform::coding::separatedByString(subViewWidth.value_or(""), " "))
        widths.emplace_back(float(std::strtod(w.c_str(), nullptr)));
    layoutParameter.setObject(std::move(widths), "ViewWidths");
}

void ZEUIIndexContainer::onInitialize() {
    ZEUIContainer::onInitialize();
    auto self = std::static_pointer_cast<widgets::ZEUIView>(shared_from_this());
    if (auto* timer = widgets::ZEWidgetTimer::instance()) timer->addObjectCallback(self, rollTime);
    // Held weakly so that the pending call does not keep a removed container alive for the delay.
    std::weak_ptr<ZEUIIndexContainer> weak = std::static_pointer_cast<ZEUIIndexContainer>(self);
    platform::RunLoop::main().after(kHideDelayMs, [weak] {
        if (auto c = weak.lock()) c->hideTablesThatDoNotFit();
    });
}

void ZEUIIndexContainer::hideTablesThatDoNotFit() {
    stopSubViewRequest_ = true;
    layoutParameter.setObject(true, "NoLayoutViewHiddenStatus");
    forceLayout();
}

void ZEUIIndexContainer::timerFunction() {
    if (isHidden() || !isVisible() || subviews().size() < 2) return;
    lastShowView_.reset();
    nextToLastShowView_.reset();
    const auto& views = subviews();
    // With A and B visible and C and D hidden, i = 1 picks B and C. The finished step leaves A C D
    // B, so the next one brings in D. If no visible view is followed by a hidden one, nothing
    // rolls.
    for (size_t i = 0; i + 1 < views.size(); ++i)
        if (!views[i]->isHidden() && views[i + 1]->isHidden()) {
            lastShowView_ = views[i];
            nextToLastShowView_ = views[i + 1];
            break;
        }
    auto last = lastShowView_.lock();
    auto next = nextToLastShowView_.lock();
    if (!last || !next) return;
    // Opens the step: changeViewOrder does nothing while this flag is true.
    stopAnimation_ = false;
    next->setHidden(false);
    auto in = platform::Transition::transition(platform::TransitionType::kPush, platform::TransitionSubtype::kFromTop);
    in->setDuration(kTransitionSeconds);
    if (auto layer = next->layer()) layer->addAnimation(in, "show_animation");
    auto out = platform::Transition::transition(platform::TransitionType::kPush, platform::TransitionSubtype::kFromTop);
    out->setDuration(kTransitionSeconds);
    std::weak_ptr<ZEUIIndexContainer> weak = std::static_pointer_cast<ZEUIIndexContainer>(shared_from_this());
    out->setStopHandler([weak](platform::Animation&, bool) {
        if (auto c = weak.lock()) c->changeViewOrder();
    });
    if (auto layer = last->layer())
        layer->addAnimation(out, "hidden_animation");
    else
        changeViewOrder();  // without a layer no transition ends to finish the step
}

void ZEUIIndexContainer::changeViewOrder() {
    auto last = lastShowView_.lock();
    auto next = nextToLastShowView_.lock();
    // The flag and the empty references make a second call for the same step harmless, which
    // flashLayout relies on.
    if (stopAnimation_ || !last || !next) return;
    last->setHidden(true);
    next->setHidden(false);
    // Back to the end of the queue; adding moves it without taking it off the page.
    addSubview(last);
    lastShowView_.reset();
    nextToLastShowView_.reset();
    stopAnimation_ = true;
}

void ZEUIIndexContainer::flashLayout() {
    auto last = lastShowView_.lock();
    auto next = nextToLastShowView_.lock();
    // Removing the animations may already run the stop handler and finish the step; the direct
    // call then finds no pair and returns. Both ways the order is settled before the base lays
    // out.
    if (last && next) {
        if (auto l = last->layer()) l->removeAllAnimations();
        if (auto l = next->layer()) l->removeAllAnimations();
        changeViewOrder();
    }
    ZEUIContainer::flashLayout();
}

}  // namespace containers
