/*
 * Draws the title-bar search field and runs the one floating panel that holds the code-search
 * list. A click in the field and the opener installed for the main windows both end in
 * ShowKeyboardGenius, which places the panel, gives the list the keys and hands it the text.
 * Fields enter themselves in a shared table when they draw or are clicked, and ShowKeyboardGenius
 * looks there for the field to hang the panel under. createKeyboardGeniusWindow has to run first,
 * because until then there is no panel and ShowKeyboardGenius returns without doing anything. The
 * panel methods mostly pass the call on to the list and decide when the panel leaves the screen.
 */
#include "frame/ZEUIKeyboardGeniusWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/ZEAppService.h"
#include "frame/ZEUIKeyboardGeniusView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEWStyleSheet.h"
#include "xbase/MainFrameColor.h"

namespace frame {

using platform::Color;
using platform::Point;
using platform::Rect;

// currentColors writes style-sheet values into these properties by name, so a key in the sheet has
// to match a name declared here.
HX_CLASS(ZEUIKeyboardGeniusStatusView) {
    using S = ZEUIKeyboardGeniusStatusView;
    c.declare({
        property("autohidden", &S::autohidden),
        property("hiddentitle", &S::hiddentitle),
        property("searchcolor", &S::searchcolor),
        property("fillcolor", &S::fillcolor),
    });
}

HX_CLASS(ZEUIKeyboardGeniusWindow) {}

namespace {

// Returned by reference so that createKeyboardGeniusWindow can replace the panel in place; empty
// until it does.
std::shared_ptr<ZEUIKeyboardGeniusWindow>& sharedPanel() {
    static std::shared_ptr<ZEUIKeyboardGeniusWindow> panel;
    return panel;
}

// Both ends are weak, so the table keeps neither a closed window nor its field alive.
struct FieldLink {
    std::weak_ptr<platform::Window> window;
    std::weak_ptr<ZEUIKeyboardGeniusStatusView> field;
};

std::vector<FieldLink>& fieldLinks() {
    static std::vector<FieldLink> links;
    return links;
}

void registerField(const std::shared_ptr<platform::Window>& window,
                   const std::shared_ptr<ZEUIKeyboardGeniusStatusView>& field) {
    auto& links = fieldLinks();
    // Dropping the window's earlier link along with the dead ones leaves one link per window, so
    // registering on every draw does not grow the table.
    std::erase_if(links, [&](const FieldLink& l) { return l.window.expired() || l.window.lock() == window; });
    links.push_back({window, field});
}

// A missing colour becomes 0, which has zero alpha in 0xAABBGGRR and so is fully transparent.
uint32_t colorInt(const std::optional<Color>& c) {
    return c ? c->toInt() : 0;
}

}  // namespace

// ---- the field

ZEUIKeyboardGeniusStatusView::ZEUIKeyboardGeniusStatusView() {
    setTagname(std::string("keyboardgenius"));
}

void ZEUIKeyboardGeniusStatusView::setString(const std::optional<std::string>& text) {
    // The same text again is skipped, with one exception: a field that was clicked but never given
    // text holds no string and is still pushed, so clearing it must go on to reset the state.
    if (stringInput_ == text && (text || state_ == kNormal)) return;
    stringInput_ = text;
    if (!text) state_ = kNormal;
    setNeedsDisplay(true);
}

// The colours come from one source as a whole: the main-frame record if there is no sheet or no
// style for the current state, otherwise the properties the style has filled.
ZEUIKeyboardGeniusStatusView::Colors ZEUIKeyboardGeniusStatusView::currentColors() {
    const auto& record = xbase::gMainFrameColor;
    Colors c{static_cast<uint32_t>(record.keyBoardGeniusBackground), static_cast<uint32_t>(record.keyBoardGeniusForeground),
             static_cast<uint32_t>(record.keyBoardGeniusSearch), static_cast<uint32_t>(record.keyBoardGeniusBorder)};
    const auto sheet = ZEAppService::getAppService().getFrameWSStyle();
    if (!sheet) return c;
    std::string name = "keyboardgenius";
    if (state_ == kHovered) name += "_hover";
    if (state_ == kPushed) name += "_pushed";
    auto style = sheet->wssDictionaryForName(name);
    if (!style) return c;
    // The values are stored in this view, so a key that the hover or pushed style leaves out keeps
    // whatever an earlier style wrote.
    for (const auto& [key, value] : *style)
        if (!key.empty()) widgets::setPropertyValue(*this, platform::Value(value), key);
    return {colorInt(fillcolor), colorInt(appearance().forecolor), colorInt(searchcolor),
            colorInt(appearance().bordercolor)};
}

std::shared_ptr<platform::View> ZEUIKeyboardGeniusStatusView::hitTest(const platform::Point& pointInSuperview) {
    return squeezed() ? nullptr : ZEUIView::hitTest(pointInSuperview);
}

void ZEUIKeyboardGeniusStatusView::drawRect(const Rect& dirtyRect) {
    if (squeezed()) {
        // Nothing to show in so little room; the field still answers for its window.
        if (auto w = window(); std::dynamic_pointer_cast<frame::ZEUIMainWindow>(w))
            registerField(w, std::static_pointer_cast<ZEUIKeyboardGeniusStatusView>(shared_from_this()));
        return;
    }
    ZEUIView::drawRect(dirtyRect);
    auto& ctx = *platform::GraphicsContext::current();
    const Colors colors = currentColors();
    const Rect R = bounds().insetBy(1, 1);
    ZEUIKeyboardGeniusView::drawRoundedBox(ctx, R, colors.fill, colors.border);
    // The circle of the search mark is sized from the box. With bounds 26 high, R is 24 high, the
    // circle is 14 wide and starts at x 19, and the placeholder starts at 19 + 14 + 8 = 41.
    const double side = R.height() - 10;
    const Rect C(R.x() + R.height() / 2 + 6, R.y() + 4, side, side);
    platform::TextAttributes attrs;
    attrs.font = platform::Font("Helvetica Neue", 14);
    attrs.foreground = Color::fromInt(colors.fore);
    attrs.paragraph.alignment = platform::TextAlignment::kLeft;
    // Text draws from the top of its rectangle: the line's own height centred in the box keeps it off
    // the upper edge whatever the box's height.
    const auto lineIn = [&R](const platform::AttributedString& line, double x, double width) {
        const double h = line.size().height;
        return Rect(x, R.y() + std::round((R.height() - h) / 2), width, h);
    };
    if (!stringInput_ || stringInput_->empty()) {
        ctx.setStrokeColor(Color::fromInt(colors.search));
        ctx.strokePath(platform::BezierPath::oval(C));
        const double k = C.x() + 2 * side / 3, l = C.y() + 2 * side / 3;
        ctx.strokeLine({k + 2, l + 2}, {k + 7, l + 7});
        const double x = C.x() + side + 8;
        const platform::AttributedString placeholder("代码/拼音/名称", attrs);
        placeholder.drawInRect(ctx, lineIn(placeholder, x, std::max(0.0, bounds().width() - x - R.height() / 2)));
    } else {
        ctx.save();
        // Scrolled text can start left of the field; the clip keeps it off the box's left edge.
        ctx.clipToRect(Rect(R.x() + 8, R.y(), R.width() - 8, R.height()));
        platform::AttributedString line(*stringInput_, attrs);
        const double textWidth = line.size().width;
        double x = R.x() + R.height() / 2;
        // The text scrolls left once the caret would pass the field's right end.
        const double excess = x + textWidth + 4 - (bounds().width() - 12);
        // For bounds 200 by 26 and text 190 wide, x starts at 13 and the excess is 13 + 190 + 4 -
        // 188 = 19. The text moves to -6 and the 2-point caret spans 186 to 188, just inside the
        // 12-point right margin.
        if (excess > 0) x -= std::ceil(excess);
        line.drawInRect(ctx, lineIn(line, x, textWidth + 2));
        ctx.setFillColor(Color::fromInt(colors.fore));
        ctx.fillRect(Rect(x + textWidth + 2, R.y() + 2, 2, R.height() - 2));
        ctx.restore();
    }
    if (auto w = window(); std::dynamic_pointer_cast<frame::ZEUIMainWindow>(w))
        registerField(w, std::static_pointer_cast<ZEUIKeyboardGeniusStatusView>(shared_from_this()));
}

void ZEUIKeyboardGeniusStatusView::mouseEntered(const platform::Event& e) {
    ZEUIView::mouseEntered(e);
    // Only a normal field turns hovered. A pushed one stays pushed while the pointer comes and
    // goes, until setString receives no text.
    if (state_ == kNormal) state_ = kHovered;
    setNeedsDisplay(true);
}

void ZEUIKeyboardGeniusStatusView::mouseExited(const platform::Event& e) {
    ZEUIView::mouseExited(e);
    if (state_ == kHovered) state_ = kNormal;
    setNeedsDisplay(true);
}

void ZEUIKeyboardGeniusStatusView::mouseDown(const platform::Event& e) {
    (void)e;
    auto self = std::static_pointer_cast<ZEUIKeyboardGeniusStatusView>(shared_from_this());
    // Registered before the panel opens, because ShowKeyboardGenius finds the field through this
    // table, not through its arguments.
    if (auto w = window(); std::dynamic_pointer_cast<frame::ZEUIMainWindow>(w)) registerField(w, self);
    ShowKeyboardGenius(std::string(), window(), self);
    // Set after the call, so a setString without text during the opening cannot undo the pushed
    // state.
    state_ = kPushed;
    setNeedsDisplay(true);
}

// Gives null when the window has no link or its field is gone; callers then do without a field.
std::shared_ptr<ZEUIKeyboardGeniusStatusView> statusViewOf(const frame::ZEUIMainWindow& window) {
    for (const FieldLink& l : fieldLinks())
        if (auto w = l.window.lock(); w.get() == &window) return l.field.lock();
    return nullptr;
}

// ---- the panel

std::shared_ptr<ZEUIKeyboardGeniusWindow> ZEUIKeyboardGeniusWindow::create(const Rect& contentRect) {
    std::shared_ptr<ZEUIKeyboardGeniusWindow> w(new ZEUIKeyboardGeniusWindow(
        contentRect, platform::kWindowStyleClosable | platform::kWindowStyleMiniaturizable |
                         platform::kWindowStyleResizable));
    w->finishCreation();
    return w;
}

// listView finds the list through the content view, so before this has run the forwarding methods
// have no list and skip it.
void ZEUIKeyboardGeniusWindow::initContentView() {
    setFloatingPanel(true);
    auto list = std::make_shared<ZEUIKeyboardGeniusView>();
    setContentView(list);
    list->initSql();
    setAcceptsMouseMovedEvents(true);
}

std::shared_ptr<ZEUIKeyboardGeniusView> ZEUIKeyboardGeniusWindow::listView() const {
    return std::dynamic_pointer_cast<ZEUIKeyboardGeniusView>(contentView());
}

void ZEUIKeyboardGeniusWindow::setInputChar(const std::string& text, const std::shared_ptr<platform::Window>& target,
                                            const std::shared_ptr<platform::View>& firstResponder,
                                            const std::shared_ptr<ZEUIKeyboardGeniusStatusView>& statusView) {
    setHidesOnDeactivate(true);
    if (auto list = listView()) list->setInputChar(text, target, firstResponder, statusView);
}

void ZEUIKeyboardGeniusWindow::enterInput() {
    // The row is opened while the input is still there: if ordering out takes the keys away,
    // resignKeyWindow may clear the list.
    if (auto list = listView()) list->enterInput();
    orderOut();
}

void ZEUIKeyboardGeniusWindow::escapeInput() {
    if (auto list = listView()) list->escapeInput();
    orderOut();
}

void ZEUIKeyboardGeniusWindow::deleteInput() {
    if (auto list = listView()) list->deleteInput();
}

void ZEUIKeyboardGeniusWindow::resignKeyWindow() {
    platform::Panel::resignKeyWindow();
    auto list = listView();
    // The user went elsewhere: a choice still waiting for its answer is not made behind their back.
    if (list) list->dropHeldEnter();
    auto field = list ? list->statusView() : nullptr;
    // Without a field, or with one that is not autohidden, the panel stays up and keeps its input.
    if (field && field->autohidden) {
        orderOut();
        list->clearContent();
    }
}

std::shared_ptr<ZEUIKeyboardGeniusWindow> KeyboardGeniusWindow() {
    return sharedPanel();
}

void createKeyboardGeniusWindow() {
    // A fresh panel for each launch (a test process launches many times).
    if (auto old = sharedPanel()) old->close();
    // The 100 by 100 size doubles as the mark of a panel not yet opened, which ShowKeyboardGenius
    // tests; change both together.
    sharedPanel() = ZEUIKeyboardGeniusWindow::create({10, 10, 100, 100});
    sharedPanel()->initContentView();
    frame::setCodeSearchOpener([](frame::ZEUIMainWindow& window, const std::string& text) {
        auto w = std::static_pointer_cast<platform::Window>(window.shared_from_this());
        // The window's first responder is read here, before ShowKeyboardGenius moves the keys to
        // the panel's list.
        ShowKeyboardGenius(text, w, std::dynamic_pointer_cast<platform::View>(window.firstResponder()));
    });
}

// Empty text sorts before all the ranges and is refused, and "Za" is refused because it sorts
// after "Z".
bool IsKeyboardGeniusStartKey(const std::string& text) {
    // Compared as whole texts: "A" <= t <= "Z" also takes "AB"; the main window passes single keys.
    return (text >= "A" && text <= "Z") || (text >= "a" && text <= "z") || (text >= "0" && text <= "9") ||
           text == ".";
}

void ShowKeyboardGenius(const std::string& text, const std::shared_ptr<platform::Window>& window,
                        const std::shared_ptr<platform::View>& view) {
    auto panel = sharedPanel();
    if (!panel) return;
    auto main = std::dynamic_pointer_cast<frame::ZEUIMainWindow>(window);
    // A window that is null or of another kind falls back to the application's main window; if
    // that is no ZEUIMainWindow either, nothing opens.
    if (!main) main = std::dynamic_pointer_cast<frame::ZEUIMainWindow>(platform::Application::shared().mainWindow());
    if (!main) return;
    auto field = statusViewOf(*main);
    Rect frame = panel->frame();
    const bool firstOpening = frame.size.width == 100 && frame.size.height == 100;
    // The first opening takes 360 by 330; later ones keep the panel's current size, including a
    // resize by the user.
    const platform::Size size = firstOpening ? platform::Size{360, 330} : frame.size;
    Point origin;
    // The link may outlast the field's stay in that window, so the field's present window is
    // checked before its position is used.
    if (field && field->window() == main) {
        // With the main window at (100, 50) and the field at (300, 8), 30 high, the panel's origin
        // is (100 + 300 - 44, 50 + 38 + 1) = (356, 89).
        const Rect R = field->convertRectToView(field->bounds(), nullptr);
        // 44 points left of the field, hanging 1 point below it.
        origin = {main->frame().x() + R.x() + 15 - 59, main->frame().y() + R.maxY() + 1};
    } else {
        // Without a usable field the panel is centred just below the title bar: a 1200-point
        // window at x 100 puts a 360-point panel at 100 + 420 = 520.
        origin = {main->frame().x() + (main->frame().width() - size.width) / 2,
                  main->frame().y() + main->titleBarHeight() + 1};
    }
    panel->setFrame(Rect(origin, size), true, false);
    panel->setHidesOnDeactivate(true);
    panel->makeKeyAndOrderFront();
    // The list takes the keys before it receives the text, so typing that follows the start key
    // goes to the same input.
    if (auto list = panel->listView()) panel->makeFirstResponder(list);
    panel->setInputChar(text, window, view, field);
}

}  // namespace frame
