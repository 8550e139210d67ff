// The tab strip of a dock node: one tab per docked view, drawn and kept as a picture of its last look,
// with selection, closing, reordering by drag, dragging a tab out and the tab menus.
// Sections: registration and helpers; the strip (tabs and layout, the kept look, painting); hit testing;
// interaction (mouse, wheel, dragging in and out); menus (drop-down, context menu and their actions);
// page status and positioning.
#include "dock/ZEUIDockTabView.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "dock/DockShellState.h"
#include "dock/DockTabAuxiliary.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockView.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "xbase/XChartButton.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace dock {

// The strings registered here are the selectors the strip's own menu items carry, such as
// "closeTabForMenuItem:" in contextMenuAtPoint and "popupMenuForItem:" in dropDownMenu. A method
// renamed here must be renamed there too, since nothing ties the two together at compile time.
HX_CLASS(ZEUIDockTabView) {
    c.declare({
        property("actIndex", &ZEUIDockTabView::actIndex),
        property("firstTabIndex", &ZEUIDockTabView::firstTabIndex),
        property("showTabCount", &ZEUIDockTabView::showTabCount),
        property("showDropDown", &ZEUIDockTabView::showDropDown),
        property("useSystemColorScheme", &ZEUIDockTabView::useSystemColorScheme),
        property("showPlus", &ZEUIDockTabView::showPlus),
        property("tabViewPosition", &ZEUIDockTabView::tabViewPosition),
        property("tabViewHeight", &ZEUIDockTabView::tabViewHeight),
        method("tabNumber", &ZEUIDockTabView::tabNumber),
        method("getDockViewInfoByTabIndex:", &ZEUIDockTabView::getDockViewInfoByTabIndex),
        method("getViewByTabIndex:", &ZEUIDockTabView::getViewByTabIndex),
        method("closeTabForMenuItem:", &ZEUIDockTabView::closeTabForMenuItem),
        method("popupTabForItem:", &ZEUIDockTabView::popupTabForItem),
        method("closeOtherTabForMenuItem:", &ZEUIDockTabView::closeOtherTabForMenuItem),
        method("preTabForMenuItem:", &ZEUIDockTabView::preTabForMenuItem),
        method("nextTabForMenuItem:", &ZEUIDockTabView::nextTabForMenuItem),
        method("navTabForMenuItem:andTypt:", &ZEUIDockTabView::navTabForMenuItem),
        method("changeTabPageStatusForMenuItem:", &ZEUIDockTabView::changeTabPageStatusForMenuItem),
        method("popupMenuForItem:", &ZEUIDockTabView::popupMenuForItem),
        method("closeAllTab", &ZEUIDockTabView::closeAllTab),
        method("positionDockInfo:andSrcDockInfo:", &ZEUIDockTabView::positionDockInfo),
    });
}

namespace {

platform::Color colour(int64_t v) {
    return platform::Color::fromInt(static_cast<uint32_t>(v));
}

constexpr double kCloseSide = 14;

// The pushpin of a pinned tab.
void drawLockedInRect(platform::GraphicsContext& ctx, const platform::Rect& r) {
    // The pin's head takes the upper half and its needle the lower half of the height less 7
    // points. A rectangle 17 high gives k = 5: the head spans Y to Y + 5 and the needle's tip lies
    // at Y + 10.
    const double X = r.x() + 2, Y = r.y() + 6, k = (r.height() - 7) / 2;
    ctx.save();
    ctx.setStrokeColor(platform::Color(0.5333, 0.5333, 0.5333));
    ctx.setLineWidth(1);
    ctx.strokeRect({X + 2, Y, 4, k});
    ctx.strokeLine({X + 5, Y}, {X + 5, Y + k});
    ctx.strokeLine({X, Y + k}, {X + 8, Y + k});
    platform::BezierPath needle;
    needle.moveTo({X + 3.5, Y + k});
    needle.lineTo({X + 4, Y + r.height() - 7});
    needle.lineTo({X + 4.5, Y + k});
    ctx.strokePath(needle);
    ctx.restore();
}

}  // namespace

// File names and strings are registered so that a drag of either over the strip reaches
// draggingUpdated, which can bring another tab forward. The colours are copied before plusColor is
// taken from them.
ZEUIDockTabView::ZEUIDockTabView() {
    registerForDraggedTypes({"NSFilenamesPboardType", platform::kPasteboardTypeString});
    dockTabColor = xbase::gMainFrameColor;
    plusColor = colour(dockTabColor.tabForeground);
    dropDownColor = plusColor;
}

// The target is held weakly, so the strip does not keep it alive; mouseDown checks that it still
// exists and answers the selector before sending.
void ZEUIDockTabView::setPlusButtonAction(const std::string& action,
                                          const std::shared_ptr<platform::Object>& target) {
    plusSel_ = action;
    plusTarget_ = target;
}

// Both actions go to the one weakly held target through send, which drops them when the target is
// gone or the name is empty.
void ZEUIDockTabView::setAction(const std::string& select, const std::string& close,
                                const std::shared_ptr<platform::Object>& target, bool allowDragOut,
                                bool useSystemColors) {
    selector_ = select;
    closeTab_ = close;
    target_ = target;
    isAllowDragOut = allowDragOut;
    useSystemColorScheme = useSystemColors;
}

// The tab list is shared, not copied: a reorder by moveTab shows at once to whoever else holds the
// list. The head is weak and may be null by the time an action passes it on.
void ZEUIDockTabView::setDockHead(const std::shared_ptr<ZEUIDockNode>& head,
                                  const std::shared_ptr<TabList>& tabs) {
    nodeHead_ = head;
    tabs_ = tabs;
}

// Answers null for a missing list or an index outside it, so callers can pass actIndex without
// checking it against the list first.
std::shared_ptr<ZEUIDockViewInfo> ZEUIDockTabView::getDockViewInfoByTabIndex(int64_t index) const {
    if (!tabs_ || index < 0 || index >= static_cast<int64_t>(tabs_->size())) return nullptr;
    return (*tabs_)[static_cast<size_t>(index)];
}

std::shared_ptr<platform::View> ZEUIDockTabView::getViewByTabIndex(int64_t index) const {
    auto info = getDockViewInfoByTabIndex(index);
    return info ? info->getAppView(true) : nullptr;
}

std::string ZEUIDockTabView::description() const {
    return "count=" + std::to_string(tabNumber());
}

