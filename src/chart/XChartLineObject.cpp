/*
 * Keeps one formula of a chart pane: its text, its compiled object, the user's parameter and line
 * settings, and the outputs of its last run in orgData. setFormula compiles, runFormula executes
 * the compiled object with m_Param and m_Prop, and the two share orgData. A formula may need extra
 * tables; prepareLineObjectQuery creates queries for them after a compile, and doReceive copies
 * each answer into its slot and runs the formula again. The settings travel as a param XML
 * element, and bHasSerialData tells the next compile to keep them rather than take the formula's
 * defaults. destroy closes the queries, which the destructor does not do.
 */
#include "chart/XChartLineObject.h"
#include "chart/ChartPlugins.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "chart/ChartText.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "chart/ZEChartServices.h"
#include "chart/ZEFormulas.h"
#include "connect/SDBQueryEngine.h"
#include "data/ZEDataProvider.h"
#include "formula/CHHExpressionsEngine.h"
#include "formula/HHFormulaInterface.h"
#include "formula/HHMarkOutput.h"
#include "platform/AppLog.h"
#include "platform/foundation/XMLElement.h"
#include "platform/object/ClassBuilder.h"

namespace chart {

// A name ending in a colon takes one argument; doEditFormula: accepts one and ignores it.
HX_CLASS(XChartLineObject) {
    c.declare({
        method("runFormula", &XChartLineObject::runFormula),
        method("doEditFormula:", [](XChartLineObject& o, platform::Value) { return o.doEditFormula(); }),
        method("getXDateTimeValue:", &XChartLineObject::getXDateTimeValue),
        method("getFormula", [](XChartLineObject& o) { return o.getFormula(); }),
        method("getFormulaID", [](XChartLineObject& o) { return o.getFormulaID(); }),
        method("getFormulaName", [](XChartLineObject& o) { return o.getFormulaName(); }),
        method("getFormulaDes", [](XChartLineObject& o) { return o.getFormulaDes(); }),
        method("getStatFormula", [](XChartLineObject& o) { return o.getStatFormula(); }),
        method("getTitleFormula", [](XChartLineObject& o) { return o.getTitleFormula(); }),
        method("didEditFormula", &XChartLineObject::didEditFormula),
        property("name", &XChartLineObject::name),
    });
}

// The X scale was handed in through initWithXChartView, so its pointer is taken out of orgData
// before the release. After destroy the compiled object is already null, and freeing null does
// nothing.
XChartLineObject::~XChartLineObject() {
    std::free(pFormulaObject);
    orgData.pScaleX = nullptr;
    formula::HHFormulaInterface::releaseOrgData(&orgData);
}

std::shared_ptr<XChartLineObject> XChartLineObject::initWithXChartView(
    const std::shared_ptr<XChartLineView>& pane, XChartViewColor* color, formula::tableData* sdbData,
    formula::scaleXData* scaleX) {
    // The graphic plug-ins are known to the formula engine before the first compile.
    InitChartGraphicManager();
    // The object must be owned by a shared_ptr, because prepareLineObjectQuery calls
    // shared_from_this to register it as a listener. The pane is held weakly, so this object does
    // not keep it alive.
    auto o = std::make_shared<XChartLineObject>();
    o->lineView = pane;
    o->pxChartViewColor = color;
    o->m_pSdbData = sdbData;
    o->m_pScaleXData = scaleX;
    return o;
}

// Gives null once the pane is gone, so callers test the result before using it.
std::shared_ptr<XChartView> XChartLineObject::chartView() const {
    auto pane = lineView.lock();
    return pane ? pane->getXChartView() : nullptr;
}

void XChartLineObject::setLineObjectIndex(int64_t index, int64_t paneIndex) {
    lineObjectIndex = index;
    chartIndex = paneIndex;
}

// Compiles the new text but does not run it; a caller that needs outputs at once calls runFormula
// or didEditFormula afterwards. The passed name is ignored: the shown name is looked up in the
// formula store by ID, so a new formula must be stored before this call.
void XChartLineObject::setFormula(const Text& formulaID, const Text& name, const Text& formula,
                                  const Text& description, bool redraw) {
    (void)name;
    stringFormulaID = formulaID.value_or("");
    stringFormulaName = ZEFormulas::instance()->getFormula(stringFormulaID, "description").value_or("");
    stringFormulaDes = ReplaceNoCase(description.value_or(""), ";;", "\r\n");
    std::string text = NormaliseFormula(formula.value_or(""), true);
    // An unchanged text ends here, with the ID, name and description already updated but the
    // compiled object and the user's settings untouched. hasFormula_ lets the very first call
    // through even when its text is empty.
    if (hasFormula_ && text == stringFormula) return;
    hasFormula_ = true;
    stringFormula = std::move(text);
    orgData.pSdbData = m_pSdbData;
    orgData.pScaleX = m_pScaleXData;
    // The loaded settings belonged to the previous formula; clearing the flag makes the compile
    // below take the new formula's defaults.
    bHasSerialData = false;
    compilerFormula();
    if (auto chart = chartView()) chart->clearCapturedView(redraw);
}

void XChartLineObject::setStatFormula(const Text& formula) {
    stringStatFormula = NormaliseFormula(formula.value_or(""), false);
}

// Stores the text without compiling; it takes effect at the next compilerFormula, which appends it
// to the main formula.
void XChartLineObject::setTitleFormula(const Text& formula) {
    stringTitleFormula = NormaliseFormula(formula.value_or(""), false);
}

// Replaces the compiled object and refreshes m_Param and m_Prop from the compile's result. The old
// object is dropped first, so a failed compile leaves none behind and runFormula stops early.
void XChartLineObject::compilerFormula() {
    std::free(pFormulaObject);
    pFormulaObject = nullptr;
    nFormulaObjectLen = 0;
    // The title formula is compiled as further statements of the same program: main text A with
    // title B becomes A;B.
    std::string text = stringTitleFormula.empty() ? stringFormula : stringFormula + ";" + stringTitleFormula;
    orgData.pSdbData = m_pSdbData;
    orgData.pScaleX = m_pScaleXData;
    ++compileCount;
    {
        formula::HHFormulaInterface engine;
        formula::XFormulaCompileInformatiom info;
        pFormulaObject = engine.Compiler(text.c_str(), &orgData, &nFormulaObjectLen, &info);
        // Before the chart's first answer there is nothing to compile against: no failure (it is
        // compiled again with the data).
        const bool noData = !orgData.pSdbData || orgData.pSdbData->nTbTotalRows <= 0;
        if (!pFormulaObject && !text.empty() && !noData)
            HXLOG("formula {} does not compile: line {} position {}: {}", stringFormulaID, info.nLine,
                  info.nPos, info.pchError ? info.pchError : "no message");
        // Both texts belong to the caller of Compiler; they are freed after the log line, which
        // still reads pchError.
        std::free(info.pchError);
        std::free(info.pchCode);
    }
    const formula::analysis_LineProperty& prop = orgData.Prop;
    m_Param.nLines = prop.n_Lines;
    m_Param.b_specialFlag = 0;
    for (int i = 0; i < 16; ++i) {
        // Loaded settings survive a compile; without them the formula's own defaults are taken
        // over.
        if (!bHasSerialData) {
            m_Param.param[i] = prop.params[i].value;
            m_Param.b_DrawFlag[i] = prop.lines[i].bShow;
            m_Param.lineColor[i] = prop.lines[i].lineColor;
            m_Param.lineWidth[i] = prop.lines[i].lineWidth;
            m_Param.lineType[i] = prop.lines[i].lineType;
        }
        m_Param.lineMask[i] = prop.lines[i].lineMask;
    }
    // Kept as a copy because runFormula puts it back into orgData before running an object that is
    // already compiled.
    m_Prop = prop;
    // The queries are sent by the commit, which is needed when prepareLineObjectQuery reports
    // something added or removed.
    if (orgData.nSDBSqlItems > 0 && prepareLineObjectQuery())
        if (auto chart = chartView())
            if (auto engine = chart->getQueryEngine()) engine->commit();
}

// Runs the compiled formula over the current table and takes the scale hints it leaves in orgData.
// Without a compiled object it compiles first, and gives up if that fails. It is called again for
// each answer of an extra query.
void XChartLineObject::runFormula() {
    isNeedsCalcMaxMin = true;
    orgData.pSdbData = m_pSdbData;
    orgData.pScaleX = m_pScaleXData;
    if (hasCompiledObject()) {
        // A run starts from the user's parameter values and the properties kept by the last
        // compile, whatever orgData holds by now.
        for (int i = 0; i < 16; ++i) orgData.Paramete[i].value = m_Param.param[i];
        orgData.Prop = m_Prop;
    } else {
        compilerFormula();
    }
    if (!hasCompiledObject()) return;
    auto chart = chartView();
    if (chart) {
        const int n = std::min(orgData.nSDBSqlItems, kMaxQueries);
        // Answers that have already arrived are copied into their slots first, so that the run can
        // read them.
        for (int i = 0; i < n; ++i)
            if (queryIndex[i] >= 0 && orgData.pSDBSql)
                chart->setQueryPacketToSDBData(data::ZEQueryModel(chart->getQueryWithIndex(queryIndex[i])),
                                               &orgData.pSDBSql[i].table);
    }
    orgData.bMidValue = false;
    const bool intraday = chart && chart->chartType == 1;
    // -1 marks an edge the formula has not set, and is replaced after the run. A formula that sets
    // neither ends with 0 and 18 normally, but with 0 and 0 when chartType is 1.
    orgData.ScaleYMaxMin.nEdgeX = orgData.ScaleYMaxMin.nEdgeY = intraday ? 0 : -1;
    // The engine reads the draw flags and line masks of the user's settings.
    for (int i = 0; i < 16; ++i) {
        engineParam_.js_Param.b_DrawFlag[i] = m_Param.b_DrawFlag[i];
        engineParam_.hx_Def.lineType[i] = m_Param.lineType[i];
        engineParam_.hx_Def.lineMask[i] = m_Param.lineMask[i];
    }
    orgData.pParam = &engineParam_;
    {
        formula::HHFormulaInterface engine;
        // The last argument is true for the first line object of the first pane and false
        // otherwise.
        engine.Run(pFormulaObject, nFormulaObjectLen, &orgData, chartIndex == 0 && lineObjectIndex == 0);
    }
    isOK = true;
    // Takes the larger of the run's decimals and the first line's; -1 stands for not given. With
    // -1 and 3 the result is 3, with -1 and -1 it falls back to 2. The cast keeps -1 negative on
    // platforms where plain char is unsigned.
    chartDec = std::max<int32_t>(orgData.ScaleYMaxMin.nDec, static_cast<signed char>(m_Prop.lines[0].cDec));
    if (chartDec == -1) chartDec = 2;
    if (orgData.ScaleYMaxMin.nEdgeX == -1) orgData.ScaleYMaxMin.nEdgeX = 0;
    if (orgData.ScaleYMaxMin.nEdgeY == -1) orgData.ScaleYMaxMin.nEdgeY = 18;
    // -1 means the formula has no say, so the chart keeps its present style; other values set or
    // clear the bit for the whole chart.
    if (chart && orgData.chScaleSetXYSwitching != -1) {
        if (orgData.chScaleSetXYSwitching == 1)
            chart->styleMasks |= XChartView::kXYSwitching;
        else
            chart->styleMasks &= ~XChartView::kXYSwitching;
    }
}

void XChartLineObject::didEditFormula() {
    // The old formula's queries and slots go first; the compile that follows fills new slots for
    // prepareLineObjectQuery to work from.
    closeQuery();
    compilerFormula();
    runFormula();
    if (prepareLineObjectQuery()) {
        // Makes doReceive ask for a redraw when the first answer arrives, since the run above had
        // to do without it.
        bDidEditFormula = true;
        if (auto chart = chartView())
            if (auto engine = chart->getQueryEngine()) engine->commit();
    }
}

// Ends the object's work while the chart may still be reachable, so that its queries can be
// removed there. Pointers and length are cleared because the destructor runs over the same members
// later.
void XChartLineObject::destroy() {
    closeQuery();
    std::free(pFormulaObject);
    pFormulaObject = nullptr;
    nFormulaObjectLen = 0;
    orgData.pScaleX = nullptr;
    formula::HHFormulaInterface::releaseOrgData(&orgData);
}

// Reads the first base line among the outputs and ignores later ones. An index outside it gives 0,
// as does a formula without a base line, so a caller cannot tell these from a real value of 0.
double XChartLineObject::getCursorValueAtIndex(int64_t index) const {
    for (int r = 0; r < orgData.nOutputs; ++r) {
        const formula::tagMarkOutput& out = orgData.pOutputs[r];
        if (out.nType != formula::kOutputBaseLine) continue;
        const formula::BaseLineDefine& line = out.Data.BaseLine;
        // nEnd is the last valid index, not a count: with nEnd 99, index 99 is still read.
        if (index < 0 || index > line.nEnd || !line.pValues) return 0;
        return line.pValues[index];
    }
    return 0;
}

// ---- extra queries

bool XChartLineObject::prepareLineObjectQuery() {
    // Brings the chart's queries in line with the slots of the last compile and returns true when
    // the caller has something to commit. It may be called repeatedly, since queries that already
    // exist are reused.
    auto chart = chartView();
    if (!chart) return false;
    auto self = std::static_pointer_cast<XChartLineObject>(shared_from_this());
    const int64_t n = orgData.nSDBSqlItems;
    bool result = n >= 1;
    for (int64_t i = 0; i < n && i < kMaxQueries; ++i) {
        // A negative index means no query exists yet for this slot. The name is shared by all
        // slots of this line object, such as Overlie-2 for index 2.
        if (queryIndex[i] < 0)
            queryIndex[i] =
                chart->createQuery("Overlie-" + std::to_string(lineObjectIndex), "", self);
        const data::ZEQueryModel query(chart->getQueryWithIndex(queryIndex[i]));
        if (!query) continue;
        const char* slotText = orgData.pSDBSql ? orgData.pSDBSql[i].table.pchSql : nullptr;
        // The statement is set once here so that request() returns the text into which the text
        // parameters are then filled; the finished text is set again below.
        query.setStatement(chart->replaceSQLVar(slotText ? slotText : ""));
        std::string request = query.request().value_or("");
        for (int j = 0; j < m_Prop.n_Params && j < 16; ++j) {
            // Type 3 is a text parameter. The other types are left out of this replacement.
            if (m_Prop.params[j].cType != 3) continue;
            // The placeholder is the parameter's name in braces, matched without regard to case: a
            // parameter N replaces both {N} and {n}.
            const std::string key = "{" + std::string(m_Prop.params[j].szName) + "}";
            const formula::analysis_ParamUnion& value = m_Param.param[j];
            // strnlen bounds the read, because the array may be full without a terminating zero.
            std::string text(value.s_code, strnlen(value.s_code, sizeof value.s_code));
            // A text parameter stays literal content: a quote in it cannot end the literal.
            auto escaped = data::ZEDataProvider::escapeLiteral(text);
            if (!escaped) {
                HXLOG("text parameter {} of formula {} refused in a query", m_Prop.params[j].szName,
                      stringFormulaID);
                // A refused text is replaced by an empty one, so the placeholder does not stay in
                // the request.
                escaped = std::string();
            }
            request = ReplaceNoCase(request, key, *escaped);
        }
        query.setListener(self);
        query.setStatement(chart->setSQLReceiveXActions(request));
        query.setAfterAnswerListener(self);
    }
    // The formula now needs fewer queries than before: going from 3 to 1 removes those at 1 and 2.
    // The result turns true even when none are left, so that the caller commits the removal.
    if (n < kMaxQueries && n < queryItems) {
        for (int64_t i = n; i < queryItems && i < kMaxQueries; ++i) {
            if (queryIndex[i] >= 0) chart->removeQuery(chart->getQueryWithIndex(queryIndex[i]));
            queryIndex[i] = -1;
        }
        result = true;
    }
    // Remembered for the next call's comparison and as the range closeQuery walks.
    queryItems = n;
    return result;
}

// Removes the queries from the chart and forgets their indexes, even when the chart is already
// gone, so that a later prepareLineObjectQuery creates new ones.
void XChartLineObject::closeQuery() {
    auto chart = chartView();
    bool removed = false;
    for (int64_t i = 0; i < queryItems && i < kMaxQueries; ++i) {
        if (queryIndex[i] >= 0 && chart)
            removed |= chart->removeQuery(chart->getQueryWithIndex(queryIndex[i])) != 0;
        queryIndex[i] = -1;
    }
    // removed can be true only if chart was found, so chart needs no further test here.
    if (removed)
        if (auto engine = chart->getQueryEngine()) engine->commit();
    formula::ReleaseQuerySlots(&orgData);
    queryItems = 0;
}

// Stops the queries but keeps them and their indexes, so restartSDBQueryEngine can resume the same
// ones. Without a chart the loop does nothing.
void XChartLineObject::pauseSDBQueryEngine() {
    auto chart = chartView();
    for (int32_t i = 0; chart && i < orgData.nSDBSqlItems && i < kMaxQueries; ++i)
        if (queryIndex[i] >= 0)
            data::ZEQueryModel(chart->getQueryWithIndex(queryIndex[i])).setRunning(false);
}

void XChartLineObject::restartSDBQueryEngine() {
    auto chart = chartView();
    for (int32_t i = 0; chart && i < orgData.nSDBSqlItems && i < kMaxQueries; ++i)
        if (queryIndex[i] >= 0)
            data::ZEQueryModel(chart->getQueryWithIndex(queryIndex[i])).setRunning(true);
}

// Takes the answer of one of this object's queries. The query is matched against the stored
// indexes, and an answer to any other query is ignored.
void XChartLineObject::doReceive(const data::ZEQueryModel& query) {
    auto chart = chartView();
    if (!chart || !query) return;
    for (int32_t i = 0; i < orgData.nSDBSqlItems && i < kMaxQueries; ++i) {
        if (queryIndex[i] < 0 || !query.is(chart->getQueryWithIndex(queryIndex[i]))) continue;
        chart->prepareTablePacket(query);
        if (!hasCompiledObject()) continue;
        // The slot must hold the new table before the run reads it. The pane's range is reset
        // after the run, since new outputs may reach further up or down.
        chart->setQueryPacketToSDBData(query, &orgData.pSDBSql[i].table);
        runFormula();
        if (auto pane = lineView.lock()) pane->resetMaxMin();
        if (bDidEditFormula) {
            chart->setNeedsDisplay(true);
            // The flag serves once; later answers leave the redraw to doAfterQuery.
            bDidEditFormula = false;
        }
    }
}

// Asks for a redraw when the finished query is one of this object's own.
void XChartLineObject::doAfterQuery(const data::ZEQueryModel& query) {
    auto chart = chartView();
    if (!chart || !query) return;
    for (int32_t i = 0; i < orgData.nSDBSqlItems && i < kMaxQueries; ++i)
        if (queryIndex[i] >= 0 && query.is(chart->getQueryWithIndex(queryIndex[i])))
            chart->setNeedsDisplay(true);
}

Text XChartLineObject::getXDateTimeValue(int64_t index) const {
    const formula::scaleXData* x = m_pScaleXData;
    if (!x || !x->piData || index < 0 || index >= x->nSize) return std::nullopt;
    const int64_t packed = x->piData[index];
    // -1 marks a position without a time.
    if (packed == -1) return std::nullopt;
    // The time base decides how much is shown: types 6 and 7 go down to seconds, 1 and 2 show the
    // date alone, and the rest stop at minutes.
    const char* pattern = x->nSDBType == 6 || x->nSDBType == 7   ? "YY/MM/dd h:mm:ss"
                          : x->nSDBType == 1 || x->nSDBType == 2 ? "YYYYMMdd"
                                                                 : "YY/MM/dd h:mm";
    std::string text = FormatPackedTime(packed, pattern);
    if (text.empty()) return std::nullopt;
    return text;
}

namespace {

// Exactly sixteen signed decimals separated by ','; none otherwise.
std::optional<std::vector<int64_t>> SixteenNumbers(const std::string& text) {
    std::vector<int64_t> numbers;
    size_t at = 0;
    // The limit lets a 17th number in, so that a list that is too long fails the size test below
    // without the remainder being parsed.
    while (numbers.size() <= 16) {
        const size_t comma = text.find(',', at);
        const std::string piece =
            text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (piece.empty()) return std::nullopt;
        char* end = nullptr;
        // strtoll reports overflow through errno and does not clear it on success, so it is reset
        // before each number.
        errno = 0;
        const long long value = std::strtoll(piece.c_str(), &end, 10);
        // Any leftover character refuses the whole list, as in 12x; a lone blank fails too,
        // because nothing is converted and end stays on it.
        if (errno != 0 || *end != 0) return std::nullopt;
        numbers.push_back(value);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (numbers.size() != 16) return std::nullopt;
    return numbers;
}

}  // namespace

// The 16 texts of "strtextparam": each parameter's text as hex digits, empty where none.
static std::optional<std::vector<std::string>> SixteenTexts(const std::string& text) {
    std::vector<std::string> texts;
    size_t at = 0;
    while (true) {
        const size_t comma = text.find(',', at);
        const std::string piece =
            text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // Two digits make one byte, so 62 digits give 31 bytes, the same limit appendSerialParam
        // writes.
        if (piece.size() % 2 != 0 || piece.size() > 2 * 31) return std::nullopt;
        std::string bytes;
        for (size_t k = 0; k < piece.size(); k += 2) {
            auto digit = [](char c) {
                return c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
            };
            const int hi = digit(piece[k]), lo = digit(piece[k + 1]);
            // The pair 00 is refused because a zero byte would end the text early. As an example,
            // 4D41 gives hi 4 and lo 13, the byte for M, and then A.
            if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
            bytes += static_cast<char>(hi * 16 + lo);
        }
        texts.push_back(bytes);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (texts.size() != 16) return std::nullopt;
    return texts;
}

// Applies the param children in order, so a later one overrides an earlier one where both carry
// the same list.
void XChartLineObject::setSerialData(const platform::XMLElement& element) {
    if (!element || element.name() != "lineobject") return;
    for (const auto& child : element.children("param")) loadParamFromXML(child);
}

void XChartLineObject::loadParamFromXML(const platform::XMLElement& element) {
    if (!element || element.name() != "param") return;
    // Set at the start and cleared again by any malformed list; while it holds, the next compile
    // keeps the values loaded here.
    bHasSerialData = true;
    // A missing or empty attribute is skipped without harm to the others. A malformed list clears
    // bHasSerialData, and so does a list of sixteen zeros where zerosMeanUnset is true, as for
    // colours and widths.
    auto list = [&](const char* attribute, bool zerosMeanUnset) -> std::optional<std::vector<int64_t>> {
        if (!element.hasAttribute(attribute)) return std::nullopt;
        const std::string text = element.attribute(attribute);
        if (text.empty()) return std::nullopt;
        auto numbers = SixteenNumbers(text);
        if (numbers && zerosMeanUnset &&
            std::all_of(numbers->begin(), numbers->end(), [](int64_t v) { return v == 0; }))
            numbers.reset();
        // A malformed list keeps the formula's defaults, and the next compile resets everything.
        if (!numbers) bHasSerialData = false;
        return numbers;
    };
    // The numbers are the raw first 8 bytes of the parameter union, not its readable value: bytes
    // that hold the double 5.0 appear as 4617315517961601024. appendSerialParam writes them the
    // same way.
    if (auto v = list("strparam", false))
        for (int i = 0; i < 16; ++i) std::memcpy(m_Param.param[i].s_code, &(*v)[i], sizeof(int64_t));
    if (auto v = list("strdrawflag", false))
        for (int i = 0; i < 16; ++i) m_Param.b_DrawFlag[i] = static_cast<char>((*v)[i]);
    if (auto v = list("strlinecolor", true))
        for (int i = 0; i < 16; ++i) m_Param.lineColor[i] = (*v)[i];
    if (auto v = list("strlinewidth", true))
        for (int i = 0; i < 16; ++i) m_Param.lineWidth[i] = static_cast<char>((*v)[i]);
    if (auto v = list("strlinetype", false))
        for (int i = 0; i < 16; ++i) m_Param.lineType[i] = static_cast<char>((*v)[i]);
    if (auto v = list("strlinemask", false))
        for (int i = 0; i < 16; ++i) m_Param.lineMask[i] = static_cast<char>((*v)[i]);
    // The whole texts of text parameters; a malformed list keeps the first 8 bytes "strparam" gave.
    if (element.hasAttribute("strtextparam"))
        if (auto texts = SixteenTexts(element.attribute("strtextparam")))
            for (int i = 0; i < 16; ++i)
                if (!(*texts)[i].empty()) {
                    // Clearing the whole array first removes what an older, longer text or
                    // strparam left behind the new one.
                    std::memset(m_Param.param[i].s_code, 0, sizeof m_Param.param[i].s_code);
                    std::memcpy(m_Param.param[i].s_code, (*texts)[i].data(), (*texts)[i].size());
                }
}

// Writes the lineobject element that setSerialData reads back and returns it, or an empty element
// when there is no parent.
platform::XMLElement XChartLineObject::appendSerialData(platform::XMLElement parent) const {
    if (!parent) return {};
    platform::XMLElement element = parent.appendChild("lineobject");
    if (!name.empty()) element.setAttribute("name", name);
    element.setAttribute("version", "1.0");
    appendSerialParam(element);
    return element;
}

void XChartLineObject::appendSerialParam(platform::XMLElement parent) const {
    if (!parent) return;
    platform::XMLElement p = parent.appendChild("param");
    // Gives sixteen values with fifteen commas and none at the end, the form SixteenNumbers
    // insists on.
    auto join = [](auto value) {
        std::string out;
        for (int i = 0; i < 16; ++i) out += (i ? "," : "") + std::to_string(value(i));
        return out;
    };
    p.setAttribute("strparam", join([&](int i) {
                       int64_t v = 0;
                       std::memcpy(&v, m_Param.param[i].s_code, sizeof v);
                       return v;
                   }));
    // The cast through signed char keeps a stored -1 as -1 where plain char is unsigned, instead
    // of writing 255.
    p.setAttribute("strdrawflag",
                   join([&](int i) { return int(static_cast<signed char>(m_Param.b_DrawFlag[i])); }));
    p.setAttribute("strlinecolor", join([&](int i) { return m_Param.lineColor[i]; }));
    p.setAttribute("strlinewidth",
                   join([&](int i) { return int(static_cast<signed char>(m_Param.lineWidth[i])); }));
    p.setAttribute("strlinetype",
                   join([&](int i) { return int(static_cast<signed char>(m_Param.lineType[i])); }));
    p.setAttribute("strlinemask",
                   join([&](int i) { return int(static_cast<signed char>(m_Param.lineMask[i])); }));
    std::string texts;
    bool any = false;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        // The comma comes before the type test, so a parameter without text still takes its place.
        // With MA as the third parameter alone, the list begins with two commas and 4D41.
        if (i) texts += ',';
        if (m_Prop.params[i].cType != 3) continue;
        const char* s = m_Param.param[i].s_code;
        for (size_t k = 0; k < 31 && s[k]; ++k) {
            texts += kHex[static_cast<unsigned char>(s[k]) >> 4];
            texts += kHex[static_cast<unsigned char>(s[k]) & 15];
            any = true;
        }
    }
    // Left out when no text was found; strparam alone then carries the parameters.
    if (any) p.setAttribute("strtextparam", texts);
}

// Lets the user edit the formula and stores a change under a new user formula ID. It returns false
// when there are no services or the editor returns false, and true otherwise, even if nothing was
// changed.
bool XChartLineObject::doEditFormula() {
    auto* services = ZEChartServices::instance();
    if (!services) return false;
    auto store = ZEFormulas::instance();
    auto chart = chartView();
    ZEChartServices::FormulaEdit edit;
    edit.id = stringFormulaID;
    const std::string storedName = store->getFormulaName(stringFormulaID).value_or("");
    edit.name = storedName;
    edit.description = stringFormulaName;
    edit.formula = stringFormula;
    edit.manual = stringFormulaDes;
    if (chart) edit.sql = chart->mainQuery().sentStatement().value_or("");
    if (!services->runFormulaEditor(edit)) return false;
    // The usage text is kept on one line: trimmed, line ends as ";;".
    std::string manual = edit.manual;
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!manual.empty() && blank(static_cast<unsigned char>(manual.back()))) manual.pop_back();
    manual.erase(0, std::find_if_not(manual.begin(), manual.end(), blank) - manual.begin());
    // The pair is replaced before the single line end; the other way round, each pair would leave
    // a stray carriage return in front of the ;; mark.
    manual = ReplaceNoCase(ReplaceNoCase(manual, "\r\n", ";;"), "\n", ";;");
    // The description is held with line ends, so it is brought back to the ;; form before
    // comparing. If nothing differs, no new formula is stored and the chart is merely redrawn.
    if (edit.name == storedName && edit.description == stringFormulaName && edit.formula == stringFormula &&
        manual == ReplaceNoCase(stringFormulaDes, "\r\n", ";;")) {
        if (chart) chart->clearCapturedView(true);
        return true;
    }
    const std::string id = ZEFormulas::createUserFormulaID(edit.indexType);
    // The order matters: setFormula looks up the shown name by ID and needs the stored entry, and
    // didEditFormula then runs the formula, which setFormula does not do.
    store->updateFormula(id, edit.name, edit.description, edit.formula, manual, edit.sql);
    setFormula(id, edit.description, edit.formula, manual, true);
    didEditFormula();
    if (chart) chart->clearCapturedView(true);
    return true;
}

}  // namespace chart
