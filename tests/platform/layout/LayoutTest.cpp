#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/layout/LayoutEngine.h"
#include "platform/layout/FlatHandleMap.h"
#include "platform/layout/LayoutSolver.h"
#include "platform/layout/LayoutSolverTesting.h"
#include "platform/layout/VisualFormat.h"
#include "platform/ui/View.h"

namespace platform {
namespace {

using Attr = LayoutAttribute;
using Rel = LayoutRelation;

// A root of 400 x 300 with views a, b, c (constraint-driven) and t (translating, at 5,5 30x30).
struct Scene {
    std::shared_ptr<View> root = std::make_shared<View>(Rect(0, 0, 400, 300));
    std::map<std::string, std::shared_ptr<View>> v;
    std::vector<std::string> errors;
    Scene() {
        for (const char* name : {"a", "b", "c"}) {
            auto view = std::make_shared<View>();
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            root->addSubview(view);
            v[name] = view;
        }
        v["t"] = std::make_shared<View>(Rect(5, 5, 30, 30));
        root->addSubview(v["t"]);
    }
    void vfl(const std::string& format, unsigned options = 0, LayoutMetrics metrics = {}) {
        std::string error;
        auto list = constraintsWithVisualFormat(format, options, metrics, v, &error);
        ASSERT_TRUE(error.empty()) << error;
        root->addConstraints(list);
    }
    std::shared_ptr<LayoutConstraint> add(const std::string& first, Attr fa, Rel r, const std::string& second,
                                          Attr sa, double m, double k,
                                          LayoutPriority p = kLayoutPriorityRequired) {
        auto secondView = second.empty() ? nullptr : second == "root" ? root : v.at(second);
        auto c = LayoutConstraint::constraintWithItem(first == "root" ? root : v.at(first), fa, r, secondView,
                                                      second.empty() ? Attr::kNotAnAttribute : sa, m, k);
        c->setPriority(p);
        root->addConstraint(c);
        return c;
    }
    Rect frame(const std::string& name) {
        root->layoutSubtreeIfNeeded();
        return v.at(name)->frame();
    }
};

struct Case {
    const char* name;
    std::function<void(Scene&)> build;
    std::map<std::string, Rect> expected;
};

class SolvedLayouts : public ::testing::TestWithParam<Case> {};

TEST_P(SolvedLayouts, FramesMatch) {
    Scene s;
    GetParam().build(s);
    for (auto& [name, rect] : GetParam().expected) {
        Rect f = s.frame(name);
        EXPECT_NEAR(f.x(), rect.x(), 1e-6) << name;
        EXPECT_NEAR(f.y(), rect.y(), 1e-6) << name;
        EXPECT_NEAR(f.width(), rect.width(), 1e-6) << name;
        EXPECT_NEAR(f.height(), rect.height(), 1e-6) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SolvedLayouts,
    ::testing::Values(
        Case{"StandardSpacingToSuperview",
             [](Scene& s) {
                 s.vfl("H:|-[a]-|");
                 s.vfl("V:|-[a(40)]");
             },
             {{"a", Rect(20, 20, 360, 40)}}},
        Case{"SiblingSpacingAndExplicitGaps",
             [](Scene& s) {
                 s.vfl("H:|-10-[a(100)]-[b]-10-|");
                 s.vfl("V:|-[a(20)]-[b(20)]");
             },
             {{"a", Rect(10, 20, 100, 20)}, {"b", Rect(118, 48, 272, 20)}}},
        Case{"TouchingViewsAndMetrics",
             [](Scene& s) {
                 s.vfl("H:|-m-[a(==b)][b]-m-|", 0, {{"m", 12}});
                 s.vfl("V:|[a(h)]", 0, {{"h", 30}});
                 s.vfl("V:|[b(h)]", 0, {{"h", 30}});
             },
             {{"a", Rect(12, 0, 188, 30)}, {"b", Rect(200, 0, 188, 30)}}},
        Case{"RequiredInequalityBeatsOptionalEquality",
             [](Scene& s) {
                 s.vfl("H:|[a(>=150,==100@500)]");
                 s.vfl("V:|[a(10)]");
             },
             {{"a", Rect(0, 0, 150, 10)}}},
        Case{"HigherPriorityWins",
             [](Scene& s) {
                 s.vfl("H:|[a(==100@750,==200@250)]");
                 s.vfl("V:|[a(10)]");
             },
             {{"a", Rect(0, 0, 100, 10)}}},
        Case{"MultiplierAcrossViewsAndCentres",
             [](Scene& s) {
                 s.vfl("H:|[a(200)]");
                 s.vfl("V:|[a(100)]");
                 s.add("b", Attr::kWidth, Rel::kEqual, "a", Attr::kWidth, 0.5, 0);
                 s.add("b", Attr::kHeight, Rel::kEqual, "a", Attr::kHeight, 0.25, 5);
                 s.add("b", Attr::kCenterX, Rel::kEqual, "root", Attr::kCenterX, 1, 0);
                 s.add("b", Attr::kCenterY, Rel::kEqual, "root", Attr::kCenterY, 1, 0);
             },
             {{"b", Rect(150, 135, 100, 30)}}},
        Case{"AlignAllTopAndCenterY",
             [](Scene& s) {
                 s.vfl("H:|-[a(50)]-[b(60)]-[c(10)]", kLayoutFormatAlignAllTop);
                 s.vfl("V:|-30-[a(20)]");
                 s.vfl("V:[b(10)]");
                 s.add("c", Attr::kHeight, Rel::kEqual, "", Attr::kNotAnAttribute, 1, 40);
             },
             {{"a", Rect(20, 30, 50, 20)}, {"b", Rect(78, 30, 60, 10)}, {"c", Rect(146, 30, 10, 40)}}},
        Case{"TranslatingViewKeepsItsFrame",
             [](Scene& s) {
                 s.add("a", Attr::kLeading, Rel::kEqual, "t", Attr::kTrailing, 1, 4);
                 s.add("a", Attr::kTop, Rel::kEqual, "t", Attr::kBottom, 1, 0);
                 s.vfl("H:[a(10)]");
                 s.vfl("V:[a(10)]");
             },
             {{"t", Rect(5, 5, 30, 30)}, {"a", Rect(39, 35, 10, 10)}}},
        Case{"GreaterThanSpacingWithLowPriorityPull",
             [](Scene& s) {
                 s.vfl("H:|[a(100)]-(>=10)-[b(50)]|");
                 s.vfl("V:|[a(10)][b(10)]");
                 s.add("b", Attr::kLeading, Rel::kEqual, "a", Attr::kTrailing, 1, 0, 100);
             },
             {{"a", Rect(0, 0, 100, 10)}, {"b", Rect(350, 10, 50, 10)}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Layout, UnsatisfiableRequiredConstraintIsReportedAndLeftOut) {
    Scene s;
    std::vector<std::string> reported;
    LayoutEngine::setConflictHandler([&](const LayoutConstraint& c) { reported.push_back(c.description()); });
    s.vfl("H:|[a(100)]");
    s.vfl("V:|[a(10)]");
    auto bad = s.add("a", Attr::kWidth, Rel::kEqual, "", Attr::kNotAnAttribute, 1, 200);
    EXPECT_EQ(s.frame("a").width(), 100);
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_FALSE(bad->isSatisfied());
    // The solver was left intact: the rest still solves and responds to changes.
    s.root->removeConstraint(bad);
    s.root->constraints()[0]->setConstant(5);
    EXPECT_EQ(s.frame("a").x(), 0);
    LayoutEngine::setConflictHandler(nullptr);
}

TEST(Layout, AmbiguityIsToldPerView) {
    Scene s;
    // a's width is held by two inequalities only.
    s.vfl("H:|-(10)-[a(>=50,<=50)]");
    s.vfl("V:|-(5)-[a(20)]");
    // b's left edge may sit anywhere from 10 on; c has no height.
    s.add("b", Attr::kLeading, Rel::kGreaterThanOrEqual, "root", Attr::kLeading, 1, 10);
    s.vfl("H:[b(50)]");
    s.vfl("V:|[b(10)]");
    s.vfl("H:|[c(==a)]");
    s.add("c", Attr::kTop, Rel::kEqual, "a", Attr::kBottom, 1, 0);
    s.root->layoutSubtreeIfNeeded();
    EXPECT_FALSE(s.v["a"]->hasAmbiguousLayout());
    EXPECT_TRUE(s.v["b"]->hasAmbiguousLayout());
    EXPECT_TRUE(s.v["c"]->hasAmbiguousLayout());
    EXPECT_FALSE(s.v["t"]->hasAmbiguousLayout());
    EXPECT_FALSE(s.root->hasAmbiguousLayout());
    // Pinning the open edges settles both.
    s.add("b", Attr::kLeading, Rel::kEqual, "root", Attr::kLeading, 1, 100, kLayoutPriorityDefaultLow);
    s.vfl("V:[c(7)]");
    s.root->layoutSubtreeIfNeeded();
    EXPECT_FALSE(s.v["b"]->hasAmbiguousLayout());
    EXPECT_FALSE(s.v["c"]->hasAmbiguousLayout());
    EXPECT_EQ(s.frame("b"), Rect(100, 0, 50, 10));
    EXPECT_EQ(s.frame("c"), Rect(0, 25, 50, 7));
}

TEST(Layout, ChangingAConstantResolvesIncrementally) {
    Scene s;
    s.vfl("H:|-[a]-[b(==a)]-|");
    s.vfl("V:|[a(10)]");
    s.vfl("V:|[b(10)]");
    EXPECT_EQ(s.frame("a").width(), 176);
    size_t installed = s.root->layoutEngine()->installedCount();
    std::shared_ptr<LayoutConstraint> leading;  // a.leading == root.leading + 20
    for (auto& c : s.root->constraints())
        if (c->firstItem() == s.v["a"] && c->firstAttribute() == Attr::kLeading) leading = c;
    ASSERT_TRUE(leading);
    leading->setConstant(40);
    EXPECT_EQ(s.frame("a").x(), 40);
    EXPECT_EQ(s.frame("a").width(), 166);
    EXPECT_EQ(s.root->layoutEngine()->installedCount(), installed);
}

TEST(Layout, ListingAndRemovingConstraints) {
    Scene s;
    s.vfl("H:|-[a(50)]");
    s.vfl("V:|-[a(50)]");
    ASSERT_EQ(s.root->constraints().size(), 4u);
    EXPECT_EQ(s.frame("a"), Rect(20, 20, 50, 50));
    auto widthAndX = s.root->constraints();
    ASSERT_EQ(widthAndX[0]->firstAttribute(), Attr::kWidth);
    s.root->removeConstraints({widthAndX[0]});
    EXPECT_EQ(s.root->constraints().size(), 3u);
    s.add("a", Attr::kWidth, Rel::kEqual, "", Attr::kNotAnAttribute, 1, 70);
    EXPECT_EQ(s.frame("a").width(), 70);
    s.root->removeConstraints(s.root->constraints());
    EXPECT_TRUE(s.root->constraints().empty());
    s.root->layoutSubtreeIfNeeded();
    EXPECT_EQ(s.root->layoutEngine()->installedCount(), 0u);
}

TEST(Layout, AutoresizingViewsFollowAResizedRootTogetherWithConstraints) {
    Scene s;
    s.v["t"]->setAutoresizingMask(kViewWidthSizable | kViewMinYMargin);
    s.vfl("H:|-[a]-|");
    s.vfl("V:[a(20)]-|");
    EXPECT_EQ(s.frame("a"), Rect(20, 260, 360, 20));
    s.root->setFrameSize({500, 400});
    EXPECT_EQ(s.frame("a"), Rect(20, 360, 460, 20));
    EXPECT_EQ(s.frame("t"), Rect(5, 105, 130, 30));
}

// A resize step by step (the root, a box set by code, views following masks or constraints) gives the
// frames a fresh solve of the same tree gives, and leaves no constraint behind.
TEST(Layout, ResizeStepsMatchAFreshSolve) {
    Scene s;
    s.v["t"]->setAutoresizingMask(kViewWidthSizable | kViewMinYMargin);
    s.vfl("H:|-[a]-[b(==a)]-|");
    s.vfl("V:|-[a(40)]-[c]-|");
    s.vfl("V:|-[b(40)]");
    s.vfl("H:|-(8)-[c]-(8)-|");
    auto box = std::make_shared<View>(Rect(10, 100, 200, 100));
    auto inner = std::make_shared<View>();
    inner->setTranslatesAutoresizingMaskIntoConstraints(false);
    box->addSubview(inner);
    box->addConstraints(constraintsWithVisualFormat("H:|-(4)-[inner]-(4)-|", 0, {}, {{"inner", inner}}));
    box->addConstraints(constraintsWithVisualFormat("V:|-(4)-[inner]-(4)-|", 0, {}, {{"inner", inner}}));
    s.root->addSubview(box);
    const std::vector<std::shared_ptr<View>> all = {s.v["a"], s.v["b"], s.v["c"], s.v["t"], box, inner};
    struct Step {
        Size root;
        Rect box;
    } steps[] = {{{399, 300}, {10, 100, 199, 100}}, {{400, 300}, {10, 100, 200, 100}},
                 {{380, 280}, {12, 90, 150, 80}},   {{380, 280}, {12, 90, 150, 80}},
                 {{500, 320}, {0, 0, 500, 320}}};
    for (const Step& step : steps) {
        s.root->setFrameSize(step.root);
        box->setFrame(step.box);
        s.root->layoutSubtreeIfNeeded();
        std::vector<Rect> stepped;
        for (const auto& v : all) stepped.push_back(v->frame());
        const size_t count = s.root->layoutEngine()->solver().constraintCount();
        s.root->layoutEngine()->invalidateStructure();
        s.root->layoutSubtreeIfNeeded();
        for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(stepped[i], all[i]->frame()) << i;
        EXPECT_EQ(count, s.root->layoutEngine()->solver().constraintCount());
    }
    EXPECT_EQ(inner->frame(), Rect(4, 4, 492, 312));
}

TEST(Layout, SubtreesMovedBetweenTreesKeepTheirConstraints) {
    Scene s;
    auto box = std::make_shared<View>(Rect(100, 100, 200, 100));
    auto inner = std::make_shared<View>();
    inner->setTranslatesAutoresizingMaskIntoConstraints(false);
    box->addSubview(inner);
    box->addConstraints(constraintsWithVisualFormat("H:|-[inner]-|", 0, {}, {{"inner", inner}}));
    box->addConstraints(constraintsWithVisualFormat("V:|-[inner]-|", 0, {}, {{"inner", inner}}));
    box->layoutSubtreeIfNeeded();
    EXPECT_EQ(inner->frame(), Rect(20, 20, 160, 60));
    s.root->addSubview(box);
    box->setFrameSize({300, 100});
    s.root->layoutSubtreeIfNeeded();
    EXPECT_EQ(inner->frame(), Rect(20, 20, 260, 60));
    box->removeFromSuperview();
    box->setFrameSize({100, 100});
    box->layoutSubtreeIfNeeded();
    EXPECT_EQ(inner->frame(), Rect(20, 20, 60, 60));
}

TEST(Layout, IntrinsicSizeAndHugging) {
    struct Label : View {
        Size intrinsicContentSize() const override { return {80, 16}; }
    };
    Scene s;
    auto label = std::make_shared<Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    s.root->addSubview(label);
    s.v["l"] = label;
    s.vfl("H:|-[l]-(>=0)-|");
    s.vfl("V:|-[l]");
    EXPECT_EQ(s.frame("l"), Rect(20, 20, 80, 16));
}

TEST(Layout, NeedsLayoutRunsLayoutOnceParentsFirst) {
    std::vector<std::string> order;
    struct Logged : View {
        std::string name;
        std::vector<std::string>* order;
        void layout() override { order->push_back(name); }
    };
    auto parent = std::make_shared<Logged>();
    auto child = std::make_shared<Logged>();
    parent->name = "parent";
    child->name = "child";
    parent->order = child->order = &order;
    parent->addSubview(child);
    child->setNeedsLayout(true);
    parent->setNeedsLayout(true);
    child->layoutSubtreeIfNeeded();
    child->layoutSubtreeIfNeeded();
    EXPECT_EQ(order, (std::vector<std::string>{"parent", "child"}));
    EXPECT_FALSE(child->needsLayout());
}

// A pass looks for views asking for updateConstraints() only while some ask: a view dropped while
// still asking must not keep the others' requests from being met, nor have them met twice.
TEST(Layout, UpdateConstraintsRunsOnceChildrenFirstWhenAsked) {
    std::vector<std::string> order;
    struct Logged : View {
        std::string name;
        std::vector<std::string>* order = nullptr;
        std::shared_ptr<View> alsoAsk;  // asked from within this view's update
        void updateConstraints() override {
            order->push_back(name);
            if (alsoAsk) std::exchange(alsoAsk, nullptr)->setNeedsUpdateConstraints(true);
        }
    };
    auto make = [&](const char* name) {
        auto v = std::make_shared<Logged>();
        v->name = name;
        v->order = &order;
        return v;
    };
    auto parent = make("parent"), child = make("child");
    parent->addSubview(child);
    parent->layoutSubtreeIfNeeded();
    EXPECT_TRUE(order.empty());

    make("dropped")->setNeedsUpdateConstraints(true);  // destroyed still asking
    child->setNeedsUpdateConstraints(true);
    parent->setNeedsUpdateConstraints(true);
    parent->layoutSubtreeIfNeeded();
    parent->layoutSubtreeIfNeeded();
    EXPECT_EQ(order, (std::vector<std::string>{"child", "parent"}));
    EXPECT_FALSE(child->needsUpdateConstraints());

    // Asked during a pass, for a view the walk has passed already: met by the next pass, once.
    order.clear();
    parent->alsoAsk = child;
    parent->setNeedsUpdateConstraints(true);
    parent->layoutSubtreeIfNeeded();
    EXPECT_EQ(order, (std::vector<std::string>{"parent"}));
    EXPECT_TRUE(child->needsUpdateConstraints());
    parent->layoutSubtreeIfNeeded();
    parent->layoutSubtreeIfNeeded();
    EXPECT_EQ(order, (std::vector<std::string>{"parent", "child"}));
}

struct FormatError {
    const char* format;
    const char* fragment;
};

class VisualFormatErrors : public ::testing::TestWithParam<FormatError> {};

TEST_P(VisualFormatErrors, AreReportedWithoutConstraints) {
    Scene s;
    std::string error;
    auto list = constraintsWithVisualFormat(
        GetParam().format, GetParam().fragment[0] == '!' ? unsigned(kLayoutFormatAlignAllLeft) : 0u, {}, s.v,
        &error);
    EXPECT_TRUE(list.empty());
    EXPECT_NE(error, "");
}

INSTANTIATE_TEST_SUITE_P(Table, VisualFormatErrors,
                         ::testing::Values(FormatError{"H:|-[missing]-|", ""}, FormatError{"H:|-[a", ""},
                                           FormatError{"H:|-(>=x)-[a]", ""}, FormatError{"H:[a]-|-[b]", ""},
                                           FormatError{"", ""}, FormatError{"H:[a]-[b]", "!"},
                                           // Numbers that are not finite would make NaN frames.
                                           FormatError{"H:|-2E750-[a]", ""}, FormatError{"H:[a(-inf)]", ""},
                                           FormatError{"H:[a(==+nan)]", ""},
                                           FormatError{"H:[a(==10@1e39)]", ""},
                                           FormatError{"H:[a(==10@0)]", ""}));

TEST(LayoutSolver, UnsatisfiableLeavesTheSolverUsable) {
    LayoutSolver solver;
    LayoutVariable x("x"), y("y");
    ASSERT_EQ(solver.addConstraint(1, LayoutExpression(-10).add(x, 1), Rel::kGreaterThanOrEqual),
              LayoutSolver::Result::kOk);
    ASSERT_EQ(solver.addConstraint(2, LayoutExpression(0).add(y, 1).add(x, -2), Rel::kEqual),
              LayoutSolver::Result::kOk);
    // x <= 5 contradicts x >= 10 and is refused (through the artificial-variable path).
    EXPECT_EQ(solver.addConstraint(3, LayoutExpression(-5).add(y, 0.5), Rel::kLessThanOrEqual),
              LayoutSolver::Result::kUnsatisfiable);
    EXPECT_EQ(solver.addConstraint(4, LayoutExpression(-30).add(x, 1), Rel::kEqual, 1.0),
              LayoutSolver::Result::kOk);
    solver.updateVariables();
    EXPECT_DOUBLE_EQ(x.value(), 30);
    EXPECT_DOUBLE_EQ(y.value(), 60);
    EXPECT_EQ(solver.removeConstraint(3), LayoutSolver::Result::kUnknown);
    EXPECT_EQ(solver.addConstraint(1, LayoutExpression(), Rel::kEqual), LayoutSolver::Result::kDuplicate);
}

// A constraint of the solver tests: terms (variable index, coefficient), constant, relation, strength.
struct Spec {
    std::vector<std::pair<int, double>> terms;
    double constant;
    Rel rel;
    double strength;
};

// Runs `call` with one of the solver's settings off (for the reference solver of a comparison).
template <typename Call>
auto withSettingOff(void (*setting)(bool), Call call) {
    setting(false);
    auto result = call();
    setting(true);
    return result;
}

// Asserts that two solvers of the same system, over their own copies of its variables, give the same
// values, the same answers to whether each is determined or held by equalities, and the same counts.
void expectSameAnswers(const LayoutSolver& x, const std::vector<LayoutVariable>& a, const LayoutSolver& y,
                       const std::vector<LayoutVariable>& b, unsigned seed, int step) {
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].value(), b[i].value()) << seed << " " << step << " " << i;
        ASSERT_EQ(x.isDetermined(a[i]), y.isDetermined(b[i])) << seed << " " << step << " " << i;
        double va = -1, vb = -1;
        ASSERT_EQ(x.isHeldByEqualities(a[i], va), y.isHeldByEqualities(b[i], vb))
            << seed << " " << step << " " << i;
        ASSERT_EQ(va, vb) << seed << " " << step << " " << i;
    }
    ASSERT_EQ(x.constraintCount(), y.constraintCount()) << seed << " " << step;
    ASSERT_EQ(x.removalCount(), y.removalCount()) << seed << " " << step;
}

TEST(LayoutSolver, RemovingAndAddingAgainKeepsTheRequiredConstraints) {
    // A chain with optional pulls and limits: pivots move rows in and out of the basis many times; after
    // every removal and re-addition the required constraints present must hold, and the optional pulls
    // must cost no more than in a fresh solve of what remains.
    constexpr int kVars = 24;
    std::vector<Spec> specs;
    for (int i = 0; i + 1 < kVars; ++i)
        specs.push_back({{{i + 1, 1}, {i, -1}}, -10, Rel::kGreaterThanOrEqual, kRequiredStrength});
    for (int i = 0; i < kVars; ++i) specs.push_back({{{i, 1}}, -7.0 * i, Rel::kEqual, 1.0 + i});
    for (int i = 1; i < kVars; i += 4) specs.push_back({{{i, 1}}, -400, Rel::kLessThanOrEqual, 1000});
    specs.push_back({{{0, 1}}, 0, Rel::kGreaterThanOrEqual, kRequiredStrength});

    auto expression = [](const std::vector<LayoutVariable>& vars, const Spec& s) {
        LayoutExpression e(s.constant);
        for (auto [v, c] : s.terms) e.add(vars[v], c);
        return e;
    };
    auto value = [](const std::vector<LayoutVariable>& vars, const Spec& s) {
        double x = s.constant;
        for (auto [v, c] : s.terms) x += c * vars[v].value();
        return x;
    };
    // The weighted error of the optional constraints present.
    auto cost = [&](const std::vector<LayoutVariable>& vars, const std::vector<bool>& present) {
        double sum = 0;
        for (size_t i = 0; i < specs.size(); ++i) {
            if (!present[i] || specs[i].strength < 0) continue;
            const double x = value(vars, specs[i]);
            const double error = specs[i].rel == Rel::kEqual ? std::abs(x) : std::max(0.0, x);
            sum += specs[i].strength * error;
        }
        return sum;
    };
    std::vector<LayoutVariable> vars(kVars);
    LayoutSolver solver;
    for (size_t i = 0; i < specs.size(); ++i)
        ASSERT_EQ(solver.addConstraint(i + 1, expression(vars, specs[i]), specs[i].rel, specs[i].strength),
                  LayoutSolver::Result::kOk);
    std::vector<bool> present(specs.size(), true);
    for (size_t step = 0; step < 2 * specs.size(); ++step) {
        const size_t k = (step * 7) % specs.size();
        if (present[k]) {
            ASSERT_EQ(solver.removeConstraint(k + 1), LayoutSolver::Result::kOk);
        } else {
            ASSERT_EQ(
                solver.addConstraint(k + 1, expression(vars, specs[k]), specs[k].rel, specs[k].strength),
                LayoutSolver::Result::kOk);
        }
        present[k] = !present[k];
        solver.updateVariables();
        for (size_t i = 0; i < specs.size(); ++i) {
            if (present[i] && specs[i].strength < 0) {
                ASSERT_GE(value(vars, specs[i]), -1e-6) << step;
            }
        }

        std::vector<LayoutVariable> fresh(kVars);
        LayoutSolver reference;
        for (size_t i = 0; i < specs.size(); ++i)
            if (present[i])
                reference.addConstraint(i + 1, expression(fresh, specs[i]), specs[i].rel, specs[i].strength);
        reference.updateVariables();
        EXPECT_NEAR(cost(vars, present), cost(fresh, present), 1e-6) << step;
    }
}

TEST(LayoutSolver, DirectPivotGivesTheSameTableauAsTheArtificialSearch) {
    // Systems shaped like pages (sizes at least 0, then fixed sizes, gaps, limits, optional pulls, some
    // removed and added again), solved with and without the direct pivot: every value, every result and
    // every ambiguity answer must be exactly the same.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        constexpr int kViews = 40;
        std::vector<LayoutVariable> a(4 * kViews), b(4 * kViews);  // left, top, width, height per view
        LayoutSolver direct, full;
        // Each call to `full` runs with the direct pivot off.
        auto inFull = [](auto call) { return withSettingOff(setLayoutSolverDirectPivot, call); };
        std::map<LayoutSolver::Handle, Spec> added;
        LayoutSolver::Handle next = 0;
        auto add = [&](Spec c) {
            LayoutExpression ea(c.constant), eb(c.constant);
            for (auto [v, k] : c.terms) {
                ea.add(a[static_cast<size_t>(v)], k);
                eb.add(b[static_cast<size_t>(v)], k);
            }
            ++next;
            const auto ra = direct.addConstraint(next, ea, c.rel, c.strength);
            ASSERT_EQ(ra, inFull([&] { return full.addConstraint(next, eb, c.rel, c.strength); })) << seed;
            if (ra == LayoutSolver::Result::kOk) added.emplace(next, std::move(c));
        };
        const double strengths[] = {kRequiredStrength, kRequiredStrength, 1.0, 10.0, 1000.0};
        const Rel rels[] = {Rel::kEqual, Rel::kLessThanOrEqual, Rel::kGreaterThanOrEqual};
        for (int v = 0; v < kViews; ++v) {
            add({{{4 * v + 2, 1}}, 0, Rel::kGreaterThanOrEqual, kRequiredStrength});
            add({{{4 * v + 3, 1}}, 0, Rel::kGreaterThanOrEqual, kRequiredStrength});
        }
        for (int step = 0; step < 400; ++step) {
            const int v = pick(kViews), w = pick(kViews);
            const Rel rel = rels[pick(3)];
            const double strength = strengths[pick(5)];
            switch (pick(5)) {
                case 0:  // a size
                    add({{{4 * v + 2 + pick(2), 1}}, -double(pick(200)), rel, strength});
                    break;
                case 1:  // a gap: w.left = v.right + gap
                    add({{{4 * w, 1}, {4 * v, -1}, {4 * v + 2, -1}}, -double(pick(10)), rel, strength});
                    break;
                case 2:  // a position from the origin
                    add({{{4 * v + pick(2), 1}}, -double(pick(500)), rel, strength});
                    break;
                case 3:  // a proportion
                    add({{{4 * v + 2, 1}, {4 * w + 2, -0.5}}, 0, rel, strength});
                    break;
                default:
                    if (!added.empty()) {
                        auto it = std::next(added.begin(), pick(static_cast<int>(added.size())));
                        ASSERT_EQ(direct.removeConstraint(it->first),
                                  inFull([&] { return full.removeConstraint(it->first); }));
                        added.erase(it);
                    }
            }
            direct.updateVariables();
            full.updateVariables();
            expectSameAnswers(direct, a, full, b, seed, step);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(LayoutSolver, DeferredDefinitionsGiveTheSameAnswersAsTheTableau) {
    // Pages' systems: each view placed and sized from its parent (mostly in an order where each
    // equality defines one new variable, sometimes not), with floors, optional pulls, and constraints
    // taken out (leaves and the ones others build on) and put in again. The solver that lets
    // definitions wait must answer every call exactly as the one that puts them in the tableau at once.
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        constexpr int kViews = 30, kLoose = 130;
        std::vector<LayoutVariable> a(4 * kViews + kLoose), b(4 * kViews + kLoose);
        LayoutSolver deferring, direct;
        auto inDirect = [](auto call) { return withSettingOff(setLayoutSolverDeferredDefinitions, call); };
        std::vector<LayoutSolver::Handle> present;
        LayoutSolver::Handle next = 0;
        auto add = [&](const Spec& c) {
            LayoutExpression ea(c.constant), eb(c.constant);
            for (auto [v, k] : c.terms) {
                ea.add(a[size_t(v)], k);
                eb.add(b[size_t(v)], k);
            }
            ++next;
            const auto result = deferring.addConstraint(next, ea, c.rel, c.strength);
            ASSERT_EQ(result, inDirect([&] { return direct.addConstraint(next, eb, c.rel, c.strength); }));
            if (result == LayoutSolver::Result::kOk) present.push_back(next);
        };
        auto compare = [&](int step) {
            if (pick(2)) {
                deferring.updateVariables();
                direct.updateVariables();
            }
            expectSameAnswers(deferring, a, direct, b, seed, step);
        };
        // A view's four variables from its parent's: left, top, width, height.
        auto place = [&](int v, int p, int form) -> Spec {
            const double gap = pick(20) + 0.25 * pick(4);
            switch (form) {
                case 0:
                    return {{{4 * v, 1}, {4 * p, -1}}, -gap, Rel::kEqual, kRequiredStrength};
                case 1:
                    return {{{4 * v + 1, 1}, {4 * p + 1, -1}}, -gap, Rel::kEqual, kRequiredStrength};
                case 2:
                    return {{{4 * v + 2, 1}, {4 * p + 2, -1}}, 2 * gap - 40, Rel::kEqual, kRequiredStrength};
                case 3:
                    return {{{4 * v + 3, 1}}, -double(pick(300)) / 3, Rel::kEqual, kRequiredStrength};
                // Sized by where it ends (right = parent's right - gap): defines the width from the left.
                case 4:
                    return {{{4 * v, 1}, {4 * v + 2, 1}, {4 * p, -1}, {4 * p + 2, -1}},
                            gap,
                            Rel::kEqual,
                            kRequiredStrength};
                default:
                    return {{{4 * v + 2, 1}, {4 * p + 2, -0.5}}, 0, Rel::kEqual, kRequiredStrength};
            }
        };
        for (int step = 0; step < 4; ++step) {
            // Even steps build of definitions alone, so all of them wait through the changes below.
            const bool definitionsOnly = step % 2 == 0;
            // First, many variables that nothing builds on, taken out first below: the waiting list
            // is compacted while the page's definitions still wait.
            for (int i = 0; step == 0 && i < kLoose; ++i)
                add({{{4 * kViews + i, 1}}, -double(i), Rel::kEqual, kRequiredStrength});
            add({{{0, 1}}, 0, Rel::kEqual, kRequiredStrength});
            add({{{1, 1}}, 0, Rel::kEqual, kRequiredStrength});
            add({{{2, 1}}, -800, Rel::kEqual, kRequiredStrength});
            add({{{3, 1}}, -600, Rel::kEqual, kRequiredStrength});
            for (int v = 1; v < kViews; ++v) {
                const int p = pick(v);
                std::vector<int> forms = {0, 1, pick(2) ? 2 : pick(2) ? 4 : 5, 3};
                if (!definitionsOnly && !pick(6))
                    std::swap(forms[0], forms[2]);  // a width from a left not placed yet
                for (int form : forms) add(place(v, p, form));
                if (definitionsOnly) continue;
                if (!pick(4)) add({{{4 * v + 2, 1}}, 0, Rel::kGreaterThanOrEqual, kRequiredStrength});
                if (!pick(8))
                    add({{{4 * v + 3, 1}}, -50, Rel::kLessThanOrEqual, pick(2) ? 10.0 : kRequiredStrength});
                if (!pick(5)) compare(-v);
            }
            compare(1000 * step);
            // The first build goes straight to the removals below.
            for (int change = 0; step > 0 && change < 60 && !present.empty(); ++change) {
                switch (pick(4)) {
                    case 0:
                    case 1: {
                        // The newest are mostly leaves; the older ones are built on.
                        const size_t from =
                            pick(3) ? present.size() - 1 - size_t(pick(std::min<int>(int(present.size()), 8)))
                                    : size_t(pick(int(present.size())));
                        const LayoutSolver::Handle h = present[from];
                        ASSERT_EQ(deferring.removeConstraint(h),
                                  inDirect([&] { return direct.removeConstraint(h); }));
                        present.erase(present.begin() + long(from));
                        break;
                    }
                    case 2: {
                        const int v = 1 + pick(kViews - 1);
                        add(place(v, pick(v), pick(6)));
                        break;
                    }
                    default:
                        ASSERT_EQ(deferring.removeConstraint(next + 1), LayoutSolver::Result::kUnknown);
                        ASSERT_EQ(deferring.addConstraint(present.empty() ? 1 : present.front(),
                                                          LayoutExpression(1.0), Rel::kEqual),
                                  present.empty() ? LayoutSolver::Result::kUnsatisfiable
                                                  : LayoutSolver::Result::kDuplicate);
                }
                compare(1000 * step + change);
            }
            // Every constraint out, newest first (after a build of definitions alone, all of them leave
            // without entering the tableau) or not: both solvers are empty again.
            if (step == 0) {
                for (int i = 0; i < kLoose; ++i) {
                    ASSERT_EQ(deferring.removeConstraint(present[size_t(i)]),
                              inDirect([&] { return direct.removeConstraint(present[size_t(i)]); }));
                    if (i % 16 == 0) compare(500 + i);
                }
                present.erase(present.begin(), present.begin() + kLoose);
            }
            while (!present.empty()) {
                const size_t from =
                    definitionsOnly || pick(2) ? present.size() - 1 : size_t(pick(int(present.size())));
                const LayoutSolver::Handle h = present[from];
                ASSERT_EQ(deferring.removeConstraint(h),
                          inDirect([&] { return direct.removeConstraint(h); }));
                present.erase(present.begin() + long(from));
            }
            compare(1000 * step + 999);
            if (step == 2) {
                deferring.reset();
                direct.reset();
            }
        }
    }
}

TEST(LayoutSolver, AVariableInTwoSolversIsOneUnknownInEach) {
    // Each solver must find the same unknown whenever it meets a variable again, whichever solver met
    // the variable in between, and a new system of one leaves the other's alone.
    using R = LayoutSolver::Result;
    LayoutVariable x, y;
    LayoutSolver a, b;
    ASSERT_EQ(a.addConstraint(1, LayoutExpression(-10).add(x, 1), Rel::kEqual), R::kOk);
    ASSERT_EQ(b.addConstraint(1, LayoutExpression(-4).add(x, 1), Rel::kEqual), R::kOk);
    ASSERT_EQ(b.addConstraint(2, LayoutExpression(0).add(y, 1).add(x, -2), Rel::kEqual), R::kOk);
    ASSERT_EQ(a.addConstraint(2, LayoutExpression(-25).add(x, 1).add(y, 1), Rel::kEqual), R::kOk);
    // Each solver writes its own solution into the shared variables.
    auto solved = [&](LayoutSolver& s) {
        s.updateVariables();
        return std::pair(x.value(), y.value());
    };
    EXPECT_EQ(solved(a), std::pair(10.0, 15.0));
    EXPECT_EQ(solved(b), std::pair(4.0, 8.0));
    // The same unknown: a second value for it contradicts the first.
    EXPECT_EQ(a.addConstraint(3, LayoutExpression(-11).add(x, 1), Rel::kEqual), R::kUnsatisfiable);
    EXPECT_EQ(b.addConstraint(3, LayoutExpression(-5).add(y, 1), Rel::kEqual), R::kUnsatisfiable);
    EXPECT_TRUE(a.isDetermined(y));
    a.reset();
    EXPECT_FALSE(a.isDetermined(x));
    ASSERT_EQ(a.addConstraint(1, LayoutExpression(-7).add(y, 1), Rel::kEqual), R::kOk);
    EXPECT_EQ(solved(a).second, 7.0);
    EXPECT_EQ(solved(b), std::pair(4.0, 8.0));
    EXPECT_EQ(b.addConstraint(4, LayoutExpression(-9).add(x, 1), Rel::kEqual), R::kUnsatisfiable);
    EXPECT_EQ(a.addConstraint(2, LayoutExpression(-8).add(y, 1), Rel::kEqual), R::kUnsatisfiable);
}

TEST(Layout, RemovingASubtreeLetsItsConstraintsGoBeforeTheNextPass) {
    Scene s;
    auto box = std::make_shared<View>();
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    s.root->addSubview(box);
    std::weak_ptr<LayoutConstraint> held;
    {
        auto list = constraintsWithVisualFormat("H:|-(10)-[box(50)]", 0, {}, {{"box", box}});
        held = list.front();
        s.root->addConstraints(list);
        s.root->addConstraints(constraintsWithVisualFormat("V:|-(5)-[box(20)]", 0, {}, {{"box", box}}));
    }
    s.root->layoutSubtreeIfNeeded();
    EXPECT_EQ(box->frame(), Rect(10, 5, 50, 20));
    s.root->removeConstraints(s.root->constraints());
    box->removeFromSuperview();
    box.reset();
    EXPECT_TRUE(held.expired());
    // The same engine builds the next system from the entries it kept.
    s.vfl("H:|-(7)-[a(30)]");
    s.vfl("V:|-(3)-[a(12)]");
    s.root->layoutSubtreeIfNeeded();
    EXPECT_EQ(s.v["a"]->frame(), Rect(7, 3, 30, 12));
}

TEST(Layout, ConstraintsNamingADeadViewLeaveTheirHolderAtThePassThatMeetsThem) {
    Scene s;
    s.vfl("H:|-(7)-[a(30)]");
    s.vfl("V:|-(3)-[a(12)]");
    const size_t kept = s.root->constraints().size();
    auto box = std::make_shared<View>();
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    s.root->addSubview(box);
    // One naming the box first, one naming it second, and one made by name with no items at all.
    s.root->addConstraints(constraintsWithVisualFormat("H:|-(10)-[box(50)]", 0, {}, {{"box", box}}));
    s.root->addConstraint(LayoutConstraint::constraintWithItem(s.v["a"], Attr::kTop, Rel::kEqual, box,
                                                               Attr::kBottom, 1, 4));
    auto unnamed = std::make_shared<LayoutConstraint>();
    s.root->addConstraint(unnamed);
    s.root->layoutSubtreeIfNeeded();
    // Its superview lets it go and nothing else holds it; the root still holds constraints naming it.
    box->removeFromSuperview();
    std::weak_ptr<View> gone = box;
    box.reset();
    ASSERT_TRUE(gone.expired());
    // A subtree joining the tree makes the pass try the constraints that wait for items again.
    auto late = std::make_shared<View>();
    late->setTranslatesAutoresizingMaskIntoConstraints(false);
    late->addConstraints(constraintsWithVisualFormat("H:[inner(20)]", 0, {}, {{"inner", late}}));
    s.root->addSubview(late);
    s.root->addConstraints(constraintsWithVisualFormat("V:|-(1)-[late(5)]", 0, {}, {{"late", late}}));
    s.root->addConstraints(constraintsWithVisualFormat("H:[late]-(0)-|", 0, {}, {{"late", late}}));
    s.root->layoutSubtreeIfNeeded();
    EXPECT_EQ(s.root->constraints().size(), kept + 1 + 3);
    for (const auto& c : s.root->constraints()) EXPECT_TRUE(c->firstItem() || c == unnamed);
    EXPECT_EQ(unnamed->holder(), s.root);
    EXPECT_EQ(s.v["a"]->frame(), Rect(7, 3, 30, 12));
    EXPECT_EQ(late->frame(), Rect(380, 1, 20, 5));
    // A new system keeps what is left.
    s.root->layoutEngine()->invalidateStructure();
    s.root->setNeedsLayout(true);
    s.root->layoutSubtreeIfNeeded();
    EXPECT_EQ(s.root->constraints().size(), kept + 1 + 3);
    EXPECT_EQ(late->frame(), Rect(380, 1, 20, 5));
}

TEST(Layout, SubtreesJoiningALaidOutTreeGoInWithoutANewSystemAndMatchAFreshSolve) {
    Scene s;
    s.vfl("H:|-(10)-[a(100)]-(5)-[b(60)]");
    s.vfl("V:|-(10)-[a(20)]-(4)-[c(30)]");
    s.vfl("V:|-(10)-[b(20)]");
    s.vfl("H:|-(8)-[c]-(8)-|");
    s.root->layoutSubtreeIfNeeded();
    LayoutEngine& engine = *s.root->layoutEngine();
    const size_t rebuilds = engine.rebuildCount();

    // A box laid out by its own constraints, with a translating child, built apart from the tree; a
    // constraint naming it is held by the root before it joins.
    auto box = std::make_shared<View>(Rect(0, 0, 90, 50));
    auto inner = std::make_shared<View>();
    inner->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto pinned = std::make_shared<View>(Rect(3, 4, 20, 10));
    pinned->setAutoresizingMask(kViewMinXMargin);
    box->addSubview(inner);
    box->addSubview(pinned);
    box->addConstraints(constraintsWithVisualFormat("H:|-(6)-[inner]-(6)-|", 0, {}, {{"inner", inner}}));
    box->addConstraints(constraintsWithVisualFormat("V:|-(2)-[inner(12)]", 0, {}, {{"inner", inner}}));
    box->layoutSubtreeIfNeeded();
    s.root->addConstraint(LayoutConstraint::constraintWithItem(box, Attr::kTop, Rel::kEqual, s.v["c"],
                                                               Attr::kBottom, 1, 7));
    s.root->layoutSubtreeIfNeeded();
    // The box joins; like a page put into its host it then stops translating and is pinned by constraints.
    s.root->addSubview(box);
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    s.v["box"] = box;
    s.vfl("H:[b]-(3)-[box(==a)]");
    s.vfl("V:[box(50)]");
    s.root->layoutSubtreeIfNeeded();
    EXPECT_EQ(engine.rebuildCount(), rebuilds);

    const std::vector<std::shared_ptr<View>> all = {s.v["a"], s.v["b"], s.v["c"], s.v["t"], box, inner, pinned};
    const std::vector<Rect> expected = {{10, 10, 100, 20}, {115, 10, 60, 20}, {8, 34, 384, 30}, {5, 5, 30, 30},
                                        {178, 71, 100, 50}, {6, 2, 88, 12},   {13, 4, 20, 10}};
    std::vector<Rect> joined;
    for (const auto& v : all) joined.push_back(v->frame());
    const size_t count = engine.solver().constraintCount();
    engine.invalidateStructure();
    s.root->layoutSubtreeIfNeeded();
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(joined[i], expected[i]) << i;
        EXPECT_EQ(all[i]->frame(), expected[i]) << i;
    }
    EXPECT_EQ(engine.solver().constraintCount(), count);
}

TEST(Layout, APageJoiningAHostInTheSamePassGoesInOnceAndMatchesAFreshSolve) {
    Scene s;
    s.vfl("H:|[a(100)]");
    s.vfl("V:|[a(10)]");
    s.root->layoutSubtreeIfNeeded();
    std::vector<std::string> reported;
    LayoutEngine::setConflictHandler([&](const LayoutConstraint& c) { reported.push_back(c.description()); });
    // A host joins, and a page with a label (and one constraint that cannot hold) joins the host,
    // before the next pass: both subtrees are pending, the page inside the host.
    auto host = std::make_shared<View>();
    host->setTranslatesAutoresizingMaskIntoConstraints(false);
    s.root->addSubview(host);
    s.v["host"] = host;
    s.vfl("H:|-(10)-[host]-(10)-|");
    s.vfl("V:[a]-(5)-[host]-(5)-|");
    auto page = std::make_shared<View>();
    auto label = std::make_shared<View>();
    for (auto& v : {page, label}) v->setTranslatesAutoresizingMaskIntoConstraints(false);
    page->addSubview(label);
    const std::map<std::string, std::shared_ptr<View>> inPage = {{"label", label}};
    page->addConstraints(constraintsWithVisualFormat("H:|-(4)-[label(50)]", 0, {}, inPage));
    page->addConstraints(constraintsWithVisualFormat("V:|-(2)-[label(12)]", 0, {}, inPage));
    auto bad = LayoutConstraint::constraintWithItem(label, Attr::kWidth, Rel::kEqual, nullptr,
                                                    Attr::kNotAnAttribute, 1, 80);
    page->addConstraint(bad);
    host->addSubview(page);
    const std::map<std::string, std::shared_ptr<View>> inHost = {{"page", page}};
    host->addConstraints(constraintsWithVisualFormat("H:|[page]|", 0, {}, inHost));
    host->addConstraints(constraintsWithVisualFormat("V:|[page]|", 0, {}, inHost));
    s.root->layoutSubtreeIfNeeded();
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_FALSE(bad->isSatisfied());

    const std::vector<std::shared_ptr<View>> all = {s.v["a"], host, page, label};
    const std::vector<Rect> expected = {{0, 0, 100, 10}, {10, 15, 380, 280}, {0, 0, 380, 280}, {4, 2, 50, 12}};
    LayoutEngine& engine = *s.root->layoutEngine();
    const size_t count = engine.solver().constraintCount();
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]->frame(), expected[i]) << i;
    engine.invalidateStructure();
    s.root->layoutSubtreeIfNeeded();
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]->frame(), expected[i]) << i;
    EXPECT_EQ(engine.solver().constraintCount(), count);
    LayoutEngine::setConflictHandler(nullptr);
}

