// The view toolbar's layout, rules and clicks, and its visibility, hover indicator and scrolling.
#include <algorithm>
#include <cmath>

#include "page/ZEUIPage.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/Layer.h"
#include "platform/layer/LayerTransaction.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "toolbars/ZEToolbarServices.h"
#include "toolbars/ZEUIToolBarView.h"
#include "widgets/ZEMenu.h"
#include "widgets/ZEViewExtensions.h"

namespace toolbars {

using controls::ZEUIButton;
using platform::LayerTransaction;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// Main-axis length of one function button slot. The placing code and the size estimates below must
// use the same value, or the room reserved would not match the room taken.
constexpr double kFn = ZEUIToolBarView::kFunctionButtonLength;

// More entries get a longer slide: 10 entries take 0.2, 11 take 0.5.
double slideDuration(size_t entries) {
    return entries > 10 ? 0.5 : 0.2;
}

// A missing function button counts as shown, at position 0.
bool shown(const ButtonPtr& b) {
    return !b || !b->isHidden();
}

}  // namespace

// Maps a main-axis start and length to a rectangle that fills the bar across. The cross origin is
// 0, which updateMoveButtonStatus relies on when it tests both origins of the first button.
Rect ZEUIToolBarView::slotRect(double start, double length) const {
    const Rect b = bounds();
    return horizontal ? Rect(start, 0, length, b.size.height) : Rect(0, start, b.size.width, length);
}

// Moves a copy along the main axis; a positive shift goes towards the trailing end.
Rect ZEUIToolBarView::shifted(const Rect& r, double shift) const {
    Rect out = r;
    (horizontal ? out.origin.x : out.origin.y) += shift;
    return out;
}

// Sets the frame with layer actions disabled, so the layer jumps to its new place instead of
// travelling there from the old one.
void ZEUIToolBarView::setLayerFrameNow(platform::Layer& layer, const Rect& frame) {
    LayerTransaction::begin();
    LayerTransaction::setDisableActions(true);
    layer.setFrame(frame);
    LayerTransaction::commit();
}

// A bar without a page counts as not hidden, so its slides still run.
bool ZEUIToolBarView::pageHidden() const {
    auto p = const_cast<ZEUIToolBarView*>(this)->page();
    return p && p->isHiddenOrHasHiddenAncestor();
}

// ---- layout

void ZEUIToolBarView::flashLayout() {
    if (bounds() == Rect()) return;
    // Brings the buttons to the end frames of a running slide first, so that the layout below
    // neither reads nor overwrites frames that are still in motion.
    stopSlide();
    if (layoutType == "equal") {
        flashLayoutEqual();
    } else {
        const Rect first = arrNormalButton.empty() ? Rect() : arrNormalButton.front()->frame();
        const double firstCross = horizontal ? first.size.height : first.size.width;
        // Lays the buttons out again only when their cross size no longer matches the bar.
        // Otherwise the current frames stay, and with them the position the user has scrolled to.
        if (std::fabs(firstCross - cross()) > 0.0001) flashLayoutAutoSize();
        updateSubButtonStatus();
        // Must follow updateSubButtonStatus: the enabled state depends on trailingPosition, which
        // reads the frames and hidden flags set there.
        updateMoveButtonStatus();
    }
    constructSileLayerFrame();
    refreshFocusRectForLayer();
}

// Lays out without the cross size check of flashLayout, for changes that leave the bar's thickness
// alone, such as a new first visible index or a new style. It does not stop a running slide.
void ZEUIToolBarView::forceFlashLayout(bool force) {
    if (!force) return;
    if (layoutType == "equal") {
        flashLayoutEqual();
        return;
    }
    flashLayoutAutoSize();
    updateSubButtonStatus();
    updateMoveButtonStatus();
}

void ZEUIToolBarView::viewDidSetFrameStyle() {
    ZEUIView::viewDidSetFrameStyle();
    // The hover layers were coloured when the bar started; a sheet applied later recolours them.
    if (auto slide = slidLayer(); slide && !(buttonAnimationShow && buttonAnimationShow->running))
        slide->setBackgroundColor(slideHoverColor);
    if (auto line = lineslideLayer_.lock()) line->setBackgroundColor(lineHoverColor());
    forceFlashLayout(true);
}

