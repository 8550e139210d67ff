// The check state behind a tree list: the nodes the user checked (each standing for its whole
// subtree) and the nodes unchecked below a checked ancestor, from which every node's state follows,
// and the expanded and collapsed paths the list asks its query for. Paths are node keys joined by
// "/"; a node's ancestors are found by cutting at the last "/".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/ZEDataValue.h"

class ZEListTreeChecks {
  public:
    // Check states shared with the cells.
    static constexpr uint8_t kUnchecked = 1, kChecked = 2, kMixed = 3;

    // A click on a node's check box: checks, respectively unchecks, the node `full` whose parent is
    // `parent`.
    void checkNode(std::string_view full, std::string_view parent, const ZETreeCellInfo& cell);
    void uncheckNode(std::string_view full, std::string_view parent, const ZETreeCellInfo& cell);

    // The record of the path or of its nearest ancestor in the cache; null when none.
    const ZENodeInfo* nearestSelected(std::string_view path) const { return selected_.nearest(path); }
    const ZENodeInfo* nearestExcluded(std::string_view path) const { return excluded_.nearest(path); }
    // Whether the cache holds a node strictly below the path.
    bool hasSelectedBelow(std::string_view path) const { return selected_.below(path) > 0; }
    bool hasExcludedBelow(std::string_view path) const { return excluded_.below(path) > 0; }
    // Removes the path and every path below it (P and P + "/...", never a sibling sharing P's text).
    void deleteSelectedSubtree(std::string_view path) { selected_.eraseSubtree(path); }
    void deleteExcludedSubtree(std::string_view path) { excluded_.eraseSubtree(path); }
    // The nearer of the nearest ancestors-or-self in the two caches (the excluded one at equal levels);
    // `inSelected` tells which cache it came from.
    const ZENodeInfo* findNearParent(std::string_view path, bool* inSelected) const;
    // When every one of the node's `childrenCount` children is explicitly checked (unchecked), their
    // entries fold into one for the node; true when they did.
    bool foldChecked(std::string_view full, std::string_view parent, const ZETreeCellInfo& cell,
                     int64_t childrenCount);
    bool foldUnchecked(std::string_view full, std::string_view parent, const ZETreeCellInfo& cell,
                       int64_t childrenCount);
    // The state a node shows, first decision winning: its children all checked or all unchecked
    // (folded, `folded` set), something cached below it (mixed), its own entry, else its nearest
    // cached ancestor. `childrenCount` 0 for a leaf.
    uint8_t stateOf(std::string_view full, std::string_view parent, const ZETreeCellInfo& cell,
                    int64_t childrenCount, bool* folded = nullptr);

    size_t selectedCount() const { return selected_.nodes.size(); }
    size_t excludedCount() const { return excluded_.nodes.size(); }
    bool empty() const { return selected_.nodes.empty() && excluded_.nodes.empty(); }

  private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    template <class V>
    using Map = std::unordered_map<std::string, V, Hash, std::equal_to<>>;

    // One cache with two counts kept beside it so that the questions a redraw asks per row are
    // hash lookups: how many entries lie below each ancestor, and how many entries name each parent.
    struct Cache {
        Map<std::shared_ptr<ZENodeInfo>> nodes;
        Map<int64_t> belowCount;
        Map<int64_t> childCount;

        const ZENodeInfo* find(std::string_view path) const;
        const ZENodeInfo* nearest(std::string_view path) const;
        int64_t below(std::string_view path) const;
        int64_t children(std::string_view parent) const;
        void put(std::string_view full, std::string_view parent, const ZETreeCellInfo& cell);
        void erase(std::string_view full);
        void eraseSubtree(std::string_view path);
        void eraseChildrenOf(std::string_view parent);
    };

    Cache selected_, excluded_;
};

// The expanded and collapsed paths a tree list asks its query for, in the order they were asked for.
namespace ZETreePaths {
// Expands P: appended unless there (never with `expandAll`: the query shows every node expanded
// already); it leaves the collapsed list either way.
void addExpand(std::vector<std::string>& expand, std::vector<std::string>& collapse, const std::string& path,
               bool expandAll = false);
// Collapses P: appended unless there; it leaves the expanded list.
void addCollapse(std::vector<std::string>& expand, std::vector<std::string>& collapse,
                 const std::string& path);
// All nodes with children: expanding appends every path (no duplicate check) and takes it out of the
// collapsed list; collapsing appends to the collapsed list only.
void expandEvery(std::vector<std::string>& expand, std::vector<std::string>& collapse,
                 const std::vector<std::string>& paths, bool expandIt);
// The paths as a script array: a JSON array of strings.
std::string scriptArray(const std::vector<std::string>& paths);
}  // namespace ZETreePaths
