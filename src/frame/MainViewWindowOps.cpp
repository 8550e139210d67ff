// The main view's tab and dock operations the window's commands and title view call, over the dock
// tree's own operations.
#include "dock/DockShellState.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockView.h"
#include "frame/ZEUIMainView.h"

namespace frame {

namespace {

void collectGroups(const platform::View& view, std::vector<std::shared_ptr<dock::ZEUIDockView>>& out) {
    for (const auto& sub : view.subviews()) {
        if (auto group = std::dynamic_pointer_cast<dock::ZEUIDockView>(sub); group && group->dockInfo())
            out.push_back(group);
        collectGroups(*sub, out);
    }
}

}  // namespace

std::shared_ptr<dock::ZEUIDockView> ZEUIMainView::getCurDockView() const {
    std::vector<std::shared_ptr<dock::ZEUIDockView>> groups;
    collectGroups(*this, groups);
    const auto current = dock::DockShellState::instance().currentTabViewInfo();
    for (const auto& group : groups)
        if (current && group->getCurTab() == current) return group;
    return groups.empty() ? nullptr : groups.front();
}

void ZEUIMainView::doSwitchTab(int64_t type) {
    if (auto group = getCurDockView()) group->goNextTabforTab(group->getCurTab(), type);
}

void ZEUIMainView::doCloseCurrentTab() {
    auto group = getCurDockView();
    auto tab = group ? group->getCurTab() : nullptr;
    if (tab && dockHead) group->onCloseTab(tab, dockHead);
}

void ZEUIMainView::toggleDock(int64_t type, const platform::Rect& clickRect) {
    (void)clickRect;
    if (type < 0 || type > 3) return;
    const int64_t bit = type == 3 ? 8 : int64_t(1) << type;
    hideDockStatus ^= bit;
    reflashViews();
}

int64_t ZEUIMainView::getToggleDockStatus(int64_t type) const {
    if (type < 0 || type > 3) return 0;
    // Docks 0 to 2 are shown while their hide bit is clear; the side bar while its bit is set.
    if (type == 3) return (hideDockStatus & 8) ? 1 : 0;
    return (hideDockStatus & (int64_t(1) << type)) ? 0 : 1;
}

}  // namespace frame
