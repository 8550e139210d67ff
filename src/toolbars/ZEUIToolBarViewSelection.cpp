// The view toolbar's selection, current data and keys, its data callback, removing buttons, and
// dragging buttons to reorder them.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/layer/Layer.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/OrderingMode.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "toolbars/ZEToolbarServices.h"
#include "toolbars/ZEUIToolBarView.h"
#include "widgets/ZEMenu.h"

namespace toolbars {

using controls::ZEUIButton;
using platform::Event;
using platform::Point;
using platform::Rect;
using platform::Value;
using Text = std::optional<std::string>;

namespace {

// Button types 1 to 3 can take over the selection when removeItemView drops the current button.
bool selectable(const ZEUIButton& b) {
    return b.type >= 1 && b.type <= 3;
}

}  // namespace

// ---- current data and the selection text

void ZEUIToolBarView::setCurrentdata(const Text& data) {
    // Stores the data, then brings the buttons in line with it. A button whose data matches, case
    // ignored, is selected. The rest are deselected in single mode; in multiple mode they are
    // selected if listSelectedName holds their name and otherwise left as they are. No data, or an
    // empty text, deselects every normal button in both modes.
    currentdata_ = data;
    if (data && !data->empty()) {
        std::vector<ButtonPtr> reveal;
        for (const auto& b : arrNormalButton) {
            if (b->data && platform::asciiEqualsIgnoreCase(*b->data, *data)) {
                // A match that is already selected skips setSelected but still goes to showItem
                // below.
                if (!b->isSelected()) b->setSelected(true);
                reveal.push_back(b);
            } else if (!allowsMultipleSelection) {
                b->setSelected(false);
            } else if (!listSelectedName.empty()) {
                const std::string name = b->name().value_or("");
                for (const auto& n : listSelectedName)
                    if (platform::asciiEqualsIgnoreCase(n, name)) {
                        b->setSelected(true);
                        reveal.push_back(b);
                        break;
                    }
            }
        }
        // showItem waits until the loop is through, so the selected states are settled before a
        // button is shown.
        for (const auto& b : reveal) showItem(b);
    } else {
        for (const auto& b : arrNormalButton) b->setSelected(false);
    }
    refreshFocusRectForLayer();
    setNeedsDisplay(true);
}

void ZEUIToolBarView::setSelectedBtnName(const Text& names) {
    // Adds to the selection and deselects nothing. In single mode, or without a value, the names
    // are ignored and just the refresh at the end runs.
    if (allowsMultipleSelection && names) {
        std::vector<std::string> parts;
        const uint64_t count = calcSelectedCount(names);
        size_t start = 0;
        for (uint64_t i = 0; i < count; ++i) {
            // With "a;b" the count is 2: the first round takes "a" and moves start to 2, the
            // second finds no ';', ends at 3 and takes "b". For "a;" the second round starts at
            // the text's length, which substr accepts, and yields an empty part.
            size_t end = names->find(';', start);
            if (end == std::string::npos) end = names->size();
            parts.push_back(names->substr(start, end - start));
            start = end + 1;
        }
        std::vector<ButtonPtr> reveal;
        for (const auto& part : parts)
            for (const auto& b : arrNormalButton)
                if (platform::asciiEqualsIgnoreCase(b->name().value_or(""), part) && !b->isSelected()) {
                    b->setSelected(true);
                    reveal.push_back(b);
                }
        for (const auto& b : reveal) showItem(b);
        // While the flag is false the parts also go into listSelectedName, which setCurrentdata
        // reads to select the named buttons again. Once the flag is set, a call changes the
        // buttons but not the list.
        if (!isShouldWriteToSelectedList) {
            listSelectedName.insert(listSelectedName.end(), parts.begin(), parts.end());
            isShouldWriteToSelectedList = true;
        }
    }
    refreshFocusRectForLayer();
    setNeedsDisplay(true);
}

std::string ZEUIToolBarView::getSelectedBtnName() const {
    // Joins the names of the selected buttons with ';' in button order, the form
    // setSelectedBtnName reads. Single mode gives an empty string even if a button is selected.
    if (!allowsMultipleSelection) return {};
    std::string out;
    for (const auto& b : arrNormalButton) {
        if (!b->isSelected()) continue;
        if (!out.empty()) out += ';';
        out += b->name().value_or("");
    }
    return out;
}

uint64_t ZEUIToolBarView::calcSelectedCount(const Text& text) {
    if (!text || text->empty()) return 0;
    // One more than the number of semicolons, so "a;b;c" gives 3 and "a;" gives 2.
    // setSelectedBtnName relies on this to end its loop after the last part, empty parts included.
    return uint64_t(std::count(text->begin(), text->end(), ';')) + 1;
}

bool ZEUIToolBarView::strIsExist(const Text& name) const {
    // Compares exactly, case included, whereas matching names against buttons ignores case.
    return name && !name->empty() &&
           std::find(listSelectedName.begin(), listSelectedName.end(), *name) != listSelectedName.end();
}

void ZEUIToolBarView::addBtnToStr(const Text& name) {
    if (!name) return;
    // Toggles the name: a listed one loses all its copies, an unlisted one is appended.
    if (strIsExist(name))
        listSelectedName.erase(std::remove(listSelectedName.begin(), listSelectedName.end(), *name),
                               listSelectedName.end());
    else
        listSelectedName.push_back(*name);
}

Text ZEUIToolBarView::deleSubStrFromStr(const Text& text, const Text& part) {
    if (!text || text->empty()) return std::nullopt;
    // A part that does not occur leaves the text as it is.
    if (!part || part->empty()) return text;
    // Keeps what stands before the first occurrence; the rest of the text goes along with the
    // part, so "a;b;c" with "b" gives "a;".
    const size_t at = text->find(*part);
    if (at == std::string::npos) return text;
    return text->substr(0, at);
}

// ---- keys and stepping

void ZEUIToolBarView::keyDown(const Event& e) {
    const uint16_t k = e.keyCode;
    // Arrow keys along the bar step through its buttons, those across it move the focus elsewhere.
    // On a horizontal bar left and right step, up and down leave.
    const bool along = horizontal ? (k == platform::kVK_LeftArrow || k == platform::kVK_RightArrow)
                                  : (k == platform::kVK_DownArrow || k == platform::kVK_UpArrow);
    const bool across = horizontal ? (k == platform::kVK_DownArrow || k == platform::kVK_UpArrow)
                                   : (k == platform::kVK_LeftArrow || k == platform::kVK_RightArrow);
    if (along) {
        prepareReveal();
        if (k == platform::kVK_LeftArrow || k == platform::kVK_UpArrow)
            prevItem();
        else
            nextItem();
        // The key counts as handled even if the step did nothing, as in multiple mode or with no
        // buttons.
        return;
    }
    if (across) {
        auto p = std::dynamic_pointer_cast<page::ZEUIPage>(page());
        auto w = window();
        // Focus moves on only from this view itself as first responder. If another view has the
        // focus, or the page does not take the switch, the key goes to the base class.
        if (p && w && w->firstResponder().get() == static_cast<platform::Responder*>(this)) {
            // Left and up move backwards through the tab order, right and down forwards.
            const bool back = k == platform::kVK_LeftArrow || k == platform::kVK_UpArrow;
            if (p->switchFocus(back ? 1 : 0)) return;
        }
    }
    ZEUIView::keyDown(e);
}

void ZEUIToolBarView::nextItem() {
    if (allowsMultipleSelection || arrNormalButton.empty()) return;
    // Steps on from the last selected button and wraps: with three buttons and index 2 selected, 3
    // >= 3 gives 0. No selection also leads to 0. The step goes through doMouseAction with a blank
    // event, not through setSelected.
    int64_t last = -1;
    for (size_t i = 0; i < arrNormalButton.size(); ++i)
        if (arrNormalButton[i]->isSelected()) last = int64_t(i);
    const size_t next = (last < 0 || size_t(last) + 1 >= arrNormalButton.size()) ? 0 : size_t(last) + 1;
    arrNormalButton[next]->doMouseAction(Event());
}

void ZEUIToolBarView::prevItem() {
    if (allowsMultipleSelection || arrNormalButton.empty()) return;
    int64_t first = -1;
    for (size_t i = 0; i < arrNormalButton.size() && first < 0; ++i)
        if (arrNormalButton[i]->isSelected()) first = int64_t(i);
    // No selection (-1) and index 0 both wrap to the last button. The early return for an empty
    // list keeps size() - 1 from underflowing.
    const size_t prev = first <= 0 ? arrNormalButton.size() - 1 : size_t(first) - 1;
    arrNormalButton[prev]->doMouseAction(Event());
}

// ---- menus

void ZEUIToolBarView::menuItemClick(const std::shared_ptr<platform::MenuItem>& item) {
    prepareReveal();
    ButtonPtr b;
    // The item carries a weak pointer to its button. The pointer form of any_cast yields null for
    // another type and lock yields null for a button that is gone, so b stays empty in both cases.
    if (item && std::dynamic_pointer_cast<widgets::ZEMenuItem>(item))
        if (const auto* weak = std::any_cast<std::weak_ptr<ZEUIButton>>(&item->representedObject()))
            b = weak->lock();
    if (b) {
        // Stored before the button acts, so that code run by doMouseAction already finds the new
        // current data.
        setCurrentdata(b->data);
        b->doMouseAction(Event());
    }
    showItem(b);
    setNeedsDisplay(true);
}

void ZEUIToolBarView::menuUpdateUI(const std::shared_ptr<platform::MenuItem>& item) {
    auto z = std::dynamic_pointer_cast<widgets::ZEMenuItem>(item);
    // Compares with case, and leaves the state of an item that does not match untouched.
    if (z && currentdata_ && *currentdata_ == z->name) z->setState(1);
}

// ---- data callback and removing

void ZEUIToolBarView::dataCallback(data::ZEDataSource&, const std::vector<data::ZECellIndex>*, uint8_t) {
    auto* p = pageService();
    // Data changes are ignored until the page state is above 1. From then on the whole bar is
    // rebuilt, whichever cells changed.
    if (!p || p->pageState() <= 1) return;
    rebuildFromDataSource();
}

void ZEUIToolBarView::rebuildFromDataSource() {
    // The order matters: buttons are made from the data, then laid out, and the stored data is
    // applied last so that the selection lands on the new buttons.
    toolBarFromDataSource(dataSource);
    flashLayout();
    setCurrentdata(currentdata_);
    // Added again after the normal buttons, which puts these last among the subviews.
    for (const auto& b : {buttonAdd(), buttonMoveLeft(), buttonMoveRight(), buttonMore()})
        keyFunctionButtionOrder(b);
    setNeedsDisplay(true);
}

void ZEUIToolBarView::keyFunctionButtionOrder(const ButtonPtr& b) {
    if (!b) return;
    // The hidden state is carried across the removal, and the caller's pointer keeps the button
    // alive while no view holds it.
    const bool hidden = b->isHidden();
    b->removeFromSuperview();
    addSubview(b);
    b->setHidden(hidden);
}

bool ZEUIToolBarView::removeItemView(const std::shared_ptr<widgets::ZEUIView>& b) {
    if (!b) return true;
    // Removing the current button first hands the selection on, to the next selectable button
    // after it or else the first one from the start of the bar. With A, B, C and B current, C is
    // tried, then A. This has to precede the erase, while the button's place is still known.
    if (b->data && b->data == currentdata_) {
        auto at = std::find_if(arrNormalButton.begin(), arrNormalButton.end(),
                               [&](const ButtonPtr& n) { return n.get() == b.get(); });
        ButtonPtr successor;
        for (auto it = at == arrNormalButton.end() ? at : at + 1; it != arrNormalButton.end() && !successor;
             ++it)
            if (selectable(**it)) successor = *it;
        for (auto it = arrNormalButton.begin(); it != at && !successor; ++it)
            if (selectable(**it)) successor = *it;
        if (successor) selectItemView(successor);
    }
    if (dataSource)
        removeItemDataFromDataSet(b->data);
    else
        b->removeFromSuperview();
    // A data-set change has rebuilt the buttons already; the old one goes in any case.
    b->removeFromSuperview();
    // Finds nothing to erase if a rebuild has already replaced the list's contents.
    arrNormalButton.erase(std::remove(arrNormalButton.begin(), arrNormalButton.end(), b),
                          arrNormalButton.end());
    if (arrNormalButton.empty())
        for (const auto& l : {slidLayer(), lineslideLayer()})
            if (l) l->removeFromSuperlayer();
    flashLayout();
    // The buttons may have shifted under a resting pointer, so hovering is worked out again. Over
    // a button the slide layers stay as they are; elsewhere, or without a window, they take the
    // disappear colour.
    if (auto w = window()) {
        const Point p = convertPointFromView(w->mouseLocationOutsideOfEventStream(), nullptr);
        for (const auto& other : arrNormalButton)
            if (other->frame().contains(p)) {
                setNeedsDisplay(true);
                return true;
            }
    }
    for (const auto& l : {slidLayer(), lineslideLayer()})
        if (l) l->setBackgroundColor(slideHoverColorDisappear);
    resetSlideLayerFrame = true;
    setNeedsDisplay(true);
    return true;
}

void ZEUIToolBarView::removeItemDataFromDataSet(const Text& data) {
    auto set = toolbarDataSet();
    if (!set || !data) return;
    // Every row found for this value goes, so buttons that share the same data lose their rows
    // together.
    auto rows = set->findRecordsForName("data", Value(*data));
    // Last first, so that the rows still to remove keep their numbers.
    std::sort(rows.begin(), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) set->removeRecordAtRow(*it);
}

void ZEUIToolBarView::initTask() {
    // Buttons come first, the selection second and click scripts last, because scripts run for
    // whichever buttons are selected by then.
    changeButton();
    if (currentdata_) setCurrentdata(currentdata_);
    if (!initexecutescript) return;
    for (const auto& b : arrNormalButton)
        if (b->isSelected())
            if (const Text& s = b->script(widgets::ZEScript::click); s && !s->empty()) executeScript(*s);
}

void ZEUIToolBarView::invokeclick() {
    // In multiple mode this clicks each selected button in bar order; with no selection it does
    // nothing.
    for (const auto& b : arrNormalButton)
        if (b->isSelected()) b->doClickAction();
}

std::optional<std::string> ZEUIToolBarView::userActionRecord(const Event& e) const {
    std::fprintf(stderr, "%lu\n", static_cast<unsigned long>(e.type));
    switch (e.type) {
        case platform::EventType::kLeftMouseDown:
            return std::string("点击鼠标左键");
        case platform::EventType::kScrollWheel:
            return std::string("在工具栏使用滚动功能");
        case platform::EventType::kKeyDown:
            return "键盘按键:" + e.characters;
        default:
            return std::nullopt;
    }
}

// ---- dragging

void ZEUIToolBarView::dragButton(ZEUIButton& button, const Event& e) {
    if (!buttonDragAble) return;
    auto b = findNormal(button);
    if (!b) return;
    // Remembered for the whole drag: dragMovedToViewPoint moves this button and draggingEnded lets
    // it go.
    dragButton_ = b;
    // Gives the first move a point to take its direction from, in this view's coordinates.
    preDragPoint = convertPointFromView(e.locationInWindow, nullptr);
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(b.get()));
    platform::DraggingItem item;
    item.contents[platform::kPasteboardTypeMultipleTextSelection] = address;
    item.draggingFrame = b->frame();
    const Rect frame = b->frame();
    // A button under 1 or from 4096 up in either dimension is dragged without a picture.
    if (frame.size.width >= 1 && frame.size.height >= 1 && frame.size.width < 4096 &&
        frame.size.height < 4096)
        if (auto bitmap = b->bitmapImageRepForCachingDisplayInRect(b->bounds()))
            item.image = platform::Image::fromBitmap(*bitmap);
    beginDraggingSession({item}, e, std::dynamic_pointer_cast<platform::DraggingSource>(self()));
}

