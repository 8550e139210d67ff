// The property grid's control: shows one page of the grid model, keeps the selected, hovered and
// pressed cells, moves the selection by keys and opens the editor that fits the selected cell (text,
// security search, colour and line wells, date picker, font panel, choice menu), writing the result
// back into the caller's variable and telling the caller. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/XProperty.h"
#include "list/ListDelegates.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace platform {
class Menu;
class MenuItem;
}  // namespace platform

namespace xbase {
class ZEUIColorWell;
class ZEUILineStyleWell;
class ZEUILineWidthWell;
class XDateTimePicker;
}  // namespace xbase

namespace controls {

class ZEUIEdit;

class XPropertyView : public platform::View, public list::ZEUIEditDelegate {
    HX_OBJECT(platform::View)
  public:
    using Changed = std::function<void(XProperty_Line&, XProperty_Cell&)>;

    XPropertyView();
    // Makes the editors and wells (hidden subviews); called by create.
    void build();
    static std::shared_ptr<XPropertyView> create();

    std::shared_ptr<XProperty_Page> createPageWithId(const std::string& id) const;
    void setPage(const std::shared_ptr<XProperty_Page>& page) { propertyPage = page; }
    bool removePage();
    bool removeGroup(const XProperty_Group* group);
    bool removeLine(const XProperty_Line* line);
    void setFontSize(double size);
    platform::Rect calcRect(const platform::Rect& rect);
    void setDocumentViewRect();
    // The callback runs while the target lives (held strongly, as the caller's dialog owns both).
    void setPropertyChangedAction(Changed changed, const std::shared_ptr<void>& target);
    std::shared_ptr<XProperty_Line> getLineAtPoint(const platform::Point& point, int* column) const;

    void goFirstLine();
    void goEndLine();
    void goNextLine();
    void goUpLine();
    void goLeft();
    void goRight();
    void goNextPage() {}
    void goPrevPage() {}

    // Acts on the selected cell; a typed digit opens the text editor holding only it.
    void doActionByString(const std::optional<std::string>& text);
    void popupCombo(const std::shared_ptr<XProperty_Cell>& cell);
    void doComboSelect(const platform::MenuItem& item);
    void doEditText();
    void doSetColor();
    void doSetLineStyle();
    void doSetLineWidth();
    void doSelectFont(const std::shared_ptr<XProperty_Cell>& cell);
    void changeFont(const platform::Font& font);
    void popoverDatePicker(const std::shared_ptr<XProperty_Cell>& cell);
    void doDateTimeChange() { setNeedsDisplay(true); }

    // Editor delegate.
    void editDidEndEditing(platform::Object& edit) override;
    void editHideSpirit(platform::Object& edit) override;
    void editKeyDown(platform::Object& edit, int64_t keyCode) override;

    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(const platform::Event*) override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void drawRect(const platform::Rect& dirty) override;
    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void mouseMoved(const platform::Event& event) override;
    void mouseDragged(const platform::Event& event) override;
    void keyDown(const platform::Event& event) override;
    void resetCursorRects() override;
    std::shared_ptr<XProperty_Line> isAdjustMultiLineHeight(const platform::Point& point);

    // The menu a choice cell pops up (kept for tests and scripts that choose an item).
    std::shared_ptr<platform::Menu> comboMenu() const { return comboMenu_; }
    // Shows menus; tests replace it to choose without a nested menu loop.
    std::function<void(const std::shared_ptr<platform::Menu>&, const platform::Point&)> popUpMenu;

    std::shared_ptr<XProperty_Page> propertyPage;
    platform::Rect rectPage;
    std::shared_ptr<XProperty_Line> selectedLine;
    int64_t selectedColumn = 0;
    std::shared_ptr<XProperty_Cell> mouseOnCell, mouseDownCell;
    std::shared_ptr<XProperty_Line> adjustedMutiLine;
    platform::Point ptDown;
    std::shared_ptr<XProperty_Line> selectedFontLine;
    std::shared_ptr<XProperty_Cell> selectFontCell;
    std::shared_ptr<ZEUIEdit> editText, editSpirit;
    std::shared_ptr<xbase::ZEUIColorWell> colorWell;
    std::shared_ptr<xbase::ZEUILineStyleWell> lineStyleWell;
    std::shared_ptr<xbase::ZEUILineWidthWell> lineWidthWell;
    std::shared_ptr<xbase::XDateTimePicker> datePicker;
    double pointFontSize = 12;

  private:
    platform::TextAttributes gridAttributes() const;
    std::shared_ptr<XProperty_Cell> selectedCell() const;
    platform::Rect selectedCellRect() const;
    void changed(XProperty_Line& line, XProperty_Cell& cell);
    void focusOn();
    void scrollSelectionToVisible();
    void placeWell(platform::View& well, const platform::Rect& cell);

    Changed doChanged_;
    std::shared_ptr<void> targetChanged_;
    std::shared_ptr<platform::Menu> comboMenu_;
};

class XPropertyScrollView : public platform::ScrollView {
    HX_OBJECT(platform::ScrollView)
  public:
    static std::shared_ptr<XPropertyScrollView> create();

    std::shared_ptr<XProperty_Page> createPageWithId(const std::string& id);
    void setPropertyChangedAction(XPropertyView::Changed changed, const std::shared_ptr<void>& target);
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    bool removePage() { return xPropertyView_->removePage(); }
    const std::shared_ptr<XPropertyView>& xPropertyView() const { return xPropertyView_; }

  protected:
    // Makes the grid and makes it the document view; subclasses made with make_shared call it once.
    void buildPropertyView();

  private:
    std::shared_ptr<XPropertyView> xPropertyView_;
};

}  // namespace controls
