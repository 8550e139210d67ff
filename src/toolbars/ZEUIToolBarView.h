// The view toolbar (alias "oldtoolbar"): a row or column of real button widgets made through the
// widget registry from toolbar items (data-source rows or "toolbarItem" elements), laid out by the first
// visible button or in equal shares, with separator rules, an add button, a menu of the buttons that do
// not fit and two move buttons that slide the row; a hover indicator, single or multiple selection,
// arrow keys, a state remembered per data set, and adding, closing and dragging of buttons.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/ZEButtonParentDelegate.h"
#include "controls/ZEUIButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/DraggingSession.h"
#include "toolbars/ZEToolBarItem.h"
#include "widgets/ZEUIView.h"

namespace data { class ZEDataSet; }

namespace widgets {
class ZEMenu;
}

namespace toolbars {

using ButtonPtr = std::shared_ptr<controls::ZEUIButton>;

// The remembered state of one data set of the view toolbar.
struct ViewStateEntry {
    std::string currentdata;
    int64_t firstvisiblebutton = 0;
    std::string changeButtonInfo;
    bool operator==(const ViewStateEntry&) const = default;
};

// "key[*]currentdata[*]first[*]change[*]<>" per entry, separators escaped as in the layer toolbar.
std::string encodeViewStateEntries(const std::map<std::string, ViewStateEntry>& entries);
// Merges the entries of a text into `into`; malformed blocks are skipped, a last block without its end
// mark still counts, and texts written without escapes still read.
void decodeViewStateEntries(std::string_view text, std::map<std::string, ViewStateEntry>& into);

// Whether a blank-separated list names the word.
bool listsWord(const std::optional<std::string>& list, std::string_view word);

// A slide of the normal buttons: every entry moves one view from its start to its end frame.
struct ToolbarSlide {
    struct Entry {
        std::weak_ptr<platform::View> target;
        platform::Rect start, end;
    };
    double duration = 0;
    std::vector<Entry> entries;
    bool running = false;
};

class ZEUIToolBarView : public widgets::ZEUIView,
                        public controls::ZEButtonParentDelegate,
                        public platform::DraggingSource,
                        public platform::DraggingDestination {
    HX_OBJECT(widgets::ZEUIView)

    // Length of every function button along the main axis, and the image the add button centres.
    static constexpr double kFunctionButtonLength = 22;
    static constexpr double kAddImageSize = 18;

    ZEUIToolBarView();
    ~ZEUIToolBarView() override;

    // ---- page attributes
    bool showaddbutton = true;
    Text onaddclick;
    const Text& currentdata() const { return currentdata_; }
    void setCurrentdata(const Text& data);
    uint64_t displayType = 0;
    Text layoutType = std::string("autoSize");
    int64_t itemWidth = -1, itemHeight = -1;
    bool horizontal = true;
    bool allowsMultipleSelection = false;
    bool showClose = true;
    std::optional<platform::Color> verLineColor;
    int64_t verLineWidth = 0;
    int8_t verLinePos = 0;
    double verLineHoverAlpha() const { return verLineHoverAlpha_; }
    void setVerLineHoverAlpha(double alpha);
    Text paddings;
    int64_t spaceBetweenButons = 1;
    bool drawBackGround = false;
    std::optional<platform::Color> rulesColor;
    int64_t rulesType = 2;
    double rulesDistence = -1.0;
    platform::Point rulesFixRange{-1, -1};
    int64_t buttonMinWidth = 60, buttonMaxWidth = 400, buttonMinHeight = 25, buttonMaxHeight = 100;
    std::optional<platform::Color> slideHoverColor, slideHoverColorDisappear;
    bool doNotDeleteTheLastButton = false;
    bool pauseMouseInOutButton = false;
    void setParams(const Text& text);
    platform::Size imageSize;
    Text hiddenButtons;
    Text changeButtonInfo = std::string();
    Text buttonOwnerDataInfo;
    bool initexecutescript = true;
    Text needShowFunctionButtons = std::string("more");
    bool buttonDragAble = false;
    Text closeButtonLoaction = std::string("trailing");
    void setSelectedBtnName(const Text& names);

    // ---- internal state
    std::vector<ButtonPtr> arrNormalButton;
    ButtonPtr buttonAdd() const { return buttonAdd_.lock(); }
    ButtonPtr buttonMore() const { return buttonMore_.lock(); }
    ButtonPtr buttonMoveLeft() const { return buttonMoveLeft_.lock(); }
    ButtonPtr buttonMoveRight() const { return buttonMoveRight_.lock(); }
    int64_t firstVisibleNormalButtonIndex = 0;
    std::shared_ptr<platform::Layer> slidLayer() const { return slidLayer_.lock(); }
    std::shared_ptr<platform::Layer> lineslideLayer() const { return lineslideLayer_.lock(); }
    bool resetSlideLayerFrame = true;
    std::shared_ptr<ToolbarSlide> buttonAnimationShow;
    uint64_t lastVisibleButtonIndex = 0;
    std::map<std::string, ViewStateEntry> infoForDifferDS;
    std::string dsInfoForSerialize() const { return encodeViewStateEntries(infoForDifferDS); }
    void setDsInfoForSerialize(const Text& text);
    ButtonPtr dragButtonView() const { return dragButton_.lock(); }
    platform::Point preDragPoint;
    bool isShouldWriteToSelectedList = false;
    std::vector<std::string> listSelectedName;

    // ---- building
    void onInitialize() override;
    void toolBarFromDataSource(const std::shared_ptr<data::ZEDataSource>& source);
    void toolBarFromNode();
    // The normal buttons made anew from the data source's rows, laid out, the current data kept.
    void rebuildFromDataSource();
    bool isHiddenButton(const Text& name) const;
    static platform::Size sizeFromUserDefine(const Text& text);
    void clearItems();
    void createItemsPlus();
    void doTryAddButton(const Text& label, const Text& data, bool selected);
    void setItemLabel(const Text& name, const Text& label);
    Text getItemLabel(const Text& name) const;
    void enableItem(const Text& name, bool enabled);
    bool selectItemView(const ButtonPtr& button);
    bool selectItem(const ButtonPtr& button);
    std::shared_ptr<widgets::ZEMenu> createButtonMenu();
    bool addItem(const std::shared_ptr<ZEToolBarItem>& item);
    std::shared_ptr<data::ZEDataSet> toolbarDataSet() const;

    // ---- layout, drawing and clicks
    void flashLayout() override;
    void forceFlashLayout(bool force);
    void viewDidSetFrameStyle() override;
    void flashLayoutAutoSize();
    void flashLayoutEqual();
    void updateSubButtonStatus();
    double calcAllSize(int64_t start) const;
    double functionButtonDistence() const;
    bool wasRulesFixRange() const;
    // The rules drawRect strokes, each from `first` to `second`.
    std::vector<std::pair<platform::Point, platform::Point>> ruleSegments() const;
    void drawRect(const platform::Rect& dirtyRect) override;
    void mouseDown(const platform::Event& e) override;
    void itemButtonClick(const ButtonPtr& sender);
    void plusButtonClick(const ButtonPtr& sender);
    void moveButton(bool towardsLeading);

    // ---- visibility, hover and scrolling
    double trailingPosition() const;
    bool buttonFullVisible(const ButtonPtr& button) const;
    bool buttonVisible(const ButtonPtr& button) const;
    void showItem(const ButtonPtr& button);
    void animationShowButton(const ButtonPtr& button);
    void scrollWheel(const platform::Event& e) override;
    void animationDidEnd();
    void updateMoveButtonStatus();
    void updateButtonStatusWhenAnimationDone();
    int64_t calcFunctionalButtonAreaWidth() const;
    std::vector<double> tryCalcButtonSize(bool& overflow) const;
    void constructSileLayerFrame();
    void addSildeLayer();
    void mouseInSubButton(controls::ZEUIButton& button) override;
    void mouseOutSubButton(controls::ZEUIButton& button) override;
    void mouseExited(const platform::Event& e) override;
    void viewDidHide() override;
    ButtonPtr findCurrentButton() const;
    void refreshFocusRectForLayer();
    platform::Rect focusRectForLayer() const override;
    // Stops a running slide (its end handling runs) and puts a fresh, unstarted one in its place.
    void prepareReveal();

    // ---- selection, current data and keys
    std::string getSelectedBtnName() const;
    static uint64_t calcSelectedCount(const Text& text);
    bool strIsExist(const Text& name) const;
    void addBtnToStr(const Text& name);
    static Text deleSubStrFromStr(const Text& text, const Text& part);
    void keyDown(const platform::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }
    void nextItem();
    void prevItem();
    void menuItemClick(const std::shared_ptr<platform::MenuItem>& item);
    void menuUpdateUI(const std::shared_ptr<platform::MenuItem>& item) override;
    void dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>* cells,
                      uint8_t updateState) override;
    void keyFunctionButtionOrder(const ButtonPtr& button);
    // A normal button, or any item view the bar holds.
    bool removeItemView(const std::shared_ptr<widgets::ZEUIView>& view);
    void removeItemDataFromDataSet(const Text& data);
    void initTask();
    void invokeclick();
    std::optional<std::string> userActionRecord(const platform::Event& e) const;