// Places the buttons at their calculated sizes so that the one at firstVisibleNormalButtonIndex
// starts at 0 and the earlier ones lie at negative positions. With sizes 100, 80 and 60, a gap of
// 1, rulesType 2 and index 1, the walk starts at -101, and the buttons land at -101, 0 and 81.
void ZEUIToolBarView::flashLayoutAutoSize() {
    const double s = double(spaceBetweenButons);
    const int64_t f = firstVisibleNormalButtonIndex;
    double p = 0;
    // Walks back over the buttons before the first visible one to find the negative start. The
    // size check keeps an index beyond the end of the list from reading past it.
    for (int64_t i = 0; i < f && size_t(i) < arrNormalButton.size(); ++i) {
        const Size z = arrNormalButton[size_t(i)]->calcSize();
        p -= horizontal ? z.width : z.height;
        if (rulesType & 2) p -= s;
    }
    for (size_t i = 0; i < arrNormalButton.size(); ++i) {
        const auto& b = arrNormalButton[i];
        const Size z = b->calcSize();
        const double main = horizontal ? z.width : z.height;
        const double e = int64_t(i) == f ? main + ((rulesType & 1) ? s : 0) : p + main;
        b->setFrame(slotRect(p, main));
        b->flashLayout();
        p = e + ((rulesType & 2) ? s : 0);
    }
}

// Centres the image in its slot through paddings, which are cut to whole numbers, and shows the
// button. Because it unhides, callers check showaddbutton first.
void ZEUIToolBarView::placeAddButton(double start) {
    auto add = buttonAdd();
    if (!add) return;
    const Rect slot = slotRect(start, kFn);
    if (horizontal) {
        add->paddingLeft = add->paddingRight = int64_t((kFn - kAddImageSize) / 2);
        add->paddingUp = add->paddingDown = int64_t((slot.size.height - kAddImageSize) / 2);
    } else {
        add->paddingLeft = add->paddingRight = int64_t((slot.size.width - kAddImageSize) / 2);
        add->paddingUp = add->paddingDown = int64_t((kFn - kAddImageSize) / 2);
    }
    add->setFrame(slot);
    add->setHidden(false);
}

void ZEUIToolBarView::flashLayoutEqual() {
    if (bounds() == Rect() || arrNormalButton.empty()) return;
    // Here the buttons share the bar's length, so there is no scrolled position to keep.
    firstVisibleNormalButtonIndex = 0;
    const double s = double(spaceBetweenButons);
    const double n = double(arrNormalButton.size());
    const double g =
        ((rulesType & 1) ? s : 0) + ((rulesType & 2) ? (n - 1) * s : 0) + ((rulesType & 4) ? s : 0);
    // The add button's length and gap come off before the shares, so that it stays inside the bar.
    const double addRoom = showaddbutton ? kFn + ((rulesType & 2) ? s : 0) : 0;
    // What remains after gaps, outer rules and the add button is split evenly. With an extent of
    // 302, three buttons, a gap of 1 and rulesType 2, the share is (302 - 2) / 3 = 100, and the
    // buttons start at 0, 101 and 202.
    const double share = (extent() - g - addRoom) / n;
    double p = (rulesType & 1) ? s : 0;
    for (const auto& b : arrNormalButton) {
        b->setFrame(slotRect(p, share));
        b->flashLayout();
        b->setHidden(false);
        p += share + ((rulesType & 2) ? s : 0);
    }
    if (showaddbutton) placeAddButton(p);
}

// Decides from the button frames whether the bar overflows, then places or hides the function
// buttons to match. It needs the frames from flashLayoutAutoSize, and trailingPosition and the
// visibility tests in turn depend on the positions it sets.
void ZEUIToolBarView::updateSubButtonStatus() {
    auto add = buttonAdd(), more = buttonMore(), left = buttonMoveLeft(), right = buttonMoveRight();
    const double s = double(spaceBetweenButons);
    if (arrNormalButton.empty()) {
        if (!showaddbutton) {
            if (add) add->setHidden(true);
        } else {
            placeAddButton(0);
        }
        return;
    }
    const double ext = extent();
    const auto& first = arrNormalButton.front();
    const auto& last = arrNormalButton.back();
    // Unused length behind the last button, after the add button and its gap are taken off; it is
    // negative when the buttons run past that point.
    double free = ext - (pos(last->frame()) + len(last->frame())) - (showaddbutton ? kFn : 0) -
                  ((showaddbutton && (rulesType & 2)) ? s : 0);
    const double firstStart = pos(first->frame());
    // Closes a gap at the trailing end while buttons are still scrolled off the leading end. With
    // an extent of 300, no add button, the first button at -50 and the last ending at 270,
    // everything moves by 30; had the last ended at 220, the move would be 50, so that the first
    // stops at 0.
    if (firstStart < -0.001 && free > 0.01) {
        const double by = std::min(free, std::fabs(firstStart));
        for (const auto& b : arrNormalButton) b->setFrame(shifted(b->frame(), by));
    }
    // Reads the frames again, since the shift above may have moved them.
    const bool overflow = pos(first->frame()) < -0.0001 || pos(last->frame()) + len(last->frame()) > ext;
    if (!overflow) {
        for (const auto& b : {more, left, right})
            if (b) b->setHidden(true);
    } else {
        // Slots are handed out from the trailing end inwards: more takes the last, the right move
        // button the one before it, and the left move button the third.
        double slot = ext - kFn;
        if (listsWord(needShowFunctionButtons, "more") && more) {
            more->setFrame(slotRect(slot, kFn));
            more->setHidden(false);
        }
        if (listsWord(needShowFunctionButtons, "move")) {
            slot -= kFn;
            if (right) {
                right->setFrame(slotRect(slot, kFn));
                right->setHidden(false);
            }
            slot -= kFn;
            if (left) {
                left->setFrame(slotRect(slot, kFn));
                left->setHidden(false);
            }
        }
    }
    if (!showaddbutton) {
        if (add) add->setHidden(true);
        return;
    }
    // In an overflowing bar the add button goes directly before the leading function button;
    // otherwise it follows the last normal button.
    double start;
    if (overflow)
        start = (left && !left->isHidden() ? pos(left->frame()) : (more ? pos(more->frame()) : 0)) - kFn;
    else
        start = pos(last->frame()) + len(last->frame()) + ((rulesType & 2) ? s : 0);
    placeAddButton(start);
}