TEST(Layout, ASubtreeLeavingALaidOutTreeGoesOutOfTheSystemAndComesBackAsAFreshSolveWould) {
    Scene s;
    s.vfl("H:|-(10)-[a(100)]-(5)-[b(60)]");
    s.vfl("V:|-(10)-[a(20)]-(4)-[c(30)]");
    s.vfl("V:|-(10)-[b(20)]");
    s.vfl("H:|-(8)-[c]-(8)-|");
    // A box with a constrained child and a translating one, placed after c by a constraint the root
    // holds; a's width follows the box's at a low priority while it is there.
    auto box = std::make_shared<View>();
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto inner = std::make_shared<View>();
    inner->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto pinned = std::make_shared<View>(Rect(3, 4, 20, 10));
    box->addSubview(inner);
    box->addSubview(pinned);
    box->addConstraints(constraintsWithVisualFormat("H:|-(6)-[inner]-(6)-|", 0, {}, {{"inner", inner}}));
    box->addConstraints(constraintsWithVisualFormat("V:|-(2)-[inner(12)]", 0, {}, {{"inner", inner}}));
    s.root->addSubview(box);
    s.v["box"] = box;
    s.vfl("H:|-(20)-[box(90)]");
    s.vfl("V:[c]-(7)-[box(50)]");
    s.add("a", Attr::kWidth, Rel::kEqual, "box", Attr::kWidth, 1, 0, kLayoutPriorityDefaultLow);
    s.root->layoutSubtreeIfNeeded();
    EXPECT_EQ(box->frame(), Rect(20, 71, 90, 50));
    EXPECT_EQ(inner->frame(), Rect(6, 2, 78, 12));
    LayoutEngine& engine = *s.root->layoutEngine();
    const size_t rebuilds = engine.rebuildCount();
    const size_t count = engine.solver().constraintCount();

    box->removeFromSuperview();
    s.root->layoutSubtreeIfNeeded();
    EXPECT_EQ(engine.rebuildCount(), rebuilds);
    const std::vector<std::shared_ptr<View>> staying = {s.v["a"], s.v["b"], s.v["c"], s.v["t"]};
    const std::vector<Rect> without = {{10, 10, 100, 20}, {115, 10, 60, 20}, {8, 34, 384, 30}, {5, 5, 30, 30}};
    for (size_t i = 0; i < staying.size(); ++i) EXPECT_EQ(staying[i]->frame(), without[i]) << i;
    // What is left is the system a fresh build makes of the tree as it is now.
    const size_t left = engine.solver().constraintCount();
    EXPECT_LT(left, count);
    engine.invalidateStructure();
    s.root->layoutSubtreeIfNeeded();
    EXPECT_EQ(engine.solver().constraintCount(), left);
    for (size_t i = 0; i < staying.size(); ++i) EXPECT_EQ(staying[i]->frame(), without[i]) << i;

    // Back in, several times: the root's constraints naming the box waited for it, the entries of the
    // views that left serve the views that come, and the system does not grow.
    const size_t built = engine.rebuildCount();
    for (int round = 0; round < 3; ++round) {
        box->removeFromSuperview();
        s.root->layoutSubtreeIfNeeded();
        s.root->addSubview(box);
        s.root->layoutSubtreeIfNeeded();
        EXPECT_EQ(engine.solver().constraintCount(), count) << round;
        EXPECT_EQ(box->frame(), Rect(20, 71, 90, 50)) << round;
        EXPECT_EQ(inner->frame(), Rect(6, 2, 78, 12)) << round;
        EXPECT_EQ(pinned->frame(), Rect(3, 4, 20, 10)) << round;
        EXPECT_EQ(s.v["a"]->frame(), Rect(10, 10, 100, 20)) << round;
    }
    EXPECT_EQ(engine.rebuildCount(), built);
    EXPECT_FALSE(box->hasAmbiguousLayout());
}

