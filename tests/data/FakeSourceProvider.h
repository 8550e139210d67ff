// A provider over a plain table of cells, answering a data source the way a query answer does.
#pragma once

#include "data/RecordValues.h"
#include "data/ZEDataSource.h"
#include "data/ZEField.h"
#include "data/ZESourceDataProvider.h"
#include "platform/Text.h"

#include <memory>
#include <string>
#include <vector>

// Serves a window of cells, held in public members that a test fills directly, through the data
// provider interface. A test sets the members, registers data sources and calls answer to push a
// new state of the table to them; a source that registers while rows are present gets them at
// once. Callers name rows by their number in the whole answer, and first is where the window
// begins in it. Sources are held weakly, so the test must keep them alive. The recorder at the end
// stores what each callback carried, for a test to compare afterwards.
class FakeSourceProvider : public data::ZESourceDataProvider {
  public:
    std::vector<std::string> columns;
    std::vector<int64_t> types;  // per column; 0 when shorter
    // A row may be shorter than columns; its missing cells read as the empty value.
    std::vector<std::vector<platform::Value>> rows;  // the window
    std::string primaryKey;
    int64_t first = 0;
    int64_t total = -1;  // -1: the window is the whole answer
    uint8_t state = data::kZEUpdateStateComplete;
    bool changed = false;
    int64_t queryCount = 0;
    std::vector<std::weak_ptr<data::ZEDataSource>> sources;

    // Every cell position of the window.
    std::vector<int64_t> allCells() const {
        // Positions count from 0 within the window, without first, and a short row still counts in
        // full: 2 rows under 3 columns give 0 to 5.
        std::vector<int64_t> all;
        for (int64_t i = 0; i < numberOfRecord() * numberOfColumns(); ++i) all.push_back(i);
        return all;
    }
    // Delivers an answer to every data source.
    void answer(const std::vector<int64_t>* cells) {
        for (auto& w : sources)
            if (auto ds = w.lock()) ds->synchroData(*this, cells);
    }

    void addDataSource(const std::shared_ptr<data::ZEDataSource>& ds) override {
        sources.push_back(ds);
        if (!rows.empty()) {
            auto all = allCells();
            ds->synchroData(*this, &all);
        }
    }
    void removeDataSource(const std::shared_ptr<data::ZEDataSource>& ds) override {
        std::erase_if(sources, [&](auto& w) { return w.lock() == ds; });
    }
    int64_t numberOfRecord() const override { return static_cast<int64_t>(rows.size()); }
    int64_t numberOfColumns() const override { return static_cast<int64_t>(columns.size()); }
    int64_t firstRow() const override { return first; }
    // With first 5 and 3 rows held, a total of -1 gives 8.
    int64_t numberOfRows() const override { return total >= 0 ? total : first + numberOfRecord(); }
    void getBeginRow(int64_t* begin, int64_t* end, int64_t* fixed) const override {
        if (begin) *begin = first;
        // The end is inclusive: first 5 with 3 rows gives 5 to 7, and an empty window ends one
        // below its begin.
        if (end) *end = first + numberOfRecord() - 1;
        if (fixed) *fixed = 0;
    }
    uint8_t updateState() const override { return state; }
    bool dataChanged() const override { return changed; }
    int64_t getQueryCount() const override { return queryCount; }
    std::string getPrimaryKeyName() const override { return primaryKey; }
    int64_t getDataTypeWithField(std::string_view field) const override {
        int64_t c = column(field);
        return c >= 0 && static_cast<size_t>(c) < types.size() ? types[static_cast<size_t>(c)] : 0;
    }
    std::vector<std::string> getFieldNames() const override { return columns; }
    std::string getFieldNameAtColumn(int64_t c) const override {
        return c >= 0 && static_cast<size_t>(c) < columns.size() ? columns[static_cast<size_t>(c)] : std::string();
    }
    std::shared_ptr<data::ZEFieldMetaData> getFieldMetaDataAtFieldName(
        std::string_view field) const override {
        // An unknown field also gets an object, with type 0, not a null pointer.
        auto m = std::make_shared<data::ZEFieldMetaData>();
        m->type = getDataTypeWithField(field);
        return m;
    }
    platform::Value getCellValueAtRow(int64_t row, std::string_view field) const override {
        const int64_t r = row - first;
        if (r < 0 || r >= numberOfRecord()) return data::ZEEmptyValue();
        const auto& cells = rows[static_cast<size_t>(r)];
        // The special names are tested before the columns, so they hide a column of the same name.
        // The serial number counts from 1 over the whole answer: row 12 reads "13" whatever first
        // is.
        if (platform::asciiEqualsIgnoreCase(field, "serialid")) return platform::Value(std::to_string(row + 1));
        // The row is passed on unshifted because the inner call subtracts first itself.
        if (platform::asciiEqualsIgnoreCase(field, "fieldprimarykey"))
            return primaryKey.empty() ? data::ZEEmptyValue() : getCellValueAtRow(row, primaryKey);
        if (platform::asciiEqualsIgnoreCase(field, "fieldzelktype")) return getCellValueAtRow(row, "type");
        const int64_t c = column(field);
        if (c < 0 || static_cast<size_t>(c) >= cells.size()) return data::ZEEmptyValue();
        return cells[static_cast<size_t>(c)];
    }

  private:
    int64_t column(std::string_view field) const {
        // Of names that differ only in letter case, the leftmost column wins.
        for (size_t i = 0; i < columns.size(); ++i)
            if (platform::asciiEqualsIgnoreCase(columns[i], field)) return static_cast<int64_t>(i);
        return -1;
    }
};

// Records every callback a data source makes.
class CallbackRecorder : public data::ZEDataSourceCallback {
  public:
    struct Call {
        bool hasCells = false;
        std::vector<data::ZECellIndex> cells;
        uint8_t state = 0;
    };
    std::vector<Call> calls;
    void dataCallback(data::ZEDataSource&, const std::vector<data::ZECellIndex>* cells,
                      uint8_t state) override {
        // The list is copied so that it outlives the callback, and hasCells keeps a null list
        // apart from an empty one.
        calls.push_back({cells != nullptr, cells ? *cells : std::vector<data::ZECellIndex>{}, state});
    }
};
