/*
 * Keeps two sets of tree paths, checked nodes and exclusions, in one hash table and works out a
 * node's check state from them. Every change goes through put and erase, which also keep counts on
 * the parent and on each ancestor, so a redraw can tell a mixed or fully checked node without
 * scanning. Clicks and folds change the sets through these two alone. Asking for a state may
 * itself fold children into their parent, so stateOf can change the sets. The path functions at
 * the end are separate and work on lists the caller owns.
 */
#include "list/ZEListTreeChecks.h"

#include <algorithm>

#include "platform/foundation/Json.h"

namespace list {

namespace {

// The ancestors of a path, nearest first: cut at the last "/" again and again.
template <class F>
bool forEachAncestor(std::string_view path, F&& f) {
    // "a/b/c" gives "a/b" and then "a"; a path without "/" gives nothing. The callback returns
    // true to stop the walk.
    for (size_t cut = path.rfind('/'); cut != std::string_view::npos; cut = path.rfind('/')) {
        path = path.substr(0, cut);
        if (f(path)) return true;
    }
    return false;
}

// The character after the prefix must be "/": "a/b" lies in "a", "ab" does not.
bool isInSubtree(std::string_view key, std::string_view root) {
    return key.size() >= root.size() && key.compare(0, root.size(), root) == 0 &&
           (key.size() == root.size() || key[root.size()] == '/');
}

}  // namespace

uint32_t ZEListTreeChecks::tagOf(std::string_view path) {
    const uint64_t h = std::hash<std::string_view>()(path);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// A slot's home is its tag's low bits: the slots never need the path again to move.
size_t ZEListTreeChecks::slotOf(std::string_view path, uint32_t tag) const {
    if (slots_.empty()) return kNoSlot;
    // The table size is 64 or a doubling of it, so the mask does the work of a modulo. The load
    // limit in obtain keeps some slots empty, which is what ends this loop for an unknown path.
    const size_t mask = slots_.size() - 1;
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
        const Slot s = slots_[i];
        if (!s.record) return kNoSlot;
        if (s.tag == tag && records_[s.record - 1].key == path) return i;
    }
}

const ZEListTreeChecks::Entry* ZEListTreeChecks::entry(std::string_view path) const {
    const size_t at = slotOf(path, tagOf(path));
    return at == kNoSlot ? nullptr : &records_[slots_[at].record - 1].entry;
}

void ZEListTreeChecks::grow() {
    slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, Slot{});
    const size_t mask = slots_.size() - 1;
    for (size_t r = 0; r < records_.size(); ++r) {
        if (!records_[r].live) continue;
        size_t i = records_[r].tag & mask;
        while (slots_[i].record) i = (i + 1) & mask;
        slots_[i] = {records_[r].tag, static_cast<uint32_t>(r + 1)};
    }
}

// The reference holds only until the next call that adds a record, since records_ may then move;
// put therefore obtains each entry anew.
ZEListTreeChecks::Entry& ZEListTreeChecks::obtain(std::string_view path) {
    const uint32_t tag = tagOf(path);
    if (const size_t at = slotOf(path, tag); at != kNoSlot) return records_[slots_[at].record - 1].entry;
    // Keeps the table at most three quarters full: 64 slots take 48 entries, and the 49th (196 >
    // 192) doubles them first. A table without slots gets its first ones here too.
    if ((liveRecords_ + 1) * 4 > slots_.size() * 3) grow();
    uint32_t r;
    if (!freeRecords_.empty()) {
        r = freeRecords_.back();
        freeRecords_.pop_back();
    } else {
        r = static_cast<uint32_t>(records_.size());
        records_.emplace_back();
    }
    records_[r].key.assign(path);
    records_[r].tag = tag;
    records_[r].live = true;
    const size_t mask = slots_.size() - 1;
    size_t i = tag & mask;
    while (slots_[i].record) i = (i + 1) & mask;
    slots_[i] = {tag, r + 1};
    ++liveRecords_;
    return records_[r].entry;
}

// The record stays in records_ and its place goes on the free list: slots refer to records by
// index, and removing one would shift the rest.
void ZEListTreeChecks::release(size_t at) {
    const uint32_t r = slots_[at].record - 1;
    records_[r].key.clear();
    records_[r].live = false;
    records_[r].entry = Entry{};
    freeRecords_.push_back(r);
    --liveRecords_;
    // Backward shift: later slots of the same probe run move up, so no tombstones pile up.
    const size_t mask = slots_.size() - 1;
    size_t i = at;
    for (size_t j = (i + 1) & mask; slots_[j].record; j = (j + 1) & mask) {
        const size_t home = slots_[j].tag & mask;
        // An entry must not move in front of its home, or a lookup starting there would miss it.
        // With the gap at 5, an entry at 7 stays if its home is 6 and moves if it is 4; the second
        // form covers a run that wraps past the table's end.
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        slots_[i] = slots_[j];
        i = j;
    }
    slots_[i] = {};
}

const data::ZENodeInfo* ZEListTreeChecks::find(Side side, std::string_view path) const {
    const Entry* e = count_[side] ? entry(path) : nullptr;
    return e ? e->node[side].get() : nullptr;
}

