/*
 * Carries events from a sending object to views, selectors and scripts. Action elements of a page
 * are turned into data records, each wrapped with its owner and filed in a table under an event
 * name. Sending an event walks that event's list in order: a record either performs itself against
 * its owner, or, if it is a command with a group, waits in a batch that is handed to one receiver
 * at once. Receivers are found by name at the time of sending, starting from the owner's view
 * tree. A second table holds the rules that say which incoming actions are allowed.
 */
#include "widgets/ZEAction.h"

#include <fmt/format.h>

#include <cstdio>

#include "platform/foundation/XMLElement.h"
#include "platform/ui/View.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEViewExtensions.h"

namespace widgets {

namespace {

// The function object is allocated once and never freed, so a line written while other statics are
// being destroyed still finds it.
std::function<void(const std::string&)>& consoleSink() {
    static auto* sink = new std::function<void(const std::string&)>;
    return *sink;
}

std::string orNull(const std::optional<std::string>& text) { return text.value_or("(null)"); }

}  // namespace

void actionConsoleLine(const std::string& line) {
    if (consoleSink())
        consoleSink()(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

// An empty function is a valid argument: actionConsoleLine tests the sink on each line and goes
// back to stderr.
void setActionConsoleSink(std::function<void(const std::string&)> sink) { consoleSink() = std::move(sink); }

// Gives null for a missing or empty name and for an object that is null or not a view, so callers
// need just one test.
std::shared_ptr<platform::View> findTarget(const std::optional<std::string>& name, platform::Object* object) {
    auto* view = dynamic_cast<platform::View*>(object);
    if (!name || name->empty() || !view) return nullptr;
    return viewWithNameFromRoot(*view, *name);
}

// One element can yield up to three records, always in the order selector, command, script. All of
// them go under the same event, so they are later performed in that order.
void addConnectionActions(const std::shared_ptr<platform::Object>& object, const platform::XMLElement& connections) {
    auto* sender = dynamic_cast<ZESendActionsDelegate*>(object.get());
    for (const platform::XMLElement& element : connections.children("action")) {
        std::string event = element.attribute("event");
        if (event.empty()) event = "default";
        std::vector<ActionDataRef> records;
        if (std::string selector = element.attribute("selector"); !selector.empty()) {
            auto ta = std::make_shared<ZEActionTAData>();
            ta->targetName = element.attribute("target");
            ta->actionName = selector;
            records.push_back(ta);
        }
        // The akey attribute only has to be present, while value and receivers must also have
        // text; a command with an empty value is therefore never made from a page.
        if (element.hasAttribute("akey") && !element.attribute("value").empty() &&
            !element.attribute("receivers").empty()) {
            auto cmd = std::make_shared<ZEActionCMDData>();
            cmd->key = element.attribute("akey");
            cmd->value = element.attribute("value");
            cmd->receivers = element.attribute("receivers");
            if (std::string group = element.attribute("group"); !group.empty()) cmd->group = group;
            records.push_back(cmd);
        }
        if (std::string script = element.attribute("script"); !script.empty()) {
            auto sd = std::make_shared<ZEActionScriptData>();
            sd->script = script;
            records.push_back(sd);
        }
        for (auto& record : records) {
            // An object that cannot send actions drops its records, with one console line for
            // each.
            if (sender)
                sender->addSenderAction(ZEActionObject::make(object, record), event);
            else
                actionConsoleLine(fmt::format("object上没找到对应的action处理接口 @{}", __func__));
        }
    }
}

// ---- records

void ZEActionCMDData::performAction(platform::Object* owner) {
    actionConsoleLine(fmt::format("action key:{} value: {} receivers:{} group:{} @{}", key, value, receivers,
                                  orNull(group), __func__));
    auto* view = dynamic_cast<platform::View*>(owner);
    if (!view) return;
    // Needs this record to be owned by a shared_ptr, as those built by addConnectionActions are;
    // on a record created any other way the call throws.
    auto self = shared_from_this();
    size_t start = 0;
    // Splits at commas without trimming. With "a,,b" the names are "a", "" and "b", and the empty
    // one is skipped. The <= lets a trailing comma or an empty text yield one last empty name,
    // after which start lies past the end and the loop stops.
    while (start <= receivers.size()) {
        size_t comma = receivers.find(',', start);
        if (comma == std::string::npos) comma = receivers.size();
        std::string name = receivers.substr(start, comma - start);
        start = comma + 1;
        if (name.empty()) continue;
        auto receiver = viewWithNameFromRoot(*view, name);
        if (!receiver) continue;
        if (auto* r = dynamic_cast<ZEReceiveActionsDelegate*>(receiver.get())) {
            // A receiver that answers true ends the whole list, so later names are not tried. On
            // false the same view still gets the value as a property below, and the loop goes on.
            if (r->receiveAction(self, kActionKeyValue)) {
                actionConsoleLine(fmt::format("success...@{}", __func__));
                return;
            }
        } else {
            actionConsoleLine(fmt::format("对象没有实现ZEReceiveActionsDelegate @{}", __func__));
        }
        if (auto* w = dynamic_cast<ZEUIView*>(receiver.get())) {
            setPropertyValue(*w, Value(value), key);
            actionConsoleLine(fmt::format("{}.{} = {} @{}", orNull(w->name()), key, value, __func__));
        }
    }
}

// Receivers and group are left out of the comparison: a rule for key "k" and value "1" matches
// that pair wherever it is sent, but not "k" with "2".
bool ZEActionCMDData::isSameKindToAction(const ZEActionData* other) const {
    auto* o = dynamic_cast<const ZEActionCMDData*>(other);
    return o && o->key == key && o->value == value;
}

// Delivers a batch in one call. Records of other kinds are filtered out first, and unlike a single
// command there is no fallback to setting a property when the receiver declines.
void ZEActionCMDData::performActions(const std::vector<ActionDataRef>& records, platform::View* target) {
    auto* receiver = dynamic_cast<ZEReceiveActionsDelegate*>(target);
    if (records.empty() || !receiver) return;
    std::vector<ActionDataRef> kept;
    for (const auto& r : records)
        if (dynamic_cast<const ZEActionCMDData*>(r.get())) kept.push_back(r);
    if (!kept.empty()) receiver->receiveActions(kept, kActionKeyValue);
}

void ZEActionTAData::performAction(platform::Object* owner) {
    actionConsoleLine(fmt::format("action Target:{} Action: {} @{}", targetName, actionName, __func__));
    // The names are resolved on the first performance only. The flag is cleared before the lookup,
    // so a lookup that finds nothing is not repeated.
    if (needLoadData) {
        needLoadData = false;
        auto* view = dynamic_cast<platform::View*>(owner);
        if (view && !targetName.empty() && !actionName.empty()) {
            target = viewWithNameFromRoot(*view, targetName);
            action = actionName;
        }
    }
    // The target is held weakly; locking it keeps it alive through the call, and a target that has
    // gone makes this a no-op.
    auto held = target.lock();
    if (!held || !action || !held->respondsToSelector(*action)) return;
    platform::Value arg(held);
    held->performSelector(*action, std::span<const platform::Value>(&arg, 1));
}

// Any two selector records count as the same kind, whatever their target and action names.
bool ZEActionTAData::isSameKindToAction(const ZEActionData* other) const {
    return dynamic_cast<const ZEActionTAData*>(other) != nullptr;
}

void ZEActionScriptData::performAction(platform::Object* owner) {
    actionConsoleLine(fmt::format("action script:{} @{}", script, __func__));
    if (auto* w = dynamic_cast<ZEUIView*>(owner); w && !script.empty()) w->executeScript(script);
}

// ---- the table

void ZEAction::addSenderAction(const ActionRef& action, const std::optional<std::string>& event) {
    if (!send_) send_ = std::make_unique<std::map<std::string, std::vector<ActionRef>>>();
    std::string name = event && !event->empty() ? *event : "default";
    (*send_)[name].push_back(action);
}

void ZEAction::removeSenderAction(const ActionRef& action, const std::optional<std::string>& event) {
    if (!send_) return;
    auto it = send_->find(event.value_or("default"));
    if (it == send_->end()) return;
    // The event keeps its entry even when its list becomes empty, so sending it afterwards does
    // nothing and logs nothing.
    std::erase(it->second, action);
}

size_t ZEAction::senderCount(const std::string& event) const {
    if (!send_) return 0;
    auto it = send_->find(event);
    return it == send_->end() ? 0 : it->second.size();
}

void ZEAction::sendActionForEvent(const std::optional<std::string>& event) {
    if (!send_) return;
    std::string name = event.value_or("default");
    auto it = send_->find(name);
    if (it == send_->end()) {
        actionConsoleLine(fmt::format("没有找到对应的action: {}", name));
        return;
    }
    // A performed action may change the table (a script adds actions): walk a copy.
    const std::vector<ActionRef> actions = it->second;

    // State of the open group: its name, its one receiver and the records collected so far. A null
    // groupTarget means that no group is open.
    std::string groupName;
    std::shared_ptr<platform::View> groupTarget;
    std::vector<ActionDataRef> batch;
    auto closeGroup = [&] {
        if (groupTarget && !batch.empty()) ZEActionCMDData::performActions(batch, groupTarget.get());
        batch.clear();
        groupName.clear();
        groupTarget.reset();
    };

    for (const ActionRef& a : actions) {
        if (!a || !a->actionData) continue;
        // The owner may be gone by now. A null owner finds no views and runs no script, though a
        // selector record whose target was resolved earlier can still fire.
        auto owner = a->owner.lock();
        auto* cmd = dynamic_cast<ZEActionCMDData*>(a->actionData.get());
        bool grouped = a->actionType == kActionKeyValue && cmd && cmd->group && !cmd->group->empty();
        if (a->actionType == kActionTargetSelector || a->actionType == kActionScript ||
            (a->actionType == kActionKeyValue && !grouped)) {
            // Delivers the open batch before an ungrouped action runs, which keeps the listed
            // order. For A and B in group g, then a script, then C in g, the receiver gets [A, B],
            // the script runs, and C goes out in a batch of its own.
            closeGroup();
            a->actionData->performAction(owner.get());
        } else if (grouped) {
            auto target = findTarget(cmd->receivers, owner.get());
            if (!target) continue;
            if (!groupTarget) {
                groupName = *cmd->group;
                groupTarget = target;
                batch.push_back(a->actionData);
            } else if (groupName == *cmd->group) {
                if (target == groupTarget) batch.push_back(a->actionData);
            } else {
                closeGroup();
                groupName = *cmd->group;
                groupTarget = target;
                batch.push_back(a->actionData);
            }
        }
    }
    // The last group has no following action to close it.
    closeGroup();
}

void ZEAction::registerReceiveAction(const ActionRef& action) {
    if (!rules_) rules_ = std::make_unique<std::vector<ActionRef>>();
    for (const auto& r : *rules_)
        if (r == action) return;
    rules_->push_back(action);
}

// Without rules everything is refused. A rule matches when its type equals kind and its own record
// accepts the other as the same kind.
bool ZEAction::allowReceivedAction(const ActionDataRef& record, int64_t kind) {
    if (!record || !rules_) return false;
    for (const auto& r : *rules_)
        if (r && r->actionType == kind && r->actionData && r->actionData->isSameKindToAction(record.get()))
            return true;
    return false;
}

bool ZEAction::allowReceivedAction(const ActionRef& action) {
    if (!action || !rules_) return false;
    return allowReceivedAction(action->actionData, action->actionType);
}

// False means not handled, which lets ZEActionCMDData::performAction go on to set the property on
// the receiver.
bool ZEAction::receiveAction(const ActionDataRef&, int64_t) {
    actionConsoleLine(__func__);
    return false;
}

bool ZEAction::receiveActions(const std::vector<ActionDataRef>& records, int64_t) {
    actionConsoleLine(fmt::format("{}, {}", __func__, records.size()));
    return false;
}

}  // namespace widgets
