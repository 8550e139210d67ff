#pragma once

#include "platform/ui/Window.h"

namespace platform {

// A floating auxiliary window: it becomes key but never main, and can float above normal windows.
class Panel : public Window {
    HX_OBJECT(Window)

    static std::shared_ptr<Panel> create(const Rect& contentRect,
                                         unsigned styleMask = kWindowStyleTitled | kWindowStyleClosable |
                                                              kWindowStyleUtilityWindow);
    bool canBecomeMainWindow() const override { return false; }
    bool isFloatingPanel() const { return level() >= kFloatingWindowLevel; }
    void setFloatingPanel(bool on) { setLevel(on ? kFloatingWindowLevel : kNormalWindowLevel); }
    // Only becomes key when a view in it wants keys (a text field); clicks elsewhere leave the key window.
    bool becomesKeyOnlyIfNeeded() const { return keyOnlyIfNeeded_; }
    void setBecomesKeyOnlyIfNeeded(bool on) { changeProperty("becomesKeyOnlyIfNeeded", keyOnlyIfNeeded_, on); }
    // Escape that nothing in the panel took closes a closable panel (as its close button would).
    void keyDown(const Event& event) override;

protected:
    using Window::Window;
    bool becomesKeyOnClick(const View* hit) const override;

private:
    bool keyOnlyIfNeeded_ = false;
};

}  // namespace platform
