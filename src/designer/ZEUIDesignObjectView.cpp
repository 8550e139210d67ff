// The designer property view base: rows, their controls, values by key, layout and drawing.
// Sections: class registration and construction (the object, its controls and bindings); rows;
// access (values by key, to and from the controls); editing; layout, drawing.
#include "designer/ZEUIDesignObjectView.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "designer/DesignDrawing.h"
#include "designer/DesignRowInput.h"
#include "designer/DesignViewColor.h"
#include "designer/ZEUIDesignObjectsTreeView.h"
#include "designer/ZEUIDesignedObjectSDBActionView.h"
#include "platform/AppLog.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Event.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextDelegate.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "shell/ShellState.h"
#include "xbase/XSQLDataDelegate.h"
#include "xbase/ZEUIColorWell.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace designer {

using platform::Rect;
using Row = ZEUIDesignObjectView::Row;

namespace {

// A typed row takes its value when its editing ends by Tab or by a click elsewhere too, not only by
// Return (which sends the field's action itself).
class EndOfEditingSends : public platform::TextDelegate {
    // A cancelled edit sends nothing either, so the row's record keeps its value. For the other
    // movements sendAction reaches doSetProperty, which checks the text and takes it over.
    void textDidEndEditing(platform::TextEditingView& field, platform::TextMovement movement) override {
        if (movement != platform::TextMovement::kReturn && movement != platform::TextMovement::kCancel)
            field.sendAction();
    }
};

// The delegate has no state, so one instance serves all row fields. The static pointer keeps it
// alive for as long as fields may refer to it.
std::shared_ptr<platform::TextField> rowField(const Rect& frame) {
    static const auto sends = std::make_shared<EndOfEditingSends>();
    auto f = std::make_shared<platform::TextField>(frame);
    f->setDelegate(sends);
    return f;
}

const platform::Color kWindowBackground(0.93, 0.93, 0.93);
const platform::Color kGrid(0.8, 0.8, 0.8);

// Both edges count as inside, so a point on the border of two touching rectangles lies in both.
// Callers walk their rectangles in order and take the first match.
bool inclusive(const Rect& r, const platform::Point& p) {
    return p.x >= r.x() && p.x <= r.maxX() && p.y >= r.y() && p.y <= r.maxY();
}

std::string decimal(double v) {
    // The default format gives the shortest text that reads back as the same double, so 0.1 shows
    // as 0.1 and not as a long tail of digits.
    std::string s = fmt::format("{}", v);
    return s;
}

// Walks the text by lead bytes: the high bits of each give the length of its sequence. The bytes
// E6 B6 A8 start with 1110, so two continuation bytes must follow. A byte that cannot lead, such
// as 0x80, gives length 0 and fails.
bool validUtf8(const char* s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        int n = *p < 0x80 ? 1 : (*p >> 5) == 6 ? 2 : (*p >> 4) == 14 ? 3 : (*p >> 3) == 30 ? 4 : 0;
        if (!n) return false;
        // The terminating zero fails this test as well, so a sequence cut short is refused before
        // p can step past the end of the text.
        for (int i = 1; i < n; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += n;
    }
    return true;
}

// The SDB block's sub-rows: suffix, row type and record field.
struct SDBField {
    const char* suffix;
    // A pointer to member lets one loop read or write whichever colour the entry names.
    int64_t xviews::ZEUIColor_SDB::*field;
};
// Used for both loading and reading back, so the two directions cannot drift apart. The suffixes
// must equal those addSDBColor builds from its item names, for example "High" + "Foreground"; an
// entry whose row is not found is skipped both ways.
constexpr SDBField kSDBColours[] = {
    {"TextForeground", &xviews::ZEUIColor_SDB::textForeground},
    {"TextBackground", &xviews::ZEUIColor_SDB::textBackground},
    {"NumberForeground", &xviews::ZEUIColor_SDB::numberForeground},
    {"NumberBackground", &xviews::ZEUIColor_SDB::numberBackground},
    {"HighForeground", &xviews::ZEUIColor_SDB::upForeground},
    {"HighBackground", &xviews::ZEUIColor_SDB::upBackground},
    {"LowForeground", &xviews::ZEUIColor_SDB::downForeground},
    {"LowBackground", &xviews::ZEUIColor_SDB::downBackground},
    {"HoldForeground", &xviews::ZEUIColor_SDB::holdForeground},
    {"HoldBackground", &xviews::ZEUIColor_SDB::holdBackground},
    {"ChangeColor", &xviews::ZEUIColor_SDB::textChangedColor},
    {"NoAccessColor", &xviews::ZEUIColor_SDB::noAccessColor},
};
// The order matters: addSDBColor gives entry i the bit 1 << (4 * i) and pairs it with item i of
// its own list.
constexpr const char* kSDBMasks[] = {"DrawTextBackground", "DrawNumberBackground", "DrawHighBackground",
                                     "DrawLowBackground", "DrawHoldBackground"};

}  // namespace

HX_CLASS(ZEUIDesignObjectPropertyPacket) {}

HX_CLASS(ZEUIDesignObjectView) {
    using Sender = std::shared_ptr<platform::Object>;
    // Controls reach these handlers by name, so the strings must match those given to setAction
    // and setChangedSelector. The row doSetProperty returns is dropped on this path.
    c.declare({
        method("doSetProperty:", [](ZEUIDesignObjectView& v, Sender s) { v.doSetProperty(s); }),
        method("doRadio:", [](ZEUIDesignObjectView& v, Sender s) { v.doRadio(s); }),
        method("doSDBXActionChanged:", [](ZEUIDesignObjectView& v, Sender s) { v.doSDBXActionChanged(s); }),
        method("changeFont:", [](ZEUIDesignObjectView& v, Sender) { v.changeFont(); }),
    });
}

// No shared pointer owns the page yet while this runs, so controls made here wait in pending_
// without a target until bindTargets is called on the shared page.
ZEUIDesignObjectView::ZEUIDesignObjectView() {
    arrayProp_.reserve(2);
    // The add methods read labelWidth at the moment of the call, so it has to be set before the
    // first row and affects just the rows added after a change.
    labelWidth = 80;
    // The two standard rows of every page; the order cannot be edited.
    auto order = addEditText("ObjectOrder", "图表序号", {8, 8, 156, 22});
    std::static_pointer_cast<platform::TextField>(order)->setEditable(false);
    addEditText("ObjectName", "图表名称", {8, 32, 256, 22});
    // The next free y for a page that adds rows: 32 + 22 + 6 = 60, six below the name row.
    setY = 32 + 22 + 6;
}

// Needs a shared owner: shared_from_this throws on an unowned object, so this must not be called
// during construction. Code that can run that early uses weak_from_this instead.
std::shared_ptr<ZEUIDesignObjectView> ZEUIDesignObjectView::selfView() {
    return std::static_pointer_cast<ZEUIDesignObjectView>(shared_from_this());
}

// One of the calls that find the page already shared, so it also finishes the rows made during
// construction; setObject and setFrame do the same.
void ZEUIDesignObjectView::setClass(const platform::Class* viewClass, const platform::Class*) {
    class_ = viewClass;
    bindTargets();
}

// During construction the weak pointer is expired and the control is parked; bindTargets attaches
// it later. After that controls join the page at once.
void ZEUIDesignObjectView::addControl(const std::shared_ptr<platform::View>& control) {
    if (weak_from_this().expired())
        pending_.push_back(control);
    else
        addSubview(control);
}

void ZEUIDesignObjectView::bindTargets() {
    // Rows made while the page was being constructed join the page and get their target once it is
    // shared.
    auto self = weak_from_this().lock();
    // A call that comes too early leaves the flag unset, so a later one still does the work. Once
    // it is set the pass is not repeated: rows added from then on get their target when they are
    // made.
    if (!self || targetsBound_) return;
    targetsBound_ = true;
    for (const auto& control : pending_) addSubview(control);
    pending_.clear();
    auto bind = [&](const std::shared_ptr<platform::View>& control) {
        if (auto c = std::dynamic_pointer_cast<platform::Control>(control)) {
            // An existing target is kept. Labels have had their action cleared, so the empty
            // action keeps them from being bound.
            if (!c->target() && !c->action().empty()) c->setTarget(self);
        } else if (auto w = std::dynamic_pointer_cast<xbase::ZEUIColorWell>(control)) {
            w->setTarget(self);
        } else if (auto t = std::dynamic_pointer_cast<ZEUIDesignedObjectSDBActionView>(control)) {
            t->setChangedSelector("doSDBXActionChanged:", self);
        }
    };
    for (const auto& row : arrayProp_) {
        // A button's target is the choice of whoever called addButton, and it may be null on
        // purpose, so button rows are left out.
        if (row->type != ZEUIDesignObjectPropertyPacket::kButton) bind(row->control);
        // Radio buttons hang in sub-rows and their group row has no control of its own, so they
        // are bound here.
        for (const auto& sub : row->subRows) bind(sub->control);
    }
}

