#pragma once
// The thumbnail cell of the quote table: a security's minute closes of the trading day so far, as a
// thumbnail block (kind 0 line, a 16-bit point count, then the prices times 10^8). The path runs from
// the previous close to the live price through seeded minute steps, so it moves with the simulator:
// each tick moves its last point and each new minute adds one.

#include <cstdint>

#include "MarketData.h"
#include "MarketResult.h"

namespace dataserver {

// Slots of a trading day: 09:30 to 11:30 and 13:00 to 15:00, both ends included once.
constexpr int kThumbnailSlots = 241;
constexpr int32_t ThumbnailFieldWidth() {
    return 3 + kThumbnailSlots * 8;
}
// Trading minutes passed at hhmmss (0 to 240).
int TradingMinutes(int32_t hhmmss);
// The block as a text value; empty when the security has no previous close or price.
MarketValue MinuteThumbnail(const Security& security, const Quote& quote);

}  // namespace dataserver
