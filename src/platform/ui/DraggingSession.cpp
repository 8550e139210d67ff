/*
 * Runs one drag inside the process, from begin through any number of moveTo calls to drop or
 * cancel. begin fills the drag pasteboard, asks the source for its mask and opens a window for the
 * image; each move then goes through updateDestination, which finds the view under the pointer,
 * sends it the entered, updated and exited calls and sets the cursor. Both endings go through end,
 * which sets finished_, and later moveTo, drop and cancel calls return at once. Source and views
 * are held weakly, so they are locked before use.
 */
#include "platform/ui/DraggingSession.h"

#include "platform/ui/DraggingModifiers.h"
#include "platform/ui/KeyCodes.h"

#include <algorithm>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
// Shows the dragged image under the pointer.
class DragImageView : public View {
public:
    DragImageView(std::shared_ptr<Image> image, const Rect& frame) : View(frame), image_(std::move(image)) {}
    void drawRect(const Rect&) override {
        image_->drawInRect(*GraphicsContext::current(), bounds(), ImageScaling::kAxesIndependently, 0.75);
    }

private:
    std::shared_ptr<Image> image_;
};

// Null for a view that takes no drops. Only views that pass this test become destination_, so
// later uses skip the check.
DraggingDestination* destinationOf(View* v) { return dynamic_cast<DraggingDestination*>(v); }
}  // namespace

// Option outranks Control, which outranks Command. A source allowing copy and move (1 | 16 = 17)
// is left with 1 under Option and with 16 under Command, as 17 & 20 = 16.
unsigned narrowDragMaskByModifiers(unsigned sourceMask, uint32_t modifierFlags) {
    unsigned wanted = kDragOperationEvery;
    if (modifierFlags & kModifierOption)
        wanted = kDragOperationCopy;
    else if (modifierFlags & kModifierControl)
        wanted = kDragOperationLink;
    else if (modifierFlags & kModifierCommand)
        wanted = kDragOperationGeneric | kDragOperationMove;
    return sourceMask & wanted;
}

// The remembered answer is the one before masking, so a modifier pressed or released over the same
// view narrows or widens the operation afresh.
unsigned DraggingDestination::draggingUpdated(DraggingSession&) { return enteredOperation_; }

DraggingSession::DraggingSession(std::vector<DraggingItem> items, const std::shared_ptr<DraggingSource>& source,
                                 const std::shared_ptr<View>& sourceView, const Point& screenPoint, int sequenceNumber)
    : items_(std::move(items)), source_(source), sourceView_(sourceView), screen_(screenPoint), sequence_(sequenceNumber) {}

// Covers a session destroyed before end has closed the window.
DraggingSession::~DraggingSession() {
    if (imageWindow_) imageWindow_->close();
}

Pasteboard& DraggingSession::draggingPasteboard() const { return Pasteboard::withName(kPasteboardNameDrag); }

Point DraggingSession::draggingLocation() const {
    auto w = draggingDestinationWindow();
    return w ? w->convertPointFromScreen(screen_) : screen_;
}

std::shared_ptr<Image> DraggingSession::draggedImage() const {
    for (auto& i : items_)
        if (i.image) return i.image;
    return nullptr;
}

void DraggingSession::begin() {
    Pasteboard& pb = draggingPasteboard();
    pb.clearContents();
    for (auto& item : items_)
        for (auto& [type, data] : item.contents) pb.setData(data, type);
    if (auto s = draggingSource()) {
        sourceMask_ = s->sourceOperationMaskForDraggingContext(*this, DraggingContext::kWithinApplication);
        s->draggingSessionWillBeginAtPoint(*this, screen_);
    }
    auto view = sourceView();
    for (auto& item : items_) {
        // The first item with an image gets the only window; a live source view is needed to place
        // it on the screen.
        if (!item.image || !view) continue;
        Rect f = item.draggingFrame;
        Point corner = view->convertPointToScreen(f.origin);
        // The corner's distance from the pointer is kept for the whole drag: a corner at (90, 190)
        // with the pointer at (100, 200) gives (-10, -10), and moveTo adds that to each new point.
        imageOffset_ = corner - screen_;
        imageWindow_ = Window::create(Rect(corner, f.size.width > 0 ? f.size : item.image->size()), kWindowStyleBorderless);
        imageWindow_->setLevel(kPopUpMenuWindowLevel);
        imageWindow_->setBackgroundColor(Color::clearColor());
        imageWindow_->setContentView(std::make_shared<DragImageView>(item.image, Rect({0, 0}, imageWindow_->frame().size)));
        imageWindow_->orderFront();
        break;
    }
    updateDestination();
}

