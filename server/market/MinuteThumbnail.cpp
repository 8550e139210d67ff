/*
 * Turns a quote into the bytes of a small line chart. TradingMinutes gives the number of points, a
 * seeded random walk their shape, and a bridge term pins the last one to the live price.
 */
#include "MinuteThumbnail.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SeededRandom.h"

namespace dataserver {

// 103000 is minute 630, so 60 have passed; the lunch break holds at 120, and 140000 gives 120 +
// 840 - 780 = 180.
int TradingMinutes(int32_t hhmmss) {
    const int minutes = hhmmss / 10000 * 60 + hhmmss / 100 % 100;
    if (minutes < 9 * 60 + 30) return 0;
    if (minutes <= 11 * 60 + 30) return minutes - (9 * 60 + 30);
    if (minutes < 13 * 60) return 120;
    if (minutes <= 15 * 60) return 120 + minutes - 13 * 60;
    return 240;
}

MarketValue MinuteThumbnail(const Security& security, const Quote& quote) {
    if (!(quote.preclose > 0) || !(quote.match > 0)) return {};
    const int count = TradingMinutes(quote.time) + 1;
    // Seeded per security and day: the same minutes keep their shape while the last point moves.
    SeededRandom random(SeededRandom::hash(security.zelkcode, static_cast<uint64_t>(quote.date)));
    std::vector<double> walk(static_cast<size_t>(count), 0.0);
    for (int k = 1; k < count; ++k)
        walk[static_cast<size_t>(k)] = walk[static_cast<size_t>(k - 1)] + (random.uniform() - 0.5) * 0.003;
    std::string block(3 + static_cast<size_t>(count) * 8, '\0');
    block[0] = 0;
    block[1] = static_cast<char>(count & 0xFF);
    block[2] = static_cast<char>((count >> 8) & 0xFF);
    const double last = walk.back();
    for (int k = 0; k < count; ++k) {
        // A single point leaves no count - 1 to divide by; the share of 1.0 makes that point the
        // live price.
        const double share = count > 1 ? static_cast<double>(k) / (count - 1) : 1.0;
        // A bridge: starts at the previous close, ends at the live price.
        const double price = quote.preclose + (quote.match - quote.preclose) * share +
                             quote.preclose * (walk[static_cast<size_t>(k)] - last * share);
        const int64_t scaled = std::llround(std::max(price, 0.01) * kPriceScale);
        // The eight bytes are copied in the host's byte order.
        std::memcpy(block.data() + 3 + static_cast<size_t>(k) * 8, &scaled, 8);
    }
    return block;
}

}  // namespace dataserver
