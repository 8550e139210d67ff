/*
 * Declares onEngine: for CallbackTarget, so it can be found by name.
 */
#include "ConnectTestUtil.h"

HX_CLASS(CallbackTarget) {
    c.declare({
        method("onEngine:", &CallbackTarget::onEngine),
    });
}
