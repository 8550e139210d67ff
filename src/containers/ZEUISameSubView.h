// "samesubview": the same-sub-view grid set up for quote charts. Two templates, "fenshi" (intraday) and
// "kline" (candles), each with three chart parameters every chart shares; keys and the mouse move the
// focus, page and scroll by rows; the arrow keys change the intraday period count or zoom the candles.
// A row step rotates the sub-views instead of refilling them, so a chart whose security stays on screen
// keeps its data and only the charts of the new row query. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "containers/ZEUISameSubViewBase.h"

namespace chart {
class XChartView;
}

namespace containers {

class ZEUISameSubView : public ZEUISameSubViewBase {
    HX_OBJECT(ZEUISameSubViewBase)
  public:
    ZEUISameSubView();
    ~ZEUISameSubView() override;

    std::optional<std::string> strWhere, cmdname, sqlparam, clickedItemName;
    const std::optional<std::string>& threeParamOfFenshi() const { return threeParamOfFenshi_; }
    const std::optional<std::string>& threeParamOfKline() const { return threeParamOfKline_; }
    // "where@command@parameter"; anything but three parts is refused (logged).
    void setThreeParamOfFenshi(const std::optional<std::string>& text);
    void setThreeParamOfKline(const std::optional<std::string>& text);

    // Switches template: every sub-view and cached one goes with its chart; the new template's are built.
    void setTemplateName(const std::string& name) override;
    void setCurrentRowCol(const std::optional<std::string>& text) override;

    // "up"/"down": a page of r x c records; true when the page moved.
    bool doPageUpOrDown(const std::optional<std::string>& direction);
    // "nextRow"/"previousRow" by n rows (0 < n < rows), rotating sub-views.
    void nextOrPreviousRow(const std::optional<std::string>& direction, int64_t n);
    void moveFrontSubviewBackward();
    void switchFocus(bool backward);
    // The intraday period count, 1 to 10.
    void changeFenshiCircle(bool more);
    // On every chart of the page.
    void zoomChart(bool in);
    void translateChart(double dx);
    std::shared_ptr<chart::XChartView> focusedChart() const;
    std::string currentFocusViewZelkcode() const;

    void keyDown(const platform::Event& e) override;
    // A notch (or the start of a trackpad gesture, and each twentieth small step) moves one row; a
    // horizontal swipe shifts candle charts; momentum moves nothing.
    void scrollWheel(const platform::Event& e) override;
    double wheelTick = 0;
    int64_t scrollDirect = -1, scrollWheelCount = 0;
    bool bIsBegin = false;
    void mouseDown(const platform::Event& e) override;
    // Focuses the sub-view under the pointer, then pops up the current template's menu.
    void rightMouseUp(const platform::Event& e) override;
    // The "menu" child named like the current template; empty when there is none.
    platform::XMLElement menuXmlNode() const;
    // Marks the items of the current size, template and command.
    void menuUpdateUI(const std::shared_ptr<platform::MenuItem>& item) override;
    void mouseUp(const platform::Event& e) override { (void)e; }
    void mouseExited(const platform::Event& e) override { (void)e; }
    void flashLayout() override;
    void viewDidUnhide() override;

  private:
    void setThreeParams(const std::optional<std::string>& text, const char* templ, const char* what,
                        std::optional<std::string>& stored);
    void putSharedParams();
    void destroySubView(const std::shared_ptr<platform::View>& v, std::string& script);
    void showFocus();
    void focusUnder(const platform::Event& e);

    std::optional<std::string> threeParamOfFenshi_, threeParamOfKline_;
};

}  // namespace containers
