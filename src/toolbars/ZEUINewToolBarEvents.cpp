// Pointer, keys, scrolling and dragging of the toolbar.
#include <cmath>
#include <cstdio>

#include "data/ZEDataSetDelegate.h"
#include "page/ZEUIPage.h"
#include "platform/Text.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "toolbars/ZEUINewToolBarView.h"
#include "widgets/ZEMenu.h"

namespace toolbars {

using Text = std::optional<std::string>;

using controls::ZEUILayerForButton;
using platform::Event;
using platform::Point;
using platform::Rect;

namespace {

// A button without a type is not a check button. Check buttons toggle on a click and keep their
// state when another button is selected.
bool isCheck(const ZEUILayerForButton& b) {
    return b.buttonType && platform::asciiEqualsIgnoreCase(*b.buttonType, "check");
}

// Left and top edges count as inside, right and bottom do not, so a point on the border of two
// touching buttons hits just one.
bool contains(const Rect& r, Point p) {
    return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.width &&
           p.y < r.origin.y + r.size.height;
}

Point minus(Point p, Point o) {
    return {p.x - o.x, p.y - o.y};
}

// Every item of the menu and its submenus names the button whose menu it is.
}  // namespace

Point ZEUINewToolBarView::viewPoint(Point windowPoint) const {
    return convertPointFromView(windowPoint, nullptr);
}

// Finds the visible button under a window point, or null. Function buttons are tested first, so
// they win where they overlap the normal ones. Button frames are relative to their parent layer,
// so the parent's origin is subtracted: with the normal parent scrolled to x = -50, a pointer at
// view x = 30 is tested at 80.
ButtonRef ZEUINewToolBarView::pointOnLayer(Point windowPoint) const {
    const Point p = viewPoint(windowPoint);
    auto fparent = functionButtonParent();
    if (fparent && !fparent->isHidden() && !fparent->sublayers().empty()) {
        const Point q = minus(p, fparent->frame().origin);
        for (const auto& b : functionButtons())
            if (!b->isHidden() && contains(b->frame(), q)) return b;
    }
    auto parent = normalButtonParent();
    if (!parent) return nullptr;
    const Point q = minus(p, parent->frame().origin);
    for (const auto& b : normaleButtons())
        if (!b->isHidden() && contains(b->frame(), q)) return b;
    return nullptr;
}

namespace {

// The point in the button's own coordinates.
Point inButton(const ZEUILayerForButton& b, Point viewPoint) {
    // whichRect is asked with points measured from the button's own corner, so both the parent's
    // origin and the button's origin come off. A button without a parent layer loses just its own
    // origin.
    Point q = viewPoint;
    if (auto parent = b.superlayer()) q = minus(q, parent->frame().origin);
    return minus(q, b.frame().origin);
}

}  // namespace

void ZEUINewToolBarView::mouseDown(const Event& e) {
    auto hit = pointOnLayer(e.locationInWindow);
    // Disabled buttons and those in state 4 give no press feedback, and mouseUp ignores them by
    // the same test.
    if (hit && hit->isEnabled() && hit->buttonState() != 4) {
        const Point q = inButton(*hit, viewPoint(e.locationInWindow));
        // A press on the close mark does not make the whole button look pressed.
        if (!hit->whichRect(std::string("close"), q)) hit->setMouseState(1);
    }
}

// Completes a click: it settles the selection first, then lets doButtonClick act on it. That order
// matters, because doButtonClick runs the script of a button with a nonzero type only if it is a
// check button or already in state 1.
void ZEUINewToolBarView::mouseUp(const Event& e) {
    resetButtonCloseState();
    auto hit = pointOnLayer(e.locationInWindow);
    if (!hit || hit->buttonState() == 4 || !hit->isEnabled()) return;
    // Function buttons act at once and take no part in the selection.
    if (hit->isFuncBtn) {
        doButtonClick(hit, e.locationInWindow);
        return;
    }
    auto selected = getCurrentSelectedBtn();
    const Point q = inButton(*hit, viewPoint(e.locationInWindow));
    const bool closeHit = hit->showClose && hit->whichRect(std::string("close"), q);
    // The close mark of a button other than the selected one is handled before any selection
    // change, so the current selection stays as it is.
    if (closeHit && selected && selected != hit) {
        const std::string label = hit->label().value_or("(null)");
        mouseOutSubButton(hit);
        doButtonClick(hit, e.locationInWindow);
        recordUserAction("关闭按钮:" + label);
        return;
    }
    // A button without data whose menu type is "one" only opens a menu, so the click leaves the
    // selection and the name list alone.
    const bool menuOnly =
        (!hit->data || hit->data->empty()) && hit->menutButtonType && *hit->menutButtonType == "one";
    if (!menuOnly) {
        if (!allowsMultipleSelection) {
            for (const auto& b : normaleButtons()) {
                if (b->isHidden()) continue;
                // With a nonzero type the other visible buttons fall back to state 2, apart from
                // check buttons. With type 0 only the pointer look is reset.
                if (hit->type != 0) {
                    if (b != hit && !isCheck(*b)) {
                        b->setButtonState(2);
                        b->setMouseState(2);
                    }
                } else {
                    b->setMouseState(2);
                }
                DelSelectedBtnNameFromList(b->name());
            }
        }
        // A check button flips between 1 and 2; any other button ends up selected, even if it
        // already was.
        if (isCheck(*hit))
            hit->setButtonState(hit->buttonState() == 1 ? 2 : 1);
        else
            hit->setButtonState(1);
        // Keeps the list of selected names in step with the state just set; the erase runs only if
        // the name is found.
        if (hit->buttonState() == 1)
            addSelectedBtnNameToList(hit->name());
        else if (auto it = std::find(listSelectedName.begin(), listSelectedName.end(), hit->name());
                 it != listSelectedName.end())
            listSelectedName.erase(it);
        hit->isButtonClicked = true;
    }
    // The label is read before the click, whose scripts or close action may change or remove the
    // button.
    const std::string label = hit->label().value_or("(null)");
    doButtonClick(hit, e.locationInWindow);
    // The slide layer is hidden once the clicked button is selected, and the flag asks for its
    // frame to be set up anew.
    if (auto slide = slidLayer(); slide && !slide->isHidden() && hit->isSelected()) {
        slide->setHidden(true);
        resetSlideLayerFrame = true;
    }
    recordUserAction("点击按钮:" + label);
}

// Carries out a click by where it landed. The tests run in a fixed order, and each match ends the
// call: a menu area, a function button, the close mark, and last the button's own script.
void ZEUINewToolBarView::doButtonClick(const ButtonRef& b, Point windowPoint) {
    if (!b) return;
    const Point q = inButton(*b, viewPoint(windowPoint));
    if (b->xmlNode) {
        // A "segment" button opens its menu only from its segment part, so the rest of it still
        // works as a normal button. Other buttons are tested against the "one" area.
        const bool segment =
            b->menutButtonType && platform::asciiEqualsIgnoreCase(*b->menutButtonType, "segment");
        const bool inMenu = b->whichRect(std::string(segment ? "segment" : "one"), q);
        std::shared_ptr<widgets::ZEMenu> menu;
        if (inMenu && widgets::ZEMenu::isWithMenuXMLNode(b->xmlNode))
            menu = widgets::ZEMenu::menuWithXMLNodeWithLayer(b->xmlNode, self(), b);
        if (inMenu && menu) {
            // mouseUp may have selected the button already; opening a menu is not a selection, so
            // both states go back to 2.
            b->setButtonState(2);
            b->setMouseState(2);
            const Rect r = rectInView(*b);
            // The menu's corner is the button's left edge, 4 below its bottom: a button at y = 10
            // with height 24 gives y = 38. No view is passed to the pop-up, so the point is
            // converted to screen coordinates when there is a window.
            Point at{r.origin.x, r.origin.y + r.size.height + 4};
            if (window()) at = convertPointToScreen(at);
            menu->popUpMenuPositioningItem(nullptr, at, nullptr);
            userLayout(true);
            return;
        }
    }
    if (auto parent = b->superlayer(); parent && parent == functionButtonParent()) {
        // Names compare without regard to case. A function button with another name does nothing,
        // and none of them reaches the script code below.
        const std::string n = platform::asciiLowercase(b->name());
        if (n == "more")
            clickMoreButton(b);
        else if (n == "left")
            clickLeftButton();
        else if (n == "right")
            clickRightButton();
        else if (n == "add")
            clickAddButton();
        return;
    }
    if (b->showClose && b->whichRect(std::string("close"), q)) {
        // The close script runs while the button still exists, then the button is removed. With
        // multiple selection the close mark swallows the click without closing.
        if (!allowsMultipleSelection) {
            if (b->close && !b->close->empty()) executeScript(*b->close);
            deleteButton(b);
            doToolbarClick();
        }
        return;
    }
    if (b->type != 0) {
        if (isCheck(*b) || b->buttonState() == 1) {
            // The current data is set before the script starts, so the script runs with this
            // button's data in place.
            setCurrentdata(b->data);
            b->setMouseState(0);
            runWrapped(b->click);
        }
    } else {
        b->setMouseState(0);
        runWrapped(b->click);
    }
    doToolbarClick();
    b->setMouseState(2);
}

// The keyboard's shorter form of doButtonClick: it runs the script under the same type and state
// conditions, but looks at no menu or close area and skips doToolbarClick. Selection has to be set
// by the caller first.
void ZEUINewToolBarView::doKeyEvent(const ButtonRef& b, Point) {
    if (!b) return;
    if ((b->type != 0 && (isCheck(*b) || b->buttonState() == 1)) || b->type == 0) {
        if (b->type != 0) setCurrentdata(b->data);
        b->setMouseState(0);
        runWrapped(b->click);
    }
    b->setMouseState(2);
}

void ZEUINewToolBarView::keyDown(const Event& e) {
    const uint16_t k = e.keyCode;
    // Arrows along the strip move between buttons; arrows across it move the focus. In a
    // horizontal strip left and right are along, up and down across.
    const bool along = horizontal_ ? (k == platform::kVK_LeftArrow || k == platform::kVK_RightArrow)
                                   : (k == platform::kVK_UpArrow || k == platform::kVK_DownArrow);
    const bool across = horizontal_ ? (k == platform::kVK_UpArrow || k == platform::kVK_DownArrow)
                                    : (k == platform::kVK_LeftArrow || k == platform::kVK_RightArrow);
    if (along) {
        if (k == platform::kVK_LeftArrow || k == platform::kVK_UpArrow)
            prevItem(e);
        else
            nextItem(e);
        return;
    }
    if (across) {
        auto p = std::dynamic_pointer_cast<page::ZEUIPage>(page());
        auto w = window();
        // Focus moves only if the toolbar itself is the first responder. Otherwise, or if
        // switchFocus returns false, the key goes on to the base class.
        if (p && w && w->firstResponder().get() == static_cast<const platform::Responder*>(this)) {
            // Left and up go back through the tab order, right and down forwards.
            const bool backwards = k == platform::kVK_LeftArrow || k == platform::kVK_UpArrow;
            if (p->switchFocus(backwards ? 1 : 0)) return;
        }
    }
    ZEUIView::keyDown(e);
}

void ZEUINewToolBarView::prevItem(const Event& e) {
    auto buttons = normaleButtons();
    if (buttons.empty()) return;
    if (!allowsMultipleSelection) {
        // Starts at index 1 because the first button has no predecessor. Of A, B, C, a selected B
        // moves to A, while a selected A, or no selection at all, falls out of the loop and goes
        // to C.
        for (size_t i = 1; i < buttons.size(); ++i)
            if (buttons[i]->buttonState() == 1) {
                resetToolbarButtonStateAndSetButtonState(buttons[i - 1]);
                doKeyEvent(buttons[i - 1], e.locationInWindow);
                return;
            }
        resetToolbarButtonStateAndSetButtonState(buttons.back());
        doButtonClick(buttons.back(), e.locationInWindow);
        return;
    }
    const int64_t last = int64_t(buttons.size()) - 1;
    // Steps back with a wrap and toggles the button reached. With four buttons 2 becomes 1, while
    // 0 or an index left over from a longer strip becomes 3.
    lastClickedBtn = (lastClickedBtn <= 0 || lastClickedBtn > last) ? last : lastClickedBtn - 1;
    auto b = buttons[size_t(lastClickedBtn)];
    b->setButtonState(b->buttonState() == 1 ? 2 : 1);
    if (b->buttonState() == 1)
        addSelectedBtnNameToList(b->name());
    else
        DelSelectedBtnNameFromList(b->name());
    b->isButtonClicked = true;
    doButtonClick(b, e.locationInWindow);
}

void ZEUINewToolBarView::nextItem(const Event& e) {
    auto buttons = normaleButtons();
    if (buttons.empty()) return;
    if (!allowsMultipleSelection) {
        // Looks for a selected button that has a successor. The empty check above keeps size() - 1
        // from wrapping around, and with a single button the loop body never runs.
        for (size_t i = buttons.size() - 1; i >= 1; --i)
            if (buttons[i - 1]->buttonState() == 1) {
                resetToolbarButtonStateAndSetButtonState(buttons[i]);
                doKeyEvent(buttons[i], e.locationInWindow);
                return;
            }
        resetToolbarButtonStateAndSetButtonState(buttons.front());
        doButtonClick(buttons.front(), e.locationInWindow);
        return;
    }
    const int64_t last = int64_t(buttons.size()) - 1;
    // Mirror of prevItem: with four buttons 1 becomes 2, while 3, a negative or a too large index
    // becomes 0.
    lastClickedBtn = (lastClickedBtn < 0 || lastClickedBtn >= last) ? 0 : lastClickedBtn + 1;
    auto b = buttons[size_t(lastClickedBtn)];
    b->setButtonState(b->buttonState() == 1 ? 2 : 1);
    if (b->buttonState() == 1)
        addSelectedBtnNameToList(b->name());
    else
        DelSelectedBtnNameFromList(b->name());
    b->isButtonClicked = true;
    doButtonClick(b, e.locationInWindow);
}

// Overwrites the state of all normal buttons, check buttons included, so the caller has to set the
// new selection afterwards.
void ZEUINewToolBarView::resetButtonState() {
    for (const auto& b : normaleButtons()) b->setButtonState(2);
}

// Undoes the hiding of the selected button's close mark that mouseMoved and mouseExited do.
void ZEUINewToolBarView::resetButtonCloseState() {
    for (const auto& b : normaleButtons()) b->isDrawCloseBtn = true;
}

void ZEUINewToolBarView::recoverButtonMouseState() {
    for (const auto& b : normaleButtons()) b->setMouseState(2);
    for (const auto& b : functionButtons()) b->setMouseState(2);
}

void ZEUINewToolBarView::resetToolbarButtonStateAndSetButtonState(const ButtonRef& b) {
    // With multiple selection the other buttons keep their state. A null button in single
    // selection just clears everything.
    if (!allowsMultipleSelection) resetButtonState();
    if (b) b->setButtonState(1);
}

bool ZEUINewToolBarView::btnIsFuncBtn(const ButtonRef& b) const {
    for (const auto& f : functionButtons())
        if (f == b) return true;
    return false;
}

void ZEUINewToolBarView::clickAddButton() {
    runWrapped(onaddclick);
}

// Scrolls back by one button. Going from the last button to the first, the first one found that
// starts before the visible edge is the nearest cut-off one. With starts at -130, -50 and 30 it
// picks -50 and moves the parent by 50, so that button begins at 0.
void ZEUINewToolBarView::clickLeftButton() {
    auto parent = normalButtonParent();
    if (!parent) return;
    auto buttons = normaleButtons();
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        const Rect r = rectInView(**it);
        const double lead = horizontal_ ? r.origin.x : r.origin.y;
        // The small tolerance keeps a rounding remainder from counting as a hidden button and
        // using up the click.
        if (lead < -0.000001) {
            Rect f = parent->frame();
            (horizontal_ ? f.origin.x : f.origin.y) -= lead;
            parent->setFrame(f);
            leftStartPosition = horizontal_ ? f.origin.x : f.origin.y;
            return;
        }
    }
}

