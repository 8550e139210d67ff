/*
 * Makes up market data from a seed. generate() yields the securities with a last price and a
 * volume, assignIndustries() sorts them into industries, and the other methods work out one
 * security's quote, fundamentals, day bars and minute bars. Those seed a generator of their own
 * from the security's code and the seed, so a result does not depend on other securities or on the
 * order of calls; generate() draws everything from one sequence. The methods share no state but
 * feed each other: assignFundamentals() needs the preclose of a quote, and minuteSession() fills
 * in a day bar such as dayHistory() makes.
 */
#include "MarketGenerator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "SeededRandom.h"

namespace dataserver {

namespace {

// Rounds to whole cents: 10.126 becomes 1012.6, then 1013, then 10.13.
double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}

// A Chinese character takes several bytes and so is a string, while its initial fits one char.
struct Syllable {
    const char* text;
    char initial;
};
// Characters of generated names, each with the initial of its reading.
constexpr Syllable kFirst[] = {{"华", 'H'}, {"中", 'Z'}, {"东", 'D'}, {"南", 'N'}, {"新", 'X'}, {"金", 'J'},
                               {"海", 'H'}, {"天", 'T'}, {"泰", 'T'}, {"恒", 'H'}, {"宏", 'H'}, {"联", 'L'},
                               {"光", 'G'}, {"永", 'Y'}, {"长", 'C'}, {"国", 'G'}, {"瑞", 'R'}, {"安", 'A'},
                               {"盛", 'S'}, {"通", 'T'}, {"博", 'B'}, {"信", 'X'}, {"科", 'K'}, {"达", 'D'}};
constexpr Syllable kSecond[] = {{"远", 'Y'}, {"兴", 'X'}, {"方", 'F'}, {"大", 'D'}, {"源", 'Y'}, {"江", 'J'},
                                {"山", 'S'}, {"和", 'H'}, {"润", 'R'}, {"鼎", 'D'}, {"丰", 'F'}, {"明", 'M'},
                                {"泽", 'Z'}, {"宇", 'Y'}, {"康", 'K'}, {"威", 'W'}};
struct Trade {
    const char* text;
    const char* initials;
};
// Each of these words contains a key word of kIndustries, so a generated stock finds its industry
// by name.
constexpr Trade kTrades[] = {{"银行", "YH"}, {"证券", "ZQ"}, {"地产", "DC"}, {"医药", "YY"}, {"电子", "DZ"},
                             {"汽车", "QC"}, {"钢铁", "GT"}, {"能源", "NY"}, {"化工", "HG"}, {"科技", "KJ"},
                             {"食品", "SP"}, {"物流", "WL"}, {"机械", "JX"}, {"电气", "DQ"}, {"传媒", "CM"},
                             {"通信", "TX"}, {"软件", "RJ"}, {"建设", "JS"}};

// Industry codes and names; a security name containing a key word joins its industry.
struct IndustryDef {
    const char* code;
    const char* name;
    // Up to four key words; unused places are null and skipped by the search.
    const char* words[4];
};
// The order counts, as the first entry with a matching word wins: a name with 农商 goes to the
// banks, although 农 alone would put it in farming further down.
constexpr IndustryDef kIndustries[] = {
    {"BK0475", "银行", {"银行", "农商", nullptr, nullptr}},
    {"BK0473", "证券", {"证券", "券", nullptr, nullptr}},
    {"BK0474", "保险", {"保险", "人寿", nullptr, nullptr}},
    {"BK0451", "房地产", {"地产", "置业", "房", nullptr}},
    {"BK0465", "医药制造", {"医", "药", "生物", "健康"}},
    {"BK0459", "电子元件", {"电子", "微", "芯", "半导"}},
    {"BK0481", "汽车行业", {"汽车", "车", nullptr, nullptr}},
    {"BK0479", "钢铁行业", {"钢", "铁", nullptr, nullptr}},
    {"BK0437", "煤炭行业", {"煤", "焦", nullptr, nullptr}},
    {"BK0428", "电力行业", {"电力", "能源", "水电", "核"}},
    {"BK0477", "酿酒行业", {"酒", nullptr, nullptr, nullptr}},
    {"BK0438", "食品饮料", {"食品", "乳", "饮", "味"}},
    {"BK0538", "化工行业", {"化工", "化学", "石化", nullptr}},
    {"BK0425", "工程建设", {"建设", "建工", "建筑", "路桥"}},
    {"BK0433", "农牧饲渔", {"农", "牧", "渔", "种业"}},
    {"BK0450", "航运港口", {"航", "港", "船", "海运"}},
    {"BK0422", "物流行业", {"物流", "运", "快递", nullptr}},
    {"BK0448", "通讯行业", {"通信", "通讯", "网络", nullptr}},
    {"BK0737", "软件开发", {"软件", "信息", "数据", "科技"}},
    {"BK0486", "文化传媒", {"传媒", "文化", "影视", "出版"}},
    {"BK0545", "机械行业", {"机械", "重工", "装备", "机床"}},
    {"BK0457", "电网设备", {"电气", "电器", "电缆", nullptr}},
    {"BK0436", "纺织服装", {"纺织", "服", "服装", nullptr}},
    {"BK0482", "商业百货", {"商业", "百货", "零售", "商"}},
    {"BK0478", "有色金属", {"有色", "铝", "铜", "锂"}},
};

// Splits yyyymmdd by division: 20240315 gives 2024, then 202403 % 100 = 3, then 15. The date has
// to be a real one, as nothing is checked here.
std::chrono::sys_days toDays(int32_t date) {
    using namespace std::chrono;
    return sys_days{year{date / 10000} / month{static_cast<unsigned>(date / 100 % 100)} /
                    day{static_cast<unsigned>(date % 100)}};
}
int32_t fromDays(std::chrono::sys_days d) {
    using namespace std::chrono;
    year_month_day ymd{d};
    return static_cast<int32_t>(int(ymd.year()) * 10000 + unsigned(ymd.month()) * 100 + unsigned(ymd.day()));
}
// Weekends are the only days without trading here; public holidays count as trading days.
bool weekend(std::chrono::sys_days d) {
    std::chrono::weekday w{d};
    return w == std::chrono::Saturday || w == std::chrono::Sunday;
}

}  // namespace

