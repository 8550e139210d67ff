#include "xbase/XDockHost.h"

#include <algorithm>
#include <deque>
#include <string_view>

#include "connect/SDBQueryEngine.h"
#include "connect/SDBQueryEngineHost.h"
#include "page/ZEUIPage.h"
#include "platform/ui/View.h"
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
    // Receivers side by side in one container share its page: the page is looked up once for them.
    // The object must stay alive while the batch is open.
    void hold(XSQLDataDelegate& receiver, const ZEUIDesignObjectPacket& object) {
        if (last_ && object.sharesSuperView(*last_)) return;
        last_ = &object;
        // Closed already (mostly by this batch): nothing to hold, and no reference taken to see it.
        if (auto* known = receiver.ownerPageInPlace(); known && !known->isAllowRequest()) return;
        auto page = receiver.ownerPage();
        // A page already closed is someone else's batch (or not showing): left to it.
        if (!page || !page->isAllowRequest()) return;
        page->setIsAllowRequest(false);
        closed_.push_back(std::move(page));
    }

  private:
    std::vector<std::shared_ptr<page::ZEUIPage>> closed_;
    const ZEUIDesignObjectPacket* last_ = nullptr;
};

// The deliveries of the x-actions routed now, from the outermost routing to its return: a view whose
// answer sends an x-action that comes back to it does not get the same action a second time, so two
// views that answer each other's actions stop after one delivery each.
struct Delivery {
    const XActionPacket* action;
    const platform::Object* view;
};

// The deliveries of the running cascade, an open-addressed set: a send reaches every receiver, so a
// list scanned per delivery would cost the square of the receivers.
class DeliveredSet {
  public:
    // False when the pair is in the set already; adds it otherwise.
    bool insert(const XActionPacket* action, const platform::Object* view) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        for (size_t i = slotOf(action, view);; i = (i + 1) & (slots_.size() - 1)) {
            Delivery& slot = slots_[i];
            if (!slot.action) {
                slot = {action, view};
                ++count_;
                return true;
            }
            if (slot.action == action && slot.view == view) return false;
        }
    }
    void clear() {
        if (count_ == 0) return;
        std::fill(slots_.begin(), slots_.end(), Delivery{nullptr, nullptr});
        count_ = 0;
    }

  private:
    size_t slotOf(const XActionPacket* action, const platform::Object* view) const {
        const uint64_t h = (reinterpret_cast<uintptr_t>(action) * 0x9E3779B97F4A7C15ull) ^
                           (reinterpret_cast<uintptr_t>(view) * 0xC2B2AE3D27D4EB4Full);
        return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
    }
    void grow() {
        std::vector<Delivery> old(std::max<size_t>(64, slots_.size() * 2), Delivery{nullptr, nullptr});
        old.swap(slots_);
        count_ = 0;
        for (const Delivery& d : old)
            if (d.action) insert(d.action, d.view);
    }

    std::vector<Delivery> slots_;
    size_t count_ = 0;
};
DeliveredSet gDelivered;
int gRoutingDepth = 0;
// Trees replaced, or left by a host that went, while a delivery ran; freed when the outermost ends.
std::vector<std::shared_ptr<const XDockHost::ObjectsTree>> gRetired;

// Working lists of the routing at each depth of a cascade, kept for their capacity (a deque: a nested
// routing that adds a level moves no list an outer one is using).
struct Scratch {
    std::vector<uint32_t> at;
    std::vector<std::shared_ptr<ZEUIDesignObjectPacket>> receivers;
    // Records of an indexed tree, which the routing holds while it delivers.
    std::vector<const ZEUIDesignObjectPacket*> held;
};
std::deque<Scratch> gScratch;

Scratch& scratchAt(int depth) {
    while (gScratch.size() <= static_cast<size_t>(depth)) gScratch.emplace_back();
    Scratch& s = gScratch[static_cast<size_t>(depth)];
    s.at.clear();
    s.receivers.clear();
    s.held.clear();
    return s;
}

class RoutingScope {
  public:
    RoutingScope() { ++gRoutingDepth; }
    RoutingScope(const RoutingScope&) = delete;
    RoutingScope& operator=(const RoutingScope&) = delete;
    ~RoutingScope() {
        if (--gRoutingDepth > 0) return;
        gDelivered.clear();
        auto retired = std::move(gRetired);
        gRetired.clear();
    }
    // False when the view had this action already in the running cascade.
    static bool first(const XActionPacket* action, const platform::Object* view) {
        return gDelivered.insert(action, view);
    }
};

