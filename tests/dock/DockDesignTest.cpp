// Design objects on dock views: the tree walks of a panel (objects-tree rows, refresh, cursor strips,
// tab heights), stacking, hit tests, deletion and conversions, the routing of x-actions, commands and
// the timer through a panel root's objects tree, and the design panel's own tree and modes.
#include <gtest/gtest.h>

#include <functional>

#include "dock/DockShellState.h"
#include "dock/ZEUIDesignMainView.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockView.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"
#include "tests/dock/DockTestSupport.h"
#include "xbase/XActionPacket.h"
#include "xbase/XMessageDelegate.h"
#include "xbase/XSQLDataDelegate.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XToolBar.h"

namespace {

using dock::ZEUIDockView;
using dock::ZEUIDockViewInfo;
using platform::Rect;
using xbase::ZEUIDesignObjectPacket;

// A query-bound view that counts what reaches it; `onReceive` may answer with a send of its own.
class CountingView : public platform::View, public xbase::XSQLDataDelegate {
  public:
    // The count goes up before the callback runs, so a nested send started by onReceive already
    // finds this delivery recorded.
    int64_t receiveXAction(const std::shared_ptr<xbase::XActionPacket>& action) override {
        ++received;
        if (onReceive) onReceive(action);
        return 1;
    }
    void doCommand(const std::shared_ptr<xbase::ZEUICommandPacket>&) override { ++commands; }
    void doTimerRefresh() override { ++ticks; }
    void destroy() override { ++destroyed; }

    int received = 0, commands = 0, ticks = 0, destroyed = 0;
    std::function<void(const std::shared_ptr<xbase::XActionPacket>&)> onReceive;
};

// A container of design objects that deletes inside itself.
class ContainerView : public platform::View, public xbase::XMessageDelegate {
  public:
    // Hands out the live vector, so a walk sees what deleteObject or a test's push_back did to it.
    const Packets* designObjects() const override { return &objects; }
    // A hit returns the fixed answer packet rather than a neighbour. A test can therefore tell
    // that the container did the deletion, and not the surface around it.
    std::shared_ptr<ZEUIDesignObjectPacket> deleteObject(
        const std::shared_ptr<ZEUIDesignObjectPacket>& p) override {
        for (size_t k = 0; k < objects.size(); ++k)
            if (objects[k] == p) {
                objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(k));
                return answer;
            }
        return nullptr;
    }
    // Keeps the arguments for the test to inspect and adds nothing to objects; the view argument
    // is ignored.
    std::shared_ptr<ZEUIDesignObjectPacket> addSubObject(const std::shared_ptr<platform::Object>& entry,
                                                         const platform::Point& p,
                                                         const std::shared_ptr<platform::View>&,
                                                         int64_t order) override {
        dropped = {entry, p, order};
        return answer;
    }
    Packets objects;
    std::shared_ptr<ZEUIDesignObjectPacket> answer = std::make_shared<ZEUIDesignObjectPacket>();
    struct Drop {
        std::shared_ptr<platform::Object> entry;
        platform::Point at;
        int64_t order = 0;
    } dropped;
};

// The designer's object library: it answers the entry the user selected.
class Library : public platform::Object {
    HX_OBJECT(platform::Object)
    std::shared_ptr<platform::Object> getSelectedObject() const { return selected; }
    std::shared_ptr<platform::Object> selected = std::make_shared<platform::Object>();
};
// Library is local to this file, so code elsewhere has to reach the selection through the method
// name declared here and not through the C++ type.
HX_CLASS_NAMED(Library, "DockTestLibrary") {
    c.declare({
        method("getSelectedObject", &Library::getSelectedObject),
    });
}

// A group view that counts the refresh ticks it gets.
class CountingDockView : public ZEUIDockView {
  public:
    // Replaces the base refresh without calling it, so the tick ends at this counter.
    void doTimerRefresh() override { ++ticks; }
    int ticks = 0;
};

// The name serves as both ID and name, which lets tests address an object and check its row with
// the same string.
std::shared_ptr<ZEUIDesignObjectPacket> packet(const std::shared_ptr<platform::Object>& object,
                                               const std::string& name, const Rect& frame) {
    auto p = std::make_shared<ZEUIDesignObjectPacket>();
    p->setObject(object);
    p->stringObjectID = name;
    p->stringObjectName = name;
    p->rectFrame = frame;
    return p;
}

std::shared_ptr<ZEUIDockViewInfo> surfaceTab(const std::string& title) {
    return ZEUIDockViewInfo::create(&ZEUIDockView::staticClass(), title, title);
}

// The cast gives null for a tab that holds another kind of view. Callers use the result unchecked,
// so pass tabs made by surfaceTab or ones known to hold a dock view.
std::shared_ptr<ZEUIDockView> surfaceOf(const std::shared_ptr<ZEUIDockViewInfo>& tab) {
    return std::dynamic_pointer_cast<ZEUIDockView>(tab->getAppView(false));
}

