/*
 * Keeps the text as a list of paragraphs over one storage and styles, measures and draws them on
 * demand. An edit copies the old text, changes the storage, then goes through afterEdit, which
 * compares the two, replaces the touched paragraphs, resizes the view and scrolls to the caret.
 * Styled text and height are cached per paragraph, and their summed tops must be marked stale
 * whenever a height or the list changes. The gutter reads the same tops, so its numbers line up
 * with the text. The container owns both views, which refer to each other weakly.
 */
#include "controls/XDevEditView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextEditingView.h"
#include "platform/ui/Window.h"

namespace controls {

using platform::AttributedString;
using platform::Color;
using platform::Event;
using platform::Point;
using platform::Rect;
using platform::TextRange;

HX_CLASS(XDevTextView) {}
HX_CLASS(XDevRulerView) {}
HX_CLASS(XDevEditView) {}

namespace {

// Height limit for measuring wrapped text, large enough that the box does not cut the result
// short.
constexpr double kHuge = 1e9;

}  // namespace

// ---- text view

XDevTextView::XDevTextView() { setString(""); }

void XDevTextView::setString(const std::string& text) {
    storage_.setString(platform::isValidUtf8(text) ? text : platform::serverText(text));
    paras_.clear();
    // Split from the stored string, not from the argument: a repaired text can differ in length,
    // and paragraph offsets must fit what is stored.
    splitInto(paras_, 0, storage_.string().size());
    topsStale_ = true;
    relayoutFrame();
    setNeedsDisplay(true);
}

void XDevTextView::setSelectedRange(TextRange r) {
    storage_.setSelectedRange(r);
    setNeedsDisplay(true);
    if (auto ruler = ruler_.lock()) ruler->setNeedsDisplay(true);
}

// The paragraph ranges stay, since the text is unchanged; heights go too, because new fonts in the
// runs can change them.
void XDevTextView::restyleAll() {
    for (auto& p : paras_) {
        p.text.reset();
        p.height = 0;
    }
    topsStale_ = true;
    relayoutFrame();
    setNeedsDisplay(true);
}

// Appends the paragraphs of bytes from to to, each including its line break. "ab\ncd" gives {0, 3}
// and {3, 2}; "ab\n" gives {0, 3} and the empty {3, 0}. A region that ends in a line break before
// the text's end gets no such empty paragraph, as the next one already starts there.
void XDevTextView::splitInto(std::vector<Paragraph>& out, size_t from, size_t to) const {
    const std::string& s = storage_.string();
    out.reserve(out.size() + static_cast<size_t>(std::count(s.begin() + static_cast<ptrdiff_t>(from),
                                                            s.begin() + static_cast<ptrdiff_t>(to), '\n')) + 1);
    size_t start = from;
    while (start < to) {
        const void* at = std::memchr(s.data() + start, '\n', to - start);
        if (!at) break;
        const size_t i = static_cast<size_t>(static_cast<const char*>(at) - s.data());
        out.push_back({start, i + 1 - start, 0, std::nullopt});
        start = i + 1;
    }
    // The text's last paragraph, empty after a final line break, always exists.
    if (start < to || to == s.size()) out.push_back({start, to - start, 0, std::nullopt});
}

// Finds the first paragraph that starts after the byte and steps back one. With starts 0 and 3,
// byte 2 gives 0 and byte 3 gives 1; an offset at or past the text's end gives the last paragraph.
size_t XDevTextView::paragraphAt(size_t byte) const {
    auto it = std::upper_bound(paras_.begin(), paras_.end(), byte,
                               [](size_t b, const Paragraph& p) { return b < p.start; });
    return it == paras_.begin() ? 0 : static_cast<size_t>(it - paras_.begin()) - 1;
}

// Runs when the storage already holds the new text but paras_ still describes the old one.
// Inserting X into "ab\ncd\nef" to get "ab\ncXd\nef" leaves a prefix of 4 and a suffix of 4, so
// only paragraph 1 (bytes 3 to 6) is split again, now as 3 to 7, and the start of paragraph 2
// moves from 6 to 7.
void XDevTextView::textChangedFrom(const std::string& before) {
    const std::string& after = storage_.string();
    if (before == after) return;
    size_t prefix = 0;
    const size_t common = std::min(before.size(), after.size());
    while (prefix < common && before[prefix] == after[prefix]) ++prefix;
    size_t suffix = 0;
    // The suffix may not overlap the prefix. From "aa" to "aaa" the prefix takes both old bytes,
    // so the suffix has to stay 0; otherwise the changed region would end before it begins.
    while (suffix < common - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    // The old paragraphs the change touched, widened to whole paragraphs.
    const size_t a = paragraphAt(prefix);
    // Looked up in the old text, so a deleted line break pulls in the paragraph after it: "ab\ncd"
    // to "abcd" has prefix 2 and suffix 2, which gives a = 0 and b = 1, and the two become one.
    size_t b = std::max(a, paragraphAt(before.size() - suffix));
    // A region reaching the text's end takes the empty last paragraph with it: the split makes it again.
    if (paras_[b].start + paras_[b].length >= before.size()) b = paras_.size() - 1;
    const size_t regionStart = paras_[a].start;
    const size_t oldEnd = paras_[b].start + paras_[b].length;
    const ptrdiff_t delta = static_cast<ptrdiff_t>(after.size()) - static_cast<ptrdiff_t>(before.size());
    const size_t newEnd = static_cast<size_t>(static_cast<ptrdiff_t>(oldEnd) + delta);
    std::vector<Paragraph> fresh;
    splitInto(fresh, regionStart, newEnd);
    // Paragraphs behind the region keep their styled text and height and just move by delta. This
    // comes before the erase, while b still indexes the old list.
    for (size_t i = b + 1; i < paras_.size(); ++i)
        paras_[i].start = static_cast<size_t>(static_cast<ptrdiff_t>(paras_[i].start) + delta);
    paras_.erase(paras_.begin() + static_cast<ptrdiff_t>(a), paras_.begin() + static_cast<ptrdiff_t>(b) + 1);
    paras_.insert(paras_.begin() + static_cast<ptrdiff_t>(a), fresh.begin(), fresh.end());
    topsStale_ = true;
}

// Builds the styled text on first use and keeps it in the paragraph. The reference points into
// paras_, so it must not be held across an edit or a restyle.
const AttributedString& XDevTextView::styled(size_t i) {
    Paragraph& p = paras_[i];
    if (!p.text) {
        const std::string& s = storage_.string();
        // Line break bytes are left out of the styled text: "ab\r\n" has length 4 but shows 2.
        // Offsets into styled text therefore stop short of the paragraph's length.
        size_t shown = p.length;
        while (shown > 0 && (s[p.start + shown - 1] == '\n' || s[p.start + shown - 1] == '\r')) --shown;
        platform::TextAttributes attrs;
        attrs.font = fonts_.defaultFont;
        attrs.foreground = textColor_;
        attrs.paragraph.lineBreakMode = platform::LineBreakMode::kCharWrapping;
        AttributedString text(s.substr(p.start, shown), attrs);
        if (shown > 0)
            for (platform::TextRun run :
                 syntax_.styleRange(s, p.start, p.start + shown, fonts_, textColor_)) {
                // Runs come in offsets of the whole text and are made relative to the paragraph
                // and cut at its shown end. For a paragraph at 10 showing 5 bytes, a run at 12 of
                // length 20 becomes start 2, length 3.
                if (run.start < p.start || run.start >= p.start + shown) continue;
                run.start -= p.start;
                run.length = std::min(run.length, shown - run.start);
                text.addRun(run);
            }
        p.text = std::move(text);
    }
    return *p.text;
}

// At least 1, so wrapping has a positive width even before the view has a size.
double XDevTextView::layoutWidth() const { return std::max(1.0, bounds().width() - 2 * kInset); }

// Measures a paragraph once per width and keeps the result; 0 means not measured yet.
double XDevTextView::heightOf(size_t i) {
    Paragraph& p = paras_[i];
    if (p.height <= 0) {
        const AttributedString& text = styled(i);
        if (text.empty()) {
            p.height = text.lineHeight();
        } else {
            // A line that fits is measured unwrapped: that layout is the one its drawing uses, so it is
            // laid out once. Only a line wider than the view is laid out again at the view's width.
            const platform::Size natural = text.size();
            const double h = natural.width <= layoutWidth() ? natural.height
                                                             : text.boundingRect({layoutWidth(), kHuge}).height();
            p.height = std::max(text.lineHeight(), h);
        }
        // Until now the tops counted this paragraph as one line, so the ones below it may have
        // moved.
        topsStale_ = true;
    }
    return p.height;
}

// Returns a prefix sum, rebuilding the sums first if they are stale; the const_casts are there
// because this cache is filled from a const method. With heights 20 and not yet measured, and a
// plain line of 16, the tops are 4, 24 and 40: one entry more than there are paragraphs, the last
// being the bottom of the text.
double XDevTextView::paragraphTop(size_t i) const {
    if (topsStale_) {
        auto& tops = const_cast<std::vector<double>&>(tops_);
        tops.assign(paras_.size() + 1, kInset);
        // Paragraphs not laid out yet count one line.
        platform::TextAttributes plain;
        plain.font = fonts_.defaultFont;
        const double line = AttributedString("X", plain).lineHeight();
        for (size_t k = 0; k < paras_.size(); ++k)
            tops[k + 1] = tops[k] + (paras_[k].height > 0 ? paras_[k].height : line);
        const_cast<bool&>(topsStale_) = false;
    }
    return tops_[std::min(i, tops_.size() - 1)];
}

// A difference of tops rather than the stored height, so an unmeasured paragraph reports the
// one-line estimate instead of 0.
double XDevTextView::paragraphHeight(size_t i) const { return paragraphTop(i + 1) - paragraphTop(i); }

std::optional<Color> XDevTextView::colorAt(size_t byte) {
    const size_t i = paragraphAt(byte);
    std::optional<Color> color = styled(i).attributes().foreground;
    // Later runs override earlier ones, so the search goes on after a match. A byte in the line
    // break lies in no run and gets the base colour.
    for (const auto& run : styled(i).runs())
        if (byte - paras_[i].start >= run.start && byte - paras_[i].start < run.start + run.length && run.foreground)
            color = run.foreground;
    return color;
}

// Fits the view's height to the text, but at least to the visible area, so a short text still
// fills the scroll view. It calls the base setFrame because the width stays the same and no height
// has to be dropped.
void XDevTextView::relayoutFrame() {
    const double total = paragraphTop(paras_.size()) + kInset;
    double height = total;
    if (auto scroll = enclosingScrollView()) height = std::max(height, scroll->contentSize().height);
    if (std::abs(frame().height() - height) > 0.5) platform::View::setFrame(Rect(frame().origin, {frame().width(), height}));
}

void XDevTextView::setFrame(const Rect& f) {
    // Compared before the base call, after which frame() would already give the new width.
    const bool widthChanged = std::abs(f.width() - frame().width()) > 0.5;
    platform::View::setFrame(f);
    if (widthChanged) {
        // A new width changes the wrapping but not the styling, so the styled text is kept. The
        // paragraphs are measured again when they are next drawn.
        for (auto& p : paras_) p.height = 0;
        topsStale_ = true;
    }
}

// ---- editing

void XDevTextView::afterEdit(const std::string& before) {
    // The paragraph list must be brought up to date first: both the frame height and the caret
    // position are worked out from it.
    textChangedFrom(before);
    relayoutFrame();
    scrollCaretToVisible();
    setNeedsDisplay(true);
    if (auto ruler = ruler_.lock()) ruler->setNeedsDisplay(true);
}

void XDevTextView::insertText(const std::string& text) {
    // A copy, because the storage is about to change and afterEdit finds the edit by comparing the
    // old text with the new.
    const std::string before = storage_.string();
    // Pasted or typed bytes that are not UTF-8 are repaired rather than refused.
    storage_.insertText(platform::isValidUtf8(text) ? text : platform::serverText(text));
    afterEdit(before);
}

void XDevTextView::setMarkedText(const std::string& text, int cursor) {
    const std::string before = storage_.string();
    storage_.setMarkedText(text, cursor);
    afterEdit(before);
}

void XDevTextView::unmarkText() {
    storage_.unmarkText();
    setNeedsDisplay(true);
}

Rect XDevTextView::firstRectForCaret() const {
    // styled() may have to build the paragraph's text, which a const method cannot do directly.
    auto* self = const_cast<XDevTextView*>(this);
    const size_t i = paragraphAt(storage_.caret());
    // The caret rectangle is relative to its paragraph; the inset and the paragraph's top turn it
    // into view coordinates.
    Rect r = self->styled(i).caretRect(storage_.caret() - paras_[i].start, layoutWidth());
    r.origin.x += kInset;
    r.origin.y += paragraphTop(i);
    return r;
}

size_t XDevTextView::indexAtPoint(const Point& p) {
    size_t i = 0;
    // Called for its side effect: it rebuilds tops_, which the search below reads directly.
    paragraphTop(0);
    // The final entry, the bottom of the text, is left out, so a point below the text falls in the
    // last paragraph. With tops 4, 24 and 40, y = 30 gives paragraph 1, and y = 2 gives paragraph
    // 0.
    auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, p.y);
    if (it != tops_.begin()) i = std::min(static_cast<size_t>(it - tops_.begin()) - 1, paras_.size() - 1);
    const AttributedString& text = styled(i);
    const size_t at = text.indexAtPoint({p.x - kInset, p.y - paragraphTop(i)}, layoutWidth());
    return paras_[i].start + std::min(at, text.length());
}

// Returns whether the selector is handled. Movement selectors are matched by their beginning, so
// "moveLeft:" and "moveLeftAndModifySelection:" share a branch and differ in extend.
bool XDevTextView::performCommand(const std::string& selector) {
    const bool extend = selector.find("AndModifySelection") != std::string::npos;
    const std::string before = storage_.string();
    // Aims at a point half a line beyond the caret's rectangle and takes the text position there,
    // which also works between the wrapped lines of one paragraph. For a caret at y = 24 of height
    // 16, down aims at 48 and up at 16.
    auto verticalMove = [&](double dy) {
        const Rect caret = firstRectForCaret();
        const double line = caret.height() > 0 ? caret.height() : styled(0).lineHeight();
        storage_.moveTo(indexAtPoint({caret.x(), caret.y() + (dy > 0 ? caret.height() + line / 2 : -line / 2)}),
                        extend);
    };
    // The line commands below work on this whole paragraph, even where it wraps to several lines.
    const size_t para = paragraphAt(storage_.caret());
    if (selector.rfind("moveLeft", 0) == 0) storage_.moveLeft(extend);
    else if (selector.rfind("moveRight", 0) == 0) storage_.moveRight(extend);
    else if (selector.rfind("moveUp", 0) == 0) verticalMove(-1);
    else if (selector.rfind("moveDown", 0) == 0) verticalMove(1);
    else if (selector.rfind("moveToBeginningOfLine", 0) == 0) storage_.moveTo(paras_[para].start, extend);
    else if (selector.rfind("moveToEndOfLine", 0) == 0)
        storage_.moveTo(paras_[para].start + styled(para).length(), extend);
    else if (selector.rfind("moveToBeginningOfDocument", 0) == 0 || selector == "scrollToBeginningOfDocument:")
        storage_.moveToBeginning(extend);
    else if (selector.rfind("moveToEndOfDocument", 0) == 0 || selector == "scrollToEndOfDocument:")
        storage_.moveToEnd(extend);
    else if (selector == "deleteBackward:") storage_.deleteBackward();
    else if (selector == "deleteForward:") storage_.deleteForward();
    else if (selector == "insertNewline:") storage_.insertText("\n");
    else if (selector == "insertTab:") storage_.insertText("\t");
    else if (selector == "selectAll:") storage_.selectAll();
    else if (selector == "copy:" || selector == "cut:") {
        // Without a selection the pasteboard keeps what it had.
        if (!storage_.hasSelection()) return true;
        platform::Pasteboard::general().setString(storage_.selectedText());
        if (selector == "cut:") storage_.deleteSelection();
    } else if (selector == "paste:") {
        // Bounded as a text view's paste: a paste of megabytes neither lands whole nor lays out for
        // seconds.
        if (auto text = platform::Pasteboard::general().stringForType()) {
            // insertText has already run afterEdit, so this returns at once. Comparing with the
            // old copy a second time would apply old offsets to a paragraph list that is already
            // updated.
            insertText(platform::TextEditingView::cutForPaste(std::move(*text), platform::TextEditingView::kTextPasteLimit));
            return true;
        }
    } else if (selector == "undo:" || selector == "redo:") {
        return true;  // the editor keeps no undo
    } else {
        return false;
    }
    // After a pure caret move the texts are equal and no paragraph is touched, but the caret is
    // still scrolled into view and repainted.
    afterEdit(before);
    return true;
}

bool XDevTextView::becomeFirstResponder() {
    // The caret is drawn only while this view has the focus, so gaining it needs a repaint.
    setNeedsDisplay(true);
    return true;
}

void XDevTextView::keyDown(const Event& e) {
    // While text is being composed, keys trigger no editing command here.
    if (hasMarkedText()) return;
    const bool cmd = e.hasModifier(platform::kModifierCommand);
    if (cmd && e.keyCode == platform::kVK_ANSI_Z) return;  // no undo
    const std::string command = platform::TextEditingView::commandForKeyEvent(e);
    if (command.empty()) {
        // Unmapped shortcuts go on to the base class; other unmapped keys end here, as text comes
        // in through insertText.
        if (cmd || e.hasModifier(platform::kModifierControl)) platform::View::keyDown(e);
        return;
    }
    performCommand(command);
}

void XDevTextView::mouseDown(const Event& e) {
    if (auto w = window()) w->makeFirstResponder(std::static_pointer_cast<XDevTextView>(shared_from_this()));
    storage_.moveTo(indexAtPoint(convertPointFromView(e.locationInWindow, nullptr)),
                    e.hasModifier(platform::kModifierShift));
    setNeedsDisplay(true);
    if (auto ruler = ruler_.lock()) ruler->setNeedsDisplay(true);
}

void XDevTextView::mouseDragged(const Event& e) {
    // Extends the selection from where the press put it.
    storage_.moveTo(indexAtPoint(convertPointFromView(e.locationInWindow, nullptr)), true);
    setNeedsDisplay(true);
}

void XDevTextView::scrollCaretToVisible() {
    Rect caret = firstRectForCaret();
    // A caret rectangle may have no width; one point keeps the area to scroll to from being empty.
    caret.size.width = std::max(caret.width(), 1.0);
    scrollRectToVisible(caret);
}

void XDevTextView::drawRect(const Rect& dirty) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || paras_.empty()) return;
    ctx->setFillColor(Color::whiteColor());
    ctx->fillRect(dirty);
    // Lay out the visible paragraphs exactly; their heights move what follows, so settle first.
    for (int pass = 0; pass < 3; ++pass) {
        bool changed = false;
        paragraphTop(0);
        auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, dirty.y());
        size_t i = it == tops_.begin() ? 0 : std::min(static_cast<size_t>(it - tops_.begin()) - 1, paras_.size() - 1);
        // Walked with the heights as they are laid out: the tops are summed again once, after the pass.
        for (double y = tops_[i]; i < paras_.size() && y < dirty.y() + dirty.height(); ++i) {
            if (paras_[i].height <= 0) {
                heightOf(i);
                changed = true;
            }
            y += paras_[i].height;
        }
        if (!changed) break;
    }
    // Also rebuilds the tops if the last pass left them stale; the search below reads tops_
    // directly and depends on that.
    relayoutFrame();
    const TextRange sel = storage_.selectedRange();
    const size_t caretPara = caretParagraph();
    auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, dirty.y());
    size_t first = it == tops_.begin() ? 0 : std::min(static_cast<size_t>(it - tops_.begin()) - 1, paras_.size() - 1);
    for (size_t i = first; i < paras_.size() && paragraphTop(i) < dirty.y() + dirty.height(); ++i) {
        const double top = paragraphTop(i), h = paragraphHeight(i);
        const AttributedString& text = styled(i);
        // Band, selection and text are painted in this order, so the text ends up on top.
        if (i == caretPara) {
            // The caret paragraph's band, across every line it wraps to.
            ctx->setFillColor(Color(0, 0, 1, 0.05));
            ctx->fillRect(Rect(0, top, bounds().width(), h));
        }
        const size_t ps = paras_[i].start, pe = ps + paras_[i].length;
        if (sel.length > 0 && sel.location < pe && sel.end() > ps) {
            // Cuts the selection to this paragraph's shown bytes. For "abc\n" at 10 and a
            // selection from 11 to 20, from is 1 and to is min(20, 13) - 10 = 3.
            const size_t from = std::max(sel.location, ps) - ps, to = std::min(sel.end(), ps + text.length()) - ps;
            const Rect a = text.caretRect(from, layoutWidth()), b = text.caretRect(to, layoutWidth());
            ctx->setFillColor(Color(0.7, 0.8, 1.0, 0.8));
            // On one line the bar is at least 2 wide, so a selected line break or empty paragraph
            // still shows. Across wrapped lines a single block of full width covers the first to
            // the last of them.
            if (a.y() == b.y())
                ctx->fillRect(Rect(kInset + a.x(), top + a.y(), std::max(b.x() - a.x(), 2.0), a.height()));
            else
                ctx->fillRect(Rect(kInset, top + a.y(), layoutWidth(), b.y() + b.height() - a.y()));
        }
        text.drawInRect(*ctx, Rect(kInset, top, layoutWidth(), h));
    }
    auto w = window();
    // The caret shows only with an empty selection and while this view has the focus.
    if (sel.length == 0 && w && w->firstResponder().get() == this) {
        const Rect caret = firstRectForCaret();
        ctx->setFillColor(Color::blackColor());
        ctx->fillRect(Rect(caret.x(), caret.y(), 1, caret.height()));
    }
}