// Chooses one of three layouts and stores it in tabWidth_, showTabCount, firstTabIndex and
// showDropDown, which painting and hit tests read. Take a strip 830 by 30 with a plus button and
// widths of 100 to 200: 800 points are available. Four tabs get 200 each. Six share 770 and get
// about 128 each. Ten would get 77, below the minimum, so seven show at 110 each and the rest are
// reached by scrolling or the list.
double ZEUIDockTabView::layoutTabs() {
    const xbase::MainFrameColor& app = xbase::gMainFrameColor;
    const double W = bounds().width(), H = bounds().height();
    const double minW = app.tabMinWidth, maxW = app.tabMaxWidth;
    const double avail = showPlus ? W - H : W;
    const int64_t n = static_cast<int64_t>(tabNumber());
    showTabCount = n;
    if (static_cast<double>(n) * maxW <= avail) {
        showDropDown = false;
        firstTabIndex = 0;
        tabWidth_ = maxW;
        return tabWidth_;
    }
    // The drop-down button appears as soon as tabs fall below their full width, even while all of
    // them still show. Its room, one strip height, comes off before the width is shared out.
    showDropDown = true;
    const double rest = avail - H;
    tabWidth_ = rest / static_cast<double>(n);
    if (tabWidth_ >= minW) {
        firstTabIndex = 0;
        return tabWidth_;
    }
    // At least one tab shows, however narrow the strip.
    showTabCount = std::max<int64_t>(1, minW > 0 ? static_cast<int64_t>(rest / minW) : n);
    tabWidth_ = rest / static_cast<double>(showTabCount);
    // The window of shown tabs is shifted just far enough to hold the active one. With ten tabs,
    // seven shown and tab 9 active, a first index of 0 becomes 3. This runs at each layout, so a
    // wheel scroll that pushes the active tab out of the window is taken back at the next draw.
    if (actIndex < firstTabIndex) firstTabIndex = actIndex;
    if (actIndex - firstTabIndex >= showTabCount) firstTabIndex = actIndex + 1 - showTabCount;
    // The list may have shrunk since the last layout; the clamp keeps the window from starting
    // past the last full page.
    firstTabIndex = std::clamp<int64_t>(firstTabIndex, 0, std::max<int64_t>(n - showTabCount, 0));
    return tabWidth_;
}

// Scales the font so that the text fits the rectangle in both directions, growing it where there
// is room. Text of 100 by 16 at 13 points in a space of 80 by 24 gives factors of 0.8 and 1.5; the
// smaller wins, so the size is 10.4. The result also goes into fontSizeAtPoint, which paintStrip
// uses to centre the title in a side strip.
platform::TextAttributes& ZEUIDockTabView::calcAutosizeFontAttr(const std::string& text,
                                                                platform::TextAttributes& attrs,
                                                                const platform::Font& font,
                                                                const platform::Rect& rect) {
    attrs.font = font;
    const platform::Size size = platform::AttributedString(text, attrs).size();
    double scale = 1;
    if (size.width > 0 && size.height > 0)
        scale = std::min(rect.width() / size.width, rect.height() / size.height);
    fontSizeAtPoint = font.pointSize() * scale;
    // An empty text keeps a factor of 1, but a rectangle of no or negative width gives a size that
    // is not positive. The negated test catches that and NaN, and falls back to the font's own
    // size.
    if (!(fontSizeAtPoint > 0)) fontSizeAtPoint = font.pointSize();
    attrs.font = platform::Font::fontWithName(font.familyName(), fontSizeAtPoint);
    return attrs;
}

// What the strip's pixels depend on, as bytes; empty where they are drawn straight each time: a hovered
// tab (its close button), a tab with an image, a pin or an auxiliary drawing, a strip on a side, a
// see-through background or context, or a place off whole device pixels (a kept picture gives the same
// pixels only where it covers its place opaquely).
std::string ZEUIDockTabView::lookKey(const platform::GraphicsContext& ctx) {
    // Whatever paintStrip reads must either go into the key or make this answer empty. A new input
    // left out of both would let drawRect copy a picture that no longer matches the strip.
    const xbase::MainFrameColor& c = dockTabColor;
    if (!tabs_ || !(tabViewPosition == 0 || tabViewPosition == 1) || colour(c.tabBackground).alpha() < 1 ||
        ctx.alpha() < 1)
        return {};
    const platform::Rect device = ctx.transform().apply(bounds());
    for (double v : {device.x(), device.y(), device.width(), device.height()})
        if (v != std::floor(v)) return {};
    DockShellState& shell = DockShellState::instance();
    const auto hover = shell.hoverViewInfo();
    const auto current = shell.currentTabViewInfo();
    std::string key;
    using platform::KeptPictures;
    KeptPictures::appendBits(key, c);
    // Tabs of a fixed width (all shown, no drop-down) lie where the strip's width does not move them:
    // the picture then holds the run of tabs and the plus button only, whatever the width.
    const double width = runEnd_ < bounds().width() ? runEnd_ : bounds().width();
    for (double v : {bounds().x(), bounds().y(), width, bounds().height(), tabWidth_})
        KeptPictures::appendBits(key, v);
    for (int64_t v : {actIndex, firstTabIndex, tabViewPosition, tabViewHeight})
        KeptPictures::appendBits(key, v);
    for (bool v : {showPlus, bMouseOnPlus, mouseOnDropDown}) KeptPictures::appendBits(key, v);
    int64_t currentIndex = -1;
    // All tabs are walked, not just those shown, so a pin or an image on a tab scrolled out of
    // sight also stops the picture from being kept.
    for (size_t i = 0; i < tabs_->size(); ++i) {
        ZEUIDockViewInfo& info = *(*tabs_)[i];
        if (&info == hover.get() || info.image || info.isDockLocked) return {};
        if (&info == current.get()) currentIndex = static_cast<int64_t>(i);
        // paintStrip asks the active tab's view alone for an auxiliary width, so that view is the
        // one to test here. Its drawing comes from the view itself and cannot be captured in the
        // key.
        if (static_cast<int64_t>(i) == actIndex)
            if (auto content = info.getAppView(true);
                content && content->respondsToSelector("getAuxiliaryWidthOnMainTab"))
                return {};
        const std::string* title = info.objectPacket && info.objectPacket->stringObjectName
                                       ? &*info.objectPacket->stringObjectName
                                       : nullptr;
        // The length goes in before the text so that neighbouring titles cannot run together:
        // "ab", "c" and "a", "bc" would otherwise give the same bytes.
        const size_t length = title ? title->size() : 0;
        KeptPictures::appendBits(key, length);
        if (title) key += *title;
    }
    // The current tab is drawn in the focus colours, so its place is part of the look; -1 stands
    // for a current tab that is not in this strip.
    KeptPictures::appendBits(key, currentIndex);
    return key;
}

void ZEUIDockTabView::drawRect(const platform::Rect& dirty) {
    (void)dirty;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    if (useSystemColorScheme) dockTabColor = xbase::gMainFrameColor;
    // A strip that looks as it did at the last draw (one keeping its size through a live resize) is
    // laid out again, for the hit tests, and copied from its kept picture; one that changed is drawn
    // straight, and kept only once it stays the same.
    layoutTabs();
    // layoutTabs must come first, since tabRunEnd reads the tab width and drop-down flag it
    // stores; lookKey then reads runEnd_ for the width it puts in the key.
    runEnd_ = tabRunEnd(ctx->transform().a);
    std::string key = lookKey(*ctx);
    // An empty key is stored too, so the first draw after a hover ends differs from it and is
    // painted straight. The picture comes into use at the second draw in a row with the same key.
    if (key.empty() || key != lastLook_) {
        lastLook_ = std::move(key);
        paintStrip(ctx);
        return;
    }
    // A pass without a context draws nothing but still writes each shown tab's rectangle and the
    // button rectangles and hides an unused close button. Mouse handling depends on those, and
    // copying a picture would not refresh them.
    paintStrip(nullptr);
    const double W = bounds().width(), H = bounds().height();
    const double end = std::min(runEnd_, W);
    picture_.draw(*ctx, lastLook_, {0, 0, end, H}, [&](platform::GraphicsContext& c) { paintStrip(&c); });
    if (end >= W) return;
    // Right of the run only the ground and the two bottom lines show, drawn as paintStrip draws them.
    const xbase::MainFrameColor& c = dockTabColor;
    // These fills repeat the ground and bottom lines of paintStrip and paintStripEnd, in the same
    // rows and order. A change to either place must be made in both, or a seam shows where the
    // picture ends.
    ctx->setFillColor(colour(c.tabBackground));
    ctx->fillRect({end, 0, W - end, H});
    ctx->setFillColor(colour(c.tabFocusBackground));
    ctx->fillRect({end, H - 1, W - end, 1});
    ctx->setFillColor(colour(c.tabBorderColor));
    ctx->fillRect({end, H - 2, W - end, 1});
}

