// The action editor: x-action rows with receivers boxes, and the receiver tree in its popover.
#include "designer/ZEUIDesignObjectActionProperty.h"

#include <fmt/format.h>

#include <algorithm>

#include "designer/DesignDrawing.h"
#include "designer/ZEUIDesignPanView.h"
#include "dock/ZEUIDockView.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Window.h"
#include "xbase/XActionPacket.h"
#include "xbase/XSQLDataDelegate.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace designer {

using platform::Point;
using platform::Rect;

namespace {

const platform::Color kInk = platform::Color::blackColor();
const platform::Color kGrey(118 / 255.0, 118 / 255.0, 118 / 255.0);
const platform::Color kSystemGrey(0.56, 0.56, 0.58);
const platform::Color kGridDesignObjectActionProperty(0.8, 0.8, 0.8);
const platform::Color kWindowBackgroundDesignObjectActionProperty(0.93, 0.93, 0.93);
// Shared by placeRow and clickAt: changing the row height moves the drawing and the hit test
// together.
constexpr double kTreeRow = 20;
constexpr double kTreeWidth = 240;

// All four edges count as inside, unlike the half-open row test in clickAt.
bool inclusiveDesignObjectActionProperty(const Rect& r, const Point& p) {
    return p.x >= r.x() && p.x <= r.maxX() && p.y >= r.y() && p.y <= r.maxY();
}

// The family is the top byte of the low 32 bits: 0xA0000012 gives 0xA0000000. The mask is a
// positive 64-bit value, so an id that was sign-extended from 32 bits still yields the positive
// number the switch in headingOf compares with.
int64_t familyOf(int64_t id) {
    return id & 0xFF000000;
}

const char* headingOf(int64_t family) {
    switch (family) {
        case 0xA0000000:
            return "SDB事件:";
        case 0x10000000:
            return "发送事件:";
        case 0xD0000000:
            return "鼠标事件:";
        case 0xF0000000:
            return "键盘事件:";
        default:
            return "未知事件:";
    }
}

// Finds the query side of a record's live object. The raw pointer is backed by keep, so the caller
// has to hold keep for as long as it uses the result. Null when there is no packet or the object
// has no such side.
xbase::XSQLDataDelegate* delegateOf(const std::shared_ptr<xbase::ZEUIDesignObjectPacket>& packet,
                                    std::shared_ptr<platform::Object>& keep) {
    xbase::XSQLDataDelegate* d = nullptr;
    if (packet) keep = packet->liveObject(d);
    return d;
}

}  // namespace

HX_CLASS(XActionTreePacket) {}
HX_CLASS(ZEUIDesignObjectsActionTreeView) {}
HX_CLASS(ZEUIDesignObjectActionTreeScrollView) {}
HX_CLASS(ZEUIDesignObjectActionProperty) {}

// Copies the shape of one row of the objects tree but shares its record, which is why rows can be
// matched to the sender by pointer. Selection and expansion are not taken over.
XActionTreePacket::XActionTreePacket(const xbase::ZEUIDesignObjectsTreePacket& row)
    : objectPacket(row.objectPacket), grade(row.grade), subActionCount(row.subObjectsCount) {}

// ------------------------------------------------------------------------------------- receiver tree

void ZEUIDesignObjectsActionTreeView::setAction(const std::shared_ptr<xbase::XActionPacket>& action,
                                                const Packet& sender, std::vector<Row> rows) {
    // Action and sender go in before calcPosition, which reads both to decide which rows can
    // receive. The rows must not contain null; createActionsTree filters them.
    actionPacket_ = action;
    actionObject_ = sender;
    arrayActionTree_ = std::move(rows);
    calcPosition();
    // The tree opens with the sender's own row selected. If the sender is not listed, nothing is
    // selected and tellCanvas does nothing.
    selectedTreePacket_ = nullptr;
    for (const auto& r : arrayActionTree_)
        if (r->objectPacket == sender) selectedTreePacket_ = r;
    tellCanvas();
}

void ZEUIDesignObjectsActionTreeView::setDesignMainView(
    const std::shared_ptr<platform::View>& panel,
    const std::shared_ptr<ZEUIDesignObjectActionProperty>& editor) {
    designMainView_ = panel;
    // Held weakly, since the editor owns this tree through its scroll view and a strong pointer
    // back would keep both alive for good.
    propertyView_ = editor;
}

