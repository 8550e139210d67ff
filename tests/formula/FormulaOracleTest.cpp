// Formulas compiled from text and run over small chart tables, against values worked out here
// from what each formula means, item by item, with plain loops: a missing item (a NaN cell, DRAWNULL,
// a division by zero) has no value and stays missing; a window sums or averages the valid items in
// it; a window that is itself missing at a bar gives no value there; the stop-and-reverse line walks
// the bars that have data as if the others were not there. The table is formulas x series: prices,
// prices with missing opens and closes, with missing highs, lows and closes, every close missing,
// one bar and no bar. A seeded comparison then runs random formulas over random bars with gaps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "formula/Operators.h"
#include "tests/formula/RunFixture.h"

namespace {

using formula_test::Bar;
using Value = std::optional<double>;  // nullopt: no value
using Column = std::vector<Value>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Series {
    const char* name;
    std::vector<Bar> bars;
};

// Bars whose closes, opens, highs or lows are NaN at the given positions.
std::vector<Bar> WithMissing(std::vector<Bar> bars, std::vector<int> closes, std::vector<int> opens,
                             std::vector<int> highs = {}, std::vector<int> lows = {}) {
    for (int i : closes) bars[static_cast<size_t>(i)].close = kNaN;
    for (int i : opens) bars[static_cast<size_t>(i)].open = kNaN;
    for (int i : highs) bars[static_cast<size_t>(i)].high = kNaN;
    for (int i : lows) bars[static_cast<size_t>(i)].low = kNaN;
    return bars;
}

std::vector<Series> AllSeries() {
    const std::vector<Bar> prices = formula_test::MakeBars(40);
    std::vector<int> every(40);
    for (int i = 0; i < 40; ++i) every[static_cast<size_t>(i)] = i;
    return {
        {"prices", prices},
        {"gaps", WithMissing(prices, {0, 7, 8, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 39}, {3, 12, 33})},
        // Highs and lows missing too, a close and an open missing at the same bar.
        {"gapped bars", WithMissing(prices, {2, 9, 17, 18, 30}, {5, 17, 25}, {1, 11, 22, 36}, {4, 11, 14, 29, 39})},
        {"all missing", WithMissing(prices, every, {})},
        {"one bar", formula_test::MakeBars(1)},
        {"empty", {}},
    };
}

Value Known(double v) {
    return std::isnan(v) ? Value{} : Value{v};
}

// The bar fields as the language reads them.
Column Close(const std::vector<Bar>& b) {
    Column c;
    for (const Bar& x : b) c.push_back(Known(x.close));
    return c;
}
Column Open(const std::vector<Bar>& b) {
    Column c;
    for (const Bar& x : b) c.push_back(Known(x.open));
    return c;
}
Column High(const std::vector<Bar>& b) {
    Column c;
    for (const Bar& x : b) c.push_back(Known(x.high));
    return c;
}
Column Low(const std::vector<Bar>& b) {
    Column c;
    for (const Bar& x : b) c.push_back(Known(x.low));
    return c;
}
Column Volume(const std::vector<Bar>& b) {
    Column c;
    for (const Bar& x : b) c.push_back(static_cast<double>(x.volume));
    return c;
}

// Item by item: no value where an operand has none or the operation has none.
Column Map(const Column& a, const Column& b, const std::function<Value(double, double)>& f) {
    Column out(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] && b[i]) out[i] = f(*a[i], *b[i]);
    }
    return out;
}
Column Constant(size_t n, Value v) {
    return Column(n, v);
}
Value Divide(double a, double b) {
    return b == 0 ? Value{} : Value{a / b};
}

// X a given number of bars earlier; nothing before the first bar.
Column Ref(const Column& x, int n) {
    Column out(x.size());
    for (size_t i = static_cast<size_t>(n); i < x.size(); ++i) out[i] = x[i - static_cast<size_t>(n)];
    return out;
}

size_t FirstValid(const Column& x) {
    size_t i = 0;
    while (i < x.size() && !x[i]) ++i;
    return i;
}

// Where a result starts that begins at X's first valid item from `from` (a window's first bar)
// on, or at `from` when X has none.
size_t RangeStart(const Column& x, size_t from = 0) {
    size_t first = from;
    while (first < x.size() && !x[first]) ++first;
    return first < x.size() ? first : from;
}

// The total of the valid items among the last n bars, from the bar n - 1 after the first valid
// one on (or the last bar, when the series ends sooner); none when the window holds no valid item.
Column Sum(const Column& x, int n) {
    Column out(x.size());
    const size_t first = FirstValid(x);
    if (first >= x.size()) return out;
    for (size_t i = std::min(first + static_cast<size_t>(n) - 1, x.size() - 1); i < x.size(); ++i) {
        double total = 0;
        bool any = false;
        for (size_t k = i + 1 - std::min(i + 1, static_cast<size_t>(n)); k <= i; ++k) {
            if (x[k]) {
                total += *x[k];
                any = true;
            }
        }
        if (any) out[i] = total;
    }
    return out;
}

// The mean of the last n valid items, once n have been seen; none where the item itself is missing.
Column OracleMa(const Column& x, int n) {
    Column out(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        if (!x[i]) continue;
        double total = 0;
        int taken = 0;
        for (size_t k = i + 1; k-- > 0 && taken < n;) {
            if (x[k]) {
                total += *x[k];
                ++taken;
            }
        }
        if (taken == n) out[i] = total / n;
    }
    return out;
}

// The true items among the last n bars, from n bars after the first valid item on; none for a
// window without a valid item.
Column Count(const Column& x, int n) {
    Column out(x.size());
    for (size_t i = FirstValid(x) + static_cast<size_t>(n); i < x.size(); ++i) {
        int count = 0, valid = 0;
        for (size_t k = i + 1 - static_cast<size_t>(n); k <= i; ++k) {
            count += x[k] && *x[k] != 0;
            valid += x[k].has_value();
        }
        if (valid > 0) out[i] = count;
    }
    return out;
}

