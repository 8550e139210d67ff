// One quick-command button: its record with the keyed-archive form, the drawing of every layer of the
// quick-command bar from a draw-information map, and the item view of the bar's more menu.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/KeyedArchive.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Dictionary.h"
#include "platform/object/Object.h"
#include "platform/ui/View.h"

namespace platform {
class GraphicsContext;
class Menu;
}  // namespace platform

namespace toolbars {

class ZERainbowBarButtonInfo : public platform::Object, public data::ZECoding {
    HX_OBJECT(platform::Object)
    using Text = std::optional<std::string>;
    using OptColor = std::optional<platform::Color>;

    Text title, shortCut, cmdid;
    double cornerRadiusValue = 0;
    OptColor backcolor, forecolor, borderColor;
    OptColor hoverbackcolor, hoverforecolor, hoverbordercolor;
    OptColor pushdownbackcolor, pushdownforecolor, pushdownbordercolor;
    std::string mouseStatus = "normal";

    // The command id and the mouse state are not archived; the radius goes as a 32-bit float.
    void encodeWithCoder(data::ZEKeyedCoder& coder) const override;
    void initWithCoder(const data::ZEKeyedCoder& coder) override;

    // A list of records as archive bytes, and back; any bytes that are not such an archive give none.
    static std::string archiveList(const std::vector<std::shared_ptr<ZERainbowBarButtonInfo>>& records);
    static std::optional<std::vector<std::shared_ptr<ZERainbowBarButtonInfo>>> unarchiveList(
        std::string_view bytes);
};

// Layer kinds of the bar.
enum RainbowLayerKind : int64_t {
    kRainbowOther = -1,
    kRainbowButton = 1,
    kRainbowLeftTip = 2,
    kRainbowRightTip = 3,
    kRainbowMore = 4,
    kRainbowSplit = 6,
};

// Text rectangle of a box of height h for a font of point size pt: its y and height.
std::pair<double, double> rainbowTextRect(double h, double pt);
// The rectangle a button's text goes in (the text rectangle moved up for the font's size).
platform::Rect rainbowButtonTextRect(const platform::Rect& bounds, double pt);

// Draws one layer of the bar by its kind from its draw-information map, in the layer's bounds.
void drawRainbowLayer(platform::GraphicsContext& ctx, const platform::Rect& bounds, int64_t kind,
                      const platform::Dictionary& info);
// The image of a dragged button, whatever its state.
void drawRainbowDragImage(platform::GraphicsContext& ctx, const platform::Rect& bounds,
                          const platform::Dictionary& info);

// One entry of the more menu: shortcut and title; a release runs the bar's action with the index and
// closes the menu.
class ZEUIRainbowMenuItemView : public platform::View {
    HX_OBJECT(platform::View)
    bool highLight() const { return highLight_; }
    void setHighLight(bool on);
    std::optional<std::string> title, shortCut;
    platform::Font font = platform::Font::systemFont(14);
    platform::Color highlightBackColor = platform::Color::blueColor();
    platform::Color highlightForeColor = platform::Color::whiteColor();
    platform::Color foreColor = platform::Color::blackColor();
    std::function<void(int64_t)> action;
    std::weak_ptr<platform::Menu> ownerMenu;
    int64_t index = -1;

    void drawRect(const platform::Rect& dirtyRect) override;
    void mouseUp(const platform::Event& e) override;

  private:
    bool highLight_ = false;
};

}  // namespace toolbars
