// ZEUIView: page actions go through the widget's own table.
#include "widgets/ZEUIView.h"

namespace widgets {

// The table sits in an optional inside the widget, and reaching through an empty optional is
// undefined, so this and the other forwarders test it before the call. A new forwarder needs the
// same test.
void ZEUIView::addSenderAction(const ActionRef& action, const std::optional<std::string>& event) {
    if (actions_) actions_->addSenderAction(action, event);
}

void ZEUIView::removeSenderAction(const ActionRef& action, const std::optional<std::string>& event) {
    if (actions_) actions_->removeSenderAction(action, event);
}

void ZEUIView::sendActionForEvent(const std::optional<std::string>& event) {
    if (actions_) actions_->sendActionForEvent(event);
}

void ZEUIView::registerReceiveAction(const ActionRef& action) {
    if (actions_) actions_->registerReceiveAction(action);
}

// A missing table turns into false without the call being evaluated; with a table the answer is
// the table's own. To a caller, no table and a refused action look alike.
bool ZEUIView::allowReceivedAction(const ActionDataRef& record, int64_t kind) {
    return actions_ && actions_->allowReceivedAction(record, kind);
}

bool ZEUIView::allowReceivedAction(const ActionRef& action) { return actions_ && actions_->allowReceivedAction(action); }

bool ZEUIView::receiveAction(const ActionRef& action) { return actions_ && actions_->receiveAction(action); }

bool ZEUIView::receiveAction(const ActionDataRef& record, int64_t kind) {
    return actions_ && actions_->receiveAction(record, kind);
}

bool ZEUIView::receiveActions(const std::vector<ActionDataRef>& records, int64_t kind) {
    return actions_ && actions_->receiveActions(records, kind);
}

}  // namespace widgets