void DraggingSession::moveTo(const Point& screen) {
    if (finished_) return;
    screen_ = screen;
    if (imageWindow_) imageWindow_->setFrameOrigin(screen + imageOffset_);
    if (auto s = draggingSource()) s->draggingSessionMovedToPoint(*this, screen);
    updateDestination();
}

void DraggingSession::updateDestination() {
    // The modifiers held now narrow what the source allows, unless the source keeps its mask.
    unsigned mask = sourceMask_;
    const Event* event = Application::shared().currentEvent();
    auto* keys = dynamic_cast<DraggingModifierKeys*>(draggingSource().get());
    if (event && !(keys && keys->ignoreModifierKeysForDraggingSession(*this)))
        mask = narrowDragMaskByModifiers(sourceMask_, event->modifierFlags);
    // The frontmost window under the pointer (not the image itself) and, in it, the deepest view that
    // takes drops of a type on the pasteboard.
    std::shared_ptr<Window> window;
    for (auto& w : Application::shared().orderedWindows()) {
        if (w.get() == imageWindow_.get() || !w->isVisible()) continue;
        if (w->frame().contains(screen_)) {
            window = w;
            break;
        }
    }
    std::shared_ptr<View> target;
    if (window && window->contentView()) {
        auto types = draggingPasteboard().types();
        // Climbs from the hit view through its superviews, so a plain view inside a drop area
        // still leads to that area. Windows further back are not tried.
        for (auto v = window->contentView()->hitTest(window->convertPointFromScreen(screen_)); v; v = v->superview()) {
            if (!destinationOf(v.get())) continue;
            bool accepts = std::any_of(v->registeredDraggedTypes().begin(), v->registeredDraggedTypes().end(),
                                       [&](const std::string& t) { return std::find(types.begin(), types.end(), t) != types.end(); });
            if (accepts) {
                target = v;
                break;
            }
        }
    }
    auto current = destination_.lock();
    if (current != target) {
        if (current) destinationOf(current.get())->draggingExited(*this);
        // Stored before draggingEntered runs, so that draggingLocation already answers in the new
        // window's coordinates; the old view was told of its exit while the old window was still
        // set.
        destination_ = target;
        destinationWindow_ = window;
        operation_ = kDragOperationNone;
        if (target) {
            auto* d = destinationOf(target.get());
            d->enteredOperation_ = d->draggingEntered(*this);
            operation_ = d->enteredOperation_ & mask;
        }
    } else if (target) {
        destinationWindow_ = window;
        operation_ = destinationOf(target.get())->draggingUpdated(*this) & mask;
    }
    // A refusing target shows the not-allowed cursor, no target the closed hand. Copy shows only
    // without move, so 1 gives the copy cursor and 17 the closed hand.
    Cursor c = operation_ == kDragOperationNone ? (target ? Cursor::kOperationNotAllowed : Cursor::kClosedHand)
               : (operation_ & kDragOperationCopy) && !(operation_ & kDragOperationMove) ? Cursor::kDragCopy
               : (operation_ == kDragOperationLink) ? Cursor::kDragLink
                                                     : Cursor::kClosedHand;
    Application::shared().backend().setCursor(c);
}

void DraggingSession::drop(const Point& screen) {
    if (finished_) return;
    // Brings destination and operation up to date for the release point before they are used.
    moveTo(screen);
    auto target = destination_.lock();
    unsigned op = kDragOperationNone;
    if (target && operation_ != kDragOperationNone) {
        auto* d = destinationOf(target.get());
        if (d->prepareForDragOperation(*this) && d->performDragOperation(*this)) {
            op = operation_;
            d->concludeDragOperation(*this);
        }
    }
    end(op);
}

void DraggingSession::cancel() {
    if (finished_) return;
    if (auto target = destination_.lock()) destinationOf(target.get())->draggingExited(*this);
    // Forgotten here so that end does not also send draggingEnded to a view already told of the
    // exit.
    destination_.reset();
    end(kDragOperationNone);
}

void DraggingSession::end(unsigned operation) {
    // Set before the callbacks below, so one that calls moveTo, drop or cancel again has no
    // effect.
    finished_ = true;
    operation_ = operation;
    if (auto target = destination_.lock()) destinationOf(target.get())->draggingEnded(*this);
    if (imageWindow_) {
        imageWindow_->close();
        imageWindow_.reset();
    }
    Application::shared().backend().setCursor(Cursor::kArrow);
    if (auto s = draggingSource()) s->draggingSessionEndedAtPoint(*this, screen_, operation);
}

}  // namespace platform
