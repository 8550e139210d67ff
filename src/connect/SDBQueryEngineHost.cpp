/*
 * Keeps the one process-wide host and a counter that rises with each installation, removal
 * included, and gives hosts a default clock that cuts microseconds down to whole milliseconds.
 */
#include "connect/SDBQueryEngineHost.h"

#include "connect/SDBNetProcessor.h"

namespace connection {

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

int64_t SDBQueryEngineHost::clockMs() {
    // An answer's time-out: the monotonic clock.
    return SDBNowMicros() / 1000;
}

}  // namespace connection
