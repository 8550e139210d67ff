// A drawn tool line's property dialog: a property grid whose cells write straight into the line's
// record (line sets, option bits, extensions, parameter lines, a mark's colours, number symbol or
// text); each edit marks the line changed and redraws the chart. There is no cancel. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "chart/ToolLineRecord.h"
#include "platform/object/Object.h"

namespace chart {
class XChartToolLine;
}
namespace controls {
class XPropertyScrollView;
class XProperty_Page;
class XProperty_Line;
class XProperty_Cell;
}  // namespace controls
namespace xbase {
class XDialog;
}

namespace containers {

class XChartToolLineProperty : public platform::Object {
    HX_OBJECT(platform::Object)
  public:
    static constexpr double kWidth = 480, kHeight = 360;
    static constexpr int kSymbolRows = 11, kSymbolColumns = 12;
    // The numbered mark's symbols, row by row as the grid shows them.
    static const std::array<std::array<const char*, kSymbolColumns>, kSymbolRows>& orderSymbols();

    XChartToolLineProperty() = default;
    ~XChartToolLineProperty() override;
    XChartToolLineProperty(const XChartToolLineProperty&) = delete;
    XChartToolLineProperty& operator=(const XChartToolLineProperty&) = delete;

    // The grid and the dialog for the line, not yet shown; null without a line.
    static std::shared_ptr<XChartToolLineProperty> create(const std::shared_ptr<chart::XChartToolLine>& line);
    // Builds and runs the dialog modally; the line keeps what was edited.
    static void doSetProperty(const std::shared_ptr<chart::XChartToolLine>& line);

    const std::shared_ptr<controls::XPropertyScrollView>& scrollView() const { return scroll_; }
    const std::shared_ptr<controls::XProperty_Page>& page() const { return page_; }
    const std::shared_ptr<xbase::XDialog>& dialog() const { return dialog_; }
    // The dialog while it runs modally (tests and scripts reach it here).
    static std::shared_ptr<XChartToolLineProperty> running();

  private:
    void build();
    void buildMark();
    void buildLine();
    void doParameterChanged(controls::XProperty_Line& line, controls::XProperty_Cell& cell);
    void doSetOrderMark(const std::string& symbol);

    std::shared_ptr<chart::XChartToolLine> line_;
    std::shared_ptr<controls::XPropertyScrollView> scroll_;
    std::shared_ptr<controls::XProperty_Page> page_;
    std::shared_ptr<xbase::XDialog> dialog_;
    // The numbered mark's text buffer the one-line edit writes in place; the record takes it after
    // each edit.
    char orderText_[chart::kToolLineOrderMarkBuffer] = {};
    // A free text mark's heap text the multi-line edit may replace.
    char* freeText_ = nullptr;
};

}  // namespace containers
