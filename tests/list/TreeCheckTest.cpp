// The check state of tree nodes: checked nodes stand for their subtree, exclusions punch holes in
// it, children fold into their parent once they all agree, and the expanded and collapsed path lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "list/ZEListTreeChecks.h"

using list::ZEListTreeChecks;
namespace ZETreePaths = list::ZETreePaths;

namespace {

data::ZETreeCellInfo cell(const std::string& path) {
    data::ZETreeCellInfo c;
    c.fullpath = path;
    c.strText = "node " + path;
    c.level = static_cast<int64_t>(std::count(path.begin(), path.end(), '/'));
    return c;
}

std::string parentOf(const std::string& path) {
    size_t cut = path.rfind('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Steps of "+path" (check) and "-path" (uncheck) applied in order.
void apply(ZEListTreeChecks& t, std::initializer_list<const char*> steps) {
    for (std::string s : steps) {
        std::string p = s.substr(1);
        if (s[0] == '+')
            t.checkNode(p, parentOf(p), cell(p));
        else
            t.uncheckNode(p, parentOf(p), cell(p));
    }
}

uint8_t leafState(ZEListTreeChecks& t, const std::string& p) {
    return t.stateOf(p, parentOf(p), cell(p), 0);
}

TEST(TreeChecks, StatesFollowTheNearestCachedAncestor) {
    struct Case {
        std::initializer_list<const char*> steps;
        const char* path;
        uint8_t state;
        size_t selected, excluded;
    };
    const uint8_t on = ZEListTreeChecks::kChecked, off = ZEListTreeChecks::kUnchecked;
    const Case cases[] = {
        {{}, "1/2/7", off, 0, 0},
        {{"+1/2"}, "1/2/7", on, 1, 0},
        {{"+1/2"}, "1/3/7", off, 1, 0},
        {{"+1/2", "-1/2/7"}, "1/2/7", off, 1, 1},
        {{"+1/2", "-1/2/7"}, "1/2/7/9", off, 1, 1},
        {{"+1/2", "-1/2/7"}, "1/2/8", on, 1, 1},
        // Checked again under its checked ancestor: the exclusion goes, nothing new is recorded.
        {{"+1/2", "-1/2/7", "+1/2/7"}, "1/2/7", on, 1, 0},
        // Checked inside an excluded subtree: recorded on its own.
        {{"+1", "-1/2", "+1/2/7"}, "1/2/7", on, 2, 1},
        {{"+1", "-1/2", "+1/2/7"}, "1/2/8", off, 2, 1},
        // Unchecking a checked node drops it and what it held.
        {{"+1/2", "+1/2/7", "-1/2"}, "1/2/7", off, 0, 0},
        // An uncheck with no checked ancestor records nothing.
        {{"-1/2"}, "1/2", off, 0, 0},
    };
    for (const Case& c : cases) {
        ZEListTreeChecks t;
        apply(t, c.steps);
        SCOPED_TRACE(c.path);
        EXPECT_EQ(leafState(t, c.path), c.state);
        EXPECT_EQ(t.selectedCount(), c.selected);
        EXPECT_EQ(t.excludedCount(), c.excluded);
    }
}

// What a node with children shows: mixed while anything is recorded below it, whichever cache.
TEST(TreeChecks, NodesWithChildrenShowMixedBelowAndTheirOwnOrInheritedStateElse) {
    struct Case {
        std::initializer_list<const char*> steps;
        const char* path;
        int64_t children;
        uint8_t state;
    };
    const uint8_t on = ZEListTreeChecks::kChecked, off = ZEListTreeChecks::kUnchecked,
                  mixed = ZEListTreeChecks::kMixed;
    const Case cases[] = {
        // A checked parent with one child unchecked.
        {{"+r/a", "-r/a/1"}, "r/a", 3, mixed},
        {{"+r/a", "-r/a/1"}, "r", 2, mixed},
        {{"+r/a", "-r/a/1"}, "r/a/2", 4, on},
        // An excluded child holding a checked grandchild.
        {{"+r", "-r/a", "+r/a/1"}, "r/a", 3, mixed},
        {{"+r", "-r/a", "+r/a/1"}, "r/b", 3, on},
        {{"+r", "-r/a", "+r/a/1"}, "r/a/2", 3, off},
        // Nothing below: the node's own record, else its nearest recorded ancestor.
        {{"+r/a"}, "r/a", 3, on},
        {{"+r", "-r/a"}, "r/a", 3, off},
        {{"+r", "-r/a"}, "r/a/1", 3, off},
        {{"+r"}, "r/a/1", 3, on},
        {{"+r/a"}, "r/b", 3, off},
        // Checked children but not all of them: no fold, mixed.
        {{"+r/a/1", "+r/a/2"}, "r/a", 3, mixed},
    };
    for (const Case& c : cases) {
        ZEListTreeChecks t;
        apply(t, c.steps);
        const std::string p = c.path;
        SCOPED_TRACE(p);
        EXPECT_EQ(t.stateOf(p, parentOf(p), cell(p), c.children), c.state);
    }
}

// Thousands of paths through the cache's growth and removals: every entry stays found, none is left.
TEST(TreeChecks, ManyPathsStayFoundThroughGrowthAndRemoval) {
    ZEListTreeChecks t;
    auto leaf = [](int i, int j) { return "'m" + std::to_string(i % 7) + "'/'i" + std::to_string(i) + "'/'" +
                                          std::to_string(j) + "'"; };
    for (int i = 0; i < 300; ++i)
        for (int j = 0; j < 10; ++j) {
            const std::string p = leaf(i, j);
            t.checkNode(p, parentOf(p), cell(p));
        }
    ASSERT_EQ(t.selectedCount(), 3000u);
    // Every third industry goes; the others lose one leaf each.
    for (int i = 0; i < 300; ++i) {
        const std::string p = leaf(i, 0);
        if (i % 3 == 0)
            t.deleteSelectedSubtree(parentOf(p));
        else
            t.uncheckNode(p, parentOf(p), cell(p));
    }
    EXPECT_EQ(t.selectedCount(), 200u * 9);
    for (int i = 0; i < 300; ++i) {
        const std::string ind = parentOf(leaf(i, 0));
        SCOPED_TRACE(ind);
        EXPECT_EQ(t.hasSelectedBelow(ind), i % 3 != 0);
        EXPECT_EQ(t.stateOf(ind, parentOf(ind), cell(ind), 10), i % 3 ? ZEListTreeChecks::kMixed
                                                                        : ZEListTreeChecks::kUnchecked);
        for (int j = 0; j < 10; ++j)
            ASSERT_EQ(leafState(t, leaf(i, j)),
                      i % 3 && j ? ZEListTreeChecks::kChecked : ZEListTreeChecks::kUnchecked);
    }
    for (int m = 0; m < 7; ++m) t.deleteSelectedSubtree("'m" + std::to_string(m) + "'");
    EXPECT_TRUE(t.empty());
    EXPECT_FALSE(t.hasSelectedBelow("'m1'"));
    // The emptied cache takes new paths as before.
    apply(t, {"+x/y"});
    EXPECT_EQ(leafState(t, "x/y/z"), ZEListTreeChecks::kChecked);
}

TEST(TreeChecks, SubtreeDeletionSparesSiblingsSharingTheText) {
    ZEListTreeChecks t;
    apply(t, {"+1/2", "+1/23", "+1/2x"});
    t.checkNode("1/2/5", "1/2", cell("1/2/5"));  // covered: not recorded
    apply(t, {"-1/2/5"});
    EXPECT_EQ(t.excludedCount(), 1u);
    t.deleteSelectedSubtree("1/2");
    t.deleteExcludedSubtree("1/2");
    EXPECT_FALSE(t.nearestSelected("1/2"));
    EXPECT_TRUE(t.nearestSelected("1/23"));
    EXPECT_TRUE(t.nearestSelected("1/2x"));
    EXPECT_EQ(t.excludedCount(), 0u);
    EXPECT_FALSE(t.hasSelectedBelow("1/2"));
    EXPECT_TRUE(t.hasSelectedBelow("1"));
    EXPECT_FALSE(t.hasSelectedBelow("1/23"));
}

TEST(TreeChecks, NearestAncestorOfEitherCache) {
    ZEListTreeChecks t;
    // Selected at level 1 ("1/2"), excluded at level 2 ("1/2/3").
    apply(t, {"+1/2", "-1/2/3"});
    bool inSelected = true;
    const data::ZENodeInfo* n = t.findNearParent("1/2/3/4", &inSelected);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->fullPath, "1/2/3");
    EXPECT_FALSE(inSelected);
    n = t.findNearParent("1/2/5", &inSelected);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->fullPath, "1/2");
    EXPECT_TRUE(inSelected);
    EXPECT_FALSE(t.findNearParent("9", &inSelected));
    EXPECT_FALSE(t.findNearParent("", &inSelected));
    EXPECT_EQ(t.nearestSelected("1/2/3/4")->parentPath, "1");

    // Equal levels give the excluded one: one checked and one excluded node both at level 1.
    ZEListTreeChecks same;
    data::ZETreeCellInfo a = cell("a/x"), b = cell("a/x/y");
    b.level = a.level;
    same.checkNode("a/x", "a", a);
    same.uncheckNode("a/x/y", "a/x", b);
    n = same.findNearParent("a/x/y/z", &inSelected);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->fullPath, "a/x/y");
    EXPECT_FALSE(inSelected);
}