ZEListTreeChecks::Near ZEListTreeChecks::nearBoth(std::string_view path) const {
    if (path.empty() || empty()) return {};
    // The remembered pointers are raw, so they count only while version_ stands: erase raises it
    // before it lets a node go.
    if (nearVersion_ == version_ && path == nearPath_) return near_;
    Near found;
    // Fills each side from the first path that has it, hence the nearest, and stops the walk once
    // each side is found or has no entries at all.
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

// Adding "a/b/c" under "a/b" raises the children count of "a/b" and the below count of both "a/b"
// and "a". The erase comes first so that a path put twice is counted once.
void ZEListTreeChecks::put(Side side, std::string_view full, std::string_view parent,
                           const data::ZETreeCellInfo& cell) {
    erase(side, full);
    data::ZETreeCellInfo info = cell;
    info.fullpath = std::string(full);
    ++version_;
    obtain(full).node[side] = std::make_shared<data::ZENodeInfo>(std::string(parent), info);
    ++count_[side];
    ++obtain(parent).children[side];
    forEachAncestor(full, [&](std::string_view a) {
        ++obtain(a).below[side];
        return false;
    });
}

void ZEListTreeChecks::erase(Side side, std::string_view full) {
    const size_t at = slotOf(full, tagOf(full));
    if (at == kNoSlot) return;
    Entry& own = records_[slots_[at].record - 1].entry;
    if (!own.node[side]) return;
    ++version_;
    // One count less of the entry; an entry left with nothing goes.
    auto drop = [&](std::string_view key, bool belowCount) {
        // Looked up afresh for each key: a release moves slots, so an earlier slot index may be
        // stale.
        const size_t c = slotOf(key, tagOf(key));
        if (c == kNoSlot) return;
        Entry& e = records_[slots_[c].record - 1].entry;
        int64_t& n = belowCount ? e.below[side] : e.children[side];
        if (n > 0) --n;
        if (e.unused()) release(c);
    };
    // Copied out, because the reset that follows may free the node that holds it.
    const std::string parent = own.node[side]->parentPath.value_or("");
    own.node[side].reset();
    --count_[side];
    if (own.unused()) release(at);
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
    // The keys are copied, since erase clears the key of a record it releases and goes on using
    // its path afterwards.
    std::vector<std::string> doomed;
    for (const Record& r : records_)
        if (r.entry.node[side] && isInSubtree(r.key, path)) doomed.push_back(r.key);
    for (const std::string& key : doomed) erase(side, key);
}

void ZEListTreeChecks::eraseChildrenOf(Side side, std::string_view parent) {
    if (children(side, parent) == 0) return;
    std::vector<std::string> doomed;
    for (const Record& r : records_) {
        const auto& node = r.entry.node[side];
        if (node && node->parentPath && *node->parentPath == parent) doomed.push_back(r.key);
    }
    for (const std::string& key : doomed) erase(side, key);
}

void ZEListTreeChecks::checkNode(std::string_view full, std::string_view parent,
                                 const data::ZETreeCellInfo& cell) {
    if (full.empty()) return;
    // A check speaks for the whole subtree, so entries at or below the node lose their meaning in
    // both caches.
    eraseSubtree(kSelected, full);
    eraseSubtree(kExcluded, full);
    // Under a checked ancestor the node is covered already, unless an exclusion lies between.
    if (!nearest(kSelected, parent) || nearest(kExcluded, parent)) put(kSelected, full, parent, cell);
}

// With "a" checked, unchecking "a/b" leaves "a" in place and adds an exclusion at "a/b";
// unchecking "a" itself takes its entry out instead.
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
    // Both records lie on one path upward, so the higher level is the nearer: checked at level 1
    // and excluded at level 2 gives the exclusion. With neither, the result is null and inSelected
    // is false.
    bool fromSelected = s && (!u || s->level > u->level);
    if (inSelected) *inSelected = fromSelected;
    return fromSelected ? s : u;
}

// Only entries naming the node as their parent count: 3 of 4 children checked changes nothing. A
// leaf's count of 0 never folds.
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
    // An exclusion is needed only beneath a checked ancestor. If "a" is checked with nothing
    // checked above it and both its children are excluded, all three entries go and none replaces
    // them.
    if (nearest(kSelected, parent)) put(kExcluded, full, parent, cell);
    return true;
}

uint8_t ZEListTreeChecks::stateOf(std::string_view full, std::string_view parent,
                                  const data::ZETreeCellInfo& cell, int64_t childrenCount, bool* folded) {
    if (folded) *folded = false;
    if (empty()) return kUnchecked;
    // One lookup answers every question about the node itself. (A fold that changes the caches, which
    // may move `e`, returns at once.)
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
    // The walk starts at the parent because the node's own entry was ruled out above; finding
    // nothing on the way up means unchecked.
    findNearParent(parent, &inSelected);
    return inSelected ? kChecked : kUnchecked;
}

namespace ZETreePaths {

namespace {
void remove(std::vector<std::string>& list, const std::string& path) {
    // Takes out every copy of the path, which matters because expandEvery may append duplicates.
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
