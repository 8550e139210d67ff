#include "connect/SDBQueryEngineHost.h"

namespace {
SDBQueryEngineHost* gHost = nullptr;
uint64_t gGeneration = 0;
}  // namespace

SDBQueryEngineHost* SDBQueryEngineHost::instance() {
    return gHost;
}

void SDBQueryEngineHost::setInstance(SDBQueryEngineHost* host) {
    gHost = host;
    ++gGeneration;
}

uint64_t SDBQueryEngineHost::generation() {
    return gGeneration;
}
