#include "ConnectTestUtil.h"

HX_CLASS(CallbackTarget) {
    c.method("onReceive:", &CallbackTarget::onReceive);
    c.method("onQuery:", [](CallbackTarget& t, std::shared_ptr<SDBQueryDataPacket> p) {
        t.onQuery(p);
        if (t.duringQuery) t.duringQuery();
    });
    c.method("onAfter:", &CallbackTarget::onAfter);
    c.method("onFail", &CallbackTarget::onFail);
    c.method("prepare:", &CallbackTarget::prepare);
    c.method("onEngine:", &CallbackTarget::onEngine);
}
