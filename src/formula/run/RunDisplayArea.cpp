// The display area's middle value and the positions of the visible chart region.

#include <cstdint>

#include "formula/run/RunFamilies.h"

namespace formula {

namespace formula_run {
namespace {

constexpr uint32_t kMidValue = 0x80006002u;
constexpr uint32_t kSetMidValue = 0x80006003u;

}  // namespace

// Reads or sets the middle value kept in the shared data. A read returns 23; setting returns 91,
// as does an unknown id, which leaves *out untouched.
int EvalAreaValue(const FamilyCall& c, double* out) {
    originalData* data = c.data;
    const uint32_t id = static_cast<uint32_t>(c.id);
    if (id == kMidValue) {
        *out = data->dMidValue;
        return 23;
    }
    if (id != kSetMidValue) return 91;
    // Slot 0 counts as a series only when its kind says so.
    const HHExpressions_Data* s = c.kinds[0] == 1 ? c.series[0] : nullptr;
    if (c.IsScalar(0)) {
        data->dMidValue = c.scalars[0];
    } else if (s != nullptr && s->pdData != nullptr) {
        // The first valid item, whichever bar is current.
        for (int i = 0; i < s->nSize; ++i) {
            // A series without a valid item leaves the earlier middle value in place.
            if (IsValid(s->pdData[i])) {
                data->dMidValue = s->pdData[i];
                break;
            }
        }
    } else {
        data->dMidValue = 0;
    }
    // Set on each form of the argument, including the one that stores 0.
    data->bMidValue = true;
    *out = data->dMidValue;
    return 91;
}

// An unknown selector gives 0.
double EvalChartInfo(int selector, const originalData* data) {
    const chartGraphicRegion& region = data->chartRgn;
    const int bars = data->pScaleX != nullptr ? data->pScaleX->nTotalItems : 0;
    // Without an x axis bars is 0, so shown is false and selectors 4 and 5 give 0.
    const bool shown = region.nBegin >= 0 && region.nBegin < bars;
    switch (selector) {
        case 1: return region.nCursor;
        case 2: return region.nBegin;
        case 3: return region.nEnd;
        // Selectors 4 and 5 give the fixed display limits, not values taken from the visible bars.
        case 4: return shown ? kMaxDisplayValue : 0;
        case 5: return shown ? kMinDisplayValue : 0;
        default: return 0;
    }
}

}  // namespace formula_run

}  // namespace formula
