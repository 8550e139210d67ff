/*
 * Keeps a table in memory and offers it to scripts: an ordered list of fields, and records whose
 * cells are found by field position. Reads and writes turn a field name into its position first,
 * so removing or clearing fields has to reshape the records too, which the field list does through
 * two callbacks the dataset installs. Most changes end in dataEvent, which passes a code to the
 * attached data sources unless notification is disabled. Bulk work runs between disableNotify and
 * enableNotify, so the sources hear one closing event instead of one per step. Loading and saving
 * go to a local data provider that is created on first use.
 */
#include "data/ZEDataSet.h"

#include "data/RecordValues.h"
#include "data/SystemLog.h"
#include "data/TextProperty.h"
#include "data/ZELocalDataProvider.h"
#include "platform/AppLog.h"
#include "platform/FileAccess.h"
#include "platform/Text.h"
#include "platform/foundation/Json.h"

#include <algorithm>
#include <atomic>

namespace data {

// The properties bind straight to the members, so dataChange is the call by which a script tells
// the data sources that a field was altered.
HX_CLASS(ZEBaseField) {
    c.declare({
        property("fieldName", &ZEBaseField::fieldName),
        property("displayName", &ZEBaseField::displayName),
        property("dataType", &ZEBaseField::dataType),
        method("dataChange", &ZEBaseField::dataChange),
    });
}

// A script that calls clear here also empties the cells of the records, through the onClear
// callback of the owning dataset.
HX_CLASS(ZEFields) {
    c.declare({
        readonly("count", &ZEFields::count),
        method("allNames",
               [](const ZEFields& f) {
                   platform::Value::Array names;
                   for (auto& n : f.allNames()) names.emplace_back(n);
                   return platform::Value(std::move(names));
               }),
        method("indexForName:", [](const ZEFields& f, std::string n) { return f.indexForName(n); }),
        method("clear", &ZEFields::clear),
    });
}

HX_CLASS(ZEDataSet) {
    c.declare({
        property("rowNo", &ZEDataSet::rowNo),
        property("reverseMode", &ZEDataSet::reverseMode),
        property<LooseText>("primarykey", &ZEDataSet::primarykey),
        property<LooseText>("name", &ZEDataSet::name, &ZEDataSet::setName),
        property<LooseText>("belongTo", &ZEDataSet::belongTo, &ZEDataSet::setBelongTo),
        property<LooseText>("identify", &ZEDataSet::identify, &ZEDataSet::setIdentify),
        property<LooseText>("serializeId", &ZEDataSet::serializeId, &ZEDataSet::setSerializeId),
        method("recordCount", [](const ZEDataSet& d) { return d.recordCount(); }),
        method("insertRecord", [](ZEDataSet& d) { d.insertRecord(); }),
        method("removeRecord", &ZEDataSet::removeRecord),
        method("removeRecordAtRow:", &ZEDataSet::removeRecordAtRow),
        method("removeAllRecord", [](ZEDataSet& d) { d.removeAllRecord(); }),
        method("disableNotify", [](ZEDataSet& d) { d.disableNotify(); }),
        method("enableNotify", [](ZEDataSet& d) { d.enableNotify(); }),
        method("dataEvent:", &ZEDataSet::dataEvent),
        method("appendRecord:", [](ZEDataSet& d, platform::Value r) { return d.appendRecord(r); }),
        method("insertRecordAtRow:withRecordData:",
               [](ZEDataSet& d, int64_t row, platform::Value r) { return d.insertRecordAtRow(row, r); }),
        method("valueForName:atRow:",
               [](const ZEDataSet& d, std::string n, int64_t row) { return d.valueForName(n, row); }),
        method("setValue:forName:atRow:", [](ZEDataSet& d, platform::Value v, std::string n,
                                             int64_t row) { return d.setValue(v, n, row); }),
        method("moveRecord:direction:",
               [](ZEDataSet& d, int64_t row, std::string dir) { return d.moveRecord(row, dir); }),
        method("exchangeRowAtIndex:withObjectAtIndex:",
               [](ZEDataSet& d, int64_t a, int64_t b) { d.exchangeRowAtIndex(a, b); }),
        // A script names files only as the one file rule allows.
        method("loadFromFile:",
               [](ZEDataSet& d, std::string path) {
                   auto file =
                       platform::FileAccess::check(path, platform::FileAccess::Use::kRead, "loadFromFile");
                   // A refused path comes back as the unreadable code, so a script gets a result
                   // number here and not an exception.
                   return file ? d.loadFromFile(*file) : ZELocalDataProvider::kUnreadable;
               }),
        method("saveToFile:",
               [](ZEDataSet& d, std::string path) {
                   auto file =
                       platform::FileAccess::check(path, platform::FileAccess::Use::kWrite, "saveToFile");
                   return file ? d.saveToFile(*file) : ZELocalDataProvider::kWriteFailed;
               }),
        method("savePartialToFile:",
               [](ZEDataSet& d, std::string path) {
                   // savePartialToFile takes its path as text, so the resolved file is handed on
                   // as a string and not as a checked path. A refusal gives the same code as
                   // having nothing to write.
                   auto file = platform::FileAccess::resolve(path, platform::FileAccess::Use::kWrite,
                                                             "savePartialToFile");
                   return file ? d.savePartialToFile(file->string()) : ZELocalDataProvider::kNothingToWrite;
               }),
        method("setNodeKeyField:", [](ZEDataSet& d, std::string t) { d.setNodeKeyField(t); }),
    });
}

// ---- fields

void ZEBaseField::dataChange() {
    // The field holds its dataset weakly; once the dataset is gone the call does nothing.
    if (auto d = dataSet.lock()) d->dataEvent(ZEDataSet::kFieldsChanged);
}

std::vector<std::string> ZEFields::allNames() const {
    std::vector<std::string> names;
    names.reserve(fields_.size());
    for (const auto& f : fields_) names.push_back(f->fieldName);
    return names;
}

// The first field of a name wins and a later one is ignored. Names are compared here with their
// case, so "Id" and "ID" can both be added, and indexForName then finds whichever came first.
// Existing records are not widened: they have no cell for the new field, storedValue reads it as
// empty and setValue refuses it. Define the fields before adding records.
void ZEFields::addObject(const std::shared_ptr<ZEBaseField>& field) {
    if (!field || map_.count(field->fieldName)) return;
    // The size before the push is the position the field is about to take, so this must come
    // before push_back.
    map_[field->fieldName] = fields_.size();
    fields_.push_back(field);
}

void ZEFields::addObjectForName(std::string_view name, std::string_view display, uint64_t type) {
    if (name.empty() || map_.count(std::string(name))) return;
    auto f = std::make_shared<ZEBaseField>();
    f->fieldName = std::string(name);
    f->displayName = std::string(display);
    f->dataType = type;
    addObject(f);
}

// Removal goes by name, not by identity: a different field object with the same name removes the
// one in the list.
void ZEFields::removeObject(const std::shared_ptr<ZEBaseField>& field) {
    if (field) removeObjectForKey(field->fieldName);
}

void ZEFields::removeObjectForKey(std::string_view name) {
    auto found = map_.find(std::string(name));
    if (found == map_.end()) return;
    const size_t at = found->second;
    fields_.erase(fields_.begin() + static_cast<ptrdiff_t>(at));
    // Later fields have moved down by one, so their stored positions are stale. With three fields,
    // removing position 1 turns position 2 into 1, and onRemove(1) then makes the dataset drop
    // cell 1 of its records to match.
    rebuildMap();
    if (onRemove) onRemove(at);
}

// Scans the fields themselves instead of map_, so it ignores ASCII case and sees a field whose
// name changed after it was added. The position it returns is also the cell index in a record; -1
// means there is no such field.
int64_t ZEFields::indexForName(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (platform::asciiEqualsIgnoreCase(fields_[i]->fieldName, name)) return static_cast<int64_t>(i);
    return -1;
}

void ZEFields::clear() {
    fields_.clear();
    map_.clear();
    if (onClear) onClear();
}

// An index past the end gives null, so callers must test the result.
std::shared_ptr<ZEBaseField> ZEFields::objectAtIndexedSubscript(size_t index) const {
    return index < fields_.size() ? fields_[index] : nullptr;
}

void ZEFields::setObject(const std::shared_ptr<ZEBaseField>& field, size_t index) {
    // The name map stays as it was: the position keeps its name.
    if (field && index < fields_.size()) fields_[index] = field;
}

// Looks the name up in map_ with its exact case, unlike indexForName: a field added as "Name" is
// not found here as "name".
std::shared_ptr<ZEBaseField> ZEFields::objectForKeyedSubscript(std::string_view name) const {
    auto found = map_.find(std::string(name));
    return found == map_.end() ? nullptr : fields_[found->second];
}

// Replaces the field at a known name and keeps its position, so the cells of the records still
// line up. An unknown name adds nothing; use addObject for that.
void ZEFields::setObjectForKeyedSubscript(const std::shared_ptr<ZEBaseField>& field, std::string_view name) {
    auto found = map_.find(std::string(name));
    if (field && found != map_.end() && found->second < fields_.size()) fields_[found->second] = field;
}

void ZEFields::rebuildMap() {
    map_.clear();
    // emplace keeps the first entry, so if two fields have come to share a name, the name leads to
    // the earlier position.
    for (size_t i = 0; i < fields_.size(); ++i) map_.emplace(fields_[i]->fieldName, i);
}

// ---- dataset

namespace {
// Atomic, so that datasets built on different threads still get different default names.
std::atomic<uint64_t> g_dataSetCounter{1};
}

ZEDataSet::ZEDataSet() : fields_(std::make_shared<ZEFields>()) {
    // Written to the member and not through setName, which would also make the generated name the
    // serialize id.
    name_ = "dataset___ZEDataSet" + std::to_string(g_dataSetCounter++);
    // Keeps cells and fields aligned when a field goes. A record taken from JSON text may be
    // shorter than the field list, hence the size test before erasing.
    fields_->onRemove = [this](size_t at) {
        for (auto& record : records_)
            if (at < record.size()) record.erase(record.begin() + static_cast<ptrdiff_t>(at));
    };
    // The rows stay, but without cells, so the record count does not change.
    fields_->onClear = [this] {
        for (auto& record : records_) record.clear();
    };
}

// Both callbacks capture this, while the field list is shared and may outlive the dataset. Left in
// place, a later remove or clear on the list would reach a destroyed object.
ZEDataSet::~ZEDataSet() {
    fields_->onRemove = nullptr;
    fields_->onClear = nullptr;
}

// Naming also overwrites the serialize id, so a separate id has to be set after the name.
void ZEDataSet::setName(const std::optional<std::string>& name) {
    name_ = name;
    serializeId_ = name;
}

// Turns a script value into a record, or gives nothing when it is not a list. An array is fitted
// to the fields: with three fields, two values leave the third cell empty, and a fourth value is
// dropped. JSON text, where allowed, keeps its own length instead, which is why code that reaches
// into a record checks its size.
std::optional<ZEDataSet::Record> ZEDataSet::convertRecord(const platform::Value& record,
                                                          bool allowJsonText) const {
    platform::Value list = record.isObject() ? record.plainValue() : record;
    if (allowJsonText && record.isString()) {
        auto json = platform::parseJson(record.string());
        if (!json || !json->is_array()) return std::nullopt;
        Record parsed;
        for (const auto& element : *json) {
            if (element.is_string())
                parsed.emplace_back(element.get<std::string>());
            else if (element.is_boolean())
                parsed.emplace_back(element.get<bool>());
            else if (element.is_number_integer())
                parsed.emplace_back(element.get<int64_t>());
            else if (element.is_number())
                parsed.emplace_back(element.get<double>());
            else if (element.is_null())
                parsed.push_back(ZEEmptyValue());
            else
                parsed.emplace_back(platform::jsonText(element));
        }
        // Returned as long as the JSON array was, not fitted to the field count.
        return parsed;
    }
    if (!list.isArray()) return std::nullopt;
    Record fitted(fields_->count(), ZEEmptyValue());
    const auto& values = list.array();
    for (size_t i = 0; i < fitted.size() && i < values.size(); ++i) fitted[i] = values[i];
    return fitted;
}

// Adds an empty row at the end. Unlike appendRecord it also works without fields, and then adds a
// row that has no cells.
void ZEDataSet::insertRecord() {
    records_.emplace_back(fields_->count(), ZEEmptyValue());
    dataEvent(kRecordsChanged);
}

bool ZEDataSet::appendRecord(const platform::Value& record) {
    if (fields_->count() == 0) return false;
    // JSON text is accepted here but not in insertRecordAtRow, where a string is refused.
    auto converted = convertRecord(record, true);
    if (!converted) return false;
    records_.push_back(std::move(*converted));
    dataEvent(kRecordsChanged);
    return true;
}

bool ZEDataSet::insertRecordAtRow(int64_t row, const platform::Value& record) {
    // A row equal to the record count is allowed and appends; anything beyond it is refused.
    if (fields_->count() == 0 || row < 0 || static_cast<uint64_t>(row) > records_.size()) return false;
    auto converted = convertRecord(record, false);
    if (!converted) return false;
    records_.insert(records_.begin() + row, std::move(*converted));
    dataEvent(kRecordsChanged);
    return true;
}

void ZEDataSet::removeRecordAtRow(int64_t row) {
    if (!validRow(row)) return;
    records_.erase(records_.begin() + row);
    dataEvent(kRecordsChanged);
}

void ZEDataSet::removeAllRecord() {
    records_.clear();
    // -1 stands for no current row, as none is left to point at.
    rowNo = -1;
    dataEvent(kRecordsChanged);
}

// Moves one row and returns false when nothing moved: an unknown direction, a row already at its
// target, or a step past either end. The direction is read without regard to ASCII case.
bool ZEDataSet::moveRecord(int64_t row, std::string_view direction) {
    if (!validRow(row)) return false;
    const std::string d = platform::asciiLowercase(direction);
    const auto last = static_cast<int64_t>(records_.size()) - 1;
    int64_t to;
    if (d == "up")
        to = row - 1;
    else if (d == "down")
        to = row + 1;
    else if (d == "top")
        to = 0;
    else if (d == "bottom")
        to = last;
    else
        return false;
    if (to < 0 || to > last || to == row) return false;
    Record record = std::move(records_[static_cast<size_t>(row)]);
    records_.erase(records_.begin() + row);
    // The target is the final position, so it holds after the erase as well. In four rows, moving
    // row 1 to the bottom gives target 3; the erase leaves three records, and inserting at 3 puts
    // it last.
    records_.insert(records_.begin() + to, std::move(record));
    dataEvent(kRecordsChanged);
    return true;
}

// Expects the rows in ascending order, because each move shifts the rows that later moves refer
// to. The selected rows are taken in an order that keeps them in their relative sequence. Each
// successful move sends its own event unless the caller has disabled notification.
void ZEDataSet::moveRecords(const std::vector<int64_t>& rows, std::string_view direction) {
    const std::string d = platform::asciiLowercase(direction);
    const auto n = static_cast<int64_t>(rows.size());
    if (d == "up") {
        for (int64_t r : rows) moveRecord(r, d);
    } else if (d == "down") {
        // The lowest row in the table goes first, so it clears the place for the one above it. For
        // rows 1 and 2, row 2 moves to 3 and then row 1 to 2; the other way round, row 1 would
        // just trade places with row 2.
        for (int64_t i = n - 1; i >= 0; --i) moveRecord(rows[static_cast<size_t>(i)], d);
    } else if (d == "top") {
        // Works from the last selected row; each one put on top pushes the remaining ones down by
        // one, which k makes up for. With rows 1 and 3, row 3 goes to 0, the old row 1 now sits at
        // 2 and goes to 0, so the two end up on top in their old order.
        for (int64_t k = 0; k < n; ++k) moveRecord(rows[static_cast<size_t>(n - 1 - k)] + k, d);
    } else if (d == "bottom") {
        // The mirror case: each row taken away to the bottom moves the later ones up by one. With
        // rows 0 and 2, row 0 goes last, and the old row 2 is then found at 1.
        for (int64_t k = 0; k < n; ++k) moveRecord(rows[static_cast<size_t>(k)] - k, d);
    }
}

// Sends no event, unlike moveRecord, so data sources are not told of the swap.
void ZEDataSet::exchangeRowAtIndex(int64_t row, int64_t otherRow) {
    if (!validRow(row) || !validRow(otherRow)) return;
    std::swap(records_[static_cast<size_t>(row)], records_[static_cast<size_t>(otherRow)]);
}

// Computes the values that are not fields of their own. It reads through storedValue and not
// valueForName: a primary key that named one of these pseudo fields would otherwise call back into
// this method without end.
platform::Value ZEDataSet::pseudoValue(std::string_view name, int64_t row) const {
    auto textOf = [](const platform::Value& v) { return v.isString() ? v.string() : std::string(); };
    if (platform::asciiEqualsIgnoreCase(name, "serialid")) {
        const auto count = static_cast<int64_t>(records_.size());
        // Counts from 1 as text. With five rows, row 0 gives "1", or "5" in reverse mode, where
        // the last row gives "1".
        return platform::Value(std::to_string(reverseMode && count > 0 ? count - row : row + 1));
    }
    if (platform::asciiEqualsIgnoreCase(name, "fieldprimarykey"))
        return primarykey && !primarykey->empty() ? storedValue(*primarykey, row) : platform::Value();
    if (platform::asciiEqualsIgnoreCase(name, "fieldpath")) return storedValue("_path", row);
    // Joins the path and the quoted key, with the slash only when both are present: path a/b and
    // key 7 give a/b/'7'. Only text counts, so a key stored as a number contributes nothing, and
    // with neither part the result is nil.
    if (platform::asciiEqualsIgnoreCase(name, "fieldfullpath")) {
        std::string path = textOf(storedValue("_path", row));
        std::string key;
        if (primarykey && !primarykey->empty()) {
            std::string k = textOf(storedValue(*primarykey, row));
            if (!k.empty()) key = "'" + k + "'";
        }
        std::string full = path + (!path.empty() && !key.empty() ? "/" : "") + key;
        return full.empty() ? platform::Value() : platform::Value(std::move(full));
    }
    return {};
}

// Reads the real cell, without pseudo names. An unknown field, a bad row and a record too short
// for the field all give the empty value, so a caller who must tell these apart has to check
// first.
platform::Value ZEDataSet::storedValue(std::string_view name, int64_t row) const {
    const int64_t k = fields_->indexForName(name);
    if (k < 0 || !validRow(row)) return ZEEmptyValue();
    const Record& record = records_[static_cast<size_t>(row)];
    return static_cast<size_t>(k) < record.size() ? record[static_cast<size_t>(k)] : ZEEmptyValue();
}

// A pseudo name wins over a field of the same name as long as it yields something; an empty result
// falls through to the stored cell.
platform::Value ZEDataSet::valueForName(std::string_view name, int64_t row) const {
    platform::Value pseudo = pseudoValue(name, row);
    if (!ZEIsEmptyValue(pseudo)) return pseudo;
    return storedValue(name, row);
}

bool ZEDataSet::setValue(const platform::Value& value, std::string_view name, int64_t row) {
    const int64_t k = fields_->indexForName(name);
    if (k < 0 || !validRow(row)) return false;
    Record& record = records_[static_cast<size_t>(row)];
    // A record shorter than the field list is not grown; the write is refused.
    if (static_cast<size_t>(k) >= record.size()) return false;
    // Nil is stored as the empty value, so cells use one form for having no content.
    record[static_cast<size_t>(k)] = value.isNil() ? ZEEmptyValue() : value;
    dataEvent(kValueSet);
    return true;
}

void ZEDataSet::setValueForName(const platform::Value& value, std::string_view name) {
    setValue(value, name, rowNo);
    dataEvent(kValueSet);
}

std::vector<int64_t> ZEDataSet::findRecordsForName(std::string_view name,
                                                   const platform::Value& value) const {
    std::vector<int64_t> rows;
    // Without this test an unknown field would read as empty in each row, and a search for the
    // empty value could match them all.
    if (fields_->indexForName(name) < 0) return rows;
    for (size_t i = 0; i < records_.size(); ++i)
        if (storedValue(name, static_cast<int64_t>(i)) == value) rows.push_back(static_cast<int64_t>(i));
    return rows;
}

std::optional<ZEDataSet::Record> ZEDataSet::getRowRecordForName(std::string_view name,
                                                                const platform::Value& value) const {
    if (fields_->indexForName(name) < 0) return std::nullopt;
    for (size_t i = 0; i < records_.size(); ++i)
        if (storedValue(name, static_cast<int64_t>(i)) == value) return records_[i];
    return std::nullopt;
}

// Takes the first row whose key matches. Nil means that no row matched or the key field is
// unknown, while an unknown result field gives the empty value.
platform::Value ZEDataSet::getFieldValueForName(std::string_view resultField, std::string_view keyField,
                                                const platform::Value& value) const {
    if (fields_->indexForName(keyField) < 0) return {};
    for (size_t i = 0; i < records_.size(); ++i)
        if (storedValue(keyField, static_cast<int64_t>(i)) == value)
            return storedValue(resultField, static_cast<int64_t>(i));
    return {};
}

// Keeps this dataset's own fields and fills them by name, so the field order of the two may
// differ. Fields the other one lacks become empty, and fields found only there are left behind.
void ZEDataSet::copyFromDataSet(const ZEDataSet& other) {
    disableNotify();
    records_.clear();
    for (uint64_t i = 0; i < other.recordCount(); ++i) {
        Record record(fields_->count(), ZEEmptyValue());
        for (size_t k = 0; k < record.size(); ++k)
            record[k] = other.storedValue(fields_->list()[k]->fieldName, static_cast<int64_t>(i));
        records_.push_back(std::move(record));
    }
    enableNotify();
}

// Compares the two arguments, not this object, and only by their names: the counts must match and
// each name in the first must occur in the second, in any order. Two empty sets do not count as
// equal. Repeats are not counted, so a, a, b against a, b, c passes.
bool ZEDataSet::isDsEqual(const ZEDataSet& other, const ZEDataSet& receiver) const {
    if (other.recordCount() != receiver.recordCount() || other.recordCount() == 0) return false;
    for (uint64_t i = 0; i < other.recordCount(); ++i) {
        const platform::Value n = other.storedValue("name", static_cast<int64_t>(i));
        const std::string text = n.isString() ? n.string() : std::string();
        bool found = false;
        for (uint64_t j = 0; j < receiver.recordCount() && !found; ++j) {
            const platform::Value m = receiver.storedValue("name", static_cast<int64_t>(j));
            found = m.isString() && m.string() == text;
        }
        if (!found) return false;
    }
    return true;
}

// Collects the names of rows that have both a name and a label as non-empty text. The result tells
// whether the list holds anything, including what the caller had already put in it.
bool ZEDataSet::findDynAddBtn(const ZEDataSet& dataSet, std::vector<std::string>& list) const {
    for (uint64_t i = 0; i < dataSet.recordCount(); ++i) {
        const platform::Value n = dataSet.storedValue("name", static_cast<int64_t>(i));
        const platform::Value l = dataSet.storedValue("label", static_cast<int64_t>(i));
        if (n.isString() && !n.string().empty() && l.isString() && !l.string().empty())
            list.push_back(n.string());
    }
    return !list.empty();
}

// The field names come from this dataset and the values from the other one.
void ZEDataSet::printfDSContent(const ZEDataSet& other) const {
    for (uint64_t i = 0; i < other.recordCount(); ++i)
        for (const auto& f : fields_->list())
            ZESystemLog(f->fieldName + " = " +
                        other.valueForName(f->fieldName, static_cast<int64_t>(i)).description());
}

void ZEDataSet::replaceFrom(ZEDataSet& other) {
    // The copy is taken before the own records are dropped. If it yields nothing, the dataset
    // stays empty.
    auto element = other.saveToXmlNode();
    records_.clear();
    rowNo = -1;
    if (element) loadFromXmlNode(element->root());
}

// Merges by the "name" field, which must exist here in exactly that case; otherwise the content is
// replaced outright. With the same names on both sides, rows are updated in place and keep their
// order: own rows a, b stay a, b even if the other has b, a. All paths run with notification
// disabled and finish through enableNotify, which an added early return must call too.
void ZEDataSet::appendFromDataSet(const std::shared_ptr<ZEDataSet>& other) {
    if (!other) return;
    disableNotify();
    const auto& fieldList = fields_->list();
    auto key = std::find_if(fieldList.begin(), fieldList.end(),
                            [](const auto& f) { return f->fieldName == "name"; });
    if (key == fieldList.end()) {
        ZESystemLog("serial not find name");
        replaceFrom(*other);
        enableNotify();
        return;
    }
    const uint64_t n = other->recordCount(), c = recordCount();
    // Copies the other's values into each own row with the same name text. Own fields the other
    // lacks are overwritten with the empty value, and if a name occurs twice there, the later row
    // wins.
    auto updateByName = [&] {
        for (uint64_t i = 0; i < n; ++i) {
            const platform::Value k = other->storedValue("name", static_cast<int64_t>(i));
            for (uint64_t j = 0; j < c && j < records_.size(); ++j) {
                const platform::Value mine = storedValue("name", static_cast<int64_t>(j));
                if (!mine.isString() || !k.isString() || mine.string() != k.string()) continue;
                Record& record = records_[j];
                for (size_t f = 0; f < fields_->count() && f < record.size(); ++f)
                    record[f] = other->storedValue(fields_->list()[f]->fieldName, static_cast<int64_t>(i));
            }
        }
    };
    std::vector<std::string> dyn;
    if (isDsEqual(*other, *this)) {
        updateByName();
    } else if (c < n || findDynAddBtn(*this, dyn)) {
        updateByName();
        // Runs from the back so that an erase does not shift the rows still to be checked. A label
        // that is not text keeps its row.
        for (size_t i = records_.size(); i-- > 0;) {
            const platform::Value l = storedValue("label", static_cast<int64_t>(i));
            if (l.isString() && l.string().empty())
                records_.erase(records_.begin() + static_cast<ptrdiff_t>(i));
        }
    } else {
        replaceFrom(*other);
    }
    enableNotify();
}

// Menus are filed under the text of the key, so a second menu for the same key replaces the first.
// A null menu is ignored and does not remove an existing one.
void ZEDataSet::addRowMenu(const platform::Value& key, ZERowMenu menu) {
    if (!menu) return;
    rowMenus_[ZEKeyText(key)] = std::move(menu);
    if (platform::AppLog::isRunning()) HXLOG("addRowMenu: {}", key.description());
}

ZERowMenu ZEDataSet::findRowMenu(const platform::Value& key) const {
    auto found = rowMenus_.find(ZEKeyText(key));
    return found == rowMenus_.end() ? nullptr : found->second;
}

void ZEDataSet::addDataSource(const std::shared_ptr<ZEDataSource>& dataSource) {
    if (!dataSource || std::find(dataSources_.begin(), dataSources_.end(), dataSource) != dataSources_.end())
        return;
    dataSources_.push_back(dataSource);
    // Brings the new source up to date at once. The call bypasses dataEvent, so it happens even
    // while notification is disabled.
    dataSource->synchroData(*this, kRecordsChanged);
}

void ZEDataSet::removeDataSource(const std::shared_ptr<ZEDataSource>& dataSource) {
    if (!dataSource) return;
    // The source is detached from its dataset even if it was not in this list.
    dataSource->setDataSet(nullptr);
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), dataSource), dataSources_.end());
}

