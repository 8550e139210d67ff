#include "xbase/XDockHost.h"

#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "connect/SDBQueryEngineHost.h"
#include "xbase/XActionPacket.h"
#include "xbase/XSQLDataDelegate.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace xbase {

namespace {

// Calls `deliver` with each listed query-bound view other than the sender, in list order. The list is
// walked on a copy: a receiver may change the panel.
template <class Deliver>
void forEachOtherView(const XDockHost::ObjectsTree* tree, const platform::Object* sender, Deliver deliver) {
    if (!tree) return;
    const XDockHost::ObjectsTree entries = *tree;
    for (const auto& entry : entries) {
        if (!entry || !entry->objectPacket) continue;
        auto object = entry->objectPacket->object();
        if (!object || object.get() == sender) continue;
        if (auto* view = dynamic_cast<XSQLDataDelegate*>(object.get())) deliver(*view, *entry->objectPacket);
    }
}

}  // namespace

int64_t XDockHost::doXAction(const std::shared_ptr<XActionPacket>& action, const platform::Object* sender) {
    if (!action || !action->receiveObjects) return 0;
    forEachOtherView(arrayObjectsTree(), sender, [&](XSQLDataDelegate& view, const ZEUIDesignObjectPacket&) {
        if (action->getReceiveObjectForKey(view.getObjectID())) view.receiveXAction(action);
    });
    return 0;
}

bool XDockHost::doZEUIAction(const std::shared_ptr<ZEUICommandPacket>& command,
                             const platform::Object* sender) {
    if (!command) return false;
    const auto& name = command->stringObject;
    forEachOtherView(arrayObjectsTree(), sender,
                     [&](XSQLDataDelegate& view, const ZEUIDesignObjectPacket& object) {
                         if (!name || name->empty() || name == object.stringObjectName)
                             view.doCommand(command);
                     });
    return false;
}

void XDockHost::doTimerRefresh() {
    forEachOtherView(arrayObjectsTree(), nullptr,
                     [](XSQLDataDelegate& view, const ZEUIDesignObjectPacket&) { view.doTimerRefresh(); });
}

int64_t XDockHost::createQuery(const std::string& name, const std::string& remark, const std::string& action,
                               const std::shared_ptr<platform::Object>& target) {
    auto engine = engine_.lock();
    if (!engine) {
        SDBQueryEngineHost* host = SDBQueryEngineHost::instance();
        if (!host) return -1;
        engine = host->createQueryEngine(name, remark);
        if (!engine) return -1;
        engine_ = engine;
    }
    return engine->createQuery(name, remark, action, target);
}

std::shared_ptr<SDBQueryDataPacket> XDockHost::getQueryWithName(const std::string& name) const {
    auto engine = engine_.lock();
    return engine ? engine->getQueryWithName(name) : nullptr;
}

std::shared_ptr<SDBQueryDataPacket> XDockHost::getQueryWithIndex(int64_t index) const {
    auto engine = engine_.lock();
    if (!engine || index < INT32_MIN || index > INT32_MAX) return nullptr;
    return engine->getQueryWithIndex(static_cast<int32_t>(index));
}

int64_t XDockHost::removeQuery(const std::shared_ptr<SDBQueryDataPacket>& query) {
    auto engine = engine_.lock();
    return engine && query && engine->removeQuery(query.get()) ? 1 : 0;
}

}  // namespace xbase
