// The designer in a headless main window against the loopback data server: the three tabs opened from
// the window's developer menu, library rows dragged onto the design panel, the canvas's editing by
// mouse, keys and menu, and the objects tree in step with it.
#include <gtest/gtest.h>

#include <cmath>

#include "containers/XShrinkView.h"
#include "designer/DesignViewColor.h"
#include "designer/ZEUIDesignObjectTableView.h"
#include "designer/ZEUIDesignObjectsTreeView.h"
#include "designer/ZEUIDesignPanView.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDesignMainView.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "shell/ShellState.h"
#include "shell/ZEAppSession.h"
#include "tests/kit/PageKit.h"
#include "xbase/XActionPacket.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XGroupView.h"
#include "xviews/XLabelView.h"
#include "xviews/XListView.h"
#include "tests/designer/DesignerKit.h"

namespace {

using namespace designer_test;

TEST(DesignerWindow, TheThreeTabsOpenAndTheLibraryListsFortyRows) {
    Designer d;
    ASSERT_TRUE(d.panel && d.canvas && d.library && d.treePanel);
    auto head = d.window->mainView()->dockHead;
    EXPECT_EQ(head->getDockViewInfoByTabID("DesignedPanel1")->title(), "💻设计板1");
    EXPECT_EQ(head->getDockViewInfoByTabID("DesignedLibrary")->title(), "📚图表库");
    EXPECT_EQ(head->getDockViewInfoByTabID("DesignedObjectsTree")->title(), "🌲图表树");
    // Once per view: a second call opens no second library.
    d.choose("图表库");
    EXPECT_EQ(head->getDockViewInfoByTabID("DesignedLibrary"), d.window->mainView()->doNewDesignedLibraryView());

    ASSERT_EQ(d.library->numberOfRows(), 40);
    int headers = 0;
    for (int64_t i = 0; i < 40; ++i) {
        const bool group = d.library->isGroupRow(i);
        headers += group;
        EXPECT_EQ(d.library->heightOfRow(i), group ? 18 : 36) << i;
        if (group) {
            EXPECT_FALSE(d.library->pasteboardWriterForRow(i)) << i;
            EXPECT_FALSE(d.library->selectRow(i)) << i;
        }
    }
    EXPECT_EQ(headers, 4);
    // Every object entry names a class the terminal has, so each one drags (the shrink object too).
    int64_t shrink = -1;
    for (int64_t i = 0; i < 40; ++i)
        if (d.library->entryAt(i) && d.library->entryAt(i)->title == "XShrin") shrink = i;
    ASSERT_GE(shrink, 0);
    EXPECT_EQ(d.library->pasteboardWriterForRow(shrink).value_or(""), "XShrin");
    ASSERT_EQ(d.library->entryAt(7)->title, "XThumbnail");
    EXPECT_TRUE(d.library->pasteboardWriterForRow(7)) << "built now";
    EXPECT_EQ(d.library->pasteboardWriterForRow(6).value_or(""), "XList");
    EXPECT_EQ(d.library->getSelectedObject()->title, "XList");
    d.library->scrollRectToVisible(d.library->rectOfRow(0));
    d.render("designer-library.png");
    // The first header's grey, right of its title.
    EXPECT_EQ(d.pixel(*d.library, {200, 9}), opaque(platform::Color(177 / 255.0, 177 / 255.0, 177 / 255.0).toInt()));
}

TEST(DesignerWindow, AnXListDroppedOnThePanelComesAliveSelectedAndInTheTree) {
    Designer d;
    ASSERT_TRUE(d.canvas && d.library);
    const Rect s = d.surface();
    const Point drop{s.x() + 100, s.y() + 60};
    d.drag("XList", drop);
    const Packet p = d.canvas->selectedPacket();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->stringObjectID.value_or(""), "XList-1");
    EXPECT_EQ(p->stringObjectName.value_or(""), "XList-1");
    EXPECT_EQ(p->order, 1);
    // Centred on the drop point, pushed inside at the top.
    EXPECT_EQ(p->rectFrame, (Rect{10, 0, 180, 240}));
    auto list = std::dynamic_pointer_cast<xviews::XListView>(p->object());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->superview(), d.panel->surface());
    EXPECT_GE(d.rowOf(p), 1);
    EXPECT_EQ(d.tree().selectedTreePacket()->objectPacket, p);
    // Its query reaches the server once it has a statement.
    const uint64_t commits = d.kit.server().stats().queryCommits.load();
    list->commitQuery(std::string("select zelkcode, match from md.quote"));
    EXPECT_TRUE(d.kit.waitUntil([&] { return d.kit.server().stats().queryCommits.load() > commits; }));
    d.render("designer-canvas-xlist.png");
    // Red handles with their black shadow: the bottom-right corner circle and its shadow.
    const Rect o2 = p->getPositionInMainFrame().insetBy(-1, -1);
    EXPECT_EQ(d.pixel(*d.canvas, {o2.x() + o2.width(), o2.y() + o2.height()}), opaque(0xff0000ff));
    // Under it, offset by a point, the shadow (blended with the circle's edge, but dark).
    const uint32_t shadow = d.pixel(*d.canvas, {o2.x() + o2.width() + 1, o2.y() + o2.height() + 4});
    EXPECT_LT(shadow & 0xff, 0x80u);
    EXPECT_LT((shadow >> 8) & 0xff, 0x80u);
    EXPECT_LT((shadow >> 16) & 0xff, 0x80u);
    // A second object never reuses the number.
    d.drag("XLabel", {s.x() + 400, s.y() + 300});
    EXPECT_EQ(d.canvas->selectedPacket()->stringObjectID.value_or(""), "XLabel-2");
}

