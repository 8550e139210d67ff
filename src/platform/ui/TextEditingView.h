#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/TextDelegate.h"
#include "platform/ui/TextInputClient.h"
#include "platform/ui/TextStorage.h"
#include "platform/ui/Control.h"

namespace platform {

// What the text field and the text view share: a text that the user edits with the keyboard, the mouse
// and the input method, with caret, selection, copy and paste through the general pasteboard, undo,
// a placeholder, and the editing notices and commands of TextDelegate.
class TextEditingView : public Control, public TextInputClient {
    HX_OBJECT(Control)

    ~TextEditingView() override;

    std::string stringValue() const { return storage_.string(); }
    // Replaces the text (not an edit: no notices, no undo).
    void setStringValue(const std::string& text);
    const std::string& placeholderString() const { return placeholder_; }
    void setPlaceholderString(std::string p) { changeProperty("placeholderString", placeholder_, std::move(p)); }

    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; if (on) selectable_ = true; }
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool on) { selectable_ = on; if (!on) editable_ = false; }
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c) { changeProperty("textColor", textColor_, c); }
    const std::optional<Color>& backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<Color> c) { changeProperty("backgroundColor", background_, c); }
    // Whether the background colour is filled in; switching it on without a colour takes white.
    bool drawsBackground() const { return drawsBackground_ && background_.has_value(); }
    void setDrawsBackground(bool on);
    bool isBordered() const { return bordered_; }
    void setBordered(bool on) { changeProperty("bordered", bordered_, on); }
    // Extra points between lines and the line-height factor the text is laid out with (drawing, caret
    // and hit testing alike); the line breaking stays the view's own.
    const ParagraphStyle& paragraphStyle() const { return paragraph_; }
    void setParagraphStyle(const ParagraphStyle& p);
    // The most characters the text may hold (0: no limit); typing and pasting past it are cut. A paste
    // into a view without a limit is cut to these many characters.
    // (A text view wraps, and an unbroken run of characters costs its layout the square of its length.)
    static constexpr size_t kFieldPasteLimit = 4096;
    static constexpr size_t kTextPasteLimit = 8192;
    // The text's first `limit` characters: what a paste keeps.
    static std::string cutForPaste(std::string text, size_t limit);
    size_t maximumLength() const { return maxLength_; }
    void setMaximumLength(size_t n) { changeProperty("maximumLength", maxLength_, n); }

    void setDelegate(const std::shared_ptr<TextDelegate>& d) { delegate_ = d; }
    std::shared_ptr<TextDelegate> delegate() const { return delegate_.lock(); }
    // Sent on Return in a field (the control's target and action).

    TextRange selectedRange() const { return storage_.selectedRange(); }
    void setSelectedRange(TextRange r);
    void selectText() { storage_.selectAll(); setNeedsDisplay(true); }
    bool isEditing() const { return editing_; }
    const TextStorage& storage() const { return storage_; }

    // Runs an editing command: the delegate first, then the built-in action; false when nobody handled it.
    bool doCommandBySelector(const std::string& selector);
    // The command a key stands for ("insertNewline:", "moveLeftAndModifySelection:", "copy:", ...).
    static std::string commandForKeyEvent(const Event& e);

    // TextInputClient.
    void insertText(const std::string& text) override;
    void setMarkedText(const std::string& text, int cursor) override;
    void unmarkText() override;
    bool hasMarkedText() const override { return storage_.markedRange().has_value(); }
    Rect firstRectForCaret() const override;

    // Responder and view.
    // A disabled view takes no focus, no click and no typing.
    bool acceptsFirstResponder() const override { return selectable_ && isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(const Event& e) override;
    void mouseDown(const Event& e) override;
    void mouseDragged(const Event& e) override;
    void mouseUp(const Event& e) override;
    void otherMouseDown(const Event& e) override;
    void resetCursorRects() override;
    void drawRect(const Rect& dirty) override;
    // A new width changes how far a one-line text has to scroll to show its caret.
    void setFrame(const Rect& frame) override;
    using View::setFrame;

protected:
    explicit TextEditingView(const Rect& frame, bool multiLine);
    // The text as drawn: a secure field draws a bullet per character and refuses copy and cut.
    std::string displayString() const;
    // Built-in behaviour of a command the delegate left alone.
    virtual bool performCommand(const std::string& selector);
    Rect textRect() const;
    AttributedString layoutString() const;
    size_t displayIndexFor(size_t index) const;
    size_t indexForDisplayIndex(size_t displayIndex) const;
    void textChanged();
    // Inserts pasted text at the caret (over the selection), cut to what the view takes.
    void paste(std::string text);
    // Makes a non-empty selection the primary selection.
    void offerSelection();
    void endEditing(TextMovement movement);
    void scrollCaretToVisible();
    void updateInputMethod();
    bool isFocused() const;

    TextStorage storage_;
    bool multiLine_;
    bool secure_ = false;

private:
    size_t indexAtPoint(const Point& p) const;

    std::string placeholder_;
    bool editable_ = true;
    bool selectable_ = true;
    bool bordered_ = true;
    bool drawsBackground_ = true;
    bool editing_ = false;
    Font font_ = Font::systemFont(13);
    Color textColor_ = Color::blackColor();
    std::optional<Color> background_ = Color::whiteColor();
    size_t maxLength_ = 0;
    ParagraphStyle paragraph_;
    Point scroll_;
    std::weak_ptr<TextDelegate> delegate_;
};

}  // namespace platform