// The order is formatted first because "ObjectOrder" is a text row, and setIntegerValue changes no
// record or control of a text row.
void ZEUIDesignObjectView::setObjectName(const std::optional<std::string>& name,
                                         const std::optional<std::string>&, int64_t order) {
    setStringValue(name, "ObjectName");
    setStringValue(fmt::format("{}", order), "ObjectOrder");
}

void ZEUIDesignObjectView::setObject(const Packet& packet) {
    // Binding comes first, so the controls can already report edits when the object is in place.
    // doSetProperty writes an edited name straight into the packet kept here.
    bindTargets();
    objectPacket_ = packet;
}

// ---------------------------------------------------------------------------------------------- rows

Row ZEUIDesignObjectView::addRow(const std::string& key, const std::optional<std::string>& label,
                                 int64_t type, const Rect& r,
                                 const std::shared_ptr<platform::View>& control) {
    // The page's size grows with each row before the row itself is stored. The given rectangle
    // covers the label and the control together.
    calcViewSize(r);
    auto row = std::make_shared<ZEUIDesignObjectPropertyPacket>();
    row->rect = r;
    // The split is where the label ends. Drawing cuts the label 4 before it, and mouseDown takes
    // the area behind it as the clickable part of a row the page draws itself.
    row->splitX = static_cast<int64_t>(labelWidth);
    row->type = type;
    row->key = key;
    row->label = label;
    row->control = control;
    if (control) {
        if (auto c = std::dynamic_pointer_cast<platform::Control>(control)) {
            // While the page is being constructed the lock yields null; bindTargets then fills in
            // the target. The action is set either way, and bindTargets depends on it being there.
            c->setTarget(weak_from_this().lock());
            c->setAction("doSetProperty:");
        }
        addControl(control);
    }
    // Appending keeps call order, which matters twice: packetForKey takes the first row with a
    // key, and reflashSubviews measures the last row.
    arrayProp_.push_back(row);
    return row;
}

std::shared_ptr<platform::View> ZEUIDesignObjectView::addLabel(const std::string& key,
                                                               const std::optional<std::string>& label,
                                                               const std::string& text, const Rect& r) {
    auto f =
        std::make_shared<platform::TextField>(Rect{r.x() + labelWidth, r.y(), labelWidth - 4, r.height()});
    f->setStringValue(text);
    f->setBordered(false);
    f->setEditable(false);
    f->setBackgroundColor(std::nullopt);
    auto row = addRow(key, label, ZEUIDesignObjectPropertyPacket::kLabel, r, f);
    // addRow has just made the field send doSetProperty. Both settings are cleared after it, so a
    // label sends nothing and bindTargets passes it over.
    f->setTarget(nullptr);
    f->setAction({});
    row->stringValue = text;
    return f;
}

// Target and action are set after addRow, which would otherwise overwrite them with the page and
// doSetProperty. The kButton type then keeps bindTargets from touching the target.
std::shared_ptr<platform::View> ZEUIDesignObjectView::addButton(
    const std::string& key, const std::optional<std::string>& label, const std::string& action,
    const std::shared_ptr<platform::Object>& target, const std::string& title, const Rect& r) {
    auto b = std::make_shared<platform::Button>(
        Rect{r.x() + labelWidth, r.y(), r.width() - labelWidth, r.height()}, title);
    addRow(key, label, ZEUIDesignObjectPropertyPacket::kButton, r, b);
    b->setTarget(target);
    b->setAction(action);
    return b;
}

std::shared_ptr<platform::View> ZEUIDesignObjectView::addCheck(const std::string& key,
                                                               const std::optional<std::string>& label,
                                                               const std::string& title, const Rect& r) {
    auto b = std::make_shared<platform::CheckBox>(
        Rect{r.x() + labelWidth, r.y(), r.width() - labelWidth, r.height()}, title);
    addRow(key, label, ZEUIDesignObjectPropertyPacket::kCheck, r, b);
    return b;
}

// Builds its row by hand instead of through addRow, because one group holds several buttons. Each
// button gets a sub-row with the group's key; the group's integer value is the index of the chosen
// button.
std::vector<Row> ZEUIDesignObjectView::addRadio(const std::string& key,
                                                const std::optional<std::string>& label,
                                                const std::vector<std::string>& titles, const Rect& r) {
    calcViewSize(r);
    auto row = std::make_shared<ZEUIDesignObjectPropertyPacket>();
    row->rect = r;
    // Puts the split at the right edge, so the area mouseDown tests behind the label has no width.
    row->splitX = static_cast<int64_t>(r.width());
    row->type = ZEUIDesignObjectPropertyPacket::kRadio;
    row->key = key;
    row->label = label;
    // One step more than there are titles leaves room for the label. Three titles in a height of
    // 80 give a step of 20 and buttons at 16, 36 and 56 below the row's top.
    const double step = r.height() / static_cast<double>(titles.size() + 1);
    for (size_t i = 0; i < titles.size(); ++i) {
        auto b = std::make_shared<platform::RadioButton>(
            Rect{r.x() + labelWidth, r.y() + step - 4 + static_cast<double>(i) * step, r.width(), step},
            titles[i]);
        b->setTarget(weak_from_this().lock());
        // The buttons send doRadio rather than doSetProperty, since the index of the pressed
        // button has to be found first.
        b->setAction("doRadio:");
        addControl(b);
        auto sub = std::make_shared<ZEUIDesignObjectPropertyPacket>();
        sub->control = b;
        sub->type = ZEUIDesignObjectPropertyPacket::kRadio;
        // Sub-rows are not in arrayProp_, so the shared key still leads packetForKey to the group.
        sub->key = key;
        row->subRows.push_back(sub);
    }
    arrayProp_.push_back(row);
    return row->subRows;
}

std::shared_ptr<platform::View> ZEUIDesignObjectView::addMaskCheck(const std::string& key,
                                                                   const std::optional<std::string>& label,
                                                                   const std::string& title, int64_t mask,
                                                                   const Rect& r) {
    auto b = std::make_shared<platform::CheckBox>(
        Rect{r.x() + labelWidth, r.y(), r.width() - labelWidth, r.height()}, title);
    // The mask goes onto the row addRow returns. Several such rows can serve one word: each
    // answers for its own bits, and getMaskValue merges them back one after another.
    addRow(key, label, ZEUIDesignObjectPropertyPacket::kMaskCheck, r, b)->mask = mask;
    return b;
}

// The fields made by rowField also send when editing ends by Tab or a click elsewhere;
// doSetProperty then parses the text and restores the old number if it is refused.
std::shared_ptr<platform::View> ZEUIDesignObjectView::addEditInteger(const std::string& key,
                                                                     const std::optional<std::string>& label,
                                                                     const Rect& r) {
    auto f = rowField(Rect{r.x() + labelWidth, r.y(), r.width() - labelWidth, r.height()});
    addRow(key, label, ZEUIDesignObjectPropertyPacket::kEditInteger, r, f);
    return f;
}

std::shared_ptr<platform::View> ZEUIDesignObjectView::addEditFloat(const std::string& key,
                                                                   const std::optional<std::string>& label,
                                                                   const Rect& r) {
    auto f = rowField(Rect{r.x() + labelWidth, r.y(), r.width() - labelWidth, r.height()});
    addRow(key, label, ZEUIDesignObjectPropertyPacket::kEditFloat, r, f);
    return f;
}

// The control takes what the label leaves of the rectangle. The name row {8, 32, 256, 22} with a
// labelWidth of 80 gets a field at x = 88 that is 176 wide.
std::shared_ptr<platform::View> ZEUIDesignObjectView::addEditText(const std::string& key,
                                                                  const std::optional<std::string>& label,
                                                                  const Rect& r) {
    auto f = rowField(Rect{r.x() + labelWidth, r.y(), r.width() - labelWidth, r.height()});
    addRow(key, label, ZEUIDesignObjectPropertyPacket::kEditText, r, f);
    return f;
}

