/*
 * Times constraint layout on a grid of views in two ways: built and solved from nothing, and
 * solved again after one constant changes. Both use the same grid, whose constraints all sit on
 * the root and chain views to their neighbours. The second case changes a constraint kept from the
 * build, so the build has to come first.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/layout/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace {

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;
using platform::Rect;
using platform::View;

// 500 views in rows of 20: each is placed after its left neighbour (or the root's edge) and below the
// row above, with a fixed height and a width that shares the row.
struct Grid {
    std::shared_ptr<View> root = std::make_shared<View>(Rect(0, 0, 2000, 1000));
    std::vector<std::shared_ptr<View>> views;
    std::shared_ptr<LayoutConstraint> firstGap;

    void build(int count) {
        constexpr int kPerRow = 20;
        for (int i = 0; i < count; ++i) {
            auto v = std::make_shared<View>();
            v->setTranslatesAutoresizingMaskIntoConstraints(false);
            root->addSubview(v);
            views.push_back(v);
        }
        // The constant k comes before the multiplier m here, the reverse of constraintWithItem.
        auto add = [&](auto a, LayoutAttribute aa, auto b, LayoutAttribute ba, double k, double m = 1) {
            auto c = LayoutConstraint::constraintWithItem(a, aa, LayoutRelation::kEqual, b, ba, m, k);
            root->addConstraint(c);
            return c;
        };
        for (int i = 0; i < count; ++i) {
            auto& v = views[i];
            bool rowStart = i % kPerRow == 0;
            auto gap = add(v, LayoutAttribute::kLeading, rowStart ? root : views[i - 1],
                           rowStart ? LayoutAttribute::kLeading : LayoutAttribute::kTrailing, rowStart ? 10 : 8);
            // Moving this gap shifts row 0 alone, as every row starts from the root's edge.
            if (i == 0) firstGap = gap;
            if (i < kPerRow)
                add(v, LayoutAttribute::kTop, root, LayoutAttribute::kTop, 10);
            else
                add(v, LayoutAttribute::kTop, views[i - kPerRow], LayoutAttribute::kBottom, 4);
            add(v, LayoutAttribute::kHeight, nullptr, LayoutAttribute::kNotAnAttribute, 30);
            // The first view is 2000 / 20 - 10 = 90 wide and the rest of the row copies it, so a
            // row ends at 10 + 20 * 90 + 19 * 8 = 1962, within the root's 2000.
            if (rowStart)
                add(v, LayoutAttribute::kWidth, root, LayoutAttribute::kWidth, -10, 1.0 / kPerRow);
            else
                add(v, LayoutAttribute::kWidth, views[i - 1], LayoutAttribute::kWidth, 0);
        }
        root->layoutSubtreeIfNeeded();
    }
};

void BM_AddConstraintsAndSolve500Views(benchmark::State& state) {
    for (auto _ : state) {
        Grid grid;
        grid.build(500);
        benchmark::DoNotOptimize(grid.views.back()->frame());
    }
}
BENCHMARK(BM_AddConstraintsAndSolve500Views)->Unit(benchmark::kMillisecond);

void BM_ResolveAfterOneConstantChanges(benchmark::State& state) {
    Grid grid;
    grid.build(500);
    double k = 10;
    for (auto _ : state) {
        // k starts at the built constant, so the first pass already changes it, to 14, and each
        // pass has a new value to solve.
        k = k == 10 ? 14 : 10;
        grid.firstGap->setConstant(k);
        grid.root->layoutSubtreeIfNeeded();
        benchmark::DoNotOptimize(grid.views.back()->frame());
    }
}
BENCHMARK(BM_ResolveAfterOneConstantChanges)->Unit(benchmark::kMicrosecond);

}  // namespace
