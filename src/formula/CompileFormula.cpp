/*
 * Turns formula text into one binary object owned by the engine: a fixed head, then variable,
 * statement, property and data-set sections. CompileFormula resets the engine, chart data and
 * property block; Compile then splits the text, seeds the variable table from the parameters and
 * runs CompileStatements over the same lines until their records stop shrinking. Output lines,
 * parameter write-back and call-result variables follow, and BuildObject comes last because it
 * needs the final counts and sizes. The variable table and property block are shared between these
 * steps, and a step that returns false ends the compile.
 */
#include "formula/CompileFormula.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formula/ArgumentRecords.h"
#include "formula/ByteWriter.h"
#include "formula/CHHExpressionsEngine.h"
#include "formula/ExpressionCompiler.h"
#include "formula/OutputLines.h"
#include "formula/StatementCompiler.h"
#include "formula/StatementSplitter.h"
#include "formula/originalData.h"

namespace formula {

namespace {

// The record total shrinks with every pass that shares more; it settles in a few passes. The
// bound only guards against a pair of passes that keep trading records.
constexpr int kMaxSettlingPasses = 64;
constexpr int kParameterSlots = 16;

// The chart settings every compile starts from; the rest of originalData is kept.
void SetStartValues(originalData* data) {
    // The char settings start as the byte 0xFF and WriteHead copies them unchanged, so unless a
    // directive replaces one during the split, the object holds 0xFF for it, not 0.
    data->chScaleXZooming = static_cast<char>(0xFF);
    data->chScaleXMoving = static_cast<char>(0xFF);
    data->nScaleXRightMargin = -1;
    data->nChartTopEdge = 0;
    data->nChartLeftEdge = 0;
    data->nChartRightEdge = 0;
    data->nChartBottomEdge = 0;
    data->nChartBox = -1;
    data->nChartGraphSeparator = 1;
    data->nChartGraphTimeRange = 0;
    data->bChartTitle = static_cast<char>(0xFF);
    std::memset(data->chChartTitleFont, 0, sizeof data->chChartTitleFont);
    data->nChartTitleFontSize = 0;
    data->TitleBox = chartTitleBox{};
    data->chScaleSetXYSwitching = static_cast<char>(0xFF);
    data->chScaleSetLeft = static_cast<char>(0xFF);
    data->chScaleSetRight = static_cast<char>(0xFF);
    data->chScaleSetTop = static_cast<char>(0xFF);
    data->chScaleSetBottom = static_cast<char>(0xFF);
    data->nScaleSetWidth = -1;
    data->nScaleSetHeigth = -1;
    std::memset(data->chScaleXFont, 0, sizeof data->chScaleXFont);
    data->nScaleXFontSize = -1;
    std::memset(data->chScaleYFont, 0, sizeof data->chScaleYFont);
    data->nScaleYFontSize = -1;
    data->ScaleYMaxMin = chartGraphicMaxMin{};
    data->ScaleYMaxMin.nEdgeY = -1;
    data->ScaleYMaxMin.nEdgeX = -1;
    data->bMidValue = false;
}

// Bounded by strnlen because a completely filled 31-byte field has no terminator. Only spaces are
// cut, not tabs, and a blank field gives an empty string. For "  N1 " the first and last
// non-blanks are at 2 and 3, so substr(2, 2) yields "N1".
std::string TrimmedName(const char (&field)[31]) {
    std::string name(field, strnlen(field, sizeof field));
    size_t b = name.find_first_not_of(' ');
    if (b == std::string::npos) return std::string();
    size_t e = name.find_last_not_of(' ');
    return name.substr(b, e - b + 1);
}

// Returns the existing entry when the name is already in the table, so a repeated parameter name
// takes no second slot and its later value overwrites the earlier one. Null means a new name met a
// full table.
HHExpressions_Variable* AppendVariable(CHHExpressionsEngine* engine, const char* name) {
    for (int i = 0; i < engine->m_nVars; ++i) {
        if (engine->m_pVar[i].strName == name) return &engine->m_pVar[i];
    }
    if (engine->m_nVars >= kMaxVariables) return nullptr;
    int index = engine->m_nVars++;
    HHExpressions_Variable& v = engine->m_pVar[index];
    // The index sits in the low bits under the bit 0x40000000: entry 3 gets 0x40000003.
    v.nID = index | 0x40000000;
    v.strName = name;
    return &v;
}

bool TableFull(HHExpressions_ErrInfo* error) {
    error->strError.Format("变量太多, 最多%d个!", kMaxVariables);
    return false;
}

// INPUT parameters become the first variables.
bool AddParameterVariables(CHHExpressionsEngine* engine, analysis_LineProperty* property) {
    for (int s = 0; s < kParameterSlots; ++s) {
        tagParameter& slot = property->params[s];
        // Both ends of the link are cleared before the name test, so unnamed slots lose theirs
        // too; BindLineParameters runs later, once the output lines are collected.
        slot.cBoundLine = 0;
        property->lines[s].cBoundParam = 0;
        std::string name = TrimmedName(slot.szName);
        if (name.empty()) continue;
        ZCString upper(name.c_str());
        upper.MakeUpper();
        HHExpressions_Variable* v = AppendVariable(engine, upper.GetBuffer());
        if (v == nullptr) return TableFull(&engine->m_ErrInfo);
        // Type 3 is text and type 1 a floating value; any other type is read as an integer and
        // converted to double, so numeric variables share dValue.
        if (slot.cType == 3) {
            v->nKind = HHExpressions_Variable::kText;
            v->strText =
                std::string(slot.value.s_code, strnlen(slot.value.s_code, sizeof slot.value.s_code)).c_str();
        } else {
            v->nKind = HHExpressions_Variable::kNumber;
            v->dValue = slot.cType == 1 ? slot.value.f_param : static_cast<double>(slot.value.l_param);
        }
    }
    return true;
}

size_t RecordTotal(const HHExpressionsLine* lines, int count) {
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += lines[i].Args.size();
    return total;
}

// The compiled defaults go back into the chart's parameter values, each with its declared type,
// which the run binding reads.
void WriteBackParameters(CHHExpressionsEngine* engine, originalData* data,
                         const analysis_LineProperty* property) {
    for (int p = 0; p < property->n_Params && p < kParameterSlots; ++p) {
        std::string name(property->params[p].szName, strnlen(property->params[p].szName, 31));
        HHExpressions_Variable* v = nullptr;
        for (int i = 0; i < engine->m_nVars && v == nullptr; ++i) {
            if (engine->m_pVar[i].strName.GetLength() > 0 && engine->m_pVar[i].strName == name.c_str()) {
                v = &engine->m_pVar[i];
            }
        }
        // A parameter without a matching variable leaves the chart's value and type as they were.
        if (v == nullptr) continue;
        // Typed by the declaration: the chart's copy is filled here and may hold anything yet.
        tagParameter& current = data->Paramete[p];
        current.cType = property->params[p].cType;
        if (current.cType == 1) {
            v->nKind = HHExpressions_Variable::kParameterValue;
            current.value.f_param = v->dValue;
        } else if (current.cType == 3) {
            v->nKind = HHExpressions_Variable::kText;
            // Clearing the whole buffer and copying at most size - 1 bytes keeps a terminator even
            // when the text is too long, in which case it is cut.
            std::memset(current.value.s_code, 0, sizeof current.value.s_code);
            std::strncpy(current.value.s_code, v->strText.GetBuffer(), sizeof current.value.s_code - 1);
        } else {
            v->nKind = HHExpressions_Variable::kParameterValue;
            // Rounds toward zero: 2.9 is stored as 2 and -2.9 as -2.
            current.value.l_param = static_cast<int64_t>(std::trunc(v->dValue));
        }
    }
}

// Must match byte for byte what BuildObject writes, since the buffer is sized from it. A variable
// MA5 without text takes 32 + 3 + 1 = 36 bytes; the text "ab" adds 3 more, giving 39. Empty text
// adds nothing, not even a terminator.
size_t VariableRecordSize(const HHExpressions_Variable& v) {
    size_t size = kVariableRecordHead + static_cast<size_t>(v.strName.GetLength()) + 1;
    if (v.strText.GetLength() > 0) size += static_cast<size_t>(v.strText.GetLength()) + 1;
    return size;
}

// Writes at an absolute offset without moving the sequential writer, so head fields can be filled
// in once later positions are known.
void PutI32(uint8_t* buffer, size_t offset, int32_t value) {
    ByteWriter out(buffer + offset);
    out.I32(value);
}

void PutI64(uint8_t* buffer, size_t offset, int64_t value) {
    ByteWriter out(buffer + offset);
    out.I64(value);
}

// Places the settings at fixed offsets, so moving one changes the object format. BuildObject has
// zeroed the buffer, which keeps gaps such as bytes 315 and 605 at 0. The words from offset 24
// through 52 are left to BuildObject, which knows the counts and section offsets.
void WriteHead(uint8_t* b, const originalData* data) {
    PutI32(b, 0, kObjectVersion);
    for (int i = 0; i < 4; ++i)
        PutI32(b, 4 + 4 * static_cast<size_t>(i), static_cast<int32_t>(kObjectSignature[i]));
    PutI32(b, 20, kObjectHeadSize);
    std::memcpy(b + 56, data->chScaleXFieldname, 64);
    std::memcpy(b + 120, data->chScaleXNorm, 64);
    std::memcpy(b + 184, data->chScaleXOrderByField, 64);
    std::memcpy(b + 248, data->chScaleXSplit, 64);
    b[312] = static_cast<uint8_t>(data->chScaleXZooming);
    b[313] = static_cast<uint8_t>(data->chScaleXMoving);
    b[314] = data->bMidValue ? 1 : 0;
    PutI32(b, 316, data->nChartTopEdge);
    PutI32(b, 320, data->nChartLeftEdge);
    PutI32(b, 324, data->nChartRightEdge);
    PutI32(b, 328, data->nChartBottomEdge);
    PutI32(b, 332, data->nChartBox);
    PutI32(b, 336, data->nChartGraphSeparator);
    PutI32(b, 340, data->nChartGraphTimeRange);
    b[344] = static_cast<uint8_t>(data->bChartTitle);
    std::memcpy(b + 345, data->chChartTitleFont, 63);
    PutI32(b, 408, data->nChartTitleFontSize);
    const chartTitleBox& box = data->TitleBox;
    std::memcpy(b + 416, box.chTitle, 64);
    std::memcpy(b + 480, box.chFontname, 64);
    PutI32(b, 544, box.nPosition);
    PutI32(b, 548, box.nShow);
    PutI32(b, 552, box.fontSize);
    PutI64(b, 560, box.foreground);
    PutI64(b, 568, box.background);
    PutI64(b, 576, box.borderColor);
    PutI64(b, 584, box.width);
    PutI64(b, 592, box.height);
    b[600] = static_cast<uint8_t>(data->chScaleSetXYSwitching);
    b[601] = static_cast<uint8_t>(data->chScaleSetLeft);
    b[602] = static_cast<uint8_t>(data->chScaleSetRight);
    b[603] = static_cast<uint8_t>(data->chScaleSetTop);
    b[604] = static_cast<uint8_t>(data->chScaleSetBottom);
    // Width and height are stored as 16-bit values, low byte first: 300 (0x012C) becomes 2C 01,
    // and the start value -1 becomes FF FF. Higher bits are dropped.
    ByteWriter sizes(b + 606);
    sizes.Byte(static_cast<uint8_t>(data->nScaleSetWidth & 0xFF));
    sizes.Byte(static_cast<uint8_t>((data->nScaleSetWidth >> 8) & 0xFF));
    sizes.Byte(static_cast<uint8_t>(data->nScaleSetHeigth & 0xFF));
    sizes.Byte(static_cast<uint8_t>((data->nScaleSetHeigth >> 8) & 0xFF));
    std::memcpy(b + 610, data->chScaleXFont, 63);
    std::memcpy(b + 673, data->chScaleYFont, 63);
    PutI32(b, 736, data->nScaleXFontSize);
    PutI32(b, 740, data->nScaleYFontSize);
    PutI32(b, 744, data->nScaleXExtendItems);
    PutI32(b, 748, data->nScaleXRightMargin);
    PutI32(b, 752, data->ScaleYMaxMin.nEdgeY);
    PutI32(b, 756, data->ScaleYMaxMin.nEdgeX);
    PutI32(b, 760, data->ScaleYMaxMin.nFlags);
    PutI32(b, 764, data->ScaleXMaxMin.nScaleWidth);
    PutI32(b, 768, data->ScaleYMaxMin.nScaleWidth);
    // Without a statistics box the bytes from 776 to the end of the head stay zero. The last field
    // ends at 916 + 4 = 920, exactly kObjectHeadSize.
    if (const chartGraphicStatBox* stat = data->pScaleStatBox) {
        std::memcpy(b + 776, stat->chBegin, 32);
        std::memcpy(b + 808, stat->chEnd, 32);
        std::memcpy(b + 840, stat->chCount, 32);
        PutI64(b, 872, stat->foreground);
        PutI64(b, 880, stat->background);
        PutI64(b, 888, stat->borderColor);
        PutI64(b, 896, stat->markBoderColor);
        PutI64(b, 904, stat->markFillColor);
        PutI32(b, 912, stat->width);
        PutI32(b, 916, stat->height);
    }
}

// Measures every section first, allocates once, then writes the sections in the same order. The
// size functions and the writers must agree, because the section writers are given a position but
// no limit. The engine receives the object only after it is complete.
bool BuildObject(CHHExpressionsEngine* engine, originalData* data, const analysis_LineProperty* property,
                 const HHExpressions_Call* calls, int callCount) {
    HHExpressionsLine* lines = engine->m_pExpLine.get();
    int lineCount = engine->m_nExpLines;
    size_t variables = 0;
    for (int i = 0; i < engine->m_nVars; ++i) variables += VariableRecordSize(engine->m_pVar[i]);
    size_t total = kObjectHeadSize + variables + LineSectionSize(lines, lineCount) +
                   PropSectionSize(property) + SdbSectionSize(data->pSDBSql, data->nSDBSqlItems);
    // Offsets and the total length are stored as signed 32-bit numbers, so a larger object could
    // not be described.
    if (total > 0x7FFFFFFF) {
        engine->m_ErrInfo.strError = "公式太大, 无法编译!";
        return false;
    }
    auto object = std::make_unique<uint8_t[]>(total);
    uint8_t* b = object.get();
    std::memset(b, 0, total);
    WriteHead(b, data);
    PutI32(b, 32, lineCount);
    PutI32(b, 36, engine->m_nVars);

    ByteWriter out(b);
    out.Skip(kObjectHeadSize);
    // Section offsets count from the start of the object. With two 36-byte variables, this one is
    // 920 and the statement section's offset at 44 is 920 + 72 = 992.
    PutI32(b, 40, static_cast<int32_t>(out.Position()));
    for (int i = 0; i < engine->m_nVars; ++i) {
        const HHExpressions_Variable& v = engine->m_pVar[i];
        bool hasText = v.strText.GetLength() > 0;
        out.I32(v.nKind);
        out.I32(static_cast<int32_t>(VariableRecordSize(v) - kVariableRecordHead));
        out.F64(v.dValue);
        out.I32(v.nID);
        out.I32(v.strName.GetLength() + 1);
        out.I32(hasText ? v.strText.GetLength() + 1 : 0);
        out.I32(0);
        out.Bytes(v.strName.GetBuffer(), static_cast<size_t>(v.strName.GetLength()) + 1);
        if (hasText) out.Bytes(v.strText.GetBuffer(), static_cast<size_t>(v.strText.GetLength()) + 1);
    }
    PutI32(b, 44, static_cast<int32_t>(out.Position()));
    out.Skip(WriteLineSection(lines, lineCount, calls, callCount, out.At(out.Position())));
    PutI32(b, 48, static_cast<int32_t>(out.Position()));
    out.Skip(WritePropSection(property, out.At(out.Position())));
    PutI32(b, 52, static_cast<int32_t>(out.Position()));
    out.Skip(WriteSdbSection(data->pSDBSql, data->nSDBSqlItems, out.At(out.Position())));

    engine->m_nObjectLen = static_cast<int32_t>(out.Position());
    PutI32(b, 28, engine->m_nObjectLen - kObjectHeadSize);
    PutI32(b, 24, 0);
    engine->m_pObjectCode = std::move(object);
    return true;
}

bool Compile(CHHExpressionsEngine* engine, originalData* data, const char* text,
             analysis_LineProperty* property) {
    HHExpressions_ErrInfo& error = engine->m_ErrInfo;

    // Works on a copy, as the source text is const and a closing semicolon may have to be added:
    // "A:1" becomes "A:1;", and empty text becomes ";". The zero goes in last so the buffer is
    // again a C string.
    std::vector<char> work(text, text + std::strlen(text));
    if (work.empty() || work.back() != ';') work.push_back(';');
    work.push_back(0);
    error.strCode = "";
    error.strError = "";
    error.nLine = -1;
    if (!CheckBeginEnd(work.data(), &error)) return false;

    int capacity = CountSemicolons(work.data());
    engine->m_pExpLine = std::make_unique<HHExpressionsLine[]>(static_cast<size_t>(std::max(capacity, 1)));
    // Allocated at full size at once, because variables are added while pointers and indexes into
    // the array are in use.
    engine->m_pVar = std::make_unique<HHExpressions_Variable[]>(kMaxVariables);
    engine->m_nVars = 0;
    engine->m_nOutputCount = 0;

    SplitContext context;
    context.input = data;
    context.parameters = property->params;
    context.error = &error;
    context.outputCounter = &engine->m_nOutputCount;
    context.compileDirective = CompileDirective;
    int lineCount = capacity;
    int split = SplitStatements(context, work.data(), engine->m_pExpLine.get(), &lineCount);
    engine->m_nExpLines = lineCount;
    if (!split) return false;
    HHExpressionsLine* lines = engine->m_pExpLine.get();

    // Runs after the split, which is handed the parameter slots through context.parameters, and
    // before the first pass, so that expressions can refer to parameters by name.
    if (!AddParameterVariables(engine, property)) return false;

    auto calls = std::make_unique<HHExpressions_Call[]>(kMaxFunctionCalls);
    HHExpressions_CallTable table;
    table.calls = calls.get();
    auto pass = [&](int mode) {
        table.BeginPass();
        return CompileStatements(data, lines, lineCount, nullptr, engine->m_pVar.get(), &engine->m_nVars,
                                 &table, mode, &error) > 0;
    };
    if (!pass(kPassCalls)) return false;
    size_t previous = RecordTotal(lines, lineCount);
    int precision = 0;
    for (int i = 0; i < lineCount; ++i) precision = std::max<int>(precision, lines[i].Output.cPrecision);
    property->nMaxPrecision = static_cast<char>(precision);

    for (int i = 0; i < kMaxSettlingPasses; ++i) {
        // Later passes cannot fail where the first succeeded; a failure still stops the compile
        // rather than write half-emitted lines.
        if (!pass(i == 0 ? kPassCalls : kPassSubtrees)) return false;
        size_t total = RecordTotal(lines, lineCount);
        // Totals of 120, 96 and 96 for i = 0, 1 and 2 stop the loop at i = 2. The test is skipped
        // at i = 0 because that pass repeats the mode of the one before the loop, so an equal
        // total there would say nothing about subtree sharing.
        if (i > 0 && total == previous) break;
        previous = total;
    }
    // Output lines first: the final pass writes each output statement's line into the object.
    property->n_Lines = 0;
    if (!CollectOutputLines(lines, lineCount, engine->m_pVar.get(), engine->m_nVars, property, &error))
        return false;
    if (!pass(kPassFinal)) return false;
    BindLineParameters(property);
    engine->m_PropHead.nLines = property->n_Lines;
    engine->m_PropHead.nParams = property->n_Params;
    engine->m_PropHead.nMaxPrecision = property->nMaxPrecision;
    // These pointers alias the property block, so it must outlive the engine's use of them.
    engine->m_pLines = property->lines;
    engine->m_pParams = property->params;

    WriteBackParameters(engine, data, property);

    int callCount = table.count;
    // Each call still in use gets a variable for its result. They are appended after the final
    // pass and before BuildObject, which writes the entries m_nVars covers. Here nID is the call's
    // number, not the table index combined with 0x40000000 as for parameters.
    for (int i = 0; i < callCount; ++i) {
        if (calls[i].nUses <= 0) continue;
        if (engine->m_nVars >= kMaxVariables) return TableFull(&error);
        HHExpressions_Variable& v = engine->m_pVar[engine->m_nVars++];
        v.nKind = HHExpressions_Variable::kCallResult;
        v.nID = calls[i].nNumber;
    }

    if (!BuildObject(engine, data, property, calls.get(), callCount)) return false;
    ReleaseMarkOutputs(data);
    return true;
}

}  // namespace

bool CompileFormula(CHHExpressionsEngine* engine, originalData* data, const char* text,
                    analysis_LineProperty* property) {
    if (engine == nullptr || data == nullptr || text == nullptr) return false;
    if (property == nullptr) property = &data->Prop;
    ResetEngine(engine);
    ReleaseQuerySlots(data);
    ResetOriginalData(data);
    engine->m_pOrgData = data;
    SetStartValues(data);
    // Zeroing leaves every parameter name empty, which is how AddParameterVariables recognises
    // unused slots, and sets the counts to 0.
    std::memset(static_cast<void*>(property), 0, sizeof *property);
    engine->m_pPropExp = property;
    engine->m_pParams = property->params;
    return Compile(engine, data, text, property);
}

}  // namespace formula
