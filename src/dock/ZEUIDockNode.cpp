/*
 * Maintains and lays out a binary tree of dock areas, in which a half of a node holds either a tab
 * group or a sub node. Docking finds the node that directly holds a target tab, then fills its
 * free second half or wraps the target's half in a new node; removal reverses this by moving the
 * surviving half up into the parent. setFrame walks the tree from the top, dividing rectangles by
 * dockType and dockRate and placing group views and split bars. The hit tests read the rectangles
 * it stored, so they need a layout pass first. Code that moves a sub node must also set its
 * parent, because setSubNode does not.
 */
#include "dock/ZEUIDockNode.h"

#include <algorithm>
#include <cmath>

#include "dock/ZEUIDockSplitView.h"
#include "dock/ZEUIDockView.h"
#include "platform/object/ClassBuilder.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace dock {

HX_CLASS(ZEUIDockNodePacket) {
    c.declare({
        property("info", &ZEUIDockNodePacket::info),
        property("subNode", &ZEUIDockNodePacket::subNode),
    });
}

HX_CLASS(ZEUIDockNode) {
    c.declare({
        property("useSystemColorScheme", &ZEUIDockNode::useSystemColorScheme),
        property("isAllowDragOut", &ZEUIDockNode::isAllowDragOut),
        property("isResizable", &ZEUIDockNode::isResizable),
        property("isSplitLine", &ZEUIDockNode::isSplitLine),
        property("splitWidth", &ZEUIDockNode::splitWidth),
        property("splitColor", &ZEUIDockNode::splitColor),
        property("dockType", &ZEUIDockNode::dockType),
        property("dockRate", &ZEUIDockNode::dockRate),
        property("rectSplit", &ZEUIDockNode::rectSplit),
        method("isNullNode", &ZEUIDockNode::isNullNode),
        method("doTimerRefresh", &ZEUIDockNode::doTimerRefresh),
        method("setTabViewHeight:", &ZEUIDockNode::setTabViewHeight),
    });
}

namespace {
// Treats the side constants as one consecutive range from kDockLeft to kDockBottom; the docking
// methods refuse a type outside it.
bool sideType(uint64_t type) {
    return type >= kDockLeft && type <= kDockBottom;
}
}  // namespace

bool normaliseDockRate(double& rate) {
    // NaN and infinity are refused with the rate untouched; finite values are changed in place, so
    // 0.95 becomes 0.9 and 0.02 becomes 0.1. Neither half can be squeezed to nothing by its rate.
    if (!std::isfinite(rate)) return false;
    rate = std::clamp(rate, 0.1, 0.9);
    return true;
}

namespace {

bool holds(const std::shared_ptr<ZEUIDockNodePacket>& p, const ZEUIDockViewInfo* info) {
    return p && p->info && p->info->hasViewInfo(info);
}

// True for a group whose list exists even if it is empty, so callers that need a tab must also
// check for one.
bool showsGroup(const std::shared_ptr<ZEUIDockNodePacket>& p) {
    return p && p->info && p->info->viewInfos;
}

}  // namespace

std::shared_ptr<ZEUIDockNode> ZEUIDockNode::withViewInfo(const std::shared_ptr<ZEUIDockViewInfo>& info,
                                                         double width, bool allowDragOut,
                                                         bool useSystemColors) {
    return withPacketInfo(std::make_shared<ZEUIDockInfo>(info, allowDragOut, useSystemColors), width,
                          allowDragOut, useSystemColors);
}

std::shared_ptr<ZEUIDockNode> ZEUIDockNode::withPacketInfo(const std::shared_ptr<ZEUIDockInfo>& group,
                                                           double width, bool allowDragOut,
                                                           bool useSystemColors) {
    auto node = std::make_shared<ZEUIDockNode>();
    // Only the first half is filled, and the group is shared, not copied. Wrapping an existing
    // group therefore keeps its dock view, tabs and active index.
    node->packet_[0] = std::make_shared<ZEUIDockNodePacket>(group);
    node->isSplitLine = 1;
    node->isResizable = 1;
    node->splitWidth = width;
    node->isAllowDragOut = allowDragOut;
    node->useSystemColorScheme = useSystemColors;
    return node;
}

