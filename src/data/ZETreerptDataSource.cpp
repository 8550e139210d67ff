/*
 * Turns tree-shaped report answers into flat tables whose columns are partly found in the data.
 * synchroData reads the page settings once, then picks a layout by transflag: f9rpt makes this
 * source's records from the plain rows and folds marked rows into extra columns, while
 * top10sharehd fills one sub data source per named table and leaves this source's own records
 * alone. Columns made from data carry kDynamicFlag in their metadata, by which getPersistFields
 * and getDynamicFields tell them apart. The lists filled by buildColumnInfo give the dynamic
 * columns their order and widths.
 */
#include "data/ZETreerptDataSource.h"

#include "connect/ZHFCTableBasePacket.h"
#include "data/RecordValues.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataValue.h"
#include "data/TextProperty.h"
#include "data/ZEField.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/foundation/XMLDocument.h"

#include <algorithm>
#include <cctype>

namespace data {

HX_CLASS(ZETreerptDataSource) {
    c.declare({
        property("transflag", &ZETreerptDataSource::transflag),
        property("sortDynamicField", &ZETreerptDataSource::sortDynamicField),
        property<LooseText>("dynamicFieldType", &ZETreerptDataSource::dynamicFieldType),
        property<LooseText>("dynamicFieldKey", &ZETreerptDataSource::dynamicFieldKey),
        property<LooseText>("dynamicFieldCaption", &ZETreerptDataSource::dynamicFieldCaption),
        property("dynamicFieldWidth", &ZETreerptDataSource::dynamicFieldWidth),
        readonly("reportNames",
                 [](ZETreerptDataSource& d) {
                     platform::Value::Array names(d.reportNames.begin(), d.reportNames.end());
                     return platform::Value(std::move(names));
                 }),
        method("columnWidth:", [](const ZETreerptDataSource& d,
                                  const std::string& caption) { return d.columnWidth(caption); }),
        method("indexWithFieldName:",
               [](const ZETreerptDataSource& d, const std::string& n) { return d.indexWithFieldName(n); }),
        method("setValue:forName:atRow:", [](ZETreerptDataSource& d, const platform::Value& v,
                                             const std::string& n, int64_t row) { d.setValue(v, n, row); }),
        method("isNewDataSource:",
               [](ZETreerptDataSource&, const std::string& code) {
                   return ZETreerptDataSource::isNewDataSource(code);
               }),
    });
}

namespace {

void log(const void* object, const char* method, const std::string& text) {
    platform::AppLog::write("ZETreerptDataSource", object, method, text);
}

std::shared_ptr<ZEFieldMetaData> dynamicMeta() {
    auto meta = std::make_shared<ZEFieldMetaData>();
    meta->dataFlag = ZETreerptDataSource::kDynamicFlag;
    return meta;
}

bool isDynamic(const std::shared_ptr<ZEField>& f) {
    return f && f->metaData && (f->metaData->dataFlag & ZETreerptDataSource::kDynamicFlag);
}

// The defaults stand when the provider has no table: -1 is neither a group row (0 or 1) nor a
// dynamic value row (3), so the row is taken for neither.
struct TreeRow {
    int64_t subItems = 0;
    int64_t expand = -1;
};

TreeRow treeRow(const ZEDataProvider& provider, int64_t row) {
    TreeRow t;
    if (auto table = provider.table()) table->getTreeNodeLevel(&t.subItems, &t.expand, row);
    return t;
}

std::string textAt(const ZEDataProvider& provider, int64_t row, std::string_view field) {
    return provider.getStringValueAtRow(row, field).value_or("");
}

}  // namespace

// Compares runs of digits by value and other characters one by one without regard to case. So "a2"
// comes before "a10", and "a007" equals "a7". When one text ends first, the longer one is the
// larger. The result is -1, 0 or 1.
int ZELocalizedStandardCompare(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && digit(a[ei])) ++ei;
            while (ej < b.size() && digit(b[ej])) ++ej;
            // By value: leading zeros dropped, then the longer run is the larger.
            std::string_view x = a.substr(i, ei - i), y = b.substr(j, ej - j);
            // In a run of zeros find_first_not_of gives npos; min cuts that to the run's length,
            // so "000" becomes empty and equals "0".
            x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
            y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (int c = x.compare(y)) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[j]));
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