// The listed design objects that pass the filter, in list order. They are gathered before any is
// delivered to: a receiver may change the panel; each object is found alive again at its delivery.
template <class Match>
void listInto(std::vector<std::shared_ptr<ZEUIDesignObjectPacket>>& out, const XDockHost::ObjectsTree* tree,
              Match match) {
    out.clear();
    if (!tree) return;
    for (const auto& entry : *tree)
        if (entry && entry->objectPacket && match(*entry->objectPacket)) out.push_back(entry->objectPacket);
}

template <class Match>
std::vector<std::shared_ptr<ZEUIDesignObjectPacket>> listed(const XDockHost::ObjectsTree* tree, Match match) {
    std::vector<std::shared_ptr<ZEUIDesignObjectPacket>> out;
    listInto(out, tree, match);
    return out;
}

// Calls `deliver` with each gathered object's query-bound view other than the sender, the live object
// and its record.
template <class Objects, class Deliver>
void deliverToOthers(const Objects& objects, const platform::Object* sender, Deliver deliver) {
    for (const auto& packet : objects) {
        XSQLDataDelegate* view = nullptr;
        auto object = packet->liveObject(view);
        if (!object || object.get() == sender || !view) continue;
        deliver(*view, *object, *packet);
    }
}

// Delivers the action once per view of the running cascade, with the receivers' pages held closed.
template <class Objects>
void deliver(const std::shared_ptr<XActionPacket>& action, const platform::Object* sender,
             const Objects& receivers) {
    if (receivers.empty()) return;
    RoutingScope scope;
    PageBatch batch;
    deliverToOthers(
        receivers, sender,
        [&](XSQLDataDelegate& view, const platform::Object& object, const ZEUIDesignObjectPacket& packet) {
            if (!RoutingScope::first(action.get(), &object)) return;
            batch.hold(view, packet);
            view.receiveXAction(action);
        });
}

}  // namespace

XDockHost::~XDockHost() {
    if (gRoutingDepth > 0 && indexedTree_) gRetired.push_back(std::move(indexedTree_));
}

void XDockHost::indexObjectsTree(std::shared_ptr<const ObjectsTree> tree) {
    if (gRoutingDepth > 0 && indexedTree_) gRetired.push_back(std::move(indexedTree_));
    static uint64_t generations = 0;
    generation_ = ++generations;
    index_.clear();
    byRecord_.clear();
    uniqueIdentifiers_ = true;
    indexedTree_ = std::move(tree);
    indexedSize_ = indexedTree_ ? indexedTree_->size() : 0;
    if (!indexedTree_) return;
    for (size_t i = 0; i < indexedTree_->size(); ++i) {
        const auto& entry = (*indexedTree_)[i];
        if (!entry || !entry->objectPacket || !entry->objectPacket->stringObjectID) continue;
        auto& positions = index_[*entry->objectPacket->stringObjectID];
        positions.push_back(static_cast<uint32_t>(i));
        if (positions.size() > 1) uniqueIdentifiers_ = false;
        byRecord_.emplace(entry->objectPacket.get(), static_cast<uint32_t>(i));
    }
}

