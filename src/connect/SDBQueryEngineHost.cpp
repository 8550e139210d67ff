#include "connect/SDBQueryEngineHost.h"

namespace {
SDBQueryEngineHost* gHost = nullptr;
}

SDBQueryEngineHost* SDBQueryEngineHost::instance() {
    return gHost;
}

void SDBQueryEngineHost::setInstance(SDBQueryEngineHost* host) {
    gHost = host;
}
