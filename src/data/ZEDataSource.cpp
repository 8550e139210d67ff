/*
 * Keeps a field list and a window of records for display, filled from a source provider or from a
 * local dataset. Both fills run through an overload of synchroData, which applies a pending attach
 * set, brings fields and records in line, settles the current row and tells the callback. Row
 * numbers taken by the value methods are absolute: a record's position is the row less firstrow.
 * The attach fields counted by attachFields_ stand at the head of the list, ahead of the source's
 * own columns, and record position k belongs to field k. The selection mirrors the current row by
 * field name.
 */
#include "data/ZEDataSource.h"

#include "data/RecordValues.h"
#include "data/TextProperty.h"
#include "data/ZEDataSet.h"
#include "data/ZEField.h"
#include "data/ZEFilter.h"
#include "data/ZESourceDataProvider.h"
#include "platform/AppLog.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>

namespace data {

// filterExp, currentIndex, attachFieldFlag and selection are declared with setters because writing
// them does more than store a value. The lambdas take std::string by value, so the text behind the
// string_view passed on lives through the call.
HX_CLASS(ZEDataSource) {
    c.declare({
        property("name", &ZEDataSource::name),
        property<LooseText>("type", &ZEDataSource::type),
        property<LooseText>("dataProviderName", &ZEDataSource::dataProviderName),
        property("fixedField", &ZEDataSource::fixedField),
        property("switchCallback", &ZEDataSource::switchCallback),
        property("firstrow", &ZEDataSource::firstrow),
        property("totalrows", &ZEDataSource::totalrows),
        property("filterExp", &ZEDataSource::filterExp, &ZEDataSource::setFilterExp),
        property("currentIndex", &ZEDataSource::currentIndex, &ZEDataSource::setCurrentIndex),
        property("attachFieldFlag", &ZEDataSource::attachFieldFlag, &ZEDataSource::setAttachFieldFlag),
        property("selection", &ZEDataSource::selection, &ZEDataSource::setSelection),
        readonly("fixedrow", &ZEDataSource::fixedrow),
        readonly("recordCount", &ZEDataSource::recordCount),
        readonly("rowkey", &ZEDataSource::rowkey),
        readonly("rowzelktype", &ZEDataSource::rowzelktype),
        method("resetCurrentIndex", &ZEDataSource::resetCurrentIndex),
        method("synchroAttachData", &ZEDataSource::synchroAttachData),
        method("getFieldIndexWithName:",
               [](const ZEDataSource& d, std::string n) { return d.getFieldIndexWithName(n); }),
        method("isExistsWithName:",
               [](const ZEDataSource& d, std::string n) { return d.isExistsWithName(n); }),
        method("appendFieldWithName:",
               [](ZEDataSource& d, std::string n) { return d.appendFieldWithName(n); }),
        method("getFieldWithName:",
               [](const ZEDataSource& d, std::string n) { return d.getFieldWithName(n); }),
        method("deleteField:", [](ZEDataSource& d, std::string n) { d.deleteField(n); }),
        method("reorganize", &ZEDataSource::reorganize),
        method("appendRecordWithDictData:", &ZEDataSource::appendRecordWithDictData),
        method("insertRecordWithDictData:atIndex:", &ZEDataSource::insertRecordWithDictData),
        method("moveRecordToIndex:fromIndex:", &ZEDataSource::moveRecordToIndex),
        method("moveCurrentRecordToIndex:", &ZEDataSource::moveCurrentRecordToIndex),
        method("exchangeRowAtIndex:withObjectAtIndex:", &ZEDataSource::exchangeRowAtIndex),
        method("clear", &ZEDataSource::clear),
        method("clearDatas", &ZEDataSource::clearDatas),
        method("setFieldValue:atFieldName:atRow:",
               [](ZEDataSource& d, platform::Value v, std::string n, int64_t row) {
                   d.setFieldValueAtFieldName(v, n, row);
               }),
        method("getFieldValueWithName:atIndex:", [](const ZEDataSource& d, std::string n,
                                                    int64_t row) { return d.getFieldValueWithName(n, row); }),
        method("getFieldStringValueWithName:atIndex:",
               [](const ZEDataSource& d, std::string n, int64_t row) {
                   return d.getFieldStringValueWithName(n, row);
               }),
        method("getFieldValueByName:atIndex:", [](const ZEDataSource& d, std::string n,
                                                  int64_t row) { return d.getFieldValueByName(n, row); }),
        method("getFieldValueAtIndex:", &ZEDataSource::getFieldValueAtIndex),
        method("getRownumByZelkcode:", &ZEDataSource::getRownumByZelkcode),
    });
}

namespace {

// Attach field names. Lookups through getFieldIndexWithName ignore ASCII letter case, so a source
// column spelled with capitals counts as the same field.
constexpr const char* kSerialId = "serialid";
constexpr const char* kPrimaryKey = "fieldprimarykey";
constexpr const char* kRowMetaData = "fieldrowmetadata";
constexpr const char* kFullPath = "fieldfullpath";
constexpr const char* kPath = "fieldpath";
constexpr const char* kZelkType = "fieldzelktype";

// Ties one bit of the attach flag to the fields it brings in. Code that walks the bits must handle
// second as well, or attachFields_ no longer matches the head of the list.
struct AttachBit {
    uint64_t bit;
    const char* first;
    const char* second;  // only the path bit has two fields
};
constexpr AttachBit kSerialBit{ZEDataSource::kAttachSerialId, kSerialId, nullptr};
constexpr AttachBit kPrimaryBit{ZEDataSource::kAttachPrimaryKey, kPrimaryKey, nullptr};
constexpr AttachBit kMetaBit{ZEDataSource::kAttachRowMetaData, kRowMetaData, nullptr};
constexpr AttachBit kPathBit{ZEDataSource::kAttachPath, kFullPath, kPath};
constexpr AttachBit kZelkBit{ZEDataSource::kAttachZelkType, kZelkType, nullptr};

// Atomic, so that data sources made on different threads still get different default names; the
// first one is ds_1.
std::atomic<uint64_t> g_nextId{1};

// Holds a flag at a value for a scope and puts the old value back.
class HoldFlag {
  public:
    HoldFlag(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
    ~HoldFlag() { flag_ = old_; }
    HoldFlag(const HoldFlag&) = delete;
    HoldFlag& operator=(const HoldFlag&) = delete;

  private:
    bool& flag_;
    bool old_;
};

// Returns a reference, so the fallback has to be a static empty string and not a temporary. The
// result is good only while the field lives and keeps its name.
const std::string& fieldName(const std::shared_ptr<ZEField>& f) {
    static const std::string none;
    return f && f->name ? *f->name : none;
}

}  // namespace

ZEDataSource::ZEDataSource() : name("ds_" + std::to_string(g_nextId++)), filter_(std::make_unique<ZEFilter>()) {}

ZEDataSource::~ZEDataSource() {
    if (platform::AppLog::isRunning()) HXLOG("name:{} ... free", name);
}

// ---- links

void ZEDataSource::setDataProvider(const std::shared_ptr<ZESourceDataProvider>& provider) {
    auto old = dataProvider_.lock();
    if (old == provider && (provider || dataProvider_.expired())) return;
    // Null while no shared_ptr owns this object, as during construction. Then only the weak link
    // is stored and neither provider is told.
    auto self = std::static_pointer_cast<ZEDataSource>(weak_from_this().lock());
    if (old && self) old->removeDataSource(self);
    if (provider && self) provider->addDataSource(self);
    dataProvider_ = provider;
}

void ZEDataSource::setDataSet(const std::shared_ptr<ZEDataSetDelegate>& dataSet) {
    auto old = dataSet_.lock();
    if (old == dataSet && (dataSet || dataSet_.expired())) return;
    // Stored before attaching, because addDataSource sends code 2: the fill that follows already
    // finds the new dataset linked.
    dataSet_ = dataSet;
    auto self = std::static_pointer_cast<ZEDataSource>(weak_from_this().lock());
    if (dataSet && self) dataSet->addDataSource(self);
}

void ZEDataSource::setFilterExp(const std::string& expression) {
    filterExp_ = expression;
    // Records already held are not filtered again here; the new expression counts from the next
    // synchroData on.
    filter_->setExpression(expression);
}

void ZEDataSource::setAttachFieldFlag(uint64_t flag) {
    // Pending while the set differs from the one the field list carries, so that setting the same
    // new set twice does not lose it.
    attachFieldFlag_ = flag;
    // With 0 applied, setting 1 twice stays pending both times, and setting 0 again cancels it,
    // since the list already fits.
    attachFieldsChanged_ = flag != appliedAttachFlag_;
}

void ZEDataSource::notify(const std::vector<ZECellIndex>* cells, uint8_t state) {
    // A null cell list means the whole content may differ; a list, even an empty one, names the
    // cells that were touched. A callback that no longer exists is skipped.
    if (auto cb = callback_.lock()) cb->dataCallback(*this, cells, state);
}

// ---- synchronising from a provider

ZEDataSource::Record ZEDataSource::providerRecord(
    ZESourceDataProvider& provider, int64_t row,
    std::vector<ZESourceDataProvider::CellField>& resolved) const {
    // Fields are only appended while records are read: the resolved ones stay valid.
    while (resolved.size() < fields_.size())
        resolved.push_back(provider.resolveCellField(fieldName(fields_[resolved.size()])));
    Record record;
    // One value for each field in list order, attach fields included, which keeps record positions
    // and field positions the same. The resolved list is shared by the calls of one
    // synchronisation, so only the first record pays for the name lookups.
    record.reserve(fields_.size());
    for (const auto& f : resolved) record.push_back(provider.getResolvedCellValueAtRow(row, f));
    return record;
}

void ZEDataSource::synchroData(ZESourceDataProvider& provider, const std::vector<int64_t>* indexs) {
    const bool noList = !indexs || indexs->empty();
    // Without a list, an answer in the changed state names no cell to update, so the held rows
    // stay as they are. A pending attach set still has to be carried out and goes on.
    if (noList && provider.updateState() == kZEUpdateStateChanged && !attachFieldsChanged_) return;
    const int64_t rows = provider.numberOfRecord();
    const int64_t columns = provider.numberOfColumns();
    const int64_t first = provider.firstRow();
    // Done before the return for an empty answer, so that a new attach set takes effect even when
    // no rows or columns came.
    if (attachFieldsChanged_) {
        synchroAttachData();
        attachFieldsChanged_ = false;
        indexs = nullptr;
    }
    if (rows <= 0 || columns <= 0) return;

    bool fieldsChanged = false;
    // First fill: the source decides which attach fields are added. The flag is changed directly,
    // not through setAttachFieldFlag, because clear below puts the fields in at once and records
    // the set as applied. With a key whose type passes the test, and no other bits, the list
    // starts as fieldprimarykey, fieldzelktype and attachFields_ is 2.
    if (fields_.empty()) {
        const std::string key = provider.getPrimaryKeyName();
        if (!key.empty()) {
            attachFieldFlag_ |= kAttachPrimaryKey;
            if ((provider.getDataTypeWithField(key) & 0xffff) == 83) attachFieldFlag_ |= kAttachZelkType;
        }
        // Keeps clear from reporting a cleared state in the middle of the fill; the callback hears
        // the result at the end.
        HoldFlag hold(switchCallback, false);
        clear();
    }
    const std::vector<std::string> names = provider.getFieldNames();
    for (size_t k = 0; k < names.size(); ++k) {
        // Source columns start behind the attach fields: with attachFields_ at 2, names[0] is
        // compared with fields_[2]. A field whose name still fits keeps its ZEField object and
        // metadata; another is replaced in place.
        const size_t j = k + static_cast<size_t>(attachFields_);
        if (j < fields_.size() && platform::asciiEqualsIgnoreCase(fieldName(fields_[j]), names[k])) continue;
        auto field = std::make_shared<ZEField>(names[k]);
        field->metaData = provider.getFieldMetaDataAtFieldName(names[k]);
        if (j < fields_.size()) fields_[j] = std::move(field);
        else fields_.push_back(std::move(field));
        // Held records were laid out for the former fields, so a changed list rules out the
        // cell-by-cell update below.
        fieldsChanged = true;
    }
    const size_t wanted = static_cast<size_t>(attachFields_ + columns);
    // Drops fields beyond the current answer, such as those left from a wider one. With 2 attach
    // fields and 5 columns, 7 fields remain.
    if (fields_.size() > wanted) {
        fields_.resize(wanted);
        fieldsChanged = true;
    }

    // Each field is looked up in the answer once per answer, not once per cell.
    std::vector<ZESourceDataProvider::CellField> resolved;
    resolved.reserve(fields_.size());
    int64_t begin = 0, fixed = 0;
    provider.getBeginRow(&begin, nullptr, &fixed);
    // Kept for comparison: once the window starts at another row, the held positions stand for
    // different rows and cannot be patched.
    const int64_t oldFirst = firstrow;
    firstrow = begin;
    fixedrow_ = fixed;
    totalrows = provider.numberOfRows();
    const uint8_t state = provider.updateState();

    if (filter_->isValidFilter()) {
        // A filtered list is rebuilt whole, since a changed cell may let its row in or out.
        records_.clear();
        for (int64_t i = 0; i < rows; ++i) {
            Record record = providerRecord(provider, first + i, resolved);
            if (filter_->matchRecord(&record, &fields_)) records_.push_back(std::move(record));
        }
        // Kept rows no longer line up with the provider's row numbers, so they are counted from 0.
        // If two of the rows 20 to 24 match, they become rows 0 and 1 and totalrows is 2.
        firstrow = 0;
        totalrows = static_cast<int64_t>(records_.size());
        notify(nullptr, state);
        return;
    }

    const size_t listed = indexs ? indexs->size() : 0;
    // Patching needs the same window start, the same fields, a state other than complete and no
    // data change reported by the provider. A list naming every cell, such as 40 entries for 4
    // columns and 10 rows, is also read whole, because patching would save nothing.
    const bool incremental = oldFirst == begin && !fieldsChanged && state != kZEUpdateStateComplete &&
                             !provider.dataChanged() && listed != static_cast<size_t>(columns * rows);
    std::vector<ZECellIndex> cells;
    if (!incremental) {
        records_.clear();
        records_.reserve(static_cast<size_t>(rows));
        for (int64_t i = 0; i < rows; ++i) records_.push_back(providerRecord(provider, first + i, resolved));
    } else if (indexs) {
        // Progress within the list. changedInRow restarts whenever the row differs from the entry
        // before, so it counts a full row only if that row's cells follow each other in the list.
        int64_t currentRow = -1, changedInRow = 0, lastAppended = -1, lastMetaChecked = -1;
        const bool checkMeta = attachFieldFlag_ & kAttachRowMetaData;
        // Each column's field, looked up once per answer rather than once per cell.
        constexpr int64_t kUnresolved = -2;
        // The marker differs from the -1 that getFieldIndexWithName gives for an unknown name, so
        // a column not yet looked up is not taken for a missing one.
        std::vector<int64_t> fieldOfColumn(static_cast<size_t>(columns), kUnresolved);
        cells.reserve(indexs->size());
        for (int64_t e : *indexs) {
            // Entries number the cells row by row within the answer: with 5 columns, 13 is row 2,
            // column 3. With first at 100, d is then the absolute row 102. The division needs
            // columns above 0, which the early return ensures.
            const int64_t r = e / columns, c = e % columns;
            // Positions outside the answer's window name no cell.
            if (e < 0 || r >= rows) continue;
            const int64_t d = first + r;
            if (r != currentRow) {
                currentRow = r;
                changedInRow = 0;
            }
            // A reference into the table, so that an index found or created below is remembered
            // for the column's later cells.
            int64_t& k = fieldOfColumn[static_cast<size_t>(c)];
            bool created = false;
            if (k == kUnresolved) {
                const std::string n = provider.getFieldNameAtColumn(c);
                k = getFieldIndexWithName(n);
                if (k < 0) {
                    // A column the field list lacks gets its field; records grow when it is set.
                    auto field = std::make_shared<ZEField>(n);
                    field->metaData = provider.getFieldMetaDataAtFieldName(n);
                    fields_.push_back(std::move(field));
                    k = static_cast<int64_t>(fields_.size()) - 1;
                    created = true;
                }
            }
            const std::string& n = fieldName(fields_[static_cast<size_t>(k)]);
            // A row that was just appended was read whole, so its further listed cells need no
            // setting.
            if (!created && d != lastAppended) {
                if (static_cast<size_t>(r) < records_.size()) {
                    setFieldValue(provider.getCellValueAtRow(d, n), k, d);
                    ++changedInRow;
                } else {
                    // Rows skipped by the list come in whole too, so held positions stay rows.
                    while (records_.size() <= static_cast<size_t>(r))
                        records_.push_back(providerRecord(
                            provider, first + static_cast<int64_t>(records_.size()), resolved));
                    // With 3 records held and r at 5, the loop has read positions 3, 4 and 5.
                    lastAppended = d;
                }
                cells.push_back(ZECellIndex::cellIndexWithRow(d, n));
            }
            // Row metadata is compared once for a run of cells in the same row. The other attach
            // values belong to the same row, so a difference refreshes them together.
            if (d != lastMetaChecked && checkMeta) {
                lastMetaChecked = d;
                const int64_t m = getFieldIndexWithName(kRowMetaData);
                const int64_t held = d - firstrow;
                platform::Value old;
                if (m >= 0 && held >= 0 && static_cast<size_t>(held) < records_.size() &&
                    static_cast<size_t>(m) < records_[static_cast<size_t>(held)].size())
                    old = records_[static_cast<size_t>(held)][static_cast<size_t>(m)];
                if (!ZECellsEqual(old, provider.getCellValueAtRow(d, kRowMetaData)))
                    refreshAttachFieldValue(provider, d, &cells);
            }
            // Once as many cells were set as the row has ordinary fields, the row counts as
            // replaced and its attach values are read again. With 7 fields, 2 of them attached,
            // that happens at the fifth cell.
            if (changedInRow == static_cast<int64_t>(fields_.size()) - attachFields_)
                refreshAttachFieldValue(provider, d, &cells);
        }
    }
    // Runs even if the current row keeps its number, because the selection has to take up the
    // row's new values.
    resetCurrentIndex();
    // Held rows count from 0 after this. The next synchronisation then compares 0 with the
    // answer's begin row, so an answer starting elsewhere is read whole.
    if (provider.getQueryCount() != 0) firstrow = 0;
    notify(incremental ? &cells : nullptr, state);
}

void ZEDataSource::refreshAttachFieldValue(ZESourceDataProvider& provider, int64_t row,
                                           std::vector<ZECellIndex>* updatedCells) {
    // Reads a row's attach values again and writes them by way of setFieldValue, which also
    // updates the selection when the row is the current one. The row is absolute, and touched
    // cells are added to the list if the caller gave one.
    for (const AttachBit& a : {kMetaBit, kSerialBit, kPrimaryBit, kZelkBit, kPathBit}) {
        if (!(attachFieldFlag_ & a.bit)) continue;
        for (const char* n : {a.first, a.second}) {
            if (!n) continue;
            const int64_t k = getFieldIndexWithName(n);
            if (k < 0) continue;
            if (updatedCells) updatedCells->push_back(ZECellIndex::cellIndexWithRow(row, n));
            setFieldValue(provider.getCellValueAtRow(row, n), k, row);
        }
    }
}

void ZEDataSource::synchroAttachData() {
    attachFields_ = 0;
    // setAttachFieldFlag compares later flags with this value to tell whether the field list must
    // change again.
    appliedAttachFlag_ = attachFieldFlag_;
    for (const AttachBit& a : {kSerialBit, kPathBit, kPrimaryBit, kZelkBit, kMetaBit}) {
        if (attachFieldFlag_ & a.bit) {
            attachFields_ += a.second ? 2 : 1;
            if (!isExistsWithName(a.first)) {
                // Each insertion goes to the front, so later ones stand before earlier ones:
                // serial and path together give fieldpath, fieldfullpath, serialid. clear lists
                // them the other way round, so attach fields must be found by name and only their
                // number at the head may be relied on.
                insertFieldDataWithFieldName(a.first, 0);
                if (a.second) insertFieldDataWithFieldName(a.second, 0);
            }
        } else if (isExistsWithName(a.first)) {
            // The path pair is added and removed together; the presence of the first name stands
            // for both.
            deleteField(a.first);
            if (a.second) deleteField(a.second);
        }
    }
    if (switchCallback) notify(nullptr, kZEUpdateStateCleared);
}

void ZEDataSource::insertFieldDataWithFieldName(std::string_view name, int64_t column) {
    std::shared_ptr<ZESourceDataProvider> provider;
    // The provider the owner knows under dataProviderName goes before the linked one.
    if (auto o = owner_.lock(); o && dataProviderName) provider = o->getSdb(*dataProviderName);
    if (!provider) provider = dataProvider_.lock();
    // Without a provider the field still comes in, empty, so that the attach fields counted at the
    // head of the list are really there.
    const size_t at = std::min(static_cast<size_t>(std::max<int64_t>(column, 0)), fields_.size());
    fields_.insert(fields_.begin() + static_cast<ptrdiff_t>(at), std::make_shared<ZEField>(std::string(name)));
    for (size_t i = 0; i < records_.size(); ++i) {
        auto& record = records_[i];
        platform::Value v =
            provider ? provider->getCellValueAtRow(firstrow + static_cast<int64_t>(i), name) : ZEEmptyValue();
        // Held records get the value at the same position, or their values would slide under the
        // neighbouring field. A record shorter than that gets it at its end.
        record.insert(record.begin() + static_cast<ptrdiff_t>(std::min(at, record.size())), std::move(v));
    }
}

// ---- synchronising from a dataset

void ZEDataSource::synchroData(ZEDataSetDelegate& dataSet, uint8_t event) {
    if (attachFieldsChanged_) {
        synchroAttachData();
        attachFieldsChanged_ = false;
    }
    // Codes outside the two groups below, such as 255, leave the records alone, but the callback
    // is still told, with the unknown state.
    uint8_t state = kZEUpdateStateUnknown;
    if (event == 0 || event == 2 || event == 5 || event == 6) {
        {
            HoldFlag hold(switchCallback, false);
            clear();
        }
        // Fields come first, because each record is built with one value for each field listed at
        // that time.
        fillFieldsWithDataSet(dataSet);
        fillDataWithDataSet(dataSet);
        fillRowMenuWithDataSet(dataSet);
        state = kZEUpdateStateChanged;
    } else if (event == 1 || event == 4) {
        // Keeps the fields. This call is not held silent as in the other branch, so with
        // switchCallback on the callback hears the cleared state before the final one.
        clearDatas();
        fillDataWithDataSet(dataSet);
        fillRowMenuWithDataSet(dataSet);
        state = kZEUpdateStateChanged;
    }
    firstrow = 0;
    totalrows = static_cast<int64_t>(records_.size());
    // After either refill currentIndex_ is -1, so the first row becomes current if there is one;
    // otherwise the selection is emptied. For other codes the current row stays if it is still in
    // range.
    resetCurrentIndex();
    notify(nullptr, state);
}

void ZEDataSource::fillFieldsWithDataSet(ZEDataSetDelegate& dataSet) {
    for (const auto& f : dataSet.fields().list()) {
        // Gives back the present field if the name is already listed, so dataset fields differing
        // only in letter case share one column. An empty name gives null and is passed over.
        auto field = appendFieldWithName(f->fieldName);
        if (!field) continue;
        field->metaData = std::make_shared<ZEFieldMetaData>();
        field->metaData->type = 82;
    }
}

void ZEDataSource::fillDataWithDataSet(ZEDataSetDelegate& dataSet) {
    const bool filtered = filter_->isValidFilter();
    const uint64_t count = dataSet.recordCount();
    records_.reserve(records_.size() + count);
    for (uint64_t i = 0; i < count; ++i) {
        Record record;
        record.reserve(fields_.size());
        // Asked by name rather than by position, which lets attach fields and the dataset's pseudo
        // fields be answered too.
        for (const auto& f : fields_) record.push_back(dataSet.valueForName(fieldName(f), static_cast<int64_t>(i)));
        if (!filtered || filter_->matchRecord(&record, &fields_)) records_.push_back(std::move(record));
    }
}

void ZEDataSource::fillRowMenuWithDataSet(ZEDataSetDelegate& dataSet) {
    // This match is exact, unlike the field lookups. Without a field called name, the key is nil
    // for all rows and they share one menu entry.
    const bool hasName = std::any_of(fields_.begin(), fields_.end(), [](const auto& f) { return fieldName(f) == "name"; });
    for (uint64_t i = 0; i < dataSet.recordCount(); ++i) {
        platform::Value key = hasName ? dataSet.valueForName("name", static_cast<int64_t>(i)) : platform::Value();
        // Stored under the key's text, the form findRowMenu looks up. Codes 1 and 4 do not empty
        // the map first, so a menu found earlier stays until it is replaced or clear runs.
        if (ZERowMenu menu = dataSet.findRowMenu(key)) rowMenu_[ZEKeyText(key)] = std::move(menu);
    }
}

// ---- fields

void ZEDataSource::appendField(const std::shared_ptr<ZEField>& field) {
    if (!field || isExistsWithName(fieldName(field))) return;
    fields_.push_back(field);
}

// Only the field list grows; held records stay short until reorganize pads them or setFieldValue
// reaches the new column.
std::shared_ptr<ZEField> ZEDataSource::appendFieldWithName(std::string_view name) {
    if (name.empty()) return nullptr;
    if (auto f = getFieldWithName(name)) return f;
    auto f = std::make_shared<ZEField>(std::string(name));
    fields_.push_back(f);
    return f;
}

std::shared_ptr<ZEField> ZEDataSource::getFieldWithName(std::string_view name) const {
    const int64_t k = getFieldIndexWithName(name);
    return k < 0 ? nullptr : fields_[static_cast<size_t>(k)];
}

// The first match wins, and -1 means none. Callers test for a negative result before using it as
// an index.
int64_t ZEDataSource::getFieldIndexWithName(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i] && fields_[i]->name && platform::asciiEqualsIgnoreCase(*fields_[i]->name, name))
            return static_cast<int64_t>(i);
    return -1;
}

