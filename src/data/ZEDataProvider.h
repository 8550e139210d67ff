// A page's data provider: one ZSQL query template with {name} and {name=default} placeholders,
// its parameter table and the request text built from them.
#pragma once

#include "connect/SDBAnswerListener.h"
#include "data/ZEDataProviderCallback.h"
#include "data/ZEDataProviderPage.h"
#include "data/ZESourceDataProvider.h"
#include "platform/foundation/XMLElement.h"
#include "platform/graphics/Color.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Dictionary.h"
#include "platform/object/Object.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace connection {
class SDBQueryDataPacket;
class SDBUpdateDataPacket;
class ZHFCTableBasePacket;
}  // namespace connection

namespace data {

// The session values the built-in placeholders stand for. The login layer installs the real one;
// without it the built-ins are empty texts.
class ZEQueryClause;

class ZEDataSession {
  public:
    virtual ~ZEDataSession() = default;
    virtual std::string userInnerID() = 0;
    virtual std::string sessionID() = 0;
    virtual std::string style() = 0;
    virtual std::string pageVersion() = 0;

    static ZEDataSession* instance();
    static void setInstance(ZEDataSession* session);
};

class ZEDataSource;
class ZEField;
class ZEFieldMetaData;
class ZEFormatValue;
class ZERowMetaData;
class ZEThumbnailInfo;

// A script completion: the script object's method, called with the owner and the caller's parameters.
class ZEJSCallbackInfo : public platform::Object {
    HX_OBJECT(platform::Object)

    std::weak_ptr<platform::Object> scriptObject;
    std::string function;
    platform::Value::Array parameters;