// Places row i and, when it is expanded, everything below it, moving the pen down one row each
// time. Grade 1 starts at x 8, grade 2 at 28. Descendants of a collapsed row are not visited and
// so keep the hidden rectangle set by calcPosition.
void ZEUIDesignObjectsActionTreeView::placeRow(size_t i, Point& at, double& lastX) {
    const Row& row = arrayActionTree_[i];
    const double x = static_cast<double>((row->grade - 1) * 20 + 8);
    row->rect = {x, at.y, kTreeWidth, kTreeRow};
    at.y += kTreeRow;
    lastX = x;
    if (row->subActionCount <= 0 || !row->isExpanded) return;
    // The rows lie parent first, and subActionCount counts all descendants, not just children.
    // With a count of 3 at row 0 and a count of 1 at row 1, c goes from 1 to 3: row 2 is left to
    // the recursive call for row 1, and row 3 is placed next. The size check stops a count that
    // runs past the end.
    for (size_t c = 1; c <= static_cast<size_t>(row->subActionCount) && i + c < arrayActionTree_.size();)
        placeRow(i + c, at, lastX),
            c += static_cast<size_t>(std::max<int64_t>(0, arrayActionTree_[i + c]->subActionCount)) + 1;
}

// Rebuilds geometry and flags from scratch. It runs on each new action and each expand or
// collapse, so a tick survives only because it is read back from the action's receiver list.
void ZEUIDesignObjectsActionTreeView::calcPosition() {
    for (const auto& r : arrayActionTree_) {
        // A width of -1 marks a row as hidden; drawing, clicking and key movement all test the
        // width.
        r->rect = {-1, -1, -1, -1};
        r->isReceiveAction = false;
        r->isSelected = false;
    }
    Point at{8, 8};
    double lastX = 8;
    for (size_t i = 0; i < arrayActionTree_.size();) {
        placeRow(i, at, lastX);
        // Steps over the whole subtree, which placeRow has either placed or left hidden.
        i += static_cast<size_t>(std::max<int64_t>(0, arrayActionTree_[i]->subActionCount)) + 1;
    }
    for (const auto& r : arrayActionTree_) {
        // The sender cannot be its own receiver. It keeps both flags false and is drawn with a
        // greyed box.
        if (!r->objectPacket || r->objectPacket == actionObject_ || !actionPacket_) continue;
        std::shared_ptr<platform::Object> keep;
        auto* d = delegateOf(r->objectPacket, keep);
        if (!d || !d->isReceiveXAction(actionPacket_)) continue;
        r->isReceiveAction = true;
        // Looked up by identifier rather than by record, so a receiver stored through another
        // record with the same identifier is still ticked.
        r->isSelected =
            static_cast<bool>(actionPacket_->getReceiveObjectForKey(r->objectPacket->stringObjectID));
    }
    // The frame follows the placed rows. Three visible rows ending on grade 2 leave the pen at y
    // 68 and lastX at 28, which gives 300 by 88.
    setFrame({0, 0, lastX + kTreeWidth + 32, at.y + kTreeRow});
    setNeedsDisplay(true);
}

// Gives -1 for a row that is not listed, which includes a null selection.
int64_t ZEUIDesignObjectsActionTreeView::indexOf(const Row& row) const {
    auto it = std::find(arrayActionTree_.begin(), arrayActionTree_.end(), row);
    return it == arrayActionTree_.end() ? -1 : it - arrayActionTree_.begin();
}

// Skips rows inside collapsed parents. With no visible row further down it returns i itself, so
// the selection stays where it is.
int64_t ZEUIDesignObjectsActionTreeView::getNextVisibleIndex(int64_t i) const {
    for (auto k = i + 1; k < static_cast<int64_t>(arrayActionTree_.size()); ++k)
        if (arrayActionTree_[static_cast<size_t>(k)]->rect.width() > 1) return k;
    return i;
}

int64_t ZEUIDesignObjectsActionTreeView::getPreVisibleIndex(int64_t i) const {
    for (auto k = i - 1; k >= 0; --k)
        if (arrayActionTree_[static_cast<size_t>(k)]->rect.width() > 1) return k;
    return i;
}