void ZEDataSource::deleteField(std::string_view name) {
    const int64_t k = getFieldIndexWithName(name);
    if (k < 0) return;
    fields_.erase(fields_.begin() + k);
    // The same position leaves the records, so that later columns keep matching their fields. A
    // record too short to reach it has nothing to lose.
    for (auto& record : records_)
        if (static_cast<size_t>(k) < record.size()) record.erase(record.begin() + k);
}

void ZEDataSource::reorganize() {
    if (fields_.empty()) {
        records_.clear();
        return;
    }
    // Longer records lose their tail and shorter ones are filled up with the empty value.
    for (auto& record : records_) record.resize(fields_.size(), ZEEmptyValue());
}

// ---- records

ZEDataSource::Record* ZEDataSource::appendRecord() {
    // Without fields a record would have no columns, so none is made. The pointer returned
    // otherwise is good only until records_ next changes.
    if (fields_.empty()) return nullptr;
    records_.emplace_back(fields_.size(), ZEEmptyValue());
    return &records_.back();
}

void ZEDataSource::appendRecordWithData(const std::vector<platform::Value>& values) {
    // The row just past the window: with firstrow 20 and 5 records this is row 25, which becomes
    // position 5, the end.
    insertRecordWithData(values, firstrow + static_cast<int64_t>(records_.size()));
}

