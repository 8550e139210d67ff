// The list turned on its side: every data row becomes a column and every column a list row. The
// columns as they were are kept and come back unchanged when the layout is turned back.
#include <algorithm>

#include "data/ZEDataSource.h"
#include "data/ZEMultiLevelDataSource.h"
#include "list/ZEUIListView.h"

namespace list {

using platform::XMLDocument;
using platform::XMLElement;

// Refused while the list is being edited or when its type is not normal. A call with the state
// already set still rebuilds: a turned list gets columns for the rows now held, while the snapshot
// of its real columns stays as it was.
void ZEUIListView::transposeLayout(bool t) {
    if (!(type && type->isNormal()) || isEditing()) return;
    if (t != transposed) {
        dictCells_.clear();
        firstColumnCells_.clear();
        transposed = t;
        clearData();
    }
    if (t) {
        buildTransposedColumns();
    } else if (transSaved_) {
        // Only a layout that was turned has columns to restore: anything else keeps its own.
        setLockcolumns(transLockColumns_);
        headercolumns = transHeadercolumns_;
        if (transOldColheader_) {
            // The document moves into a local, so its root stays valid through buildColumns
            // although the member is already reset.
            const XMLDocument saved = std::move(*transOldColheader_);
            transOldColheader_.reset();
            buildColumns(saved.root());
        } else if (std::dynamic_pointer_cast<data::ZEMultiLevelDataSource>(dataSource)) {
            // Without a saved header, an empty listview root clears the columns and the multilevel
            // source builds them anew, after the snapshot lists have been emptied.
            XMLDocument empty;
            empty.setRoot("listview");
            headerOwner_->columnsFromXml(empty.root());
            transRowheaderData_.clear();
            transHidedColumn_.clear();
            dynamicBuildHeaderColumnsInMultiLevelDataSource();
        }
        transColnameToDatarow_.clear();
        transRowheaderData_.clear();
        transHidedColumn_.clear();
        transOldColheader_.reset();
        transSaved_ = false;
    }
    headerOwner_->setOffsetX(0);
    flashLayout();
    // Only a multilevel list whose saved columns fill at least a page keeps its scroll position:
    // with pages of 10 rows, 12 saved columns keep it and 8 do not.
    if (!(multilevel && int64_t(transRowheaderData_.size()) >= pageDataRows())) scrollToBegin();
    updateData();
}

void ZEUIListView::buildTransposedColumns() {
    // The snapshot is taken once per turn. A rebuild while turned would otherwise save the
    // generated trans_col columns as the originals, and the real ones would be lost.
    if (!transSaved_) {
        transLockColumns_ = lockcolumns();
        transHeadercolumns_ = headercolumns;
        transOldColheader_ = collectFieldsInDefault();
        transRowheaderData_.clear();
        transHidedColumn_.clear();
        for (const ColumnRef& c : headerOwner_->getHeaderLeafColumns())
            if (c) transRowheaderData_.push_back(c->copy());
        for (const ColumnRef& c : headerOwner_->columns().value_or(std::vector<ColumnRef>()))
            if (c && c->hidden) transHidedColumn_.push_back(c->copy());
        transSaved_ = true;
    }
    const ColumnRef caption = transRowheaderData_.empty() ? nullptr : transRowheaderData_.front();
    transColnameToDatarow_.clear();
    auto multi = multilevel ? std::dynamic_pointer_cast<data::ZEMultiLevelDataSource>(dataSource) : nullptr;
    auto savedWidth = [&](const std::string& name) -> std::optional<int64_t> {
        if (!multi || !multi->columnWidths) return std::nullopt;
        auto it = multi->columnWidths->find(name);
        if (it == multi->columnWidths->end()) return std::nullopt;
        return it->second;
    };

    XMLDocument doc;
    XMLElement r = doc.setRoot("listview");
    XMLElement f = r.appendChild("Field");
    f.setAttribute("name", "trans_col0");
    f.setAttribute("caption", caption ? caption->caption.value_or("") : "");
    f.setAttribute("align", "left");
    const int64_t captionWidth = caption ? caption->width : 100;
    if (multi) {
        // A width saved under this column's name wins, then lockcolwidth, and anything below 1
        // gives way to the caption column's width: with none saved, lockcolwidth 0 and a caption
        // width of 120, the result is 120.
        int64_t w = savedWidth("trans_col0").value_or(multi->lockcolwidth);
        if (w < 1) w = captionWidth;
        f.setAttribute("width", std::to_string(w));
        f.setAttribute("type", "treenode");
        f.setAttribute("isclick", "YES");
        XMLElement maps = f.appendChild("PropMaps");
        static const std::pair<const char*, const char*> kProps[] = {{"shownmode", "plussign"},
                                                                     {"paddingright", "5"},
                                                                     {"showIcon", "YES"},
                                                                     {"expandRightPadding", "0"}};
        for (const auto& [prop, value] : kProps) {
            XMLElement m = maps.appendChild("PropMap");
            m.setAttribute("prop", prop);
            m.setAttribute("value", value);
        }
        XMLElement state = f.appendChild("uistate");
        state.setAttribute("prop", "iconright");
        state.setAttribute("normal", "graph_normal");
        state.setAttribute("hover", "graph_hover");
        state.setAttribute("pushed", "graph_selected");
    } else {
        f.setAttribute("type", "text");
        f.setAttribute("width", std::to_string(captionWidth));
    }
    // -1 is no data row: setTransposedCellValue takes it as the sign to show the saved column's
    // caption.
    transColnameToDatarow_["trans_col0"] = -1;
    // One column per held row: the row count is the server's claim.
    const int64_t rows = dataSource ? std::min<int64_t>(dataSource->totalrows, int64_t(dataSource->recordCount())) : 0;
    // Names run one ahead of data rows: trans_col1 holds row 0. With 1000 rows in total and 200
    // held, the last is trans_col200 for row 199.
    for (int64_t i = 0; i < rows; ++i) {
        const std::string name = "trans_col" + std::to_string(i + 1);
        XMLElement d = r.appendChild("Field");
        d.setAttribute("name", name);
        d.setAttribute("caption", "");
        if (multi) {
            d.setAttribute("width", std::to_string(savedWidth(name).value_or(levelcolwidth)));
            d.setAttribute("type", "style");
        } else {
            d.setAttribute("width", "100");
            d.setAttribute("type", "text");
        }
        transColnameToDatarow_[name] = i;
    }
    setLockcolumns(0);
    headercolumns = 1;
    buildColumns(r);
}

// Crosses the two axes: the cell's column names the data row, and its list row picks the saved
// column. Saved column 0 supplies the caption of trans_col0, so list rows start at saved column 1:
// trans_col3 in list row 1 reads saved column 2 of data row 2. An unknown column or a row out of
// range leaves the cell not ready and returns false.
bool ZEUIListView::setTransposedCellValue(cells::ZEBaseCell& cell, const ZEColumn& column, int64_t row) {
    cell.setDataReady(false);
    auto it = transColnameToDatarow_.find(column.nameText());
    if (it == transColnameToDatarow_.end() || row < 0 || row + 1 >= int64_t(transRowheaderData_.size()))
        return false;
    const ColumnRef& saved = transRowheaderData_[size_t(row + 1)];
    if (!saved) return false;
    if (it->second < 0) {
        cell.setData(platform::Value(saved->caption.value_or("")));
        cell.setDataReady(true);
        return true;
    }
    return setCellValue(cell, *saved, it->second);
}

}  // namespace list
