/*
 * Keeps one pointer to the installed services without owning it; setInstance(nullptr) uninstalls
 * them.
 */
#include "chart/ZEChartServices.h"

namespace chart {

namespace {
ZEChartServices* g_services = nullptr;
}

ZEChartServices* ZEChartServices::instance() {
    return g_services;
}

void ZEChartServices::setInstance(ZEChartServices* services) {
    g_services = services;
}

}  // namespace chart
