// Whether a list cell shows anything on the rendered page: the dark pixels (text) inside its box.
#pragma once

#include <cstdint>

#include "cells/ZEBaseCell.h"
#include "list/ZEUIListView.h"
#include "tests/kit/PageKit.h"

namespace listtest {

inline int darkPixelsIn(kit::PageKit& kit, const list::ZEUIListView& list, const cells::ZEBaseCell& cell) {
    const platform::Rect box = cell.bbox();
    const platform::Point origin = list.convertPointToView(box.origin, nullptr);
    int dark = 0;
    for (int y = int(origin.y) + 1; y < int(origin.y + box.height()) - 1; ++y)
        for (int x = int(origin.x) + 1; x < int(origin.x + box.width()) - 1; ++x) {
            const uint32_t p = kit.pixel(x, y);
            if ((p & 0xFF) < 128 && (p >> 8 & 0xFF) < 128 && (p >> 16 & 0xFF) < 160) ++dark;
        }
    return dark;
}

}  // namespace listtest
