#include "list/ZEListTreeChecks.h"

#include <algorithm>

#include "platform/foundation/Json.h"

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

const ZENodeInfo* ZEListTreeChecks::Cache::find(std::string_view path) const {
    auto it = nodes.find(path);
    return it == nodes.end() ? nullptr : it->second.get();
}

const ZENodeInfo* ZEListTreeChecks::Cache::nearest(std::string_view path) const {
    if (nodes.empty() || path.empty()) return nullptr;
    if (const ZENodeInfo* n = find(path)) return n;
    const ZENodeInfo* found = nullptr;
    forEachAncestor(path, [&](std::string_view a) { return (found = find(a)) != nullptr; });
    return found;
}

int64_t ZEListTreeChecks::Cache::below(std::string_view path) const {
    auto it = belowCount.find(path);
    return it == belowCount.end() ? 0 : it->second;
}

int64_t ZEListTreeChecks::Cache::children(std::string_view parent) const {
    auto it = childCount.find(parent);
    return it == childCount.end() ? 0 : it->second;
}

void ZEListTreeChecks::Cache::put(std::string_view full, std::string_view parent,
                                  const ZETreeCellInfo& cell) {
    ZETreeCellInfo info = cell;
    info.fullpath = std::string(full);
    auto node = std::make_shared<ZENodeInfo>(std::string(parent), info);
    auto [it, added] = nodes.try_emplace(std::string(full), node);
    if (!added) {
        erase(full);
        it = nodes.try_emplace(std::string(full), node).first;
    }
    ++childCount[std::string(parent)];
    forEachAncestor(full, [&](std::string_view a) {
        ++belowCount[std::string(a)];
        return false;
    });
}

void ZEListTreeChecks::Cache::erase(std::string_view full) {
    auto it = nodes.find(full);
    if (it == nodes.end()) return;
    auto drop = [](Map<int64_t>& counts, std::string_view key) {
        auto c = counts.find(key);
        if (c != counts.end() && --c->second <= 0) counts.erase(c);
    };
    drop(childCount, it->second->parentPath.value_or(""));
    forEachAncestor(full, [&](std::string_view a) {
        drop(belowCount, a);
        return false;
    });
    nodes.erase(it);
}

void ZEListTreeChecks::Cache::eraseSubtree(std::string_view path) {
    if (path.empty()) return;
    erase(path);
    if (below(path) == 0) return;
    std::vector<std::string> doomed;
    for (const auto& [key, node] : nodes)
        if (isInSubtree(key, path)) doomed.push_back(key);
    for (const std::string& key : doomed) erase(key);
}

void ZEListTreeChecks::Cache::eraseChildrenOf(std::string_view parent) {
    if (children(parent) == 0) return;
    std::vector<std::string> doomed;
    for (const auto& [key, node] : nodes)
        if (node->parentPath && *node->parentPath == parent) doomed.push_back(key);
    for (const std::string& key : doomed) erase(key);
}

void ZEListTreeChecks::checkNode(std::string_view full, std::string_view parent, const ZETreeCellInfo& cell) {
    if (full.empty()) return;
    selected_.eraseSubtree(full);
    excluded_.eraseSubtree(full);
    // Under a checked ancestor the node is covered already, unless an exclusion lies between.
    if (!selected_.nearest(parent) || excluded_.nearest(parent)) selected_.put(full, parent, cell);
}

void ZEListTreeChecks::uncheckNode(std::string_view full, std::string_view parent,
                                   const ZETreeCellInfo& cell) {
    if (full.empty()) return;
    if (selected_.find(full)) {
        selected_.eraseSubtree(full);
        return;
    }
    if (selected_.nearest(parent)) excluded_.put(full, parent, cell);
}

const ZENodeInfo* ZEListTreeChecks::findNearParent(std::string_view path, bool* inSelected) const {
    const ZENodeInfo* s = selected_.nearest(path);
    const ZENodeInfo* u = excluded_.nearest(path);
    bool fromSelected = s && (!u || s->level > u->level);
    if (inSelected) *inSelected = fromSelected;
    return fromSelected ? s : u;
}

bool ZEListTreeChecks::foldChecked(std::string_view full, std::string_view parent, const ZETreeCellInfo& cell,
                                   int64_t childrenCount) {
    if (full.empty() || childrenCount <= 0 || selected_.children(full) != childrenCount) return false;
    selected_.eraseChildrenOf(full);
    excluded_.eraseSubtree(full);
    if (!selected_.nearest(parent)) selected_.put(full, parent, cell);
    return true;
}

bool ZEListTreeChecks::foldUnchecked(std::string_view full, std::string_view parent,
                                     const ZETreeCellInfo& cell, int64_t childrenCount) {
    if (full.empty() || childrenCount <= 0 || excluded_.children(full) != childrenCount) return false;
    excluded_.eraseChildrenOf(full);
    selected_.eraseSubtree(full);
    if (selected_.nearest(parent)) excluded_.put(full, parent, cell);
    return true;
}

uint8_t ZEListTreeChecks::stateOf(std::string_view full, std::string_view parent, const ZETreeCellInfo& cell,
                                  int64_t childrenCount, bool* folded) {
    if (folded) *folded = false;
    if (childrenCount > 0) {
        if (foldChecked(full, parent, cell, childrenCount)) {
            if (folded) *folded = true;
            return kChecked;
        }
        if (foldUnchecked(full, parent, cell, childrenCount)) {
            if (folded) *folded = true;
            return kUnchecked;
        }
        if (selected_.below(full) > 0 || excluded_.below(full) > 0) return kMixed;
    }
    if (selected_.find(full)) return kChecked;
    if (excluded_.find(full)) return kUnchecked;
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