void ZEUINewToolBarView::clickRightButton() {
    auto parent = normalButtonParent();
    if (!parent) return;
    auto tips = leadingAndTrailingButtonParent();
    // The tip layer's frame is the visible area once the tips were laid out; before that it is empty.
    const bool tipsPlaced =
        tips && !tips->isHidden() && tips->frame().size.width > 0 && tips->frame().size.height > 0;
    const Rect ref = tipsPlaced ? tips->frame() : bounds();
    const double refTrail = horizontal_ ? ref.origin.x + ref.size.width : ref.origin.y + ref.size.height;
    // Goes forward to the first button that ends past the visible edge and moves the parent by
    // just the excess: with the edge at 300 and ends at 280 and 360, the parent moves by -60.
    for (const auto& b : normaleButtons()) {
        const Rect r = rectInView(*b);
        const double trail = horizontal_ ? r.origin.x + r.size.width : r.origin.y + r.size.height;
        if (trail - refTrail > 0.000001) {
            Rect f = parent->frame();
            (horizontal_ ? f.origin.x : f.origin.y) -= trail - refTrail;
            parent->setFrame(f);
            leftStartPosition = horizontal_ ? f.origin.x : f.origin.y;
            return;
        }
    }
}

// ---- hover

void ZEUINewToolBarView::mouseMoved(const Event& e) {
    auto hit = pointOnLayer(e.locationInWindow);
    if (!hit || hit->buttonState() == 4) {
        for (const auto& f : functionButtons())
            if (!f->isHidden()) f->setMouseState(2);
        return;
    }
    // A disabled button still gets the hover call, but its drawing state is not touched.
    if (!hit->isEnabled()) {
        mouseInSubButton(hit);
        return;
    }
    // All pointer looks are cleared before the hit button gets its own; the other way round this
    // would wipe it.
    recoverButtonMouseState();
    if (hit->isFuncBtn) mouseOutSubButton(hit);
    const Point q = inButton(*hit, viewPoint(e.locationInWindow));
    // Asked again on each move, so the close mark's highlight also goes off when the pointer
    // leaves the mark but stays on the button.
    hit->setHighlightCloseButton(hit->whichRect(std::string("close"), q));
    if (!hit->isSelected()) {
        mouseInSubButton(hit);
        hit->isDrawCloseBtn = true;
        hit->setMouseState(0);
    } else {
        hit->isDrawCloseBtn = true;
        hit->redraw();
        mouseOutSubButton(hit);
    }
    // While the pointer is on another button, the selected one draws no close mark.
    if (auto sel = getCurrentSelectedBtn(); sel && sel != hit) {
        sel->isDrawCloseBtn = false;
        sel->redraw();
    }
}

