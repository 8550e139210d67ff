// Pane buttons (remove and maximise) and the context menus a right release opens: the page element's
// "main" menu over the graph, its "scale" menu over a value axis.
#include <cmath>

#include "chart/ChartScale.h"
#include "chart/ChartText.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "widgets/ZEMenu.h"
#include "xbase/XChartButton.h"

namespace chart {

using platform::Point;
using platform::Rect;

// Removes and maximises panes, and picks the menu for a right click. rightMouseUp() stores the
// pane under the pointer in cursorView, which contextMenuAtPoint() then reads to find a formula
// title; the title's menu can lead through doDeleteObjectLine() to doDelLineView() when a pane
// loses its last line. maxLineView and the state of btnMaxLineView describe the same thing and are
// changed together.
void XChartView::doDelLineView(const std::shared_ptr<XChartLineView>& pane) {
    if (!pane) return;
    maxLineView.reset();
    if (btnMaxLineView) btnMaxLineView->setState(0);
    // Copied before destroy() because the close script below still needs the name.
    const std::string name = pane->name;
    pane->destroy();
    std::erase(arrayCharts, pane);
    if (btnDelLineView) btnDelLineView->reset();
    if (btnMaxLineView) btnMaxLineView->reset();
    if (delLineView.lock() == pane) delLineView.reset();
    if (cursorView.lock() == pane) cursorView.reset();
    setChartNumber(int64_t(arrayCharts.size()));
    // Runs after the pane has left arrayCharts. Each "$lineView" becomes the pane's name: for a
    // pane "p2", "f('$lineView')" runs as "f('p2')".
    if (onCloseIndex && !onCloseIndex->empty()) executeScript(ReplaceAllText(*onCloseIndex, "$lineView", name));
}

void XChartView::doMaxLineView(const std::shared_ptr<XChartLineView>& pane) {
    if (!pane || !btnMaxLineView) return;
    // A pane that cannot be closed is never maximised: the button and the maximised pane stay as
    // they are (changing them would leave the layout maximising a pane the user cannot restore from).
    if (pane->chartIndex() != 0 && !pane->canclose) return;
    // The button state decides the direction: nonzero restores the normal layout, zero maximises
    // this pane.
    const int64_t s = btnMaxLineView->getState();
    if (s != 0)
        maxLineView.reset();
    else
        maxLineView = pane;
    btnMaxLineView->setState(s != 0 ? 0 : 1);
    if (pane->chartIndex() == 0) {
        if (btnDelLineView) btnDelLineView->setHidden(true);
        btnMaxLineView->setHidden(true);
    } else if (arrayCharts.size() > 1) {
        // Lays out with the new maxLineView first, since the button positions below are computed
        // from a pane's frame.
        setSubViewsPos();
        const Rect& f = arrayCharts[1]->frame;
        // A 16 by 16 button one unit inside the frame's far edges. For a frame at (100, 50) sized
        // 400 by 200 it sits at (483, 233), and the maximise button at (465, 233), leaving a gap
        // of 2.
        const Rect del{f.origin.x + f.size.width - 17, f.origin.y + f.size.height - 17, 16, 16};
        if (btnDelLineView) {
            btnDelLineView->setFrame(del, true);
            btnDelLineView->setHidden(false);
        }
        btnMaxLineView->setFrame({del.origin.x - 18, del.origin.y, 16, 16}, true);
        btnMaxLineView->setHidden(false);
    }
    setSubViewsPos();
    clearCapturedView(true);
}

// The first pane that reports the deletion ends the search. A pane left with other lines is
// redrawn; one left empty is removed whole. An object no pane holds changes nothing.
void XChartView::doDeleteObjectLine(const std::shared_ptr<XChartLineObject>& object) {
    if (!object) return;
    for (const auto& pane : arrayCharts) {
        if (!pane->deleteObjectLine(object)) continue;
        if (!pane->arrayLineObjects.empty())
            clearCapturedView(true);
        else
            doDelLineView(pane);
        // Leaving at once matters: doDelLineView() shrinks arrayCharts, which invalidates this
        // loop's iterators.
        return;
    }
}

// An unset id accepts the first "menu" child; a missing node or an unmatched id gives null.
std::shared_ptr<platform::Menu> XChartView::getPopopMenu(const Text& id) {
    const platform::XMLElement& node = xmlNode();
    if (!node) return nullptr;
    for (const auto& child : node.children("menu")) {
        if (id && child.attribute("id") != *id) continue;
        return menuFromNode(child);
    }
    return nullptr;
}

// Order sets priority: a tool line wins over a formula title, and a title over the "main" menu. A
// point outside both the graph and the scale bands gets null.
std::shared_ptr<platform::Menu> XChartView::contextMenuAtPoint(Point p) {
    if (auto menu = toolLineMenuAtPoint(p)) {
        setNeedsDisplay(true);
        return menu;
    }
    if (Holds(rectGraph, p)) {
        auto pane = cursorView.lock();
        if (auto object = pane && showFormulaInstruction ? pane->getLineObjectTitleAtPoint(p) : nullptr) {
            // A weak reference, so the menu's callback neither keeps the chart alive nor touches
            // it once it is gone.
            std::weak_ptr<XChartView> self = std::static_pointer_cast<XChartView>(shared_from_this());
            return object->createContextMenuOnTitle([self](const std::shared_ptr<XChartLineObject>& o) {
                if (auto chart = self.lock()) chart->doDeleteObjectLine(o);
            });
        }
        return getPopopMenu(std::string("main"));
    }
    const Rect b = bounds();
    const Rect left{b.origin.x, b.origin.y, double(leftScaleWidth), b.size.height};
    const Rect right{rectGraph.origin.x + rectGraph.size.width, b.origin.y, double(rightScaleWidth),
                     b.size.height};
    if (Holds(left, p) || Holds(right, p)) return getPopopMenu(std::string("scale"));
    return nullptr;
}

void XChartView::rightMouseUp(const platform::Event& e) {
    if (statOperatorCount == 100) statOperatorCount = 0;
    const Point p = eventPoint(e);
    cursorView = getXChartLineViewFromPoint(p);
    // A drag between press and release opens no menu; only whole points count.
    if (std::trunc(p.x) != std::trunc(mouseRightDownPt.x) ||
        std::trunc(p.y) != std::trunc(mouseRightDownPt.y))
        return;
    if (auto menu = contextMenuAtPoint(p)) {
        // With a window the position is in screen coordinates and no view is passed; without one,
        // p is given relative to sharedView().
        if (auto w = e.windowPtr())
            menu->popUpMenuPositioningItem(nullptr, w->convertPointToScreen(e.locationInWindow), nullptr);
        else
            menu->popUpMenuPositioningItem(nullptr, p, sharedView());
    }
    setMenu(nullptr);
}

// Two results are not indexes: -1 when there are no panes, INT64_MAX when the cursor's pane is
// unset, expired or no longer listed. Callers must rule out both before indexing arrayCharts.
int64_t XChartView::getCursorViewIndex() const {
    if (arrayCharts.empty()) return -1;
    auto pane = cursorView.lock();
    for (size_t i = 0; i < arrayCharts.size(); ++i)
        if (arrayCharts[i] == pane) return int64_t(i);
    return INT64_MAX;
}

bool XChartView::getLineViewType() const {
    return !arrayCharts.empty() && cursorView.lock() == arrayCharts.front();
}

}  // namespace chart
