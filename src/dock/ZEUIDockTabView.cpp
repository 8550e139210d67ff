#include "dock/ZEUIDockTabView.h"

#include <algorithm>
#include <cmath>

#include "dock/DockShellState.h"
#include "dock/DockTabAuxiliary.h"
#include "dock/ZEUIDockNode.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Pasteboard.h"
#include "xbase/XChartButton.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace dock {

HX_CLASS(ZEUIDockTabView) {
    c.property("actIndex", &ZEUIDockTabView::actIndex);
    c.property("firstTabIndex", &ZEUIDockTabView::firstTabIndex);
    c.property("showTabCount", &ZEUIDockTabView::showTabCount);
    c.property("showDropDown", &ZEUIDockTabView::showDropDown);
    c.property("useSystemColorScheme", &ZEUIDockTabView::useSystemColorScheme);
    c.property("showPlus", &ZEUIDockTabView::showPlus);
    c.property("tabViewPosition", &ZEUIDockTabView::tabViewPosition);
    c.property("tabViewHeight", &ZEUIDockTabView::tabViewHeight);
    c.method("tabNumber", &ZEUIDockTabView::tabNumber);
    c.method("getDockViewInfoByTabIndex:", &ZEUIDockTabView::getDockViewInfoByTabIndex);
    c.method("getViewByTabIndex:", &ZEUIDockTabView::getViewByTabIndex);
}

namespace {

platform::Color colour(int64_t v) {
    return platform::Color::fromInt(static_cast<uint32_t>(v));
}

constexpr double kCloseSide = 14;

// The pushpin of a pinned tab.
void drawLockedInRect(platform::GraphicsContext& ctx, const platform::Rect& r) {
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

ZEUIDockTabView::ZEUIDockTabView() {
    registerForDraggedTypes({"NSFilenamesPboardType", platform::kPasteboardTypeString});
    dockTabColor = xbase::gMainFrameColor;
    plusColor = colour(dockTabColor.tabForeground);
    dropDownColor = plusColor;
}

void ZEUIDockTabView::setPlusButtonAction(const std::string& action,
                                          const std::shared_ptr<platform::Object>& target) {
    plusSel_ = action;
    plusTarget_ = target;
}

void ZEUIDockTabView::setAction(const std::string& select, const std::string& close,
                                const std::shared_ptr<platform::Object>& target, bool allowDragOut,
                                bool useSystemColors) {
    selector_ = select;
    closeTab_ = close;
    target_ = target;
    isAllowDragOut = allowDragOut;
    useSystemColorScheme = useSystemColors;
}

void ZEUIDockTabView::setDockHead(const std::shared_ptr<ZEUIDockNode>& head,
                                  const std::shared_ptr<TabList>& tabs) {
    nodeHead_ = head;
    tabs_ = tabs;
}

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
    if (actIndex < firstTabIndex) firstTabIndex = actIndex;
    if (actIndex - firstTabIndex >= showTabCount) firstTabIndex = actIndex + 1 - showTabCount;
    firstTabIndex = std::clamp<int64_t>(firstTabIndex, 0, std::max<int64_t>(n - showTabCount, 0));
    return tabWidth_;
}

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
    if (!(fontSizeAtPoint > 0)) fontSizeAtPoint = font.pointSize();
    attrs.font = platform::Font::fontWithName(font.familyName(), fontSizeAtPoint);
    return attrs;
}

