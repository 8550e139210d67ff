// A local dataset: a table the terminal holds itself, kept in step with the data sources that show
// it by notification codes.
#pragma once

#include "data/ZEDataSetDelegate.h"
#include "data/ZEDataSource.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {
struct CheckedPath;
}

namespace data {

class ZEDataSet;
class ZELocalDataProvider;

class ZEBaseField : public platform::Object {
    HX_OBJECT(platform::Object)

    // Type of the fields the XML reader makes and the writer saves.
    static constexpr uint64_t kTextType = 1;

    std::string fieldName;
    std::string displayName;
    uint64_t dataType = 0;
    std::weak_ptr<ZEDataSet> dataSet;

    // Tells the dataset, when set and alive, to notify its data sources with code 0.
    void dataChange();
};

class ZEFields : public platform::Object {
    HX_OBJECT(platform::Object)

    uint64_t count() const { return fields_.size(); }
    std::vector<std::string> allNames() const;
    const std::vector<std::shared_ptr<ZEBaseField>>& list() const { return fields_; }

    // Names are unique as exact texts.
    void addObject(const std::shared_ptr<ZEBaseField>& field);
    void addObjectForName(std::string_view name, std::string_view display, uint64_t type);
    void removeObject(const std::shared_ptr<ZEBaseField>& field);
    void removeObjectForKey(std::string_view name);
    // First field whose name equals the text without letter case; -1 when none.
    int64_t indexForName(std::string_view name) const;
    void clear();
    std::shared_ptr<ZEBaseField> objectAtIndexedSubscript(size_t index) const;
    void setObject(const std::shared_ptr<ZEBaseField>& field, size_t index);
    std::shared_ptr<ZEBaseField> objectForKeyedSubscript(std::string_view name) const;
    void setObjectForKeyedSubscript(const std::shared_ptr<ZEBaseField>& field, std::string_view name);

    // The dataset's records drop the same position whenever a field is removed, so that no record
    // reads its neighbour's column afterwards.
    std::function<void(size_t position)> onRemove;
    std::function<void()> onClear;

  private:
    void rebuildMap();
    std::vector<std::shared_ptr<ZEBaseField>> fields_;
    std::unordered_map<std::string, size_t> map_;
};

class ZEDataSet : public platform::Object, public ZEDataSetDelegate {
    HX_OBJECT(platform::Object)

    using Record = std::vector<platform::Value>;

    // Notification codes.
    enum : uint8_t {
        kFieldsChanged = 0,
        kValuesRefreshed = 1,
        kRecordsChanged = 2,
        kValueSet = 4,
        kBatchEnded = 5,
        kNoNewRows = 255,
    };

    ZEDataSet();
    ~ZEDataSet() override;

    // Fields and records.
    ZEFields& fields() override { return *fields_; }
    const ZEFields& fields() const override { return *fields_; }
    uint64_t recordCount() const override { return records_.size(); }
    const std::vector<Record>& records() const { return records_; }
    void insertRecord() override;
    // A list (or script array) fitted to the field count, or a JSON array text as parsed. False, and
    // nothing stored, for anything else or while the dataset has no fields.
    bool appendRecord(const platform::Value& record);
    bool insertRecordAtRow(int64_t row, const platform::Value& record);
    void removeRecord() { removeRecordAtRow(rowNo); }
    void removeRecordAtRow(int64_t row);
    void removeAllRecord() override;
    bool moveRecord(int64_t row, std::string_view direction);
    void moveRecords(const std::vector<int64_t>& rows, std::string_view direction);
    void exchangeRowAtIndex(int64_t row, int64_t otherRow) override;