void ZEUINewToolBarView::mouseEntered(const Event& e) {
    recoverButtonMouseState();
    auto hit = pointOnLayer(e.locationInWindow);
    if (!hit || !hit->isEnabled()) return;
    hit->isDrawCloseBtn = true;
    if (hit->isSelected())
        hit->redraw();
    else
        hit->setMouseState(0);
    mouseInSubButton(hit);
}

void ZEUINewToolBarView::mouseExited(const Event&) {
    recoverButtonMouseState();
    mouseOutSubButton(nullptr);
    if (auto sel = getCurrentSelectedBtn()) {
        if (!sel->isEnabled()) return;
        sel->isDrawCloseBtn = false;
        sel->redraw();
    }
    resetSlideLayerFrame = true;
}

void ZEUINewToolBarView::viewDidHide() {
    ZEUIView::viewDidHide();
    // A hidden view should not come back with an old hover look, so the pointer states are cleared
    // here as well as in mouseExited.
    recoverButtonMouseState();
    resetSlideLayerFrame = true;
    if (auto slide = slidLayer()) slide->setHidden(true);
}

// ---- scroll wheel

void ZEUINewToolBarView::scrollWheel(const Event& e) {
    if (layoutType && *layoutType == "equal") return;
    auto buttons = normaleButtons();
    if (buttons.empty()) return;
    if (alignment && platform::asciiEqualsIgnoreCase(*alignment, "right") && !scrollWheelling) return;
    recoverButtonMouseState();
    mouseOutSubButton(nullptr);
    if (!canScroll()) return;
    // The horizontal delta is preferred, with the vertical one as fallback, so a plain vertical
    // wheel also scrolls a horizontal strip.
    const double d = std::fabs(e.scrollingDeltaX) > 0.001 ? e.scrollingDeltaX : e.scrollingDeltaY;
    if (std::fabs(d) < 0.001) return;
    // The button that limits the movement: the first one when scrolling towards the start, the
    // last one towards the end.
    const auto& edge = d > 0 ? buttons.front() : buttons.back();
    const double addW = isFunctionButtonShow(std::string("add")) ? kFunctionButtonSize : 0;
    double moreExt = 0;
    if (horizontal_)
        moreExt = calcTextSize(std::string("更多")).width;
    else if (isFunctionButtonShow(std::string("more")))
        moreExt = calcTextSize(std::string("更多")).height;
    const Rect f = edge->frame();
    const double lead = horizontal_ ? f.origin.x : f.origin.y;
    const double trail = lead + (horizontal_ ? f.size.width : f.size.height);
    const double extent = horizontal_ ? bounds().size.width : bounds().size.height;
    double step;
    if (d < 0 && std::fabs(trail - extent - addW) < 0.0001) return;
    // Limits the step at the ends. Towards the start, a first button at -30 with d = 50 moves 30,
    // with d = 10 the full 10. Towards the end, take a vertical strip 300 long without add and
    // more buttons: a last end at 320 with d = -50 would reach 270, so the step becomes -20.
    if (d > 0)
        step = lead + d > 0 ? -lead : d;
    else
        step = !(extent > trail + d) ? d : extent - addW - moreExt - trail;
    if (std::fabs(step) < 0.001) return;
    // The wheel shifts each button's frame, while the left and right buttons shift the parent
    // layer; leftStartPosition takes in both.
    for (const auto& b : buttons) {
        Rect r = b->frame();
        (horizontal_ ? r.origin.x : r.origin.y) += step;
        b->setFrame(r);
    }
    leftStartPosition += step;
}

