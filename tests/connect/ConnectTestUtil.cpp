#include "ConnectTestUtil.h"

HX_CLASS(CallbackTarget) {
    c.declare({
        method("prepare:", &CallbackTarget::prepare),
        method("onEngine:", &CallbackTarget::onEngine),
    });
}
