// Whether a list cell shows anything on the rendered page: the dark pixels (text) inside its box.
#pragma once

#include <cstdint>

#include "cells/ZEBaseCell.h"
#include "list/ZEUIListView.h"
#include "tests/kit/PageKit.h"

namespace listtest {

inline int inkPixelsIn(kit::PageKit& kit, const list::ZEUIListView& list, const cells::ZEBaseCell& cell) {
    const platform::Rect box = cell.bbox();
    const platform::Point origin = list.convertPointToView(box.origin, nullptr);
    int ink = 0;
    for (int y = int(origin.y) + 1; y < int(origin.y + box.height()) - 1; ++y)
        for (int x = int(origin.x) + 1; x < int(origin.x + box.width()) - 1; ++x) {
            const uint32_t p = kit.pixel(x, y);
            // Text in any of the sheet's colours (dark, grey, red, green, link blue), not a light
            // background or grid line.
            if ((p & 0xFF) < 200 || (p >> 8 & 0xFF) < 200 || (p >> 16 & 0xFF) < 200) ++ink;
        }
    return ink;
}

}  // namespace listtest