// Shows the selected row's object on the canvas together with the action. Does nothing if the
// editor is gone, or without a canvas, selection or action.
void ZEUIDesignObjectsActionTreeView::tellCanvas() {
    auto editor = propertyView_.lock();
    auto canvas = editor ? editor->designView() : nullptr;
    if (canvas && selectedTreePacket_ && actionPacket_)
        canvas->setSelectedActionObject(selectedTreePacket_->objectPacket, actionPacket_);
}

// Writes straight into the action packet. The editor is redrawn because its receivers box lists
// the same packet and grows with it.
void ZEUIDesignObjectsActionTreeView::addReceiveActionObject(const Row& row) {
    if (!actionPacket_ || !row) return;
    actionPacket_->addReceiveObject(row->objectPacket);
    if (auto editor = propertyView_.lock()) editor->setNeedsDisplay(true);
}

// Tries the row's own record first and the identifier second. Rows are ticked by identifier, so
// removal by record alone could leave a tick that does not go away.
void ZEUIDesignObjectsActionTreeView::removeReceiveActionObject(const Row& row) {
    if (!actionPacket_ || !row) return;
    // The receiver may be listed through a record carrying the same identifier.
    if (!actionPacket_->removeReceiveObject(row->objectPacket))
        if (auto entry = actionPacket_->getReceiveObjectForKey(row->objectPacket->stringObjectID))
            actionPacket_->removeReceiveObject(entry->objectPacket);
    if (auto editor = propertyView_.lock()) editor->setNeedsDisplay(true);
}

// Shared by the mouse and the space bar, which may pass a null selection. Rows that cannot take
// the action are ignored. The tick and the receiver list change together, so a later calcPosition
// arrives at the same state.
void ZEUIDesignObjectsActionTreeView::toggle(const Row& row) {
    if (!row || !row->isReceiveAction) return;
    row->isSelected = !row->isSelected;
    if (row->isSelected)
        addReceiveActionObject(row);
    else
        removeReceiveActionObject(row);
    // This passes on the selected row, which after a click on another row's box is not the one
    // just toggled.
    tellCanvas();
    setNeedsDisplay(true);
}

void ZEUIDesignObjectsActionTreeView::mouseDown(const platform::Event& e) {
    clickAt(convertPointFromView(e.locationInWindow, nullptr));
}

// Each row has three zones measured from its indent. For a grade 1 row at x 8, 8 to 28 is the
// triangle, 28 to 48 the tick box, and anywhere else on the line only selects. The box is tested
// first, so a click at exactly 28 toggles.
void ZEUIDesignObjectsActionTreeView::clickAt(const Point& p) {
    for (const auto& row : arrayActionTree_) {
        // Both ends are inclusive, so a click on the line between two rows goes to the upper one.
        if (row->rect.width() < 1 || p.y < row->rect.y() || p.y > row->rect.y() + kTreeRow) continue;
        const double x = row->rect.x();
        if (p.x >= x + 20 && p.x <= x + 40) {
            toggle(row);
        } else {
            selectedTreePacket_ = row;
            tellCanvas();
            if (p.x >= x && p.x <= x + 20 && row->subActionCount > 0) {
                row->isExpanded = !row->isExpanded;
                // Needed after the change, as the rows below move and the frame grows or shrinks.
                // The row list itself is not altered, so the loop's reference stays valid.
                calcPosition();
            }
        }
        setNeedsDisplay(true);
        return;
    }
}

void ZEUIDesignObjectsActionTreeView::keyDown(const platform::Event& e) {
    // Index -1 means nothing is selected: Down then starts at row 0, and Up is raised to 0 and
    // stays there.
    const int64_t i = indexOf(selectedTreePacket_);
    int64_t next = i;
    switch (e.keyCode) {
        case platform::kVK_Space:
            toggle(selectedTreePacket_);
            return;
        case platform::kVK_Escape:
            if (auto editor = propertyView_.lock()) editor->closePopover();
            return;
        case platform::kVK_DownArrow:
            next = i < 0 ? 0 : getNextVisibleIndex(i);
            break;
        case platform::kVK_UpArrow:
            next = getPreVisibleIndex(std::max<int64_t>(i, 0));
            break;
        case platform::kVK_Home:
            next = 0;
            break;
        case platform::kVK_End:
            // The last row may be inside a collapsed parent, so the search walks back to a placed
            // one. Row 0 is always placed and ends it.
            next = static_cast<int64_t>(arrayActionTree_.size()) - 1;
            while (next > 0 && arrayActionTree_[static_cast<size_t>(next)]->rect.width() < 1) --next;
            break;
        default:
            return;
    }
    // Catches the empty tree, where Home and Down give 0 and End gives -1.
    if (next < 0 || next >= static_cast<int64_t>(arrayActionTree_.size())) return;
    selectedTreePacket_ = arrayActionTree_[static_cast<size_t>(next)];
    tellCanvas();
    scrollRectToVisible(selectedTreePacket_->rect);
    setNeedsDisplay(true);
}

