#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

// A plain list of text rows to choose from, for the platform's own panels (files, font families and
// sizes). It sizes itself to its rows: put it in a scroll view.
class ChoiceListView : public View {
public:
    static constexpr double kRowHeight = 20;
    explicit ChoiceListView(double width) : View(Rect(0, 0, width, 1)) {}

    const std::vector<std::string>& items() const { return items_; }
    void setItems(std::vector<std::string> items);
    const std::vector<size_t>& selectedRows() const { return selected_; }
    void setSelectedRows(std::vector<size_t> rows);

    // A click: the row, whether it was a double click, whether Command or Shift was held.
    std::function<void(size_t row, bool twice, bool extend)> onClick;

    void drawRect(const Rect& dirty) override;
    void mouseDown(const Event& e) override;
    bool acceptsFirstMouse(const Event*) override { return true; }

private:
    std::vector<std::string> items_;
    std::vector<size_t> selected_;
};

}  // namespace platform
