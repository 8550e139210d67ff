/*
 * Runs the layouters against small hand-built containers: a Row supplies the container and its
 * widgets, a parameter dictionary describes the wanted layout, and the tests read back frames and
 * hidden flags. The widgets of a Row start at kUntouched, so a frame still equal to it shows that
 * a layout left that widget alone. The index layouter is checked for spacing, for refused
 * parameters and for the name order it records on its first layout and reuses on later ones, which
 * is state held in the layouter object. The vertical layouter is checked for stacking and for
 * hiding items outside the container, and the last test covers the choice of a layouter by type
 * name.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "PageLayoutKit.h"
#include "page/ZELayouter.h"
#include "platform/object/Dictionary.h"

namespace page {
namespace {

using platform::Dictionary;
using platform::Rect;
using platform::Value;

// Neither zero nor a frame that a layout here is expected to produce, so "unchanged" cannot be
// mistaken for "placed at the origin".
const Rect kUntouched(1, 2, 3, 4);

// A container of the given size holding named widgets at kUntouched, in a page when asked.
struct Row {
    std::shared_ptr<layoutkit::TestPage> page = std::make_shared<layoutkit::TestPage>();
    std::shared_ptr<widgets::ZEUIView> container = std::make_shared<widgets::ZEUIView>();
    std::vector<std::shared_ptr<widgets::ZEUIView>> views;

    // Without inPage the widgets get neither a page nor registry entries, so a layouter has to
    // find them through the container alone. The names are "v0", "v1" and so on in subview order,
    // and views keeps that order even after a test moves the subviews about.
    Row(double width, double height, int count, bool inPage = true) {
        container->setFrame(Rect(0, 0, width, height));
        if (inPage) {
            // The page is its own page, as it is after a real load.
            page->setPage(page);
            page->addSubview(container);
            container->setPage(page);
        }
        for (int i = 0; i < count; ++i) {
            auto v = std::make_shared<widgets::ZEUIView>(kUntouched);
            v->setName("v" + std::to_string(i));
            container->addSubview(v);
            if (inPage) {
                v->setPage(page);
                // The registry is filled by hand because no loader runs here. The name was set
                // just above, so dereferencing it is valid.
                page->registry[*v->name()] = v;
            }
            views.push_back(v);
        }
    }
    // Frames come in creation order, not in the container's current subview order, so expected
    // lists stay the same after a shuffle.
    std::vector<Rect> frames() const {
        std::vector<Rect> out;
        for (auto& v : views) out.push_back(v->frame());
        return out;
    }
    std::vector<bool> hidden() const {
        std::vector<bool> out;
        for (auto& v : views) out.push_back(v->isHidden());
        return out;
    }
};

Value numbers(const std::vector<double>& list) {
    Value::Array a;
    for (double d : list) a.emplace_back(d);
    return Value(std::move(a));
}

// Builds a complete set of parameters for the index layouter. Tests that need a faulty set start
// from this one and change or remove a single key, so a refusal can be put down to that key.
Dictionary indexParameters(std::vector<double> widths, double space, int type, double flexible, bool hide) {
    return Dictionary{{"FlexibleWidth", flexible}, {"SpaceWidth", space},      {"SpaceType", type},
                      {"LayoutType", "ZEUIView"},   {"ViewWidths", numbers(widths)}, {"NoLayoutViewHiddenStatus", hide}};
}

// One row of the table: the container's width, the parameters, and the expected x of each of the
// three widgets. An empty hidden list stands for "none hidden".
struct IndexCase {
    const char* name;
    double width;
    double space;
    int type;
    double flexible;
    bool hide;
    std::vector<double> xs;  // empty: nothing may change
    std::vector<bool> hidden;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// IndexCase. Without it a failing case is printed as raw bytes.
void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class IndexLayout : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexLayout, PlacesTheRow) {
    const IndexCase& c = GetParam();
    Row row(c.width, 30, 3);
    ZEIndexContainerLayouter layouter;
    Dictionary p = indexParameters({100, 100, 100}, c.space, c.type, c.flexible, c.hide);
    layouter.layout(row.container.get(), &p);
    std::vector<Rect> expected;
    // Each placed widget is expected at the top of the container, 100 wide as given in ViewWidths
    // and 30 high like the container.
    for (double x : c.xs) expected.emplace_back(x, 0, 100, 30);
    if (c.xs.empty()) expected.assign(3, kUntouched);
    EXPECT_EQ(row.frames(), expected);
    EXPECT_EQ(row.hidden(), c.hidden.empty() ? std::vector<bool>(3, false) : c.hidden);
}

// With type 3 and space 10 the widgets start at 10, 120 and 230. The third would end at 330,
// beyond 300, so it is hidden and gets the x of the one before it, 120. A flexible width of 40
// raises the limit to 340 and lets it stay at 230. Type 1 puts the space only in front (10, 110,
// then 210 to 310, too far), type 2 only between widgets (0, 110, then 220 to 320, too far).
// Without spacing the third ends at exactly 300, which still fits.
INSTANTIATE_TEST_SUITE_P(
    Table, IndexLayout,
    ::testing::Values(IndexCase{"TwoFitThirdHidden", 300, 10, 3, 0, true, {10, 120, 120}, {false, false, true}},
                      IndexCase{"TwoFitThirdShown", 300, 10, 3, 0, false, {10, 120, 120}, {}},
                      IndexCase{"FlexibleWidthTakesTheThird", 300, 10, 3, 40, true, {10, 120, 230}, {}},
                      IndexCase{"NoSpacing", 300, 10, 0, 0, true, {0, 100, 200}, {}},
                      IndexCase{"LeadingSpaceOnly", 300, 10, 1, 0, true, {10, 110, 110}, {false, false, true}},
                      IndexCase{"GapsOnly", 300, 10, 2, 0, true, {0, 110, 110}, {false, false, true}},
                      IndexCase{"NarrowerThanTheLeadingSpace", 5, 10, 1, 0, true, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers a wrong count of widths, no widths, an unknown class and each of the six keys missing in
// turn. Each set gets a new Row and a new layouter, so nothing recorded for one set can affect the
// next.
TEST(IndexLayout, InconsistentParametersChangeNothing) {
    std::vector<Dictionary> bad;
    bad.push_back(indexParameters({100, 100}, 10, 3, 0, true));  // two widths for three views
    bad.push_back(indexParameters({}, 10, 3, 0, true));
    Dictionary unknownClass = indexParameters({100, 100, 100}, 10, 3, 0, true);
    unknownClass.setObject("NoSuchWidget", "LayoutType");
    bad.push_back(unknownClass);
    for (const char* key : {"FlexibleWidth", "SpaceWidth", "SpaceType", "LayoutType", "ViewWidths",
                            "NoLayoutViewHiddenStatus"}) {
        Dictionary d = indexParameters({100, 100, 100}, 10, 3, 0, true);
        d.removeObjectForKey(key);
        bad.push_back(d);
    }
    for (const auto& p : bad) {
        Row row(300, 30, 3);
        ZEIndexContainerLayouter layouter;
        layouter.layout(row.container.get(), &p);
        EXPECT_EQ(row.frames(), std::vector<Rect>(3, kUntouched));
        // A refused layout must not record an order either, or a later valid layout would work
        // from names taken during the failed one.
        EXPECT_TRUE(layouter.viewOriginalOrder().empty());
    }
    ZEIndexContainerLayouter().layout(nullptr, &bad[0]);
    Row row(300, 30, 3);
    ZEIndexContainerLayouter().layout(row.container.get(), nullptr);
    EXPECT_EQ(row.frames(), std::vector<Rect>(3, kUntouched));
}

TEST(IndexLayout, LaterLayoutsKeepTheRecordedOrder) {
    for (bool inPage : {true, false}) {
        Row row(400, 30, 3, inPage);
        // Only views of the class count; a plain view between them stays where it is.
        auto plain = std::make_shared<platform::View>(kUntouched);
        row.container->addSubview(plain, platform::WindowOrderingMode::kBelow, nullptr);
        ZEIndexContainerLayouter layouter;
        // The three widths differ, so a wrong order shows up in the frames: the recorded order
        // gives x 0, 100 and 150 with widths 100, 50 and 80.
        Dictionary p = indexParameters({100, 50, 80}, 0, 0, 0, true);
        layouter.layout(row.container.get(), &p);
        EXPECT_EQ(layouter.viewOriginalOrder(), (std::vector<std::string>{"v0", "v1", "v2"}));
        // The container shuffles its views; the next layout restores the recorded order.
        row.container->addSubview(row.views[0]);
        row.container->addSubview(row.views[1], platform::WindowOrderingMode::kBelow, nullptr);
        layouter.layout(row.container.get(), &p);
        EXPECT_EQ(row.frames(), (std::vector<Rect>{Rect(0, 0, 100, 30), Rect(100, 0, 50, 30), Rect(150, 0, 80, 30)}))
            << inPage;
        const auto& subs = row.container->subviews();
        // The plain view counts among the subviews, which makes four, but not among the views
        // matched against the three widths.
        ASSERT_EQ(subs.size(), 4u);
        EXPECT_EQ(subs[0], plain);
        EXPECT_EQ(subs[1], row.views[0]);
        EXPECT_EQ(subs[3], row.views[2]);
        EXPECT_EQ(plain->frame(), kUntouched);
        EXPECT_EQ(row.hidden(), std::vector<bool>(3, false));
    }
}

TEST(IndexLayout, ARecordedNameThatIsGoneLeavesItsViewOut) {
    Row row(400, 30, 3);
    ZEIndexContainerLayouter layouter;
    Dictionary p = indexParameters({100, 100, 100}, 0, 0, 0, true);
    layouter.layout(row.container.get(), &p);
    // v2 leaves the page; a newcomer keeps the count of views equal to the count of widths.
    row.views[2]->removeFromSuperview();
    row.page->registry.erase("v2");
    auto newcomer = std::make_shared<widgets::ZEUIView>(kUntouched);
    newcomer->setName("v9");
    row.container->addSubview(newcomer);
    // Resetting v0 proves that the second layout ran; without this its frame would be right from
    // the first one. The newcomer stays untouched because its name is not in the recorded order.
    row.views[0]->setFrame(kUntouched);
    layouter.layout(row.container.get(), &p);
    EXPECT_EQ(row.views[0]->frame(), Rect(0, 0, 100, 30));
    EXPECT_EQ(row.views[1]->frame(), Rect(100, 0, 100, 30));
    EXPECT_EQ(newcomer->frame(), kUntouched);
}

Dictionary verticalParameters(std::vector<double> heights, platform::Point start) {
    Value::Array sizes;
    // The item width of 5 differs from the container's 80, so the expected frames, all 80 wide,
    // show that only the height of an item size is used.
    for (double h : heights) sizes.emplace_back(platform::Size{5, h});
    return Dictionary{{"ItemSize", Value(std::move(sizes))}, {"StartPoint", start}};
}

TEST(VerticalLayout, StacksAndHidesWhatIsOutside) {
    Row row(80, 100, 3, false);
    // A plain view is not an item.
    row.container->addSubview(std::make_shared<platform::View>());
    ZEVerticalLayouter layouter;
    Dictionary p = verticalParameters({20, 30, 40}, {0, 0});
    layouter.layout(row.container.get(), &p);
    // Each item starts where the one before it ends: 0, then 20, then 20 + 30 = 50.
    EXPECT_EQ(row.frames(), (std::vector<Rect>{Rect(0, 0, 80, 20), Rect(0, 20, 80, 30), Rect(0, 50, 80, 40)}));
    EXPECT_EQ(row.hidden(), std::vector<bool>(3, false));

    Row scrolled(80, 100, 3, false);
    // Starting at -60 the items span -60 to -40, -40 to -10 and -10 to 30. The first two end above
    // the container, so they are hidden and their frames are not written; the third is partly
    // inside and is placed at -10.
    p = verticalParameters({20, 30, 40}, {0, -60});
    layouter.layout(scrolled.container.get(), &p);
    EXPECT_EQ(scrolled.frames(), (std::vector<Rect>{kUntouched, kUntouched, Rect(0, -10, 80, 40)}));
    EXPECT_EQ(scrolled.hidden(), (std::vector<bool>{true, true, false}));

    // Items of no height are always hidden; the start point defaults to the origin.
    Row flat(80, 100, 2, false);
    p = verticalParameters({0, 10}, {0, 0});
    p.removeObjectForKey("StartPoint");
    layouter.layout(flat.container.get(), &p);
    EXPECT_EQ(flat.hidden(), (std::vector<bool>{true, false}));
    // The item of no height takes no room, so the next one still starts at 0.
    EXPECT_EQ(flat.views[1]->frame(), Rect(0, 0, 80, 10));
}

// Refused are four items for three sizes, a container of no height, a dictionary without sizes,
// and a null dictionary or container. One layouter serves all of them.
TEST(VerticalLayout, InconsistentInputChangesNothing) {
    ZEVerticalLayouter layouter;
    Dictionary threeSizes = verticalParameters({20, 30, 40}, {0, 0});
    Row four(80, 100, 4, false);
    layouter.layout(four.container.get(), &threeSizes);
    EXPECT_EQ(four.frames(), std::vector<Rect>(4, kUntouched));
    Row noHeight(80, 0, 3, false);
    layouter.layout(noHeight.container.get(), &threeSizes);
    EXPECT_EQ(noHeight.frames(), std::vector<Rect>(3, kUntouched));
    Row noSizes(80, 100, 3, false);
    Dictionary empty;
    layouter.layout(noSizes.container.get(), &empty);
    layouter.layout(noSizes.container.get(), nullptr);
    layouter.layout(nullptr, &threeSizes);
    EXPECT_EQ(noSizes.frames(), std::vector<Rect>(3, kUntouched));
}

// The horizontal layouter gets parameters that the index layouter would accept, yet moves nothing.
// The type lookup ignores case and yields null for an unknown or empty name, so callers have to
// check the result.
TEST(Layouters, HorizontalKeepsFramesAndTypesAreChosenIgnoringCase) {
    Row row(300, 30, 2);
    Dictionary p = indexParameters({100, 100}, 0, 0, 0, true);
    ZEHorizontalLayouter().layout(row.container.get(), &p);
    EXPECT_EQ(row.frames(), std::vector<Rect>(2, kUntouched));
    EXPECT_TRUE(dynamic_cast<ZEHorizontalLayouter*>(ZELayouter::layouterForType("Horizontal").get()));
    EXPECT_TRUE(dynamic_cast<ZEVerticalLayouter*>(ZELayouter::layouterForType("VERTICAL").get()));
    EXPECT_TRUE(dynamic_cast<ZEIndexContainerLayouter*>(ZELayouter::layouterForType("indexcontainerlayout").get()));
    EXPECT_FALSE(ZELayouter::layouterForType("grid"));
    EXPECT_FALSE(ZELayouter::layouterForType(""));
}

}  // namespace
}  // namespace page