platform::Rect ZEUIDockTabView::opaqueRect() {
    // The strip's ground, filled first over the whole strip (straight or in the kept picture), is opaque
    // or the strip claims nothing.
    const xbase::MainFrameColor& c = useSystemColorScheme ? xbase::gMainFrameColor : dockTabColor;
    return colour(c.tabBackground).alpha() >= 1 ? bounds() : platform::Rect();
}

// Answers where the picture may stop. The full width is the answer for a drop-down, whose tab
// widths follow the strip's width, for a strip on a side, for a scale below 1 or NaN, and for
// bounds that do not start at 0. An active tab widened by an auxiliary area is not counted, which
// holds because lookKey answers empty for such a strip.
double ZEUIDockTabView::tabRunEnd(double scale) const {
    const double W = bounds().width();
    if (showDropDown || !(tabViewPosition == 0 || tabViewPosition == 1) || !(scale >= 1) || bounds().x() != 0 ||
        bounds().y() != 0)
        return W;
    const xbase::MainFrameColor& c = dockTabColor;
    const double n = static_cast<double>(tabNumber());
    // Where paintStrip puts the last tab's right edge, then the plus button, a point of its outline
    // and a point to spare.
    double last = c.tabSeparatedMode == 1 ? n * (tabWidth_ - 4 + 2 * c.tabGapsize) - c.tabGapsize : n * tabWidth_;
    if (n == 0) last = 0;
    // Three tabs of 200 in a strip 30 high with a plus button end at 600 + 30 + 2 = 632. The
    // button's right edge lies at the last tab's edge plus the strip height, as paintStripEnd
    // places it: 6 points of gap and a width of 24.
    const double end = last + (showPlus ? bounds().height() : 0) + 2;
    // On whole device pixels, so the ground beyond is filled to the same pixels.
    return std::isfinite(end) && end > 0 ? std::ceil(end * scale) / scale : W;
}

// Lays out and paints the strip in one walk, so the places used by the hit tests are those that
// were drawn. With a null context all drawing is skipped while the state is still written; a new
// drawing call therefore needs its own check of g, and new layout state must stay outside such a
// check.
void ZEUIDockTabView::paintStrip(platform::GraphicsContext* g) {
    const xbase::MainFrameColor& c = dockTabColor;
    const double W = bounds().width(), H = bounds().height();
    const bool horizontal = tabViewPosition == 0 || tabViewPosition == 1;
    const bool boxed = c.tabSeparatedMode == 1;
    DockShellState& shell = DockShellState::instance();
    const auto current = shell.currentTabViewInfo();
    const auto hover = shell.hoverViewInfo();

    platform::TextAttributes attrs;
    // The font is looked up again only when the record names another.
    std::string fontName = xbase::tabFontName(c);
    // The cached titles and their height were laid out with the old font, so both are dropped with
    // it; -1 makes the loop measure the height again.
    if (!font_ || fontName != fontName_ || c.tabFontSize != fontSize_) {
        font_ = platform::Font::fontWithName(fontName, c.tabFontSize);
        fontName_ = std::move(fontName);
        fontSize_ = c.tabFontSize;
        titles_.clear();
        titleHeight_ = -1;
    }
    attrs.font = *font_;
    attrs.foreground = colour(c.tabForeground);
    attrs.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;

    if (g) {
        g->setFillColor(colour(c.tabBackground));
        g->fillRect(bounds());
    }

    const double tabW = layoutTabs();
    const int64_t n = static_cast<int64_t>(tabNumber());
    // The running position is advanced from each tab's finished rectangle rather than from the
    // index, so the tabs after an active one with an auxiliary area move right by that area's
    // width.
    double x = 0, y = 0;
    platform::Rect last(0, 0, 0, 0);
    std::optional<platform::Rect> active;
    bool closeShown = false;
    platform::BezierPath separators;
    static const std::string kNoTitle;
    for (int64_t i = firstTabIndex; i - firstTabIndex < showTabCount && i < n; ++i) {
        ZEUIDockViewInfo& info = *(*tabs_)[static_cast<size_t>(i)];
        // The title as the record holds it (what title() copies out).
        const std::string& title = info.objectPacket && info.objectPacket->stringObjectName
                                       ? *info.objectPacket->stringObjectName
                                       : kNoTitle;
        const bool isActive = i == actIndex;
        const bool isHover = hover.get() == &info;
        const bool isCurrent = current.get() == &info;
        // One text serves measuring and drawing: the colour does not change its size.
        platform::Color foreground = attrs.foreground;
        // The focus colour needs the tab to be the shell's current one and also active or hovered
        // here. Being active outranks being hovered.
        if (isCurrent && (isActive || isHover))
            foreground = colour(c.tabFocusForeground);
        else if (isActive)
            foreground = colour(c.tabActForeground);
        else if (isHover)
            foreground = colour(c.tabMouseForeground);
        auto drawnAttributes = [&] {
            platform::TextAttributes drawn = attrs;
            drawn.foreground = foreground;
            return drawn;
        };
        // A tab's title keeps its laid-out text from draw to draw while its text and colour stay.
        TitleText& cached = titles_[&info];
        const uint32_t rgba = foreground.toInt();
        if (!horizontal || cached.title != title || cached.colour != rgba) {
            cached.title = title;
            cached.colour = rgba;
            cached.text = platform::AttributedString(title, drawnAttributes());
        }
        platform::AttributedString& text = cached.text;
        // Titles are one line: their height is the font's line height, measured once per font.
        if (titleHeight_ < 0) titleHeight_ = text.lineHeight();
        const double th = titleHeight_;
        platform::Rect box = horizontal ? platform::Rect(x, (H - th) / 2, tabW, th)
                                        : platform::Rect(x, y, W, static_cast<double>(tabViewHeight));
        if (!horizontal) {
            // Room is kept for a margin on both sides: 16 points each for tabs higher than 16,
            // else one tab height each.
            const double fitW = tabViewHeight > 16 ? W - 32 : W - 2.0 * static_cast<double>(tabViewHeight);
            platform::TextAttributes drawn = drawnAttributes();
            calcAutosizeFontAttr(title, drawn, platform::Font::fontWithName("Helvetica Neue", 13),
                                 {0, 0, fitW, static_cast<double>(tabViewHeight)});
            text.setAttributes(drawn);
        }
        double aux = 0;
        std::shared_ptr<platform::View> content = isActive && horizontal ? info.getAppView(true) : nullptr;
        // The view in the active tab may claim extra room at the tab's right end. The width is
        // asked anew at each pass, and tabs without this selector keep the plain width.
        if (content && content->respondsToSelector("getAuxiliaryWidthOnMainTab")) {
            aux = content->performSelector("getAuxiliaryWidthOnMainTab").doubleValue();
            info.widthOfAuxiliaryMainTab = static_cast<int64_t>(aux);
            box.size.width += aux;
        }
        // A boxed tab is inset within its share of the strip. With a width of 200 and a gap of 2,
        // the first box runs from 2 to 198 and the next share starts at 200. tabRunEnd repeats
        // this sum and must follow any change here.
        if (boxed) {
            box.origin.x += c.tabGapsize;
            box.size.width -= 4;
        }
        const platform::Rect tab = horizontal ? platform::Rect(box.x(), 0, box.width(), H)
                                              : platform::Rect(0, y, W, static_cast<double>(tabViewHeight));
        // Stored in the strip's own coordinates. tabAt, the drag code and the context menu all
        // test against this rectangle, so it is written even when nothing is drawn.
        info.rectTabItem = tab;
        info.titleWidth = static_cast<int64_t>(tab.width());

        const platform::Color fill = paintTabBody(g, tab, box, isActive, isHover, isCurrent, separators);

        // The 18 points on the left hold the pin or the left-hand close button, and 6 stay free on
        // the right: in a tab 200 wide the title runs from 18 to 194. An image takes 20 more, so
        // the title then runs from 38 to 194.
        platform::Rect titleRect(tab.x() + 18, box.y() - 1, tab.width() - 24, box.height());
        if (!horizontal)
            titleRect.origin.y = tab.y() + (static_cast<double>(tabViewHeight) - fontSizeAtPoint) / 2;
        if (info.image) {
            if (g)
                g->drawImage(*info.image, {tab.x() + 18, tab.y() + (tab.height() - 16) / 2 + 1, 16, 16},
                             {{0, 0}, info.image->size()});
            titleRect.origin.x += 20;
            titleRect.size.width -= 20;
        }
        if (g) text.drawInRect(*g, {titleRect.x(), titleRect.y() + 1, titleRect.width(), titleRect.height()});

        // The button is shown on hover alone, and not for the last remaining tab or one whose
        // showClose is off.
        if (isHover && n >= 2 && info.showClose) {
            placeCloseButton(g, i, tab, box, titleRect, fill, isActive);
            closeShown = true;
        }
        if (!info.image && info.isDockLocked && g)
            drawLockedInRect(*g, {titleRect.x() - 14, titleRect.y(), titleRect.width(), titleRect.height()});
        // The auxiliary part is taken off titleWidth again, and the view gets the rectangle at the
        // tab's right end to draw in. This follows the title so that the view's drawing lies on
        // top.
        if (aux > 0) {
            info.titleWidth = static_cast<int64_t>(tab.width() - aux);
            const platform::Value arg(platform::Rect(tab.maxX() - aux, box.y(), aux, th));
            if (g)
                content->performSelector("drawAuxiliaryMainTab:", std::span<const platform::Value>(&arg, 1));
        }
        if (isActive) active = tab;
        last = tab;
        if (horizontal)
            x = tab.maxX() + (boxed ? c.tabGapsize : 0);
        else
            y += static_cast<double>(tabViewHeight);
    }

    // Only the titles of the tabs drawn this time are kept.
    if (titles_.size() > static_cast<size_t>(std::max<int64_t>(0, std::min(showTabCount, n - firstTabIndex))))
        std::erase_if(titles_, [&](const auto& entry) {
            // The walk repeats the drawing loop's bounds. An entry whose record is not among the
            // shown tabs goes, which also drops the addresses of records that have left the list.
            for (int64_t i = firstTabIndex; i - firstTabIndex < showTabCount && i < n; ++i)
                if ((*tabs_)[static_cast<size_t>(i)].get() == entry.first) return false;
            return true;
        });
    // Without a hovered tab that may close, there is no close button to show or click.
    if (!closeShown) closeButton().setHidden(true);
    paintStripEnd(g, separators, active, last);
}

