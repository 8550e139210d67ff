// The designer's "Table View" object: a scroll view (both scrollers) holding the sample table, set up
// with three columns, 20-point rows and the designer's own cells, header cells and row views, so a
// designed panel shows what a standard table looks like. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "controls/ZEUITableView.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Cell.h"
#include "platform/ui/ScrollView.h"

namespace designer {

// The table's data cell: its text on a green fill, or a line of hyphens when the text is empty.
class ZEUIWorkToolBoxCell : public platform::Cell {
    HX_OBJECT(platform::Cell)

    ZEUIWorkToolBoxCell();
    const std::string& txt() const { return txt_; }
    void setTxt(const std::string& text) { txt_ = text; }
    void drawInteriorWithFrame(const platform::Rect& frame, platform::View& controlView) override;

  private:
    std::string txt_;
};

// A column header: the title centred.
class ZEUIWorkToolBoxFieldCell : public platform::TableHeaderCell {
    HX_OBJECT(platform::TableHeaderCell)

    using platform::TableHeaderCell::TableHeaderCell;
    void drawInteriorWithFrame(const platform::Rect& frame, platform::View& controlView) override;
};

// The view of one table position: a group row is tinted with a frame and its text starts at the left;
// other rows keep 30 points for an icon before the text.
class ZEUIWorkToolBoxCellView : public platform::View {
    HX_OBJECT(platform::View)

    bool isGroupRow() const { return isGroupRow_; }
    void setIsGroupRow(bool on) { isGroupRow_ = on; }
    const std::string& text() const { return text_; }
    void setText(const std::string& t) { text_ = t; }
    const std::shared_ptr<platform::Image>& image() const { return image_; }
    void setImage(const std::shared_ptr<platform::Image>& image) { image_ = image; }
    void drawRect(const platform::Rect& dirty) override;

  private:
    bool isGroupRow_ = false;
    std::string text_;
    std::shared_ptr<platform::Image> image_;
};

class ZEUIWorkToolBox : public platform::ScrollView {
    HX_OBJECT(platform::ScrollView)

    ZEUIWorkToolBox();
    const std::shared_ptr<controls::ZEUITableView>& view() const { return view_; }
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;

  private:
    std::shared_ptr<controls::ZEUITableView> view_;
};

}  // namespace designer
