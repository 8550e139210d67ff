/*
 * Keeps the one process-wide pointer to the installed shell services; it is borrowed, not owned,
 * and null until installed.
 */
#include "xbase/XShellServices.h"

namespace xbase {

namespace {
XShellServices* g_services = nullptr;
}

XShellServices* XShellServices::instance() {
    return g_services;
}

void XShellServices::setInstance(XShellServices* services) {
    g_services = services;
}

int64_t XShellServices::currentColorScheme() {
    return g_services ? g_services->colorScheme() : 0;
}

}  // namespace xbase