// ---- halves

std::shared_ptr<ZEUIDockNodePacket>& ZEUIDockNode::ensurePacket(int i) {
    // The mask maps any index to 0 or 1, so a half index can't run past the array.
    auto& p = packet_[i & 1];
    if (!p) p = std::make_shared<ZEUIDockNodePacket>();
    return p;
}

std::shared_ptr<ZEUIDockInfo> ZEUIDockNode::getDockInfo(int i) const {
    const auto& p = packet_[i & 1];
    return p ? p->info : nullptr;
}

std::shared_ptr<ZEUIDockNode> ZEUIDockNode::getSubNode(int i) const {
    const auto& p = packet_[i & 1];
    return p ? p->subNode : nullptr;
}

std::shared_ptr<TabList> ZEUIDockNode::getTabInfo(int i) const {
    auto g = getDockInfo(i);
    return g ? g->viewInfos : nullptr;
}

std::shared_ptr<ZEUIDockViewInfo> ZEUIDockNode::getViewInfo(int i) const {
    auto tabs = getTabInfo(i);
    // This is the first tab in the list, which need not be the active one.
    return tabs && !tabs->empty() ? tabs->front() : nullptr;
}

void ZEUIDockNode::setDockInfo(const std::shared_ptr<ZEUIDockInfo>& group, int i) {
    auto& p = ensurePacket(i);
    p->info = group;
    // Clearing the other member keeps a half from holding a group and a sub node at once;
    // setSubNode does the same the other way round. Read a half's group before calling setSubNode
    // on that half, or it is lost.
    p->subNode = nullptr;
}

void ZEUIDockNode::setSubNode(const std::shared_ptr<ZEUIDockNode>& node, int i) {
    auto& p = ensurePacket(i);
    p->subNode = node;
    p->info = nullptr;
}

void ZEUIDockNode::setTabInfo(const std::shared_ptr<TabList>& tabs, int i) {
    auto& p = ensurePacket(i);
    // Replaces the list inside the existing group and does nothing when the half has no group. The
    // active index is left alone, so callers reset it.
    if (p->info) p->info->viewInfos = tabs;
}

void ZEUIDockNode::modifyDockType(uint64_t type, double rate) {
    // A rate that isn't finite leaves both type and rate as they were, so the pair changes
    // together or not at all.
    if (!normaliseDockRate(rate)) return;
    dockType = type;
    dockRate = rate;
}

bool ZEUIDockNode::isNullNode() const {
    // Looks at the second half only: a node with one group in its first half still counts as null
    // here.
    return !halfOccupied(1);
}

int ZEUIDockNode::halfHolding(const ZEUIDockViewInfo* info) const {
    for (int i = 0; i < 2; ++i)
        if (holds(packet_[i], info)) return i;
    return -1;
}

// ---- queries

std::shared_ptr<ZEUIDockNode> ZEUIDockNode::getViewInfoNode(const ZEUIDockViewInfo* info) {
    if (!info) return nullptr;
    // Own halves are checked before descending, and the result is the node that directly holds the
    // group, not an ancestor of it.
    if (halfHolding(info) >= 0) return self();
    for (int i = 0; i < 2; ++i)
        if (auto sub = getSubNode(i))
            if (auto found = sub->getViewInfoNode(info)) return found;
    return nullptr;
}

std::shared_ptr<ZEUIDockNodePacket> ZEUIDockNode::getDockNodePacket(const ZEUIDockViewInfo* info) {
    auto owner = getViewInfoNode(info);
    if (!owner) return nullptr;
    // The owner was found through halfHolding, so the index here is 0 or 1 and not -1.
    return owner->packet_[owner->halfHolding(info)];
}

