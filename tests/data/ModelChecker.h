// A checker of the data road in the manner of Qt's model tester: it stands between a data source and
// its widget, forwards every callback, and after each one (and whenever asked) checks that the
// provider's answer and the source's table agree with each other and with what the callback names.
// Each broken rule is kept as one line naming the source, so one run over many pages lists them all.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/ZEDataSource.h"
#include "data/ZEField.h"
#include "data/ZEQueryModel.h"
#include "data/ZESourceDataProvider.h"

namespace datatest {

class ModelChecker : public data::ZEDataSourceCallback {
  public:
    // Puts a checker between the source and its widget; the checker keeps the widget's callback and
    // the source keeps the checker only as long as the caller holds it.
    static std::shared_ptr<ModelChecker> attach(const std::shared_ptr<data::ZEDataSource>& source,
                                                const std::string& place) {
        auto checker = std::make_shared<ModelChecker>();
        checker->source_ = source;
        checker->place_ = place;
        checker->widget_ = source->callback();
        source->setCallback(checker);
        return checker;
    }

    void dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>* cells,
                      uint8_t updateState) override {
        ++callbacks_;
        if (&source != source_.lock().get()) fault("a callback names another source");
        if (cells) checkCells(source, *cells);
        check();
        if (auto widget = widget_.lock()) widget->dataCallback(source, cells, updateState);
        check();
    }
    void dataFailure(data::ZEDataSource& source, const std::optional<std::string>& text) override {
        if (auto widget = widget_.lock()) widget->dataFailure(source, text);
        check();
    }

    // The rules over the source and its provider as they stand.
    void check() {
        auto source = source_.lock();
        if (!source) return;
        checkSource(*source);
        if (auto provider = source->dataProvider()) checkProvider(*provider, *source);
    }

    int64_t callbacks() const { return callbacks_; }
    const std::vector<std::string>& faults() const { return faults_; }

  private:
    void fault(const std::string& what) {
        const std::string line = place_ + ": " + what;
        // The same rule broken again at the next callback says nothing new.
        for (const std::string& known : faults_)
            if (known == line) return;
        faults_.push_back(line);
    }

    void checkSource(const data::ZEDataSource& source) {
        if (source.firstrow < 0) fault("first row " + std::to_string(source.firstrow) + " below 0");
        if (source.totalrows < 0) fault("total rows " + std::to_string(source.totalrows) + " below 0");
        const auto& fields = source.fields();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (!fields[i]) {
                fault("field " + std::to_string(i) + " is missing");
                continue;
            }
            if (!fields[i]->name) continue;
            // Names are looked up without letter case; the first field of a name answers it.
            const int64_t found = source.getFieldIndexWithName(*fields[i]->name);
            if (found < 0 || found > static_cast<int64_t>(i))
                fault("field " + *fields[i]->name + " is not found by its name");
        }
        for (size_t r = 0; r < source.recordCount(); ++r)
            if (source.records()[r].size() > fields.size())
                fault("record " + std::to_string(r) + " holds more cells than there are fields");
        const int64_t beyond = source.firstrow + static_cast<int64_t>(source.recordCount());
        for (const auto& field : fields) {
            if (!field || !field->name) continue;
            if (!source.getFieldValueWithName(*field->name, beyond).isNil())
                fault("a row past the held rows answers a value");
            if (!source.getFieldValueWithName(*field->name, source.firstrow - 1).isNil())
                fault("a row before the held rows answers a value");
        }
        if (!source.getFieldValueWithName("\x01no such field", source.firstrow).isNil())
            fault("an unknown field answers a value");
    }

    void checkProvider(const data::ZESourceDataProvider& provider, const data::ZEDataSource& source) {
        (void)source;
        const int64_t records = provider.numberOfRecord(), columns = provider.numberOfColumns();
        const int64_t first = provider.firstRow(), rows = provider.numberOfRows();
        // Before its first answer a provider counts -1 everywhere; after it, nothing below 0.
        const bool none = records == -1 && columns == -1 && first == -1 && rows == -1;
        if (!none && (records < 0 || columns < 0 || first < 0 || rows < 0))
            fault("the provider counts " + std::to_string(records) + " records, " + std::to_string(columns) +
                  " columns, first row " + std::to_string(first) + " of " + std::to_string(rows));
        const std::vector<std::string> names = provider.getFieldNames();
        if (!provider.getFieldNameAtColumn(-1).empty() ||
            !provider.getFieldNameAtColumn(static_cast<int64_t>(names.size()) + std::max<int64_t>(columns, 0) + 1)
                 .empty())
            fault("a column outside the answer has a name");
        if (provider.getDataTypeWithField("\x01no such field") != 0) fault("an unknown field has a type");
        // Reads outside the held window are answered (with the placeholder), never out of bounds.
        for (const std::string& name : names) {
            (void)provider.getCellValueAtRow(first - 1, name);
            (void)provider.getCellValueAtRow(first + std::max<int64_t>(records, 0), name);
        }
    }

    void checkCells(const data::ZEDataSource& source, const std::vector<data::ZECellIndex>& cells) {
        const int64_t first = source.firstrow, last = first + static_cast<int64_t>(source.recordCount());
        for (const data::ZECellIndex& cell : cells) {
            if (cell.hasName && !source.isExistsWithName(cell.name))
                fault("a changed cell names the unknown field " + cell.name);
            if (!cell.hasName && (cell.col < 0 || cell.col >= static_cast<int64_t>(source.fields().size())))
                fault("a changed cell's column " + std::to_string(cell.col) + " is outside the fields");
            if (cell.row < first || cell.row >= last)
                fault("a changed cell's row " + std::to_string(cell.row) + " is outside the held rows " +
                      std::to_string(first) + ".." + std::to_string(last - 1));
        }
    }

    std::weak_ptr<data::ZEDataSource> source_;
    std::weak_ptr<data::ZEDataSourceCallback> widget_;
    std::string place_;
    int64_t callbacks_ = 0;
    std::vector<std::string> faults_;
};