// A row without a packet, or whose packet has no name, reads as the empty string, so a failed
// comparison prints instead of crashing.
std::string rowName(const xbase::ZEUIDesignObjectsTreePacket& row) {
    return row.objectPacket ? row.objectPacket->stringObjectName.value_or("") : "";
}

// ---- walks

TEST(DockDesignWalks, AGroupRowNamesItsTabsAndCountsEveryRowBelowIt) {
    auto a = surfaceTab("A"), b = surfaceTab("B"), solo = surfaceTab("C");
    auto head = dock::ZEUIDockNode::withViewInfo(a, 1.0, false, true);
    head->tabViewInfo(b, a.get());
    // C is docked beside the group rather than stacked into it, which gives the walk a second half
    // to visit.
    head->dockViewInfo(solo, a.get(), dock::kDockRight, 0.3);
    // Holds a strong reference to the widgets for the whole test, whatever hold the packets
    // themselves have on them.
    std::vector<std::shared_ptr<platform::View>> keep;
    for (const auto& tab : {a, b})
        for (int i = 0; i < 3; ++i) {
            keep.push_back(std::make_shared<platform::View>());
            surfaceOf(tab)->addObject(packet(keep.back(), tab->title() + std::to_string(i), {0, 0, 10, 10}));
        }
    dock::ZEUIDockNode::ObjectsTree rows;
    head->addSubObjects(rows);

    struct Row {
        std::string name;
        int64_t grade, image, below;
    };
    // Rows come depth first, and a count covers all descendants, not just direct children: the
    // group has 2 tabs + 3 + 3 objects = 8. C is alone in its half, so it gets no group row and
    // stands at grade 1 itself.
    const Row expected[] = {{"[A] / [B]", 1, 1, 8}, {"A", 2, 1, 3}, {"A0", 3, 0, 0}, {"A1", 3, 0, 0},
                            {"A2", 3, 0, 0},        {"B", 2, 1, 3}, {"B0", 3, 0, 0}, {"B1", 3, 0, 0},
                            {"B2", 3, 0, 0},        {"C", 1, 1, 0}};
    // This has to stop the test on a mismatch, because the loop below indexes expected by the size
    // of rows.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rowName(*rows[i]), expected[i].name);
        EXPECT_EQ(rows[i]->grade, expected[i].grade);
        EXPECT_EQ(rows[i]->typeOfImage, expected[i].image);
        EXPECT_EQ(rows[i]->subObjectsCount, expected[i].below);
    }
    EXPECT_TRUE(rows[0]->expended);
    EXPECT_EQ(rows[1]->objectPacket, a->objectPacket) << "a tab row shows the tab's own record";
}

TEST(DockDesignWalks, AContainerListsItsSubObjectsBelowItsRow) {
    auto a = surfaceTab("A");
    auto head = dock::ZEUIDockNode::withViewInfo(a, 1.0, false, true);
    auto box = std::make_shared<ContainerView>();
    auto inner = std::make_shared<platform::View>();
    box->objects.push_back(packet(inner, "inner", {0, 0, 5, 5}));
    surfaceOf(a)->addObject(packet(box, "box", {0, 0, 50, 50}));
    dock::ZEUIDockNode::ObjectsTree rows;
    head->addSubObjects(rows);
    ASSERT_EQ(rows.size(), 3u);
    // Box and inner both count for the tab, although inner is listed by the box and not by the
    // surface.
    EXPECT_EQ(rows[0]->subObjectsCount, 2);
    EXPECT_EQ(rows[1]->subObjectsCount, 1);
    EXPECT_TRUE(rows[1]->expended);
    EXPECT_EQ(rowName(*rows[2]), "inner");
    // A lone tab has no group row above it, so the tab is grade 1, the box 2 and the inner object
    // 3.
    EXPECT_EQ(rows[2]->grade, 3);
    // Image 5 marks an object inside a container; the plain views placed directly on a surface in
    // the test above got 0.
    EXPECT_EQ(rows[2]->typeOfImage, 5);
}

