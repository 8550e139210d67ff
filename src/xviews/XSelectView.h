// Two data lists side by side for choosing and ordering items: the available items on the left (a
// SHOW HIERARCHY query) and the chosen ones on the right (a local table). Buttons move items across
// and reorder the chosen ones; a double click or Enter in a list moves its items to the other side.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "xbase/XView.h"

namespace platform {
class Button;
}

namespace xviews {

class XListView;

class XSelectView : public xbase::XView {
    HX_OBJECT(xbase::XView)

    static constexpr const char* kSourceSQL =
        "SHOW HIERARCHY szShowName FROM [md-sh2].quote expand ([md-sh2].quote/day, [md-sh2].quote/minute), "
        "rd.SE LANG 'zh-cn'";

    XSelectView();

    void initSql() override;
    void setSourceSDB(const std::string& text);
    void setStringSQL(const std::string& text);
    void querySQL() override;
    void destroy() override;
    void setSelectedListDataPacket(const std::shared_ptr<connection::ZHFCTableBasePacket>& table);
    std::shared_ptr<connection::ZHFCTableBasePacket> getSelectedListDataPacket();

    void doSelect();
    void doSelectAll();
    void doDelete();
    void doDeleteAll();
    void doAdjustOrder(const platform::Object* sender);

    void setFrame(const platform::Rect& frame) override;
    void viewDidMoveToSuperview() override;
    void drawRect(const platform::Rect& dirtyRect) override;
    bool acceptsFirstResponder() const override { return true; }

    XListView* sourceList() const { return xListSource_.get(); }
    XListView* selectedList() const { return xListSelected_.get(); }
    platform::Button* button(const std::string& title) const;

  private:
    void ensureParts();
    std::shared_ptr<XListView> xListSource_, xListSelected_;
    std::shared_ptr<platform::Button> btnSelect_, btnSelectAll_, btnDelete_, btnDeleteAll_, btnTop_, btnUp_,
        btnDown_, btnBottom_;
};

}  // namespace xviews
