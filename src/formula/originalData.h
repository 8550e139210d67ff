#pragma once

#include <cstdint>

#include "connect/DBTableField.h"

namespace formula {

// The record a chart line shares with the formula engine, and the records it holds or points to.
// The layouts of the property records are copied byte for byte into compiled objects and parameter
// files, so their field widths must not change.

// The chart data table: what a query answer hands to the formulas. It copies names and counts and
// borrows the field descriptors, row records, flag bytes and column descriptors of the query's
// received table, which stay valid until that query's next answer; its holder frees none of them.
struct tableData {
    char* pchSql = nullptr;  // query text of a READSDB data set (owned by the set); null for a chart's table
    char chFixedKey[128] = {};
    char chDBName[64] = {};
    char chTBName[64] = {};
    char chTBNameParameters[128] = {};
    int32_t nTbRecordSize = 0;
    int32_t nTbDataSize = 0;
    int32_t nTbRows = 0;
    int32_t nTbTotalRows = 0;
    int32_t nFirstRow = 0;  // from 1
    int32_t nEndRow = 0;
    const connection::DBTableField* pTbField = nullptr;
    int32_t nTbFields = 0;
    const uint8_t* pTbData = nullptr;
    const uint8_t* pchFlags = nullptr;  // one per row and field
    const connection::DBTableDescript* pDescript = nullptr;
    int32_t nDescripts = 0;
};

// One READSDB data set.
struct formulaSDBSql {
    tableData table;
    char chName[32] = {};
    char chScaleX[32] = {};
    char chScaleXSync[32] = {};
};

// The x axis of a run: what each item stands for, where each input row goes and how far the axis
// extends beyond the data. Its arrays are owned and freed by ReleaseScaleXData.
struct scaleXData {
    int32_t nScaleType = 0;  // 0 item numbers, 1 values or integers, 2 dates and times, 3 texts
    int32_t nSDBType = 0;    // field type of the axis field
    int32_t nDateTimeCycle = 0;
    int32_t nDec = 0;
    int32_t nSize = 0;  // items including the extend items
    int32_t nBegin = 0;
    int32_t nEnd = 0;
    int32_t nTotalItems = 0;  // data items (DATACOUNT)
    int32_t nScaleXItems = 0;
    int32_t nExtendItems = 0;
    int64_t* piData = nullptr;  // times: milliseconds in the low 48 bits, marks in the high 16
    double* pdData = nullptr;
    char** ppchText = nullptr;  // nSize texts
    int32_t nScript = 0;
    int64_t* piSplit = nullptr;
    int32_t* pnSyncIndex = nullptr;
    int32_t nSyncIndexs = 0;
};

// A parameter value; the parameter's type says which member counts (1 real, 3 text, else integer).
// The text comes first so that empty braces clear all 32 bytes.
union analysis_ParamUnion {
    char s_code[32];
    int64_t l_param;
    double f_param;
};

// One INPUT parameter of a formula.
struct tagParameter {
    char szName[31] = {};
    char szRemark[31] = {};
    char szCmboText[79] = {};
    char cBoundLine = {};  // 1-based number of the output line that shows it, 0 none
    char cType = {};       // 0 integer, 1 real, 3 text
    char cDec = {};
    double dStep = {};
    analysis_ParamUnion value = {};
    analysis_ParamUnion minValue = {};
    analysis_ParamUnion maxValue = {};
};
static_assert(sizeof(tagParameter) == 248);

// One output line of a formula as the chart shows it.
struct tagLineProp {
    char szName[32] = {};
    char szCode[32] = {};  // title format
    char bShow = {};
    char cDec = {};  // -1: the value axis's decimals
    char lineWidth = {};
    char lineType = {};
    char lineMask = {};
    char cBoundParam = {};  // 1-based number of the parameter in the title, 0 none
    char szParamName[32] = {};
    char szFirstValue[32] = {};
    unsigned char nShift = {};
    int64_t lineColor = {};
    int32_t nFlags = {};
};
static_assert(sizeof(tagLineProp) == 152);

// A formula's property: names, parameters and output lines.
struct analysis_LineProperty {
    int32_t nIDLine = {};
    char id_Type = {};
    char draw_Type = {};
    char nMaxPrecision = {};
    int32_t cRange = {};
    char fastkey[14] = {};
    char cPriceSel = {};
    char cCyc = {};
    int32_t nMinCalcItems = {};
    char chID[32] = {};
    char chName[48] = {};
    char id_type[48] = {};
    char id_author[32] = {};
    char id_py[16] = {};
    char hlshowFlag = {};
    char caldataFlag = {};
    char n_Min0Flag = {};
    char n_IndexVolFlag = {};
    char chFlags = {};
    int32_t n_DefaultScale = {};
    int32_t n_Scales = {};
    float f_ScaleValue[2] = {};
    int32_t n_Params = {};
    tagParameter params[16] = {};
    int32_t n_Lines = {};
    tagLineProp lines[16] = {};
    char n_SignalParams = {};
    char signalFlag = {};
    char signalResv = {};
    char signalType[5] = {};
    tagParameter signalparams[8] = {};
    char chAuthorSay[128] = {};
    char* pHtmlFile = {};
    char* pRemark = {};
};

// Visible item range and the pane's rectangle.
struct chartGraphicRegion {
    int32_t nBegin = {};
    int32_t nEnd = {};
    int32_t nCursor = {};
    double dX = {};
    double dY = {};
    double dWidth = {};
    double dHeight = {};
};

// Value range of an axis; for the value axis the formula's top edge is kept in nEdgeY and its
// bottom edge in nEdgeX.
struct chartGraphicMaxMin {
    int32_t nFlags = {};  // 8 MAXPRECISION, 1 TOPALIGN, 2 BOTTOMALIGN
    int32_t nDec = {};
    double dMax = {};
    double dMin = {};
    int32_t nMaxIndex = {};
    int32_t nMinIndex = {};
    double dAllMax = {};
    double dAllMin = {};
    int32_t nAllMaxIndex = {};
    int32_t nAllMinIndex = {};
    int32_t nEdgeX = {};
    int32_t nEdgeY = {};
    int32_t nScaleWidth = {};
};

struct MapBox {
    double dLeft = {};
    double dTop = {};
    double dRight = {};
    double dBottom = {};
};

struct chartGraphicMapViewBox {
    double dZoomScale{}, dStartX{}, dStartY{}, dScreenLeft{}, dScreenTop{}, dScreenWidth{}, dScreenHeigh{};
    double dTop{}, dLeft{}, dScale{}, dX{}, dY{}, dWith{}, dHeight{};
    MapBox box = {};
};

// The floating title box of a chart.
struct chartTitleBox {
    char chTitle[64] = {};
    char chFontname[64] = {};
    int32_t nPosition = {};
    int32_t nShow = {};
    int32_t fontSize = {};
    int64_t foreground = {};
    int64_t background = {};
    int64_t borderColor = {};
    int64_t width = {};
    int64_t height = {};
};
static_assert(sizeof(chartTitleBox) == 184);

// The interval statistics box of a chart.
struct chartGraphicStatBox {
    char chBegin[32] = {};
    char chEnd[32] = {};
    char chCount[32] = {};
    int64_t foreground = {};
    int64_t background = {};
    int64_t borderColor = {};
    int64_t markBoderColor = {};
    int64_t markFillColor = {};
    int32_t width = {};
    int32_t height = {};
};
static_assert(sizeof(chartGraphicStatBox) == 144);

// One output record of a run; its layouts by type belong to the interpreter.
struct tagMarkOutput;

// The run record of one chart series. Zero-initialised; the chart owns it and keeps it between
// compiles and runs.
struct originalData {
    int32_t nDrawFlag = {};
    int32_t nIDLine = {};
    analysis_LineProperty Prop = {};
    tagParameter Paramete[16] = {};
    char bDrawFlag[16] = {};
    int32_t nScaleXExtendItems = {};
    int32_t nScaleXRightMargin = {};
    char chScaleXFieldname[64] = {};
    char chScaleXNorm[64] = {};
    char chScaleXOrderByField[64] = {};
    char chScaleXSplit[64] = {};
    char chScaleXDescending = {};
    char chScaleXZooming = {};
    char chScaleXMoving = {};
    tableData* pSdbData = {};  // not owned
    chartGraphicRegion chartRgn = {};
    int32_t nStatBeginIndex = {};
    int32_t nStatEndIndex = {};
    void* pParam = {};
    int32_t nCalcMaxMinFlag = {};
    bool bCalcMapViewBoxFlag = {};
    int32_t nChartLeftEdge = {};
    int32_t nChartRightEdge = {};
    int32_t nChartTopEdge = {};
    int32_t nChartBottomEdge = {};
    int32_t nChartBox = {};
    int32_t nChartGraphSeparator = {};
    int32_t nChartGraphTimeRange = {};
    int32_t nChartTitleFontSize = {};
    char bChartTitle = {};
    char chChartTitleFont[63] = {};
    chartTitleBox TitleBox = {};
    char chScaleSetXYSwitching = {};
    char chScaleSetLeft = {};
    char chScaleSetRight = {};
    char chScaleSetTop = {};
    char chScaleSetBottom = {};
    int16_t nScaleSetWidth = {};
    int16_t nScaleSetHeigth = {};
    char chScaleXFont[64] = {};
    int32_t nScaleXFontSize = {};
    char chScaleYFont[64] = {};
    int32_t nScaleYFontSize = {};
    chartGraphicMaxMin ScaleXMaxMin = {};
    chartGraphicMaxMin ScaleYMaxMin = {};
    chartGraphicMapViewBox ScaleMapViewBox = {};
    chartGraphicStatBox* pScaleStatBox = {};  // not owned; may be null
    double dFixedValue = {};
    double dMidValue = {};
    bool bMidValue = {};
    scaleXData* pScaleX = {};  // not owned
    int32_t nSDBSqlItems = {};
    formulaSDBSql* pSDBSql = {};  // owned: READSDB data sets
    int32_t nMarkBackground = {};
    char chBackgroundFile[64] = {};
    int64_t crBackground1 = {};
    int64_t crBackground2 = {};
    int32_t nOutputs = {};
    tagMarkOutput* pOutputs = {};  // owned: the outputs of the last run
};

// Whether a name is a data name of the formula's input: a column or descriptor of the input
// table, "Key", or set.field of a READSDB data set. The record returned is only valid until
// the next lookup; callers use only whether it is null.
const connection::DBTableField* FindDataField(const char* name, const originalData* input);

}  // namespace formula
