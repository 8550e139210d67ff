#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/OrderingMode.h"
#include "platform/ui/Responder.h"
#include "platform/ui/WindowDelegate.h"

namespace platform {

class View;
class Menu;
class NativeWindow;

enum WindowStyleMask : unsigned {
    kWindowStyleBorderless = 0,
    kWindowStyleTitled = 1u << 0,
    kWindowStyleClosable = 1u << 1,
    kWindowStyleMiniaturizable = 1u << 2,
    kWindowStyleResizable = 1u << 3,
    kWindowStyleUtilityWindow = 1u << 4,
    kWindowStyleNonactivatingPanel = 1u << 7,
    kWindowStyleFullScreen = 1u << 14,
    kWindowStyleFullSizeContentView = 1u << 15,
};

// Window levels: windows of a higher level stay in front of those of a lower one.
enum WindowLevel : int {
    kNormalWindowLevel = 0,
    kFloatingWindowLevel = 3,
    kModalPanelWindowLevel = 8,
    kMainMenuWindowLevel = 24,
    kStatusWindowLevel = 25,
    kPopUpMenuWindowLevel = 101,
    kScreenSaverWindowLevel = 1000,
};

// A top-level window with one content view. It routes events to its views (mouse events to the view
// under the pointer or the one that took the press, keys to the first responder), reports tracking
// areas and cursor rects, and renders its dirty rects into an off-screen bitmap that the backend shows.
// The frame is the content area in screen coordinates; the window system adds any decorations.
class Window : public Responder {
    HX_OBJECT(Responder)

    // Windows exist only as shared objects: make them with create.
    static std::shared_ptr<Window> create(const Rect& contentRect, unsigned styleMask = kWindowStyleTitled |
                                                                                      kWindowStyleClosable |
                                                                                      kWindowStyleResizable);
    ~Window() override;

