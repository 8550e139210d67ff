// A script dataset: a local dataset whose records come from the answers of one query a page script
// runs itself, with the typed cell reads of a provider on the received table.
#pragma once

#include "connect/SDBAnswerListener.h"
#include "data/ZEDataSet.h"
#include "platform/object/Dictionary.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace connection {
class SDBQueryDataPacket;
class ZHFCTableBasePacket;
}  // namespace connection

namespace data {

class ZEDataProvider;
class ZEFormatValue;
class ZERowMetaData;
class ZEThumbnailInfo;

class ZESQLDataSet : public ZEDataSet, public connection::SDBAnswerListener {
    HX_OBJECT(ZEDataSet)

    static constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();

    ZESQLDataSet();
    ~ZESQLDataSet() override;

    // The model is stored lower-cased with every definition reduced to its placeholder; its parameters
    // join the map with their defaults (a parameter defined again gets the new default).
    void setSqlModel(const std::string& model);
    const std::string& sqlModel() const { return sqlModel_; }
    void setParamsValue(const platform::Value& value, std::string_view key);
    bool containsParamWithKey(std::string_view key) const;
    const std::optional<platform::Dictionary>& sqlParams() const { return sqlParams_; }
    void setQueryRow(int64_t first, int64_t last);
    int64_t beginRow() const { return beginRow_; }
    int64_t endRow() const { return endRow_; }
    // The text the model and parameters make, as executeQuery sends it.
    std::string buildQueryText() const;

    bool executeQuery();
    bool executeQuery(const std::string& text);
    bool pauseQuery();
    bool deleteQuery();
    bool executeUpdate() { return false; }

    // Rows of the received table (0 without one); the records follow it after each answer.
    uint64_t tableRecordCount() const;
    int64_t firstRow() const;
    int64_t totalRows() const;
    void doQueryCallBack(const std::shared_ptr<connection::SDBQueryDataPacket>& packet);
    void queryReceived(const std::shared_ptr<connection::SDBQueryDataPacket>& packet) override {
        doQueryCallBack(packet);
    }
    // The dataset's statement stands as it was set.
    void statementFor(const std::shared_ptr<connection::SDBQueryDataPacket>&) override {}

    std::string stringValueForName(std::string_view name, int64_t row) const;
    platform::Value getValueFromTableAtRow(int64_t row, std::string_view field) const;
    std::shared_ptr<ZEFormatValue> getFormatValueAtRow(int64_t row, std::string_view field) const;
    std::shared_ptr<ZEThumbnailInfo> getThumbnailInfoAtRow(int64_t row, std::string_view field) const;
    std::shared_ptr<ZERowMetaData> getRowMetaDataAtRow(int64_t row) const;
    std::optional<std::string> getFormatBinaryAtRow(int64_t row, std::string_view field) const;
    int64_t getRowlineFlagsAtRow(int64_t row) const;
    int64_t timerChangeCounterAtRow(int64_t row, int64_t column) const;
    bool valueChangedAtRow(int64_t row, std::string_view field) const;

    std::string indexField;
    uint32_t updateState = 0;
    std::function<void(ZESQLDataSet&)> dataEventCallback;
    std::shared_ptr<connection::SDBQueryDataPacket> queryDataPacket() const { return packet_.lock(); }
    void setQueryDataPacket(const std::shared_ptr<connection::SDBQueryDataPacket>& packet);
    std::shared_ptr<connection::ZHFCTableBasePacket> table() const { return table_.lock(); }

  private:
    void setFieldsFormQueryData();
    void fillAllData();
    void fillChangeData();
    void log(const char* method, const std::string& text) const;

    std::string sqlModel_;
    std::optional<platform::Dictionary> sqlParams_;
    // Defaults as the model wrote them: only these go into the text unescaped.
    platform::Dictionary defaults_;
    int64_t beginRow_ = kUnset, endRow_ = kUnset;
    int64_t oldFirstRow_ = -1, oldTotalRows_ = -1;
    uint64_t oldRecordCount_ = 0;
    std::weak_ptr<connection::ZHFCTableBasePacket> table_;
    std::weak_ptr<connection::SDBQueryDataPacket> packet_;
    // Typed reads of the table, shared with data providers.
    std::shared_ptr<ZEDataProvider> reader_;
};

// The script-value export of a script dataset: its exported operations under joined-keyword names
// and the attributes sqlModel and indexField (read and write), sqlParams and recordCount (read only).
class JSSQLDataSet : public platform::Object {
    HX_OBJECT(platform::Object)

    explicit JSSQLDataSet(std::shared_ptr<ZESQLDataSet> dataSet = nullptr) : dataSet(std::move(dataSet)) {}
    std::shared_ptr<ZESQLDataSet> dataSet;
};

}  // namespace data