// Estimates the length needed from the given index onwards; a negative index counts as 0. Sizes
// are capped at the maximum: widths 80, 120 and 60 with a cap of 100, a gap of 1, rulesType 7 and
// no add button give 240 + 2 + 1 + 1 = 244.
double ZEUIToolBarView::calcAllSize(int64_t start) const {
    const double s = double(spaceBetweenButons);
    double sum = 0;
    int64_t m = 0;
    for (size_t i = size_t(std::max<int64_t>(start, 0)); i < arrNormalButton.size(); ++i, ++m) {
        const Size z = arrNormalButton[i]->calcSize();
        sum += horizontal ? std::min(z.width, double(buttonMaxWidth))
                          : std::min(z.height, double(buttonMaxHeight));
    }
    if ((rulesType & 2) && m > 0) sum += double(m - 1) * s;
    if (showaddbutton) sum += kFn + s;
    if (rulesType & 1) sum += s;
    if (rulesType & 4) sum += s;
    return sum;
}

// Counts the function buttons that are configured, whether or not they are shown at the moment.
// The add button is not included.
double ZEUIToolBarView::functionButtonDistence() const {
    return (listsWord(needShowFunctionButtons, "more") ? kFn : 0) +
           (listsWord(needShowFunctionButtons, "move") ? 2 * kFn : 0);
}

// The fixed range applies only if both of its ends lie within the bar's thickness, with a small
// tolerance for rounding. Otherwise ruleSegments falls back to rulesDistence.
bool ZEUIToolBarView::wasRulesFixRange() const {
    const double c = cross();
    return rulesFixRange.x > -1e-7 && rulesFixRange.x <= c + 1e-7 && rulesFixRange.y > -1e-7 &&
           rulesFixRange.y <= c + 1e-7;
}

// ---- drawing

std::vector<std::pair<Point, Point>> ZEUIToolBarView::ruleSegments() const {
    std::vector<std::pair<Point, Point>> out;
    if (!rulesColor) return out;
    const double s = double(spaceBetweenButons);
    const Rect b = bounds();
    const double c = cross();
    // A negative distance means the full thickness. A smaller one is centred: with a thickness of
    // 40 and a distance of 20, rules run from 10 to 30.
    const double L = rulesDistence < 0 ? c : rulesDistence;
    const bool fixed = wasRulesFixRange();
    const double a = fixed ? rulesFixRange.x : (c - L) / 2;
    const double e = fixed ? rulesFixRange.y : a + L;
    // A rule at main position m, from cross position c0 to c1.
    auto rule = [&](double m, double c0, double c1) {
        out.push_back(horizontal ? std::pair{Point{m, c0}, Point{m, c1}}
                                 : std::pair{Point{c0, m}, Point{c1, m}});
    };
    const auto& buttons = arrNormalButton;
    if (rulesType & 1) {
        const double m = (horizontal ? b.origin.x : b.origin.y) + s / 2;
        const bool full = horizontal && !buttons.empty() && buttons.front()->isSelected();
        rule(m, full ? c : a, e);
    }
    if ((rulesType & 2) && buttons.size() >= 2) {
        for (size_t i = 0; i + 1 < buttons.size(); ++i) {
            // A hidden button drops the rule that would follow it.
            if (buttons[i]->isHidden()) continue;
            // Half a gap past the button is the middle of the gap, and drawRect strokes as wide as
            // the gap. A button ending at 80 with a gap of 2 gets its line at 81, which covers 80
            // to 82.
            const double m = pos(buttons[i]->frame()) + len(buttons[i]->frame()) + s / 2;
            // Next to a selected button the rule spans the full thickness, unless a fixed range is
            // in force.
            if ((buttons[i]->isSelected() || buttons[i + 1]->isSelected()) && !fixed)
                rule(m, 0, c);
            else
                rule(m, a, e);
        }
    }
    if ((rulesType & 4) && !buttons.empty()) {
        const auto& last = buttons.back();
        const double m = pos(last->frame()) + len(last->frame()) + s / 2;
        if (last->isSelected() && !fixed)
            rule(m, 0, c);
        else
            rule(m, a, e);
    }
    return out;
}

