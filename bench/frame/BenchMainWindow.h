#pragma once

#include <memory>

#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"

namespace bench {

// A main window as the terminal shows one, with its dock and no home page, key and in front.
inline std::shared_ptr<frame::ZEUIMainWindow> ShownMainWindow(const platform::Rect& frame) {
    if (!frame::SharedMainController()) frame::setSharedMainController(std::make_unique<frame::ZEMainController>());
    auto window = frame::ZEUIMainWindow::create(frame);
    window->createContentView();
    window->mainView()->initDockViewsWithoutHomePage();
    frame::SharedMainController()->mainWindowMgr().AddWindow(window);
    frame::addWindowToZOrder(window);
    window->makeKeyAndOrderFront();
    return window;
}

}  // namespace bench
