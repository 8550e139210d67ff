// A small modal window that frames one view (an editor: an X-view, a formula editor, a property page)
// above the push buttons Cancel, Apply and OK, run with the application's modal loop: OK ends the run
// with 1, Cancel, Escape and keypad Clear with 0, Apply calls back and stays. The window draws its own
// frame: a 22-point title strip above the content view.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TitleBarView.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDelegate.h"

namespace platform {
class Button;
}

namespace xbase {

// The title strip: a flat colour with the window's title; dragging it moves the window.
class XDialogTitleView : public platform::TitleBarView {
    HX_OBJECT(platform::View)
    static constexpr double kHeight = 22;
    static constexpr platform::Color kColor = platform::Color(0.6, 0.7, 1.0, 1.0);

    XDialogTitleView() = default;
    explicit XDialogTitleView(const platform::Rect& frame) : TitleBarView(frame) {}
    void drawRect(const platform::Rect& dirtyRect) override;
};

// The window's content: the framed view and the button group; it lays them out and runs the buttons
// and keys.
class XDialogContentView : public platform::View {
    HX_OBJECT(platform::View)

    // Which buttons a group lays out (left to right): -1 none (the view takes the whole height), 0
    // Cancel, 1 Cancel and OK, 2 Cancel, Apply and OK; any other value places the view only.
    enum GroupType : int64_t { kNoButtons = -1, kCancel = 0, kCancelOk = 1, kCancelApplyOk = 2 };
    static constexpr double kButtonWidth = 68, kButtonHeight = 24;

    // Made shared, with its three buttons.
    static std::shared_ptr<XDialogContentView> create();

    std::shared_ptr<platform::Button> createButton(const std::string& title, const std::string& action);
    const std::shared_ptr<platform::View>& dialogView() const { return dialogView_; }
    // A formula editor learns to close the window through doClose.
    void setDialogView(const std::shared_ptr<platform::View>& view);
    int64_t buttonGroupType() const { return buttonGroupType_; }
    void setButtonGroupType(int64_t type);
    void setFrame(const platform::Rect& frame) override;
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const platform::Event& e) override;

    void doOk();
    void doCancel();
    void doApply();
    void doClose();
    // False only when the target is a formula editor whose callback answers "noclose" (any case).
    bool tryClose();
    // The framed view lets go of its query when it is a query-bound view.
    void destroy();
    // The apply and close-check callback: the selector performed on the target (held strongly).
    void regCallback(const std::shared_ptr<platform::Object>& target, const std::string& selector);

    const std::shared_ptr<platform::Button>& buttonOk() const { return btnOK_; }
    const std::shared_ptr<platform::Button>& buttonCancel() const { return btnCancel_; }
    const std::shared_ptr<platform::Button>& buttonApply() const { return btnApply_; }

  private:
    XDialogContentView() = default;
    void layoutButtons();
    // Ends the window: the modal run with the code, the framed view's query, the window off screen.
    void end(int code);
    void takeFocus();

    std::shared_ptr<platform::View> dialogView_;
    std::shared_ptr<platform::Button> btnOK_, btnCancel_, btnApply_;
    int64_t buttonGroupType_ = kCancelOk;
    std::shared_ptr<platform::Object> target_;
    std::string callback_;
};

// Where a dialog that places itself goes: centred on the pointer (the control that opened it), moved
// inside the visible part of the pointer's screen, its top-left corner kept on it when it is larger.
platform::Rect placeDialogAtPoint(const platform::Size& size, const platform::Point& pointer,
                                  const platform::Rect& visible);

class XDialog : public platform::Window, public platform::WindowDelegate {
    HX_OBJECT(platform::Window)

    enum class Appearance { kVibrantLight, kVibrantDark };

    // A window whose content view is `frame` in size, framing the view with the button group; the
    // title strip stands above it. An origin of (-1, -1) places it at the pointer (placeDialogAtPoint).
    static std::shared_ptr<XDialog> initWithTitle(const std::string& title,
                                                  const std::shared_ptr<platform::View>& dialogView,
                                                  const platform::Rect& frame, int64_t buttonGroupType);

    std::shared_ptr<XDialogContentView> dialogContentView() const { return content_; }
    std::shared_ptr<XDialogTitleView> titleView() const { return titleView_; }
    std::shared_ptr<platform::Button> buttonOk() const;
    std::shared_ptr<platform::Button> buttonCancel() const;
    std::shared_ptr<platform::Button> buttonApply() const;
    void regCallback(const std::shared_ptr<platform::Object>& target, const std::string& selector);
    // Ends a modal run with 0 and takes the window off screen (it stays open).
    void close();
    // Dark for every colour scheme but 0.
    Appearance appearance() const { return appearance_; }

    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return true; }
    void windowDidBecomeKey(platform::Window& window) override;

  private:
    explicit XDialog(const platform::Rect& windowRect);

    std::shared_ptr<XDialogTitleView> titleView_;
    std::shared_ptr<XDialogContentView> content_;
    Appearance appearance_ = Appearance::kVibrantLight;
};

// Runs a dialog that is used once modally and closes it afterwards: its end only hides it, and a hidden
// window stays in the application's list with all its views. Answers the run's code.
int RunDialogOnce(const std::shared_ptr<platform::Window>& dialog);

}  // namespace xbase
