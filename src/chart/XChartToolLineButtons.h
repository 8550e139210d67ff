// The chart's floating drawing-tool box: a strip of drawn buttons inside the chart view (close, the
// move-chart switch, one menu button per tool group, show/hide-all, delete-all, and for the active tool
// line its name, colour, style and width wells, lock, properties and delete). The buttons are plain
// objects laid out in the chart view's coordinates, drawn in its drawing pass and fed its mouse
// points. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace platform {
class Menu;
class ScrollView;
class View;
class Popover;
}  // namespace platform

namespace xbase {
class ZEUIColorWell;
class ZEUILineStyleWell;
class ZEUILineWidthWell;
}  // namespace xbase

namespace chart {

class XChartView;
class XChartToolLine;
class XChartToolLinesList;

class XChartToolLineButton : public platform::Object {
    HX_OBJECT(platform::Object)
  public:
    enum Type : int64_t {
        kSeparator = 0,
        kClose = 1,
        kText = 10,
        kGroupFirst = 11,
        kGroupLast = 20,
        kShowHideAll = 30,
        kDelete = 31,
        kLock = 32,
        kColor = 40,
        kLineStyle = 41,
        kLineWidth = 42,
        kProperty = 43,
        kName = 50,
        kMoveChart = 60,
    };
    enum Flags : int64_t { kDropDown = 0x1, kDivider = 0x2 };
    // Hit-test operations.
    enum Operate : int64_t { kMove = 0, kDown = 1, kUp = 2 };
    // The size of the tool-line list's popover.
    static constexpr double kListWidth = 286, kListHeight = 230;

    XChartToolLineButton() = default;
    XChartToolLineButton(int64_t type, int64_t flags, std::string title, const std::shared_ptr<XChartView>& view);

    // 1 when the hover state changed or the release acted, else 0. Frames hold their edges.
    int64_t hittest(platform::Point p, int64_t operate);
    void draw();
    // What the name button shows: the active line's kind name (" * " after it when changed), else the
    // chart's line count, else that there is none.
    std::string nameText() const;
    // Mouse off, wells hidden.
    void reset();
    // Hiding also resets.
    void setHidden(bool hidden);
    bool isHidden() const { return hidden_; }
    void setAction(std::string action, const std::shared_ptr<platform::Object>& target);
    void setForeground(int64_t fg, int64_t bg, int64_t border) {
        foreground = fg;
        background = bg;
        borderColor = border;
    }
    // From the wells: the well's value (a width rounded down) into dataInteger, then the action.
    void doColorChanged(const std::shared_ptr<platform::Object>& well);
    void doLineStyleChanged(const std::shared_ptr<platform::Object>& well);
    void doLineWidthChanged(const std::shared_ptr<platform::Object>& well);
    // The tool-line list in the shared popover, pointing at the rectangle of the view.
    void popoverToolLinesListView(const platform::Rect& rect, platform::Size size, int64_t edge,
                                  const std::shared_ptr<platform::View>& view);
    static void closeToolLinesListPopoverView();
    // The shared popover of the tool-line lists (null before the first opening).
    static std::shared_ptr<platform::Popover> toolLinesPopover();
    void destroy();

    int64_t type = 0, flags = 0, status = 0;
    std::string title;
    int64_t dataInteger = 0;
    double dataDouble = 0;
    platform::Rect frame;
    int64_t mouseOn = 0;
    int64_t foreground = 0xFF000000, background = 0xFFFFFFFF, borderColor = 0xFF888888;
    std::shared_ptr<xbase::ZEUIColorWell> colorWell;
    std::shared_ptr<xbase::ZEUILineStyleWell> lineStyleWell;
    std::shared_ptr<xbase::ZEUILineWidthWell> lineWidthWell;
    std::shared_ptr<platform::ScrollView> toolLinesList;
    std::shared_ptr<XChartToolLinesList> toolLinesListView;

  private:
    void sendAction();
    void drawGlyph(const platform::Rect& icon);
    void drawGroupGlyph(const platform::Rect& icon);
    std::shared_ptr<platform::View> hostView() const;

    bool hidden_ = false;
    std::weak_ptr<platform::Object> target_;
    std::string action_;
    std::weak_ptr<XChartView> chartView_;
};

class XChartToolLineButtons : public platform::Object {
    HX_OBJECT(platform::Object)
  public:
    using ButtonPtr = std::shared_ptr<XChartToolLineButton>;

    XChartToolLineButtons() = default;
    // The 26 buttons in order; those of the active tool line start hidden.
    explicit XChartToolLineButtons(const std::shared_ptr<XChartView>& view);
    // The box with its wells' buttons reporting to it.
    static std::shared_ptr<XChartToolLineButtons> initWithView(const std::shared_ptr<XChartView>& view);

    // Lays the buttons out in one row in the frame.
    void setFrame(const platform::Rect& frame);
    const platform::Rect& frame() const { return frame_; }
    void draw();
    // The number of buttons whose hover changed (0: not the box's).
    int64_t mouseMove(platform::Point p);
    // 0 outside the box, else 1.
    int64_t mouseDown(platform::Point p);
    int64_t mouseUp(platform::Point p);
    // Pops up the menu of a group button's kinds under it (returns when the menu closed).
    void popupMenu(XChartToolLineButton& button);
    void setActiveToolLine(const std::shared_ptr<XChartToolLine>& line);
    // The status of the first button of that type.
    void enableButton(int64_t type, int64_t status);
    // Where the kind menus send their choices.
    void setAction(std::string action, const std::shared_ptr<platform::Object>& target);
    void setForeground(int64_t fg, int64_t bg, int64_t border);
    // Well changes of the active tool line's buttons.
    void doColorChanged(const std::shared_ptr<platform::Object>& button);
    void doLineStyleChanged(const std::shared_ptr<platform::Object>& button);
    void doLineWidthChanged(const std::shared_ptr<platform::Object>& button);
    bool isHidden() const { return hidden_; }
    void setIsHidden(bool hidden) { hidden_ = hidden; }
    void destroy();

    // The first button of a type, or null.
    ButtonPtr buttonOfType(int64_t type) const;
    std::shared_ptr<XChartToolLine> activeToolLine() const { return toolLine; }
    // The group menu last built by popupMenu, for whoever wants to look at it after it closed.
    std::shared_ptr<platform::Menu> lastMenu() const { return lastMenu_; }

    std::vector<ButtonPtr> arrayButtons;
    ButtonPtr buttonToolLineName, buttonToolLineColor, buttonToolLineStyle, buttonToolLineWidth,
        buttonToolLineProperty, buttonToolLineLock, buttonToolLineDel;
    std::shared_ptr<XChartToolLine> toolLine;

  private:
    void redraw();

    std::weak_ptr<XChartView> chartView_;
    std::weak_ptr<platform::Object> target_;
    std::string action_;
    platform::Rect frame_;
    bool hidden_ = false;
    int64_t foreground_ = 0xFF000000, background_ = 0xFFFFFFFF, borderColor_ = 0xFF888888;
    std::shared_ptr<platform::Menu> lastMenu_;
};

// The menu of one tool group: an item per kind of the group in table order, titled by the kind's name
// and tagged 10000 + its id, sending the action to the target.
std::shared_ptr<platform::Menu> BuildToolLineGroupMenu(const std::string& group, const std::string& action,
                                                       const std::shared_ptr<platform::Object>& target);

}  // namespace chart