TEST(DockDesignWalks, RefreshSkipsHiddenGroupsAndReachesSecondHalves) {
    auto a = docktest::tab("a"), b = docktest::tab("b"), c = docktest::tab("c");
    auto head = dock::ZEUIDockNode::withViewInfo(a, 1.0, false, true);
    head->dockViewInfo(b, a.get(), dock::kDockRight, 0.3);
    // Docking c against b, not a, splits the second half again, so the walk must descend into a
    // node that has halves of its own.
    head->dockViewInfo(c, b.get(), dock::kDockBottom, 0.5);
    ASSERT_TRUE(head->getSubNode(1));
    std::vector<std::shared_ptr<CountingDockView>> views;
    for (const auto& tab : {a, b, c}) {
        views.push_back(std::make_shared<CountingDockView>());
        // Swaps the view in the tab's dock record for a counter, so the ticks show which groups
        // the walk reached.
        head->getDockNodePacket(tab.get())->info->dockView = views.back();
    }
    // Hides b, the first half of the nested node. Its sibling c must still be reached, so a hidden
    // group may not end the walk of its node.
    views[1]->setHidden(true);
    head->doTimerRefresh();
    EXPECT_EQ(views[0]->ticks, 1);
    EXPECT_EQ(views[1]->ticks, 0) << "hidden";
    EXPECT_EQ(views[2]->ticks, 1) << "the second half of a second-half node";
}

