// The toolbar, layout and special vector icons: pane-layout glyphs, toolbar arrows and framed plus with
// configurable box sizes, font zoom, a bar chart, move chevrons, push-pins, decimal places, a dot grid
// and a house and message list. Made by type name like the other icons; everything an icon sets while
// drawing (clip, transform) ends with its drawing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cells/ZEDrawer.h"
#include "cells/ZEIconBase.h"

namespace cells {

class ZEIconUserStockTBar : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconUserStockTBar();
    void drawIcon(const platform::Rect& rect) override;
};

class ZEIconToolbar : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconToolbar() = default;
    std::optional<std::string> bordersize, addsize;  // "width,height"
    void drawIcon(const platform::Rect& rect) override;

    // The text split at "," with each part read as a number; empty for an absent or empty text.
    static std::vector<double> calcSizes(const std::optional<std::string>& text);
    // Index 0 or 1 of a text holding exactly two numbers, else 0.
    static double size(int64_t index, const std::optional<std::string>& text);
    // The framed plus with bars as long as `addsize` allows.
    void drawFrameAdd(const platform::Rect& rect, const OptColor& fill, const OptColor& fore,
                      const OptColor& border) const;
};

class ZEIconFont : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconFont();
    void drawIcon(const platform::Rect& rect) override;
};

class ZEIconGraph : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconGraph();
    void drawIcon(const platform::Rect& rect) override;
};

class ZEIconOperation : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconOperation();
    void drawIcon(const platform::Rect& rect) override;
};

// The push-pin upright; its back is drawn only when asked for (drawBackground), never by drawIcon.
class ZEIconThumbtackSelect : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconThumbtackSelect() = default;
    void drawIcon(const platform::Rect& rect) override;
    platform::Rect drawBackground(const platform::Rect& rect) override;
};

// The same pin, tilted about the drawing origin.
class ZEIconThumbtackNormal : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconThumbtackNormal() = default;
    void drawIcon(const platform::Rect& rect) override;
    platform::Rect drawBackground(const platform::Rect& rect) override;
};

class ZEIconDecimal : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconDecimal() = default;
    void drawIcon(const platform::Rect& rect) override;
};

class ZEIconPeriod : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconPeriod() = default;
    void drawIcon(const platform::Rect& rect) override;
};

class ZEIconMisc : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconMisc();
    void drawIcon(const platform::Rect& rect) override;
};

}  // namespace cells
