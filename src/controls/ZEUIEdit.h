// The page's single-line edit (alias "edit") in four kinds: plain, password, a numeric stepper with a
// drawn up/down strip, and a code search that drops a list of matching securities under the field.
// Hosts (a list's cell editor, dialogs) observe it through the list's edit observer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "list/ListDelegates.h"
#include "platform/graphics/Color.h"
#include "platform/ui/SecureTextField.h"
#include "platform/ui/TextField.h"
#include "widgets/ZEUIView.h"

namespace list {
class ZEUIKeyboardSpiritList;
}

namespace controls {

class ZEUIComboBoxDropList;
class ZEUIEdit;

// The plain and the secure inner field; each knows the edit that owns it.
class ZENSEdit : public platform::TextField {
    HX_OBJECT(platform::TextField)
    std::weak_ptr<ZEUIEdit> editDelegate;
};

class ZESecureEdit : public platform::SecureTextField {
    HX_OBJECT(platform::SecureTextField)
    std::weak_ptr<ZEUIEdit> editDelegate;
};

// How a stepper shows its number: rounded up (away from zero) to a multiple of the step, with exactly
// `digits` fraction digits and no grouping.
struct ZEStepperFormat {
    double step = 1;
    uint16_t digits = 0;
    std::string format(double value) const;
};

class ZEUIEdit : public widgets::ZEUIView, public platform::TextDelegate, public list::ZEUIListViewDelegate {
    HX_OBJECT(widgets::ZEUIView)
    using Text = std::optional<std::string>;
    using OptColor = std::optional<platform::Color>;

    ZEUIEdit();
    ~ZEUIEdit() override;

    // The inner field (none before initialisation).
    platform::TextField* edit() const { return edit_.get(); }
    ZEUIComboBoxDropList* floatSpirit() const { return floatSpirit_.get(); }
    list::ZEUIKeyboardSpiritList* spiritList() const { return spiritList_.get(); }
    bool shouldHideDropList = true;
    int64_t stepperDown = -1;

    bool editable = false, selectable = true, valueWraps = false, editNoFocus = false;
    uint16_t valueType = 0;
    // Reads the shown text back.
    Text editContent();
    void setEditContent(Text text);
    // None: the edit itself, which forwards nothing.
    std::shared_ptr<list::ZEUIEditDelegate> editDelegate() const { return editDelegate_.lock(); }
    void setEditDelegate(const std::shared_ptr<list::ZEUIEditDelegate>& d) { editDelegate_ = d; }
    std::string type = "normal";
    Text excuteAfterEnter;
    int64_t spiritHeight = 40, spiritWidth = -1;
    Text editedscript;
    double maxValue = 10000000000000.0, minValue = -0.00000000001, stepValue = 1.0;
    Text sql, placeholderString;
    uint64_t bezelStyle = 0;
    int64_t maxAllowCharacterNumber = -1;
    OptColor stepperLineColor, stepperHighLightLineColor, stepperHighLightBackGroundColor;
    Text dataExtras;
    int64_t textalign = 0;
    void focusTextField();

    bool isStepper() const { return type == "stepper"; }
    bool isSpirit() const { return type == "spirit"; }
    ZEStepperFormat stepperFormat() const { return {stepValue, valueType}; }

    void onInitialize() override;
    void viewDidSetFrameStyle() override;
    void viewDidUnhide() override;
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;

    void stepperChange(bool up);
    void showSpirit(bool show);
    void calcPopupPosition();
    Text findListSelectCode();
    // The code search's list was given this text (the list drops every "select ").
    void searchTyped(const std::string& text);

    // Inner field.
    void textDidChange(platform::TextEditingView&) override;
    bool textShouldEndEditing(platform::TextEditingView&) override;
    void textDidEndEditing(platform::TextEditingView&, platform::TextMovement) override;
    bool doCommandBySelector(platform::TextEditingView&, const std::string& selector) override;

    // Code-search list.
    bool respondsTo(Method m) const override { return m == kDidClickCell || m == kDidKeyDown; }
    void clickCell(list::ZEUIListView&, cells::ZEBaseCell& cell, int64_t row,
                   const platform::Point&) override;
    bool keyDown(list::ZEUIListView&, uint16_t keyCode) override;

    void mouseDown(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void keyUp(const platform::Event& e) override;
    void drawRect(const platform::Rect& dirtyRect) override;

  protected:
    void propertyDidChange(std::string_view key) override;

  private:
    void addEditField();
    void addSpirit();
    void layoutField();
    void styleField();
    void pickRow(int64_t row);
    platform::Font fieldFont() const;

    std::shared_ptr<platform::TextField> edit_;
    std::shared_ptr<ZEUIComboBoxDropList> floatSpirit_;
    std::shared_ptr<list::ZEUIKeyboardSpiritList> spiritList_;
    std::weak_ptr<list::ZEUIEditDelegate> editDelegate_;
    Text editContent_;
};

}  // namespace controls