// ---- gutter

void XDevRulerView::drawRect(const Rect&) {
    // The whole gutter is repainted whatever part is dirty, since the caret band can move anywhere
    // in it.
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    ctx->setFillColor(Color(0.925, 0.925, 0.925));
    ctx->fillRect(b);
    ctx->setStrokeColor(Color(0.8, 0.8, 0.8));
    // Half a point in from the edge, so a line one point wide stays inside the gutter.
    ctx->strokeLine({b.x() + b.width() - 0.5, b.y()}, {b.x() + b.width() - 0.5, b.y() + b.height()});
    auto text = textView_.lock();
    if (!text || text->paragraphCount() == 0) return;
    auto scroll = text->enclosingScrollView();
    // Paragraph tops are in the text view's coordinates; subtracting the visible top gives the
    // place in the gutter. A paragraph at 204 in a text scrolled by 200 is numbered at 4.
    const Rect v = scroll ? scroll->documentVisibleRect() : text->bounds();
    const size_t caret = text->caretParagraph();
    const double caretTop = text->paragraphTop(caret) - v.y();
    ctx->setFillColor(Color(1.0, 0.5, 0.0));
    ctx->fillRect(Rect(0, caretTop, kThickness, text->paragraphHeight(caret)));
    platform::TextAttributes attrs;
    attrs.font = platform::Font::fontWithName("Courier", 14);
    attrs.paragraph.alignment = platform::TextAlignment::kRight;
    for (size_t i = text->paragraphAt(0); i < text->paragraphCount(); ++i) {
        const double y = text->paragraphTop(i) - v.y();
        if (y + text->paragraphHeight(i) < b.y()) continue;
        // Tops grow with the index, so nothing further down can be visible.
        if (y > b.y() + b.height()) break;
        attrs.foreground = i == caret ? Color::whiteColor() : Color(0.5, 0.5, 0.5);
        // Numbers count from 1. The box starts at the paragraph's top and is 16 high, so a wrapped
        // paragraph has its number beside its first line.
        AttributedString(std::to_string(i + 1), attrs).drawInRect(*ctx, Rect(b.x() + 2, y, b.width() - 4, 16));
    }
}

