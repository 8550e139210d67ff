/*
 * Runs the modal dialogs for formulas, line parameters and plain text. Each builds its content,
 * wraps it in an XDialog and goes through RunFormulaDialogModal(), which keeps a stack of the
 * dialogs in progress so RunningFormulaDialog() can find the innermost one. Results are read from
 * the content object after the modal loop returns, so the caller's pointer to that object has to
 * outlive the dialog run.
 */
#include "containers/FormulaDialogs.h"

#include <vector>

#include "chart/XChartLineObject.h"
#include "chart/XChartView.h"
#include "containers/XFormulaEditView.h"
#include "containers/XFormulaProperty.h"
#include "controls/XPropertyView.h"
#include "platform/ui/Application.h"
#include "xbase/XDialog.h"

namespace containers {

namespace {

// A stack, since a dialog may open another: with A running and B opened from it, back() is B, then
// A again once B ends. The strong pointers keep the windows alive meanwhile.
std::vector<std::shared_ptr<platform::Window>>& Running() {
    static std::vector<std::shared_ptr<platform::Window>> running;
    return running;
}

constexpr int64_t kObjectText = 21;

// A grid page of one title line and one text line of 24 rows, for the text dialogs.
std::shared_ptr<controls::XPropertyScrollView> TextSheet(const std::string& page, const std::string& group,
                                                         const std::string& titleLine,
                                                         const std::string& textLine, const std::string& title,
                                                         const std::shared_ptr<controls::XPropertyText>& text) {
    // Equal line ids select the one-row layout with title and text side by side; different ids put
    // the title above the text.
    auto sheet = controls::XPropertyScrollView::create();
    sheet->xPropertyView()->setFontSize(12);
    auto grid = sheet->createPageWithId(page);
    controls::XProperty_Group::Widths widths{};
    widths[0] = 1000;
    auto g = grid->addGroupWithId(group, &widths);
    if (titleLine == textLine) {
        // One line: the title beside the text.
        widths = {};
        widths[0] = 80;
        widths[1] = 1000;
        g->columnWidth() = widths;
    }
    auto head = g->addLineWithId(titleLine);
    head->setCellForData(0, title, 0, nullptr, nullptr);
    // With one id the head line is reused and the text goes to column 1, as column 0 holds the
    // title; otherwise it gets column 0 of its own line.
    auto body = titleLine == textLine ? head : g->addLineWithId(textLine);
    body->setHeight(24);
    body->setCellForObject(titleLine == textLine ? 1 : 0, "", kObjectText, nullptr, text);
    return sheet;
}

}  // namespace

int RunFormulaDialogModal(const std::shared_ptr<platform::Window>& dialog) {
    Running().push_back(dialog);
    const int code = xbase::RunDialogOnce(dialog);
    Running().pop_back();
    return code;
}

std::shared_ptr<platform::Window> RunningFormulaDialog() {
    return Running().empty() ? nullptr : Running().back();
}

void RunParameterDialog(const std::string& title, chart::XChartLineObject& object) {
    // Held for the whole modal run, so the object cannot vanish while its parameters are being
    // edited. The callback still captures a weak pointer.
    auto line = std::static_pointer_cast<chart::XChartLineObject>(object.shared_from_this());
    auto chart = line->chartView();
    auto page = XFormulaProperty::create();
    std::weak_ptr<chart::XChartLineObject> weak = line;
    page->setPropertyChangedAction(
        [weak](controls::XProperty_Line&, controls::XProperty_Cell&) {
            if (auto l = weak.lock()) l->doParameterChanged();
        },
        line);
    // Skipped when the line has no chart or the query tests false; a query without a sent
    // statement passes an empty string.
    if (const data::ZEQueryModel query = chart ? chart->mainQuery() : data::ZEQueryModel())
        page->setStringQuery(query.sentStatement().value_or(""));
    page->setLineObject(line, chart);
    auto dialog = xbase::XDialog::initWithTitle(title, page, {-1, -1, 500, 400}, xbase::XDialogContentView::kCancelOk);
    // The code is dropped because the line is told of changes as they happen.
    RunFormulaDialogModal(dialog);
}

bool RunFormulaEditorDialog(chart::ZEChartServices::FormulaEdit& edit) {
    auto editor = XFormulaEditView::create();
    editor->setFormula(edit.id, edit.name, edit.description, edit.formula, edit.manual, edit.sql);
    editor->enableCombobox(edit.indexTypeEditable);
    auto dialog = xbase::XDialog::initWithTitle("指标公式编辑器", editor, {-1, -1, 780, 560},
                                                xbase::XDialogContentView::kCancelOk);
    dialog->regCallback(editor, "isValidateFormula");
    const int code = RunFormulaDialogModal(dialog);
    // Runs for OK and cancel alike. The getters below are called after it, so destroy() must leave
    // the editor's texts readable.
    editor->destroy();
    if (code != platform::kModalResponseOK) return false;
    // On cancel edit stays untouched. The getters' names do not match the fields: the formula id
    // goes to indexType, EnName to name, FormulaName to description and FormulaDes to manual. The
    // id and sql fields are not written back.
    edit.indexType = editor->getStringFormulaID().value_or("");
    edit.name = editor->getStringFormulaEnName();
    edit.description = editor->getStringFormulaName();
    edit.formula = editor->getStringFormula();
    edit.manual = editor->getStringFormulaDes();
    return true;
}

// Empty optional for anything but OK, so a text the user cleared comes back as an empty string and
// stays distinct from a cancel.
std::optional<std::string> RunFormulaTextDialog(const std::string& title, const std::string& text) {
    auto value = std::make_shared<controls::XPropertyText>(controls::XPropertyText{text, true});
    auto sheet = TextSheet("SetParameter", "Formula", "FormulaTitle", "Formula", title, value);
    auto dialog = xbase::XDialog::initWithTitle("修改指标公式", sheet, {-1, -1, 600, 480},
                                                xbase::XDialogContentView::kCancelOk);
    if (RunFormulaDialogModal(dialog) != platform::kModalResponseOK) return std::nullopt;
    return value->text;
}

// Shows text without returning it: neither the modal code nor the value is read afterwards.
// Passing "line" twice selects TextSheet's one-row layout.
void RunTextDialog(const std::string& title, const std::string& text, double width, double height) {
    auto value = std::make_shared<controls::XPropertyText>(controls::XPropertyText{text, false});
    auto sheet = TextSheet("page", "group", "line", "line", title, value);
    auto dialog = xbase::XDialog::initWithTitle(title, sheet, {-1, -1, width, height},
                                                xbase::XDialogContentView::kCancelOk);
    RunFormulaDialogModal(dialog);
}

}  // namespace containers
