// The walks of the dock split tree over every group and tab of a subtree: the refresh tick, the tab-strip
// height, the design objects' canvas rectangles, the split lines' resize cursors and the rows of the
// designer's objects tree. Each visits a node's first half, then its second.
#include <fmt/format.h>

#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockView.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/View.h"
#include "xbase/XMessageDelegate.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace dock {

namespace {

// The tab's content view as a dock view, made when it does not exist yet; null for other content.
std::shared_ptr<ZEUIDockView> contentDockView(ZEUIDockViewInfo& tab, bool make) {
    // The flag of getAppView is the opposite of `make`: passing true asks only for a view that
    // already exists.
    return std::dynamic_pointer_cast<ZEUIDockView>(tab.getAppView(!make));
}

}  // namespace

// A hidden group misses the tick, but nested nodes are walked whether or not a group in this node
// is hidden.
void ZEUIDockNode::doTimerRefresh() {
    for (int i = 0; i < 2; ++i) {
        if (auto sub = getSubNode(i)) sub->doTimerRefresh();
        if (auto group = getDockInfo(i); group && group->dockView && !group->dockView->isHidden())
            group->dockView->doTimerRefresh();
    }
}

void ZEUIDockNode::setTabViewHeight(int64_t height) {
    for (int i = 0; i < 2; ++i) {
        if (auto group = getDockInfo(i)) {
            if (group->dockView) group->dockView->tabViewHeight = height;
            // Slot 0 is left out of this loop, and the group's own dock view gets the height
            // separately above. Content views not made yet are passed over, so setting a height
            // builds no pages.
            if (group->viewInfos)
                for (size_t k = 1; k < group->viewInfos->size(); ++k)
                    if (auto view = contentDockView(*(*group->viewInfos)[k], false))
                        view->tabViewHeight = height;
        }
        if (auto sub = getSubNode(i)) sub->setTabViewHeight(height);
    }
}

void ZEUIDockNode::convertObjectsRectToMainView(platform::View& canvas) {
    for (int i = 0; i < 2; ++i) {
        if (auto tabs = getTabInfo(i))
            for (size_t k = 1; k < tabs->size(); ++k)
                if (auto view = contentDockView(*(*tabs)[k], true))
                    view->convertObjectsRectToMainView(canvas);
        if (auto sub = getSubNode(i)) sub->convertObjectsRectToMainView(canvas);
    }
}

void ZEUIDockNode::addCursorRect(platform::View& canvas) {
    for (int i = 0; i < 2; ++i)
        if (auto sub = getSubNode(i)) sub->addCursorRect(canvas);
    // Without a second half, a split line or a positive width there is nothing to drag, and
    // rectSplit keeps its last value. The range check on dockType also matters to the switch
    // below, whose default case stands for what is left of the range.
    if (!halfOccupied(1) || !isSplitLine || !(splitWidth > 0) || dockType < kDockLeft ||
        dockType > kDockBottom)
        return;
    const platform::Rect& first = rectView(0);
    const platform::Rect& second = rectView(1);
    platform::Cursor cursor = platform::Cursor::kResizeLeftRight;
    switch (dockType) {
        case kDockLeft:
            // The strip is 2 wide whatever splitWidth is, centred on the edge: a first half at x
            // 200 gives x 199 to 201. Left and top use the near edge of the first half, right and
            // bottom that of the second.
            rectSplit = {first.x() - 1, first.y(), 2, first.height()};
            break;
        case kDockRight:
            rectSplit = {second.x() - 1, second.y(), 2, second.height()};
            break;
        case kDockTop:
            rectSplit = {first.x(), first.y() - 1, first.width(), 2};
            cursor = platform::Cursor::kResizeUpDown;
            break;
        default:
            rectSplit = {second.x(), second.y() - 1, second.width(), 2};
            cursor = platform::Cursor::kResizeUpDown;
            break;
    }
    canvas.addCursorRect(rectSplit, cursor);
}

void ZEUIDockNode::addSubObjects(ObjectsTree& list) {
    for (int i = 0; i < 2; ++i) {
        if (auto group = getDockInfo(i); group && group->viewInfos) addSubObjects(list, group);
        if (auto sub = getSubNode(i)) sub->addSubObjects(list);
    }
}

void ZEUIDockNode::addSubObjects(ObjectsTree& list, const std::shared_ptr<ZEUIDockInfo>& group) {
    if (!group || !group->viewInfos) return;
    const TabList& tabs = *group->viewInfos;
    // A group with a single tab gets no heading row: its tab goes in at grade 1, where a heading
    // would otherwise stand.
    if (tabs.size() < 2) {
        if (!tabs.empty()) addSubObjects(list, tabs.front(), 1);
        return;
    }
    auto record = std::make_shared<xbase::ZEUIDesignObjectPacket>();
    std::string name = fmt::format("[{}]", tabs.front()->title());
    // Three tabs A, B and C give the heading "[A] / [B] / [C]".
    for (size_t k = 1; k < tabs.size(); ++k) name += fmt::format(" / [{}]", tabs[k]->title());
    record->stringObjectName = name;
    auto row = std::make_shared<xbase::ZEUIDesignObjectsTreePacket>();
    row->objectPacket = record;
    row->grade = 1;
    row->typeOfImage = 1;
    row->expended = true;
    // The heading goes in before its tabs because the list's order is the display order of the
    // tree; the shared pointer lets the count still grow afterwards.
    list.push_back(row);
    // The count covers all descendants, not just the tabs: tabs with 3 and 0 objects below them
    // give (3 + 1) + (0 + 1) = 5. Slot 0 is included here, and a null tab adds nothing.
    for (const auto& tab : tabs)
        if (auto tabRow = addSubObjects(list, tab, 2)) row->subObjectsCount += tabRow->subObjectsCount + 1;
}

std::shared_ptr<xbase::ZEUIDesignObjectsTreePacket> ZEUIDockNode::addSubObjects(
    ObjectsTree& list, const std::shared_ptr<ZEUIDockViewInfo>& tab, int64_t grade) {
    if (!tab) return nullptr;
    auto content = contentDockView(*tab, true);
    auto row = std::make_shared<xbase::ZEUIDesignObjectsTreePacket>();
    row->objectPacket = tab->objectPacket;
    row->grade = grade;
    row->typeOfImage = 1;
    row->expended = true;
    list.push_back(row);
    // A tab whose content is not a dock view still keeps its own row, with a count of 0.
    if (!content) return row;
    // A copy: a container listing its sub-objects may not change the surface, but the walk does not
    // rely on it.
    const auto objects = content->getObjectsArray();
    for (const auto& object : objects) {
        row->subObjectsCount += 1;
        auto objectRow = std::make_shared<xbase::ZEUIDesignObjectsTreePacket>();
        objectRow->objectPacket = object;
        objectRow->grade = row->grade + 1;
        objectRow->typeOfImage = 0;
        list.push_back(objectRow);
        auto live = object ? object->object() : nullptr;
        // A null object also lands here with a null pointer, for which the cast gives null, so it
        // keeps a plain row without children.
        if (auto* container = dynamic_cast<xbase::XMessageDelegate*>(live.get())) {
            objectRow->expended = true;
            // The container appends its rows right behind objectRow and is expected to raise that
            // row's count. The tab's total relies on it: two plain objects and a container
            // reporting 4 give 1 + 1 + (1 + 4) = 7.
            container->addSubObjectsToTree(list, objectRow);
            row->subObjectsCount += objectRow->subObjectsCount;
        }
    }
    return row;
}

}  // namespace dock
