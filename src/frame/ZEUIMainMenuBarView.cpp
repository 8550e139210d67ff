/*
 * Builds, lays out and draws a menu bar of three button lists side by side, and turns clicks into
 * page navigation. The key functions sit in one process-wide list; a button or menu item carries
 * only an index into it, which is resolved to a shortcut and then to a URL when it is clicked.
 * create() has to run build() once a shared pointer owns the view, because the buttons take that
 * pointer as their target. Positions and hidden flags come from calcPos(), which drawRect() and
 * moreMenu() both run first, so the pop-up lists just the buttons that do not fit the current
 * width.
 */
#include "frame/ZEUIMainMenuBarView.h"

#include <algorithm>

#include "browser/ZEUIBrowser.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEItemCommand.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "xbase/MainFrameColor.h"
#include "xbase/XChartButton.h"
#include "xbase/XChartButtonManager.h"

namespace frame {

using Sender = std::shared_ptr<platform::Object>;

// The strings are the action names build() and moreMenu() hand to the buttons and menu items. They
// are matched as text, so renaming one here means renaming it there too; the compiler does not
// notice a mismatch.
HX_CLASS(ZEUIMainMenuBarView) {
    using V = ZEUIMainMenuBarView;
    c.declare({
        method("doMenu:", [](V& v, Sender s) { v.doMenu(s); }),
        method("doShrinkMenuBar:", [](V& v, Sender s) { v.doShrinkMenuBar(s); }),
        method("doZFTKeyFunction:", [](V& v, Sender s) { v.doZFTKeyFunction(s); }),
        method("doZFTKeyFunctionFromMenu:", [](V& v, Sender s) { v.doZFTKeyFunctionFromMenu(s); }),
        method("doMoreMenu:", [](V& v, Sender s) { v.doMoreMenu(s); }),
        method("doBackPage:", [](V& v, Sender s) { v.doBackPage(s); }),
        method("doHomePage:", [](V& v, Sender s) { v.doHomePage(s); }),
        method("doMessageView:", [](V& v, Sender s) { v.doMessageView(s); }),
    });
}

using xbase::XChartButton;
using xbase::XChartButtonManager;

// ---- key functions

std::vector<shell::ZFTKeyFunction>& keyFunctions() {
    // A function-local static: created on the first call and shared by all bars of the process.
    static std::vector<shell::ZFTKeyFunction> list;
    return list;
}

// Rebuilds the list from scratch, so a repeated call does not duplicate entries. Buttons that
// already exist keep their titles and indices, and those indices then look up the new entries.
void fillKeyFunctionsFromCommands() {
    auto& list = keyFunctions();
    list.clear();
    // Entry 0, the home function, is the watch-list page the home button opens.
    list.push_back({"F6", "home", "首页", true});
    auto commands = ZEItemCommand::getInstance();
    for (int64_t id : commands->itemIds()) {
        auto shortcut = commands->getShortCut(id);
        auto name = commands->getCnName(id);
        // The null tests stand before the dereferences and rely on short-circuit order. An item
        // needs a shortcut, a name and a URL; without a URL its button would have nothing to open.
        if (!shortcut || shortcut->empty() || !name || name->empty() || commands->geturl(id).empty()) continue;
        list.push_back({*shortcut, std::to_string(id), *name, false});
    }
}

// The empty result past the end is also what stops the button loop in build(), so it must stay
// distinct from an empty label.
std::optional<std::string> getZFTKeyFunction(int64_t index) {
    const auto& list = keyFunctions();
    if (index < 0 || index >= static_cast<int64_t>(list.size())) return std::nullopt;
    return list[static_cast<size_t>(index)].label;
}

std::optional<std::string> getZFTKeyShortcut(int64_t index) {
    const auto& list = keyFunctions();
    // The negative test comes before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int64_t>(list.size())) return std::nullopt;
    return list[static_cast<size_t>(index)].shortcut;
}

// The page is found through the shortcut, not through the item id stored in the entry. Two entries
// with the same shortcut therefore ask for the same URL, and home opens whatever the commands hold
// for F6. An unknown index or an empty URL does nothing.
void doZFTKeyFunction(int64_t index) {
    auto shortcut = getZFTKeyShortcut(index);
    if (!shortcut) return;
    const std::string url = ZEItemCommand::getInstance()->getUrlByShortcut(*shortcut);
    if (!url.empty()) ZECommonFunction::getInstance().navigate(url);
}

// Works on bytes, and only the first blank counts, so a label may contain blanks itself. "F10 A B"
// gives the key "F10 " and the label "A B".
std::pair<std::string, std::string> splitKeyFunctionTitle(const std::string& title) {
    size_t blank = std::string::npos;
    for (size_t i = 0; i < title.size() && i < 15; ++i)
        if (title[i] == ' ') {
            blank = i;
            break;
        }
    // This also catches a short title without a blank: all of it becomes the key and the label
    // stays empty.
    if (blank == std::string::npos) {
        // A shortcut of 15 bytes or more: its first 15 bytes; the label after the 16th.
        return {title.substr(0, 15), title.size() > 16 ? title.substr(16) : std::string()};
    }
    std::string key = title.substr(0, blank);
    // Short keys get a tab and then blanks: "F6" has its blank at 2, so 4 - min(3, 4) = 1 blank
    // follows the tab; a one-letter key gets two. A three-byte key gets one blank, and longer keys
    // stay as they are.
    if (blank <= 2) {
        key += '\t';
        key.append(4 - std::min<size_t>(blank + 1, 4), ' ');
    } else if (blank == 3) {
        key += ' ';
    }
    return {key, title.substr(blank + 1)};
}

// ---- the bar

namespace {

constexpr const char* kCategories[] = {"我的", "股票", "债券", "商品", "外汇", "基金",
                                       "指数", "新闻", "宏观", "资管", "量化", "市场"};

// Replaces the top byte of a 32-bit colour and keeps the lower 24 bits: 0xFF102030 with alpha 0xBB
// becomes 0xBB102030.
int64_t withAlpha(int64_t color, int64_t alpha) { return (color & 0x00FFFFFF) | (alpha << 24); }

platform::Color colorOfMainMenuBarView(int64_t value) { return platform::Color::fromInt(static_cast<uint32_t>(value)); }

// The border slot repeats the background in each state, so no outline stands out from the button.
void categoryColors(XChartButton& b) {
    const auto& c = xbase::gMainFrameColor;
    b.setColor(c.menuBarForeground, c.menuBarBackground, c.menuBarBackground);
    b.setMouseOnColor(c.menuBarMouseOnForeground, c.menuBarMouseOnBackground, c.menuBarMouseOnBackground);
    b.setMouseDownColor(c.menuBarMouseDownForeground, c.menuBarMouseDownBackground, c.menuBarMouseDownBackground);
}

void shrinkColors(XChartButton& b) {
    const auto& c = xbase::gMainFrameColor;
    b.setColor(c.rainbowBarShrinkForeground, c.rainbowBarShrinkBackground, c.rainbowBarShrinkBorderColor);
    b.setMouseOnColor(c.rainbowBarShrinkMouseOnForeground, c.rainbowBarShrinkMouseOnBackground,
                      c.rainbowBarShrinkMouseOnBorderColor);
    b.setMouseDownColor(c.rainbowBarShrinkMouseDownForeground, c.rainbowBarShrinkMouseDownBackground,
                        c.rainbowBarShrinkMouseDownBorderColor);
}

// slot indexes the palette arrays without a range check, so the caller has to reduce it first.
// Hover and press keep the same colour and only lower the alpha of the fill, while the border
// stays at the full value.
void keyFunctionColors(XChartButton& b, int64_t slot) {
    const auto& c = xbase::gMainFrameColor;
    const int64_t f = c.rainbowBarItemForeground[slot], bg = c.rainbowBarItemBackground[slot];
    b.setColor(f, bg, bg);
    b.setMouseOnColor(f, withAlpha(bg, 0xBB), bg);
    b.setMouseDownColor(f, withAlpha(bg, 0x66), bg);
}

void funcColors(XChartButton& b) {
    const auto& c = xbase::gMainFrameColor;
    // The icons fill with the background slot: each state's foreground.
    b.setColor(c.funcForeground, c.funcForeground, c.funcBorderColor);
    b.setMouseOnColor(c.funcMouseOnForeground, c.funcMouseOnForeground, c.funcMouseOnBorderColor);
    b.setMouseDownColor(c.funcMouseDownForeground, c.funcMouseDownForeground, c.funcMouseDownBorderColor);
}

}  // namespace

ZEUIMainMenuBarView::ZEUIMainMenuBarView() = default;
ZEUIMainMenuBarView::~ZEUIMainMenuBarView() = default;

// The constructor cannot do this work: sharedView() needs an owning shared pointer, which exists
// only after the new object has been wrapped.
std::shared_ptr<ZEUIMainMenuBarView> ZEUIMainMenuBarView::create() {
    std::shared_ptr<ZEUIMainMenuBarView> bar(new ZEUIMainMenuBarView());
    bar->build();
    return bar;
}

void ZEUIMainMenuBarView::build() {
    auto self = std::static_pointer_cast<ZEUIMainMenuBarView>(sharedView());
    buttonsMenu_ = std::make_shared<XChartButtonManager>();
    buttonsBar_ = std::make_shared<XChartButtonManager>();
    buttonsFunc_ = std::make_shared<XChartButtonManager>();
    int64_t index = 0;
    for (const char* title : kCategories) {
        auto b = std::make_shared<XChartButton>(XChartButton::kText, title, std::nullopt, self);
        // The category's position, 0 to 11, in kCategories.
        b->setData(index++);
        b->setHidden(false);
        // The button is passed as its own sender, which is how a handler gets back to the data
        // stored on it.
        b->setAction("doMenu:", b, self);
        buttonsMenu_->addObject(b);
    }
    btnShrink_ = std::make_shared<XChartButton>(XChartButton::kShrinkLeft, self);
    btnShrink_->setAction("doShrinkMenuBar:", btnShrink_, self);
    // Must be the first entry of buttonsBar_: calcPos() recognises the collapse button by position
    // 0 alone.
    buttonsBar_->addObject(btnShrink_);
    // Only an empty list is filled, so a second bar reuses the entries of the first.
    if (keyFunctions().empty()) fillKeyFunctionsFromCommands();
    // Entry 0 is the home function: no button of its own.
    for (int64_t i = 1;; ++i) {
        auto label = getZFTKeyFunction(i);
        if (!label) break;
        auto b = std::make_shared<XChartButton>(XChartButton::kRoundText,
                                                getZFTKeyShortcut(i).value_or("") + " " + *label, std::nullopt, self);
        // The index in the key-function list, not the command item's id. It selects the colour
        // slot in calcPos() and the entry to run on a click.
        b->setData(i);
        b->setAction("doZFTKeyFunction:", b, self);
        buttonsBar_->addObject(b);
    }
    btnMore_ = std::make_shared<XChartButton>(XChartButton::kMoreMenu, self);
    btnMore_->setAction("doMoreMenu:", btnMore_, self);
    // Added last, so that it follows the key functions; calcPos() first treats it like one of them
    // and then overrides the result.
    buttonsBar_->addObject(btnMore_);
    // The message entry has to stay last, because doMessageView() takes its anchor from the back
    // of this list.
    const std::pair<int64_t, const char*> funcs[] = {
        {XChartButton::kBack, "doBackPage:"}, {XChartButton::kHome, "doHomePage:"}, {XChartButton::kMessage, "doMessageView:"}};
    for (const auto& [type, action] : funcs) {
        auto b = std::make_shared<XChartButton>(type, self);
        b->setAction(action, b, self);
        buttonsFunc_->addObject(b);
    }
}

// Sets the three areas from left to right, each starting where the previous one ends. With x = 0,
// w = 1000 and a menu area 600 wide, the bar area is 600 to 910 and the function area 910 to 1000.
void ZEUIMainMenuBarView::calcPos() {
    const platform::Rect b = bounds();
    const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
    // The menu area.
    double cursor = x + 6;
    bool first = true;
    for (const auto& button : buttonsMenu_->arrayButtons()) {
        categoryColors(*button);
        // When collapsed, only the first category is placed and advances the cursor. The others
        // keep their old frames but are hidden below, and the space they leave lets more key
        // functions fit.
        if (first || !bShrinkRainboBar) {
            const platform::Size s = button->sizeOfButton();
            button->setFrame({cursor, 3, s.width + 4, s.height + 3}, false);
            cursor += s.width + 4 + 1;
        }
        button->setHidden(!first && bShrinkRainboBar);
        first = false;
    }
    rectMenu = {x, y, cursor + 10, h};
    const double r = rectMenu.x() + rectMenu.width();
    // The quick-function area; a button past the overflow line goes to the more-menu.
    double rowY = 0, rowHeight = 0;
    int64_t k = 0;
    for (const auto& button : buttonsBar_->arrayButtons()) {
        if (k == 0) {
            shrinkColors(*button);
            button->setFrame({r - 8, 5, 15, 15}, false);
            cursor = r + 16;
            rowY = rectMenu.y() + 3;
            rowHeight = rectMenu.height() - 6;
        } else {
            // Eight colour slots repeat along the row: entry 1 uses slot 1, entry 8 slot 0 and
            // entry 9 slot 1 again.
            keyFunctionColors(*button, button->data() % 8);
            const platform::Size s = button->sizeOfButton();
            button->setFrame({cursor, rowY, s.width + 1, rowHeight}, false);
            cursor += s.width + 6;
        }
        // The cursor already stands behind this button, so the test is whether its end plus 16
        // points of room for the "more" button stays left of the function area. At w = 1000 a
        // button is hidden once the cursor passes 894. The cursor only moves right, so everything
        // after the first hidden button is hidden too.
        button->setHidden(cursor + 16 > w - kFuncWidth);
        ++k;
    }
    rectBar = {r, y, x + w - r - kFuncWidth, h};
    // Undoes what the loop did to this button as a member of buttonsBar_. Without these lines it
    // would wear key-function colours and vanish exactly when buttons overflow.
    shrinkColors(*btnMore_);
    btnMore_->setFrame({rectBar.x() + rectBar.width() - 12, rectBar.y() + 6, 8, rectBar.height() - 14}, false);
    btnMore_->setHidden(false);
    rectFunc = {x + w - kFuncWidth, y, kFuncWidth, h};
    int64_t j = 0;
    for (const auto& button : buttonsFunc_->arrayButtons()) {
        funcColors(*button);
        // Offsets 6, 32 and 58 with a width of 20 end at 78, inside the 90 points of the area.
        button->setFrame({rectFunc.x() + 6 + 26.0 * static_cast<double>(j), rectFunc.y() + 3, 20, rectFunc.height() - 6},
                         false);
        button->setHidden(false);
        ++j;
    }
}

void ZEUIMainMenuBarView::drawRect(const platform::Rect& dirty) {
    (void)dirty;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    // Runs before any painting, since the fills below use the rectangles it sets. Each fill
    // precedes its list's draw(), or it would cover the buttons.
    calcPos();
    const auto& c = xbase::gMainFrameColor;
    ctx->setFillColor(colorOfMainMenuBarView(c.menuBarBackground));
    ctx->fillRect(rectMenu);
    buttonsMenu_->draw();
    ctx->setFillColor(colorOfMainMenuBarView(c.rainbowBarBackground));
    ctx->fillRect(rectBar);
    buttonsBar_->draw();
    ctx->setFillColor(colorOfMainMenuBarView(c.funcBackground));
    ctx->fillRect(rectFunc);
    buttonsFunc_->draw();
}

// ---- commands

void ZEUIMainMenuBarView::doMenu(const Sender& sender) { (void)sender; }

void ZEUIMainMenuBarView::doShrinkMenuBar(const Sender& sender) {
    (void)sender;
    bShrinkRainboBar = !bShrinkRainboBar;
    btnShrink_->modifyType(bShrinkRainboBar ? XChartButton::kShrinkRight : XChartButton::kShrinkLeft);
    // Nothing is laid out here; the repaint runs calcPos(), which reads the new flag.
    setNeedsDisplay(true);
}

void ZEUIMainMenuBarView::doZFTKeyFunction(const Sender& sender) {
    // The frame:: prefix reaches the free function; inside the class the plain name finds this
    // member. A null sender or one of another type fails the cast and is ignored.
    if (auto* button = dynamic_cast<XChartButton*>(sender.get())) frame::doZFTKeyFunction(button->data());
}

void ZEUIMainMenuBarView::doZFTKeyFunctionFromMenu(const Sender& sender) {
    if (auto* item = dynamic_cast<platform::MenuItem*>(sender.get())) frame::doZFTKeyFunction(item->tag());
}

void ZEUIMainMenuBarView::addMenuItem(platform::Menu& menu, const std::string& title, const std::string& action,
                                      int64_t tag) {
    auto item = menu.addItemWithTitle(title, action, "");
    // The tag carries the key-function index, which doZFTKeyFunctionFromMenu() reads back.
    item->setTag(static_cast<long>(tag));
    item->setTarget(sharedView());
}

std::shared_ptr<platform::Menu> ZEUIMainMenuBarView::moreMenu() {
    // Refreshes the hidden flags for the current bounds, which may have changed since the last
    // paint.
    calcPos();
    auto menu = std::make_shared<platform::Menu>("Object");
    for (const auto& button : buttonsBar_->arrayButtons()) {
        // The empty-title test drops the collapse and "more" buttons, which were built without a
        // title.
        if (button->title().empty() || !button->isHidden()) continue;
        const auto [key, label] = splitKeyFunctionTitle(button->title());
        addMenuItem(*menu, key + "\t" + label, "doZFTKeyFunctionFromMenu:", button->data());
    }
    return menu;
}

void ZEUIMainMenuBarView::doMoreMenu(const Sender& sender) {
    (void)sender;
    auto menu = moreMenu();
    // Read after moreMenu(), whose layout pass may have moved the button. As y grows upwards,
    // subtracting 8 places the menu below it.
    const platform::Rect f = btnMore_->getFrame();
    menu->popUpMenuPositioningItem(nullptr, {f.x(), f.y() - 8}, sharedView());
}

void ZEUIMainMenuBarView::doBackPage(const Sender& sender) {
    (void)sender;
    if (auto host = ZECommonFunction::curBrowser()) host->goBack();
}

void ZEUIMainMenuBarView::doHomePage(const Sender& sender) {
    (void)sender;
    // The prefix matters here: unqualified, the literal 0 would convert to a null sender for the
    // member function, and the click would do nothing.
    frame::doZFTKeyFunction(0);
}

void ZEUIMainMenuBarView::doMessageView(const Sender& sender) {
    (void)sender;
    // The bar can sit in another kind of window or in none; the cast then gives null and the click
    // is dropped.
    auto* main = dynamic_cast<ZEUIMainWindow*>(window().get());
    if (!main) return;
    // The button's frame is in this view's coordinates; it goes to window coordinates first (the
    // null view) and then to the screen.
    const platform::Rect f = buttonsFunc_->arrayButtons().back()->getFrame();
    main->toggleDock(3, main->convertRectToScreen(convertRectToView(f, nullptr)));
}

// ---- the mouse

void ZEUIMainMenuBarView::mouseOnMenuBarAtPoint(const platform::Point& p) {
    buttonsMenu_->mouseMoved(p);
    buttonsBar_->mouseMoved(p);
    buttonsFunc_->mouseMoved(p);
}

// Converts the window point once and gives it to all three lists, whichever area it lies in, so a
// list also hears of moves and releases outside its own buttons.
template <class F>
void ZEUIMainMenuBarView::toLists(const platform::Event& e, F pass) {
    const platform::Point p = convertPointFromView(e.locationInWindow, nullptr);
    // The lists may run a command that replaces this view's window content: keep the view alive.
    auto keep = sharedView();
    pass(*buttonsMenu_, p);
    pass(*buttonsBar_, p);
    pass(*buttonsFunc_, p);
}

void ZEUIMainMenuBarView::mouseMoved(const platform::Event& e) {
    toLists(e, [](XChartButtonManager& m, const platform::Point& p) { m.mouseMoved(p); });
}
void ZEUIMainMenuBarView::mouseDown(const platform::Event& e) {
    toLists(e, [](XChartButtonManager& m, const platform::Point& p) { m.mouseDown(p); });
}
void ZEUIMainMenuBarView::mouseUp(const platform::Event& e) {
    toLists(e, [](XChartButtonManager& m, const platform::Point& p) { m.mouseUp(p); });
}
void ZEUIMainMenuBarView::mouseDragged(const platform::Event& e) {
    toLists(e, [](XChartButtonManager& m, const platform::Point& p) { m.mouseDragged(p); });
}

}  // namespace frame