void ZEUIToolBarView::drawRect(const Rect& dirtyRect) {
    (void)dirtyRect;
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    if (appearance().backcolor && drawBackGround) {
        ctx->setFillColor(*appearance().backcolor);
        ctx->fillRect(bounds());
    }
    if (!rulesColor) return;
    platform::BezierPath path;
    for (const auto& [from, to] : ruleSegments()) {
        path.moveTo(from);
        path.lineTo(to);
    }
    // The stroke width equals the spacing, so the rules fill the gaps left by the layout.
    path.setLineWidth(double(spaceBetweenButons));
    ctx->setStrokeColor(*rulesColor);
    ctx->strokePath(path);
}

// ---- clicks

void ZEUIToolBarView::mouseDown(const platform::Event& e) {
    if (auto l = layer()) {
        l->setBackgroundColor(std::nullopt);
        l->setNeedsDisplay();
    }
    ZEUIView::mouseDown(e);
}

// Selects the clicked button, adjusts the page's default focus and removes the hover indicator
// from a button that is now selected.
void ZEUIToolBarView::itemButtonClick(const ButtonPtr& sender) {
    if (!sender) return;
    ButtonPtr button = sender;
    // A sender with ownerButtonData stands for the bar button that holds the same data, and that
    // button is selected in its place. If none matches, the sender itself is used.
    if (sender->ownerButtonData)
        for (const auto& b : arrNormalButton)
            if (b->data == sender->ownerButtonData) {
                button = b;
                break;
            }
    selectItemView(button);
    if (auto w = window(); w && widgets::canFocus(*this) && !widgets::canFocus(*button)) {
        auto first = w->firstResponder();
        // The cast gives the address of this object's Responder base, which can differ from the
        // address of the object itself, so that both sides of the comparison refer to the same
        // base.
        if (first && first.get() != static_cast<platform::Responder*>(this))
            if (auto p = std::dynamic_pointer_cast<page::ZEUIPage>(page())) p->setDefaultFocusWidget(name());
    }
    auto slide = slidLayer(), line = lineslideLayer();
    if (button->isSelected() && ((slide && !slide->isHidden()) || (line && !line->isHidden()))) {
        if (slide) slide->setHidden(true);
        if (line) line->setHidden(true);
        // Makes the next hover set the indicator up afresh at its button rather than travel from
        // this one.
        resetSlideLayerFrame = true;
    }
}

// Handles the function buttons: more opens a menu below itself, add runs its script, and a sender
// that is neither starts a move, leading for the left button and trailing otherwise.
void ZEUIToolBarView::plusButtonClick(const ButtonPtr& sender) {
    if (!sender) return;
    if (sender == buttonMore()) {
        auto menu = createButtonMenu();
        const Rect r = sender->frame();
        menu->popUpMenuPositioningItem(nullptr, Point{r.origin.x + 1, r.origin.y + r.size.height},
                                       sharedView());
        return;
    }
    if (sender == buttonAdd()) {
        if (onaddclick && !onaddclick->empty())
            if (Text full = addParamForScript(onaddclick); full && !full->empty()) executeScript(*full);
        return;
    }
    // A move click always gets a fresh slide, also while one runs (stopping that one ends it).
    prepareReveal();
    // Has to come after prepareReveal: stopping a running slide ends in animationDidEnd, which
    // clears this flag.
    pauseMouseInOutButton = true;
    moveButton(sender == buttonMoveLeft());
}

