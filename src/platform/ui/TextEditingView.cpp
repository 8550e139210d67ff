/*
 * Turns key, mouse and input-method events into edits of a TextStorage and draws the result, for
 * one-line, secure and wrapping views alike. A key becomes a selector string that the delegate may
 * take first; performCommand then changes the storage, and an edit that changed the text ends in
 * textChanged, which scrolls, redraws, updates the input method and tells the delegate. Storage
 * offsets are bytes of the real text while layout works on displayString, so offsets cross over
 * through displayIndexFor and indexForDisplayIndex. Drawing, caret placement and hit testing share
 * layoutString, textRect and scroll_ and must keep agreeing on them.
 */
#include "platform/ui/TextEditingView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/SecureTextField.h"
#include "platform/object/ClassBuilder.h"

#include <algorithm>

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"

namespace platform {

HX_CLASS(TextEditingView) {
    // "editing" has no setter because the session belongs to textChanged, which opens it, and
    // endEditing, which closes it.
    c.declare({
        property("stringValue", &TextEditingView::stringValue, &TextEditingView::setStringValue),
        property("placeholderString", &TextEditingView::placeholderString,
                 &TextEditingView::setPlaceholderString),
        property("editable", &TextEditingView::isEditable, &TextEditingView::setEditable).design("Edit", "Edit"),
        property("selectable", &TextEditingView::isSelectable, &TextEditingView::setSelectable),
        property("font", &TextEditingView::font, &TextEditingView::setFont),
        property("textColor", &TextEditingView::textColor, &TextEditingView::setTextColor)
            .design("Foreground", "Foreground"),
        property("backgroundColor", &TextEditingView::backgroundColor, &TextEditingView::setBackgroundColor)
            .design("Background", "Background"),
        property("bordered", &TextEditingView::isBordered, &TextEditingView::setBordered).design("Border", "Border"),
        property("drawsBackground", &TextEditingView::drawsBackground, &TextEditingView::setDrawsBackground)
            .design("DrawBackground", "Draw background"),
        property("maximumLength", &TextEditingView::maximumLength, &TextEditingView::setMaximumLength),
        readonly("editing", &TextEditingView::isEditing),
    });
}

HX_CLASS(TextField) {}

HX_CLASS(SecureTextField) {}

HX_CLASS(TextView) {
    c.declare({
        property("string", &TextView::string, &TextView::setString),
    });
}

namespace {
// Taken off both sides, so a field 100 wide leaves 94 for its text.
// TextField::intrinsicContentSize adds the matching 6 points by itself and has to change along
// with this.
constexpr double kInsetX = 3;
constexpr double kInsetY = 3;
// Three bytes in UTF-8; the index conversions below scale by this length, so another mark needs no
// change there.
const char* kBullet = "\u2022";
const Color kSelectionColor = Color::fromRGB255(179, 215, 255);
const Color kInactiveSelectionColor = Color::fromRGB255(220, 220, 220);
const Color kPlaceholderColor = Color::fromRGB255(160, 160, 160);
const Color kBorderColor = Color::fromRGB255(170, 170, 170);
}  // namespace

TextEditingView::TextEditingView(const Rect& frame, bool multiLine) : Control(frame), multiLine_(multiLine) {}

TextEditingView::~TextEditingView() = default;

void TextEditingView::setStringValue(const std::string& text) {
    willChangeValueForKey("stringValue");
    storage_.setString(text);
    didChangeValueForKey("stringValue");
    // Starting from zero keeps an offset that fitted the old text from carrying over. setString
    // left the caret at the end, so a text too long for a field then shows its tail.
    scroll_ = {};
    scrollCaretToVisible();
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

void TextEditingView::setFont(const Font& f) {
    if (changeProperty("font", font_, f)) invalidateIntrinsicContentSize();
}

void TextEditingView::setSelectedRange(TextRange r) {
    storage_.setSelectedRange(r);
    scrollCaretToVisible();
    setNeedsDisplay(true);
}

// Four characters give four bullets whatever their byte lengths, so layout and screen learn no
// more of a secure text than its character count.
std::string TextEditingView::displayString() const {
    if (!secure_) return storage_.string();
    std::string out;
    size_t n = TextStorage::characterCount(storage_.string());
    for (size_t i = 0; i < n; ++i) out += kBullet;
    return out;
}

// Counts the characters before the byte index and gives each one the bullet's length. If a secure
// text holds a one-byte and a two-byte character, its end at byte 3 becomes display index 2 * 3 =
// 6.
size_t TextEditingView::displayIndexFor(size_t index) const {
    if (!secure_) return index;
    return TextStorage::characterCount(storage_.string().substr(0, index)) * std::char_traits<char>::length(kBullet);
}

// The way back rounds down to a whole bullet: display index 4 gives 4 / 3 = 1 character, and the
// walk returns the byte offset just after the first one.
size_t TextEditingView::indexForDisplayIndex(size_t displayIndex) const {
    if (!secure_) return displayIndex;
    size_t chars = displayIndex / std::char_traits<char>::length(kBullet), i = 0;
    for (size_t n = 0; n < chars; ++n) i = TextStorage::nextBoundary(storage_.string(), i);
    return i;
}

void TextEditingView::setParagraphStyle(const ParagraphStyle& p) {
    if (p == paragraph_) return;
    paragraph_ = p;
    setNeedsDisplay(true);
}

// Styles the text just as it is drawn; caret and hit tests use the same string so that their
// positions match the glyphs. The break mode set through setParagraphStyle is overridden here,
// since wrapping depends on multiLine_ alone.
AttributedString TextEditingView::layoutString() const {
    TextAttributes a;
    a.font = font_;
    a.foreground = isEnabled() ? textColor_ : kPlaceholderColor;
    a.paragraph = paragraph_;
    a.paragraph.lineBreakMode = multiLine_ ? LineBreakMode::kWordWrapping : LineBreakMode::kClipping;
    AttributedString s(displayString(), a);
    if (auto m = storage_.markedRange()) {
        TextRun run;
        run.start = displayIndexFor(m->location);
        // Both ends are converted before subtracting, because the byte length of the marked text
        // differs from that of its bullets in a secure view.
        run.length = displayIndexFor(m->end()) - run.start;
        run.underline = true;
        s.addRun(run);
    }
    return s;
}

Rect TextEditingView::textRect() const {
    Rect b = bounds();
    if (multiLine_) return b.insetBy(kInsetX, kInsetY);
    // One line, centred vertically.
    TextAttributes a;
    a.font = font_;
    double h = AttributedString("", a).lineHeight();
    // A 16 point line in a view 22 high starts 3 points down. In a view lower than the line, max
    // pins the text to the top edge instead of moving it above.
    return Rect(b.x() + kInsetX, b.y() + std::max(0.0, (b.height() - h) / 2), std::max(0.0, b.width() - 2 * kInsetX), h);
}

void TextEditingView::setDrawsBackground(bool on) {
    if (on && !background_) background_ = Color::whiteColor();
    if (changeProperty("drawsBackground", drawsBackground_, on)) setNeedsDisplay(true);
}

// Asks the window each time instead of keeping a flag, so there is nothing to hold in step; a view
// without a window is not focused.
bool TextEditingView::isFocused() const {
    auto w = window();
    return w && w->firstResponder().get() == this;
}

// Paints the background, border, placeholder, selection, text and caret in that order, which puts
// the highlight under the glyphs and the caret over them. The dirty rect is ignored and the whole
// view is painted.
void TextEditingView::drawRect(const Rect&) {
    GraphicsContext& ctx = *GraphicsContext::current();
    Rect b = bounds();
    if (background_ && drawsBackground_) {
        ctx.setFillColor(*background_);
        ctx.fillRect(b);
    }
    if (bordered_) {
        ctx.setStrokeColor(kBorderColor);
        ctx.setLineWidth(1);
        // A stroke is centred on its path, so half a point inwards keeps the 1 point line whole
        // within the bounds.
        ctx.strokeRect(b.insetBy(0.5, 0.5));
    }
    Rect tr = textRect();
    ctx.save();
    // One point wider on both sides, so a caret standing right at the end of a full line still
    // falls inside the clip.
    ctx.clipToRect(tr.insetBy(-1, 0));
    // -1 lays the text out without wrapping. The caret and hit-test methods pass the same value;
    // with another one they would measure lines that differ from those drawn.
    double wrap = multiLine_ ? tr.width() : -1;
    Point origin{tr.x() - scroll_.x, tr.y() - scroll_.y};
    bool focused = isFocused();
    if (storage_.string().empty() && !hasMarkedText()) {
        if (!placeholder_.empty()) {
            TextAttributes pa;
            pa.font = font_;
            pa.foreground = kPlaceholderColor;
            pa.paragraph.lineBreakMode = multiLine_ ? LineBreakMode::kWordWrapping : LineBreakMode::kTruncatingTail;
            AttributedString(placeholder_, pa).drawInRect(ctx, Rect(tr.origin, {tr.width(), b.height()}));
        }
    }
    AttributedString s = layoutString();
    TextRange sel = storage_.selectedRange();
    // An editable view hides its selection when it loses focus, while a read-only one keeps
    // showing it in the inactive colour.
    if (sel.length > 0 && (focused || !editable_)) {
        // Selection highlight line by line between the caret rects of its ends.
        Rect a = s.caretRect(displayIndexFor(sel.location), wrap);
        Rect z = s.caretRect(displayIndexFor(sel.end()), wrap);
        ctx.setFillColor(focused ? kSelectionColor : kInactiveSelectionColor);
        if (a.y() == z.y()) {
            ctx.fillRect(Rect(origin.x + a.x(), origin.y + a.y(), z.x() - a.x(), a.height()));
        } else {
            // Over several lines: the first runs from the start to the right edge, a full-width
            // band covers those between, and the last runs up to the end. With 16 point lines at y
            // 0 and y 16 the band is 16 - 16 = 0 high, so neighbouring lines need no case of their
            // own.
            ctx.fillRect(Rect(origin.x + a.x(), origin.y + a.y(), tr.width() - a.x(), a.height()));
            ctx.fillRect(Rect(origin.x, origin.y + a.maxY(), tr.width(), z.y() - a.maxY()));
            ctx.fillRect(Rect(origin.x, origin.y + z.y(), z.x(), z.height()));
        }
    }
    // The huge height stands for no limit; the clip set above does the cutting.
    if (multiLine_)
        s.drawInRect(ctx, Rect(origin, {tr.width(), 1e6}));
    else
        s.drawAtPoint(ctx, origin);
    if (focused && editable_ && sel.length == 0) {
        Rect c = s.caretRect(displayIndexFor(storage_.caret()), wrap);
        ctx.setFillColor(textColor_);
        ctx.fillRect(Rect(origin.x + c.x(), origin.y + c.y(), 1, c.height()));
    }
    ctx.restore();
}

void TextEditingView::setFrame(const Rect& frame) {
    // textRect reads bounds(), so the old rect has to be taken before View::setFrame changes them.
    const Rect before = textRect();
    View::setFrame(frame);
    // Lines wrap by the width; at the same width a text rect no shorter keeps a visible caret visible,
    // so a long text is not laid out again to place its caret when its view only grows down or moves.
    const Rect after = textRect();
    if (multiLine_ && after.width() == before.width() && after.height() >= before.height()) return;
    scrollCaretToVisible();
}

// Changes scroll_ only as far as needed to show the caret, so a caret already in view leaves the
// text where it is. It does not ask for a redraw; callers do that.
void TextEditingView::scrollCaretToVisible() {
    Rect tr = textRect();
    AttributedString s = layoutString();
    Rect c = s.caretRect(displayIndexFor(storage_.caret()), multiLine_ ? tr.width() : -1);
    if (!multiLine_) {
        // The extra point is the caret's own width: with a text rect 94 wide and the caret at x
        // 120, scroll_.x becomes 120 - 94 + 1 = 27 and the caret is drawn at 93, the last visible
        // point.
        if (c.x() - scroll_.x > tr.width() - 1) scroll_.x = c.x() - tr.width() + 1;
        if (c.x() < scroll_.x) scroll_.x = c.x();
        double textWidth = s.size().width;
        // After a deletion this pulls the text back so that no gap stays at its right: text 100
        // wide, scrolled by 27 in a rect of 94, goes back to 100 - 94 + 1 = 7. The caret stays
        // visible, as it cannot stand beyond the end of the text.
        if (scroll_.x > 0 && textWidth - scroll_.x < tr.width() - 1) scroll_.x = std::max(0.0, textWidth - tr.width() + 1);
    } else {
        // The test for the top comes second and so wins when a line is taller than the view.
        if (c.maxY() - scroll_.y > tr.height()) scroll_.y = c.maxY() - tr.height();
        if (c.y() < scroll_.y) scroll_.y = c.y();
    }
}

Rect TextEditingView::firstRectForCaret() const {
    Rect tr = textRect();
    Rect c = layoutString().caretRect(displayIndexFor(storage_.caret()), multiLine_ ? tr.width() : -1);
    // The same sum as for the caret in drawRect: layout position plus the text rect's origin, less
    // the scrolling. The nullptr below converts it to window coordinates.
    Rect local(tr.x() + c.x() - scroll_.x, tr.y() + c.y() - scroll_.y, 1, c.height());
    return convertRectToView(local, nullptr);
}

// Hands over the caret's new place by starting text input again, so call it after scroll_ is
// settled. Without focus it does nothing, because the input may then belong to another view.
void TextEditingView::updateInputMethod() {
    auto w = window();
    if (!w || !isFocused() || !editable_) return;
    Application::shared().backend().startTextInput(*w, firstRectForCaret());
}

size_t TextEditingView::indexAtPoint(const Point& p) const {
    Rect tr = textRect();
    // Undoes the drawing origin. A one-line view uses y 1, a height within its only line, so a
    // click above or below the glyphs still finds a character by its x.
    Point inText{p.x - tr.x() + scroll_.x, multiLine_ ? p.y - tr.y() + scroll_.y : 1};
    return indexForDisplayIndex(layoutString().indexAtPoint(inText, multiLine_ ? tr.width() : -1));
}

// Editing starts with the first change, not with focus, so the text has already changed when
// textDidBeginEditing runs. The storage must be edited before this call.
void TextEditingView::textChanged() {
    if (!editing_) {
        editing_ = true;
        if (auto d = delegate()) d->textDidBeginEditing(*this);
    }
    scrollCaretToVisible();
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
    updateInputMethod();
    // Told last, when caret, scrolling and input method are in step. A handler may call
    // setStringValue, which does not come back here.
    if (auto d = delegate()) d->textDidChange(*this);
}

void TextEditingView::endEditing(TextMovement movement) {
    if (hasMarkedText()) storage_.unmarkText();
    storage_.breakUndoCoalescing();
    // A visit that changed nothing opened no session, so it sends no end notice; the composition
    // and the undo run above are closed in either case.
    if (!editing_) return;
    // Cleared before the notice so that a session ends once: after Return has ended it with
    // kReturn, a later loss of focus finds nothing left to report.
    editing_ = false;
    if (auto d = delegate()) d->textDidEndEditing(*this, movement);
}

// ---- first responder

bool TextEditingView::becomeFirstResponder() {
    setNeedsDisplay(true);
    // Does not go through updateInputMethod, whose isFocused test would depend on the window
    // having recorded this view already.
    if (auto w = window(); w && editable_) Application::shared().backend().startTextInput(*w, firstRectForCaret());
    return true;
}

bool TextEditingView::resignFirstResponder() {
    // The delegate is asked before anything is torn down; on a refusal the session, the
    // composition and the text input all stay as they were.
    if (editing_) {
        if (auto d = delegate(); d && !d->textShouldEndEditing(*this)) return false;
    }
    endEditing(TextMovement::kOther);
    Application::shared().backend().stopTextInput();
    setNeedsDisplay(true);
    return true;
}

// ---- text input

void TextEditingView::insertText(const std::string& text) {
    if (!editable_ || !isEnabled()) return;
    // Read before the insertion, which clears the marked range.
    bool composing = hasMarkedText();
    if (storage_.insertText(text, maxLength_) || composing) textChanged();
}

void TextEditingView::setMarkedText(const std::string& text, int cursor) {
    if (!editable_ || !isEnabled()) return;
    storage_.setMarkedText(text, cursor);
    // The composition is real text in the storage, so each of its steps counts as a change and
    // reaches the delegate.
    textChanged();
}

void TextEditingView::unmarkText() {
    if (!hasMarkedText()) return;
    storage_.unmarkText();
    setNeedsDisplay(true);
}

// ---- keys and commands

std::string TextEditingView::commandForKeyEvent(const Event& e) {
    // An empty string means that the key is no edit command. Asking here first lets these bindings
    // win over the table below.
    if (const char* edit = editCommandForKey(e); *edit) return edit;
    bool shift = e.hasModifier(kModifierShift), cmd = e.hasModifier(kModifierCommand);
    // With Shift, "moveLeft" becomes "moveLeftAndModifySelection:", otherwise "moveLeft:";
    // performCommand reads the suffix back as extend.
    auto sel = [&](const char* base) { return std::string(base) + (shift ? "AndModifySelection:" : ":"); };
    switch (e.keyCode) {
        case kVK_Return:
        case kVK_ANSI_KeypadEnter: return "insertNewline:";
        case kVK_Tab: return shift ? "insertBacktab:" : "insertTab:";
        case kVK_Escape: return "cancelOperation:";
        case kVK_Delete: return "deleteBackward:";
        case kVK_ForwardDelete: return "deleteForward:";
        case kVK_LeftArrow: return cmd ? sel("moveToBeginningOfLine") : sel("moveLeft");
        case kVK_RightArrow: return cmd ? sel("moveToEndOfLine") : sel("moveRight");
        case kVK_UpArrow: return cmd ? sel("moveToBeginningOfDocument") : sel("moveUp");
        case kVK_DownArrow: return cmd ? sel("moveToEndOfDocument") : sel("moveDown");
        case kVK_Home: return "scrollToBeginningOfDocument:";
        case kVK_End: return "scrollToEndOfDocument:";
        // performCommand below has no case for the page commands, so unless the delegate takes
        // them keyDown passes the event on.
        case kVK_PageUp: return "scrollPageUp:";
        case kVK_PageDown: return "scrollPageDown:";
        default: break;
    }
    if (cmd) {
        switch (e.keyCode) {
            case kVK_ANSI_A: return "selectAll:";
            case kVK_ANSI_C: return "copy:";
            case kVK_ANSI_X: return "cut:";
            case kVK_ANSI_V: return "paste:";
            case kVK_ANSI_Z: return shift ? "redo:" : "undo:";
            default: break;
        }
    }
    return {};
}

void TextEditingView::keyDown(const Event& e) {
    if (!isEnabled()) return Control::keyDown(e);
    // While the input method composes, its keys belong to it.
    if (hasMarkedText()) return;
    std::string command = commandForKeyEvent(e);
    if (command.empty()) {
        // Typed characters arrive through insertText; keys with Command go on to the menus.
        if (e.hasModifier(kModifierCommand) || e.hasModifier(kModifierControl)) View::keyDown(e);
        return;
    }
    // A command that neither the delegate nor performCommand takes, such as cancelOperation:, goes
    // to View::keyDown instead of being swallowed.
    if (!doCommandBySelector(command)) View::keyDown(e);
}

bool TextEditingView::doCommandBySelector(const std::string& selector) {
    if (auto d = delegate(); d && d->doCommandBySelector(*this, selector)) return true;
    return performCommand(selector);
}

// Moves, selecting and copying come before the editable_ test, as a read-only view allows them;
// what follows it edits. True means the command was recognised, not that something changed:
// Backspace at the start of the text still answers true, so the key goes no further.
bool TextEditingView::performCommand(const std::string& c) {
    auto ends = [&](const std::string& suffix) { return c.size() >= suffix.size() && c.compare(c.size() - suffix.size(), suffix.size(), suffix) == 0; };
    bool extend = ends("AndModifySelection:");
    // Common tail of the commands that move the caret. The text stays the same, so textChanged and
    // its notices are left out.
    auto moved = [&] {
        if (extend) offerSelection();
        scrollCaretToVisible();
        updateInputMethod();
        setNeedsDisplay(true);
        return true;
    };
    auto starts = [&](const char* p) { return c.rfind(p, 0) == 0; };
    // A prefix test catches both forms of a move, with and without the selection suffix; extend
    // tells them apart.
    if (starts("moveLeft")) return storage_.moveLeft(extend), moved();
    if (starts("moveRight")) return storage_.moveRight(extend), moved();
    if (starts("moveToBeginningOfLine") || starts("moveToBeginningOfDocument") || c == "scrollToBeginningOfDocument:")
        return storage_.moveToBeginning(extend), moved();
    if (starts("moveToEndOfLine") || starts("moveToEndOfDocument") || c == "scrollToEndOfDocument:")
        return storage_.moveToEnd(extend), moved();
    if (starts("moveUp") || starts("moveDown")) {
        bool up = starts("moveUp");
        if (!multiLine_) {
            // One line: up goes to the start, down to the end.
            up ? storage_.moveToBeginning(extend) : storage_.moveToEnd(extend);
            return moved();
        }
        Rect tr = textRect();
        AttributedString s = layoutString();
        Rect caret = s.caretRect(displayIndexFor(storage_.caret()), tr.width());
        // Aims at the middle of the neighbouring line: from a 16 point caret at y 16, up gives 16
        // - 8 = 8 and down gives 32 + 8 = 40. From the first line up gives -8, which goes to the
        // start of the text.
        double y = up ? caret.y() - caret.height() / 2 : caret.maxY() + caret.height() / 2;
        if (y < 0) storage_.moveToBeginning(extend);
        else storage_.moveTo(indexForDisplayIndex(s.indexAtPoint({caret.x(), y}, tr.width())), extend);
        return moved();
    }
    // moved offers the selection only for the extending forms, so it is offered here.
    if (c == "selectAll:") return storage_.selectAll(), offerSelection(), moved();
    if (c == "copy:" || c == "cut:") {
        // A secure view neither copies nor deletes on a cut, yet the command counts as handled.
        if (secure_ || !storage_.hasSelection()) return true;
        Pasteboard::general().clearContents();
        Pasteboard::general().setString(storage_.selectedText());
        // The text is on the pasteboard before it is deleted. In a read-only view a cut ends as a
        // copy.
        if (c == "cut:" && editable_ && storage_.deleteSelection()) textChanged();
        return true;
    }
    // In a read-only view Return, Tab and the other editing commands answer false, and keyDown
    // passes them on.
    if (!editable_) return false;
    if (c == "paste:") {
        // Text only: an image on the clipboard pastes nothing.
        if (auto text = Pasteboard::general().stringForType(kPasteboardTypeString)) paste(std::move(*text));
        return true;
    }
    if (c == "undo:" || c == "redo:") {
        // Undo and redo count as edits, with the same notices as typing; an empty history sends
        // none.
        if (c == "undo:" ? storage_.undo() : storage_.redo()) textChanged();
        return true;
    }
    if (c == "deleteBackward:") {
        if (storage_.deleteBackward()) textChanged();
        return true;
    }
    if (c == "deleteForward:") {
        if (storage_.deleteForward()) textChanged();
        return true;
    }
    if (c == "insertNewline:") {
        if (multiLine_) {
            if (storage_.insertText("\n", maxLength_)) textChanged();
            return true;
        }
        // A field: editing ends, the action goes out, and the text is selected for the next entry.
        endEditing(TextMovement::kReturn);
        sendAction();
        // Selected after the action has run, so a text that the action puts in is the one
        // selected.
        storage_.selectAll();
        setNeedsDisplay(true);
        return true;
    }
    if (c == "insertTab:" || c == "insertBacktab:") {
        if (multiLine_ && c == "insertTab:") {
            if (storage_.insertText("\t", maxLength_)) textChanged();
            return true;
        }
        // Ended here to report the right movement; resignFirstResponder then finds no open session
        // and sends no second notice. Shift-Tab also leaves a multi-line view, where Tab inserts a
        // character.
        endEditing(c == "insertTab:" ? TextMovement::kTab : TextMovement::kBacktab);
        if (auto w = window()) c == "insertTab:" ? w->selectNextKeyView() : w->selectPreviousKeyView();
        return true;
    }
    return false;
}

void TextEditingView::paste(std::string text) {
    // Cut to what the view takes before anything else looks at it: a paste of megabytes neither lands
    // whole nor lays out for seconds.
    text = cutForPaste(std::move(text), maxLength_ > 0 ? maxLength_ : multiLine_ ? kTextPasteLimit : kFieldPasteLimit);
    // One space for each break character, so a carriage return with a line feed becomes two
    // spaces.
    if (!multiLine_) std::replace_if(text.begin(), text.end(), [](char ch) { return ch == '\n' || ch == '\r'; }, ' ');
    // Closing the typing run before and after makes the paste an undo step of its own, apart from
    // the letters typed around it.
    storage_.breakUndoCoalescing();
    // The storage cuts once more, since the text already there uses up part of the maximum: with 7
    // of 10 characters held and nothing selected, 3 go in.
    if (storage_.insertText(text, maxLength_)) textChanged();
    storage_.breakUndoCoalescing();
}

// Stops after limit characters, so the walk does not grow with the size of the clipboard, and it
// cuts between characters, never inside one. A limit of 0 keeps nothing.
std::string TextEditingView::cutForPaste(std::string text, size_t limit) {
    size_t cut = 0;
    for (size_t n = 0; n < limit && cut < text.size(); ++n) cut = TextStorage::nextBoundary(text, cut);
    text.resize(cut);
    return text;
}

// An empty selection leaves the earlier offer in place, so a plain click does not wipe it.
void TextEditingView::offerSelection() {
    // The selected text is the primary selection, as other programs on X offer theirs.
    if (secure_ || !storage_.hasSelection()) return;
    Pasteboard::selection().setString(storage_.selectedText());
}

// ---- mouse

void TextEditingView::mouseDown(const Event& e) {
    if (!selectable_ || !isEnabled()) return View::mouseDown(e);
    Point p = convertPointFromView(e.locationInWindow, nullptr);
    // Has to end before the caret moves: while a marked range exists, the storage inserts there
    // and not at the caret.
    if (hasMarkedText()) storage_.unmarkText();
    if (e.clickCount >= 3) {
        storage_.selectAll();
    } else if (e.clickCount == 2) {
        // A word: the run of non-blank characters around the click.
        const std::string& t = storage_.string();
        // Both ends start at the click and move outwards. In "one two" a click at 5 gives a = 4
        // and z = 7, so "two" is selected; a click at 3, just behind "one", selects "one".
        size_t i = indexAtPoint(p), a = i, z = i;
        // Looking at one byte is enough, as UTF-8 never uses these values inside a longer
        // character.
        auto blank = [&](size_t k) { return t[k] == ' ' || t[k] == '\t' || t[k] == '\n'; };
        while (a > 0 && !blank(TextStorage::previousBoundary(t, a))) a = TextStorage::previousBoundary(t, a);
        while (z < t.size() && !blank(z)) z = TextStorage::nextBoundary(t, z);
        storage_.setSelectedRange({a, z - a});
    } else {
        storage_.moveTo(indexAtPoint(p), e.hasModifier(kModifierShift));
    }
    updateInputMethod();
    setNeedsDisplay(true);
}

void TextEditingView::mouseDragged(const Event& e) {
    if (!selectable_) return View::mouseDragged(e);
    // Extends from the anchor that mouseDown set; only the caret end follows the pointer.
    storage_.moveTo(indexAtPoint(convertPointFromView(e.locationInWindow, nullptr)), true);
    scrollCaretToVisible();
    setNeedsDisplay(true);
}

void TextEditingView::mouseUp(const Event& e) {
    // Offered once on release, not at each step of a drag; double and triple clicks are offered
    // here too.
    if (selectable_ && isEnabled()) offerSelection();
    Control::mouseUp(e);
}

// The middle button pastes the primary selection where it is pressed.
void TextEditingView::otherMouseDown(const Event& e) {
    if (e.buttonNumber != 2 || !editable_ || !isEnabled()) return Control::otherMouseDown(e);
    // Focus comes first because updateInputMethod, called after the paste, does nothing in a view
    // without it.
    if (auto w = window(); w && !isFocused()) w->makeFirstResponder(sharedResponder());
    if (hasMarkedText()) storage_.unmarkText();
    // Moving without extending drops any selection here, so the paste goes in at the click and
    // replaces nothing.
    storage_.moveTo(indexAtPoint(convertPointFromView(e.locationInWindow, nullptr)), false);
    if (auto text = Pasteboard::selection().stringForType(kPasteboardTypeString)) paste(std::move(*text));
    // Needed besides textChanged, which does not run when there was nothing to paste; the caret
    // has moved all the same.
    scrollCaretToVisible();
    updateInputMethod();
    setNeedsDisplay(true);
}

void TextEditingView::resetCursorRects() {
    if (selectable_) addCursorRect(bounds(), Cursor::kIBeam);
}

}  // namespace platform
