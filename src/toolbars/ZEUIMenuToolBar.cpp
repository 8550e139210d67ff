/*
 * Runs a strip of buttons as a menu bar, or as a row of shortcut keys. A click goes from the
 * button to the strip, which builds that button's menu from its XML node, pops it up and keeps
 * weak references to both. A repeating timer then compares the pointer with the open button; over
 * another button it cancels the menu, and the close callback opens the next one from the run loop.
 * The touch-bar flag has to be set before initialization, because that is when the key buttons are
 * loaded.
 */
#include "toolbars/ZEUIMenuToolBar.h"

#include <cmath>

#include "platform/object/ClassBuilder.h"
#include "platform/object/ValueCoding.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "toolbars/ZEToolBarItem.h"
#include "toolbars/ZEToolbarServices.h"
#include "xbase/MainFrameColor.h"

namespace toolbars {

using platform::Color;
using platform::Point;
using platform::Rect;

HX_CLASS(ZEUIMenuToolBarButton) {
    c.declare({
        property("shorCut", &ZEUIMenuToolBarButton::shorCut),
    });
}

HX_CLASS(ZEUIMenuToolBar) {
    c.declare({
        property("useTouchBar", &ZEUIMenuToolBar::useTouchBar, &ZEUIMenuToolBar::setUseTouchBar),
        property("autoPopMenu", &ZEUIMenuToolBar::autoPopMenu),
        method("allButtonMenu", &ZEUIMenuToolBar::allButtonMenu),
    });
}

// ---- the button

// The colours the page gave, until a style sheet gives others.
void ZEUIMenuToolBarButton::onInitialize() {
    ZEUIButton::onInitialize();
    // Taken after the base call, so these are the colours the base left in the appearance.
    // highlight(false) and hovered(false) paint them back.
    defBackColor = appearance().backcolor;
    defForeColor = appearance().forecolor;
}

void ZEUIMenuToolBarButton::viewDidSetFrameStyle() {
    ZEUIButton::viewDidSetFrameStyle();
    // A style sheet may have replaced the colours, so the resting pair is taken again; otherwise
    // the next hover would end in the old ones.
    defBackColor = appearance().backcolor;
    defForeColor = appearance().forecolor;
}

void ZEUIMenuToolBarButton::viewDidMoveToSuperview() {
    ZEUIButton::viewDidMoveToSuperview();
    if (auto bar = std::dynamic_pointer_cast<ZEUIMenuToolBar>(superview())) menutoolbar_ = bar;
}

void ZEUIMenuToolBarButton::doMouseAction(const platform::Event&) {
    if (auto bar = menutoolbar())
        bar->menuButtonClick(std::static_pointer_cast<ZEUIMenuToolBarButton>(shared_from_this()));
}

// Shared by the pressed and hovered looks. It overwrites the live appearance, which is why the
// resting colours are kept apart in defBackColor and defForeColor.
void ZEUIMenuToolBarButton::showColors(const std::optional<Color>& back, const std::optional<Color>& fore) {
    appearance().setBackcolor(*this, back);
    appearance().forecolor = fore;
    setNeedsDisplay(true);
}

void ZEUIMenuToolBarButton::highlight(bool on) {
    if (on) showColors(pushdownbackcolor, pushdownforecolor);
    else showColors(defBackColor, defForeColor);
}

void ZEUIMenuToolBarButton::hovered(bool on) {
    if (on) showColors(hoverbackcolor, hoverforecolor);
    else showColors(defBackColor, defForeColor);
}

// Picks the separator by what the URL already has: "a" gives "a?targetbrowser=newtab", "a?x=1"
// gives "a?x=1&targetbrowser=newtab", and "a?" gets the parameter with no separator.
std::string ZEUIMenuToolBarButton::newTabUrl(const std::string& url) {
    const size_t q = url.find('?');
    if (q == std::string::npos) return url + "?targetbrowser=newtab";
    if (q + 1 < url.size()) return url + "&targetbrowser=newtab";
    return url + "targetbrowser=newtab";
}

void ZEUIMenuToolBarButton::menuClickItem(const std::shared_ptr<platform::MenuItem>& item) {
    auto* zi = dynamic_cast<widgets::ZEMenuItem*>(item.get());
    // Items of another class or without data carry no command, so picking them does nothing.
    if (!zi || zi->data.empty()) return;
    auto* services = ZEToolbarServices::instance();
    if (!services) return;
    const std::string url = services->commandUrl(platform::longLongValue(zi->data));
    if (url.empty()) return;
    services->navigate(newTabUrl(url));
}

std::shared_ptr<widgets::ZEMenu> ZEUIMenuToolBarButton::buildMenu() {
    const platform::XMLElement node = widgets::ZEMenu::menuNode(xmlNode());
    if (!node) return nullptr;
    auto menu = widgets::ZEMenu::menuCreateWithXMLNode(
        node, std::static_pointer_cast<widgets::ZEUIView>(shared_from_this()));
    // A menu without items counts as no menu, so popMenuWithButton stops the scan instead of
    // popping up an empty one.
    if (menu && menu->items().empty()) return nullptr;
    return menu;
}

// ---- the strip

ZEUIMenuToolBar::ZEUIMenuToolBar() {
    pauseMouseInOutButton = true;
}

ZEUIMenuToolBar::~ZEUIMenuToolBar() {
    if (timer1_) timer1_->invalidate();
}

std::shared_ptr<ZEUIMenuToolBar> ZEUIMenuToolBar::selfBar() {
    return std::static_pointer_cast<ZEUIMenuToolBar>(shared_from_this());
}

void ZEUIMenuToolBar::setUseTouchBar(bool on) {
    useTouchBar_ = on;
    // Despite its name, this flag being true is what lets mouseMoved recolour buttons; touch-bar
    // mode turns that off.
    pauseMouseInOutButton = !on;
}

void ZEUIMenuToolBar::onInitialize() {
    ZEUIToolBarView::onInitialize();
    if (useTouchBar_) loadTouchBarData();
}

void ZEUIMenuToolBar::menuButtonClick(const std::shared_ptr<ZEUIMenuToolBarButton>& sender) {
    if (useTouchBar_) {
        // In touch-bar mode no menu opens and no scan starts. A button without a shortcut ignores
        // the click.
        if (sender && sender->shorCut && !sender->shorCut->empty())
            if (auto* s = ZEToolbarServices::instance()) s->doCommandByShortCut(*sender->shorCut);
        return;
    }
    startScan();
    popMenuWithButton(sender);
}

void ZEUIMenuToolBar::popMenuWithButton(const std::shared_ptr<ZEUIMenuToolBarButton>& button) {
    auto menu = button ? button->buildMenu() : nullptr;
    if (!menu) {
        // Nothing opens, so nothing will close: the scan stops here instead of running on.
        stopScan();
        return;
    }
    // Both are set before startScan, which highlights whatever oldBtn() returns. The references
    // are weak, so the local menu pointer is what keeps the menu alive during the pop-up call.
    oldBtn_ = button;
    oldMenu_ = menu;
    startScan();
    menu->setDelegate(std::static_pointer_cast<platform::MenuDelegate>(selfBar()));
    // Top-left corner at the button's left edge, the strip's height plus 4 below the button's top.
    menu->popUpMenuPositioningItem(nullptr, Point{0, bounds().size.height + 4}, button);
}

void ZEUIMenuToolBar::startScan() {
    // Callable repeatedly: a running timer is kept, and only the highlight is applied again.
    // menuButtonClick relies on this, as popMenuWithButton calls startScan a second time once the
    // button is known.
    if (!scanning_) {
        scanning_ = true;
        // The strip owns the timer, so a strong reference in its callback would form a cycle and
        // keep the strip alive.
        std::weak_ptr<ZEUIMenuToolBar> weak = selfBar();
        timer1_ = platform::RunLoop::main().addTimer(
            kScanIntervalMs, true,
            [weak](platform::Timer&) {
                if (auto bar = weak.lock()) bar->scanPopMenu1();
            },
            platform::kCommonRunLoopModes);
    }
    if (auto b = oldBtn()) b->highlight(true);
}

void ZEUIMenuToolBar::stopScan() {
    scanning_ = false;
    if (timer1_) {
        timer1_->invalidate();
        timer1_.reset();
    }
    // Resting colours go back before the reference is dropped, since afterwards nothing here knows
    // which button was pressed.
    if (auto b = oldBtn()) {
        b->highlight(false);
        oldBtn_.reset();
        oldMenu_.reset();
    }
}

// Timer tick. It only cancels the open menu; opening the next one is left to menuDidClose. The
// open button itself and places without a button leave the menu alone.
void ZEUIMenuToolBar::scanPopMenu1() {
    auto under = mouseAtSubButton(platform::Application::shared().mouseLocation());
    if (!under || under == oldBtn()) return;
    if (auto menu = oldMenu(); menu && menu->isTracking()) menu->cancelTrackingWithoutAnimation();
}

void ZEUIMenuToolBar::menuDidClose(platform::Menu& menu) {
    auto closed = oldBtn();
    // A close report from some other menu must not count as the remembered button's own close.
    if (oldMenu().get() != &menu) closed = nullptr;
    // Read the remembered button and the pointer first, because stopScan clears the button.
    auto under = mouseAtSubButton(platform::Application::shared().mouseLocation());
    stopScan();
    // Pointer still on the button whose menu just closed: leave it closed, otherwise a click meant
    // to close the menu would open it again.
    if (under && under == closed) return;
    std::weak_ptr<ZEUIMenuToolBar> weak = selfBar();
    std::weak_ptr<ZEUIMenuToolBarButton> next = under;
    // Posted so that the next menu opens after this close callback has returned. Strip and button
    // are held weakly, since either may be gone by then. Without a next button the task just
    // redraws the strip.
    platform::RunLoop::main().post([weak, next] {
        auto bar = weak.lock();
        if (!bar) return;
        bar->setNeedsDisplay(true);
        if (auto b = next.lock()) {
            bar->startScan();
            bar->popMenuWithButton(b);
        }
    });
}

std::shared_ptr<ZEUIMenuToolBarButton> ZEUIMenuToolBar::buttonAtLocalPoint(Point p) const {
    for (const auto& v : subviews()) {
        auto b = std::dynamic_pointer_cast<ZEUIMenuToolBarButton>(v);
        if (!b || b->isHidden()) continue;
        const Rect f = b->frame();
        // Half-open ranges give a shared edge to one button: with neighbours at 0 to 40 and 40 to
        // 80, x = 40 belongs to the second.
        if (p.x >= f.x() && p.x < f.maxX() && p.y >= f.y() && p.y < f.maxY()) return b;
    }
    return nullptr;
}

bool ZEUIMenuToolBar::pointIsInWindow(Point screenPoint) const {
    auto w = window();
    if (!w) return false;
    const Rect f = w->frame();
    return screenPoint.x >= f.x() && screenPoint.x <= f.maxX() && screenPoint.y >= f.y() &&
           screenPoint.y <= f.maxY();
}

std::shared_ptr<ZEUIMenuToolBarButton> ZEUIMenuToolBar::mouseAtSubButton(Point screenPoint) const {
    if (!pointIsInWindow(screenPoint)) return nullptr;
    // Through the strip's own coordinates, wherever it sits in the window.
    return buttonAtLocalPoint(convertPointFromScreen(screenPoint));
}

void ZEUIMenuToolBar::hoverButton(const std::shared_ptr<ZEUIMenuToolBarButton>& button) {
    auto old = oldHoverBtn();
    // Moves within one button, or between two places without a button, stop here and cause no
    // repaint.
    if (old == button) return;
    if (old) old->hovered(false);
    oldHoverBtn_ = button;
    if (button) button->hovered(true);
}

void ZEUIMenuToolBar::mouseMoved(const platform::Event& e) {
    ZEUIToolBarView::mouseMoved(e);
    if (!pauseMouseInOutButton) return;
    hoverButton(buttonAtLocalPoint(convertPointFromView(e.locationInWindow, nullptr)));
}

void ZEUIMenuToolBar::mouseExited(const platform::Event&) {
    if (auto old = oldHoverBtn()) old->hovered(false);
    oldHoverBtn_.reset();
}

std::shared_ptr<widgets::ZEMenu> ZEUIMenuToolBar::allButtonMenu() {
    auto all = std::make_shared<widgets::ZEMenu>();
    for (const auto& v : subviews()) {
        auto b = std::dynamic_pointer_cast<ZEUIMenuToolBarButton>(v);
        if (!b || b->isHidden()) continue;
        auto item = std::make_shared<widgets::ZEMenuItem>();
        item->setTag(2000);
        item->setTitle(b->title().value_or(""));
        // Each call builds fresh submenus. A button without a menu still gets its item, just with
        // no submenu.
        if (auto sub = b->buildMenu()) item->setSubmenu(sub);
        all->addItem(item);
    }
    return all;
}

namespace {
// Unpacks a 32-bit colour with red in the lowest byte and alpha in the highest: 0xFF336699 gives
// red 0.6, green 0.4, blue 0.2, alpha 1. The cast drops the upper half of the 64-bit value.
Color paletteColor(int64_t v) {
    const auto u = static_cast<uint32_t>(v);
    return Color((u & 0xff) / 255.0, ((u >> 8) & 0xff) / 255.0, ((u >> 16) & 0xff) / 255.0,
                 ((u >> 24) & 0xff) / 255.0);
}
}  // namespace

void ZEUIMenuToolBar::loadTouchBarData() {
    auto* services = ZEToolbarServices::instance();
    if (!services) return;
    // Entries are read until the first one without a label, so a gap in the numbering ends the
    // strip.
    for (int64_t k = 1;; ++k) {
        const auto label = services->keyFunctionLabel(k);
        if (!label) break;
        const auto shortcut = services->keyFunctionShortcut(k);
        auto item = std::make_shared<ZEToolBarItem>();
        item->itemName = "touchbar" + std::to_string(k);
        // Shortcut "F1" with label "Help" shows "F1 Help"; without a shortcut the button's text
        // stays empty.
        item->itemText = shortcut && !shortcut->empty() ? *shortcut + " " + *label : std::string();
        item->itemIdentifier = "menubutton";
        item->itemType = "0";
        // Eight palette entries are used in turn: key 1 takes index 1, key 7 index 7, key 8 index
        // 0, key 9 index 1 again.
        const Color back = paletteColor(xbase::gMainFrameColor.rainbowBarItemBackground[k % 8]);
        const Color fore = paletteColor(xbase::gMainFrameColor.rainbowBarItemForeground[k % 8]);
        // Hover a little lighter, pressed a little darker than the button.
        const Color hover = back.blended(Color::whiteColor(), 0.25);
        const Color down = back.blended(Color::blackColor(), 0.25);
        using platform::coding::colorToHexString;
        // The settings travel as text, like attributes given in a page. The shorCut entry is what
        // menuButtonClick later runs. Note that addItemParam takes the value first and the key
        // second.
        for (const auto& [key, value] :
             std::initializer_list<std::pair<std::string, std::string>>{
                 {"cornerRadiusValue", "5.0"},
                 {"showClose", "NO"},
                 {"nostyle", "YES"},
                 {"fontsize", "13"},
                 {"shorCut", shortcut.value_or("")},
                 {"backcolor", colorToHexString(back)},
                 {"forecolor", colorToHexString(fore)},
                 {"hoverforecolor", colorToHexString(fore)},
                 {"pushdownforecolor", colorToHexString(fore)},
                 {"hoverbackcolor", colorToHexString(hover)},
                 {"pushdownbackcolor", colorToHexString(down)}})
            item->addItemParam(value, key);
        addItem(item);
    }
}

}  // namespace toolbars
