// The periods, windows and steps of the function families, and the values each takes: a value
// outside them gives no result, where it would otherwise grow a number from nonsense (a negative
// EMA period divides by zero, a negative SMA weight or SAR step feeds back more than it takes) or
// take the whole history for a window that is missing.

#include <cstdint>

#include "formula/run/RunFamilies.h"

namespace formula {

namespace formula_run {
namespace {

// What a scalar argument must be besides a number (missing and NaN never are).
enum class Takes : uint8_t {
    kNone,         // not a parameter checked here
    kAny,          // any number: the function's own steps give every value a meaning
    kNotNegative,  // 0 or more
    kPositive,     // 1 or more (after truncation to an integer)
};

struct Parameters {
    uint32_t id;
    Takes takes[3];
};

constexpr Takes kA = Takes::kAny, kN = Takes::kNotNegative, kP = Takes::kPositive, k_ = Takes::kNone;

// Values the functions' own steps already answer with no result (MA(X,0), SMA with M >= N, LAST with
// B >= A, BARSSINCE with N <= 0) or give a meaning (SUM(X,0) the whole history, REFX(X,0) a step of
// 1, FILTER(X,-1) as 1, DMA's negative weight holding the last value) stay theirs.
constexpr Parameters kTable[] = {
    {0x80000500u, {k_, kA, k_}},  // MARKUP(X,N)
    {0x80000501u, {k_, kA, k_}},  // MARKUP2(X,N,X2)
    {0x80000502u, {k_, k_, kA}},  // SWING(VAR1,VAR2,N)
    {0x80000510u, {k_, kA, k_}},  // MA(X,N)
    {0x80000511u, {k_, kN, kN}},  // SMA(X,N,M)
    {0x80000512u, {k_, kA, k_}},  // SUM(X,N)
    {0x80000513u, {k_, kA, k_}},  // WMA(X,N)
    {0x80000514u, {k_, kA, k_}},  // DMA(X,A)
    {0x80000515u, {k_, kP, k_}},  // EMA(X,N)
    {0x80000516u, {k_, kA, kA}},  // TMA(X,N,M)
    {0x80000517u, {k_, kN, k_}},  // REF(X,N)
    {0x80000518u, {k_, kA, k_}},  // REF2(X,N,X2)
    {0x80000519u, {k_, kA, k_}},  // REFX(X,N)
    {0x80000520u, {k_, kN, k_}},  // BACKSET(X,N)
    {0x80000521u, {k_, kA, k_}},  // COUNT(X,N)
    {0x80000522u, {k_, kA, k_}},  // FILTER(X,N)
    {0x80000523u, {k_, kA, k_}},  // HHV(X,N)
    {0x80000524u, {k_, kA, k_}},  // HOD(X,N)
    {0x80000525u, {k_, kA, k_}},  // LOD(X,N)
    {0x80000526u, {k_, kA, k_}},  // FILTERX(X,N)
    {0x80000530u, {k_, kA, k_}},  // LLV(X,N)
    {0x80000531u, {k_, kA, k_}},  // HHVBARS(X,N)
    {0x80000532u, {k_, kA, k_}},  // LLVBARS(X,N)
    {0x80000535u, {k_, kA, k_}},  // SUMBARS(X,A)
    {0x80000538u, {k_, kA, k_}},  // BARSSINCE(X,N)
    {0x80000601u, {k_, kA, k_}},  // ANY(X,N)
    {0x80000602u, {k_, kA, k_}},  // ALL(X,N)
    {0x80000603u, {k_, kA, kA}},  // LAST(X,A,B)
    {0x80000607u, {k_, k_, kA}},  // LONGCROSS(A,B,N)
    {0x80000a05u, {kN, kN, kN}},  // SARTURN(S,M,...) and SARTURN(N,S,M,...)
    {0x80000a07u, {kN, kN, kN}},  // SAR(S,M,...) and SAR(N,S,M,...)
    {0x80000a08u, {k_, kN, k_}},  // ZIG(X,N)
    {0x80000a0au, {k_, kN, kA}},  // PEAK(X,N,M)
    {0x80000a0bu, {k_, kN, kA}},  // PEAKBARS(X,N,M)
    {0x80000a0cu, {k_, kN, kA}},  // TROUGH(X,N,M)
    {0x80000a0du, {k_, kN, kA}},  // TROUGHBARS(X,N,M)
};

bool Fits(double v, Takes takes) {
    if (takes == Takes::kNone) return true;
    if (!IsValid(v)) return false;
    switch (takes) {
        case Takes::kNotNegative: return v >= 0;
        case Takes::kPositive: return ToInt32(v) >= 1;
        default: return true;
    }
}

}  // namespace

bool ParametersInRange(const FamilyCall& c) {
    const uint32_t id = static_cast<uint32_t>(c.id);
    for (const Parameters& p : kTable) {
        if (p.id != id) continue;
        for (int i = 0; i < 3; ++i)
            if (c.kinds[i] == 0 && !Fits(c.scalars[i], p.takes[i])) return false;
        return true;
    }
    return true;
}

void NoResult(HHExpressions_Data* result) {
    if (result == nullptr || result->pdData == nullptr) return;
    const int slots = result->nSize + 2;
    for (int i = 0; i < slots; ++i) result->pdData[i] = kInvalidValue;
}

std::optional<double> WindowAt(const HHExpressions_Data& w, int64_t i) {
    const double v = At(w, i);
    if (!IsValid(v)) return std::nullopt;
    return v;
}

}  // namespace formula_run

}  // namespace formula
