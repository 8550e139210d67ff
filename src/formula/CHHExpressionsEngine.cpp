/*
 * Releases what a compile or run leaves behind: the engine's lines, variables and object code, and
 * the output records, query texts and axis arrays held outside it. ResetEngine is the widest
 * release of an engine and also what its destructor runs; it goes through ReleaseEngineLines and
 * ReleaseMarkOutputs. Pointers and their counts are cleared together, so a repeated release finds
 * nothing to free. AddMarkOutput is the building side, and its array must come from malloc or
 * calloc because ReleaseMarkOutputs hands it to free.
 */
#include "formula/CHHExpressionsEngine.h"

#include <cstdlib>
#include <cstring>

#include "formula/HHExpressionsKey.h"
#include "formula/HHMarkOutput.h"
#include "formula/OutputAttributes.h"

namespace formula {

namespace {

// One hook for the whole process; a later SetRunSaveReleaser call replaces it. The engine sees the
// run state only as a declared type, so it cannot delete that state itself.
RunSaveReleaser g_runSaveReleaser = nullptr;

}  // namespace

void SetRunSaveReleaser(RunSaveReleaser releaser) {
    g_runSaveReleaser = releaser;
}

CHHExpressionsEngine::CHHExpressionsEngine() {
    InitExpressionsKeys();
    // The array has no initializer in the class, so its entries would be indeterminate without
    // this loop.
    for (int32_t& id : m_nOutputID) id = -1;
}

CHHExpressionsEngine::~CHHExpressionsEngine() {
    // m_pOrgData is not owned, yet the reset may release the records in it, so while m_pOutput is
    // set that object must outlive the engine.
    ResetEngine(this);
}

void FreeExpressionLines(HHExpressionsLine* lines, int count) {
    for (int i = 0; lines != nullptr && i < count; ++i) {
        HHExpressionsLine& line = lines[i];
        line.pszText.reset();
        if (line.pRoot) {
            // The nested lines hang on the root node, so they have to be emptied before pRoot is
            // reset. The recursion follows statements nested to any depth.
            FreeExpressionLines(line.pRoot->pFirstLines.get(), line.pRoot->nFirstLines);
            FreeExpressionLines(line.pRoot->pSecondLines.get(), line.pRoot->nSecondLines);
            line.pRoot.reset();
        }
        line.Args.clear();
    }
}

void ReleaseEngineLines(CHHExpressionsEngine* engine) {
    if (engine == nullptr) return;
    // FreeExpressionLines needs the count, so m_nExpLines is cleared only afterwards.
    if (engine->m_pExpLine) FreeExpressionLines(engine->m_pExpLine.get(), engine->m_nExpLines);
    engine->m_pExpLine.reset();
    engine->m_nExpLines = 0;
    engine->m_pVar.reset();
    engine->m_nVars = 0;
    engine->m_NameSeries.clear();
}

void ResetEngine(CHHExpressionsEngine* engine) {
    if (engine == nullptr) return;
    ReleaseEngineLines(engine);
    engine->m_pObjectCode.reset();
    engine->m_nObjectLen = 0;
    // The records in originalData are released only when this engine holds an output table;
    // otherwise they stay with the data.
    if (engine->m_pOutput) {
        ReleaseMarkOutputs(engine->m_pOrgData);
        engine->m_pOutput.reset();
    }
    engine->m_nOutputs = 0;
    engine->m_nOutputCount = 0;
    if (engine->m_pSave != nullptr && g_runSaveReleaser != nullptr) g_runSaveReleaser(engine->m_pSave);
    engine->m_pSave = nullptr;
    engine->m_nSaveSize = 0;
    engine->m_nSaves = 0;
}

// The pointer is borrowed and ends with the next ResetEngine or the engine itself. With a null
// engine the length is left unwritten.
const uint8_t* GetObjectCode(const CHHExpressionsEngine* engine, int32_t* length) {
    if (engine == nullptr) return nullptr;
    if (length != nullptr) *length = engine->m_nObjectLen;
    return engine->m_pObjectCode.get();
}

HHExpressions_ErrInfo* EngineErrInfo(CHHExpressionsEngine* engine) {
    return engine != nullptr ? &engine->m_ErrInfo : nullptr;
}

namespace {

// Frees what one record owns, by its type.
void ReleaseRecord(tagMarkOutput& record) {
    OutputDefine& d = record.Data;
    // The type decides which member of Data is read, so it must match what was filled in. A record
    // still zero from calloc is valid here: delete accepts null, and the item loops test their
    // pointer first.
    switch (record.nType) {
        case 0:
            GiveValueArray(d.BaseLine.pValues);
            break;
        case 1:
            delete[] d.StickLine.pItems;
            break;
        case 2:
            delete[] d.StickLine3D.pItems;
            break;
        case 3:
            delete[] d.PolyStickLine.pItems;
            break;
        case 4:
            delete[] d.VertLine.pItems;
            break;
        case 5:
            delete[] d.HoriLine.pItems;
            break;
        case 6:
        case 9:
            // Each item owns its text, so the texts go before the array that holds their pointers.
            for (int i = 0; d.Text.pItems != nullptr && i < d.Text.nCount; ++i) delete[] d.Text.pItems[i].pText;
            delete[] d.Text.pItems;
            break;
        case 7:
        case 8:
            if (d.TextAbsRel.pItem != nullptr) delete[] d.TextAbsRel.pItem->pText;
            delete d.TextAbsRel.pItem;
            break;
        case 10:
            for (int i = 0; d.Mark.pItems != nullptr && i < d.Mark.nCount; ++i) {
                delete[] d.Mark.pItems[i].pText;
                delete[] d.Mark.pItems[i].pTip;
            }
            delete[] d.Mark.pItems;
            break;
        case 11:
            if (d.LastFlag.pFlag != nullptr) delete[] d.LastFlag.pFlag->pText;
            delete d.LastFlag.pFlag;
            break;
        case 12:
            delete[] d.Icon.pItems;
            break;
        case 13:
            delete[] d.Line.pItems;
            break;
        case 14:
            delete[] d.Number.pItems;
            break;
        case 15:
            delete[] d.DateTime.pItems;
            break;
        case 16:
            for (int i = 0; d.PartLine.pItems != nullptr && i < d.PartLine.nCount; ++i)
                delete[] d.PartLine.pItems[i].pValues;
            delete[] d.PartLine.pItems;
            break;
        case 17:
            for (int i = 0; d.PolyLine.pItems != nullptr && i < d.PolyLine.nCount; ++i) {
                delete[] d.PolyLine.pItems[i].pIndexes;
                delete[] d.PolyLine.pItems[i].pValues;
            }
            delete[] d.PolyLine.pItems;
            break;
        case 18:
            delete[] d.Fill.pItems;
            break;
        case 19:
            delete[] d.KLine.pOpen;
            delete[] d.KLine.pHigh;
            delete[] d.KLine.pLow;
            delete[] d.KLine.pClose;
            break;
        case 22:
            for (int i = 0; d.SDB.pItems != nullptr && i < d.SDB.nCount; ++i) delete[] d.SDB.pItems[i].pSql;
            delete[] d.SDB.pItems;
            break;
        case 23:
        case 24:
            if (tagTitleData* t = d.Title.pData) {
                delete[] t->pMarks;
                delete[] t->pValues;
                delete[] t->pIntValues;
                for (int i = 0; t->pTexts != nullptr && i < t->nCount; ++i) delete[] t->pTexts[i];
                delete[] t->pTexts;
                delete t;
            }
            delete[] d.Title.pName;
            delete[] d.Title.pText;
            delete[] d.Title.pText2;
            break;
        case 25:
            delete[] d.Stat.pName;
            delete[] d.Stat.pText;
            delete[] d.Stat.pValue;
            break;
        // These types have nothing to free, but they still reach the clearing below.
        case 20:
        case 21:
            break;
        default:
            // Plug-in records: the data is the plug-in's, released through its callback.
            if (d.ExtDraw.Release != nullptr && d.ExtDraw.pData != nullptr) d.ExtDraw.Release(d.ExtDraw.pData, GetExtensionHelperTable());
            // This path skips the memset, so the callback stays in the record; the null pData is
            // what keeps a second release from calling it again.
            d.ExtDraw.pData = nullptr;
            return;
    }
    // Clearing drops the freed pointers, so releasing the same record again does nothing.
    std::memset(static_cast<void*>(&record.Data), 0, sizeof record.Data);
}

}  // namespace

void ReleaseMarkOutputs(originalData* data) {
    if (data == nullptr) return;
    for (int i = 0; data->pOutputs != nullptr && i < data->nOutputs; ++i) ReleaseRecord(data->pOutputs[i]);
    std::free(data->pOutputs);
    data->pOutputs = nullptr;
    data->nOutputs = 0;
}

// Returns a zeroed record with its type set, or null without data or memory. The pointer lasts
// only until the array next grows, so fill the record before adding another.
tagMarkOutput* AddMarkOutput(originalData* run, int32_t type) {
    if (run == nullptr) return nullptr;
    // Capacity is not stored: it is always a multiple of 16, so a count divisible by 16 means the
    // array is full or absent. The 17th record finds nOutputs at 16, allocates 32 and copies 16.
    if (run->nOutputs % 16 == 0) {
        if (run->nOutputs == 0 && run->pOutputs != nullptr) ReleaseMarkOutputs(run);
        size_t count = static_cast<size_t>(run->nOutputs) + 16;
        auto* grown = static_cast<tagMarkOutput*>(std::calloc(count, sizeof(tagMarkOutput)));
        if (grown == nullptr) return nullptr;
        if (run->nOutputs > 0)
            std::memcpy(static_cast<void*>(grown), run->pOutputs, static_cast<size_t>(run->nOutputs) * sizeof(tagMarkOutput));
        // Only the old array is freed; the copied records now own the texts and items. A failed
        // calloc returns earlier and leaves the old array intact.
        std::free(run->pOutputs);
        run->pOutputs = grown;
    }
    tagMarkOutput* record = &run->pOutputs[run->nOutputs++];
    record->nType = type;
    return record;
}

// Packs the colour into the low 32 bits, type from bit 32, extend from bit 38 and width from bit
// 52. Colour 0xFF0000FF with type 1, width 2 and extend 0 gives 0x00200001FF0000FF. Nothing is
// masked, so type must stay within 0 to 63 and extend within 0 to 16383, or they spill into the
// next field.
int64_t markColor(int64_t colour, int32_t type, int32_t width, int32_t extend) {
    return colour | static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(type)) << 32) |
           static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(extend)) << 38) |
           static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(width)) << 52);
}