void ZEUIDesignObjectsActionTreeView::drawRect(const Rect&) {
    auto& ctx = *platform::GraphicsContext::current();
    ctx.setFillColor(platform::Color::whiteColor());
    ctx.fillRect(bounds());
    const auto text = designText(12, kInk);
    for (const auto& row : arrayActionTree_) {
        if (row->rect.width() < 1) continue;
        const double x = row->rect.x(), y = row->rect.y();
        if (row->subActionCount > 0) {
            ctx.setFillColor(platform::Color::grayColor());
            // Points down when expanded and to the right when collapsed.
            ctx.fillPath(row->isExpanded ? platform::BezierPath::polyline(
                                               {{x + 2, y + 2}, {x + 14, y + 2}, {x + 8, y + 14}}, true)
                                         : platform::BezierPath::polyline(
                                               {{x + 2, y + 2}, {x + 14, y + 8}, {x + 2, y + 14}}, true));
        }
        // A grey filled box means the object cannot receive this action; an empty one can be
        // ticked.
        platform::BezierPath box = platform::BezierPath::roundedRect({x + 18, y + 2, 12, 12}, 2, 2);
        if (!row->isReceiveAction) {
            ctx.setFillColor(kSystemGrey);
            ctx.fillPath(box);
        }
        ctx.setStrokeColor(kInk);
        ctx.setLineWidth(1);
        ctx.strokePath(box);
        if (row->isReceiveAction && row->isSelected) {
            platform::BezierPath tick =
                platform::BezierPath::polyline({{x + 20, y + 8}, {x + 23, y + 11}, {x + 27, y + 5}}, false);
            ctx.setLineWidth(2);
            ctx.strokePath(tick);
        }
        const bool sender = row->objectPacket && row->objectPacket == actionObject_;
        const bool selected = row == selectedTreePacket_;
        const auto& record = row->objectPacket;
        auto nameAttrs = text;
        // The sender stays recognisable in both states: red text when unselected, yellow text on
        // red when selected.
        nameAttrs.foreground = selected
                                   ? (sender ? platform::Color::yellowColor() : platform::Color::whiteColor())
                                   : (sender ? platform::Color::redColor() : kInk);
        const platform::AttributedString name(record ? record->stringObjectName.value_or("") : "", nameAttrs);
        double nx = x + 36;
        if (selected) {
            ctx.setFillColor(sender ? platform::Color::redColor() : kGrey);
            // The extra 38 points leave room for the order badge. With a badge the name starts at
            // x + 63, and the highlight ends 10 points beyond the name's width. It is painted
            // first so that badge and name lie on top.
            ctx.fillPath(platform::BezierPath::roundedRect({nx - 1, y, name.size().width + 38, 16}, 2, 2));
        }
        nx += 3;
        // Order 0 gets no badge, and the name moves 24 points to the left.
        if (record && record->order != 0) {
            ctx.setFillColor(kWindowBackgroundDesignObjectActionProperty);
            ctx.fillPath(platform::BezierPath::roundedRect({nx, y + 1, 20, 14}, 3, 3));
            platform::AttributedString(fmt::format("{}", record->order),
                                       designText(12, kInk, platform::TextAlignment::kCenter))
                .drawInRect(ctx, {nx, y + 1, 20, 14});
            nx += 24;
        }
        name.drawInRect(ctx, {nx, y, name.size().width + 36, 16});
    }
}

// Builds the scroll view and its tree as a pair, so treeView_ is set for any instance made this
// way.
std::shared_ptr<ZEUIDesignObjectActionTreeScrollView> ZEUIDesignObjectActionTreeScrollView::create() {
    auto scroll = std::make_shared<ZEUIDesignObjectActionTreeScrollView>();
    scroll->treeView_ = std::make_shared<ZEUIDesignObjectsActionTreeView>();
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(true);
    scroll->setAutohidesScrollers(true);
    scroll->setDocumentView(scroll->treeView_);
    return scroll;
}