// Finds the outermost fully visible button on the chosen side and slides its next neighbour into
// view. Nothing happens if no button is fully visible or there is no neighbour.
void ZEUIToolBarView::moveButton(bool towardsLeading) {
    if (arrNormalButton.empty()) return;
    int64_t anchor = -1;
    if (towardsLeading) {
        for (size_t i = 0; i < arrNormalButton.size() && anchor < 0; ++i)
            if (buttonFullVisible(arrNormalButton[i])) anchor = int64_t(i);
    } else {
        // Testing before decrementing lets the unsigned index run from the last element down to 0
        // without wrapping.
        for (size_t i = arrNormalButton.size(); i-- > 0 && anchor < 0;)
            if (buttonFullVisible(arrNormalButton[i])) anchor = int64_t(i);
    }
    if (anchor < 0) return;
    const int64_t target = towardsLeading ? anchor - 1 : anchor + 1;
    if (target < 0 || size_t(target) >= arrNormalButton.size()) return;
    const Rect t = arrNormalButton[size_t(target)]->frame();
    // A target cut off at the start moves to 0, so one at -30 gives a shift of 30. Otherwise its
    // end is brought to the trailing position: an end of 350 against 240 gives -110.
    const double shift = pos(t) < 0 ? -pos(t) : trailingPosition() - (pos(t) + len(t));
    if (!buttonAnimationShow) buttonAnimationShow = std::make_shared<ToolbarSlide>();
    startSlide(buttonAnimationShow, shift);
}

// ---- slides

void ZEUIToolBarView::startSlide(const std::shared_ptr<ToolbarSlide>& slide, double shift) {
    slide->entries.clear();
    for (const auto& b : arrNormalButton)
        slide->entries.push_back({b, b->frame(), shifted(b->frame(), shift)});
    // On a hidden page nothing moves and the slide is not marked as running, so stopSlide has
    // nothing to finish.
    if (pageHidden()) {
        slide->entries.clear();
        return;
    }
    slide->duration = slideDuration(slide->entries.size());
    slide->running = true;
    std::weak_ptr<ZEUIToolBarView> weak = self();
    std::weak_ptr<ToolbarSlide> weakSlide = slide;
    platform::AnimationContext::runAnimationGroup(
        [slide] {
            for (const auto& e : slide->entries)
                if (auto v = e.target.lock()) v->animator().setFrame(e.end);
        },
        slide->duration,
        [weak, weakSlide] {
            // The weak pointers keep a pending completion from prolonging the life of the bar or
            // the slide. The checks on running and on the current slide make a late completion
            // from a stopped or replaced slide do nothing.
            auto t = weak.lock();
            auto s = weakSlide.lock();
            if (t && s && s->running && t->buttonAnimationShow == s) t->animationDidEnd();
        });
}

void ZEUIToolBarView::stopSlide() {
    // The local copy keeps the slide alive, because animationDidEnd resets the member.
    auto slide = buttonAnimationShow;
    if (!slide || !slide->running) return;
    // Cleared first, so that the completion of the interrupted animation finds a slide that has
    // already ended.
    slide->running = false;
    // The buttons jump to their ends, and their pending frame animations are replaced by ones that
    // stay there.
    LayerTransaction::begin();
    LayerTransaction::setAnimationDuration(0);
    for (const auto& e : slide->entries)
        if (auto v = e.target.lock()) {
            v->setFrame(e.end);
            v->animator().setFrame(e.end);
        }
    LayerTransaction::commit();
    animationDidEnd();
}

// Leaves a fresh slide that is not yet running. Its mere presence makes showItem animate instead
// of laying out again.
void ZEUIToolBarView::prepareReveal() {
    stopSlide();
    buttonAnimationShow = std::make_shared<ToolbarSlide>();
}

// Common end of a slide, reached from its completion or from stopSlide. Hover handling resumes,
// and the move buttons are judged by the final frames.
void ZEUIToolBarView::animationDidEnd() {
    if (buttonAnimationShow) buttonAnimationShow->running = false;
    pauseMouseInOutButton = false;
    buttonAnimationShow.reset();
    updateMoveButtonStatus();
    updateButtonStatusWhenAnimationDone();
}

void ZEUIToolBarView::updateButtonStatusWhenAnimationDone() {
    for (const auto& b : arrNormalButton) b->updateButtonStatusWhenAnimation();
}

// ---- visibility

double ZEUIToolBarView::trailingPosition() const {
    const double s = double(spaceBetweenButons);
    if (showaddbutton) {
        auto add = buttonAdd();
        return (add ? pos(add->frame()) : 0) - ((rulesType & 2) ? s : 0);
    }
    auto left = buttonMoveLeft(), more = buttonMore();
    double end;
    if (shown(left))
        end = left ? pos(left->frame()) : 0;
    else if (shown(more))
        end = more ? pos(more->frame()) : 0;
    else
        end = extent();
    return end - ((rulesType & 4) ? s : 0);
}

bool ZEUIToolBarView::buttonFullVisible(const ButtonPtr& b) const {
    if (!b) return false;
    const Rect f = b->frame();
    if (pos(f) < 0 || pos(f) + len(f) > extent()) return false;
    double limit = extent();
    // The order matters: a later shown button overwrites the limit, so the result comes from the
    // add button if shown, then the left move button, then more.
    for (const auto& fn : {buttonMore(), buttonMoveLeft(), buttonAdd()})
        if (shown(fn)) limit = fn ? pos(fn->frame()) : 0;
    return horizontal ? limit > pos(f) + len(f) : limit >= pos(f) + len(f);
}