TEST(DesignerWindow, TheShrinkObjectDropsAsAPlainViewFollowingTheColourScheme) {
    Designer d;
    const Rect s = d.surface();
    d.drag("XShrin", {s.x() + 200, s.y() + 100});
    const Packet p = d.canvas->selectedPacket();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->stringObjectID.value_or(""), "XShrin-1");
    auto shrink = std::dynamic_pointer_cast<containers::XShrinkView>(p->object());
    ASSERT_TRUE(shrink);
    EXPECT_TRUE(shrink->valueForKey("useSystemColorScheme").boolValue());
    EXPECT_EQ(shrink->frame().size, (platform::Size{180, 20}));
    EXPECT_EQ(shrink->superview(), d.panel->surface());
    EXPECT_GE(d.rowOf(p), 1);
    d.render("designer-canvas-xshrink.png");
}

TEST(DesignerWindow, ALabelLandsInAGroupButBesideAPlainLabel) {
    Designer d;
    const Rect s = d.surface();
    d.drag("XGroup", {s.x() + 150, s.y() + 150});
    const Packet group = d.canvas->selectedPacket();
    ASSERT_TRUE(group && std::dynamic_pointer_cast<xviews::XGroupView>(group->object()));
    // While dragging over the group its outline is tinted.
    ASSERT_TRUE(d.canvas->updateDrag(designer::designLibraryEntries()[11], {s.x() + 150, s.y() + 150}));
    EXPECT_GT(d.canvas->rectDockSuperView().width(), 0);
    EXPECT_EQ(d.canvas->rectDragging().size, (platform::Size{180, 20}));
    d.drag("XLabel", {s.x() + 150, s.y() + 150});
    const Packet inner = d.canvas->selectedPacket();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->stringObjectID.value_or(""), "XLabel-2");
    auto view = std::dynamic_pointer_cast<platform::View>(inner->object());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->superview(), group->object());
    // A label is no container: the next one lands at top level, centred on the pointer.
    d.drag("XLabel", {s.x() + 450, s.y() + 300});
    const Packet plain = d.canvas->selectedPacket();
    d.drag("XLabel", {s.x() + 450, s.y() + 300});
    const Packet beside = d.canvas->selectedPacket();
    ASSERT_TRUE(plain && beside && plain != beside);
    EXPECT_EQ(std::dynamic_pointer_cast<platform::View>(beside->object())->superview(), d.panel->surface());
    EXPECT_EQ(beside->stringObjectID.value_or(""), "XLabel-4");
    EXPECT_EQ(beside->rectFrame, (Rect{360, 290, 180, 20}));
    d.render("designer-canvas-group.png");
    // Grey outline of the container around the selected label inside it.
    d.canvas->setSelectedObjectPacket(inner);
    d.window->displayIfNeeded();
    // The container's handles are grey, the selection's red.
    const Rect g = group->getPositionInMainFrame().insetBy(-1, -1);
    EXPECT_EQ(d.pixel(*d.canvas, {g.x() + g.width() / 2, g.y()}), opaque(0xff999999));
    const Rect l = inner->getPositionInMainFrame().insetBy(-1, -1);
    EXPECT_EQ(d.pixel(*d.canvas, {l.x() + l.width() / 2, l.y()}), opaque(0xff0000ff));
}

