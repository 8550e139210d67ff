// The chart's formula dialogs as modal dialog windows: an indicator's parameter page, the formula
// editor, the developer menu's formula text and query text. The shell installs them as the chart's
// dialog service. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "chart/ZEChartServices.h"

namespace platform {
class Window;
}

namespace containers {

// The parameter page of the line in a 500 x 400 dialog; every edit reaches the line at once
// (doParameterChanged), so the dialog's answer does not matter.
void RunParameterDialog(const std::string& title, chart::XChartLineObject& object);
// The formula editor in a 780 x 560 dialog titled "指标公式编辑器"; the edited texts and the chosen
// index type on OK.
bool RunFormulaEditorDialog(chart::ZEChartServices::FormulaEdit& edit);
// The formula text in an editable grid cell, in a dialog titled "修改指标公式"; the text on OK.
std::optional<std::string> RunFormulaTextDialog(const std::string& title, const std::string& text);
// A read-only text in a grid cell, in a dialog of that title and size.
void RunTextDialog(const std::string& title, const std::string& text, double width, double height);

// Runs a dialog window modally, known to RunningFormulaDialog meanwhile; its response.
int RunFormulaDialogModal(const std::shared_ptr<platform::Window>& dialog);
// The dialog window running now (innermost), for tests and scripts that act in it.
std::shared_ptr<platform::Window> RunningFormulaDialog();

}  // namespace containers
