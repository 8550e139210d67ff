/*
 * Keeps a non-owning pointer to the installed shell state and falls back to a built-in object,
 * made on first use, while the pointer is null.
 */
#include "dock/DockShellState.h"

namespace dock {

namespace {
DockShellState* g_installed = nullptr;
}

void DockShellState::clearHover() {
    hoverTabView_.reset();
    hoverViewInfo_.reset();
    hoverToolBar_.reset();
}

DockShellState& DockShellState::instance() {
    static DockShellState builtIn;
    return g_installed ? *g_installed : builtIn;
}

DockShellState* DockShellState::held() {
    return g_installed;
}

void DockShellState::setInstance(DockShellState* state) {
    g_installed = state;
}

}  // namespace dock
