/*
 * Keeps the cells of a moving row window in step with a data provider and describes each column to
 * a list view. synchroData takes over rows whose keys stay, rebuilds the columns when names or
 * metadata change, then fills the gaps through updateDataValueWithFieldName and notifies the
 * widget. Records are addressed by row number minus beginRow, so beginRow, rowKeyDict and the
 * records have to change together. setXmlnode supplies column widths, which setAttribute combines
 * with the column counts from synchroData when it writes header attributes.
 */
#include "data/ZEMultiLevelDataSource.h"

#include "connect/ZHFCTableBasePacket.h"
#include "data/RecordValues.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataValue.h"
#include "data/TextProperty.h"
#include "data/ZEField.h"
#include "platform/Text.h"

#include <algorithm>

namespace data {

// The column window and the counts are registered readonly because synchroData computes them, and
// setAttribute relies on primaryKeyCols and lockCols matching the current fields.
HX_CLASS(ZEMultiLevelDataSource) {
    c.declare({
        property("serialid", &ZEMultiLevelDataSource::serialid),
        property("showkeycol", &ZEMultiLevelDataSource::showkeycol),
        property("isautowidth", &ZEMultiLevelDataSource::isautowidth),
        property("colchanged", &ZEMultiLevelDataSource::colchanged),
        property("colwidth", &ZEMultiLevelDataSource::colwidth),
        property("lockcolwidth", &ZEMultiLevelDataSource::lockcolwidth),
        property<LooseText>("colclick", &ZEMultiLevelDataSource::colclick),
        property<LooseText>("click", &ZEMultiLevelDataSource::click),
        property("transflag", &ZEMultiLevelDataSource::transflag),
        readonly("totalCols", [](ZEMultiLevelDataSource& d) { return d.totalCols; }),
        readonly("beginColumn", [](ZEMultiLevelDataSource& d) { return d.beginColumn; }),
        readonly("endColumn", [](ZEMultiLevelDataSource& d) { return d.endColumn; }),
        readonly("primaryKeyCols", [](ZEMultiLevelDataSource& d) { return d.primaryKeyCols; }),
        readonly("lockCols", [](ZEMultiLevelDataSource& d) { return d.lockCols; }),
        readonly("hiddenCols", [](ZEMultiLevelDataSource& d) { return d.hiddenCols; }),
    });
}

namespace {

// The static empty string gives a nameless field something that outlives the call. Otherwise the
// reference points into the field and is good only while that field and its name stay unchanged.
const std::string& nameOf(const std::shared_ptr<ZEField>& f) {
    static const std::string kNone;
    return f && f->name ? *f->name : kNone;
}

// 0 for missing metadata has no key, hidden or fixed bit, and its low 16 bits match no case in
// updateDataValueWithFieldName.
int64_t typeOf(const std::shared_ptr<ZEField>& f) { return f && f->metaData ? f->metaData->type : 0; }

}  // namespace

// kUnset in beginRow means that no window is loaded: synchroData then rebuilds the rows, and
// updateDataValueWithFieldName returns at once. The widths read from XML are not reset here.
void ZEMultiLevelDataSource::clear() {
    totalCols = primaryKeyCols = lockCols = hiddenCols = 0;
    beginRow = endRow = beginColumn = endColumn = kUnset;
    rowKeyDict.clear();
    setAttachFieldFlag(0);
    ZEDataSource::clear();
}

// A null node is stored too, but the widths of the earlier node stay. With several "columns"
// elements the last one wins, since each parse replaces the whole map.
void ZEMultiLevelDataSource::setXmlnode(const std::shared_ptr<const platform::XMLDocument>& node) {
    xmlnode = node;
    if (!node) return;
    for (const platform::XMLElement& child : node->root().children())
        if (child.name() == "columns") parseColumnsWithNode(child);
}

void ZEMultiLevelDataSource::parseColumnsWithNode(const platform::XMLElement& columns) {
    std::map<std::string, int64_t> widths;
    for (const platform::XMLElement& column : columns.children("column")) {
        std::string name = column.attribute("name");
        if (name.empty()) continue;
        // Lower-casing makes "Close" and "close" one entry, where the later element wins. A column
        // without a width is stored as 0, not left out.
        widths[platform::asciiLowercase(name)] = platform::intValue(column.attribute("width", "0"));
    }
    columnWidths = std::move(widths);
}

void ZEMultiLevelDataSource::synchroData(ZESourceDataProvider& source, const std::vector<int64_t>* indexs) {
    auto* provider = dynamic_cast<ZEDataProvider*>(&source);
    // Without an index entry nothing changes and no widget is told. Only the presence of entries
    // counts; their values are not read.
    if (!provider || !indexs || indexs->empty()) return;
    setAttachFieldFlag(0);
    // These start values describe an empty window, 0 to -1, so the row loops do nothing unless the
    // provider fills in a real one.
    int64_t newBegin = 0, newEnd = -1, fixed = 0, colBegin = 0, colEnd = 0;
    provider->getBeginRow(&newBegin, &newEnd, &fixed);
    provider->getBeginCol(&colBegin, &colEnd, nullptr);
    std::vector<std::string> names = provider->getFieldNames();
    if (serialid) names.insert(names.begin(), "serialid");
    // Clearing sets beginRow to kUnset, which forces the row rebuild below. switchCallback gets
    // its earlier value back, not simply true, so a caller that had it off keeps it off.
    if (fields().empty()) {
        const bool saved = switchCallback;
        switchCallback = false;
        clear();
        switchCallback = saved;
    }

    // Rows: those whose keys stay keep their cells; the others start empty and are read below.
    std::vector<int64_t> newRows;
    if (newBegin != beginRow || newEnd != endRow) {
        std::vector<Record> rows;
        std::map<std::string, int64_t> keys;
        auto& old = mutableRecords();
        for (int64_t i = newBegin; i <= newEnd; ++i) {
            std::string key = provider->getPrimaryKeyValueAtRow(i).value_or("");
            keys[key] = i;
            auto found = rowKeyDict.find(key);
            // A record is reused only if its new row number lies in the old window and its key was
            // known there. Going from rows 10-19 to 15-24, rows 15-19 may be reused and 20-24 are
            // read. A key last held at row 17 is found at position 17 - 10 = 7.
            const bool inOld = beginRow != kUnset && i >= beginRow && i <= endRow && !old.empty();
            if (inOld && found != rowKeyDict.end()) {
                const int64_t at = found->second - beginRow;
                if (at >= 0 && static_cast<size_t>(at) < old.size()) {
                    rows.push_back(std::move(old[static_cast<size_t>(at)]));
                    continue;
                }
            }
            rows.emplace_back(names.size(), ZEEmptyValue());
            newRows.push_back(i);
        }
        old = std::move(rows);
        // The dictionary now holds rows of the new window while beginRow still holds the old
        // start, so nothing may turn its entries into positions until beginRow is set below.
        rowKeyDict = std::move(keys);
    }

    // Columns.
    std::vector<std::string> current;
    for (const auto& f : fields()) current.push_back(nameOf(f));
    colchanged = current != names;
    std::vector<std::string> newColumns;
    auto table = provider->table();
    // The comparison above is sensitive to order, so reordered columns count as changed. A
    // tbFieldUpdate of 1 forces the rebuild even with equal names, to renew captions and metadata.
    if (colchanged || (table && table->tbFieldUpdate == 1)) {
        std::vector<std::shared_ptr<ZEField>> nextFields;
        for (const std::string& name : names) {
            auto f = getFieldWithName(name);
            if (!f) f = std::make_shared<ZEField>(name);
            if (auto caption = provider->getCaptionWithField(name);
                caption && !platform::asciiEqualsIgnoreCase(*caption, name))
                f->caption = caption;
            f->metaData = provider->getFieldMetaDataAtFieldName(name);
            nextFields.push_back(f);
        }
        auto& rows = mutableRecords();
        std::vector<Record> nextRows(rows.size(), Record(nextFields.size(), ZEEmptyValue()));
        lockCols = primaryKeyCols = hiddenCols = 0;
        for (size_t q = 0; q < nextFields.size(); ++q) {
            const int64_t type = typeOf(nextFields[q]);
            // The key bit is tested first: 0x10010000 raises primaryKeyCols, 0x10020000 hiddenCols
            // and 0x10000000 lockCols. A column that is hidden but not fixed is counted nowhere.
            if (type & kPrimaryKeyBit) ++primaryKeyCols;
            else if ((type & kFixedBit) && (type & kHiddenBit)) ++hiddenCols;
            else if (type & kFixedBit) ++lockCols;
            // This searches the old field list, so the fields may be replaced only after the loop.
            // A name not found there is a new column, whose cells stay empty until they are read
            // below.
            const int64_t p = getFieldIndexWithName(names[q]);
            if (p < 0) {
                newColumns.push_back(names[q]);
                continue;
            }
            for (size_t r = 0; r < rows.size(); ++r)
                if (static_cast<size_t>(p) < rows[r].size()) nextRows[r][q] = rows[r][static_cast<size_t>(p)];
        }
        mutableFields() = std::move(nextFields);
        rows = std::move(nextRows);
    }

    firstrow = newBegin;
    setFixedrow(fixed);
    totalrows = provider->numberOfRows();
    // Must be set before the cells are read, because updateDataValueWithFieldName subtracts
    // beginRow to find the record.
    beginRow = newBegin;
    endRow = newEnd;
    totalCols = provider->numberOfColumns();
    beginColumn = colBegin;
    endColumn = colEnd;

    for (const std::string& name : newColumns)
        for (int64_t i = newBegin; i <= newEnd; ++i) updateDataValueWithFieldName(name, i, *provider);
    // New columns were read for the whole window above, so they are skipped here and a cell in
    // both a new row and a new column is read once.
    for (int64_t i : newRows)
        for (const auto& f : fields())
            if (std::find(newColumns.begin(), newColumns.end(), nameOf(f)) == newColumns.end())
                updateDataValueWithFieldName(nameOf(f), i, *provider);
    notifyWidget(nullptr, provider->updateState());
}

void ZEMultiLevelDataSource::updateDataValueWithFieldName(std::string_view name, int64_t row, ZEDataProvider& provider) {
    const int64_t at = row - beginRow;
    const int64_t k = getFieldIndexWithName(name);
    auto& rows = mutableRecords();
    // With beginRow 20, row 25 is record 5. Rows outside the held records and unknown names are
    // ignored.
    if (beginRow == kUnset || at < 0 || static_cast<size_t>(at) >= rows.size() || k < 0) return;
    // The low 16 bits are the code, the upper ones flags: 0x10000011 gives 17, which gets style
    // type 2 below if the provider has no style.
    const int64_t code = typeOf(fields()[static_cast<size_t>(k)]) & 0xffff;
    if (code == 147) return;
    auto cell = std::make_shared<ZEStyleValue>();
    platform::Value native = provider.getNativeValueAtRow(row, name);
    if (native.isNumber()) {
        cell->value = native.doubleValue();
    } else if (native.type() == platform::Value::Type::Bytes) {
        cell->data = native.bytesValue();
    } else if (native.isString()) {
        cell->text = native.string();
        cell->formated = provider.haveFormaterForField(name);
    }
    cell->style = provider.getDataStyleAtRow(row, name);
    cell->dataFlag = provider.getDataFlagAtRow(row, name);
    if (!cell->style || cell->style->empty()) {
        if (code >= 1 && code <= 12) cell->style = "{\"type\":4}";
        else if (code == 17 || code == 18 || code == 65 || code == 66) cell->style = "{\"type\":2}";
        else if (code >= 33 && code <= 45) cell->style = "{\"type\":3}";
    }
    Record& record = rows[static_cast<size_t>(at)];
    if (record.size() <= static_cast<size_t>(k)) record.resize(static_cast<size_t>(k) + 1, ZEEmptyValue());
    record[static_cast<size_t>(k)] = platform::Value(cell);
}

void ZEMultiLevelDataSource::setAttribute(platform::XMLElement& element, int64_t index) const {
    if (!element || index < 0 || static_cast<size_t>(index) >= fields().size()) return;
    const auto& field = fields()[static_cast<size_t>(index)];
    const auto meta = field->metaData ? field->metaData : std::make_shared<ZEFieldMetaData>();
    const int64_t type = meta->type;
    element.setAttribute("caption", field->caption.value_or(""));
    element.setAttribute("type", "style");
    element.setAttribute("level", std::to_string(meta->level));
    element.setAttribute("subItems", std::to_string(meta->subItems));
    element.setAttribute("parentColumn", std::to_string(meta->parentColumn));
    element.setAttribute("expand", std::to_string(meta->expandState));
    element.setAttribute("path", meta->path.value_or(""));
    element.setAttribute("style", meta->style.value_or(""));
    if (isautowidth) element.setAttribute("isautowidth", "YES");
    const bool key = type & kPrimaryKeyBit;
    // Key columns follow showkeycol alone and their hidden bit is not looked at; for other columns
    // that bit decides.
    if ((key && !showkeycol && primaryKeyCols > 0) || (!key && (type & kHiddenBit)))
        element.setAttribute("hidden", "YES");
    const std::string& name = nameOf(field);
    const bool locked = (type & kFixedBit) && !(type & kHiddenBit) && !key;
    int64_t width = colwidth;
    // A width listed for the name wins, then lockcolwidth for locked columns, then colwidth. With
    // the defaults, an unlisted locked column gets 310 and an ordinary one 120.
    if (columnWidths && columnWidths->count(name)) width = columnWidths->at(name);
    else if (locked && lockcolwidth >= 1 && lockCols >= 1) width = lockcolwidth;
    element.setAttribute("width", std::to_string(width));
    if (colclick && !colclick->empty()) element.setAttribute("click", *colclick);
    platform::XMLElement maps = element.appendChild("PropMaps");
    platform::XMLElement data = maps.appendChild("PropMap");
    data.setAttribute("prop", "data");
    data.setAttribute("field", name);
    // An empty click text is still written, unlike colclick above, which is left out when empty.
    if (click) {
        platform::XMLElement c = maps.appendChild("PropMap");
        c.setAttribute("prop", "click");
        c.setAttribute("value", *click);
    }
}

}  // namespace data