// A recursive line over the valid items: y starts as seed(x) at the first valid item and becomes
// next(x, y) at each later one; a missing item has none and leaves y for the next. Shown from
// `after` items past the first valid one on.
Column Recursive(const Column& x, size_t after, const std::function<double(double)>& seed,
                 const std::function<double(double, double, size_t)>& next) {
    Column out(x.size());
    const size_t first = FirstValid(x);
    std::optional<double> y;
    for (size_t i = first; i < x.size(); ++i) {
        if (!x[i]) continue;
        y = y ? next(*x[i], *y, i) : seed(*x[i]);
        if (i >= first + after) out[i] = y;
    }
    return out;
}

// Weights n for the newest down to 1 for the oldest of the last n valid items; from n items after
// the first valid one, where the item itself is valid.
Column Wma(const Column& x, int n) {
    Column out(x.size());
    const size_t first = FirstValid(x);
    for (size_t i = first + static_cast<size_t>(n); i < x.size(); ++i) {
        if (!x[i]) continue;
        std::vector<double> last;  // newest first
        for (size_t k = i + 1; k-- > 0 && last.size() < static_cast<size_t>(n);)
            if (x[k]) last.push_back(*x[k]);
        if (last.size() < static_cast<size_t>(n)) continue;
        double top = 0, bottom = 0;
        for (size_t j = 0; j < last.size(); ++j) {
            top += (n - static_cast<double>(j)) * last[j];
            bottom += n - static_cast<double>(j);
        }
        out[i] = top / bottom;
    }
    return out;
}

// The swing of the highs and lows of the last n bars: (highest - lowest) * 100 / lowest.
Column Swing(const Column& a, const Column& b, int n) {
    Column out(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        double hi = -INFINITY, lo = INFINITY;
        for (size_t k = i + 1 - std::min(i + 1, static_cast<size_t>(n)); k <= i; ++k) {
            for (const Column* s : {&a, &b}) {
                if ((*s)[k]) {
                    hi = std::max(hi, *(*s)[k]);
                    lo = std::min(lo, *(*s)[k]);
                }
            }
        }
        if (lo != INFINITY && lo != 0) out[i] = (hi - lo) * 100 / lo;
    }
    return out;
}

Column Iff(const Column& cond, const Column& a, const Column& b) {
    Column out(cond.size());
    for (size_t i = 0; i < cond.size(); ++i) {
        if (cond[i]) out[i] = *cond[i] != 0 ? a[i] : b[i];
    }
    return out;
}

// A value per bar, none where `mask` has none: the windows that are missing where a field is.
Column Masked(const Column& mask, double v) {
    Column out(mask.size());
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) out[i] = v;
    return out;
}
Column Greater(const Column& a, const Column& b) {
    return Map(a, b, [](double x, double y) { return Value(x > y); });
}
bool TrueItem(const Value& v) {
    return v && *v != 0;
}

// The windows below are given per bar by a series of whole numbers; a missing window gives no
// value at its bar. Every result starts at the first valid item of X (from the window's first bar
// for SUM, COUNT, ALL and ANY).

// The total of the valid items among the last w bars (0: all bars so far; below 0: none, 0);
// none for a window of bars without a valid item.
Column SumBy(const Column& x, const Column& w, size_t from = 0) {
    Column out(x.size());
    for (size_t i = RangeStart(x, from); i < x.size(); ++i) {
        if (!w[i]) continue;
        const double n = *w[i];
        double total = 0;
        int taken = 0, valid = 0;
        for (size_t k = i + 1; k-- > 0 && (n == 0 || taken < n); ++taken) {
            if (x[k]) {
                total += *x[k];
                ++valid;
            }
        }
        if (taken == 0 || valid > 0) out[i] = total;
    }
    return out;
}

// The true items among the last w bars (w of 0 or less: all bars so far); none for a window
// without a valid item.
Column CountBy(const Column& x, const Column& w, size_t from = 0) {
    Column out(x.size());
    for (size_t i = RangeStart(x, from); i < x.size(); ++i) {
        if (!w[i]) continue;
        const double n = *w[i];
        int count = 0, valid = 0;
        for (size_t k = i + 1, taken = 0; k-- > 0 && (n <= 0 || taken < n); ++taken) {
            count += TrueItem(x[k]);
            valid += x[k].has_value();
        }
        if (valid > 0) out[i] = count;
    }
    return out;
}

// The highest (lowest) valid item among the last w bars (w below 1: all bars so far).
Column ExtremeBy(const Column& x, const Column& w, bool highest) {
    Column out(x.size());
    const size_t first = FirstValid(x);
    for (size_t i = first; i < x.size(); ++i) {
        if (!w[i]) continue;
        const double n = std::trunc(*w[i]);
        const size_t from = n < 1 ? first : std::max(first, i + 1 - std::min(i + 1, static_cast<size_t>(n)));
        Value m;
        for (size_t k = from; k <= i; ++k)
            if (x[k] && (!m || (highest ? *x[k] > *m : *x[k] < *m))) m = x[k];
        out[i] = m;
    }
    return out;
}
Column Extreme(const Column& x, int n, bool highest) {
    return ExtremeBy(x, Constant(x.size(), n), highest);
}

// The mean of the last w valid items (fewer near the start), none where the item is missing; a
// window below 1 repeats the bar before.
Column MaBy(const Column& x, const Column& w) {
    Column out(x.size());
    for (size_t i = FirstValid(x); i < x.size(); ++i) {
        if (!w[i]) continue;
        const double n = std::trunc(*w[i]);
        if (n < 1) {
            out[i] = i == 0 ? Value(0.0) : out[i - 1];
            continue;
        }
        if (!x[i]) continue;
        double total = 0;
        int taken = 0;
        for (size_t k = i + 1; k-- > 0 && taken < n;) {
            if (x[k]) {
                total += *x[k];
                ++taken;
            }
        }
        out[i] = total / taken;
    }
    return out;
}

