// The table a widget reads: fields and a window of records kept in step with a provider's answers or
// a local dataset, and a callback that tells the widget exactly which cells changed.
#pragma once

#include "data/ZESourceDataProvider.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Dictionary.h"
#include "platform/object/Object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace data {

class ZEDataSetDelegate;
class ZEField;
class ZEFilter;
class ZEDataSource;

// One cell by row and column number or by row and field name: data sources report changed cells by
// row and name (column -1 until the view resolves it). -1 means none.
struct ZECellIndex {
    int64_t row = -1;
    int64_t col = -1;
    std::string name;
    // Whether a name was given (an empty name given counts as given).
    bool hasName = false;

    static ZECellIndex cellIndexWithRow(int64_t row, std::string name) { return {row, -1, std::move(name), true}; }
    static ZECellIndex cellIndexWithRowCol(int64_t row, int64_t col) { return {row, col, {}, false}; }
    // "name:<name> (<row>, <col>)".
    std::string description() const {
        return "name:" + name + " (" + std::to_string(row) + ", " + std::to_string(col) + ")";
    }
    bool operator==(const ZECellIndex&) const = default;
};

// A row menu: a copy of the "menu" element given with a record, owned by its own document.
using ZERowMenu = std::shared_ptr<const platform::XMLDocument>;

// Update states a data source hands its widget besides the provider's own.
enum : uint8_t {
    kZEUpdateStateUnknown = 0,
    kZEUpdateStateError = 1,
    kZEUpdateStateComplete = 3,
    kZEUpdateStateChanged = 4,
    kZEUpdateStateCleared = 7,
    kZEUpdateStateTicked = 9,
};

// The widget side of a data source. `cells` is null when the whole table changed (a refill), else the
// list of changed cells (possibly empty).
class ZEDataSourceCallback {
  public:
    virtual ~ZEDataSourceCallback() = default;
    virtual void dataCallback(ZEDataSource& dataSource, const std::vector<ZECellIndex>* cells, uint8_t updateState) = 0;
    // The provider's query failed (the text says why) or answered again (none).
    virtual void dataFailure(ZEDataSource& dataSource, const std::optional<std::string>& text) {
        (void)dataSource, (void)text;
    }
};

// The widget or template view holding a data source: how it reaches the providers of its page.
class ZEDataSourceOwner {
  public:
    virtual ~ZEDataSourceOwner() = default;
    virtual std::shared_ptr<ZESourceDataProvider> getSdb(std::string_view name) = 0;
};

class ZEDataSource : public platform::Object {
    HX_OBJECT(platform::Object)

    using Record = std::vector<platform::Value>;

    // Attach-field bits.
    static constexpr uint64_t kAttachSerialId = 1;
    static constexpr uint64_t kAttachPrimaryKey = 2;
    static constexpr uint64_t kAttachRowMetaData = 4;
    static constexpr uint64_t kAttachPath = 8;
    static constexpr uint64_t kAttachZelkType = 16;
    // The "not found" row of exchangeRowAtIndex.
    static constexpr int64_t kNotFound = INT64_MAX;

    ZEDataSource();
    ~ZEDataSource() override;

    // Identity and links.
    std::string name;
    std::optional<std::string> type;
    std::shared_ptr<const platform::XMLDocument> xmlnode;
    std::optional<std::string> dataProviderName;
    bool fixedField = false;
    bool switchCallback = true;

    void setOwner(const std::shared_ptr<ZEDataSourceOwner>& owner) { owner_ = owner; }
    std::shared_ptr<ZEDataSourceOwner> owner() const { return owner_.lock(); }
    void setCallback(const std::shared_ptr<ZEDataSourceCallback>& callback) { callback_ = callback; }
    // Tells the widget its provider failed (the text) or answered (none).
    void tellFailure(const std::optional<std::string>& text) {
        if (auto cb = callback_.lock()) cb->dataFailure(*this, text);
    }
    std::shared_ptr<ZEDataSourceCallback> callback() const { return callback_.lock(); }
    void setDataProvider(const std::shared_ptr<ZESourceDataProvider>& provider);
    std::shared_ptr<ZESourceDataProvider> dataProvider() const { return dataProvider_.lock(); }
    void setDataSet(const std::shared_ptr<ZEDataSetDelegate>& dataSet);
    std::shared_ptr<ZEDataSetDelegate> dataSet() const { return dataSet_.lock(); }

    const std::string& filterExp() const { return filterExp_; }
    void setFilterExp(const std::string& expression);
    const ZEFilter& filter() const { return *filter_; }

    // Rows.
    int64_t currentIndex() const { return currentIndex_; }
    void setCurrentIndex(int64_t row);
    void resetCurrentIndex();
    int64_t firstrow = 0;
    int64_t totalrows = 0;
    int64_t fixedrow() const { return fixedrow_; }
    const platform::Dictionary& selection() const { return selection_; }
    void setSelection(platform::Dictionary selection);

    uint64_t attachFieldFlag() const { return attachFieldFlag_; }
    void setAttachFieldFlag(uint64_t flag);
    bool attachFieldsChanged() const { return attachFieldsChanged_; }
    int64_t attachFields() const { return attachFields_; }

