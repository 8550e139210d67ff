// What a data source asks of the provider that feeds it: the current answer's row window, its
// columns and cells, and how the last answer changed things.
#pragma once

#include "platform/object/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace data {

class ZEDataField;
class ZEDataSource;
class ZEFieldMetaData;

class ZESourceDataProvider {
  public:
    virtual ~ZESourceDataProvider() = default;

    // The provider keeps its own list of the data sources it feeds. Adding one answers with a first
    // synchroData(provider, all cells) when the provider holds an answer.
    virtual void addDataSource(const std::shared_ptr<ZEDataSource>& dataSource) = 0;
    virtual void removeDataSource(const std::shared_ptr<ZEDataSource>& dataSource) = 0;

    // Rows in the current window, columns of the answer, absolute row of the window's first row and
    // rows of the whole answer.
    virtual int64_t numberOfRecord() const = 0;
    virtual int64_t numberOfColumns() const = 0;
    virtual int64_t firstRow() const = 0;
    virtual int64_t numberOfRows() const = 0;
    // The window's first and last absolute rows and the number of frozen rows; a null pointer skips
    // that answer.
    virtual void getBeginRow(int64_t* begin, int64_t* end, int64_t* fixed) const = 0;

    // 0 unknown, 1 error, 2..6 the answer's update codes 0..4 (3 first or complete, 4 changed data),
    // 9 change counters ticked.
    virtual uint8_t updateState() const = 0;
    // The query text or its parameters changed since the last request.
    virtual bool dataChanged() const = 0;
    // Rows asked for counted from the end (the page's "queryCount").
    virtual int64_t getQueryCount() const = 0;

    // Empty when the answer has no primary key.
    virtual std::string getPrimaryKeyName() const = 0;
    // The column's type word (low 16 bits the type code); 0 for an unknown field.
    virtual int64_t getDataTypeWithField(std::string_view field) const = 0;
    virtual std::vector<std::string> getFieldNames() const = 0;
    virtual std::string getFieldNameAtColumn(int64_t column) const = 0;
    virtual std::shared_ptr<ZEFieldMetaData> getFieldMetaDataAtFieldName(std::string_view field) const = 0;
    // The cell of an absolute row: a query column, or an attach field answered by name
    // ("serialid", "fieldprimarykey", ...); the empty placeholder when there is none.
    virtual platform::Value getCellValueAtRow(int64_t row, std::string_view field) const = 0;

    // A field looked up once for reading many rows' cells (a record per row) while the answer stays:
    // the cells read through it are those read by its name. The base keeps the name alone.
    struct CellField {
        std::string_view name;
        bool attach = false;
        int64_t column = -1;
        std::shared_ptr<ZEDataField> format;
    };
    virtual CellField resolveCellField(std::string_view field) const {
        CellField resolved;
        resolved.name = field;
        return resolved;
    }
    virtual platform::Value getResolvedCellValueAtRow(int64_t row, const CellField& field) const {
        return getCellValueAtRow(row, field.name);
    }
};

}  // namespace data
