// The pointer over a pane: tips of the formula's marks, the hover state of an indicator's title, and
// the overlay's base marker, which the user drags along the time axis to choose the base item.
#include <algorithm>
#include <string>

#include "chart/ChartTipHook.h"
#include "chart/ChartDrawText.h"
#include "chart/ChartIcons.h"
#include "chart/ChartScale.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartScaleXView.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "chart/ZEChartServices.h"
#include "platform/AppLog.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/View.h"
#include "xbase/XShellServices.h"

namespace chart {

using platform::Point;
using platform::Rect;

namespace {

// Moves the pointer's effects down from chart to pane to line object, where the first object that
// claims the point ends the search. A mark's tip travels back up: the object hands it to the
// chart's showLineTip, which raises tipShownByMove_ so that the chart knows after its loop whether
// an older tip must close. The base marker depends on drawing: drawOverlieBaseIndicator records
// rectBaseIndicator, the hit test compares the pointer with it and sets bAdjustingBaseIndicator,
// and adjustIndicatorToPoint refuses to act unless that flag is set. resetDraggingOperation clears
// the flag again.
bool Usable(double v) {
    return v != kInvalidValue && v != kTopEdgeValue && v != kBottomEdgeValue;
}

constexpr const char* kTipFont = "Helvetica Neue";
constexpr double kTipFontSize = 12, kTipMargin = 6;

// The tip's lines ("\n\r" joins the texts of one item's marks) as one line break each.
std::string TipLines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Skips the '\n' of a pair and keeps the '\r', so "a\n\rb" becomes "a\rb". A lone '\n', or
        // one at the very end, is copied unchanged.
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r') ++i;
        out += text[i];
    }
    return out;
}

// A text tip's content: the lines in the chart's text colour.
class ChartTipView : public platform::View {
  public:
    // Measures the converted text, not the raw one, because drawRect draws text_. A text of 80 by
    // 30 gives a frame of 92 by 42, and showLineTip takes the popover's size from this frame.
    ChartTipView(std::string text, uint32_t color) : text_(TipLines(text)), color_(color) {
        const platform::Size s = ChartTextSize(text_, ChartFont(kTipFont, kTipFontSize));
        setFrame({0, 0, s.width + 2 * kTipMargin, s.height + 2 * kTipMargin});
    }
    bool isFlipped() const override { return false; }
    void drawRect(const Rect&) override {
        if (auto* ctx = platform::GraphicsContext::current()) {
            const Rect b = bounds();
            DrawChartText(*ctx, text_, ChartFont(kTipFont, kTipFontSize), DeviceColor(color_, true),
                          b.insetBy(kTipMargin, kTipMargin));
        }
    }

  private:
    std::string text_;
    uint32_t color_;
};

}  // namespace

// ---- line object

bool XChartLineObject::mouseMovedOnLineObjectAtPoint(Point point) {
    // A mark's tip wins over the title and the marker. Returning here leaves isOnTitle and the
    // marker's hover state as the previous move set them.
    if (auto tip = hitTestLineTip(point)) {
        if (auto chart = chartView()) chart->showLineTip(*tip);
        return true;
    }
    isOnTitle = Holds(rectTitle, point);
    // Called for its effect on the marker's state. Its result is dropped, so a pointer over the
    // marker alone is not reported as a hit and the pane goes on to its next object.
    hittestOverlieBaseIndicatorAtPoint(point);
    return isOnTitle;
}

bool XChartLineObject::doSetChartLineObjectAtPoint(Point point) {
    if (!Holds(rectTitle, point)) return false;
    doSetParameter();
    return true;
}

void XChartLineObject::doSetParameter() {
    // Counts requests, including those that end below because no dialog is installed.
    ++parameterDialogs;
    auto* services = ZEChartServices::instance();
    if (!services) {
        HXLOG("parameter dialog of {} asked; no dialog is installed", stringFormulaID);
        return;
    }
    // A user's colour that the dialog left equal to the scheme colour it stands in for follows the
    // scheme again afterwards.
    constexpr int64_t kOwnColour = int64_t{1} << 62, kLow = 0xFFFFFFFF;
    uint32_t scheme[16];
    // Resolves each entry with its low 32 bits cleared, which gives the scheme colour behind it.
    // This is done before the dialog, which receives the whole object and may change lineColor.
    for (int k = 0; k < 16; ++k) scheme[k] = getChartLineColor(m_Param.lineColor[k] & ~kLow);
    services->runParameterDialog(stringFormulaName + "  指标设置与用法说明", *this);
    for (int k = 0; k < 16; ++k) {
        const int64_t c = m_Param.lineColor[k];
        // Only entries with bit 62 set are compared. If the scheme colour is 0x00FF0000 and the
        // entry's low half is the same, that half is zeroed while bit 62 and the other high bits
        // stay.
        if ((c & kOwnColour) && uint32_t(c & kLow) == scheme[k]) m_Param.lineColor[k] = c & ~kLow;
    }
}

