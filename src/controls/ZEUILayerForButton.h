// The layers of the layer-drawn toolbar: a common base that draws through one shared drawing delegate,
// the button item (states, size, inner layout, hit areas, pictures or named icons), the rules layer
// that draws the separators between items and the fading tip at an end of the bar. The host toolbar
// owns all mouse handling and only tells an item its states.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/ZELayerForButtonDelegate.h"
#include "platform/foundation/XMLElement.h"
#include "platform/graphics/Font.h"
#include "platform/layer/Layer.h"
#include "platform/object/Value.h"
#include "widgets/ZEImage.h"

namespace platform {
class GraphicsContext;
}
namespace widgets {
class ZEWStyleSheet;
}

namespace controls {

using OptColor = std::optional<platform::Color>;

class ZEUIBaseLayerForButton : public platform::Layer {
    HX_OBJECT(platform::Layer)
    using Text = std::optional<std::string>;

    ZEUIBaseLayerForButton();

    std::shared_ptr<ZELayerForButtonDelegate> buttonDelegate() const { return buttonDelegate_.lock(); }
    void setButtonDelegate(const std::shared_ptr<ZELayerForButtonDelegate>& d) { buttonDelegate_ = d; }
    // The data key of an item; the side ("leading"/"trailing") of a tip layer.
    Text data;
    OptColor backcolor;
    Text tagname;

    // Draws the layer's content into the current graphics context (flipped, bounds coordinates).
    virtual void userDraw() {}

    // Marks the content for drawing again (the layer system then asks the delegate). needsRedraw tells
    // what was marked since the delegate last drew the layer.
    void redraw();
    bool needsRedraw() const { return needsRedraw_; }
    void didDraw() { needsRedraw_ = false; }

  protected:
    std::weak_ptr<ZELayerForButtonDelegate> buttonDelegate_;

  private:
    bool needsRedraw_ = true;
};

// One button item of the bar. Property names are also the attribute names of the toolbar's item
// elements and data-source fields.
class ZEUILayerForButton : public ZEUIBaseLayerForButton {
    HX_OBJECT(ZEUIBaseLayerForButton)

    ZEUILayerForButton();

    // ---- text
    const Text& label() const { return label_; }
    void setLabel(const Text& label);
    Text title, widgetName;
    std::optional<platform::Font> textFont;
    // Replaces textFont by the same face at that size.
    void setFontsize(double size);
    bool underline = false, italic = false, ellipsis = false, multiline = false;
    int64_t bold = 0;
    uint64_t horalign = 0;
    uint64_t veralign = 1;  // 0 top, 1 centre, 2 bottom

    // ---- colours
    OptColor disabledbackcolor, disabledforecolor, forecolor, selectbackcolor, selectforecolor,
        hoverbackcolor, hoverforecolor, pushdownbackcolor, pushdownforecolor, menuIconNormalbackcolor,
        menuIconPushdownbackcolor, closeBtnNormalbackcolor, closeBtnNormalforecolor, closeBtnHoverbackcolor,
        closeBtnHoverforecolor, closeBtnPushDownbackcolor, closeBtnPushDownforecolor;
    OptColor bordercolor;
    OptColor verLineColor;

    bool highlightCloseButton() const { return highlightCloseButton_; }
    void setHighlightCloseButton(bool on);

    // ---- layout
    // "left,top,right,bottom"; anything but four numbers counts as four zero paddings.
    Text paddings = std::string();
    // 0 no picture, 1 picture only, 2 left, 3 right, 4 below, 5 above, 6 overlap, 7 leading, 8 trailing.
    uint64_t imagePosition = 0;
    const Text& image() const { return image_; }
    // Comma-separated picture files (with an extension) or icon names, in the state order normal,
    // hover, selected, disabled. Does not redraw by itself.
    void setImage(const Text& list);
    Text buttonType = std::string("selectable");
    Text menutButtonType = std::string("none");  // "none", "one" or "segment", any letter case
    bool showClose = false;
    platform::XMLElement xmlNode;
    int64_t itemWidth = -1, itemHeight = -1;
    platform::Size imageSize;
    double borderwidth = 0;
    double cornerRadiusValue = 0;
    Text close;
    std::weak_ptr<widgets::ZEWStyleSheet> styleSheet;
    bool menuchangetitle = false;
    Text ownerButtonData;
    Text click;
    bool isLocalImage() const { return isLocalImage_; }
    void setIsLocalImage(bool on);
    bool isFuncBtn = false;
    int64_t type = 1;  // 0: never selectable
    bool isDrawCloseBtn = true;
    bool isDrawBorder = false;
    bool isDraw = true;
    int64_t verLineWidth = 0;
    int8_t verLinePos = 0;  // 0 left, 1 top, 2 right, 3 bottom, other the whole item
    bool isButtonClicked = false;
    Text closeButtonLoaction = std::string("trailing");

