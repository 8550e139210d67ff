#pragma once
// Moves the live quotes of the market store, one simulated second per tick: a seeded share of the
// securities trade, their prices walk within the daily limits and their volumes, amounts, trade counts
// and best prices grow. Each tick reports which cells of which securities changed, so that the queries
// showing them can be pushed. The server ticks it once a second; tests and benchmarks call tick()
// directly and never wait.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "SeededRandom.h"

namespace dataserver {

class MarketStore;

class QuoteSimulator {
  public:
    // Quote cells a tick can change.
    enum Cell : uint32_t {
        kCellTime = 1u << 0,
        kCellMatch = 1u << 1,
        kCellHigh = 1u << 2,
        kCellLow = 1u << 3,
        kCellVolume = 1u << 4,
        kCellAmount = 1u << 5,
        kCellMatchItems = 1u << 6,
        kCellBuy = 1u << 7,
        kCellSell = 1u << 8,
    };
    struct Change {
        int index;  // in MarketStore::securities()
        uint32_t cells;
        uint32_t members;  // of the quote, as QuoteInputsChanged gives them
    };

    QuoteSimulator(MarketStore& store, uint64_t seed);

    // Share of the securities that trade in one tick (0 to 1; 0.3 by default).
    void setActivity(double share);
    // One simulated second.
    std::vector<Change> tick();
    // The ticks due for the time passed since the last call (whole seconds, at most `maxTicks`); the
    // changes of all of them, merged per security.
    std::vector<Change> advance(std::chrono::milliseconds elapsed, int maxTicks = 60);
    int64_t ticks() const { return m_ticks; }

    // Names of the quote-table fields whose values follow the cells of a mask.
    static std::vector<std::string> fieldNames(uint32_t cells);

  private:
    // Per security, read once rather than from its texts on every trade: index or stock, price limit,
    // and the limits in price units for the previous close they were worked out for.
    struct Traits {
        bool index;
        double limit;
        double limitsOf = 0;
        double lowUnits = 0, highUnits = 0;
    };
    std::vector<Traits>& traits();

    MarketStore& m_store;
    SeededRandom m_random;
    std::vector<Traits> m_traits;
    const void* m_traitsOf = nullptr;  // the securities they were read from
    std::vector<uint32_t> m_trading;   // of a tick: the securities that trade in it
    double m_activity = 0.3;
    int64_t m_ticks = 0;
    std::chrono::milliseconds m_carry{0};
};

}  // namespace dataserver
