// Formulas compiled from text and run over small chart tables, against values worked out here
// from what each formula means, item by item, with plain loops: a missing item (a NaN cell, DRAWNULL,
// a division by zero) has no value and stays missing; a window sums or averages the valid items in
// it. The table is formulas x series: prices, prices with missing opens and closes, every close
// missing, one bar and no bar.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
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

// Bars whose opens or closes are NaN at the given positions.
std::vector<Bar> WithMissing(std::vector<Bar> bars, std::vector<int> closes, std::vector<int> opens) {
    for (int i : closes) bars[static_cast<size_t>(i)].close = kNaN;
    for (int i : opens) bars[static_cast<size_t>(i)].open = kNaN;
    return bars;
}

std::vector<Series> AllSeries() {
    const std::vector<Bar> prices = formula_test::MakeBars(40);
    std::vector<int> every(40);
    for (int i = 0; i < 40; ++i) every[static_cast<size_t>(i)] = i;
    return {
        {"prices", prices},
        {"gaps", WithMissing(prices, {0, 7, 8, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 39}, {3, 12, 33})},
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
    for (const Bar& x : b) c.push_back(x.high);
    return c;
}
Column Low(const std::vector<Bar>& b) {
    Column c;
    for (const Bar& x : b) c.push_back(x.low);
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
Column Ma(const Column& x, int n) {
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
        {"X:MA(C,5);", [](auto& b) { return Ma(Close(b), 5); }},
        {"X:MA(C,3)-MA(C,6);",
         [](auto& b) {
             return Map(Ma(Close(b), 3), Ma(Close(b), 6), [](double f, double s) { return Value(f - s); });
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
Value Shown(const BaseLineDefine& line, int i) {
    if (i < line.nBegin || i > line.nEnd) return {};
    const double v = line.pValues[i];
    return v == kInvalidValue || std::isnan(v) ? Value{} : Value{v};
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
                    const BaseLineDefine* line = run.Line(k);
                    if (line != nullptr) {
                        EXPECT_LE(line->nEnd, 0);
                    }
                }
                continue;
            }
            ASSERT_NE(run.object, nullptr) << run.error;
            run.Execute();
            ASSERT_GE(run.data.nOutputs, 1);
            const BaseLineDefine* line = run.Line(run.data.nOutputs - 1);
            ASSERT_NE(line, nullptr);
            const Column want = row.expected(series.bars);
            ASSERT_EQ(want.size(), series.bars.size());
            for (int i = 0; i < static_cast<int>(want.size()); ++i) {
                const Value got = Shown(*line, i);
                const Value& w = want[static_cast<size_t>(i)];
                ASSERT_EQ(got.has_value(), w.has_value())
                    << "bar " << i << ": got " << (got ? *got : 0) << ", want " << (w ? *w : 0);
                if (w) {
                    EXPECT_NEAR(*got, *w, 1e-9 * std::max(1.0, std::fabs(*w))) << "bar " << i;
                }
            }
        }
    }
}