// ---- dragging

void ZEUINewToolBarView::mouseDragged(const Event& e) {
    if (!buttonDragAble) return;
    if (auto hit = pointOnLayer(e.locationInWindow)) dragButtonWithEvent(hit, e);
}

void ZEUINewToolBarView::dragButtonWithEvent(const ButtonRef& b, const Event& e) {
    if (!b) return;
    dragButton_ = b;
    preDragPoint = viewPoint(e.locationInWindow);
    char address[32];
    // The pasteboard gets the button's address as text; the move handler below finds the dragged
    // button through dragButton() instead.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(b.get()));
    platform::DraggingItem item;
    item.contents[platform::kPasteboardTypeMultipleTextSelection] = address;
    item.draggingFrame = rectInView(*b);
    const Rect frame = b->frame();
    // A picture is made only for sides from 1 up to, but not including, 4096; outside that the
    // drag starts without one. Sizes are rounded up so a fractional edge is not cut: 80.5 becomes
    // 81.
    if (frame.size.width >= 1 && frame.size.height >= 1 && frame.size.width < 4096 &&
        frame.size.height < 4096) {
        platform::Bitmap bitmap(int(std::ceil(frame.size.width)), int(std::ceil(frame.size.height)));
        {
            // The inner block ends the drawing context before the bitmap is turned into an image.
            platform::GraphicsContext ctx(bitmap);
            b->render(ctx, {{0, 0}, frame.size});
        }
        item.image = platform::Image::fromBitmap(bitmap);
    }
    beginDraggingSession({item}, e, std::dynamic_pointer_cast<platform::DraggingSource>(self()));
}

