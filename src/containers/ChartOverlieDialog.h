// The chart's overlay configuration dialog: a property grid of three groups (scale type, the percent
// scale's base, the nine slots) whose cells write straight into the overlay record, in a dialog with
// Cancel, Apply and OK. Apply and OK save the record and call the chart back; Cancel only closes.
// Main thread only.
#pragma once

#include <array>
#include <memory>

#include "chart/ZEChartOverlie.h"
#include "platform/object/Object.h"

namespace controls {
class XPropertyScrollView;
class XProperty_Group;
class XProperty_Line;
class XProperty_Cell;
struct XPropertyText;
}  // namespace controls

namespace xbase {
class XDialog;
}

namespace containers {

class ZEChartOverlieDialog : public platform::Object, public chart::ZEChartOverlie::Config {
    HX_OBJECT(platform::Object)
  public:
    static constexpr double kWidth = 460, kHeight = 340, kPercentHeight = 436;

    // The grid and the dialog for the record, not yet shown; the record keeps them (replacing the
    // previous ones).
    static std::shared_ptr<ZEChartOverlieDialog> create(const std::shared_ptr<chart::ZEChartOverlie>& record);
    // Builds and runs the dialog modally; OK applies. Answers the modal code.
    static int doConfigure(const std::shared_ptr<chart::ZEChartOverlie>& record);

    void resetGroup() override;
    void addKLineParamView(controls::XProperty_Group& group);
    void onLineChange(controls::XProperty_Line& line, controls::XProperty_Cell& cell);

    std::shared_ptr<controls::XPropertyScrollView> _xProp;
    std::shared_ptr<xbase::XDialog> _dialog;
    std::shared_ptr<controls::XProperty_Group> _groupScaleType, _groupBaseDateTime, _groupCCode;

  private:
    std::weak_ptr<chart::ZEChartOverlie> record_;
    // The slots' texts as the grid edits them; a text reaches the record only through its code check.
    std::array<std::shared_ptr<controls::XPropertyText>, chart::ZEChartOverlie::kSlots> codes_;
};

}  // namespace containers
