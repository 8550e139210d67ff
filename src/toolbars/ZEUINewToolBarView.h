// The layer toolbar (alias "toolbar"): a strip of button layers drawn into the view's own layer, built
// from the widget's data source or from its "toolbarItem" elements, laid out auto-sized, right-aligned
// or in equal shares, with the function buttons "add", "left", "right" and "more", a hover indicator,
// single or multiple selection, button menus, keys, scrolling, adding, closing and dragging of buttons,
// and a saved state remembered per data set.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/ZELayerForButtonDelegate.h"
#include "controls/ZEUILayerForButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/object/Dictionary.h"
#include "platform/ui/DraggingSession.h"
#include "toolbars/ToolbarStateText.h"
#include "widgets/ZESerialize.h"
#include "widgets/ZEUIView.h"

namespace data { class ZEDataSet; }

namespace widgets {
// ZEMenu is used below only inside a shared_ptr return type, so this declaration is enough here;
// code that calls into the menu needs its full header.
class ZEMenu;
class ZEMenuItem;
}  // namespace widgets

namespace toolbars {

using ButtonRef = std::shared_ptr<controls::ZEUILayerForButton>;

// One view plays several roles: it answers the layout questions of its button layers from its own
// page attributes, and it is both source and destination when a button is dragged. The layers are
// held by weak pointers, so their accessors can return null. Layout requests from the platform and
// from the buttons meet in userLayout, while flashLayout only marks the view for a later pass.
class ZEUINewToolBarView : public widgets::ZEUIView,
                           public widgets::ZESerializeLayerToolbar,
                           public controls::ZELayerForButtonDelegate,
                           public platform::DraggingSource,
                           public platform::DraggingDestination {
    HX_OBJECT(widgets::ZEUIView)

    // The size of a function button along and across the strip.
    static constexpr double kFunctionButtonSize = 18;

    ZEUINewToolBarView();
    ~ZEUINewToolBarView() override;

    // ---- page attributes
    Text layoutType = std::string("autoSize");
    Text alignment = std::string("left");
    bool horizontal_ = true;
    // Handed to the button layers unchanged by rulesType(), as are the other rule and item fields
    // here. A change has no effect on the screen until the layers ask again.
    int64_t rulesType_ = 2;
    // One number with two readers: the layers get it as an integer gap, and rulesWidth() returns
    // it as a double. Setting 3 therefore gives a gap of 3 and a rule width of 3.0 together.
    int64_t spaceBetweenButons_ = 1;
    // Stays empty until a colour is set, and rulesColor() passes the empty value on, so the reader
    // has to choose its own fallback.
    std::optional<platform::Color> rulesColor_;
    // Starts below zero and is passed on without being clamped, so code that reads it through
    // rulesDistence() must expect a negative number.
    double rulesDistence_ = -1.0;
    platform::Point rulesFixRange_{-1, -1};
    bool showClose = true;
    Text closeButtonLoaction = std::string("trailing");
    Text paddings = std::string("4,1,4,1");
    // The starting -1 also goes out unchanged through itemWidth(), as the one below does through
    // itemHeight(). Don't use either in arithmetic before checking its sign.
    int64_t itemWidth_ = -1;
    int64_t itemHeight_ = -1;
    uint64_t displayType = 0;
    platform::Size imageSize;
    // Function button names in one text, separated by spaces. The default names "add" and "more",
    // leaving out "left" and "right".
    Text needShowFunctionButtons = std::string("add more");
    bool showaddbutton = true;
    Text functionStyle;
    Text onaddclick;
    Text hiddenButtons;
    double tipButtonDistence = 10.0;
    std::optional<platform::Color> verLineColor;
    int64_t verLineWidth = 0;
    int8_t verLinePos = 0;
    double verLineHoverAlpha = 0.2;
    std::optional<platform::Color> slideHoverColor;
    std::optional<platform::Color> slideHoverColorDisappear;
    bool pauseMouseInOutButton = false;
    bool buttonDragAble = false;
    bool allowsMultipleSelection = false;
    bool initexecutescript = true;
    bool initExeToolbarClick = true;
    bool makeBtnVisible = false;
    bool scrollWheelling = false;
    bool autoWidth = false;
    // Returns a reference to the stored text, not a copy, so a caller that keeps it will see later
    // changes. Copy it first if the old value is needed across a call to setCurrentdata.
    const Text& currentdata() const { return currentdata_; }
    void setCurrentdata(const Text& data);
    // The selected names in multiple selection (so that saving the page keeps them).
    Text selectedBtnName() const { return getSelectedBtnName(); }
    // There is no field of this name behind the pair: the getter asks getSelectedBtnName() at each
    // read, so what is written here need not come back letter for letter.
    void setSelectedBtnName(const Text& names);
    Text changeButtonInfo;
    bool isCloseLocationChanged = false;
    platform::Dictionary styleDict;

    // ---- internal state
    std::shared_ptr<controls::ZEUILayerForRules> normalButtonParent() const {
        // Null once the layer has been destroyed or before one is set. Keep the returned pointer
        // in a local while using it; calling the accessor twice may give two different answers.
        return normalButtonParent_.lock();
    }
    std::shared_ptr<platform::Layer> functionButtonParent() const { return functionButtonParent_.lock(); }
    // Reads tipParent_, although the accessor has another name; search for both when changing who
    // sets this layer.
    std::shared_ptr<platform::Layer> leadingAndTrailingButtonParent() const { return tipParent_.lock(); }
    std::shared_ptr<platform::Layer> slidLayer() const { return slidLayer_.lock(); }
    std::shared_ptr<platform::Layer> lineslideLayer() const { return lineslideLayer_.lock(); }
    const platform::Dictionary& currentitem() const { return currentitem_; }
    // Holds one entry per key, so writing under an existing key replaces what was remembered
    // there. The text pair below carries the map's state in and out as a string.
    std::map<std::string, StateEntry> infoForDifferDS;
    std::string dsInfoForSerialize() const;
    void setDsInfoForSerialize(const Text& text);
    // A plain vector: it keeps the order of insertion and does not itself refuse a name that is
    // already there, so check with isBtnInSelectedListByName before adding directly.
    std::vector<std::string> listSelectedName;
    bool isShouldWriteToSelectedList = false;
    double leftStartPosition = 0;
    double fOffset = 0;
    bool bMouseInOut = false;
    bool isMakeBtnAgain = true;
    bool resetSlideLayerFrame = true;
    double lastToolbarWidth = 0;
    int64_t lastBtnCountInToolbar = 0;
    bool isFirstLayoutToolbar = true;
    bool isRecoverBtnState = false;
    // Starts at -1, a value no position in a list can have, so 0 remains free for a real one.
    int64_t lastClickedBtn = -1;
    // Null when no button is set or when the button has been destroyed in the middle of a drag, so
    // test it at each drag step.
    ButtonRef dragButton() const { return dragButton_.lock(); }
    platform::Point preDragPoint;

    // ---- building
    void onInitialize() override;
    void createBaseLayer();
    void createSubFunctionButtons();
    void toolBarFromDataSource(const std::shared_ptr<data::ZEDataSource>& source);
    void toolBarFromNode();
    void recoverBtnStateByName(const ButtonRef& button);
    void clearData();
    // The cell list comes as a pointer and may be null, so it must be tested before it is read.
    void dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>* cells,
                      uint8_t updateState) override;
    void settingChangeForCloseButton(const platform::Notification& note);
    void enableItem(const Text& name, bool enabled);
    std::vector<int64_t> getSelectedButtonIndex() const;
    bool isDsEqual(const std::shared_ptr<data::ZEDataSource>& source) const;
    // Static, so it cannot reach the item sizes or any other state of a view: whatever it needs
    // has to be in the text.
    static platform::Size sizeFromUserDefine(const Text& text);
    std::string description() const override;
    std::shared_ptr<data::ZEDataSet> toolbarDataSet() const;

