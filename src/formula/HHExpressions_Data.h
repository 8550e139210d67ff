#pragma once

#include <cstddef>
#include <cstdint>

namespace formula {

// Large value arrays (malloc'd) are kept for reuse after they are freed, so that runs over long
// histories do not fault in fresh memory for every series they make. The pool is per thread
// and holds a few arrays at most.
double* TakeValueArray(size_t slots);
// Frees the array, or keeps it for the next TakeValueArray; null is ignored.
void GiveValueArray(double* values);

// One data series of the formula engine: values, 64-bit integers or texts, indexed by the items of
// the run's x axis. Items from nBegin to nEnd (inclusive) may hold results; a value item holding the
// invalid value has none.
class HHExpressions_Data {
  public:
    HHExpressions_Data() = default;
    HHExpressions_Data(const HHExpressions_Data&) = delete;
    ~HHExpressions_Data();

    // Deep copy: items 0 to nEnd of each array, later slots 0; every text duplicated. nInvalid stays.
    HHExpressions_Data& operator=(const HHExpressions_Data& other);

    // Room for count items of a type plus extra slots: 0 values (all invalid), 1 integers (all -1),
    // 2 and 3 texts (null; a reused text array keeps its texts). Arrays of the same type that are
    // large enough are reused.
    void New(int count, int type, int extra) { New(count, type, extra, true); }
    // As New; without `fill` the value slots are left as they are, for a caller that writes
    // every one of them itself.
    void New(int count, int type, int extra, bool fill);
    // Takes over the other series' arrays and fields (but nInvalid), leaving it without arrays.
    void Set(HHExpressions_Data& other);
    // Frees the arrays and the owned texts; counts, indexes and flags stay.
    void clear();
    static void clear(HHExpressions_Data* series) {
        if (series != nullptr) series->clear();
    }

    char cState = 0;  // 1 on a call result whose every series argument came from the input data
    char cType = 0;   // 0 values, 1 integers, 2 and 3 texts
    char cDec = 0;    // decimals for display
    char cFlag = 0;
    // 1 when no item is a NaN (whoever wrote them left the invalid value instead), so that an
    // output need not look for one; New, clear and copies reset it, as later writes may bring one.
    char cNoNaN = 0;
    // 1 on a condition that leaves its false items at the invalid value instead of 0 (CROSS, LAST
    // and the other logic routines that write only their 1s): in its range such an item is a "no",
    // not a missing bar. New resets it; copies keep it.
    char cFalseInvalid = 0;
    int32_t nResv = 0;  // the field type of a series read from a table
    int32_t nSize = 0;  // item slots: items plus extra slots
    int32_t nInvalid = 0;  // -1: the whole series is invalid
    int32_t nBegin = 0;
    int32_t nEnd = 0;
    int64_t* piData = nullptr;
    double* pdData = nullptr;  // malloc'd, so that an output record can take it over
    char** ppchText = nullptr;  // nSize owned texts (null: none)
    char* pchText = nullptr;
    char* pchText2 = nullptr;

    // Hands the value array to the caller (who frees it with free()) when it has room for
    // `slots` values; null otherwise. The series is left without values.
    double* ReleaseValues(int slots);

  private:
    // Every field but the arrays, the owned texts, nInvalid and the NaN mark.
    void CopyFields(const HHExpressions_Data& other);

    int32_t m_nCapacity = 0;  // slots of the present array
};

}  // namespace formula