void ZEDataSource::appendRecordWithDictData(const platform::Dictionary& values) {
    insertRecordWithDictData(values, firstrow + static_cast<int64_t>(records_.size()));
}

void ZEDataSource::insertRecordWithData(const std::vector<platform::Value>& values, int64_t row) {
    const int64_t at = row - firstrow;
    // A position equal to the size is allowed and appends. Rows before the window or beyond its
    // end are ignored.
    if (at < 0 || static_cast<size_t>(at) > records_.size()) return;
    Record record(fields_.size(), ZEEmptyValue());
    // Surplus values are dropped and missing ones stay empty, so the record always has the width
    // of the field list.
    for (size_t i = 0; i < record.size() && i < values.size(); ++i) record[i] = values[i];
    records_.insert(records_.begin() + at, std::move(record));
}

void ZEDataSource::insertRecordWithDictData(const platform::Dictionary& values, int64_t row) {
    const int64_t at = row - firstrow;
    if (at < 0 || static_cast<size_t>(at) > records_.size()) return;
    Record record(fields_.size(), ZEEmptyValue());
    // Keys without a field are passed over. Names match without letter case, so of two keys
    // differing only in case the one visited later stays.
    for (const auto& [key, value] : values)
        if (int64_t k = getFieldIndexWithName(key); k >= 0) record[static_cast<size_t>(k)] = value;
    records_.insert(records_.begin() + at, std::move(record));
}

