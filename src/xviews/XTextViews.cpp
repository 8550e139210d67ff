/*
 * Shows the answer of one main query as text, in a single-line field or in a scrolling document. A
 * command sends the query again, the edit first storing the command's value in one of its
 * key/value entries; doReceive then checks that the answer belongs to the main query and puts its
 * text into the control. The shared base reaches that control through the virtual textControl().
 * Colours are copied from one application-wide set and compared with it again at each draw, so a
 * scheme change reaches open views when they repaint.
 */
#include "xviews/XTextViews.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "xbase/XActionPacket.h"
#include "xviews/XDataCell.h"
#include "xviews/XKeyValueEntries.h"

namespace xviews {

using platform::Rect;

// Registers the members by name for both views. Text, alignment and the editable flag have no
// field here: they are read from and written to whichever control textControl() answers.
HX_CLASS(XTextViewBase) {
    c.declare({
        property("useSystemColorScheme", &XTextViewBase::useSystemColorScheme)
            .design("UseSystemColorScheme", "使用系统颜色"),
        property("styleMask", &XTextViewBase::styleMask),
        property(
            "editable", [](const XTextViewBase& v) { return v.textControl().isEditable(); },
            [](XTextViewBase& v, bool on) { v.textControl().setEditable(on); })
            .design("Editable", "可编辑"),
        property("drawsBackground", &XTextViewBase::drawsBackground, &XTextViewBase::setDrawsBackground)
            .design("DrawBackground", "画背景"),
        method("setTextAlignment", [](XTextViewBase& v) { v.setTextAlignment(); }),
        method("setTextForeground:", [](XTextViewBase& v, int64_t color) { v.setTextForeground(color); }),
        method("setTextBackground:", [](XTextViewBase& v, int64_t color) { v.setTextBackground(color); }),
        method("text", [](XTextViewBase& v) { return v.text(); }),
    });
}
HX_CLASS(XEdit) {
    c.declare({
        method("setParameteValue:forKey:",
               [](XEdit& v, std::optional<std::string> value, std::optional<std::string> key) {
                   v.setParameteValue(value, key);
               }),
        method("closeQuery", [](XEdit& v) { v.closeQuery(); }),
        property("text", &XEdit::text, [](XEdit& v, std::string t) { v.textControl().setStringValue(t); })
            .design("Text", "文字"),
    });
}
HX_CLASS(XTextView) {
    c.declare({
        property("text", &XTextView::text, [](XTextView& v, std::string t) { v.textControl().setStringValue(t); })
            .design("Text", "文本:"),
    });
}

XTextViewColor& applicationTextViewColor() {
    // Until a colour scheme is applied, the light scheme's: all zeros would draw the text, its
    // background and its border fully transparent, an empty view over a full answer.
    static XTextViewColor color{0xFF000000, 0xFFFFFFFF, 0xFF888888};
    return color;
}

// Open views are not told about the change; followScheme finds the difference the next time they
// draw.
void setTextViewColorScheme(int64_t scheme) {
    applicationTextViewColor() = scheme == 0 || scheme == 10 ? XTextViewColor{0xFF000000, 0xFFFFFFFF, 0xFF888888}
                                                             : XTextViewColor{0xFFF0F0F0, 0xFF000000, 0xFF666666};
}

// ---- shared

XTextViewBase::XTextViewBase() : textviewColor(applicationTextViewColor()) {
    // The keys are the placeholder names in kQueryText, so one must not be renamed without the
    // other. With these defaults the query reads from md.quote/day fixed '600000.SH'.
    registerKeyValueEntries(*this, {{"dbName", "md", "数据库名称"},
                                    {"tbName", "quote", "数据表名称"},
                                    {"tbCycle", "day", "数据周期"},
                                    {"ZelkCode", "600000.SH", "代码"}});
}

std::string XTextViewBase::text() const { return textControl().stringValue(); }

void XTextViewBase::setDrawsBackground(bool on) {
    // The flag is set first because both versions of setTextBackground work from it when they
    // decide whether to fill. Passing the stored colour back changes only the fill, not the
    // colour.
    drawsBackground_ = on;
    setTextBackground(textviewColor.background);
}

void XTextViewBase::setTextAlignment() {
    // Starts from the control's present style, so the other paragraph settings survive. An
    // unlisted value such as 0x300 returns before anything is written.
    platform::ParagraphStyle p = textControl().paragraphStyle();
    switch (styleMask & 0xF00) {
        case 0: p.alignment = platform::TextAlignment::kLeft; break;
        case 0x100: p.alignment = platform::TextAlignment::kRight; break;
        case 0x200: p.alignment = platform::TextAlignment::kCenter; break;
        default: return;
    }
    textControl().setParagraphStyle(p);
}

// Both doReceive methods call this before they read any cells. A null query, or one that is not
// the main query, is turned down without being touched.
bool XTextViewBase::takeAnswer(const data::ZEQueryModel& query) {
    if (!query || !query.is(getMainQueryPacket())) return false;
    query.takeAnswer(false);
    return true;
}

// Called while drawing, so the setters run only on a real difference and an unchanged scheme costs
// two comparisons. In the text view the first setter already copies the whole set, which makes the
// second comparison equal. The final copy brings in the border colour, which has no setter.
void XTextViewBase::followScheme() {
    if (!useSystemColorScheme) return;
    const XTextViewColor& defaults = applicationTextViewColor();
    if (defaults.foreground != textviewColor.foreground) setTextForeground(defaults.foreground);
    if (defaults.background != textviewColor.background) setTextBackground(defaults.background);
    textviewColor = defaults;
}

void XTextViewBase::strokeBorder() {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    ctx->setStrokeColor(colorFromInteger(textviewColor.borderColor));
    ctx->setLineWidth(2);
    ctx->strokeRect(bounds());
}

// ---- edit

XEdit::XEdit() : field_(std::make_shared<platform::TextField>()) {
    // The base constructor has already copied the application colours, so textviewColor can be
    // used here.
    field_->setBordered(true);
    field_->setEditable(true);
    field_->setTextColor(colorFromInteger(textviewColor.foreground));
    field_->setBackgroundColor(colorFromInteger(textviewColor.background));
}

// Inside a destructor the call reaches XEdit's version of destroy() at most, so a derived class
// has to release its own parts itself.
XEdit::~XEdit() {
    // An engine of its own goes with the edit.
    if (ownQueryEngine()) destroy();
}

void XEdit::initSql() { initQueryPacket(std::string(kQueryText), "mainSql", "Edit数据来源"); }

platform::TextEditingView& XEdit::textControl() const { return *field_; }

void XEdit::setFrame(const Rect& frame) {
    XView::setFrame(frame);
    // The field becomes a subview only once a shared_ptr owns the edit; the comparison with this
    // keeps later calls from adding it again.
    if (weak_from_this().expired()) return;
    if (field_->superview().get() != this) addSubview(field_);
    field_->setFrame(bounds());
}

// Cells are joined without a separator and the first missing one ends the text: "12", "34", none,
// "56" shows 1234. An answer with no rows or no columns clears the field, so an old value does not
// linger.
void XEdit::doReceive(const data::ZEQueryModel& query) {
    if (!takeAnswer(query)) return;
    std::string shown;
    if (query.heldRows() > 0 && query.fieldCount() > 0) {
        for (int64_t column = 0; column < query.fieldCount(); ++column) {
            auto cell = query.cellText(0, column);
            if (!cell) break;
            shown += *cell;
        }
    }
    field_->setStringValue(shown);
    setNeedsDisplay(true);
}

// The entry is changed before the query goes out, so the new value is part of it. If the target
// matches no entry the query is still sent, with the values it had.
void XEdit::doCommand(const std::shared_ptr<xbase::ZEUICommandPacket>& command) {
    if (!command) return;
    setParameteValue(command->stringCommand, command->stringTarget);
    querySQL();
}

// Changes a stored entry only; the caller sends the query. A null key or a missing entry list
// changes nothing, while a null value is stored like any other.
void XEdit::setParameteValue(const Text& value, const Text& key) {
    const XActions* entries = getReceiveXActions();
    if (!entries || !key) return;
    for (const auto& entry : *entries) {
        // The top byte of the low 32 bits marks a key/value entry: 0xA0000005 passes and
        // 0xA1000005 does not. The cast below then checks the type of the data itself.
        if (!entry || (entry->actionID & 0xFF000000) != 0xA0000000) continue;
        auto pair = std::dynamic_pointer_cast<xbase::XActionPacket_StringForKey>(entry->data);
        if (!pair || pair->key != key) continue;
        pair->stringValue = value;
        return;
    }
}

void XEdit::closeQuery() {
    if (auto query = getMainQueryPacket()) removeQuery(query);
}

// While the edit follows the scheme the argument is ignored and the scheme's colour is used, so a
// colour of one's own needs useSystemColorScheme off first. Only the foreground changes here.
void XEdit::setTextForeground(int64_t color) {
    textviewColor.foreground = useSystemColorScheme ? applicationTextViewColor().foreground : color;
    field_->setTextColor(colorFromInteger(textviewColor.foreground));
}

void XEdit::setTextBackground(int64_t color) {
    textviewColor.background = useSystemColorScheme ? applicationTextViewColor().background : color;
    // An empty optional means no fill at all. The colour is stored all the same, so it is there
    // when the background is switched on again.
    field_->setBackgroundColor(drawsBackground_ ? std::optional(colorFromInteger(textviewColor.background))
                                                : std::nullopt);
}

void XEdit::drawRect(const Rect& dirtyRect) {
    XView::drawRect(dirtyRect);
    // Comes before the border, which would otherwise be stroked in the previous scheme's colour.
    followScheme();
    if (field_->isBordered()) strokeBorder();
}

// ---- text view

XTextView::XTextView()
    : scroll_(std::make_shared<platform::ScrollView>()), document_(std::make_shared<platform::TextView>()) {
    scroll_->setHasVerticalScroller(true);
    // No sideways scrolling: the document keeps the scroll view's width and long lines wrap. It
    // resizes by itself in width only, as its height comes from fitDocument.
    scroll_->setHasHorizontalScroller(false);
    scroll_->setAutoresizingMask(platform::kViewWidthSizable | platform::kViewHeightSizable);
    document_->setEditable(true);
    document_->setAutoresizingMask(platform::kViewWidthSizable);
    scroll_->setDocumentView(document_);
    applyColors();
}

void XTextView::initSql() { initQueryPacket(std::string(kQueryText), "文本数据来源", "文本数据来源"); }

platform::TextEditingView& XTextView::textControl() const { return *document_; }

void XTextView::setFrame(const Rect& frame) {
    XView::setFrame(frame);
    if (weak_from_this().expired()) return;
    if (scroll_->superview().get() != this) addSubview(scroll_);
    // Inside the 2-point border line.
    const Rect b = bounds();
    // A 2-point line centred on the edge of the bounds has 1 point inside, hence the inset: 200 x
    // 100 leaves 198 x 98 for the scroll view. fitDocument has to follow, because it reads the new
    // content size.
    scroll_->setFrame(Rect(b.x() + 1, b.y() + 1, b.width() - 2, b.height() - 2));
    fitDocument();
}

void XTextView::fitDocument() {
    // The document follows the scroll view's width and grows down with its text. Its height is counted
    // from the lines (a long line by the widest glyphs it could hold), so a large answer is laid out
    // once, when it is drawn, not a second time to be measured.
    const platform::Size visible = scroll_->contentSize();
    platform::TextAttributes attrs;
    attrs.font = document_->font();
    const platform::AttributedString sample("W", attrs);
    const double lineHeight = sample.lineHeight();
    // Half the width of a W stands for one character: with a W 12 wide and 300 visible that makes
    // 50 per line. The lower limits of 1 prevent a division by zero here and in the loop when the
    // view has no width yet.
    const double perLine = std::max(1.0, std::floor(visible.width / std::max(1.0, sample.size().width * 0.5)));
    double lines = 0;
    const std::string text = document_->string();
    size_t start = 0;
    // Using <= counts the piece after the last line break too: "a\n" makes two lines, and an empty
    // text makes one.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Length is in bytes, so a multi-byte character counts once for each of its bytes. At 50
        // per line, 120 bytes take 3 lines and an empty line still takes 1.
        lines += std::max(1.0, std::ceil(static_cast<double>(end - start) / perLine));
        start = end + 1;
    }
    // Never shorter than the visible area, so a short text still fills the view. With 40 lines of
    // 15 points the height is 608, of which 8 are spare room.
    document_->setFrame(Rect(0, 0, visible.width, std::max(visible.height, lines * lineHeight + 8)));
}

