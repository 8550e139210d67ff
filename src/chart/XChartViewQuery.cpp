// The chart's main query: the statement and its row window, when to ask again, the answers turned into
// the chart data table, and the parameter text, rows and code changes that drive it.
#include <algorithm>
#include <cstring>

#include "chart/ChartText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "connect/SDBQueryEngine.h"
#include "data/ZEDataProviderPage.h"
#include "data/ZEDataValue.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "xbase/XActionPacket.h"

namespace chart {

namespace {

using Text = XChartView::Text;

// Gives the key and value of an action, or null. Both the action's kind and the real type of its
// data are checked, so callers need to test only the result.
xbase::XActionPacket_StringForKey* keyValueOf(const std::shared_ptr<xbase::XActionPacket>& action) {
    if (!action || !xbase::isKeyValueXAction(action->actionID)) return nullptr;
    return dynamic_cast<xbase::XActionPacket_StringForKey*>(action->data.get());
}

// Copies a name into a fixed field of the table; a name too long is cut at a character boundary and
// logged, never written past the field.
void copyName(char* field, size_t capacity, const Text& name, const char* what) {
    if (!CopyFixedText(field, capacity, name ? name->c_str() : nullptr))
        HXLOG_AS("XChartView", nullptr, "{} of {} bytes cut to fit {} bytes", what, name->size(),
                 capacity - 1);
}

}  // namespace

// Can be called again: the first call creates the query packet, later ones only renew its
// statement. The listener is set in both cases, since the answers come back to the chart through
// it.
void XChartView::initSql() {
    if (!sql) sql = std::string(kDefaultSql);
    if (mainQueryIndex() == -1) {
        initQueryPacket(sql, "XChartView", "XChartView");
        // A chart that starts out hidden, itself or through a parent view, does not run its query;
        // StartRequest switches it on later.
        mainQuery().setRunning(!isHiddenOrHasHiddenAncestor());
    } else {
        mainQuery().setStatement(sql);
    }
    mainQuery().setAfterAnswerListener(std::static_pointer_cast<XChartView>(shared_from_this()));
}

// Starts or restarts the main query of a visible chart that belongs to a page. It creates the
// packet if none exists, so it may come before any other query call.
void XChartView::StartRequest() {
    if (isHidden() || !ownerPage()) return;
    if (!getMainQueryPacket()) initSql();
    const data::ZEQueryModel query = mainQuery();
    if (!query) return;
    setQuerySQLParam();
    query.setRunning(true);
    // Forgets how many rows were asked for last, so that querySQL finds its need unmet and asks
    // again even though the window has not moved.
    queryItems = 0;
    querySQL();
}

// Collects the chart's query fragments for the free function ReplaceSQLVar. Without an owner page
// the latency is taken as 0.
std::string XChartView::replaceSQLVar(const std::string& text) const {
    QueryFragments f;
    f.option = stroption;
    f.rows = Rows;
    f.fields = Fields;
    f.where = strWhere;
    auto owner = ownerPage();
    f.latency = owner ? owner->latency() : 0;
    return ReplaceSQLVar(text, f);
}

// Decides whether the rows held still cover the window and asks again only if they do not or
// something was changed. It is called after nearly every change of parameters, so a call that
// finds nothing new costs little.
void XChartView::querySQL() {
    if (!sql || sql->empty()) return;
    const data::ZEQueryModel query = mainQuery();
    if (!query) return;
    const bool received = query.hasTable() && sdbData.nTbRows > 0;
    int64_t need = chartItems;
    // The count back from the newest row makes sense only once rows have arrived; before that, and
    // when the window is to be fitted anew (fitviewtype 1), one window's worth is enough.
    if (received && fitviewtype != 1) {
        // Rows from the window's first item to the newest; a window at the oldest row held reaches a
        // window's worth into the older rows the server has.
        const int64_t older = std::clamp<int64_t>(olderRows, 0, chartItems);
        // With 500 rows held, 100 items shown and the window starting at 300, the need is 500 -
        // 300 = 200. With the window at 0 and 1000 older rows on the server, it is 500 - 0 + 100 =
        // 600.
        need = std::max<int64_t>(chartItems, sdbData.nTbRows - beginIndex + (beginIndex == 0 ? older : 0));
    }
    // Four reasons to ask: more rows are needed than were last requested, an action value changed,
    // the statement was marked as changed, or it must be rebuilt. The first two flags are cleared
    // at once; bneedchangesql stays set until applyAnswer, so calls before the answer ask again.
    if (queryItems < need || sdbXActionValueChanged() || query.changedFlag() || bneedchangesql) {
        setSdbXActionValueChanged(false);
        query.setChangedFlag(0);
        Rows = std::string();
        if (bneedchangesql) {
            // The configured row text returns only when the statement is rebuilt; otherwise Rows
            // stays empty until a window is chosen below.
            Rows = RowsCfg;
            // The keys are filled before parsing: a placeholder in a table name does not parse.
            query.setStatement(setSQLReceiveXActions(replaceSQLVar(*sql)));
            // A type of 0 means that the filled statement is not a request. The template goes back
            // into the query and nothing is sent.
            if (query.requestType() == 0) {
                HXLOG("非法请求:{}", query.statement().value_or(""));
                query.setStatement(sql);
                return;
            }
        }
        const int64_t kind = query.requestType();
        // Only requests of these types are prepared and committed here; for others the flags above
        // are still cleared.
        if (kind == 5 || kind == 8 || kind == 17) {
            query.setFixedWithAfterOrBefore(fixedSubTbDataType);
            if (chartType == 1) {
                query.setRowWindow(0, 0);
            } else if (fitviewtype != 2) {
                // The 120 extra rows let the user scroll back a little without a new request. A
                // need of 100 asks for 220 rows, as " row -1 to -220", and the next request for
                // rows comes when the need exceeds 220.
                queryItems = need + 120;
                query.setRowWindow(-1, -queryItems);
                Rows = " row -1 to " + std::to_string(-queryItems);
            }
            Text text = setSQLReceiveXActions(query.request());
            // Setting the fixed key and the domain changes the request, so its text has to be
            // taken and filled a second time.
            if (fixedSubTbDataType != 0) {
                query.setFixed(stringFixedKey, fixedSubTbDataType);
                if (domain) query.setDomain(*domain);
                text = setSQLReceiveXActions(query.request());
            }
            // The panes prepare their own queries before the commit below.
            for (const auto& pane : arrayCharts) pane->prepareLineViewQuery();
            if (text) query.prepare(*text);
            commit();
        }
    }
    // The offset serves one request only; setOffsetnext sets it again for the next step.
    fixedSubTbDataType = 0;
}

// A chart with its own query engine commits without asking the page. Otherwise the owner page can
// hold the request back, while a chart without a page commits freely.
void XChartView::commit() {
    const data::ZEQueryModel query = mainQuery();
    if (!query) return;
    if (ownQueryEngine()) {
        query.commit();
        return;
    }
    auto owner = ownerPage();
    if (!owner || owner->isAllowRequest()) query.commit();
}

// Nothing is sent here; the flag makes the next querySQL ask again.
void XChartView::setQuerySQL(const Text& text) {
    sql = text;
    mainQuery().setChangedFlag(1);
}

// Like setStrWhere, this only stores the fragment and marks the statement; replaceSQLVar puts it
// in when querySQL next rebuilds the text.
void XChartView::setStroption(const Text& option) {
    stroption = option;
    bneedchangesql = true;
}

void XChartView::setStrWhere(const Text& where) {
    strWhere = where;
    bneedchangesql = true;
}

void XChartView::prepareTablePacket(const data::ZEQueryModel& query) { query.takeAnswer(false); }

// Fills the table the formulas read. The field, row, flag and description pointers are taken over
// without copying the data, so they hold only as long as the query keeps those records.
void XChartView::setQueryPacketToSDBData(const data::ZEQueryModel& query, formula::tableData* data) {
    if (!query || !data) return;
    // Each name is emptied first, so that one missing from this answer does not leave the name of
    // the previous one behind.
    data->chFixedKey[0] = 0;
    if (const Text key = query.fixedKey()) copyName(data->chFixedKey, sizeof data->chFixedKey, key, "fixed key");
    data->chDBName[0] = data->chTBName[0] = data->chTBNameParameters[0] = 0;
    if (auto name = query.tableName()) {
        copyName(data->chTBName, sizeof data->chTBName, name, "table name");
        copyName(data->chTBNameParameters, sizeof data->chTBNameParameters, query.tableNameParameters(),
                 "table parameters");
    }
    if (auto name = query.databaseName()) copyName(data->chDBName, sizeof data->chDBName, name, "database name");
    // Without a table only the key and names are renewed; the row pointers and counts keep their
    // earlier values.
    if (!query.hasTable()) return;
    const data::ZEQueryModel::Records records = query.records();
    data->pTbField = records.fields;
    data->pTbData = records.data;
    data->pchFlags = records.flags;
    data->nTbFields = static_cast<int32_t>(records.fieldCount);
    data->pDescript = records.descripts;
    data->nDescripts = static_cast<int32_t>(records.descriptCount);
    data->nTbRecordSize = static_cast<int32_t>(records.recordSize);
    data->nTbDataSize = static_cast<int32_t>(records.dataSize);
    data->nTbRows = static_cast<int32_t>(records.rows);
    // The formulas see the rows held as the whole table: sized by the table's total, every series
    // of every indicator would take room for rows never received.
    data->nTbTotalRows = data->nTbRows;
    // Rows are numbered from 1 here, so the last one equals the row count; an empty table gives
    // first 1 and end 0.
    data->nFirstRow = 1;
    data->nEndRow = data->nTbRows;
}

// Handles answers to the main query only; others are ignored. The order matters: the answer is
// taken, the table filled from it, and only then do applyAnswer and the formulas read that table.
void XChartView::doReceive(const data::ZEQueryModel& query) {
    if (!query || !query.is(getMainQueryPacket())) return;
    ++answers;
    prepareTablePacket(query);
    setQueryPacketToSDBData(query, &sdbData);
    // The first row is counted from 1, so an answer starting at row 301 means 300 older rows on
    // the server. querySQL uses this when the window reaches the oldest row held.
    olderRows = query.firstRow() > 1 ? query.firstRow() - 1 : 0;
    stringFixedKey = sdbData.chFixedKey;
    if (sdbData.nTbRows == 0) HXLOG("answer without rows for {}", stringFixedKey);
    applyAnswer(query.update());
    doAfterQuery(query);
    // True for the first answer after a code change. The drawings are fetched only if their file
    // is not the one already requested, and the call with an empty text reports that the chart's
    // rows are there.
    if (!dataChartReady) {
        if (!dataLinesReady && requestedDrawPath != getDrawLineFilePath()) downloadOwnerDraw();
        reloadOwnerDraw(std::string());
    }
}

// Moves the window, reruns the formulas and settles the cursor after an answer. Status 2 leaves
// the window start where it was at first; other values put it at the newest rows.
void XChartView::applyAnswer(int32_t status) {
    if (status != 2) {
        // With 500 rows, 100 items shown and 5 edge items the window starts at 405, which leaves 5
        // free places after the newest row. Fewer rows than fit give 0 instead of a negative
        // start.
        beginIndex = std::max<int64_t>(0, sdbData.nTbRows - chartItems + edgeItems);
        offsetX = 0;
    }
    setchartType(chartType);
    isNeedsRunFormula = false;
    runFormula();

    // Gathered after runFormula and before nTotalItems is overwritten below, so that it holds both
    // the new and the old item count.
    FollowState s;
    s.updateStatus = status;
    s.newItems = scaleX.nTotalItems;
    s.oldItems = nTotalItems;
    s.cursorShown = bShowCursor && showCrossCursor;
    s.cursorIndex = cursorIndex;
    s.beginIndex = beginIndex;
    s.chartItems = chartItems;
    s.edgeItems = edgeItems;
    const bool follow = WindowFollows(s);
    const int64_t n = scaleX.nTotalItems;
    auto followNewest = [&] {
        beginIndex = FollowBegin(n, beginIndex, chartItems, edgeItems);
        // The cursor goes to the last item, or to 0 when there are none.
        cursorIndex = n > 0 ? n - 1 : 0;
        auto pane = cursorView.lock();
        auto object = pane ? pane->getLineObjectAtIndex(0) : nullptr;
        cursorValue = object ? object->getCursorValueAtIndex(cursorIndex) : 0;
        offsetX = 0;
    };
    nTotalItems = n;
    if (follow) followNewest();
    // Shows every row received, as setRowsNoQuery asks for; the edge items are added on top.
    if (fitviewtype == 2) {
        chartItems = sdbData.nTbRows + edgeItems;
        beginIndex = 0;
    } else if (fitviewtype == 1) {
        // Shows at most the recommended number of rows. With 500 rows and room for 100, t is 400
        // and the window holds 100 rows plus the edge; with 60 rows, t is 0 and all 60 are shown.
        const int64_t t = std::max<int64_t>(0, sdbData.nTbRows - getDefaultCycleCount());
        chartItems = sdbData.nTbRows - t + edgeItems;
        beginIndex = t;
        // chartItems has just changed, so the start found by followNewest no longer fits and is
        // worked out again.
        if (follow) beginIndex = FollowBegin(n, beginIndex, chartItems, edgeItems);
    }
    offsetX = 0;
    // The rebuild request and the fit mode last for one answer; left set, they would resize the
    // window at each later update.
    bneedchangesql = false;
    fitviewtype = 0;
    bResetCursorRects = true;
}

void XChartView::doAfterQuery(const data::ZEQueryModel& query) {
    if (query && query.is(getMainQueryPacket()) && !isHiddenOrHasHiddenAncestor()) clearCapturedView(true);
}

// ---- parameters

std::string XChartView::getNewfullparam(const Text& param) const {
    return GetNewFullParam(sersqlparam, param);
}

// Merges new parameter text into the stored one and queries again. When the merge changes nothing
// it returns at once, and a cmdName passed along is then not taken over either.
void XChartView::setSqlparam(const Text& param, const Text& cmdName) {
    const std::string merged = getNewfullparam(param);
    if (sersqlparam && merged == *sersqlparam) return;
    // Drawings not yet loaded are not saved: their empty list would replace the stored ones.
    if (dataChartReady && dataLinesReady) SaveOwnerDrawLines();
    // Path and key depend on the parameters and on cmdname, so the old ones are noted, and the old
    // drawings saved, before either changes.
    const std::string drawPath = getDrawLineFilePath(), drawKey = getDrawLineKey();
    if (cmdName) cmdname = cmdName;
    changeParam(param);
    // Another file has to be fetched first. When only the key inside the same file differs, the
    // drawings can be read from it directly, provided the file has already arrived.
    if (getDrawLineFilePath() != drawPath)
        downloadOwnerDraw();
    else if (getDrawLineKey() != drawKey && dataLinesReady)
        reloadOwnerDraw(drawPath);
    sersqlparam = merged;
    setSdbXActionValueChanged(true);
    bneedchangesql = true;
    // Before initSql there is no packet; the flags set above then make the first querySQL build
    // the statement and ask.
    if (getMainQueryPacket()) querySQL();
}

// Takes items of key, value and an optional remark. The names option, Fields, Where and Rows also
// set the matching part of the statement; every named item ends up among the receive actions,
// where the placeholders find it.
void XChartView::changeParam(const Text& param) {
    if (!param || param->empty()) return;
    for (const auto& item : SplitParamItems(*param)) {
        const std::string& key = item[0];
        std::string value = item[1];
        const std::string remark = item.size() > 2 ? item[2] : std::string();
        if (EqualsNoCase(key, "option")) {
            // The word "null" stands for no option, so "option:null" clears an earlier one.
            if (EqualsNoCase(value, "null")) value.clear();
            setStroption(value);
        } else if (EqualsNoCase(key, "Fields")) {
            setFields(value);
        } else if (EqualsNoCase(key, "Where")) {
            setStrWhere(value);
        } else if (EqualsNoCase(key, "Rows")) {
            setRows(value);
        }
        // Every action with this key, in any case, gets the value. A key that none has is
        // registered as a new parameter, so later calls find it.
        bool matched = false;
        if (const auto* list = getReceiveXActions()) {
            for (const auto& action : *list) {
                auto* entry = keyValueOf(action);
                if (!entry || !entry->key || !EqualsNoCase(*entry->key, key)) continue;
                entry->stringValue = value;
                action->remark = remark;
                matched = true;
            }
        }
        if (!matched && !key.empty())
            registerReciveXAction(kXActionParameter,
                                  std::make_shared<xbase::XActionPacket_StringForKey>(value, key),
                                  std::string());
    }
}

void XChartView::onSqlParamChange(const Text& cmdName, const Text& param) {
    disableMovingChart();
    setSqlparam(param, cmdName);
}

// The key must match in case here, unlike in changeParam. If several actions have it, the last one
// counts; no match gives no value.
Text XChartView::getVarialValue(const std::string& key) const {
    Text found;
    if (const auto* list = getReceiveXActions())
        for (const auto& action : *list)
            if (auto* entry = keyValueOf(action); entry && entry->key == key) found = entry->stringValue;
    return found;
}

// Reads a text such as "OFFSET 2 IN (ABC)": the number between the two words becomes 2 and the
// domain "ABC". Without "OFFSET" the number is 0 and the earlier domain stays.
void XChartView::setOffsetnext(const Text& text) {
    offsetnext = text;
    const std::string t = text.value_or("");
    const size_t offset = t.rfind("OFFSET");
    const std::string after = offset == std::string::npos ? std::string() : t.substr(offset + 6);
    const size_t in = after.find("IN");
    fixedSubTbDataType = std::strtoll(after.substr(0, in).c_str(), nullptr, 10);
    const size_t open = after.rfind('(');
    if (open != std::string::npos) {
        const size_t close = after.find(')', open);
        // Without a closing bracket the rest of the text is taken as the domain; spaces at both
        // ends are dropped.
        std::string d =
            after.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        while (!d.empty() && d.back() == ' ') d.pop_back();
        while (!d.empty() && d.front() == ' ') d.erase(0, 1);
        domain = d;
    }
    querySQL();
}

// Stores the row text twice because querySQL empties Rows, while RowsCfg brings it back at each
// rebuild. The item count is left at 0 until the answer, when mode 2 sets it to the rows received
// plus the edge.
void XChartView::setRowsNoQuery(const Text& rows) {
    Rows = rows;
    RowsCfg = rows;
    bneedchangesql = true;
    fitviewtype = 2;
    queryItems = 0;
    chartItems = 0;
}

void XChartView::setRows(const Text& rows) {
    setRowsNoQuery(rows);
    querySQL();
}

// One item takes 9 units of width and fractions are dropped: a width of 905 gives 100 items.
int64_t XChartView::getDefaultCycleCount() const {
    return static_cast<int64_t>(rectGraph.size.width / 9.0);
}

// Returns to a window sized by the chart's width. Without query, only the mode is prepared, and
// the item count changes when the next answer is applied.
void XChartView::setRecommendCycleCount(bool query) {
    queryItems = 0;
    fitviewtype = 1;
    Rows = std::string();
    RowsCfg = std::string();
    if (!query) return;
    chartItems = getDefaultCycleCount();
    querySQL();
}

// Has to run while the old code is still set, since the drawing file and its key are found through
// the code.
void XChartView::OnBeforeChangeCode() {
    disableMovingChart();
    if (toolLinesChanged()) SaveOwnerDrawLines();
}

void XChartView::OnChangeCode(const Text& previous) {
    // With the lock on, the present window and row settings carry over to the new code.
    if (!rowsCfgLock) {
        if (!RowsCfg || RowsCfg->empty())
            setRecommendCycleCount(false);
        else
            setRowsNoQuery(RowsCfg);
    }
    if (!zelkcode() || zelkcode()->empty()) return;
    // The new code's drawings wait for both its rows and its drawing file. Until both have come,
    // setSqlparam does not save, so the old lines cannot end up under the new code.
    dataChartReady = dataLinesReady = false;
    resetFormulas();
    // The code is also a query parameter; this puts it where the statement's placeholders take it
    // from.
    changeParam("ZelkCode:" + *zelkcode());
    downloadOwnerDraw();
    bneedchangesql = true;
    // The overlay lines of the new code's record, without redraw; the record applies again once reset.
    if (overliecfg && !(previous && EqualsNoCase(*previous, *zelkcode()))) {
        overlie(false);
        resetOverlie();
    }
    if (getMainQueryPacket()) querySQL();
}

// Turns a changed binding value into parameter text, so it takes the same path as other
// parameters, and a value that leaves the merged text as it was causes no query.
void XChartView::observeValueForKeyPath(const std::string& keyPath, platform::Object* object,
                                        const platform::KeyValueChange& change, void* context) {
    XView::observeValueForKeyPath(keyPath, object, change, context);
    auto* binding = static_cast<data::ZEProviderBinding*>(context);
    if (!binding || change.newValue.isNil()) return;
    std::string property = binding->destProp();
    // A property the chart does not have is bound through the template dictionary, its name
    // lower-cased: the parameter key of that name in any case is meant.
    constexpr std::string_view kTemplatePrefix = "templateview.";
    if (property.starts_with(kTemplatePrefix)) {
        property.erase(0, kTemplatePrefix.size());
        if (const auto* list = getReceiveXActions())
            for (const auto& action : *list)
                if (auto* entry = keyValueOf(action);
                    entry && entry->key && EqualsNoCase(*entry->key, property))
                    property = *entry->key;
    }
    // The command name and the security code are not handled as plain parameters here.
    if (property.empty() || property == "cmdname" || EqualsNoCase(property, "zelkcode")) return;
    std::string value = change.newValue.stringValue();
    // A table cell is passed by its text, and a cell without text gives an empty value.
    if (auto cell = change.newValue.objectAs<data::ZEDataValue>()) value = cell->text.value_or("");
    setSqlparam(property + ":" + value, std::nullopt);
}

uint64_t XChartView::cycleType() const {
    return CycleTypeOf(sersqlparam.value_or(""));
}

int64_t XChartView::adjustmentType() const {
    return AdjustmentTypeOf(sersqlparam.value_or(""));
}

}  // namespace chart
