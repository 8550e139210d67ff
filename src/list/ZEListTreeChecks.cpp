#include "list/ZEListTreeChecks.h"

#include <algorithm>

#include "platform/foundation/Json.h"

namespace list {

namespace {

// The ancestors of a path, nearest first: cut at the last "/" again and again.
template <class F>
bool forEachAncestor(std::string_view path, F&& f) {
    for (size_t cut = path.rfind('/'); cut != std::string_view::npos; cut = path.rfind('/')) {
        path = path.substr(0, cut);
        if (f(path)) return true;
    }
    return false;
}

bool isInSubtree(std::string_view key, std::string_view root) {
    return key.size() >= root.size() && key.compare(0, root.size(), root) == 0 &&
           (key.size() == root.size() || key[root.size()] == '/');
}

}  // namespace

const ZEListTreeChecks::Entry* ZEListTreeChecks::entry(std::string_view path) const {
    auto it = entries_.find(path);
    return it == entries_.end() ? nullptr : &it->second;
}

const data::ZENodeInfo* ZEListTreeChecks::find(Side side, std::string_view path) const {
    const Entry* e = count_[side] ? entry(path) : nullptr;
    return e ? e->node[side].get() : nullptr;
}

ZEListTreeChecks::Near ZEListTreeChecks::nearBoth(std::string_view path) const {
    if (path.empty() || empty()) return {};
    if (nearVersion_ == version_ && path == nearPath_) return near_;
    Near found;
    auto take = [&](std::string_view p) {
        if (const Entry* e = entry(p))
            for (int side : {kSelected, kExcluded})
                if (!found.node[side]) found.node[side] = e->node[side].get();
        return (found.node[kSelected] || !count_[kSelected]) && (found.node[kExcluded] || !count_[kExcluded]);
    };
    if (!take(path)) forEachAncestor(path, take);
    nearPath_.assign(path);
    nearVersion_ = version_;
    near_ = found;
    return found;
}

const data::ZENodeInfo* ZEListTreeChecks::nearest(Side side, std::string_view path) const {
    return nearBoth(path).node[side];
}

int64_t ZEListTreeChecks::below(Side side, std::string_view path) const {
    const Entry* e = count_[side] ? entry(path) : nullptr;
    return e ? e->below[side] : 0;
}

int64_t ZEListTreeChecks::children(Side side, std::string_view parent) const {
    const Entry* e = count_[side] ? entry(parent) : nullptr;
    return e ? e->children[side] : 0;
}

void ZEListTreeChecks::put(Side side, std::string_view full, std::string_view parent,
                           const data::ZETreeCellInfo& cell) {
    erase(side, full);
    data::ZETreeCellInfo info = cell;
    info.fullpath = std::string(full);
    ++version_;
    // Entries stay where they are when the map grows, so `own` may be held across the inserts below.
    Entry& own = entries_[std::string(full)];
    own.node[side] = std::make_shared<data::ZENodeInfo>(std::string(parent), info);
    ++count_[side];
    ++entries_[std::string(parent)].children[side];
    forEachAncestor(full, [&](std::string_view a) {
        auto it = entries_.find(a);
        if (it == entries_.end()) it = entries_.try_emplace(std::string(a)).first;
        ++it->second.below[side];
        return false;
    });
}

void ZEListTreeChecks::erase(Side side, std::string_view full) {
    auto it = entries_.find(full);
    if (it == entries_.end() || !it->second.node[side]) return;
    ++version_;
    // One count less of the entry; an entry left with nothing goes.
    auto drop = [&](std::string_view key, bool belowCount) {
        auto c = entries_.find(key);
        if (c == entries_.end()) return;
        int64_t& n = belowCount ? c->second.below[side] : c->second.children[side];
        if (n > 0) --n;
        if (c->second.unused()) entries_.erase(c);
    };
    const std::string parent = it->second.node[side]->parentPath.value_or("");
    it->second.node[side].reset();
    --count_[side];
    if (it->second.unused()) entries_.erase(it);
    drop(parent, false);
    forEachAncestor(full, [&](std::string_view a) {
        drop(a, true);
        return false;
    });
}

void ZEListTreeChecks::eraseSubtree(Side side, std::string_view path) {
    if (path.empty()) return;
    erase(side, path);
    if (below(side, path) == 0) return;
    std::vector<std::string> doomed;
    for (const auto& [key, e] : entries_)
        if (e.node[side] && isInSubtree(key, path)) doomed.push_back(key);
    for (const std::string& key : doomed) erase(side, key);
}

void ZEListTreeChecks::eraseChildrenOf(Side side, std::string_view parent) {
    if (children(side, parent) == 0) return;
    std::vector<std::string> doomed;
    for (const auto& [key, e] : entries_)
        if (e.node[side] && e.node[side]->parentPath && *e.node[side]->parentPath == parent)
            doomed.push_back(key);
    for (const std::string& key : doomed) erase(side, key);
}

void ZEListTreeChecks::checkNode(std::string_view full, std::string_view parent,
                                 const data::ZETreeCellInfo& cell) {
    if (full.empty()) return;
    eraseSubtree(kSelected, full);
    eraseSubtree(kExcluded, full);
    // Under a checked ancestor the node is covered already, unless an exclusion lies between.
    if (!nearest(kSelected, parent) || nearest(kExcluded, parent)) put(kSelected, full, parent, cell);
}

void ZEListTreeChecks::uncheckNode(std::string_view full, std::string_view parent,
                                   const data::ZETreeCellInfo& cell) {
    if (full.empty()) return;
    if (find(kSelected, full)) {
        eraseSubtree(kSelected, full);
        return;
    }
    if (nearest(kSelected, parent)) put(kExcluded, full, parent, cell);
}

const data::ZENodeInfo* ZEListTreeChecks::findNearParent(std::string_view path, bool* inSelected) const {
    const Near n = nearBoth(path);
    const data::ZENodeInfo* s = n.node[kSelected];
    const data::ZENodeInfo* u = n.node[kExcluded];
    bool fromSelected = s && (!u || s->level > u->level);
    if (inSelected) *inSelected = fromSelected;
    return fromSelected ? s : u;
}

bool ZEListTreeChecks::foldChecked(std::string_view full, std::string_view parent,
                                   const data::ZETreeCellInfo& cell, int64_t childrenCount) {
    if (full.empty() || childrenCount <= 0 || children(kSelected, full) != childrenCount) return false;
    eraseChildrenOf(kSelected, full);
    eraseSubtree(kExcluded, full);
    if (!nearest(kSelected, parent)) put(kSelected, full, parent, cell);
    return true;
}

bool ZEListTreeChecks::foldUnchecked(std::string_view full, std::string_view parent,
                                     const data::ZETreeCellInfo& cell, int64_t childrenCount) {
    if (full.empty() || childrenCount <= 0 || children(kExcluded, full) != childrenCount) return false;
    eraseChildrenOf(kExcluded, full);
    eraseSubtree(kSelected, full);
    if (nearest(kSelected, parent)) put(kExcluded, full, parent, cell);
    return true;
}

uint8_t ZEListTreeChecks::stateOf(std::string_view full, std::string_view parent,
                                  const data::ZETreeCellInfo& cell, int64_t childrenCount, bool* folded) {
    if (folded) *folded = false;
    if (empty()) return kUnchecked;
    // One lookup answers every question about the node itself.
    const Entry* e = full.empty() ? nullptr : entry(full);
    if (e && childrenCount > 0) {
        if (e->children[kSelected] == childrenCount && foldChecked(full, parent, cell, childrenCount)) {
            if (folded) *folded = true;
            return kChecked;
        }
        if (e->children[kExcluded] == childrenCount && foldUnchecked(full, parent, cell, childrenCount)) {
            if (folded) *folded = true;
            return kUnchecked;
        }
        if (e->below[kSelected] > 0 || e->below[kExcluded] > 0) return kMixed;
    }
    if (e && e->node[kSelected]) return kChecked;
    if (e && e->node[kExcluded]) return kUnchecked;
    bool inSelected = false;
    findNearParent(parent, &inSelected);
    return inSelected ? kChecked : kUnchecked;
}

namespace ZETreePaths {

namespace {
void remove(std::vector<std::string>& list, const std::string& path) {
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
}
void appendOnce(std::vector<std::string>& list, const std::string& path) {
    if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}
}  // namespace

void addExpand(std::vector<std::string>& expand, std::vector<std::string>& collapse, const std::string& path,
               bool expandAll) {
    if (!expandAll) appendOnce(expand, path);
    remove(collapse, path);
}

void addCollapse(std::vector<std::string>& expand, std::vector<std::string>& collapse,
                 const std::string& path) {
    appendOnce(collapse, path);
    remove(expand, path);
}

void expandEvery(std::vector<std::string>& expand, std::vector<std::string>& collapse,
                 const std::vector<std::string>& paths, bool expandIt) {
    for (const std::string& p : paths) {
        if (expandIt) {
            expand.push_back(p);
            remove(collapse, p);
        } else {
            collapse.push_back(p);
        }
    }
}

std::string scriptArray(const std::vector<std::string>& paths) {
    platform::Json array = platform::Json::array();
    for (const std::string& p : paths) array.push_back(p);
    return platform::jsonText(array);
}

}  // namespace ZETreePaths

}  // namespace list
