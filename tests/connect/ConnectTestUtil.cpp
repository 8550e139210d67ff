#include "ConnectTestUtil.h"

HX_CLASS(CallbackTarget) {
    c.method("prepare:", &CallbackTarget::prepare);
    c.method("onEngine:", &CallbackTarget::onEngine);
}
