// The picture and title of one item of the view-based toolbar: a drawing object its item view lays out
// and draws in a given rectangle, with check and radio boxes and the toolbar's function glyphs. The
// picture name resolves as a button's does: a name with an extension is a picture file, any other a
// named icon.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace platform {
class View;
}
namespace widgets {
class ZEImage;
}

namespace controls {

class ZEUIButtonCell : public platform::Object {
    HX_OBJECT(platform::Object)
    using Text = std::optional<std::string>;

    ZEUIButtonCell();
    ~ZEUIButtonCell() override;

    platform::Rect frame;
    const Text& title() const { return title_; }
    void setTitle(const Text& title) { title_ = title; }
    const Text& image() const { return image_; }
    void setImage(const Text& name);
    // 0 title only, 1 picture only, 2 picture left, 3 right, 4 below, 5 above, 6 overlap.
    uint64_t position = 0;
    uint64_t alignment = 0;  // stored; the title is centred
    std::optional<platform::Color> textColor;
    int64_t type() const { return type_; }
    // 3 check box, 4 radio box; any other value is ignored.
    void setType(int64_t type);
    bool autoFit = true;
    bool selected = false;
    // Non-zero: the toolbar function glyph of that number instead of picture and title.
    int64_t funcationButtonType = 0;
    Text tagname = std::string("buttoncell");

    platform::Rect rectTitle, rectImage;
    int layoutCount() const { return layouts_; }

    // Lays out again when the rectangle differs from the last one.
    void calcDrawInfo(const platform::Rect& rect);
    void layoutCells();
    void drawWithFrame(const platform::Rect& rect, platform::View* view);
    // The title's size, its width times 1.6.
    platform::Size calcTextSize() const;
    // The picture's size fitted to a positive height, else to a positive width, keeping its aspect.
    platform::Size calcImageSize(double width, double height) const;

    platform::Font font() const { return font_; }

  private:
    void drawPicture(platform::View* view);
    void drawTitle();

    Text title_, image_;
    int64_t type_ = 0;
    int layouts_ = 0;
    platform::Font font_;
    std::shared_ptr<widgets::ZEImage> picture_;
    platform::View* pictureParent_ = nullptr;
};

}  // namespace controls