    // ---- saved state, switching, deleting and dragging
    void changeButton();
    bool switchToolbar(const std::shared_ptr<data::ZEDataSet>& dataSet, const Text& currentData);
    bool shouldDelete(controls::ZEUIButton& button) override;
    void updateSerializeInfo(const std::shared_ptr<platform::MenuItem>& item,
                             controls::ZEUIButton& button) override;
    void deleteOneButton(controls::ZEUIButton& button) override;
    void deleteOneButtonByName(const std::string& name) override;
    bool buttonSelected(const std::string& data) override;
    ButtonPtr findButton(const Text& data) const;
    void dragButton(controls::ZEUIButton& button, const platform::Event& event) override;
    unsigned sourceOperationMaskForDraggingContext(platform::DraggingSession&,
                                                   platform::DraggingContext context) override;
    void draggingSessionMovedToPoint(platform::DraggingSession&, const platform::Point& screenPoint) override;
    // The reordering step, for a point in the view's coordinates.
    void dragMovedToViewPoint(platform::Point viewPoint);
    unsigned draggingEntered(platform::DraggingSession&) override { return platform::kDragOperationMove; }
    unsigned draggingUpdated(platform::DraggingSession&) override { return platform::kDragOperationMove; }
    bool prepareForDragOperation(platform::DraggingSession&) override { return true; }
    bool performDragOperation(platform::DraggingSession&) override { return true; }
    void draggingEnded(platform::DraggingSession&) override;
    void settingChangeForCloseButton(const platform::Notification& note);