// A subtree's constraints go in parents first, and a size that required equalities hold at >= 0 keeps
// its floor out; the frames are those of a fresh solve, and the floor comes back when the size is let go.
TEST(Layout, ParentsFirstAndHeldSizesMatchAFreshSolve) {
    Scene s;
    s.vfl("H:|-(10)-[a(100)]");
    s.vfl("V:|-(10)-[a(20)]");
    s.root->layoutSubtreeIfNeeded();
    // A box whose children are placed by constraints the box holds before those placing the box.
    auto box = std::make_shared<View>();
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    std::map<std::string, std::shared_ptr<View>> kids;
    for (const char* name : {"x", "y", "z"}) {
        auto kid = std::make_shared<View>();
        kid->setTranslatesAutoresizingMaskIntoConstraints(false);
        box->addSubview(kid);
        kids[name] = kid;
    }
    box->addConstraints(constraintsWithVisualFormat("H:|-(2)-[x(40)]-(3)-[y(==x)]-(4)-[z]-(5)-|", 0, {}, kids));
    for (const char* format : {"V:|-(1)-[x(16)]", "V:|-(2)-[y(>=12)]-(2)-|", "V:|[z(30@500)]"})
        box->addConstraints(constraintsWithVisualFormat(format, 0, {}, kids));
    // z would be pulled below 0 at a low priority: only its floor stops it.
    auto pull = LayoutConstraint::constraintWithItem(kids["z"], Attr::kWidth, Rel::kEqual, nullptr,
                                                     Attr::kNotAnAttribute, 1, -20);
    pull->setPriority(kLayoutPriorityDefaultLow);
    box->addConstraint(pull);
    s.root->addSubview(box);
    s.v["box"] = box;
    s.vfl("H:[a]-(6)-[box(180)]");
    s.vfl("V:[a]-(4)-[box(50)]");
    s.root->layoutSubtreeIfNeeded();
    LayoutEngine& engine = *s.root->layoutEngine();
    auto frames = [&] {
        std::vector<Rect> out = {s.v["a"]->frame(), box->frame()};
        for (const char* name : {"x", "y", "z", "w"})
            if (kids.count(name)) out.push_back(kids[name]->frame());
        return out;
    };
    auto fresh = [&] {
        engine.invalidateStructure();
        s.root->layoutSubtreeIfNeeded();
        return frames();
    };
    const std::vector<Rect> expected = {{10, 10, 100, 20}, {116, 34, 180, 50}, {2, 1, 40, 16},
                                        {45, 2, 40, 46},   {89, 0, 86, 30}};
    EXPECT_EQ(frames(), expected);
    EXPECT_EQ(fresh(), expected);
    EXPECT_FALSE(kids["x"]->hasAmbiguousLayout());

    // The box lets its width go: z's width is held no more, the pull meets z's floor.
    auto widthOfBox = std::find_if(s.root->constraints().begin(), s.root->constraints().end(), [&](auto& c) {
        return c->firstItem() == box && c->firstAttribute() == Attr::kWidth;
    });
    ASSERT_NE(widthOfBox, s.root->constraints().end());
    s.root->removeConstraint(*widthOfBox);
    s.root->layoutSubtreeIfNeeded();
    const std::vector<Rect> loose = frames();
    EXPECT_EQ(loose[4].width(), 0);
    EXPECT_EQ(loose[1].width(), 94);
    EXPECT_EQ(fresh(), loose);

    // A view joining with a required height below 0 has it refused, as when the floor went in first.
    std::vector<std::string> reported;
    LayoutEngine::setConflictHandler([&](const LayoutConstraint& c) { reported.push_back(c.description()); });
    auto w = std::make_shared<View>();
    w->setTranslatesAutoresizingMaskIntoConstraints(false);
    box->addSubview(w);
    kids["w"] = w;
    box->addConstraints(constraintsWithVisualFormat("H:|[w(10)]", 0, {}, {{"w", w}}));
    box->addConstraints(constraintsWithVisualFormat("V:|-(3)-[w]", 0, {}, {{"w", w}}));
    auto negative = LayoutConstraint::constraintWithItem(w, Attr::kHeight, Rel::kEqual, nullptr,
                                                         Attr::kNotAnAttribute, 1, -5);
    box->addConstraint(negative);
    s.root->layoutSubtreeIfNeeded();
    EXPECT_FALSE(negative->isSatisfied());
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(w->frame(), Rect(0, 3, 10, 0));
    const std::vector<Rect> refused = frames();
    EXPECT_EQ(std::vector<Rect>(refused.begin(), refused.end() - 1), loose);
    EXPECT_EQ(fresh(), refused);
    LayoutEngine::setConflictHandler(nullptr);
}