void XChartLineObject::doParameterChanged() {
    if (prepareLineObjectQuery())
        if (auto chart = chartView()) chart->commit();
    // The pane's range is reset before the formula runs, so the old extremes are not carried into
    // the new results.
    if (auto pane = lineViewRef()) pane->resetMaxMin();
    runFormula();
    auto chart = chartView();
    // Without a chart the formula has still been recalculated, but nothing is saved or redrawn.
    if (!chart) return;
    chart->saveParam(*this);
    chart->checkChartStyleChange();
    chart->clearCapturedView(true);
}

std::shared_ptr<platform::Menu> XChartLineObject::createContextMenuOnTitle(
    std::function<void(const std::shared_ptr<XChartLineObject>&)> deleteAction) {
    auto menu = std::make_shared<platform::Menu>("LineObject");
    // The menu holds the object weakly, so an open menu does not keep a removed indicator alive.
    // The object must already be owned by a shared_ptr, or shared_from_this fails.
    std::weak_ptr<XChartLineObject> self = std::static_pointer_cast<XChartLineObject>(shared_from_this());
    auto item = [&](const std::string& title, const std::string& action,
                    std::function<void(XChartLineObject&)> run) {
        auto i = std::make_shared<platform::MenuItem>();
        i->setTitle(title);
        i->setAction(action);
        i->setTag(0);
        i->setRepresentedObject(self);
        if (run)
            i->setHandler([self, run](platform::MenuItem&) {
                // The locked pointer keeps the object alive until the action returns, even if that
                // action is the one that removes it from its pane.
                if (auto o = self.lock()) run(*o);
            });
        else
            i->setEnabled(false);  // no action: shown disabled
        menu->addItem(i);
    };
    item("参数调整与用法注释", "doSetParameter", [](XChartLineObject& o) { o.doSetParameter(); });
    auto chart = chartView();
    // Editing needs both a live chart and the bit of value 8 in styleLineMasks. Otherwise the item
    // gets an empty action and no handler.
    const bool editable = chart && (chart->styleLineMasks & 8);
    item("修改公式", editable ? "doEditFormula:" : "",
         editable ? std::function<void(XChartLineObject&)>([](XChartLineObject& o) { o.doEditFormula(); })
                  : nullptr);
    menu->addItem(platform::MenuItem::separatorItem());
    item("删除指标", "doDeleteObjectLine:", [deleteAction](XChartLineObject& o) {
        if (deleteAction) deleteAction(std::static_pointer_cast<XChartLineObject>(o.shared_from_this()));
    });
    return menu;
}

// The shared condition for drawing, hitting and dragging the marker: overlay type 1, an index
// other than -1 and a base value that is none of the three sentinels.
bool XChartLineObject::hasBaseIndicator() const {
    return overlieType == 1 && baseValueIndex != -1 && Usable(baseValue);
}