std::shared_ptr<platform::View> ZEUIDesignObjectView::addPopUp(const std::string& key,
                                                               const std::optional<std::string>& label,
                                                               const std::vector<std::string>& titles,
                                                               Rect r) {
    // The rectangle is taken by value so a low one can be raised. Control and row both use the
    // raised height: the 20 high pop-up of addSDBColor becomes 22.
    if (r.height() < 22) r.size.height = 22;
    auto p = std::make_shared<platform::ComboBox>(
        Rect{r.x() + labelWidth, r.y(), r.width() - labelWidth, r.height()});
    p->addItemsWithObjectValues(titles);
    // An empty list has no first item to select.
    if (!titles.empty()) p->selectItemAtIndex(0);
    addRow(key, label, ZEUIDesignObjectPropertyPacket::kPopUp, r, p);
    return p;
}

std::shared_ptr<platform::View> ZEUIDesignObjectView::addSegmented(const std::string& key,
                                                                   const std::optional<std::string>& label,
                                                                   const std::vector<std::string>& titles,
                                                                   const Rect& r) {
    auto s = std::make_shared<platform::SegmentedControl>(
        Rect{r.x() + labelWidth, r.y(), r.width() - labelWidth, r.height()});
    // The segments must exist before they can be labelled.
    s->setSegmentCount(static_cast<long>(titles.size()));
    for (size_t i = 0; i < titles.size(); ++i) s->setLabel(titles[i], static_cast<long>(i));
    addRow(key, label, ZEUIDesignObjectPropertyPacket::kSegmented, r, s);
    return s;
}

// addRow sets target and action for a platform::Control, so the well gets its own here. During
// construction the target is still null and bindTargets supplies it.
std::shared_ptr<platform::View> ZEUIDesignObjectView::addColor(const std::string& key,
                                                               const std::optional<std::string>& label,
                                                               const Rect& r) {
    auto w = std::make_shared<xbase::ZEUIColorWell>();
    w->setFrame({r.x() + labelWidth, r.y(), r.width() - labelWidth, r.height()});
    addRow(key, label, ZEUIDesignObjectPropertyPacket::kColor, r, w);
    w->setTarget(weak_from_this().lock());
    w->setAction("doSetProperty:");
    return w;
}

std::shared_ptr<platform::View> ZEUIDesignObjectView::addNSColor(const std::string& key,
                                                                 const std::optional<std::string>& label,
                                                                 const Rect& r) {
    auto w = std::static_pointer_cast<xbase::ZEUIColorWell>(addColor(key, label, r));
    // Relies on addColor having just appended its row. From here on the type makes the kColor
    // accessors ignore this row, and its value lives in color instead of integerValue.
    arrayProp_.back()->type = ZEUIDesignObjectPropertyPacket::kNSColor;
    return w;
}

// Lays out a whole colour record as one marker row plus ordinary colour, check and pop-up rows,
// whose keys are made from the block's key and a suffix. setSDBColorValue and getSDBColorValue
// look for the marker first and then visit the parts. Rows added after the block start with a
// labelWidth of 80.
Rect ZEUIDesignObjectView::addSDBColor(const std::string& key, const std::optional<std::string>& label,
                                       const platform::Point& p) {
    const double lw0 = labelWidth;
    auto block = std::make_shared<ZEUIDesignObjectPropertyPacket>();
    block->type = ZEUIDesignObjectPropertyPacket::kSDBColor;
    block->key = key;
    block->label = label;
    // As wide as the block, so its label may run across it and no width is left for clicks.
    block->splitX = 256;
    arrayProp_.push_back(block);
    // A labelled block keeps its first 24 for the label; without one the rows start at p.y.
    const double y0 = label ? p.y + 24 : p.y;
    const double x0 = std::trunc(p.x);
    static constexpr const char* kItems[] = {"Text", "Number", "High", "Low", "Hold"};
    static constexpr const char* kCaptions[] = {"文本", "数字", "涨", "跌", "平"};
    for (int i = 0; i < 5; ++i) {
        const double yi = y0 + 24.0 * i;
        // The add methods read labelWidth, so it changes within each line: 80 puts the captioned
        // well at x0 + 80 with a width of 40, and 10 puts the check at x0 + 142 and the second
        // well at x0 + 192.
        labelWidth = 80;
        addColor(SDBColorKey(key, std::string(kItems[i]) + "Foreground"), kCaptions[i], {x0, yi, 120, 20});
        labelWidth = 10;
        // Each item's background bit is four places above the previous one's: 1, 0x10, 0x100,
        // 0x1000 and 0x10000. "High" has i = 2 and so gets 0x100.
        addMaskCheck(SDBColorKey(key, kSDBMasks[i]), std::nullopt, "背景", int64_t{1} << (4 * i),
                     {x0 + 132, yi, 58, 20});
        addColor(SDBColorKey(key, std::string(kItems[i]) + "Background"), std::nullopt,
                 {x0 + 182, yi, 50, 20});
    }
    labelWidth = 80;
    // addPopUp raises the 20 to 22, so the row ends at y0 + 146, just above the next one at y0 +
    // 148.
    addPopUp(SDBColorKey(key, "ChangeMode"), "数据变化模式", {"无", "前景", "背景", "边框"},
             {x0, y0 + 124, 160, 20});
    addColor(SDBColorKey(key, "ChangeColor"), "变化颜色", {x0, y0 + 148, 120, 20});
    addColor(SDBColorKey(key, "NoAccessColor"), "无权限颜色", {x0, y0 + 172, 120, 20});
    // The last row ends at y0 + 192, so a block is 216 high with a label and 192 without.
    const double h = y0 + 192 - p.y;
    calcViewSize({p.x + lw0, p.y, 256, h});
    block->rect = {p.x, p.y, 256, h};
    labelWidth = 80;
    return block->rect;
}

// The button edits nothing itself: pressing it makes doSetProperty open the font panel. An
// untitled one stays blank until a name or size is set.
std::shared_ptr<platform::View> ZEUIDesignObjectView::addFont(const std::string& key,
                                                              const std::optional<std::string>& label,
                                                              const Rect& r, bool titled) {
    auto b = std::make_shared<platform::Button>(
        Rect{r.x() + labelWidth, r.y(), r.width() - labelWidth, r.height()}, titled ? "Font" : "");
    addRow(key, label, ZEUIDesignObjectPropertyPacket::kFont, r, b);
    return b;
}

std::shared_ptr<platform::View> ZEUIDesignObjectView::addTextView(const std::string& key,
                                                                  const std::optional<std::string>& label,
                                                                  const Rect& r) {
    auto scroll = std::make_shared<platform::ScrollView>();
    // The top 20 of the rectangle stay free for the label. A negative height or a width of -1 is a
    // request to stretch, which reflashSubviews resolves once the page has a frame.
    scroll->setFrame({r.x(), r.y() + 20, r.width(), r.height() - 20});
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(false);
    auto text = std::make_shared<platform::TextView>(r);
    text->setEditable(true);
    scroll->setDocumentView(text);
    // The row's control is the scroll view, not the text view, so code that needs the text goes
    // through documentView.
    addRow(key, label, ZEUIDesignObjectPropertyPacket::kTextView, r, scroll);
    return scroll;
}

// For rows without a control: the page draws alignment and border rows in drawRect and takes their
// clicks in mouseDown, so code that uses a row's control has to allow for null.
void ZEUIDesignObjectView::addMask(const std::string& key, const std::optional<std::string>& label,
                                   int64_t type, const Rect& r) {
    addRow(key, label, type, r, nullptr);
}

std::shared_ptr<ZEUIDesignedObjectSDBActionView> ZEUIDesignObjectView::addXAction(
    const std::string& key, const std::optional<std::string>& label, const Rect& r) {
    auto table = std::make_shared<ZEUIDesignedObjectSDBActionView>(r);
    addRow(key, label, ZEUIDesignObjectPropertyPacket::kXAction, r, table);
    // During construction the target passed here is null; bindTargets sets the selector again with
    // the shared page.
    table->setChangedSelector("doSDBXActionChanged:", weak_from_this().lock());
    return table;
}

// -------------------------------------------------------------------------------------------- access

