/*
 * Shows tips in one shared popover whose content view is either a drawn text or a list filled by a
 * query. ShowTipPopover makes the pair on first use, records the target, fills the view for the
 * kind, then sizes and shows the popover. Pointer moves over the view, or the list's report that
 * the pointer left it, lead to closePopoverTip, which decides whether to close. InstallChartTips
 * routes the charts' tips through the same path.
 */
#include "frame/ZEUITipInfoView.h"

#include "chart/ChartTipHook.h"
#include "platform/Text.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Window.h"
#include "xbase/XView.h"
#include "xviews/XListView.h"

namespace frame {

using platform::Point;
using platform::Rect;

HX_CLASS(ZEUITipInfoView) {
    c.declare({
        method("doMouseMovedOutOfListView", [](ZEUITipInfoView& v) { v.doMouseMovedOutOfListView(); }),
    });
}

namespace {

// Made together in ShowTipPopover, so once the popover exists the tip view does too.
std::shared_ptr<platform::Popover> gPopover;
std::shared_ptr<ZEUITipInfoView> gTipView;

platform::TextAttributes tipAttributes() {
    platform::TextAttributes a;
    a.font = platform::Font("Helvetica Neue", 12);
    a.foreground = platform::Color::blackColor();
    a.paragraph.alignment = platform::TextAlignment::kLeft;
    return a;
}

}  // namespace

void ZEUITipInfoView::setTipTarget(const std::shared_ptr<platform::View>& target, const Rect& rect) {
    targetTip_ = target;
    rectRelative_ = rect;
}

void ZEUITipInfoView::setTipViewInfo(const std::string& text) {
    tipType_ = kTextTip;
    tipInfo_ = text;
    // The list is kept for the next list tip, but hidden, or it would cover the text.
    if (xListView_) xListView_->setHidden(true);
    setNeedsDisplay(true);
}

void ZEUITipInfoView::setTipListView(const std::string& sql, double width, double height) {
    tipType_ = kListTip;
    // One list serves every list tip. The action is the method name declared in HX_CLASS above,
    // and shared_from_this needs this view to be owned by a shared_ptr already.
    if (!xListView_) {
        xListView_ = std::make_shared<xviews::XListView>();
        xListView_->setMouseMovedOutAction("doMouseMovedOutOfListView", shared_from_this());
        addSubview(xListView_);
    }
    std::string text = sql;
    // The target's received values fill the query's placeholders.
    if (auto* x = dynamic_cast<xbase::XView*>(targetTip_.lock().get()))
        if (auto filled = x->setSQLReceiveXActions(text)) text = *filled;
    // Inset by 4 on each side: a 300 x 200 tip gives the list 292 x 192.
    xListView_->setFrame(Rect(4, 4, width - 8, height - 8));
    xListView_->headerPointFontSize = xListView_->listPointFontSize = 10;
    // The first tip creates the query packet; later ones only replace its statement. Either must
    // come before querySQL, which would otherwise run without the new text.
    if (!xListView_->getMainQueryPacket())
        xListView_->initQueryPacket(text, "Tip", "Tip");
    else
        xListView_->mainQuery().setStatement(text);
    xListView_->querySQL();
    xListView_->setHidden(false);
    setNeedsDisplay(true);
}

platform::Size ZEUITipInfoView::getTextSize() const {
    const platform::Size s = platform::AttributedString(tipInfo_, tipAttributes()).size();
    // The 16 is a margin of 8 on each side, matching the {8, 8} at which drawRect starts: text of
    // 100 x 14 asks for 116 x 30.
    return {s.width + 16, s.height + 16};
}

void ZEUITipInfoView::closePopoverTip(const Point& p) {
    auto w = window();
    // Without a window, or with an empty frame, there is nothing to test the point against, so the
    // popover is left alone.
    if (!w || w->frame().width() <= 0 || w->frame().height() <= 0) return;
    const Point inWindow = convertPointToView(p, nullptr);
    if (w->frame().contains(w->convertPointToScreen(inWindow))) return;
    if (gPopover) gPopover->close();
}

void ZEUITipInfoView::doMouseMovedOutOfListView() {
    // A point far off any screen fails the frame test, so this closes the tip through the usual
    // path.
    closePopoverTip({-100000, -100000});
}

void ZEUITipInfoView::mouseMoved(const platform::Event& e) {
    // The target sees the move first, so it can follow the pointer while the tip lies over it; a
    // target already destroyed is skipped.
    if (auto target = targetTip_.lock()) target->mouseMoved(e);
    closePopoverTip(convertPointFromView(e.locationInWindow, nullptr));
}

void ZEUITipInfoView::drawRect(const Rect& dirtyRect) {
    View::drawRect(dirtyRect);
    if (tipType_ != kTextTip || tipInfo_.empty()) return;
    platform::AttributedString(tipInfo_, tipAttributes()).drawAtPoint(*platform::GraphicsContext::current(), {8, 8});
}

std::shared_ptr<platform::Popover> SharedTipPopover() {
    return gPopover;
}

std::shared_ptr<ZEUITipInfoView> SharedTipView() {
    return gTipView;
}

void ShowTipPopover(uint64_t kind, const std::shared_ptr<platform::View>& view, const std::optional<std::string>& content,
                    platform::RectEdge edge, double width, double height, const Rect& rect) {
    if (!gPopover) {
        gPopover = std::make_shared<platform::Popover>();
        gTipView = std::make_shared<ZEUITipInfoView>();
        gPopover->setContentView(gTipView);
        gPopover->setAnimates(false);
        // Closed by clicks in the window of the target view.
        gPopover->setBehavior(platform::PopoverBehavior::kSemitransient);
    }
    // Must precede setTipListView, which reads the target to fill the query's placeholders. It is
    // set even when the next line returns, and a popover already open then stays as it is.
    gTipView->setTipTarget(view, rect);
    if (!content || !view) return;
    // The caller's size holds for a list; a text tip replaces it with its measured size.
    platform::Size size{width, height};
    if (kind == ZEUITipInfoView::kListTip) {
        gTipView->setTipListView(*content, width, height);
    } else if (kind == ZEUITipInfoView::kTextTip) {
        gTipView->setTipViewInfo(*content);
        size = gTipView->getTextSize();
    }
    gPopover->setContentSize(size);
    gPopover->showRelativeToRect(rect, view, edge);
}

void ShowTipPopoverWithCString(uint64_t kind, const std::shared_ptr<platform::View>& view, const char* content,
                               platform::RectEdge edge, double width, double height, const Rect& rect) {
    // Checked before the std::string is built, since building one from a null pointer is
    // undefined.
    if (!content || !platform::isValidUtf8(content)) return;
    ShowTipPopover(kind, view, std::string(content), edge, width, height, rect);
}

void CloseTipPopover() {
    if (gPopover) gPopover->close();
}

void InstallChartTips(bool on) {
    // An empty hook replaces the installed one, so charts no longer reach this popover.
    if (!on) {
        chart::ChartTipHook::install({});
        return;
    }
    chart::ChartTipHook hook;
    hook.show = [](uint64_t kind, const std::shared_ptr<platform::View>& view, const std::string& content, double width,
                   double height, const Rect& rect) {
        // "\n\r" line ends of formula texts draw as one line break.
        std::string text = content;
        // Erases the "\r" and searches again from the start, so "a\n\rb" becomes "a\nb", and so
        // does "a\n\r\rb". Each pass shortens the text, so the loop ends.
        for (size_t at; (at = text.find("\n\r")) != std::string::npos;) text.erase(at + 1, 1);
        ShowTipPopover(kind, view, text, platform::RectEdge::kMinY, width, height, rect);
    };
    hook.close = [] { CloseTipPopover(); };
    chart::ChartTipHook::install(std::move(hook));
}

}  // namespace frame
