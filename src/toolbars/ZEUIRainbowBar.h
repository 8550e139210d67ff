// The quick-command bar (alias "rainbow"): one row of coloured layer buttons, each showing a shortcut
// and a title, that run terminal commands with a click. The row scrolls with the wheel, the more button
// lists the buttons not entirely visible, tips mark cut-off ends, and dragging a button reorders the
// buttons, the records and the data source's rows. Records come from the data source (the user's
// "rainbow_cur_ds"), else from the quick-command file read as that dataset's file, else from the key
// functions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/layer/Layer.h"
#include "platform/ui/DraggingSession.h"
#include "platform/ui/MenuDelegate.h"
#include "toolbars/ZERainbowBarButtonInfo.h"
#include "widgets/ZEUIView.h"

namespace data { class ZEDataSource; }

namespace platform {
class Menu;
}

namespace toolbars {

using RainbowRecord = std::shared_ptr<ZERainbowBarButtonInfo>;
using LayerPtr = std::shared_ptr<platform::Layer>;

class ZEUIRainbowBar : public widgets::ZEUIView,
                       public platform::MenuDelegate,
                       public platform::DraggingSource,
                       public platform::DraggingDestination {
    HX_OBJECT(widgets::ZEUIView)
    using OptColor = std::optional<platform::Color>;

    ZEUIRainbowBar();

    // ---- page attributes
    uint64_t spaceType = 2;
    double spaceWidth = 0;
    OptColor spaceColor = platform::Color::fromRGB255(127, 127, 127);
    double notEntireShowTipBeginAlpha = 1.0, notEntireShowTipEndAlpha = 0.1;
    OptColor moreButtonNormalBackcolor, moreButtonNormalForecolor, moreButtonHoverBackcolor,
        moreButtonHoverForecolor, moreButtonPushDownBackcolor, moreButtonPushDownForekcolor;
    double tipWidth = 10, moreButtonWidth = 16, splitLayerWidth = 10;
    std::optional<std::string> padding = std::string("4 1 4 1");
    OptColor hoverButtonTipColor = platform::Color::fromRGB255(255, 0, 128);
    // itemNforecolor / itemNbackcolor for n = 1..7.
    OptColor itemfore[7], itemback[7];
    uint64_t idx = 0;

    // ---- state
    bool pauseLayout = false;
    std::vector<RainbowRecord> allButtonInfomation;
    std::string moreButtonStatus = "normal";
    platform::Point preMousePosition, preDragPoint;
    LayerPtr buttonParentLayer() const { return buttonParentLayer_.lock(); }
    LayerPtr moreButtonLayer() const { return moreButtonLayer_.lock(); }
    LayerPtr leftTipLayer() const { return leftTipLayer_.lock(); }
    LayerPtr rightTipLayer() const { return rightTipLayer_.lock(); }
    LayerPtr splitLayer() const { return splitLayer_.lock(); }
    LayerPtr dragButton() const { return dragButton_.lock(); }
    std::vector<LayerPtr> buttons() const;
    // The data-source row behind each record, so that reordering exchanges the right rows even when
    // rows without a command made no button.
    const std::vector<int64_t>& recordRows() const { return recordRows_; }

    // ---- building and records
    void onInitialize() override;
    void loadButtonData();
    void rainBowBarFromDataSource(const std::shared_ptr<data::ZEDataSource>& source);
    void loadDefaultSet();
    void createButtonLayer();
    void dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>* cells,
                      uint8_t updateState) override;
    // Runs a command id through the system style page's quick-command catalogue.
    static void doOpenCommand(const std::optional<std::string>& cmdid);
    // Drops the catalogue read so far (a test's new style page).
    static void resetCommandCatalogue();

    // ---- layout and drawing
    void flashLayout() override;
    void layoutBar();
    double calcTextWidth(const std::optional<std::string>& text) const;
    double calcButtonWidth(const std::optional<std::string>& text) const;
    int64_t typeForDraw(const platform::Layer& layer) const;
    platform::Dictionary findDrawInfo(const platform::Layer& layer);
    void getForecolorAndBackcolorByIndex(int64_t index, OptColor& back, OptColor& fore) const;
    void drawRect(const platform::Rect& dirtyRect) override;
    void viewDidSetFrameStyle() override;
    void redrawAll();

    // ---- mouse and commands
    LayerPtr findLayerByMouse(platform::Point p) const;
    void updateButtonStatus(const LayerPtr& layer, const std::string& status);
    void updateTipButtonStatus();
    void doClickEvent(const LayerPtr& layer);
    void clickRainbowItem(int64_t index);
    // The bar serving the application's main window's touch bar: the first bar that moved into that
    // window, kept until the application ends.
    static std::shared_ptr<ZEUIRainbowBar> touchBarRainbowBar();
    // A test's fresh application.
    static void resetTouchBarRainbowBar();
    void viewWillMoveToWindow(platform::Window* newWindow) override;
    void mouseEntered(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    std::optional<std::string> userActionRecord(const platform::Event& e) const;

    // ---- scrolling and the more menu
    void scrollWheel(const platform::Event& e) override;
    // One scroll step of d points (the wheel's horizontal delta, else its vertical one).
    void scrollStep(double d);
    std::vector<int64_t> findAllInvisibleButton() const;
    std::shared_ptr<platform::Menu> createButtonMenu();
    void menuItemClick(int64_t index);
    void menuWillHighlightItem(platform::Menu& menu, platform::MenuItem* item) override;
    // The last more menu built, while it lives.
    std::shared_ptr<platform::Menu> lastMoreMenu() const { return lastMoreMenu_.lock(); }

    // ---- drag reordering
    void mouseDragged(const platform::Event& e) override;
    unsigned sourceOperationMaskForDraggingContext(platform::DraggingSession&,
                                                   platform::DraggingContext context) override;
    void draggingSessionMovedToPoint(platform::DraggingSession&, const platform::Point& screenPoint) override;
    // The exchange step for a pointer in the button area's coordinates.
    void dragMovedToAreaPoint(platform::Point p);
    // Starts dragging the layer (what a session start does).
    void beginDragOf(const LayerPtr& layer) { dragButton_ = layer; }
    unsigned draggingEntered(platform::DraggingSession&) override { return platform::kDragOperationMove; }
    unsigned draggingUpdated(platform::DraggingSession&) override { return platform::kDragOperationMove; }
    bool prepareForDragOperation(platform::DraggingSession&) override { return true; }
    bool performDragOperation(platform::DraggingSession&) override { return true; }
    void draggingEnded(platform::DraggingSession&) override;
    void endDrag();

  protected:
    // The style sheet addresses the bar as "rainbowbarstyle", whatever alias made it.
    void propertyDidChange(std::string_view key) override;

  private:
    LayerPtr newLayer();
    int64_t buttonIndex(const platform::Layer& layer) const;
    platform::Point barPoint(const platform::Event& e) const;
    void shiftButtons(double shift);
    void bringIntoView(const LayerPtr& button);
    void record(const std::string& text);
    std::weak_ptr<platform::Layer> buttonParentLayer_, tipParentLayer_, moreButtonLayer_, leftTipLayer_,
        rightTipLayer_, splitLayer_, dragButton_;
    std::weak_ptr<platform::Menu> lastMoreMenu_;
    std::vector<int64_t> recordRows_;
    bool built_ = false;
};

}  // namespace toolbars
