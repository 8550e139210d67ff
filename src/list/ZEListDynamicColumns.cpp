// Column sets made other than from the page's fields: copied into a dataset for a page to edit and
// rebuilt from the edited rows, built from what a plain, tree-report or multi-level data source
// delivers, and put back to the page's defaults. Every way ends in buildColumns.
#include <algorithm>

#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "data/ZEField.h"
#include "data/ZEMultiLevelDataSource.h"
#include "data/ZETreerptDataSource.h"
#include "list/ZEUIListView.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEWStyleSheet.h"

namespace list {

using ColumnRef = ZEUIListView::ColumnRef;
using platform::Value;
using platform::XMLDocument;
using platform::XMLElement;

namespace {

// Reads a property by name as text, with empty text for nil, so numbers and flags can go into a
// dataset field like the other values.
std::string propertyText(const platform::Object& object, std::string_view name) {
    const Value v = widgets::getPropertyValueForName(object, name);
    return v.isNil() ? std::string() : v.stringValue();
}

XMLDocument newListview() {
    XMLDocument doc;
    doc.setRoot("listview");
    return doc;
}

// Attribute columns of a plain data source by the field's type code.
struct TypedColumn {
    // Null means that no type attribute is written, so the column keeps its default type.
    const char* type;
    const char* align;
    const char* width;
};

// The ranges do not overlap, so the order of the tests does not matter. Code 20 gives right and
// 80, code 100 gives left and 100, and codes outside the ranges, 0 among them, give left and 80.
TypedColumn typedColumn(int64_t code) {
    if (code == 145) return {"thumbnail", "center", "40"};
    if (code == 129 || code == 130) return {"icon", "center", "40"};
    if (code >= 17 && code <= 66) return {nullptr, "right", "80"};
    if ((code >= 81 && code <= 114) || (code >= 1 && code <= 12)) return {nullptr, "left", "100"};
    return {nullptr, "left", "80"};
}

}  // namespace

// The text is parsed before the field is touched, so a failure leaves it unchanged. Attributes
// replace those of the same name, while children are appended, so a second call would add them
// twice.
bool applyDataExt(const XMLElement& field, std::string_view text) {
    if (text.empty() || !field) return false;
    auto parsed = XMLDocument::parse(text);
    if (!parsed || !parsed->root()) return false;
    // A second handle to the same element, needed because the parameter is const; the edits land
    // in the caller's tree.
    XMLElement f = field;
    for (const auto& [key, value] : parsed->root().attributes()) f.setAttribute(key, value);
    for (const XMLElement& child : parsed->root().children()) f.appendCopy(child);
    return true;
}

// The index counts the header's leaf items. None is returned for an index out of range, a leaf
// without a column and a column without a name alike; the sign is tested before the cast to
// size_t.
ZEUIListView::Text ZEUIListView::getFieldNameAtColumn(int64_t index) const {
    const auto& leaves = headerOwner_->getHeaderLeafItems();
    if (index < 0 || index >= int64_t(leaves.size()) || !leaves[size_t(index)]->column) return std::nullopt;
    return leaves[size_t(index)]->column->name;
}

// Several columns can use the same data field, so all matches are returned, in column order.
std::vector<ColumnRef> ZEUIListView::columnsWithFieldName(const std::string& name) const {
    std::vector<ColumnRef> found;
    for (const ColumnRef& c : headerOwner_->columns().value_or(std::vector<ColumnRef>()))
        if (c && c->existsFieldName(name)) found.push_back(c);
    return found;
}

// Replaces the dataset's content with one row per column. Notification is off from before the
// clearing until the last row is filled, so listeners do not see half-filled rows.
void ZEUIListView::convertColumns(const std::vector<ColumnRef>& columns, data::ZEDataSet& dataSet,
                                  bool excludeHidden) {
    dataSet.disableNotify();
    dataSet.removeAllRecord();
    for (const ColumnRef& c : columns) {
        if (!c || (excludeHidden && c->hidden)) continue;
        dataSet.insertRecord();
        // The values are written to the last row, which is where the record just inserted is
        // expected.
        const int64_t row = int64_t(dataSet.recordCount()) - 1;
        auto set = [&](std::string_view field, std::string text) {
            dataSet.setValue(Value(text), field, row);
        };
        set("name", c->nameText());
        set("caption", c->caption.value_or(""));
        set("width", propertyText(*c, "initWidth"));
        set("align", propertyText(*c, "align"));
        set("hidden", propertyText(*c, "hidden"));
        set("type", c->type);
        set("srctable", c->srctable.value_or(""));
        set("format", c->format.value_or(""));
        set("issort", propertyText(*c, "issort"));
        // Carries what the plain fields of the row cannot hold, such as the property maps;
        // applyDataExt puts it back when the columns are rebuilt.
        const XmlDoc ext = c->getDataExt();
        set("dataext", ext ? ext->toString(false) : std::string());
    }
    dataSet.enableNotify();
}

void ZEUIListView::copyColumnsToDataSet(data::ZEDataSet& dataSet, bool excludeHidden) {
    convertColumns(headerOwner_->columns().value_or(std::vector<ColumnRef>()), dataSet, excludeHidden);
}

// Fills the dataset with the page's default columns, leaving out hidden ones. A temporary header
// view builds them, so the live header is not changed. Without a model the dataset ends up empty.
void ZEUIListView::restoreColumnsToDataSet(data::ZEDataSet& dataSet) {
    auto model = currentDataModel();
    std::vector<ColumnRef> defaults;
    if (model && model->xmlDefault()) {
        auto scratch = std::make_shared<ZEUIListHeaderView>();
        defaults = scratch->columnsFromXml(rootOf(model->xmlDefault())).value_or(std::vector<ColumnRef>());
    }
    convertColumns(defaults, dataSet, true);
}

// Turns the edited rows back into columns: it assembles a layout, builds it, then brings the
// deleted names, the sort state and the attached data into line with the new header.
void ZEUIListView::rebuildHeaderColumnsWithDataSource(const data::ZEDataSource& source) {
    fieldNames_.clear();
    XMLDocument doc = newListview();
    XMLElement r = doc.root();
    // Comes before the loop, because xmlField below takes its record from the columns as they are
    // at that moment.
    headerOwner_->reviseColumnInitWidth();
    std::map<std::string, XmlDoc> kept;
    for (const ColumnRef& c : headerOwner_->columns().value_or(std::vector<ColumnRef>())) {
        if (!c) continue;
        XmlDoc full = c->xmlField();
        if (!full) continue;
        kept[c->nameText()] = full;
        // Hidden columns are put in ahead of the rows. A dataset filled without them has no row
        // for them, and they would be lost from the new layout.
        if (c->hidden) r.appendCopy(full->root());
    }
    static const char* const kPlain[] = {"caption", "width",    "align",  "hidden",
                                         "type",    "srctable", "format", "issort"};
    const int64_t records = int64_t(source.recordCount());
    for (int64_t i = 0; i < records; ++i) {
        // Rows are addressed from the source's firstrow: with firstrow 1 and three records the
        // rows read are 1, 2 and 3.
        const int64_t row = source.firstrow + i;
        const std::string name = source.getFieldStringValueWithName("name", row);
        // A row that names a current column only decides its position; the definition comes from
        // the column's own record, not from the row.
        if (auto it = kept.find(name); it != kept.end()) {
            r.appendCopy(it->second->root());
            continue;
        }
        XMLElement f = r.appendChild("Field");
        f.setAttribute("name", name);
        for (const char* attr : kPlain) f.setAttribute(attr, source.getFieldStringValueWithName(attr, row));
        // Runs after the plain attributes, so a key present in both takes its value from the
        // extension text.
        applyDataExt(f, source.getFieldStringValueWithName("dataext", row));
    }
    // An empty dataset still gives one column, so the header is not left without any shown column.
    if (records == 0) {
        XMLElement f = r.appendChild("Field");
        f.setAttribute("name", "name");
        f.setAttribute("caption", "名称");
        f.setAttribute("width", "100");
        f.setAttribute("align", "left");
    }
    // Read before buildColumns, which can change it; the comparison further down then syncs the
    // attached data only if the flag did change.
    const uint64_t flagBefore = dataSource ? dataSource->attachFieldFlag() : 0;
    buildColumns(r);
    auto model = currentDataModel();
    // Needs the new header, so it must follow buildColumns. The sort check below depends on the
    // names it records.
    if (model) model->collectDeletedFieldInPagefile(headerOwner_->getHeaderLeafColumns());
    // A sort on a column that is now deleted is dropped everywhere it is held: the list, the
    // model, the provider's "orderby" parameter and the header's marks. One left behind would keep
    // sorting by a column the user no longer sees.
    if (model && sortfield && model->deletedFieldNames() && model->deletedFieldNames()->count(*sortfield)) {
        sortfield.reset();
        if (sorttype) sorttype->sortflag = 0;
        model->sortfield.reset();
        if (model->sorttype) model->sorttype->sortflag = 0;
        if (auto provider = dataProvider()) provider->setSQLModelParamValue(Value(std::string()), "orderby");
        orderby = std::string();
        headerOwner_->refreshLeafItemSortStatus();
    }
    if (dataSource && dataSource->attachFieldFlag() != flagBefore) dataSource->synchroAttachData();
    if (hasZoom()) {
        zoom(0);
    } else {
        headerOwner_->flashLayout();
        flashLayout();
    }
}

// Makes one column for each field the source delivers, with the field name as both name and
// caption. Returns false and leaves the present columns alone when there is no source or it has no
// fields.
bool ZEUIListView::dynamicBuildHeaderColumnsInDataSource() {
    if (!dataSource || dataSource->fields().empty()) return false;
    fieldNames_.clear();
    XMLDocument doc = newListview();
    XMLElement r = doc.root();
    for (const auto& field : dataSource->fields()) {
        if (!field) continue;
        const std::string name = field->name.value_or("");
        // Only the low 16 bits of the type select the column: 0x10091 is reduced to 0x91, which is
        // 145, and gives a thumbnail. A field without metadata counts as 0 and gets the
        // left-aligned default.
        const TypedColumn t = typedColumn(field->metaData ? (field->metaData->type & 0xFFFF) : 0);
        XMLElement f = r.appendChild("Field");
        f.setAttribute("name", name);
        f.setAttribute("caption", name);
        if (t.type) f.setAttribute("type", t.type);
        f.setAttribute("align", t.align);
        f.setAttribute("width", t.width);
    }
    buildColumns(r);
    headerOwner_->flashLayout();
    return true;
}

// Copies the fields of the merged layout, so the user's saved order and widths are included. The
// caller may add to the result without changing the model. None is returned when there is no field
// to copy.
std::optional<XMLDocument> ZEUIListView::collectFieldsInDefault() const {
    auto model = currentDataModel();
    if (!model || !model->xmlNode()) return std::nullopt;
    XMLDocument doc = newListview();
    bool any = false;
    for (const XMLElement& child : rootOf(model->xmlNode()).children())
        if (platform::asciiLowercase(child.name()) == "field") {
            doc.root().appendCopy(child);
            any = true;
        }
    if (!any) return std::nullopt;
    return doc;
}

bool ZEUIListView::dynamicBuildHeaderColumnsInTreerptDataSource() {
    auto source = std::dynamic_pointer_cast<data::ZETreerptDataSource>(dataSource);
    if (!source) return false;
    const auto dynamic = source->getDynamicFields();
    // The number of dynamic fields is the only sign of change: the same count as at the last build
    // means no rebuild, even if the names differ.
    if (int64_t(dynamic.size()) == dynamicFields_) return false;
    fieldNames_.clear();
    dynamicFields_ = int64_t(dynamic.size());
    // A list without fixed columns (the top-10 board's) still gets the dynamic ones; without this it
    // stayed blank.
    std::optional<XMLDocument> doc = collectFieldsInDefault();
    if (!doc) doc = newListview();
    XMLElement r = doc->root();
    // Dynamic columns follow the fixed ones. Fields lacking the dynamic flag are skipped, though
    // they are part of the count compared above.
    for (const auto& field : dynamic) {
        if (!field || !field->metaData ||
            !(field->metaData->dataFlag & data::ZETreerptDataSource::kDynamicFlag))
            continue;
        XMLElement f = r.appendChild("Field");
        f.setAttribute("name", field->name.value_or(""));
        f.setAttribute("caption", field->caption.value_or(""));
        f.setAttribute("type", source->dynamicFieldType.value_or(""));
        // Width information from the source is looked up by caption and takes precedence;
        // otherwise all dynamic columns share one width, and a shared width below 1 turns on
        // automatic width.
        if (!source->arrColumnWidthInfo.empty())
            f.setAttribute("width", source->columnWidth(field->caption.value_or("")));
        else
            f.setAttribute("width", std::to_string(source->dynamicFieldWidth));
        if (source->arrColumnWidthInfo.empty() && source->dynamicFieldWidth < 1)
            f.setAttribute("isautowidth", "YES");
    }
    buildColumns(r);
    return true;
}

// Works in two steps: the columns are rebuilt only when their number no longer fits the source,
// and then the columns in the source's current window get the names, captions and data fields of
// what is loaded. The result tells whether a rebuild took place, not whether the window was
// refreshed.
bool ZEUIListView::dynamicBuildHeaderColumnsInMultiLevelDataSource() {
    auto source = std::dynamic_pointer_cast<data::ZEMultiLevelDataSource>(dataSource);
    if (!source) return false;
    if (source->colwidth > 0) levelcolwidth = source->colwidth;
    // The number of fixed columns in front of the data columns: 2 locked, none hidden, 1 primary
    // key and a serial number make 4.
    const int64_t F =
        source->lockCols + source->hiddenCols + source->primaryKeyCols + (source->serialid ? 1 : 0);
    const int64_t T = source->totalCols;
    // In a transposed list the header's columns are not the source's, so the saved ones are used:
    // hidden columns first, then the row headers.
    auto currentColumns = [&] {
        if (!transposed) return headerOwner_->columns().value_or(std::vector<ColumnRef>());
        std::vector<ColumnRef> k = transHidedColumn_;
        k.insert(k.end(), transRowheaderData_.begin(), transRowheaderData_.end());
        return k;
    };
    std::vector<ColumnRef> K = currentColumns();
    bool rebuilt = false;
    if (int64_t(K.size()) != F + T && T >= 1) {
        rebuilt = true;
        XMLDocument doc = newListview();
        XMLElement r = doc.root();
        for (int64_t i = 0; i < F; ++i) {
            XMLElement f = r.appendChild("Field");
            f.setAttribute("name", std::to_string(i));
            source->setAttribute(f, i);
        }
        const int64_t base = std::max<int64_t>(0, F);
        // Numbering goes on after the fixed columns. Positions outside the window become blank
        // columns of the common width, so that the total width covers all columns, loaded or not.
        for (int64_t i = 0; i < T; ++i) {
            XMLElement f = r.appendChild("Field");
            f.setAttribute("name", std::to_string(base + i));
            if (i < source->beginColumn || i > source->endColumn) {
                f.setAttribute("caption", "");
                f.setAttribute("type", "style");
                f.setAttribute("width", std::to_string(levelcolwidth));
            } else {
                // Fields are loaded for the window only, so the index is shifted back: with F 4
                // and a window from 3, column 3 uses field 4, the first after the fixed ones.
                source->setAttribute(f, F + i - source->beginColumn);
            }
        }
        buildColumns(r);
        if (transposed) {
            // What was saved for the transposed view refers to the replaced columns. It is cleared
            // first, so that transposeLayout takes the new ones.
            dictCells_.clear();
            transRowheaderData_.clear();
            transHidedColumn_.clear();
            transSaved_ = false;
            transposeLayout(true);
        }
        // The rebuild made new column objects; the refresh below must not write to the old ones.
        K = currentColumns();
    }
    if (T > 0 && source->beginColumn != data::ZEMultiLevelDataSource::kUnset) {
        const auto& fields = source->fields();
        for (int64_t i = source->beginColumn; i <= source->endColumn; ++i) {
            // j is the position among all columns, g the field loaded for it: with F 4, a window
            // from 3 and i 5, column 9 shows field 6.
            const int64_t j = F + i;
            const int64_t g = j - source->beginColumn;
            // Fewer fields or columns than the window names: the rest stay as they are.
            if (j < 0 || j >= int64_t(K.size()) || g < 0 || g >= int64_t(fields.size())) continue;
            const ColumnRef& c = K[size_t(j)];
            const auto& field = fields[size_t(g)];
            if (!c || !field) continue;
            c->name = std::to_string(j);
            c->click = source->colclick;
            c->caption = field->caption;
            if (const auto& meta = field->metaData) {
                c->level = meta->level;
                c->subItems = meta->subItems;
                c->parentColumn = meta->parentColumn;
                c->expand = uint8_t(meta->expandState);
                c->path = meta->path;
                c->style = meta->style;
            } else {
                c->style.reset();
            }
            c->propMaps.clear();
            c->propMaps.set("data", field->name.value_or(""));
            // Cell values that are already there are left alone, so the source's click is a
            // default only.
            if (!c->propCellValues && source->click) {
                StringMap values;
                values.set("click", *source->click);
                c->propCellValues = values;
            }
            // Only a column still at the common width takes the source's width for its field; one
            // with another width keeps it.
            if (c->width == levelcolwidth && source->columnWidths)
                if (auto it = source->columnWidths->find(field->name.value_or(""));
                    it != source->columnWidths->end())
                    c->width = it->second;
            // The field list was worked out from the old property map; without this the column
            // would still report the previous window's field.
            c->resetFieldNames();
        }
        setNeedsDisplay(true);
    }
    return rebuilt;
}

// Rebuilds from the page's own definition, not from the merged layout, and drops the model's saved
// records and deleted names, so that the next merge starts from the page as well.
void ZEUIListView::reverttoDefault() {
    zoomstep = 0;
    zoomRowHeight_ = 0;
    auto model = currentDataModel();
    if (model && model->xmlDefault()) buildColumns(rootOf(model->xmlDefault()));
    if (model) model->reverttoDefault();
    if (canZoom()) {
        // Existing cells hold their own font settings, so they are set back one by one before
        // zoom(0) lays the list out again.
        for (auto& [name, cellsOfColumn] : dictCells_)
            for (auto& cell : cellsOfColumn)
                if (auto text = std::dynamic_pointer_cast<cells::ZETextCell>(cell)) {
                    if (appearance().font) text->setTextfont(*appearance().font);
                    text->setFontsize(fontsize());
                    if (autorowheight) text->multiline = true;
                }
        zoom(0);
    }
    flashLayout();
}

// Sources are applied from weakest to strongest, each overwriting the one before: the layout's
// attributes first, then the style sheet. A source that lacks the value leaves the earlier one
// standing.
void ZEUIListView::reverttoDefaultRowHeight() {
    auto model = currentDataModel();
    if (model && model->xmlNode()) {
        const XMLElement node = rootOf(model->xmlNode());
        if (node.hasAttribute("rowheight"))
            widgets::setPropertyValue(*this, Value(node.attribute("rowheight")), "rowheight");
    }
    if (const XMLElement& own = headerOwner_->xmlNode(); own && own.hasAttribute("headrowheight"))
        widgets::setPropertyValue(*headerOwner_, Value(own.attribute("headrowheight")), "headrowheight");
    auto sheet = pageStyleSheet();
    if (!sheet || !tagname()) return;
    if (auto entry = sheet->wssDictionaryForStrTagPath(*tagname()))
        if (auto it = entry->find("rowheight"); it != entry->end())
            widgets::setPropertyValue(*this, Value(it->second), "rowheight");
    if (!headerOwner_->tagname()) return;
    // The header's style is looked up under the list's tag and its own joined by a dot, so both
    // tags are needed.
    if (auto entry = sheet->wssDictionaryForStrTagPath(*tagname() + "." + *headerOwner_->tagname()))
        if (auto it = entry->find("headrowheight"); it != entry->end())
            widgets::setPropertyValue(*headerOwner_, Value(it->second), "headrowheight");
}

// Fits automatic columns to their widest cell and, when the header is shown, to the header item.
// Widths only grow: a column of 80 with cells of 95 and a header of 110 becomes 110, while one of
// 120 stays. The result tells the caller that a width was set.
bool ZEUIListView::calcAutoColumnWidth() {
    bool changed = false;
    const int64_t rh = rowheight();
    int64_t autoCount = 0;
    ColumnRef single;
    for (const auto& item : headerOwner_->getHeaderLeafItems()) {
        const ColumnRef& c = item->column;
        if (!c || !c->isautowidth) continue;
        ++autoCount;
        single = c;
        int64_t w = -1;
        if (auto it = dictCells_.find(c->nameText()); it != dictCells_.end() && !it->second.empty())
            for (const auto& cell : it->second) w = std::max(w, cell->estimateWidth(rh, rh));
        if (!hideheader) w = std::max(w, int64_t(item->getFitArea().width));
        if (c->width < w) {
            c->width = w;
            changed = true;
        }
    }
    // With the header hidden, a lone automatic column is stretched to the list's width. A count of
    // exactly 1 also guarantees that single is set and is that column.
    if (hideheader && autoCount == 1 && rectList_.size.width > double(single->width)) {
        single->width = int64_t(rectList_.size.width);
        changed = true;
    }
    return changed;
}

}  // namespace list
