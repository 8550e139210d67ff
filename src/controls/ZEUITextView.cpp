/*
 * Wraps a text view in a scroll view and keeps its frame at least as large as its text, so long
 * lines scroll sideways instead of wrapping. The constructor builds both views, but the scroll
 * view joins the widget later, from setFrame or onInitialize, whichever runs first. Changes to
 * text, spacing or frame end in sizeToText, which measures against the enclosing clip view.
 * Appearance changes are passed on to the inner views, and the placeholder is drawn over the base
 * drawing depending on text and focus.
 */
#include "controls/ZEUITextView.h"

#include <algorithm>
#include <cfloat>

#include "platform/Text.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Window.h"

namespace controls {

using platform::Rect;

HX_CLASS(ZSTextView) {}

HX_CLASS(ZEUITextView) {
    c.declare({
        property(
            "editable", [](ZEUITextView& v) { return v.editable(); },
            [](ZEUITextView& v, bool on) { v.setEditable(on); }),
        property(
            "stringText", [](ZEUITextView& v) { return v.stringText(); },
            [](ZEUITextView& v, std::optional<std::string> t) { v.setStringText(std::move(t)); }),
        property(
            "placeholderString", [](ZEUITextView& v) { return v.placeholderString(); },
            [](ZEUITextView& v, std::optional<std::string> t) { v.setPlaceholderString(std::move(t)); }),
        property(
            "placeholderColor", [](ZEUITextView& v) { return v.placeholderColor(); },
            [](ZEUITextView& v, std::optional<platform::Color> col) { v.setPlaceholderColor(col); }),
        property(
            "lineSpacing", [](ZEUITextView& v) { return v.lineSpacing(); },
            [](ZEUITextView& v, double x) { v.setLineSpacing(x); }),
        property(
            "lineHeightMultiple", [](ZEUITextView& v) { return v.lineHeightMultiple(); },
            [](ZEUITextView& v, double x) { v.setLineHeightMultiple(x); }),
        method("viewDidSetFrameStyle", &ZEUITextView::viewDidSetFrameStyle),
    });
}

// Valid input is returned as it is. Otherwise each lead byte suggests a length, and the sequence
// is kept only if it validates as a whole. For the bytes 41 E4 B8 42, "A" is kept, E4 asks for
// three bytes that fail, B8 fails alone, and "B" is kept, giving A, two U+FFFD and B.
std::string repairUtf8(std::string_view bytes) {
    if (platform::isValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t len = 1;
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0xF0)
            len = 4;
        else if (b >= 0xE0)
            len = 3;
        else if (b >= 0xC0)
            len = 2;
        // The length check comes first so that a sequence cut off by the end of the input counts
        // as bad.
        if (i + len <= bytes.size() && platform::isValidUtf8(bytes.substr(i, len))) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            platform::appendUtf8(out, 0xFFFD);
            // Skips one byte, not the suggested length, so a valid character right after a bad
            // lead byte is not lost.
            ++i;
        }
    }
    return out;
}

// ---- the text view with its placeholder

bool ZSTextView::showsHolder() const {
    // Marked text is input still being composed, which the placeholder would otherwise overlap.
    if (!holderString || !stringValue().empty() || hasMarkedText()) return false;
    auto w = window();
    // A view without a window cannot have focus, so it may show its placeholder.
    return !w || w->firstResponder().get() != this;
}

bool ZSTextView::becomeFirstResponder() {
    // Whether the placeholder shows depends on focus, so a focus change needs a redraw even when
    // the text stays the same.
    setNeedsDisplay(true);
    return TextView::becomeFirstResponder();
}

bool ZSTextView::resignFirstResponder() {
    setNeedsDisplay(true);
    return TextView::resignFirstResponder();
}

void ZSTextView::drawRect(const Rect& dirty) {
    TextView::drawRect(dirty);
    if (!showsHolder()) return;
    platform::TextAttributes a;
    a.font = platform::Font::fontWithName("Helvetica Neue", font().pointSize());
    a.foreground = holderColor;
    a.paragraph.lineBreakMode = platform::LineBreakMode::kClipping;
    platform::AttributedString(*holderString, a)
        .drawAtPoint(*platform::GraphicsContext::current(), kHolderOrigin);
}

void ZSTextView::sizeToText() {
    auto clip = superview();
    // Without a superview there is no visible area to fill, so the size is left alone until a
    // later call.
    if (!clip) return;
    platform::TextAttributes a;
    a.font = font();
    if (defaultParagraphStyle) a.paragraph = *defaultParagraphStyle;
    // Forced for measuring whatever the default style says, so the width is that of the longest
    // unwrapped line.
    a.paragraph.lineBreakMode = platform::LineBreakMode::kClipping;
    const platform::Size text = platform::AttributedString(stringValue(), a).size();
    // The visible area is the lower limit. With 300 by 200 visible and a text of 500 by 100, the
    // frame becomes 512 by 200: it scrolls sideways and still fills the height.
    const Rect visible = clip->bounds();
    // Room for the caret and the insets on both sides.
    setFrameSize({std::max(visible.width(), text.width + 12), std::max(visible.height(), text.height + 8)});
}

// ---- the widget