void ZEDataSource::reomoveRecordInRange(size_t location, size_t length) {
    // The range counts positions in records_, not absolute rows. With 10 records, location 8 and
    // length 5 remove the last two.
    if (location >= records_.size()) return;
    length = std::min(length, records_.size() - location);
    records_.erase(records_.begin() + static_cast<ptrdiff_t>(location),
                   records_.begin() + static_cast<ptrdiff_t>(location + length));
}

void ZEDataSource::moveRecordToIndex(int64_t to, int64_t from) {
    const int64_t t = to - firstrow, f = from - firstrow;
    const auto held = static_cast<int64_t>(records_.size());
    if (to == from || t < 0 || f < 0 || t >= held || f >= held) return;
    Record record = std::move(records_[static_cast<size_t>(f)]);
    records_.erase(records_.begin() + f);
    // The target is the position after removal: moving 0 to 2 in A B C D gives B C A D.
    records_.insert(records_.begin() + t, std::move(record));
}

void ZEDataSource::exchangeRowAtIndex(int64_t position, int64_t otherPosition) {
    const auto held = static_cast<int64_t>(records_.size());
    // Both arguments are positions in records_, so firstrow is not subtracted. A linked dataset
    // makes the same exchange, but only after the checks here have passed.
    if (position == kNotFound || otherPosition == kNotFound) return;
    if (position < 0 || otherPosition < 0 || position >= held || otherPosition >= held) return;
    std::swap(records_[static_cast<size_t>(position)], records_[static_cast<size_t>(otherPosition)]);
    if (auto ds = dataSet_.lock()) ds->exchangeRowAtIndex(position, otherPosition);
}

