/*
 * Holds the process-wide pointer to the shell's services; it is borrowed and never deleted here.
 */
#include "toolbars/ZEToolbarServices.h"

namespace toolbars {

namespace {
ZEToolbarServices* gServices = nullptr;
}

ZEToolbarServices* ZEToolbarServices::instance() {
    return gServices;
}

void ZEToolbarServices::setInstance(ZEToolbarServices* services) {
    gServices = services;
}

}  // namespace toolbars