TEST(TreeChecks, ChildrenFoldIntoTheirParentOnceAllAgree) {
    ZEListTreeChecks t;
    apply(t, {"+r/a/1", "+r/a/2"});
    bool folded = true;
    // Two of three children: the parent shows mixed and nothing folds.
    EXPECT_EQ(t.stateOf("r/a", "r", cell("r/a"), 3, &folded), ZEListTreeChecks::kMixed);
    EXPECT_FALSE(folded);
    apply(t, {"+r/a/3"});
    EXPECT_EQ(t.stateOf("r/a", "r", cell("r/a"), 3, &folded), ZEListTreeChecks::kChecked);
    EXPECT_TRUE(folded);
    EXPECT_EQ(t.selectedCount(), 1u);
    EXPECT_TRUE(t.nearestSelected("r/a/2"));
    EXPECT_EQ(t.nearestSelected("r/a/2")->fullPath, "r/a");

    // Unchecking each child again folds into an exclusion; the parent's own entry goes.
    apply(t, {"-r/a/1", "-r/a/2", "-r/a/3"});
    EXPECT_EQ(t.stateOf("r/a", "r", cell("r/a"), 3, &folded), ZEListTreeChecks::kUnchecked);
    EXPECT_TRUE(folded);
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(leafState(t, "r/a/1"), ZEListTreeChecks::kUnchecked);

    // Under a checked grandparent the fold leaves one exclusion for the parent.
    apply(t, {"+r", "-r/a/1", "-r/a/2"});
    EXPECT_EQ(t.stateOf("r/a", "r", cell("r/a"), 2, &folded), ZEListTreeChecks::kUnchecked);
    EXPECT_TRUE(folded);
    EXPECT_EQ(t.excludedCount(), 1u);
    EXPECT_TRUE(t.nearestExcluded("r/a/1"));
    EXPECT_EQ(leafState(t, "r/b"), ZEListTreeChecks::kChecked);
    EXPECT_EQ(t.stateOf("r", "", cell("r"), 5), ZEListTreeChecks::kMixed);
}