// X w bars earlier, the first bar's X before the first bar.
Column RefBy(const Column& x, const Column& w) {
    Column out(x.size());
    for (size_t i = FirstValid(x); i < x.size(); ++i) {
        if (!w[i]) continue;
        const double k = std::trunc(static_cast<double>(i) - *w[i]);
        if (k < static_cast<double>(x.size())) out[i] = x[static_cast<size_t>(std::max(k, 0.0))];
    }
    return out;
}

// Weights w for the newest down to 1 of the last w valid items (fewer near the start).
Column WmaBy(const Column& x, const Column& w) {
    Column out(x.size());
    for (size_t i = FirstValid(x); i < x.size(); ++i) {
        if (!w[i] || !x[i]) continue;
        const double n = std::trunc(*w[i]);
        double top = 0, bottom = 0;
        int taken = 0;
        for (size_t k = i + 1; k-- > 0 && taken < n;) {
            if (x[k]) {
                top += (n - taken) * *x[k];
                bottom += n - taken++;
            }
        }
        out[i] = top / bottom;
    }
    return out;
}

// EMA with a period per bar: a bar without X or without a period is a missing item.
Column EmaBy(const Column& x, const Column& w) {
    Column both(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] && w[i]) both[i] = x[i];
    return Recursive(
        both, 0, [](double v) { return v; },
        [&w](double v, double y, size_t i) { return y + 2 * (v - y) / (*w[i] + 1); });
}

// Bars back from each bar until the valid X add up to A, from the first bar where X and A both
// have values; one more than all of them when they never do.
Column SumBarsBy(const Column& x, const Column& a) {
    Column out(x.size());
    size_t begin = 0;
    while (begin < x.size() && !(x[begin] && a[begin])) ++begin;
    for (size_t i = begin; i < x.size(); ++i) {
        if (!a[i]) continue;
        double total = 0;
        size_t bars = i - begin + 2;
        for (size_t k = i + 1; k-- > begin;) {
            if (x[k]) total += *x[k];
            if (total >= *a[i]) {
                bars = i - k + 1;
                break;
            }
        }
        out[i] = static_cast<double>(bars);
    }
    return out;
}

// 1 where every (ALL) or some (ANY) item of the last w bars is true and valid, else 0 (w below 1:
// all bars so far).
Column AllAnyBy(const Column& x, const Column& w, bool every, size_t from = 0) {
    Column out(x.size());
    for (size_t i = RangeStart(x, from); i < x.size(); ++i) {
        if (!w[i]) continue;
        const double n = std::trunc(*w[i]);
        bool found = false;  // an item that is not true (ALL) or that is (ANY)
        for (size_t k = i + 1, taken = 0; k-- > 0 && (n < 1 || taken < n); ++taken)
            found = found || TrueItem(x[k]) != every;
        out[i] = found != every ? 1.0 : 0.0;
    }
    return out;
}

// LAST(X,A,B): 1 where the last A items are all true and valid, from the first bar shown on (A
// bars in, moved on to a valid item); with B = 0 that bar also when the A items before it are.
// Nothing when B is not below A.
Column LastAll(const Column& x, size_t a, size_t back = 0) {
    Column out(x.size());
    size_t b = a;
    while (b < x.size() && !x[b]) ++b;
    auto all = [&](size_t from, size_t to) {  // [from, to)
        for (size_t k = from; k < to; ++k)
            if (!TrueItem(x[k])) return false;
        return true;
    };
    if (back >= a) return out;
    for (size_t i = b; i < x.size(); ++i)
        if (all(i + 1 - a, i + 1) || (back == 0 && i == b && all(b - a, b))) out[i] = 1.0;
    return out;
}

// The sample standard deviation (or the mean absolute deviation) of the last n items, none when
// one of them is missing.
Column Deviation(const Column& x, size_t n, bool absolute) {
    Column out(x.size());
    for (size_t i = FirstValid(x) + n - 1; i < x.size(); ++i) {
        double total = 0, spread = 0;
        bool whole = true;
        for (size_t k = i + 1 - n; k <= i; ++k) whole = whole && x[k];
        if (!whole) continue;
        for (size_t k = i + 1 - n; k <= i; ++k) total += *x[k];
        const double mean = total / static_cast<double>(n);
        for (size_t k = i + 1 - n; k <= i; ++k)
            spread += absolute ? std::fabs(*x[k] - mean) : (*x[k] - mean) * (*x[k] - mean);
        out[i] = absolute ? spread / static_cast<double>(n) : std::sqrt(spread / static_cast<double>(n - 1));
    }
    return out;
}

// Bars from the highest (lowest) valid item of the last n bars to here, 1 there; the latest of
// tied extremes. With n below 1 the earliest of the whole history's, shown from the second bar.
// None for a window without a valid item.
Column ExtremeBars(const Column& x, int n, bool highest) {
    Column out(x.size());
    size_t b = n < 1 ? 1 : static_cast<size_t>(n) - 1;
    while (b < x.size() && !x[b]) ++b;
    for (size_t i = b; i < x.size(); ++i) {
        const size_t from = n < 1 ? 0 : i + 1 - std::min(i + 1, static_cast<size_t>(n));
        std::optional<size_t> at;
        for (size_t k = from; k <= i; ++k) {
            if (!x[k]) continue;
            const bool better = !at || (highest ? *x[k] > *x[*at] : *x[k] < *x[*at]);
            const bool tie = at && *x[k] == *x[*at];
            if (better || (tie && n >= 1)) at = k;
        }
        if (at) out[i] = static_cast<double>(i - *at + 1);
    }
    return out;
}

// The rank of each valid item among the valid items of the last n + 1 bars from the first valid
// one (n below 1: of all of them, later ones too), 1 for the highest (lowest); X has no ties.
Column Rank(const Column& x, int n, bool highest) {
    Column out(x.size());
    const size_t first = FirstValid(x);
    const bool whole = n < 1 || static_cast<size_t>(n) >= x.size() - first;
    for (size_t i = first; i < x.size(); ++i) {
        if (!x[i]) continue;
        const size_t from = whole ? first : std::max(first, i - std::min(i, static_cast<size_t>(n)));
        const size_t to = whole ? x.size() - 1 : i;
        int rank = 1;
        for (size_t k = from; k <= to; ++k) rank += x[k] && (highest ? *x[k] > *x[i] : *x[k] < *x[i]);
        out[i] = rank;
    }
    return out;
}