// For 19700102 and 93000: one day is 86,400 s, 9 hours and 30 minutes are 34,200 s, together
// 120,600,000 ms.
int64_t WallClockMillis(int32_t yyyymmdd, int32_t hhmmss) {
    const int64_t days = toDays(yyyymmdd).time_since_epoch().count();
    const int64_t seconds = hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100;
    return (days * 86400 + seconds) * 1000;
}

// The share of the last close by which a price may move in a day. A name with ST is tested before
// the code, so such a stock gets 5% even when its code starts with 300 or 688. For anything but a
// stock, 1.0 allows zero to twice the close.
double MarketGenerator::priceLimit(const Security& s) {
    if (s.typeText != "EQA") return 1.0;
    if (s.name.find("ST") != std::string::npos) return 0.05;
    if (s.code.starts_with("300") || s.code.starts_with("688")) return 0.20;
    return 0.10;
}

// Steps a day before testing, so the date given is never returned: Friday 20240315 gives Monday
// 20240318.
int32_t MarketGenerator::nextTradingDay(int32_t date) {
    auto d = toDays(date) + std::chrono::days{1};
    while (weekend(d)) d += std::chrono::days{1};
    return fromDays(d);
}

int32_t MarketGenerator::previousTradingDay(int32_t date) {
    auto d = toDays(date) - std::chrono::days{1};
    while (weekend(d)) d -= std::chrono::days{1};
    return fromDays(d);
}

// Minutes since midnight that label bar n, counted from 0 to 239: 0 is 571 (9:31), 119 is 690
// (11:30), 120 skips the lunch break to 781 (13:01) and 239 is 900 (15:00).
int MarketGenerator::sessionMinute(int n) {
    return n < 120 ? 9 * 60 + 31 + n : 13 * 60 + 1 + (n - 120);
}

int MarketGenerator::StockCode(bool shanghai, int k) {
    // Shanghai from 600000 up, then from 001000 (its indices keep 000xxx); Shenzhen from 000001 up,
    // past its indices' 399xxx. Six digits either way: about 999,000 stocks a market.
    if (shanghai) return k < 400000 ? 600000 + k : 1000 + (k - 400000);
    // k = 398998 gives 398999 and the next one 400000, which leaves out the whole 399xxx block.
    return k < 398999 ? 1 + k : 400000 + (k - 398999);
}

