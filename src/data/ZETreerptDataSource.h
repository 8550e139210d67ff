// The data source of tree-shaped report answers: a flat report table with one dynamic column per key
// the data names ("f9rpt"), or one small table per holder category for the top-ten-holders board
// ("top10sharehd").
#pragma once

#include "data/ZEDataSource.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace data {

class ZEDataProvider;

class ZETreerptDataSource : public ZEDataSource {
    HX_OBJECT(ZEDataSource)

    // Field metadata flag of dynamic fields.
    static constexpr int64_t kDynamicFlag = 0x10000;

    using ZEDataSource::synchroData;
    void synchroData(ZESourceDataProvider& provider, const std::vector<int64_t>* indexs) override;
    void transToF9Rpt(ZEDataProvider& provider);
    void transToTop10Sharehd(ZEDataProvider& provider);

    // Settings from a caller that holds the page element.
    void buildAttachProperty(const platform::XMLElement& element);
    void parsePersistField(const platform::XMLElement& element);
    void parseDynamicField(const platform::XMLElement& element);
    void buildColumnInfo(const platform::XMLElement& element);

    std::vector<std::shared_ptr<ZEField>> getPersistFields() const;
    std::vector<std::shared_ptr<ZEField>> getDynamicFields() const;
    std::string columnWidth(std::string_view caption) const;
    int64_t indexWithFieldName(std::string_view name) const;
    // Row is a position among the records.
    void setValue(const platform::Value& value, std::string_view name, int64_t row);
    using platform::Object::setValue;
    static bool isNewDataSource(std::string_view code);

    std::string transflag = "f9rpt";
    std::optional<std::vector<std::string>> persistFields;
    bool sortDynamicField = true;
    std::optional<std::string> dynamicFieldType;
    std::optional<std::string> dynamicFieldKey;
    std::optional<std::string> dynamicFieldCaption;
    int64_t dynamicFieldWidth = 0;
    std::optional<std::map<std::string, std::string>> dynamicValuePropMaps;
    std::optional<std::map<std::string, std::string>> dynamicValuePropCellValues;
    std::vector<std::shared_ptr<ZETreerptDataSource>> subDataSource;
    std::vector<std::string> reportNames;
    std::vector<std::string> arrColumnNameInfo;
    std::vector<double> arrColumnWidthInfo;

  private:
    // The page element's settings (dynamic field, persistent fields), read once before the first answer.
    void readPageSettings();
    bool pageSettingsRead_ = false;
    // A dynamic cell of that alias with the fixed property texts and the mapped values of the row.
    platform::Value dynamicCell(ZEDataProvider& provider, const std::string& alias, int64_t row) const;
};

// Names compared as the system's file browser orders them: digit runs by value, letters without case.
int ZELocalizedStandardCompare(std::string_view a, std::string_view b);

}  // namespace data