void XChartLineObject::drawOverlieBaseIndicator() {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx || !pxChartViewColor || !hasBaseIndicator()) return;
    const XChartViewColor& c = *pxChartViewColor;
    const double x = getScaleXFromIndex(baseValueIndex), y = getScaleYFromValue(baseValue);
    // Enlarges the whole marker while it is hovered or dragged: the circle's box grows from 8 to
    // 12 units.
    const double e = bAdjustingBaseIndicator ? 1.5 : 1;
    const Rect& g = rectGrp;
    // A marker off the graph is neither drawn nor hit.
    rectBaseIndicator = {};
    // The marker may stand a little outside the graph. At normal size with a right edge of 500, x
    // = 504 is still drawn and 505 is not. Because the whole test is negated, a NaN coordinate
    // also returns here.
    if (!(x >= g.origin.x - 4 && x - 4 * e <= g.origin.x + g.size.width && y >= g.origin.y - 4 &&
          y - 4 * e <= g.origin.y + g.size.height))
        return;
    // This rectangle is also the hit area, so the enlarged marker is easier to stay on. The two
    // triangles lie outside it and do not react to the pointer.
    rectBaseIndicator = {x - 4 * e, y - 4 * e, 8 * e, 8 * e};
    const uint32_t border = uint32_t(c.baseIndicatorColor);
    // DrawGlyph changes the fill and stroke colours of this same context, so the state is saved
    // here and restored at the end.
    ctx->save();
    platform::BezierPath circle;
    circle.appendOval(rectBaseIndicator);
    ctx->setFillColor(DeviceColor(uint64_t(c.baseIndicatorFillColor)));
    ctx->fillPath(circle);
    ctx->setStrokeColor(DeviceColor(border));
    ctx->setLineWidth(2);
    ctx->strokePath(circle);
    DrawGlyph(Glyph::kTriangleLeft, {x - 12 * e, y - 3 * e}, {6 * e, 6 * e}, border);
    DrawGlyph(Glyph::kTriangleRight, {x + 6 * e, y - 3 * e}, {6 * e, 6 * e}, border);
    if (bAdjustingBaseIndicator) {
        std::string label;
        switch (baseDateType) {
            case 1:
                label = "年初至今:\n";
                break;
            case 2:
                label = "最近:" + std::to_string(baseDateRelate) + "\n";
                break;
            case 3:
                label = "指定日期:\n";
                break;
            case 4:
                label = "窗口最高:\n";
                break;
            case 5:
                label = "窗口最低:\n";
                break;
            default:
                label = "窗口开始:\n";
                break;
        }
        label += FormatStamp(baseDateTime, "yyyy/MM/dd");
        const platform::Font& font = ChartFont(kTipFont, 12);
        const platform::Size s = ChartTextSize(label, font);
        // The label is drawn only while e is 1.5, so the box starts at x + 17, y + 3.5. For a
        // label 30 high, type 4 lowers it by 40; the box is 32 high, so its top then lies at y -
        // 4.5, level with the bottom of the triangles.
        Rect box{x + 6 * e + 8, y - 3 * e + 8, s.width + 4, s.height + 2};
        // The window high's caption goes below the marker, away from the top of the graph.
        if (baseDateType == 4) box.origin.y -= s.height + 2 + 8;
        ctx->setFillColor(DeviceColor(uint64_t(c.graphBackground)));
        ctx->fillRect(box);
        ctx->setStrokeColor(DeviceColor(border));
        ctx->setLineWidth(1);
        ctx->strokeRect(box);
        DrawChartText(*ctx, label, font, DeviceColor(border),
                      {box.origin.x + 2, box.origin.y, s.width, box.size.height});
    }
    ctx->restore();
}

bool XChartLineObject::hittestOverlieBaseIndicatorAtPoint(Point point) {
    // The width test rejects the empty rectangle left by a marker that was off the graph at the
    // last drawing.
    const bool on = hasBaseIndicator() && rectBaseIndicator.size.width > 0 && Holds(rectBaseIndicator, point);
    // The captured view is dropped only when the state flips, not on each pointer move.
    if (on != bAdjustingBaseIndicator) {
        bAdjustingBaseIndicator = on;
        if (auto chart = chartView()) chart->clearCapturedView(true);
    }
    return on;
}

// Returns the time stamp of the item under x, or -1 when no drag is possible. It records only
// baseDateRelate; the pane applies the new base.
int64_t XChartLineObject::adjustIndicatorToPoint(double x) {
    const formula::scaleXData* s = m_pScaleXData;
    if (!bAdjustingBaseIndicator || !hasBaseIndicator() || !s || !s->piData) return -1;
    // The smaller of the two counts bounds the access to piData.
    const int64_t n = std::min<int64_t>(s->nTotalItems, s->nSize);
    int64_t index = getIndexFromScaleX(x);
    // Left of the first item there is no item to take.
    if (index < 0 || n <= 0) return -1;
    // Right of the last item the last one is taken. With 250 items, index 260 becomes 249 and
    // baseDateRelate 0, while index 240 gives 9, the number of items after it.
    index = std::min(index, n - 1);
    baseDateRelate = n - index - 1;
    return s->piData[index];
}

bool XChartLineObject::resetDraggingOperation() {
    const bool was = bAdjustingBaseIndicator;
    bAdjustingBaseIndicator = false;
    return was;
}

// ---- pane

bool XChartLineView::mouseMoved(Point p) {
    // Objects after the one that claims the point are not asked, so their hover states stay as
    // they were.
    for (const auto& o : arrayLineObjects)
        if (o->mouseMovedOnLineObjectAtPoint(p)) return true;
    return false;
}