TEST(LayoutSolver, AVariableSharedBySolversKeepsOneSymbolInEach) {
    // Each solver remembers its symbol in the variable; another solver, or a reset, must not make a
    // solver take the same variable for a new unknown.
    LayoutVariable x("x"), y("y");
    LayoutSolver first, second;
    ASSERT_EQ(first.addConstraint(1, LayoutExpression(-10).add(x, 1), Rel::kEqual), LayoutSolver::Result::kOk);
    ASSERT_EQ(second.addConstraint(1, LayoutExpression(-20).add(x, 1), Rel::kEqual), LayoutSolver::Result::kOk);
    // y = 2x in the first: with x a fresh unknown the system would leave y free at 0.
    ASSERT_EQ(first.addConstraint(2, LayoutExpression(0).add(y, 1).add(x, -2), Rel::kEqual),
              LayoutSolver::Result::kOk);
    first.updateVariables();
    EXPECT_DOUBLE_EQ(x.value(), 10);
    EXPECT_DOUBLE_EQ(y.value(), 20);
    EXPECT_TRUE(first.isDetermined(y));
    second.updateVariables();
    EXPECT_DOUBLE_EQ(x.value(), 20);
    EXPECT_FALSE(second.isDetermined(y));

    first.reset();
    ASSERT_EQ(first.addConstraint(3, LayoutExpression(0).add(y, 1).add(x, -2), Rel::kEqual),
              LayoutSolver::Result::kOk);
    ASSERT_EQ(first.addConstraint(4, LayoutExpression(-3).add(x, 1), Rel::kEqual), LayoutSolver::Result::kOk);
    first.updateVariables();
    EXPECT_DOUBLE_EQ(x.value(), 3);
    EXPECT_DOUBLE_EQ(y.value(), 6);
    EXPECT_EQ(first.constraintCount(), 2u);
}

