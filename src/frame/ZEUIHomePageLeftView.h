// Page widget "homepageleftview": the home page's drawn left panel, a 440-point top block over a
// blue gradient and four items anchored to the bottom edge (customer service with an F1 badge, the
// mobile app, inviting friends, the disclaimer); a press on an item runs its script.
#pragma once

#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "widgets/ZEUIView.h"

namespace frame {

class ZEUIHomePageLeftView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
    using Text = std::optional<std::string>;

    static constexpr double kTopBlock = 440;

    ZEUIHomePageLeftView();

    // The items' clickable areas, from the last drawing.
    platform::Rect rectService, rectMobileApp, rectInvest, rectLaw;
    Text stringService, stringMobileApp, stringInvest, stringLaw;

    void drawRect(const platform::Rect& dirtyRect) override;
    static void drawBackground(const platform::Rect& rect);
    static void drawF1InRect(const platform::Rect& rect, const platform::Color& color);
    static void drawMobilePhoneInRect(const platform::Rect& rect);
    void mouseDown(const platform::Event& e) override;
    // The script of the item at the point (panel coordinates, edges included), or none.
    const Text* scriptAt(const platform::Point& p) const;
};

}  // namespace frame