// The rules written out plainly (ordered maps, scans over every record), against which the cached
// counts and the remembered ancestor walk must give the same states and records.
struct PlainChecks {
    struct Node {
        std::string parent;
        int64_t level;
    };
    std::map<std::string, Node> sel, exc;

    static bool inSubtree(const std::string& key, const std::string& root) {
        return key == root || key.rfind(root + "/", 0) == 0;
    }
    static const std::pair<const std::string, Node>* nearest(const std::map<std::string, Node>& m,
                                                             std::string p) {
        while (!p.empty()) {
            auto it = m.find(p);
            if (it != m.end()) return &*it;
            p = parentOf(p);
        }
        return nullptr;
    }
    static bool below(const std::map<std::string, Node>& m, const std::string& p) {
        for (const auto& [k, n] : m)
            if (k.rfind(p + "/", 0) == 0) return true;
        return false;
    }
    static void eraseSubtree(std::map<std::string, Node>& m, const std::string& p) {
        std::erase_if(m, [&](const auto& kv) { return inSubtree(kv.first, p); });
    }
    static Node node(const std::string& full, const std::string& parent) {
        return {parent, cell(full).level};
    }
    void check(const std::string& f, const std::string& a) {
        eraseSubtree(sel, f);
        eraseSubtree(exc, f);
        if (!nearest(sel, a) || nearest(exc, a)) sel[f] = node(f, a);
    }
    void uncheck(const std::string& f, const std::string& a) {
        if (sel.count(f)) {
            eraseSubtree(sel, f);
            return;
        }
        if (nearest(sel, a)) exc[f] = node(f, a);
    }
    // Folds the children of f out of `from` when all n of them are there.
    bool fold(std::map<std::string, Node>& from, std::map<std::string, Node>& other, const std::string& f,
              const std::string& a, int64_t n, bool checked) {
        int64_t count = 0;
        for (const auto& [k, v] : from) count += v.parent == f;
        if (n <= 0 || count != n) return false;
        std::erase_if(from, [&](const auto& kv) { return kv.second.parent == f; });
        eraseSubtree(other, f);
        if ((nearest(sel, a) != nullptr) != checked) from[f] = node(f, a);
        return true;
    }
    uint8_t state(const std::string& f, const std::string& a, int64_t n) {
        if (n > 0) {
            if (fold(sel, exc, f, a, n, true)) return ZEListTreeChecks::kChecked;
            if (fold(exc, sel, f, a, n, false)) return ZEListTreeChecks::kUnchecked;
            if (below(sel, f) || below(exc, f)) return ZEListTreeChecks::kMixed;
        }
        if (sel.count(f)) return ZEListTreeChecks::kChecked;
        if (exc.count(f)) return ZEListTreeChecks::kUnchecked;
        auto s = nearest(sel, a), u = nearest(exc, a);
        return s && (!u || s->second.level > u->second.level) ? ZEListTreeChecks::kChecked
                                                              : ZEListTreeChecks::kUnchecked;
    }
};