void ZEDataSource::clear() {
    fields_.clear();
    {
        // Silences clearDatas, so that one clear gives at most one notification.
        HoldFlag hold(switchCallback, false);
        clearDatas();
    }
    // The attach fields go back in at once, so an emptied list still starts with them and source
    // columns can be placed behind them.
    for (const AttachBit& a : {kSerialBit, kPathBit, kPrimaryBit, kZelkBit, kMetaBit}) {
        if (!(attachFieldFlag_ & a.bit)) continue;
        fields_.push_back(std::make_shared<ZEField>(a.first));
        if (a.second) fields_.push_back(std::make_shared<ZEField>(a.second));
    }
    appliedAttachFlag_ = attachFieldFlag_;
    if (switchCallback) notify(nullptr, kZEUpdateStateCleared);
    attachFields_ = static_cast<int64_t>(fields_.size());
    rowMenu_.clear();
}

void ZEDataSource::clearDatas() {
    records_.clear();
    totalrows = firstrow = fixedrow_ = 0;
    // Written directly, so the selection keeps the last row's values until setCurrentIndex or
    // resetCurrentIndex runs.
    currentIndex_ = -1;
    if (switchCallback) notify(nullptr, kZEUpdateStateCleared);
}

const ZEDataSource::Record* ZEDataSource::getCurrentRecord() const {
    // Gives null when no row is current or the current one lies outside the held window. The
    // pointer lasts only until records_ changes.
    const int64_t at = currentIndex_ - firstrow;
    if (currentIndex_ < 0 || at < 0 || static_cast<size_t>(at) >= records_.size()) return nullptr;
    return &records_[static_cast<size_t>(at)];
}

