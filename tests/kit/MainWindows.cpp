/*
 * Opens real main windows for tests by two routes. openMainWindow hands a lone window to its
 * caller, while ShellWindows installs a shared main controller and registers its window with that
 * controller's manager. mgr() reads the shared controller, so the controller has to be set before
 * the first AddWindow. On both routes the content view is created before mainView() is used.
 */
#include "MainWindows.h"

#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "shell/ShellState.h"
#include "shell/ZEAppSession.h"
#include "xbase/MainFrameColor.h"

namespace kit {

namespace {

// The launch's single-tab mode hides the tab strips.
void showTabStrips() {
    shell::ZEAppSession::defaultSession().setSessionItem("onlytab", "NO", false);
}

}  // namespace

std::shared_ptr<frame::ZEUIMainWindow> openMainWindow(platform::Rect frame, bool docks) {
    if (docks) showTabStrips();
    shell::state().setColorScheme(0);
    auto window = frame::ZEUIMainWindow::create(frame);
    window->createContentView();
    window->makeKeyAndOrderFront();
    window->initColorScheme();
    if (docks) window->mainView()->initDockViewsWithoutHomePage();
    return window;
}

ShellWindows::ShellWindows(platform::Rect frame, double titleBarHeight) {
    showTabStrips();
    xbase::SetFrameColorScheme(0, 0);
    frame::setSharedMainController(std::make_unique<frame::ZEMainController>());
    first = frame::ZEUIMainWindow::create(frame);
    first->setIsMainWindow(true);
    first->createContentView();
    if (titleBarHeight > 0) first->setTitleBarHeight(titleBarHeight);
    first->mainView()->initDockViews();
    mgr().AddWindow(first);
    frame::addWindowToZOrder(first);
    first->makeKeyAndOrderFront();
}

ShellWindows::~ShellWindows() {
    // Empties the whole order list, so windows a test added beside `first` leave it too, while the
    // controller still exists.
    for (const auto& w : frame::windowOrderList()) frame::removeWindowFromZOrder(w);
    frame::setSharedMainController(nullptr);
}

frame::ZEMainWindowMgr& ShellWindows::mgr() {
    return frame::SharedMainController()->mainWindowMgr();
}

}  // namespace kit
