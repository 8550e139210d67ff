#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formula/HHExpressionsLine.h"
#include "formula/HHExpressions_ErrInfo.h"
#include "formula/HHExpressions_Output.h"
#include "formula/HHExpressions_Variable.h"
#include "formula/originalData.h"

namespace formula {

// The interpreter's saved run state; defined by the interpreter.
struct HHExpRunSaveData;

// Head of the property section of a compiled object.
struct HHExpressionPropSaveHead {
    int32_t nHeadSize = 20;
    char draw_Type = 0;
    char nMaxPrecision = 0;
    char cRange = 0;
    char cCyc = 0;
    int32_t nMinCalcItems = 0;
    int32_t nLines = 0;
    int32_t nParams = 0;
};

// The engine state of one compile or run. An engine lives for one operation; what it built stays
// in it until it is reset or destroyed.
class CHHExpressionsEngine {
  public:
    CHHExpressionsEngine();
    CHHExpressionsEngine(const CHHExpressionsEngine&) = delete;
    CHHExpressionsEngine& operator=(const CHHExpressionsEngine&) = delete;
    ~CHHExpressionsEngine();

    int32_t m_nObjectLen = 0;
    std::unique_ptr<uint8_t[]> m_pObjectCode;  // the compiled object
    HHExpressions_ErrInfo m_ErrInfo;
    int32_t m_nOutputID[48];
    int32_t m_nMaxCalcItems = 0;
    int32_t m_nMaxReadItems = -1;
    int64_t m_lDateStart = -1;
    int64_t m_lDateEnd = -1;
    char m_bReadKFlag = 0;
    char m_bExitFlag = 0;
    char m_bBreakFlag = 0;
    char m_bGetStockTypeFlag = 0;
    int32_t m_nResv = 0;
    int32_t m_nExpLines = 0;
    std::unique_ptr<HHExpressionsLine[]> m_pExpLine;
    analysis_LineProperty* m_pPropExp = nullptr;
    tagLineProp* m_pLines = nullptr;
    tagParameter* m_pParams = nullptr;
    // Chart settings the run restores from an object.
    int32_t m_nScaleXRightMargin = 0;
    int32_t m_nTopEdge = 0;
    int32_t m_nBottomEdge = 0;
    int32_t m_nScaleYFlags = 0;
    char m_chScaleXZooming = 0;
    char m_chScaleXMoving = 0;
    chartGraphicStatBox m_StatBox = {};
    int32_t m_nChartTopEdge = 0;
    int32_t m_nChartLeftEdge = 0;
    int32_t m_nChartRightEdge = 0;
    int32_t m_nChartBottomEdge = 0;
    int32_t m_nChartBox = 0;
    int32_t m_nChartGraphSeparator = 0;
    int32_t m_nChartGraphTimeRange = 0;
    bool m_bChartTitle = false;
    char m_chChartTitleFont[63] = {};
    int32_t m_nChartTitleFontSize = 0;
    chartTitleBox m_TitleBox = {};
    char m_chScaleSetXYSwitching = 0;
    char m_chScaleSetLeft = 0;
    char m_chScaleSetRight = 0;
    char m_chScaleSetTop = 0;
    char m_chScaleSetBottom = 0;
    int16_t m_nScaleSetWidth = 0;
    int16_t m_nScaleSetHeigth = 0;
    char m_chScaleXFont[64] = {};
    char m_chScaleYFont[64] = {};
    int32_t m_nScaleXFontSize = 0;
    int32_t m_nScaleYFontSize = 0;
    HHExpressionPropSaveHead m_PropHead;
    int32_t m_nVars = 0;
    std::unique_ptr<HHExpressions_Variable[]> m_pVar;
    int32_t m_nOutputCount = 0;
    int32_t m_nOutputs = 0;
    std::unique_ptr<HHExpressions_Output[]> m_pOutput;
    originalData* m_pOrgData = nullptr;  // not owned
    int32_t m_nOrgDataLists = 0;
    int32_t m_nSaveSize = 0;
    int32_t m_nSaves = 0;
    HHExpRunSaveData* m_pSave = nullptr;
    // While the branch of an IF whose condition is a series runs: the items where the branch is
    // taken (1) or not (0); stores and outputs of the branch change only those items.
    const HHExpressions_Data* m_pBranchMask = nullptr;
    // The data names a run has read, each read once per run and shared by the nodes that name it.
    std::vector<std::pair<std::string, std::unique_ptr<HHExpressions_Data>>> m_NameSeries;
    // The call numbers that call-result nodes of the running lines read (sorted): only their
    // results are kept for others.
    std::vector<int32_t> m_ReadCalls;
    // By variable: 1 when the running lines may read its series after its own statement (a name
    // that reads it, another statement that stores into it, or a line's first value); an output
    // line copies what it shows into its variable only then.
    std::vector<char> m_VariableRead;
};

// Releases the statement lines, the variables and the data names a run read.
void ReleaseEngineLines(CHHExpressionsEngine* engine);
// Releases what a previous compile or run left in the engine.
void ResetEngine(CHHExpressionsEngine* engine);
const uint8_t* GetObjectCode(const CHHExpressionsEngine* engine, int32_t* length);
HHExpressions_ErrInfo* EngineErrInfo(CHHExpressionsEngine* engine);
// Releases the texts, trees and argument records of the lines; the lines themselves stay.
void FreeExpressionLines(HHExpressionsLine* lines, int count);

// Release of the run products held in originalData. Output records and query texts come from the
// system allocator (malloc), x-axis arrays from new[].
void ReleaseMarkOutputs(originalData* data);
void ResetOutputs(originalData* data);
void ReleaseScaleXData(scaleXData* scaleX);
void ReleaseQuerySlots(originalData* data);
void ResetOriginalData(originalData* data);
void AllocSeriesIfEmpty(HHExpressions_Data* series, int count, int extra);

using RunSaveReleaser = void (*)(HHExpRunSaveData* save);
void SetRunSaveReleaser(RunSaveReleaser releaser);

}  // namespace formula