TEST(DesignerWindow, SplitAndTabDropsAddDesignViewsWithGrowingCounters) {
    Designer d;
    const Rect s = d.surface();
    const auto& entries = designer::designLibraryEntries();
    // The lower half of the surface, kind 5.
    ASSERT_TRUE(d.canvas->updateDrag(entries[2], {s.x() + 50, s.y() + s.height() * 0.75}));
    EXPECT_EQ(d.canvas->dockType(), 5u);
    EXPECT_EQ(d.canvas->rectSplitView().y(), s.y() + s.height() * 0.5);
    d.render("designer-split-indicator.png");
    EXPECT_EQ(d.pixel(*d.canvas, {s.x() + 50, s.y() + s.height() * 0.75}) != d.pixel(*d.canvas, {s.x() + 50, s.y() + 10}),
              true);
    d.drag("Horizontal Split View", {s.x() + 50, s.y() + s.height() * 0.75});
    auto head = d.panel->dockHead;
    auto first = head->getDockViewInfoByTabID("Design No.1");
    ASSERT_TRUE(first);
    auto below = std::dynamic_pointer_cast<dock::ZEUIDockView>(first->getAppView(true));
    ASSERT_TRUE(below);
    EXPECT_GT(below->convertRectToView(below->bounds(), d.canvas.get()).y(), s.y() + 10);
    EXPECT_EQ(d.canvas->dockType(), 0u);
    // A tab ear and a new tab on the surface.
    ASSERT_TRUE(d.canvas->updateDrag(entries[3], {s.x() + 50, s.y() + 50}));
    EXPECT_EQ(d.canvas->dockType(), 1u);
    const Rect area = d.canvas->rectSplitView();
    d.render("designer-tab-indicator.png");
    // The ear, a fifth of the width, above the area's top-left corner; untinted beside it.
    const uint32_t ear = d.pixel(*d.canvas, {area.x() + 5, area.y() - 9});
    EXPECT_EQ(ear, d.pixel(*d.canvas, {area.x() + 5, area.y() + 9}));
    EXPECT_NE(ear, d.pixel(*d.canvas, {area.x() + area.width() / 5 + 10, area.y() - 9}));
    d.drag("Tab View", {s.x() + 50, s.y() + 50});
    EXPECT_TRUE(head->getDockViewInfoByTabID("Design No.2"));
    EXPECT_EQ(d.canvas->dockCount(), 2);
    // A dock drop with no dock view under the pointer does nothing.
    d.canvas->dropEntry(entries[3], {-50, -50}, d.library);
    EXPECT_EQ(d.canvas->dockCount(), 2);
}

