#pragma once

#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

namespace platform {

// A pop-up combo box that is not editable: it shows the selected item and, on a click, a menu of its
// items; choosing one selects it and sends the action. Subclasses may draw their own frame and arrow.
class ComboBox : public Control {
    HX_OBJECT(Control)

    explicit ComboBox(const Rect& frame = {});

    void addItemWithObjectValue(const std::string& item);
    void addItemsWithObjectValues(const std::vector<std::string>& items);
    void removeAllItems();
    const std::vector<std::string>& objectValues() const { return items_; }
    long numberOfItems() const { return static_cast<long>(items_.size()); }
    // -1 when nothing is selected.
    long indexOfSelectedItem() const { return selected_; }
    // An index out of range selects nothing.
    void selectItemAtIndex(long index);
    std::string stringValue() const;

    double itemHeight() const { return itemHeight_; }
    void setItemHeight(double h) { itemHeight_ = h; }
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c);

    void drawRect(const Rect& dirty) override;
    void mouseDown(const Event& e) override;
    bool acceptsFirstMouse(const Event*) override { return true; }

  protected:
    // The frame and the platform's arrow box at the right end; subclasses paint over it.
    virtual void drawWithFrame(const Rect& frame);
    static constexpr double kArrowWidth = 17;

  private:
    std::vector<std::string> items_;
    long selected_ = -1;
    double itemHeight_ = 20;
    Font font_ = Font::systemFont(12);
    Color textColor_ = Color::blackColor();
};

}  // namespace platform