void ZETreerptDataSource::synchroData(ZESourceDataProvider& source, const std::vector<int64_t>* indexs) {
    auto* provider = dynamic_cast<ZEDataProvider*>(&source);
    // The layouts need the table and typed reads of ZEDataProvider, so another kind of provider is
    // ignored. The indexes are only tested for being there: a non-empty list leads to a full pass
    // over the window, whatever it holds.
    if (!provider || !indexs || indexs->empty()) return;
    readPageSettings();
    if (transflag == "f9rpt") transToF9Rpt(*provider);
    else if (transflag == "top10sharehd") transToTop10Sharehd(*provider);
    notifyWidget(nullptr, provider->updateState());
}

void ZETreerptDataSource::readPageSettings() {
    if (pageSettingsRead_) return;
    // Set before the element is looked at, so the settings are read at most once and later answers
    // don't overwrite properties a script has changed since.
    pageSettingsRead_ = true;
    // The page loader keeps the element but hands its children to no one; without the dynamic field's
    // property maps every cell came out empty.
    if (xmlnode && xmlnode->root()) buildAttachProperty(xmlnode->root());
}

// Builds one cell of the type alias from the page's fixed texts, then sets the mapped properties
// from the row's fields. A nil field is skipped, so a fixed text for the same property is not
// overwritten. A property that throws is logged and the rest are still set. Without a cell for the
// alias the result is an empty value.
platform::Value ZETreerptDataSource::dynamicCell(ZEDataProvider& provider, const std::string& alias, int64_t row) const {
    platform::Dictionary fixed;
    if (dynamicValuePropCellValues)
        for (const auto& [prop, text] : *dynamicValuePropCellValues) fixed.setObject(platform::Value(text), prop);
    auto cell = ZEDataValue::valueWithType(alias, fixed);
    if (!cell) return {};
    if (dynamicValuePropMaps) {
        for (const auto& [prop, field] : *dynamicValuePropMaps) {
            platform::Value v = provider.getNativeValueAtRow(row, field);
            if (v.isNil()) continue;
            try {
                cell->setValue(v, prop);
            } catch (const std::exception& e) {
                log(this, "dynamicCell", std::string("设定动态列格子值异常 ：") + e.what());
            }
        }
    }
    return platform::Value(cell);
}

// Rows whose expand is 3 are values of the last plain row before them. For the rows A, 3, 3, B, 3
// two records are made, the first with two dynamic values and the second with one. The values are
// collected first and stored once their columns exist.
void ZETreerptDataSource::transToF9Rpt(ZEDataProvider& provider) {
    const int64_t n = provider.numberOfRecord();
    const int64_t r0 = provider.firstRow();
    // Columns are rebuilt only when there are no more than the attach fields; otherwise the
    // existing ones stay and the keys found below are appended to them.
    if (fields().empty() || static_cast<int64_t>(fields().size()) <= attachFields()) {
        if (!provider.getPrimaryKeyName().empty()) setAttachFieldFlag(attachFieldFlag() | kAttachPrimaryKey);
        const bool saved = switchCallback;
        switchCallback = false;
        clear();
        switchCallback = saved;
        if (persistFields)
            for (const std::string& name : *persistFields)
                if (auto f = appendFieldWithName(name)) f->metaData = provider.getFieldMetaDataAtFieldName(name);
    }
    firstrow = provider.firstRow();
    totalrows = provider.numberOfRows();
    auto& records = mutableRecords();
    records.clear();
    std::vector<std::pair<std::string, std::string>> captions;  // in the order found
    std::map<int64_t, std::map<std::string, platform::Value>> rowValues;
    const std::string alias = dynamicFieldType.value_or("");
    for (int64_t i = 0; i < n; ++i) {
        const int64_t e = r0 + i;
        if (treeRow(provider, e).expand == 3) {
            std::optional<std::string> key = provider.getStringValueAtRow(e, dynamicFieldKey.value_or(""));
            if (!key) {
                log(this, "transToF9Rpt:", "");
                continue;
            }
            // The first row with a key settles its place and caption; later ones only add values.
            // An empty caption becomes "#", and an empty key gets no column.
            if (!key->empty() && std::none_of(captions.begin(), captions.end(), [&](auto& c) { return c.first == *key; })) {
                std::string caption = textAt(provider, e, dynamicFieldCaption.value_or(""));
                captions.emplace_back(*key, caption.empty() ? "#" : caption);
            }
            // records.size() - 1 is the record last added. Values before the first plain row get
            // index -1 and are dropped below. A key seen twice under one record keeps the later
            // cell.
            rowValues[static_cast<int64_t>(records.size()) - 1][*key] = dynamicCell(provider, alias, e);
            continue;
        }
        Record record;
        for (const auto& f : fields()) record.push_back(provider.getCellValueAtRow(e, f->name.value_or("")));
        records.push_back(std::move(record));
    }
    for (const auto& [key, caption] : captions) {
        auto f = appendFieldWithName(key);
        if (!f) continue;
        f->caption = caption;
        f->metaData = dynamicMeta();
    }
    reorganize();
    // setValue finds the column by name, so the values must wait until the fields are appended and
    // reorganized. It also widens the records, which were made with the earlier columns only.
    for (const auto& [row, values] : rowValues) {
        if (row < 0 || static_cast<size_t>(row) >= records.size()) continue;
        for (const auto& [key, cell] : values) setValue(cell, key, row);
    }
}

