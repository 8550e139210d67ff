#include "frame/PreferenceServices.h"

#include <functional>

#include "frame/ZEMainController.h"
#include "frame/ZEUIFrameWindowTitleView.h"
#include "frame/ZEUIMainWindow.h"
#include "shell/ShellState.h"

namespace frame {

namespace {

void MarkBelow(platform::View& view) {
    for (const auto& sub : view.subviews()) {
        sub->setNeedsDisplay(true);
        MarkBelow(*sub);
    }
}

}  // namespace

void ShellPreferenceServices::redrawFirstMainWindow() {
    auto* controller = SharedMainController();
    auto window = controller ? controller->mainWindowMgr().mainWindow() : nullptr;
    if (!window) return;
    window->setDarkAppearance(shell::state().CurrentColorScheme != 0);
    if (auto title = window->titleView()) title->setNeedsDisplay(true);
    if (auto content = window->contentView()) MarkBelow(*content);
}

void ShellPreferenceServices::install() {
    static ShellPreferenceServices services;
    containers::ZEPreferenceServices::setInstance(&services);
}

}  // namespace frame