// Fills only match and volume of each quote and leaves bars and industries empty. The draws come
// from one sequence in a fixed order, so a seed repeats its market and a smaller market is the
// beginning of a larger one; an added draw would change every stock after it.
MarketSnapshot MarketGenerator::generate(uint64_t seed, int stocks) {
    MarketSnapshot out;
    out.source = "generated";
    SeededRandom random(seed);
    struct IndexDef {
        const char* code;
        const char* name;
        const char* initials;
        double level;
    };
    constexpr IndexDef kIndices[] = {{"000001.SH", "上证指数", "SZZS", 2736.81},
                                     {"000300.SH", "沪深300", "HS300", 3201.05},
                                     {"399001.SZ", "深证成指", "SZCZ", 8155.89},
                                     {"399005.SZ", "中小100", "ZX100", 5203.64},
                                     {"399006.SZ", "创业板指", "CYBZ", 1564.46}};
    for (const IndexDef& i : kIndices) {
        Security s;
        s.zelkcode = i.code;
        s.code = std::string(i.code, 6);
        // Skips the six digits and the dot: "000001.SH" leaves "SH".
        s.market = std::string(i.code + 7);
        s.name = i.name;
        s.pinyin = i.initials;
        s.typeText = "IDX";
        Quote q;
        q.match = i.level;
        q.volume = 20000000000 / 100;
        // Has to come before the move below, which empties s and its zelkcode.
        out.lastQuotes[s.zelkcode] = q;
        out.securities.push_back(std::move(s));
    }
    std::vector<std::string> usedNames;
    for (int n = 0; n < stocks; ++n) {
        bool shanghai = n % 2 == 0;
        char code[16];
        // The markets alternate and n / 2 counts within each: 600000.SH, 000001.SZ, 600001.SH and
        // so on. %06d keeps the leading zeros.
        std::snprintf(code, sizeof code, "%06d", StockCode(shanghai, n / 2));
        Security s;
        s.code = code;
        s.market = shanghai ? "SH" : "SZ";
        s.zelkcode = s.code + "." + s.market;
        const Syllable& a = kFirst[random.below(std::size(kFirst))];
        const Syllable& b = kSecond[random.below(std::size(kSecond))];
        const Trade& t = kTrades[random.below(std::size(kTrades))];
        // 24 x 16 x 18 = 6,912 names are possible and the draws are independent, so two stocks may
        // share a name; zelkcode is what tells them apart.
        s.name = std::string(a.text) + b.text + t.text;
        s.pinyin = std::string{a.initial, b.initial} + t.initials;
        s.typeText = "EQA";
        Quote q;
        // Drawn evenly on a logarithmic scale, so low prices are as common as in a real market:
        // half of them fall below about 15.5, the root of 2 x 120, where an even draw would put
        // the middle at 61.
        q.match = round2(std::exp(random.uniform(std::log(2.0), std::log(120.0))));
        q.volume = static_cast<int64_t>(random.uniform(2e6, 8e7));
        out.lastQuotes[s.zelkcode] = q;
        out.securities.push_back(std::move(s));
    }
    return out;
}

// Clears what was there first, so a second run with the same seed gives the same result.
void MarketGenerator::assignIndustries(MarketSnapshot& snapshot, uint64_t seed) {
    snapshot.industries.clear();
    for (const IndustryDef& d : kIndustries) snapshot.industries.push_back({d.code, d.name});
    for (Security& s : snapshot.securities) {
        s.industry.clear();
        if (s.typeText != "EQA") continue;
        for (const IndustryDef& d : kIndustries) {
            for (const char* w : d.words)
                if (w && s.name.find(w) != std::string::npos) {
                    s.industry = d.code;
                    break;
                }
            // The break above leaves only the loop over the words; without this one, a later
            // industry could overwrite the first match.
            if (!s.industry.empty()) break;
        }
        if (s.industry.empty()) {
            // No key word fits: the industry is drawn from the code's hash, so it stays the same
            // whatever else the snapshot holds.
            SeededRandom r(SeededRandom::hash(s.zelkcode, seed));
            s.industry = kIndustries[r.below(std::size(kIndustries))].code;
        }
    }
}