    // ---- answers to the button layers
    platform::Size delegateSize() override { return bounds().size; }
    // Ignores which button asked. A change in one button can shift its neighbours, so the whole
    // strip is laid out again, without animation.
    void reLayout(controls::ZEUIBaseLayerForButton&) override { userLayout(true); }
    // Asks only the view's own isHidden(); whether the view is in a window plays no part.
    bool isToolbarShow() override { return !isHidden(); }
    int64_t rulesType() override { return rulesType_; }
    int64_t spaceBetweenButons() override { return spaceBetweenButons_; }
    std::optional<platform::Color> rulesColor() override { return rulesColor_; }
    double rulesDistence() override { return rulesDistence_; }
    platform::Point rulesFixRange() override { return rulesFixRange_; }
    int64_t itemHeight() override { return itemHeight_; }
    int64_t itemWidth() override { return itemWidth_; }
    bool horizontal() override { return horizontal_; }
    // Two overloads are needed: this one overrides the delegate's non-const method, and the const
    // one below serves const methods such as getButtonCount().
    std::vector<ButtonRef> normaleButtons() override;
    std::vector<ButtonRef> normaleButtons() const;
    void menuClickItem(const std::shared_ptr<platform::MenuItem>& item) override;
    void DelSelectedBtnNameFromList(const std::string& name) override;
    std::shared_ptr<platform::View> hostView() override;
    // The same number as spaceBetweenButons(), converted to double for layout arithmetic.
    double rulesWidth() const { return double(spaceBetweenButons_); }
    std::vector<ButtonRef> functionButtons() const;
    ButtonRef functionButton(const std::string& name) const;

