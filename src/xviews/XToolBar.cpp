/*
 * Keeps a strip of buttons, lays them out, paints them and turns clicks into actions. The button
 * list runs parallel to the view's registered send actions, and the two are changed at the same
 * index. Layout stores a rectangle in each button packet, and the mouse code tests against those,
 * so clicks and hovering work on the result of the latest layout. A click changes the selection
 * according to the mode and then runs the button's target selector or sends its x-action. Painting
 * starts with a fresh layout and lets the shape decide between strip and button backgrounds.
 */
#include "xviews/XToolBar.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "xbase/XActionPacket.h"
#include "xbase/XDockHost.h"
#include "xbase/XShellServices.h"
#include "xviews/XDataCell.h"
#include "xviews/XListSearchView.h"

namespace xviews {

using platform::BezierPath;
using platform::Color;
using platform::Point;
using platform::Rect;

HX_CLASS(XToolBarButtonPacket) {
    c.declare({
        property("isSelected", &XToolBarButtonPacket::isSelected),
        property("key", &XToolBarButtonPacket::key),
        property("title", &XToolBarButtonPacket::title),
        property("addationalObject", &XToolBarButtonPacket::addationalObject),
        property("actionPacket", &XToolBarButtonPacket::actionPacket),
        property("rect", &XToolBarButtonPacket::rect),
        method("getKey", [](XToolBarButtonPacket& b) { return b.getKey(); }),
    });
}

namespace {

// Names the single bits of styleMask for the property declared below; a new style bit needs a row
// here to be listed with them.
constexpr platform::ValueName kToolBarStyleBits[] = {
    {"DrawBackground", XToolBar::kDrawBackground, "画背景"},
    {"DrawSelectedBackground", XToolBar::kDrawSelectedBackground, "选中背景"},
    {"CanAdd", XToolBar::kCanAdd, "可增加"},
    {"CanDelete", XToolBar::kCanDelete, "可删除"},
};

}  // namespace

HX_CLASS(XToolBar) {
    c.declare({
        property("useSystemColorScheme", &XToolBar::useSystemColorScheme)
            .design("UseSystemColorScheme", "使用系统颜色"),
        property("styleMask", &XToolBar::styleMask).bits(kToolBarStyleBits),
        property("buttonsFromSDB", &XToolBar::buttonsFromSDB),
        property("stringFontName", &XToolBar::stringFontName),
        property("pointFontSize", &XToolBar::pointFontSize),
        property("mouseOnIndex", &XToolBar::mouseOnIndex),
        property("stringCmd", &XToolBar::stringCmd).design("DefaultCmd", "缺省命令"),
        method("resetButtons", [](XToolBar& t) { t.resetButtons(); }),
        method("removeAllButtons", [](XToolBar& t) { t.removeAllButtons(); }),
        method("doZEUIAction:",
               [](XToolBar& t, std::shared_ptr<xbase::ZEUICommandPacket> a) { return t.doZEUIAction(a); }),
        method("getButtonsCount", [](XToolBar& t) { return t.getButtonsCount(); }),
        method("activeButtonAtIndex:", [](XToolBar& t, int64_t i) { return t.activeButtonAtIndex(i); }),
        method("activeButtonForKey:", [](XToolBar& t, std::string k) { return t.activeButtonForKey(k); }),
        method("setColorScheme:", [](XToolBar& t, int64_t s) { t.setColorScheme(s); }),
        // The dock view and the application follow the mouse over strips through these.
        method("mouseAtPoint:", [](XToolBar& t, platform::Point p) { return t.mouseAtPoint(p); }),
        method("activeButtonAtPoint:",
               [](XToolBar& t, platform::Point p) { return t.activeButtonAtPoint(p); }),
        method("setMouseOnIndex:", [](XToolBar& t, int64_t i) { t.setMouseOnIndex(i); }),
    });
}

// ---- colours

XToolBarColor& applicationToolBarColor() {
    static XToolBarColor color = [] {
        XToolBarColor c{};
        // Passes its own record on purpose: with a null one SetXToolBarColorScheme would call
        // applicationToolBarColor again while this static is still being initialised.
        SetXToolBarColorScheme(0, &c);
        return c;
    }();
    return color;
}

void SetXToolBarColorScheme(int64_t scheme, XToolBarColor* record) {
    // A null record means the application's shared colours. Schemes 0 and 10 give the light set,
    // other numbers the dark one.
    XToolBarColor& r = record ? *record : applicationToolBarColor();
    if (scheme == 0 || scheme == 10)
        r = {0xFF000000, 0xFFF0F0F0, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFFDDDDDD, 0xFFB6B6B6};
    else
        r = {0xFFD0D0D0, 0xFF4F4F4F, 0xFF00FFFF, 0xFF666666, 0xFFD0D0D0, 0xFF333333, 0xFF707070};
}

// ---- buttons

XToolBarButtonPacket::XToolBarButtonPacket(std::optional<std::string> k, std::optional<std::string> t,
                                           std::shared_ptr<platform::Image> i, std::string s,
                                           std::shared_ptr<platform::Object> target)
    : key(std::move(k)), title(std::move(t)), image(std::move(i)), selector(std::move(s)), target(std::move(target)) {}

// Starts from a copy of the shared colours; computeLayout refreshes it while useSystemColorScheme
// is on.
XToolBar::XToolBar() : toolbarColor(applicationToolBarColor()) {}

XToolBar::~XToolBar() = default;

void XToolBar::initSql() { initQueryPacket(std::string(kDefaultSQL), "XToolBar", "XToolBar"); }

void XToolBar::destroy() {
    XView::destroy();
    // The search list is created only on the first use of the add box, so it may not exist.
    if (xListSearchView) xListSearchView->destroy();
}

// Appends a packet and registers its send action in the same call, which keeps both lists in step.
// The key goes into the action's payload and the title into its remark, where resetButtons finds
// them again.
XToolBar::Button XToolBar::addButton(const std::optional<std::string>& key, const std::optional<std::string>& title,
                                     const std::shared_ptr<platform::Image>& image, const std::string& selector,
                                     const std::shared_ptr<platform::Object>& target) {
    auto button = std::make_shared<XToolBarButtonPacket>(key, title, image, selector, target);
    // The list is optional and is created with the first button.
    if (!buttons) buttons.emplace();
    buttons->push_back(button);
    button->actionPacket = registerSendXAction(
        xbase::kXActionKeyValue, std::make_shared<xbase::XActionPacket_StringForKey>(key, stringCmd), title);
    return button;
}

void XToolBar::removeAllButtons() {
    if (buttons) buttons->clear();
    // Deletes from the front until the call reports that nothing was deleted, so the send actions
    // go along with the buttons.
    while (deleteSDBSendXActionAtIndex(0)) {
    }
    setNeedsDisplay(true);
}

// Returns false for an index outside the strip. Button and send action are removed at the same
// index, so the lists must be in step beforehand.
bool XToolBar::removeButtonAtIndex(int64_t index) {
    if (index < 0 || index >= getButtonsCount()) return false;
    buttons->erase(buttons->begin() + index);
    deleteSDBSendXActionAtIndex(index);
    setNeedsDisplay(true);
    return true;
}

// An unknown key gives a null button, then index -1, and so false.
bool XToolBar::removeButtonForKey(const std::string& key) { return removeButtonAtIndex(indexOf(buttonForKey(key))); }

// Rebuilds the buttons from the registered send actions. Image, selector and target aren't part of
// an action, so the rebuilt buttons have none of them.
void XToolBar::resetButtons() {
    if (!buttons) buttons.emplace();
    buttons->clear();
    if (const XActions* sends = getSendXActions())
        for (const auto& action : *sends) {
            auto* payload = action ? dynamic_cast<xbase::XActionPacket_StringForKey*>(action->data.get()) : nullptr;
            // A null action or a payload of another type still gets a button, with what is lacking
            // left empty, so that button and action indices keep matching.
            auto button = std::make_shared<XToolBarButtonPacket>(payload ? payload->key : std::nullopt,
                                                                 action ? action->remark : std::nullopt, nullptr,
                                                                 std::string(), nullptr);
            button->actionPacket = action;
            buttons->push_back(button);
        }
}

// Compares packets by identity, not by key: another packet with the same key isn't found. Gives -1
// for a null button or a strip without a list.
int64_t XToolBar::indexOf(const Button& button) const {
    if (!button || !buttons) return -1;
    const auto it = std::find(buttons->begin(), buttons->end(), button);
    return it == buttons->end() ? -1 : it - buttons->begin();
}

// Gives null outside the range, which the index based getters and setters below rely on.
XToolBar::Button XToolBar::getButtonPacketAtIndex(int64_t index) const {
    return index >= 0 && index < getButtonsCount() ? (*buttons)[static_cast<size_t>(index)] : nullptr;
}

// With duplicate keys the first button wins. A button without a key doesn't match, not even an
// empty string.
XToolBar::Button XToolBar::buttonForKey(const std::string& key) const {
    if (buttons)
        for (const auto& b : *buttons)
            if (b->key == key) return b;
    return nullptr;
}

std::optional<std::string> XToolBar::getButtonTitleAtIndex(int64_t index) const {
    auto b = getButtonPacketAtIndex(index);
    return b ? b->title : std::nullopt;
}

std::optional<std::string> XToolBar::getButtonTitleForKey(const std::string& key) const {
    auto b = buttonForKey(key);
    return b ? b->title : std::nullopt;
}

// Changes the packet only. The action's remark keeps the title it was registered with, and
// resetButtons would bring that one back.
void XToolBar::setButtonTitle(const std::optional<std::string>& title, int64_t index) {
    if (auto b = getButtonPacketAtIndex(index)) b->title = title;
}

void XToolBar::setButtonTitle(const std::optional<std::string>& title, const std::string& key) {
    if (auto b = buttonForKey(key)) b->title = title;
}

std::shared_ptr<platform::Object> XToolBar::getButtonAddationalObjectAtIndex(int64_t index) const {
    auto b = getButtonPacketAtIndex(index);
    return b ? b->addationalObject : nullptr;
}

std::shared_ptr<platform::Object> XToolBar::getButtonAddationalObjectForKey(const std::string& key) const {
    auto b = buttonForKey(key);
    return b ? b->addationalObject : nullptr;
}

void XToolBar::setButtonAddationalObject(const std::shared_ptr<platform::Object>& object, int64_t index) {
    if (auto b = getButtonPacketAtIndex(index)) b->addationalObject = object;
}

void XToolBar::setButtonAddationalObject(const std::shared_ptr<platform::Object>& object, const std::string& key) {
    if (auto b = buttonForKey(key)) b->addationalObject = object;
}

// ---- activation

void XToolBar::perform(const Button& button, bool sendAction) {
    // The target is held weakly, and the lock keeps it alive during the call. If the selector is
    // empty or the target is gone, the button falls back to its x-action, but only when sendAction
    // is set.
    if (auto target = button->target.lock(); !button->selector.empty() && target) {
        // The selector receives the button packet itself as its one argument, so the handler can
        // read the key or the additional object.
        const platform::Value arg(std::static_pointer_cast<platform::Object>(button));
        target->performSelector(button->selector, std::span<const platform::Value>(&arg, 1));
    } else if (sendAction && button->actionPacket) {
        sendXAction(button->actionPacket);
    }
}

// Activation from code, as opposed to a click: it runs the selector but passes false, so no
// x-action is sent. Buttons that aren't in this strip are ignored.
void XToolBar::activeButtonObject(const Button& button) {
    if (indexOf(button) < 0) return;
    // Push buttons carry no lasting state, so each call performs again, while in the other modes
    // activating the active button a second time does nothing.
    if (mode() == kModePush) {
        activeButton = button;
        perform(button, false);
        return;
    }
    if (activeButton == button) return;
    activeButton = button;
    // Only the modes with one choice move the selection mark here; in the others isSelected stays
    // as it was.
    if (mode() == kModeSingle || mode() == kModeRadio)
        for (const auto& b : *buttons) b->isSelected = b == button;
    setNeedsDisplay(true);
    // Performing comes last, so a handler that looks at the strip finds the new active button and
    // selection.
    perform(button, false);
}

XToolBar::Button XToolBar::activeButtonAtIndex(int64_t index) {
    auto b = getButtonPacketAtIndex(index);
    if (b) activeButtonObject(b);
    return b;
}

XToolBar::Button XToolBar::activeButtonForKey(const std::string& key) {
    auto b = buttonForKey(key);
    if (b) activeButtonObject(b);
    return b;
}

// Returns the button that was hit, or null for the delete box, the add box and empty space.
XToolBar::Button XToolBar::activeButtonAtPoint(const Point& p) {
    // The delete box lies inside a button, so it has to be tested before the buttons; otherwise
    // the click would select the button instead.
    if ((styleMask & kCanDelete) && platform::pointInRectInclusive(p, rectDelete)) {
        // Layout places the delete box on the button at mouseOnIndex, so that is the one to
        // remove. An index of -1 is turned down by removeButtonAtIndex.
        removeButtonAtIndex(mouseOnIndex);
        return nullptr;
    }
    Button clicked;
    if (buttons)
        for (const auto& b : *buttons)
            if (platform::pointInRectInclusive(p, b->rect)) {
                // Neighbouring rectangles share an edge and edges count as inside, so the first
                // match settles it for the earlier button.
                clicked = b;
                break;
            }
    if (!clicked) {
        if ((styleMask & kCanAdd) && platform::pointInRectInclusive(p, rectAdd)) openAddBox();
        return nullptr;
    }
    switch (mode()) {
        // A press only marks the button; its action waits for mouseUp.
        case kModePush:
            clicked->isSelected = true;
            activeButton = clicked;
            setNeedsDisplay(true);
            return clicked;
        case kModeSingle:
        case kModeRadio:
            // Clicking the selected button again performs nothing, since the choice hasn't
            // changed.
            if (clicked->isSelected) return clicked;
            for (const auto& b : *buttons) b->isSelected = b == clicked;
            activeButton = clicked;
            break;
        case kModeMultiple:
        case kModeCheck:
            // Here each click flips the button and performs, for switching off as well as on.
            clicked->isSelected = !clicked->isSelected;
            activeButton = clicked;
            break;
        default:
            break;
    }
    setNeedsDisplay(true);
    // The local pointer keeps the packet alive even if the action removes the button from the
    // strip.
    perform(clicked, true);
    return clicked;
}

void XToolBar::mouseDown(const platform::Event& e) { activeButtonAtPoint(convertPointFromView(e.locationInWindow, nullptr)); }

// Completes a push: the marked button performs only if the mouse is still over it, so moving off
// before the release cancels the press. The marks are cleared either way.
void XToolBar::mouseUp(const platform::Event& e) {
    if (mode() != kModePush || !buttons) return;
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    // Copied: an action may change the strip.
    const std::vector<Button> list = *buttons;
    for (const auto& b : list)
        if (b->isSelected && platform::pointInRectInclusive(p, b->rect)) perform(b, true);
    for (const auto& b : list) b->isSelected = false;
    setNeedsDisplay(true);
}

// Returns the index under the mouse, or -1. A redraw is asked for only when the hovered button or
// the delete highlight changes, so plain movement inside one button costs no drawing.
int64_t XToolBar::mouseAtPoint(const Point& p) {
    int64_t index = -1;
    for (int64_t i = 0; i < getButtonsCount(); ++i)
        if (platform::pointInRectInclusive(p, (*buttons)[static_cast<size_t>(i)]->rect)) {
            index = i;
            break;
        }
    if (index != mouseOnIndex) {
        mouseOnIndex = index;
        setNeedsDisplay(true);
    }
    if (styleMask & kCanDelete) {
        // Tests the box of the latest layout. After a change of button, the box moves to the new
        // one with the next layout.
        const bool on = platform::pointInRectInclusive(p, rectDelete);
        if (on != isOnDeleteButton) {
            isOnDeleteButton = on;
            setNeedsDisplay(true);
        }
    }
    return mouseOnIndex;
}

void XToolBar::openAddBox() {
    // The list is created once and reused; the settings below are renewed each time it opens.
    if (!xListSearchView) {
        xListSearchView = std::make_shared<XListSearchView>();
        xListSearchView->initSql();
    }
    // Makes this strip the view that the list acts on; a choice arrives in
    // doPopoverSetSelectedDataString.
    xListSearchView->actionView = shared_from_this();
    xListSearchView->popover = true;
    xListSearchView->setFrame(Rect(0, 0, 320, 480));
    // The list works with the strip's own main query statement.
    xListSearchView->setStringSQL(mainQuery().statement());
    // Without a shell nothing is shown. The popover is anchored to rectAdd and has the size given
    // to the frame above.
    if (auto* shell = xbase::XShellServices::instance())
        shell->showPopoverWithView(std::static_pointer_cast<platform::View>(shared_from_this()), xListSearchView,
                                   xbase::XShellServices::Edge::kMaxX, 320, 480, rectAdd);
}

void XToolBar::doPopoverSetSelectedDataString(const Text& value, const Text& key, const Text&) {
    // The order turns round here: the chosen value becomes the title, and the key stays the key.
    addButton(key, value, nullptr, std::string(), nullptr);
    setNeedsDisplay(true);
}

bool XToolBar::doZEUIAction(const std::shared_ptr<xbase::ZEUICommandPacket>& action) {
    // The design panel is a higher layer's class: it is found by name and reached through the dock
    // host it derives from. Plain dock views on the way (the panel's surface) are passed by.
    for (auto v = superview(); v; v = v->superview()) {
        if (!v->isKindOfClass("ZEUIDesignMainView")) continue;
        auto* panel = dynamic_cast<xbase::XDockHost*>(v.get());
        if (!panel) return false;
        // Holds the strip for the length of the call, because the panel is handed a plain pointer.
        auto self = shared_from_this();
        return panel->doZEUIAction(action, this);
    }
    return false;
}

// ---- layout and drawing

struct XToolBar::Layout {
    // Shared by the titles; drawRect copies it for each button to set that button's text colour.
    platform::TextAttributes attrs;
    double radius = 0;
    // The height of the title measured last, or of a sample text if that gives 0; it is used for
    // the whole strip.
    double lineHeight = 0;
    std::vector<Rect> titles;  // per button, before the delete box narrows it
};

namespace {
Color colour(int64_t v) { return colorFromInteger(v); }
}  // namespace

// Works in passes: natural sizes first, then the spreading chosen by arrange(), then title
// rectangles, and last the delete and add boxes. Later passes read the rectangles of earlier ones,
// so the order is fixed. Besides the returned record it writes each button's rect, rectDelete and
// rectAdd, which the mouse methods use.
XToolBar::Layout XToolBar::computeLayout() {
    Layout l;
    if (useSystemColorScheme) toolbarColor = applicationToolBarColor();
    l.attrs.font = platform::Font::fontWithName(stringFontName.value_or("Helvetica Neue"),
                                                static_cast<double>(pointFontSize));
    l.attrs.foreground = colour(toolbarColor.foreground);
    const bool marks = mode() == kModeRadio || mode() == kModeCheck;
    l.attrs.paragraph.alignment = marks ? platform::TextAlignment::kLeft : platform::TextAlignment::kCenter;
    l.attrs.paragraph.lineBreakMode = platform::LineBreakMode::kClipping;
    // The text serves only as a sample for measuring the font's height: a height of 14 gives a
    // radius of 4.
    l.radius = platform::AttributedString("半径", l.attrs).size().height / 3.5;
    Rect inner(bounds().x() + 1, bounds().y() + 1, bounds().width() - 2, bounds().height() - 2);
    // Sets 20 pixels aside so the 16 pixel add box has room after the buttons.
    if (styleMask & kCanAdd) inner.size.width -= 20;
    const int64_t n = getButtonsCount();
    double x = inner.x(), y = inner.y();
    for (int64_t i = 0; i < n; ++i) {
        auto& b = *(*buttons)[static_cast<size_t>(i)];
        const platform::Size size = platform::AttributedString(b.title.value_or(""), l.attrs).size();
        // The extra 16 holds the delete box and is reserved on each button, so widths don't jump
        // when the mouse moves from one to another.
        double w = size.width + ((styleMask & kCanDelete) ? 16 : 0);
        l.lineHeight = size.height;
        if (isVertical()) {
            b.rect = Rect(x, y, inner.width(), size.height + 6);
            y += b.rect.height();
        } else {
            // A title 40 wide in a 12 point font takes 64 with a radio or check mark and 52
            // without; an image adds 18 more.
            w += marks ? static_cast<double>(pointFontSize) + 12 : 12;
            if (b.image) w += 18;
            b.rect = Rect(x, y, w, inner.height());
            x += w;
        }
    }
    // Covers a strip without buttons, whose add and title positions would otherwise have no line
    // height.
    if (l.lineHeight == 0) l.lineHeight = platform::AttributedString("半径", l.attrs).size().height;
    if (n > 0) {
        const double count = static_cast<double>(n);
        double rx = inner.x(), ry = inner.y();
        // Splits the room left behind the last button evenly. In a horizontal strip 300 wide
        // starting at 0, two buttons of 100 end at x 201, so each gets (298 + 1 - 201) / 2 = 49.
        // The share turns negative, and narrows the buttons, when they are too wide together.
        const double share = (inner.width() + 1 - x) / count;
        for (const auto& b : *buttons) {
            switch (arrange()) {
                case 1:
                    // Arrangement 1 ignores the natural widths and makes the buttons equally wide;
                    // 4 does the same with heights, stacking them. Values not listed keep the
                    // natural sizes.
                    b->rect = Rect(rx, ry, inner.width() / count, inner.height());
                    rx += b->rect.width();
                    break;
                case 2:
                    b->rect = Rect(rx, b->rect.y(), b->rect.width() + share, b->rect.height());
                    rx += b->rect.width();
                    break;
                case 4:
                    b->rect = Rect(rx, ry, inner.width(), inner.height() / count);
                    ry += b->rect.height();
                    break;
                default:
                    break;
            }
        }
    }
    for (const auto& b : buttons ? *buttons : std::vector<Button>{}) {
        Rect t(b->rect.x(), b->rect.y() + (b->rect.height() - l.lineHeight) / 2, b->rect.width(), l.lineHeight);
        if (marks) {
            // The mark is drawn 4 in and is pointFontSize wide, so this leaves 4 between mark and
            // title.
            t.origin.x += static_cast<double>(pointFontSize) + 8;
        } else if (b->image) {
            // Moving and narrowing by the same 12 keeps the title's right edge on the button's
            // right edge.
            t.origin.x += 12;
            t.size.width -= 12;
        }
        l.titles.push_back(t);
    }
    // Emptied first, so no box is left over from a button that is no longer hovered.
    rectDelete = Rect();
    double end = 0, lastTitleY = 0;
    for (int64_t i = 0; i < n; ++i) {
        Rect t = l.titles[static_cast<size_t>(i)];
        if (styleMask & kCanDelete) {
            // The box is 12 square, centred on the text line and 2 short of the right edge. It is
            // placed from the full title width, before the cut below.
            if (i == mouseOnIndex) rectDelete = Rect(t.x() + t.width() - 14, t.y() + l.lineHeight / 2 - 6, 12, 12);
            t.size.width -= 16;
        }
        // Adds back the 16 just taken off, so the add box starts 3 after the real end of the last
        // title.
        end = t.x() + t.width() + ((styleMask & kCanDelete) ? 16 : 0);
        lastTitleY = t.y();
    }
    // With no buttons there is no title to follow, so the add box gets a fixed place.
    if (styleMask & kCanAdd) rectAdd = n > 0 ? Rect(end + 3, lastTitleY + 1, 16, 16) : Rect(4, 2, 16, 16);
    return l;
}

// Brings the hit rectangles up to date without painting; only the side effects of the layout are
// wanted.
void XToolBar::layoutButtons() { computeLayout(); }

void XToolBar::drawRect(const Rect& dirtyRect) {
    XView::drawRect(dirtyRect);
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    // Laying out on each draw takes in changes to titles, font, size and hovering, and leaves the
    // mouse code with the rectangles that are on screen.
    Layout l = computeLayout();
    drawToolBarBackground(bounds());
    const int64_t n = getButtonsCount();
    for (int64_t i = 0; i < n; ++i) {
        const Button& b = (*buttons)[static_cast<size_t>(i)];
        drawButtonBackground(b->rect, l.radius, b->isSelected, i);
        // Marks and images are placed from the unshifted line rectangle; the title then switches
        // to the shifted one from the layout.
        Rect t(b->rect.x(), b->rect.y() + (b->rect.height() - l.lineHeight) / 2, b->rect.width(), l.lineHeight);
        if (mode() == kModeCheck || mode() == kModeRadio) {
            if (mode() == kModeCheck)
                drawCheck(b, t);
            else
                drawRadio(b, t);
        } else if (b->image) {
            // The image is a square 2 smaller than the line on each side, so a line height of 18
            // gives 14.
            const double side = l.lineHeight - 4;
            b->image->drawInRect(*ctx, Rect(t.x() + 6, t.y() + 2, side, side));
        }
        t = l.titles[static_cast<size_t>(i)];
        platform::TextAttributes attrs = l.attrs;
        // Selection outranks hovering for the text colour.
        attrs.foreground = colour(b->isSelected        ? toolbarColor.selectedForeground
                                  : i == mouseOnIndex ? toolbarColor.mouseForeground
                                                      : toolbarColor.foreground);
        if (styleMask & kCanDelete) {
            if (i == mouseOnIndex) drawDeleteButtonInRect(rectDelete, isOnDeleteButton);
            // The layout keeps titles at full width, so the room for the delete box is taken off
            // here, on hovered and other buttons alike, and the text doesn't shift under the
            // mouse.
            t.size.width -= 16;
        }
        platform::AttributedString(b->title.value_or(""), attrs).drawInRect(*ctx, t);
    }
    if (styleMask & kCanAdd) drawAddButtonInRect(rectAdd);
}

// Only shape 1 and shapes 6 to 9 have a background for the whole strip; the others paint each
// button instead. Like the drawing helpers below, it uses the current context unchecked, since
// drawRect has already returned if there is none.
void XToolBar::drawToolBarBackground(const Rect& r) {
    const int64_t s = shape();
    if (s != 1 && (s < 6 || s > 9)) return;
    auto* ctx = platform::GraphicsContext::current();
    BezierPath path;
    // Only the two long sides get a line.
    if (isVertical()) {
        path.moveTo({r.x(), r.y()});
        path.lineTo({r.x(), r.y() + r.height()});
        path.moveTo({r.x() + r.width(), r.y()});
        path.lineTo({r.x() + r.width(), r.y() + r.height()});
    } else {
        path.moveTo({r.x(), r.y()});
        path.lineTo({r.x() + r.width(), r.y()});
        path.moveTo({r.x(), r.y() + r.height()});
        path.lineTo({r.x() + r.width(), r.y() + r.height()});
    }
    if (styleMask & kDrawBackground) {
        // The rectangle joins the same path, so with a background the stroke below outlines all
        // four sides.
        path.appendRect(r);
        ctx->setFillColor(colour(toolbarColor.background));
        path.fill(*ctx);
    }
    path.setLineWidth(1);
    ctx->setStrokeColor(colour(toolbarColor.borderColor));
    path.stroke(*ctx);
}

// Appends a rectangle with two rounded corners: type 0 rounds the pair at y, 1 the pair at y + h,
// 2 the pair at x and 3 the pair at x + w. Other types append nothing. The two arcs come first,
// joined by a straight edge, and the lines then lead round the square corners back to the start.
void XToolBar::appendHalfRoundedRect(BezierPath& path, int64_t type, const Rect& rect, double r) {
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    // The path takes degrees.
    auto rad = [](double deg) { return deg; };
    switch (type) {
        case 0:
            path.arc({x + r, y + r}, r, rad(180), rad(270));
            path.arc({x + w - r, y + r}, r, rad(270), rad(360));
            path.lineTo({x + w, y + h});
            path.lineTo({x, y + h});
            path.lineTo({x, y + r});
            break;
        case 1:
            path.arc({x + w - r, y + h - r}, r, rad(0), rad(90));
            path.arc({x + r, y + h - r}, r, rad(90), rad(180));
            path.lineTo({x, y});
            path.lineTo({x + w, y});
            path.lineTo({x + w, y + h - r});
            break;
        case 2:
            path.arc({x + r, y + h - r}, r, rad(90), rad(180));
            path.arc({x + r, y + r}, r, rad(180), rad(270));
            path.lineTo({x + w, y});
            path.lineTo({x + w, y + h});
            path.lineTo({x + r, y + h});
            break;
        case 3:
            path.arc({x + w - r, y + r}, r, rad(270), rad(360));
            path.arc({x + w - r, y + h - r}, r, rad(0), rad(90));
            path.lineTo({x, y + h});
            path.lineTo({x, y});
            path.lineTo({x + w - r, y});
            break;
        default:
            break;
    }
}

// Shape 1 draws separators, 2 to 5 draw closed boxes, and 6 to 9 draw boxes open on one side. The
// index is needed to find the ends of the strip and the hovered button.
void XToolBar::drawButtonBackground(const Rect& rect, double radius, bool active, int64_t i) {
    auto* ctx = platform::GraphicsContext::current();
    const int64_t s = shape(), n = getButtonsCount();
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    ctx->setLineWidth(1);
    if (s == 1) {
        // The last button gets no separator unless the add box follows it.
        if (i >= n - 1 && !(styleMask & kCanAdd)) return;
        ctx->setStrokeColor(colour(toolbarColor.borderColor));
        if (isVertical())
            ctx->strokeLine({x + 3, y + h}, {x + w - 6, y + h});
        else
            ctx->strokeLine({x + w, y + 3}, {x + w, y + h - 3});
        return;
    }
    if (s >= 2 && s <= 5) {
        BezierPath path;
        if (s == 2) {
            path.appendRect(rect);
        } else if (s == 3) {
            // In shape 3 the buttons join into one bar, so only its outer ends are rounded; a
            // single button is both ends at once and is rounded all round.
            if (n <= 1)
                path.appendRoundedRect(rect, radius, radius);
            else if (i == 0)
                appendHalfRoundedRect(path, isVertical() ? 0 : 2, rect, radius);
            else if (i == n - 1)
                appendHalfRoundedRect(path, isVertical() ? 1 : 3, rect, radius);
            else
                path.appendRect(rect);
            path.close();
        } else {
            // Taking 2 off both sides leaves a gap of 4 between neighbours.
            const Rect inset = isVertical() ? Rect(x, y + 2, w, h - 4) : Rect(x + 2, y, w - 4, h);
            if (s == 4)
                path.appendRect(inset);
            else
                path.appendRoundedRect(inset, radius, radius);
        }
        // The first match wins: selected, then hovered, then plain. Without the style bit for it a
        // selected button is treated like the rest, and if nothing matches only the outline is
        // drawn.
        std::optional<int64_t> fill;
        if (active && (styleMask & kDrawSelectedBackground))
            fill = toolbarColor.selectedBackground;
        else if (i == mouseOnIndex)
            fill = toolbarColor.mouseBackground;
        else if (styleMask & kDrawBackground)
            fill = toolbarColor.background;
        if (fill) {
            ctx->setFillColor(colour(*fill));
            path.fill(*ctx);
        }
        path.setLineWidth(1);
        ctx->setStrokeColor(colour(toolbarColor.borderColor));
        path.stroke(*ctx);
        return;
    }
    if (s >= 6 && s <= 9) {
        // These shapes show a box only for the active or hovered button.
        if (!active && i != mouseOnIndex) return;
        // Each row lists the corners from one end of the open side to the other. The open side is
        // at y + h for shape 6, at y for 7, at x + w for 8 and at x for 9.
        const Point corners[4][4] = {
            {{x, y + h}, {x, y}, {x + w, y}, {x + w, y + h}},
            {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}},
            {{x + w, y + h}, {x, y + h}, {x, y}, {x + w, y}},
            {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}},
        };
        const Point* c = corners[s - 6];
        BezierPath path;
        path.moveTo(c[0]);
        for (int k = 1; k < 4; ++k) path.lineTo(c[k]);
        path.setLineWidth(1);
        ctx->setStrokeColor(colour(toolbarColor.borderColor));
        path.stroke(*ctx);
        // Hovering outranks selection here, unlike in shapes 2 to 5. The fill closes the path by
        // itself, so the open side is filled up to its edge without a line.
        ctx->setFillColor(colour(i == mouseOnIndex ? toolbarColor.mouseBackground : toolbarColor.selectedBackground));
        path.fill(*ctx);
    }
}

