/*
 * Builds a borderless window from a title strip and a content view, and ends its modal run.
 * initWithTitle puts the window together and hands the framed view to the content view, whose
 * buttons and keys lead to doOk, doCancel, doApply or doClose. All but doApply finish in end,
 * which stops the run, releases the framed view's query and hides the window. A callback
 * registered on the dialog is kept by the content view, for Apply and for the close check of OK.
 * Hiding is not closing: RunDialogOnce does that after the run.
 */
#include "xbase/XDialog.h"

#include <algorithm>
#include <cmath>

#include "platform/Text.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Screen.h"
#include "xbase/XSQLDataDelegate.h"
#include "xbase/XShellServices.h"

namespace xbase {

namespace {

// The formula editor lives in a higher layer; the dialog knows it by class name.
constexpr const char* kFormulaEditor = "XFormulaEditView";

constexpr platform::Color kLightBackground = platform::Color::fromRGB255(236, 236, 236);
constexpr platform::Color kDarkBackground = platform::Color::fromRGB255(50, 50, 50);

}  // namespace

HX_CLASS(XDialogTitleView) {}

HX_CLASS(XDialogContentView) {
    // The constructor is private and makes no buttons, so instances made by class name must also
    // come through create.
    c.factory([]() -> std::shared_ptr<platform::Object> { return XDialogContentView::create(); });
    c.declare({
        method("doOk", &XDialogContentView::doOk),
        method("doCancel", &XDialogContentView::doCancel),
        method("doApply", &XDialogContentView::doApply),
        method("doClose", &XDialogContentView::doClose),
        method("tryClose", &XDialogContentView::tryClose),
        method("destroy", &XDialogContentView::destroy),
        method("regCallback:Func:", &XDialogContentView::regCallback),
        method("setButtonGroupType:", &XDialogContentView::setButtonGroupType),
        method("setDialogView:", &XDialogContentView::setDialogView),
    });
}

HX_CLASS(XDialog) {
    c.declare({
        method("regCallback:Func:", &XDialog::regCallback),
        method("close", &XDialog::close),
    });
}

// ---- title strip

void XDialogTitleView::drawRect(const platform::Rect& dirtyRect) {
    (void)dirtyRect;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    ctx->setFillColor(kColor);
    ctx->fillRect(bounds());
    auto w = window();
    if (!w || w->title().empty()) return;
    platform::TextAttributes text;
    text.font = platform::Font::systemFont(13);
    platform::AttributedString title(w->title(), text);
    const platform::Size size = title.size();
    // Centres the text both ways: a 100 by 16 title in a 300 by 22 strip is drawn at (100, 3).
    title.drawAtPoint(*ctx, {(bounds().width() - size.width) / 2, (bounds().height() - size.height) / 2});
}

// ---- content view

std::shared_ptr<XDialogContentView> XDialogContentView::create() {
    // The buttons are made after the shared pointer exists, since createButton calls
    // shared_from_this, which needs an owner; the constructor could not do it.
    std::shared_ptr<XDialogContentView> view(new XDialogContentView());
    view->btnOK_ = view->createButton("确定", "doOk");
    view->btnCancel_ = view->createButton("取消", "doCancel");
    view->btnApply_ = view->createButton("应用", "doApply");
    return view;
}

std::shared_ptr<platform::Button> XDialogContentView::createButton(const std::string& title,
                                                                   const std::string& action) {
    auto button = std::make_shared<platform::Button>(platform::Rect(), title);
    button->setTarget(shared_from_this());
    button->setAction(action);
    addSubview(button);
    return button;
}

void XDialogContentView::setDialogView(const std::shared_ptr<platform::View>& view) {
    // Setting the same view again leaves it in place; only a different one, or null, takes the old
    // view out.
    if (dialogView_ && dialogView_ != view) dialogView_->removeFromSuperview();
    dialogView_ = view;
    if (!view) return;
    addSubview(view);
    layoutButtons();
    if (view->isKindOfClass(kFormulaEditor)) {
        // The editor gets this view and the selector "doClose", so it can end the dialog itself
        // without knowing its type.
        const platform::Value args[] = {platform::Value(shared_from_this()), platform::Value("doClose")};
        view->performSelector("regCallback:Func:", args);
    }
}

void XDialogContentView::setButtonGroupType(int64_t type) {
    buttonGroupType_ = type;
    layoutButtons();
}

void XDialogContentView::setFrame(const platform::Rect& frame) {
    // The base class takes the frame first because layoutButtons reads bounds().
    View::setFrame(frame);
    layoutButtons();
}

void XDialogContentView::layoutButtons() {
    const platform::Rect b = bounds();
    // Leaves 8 points on each side, and 36 below when there is a button row. At a height of 200
    // the view covers 8 to 164 and the buttons 170 to 194; with kNoButtons it reaches down to 192.
    if (dialogView_)
        dialogView_->setFrame(
            {8, 8, b.width() - 16, b.height() - (buttonGroupType_ == kNoButtons ? 16 : 44)});
    const double y = b.height() - 30;
    // fromRight measures from the right edge of the view to the left edge of the button. The
    // offsets step by 78, a button's 68 plus a gap of 10: at a width of 400, Cancel starts at 162,
    // Apply at 240 and OK at 318, ending 14 short of the edge.
    auto place = [&](const std::shared_ptr<platform::Button>& button, double fromRight) {
        button->setFrame({b.width() - fromRight, y, kButtonWidth, kButtonHeight});
    };
    switch (buttonGroupType_) {
        case kCancel:
            place(btnCancel_, 82);
            break;
        case kCancelOk:
            place(btnCancel_, 160);
            place(btnOK_, 82);
            break;
        case kCancelApplyOk:
            place(btnCancel_, 238);
            place(btnApply_, 160);
            place(btnOK_, 82);
            break;
        default:
            break;
    }
}

void XDialogContentView::keyDown(const platform::Event& e) {
    switch (e.keyCode) {
        case platform::kVK_Tab:
            if (auto w = window()) w->selectNextKeyView();
            return;
        case platform::kVK_Escape:
        case platform::kVK_ANSI_KeypadClear:
            doCancel();
            return;
        default:
            View::keyDown(e);
    }
}

void XDialogContentView::takeFocus() {
    // Ends any edit in the framed view before its value is read.
    if (auto w = window()) w->makeFirstResponder(sharedView());
}

// Shared ending of OK, Cancel and doClose. The window is only taken off screen, and dialogView_
// stays set, so the caller can still read the view after the run.
void XDialogContentView::end(int code) {
    platform::Application::shared().stopModalWithCode(code);
    destroy();
    if (auto w = window()) w->orderOut();
}

void XDialogContentView::doOk() {
    takeFocus();
    // A refusal from tryClose leaves the modal run going and the window up. Focus has to move
    // first, so that the callback sees the finished edit.
    if (tryClose()) end(platform::kModalResponseOK);
}

void XDialogContentView::doCancel() {
    end(platform::kModalResponseCancel);
}

void XDialogContentView::doApply() {
    takeFocus();
    // The callback's answer is ignored here; the same selector can veto closing only through
    // tryClose.
    if (target_ && !callback_.empty()) target_->performSelector(callback_);
}

// Ends with the OK code but skips tryClose, so the callback is not asked again when the editor
// closes the dialog.
void XDialogContentView::doClose() {
    takeFocus();
    end(platform::kModalResponseOK);
}

bool XDialogContentView::tryClose() {
    // For a target that is not a formula editor, OK closes without performing the callback at all;
    // such a callback runs on Apply only.
    if (!target_ || callback_.empty() || !target_->isKindOfClass(kFormulaEditor)) return true;
    const platform::Value answer = target_->performSelector(callback_);
    // An answer of "NoClose" is lowercased and keeps the dialog open; any other string, or a value
    // that is not a string, lets it close.
    return !(answer.isString() && platform::asciiLowercase(answer.string()) == "noclose");
}

void XDialogContentView::destroy() {
    // The cast gives null for a missing view as well as for one not bound to a query, and both are
    // left alone.
    if (auto* query = dynamic_cast<XSQLDataDelegate*>(dialogView_.get())) query->destroy();
}

void XDialogContentView::regCallback(const std::shared_ptr<platform::Object>& target,
                                     const std::string& selector) {
    // Replaces the earlier registration; a null target or an empty selector switches the callback
    // off. As the target is held strongly, one that also owns the dialog keeps both alive until it
    // is replaced.
    target_ = target;
    callback_ = selector;
}

// ---- window

platform::Rect placeDialogAtPoint(const platform::Size& size, const platform::Point& pointer,
                                  const platform::Rect& visible) {
    // The far edges are clamped first and the near ones last, so the near edge wins for an
    // oversized window. On a visible width of 1920 from 0, a 400 wide dialog with the pointer at
    // 1900 moves from 1700 to 1520; one 2000 wide gets -80, then 0.
    double x = pointer.x - size.width / 2, y = pointer.y - size.height / 2;
    x = std::max(visible.x(), std::min(x, visible.maxX() - size.width));
    y = std::max(visible.y(), std::min(y, visible.maxY() - size.height));
    return {std::round(x), std::round(y), size.width, size.height};
}

XDialog::XDialog(const platform::Rect& windowRect) : Window(windowRect, platform::kWindowStyleBorderless) {}

std::shared_ptr<XDialog> XDialog::initWithTitle(const std::string& title,
                                                const std::shared_ptr<platform::View>& dialogView,
                                                const platform::Rect& frame, int64_t buttonGroupType) {
    const double strip = XDialogTitleView::kHeight;
    // The window grows upwards by the strip, so the content lands exactly on `frame`: (100, 100,
    // 400, 300) gives a window at (100, 78, 400, 322).
    platform::Rect windowRect(frame.x(), frame.y() - strip, frame.width(), frame.height() + strip);
    // Both coordinates must be -1. The size passed on includes the strip, so the whole window is
    // kept on screen.
    if (frame.x() == -1 && frame.y() == -1) {
        const platform::Point pointer = platform::Application::shared().mouseLocation();
        const platform::Screen screen = platform::Screen::screenForRect(platform::Rect(pointer.x, pointer.y, 1, 1));
        windowRect = placeDialogAtPoint(windowRect.size, pointer, screen.visibleFrame);
    }
    std::shared_ptr<XDialog> dialog(new XDialog(windowRect));
    dialog->finishCreation();
    dialog->setDelegate(std::static_pointer_cast<XDialog>(dialog->shared_from_this()));

    auto root = dialog->contentView();
    dialog->titleView_ = std::make_shared<XDialogTitleView>(platform::Rect(0, 0, frame.width(), strip));
    dialog->titleView_->setAutoresizingMask(platform::kViewWidthSizable | platform::kViewMaxYMargin);
    root->addSubview(dialog->titleView_);

    dialog->setAcceptsMouseMovedEvents(true);
    dialog->setTitle(title);

    auto content = XDialogContentView::create();
    content->setAutoresizingMask(platform::kViewWidthSizable | platform::kViewHeightSizable);
    // Size and group are set before the framed view goes in, so its first layout already uses the
    // final values.
    content->setFrame({0, strip, frame.width(), frame.height()});
    content->setButtonGroupType(buttonGroupType);
    content->setDialogView(dialogView);
    root->addSubview(content);
    dialog->content_ = content;
    dialog->selectNextKeyView();

    // The colour scheme is read once, here; a later change does not reach a dialog already made.
    dialog->appearance_ =
        XShellServices::currentColorScheme() == 0 ? Appearance::kVibrantLight : Appearance::kVibrantDark;
    dialog->setBackgroundColor(dialog->appearance_ == Appearance::kVibrantLight ? kLightBackground
                                                                                : kDarkBackground);
    return dialog;
}

std::shared_ptr<platform::Button> XDialog::buttonOk() const {
    return content_ ? content_->buttonOk() : nullptr;
}
std::shared_ptr<platform::Button> XDialog::buttonCancel() const {
    return content_ ? content_->buttonCancel() : nullptr;
}
std::shared_ptr<platform::Button> XDialog::buttonApply() const {
    return content_ ? content_->buttonApply() : nullptr;
}

void XDialog::regCallback(const std::shared_ptr<platform::Object>& target, const std::string& selector) {
    if (content_) content_->regCallback(target, selector);
}

int RunDialogOnce(const std::shared_ptr<platform::Window>& dialog) {
    if (!dialog) return platform::kModalResponseAbort;
    const int code = platform::Application::shared().runModalForWindow(dialog);
    // The qualified call runs the base window's close; XDialog::close would only stop a modal run
    // and hide the window again.
    dialog->platform::Window::close();
    return code;
}

// Does not pass through the content view's end, so neither the close check nor destroy runs.
void XDialog::close() {
    platform::Application::shared().stopModalWithCode(platform::kModalResponseCancel);
    orderOut();
}

void XDialog::windowDidBecomeKey(platform::Window& window) {
    (void)window;
    // The delegate is set before the strip is made, hence the null check.
    if (titleView_) titleView_->setNeedsDisplay(true);
}

}  // namespace xbase