// True for a button that shows at least partly, unlike buttonFullVisible. An overlap under 0.1 in
// either direction does not count: with the cut at 240, a button starting at 235 is visible and
// one starting at 239.95 is not.
bool ZEUIToolBarView::buttonVisible(const ButtonPtr& b) const {
    if (!b || b->isHidden()) return false;
    Rect area = bounds();
    std::optional<double> cut;
    if (showaddbutton) {
        auto add = buttonAdd();
        cut = add ? pos(add->frame()) : 0;
    } else if (auto left = buttonMoveLeft(); shown(left)) {
        cut = left ? pos(left->frame()) : 0;
    } else if (auto more = buttonMore(); shown(more)) {
        cut = more ? pos(more->frame()) : 0;
    }
    if (cut) (horizontal ? area.size.width : area.size.height) = *cut - pos(area);
    const Rect f = b->frame();
    const double w = std::min(f.origin.x + f.size.width, area.origin.x + area.size.width) -
                     std::max(f.origin.x, area.origin.x);
    const double h = std::min(f.origin.y + f.size.height, area.origin.y + area.size.height) -
                     std::max(f.origin.y, area.origin.y);
    return w >= 0.1 && h >= 0.1;
}

// Brings a button into view, by a slide if prepareReveal has left one, otherwise by changing the
// first visible index and laying out at once. Unknown or fully visible buttons are ignored.
void ZEUIToolBarView::showItem(const ButtonPtr& b) {
    // Before the bar has a size nothing can come into view (stepping would run to the button).
    if (!b || extent() <= 0) return;
    auto it = std::find(arrNormalButton.begin(), arrNormalButton.end(), b);
    if (it == arrNormalButton.end() || buttonFullVisible(b)) return;
    if (buttonAnimationShow) {
        animationShowButton(b);
        return;
    }
    const int64_t index = int64_t(it - arrNormalButton.begin());
    if (index < firstVisibleNormalButtonIndex) {
        firstVisibleNormalButtonIndex = index;
        forceFlashLayout(true);
        return;
    }
    // Steps forward one button at a time, so that the bar scrolls no further than needed. Each
    // step lays out again because buttonVisible reads frames.
    while (firstVisibleNormalButtonIndex < index) {
        ++firstVisibleNormalButtonIndex;
        forceFlashLayout(true);
        if (buttonVisible(b)) break;
    }
}

// Applies to the autoSize layout, and uses the slide already held in buttonAnimationShow; the
// shift follows the same rule as in moveButton.
void ZEUIToolBarView::animationShowButton(const ButtonPtr& b) {
    if (layoutType != "autoSize" || !b || !buttonAnimationShow) return;
    const Rect f = b->frame();
    const double shift = pos(f) < 0 ? -pos(f) : trailingPosition() - pos(f) - len(f);
    startSlide(buttonAnimationShow, shift);
}

void ZEUIToolBarView::scrollWheel(const platform::Event& e) {
    if (layoutType != "autoSize" || arrNormalButton.empty()) return;
    const auto& first = arrNormalButton.front();
    const auto& last = arrNormalButton.back();
    const double t = trailingPosition();
    // With both ends already in view there is nothing to scroll, so the event goes on to the base
    // class.
    if (pos(first->frame()) > -0.001 && t - pos(last->frame()) - len(last->frame()) > -0.001) {
        ZEUIView::scrollWheel(e);
        return;
    }
    // The frames read below must be final ones; otherwise the limits would be worked out from a
    // position the buttons are about to leave.
    stopSlide();
    buttonAnimationShow.reset();
    // Horizontal movement is preferred, but a plain vertical wheel also scrolls a horizontal bar.
    double delta = std::fabs(e.scrollingDeltaX) > 0.001 ? e.scrollingDeltaX : e.scrollingDeltaY;
    const bool towardsStart = horizontal ? delta > 0 : delta > 0.0001;
    const Rect a = (towardsStart ? first : last)->frame();
    if (!towardsStart && std::fabs(pos(a) + len(a) - t) < 0.0001) {
        ZEUIView::scrollWheel(e);
        return;
    }
    // Limits the movement so that no gap opens at either end. A first button at -30 with a delta
    // of 50 moves by 30; a last button ending at 350 with a trailing position of 300 and a delta
    // of -80 moves by -50.
    if (towardsStart && pos(a) + delta > (horizontal ? 0 : 0.0001)) delta = -pos(a);
    if (!towardsStart && t > pos(a) + len(a) + delta) delta = t - pos(a) - len(a);
    if (std::fabs(delta) < 0.0001) {
        ZEUIView::scrollWheel(e);
        return;
    }
    auto slide = std::make_shared<ToolbarSlide>();
    // Returns before the slide is stored, since a stored slide that is not running would turn
    // showItem to its animated path.
    if (pageHidden()) return;
    buttonAnimationShow = slide;
    startSlide(slide, delta);
}