ZEUITextView::ZEUITextView() {
    setTagname(std::string("textfield"));
    scroll_ = std::make_shared<platform::ScrollView>(bounds().insetBy(1, 1));
    scroll_->setHasVerticalScroller(true);
    scroll_->setHasHorizontalScroller(true);
    scroll_->setAutoresizingMask(platform::kViewWidthSizable | platform::kViewHeightSizable);
    text_ = std::make_shared<ZSTextView>(Rect(0, 0, 1, 1));
    text_->setEditable(editable_);
    text_->setFont(textFont());
    text_->setBordered(false);
    text_->holderColor = *placeholderColor_;
    scroll_->setDocumentView(text_);
}

void ZEUITextView::attachScrollView() {
    // Not from the constructor: a view is not yet shared there.
    if (scroll_->superview()) return;
    scroll_->setFrame(bounds().insetBy(1, 1));
    addSubview(scroll_);
}

void ZEUITextView::setFrame(const Rect& frame) {
    // The order matters: the base call updates the bounds that attaching reads, and sizeToText
    // needs the clip view at its new size.
    ZEUIView::setFrame(frame);
    attachScrollView();
    text_->sizeToText();
}

platform::Font ZEUITextView::textFont() const {
    const auto& a = appearance();
    // An explicit font wins over a font size, and a size of zero or less falls back to 13 points.
    if (a.font) return *a.font;
    return platform::Font::systemFont(a.fontsize > 0 ? a.fontsize : 13);
}

void ZEUITextView::setEditable(bool on) {
    editable_ = on;
    text_->setEditable(on);
}

std::optional<std::string> ZEUITextView::stringText() {
    // Typing changes the inner view and not stringText_, so the copy is refreshed on each read. A
    // text set to none therefore reads back as an empty string.
    stringText_ = text_->stringValue();
    return stringText_;
}

void ZEUITextView::setStringText(std::optional<std::string> text) {
    if (text) text = repairUtf8(*text);
    stringText_ = std::move(text);
    text_->setStringValue(stringText_.value_or(""));
    text_->sizeToText();
    text_->setNeedsDisplay(true);
}

void ZEUITextView::setPlaceholderString(std::optional<std::string> text) {
    // Copied here before the next line moves it away.
    placeholder_ = text;
    text_->holderString = std::move(text);
    text_->setNeedsDisplay(true);
}

void ZEUITextView::setPlaceholderColor(std::optional<platform::Color> color) {
    // None is kept as none for the getter, while the inner view gets the default grey.
    placeholderColor_ = color;
    text_->holderColor = color.value_or(ZSTextView::kHolderGrey);
    text_->setNeedsDisplay(true);
}

void ZEUITextView::setLineSpacing(double value) {
    if (value == lineSpacing_) return;
    lineSpacing_ = value;
    // Starts from the style already in use, so changing the spacing keeps a line-height factor set
    // earlier.
    platform::ParagraphStyle p = text_->defaultParagraphStyle.value_or(platform::ParagraphStyle{});
    p.lineSpacing = value;
    // Stored for sizeToText to measure with and also given to the view below; if the two differed,
    // the frame would not match the drawn lines.
    text_->defaultParagraphStyle = p;
    text_->setParagraphStyle(p);
    text_->sizeToText();
}

void ZEUITextView::setLineHeightMultiple(double value) {
    if (value == lineHeightMultiple_) return;
    lineHeightMultiple_ = value;
    // Builds on the current style as setLineSpacing does, which lets the two values be set in
    // either order.
    platform::ParagraphStyle p = text_->defaultParagraphStyle.value_or(platform::ParagraphStyle{});
    p.lineHeightMultiple = value;
    text_->defaultParagraphStyle = p;
    text_->setParagraphStyle(p);
    text_->sizeToText();
}

void ZEUITextView::onInitialize() {
    ZEUIView::onInitialize();
    attachScrollView();
    // Done here and not in the constructor because shared_from_this() needs a shared owner.
    text_->setDelegate(std::dynamic_pointer_cast<platform::TextDelegate>(shared_from_this()));
}

void ZEUITextView::textDidChange(platform::TextEditingView&) {
    // Typed edits do not pass through setStringText, so the frame has to follow the text from
    // here.
    text_->sizeToText();
}

platform::View* ZEUITextView::getResponder() {
    // Focus goes to the inner text view while editing is allowed, otherwise to the widget itself.
    // The pointer is not owning; text_ keeps the view alive.
    return editable_ ? static_cast<platform::View*>(text_.get()) : this;
}

void ZEUITextView::propertyDidChange(std::string_view key) {
    ZEUIView::propertyDidChange(key);
    const auto& a = appearance();
    if (key == "backcolor") {
        // A colour that is unset leaves the previous one in place.
        if (a.backcolor) scroll_->setBackgroundColor(*a.backcolor);
    } else if (key == "forecolor") {
        if (a.forecolor) text_->setTextColor(*a.forecolor);
    } else if (key == "fontsize" || key == "font") {
        text_->setFont(textFont());
    }
}

void ZEUITextView::viewDidSetFrameStyle() {
    text_->setBackgroundColor(appearance().backcolor);
    text_->setFont(textFont());
    ZEUIView::viewDidSetFrameStyle();
}

}  // namespace controls
