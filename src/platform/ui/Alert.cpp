/*
 * Builds an alert's panel from its texts, accessory and buttons, then shows it as a modal run, a
 * sheet or a panel of its own. Each button carries a code, and buttonPressed hands it back along
 * the route in use: the modal run, the sheet's parent or the stored handler. An installed
 * responder answers instead of the panel. Texts, accessory and buttons must be set before the
 * first build, which lays them out once.
 */
#include "platform/ui/Alert.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/AttributedString.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"

namespace platform {

namespace {
// One responder shared by all alerts; while it is empty, alerts are really shown.
Alert::Responder& responder() {
    static Alert::Responder r;
    return r;
}
constexpr double kWidth = 420;
constexpr double kMargin = 20;
}  // namespace

Alert::Alert() = default;

// The buttons' handlers hold a plain this, so the panel is closed when the alert goes.
Alert::~Alert() {
    if (panel_ && !panel_->isClosed()) panel_->close();
}

void Alert::setHeadlessResponder(Responder r) { responder() = std::move(r); }

std::shared_ptr<Button> Alert::addButtonWithTitle(const std::string& title) {
    // The code counts the buttons added so far: the third one gets 1000 + 2 = 1002.
    int code = kAlertFirstButtonReturn + static_cast<int>(buttons_.size());
    auto b = Button::buttonWithTitle(title, [this, code](Button&) { buttonPressed(code); });
    b->setTag(code);
    // The first button takes Return whatever its title, so a "Cancel" added first does not answer
    // Escape.
    if (buttons_.empty())
        b->setKeyEquivalent("\r");
    else if (title == "Cancel" || title == "取消")
        b->setKeyEquivalent("\x1b");
    buttons_.push_back(b);
    return b;
}

void Alert::build() {
    if (panel_) return;
    if (buttons_.empty()) addButtonWithTitle("OK");
    // Multi-line: messages keep their line breaks and wrap at the width.
    auto label = [](const std::string& text, bool bold, double width) {
        auto f = std::make_shared<TextView>();
        f->setEditable(false);
        f->setSelectable(true);
        f->setBordered(false);
        f->setBackgroundColor(std::nullopt);
        f->setFont(bold ? Font::boldSystemFont(13) : Font::systemFont(11));
        TextAttributes a;
        a.font = f->font();
        // Measured in the view's own font: a height of 30.2 becomes 31 + 8 = 39, and an empty text
        // still gets a frame 20 high.
        double h = std::ceil(AttributedString(text, a).boundingRect({width, 0}).height()) + 8;
        f->setFrame(Rect(0, 0, width, std::max(h, 20.0)));
        // Sized first: a string set into an empty frame scrolls to its end.
        f->setStringValue(text);
        return f;
    };
    // An accessory 500 wide makes the panel 540 wide, and the texts 500.
    double width = std::max(kWidth, accessory_ ? accessory_->frame().width() + 2 * kMargin : 0.0);
    double textWidth = width - 2 * kMargin;
    auto message = label(message_, true, textWidth);
    auto info = label(informative_, false, textWidth);
    double y = kMargin;
    message->setFrameOrigin({kMargin, y});
    y += message->frame().height() + 6;
    if (!informative_.empty()) {
        info->setFrameOrigin({kMargin, y});
        y += info->frame().height() + 6;
    }
    if (accessory_) {
        accessory_->setFrameOrigin({kMargin, y + 4});
        y += accessory_->frame().height() + 10;
    }
    y += 10;
    double height = y + 24 + kMargin;
    panel_ = Panel::create(Rect(0, 0, width, height), kWindowStyleTitled);
    panel_->setLevel(kModalPanelWindowLevel);
    // Centred on the main screen, a third of the way down.
    auto screens = Application::shared().backend().screens();
    if (!screens.empty()) {
        const Rect& v = screens.front().visibleFrame;
        panel_->setFrameOrigin({std::round(v.midX() - width / 2), std::round(v.y() + (v.height() - height) / 3)});
    }
    auto content = panel_->contentView();
    content->addSubview(message);
    if (!informative_.empty()) content->addSubview(info);
    if (accessory_) content->addSubview(accessory_);
    // Buttons right to left, the first at the right edge.
    double x = width - kMargin;
    // At width 420 a first button 80 wide spans 320 to 400, and the next one ends at 308.
    for (auto& b : buttons_) {
        Size s = b->intrinsicContentSize();
        x -= s.width;
        b->setFrame(Rect(x, y, s.width, s.height));
        content->addSubview(b);
        x -= 12;
    }
}

std::shared_ptr<Panel> Alert::window() {
    build();
    return panel_;
}

void Alert::buttonPressed(int code) {
    // Only the run is stopped here; runModal hides the panel once its loop returns.
    if (modal_) {
        Application::shared().stopModalWithCode(code);
        return;
    }
    if (auto parent = sheetParent_.lock(); parent && panel_) {
        // Cleared before endSheet, so the handler finds the alert already free of this parent.
        sheetParent_.reset();
        parent->endSheet(panel_, code);  // runs the handler
        return;
    }
    if (panel_) panel_->orderOut();
    // Moved to a local first, since the handler may show the alert again and set a new one.
    if (auto h = std::move(sheetHandler_)) h(code);
}

int Alert::runModal() {
    if (auto& r = responder()) {
        // The responder can count on at least one button whose code it can answer.
        if (buttons_.empty()) addButtonWithTitle("OK");
        return r(*this);
    }
    build();
    modal_ = true;
    int code = Application::shared().runModalForWindow(panel_);
    modal_ = false;
    panel_->orderOut();
    return code;
}

void Alert::beginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int)> handler) {
    if (auto& r = responder()) {
        if (buttons_.empty()) addButtonWithTitle("OK");
        int code = r(*this);
        if (handler) handler(code);
        return;
    }
    build();
    // Without a window, or when the window already has a sheet, the alert comes up as a panel of
    // its own and keeps the handler itself.
    if (window && !window->attachedSheet()) {
        sheetParent_ = window;
        window->beginSheet(panel_, std::move(handler));
        return;
    }
    sheetHandler_ = std::move(handler);
    panel_->makeKeyAndOrderFront();
}

}  // namespace platform