    // ---- layout
    void layout() override { userLayout(true); }
    // The shared entry for layout: layout() and reLayout() both pass true, which asks for frames
    // to be set without animation. Pass false only where movement is wanted.
    void userLayout(bool withoutAnimation);
    // Does no layout by itself, so frames read straight after this call are still the old ones.
    // Call userLayout when the new frames are needed at once.
    void flashLayout() override { setNeedsLayout(true); }
    void viewDidSetFrameStyle() override;
    void layoutAutoSize();
    void layoutAutoSizeAlignRight();
    void layoutEqual();
    void layoutAutoSizeAlignBottom();
    void layoutFunctionButton();
    void layoutTipButton();
    platform::Size currentSize() const;
    double getAllBtnWidth() const;
    double getAllBtnHeight() const;
    platform::Size calcTextSize(const Text& text) const;

    // ---- hover indicator
    void mouseInSubButton(const ButtonRef& button);
    void mouseOutSubButton(const ButtonRef& button);
    void constructSileLayerFrame();
    void addSildeLayer();
    platform::Color lineColor() const;

    // ---- selection and current data
    void selectButton(const Text& data);
    void fillCurrentitem(const Text& data);
    ButtonRef getCurrentSelectedBtn() const;
    // A second name for getCurrentSelectedBtn(), with the same result; change the selection rule
    // there and both follow.
    ButtonRef findSelectedLayer() const { return getCurrentSelectedBtn(); }
    // Looks a button up by its data, while the next method does so by its name. Both take a Text,
    // so the compiler will not notice if the wrong key is passed.
    ButtonRef findButton(const Text& data) const;
    ButtonRef findButtonByName(const Text& name) const;
    // Builds the whole vector just to count it, so keep the result in a local instead of calling
    // this in a loop condition. Function buttons have their own list and are not asked for here.
    uint64_t getButtonCount() const { return normaleButtons().size(); }
    std::string getSelectedBtnName() const;
    void addSelectedBtnNameToList(const Text& name);
    bool isBtnInSelectedListByName(const Text& name) const;
    void updateBtnState();
    void initTask();
    void invokeclick();
    // Forwards to doToolbarClick(), so a click started through either name takes the same path.
    void doClickAction() { doToolbarClick(); }
    void doToolbarClick();
    void menuUpdateUI(const std::shared_ptr<platform::MenuItem>& item) override;
    // Runs a script in the page with `sender` and `event` set.
    void runWrapped(const Text& script);

    // ---- menus and visibility
    std::shared_ptr<widgets::ZEMenu> createButtonMenu();
    void clickMoreButton(const ButtonRef& more);
    void menuItemClick(const std::shared_ptr<platform::MenuItem>& item);
    static bool findMenuWithXMLNode(const platform::XMLElement& node, const Text& label, const Text& data);
    double getCurBtnOffset(const ButtonRef& button) const;
    void makeButtonFullVisible(const ButtonRef& button);
    bool isFunctionButtonShow(const Text& name) const;
    // The flag is declared as hidden, the opposite sense of the method's name: true goes with
    // hiding. Check this at call sites.
    void makeFunctionButtonVisible(const Text& name, bool hidden);
    double functionButtonsDistence() const;
    bool isButtonNeedShow(const Text& name) const;
    // Whether the buttons exceed the view along the main axis by enough to scroll.
    bool canScroll() const;

