#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object/Object.h"

namespace platform {
class View;
class XMLElement;
}

namespace widgets {

// Page actions: widgets of a page talk to each other without scripts. A widget owns one ZEAction
// table; the page loader registers the actions of its "connections" element there.

// Kind codes; the receiving interface carries them.
inline constexpr int64_t kActionKeyValue = 1;
inline constexpr int64_t kActionTargetSelector = 2;
inline constexpr int64_t kActionScript = 3;

// Trace lines of the action code go to the console, not to the application log. Tests catch them.
void actionConsoleLine(const std::string& line);
void setActionConsoleSink(std::function<void(const std::string&)> sink);

// One action's data (ZEActionDataDelegate).
class ZEActionData : public std::enable_shared_from_this<ZEActionData> {
  public:
    virtual ~ZEActionData() = default;
    virtual int64_t kind() const = 0;
    virtual void performAction(platform::Object* owner) = 0;
    virtual bool isSameKindToAction(const ZEActionData* other) const = 0;
};

// Sets key = value on the receiver widgets, or on one receiver as a batch when grouped.
class ZEActionCMDData : public ZEActionData {
  public:
    std::string key, value, receivers;
    std::optional<std::string> group;

    int64_t kind() const override { return kActionKeyValue; }
    void performAction(platform::Object* owner) override;
    bool isSameKindToAction(const ZEActionData* other) const override;
    // Delivers the key/value records of a group to their receiver in one call.
    static void performActions(const std::vector<std::shared_ptr<ZEActionData>>& records,
                               platform::View* target);
};

// Calls an operation of a target widget, both named; the names resolve at the first performance.
class ZEActionTAData : public ZEActionData {
  public:
    std::string targetName, actionName;
    std::weak_ptr<platform::Object> target;
    std::optional<std::string> action;
    bool needLoadData = true;

    int64_t kind() const override { return kActionTargetSelector; }
    void performAction(platform::Object* owner) override;
    bool isSameKindToAction(const ZEActionData* other) const override;
};

// Runs a script in the owner's page.
class ZEActionScriptData : public ZEActionData {
  public:
    std::string script;

    int64_t kind() const override { return kActionScript; }
    void performAction(platform::Object* owner) override;
    bool isSameKindToAction(const ZEActionData*) const override { return true; }
};

// One registered action. The owner is held weakly: it owns the table that holds this object.
struct ZEActionObject {
    std::weak_ptr<platform::Object> owner;
    int64_t actionType = 0;
    std::shared_ptr<ZEActionData> actionData;

    static std::shared_ptr<ZEActionObject> make(const std::shared_ptr<platform::Object>& owner,
                                                std::shared_ptr<ZEActionData> data) {
        auto o = std::make_shared<ZEActionObject>();
        o->owner = owner;
        o->actionType = data ? data->kind() : 0;
        o->actionData = std::move(data);
        return o;
    }
};

using ActionRef = std::shared_ptr<ZEActionObject>;
using ActionDataRef = std::shared_ptr<ZEActionData>;

// The sending interface. An event name that is missing means "default".
class ZESendActionsDelegate {
  public:
    virtual ~ZESendActionsDelegate() = default;
    virtual void addSenderAction(const ActionRef& action, const std::optional<std::string>& event) = 0;
    virtual void removeSenderAction(const ActionRef& action, const std::optional<std::string>& event) = 0;
    virtual void sendActionForEvent(const std::optional<std::string>& event) = 0;
};

// The receiving interface.
class ZEReceiveActionsDelegate {
  public:
    virtual ~ZEReceiveActionsDelegate() = default;
    virtual void registerReceiveAction(const ActionRef& action) = 0;
    virtual bool allowReceivedAction(const ActionDataRef& record, int64_t kind) = 0;
    virtual bool allowReceivedAction(const ActionRef& action) = 0;
    virtual bool receiveAction(const ActionRef& action) = 0;
    virtual bool receiveAction(const ActionDataRef& record, int64_t kind) = 0;
    virtual bool receiveActions(const std::vector<ActionDataRef>& records, int64_t kind) = 0;
};

// A widget's action table: actions to send per event name, and the rules of what it receives.
class ZEAction : public ZESendActionsDelegate, public ZEReceiveActionsDelegate {
  public:
    void addSenderAction(const ActionRef& action, const std::optional<std::string>& event) override;
    void removeSenderAction(const ActionRef& action, const std::optional<std::string>& event) override;
    void sendActionForEvent(const std::optional<std::string>& event) override;

    void registerReceiveAction(const ActionRef& action) override;
    bool allowReceivedAction(const ActionDataRef& record, int64_t kind) override;
    bool allowReceivedAction(const ActionRef& action) override;
    bool receiveAction(const ActionRef&) override { return false; }
    bool receiveAction(const ActionDataRef& record, int64_t kind) override;
    bool receiveActions(const std::vector<ActionDataRef>& records, int64_t kind) override;

    size_t senderCount(const std::string& event) const;

  private:
    // Both made on first use: a table that never had an action stays silent.
    std::unique_ptr<std::map<std::string, std::vector<ActionRef>>> send_;
    std::unique_ptr<std::vector<ActionRef>> rules_;
};

// Registers the actions of a page's "connections" element on the object, each "action" element's in
// the order target/selector, key/value, script.
void addConnectionActions(const std::shared_ptr<platform::Object>& object, const platform::XMLElement& connections);

// The widget of that name seen from the object's root; none for an empty name or a non-view.
std::shared_ptr<platform::View> findTarget(const std::optional<std::string>& name, platform::Object* object);

}  // namespace widgets