bool XChartLineView::doSetChartLineObjectAtPoint(Point p) {
    for (const auto& o : arrayLineObjects)
        if (o->doSetChartLineObjectAtPoint(p)) return true;
    return false;
}

std::shared_ptr<XChartLineObject> XChartLineView::getLineObjectTitleAtPoint(Point p) const {
    for (const auto& o : arrayLineObjects)
        if (o->getLineObjectTitleAtPoint(p)) return o;
    return nullptr;
}

bool XChartLineView::adjustIndicatorToPoint(Point p) {
    if (arrayLineObjects.empty()) return false;
    // Only the pane's first object is asked for the dragged position; setOverlie then receives the
    // result for the pane.
    XChartLineObject& main = *arrayLineObjects.front();
    const int64_t t = main.adjustIndicatorToPoint(p.x);
    if (t == -1) return false;
    // A zero stamp is not applied as a base. The drag flag is dropped, yet the move still counts
    // as handled.
    if (t == 0) {
        bAdjustingBaseIndicator = false;
        return true;
    }
    // Only type 2 counts back from the last item, so only it takes the distance just computed. The
    // other types pass the pane's own value on.
    if (baseDateType_ == 2) baseDateRelate_ = main.baseDateRelate;
    setOverlie(overlieType_, t, baseDateType_, baseDateRelate_);
    bAdjustingBaseIndicator = true;
    if (auto chart = getXChartView()) chart->clearCapturedView(true);
    return true;
}

bool XChartLineView::resetDraggingOperation() {
    if (arrayLineObjects.empty()) return false;
    bool any = bAdjustingBaseIndicator;
    bAdjustingBaseIndicator = false;
    // The loop does not stop at the first dragged object: each one must drop its flag and be
    // marked for a new range calculation.
    for (const auto& o : arrayLineObjects) {
        o->isNeedsCalcMaxMin = true;
        if (o->resetDraggingOperation()) any = true;
    }
    return any;
}

// ---- chart

bool XChartView::mouseMovedOnLineViewAtPoint(Point p) {
    // Cleared before the panes are asked and set again by showLineTip during the loop. The result
    // hit cannot replace it, since a title also counts as a hit but must let an old tip close.
    tipShownByMove_ = false;
    bool hit = false;
    for (const auto& pane : arrayCharts)
        if (Holds(pane->frame, p) && pane->mouseMoved(p)) {
            hit = true;
            break;
        }
    // The pointer left the marks: their tip goes.
    if (!tipShownByMove_ && shownTip) closeLineTip();
    return hit;
}

void XChartView::showLineTip(const XChartLineObject::LineTip& tip) {
    // Set before the early returns, so a mark with an empty or unchanged tip still keeps the open
    // tip from being closed.
    tipShownByMove_ = true;
    if (tip.text.empty()) return;
    // The same text at the same rectangle is left open instead of being shown anew on each move.
    if (shownTip && shownTip->text == tip.text && shownTip->rect == tip.rect) return;
    shownTip = tip;
    auto self = std::static_pointer_cast<platform::View>(shared_from_this());
    // An installed show hook takes over both kinds of tip, and neither service below is reached.
    if (const ChartTipHook& hook = ChartTipHook::installed(); hook.show) {
        hook.show(tip.query ? ChartTipHook::kList : ChartTipHook::kText, self, tip.text, tip.width, tip.height,
                  tip.rect);
        return;
    }
    if (tip.query) {
        if (auto* services = ZEChartServices::instance())
            services->showQueryTip(self, tip.text, tip.width, tip.height, tip.rect);
        return;
    }
    if (auto* shell = xbase::XShellServices::instance()) {
        auto content = std::make_shared<ChartTipView>(tip.text, uint32_t(xChartViewColor.colorText));
        const platform::Size s = content->frame().size;
        shell->showPopoverWithView(self, content, xbase::XShellServices::Edge::kMinY, s.width, s.height,
                                   tip.rect);
    }
}

void XChartView::closeLineTip() {
    // Forgotten first, so the next move over the same mark passes the comparison in showLineTip
    // and opens the tip again.
    shownTip.reset();
    // The close hook is tested on its own: a hook with only show set still leads to the shell's
    // popover being closed.
    if (const ChartTipHook& hook = ChartTipHook::installed(); hook.close) {
        hook.close();
        return;
    }
    if (auto* shell = xbase::XShellServices::instance()) shell->closeSharedPopover();
}

}  // namespace chart