void ZEUIToolBarView::updateMoveButtonStatus() {
    auto left = buttonMoveLeft(), right = buttonMoveRight();
    if (!listsWord(needShowFunctionButtons, "move")) {
        if (left) left->setHidden(true);
        if (right) right->setHidden(true);
        return;
    }
    if (arrNormalButton.empty()) return;
    const Rect f = arrNormalButton.front()->frame();
    // Checking both origins covers both orientations, because the cross origin of a laid-out
    // button is 0.
    if (left) left->setEnabled(f.origin.x < -0.00001 || f.origin.y < -0.00001);
    const Rect l = arrNormalButton.back()->frame();
    if (right) right->setEnabled(pos(l) + len(l) > trailingPosition());
}

int64_t ZEUIToolBarView::calcFunctionalButtonAreaWidth() const {
    return showaddbutton ? 4 * int64_t(kFn) + 3 * spaceBetweenButons
                         : 3 * int64_t(kFn) + 2 * spaceBetweenButons;
}

// Proposes main-axis sizes for the buttons from the first visible one on. A button's own positive
// size is kept, and the others count at the minimum size until the spare room is known. The
// overflow flag is only ever set to true here, so the caller must start it at false.
std::vector<double> ZEUIToolBarView::tryCalcButtonSize(bool& overflow) const {
    const double s = double(spaceBetweenButons);
    const size_t from = size_t(std::max<int64_t>(firstVisibleNormalButtonIndex, 0));
    std::vector<double> sizes;
    std::vector<bool> own;
    double sum = 0, ownSum = 0;
    int64_t without = 0;
    for (size_t i = from; i < arrNormalButton.size(); ++i) {
        const auto& b = arrNormalButton[i];
        const int64_t mine = horizontal ? b->itemWidth : b->itemHeight;
        const double z = mine > 0 ? double(mine) : double(horizontal ? buttonMinWidth : buttonMinHeight);
        sizes.push_back(z);
        own.push_back(mine > 0);
        sum += z;
        if (mine > 0)
            ownSum += z;
        else
            ++without;
    }
    const int64_t k = int64_t(sizes.size());
    double reserved = showaddbutton ? s + kFn : 0;
    if (k > 0 && (rulesType & 2)) reserved += double(k - 1) * s;
    if (rulesType & 1) reserved += s;
    if (rulesType & 4) reserved += s;
    const double ext = extent();
    std::vector<double> out;
    // Needs at least one whole unit to spare, so an exact fit counts as overflow. With an extent
    // of 400, two gaps of 1, one own size of 100 and two buttons without, each of those gets (400
    // - 2 - 100) / 2 = 149.
    if (std::trunc(ext - (sum + reserved)) > 0 && firstVisibleNormalButtonIndex == 0) {
        const double share = without > 0 ? std::trunc((ext - reserved - ownSum) / double(without)) : 0;
        for (size_t i = 0; i < sizes.size(); ++i) out.push_back(own[i] ? sizes[i] : share);
        return out;
    }
    overflow = true;
    if (from >= arrNormalButton.size()) return out;
    // On overflow, room for three function buttons and two gaps comes off before counting what
    // fits.
    const int64_t budget = int64_t(std::trunc(ext - reserved)) - 3 * int64_t(kFn) - 2 * spaceBetweenButons;
    int64_t left = budget;
    size_t n = 0;
    for (; n < sizes.size(); ++n) {
        if (left - int64_t(sizes[n]) <= 0) break;
        left -= int64_t(sizes[n]);
    }
    // Returns sizes just for the buttons that fit. A budget of 250 with minimum sizes of 60 fits
    // four, and each gets 250 / 4 = 62 by whole division. If none fits, the loop does not run and
    // nothing is divided by zero.
    for (size_t i = 0; i < n; ++i) out.push_back(own[i] ? sizes[i] : double(budget / int64_t(n)));
    return out;
}

// ---- hover indicator

void ZEUIToolBarView::constructSileLayerFrame() {
    auto slide = slidLayer(), line = lineslideLayer();
    if (!slide || !slide->isHidden()) return;
    for (const auto& b : arrNormalButton)
        if (b->isSelected()) {
            slide->setFrame(b->slideRect());
            if (line) line->setFrame(b->lineSlideRect());
            return;
        }
}

