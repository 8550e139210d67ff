// Math functions: over a series item by item, over scalars to one scalar.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "formula/run/RunFamilies.h"

namespace formula {

namespace formula_run {
namespace {

// Computes arithmetic functions of one or two arguments and random numbers. EvalMathFunction sorts
// a call by id and argument kinds: with a series argument, UnarySeries or BinarySeries works out
// the range, stores it and fills c.result item by item through Unary or Binary, and 0 is returned.
// Scalars alone mostly give one number in *out, with 23 returned. An item whose input has no value
// gets the invalid value, so the functions proper see only valid inputs there.
constexpr int32_t kMax = HHKeyId(0x80000700u);
constexpr int32_t kMin = HHKeyId(0x80000701u);
constexpr int32_t kMod = HHKeyId(0x80000706u);
constexpr int32_t kPow = HHKeyId(0x80000721u);
constexpr int32_t kRand = HHKeyId(0x80000726u);

// A remainder with the sign of the dividend; none for a zero divisor.
double Remainder(int64_t a, int64_t b) {
    // Takes the sign of a: -7 and 3 give -1.
    if (b == 0) return kInvalidValue;
    // Answered apart because INT64_MIN % -1 overflows, which is undefined; the remainder by -1 is
    // 0 for every a.
    if (b == -1) return 0;
    return static_cast<double>(a % b);
}

// Inputs outside a function's domain aren't caught here: the square root or logarithm of a
// negative number comes back as NaN.
double Unary(uint32_t id, double x) {
    switch (id) {
        case 0x80000702u:
            return std::fabs(x);
        case 0x80000703u:
            return std::ceil(x);
        case 0x80000704u:
            return std::floor(x);
        case 0x80000705u:
            return std::trunc(x);
        // Halves go away from zero.
        case 0x80000707u:
            return std::round(x);
        case 0x80000708u:
            // The fraction keeps the sign of x: -2.75 gives -0.75.
            return x - std::trunc(x);
        case 0x80000710u:
            return std::sin(x);
        case 0x80000711u:
            return std::cos(x);
        case 0x80000712u:
            return std::tan(x);
        case 0x80000713u:
            return std::asin(x);
        case 0x80000714u:
            return std::acos(x);
        case 0x80000715u:
            return std::atan(x);
        case 0x80000720u:
            return std::sqrt(x);
        case 0x80000722u:
            return std::exp(x);
        case 0x80000723u:
            return std::log(x);
        case 0x80000724u:
            return std::log10(x);
        case 0x80000725u:
            return x > 0 ? 1 : x < 0 ? -1 : 0;
        case 0x80000727u:
            return -x;
        default:
            return kInvalidValue;
    }
}

// The ids Unary answers, with the two-argument and random ids cut out of the spans. Keep the two
// in step: an id missing here never reaches Unary, and one missing there gives the invalid value.
bool IsUnary(uint32_t id) {
    return (id >= 0x80000702u && id <= 0x80000708u && id != 0x80000706u) ||
           (id >= 0x80000710u && id <= 0x80000715u) ||
           (id >= 0x80000720u && id <= 0x80000727u && id != 0x80000721u && id != 0x80000726u);
}

// MAX, MIN, MOD, POW of a and b; `scalarA` / `scalarB` say which came as a scalar.
double Binary(int32_t id, double a, double b, bool scalarA, bool scalarB) {
    switch (id) {
        case kMax:
            return a > b ? a : b;
        case kMin:
            return a < b ? a : b;
        case kPow:
            return std::pow(a, b);
        default:
            // What is left is MOD, so callers must pass no other id. Both sides are cut to whole
            // numbers first: 7.9 and 3 give 1, and a divisor of 0.5 becomes 0 and gives no value.
            // A scalar saturates at 32 bits, so 3000000000 counts as 2147483647, while a series
            // item keeps 64.
            return Remainder(scalarA ? ToInt32(a) : ToInt64(a), scalarB ? ToInt32(b) : ToInt64(b));
    }
}

void UnarySeries(const FamilyCall& c, uint32_t id) {
    const HHExpressions_Data& x = *c.series[0];
    const Range r = SeriesRange(x, nullptr);
    if (!r.Usable()) return;
    Store(c.result, r);
    for (int i = r.begin; i <= r.end; ++i) {
        const double v = x.pdData[i];
        c.result->pdData[i] = IsValid(v) ? Unary(id, v) : kInvalidValue;
    }
}

void BinarySeries(const FamilyCall& c) {
    const bool sa = c.IsSeries(0), sb = c.IsSeries(1);
    const HHExpressions_Data& lead = sa ? *c.series[0] : *c.series[1];
    Range r{};
    // MAX of two series starts from the prepared range and keeps what both share. The other cases
    // take the range of the leading series alone.
    if (sa && sb && c.id == kMax) {
        r = Prepared(c.result);
        r.Intersect(*c.series[0]);
        r.Intersect(*c.series[1]);
    } else {
        r.Take(lead);
    }
    r.end = std::min(r.end, Items(lead) - 1);
    auto a = [&](int i) { return sa ? Item(*c.series[0], i) : c.scalars[0]; };
    auto b = [&](int i) { return sb ? Item(*c.series[1], i) : c.scalars[1]; };
    // Moves the begin to the first position where both sides have a value; with none, the begin
    // stays and the items below become invalid.
    for (int i = std::max(r.begin, 0); i <= r.end; ++i) {
        if (IsValid(a(i)) && IsValid(b(i))) {
            r.begin = i;
            break;
        }
    }
    if (!r.Usable()) return;
    Store(c.result, r);
    for (int i = r.begin; i <= r.end; ++i) {
        const double u = a(i), v = b(i);
        c.result->pdData[i] = IsValid(u) && IsValid(v) ? Binary(c.id, u, v, !sa, !sb) : kInvalidValue;
    }
}

}  // namespace

int EvalMathFunction(const FamilyCall& c, double* out) {
    if (c.result->pdData == nullptr) return 0;
    const uint32_t id = static_cast<uint32_t>(c.id);
    if (IsUnary(id)) {
        if (c.IsSeries(0)) {
            UnarySeries(c, id);
            return 0;
        }
        // A scalar gives a scalar, the integer parts (CEILING, FLOOR, INTPART, FRACPART) included.
        *out = IsValid(c.scalars[0]) ? Unary(id, c.scalars[0]) : kInvalidValue;
        return 23;
    }
    if (c.id == kMax || c.id == kMin || c.id == kMod || c.id == kPow) {
        const bool sa = c.IsSeries(0), sb = c.IsSeries(1);
        // At least one side is a series and the other a series or a scalar; what fails this goes
        // on to the scalar forms.
        if ((sa && (sb || c.IsScalar(1))) || (sb && c.IsScalar(0))) {
            BinarySeries(c);
            return 0;
        }
        if (c.id == kPow) {
            Range r = Prepared(c.result);
            // POW of two scalars is the exception among the scalar forms: the power fills the
            // prepared range and 0 is returned.
            if (r.Usable())
                std::fill(c.result->pdData + r.begin, c.result->pdData + r.end + 1,
                          std::pow(c.scalars[0], c.scalars[1]));
            return 0;
        }
        *out = Binary(c.id, c.scalars[0], c.scalars[1], true, true);
        return 23;
    }
    if (c.id == kRand) {
        if (c.kinds[0] == 1) {
            // The seed is cut to a whole number and its low 32 bits are used, so -1 seeds with
            // 4294967295. Seeding on each call makes the same argument start the same sequence;
            // the generator's state is shared by the whole process.
            std::srand(static_cast<unsigned>(static_cast<uint32_t>(ToInt64(c.scalars[0]))));
            Range r = Prepared(c.result);
            // One seed, then a new draw for each bar, so a bar's number depends on how many bars
            // come before it in the range.
            for (int i = std::max(r.begin, 0); i <= r.end; ++i) c.result->pdData[i] = std::rand();
            return 0;
        }
        std::srand(static_cast<unsigned>(static_cast<uint32_t>(ToInt64(c.scalars[0]))));
        *out = std::rand();
        return 23;
    }
    return 0;
}

}  // namespace formula_run

}  // namespace formula
