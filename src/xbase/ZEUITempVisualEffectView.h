// The translucent backdrop the shell lays under a window's content. The platform has no blur behind
// windows, so a translucent fill stands in for it; it stays active (the light, vibrant fill) whether or
// not its window is key, and it lets the controls over it keep their vibrant look.
#pragma once

#include <cstdint>

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

namespace xbase {

class ZEUITempVisualEffectView : public platform::View {
    HX_OBJECT(platform::View)

    enum BlendingMode : int64_t { kBehindWindow = 0, kWithinWindow = 1 };
    enum State : int64_t { kFollowsWindowActiveState = 0, kActive = 1, kInactive = 2 };

    ZEUITempVisualEffectView() : ZEUITempVisualEffectView(platform::Rect()) {}
    explicit ZEUITempVisualEffectView(const platform::Rect& frame);

    bool isFlipped() const override { return true; }
    bool allowsVibrancy() const { return true; }
    // Active now: always for kActive; for kFollowsWindowActiveState while the window is key.
    bool isActive() const;
    void drawRect(const platform::Rect& dirtyRect) override;

    int64_t blendingMode = kBehindWindow;
    int64_t state = kActive;

    static constexpr platform::Color kActiveFill = platform::Color::fromRGB255(246, 246, 246, 204);
    static constexpr platform::Color kInactiveFill = platform::Color::fromRGB255(236, 236, 236, 255);
};

}  // namespace xbase
