// A top-level window of the terminal: a borderless window that draws its own title area (the title
// page in a bar view, the standard buttons on top of it) around one main view. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Window.h"

class ZEUIStatusBar;

namespace platform {
class View;
}

namespace frame {

class ZEUIMainView;

class ZEUIMainWindow : public platform::Window {
    HX_OBJECT(platform::Window)

    // A new window gets the next window id of the run ("1", "2", ...; never reused).
    static std::shared_ptr<ZEUIMainWindow> create(const platform::Rect& contentRect);
    ~ZEUIMainWindow() override;

    const std::string& windID() const { return windID_; }
    // The application's first main window.
    bool isMainWindow() const { return isMainWindow_; }
    void setIsMainWindow(bool on) { isMainWindow_ = on; }
    double titleBarHeight() const { return titleBarHeight_; }
    void setTitleBarHeight(double h);

    // A new main view becomes the content view.
    void createContentView();
    std::shared_ptr<ZEUIMainView> mainView() const;
    // The title area: bar view with the title page, standard buttons, layout.
    void buildTitleBar();
    void layoutTitleBar();
    std::shared_ptr<ZEUIStatusBar> titleBarContentView() const { return titleBarContentView_; }
    // Fills every widget family's default colours for the current scheme, then the frame sheet.
    void initColorScheme();
    // Menu items shown or hidden at launch.
    void doShowToolMenuItem(bool show);
    void showCheckVersionMenuItem();

    // Widgets told when a live resize starts and ends.
    void addMonitorLiveResizeWidget(const std::shared_ptr<platform::View>& view);
    std::vector<std::shared_ptr<platform::View>> monitorLiveResizeWidgets() const;

  protected:
    explicit ZEUIMainWindow(const platform::Rect& contentRect);

    std::string windID_;
    bool isMainWindow_ = false;
    double titleBarHeight_ = 0;
    std::shared_ptr<ZEUIStatusBar> titleBarContentView_;
    std::vector<std::weak_ptr<platform::View>> monitorLiveResizeWidgets_;
};

}  // namespace frame
