// The key/value x-action table of a property page: one row per key/value x-action of a query-bound
// view (its receive or its send list), three columns "项目", "命令", "数据" edited in place, a delete
// icon per row and an add icon below the last. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {
class TextField;
}

namespace xbase {
class XActionPacket;
class XSQLDataDelegate;
}  // namespace xbase

namespace designer {

class ZEUIDesignedObjectSDBActionView : public platform::View {
    HX_OBJECT(platform::View)

    explicit ZEUIDesignedObjectSDBActionView(const platform::Rect& frame = {});

    void setXActions(const std::shared_ptr<xbase::XSQLDataDelegate>& view, bool receive);
    // The host's callback, sent with the table after an add or a delete.
    void setChangedSelector(std::string selector, const std::shared_ptr<platform::Object>& target);
    // Frame := (x, y, width of the rectangle, the table's height); with reflash the host is called.
    void setViewFrameInRect(const platform::Rect& r, bool reflash);
    int64_t getSDBXActionCount();
    double calcViewHight();

    platform::Rect getItemRectAtIndex(int64_t n) const { return {0, 28 + n * kHeight, 120, kHeight}; }
    platform::Rect getNameRectAtIndex(int64_t n) const { return {120, 28 + n * kHeight, 120, kHeight}; }
    platform::Rect getValueRectAtIndex(int64_t n) const {
        return {240, 28 + n * kHeight, bounds().width() - 240, kHeight};
    }
    platform::Rect getIconRectAtIndex(int64_t n) const {
        return {2, 28 + n * kHeight + 2, kHeight - 4, kHeight - 4};
    }

    std::shared_ptr<xbase::XActionPacket> getSDBXActionAtIndex(int64_t n) const;
    bool deleteSDBXActionAtIndex(int64_t n);
    void setParameterProperty();

    void setFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& dirty) override;
    void mouseMoved(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(const platform::Event*) override { return true; }
    // The edit field's action: stores its text and moves on to the next column.
    void doEditParameter();

    // State the drawing and tests read.
    const std::shared_ptr<platform::TextField>& editParameter() const { return editParameter_; }
    int64_t indexMouseOn() const { return indexMouseOn_; }
    int64_t columnMouseOn() const { return columnMouseOn_; }
    int64_t indexEditing() const { return indexEditing_; }
    int64_t columnEditing() const { return columnEditing_; }
    // Pointer tracking from a point of the table; true when the cell under it changed.
    bool trackPoint(const platform::Point& p);
    void clickAt(const platform::Point& p);

    static constexpr double kHeight = 22;

  private:
    const std::vector<std::shared_ptr<xbase::XActionPacket>>* list() const;
    void editCell(const platform::Rect& r, const std::string& text);

    bool isReceiveAction_ = true;
    std::shared_ptr<xbase::XSQLDataDelegate> xDelegate_;
    int64_t indexMouseOn_ = -1;
    int64_t indexEditing_ = -1;
    int64_t columnMouseOn_ = -1;
    int64_t columnEditing_ = 0;
    std::shared_ptr<platform::TextField> editParameter_;
    std::weak_ptr<platform::Object> targetView_;
    std::string parameterChanged_;
    int64_t sdbXActionCount_ = 0;
};

}  // namespace designer
