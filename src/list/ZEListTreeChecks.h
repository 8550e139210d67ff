// The check state behind a tree list: the nodes the user checked (each standing for its whole
// subtree) and the nodes unchecked below a checked ancestor, from which every node's state follows,
// and the expanded and collapsed paths the list asks its query for. Paths are node keys joined by
// "/"; a node's ancestors are found by cutting at the last "/".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/ZEDataValue.h"

namespace list {

class ZEListTreeChecks {
  public:
    // Check states shared with the cells.
    static constexpr uint8_t kUnchecked = 1, kChecked = 2, kMixed = 3;

    // A click on a node's check box: checks, respectively unchecks, the node `full` whose parent is
    // `parent`.
    void checkNode(std::string_view full, std::string_view parent, const data::ZETreeCellInfo& cell);
    void uncheckNode(std::string_view full, std::string_view parent, const data::ZETreeCellInfo& cell);

    // The record of the path or of its nearest ancestor in the cache; null when none.
    const data::ZENodeInfo* nearestSelected(std::string_view path) const { return nearest(kSelected, path); }
    const data::ZENodeInfo* nearestExcluded(std::string_view path) const { return nearest(kExcluded, path); }
    // Whether the cache holds a node strictly below the path.
    bool hasSelectedBelow(std::string_view path) const { return below(kSelected, path) > 0; }
    bool hasExcludedBelow(std::string_view path) const { return below(kExcluded, path) > 0; }
    // Removes the path and every path below it (P and P + "/...", never a sibling sharing P's text).
    void deleteSelectedSubtree(std::string_view path) { eraseSubtree(kSelected, path); }
    void deleteExcludedSubtree(std::string_view path) { eraseSubtree(kExcluded, path); }
    // The nearer of the nearest ancestors-or-self in the two caches (the excluded one at equal levels);
    // `inSelected` tells which cache it came from.
    const data::ZENodeInfo* findNearParent(std::string_view path, bool* inSelected) const;
    // When every one of the node's `childrenCount` children is explicitly checked (unchecked), their
    // entries fold into one for the node; true when they did.
    bool foldChecked(std::string_view full, std::string_view parent, const data::ZETreeCellInfo& cell,
                     int64_t childrenCount);
    bool foldUnchecked(std::string_view full, std::string_view parent, const data::ZETreeCellInfo& cell,
                       int64_t childrenCount);
    // The state a node shows, first decision winning: its children all checked or all unchecked
    // (folded, `folded` set), something cached below it (mixed), its own entry, else its nearest
    // cached ancestor. `childrenCount` 0 for a leaf.
    uint8_t stateOf(std::string_view full, std::string_view parent, const data::ZETreeCellInfo& cell,
                    int64_t childrenCount, bool* folded = nullptr);

    size_t selectedCount() const { return count_[kSelected]; }
    size_t excludedCount() const { return count_[kExcluded]; }
    bool empty() const { return count_[kSelected] == 0 && count_[kExcluded] == 0; }

  private:
    enum Side { kSelected = 0, kExcluded = 1 };

    // Everything both caches know of one path, so that the questions a redraw asks of a row are
    // answered by one lookup of the row's path: its own record in each cache, how many records lie
    // below it and how many name it as their parent.
    struct Entry {
        std::shared_ptr<data::ZENodeInfo> node[2];
        int64_t below[2] = {0, 0};
        int64_t children[2] = {0, 0};
        bool unused() const {
            return !node[0] && !node[1] && !below[0] && !below[1] && !children[0] && !children[1];
        }
    };
    // The entries by path: a flat table of slots (a tag of the path's hash and the entry's place; open
    // addressing, linear probing) over a dense list of entries. Most rows of a redraw have no entry,
    // and the slots alone answer them, mostly in one cache line; a node per path would cost several.
    struct Record {
        std::string key;
        uint32_t tag = 0;
        bool live = false;
        Entry entry;
    };
    struct Slot {
        uint32_t tag = 0;
        uint32_t record = 0;  // 1 + the record's index; 0 when empty
    };
    static constexpr size_t kNoSlot = ~size_t(0);
    static uint32_t tagOf(std::string_view path);
    size_t slotOf(std::string_view path, uint32_t tag) const;
    // The entry of the path, made empty when missing.
    Entry& obtain(std::string_view path);
    // Drops the entry in the slot: its record is kept for a later path.
    void release(size_t slot);
    void grow();

    const Entry* entry(std::string_view path) const;
    const data::ZENodeInfo* find(Side side, std::string_view path) const;
    const data::ZENodeInfo* nearest(Side side, std::string_view path) const;
    int64_t below(Side side, std::string_view path) const;
    int64_t children(Side side, std::string_view parent) const;
    void put(Side side, std::string_view full, std::string_view parent, const data::ZETreeCellInfo& cell);
    void erase(Side side, std::string_view full);
    void eraseSubtree(Side side, std::string_view path);
    void eraseChildrenOf(Side side, std::string_view parent);
    // The nearest records of a path in both caches, from one walk up its ancestors.
    struct Near {
        const data::ZENodeInfo* node[2] = {nullptr, nullptr};
    };
    Near nearBoth(std::string_view path) const;

    std::vector<Slot> slots_;
    std::vector<Record> records_;
    std::vector<uint32_t> freeRecords_;
    size_t liveRecords_ = 0;
    size_t count_[2] = {0, 0};
    // Bumped by every change of the caches; the remembered walk below holds while it stands.
    uint64_t version_ = 0;
    // The last parent path walked: the rows of one parent lie together in a tree list, so a redraw
    // walks each parent's ancestors once, not once per child.
    mutable std::string nearPath_;
    mutable uint64_t nearVersion_ = ~uint64_t(0);
    mutable Near near_;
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

}  // namespace list