Row ZEUIDesignObjectView::packetForKey(const std::string& key) const {
    // A key that occurs twice reaches its first row, and an unknown key gives null, which the
    // setters and getters treat as nothing to do.
    for (const auto& row : arrayProp_)
        if (row->key == key) return row;
    return nullptr;
}

// A row of another type counts as missing. Callers depend on this when they cast the control
// statically to the class that goes with the type.
Row ZEUIDesignObjectView::findRow(const std::string& key, int64_t type) const {
    auto row = packetForKey(key);
    return row && row->type == type ? row : nullptr;
}

// Accepts a control, a sub-row's button or the row itself. doRadio and mouseDown pass the row,
// because they have already changed its value and have no control to read.
Row ZEUIDesignObjectView::packetForObject(const platform::Object* object) const {
    if (!object) return nullptr;
    for (const auto& row : arrayProp_) {
        if (row.get() == object || row->control.get() == object) return row;
        for (const auto& sub : row->subRows)
            if (sub->control.get() == object) return row;
    }
    return nullptr;
}

// Looks at the rows' own controls and not at sub-rows, so a single radio button yields no key.
std::optional<std::string> ZEUIDesignObjectView::getPropertyKeyFromContral(
    const platform::Object* control) const {
    for (const auto& row : arrayProp_)
        if (row->control && row->control.get() == control) return row->key;
    return std::nullopt;
}

// Removes the first row with the key, together with the views of its sub-rows. The size the page
// has grown to is not reduced.
void ZEUIDesignObjectView::deletePropertyForKey(const std::string& key) {
    auto it = std::find_if(arrayProp_.begin(), arrayProp_.end(), [&](const Row& r) { return r->key == key; });
    if (it == arrayProp_.end()) return;
    if ((*it)->control) (*it)->control->removeFromSuperview();
    for (const auto& sub : (*it)->subRows)
        if (sub->control) sub->control->removeFromSuperview();
    // Otherwise packetFont_ would keep the removed row and its button alive as the font panel's
    // target.
    if (packetFont_ == *it) packetFont_ = nullptr;
    arrayProp_.erase(it);
    setNeedsDisplay(true);
}

void ZEUIDesignObjectView::setHidden(bool hidden, const std::string& key) {
    for (size_t i = 0; i < arrayProp_.size(); ++i)
        if (arrayProp_[i]->key == key) return setHiddenAtIndex(hidden, static_cast<int64_t>(i));
}

void ZEUIDesignObjectView::setHiddenAtIndex(bool hidden, int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(arrayProp_.size())) return;
    auto& row = arrayProp_[static_cast<size_t>(index)];
    // Hiding the controls is not enough: labels, alignment cells and border boxes are painted by
    // the page itself, so drawing and mouseDown check this flag.
    row->isHide = hidden;
    if (row->control) row->control->setHidden(hidden);
    for (const auto& sub : row->subRows)
        if (sub->control) sub->control->setHidden(hidden);
    setNeedsDisplay(true);
}

void ZEUIDesignObjectView::setPropertyLabel(const std::optional<std::string>& label, const std::string& key) {
    if (auto row = packetForKey(key)) {
        row->label = label;
        setNeedsDisplay(true);
    }
}

// Writes the number into the row and shows it in the row's control. Types that hold no integer
// keep their record and control as they are. The row is what the getters read, so both have to
// change together.
void ZEUIDesignObjectView::setIntegerValue(int64_t value, const std::string& key) {
    auto row = packetForKey(key);
    if (!row) return;
    using P = ZEUIDesignObjectPropertyPacket;
    switch (row->type) {
        case P::kButton:
        case P::kColor:
        case P::kHAlignment:
        case P::kVAlignment:
        case P::kBorderMask:
            // No control is updated for these types. The alignment and border rows show the new
            // number through the redraw requested at the end.
            row->integerValue = value;
            break;
        case P::kCheck:
            row->integerValue = value;
            std::static_pointer_cast<platform::CheckBox>(row->control)->setState(value ? 1 : 0);
            break;
        case P::kRadio:
            row->integerValue = value;
            // Turns on the button at the index and all the others off; a value outside the group
            // leaves every button off.
            for (size_t k = 0; k < row->subRows.size(); ++k)
                std::static_pointer_cast<platform::RadioButton>(row->subRows[k]->control)
                    ->setState(static_cast<int64_t>(k) == value ? 1 : 0);
            break;
        case P::kMaskCheck:
            // Stores the whole word, while the check shows just the row's own bits. setMaskValue,
            // in contrast, changes nothing in the record outside the mask.
            row->integerValue = value;
            std::static_pointer_cast<platform::CheckBox>(row->control)->setState((value & row->mask) ? 1 : 0);
            break;
        case P::kEditInteger:
            row->integerValue = value;
            std::static_pointer_cast<platform::TextField>(row->control)
                ->setStringValue(fmt::format("{}", value));
            break;
        case P::kPopUp:
            row->integerValue = value;
            std::static_pointer_cast<platform::ComboBox>(row->control)->selectItemAtIndex(value);
            break;
        case P::kSegmented:
            row->integerValue = value;
            std::static_pointer_cast<platform::SegmentedControl>(row->control)->setSelectedSegment(value);
            break;
        case P::kFont:
            // For a font row the integer is the size, and the name stays. The title joins both,
            // for example "Helvetica : 12".
            row->integerValue = value;
            std::static_pointer_cast<platform::Button>(row->control)
                ->setTitle(fmt::format("{} : {}", row->stringValue.value_or(""), value));
            break;
        default:
            break;
    }
    setNeedsDisplay(true);
}

// Takes a whole word but copies just the row's own bits. With mask 0x10, word 0x31 and a stored
// 0x01 the row ends at 0x11: bit 0x20 of the word is ignored.
void ZEUIDesignObjectView::setMaskValue(int64_t word, const std::string& key) {
    auto row = findRow(key, ZEUIDesignObjectPropertyPacket::kMaskCheck);
    if (!row) return;
    const bool on = (word & row->mask) != 0;
    row->integerValue = on ? (row->integerValue | row->mask) : (row->integerValue & ~row->mask);
    std::static_pointer_cast<platform::CheckBox>(row->control)->setState(on ? 1 : 0);
}

void ZEUIDesignObjectView::setFloatValue(double value, const std::string& key) {
    auto row = findRow(key, ZEUIDesignObjectPropertyPacket::kEditFloat);
    if (!row) return;
    row->floatValue = value;
    std::static_pointer_cast<platform::TextField>(row->control)->setStringValue(decimal(value));
}

// A missing value is kept as missing in the row and shown as an empty field. Rows other than
// labels, text fields and text views are left alone; a font's name goes through setFontName.
void ZEUIDesignObjectView::setStringValue(const std::optional<std::string>& value, const std::string& key) {
    auto row = packetForKey(key);
    if (!row) return;
    using P = ZEUIDesignObjectPropertyPacket;
    if (row->type == P::kLabel || row->type == P::kEditText) {
        row->stringValue = value;
        std::static_pointer_cast<platform::TextField>(row->control)->setStringValue(value.value_or(""));
    } else if (row->type == P::kTextView) {
        row->stringValue = value;
        auto scroll = std::static_pointer_cast<platform::ScrollView>(row->control);
        if (auto text = std::dynamic_pointer_cast<platform::TextView>(scroll->documentView()))
            text->setString(value.value_or(""));
    }
}

// Null or badly formed text is dropped and the row keeps what it had, so bytes that are no UTF-8
// do not reach the text control.
void ZEUIDesignObjectView::setCStringValue(const char* text, const std::string& key) {
    if (!text || !validUtf8(text)) return;
    setStringValue(std::string(text), key);
}

void ZEUIDesignObjectView::setFontName(const std::optional<std::string>& name, int64_t size,
                                       const std::string& key) {
    auto row = findRow(key, ZEUIDesignObjectPropertyPacket::kFont);
    if (!row) return;
    // Name and size are set together, because the button's title shows both and the font panel
    // later starts from both.
    row->stringValue = name;
    row->integerValue = size;
    std::static_pointer_cast<platform::Button>(row->control)
        ->setTitle(fmt::format("{} : {}", name.value_or(""), size));
}

void ZEUIDesignObjectView::setColorValue(int64_t color, const std::string& key) {
    auto row = findRow(key, ZEUIDesignObjectPropertyPacket::kColor);
    if (!row) return;
    // Zero is recorded in the row, but just other colours are passed on to the well.
    row->integerValue = color;
    if (color != 0) {
        auto well = std::static_pointer_cast<xbase::ZEUIColorWell>(row->control);
        well->setColor(color);
        well->setNeedsDisplay(true);
    }
}