TEST(TreeChecks, SameStatesAsThePlainRulesOverRandomClicks) {
    // Two roots, three children each and three leaves under every child; keys "1" and "12" share
    // their first character, so prefix slips show.
    const std::vector<std::string> keys = {"1", "12", "2"};
    std::vector<std::pair<std::string, int64_t>> nodes;  // tree order, with child counts
    for (const std::string root : {"a", "b"}) {
        nodes.emplace_back(root, 3);
        for (const auto& k : keys) {
            nodes.emplace_back(root + "/" + k, 3);
            for (const auto& l : keys) nodes.emplace_back(root + "/" + k + "/" + l, 0);
        }
    }
    std::mt19937 random(7);
    for (int run = 0; run < 40; ++run) {
        ZEListTreeChecks t;
        PlainChecks plain;
        for (int click = 0; click < 60; ++click) {
            const auto& [path, children] = nodes[random() % nodes.size()];
            const std::string parent = parentOf(path);
            if (random() % 3) {
                t.checkNode(path, parent, cell(path));
                plain.check(path, parent);
            } else {
                t.uncheckNode(path, parent, cell(path));
                plain.uncheck(path, parent);
            }
            // A redraw over every row, in tree order or backwards; folds change the caches mid-way.
            const bool backwards = random() % 2;
            for (size_t i = 0; i < nodes.size(); ++i) {
                const auto& [p, n] = nodes[backwards ? nodes.size() - 1 - i : i];
                ASSERT_EQ(t.stateOf(p, parentOf(p), cell(p), n), plain.state(p, parentOf(p), n))
                    << "run " << run << " click " << click << " row " << p;
            }
            ASSERT_EQ(t.selectedCount(), plain.sel.size());
            ASSERT_EQ(t.excludedCount(), plain.exc.size());
            for (const auto& [p, n] : nodes) {
                const auto* s = PlainChecks::nearest(plain.sel, p);
                const data::ZENodeInfo* got = t.nearestSelected(p);
                ASSERT_EQ(got ? got->fullPath.value_or("") : "", s ? s->first : "") << p;
                ASSERT_EQ(t.hasExcludedBelow(p), PlainChecks::below(plain.exc, p)) << p;
            }
        }
    }
}

