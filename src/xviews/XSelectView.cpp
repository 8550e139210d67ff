/*
 * Lets the user build a list of chosen items out of a list of available ones. The left list is
 * filled by a query; double click, Enter and the buttons copy its rows into the right list, remove
 * them there or change their order. Rows are taken by key and stay in the left list, so removing
 * one on the right only marks it on the left. The constructor makes the parts, but ensureParts
 * wires and adds them once the view is owned by a shared pointer.
 */
#include "xviews/XSelectView.h"

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Button.h"
#include "xviews/XListView.h"

namespace xviews {

using platform::Rect;

// ensureParts names these methods by string, so both places must agree. The one with the colon
// receives the sender, by which doAdjustOrder tells its four buttons apart.
HX_CLASS(XSelectView) {
    c.declare({
        method("doSelect", [](XSelectView& v) { v.doSelect(); }),
        method("doSelectAll", [](XSelectView& v) { v.doSelectAll(); }),
        method("doDelete", [](XSelectView& v) { v.doDelete(); }),
        method("doDeleteAll", [](XSelectView& v) { v.doDeleteAll(); }),
        method(
            "doAdjustOrder:",
            [](XSelectView& v, std::shared_ptr<platform::Object> sender) { v.doAdjustOrder(sender.get()); }),
    });
}

// Makes the parts only. The targets need shared_from_this, which has no owner to share inside a
// constructor, so ensureParts does the wiring later.
XSelectView::XSelectView() {
    xListSource_ = std::make_shared<XListView>();
    xListSelected_ = std::make_shared<XListView>();
    for (auto* list : {xListSource_.get(), xListSelected_.get()}) {
        list->focusRingType = xbase::XView::kFocusRingExterior;
        list->isPageMode = false;
        list->canSelectHeader = false;
        list->isAutoHeaderWidth = true;
    }
    // The title is also the key that button() searches by, so a changed title changes what its
    // callers must ask for.
    auto make = [](const char* title) { return std::make_shared<platform::Button>(Rect(), title); };
    btnSelect_ = make(">");
    btnSelectAll_ = make(">>");
    btnDelete_ = make("<");
    btnDeleteAll_ = make("<<");
    btnTop_ = make("⏫");
    btnUp_ = make("🔼");
    btnDown_ = make("🔽");
    btnBottom_ = make("⏬");
}

void XSelectView::ensureParts() {
    // A source list already in place means the wiring was done, for it is all made in one pass.
    // That lets viewDidMoveToSuperview, initSql and setSelectedListDataPacket each call in,
    // whichever comes first.
    if (xListSource_->superview().get() == this) return;
    auto self = shared_from_this();
    xListSource_->action_DoubleClick = xListSource_->action_Enter = "doSelect";
    xListSource_->actionTaget_DoubleClick = xListSource_->actionTaget_Enger = self;
    // The mirror image of the source list: the same gesture on a chosen row removes it.
    xListSelected_->action_DoubleClick = xListSelected_->action_Enter = "doDelete";
    xListSelected_->actionTaget_DoubleClick = xListSelected_->actionTaget_Enger = self;
    addSubview(xListSource_);
    addSubview(xListSelected_);
    const std::pair<platform::Button*, const char*> actions[] = {
        {btnSelect_.get(), "doSelect"},     {btnSelectAll_.get(), "doSelectAll"},
        {btnDelete_.get(), "doDelete"},     {btnDeleteAll_.get(), "doDeleteAll"},
        {btnTop_.get(), "doAdjustOrder:"},  {btnUp_.get(), "doAdjustOrder:"},
        {btnDown_.get(), "doAdjustOrder:"}, {btnBottom_.get(), "doAdjustOrder:"}};
    for (const auto& [button, action] : actions) {
        button->setTarget(self);
        button->setAction(action);
    }
    for (const auto& b :
         {btnSelect_, btnSelectAll_, btnDelete_, btnDeleteAll_, btnTop_, btnUp_, btnDown_, btnBottom_})
        addSubview(b);
}

void XSelectView::viewDidMoveToSuperview() {
    XView::viewDidMoveToSuperview();
    ensureParts();
}

platform::Button* XSelectView::button(const std::string& title) const {
    for (const auto& b :
         {btnSelect_, btnSelectAll_, btnDelete_, btnDeleteAll_, btnTop_, btnUp_, btnDown_, btnBottom_})
        if (b->title() == title) return b.get();
    return nullptr;
}

void XSelectView::initSql() {
    ensureParts();
    xListSource_->initSql();
    // Comes after the list's own initSql because the commit is made on the list's query 0.
    setSourceSDB(kSourceSQL);
}

void XSelectView::setSourceSDB(const std::string& text) {
    data::ZEQueryModel(xListSource_->getQueryWithIndex(0)).commit(std::optional<std::string>(text));
}

// Unlike setSourceSDB this commits nothing; the statement is only stored for a later querySQL.
void XSelectView::setStringSQL(const std::string& text) {
    xListSource_->mainQuery().setStatement(text);
}

void XSelectView::querySQL() {
    xListSource_->querySQL();
}

void XSelectView::destroy() {
    xListSource_->destroy();
}

void XSelectView::setSelectedListDataPacket(const std::shared_ptr<connection::ZHFCTableBasePacket>& table) {
    if (!table) return;
    ensureParts();
    // A null row array with count 0 asks for the whole table, as in doSelectAll.
    xListSelected_->takeKeyRowsFrom(*table, nullptr, 0);
}

std::shared_ptr<connection::ZHFCTableBasePacket> XSelectView::getSelectedListDataPacket() {
    return xListSelected_->getListTablePacket();
}

void XSelectView::doSelect() {
    auto table = xListSource_->getListTablePacket();
    if (!table) return;
    const std::vector<int64_t> rows = xListSource_->getSelectedRows();
    // The row numbers count in the source table, so that table goes along with them. The rows are
    // taken first, so that the marks and the cursor have something to find in the right list.
    xListSelected_->takeKeyRowsFrom(*table, rows.data(), static_cast<int64_t>(rows.size()));
    xListSelected_->setMultiSelectedFlags(*table, rows.data(), static_cast<int64_t>(rows.size()));
    xListSelected_->setCursorToKey(xListSource_->getCursorRowKeyDataPointer());
}

void XSelectView::doSelectAll() {
    auto table = xListSource_->getListTablePacket();
    if (!table) return;
    xListSelected_->takeKeyRowsFrom(*table, nullptr, 0);
}

void XSelectView::doDelete() {
    auto table = xListSelected_->getTablePacket();
    if (!table) return;
    const std::vector<int64_t> rows = xListSelected_->getSelectedRows();
    // Marks and cursor are passed on before the deletion: the row numbers refer to the right
    // list's table, which deleteSelectedRows changes.
    xListSource_->setMultiSelectedFlags(*table, rows.data(), static_cast<int64_t>(rows.size()));
    xListSource_->setCursorToKey(xListSelected_->getCursorRowKeyDataPointer());
    xListSelected_->deleteSelectedRows();
}

// Leaves the marks and the cursor of the left list alone, unlike doDelete.
void XSelectView::doDeleteAll() {
    xListSelected_->deleteAllRows();
}

// Positive values go with the up and top buttons, negative ones with down and bottom; a size of 2
// belongs to the two end buttons. Another sender changes nothing.
void XSelectView::doAdjustOrder(const platform::Object* sender) {
    if (sender == btnUp_.get())
        xListSelected_->moveSelectedRows(1);
    else if (sender == btnTop_.get())
        xListSelected_->moveSelectedRows(2);
    else if (sender == btnDown_.get())
        xListSelected_->moveSelectedRows(-1);
    else if (sender == btnBottom_.get())
        xListSelected_->moveSelectedRows(-2);
}

void XSelectView::setFrame(const Rect& frame) {
    XView::setFrame(frame);
    const double W = frame.width(), H = frame.height();
    // For a 600 by 400 view L is 284 - 22 = 262 and M is 20 + 189 = 209, the middle of the lists.
    // The lists then span x 2 to 264 and 308 to 570, the transfer buttons 270 to 300 and the order
    // buttons 576 to 598. L reaches zero at a width of 76, so the view must be wider than that.
    const double L = (W - 32) / 2 - 22, M = 20 + (H - 22) / 2;
    xListSource_->setFrame(Rect(2, 20, L, H - 22));
    xListSelected_->setFrame(Rect(2 + L + 44, 20, L, H - 22));
    const double mx = 2 + L + 6;
    btnSelect_->setFrame(Rect(mx, M - 56, 30, 28));
    btnSelectAll_->setFrame(Rect(mx, M - 28, 30, 28));
    btnDelete_->setFrame(Rect(mx, M + 4, 30, 28));
    btnDeleteAll_->setFrame(Rect(mx, M + 32, 30, 28));
    const double ox = 2 + L + 44 + L + 6;
    // The four order buttons step by 40 with a height of 36, which leaves 4 between neighbours.
    btnTop_->setFrame(Rect(ox, M - 88, 22, 36));
    btnUp_->setFrame(Rect(ox, M - 48, 22, 36));
    btnDown_->setFrame(Rect(ox, M - 8, 22, 36));
    btnBottom_->setFrame(Rect(ox, M + 32, 22, 36));
}

void XSelectView::drawRect(const Rect& dirtyRect) {
    XView::drawRect(dirtyRect);
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    platform::TextAttributes attrs;
    attrs.font = platform::Font::fontWithName("Helvetica Neue", 14);
    for (const auto& [list, caption] :
         {std::pair{xListSource_.get(), "可选项目"}, std::pair{xListSelected_.get(), "已选项目"}}) {
        // The caption sits in the 20 points setFrame keeps free: a list at y 20 gets its text from
        // y 0 to 18. Reading the list's frame keeps both together when the layout changes.
        const Rect f = list->frame();
        platform::AttributedString(caption, attrs)
            .drawInRect(*ctx, Rect(f.x() + 4, f.y() - 20, f.width(), 18));
    }
}

}  // namespace xviews