// The same manner of check over a query's model, the road the query-bound views read: its counts, the
// window of held rows, field names and cells inside and outside the answer, and what an error answer
// carries. Each broken rule is kept as one line naming the query's place.
class QueryModelChecker {
  public:
    void check(const data::ZEQueryModel& model, const std::string& place) {
        place_ = place;
        ++checked_;
        if (!model) return;
        const int32_t update = model.update();
        if (update < -1 || update > 4) fault("update code " + std::to_string(update));
        if (update == data::ZEQueryModel::kUpdateError && model.errorText().value_or("").empty() &&
            model.errorCode() == 0)
            fault("an error answer carries neither a text nor a code");
        if (!model.statement() && model.hasParsedStatement()) fault("a parsed statement without its text");
        if (!model.hasTable()) {
            if (model.fieldCount() != 0 || model.heldRows() != 0 || model.cellText(0, int64_t{0}))
                fault("a model without a table answers fields, rows or cells");
            return;
        }
        const int64_t fields = model.fieldCount(), rows = model.heldRows(), total = model.totalRows();
        if (fields < 0 || rows < 0 || total < 0)
            fault("counts " + std::to_string(fields) + " fields, " + std::to_string(rows) + " rows of " +
                  std::to_string(total));
        if (rows > 0 && model.firstRow() < 1) fault("held rows start at " + std::to_string(model.firstRow()));
        for (int64_t column = 0; column < fields; ++column) {
            const auto name = model.fieldName(column);
            if (!name) {
                fault("field " + std::to_string(column) + " has no name");
                continue;
            }
            const int64_t found = model.columnOf(*name);
            if (found < 0 || found > column) fault("field " + *name + " is not found by its name");
            if (!model.fieldName(column, -1)) fault("field " + *name + " has no caption");
        }
        if (model.fieldName(-1) || model.fieldName(fields)) fault("a column outside the fields has a name");
        if (model.columnOf("\x01no such field") != -1) fault("an unknown field has a column");
        if (model.field(fields) || model.field(-1)) fault("a column outside the fields has a record");
        // Rows count in the whole answer from 0; the held ones from the first row. Reads outside them are
        // answered with none, never out of bounds.
        const int64_t base = std::max<int64_t>(model.firstRow(), 1) - 1;
        for (int64_t column = 0; column < fields; ++column) {
            if (model.cellText(base + rows, column) || model.cellText(base - 1, column))
                fault("a row outside the held rows answers a text");
            if (model.cellValue(base + rows, column) != 0.0) fault("a row past the held rows answers a value");
        }
        // Every held cell reads (a bounded number of rows: a long answer's first ones).
        for (int64_t row = base; row < base + std::min<int64_t>(rows, 200); ++row)
            for (int64_t column = 0; column < fields; ++column) (void)model.cellText(row, column);
        const data::ZEQueryModel::Records records = model.records();
        if (records.rows != rows || records.fieldCount != fields)
            fault("the records count other rows or fields than the model");
        if (rows > 0 && fields > 0 && (!records.fields || !records.data))
            fault("held rows without their records");
    }

    int64_t checked() const { return checked_; }
    const std::vector<std::string>& faults() const { return faults_; }

  private:
    void fault(const std::string& what) {
        const std::string line = place_ + ": " + what;
        for (const std::string& known : faults_)
            if (known == line) return;
        faults_.push_back(line);
    }

    std::string place_;
    int64_t checked_ = 0;
    std::vector<std::string> faults_;
};

}  // namespace datatest