void XTextView::doReceive(const data::ZEQueryModel& query) {
    if (!takeAnswer(query)) return;
    // The text has to be in place before fitDocument, which counts the lines of the document's own
    // string.
    document_->setString(query.text(false));
    fitDocument();
    document_->setNeedsDisplay(true);
    setNeedsDisplay(true);
}

void XTextView::doCommand(const std::shared_ptr<xbase::ZEUICommandPacket>& command) {
    (void)command;
    querySQL();
}

// Sets both colours from textviewColor in one go, so either setter can call it after changing the
// stored values. With the background off, the document gets no fill and the scroll view a fully
// transparent one.
void XTextView::applyColors() {
    document_->setTextColor(colorFromInteger(textviewColor.foreground));
    const auto background =
        drawsBackground_ ? std::optional(colorFromInteger(textviewColor.background)) : std::nullopt;
    document_->setBackgroundColor(background);
    // The clip view shows through where the document does not fill.
    scroll_->setBackgroundColor(background.value_or(platform::Color(0, 0, 0, 0)));
}

// While following the scheme this takes over all three colours, border included, and ignores the
// argument. Otherwise only the foreground changes.
void XTextView::setTextForeground(int64_t color) {
    if (useSystemColorScheme)
        textviewColor = applicationTextViewColor();
    else
        textviewColor.foreground = color;
    applyColors();
}

// Works like setTextForeground: the argument counts only when the view does not follow the scheme.
void XTextView::setTextBackground(int64_t color) {
    if (useSystemColorScheme)
        textviewColor = applicationTextViewColor();
    else
        textviewColor.background = color;
    applyColors();
}

void XTextView::drawRect(const Rect& dirtyRect) {
    XView::drawRect(dirtyRect);
    // Colours are brought up to date first, so the border and the text change scheme in the same
    // draw.
    followScheme();
    if (borderType != 0) strokeBorder();
}

}  // namespace xviews