    platform::Value valueForName(std::string_view name, int64_t row) const override;
    platform::Value valueForName(std::string_view name) const { return valueForName(name, rowNo); }
    bool setValue(const platform::Value& value, std::string_view name, int64_t row) override;
    // setValue:forName: (the two-argument setValue stays key-value coding's).
    void setValueForName(const platform::Value& value, std::string_view name);
    using platform::Object::setValue;
    std::vector<int64_t> findRecordsForName(std::string_view name, const platform::Value& value) const;
    std::optional<Record> getRowRecordForName(std::string_view name, const platform::Value& value) const;
    platform::Value getFieldValueForName(std::string_view resultField, std::string_view keyField,
                                         const platform::Value& value) const;
    void copyFromDataSet(const ZEDataSet& other);
    void appendFromDataSet(const std::shared_ptr<ZEDataSet>& other);
    bool isDsEqual(const ZEDataSet& other, const ZEDataSet& receiver) const;
    bool findDynAddBtn(const ZEDataSet& dataSet, std::vector<std::string>& list) const;
    // A debugging aid: the other dataset's value of each of this one's fields, one system-log line each.
    void printfDSContent(const ZEDataSet& other) const;
    // Kept callable for page scripts; it changes nothing.
    void delEmptyContentDataFromDS(const ZEDataSet&, const ZEDataSet&) const {}

    void addRowMenu(const platform::Value& key, ZERowMenu menu) override;
    ZERowMenu findRowMenu(const platform::Value& key) const override;

    // Data sources and notifications.
    void addDataSource(const std::shared_ptr<ZEDataSource>& dataSource) override;
    void removeDataSource(const std::shared_ptr<ZEDataSource>& dataSource) override;
    const std::vector<std::shared_ptr<ZEDataSource>>& dataSources() const { return dataSources_; }
    void disableNotify() override { ++disableCount_; }
    void enableNotify() override;
    void dataEvent(uint8_t code);

    // Files; the codes are ZELocalDataProvider's.
    int64_t loadFromFile(const std::string& path);
    int64_t loadFromFile(const platform::CheckedPath& file);
    int64_t loadFromXmlNode(const platform::XMLElement& element);
    int64_t saveToFile(const std::string& path);
    int64_t saveToFile(const platform::CheckedPath& file);
    int64_t savePartialToFile(const std::string& path);
    std::optional<platform::XMLDocument> saveToXmlNode();
    std::optional<platform::XMLDocument> saveToPartialXmlNode(const std::shared_ptr<ZEDataSet>& other);
    void setNodeKeyField(std::string_view text);
    ZELocalDataProvider& getLocalDataProvider();

    // Attributes.
    int64_t rowNo = 0;
    bool reverseMode = false;
    std::optional<std::string> primarykey;
    const std::optional<std::string>& name() const override { return name_; }
    void setName(const std::optional<std::string>& name) override;
    const std::optional<std::string>& belongTo() const override { return belongTo_; }
    void setBelongTo(const std::optional<std::string>& belongTo) override { belongTo_ = belongTo; }
    const std::optional<std::string>& identify() const override { return identify_; }
    void setIdentify(const std::optional<std::string>& identify) override { identify_ = identify; }
    const std::optional<std::string>& serializeId() const override { return serializeId_; }
    void setSerializeId(const std::optional<std::string>& id) { serializeId_ = id; }

  private:
    std::optional<Record> convertRecord(const platform::Value& record, bool allowJsonText) const;
    platform::Value pseudoValue(std::string_view name, int64_t row) const;
    platform::Value storedValue(std::string_view name, int64_t row) const;
    bool validRow(int64_t row) const { return row >= 0 && static_cast<uint64_t>(row) < records_.size(); }
    void replaceFrom(ZEDataSet& other);

    std::shared_ptr<ZEFields> fields_;
    std::vector<Record> records_;
    std::vector<std::shared_ptr<ZEDataSource>> dataSources_;
    std::map<std::string, ZERowMenu> rowMenus_;
    std::unique_ptr<ZELocalDataProvider> localDataProvider_;
    uint64_t disableCount_ = 0;
    std::optional<std::string> name_;
    std::optional<std::string> belongTo_;
    std::optional<std::string> identify_;
    std::optional<std::string> serializeId_;
};

}  // namespace data