void ZEUIDesignObjectView::setNSColorValue(const std::optional<platform::Color>& color,
                                           const std::string& key) {
    if (auto row = findRow(key, ZEUIDesignObjectPropertyPacket::kNSColor)) row->color = color;
}

// Spreads one record over the block's rows. Each check picks its own bit out of the same
// styleMask, so the full word is handed to each.
void ZEUIDesignObjectView::setSDBColorValue(const xviews::ZEUIColor_SDB& colors, const std::string& key) {
    if (!findRow(key, ZEUIDesignObjectPropertyPacket::kSDBColor)) return;
    for (const char* m : kSDBMasks) setMaskValue(colors.styleMask, SDBColorKey(key, m));
    setIntegerValue(colors.changeColorMode, SDBColorKey(key, "ChangeMode"));
    for (const auto& f : kSDBColours) setColorValue(colors.*(f.field), SDBColorKey(key, f.suffix));
}

void ZEUIDesignObjectView::setSDBXActionValue(const std::shared_ptr<xbase::XSQLDataDelegate>& view,
                                              bool receive, const std::string& key) {
    auto row = findRow(key, ZEUIDesignObjectPropertyPacket::kXAction);
    if (!row) return;
    auto table = std::static_pointer_cast<ZEUIDesignedObjectSDBActionView>(row->control);
    table->setXActions(view, receive);
    // The table keeps the row's left inset on both sides: a row at x = 8 on a page 300 wide gives
    // 300 - 2 * 8 = 284.
    table->setViewFrameInRect(
        {row->rect.x(), row->rect.y(), bounds().width() - 2 * row->rect.x(), bounds().height()}, true);
}

// Answers from the row, not from the control, so text still being typed is not seen until
// doSetProperty has accepted it. A missing key and a row without an integer both give 0.
int64_t ZEUIDesignObjectView::getIntegerValue(const std::string& key) const {
    auto row = packetForKey(key);
    if (!row) return 0;
    using P = ZEUIDesignObjectPropertyPacket;
    switch (row->type) {
        case P::kButton:
        case P::kCheck:
        case P::kRadio:
        case P::kMaskCheck:
        case P::kEditInteger:
        case P::kPopUp:
        case P::kSegmented:
        case P::kColor:
        case P::kFont:
        case P::kHAlignment:
        case P::kVAlignment:
        case P::kBorderMask:
            return row->integerValue;
        default:
            return 0;
    }
}

// Merges the row's bits into the word and returns it, so calls can be chained over several rows.
// With mask 0x10, word 0x03 becomes 0x13 when checked, and 0x13 becomes 0x03 when not. Without
// such a row the word comes back unchanged.
int64_t ZEUIDesignObjectView::getMaskValue(const std::string& key, int64_t word) const {
    auto row = findRow(key, ZEUIDesignObjectPropertyPacket::kMaskCheck);
    if (!row) return word;
    return (row->integerValue & row->mask) ? (word | row->mask) : (word & ~row->mask);
}

double ZEUIDesignObjectView::getFloatValue(const std::string& key) const {
    auto row = findRow(key, ZEUIDesignObjectPropertyPacket::kEditFloat);
    return row ? row->floatValue : 0;
}

std::optional<std::string> ZEUIDesignObjectView::getStringValue(const std::string& key) const {
    auto row = packetForKey(key);
    using P = ZEUIDesignObjectPropertyPacket;
    // A font row answers with its font name. Labels are not readable here, although setStringValue
    // can set them.
    if (row && (row->type == P::kEditText || row->type == P::kFont || row->type == P::kTextView))
        return row->stringValue;
    return std::nullopt;
}

// ---- rows a class declares

std::optional<std::string> ZEUIDesignObjectView::declaredCaption(const platform::Class& cls, std::string_view key) {
    const platform::Property* p = cls.designProperty(key);
    // An undeclared key and an empty caption give the same answer, so the caller can pass the
    // result on as a row without a label.
    if (!p || p->design.caption.empty()) return std::nullopt;
    return std::string(p->design.caption);
}

namespace {

// A pop-up's or segmented row's item for a value of a property that names its values (the items are
// the names in table order), and back; a property that names none has item = value.
int64_t itemOfValue(const platform::Property& p, int64_t value) {
    // For a property that names the values 0, 4 and 8, value 8 is item 2. A value that is not
    // among the names comes back as it is.
    const auto names = p.design.values;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].value == value) return static_cast<int64_t>(i);
    return value;
}

int64_t valueOfItem(const platform::Property& p, int64_t item) {
    const auto names = p.design.values;
    // Undoes itemOfValue: with the values 0, 4 and 8, item 2 gives 8 again. The range test lets an
    // index outside the table, such as -1, through unchanged.
    return item >= 0 && item < static_cast<int64_t>(names.size()) ? names[static_cast<size_t>(item)].value : item;
}

}  // namespace

// Keeps the table's order, which itemOfValue and valueOfItem count on when they turn values into
// item indexes. An unknown property gives an empty list.
std::vector<std::string> ZEUIDesignObjectView::declaredTitles(const platform::Class& cls,
                                                              std::string_view property) {
    std::vector<std::string> out;
    if (const platform::Property* p = cls.property(property))
        for (const platform::ValueName& v : p->design.values) out.emplace_back(v.shown());
    return out;
}

std::shared_ptr<platform::View> ZEUIDesignObjectView::addDeclaredMaskCheck(const platform::Class& cls,
                                                                          std::string_view property,
                                                                          std::string_view bit, const Rect& r) {
    const platform::Property* p = cls.property(property);
    // Null means that no row was added: the property is unknown, is not a set of bits, or has no
    // bit of that name.
    if (!p || !p->design.bits) return nullptr;
    // The bit's name becomes the row's key, and getDeclaredMask uses the same name to find the
    // check again.
    for (const platform::ValueName& v : p->design.values)
        if (v.name == bit) return addMaskCheck(std::string(v.name), std::nullopt, std::string(v.shown()), v.value, r);
    return nullptr;
}

int64_t ZEUIDesignObjectView::getDeclaredMask(const platform::Class& cls, std::string_view property,
                                              int64_t word) const {
    // The word passes through getMaskValue once for each named bit. A bit that has no row on this
    // page keeps the state it had in the word passed in.
    if (const platform::Property* p = cls.property(property); p && p->design.bits)
        for (const platform::ValueName& v : p->design.values) word = getMaskValue(std::string(v.name), word);
    return word;
}

// Fills the page's rows from the object. A property without a row is skipped before it is read,
// and the row's type, not the property's, decides the conversion. Row types that are not listed,
// such as mask checks and drawn rows, are left to other code.
void ZEUIDesignObjectView::loadDeclaredRows(const platform::Class& cls, const platform::Object& object) {
    using P = ZEUIDesignObjectPropertyPacket;
    for (const platform::Property* p : cls.designProperties()) {
        const std::string key(p->design.key);
        auto row = packetForKey(key);
        if (!row) continue;
        const platform::Value v = p->get(object);
        switch (row->type) {
            case P::kCheck:
            case P::kRadio:
            case P::kEditInteger:
                setIntegerValue(v.longLongValue(), key);
                break;
            case P::kPopUp:
            case P::kSegmented:
                // The row holds an item index, so the property's value is translated first;
                // storeDeclaredRow translates it back.
                setIntegerValue(itemOfValue(*p, v.longLongValue()), key);
                break;
            case P::kColor:
                setColorValue(v.longLongValue(), key);
                break;
            case P::kEditFloat:
                setFloatValue(v.doubleValue(), key);
                break;
            case P::kNSColor:
                // Nil is tested before the value is read as a colour, and it empties the row's
                // colour.
                setNSColorValue(v.isNil() ? std::nullopt : std::optional<platform::Color>(v.color()), key);
                break;
            case P::kLabel:
            case P::kEditText:
            case P::kTextView:
                setStringValue(v.isNil() ? std::nullopt : std::optional<std::string>(v.stringValue()), key);
                break;
            default:
                break;
        }
    }
}