void ZEUIDockTabView::drawRect(const platform::Rect& dirty) {
    (void)dirty;
    platform::GraphicsContext* pctx = platform::GraphicsContext::current();
    if (!pctx) return;
    platform::GraphicsContext& ctx = *pctx;
    if (useSystemColorScheme) dockTabColor = xbase::gMainFrameColor;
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
    if (!font_ || fontName != fontName_ || c.tabFontSize != fontSize_) {
        font_ = platform::Font::fontWithName(fontName, c.tabFontSize);
        fontName_ = std::move(fontName);
        fontSize_ = c.tabFontSize;
        titles_.clear();
    }
    attrs.font = *font_;
    attrs.foreground = colour(c.tabForeground);
    attrs.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;

    ctx.setFillColor(colour(c.tabBackground));
    ctx.fillRect(bounds());

    const double tabW = layoutTabs();
    const int64_t n = static_cast<int64_t>(tabNumber());
    double x = 0, y = 0;
    platform::Rect last(0, 0, 0, 0);
    std::optional<platform::Rect> active;
    bool closeShown = false;
    platform::BezierPath separators;
    std::unordered_map<const ZEUIDockViewInfo*, TitleText> titles;
    for (int64_t i = firstTabIndex; i - firstTabIndex < showTabCount && i < n; ++i) {
        ZEUIDockViewInfo& info = *(*tabs_)[static_cast<size_t>(i)];
        const std::string title = info.title();
        const bool isActive = i == actIndex;
        const bool isHover = hover.get() == &info;
        const bool isCurrent = current.get() == &info;
        // One text serves measuring and drawing: the colour does not change its size.
        platform::TextAttributes drawn = attrs;
        if (isCurrent && (isActive || isHover))
            drawn.foreground = colour(c.tabFocusForeground);
        else if (isActive)
            drawn.foreground = colour(c.tabActForeground);
        else if (isHover)
            drawn.foreground = colour(c.tabMouseForeground);
        // A tab's title keeps its laid-out text from draw to draw while its text and colour stay.
        TitleText& cached = titles[&info];
        if (auto it = titles_.find(&info); it != titles_.end()) cached = std::move(it->second);
        const uint32_t rgba = drawn.foreground.toInt();
        if (!horizontal || cached.title != title || cached.colour != rgba) {
            cached.title = title;
            cached.colour = rgba;
            cached.text = platform::AttributedString(title, drawn);
        }
        platform::AttributedString& text = cached.text;
        // Titles are one line: their height is the font's line height, measured once per font.
        const double th = text.lineHeight();
        platform::Rect box = horizontal ? platform::Rect(x, (H - th) / 2, tabW, th)
                                        : platform::Rect(x, y, W, static_cast<double>(tabViewHeight));
        if (!horizontal) {
            const double fitW = tabViewHeight > 16 ? W - 32 : W - 2.0 * static_cast<double>(tabViewHeight);
            calcAutosizeFontAttr(title, drawn, platform::Font::fontWithName("Helvetica Neue", 13),
                                 {0, 0, fitW, static_cast<double>(tabViewHeight)});
            text.setAttributes(drawn);
        }
        double aux = 0;
        std::shared_ptr<platform::View> content = isActive && horizontal ? info.getAppView(true) : nullptr;
        if (content && content->respondsToSelector("getAuxiliaryWidthOnMainTab")) {
            aux = content->performSelector("getAuxiliaryWidthOnMainTab").doubleValue();
            info.widthOfAuxiliaryMainTab = static_cast<int64_t>(aux);
            box.size.width += aux;
        }
        if (boxed) {
            box.origin.x += c.tabGapsize;
            box.size.width -= 4;
        }
        const platform::Rect tab = horizontal ? platform::Rect(box.x(), 0, box.width(), H)
                                              : platform::Rect(0, y, W, static_cast<double>(tabViewHeight));
        info.rectTabItem = tab;
        info.titleWidth = static_cast<int64_t>(tab.width());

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
            platform::BezierPath body;
            switch (tabViewPosition) {
                case 1:
                    body.moveTo({tx, ty - 1}), body.lineTo({tx, ty - 1 + h}),
                        body.lineTo({tx + w, ty - 1 + h}), body.lineTo({tx + w, ty - 1});
                    break;
                case 2:
                    body.moveTo({tx + 1 + w, ty}), body.lineTo({tx + 1, ty}), body.lineTo({tx + 1, ty + h}),
                        body.lineTo({tx + 1 + w, ty + h});
                    break;
                case 3:
                    body.moveTo({tx - 1, ty}), body.lineTo({tx - 1 + w, ty}),
                        body.lineTo({tx - 1 + w, ty + h}), body.lineTo({tx - 1, ty + h});
                    break;
                default:
                    body.moveTo({tx, ty + 1 + h}), body.lineTo({tx, ty + 1}), body.lineTo({tx + w, ty + 1}),
                        body.lineTo({tx + w, ty + 1 + h});
                    break;
            }
            ctx.setFillColor(fill);
            ctx.fillPath(body);
            ctx.setStrokeColor(outline);
            ctx.setLineWidth(1);
            ctx.strokePath(body);
            if (isActive) {
                if (c.tabFocusMarkColor != (isCurrent ? c.tabFocusBackground : c.tabActBackground)) {
                    ctx.setFillColor(colour(c.tabFocusMarkColor));
                    ctx.fillRect({tx - 0.5, 1, 4, H});
                }
            } else if (c.tabMouseMarkColor != c.tabMouseBackground) {
                ctx.setFillColor(colour(c.tabMouseMarkColor));
                ctx.fillRect({tx - 0.5, 1, 4, H - 2.5});
            }
        } else if (boxed) {
            const platform::Rect r(tab.x(), 1, tab.width(), H - 3);
            ctx.setFillColor(colour(c.tabSeparatedBackground));
            ctx.fillRect(r);
            ctx.setStrokeColor(colour(c.tabSeparatorColor));
            ctx.setLineWidth(1);
            ctx.strokeRect(r);
        } else {
            // Separators never overlap what a tab draws: they are stroked together after the tabs.
            separators.moveTo({box.maxX(), box.y() + 2});
            separators.lineTo({box.maxX(), box.maxY() - 2});
        }

        platform::Rect titleRect(tab.x() + 18, box.y() - 1, tab.width() - 24, box.height());
        if (!horizontal)
            titleRect.origin.y = tab.y() + (static_cast<double>(tabViewHeight) - fontSizeAtPoint) / 2;
        if (info.image) {
            ctx.drawImage(*info.image, {tab.x() + 18, tab.y() + (tab.height() - 16) / 2 + 1, 16, 16},
                          {{0, 0}, info.image->size()});
            titleRect.origin.x += 20;
            titleRect.size.width -= 20;
        }
        text.drawInRect(ctx, {titleRect.x(), titleRect.y() + 1, titleRect.width(), titleRect.height()});

        if (isHover && n >= 2) {
            if (info.showClose) {
                const double cy = titleRect.y() + titleRect.height() - kCloseSide;
                double cx;
                if (shell.closeButtonOnLeft()) {
                    cx = titleRect.x() - kCloseSide;
                } else {
                    cx = box.maxX() - 18;
                    // The title's tail fades out under the button.
                    platform::Gradient(fill.withAlpha(0), fill)
                        .drawInRect(ctx, {cx - 18, tab.y() + 2, 16, tab.height() - 3}, 0);
                    ctx.setFillColor(fill);
                    ctx.fillRect({cx - 2, tab.y() + 2, 19, tab.height() - 3});
                }
                auto& button = closeButton();
                button.setColor(isActive ? c.tabFocusForeground : c.tabForeground, 0, 0);
                button.setAction("onCloseTab:andNode:", (*tabs_)[static_cast<size_t>(i)], nodeHead_.lock(),
                                 target_.lock());
                button.setFrame({cx, cy, kCloseSide, kCloseSide}, false);
                button.setHidden(false);
                closeShown = true;
                buttonsManager.draw();
            }
        }
        if (!info.image && info.isDockLocked)
            drawLockedInRect(ctx, {titleRect.x() - 14, titleRect.y(), titleRect.width(), titleRect.height()});
        if (aux > 0) {
            info.titleWidth = static_cast<int64_t>(tab.width() - aux);
            const platform::Value arg(platform::Rect(tab.maxX() - aux, box.y(), aux, th));
            content->performSelector("drawAuxiliaryMainTab:", std::span<const platform::Value>(&arg, 1));
        }
        if (isActive) active = tab;
        last = tab;
        if (horizontal)
            x = tab.maxX() + (boxed ? c.tabGapsize : 0);
        else
            y += static_cast<double>(tabViewHeight);
    }

    titles_ = std::move(titles);
    // Without a hovered tab that may close, there is no close button to show or click.
    if (!closeShown) closeButton().setHidden(true);
    if (!separators.isEmpty()) {
        ctx.setStrokeColor(colour(c.tabSeparatorColor));
        ctx.setLineWidth(1);
        ctx.strokePath(separators);
    }
    // The strip's outer bottom line, then the inner one with a gap under the active tab.
    ctx.setLineWidth(1);
    ctx.setStrokeColor(colour(c.tabFocusBackground));
    ctx.strokeLine({0, H}, {W, H});
    ctx.setStrokeColor(colour(c.tabBorderColor));
    if (active) {
        if (active->x() > 0) ctx.strokeLine({0, H - 1}, {active->x() - 0.5, H - 1});
        ctx.strokeLine({active->maxX(), H - 1}, {W, H - 1});
    } else {
        ctx.strokeLine({0, H - 1}, {W, H - 1});
    }

    if (showPlus) {
        plusRect = {last.maxX() + 6, last.y() + 2, H - 6, last.height() - 6};
        if (bMouseOnPlus) {
            ctx.setStrokeColor(colour(c.tabBorderColor));
            ctx.strokeRect(plusRect);
        }
        plusColor = colour(bMouseOnPlus ? c.tabActForeground : c.tabForeground);
        ctx.setStrokeColor(plusColor);
        ctx.setLineWidth(2);
        ctx.strokeLine({plusRect.x() + 3, plusRect.midY()}, {plusRect.maxX() - 3, plusRect.midY()});
        ctx.strokeLine({plusRect.midX(), plusRect.y() + 3}, {plusRect.midX(), plusRect.maxY() - 3});
    }
    if (showDropDown) {
        dropDownRect = plusRect;
        dropDownRect.origin.x = plusRect.maxX() + 3;
        if (mouseOnDropDown) {
            ctx.setStrokeColor(colour(c.tabBorderColor));
            ctx.setLineWidth(1);
            ctx.strokeRect(dropDownRect);
        }
        dropDownColor = colour(mouseOnDropDown ? c.tabActForeground : c.tabForeground);
        const double cx = dropDownRect.midX(), cy = dropDownRect.midY() - 3;
        platform::BezierPath arrow;
        arrow.moveTo({cx - 4.5, cy});
        arrow.lineTo({cx + 4.5, cy});
        arrow.lineTo({cx, cy + 7});
        arrow.close();
        ctx.setFillColor(dropDownColor);
        ctx.fillPath(arrow);
    }
}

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
    for (int64_t i = firstTabIndex; i - firstTabIndex < showTabCount && i < n; ++i) {
        const auto& info = (*tabs_)[static_cast<size_t>(i)];
        if (platform::pointInRectInclusive(local, info->rectTabItem)) return info;
    }
    return nullptr;
}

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
    if (auto target = target_.lock(); target && !action.empty()) target->performSelector(action, args);
}

std::shared_ptr<ZEUIDockViewInfo> ZEUIDockTabView::activeViewInfoAtPoint(const platform::Point& p) {
    const platform::Point local{p.x - frame().x(), p.y - frame().y()};
    auto hit = tabAt(local);
    if (hit && getDockViewInfoByTabIndex(actIndex) != hit) {
        const platform::Value arg(hit);
        send(selector_, std::span<const platform::Value>(&arg, 1));
    }
    return hit;
}

void ZEUIDockTabView::mouseDown(const platform::Event& e) {
    if (mouseDownOnAuxiliaryArea(*this, convertPointFromView(e.locationInWindow, nullptr))) return;
    platform::View::mouseDown(e);
}

}  // namespace dock