// ---- current row and selection

void ZEDataSource::setSelection(platform::Dictionary selection) { changeProperty("selection", selection_, std::move(selection)); }

void ZEDataSource::storeSelection(std::string_view key, const platform::Value& value) {
    // A dot would turn the name into a further step of the key path built below, so such keys are
    // refused.
    if (key.empty() || key.find('.') != std::string_view::npos) return;
    // Observers hear of changes only; re-storing the same row costs nothing.
    if (const platform::Value* held = selection_.find(key); held && *held == value) return;
    setValueForKeyPath(value, "selection." + std::string(key));
}

void ZEDataSource::setCurrentIndex(int64_t row) {
    currentIndex_ = row;
    // The whole row goes into the selection in one change, so observers hear once per row.
    if (row < 0) {
        // Any negative row becomes -1, the one mark for no current row. Observers are spared a
        // change when the selection is already empty.
        currentIndex_ = -1;
        if (!selection_.empty()) setSelection(platform::Dictionary());
        return;
    }
    const int64_t at = row - firstrow;
    // A row outside the window becomes current all the same, but the selection keeps its former
    // values, as there is no record to read.
    if (at < 0 || static_cast<size_t>(at) >= records_.size()) return;
    const Record& record = records_[static_cast<size_t>(at)];
    // Starts from the present selection, so entries under names that are not fields survive the
    // change of row.
    platform::Dictionary next = selection_;
    for (size_t k = 0; k < record.size() && k < fields_.size(); ++k) {
        const std::string& key = fieldName(fields_[k]);
        if (!key.empty()) next.setObject(record[k], key);
    }
    setSelection(std::move(next));
}