// ---- container

std::shared_ptr<XDevEditView> XDevEditView::create() { return initWithFormulaKey(false, false, true); }

// Builds before the view gets a frame; otherwise setFrame would build the plain editor first and
// these flags would have no effect.
std::shared_ptr<XDevEditView> XDevEditView::initWithFormulaKey(bool formulaKeys, bool zsqlKeys, bool lineNumbers) {
    auto view = std::make_shared<XDevEditView>();
    view->build(formulaKeys, zsqlKeys, lineNumbers);
    return view;
}

void XDevEditView::build(bool formulaKeys, bool zsqlKeys, bool lineNumbers) {
    // The first build decides the options; later calls leave the editor as it is.
    if (textView_) return;
    textView_ = std::make_shared<XDevTextView>();
    scrollView_ = std::make_shared<platform::ScrollView>();
    scrollView_->setHasVerticalScroller(true);
    scrollView_->setHasHorizontalScroller(false);
    scrollView_->setDocumentView(textView_);
    if (lineNumbers) {
        ruler_ = std::make_shared<XDevRulerView>();
        ruler_->setFrame({0, 0, XDevRulerView::kThickness, 0});
        // Text view and gutter need each other for repainting and positions. Both links are weak,
        // so they form no ownership cycle.
        ruler_->setTextView(textView_);
        textView_->setRuler(ruler_);
        scrollView_->setVerticalRulerView(ruler_);
        scrollView_->setHasVerticalRuler(true);
        scrollView_->setRulersVisible(true);
    }
    addSubview(scrollView_);
    if (formulaKeys) textView_->syntax().addFormulaKeyWords();
    if (zsqlKeys) textView_->syntax().addZSQLKeyWords();
    // Has to follow the keyword calls, because text styled earlier would keep its old colours.
    textView_->restyleAll();
    // If the frame came first, the new children are laid out now. scrollView_ is already set, so
    // setFrame does not build again.
    if (!bounds().isEmpty()) setFrame(frame());
}

void XDevEditView::setString(const std::string& text) {
    // Lets text be set before the view has a frame; on a built editor this does nothing.
    build(false, false, true);
    textView_->setString(text);
}

std::string XDevEditView::getString() const { return textView_ ? textView_->string() : std::string(); }

void XDevEditView::insertText(const std::string& text) {
    build(false, false, true);
    textView_->insertText(text);
}

bool XDevEditView::becomeFirstResponder() {
    // The container passes the focus on to the text view, which does the editing.
    if (auto w = window(); w && textView_) return w->makeFirstResponder(textView_);
    return true;
}

void XDevEditView::setFrame(const Rect& f) {
    platform::View::setFrame(f);
    if (!scrollView_) {
        build(false, false, true);
        return;  // build laid the editor out at this frame
    }
    // The scroll view is sized first, because the text width is taken from its content area. The
    // text view keeps its height here, as it works that out from its paragraphs.
    scrollView_->setFrame(bounds());
    const double width = scrollView_->contentSize().width;
    textView_->setFrame(Rect(0, 0, width, textView_->frame().height()));
}

}  // namespace controls
