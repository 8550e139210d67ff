#pragma once

#include <string>
#include <vector>

#include "platform/ui/ComboBox.h"

namespace platform {

// A pop-up button: a framed box showing the selected item with a chevron; a click (or Space) pops the
// item menu, Up and Down select the neighbouring item. Each choice selects the item and sends the action.
class PopUpButton : public ComboBox {
    HX_OBJECT(ComboBox)

    explicit PopUpButton(const Rect& frame = {});

    void addItemWithTitle(const std::string& title) { addItemWithObjectValue(title); }
    void addItemsWithTitles(const std::vector<std::string>& titles) { addItemsWithObjectValues(titles); }
    const std::vector<std::string>& itemTitles() const { return objectValues(); }
    // Empty when nothing is selected.
    std::string titleOfSelectedItem() const { return stringValue(); }
    // -1 when no item has the title.
    long indexOfItemWithTitle(const std::string& title) const;
    void selectItemWithTitle(const std::string& title);
    // Selects the item of that title, adding it first when there is none.
    void setTitle(const std::string& title);

    bool acceptsFirstResponder() const override { return isEnabled(); }
    void keyDown(const Event& e) override;

  protected:
    void drawWithFrame(const Rect& frame) override;
};

}  // namespace platform
