#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "widgets/ZEUIView.h"

namespace controls {
class ZEUILabel;
}
namespace xbase {
class ZEUIColorWell;
}

namespace containers {

// A colour as hexadecimal text beside a 16-point swatch; a double click opens the shared colour
// chooser, and a pick writes "#AARRGGBB" (upper case) and tells the target.
class ZEUIColorEdit : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
  public:
    ZEUIColorEdit();

    void setTarget(const std::shared_ptr<platform::Object>& target, std::string action) {
        target_ = target;
        action_ = std::move(action);
    }
    std::shared_ptr<platform::Object> target() const { return target_; }
    void setTarget(const std::shared_ptr<platform::Object>& target) { target_ = target; }
    const std::string& action() const { return action_; }
    void setAction(std::string action) { action_ = std::move(action); }

    const std::optional<std::string>& colorHexString() const { return colorHexString_; }
    // Shows the text; a text of 5 or more characters that reads as a colour also repaints the swatch.
    void setColorHexString(std::optional<std::string> text);
    const std::optional<platform::Color>& color() const { return color_; }
    void setColor(std::optional<platform::Color> c) { color_ = c; }

    const std::shared_ptr<controls::ZEUILabel>& label() const { return label_; }
    const std::shared_ptr<widgets::ZEUIView>& colorWell() const { return colorWell_; }
    const std::shared_ptr<xbase::ZEUIColorWell>& hideColorWell() const { return hideColorWell_; }

    void popoverColor();
    // The chooser's action: sender is the colour panel or the carrier well.
    void changeColor(const std::shared_ptr<platform::Object>& sender);
    void mouseDown(const platform::Event& e) override;
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;

  private:
    void createControls();
    void layoutChilds();
    void attachControls();

    std::shared_ptr<controls::ZEUILabel> label_;
    std::shared_ptr<widgets::ZEUIView> colorWell_;
    std::shared_ptr<xbase::ZEUIColorWell> hideColorWell_;
    std::optional<std::string> colorHexString_;
    std::optional<platform::Color> color_;
    std::shared_ptr<platform::Object> target_;
    std::string action_;
};

}  // namespace containers