// The hovered tab's close button, at the title's left or over its faded tail on the right.
void ZEUIDockTabView::placeCloseButton(platform::GraphicsContext* g, int64_t i, const platform::Rect& tab,
                                       const platform::Rect& box, const platform::Rect& titleRect,
                                       const platform::Color& fill, bool isActive) {
    // The strip has a single close button that moves to whichever tab is hovered, so its colour,
    // action and frame are all set again at each pass.
    const xbase::MainFrameColor& c = dockTabColor;
    DockShellState& shell = DockShellState::instance();
    const double cy = titleRect.y() + titleRect.height() - kCloseSide;
    double cx;
    if (shell.closeButtonOnLeft()) {
        cx = titleRect.x() - kCloseSide;
    } else {
        // The button is 14 wide and ends 4 points before the tab's edge. With the edge at 200 it
        // starts at 182; the title fades out from 164 to 180, and plain fill covers 180 to 199
        // behind the button.
        cx = box.maxX() - 18;
        // The title's tail fades out under the button.
        if (g)
            platform::Gradient(fill.withAlpha(0), fill)
                .drawInRect(*g, {cx - 18, tab.y() + 2, 16, tab.height() - 3}, 0);
        if (g) {
            g->setFillColor(fill);
            g->fillRect({cx - 2, tab.y() + 2, 19, tab.height() - 3});
        }
    }
    auto& button = closeButton();
    button.setColor(isActive ? c.tabFocusForeground : c.tabForeground, 0, 0);
    // Bound to the hovered tab's record rather than its index, so a reorder between drawing and
    // click does not redirect the close to another tab.
    button.setAction("onCloseTab:andNode:", (*tabs_)[static_cast<size_t>(i)], nodeHead_.lock(),
                     target_.lock());
    button.setFrame({cx, cy, kCloseSide, kCloseSide}, false);
    button.setHidden(false);
    if (g) buttonsManager.draw();
}