TEST(DockDesignWalks, SplitLinesGiveTwoPointCursorStripsFacingTheLine) {
    // Here first and second are the two halves as laid out, and strip is the area that shows the
    // resize cursor. The one-point gap between the halves is too thin to grab, so the strip is two
    // points wide: docked right, the first half ends at 800, the second starts at 801 and the
    // strip covers 800 to 802.
    struct Case {
        uint64_t type;
        Rect first, second, strip;
        platform::Cursor cursor;
    };
    // The root's first half starts at x = 200 (left of it lies a 200-point panel docked left).
    const Case cases[] = {
        {dock::kDockLeft,
         {200, 0, 800, 600},
         {0, 0, 199, 600},
         {199, 0, 2, 600},
         platform::Cursor::kResizeLeftRight},
        {dock::kDockRight,
         {0, 0, 800, 600},
         {801, 0, 199, 600},
         {800, 0, 2, 600},
         platform::Cursor::kResizeLeftRight},
        {dock::kDockTop,
         {0, 120, 1000, 480},
         {0, 0, 1000, 119},
         {0, 119, 1000, 2},
         platform::Cursor::kResizeUpDown},
        {dock::kDockBottom,
         {0, 0, 1000, 480},
         {0, 481, 1000, 119},
         {0, 480, 1000, 2},
         platform::Cursor::kResizeUpDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto root = docktest::rootView(1000, 600);
        auto a = docktest::tab("a"), b = docktest::tab("b");
        root->addViewInfo(a);
        // The ratio gives the new half its share, with one point taken off for the split line:
        // 1000 * 0.2 = 200 leaves 199 for left and right, 600 * 0.2 = 120 leaves 119 for top and
        // bottom.
        root->dockHead->dockViewInfo(b, a.get(), c.type, 0.2);
        // The rectangles checked below come from this layout pass, so it must run before them.
        root->reflashViews();
        // The expected strips are worked out from these halves, so a wrong layout stops the test
        // here instead of showing up as a wrong strip.
        ASSERT_EQ(root->dockHead->rectView(0), c.first);
        ASSERT_EQ(root->dockHead->rectView(1), c.second);
        platform::View canvas;
        root->dockHead->addCursorRect(canvas);
        // The node keeps the same strip in rectSplit that it registers on the canvas; the two must
        // agree.
        EXPECT_EQ(root->dockHead->rectSplit, c.strip);
        ASSERT_EQ(canvas.cursorRects().size(), 1u);
        EXPECT_EQ(canvas.cursorRects()[0].rect, c.strip);
        EXPECT_EQ(canvas.cursorRects()[0].cursor, c.cursor);
    }
    // A node without a second half adds none.
    auto root = docktest::rootView();
    root->addViewInfo(docktest::tab("a"));
    platform::View canvas;
    root->dockHead->addCursorRect(canvas);
    EXPECT_TRUE(canvas.cursorRects().empty());
}

TEST(DockDesignWalks, TabHeightsAndCanvasRectanglesLeaveEachGroupsFirstTabAlone) {
    auto a = surfaceTab("A"), b = surfaceTab("B");
    auto root = docktest::rootView(400, 300);
    root->addViewInfo(a);
    root->dockHead->tabViewInfo(b, a.get());
    auto first = surfaceOf(a), second = surfaceOf(b);
    auto widget = std::make_shared<platform::View>();
    auto inFirst = packet(widget, "x", {10, 10, 20, 20});
    auto widget2 = std::make_shared<platform::View>();
    auto inSecond = packet(widget2, "y", {10, 10, 20, 20});
    first->addObject(inFirst);
    second->addObject(inSecond);
    // Brings the second tab to the front. The height and rectangle walks are then checked against
    // a group whose shown tab is not its first one.
    root->activeDockViewInfo(b.get());
    const int64_t before = first->tabViewHeight;
    // If the default were already 41, the check that the first tab stays untouched would prove
    // nothing.
    ASSERT_NE(before, 41);
    root->dockHead->setTabViewHeight(41);
    EXPECT_EQ(first->tabViewHeight, before);
    EXPECT_EQ(second->tabViewHeight, 41);
    // The group's own view takes the new height too, not just the tab stacked behind the first
    // one.
    EXPECT_EQ(root->dockHead->getDockInfo(0)->dockView->tabViewHeight, 41);

    // The second tab's content lies below the group's strip.
    const double strip = second->frame().y();
    ASSERT_GT(strip, 0);
    root->dockHead->convertObjectsRectToMainView(*root);
    // Still the default rectangle: the walk did not write to the first tab's objects.
    EXPECT_EQ(inFirst->rectPostionInMainFrame, Rect());
    // The packet's own y of 10 is relative to the tab content, so the strip height is added to get
    // the position in the root view.
    EXPECT_EQ(inSecond->rectPostionInMainFrame, Rect(10, 10 + strip, 20, 20));
}

// ---- stacking, hit tests, deletion, conversions

struct Surface {
    // Objects sit directly on this view without any tabs. The entries of widgets and packets share
    // an index in the order of adding, and that index stays the same when the view restacks its
    // objects.
    std::shared_ptr<ZEUIDockView> view = docktest::rootView(400, 300);
    std::vector<std::shared_ptr<CountingView>> widgets;
    std::vector<std::shared_ptr<ZEUIDesignObjectPacket>> packets;
    std::shared_ptr<ZEUIDesignObjectPacket> add(const std::string& name, const Rect& frame) {
        widgets.push_back(std::make_shared<CountingView>());
        packets.push_back(packet(widgets.back(), name, frame));
        view->addObject(packets.back());
        return packets.back();
    }
    // Lists names from back to front. The name is dereferenced unchecked, so objects must come
    // from packet(), which sets it.
    std::vector<std::string> order() const {
        std::vector<std::string> names;
        for (const auto& p : view->getObjectsArray()) names.push_back(*p->stringObjectName);
        return names;
    }
    std::vector<platform::View*> subviewOrder() const {
        std::vector<platform::View*> out;
        for (const auto& v : view->subviews()) out.push_back(v.get());
        return out;
    }
};

TEST(DockDesignObjects, SendingTheFrontMostToTheBackReordersViewsAndHitTests) {
    Surface s;
    // The squares overlap diagonally: A spans 0 to 100, B 20 to 120 and C 40 to 140 on both axes.
    // The point (60, 60) therefore lies in all three, and stacking alone decides who answers.
    auto a = s.add("A", {0, 0, 100, 100}), b = s.add("B", {20, 20, 100, 100}),
         c = s.add("C", {40, 40, 100, 100});
    EXPECT_EQ(s.view->getSubObjectAtPoint({60, 60}, *s.view, false), c) << "the later-added is in front";
    s.view->sendObjectToBack(c);
    EXPECT_EQ(s.order(), (std::vector<std::string>{"C", "A", "B"}));
    // The packet list and the subviews must be reordered together, so both are compared.
    EXPECT_EQ(s.subviewOrder(),
              (std::vector<platform::View*>{s.widgets[2].get(), s.widgets[0].get(), s.widgets[1].get()}));
    EXPECT_EQ(s.view->getSubObjectAtPoint({60, 60}, *s.view, false), b) << "the one that was in the middle";
    // B ends at 120 and C reaches 140, so C is found here even though it now lies at the back.
    EXPECT_EQ(s.view->getSubObjectAtPoint({130, 130}, *s.view, false), c) << "edges inclusive";
    EXPECT_EQ(s.view->getSubObjectAtPoint({300, 10}, *s.view, false), nullptr);
    // A is neither front nor back at this point, so the move has to take it out of the middle and
    // keep C and B in order.
    s.view->sendObjectToTop(a);
    EXPECT_EQ(s.order(), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(s.view->subviews().back(), s.widgets[0]);
    // Stacking a packet that is not on the view changes nothing.
    auto stranger = packet(std::make_shared<CountingView>(), "X", {0, 0, 1, 1});
    s.view->sendObjectToBack(stranger);
    s.view->sendObjectToTop(stranger);
    // Removing a packet that is not on the view must be harmless as well.
    s.view->removeObject(stranger);
    EXPECT_EQ(s.order(), (std::vector<std::string>{"C", "B", "A"}));
    s.view->removeObject(b);
    EXPECT_EQ(s.order(), (std::vector<std::string>{"C", "A"}));
    EXPECT_FALSE(s.widgets[1]->superview());
    EXPECT_FALSE(b->object()) << "a removed packet loses its widget";
}

TEST(DockDesignObjects, AHitTestAnswersTheDeepestSubObjectInFront) {
    Surface s;
    auto box = std::make_shared<ContainerView>();
    auto boxPacket = packet(box, "box", {100, 100, 200, 100});
    s.view->addObject(boxPacket);
    auto inner = std::make_shared<platform::View>();
    inner->setFrame({10, 10, 30, 30});
    box->addSubview(inner);
    // The inner view is both a real subview of the box and listed in its packets, with the same
    // rectangle in both places.
    box->objects.push_back(packet(inner, "inner", {10, 10, 30, 30}));
    // Inner covers 110 to 140 on the surface (100 for the box plus 10), so (120, 120) hits it. The
    // point (250, 150) below lies in the box but outside inner and answers the box.
    EXPECT_EQ(s.view->getSubObjectAtPoint({120, 120}, *s.view, true), box->objects[0]);
    EXPECT_EQ(s.view->getSubObjectAtPoint({250, 150}, *s.view, true), boxPacket);
    // Conversions: the inner rectangle in the surface, and a rectangle for it back from the surface.
    s.view->convertObjectsRectToMainView(*s.view);
    EXPECT_EQ(boxPacket->rectPostionInMainFrame, Rect(100, 100, 200, 100));
    // Offsets add up along the nesting: 100 + 10 = 110, and the size stays the same.
    EXPECT_EQ(box->objects[0]->rectPostionInMainFrame, Rect(110, 110, 30, 30));
    // The result is in the coordinates of the box, the ones inner's own rectFrame is written in:
    // 110 - 100 = 10. Relative to inner itself it would have been 0.
    EXPECT_EQ(s.view->convertRect({110, 110, 5, 5}, *s.view, box->objects[0].get()), Rect(10, 10, 5, 5));
    const ZEUIDesignObjectPacket stranger;
    // A packet that is not on the view yields the size (-1, -1), which callers can test for since
    // no real rectangle has it.
    EXPECT_EQ(s.view->convertRect({1, 1, 5, 5}, *s.view, &stranger).size, platform::Size(-1, -1));
}

TEST(DockDesignObjects, ALibraryDropGoesIntoTheFrontMostContainerUnderThePoint) {
    Surface s;
    auto box = std::make_shared<ContainerView>();
    s.view->addObject(packet(box, "box", {100, 100, 200, 100}));
    // Added after the box, so it lies in front and overlaps the box's lower right corner from
    // (250, 150) to (300, 200).
    s.add("front", {250, 150, 100, 100});
    auto library = std::make_shared<Library>();
    // The drop point is moved into the box: (120, 130) less the origin (100, 100) is (20, 30). The
    // box's own answer comes back unchanged.
    EXPECT_EQ(s.view->createObjectSubView(library, {120, 130}, s.view, 7), box->answer);
    EXPECT_EQ(box->dropped.entry, library->selected);
    EXPECT_EQ(box->dropped.at, platform::Point(20, 30)) << "in the container's coordinates";
    EXPECT_EQ(box->dropped.order, 7);
    // (260, 160) lies in both views. The front one takes no sub-objects, and the search ends there
    // instead of trying the box behind it.
    EXPECT_EQ(s.view->createObjectSubView(library, {260, 160}, s.view, 8), nullptr)
        << "the view in front takes no sub-objects";
    EXPECT_EQ(s.view->createObjectSubView(library, {10, 10}, s.view, 9), nullptr) << "empty space";
}

TEST(DockDesignObjects, DeletionAnswersThePacketToSelectNext) {
    {
        Surface s;
        // The empty frames are enough because deletion goes by the stacking order, not by
        // position.
        auto a = s.add("A", {}), b = s.add("B", {}), c = s.add("C", {});
        // With A, B, C in order, deleting B moves C into its place, and C is answered. Deleting C
        // then leaves nothing at that index, so the answer falls back to A.
        EXPECT_EQ(s.view->deleteObject(b), c) << "the next one";
        EXPECT_EQ(s.widgets[1]->destroyed, 1) << "a query-bound view releases its queries";
        EXPECT_EQ(s.view->deleteObject(c), a) << "past the end: the one before";
        EXPECT_EQ(s.view->deleteObject(a), nullptr) << "the only one";
        EXPECT_TRUE(s.view->getObjectsArray().empty());
    }
    {
        Surface s;
        auto box = std::make_shared<ContainerView>();
        s.view->addObject(packet(box, "box", {}));
        auto inner = packet(std::make_shared<platform::View>(), "inner", {});
        box->objects.push_back(inner);
        // Inner is not among the surface's own packets, so the surface has to ask its containers;
        // getting box->answer back proves that the box handled it.
        EXPECT_EQ(s.view->deleteObject(inner), box->answer) << "the container deletes and answers";
        EXPECT_TRUE(box->objects.empty());
        EXPECT_EQ(s.view->deleteObject(inner), nullptr) << "found nowhere";
    }
}

// ---- routing through a panel root

struct Panel {
    std::shared_ptr<ZEUIDockView> root = docktest::rootView(400, 300);
    std::shared_ptr<ZEUIDockViewInfo> tab = surfaceTab("Dock");
    std::vector<std::shared_ptr<CountingView>> views;
    std::vector<std::shared_ptr<ZEUIDesignObjectPacket>> packets;
    // Puts n counting views named V0, V1 and so on onto one tab's surface. An index into views or
    // packets is thus also the number in the name.
    explicit Panel(int n) {
        root->addViewInfo(tab);
        for (int i = 0; i < n; ++i) {
            views.push_back(std::make_shared<CountingView>());
            packets.push_back(packet(views.back(), "V" + std::to_string(i), {0, 0, 10, 10}));
            surfaceOf(tab)->addObject(packets.back());
        }
        // Routing goes by this tree, so it is built after the objects are added; an object added
        // later stays out of reach until the tree is built again.
        root->createObjectsTree();
    }
    std::vector<int> received() const {
        std::vector<int> out;
        for (const auto& v : views) out.push_back(v->received);
        return out;
    }
    std::vector<int> commands() const {
        std::vector<int> out;
        for (const auto& v : views) out.push_back(v->commands);
        return out;
    }
};

TEST(DockDesignRouting, AnXActionReachesExactlyItsListedReceiversButNeverItsSender) {
    Panel p(4);
    ASSERT_TRUE(p.root->arrayObjectsTree());
    EXPECT_EQ(p.root->arrayObjectsTree()->size(), 5u) << "the tab row and four objects";
    auto action = std::make_shared<xbase::XActionPacket>();
    EXPECT_EQ(p.root->doXAction(action, p.views[0].get()), 0);
    EXPECT_EQ(p.received(), (std::vector<int>{0, 0, 0, 0})) << "no receiver list: nobody";
    // The sender's own packet is listed on purpose: being named as a receiver must not bring the
    // action back to it.
    action->addReceiveObject(p.packets[0]);
    action->addReceiveObject(p.packets[2]);
    p.root->doXAction(action, p.views[0].get());
    EXPECT_EQ(p.received(), (std::vector<int>{0, 0, 1, 0}));
    // A view without an objects tree above it routes nothing.
    Panel bare(2);
    // createObjectsTree was not called on this view, which is why it has no tree to route by.
    auto plain = docktest::rootView();
    EXPECT_EQ(plain->arrayObjectsTree(), nullptr);
    EXPECT_EQ(plain->doXAction(action, nullptr), 0);
}

TEST(DockDesignRouting, CommandsGoToEveryOtherViewOrOnlyTheNamedOne) {
    // A missing target and an empty one both mean everyone but the sender. A name narrows delivery
    // to one view, and naming the sender, as V0 does, reaches nobody because the sender is ruled
    // out first or last alike.
    struct Case {
        std::optional<std::string> target;
        std::vector<int> commands;
    };
    const Case cases[] = {
        {std::nullopt, {0, 1, 1}},      {std::string(), {0, 1, 1}},         {std::string("V2"), {0, 0, 1}},
        {std::string("V0"), {0, 0, 0}}, {std::string("nobody"), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.value_or("(none)"));
        // A fresh panel for the case starts its counts at zero.
        Panel p(3);
        auto command = std::make_shared<xbase::ZEUICommandPacket>();
        command->stringObject = c.target;
        EXPECT_FALSE(p.root->doZEUIAction(command, p.views[0].get()));
        EXPECT_EQ(p.commands(), c.commands);
    }
}

TEST(DockDesignRouting, TwoViewsAnsweringEachOtherStopAfterOneDeliveryEach) {
    Panel p(3);
    auto toOne = std::make_shared<xbase::XActionPacket>(), toZero = std::make_shared<xbase::XActionPacket>();
    toOne->addReceiveObject(p.packets[1]);
    toOne->addReceiveObject(p.packets[2]);
    toZero->addReceiveObject(p.packets[0]);
    auto root = p.root;
    // Sets up a loop: V1 answers with a send to V0, and V0 answers with a send back to V1 and V2.
    p.views[1]->onReceive = [&](const auto&) { root->doXAction(toZero, p.views[1].get()); };
    p.views[0]->onReceive = [&](const auto&) { root->doXAction(toOne, p.views[0].get()); };
    // V0 sends to V1, whose answer reaches V0. V0 then sends toOne again, but V1 has already been
    // served in this cascade and is skipped; without that rule the two would recurse without end.
    // V2 is listed in both toOne sends and still gets one delivery.
    root->doXAction(toOne, p.views[0].get());
    EXPECT_EQ(p.received(), (std::vector<int>{1, 1, 1}));
    // The next send is a new cascade: it is delivered again.
    p.views[0]->onReceive = nullptr;
    // With both callbacks cleared, the next send makes no nested ones, so its counts come from
    // this one delivery round.
    p.views[1]->onReceive = nullptr;
    // V1 and V2 go up by one, which shows that the record of served views is dropped once the
    // outermost send returns.
    root->doXAction(toOne, p.views[0].get());
    EXPECT_EQ(p.received(), (std::vector<int>{1, 2, 2}));
}

TEST(DockDesignRouting, AReceiverThatRebuildsThePanelLeavesTheGatheredReceiversIntact) {
    Panel p(4);
    auto action = std::make_shared<xbase::XActionPacket>();
    for (int k : {1, 2, 3}) action->addReceiveObject(p.packets[static_cast<size_t>(k)]);
    // The first receiver takes the later ones' objects off the panel and rebuilds its tree: the last
    // records of those objects are then the ones the routing gathered.
    auto surface = surfaceOf(p.tab);
    // Runs while the routing is still going through its receivers. It removes the panel's, the
    // action's and the test's own references to the later records, so a routing that kept plain
    // pointers into any of those lists would read freed memory.
    p.views[1]->onReceive = [&](const auto&) {
        for (int k : {2, 3}) surface->removeObject(p.packets[static_cast<size_t>(k)]);
        // Replaces the tree that the routing is working from while the delivery is still under
        // way.
        p.root->createObjectsTree();
        action->receiveObjects.reset();
        // Keeps the packets of V0 and V1, since packets[1] is needed again below. The views vector
        // stays whole, so the counts of the removed views can still be read.
        p.packets.resize(2);
    };
    p.root->doXAction(action, p.views[0].get());
    EXPECT_EQ(p.received(), (std::vector<int>{0, 1, 0, 0}))
        << "a record taken off the panel lets go of its view, which is then passed by";
    p.views[1]->onReceive = nullptr;
    // The callback reset the receiver list, so V1 has to be listed again; this second send shows
    // that the rebuilt tree still routes.
    action->addReceiveObject(p.packets[1]);
    p.root->doXAction(action, p.views[0].get());
    EXPECT_EQ(p.received(), (std::vector<int>{0, 2, 0, 0}));
}

TEST(DockDesignRouting, TheTimerReachesTheListedViewsOfAShownPanel) {
    Panel p(2);
    // Starts at the panel root, where the tick goes from the objects tree to both views.
    p.root->doTimerRefresh();
    EXPECT_EQ(p.views[0]->ticks, 1);
    EXPECT_EQ(p.views[1]->ticks, 1);
    // In a window: the window's group view passes the tick to the panel its shown tab holds.
    auto window = docktest::rootView(800, 600);
    auto holder = ZEUIDockViewInfo::create(&ZEUIDockView::staticClass(), "P", "P");
    window->addViewInfo(holder);
    // Lays the window out so that the panel's tab is in place before the tick is sent.
    window->reflashViews();
    auto panel = surfaceOf(holder);
    panel->addViewInfo(surfaceTab("Dock"));
    auto v = std::make_shared<CountingView>();
    surfaceOf(panel->dockHead->getFirstViewInfo())->addObject(packet(v, "v", {}));
    // The panel needs an objects tree of its own; the window's tick reaches the widget by way of
    // it.
    panel->createObjectsTree();
    // Enters at the window's dock node instead of the panel: the node ticks its group view, that
    // passes the tick to the panel in the shown tab, and the panel to v.
    window->dockHead->doTimerRefresh();
    EXPECT_EQ(v->ticks, 1);
}

// ---- the design panel

TEST(DesignPanel, BuildsItsSurfaceTreeOnlyForARecordWithAContentClass) {
    dock::ZEUIDesignMainView bare;
    // A default record names no view class, so the panel takes its tab height of 18 but builds no
    // dock tree.
    bare.afterInitWithInfo(std::make_shared<ZEUIDockViewInfo>());
    EXPECT_EQ(bare.tabViewHeight, 18);
    EXPECT_FALSE(bare.dockHead);

    auto info =
        ZEUIDockViewInfo::create(&dock::ZEUIDesignMainView::staticClass(), "DesignedPanel1", "💻设计板1");
    // Asking the record for its view creates the panel and sets it up with that record, so the
    // surface tree already exists when this returns.
    auto panel = std::dynamic_pointer_cast<dock::ZEUIDesignMainView>(info->getAppView(false));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->dockHead);
    auto tab = panel->dockHead->getFirstViewInfo();
    EXPECT_EQ(tab->key(), "Dock");
    EXPECT_EQ(tab->title(), "Dock");
    EXPECT_TRUE(tab->isDockLocked);
    EXPECT_TRUE(tab->isHideTitle);
    EXPECT_EQ(panel->dockHead->splitWidth, 1.0);
    EXPECT_FALSE(panel->dockHead->isAllowDragOut);
    EXPECT_EQ(panel->getAuxiliaryWidthOnMainTab(), 66);
    // The canvas is the designer's; without it the panel still switches modes.
    EXPECT_FALSE(panel->isRunning());
    // A click on the auxiliary area of the main tab toggles the mode: from editing, where a panel
    // starts, it goes to running. The result true says that the click was taken.
    EXPECT_TRUE(panel->mouseDownOnAuxiliaryMainTab({}));
    EXPECT_TRUE(panel->isRunning());
    panel->doEdit();
    EXPECT_FALSE(panel->isRunning());
}

TEST(DesignPanel, TheCanvasStaysInFrontAndCarriesTheMode) {
    auto info =
        ZEUIDockViewInfo::create(&dock::ZEUIDesignMainView::staticClass(), "DesignedPanel1", "💻设计板1");
    auto panel = std::dynamic_pointer_cast<dock::ZEUIDesignMainView>(info->getAppView(false));
    auto canvas = std::make_shared<platform::View>();
    panel->setDesignView(canvas);
    panel->setFrame({0, 0, 600, 400});
    // The canvas was set before the panel got its size, and it must still be the last subview
    // after the layout.
    EXPECT_EQ(panel->subviews().back(), canvas);
    auto surface = panel->surface();
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->frame(), Rect(0, 0, 600, 400)) << "the untitled surface takes the whole panel";
    auto widget = std::make_shared<CountingView>();
    auto p = packet(widget, "w", {10, 10, 50, 50});
    surface->addObject(p);
    // Raising a widget goes through the panel here, although the packet lies on the surface. The
    // canvas must stay the last subview, in front of everything raised.
    panel->sendObjectToTop(p);
    EXPECT_EQ(panel->subviews().back(), canvas);
    panel->doRun();
    // Running hides the canvas. The same auxiliary click as in the test above now goes the other
    // way, back to editing, and shows it again.
    EXPECT_TRUE(canvas->isHidden());
    panel->mouseDownOnAuxiliaryMainTab({});
    EXPECT_FALSE(canvas->isHidden());
    // Laying the panel out keeps the window's current tab.
    auto current = docktest::tab("current");
    // The current tab lives in one instance shared by the whole process, so a layout pass that
    // activated the panel's inner Dock tab would change it for the window too.
    dock::DockShellState::instance().setCurrentTabViewInfo(current);
    panel->setFrame({0, 0, 700, 400});
    EXPECT_EQ(dock::DockShellState::instance().currentTabViewInfo(), current);
}

