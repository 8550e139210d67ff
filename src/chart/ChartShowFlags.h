// Flags an indicator output's type carries above its kind: show its highest and its lowest value.
#pragma once

#include <cstdint>

namespace chart {

constexpr int32_t kShowMax = 0x100000, kShowMin = 0x200000;

}  // namespace chart
