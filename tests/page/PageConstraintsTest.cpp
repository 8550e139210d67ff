/*
 * Checks how the constraints elements of a page become layout constraints, from the choice of
 * elements by style to the final frames. A fixture builds the page and a table of constraints
 * elements, processConstraints applies that table to a view tree, and a layout pass then gives
 * frames to compare. Separate tests look at single attributes, at the selection of IF and ELSE
 * blocks without any layout, and at what is logged when something is refused. The later tests
 * cover state kept on the views: processViewConstraints selects again after a style change and
 * replaces only the sets whose selection differs.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <cmath>
#include <map>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "PageLayoutKit.h"
#include "tests/kit/LogCapture.h"
#include "page/ZEPageConstraints.h"
#include "platform/AppLog.h"
#include "platform/layout/LayoutConstraint.h"

namespace page {
namespace {

using platform::LayoutAttribute;
using platform::LayoutRelation;
using platform::Rect;
using LayoutFixture = layoutkit::PageFixture;

// Runs the pending layout first, because applying constraints alone does not move a view. The
// frames are keyed by name, so a test may list the widgets in any order.
std::map<std::string, Rect> framesOf(LayoutFixture& f, const std::vector<std::string>& names) {
    f.page->layoutSubtreeIfNeeded();
    std::map<std::string, Rect> out;
    for (const auto& n : names) out[n] = f[n]->frame();
    return out;
}

// One page, its style name and the frames expected after layout. Only the widgets named in
// expected are compared.
struct FrameCase {
    const char* name;
    const char* xml;
    const char* style;
    std::map<std::string, Rect> expected;
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class ConstraintFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ConstraintFrames, LayOutToTheExpectedFrames) {
    const FrameCase& c = GetParam();
    LayoutFixture f(c.xml, c.style);
    // The constraints must be in place before framesOf starts the layout.
    ZEPageConstraints::processConstraints(f.table, f.page.get());
    std::vector<std::string> names;
    for (const auto& [n, r] : c.expected) names.push_back(n);
    EXPECT_EQ(framesOf(f, names), c.expected);
}

// In the first case b runs from 130 to 390 and is 2 * 30 + 0.5 = 60.5 high. In the nested case box
// is 300 wide, so leaf sits at (300 - 40) / 2 = 130, and its bottom at 100 - 4 = 96 puts its top
// at 76, both relative to box. In the alignment case b has no vertical format of its own: it takes
// top and height from a, and the unknown option is passed over.
INSTANTIATE_TEST_SUITE_P(
    Table, ConstraintFrames,
    ::testing::Values(
        FrameCase{"VisualFormatAndConstraints",
                  R"(<page frame="0 0 400 300"><view name="a"/><view name="b"/><constraints>
                       <vfl format="H:|-(10)-[a(100)]-(20)-[b]-(10)-|" views="a,b"/>
                       <vfl format="V:|-(5)-[a(30)]" views="a"/>
                       <constraint firstItem="b" firstAttribute="top" secondItem="a" secondAttribute="top"/>
                       <constraint firstItem="b" firstAttribute="height" secondItem="a" secondAttribute="height"
                                   multiplier="2" constant="0.5"/>
                     </constraints></page>)",
                  "",
                  {{"a", Rect(10, 5, 100, 30)}, {"b", Rect(130, 5, 260, 60.5)}}},
        // A child's constraints against its parent are written on the parent; a leaf sizes itself.
        FrameCase{"NestedOwnersAndCentring",
                  R"(<page frame="0 0 400 300"><view name="box">
                       <view name="leaf"><constraints>
                         <constraint firstItem="leaf" firstAttribute="width" constant="40"/>
                         <constraint firstItem="leaf" firstAttribute="height" constant="20"/>
                       </constraints></view>
                       <constraints>
                         <constraint firstItem="leaf" firstAttribute="centerX" secondItem="box" secondAttribute="centerX"/>
                         <constraint firstItem="leaf" firstAttribute="bottom" secondItem="box" secondAttribute="bottom" constant="-4"/>
                       </constraints></view>
                     <constraints><vfl format="H:|-(50)-[box]-(50)-|" views="box"/><vfl format="V:|[box(100)]" views="box"/></constraints>
                     </page>)",
                  "",
                  {{"box", Rect(50, 0, 300, 100)}, {"leaf", Rect(130, 76, 40, 20)}}},
        FrameCase{"AlignmentOptions",
                  R"(<page frame="0 0 400 300"><view name="a"/><view name="b"/><constraints>
                       <vfl format="H:|[a(50)][b(60)]" views="a,b"
                            options="NSLayoutFormatAlignAllTop,NSLayoutFormatAlignAllBottom,NoSuchOption"/>
                       <vfl format="V:|-(7)-[a(9)]" views="a"/>
                     </constraints></page>)",
                  "",
                  {{"a", Rect(0, 7, 50, 9)}, {"b", Rect(50, 7, 60, 9)}}},
        // Key names ("$") resolve to the page's widgets of that key; IF picks the style's width.
        FrameCase{"KeyNamesAndStyleBlocks",
                  R"(<page frame="0 0 400 300"><view name="a" keyname="Tick"/><constraints>
                       <vfl format="H:|[a]" views="a"/>
                       <IF style="dark"><constraint firstItem="$tick" firstAttribute="width" constant="70"/></IF>
                       <IF><IF style="light"/><ELSE><vfl format="V:|[a(10)]" views="a"/></ELSE></IF>
                     </constraints></page>)",
                  "dark",
                  {{"a", Rect(0, 0, 70, 10)}}},
        // A visual format with a constant that is no finite number is refused whole; the rest lays out.
        FrameCase{"NonFiniteFormatConstantsAreRefused",
                  R"(<page frame="0 0 400 300"><view name="a"/><constraints>
                       <vfl format="H:|-2E750-[a]" views="a"/>
                       <vfl format="H:|-(4)-[a(40)]" views="a"/>
                       <vfl format="V:|[a(-inf)]" views="a"/>
                       <vfl format="V:|[a(8)]" views="a"/>
                     </constraints></page>)",
                  "",
                  {{"a", Rect(4, 0, 40, 8)}}}),
    [](const auto& info) { return std::string(info.param.name); });

// One constraint element and what must be read from it. When made is false no constraint may
// result, and the fields after it are not compared.
struct MadeCase {
    const char* name;
    const char* attributes;  // of one "constraint" element owned by the page
    bool made;
    LayoutAttribute firstAttribute;
    LayoutRelation relation;
    bool secondItem;
    double multiplier, constant;
};
void PrintTo(const MadeCase& c, std::ostream* os) { *os << c.name; }

class ConstraintAttributes : public ::testing::TestWithParam<MadeCase> {};

TEST_P(ConstraintAttributes, AreRead) {
    const MadeCase& c = GetParam();
    // The element belongs to the page, so the result is looked for in the page's own constraints
    // and not in those of a.
    LayoutFixture f(std::string(R"(<page frame="0 0 100 100"><view name="a"/><view name="b" keyname="k"/>)") +
                  "<constraints><constraint " + c.attributes + "/></constraints></page>");
    ZEPageConstraints::processConstraints(f.table, f.page.get());
    const auto& held = f.page->constraints();
    ASSERT_EQ(held.size(), c.made ? 1u : 0u);
    // Without a constraint there is nothing to read, and held[0] would be out of range.
    if (!c.made) return;
    EXPECT_EQ(held[0]->firstItem(), f["a"]);
    EXPECT_EQ(held[0]->firstAttribute(), c.firstAttribute);
    EXPECT_EQ(held[0]->relation(), c.relation);
    EXPECT_EQ(held[0]->secondItem() != nullptr, c.secondItem);
    EXPECT_DOUBLE_EQ(held[0]->multiplier(), c.multiplier);
    EXPECT_DOUBLE_EQ(held[0]->constant(), c.constant);
    // Being the first item turns the autoresizing translation off. Being the second does not: b
    // keeps it even in the cases that name b as the second item.
    EXPECT_FALSE(f["a"]->translatesAutoresizingMaskIntoConstraints());
    EXPECT_TRUE(f["b"]->translatesAutoresizingMaskIntoConstraints());
}

constexpr auto W = LayoutAttribute::kWidth;
constexpr auto EQ = LayoutRelation::kEqual;
// Left-out attributes give the relation equal, the multiplier 1 and the constant 0, but text
// without a number gives 0 for both, so a multiplier of "x" is 0 and not the default. " -3.25pt"
// is read up to the unit. 1e50 is above the single-precision limit of about 3.4e38 and becomes 0.
// Relation words are case-sensitive while key names are not: "$K" finds the key name "k".
INSTANTIATE_TEST_SUITE_P(
    Table, ConstraintAttributes,
    ::testing::Values(
        MadeCase{"NoFirstItem", R"(firstAttribute="width" constant="5")", false, W, EQ, false, 1, 0},
        MadeCase{"WidthConstant", R"(firstItem="a" firstAttribute="width" constant="120")", true, W, EQ, false, 1, 120},
        MadeCase{"LowerCaseRelationStaysEqual", R"(firstItem="a" firstAttribute="width" relation="greaterthanorequal")",
                 true, W, EQ, false, 1, 0},
        MadeCase{"Relations", R"(firstItem="a" firstAttribute="height" relation="lessThanOrEqual")", true,
                 LayoutAttribute::kHeight, LayoutRelation::kLessThanOrEqual, false, 1, 0},
        MadeCase{"NotANumberIsZero", R"(firstItem="a" firstAttribute="width" constant="abc" multiplier="x")", true, W,
                 EQ, false, 0, 0},
        MadeCase{"LeadingNumberOfText", R"(firstItem="a" firstAttribute="width" constant=" -3.25pt" multiplier="2.5")",
                 true, W, EQ, false, 2.5, -3.25},
        // What single precision cannot hold, or no number at all, never reaches the solver.
        MadeCase{"NonFiniteIsZero", R"(firstItem="a" firstAttribute="width" constant="1e50" multiplier="nan")", true,
                 W, EQ, false, 0, 0},
        MadeCase{"UnknownWordKeepsTheDefault", R"(firstItem="a" firstAttribute="left")", true,
                 LayoutAttribute::kNotAnAttribute, EQ, false, 1, 0},
        MadeCase{"SecondItem", R"(firstItem="a" firstAttribute="width" secondItem="b" secondAttribute="width")", true,
                 W, EQ, true, 1, 0},
        MadeCase{"MissingSecondItemLeavesItOut", R"(firstItem="a" firstAttribute="width" secondItem="zz")", true, W,
                 EQ, false, 1, 0},
        MadeCase{"KeyNameAsSecondItem", R"(firstItem="a" firstAttribute="width" secondItem="$K" secondAttribute="width")",
                 true, W, EQ, true, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Of the four elements only the third gives a constraint, without its second item. The format
// naming the unknown ghost is refused as a whole, so the part about a is lost too.
TEST(PageConstraints, MissingItemsAndRefusedFormatsAreLogged) {
    kit::LogCapture log("hx-page");
    LayoutFixture f(R"(<page frame="0 0 100 100"><view name="a"/><constraints>
        <constraint firstAttribute="width"/>
        <constraint firstItem="nobody" firstAttribute="width"/>
        <constraint firstItem="a" firstAttribute="width" secondItem="$none" secondAttribute="width"/>
        <vfl format="H:|[a][ghost]" views="a,ghost"/>
      </constraints></page>)");
    ZEPageConstraints::processConstraints(f.table, f.page.get());
    EXPECT_EQ(log.lines("###setConstraintByNode firstItem is nil name is nobody").size(), 1u);
    // "$none" matches no key name and resolves to the empty name.
    EXPECT_EQ(log.lines("#setConstraintByNode secondItem is nil name is ").size(), 1u);
    // Only the two unresolved names are logged this way; the element without any firstItem is
    // dropped without such a line.
    EXPECT_EQ(log.lines("setConstraintByNode").size(), 2u);
    EXPECT_EQ(log.lines("vfl refused").size(), 1u);
    EXPECT_EQ(f.page->constraints().size(), 1u);
}

// Which "constraint" elements a selection takes, by their "id" attributes.
std::string selected(pugi::xml_node constraints, platform::View* view) {
    // The ids are joined in the order of selection, so the resulting text checks both which
    // elements were taken and their order.
    ZEConstraintList list;
    ZEPageConstraints::processConstraintsXMLNode(constraints, view, &list);
    std::string ids;
    for (const auto& e : list) ids += e.attribute("id");
    return ids;
}

// Takes the first entry of the table, so the page must have at least one constraints element; the
// tests using it have exactly one.
pugi::xml_node only(const LayoutFixture& f) { return f.table.begin()->second; }

struct SelectCase {
    const char* name;
    const char* body;
    const char* style;
    const char* expected;
};
void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class Selection : public ::testing::TestWithParam<SelectCase> {};

TEST_P(Selection, TakesTheBlocksOfTheStyle) {
    const SelectCase& c = GetParam();
    // The elements are only selected here, never applied, so they need nothing but an id.
    LayoutFixture f(std::string("<page><constraints>") + c.body + "</constraints></page>", c.style);
    EXPECT_EQ(selected(only(f), f.page.get()), c.expected);
}

// An IF without a style groups several blocks. For style "a" the group is taken with its loose
// elements 1 and 5 and the matching block 2, which gives 01256 with the elements around it. For
// style "c" no block matches, so only the ELSE content 4 is taken and 1 and 5 are left out, giving
// 046.
constexpr const char* kOuter =
    R"(<constraint id="0"/><IF><constraint id="1"/><IF style="a"><constraint id="2"/></IF>
       <IF style="b"><constraint id="3"/></IF><ELSE><constraint id="4"/></ELSE><constraint id="5"/></IF>
       <vfl id="6"/>)";
// The style list is split at commas without trimming, so "x, y" holds " y", which is not "y". If
// two blocks of a group name the style, both are taken, but the group's loose element 1 still
// appears once. In the nested case the outer group is taken for its block "a", and the inner
// group, finding no match, falls back to its ELSE. An ELSE outside a group is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, Selection,
    ::testing::Values(
        SelectCase{"ListedStyles", R"(<IF style="x,y"><constraint id="1"/></IF>)", "y", "1"},
        SelectCase{"UnlistedStyle", R"(<IF style="x,y"><constraint id="1"/></IF>)", "z", ""},
        SelectCase{"BlankAfterCommaNeverMatches", R"(<IF style="x, y"><constraint id="1"/></IF>)", "y", ""},
        SelectCase{"OuterBlockTakesElse", kOuter, "c", "046"},
        SelectCase{"OuterBlockTakesMatchingBlock", kOuter, "a", "01256"},
        SelectCase{"OtherMatchingBlock", kOuter, "b", "01356"},
        SelectCase{"EmptyStyleNameTakesElse", kOuter, "", "046"},
        SelectCase{"ElseDirectlyInsideIsIgnored", R"(<ELSE><constraint id="1"/></ELSE><constraint id="2"/>)", "",
                   "2"},
        // Two blocks naming the style: the outer block is still taken once.
        SelectCase{"OuterBlockTakenOnce",
                   R"(<IF><constraint id="1"/><IF style="a"><constraint id="2"/></IF><IF style="x,a"><constraint id="3"/></IF></IF>)",
                   "a", "123"},
        SelectCase{"NestedOuterBlocks",
                   R"(<IF><IF style="a"/><IF><IF style="z"/><ELSE><constraint id="1"/></ELSE></IF></IF>)", "a", "1"},
        SelectCase{"OtherElementsAndTextIgnored", R"(text<!-- c --><bogus><constraint id="9"/></bogus><vfl id="1"/>)",
                   "", "1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageConstraints, WithoutAPageNoStyleBlockMatches) {
    LayoutFixture f(R"(<page><constraints><IF style=","><constraint id="1"/></IF>
                     <IF><IF style="a"/><ELSE><constraint id="2"/></ELSE></IF></constraints></page>)");
    // This view has no page and therefore no style name at all, which differs from an empty one:
    // not even the list "," with its empty entries matches, and the second group takes its ELSE.
    auto loose = std::make_shared<widgets::ZEUIView>();
    EXPECT_EQ(selected(only(f), loose.get()), "2");
    // With a page, the empty style name matches an empty entry of the list.
    EXPECT_EQ(selected(only(f), f.page.get()), "12");
}

// An empty entry between two commas is kept as an entry. An empty attribute, a missing one and an
// empty key all give no list at all, not an empty list.
TEST(PageConstraints, ConditionForKey) {
    pugi::xml_document doc;
    doc.load_string(R"(<IF style="a,,b" empty=""/>)");
    pugi::xml_node e = doc.first_child();
    EXPECT_EQ(ZEPageConstraints::conditionForKey("style", e), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_FALSE(ZEPageConstraints::conditionForKey("empty", e));
    EXPECT_FALSE(ZEPageConstraints::conditionForKey("absent", e));
    EXPECT_FALSE(ZEPageConstraints::conditionForKey("", e));
}

TEST(PageConstraints, DeeplyNestedBlocksStopWithoutExhaustingTheStack) {
    kit::LogCapture log("hx-page");
    std::string body;
    // Each of the blocks matches the style "s", so nothing but the depth limit can stop the
    // descent before element x.
    for (int i = 0; i < 20000; ++i) body += R"(<IF style="s">)";
    body += R"(<constraint id="x"/>)";
    for (int i = 0; i < 20000; ++i) body += "</IF>";
    LayoutFixture f("<page><constraints>" + body + R"(<constraint id="1"/></constraints></page>)", "s");
    // The content below the limit is left out, but the selection goes on with the siblings after
    // the nest, and the limit is logged once and not for each level.
    EXPECT_EQ(selected(only(f), f.page.get()), "1");
    EXPECT_EQ(log.lines("nested deeper").size(), 1u);
}

// The comparison ignores order but counts repeats, and a list never set differs from an empty one.
TEST(PageConstraints, CompareConstraintArray) {
    pugi::xml_document doc;
    doc.load_string("<c><a/><b/></c>");
    // The elements refer to nodes owned by doc, so doc has to outlive them.
    auto a = platform::XMLElement::fromInternalObject(doc.first_child().child("a").internal_object());
    auto b = platform::XMLElement::fromInternalObject(doc.first_child().child("b").internal_object());
    using L = std::optional<ZEConstraintList>;
    EXPECT_TRUE(ZEPageConstraints::compareConstraintArray(L(), L()));
    EXPECT_FALSE(ZEPageConstraints::compareConstraintArray(L(), L(ZEConstraintList{})));
    EXPECT_TRUE(ZEPageConstraints::compareConstraintArray(L(ZEConstraintList{}), L(ZEConstraintList{})));
    EXPECT_TRUE(ZEPageConstraints::compareConstraintArray(L({a, b}), L({b, a})));
    // Fewer elements make a different selection, even if each of them is in the other list.
    EXPECT_FALSE(ZEPageConstraints::compareConstraintArray(L({a, b}), L({a})));
    // A repeated element is a different selection.
    EXPECT_FALSE(ZEPageConstraints::compareConstraintArray(L({a, a}), L({a, b})));
}

// Later tests count the constraints this page yields. In bar the two vertical formats give two
// each, and the horizontal one gives four: the left edge, the width of x, the joint between x and
// y, and the right edge, together 8. The page gets 2 + 3 + 1 = 6 and side gets 2. Both branches of
// the IF give the same number, so the counts hold for any style.
constexpr const char* kStyledPage = R"(<page frame="0 0 400 300">
  <view name="bar"><view name="x"/><view name="y"/>
    <constraints>
      <vfl format="V:|[x(10)]" views="x"/><vfl format="V:|[y(10)]" views="y"/>
      <IF><IF style="wide"><vfl format="H:|[x(200)][y]|" views="x,y"/></IF>
          <ELSE><vfl format="H:|[x(100)][y]|" views="x,y"/></ELSE></IF>
    </constraints>
  </view>
  <view name="side"><constraints><constraint firstItem="side" firstAttribute="width" constant="5"/></constraints>
    <constraints><constraint firstItem="side" firstAttribute="height" constant="6"/></constraints></view>
  <constraints>
    <vfl format="H:|[bar]|" views="bar"/><vfl format="V:|[bar(10)]-(0)-[side]" views="bar,side"/>
    <vfl format="H:|[side]" views="side"/>
  </constraints>
</page>)";

// The style "narrow" is named nowhere, so the ELSE block applies: x is 100 wide and y takes the
// remaining 300 of bar's 400.
TEST(PageConstraints, StyleChangeReplacesOnlyTheChangedSets) {
    LayoutFixture f(kStyledPage, "narrow");
    ZEPageConstraints::processConstraints(f.table, f.page.get());
    EXPECT_EQ(framesOf(f, {"x", "y", "side"}),
              (std::map<std::string, Rect>{{"x", Rect(0, 0, 100, 10)}, {"y", Rect(100, 0, 300, 10)},
                                           {"side", Rect(0, 10, 5, 6)}}));
    // These are copies, so they still hold the old sets when the views' own sets are replaced
    // further down.
    auto pageSet = f.page->constraints();
    auto sideSet = f["side"]->constraints();
    // Both of side's "constraints" elements were applied at once.
    EXPECT_EQ(sideSet.size(), 2u);

    // Re-selecting with the style unchanged touches nothing.
    auto barSet = f["bar"]->constraints();
    ZEPageConstraints::processViewConstraints(f.page.get());
    EXPECT_EQ(f["bar"]->constraints(), barSet);
    EXPECT_EQ(f["side"]->constraints(), sideSet);

    // Changing the style does not touch the constraints by itself; the call after it selects again
    // for the whole tree. Only bar has a style block, so only its set may differ: x grows to 200
    // and y shrinks to 200.
    f.setStyle("wide");
    ZEPageConstraints::processViewConstraints(f.page.get());
    EXPECT_EQ(framesOf(f, {"x", "y"}),
              (std::map<std::string, Rect>{{"x", Rect(0, 0, 200, 10)}, {"y", Rect(200, 0, 200, 10)}}));
    EXPECT_NE(f["bar"]->constraints(), barSet);
    EXPECT_EQ(f.page->constraints(), pageSet);
    EXPECT_EQ(f["side"]->constraints(), sideSet);
    ASSERT_TRUE(f["bar"]->constraintArray);
    // This keeps the selected elements, not the constraints made from them: three formats here,
    // although they yield eight constraints.
    EXPECT_EQ(f["bar"]->constraintArray->size(), 3u);

    // And back.
    f.setStyle("narrow");
    // Switching back has to remove the wide set as well; if it stayed, two widths for x would
    // contradict each other.
    ZEPageConstraints::processViewConstraints(f.page.get());
    EXPECT_EQ(framesOf(f, {"x"}).at("x"), Rect(0, 0, 100, 10));
}

TEST(PageConstraints, PagePassSkipsWidgetsThatHoldConstraintsButNeverTheRoot) {
    LayoutFixture f(kStyledPage, "narrow");
    // A constraint added by code before the page is processed makes the pass leave bar alone, so
    // bar keeps just this one and no selection is recorded for it.
    auto mine = platform::LayoutConstraint::constraintWithItem(f["x"], LayoutAttribute::kWidth, LayoutRelation::kEqual,
                                                               nullptr, LayoutAttribute::kNotAnAttribute, 1, 33);
    f["bar"]->addConstraint(mine);
    // The page already holds a constraint too, but as the root of the pass it is processed anyway:
    // its own one plus the six from the file.
    f.page->addConstraint(platform::LayoutConstraint::constraintWithItem(
        f["side"], LayoutAttribute::kTop, LayoutRelation::kGreaterThanOrEqual, f.page, LayoutAttribute::kTop, 1, 0));
    ZEPageConstraints::processConstraints(f.table, f.page.get());
    EXPECT_EQ(f["bar"]->constraints(), platform::LayoutConstraints{mine});
    EXPECT_FALSE(f["bar"]->constraintArray);
    EXPECT_EQ(f.page->constraints().size(), 1u + 6u);
    // A template view made later is the root of its own pass: processed although it holds constraints.
    ZEPageConstraints::processConstraints(f.table, f["bar"].get());
    // The eight constraints from the file are added to the existing one and do not replace it.
    EXPECT_EQ(f["bar"]->constraints().size(), 1u + 8u);
}

// Removal clears the sets of the views below the given one. For bar this leaves all its 8
// constraints in place; for the page it empties bar and side, while the page's own 6 remain.
TEST(PageConstraints, RemoveConstraintsKeepsTheViewsOwn) {
    LayoutFixture f(kStyledPage, "narrow");
    ZEPageConstraints::processConstraints(f.table, f.page.get());
    ZEPageConstraints::removeConstraints(f["bar"].get());
    EXPECT_EQ(f["bar"]->constraints().size(), 8u);
    ZEPageConstraints::removeConstraints(f.page.get());
    EXPECT_TRUE(f["bar"]->constraints().empty());
    EXPECT_TRUE(f["side"]->constraints().empty());
    EXPECT_EQ(f.page->constraints().size(), 6u);
}

// The constraints belong to b, but a is its sibling and not inside it, so looking only below the
// owner would miss it.
TEST(PageConstraints, NamesOutsideTheOwnerAreFoundThroughTheTemplate) {
    LayoutFixture f(R"(<page frame="0 0 200 100"><template name="t" frame="0 0 200 100">
        <view name="a"/><view name="b"><constraints>
          <constraint firstItem="a" firstAttribute="width" constant="30"/>
          <vfl format="H:[a]-(5)-[b(7)]" views="a,b"/>
        </constraints></view></template></page>)");
    ZEPageConstraints::processConstraints(f.table, f.page.get());
    // One constraint comes from the width of a and two from the format, the gap and the width of
    // b. All three are held by b, the owner of the element, including the one that concerns only
    // a.
    EXPECT_EQ(f["b"]->constraints().size(), 3u);
    EXPECT_EQ(f["b"]->constraints()[0]->firstItem(), f["a"]);
}

TEST(PageConstraints, UnsatisfiableAndAmbiguousSetsAreLoggedAndLeaveAUsableLayout) {
    kit::LogCapture log("hx-page");
    // The two doubled widths mean b = 2c and c = 2b, so b = 4b, which leaves only 0. A least width
    // of 10 for b therefore cannot hold. For a, the width of 100 comes first and the later 300
    // contradicts it.
    LayoutFixture f(R"(<page frame="0 0 400 300"><view name="a"/><view name="b"/><view name="c"/><constraints>
        <vfl format="H:|-(10)-[a(100)]" views="a"/><vfl format="V:|-(10)-[a(20)]" views="a"/>
        <constraint firstItem="a" firstAttribute="width" constant="300"/>
        <constraint firstItem="b" firstAttribute="leading" constant="3"/>
        <constraint firstItem="b" firstAttribute="width" secondItem="c" secondAttribute="width" multiplier="2"/>
        <constraint firstItem="c" firstAttribute="width" secondItem="b" secondAttribute="width" multiplier="2"/>
        <constraint firstItem="c" firstAttribute="leading" secondItem="b" secondAttribute="trailing"/>
        <constraint firstItem="b" firstAttribute="leading" secondItem="c" secondAttribute="trailing"/>
        <vfl format="V:|[b(5)]" views="b"/><vfl format="V:|[c(5)]" views="c"/>
        <vfl format="H:[b(>=10)]" views="b"/>
      </constraints></page>)");
    ZEPageConstraints::processConstraints(f.table, f.page.get());
    auto frames = framesOf(f, {"a", "b", "c"});
    // The earlier width wins: a keeps 100 and its position, as if the 300 had not been written.
    EXPECT_EQ(frames.at("a"), Rect(10, 10, 100, 20));
    // No exact frames are expected for b and c, only that the values are finite and no width is
    // negative.
    for (const auto& [name, r] : frames)
        EXPECT_TRUE(std::isfinite(r.x()) && std::isfinite(r.width()) && r.width() >= 0) << name;
    // The refused ones: the second width of a, the position without a second item, and b's least
    // width, which the pair of doubled widths allows only at 0.
    EXPECT_EQ(log.lines("a position constraint without a second item").size(), 1u);
    EXPECT_GE(log.lines("unable to satisfy").size(), 2u);
    // b and c are held only against each other: nothing places the pair.
    EXPECT_EQ(log.lines("ambiguous layout").size(), 2u);
    EXPECT_TRUE(f["b"]->hasAmbiguousLayout());
    EXPECT_FALSE(f["a"]->hasAmbiguousLayout());
}

}  // namespace
}  // namespace page
