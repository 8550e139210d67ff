/*
 * Runs a query with parameters and turns its answers into dataset records. setSqlModel lower-cases
 * the model and collects its parameters, setParamsValue changes them, and executeQuery fills them
 * in and commits the text through a packet that is held weakly. doQueryCallBack takes each answer:
 * it merges the packet's table, hands it to an internal provider used as a cell reader, and then
 * rebuilds the records or refreshes the changed cells. The packet and the model must be set before
 * executeQuery, and the parameters after the model.
 */
#include "data/ZESQLDataSet.h"

#include "connect/INetHalvexClient.h"
#include "connect/SDBPhasePacket.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "data/RecordValues.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataValue.h"
#include "platform/AppLog.h"
#include "platform/Text.h"

namespace data {

namespace {

std::string textOf(const platform::Value& v) { return v.isNil() ? std::string() : v.stringValue(); }

// Records mark a missing value with ZEEmptyValue() rather than nil, and fillChangeData tests for
// that mark.
platform::Value orEmpty(platform::Value v) { return v.isNil() ? ZEEmptyValue() : v; }

template <class T>
platform::Value objectOrNil(const std::shared_ptr<T>& o) {
    return o ? platform::Value(o) : platform::Value();
}

template <class T>
platform::Value textOrNil(const std::optional<T>& t) {
    return t ? platform::Value(*t) : platform::Value();
}

}  // namespace

HX_CLASS(ZESQLDataSet) {
    c.declare({
        method("setSqlModel:", &ZESQLDataSet::setSqlModel),
        method("sqlModel", [](const ZESQLDataSet& d) { return d.sqlModel(); }),
        method("setParamsValue:forKey:", [](ZESQLDataSet& d, const platform::Value& v,
                                            const std::string& key) { d.setParamsValue(v, key); }),
        method("containsParamWithKey:",
               [](const ZESQLDataSet& d, const std::string& key) { return d.containsParamWithKey(key); }),
        method("sqlParams",
               [](const ZESQLDataSet& d) {
                   return d.sqlParams() ? platform::Value(*d.sqlParams()) : platform::Value::null();
               }),
        method("setQueryRow:toEnd:", &ZESQLDataSet::setQueryRow),
        method("executeQuery", [](ZESQLDataSet& d) { return d.executeQuery(); }),
        method("executeQuery:",
               [](ZESQLDataSet& d, const std::string& text) { return d.executeQuery(text); }),
        method("pauseQuery", &ZESQLDataSet::pauseQuery),
        method("deleteQuery", &ZESQLDataSet::deleteQuery),
        method("executeUpdate", &ZESQLDataSet::executeUpdate),
        method("recordCount", [](const ZESQLDataSet& d) { return d.tableRecordCount(); }),
        method("firstRow", &ZESQLDataSet::firstRow),
        method("totalRows", &ZESQLDataSet::totalRows),
        method("doQueryCallBack:",
               [](ZESQLDataSet& d, const std::shared_ptr<platform::Object>& packet) {
                   d.doQueryCallBack(std::dynamic_pointer_cast<connection::SDBQueryDataPacket>(packet));
               }),
        method("stringValueForName:atRow:", [](const ZESQLDataSet& d, const std::string& name,
                                               int64_t row) { return d.stringValueForName(name, row); }),
        method("getValueFromTableAtRow:withField:",
               [](const ZESQLDataSet& d, int64_t row, const std::string& f) {
                   return d.getValueFromTableAtRow(row, f);
               }),
        method("getFormatValueAtRow:withField:",
               [](const ZESQLDataSet& d, int64_t row, const std::string& f) {
                   return objectOrNil(d.getFormatValueAtRow(row, f));
               }),
        method("getThumbnailInfoAtRow:withField:",
               [](const ZESQLDataSet& d, int64_t row, const std::string& f) {
                   return objectOrNil(d.getThumbnailInfoAtRow(row, f));
               }),
        method("getRowMetaDataAtRow:",
               [](const ZESQLDataSet& d, int64_t row) { return objectOrNil(d.getRowMetaDataAtRow(row)); }),
        method("getFormatBinaryAtRow:andFieldName:",
               [](const ZESQLDataSet& d, int64_t row, const std::string& f) {
                   return textOrNil(d.getFormatBinaryAtRow(row, f));
               }),
        method("getRowlineFlagsAtRow:", &ZESQLDataSet::getRowlineFlagsAtRow),
        method("timerChangeCounterAtRow:atColumn:", &ZESQLDataSet::timerChangeCounterAtRow),
        method("valueChangedAtRow:withFieldName:",
               [](const ZESQLDataSet& d, int64_t row, const std::string& f) {
                   return d.valueChangedAtRow(row, f);
               }),
        method("indexField", [](const ZESQLDataSet& d) { return d.indexField; }),
        method("setIndexField:", [](ZESQLDataSet& d, const std::string& f) { d.indexField = f; }),
        method("updateState", [](const ZESQLDataSet& d) { return static_cast<int64_t>(d.updateState); }),
        method("setUpdateState:",
               [](ZESQLDataSet& d, int64_t s) { d.updateState = static_cast<uint32_t>(s); }),
    });
}

// A script wrapper that passes its calls on to dataSet. Each entry tests the pointer first, so a
// wrapper without a dataset reads as empty text, null, nil, 0 or false, and its setters do
// nothing.
HX_CLASS(JSSQLDataSet) {
    c.scriptNaming(platform::ScriptNaming::JoinedKeywords);
    auto ds = [](const JSSQLDataSet& j) -> ZESQLDataSet& { return *j.dataSet; };
    c.declare({
        property(
            "sqlModel", [ds](JSSQLDataSet& j) { return j.dataSet ? ds(j).sqlModel() : std::string(); },
            [](JSSQLDataSet& j, const std::string& m) {
                if (j.dataSet) j.dataSet->setSqlModel(m);
            }),
        property(
            "indexField", [](JSSQLDataSet& j) { return j.dataSet ? j.dataSet->indexField : std::string(); },
            [](JSSQLDataSet& j, const std::string& f) {
                if (j.dataSet) j.dataSet->indexField = f;
            }),
        readonly("sqlParams",
                 [](JSSQLDataSet& j) {
                     return j.dataSet && j.dataSet->sqlParams() ? platform::Value(*j.dataSet->sqlParams())
                                                                : platform::Value::null();
                 }),
        readonly("recordCount",
                 [](JSSQLDataSet& j) {
                     return static_cast<int64_t>(j.dataSet ? j.dataSet->tableRecordCount() : 0);
                 }),
        method("stringValueForName:atRow:",
               [](const JSSQLDataSet& j, const std::string& name, int64_t row) {
                   return j.dataSet ? j.dataSet->stringValueForName(name, row) : std::string();
               }),
        method("getValueFromTableAtRow:withField:",
               [](const JSSQLDataSet& j, int64_t row, const std::string& f) {
                   return j.dataSet ? j.dataSet->getValueFromTableAtRow(row, f) : platform::Value();
               }),
        method("setQueryRow:toEnd:",
               [](JSSQLDataSet& j, int64_t first, int64_t last) {
                   if (j.dataSet) j.dataSet->setQueryRow(first, last);
               }),
        method("setParamsValue:forKey:",
               [](JSSQLDataSet& j, const platform::Value& v, const std::string& key) {
                   if (j.dataSet) j.dataSet->setParamsValue(v, key);
               }),
        method("containsParamWithKey:",
               [](const JSSQLDataSet& j, const std::string& key) {
                   return j.dataSet && j.dataSet->containsParamWithKey(key);
               }),
        method("executeQuery", [](JSSQLDataSet& j) { return j.dataSet && j.dataSet->executeQuery(); }),
    });
}

// The provider serves here as a reader: doQueryCallBack feeds it tables, and the cell methods
// below read and format through it.
ZESQLDataSet::ZESQLDataSet() : reader_(std::make_shared<ZEDataProvider>()) {}

ZESQLDataSet::~ZESQLDataSet() { log("dealloc", "...free"); }

void ZESQLDataSet::log(const char* method, const std::string& text) const {
    platform::AppLog::write("ZESQLDataSet", this, method, text);
}

// ---- model and parameters

void ZESQLDataSet::setSqlModel(const std::string& model) {
    // The whole model is lower-cased, quoted literals and defaults included. Parameter names then
    // match whatever their letter case, because setParamsValue and containsParamWithKey lower-case
    // their keys too.
    const std::string text = platform::asciiLowercase(model);
    std::string result = text;
    for (const std::string& item : ZEDataProvider::splitSqlField(text)) {
        // Only the first = separates: an item code=600000.sh gives the name code and the default
        // 600000.sh, a=b=c gives a and b=c, and a plain code gives an empty value.
        const size_t eq = item.find('=');
        const std::string name = item.substr(0, eq);
        std::string value;
        if (eq != std::string::npos) {
            value = item.substr(eq + 1);
            if (sqlParams_)
                for (const auto& [key, v] : *sqlParams_) value = ZEDataProvider::clearSqlValue(value, key);
            result = ZEDataProvider::clearSqlValue(result, name);
        }
        // Kept out of the parameters: buildQueryText takes _UserInnerID from the session, and an
        // empty value stored here would be substituted before that.
        if (name.empty() || name == "_userid" || name == "_userinnerid") continue;
        if (!sqlParams_) sqlParams_ = platform::Dictionary();
        sqlParams_->setObject(platform::Value(value), name);
        // A second copy that setParamsValue leaves alone, so that buildQueryText can tell a
        // default from a changed value. Setting a model again also puts the parameters it names
        // back to their defaults.
        defaults_.setObject(platform::Value(value), name);
    }
    sqlModel_ = result;
}

void ZESQLDataSet::setParamsValue(const platform::Value& value, std::string_view key) {
    // The parameters exist only once a model has brought some, so a value given before setSqlModel
    // is dropped. A nil value is stored as empty text.
    if (!sqlParams_) return;
    sqlParams_->setObject(platform::Value(textOf(value)), platform::asciiLowercase(key));
}

bool ZESQLDataSet::containsParamWithKey(std::string_view key) const {
    return !key.empty() && sqlParams_ && sqlParams_->contains(platform::asciiLowercase(key));
}

void ZESQLDataSet::setQueryRow(int64_t first, int64_t last) {
    // Callers count rows from 0, the statement from 1: 0 and 19 become 1 and 20. Negative rows
    // pass unchanged, so -1 to -15 stays as it is. The window is used at the next executeQuery.
    beginRow_ = first >= 0 ? first + 1 : first;
    endRow_ = last >= 0 ? last + 1 : last;
}

std::string ZESQLDataSet::buildQueryText() const {
    std::string out = sqlModel_;
    if (sqlParams_) {
        // A value holding its own placeholder would repeat without end: passes are bounded.
        for (int pass = 0; pass < ZEDataProvider::kMaxSubstitutionPasses; ++pass) {
            // A value may bring in further placeholders, so another pass follows until nothing
            // changes or none is left.
            bool changed = false;
            for (const auto& [key, v] : *sqlParams_) {
                const std::string value = textOf(v);
                const platform::Value* d = defaults_.find(key);
                changed |= ZEDataProvider::substitute(out, key, value, d && textOf(*d) == value);
            }
            if (!changed || ZEDataProvider::splitSqlField(out).empty()) break;
        }
    }
    // Done last, so that an id placeholder that came in with a parameter value is filled too. The
    // match ignores letter case because setSqlModel has lower-cased the model; without a session
    // the id becomes empty text.
    ZEDataSession* session = ZEDataSession::instance();
    return platform::replaceAllIgnoreCase(out, "{_UserInnerID}", session ? session->userInnerID() : std::string());
}

// ---- the query

void ZESQLDataSet::setQueryDataPacket(const std::shared_ptr<connection::SDBQueryDataPacket>& packet) {
    packet_ = packet;
    // The lock gives nothing while no shared_ptr owns the dataset, for instance inside a
    // constructor; the packet is then stored but the dataset is not made its listener.
    auto self = std::dynamic_pointer_cast<ZESQLDataSet>(weak_from_this().lock());
    if (packet && self) packet->setAnswerListener(self);
}

bool ZESQLDataSet::executeQuery() {
    if (sqlModel_.empty() || !packet_.lock()) return false;
    return executeQuery(buildQueryText());
}

// Takes finished text: the parameters and the user id are not filled in here, only the overload
// without an argument does that.
bool ZESQLDataSet::executeQuery(const std::string& text) {
    auto packet = packet_.lock();
    if (!packet) return false;
    packet->setOperateStatus(connection::kSDBOperateRun);
    packet->setStringSQL(text);
    packet->setQuerySQL(text);
    auto phase = packet->getSDBPhase();
    // Set before makeSDBQueryRequest, so that the request made from the phase can carry the
    // window. Both ends must have been given; otherwise no window is applied here.
    if (phase && beginRow_ != kUnset && endRow_ != kUnset) phase->setRow(beginRow_, endRow_);
    // The result serves only as a test here: without a request the text is logged and nothing is
    // committed.
    std::optional<std::string> request = phase ? phase->makeSDBQueryRequest() : std::nullopt;
    if (!request || request->empty()) {
        log("executeQuery:", "语法解析失败！！！sql=> " + text);
        return false;
    }
    // The connection manager answers -1 for every commit it hands over, so -1 cannot mean failure
    // here; as for providers, only a commit left waiting for the link is one.
    return packet->commitQuery() != HalvexBase::INetHalvexClient::kWaitingForVConn;
}

bool ZESQLDataSet::pauseQuery() {
    auto packet = packet_.lock();
    return packet && packet->pauseQuery() != HalvexBase::INetHalvexClient::kWaitingForVConn;
}

bool ZESQLDataSet::deleteQuery() {
    auto packet = packet_.lock();
    return packet && packet->deleteQuery() != HalvexBase::INetHalvexClient::kWaitingForVConn;
}

// ---- answers

uint64_t ZESQLDataSet::tableRecordCount() const {
    // The table is held weakly, so one that is gone counts as no rows. A negative count gives 0 as
    // well, which keeps the cast to unsigned from wrapping.
    auto t = table_.lock();
    return t && t->tbRows > 0 ? static_cast<uint64_t>(t->tbRows) : 0;
}

int64_t ZESQLDataSet::firstRow() const {
    auto t = table_.lock();
    // The table counts from 1, the dataset from 0: a window starting at row 21 gives 20. -1 means
    // there is no table.
    return t ? t->firstRow - 1 : -1;
}

int64_t ZESQLDataSet::totalRows() const {
    auto t = table_.lock();
    return t ? t->tbTotalRows : static_cast<int64_t>(tableRecordCount());
}

void ZESQLDataSet::doQueryCallBack(const std::shared_ptr<connection::SDBQueryDataPacket>& packet) {
    // A late answer of a packet set earlier is dropped, as only the present packet may change the
    // records.
    if (!packet || packet != packet_.lock()) return;
    // The merge comes before everything else because it counts the changes that fillChangeData
    // asks for later. The table and the reader must also be in place before any fill, since
    // firstRow, tableRecordCount and the cell methods read through them.
    packet->updateTbDataWithTimerChangeCounter(true);
    auto table = packet->getTablePacket();
    table_ = table;
    reader_->readTable(table);
    updateState = 0;
    uint8_t code = kNoNewRows;
    // A packet without a table is handled like an error answer. For the codes 0 to 4 updateState
    // becomes the code plus 2, so 3 means a full table; any other code leaves it 0.
    const int64_t state = table ? table->update : -1;
    switch (state) {
        case 0:
            updateState = 2;
            break;
        case 1:
            updateState = 3;
            setFieldsFormQueryData();
            fillAllData();
            code = kBatchEnded;
            break;
        case 2:
            updateState = 4;
            // Refreshed in place only if the window starts at the same row and has not grown:
            // after 20 rows from 0, another 20 from 0 refresh cells, while 20 rows from 20 or 25
            // from 0 rebuild the records.
            if (firstRow() == oldFirstRow_ && tableRecordCount() <= oldRecordCount_) {
                fillChangeData();
                code = kValuesRefreshed;
            } else {
                fillAllData();
                code = kBatchEnded;
            }
            break;
        case 3:
            updateState = 5;
            // A first answer brings the fields; so does one whose columns changed.
            if (fields().count() == 0 || table->tbFieldUpdate == 1) setFieldsFormQueryData();
            fillAllData();
            code = kBatchEnded;
            break;
        case 4:
            updateState = 6;
            break;
        case -1:
            // The query's own failure line has said why (an empty answer is no failure at all).
            break;
        default:
            log("doQueryCallBack:", "有新的未处理的状态哦！！！state:" + std::to_string(state));
            break;
    }
    // Kept for the comparison at the next answer of changed rows, and set before the events, so a
    // handler that brings in another answer finds current values.
    oldFirstRow_ = firstRow();
    oldTotalRows_ = totalRows();
    oldRecordCount_ = tableRecordCount();
    dataEvent(code);
    if (dataEventCallback) dataEventCallback(*this);
}

void ZESQLDataSet::setFieldsFormQueryData() {
    auto table = table_.lock();
    if (!table) return;
    fields().clear();
    indexField.clear();
    for (int64_t c = 0; c < table->tbFields; ++c) {
        const connection::DBTableField* f = table->getTbFieldAtIndex(c);
        if (!f) continue;
        std::string name = table->getFieldNameAtColumn(c, 0).value_or("");
        if (name.empty()) continue;
        // With several key fields the last in column order wins. The name keeps its letter case
        // here, while the field list gets it lower-cased.
        if (f->type & connection::kFieldRoleKey) indexField = name;
        fields().addObjectForName(platform::asciiLowercase(name), "", static_cast<uint64_t>(f->type & 0xffff));
    }
    // Columns added beside the table's own: getValueFromTableAtRow knows these names and works out
    // their values, and fillAllData stores them in each record like the other fields.
    for (const char* pseudo : {"serialid", "stockcode", "fieldprimarykey", "fieldmetadata", "fieldfullpath"})
        fields().addObjectForName(pseudo, "", 0);
}

void ZESQLDataSet::fillAllData() {
    disableNotify();
    log("fillAllData", "fillAllData start..");
    removeAllRecord();
    const int64_t first = firstRow();
    const auto n = static_cast<int64_t>(tableRecordCount());
    for (int64_t i = 0; i < n; ++i) {
        platform::Value::Array record;
        // The values go in field order, so position k of a record belongs to field k, which
        // fillChangeData relies on. The row is counted in the whole answer: with firstRow 20,
        // record 0 reads row 20.
        for (const auto& field : fields().list()) record.push_back(getValueFromTableAtRow(first + i, field->fieldName));
        appendRecord(platform::Value(std::move(record)));
    }
    log("fillAllData", "fillAllData end..");
    enableNotify();
}

void ZESQLDataSet::fillChangeData() {
    disableNotify();
    const int64_t first = firstRow();
    const auto n = std::min<int64_t>(static_cast<int64_t>(tableRecordCount()), static_cast<int64_t>(records().size()));
    for (int64_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < fields().list().size(); ++k) {
            const std::string& name = fields().list()[k]->fieldName;
            const auto& record = records()[static_cast<size_t>(i)];
            const platform::Value stored = k < record.size() ? record[k] : ZEEmptyValue();
            // A filled cell is read again only if it is marked as changed; an empty one is tried
            // each time. The check is given the held row i, the read below the row first + i.
            if (!ZEIsEmptyValue(stored) && !valueChangedAtRow(i, name)) continue;
            platform::Value fresh = getValueFromTableAtRow(first + i, name);
            if (!(fresh == stored)) setValue(fresh, name, i);
        }
    }
    enableNotify();
}