// Calls nest: after two disables, the first enable stays silent and the second sends the closing
// event. A surplus enable is ignored, which keeps the counter from wrapping below zero.
void ZEDataSet::enableNotify() {
    if (disableCount_ == 0) return;
    if (--disableCount_ == 0) dataEvent(kBatchEnded);
}

void ZEDataSet::dataEvent(uint8_t code) {
    // Events raised while disabled are dropped, not queued; the closing batch event stands in for
    // them, so a source must then treat the whole content as changed.
    if (disableCount_ > 0) return;
    // A callback may attach or detach data sources; notify those attached now.
    const auto sources = dataSources_;
    for (const auto& ds : sources) ds->synchroData(*this, code);
}

// ---- files

ZELocalDataProvider& ZEDataSet::getLocalDataProvider() {
    // The provider is made once and keeps the weak pointer it gets here. The dataset must
    // therefore already be owned by a shared_ptr at the first call; otherwise the provider is left
    // with an empty delegate. The pointer is weak because the dataset owns the provider, and a
    // strong one would keep both alive.
    if (!localDataProvider_) {
        std::weak_ptr<ZEDataSetDelegate> self;
        if (auto shared = weak_from_this().lock())
            self = std::shared_ptr<ZEDataSetDelegate>(std::static_pointer_cast<ZEDataSet>(shared));
        localDataProvider_ = std::make_unique<ZELocalDataProvider>(self);
    }
    return *localDataProvider_;
}

