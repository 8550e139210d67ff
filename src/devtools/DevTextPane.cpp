/*
 * Keeps an editable, borderless text view inside a scroll view and sizes it to its text. A new
 * frame, text or font ends in fitDocument(), which compares the measured text with the room the
 * scroll view offers. Colour changes leave the size alone. scrollToEnd() works from that size, so
 * it belongs after the text and font are set.
 */
#include "devtools/DevTextPane.h"

#include <algorithm>

#include "platform/Text.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"

namespace devtools {

using platform::Color;
using platform::Rect;

Color SystemTextColor(int64_t scheme) {
    return scheme == 0 ? Color::blackColor() : Color::fromRGB255(220, 220, 220);
}

Color SystemTextBackgroundColor(int64_t scheme) {
    return scheme == 0 ? Color::whiteColor() : Color::fromRGB255(30, 30, 30);
}

XTextViewObject::XTextViewObject() {
    textView_ = std::make_shared<platform::TextView>(Rect());
    textView_->setEditable(true);
    textView_->setBordered(false);
    scrollView_ = std::make_shared<platform::ScrollView>();
    scrollView_->setHasVerticalScroller(true);
    scrollView_->setHasHorizontalScroller(true);
    scrollView_->setAutohidesScrollers(true);
    scrollView_->setDocumentView(textView_);
}

std::shared_ptr<platform::View> XTextViewObject::getView() const {
    return scrollView_;
}

void XTextViewObject::setFrame(const Rect& frame) {
    // The scroll view goes first, because fitDocument() reads the visible room from it.
    scrollView_->setFrame(frame);
    fitDocument();
}

void XTextViewObject::setText(const std::string& text) {
    // Other bytes pass through serverText(), so getText() may differ from what was passed in.
    textView_->setString(platform::isValidUtf8(text) ? text : platform::serverText(text));
    fitDocument();
}

std::string XTextViewObject::getText() const {
    return textView_->string();
}

// The text view grows with its text so the scroll view can reach every line.
void XTextViewObject::fitDocument() {
    const platform::Size visible = scrollView_->contentSize();
    platform::TextAttributes attributes;
    attributes.font = textView_->font();
    const platform::Size needed = platform::AttributedString(textView_->string(), attributes).size();
    // With 500 visible, text 300 wide gives a width of 500 and text 800 wide gives 810.
    textView_->setFrame(Rect(0, 0, std::max(visible.width, needed.width + 10), std::max(visible.height, needed.height + 10)));
}

void XTextViewObject::scrollToEnd() {
    const Rect doc = textView_->frame();
    const platform::Size visible = scrollView_->contentSize();
    // A document 1000 high with 300 visible scrolls to 700; one that fits stays at 0 instead of
    // going negative.
    scrollView_->contentView()->scrollToPoint({0, std::max(0.0, doc.height() - visible.height)});
    scrollView_->reflectScrolledClipView(*scrollView_->contentView());
}

void XTextViewObject::setFont(const platform::Font& font) {
    textView_->setFont(font);
    fitDocument();
}

void XTextViewObject::setTextColor(const Color& color) {
    textView_->setTextColor(color);
}

void XTextViewObject::setBackgroundColor(const Color& color) {
    textView_->setBackgroundColor(color);
    scrollView_->setBackgroundColor(color);
}

void XTextViewObject::applySystemColors(int64_t scheme) {
    setTextColor(SystemTextColor(scheme));
    setBackgroundColor(SystemTextBackgroundColor(scheme));
    // The font comes with a refit, so a caller scrolls to the end after this call.
    setFont(platform::Font::fontWithName("Courier", 12));
}

}  // namespace devtools