void XToolBar::drawRadio(const Button& button, const Rect& r) {
    auto* ctx = platform::GraphicsContext::current();
    const double s = static_cast<double>(pointFontSize);
    // Centres the mark on the text line. The integer division gives whole pixels: a size of 11
    // moves it up by 5.
    const double top = r.y() + r.height() / 2 - static_cast<double>(pointFontSize / 2);
    BezierPath circle = BezierPath::roundedRect(Rect(r.x() + 4, top, s, s), s, s);
    circle.setLineWidth(1);
    ctx->setStrokeColor(colour(toolbarColor.borderColor));
    circle.stroke(*ctx);
    if (button->isSelected) {
        ctx->setFillColor(colour(toolbarColor.foreground));
        // The dot takes 0.6 of the circle with 0.2 around it, so a size of 10 gives a dot of 6 set
        // in by 2.
        BezierPath::roundedRect(Rect(r.x() + 4 + 0.2 * s, top + 0.2 * s, 0.6 * s, 0.6 * s), 0.6 * s, 0.6 * s)
            .fill(*ctx);
    }
}

void XToolBar::drawCheck(const Button& button, const Rect& r) {
    auto* ctx = platform::GraphicsContext::current();
    const double s = static_cast<double>(pointFontSize);
    const double top = r.y() + r.height() / 2 - static_cast<double>(pointFontSize / 2);
    BezierPath box = BezierPath::roundedRect(Rect(r.x() + 4, top, s, s), 2, 2);
    box.setLineWidth(1);
    ctx->setStrokeColor(colour(toolbarColor.borderColor));
    box.stroke(*ctx);
    if (button->isSelected) {
        BezierPath tick;
        // With a size of 10 the box spans 4 to 14 from r.x(), and the tick runs through 6, 8 and
        // 11, down to 7 below the top and up again to 3, so it stays inside.
        tick.moveTo({r.x() + 6, top + 0.5 * s});
        tick.lineTo({r.x() + 3 + 0.5 * s, top + s - 3});
        tick.lineTo({r.x() + 1 + s, top + 3});
        tick.setLineWidth(2);
        ctx->setStrokeColor(colour(toolbarColor.foreground));
        tick.stroke(*ctx);
    }
}

