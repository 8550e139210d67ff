/*
 * Shows the records of a data source as a flat column of rows, with level giving the indent and
 * the extent of a group. An outer row keeps the record, arrow and state, and makes an inner row of
 * the class its itemType names once it is drawn or visible; that inner row holds the controls and
 * writes edits into the sheet. Rows report selecting and folding to the list, which keeps one
 * selected, hides or shows the rows of a group and stacks the rest again. Changes of selection and
 * total height go on to the owner through stateChanged and sizeChanged.
 */
#include "devtools/ZEUIStyleListView.h"

#include <algorithm>

#include "cells/ZEDrawer.h"
#include "containers/ZEUIColorEdit.h"
#include "controls/ZEUIEdit.h"
#include "controls/ZEUILabel.h"
#include "data/ZEDataSource.h"
#include "data/ZEField.h"
#include "page/ZERegisterWidgets.h"
#include "platform/AppLog.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/ValueCoding.h"
#include "platform/ui/Event.h"
#include "widgets/ZEBaseDefine.h"
#include "widgets/ZEPropertyBindInfo.h"
#include "widgets/ZEWStyleSheet.h"

namespace devtools {

using platform::Rect;
using platform::Value;

HX_CLASS(ZEUIStyleItem) {
    c.declare({
        property("level", &ZEUIStyleItem::level),
        property("childCount", &ZEUIStyleItem::childCount),
        property("pk", &ZEUIStyleItem::pk),
        property("styleTag", &ZEUIStyleItem::styleTag),
        property("selected", &ZEUIStyleItem::selected, &ZEUIStyleItem::setSelected),
        property("expand", &ZEUIStyleItem::expand, &ZEUIStyleItem::setExpand),
        // State colours, settable from style sheets ("styleitem" entries).
        property("hoverbackcolor", &ZEUIStyleItem::hoverbackcolor),
        property("hoverforecolor", &ZEUIStyleItem::hoverforecolor),
        property("selectbackcolor", &ZEUIStyleItem::selectbackcolor),
        property("selectforecolor", &ZEUIStyleItem::selectforecolor),
        property("pushdownbackcolor", &ZEUIStyleItem::pushdownbackcolor),
        property("pushdownforecolor", &ZEUIStyleItem::pushdownforecolor),
    });
}
HX_CLASS(ZEUIStyleLabelItem) {}
HX_CLASS(ZEUIStyleValueItem) {}
HX_CLASS(ZEUIStyleColorItem) {
    c.declare({
        method("colorValueChange:", &ZEUIStyleColorItem::colorValueChange),
    });
}
HX_CLASS(ZEUIStyleEditItem) {
    c.declare({
        // Where the edit's content arrives through the binding.
        property(
            "value", [](const ZEUIStyleEditItem& r) { return r.value(); },
            [](ZEUIStyleEditItem& r, std::string v) { r.setValue(std::move(v)); }),
    });
}
HX_CLASS(ZEUIStyleFloatItem) {}
HX_CLASS(ZEUIStyleListView) {
    c.declare({
        property("defaultItemHight", &ZEUIStyleListView::defaultItemHight),
        property("defaultItemWidth", &ZEUIStyleListView::defaultItemWidth),
        readonly("realSize", &ZEUIStyleListView::realSize),
    });
}

namespace {

// The arrow square is centred in one level step. The caption width is shared by the colour and
// edit rows so that their columns line up.
constexpr int64_t kArrowSide = 10;
constexpr double kCaptionWidth = 80;

std::optional<int64_t> integerText(const std::string& text) { return platform::coding::integer(text); }

bool boolText(const std::string& text) {
    // "YES", "true" and non-zero numbers are true, as a page attribute reads them.
    std::string t = text;
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    if (t == "yes" || t == "true" || t == "y") return true;
    // Other text counts by its number: "2" is true, "0" is false, and text that gives no integer
    // is false.
    auto n = integerText(text);
    return n && *n != 0;
}

void setAlign(controls::ZEUILabel& label, int64_t align) {
    // Clamped before narrowing, so a record's "7" becomes 2 and "-1" becomes 0 and the int8_t
    // cannot overflow.
    auto type = std::make_shared<widgets::ZETextAlignType>(int8_t(std::clamp<int64_t>(align, 0, 2)));
    label.setValue(Value(std::shared_ptr<platform::Object>(type)), "horalign");
}

// Labels redraw on every frame they are given: a re-layout that moves nothing (a selection, a
// collapse elsewhere) gives them none, so only rows that changed redraw.
void placeView(platform::View& view, const Rect& frame) {
    if (view.frame() != frame) view.setFrame(frame);
}

std::shared_ptr<controls::ZEUILabel> makeLabel(const std::string& text, uint8_t align) {
    auto label = std::make_shared<controls::ZEUILabel>();
    label->setTitle(text);
    setAlign(*label, align);
    return label;
}

}  // namespace

// ---- row

ZEUIStyleItem::ZEUIStyleItem() {
    // Parsed once and shared by the rows. The arrow starts with the same grey at rest and under
    // the mouse.
    static const std::optional<platform::Color> kGrey = platform::coding::color("#999999");
    setTagname(std::string("styleitem"));
    setValue(Value(*kGrey), "forecolor");
    hoverforecolor = kGrey;
}

// A field that is absent and one that is not a string look the same to the caller, so numbers have
// to arrive as text.
std::optional<std::string> ZEUIStyleItem::valueForKeyFromData(const std::string& field) const {
    const Value* v = data_.find(field);
    if (!v || !v->isString()) return std::nullopt;
    return v->stringValue();
}

// Takes the record for an outer row and notes which inner class to make, without making it. Absent
// fields leave the members as they are, which is why a reused row must pass through resetForReload
// first.
void ZEUIStyleItem::setValues(const Record& record) {
    data_ = record;
    if (auto tag = valueForKeyFromData("styleTag")) styleTag = *tag;
    // Present but unreadable text gives level 0, while a missing _level keeps -1 on a reset row,
    // meaning no indent and no arrow.
    if (auto t = valueForKeyFromData("_level")) level = integerText(*t).value_or(0);
    if (auto t = valueForKeyFromData("_childCount")) childCount = std::max<int64_t>(0, integerText(*t).value_or(0));
    if (auto t = valueForKeyFromData("_expend")) expand_ = boolText(*t);
    // The old inner row belongs to the previous record and may be of another class, so it is
    // dropped and not refilled.
    if (auto old = contentView_.lock()) old->removeFromSuperview();
    contentView_.reset();
    pendingClass_.clear();
    auto type = valueForKeyFromData("itemType");
    // Without an itemType the row stays without an inner row and shows just its background and
    // arrow.
    if (!type) return;
    const std::string className = page::ZERegisterWidgets::getInstance().getWidgetsClassWithAlias(*type);
    if (className.empty() || !platform::Class::named(className)) {
        HXLOG("没有找到对应的实现类:{}", *type);
        // An alias with no known class falls back to the plain edit row, so the value can still be
        // seen and changed.
        pendingClass_ = ZEUIStyleEditItem::staticClass().name();
    } else {
        pendingClass_ = className;
    }
    // Made when drawn or asked for.
}

void ZEUIStyleItem::resetForReload() {
    // What a new row starts with; setValues then takes the record.
    level = -1;
    // pk and style are left out here because loadFromDataSource assigns them right after.
    childCount = 0;
    autoSize = false;
    styleTag.clear();
    expand_ = true;
    hovered_ = false;
    expRect_ = Rect();
    // Cleared directly and not through setSelected, which would report to the list in the middle
    // of its reload.
    if (selected_) {
        selected_ = false;
        setNeedsDisplay(true);
    }
    // The row may have been hidden inside a folded group of the previous data.
    setHidden(false);
}

// Makes the inner row on first request. Null when the record named no type or the class made is
// not a style row.
std::shared_ptr<widgets::ZEUIView> ZEUIStyleItem::contentView() {
    if (!pendingClass_.empty()) makeContentView();
    return contentView_.lock();
}

void ZEUIStyleItem::makeContentView() {
    // Taken and emptied before anything is made, so a draw or request during the steps below does
    // not make a second row, and a class that fails is not tried again at each draw. The clear is
    // needed because a moved-from string has no guaranteed content.
    const std::string className = std::move(pendingClass_);
    pendingClass_.clear();
    std::shared_ptr<platform::Object> made = platform::Class::createNamed(className);
    auto item = std::dynamic_pointer_cast<ZEUIStyleItem>(made);
    if (!item) return;
    // Sheet and tag come before the values and onInitialize, so a change reported by a control
    // already has a place to be written.
    item->style = style;
    item->styleTag = styleTag;
    item->setValues(data_);
    addSubview(item);
    item->onInitialize();
    // The row may have been selected before its inner row existed. The inner row has no
    // stateChanged block, so this reports nothing to the list.
    if (selected_) item->setSelected(true);
    // Held weakly: the subview list keeps the inner row, and removing it there lets it go.
    contentView_ = item;
    layoutChild();
}

Rect ZEUIStyleItem::arrowRect() const {
    // Puts the arrow in the middle of the row's own level step. With a levelStep of 20, level 1
    // gives 20 + (20 - 10) / 2 = 25, and layoutChild starts the content at 40.
    const int64_t x = levelStep * level + (levelStep - kArrowSide) / 2;
    const double y = (bounds().height() - double(kArrowSide)) * 0.5;
    return Rect(double(x), y, double(kArrowSide), double(kArrowSide));
}

void ZEUIStyleItem::layoutChild() {
    auto content = contentView_.lock();
    if (!content) return;
    const Rect b = bounds();
    // The content begins one step after the arrow's column, also for rows without children, so
    // siblings line up. A negative level uses the full width.
    const double left = level < 0 ? 0 : double((level + 1) * levelStep);
    placeView(*content, Rect(left, 0, std::max(0.0, b.width() - left), b.height()));
}

void ZEUIStyleItem::setFrame(const Rect& frame) {
    ZEUIView::setFrame(frame);
    layoutChild();
}

void ZEUIStyleItem::drawRect(const Rect& dirtyRect) {
    // The window draws a view's subviews after the view itself: a value view made here shows at once.
    if (!pendingClass_.empty()) makeContentView();
    ZEUIView::drawRect(dirtyRect);
    const auto& a = appearance();
    std::optional<platform::Color> back = a.backcolor, fore = a.forecolor;
    // Selection wins over hovering. The state colours replace both normal ones, so an unset
    // selectbackcolor means no fill even if the normal background is set.
    if (selected_) back = selectbackcolor, fore = selectforecolor;
    else if (hovered_) back = hoverbackcolor, fore = hoverforecolor;
    auto* ctx = platform::GraphicsContext::current();
    // Fills over what the base class drew; the inner row is a subview and is drawn later, so it
    // stays on top.
    if (back && ctx) {
        ctx->setFillColor(*back);
        ctx->fillRect(bounds());
    }
    if (level >= 0 && childCount > 0) {
        expRect_ = arrowRect();
        if (fore) cells::ZEDrawer::drawArrow(expRect_, expand_ ? 3 : 1, fore);
    }
}

void ZEUIStyleItem::mouseDown(const platform::Event& e) {
    const platform::Point p = convertPointFromView(e.locationInWindow, nullptr);
    // A click on the arrow folds or opens the group without selecting it; elsewhere it selects.
    // The rectangle is computed afresh, so it fits the present bounds even before a draw.
    if (level >= 0 && childCount > 0 && platform::pointInRectInclusive(p, arrowRect())) setExpand(!expand_);
    else setSelected(true);
    ZEUIView::mouseDown(e);
    setNeedsDisplay(true);
}

void ZEUIStyleItem::mouseEntered(const platform::Event& e) {
    ZEUIView::mouseEntered(e);
    hovered_ = true;
    setNeedsDisplay(true);
}

void ZEUIStyleItem::mouseExited(const platform::Event& e) {
    ZEUIView::mouseExited(e);
    hovered_ = false;
    setNeedsDisplay(true);
}

void ZEUIStyleItem::notifyState(bool state) {
    // The block may reload the list, which releases this row.
    auto keep = shared_from_this();
    if (stateChanged) stateChanged(*this, state);
}

void ZEUIStyleItem::setExpand(bool expand) {
    if (expand == expand_) return;
    // Stored before the report, because the list reads expand() to decide what to hide.
    expand_ = expand;
    notifyState(expand);
    setNeedsDisplay(true);
}

void ZEUIStyleItem::setSelected(bool selected) {
    // The list deselects the other rows through this same method; the equality test keeps those
    // already unselected from reporting.
    if (selected == selected_) return;
    selected_ = selected;
    notifyState(selected);
    // The inner row draws its own background and arrow state, so it has to follow the outer row's
    // selection.
    if (auto item = std::dynamic_pointer_cast<ZEUIStyleItem>(contentView_.lock())) item->setSelected(selected);
    setNeedsDisplay(true);
}

// Puts one value under key in the entry named by styleTag. Without a sheet or a key nothing is
// written and the result is false.
bool ZEUIStyleItem::writeStyleValue(const std::string& key, const std::string& value) {
    if (!style || key.empty()) {
        HXLOG("参数不足无法修改style");
        return false;
    }
    style->setWSSValue(value, key, styleTag);
    return true;
}

// ---- label row

// Subviews join once the view is shared (not from a constructor).
ZEUIStyleLabelItem::ZEUIStyleLabelItem() { label_ = makeLabel("StyleItem", 1); }

// Does not call the base method: level, folding and the inner class concern the outer row, and
// this inner row needs just its text and alignment.
void ZEUIStyleLabelItem::setValues(const Record& record) {
    data_ = record;
    if (!label_->superview()) addSubview(label_);
    if (auto t = valueForKeyFromData("title")) setTitle(*t);
    if (auto a = valueForKeyFromData("horalign"))
        setAlign(*label_, integerText(*a).value_or(0));
}

void ZEUIStyleLabelItem::setTitle(std::string title) {
    title_ = std::move(title);
    label_->setTitle(title_);
}

void ZEUIStyleLabelItem::onInitialize() {
    ZEUIStyleItem::onInitialize();
    // Whichever of setValues and onInitialize runs first adds the label; the other finds it in
    // place.
    if (!label_->superview()) addSubview(label_);
}

void ZEUIStyleLabelItem::setFrame(const Rect& frame) {
    ZEUIStyleItem::setFrame(frame);
    placeView(*label_, bounds());
}

// ---- caption, key and control

void ZEUIStyleValueItem::makeLabels() {
    titleView_ = makeLabel("viewName", 0);
    keyView_ = makeLabel("propName", 0);
}

std::vector<std::shared_ptr<widgets::ZEUIView>> ZEUIStyleValueItem::controls() const {
    return {titleView_, keyView_};
}

// Goes through the virtual controls(), so subclasses add their value control by overriding that
// alone. Null entries are skipped because the edit row has no controls before onInitialize.
void ZEUIStyleValueItem::attachControls() {
    for (auto& v : controls())
        if (v && !v->superview()) addSubview(v);
}

// Loads a record without touching the sheet: value_ is assigned directly and no write follows. An
// empty record leaves the present texts, while a missing field in a filled one becomes empty.
void ZEUIStyleValueItem::setValues(const Record& record) {
    data_ = record;
    attachControls();
    if (record.size() == 0) return;
    setTitle(valueForKeyFromData("title").value_or(""));
    setKey(valueForKeyFromData("key").value_or(""));
    value_ = valueForKeyFromData("value").value_or("");
    showValue(value_);
}

void ZEUIStyleValueItem::setTitle(std::string title) {
    // Kept even without a label, since the edit row makes its labels later and fills them from
    // here.
    title_ = std::move(title);
    if (titleView_) titleView_->setTitle(title_);
}

void ZEUIStyleValueItem::setKey(std::string key) {
    key_ = std::move(key);
    if (keyView_) keyView_->setTitle(key_);
}

// ---- colour row

std::vector<std::shared_ptr<widgets::ZEUIView>> ZEUIStyleColorItem::controls() const {
    return {titleView_, keyView_, valueView_};
}

ZEUIStyleColorItem::ZEUIStyleColorItem() {
    makeLabels();
    valueView_ = std::make_shared<containers::ZEUIColorEdit>();
    valueView_->setColorHexString(std::string());
}

void ZEUIStyleColorItem::showValue(const std::string& value) { valueView_->setColorHexString(value); }

void ZEUIStyleColorItem::setFrame(const Rect& frame) {
    ZEUIStyleItem::setFrame(frame);
    // Caption 80 wide at the left, the key after it, the colour edit 110 wide 1 from the right.
    const double w = bounds().width(), h = bounds().height();
    // For a width of 400 the colour edit starts at 289 and ends at 399, and the key runs from 81
    // for 207. Below 111 the edit moves to 0, and the key's width stops at zero instead of turning
    // negative.
    const double valueX = std::max(0.0, w - 1 - 110);
    placeView(*titleView_, Rect(0, 0, kCaptionWidth, h));
    const double keyX = kCaptionWidth + 1;
    placeView(*keyView_, Rect(keyX, 0, std::max(0.0, valueX - 1 - keyX), h));
    placeView(*valueView_, Rect(valueX, 0, std::min(110.0, w), h));
}

// Ignores senders that are not a colour edit. No colour gives an empty value, which is written
// like any other; the edit already shows it, so showValue is not called.
void ZEUIStyleColorItem::colorValueChange(const std::shared_ptr<platform::Object>& sender) {
    auto edit = std::dynamic_pointer_cast<containers::ZEUIColorEdit>(sender);
    if (!edit) return;
    value_ = edit->colorHexString().value_or("");
    writeStyleValue(key_, value_);
}

// ---- edit row

std::vector<std::shared_ptr<widgets::ZEUIView>> ZEUIStyleEditItem::controls() const {
    return {titleView_, keyView_, valueView_};
}

ZEUIStyleEditItem::ZEUIStyleEditItem() = default;

// The binding holds a reference to this row as its target and has to end before the row does.
ZEUIStyleEditItem::~ZEUIStyleEditItem() { ubBindValue(); }

void ZEUIStyleEditItem::onInitialize() {
    ZEUIStyleItem::onInitialize();
    // The controls are made once; a later call must not replace them or bind again.
    if (valueView_) return;
    makeLabels();
    // setValues has usually run by now, when there were no labels to show its title and key.
    titleView_->setTitle(title_);
    keyView_->setTitle(key_);
    titleView_->onInitialize();
    keyView_->onInitialize();
    valueView_ = std::make_shared<controls::ZEUIEdit>();
    // editType, valueType and stepValue are read here once, so a subclass has to set them in its
    // constructor.
    valueView_->type = editType.empty() ? std::string("normal") : editType;
    valueView_->editable = true;
    valueView_->valueWraps = true;
    valueView_->valueType = valueType;
    valueView_->stepValue = stepValue;
    attachControls();
    valueView_->onInitialize();
    valueView_->setEditContent(value_);
    valueView_->setHidden(false);
    // Any earlier setFrame found no controls to place, so the current frame is applied again.
    setFrame(frame());
    // Bound after the loaded value shows: only a user's edit reaches setValue.
    bindValue();
}

void ZEUIStyleEditItem::showValue(const std::string& value) {
    // Before onInitialize there is no edit; value_ keeps the text and is shown when the edit is
    // made.
    if (valueView_) valueView_->setEditContent(value);
}

void ZEUIStyleEditItem::setValue(std::string value) {
    // An unchanged value is not written to the sheet, which also covers the content coming back
    // after it is set below.
    if (value != value_) {
        value_ = std::move(value);
        writeStyleValue(key_, value_);
    }
    if (valueView_) valueView_->setEditContent(value_);
}

void ZEUIStyleEditItem::bindValue() {
    // Runs once per edit. Both optional names are dereferenced in the next step, so the edit and
    // this row must have names by then.
    if (valueBindInfo_ || !valueView_) return;
    valueBindInfo_ = std::make_shared<widgets::ZEPropertyBindInfo>(*valueView_->name(), "editContent", *name(), "value");
    valueBindInfo_->observe(*valueView_, *this);
}

void ZEUIStyleEditItem::ubBindValue() {
    if (valueBindInfo_) valueBindInfo_->endObservations();
    valueBindInfo_.reset();
}

void ZEUIStyleEditItem::setFrame(const Rect& frame) {
    ZEUIStyleItem::setFrame(frame);
    if (!valueView_) return;
    // Caption 80 wide, the key after it, the edit 97 wide 10 from the right and 2 in from top and bottom.
    const double w = bounds().width(), h = bounds().height();
    // For a width of 400 and a height of 30 the edit starts at 293, ends at 390 and is 26 high,
    // and the key gets 211 from 81 on. In a narrow row the widths shrink to zero and not below.
    const double valueX = std::max(0.0, w - 10 - 97);
    placeView(*titleView_, Rect(0, 0, kCaptionWidth, h));
    const double keyX = kCaptionWidth + 1;
    placeView(*keyView_, Rect(keyX, 0, std::max(0.0, valueX - 1 - keyX), h));
    placeView(*valueView_, Rect(valueX, 2, std::min(97.0, w), std::max(0.0, h - 4)));
}

// Differs from the edit row in settings alone; onInitialize turns them into a stepper that moves
// by 0.5.
ZEUIStyleFloatItem::ZEUIStyleFloatItem() {
    editType = "stepper";
    valueType = 1;
    stepValue = 0.5;
}

// ---- list

ZEUIStyleListView::ZEUIStyleListView() = default;

void ZEUIStyleListView::propertyDidChange(std::string_view key) {
    ZEUIView::propertyDidChange(key);
    // The way a newly set source reaches the rows; a change inside the same source needs
    // loadFromDataSource called directly.
    if (key == "dataSource") {
        loadFromDataSource(dataSource);
        layoutChilds();
    }
}

void ZEUIStyleListView::onInitialize() {
    ZEUIView::onInitialize();
    // A source set earlier is loaded again here, reusing the rows already made; with no source the
    // call does nothing.
    loadFromDataSource(dataSource);
    layoutChilds();
}

void ZEUIStyleListView::clearItems() {
    // Last first: each row leaves from the end of the subviews.
    for (auto it = itemsList_.rbegin(); it != itemsList_.rend(); ++it) {
        (*it)->stateChanged = nullptr;
        (*it)->removeFromSuperview();
    }
    itemsList_.clear();
    currentItem_.reset();
}

// Fills the rows but does not place them, so callers follow it with layoutChilds. A null source
// leaves the rows as they are. With 5 rows and 3 records the last 2 go; with 3 rows and 5 records
// 2 are made. The list must be owned by a shared pointer.
void ZEUIStyleListView::loadFromDataSource(const std::shared_ptr<data::ZEDataSource>& source) {
    if (!source) return;
    const auto& fields = source->fields();
    const size_t count = source->recordCount();
    // Rows already made take the new records in order: reloading a tree of thousands of rows makes
    // and frees none of its large row objects, and only the extra rows go.
    while (itemsList_.size() > count) {
        // Cut first, so a row still held elsewhere can no longer report to this list.
        itemsList_.back()->stateChanged = nullptr;
        itemsList_.back()->removeFromSuperview();
        itemsList_.pop_back();
    }
    // The old choice may now carry another record. It is dropped without telling stateChanged.
    currentItem_.reset();
    itemsList_.reserve(count);
    // Rows are owned by the list, so a strong pointer in their blocks would keep the list alive
    // through its own rows.
    std::weak_ptr<ZEUIStyleListView> weakList = std::dynamic_pointer_cast<ZEUIStyleListView>(shared_from_this());
    for (size_t i = 0; i < count; ++i) {
        platform::Dictionary record;
        for (const auto& field : fields) {
            if (!field || !field->name) continue;
            Value v = source->getFieldValueWithName(*field->name, int64_t(i));
            // Nil values are left out, so the row treats the field as absent and keeps its
            // default.
            if (!v.isNil()) record.setObject(std::move(v), *field->name);
        }
        std::shared_ptr<ZEUIStyleItem> item;
        if (i < itemsList_.size()) {
            item = itemsList_[i];
            item->resetForReload();
        } else {
            item = std::make_shared<ZEUIStyleItem>();
            item->stateChanged = [weakList](ZEUIStyleItem& row, bool) {
                if (auto list = weakList.lock()) list->itemStateChanged(row);
            };
            // Rows track the mouse for their hover colours.
            item->acceptmousemove = true;
        }
        item->pk = int64_t(i);
        item->style = style;
        item->setValues(record);
        // True just for rows made in this pass: i and the row count then rise together, so rows
        // and records stay in the same order.
        if (i >= itemsList_.size()) {
            addSubview(item);
            itemsList_.push_back(std::move(item));
        }
    }
}

// Receives both kinds of report, selecting and folding, and tells them apart by the row's state.
// Folding the selected row therefore repeats stateChanged with the same current row, which a
// listener has to accept.
void ZEUIStyleListView::itemStateChanged(ZEUIStyleItem& x) {
    HXLOG("item pk = {}", x.pk);
    auto keep = shared_from_this();
    if (x.selected()) {
        // Each row cleared here reports back into this method with selected false, which skips
        // this block, so the nesting ends there.
        for (auto& item : itemsList_)
            if (item.get() != &x) item->setSelected(false);
        for (auto& item : itemsList_)
            if (item.get() == &x) currentItem_ = item;
        // Called after currentItem_ is set, since the listener asks the list for it.
        if (stateChanged) stateChanged(*this);
    }
    if (x.level >= 0 && !itemsList_.empty()) {
        // Searched for now because the block above may have reloaded the list and dropped this
        // row; in that case nothing is folded.
        auto at = std::find_if(itemsList_.begin(), itemsList_.end(), [&](auto& i) { return i.get() == &x; });
        if (at != itemsList_.end()) {
            for (auto it = at + 1; it != itemsList_.end();) {
                ZEUIStyleItem& y = **it;
                // A group is the run of deeper rows right after its head. With levels 0, 1, 2, 1,
                // folding the second row hides the third and stops at the fourth.
                if (y.level <= x.level) break;
                // A mere selection passes here too and sets the flags to what they already were.
                // On opening a level 0 row above B (1, folded), C (2) and D (1), B and D are shown
                // and C is skipped.
                y.setHidden(!x.expand());
                ++it;
                // A collapsed group keeps its own rows hidden when its parent opens.
                if (x.expand() && !y.expand() && y.childCount >= 1)
                    while (it != itemsList_.end() && (*it)->level > y.level) ++it;
            }
        }
    }
    layoutChilds();
}

void ZEUIStyleListView::setCurrentItem(const std::shared_ptr<ZEUIStyleItem>& x) {
    if (x == currentItem_.lock()) return;
    if (!x) {
        // The listener hears nothing of this, as stateChanged is called for a selected row alone.
        if (auto cur = currentItem_.lock()) cur->setSelected(false);
        currentItem_.reset();
        return;
    }
    currentItem_ = x;
    // A copy: a row's report may change the list.
    auto rows = itemsList_;
    // The chosen row reports through itemStateChanged, so a choice made in code reaches the
    // listener just like a click.
    for (auto& item : rows) item->setSelected(item == x);
}

void ZEUIStyleListView::layoutChilds() {
    // Kept to tell at the end whether the total changed; without that test the owner would be
    // asked to lay out again after every selection.
    const int64_t before = realSize;
    realSize = 0;
    const double w = bounds().width();
    // Rows sit 1 in from the left, right and top with a gap of 1 between them. Three shown rows 24
    // high lie at 1, 26 and 51, and realSize is 75. Hidden rows take no space.
    double y = 1;
    for (auto& item : itemsList_) {
        if (item->isHidden()) continue;
        const int64_t h = item->autoSize ? 30 : defaultItemHight;
        item->setFrame(Rect(1, y, std::max(0.0, w - 2), double(h)));
        y += double(h) + 1;
        realSize += h + 1;
    }
    // The list sets its own height from the rows, and the owner reads it back to size the frame.
    height = realSize;
    makeShownContentViews();
    if (realSize != before && sizeChanged) sizeChanged(*this);
}

// Inner rows are made just for shown rows in the visible part, which keeps a long tree cheap; the
// others get theirs in drawRect when they scroll into view.
void ZEUIStyleListView::makeShownContentViews() {
    const Rect shown = visibleRect();
    if (shown.isEmpty()) return;
    for (auto& item : itemsList_)
        if (!item->isHidden() && !item->hasContentView() && item->frame().intersects(shown)) item->contentView();
}

void ZEUIStyleListView::viewDidMoveToWindow() {
    ZEUIView::viewDidMoveToWindow();
    // A layout done outside a window may have found nothing visible and made no inner rows, so
    // this is made up for here.
    makeShownContentViews();
}

void ZEUIStyleListView::setFrame(const Rect& frame) {
    // A new height alone needs no layout, as rows depend on the width. This also ends the circle
    // in which the owner answers sizeChanged by setting the frame.
    const bool widthChanged = frame.width() != this->frame().width();
    ZEUIView::setFrame(frame);
    if (widthChanged) layoutChilds();
}

}  // namespace devtools