void ZEUIToolBarView::addSildeLayer() {
    auto root = layer();
    auto slide = slidLayer(), line = lineslideLayer();
    if (!root) return;
    // Removing and adding again puts the layers after the existing sublayers, with the line after
    // the slide.
    for (const auto& l : {slide, line})
        if (l) {
            l->removeFromSuperlayer();
            root->addSublayer(l);
        }
}

// Moves the hover indicator to the entered button: it jumps there if it was hidden or due for a
// reset, and otherwise follows from the previous button. Ignored while a move click's slide runs.
void ZEUIToolBarView::mouseInSubButton(ZEUIButton& button) {
    if (pauseMouseInOutButton) return;
    if (button.funcationButtonType != 0) {
        // Function buttons can lie over scrolled normal buttons, so those stop tracking the
        // pointer until mouseOutSubButton restores them.
        for (const auto& b : arrNormalButton) b->removeUserTrackingArea();
        return;
    }
    auto slide = slidLayer(), line = lineslideLayer();
    if (!slide || !line) return;
    // A selected button shows no indicator, but the layers are still placed on it before they are
    // hidden.
    if (button.isSelected()) {
        setLayerFrameNow(*slide, button.slideRect());
        setLayerFrameNow(*line, button.lineSlideRect());
        slide->setHidden(true);
        line->setHidden(true);
        return;
    }
    const double radius = button.appearance().cornerRadiusValue;
    if (resetSlideLayerFrame) {
        addSildeLayer();
        resetSlideLayerFrame = false;
        // The frame is set before the layer is shown, so the indicator does not appear at its
        // former place.
        setLayerFrameNow(*slide, button.slideRect());
        slide->setCornerRadius(radius);
        slide->setHidden(false);
        setLayerFrameNow(*line, button.lineSlideRect());
        line->setHidden(false);
        slide->setBackgroundColor(slideHoverColor);
        line->setBackgroundColor(lineHoverColor());
        return;
    }
    slide->setBackgroundColor(slideHoverColor);
    line->setBackgroundColor(lineHoverColor());
    if (slide->isHidden()) {
        setLayerFrameNow(*slide, button.slideRect());
        setLayerFrameNow(*line, button.lineSlideRect());
    } else {
        // Set without disabling actions, unlike the hidden case, so the visible layers may animate
        // across from the last button.
        line->setFrame(button.lineSlideRect());
        slide->setFrame(button.slideRect());
    }
    slide->setCornerRadius(radius);
    slide->setHidden(false);
    line->setHidden(false);
}

void ZEUIToolBarView::mouseOutSubButton(ZEUIButton& button) {
    if (pauseMouseInOutButton) return;
    if (button.funcationButtonType != 0) {
        for (const auto& b : arrNormalButton) b->addUserTrackingArea();
        return;
    }
    // Changes the colour but does not hide the layers, so the next button entered can take the
    // indicator over from here.
    for (const auto& l : {slidLayer(), lineslideLayer()})
        if (l) l->setBackgroundColor(slideHoverColorDisappear);
}

void ZEUIToolBarView::mouseExited(const platform::Event&) {
    if (auto slide = slidLayer()) slide->setBackgroundColor(slideHoverColorDisappear);
    // Once the pointer has left the bar, the next hover starts at its own button instead of
    // travelling from the old one.
    resetSlideLayerFrame = true;
}

void ZEUIToolBarView::viewDidHide() {
    resetSlideLayerFrame = true;
    if (auto slide = slidLayer()) slide->setHidden(true);
}

// ---- focus ring

ButtonPtr ZEUIToolBarView::findCurrentButton() const {
    // Without current data there is no current button; the check also keeps a button with null
    // data from matching.
    if (!currentdata_) return nullptr;
    for (const auto& b : arrNormalButton)
        if (b->data == currentdata_) return b;
    return nullptr;
}

// Asks the page for the focus layer only if the bar is visible, its page state is 8 and the bar
// itself, not one of its buttons, is the window's first responder.
void ZEUIToolBarView::refreshFocusRectForLayer() {
    if (isHiddenOrHasHiddenAncestor()) return;
    auto p = std::dynamic_pointer_cast<page::ZEUIPage>(page());
    auto w = window();
    if (!p || p->pageState() != 8 || !w) return;
    auto first = w->firstResponder();
    if (!first || first.get() != static_cast<platform::Responder*>(this)) return;
    p->layerForView(*this, std::string("focus"));
}

// Outlines the visible part of the current button, converted to the bar's coordinates, and falls
// back to the base class when no button matches the current data.
Rect ZEUIToolBarView::focusRectForLayer() const {
    auto b = findCurrentButton();
    if (!b) return ZEUIView::focusRectForLayer();
    const Rect v = b->visibleRect();
    return b->convertRectToView(v, this);
}

}  // namespace toolbars