// A tab's body under its title: filled and outlined (open on the content's side) when active or
// hovered, a box of its own in the boxed mode, else a separator after it, added to `separators`.
// The fill the title's close button fades into.
platform::Color ZEUIDockTabView::paintTabBody(platform::GraphicsContext* g, const platform::Rect& tab,
                                              const platform::Rect& box, bool isActive, bool isHover,
                                              bool isCurrent, platform::BezierPath& separators) {
    // The fill is returned for all tabs, plain ones included, because placeCloseButton has to
    // cover the title's tail with the same colour the tab was painted in.
    const xbase::MainFrameColor& c = dockTabColor;
    const double H = bounds().height();
    const bool boxed = c.tabSeparatedMode == 1;
    platform::Color fill = colour(c.tabBackground);
    if (isActive || isHover) {
        platform::Color outline;
        if (isCurrent) {
            fill = colour(c.tabFocusBackground), outline = colour(c.tabBorderColor);
        } else if (isActive) {
            fill = colour(c.tabActBackground), outline = colour(c.tabBorderColor);
        } else {
            fill = colour(c.tabMouseBackground), outline = colour(c.tabMouseBorderColor);
        }
        const double tx = tab.x(), ty = tab.y(), w = tab.width(), h = tab.height();
        // The outline is open on the content's side; the body it closes is a box, filled as one.
        platform::BezierPath body;
        platform::Rect bodyBox;
        // Each body is shifted one point towards the content and left open on that side, so that
        // no line separates the tab from its page. Position 1 opens at the top, 2 on the right, 3
        // on the left, and the default at the bottom.
        switch (tabViewPosition) {
            case 1:
                body.moveTo({tx, ty - 1}), body.lineTo({tx, ty - 1 + h}),
                    body.lineTo({tx + w, ty - 1 + h}), body.lineTo({tx + w, ty - 1});
                bodyBox = {tx, ty - 1, w, h};
                break;
            case 2:
                body.moveTo({tx + 1 + w, ty}), body.lineTo({tx + 1, ty}), body.lineTo({tx + 1, ty + h}),
                    body.lineTo({tx + 1 + w, ty + h});
                bodyBox = {tx + 1, ty, w, h};
                break;
            case 3:
                body.moveTo({tx - 1, ty}), body.lineTo({tx - 1 + w, ty}),
                    body.lineTo({tx - 1 + w, ty + h}), body.lineTo({tx - 1, ty + h});
                bodyBox = {tx - 1, ty, w, h};
                break;
            default:
                body.moveTo({tx, ty + 1 + h}), body.lineTo({tx, ty + 1}), body.lineTo({tx + w, ty + 1}),
                    body.lineTo({tx + w, ty + 1 + h});
                bodyBox = {tx, ty + 1, w, h};
                break;
        }
        if (g) {
            g->setFillColor(fill);
            g->fillRect(bodyBox);
            g->setStrokeColor(outline);
            g->setLineWidth(1);
            g->strokePath(body);
        }
        if (isActive) {
            // A mark in the same colour as the tab's fill would not show, so equal colours switch
            // it off. The comparison is with the fill chosen above for a current or a merely
            // active tab.
            if (c.tabFocusMarkColor != (isCurrent ? c.tabFocusBackground : c.tabActBackground)) {
                if (g) {
                    g->setFillColor(colour(c.tabFocusMarkColor));
                    g->fillRect({tx - 0.5, 1, 4, H});
                }
            }
        } else if (c.tabMouseMarkColor != c.tabMouseBackground) {
            if (g) {
                g->setFillColor(colour(c.tabMouseMarkColor));
                g->fillRect({tx - 0.5, 1, 4, H - 2.5});
            }
        }
    } else if (boxed) {
        const platform::Rect r(tab.x(), 1, tab.width(), H - 3);
        if (g) {
            g->setFillColor(colour(c.tabSeparatedBackground));
            g->fillRect(r);
            g->setStrokeColor(colour(c.tabSeparatorColor));
            g->setLineWidth(1);
            g->strokeRect(r);
        }
    } else {
        // Separators never overlap what a tab draws: they are stroked together after the tabs.
        separators.moveTo({box.maxX(), box.y() + 2});
        separators.lineTo({box.maxX(), box.maxY() - 2});
    }
    return fill;
}

// What the strip draws over its tabs: the separators between them, its bottom lines with the gap under
// the active tab, the plus and the drop-down buttons.
void ZEUIDockTabView::paintStripEnd(platform::GraphicsContext* g, const platform::BezierPath& separators,
                                    const std::optional<platform::Rect>& active, const platform::Rect& last) {
    const xbase::MainFrameColor& c = dockTabColor;
    const double W = bounds().width(), H = bounds().height();
    if (!separators.isEmpty()) {
        if (g) {
            g->setStrokeColor(colour(c.tabSeparatorColor));
            g->setLineWidth(1);
            g->strokePath(separators);
        }
    }
    // The strip's outer bottom line, then the inner one with a gap under the active tab: each one
    // whole row of pixels inside the strip (lines on the row edges would smear half-tones over two rows
    // each and paint below the strip).
    if (g) {
        g->setLineWidth(1);
        g->setFillColor(colour(c.tabFocusBackground));
        g->fillRect({0, H - 1, W, 1});
        g->setFillColor(colour(c.tabBorderColor));
    }
    // The border row is drawn in two pieces that leave out the active tab's width, which makes the
    // tab run into its page. A tab at the strip's left edge has no piece before it. Without an
    // active tab in the shown window the row is drawn whole.
    if (active) {
        if (active->x() > 0 && g) g->fillRect({0, H - 2, active->x() - 0.5, 1});
        if (g) g->fillRect({active->maxX(), H - 2, W - active->maxX(), 1});
    } else {
        if (g) g->fillRect({0, H - 2, W, 1});
    }

    if (showPlus) {
        // Placed after the last drawn tab, so the button travels with the run of tabs. With that
        // tab ending at 600 in a strip 30 high, it spans 606 to 630.
        plusRect = {last.maxX() + 6, last.y() + 2, H - 6, last.height() - 6};
        if (bMouseOnPlus) {
            if (g) {
                g->setStrokeColor(colour(c.tabBorderColor));
                g->strokeRect(plusRect);
            }
        }
        plusColor = colour(bMouseOnPlus ? c.tabActForeground : c.tabForeground);
        if (g) {
            g->setStrokeColor(plusColor);
            g->setLineWidth(2);
            g->strokeLine({plusRect.x() + 3, plusRect.midY()}, {plusRect.maxX() - 3, plusRect.midY()});
            g->strokeLine({plusRect.midX(), plusRect.y() + 3}, {plusRect.midX(), plusRect.maxY() - 3});
        }
    }
    if (showDropDown) {
        dropDownRect = plusRect;
        dropDownRect.origin.x = plusRect.maxX() + 3;
        if (mouseOnDropDown) {
            if (g) {
                g->setStrokeColor(colour(c.tabBorderColor));
                g->setLineWidth(1);
                g->strokeRect(dropDownRect);
            }
        }
        dropDownColor = colour(mouseOnDropDown ? c.tabActForeground : c.tabForeground);
        const double cx = dropDownRect.midX(), cy = dropDownRect.midY() - 3;
        platform::BezierPath arrow;
        arrow.moveTo({cx - 4.5, cy});
        arrow.lineTo({cx + 4.5, cy});
        arrow.lineTo({cx, cy + 7});
        arrow.close();
        if (g) {
            g->setFillColor(dropDownColor);
            g->fillPath(arrow);
        }
    }
}

// Made on first use and handed once to buttonsManager, which passes it the strip's mouse events.
// Later calls return the same button, so its hover and press state survives redraws.
xbase::XChartButton& ZEUIDockTabView::closeButton() {
    if (!btnDelDockView) {
        btnDelDockView = std::make_shared<xbase::XChartButton>(xbase::XChartButton::kClose, sharedView());
        buttonsManager.addObject(btnDelDockView);
    }
    return *btnDelDockView;
}

std::shared_ptr<ZEUIDockViewInfo> ZEUIDockTabView::tabAt(const platform::Point& local) const {
    if (!tabs_) return nullptr;
    const int64_t n = static_cast<int64_t>(tabs_->size());
    // Limited to the shown window on purpose: tabs outside it are skipped by paintStrip and still
    // hold rectangles from an earlier layout, which could cover the same place.
    for (int64_t i = firstTabIndex; i - firstTabIndex < showTabCount && i < n; ++i) {
        const auto& info = (*tabs_)[static_cast<size_t>(i)];
        // Edges count as inside, so a point on the border of two touching tabs goes to the first
        // of them.
        if (platform::pointInRectInclusive(local, info->rectTabItem)) return info;
    }
    return nullptr;
}

