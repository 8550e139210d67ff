/*
 * Keeps one shared hook in a function-local static: install replaces it, installed reads it.
 */
#include "chart/ChartTipHook.h"

namespace chart {

namespace {
ChartTipHook& slot() {
    static ChartTipHook hook;
    return hook;
}
}  // namespace

void ChartTipHook::install(ChartTipHook hook) { slot() = std::move(hook); }

const ChartTipHook& ChartTipHook::installed() { return slot(); }

}  // namespace chart