void ZEDataSource::resetCurrentIndex() {
    // No current row yet: the first held one is taken, so a window starting at 20 selects row 20.
    if (currentIndex_ == -1 && !records_.empty()) setCurrentIndex(firstrow);
    else setCurrentIndex(currentIndex_ < totalrows ? currentIndex_ : totalrows - 1);
}

// ---- values

void ZEDataSource::setFieldValue(const platform::Value& value, std::string_view name, int64_t row) {
    const int64_t k = getFieldIndexWithName(name);
    if (k >= 0) setFieldValue(value, k, row);
}

void ZEDataSource::setFieldValue(const platform::Value& value, int64_t column, int64_t row) {
    const int64_t at = row - firstrow;
    // Cells outside the held window or the field list are ignored.
    if (at < 0 || static_cast<size_t>(at) >= records_.size() || column < 0 ||
        static_cast<size_t>(column) >= fields_.size())
        return;
    Record& record = records_[static_cast<size_t>(at)];
    // A short record grows to the position rather than writing past its end.
    if (record.size() <= static_cast<size_t>(column)) record.resize(static_cast<size_t>(column) + 1, ZEEmptyValue());
    platform::Value& old = record[static_cast<size_t>(column)];
    // There are two ways to store. A plain 2 put on a held ZEDataValue with the text 1 gives a
    // copy whose two texts are 2; an incoming ZEDataValue, or a cell that holds none, is replaced
    // outright.
    auto* held = old.isObject() ? dynamic_cast<ZEDataValue*>(old.object().get()) : nullptr;
    const bool incomingIsData = value.isObject() && dynamic_cast<ZEDataValue*>(value.object().get());
    if (held && !incomingIsData) {
        // The held cell keeps its kind and formatting; only its texts change. The copy keeps a value
        // shared with the provider's answer untouched.
        auto changed = held->copy();
        const std::string text = ZEIsEmptyValue(value) ? std::string() : value.stringValue();
        changed->text = text;
        changed->orginText = text;
        old = platform::Value(std::static_pointer_cast<platform::Object>(changed));
    } else {
        old = value;
    }
    // The selection shows the current row, so a change to one of its cells is passed on at once.
    // old refers to the cell and by now holds the new value.
    if (row == currentIndex_) storeSelection(fieldName(fields_[static_cast<size_t>(column)]), old);
}

