// The colour preference editor: a three-button bar over a frame page and a chart page (property grids
// whose cells write straight into gMainFrameColor and the chart views' default colour record) and a
// widget page (an inner page host). After each edit the first main window is redrawn through the
// shell's interface. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace controls {
class XPropertyScrollView;
}
namespace xviews {
class XToolBar;
}

namespace containers {

class ZEDialogPageHost;

// What the editor asks of the shell, which installs it at start-up: redraw the first main window of its
// list (appearance by the colour scheme, its title view and every view below its content view).
class ZEPreferenceServices {
  public:
    virtual ~ZEPreferenceServices() = default;
    // A page host for the widget page (the navigation layer's); null when none can be made.
    virtual std::shared_ptr<ZEDialogPageHost> newPageHost() = 0;
    virtual void redrawFirstMainWindow() = 0;
    static ZEPreferenceServices* instance();
    static void setInstance(ZEPreferenceServices* services);
};

class ZEUIPreferenceSet;

// The bar's buttons act on the editor through this, so that the bar does not keep its owner alive.
class ZEPreferencePageSwitch : public platform::Object {
    HX_OBJECT(platform::Object)
    std::weak_ptr<ZEUIPreferenceSet> owner;
};

class ZEUIPreferenceSet : public platform::View {
    HX_OBJECT(platform::View)
  public:
    static constexpr const char* kWidgetPage = "etc/pages/other/testDesign.xml";
    static constexpr double kBarHeight = 24;

    ZEUIPreferenceSet();
    ~ZEUIPreferenceSet() override;
    // Builds the bar and the three pages (the frame page shown) once it is owned.
    void viewDidMoveToSuperview() override;
    void build();
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;

    void doFrameColor();
    void doChartColor();
    void doWidgetStyle();
    std::shared_ptr<controls::XPropertyScrollView> setFrameColor();
    std::shared_ptr<controls::XPropertyScrollView> setChartColor();
    std::shared_ptr<ZEDialogPageHost> setWidgetStyle();
    void doFrameColorChanged();

    std::shared_ptr<xviews::XToolBar> toolBar;
    std::shared_ptr<controls::XPropertyScrollView> frameColor;
    std::shared_ptr<controls::XPropertyScrollView> chartColor;
    // Null when no page host could be made: the widget page stays empty.
    std::shared_ptr<ZEDialogPageHost> widgetStyle;
    // An empty view standing for the widget page when there is no host.
    std::shared_ptr<platform::View> widgetPlaceholder;

  private:
    std::shared_ptr<controls::XPropertyScrollView> newColorPage();
    void showPage(int index);
    std::shared_ptr<platform::View> widgetView() const;
    std::shared_ptr<ZEPreferencePageSwitch> switch_;
    std::shared_ptr<int> changeToken_;
    bool built_ = false;
};

}  // namespace containers