unsigned ZEUIToolBarView::sourceOperationMaskForDraggingContext(platform::DraggingSession&,
                                                                platform::DraggingContext) {
    return platform::kDragOperationMove;
}

void ZEUIToolBarView::draggingSessionMovedToPoint(platform::DraggingSession&, const Point& screenPoint) {
    dragMovedToViewPoint(window() ? convertPointFromScreen(screenPoint) : Point{});
}

void ZEUIToolBarView::dragMovedToViewPoint(Point p) {
    auto dragged = dragButtonView();
    const Rect d = dragged ? dragged->frame() : Rect{};
    const double at = horizontal ? p.x : p.y;
    const double prev = horizontal ? preDragPoint.x : preDragPoint.y;
    // A swap needs the pointer to leave the dragged button's frame on the side it is heading for.
    // With a frame from 100 to 150, moving from 140 to 155 qualifies; moving back from 155 to 152
    // does not, as that direction needs less than 100. This keeps two buttons of unequal size from
    // swapping back and forth.
    const bool go = at < prev ? at < pos(d) : at > pos(d) + len(d);
    preDragPoint = p;
    if (!go || !dragged) return;
    ButtonPtr target;
    for (const auto& b : arrNormalButton)
        if (b->frame().contains(p)) {
            target = b;
            break;
        }
    if (!target || target == dragged) return;
    const auto i =
        size_t(std::find(arrNormalButton.begin(), arrNormalButton.end(), dragged) - arrNormalButton.begin());
    const auto j =
        size_t(std::find(arrNormalButton.begin(), arrNormalButton.end(), target) - arrNormalButton.begin());
    // The dragged button may have left the list since the drag began; its index then equals the
    // size and nothing is moved.
    if (i >= arrNormalButton.size() || j >= arrNormalButton.size()) return;
    // The leading edge of whichever button comes first, read before the swap because the frames
    // are rewritten from here on.
    double start = j < i ? pos(target->frame()) : pos(dragged->frame());
    std::swap(arrNormalButton[i], arrNormalButton[j]);
    // The normal buttons first, in their new order, then every other subview as it was.
    std::shared_ptr<platform::View> firstOther;
    for (const auto& v : subviews())
        if (std::find(arrNormalButton.begin(), arrNormalButton.end(), v) == arrNormalButton.end()) {
            firstOther = v;
            break;
        }
    for (const auto& b : arrNormalButton) {
        b->removeFromSuperview();
        addSubview(b, platform::WindowOrderingMode::kBelow, firstOther.get());
        // With no other subview to go below, adding at the end in list order gives the same
        // sequence.
        if (!firstOther) addSubview(b);
    }
    const double gap = (rulesType & 2) ? double(spaceBetweenButons) : 0;
    // Buttons between the two keep their index but may shift. With widths 40, 60 and 50 from 0 and
    // a gap of 10, swapping the outer ones puts them at 0, 60 and 130; the end stays at 170, so
    // buttons outside the range need no move.
    for (size_t k = std::min(i, j); k <= std::max(i, j); ++k) {
        Rect f = arrNormalButton[k]->frame();
        (horizontal ? f.origin.x : f.origin.y) = start;
        arrNormalButton[k]->setFrame(f);
        start += len(f) + gap;
    }
    if (dataSource) {
        // The rows behind the two buttons, also when hidden rows made no button.
        auto ri = buttonRows_.find(dragged.get()), rj = buttonRows_.find(target.get());
        if (ri != buttonRows_.end() && rj != buttonRows_.end()) {
            dataSource->exchangeRowAtIndex(ri->second, rj->second);
            // The map follows the exchanged rows, so the next swap of the same drag finds the
            // right ones.
            std::swap(ri->second, rj->second);
        }
    }
    for (const auto& b : arrNormalButton) b->setNeedsDisplay(true);
    recordUserAction(6, "拖拽按钮:" + dragged->title().value_or("") + ", 到:" + target->title().value_or(""));
}

void ZEUIToolBarView::draggingEnded(platform::DraggingSession&) {
    if (auto b = dragButtonView()) {
        // Clears the pressed state and brings the slide layers to where the button ended up, since
        // dragMovedToViewPoint does not move them.
        b->bmousedown = false;
        b->setNeedsDisplay(true);
        if (auto s = slidLayer()) setLayerFrameNow(*s, b->slideRect());
        if (auto l = lineslideLayer()) setLayerFrameNow(*l, b->lineSlideRect());
    }
    dragButton_.reset();
}

}  // namespace toolbars