void ZEDataSource::setFieldValueAtFieldName(const platform::Value& value, std::string_view name, int64_t row) {
    if (name.empty() || row < 0) return;
    // Nil is stored as the empty value, the same filler that padded cells hold.
    setFieldValue(value.isNil() ? ZEEmptyValue() : value, name, row);
}

platform::Value ZEDataSource::getFieldValueWithName(std::string_view name, int64_t row) const {
    const int64_t k = getFieldIndexWithName(name);
    const int64_t at = row - firstrow;
    if (k < 0 || at < 0 || static_cast<size_t>(at) >= records_.size()) return {};
    const Record& record = records_[static_cast<size_t>(at)];
    // An empty cell reads as nil, just like an unknown field, a row outside the window or a record
    // too short, so callers cannot tell these apart.
    if (static_cast<size_t>(k) >= record.size() || ZEIsEmptyValue(record[static_cast<size_t>(k)])) return {};
    return record[static_cast<size_t>(k)];
}

std::string ZEDataSource::getFieldStringValueWithName(std::string_view name, int64_t row) const {
    return ZEDataValue::stringWithCellData(getFieldValueWithName(name, row)).stringValue();
}

std::string ZEDataSource::getFieldValueByName(std::string_view name, int64_t row) const {
    return getFieldStringValueWithName(name, row);
}

platform::Dictionary ZEDataSource::getFieldValueAtIndex(int64_t row) const {
    platform::Dictionary values;
    const int64_t at = row - firstrow;
    if (at < 0 || static_cast<size_t>(at) >= records_.size()) return values;
    const Record& record = records_[static_cast<size_t>(at)];
    // Values go in as stored: unlike getFieldValueWithName, empty ones are not turned into nil. A
    // row outside the window gives an empty dictionary.
    for (size_t k = 0; k < fields_.size() && k < record.size(); ++k) values.setObject(record[k], fieldName(fields_[k]));
    return values;
}

int64_t ZEDataSource::getRownumByZelkcode(const platform::Value& code) const {
    std::string text;
    // Keys are compared as texts, so the number 12 finds a stored "12". A code that is neither
    // text nor number leaves the text empty and gives -1.
    if (code.isString()) text = code.string();
    else if (code.isNumber()) text = code.stringValue();
    const int64_t k = getFieldIndexWithName(kPrimaryKey);
    if (text.empty() || k < 0 || records_.empty()) return -1;
    // Only held records are searched. The first match counts, and its position is turned back into
    // an absolute row.
    for (size_t i = 0; i < records_.size(); ++i) {
        const Record& record = records_[i];
        if (static_cast<size_t>(k) >= record.size()) continue;
        const platform::Value& v = record[static_cast<size_t>(k)];
        if (!ZEIsEmptyValue(v) && ZEDataValue::stringWithCellData(v).stringValue() == text)
            return firstrow + static_cast<int64_t>(i);
    }
    return -1;
}

// With no current row the index is -1, which lies before the window, so the lookup finds no record
// instead of taking the first.
std::string ZEDataSource::rowkey() const { return getFieldStringValueWithName(kPrimaryKey, currentIndex_); }
std::string ZEDataSource::rowzelktype() const { return getFieldStringValueWithName(kZelkType, currentIndex_); }

ZERowMenu ZEDataSource::findRowMenu(const platform::Value& key) const {
    // Uses the same key text as fillRowMenuWithDataSet; a key without a menu gives null.
    auto found = rowMenu_.find(ZEKeyText(key));
    return found == rowMenu_.end() ? nullptr : found->second;
}

std::string ZEDataSource::description() const {
    platform::Dictionary d;
    d.setObject(platform::Value(name), "name");
    d.setObject(platform::Value(totalrows), "totalrows");
    d.setObject(platform::Value(static_cast<uint64_t>(fields_.size())), "field_count");
    // The number of records held, which can be smaller than totalrows when only a window of the
    // rows is loaded.
    d.setObject(platform::Value(static_cast<uint64_t>(records_.size())), "data_count");
    d.setObject(platform::Value(firstrow), "firstrow");
    d.setObject(platform::Value(fixedrow_), "fixedrow");
    d.setObject(platform::Value(rowkey()), "rowkey");
    d.setObject(type ? platform::Value(*type) : platform::Value(), "type");
    return platform::Value(std::move(d)).description();
}

}  // namespace data