TEST(TreePaths, ExpandCollapseAndScriptArrays) {
    std::vector<std::string> ex, co;
    ZETreePaths::addExpand(ex, co, "a");
    ZETreePaths::addExpand(ex, co, "a/b");
    ZETreePaths::addExpand(ex, co, "a");
    EXPECT_EQ(ZETreePaths::scriptArray(ex), R"(["a","a/b"])");
    EXPECT_EQ(ZETreePaths::scriptArray({}), "[]");
    ZETreePaths::addCollapse(ex, co, "a");
    EXPECT_EQ(ex, std::vector<std::string>{"a/b"});
    EXPECT_EQ(co, std::vector<std::string>{"a"});
    // A query showing everything expanded keeps only the collapsed list.
    ZETreePaths::addExpand(ex, co, "a", true);
    EXPECT_EQ(ex, std::vector<std::string>{"a/b"});
    EXPECT_TRUE(co.empty());
    // Collapsing all leaves earlier expansions; expanding all twice lists each node twice.
    ZETreePaths::expandEvery(ex, co, {"a/b"}, false);
    EXPECT_EQ(ex, std::vector<std::string>{"a/b"});
    ZETreePaths::expandEvery(ex, co, {"x", "y"}, true);
    ZETreePaths::expandEvery(ex, co, {"x"}, true);
    EXPECT_EQ(ex, (std::vector<std::string>{"a/b", "x", "y", "x"}));
    EXPECT_EQ(co, std::vector<std::string>{"a/b"});
    // Script arrays are JSON: a quote or backslash in a key cannot end the string.
    EXPECT_EQ(ZETreePaths::scriptArray({R"('a"b'/c\)"}), R"(["'a\"b'/c\\"])");
}

}  // namespace

#include "data/ZEDataProvider.h"
#include "platform/ui/Event.h"
#include "tests/list/ListTestKit.h"

namespace {

using platform::Value;

const char* kCheckList =
    R"(<listview hideheader="YES"><Field name="code" caption="代码" width="80"/>
    <Field name="Pick" caption="选" width="30" checkvaluefield="name"/>
    <Field name="price" caption="现价" width="90"/></listview>)";

TEST(ListChecks, RecordsFollowTheIdentifyingValueInRowOrder) {
    auto ds = listtest::localRows(8);
    auto l = listtest::makeList(kCheckList, {300, 200}, ds);
    auto pick = l->columnWithName("pick");
    auto code = l->columnWithName("code");
    ASSERT_TRUE(pick && code);
    EXPECT_EQ(l->getCheckValueString("pick", ","), "");
    EXPECT_FALSE(l->getUncheckValueString("pick", ","));
    for (int64_t r : {5, 1, 3}) l->setCheckValueWithColumn(pick, r, "T" + std::to_string(r), 2);
    // Values of checkvaluefield ("name"); without one, the primary key.
    EXPECT_EQ(l->getCheckValueString("PICK", ","), "N1,N3,N5");
    EXPECT_EQ(l->getCheckValueString("pick", ""), "N1N3N5");
    EXPECT_EQ(l->getCheckDataString("pick", ";"), "T1;T3;T5");
    EXPECT_EQ(l->getUncheckValueString("pick", ","), "N0,N2,N4,N6,N7");
    EXPECT_EQ(l->getUncheckDataString("code", ","), std::nullopt);
    l->setCheckValueWithColumn(code, 2, "C2", 2);
    EXPECT_EQ(l->getCheckValueString("code", ","), "K2");
    EXPECT_EQ(l->getUncheckDataString("code", ","), "C0,C1,C3,C4,C5,C6,C7");
    l->setCheckValueWithColumn(pick, 3, "T3", 1);
    l->setCheckValueWithColumn(pick, 1, "T1", 7);  // no such state: nothing changes
    EXPECT_EQ(l->getCheckValueString("pick", ","), "N1,N5");

    // A re-sort moves the records: the checks go with them, listed in their new row order.
    ds->moveRecordToIndex(0, 5);  // N5 now first
    EXPECT_TRUE(l->isRowChecked(pick, 0));
    EXPECT_FALSE(l->isRowChecked(pick, 5));
    EXPECT_EQ(l->getCheckDataString("pick", ","), "T5,T1");
}

