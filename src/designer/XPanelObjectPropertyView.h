// The inspector's page for a designed data panel and its cells: the panel's colours and border, then
// the cell rows (caption part on the left, value part on the right) for one chosen cell or for all
// cells at once through a template cell, the cells' border and alignment boxes, their size and three
// arrangements. The same page serves the panel, its scroll wrapper and any of its cells. Edits go
// straight into the live panel. Main thread only.
#pragma once

#include <memory>

#include "designer/ZEUIDesignObjectView.h"

namespace platform {
class ComboBox;
class Image;
}  // namespace platform

namespace xviews {
class XPanelDataCell;
class XPanelView;
}  // namespace xviews

namespace designer {

class XPanelObjectPropertyView : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)

    XPanelObjectPropertyView();

    void setClass(const platform::Class* viewClass, const platform::Class* propertyClass) override;
    void setObject(const Packet& packet) override;
    Row doSetProperty(const std::shared_ptr<platform::Object>& sender) override;
    void changeFont() override;

    // The panel of the designed object: a scroll wrapper's document, a cell's container, or the panel.
    std::shared_ptr<xviews::XPanelView> getXPanelView() const;
    // Fills the cell rows from the chosen cell, or from the template with "全部".
    void setObjectData();
    // Copies the template to every data cell of the panel (only with "全部"); the row says what.
    void setAllCell(const Row& row);
    void doChangeField(const std::shared_ptr<platform::Object>& sender);
    void doArrange(const std::shared_ptr<platform::Object>& sender);
    void arrangeOneColumn();
    void arrangeTowVertColumn();
    void arrangeHoriVertColumn();

    void drawRect(const platform::Rect& dirty) override;
    void mouseDown(const platform::Event& e) override;

    const Packet& setCellPacket() const { return setCellPacket_; }
    const std::shared_ptr<xviews::XPanelDataCell>& allCell() const { return allCell_; }
    const platform::Rect& rectLabelBorder() const { return rectLabelBorder_; }
    const platform::Rect& rectDataBorder() const { return rectDataBorder_; }
    const platform::Rect& rectAlignmentLabel() const { return rectAlignmentLabel_; }
    const platform::Rect& rectAlignmentData() const { return rectAlignmentData_; }

  private:
    // The cell the rows edit: the chosen one or the template.
    std::shared_ptr<xviews::XPanelDataCell> editedCell() const;
    // The panel's data-cell records in object order.
    std::vector<Packet> dataCellPackets(const xviews::XPanelView& panel) const;
    void computeAlignmentRects();
    void redrawPanel(xviews::XPanelView& panel);

    std::shared_ptr<xviews::XPanelDataCell> allCell_;
    Packet allCellPacket_;
    Packet setCellPacket_;
    std::shared_ptr<platform::ComboBox> buttonField_, buttonArrange_;
    platform::Rect rectLabelBorder_, rectDataBorder_, rectAlignmentLabel_, rectAlignmentData_;
    std::shared_ptr<platform::Image> imageAlignment_;
    bool imageLoaded_ = false;
    bool built_ = false;
};

}  // namespace designer