    // ---- states
    // 0 disabled look, 1 selected, 2 normal (4: ignores the mouse, drawn as 2).
    int64_t buttonState() const { return buttonState_; }
    void setButtonState(int64_t state);
    // 0 pointer over, 1 pressed, 2 outside.
    int64_t mouseState() const { return mouseState_; }
    void setMouseState(int64_t state);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isSelected() const { return buttonState_ == 1; }
    void setSelected(bool on);
    void setHidden(bool hidden);

    // ---- internal state
    const std::vector<std::shared_ptr<widgets::ZEImage>>& allImages() const { return allImages_; }
    const std::vector<std::string>& allIcons() const { return allIcons_; }
    std::shared_ptr<widgets::ZEImage> imagePicture() const { return imagePicture_.lock(); }
    platform::Rect rcImage, rcLabel, rcClose, rcMenuButton;
    bool isFirstShow = true;
    const std::map<std::string, platform::Value>& itemParams() const { return itemParams_; }
    void addItemParam(const platform::Value& value, const Text& key);

    // ---- size, layout and hit areas
    platform::Size calcSize();
    void calcSubItemRect();
    std::vector<double> calcPaddings() const;
    double padding(int64_t index) const;
    bool needMenuIcon() const;
    double menutIconWidth() const { return 16; }
    platform::Size calcImageSize() const { return imageSize; }
    platform::Size calcTextSize() const;
    static platform::Size getTextArea(const Text& text, const std::optional<platform::Font>& font);
    // Whether the point (item coordinates) lies in the named area: "segment", "close" or "one".
    bool whichRect(const Text& area, platform::Point p) const;
    bool canSelect() const;
    platform::Rect slideRect() const { return frame(); }
    platform::Rect lineSlideRect() const;
    // A menu choice from a script: a menu item with this item as its represented object goes to the host.
    void menuClickItemForJs(const Text& title, const Text& data, const Text& script);
    Text getData() const { return data; }
    Text getTitle() const { return label_; }
    void viewDidSetFrameStyle();

    // ---- drawing
    void userDraw() override;
    void drawBkgrdAndBorder();
    void drawImage();
    void drawText();
    void drawMenu();
    void drawCloseButton();
    void drawVerLine(const OptColor& color);

  private:
    bool disabledLook() const { return buttonState_ == 0 || !enabled_; }
    // The index of a state's picture or icon among `count` (none: the fallback).
    std::optional<size_t> stateSlot(size_t count) const;
    platform::Rect verLineCut(const platform::Rect& r) const;

    Text label_, image_;
    bool highlightCloseButton_ = false;
    bool isLocalImage_ = false;
    int64_t buttonState_ = 2, mouseState_ = 2;
    bool enabled_ = true;
    std::vector<std::shared_ptr<widgets::ZEImage>> allImages_;
    std::vector<std::string> allIcons_;
    std::weak_ptr<widgets::ZEImage> imagePicture_;
    std::map<std::string, platform::Value> itemParams_;
};

// The parent layer of the items: draws the rules between them with what the host supplies.
class ZEUILayerForRules : public ZEUIBaseLayerForButton {
    HX_OBJECT(ZEUIBaseLayerForButton)
    ZEUILayerForRules() = default;
    void userDraw() override;
    // Whether both ends of the range lie inside the layer across the bar.
    bool wasRulesFixRange(bool horizontal, platform::Point range) const;
};

// The fading end of a bar: backcolor at the outer edge fading inward.
class ZEUILayerForTip : public ZEUIBaseLayerForButton {
    HX_OBJECT(ZEUIBaseLayerForButton)
    ZEUILayerForTip();
    bool horizontal = true;
    void userDraw() override;
};

// The one drawing delegate of a bar's layers: each such layer's content is its userDraw run in the
// layer's flipped context, with the graphics state saved around it.
class ZELayerButtonDelegate : public std::enable_shared_from_this<ZELayerButtonDelegate> {
  public:
    // Makes this the layer's drawing delegate.
    void attach(platform::Layer& layer);
    // Draws a layer derived from the base layer; any other layer gets nothing.
    void drawLayer(platform::Layer& layer, platform::GraphicsContext& ctx);
    // Takes the window's scale and marks the layer for drawing.
    bool shouldInheritContentsScale(platform::Layer& layer, double scale);
};

}  // namespace controls
