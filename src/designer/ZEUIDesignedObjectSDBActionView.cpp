// The key/value x-action table: drawing, pointer tracking, add / delete and the in-place edit.
#include "designer/ZEUIDesignedObjectSDBActionView.h"

#include <fmt/format.h>

#include "designer/DesignDrawing.h"
#include "designer/DesignRowInput.h"
#include "platform/graphics/BezierPath.h"
#include "platform/AppLog.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "xbase/XActionPacket.h"
#include "xbase/XSQLDataDelegate.h"
#include "xbase/XView.h"

namespace designer {

using platform::Rect;

namespace {

const platform::Color kGridDesignedObjectSDBActionView(0.8, 0.8, 0.8);
const platform::Color kWindowFrame(0.85, 0.85, 0.85);

// Points on any of the four edges count as inside, so a point on an edge shared by two cells lies
// in both and the caller's order of testing decides.
bool inclusiveDesignedObjectSDBActionView(const Rect& r, const platform::Point& p) {
    return p.x >= r.x() && p.x <= r.maxX() && p.y >= r.y() && p.y <= r.maxY();
}

// Null when there is no action or its data is of another kind. The pointer belongs to the action,
// so the action must be kept for as long as the result is used.
xbase::XActionPacket_StringForKey* payloadOfDesignedObjectSDBActionView(const std::shared_ptr<xbase::XActionPacket>& a) {
    return a ? dynamic_cast<xbase::XActionPacket_StringForKey*>(a->data.get()) : nullptr;
}

}  // namespace

// Registers the selector by name, because the edit field reaches doEditParameter through its
// action string. The sender it passes is dropped.
HX_CLASS(ZEUIDesignedObjectSDBActionView) {
    c.declare({
        method("doEditParameter:", [](ZEUIDesignedObjectSDBActionView& v,
                                      std::shared_ptr<platform::Object>) { v.doEditParameter(); }),
    });
}

ZEUIDesignedObjectSDBActionView::ZEUIDesignedObjectSDBActionView(const Rect& frame) : platform::View(frame) {
    editParameter_ = std::make_shared<platform::TextField>(Rect{0, 0, 120, kHeight});
    // One field serves the whole table: it stays hidden until editCell moves it over a cell.
    editParameter_->setHidden(true);
    editParameter_->setAction("doEditParameter:");
}

void ZEUIDesignedObjectSDBActionView::setFrame(const Rect& frame) {
    // Made before it is shared, the table takes its edit field on its first frame.
    if (editParameter_->superview().get() != this) {
        addSubview(editParameter_);
        // shared_from_this needs an owning shared pointer, which does not exist yet in the
        // constructor, so the table must already be shared when its frame is set. Later calls skip
        // this step.
        editParameter_->setTarget(shared_from_this());
    }
    platform::View::setFrame(frame);
}

void ZEUIDesignedObjectSDBActionView::setXActions(const std::shared_ptr<xbase::XSQLDataDelegate>& view,
                                                  bool receive) {
    xDelegate_ = view;
    isReceiveAction_ = receive;
    // The hover indices pointed into the previous list, so they are cleared together with the
    // switch.
    indexMouseOn_ = -1;
    columnMouseOn_ = -1;
}

void ZEUIDesignedObjectSDBActionView::setChangedSelector(std::string selector,
                                                         const std::shared_ptr<platform::Object>& target) {
    parameterChanged_ = std::move(selector);
    targetView_ = target;
}

// The one place that chooses between received and sent actions. The list stays the delegate's own,
// and it is null without a delegate.
const std::vector<std::shared_ptr<xbase::XActionPacket>>* ZEUIDesignedObjectSDBActionView::list() const {
    if (!xDelegate_) return nullptr;
    return isReceiveAction_ ? xDelegate_->getReceiveXActions() : xDelegate_->getSendXActions();
}

// Counts only the key/value actions and stores the number, which trackPoint and clickAt use as the
// number of rows.
int64_t ZEUIDesignedObjectSDBActionView::getSDBXActionCount() {
    int64_t n = 0;
    if (const auto* l = list())
        for (const auto& a : *l) n += a && xbase::isKeyValueXAction(a->actionID);
    sdbXActionCount_ = n;
    return n;
}

// Counts afresh, so the height follows the current list: 3 actions give 4 * kHeight + 28.
double ZEUIDesignedObjectSDBActionView::calcViewHight() {
    return static_cast<double>(getSDBXActionCount() + 1) * kHeight + 28;
}

void ZEUIDesignedObjectSDBActionView::setViewFrameInRect(const Rect& r, bool reflash) {
    // The height of r is ignored; the number of rows decides it.
    setFrame({r.x(), r.y(), r.width(), calcViewHight()});
    setNeedsDisplay(true);
    if (reflash) setParameterProperty();
}

// The index counts key/value actions only. In a list of key/value, other, key/value, index 1 is
// the third entry, because n is lowered only when the first two tests hold.
std::shared_ptr<xbase::XActionPacket> ZEUIDesignedObjectSDBActionView::getSDBXActionAtIndex(int64_t n) const {
    const auto* l = list();
    if (!l || n < 0) return nullptr;
    for (const auto& a : *l)
        if (a && xbase::isKeyValueXAction(a->actionID) && n-- == 0) return a;
    return nullptr;
}

// Deletion is offered by XView and not by the delegate interface, so a delegate of another class
// deletes nothing and gives false.
bool ZEUIDesignedObjectSDBActionView::deleteSDBXActionAtIndex(int64_t n) {
    auto* view = dynamic_cast<xbase::XView*>(xDelegate_.get());
    if (!view) return false;
    return isReceiveAction_ ? view->deleteSDBReceiveXActionAtIndex(n) : view->deleteSDBSendXActionAtIndex(n);
}

// Tells the target that the actions changed, passing this table as the argument. The target is
// held weakly, so once it is gone the call does nothing.
void ZEUIDesignedObjectSDBActionView::setParameterProperty() {
    auto target = targetView_.lock();
    if (!target || parameterChanged_.empty()) return;
    platform::Value arg(std::static_pointer_cast<platform::Object>(shared_from_this()));
    target->performSelector(parameterChanged_, std::span<const platform::Value>(&arg, 1));
}

// Draws the header as row -1, then one row per key/value action, then the add icon. The row count
// is rebuilt on the way, so hit testing matches what was last drawn.
void ZEUIDesignedObjectSDBActionView::drawRect(const Rect&) {
    auto& ctx = *platform::GraphicsContext::current();
    const auto centred = designText(14, platform::Color::blackColor(), platform::TextAlignment::kCenter);
    const auto left = designText(14, platform::Color::blackColor(), platform::TextAlignment::kLeft);
    const double W = bounds().width();
    auto outline = [&](const Rect& r) {
        ctx.setStrokeColor(kGridDesignedObjectSDBActionView);
        ctx.setLineWidth(1);
        ctx.strokeRect(r);
    };
    static constexpr const char* kTitles[] = {"项目", "命令", "数据"};
    const Rect header[] = {getItemRectAtIndex(-1), getNameRectAtIndex(-1), getValueRectAtIndex(-1)};
    for (int i = 0; i < 3; ++i) {
        ctx.setFillColor(kWindowFrame);
        ctx.fillRect(header[i]);
        outline(header[i]);
        Rect t = header[i];
        t.origin.y += (kHeight - 14) / 2 - 2;
        platform::AttributedString(kTitles[i], centred).drawInRect(ctx, t);
    }
    sdbXActionCount_ = 0;
    if (const auto* l = list()) {
        for (const auto& a : *l) {
            if (!a || !xbase::isKeyValueXAction(a->actionID)) continue;
            const int64_t n = sdbXActionCount_;
            const Rect cells[] = {getItemRectAtIndex(n), getNameRectAtIndex(n), getValueRectAtIndex(n)};
            // The hovered cell is filled before the outlines and text are drawn, so the fill does
            // not cover them.
            if (n == indexMouseOn_) {
                ctx.setFillColor(kWindowFrame);
                ctx.fillRect(cells[columnMouseOn_ == 0 ? 0 : columnMouseOn_ == 1 ? 1 : 2]);
            }
            for (const auto& c : cells) outline(c);
            // An action whose data is of another kind keeps its row and delete icon but shows no
            // text, so row numbers still agree with getSDBXActionAtIndex.
            if (auto* p = payloadOfDesignedObjectSDBActionView(a)) {
                const double y = cells[0].y();
                // The text columns stand at fixed positions. The first begins at 22 to clear the
                // icon, and the last is W - 248 wide from 244, which ends it 4 points before the
                // right edge.
                platform::AttributedString(a->remark.value_or(""), left)
                    .drawInRect(ctx, {22, y + 2, 98, kHeight});
                platform::AttributedString(p->key.value_or(""), left)
                    .drawInRect(ctx, {124, y + 2, 98, kHeight});
                platform::AttributedString(p->stringValue.value_or(""), left)
                    .drawInRect(ctx, {244, y + 2, W - 248, kHeight});
            }
            // A red disc with a white bar is the row's delete icon.
            const Rect b = getIconRectAtIndex(n);
            ctx.setFillColor(platform::Color(1, 0.23, 0.19));
            ctx.fillPath(platform::BezierPath::oval({b.x() + 2, b.y() + 2, 14, 14}));
            ctx.setFillColor(platform::Color::whiteColor());
            ctx.fillRect({b.x() + 5, b.y() + 8, 8, 2});
            sdbXActionCount_ = n + 1;
        }
    }
    // After the loop the count is the index just past the last row, which is where the add icon
    // goes; clickAt tests the same place.
    const Rect b = getIconRectAtIndex(sdbXActionCount_);
    ctx.setFillColor(platform::Color(0, 0.8, 0));
    ctx.fillPath(platform::BezierPath::oval({b.x() + 2, b.y() + 2, 14, 14}));
    ctx.setFillColor(platform::Color::whiteColor());
    ctx.fillRect({b.x() + 5, b.y() + 8, 8, 2});
    // The upright bar crosses the flat one at the disc's centre and turns the minus into a plus.
    ctx.fillRect({b.x() + 8, b.y() + 5, 2, 8});
}

// Finds the cell under the point and returns true only if it differs from the last one. A point
// outside the rows sets both indices to -1.
bool ZEUIDesignedObjectSDBActionView::trackPoint(const platform::Point& p) {
    int64_t row = -1, column = -1;
    for (int64_t n = 0; n < sdbXActionCount_ && row < 0; ++n) {
        const Rect cells[] = {getItemRectAtIndex(n), getNameRectAtIndex(n), getValueRectAtIndex(n)};
        for (int64_t c = 0; c < 3; ++c)
            if (inclusiveDesignedObjectSDBActionView(cells[c], p)) {
                row = n;
                column = c;
                break;
            }
    }
    if (row == indexMouseOn_ && column == columnMouseOn_) return false;
    indexMouseOn_ = row;
    columnMouseOn_ = column;
    setNeedsDisplay(true);
    return true;
}

void ZEUIDesignedObjectSDBActionView::mouseMoved(const platform::Event& e) {
    trackPoint(convertPointFromView(e.locationInWindow, nullptr));
}

void ZEUIDesignedObjectSDBActionView::editCell(const Rect& r, const std::string& text) {
    editParameter_->setFrame(r);
    editParameter_->setStringValue(text);
    editParameter_->setHidden(false);
}

void ZEUIDesignedObjectSDBActionView::mouseDown(const platform::Event& e) {
    const platform::Point p = convertPointFromView(e.locationInWindow, nullptr);
    // Brings the hovered cell up to date first, since clickAt takes its row and column from there
    // and not from the point alone.
    trackPoint(p);
    clickAt(p);
}

// Off the rows, a click closes the edit field and on the add icon appends an action. On a row, it
// deletes or starts editing the cell.
void ZEUIDesignedObjectSDBActionView::clickAt(const platform::Point& p) {
    if (indexMouseOn_ == -1) {
        editParameter_->setHidden(true);
        if (!inclusiveDesignedObjectSDBActionView(getIconRectAtIndex(sdbXActionCount_), p) || !xDelegate_) return;
        // The number is the row count before the addition, so with two rows the new action is
        // named Param2.
        auto data = std::make_shared<xbase::XActionPacket_StringForKey>(
            std::string("new value"), fmt::format("Param{}", sdbXActionCount_));
        if (isReceiveAction_)
            xDelegate_->registerReciveXAction(xbase::kXActionKeyValue, data, std::string("新增项目"));
        else
            xDelegate_->registerSendXAction(xbase::kXActionKeyValue, data, std::string("新增项目"));
        // Counts again so that the new row is included at once, without waiting for a redraw.
        // Taking the last row relies on the delegate adding the action at the end.
        indexEditing_ = getSDBXActionCount() - 1;
        columnEditing_ = 0;
        editCell(getItemRectAtIndex(indexEditing_), "新增项目");
        setParameterProperty();
        setNeedsDisplay(true);
        return;
    }
    indexEditing_ = indexMouseOn_;
    columnEditing_ = columnMouseOn_;
    auto action = getSDBXActionAtIndex(indexEditing_);
    auto* payload = payloadOfDesignedObjectSDBActionView(action);
    switch (columnMouseOn_) {
        case 0:
            // The delete icon lies in the first column, so it is tested before the click is taken
            // as an edit of that cell.
            if (inclusiveDesignedObjectSDBActionView(getIconRectAtIndex(indexEditing_), p)) {
                deleteSDBXActionAtIndex(indexEditing_);
                getSDBXActionCount();
                editParameter_->setHidden(true);
                // The rows below have moved up, so the old index would now mean a different
                // action. With -1, doEditParameter ignores a late call from the field.
                indexMouseOn_ = indexEditing_ = -1;
                setParameterProperty();
            } else if (action) {
                editCell(getItemRectAtIndex(indexEditing_), action->remark.value_or(""));
            }
            break;
        case 1:
            editCell(getNameRectAtIndex(indexEditing_), payload ? payload->key.value_or("") : "");
            break;
        default:
            editCell(getValueRectAtIndex(indexEditing_), payload ? payload->stringValue.value_or("") : "");
            break;
    }
}

// Stores the typed text and moves the field on from remark to key to value, so one action can be
// filled in by confirming three times.
void ZEUIDesignedObjectSDBActionView::doEditParameter() {
    if (indexEditing_ < 0) return;
    auto action = getSDBXActionAtIndex(indexEditing_);
    auto* payload = payloadOfDesignedObjectSDBActionView(action);
    const std::string text = editParameter_->stringValue();
    if (payload) {
        // Checked before anything is stored. A text refused in column 1, for example, puts the old
        // key back in the field and leaves row and column as they were.
        if (auto why = refuseText(text, kMaxRowTextChars)) {
            // The cell keeps its value and stays in edit with it.
            HXLOG("refused the text typed into x-action {} column {}: {}", indexEditing_, columnEditing_, *why);
            editCell(columnEditing_ == 0   ? getItemRectAtIndex(indexEditing_)
                     : columnEditing_ == 1 ? getNameRectAtIndex(indexEditing_)
                                           : getValueRectAtIndex(indexEditing_),
                     (columnEditing_ == 0   ? action->remark
                      : columnEditing_ == 1 ? payload->key
                                            : payload->stringValue)
                         .value_or(""));
            return;
        }
    }
    // The action may have gone or may carry other data; then there is nothing to write to and the
    // field is closed.
    if (!payload) {
        editParameter_->setHidden(true);
    } else if (columnEditing_ == 0) {
        action->remark = text;
        // The field is moved to the key and filled with its present text, so confirming it
        // unchanged keeps the key.
        editCell(getNameRectAtIndex(indexEditing_), payload->key.value_or(""));
        columnEditing_ = 1;
    } else if (columnEditing_ == 1) {
        payload->key = text;
        editCell(getValueRectAtIndex(indexEditing_), payload->stringValue.value_or(""));
        columnEditing_ = 2;
    } else {
        payload->stringValue = text;
        editParameter_->setHidden(true);
        // Ends the edit, so a further action from the hidden field writes nothing.
        indexEditing_ = -1;
    }
    setNeedsDisplay(true);
}

}  // namespace designer
