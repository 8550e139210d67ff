// How a chart's formula tips reach the shell's shared tip popover (a higher layer installs it at
// start-up). Without a hook the chart shows text tips in the shared popover of the shell services.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"

namespace platform {
class View;
}

namespace chart {

struct ChartTipHook {
    enum : uint64_t { kText = 0, kList = 1 };
    // A text tip (sized to its text), or a list tip running `content` as its query, width x height,
    // at the rectangle of the view.
    std::function<void(uint64_t kind, const std::shared_ptr<platform::View>& view, const std::string& content,
                       double width, double height, const platform::Rect& rect)>
        show;
    std::function<void()> close;

    static void install(ChartTipHook hook);
    static const ChartTipHook& installed();
};

}  // namespace chart
