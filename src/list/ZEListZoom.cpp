// Zoom steps and number formats of the list: both re-lay the shown cells out without asking for data.
#include <charconv>

#include "cells/ZEStyleCell.h"
#include "data/ZEDataProvider.h"
#include "list/ListShellServices.h"
#include "list/ZEUIListView.h"

namespace list {

namespace {
constexpr double kMinZoomFont = 6, kMaxZoomFont = 300;

int64_t integerValue(const std::optional<std::string>& text) {
    if (!text) return 0;
    int64_t v = 0;
    const char* b = text->data();
    while (b < text->data() + text->size() && *b == ' ') ++b;
    std::from_chars(b, text->data() + text->size(), v);
    return v;
}
}  // namespace

void ZEUIListView::zoom(int64_t step) {
    if (!canZoom()) return;
    const bool wasZooming = isZooming;
    isZooming = true;
    if (step == 0 && integerValue(ListShellServices::current().sessionItem("zoomstep")) == 0)
        reverttoDefaultRowHeight();
    // The anchor stays across the steps of one gesture; a list scrolled since the last step (a step
    // from a script, with no gesture to end it) anchors anew instead of jumping back.
    if (zoomOffsetY_ != 0 && offsetY_ != zoomLeftOffset_) zoomOffsetY_ = 0;
    if (zoomOffsetY_ == 0) {
        zoomFirstRow_ = firstVisibleRow();
        zoomOffsetY_ = firstRowCutProportion();
    }
    const double base = appearance().fontsize;
    double next = double(step) + zoomstep;
    if (next + base > kMaxZoomFont)
        next = kMaxZoomFont - base;
    else if (next + base < kMinZoomFont)
        next = kMinZoomFont - base;
    setZoomstep(next);
    headerOwner_->resetContentSize();
    flashLayout();
    zoomLeftOffset_ = offsetY_;
    isZooming = wasZooming;
}

void ZEUIListView::resetFormat() {
    if (haveStyleCell_) {
        for (auto& [name, cellsOfColumn] : dictCells_)
            for (auto& cell : cellsOfColumn)
                if (auto style = std::dynamic_pointer_cast<cells::ZEStyleCell>(cell)) {
                    style->setDivisor(formatDivisor);
                    style->decimalDynamic = 1;
                    style->setDecimalDigits(formatDecimalDigits_);
                }
    } else if (auto provider = dataProvider()) {
        bool changed = false;
        for (const ColumnRef& column : headerOwner_->columns().value_or(std::vector<ColumnRef>())) {
            if (!column) continue;
            const std::string name = column->nameText();
            if (column->format && !column->format->empty() &&
                provider->formatParameterWithFieldName(name) != column->format) {
                provider->resetFormatParameter(column->format, name);
                changed = true;
            }
            if (auto it = dictCells_.find(name); it != dictCells_.end() && column->align)
                for (auto& cell : it->second) cell->horalign = column->align->align;
        }
        if (changed) provider->synchroDataSource();
    }
    if (haveAutoColumnWidth_ && calcAutoColumnWidth())
        flashLayout();
    else
        setNeedsDisplayInRect(rectList_);
}

}  // namespace list