// Reads the answer in three passes. The first takes column names from the group rows (expand 0 or
// 1) after the first group, and g keeps the row of the first such column. The second makes a sub
// data source for each table name listed under the first group. The third starts at g and puts
// each holder row into its table, in the column of its group.
void ZETreerptDataSource::transToTop10Sharehd(ZEDataProvider& provider) {
    subDataSource.clear();
    reportNames.clear();
    const int64_t r0 = std::max<int64_t>(provider.firstRow(), 0);
    const int64_t end = r0 + std::max<int64_t>(provider.numberOfRecord(), 0);
    std::vector<std::string> columns;
    int64_t g = -1;
    bool firstGroupSkipped = false;
    for (int64_t r = r0; r < end;) {
        const TreeRow t = treeRow(provider, r);
        if (t.expand != 0 && t.expand != 1) {
            ++r;
            continue;
        }
        if (!firstGroupSkipped) {
            firstGroupSkipped = true;
            ++r;
            continue;
        }
        if (g < 0) g = r;
        // With 10 sub-items a group at row 12 moves the walk to row 22, its last sub-item, which
        // is then stepped over as a row that is no group.
        columns.push_back(textAt(provider, r, "value_s"));
        // A group without sub-items still moves the walk on.
        r += std::max<int64_t>(t.subItems, 1);
    }

    int64_t j = r0;
    while (j < end && treeRow(provider, j).expand != 0 && treeRow(provider, j).expand != 1) ++j;
    if (j < end) {
        const int64_t k = treeRow(provider, j).subItems;
        for (int64_t a = 0; a < k && j + 1 + a < end; ++a) {
            std::string name = textAt(provider, j + 1 + a, "data_value_s");
            if (name.empty()) break;
            auto sub = std::make_shared<ZETreerptDataSource>();
            sub->dynamicFieldType = "style";
            sub->sortDynamicField = false;
            sub->dynamicFieldWidth = 120;
            sub->arrColumnNameInfo = arrColumnNameInfo;
            sub->arrColumnWidthInfo = arrColumnWidthInfo;
            sub->name = name;
            subDataSource.push_back(sub);
            reportNames.push_back(name);
        }
    }
    for (const auto& sub : subDataSource) {
        for (const std::string& column : columns) {
            auto f = sub->appendFieldWithName(column);
            if (!f) continue;
            f->caption = column;
            f->metaData = dynamicMeta();
        }
    }

    // Holder rows name their table and row ("holdersA.3" is row 3 of the table named holdersA). Rows
    // beyond the answer's own size are not made: a board never has more rows than the answer.
    const int64_t maxRow = std::max<int64_t>(provider.numberOfRows(), end - r0);
    for (int64_t o = g; g >= 0 && o < end;) {
        const int64_t start = o;
        const TreeRow t = treeRow(provider, o);
        std::optional<std::string> column;
        if (t.expand == 0 || t.expand == 1) {
            column = textAt(provider, o, "value_s");
            ++o;
        }
        for (int64_t i = 0; i < t.subItems && o + i < end; ++i) {
            const std::string id = textAt(provider, o + i, "data_id");
            auto target = std::find_if(subDataSource.begin(), subDataSource.end(),
                                       [&](const auto& s) { return std::string_view(id).starts_with(s->name); });
            const size_t dot = id.find('.');
            // An id must start with a table's name and have exactly one dot. One that doesn't ends
            // this group only: o still moves past all its sub-items below.
            if (target == subDataSource.end() || dot == std::string::npos || id.find('.', dot + 1) != std::string::npos)
                break;
            // Ids count from 1 and records from 0, so "holdersA.3" goes to row 2; a number of 0
            // gives -1 and is skipped.
            const int64_t row = platform::intValue(std::string_view(id).substr(dot + 1)) - 1;
            if (!column || row < 0 || row >= maxRow) continue;
            platform::Value cell = dynamicCell(provider, "style", o + i);
            auto& sub = **target;
            // Empty records up to the target row, so that the value has a record to go into.
            while (static_cast<int64_t>(sub.recordCount()) <= row && sub.appendRecord()) {
            }
            sub.setFieldValueAtFieldName(cell, *column, row);
        }
        o += t.subItems;
        // A row that is no group and has no sub-items leaves o where it was; without this step the
        // loop would never end.
        if (o == start) ++o;
    }
    for (const auto& sub : subDataSource) sub->totalrows = static_cast<int64_t>(sub->recordCount());
}