// ---- cells

platform::Value ZESQLDataSet::getValueFromTableAtRow(int64_t row, std::string_view field) const {
    // Chooses where a cell comes from: the special columns first, by type bit or name, then the
    // reader's type code, and the formatted value for the rest. A nil result is turned into the
    // empty mark.
    auto table = table_.lock();
    const int64_t k = fields().indexForName(field);
    const uint64_t type = k >= 0 ? fields().list()[static_cast<size_t>(k)]->dataType : 0;
    auto is = [&](const char* name) { return platform::asciiEqualsIgnoreCase(field, name); };
    if ((type & 0x10000) || is("fieldprimarykey"))
        return orEmpty(table && row >= 0 ? textOrNil(table->getKeyDataStringAtRow(row)) : platform::Value());
    // Counted from 1 over the whole answer, so row 20 gives 21. No table is needed for it.
    if (is("serialid")) return platform::Value(std::to_string(row + 1));
    if (is("stockcode")) {
        std::string code = table && row >= 0 ? table->getDataStringAtRow(row, "zelkcode", nullptr).value_or("") : "";
        // Cuts at the first dot: 600000.SH gives 600000. A code without a dot stays whole, as find
        // then gives npos.
        return orEmpty(code.empty() ? platform::Value() : platform::Value(code.substr(0, code.find('.'))));
    }
    if ((type & 0x200000) || is("fieldfullpath"))
        return orEmpty(table && row >= 0 ? textOrNil(table->getTreeNodeFullPath(row)) : platform::Value());
    if (is("fieldmetadata")) return orEmpty(objectOrNil(getRowMetaDataAtRow(row)));
    const int64_t code = reader_->getDataTypeWithField(field);
    if (code == 145) return orEmpty(objectOrNil(getThumbnailInfoAtRow(row, field)));
    if (code == 130) {
        auto bytes = reader_->getPictureDataAtRow(row, field);
        return orEmpty(bytes ? platform::Value::bytes(std::move(*bytes)) : platform::Value());
    }
    if (code == 113) return orEmpty(textOrNil(getFormatBinaryAtRow(row, field)));
    return orEmpty(objectOrNil(getFormatValueAtRow(row, field)));
}