// ------------------------------------------------------------------------------------------- editor

ZEUIDesignObjectActionProperty::ZEUIDesignObjectActionProperty()
    : popover_(std::make_shared<platform::Popover>()),
      treeView_(ZEUIDesignObjectActionTreeScrollView::create()) {
    // One popover and one tree serve all actions; popoverActionsSet refills them each time.
    popover_->setContentView(treeView_);
    popover_->setContentSize({256, 400});
    popover_->setAnimates(false);
    popover_->setBehavior(platform::PopoverBehavior::kSemitransient);
}

// The popover is anchored to this view, so it must not stay open once the view is gone.
ZEUIDesignObjectActionProperty::~ZEUIDesignObjectActionProperty() {
    if (popover_ && popover_->isShown()) popover_->close();
}

void ZEUIDesignObjectActionProperty::setObject(const Packet& packet) {
    ZEUIDesignObjectView::setObject(packet);
    // A measuring pass without a context. It fills each action's rectSet before the first draw, so
    // clicks and keys have something to test against.
    layOut(nullptr);
}

// An empty list is reported as null too, so callers need a single check. The list belongs to the
// live object, and callers fetch it again for each operation instead of storing it.
const std::vector<std::shared_ptr<xbase::XActionPacket>>* ZEUIDesignObjectActionProperty::sendXActions()
    const {
    std::shared_ptr<platform::Object> keep;
    auto* d = delegateOf(objectPacket_, keep);
    const auto* list = d ? d->getSendXActions() : nullptr;
    return list && !list->empty() ? list : nullptr;
}

// Measures in all cases and draws only when given a context, so both passes agree. With a width of
// 300, the remark box takes 134 points, the receivers box 154, and a 12 point gap is bridged by
// the link. The return value is the height of the receivers box.
double ZEUIDesignObjectActionProperty::drawAddButton(platform::GraphicsContext* ctx, const Rect& r,
                                                     xbase::XActionPacket& action, bool selected) {
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const size_t n = action.receiveObjects ? action.receiveObjects->size() : 0;
    const Rect a{x, y, w / 2 - 16, h};
    Rect b{x + w / 2 - 4, y, w / 2 + 4, h};
    // One line per receiver from the second on. With a height of 17 and three receivers the box is
    // 17 + 2 * 19 - 1 = 54 high; with none or one it stays at 17.
    if (n >= 2) b.size.height += (h + 2) * static_cast<double>(n - 1) - 1;
    if (ctx) {
        const Rect c{x + w - h + 2, y + 2, h - 4, h - 4};
        platform::BezierPath path = platform::BezierPath::roundedRect(a, h / 2, h / 2);
        path.append(platform::BezierPath::roundedRect(b, h / 2, h / 2));
        const platform::BezierPath link =
            platform::BezierPath::line({a.maxX(), y + h / 2}, {b.x(), y + h / 2});
        path.append(link);
        ctx->setFillColor(selected ? kGrey : kGridDesignObjectActionProperty);
        ctx->fillPath(path);
        ctx->setStrokeColor(selected ? kInk : kSystemGrey);
        ctx->setLineWidth(1);
        ctx->strokePath(path);
        ctx->setStrokeColor(kSystemGrey);
        ctx->setLineWidth(2);
        ctx->strokePath(link);
        ctx->setStrokeColor(kInk);
        ctx->setLineWidth(1);
        ctx->strokePath(platform::BezierPath::oval(c));
        auto attrs = designText(12, selected ? platform::Color::whiteColor() : kInk);
        platform::AttributedString(action.remark.value_or(""), attrs)
            .drawInRect(*ctx, {x + 6, y + 1, w / 2 - 28, h - 1});
        Rect line{b.x() + 6, b.y() + 1, b.width() - 12, h - 1};
        if (action.receiveObjects)
            for (const auto& entry : *action.receiveObjects) {
                const auto& record = entry ? entry->objectPacket : nullptr;
                const Rect badge{line.x(), line.y() + 1, 20, line.height() - 2};
                ctx->setFillColor(kWindowBackgroundDesignObjectActionProperty);
                ctx->fillPath(platform::BezierPath::roundedRect(badge, 3, 3));
                platform::AttributedString(fmt::format("{}", record ? record->order : 0),
                                           designText(12, kInk, platform::TextAlignment::kCenter))
                    .drawInRect(*ctx, badge);
                platform::AttributedString(record ? record->stringObjectName.value_or("") : "", attrs)
                    .drawInRect(*ctx, {line.x() + 28, line.y(), line.width() - 28, line.height()});
                // Lines are 16 high and 18 apart, so three receivers end at y + 53, inside the 54
                // point box.
                line.origin.y += line.height() + 2;
            }
    }
    // The rectangle is stored in the action itself. clickAt, keyCode and popoverActionsSet rely on
    // it, so layOut has to run before them whenever rows have moved.
    action.rectSet = b;
    return b.height();
}