// The whole load reaches the sources as one batch event, which is also sent when the load fails.
// Inside an outer disabled stretch, it waits for the outer enable.
int64_t ZEDataSet::loadFromFile(const std::string& path) {
    disableNotify();
    const int64_t result = getLocalDataProvider().loadFromFile(path);
    enableNotify();
    return result;
}

int64_t ZEDataSet::loadFromXmlNode(const platform::XMLElement& element) {
    disableNotify();
    const int64_t result = getLocalDataProvider().loadFromXmlNode(element);
    enableNotify();
    return result;
}

int64_t ZEDataSet::loadFromFile(const platform::CheckedPath& file) {
    disableNotify();
    const int64_t result = getLocalDataProvider().loadFromFile(file);
    enableNotify();
    return result;
}

int64_t ZEDataSet::saveToFile(const std::string& path) {
    return getLocalDataProvider().saveToFile(path);
}
int64_t ZEDataSet::saveToFile(const platform::CheckedPath& file) {
    return getLocalDataProvider().saveToFile(file);
}
int64_t ZEDataSet::savePartialToFile(const std::string& path) {
    return getLocalDataProvider().savePartialToFile(path);
}
std::optional<platform::XMLDocument> ZEDataSet::saveToXmlNode() {
    return getLocalDataProvider().saveToXmlNode();
}

std::optional<platform::XMLDocument> ZEDataSet::saveToPartialXmlNode(
    const std::shared_ptr<ZEDataSet>& other) {
    return getLocalDataProvider().saveToPartialXmlNode(other.get());
}

// Setting a key field also switches the provider to loading as a tree; nothing here switches it
// back.
void ZEDataSet::setNodeKeyField(std::string_view text) {
    getLocalDataProvider().setKeyField(text);
    getLocalDataProvider().loadAsTree(true);
}

}  // namespace data
