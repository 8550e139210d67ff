// The page text area (alias "textfield"): a scrolling multi-line text that never wraps, with a grey
// placeholder drawn while it is empty and not focused.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "widgets/ZEUIView.h"

namespace controls {

class ZSTextView : public platform::TextView {
    HX_OBJECT(platform::TextView)

    using platform::TextView::TextView;
    static constexpr platform::Color kHolderGrey = platform::Color(101 / 255.0, 101 / 255.0, 101 / 255.0);
    // Where the placeholder is drawn.
    static constexpr platform::Point kHolderOrigin{5, 0};

    platform::Color holderColor = kHolderGrey;
    std::optional<std::string> holderString;
    // The placeholder shows: set, the text empty and the view not its window's first responder.
    bool showsHolder() const;

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void drawRect(const platform::Rect& dirty) override;
    // Grows the view to its longest line and its lines, so no line wraps and the enclosing scroll view
    // scrolls both ways.
    void sizeToText();
    // Line spacing and line-height factor for text set or typed afterwards.
    std::optional<platform::ParagraphStyle> defaultParagraphStyle;
};

class ZEUITextView : public widgets::ZEUIView, public platform::TextDelegate {
    HX_OBJECT(widgets::ZEUIView)

    ZEUITextView();

    platform::ScrollView& scrollTextView() { return *scroll_; }
    ZSTextView& editTxt() { return *text_; }

    bool editable() const { return editable_; }
    void setEditable(bool on);
    // The shown text, read back from the text view.
    std::optional<std::string> stringText();
    // Bytes that are not UTF-8 have each bad byte shown as U+FFFD.
    void setStringText(std::optional<std::string> text);
    const std::optional<std::string>& placeholderString() const { return placeholder_; }
    void setPlaceholderString(std::optional<std::string> text);
    const std::optional<platform::Color>& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(std::optional<platform::Color> color);
    double lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(double value);
    double lineHeightMultiple() const { return lineHeightMultiple_; }
    void setLineHeightMultiple(double value);

    platform::View* getResponder();
    void onInitialize() override;
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void textDidChange(platform::TextEditingView&) override;
    void viewDidSetFrameStyle() override;

  protected:
    void propertyDidChange(std::string_view key) override;

  private:
    platform::Font textFont() const;
    void attachScrollView();

    std::shared_ptr<platform::ScrollView> scroll_;
    std::shared_ptr<ZSTextView> text_;
    bool editable_ = true;
    std::optional<std::string> stringText_, placeholder_;
    std::optional<platform::Color> placeholderColor_ = ZSTextView::kHolderGrey;
    double lineSpacing_ = 0, lineHeightMultiple_ = 0;
};

// The text with each byte that does not start a valid UTF-8 sequence replaced by U+FFFD.
std::string repairUtf8(std::string_view bytes);

}  // namespace controls