// Bars since the earliest true and valid item of the last n bars, 0 there; none without one.
Column BarsSince(const Column& x, size_t n) {
    Column out(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        for (size_t k = i + 1 - std::min(i + 1, n); k <= i; ++k) {
            if (TrueItem(x[k])) {
                out[i] = static_cast<double>(i - k);
                break;
            }
        }
    }
    return out;
}

// The parabolic stop and reverse, walked over the bars that have a high, a low (and a close)
// as if the others were not there; each bar's stop is shown on the next such bar. With a close
// (`period` 0): steps in thousandths, the start's direction from the mean of the next three closes
// against the first bar's range. Without one: steps in percent, the first `period` bars start
// the walk, and the low (rising) or high (falling) crossing the stop reverses it.
Column Sar(const Column* close, const Column& high, const Column& low, size_t period, double step, double limit,
           bool turns = false) {
    Column out(high.size());
    std::vector<size_t> at;
    for (size_t i = 0; i < high.size(); ++i)
        if (high[i] && low[i] && (close == nullptr || (*close)[i])) at.push_back(i);
    auto H = [&](size_t k) { return *high[at[k]]; };
    auto L = [&](size_t k) { return *low[at[k]]; };
    auto C = [&](size_t k) { return *(*close)[at[k]]; };
    size_t start = 0;
    bool rising;
    double sar, top, bottom;  // the extremes of the rising and the falling trend
    if (close != nullptr) {
        if (at.empty()) return out;
        double sum = 0;
        size_t terms = 0;
        for (; terms < 3 && terms + 1 < at.size(); ++terms) sum += C(terms + 1);
        const double mean = terms > 0 ? sum / static_cast<double>(terms) : C(0);
        rising = mean > H(0) || (!(mean < L(0)) && at.size() > 1 && C(0) < C(1));
        top = H(0);
        bottom = L(0);
    } else {
        if (period == 0 || at.size() < period) return out;
        start = period - 1;
        top = H(0);
        bottom = L(0);
        for (size_t k = 1; k < period; ++k) {
            top = std::max(top, H(k));
            bottom = std::min(bottom, L(k));
        }
        rising = H(start) + L(start) >= H(0) + L(0);
        step *= 10;
        limit *= 10;
    }
    sar = rising ? (close != nullptr ? L(0) : bottom) : (close != nullptr ? H(0) : top);
    bool fresh = true;
    double af = 0;
    for (size_t k = start; k < at.size(); ++k) {
        const double price = close != nullptr ? C(k) : rising ? L(k) : H(k);
        if (rising && price < sar) {
            rising = false;
            sar = top;
            bottom = L(k);
            fresh = true;
        } else if (!rising && price > sar) {
            rising = true;
            sar = bottom;
            top = H(k);
            fresh = true;
        } else if (rising) {
            if (fresh && turns) out[at[k]] = -1.0;
            if (fresh || H(k) > top) af = fresh ? step : std::min(af + step, limit);
            top = fresh ? H(k) : std::max(top, H(k));
            sar = std::min(sar + af * (H(k) - sar) / 1000, L(k));
            fresh = false;
        } else {
            if (fresh && turns) out[at[k]] = 1.0;
            if (fresh || L(k) < bottom) af = fresh ? step : std::min(af + step, limit);
            bottom = fresh ? L(k) : std::min(bottom, L(k));
            sar = std::max(sar - af * (sar - L(k)) / 1000, H(k));
            fresh = false;
        }
        if (!turns && k + 1 < at.size()) out[at[k + 1]] = sar;
    }
    return out;
}

