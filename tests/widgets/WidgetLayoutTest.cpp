/*
 * Checks how widgets get their frames from constraints, how constraints follow a replaced child,
 * and how a group of panes is switched with or without a slide. The fixture puts three small
 * widgets, a, b and c, on a page that fills a 400 by 300 window, and the expected frames are
 * worked out from that size. Constraint tests add formats or JSON, call layout() to solve them and
 * then read the frames. Slide tests build a box with three panes on the same fixture and read
 * visibility, the transitions on the layers and the page's count of commits. Time moves in them
 * only when the test advances the clock and ticks the animation driver.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "../platform/ui/UiTestSupport.h"
#include "WidgetLookupKit.h"
#include "platform/layer/AnimationDriver.h"
#include "platform/layer/Layer.h"
#include "platform/layout/VisualFormat.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEAction.h"

namespace widgets {
namespace {

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::Rect;
using platform::TransitionSubtype;
using testkit::build;
using testkit::LookupPage;

// Counts the layout refreshes its frame changes cause.
class CountingBox : public ZEUIView {
    HX_OBJECT(ZEUIView)
    int layouts = 0;
    // Counts instead of laying out: the base version is not called, so the counter is the sole
    // effect.
    void flashLayout() override { ++layouts; }
};
HX_CLASS(CountingBox) {}

// The three widgets start as 10 by 10 squares at the origin, so a frame that still reads (0, 0,
// 10, 10) after a layout was not touched by any constraint.
class WidgetLayoutTest : public platform::testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        page = std::static_pointer_cast<LookupPage>(build("ZETestLookupPage", {{"name", "page"}}));
        window = makeWindow(Rect(100, 50, 400, 300));
        window->setContentView(page);
        for (const char* n : {"a", "b", "c"}) {
            auto w = build("ZEUIView", {{"name", n}}, page);
            w->setFrame(Rect(0, 0, 10, 10));
            widgets[n] = w;
        }
    }
    void TearDown() override {
        // A test's sink may write to a vector local to the test body, which is gone by now. It is
        // taken away before the rest of the teardown can print anything.
        setActionConsoleSink(nullptr);
        page->context->release();
        window->close();
        HeadlessTest::TearDown();
    }
    // New or changed constraints show in the frames only after this call.
    void layout() { page->layoutSubtreeIfNeeded(); }
    // Takes just the names known to the map; another name would add an empty entry and return
    // null.
    std::shared_ptr<ZEUIView> w(const char* n) { return widgets[n]; }

    std::shared_ptr<LookupPage> page;
    std::shared_ptr<platform::Window> window;
    std::map<std::string, std::shared_ptr<ZEUIView>> widgets;
};

// The formats are added one by one, each with the same comma-separated list of names. Views not
// listed in expected are not compared.
struct FormatCase {
    const char* name;
    std::vector<const char*> formats;
    const char* views;
    std::map<std::string, Rect> expected;
};

class VisualFormats : public WidgetLayoutTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(VisualFormats, SolveToTheExpectedFrames) {
    // Otherwise the 10 by 10 start frames would be turned into constraints of their own and
    // compete with the formats.
    for (auto& [n, v] : widgets) v->setTranslatesAutoresizingMaskIntoConstraints(false);
    for (const char* format : GetParam().formats) page->addConstraint(format, GetParam().views);
    layout();
    for (const auto& [n, frame] : GetParam().expected) EXPECT_EQ(widgets[n]->frame(), frame) << n;
}

// In the first case a ends at 10 + 100 = 110, the standard gap of 8 puts b at 118, and b runs to
// 400 - 10 = 390, which makes it 272 wide. In the last case three equal heights share 300, so each
// gets 100, which also satisfies >=40; c starts at 20, the standard distance from the superview's
// edge.
INSTANTIATE_TEST_SUITE_P(
    Widgets, VisualFormats,
    ::testing::Values(
        FormatCase{"StandardSpacingAndFill",
                   {"H:|-10-[a(100)]-[b]-10-|", "V:|-20-[a(30)]", "V:|-20-[b(==a)]"},
                   "a,b",
                   {{"a", Rect(10, 20, 100, 30)}, {"b", Rect(118, 20, 272, 30)}}},
        // Empty names and names that find nothing are left out; the formats that need them add nothing.
        FormatCase{"UnknownNamesAddNothing",
                   {"H:|[a]|", "V:|-5-[a]-5-|", "H:[nosuch(50)]"},
                   "a,,nosuch",
                   {{"a", Rect(0, 5, 400, 290)}, {"b", Rect(0, 0, 10, 10)}}},
        FormatCase{"StackedWithPredicates",
                   {"V:|[a(>=40)][b(==a)][c(==a)]|", "H:|[a]|", "H:|-(8)-[b]-8-|", "H:|-[c(100@750)]"},
                   "a,b,c",
                   {{"a", Rect(0, 0, 400, 100)}, {"b", Rect(8, 100, 384, 100)}, {"c", Rect(20, 200, 100, 100)}}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty expected map means that the input must be ignored as a whole.
struct JsonCase {
    const char* name;
    const char* owner;  // whose setJsConstraint
    const char* json;
    std::map<std::string, Rect> expected;
};

class JsonConstraints : public WidgetLayoutTest, public ::testing::WithParamInterface<JsonCase> {};

// The JSON is given to one widget, but its constraints land on the page, since they also tie in
// siblings and the page's edges. Unlike the format tests, this one does not switch off the
// autoresizing translation itself.
TEST_P(JsonConstraints, GoToTheSuperviewAndSolve) {
    const size_t before = page->constraints().size();
    widgets[GetParam().owner]->setJsConstraint(GetParam().json);
    layout();
    for (const auto& [n, frame] : GetParam().expected) EXPECT_EQ(widgets[n]->frame(), frame) << n;
    // With no frames to compare, the page's number of constraints is what shows that nothing was
    // added.
    if (GetParam().expected.empty()) {
        EXPECT_EQ(page->constraints().size(), before);
    }
}

// First case: self covers 20 to 100, the gap of 8 puts b at 108, and b ends at 400 - 20 = 380, so
// it is 272 wide. The entries 7, "x" and the object without a format are skipped and do not spoil
// the rest. Second case: b starts at 10 + 50 + 5 = 65 and keeps its height of 25; a bottom
// alignment that counted would have asked for 40.
INSTANTIATE_TEST_SUITE_P(
    Widgets, JsonConstraints,
    ::testing::Values(
        JsonCase{"SelfAndSiblings",
                 "a",
                 R"([{"format":"H:|-[self(80)]-[b]-|","views":"self,b"},
                     {"format":"V:|-20-[self]-20-|","views":"self"}, 7, "x", {"views":"self"},
                     {"format":"V:|[b(50)]","views":"b"}])",
                 {{"a", Rect(20, 20, 80, 260)}, {"b", Rect(108, 0, 272, 50)}}},
        // ", NSLayoutFormatAlignAllBottom" keeps its blank and counts nothing: b is only top-aligned.
        JsonCase{"OptionsAddUpByExactName",
                 "a",
                 R"([{"format":"H:|-10-[self(50)]-5-[b(60)]","views":"self,b",
                      "options":"NSLayoutFormatAlignAllTop, NSLayoutFormatAlignAllBottom"},
                     {"format":"V:|-30-[self(40)]","views":"self"},{"format":"V:[b(25)]","views":"b"}])",
                 {{"a", Rect(10, 30, 50, 40)}, {"b", Rect(65, 30, 60, 25)}}},
        JsonCase{"NotJsonIsIgnored", "a", R"([{"format":"H:|[self]|","views":"self"})", {}},
        JsonCase{"NotAnArrayIsIgnored", "a", R"({"format":"H:|[self]|","views":"self"})", {}},
        JsonCase{"AnUnknownViewFailsItsFormat", "a", R"([{"format":"H:|[self][zz]|","views":"self,zz"}])", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WidgetLayoutTest, WidthAndHeightChangeOnlyTheSuperviewsFirstMatchingConstraint) {
    auto a = w("a");
    // The page now holds two width constraints on a, ==100 and then >=10, and one height. Their
    // order matters, because just the first match is changed.
    a->setJsConstraint(R"([{"format":"H:|[self(100)]","views":"self"},{"format":"V:|[self(40)]","views":"self"},
                          {"format":"H:[self(>=10)]","views":"self"}])");
    // One the widget holds itself is never looked at.
    auto own = LayoutConstraint::constraintWithItem(a, LayoutAttribute::kWidth, platform::LayoutRelation::kLessThanOrEqual,
                                                    nullptr, LayoutAttribute::kNotAnAttribute, 1, 500);
    // The qualified call takes the View version, which accepts a finished constraint and stores it
    // on the widget itself and not on the page.
    a->View::addConstraint(own);
    layout();
    ASSERT_EQ(a->frame(), Rect(0, 0, 100, 40));
    // Zero and negative sizes are ignored, so the frame must survive both rounds unchanged.
    for (double v : {0.0, -5.0}) {
        a->modifyWidthConstraint(v);
        a->modifyHeightConstraint(v);
    }
    layout();
    EXPECT_EQ(a->frame(), Rect(0, 0, 100, 40));
    a->modifyWidthConstraint(150);
    a->modifyHeightConstraint(60);
    layout();
    EXPECT_EQ(a->frame(), Rect(0, 0, 150, 60));
    EXPECT_EQ(own->constant(), 500);
    std::vector<double> widths;
    for (const auto& c : page->constraints())
        if (c->firstItem() == a && c->firstAttribute() == LayoutAttribute::kWidth) widths.push_back(c->constant());
    // The constants are listed in the page's order: the first went from 100 to 150, while the
    // minimum of 10 was left alone.
    EXPECT_EQ(widths, (std::vector<double>{150, 10}));
    // Clears what the widget holds itself; the constraints about it that the page holds stay.
    a->removeConstraints();
    EXPECT_TRUE(a->constraints().empty());
    EXPECT_FALSE(page->constraints().empty());
}

TEST_F(WidgetLayoutTest, ReplacingAChildMovesTheParentsConstraintsAndItsOwnOnlyWhenKept) {
    // Both rounds use the same page, so each one has to clean up after itself at the end of the
    // loop.
    for (bool keep : {false, true}) {
        auto old = build("ZEUIView", {{"name", "old"}}, page);
        auto fresh = build("ZEUIView", {{"name", "fresh"}});
        old->setTranslatesAutoresizingMaskIntoConstraints(false);
        fresh->setTranslatesAutoresizingMaskIntoConstraints(false);
        // A size unlike that of old, so that taking over the old frame can be seen.
        fresh->setFrame(Rect(0, 0, 33, 33));
        page->addConstraint("H:|-40-[old]", "old");
        page->addConstraint("V:|-50-[old(70)]", "old");
        // The width sits on old itself, while the position and the height of 70 sit on the page.
        // This is the constraint whose fate depends on keep.
        old->View::addConstraint(LayoutConstraint::constraintWithItem(
            old, LayoutAttribute::kWidth, platform::LayoutRelation::kEqual, nullptr, LayoutAttribute::kNotAnAttribute, 1, 120));
        layout();
        ASSERT_EQ(old->frame(), Rect(40, 50, 120, 70));

        page->replaceKeepingLayoutSuperview(old, fresh, keep);
        EXPECT_EQ(old->superview(), nullptr);
        EXPECT_EQ(fresh->superview(), page);
        EXPECT_EQ(fresh->frame(), Rect(40, 50, 120, 70));  // the old frame, before any layout
        // The parent's constraints between old and another view now name the new child; the lone
        // height of old (no second item) stays as it was.
        std::vector<std::string> onOld, onFresh;
        // Constraints are matched by identity of their items. On old both ends are searched, so a
        // leftover reference in second place would be noticed as well.
        for (const auto& c : page->constraints()) {
            if (c->firstItem() == old || c->secondItem() == old) onOld.push_back(platform::layoutAttributeName(c->firstAttribute()));
            if (c->firstItem() == fresh) onFresh.push_back(platform::layoutAttributeName(c->firstAttribute()));
        }
        EXPECT_EQ(onOld, (std::vector<std::string>{"height"}));
        // The order in the page's list is not part of the promise, so the names are sorted before
        // comparing.
        std::sort(onFresh.begin(), onFresh.end());
        EXPECT_EQ(onFresh, (std::vector<std::string>{"leading", "top"}));
        ASSERT_EQ(fresh->constraints().size(), keep ? 1u : 0u);
        if (keep) {
            // The kept constraint has to name the new view, not old, and keep its constant.
            EXPECT_EQ(fresh->constraints()[0]->firstItem(), fresh);
            EXPECT_EQ(fresh->constraints()[0]->constant(), 120);
        }
        layout();
        // Only the origin is compared: the height stayed with old, and without keep the width did
        // too, so the solver has nothing fixed for the size of fresh.
        EXPECT_EQ(fresh->frame().origin, (platform::Point{40, 50}));
        fresh->removeFromSuperview();
        // Takes away what is left, including the height that still names old. A copy is passed
        // because the call changes the very list it would otherwise be reading.
        page->View::removeConstraints(platform::LayoutConstraints(page->constraints()));
    }
}

TEST_F(WidgetLayoutTest, ReplacingWhatIsNoChildChangesNothing) {
    auto a = w("a"), b = w("b");
    a->setTranslatesAutoresizingMaskIntoConstraints(false);
    page->addConstraint("H:|-40-[a(20)]", "a");
    // A copy, not a reference, so that it still shows the old state after the calls.
    const platform::LayoutConstraints before = page->constraints();
    auto fresh = build("ZEUIView", {{"name", "fresh"}});
    page->replaceKeepingLayoutSuperview(nullptr, fresh, true);
    b->replaceKeepingLayoutSuperview(a, fresh, true);  // a is the page's child, not b's
    EXPECT_EQ(page->constraints(), before);
    EXPECT_EQ(a->superview(), page);
    EXPECT_EQ(fresh->superview(), nullptr);
}

TEST_F(WidgetLayoutTest, FrameChangesRelayoutAndRedrawTheFocusLayerOfTheFirstResponder) {
    auto box = std::static_pointer_cast<CountingBox>(build("CountingBox", {{"name", "box"}}, page));
    setCanFocus(*box, true);
    // Building the box may already have caused layouts, so counting starts from whatever is there.
    int layouts = box->layouts;
    box->setFrame(Rect(5, 5, 50, 50));
    // The expected count goes up along with the check: one more layout for this one frame change.
    EXPECT_EQ(box->layouts, ++layouts);
    EXPECT_TRUE(page->focusLayers.empty());
    ASSERT_TRUE(window->makeFirstResponder(box));
    box->setFrame(Rect(5, 5, 60, 50));
    EXPECT_EQ(box->layouts, ++layouts);
    // The earlier frame change left no entry, because the box did not have the focus then; this
    // one adds exactly one.
    EXPECT_EQ(page->focusLayers, (std::vector<std::string>{"box:none"}));
    // From here on the box no longer hears of its own frame changes, so the count stays where it
    // was.
    box->unregisterSizeChangeNotifications();
    box->setFrame(Rect(5, 5, 70, 50));
    EXPECT_EQ(box->layouts, layouts);
}

TEST_F(WidgetLayoutTest, JsFrameAndJsViewAndTheConstraintDump) {
    auto a = w("a");
    a->setJsFrame("{{1, 2}, {30, 40}}");
    EXPECT_EQ(a->frame(), Rect(1, 2, 30, 40));
    a->setJsFrame("nonsense");  // kept rather than collapsed
    EXPECT_EQ(a->frame(), Rect(1, 2, 30, 40));

    auto tmpl = build("ZETestLookupTemplate", {{"name", "tpl"}, {"identify", "tid"}}, page);
    auto inner = build("ZEUIView", {{"name", "inner"}});
    // The widget was built without a parent; adding it gives it both the template as superview and
    // the template's page.
    tmpl->addJsView(inner);
    EXPECT_EQ(inner->superview(), tmpl);
    EXPECT_EQ(inner->page(), page);
    // The dump names constraint items by this id, so it is computed before printing.
    inner->calcSerializeId();
    tmpl->View::addConstraint(LayoutConstraint::constraintWithItem(
        inner, LayoutAttribute::kWidth, platform::LayoutRelation::kEqual, nullptr, LayoutAttribute::kNotAnAttribute, 1, 120));
    // The dump has no word for this first attribute and prints "null" for it, as the check on
    // centerX further down expects.
    tmpl->View::addConstraint(LayoutConstraint::constraintWithItem(
        inner, LayoutAttribute::kCenterX, platform::LayoutRelation::kGreaterThanOrEqual, tmpl, LayoutAttribute::kLeft, 0.5, 0));

    std::vector<std::string> lines;
    setActionConsoleSink([&](const std::string& line) { lines.push_back(line); });
    page->printContraints();  // the page is in no template: only the template and what is in it
    // One line for the template with its constraints and one for the widget inside it. The
    // assertion guards both indexes.
    ASSERT_EQ(lines.size(), 2u);
    const std::string id = inner->serializeId().value_or("(null)");
    EXPECT_NE(lines[0].find("printContraints <viewname=tpl identify=tid contraints>"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("firstItem=\"" + id + "\" secondItem=\"null\" firstAttribute=\"width\" "
                            "secondAttribute=\"null\" constant=\"120.000000\" multiplier=\"1.000000\" relation=\"equal\""),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("firstAttribute=\"null\" secondAttribute=\"left\" constant=\"0.000000\" "
                            "multiplier=\"0.500000\" relation=\"greaterThanOrEqual\""),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("inner_contraints (null) templatetype=(null)"), std::string::npos) << lines[1];
}

// ---- slides

TEST(WidgetSlideDirections, FollowTheDirectionAndOrder) {
    // The columns no and yes stand for the order flag being off and on. Within each row they are
    // opposite sides.
    struct Row {
        std::optional<std::string> direct;
        TransitionSubtype no, yes;
    };
    const Row rows[] = {
        {"down", TransitionSubtype::kFromTop, TransitionSubtype::kFromBottom},
        {std::nullopt, TransitionSubtype::kFromTop, TransitionSubtype::kFromBottom},
        {"", TransitionSubtype::kFromTop, TransitionSubtype::kFromBottom},
        {"undefined", TransitionSubtype::kFromBottom, TransitionSubtype::kFromTop},  // a text, not undefined
        {"right", TransitionSubtype::kFromRight, TransitionSubtype::kFromLeft},
        {"left", TransitionSubtype::kFromLeft, TransitionSubtype::kFromRight},
        {"up", TransitionSubtype::kFromBottom, TransitionSubtype::kFromTop},
    };
    for (const Row& r : rows)
        for (bool show : {false, true}) {
            // The show argument must not matter: both of its values are held against the same
            // expected side.
            EXPECT_EQ(ZEUIView::convertDirection(r.direct, show, false), r.no) << r.direct.value_or("(none)");
            EXPECT_EQ(ZEUIView::convertDirection(r.direct, show, true), r.yes) << r.direct.value_or("(none)");
        }
}

// The box gets no frame here, because a box without a size switches its panes without animation.
// Tests that want a transition set the frame first. The starting state is p1 and p3 visible, p2
// hidden.
class WidgetSlideTest : public WidgetLayoutTest {
  protected:
    void SetUp() override {
        WidgetLayoutTest::SetUp();
        box = build("ZEUIView", {{"name", "box"}}, page);
        for (const char* n : {"p1", "p2", "p3"}) {
            auto p = build("ZEUIView", {{"name", n}}, box);
            p->setFrame(Rect(0, 0, 200, 100));
            panes[n] = p;
        }
        panes["p2"]->setHidden(true);
        // Drops whatever the set-up recorded, so that a test can compare the whole list of calls.
        page->calls.clear();
    }
    // Gives null if the pane has no layer, if nothing runs under that key, or if the animation is
    // not a transition.
    std::shared_ptr<platform::Transition> transition(const char* pane, const char* key) {
        auto layer = panes[pane]->layer();
        return layer ? std::dynamic_pointer_cast<platform::Transition>(layer->animationForKey(key)) : nullptr;
    }
    // The positions stand for p1, p2 and p3, in this order.
    std::vector<bool> visible() {
        return {panes["p1"]->isVisible(), panes["p2"]->isVisible(), panes["p3"]->isVisible()};
    }
    // Steps the animations at the clock's time, as the driver's frame timer does.
    void tick() { platform::AnimationDriver::shared().tick(); }

    std::shared_ptr<ZEUIView> box;
    std::map<std::string, std::shared_ptr<ZEUIView>> panes;
};

TEST_F(WidgetSlideTest, BeforeTheFirstLayoutSwitchesWithoutAnimationInOneCommit) {
    // The arguments are the group in its order, the pane to show, the panes to hide and the
    // direction. Here p3 is in the group but not among those to hide, so it stays visible.
    box->slideShow("p1,p2,p3", "p2", "p1", "left");
    EXPECT_EQ(visible(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(transition("p2", "show_animation"), nullptr);
    EXPECT_EQ(transition("p1", "hidden_animation"), nullptr);
    EXPECT_EQ(page->commits, 1);
    EXPECT_TRUE(page->allow);
    // The box still remembers both panes although nothing slides. The references are weak, so they
    // have to be locked to be compared.
    EXPECT_EQ(box->needSlideShowView.lock(), panes["p2"]);
    EXPECT_EQ(box->needSlideHiddenView.lock(), panes["p1"]);
}

TEST_F(WidgetSlideTest, PushesOutTheFirstVisibleAndHidesTheRestAtOnce) {
    box->setFrame(Rect(0, 0, 200, 100));
    // Of the two panes to hide, p1 is the first visible one and leaves with a transition; p3
    // disappears at once and has none.
    box->slideShow("p1,p2,p3", "p2", "p1,p3", "left");
    EXPECT_EQ(visible(), (std::vector<bool>{false, true, false}));
    auto in = transition("p2", "show_animation");
    auto out = transition("p1", "hidden_animation");
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->type(), platform::TransitionType::kPush);
    // p2 stands after p1 in the group: the order flag is off.
    EXPECT_EQ(in->subtype(), TransitionSubtype::kFromLeft);
    EXPECT_EQ(out->subtype(), TransitionSubtype::kFromLeft);
    EXPECT_EQ(transition("p3", "hidden_animation"), nullptr);
    EXPECT_EQ(page->commits, 1);

    // Back again: p1 stands first, the flag is on and the side turns round.
    box->slideShow("p1,p2,p3", "p1", "p2", "left");
    EXPECT_EQ(visible(), (std::vector<bool>{true, false, false}));
    // With the flag on, "left" gives the opposite side, as in the direction table: kFromRight
    // instead of kFromLeft.
    EXPECT_EQ(transition("p1", "show_animation")->subtype(), TransitionSubtype::kFromRight);
    EXPECT_EQ(page->commits, 2);
}

TEST_F(WidgetSlideTest, HiddenWhenDoneKeepsThePushedOutPaneUntilItsTransitionEnds) {
    box->setFrame(Rect(0, 0, 200, 100));
    // With this set, the pane sliding out is hidden when its transition ends and not when it
    // starts.
    box->hiddenViewWhenDone = true;
    box->slideShow("p1,p2,p3", "p2", "p1", "right");
    auto out = transition("p1", "hidden_animation");
    ASSERT_TRUE(out);
    // The transition started at the clock's current time: the code read it before we move it.
    EXPECT_EQ(out->beginMs(), clock->nowMs());
    // All three count as visible while the slide runs: p2 coming in, p1 going out, and p3, which
    // was not named.
    EXPECT_EQ(visible(), (std::vector<bool>{true, true, true}));
    // Stops one millisecond before the end to pin down the exact moment. Moving the clock alone
    // does nothing; it takes a tick for the driver to notice the new time.
    clock->advance(out->endMs() - clock->nowMs() - 1);
    tick();
    EXPECT_TRUE(panes["p1"]->isVisible());
    clock->advance(1);
    tick();
    EXPECT_EQ(visible(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(transition("p1", "hidden_animation"), nullptr);
}

TEST_F(WidgetSlideTest, NamesMissingFromTheGroupHideOnlyTheExtraPanes) {
    box->setFrame(Rect(0, 0, 200, 100));
    box->slideShow("p1,p3", "p2", "p1,p3", "left");
    // The group lacks p2, so the slide is called off: p2 stays hidden and p1, which would have
    // been pushed out, stays visible. Only p3, the extra one to hide, goes, and that still costs
    // one commit.
    EXPECT_EQ(visible(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(transition("p2", "show_animation"), nullptr);
    EXPECT_EQ(page->commits, 1);
    // Missing arguments do nothing at all, not even a commit.
    box->slideShow("p1,p2", "", "p1", "left");
    box->slideShow(std::nullopt, "p2", "p1", "left");
    EXPECT_EQ(page->commits, 1);
}

TEST_F(WidgetSlideTest, ScriptsCallTheSwitchesByTheirFirstKeyword) {
    box->setFrame(Rect(0, 0, 200, 100));
    // Scripts can reach the box by name only after this.
    page->publish(box);
    page->context->evaluate("box.staticShow('p2', 'p1'); box.slideShow('p1,p2,p3', 'p1', 'p2');");
    EXPECT_TRUE(page->errors.empty()) << page->errors.front();
    // staticShow swaps p1 for p2, then slideShow swaps them back. Neither call names p3 as a pane
    // to hide, so it stays visible throughout.
    EXPECT_EQ(visible(), (std::vector<bool>{true, false, true}));
    // No direction: undefined, as "down"; p1 stands first.
    ASSERT_TRUE(transition("p1", "show_animation"));
    EXPECT_EQ(transition("p1", "show_animation")->subtype(), TransitionSubtype::kFromBottom);
    EXPECT_EQ(page->commits, 2);
}

TEST_F(WidgetSlideTest, StaticShowSwitchesAtOnceInOneCommit) {
    page->allow = false;  // a batch already under way: no commit of its own
    // The blank entry and the unknown name are passed over, and p2 is still shown. The switch
    // takes effect at once although no commit is counted.
    box->staticShow("p2,,nosuch", "p1,p3");
    EXPECT_EQ(visible(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(page->commits, 0);
    page->allow = true;
    box->staticShow("p1", "p2");
    EXPECT_EQ(visible(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(page->commits, 1);
    // In each call the panes to show come before those to hide, and the panes to hide follow the
    // order of the list.
    EXPECT_EQ(page->calls, (std::vector<std::string>{"unhide:p2", "hide:p1", "hide:p3", "unhide:p1", "hide:p2"}));
}

}  // namespace
}  // namespace widgets
