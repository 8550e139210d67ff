#pragma once

#include <cstdint>

#include "formula/HHExpressionsKey.h"

struct originalData;

// Type 0: one output line.
struct BaseLineDefine {
    int32_t nLine;  // the formula's output line, from 0
    int32_t nDec;
    int32_t nBegin;
    int32_t nEnd;
    double dFirstValue;  // the invalid value when none was given
    double* pValues;     // items 0 to nEnd; owned (malloc)
};

// Types 51 to 59: a graphic plug-in's record.
struct ExtDrawDataDefine {
    int32_t nLegend;
    int64_t lResv1;
    int64_t lResv2;
    void* pData;  // the plug-in's, handed to Release
    HHExtensionReleaseFunc Release;
    HHExtensionFunc CalcMaxMin;
    HHExtensionFunc pResv;
};

// The per-type layouts; drawing functions add theirs.
union OutputDefine {
    BaseLineDefine BaseLine;
    ExtDrawDataDefine ExtDraw;
    uint8_t raw[256];
};

// One output record of a run, zero but for its type when appended.
struct tagMarkOutput {
    int32_t nType;
    int32_t nMaxIndex;
    int32_t nMinIndex;
    double dMax;
    double dMin;
    OutputDefine Data;
};

constexpr int32_t kOutputBaseLine = 0;

// Appends a record of the type to the run's records (16 at a time) and returns it; the pointer is
// valid until the next append.
tagMarkOutput* AddMarkOutput(originalData* run, int32_t type);
// The line-attribute word: colour | type << 32 | extend << 38 | width << 52.
int64_t markColor(int64_t colour, int32_t type, int32_t width, int32_t extend);
