// A plain text pane: a text view in a scroll view, used by the developer views that show a text dump.
// The colours of the light scheme are black on white, of the dark ones light grey on black.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace platform {
class Font;
class ScrollView;
class TextView;
class View;
}  // namespace platform

namespace devtools {

// The system text colour and text background of a colour scheme (0 light, the others dark).
platform::Color SystemTextColor(int64_t scheme);
platform::Color SystemTextBackgroundColor(int64_t scheme);

class XTextViewObject {
  public:
    XTextViewObject();
    std::shared_ptr<platform::View> getView() const;
    void setFrame(const platform::Rect& frame);
    // Replaces the text; bytes that are not UTF-8 are shown repaired.
    void setText(const std::string& text);
    std::string getText() const;
    void scrollToEnd();
    void setFont(const platform::Font& font);
    void setTextColor(const platform::Color& color);
    void setBackgroundColor(const platform::Color& color);
    // Scheme colours and the pane font Courier 12, as the developer views give them after every fill.
    void applySystemColors(int64_t scheme);

    const std::shared_ptr<platform::TextView>& textView() const { return textView_; }
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }

  private:
    void fitDocument();

    std::shared_ptr<platform::TextView> textView_;
    std::shared_ptr<platform::ScrollView> scrollView_;
};

}  // namespace devtools