int64_t XDockHost::doXAction(const std::shared_ptr<XActionPacket>& action, const platform::Object* sender) {
    const ObjectsTree* tree = arrayObjectsTree();
    if (!tree || !action || !action->receiveObjects) return 0;
    // Receivers are matched by their design object's identifier, which a rename in the designer leaves
    // as it is (the name the view answers with would lose a renamed receiver).
    Scratch& work = scratchAt(gRoutingDepth);
    if (tree == indexedTree_.get() && tree->size() == indexedSize_) {
        // A receiver may rebuild the tree or close the panel: the tree is then kept to the end.
        const ObjectsTree& held = *indexedTree_;
        const XActionPacket::Receivers& linked = *action->receiveObjects;
        auto& cache = action->routeCache;
        const bool cached = cache.host == this && cache.generation == generation_ &&
                            cache.revision == action->receiversRevision() &&
                            cache.receivers == linked.data() && cache.count == linked.size();
        if (!cached) {
            auto& at = work.at;
            for (const auto& entry : linked) {
                if (!entry || !entry->objectPacket) continue;
                // A listed record is found by address, without reading it.
                if (uniqueIdentifiers_) {
                    auto listed = byRecord_.find(entry->objectPacket.get());
                    if (listed != byRecord_.end()) {
                        at.push_back(listed->second);
                        continue;
                    }
                }
                if (!entry->objectPacket->stringObjectID) continue;
                auto it = index_.find(*entry->objectPacket->stringObjectID);
                if (it != index_.end()) at.insert(at.end(), it->second.begin(), it->second.end());
            }
            std::sort(at.begin(), at.end());
            at.erase(std::unique(at.begin(), at.end()), at.end());
            cache = {this, generation_, action->receiversRevision(), linked.data(), linked.size(), at};
        }
        // In the order of the tree, each once; gathered before any delivery changes the cache.
        for (uint32_t i : cache.positions)
            if (const auto& entry = held[i]; entry && entry->objectPacket)
                work.held.push_back(entry->objectPacket.get());
        deliver(action, sender, work.held);
        return 0;
    }
    // A listed record is its own match, found by address; identifiers are sorted only when a record
    // is not listed itself.
    std::vector<const ZEUIDesignObjectPacket*> records;
    records.reserve(action->receiveObjects->size());
    for (const auto& entry : *action->receiveObjects)
        if (entry && entry->objectPacket && entry->objectPacket->stringObjectID)
            records.push_back(entry->objectPacket.get());
    if (records.empty()) return 0;
    std::sort(records.begin(), records.end());
    std::vector<std::string_view> linked;
    bool linkedSorted = false;
    // Mostly only the sender is listed without being linked: the first few such objects are compared
    // with the linked identifiers one by one, which costs less than sorting them.
    constexpr int kScansBeforeSort = 4;
    int scans = 0;
    auto& receivers = work.receivers;
    listInto(receivers, tree, [&](const ZEUIDesignObjectPacket& object) {
        if (!object.stringObjectID) return false;
        if (std::binary_search(records.begin(), records.end(), &object)) return true;
        const std::string_view id = *object.stringObjectID;
        if (!linkedSorted && scans < kScansBeforeSort) {
            ++scans;
            return std::any_of(records.begin(), records.end(),
                               [&](const ZEUIDesignObjectPacket* record) { return *record->stringObjectID == id; });
        }
        if (!linkedSorted) {
            linked.reserve(records.size());
            for (const auto* record : records) linked.push_back(*record->stringObjectID);
            std::sort(linked.begin(), linked.end());
            linkedSorted = true;
        }
        return std::binary_search(linked.begin(), linked.end(), id);
    });
    deliver(action, sender, receivers);
    // The lists keep their room, not the records.
    receivers.clear();
    return 0;
}

bool XDockHost::doZEUIAction(const std::shared_ptr<ZEUICommandPacket>& command,
                             const platform::Object* sender) {
    if (!command) return false;
    const auto& name = command->stringObject;
    const auto targets = listed(arrayObjectsTree(), [&](const ZEUIDesignObjectPacket& object) {
        return !name || name->empty() || name == object.stringObjectName;
    });
    PageBatch batch;
    deliverToOthers(
        targets, sender,
        [&](XSQLDataDelegate& view, const platform::Object&, const ZEUIDesignObjectPacket& packet) {
            batch.hold(view, packet);
            view.doCommand(command);
        });
    return false;
}

void XDockHost::doTimerRefresh() {
    const auto all = listed(arrayObjectsTree(), [](const ZEUIDesignObjectPacket&) { return true; });
    deliverToOthers(all, nullptr,
                    [](XSQLDataDelegate& view, const platform::Object&, const ZEUIDesignObjectPacket&) {
                        view.doTimerRefresh();
                    });
}

int64_t XDockHost::createQuery(const std::string& name, const std::string& remark,
                               const std::shared_ptr<platform::Object>& target) {
    auto engine = engine_.lock();
    if (!engine) {
        connection::SDBQueryEngineHost* host = connection::SDBQueryEngineHost::instance();
        if (!host) return -1;
        engine = host->createQueryEngine(name, remark);
        if (!engine) return -1;
        engine_ = engine;
    }
    return engine->createQuery(name, remark, target);
}

std::shared_ptr<connection::SDBQueryDataPacket> XDockHost::getQueryWithName(const std::string& name) const {
    auto engine = engine_.lock();
    return engine ? engine->getQueryWithName(name) : nullptr;
}

std::shared_ptr<connection::SDBQueryDataPacket> XDockHost::getQueryWithIndex(int64_t index) const {
    auto engine = engine_.lock();
    if (!engine || index < INT32_MIN || index > INT32_MAX) return nullptr;
    return engine->getQueryWithIndex(static_cast<int32_t>(index));
}

int64_t XDockHost::removeQuery(const std::shared_ptr<connection::SDBQueryDataPacket>& query) {
    auto engine = engine_.lock();
    return engine && query && engine->removeQuery(query.get()) ? 1 : 0;
}

}  // namespace xbase
