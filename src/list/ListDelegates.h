// The observer interfaces around a list: what its header reports to it, what the edit and combo box
// controls (built in a higher area) report to their owner, and the list's own optional delegate.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace cells {
class ZEBaseCell;
}
namespace xbase {
class XScroller;
}

namespace list {

class ZEColumn;
class ZEUIListView;

class ZEUIListHeaderViewDelegate {
  public:
    virtual ~ZEUIListHeaderViewDelegate() = default;
    virtual void clickHeaderColumn(const std::shared_ptr<ZEColumn>& column, const platform::Point& p) = 0;
    virtual void contextMenuHeaderColumn(const std::shared_ptr<ZEColumn>& column,
                                         const platform::Point& p) = 0;
    virtual void clickExpandHeaderColumn(const std::shared_ptr<ZEColumn>& column, uint8_t oldExpandState) = 0;
};

// What an edit control tells its delegate. The edit is the widget itself (the controls area knows
// its class; the list reaches it only through the widget base and these calls).
class ZEUIEditDelegate {
  public:
    virtual ~ZEUIEditDelegate() = default;
    virtual void editDidEndEditing(platform::Object& edit) = 0;
    virtual void editHideSpirit(platform::Object& edit) = 0;
    virtual void editKeyDown(platform::Object& edit, int64_t keyCode) = 0;
};

class ZEUIComboBoxDelegate {
  public:
    virtual ~ZEUIComboBoxDelegate() = default;
    virtual void comboboxShowList(platform::Object& combobox) = 0;
    virtual void comboboxHideList(platform::Object& combobox) = 0;
};

// Every method is optional: a delegate answers the ones it implements (respondsTo) and the list asks
// once, when the delegate is set.
class ZEUIListViewDelegate {
  public:
    enum Method : uint16_t {
        kDidShouldSelectRow = 1 << 0,
        kDidShouldDoubleRow = 1 << 1,
        kDidRequestDataFromRowToRow = 1 << 2,
        kDidResponseData = 1 << 3,
        kDidClickCell = 1 << 4,
        kDidMoveToRow = 1 << 5,
        kDidContextMenuAtCursorRow = 1 << 6,
        kDidKeyDown = 1 << 7,
        kDidClickHeaderColumn = 1 << 8,
        kDidContextMenuHeaderColumn = 1 << 9,
        kDidScroll = 1 << 10,
        kDidScrollToBegin = 1 << 11,
        kDidScrollToEnd = 1 << 12,
    };
    virtual ~ZEUIListViewDelegate() = default;
    virtual bool respondsTo(Method m) const = 0;
    virtual bool shouldSelectRow(ZEUIListView&, bool* handled, int64_t row, const platform::Point&) {
        (void)handled, (void)row;
        return true;
    }
    virtual bool shouldDoubleRow(ZEUIListView&, bool* handled, int64_t row, const platform::Point&) {
        (void)handled, (void)row;
        return true;
    }
    virtual void requestDataFromRow(ZEUIListView&, int64_t from, int64_t to) { (void)from, (void)to; }
    virtual void responseDataRowsChanged(ZEUIListView&, bool changed, uint8_t state) {
        (void)changed, (void)state;
    }
    virtual void clickCell(ZEUIListView&, cells::ZEBaseCell&, int64_t row, const platform::Point&) {
        (void)row;
    }
    virtual void moveToRow(ZEUIListView&, int64_t row) { (void)row; }
    virtual void contextMenuAtCursorRow(ZEUIListView&, int64_t row, ZEColumn*, const platform::Point&) {
        (void)row;
    }
    virtual bool keyDown(ZEUIListView&, uint16_t keyCode) {
        (void)keyCode;
        return false;
    }
    virtual void clickHeaderColumn(ZEUIListView&, ZEColumn&, const platform::Point&) {}
    virtual void contextMenuHeaderColumn(ZEUIListView&, ZEColumn&, const platform::Point&) {}
    virtual void withScrollerBar(ZEUIListView&, xbase::XScroller&) {}
    virtual void scrollVerticalToBegin(ZEUIListView&, bool) {}
    virtual void scrollVerticalToEnd(ZEUIListView&, bool) {}
};

}  // namespace list