// The one walk over the rows, used with a null context to measure and from drawRect to paint. It
// also settles the selected action, reports it to the canvas and grows the view.
void ZEUIDesignObjectActionProperty::layOut(platform::GraphicsContext* ctx) {
    headings_.clear();
    auto canvas = designView();
    const auto* list = sendXActions();
    double y = static_cast<double>(setY);
    double height = static_cast<double>(setY) + 16;
    if (!list) {
        // Told once per object: every later draw would only redraw the canvas again.
        if (canvas && (selectActionPacket_ || toldNoneFor_.lock() != objectPacket_))
            canvas->setSelectedActionObject(nullptr, nullptr);
        selectActionPacket_ = nullptr;
        toldNoneFor_ = objectPacket_;
    } else {
        toldNoneFor_.reset();
        // An index left over from an object with a longer list goes back to the first action.
        if (selectedIndex_ >= static_cast<int64_t>(list->size())) selectedIndex_ = 0;
        const auto heading = designText(12, kInk);
        auto bold = heading;
        bold.font = platform::Font::fontWithName("Helvetica Neue-Bold", 12);
        int64_t previous = 0;
        double x = 16, width = bounds().width() - 24;
        for (size_t k = 0; k < list->size(); ++k) {
            const auto& action = (*list)[k];
            if (!action) continue;
            const int64_t family = familyOf(action->actionID);
            // A heading appears wherever the family differs from the row before, so a family that
            // comes back later gets a second heading. If setY is S, the first heading is drawn at
            // S + 4, its first row at S + 26, and the next row of one line at S + 46.
            if (family != previous) {
                y += 4;
                headings_.push_back(headingOf(family));
                if (ctx)
                    platform::AttributedString(headingOf(family), bold).drawInRect(*ctx, {8, y, width, 14});
                x = 16;
                y += 22;
                previous = family;
            }
            const bool selected = static_cast<int64_t>(k) == selectedIndex_;
            y += drawAddButton(ctx, {x, y, width, 17}, *action, selected) + 3;
            // The canvas is told only when the selected action really changes; otherwise each
            // repaint would notify it again. The packet is not null here, because a list can only
            // come from one.
            if (selected && action != selectActionPacket_) {
                selectActionPacket_ = action;
                if (canvas) canvas->setSelectedActionObject(objectPacket_->object(), action);
            }
        }
        height = y + 17 + 16;
    }
    // The editor grows to its rows; the host sizes it from the needed size.
    calcViewSize({0, 0, bounds().width() - 16, height - 32});
    const double parent = superview() ? superview()->bounds().height() : 0;
    const Rect f = frame();
    const double h = std::max(parent, height);
    // The view only grows here, to the larger of its parent and its rows, and a shorter list does
    // not shrink it. The base version is named outright so that no override of setFrame runs in
    // the middle of a layout.
    if (f.height() < h) platform::View::setFrame({f.x(), f.y(), f.width(), h});
}

void ZEUIDesignObjectActionProperty::drawRect(const Rect& dirty) {
    ZEUIDesignObjectView::drawRect(dirty);
    layOut(platform::GraphicsContext::current());
}

void ZEUIDesignObjectActionProperty::mouseDown(const platform::Event& e) {
    clickAt(convertPointFromView(e.locationInWindow, nullptr));
}