struct Row {
    const char* formula;
    std::function<Column(const std::vector<Bar>&)> expected;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        // A missing operand, on either side, gives no value; "=" still compares.
        {"X:C>OPEN;",
         [](auto& b) { return Map(Close(b), Open(b), [](double c, double o) { return Value(c > o); }); }},
        {"X:C+DRAWNULL;", [](auto& b) { return Constant(b.size(), {}); }},
        {"X:DRAWNULL+C;", [](auto& b) { return Constant(b.size(), {}); }},
        {"X:C-OPEN;",
         [](auto& b) { return Map(Close(b), Open(b), [](double c, double o) { return Value(c - o); }); }},
        {"X:(C-REF(C,1))/REF(C,1)*100;",
         [](auto& b) {
             return Map(Close(b), Ref(Close(b), 1), [](double c, double p) {
                 Value r = Divide(c - p, p);
                 return r ? Value(*r * 100) : r;
             });
         }},
        {"UPC:=IFF(C>OPEN,C,DRAWNULL);X:UPC-REF(UPC,1);",
         [](auto& b) {
             Column up = Iff(Map(Close(b), Open(b), [](double c, double o) { return Value(c > o); }),
                             Close(b), Constant(b.size(), {}));
             return Map(up, Ref(up, 1), [](double u, double p) { return Value(u - p); });
         }},
        // Windows sum the valid items in them and recover once a gap has left.
        {"X:SUM(IFF(C>OPEN,VOL,DRAWNULL),10);",
         [](auto& b) {
             return Sum(Iff(Map(Close(b), Open(b), [](double c, double o) { return Value(c > o); }),
                            Volume(b), Constant(b.size(), {})),
                        10);
         }},
        {"X:SUM(C,5);", [](auto& b) { return Sum(Close(b), 5); }},
        {"X:MA(C,5);", [](auto& b) { return OracleMa(Close(b), 5); }},
        {"X:MA(C,3)-MA(C,6);",
         [](auto& b) {
             return Map(OracleMa(Close(b), 3), OracleMa(Close(b), 6), [](double f, double s) { return Value(f - s); });
         }},
        // A missing condition is not counted as true.
        {"X:COUNT(C>OPEN,5);",
         [](auto& b) {
             return Count(Map(Close(b), Open(b), [](double c, double o) { return Value(c > o); }), 5);
         }},
        // Recursive and weighted averages skip a missing item and go on from their last value.
        {"X:EMA(C,5);",
         [](auto& b) {
             return Recursive(
                 Close(b), 5, [](double x) { return x; },
                 [](double x, double y, size_t) { return (2 * x + 4 * y) / 6; });
         }},
        {"X:EMA(C,12)-EMA(C,26);",
         [](auto& b) {
             auto ema = [&](int n) {
                 return Recursive(
                     Close(b), static_cast<size_t>(n), [](double x) { return x; },
                     [n](double x, double y, size_t) { return (2 * x + (n - 1) * y) / (n + 1); });
             };
             return Map(ema(12), ema(26), [](double f, double s) { return Value(f - s); });
         }},
        {"X:SMA(C,5,2);",
         [](auto& b) {
             return Recursive(
                 Close(b), 1, [](double x) { return x; },
                 [](double x, double y, size_t) { return (2 * x + 3 * y) / 5; });
         }},
        {"X:DMA(C,0.25);",
         [](auto& b) {
             return Recursive(
                 Close(b), 0, [](double x) { return x; },
                 [](double x, double y, size_t) { return 0.25 * x + 0.75 * y; });
         }},
        {"X:DMA(C,OPEN/OPEN*0.25);",
         [](auto& b) {
             // A missing weight is a missing item too.
             const Column open = Open(b);
             Column x = Close(b);
             const size_t first = FirstValid(x);
             for (size_t i = first + 1; i < x.size(); ++i)
                 if (!open[i]) x[i].reset();
             return Recursive(
                 x, 0, [](double v) { return v; },
                 [](double v, double y, size_t) { return 0.25 * v + 0.75 * y; });
         }},
        {"X:TMA(C,1,2);",
         [](auto& b) {
             return Recursive(
                 Close(b), 1, [](double x) { return 2 * x; },
                 [](double x, double y, size_t) { return y + 2 * x; });
         }},
        {"X:WMA(C,4);", [](auto& b) { return Wma(Close(b), 4); }},
        // Division by zero has no value; REF by 0 is the series itself.
        {"X:C/0;", [](auto& b) { return Constant(b.size(), {}); }},
        {"X:C/(C-C);", [](auto& b) { return Constant(b.size(), {}); }},
        {"X:REF(C,0);", [](auto& b) { return Close(b); }},
        // SWING's window is its third argument.
        {"X:SWING(HIGH,LOW,5);", [](auto& b) { return Swing(High(b), Low(b), 5); }},
        // A NaN result shows as no value.
        {"X:SQRT(C-1000);", [](auto& b) { return Constant(b.size(), {}); }},
        // Integer parts of a number are numbers.
        {"X:CEILING(3.3)+FLOOR(-3.5);", [](auto& b) { return Constant(b.size(), 0.0); }},
        // A window that is itself missing at a bar gives no value there, whatever the function.
        {"X:SUM(C,OPEN/OPEN*3);", [](auto& b) { return SumBy(Close(b), Masked(Open(b), 3)); }},
        {"X:SUM(C,IFF(C>OPEN,0,2));",
         [](auto& b) {
             const Column up = Greater(Close(b), Open(b));
             return SumBy(Close(b), Iff(up, Constant(b.size(), 0.0), Constant(b.size(), 2.0)), RangeStart(up));
         }},
        {"X:COUNT(C>OPEN,HIGH/HIGH*4);",
         [](auto& b) { return CountBy(Greater(Close(b), Open(b)), Masked(High(b), 4)); }},
        {"X:HHV(C,LOW/LOW*4);", [](auto& b) { return ExtremeBy(Close(b), Masked(Low(b), 4), true); }},
        {"N:=C/C*3;X:LLV(LOW,N);", [](auto& b) { return ExtremeBy(Low(b), Masked(Close(b), 3), false); }},
        {"X:MA(C,OPEN/OPEN*3);", [](auto& b) { return MaBy(Close(b), Masked(Open(b), 3)); }},
        {"X:REF(C,OPEN/OPEN*2);", [](auto& b) { return RefBy(Close(b), Masked(Open(b), 2)); }},
        {"X:WMA(C,OPEN/OPEN*3);", [](auto& b) { return WmaBy(Close(b), Masked(Open(b), 3)); }},
        {"X:EMA(C,OPEN/OPEN*3);", [](auto& b) { return EmaBy(Close(b), Masked(Open(b), 3)); }},
        {"X:SUMBARS(C,OPEN/OPEN*30);", [](auto& b) { return SumBarsBy(Close(b), Masked(Open(b), 30)); }},
        {"X:ALL(C>OPEN,HIGH/HIGH*2);",
         [](auto& b) { return AllAnyBy(Greater(Close(b), Open(b)), Masked(High(b), 2), true); }},
        {"X:ANY(C>OPEN,HIGH/HIGH*3);",
         [](auto& b) { return AllAnyBy(Greater(Close(b), Open(b)), Masked(High(b), 3), false); }},
        // A window over a number of bars with gaps in it.
        {"X:HHV(C,4);", [](auto& b) { return Extreme(Close(b), 4, true); }},
        {"X:LLV(LOW,3);", [](auto& b) { return Extreme(Low(b), 3, false); }},
        {"X:STD(C,4);", [](auto& b) { return Deviation(Close(b), 4, false); }},
        {"X:AVEDEV(C,3);", [](auto& b) { return Deviation(Close(b), 3, true); }},
        {"X:HHVBARS(C,4);", [](auto& b) { return ExtremeBars(Close(b), 4, true); }},
        {"X:LLVBARS(LOW,0);", [](auto& b) { return ExtremeBars(Low(b), 0, false); }},
        // Ranks among the items with values (the volume breaks the closes' ties).
        {"X:HOD(C+VOL/1000000,3);",
         [](auto& b) { return Rank(Map(Close(b), Volume(b), [](double c, double v) { return Value(c + v / 1e6); }), 3, true); }},
        {"X:LOD(C+VOL/1000000,0);",
         [](auto& b) { return Rank(Map(Close(b), Volume(b), [](double c, double v) { return Value(c + v / 1e6); }), 0, false); }},
        {"X:BARSSINCE(C>OPEN,3);", [](auto& b) { return BarsSince(Greater(Close(b), Open(b)), 3); }},
        // The statistics take a number of bars only: a series window matches no form.
        {"X:STD(C,C/C*4);", [](auto& b) { return Constant(b.size(), {}); }},
        // A missing item holds no condition: LAST does not fire on a bar without data.
        {"X:LAST(C>OPEN,2,0);", [](auto& b) { return LastAll(Greater(Close(b), Open(b)), 2); }},
        // A far end B > 0 only moves where the count starts, before the first bar shown; A = B
        // marks nothing, and a window longer than the bars marks nothing either.
        {"X:LAST(C>OPEN,5,1);", [](auto& b) { return LastAll(Greater(Close(b), Open(b)), 5, 1); }},
        {"X:LAST(C>OPEN,3,2);", [](auto& b) { return LastAll(Greater(Close(b), Open(b)), 3, 2); }},
        {"X:LAST(C>OPEN,3,3);", [](auto& b) { return LastAll(Greater(Close(b), Open(b)), 3, 3); }},
        {"X:LAST(C>OPEN,60,4);", [](auto& b) { return LastAll(Greater(Close(b), Open(b)), 60, 4); }},
        // NOT of a missing item is 0 (no signal), as documented; "=" tests for missing values, so two
        // missing items are equal.
        {"X:NOT(C>OPEN);",
         [](auto& b) {
             Column x = Greater(Close(b), Open(b)), out(b.size());
             for (size_t i = RangeStart(x); i < x.size(); ++i) out[i] = x[i] && *x[i] == 0 ? 1.0 : 0.0;
             return out;
         }},
        {"X:C=OPEN;",
         [](auto& b) {
             const Column c = Close(b), o = Open(b);
             Column out(b.size());
             for (size_t i = 0; i < b.size(); ++i) out[i] = (c[i] && o[i]) ? Value(*c[i] == *o[i]) : Value(!c[i] && !o[i]);
             return out;
         }},
        // The stop of each bar with data is shown on the next bar with data.
        {"X:SAR(2,20,C,HIGH,LOW);", [](auto& b) {
             const Column c = Close(b);
             return Sar(&c, High(b), Low(b), 0, 2, 20);
         }},
        {"X:SAR(20,200,C,HIGH,LOW);", [](auto& b) {
             const Column c = Close(b);
             return Sar(&c, High(b), Low(b), 0, 20, 200);
         }},
        {"X:SAR(3,2,20,HIGH,LOW);", [](auto& b) { return Sar(nullptr, High(b), Low(b), 3, 2, 20); }},
        {"X:SARTURN(2,20,C,HIGH,LOW);",
         [](auto& b) {
             const Column c = Close(b);
             return Sar(&c, High(b), Low(b), 0, 2, 20, true);
         }},
        {"X:SARTURN(3,2,20,HIGH,LOW);", [](auto& b) { return Sar(nullptr, High(b), Low(b), 3, 2, 20, true); }},
        {"X:ALPHA2(HIGH,HIGH,5)*0+1;",
         [](auto& b) {
             Column out(b.size());
             for (size_t i = 5; i < b.size(); ++i) out[i] = 1.0;
             return out;
         }},
    };
    return rows;
}

