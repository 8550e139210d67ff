#pragma once

#include <functional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

namespace platform {

// A push button: a rounded bezel with a title that acts when a click is released over it, or when its
// key equivalent is pressed ("\r" makes it the default button, "\x1b" the cancel button).
class Button : public Control {
    HX_OBJECT(Control)

    explicit Button(const Rect& frame = {}, std::string title = {});
    // A button for the platform's own panels, acting through a callback.
    static std::shared_ptr<Button> buttonWithTitle(const std::string& title, std::function<void(Button&)> action);

    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string k) { changeProperty("keyEquivalent", keyEquivalent_, std::move(k)); }
    uint32_t keyEquivalentModifierMask() const { return keyModifiers_; }
    void setKeyEquivalentModifierMask(uint32_t m) { changeProperty("keyEquivalentModifierMask", keyModifiers_, m); }
    bool isHighlighted() const { return highlighted_; }

    // Acts as if clicked.
    void performClick();

    Size intrinsicContentSize() const override;
    void drawRect(const Rect& dirty) override;
    void mouseDown(const Event& e) override;
    void mouseDragged(const Event& e) override;
    void mouseUp(const Event& e) override;
    bool performKeyEquivalent(const Event& e) override;
    bool acceptsFirstMouse(const Event*) override { return true; }

private:
    std::string title_;
    std::string keyEquivalent_;
    uint32_t keyModifiers_ = 0;
    Font font_ = Font::systemFont(13);
    bool highlighted_ = false;
};

}  // namespace platform