std::shared_ptr<ZEUIDockViewInfo> ZEUIDockNode::getFirstViewInfo() const {
    for (int i = 0; i < 2; ++i) {
        const auto& p = packet_[i];
        if (!p) continue;
        // A group without tabs is passed over, and the search goes on to the sub node and then the
        // second half.
        if (p->info && p->info->count() > 0) return p->info->viewInfos->front();
        if (p->subNode)
            if (auto first = p->subNode->getFirstViewInfo()) return first;
    }
    return nullptr;
}

namespace {

// The groups of a subtree in order: first halves before second, sub nodes depth first.
template <typename Visit>
std::shared_ptr<ZEUIDockViewInfo> findTab(const ZEUIDockNode& node, const Visit& match) {
    for (int i = 0; i < 2; ++i) {
        if (auto tabs = node.getTabInfo(i))
            for (const auto& t : *tabs)
                if (match(*t)) return t;
        if (auto sub = node.getSubNode(i))
            if (auto found = findTab(*sub, match)) return found;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<ZEUIDockViewInfo> ZEUIDockNode::getDockViewInfoByTabID(const std::string& key) const {
    return findTab(*this, [&](const ZEUIDockViewInfo& t) {
        // A record without a packet or an id is skipped, so the comparison doesn't dereference an
        // absent id.
        return t.objectPacket && t.objectPacket->stringObjectID && *t.objectPacket->stringObjectID == key;
    });
}

std::shared_ptr<platform::View> ZEUIDockNode::getViewByTabID(const std::string& key) const {
    auto info = getDockViewInfoByTabID(key);
    // Doesn't create content: a tab whose view has not been made yet gives null, just as an
    // unknown key does.
    return info ? info->getAppView(true) : nullptr;
}

std::shared_ptr<ZEUIDockViewInfo> ZEUIDockNode::getDockViewInfoByView(const platform::View* view) const {
    // Without this check a null argument would match the first tab that has no view yet, since
    // getAppView(true) returns null for it.
    if (!view) return nullptr;
    return findTab(*this, [&](ZEUIDockViewInfo& t) { return t.getAppView(true).get() == view; });
}

// ---- docking

std::shared_ptr<ZEUIDockNode> ZEUIDockNode::dockIntoOwner(const std::shared_ptr<ZEUIDockViewInfo>& info,
                                                          int half, uint64_t type, double rate) {
    // The free second half can take the new tab only when the target is in the first half. In both
    // branches the returned node has the new group in half 1, which dockNode relies on.
    if (half == 0 && !halfOccupied(1)) {
        setDockInfo(std::make_shared<ZEUIDockInfo>(info, isAllowDragOut, useSystemColorScheme), 1);
        modifyDockType(type, rate);
        return self();
    }
    // Wrap the half that holds the target's group; the group stays first in the new node.
    auto wrapped = withPacketInfo(getDockInfo(half), splitWidth, isAllowDragOut, useSystemColorScheme);
    // The group was read into the new node just above; this call clears it from the half, so the
    // order can't be swapped.
    setSubNode(wrapped, half);
    wrapped->setParentNode(self());
    // The new node has a group in half 0 and nothing in half 1, so this second call takes the
    // first branch and the recursion ends.
    return wrapped->dockIntoOwner(info, 0, type, rate);
}

std::shared_ptr<ZEUIDockNode> ZEUIDockNode::dockViewInfo(const std::shared_ptr<ZEUIDockViewInfo>& info,
                                                         const ZEUIDockViewInfo* target, uint64_t type,
                                                         double rate) {
    // normaliseDockRate works on the local copy, so the clamped rate is the one passed on, and a
    // refused request returns null before the tree is touched.
    if (!info || !sideType(type) || !normaliseDockRate(rate)) return nullptr;
    auto owner = getViewInfoNode(target);
    if (!owner) return nullptr;
    // The work is handed to the node that holds the target, so the wrapping happens at that level
    // and uses that node's split width and flags.
    if (owner.get() != this) return owner->dockViewInfo(info, target, type, rate);
    return dockIntoOwner(info, halfHolding(target), type, rate);
}

std::shared_ptr<ZEUIDockNode> ZEUIDockNode::dockNode(const std::shared_ptr<ZEUIDockNode>& tree,
                                                     const ZEUIDockViewInfo* target, uint64_t type,
                                                     double rate) {
    if (!tree || tree.get() == this || !sideType(type) || !normaliseDockRate(rate)) return nullptr;
    // A tree that is just one group needs no sub node of its own, so its tabs go into a plain
    // group beside the target.
    if (!tree->halfOccupied(1) && tree->getDockInfo(0) && !tree->getSubNode(0)) {
        auto first = tree->getViewInfo(0);
        if (!first) return nullptr;
        auto node = dockViewInfo(first, target, type, rate);
        if (!node) return nullptr;
        // Docking the first tab made a group with a one-tab list; that list is now replaced by the
        // tree's whole list, which both groups share from here on. With tabs A, B, C, only A is
        // docked and then all three appear.
        node->setTabInfo(tree->getTabInfo(0), 1);
        node->getDockInfo(1)->actIndex = 0;
        return node;
    }
    auto owner = getViewInfoNode(target);
    if (!owner) return nullptr;
    if (owner.get() != this) return owner->dockNode(tree, target, type, rate);
    const int half = halfHolding(target);
    // Wraps the target's group as the first half and puts the incoming tree in the second. Taking
    // the group before setSubNode below matters, because that call clears it from this half.
    auto wrapped = withPacketInfo(getDockInfo(half), splitWidth, isAllowDragOut, useSystemColorScheme);
    wrapped->splitColor = splitColor;
    wrapped->setSubNode(tree, 1);
    tree->setParentNode(wrapped);
    wrapped->modifyDockType(type, rate);
    setSubNode(wrapped, half);
    wrapped->setParentNode(self());
    return wrapped;
}

std::shared_ptr<ZEUIDockNode> ZEUIDockNode::dockNode(const std::shared_ptr<ZEUIDockNode>& tree, uint64_t type,
                                                     double rate) {
    // A refused request returns this node instead of null, so the caller can store the result as
    // the head in either case.
    if (!tree || tree.get() == this || !sideType(type) || !normaliseDockRate(rate)) return self();
    const bool treeIsGroup = !tree->getSubNode(0) && !tree->getSubNode(1) && !tree->getViewInfo(1);
    if (!halfOccupied(1)) {
        auto& second = ensurePacket(1);
        if (!treeIsGroup) {
            second->subNode = tree;
            second->info = nullptr;
            tree->setParentNode(self());
        } else {
            // An existing group object is reused, so a dock view it already owns stays with it;
            // its list and settings are replaced.
            if (!second->info) second->info = std::make_shared<ZEUIDockInfo>();
            second->info->isAllowDragOut = isAllowDragOut;
            second->info->useSystemColorScheme = useSystemColorScheme;
            second->info->viewInfos = tree->getTabInfo(0);
            second->info->actIndex = 0;
            second->subNode = nullptr;
        }
        modifyDockType(type, rate);
        return self();
    }
    if (treeIsGroup) {
        // The incoming node becomes the new head, which saves making another. Its group must move
        // to half 1 first, since placing this node in half 0 clears the group there.
        tree->setDockInfo(tree->getDockInfo(0), 1);
        tree->setSubNode(self(), 0);
        // The old parent is handed over before this node's parent changes; in the other order the
        // tree would become its own parent. The parent's half is not repointed here, so the caller
        // has to put the returned node in this node's place.
        tree->setParentNode(getParentNode());
        setParentNode(tree);
        tree->modifyDockType(type, rate);
        return tree;
    }
    // Both sides are split already, so a new head joins them: this node first, the incoming tree
    // second, with the line and colour settings copied from this node.
    auto head = std::make_shared<ZEUIDockNode>();
    head->isAllowDragOut = isAllowDragOut;
    head->useSystemColorScheme = useSystemColorScheme;
    head->isSplitLine = isSplitLine;
    head->splitWidth = splitWidth;
    head->splitColor = splitColor;
    head->isResizable = isResizable;
    head->setSubNode(self(), 0);
    head->setSubNode(tree, 1);
    tree->setParentNode(head);
    head->setParentNode(getParentNode());
    setParentNode(head);
    head->modifyDockType(type, rate);
    return head;
}

void ZEUIDockNode::tabViewInfo(const std::shared_ptr<ZEUIDockViewInfo>& info, const ZEUIDockViewInfo* target,
                               const std::shared_ptr<ZEUIDockViewInfo>& after) {
    if (!info) return;
    auto owner = getViewInfoNode(target);
    if (!owner) return;
    if (owner.get() != this) return owner->tabViewInfo(info, target, after);
    // The owner holds the target in one of its halves, so if it is not the second it is the first.
    auto group = getDockInfo(holds(packet_[1], target) ? 1 : 0);
    if (!group) return;
    if (after)
        group->insertViewInfo(info, after);
    else
        group->addViewInfo(info);
}

// ---- removal

void ZEUIDockNode::dropSplitView() {
    if (!splitView) return;
    // The bar is detached from its superview before the reference goes; a later setFrame makes a
    // new one if the node is split again.
    splitView->removeFromSuperview();
    splitView = nullptr;
}

bool ZEUIDockNode::removeViewInfoFromNode(const ZEUIDockViewInfo* info) {
    const int i = halfHolding(info);
    if (i < 0) return false;
    auto group = packet_[i]->info;
    TabList& tabs = *group->viewInfos;
    // With other tabs left, only the list shrinks and the tree keeps its shape. If the active
    // index falls outside, it moves to the last tab: 3 tabs with index 2 become 2 tabs with index
    // 1.
    if (tabs.size() > 1) {
        tabs.erase(tabs.begin() + group->indexOf(info));
        const int64_t n = static_cast<int64_t>(tabs.size());
        if (group->actIndex >= n || group->actIndex < 0) group->actIndex = n - 1;
        return true;
    }
    if (group->dockView) group->dockView->removeFromSuperview();
    // Dropped here because setFrame returns before its bar code once the second half is empty.
    dropSplitView();
    // The tab strip shares this list, so it is emptied before the group lets go of it. The list
    // may hold the last reference to the record, so info must not be used after this.
    tabs.clear();
    group->viewInfos = nullptr;
    // The survivor ends up in half 0 either way, which is the half the parent takes over below.
    if (i == 0)
        moveSecond2First();
    else
        clearSecond();
    auto parent = getParentNode();
    // The head of the tree has no parent to merge into, so it stays, with its survivor in the
    // first half.
    if (!parent) return true;
    int j = -1;
    for (int k = 0; k < 2; ++k)
        if (parent->getSubNode(k).get() == this) j = k;
    // A parent that doesn't list this node in either half is left untouched.
    if (j < 0) return true;
    // This node leaves the tree; its remaining half takes its place.
    auto keep = self();
    // The parent's packet object stays and only its contents change, so a split bar that was given
    // the packet still refers to the one in the tree.
    auto& slot = parent->ensurePacket(j);
    slot->info = packet_[0] ? packet_[0]->info : nullptr;
    slot->subNode = packet_[0] ? packet_[0]->subNode : nullptr;
    // A sub node that moves up must point at its new parent, or a later removal inside it would
    // look for its slot in the node that has just left.
    if (slot->subNode) slot->subNode->setParentNode(parent);
    setParentNode(nullptr);
    return true;
}

bool ZEUIDockNode::removeViewInfo(const ZEUIDockViewInfo* info) {
    auto owner = getViewInfoNode(info);
    return owner && owner->removeViewInfoFromNode(info);
}

void ZEUIDockNode::moveSecond2First() {
    auto& first = ensurePacket(0);
    if (packet_[1]) {
        // The contents move between the packets and the packets themselves stay in place. The
        // second is cleared afterwards so that one group isn't held by both halves.
        first->info = packet_[1]->info;
        first->subNode = packet_[1]->subNode;
        packet_[1]->info = nullptr;
        packet_[1]->subNode = nullptr;
    } else {
        first->info = nullptr;
        first->subNode = nullptr;
    }
}

void ZEUIDockNode::clearSecond() {
    if (!packet_[1]) return;
    // The group may still be referenced elsewhere, so its list is detached too and not just the
    // group.
    if (packet_[1]->info) packet_[1]->info->viewInfos = nullptr;
    packet_[1]->info = nullptr;
    packet_[1]->subNode = nullptr;
}

namespace {
bool holdsAnyTab(const ZEUIDockNode& node) {
    return node.getFirstViewInfo() != nullptr;
}
}  // namespace

std::shared_ptr<ZEUIDockViewInfo> ZEUIDockNode::removeViewInfoAndClear() {
    // Each call takes one tab, the first in tree order, and returns null when none is left, so
    // calling it repeatedly drains the tree. Unlike removeViewInfo, it doesn't merge the remaining
    // half into the parent.
    for (int i = 0; i < 2; ++i) {
        auto& p = packet_[i];
        if (!p) continue;
        if (p->info && p->info->count() > 0) {
            // Copied before the erase, so the record outlives its place in the list.
            auto tab = p->info->viewInfos->front();
            p->info->viewInfos->erase(p->info->viewInfos->begin());
            if (p->info->viewInfos->empty()) {
                p->info->viewInfos = nullptr;
                if (p->info->dockView) p->info->dockView->removeFromSuperview();
                p->info->dockView = nullptr;
                p->info = nullptr;
            }
            return tab;
        }
        // A sub node still holding tabs is drained; one left without tabs is dropped.
        if (p->subNode && holdsAnyTab(*p->subNode)) {
            auto tab = p->subNode->removeViewInfoAndClear();
            if (!holdsAnyTab(*p->subNode)) p->subNode = nullptr;
            return tab;
        }
    }
    return nullptr;
}

// ---- layout

void ZEUIDockNode::setFrame(const platform::Rect& r, const std::shared_ptr<ZEUIDockNode>& head,
                            ZEUIDockView& view, int64_t status) {
    // A status of -1 means keep the stored hide flags, which is how adjustNode lays out again
    // without changing them; any other value replaces them.
    if (status != -1) dockStatus_ = status;
    rectFrame_ = r;
    // The first half starts with the whole area, so it keeps all of it when there is no second
    // half or the second is hidden.
    rectView_[0] = r;
    const double gap = isSplitLine ? splitWidth : 0;
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const bool second = halfOccupied(1);
    if (second) {
        const double along = (dockType == kDockLeft || dockType == kDockRight) ? w : h;
        // The second half's share along the split, gap included, cut to a whole number: a rate of
        // 0.25 over 1001 gives 250.
        const double k = std::trunc(dockRate * along);
        const platform::Rect none(x, y, 0, 0);
        switch (dockType) {
            case kDockLeft:
                if (dockStatus_ & kHideLeft) {
                    rectView_[1] = none;
                } else {
                    // With x 0, width 1000, rate 0.25 and gap 4, the second half covers 0 to 246,
                    // the bar starts at 246 and the first half starts at 250.
                    rectView_[1] = {x, y, k - gap, h};
                    rectView_[0] = {x + k, y, w - k, h};
                }
                break;
            case kDockRight:
                if (dockStatus_ & kHideRight) {
                    rectView_[1] = none;
                } else {
                    rectView_[0] = {x, y, w - k, h};
                    // Mirror of the left case: with the same numbers the first half ends at 750,
                    // the bar starts there and the second half covers 754 to 1000.
                    rectView_[1] = {x + w - k + gap, y, k - gap, h};
                }
                break;
            case kDockTop:
                // No hide flag is tested for the top, so a second half docked there is laid out
                // whatever the status.
                rectView_[1] = {x, y, w, k - gap};
                rectView_[0] = {x, y + k, w, h - k};
                break;
            case kDockBottom:
                if (dockStatus_ & kHideBottom) {
                    rectView_[1] = none;
                } else {
                    rectView_[0] = {x, y, w, h - k};
                    rectView_[1] = {x, y + h - k + gap, w, k - gap};
                }
                break;
            default:
                break;  // an unknown type keeps the second half's last rectangle
        }
    }
    // The tab records get their rectangle before placeGroup runs below, so it finds current values
    // in them.
    for (int i = 0; i < 2; ++i)
        if (showsGroup(packet_[i]))
            for (const auto& tab : *packet_[i]->info->viewInfos) tab->rectView = rectView_[i];
    for (int i = 0; i < 2; ++i) {
        const auto& p = packet_[i];
        if (!p) continue;
        if (p->subNode) {
            // The hide flags go down through first halves only; a sub node in a second half gets
            // 0, which clears any flags it had stored.
            p->subNode->setFrame(rectView_[i], head, view, i == 0 ? dockStatus_ : 0);
        } else if (showsGroup(p) && !p->info->viewInfos->empty()) {
            // The group has no dock view until this call makes one, so it has to come before
            // placeGroup.
            p->info->initDockViewInView(view);
            p->info->dockView->placeGroup(head, p->info, &view, rectView_[i]);
        }
    }
    if (!second) return;
    if (isSplitLine && splitWidth > 0) {
        // The bar is derived from the second half's rectangle and fills the gap on the side facing
        // the first half.
        const platform::Rect& s = rectView_[1];
        platform::Rect bar;
        switch (dockType) {
            case kDockLeft:
                bar = {s.x() + s.width(), s.y(), splitWidth, s.height()};
                break;
            case kDockRight:
                bar = {s.x() - splitWidth, s.y(), splitWidth, s.height()};
                break;
            case kDockTop:
                bar = {s.x(), s.y() + s.height(), s.width(), splitWidth};
                break;
            case kDockBottom:
                bar = {s.x(), s.y() - splitWidth, s.width(), splitWidth};
                break;
            default:
                bar = rectSplit;
                break;
        }
        // The bar view is 2 larger than the gap in both directions: a split width of 4 gives a
        // vertical bar 6 wide, which overlaps the area to its right by 2.
        bar.size.width += 2;
        bar.size.height += 2;
        rectSplit = bar;
        if (!splitView) splitView = std::make_shared<ZEUIDockSplitView>(bar);
        if (splitView->superview().get() != &view) view.addSubview(splitView);
        splitView->setDockView(std::static_pointer_cast<ZEUIDockView>(view.sharedView()), self());
        splitView->setDockNodePacket(packet_[1], dockType, isResizable, useSystemColorScheme);
        splitView->setFrame(bar);
    } else {
        // A node without a split line, or with zero width, has no bar, so one left from an earlier
        // layout is removed.
        dropSplitView();
    }
}

void ZEUIDockNode::adjustNode(const platform::Point& p, const std::shared_ptr<ZEUIDockNode>& head,
                              ZEUIDockView& view, int64_t status) {
    (void)status;
    if (!halfOccupied(1) || dockType < kDockLeft || dockType > kDockBottom) return;
    const platform::Rect& f = rectFrame_;
    double r = 0;
    switch (dockType) {
        case kDockLeft:
            r = (p.x - f.x()) / f.width();
            break;
        case kDockRight:
            // dockRate is the second half's share, so for right and bottom it is measured from the
            // far edge. In a frame from 0 to 1000, x 700 gives 0.3 for a right split and 0.7 for a
            // left one.
            r = 1 - (p.x - f.x()) / f.width();
            break;
        case kDockTop:
            r = (p.y - f.y()) / f.height();
            break;
        default:
            r = 1 - (p.y - f.y()) / f.height();
            break;
    }
    // A frame of zero width or height makes the division give infinity or NaN, which is refused
    // here. A pointer beyond the limits is held at 0.1 or 0.9, and an unchanged rate skips the
    // layout.
    if (!normaliseDockRate(r) || r == dockRate) return;
    dockRate = r;
    setFrame(rectFrame_, head, view, -1);
}

// ---- hit tests

std::shared_ptr<ZEUIDockSplitView> ZEUIDockNode::getSplitViewFromPoint(const platform::Point& p) const {
    // The target is the bar's frame widened by 1 on each side, which makes a thin bar easier to
    // grab. A node that isn't resizable hides only its own bar; those of its sub nodes are still
    // searched.
    if (isResizable && splitView && platform::pointInRectInclusive(p, splitView->frame().insetBy(-1, -1)))
        return splitView;
    for (int i = 0; i < 2; ++i)
        if (auto sub = getSubNode(i))
            if (auto bar = sub->getSplitViewFromPoint(p)) return bar;
    return nullptr;
}

std::shared_ptr<ZEUIDockViewInfo> ZEUIDockNode::hittestDockViewInfoAtPoint(const platform::Point& p) {
    auto packet = hittestDockNodePacketAtPoint(p);
    // A packet from the hit test has a group with a list, so info needs no check; the result is
    // still null if that list is empty.
    return packet ? packet->info->getActiveViewInfo() : nullptr;
}

std::shared_ptr<ZEUIDockNodePacket> ZEUIDockNode::hittestDockNodePacketAtPoint(const platform::Point& p) {
    for (int i = 0; i < 2; ++i) {
        const auto& packet = packet_[i];
        if (!packet) continue;
        // Edges count as inside and the first half is tested first, so when there is no gap a
        // point on the shared edge belongs to the first half.
        if (showsGroup(packet) && platform::pointInRectInclusive(p, rectView_[i])) {
            // Corrects the index here so that callers can use it on the returned packet directly.
            packet->info->clampActIndex();
            return packet;
        }
        if (packet->subNode)
            if (auto found = packet->subNode->hittestDockNodePacketAtPoint(p)) return found;
    }
    return nullptr;
}

std::shared_ptr<ZEUIDockView> ZEUIDockNode::groupViewAt(const platform::Point& p, int* half) const {
    for (int i = 0; i < 2; ++i) {
        const auto& packet = packet_[i];
        if (!packet) continue;
        if (packet->subNode) {
            if (auto found = packet->subNode->groupViewAt(p, half)) return found;
        } else if (packet->info && platform::pointInRectInclusive(p, rectView_[i])) {
            // The index refers to the node that directly holds the group, which may be deep in the
            // tree, and half is left unchanged when nothing is hit. The returned view can still be
            // null if the group has not been laid out.
            if (half) *half = i;
            return packet->info->dockView;
        }
    }
    return nullptr;
}

std::shared_ptr<ZEUIDockView> ZEUIDockNode::pointIsInDockView(const platform::Point& p) const {
    return groupViewAt(p, nullptr);
}

std::shared_ptr<ZEUIDockViewInfo> ZEUIDockNode::mouseViewInfoAtPoint(const platform::Point& p) const {
    auto view = pointIsInDockView(p);
    if (!view) return nullptr;
    const platform::Point origin = view->frame().origin;
    // The tree works in the container's coordinates and the group view in its own, so the view's
    // origin is subtracted: x 260 in a view starting at 250 becomes 10.
    return view->mouseDockViewInfoAtPoint({p.x - origin.x, p.y - origin.y});
}

std::shared_ptr<ZEUIDockViewInfo> ZEUIDockNode::activeViewInfoAtPoint(const platform::Point& p) const {
    auto view = pointIsInDockView(p);
    if (!view) return nullptr;
    const platform::Point origin = view->frame().origin;
    // The view's own hit test has priority; where it finds nothing, the group's active tab is the
    // answer.
    if (auto hit = view->activeDockViewInfoAtPoint({p.x - origin.x, p.y - origin.y})) return hit;
    auto group = view->dockInfo();
    // Here an index outside the list gives null and is not corrected, unlike in getActiveViewInfo,
    // so this query leaves the group unchanged.
    if (!group || group->actIndex < 0 || group->actIndex >= static_cast<int64_t>(group->count()))
        return nullptr;
    return (*group->viewInfos)[static_cast<size_t>(group->actIndex)];
}

}  // namespace dock