// What an output line shows at item i; none outside its range or where it holds the invalid value.
Value Shown(const formula::BaseLineDefine& line, int i) {
    if (i < line.nBegin || i > line.nEnd) return {};
    const double v = line.pValues[i];
    return v == formula::kInvalidValue || std::isnan(v) ? Value{} : Value{v};
}

// Compares what a line shows with the values wanted, bar by bar; stops at the first difference.
void ExpectShown(const formula::BaseLineDefine& line, const Column& want) {
    for (int i = 0; i < static_cast<int>(want.size()); ++i) {
        const Value got = Shown(line, i);
        const Value& w = want[static_cast<size_t>(i)];
        if (got.has_value() != w.has_value() ||
            (w && std::fabs(*got - *w) > 1e-9 * std::max(1.0, std::fabs(*w)))) {
            auto text = [](const Value& v) {
                char buffer[32] = "none";
                if (v) std::snprintf(buffer, sizeof buffer, "%.10g", *v);
                return std::string(buffer);
            };
            ADD_FAILURE() << "bar " << i << ": got " << text(got) << ", want " << text(w);
            return;
        }
    }
}


// Bars of a random walk whose opens, highs, lows and closes are each missing at some bars.
std::vector<Bar> RandomGappedBars(std::mt19937& random, int count, double gap) {
    std::vector<Bar> bars = formula_test::MakeBars(count);
    std::uniform_real_distribution<double> move(-0.3, 0.3), unit(0, 1);
    double price = 10;
    for (Bar& bar : bars) {
        bar.open = price;
        price = std::max(1.0, price + move(random));
        bar.close = price;
        bar.high = std::max(bar.open, price) + 0.2 * unit(random);
        bar.low = std::min(bar.open, price) - 0.2 * unit(random);
        for (double* field : {&bar.open, &bar.high, &bar.low, &bar.close})
            if (unit(random) < gap) *field = kNaN;
    }
    return bars;
}

struct Generated {
    std::string formula;
    Column want;
};

