// Rows copied as text for other programs: each cell as the list shows it, in the columns shown.
#include "cells/ZETextCell.h"
#include "list/ZEColumn.h"
#include "list/ZEUIListHeaderView.h"
#include "list/ZEUIListView.h"
#include "platform/ui/Pasteboard.h"

namespace list {

std::string ZEUIListView::copyText() {
    std::vector<int64_t> rows;
    if (dictSelectedData_ && !dictSelectedData_->empty()) {
        for (const auto& [row, data] : *dictSelectedData_) rows.push_back(row);
    } else if (cursorrow_ >= 0) {
        rows.push_back(cursorrow_);
    }
    const std::vector<ColumnRef> columns = headerOwner_->getHeaderLeafColumns();
    std::string text;
    for (int64_t row : rows) {
        std::string line;
        bool any = false;
        for (size_t c = 0; c < columns.size(); ++c) {
            if (!columns[c]) continue;
            // A cell of the column's own kind, filled as a shown one is, so that a row scrolled out
            // of view copies as it would show.
            CellRef cell = createCellWithColumn(*columns[c]);
            std::string value;
            if (cell && setCellValue(*cell, *columns[c], row))
                if (auto* t = dynamic_cast<cells::ZETextCell*>(cell.get())) value = t->strText;
            if (c > 0) line += '\t';
            line += value;
            any = any || !value.empty();
        }
        if (!any) continue;
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

void ZEUIListView::copy(const std::shared_ptr<platform::Object>&) {
    const std::string text = copyText();
    if (text.empty()) return;
    auto& board = platform::Pasteboard::general();
    board.clearContents();
    board.setString(text);
}

bool ZEUIListView::performEditCommand(std::string_view command) {
    if (command != "copy:") return false;
    copy(nullptr);
    return true;
}

}  // namespace list