    // ---- pointer, keys and scrolling
    void mouseDown(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    void mouseEntered(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void viewDidHide() override;
    void scrollWheel(const platform::Event& e) override;
    void keyDown(const platform::Event& e) override;
    // Key events go to the first responder, so keyDown depends on this being true.
    bool acceptsFirstResponder() const override { return true; }
    // Takes a point in window coordinates, as the click and key methods below do. Dragging uses
    // two other spaces: the session reports screen points and the reordering step wants view
    // points, so convert before passing a point across.
    ButtonRef pointOnLayer(platform::Point windowPoint) const;
    void doButtonClick(const ButtonRef& button, platform::Point windowPoint);
    void doKeyEvent(const ButtonRef& button, platform::Point windowPoint);
    void prevItem(const platform::Event& e);
    void nextItem(const platform::Event& e);
    void resetButtonState();
    void resetButtonCloseState();
    void recoverButtonMouseState();
    void resetToolbarButtonStateAndSetButtonState(const ButtonRef& button);
    bool btnIsFuncBtn(const ButtonRef& button) const;
    void clickAddButton();
    void clickLeftButton();
    void clickRightButton();

    // ---- saved state and switching
    void changeButton();
    bool switchToolbar(const std::shared_ptr<data::ZEDataSet>& dataSet, const Text& currentData);

    // ---- adding, deleting and dragging
    void doTryAddButton(const Text& label, const Text& data, bool selected);
    void deleteButton(const ButtonRef& button);
    void removeItem(const Text& data);
    void dragButtonWithEvent(const ButtonRef& button, const platform::Event& e);
    unsigned sourceOperationMaskForDraggingContext(platform::DraggingSession&,
                                                   platform::DraggingContext context) override;
    // Receives a screen point, which must be turned into the view's coordinates before it reaches
    // dragMovedToViewPoint. With the reordering step separate, it can run without a dragging
    // session.
    void draggingSessionMovedToPoint(platform::DraggingSession&, const platform::Point& screenPoint) override;
    // The reordering step, for a point in the view's coordinates.
    void dragMovedToViewPoint(platform::Point viewPoint);
    // Entering and updating both answer with a move, without looking at what the session carries
    // or where the pointer is, so the whole view accepts the drag.
    unsigned draggingEntered(platform::DraggingSession&) override { return platform::kDragOperationMove; }
    unsigned draggingUpdated(platform::DraggingSession&) override { return platform::kDragOperationMove; }
    bool prepareForDragOperation(platform::DraggingSession&) override { return true; }
    // Reports success without moving anything: the order changes in dragMovedToViewPoint while the
    // drag is under way, so the drop has nothing left to do.
    bool performDragOperation(platform::DraggingSession&) override { return true; }
    void draggingEnded(platform::DraggingSession&) override;

  private:
    ButtonRef makeButton();
    void applyCloseSide(controls::ZEUILayerForButton& button);
    void addBuiltButton(const ButtonRef& button);
    ButtonRef makeFunctionButton(const std::string& name, const std::string& images);
    // A shared pointer to this view can exist only once an owner holds it, so neither this nor
    // self() can be used in the constructor.
    std::shared_ptr<controls::ZELayerForButtonDelegate> selfDelegate();
    std::shared_ptr<ZEUINewToolBarView> self();
    void recordUserAction(const std::string& text);
    // The point in the view's layer (the view's own coordinates) of a window point.
    platform::Point viewPoint(platform::Point windowPoint) const;
    // A rectangle of a button in the view's coordinates.
    platform::Rect rectInView(const controls::ZEUILayerForButton& button) const;
    void recordMenuState();
    void saveEntry(const std::string& key);
    // Here true means with animation, while userLayout's flag means without it. The value has to
    // be inverted when it is passed from one to the other.
    void setLayerFrame(platform::Layer& layer, const platform::Rect& frame, bool animated);

    // Private so that writes from outside pass through setCurrentdata; inside the class, assigning
    // it directly skips that method.
    Text currentdata_;
    platform::Dictionary currentitem_;
    // Weak pointers here and below do not keep a layer alive: a new layer must be given to an
    // owner, such as its superlayer, before the local shared pointer goes, or it is destroyed at
    // once.
    std::weak_ptr<controls::ZEUILayerForRules> normalButtonParent_;
    std::weak_ptr<platform::Layer> functionButtonParent_, tipParent_, firstHoveTipLayer_, secondHoveTipLayer_;
    std::weak_ptr<platform::Layer> slidLayer_, lineslideLayer_;
    // A strong pointer, unlike the layer members around it: the object lives at least as long as
    // the view holds it here.
    std::shared_ptr<controls::ZELayerButtonDelegate> layerButtonDelegate_;
    std::weak_ptr<controls::ZEUILayerForButton> dragButton_;
    // Row of the data set behind each built button, so that reordering exchanges the right rows
    // even when hidden rows made no button.
    std::map<const controls::ZEUILayerForButton*, int64_t> buttonRows_;
    bool bInitialized_ = false;
    bool observing_ = false;
};

}  // namespace toolbars
