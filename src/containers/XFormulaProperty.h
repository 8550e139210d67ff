// The settings page of one indicator line: a property grid of the formula's parameters with their
// values, each drawn output line with its drawn flag, colour and width, the usage text and, where the
// chart allows it, the button that opens the formula editor. Value cells are bound to the line
// object's settings, so an edit writes straight into the line; the page keeps no copy. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "controls/XPropertyView.h"

namespace chart {
class XChartLineObject;
class XChartView;
}  // namespace chart

namespace containers {

class XFormulaProperty : public controls::XPropertyScrollView {
    HX_OBJECT(controls::XPropertyScrollView)
  public:
    // Rows the parameter group holds at most (parameters and extra line rows together).
    static constexpr int kMaxRows = 16;
    // Rows the parameter group shows at least.
    static constexpr int kMinRows = 6;

    static std::shared_ptr<XFormulaProperty> create();

    // Stores both (not owned) and rebuilds the whole grid from the line's records.
    void setLineObject(const std::shared_ptr<chart::XChartLineObject>& object,
                       const std::shared_ptr<chart::XChartView>& chart);
    // The "修改公式" button: the formula editor for the line; a changed formula becomes a new user
    // formula on the line. The grid is rebuilt either way.
    void doModifyFormula();

    const std::string& stringQuery() const { return stringQuery_; }
    void setStringQuery(const std::string& query) { stringQuery_ = query; }

    // The grid line of each parameter (by parameter number), none for a parameter without a row.
    const std::array<std::shared_ptr<controls::XProperty_Line>, kMaxRows>& parameterRows() const { return rows_; }

  private:
    std::weak_ptr<chart::XChartLineObject> lineObject_;
    std::weak_ptr<chart::XChartView> xChartView_;
    std::string stringQuery_;
    std::array<std::shared_ptr<controls::XProperty_Line>, kMaxRows> rows_;
};

}  // namespace containers