// The way back for one row. True means that the key is declared and the row was dealt with here;
// false leaves it to the caller. The values come from the row's record, so doSetProperty has to
// accept an edit before this is called.
bool ZEUIDesignObjectView::storeDeclaredRow(const platform::Class& cls, platform::Object& object,
                                            const Row& row) {
    const platform::Property* p = row ? cls.designProperty(row->key) : nullptr;
    if (!p) return false;
    using P = ZEUIDesignObjectPropertyPacket;
    const std::string& key = row->key;
    platform::Value v;
    switch (row->type) {
        case P::kCheck:
            // A boolean property gets a real boolean value, while one stored as a number gets 0 or
            // 1 as an integer.
            v = p->type == platform::PropertyType::Boolean ? platform::Value(getIntegerValue(key) != 0)
                                                           : platform::Value(getIntegerValue(key));
            break;
        case P::kRadio:
        case P::kEditInteger:
            v = platform::Value(getIntegerValue(key));
            break;
        case P::kPopUp:
        case P::kSegmented:
            v = platform::Value(valueOfItem(*p, getIntegerValue(key)));
            break;
        case P::kColor:
            v = platform::Value(getColorValue(key));
            break;
        case P::kEditFloat:
            v = platform::Value(getFloatValue(key));
            break;
        case P::kNSColor:
            // A well without a colour stores nothing.
            if (auto colour = getNSColorValue(key)) object.setValue(platform::Value(*colour), *p);
            return true;
        case P::kEditText:
        case P::kTextView:
            // Without text in the row the value stays default-constructed, and that is what the
            // object is given.
            if (auto text = getStringValue(key)) v = platform::Value(*text);
            break;
        default:
            return false;
    }
    object.setValue(v, *p);
    return true;
}

// Copies as much as fits and ends with a zero. Two characters of 3 bytes each in a 5 byte buffer
// leave room for 4; byte 4 is a continuation byte, so the cut moves back to 3 and the first
// character is copied whole. A null or zero-sized buffer is not touched.
void ZEUIDesignObjectView::copyUtf8(char* buffer, size_t n, const std::string& text) {
    if (!buffer || n == 0) return;
    size_t len = std::min(text.size(), n - 1);
    // Back off continuation bytes so the last character is whole.
    if (len < text.size())
        while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) --len;
    std::memcpy(buffer, text.data(), len);
    buffer[len] = 0;
}

// On false the buffer is left as it was, so the caller's old text survives. On true it holds at
// most 63 bytes and a zero; a row without text gives an empty string.
bool ZEUIDesignObjectView::getCStringValue(char (&buffer)[64], const std::string& key) const {
    auto row = packetForKey(key);
    using P = ZEUIDesignObjectPropertyPacket;
    if (!row || (row->type != P::kEditText && row->type != P::kFont && row->type != P::kTextView))
        return false;
    copyUtf8(buffer, sizeof buffer, row->stringValue.value_or(""));
    return true;
}

int64_t ZEUIDesignObjectView::getColorValue(const std::string& key) const {
    auto row = findRow(key, ZEUIDesignObjectPropertyPacket::kColor);
    // A missing row gives -1 and not 0, because 0 is a value a colour row can hold.
    return row ? row->integerValue : -1;
}

std::optional<platform::Color> ZEUIDesignObjectView::getNSColorValue(const std::string& key) const {
    auto row = findRow(key, ZEUIDesignObjectPropertyPacket::kNSColor);
    return row ? row->color : std::nullopt;
}

std::optional<std::string> ZEUIDesignObjectView::getFontNSName(const std::string& key) const {
    auto row = findRow(key, ZEUIDesignObjectPropertyPacket::kFont);
    return row ? row->stringValue : std::nullopt;
}

// Follows the same buffer rules as getCStringValue, but accepts font rows alone.
bool ZEUIDesignObjectView::getFontName(char (&buffer)[64], const std::string& key) const {
    auto row = findRow(key, ZEUIDesignObjectPropertyPacket::kFont);
    if (!row) return false;
    copyUtf8(buffer, sizeof buffer, row->stringValue.value_or(""));
    return true;
}

int64_t ZEUIDesignObjectView::getFontSize(const std::string& key) const {
    auto row = findRow(key, ZEUIDesignObjectPropertyPacket::kFont);
    return row ? row->integerValue : 0;
}

xviews::ZEUIColor_SDB ZEUIDesignObjectView::getSDBColorValue(const std::string& key,
                                                             const xviews::ZEUIColor_SDB& current) const {
    // Starts from the current record, so a colour or mode without a row on the page keeps its
    // value. Without the marker row the record is returned as it came.
    xviews::ZEUIColor_SDB out = current;
    if (!findRow(key, ZEUIDesignObjectPropertyPacket::kSDBColor)) return out;
    // The style word is put together from the check rows alone: "Text" and "High" checked give 1 |
    // 0x100 = 0x101.
    int64_t mask = 0;
    for (const char* m : kSDBMasks)
        if (auto row = findRow(SDBColorKey(key, m), ZEUIDesignObjectPropertyPacket::kMaskCheck))
            mask |= row->integerValue & row->mask;
    out.styleMask = mask;
    if (auto row = findRow(SDBColorKey(key, "ChangeMode"), ZEUIDesignObjectPropertyPacket::kPopUp))
        out.changeColorMode = row->integerValue;
    for (const auto& f : kSDBColours)
        if (auto row = findRow(SDBColorKey(key, f.suffix), ZEUIDesignObjectPropertyPacket::kColor))
            out.*(f.field) = row->integerValue;
    return out;
}

// ------------------------------------------------------------------------------------------- editing

Row ZEUIDesignObjectView::refuseRow(const Row& row, const std::string& why) {
    HXLOG("refused the text typed into row {}: {}", row->key, why);
    // The control shows the row's value again; the object keeps it.
    using P = ZEUIDesignObjectPropertyPacket;
    // The setters are called with the row's own value purely for their effect on the control,
    // which is rewritten from the record.
    if (row->type == P::kEditInteger)
        setIntegerValue(row->integerValue, row->key);
    else if (row->type == P::kEditFloat)
        setFloatValue(row->floatValue, row->key);
    else
        setStringValue(row->stringValue, row->key);
    // doSetProperty passes this null on, which tells its caller that there is nothing to store.
    return nullptr;
}