// A windowed function of a bar field with a window that is a number of bars, a series missing
// where a field is, or one that changes from bar to bar (0 included); a function over a number
// of bars; or a stop and reverse line or its turns.
Generated RandomFormula(std::mt19937& random, const std::vector<Bar>& b) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    static const char* const kFields[] = {"C", "OPEN", "HIGH", "LOW"};
    const Column fields[] = {Close(b), Open(b), High(b), Low(b)};
    const int f = pick(4), n = 1 + pick(6);
    const Column& x = fields[f];
    const std::string X = kFields[f], N = std::to_string(n);
    std::string W;
    Column w;
    size_t from = 0;  // the window's first bar
    const int form = pick(3);
    if (form == 0) {
        W = N;
        w = Constant(b.size(), n);
    } else if (form == 1) {
        const int m = pick(4);
        W = std::string(kFields[m]) + "/" + kFields[m] + "*" + N;
        w = Masked(fields[m], n);
    } else {
        const int m = pick(4);
        W = "IFF(C>OPEN," + std::to_string(m) + "," + N + ")";
        w = Iff(Greater(fields[0], fields[1]), Constant(b.size(), m), Constant(b.size(), n));
        from = RangeStart(Greater(fields[0], fields[1]));
    }
    const bool byNumber = form == 0;
    const Column condition = Greater(x, fields[1]);
    const int function = pick(15);
    // ALL, ANY and SUMBARS over a number of bars are other forms: these take a series.
    if (byNumber && function >= 8 && function <= 10) {
        W = X + "/" + X + "*" + N;
        w = Masked(x, n);
    }
    switch (function) {
        case 0: return {"X:SUM(" + X + "," + W + ");", byNumber ? Sum(x, n) : SumBy(x, w, from)};
        case 1:
            return {"X:COUNT(" + X + ">OPEN," + W + ");", byNumber ? Count(condition, n) : CountBy(condition, w, from)};
        case 2: return {"X:HHV(" + X + "," + W + ");", ExtremeBy(x, w, true)};
        case 3: return {"X:LLV(" + X + "," + W + ");", ExtremeBy(x, w, false)};
        case 4: return {"X:MA(" + X + "," + W + ");", byNumber ? OracleMa(x, n) : MaBy(x, w)};
        case 5: return {"X:REF(" + X + "," + W + ");", byNumber ? Ref(x, n) : RefBy(x, w)};
        case 8: return {"X:ALL(" + X + ">OPEN," + W + ");", AllAnyBy(condition, w, true, from)};
        case 9: return {"X:ANY(" + X + ">OPEN," + W + ");", AllAnyBy(condition, w, false, from)};
        case 10: {
            Column target(w.size());
            for (size_t i = 0; i < w.size(); ++i)
                if (w[i]) target[i] = *w[i] * 10;
            return {"X:SUMBARS(" + X + ",(" + W + ")*10);", SumBarsBy(x, target)};
        }
        case 11: return {"X:HHVBARS(" + X + "," + std::to_string(n - 1) + ");", ExtremeBars(x, n - 1, true)};
        case 12: return {"X:STD(" + X + "," + std::to_string(n + 1) + ");", Deviation(x, static_cast<size_t>(n + 1), false)};
        case 13: {
            const size_t back = static_cast<size_t>(n) * 7 % 5;  // 0 to 4, at or past A too
            return {"X:LAST(" + X + ">OPEN," + N + "," + std::to_string(back) + ");",
                    LastAll(condition, static_cast<size_t>(n), back)};
        }
        case 14: return {"X:BARSSINCE(" + X + ">OPEN," + N + ");", BarsSince(condition, static_cast<size_t>(n))};
        case 6: {
            const int step = 1 + pick(30), limit = step + pick(300);
            const bool turns = pick(4) == 0;
            return {std::string(turns ? "X:SARTURN(" : "X:SAR(") + std::to_string(step) + "," + std::to_string(limit) +
                        ",C,HIGH,LOW);",
                    Sar(&fields[0], fields[2], fields[3], 0, step, limit, turns)};
        }
        default: {
            const int step = 1 + pick(5), limit = step + pick(30);
            const bool turns = pick(4) == 0;
            return {std::string(turns ? "X:SARTURN(" : "X:SAR(") + N + "," + std::to_string(step) + "," +
                        std::to_string(limit) + ",HIGH,LOW);",
                    Sar(nullptr, fields[2], fields[3], static_cast<size_t>(n), step, limit, turns)};
        }
    }
}

}  // namespace

TEST(FormulaOracle, FormulasOverSeriesWithMissingItems) {
    for (const Series& series : AllSeries()) {
        formula_test::ChartTable table(series.bars);
        for (const Row& row : Rows()) {
            SCOPED_TRACE(std::string(series.name) + ": " + row.formula);
            formula_test::FormulaRun run(&table.table, row.formula);
            if (series.bars.empty()) {
                // Nothing to compile against: refused, or run to no bar beyond a number's one slot.
                if (run.object != nullptr) run.Execute();
                for (int k = 0; k < run.data.nOutputs; ++k) {
                    const formula::BaseLineDefine* line = run.Line(k);
                    if (line != nullptr) {
                        EXPECT_LE(line->nEnd, 0);
                    }
                }
                continue;
            }
            ASSERT_NE(run.object, nullptr) << run.error;
            run.Execute();
            ASSERT_GE(run.data.nOutputs, 1);
            const formula::BaseLineDefine* line = run.Line(run.data.nOutputs - 1);
            ASSERT_NE(line, nullptr);
            const Column want = row.expected(series.bars);
            ASSERT_EQ(want.size(), series.bars.size());
            ExpectShown(*line, want);
        }
    }
}

TEST(FormulaOracle, RandomFormulasOverRandomBarsWithGaps) {
    std::mt19937 random(20240108);
    for (int set = 0; set < 30; ++set) {
        const std::vector<Bar> bars = RandomGappedBars(random, 20 + set * 2, set % 2 == 0 ? 0.05 : 0.15);
        formula_test::ChartTable table(bars);
        for (int k = 0; k < 12; ++k) {
            const Generated g = RandomFormula(random, bars);
            SCOPED_TRACE("bar set " + std::to_string(set) + ": " + g.formula);
            formula_test::FormulaRun run(&table.table, g.formula.c_str());
            ASSERT_NE(run.object, nullptr) << run.error;
            run.Execute();
            ASSERT_EQ(run.data.nOutputs, 1);
            const formula::BaseLineDefine* line = run.Line(0);
            ASSERT_NE(line, nullptr);
            ExpectShown(*line, g.want);
        }
    }
}