TEST(ListTree, ExpandListsNeedABoundListAndHonourExpandAll) {
    auto l = listtest::makeList(kCheckList, {300, 200}, listtest::localRows(3));
    l->addExpandNode(std::string("'a'"));  // local rows without a provider or data set: not bound
    EXPECT_TRUE(l->expandedPaths().empty());

    struct Case {
        const char* query;
        std::vector<std::string> expanded;
    } cases[] = {
        {"tree * from t {expand} {collapse}", {"'a'", "'a'/'b'"}},
        {"TREE * FROM t Expand All {collapse}", {}},
    };
    for (const Case& c : cases) {
        auto ds = listtest::localRows(3);
        ds->dataProviderName = "tree_sdb";
        auto bound = listtest::makeList(kCheckList, {300, 200}, ds);
        auto provider = std::make_shared<data::ZEDataProvider>();
        provider->setSqlmodel(std::string(c.query));
        ds->setDataProvider(provider);
        bound->addCollapseNode(std::string("'a'"));
        for (const char* p : {"'a'", "'a'/'b'", "'a'"}) bound->addExpandNode(std::string(p));
        SCOPED_TRACE(c.query);
        EXPECT_EQ(bound->expandedPaths(), c.expanded);
        EXPECT_TRUE(bound->collapsedPaths().empty());
    }
}

TEST(ListTree, ServicesForScriptsAndTheLog) {
    auto rev = listtest::makeList(R"(<listview displaymode="reversepush"><Field name="code"/></listview>)",
                                  {300, 300}, listtest::localRows(10));
    auto plain = listtest::makeList(kCheckList, {300, 300}, listtest::localRows(10));
    EXPECT_EQ(plain->datarowByListrow(0), 0);
    EXPECT_EQ(plain->datarowByListrow(10), -1);
    EXPECT_EQ(plain->datarowByListrow(-1), -1);
    ASSERT_TRUE(rev->displaymode->isReversePush());
    EXPECT_EQ(rev->datarowByListrow(0), 9);

    struct Case {
        const char* query;
        std::optional<std::string> table;
    } cases[] = {
        {"select a from md.quote fixed '600000' where x", "md.quote"},
        {"SELECT a FROM dd.quote FIXED {code}", "dd.quote"},
        {"select a from md.quote", std::nullopt},
        {"select fixed from t", std::nullopt},
    };
    for (const Case& c : cases) {
        auto ds = listtest::localRows(1);
        auto l = listtest::makeList(kCheckList, {300, 100}, ds);
        auto provider = std::make_shared<data::ZEDataProvider>();
        provider->setSqlmodel(std::string(c.query));
        ds->setDataProvider(provider);
        EXPECT_EQ(l->getSqlTableName(), c.table) << c.query;
    }

    using platform::EventType;
    EXPECT_EQ(plain->userActionRecord(platform::Event::mouse(EventType::kLeftMouseDown, {1, 1})), "点击");
    EXPECT_EQ(plain->userActionRecord(platform::Event::key(EventType::kKeyDown, 0, 0, "a")), "键盘按键:a");
    platform::Event wheel;
    wheel.type = EventType::kScrollWheel;
    EXPECT_EQ(plain->userActionRecord(wheel), "滚轮滚动");
    EXPECT_EQ(plain->userActionRecord(platform::Event::mouse(EventType::kRightMouseDown, {1, 1})),
              std::nullopt);
}

}  // namespace
