// Wheel and trackpad on the list body.
#include "list/ListPointTests.h"
#include "list/ZEUIListView.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"

namespace list {

// Gathers the event and the present scroll state and leaves the decision to wheel_, so one event
// gives at most one scroll or zoom. Scrolls go through didScrollKnob, which limits the position,
// moves the knob and asks for rows when needed. With allowscroll off, the base class gets the
// event instead.
void ZEUIListView::scrollWheel(const platform::Event& e) {
    if (!allowscroll) {
        ZEUIView::scrollWheel(e);
        return;
    }
    ZEListWheel::Input in;
    in.time = e.timestamp;
    in.precise = e.hasPreciseScrollingDeltas;
    // Precise devices are read through the scrollingDelta values, others through the plain deltas;
    // in.precise tells wheel_ which of the two it got.
    in.dx = e.hasPreciseScrollingDeltas ? e.scrollingDeltaX : e.deltaX;
    in.dy = e.hasPreciseScrollingDeltas ? e.scrollingDeltaY : e.deltaY;
    in.momentum = e.momentumPhase != platform::kEventPhaseNone;
    in.lineStepping = linestepping || (type && type->isGroupColumn());
    // The zoom key: Command, which is Ctrl on this desktop.
    in.zooming = canZoom() && commandHeld(e);
    in.rowheight = double(rowheight());
    ZEListWheel::Limits at;
    at.horizontalHidden = horizontalScroller_->hidden;
    at.verticalHidden = verticalScroller_->hidden;
    // Ranges are zero or positive, while the offsets run from 0 down to minus the range.
    const auto [hRange, vRange] = getScrollerRange();
    at.offsetX = headerOwner_->offsetX();
    at.horizontalRange = hRange;
    at.offsetY = offsetY_;
    at.verticalRange = vRange;
    const ZEListWheel::Action a = wheel_.step(in, at);
    switch (a.kind) {
        case ZEListWheel::Kind::kHorizontal:
            didScrollKnob(horizontalScroller_.get(), a.position);
            break;
        case ZEListWheel::Kind::kVertical:
            didScrollKnob(verticalScroller_.get(), a.position);
            break;
        case ZEListWheel::Kind::kZoom:
            zoom(a.zoom);
            break;
        case ZEListWheel::Kind::kNone:
            break;
    }
}

}  // namespace list