TEST(DesignerWindow, MouseKeysAndMenuEditTheSelection) {
    Designer d;
    const Rect s = d.surface();
    d.drag("XList", {s.x() + 300, s.y() + 300});
    const Packet p = d.canvas->selectedPacket();
    ASSERT_TRUE(p);
    const Rect start = p->rectFrame;  // (210, 180, 180, 240)
    const Rect o = p->rectPostionInMainFrame;
    const Point inside{o.x() + 40, o.y() + 40};
    // Move by (30, 10).
    d.mouseDrag(inside, {inside.x + 30, inside.y + 10});
    EXPECT_EQ(p->rectFrame, start.offsetBy(30, 10));
    // Past the left edge: stops at 0.
    d.mouseDrag({inside.x + 30, inside.y + 10}, {inside.x - 1000, inside.y + 10});
    EXPECT_EQ(p->rectFrame.x(), 0);
    // The left handle dragged past the right edge: 5 wide, right edge kept.
    Rect f = p->rectPostionInMainFrame;
    const Rect o2 = p->getPositionInMainFrame();
    const double right = p->rectFrame.x() + p->rectFrame.width();
    d.mouseDrag({o2.x() + 1, o2.y() + o2.height() / 2}, {o2.x() + 400, o2.y() + o2.height() / 2});
    EXPECT_EQ(p->rectFrame.width(), 5);
    EXPECT_EQ(p->rectFrame.x() + p->rectFrame.width(), right);
    // The bottom-right corner with the bottom edge anchored: width follows, height stays anchored.
    p->setRectFrame({40, 40, 100, 100}, nullptr);
    p->calcEdgeValueFromFrame();
    p->setEdgeStyleMasks(true, 1);
    d.canvas->reflashView();
    f = p->getPositionInMainFrame();
    d.mouseDrag({f.x() + f.width() + 1, f.y() + f.height() + 1}, {f.x() + f.width() + 21, f.y() + f.height() + 31});
    EXPECT_EQ(p->rectFrame.width(), 120);
    EXPECT_EQ(p->rectFrame.y() + p->rectFrame.height(), 140);
    p->setEdgeStyleMasks(false, 1);
    // Keys: Shift+Left to 6 at least, Control+Right by 1, Right by 5.
    p->setRectFrame({40, 40, 8, 50}, nullptr);
    d.key(123, platform::kModifierShift);
    EXPECT_EQ(p->rectFrame.width(), 6);
    d.key(123, platform::kModifierShift);
    EXPECT_EQ(p->rectFrame.width(), 6);
    d.key(124, platform::kModifierControl);
    EXPECT_EQ(p->rectFrame.x(), 41);
    d.key(124);
    EXPECT_EQ(p->rectFrame.x(), 46);
    // Fill and centre in the container.
    p->setRectFrame({40, 40, 100, 50}, nullptr);
    d.menu("Fill Container Horizontally");
    EXPECT_EQ(p->rectFrame, (Rect{0, 40, s.width(), 50}));
    p->setRectFrame({40, 40, 100, 50}, nullptr);
    d.menu("Center Horizontally in Container");
    EXPECT_EQ(p->rectFrame.x(), s.width() / 2 - 50);
    // Tab wraps: the last node goes to the first, Shift+Tab back to the last.
    const auto* rows = d.panel->arrayObjectsTree();
    ASSERT_TRUE(rows && rows->size() >= 2);
    d.key(48);
    EXPECT_EQ(d.canvas->selectedPacket(), rows->front()->objectPacket);
    d.key(48, platform::kModifierShift);
    EXPECT_EQ(d.canvas->selectedPacket(), rows->back()->objectPacket);
}

TEST(DesignerWindow, FillAndCentreInAFourHundredWideGroupAndBackOfANestedObjectDoesNothing) {
    Designer d;
    const Rect s = d.surface();
    d.drag("XGroup", {s.x() + 300, s.y() + 200});
    const Packet group = d.canvas->selectedPacket();
    group->setRectFrame({10, 10, 400, 300}, nullptr);
    d.canvas->reflashView();
    d.drag("XLabel", {s.x() + 100, s.y() + 100});
    d.drag("XLabel", {s.x() + 100, s.y() + 200});
    const Packet inner = d.canvas->selectedPacket();
    ASSERT_TRUE(inner);
    ASSERT_EQ(std::dynamic_pointer_cast<platform::View>(inner->object())->superview(), group->object());
    inner->setRectFrame({5, 30, 100, 20}, nullptr);
    d.menu("Fill Container Horizontally");
    EXPECT_EQ(inner->rectFrame, (Rect{0, 30, 400, 20}));
    inner->setRectFrame({5, 30, 100, 20}, nullptr);
    d.menu("Center Horizontally in Container");
    EXPECT_EQ(inner->rectFrame.x(), 150);
    auto groupView = std::dynamic_pointer_cast<xviews::XGroupView>(group->object());
    const auto before = *groupView->arrayObjects;
    d.menu("Send to back");
    EXPECT_EQ(*groupView->arrayObjects, before);
    // "d" deletes and selects the one that took its place.
    d.canvas->setSelectedObjectPacket(before.front());
    d.key(2, 0, "d");
    EXPECT_EQ(groupView->arrayObjects->size(), 1u);
    EXPECT_EQ(d.canvas->selectedPacket(), before.back());
    EXPECT_EQ(d.rowOf(before.front()), -1);
}