// Takes the point in the superview's coordinates, unlike tabAt, and subtracts the frame's origin.
// It redraws just when the plus or drop-down highlight changes, and a point outside the frame
// clears both.
std::shared_ptr<ZEUIDockViewInfo> ZEUIDockTabView::mouseAtPoint(const platform::Point& p) {
    const platform::Point local{p.x - frame().x(), p.y - frame().y()};
    const bool inside = platform::pointInRectInclusive(p, frame());
    const bool onPlus = inside && showPlus && platform::pointInRectInclusive(local, plusRect);
    const bool onDropDown = inside && showDropDown && platform::pointInRectInclusive(local, dropDownRect);
    if (onPlus != bMouseOnPlus || onDropDown != mouseOnDropDown) {
        bMouseOnPlus = onPlus;
        mouseOnDropDown = onDropDown;
        setNeedsDisplay(true);
    }
    return inside ? tabAt(local) : nullptr;
}

void ZEUIDockTabView::send(const std::string& action, std::span<const platform::Value> args) {
    // The locked pointer is held for the length of the call, so the target stays alive even if the
    // action drops its other owners.
    if (auto target = target_.lock(); target && !action.empty()) target->performSelector(action, args);
}

// Reports the tab under the point to the target when it is not the active one. Unlike mouseDown it
// leaves actIndex as it is. The point is in the superview's coordinates.
std::shared_ptr<ZEUIDockViewInfo> ZEUIDockTabView::activeViewInfoAtPoint(const platform::Point& p) {
    const platform::Point local{p.x - frame().x(), p.y - frame().y()};
    auto hit = tabAt(local);
    if (hit && getDockViewInfoByTabIndex(actIndex) != hit) {
        const platform::Value arg(hit);
        send(selector_, std::span<const platform::Value>(&arg, 1));
    }
    return hit;
}

// ---- interaction

namespace {

std::shared_ptr<ZEUIDockViewInfo> tabOfItem(const std::shared_ptr<platform::Object>& item) {
    auto* menuItem = dynamic_cast<platform::MenuItem*>(item.get());
    if (!menuItem) return nullptr;
    // The cast needs the exact stored type, a shared pointer to the record as menuItem sets it. An
    // item without one, such as the close-all item for the empty part of the strip, gives null.
    const auto* info = std::any_cast<std::shared_ptr<ZEUIDockViewInfo>>(&menuItem->representedObject());
    return info ? *info : nullptr;
}

}  // namespace

void ZEUIDockTabView::sendSelect(const std::shared_ptr<ZEUIDockViewInfo>& info) {
    const platform::Value arg(info);
    send(selector_, std::span<const platform::Value>(&arg, 1));
}

void ZEUIDockTabView::sendClose(const std::shared_ptr<ZEUIDockViewInfo>& info) {
    const platform::Value args[] = {platform::Value(info), platform::Value(nodeHead())};
    send(closeTab_, args);
}

// Compares by identity, not by title or ID, so two tabs with the same text are still told apart.
int64_t ZEUIDockTabView::indexOf(const ZEUIDockViewInfo* info) const {
    if (!tabs_) return -1;
    for (size_t i = 0; i < tabs_->size(); ++i)
        if ((*tabs_)[i].get() == info) return static_cast<int64_t>(i);
    return -1;
}

// The list must exist and `from` must be a valid index; `to` counts positions after the removal
// and is clamped. Moving 0 to 2 in A, B, C, D first leaves B, C, D and then gives B, C, A, D. The
// copied pointer keeps the record alive between the two steps. actIndex is not touched, so callers
// have to follow up.
void ZEUIDockTabView::moveTab(int64_t from, int64_t to) {
    auto info = (*tabs_)[static_cast<size_t>(from)];
    tabs_->erase(tabs_->begin() + from);
    to = std::clamp<int64_t>(to, 0, static_cast<int64_t>(tabs_->size()));
    tabs_->insert(tabs_->begin() + to, info);
}

platform::Point ZEUIDockTabView::localPoint(const platform::Event& e) const {
    return convertPointFromView(e.locationInWindow, nullptr);
}

void ZEUIDockTabView::mouseMoved(const platform::Event& e) {
    const platform::Point local = localPoint(e);
    // mouseAtPoint wants superview coordinates while the buttons want local ones, hence the two
    // forms of the same point.
    mouseAtPoint({local.x + frame().x(), local.y + frame().y()});
    buttonsManager.mouseMoved(local);
}

void ZEUIDockTabView::mouseDown(const platform::Event& e) {
    // Cleared first because several paths below return early; a press on the plus, the drop-down
    // or the close button must not leave a drag armed from an earlier press.
    isSelectTabOnMousedown = false;
    const platform::Point local = localPoint(e);
    if (!platform::pointInRectInclusive(local, bounds())) return;
    if (showPlus && platform::pointInRectInclusive(local, plusRect)) {
        auto target = plusTarget_.lock();
        if (target && !plusSel_.empty() && target->respondsToSelector(plusSel_)) {
            const platform::Value arg(sharedView());
            target->performSelector(plusSel_, std::span<const platform::Value>(&arg, 1));
        }
        return;
    }
    if (showDropDown && platform::pointInRectInclusive(local, dropDownRect)) {
        auto menu = dropDownMenu();
        // The list opens leftward from the button.
        menu->popUpMenuPositioningItem(nullptr, {dropDownRect.maxX(), dropDownRect.maxY() + 5}, sharedView());
        return;
    }
    const platform::Point super{local.x + frame().x(), local.y + frame().y()};
    auto t = mouseAtPoint(super);
    if (t) {
        if (e.clickCount >= 2 && t->showClose) {
            sendClose(t);
        } else {
            // The button is bound to the pressed tab before the press is offered to it. A press it
            // takes ends here, so closing a tab in the background does not select it on the way.
            closeButton().setAction(closeTab_, t, nodeHead(), target_.lock());
            if (buttonsManager.mouseDown(local)) return;
        }
    }
    if (auto hit = tabAt(local); hit && getDockViewInfoByTabIndex(actIndex) != hit) {
        // The index changes before the target is told, so code run by the action already sees the
        // new active tab.
        actIndex = indexOf(hit.get());
        setNeedsDisplay(true);
        sendSelect(hit);
    }
    mouseDownOnAuxiliaryArea(*this, local);
    // Arms mouseDragged. A pinned tab leaves it false and can be neither reordered nor dragged
    // out.
    isSelectTabOnMousedown = t && !t->isDockLocked;
    // The dock view behind the strip follows the press too (it makes its tab the current one).
    platform::View::mouseDown(e);
}

void ZEUIDockTabView::mouseUp(const platform::Event& e) {
    isSelectTabOnMousedown = false;
    buttonsManager.mouseUp(localPoint(e));
}

// Refuses when the head is gone or when the whole tree is one group with fewer than two tabs,
// since dragging out the last tab would leave the tree empty. A sub node in either half, or a tab
// in the second, means something stays behind.
bool ZEUIDockTabView::dragOutRefused() const {
    auto head = nodeHead();
    if (!head) return true;
    const auto secondTab = head->getViewInfo(1);
    if (head->getSubNode(1) || secondTab) return false;
    if (head->getSubNode(0)) return false;
    const auto first = head->getTabInfo(0);
    return !first || first->size() < 2;
}

