// Row drags over the data list: as the drag's source it marks the target row while the pointer moves
// and moves the rows where the drag ends; as a drop target it marks the row under the pointer and, when
// the drag ends, moves (its own rows) or copies (another X-view's rows) through the update statements.
#include "platform/AppLog.h"
#include "platform/ui/DraggingSession.h"
#include "xviews/XListView.h"

namespace xviews {

using platform::DraggingSession;

unsigned XListView::sourceOperationMaskForDraggingContext(DraggingSession&,
                                                          platform::DraggingContext context) {
    return context == platform::DraggingContext::kOutsideApplication  ? platform::kDragOperationCopy
           : context == platform::DraggingContext::kWithinApplication ? platform::kDragOperationMove
                                                                      : platform::kDragOperationNone;
}

void XListView::draggingSessionWillBeginAtPoint(DraggingSession&, const platform::Point& screenPoint) {
    HXLOG("2:draggingSession:(NSDraggingSession *)session willBeginAtPoint:(NSPoint)screenPoint");
    setMovingRowAtPoint(screenPoint, true);
}

void XListView::draggingSessionMovedToPoint(DraggingSession&, const platform::Point& screenPoint) {
    HXLOG("3:draggingSession:(NSDraggingSession *)session movedToPoint:(NSPoint)screenPoint");
    setMovingRowAtPoint(screenPoint, true);
}

void XListView::draggingSessionEndedAtPoint(DraggingSession&, const platform::Point&, unsigned) {
    HXLOG(
        "4:draggingSession:(NSDraggingSession *)session endedAtPoint:(NSPoint)screenPoint "
        "operation:(NSDragOperation)operation");
    // A drop on the list itself has moved the rows already and cleared the target: nothing is sent twice.
    performMoveToPoint();
}

bool XListView::ignoreModifierKeysForDraggingSession(DraggingSession&) {
    HXLOG("5:ignoreModifierKeysForDraggingSession:(NSDraggingSession *)session");
    return true;
}

namespace {
bool fromXView(DraggingSession& session) {
    return dynamic_cast<xbase::XView*>(session.sourceView().get()) != nullptr;
}
}  // namespace

unsigned XListView::draggingEntered(DraggingSession& session) {
    HXLOG("dddddddddddddddd-1");
    if (!fromXView(session)) return platform::kDragOperationNone;
    setMovingRowAtPoint(session.screenLocation(), false);
    return platform::kDragOperationCopy;
}

unsigned XListView::draggingUpdated(DraggingSession& session) {
    HXLOG("dddddddddddddddd-4");
    HXLOG("14:(NSDragOperation)draggingUpdated:(id <NSDraggingInfo>)sender");
    setMovingRowAtPoint(session.screenLocation(), false);
    return session.sourceView().get() == this ? platform::kDragOperationMove : platform::kDragOperationCopy;
}

void XListView::draggingExited(DraggingSession&) {
    HXLOG("dddddddddddddddd-3");
    HXLOG("13:(void)draggingExited:(id<NSDraggingInfo>)sender");
    movingRow_ = -1;
    redraw();
}

bool XListView::prepareForDragOperation(DraggingSession&) {
    HXLOG("dddddddddddddddd-5");
    return true;
}

bool XListView::performDragOperation(DraggingSession&) {
    HXLOG("dddddddddddddddd-6");
    return true;
}

void XListView::draggingEnded(DraggingSession& session) {
    HXLOG("dddddddddddddddd-2");
    dropFromSource(session.sourceView(), session.screenLocation());
}

}  // namespace xviews
