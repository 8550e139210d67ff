#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Event.h"

namespace platform {

class Image;
class Pasteboard;
class View;
class Window;
class DraggingSession;

enum DragOperation : unsigned {
    kDragOperationNone = 0,
    kDragOperationCopy = 1,
    kDragOperationLink = 2,
    kDragOperationGeneric = 4,
    kDragOperationPrivate = 8,
    kDragOperationMove = 16,
    kDragOperationDelete = 32,
    kDragOperationEvery = 0xFFFFFFFFu,
};

enum class DraggingContext { kOutsideApplication = 0, kWithinApplication = 1 };

// What a drag carries: pasteboard data by type, and the image shown under the pointer at a frame in
// the source view's coordinates.
struct DraggingItem {
    std::map<std::string, std::string> contents;
    Rect draggingFrame;
    std::shared_ptr<Image> image;
};

// The view a drag starts from.
class DraggingSource {
public:
    virtual ~DraggingSource() = default;
    virtual unsigned sourceOperationMaskForDraggingContext(DraggingSession&, DraggingContext context) {
        return context == DraggingContext::kWithinApplication ? kDragOperationEvery : kDragOperationNone;
    }
    virtual void draggingSessionWillBeginAtPoint(DraggingSession&, const Point& screenPoint) { (void)screenPoint; }
    virtual void draggingSessionMovedToPoint(DraggingSession&, const Point& screenPoint) { (void)screenPoint; }
    virtual void draggingSessionEndedAtPoint(DraggingSession&, const Point& screenPoint, unsigned operation) {
        (void)screenPoint;
        (void)operation;
    }
};

// A view that takes drops: it must also register the pasteboard types it accepts
// (View::registerForDraggedTypes). The session is the dragging information.
class DraggingDestination {
public:
    virtual ~DraggingDestination() = default;
    virtual unsigned draggingEntered(DraggingSession&) { return kDragOperationNone; }
    // By default the answer of draggingEntered holds while the pointer moves.
    virtual unsigned draggingUpdated(DraggingSession& info);
    virtual void draggingExited(DraggingSession&) {}
    virtual bool prepareForDragOperation(DraggingSession&) { return true; }
    virtual bool performDragOperation(DraggingSession&) { return false; }
    virtual void concludeDragOperation(DraggingSession&) {}
    virtual void draggingEnded(DraggingSession&) {}

private:
    friend class DraggingSession;
    unsigned enteredOperation_ = kDragOperationNone;
};

// A drag in progress inside the process, across its windows. Started by View::beginDraggingSession
// from a mouse-down or mouse-dragged handler; the application feeds it every mouse event until the
// button goes up (drop) or Escape is pressed (cancel).
class DraggingSession {
public:
    DraggingSession(std::vector<DraggingItem> items, const std::shared_ptr<DraggingSource>& source,
                    const std::shared_ptr<View>& sourceView, const Point& screenPoint, int sequenceNumber);
    ~DraggingSession();

    // Dragging information, for destinations.
    Pasteboard& draggingPasteboard() const;
    // The pointer in the destination window's coordinates.
    Point draggingLocation() const;
    Point screenLocation() const { return screen_; }
    std::shared_ptr<Window> draggingDestinationWindow() const { return destinationWindow_.lock(); }
    unsigned draggingSourceOperationMask() const { return sourceMask_; }
    std::shared_ptr<DraggingSource> draggingSource() const { return source_.lock(); }
    std::shared_ptr<View> sourceView() const { return sourceView_.lock(); }
    std::shared_ptr<Image> draggedImage() const;
    int draggingSequenceNumber() const { return sequence_; }
    const std::vector<DraggingItem>& items() const { return items_; }
    // The operation the current destination agreed to.
    unsigned currentOperation() const { return operation_; }

    // Internal, for the application.
    void begin();
    void moveTo(const Point& screen);
    void drop(const Point& screen);
    void cancel();
    bool isFinished() const { return finished_; }
    const Window* imageWindow() const { return imageWindow_.get(); }

private:
    void updateDestination();
    void end(unsigned operation);

    std::vector<DraggingItem> items_;
    std::weak_ptr<DraggingSource> source_;
    std::weak_ptr<View> sourceView_;
    std::weak_ptr<View> destination_;
    std::weak_ptr<Window> destinationWindow_;
    Point screen_;
    Point imageOffset_;
    unsigned sourceMask_ = kDragOperationEvery;
    unsigned operation_ = kDragOperationNone;
    int sequence_;
    bool finished_ = false;
    std::shared_ptr<Window> imageWindow_;
};

}  // namespace platform