void ZEUIDockTabView::mouseDragged(const platform::Event& e) {
    if (!isSelectTabOnMousedown || !tabs_) return;
    const platform::Point p = localPoint(e);
    if (buttonsManager.mouseDragged(p)) return;
    if (!isAllowDragOut) {
        adjustTabItemOrder(p);
        return;
    }
    DockShellState& shell = DockShellState::instance();
    // The refusal also ends reordering here: a single tab has nothing to change places with, and a
    // drag-out already under way must not start again.
    if (shell.tabDragOutUnderway() || dragOutRefused()) return;
    if (platform::pointInRectInclusive(p, bounds())) {
        // Pinned tabs sit in front, so the left edge of the first unpinned tab is the limit for
        // reordering. Left of it the pointer is over the pinned tabs, and a loose tab must not
        // slip in among them.
        double firstFree = 0;
        for (const auto& info : *tabs_)
            if (!info->isDockLocked) {
                firstFree = info->rectTabItem.x();
                break;
            }
        if (p.x >= firstFree) adjustTabItemOrder(p);
        return;
    }
    auto active = getDockViewInfoByTabIndex(actIndex);
    if (!active || !shell.tabDragging()) return;
    // The pointer on the screen from the event (this window stays put): the window system's query can
    // answer the press's place all through a drag under a window manager.
    auto own = window();
    const platform::Point m = own ? own->convertPointToScreen(e.locationInWindow)
                                  : platform::Application::shared().mouseLocation();
    const platform::Rect r = active->rectView;
    const double s = bounds().height();
    const double h = r.height() - s - 2;
    // Top-down screen: the content keeps its offset from the pointer, below where the strip was.
    const platform::Rect content{m.x - p.x, m.y - p.y + s, r.width(), h};
    shell.moveTabToNewWindow(active, window().get(), content, true);
}

// Moves the active tab by one place per call, so a long drag takes several events. With the tab
// between 200 and 300, a pointer at 310 moves it right and one at 190 left; at either end of the
// list it stays. The index follows the tab so that the same one remains active.
void ZEUIDockTabView::adjustTabItemOrder(const platform::Point& local) {
    auto a = getDockViewInfoByTabIndex(actIndex);
    if (!a) return;
    const platform::Rect r = a->rectTabItem;
    const int64_t n = static_cast<int64_t>(tabNumber());
    int64_t to = actIndex;
    if (local.x < r.x() && actIndex >= 1)
        to = actIndex - 1;
    else if (local.x > r.maxX() && actIndex < n - 1)
        to = actIndex + 1;
    if (to == actIndex) return;
    moveTab(actIndex, to);
    actIndex = to;
    sendSelect(a);
    setNeedsDisplay(true);
}

void ZEUIDockTabView::scrollWheel(const platform::Event& e) {
    const double factor = e.hasPreciseScrollingDeltas ? 1 : 10;
    // Ten points of precise scrolling, or one wheel step, make one tab, and the fraction is cut:
    // 25 points give 2. A positive delta moves towards the first tab.
    const auto step = static_cast<int64_t>(std::trunc(e.scrollingDeltaX * factor / 10));
    const int64_t first = firstTabIndex - step;
    // A step that would leave the range is dropped whole, not shortened. When all tabs show, the
    // range is just 0 and the strip stays put.
    if (first < 0 || first > static_cast<int64_t>(tabNumber()) - showTabCount) return;
    firstTabIndex = first;
    setNeedsDisplay(true);
}

unsigned ZEUIDockTabView::draggingUpdated(platform::DraggingSession& info) {
    // The steady clock does not jump when the system time is set, which would cut short or stretch
    // the half-second wait in draggingUpdatedAt.
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return draggingUpdatedAt(convertPointFromView(info.draggingLocation(), nullptr), now);
}

// Brings a tab forward when a drag rests on it. The first call at an unchanged point over an
// inactive tab starts the clock; a later one at that same point, more than 0.5 seconds on, selects
// the tab. Any movement to another point over a tab starts the wait again. Started at 10.0, a call
// at 10.5 still waits and one at 10.6 selects. The answer is none in all cases, so the strip takes
// no drop itself.
unsigned ZEUIDockTabView::draggingUpdatedAt(const platform::Point& local, double now) {
    std::shared_ptr<ZEUIDockViewInfo> hit;
    if (tabs_)
        for (int64_t i = std::max<int64_t>(firstTabIndex, 0); i < static_cast<int64_t>(tabs_->size()); ++i)
            if (platform::pointInRectInclusive(local, (*tabs_)[static_cast<size_t>(i)]->rectTabItem)) {
                hit = (*tabs_)[static_cast<size_t>(i)];
                break;
            }
    if (!hit) return platform::kDragOperationNone;
    if (local == ptDragging_) {
        if (getDockViewInfoByTabIndex(actIndex) != hit) {
            if (!isEnterActive_) {
                isEnterActive_ = true;
                timeEnterActive_ = now;
            } else if (now - timeEnterActive_ > 0.5) {
                actIndex = indexOf(hit.get());
                setNeedsDisplay(true);
                sendSelect(hit);
            }
        }
    } else {
        isEnterActive_ = false;
    }
    ptDragging_ = local;
    return platform::kDragOperationNone;
}

// The strip is the item's target, so an action must be one of the methods registered at the top.
// The record travels in the item, and tabOfItem takes it out again.
std::shared_ptr<platform::MenuItem> ZEUIDockTabView::menuItem(const std::string& title,
                                                              const std::string& action,
                                                              const std::shared_ptr<ZEUIDockViewInfo>& info) {
    auto item = std::make_shared<platform::MenuItem>(title, action);
    item->setTarget(sharedView());
    if (info) item->setRepresentedObject(info);
    return item;
}

std::shared_ptr<platform::Menu> ZEUIDockTabView::dropDownMenu() {
    auto menu = std::make_shared<platform::Menu>();
    if (!tabs_) return menu;
    // Lists all tabs, including those scrolled out of the strip, and ticks the active one. This is
    // the way to reach a tab that is not shown.
    for (size_t i = 0; i < tabs_->size(); ++i) {
        const auto& info = (*tabs_)[i];
        auto item = menuItem(info->title(), "popupMenuForItem:", info);
        if (static_cast<int64_t>(i) == actIndex) item->setState(1);
        menu->addItem(item);
    }
    return menu;
}

