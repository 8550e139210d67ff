// The self-drawn toolbar entry (a flat background for hover and selection, an image-and-label cell,
// a border and a close box) and the horizontal strip of such entries that hides what does not fit,
// scrolls by a first visible index, stretches the visible entries to its width and selects by data.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "controls/ZEUIButtonCell.h"
#include "widgets/ZEUIView.h"

namespace toolbars {

class ZEToolBarItem;
class ZEUIToolBarView;

// A press arms the entry and the release acts on it. The toolbar, the item and the target are held
// weakly, so the entry keeps none of them alive.
class ZEUIToolBarItemView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    ZEUIToolBarItemView();

    platform::Color bkDefColor = platform::Color::fromRGB255(236, 236, 236);
    platform::Color bkHoverColor = platform::Color::fromRGB255(246, 246, 246);
    platform::Color bkSelectedColor = platform::Color::fromRGB255(80, 128, 216);
    // Chosen again on each drawRect from the three colours above, so a value set from outside
    // lasts until the next drawing.
    platform::Color bkColor = bkDefColor;
    platform::Color bdDefColor = platform::Color::fromRGB255(173, 173, 173);
    // Overwritten by drawRect with the toolbar's border colour, if it has one, and used for the
    // close box as well.
    platform::Color bdColor = bdDefColor;
    bool isMouseHover = false;
    platform::Point curPoint;
    bool isPushed = false;
    // True until the first click or close has read the scripts and the target from the item; later
    // changes to the item are not noticed after that.
    bool needLoadItemData = true;
    Text actionScript, closeScript;
    // Given in the entry's own coordinates and moved by layoutClose whenever the frame changes.
    platform::Rect rectClose{0, 0, 11, 11};
    // Set while the pointer is inside an entry with showClose; hoverClose narrows this to the box
    // itself.
    bool needDrawClose = false;
    bool hoverClose = false;
    bool showClose = false;
    // Negative means that the width is measured; 0 and above are taken as points.
    int64_t fixedWidth = -1;
    // Types 0 and 2 hold no selection, type 1 flips on each press, and type 3 is selected from
    // outside through setIsSelected.
    int64_t itemType = 3;
    std::weak_ptr<ZEUIToolBarView> toolbar;
    std::weak_ptr<ZEToolBarItem> item;

    const std::shared_ptr<controls::ZEUIButtonCell>& itemCell() const { return cell_; }
    bool isSelected() const { return selected_; }
    void setIsSelected(bool on);
    uint64_t displayType() const { return displayType_; }
    void setDisplayType(uint64_t type);
    const Text& imageName() const { return imageName_; }
    void setImageName(const Text& name);
    const Text& labelText() const { return labelText_; }
    void setLabelText(const Text& text);
    void setFrame(const platform::Rect& frame) override;
    void addTarget(const std::shared_ptr<platform::View>& target, const std::string& action);
    std::shared_ptr<platform::View> target() const { return target_.lock(); }
    const std::string& action() const { return action_; }

    platform::Size getSize();
    platform::Size getAutoFitSize();
    void layoutClose();
    void layoutChilds();
    void drawRect(const platform::Rect& dirtyRect) override;
    void drawDeleteButtonInRect(const platform::Rect& r, bool highlight);
    void mouseEntered(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void setCloseHoverdWithPoint(platform::Point windowPoint);
    void doAction(const platform::Event& e);
    void loadItemData();
    void testTargetAction();
    void testAction(const std::shared_ptr<platform::Object>& sender);

  private:
    std::shared_ptr<controls::ZEUIButtonCell> cell_ = std::make_shared<controls::ZEUIButtonCell>();
    bool selected_ = false;
    uint64_t displayType_ = 0;
    Text imageName_, labelText_;
    std::weak_ptr<platform::View> target_;
    std::string action_;
};

// The subviews themselves are the entries, in display order, so an index here is a subview index.
// Visible entries form one unbroken run that starts at firstVisibleIndex_.
class ZEUIToolBarItemsView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    bool allowsMultipleSelection = false;
    bool isItemWidthAutoSize() const { return autoSize_; }
    void setIsItemWidthAutoSize(bool on);
    int64_t itemWidth() const { return itemWidth_; }
    void setItemWidth(int64_t width);
    // Gap in points between neighbours. It is taken out of the room shared by the visible entries,
    // not out of the test of what fits.
    int64_t itemSpace = 0;
    int64_t firstVisibleIndex() const { return firstVisibleIndex_; }
    void setFirstVisibleIndex(int64_t index);
    const Text& currentData() const { return currentData_; }
    void setCurrentData(const Text& data);

    void flashLayout() override;
    void showItem(int64_t index);
    std::shared_ptr<ZEUIToolBarItemView> findButtonWithData(const Text& data) const;
    std::shared_ptr<ZEUIToolBarItemView> findButtonWithText(const Text& text) const;
    int64_t calcAllSize();

  private:
    std::shared_ptr<ZEUIToolBarItemView> itemAt(size_t i) const;
    bool autoSize_ = true;
    // With auto sizing off, 0 divides the strip equally and turns scrolling off.
    int64_t itemWidth_ = 0;
    // May be lowered by flashLayout when there is room for earlier entries.
    int64_t firstVisibleIndex_ = 0;
    // Keeps the last requested data even if no entry carries it.
    Text currentData_;
};

}  // namespace toolbars