unsigned ZEUINewToolBarView::sourceOperationMaskForDraggingContext(platform::DraggingSession&,
                                                                   platform::DraggingContext context) {
    // Buttons can be moved within the application; outside it no drop operation is offered.
    return context == platform::DraggingContext::kWithinApplication ? platform::kDragOperationMove
                                                                    : platform::kDragOperationNone;
}

void ZEUINewToolBarView::draggingSessionMovedToPoint(platform::DraggingSession&, const Point& screenPoint) {
    dragMovedToViewPoint(window() ? convertPointFromScreen(screenPoint) : Point{});
}

// Swaps the dragged button with the one under the pointer as the drag goes on, then repairs
// positions and data rows. Nothing changes if there is no target, or if the target is the dragged
// button itself.
void ZEUINewToolBarView::dragMovedToViewPoint(Point viewPt) {
    auto parent = normalButtonParent();
    if (!parent) return;
    const Point P = minus(viewPt, parent->frame().origin);
    auto dragged = dragButton();
    const Rect D = dragged ? dragged->frame() : Rect{};
    const double p = horizontal_ ? P.x : P.y;
    const double prev = horizontal_ ? preDragPoint.x : preDragPoint.y;
    const double dLead = horizontal_ ? D.origin.x : D.origin.y;
    const double dTrail = dLead + (horizontal_ ? D.size.width : D.size.height);
    // The pointer has to leave the dragged button in its direction of travel. For a button from
    // 100 to 160 and a pointer moving right, 150 does nothing and 165 may swap.
    const bool go = p < prev ? dLead > p : p > dTrail;
    preDragPoint = P;
    if (!go || !dragged) return;
    auto buttons = normaleButtons();
    ButtonRef target;
    for (const auto& b : buttons)
        if (contains(b->frame(), P)) {
            target = b;
            break;
        }
    if (!target || target == dragged) return;
    int64_t i = -1, j = -1;
    for (size_t k = 0; k < buttons.size(); ++k) {
        if (buttons[k] == dragged) i = int64_t(k);
        if (buttons[k] == target) j = int64_t(k);
    }
    // A dragged button that is not among the normal ones, such as a function button, is not
    // reordered.
    if (i < 0 || j < 0) return;
    std::vector<std::shared_ptr<platform::Layer>> layers(parent->sublayers().begin(),
                                                         parent->sublayers().end());
    // Positions among the buttons are positions among the sublayers: the parent holds only buttons.
    std::swap(layers[size_t(i)], layers[size_t(j)]);
    const size_t lo = size_t(std::min(i, j)), hi = size_t(std::max(i, j));
    // Read before the loop below overwrites the frames; the new run begins where the old one did.
    double start = horizontal_ ? buttons[lo]->frame().origin.x : buttons[lo]->frame().origin.y;
    parent->setSublayers(layers);
    const double gap = (rulesType_ & 2) ? double(spaceBetweenButons_) : 0;
    // Fetched again to get the new order; the earlier list still has the old one.
    auto now = normaleButtons();
    // Only the stretch between the two positions is laid out again, as its total length is
    // unchanged. Widths 40, 60, 80 from 0 with gap 5 become 80 at 0, 60 at 85 and 40 at 150,
    // ending at 190 as before.
    for (size_t k = lo; k <= hi; ++k) {
        Rect f = now[k]->frame();
        (horizontal_ ? f.origin.x : f.origin.y) = start;
        now[k]->setFrame(f);
        start += (horizontal_ ? f.size.width : f.size.height) + gap;
    }
    if (auto set = dataSource ? dataSource->dataSet() : nullptr) {
        // The rows behind the two buttons, also when hidden rows made no button.
        auto ri = buttonRows_.find(dragged.get()), rj = buttonRows_.find(target.get());
        if (ri != buttonRows_.end() && rj != buttonRows_.end()) {
            const int64_t a = ri->second, b = rj->second;
            set->exchangeRowAtIndex(a, b);
            // The row map follows the exchange, so the next swap in the same drag again moves the
            // right rows.
            ri->second = b;
            rj->second = a;
        }
    }
    recordUserAction("拖拽按钮:" + dragged->label().value_or("(null)") + " 到 " +
                     target->label().value_or("(null)"));
}

void ZEUINewToolBarView::draggingEnded(platform::DraggingSession&) {
    // The pointer is likely still over the dropped button, so it gets state 0, the one mouseMoved
    // gives a hovered button.
    if (auto b = dragButton()) b->setMouseState(0);
    dragButton_.reset();
}

}  // namespace toolbars