TEST(DesignerWindow, DeletingTheDockViewAsksAndNoChangesNothing) {
    Designer d;
    const Rect s = d.surface();
    d.click({s.x() + 30, s.y() + 30});
    ASSERT_TRUE(d.canvas->selectedPacket());
    // Empty space selects the dock tab; without a selection the menu offers the dock view's delete.
    d.canvas->setAdjustObject(nullptr);
    auto m = d.canvas->contextMenu();
    ASSERT_TRUE(m);
    ASSERT_EQ(m->numberOfItems(), 3);
    EXPECT_EQ(m->itemAtIndex(0)->title(), "Delete 'Dock'");
    EXPECT_EQ(m->itemAtIndex(2)->title(), "保存为页面");
    std::string asked;
    platform::Alert::setHeadlessResponder([&](platform::Alert& a) {
        asked = a.informativeText();
        return static_cast<int>(platform::kAlertSecondButtonReturn);
    });
    m->performActionForItemAtIndex(0);
    EXPECT_EQ(asked, "Do you really want to delete 'Dock' and it's subviews?");
    EXPECT_TRUE(d.panel->dockHead && d.panel->dockHead->getDockViewInfoByTabID("Dock"));
}

TEST(DesignerWindow, TheTreeFollowsTheCanvasAndDrivesIt) {
    Designer d;
    const Rect s = d.surface();
    d.drag("XGroup", {s.x() + 300, s.y() + 200});
    const Packet group = d.canvas->selectedPacket();
    d.drag("XLabel", {s.x() + 300, s.y() + 200});
    const Packet first = d.canvas->selectedPacket();
    d.drag("XLabel", {s.x() + 300, s.y() + 230});
    const Packet second = d.canvas->selectedPacket();
    auto& tree = d.tree();
    const auto* rows = tree.rows();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 4u);
    // The dock tab, the group and its two labels.
    const double xs[] = {8, 28, 48, 48}, ys[] = {8, 28, 48, 68};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(tree.rectOfRow(i).origin, (Point{xs[i], ys[i]})) << i;
    EXPECT_EQ((*rows)[0]->subObjectsCount, 3);
    EXPECT_EQ((*rows)[1]->typeOfImage, 2);
    // A click on a row selects on the canvas.
    d.kit.backend().click(*d.window, tree.convertPointToView({28 + 60, 28 + 8}, nullptr));
    EXPECT_EQ(d.canvas->selectedPacket(), group);
    // Left collapses: the labels are hidden and Down skips them.
    d.window->makeFirstResponder(tree.sharedView());
    d.kit.backend().keyDown(*d.window, 123);
    EXPECT_LT(tree.rectOfRow(2).width(), 0);
    EXPECT_EQ(tree.getNextVisibleIndex(1), 1);
    // Selecting a hidden label on the canvas expands the branch above it.
    d.canvas->setSelectedObjectPacket(second);
    EXPECT_EQ(tree.selectedTreePacket()->objectPacket, second);
    EXPECT_EQ(tree.rectOfRow(3).origin, (Point{48, 68}));
    // The refresh and delete of the row menu.
    auto menu = tree.contextMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->itemAtIndex(0)->title(), "刷新");
    EXPECT_EQ(menu->itemAtIndex(2)->title(), "删除“XLabel-3”");
    menu->performActionForItemAtIndex(0);
    EXPECT_EQ(tree.rows()->size(), 4u);
    menu->performActionForItemAtIndex(2);
    EXPECT_EQ(tree.rows()->size(), 3u);
    EXPECT_EQ(d.canvas->selectedPacket(), first);
    d.render("designer-tree.png");
}

}  // namespace

