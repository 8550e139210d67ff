#include "QuoteSimulator.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "MarketGenerator.h"
#include "MarketStore.h"

namespace dataserver {

namespace {

// The next second of the trading clock: 09:30:00 to 11:30:00 and 13:00:00 to 15:00:00; it stays at
// the close.
int32_t nextSecond(int32_t hhmmss) {
    int s = hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100;
    if (s < 9 * 3600 + 30 * 60) s = 9 * 3600 + 30 * 60;
    if (s >= 15 * 3600) return 150000;
    ++s;
    if (s > 11 * 3600 + 30 * 60 && s < 13 * 3600) s = 13 * 3600 + 1;
    return s / 3600 * 10000 + s / 60 % 60 * 100 + s % 60;
}

}  // namespace

QuoteSimulator::QuoteSimulator(MarketStore& store, uint64_t seed) : m_store(store), m_random(seed) {}

void QuoteSimulator::setActivity(double share) {
    m_activity = std::clamp(share, 0.0, 1.0);
}

const std::vector<QuoteSimulator::Traits>& QuoteSimulator::traits() {
    const auto& securities = m_store.securities();
    if (m_traitsOf != securities.data() || m_traits.size() != securities.size()) {
        m_traits.clear();
        for (const Security& s : securities)
            m_traits.push_back({s.typeText != "EQA", MarketGenerator::priceLimit(s)});
        m_traitsOf = securities.data();
    }
    return m_traits;
}

std::vector<QuoteSimulator::Change> QuoteSimulator::tick() {
    std::vector<Change> changes;
    const auto& securities = m_store.securities();
    const std::vector<Traits>& traits = this->traits();
    m_store.updateQuotes([&](std::vector<Quote>& quotes) {
        for (size_t i = 0; i < quotes.size() && i < securities.size(); ++i) {
            Quote& q = quotes[i];
            if (m_random.uniform() >= m_activity || q.preclose <= 0 || q.match <= 0) continue;
            const Quote before = q;
            const bool index = traits[i].index;
            const double unit = index ? 1000.0 : 100.0;
            const double limit = traits[i].limit;
            const double lo = std::ceil(q.preclose * (1 - limit) * unit - 1e-6) / unit;
            const double hi = std::floor(q.preclose * (1 + limit) * unit + 1e-6) / unit;
            double price = q.match * (1 + m_random.normal() * (index ? 0.0003 : 0.0015));
            price = std::clamp(std::round(price * unit) / unit, std::max(lo, 1.0 / unit), hi);
            const int64_t lots = static_cast<int64_t>(1 + m_random.below(index ? 20000 : 60));
            const int64_t volume = lots * 100;
            q.match = price;
            q.high = std::max(q.high, price);
            q.low = q.low > 0 ? std::min(q.low, price) : price;
            q.volume += volume;
            q.amount += std::round(static_cast<double>(volume) * price);
            q.matchItems += static_cast<int64_t>(1 + m_random.below(5));
            q.time = nextSecond(q.time);
            if (!index) {
                q.buyPrice = std::max(price - 0.01, 0.01);
                q.sellPrice = price + 0.01;
                q.buyVolume = static_cast<int64_t>(1 + m_random.below(500)) * 100;
                q.sellVolume = static_cast<int64_t>(1 + m_random.below(500)) * 100;
            }
            uint32_t cells = 0;
            if (q.time != before.time) cells |= kCellTime;
            if (q.match != before.match) cells |= kCellMatch;
            if (q.high != before.high) cells |= kCellHigh;
            if (q.low != before.low) cells |= kCellLow;
            if (q.volume != before.volume) cells |= kCellVolume;
            if (q.amount != before.amount) cells |= kCellAmount;
            if (q.matchItems != before.matchItems) cells |= kCellMatchItems;
            if (q.buyPrice != before.buyPrice || q.buyVolume != before.buyVolume) cells |= kCellBuy;
            if (q.sellPrice != before.sellPrice || q.sellVolume != before.sellVolume) cells |= kCellSell;
            if (cells) changes.push_back({static_cast<int>(i), cells});
        }
    });
    ++m_ticks;
    return changes;
}

std::vector<QuoteSimulator::Change> QuoteSimulator::advance(std::chrono::milliseconds elapsed, int maxTicks) {
    m_carry += std::max(elapsed, std::chrono::milliseconds(0));
    int64_t due = m_carry.count() / 1000;
    m_carry -= std::chrono::milliseconds(due * 1000);
    if (due > maxTicks) due = maxTicks;
    std::map<int, uint32_t> merged;
    for (int64_t t = 0; t < due; ++t)
        for (const Change& c : tick()) merged[c.index] |= c.cells;
    std::vector<Change> out;
    out.reserve(merged.size());
    for (const auto& [index, cells] : merged) out.push_back({index, cells});
    return out;
}

std::vector<std::string> QuoteSimulator::fieldNames(uint32_t cells) {
    std::vector<std::string> out;
    auto add = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (std::find(out.begin(), out.end(), n) == out.end()) out.emplace_back(n);
    };
    if (cells & kCellTime) add({"time"});
    if (cells & kCellMatch) add({"match", "change", "changerange", "avgprice"});
    if (cells & (kCellHigh | kCellLow)) add({cells & kCellHigh ? "high" : "low", "amplitude"});
    if ((cells & kCellHigh) && (cells & kCellLow)) add({"low"});
    if (cells & kCellVolume) add({"volume", "avgprice"});
    if (cells & kCellAmount) add({"turnover", "amount", "avgprice"});
    if (cells & kCellMatchItems) add({"matchitems"});
    if (cells & kCellBuy) add({"buyprice1", "buyvolume1"});
    if (cells & kCellSell) add({"sellprice1", "sellvolume1"});
    return out;
}

}  // namespace dataserver