// A bar without a low: both stop lines show nothing there and, on the next bar, the stop the
// same bars give without the empty row.
TEST(FormulaOracle, StopAfterABarWithoutLowLandsOnTheNextBar) {
    std::vector<Bar> bars = formula_test::MakeBars(8);
    for (size_t i = 0; i < bars.size(); ++i) {
        bars[i].open = 9.9 + 0.1 * static_cast<double>(i);
        bars[i].close = bars[i].open + 0.08;
        bars[i].high = bars[i].close + 0.05;
        bars[i].low = bars[i].open - 0.05;
    }
    std::vector<Bar> without = bars;
    without.erase(without.begin() + 4);
    bars[4].low = kNaN;  // 2024-01-08
    const char* formula = "A:SAR(2,20,C,HIGH,LOW);B:SAR(3,2,20,HIGH,LOW);";
    formula_test::ChartTable gapped(bars), removed(without);
    formula_test::FormulaRun run(&gapped.table, formula), plain(&removed.table, formula);
    ASSERT_NE(run.object, nullptr) << run.error;
    ASSERT_NE(plain.object, nullptr) << plain.error;
    run.Execute();
    plain.Execute();
    for (int line = 0; line < 2; ++line) {
        SCOPED_TRACE(line == 0 ? "SAR(2,20,C,HIGH,LOW)" : "SAR(3,2,20,HIGH,LOW)");
        EXPECT_FALSE(Shown(*run.Line(line), 4).has_value());
        for (int i = line == 0 ? 1 : 3; i < 7; ++i) {
            const Value want = Shown(*plain.Line(line), i), got = Shown(*run.Line(line), i < 4 ? i : i + 1);
            ASSERT_TRUE(want.has_value()) << "bar " << i;
            ASSERT_TRUE(got.has_value()) << "bar " << i;
            EXPECT_NEAR(*got, *want, 1e-12) << "bar " << i;
        }
    }
}

// A bar whose window is missing (the close is, and the window is made from it): no sum, low or
// count there, and the 3-bar results again on the next bar.
TEST(FormulaOracle, MissingWindowGivesNoResultAtItsBar) {
    std::vector<Bar> bars = formula_test::MakeBars(7);
    bars[5].close = kNaN;  // 2024-01-09
    formula_test::ChartTable table(bars);
    formula_test::FormulaRun run(&table.table, "N:C/C*3;S:SUM(C,N);L3:LLV(LOW,N);K:COUNT(C>0,N);");
    ASSERT_NE(run.object, nullptr) << run.error;
    run.Execute();
    ASSERT_EQ(run.data.nOutputs, 4);
    for (int line = 1; line < 4; ++line) EXPECT_FALSE(Shown(*run.Line(line), 5).has_value()) << line;
    EXPECT_NEAR(Shown(*run.Line(1), 6).value_or(-1), bars[4].close + bars[6].close, 1e-9);
    EXPECT_NEAR(Shown(*run.Line(2), 6).value_or(-1), std::min({bars[4].low, bars[5].low, bars[6].low}), 1e-9);
    EXPECT_EQ(Shown(*run.Line(3), 6).value_or(-1), 2);
}

// Periods, steps and windows a function does not take show nothing on any bar, however they are
// written: a negative EMA period or SMA weight, negative SAR steps, a window that is a missing
// constant (0/0, LN(-1)).
TEST(FormulaOracle, ParametersOutsideTheirValuesShowNothing) {
    formula_test::ChartTable table(formula_test::MakeBars(40));
    for (const char* formula : {"X:EMA(C,-3);", "X:SMA(C,5,-1);", "X:SAR(10,-2,-20,HIGH,LOW);", "X:SAR(-2,20,C,HIGH,LOW);",
                                "X:SUM(C,0/0);", "X:HHV(HIGH,LN(-1));", "X:COUNT(C>OPEN,0/0);", "X:MA(C,0/0);",
                                "X:REF(C,LN(-1));", "X:LAST(C>OPEN,0/0,1);"}) {
        SCOPED_TRACE(formula);
        formula_test::FormulaRun run(&table.table, formula);
        ASSERT_NE(run.object, nullptr) << run.error;
        run.Execute();
        ASSERT_EQ(run.data.nOutputs, 1);
        const formula::BaseLineDefine* line = run.Line(0);
        ASSERT_NE(line, nullptr);
        for (int i = 0; i < 40; ++i) EXPECT_FALSE(Shown(*line, i).has_value()) << "bar " << i << ": " << *Shown(*line, i);
    }
}

// COUNT of a crossing over N bars: the crossings among the last N bars, 0 for a window without
// one, from N bars after the first crossing on; the same through a variable.
TEST(FormulaOracle, CountOfCrossingsIsZeroForAWindowWithoutOne) {
    const std::vector<Bar> bars = formula_test::MakeBars(40);
    const Column fast = OracleMa(Close(bars), 3), slow = OracleMa(Close(bars), 6);
    std::vector<size_t> crossings;
    for (size_t i = 1; i < bars.size(); ++i)
        if (fast[i] && slow[i] && fast[i - 1] && slow[i - 1] && *fast[i] > *slow[i] && *fast[i - 1] < *slow[i - 1])
            crossings.push_back(i);
    ASSERT_GE(crossings.size(), 2u);
    constexpr size_t kWindow = 5;
    Column want(bars.size());
    for (size_t i = crossings.front() + kWindow; i < bars.size(); ++i)
        want[i] = static_cast<double>(std::count_if(crossings.begin(), crossings.end(),
                                                    [&](size_t at) { return at <= i && at + kWindow > i; }));
    ASSERT_NE(std::find(want.begin(), want.end(), Value(0.0)), want.end()) << "no window without a crossing";
    formula_test::ChartTable table(bars);
    for (const char* formula :
         {"X:COUNT(CROSS(MA(C,3),MA(C,6)),5);", "K:=CROSS(MA(C,3),MA(C,6));X:COUNT(K,5);"}) {
        SCOPED_TRACE(formula);
        formula_test::FormulaRun run(&table.table, formula);
        ASSERT_NE(run.object, nullptr) << run.error;
        run.Execute();
        ASSERT_EQ(run.data.nOutputs, 1);
        ExpectShown(*run.Line(0), want);
    }
}