// Builds the menu for the tab under the point and returns from inside the loop once that tab is
// found. A point outside the strip or a missing list gives an empty menu.
std::shared_ptr<platform::Menu> ZEUIDockTabView::contextMenuAtPoint(const platform::Point& local) {
    auto menu = std::make_shared<platform::Menu>();
    if (!tabs_ || !platform::pointInRectInclusive(local, bounds())) return menu;
    buttonsManager.mouseMoved(local);
    const int64_t n = static_cast<int64_t>(tabs_->size());
    bool closableSoFar = false;
    for (int64_t i = std::max<int64_t>(firstTabIndex, 0); i < n; ++i) {
        const auto& t = (*tabs_)[static_cast<size_t>(i)];
        closableSoFar = closableSoFar || t->showClose;
        if (!platform::pointInRectInclusive(local, t->rectTabItem)) continue;
        if (t->showClose) {
            auto close = menuItem("关闭标签页", "closeTabForMenuItem:", t);
            close->setKeyEquivalent("w");
            close->setKeyEquivalentModifierMask(platform::kModifierCommand);
            menu->addItem(close);
            menu->addItem(menuItem("弹出标签页", "popupTabForItem:", t));
        }
        // Closing the others is offered just when another tab may be closed, so a strip whose
        // other tabs are all pinned does not show the entry.
        bool otherClosable = false;
        for (const auto& other : *tabs_)
            if (other != t && other->showClose) otherClosable = true;
        if (n >= 2 && otherClosable)
            menu->addItem(menuItem("关闭其它标签页", "closeOtherTabForMenuItem:", t));
        if (n >= 2 && closableSoFar) menu->addItem(menuItem("关闭全部标签页", "closeAllTab", t));
        const std::string tabKey = "\u21E5";
        if (i > 0) {
            menu->addItem(platform::MenuItem::separatorItem());
            auto pre = menuItem("上一个", "preTabForMenuItem:", t);
            pre->setKeyEquivalent(tabKey);
            pre->setKeyEquivalentModifierMask(platform::kModifierControl | platform::kModifierShift);
            menu->addItem(pre);
        }
        if (i < n - 1) {
            auto next = menuItem("下一个", "nextTabForMenuItem:", t);
            next->setKeyEquivalent(tabKey);
            next->setKeyEquivalentModifierMask(platform::kModifierControl);
            menu->addItem(next);
        }
        // The tab with the ID "HomePage" gets no entry for pinning or unpinning. A record without
        // an object packet or ID does get one.
        if (!t->objectPacket || t->objectPacket->stringObjectID.value_or("") != "HomePage") {
            menu->addItem(platform::MenuItem::separatorItem());
            menu->addItem(menuItem(t->isDockLocked ? "取消固定标签页" : "固定此标签页",
                                   "changeTabPageStatusForMenuItem:", t));
        }
        return menu;
    }
    if (closableSoFar) menu->addItem(menuItem("关闭全部标签页", "closeAllTab", nullptr));
    return menu;
}

void ZEUIDockTabView::rightMouseDown(const platform::Event& e) {
    platform::Menu::popUpContextMenu(contextMenuAtPoint(localPoint(e)), e, sharedView());
}

void ZEUIDockTabView::closeTabForMenuItem(const std::shared_ptr<platform::Object>& item) {
    // showClose is checked again here because the record may have changed since the menu was
    // built.
    if (auto t = tabOfItem(item); t && t->showClose) sendClose(t);
}

void ZEUIDockTabView::popupTabForItem(const std::shared_ptr<platform::Object>& item) {
    auto t = tabOfItem(item);
    auto w = window();
    if (!t || !w) return;
    const platform::Rect f = w->frame();
    // Top-down: the new window's top lies level with the strip's bottom, 22 points to the right.
    const platform::Rect strip = convertRectToView(bounds(), nullptr);
    DockShellState::instance().moveTabToNewWindow(
        t, w.get(), {f.x() + 22, f.y() + strip.maxY(), f.width(), f.height()}, false);
}

void ZEUIDockTabView::closeOtherTabForMenuItem(const std::shared_ptr<platform::Object>& item) {
    if (auto t = tabOfItem(item)) {
        const platform::Value args[] = {platform::Value(t), platform::Value(nodeHead())};
        send("closeOtherTabForTab:andNode:", args);
    }
}

// Takes no item: the head alone tells the target which tree is meant.
void ZEUIDockTabView::closeAllTab() {
    const platform::Value arg(nodeHead());
    send("closeAllTab:", std::span<const platform::Value>(&arg, 1));
}

// Type 1 asks the target for the tab before, 0 for the one after, and other values are ignored.
// The strip itself changes no index here; that is left to the target.
void ZEUIDockTabView::navTabForMenuItem(const std::shared_ptr<platform::Object>& item, int64_t type) {
    auto t = tabOfItem(item);
    if (!t || (type != 0 && type != 1)) return;
    const platform::Value arg(t);
    send(type == 1 ? "preTabForTab:" : "nextTabForTab:", std::span<const platform::Value>(&arg, 1));
}

void ZEUIDockTabView::popupMenuForItem(const std::shared_ptr<platform::Object>& item) {
    auto t = tabOfItem(item);
    // The index is looked up when the item is chosen, not when the menu is built, so a tab that
    // has left the list meanwhile is ignored and a moved one is still found.
    const int64_t k = t ? indexOf(t.get()) : -1;
    if (k < 0) return;
    actIndex = k;
    sendSelect(t);
}

void ZEUIDockTabView::changeTabPageStatusForMenuItem(const std::shared_ptr<platform::Object>& item) {
    if (auto t = tabOfItem(item)) changeTabPageStatus(t);
}

// Toggles the pin and keeps pinned tabs in front of loose ones. The flags change even when the tab
// is not in this strip or the target is no dock view; just the move is skipped then. Pinning D in
// A (pinned), B, C, D finds B at 1 and gives A, D, B, C.
void ZEUIDockTabView::changeTabPageStatus(const std::shared_ptr<ZEUIDockViewInfo>& t) {
    t->isDockLocked = !t->isDockLocked;
    t->showClose = t->isDockLocked ? 0 : 1;
    const int64_t e = indexOf(t.get());
    if (e < 0 || !dynamic_cast<ZEUIDockView*>(target_.lock().get())) return;
    const int64_t n = static_cast<int64_t>(tabs_->size());
    int64_t f = -1;
    for (int64_t i = 0; i < n; ++i)
        if (i != e && !(*tabs_)[static_cast<size_t>(i)]->isDockLocked) {
            f = i;
            break;
        }
    bool moved = false;
    if (!t->isDockLocked) {
        bool wanted = false;
        // All other tabs are pinned, so the newly loose one belongs at the very end.
        if (f < 0) {
            f = n - 1;
            wanted = true;
        } else {
            // A move is needed just when a pinned tab lies between this tab and the first loose
            // one. Unpinning A in A, B (pinned), C, D finds C at 2 with B between, and the move
            // gives B, C, A, D.
            for (int64_t i = std::min(e, f) + 1; i < std::max(e, f); ++i)
                if ((*tabs_)[static_cast<size_t>(i)]->isDockLocked) wanted = true;
        }
        // Inserted at f after the removal: behind the first unpinned tab when it lay before it.
        if (wanted && e != f) {
            moveTab(e, f);
            moved = true;
        }
    } else if (f >= 0 && f < e) {
        moveTab(e, f);
        moved = true;
    }
    if (moved) {
        // The moved tab becomes the active one, whether or not it was before, and the target is
        // told.
        actIndex = indexOf(t.get());
        sendSelect(t);
        setNeedsDisplay(true);
    }
}

void ZEUIDockTabView::positionDockInfo(const std::shared_ptr<ZEUIDockViewInfo>& info,
                                       const std::shared_ptr<ZEUIDockViewInfo>& source) {
    if (!tabs_ || !info || !source) return;
    const int64_t i = indexOf(source.get()), a = indexOf(info.get());
    const int64_t n = static_cast<int64_t>(tabs_->size());
    // With the source next to last, the one candidate place is the last index. Since `info` cannot
    // lie beyond that, no move could follow.
    if (i < 0 || a < 0 || i + 2 == n) return;
    for (int64_t j = i + 1; j < n; ++j) {
        const auto& t = (*tabs_)[static_cast<size_t>(j)];
        if (t == info || t->isDockLocked) continue;
        if (j < a) {
            moveTab(a, j);
            sendSelect(info);
            setNeedsDisplay(true);
        }
        return;
    }
}

}  // namespace dock
