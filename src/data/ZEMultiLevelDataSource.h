// The data source of report lists whose columns come from the answer: a window of rows and a window
// of value columns with multi-level header metadata, described to the list view per column.
#pragma once

#include "data/ZEDataSource.h"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>

namespace data {

class ZEDataProvider;

class ZEMultiLevelDataSource : public ZEDataSource {
    HX_OBJECT(ZEDataSource)

    static constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();
    // Metadata type bits.
    static constexpr int64_t kPrimaryKeyBit = 0x10000;
    static constexpr int64_t kHiddenBit = 0x20000;
    static constexpr int64_t kFixedBit = 0x10000000;

    using ZEDataSource::synchroData;
    void synchroData(ZESourceDataProvider& provider, const std::vector<int64_t>* indexs) override;
    void clear() override;
    void setXmlnode(const std::shared_ptr<const platform::XMLDocument>& node);
    void parseColumnsWithNode(const platform::XMLElement& columns);
    void updateDataValueWithFieldName(std::string_view name, int64_t row, ZEDataProvider& provider);
    // Writes the header attributes of the field at that position into the element.
    void setAttribute(platform::XMLElement& element, int64_t index) const;

    int64_t beginRow = kUnset, endRow = kUnset;
    std::map<std::string, int64_t> rowKeyDict;
    std::optional<std::map<std::string, int64_t>> columnWidths;
    int64_t totalCols = 0;
    int64_t beginColumn = kUnset, endColumn = kUnset;
    int64_t primaryKeyCols = 0, lockCols = 0, hiddenCols = 0;
    bool serialid = false;
    bool showkeycol = false;
    bool isautowidth = false;
    bool colchanged = false;
    int64_t colwidth = 120;
    int64_t lockcolwidth = 310;
    std::optional<std::string> colclick;
    std::optional<std::string> click;
    std::string transflag = "f9rpt";
};

}  // namespace data