void XToolBar::drawAddButtonInRect(const Rect& r) {
    auto* ctx = platform::GraphicsContext::current();
    ctx->setFillColor(Color::redColor());
    // A radius of half the width turns the square box into a full circle.
    BezierPath::roundedRect(r, r.width() / 2, r.width() / 2).fill(*ctx);
    BezierPath plus;
    // Both bars stop 3 short of the edge, which makes them 10 long in the 16 pixel box from the
    // layout.
    plus.moveTo({r.x() + 3, r.y() + r.height() / 2});
    plus.lineTo({r.x() + r.width() - 3, r.y() + r.height() / 2});
    plus.moveTo({r.x() + r.width() / 2, r.y() + 3});
    plus.lineTo({r.x() + r.width() / 2, r.y() + r.height() - 3});
    plus.setLineWidth(2);
    ctx->setStrokeColor(Color::whiteColor());
    plus.stroke(*ctx);
}

// With the mouse on it the box is filled red under a white cross; otherwise outline and cross both
// use the foreground colour.
void XToolBar::drawDeleteButtonInRect(const Rect& r, bool highlight) {
    auto* ctx = platform::GraphicsContext::current();
    BezierPath box = BezierPath::roundedRect(r, 3, 3);
    if (highlight) {
        ctx->setFillColor(Color::redColor());
        box.fill(*ctx);
    } else {
        box.setLineWidth(1);
        ctx->setStrokeColor(colour(toolbarColor.foreground));
        box.stroke(*ctx);
    }
    BezierPath cross;
    cross.moveTo({r.x() + 3, r.y() + 3});
    cross.lineTo({r.x() + r.width() - 3, r.y() + r.height() - 3});
    cross.moveTo({r.x() + 3, r.y() + r.height() - 3});
    cross.lineTo({r.x() + r.width() - 3, r.y() + 3});
    cross.setLineWidth(2);
    ctx->setStrokeColor(highlight ? Color::whiteColor() : colour(toolbarColor.foreground));
    cross.stroke(*ctx);
}

}  // namespace xviews