Quote MarketGenerator::liveQuote(const Security& security, double lastClose, int64_t typicalVolume,
                                 int32_t date, uint64_t seed) {
    // The date is mixed into the seed, so each day has its own quote and the same day repeats.
    SeededRandom r(SeededRandom::hash(security.zelkcode, seed ^ static_cast<uint64_t>(date)));
    const bool index = security.typeText != "EQA";
    const double sigma = index ? 0.006 : 0.015;
    const double limit = priceLimit(security);
    auto clamp = [&](double v) {
        // With a last close of 10 and a limit of 0.10, prices stay between 9 and 11.
        double lo = lastClose * (1 - limit), hi = lastClose * (1 + limit);
        return std::min(hi, std::max(lo, v));
    };
    auto price = [&](double v) { return index ? std::round(v * 1000.0) / 1000.0 : round2(v); };
    Quote q;
    q.date = date;
    q.time = 103000;
    q.preclose = price(lastClose);
    q.open = price(clamp(lastClose * (1 + r.normal() * sigma * 0.4)));
    q.match = price(clamp(q.open * (1 + r.normal() * sigma)));
    // High starts from the larger of open and match and low from the smaller, so the two always
    // enclose both. They have to be worked out after them.
    q.high = price(clamp(std::max(q.open, q.match) * (1 + std::fabs(r.normal()) * sigma * 0.3)));
    q.low = price(clamp(std::min(q.open, q.match) * (1 - std::fabs(r.normal()) * sigma * 0.3)));
    // Without a known volume, a turnover of about 4e8 is assumed: 40,000,000 shares at a price of
    // 10. The max keeps a price near zero from blowing up the quotient.
    if (typicalVolume <= 0) typicalVolume = static_cast<int64_t>(4e8 / std::max(lastClose, 1.0));
    // The quote stands at 10:30, so it has 25 to 45% of a day's volume. Dividing and multiplying
    // by 100 as integers cuts it to whole lots.
    q.volume = static_cast<int64_t>(typicalVolume * r.uniform(0.25, 0.45)) / 100 * 100;
    q.amount = std::round(q.volume * (q.open + q.match + q.high + q.low) / 4.0);
    q.matchItems = q.volume / 1200 + 1;
    if (!index) {
        // The bid never falls below one cent. Indices skip this block and keep zero bids and
        // offers.
        q.buyPrice = round2(std::max(q.match - 0.01, 0.01));
        q.sellPrice = round2(q.match + 0.01);
        q.buyVolume = static_cast<int64_t>(r.uniform(1, 500)) * 100;
        q.sellVolume = static_cast<int64_t>(r.uniform(1, 500)) * 100;
    }
    // The day has traded, so it has a last trade (现量): lots of 100 as the simulator's trades.
    q.lastVolume = static_cast<int64_t>(1 + r.bounded(index ? 20000 : 60)) * 100;
    return q;
}

void MarketGenerator::assignFundamentals(const Security& security, Quote& quote, uint64_t seed) {
    // Zeroed before the early return, so indices, futures and quotes without a preclose carry 0
    // for "no value".
    quote.floatShares = 0;
    quote.eps = 0;
    if (security.typeText != "EQA" || !(quote.preclose > 0)) return;
    SeededRandom r(SeededRandom::hash(security.zelkcode, seed ^ 0x46554eu));
    quote.floatShares = static_cast<int64_t>(r.uniform(2e8, 6e9)) / 10000 * 10000;
    // The draw is the price-earnings ratio: a preclose of 12 and a draw of 24 give 0.5 a share.
    // Very low prices round to 0, which the next line lifts to 0.001 so that a price can be
    // divided by it.
    quote.eps = std::round(quote.preclose / r.uniform(6, 80) * 1000.0) / 1000.0;
    if (quote.eps <= 0) quote.eps = 0.001;
}

// Works backwards from the last day, filling the list from its end, so the result runs from oldest
// to newest and ends at lastClose. lastDate is used as given, without a weekend check.
std::vector<KLineBar> MarketGenerator::dayHistory(const std::string& zelkcode, double lastClose,
                                                  int32_t lastDate, int days, uint64_t seed) {
    std::vector<KLineBar> out;
    if (days <= 0 || lastClose <= 0) return out;
    SeededRandom r(SeededRandom::hash(zelkcode, seed ^ 0x4441u));
    out.resize(static_cast<size_t>(days));
    double close = lastClose;
    int32_t date = lastDate;
    const double unit = lastClose >= 1000 ? 1000.0 : 100.0;
    for (int i = days - 1; i >= 0; --i) {
        KLineBar& b = out[static_cast<size_t>(i)];
        double change = std::max(-0.095, std::min(0.095, r.normal() * 0.018));
        // Undoes the day's change: a close of 10.30 after +3% came from 10.00. The 9.5% bound on
        // the change keeps the divisor at 0.905 or more.
        double pre = close / (1 + change);
        double open = pre * (1 + r.normal() * 0.006);
        b.date = date;
        b.close = std::round(close * unit) / unit;
        b.preclose = std::round(pre * unit) / unit;
        b.open = std::round(open * unit) / unit;
        b.high = std::round(std::max(b.open, b.close) * (1 + std::fabs(r.normal()) * 0.006) * unit) / unit;
        b.low = std::round(std::min(b.open, b.close) * (1 - std::fabs(r.normal()) * 0.006) * unit) / unit;
        b.volume = static_cast<int64_t>(r.uniform(0.5, 1.5) * 4e8 / std::max(close, 1.0)) / 100 * 100;
        b.amount = std::round(b.volume * (b.open + b.close) / 2);
        // The unrounded pre is carried on as the close of the day before. Both are rounded with
        // the same unit, so each bar's preclose equals the close of the bar before it.
        close = pre;
        date = previousTradingDay(date);
    }
    return out;
}

