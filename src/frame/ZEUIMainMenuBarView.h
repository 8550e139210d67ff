// The drawn main menu bar under a main window's title bar: twelve category buttons, the quick-function
// row (collapse button, one button per key function, the "more" button whose menu lists the key
// functions that did not fit) and, at the right edge, back, home and message buttons. A plain view with
// y growing upwards; the window shows it from its View menu.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "shell/ShellStrings.h"

namespace platform {
class Menu;
}
namespace xbase {
class XChartButton;
class XChartButtonManager;
}  // namespace xbase

namespace frame {

// The application's key-function list: entry 0 the home function, then the command items that have a
// shortcut, in id order (filled on first use).
std::vector<shell::ZFTKeyFunction>& keyFunctions();
void fillKeyFunctionsFromCommands();
// The label and the shortcut of an entry; none past the end of the list.
std::optional<std::string> getZFTKeyFunction(int64_t index);
std::optional<std::string> getZFTKeyShortcut(int64_t index);
// Runs the command item of the entry's shortcut; nothing past the end.
void doZFTKeyFunction(int64_t index);

// The key part of a more-menu title (shortcut, blank, label) padded so that the labels line up, and
// the label part: "%@\t%@" of the two is the item's title.
std::pair<std::string, std::string> splitKeyFunctionTitle(const std::string& title);

class ZEUIMainMenuBarView : public platform::View {
    HX_OBJECT(platform::View)

    static constexpr double kFuncWidth = 90;
    static constexpr double kHeight = 28;

    // Builds the lists and buttons (init).
    static std::shared_ptr<ZEUIMainMenuBarView> create();
    ~ZEUIMainMenuBarView() override;

    bool isFlipped() const override { return false; }
    void calcPos();
    void drawRect(const platform::Rect& dirty) override;

    void doMenu(const std::shared_ptr<platform::Object>& sender);
    void doShrinkMenuBar(const std::shared_ptr<platform::Object>& sender);
    void doZFTKeyFunction(const std::shared_ptr<platform::Object>& sender);
    void doZFTKeyFunctionFromMenu(const std::shared_ptr<platform::Object>& sender);
    void doMoreMenu(const std::shared_ptr<platform::Object>& sender);
    void doBackPage(const std::shared_ptr<platform::Object>& sender);
    void doHomePage(const std::shared_ptr<platform::Object>& sender);
    void doMessageView(const std::shared_ptr<platform::Object>& sender);
    // The pop-up menu of the hidden key-function buttons, in bar order (what doMoreMenu shows).
    std::shared_ptr<platform::Menu> moreMenu();
    void addMenuItem(platform::Menu& menu, const std::string& title, const std::string& action, int64_t tag);

    void mouseOnMenuBarAtPoint(const platform::Point& p);
    void mouseMoved(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;

    const std::shared_ptr<xbase::XChartButtonManager>& buttonsMenu() const { return buttonsMenu_; }
    const std::shared_ptr<xbase::XChartButtonManager>& buttonsBar() const { return buttonsBar_; }
    const std::shared_ptr<xbase::XChartButtonManager>& buttonsFunc() const { return buttonsFunc_; }
    const std::shared_ptr<xbase::XChartButton>& btnShrink() const { return btnShrink_; }
    const std::shared_ptr<xbase::XChartButton>& btnMore() const { return btnMore_; }
    platform::Rect rectMenu, rectBar, rectFunc;
    bool bShrinkRainboBar = false;

    // Use create(): the buttons need the view's shared pointer.
    ZEUIMainMenuBarView();

  private:
    void build();
    template <class F>
    void toLists(const platform::Event& e, F pass);

    std::shared_ptr<xbase::XChartButton> btnShrink_, btnMore_;
    std::shared_ptr<xbase::XChartButtonManager> buttonsMenu_, buttonsBar_, buttonsFunc_;
};

}  // namespace frame
