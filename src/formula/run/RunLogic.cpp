// Logic functions: window conditions, range tests, crossings, the conditional value.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "formula/run/RunFamilies.h"

namespace formula {

namespace formula_run {
namespace {

// Turns conditions over bars into series of 1 and 0, and picks a value or a text by a condition.
// EvalLogicFunction is the way in: it checks the parameters, tests the argument kinds for the id,
// then answers on the spot or calls a routine that works out a range, stores it in c.result and
// writes the items. An answer that is one number goes to *out with 23 returned; otherwise the
// return is 0. Several routines write only the 1s and leave the other items as they came, so what
// the result holds beforehand matters.
constexpr int32_t kNot = HHKeyId(0x80000600u);
constexpr int32_t kAny = HHKeyId(0x80000601u);
constexpr int32_t kAll = HHKeyId(0x80000602u);
constexpr int32_t kLast = HHKeyId(0x80000603u);
constexpr int32_t kRange = HHKeyId(0x80000604u);
constexpr int32_t kBetween = HHKeyId(0x80000605u);
constexpr int32_t kCross = HHKeyId(0x80000606u);
constexpr int32_t kLongCross = HHKeyId(0x80000607u);
constexpr int32_t kIff = HHKeyId(0x80000608u);
constexpr int32_t kIsLastBar = HHKeyId(0x80000613u);

// An argument that is a series or a real: its value at i.
struct OperandRunLogic {
    // Null for a scalar argument: v then stands at every position and Valid is true whatever v
    // holds. The series is borrowed from the call, not owned.
    const HHExpressions_Data* s;
    double v;
    double operator[](int64_t i) const { return s != nullptr ? Item(*s, i) : v; }
    bool Valid(int64_t i) const { return s == nullptr || IsValid(Item(*s, i)); }
};

OperandRunLogic OperandOf(const FamilyCall& c, int i) {
    return {c.IsSeries(i) ? c.series[i] : nullptr, c.scalars[i]};
}

// From the largest begin of the series to the first position where all are valid, up to the
// largest end; the largest begin when there is none.
Range CommonValid(std::initializer_list<OperandRunLogic> operands) {
    // Scalars don't narrow the range; with no series among the operands it stays at INT32_MIN and
    // the scan below never runs.
    Range r{INT32_MIN, INT32_MIN};
    for (const OperandRunLogic& o : operands) {
        if (o.s == nullptr) continue;
        r.begin = std::max(r.begin, o.s->nBegin);
        // The largest end, not the smallest: a shorter series may have no value at later
        // positions, so validity at the first position says nothing about the rest, and RangeTest
        // and Cross test each item again.
        r.end = std::max(r.end, o.s->nEnd);
    }
    for (int i = std::max(r.begin, 0); i <= r.end; ++i) {
        bool all = true;
        for (const OperandRunLogic& o : operands) all = all && o.Valid(i);
        if (all) {
            r.begin = i;
            break;
        }
    }
    return r;
}

// No logic routine clips to the statistics interval.
Range XRange(const FamilyCall& c) {
    return SeriesRange(*c.series[0], nullptr);
}

void Not(const FamilyCall& c) {
    Range r = XRange(c);
    if (!r.Usable()) return;
    Store(c.result, r);
    // Only an exact 0 gives 1; an item such as 0.5 or -2 counts as true and gives 0.
    for (int i = r.begin; i <= r.end; ++i) c.result->pdData[i] = c.series[0]->pdData[i] == 0 ? 1 : 0;
}

// ALL (every) and ANY (some) over windows.
void Window(const FamilyCall& c, bool every) {
    // Both forms look for the item that settles the window: a non-true one for ALL, a true one for
    // ANY. That is what TrueValid(...) != every tests.
    const HHExpressions_Data& x = *c.series[0];
    const double* xs = x.pdData;
    double* item = c.result->pdData;
    const int last = Items(x) - 1;
    Range r{};
    if (c.IsSeries(1)) {
        r = Prepared(c.result);
        if (every) r.Take(x);
        r.Intersect(*c.series[1]);
        r.end = std::min(r.end, last);
        r.AdvanceToValid(x, r.end);
    } else {
        r = XRange(c);
    }
    if (!r.Usable()) return;
    Store(c.result, r);
    if (c.IsSeries(1)) {
        const HHExpressions_Data& w = *c.series[1];
        bool flag = every;
        // flag and scanned live across bars: a width below 1 means everything from the start of x,
        // and each item is read once however many bars ask for it.
        int scanned = std::max(x.nBegin, 0);
        for (int i = r.begin; i <= r.end; ++i) {
            const auto window = WindowAt(w, i);
            if (!window) continue;  // a missing window holds no condition
            const int width = ToInt32(*window);
            if (width < 1) {
                // Stops for good once a settling item is met. ALL over 1, 1, 0, 1 gives 1, 1, 0,
                // 0.
                for (; flag == every && scanned <= i; ++scanned) {
                    if (TrueValid(xs[scanned]) != every) flag = !every;
                }
                item[i] = flag ? 1 : 0;
            } else {
                bool found = false;
                // Width 3 at bar 5 reads bars 5, 4 and 3. Near the start the window is cut at
                // x.nBegin and judged by the items it has. The 64-bit sum keeps i - width from
                // overflowing.
                for (int64_t k = i; k >= x.nBegin && k > int64_t{i} - width && !found; --k)
                    found = TrueValid(xs[k]) != every;
                item[i] = found != every ? 1 : 0;
            }
        }
        return;
    }
    const int N = c.Int(1), first = std::max(x.nBegin, 0);
    if (N < 1) {
        if (every) {
            // ALL without a window length ends at the first item that is not true; nothing is
            // written from there on.
            for (int i = first; i <= last && TrueValid(xs[i]); ++i) item[i] = 1;
        } else {
            // From the first true item on; a missing one is not true.
            int j = first;
            while (j <= last && !TrueValid(xs[j])) ++j;
            for (; j <= last; ++j) item[j] = 1;
        }
        return;
    }
    int count = 0, k = first;
    // The first N items fill the window. ANY may answer while it is still filling, ALL only when N
    // items are in; with fewer than N items count can't reach N and ALL writes nothing.
    for (int taken = 0; taken < N && k <= last; ++taken, ++k) {
        count += TrueValid(xs[k]);
        if (!every && count != 0) item[k] = 1;
    }
    if (every && count == N) item[k - 1] = 1;
    for (; k <= last; ++k) {
        // The window slides by adding the new item and taking off the one N back. With N = 3 and
        // 1, 1, 0, 1, 1, 1 the counts at bars 2 to 5 are 2, 2, 2, 3, so ALL marks bar 5 only.
        count += TrueValid(xs[k]) - TrueValid(xs[k - N]);
        if (every) {
            if (count == N) item[k] = 1;
        } else {
            item[k] = count != 0 ? 1 : 0;
        }
    }
}

// LAST(X,A,B) marks, from b on, each position whose last A items (itself included) are all true;
// with B = 0, b also when the A items before it are. B only moves where the running count starts,
// before b: the B positions it takes off there lie before X starts, where the invalid value counts
// as not 0, so they cancel. A missing item of X holds no condition, as for ALL.
void Last(const FamilyCall& c) {
    const HHExpressions_Data& x = *c.series[0];
    const int A = c.Int(1), B = c.Int(2), last = Items(x) - 1;
    // The sum is done in 64 bits and clamped, since A may be as large as an int holds.
    Range r{static_cast<int>(std::clamp<int64_t>(int64_t{A} + x.nBegin, INT32_MIN, INT32_MAX)), x.nEnd};
    r.AdvanceToValid(x, last);
    const int b = r.begin;
    if (b >= 0 && x.nEnd >= 0 && B < A && A > 0 && B >= 0 && b <= last) {
        auto trueAt = [&](int64_t j) { return j >= 0 && TrueValid(At(x, j)) ? 1 : 0; };
        int64_t count = 0;
        // Primes count with the A items before b, so that the loop below can add item j and drop
        // item j - A from its first step. With A = 3 and b = 3 it counts items 0 to 2, and the
        // first window tested is 1 to 3.
        for (int64_t j = int64_t{b} - A; j < b; ++j) count += trueAt(j);
        if (B == 0 && count == A) Put(c.result, b, 1);
        for (int64_t j = b; j <= last; ++j) {
            count += trueAt(j) - trueAt(j - A);
            if (count == A) Put(c.result, j, 1);
        }
    }
    // Stored even when A and B fail the test above; the range is then set with no position marked.
    Store(c.result, r);
}

void RangeTest(const FamilyCall& c, bool either) {
    const OperandRunLogic a = OperandOf(c, 0), b = OperandOf(c, 1), u = OperandOf(c, 2);
    Range r = CommonValid({a, b, u});
    if (!r.Usable()) return;
    r.end = std::min(r.end, c.result->nSize - 1);
    for (int i = r.begin; i <= r.end; ++i) {
        if (!a.Valid(i) || !b.Valid(i) || !u.Valid(i)) continue;
        const double v = a[i], low = b[i], high = u[i];
        // Both comparisons are strict, so a value equal to a bound is outside. With `either` the
        // bounds may come in either order: 5 against 10 and 1 passes by the second test.
        if ((low < v && v < high) || (either && high < v && v < low)) c.result->pdData[i] = 1;
    }
    Store(c.result, r);
}

// A passes above B at i.
void Cross(const FamilyCall& c, bool longCross) {
    const OperandRunLogic a = OperandOf(c, 0), b = OperandOf(c, 1);
    Range r = CommonValid({a, b});
    if (!r.Usable()) return;
    r.end = std::min(r.end, c.result->nSize - 1);
    const int f = r.begin;
    double* item = c.result->pdData;
    auto above = [&](int64_t i) { return a[i] > b[i]; };
    if (!longCross) {
        // A begin at the int limit (hostile object code) has no item after it.
        const int next = f < INT32_MAX ? f + 1 : f;
        for (int i = next; i <= r.end; ++i) {
            // The bar before must be strictly below: A = 1, 2, 4 against B = 2, 2, 2 gives no
            // crossing, as bar 1 is level.
            if (a.Valid(i) && b.Valid(i) && above(i) && a[i - 1] < b[i - 1]) item[i] = 1;
        }
        Store(c.result, Range{next, r.end});
        return;
    }
    const int N = c.Int(2);
    if (N <= 0) {
        Store(c.result, r);
        return;
    }
    // The first N positions have too few bars before them to show N bars without A above B.
    r.begin = static_cast<int>(std::min<int64_t>(int64_t{f} + N, INT32_MAX));
    Store(c.result, r);
    for (int64_t i = r.begin; i <= r.end;) {
        if (!(a.Valid(i) && b.Valid(i) && above(i))) {
            ++i;
            continue;
        }
        if (a[i - 1] < b[i - 1]) {
            item[i] = 1;
            // Bar i - 1 was tested as strictly below; the older bars back to i - N need only not
            // be above, so level ones pass.
            for (int64_t k = i - 2; k >= i - N && k >= 0; --k) {
                if (above(k)) {
                    item[i] = 0;
                    break;
                }
            }
        }
        // A was above B at i, marked or not, and a later crossing needs N bars before it without
        // that. With N = 3 and i = 10, bars 11 to 13 still have bar 10 in their look-back, so 14
        // is the next candidate.
        i += int64_t{N} + 1;
    }
}

// The copy is made with new[] and handed to the result's text slots, so it must be released with
// delete[]; n + 1 takes the terminator along.
char* CopyTextRunLogic(const char* text) {
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Three forms by argument kind: two texts give a text result, three scalars one number in *out,
// and the rest a series. texts is indexed by argument position, so 1 is the text for true and 2
// the one for false.
int Iff(const FamilyCall& c, const char (*texts)[kTextSlotSize], double* out) {
    HHExpressions_Data* result = c.result;
    const signed char* k = c.kinds;
    if (k[1] == 2 && k[2] == 2) {
        if (c.IsSeries(0)) {
            Range r = XRange(c);
            const HHExpressions_Data& x = *c.series[0];
            result->New(result->nSize, 2, 0);
            if (r.Usable()) {
                for (int i = r.begin; i <= r.end; ++i) {
                    // The slot's old text is released before the pointer is replaced, otherwise it
                    // would leak.
                    delete[] result->ppchText[i];
                    result->ppchText[i] = CopyTextRunLogic(texts[x.pdData[i] != 0 ? 1 : 2]);
                }
            }
            Store(result, r);
        } else if (k[0] == 0) {
            // Any non-zero condition picks the first text, as in every other form.
            result->New(1, 3, 0);
            result->ppchText[0] = CopyTextRunLogic(texts[c.scalars[0] != 0 ? 1 : 2]);
        }
        return 0;
    }
    const bool okA = c.IsSeries(1) || k[1] == 0, okB = c.IsSeries(2) || k[2] == 0;
    if (!okA || !okB) return 0;
    const OperandRunLogic a = OperandOf(c, 1), b = OperandOf(c, 2);
    if (k[0] == 0 && k[1] == 0 && k[2] == 0) {
        *out = c.scalars[0] != 0 ? c.scalars[1] : c.scalars[2];
        return 23;
    }
    double* item = result->pdData;
    if (c.IsSeries(0)) {
        const OperandRunLogic x = OperandOf(c, 0);
        Range r = CommonValid({x, a, b});
        if (!r.Usable()) return 0;
        r.end = std::min(r.end, result->nSize - 1);
        // A condition without a result picks neither branch.
        for (int i = r.begin; i <= r.end; ++i)
            item[i] = !IsValid(x[i]) ? kInvalidValue : x[i] != 0 ? a[i] : b[i];
        Store(result, r);
        return 0;
    }
    if (k[0] != 0) return 0;
    const bool yes = c.scalars[0] != 0;
    // The range comes from both branches, the unpicked one too: its begin can delay the stored
    // begin.
    Range r = CommonValid({a, b});
    if (!r.Usable()) return 0;
    r.end = std::min(r.end, result->nSize - 1);
    const OperandRunLogic& picked = yes ? a : b;
    if (picked.s != nullptr) {
        // Copies from item 0, ahead of the stored begin, while a scalar branch fills only from
        // r.begin.
        for (int i = 0; i <= r.end; ++i) item[i] = At(*picked.s, i);
    } else {
        for (int i = r.begin; i <= r.end; ++i) item[i] = picked.v;
    }
    Store(result, r);
    return 0;
}

}  // namespace

int EvalLogicFunction(const FamilyCall& c, const char (*texts)[kTextSlotSize], double* out) {
    if (c.result->pdData == nullptr) return 0;
    if (!ParametersInRange(c)) {
        NoResult(c.result);
        return 0;
    }
    const bool x = c.IsSeries(0);
    switch (c.id) {
        case kNot:
            if (x) {
                Not(c);
            } else if (c.IsScalar(0)) {
                *out = c.scalars[0] == 0 ? 1 : 0;
                return 23;
            }
            return 0;
        case kAny:
        case kAll:
            if (x && (c.IsScalar(1) || c.IsSeries(1))) Window(c, c.id == kAll);
            // With a scalar window ALL writes only its 1s, with a series window both 1 and 0; the
            // mark goes with the first form alone.
            c.result->cFalseInvalid = c.id == kAll && c.IsScalar(1);
            return 0;
        case kLast:
            if (x && c.IsScalar(1) && c.IsScalar(2)) Last(c);
            c.result->cFalseInvalid = 1;
            return 0;
        case kRange:
        case kBetween: {
            const bool b = c.IsSeries(1) || c.IsScalar(1), u = c.IsSeries(2) || c.IsScalar(2);
            // RANGE with a scalar 0 as its third argument is not tested, and the result stays as
            // it came.
            if (x && b && u && !(c.id == kRange && c.IsScalar(2) && c.scalars[2] == 0)) {
                RangeTest(c, c.id == kBetween);
                c.result->cFalseInvalid = 1;
            } else if (c.id == kBetween && c.IsScalar(0) && c.IsScalar(1) && c.IsScalar(2)) {
                Range r = Prepared(c.result);
                // For three scalars the bounds count as inside and must come in order: 5 within 5
                // and 9 gives 1. The one answer fills the whole prepared range.
                const double v = c.scalars[1] <= c.scalars[0] && c.scalars[0] <= c.scalars[2] ? 1 : 0;
                if (r.Usable()) std::fill(c.result->pdData + r.begin, c.result->pdData + r.end + 1, v);
            }
            return 0;
        }
        case kCross:
        case kLongCross: {
            const bool a = x || c.IsScalar(0), b = c.IsSeries(1) || (x && c.IsScalar(1));
            const bool n = c.id == kCross || c.IsScalar(2);
            // At least one side must be a series; two scalars have no bars to cross on.
            if (a && b && n && (x || c.IsSeries(1))) Cross(c, c.id == kLongCross);
            c.result->cFalseInvalid = 1;
            return 0;
        }
        case kIff:
            return Iff(c, texts, out);
        case kIsLastBar:
            if (x) {
                const HHExpressions_Data& s = *c.series[0];
                Store(c.result, Range{s.nBegin, s.nEnd});
                Put(c.result, s.nEnd, 1);
                c.result->cFalseInvalid = 1;
            }
            return 0;
        default:
            return 0;
    }
}

}  // namespace formula_run

}  // namespace formula