TEST(LayoutSolver, VariablesMadeTogetherAreApart) {
    auto four = LayoutVariable::group<4>();
    for (size_t i = 0; i < four.size(); ++i) four[i].setValue(static_cast<double>(i + 1));
    for (size_t i = 0; i < four.size(); ++i) {
        EXPECT_EQ(four[i].value(), static_cast<double>(i + 1));
        for (size_t j = i + 1; j < four.size(); ++j) EXPECT_FALSE(four[i] == four[j]);
    }
    LayoutVariable kept = four[2];
    four = LayoutVariable::group<4>();
    EXPECT_EQ(kept.value(), 3);
}

TEST(LayoutSolver, FlatHandleMapMatchesAnOrderedMap) {
    FlatHandleMap<int> flat;
    std::map<uint64_t, int> reference;
    uint64_t seed = 12345;
    auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
    for (int step = 0; step < 20000; ++step) {
        // Few distinct keys (and 0 among them), so probe runs collide and erasures shift them.
        const uint64_t key = (next() >> 40) % 300 * 8;
        if (next() % 3) {
            *flat.tryEmplace(key).first = step;
            reference[key] = step;
        } else {
            EXPECT_EQ(flat.erase(key), reference.erase(key) == 1);
        }
        if (step % 5000 == 4999) flat.clear(), reference.clear();
    }
    ASSERT_EQ(flat.size(), reference.size());
    for (const auto& [key, value] : reference) {
        const int* found = flat.find(key);
        ASSERT_TRUE(found) << key;
        EXPECT_EQ(*found, value);
    }
    size_t seen = 0;
    flat.forEach([&](uint64_t key, int) { seen += reference.count(key); });
    EXPECT_EQ(seen, reference.size());
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A page laid out while its host has no size yet (a status bar's page read from disk before the window
// is laid out): the constraints that cannot hold at zero size are refused then, and come in once the
// host has room, as a fresh solve at that size would place them.
TEST(Layout, RefusedConstraintsComeInOnceTheHostHasRoom) {
    auto root = std::make_shared<View>(Rect(0, 0, 1600, 1000));
    auto host = std::make_shared<View>(Rect(0, 0, 0, 0));
    root->addSubview(host);
    auto page = std::make_shared<View>();
    page->setTranslatesAutoresizingMaskIntoConstraints(false);
    std::map<std::string, std::shared_ptr<View>> v;
    for (const char* n : {"logo", "bar", "news", "clock"}) {
        auto x = std::make_shared<View>();
        x->setTranslatesAutoresizingMaskIntoConstraints(false);
        page->addSubview(x);
        v[n] = x;
    }
    for (const char* f : {"H:|-(0)-[logo(24)]-(8)-[bar(480)]-(12)-[news]-(8)-[clock(76)]-(4)-|",
                          "V:|-(0)-[logo]-(0)-|", "V:|-(1)-[bar]-(1)-|", "V:|-(0)-[news]-(0)-|",
                          "V:|-(0)-[clock]-(0)-|"}) {
        std::string error;
        page->addConstraints(constraintsWithVisualFormat(f, 0, {}, v, &error));
        ASSERT_EQ(error, "");
    }
    host->addSubview(page);
    host->addConstraints(constraintsWithVisualFormat("H:|[p]|", 0, {}, {{"p", page}}));
    host->addConstraints(constraintsWithVisualFormat("V:|[p]|", 0, {}, {{"p", page}}));
    root->layoutSubtreeIfNeeded();
    host->setFrame(Rect(0, 937, 1600, 25));
    root->layoutSubtreeIfNeeded();
    const std::map<std::string, Rect> expected = {{"bar", Rect(32, 1, 480, 23)},
                                                  {"news", Rect(524, 0, 988, 25)},
                                                  {"clock", Rect(1520, 0, 76, 25)}};
    for (const auto& [name, rect] : expected) EXPECT_EQ(v[name]->frame(), rect) << name;
    for (const auto& c : page->constraints()) EXPECT_TRUE(c->isSatisfied()) << c->description();
}

}  // namespace
}  // namespace platform
