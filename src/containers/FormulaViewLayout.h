// Layout helpers the formula views share: places given with y growing upwards in a flipped view, and
// a scrolled text that follows its scroll view's width.
#pragma once

#include <algorithm>
#include <memory>

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace containers {

// Places a subview at (x, y, w, h) measured from the bottom of a parent `parentHeight` high.
inline void PlaceUpward(const std::shared_ptr<platform::View>& view, double parentHeight, double x, double y,
                        double w, double h) {
    if (view) view->setFrame(platform::Rect(x, parentHeight - y - h, std::max(0.0, w), std::max(0.0, h)));
}

// The text follows the scroll view's width and is at least as high as it.
inline void FitDocument(platform::ScrollView& scroll, platform::View& text) {
    const platform::Size content = scroll.contentSize();
    text.setFrame(platform::Rect(0, 0, content.width, std::max(content.height, text.frame().height())));
}

}  // namespace containers