void ResetOutputs(originalData* data) {
    if (data == nullptr) return;
    data->nMarkBackground = 0;
    data->crBackground1 = 0;
    data->crBackground2 = 0;
    ReleaseMarkOutputs(data);
}

void ReleaseScaleXData(scaleXData* scaleX) {
    if (scaleX == nullptr) return;
    delete[] scaleX->piData;
    delete[] scaleX->pdData;
    if (scaleX->ppchText != nullptr) {
        // nSize must still be the count the texts were allocated with; it is reset only after this
        // loop.
        for (int i = 0; i < scaleX->nSize; ++i) delete[] scaleX->ppchText[i];
        delete[] scaleX->ppchText;
    }
    delete[] scaleX->piSplit;
    delete[] scaleX->pnSyncIndex;
    *scaleX = scaleXData{};
}

void ReleaseQuerySlots(originalData* data) {
    if (data == nullptr) return;
    for (int i = 0; data->pSDBSql != nullptr && i < data->nSDBSqlItems; ++i)
        std::free(data->pSDBSql[i].table.pchSql);
    std::free(data->pSDBSql);
    data->pSDBSql = nullptr;
    data->nSDBSqlItems = 0;
}

// The x-axis arrays are not touched here; ReleaseScaleXData frees those.
void ResetOriginalData(originalData* data) {
    if (data == nullptr) return;
    ResetOutputs(data);
    ReleaseQuerySlots(data);
    data->ScaleYMaxMin = chartGraphicMaxMin{};
}

// An existing buffer is kept whatever its size, so count and extra matter only for the first
// allocation.
void AllocSeriesIfEmpty(HHExpressions_Data* series, int count, int extra) {
    if (series != nullptr && series->pdData == nullptr) series->New(count, 0, extra);
}

}  // namespace formula