namespace {

std::shared_ptr<xbase::ZEUIDesignObjectsTreePacket> row(int64_t grade, int64_t sub, const std::string& name) {
    auto r = std::make_shared<xbase::ZEUIDesignObjectsTreePacket>();
    r->grade = grade;
    r->subObjectsCount = sub;
    r->expended = true;
    r->objectPacket = std::make_shared<xbase::ZEUIDesignObjectPacket>();
    r->objectPacket->stringObjectName = name;
    return r;
}

TEST(DesignerTree, LayoutFrameAndPagingInAScrollView) {
    Designer d;
    auto scroll = std::make_shared<designer::ZEUIDesignObjectsTreeScrollView>();
    d.window->contentView()->addSubview(scroll);
    scroll->setFrame({0, 0, 200, 300});
    auto& tree = *scroll->tree();
    tree.setToActionTree(std::make_shared<ZEUIDesignObjectsTreeView::Rows>(
        ZEUIDesignObjectsTreeView::Rows{row(1, 0, "A"), row(1, 0, "B")}));
    EXPECT_EQ(tree.frame(), (Rect{0, 0, 280, 324}));
    // Ten rows in a view 60 high: Page Down moves three visible rows.
    auto rows = std::make_shared<ZEUIDesignObjectsTreeView::Rows>();
    rows->push_back(row(1, 9, "top"));
    for (int i = 0; i < 9; ++i) rows->push_back(row(2, 0, "r" + std::to_string(i)));
    // 60 visible under the horizontal scroller.
    scroll->setFrame({0, 0, 200, 76});
    tree.setToActionTree(rows);
    tree.setSelectedObjectPacket((*rows)[1]->objectPacket);
    ASSERT_EQ(tree.visibleRect().height(), 60);
    d.window->makeFirstResponder(tree.sharedView());
    d.kit.backend().keyDown(*d.window, 121);
    EXPECT_EQ(tree.selectedIndex(), 4);
    // Collapsed, the children are hidden and Down stays on the last visible row.
    d.kit.backend().keyDown(*d.window, 115);
    d.kit.backend().keyDown(*d.window, 123);
    EXPECT_LT(tree.rectOfRow(5).width(), 0);
    d.kit.backend().keyDown(*d.window, 125);
    EXPECT_EQ(tree.selectedIndex(), 0);
    // Space ticks a row in the action-picking mode.
    d.kit.backend().keyDown(*d.window, 49);
    EXPECT_EQ((*rows)[0]->flags, 1);
}

TEST(DesignerTree, TwoTabsInOneGroupMakeAGroupRow) {
    Designer d;
    const Rect s = d.surface();
    d.drag("Tab View", {s.x() + 50, s.y() + 50});
    const auto* rows = d.panel->arrayObjectsTree();
    ASSERT_TRUE(rows && rows->size() >= 3);
    EXPECT_EQ((*rows)[0]->objectPacket->stringObjectName.value_or(""), "[Dock] / [Design No.1]");
    EXPECT_EQ((*rows)[0]->typeOfImage, 1);
    EXPECT_EQ((*rows)[1]->grade, 2);
    EXPECT_EQ((*rows)[2]->grade, 2);
}

TEST(DesignerWindow, SenderAndReceiversAreBadgedWhileSettingActions) {
    Designer d;
    const Rect s = d.surface();
    d.drag("XLabel", {s.x() + 200, s.y() + 100});
    const Packet receiver = d.canvas->selectedPacket();
    d.drag("XList", {s.x() + 500, s.y() + 200});
    const Packet sender = d.canvas->selectedPacket();
    ASSERT_TRUE(receiver && sender);
    auto list = std::dynamic_pointer_cast<xviews::XListView>(sender->object());
    const auto* actions = list ? list->getSendXActions() : nullptr;
    ASSERT_TRUE(actions && !actions->empty());
    auto action = actions->front();
    action->remark = "代码";
    action->addReceiveObject(receiver);
    d.canvas->setIsSettingAction(true);
    d.canvas->setSelectedActionObject(list, action);
    d.render("designer-action-badges.png");
    const Rect r = receiver->getPositionInMainFrame();
    const Rect o = sender->getPositionInMainFrame();
    // The red order badges, and the translucent grey over the receiver's inside.
    EXPECT_EQ(d.pixel(*d.canvas, {r.x() + 2, r.y() + 6}), opaque(0xff0000ff));
    EXPECT_EQ(d.pixel(*d.canvas, {o.x() + 2, o.y() + 6}), opaque(0xff0000ff));
    EXPECT_NE(d.pixel(*d.canvas, {r.x() + 100, r.y() + 12}), d.pixel(*d.canvas, {r.x() + 100, r.y() - 20}));
    // A pick with no view clears the badges.
    d.canvas->setSelectedActionObject(nullptr, nullptr);
    d.canvas->setIsSettingAction(false);
    EXPECT_NE(d.pixel(*d.canvas, {o.x() + 2, o.y() + 6}), opaque(0xff0000ff));
}

}  // namespace