// Takes an edit from the control into the row and returns the row, for the caller to store. Null
// means there is nothing to store now: the sender belongs to no row, the text was refused, or the
// font panel was opened. Radio, alignment and border rows arrive with their value already set and
// pass through the default case.
Row ZEUIDesignObjectView::doSetProperty(const std::shared_ptr<platform::Object>& sender) {
    auto row = packetForObject(sender.get());
    if (!row) return nullptr;
    using P = ZEUIDesignObjectPropertyPacket;
    switch (row->type) {
        case P::kCheck:
            row->integerValue = std::static_pointer_cast<platform::CheckBox>(row->control)->state() ? 1 : 0;
            break;
        case P::kMaskCheck:
            // Changes the row's own bits and keeps the others, so a record that holds a whole word
            // stays intact.
            if (std::static_pointer_cast<platform::CheckBox>(row->control)->state())
                row->integerValue |= row->mask;
            else
                row->integerValue &= ~row->mask;
            break;
        case P::kEditInteger:
        case P::kEditFloat: {
            auto field = std::static_pointer_cast<platform::TextField>(row->control);
            const bool integer = row->type == P::kEditInteger;
            std::string why;
            const auto v = parseRowNumber(field->stringValue(), integer, &why);
            // Leaves before the record is written, so refuseRow can still show the previous
            // number.
            if (!v) return refuseRow(row, why);
            if (integer)
                row->integerValue = static_cast<int64_t>(std::trunc(*v));
            else
                row->floatValue = *v;
            break;
        }
        case P::kEditText: {
            std::string text = std::static_pointer_cast<platform::TextField>(row->control)->stringValue();
            // The text is checked before it is moved into the row; after a refusal the old text is
            // still there to be shown again.
            if (auto why = refuseText(text, kMaxRowTextChars)) return refuseRow(row, *why);
            row->stringValue = std::move(text);
            break;
        }
        case P::kPopUp:
            row->integerValue =
                std::static_pointer_cast<platform::ComboBox>(row->control)->indexOfSelectedItem();
            break;
        case P::kSegmented:
            row->integerValue =
                std::static_pointer_cast<platform::SegmentedControl>(row->control)->selectedSegment();
            break;
        case P::kColor:
            row->integerValue = std::static_pointer_cast<xbase::ZEUIColorWell>(row->control)->color();
            break;
        case P::kNSColor: {
            const auto c =
                static_cast<uint64_t>(std::static_pointer_cast<xbase::ZEUIColorWell>(row->control)->color());
            // Unpacks the colour from the lowest byte up: red, green, blue, alpha. 0xFF0000FF
            // gives red 1, green 0, blue 0 and alpha 1.
            row->color = platform::Color((c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                         ((c >> 16) & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0);
            break;
        }
        case P::kFont:
            showFontPanel(row);
            // No font has been chosen yet. The choice comes later through the panel's action,
            // which calls changeFont.
            return nullptr;
        case P::kTextView: {
            auto scroll = std::static_pointer_cast<platform::ScrollView>(row->control);
            if (auto text = std::dynamic_pointer_cast<platform::TextView>(scroll->documentView())) {
                std::string value = text->string();
                if (auto why = refuseText(value, kMaxLongTextChars)) return refuseRow(row, *why);
                row->stringValue = std::move(value);
            }
            break;
        }
        default:
            break;
    }
    if (row->key == "ObjectName" && objectPacket_) {
        // The name is written to the object here for all pages alike; what the other rows mean is
        // up to whoever uses the returned row.
        objectPacket_->stringObjectName = row->stringValue;
        // The tree and the canvas show the name.
        if (auto panel = ZEUIDesignObjectsTreePanelView::current())
            if (auto tree = panel->tree()) tree->setNeedsDisplay(true);
    }
    return row;
}

void ZEUIDesignObjectView::showFontPanel(const Row& row) {
    // The panel reports a change without saying which row it is for, so the row is remembered here
    // for doChangeFont.
    packetFont_ = row;
    auto& fm = platform::FontManager::sharedFontManager();
    // The font manager is shared and keeps the action after the page is gone. A weak pointer lets
    // the page be freed, and a late change then does nothing.
    std::weak_ptr<ZEUIDesignObjectView> weak = selfView();
    fm.setAction([weak](platform::FontManager&) {
        if (auto v = weak.lock()) v->changeFont();
    });
    // Needs both a name and a size of at least 4; a row with a name but size 0 opens the panel on
    // the fallback font.
    const bool own = row->stringValue && !row->stringValue->empty() && row->integerValue >= 4;
    fm.setSelectedFont(
        own ? platform::Font::fontWithName(*row->stringValue, static_cast<double>(row->integerValue))
            : platform::Font::fontWithName("Helvetica Neue", 12));
    fm.orderFrontFontPanel(window());
}

Row ZEUIDesignObjectView::doChangeFont() {
    if (!packetFont_) return nullptr;
    // The row is looked up again through its button, so one that has left the page since the panel
    // opened is not written to.
    auto row = packetForObject(packetFont_->control.get());
    if (!row || row->type != ZEUIDesignObjectPropertyPacket::kFont) return nullptr;
    const platform::Font f = platform::FontManager::sharedFontManager().selectedFont();
    // The size is cut to a whole number, so 12.5 is stored as 12. The button's title changes along
    // with the row.
    setFontName(f.familyName(), static_cast<int64_t>(f.pointSize()), row->key);
    return row;
}

void ZEUIDesignObjectView::changeFont() {
    doChangeFont();
}

// Finds the group that holds the pressed button and makes the button's index the group's value,
// which also switches the other buttons off.
void ZEUIDesignObjectView::doRadio(const std::shared_ptr<platform::Object>& button) {
    for (const auto& row : arrayProp_) {
        for (size_t k = 0; k < row->subRows.size(); ++k) {
            if (row->subRows[k]->control.get() != button.get()) continue;
            setIntegerValue(static_cast<int64_t>(k), row->key);
            // The group row goes in as its own sender: its value is already set, and doSetProperty
            // just passes it through.
            doSetProperty(row);
            return;
        }
    }
}

// ------------------------------------------------------------------------------------ layout, drawing

void ZEUIDesignObjectView::calcViewSize(const Rect& r) {
    // The size grows and does not shrink, with 16 spare on the right and 32 below. The name row
    // {8, 32, 256, 22} asks for 8 + 256 + 16 = 280 by 32 + 22 + 32 = 86.
    sizeView_.width = std::max(sizeView_.width, r.x() + r.width() + 16);
    // A height of -1 stretches with the page and is counted as 180, the least reflashSubviews
    // gives a text view.
    const double h = r.height() == -1 ? 180 : r.height();
    sizeView_.height = std::max(sizeView_.height, r.y() + h + 32);
}

platform::Size ZEUIDesignObjectView::viewSize(const Rect& rect) const {
    // At least as large as the visible rectangle, so a small page still fills it.
    return {std::max(rect.width(), sizeView_.width), std::max(rect.height(), sizeView_.height)};
}

void ZEUIDesignObjectView::setFrame(const Rect& frame) {
    // The order matters: waiting controls join the page first, then the frame is set, and
    // reflashSubviews reads that new frame.
    bindTargets();
    platform::View::setFrame(frame);
    reflashSubviews();
}

void ZEUIDesignObjectView::reflashSubviews() {
    const Rect f = frame();
    using P = ZEUIDesignObjectPropertyPacket;
    for (const auto& row : arrayProp_) {
        if (row->type == P::kTextView && row->control) {
            const Rect& r = row->rect;
            // A width of -1 leaves 12 free on each side. A negative height runs to 8 before the
            // page's end: with a page 400 high and a row at y = 60 it is 400 - 80 - 8 = 312, and
            // 180 is the floor.
            const double w = r.width() == -1 ? f.width() - 24 : r.width();
            const double h = r.height() < 0 ? f.height() - (r.y() + 20) - 8 : r.height() - 20;
            row->control->setFrame({12, r.y() + 20, w, std::max(180.0, h)});
        } else if (row->type == P::kXAction && row->control) {
            auto table = std::static_pointer_cast<ZEUIDesignedObjectSDBActionView>(row->control);
            table->setViewFrameInRect({row->rect.x(), row->rect.y(), f.width() - 2 * row->rect.x(), 0},
                                      false);
        }
    }
    if (arrayProp_.empty()) {
        calcViewSize({bounds().x(), bounds().y(), bounds().width() - 24, bounds().height() - 32});
        return;
    }
    // Just the last row is measured again. An action table's height depends on its contents, which
    // addRow could not know, so such a table should stand last on its page to count in full.
    const auto& last = arrayProp_.back();
    if (last->type == P::kXAction && last->control) {
        auto table = std::static_pointer_cast<ZEUIDesignedObjectSDBActionView>(last->control);
        calcViewSize({last->rect.x(), last->rect.y(), std::min(f.width() - 2 * last->rect.x(), 256.0),
                      table->calcViewHight()});
    } else {
        calcViewSize(last->rect);
    }
}

void ZEUIDesignObjectView::setColor() {
    // Schemes 0 and 10 count as light, all others as dark. Text views alone are recoloured; the
    // page's own background stays the same.
    const bool dark = colorScheme_ != 0 && colorScheme_ != 10;
    for (const auto& row : arrayProp_) {
        auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(row->control);
        auto text = scroll ? std::dynamic_pointer_cast<platform::TextView>(scroll->documentView()) : nullptr;
        if (!text) continue;
        text->setBackgroundColor(dark ? platform::Color(0.16, 0.16, 0.16) : platform::Color::whiteColor());
        text->setTextColor(dark ? platform::Color(0.9, 0.9, 0.9) : platform::Color::blackColor());
    }
}

void ZEUIDesignObjectView::drawRect(const Rect& dirty) {
    auto& ctx = *platform::GraphicsContext::current();
    // The scheme is compared on each draw, so a switch takes effect at the next repaint without
    // the page being told.
    if (colorScheme_ != shell::state().CurrentColorScheme) {
        colorScheme_ = shell::state().CurrentColorScheme;
        setColor();
    }
    ctx.setFillColor(kWindowBackground);
    ctx.fillRect(dirty);
    const auto right = designText(12, platform::Color::blackColor(), platform::TextAlignment::kRight);
    const auto left = designText(12, platform::Color::blackColor(), platform::TextAlignment::kLeft);
    using P = ZEUIDesignObjectPropertyPacket;
    for (const auto& row : arrayProp_) {
        if (row->isHide) continue;
        const Rect& r = row->rect;
        if (row->label) {
            if (row->type == P::kRadio) {
                // The frame starts 14 below the row's top, so the group's label sits across its
                // upper edge.
                const Rect box{r.x(), r.y() + 14, r.width(), r.height() - 14};
                ctx.setFillColor(platform::Color::whiteColor());
                ctx.fillRect(box);
                ctx.setStrokeColor(kGrid);
                ctx.setLineWidth(1);
                ctx.strokeRect(box);
                platform::AttributedString(*row->label, left).drawInRect(ctx, {r.x(), r.y(), r.width(), 20});
            } else if (row->type == P::kSDBColor || row->type == P::kTextView) {
                // These rows are tall, so the label stays at the top left above the contents
                // instead of being centred on the height.
                platform::AttributedString(*row->label, left)
                    .drawInRect(ctx, {r.x(), r.y(), static_cast<double>(row->splitX) - 4, 20});
            } else {
                // Right-aligned against the split with a gap of 4 and placed near the middle: in a
                // 22 high row the text starts 22 / 2 - 6 = 5 down.
                platform::AttributedString(*row->label, right)
                    .drawInRect(ctx, {r.x(), r.y() + r.height() / 2 - 6, static_cast<double>(row->splitX) - 4,
                                      r.height()});
            }
        }
        if (row->type == P::kHAlignment || row->type == P::kVAlignment)
            drawAlignment(ctx, *row, {r.x() + static_cast<double>(row->splitX), r.y()});
        else if (row->type == P::kBorderMask)
            drawSetBorder(ctx, *row,
                          {r.x() + static_cast<double>(row->splitX), r.y(),
                           r.width() - static_cast<double>(row->splitX), r.height()});
    }
}

void ZEUIDesignObjectView::drawAlignment(platform::GraphicsContext& ctx, ZEUIDesignObjectPropertyPacket& row,
                                         const platform::Point& p) {
    // Fixes the row to three cells of 30 by 18 behind the label. mouseDown tests clicks against
    // this rectangle, which is why the row is not const here.
    row.rect = {row.rect.x(), row.rect.y(), static_cast<double>(row.splitX) + 90, 18};
    const auto& colors = designViewColors();
    const int64_t code = row.integerValue & 0xF00;
    // Cells 0, 1 and 2 stand for the codes 0, 0x200 and 0x100. The kCodes table in mouseDown has
    // to keep the same order, or a click would light up another cell.
    const int chosen = code == 0x100 ? 2 : code == 0x200 ? 1 : 0;
    for (int i = 0; i < 3; ++i) {
        // The path begins with the cell's outline and collects the text lines too, so a single
        // stroke draws both.
        platform::BezierPath path = platform::BezierPath::rect({p.x + 30.0 * i, p.y, 30, 18});
        const double x = std::trunc(p.x + 30.0 * i + 6);
        auto line = [&](double x0, double x1, double y) {
            path.moveTo({x0, y});
            path.lineTo({x1, y});
        };
        if (row.type == ZEUIDesignObjectPropertyPacket::kHAlignment) {
            const double y = std::trunc(p.y + 5);
            // Two lines span the full 18 and two are shorter, at 12 and 14. Their offsets move
            // them from the left over the middle to the right: in cell 2, 6 + 12 and 4 + 14 both
            // end at 18.
            static constexpr double k12[] = {0, 3, 6}, k14[] = {0, 2, 4};
            line(x, x + 18, y + 1);
            line(x, x + 18, y + 5);
            line(x + k12[i], x + k12[i] + 12, y + 3);
            line(x + k14[i], x + k14[i] + 14, y + 7);
        } else {
            // Here all four lines are full width and the block moves instead, 3 lower per cell: it
            // starts at 3, 6 or 9, and in the last cell ends at 9 + 6 = 15 of 18.
            const double y = std::trunc(p.y + 3 + 3.0 * i);
            for (double d : {0.0, 2.0, 4.0, 6.0}) line(x, x + 18, y + d);
        }
        ctx.setFillColor(designColor(colors.fillColor));
        ctx.fillPath(path);
        ctx.setStrokeColor(designColor(colors.lineColor));
        ctx.setLineWidth(1);
        ctx.strokePath(path);
        // The chosen cell is stroked a second time over the first, thicker and in the active
        // colour.
        if (i == chosen) {
            ctx.setStrokeColor(designColor(colors.activeColor));
            ctx.setLineWidth(2);
            ctx.strokePath(path);
        }
    }
}

void ZEUIDesignObjectView::drawSetBorder(platform::GraphicsContext& ctx,
                                         const ZEUIDesignObjectPropertyPacket& row, const Rect& r) {
    const auto& colors = designViewColors();
    // The inset of 2 keeps the thick side lines, which reach 1 to either side of the box's edge,
    // inside the row.
    const Rect box{r.x() + 2, r.y() + 2, r.width() - 4, r.height() - 4};
    ctx.setStrokeColor(designColor(colors.borderBoxLineColor));
    ctx.setLineWidth(1);
    ctx.strokeRect(box);
    ctx.setFillColor(designColor(colors.borderBoxFillColor));
    ctx.fillRect(box);
    ctx.setStrokeColor(designColor(colors.borderSideColor));
    ctx.setLineWidth(2);
    const int64_t v = row.integerValue;
    // Each bit stands for one side: 0x10 the y edge, 0x20 the maxY edge, 0x40 the left and 0x80
    // the right. 0x50 therefore draws the y edge and the left one. mouseDown lists its bands in
    // the same order.
    if (v & 0x10) ctx.strokePath(platform::BezierPath::line({box.x(), box.y()}, {box.maxX(), box.y()}));
    if (v & 0x20) ctx.strokePath(platform::BezierPath::line({box.x(), box.maxY()}, {box.maxX(), box.maxY()}));
    if (v & 0x40) ctx.strokePath(platform::BezierPath::line({box.x(), box.y()}, {box.x(), box.maxY()}));
    if (v & 0x80) ctx.strokePath(platform::BezierPath::line({box.maxX(), box.y()}, {box.maxX(), box.maxY()}));
}

// Serves the rows the page draws itself. A hit changes the row's value here and then goes through
// doSetProperty, as an edit in a control does.
void ZEUIDesignObjectView::mouseDown(const platform::Event& e) {
    const platform::Point p = convertPointFromView(e.locationInWindow, nullptr);
    using P = ZEUIDesignObjectPropertyPacket;
    for (const auto& row : arrayProp_) {
        if (row->isHide) continue;
        const Rect& r = row->rect;
        const double sx = static_cast<double>(row->splitX);
        // Just the part behind the label reacts; a click on the label falls through to the next
        // row.
        const Rect area{r.x() + sx, r.y(), r.width() - sx, r.height()};
        if (!inclusive(area, p)) continue;
        bool changed = false;
        if (row->type == P::kHAlignment || row->type == P::kVAlignment) {
            static constexpr int64_t kCodes[] = {0, 0x200, 0x100};
            // The loop stops at the first match, so a click exactly between two cells goes to the
            // left one: with the area at 88, x = 118 picks cell 0.
            for (int j = 0; j < 3 && !changed; ++j)
                if (p.x >= area.x() + 30.0 * j && p.x <= area.x() + 30.0 * (j + 1)) {
                    // Replaces the alignment digit and keeps the rest of the word: 0x110 with cell
                    // 1 clicked becomes 0x210.
                    row->integerValue = (row->integerValue & ~int64_t{0xF00}) | kCodes[j];
                    changed = true;
                }
        } else if (row->type == P::kBorderMask) {
            // Strips 8 deep lie over the four edges; the parts outside the row are cut off by the
            // area test above. Where two overlap in a corner the first one listed wins, so one
            // click changes one side.
            const Rect bands[] = {{area.x(), r.y() - 3, area.width(), 8},
                                  {area.x(), r.y() + r.height() - 3, area.width(), 8},
                                  {area.x() - 3, r.y(), 8, r.height()},
                                  {area.x() + area.width() - 4, r.y(), 8, r.height()}};
            static constexpr int64_t kBits[] = {0x10, 0x20, 0x40, 0x80};
            for (int j = 0; j < 4 && !changed; ++j)
                if (inclusive(bands[j], p)) {
                    // Toggles the side, so a second click on the same edge takes the border away
                    // again.
                    row->integerValue ^= kBits[j];
                    changed = true;
                }
        }
        if (changed) {
            // Passes the row, since there is no control to send. doSetProperty leaves its value
            // alone and returns it.
            doSetProperty(row);
            setNeedsDisplay(true);
        }
        return;  // only the first row hit is handled
    }
}

}  // namespace designer