// Splits a day into at most 240 minute bars. With fewer, the path still runs from the day's open
// to its close within those bars. The count also decides how many numbers are drawn, so another
// count gives another path and not a part of this one.
std::vector<KLineBar> MarketGenerator::minuteSession(const std::string& zelkcode, const KLineBar& day,
                                                     uint64_t seed, int bars) {
    std::vector<KLineBar> out;
    if (day.open <= 0 || day.close <= 0 || bars <= 0) return out;
    SeededRandom r(SeededRandom::hash(zelkcode, seed ^ static_cast<uint64_t>(day.date)));
    const int barCount = std::min(bars, 240);
    const auto barSlots = static_cast<size_t>(barCount);
    // A bridge from the open to the close, kept inside the day's range.
    std::vector<double> path(barSlots + 1);
    // One point more than there are bars: bar i runs from path[i] to path[i + 1], so neighbouring
    // bars join without a gap.
    path[0] = day.open;
    double walk = 0;
    std::vector<double> steps(barSlots);
    for (int i = 0; i < barCount; ++i) steps[static_cast<size_t>(i)] = walk += r.normal();
    const double scale = (day.high - day.low) / 12.0;
    for (int i = 1; i <= barCount; ++i) {
        double t = static_cast<double>(i) / barCount;
        // Takes off a growing share of the walk's final sum, so the detour is zero at the last
        // bar. With a final sum of 8 and 5 at half time, 5 - 0.5 x 8 leaves 1.
        double bridge = steps[static_cast<size_t>(i - 1)] - t * steps[barSlots - 1];
        double v = day.open + (day.close - day.open) * t + bridge * scale;
        path[static_cast<size_t>(i)] = std::min(day.high, std::max(day.low, v));
    }
    // Set outright, so that rounding errors in the sum above cannot move the last close.
    path[barSlots] = day.close;
    const double unit = day.close >= 1000 ? 1000.0 : 100.0;
    // Trading is heavier at the open and the close and where the price moves; the day's volume is
    // shared out by those weights.
    std::vector<double> weight(barSlots);
    double weights = 0;
    for (int i = 0; i < barCount; ++i) {
        const double t = (i + 0.5) / barCount;
        const double move = std::fabs(path[static_cast<size_t>(i + 1)] - path[static_cast<size_t>(i)]);
        // The first factor is about 2.2 at both ends of the session and 0.6 in the middle. The
        // floor of 1e-9 avoids a division by zero on a day whose high equals its low.
        weight[static_cast<size_t>(i)] =
            (0.6 + 1.6 * (t - 0.5) * (t - 0.5) * 4) * r.uniform(0.5, 1.5) + move / std::max(scale, 1e-9) * 0.3;
        weights += weight[static_cast<size_t>(i)];
    }
    double pre = day.preclose;
    for (int i = 0; i < barCount; ++i) {
        KLineBar b;
        b.date = day.date;
        int minute = sessionMinute(i);
        // Minute 571 becomes 9 x 10000 + 31 x 100 = 93100.
        b.time = (minute / 60) * 10000 + (minute % 60) * 100;
        b.preclose = pre;
        b.open = std::round(path[static_cast<size_t>(i)] * unit) / unit;
        b.close = std::round(path[static_cast<size_t>(i + 1)] * unit) / unit;
        b.high = std::max(b.open, b.close);
        b.low = std::min(b.open, b.close);
        // Each share is cut to whole lots, so the bars together can fall short of the day's volume
        // by up to 100 a bar.
        b.volume = static_cast<int64_t>(static_cast<double>(day.volume) * weight[static_cast<size_t>(i)] / weights) / 100 * 100;
        b.amount = std::round(b.volume * (b.open + b.close) / 2);
        // The next bar's preclose is this bar's close; the first one took the day's preclose.
        pre = b.close;
        out.push_back(b);
    }
    return out;
}

}  // namespace dataserver
