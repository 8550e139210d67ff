/*
 * Wraps a platform text field, plain or password, in a widget that can also act as a number
 * stepper or as a code search with a floating result list. onInitialize creates the field, then
 * the search list, then pushes the stored content in; until then content is only kept in
 * editContent_. In a code search, typing passes through textDidChange to the list and showSpirit,
 * and Return or a cell click ends in pickRow, which writes the chosen code back. Stepper clicks go
 * through stepperChange to setEditContent, which formats the number.
 */
#include "controls/ZEUIEdit.h"

#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "cells/ZETextCell.h"
#include "controls/ZEUIComboBoxDropList.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSource.h"
#include "list/ZEUIKeyboardSpiritList.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/layer/Layer.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextStorage.h"
#include "platform/ui/Window.h"

namespace controls {

using platform::Rect;

HX_CLASS(ZENSEdit) {}
HX_CLASS(ZESecureEdit) {}

HX_CLASS(ZEUIEdit) {
    c.declare({
        property("editable", &ZEUIEdit::editable),
        property("selectable", &ZEUIEdit::selectable),
        property("valueWraps", &ZEUIEdit::valueWraps),
        property("editNoFocus", &ZEUIEdit::editNoFocus),
        property("valueType", &ZEUIEdit::valueType),
        property("type", &ZEUIEdit::type),
        property("excuteAfterEnter", &ZEUIEdit::excuteAfterEnter).script(),
        property("spiritHeight", &ZEUIEdit::spiritHeight),
        property("spiritWidth", &ZEUIEdit::spiritWidth),
        property("editedscript", &ZEUIEdit::editedscript).script(),
        property("maxValue", &ZEUIEdit::maxValue),
        property("minValue", &ZEUIEdit::minValue),
        property("stepValue", &ZEUIEdit::stepValue),
        property("sql", &ZEUIEdit::sql),
        property("placeholderString", &ZEUIEdit::placeholderString),
        property("bezelStyle", &ZEUIEdit::bezelStyle),
        property("maxAllowCharacterNumber", &ZEUIEdit::maxAllowCharacterNumber),
        property("stepperLineColor", &ZEUIEdit::stepperLineColor),
        property("stepperHighLightLineColor", &ZEUIEdit::stepperHighLightLineColor),
        property("stepperHighLightBackGroundColor", &ZEUIEdit::stepperHighLightBackGroundColor),
        property("dataExtras", &ZEUIEdit::dataExtras),
        property(
            "editContent", [](ZEUIEdit& e) { return e.editContent(); },
            [](ZEUIEdit& e, std::optional<std::string> t) { e.setEditContent(std::move(t)); }),
        method("viewDidSetFrameStyle", &ZEUIEdit::viewDidSetFrameStyle),
        // Hosts (the list) set themselves as the observer by this name.
        method("setEditDelegate:",
               [](ZEUIEdit& e, std::shared_ptr<platform::Object> d) {
                   // An object that is not a ZEUIEditDelegate becomes null here, so it is not kept
                   // as the observer.
                   e.setEditDelegate(std::dynamic_pointer_cast<list::ZEUIEditDelegate>(d));
               }),
        // A list's control cell hands the cell's text and alignment over and focuses the field.
        property("textalign", &ZEUIEdit::textalign),
        method("focusTextField", [](ZEUIEdit& e) { e.focusTextField(); }),
        method("showSpirit:", [](ZEUIEdit& e, bool on) { e.showSpirit(on); }),
        method("findListSelectCode", [](ZEUIEdit& e) { return e.findListSelectCode(); }),
    });
}

namespace {

// The strip is taken from the field's right side and painted by drawRect; the clickable zone is 2
// points wider than what is painted.
constexpr double kStepperStrip = 16;
constexpr double kStepperHit = 18;

}  // namespace

// Rounds away from zero to a whole multiple of step, then prints with at most 20 decimals. With
// step 5, a value of 7 gives q 1.4, n 2 and the result 10, while -7 gives -10. A step of zero or
// less skips the rounding, and NaN or infinity prints as 0.
std::string ZEStepperFormat::format(double value) const {
    if (!std::isfinite(value)) value = 0;
    if (step > 0 && std::isfinite(step)) {
        const double q = value / step;
        // A quotient a rounding error above a whole number stays on it.
        const double n = value >= 0 ? std::ceil(q - 1e-9) : std::floor(q + 1e-9);
        // A double this large has no fraction left to round, so for such quotients the value is
        // kept as it is.
        if (std::fabs(n) < 1e17) value = n * step;
    }
    if (value == 0) value = 0;  // no "-0"
    return fmt::format("{:.{}f}", value, int(digits > 20 ? 20 : digits));
}

ZEUIEdit::ZEUIEdit() {
    setTagname(std::string("edit"));
}

ZEUIEdit::~ZEUIEdit() = default;

// An explicit font wins; otherwise the system font is used at the styled size, or at 13 when
// fontsize is zero or negative.
platform::Font ZEUIEdit::fieldFont() const {
    const auto& a = appearance();
    if (a.font) return *a.font;
    return platform::Font::systemFont(a.fontsize > 0 ? a.fontsize : 13);
}

// The field class is chosen from type only here, so setting type after onInitialize does not swap
// it. shared_from_this needs an owning shared_ptr, which is why this cannot run in the
// constructor.
void ZEUIEdit::addEditField() {
    if (type == "password") {
        auto f = std::make_shared<ZESecureEdit>();
        f->editDelegate = std::static_pointer_cast<ZEUIEdit>(shared_from_this());
        edit_ = f;
    } else {
        auto f = std::make_shared<ZENSEdit>();
        f->editDelegate = std::static_pointer_cast<ZEUIEdit>(shared_from_this());
        edit_ = f;
    }
    edit_->setSelectable(selectable);
    edit_->setEditable(editable);
    edit_->setDelegate(std::dynamic_pointer_cast<platform::TextDelegate>(shared_from_this()));
    // The placeholder always applies (the newest systems' behaviour).
    edit_->setPlaceholderString(placeholderString.value_or(""));
    // The layer must be requested before styleField, which puts the border on it and skips the
    // border when there is no layer.
    edit_->setWantsLayer(true);
    styleField();
    addSubview(edit_);
    layoutField();
}

void ZEUIEdit::styleField() {
    if (!edit_) return;
    const auto& a = appearance();
    edit_->setFont(fieldFont());
    edit_->setBackgroundColor(a.backcolor);
    if (a.forecolor) edit_->setTextColor(*a.forecolor);
    // The layer draws the border, not the field.
    edit_->setBordered(false);
    if (auto layer = edit_->layer()) {
        layer->setBorderColor(a.bordercolor);
        layer->setBorderWidth(a.bordered ? 0.5 : 0);
    }
}

// A stepper gives up 16 points on the right: at width 100 the field gets 84, and a widget narrower
// than the strip gives it 0 instead of a negative width. setFrame may come before the field
// exists, hence the early return.
void ZEUIEdit::layoutField() {
    if (!edit_) return;
    const Rect b = bounds();
    const double right = isStepper() ? kStepperStrip : 0;
    edit_->setFrame(Rect(0, 0, std::max(0.0, b.width() - right), b.height()));
}

void ZEUIEdit::setFrame(const Rect& frame) {
    ZEUIView::setFrame(frame);
    layoutField();
}

void ZEUIEdit::onInitialize() {
    addEditField();
    if (isSpirit()) addSpirit();
    // Content set before the field existed was only stored; this pushes it in, formatted if the
    // widget is a stepper.
    setEditContent(editContent_);
}

void ZEUIEdit::addSpirit() {
    if (floatSpirit_) return;
    floatSpirit_ = std::make_shared<ZEUIComboBoxDropList>();
    // The text field has to keep the typing while the list shows, so the panel neither takes key
    // status nor closes for lack of it.
    floatSpirit_->makeKey = false;
    floatSpirit_->hiddenOnLoseKey = false;
    floatSpirit_->frame = Rect(0, 0, 400, double(spiritHeight));
    spiritList_ = std::make_shared<list::ZEUIKeyboardSpiritList>();
    spiritList_->setName(std::string("_spiritlist"));
    spiritList_->setAttachedValue(platform::Value(true), "nostyle");
    spiritList_->setDelegate(std::dynamic_pointer_cast<list::ZEUIListViewDelegate>(shared_from_this()));
    spiritList_->setPage(page());
    spiritList_->setHidden(true);
    spiritList_->sql = sql;
    spiritList_->multiselect = false;
    spiritList_->onInitialize();
    // No query should run for a hidden list; showSpirit starts the requests when the panel opens.
    spiritList_->stopRequest();
    // impDropList is a weak pointer that attechDropList reads, so it is set first, and spiritList_
    // is what keeps the list alive.
    floatSpirit_->impDropList = spiritList_;
    floatSpirit_->attechDropList();
}

// Reading refreshes editContent_ from the field, so this is not a plain getter; before the field
// exists it returns the stored text.
std::optional<std::string> ZEUIEdit::editContent() {
    if (edit_) editContent_ = edit_->stringValue();
    return editContent_;
}

void ZEUIEdit::setEditContent(Text text) {
    editContent_ = std::move(text);
    if (!edit_) return;
    // A stepper shows the parsed and rounded number, not the given text, and a missing text is
    // parsed as an empty one. editContent_ keeps the raw text until editContent reads the field
    // again.
    if (isStepper()) {
        const std::string& t = editContent_.value_or("");
        const double v = valueType == 0 ? double(platform::longLongValue(t)) : platform::doubleValue(t);
        edit_->setStringValue(stepperFormat().format(v));
    } else {
        edit_->setStringValue(editContent_.value_or(""));
    }
}

void ZEUIEdit::focusTextField() {
    if (auto w = window(); w && edit_) w->makeFirstResponder(edit_);
}

void ZEUIEdit::propertyDidChange(std::string_view key) {
    ZEUIView::propertyDidChange(key);
    // Handled before the field check because setEditContent also stores a text that arrives before
    // the field is created.
    if (key == "text") setEditContent(text);
    if (!edit_) return;
    if (key == "forecolor") {
        if (appearance().forecolor) {
            edit_->setTextColor(*appearance().forecolor);
            if (spiritList_) spiritList_->setValue(platform::Value(*appearance().forecolor), "forecolor");
        }
    } else if (key == "font" || key == "fontsize") {
        edit_->setFont(fieldFont());
    }
}

void ZEUIEdit::viewDidSetFrameStyle() {
    styleField();
    setNeedsDisplay(true);
}

void ZEUIEdit::viewDidUnhide() {
    ZEUIView::viewDidUnhide();
    auto w = window();
    if (!w || editNoFocus || !edit_) return;
    auto first = w->firstResponder();
    auto* firstView = dynamic_cast<platform::View*>(first.get());
    // Focus already in the field, or in a view inside it, is left alone so that an edit in
    // progress is not disturbed.
    if (firstView && (firstView == edit_.get() || firstView->isDescendantOf(edit_.get()))) return;
    w->makeFirstResponder(edit_);
}

// ---- stepper

void ZEUIEdit::stepperChange(bool up) {
    if (!edit_) return;
    const std::string text = edit_->stringValue();
    std::string out;
    // Both branches check only the limit in the direction of the step. At 9 with stepValue 2 and
    // maxValue 10, a step up gives 11, which becomes 10, or minValue when valueWraps is set.
    if (valueType != 0) {
        const float v = platform::floatValue(text);
        float n = float(up ? double(v) + stepValue : double(v) - stepValue);
        if (up && n > maxValue) n = float(valueWraps ? minValue : maxValue);
        if (!up && n < minValue) n = float(valueWraps ? maxValue : minValue);
        out = fmt::format("{:f}", n);
    } else {
        const int64_t v = platform::longLongValue(text);
        const double d = up ? double(v) + stepValue : double(v) - stepValue;
        // Cuts the fraction off and saturates, because casting NaN or an out-of-range double to
        // int64_t is undefined. 6.5 becomes 6, 1e19 becomes INT64_MAX and NaN becomes 0.
        auto whole = [](double x) {
            if (!(x == x)) return int64_t(0);
            if (x >= 9.2e18) return INT64_MAX;
            if (x <= -9.2e18) return INT64_MIN;
            return int64_t(std::trunc(x));
        };
        int64_t n = whole(d);
        // The limit test uses d, before the fraction is cut: from 10 with stepValue 0.5 and
        // maxValue 10, d is 10.5 and counts as past the limit although n is 10.
        if (up && d > maxValue) n = whole(valueWraps ? minValue : maxValue);
        if (!up && d < minValue) n = whole(valueWraps ? maxValue : minValue);
        out = fmt::format("{}", n);
    }
    // A user's step: observers of the content hear of it.
    willChangeValueForKey("editContent");
    // This passes through the stepper format again, so the number shown may be rounded further
    // than out.
    setEditContent(out);
    didChangeValueForKey("editContent");
}

void ZEUIEdit::mouseDown(const platform::Event& e) {
    setNeedsDisplay(true);
    const Rect b = bounds();
    const platform::Point p = convertPointFromView(e.locationInWindow, nullptr);
    const double W = b.width(), H = b.height();
    // The y axis grows downwards, so the upper half steps up. stepperDown is 1 while the upper
    // half is pressed, 0 for the lower half and -1 for neither; drawRect picks the highlight from
    // it.
    if (Rect(W - kStepperHit, 0, kStepperHit, H / 2).contains(p)) {
        stepperDown = 1;
        if (isStepper()) stepperChange(true);
    } else if (Rect(W - kStepperHit, H / 2, kStepperHit, H / 2).contains(p)) {
        stepperDown = 0;
        if (isStepper()) stepperChange(false);
    } else {
        stepperDown = -1;
    }
}

void ZEUIEdit::mouseUp(const platform::Event&) {
    stepperDown = -1;
    setNeedsDisplay(true);
}

void ZEUIEdit::drawRect(const Rect&) {
    if (!isStepper()) return;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const auto& a = appearance();
    const Rect b = bounds();
    const double W = b.width(), H = b.height();
    const Rect S(W - kStepperStrip, 0, kStepperStrip, H);
    if (a.backcolor) {
        ctx->setFillColor(*a.backcolor);
        ctx->fillRect(S);
    }
    // In a widget of 100 by 20 the strip spans x 84 to 100, so this box spans x 87 to 97 and y 1
    // to 19.
    const Rect B = S.insetBy(3, 1);
    platform::BezierPath round = platform::BezierPath::roundedRect(B, 4, 6);
    round.setLineWidth(0.5);
    if (a.bordercolor) {
        ctx->setStrokeColor(*a.bordercolor);
        round.stroke(*ctx);
    }
    if ((stepperDown == 0 || stepperDown == 1) && stepperHighLightBackGroundColor) {
        // The rounded box and the pressed half are combined as clips, so the highlight keeps the
        // box's corners. Saving and restoring the state keeps both clips off the arrows drawn
        // afterwards.
        ctx->save();
        round.addClip(*ctx);
        ctx->clipToRect(stepperDown == 1 ? Rect(0, 0, W, H / 2) : Rect(0, H / 2, W, H / 2));
        ctx->setFillColor(*stepperHighLightBackGroundColor);
        ctx->fillRect(B);
        ctx->restore();
    }
    const double mx = B.midX(), my = B.midY();
    // dy is -1 for the upper arrow and 1 for the lower. With the centre at (92, 10) the upper one
    // runs from (89, 8) through its tip at (92, 5) to (95, 8). An unset colour draws no arrow.
    auto arrow = [&](double dy, bool pressed) {
        const OptColor& color = pressed ? stepperHighLightLineColor : stepperLineColor;
        if (!color) return;
        platform::BezierPath p;
        p.moveTo({mx - 3, my + dy * 2});
        p.lineTo({mx, my + dy * 5});
        p.lineTo({mx + 3, my + dy * 2});
        p.setLineWidth(1.5);
        ctx->setStrokeColor(*color);
        p.stroke(*ctx);
    };
    arrow(-1, stepperDown == 1);
    arrow(1, stepperDown == 0);
}

// ---- typing and commands

void ZEUIEdit::textDidChange(platform::TextEditingView& field) {
    if (&field != edit_.get()) return;
    const std::string typed = field.stringValue();
    if (isSpirit()) {
        // The list gets the text before the panel opens, since showSpirit asks the list whether
        // that text was refused. The position is set before showing because calcPopupPosition
        // leaves a visible panel where it is. The length limit below does not apply to a code
        // search.
        searchTyped(typed);
        calcPopupPosition();
        showSpirit(true);
        return;
    }
    if (maxAllowCharacterNumber > 0 &&
        platform::TextStorage::characterCount(typed) > size_t(maxAllowCharacterNumber)) {
        // Steps over whole characters, so a multi-byte one is not cut in half. With a limit of 3,
        // abcd moves end through 1, 2 and 3 and leaves abc with the caret behind it.
        size_t end = 0;
        for (int64_t i = 0; i < maxAllowCharacterNumber; ++i)
            end = platform::TextStorage::nextBoundary(typed, end);
        field.setStringValue(typed.substr(0, end));
        field.setSelectedRange({end, 0});
    }
}

void ZEUIEdit::searchTyped(const std::string& text) {
    if (!spiritList_) return;
    // A text the query cannot carry asks nothing, and the rows of an earlier text go (the list's rule).
    spiritList_->setSearchContent(text);
}

bool ZEUIEdit::textShouldEndEditing(platform::TextEditingView&) {
    // Optional: an observer that does not answer leaves the decision to the field.
    auto d = std::dynamic_pointer_cast<platform::Object>(editDelegate());
    if (d && d->respondsToSelector("editShouldEndEditing:")) {
        const platform::Value self(shared_from_this());
        return d->performSelector("editShouldEndEditing:", std::span(&self, 1)).boolValue();
    }
    return true;
}

void ZEUIEdit::textDidEndEditing(platform::TextEditingView&, platform::TextMovement) {
    // The end of a user's edit: observers of the content hear of it.
    willChangeValueForKey("editContent");
    // Only a stepper is written back, to turn the typed text into its formatted number before
    // observers are told of the change.
    if (isStepper()) setEditContent(edit_ ? std::optional(edit_->stringValue()) : std::nullopt);
    didChangeValueForKey("editContent");
    if (auto d = editDelegate()) d->editDidEndEditing(*this);
    showSpirit(false);
}

bool ZEUIEdit::doCommandBySelector(platform::TextEditingView&, const std::string& selector) {
    struct Row {
        const char* command;
        uint16_t key;
        bool report, handled;
    };
    // report also passes the key to the observer, and handled is the return value. Left and right
    // go to the list but return false, so the field still moves its caret.
    static constexpr Row kRows[] = {
        {"moveUp:", 126, true, true},
        {"moveDown:", 125, true, true},
        {"scrollPageDown:", 121, false, true},
        {"scrollPageUp:", 116, false, true},
        {"moveLeft:", 123, false, false},
        {"moveRight:", 124, false, false},
        {"scrollToBeginningOfDocument:", 115, false, true},
        {"scrollToEndOfDocument:", 119, false, true},
    };
    const platform::Point mouse = platform::Application::shared().mouseLocation();
    for (const Row& r : kRows) {
        if (selector != r.command) continue;
        // While this is false, clickCell picks nothing and only sets it back to true, so a cell
        // click raised by cursor movement does not close the panel.
        shouldHideDropList = false;
        if (spiritList_) spiritList_->keyDownCommand(r.key, mouse);
        if (r.report)
            if (auto d = editDelegate()) d->editKeyDown(*this, r.key);
        return r.handled;
    }
    if (selector == "insertNewline:") {
        shouldHideDropList = true;
        // The pick comes first, so the observer and both scripts already find the chosen code in
        // the field. excuteAfterEnter runs only when an observer is set; the enter script below
        // does not depend on one.
        if (isSpirit()) keyDown(*spiritList_, 36);
        if (auto d = editDelegate()) {
            d->editKeyDown(*this, 36);
            if (excuteAfterEnter && !excuteAfterEnter->empty()) executeScript(*excuteAfterEnter);
        }
        // The field editor takes Return before the widget's own key handling: the widget's enter
        // script runs here (a form's default action, as the login page's password field logs in).
        if (const Text& enter = script(widgets::ZEScript::enter); enter && !enter->empty()) executeScript(*enter);
        return true;
    }
    // Claims the command while the list is showing, but closes nothing itself.
    if (selector == "cancelOperation:") return isSpirit() && spiritList_ && !spiritList_->isHidden();
    return false;
}

// ---- the code-search panel

void ZEUIEdit::calcPopupPosition() {
    if (!floatSpirit_ || !floatSpirit_->floatWnd()) return;
    auto panel = floatSpirit_->floatWnd();
    if (panel->isVisible()) return;
    auto w = window();
    const Rect R = w ? w->convertRectToScreen(convertRectToView(bounds(), nullptr)) : Rect();
    const double h = double(spiritHeight);
    const platform::Screen screen = platform::Screen::screenForRect(R);
    // Screen coordinates grow downwards: below the widget unless the screen ends first.
    const double y = R.maxY() + h > screen.frame.maxY() ? R.y() - h : R.maxY();
    double x = R.x(), width = R.width();
    // A narrow widget gets a panel of spiritWidth. If that runs past the right end of the screen
    // holding the panel's corner, x moves left until the right edges meet: at x 1800, width 100
    // and spiritWidth 400 on a screen ending at 1920, x becomes 1500 and both end at 1900.
    if (width < double(spiritWidth)) {
        width = double(spiritWidth);
        for (const platform::Screen& s : platform::Screen::screens()) {
            if (!s.frame.contains({x, y})) continue;
            if (float(x + width) > float(s.frame.maxX())) x -= double(spiritWidth) - bounds().width();
            break;
        }
    }
    panel->setFrame(Rect(x, y, width, h), true, false);
}

void ZEUIEdit::showSpirit(bool show) {
    // An edit without the search parts returns here, so textDidEndEditing can call this for each
    // kind of edit.
    if (!floatSpirit_ || !spiritList_) return;
    if (show) {
        auto panel = floatSpirit_->floatWnd();
        if (panel && panel->isVisible() && !spiritList_->isHidden()) {
            // Typing on: the list already asked for the new text and keeps its rows as drawn until
            // the answer comes; only the cursor goes back to the first row.
            if (spiritList_->numberOfRows() > 0 && spiritList_->cursorrow() != 0) spiritList_->setCursorrow(0);
            return;
        }
        floatSpirit_->show(true);
        if (auto w = window()) w->addChildWindow(floatSpirit_->floatWnd());
        // The list asks only while shown: the text typed while it was hidden goes out now.
        spiritList_->flashLayout();
        if (!spiritList_->searchRefused()) spiritList_->startRequest();
        if (spiritList_->numberOfRows() > 0) spiritList_->setCursorrow(0);
        auto d = std::dynamic_pointer_cast<platform::Object>(editDelegate());
        if (d && d->respondsToSelector("editShowSpirit:")) {
            const platform::Value self(shared_from_this());
            d->performSelector("editShowSpirit:", std::span(&self, 1));
        }
        return;
    }
    // Hiding runs in full even when the panel is already hidden, so a pick followed by the end of
    // editing calls editHideSpirit twice. Observers must accept the repeat.
    floatSpirit_->show(false);
    if (auto w = window()) w->removeChildWindow(floatSpirit_->floatWnd());
    spiritList_->stopRequest();
    spiritList_->dropRows();
    if (auto d = editDelegate()) d->editHideSpirit(*this);
}

std::optional<std::string> ZEUIEdit::findListSelectCode() {
    // Prefers the code in column 0 of the cursor's row and falls back to the field's text when
    // there is no such text cell. A successful read also sets the cursor to -1, so calling this
    // changes the list.
    if (spiritList_) {
        auto cell = std::dynamic_pointer_cast<cells::ZETextCell>(
            spiritList_->getCellAtColumn(0, spiritList_->cursorrow()));
        if (cell) {
            spiritList_->setCursorrow(-1);
            return cell->strText;
        }
    }
    return edit_ ? std::optional(edit_->stringValue()) : std::nullopt;
}

void ZEUIEdit::pickRow(int64_t row) {
    if (spiritList_) {
        // Column 0 holds the code that becomes the content, column 1 the name kept in dataExtras.
        // Without a text cell in column 0 both stay as they were.
        auto code = std::dynamic_pointer_cast<cells::ZETextCell>(spiritList_->getCellAtColumn(0, row));
        if (code) {
            setEditContent(code->strText);
            if (auto name =
                    std::dynamic_pointer_cast<cells::ZETextCell>(spiritList_->getCellAtColumn(1, row)))
                dataExtras = name->strText;
        }
    }
    // Hiding drops the list's rows, so it must follow the reading of the cells. The script runs
    // last, and also when the row gave no code.
    showSpirit(false);
    if (editedscript && !editedscript->empty()) executeScript(*editedscript);
}

bool ZEUIEdit::keyDown(list::ZEUIListView& list, uint16_t keyCode) {
    // Return typed in the field arrives here as 36 from doCommandBySelector. Other keys pick
    // nothing, yet the answer is true for them too.
    if (keyCode == 36 || keyCode == 76) pickRow(list.cursorrow());
    return true;
}

void ZEUIEdit::clickCell(list::ZEUIListView&, cells::ZEBaseCell&, int64_t row, const platform::Point&) {
    if (!shouldHideDropList) {
        shouldHideDropList = true;
        return;
    }
    pickRow(row);
}

void ZEUIEdit::keyUp(const platform::Event& e) {
    if (!spiritList_) return;
    HXLOG("(theEvent.keyCode={}", e.keyCode);
    // Either key closes the panel on release without picking a row, so the typed text stays.
    if (e.keyCode == 71 || e.keyCode == 53) showSpirit(false);
}

}  // namespace controls
