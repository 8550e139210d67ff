/*
 * Arranges a container's subviews by writing their frames and hidden flags. A factory turns the
 * layout type text into one of three strategies, and the container then calls layout on the one it
 * got. The stacking and row strategies pair views with sizes by position, so they compare counts
 * first and leave the views alone on a mismatch. Only the row strategy keeps state between calls:
 * the view names it recorded once, from which later calls rebuild the same order.
 */
#include "page/ZELayouter.h"

#include <algorithm>

#include "platform/Text.h"
#include "platform/object/Class.h"
#include "platform/object/Dictionary.h"
#include "platform/ui/View.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEViewExtensions.h"
#include "widgets/ZEWidgetServices.h"

namespace page {

using platform::Rect;
using platform::View;

std::shared_ptr<ZELayouter> ZELayouter::layouterForType(std::string_view layoutType) {
    if (platform::asciiEqualsIgnoreCase(layoutType, "horizontal")) return std::make_shared<ZEHorizontalLayouter>();
    if (platform::asciiEqualsIgnoreCase(layoutType, "vertical")) return std::make_shared<ZEVerticalLayouter>();
    if (platform::asciiEqualsIgnoreCase(layoutType, "indexContainerLayout"))
        return std::make_shared<ZEIndexContainerLayouter>();
    return nullptr;
}

void ZEHorizontalLayouter::layout(View* container, const platform::Dictionary* parameter) {
    (void)container, (void)parameter;
}

void ZEVerticalLayouter::layout(View* container, const platform::Dictionary* parameter) {
    if (!container || !parameter) return;
    const Rect bounds = container->bounds();
    // Written as a negation so that NaN sizes are turned away too, since each comparison with NaN
    // is false.
    if (!(bounds.width() > 0 && bounds.height() > 0)) return;
    const platform::Value* sizes = parameter->find("ItemSize");
    if (!sizes) return;
    std::vector<std::shared_ptr<View>> items;
    // The scroller bar is left out so that it neither uses up an "ItemSize" entry nor gets stacked
    // with the list.
    for (const auto& v : container->subviews())
        if (dynamic_cast<widgets::ZEUIView*>(v.get()) && !v->isKindOfClass("ZEUIScrollerBarInContainer"))
            items.push_back(v);
    const platform::Value::Array& heights = sizes->array();
    if (items.size() != heights.size()) return;
    platform::Point start;
    if (const platform::Value* p = parameter->find("StartPoint")) start = p->point();
    double y = start.y;
    for (size_t i = 0; i < items.size(); ++i) {
        double h = heights[i].size().height;
        Rect r(start.x, y, bounds.width(), h);
        // With bounds from 0 to 100, a start y of -30 and heights 40, 50, 60 and 20, the tops are
        // -30, 10, 60 and 120: the first three overlap the bounds and the fourth is hidden. A
        // hidden item keeps its old frame.
        if (r.isEmpty() || r.intersection(bounds).isEmpty()) {
            items[i]->setHidden(true);
        } else {
            items[i]->setHidden(false);
            items[i]->setFrame(r);
        }
        // Hidden items take up their height as well, otherwise those below would slide up.
        y += h;
    }
}

namespace {

// The widget a recorded name stands for: the page's lookup from the container when it is a page
// widget, else a search of the container's subtree.
std::shared_ptr<View> widgetNamed(View& container, const std::string& name) {
    // When the container has a page, the page's answer is final, even if it is null.
    if (auto* w = dynamic_cast<widgets::ZEUIView*>(&container))
        if (widgets::ZEWidgetPage* page = w->pageService()) return page->getWidgetWithView(name, *w);
    for (const auto& v : widgets::allSubViews(container))
        if (widgets::viewName(*v) == name) return v;
    return nullptr;
}

}  // namespace

void ZEIndexContainerLayouter::layout(View* container, const platform::Dictionary* parameter) {
    if (!container || !parameter) return;
    for (const char* key :
         {"FlexibleWidth", "SpaceWidth", "SpaceType", "LayoutType", "ViewWidths", "NoLayoutViewHiddenStatus"})
        if (!parameter->contains(key)) return;
    const platform::Class* cls = platform::Class::named(parameter->objectForKey("LayoutType").stringValue());
    if (!cls) return;
    std::vector<std::shared_ptr<View>> views;
    for (const auto& v : container->subviews())
        if (v->isKindOfClass(*cls)) views.push_back(v);
    const platform::Value::Array& widthValues = parameter->find("ViewWidths")->array();
    if (views.empty() || widthValues.empty() || views.size() != widthValues.size()) return;

    if (viewOriginalOrder_.empty()) {
        for (const auto& v : views) viewOriginalOrder_.push_back(widgets::viewName(*v).value_or(""));
    } else {
        // Back to the recorded order, as the container's last subviews. Moving within the tree (not
        // removing) keeps the widgets' requests and visibility as they are.
        views.clear();
        for (const std::string& name : viewOriginalOrder_) {
            std::shared_ptr<View> v = widgetNamed(*container, name);
            // Adding the container to itself, or one of its ancestors to it, would make a cycle in
            // the view tree.
            if (!v || v.get() == container || container->isDescendantOf(v.get())) continue;
            container->addSubview(v);
            views.push_back(std::move(v));
        }
    }

    std::vector<double> w;
    for (const auto& value : widthValues) w.push_back(value.floatValue());
    // Only views with a width entry are placed.
    const size_t count = std::min(views.size(), w.size());
    const double space = parameter->objectForKey("SpaceWidth").floatValue();
    const int64_t spaceType = parameter->objectForKey("SpaceType").longLongValue();
    // Two bit flags: 1 puts the space before the first view, 2 puts it after each view, 3 does
    // both.
    const double leading = (spaceType & 1) ? space : 0;
    const double gap = (spaceType & 2) ? space : 0;
    const float flexible = parameter->objectForKey("FlexibleWidth").floatValue();
    const Rect bounds = container->bounds();

    double remaining = bounds.width() - leading;
    size_t n = 0;
    // Width 300, leading and gap 10, three views of 100: 290 shrinks to 180, then 70, and the
    // third view does not fit. With a flexible width of 30 its cut is 70, so it is still placed,
    // from 230 to 330; with 20 the cut is 80 and it is left over.
    while (remaining >= 0.001 && n < count) {
        double v = remaining - w[n] - gap;
        if (!(v > 0.001)) break;
        remaining = v;
        ++n;
    }
    // The last view needs no gap after it; the one after may stick out by up to the flexible width.
    if (n < count && remaining > w[n]) {
        remaining -= w[n];
        ++n;
    }
    if (n < count) {
        double cut = static_cast<float>(w[n]) - flexible;
        if (remaining >= cut) {
            remaining -= cut;
            ++n;
        }
    }
    if (remaining < 0 || n == 0) return;

    const double height = bounds.height();
    double x = leading;
    for (size_t i = 0; i < n; ++i) {
        views[i]->setFrame(Rect(x, 0, w[i], height));
        views[i]->setHidden(false);
        widgets::flashLayout(*views[i]);
        x += w[i] + gap;
    }
    if (n == count) return;
    // Back to the start of the last placed view. In the example with two views placed, x goes from
    // 230 to 120, and each leftover view gets that x with its own width.
    x -= w[n - 1] + gap;
    const bool hide = parameter->objectForKey("NoLayoutViewHiddenStatus").boolValue();
    for (size_t j = n; j < count; ++j) {
        views[j]->setFrame(Rect(x, 0, w[j], height));
        views[j]->setHidden(hide);
        widgets::flashLayout(*views[j]);
    }
}

}  // namespace page
