/*
 * Storage for one data series of the formula engine, where the array in use depends on the series
 * type. New sizes the arrays, assignment copies them, Set moves them, and clear gives them back;
 * m_nCapacity tells all of these how many slots the present array has. Value arrays come from
 * malloc through a small per-thread pool, so ReleaseValues can pass one to a caller that frees it
 * with free(). Integer and text arrays use new[] and never enter the pool.
 */
#include "formula/HHExpressions_Data.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <utility>
#include <vector>

#include "formula/Operators.h"

namespace formula {

namespace {

constexpr size_t kPooledSlots = 4096;  // smaller arrays go straight back to malloc
constexpr size_t kPoolArrays = 8;

// Whatever is still pooled is freed when its thread ends. An array given back on another thread
// joins that thread's pool.
struct ValuePool {
    std::vector<std::pair<double*, size_t>> arrays;
    ~ValuePool() {
        for (auto& [values, slots] : arrays) std::free(values);
    }
};

ValuePool& Pool() {
    thread_local ValuePool pool;
    return pool;
}

char* DuplicateData(const char* text) {
    if (text == nullptr) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

// Contents are undefined, since a pooled array still holds old values and a new one is raw malloc
// memory. Picking the smallest fit keeps the big arrays for big requests: with 5000 and 9000 slots
// pooled, a request for 4500 takes the 5000.
double* TakeValueArray(size_t slots) {
    ValuePool& pool = Pool();
    if (slots >= kPooledSlots) {
        // The smallest array that is large enough.
        size_t best = pool.arrays.size();
        for (size_t i = 0; i < pool.arrays.size(); ++i) {
            if (pool.arrays[i].second >= slots && (best == pool.arrays.size() || pool.arrays[i].second < pool.arrays[best].second))
                best = i;
        }
        if (best < pool.arrays.size()) {
            double* values = pool.arrays[best].first;
            pool.arrays.erase(pool.arrays.begin() + static_cast<std::ptrdiff_t>(best));
            return values;
        }
    }
    return static_cast<double*>(std::malloc(std::max<size_t>(slots, 1) * sizeof(double)));
}

void GiveValueArray(double* values) {
    if (values == nullptr) return;
    // The pool stores no requested size, so the slot count comes from the allocator and may exceed
    // what was asked for.
    size_t slots = malloc_usable_size(values) / sizeof(double);
    ValuePool& pool = Pool();
    if (slots < kPooledSlots) {
        std::free(values);
        return;
    }
    if (pool.arrays.size() >= kPoolArrays) {
        // A full pool drops its oldest array, the one at the front, to make room for the newcomer.
        std::free(pool.arrays.front().first);
        pool.arrays.erase(pool.arrays.begin());
    }
    pool.arrays.emplace_back(values, slots);
}

HHExpressions_Data::~HHExpressions_Data() {
    clear();
}

void HHExpressions_Data::New(int count, int type, int extra, bool fill) {
    if (count < 0) count = 0;
    if (extra < 0) extra = 0;
    // For New(100, 0, 5), nSize is 105, nEnd is 99 and the value array gets 107 slots. The last
    // two are spare and are not counted in m_nCapacity. A count of 0 gives nEnd -1, an empty
    // range.
    int size = count + extra;
    bool present = (type == 0 && pdData != nullptr) || (type == 1 && piData != nullptr) ||
                   ((type == 2 || type == 3) && ppchText != nullptr);
    if (type != cType || !present || m_nCapacity < size) {
        clear();
        if (type == 0) {
            pdData = TakeValueArray(static_cast<size_t>(size) + 2);
            m_nCapacity = size;
        } else if (type == 1) {
            piData = new int64_t[static_cast<size_t>(size) > 0 ? static_cast<size_t>(size) : 1];
            m_nCapacity = size;
        } else if (type == 2 || type == 3) {
            ppchText = new char*[static_cast<size_t>(size) + 1]();
            m_nCapacity = size;
        }
    } else if (type == 2 || type == 3) {
        // Texts beyond the new size would be forgotten by clear(); free them now.
        for (int i = size; i < nSize && i < m_nCapacity; ++i) {
            delete[] ppchText[i];
            ppchText[i] = nullptr;
        }
    }
    cState = 0;
    cNoNaN = 0;
    cFalseInvalid = 0;
    cType = static_cast<char>(type);
    nResv = 0;
    nBegin = 0;
    nEnd = count - 1;
    nSize = size;
    if (type == 0) {
        if (fill) std::fill(pdData, pdData + size + 2, kInvalidValue);
    } else if (type == 1) {
        for (int i = 0; i < size; ++i) piData[i] = -1;
    }
}

void HHExpressions_Data::clear() {
    delete[] piData;
    GiveValueArray(pdData);
    if (ppchText != nullptr) {
        // Runs over the capacity rather than nSize, so m_nCapacity must match the text array's
        // real length.
        for (int i = 0; i < m_nCapacity; ++i) delete[] ppchText[i];
    }
    delete[] ppchText;
    delete[] pchText;
    delete[] pchText2;
    piData = nullptr;
    pdData = nullptr;
    ppchText = nullptr;
    pchText = nullptr;
    pchText2 = nullptr;
    m_nCapacity = 0;
    cNoNaN = 0;
}

void HHExpressions_Data::CopyFields(const HHExpressions_Data& other) {
    cState = other.cState;
    cType = other.cType;
    cDec = other.cDec;
    cFlag = other.cFlag;
    cNoNaN = 0;
    cFalseInvalid = other.cFalseInvalid;
    nResv = other.nResv;
    nSize = other.nSize;
    nBegin = other.nBegin;
    nEnd = other.nEnd;
}

HHExpressions_Data& HHExpressions_Data::operator=(const HHExpressions_Data& other) {
    if (this == &other) return *this;
    clear();
    CopyFields(other);
    size_t size = nSize > 0 ? static_cast<size_t>(nSize) : 0;
    // Only items up to nEnd are copied, never more than the slots present. With nEnd 99 and nSize
    // 105, 100 values are copied and slots 100 to 106 become 0.0, not the invalid value.
    int items = std::min(nEnd + 1, nSize);
    if (other.pdData != nullptr) {
        pdData = TakeValueArray(size + 2);
        const size_t copied = items > 0 ? static_cast<size_t>(items) : 0;
        if (copied > 0) std::memcpy(pdData, other.pdData, copied * sizeof(double));
        std::fill(pdData + copied, pdData + size + 2, 0.0);
    }
    if (other.piData != nullptr) {
        piData = new int64_t[size + 1]();
        if (items > 0) std::memcpy(piData, other.piData, static_cast<size_t>(items) * sizeof(int64_t));
    }
    if (other.ppchText != nullptr) {
        ppchText = new char*[size + 1]();
        for (size_t i = 0; i < size; ++i) ppchText[i] = DuplicateData(other.ppchText[i]);
    }
    pchText = DuplicateData(other.pchText);
    pchText2 = DuplicateData(other.pchText2);
    m_nCapacity = nSize;
    return *this;
}

// Moves without copying. This series' own arrays are freed first, and the source pointers must be
// nulled, or both destructors would free the same memory.
void HHExpressions_Data::Set(HHExpressions_Data& other) {
    if (this == &other) return;
    clear();
    CopyFields(other);
    piData = other.piData;
    pdData = other.pdData;
    ppchText = other.ppchText;
    pchText = other.pchText;
    pchText2 = other.pchText2;
    m_nCapacity = other.m_nCapacity;
    other.piData = nullptr;
    other.pdData = nullptr;
    other.ppchText = nullptr;
    other.pchText = nullptr;
    other.pchText2 = nullptr;
    other.m_nCapacity = 0;
    other.cFlag = 0;
    other.nBegin = 0;
    other.nEnd = 0;
}

double* HHExpressions_Data::ReleaseValues(int slots) {
    // The two spare slots count here: a capacity of 105 satisfies a request for up to 107.
    if (pdData == nullptr || slots > m_nCapacity + 2) return nullptr;
    double* values = pdData;
    pdData = nullptr;
    // Capacity must survive while a text array is present, because clear() needs it to free the
    // texts.
    if (piData == nullptr && ppchText == nullptr) m_nCapacity = 0;
    return values;
}

}  // namespace formula
