#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

namespace platform {

// A button that acts when a click is released over it, or when its key equivalent is pressed ("\r"
// makes it the default button, "\x1b" the cancel button). Its type, bezel style, background style and
// title alignment keep AppKit's numbers, as designed panels and page scripts set them. Switch and
// radio types draw a check box or a radio circle with the title beside it; every other type draws a
// push button (bordered: a bezel; not bordered: the title alone).
class Button : public Control {
    HX_OBJECT(Control)

    enum Type : long {
        kMomentaryLight = 0,
        kPushOnPushOff = 1,
        kToggle = 2,
        kSwitch = 3,
        kRadio = 4,
        kMomentaryChange = 5,
        kOnOff = 6,
        kMomentaryPushIn = 7,
        kAccelerator = 8,
        kMultiLevelAccelerator = 9,
    };
    enum BezelStyle : long {
        kBezelNone = 0,
        kBezelRounded = 1,
        kBezelRegularSquare = 2,
        kBezelThickSquare = 3,
        kBezelThickerSquare = 4,
        kBezelDisclosure = 5,
        kBezelShadowlessSquare = 6,
        kBezelCircular = 7,
        kBezelTexturedSquare = 8,
        kBezelHelpButton = 9,
        kBezelSmallSquare = 10,
        kBezelTexturedRounded = 11,
        kBezelRoundRect = 12,
        kBezelRecessed = 13,
        kBezelRoundedDisclosure = 14,
        kBezelInline = 15,
    };
    enum BackgroundStyle : long { kBackgroundLight = 0, kBackgroundDark = 1, kBackgroundRaised = 2, kBackgroundLowered = 3 };
    // Title alignment codes.
    enum Alignment : long { kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2, kAlignJustified = 3, kAlignNatural = 4 };

    explicit Button(const Rect& frame = {}, std::string title = {});
    // A button for the platform's own panels, acting through a callback.
    static std::shared_ptr<Button> buttonWithTitle(const std::string& title, std::function<void(Button&)> action);

    const std::string& title() const { return title_; }
    // A new text keeps the looks the attributed title gave the whole old text.
    void setTitle(std::string t);
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    // The title with the button's font and title colour, plus what setAttributedTitle gave it.
    AttributedString attributedTitle() const;
    // Takes the text as the title and draws it with the given attributes.
    void setAttributedTitle(const AttributedString& t);
    // The colour of a plain title (push buttons that are not the default button, check and radio titles).
    const Color& titleColor() const { return titleColor_; }
    void setTitleColor(const Color& c);
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string k) { changeProperty("keyEquivalent", keyEquivalent_, std::move(k)); }
    uint32_t keyEquivalentModifierMask() const { return keyModifiers_; }
    void setKeyEquivalentModifierMask(uint32_t m) { changeProperty("keyEquivalentModifierMask", keyModifiers_, m); }
    bool isHighlighted() const { return highlighted_; }

    // Numbers outside a list leave the button as it is.
    long buttonType() const { return type_; }
    // Switch and radio titles go to the left, every other type centres its title.
    void setButtonType(long type);
    long bezelStyle() const { return bezel_; }
    void setBezelStyle(long style);
    long backgroundStyle() const { return background_; }
    void setBackgroundStyle(long style);
    long alignment() const { return alignment_; }
    void setAlignment(long alignment);
    bool isBordered() const { return bordered_; }
    void setBordered(bool on);
    // 0 off, anything else on (1 as set by a click).
    int state() const { return state_; }
    void setState(int state);

    // Acts as if clicked: a switch toggles, a radio button turns on, an on/off type flips its state,
    // then the action is sent. A disabled button does nothing.
    void performClick();

    Size intrinsicContentSize() const override;
    void drawRect(const Rect& dirty) override;
    void mouseDown(const Event& e) override;
    void mouseDragged(const Event& e) override;
    void mouseUp(const Event& e) override;
    bool performKeyEquivalent(const Event& e) override;
    bool acceptsFirstMouse(const Event*) override { return true; }

  private:
    bool isBox() const { return type_ == kSwitch || type_ == kRadio; }
    // The title as drawn: the attributed title, greyed when disabled.
    AttributedString drawnTitle(const Color& plain) const;
    void drawBox(GraphicsContext& ctx) const;
    void drawBezel(GraphicsContext& ctx) const;
    void drawTitle(GraphicsContext& ctx, const Rect& area, const Color& plain) const;

    std::string title_;
    std::optional<AttributedString> attributed_;
    std::string keyEquivalent_;
    uint32_t keyModifiers_ = 0;
    Font font_ = Font::systemFont(13);
    Color titleColor_ = Color::blackColor();
    long type_ = kMomentaryLight;
    long bezel_ = kBezelRounded;
    long background_ = kBackgroundLight;
    long alignment_ = kAlignCenter;
    bool bordered_ = true;
    int state_ = 0;
    bool highlighted_ = false;
};

}  // namespace platform