    // Synchronising.
    // Report data sources lay the answer out themselves.
    virtual void synchroData(ZESourceDataProvider& provider, const std::vector<int64_t>* indexs);
    // Subclasses may react to the codes themselves.
    virtual void synchroData(ZEDataSetDelegate& dataSet, uint8_t event);
    void synchroAttachData();
    void refreshAttachFieldValue(ZESourceDataProvider& provider, int64_t row, std::vector<ZECellIndex>* updatedCells);
    void fillFieldsWithDataSet(ZEDataSetDelegate& dataSet);
    void fillDataWithDataSet(ZEDataSetDelegate& dataSet);
    void fillRowMenuWithDataSet(ZEDataSetDelegate& dataSet);

    // Fields; names are looked up without letter case.
    const std::vector<std::shared_ptr<ZEField>>& fields() const { return fields_; }
    void appendField(const std::shared_ptr<ZEField>& field);
    std::shared_ptr<ZEField> appendFieldWithName(std::string_view name);
    std::shared_ptr<ZEField> getFieldWithName(std::string_view name) const;
    int64_t getFieldIndexWithName(std::string_view name) const;
    bool isExistsWithName(std::string_view name) const { return getFieldIndexWithName(name) >= 0; }
    void deleteField(std::string_view name);
    void insertFieldDataWithFieldName(std::string_view name, int64_t column);
    void reorganize();

    // Records; rows are absolute (firstrow + held position) unless named "position".
    size_t recordCount() const { return records_.size(); }
    const std::vector<Record>& records() const { return records_; }
    Record* appendRecord();
    void appendRecordWithData(const std::vector<platform::Value>& values);
    void appendRecordWithDictData(const platform::Dictionary& values);
    void insertRecordWithData(const std::vector<platform::Value>& values, int64_t row);
    void insertRecordWithDictData(const platform::Dictionary& values, int64_t row);
    void reomoveRecordInRange(size_t location, size_t length);
    void moveRecordToIndex(int64_t to, int64_t from);
    void moveCurrentRecordToIndex(int64_t to) { moveRecordToIndex(to, currentIndex_); }
    void exchangeRowAtIndex(int64_t position, int64_t otherPosition);
    virtual void clear();
    void clearDatas();
    const Record* getCurrentRecord() const;
    const Record* getFirstRecord() const { return records_.empty() ? nullptr : &records_.front(); }
    const Record* getLastRecord() const { return records_.empty() ? nullptr : &records_.back(); }

    // Values.
    void setFieldValue(const platform::Value& value, std::string_view name, int64_t row);
    void setFieldValue(const platform::Value& value, int64_t column, int64_t row);
    void setFieldValueAtFieldName(const platform::Value& value, std::string_view name, int64_t row);
    // Null when the field is unknown, the row not held, the record too short or the value empty.
    platform::Value getFieldValueWithName(std::string_view name, int64_t row) const;
    std::string getFieldStringValueWithName(std::string_view name, int64_t row) const;
    std::string getFieldValueByName(std::string_view name, int64_t row) const;
    platform::Dictionary getFieldValueAtIndex(int64_t row) const;
    int64_t getRownumByZelkcode(const platform::Value& code) const;
    std::string rowkey() const;
    std::string rowzelktype() const;
    ZERowMenu findRowMenu(const platform::Value& key) const;

    std::string description() const override;

  protected:
    // For data sources that lay out rows and fields themselves.
    std::vector<Record>& mutableRecords() { return records_; }
    std::vector<std::shared_ptr<ZEField>>& mutableFields() { return fields_; }
    void setFixedrow(int64_t row) { fixedrow_ = row; }
    // The widget's callback, when the callback switch is on.
    void notifyWidget(const std::vector<ZECellIndex>* cells, uint8_t state) {
        if (switchCallback) notify(cells, state);
    }

  private:
    void notify(const std::vector<ZECellIndex>* cells, uint8_t state);
    // A record of the provider's cells for every field at an absolute row, read through the fields
    // as resolved (looked up again once the field list has grown).
    Record providerRecord(ZESourceDataProvider& provider, int64_t row,
                          std::vector<ZESourceDataProvider::CellField>& resolved) const;
    void storeSelection(std::string_view name, const platform::Value& value);
    std::string currentRowText(std::string_view field) const;

    std::weak_ptr<ZEDataSourceOwner> owner_;
    std::weak_ptr<ZEDataSourceCallback> callback_;
    std::weak_ptr<ZESourceDataProvider> dataProvider_;
    std::weak_ptr<ZEDataSetDelegate> dataSet_;
    std::string filterExp_;
    std::unique_ptr<ZEFilter> filter_;
    platform::Dictionary selection_;
    int64_t currentIndex_ = -1;
    int64_t fixedrow_ = 0;
    uint64_t attachFieldFlag_ = 0;
    uint64_t appliedAttachFlag_ = 0;
    bool attachFieldsChanged_ = false;
    int64_t attachFields_ = 0;
    std::vector<std::shared_ptr<ZEField>> fields_;
    std::vector<Record> records_;
    std::map<std::string, ZERowMenu> rowMenu_;
};

}  // namespace data
