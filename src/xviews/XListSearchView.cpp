/*
 * Joins a data list, a text field and two buttons into one chooser and passes the picked row back
 * to the view that opened it. The parts are attached on first use rather than in the constructor,
 * because the actions need a shared pointer to this view; initSql, setStringSQL and setFrame each
 * see to that. The buttons, a double click and Enter arrive at doOK or doCancel by selector name.
 * The popover flag gates both, so nothing is delivered or closed while it is false.
 */
#include "xviews/XListSearchView.h"

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "xbase/XShellServices.h"
#include "xviews/XListView.h"

namespace xviews {

using platform::Rect;

HX_CLASS(XListSearchView) {
    c.declare({
        method("doOK", [](XListSearchView& v) { v.doOK(); }),
        method("doCancel", [](XListSearchView& v) { v.doCancel(); }),
        property("popover", &XListSearchView::popover),
    });
}

XListSearchView::XListSearchView()
    : list_(std::make_shared<XListView>()),
      field_(std::make_shared<platform::TextField>()),
      ok_(std::make_shared<platform::Button>(Rect(), "确认")),
      cancel_(std::make_shared<platform::Button>(Rect(), "取消")) {}

void XListSearchView::ensureParts() {
    // The list's superview serves as the done mark, so repeated calls attach nothing twice.
    if (list_->superview().get() == this) return;
    auto self = shared_from_this();
    list_->action_DoubleClick = list_->action_Enter = "doOK";
    list_->actionTaget_DoubleClick = list_->actionTaget_Enger = self;
    // The buttons act on this view.
    ok_->setAction("doOK");
    cancel_->setAction("doCancel");
    ok_->setTarget(self);
    cancel_->setTarget(self);
    addSubview(list_);
    addSubview(field_);
    addSubview(ok_);
    addSubview(cancel_);
}

void XListSearchView::initSql() {
    ensureParts();
    list_->initSql();
}

void XListSearchView::setStringSQL(const Text& text) {
    ensureParts();
    list_->mainQuery().setStatement(text);
    list_->querySQL();
}

void XListSearchView::querySQL() { list_->querySQL(); }

void XListSearchView::setFrame(const Rect& frame) {
    XView::setFrame(frame);
    // A frame set before a shared pointer owns the view is only stored, since ensureParts would
    // throw on shared_from_this.
    if (weak_from_this().expired()) return;
    ensureParts();
    const Rect b = bounds();
    // With bounds 400 wide from x 0, OK starts at 340, cancel at 280, and the field spans 4 to
    // 272.
    ok_->setFrame(Rect(b.x() + b.width() - 60, b.y() + 4, 54, 22));
    cancel_->setFrame(Rect(b.x() + b.width() - 120, b.y() + 4, 54, 22));
    field_->setFrame(Rect(4, b.y() + 4, b.x() + b.width() - 132, 22));
    list_->setFrame(Rect(4, 28, b.width() - 8, b.height() - 32));
}

void XListSearchView::closePopover() {
    popover = false;
    if (auto* shell = xbase::XShellServices::instance()) shell->closeSharedPopover();
}

void XListSearchView::doOK() {
    Text value = list_->getCursorRowDataStringAtColumn(0);
    Text keyField = list_->getKeyFieldName();
    Text key = keyField ? list_->getCursorRowDataStringAtFieldName(*keyField) : std::nullopt;
    // For a tree row the full path replaces the plain key, and "_path" replaces the key field's
    // name, so the two stay matched.
    if (Text path = list_->getCursorRowTreePath(key)) {
        key = path;
        keyField = "_path";
    }
    if (!popover) return;
    auto opener = actionView.lock();
    if (auto* delegate = dynamic_cast<xbase::XSQLDataDelegate*>(opener.get()))
        delegate->doPopoverSetSelectedDataString(value, key, keyField);
    closePopover();
}

void XListSearchView::doCancel() {
    if (popover) closePopover();
}

void XListSearchView::destroy() {
    list_->destroy();
    XView::destroy();
}

}  // namespace xviews
