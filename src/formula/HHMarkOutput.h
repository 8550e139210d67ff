#pragma once

#include <cstdint>

#include "formula/HHExpressionsKey.h"

namespace formula {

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

// Where the chart drew a mark (x, y, width, height), written back by its drawer for hover tips.
struct MarkHitRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// Items and layouts of the drawing outputs. Item arrays and texts are new[]'d and owned by the
// record that points to them; the single AbsRel, LastFlag and title-data objects are new'd.
struct tagMarkStickLineDefine {
    int32_t nIndex;
    double dPrice1;
    double dPrice2;
    float fWidth;  // tenths of the item spacing
};
using tagMark3DStickLineDefine = tagMarkStickLineDefine;
struct tagMarkPolyStickLineDefine {
    int32_t nIndex;
    double dPrice1;
    double dPrice2;
    float fWidth;
    int32_t nSeg;  // colour blocks; -1 a gradient
};
struct MarkStickLineDefine {
    int32_t nCount;
    int32_t nEmpty;
    int64_t crColor;
    tagMarkStickLineDefine* pItems;
};
struct Mark3DStickLineDefine {
    int32_t nCount;
    int64_t crColor1;
    int64_t crColor2;
    tagMark3DStickLineDefine* pItems;
};
struct MarkPolyStickLine {
    int32_t nCount;
    int64_t crColor1;
    int64_t crColor2;
    tagMarkPolyStickLineDefine* pItems;
};
struct tagMarkVertLine {
    int32_t nIndex;
    int64_t crLine;
};
struct MarkVertLineDefine {
    int32_t nCount;
    tagMarkVertLine* pItems;
};
struct tagMarkHoriLine {
    int32_t nBegin;
    int32_t nEnd;
    double dPrice;
    int64_t crLine;
};
struct MarkHoriLineDefine {
    int32_t nCount;
    int32_t nNoLocate;
    tagMarkHoriLine* pItems;
};
struct tagMarkText {
    int32_t nIndex;
    int32_t nOffset;
    double dPrice;
    int64_t crColor;
    int64_t crBack;  // -1: none given
    char* pText;
    int8_t cAlign, cFlags, cFont, cFontSize;
};
struct MarkTextDefine {
    int32_t nCount;
    tagMarkText* pItems;
};
struct tagMarkText_AbsRel {
    int32_t nX;
    int32_t nY;
    int32_t nOffset;
    int64_t crColor;
    int64_t crBack;
    char* pText;
    int8_t cAlign, cFlags, cFont, cFontSize;
};
struct MarkTextAbsRelDefine {
    int32_t nCount;
    tagMarkText_AbsRel* pItem;
};
struct tagMarkMark {
    int32_t nIndex;
    double dPrice;
    int64_t crColor;
    int64_t crBack;
    int16_t nIcon;
    int16_t nOffset;
    char* pText;
    char* pTip;
    int8_t cAlign, cFlags, cFont, cFontSize;
    int32_t nTipSound;
    MarkHitRect rcHit = {};
};
struct MarkMarkDefine {
    int32_t nCount;
    tagMarkMark* pItems;
};
struct tagMarkLastFlag {
    int32_t nIndex;
    double dValue;
    int64_t crColor;
    int64_t crBack;
    int16_t nOffset;
    int16_t nDec;
    char* pText;
    int8_t cFlag, cFont, cFontSize;
};
struct MarkLastFlagDefine {
    tagMarkLastFlag* pFlag;
};
struct tagMarkIcon {
    int32_t nIndex;
    double dPrice;
    int16_t nIcon;
    int16_t nOffset;
    int64_t crColor;
    int8_t cAlign;
};
struct MarkIconDefine {
    int32_t nCount;
    tagMarkIcon* pItems;
};
struct tagMarkLine {
    int32_t nBegin;
    int32_t nEnd;
    double dBegin;
    double dEnd;
    int64_t crLine;
};
struct MarkLineDefine {
    int32_t nCount;
    tagMarkLine* pItems;
};
struct tagMarkNumber {
    int32_t nIndex;
    double dPrice;
    double dNumber;
};
struct MarkNumberDefine {
    int32_t nCount;
    tagMarkNumber* pItems;
    int64_t crColor;
    int64_t crBack;
    int32_t nOffset;
    int8_t cAlign, cFlags, cFont, cFontSize;
};
struct tagMarkDateTime {
    int32_t nIndex;
    double dPrice;
    double dNumber;
    int64_t nDateTime;
};
struct MarkDateTimeDefine {
    int32_t nCount;
    tagMarkDateTime* pItems;
    int64_t crColor;
    int64_t crBack;
    int32_t nOffset;
    int8_t cAlign, cFlags, cFont, cFontSize;
    char chFormat[48];
};
struct tagMarkPartLine {
    int32_t nBegin;
    int32_t nEnd;
    double* pValues;  // nEnd - nBegin + 1
    int64_t crLine;
};
struct MarkPartLineDefine {
    int32_t nCount;
    tagMarkPartLine* pItems;
};
struct tagMarkPolyLine {
    int32_t nPoints;
    int64_t crLine;
    int32_t* pIndexes;
    double* pValues;
};
struct MarkPolyLineDefine {
    int32_t nCount;
    tagMarkPolyLine* pItems;
};
struct tagMarkFillData {
    int64_t crFill;  // 0: not filled
    int64_t crBack;
    double dPrice1;
    double dPrice2;
};
struct MarkFillDefine {
    int32_t nBegin;
    int32_t nEnd;
    tagMarkFillData* pItems;  // one per item of the axis and its extend items
};
struct KLineDefine {
    int32_t nBegin;
    int32_t nEnd;
    int32_t nBodyWidth;
    int64_t crShine;
    int64_t crShade;
    double* pOpen;
    double* pHigh;
    double* pLow;
    double* pClose;
};
struct MarkDrawRectDefine {
    int32_t nBegin;
    int32_t nEnd;
    double dHigh;
    double dLow;
    int64_t crFill;
    int64_t crBorder;
};
struct MarkDrawRectRefDefine {
    double dLeft, dTop, dRight, dBottom;
    int64_t crFill;
    int64_t crBorder;
};
struct tagMarkSDB {
    int32_t nIndex;
    int64_t crColor;
    double dPrice;
    int16_t nOffset;
    int16_t nIcon;
    int16_t nWidth;
    int16_t nHeight;
    int8_t cAlign;
    char* pSql;
    MarkHitRect rcHit = {};
};
struct MarkSDBDefine {
    int32_t nCount;
    tagMarkSDB* pItems;
};
struct tagTitleData {
    int32_t nCount;
    int32_t nDec;
    char* pMarks;
    double* pValues;
    int64_t* pIntValues;
    char** pTexts;
};
struct TitleDefine {
    char* pName;
    char* pText;
    char* pText2;
    int64_t crColor;
    int64_t crText;
    int8_t cKind;  // 0 values, 1 integers, 2 fixed text, 3 texts
    int8_t cFlag;
    int32_t nCount;
    tagTitleData* pData;
};
struct StatDefine {
    char* pName;
    char* pText;
    int64_t crColor;
    int8_t cKind, cShow, cDec, cColumn, cFixed, cFlag;
    double dValue;
    int64_t nValue;
    char* pValue;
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

// The per-type layouts, by output type.
union OutputDefine {
    BaseLineDefine BaseLine;
    MarkStickLineDefine StickLine;
    Mark3DStickLineDefine StickLine3D;
    MarkPolyStickLine PolyStickLine;
    MarkVertLineDefine VertLine;
    MarkHoriLineDefine HoriLine;
    MarkTextDefine Text;
    MarkTextAbsRelDefine TextAbsRel;
    MarkMarkDefine Mark;
    MarkLastFlagDefine LastFlag;
    MarkIconDefine Icon;
    MarkLineDefine Line;
    MarkNumberDefine Number;
    MarkDateTimeDefine DateTime;
    MarkPartLineDefine PartLine;
    MarkPolyLineDefine PolyLine;
    MarkFillDefine Fill;
    KLineDefine KLine;
    MarkDrawRectDefine DrawRect;
    MarkDrawRectRefDefine DrawRectRef;
    MarkSDBDefine SDB;
    TitleDefine Title;
    StatDefine Stat;
    ExtDrawDataDefine ExtDraw;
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

}  // namespace formula
