#include "xbase/XDockHost.h"

#include <algorithm>
#include <string_view>

#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "connect/SDBQueryEngineHost.h"
#include "page/ZEUIPage.h"
#include "xbase/XActionPacket.h"
#include "xbase/XSQLDataDelegate.h"
#include "xbase/XView.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace xbase {

namespace {

// Holds the request gate of each receiver's page closed while a send or command is delivered, so that
// the re-sent queries of a page reach the server in one group commit at the end, not one each.
class PageBatch {
  public:
    PageBatch() = default;
    PageBatch(const PageBatch&) = delete;
    PageBatch& operator=(const PageBatch&) = delete;
    ~PageBatch() {
        for (const auto& page : closed_) page->CommitPageGroupRequest();
    }
    void hold(XSQLDataDelegate& receiver) {
        auto page = receiver.ownerPage();
        // A page already closed is someone else's batch (or not showing): left to it.
        if (!page || !page->isAllowRequest()) return;
        page->setIsAllowRequest(false);
        closed_.push_back(std::move(page));
    }

  private:
    std::vector<std::shared_ptr<page::ZEUIPage>> closed_;
};

// Calls `deliver` with each listed query-bound view other than the sender, in list order. The list is
// walked on a copy: a receiver may change the panel.
template <class Deliver>
void forEachOtherView(const XDockHost::ObjectsTree* tree, const platform::Object* sender, Deliver deliver) {
    if (!tree) return;
    const XDockHost::ObjectsTree entries = *tree;
    for (const auto& entry : entries) {
        if (!entry || !entry->objectPacket) continue;
        XSQLDataDelegate* view = nullptr;
        auto object = entry->objectPacket->liveObject(view);
        if (!object || object.get() == sender || !view) continue;
        deliver(*view, *entry->objectPacket);
    }
}

}  // namespace

int64_t XDockHost::doXAction(const std::shared_ptr<XActionPacket>& action, const platform::Object* sender) {
    if (!action || !action->receiveObjects) return 0;
    // Receivers are matched by their design object's identifier, which a rename in the designer leaves
    // as it is (the name the view answers with would lose a renamed receiver). A listed record is its
    // own match, found by address; identifiers are sorted only when a record is not listed itself.
    std::vector<const ZEUIDesignObjectPacket*> records;
    records.reserve(action->receiveObjects->size());
    for (const auto& entry : *action->receiveObjects)
        if (entry && entry->objectPacket && entry->objectPacket->stringObjectID)
            records.push_back(entry->objectPacket.get());
    std::sort(records.begin(), records.end());
    std::vector<std::string_view> linked;
    bool linkedSorted = false;
    auto isLinked = [&](const ZEUIDesignObjectPacket& object) {
        if (!object.stringObjectID) return false;
        if (std::binary_search(records.begin(), records.end(), &object)) return true;
        if (!linkedSorted) {
            linked.reserve(records.size());
            for (const auto* record : records) linked.push_back(*record->stringObjectID);
            std::sort(linked.begin(), linked.end());
            linkedSorted = true;
        }
        return std::binary_search(linked.begin(), linked.end(), std::string_view(*object.stringObjectID));
    };
    PageBatch batch;
    forEachOtherView(arrayObjectsTree(), sender,
                     [&](XSQLDataDelegate& view, const ZEUIDesignObjectPacket& object) {
                         if (!isLinked(object)) return;
                         batch.hold(view);
                         view.receiveXAction(action);
                     });
    return 0;
}

bool XDockHost::doZEUIAction(const std::shared_ptr<ZEUICommandPacket>& command,
                             const platform::Object* sender) {
    if (!command) return false;
    const auto& name = command->stringObject;
    PageBatch batch;
    forEachOtherView(arrayObjectsTree(), sender,
                     [&](XSQLDataDelegate& view, const ZEUIDesignObjectPacket& object) {
                         if (!name || name->empty() || name == object.stringObjectName) {
                             batch.hold(view);
                             view.doCommand(command);
                         }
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