std::vector<std::shared_ptr<ZEField>> ZETreerptDataSource::getPersistFields() const {
    std::vector<std::shared_ptr<ZEField>> out;
    for (const auto& f : fields())
        if (!isDynamic(f)) out.push_back(f);
    return out;
}

// Sorts by name from high to low when asked, so "20231231" comes before "20230930", then lets the
// page's column names override that order.
std::vector<std::shared_ptr<ZEField>> ZETreerptDataSource::getDynamicFields() const {
    std::vector<std::shared_ptr<ZEField>> out;
    for (const auto& f : fields())
        if (isDynamic(f)) out.push_back(f);
    if (sortDynamicField) {
        std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
            return ZELocalizedStandardCompare(a->name.value_or(""), b->name.value_or("")) > 0;
        });
    }
    // Names are matched only with equal counts, which also keeps begin() + i within the list after
    // the erase. Captions C, A, B with names A, B, C become A, C, B and then A, B, C. A name
    // without a field is passed over.
    if (arrColumnNameInfo.size() == out.size()) {
        for (size_t i = 0; i < arrColumnNameInfo.size(); ++i) {
            auto it = std::find_if(out.begin(), out.end(), [&](const auto& f) { return f->caption == arrColumnNameInfo[i]; });
            if (it == out.end()) continue;
            auto field = *it;
            out.erase(it);
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), field);
        }
    }
    return out;
}

std::string ZETreerptDataSource::columnWidth(std::string_view caption) const {
    if (arrColumnNameInfo.empty() || arrColumnNameInfo.size() != arrColumnWidthInfo.size()) return "30";
    // Walks from the end, so a repeated caption takes its last width. The fraction is cut off:
    // 80.7 gives "80".
    for (size_t i = arrColumnNameInfo.size(); i-- > 0;)
        if (arrColumnNameInfo[i] == caption) return std::to_string(static_cast<int64_t>(arrColumnWidthInfo[i]));
    return "30";
}

int64_t ZETreerptDataSource::indexWithFieldName(std::string_view name) const { return getFieldIndexWithName(name); }

