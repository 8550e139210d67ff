/*
 * Connects the preference editor to the main window and dock tree: it supplies page hosts,
 * repaints the first main window after an edit, and docks a new editor beside an existing tab.
 */
#include "frame/PreferenceServices.h"

#include "browser/ZEUIBrowser.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIFrameWindowTitleView.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/AppLog.h"
#include "shell/ShellState.h"

namespace frame {

namespace {

// Marks all descendants depth first, but not the view passed in.
void MarkBelow(platform::View& view) {
    for (const auto& sub : view.subviews()) {
        sub->setNeedsDisplay(true);
        MarkBelow(*sub);
    }
}

}  // namespace

std::shared_ptr<containers::ZEDialogPageHost> ShellPreferenceServices::newPageHost() {
    return std::make_shared<browser::ZEUIBrowser>();
}

void ShellPreferenceServices::redrawFirstMainWindow() {
    auto* controller = SharedMainController();
    auto window = controller ? controller->mainWindowMgr().mainWindow() : nullptr;
    if (!window) return;
    // Every colour scheme other than 0 counts as dark.
    window->setDarkAppearance(shell::state().CurrentColorScheme != 0);
    if (auto title = window->titleView()) title->setNeedsDisplay(true);
    if (auto content = window->contentView()) MarkBelow(*content);
}

void ShellPreferenceServices::install() {
    // setInstance receives a bare pointer, so the object is static and outlives the call; repeated
    // installs pass the same one.
    static ShellPreferenceServices services;
    containers::ZEPreferenceServices::setInstance(&services);
}

std::shared_ptr<dock::ZEUIDockViewInfo> doSimpleDesign(ZEUIMainView& view) {
    auto info = dock::ZEUIDockViewInfo::create(&containers::ZEUIPreferenceSet::staticClass(), "Preference",
                                               "设计查看器", view.getWindowID());
    auto current = dock::DockShellState::instance().currentTabViewInfo();
    if (!current && view.dockHead) current = view.dockHead->getFirstViewInfo();
    // The checks run in order, so dockViewInfo is reached only with a dock head and a tab.
    // Activation and the layout refresh follow only after docking has succeeded.
    if (!view.dockHead || !current || !view.dockHead->dockViewInfo(info, current.get(), dock::kDockRight, 0.2)) {
        platform::AppLog::write("", nullptr, "", "设计查看器: no tab to dock beside");
        return nullptr;
    }
    view.activeDockViewInfo(info.get());
    view.reflashViews();
    return info;
}

}  // namespace frame
