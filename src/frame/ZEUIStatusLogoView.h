// Page widget "logo" of the bar pages: the application's icon in a square 2 points inside the
// widget's height, on its background colour.
#pragma once

#include <memory>

#include "widgets/ZEUIView.h"

namespace frame {

class ZEUIStatusLogoView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    ZEUIStatusLogoView();
    void drawRect(const platform::Rect& dirtyRect) override;
    // Where the icon goes for the bounds: (x + 2, y + 2, h - 4, h - 4).
    static platform::Rect iconRect(const platform::Rect& bounds);
};

}  // namespace frame
