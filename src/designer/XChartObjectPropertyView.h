// The inspector's page for a designed chart: chart type, style switches, item counts, colours, fonts
// and a small formula bench (a pane choice, an editor for that pane's formula, and Run, Examples and
// Keys). Every edit goes straight into the live chart. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "designer/ZEUIDesignObjectView.h"

namespace chart {
class XChartView;
}

namespace platform {
class Button;
class ScrollView;
}  // namespace platform

namespace designer {

class XChartObjectPropertyView : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)

    void setClass(const platform::Class* viewClass, const platform::Class* propertyClass) override;
    void setObject(const Packet& packet) override;
    Row doSetProperty(const std::shared_ptr<platform::Object>& sender) override;
    void changeFont() override;
    void setFrame(const platform::Rect& frame) override;

    // Gives the editor's text to the chosen pane, runs the chart's formulas and redraws it.
    void formulaRun();
    // Picks an example formula in a modal list; OK puts it into the editor.
    void exampleFormulaQuery();
    // Picks a keyword example in a modal list; OK appends it to the editor after a line break.
    void formulaKeys();

    std::shared_ptr<chart::XChartView> xChartObject() const { return xChartObject_.lock(); }
    int64_t editFormulaIndex() const { return editFormulaIndex_; }
    // The formula editor's text.
    std::string editorText() const;
    void setEditorText(const std::string& text);
    std::shared_ptr<platform::ScrollView> formulaView() const { return formulaView_; }

  private:
    void loadStyleRows(int64_t styleMasks);
    // Lowers the pane choice below the pane count, selects it and loads that pane's formula.
    void selectFormulaPane(int64_t index);
    // The modal list of a key table; answers the chosen row's value of the field, if any.
    std::optional<std::string> pickFromList(const std::string& informative, double rowHeight, bool keys,
                                            const std::string& field);

    std::weak_ptr<chart::XChartView> xChartObject_;
    int64_t editFormulaIndex_ = 0;
    std::shared_ptr<platform::ScrollView> formulaView_;
    std::shared_ptr<platform::Button> btnFormulaRun_, btnFormulaExamples_, btnFormulaKeys_;
    bool built_ = false;
};

}  // namespace designer