void ZETreerptDataSource::setValue(const platform::Value& value, std::string_view name, int64_t row) {
    auto& records = mutableRecords();
    const int64_t k = getFieldIndexWithName(name);
    if (k < 0 || row < 0 || static_cast<size_t>(row) >= records.size()) return;
    Record& record = records[static_cast<size_t>(row)];
    // The gap up to column k gets the placeholder: a record of 3 cells written at k = 5 grows to 6
    // cells, with 3 and 4 left empty.
    if (record.size() <= static_cast<size_t>(k)) record.resize(static_cast<size_t>(k) + 1, ZEEmptyValue());
    record[static_cast<size_t>(k)] = value.isNil() ? ZEEmptyValue() : value;
}

// Tells whether the part of the code before its first dot differs from that of the last call, and
// remembers it. After "ABC.1", "ABC.2" gives false and "XYZ.1" true. The memory is shared by all
// data sources, so asking changes the next answer. An empty part always gives true.
bool ZETreerptDataSource::isNewDataSource(std::string_view code) {
    static std::string remembered;
    std::string part(code.substr(0, code.find('.')));
    if (!remembered.empty() && part == remembered) return false;
    remembered = part;
    return true;
}

void ZETreerptDataSource::buildAttachProperty(const platform::XMLElement& element) {
    // Lower-cased because synchroData compares with lower-case names. A missing attribute leaves
    // the current value.
    if (element.hasAttribute("transflag")) transflag = platform::asciiLowercase(element.attribute("transflag"));
    if (element.hasAttribute("sortDynamicField")) sortDynamicField = element.attribute("sortDynamicField") == "TRUE";
    for (const platform::XMLElement& child : element.children()) {
        const std::string name = platform::asciiLowercase(child.name());
        if (name == "persistfields") parsePersistField(child);
        else if (name == "dynamicfield") parseDynamicField(child);
    }
}

void ZETreerptDataSource::parsePersistField(const platform::XMLElement& element) {
    std::vector<std::string> names;
    for (const platform::XMLElement& child : element.children())
        if (platform::asciiEqualsIgnoreCase(child.name(), "field") && !child.attribute("name").empty())
            names.push_back(child.attribute("name"));
    persistFields = names.empty() ? std::nullopt : std::optional(std::move(names));
}

void ZETreerptDataSource::parseDynamicField(const platform::XMLElement& element) {
    dynamicFieldType = element.attribute("type");
    dynamicFieldKey = element.attribute("key");
    dynamicFieldCaption = element.attribute("caption");
    dynamicFieldWidth = platform::intValue(element.attribute("width", "0"));
    platform::XMLElement maps = element.firstChild();
    if (!maps) return;
    for (const platform::XMLElement& map : maps.children()) {
        if (!platform::asciiEqualsIgnoreCase(map.name(), "PropMap")) continue;
        const std::string prop = map.attribute("prop");
        if (prop.empty()) continue;
        // A map may carry a field, a value or both; with both, the fixed text serves the rows
        // where the field is nil. The field name is lower-cased, the property kept as written.
        if (!map.attribute("field").empty()) {
            if (!dynamicValuePropMaps) dynamicValuePropMaps.emplace();
            (*dynamicValuePropMaps)[prop] = platform::asciiLowercase(map.attribute("field"));
        }
        if (map.hasAttribute("value")) {
            if (!dynamicValuePropCellValues) dynamicValuePropCellValues.emplace();
            (*dynamicValuePropCellValues)[prop] = map.attribute("value");
        }
    }
}

// Names and widths go into separate lists paired only by position. A child with a name but no
// width can leave them unequal, and columnWidth then answers "30" for every caption.
void ZETreerptDataSource::buildColumnInfo(const platform::XMLElement& element) {
    arrColumnNameInfo.clear();
    arrColumnWidthInfo.clear();
    for (const platform::XMLElement& child : element.children()) {
        for (const auto& [name, value] : child.attributes()) {
            if (name == "name") arrColumnNameInfo.push_back(value);
            else if (name == "width") arrColumnWidthInfo.push_back(platform::doubleValue(value));
        }
    }
}

}  // namespace data