    int windowNumber() const { return number_; }
    unsigned styleMask() const { return styleMask_; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const Color& backgroundColor() const { return background_; }
    void setBackgroundColor(const Color& c);

    // Geometry, in screen coordinates.
    const Rect& frame() const { return frame_; }
    void setFrame(const Rect& frame);
    // Animated: the frame moves over the current transaction's duration (0.25 s by default).
    void setFrame(const Rect& frame, bool display, bool animate);
    void setFrameOrigin(const Point& origin);
    void setContentSize(const Size& size) { setFrame({frame_.origin, size}); }
    Point convertPointToScreen(const Point& p) const { return p + frame_.origin; }
    Point convertPointFromScreen(const Point& p) const { return p - frame_.origin; }
    Rect convertRectToScreen(const Rect& r) const { return r.offsetBy(frame_.x(), frame_.y()); }
    Rect convertRectFromScreen(const Rect& r) const { return r.offsetBy(-frame_.x(), -frame_.y()); }
    // The pointer in window coordinates.
    Point mouseLocationOutsideOfEventStream() const;

    std::shared_ptr<View> contentView() const { return contentView_; }
    void setContentView(const std::shared_ptr<View>& view);

    // Ordering and visibility.
    int level() const { return level_; }
    void setLevel(int level);
    bool isVisible() const { return visible_; }
    void orderFront();
    void orderFrontRegardless() { orderFront(); }
    void orderBack();
    void orderOut();
    void makeKeyAndOrderFront();
    void makeKeyWindow();
    void makeMainWindow();
    bool isKeyWindow() const;
    bool isMainWindow() const;
    // Borderless windows do not become key; panels do not become main.
    virtual bool canBecomeKeyWindow() const;
    virtual bool canBecomeMainWindow() const;
    virtual void becomeKeyWindow();
    virtual void resignKeyWindow();
    virtual void becomeMainWindow();
    virtual void resignMainWindow();

    // Closing: performClose asks the delegate first; close does not.
    void performClose();
    void close();
    bool isClosed() const { return closed_; }

    // Child windows are ordered just above their parent, move with it, and leave the screen with it.
    void addChildWindow(const std::shared_ptr<Window>& child, WindowOrderingMode mode = WindowOrderingMode::kAbove);
    void removeChildWindow(const std::shared_ptr<Window>& child);
    std::vector<std::shared_ptr<Window>> childWindows() const;
    std::shared_ptr<Window> parentWindow() const { return parent_.lock(); }

    void setDelegate(const std::shared_ptr<WindowDelegate>& d) { delegate_ = d; }
    std::shared_ptr<WindowDelegate> delegate() const { return delegate_.lock(); }

    // Responders.
    std::shared_ptr<Responder> firstResponder() const;
    // Whether the responder is the first responder, without taking a reference to it (every frame a
    // layout pass sets asks).
    bool isFirstResponder(const Responder* responder) const;
    // False when the current responder refuses to resign or the new one refuses; null makes the window
    // itself first responder.
    bool makeFirstResponder(const std::shared_ptr<Responder>& responder);
    // Tab and Shift-Tab: the next (previous) view in tree order that takes the focus, wrapping around.
    void selectNextKeyView();
    void selectPreviousKeyView();
    bool acceptsMouseMovedEvents() const { return acceptsMouseMoved_; }
    void setAcceptsMouseMovedEvents(bool on) { changeProperty("acceptsMouseMovedEvents", acceptsMouseMoved_, on); }

    // The entry for every event of this window, real or injected.
    virtual void sendEvent(const Event& event);
    // Keys nobody in the chain took: the views' key equivalents (default buttons), then the menus.
    void keyDown(const Event& event) override;
    bool performKeyEquivalent(const Event& event);
    // A clipboard key offered along the responder chain (Responder::performEditCommand); true when
    // some responder took it.
    bool performEditKey(const Event& event);
    // Forgets a press whose release went elsewhere (a menu or a drag took it).
    void resetMouseState();

    // The window's menu bar (its key equivalents answer before the application's main menu).
    std::shared_ptr<Menu> menu() const { return menu_; }
    void setMenu(const std::shared_ptr<Menu>& menu) { menu_ = menu; }
    // Whether the window takes clicks and keys while another window runs modally.
    bool worksWhenModal() const { return worksWhenModal_; }
    void setWorksWhenModal(bool on) { changeProperty("worksWhenModal", worksWhenModal_, on); }

    // Display.
    void invalidateRect(const Rect& rectInWindow);
    // A view needs layout: lay out before the next display.
    void setViewsNeedLayout() { scheduleDisplay(); }
    void layoutIfNeeded();
    const std::vector<Rect>& dirtyRects() const { return dirty_; }
    bool viewsNeedDisplay() const { return !dirty_.empty(); }
    void displayIfNeeded();
    void display();
    // The rendered content, in device pixels: the window's size in points times its backing scale
    // factor, rounded up (one to one at scale 1).
    const Bitmap& backingBitmap() const { return *backing_; }
    // Device pixels per point of the screen the window is on (its backing bitmap's density).
    double backingScaleFactor() const { return scale_; }
    // Window coordinates (points) to the backing bitmap's pixels and back; a rect to the pixels it
    // touches, rounded out.
    Rect convertRectToBacking(const Rect& r) const;
    Rect convertRectFromBacking(const Rect& r) const;
    Point convertPointToBacking(const Point& p) const { return {p.x * scale_, p.y * scale_}; }
    Point convertPointFromBacking(const Point& p) const { return {p.x / scale_, p.y / scale_}; }
    // The screen's scale changed (a move to another screen, new screen parameters): the backing is
    // made again at the new density and drawn whole.
    void updateBackingScaleFactor();
    // Inside a display pass: the dirty rects being drawn, in window coordinates.
    const std::vector<Rect>& rectsBeingDrawn() const { return drawing_; }
    int displayCount() const { return displayCount_; }

    // Cursor rects are rebuilt at the next mouse movement.
    void invalidateCursorRectsForView(View* view);
    void resetCursorRects();
    // Re-checks tracking areas against the last pointer position (after views moved).
    void updateTrackingAreasState();

    // Size limits of the content: every frame change keeps the size within them.
    const Size& minSize() const { return minSize_; }
    void setMinSize(const Size& size);
    const Size& maxSize() const { return maxSize_; }
    void setMaxSize(const Size& size);
    // Zoom toggles between the user's frame and the screen's visible frame; under a window manager it
    // maximises and restores the window through it (which fits it to the work area).
    void zoom();
    bool isZoomed() const;
    bool zoomsThroughWindowSystem() const;
    // A press under way that drags starts the window manager's move (edges 0) or resize by those
    // edges, where one runs; false where the program moves or resizes the window itself.
    bool beginWindowManagerDrag(unsigned edges, const Point& pressOnScreen);
    // The window that opened this one (a dialog's or a pop-up's owner): the window system keeps it
    // above its owner. None: the main window at the time it is shown.
    void setOwnerWindow(const std::shared_ptr<Window>& owner) { owner_ = owner; }
    std::shared_ptr<Window> ownerWindow() const;
    // Iconifies the window through the window system (headless: nothing happens).
    void miniaturize();
    // Full screen covers the whole screen; toggling again restores the frame before it.
    void toggleFullScreen();
    bool isFullScreen() const { return (styleMask_ & kWindowStyleFullScreen) != 0; }
    // A user resize in progress (the window system's or a resize grip's): views are told at the start
    // and the end; the delegate too.
    bool inLiveResize() const { return liveResize_; }
    void beginLiveResize();
    void endLiveResize();
    // Panels that leave the screen while the application is inactive and come back when it is active.
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
    void setHidesOnDeactivate(bool on) { changeProperty("hidesOnDeactivate", hidesOnDeactivate_, on); }

    // Sheets: a window attached to the top of this one, which takes no clicks or keys until the sheet
    // ends; the handler gets the code given to endSheet.
    void beginSheet(const std::shared_ptr<Window>& sheet, std::function<void(int)> handler = {});
    void endSheet(const std::shared_ptr<Window>& sheet, int returnCode = -1000);  // kModalResponseStop
    std::shared_ptr<Window> attachedSheet() const { return sheet_; }
    std::shared_ptr<Window> sheetParent() const { return sheetParent_.lock(); }
    bool isSheet() const { return !sheetParent_.expired(); }

    // Internal, for the views and the application.
    void viewWillLeaveWindow(View* view);
    void viewGeometryChanged();
    NativeWindow* nativeWindow() const { return native_.get(); }
    void nativeFrameChanged(const Rect& frame);

protected:
    Window(const Rect& contentRect, unsigned styleMask);
    void finishCreation();
    // Whether a click on `hit` in this inactive window makes it key.
    virtual bool becomesKeyOnClick(const View* hit) const { (void)hit; return true; }

private:
    void selectKeyView(bool forward);
    void scheduleDisplay();
    void invalidateTranslucentWindowsAbove(const Rect& area);
    void drawView(View& view, const AffineTransform& superviewToWindow, const Rect& clip);
    // The largest opaque part, of an area over `least`, of the views under `view`.
    Rect opaqueCover(View& view, const AffineTransform& superviewToWindow, const Rect& clip, double least);
    void trackMouse(const Event& event, bool buttonsUp);
    void updateCursor(const Point& p);
    void exitAllTrackingAreas(const Event& event);
    void resizeBacking();

    int number_;
    unsigned styleMask_;
    std::string title_;
    Color background_ = Color::fromRGB255(236, 236, 236);
    Rect frame_;
    int level_ = kNormalWindowLevel;
    bool visible_ = false;
    bool closed_ = false;
    std::shared_ptr<View> contentView_;
    std::weak_ptr<Responder> firstResponder_;
    std::weak_ptr<View> mouseDownView_;
    unsigned buttonsDown_ = 0;
    Point lastMouse_{-1e9, -1e9};
    bool mouseInside_ = false;
    bool acceptsMouseMoved_ = false;
    bool cursorRectsValid_ = false;
    bool trackingDirty_ = false;
    std::optional<Cursor> cursor_;
    std::weak_ptr<Window> parent_;
    std::weak_ptr<Window> owner_;
    std::vector<std::weak_ptr<Window>> children_;
    std::weak_ptr<WindowDelegate> delegate_;
    std::unique_ptr<Bitmap> backing_;
    double scale_ = 1;
    std::vector<Rect> dirty_;
    std::vector<Rect> drawing_;
    bool displayScheduled_ = false;
    int displayCount_ = 0;
    std::unique_ptr<NativeWindow> native_;
    std::shared_ptr<Menu> menu_;
    bool worksWhenModal_ = false;
    Size minSize_{1, 1};
    Size maxSize_{1e7, 1e7};
    std::optional<Rect> userFrame_;        // the frame before zooming
    std::optional<Rect> beforeFullScreen_;
    bool liveResize_ = false;
    bool hidesOnDeactivate_ = false;
    std::shared_ptr<Window> sheet_;
    std::weak_ptr<Window> sheetParent_;
    std::function<void(int)> sheetHandler_;
};

}  // namespace platform
