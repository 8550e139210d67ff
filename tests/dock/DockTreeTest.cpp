// The dock split tree: the layout arithmetic, docking, insertion, removal with collapse, hit tests and
// a randomized run of dock, tab, drag and remove steps that checks the tree's invariants after each.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "dock/ZEUIDockSplitView.h"
#include "tests/dock/DockTestSupport.h"

namespace {

using dock::ZEUIDockNode;
using dock::ZEUIDockViewInfo;
using docktest::rootView;
using docktest::tab;
using platform::Rect;

// One row of the layout table: the side and rate given to dockViewInfo, the window width, and the
// rectangles expected for the two halves and the bar between them. The height is 600 in each row.
struct LayoutCase {
    uint64_t type;
    double rate;
    double width;
    Rect first, second, split;
};

// The rate measures the second half, the newly docked one. For a right dock at 0.3 of 1000 the
// extent is 300: the first half gets 1000 - 300 = 700, and the second starts one point later at
// 701 and keeps 299. The gap is therefore paid for by the second half. On the left at 0.25 of 998
// the extent 249.5 becomes 249, so the second half is 248 wide and the first starts at 249.
TEST(DockTree, LayoutCutsByRateTypeAndSplitLine) {
    const LayoutCase cases[] = {
        {dock::kDockRight, 0.3, 1000, {0, 0, 700, 600}, {701, 0, 299, 600}, {700, 0, 3, 602}},
        {dock::kDockLeft, 0.25, 998, {249, 0, 749, 600}, {0, 0, 248, 600}, {248, 0, 3, 602}},
        // 0.3 of 1001 is 300.3: the extent is truncated before the halves are cut.
        {dock::kDockRight, 0.3, 1001, {0, 0, 701, 600}, {702, 0, 299, 600}, {701, 0, 3, 602}},
        {dock::kDockTop, 0.4, 1000, {0, 240, 1000, 360}, {0, 0, 1000, 239}, {0, 239, 1002, 3}},
        {dock::kDockBottom, 0.5, 1000, {0, 0, 1000, 300}, {0, 301, 1000, 299}, {0, 300, 1002, 3}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " rate " << c.rate << " width " << c.width);
        auto root = rootView(c.width, 600);
        auto a = tab("a"), b = tab("b");
        root->addViewInfo(a);
        // The head has a free second half here, so docking fills it and returns the head itself. A
        // different node would mean that a needless level was added, and the checks below would
        // read the wrong halves.
        ASSERT_EQ(root->dockHead->dockViewInfo(b, a.get(), c.type, c.rate), root->dockHead);
        root->reflashViews();
        // The same rectangles are read from the node, from the tab records and from the group's
        // view, because one layout pass has to keep all of them in step.
        EXPECT_EQ(root->dockHead->rectView(0), c.first);
        EXPECT_EQ(root->dockHead->rectView(1), c.second);
        EXPECT_EQ(a->rectView, c.first);
        EXPECT_EQ(b->rectView, c.second);
        ASSERT_TRUE(root->dockHead->splitView);
        // The bar's frame is 3 points thick and 2 points longer than the 600 or 1000 side it runs
        // along, although the gap is one point. It starts at the gap and overlaps the half that
        // follows.
        EXPECT_EQ(root->dockHead->splitView->frame(), c.split);
        EXPECT_EQ(root->dockHead->splitView->superview(), root);
        EXPECT_EQ(root->dockHead->getDockInfo(1)->dockView->frame(), c.second);
    }
}

// With the second half empty there is nothing to divide, so no extent or gap is subtracted and no
// bar is created.
TEST(DockTree, OneGroupTakesTheWholeRectangleWithoutABar) {
    auto root = rootView();
    auto a = tab("a");
    root->addViewInfo(a);
    root->reflashViews();
    EXPECT_EQ(a->rectView, Rect(0, 0, 1000, 600));
    EXPECT_FALSE(root->dockHead->splitView);
}

// Bit 1 collapses a left dock, 2 a bottom dock and 4 a right dock. The value 7 sets all three and
// still leaves a top dock open, and 8 matches none of the sides tried. A collapsed second half
// gets an empty rectangle, and the first half then takes the full 1000 by 600 with no gap.
TEST(DockTree, StatusBitsCollapseOnlyTheirSides) {
    struct Case {
        int64_t status;
        uint64_t type;
        bool collapsed;
    } const cases[] = {
        {1, dock::kDockLeft, true},   {4, dock::kDockRight, true}, {2, dock::kDockBottom, true},
        {7, dock::kDockTop, false},   {2, dock::kDockLeft, false}, {1, dock::kDockRight, false},
        {8, dock::kDockRight, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " type " << c.type);
        auto root = rootView();
        auto a = tab("a"), b = tab("b");
        root->addViewInfo(a);
        root->dockHead->dockViewInfo(b, a.get(), c.type, 0.3);
        root->hideDockStatus = c.status;
        root->reflashViews();
        // Both comparisons are matched against the flag, so a row that must not collapse also
        // fails if either half looks collapsed.
        EXPECT_EQ(root->dockHead->rectView(1) == Rect(0, 0, 0, 0), c.collapsed);
        EXPECT_EQ(root->dockHead->rectView(0) == Rect(0, 0, 1000, 600), c.collapsed);
    }
}

// The hide bits travel down through first halves only. Here b fills the head's second half and c
// is docked left of b inside it, so the left bit does not reach c and it keeps its width.
TEST(DockTree, StatusReachesOnlyTheChainOfFirstHalves) {
    auto root = rootView();
    auto a = tab("a"), b = tab("b"), c = tab("c");
    root->addViewInfo(a);
    root->dockHead->dockViewInfo(b, a.get(), dock::kDockRight, 0.5);
    // A left half inside the right half's subtree.
    auto inner = root->dockHead->dockViewInfo(c, b.get(), dock::kDockLeft, 0.5);
    // The head is already full, so docking beside b has to make a node. Without it c would not be
    // nested and the test would prove nothing.
    ASSERT_NE(inner, root->dockHead);
    root->hideDockStatus = dock::kHideLeft;
    root->reflashViews();
    EXPECT_GT(c->rectView.width(), 0);
}

// Docking has two paths. If the head's second half is free, the new tab goes there. Otherwise the
// half that holds the target is replaced by a new node, with the target's group first and the new
// tab second. The parent reference has to be set in the same step, since removal and the tree walk
// depend on it.
TEST(DockTree, DockingFillsTheHeadThenWrapsTheTargetsHalf) {
    auto root = rootView();
    auto a = tab("a"), b = tab("b"), c = tab("c"), d = tab("d");
    root->addViewInfo(a);
    auto head = root->dockHead;
    EXPECT_EQ(head->dockViewInfo(b, a.get(), dock::kDockRight, 0.3), head) << "no node is made";
    EXPECT_EQ(head->getViewInfo(1), b);
    auto wrapped = head->dockViewInfo(c, a.get(), dock::kDockBottom, 0.4);
    ASSERT_NE(wrapped, head);
    EXPECT_EQ(head->getSubNode(0), wrapped);
    EXPECT_EQ(wrapped->getParentNode(), head);
    EXPECT_EQ(wrapped->getViewInfo(0), a) << "the target's group stays first";
    EXPECT_EQ(wrapped->getViewInfo(1), c);
    // Beside a group that lies in a second half: that half is wrapped and the other keeps its contents.
    auto second = head->dockViewInfo(d, b.get(), dock::kDockTop, 0.2);
    EXPECT_EQ(head->getSubNode(1), second);
    EXPECT_EQ(second->getViewInfo(0), b);
    EXPECT_EQ(second->getViewInfo(1), d);
    EXPECT_EQ(head->getSubNode(0), wrapped);
    // The first tab is found by descending through first halves, so it is still a although a now
    // lies one level deeper.
    EXPECT_EQ(head->getFirstViewInfo(), a);
}

// Finite rates are clamped to 0.1 through 0.9, so 1.7 is stored as 0.9 and -3 as 0.1. NaN and
// infinity are not clamped: the call returns null and the tab is not docked. Callers have to check
// the result before they treat a tab as part of the tree.
TEST(DockTree, RatesAreBroughtIntoRangeAndOddOnesRefused) {
    struct Case {
        double rate;
        bool docked;
        double stored;
    } const cases[] = {{0.05, true, 0.1},        {1.7, true, 0.9},
                       {-3, true, 0.1},          {0.45, true, 0.45},
                       {std::nan(""), false, 0}, {std::numeric_limits<double>::infinity(), false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        auto root = rootView();
        auto a = tab("a"), b = tab("b");
        root->addViewInfo(a);
        EXPECT_EQ(root->dockHead->dockViewInfo(b, a.get(), dock::kDockRight, c.rate) != nullptr, c.docked);
        if (c.docked) {
            EXPECT_DOUBLE_EQ(root->dockHead->dockRate, c.stored);
        }
    }
    auto root = rootView();
    auto a = tab("a");
    root->addViewInfo(a);
    EXPECT_FALSE(root->dockHead->dockViewInfo(tab("b"), a.get(), 7, 0.3)) << "not a side";
    // A target that is not in this tree is refused as well. The temporary record lives until the
    // call has returned, so the raw pointer is valid while the tree is searched.
    EXPECT_FALSE(root->dockHead->dockViewInfo(tab("b"), tab("elsewhere").get(), dock::kDockLeft, 0.3));
}

// A tab insertion starts at the head and has to find the group two levels down. The group grows to
// c, d, e, and inserting x with c as the last argument gives c, x, d, e, so x is at index 1.
TEST(DockTree, InsertsAfterATabSeveralLevelsDeep) {
    auto root = rootView();
    auto a = tab("a"), b = tab("b"), c = tab("c"), d = tab("d"), e = tab("e"), x = tab("x");
    root->addViewInfo(a);
    root->dockHead->dockViewInfo(b, a.get(), dock::kDockRight, 0.3);
    root->dockHead->dockViewInfo(c, b.get(), dock::kDockBottom, 0.3);
    root->dockHead->tabViewInfo(d, c.get());
    root->dockHead->tabViewInfo(e, c.get());
    root->dockHead->tabViewInfo(x, c.get(), c);
    auto tabs = root->dockHead->getDockNodePacket(c.get())->info->viewInfos;
    ASSERT_EQ(tabs->size(), 4u);
    EXPECT_EQ((*tabs)[1], x);
    EXPECT_EQ(root->dockHead->getDockViewInfoByTabID("x"), x);
    EXPECT_FALSE(root->dockHead->getDockViewInfoByTabID("nobody"));
    EXPECT_EQ(root->dockHead->getDockViewInfoByTabID("b"), b) << "found in a second half";
}

// Removal runs through each collapse in turn: a sub node that loses a half is replaced by its
// other half, a head that loses its first half moves the second one forward, and a head that loses
// its last tab is dropped.
TEST(DockTree, RemovalCollapsesAndAnEmptiedRootTakesANewHead) {
    auto root = rootView();
    auto a = tab("a"), b = tab("b"), c = tab("c");
    root->addViewInfo(a);
    root->dockHead->dockViewInfo(b, a.get(), dock::kDockRight, 0.3);
    // Holding sub and, below, the group's view keeps both alive after they leave the tree, so the
    // test can check that they were detached.
    auto sub = root->dockHead->dockViewInfo(c, b.get(), dock::kDockBottom, 0.3);
    root->reflashViews();
    auto cView = root->dockHead->getDockNodePacket(c.get())->info->dockView;
    // The last tab of the sub node's second group: the sub node's first half takes its place.
    EXPECT_TRUE(root->removeViewInfo(c.get()));
    EXPECT_EQ(root->dockHead->getViewInfo(1), b);
    EXPECT_FALSE(root->dockHead->getSubNode(1));
    EXPECT_FALSE(cView->superview()) << "the emptied group's view left the window";
    EXPECT_FALSE(sub->splitView);
    EXPECT_TRUE(root->removeViewInfo(a.get()));
    EXPECT_EQ(root->dockHead->getViewInfo(0), b) << "the second half moved first";
    EXPECT_TRUE(root->removeViewInfo(b.get()));
    EXPECT_FALSE(root->dockHead) << "an empty tree";
    // Removing from an empty tree reports false, and the layout call that follows has to cope with
    // a missing head.
    EXPECT_FALSE(root->removeViewInfo(b.get()));
    root->reflashViews();
    auto d = tab("d");
    root->addViewInfo(d);
    ASSERT_TRUE(root->dockHead);
    EXPECT_EQ(root->dockHead->getFirstViewInfo(), d);
}

// When the head's second half empties and its first half is a node, that node becomes the head.
// Its parent reference must be cleared, or a walk upward would reach the discarded node.
TEST(DockTree, ARootWhoseFirstHalfIsANodeGivesWayToIt) {
    auto root = rootView();
    auto a = tab("a"), b = tab("b"), c = tab("c");
    root->addViewInfo(a);
    root->dockHead->dockViewInfo(b, a.get(), dock::kDockRight, 0.3);
    auto sub = root->dockHead->dockViewInfo(c, a.get(), dock::kDockBottom, 0.3);
    root->removeViewInfo(b.get());
    EXPECT_EQ(root->dockHead, sub);
    EXPECT_FALSE(sub->getParentNode());
}

TEST(DockTree, HitTestsAndSplitDrags) {
    auto root = rootView();
    auto a = tab("a"), b = tab("b");
    root->addViewInfo(a);
    // With the split line switched off the halves meet at x = 500, which lets the next checks
    // settle which half owns the shared edge.
    root->dockHead->isSplitLine = 0;
    root->dockHead->dockViewInfo(b, a.get(), dock::kDockRight, 0.5);
    root->reflashViews();
    EXPECT_EQ(root->dockHead->hittestDockViewInfoAtPoint({500, 10}), a)
        << "a shared edge finds the first half";
    EXPECT_EQ(root->dockHead->hittestDockViewInfoAtPoint({501, 10}), b);
    EXPECT_FALSE(root->dockHead->hittestDockViewInfoAtPoint({1001, 10}));
    EXPECT_EQ(root->getDockViewFromPoint({900, 300}), root->dockHead->getDockInfo(1)->dockView);

    root->dockHead->isSplitLine = 1;
    root->reflashViews();
    // The bar has to be found before it can be dragged. It exists only after the layout has run
    // with the split line switched on again.
    auto bar = root->getSplitViewFromPoint({500, 300});
    ASSERT_TRUE(bar);
    // Dragging past the edge stops at 0.1 and 0.9 of the node's extent.
    root->dockHead->adjustNode({-50, 0}, root->dockHead, *root, 0);
    EXPECT_DOUBLE_EQ(root->dockHead->dockRate, 0.9);
    root->dockHead->adjustNode({2000, 0}, root->dockHead, *root, 0);
    EXPECT_DOUBLE_EQ(root->dockHead->dockRate, 0.1);
    // At the lowest rate the extent is 100, so b starts at 901, after the one point gap, and keeps
    // 99.
    EXPECT_EQ(b->rectView, Rect(901, 0, 99, 600));
    // The same rate again lays nothing out.
    b->rectView = {};
    root->dockHead->adjustNode({2000, 0}, root->dockHead, *root, 0);
    EXPECT_EQ(b->rectView, Rect());
    root->dockHead->isResizable = 0;
    // The bar now stands at x = 900, so this point would hit it. The lookup skips it because the
    // node is no longer resizable.
    EXPECT_FALSE(root->getSplitViewFromPoint({900, 300}));
}

// Docking b fills the second half, and docking c beside a then wraps the first half. The tree is
// ((a a2) c) b, and taking tabs from the front until null comes back gives that order.
TEST(DockTree, DrainingYieldsEveryTabDepthFirst) {
    auto tree = ZEUIDockNode::withViewInfo(tab("a"), 1, true, true);
    tree->tabViewInfo(tab("a2"), tree->getViewInfo(0).get());
    tree->dockViewInfo(tab("b"), tree->getViewInfo(0).get(), dock::kDockRight, 0.3);
    tree->dockViewInfo(tab("c"), tree->getViewInfo(0).get(), dock::kDockBottom, 0.3);
    std::string order;
    while (auto t = tree->removeViewInfoAndClear()) order += t->key() + " ";
    EXPECT_EQ(order, "a a2 c b ");
}

// ---- invariants under random steps

struct Checker {
    // Tabs met during the walk, by address. A failed insertion exposes a tab held by two groups,
    // and the final size is compared with the number of live tabs.
    std::set<const ZEUIDockViewInfo*> seen;
    // Faults are appended instead of stopping the walk, so one failure message can show several
    // broken rules.
    std::string fault;

    // Checks one node and recurses into its sub nodes, passing itself as the parent they must
    // refer to. Only the head may have an empty second half, because elsewhere a node with one
    // half should have collapsed.
    void node(const ZEUIDockNode& n, const ZEUIDockNode* parent, bool head) {
        if (n.getParentNode().get() != parent) fault += "parent reference; ";
        if (!head && !(n.halfOccupied(0) && n.halfOccupied(1))) fault += "sub node with an empty half; ";
        if (head && !n.halfOccupied(0)) fault += "head without a first half; ";
        if (n.halfOccupied(1) && (n.dockType < dock::kDockLeft || n.dockType > dock::kDockBottom ||
                                  n.dockRate < 0.1 || n.dockRate > 0.9))
            fault += "second half without a side and rate; ";
        for (int i = 0; i < 2; ++i) {
            auto p = n.getDockPacket(i);
            if (!p) continue;
            // A half holds either a group of tabs or a node, not both, since layout and removal
            // could not tell which one to follow.
            if (p->info && p->subNode) fault += "packet with group and node; ";
            if (p->info && p->info->viewInfos) {
                if (p->info->viewInfos->empty()) fault += "empty group; ";
                for (const auto& t : *p->info->viewInfos)
                    if (!seen.insert(t.get()).second) fault += "tab in two groups; ";
            }
            if (p->subNode) node(*p->subNode, &n, false);
        }
    }
};

TEST(DockTree, RandomDockTabDragAndRemoveStepsKeepTheInvariants) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // The generator is seeded per run and its raw output is reduced with a remainder. The
        // standard fixes the output of mt19937 but not that of its distributions, so a reported
        // seed and step can be replayed on another platform.
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
        auto root = rootView();
        std::vector<std::shared_ptr<ZEUIDockViewInfo>> live;
        int made = 0;
        auto fresh = [&] { return tab("t" + std::to_string(made++)); };
        // The list mixes usable rates, two that get clamped and NaN, which makes docking fail, so
        // the refusal path is taken as well.
        const double rates[] = {0.2, 0.3, 0.5, 0.05, 1.5, std::nan("")};
        for (int step = 0; step < 150; ++step) {
            // An empty tree can only receive a new tab. Otherwise operations 4 and 5 both remove
            // one, which makes removal twice as likely as each other step.
            const int op = live.empty() ? 0 : pick(6);
            const uint64_t side = 2 + static_cast<uint64_t>(pick(4));
            const double rate = rates[pick(6)];
            // The target is a copy of the shared pointer, so the record survives its own removal
            // from the tree and from live.
            std::shared_ptr<ZEUIDockViewInfo> target =
                live.empty() ? nullptr : live[static_cast<size_t>(pick(static_cast<int>(live.size())))];
            if (op == 0) {  // a new tab: the tree's head, or a tab in a group
                auto t = fresh();
                if (!root->dockHead)
                    root->addViewInfo(t);
                else
                    root->dockHead->tabViewInfo(t, target.get());
                live.push_back(t);
            } else if (op == 1) {  // a tab docked beside a group
                auto t = fresh();
                // A refused tab is not recorded. If a refusal left it in the tree, the size check
                // after the step would fail.
                if (root->dockHead->dockViewInfo(t, target.get(), side, rate)) live.push_back(t);
            } else if (op == 2) {  // a dragged window's tree, dropped on a group, an edge or into a group
                auto a = fresh(), b = fresh();
                auto tree = ZEUIDockNode::withViewInfo(a, 1, true, true);
                if (pick(2))
                    tree->dockViewInfo(b, a.get(), side, 0.3);
                else
                    tree->tabViewInfo(b, a.get());
                // 0 drops the tree beside the target's group, 1 passes no target and so docks at
                // the window's edge, and 2 merges it into the group. Merging ignores the rate, so
                // it is accepted even with NaN.
                const int where = pick(3);
                const bool accepted = std::isfinite(rate);
                root->addNodeView(tree, where == 1 ? nullptr : target.get(),
                                  where == 2 ? dock::kDockTab : side, rate);
                if (accepted || where == 2) {
                    live.push_back(a);
                    live.push_back(b);
                }
            } else if (op == 3) {  // a tab dragged to another place
                auto moved = live[static_cast<size_t>(pick(static_cast<int>(live.size())))];
                // Moving a tab onto itself, or moving the only tab, has no valid target, so the
                // step is skipped along with its checks.
                if (moved == target || live.size() < 2) continue;
                root->removeViewInfo(moved.get());
                if (!root->dockHead) {
                    root->addViewInfo(moved);
                } else if (pick(2) || !root->dockHead->dockViewInfo(moved, target.get(), side, rate)) {
                    root->dockHead->tabViewInfo(moved, target.get());
                }
            } else {  // removal
                EXPECT_TRUE(root->removeViewInfo(target.get()));
                std::erase(live, target);
            }
            // The layout runs before the checks because the rectangles tested below are those
            // written by this pass.
            root->reflashViews();
            Checker check;
            if (root->dockHead) check.node(*root->dockHead, nullptr, true);
            ASSERT_EQ(check.fault, "") << "seed " << seed << " step " << step << " op " << op;
            // Equal sizes together with the membership test below prove that the tree and live
            // hold exactly the same tabs.
            ASSERT_EQ(check.seen.size(), live.size()) << "seed " << seed << " step " << step << " op " << op;
            for (const auto& t : live) {
                ASSERT_TRUE(check.seen.count(t.get()))
                    << t->key() << " lost at seed " << seed << " step " << step;
                // The layout sets no minimum size: only halves with room must lie in the window.
                const Rect& r = t->rectView;
                if (r.width() > 0 && r.height() > 0) {
                    EXPECT_TRUE(r.x() >= 0 && r.y() >= 0 && r.maxX() <= 1000 && r.maxY() <= 600) << t->key();
                }
            }
        }
    }
}

}  // namespace
