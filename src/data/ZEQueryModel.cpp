/*
 * Gives callers one handle to a query packet, covering its statement, its commits and its answer,
 * without keeping the packet alive. The model holds a weak reference that its methods lock on use;
 * if the query is gone, setters do nothing and getters return a neutral value such as 0, -1 or no
 * text. Calls take one of three routes: straight to the packet, through phaseOf to the phase that
 * holds the request, or through table() to the received table. The const methods leave the handle
 * unchanged but may well change the query behind it.
 */
#include "data/ZEQueryModel.h"

#include "connect/SDBPhasePacket.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"

namespace data {

namespace {

using Text = ZEQueryModel::Text;
using connection::SDBPhasePacket;
using connection::SDBQueryDataPacket;
using connection::ZHFCTableBasePacket;

// Covers both a query that is gone and one without a phase, so callers test a single pointer. The
// result holds the phase itself; the lock on the query ends here.
std::shared_ptr<SDBPhasePacket> phaseOf(const std::weak_ptr<SDBQueryDataPacket>& query) {
    auto q = query.lock();
    return q ? q->getSDBPhase() : nullptr;
}

}  // namespace

ZEQueryModel::ZEQueryModel(const std::shared_ptr<SDBQueryDataPacket>& query) : query_(query) {}

// An object of another type, or a null one, gives a model without a query, which then answers with
// the fallback values.
ZEQueryModel ZEQueryModel::fromObject(const std::shared_ptr<platform::Object>& object) {
    return ZEQueryModel(std::dynamic_pointer_cast<SDBQueryDataPacket>(object));
}

// ---- the query

bool ZEQueryModel::is(const std::shared_ptr<SDBQueryDataPacket>& query) const {
    // Null never matches, so two models whose queries are both gone do not count as equal, and
    // neither does such a model compared with itself.
    return query && query == query_.lock();
}

bool ZEQueryModel::is(const ZEQueryModel& other) const { return is(other.query_.lock()); }

std::shared_ptr<platform::Object> ZEQueryModel::queryObject() const { return query_.lock(); }

// The static forms take a query the caller already holds and need no lock. The reference returned
// here is tied to that query, while statement() hands out a copy.
const Text& ZEQueryModel::statementOf(const SDBQueryDataPacket& query) { return query.getStringSQL(); }

const std::string& ZEQueryModel::nameOf(const SDBQueryDataPacket& query) { return query.queryName(); }

void ZEQueryModel::prepareInPlace(SDBQueryDataPacket& query, const std::string& text) { query.setQuerySQL(text); }

std::string ZEQueryModel::name() const {
    auto q = query_.lock();
    return q ? q->queryName() : std::string();
}

std::string ZEQueryModel::remark() const {
    auto q = query_.lock();
    return q ? q->queryRemark() : std::string();
}

// -1 means that the query is gone, since 0 could be a real index.
int32_t ZEQueryModel::index() const {
    auto q = query_.lock();
    return q ? q->queryIndex() : -1;
}

std::shared_ptr<connection::SDBQueryEngine> ZEQueryModel::engine() const {
    auto q = query_.lock();
    return q ? q->queryEngine() : nullptr;
}

// The two listener setters fill separate places in the packet, so setting one does not replace the
// other. If the query is gone, the listener is dropped without notice.
void ZEQueryModel::setListener(const std::shared_ptr<connection::SDBAnswerListener>& listener) const {
    if (auto q = query_.lock()) q->setAnswerListener(listener);
}

void ZEQueryModel::setAfterAnswerListener(const std::shared_ptr<connection::SDBAnswerListener>& listener) const {
    if (auto q = query_.lock()) q->setAfterAnswerListener(listener);
}

// ---- the statement

Text ZEQueryModel::statement() const {
    auto q = query_.lock();
    return q ? q->getStringSQL() : std::nullopt;
}

void ZEQueryModel::setStatement(const Text& text) const {
    if (auto q = query_.lock()) q->setStringSQL(text);
}

// Goes through setQuerySQL, as prepareInPlace does, while setStatement uses setStringSQL; keep the
// two paths apart when changing either.
void ZEQueryModel::prepare(const std::string& text) const {
    if (auto q = query_.lock()) q->setQuerySQL(text);
}

Text ZEQueryModel::sentStatement() const {
    auto q = query_.lock();
    return q ? q->stringQuery() : std::nullopt;
}

int64_t ZEQueryModel::requestType() const {
    auto phase = phaseOf(query_);
    return phase ? phase->getRequestType() : 0;
}

// The phase is asked to make the request at each call; nothing is cached in the model. No text
// comes back if there is no phase.
Text ZEQueryModel::request() const {
    auto phase = phaseOf(query_);
    return phase ? phase->makeSDBQueryRequest() : std::nullopt;
}

bool ZEQueryModel::hasParsedStatement() const {
    auto phase = phaseOf(query_);
    return phase && phase->hasStatement();
}

// Parses in a phase of its own that is dropped on return, so checking a text does not disturb the
// parsed statement of a live query. A non-null result counts as success.
bool ZEQueryModel::statementParses(const std::string& text) {
    SDBPhasePacket probe;
    return probe.phaseSentence(text.c_str()) != nullptr;
}

// The window goes into the phase only; this method does not commit, so sending it is a separate
// step for the caller.
void ZEQueryModel::setRowWindow(int64_t first, int64_t last) const {
    if (auto phase = phaseOf(query_)) phase->setRow(first, last);
}

void ZEQueryModel::clearRowWindow() const {
    if (auto phase = phaseOf(query_)) phase->clearRow();
}

void ZEQueryModel::setColumnWindow(int64_t first, int64_t last) const {
    if (auto phase = phaseOf(query_)) phase->setCol(first, last);
}

// The phase gets a C string here, as in the other path, key and domain setters, so text after an
// embedded null byte would not reach it.
void ZEQueryModel::setExpand(const std::string& paths) const {
    if (auto phase = phaseOf(query_)) phase->setExpand(paths.c_str());
}

void ZEQueryModel::setCollapse(const std::string& paths) const {
    if (auto phase = phaseOf(query_)) phase->setCollapse(paths.c_str());
}

void ZEQueryModel::clearExpand() const {
    if (auto phase = phaseOf(query_)) phase->clearExpand();
}

void ZEQueryModel::toggleHierarchy(const std::string& path) const {
    if (auto phase = phaseOf(query_)) phase->toggleHierarchy(path.c_str());
}

void ZEQueryModel::setFixed(const std::string& key, int64_t offset) const {
    if (auto phase = phaseOf(query_)) phase->setFixed(key.c_str(), offset);
}

void ZEQueryModel::setFixedWithAfterOrBefore(int64_t offset) const {
    if (auto phase = phaseOf(query_)) phase->setFixedWithAfterOrBefore(offset);
}

void ZEQueryModel::setDomain(const std::string& domain) const {
    if (auto phase = phaseOf(query_)) phase->setDomain(domain.c_str());
}

Text ZEQueryModel::tableName() const {
    auto phase = phaseOf(query_);
    return phase ? phase->getTBName() : std::nullopt;
}

Text ZEQueryModel::tableNameParameters() const {
    auto phase = phaseOf(query_);
    return phase ? phase->getTBNameParameters() : std::nullopt;
}

Text ZEQueryModel::databaseName() const {
    auto phase = phaseOf(query_);
    return phase ? phase->getDBName() : std::nullopt;
}

// ---- commits

int64_t ZEQueryModel::commit(const Text& text) const {
    // -1 is the model's own answer for a query that is gone; otherwise the packet's result is
    // passed on unchanged.
    auto q = query_.lock();
    return q ? q->commitQuery(text) : -1;
}

int64_t ZEQueryModel::commit() const {
    auto q = query_.lock();
    return q ? q->commitQuery() : -1;
}

// Sets only the wanted status; neither commitQuery nor pauseQuery is called from here.
void ZEQueryModel::setRunning(bool running) const {
    if (auto q = query_.lock())
        q->setOperateStatus(running ? connection::kSDBOperateRun : connection::kSDBOperatePause);
}

// Compares the wanted status, the one setRunning writes, not the value that status() reads from
// queryStatus(). A status other than run gives false, as does a missing query.
bool ZEQueryModel::isRunning() const {
    auto q = query_.lock();
    return q && q->operateStatus() == connection::kSDBOperateRun;
}

int64_t ZEQueryModel::wantedStatus() const {
    auto q = query_.lock();
    return q ? q->operateStatus() : 0;
}

int64_t ZEQueryModel::pause() const {
    auto q = query_.lock();
    return q ? q->pauseQuery() : -1;
}

// The model keeps its weak reference afterwards. Once the packet is destroyed, later calls fall
// back to their neutral values.
int64_t ZEQueryModel::remove() const {
    auto q = query_.lock();
    return q ? q->deleteQuery() : -1;
}

int64_t ZEQueryModel::changedFlag() const {
    auto q = query_.lock();
    return q ? q->sdbChangedFlag() : 0;
}

void ZEQueryModel::setChangedFlag(int64_t flag) const {
    if (auto q = query_.lock()) q->setSdbChangedFlag(flag);
}

bool ZEQueryModel::askStatement() const {
    auto q = query_.lock();
    return q && q->askStatement();
}

int64_t ZEQueryModel::awaitingSince() const {
    auto q = query_.lock();
    return q ? q->awaitingSince() : 0;
}

int64_t ZEQueryModel::status() const {
    auto q = query_.lock();
    return q ? q->queryStatus() : 0;
}

char ZEQueryModel::lastChange() const {
    auto q = query_.lock();
    // A blank stands for a query that is gone, so the caller gets a printable character rather
    // than a null one.
    return q ? q->lastChange() : ' ';
}

std::shared_ptr<platform::Object> ZEQueryModel::target() const {
    auto q = query_.lock();
    return q ? q->queryTarget() : nullptr;
}

// ---- the answer

void ZEQueryModel::takeAnswer(bool countChanges) const {
    if (auto q = query_.lock()) q->updateTbDataWithTimerChangeCounter(countChanges);
}

int32_t ZEQueryModel::update() const {
    auto q = query_.lock();
    return q ? q->getUpdateStatus() : 0;
}

Text ZEQueryModel::errorText() const {
    auto q = query_.lock();
    return q ? q->errorInfo() : std::nullopt;
}

int32_t ZEQueryModel::errorCode() const {
    auto q = query_.lock();
    return q ? q->errorCode() : 0;
}

// The answer getters below start here. Null means that the query is gone or has no table, and they
// treat both cases alike.
std::shared_ptr<ZHFCTableBasePacket> ZEQueryModel::table() const {
    auto q = query_.lock();
    return q ? q->getTablePacket() : nullptr;
}

std::shared_ptr<platform::Object> ZEQueryModel::tableObject() const { return table(); }

// Makes one getter per table member; fieldCount, for example, becomes "t ? t->tbFields : 0". It
// reads data members, so styleCount, which has to call tbStyles(), is written out below.
#define HX_TABLE_COUNT(name, member, none) \
    int64_t ZEQueryModel::name() const {   \
        auto t = table();                  \
        return t ? t->member : none;       \
    }
// Without a table these all give 0, so firstRow and endRow alone cannot tell a missing table from
// one that starts at row 0.
HX_TABLE_COUNT(fieldCount, tbFields, 0)
HX_TABLE_COUNT(heldRows, tbRows, 0)
HX_TABLE_COUNT(totalRows, tbTotalRows, 0)
HX_TABLE_COUNT(firstRow, firstRow, 0)
HX_TABLE_COUNT(endRow, endRow, 0)
HX_TABLE_COUNT(totalColumns, tbTotalCols, 0)
HX_TABLE_COUNT(firstColumn, firstCol, 0)
HX_TABLE_COUNT(endColumn, endCol, 0)
HX_TABLE_COUNT(contentType, tbContentType, 0)
#undef HX_TABLE_COUNT

int32_t ZEQueryModel::styleCount() const {
    auto t = table();
    return t ? t->tbStyles() : 0;
}

Text ZEQueryModel::fieldName(int64_t column, int64_t alias) const {
    auto t = table();
    return t ? t->getFieldNameAtColumn(column, alias) : std::nullopt;
}

int64_t ZEQueryModel::fieldType(int64_t column) const {
    auto t = table();
    // The range is checked before the table is asked: with 5 fields, columns 0 to 4 pass, while -1
    // and 5 give 0.
    return t && column >= 0 && column < t->tbFields ? t->getDataTypeAtColumn(column) : 0;
}

// The raw pointer does not keep the table alive, because the shared pointer taken here ends on
// return. A caller that keeps it should hold table() as well.
const connection::DBTableField* ZEQueryModel::field(int64_t column) const {
    auto t = table();
    return t ? t->getTbFieldAtIndex(column) : nullptr;
}

int64_t ZEQueryModel::columnOf(const std::string& field) const {
    auto t = table();
    // -1 rather than 0 for a missing table, because 0 is a valid column; fieldType turns that -1
    // into 0.
    return t ? t->getColumnAtField(field.c_str()) : -1;
}

Text ZEQueryModel::cellText(int64_t row, int64_t column, const char* format) const {
    auto t = table();
    return t ? t->getDataStringAtRow(row, column, format) : std::nullopt;
}

Text ZEQueryModel::cellText(int64_t row, const std::string& field, const char* format) const {
    auto t = table();
    return t ? t->getDataStringAtRow(row, field.c_str(), format) : std::nullopt;
}

int64_t ZEQueryModel::cellFlags(int64_t row, int64_t column) const {
    auto t = table();
    return t ? t->getDataFlagsAtRow(row, column) : 0;
}

// 0.0 is also the answer without a table, so it does not prove that the cell holds zero; cellText
// returns no text in that case.
double ZEQueryModel::cellValue(int64_t row, int64_t column) const {
    auto t = table();
    return t ? t->getDataAtRow(row, column) : 0.0;
}

double ZEQueryModel::cellValue(int64_t row, const std::string& field) const {
    auto t = table();
    return t ? t->getDataAtRow(row, field.c_str()) : 0.0;
}

Text ZEQueryModel::keyText(int64_t row) const {
    auto t = table();
    return t ? t->getKeyDataStringAtRow(row) : std::nullopt;
}

Text ZEQueryModel::keyFieldName() const {
    auto t = table();
    return t ? t->getKeyFieldName() : std::nullopt;
}

std::string ZEQueryModel::text(bool withHeader) const {
    auto t = table();
    return t ? t->createTextWithHeader(withHeader) : std::string();
}

// The keys as the received table took them at its last merge.
#define HX_QUERY_KEY(name, member)             \
    Text ZEQueryModel::name() const {          \
        auto t = table();                      \
        return t ? t->member() : std::nullopt; \
    }
// These members are called as functions, unlike those in HX_TABLE_COUNT. No text means that there
// is no table or that the table gave none.
HX_QUERY_KEY(fixedKey, stringFixedKey)
HX_QUERY_KEY(fixedKeyType, stringFixedKeyType)
HX_QUERY_KEY(fixedKeyPath, stringFixedKeyPath)
HX_QUERY_KEY(previousKey, stringPreviousKey)
HX_QUERY_KEY(previousKeyType, stringPreviousKeyType)
HX_QUERY_KEY(nextKey, stringNextKey)
HX_QUERY_KEY(nextKeyType, stringNextKeyType)
#undef HX_QUERY_KEY

Text ZEQueryModel::descriptText(int64_t row, const std::string& field, const char* format) const {
    auto t = table();
    return t ? t->getDescriptDataStringAtRow(row, field.c_str(), format) : std::nullopt;
}

// Works on a table the caller already holds. The error is the table's own errorInfo, whereas
// errorText() asks the query, so the two need not agree.
ZEQueryModel::Extent ZEQueryModel::extentOf(const ZHFCTableBasePacket& t) {
    Extent e;
    e.totalRows = t.tbTotalRows;
    e.firstRow = t.firstRow;
    e.endRow = t.endRow;
    e.totalColumns = t.tbTotalCols;
    e.firstColumn = t.firstCol;
    e.endColumn = t.endCol;
    e.styles = t.tbStyles();
    e.error = t.errorInfo;
    return e;
}

// One table pointer serves the whole extent, so its values come from the same table object;
// separate getter calls would fetch the pointer anew each time. Without a table a default Extent
// is returned.
ZEQueryModel::Extent ZEQueryModel::extent() const {
    auto t = table();
    return t ? extentOf(*t) : Extent();
}

// The result stores no reference to the table itself, so a caller that works on the record data
// should hold table() for as long as it does. Without a table the Records stay as constructed.
ZEQueryModel::Records ZEQueryModel::records() const {
    Records r;
    auto t = table();
    if (!t) return r;
    r.fields = t->pTbField();
    r.data = t->pTbData();
    r.flags = t->pchFlags();
    r.descripts = t->pTbDescript();
    r.fieldCount = t->tbFields;
    r.descriptCount = t->tbDescripts();
    r.recordSize = t->tbRecordSize;
    r.dataSize = t->tbDataSize;
    r.rows = t->tbRows;
    r.totalRows = t->tbTotalRows;
    r.firstRow = t->firstRow;
    r.endRow = t->endRow;
    return r;
}

// ---- pushes

const uint8_t* ZEQueryModel::changeCounters() const {
    // The pointer belongs to the table and is valid no longer than it; null means that there is no
    // table or that the table gave none.
    auto t = table();
    return t ? t->getTimerChangeCounter() : nullptr;
}

// Asks the table to do its refresh step, so it is not a plain read like changeCounters(). The
// returned vector belongs to the caller and is empty without a table.
std::vector<int64_t> ZEQueryModel::tickChangeCounters() const {
    auto t = table();
    return t ? t->doTimerRefresh() : std::vector<int64_t>();
}

}  // namespace data
