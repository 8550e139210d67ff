// The indicator formula editor: index type, short and display names, the formula in a code editor, and
// below it the preview query, the usage text, or the compile check with a preview chart. The check
// runs the preview query on the editor's own query engine and compiles the formula over its answer.
// OK in the dialog waits for a check: a formula that compiles closes the dialog, one that does not asks
// whether to save it anyway. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formula/originalData.h"
#include "xbase/XView.h"

namespace platform {
class Button;
class ComboBox;
class ScrollView;
class TextField;
class TextView;
}  // namespace platform

namespace controls {
class XDevEditView;
}

namespace chart {
class XChartView;
}

namespace xviews {
class XToolBar;
class XToolBarButtonPacket;
}  // namespace xviews

namespace containers {

class XFormulaEditView : public xbase::XView {
    HX_OBJECT(xbase::XView)
  public:
    // Page states of the lower area.
    enum : int64_t { kQueryPage = 0, kRemarkPage = 1, kCheckPage = 2 };

    XFormulaEditView();
    ~XFormulaEditView() override;
    // Made shared, with every control and its own query engine.
    static std::shared_ptr<XFormulaEditView> create();

    void setFormula(const std::optional<std::string>& id, const std::optional<std::string>& enName,
                    const std::optional<std::string>& name, const std::optional<std::string>& sentence,
                    const std::optional<std::string>& descript, const std::optional<std::string>& query);
    void enableCombobox(bool on);
    // The index type of the chosen item; none without one.
    std::optional<std::string> getStringFormulaID() const;
    std::string getStringFormulaEnName() const;
    std::string getStringFormulaName() const;
    std::string getStringFormula() const;
    std::string getStringFormulaDes() const;
    // The dialog's close operation (OK), called once a check allows it.
    void regCallback(const std::shared_ptr<platform::Object>& target, const std::string& selector);
    // The dialog's OK check: checks the names and starts a compile; always "noclose".
    std::string isValidateFormula();
    void destroy() override;

    void doKeys();
    void doCompile();
    void doRemark();
    void doPreview();
    void doReceive(const data::ZEQueryModel& query) override;
    void doQuery(const data::ZEQueryModel& query) override;

    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void drawRect(const platform::Rect& dirty) override;

    // ---- state and parts, for the dialog runner and tests
    int64_t status = kQueryPage;
    int64_t nCompiledCount = 0;
    bool bComipleOK = false;
    bool bSaveFormula = false;
    std::vector<std::string> indexTypeArr;
    const std::shared_ptr<platform::ComboBox>& formulaType() const { return formulaType_; }
    const std::shared_ptr<platform::TextField>& formulaEnName() const { return formulaEnName_; }
    const std::shared_ptr<platform::TextField>& formulaName() const { return formulaName_; }
    const std::shared_ptr<controls::XDevEditView>& formulaView() const { return formulaView_; }
    const std::shared_ptr<controls::XDevEditView>& queryView() const { return queryView_; }
    const std::shared_ptr<platform::TextView>& remarkText() const { return remarkText_; }
    const std::shared_ptr<platform::TextView>& compilerText() const { return compilerText_; }
    const std::shared_ptr<chart::XChartView>& xChartView() const { return xChartView_; }
    const std::shared_ptr<platform::Button>& btnCompile() const { return btnCompile_; }
    const std::shared_ptr<platform::Button>& btnKeys() const { return btnKeys_; }
    // The last preview answer as the compiler read it (its rows are gone once the check ended).
    const formula::tableData& previewData() const { return sdbData_; }

  private:
    void build();
    void initComboboxFormulaID(const std::string& id);
    void setViewsStatus();
    void doPreviewChart();
    bool doSaveFormula();
    void closeDialog();

    std::shared_ptr<platform::Button> btnKeys_, btnCompile_;
    std::shared_ptr<platform::TextField> formulaTypeLabel_, formulaEnNameLabel_, formulaEnName_, formulaNameLabel_,
        formulaName_;
    std::shared_ptr<platform::ComboBox> formulaType_;
    std::shared_ptr<controls::XDevEditView> queryView_, formulaView_;
    std::shared_ptr<platform::ScrollView> remarkView_, compilerView_;
    std::shared_ptr<platform::TextView> remarkText_, compilerText_;
    std::shared_ptr<chart::XChartView> xChartView_;
    std::shared_ptr<xviews::XToolBar> toolBar_;
    platform::Rect rectTab_;
    // Weak: the dialog content that registers itself here holds this editor.
    std::weak_ptr<platform::Object> target_;
    std::string callback_;
    formula::originalData orgData_{};
    formula::tableData sdbData_{};
    formula::scaleXData scaleXData_{};
    bool destroyed_ = false;
};

}  // namespace containers
