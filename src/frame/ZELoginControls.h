// The drawn controls of the compiled login form: a filled login button, a framed button, an
// underlined link button that carries an address, and a combo box with a flat arrow box. They keep
// the platform controls' behaviour and only draw differently.
#pragma once

#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"

namespace frame {

class ZELoginButton : public platform::Button {
    HX_OBJECT(platform::Button)
    explicit ZELoginButton(const platform::Rect& frame = {}, std::string title = {})
        : platform::Button(frame, std::move(title)) {}
    void drawRect(const platform::Rect& dirty) override;
};

class ZEBordedButton : public platform::Button {
    HX_OBJECT(platform::Button)
    explicit ZEBordedButton(const platform::Rect& frame = {}, std::string title = {})
        : platform::Button(frame, std::move(title)) {}
    void drawRect(const platform::Rect& dirty) override;
};

class ZELinkButton : public platform::Button {
    HX_OBJECT(platform::Button)
    explicit ZELinkButton(const platform::Rect& frame = {}, std::string title = {})
        : platform::Button(frame, std::move(title)) {}
    void drawRect(const platform::Rect& dirty) override;

    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }

  private:
    std::string url_;
};

// The combo box of the form: the platform's box with its own grey arrow box while enabled.
class ComboBoxCell : public platform::ComboBox {
    HX_OBJECT(platform::ComboBox)
    explicit ComboBoxCell(const platform::Rect& frame = {}) : platform::ComboBox(frame) {}

    // The arrow box for a frame and a layer border width (whole points).
    static platform::Rect arrowBox(const platform::Rect& frame, double borderWidth);

  protected:
    void drawWithFrame(const platform::Rect& frame) override;
};

}  // namespace frame
