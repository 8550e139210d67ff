// The container of design objects: inclusive hit tests from the top-most child, selection down into
// nested containers, the deletion answers (also two levels down), the objects tree with grades and
// counts, and the children placed again once per frame change.
#include <gtest/gtest.h>

#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XContainerView.h"

namespace xviewstest {
namespace {

using platform::Point;
using platform::Rect;
using xbase::ZEUIDesignObjectPacket;
using xviews::XContainerView;

// A plain child that counts how often it was placed.
class Child : public platform::View {
  public:
    using View::View;
    void setFrame(const Rect& f) override {
        ++placed;
        View::setFrame(f);
    }
    int placed = 0;
};

std::shared_ptr<ZEUIDesignObjectPacket> add(XContainerView& into, const std::shared_ptr<platform::View>& view,
                                            const Rect& frame) {
    auto packet = std::make_shared<ZEUIDesignObjectPacket>();
    packet->setObject(view);
    into.addSubview(view);
    packet->setRectFrame(frame, nullptr);
    into.appendObject(packet);
    return packet;
}

struct Tree {
    std::shared_ptr<platform::View> root = std::make_shared<platform::View>(Rect(0, 0, 500, 500));
    std::shared_ptr<XContainerView> outer = std::make_shared<XContainerView>();
    std::shared_ptr<XContainerView> group = std::make_shared<XContainerView>();
    std::shared_ptr<XContainerView> inner = std::make_shared<XContainerView>();
    std::shared_ptr<Child> a = std::make_shared<Child>(), b = std::make_shared<Child>(),
                           c = std::make_shared<Child>(), d = std::make_shared<Child>();
    std::shared_ptr<ZEUIDesignObjectPacket> pa, pb, pGroup, pc, pInner, pd;
    // outer (at 10,10): a (0,0,100,100), b overlapping a (50,50,100,100), group (200,0,200,200)
    // holding c (10,10,50,50) and inner (100,100,90,90) holding d (0,0,40,40).
    Tree() {
        root->addSubview(outer);
        outer->setFrame(Rect(10, 10, 400, 300));
        pa = add(*outer, a, Rect(0, 0, 100, 100));
        pb = add(*outer, b, Rect(50, 50, 100, 100));
        pGroup = add(*outer, group, Rect(200, 0, 200, 200));
        pc = add(*group, c, Rect(10, 10, 50, 50));
        pInner = add(*group, inner, Rect(100, 100, 90, 90));
        pd = add(*inner, d, Rect(0, 0, 40, 40));
    }
};

TEST(Container, HitTestsAreInclusiveAndFindTheTopMostFirst) {
    Tree t;
    struct Case {
        Point p;  // in the outer container's superview
        bool onlyView;
        std::shared_ptr<ZEUIDesignObjectPacket> Tree::*expected;  // null member: nothing
    } cases[] = {
        {{10, 10}, false, &Tree::pa},    // the container's and a's corner
        {{70, 70}, false, &Tree::pb},    // a and b overlap: b was added later
        {{110, 110}, false, &Tree::pb},  // a's far corner is also in b
        {{160, 160}, false, &Tree::pb},  // b's far corner, inclusive
        {{230, 30}, false, &Tree::pc},   // inside the group: the deepest object
        {{230, 30}, true, &Tree::pGroup},
        {{320, 120}, true, &Tree::pInner},  // d's container
        {{320, 120}, false, &Tree::pd},
        {{70, 70}, true, nullptr},  // plain objects only: no container there
        {{411, 10}, false, nullptr},  // just outside the container
    };
    for (const Case& c : cases) {
        auto found = t.outer->getDesignObjecPacketAtPoint(c.p, c.onlyView);
        EXPECT_EQ(found, c.expected ? t.*c.expected : nullptr) << c.p.x << "," << c.p.y << " " << c.onlyView;
    }
    EXPECT_EQ(t.outer->getXViewFromPoint({320, 120}), t.inner);
    EXPECT_EQ(t.outer->getXViewFromPoint({20, 20}), nullptr);
}

TEST(Container, SelectionCollectsDownIntoTheContainerUnderThePoint) {
    Tree t;
    XContainerView::Packets list;
    EXPECT_FALSE(t.outer->addSelectedObjects(list, {70, 70}));
    EXPECT_EQ(list, (XContainerView::Packets{t.pb, t.pa}));
    list.clear();
    EXPECT_TRUE(t.outer->addSelectedObjects(list, {320, 120}));
    EXPECT_EQ(list, (XContainerView::Packets{t.pGroup, t.pInner, t.pd}));
    XContainerView empty;
    list.clear();
    EXPECT_FALSE(empty.addSelectedObjects(list, {0, 0}));
    EXPECT_TRUE(list.empty());
}

TEST(Container, DeletionAnswersTheNextPacket) {
    {
        Tree t;
        EXPECT_EQ(t.outer->deleteObject(t.pGroup), t.pb) << "the last of three: the new last";
        EXPECT_EQ(t.outer->deleteObject(t.pa), t.pb) << "the first: the former second";
        EXPECT_EQ(t.outer->deleteObject(t.pb), nullptr) << "the only one";
        EXPECT_EQ(t.b->superview(), nullptr);
    }
    {
        Tree t;
        // Two levels down: the innermost container answers, the outer lists stay.
        EXPECT_EQ(t.outer->deleteObject(t.pd), nullptr) << "inner held only d";
        EXPECT_EQ(t.inner->arrayObjects->size(), 0u);
        EXPECT_EQ(t.outer->deleteObject(t.pInner), t.pc);
        EXPECT_EQ(t.outer->arrayObjects->size(), 3u);
        EXPECT_EQ(t.group->arrayObjects->size(), 1u);
    }
    XContainerView empty;
    EXPECT_EQ(empty.deleteObject(std::make_shared<ZEUIDesignObjectPacket>()), nullptr);
}

TEST(Container, TheObjectsTreeListsDescendantsWithGradesAndCounts) {
    Tree t;
    xbase::XMessageDelegate::ObjectsTree list;
    auto root = std::make_shared<xbase::ZEUIDesignObjectsTreePacket>();
    root->grade = 1;
    root->typeOfImage = 9;
    t.outer->addSubObjectsToTree(list, root);
    std::vector<std::pair<ZEUIDesignObjectPacket*, int64_t>> rows;
    for (const auto& r : list) rows.push_back({r->objectPacket.get(), r->grade});
    EXPECT_EQ(rows, (std::vector<std::pair<ZEUIDesignObjectPacket*, int64_t>>{
                        {t.pa.get(), 2}, {t.pb.get(), 2}, {t.pGroup.get(), 2}, {t.pc.get(), 3},
                        {t.pInner.get(), 3}, {t.pd.get(), 4}}));
    EXPECT_EQ(root->subObjectsCount, 6);
    EXPECT_EQ(list[2]->subObjectsCount, 3);
    EXPECT_EQ(root->typeOfImage, 0);
    XContainerView empty;
    auto node = std::make_shared<xbase::ZEUIDesignObjectsTreePacket>();
    node->typeOfImage = 7;
    list.clear();
    empty.addSubObjectsToTree(list, node);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(node->typeOfImage, 0);
}

TEST(Container, RectanglesToAndFromTheMainView) {
    Tree t;
    t.outer->convertObjectsRectToMainView(*t.root);
    EXPECT_EQ(t.pd->rectPostionInMainFrame, Rect(10 + 200 + 100, 10 + 100, 40, 40));
    EXPECT_EQ(t.outer->convertRect(Rect(310, 110, 5, 5), *t.root, t.pd.get()), Rect(0, 0, 5, 5));
    EXPECT_EQ(t.outer->convertRect(Rect(0, 0, 5, 5), *t.root, nullptr).size, (platform::Size{-1, -1}));
}

TEST(Container, AFrameChangePlacesEveryChildOnce) {
    Tree t;
    const int before = t.a->placed, beforeB = t.b->placed;
    t.outer->setFrame(Rect(10, 10, 420, 320));
    EXPECT_EQ(t.a->placed - before, 1);
    EXPECT_EQ(t.b->placed - beforeB, 1);
}

}  // namespace
}  // namespace xviewstest