  protected:
    // A new data source rebuilds the normal buttons from its rows; the tag name stays "toolbar".
    void propertyDidChange(std::string_view key) override;

  private:
    std::shared_ptr<ZEUIToolBarView> self();
    std::shared_ptr<controls::ZEButtonParentDelegate> selfDelegate();
    ButtonPtr makeFunctionButton(int64_t type, const std::string& images);
    ButtonPtr findNormal(const controls::ZEUIButton& button) const;
    void startSlide(const std::shared_ptr<ToolbarSlide>& slide, double shift);
    void stopSlide();
    bool pageHidden() const;
    // Main-axis helpers.
    double pos(const platform::Rect& r) const { return horizontal ? r.origin.x : r.origin.y; }
    double len(const platform::Rect& r) const { return horizontal ? r.size.width : r.size.height; }
    double extent() const { return len(bounds()); }
    double cross() const { return horizontal ? bounds().size.height : bounds().size.width; }
    platform::Rect slotRect(double start, double length) const;
    platform::Rect shifted(const platform::Rect& r, double shift) const;
    void placeAddButton(double start);
    void setLayerFrameNow(platform::Layer& layer, const platform::Rect& frame);
    platform::Color lineHoverColor() const;
    void recordUserAction(int64_t type, const std::string& text);
    void saveStateEntry(const std::string& key);

    Text currentdata_;
    double verLineHoverAlpha_ = 0.2;
    std::weak_ptr<controls::ZEUIButton> buttonAdd_, buttonMore_, buttonMoveLeft_, buttonMoveRight_;
    std::weak_ptr<platform::Layer> slidLayer_, lineslideLayer_;
    std::weak_ptr<controls::ZEUIButton> dragButton_;
    // Row of the data source behind each built button, so that reordering exchanges the right rows
    // even when hidden rows made no button.
    std::map<const controls::ZEUIButton*, int64_t> buttonRows_;
    bool initialized_ = false;
};

}  // namespace toolbars