    // None without a text function or without a script object.
    static std::shared_ptr<ZEJSCallbackInfo> jscallbackWithJSCallback(
        const platform::Value& function, const std::shared_ptr<platform::Object>& scriptObject,
        const platform::Value& parameters, const std::shared_ptr<platform::Object>& owner);
    void call() const;
};

// One "Field" of a provider: its lower-case name and the formatter's control string.
class ZEDataField : public platform::Object {
    HX_OBJECT(platform::Object)
    std::string fieldName;
    std::optional<std::string> formater;
};

class ZEDataProvider : public platform::Object,
                       public ZESourceDataProvider,
                       public connection::SDBAnswerListener {
    HX_OBJECT(platform::Object)

    ZEDataProvider();
    ~ZEDataProvider() override;

    // Update states of the last event.
    enum : uint8_t {
        kStateUnknown = 0,
        kStateError = 1,
        kStateNothingNew = 2,
        kStateComplete = 3,
        kStateChanged = 4,
        kStateNewFields = 5,
        kStateMarkedUpdated = 6,
        kStateCountersTicked = 9,
    };

    // Substitution repeats while values hold placeholders, at most this many passes.
    static constexpr int kMaxSubstitutionPasses = 16;
    // Values that hold several of their own placeholders grow the text geometrically: a pass that
    // would pass this size is not made.
    static constexpr size_t kMaxRequestBytes = size_t{1} << 20;
    static constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();

    bool loadFromXML(const platform::XMLElement& element);
    void clearData();

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::optional<std::string>& sqlmodel() const { return sqlmodel_; }
    void setSqlmodel(const std::optional<std::string>& text);
    const std::optional<std::string>& notnilvars() const { return notnilvars_; }
    void setNotnilvars(const std::optional<std::string>& text);
    const std::optional<std::set<std::string>>& notNilSet() const { return notNilSet_; }

    // The parameter table (lower-case name -> value text); none when the template has no placeholder.
    const std::optional<platform::Dictionary>& sdb() const { return sdb_; }
    void setSdb(std::optional<platform::Dictionary> table) { sdb_ = std::move(table); }

    std::string preprocessSql(const std::string& text);
    static std::vector<std::string> splitSqlField(std::string_view text);
    static std::string clearSqlValue(const std::string& text, std::string_view key);
    std::optional<std::string> restoreSqlSDBValue(const std::optional<std::string>& text);
    std::string replaceVarValue(const std::string& text);
    std::optional<std::string> stringsqlByReceiveXAction(const std::optional<std::string>& text) {
        return restoreSqlSDBValue(text);
    }
    std::optional<std::string> getSqlString(std::string_view key, const platform::Value& value);

    void setSQLModelParamValue(const platform::Value& value, std::string_view key,
                               const platform::Value& remark = {});
    // A clause the list widget holding the provider writes on its own account (its sort, its tree's
    // groups): set like a parameter value, and put into the request as it is, since the clause was made
    // from clause words and checked names only. Not visible to scripts; a page or script value set
    // later under the key takes the escaping rule again.
    void setClauseParamValue(const ZEQueryClause& clause, std::string_view key);
    // Copies every query parameter into another provider; clauses written through the clause road stay
    // clauses there.
    void copyParametersTo(ZEDataProvider& other) const;
    std::optional<std::string> getParameterValue(std::string_view key);
    size_t getParameterKeyCount() const { return sdb_ ? sdb_->size() : 0; }
    std::optional<std::string> getParameterKeyByIndex(int64_t index) const;
    std::optional<std::vector<std::string>> getParameterNames() const;
    bool existsParameterWithKey(std::string_view key) const;
    void resetParameterValue();
    platform::Dictionary cloneSqlParameter() const { return sdb_.value_or(platform::Dictionary()); }

    bool dataChanged() const override;
    void resetDataChangedFlag();
    bool requestFlag() const { return requestFlag_; }

    std::optional<platform::Dictionary> defaultParameters() const { return defaultParameters_; }
    std::shared_ptr<ZEDataField> dataField(std::string_view name) const;

    // The widget or service told about requests and answers; held weakly.
    void setCallback(const std::shared_ptr<ZEDataProviderCallback>& callback) { callback_ = callback; }
    std::shared_ptr<ZEDataProviderCallback> callback() const { return callback_.lock(); }
    void setOwner(const std::shared_ptr<platform::Object>& owner) { owner_ = owner; }
    std::shared_ptr<platform::Object> owner() const { return owner_.lock(); }

    // ---- execution and answers ----
    using Completion = std::function<void(ZEDataProvider&)>;
    void setQueryDataPacket(const std::shared_ptr<connection::SDBQueryDataPacket>& packet);
    std::shared_ptr<connection::SDBQueryDataPacket> queryDataPacket() const { return packet_; }
    bool executeReader();
    bool executeReaderWithCallback(Completion completion);
    bool executeReaderWithJSCallback(const platform::Value& function,
                                     const std::shared_ptr<platform::Object>& scriptObject,
                                     const platform::Value& parameters);
    std::optional<std::string> getStringQuery() const;
    // 0-based in; stored 1-based, negative values (from the end) as they are.
    void setQueryDataRow(int64_t begin, int64_t end);
    void setQueryDataCol(int64_t begin, int64_t end);
    int64_t beginRow() const { return beginRow_; }
    int64_t endRow() const { return endRow_; }
    int64_t beginCol() const { return beginCol_; }
    int64_t endCol() const { return endCol_; }
    void getBeginRow(int64_t* begin, int64_t* end, int64_t* fixed) const override;
    void getBeginCol(int64_t* begin, int64_t* end, int64_t* fixed) const;
    void changeQueryStatusTo(int64_t status, bool immediatelyApply);
    int8_t queryStatus() const;
    void doReceive(const std::shared_ptr<connection::SDBQueryDataPacket>& packet);
    void doQuery(const std::shared_ptr<connection::SDBQueryDataPacket>& packet);
    // The query's answers (SDBAnswerListener).
    void queryReceived(const std::shared_ptr<connection::SDBQueryDataPacket>& packet) override {
        doReceive(packet);
    }
    void queryAnswered(const std::shared_ptr<connection::SDBQueryDataPacket>& packet) override {
        doQuery(packet);
    }
    // The request made at the last execution stands: it is what the page asked for.
    void statementFor(const std::shared_ptr<connection::SDBQueryDataPacket>&) override {}
    // What a widget shows for the error state: the error text, or the code without one.
    std::string failureText() const;
    void synchroDataSource();
    // A bound value changed: the context is the binding's ZEProviderBinding. Requests of one pass of
    // the main loop go out in one commit of the page.
    void observeValueForKeyPath(const std::string& keyPath, platform::Object* object,
                                const platform::KeyValueChange& change, void* context) override;
    void querySQL();
    void test();

    // The data sources fed, held weakly; adding one feeds it every cell once.
    void addDataSource(const std::shared_ptr<ZEDataSource>& source) override;
    void removeDataSource(const std::shared_ptr<ZEDataSource>& source) override;
    const std::vector<std::weak_ptr<ZEDataSource>>& dataSources() const { return dataSources_; }
    // What one data source is told at a synchronisation: a quiet clear first (a complete table), then
    // a clear (an error or no rows) or the cells to refresh.
    struct SourceFeed {
        bool quietClear = false;
        bool clear = false;
        std::vector<int64_t> cells;
    };
    SourceFeed sourceFeed() const;

    // Change counters.
    bool decrementChangeCounter(int64_t times);
    int8_t timerChangeCounterAtRow(int64_t row, int64_t column) const;
    int8_t timerChangeCounterAtRow(int64_t row, std::string_view field) const;
    // Held rows; a row outside the held window has not changed.
    bool valueChangedAtRow(int64_t heldRow, std::string_view field) const;
    bool valueChangedAtRow(int64_t heldRow, const std::vector<std::string>& fields) const;

    uint8_t updateState() const override { return updateState_; }
    std::optional<std::string> getErrorMessage() const;
    // Why the last request failed (update state kStateError): its QueryErrorCode, the server's or the
    // client's own (a statement that does not parse, no answer in time, no link); 0 otherwise. The
    // statement is getStringQuery(), the text errorInfo.
    int32_t errorCode() const { return errorCode_; }
    const std::shared_ptr<connection::ZHFCTableBasePacket>& table() const { return table_; }
    std::shared_ptr<connection::ZHFCTableBasePacket> getTablePacket() const;
    bool hasUnionCollect() const { return hasUnionCollect_; }
    std::optional<std::string> fixedKey() const;
    std::optional<std::string> fixedKeyPath() const;
    std::optional<std::string> fixedKeyType() const;
    // Cells to report instead of the table's own list at the next synchronisation.
    const std::optional<std::vector<int64_t>>& changedCells() const { return changedCells_; }

    // Received x-actions (objects with "actionID" and "data.key"); the list starts empty.
    void addReceivedXAction(const std::shared_ptr<platform::Object>& action);
    std::shared_ptr<platform::Object> receiveXActionForKey(std::string_view key) const;

    // ---- shape and typed cells (rows absolute and 0-based unless said otherwise) ----
    static constexpr double kNoDouble = -9223372036854775808.0;
    int64_t numberOfRows() const override;
    int64_t numberOfColumns() const override;
    int64_t numberOfRecord() const override;
    int64_t firstRow() const override;
    // Empty texts and lists stand for none (as the data sources read them).
    std::string getFieldNameAtColumn(int64_t column) const override;
    std::string getPrimaryKeyName() const override;
    std::vector<std::string> getFieldNames() const override;
    std::optional<std::string> getCaptionWithField(std::string_view field) const;
    int64_t getDataTypeWithField(std::string_view field) const override;
    int64_t getDataFlagAtRow(int64_t row, std::string_view field) const;
    double getDoubleValueAtRow(int64_t row, std::string_view field) const;
    std::optional<std::string> getStringValueAtRow(int64_t row, std::string_view field) const;
    std::optional<std::string> getPrimaryKeyValueAtRow(int64_t row) const;
    int64_t getRowlineFlagsAtRow(int64_t row) const;
    std::optional<platform::Value::Bytes> getPictureDataAtRow(int64_t row, std::string_view field) const;
    std::optional<platform::Value::Bytes> getBinaryDataAtRow(int64_t row, std::string_view field) const;
    std::optional<std::string> getFormatBinaryAtRow(int64_t row, std::string_view field) const;
    std::shared_ptr<ZEThumbnailInfo> getThumbnailInfoAtRow(int64_t row, std::string_view field) const;
    std::shared_ptr<ZEFormatValue> getFormatValueAtRow(int64_t row, std::string_view field) const;
    std::shared_ptr<ZERowMetaData> getRowMetaDataAtRow(int64_t row) const;
    std::shared_ptr<ZEFieldMetaData> getFieldMetaDataAtFieldName(std::string_view field) const override;
    // The value of an attach field ("serialid", "fieldprimarykey", ...); nil for any other name.
    platform::Value getAttachValueAtRow(int64_t row, std::string_view field) const;
    static bool isAttachField(std::string_view field);
    platform::Value getNativeValueAtRow(int64_t row, std::string_view field) const;
    // The cell as a data source stores it: the empty placeholder when there is nothing.
    platform::Value getCellValueAtRow(int64_t row, const ZEField& field) const;
    platform::Value getCellValueAtRow(int64_t row, std::string_view field) const override;
    CellField resolveCellField(std::string_view field) const override;
    platform::Value getResolvedCellValueAtRow(int64_t row, const CellField& field) const override;
    int64_t getQueryCount() const override { return queryCount; }
    std::optional<std::string> getDataStyleAtRow(int64_t row, std::string_view field) const;
    std::optional<platform::Color> arrowColorAtRow(int64_t row, int64_t column) const;

    // Field formats (control strings of the value formatter).
    void setFieldFormater(const std::optional<std::string>& format, std::string_view field);
    void resetFormatParameter(const std::optional<std::string>& format, std::string_view field);
    bool haveFormaterForField(std::string_view field) const;
    std::optional<std::string> formatParameterWithFieldName(std::string_view field) const;

    // The held rows as a CSV file (RFC 4180 quoting, UTF-8 with BOM, CR LF). `columns` holds
    // ZEPairValue objects (value: title, data: field name); none or empty: every field.
    bool exportData(const platform::Value& path, const platform::Value& columns,
                    const platform::Value& fileType, std::string* error = nullptr);

    // ---- row updates ----
    bool executeNonQuery(const std::string& statement, const std::string& rows);
    bool executeNonQuery(const std::string& statement, const std::string& rows, int64_t movetoRow);
    bool executeNonQuery(const std::string& statement, const std::string& rows, int64_t rowlineMasks,
                         int64_t rowlineFlags);
    bool executeInsert(const std::string& statement, const std::string& zelkCodes, int64_t insertoRow);
    // The upload's commit answer; -1 when it was refused (a key or value that does not fit its field).
    int64_t updateValue(const std::string& statement, const std::string& keyField,
                        const std::string& keyValue, const std::string& dataField,
                        const std::string& dataValue);
    std::optional<std::string> getSetStatement(const std::vector<std::string>& names) const;

    // Replaces every {key} (any case) in text by the value, made safe for where each one stands: a
    // value that is not the template's own goes into a quoted literal escaped and stands bare only as a
    // plain word or number; a refused value leaves its placeholder, so the text is never sent.
    static bool substitute(std::string& text, std::string_view key, const std::string& value, bool trusted);
    // One placeholder of a one-pass substitution: {key} (any case) and its value; an entry without a
    // value leaves its placeholder.
    struct Substitution {
        std::string_view key;
        const std::string* value = nullptr;
        bool trusted = false;
    };
    // The same for several keys in one pass over the text: each placeholder takes the first entry with
    // a value that names it, and a value put in is not looked at again, so a value holding another
    // key's placeholder stays as it is. `refused` (when given) is set when a value was refused (its
    // placeholder stays) or the text would pass kMaxRequestBytes (the text is then left as it was).
    static bool substituteAll(std::string& text, std::span<const Substitution> entries, bool* refused = nullptr);
    // The escaping of values from outside that go into the terminal's own query texts: the text to put
    // between quotes (quotes escaped; nothing for a backslash or control character, which a literal
    // cannot carry safely), and whether a value may stand bare (names, numbers and lists of them; ASCII,
    // or any valid UTF-8 inside a bracketed name).
    static std::optional<std::string> escapeLiteral(const std::string& value);
    static bool isPlainValue(const std::string& value, bool inBrackets = false);
    // Reads the cells of a table received elsewhere (a script dataset's query); no query, no sources.
    void readTable(std::shared_ptr<connection::ZHFCTableBasePacket> table) { table_ = std::move(table); }

    // The script name of an operation: its selector up to the first ":".
    static std::string webScriptNameForSelector(std::string_view selector);

    // Attributes set from the page.
    int64_t queryCount = 0;
    bool reverseMode = false;
    bool subscribe = true;
    std::string errorInfo;
    std::optional<std::string> identify;

  private:
    bool answerHeldFor(const std::optional<std::string>& sentBefore) const;
    // Asks; the text asked, and whether its answer is already here.
    std::optional<std::string> askForAnswer(bool* answered);
    void storeFormat(const std::optional<std::string>& format, std::string_view field);
    void closeRequestGate();
    // Writes a bound value at the key path, tells the callback, and asks again for a parameter.
    void takeBoundValue(const std::string& path, const platform::Value& value, const platform::Value& old);
    // The one call into a data source (kept apart: the data source class lives beside this one).
    void feedDataSource(ZEDataSource& source, const SourceFeed& feed);
    void feedDataSources(const SourceFeed& feed);
    std::vector<int64_t> allCells() const;
    int64_t columnOf(std::string_view field) const;
    // The field's column when the row and field are readable, else -1.
    int64_t readableColumn(int64_t row, std::string_view field) const;
    // The cell readers at a readable row and column.
    std::optional<platform::Value::Bytes> binaryDataAt(int64_t row, int64_t column) const;
    std::optional<std::string> formatBinaryAt(int64_t row, int64_t column) const;
    std::shared_ptr<ZEThumbnailInfo> thumbnailInfoAt(int64_t row, int64_t column) const;
    std::shared_ptr<ZEFormatValue> formatValueAt(int64_t row, int64_t column,
                                                 const std::shared_ptr<ZEDataField>& format) const;
    std::shared_ptr<ZEDataProviderPage> ownerPage() const;
    std::shared_ptr<connection::SDBUpdateDataPacket> makeUpload(const std::string& statement);
    bool commitUpload(const std::shared_ptr<connection::SDBUpdateDataPacket>& upload, int64_t* result);
    void log(const char* method, const std::string& text) const;
    // A request that fails before it reaches the engine: the sources are cleared and the callback told,
    // as for an error answer.
    void failWithoutAnswer(int32_t code);
    void tellQueryCallback();

    enum class Context { Plain, SingleQuoted, DoubleQuoted };
    bool isTemplateValue(const std::string& key, const std::string& value) const;
    bool isClauseValue(const std::string& key, const std::string& value) const;
    std::string builtinValue(std::string_view lowerName) const;

    std::string name_;
    std::optional<std::string> sqlmodel_;
    std::optional<std::string> notnilvars_;
    std::optional<std::set<std::string>> notNilSet_;
    std::optional<platform::Dictionary> sdb_;
    std::optional<platform::Dictionary> defaultParameters_;
    // The clause text last written through the clause road, by parameter key.
    std::map<std::string, std::string, std::less<>> clauseValues_;
    platform::Dictionary previousParameters_;
    std::optional<std::string> previousTemplate_;
    std::map<std::string, std::shared_ptr<ZEDataField>, std::less<>> fields_;
    bool requestFlag_ = false;
    std::weak_ptr<ZEDataProviderCallback> callback_;
    std::weak_ptr<platform::Object> owner_;

    std::shared_ptr<connection::SDBQueryDataPacket> packet_;
    std::shared_ptr<connection::ZHFCTableBasePacket> table_;
    int64_t beginRow_ = kUnset, endRow_ = kUnset, beginCol_ = kUnset, endCol_ = kUnset;
    uint8_t updateState_ = kStateUnknown;
    int32_t errorCode_ = 0;
    bool hasUnionCollect_ = false;
    std::optional<std::string> errorRequest_;
    std::optional<std::vector<int64_t>> changedCells_;
    std::map<std::string, Completion> completions_;
    uint64_t answerCount_ = 0;            // answers taken so far
    std::optional<std::string> answeredText_;  // the text of the last one
    std::map<std::string, std::shared_ptr<ZEJSCallbackInfo>> scriptCompletions_;
    std::vector<std::weak_ptr<ZEDataSource>> dataSources_;
    std::vector<std::shared_ptr<platform::Object>> receivedXActions_;
};

}  // namespace data
