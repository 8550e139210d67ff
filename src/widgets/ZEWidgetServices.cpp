/*
 * Holds the per-class name counters and the installed timer and loader, which the accessors return
 * as null until set.
 */
#include "widgets/ZEWidgetServices.h"

#include <fmt/format.h>

#include <map>

namespace widgets {

namespace {
// Plain pointers that own nothing: whoever installs a service keeps it alive while installed.
ZEWidgetTimer* g_timer = nullptr;
ZEWidgetLoader* g_loader = nullptr;
}  // namespace

namespace {
int64_t& uniViewCounter(std::string_view className) {
    // Never freed, so names can still be drawn during static destruction.
    static auto* counters = new std::map<std::string, int64_t, std::less<>>;
    auto it = counters->find(className);
    if (it == counters->end()) it = counters->emplace(std::string(className), 0).first;
    return it->second;
}
}  // namespace

std::string getUniViewID(std::string_view className) {
    return fmt::format("__{}{}", className, ++uniViewCounter(className));
}

void skipUniViewIDs(std::string_view className, int count) {
    // Ignoring negative counts keeps used names from recurring; from 2, skipping 3 makes the next
    // 6.
    if (count > 0) uniViewCounter(className) += count;
}

ZEWidgetTimer* ZEWidgetTimer::instance() { return g_timer; }
void ZEWidgetTimer::setInstance(ZEWidgetTimer* timer) { g_timer = timer; }

ZEWidgetLoader* ZEWidgetLoader::instance() { return g_loader; }
void ZEWidgetLoader::setInstance(ZEWidgetLoader* loader) { g_loader = loader; }

}  // namespace widgets