std::string ZESQLDataSet::stringValueForName(std::string_view name, int64_t row) const {
    platform::Value v = valueForName(name, row);
    // A value that is neither a string nor a formatted value, such as a thumbnail, gives empty
    // text.
    if (v.isString()) return v.string();
    if (auto formatted = v.objectAs<ZEFormatValue>()) return formatted->text.value_or("");
    return {};
}

std::shared_ptr<ZEFormatValue> ZESQLDataSet::getFormatValueAtRow(int64_t row, std::string_view field) const {
    return reader_->getFormatValueAtRow(row, field);
}

std::shared_ptr<ZEThumbnailInfo> ZESQLDataSet::getThumbnailInfoAtRow(int64_t row, std::string_view field) const {
    return reader_->getThumbnailInfoAtRow(row, field);
}

std::shared_ptr<ZERowMetaData> ZESQLDataSet::getRowMetaDataAtRow(int64_t row) const {
    return reader_->getRowMetaDataAtRow(row);
}

std::optional<std::string> ZESQLDataSet::getFormatBinaryAtRow(int64_t row, std::string_view field) const {
    if (field.empty()) return std::nullopt;
    return reader_->getFormatBinaryAtRow(row, field);
}

int64_t ZESQLDataSet::getRowlineFlagsAtRow(int64_t row) const { return reader_->getRowlineFlagsAtRow(row); }

int64_t ZESQLDataSet::timerChangeCounterAtRow(int64_t row, int64_t column) const {
    return reader_->timerChangeCounterAtRow(row, column);
}

bool ZESQLDataSet::valueChangedAtRow(int64_t row, std::string_view field) const {
    return reader_->valueChangedAtRow(row, field);
}

}  // namespace data