// Works on the rectangles of the last layOut. A click in the receivers box selects the action and
// opens the popover; one elsewhere at the same height only selects. The box is tested first
// because it lies inside that same band.
void ZEUIDesignObjectActionProperty::clickAt(const Point& p) {
    const auto* list = sendXActions();
    if (!list) return;
    for (size_t k = 0; k < list->size(); ++k) {
        const auto& action = (*list)[k];
        if (!action) continue;
        const Rect& r = action->rectSet;
        if (inclusiveDesignObjectActionProperty(r, p)) {
            selectedIndex_ = static_cast<int64_t>(k);
            setNeedsDisplay(true);
            // Runs before the popover opens, so its anchor rectangle is current and the canvas
            // hears of the new action before the tree reports its selected row.
            layOut(nullptr);
            popoverActionsSet(action);
            return;
        }
        if (p.y >= r.y() && p.y < r.y() + r.height()) {
            selectedIndex_ = static_cast<int64_t>(k);
            setNeedsDisplay(true);
            layOut(nullptr);
            return;
        }
    }
}

void ZEUIDesignObjectActionProperty::keyDown(const platform::Event& e) {
    keyCode(e.keyCode);
}

// Space opens the receiver tree for the selected action; the other keys move the selection and
// stop at the first and last entry.
void ZEUIDesignObjectActionProperty::keyCode(uint16_t code) {
    const auto* list = sendXActions();
    if (!list) return;
    const int64_t last = static_cast<int64_t>(list->size()) - 1;
    int64_t next = selectedIndex_;
    switch (code) {
        case platform::kVK_Space:
            // The list may have become shorter since the last layOut, so the index is checked
            // before use.
            if (selectedIndex_ <= last) popoverActionsSet((*list)[static_cast<size_t>(selectedIndex_)]);
            return;
        case platform::kVK_Home:
            next = 0;
            break;
        case platform::kVK_End:
            next = last;
            break;
        case platform::kVK_DownArrow:
            next = std::min(selectedIndex_ + 1, last);
            break;
        case platform::kVK_UpArrow:
            next = std::max<int64_t>(selectedIndex_ - 1, 0);
            break;
        default:
            return;
    }
    if (next == selectedIndex_) return;
    selectedIndex_ = next;
    // Refreshes rectSet first, since the scroll below goes to that rectangle.
    layOut(nullptr);
    if (const auto& a = (*list)[static_cast<size_t>(next)]) scrollRectToVisible(a->rectSet);
    setNeedsDisplay(true);
}

// Makes fresh rows on each call, so expanding or ticking in the popover leaves the manager's own
// tree alone. Without a canvas or manager the list is empty.
void ZEUIDesignObjectActionProperty::createActionsTree() {
    arrayActionsTree_.clear();
    auto canvas = designView();
    auto manager = canvas ? canvas->managerView() : nullptr;
    if (const auto* rows = manager ? manager->arrayObjectsTree() : nullptr)
        for (const auto& row : *rows)
            if (row) arrayActionsTree_.push_back(std::make_shared<XActionTreePacket>(*row));
}

// Refills the shared tree for one action and shows it next to that action's receivers box. The
// editor has to be owned by a shared pointer, as shared_from_this is used.
void ZEUIDesignObjectActionProperty::popoverActionsSet(const std::shared_ptr<xbase::XActionPacket>& action) {
    if (!action) return;
    createActionsTree();
    auto canvas = designView();
    auto tree = treeView_->treeView();
    // Must come before setAction, which ends by telling the canvas and reaches it through the
    // editor set here.
    tree->setDesignMainView(canvas ? canvas->managerView() : nullptr,
                            std::static_pointer_cast<ZEUIDesignObjectActionProperty>(shared_from_this()));
    tree->setAction(action, objectPacket_, arrayActionsTree_);
    if (canvas) canvas->setNeedsDisplay(true);
    tree->setNeedsDisplay(true);
    popover_->setContentSize({256, 400});
    if (window())
        popover_->showRelativeToRect(action->rectSet,
                                     std::static_pointer_cast<platform::View>(shared_from_this()),
                                     platform::RectEdge::kMaxY);
    // Gives the tree the keyboard, so arrows, Space and Escape go to its keyDown rather than to
    // the editor. Skipped while the tree is in no window.
    if (auto w = tree->window()) w->makeFirstResponder(tree);
}

void ZEUIDesignObjectActionProperty::closePopover() {
    popover_->close();
}

}  // namespace designer
