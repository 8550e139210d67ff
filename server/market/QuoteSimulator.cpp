/*
 * Walks the store's quotes forward one simulated second at a time. A tick first draws which
 * securities trade, then moves their quotes in place inside updateQuotes and compares each with a
 * copy taken before the trade to report what changed. The traits of the securities, and the price
 * limits for a given previous close, are kept between ticks. advance() turns elapsed time into
 * whole ticks and merges their reports, and fieldNames() maps reported cells to table fields.
 */
#include "QuoteSimulator.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "MarketGenerator.h"
#include "MarketStore.h"
#include "QueryExecutor.h"

namespace dataserver {

namespace {

// The next second of the trading clock: 09:30:00 to 11:30:00 and 13:00:00 to 15:00:00; it stays at
// the close.
int32_t nextSecond(int32_t hhmmss) {
    // Works in seconds since midnight. A time before the open is raised to it first, so it gives
    // 09:30:01.
    int s = hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100;
    if (s < 9 * 3600 + 30 * 60) s = 9 * 3600 + 30 * 60;
    if (s >= 15 * 3600) return 150000;
    ++s;
    // 11:30:00 is still a trading second, so only what lies after it jumps: 113000 steps to 113001
    // and comes out as 130001.
    if (s > 11 * 3600 + 30 * 60 && s < 13 * 3600) s = 13 * 3600 + 1;
    return s / 3600 * 10000 + s / 60 % 60 * 100 + s % 60;
}

}  // namespace

QuoteSimulator::QuoteSimulator(MarketStore& store, uint64_t seed) : m_store(store), m_random(seed) {}

void QuoteSimulator::setActivity(double share) {
    m_activity = std::clamp(share, 0.0, 1.0);
}

std::vector<QuoteSimulator::Traits>& QuoteSimulator::traits() {
    const auto& securities = m_store.securities();
    // Traits match securities by index, so another address or length of the list rebuilds them
    // all. A new entry's limitsOf of 0 differs from any close that can trade, so its first trade
    // works out the limits.
    if (m_traitsOf != securities.data() || m_traits.size() != securities.size()) {
        m_traits.clear();
        for (const Security& s : securities)
            m_traits.push_back({s.typeText != "EQA", MarketGenerator::priceLimit(s), 0, 0, 0});
        m_traitsOf = securities.data();
    }
    return m_traits;
}

std::vector<QuoteSimulator::Change> QuoteSimulator::tick() {
    std::vector<Change> changes;
    const auto& securities = m_store.securities();
    std::vector<Traits>& traits = this->traits();
    m_store.updateQuotes([&](std::vector<Quote>& quotes) {
        // The securities that trade are drawn first, without a branch on each draw; their quotes lie
        // apart, and those of the next few are asked for while one trades.
        const size_t rows = std::min(quotes.size(), securities.size());
        // Room for every row: each draw writes its index at the current end, and the end moves on
        // only when the draw falls under the activity, so an index not drawn is overwritten by the
        // next.
        m_trading.resize(rows);
        size_t trading = 0;
        for (size_t i = 0; i < rows; ++i) {
            m_trading[trading] = static_cast<uint32_t>(i);
            trading += m_random.uniform() < m_activity;
        }
        constexpr size_t kAhead = 8;
        for (size_t k = 0; k < trading; ++k) {
            if (k + kAhead < trading) {
                // Every line of the quote (three or four) and the security's traits.
                const auto* ahead = reinterpret_cast<const char*>(&quotes[m_trading[k + kAhead]]);
                for (size_t at = 0; at < sizeof(Quote); at += 64) __builtin_prefetch(ahead + at, 1);
                // A quote need not start on a cache line, so steps of 64 bytes can miss the line
                // that holds its last byte.
                __builtin_prefetch(ahead + sizeof(Quote) - 1, 1);
                __builtin_prefetch(&traits[m_trading[k + kAhead]], 1);
            }
            const size_t i = m_trading[k];
            Quote& q = quotes[i];
            // Written as negations so that a NaN is skipped too, not just zero or less.
            if (!(q.preclose > 0) || !(q.match > 0)) continue;
            Traits& t = traits[i];
            const double unit = t.index ? 1000.0 : 100.0;
            if (t.limitsOf != q.preclose) {
                // Far beyond any price, a close (from a hostile file) would overflow the units.
                if (!(q.preclose * unit < 1e15)) continue;
                // The limits round inwards to whole units: a close of 10.03 with a limit of 0.1
                // gives 902.7 to 1103.3, so 903 to 1103. The 1e-6 keeps floating-point error in a
                // bound that is already whole from moving it one unit further in. The minimum of
                // one unit keeps the price above zero.
                t.lowUnits = std::max(std::ceil(q.preclose * (1 - t.limit) * unit - 1e-6), 1.0);
                t.highUnits = std::max(std::floor(q.preclose * (1 + t.limit) * unit + 1e-6), t.lowUnits);
                t.limitsOf = q.preclose;
            }
            const Quote before = q;
            // Whole price units, without a libm call: the walk's step keeps them positive and the
            // limits bound them.
            const double units = q.match * (1 + m_random.quickNormal() * (t.index ? 0.0003 : 0.0015)) * unit;
            // A stock at 10.00 with a draw of 0.8 gives 1001.2 units, rounded to 1001, so a price
            // of 10.01.
            const double rounded = units <= t.lowUnits    ? t.lowUnits
                                   : units >= t.highUnits ? t.highUnits
                                                          : std::floor(units + 0.5);
            const double price = rounded / unit;
            const int64_t lots = static_cast<int64_t>(1 + m_random.bounded(t.index ? 20000 : 60));
            const int64_t volume = lots * 100;
            q.match = price;
            q.high = std::max(q.high, price);
            // A low of 0 stands for none so far; min() alone would keep it there.
            q.low = q.low > 0 ? std::min(q.low, price) : price;
            q.volume += volume;
            q.amount += std::floor(static_cast<double>(volume) * price + 0.5);
            q.matchItems += static_cast<int64_t>(1 + m_random.bounded(5));
            q.time = nextSecond(q.time);
            q.lastVolume = volume;
            // A new minute: the speed is measured from the price it started at.
            if (q.time / 100 != before.time / 100 || !(q.minuteOpen > 0)) q.minuteOpen = before.match;
            if (!t.index) {
                q.buyPrice = std::max(price - 0.01, 0.01);
                q.sellPrice = price + 0.01;
                q.buyVolume = static_cast<int64_t>(1 + m_random.bounded(500)) * 100;
                q.sellVolume = static_cast<int64_t>(1 + m_random.bounded(500)) * 100;
            }
            // Values are compared rather than assumed changed: a price can round back to where it
            // was or be held at a limit, and its cell then stays clear.
            uint32_t cells = 0;
            if (q.time != before.time) cells |= kCellTime;
            if (q.match != before.match) cells |= kCellMatch;
            if (q.high != before.high) cells |= kCellHigh;
            if (q.low != before.low) cells |= kCellLow;
            if (q.volume != before.volume || q.lastVolume != before.lastVolume) cells |= kCellVolume;
            if (q.amount != before.amount) cells |= kCellAmount;
            if (q.matchItems != before.matchItems) cells |= kCellMatchItems;
            if (q.buyPrice != before.buyPrice || q.buyVolume != before.buyVolume) cells |= kCellBuy;
            if (q.sellPrice != before.sellPrice || q.sellVolume != before.sellVolume) cells |= kCellSell;
            // The members too, while both quotes are at hand: the quote base need not compare them again.
            if (cells) changes.push_back({static_cast<int>(i), cells, QuoteInputsChanged(q, before)});
        }
    });
    ++m_ticks;
    m_store.advanceClock(1);
    return changes;
}

std::vector<QuoteSimulator::Change> QuoteSimulator::advance(std::chrono::milliseconds elapsed, int maxTicks) {
    // A negative time counts as zero. The part under a second is carried: 2500 ms gives 2 ticks
    // and leaves 500 ms for the next call.
    m_carry += std::max(elapsed, std::chrono::milliseconds(0));
    int64_t due = m_carry.count() / 1000;
    m_carry -= std::chrono::milliseconds(due * 1000);
    // The cap comes after the whole seconds were taken off the carry, so those beyond it are
    // dropped, not caught up later: 90 s at the default cap runs 60 ticks.
    if (due > maxTicks) due = maxTicks;
    std::map<int, Change> merged;
    for (int64_t t = 0; t < due; ++t)
        for (const Change& c : tick()) {
            // The masks are or-ed over the ticks, so a value that moved and came back is still
            // reported.
            Change& m = merged.try_emplace(c.index, Change{c.index, 0, 0}).first->second;
            m.cells |= c.cells;
            m.members |= c.members;
        }
    std::vector<Change> out;
    out.reserve(merged.size());
    for (const auto& [index, c] : merged) out.push_back(c);
    return out;
}

std::vector<std::string> QuoteSimulator::fieldNames(uint32_t cells) {
    std::vector<std::string> out;
    auto add = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (std::find(out.begin(), out.end(), n) == out.end()) out.emplace_back(n);
    };
    if (cells & kCellTime) add({"time", "speed"});
    if (cells & kCellMatch) add({"match", "change", "changerange", "avgprice", "speed", "pe"});
    if (cells & (kCellHigh | kCellLow)) add({cells & kCellHigh ? "high" : "low", "amplitude"});
    // With both bits set the line above names only the high, so the low is added here.
    if ((cells & kCellHigh) && (cells & kCellLow)) add({"low"});
    if (cells & kCellVolume) add({"volume", "avgprice", "curvolume", "turnoverrate"});
    if (cells & kCellAmount) add({"turnover", "amount", "avgprice"});
    if (cells & kCellMatchItems) add({"matchitems"});
    if (cells & kCellBuy) add({"buyprice1", "buyvolume1"});
    if (cells & kCellSell) add({"sellprice1", "sellvolume1"});
    return out;
}

}  // namespace dataserver
