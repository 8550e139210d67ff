// The page's drop-down selector (alias "combobox"): a 20-point text line with a drawn button; a click or
// Up/Down opens the list widget placed inside it in a floating panel. A pick becomes the text; in
// check-list mode the ticked values are joined with a separator when the panel closes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "list/ListDelegates.h"
#include "platform/graphics/Color.h"
#include "platform/ui/TextField.h"
#include "widgets/ZEUIView.h"

namespace platform {
class Layer;
}

namespace controls {

class ZEUIComboBox;
class ZEUIComboBoxDropList;

// The text line: a click on it opens the list, even when it is editable.
class NSZEUIComboBoxTextField : public platform::TextField {
    HX_OBJECT(platform::TextField)
    ZEUIComboBox* comboDelegate = nullptr;
    void mouseDown(const platform::Event& e) override;
};

class ZEUIComboBox : public widgets::ZEUIView, public list::ZEUIListViewDelegate {
    HX_OBJECT(widgets::ZEUIView)
    using Text = std::optional<std::string>;
    using OptColor = std::optional<platform::Color>;

    static constexpr double kLineHeight = 20;

    ZEUIComboBox();
    ~ZEUIComboBox() override;

    NSZEUIComboBoxTextField* edit() const { return edit_.get(); }
    ZEUIComboBoxDropList* dropList() const { return dropList_.get(); }
    double widthOfRightButton = 15.0;
    int64_t dropListMaxHeight = 500, dropListEmptyHeight = 50;
    std::string contentSeparater = ",";

    std::shared_ptr<list::ZEUIComboBoxDelegate> comboboxDelegate() const { return comboboxDelegate_.lock(); }
    void setComboboxDelegate(const std::shared_ptr<list::ZEUIComboBoxDelegate>& d) { comboboxDelegate_ = d; }
    bool editable = false;
    const Text& editContent() const { return editContent_; }
    void setEditContent(Text text);
    Text constructEditContentScript, parseEditContentScript, excuteScript;
    bool hiddenOnClick = true;
    OptColor dropdownstartingcolor, dropdownendingcolor, dropdownlabelcolor;
    OptColor slideHoverColor, slideHoverColorDisappear, disableTextColor;
    OptColor disableDropdownstartingcolor, disableDropdownendingcolor, disableDropdownlabelcolor;
    std::string status = "enable";
    bool enableDropListStyle = false, dropDownButtonRound = false, dropDownButtonTriangle = true;
    int64_t dropListHeight = 0;

    bool isEnabledForInput() const { return status == "enable"; }
    bool isDisabledLook() const { return status == "disable"; }

    void onInitialize() override;
    void viewDidSetFrameStyle() override;
    void viewDidUnhide() override;
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const platform::Event& e) override;
    void keyDown(const platform::Event& e) override;
    void mouseEntered(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void drawRect(const platform::Rect& dirtyRect) override;

    // The text line was clicked.
    void comboMouseDown();
    void onButtonClick();
    // The first direct child that is a list widget.
    std::shared_ptr<list::ZEUIListView> findListView() const;
    double calcDropListHeight() const;
    // The panel's frame in screen coordinates (flipped: y grows downwards).
    platform::Rect calcPopupPosition();
    void setSelectInfo();
    void doSetEditContentScript();
    // The separator split of a check-list text: empty parts dropped, each part trimmed.
    static std::vector<std::string> splitCheckText(const std::string& text, const std::string& separator);

    bool respondsTo(Method m) const override { return m == kDidClickCell || m == kDidKeyDown; }
    void clickCell(list::ZEUIListView&, cells::ZEBaseCell& cell, int64_t row,
                   const platform::Point& p) override;
    bool keyDown(list::ZEUIListView&, uint16_t keyCode) override;

  protected:
    void propertyDidChange(std::string_view key) override;

  private:
    void addEditField();
    void styleEdit();
    void createDropList();
    void closeAfterPick();
    void selectRowWithValue(list::ZEUIListView& list, const std::string& value);
    std::shared_ptr<list::ZEUIListView> realList() const { return realDropList_.lock(); }

    std::shared_ptr<NSZEUIComboBoxTextField> edit_;
    std::shared_ptr<ZEUIComboBoxDropList> dropList_;
    std::weak_ptr<list::ZEUIListView> realDropList_;
    std::shared_ptr<platform::Layer> slideLayer_;
    std::weak_ptr<list::ZEUIComboBoxDelegate> comboboxDelegate_;
    Text editContent_;
};

}  // namespace controls