TEST(DesignPanel, AnXToolbarPassesItsPageActionsToThePanelAboveItsSurface) {
    auto info =
        ZEUIDockViewInfo::create(&dock::ZEUIDesignMainView::staticClass(), "DesignedPanel1", "💻设计板1");
    auto panel = std::dynamic_pointer_cast<dock::ZEUIDesignMainView>(info->getAppView(false));
    ASSERT_TRUE(panel);
    panel->setFrame({0, 0, 600, 400});
    auto surface = panel->surface();
    ASSERT_TRUE(surface);
    auto strip = std::make_shared<xviews::XToolBar>();
    auto a = std::make_shared<CountingView>(), b = std::make_shared<CountingView>();
    // The toolbar is an object of the surface like the two views, so it sits two levels below the
    // panel that does the routing.
    surface->addObject(packet(strip, "strip", {0, 0, 180, 20}));
    surface->addObject(packet(a, "A", {0, 30, 50, 50}));
    surface->addObject(packet(b, "B", {60, 30, 50, 50}));
    // Built once all three objects are on the surface, so that the routing can find A and B.
    panel->createObjectsTree();
    ASSERT_EQ(strip->superview(), surface);

    // No target is set, so the command goes to both views; naming B further down leaves A's count
    // at 1.
    auto command = std::make_shared<xbase::ZEUICommandPacket>();
    EXPECT_FALSE(strip->doZEUIAction(command)) << "the panel answers false";
    EXPECT_EQ(a->commands, 1);
    EXPECT_EQ(b->commands, 1);
    command->stringObject = "B";
    strip->doZEUIAction(command);
    EXPECT_EQ(a->commands, 1);
    EXPECT_EQ(b->commands, 2);

    // Under a plain dock view with its own objects, but no design panel above: nothing is delivered.
    auto plain = docktest::rootView(400, 300);
    auto loose = std::make_shared<xviews::XToolBar>();
    // Added as a bare subview under a dock view that is not a design panel, so the search upwards
    // from the toolbar finds nothing to route through.
    plain->addSubview(loose);
    EXPECT_FALSE(loose->doZEUIAction(std::make_shared<xbase::ZEUICommandPacket>()));
    EXPECT_EQ(b->commands, 2);
}

}  // namespace
