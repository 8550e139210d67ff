#pragma once
// Seeded generation of what the market data lacks: a whole market when there is no data package,
// industries, the live quotes of the trading day, and K-line histories of securities without any.
// The same seed and inputs always give the same market.

#include <cstdint>
#include <string>
#include <vector>

#include "MarketData.h"

namespace dataserver {

class MarketGenerator {
  public:
    // Indices and `stocks` Shanghai and Shenzhen stocks with names, initials and last closes.
    static MarketSnapshot generate(uint64_t seed, int stocks);
    // The six-digit code of the k-th stock of a market: never an index's, never one of another stock.
    static int StockCode(bool shanghai, int k);
    static constexpr int kMaxStocks = 1000000;

    // The industry list, and an industry for every stock (by its name where it tells, else seeded).
    static void assignIndustries(MarketSnapshot& snapshot, uint64_t seed);

    // The quote of the trading day `date` part-way through the session, moved from the last close.
    // `typicalVolume` scales the day's volume (0: a default from the price).
    static Quote liveQuote(const Security& security, double lastClose, int64_t typicalVolume, int32_t date,
                           uint64_t seed);

    // `days` daily bars ending on `lastDate` with the close `lastClose`, walking back in time.
    static std::vector<KLineBar> dayHistory(const std::string& zelkcode, double lastClose, int32_t lastDate,
                                            int days, uint64_t seed);
    // The first `bars` (at most 240) one-minute bars of a day's session (09:31 to 11:30, 13:01 to
    // 15:00) from its open to its close: all of them for a closed day, those up to now for a live one.
    static std::vector<KLineBar> minuteSession(const std::string& zelkcode, const KLineBar& day,
                                               uint64_t seed, int bars = 240);

    // The daily price limit as a fraction of the last close: 10 %, 20 % for growth boards, 5 % for
    // specially treated stocks; indices and futures have none (1).
    static double priceLimit(const Security& security);
    // A stock's float shares and earnings per share, seeded by its code (indices and futures have
    // none), so turnover rate and price/earnings have something to stand on.
    static void assignFundamentals(const Security& security, Quote& quote, uint64_t seed);

    // Weekdays only; dates are yyyymmdd.
    static int32_t nextTradingDay(int32_t date);
    static int32_t previousTradingDay(int32_t date);
    // Minutes since midnight of the n-th minute bar (0-based) of a session: 09:31 ... 11:30, 13:01 ... 15:00.
    static int sessionMinute(int n);
};

}  // namespace dataserver
