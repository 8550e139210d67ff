// Drawn wheels that edit one UTC calendar field (year 1900 ... 2099, month, day) of a millisecond time
// stamp in place, and the date-time picker of three wheels with a "到今天" button. The time stamp lives
// with the caller (a property grid cell) and must outlive the pickers pointing at it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace xbase {

class XChartButton;
class XChartButtonManager;

// UTC calendar fields of a time stamp whose low 48 bits count milliseconds since 1970 (negative before).
struct UtcDateTime {
    int64_t year = 1970;
    int64_t month = 1;  // 1 ... 12
    int64_t day = 1;
    int64_t secondsOfDay = 0;
    static UtcDateTime fromMilliseconds(int64_t ms);
    // Days past the month's end roll into the next month; whole seconds times 1000.
    int64_t toMilliseconds() const;
};

class XPickerView : public platform::View {
    HX_OBJECT(platform::View)
  public:
    enum Style : int64_t { kYear = 1, kMonth = 2, kDay = 3 };

    explicit XPickerView(int64_t style = 0) : style_(style) {}
    bool isFlipped() const override { return false; }

    // Target kept weakly: the date-time picker is its wheels' target and owns them.
    void setAction(std::string action, const std::shared_ptr<platform::Object>& target);
    // Points the wheel at a time stamp and selects the value's item (null: keeps the selection).
    void setDateTime(int64_t* value);
    // Writes item k's component into the pointed value.
    void calcDateTime(int64_t item);
    static int64_t getDaysOfYear(int64_t year, int64_t monthIndex);

    int64_t style() const { return style_; }
    int64_t selectedItem() const { return selectedItem_; }
    double totalItems() const { return totalItems_; }
    double offsetY() const { return offsetY_; }
    double heightOfItem() const { return heightOfItem_; }
    bool isScrolling() const { return isScrolling_; }

    // The offset that centres an item, the item an offset centres and the item under a point.
    double calcSelectItemOffsetInRect(const platform::Rect& r) const;
    int64_t calcSelectedItemFromOffsetInRect(const platform::Rect& r) const;
    int64_t getItemFromPoint(const platform::Point& p, const platform::Rect& r) const;

    void drawRect(const platform::Rect& dirty) override;
    void scrollWheel(const platform::Event& event) override;
    void mouseDown(const platform::Event& event) override;

  private:
    void report();
    void updateTotalItems();
    void drawItems();
    void drawBackground();

    int64_t background0_ = 0xFFFFFFFF;
    int64_t background1_ = 0xFF666666;
    int64_t colorSelectLine_ = 0xFFCCCCCC;
    int64_t colorText_ = 0xFFFF0000;
    double offsetY_ = 0, dMaxOffset_ = 0, dMinOffset_ = 0;
    bool isScrolling_ = false;
    double sizeOfFontPoint_ = 16;
    double heightOfItem_ = 20;
    double totalItems_ = 200;
    int64_t selectedItem_ = 117, preSelectedItem_ = 0;
    std::string action_;
    std::weak_ptr<platform::Object> target_;
    int64_t style_ = 0;
    int64_t* pDateTime_ = nullptr;
    int64_t preDateTime_ = 0;
};

class XDateTimePicker : public platform::View {
    HX_OBJECT(platform::View)
  public:
    // A picker with its wheels and button; `nowMs` gives "now" in milliseconds (the system clock when
    // null).
    static std::shared_ptr<XDateTimePicker> create(int64_t style = 0,
                                                   std::function<int64_t()> nowMs = nullptr);
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(const platform::Event*) override { return true; }

    // Target kept weakly, as the wheels keep theirs: an owner that is also the target leaks no cycle.
    void setAction(std::string action, const std::shared_ptr<platform::Object>& target);
    void setDateTime(int64_t* value);
    // The picker's own time stamp, not the pointed one.
    int64_t getDateTime() const { return datetime_; }
    void doGoToday();
    void doDateTimeChange();

    std::shared_ptr<XPickerView> yearPicker() const { return yearPicker_; }
    std::shared_ptr<XPickerView> monthPicker() const { return monthPicker_; }
    std::shared_ptr<XPickerView> dayPicker() const { return dayPicker_; }
    std::shared_ptr<XChartButton> todayButton() const { return btnToday_; }
    const platform::Rect& rectPicker() const { return rectPicker_; }

    void setFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& dirty) override;
    void mouseMoved(const platform::Event& event) override;
    void mouseDown(const platform::Event& event) override;
    void mouseUp(const platform::Event& event) override;
    void mouseDragged(const platform::Event& event) override;

  private:
    void build();
    int64_t nowInWholeSeconds() const;

    std::shared_ptr<XPickerView> yearPicker_, monthPicker_, dayPicker_;
    int64_t style_ = 0;
    std::string action_;
    std::weak_ptr<platform::Object> target_;
    int64_t* pDatetime_ = nullptr;
    int64_t datetime_ = 0;
    platform::Rect rectPicker_;
    std::shared_ptr<XChartButton> btnToday_;
    std::shared_ptr<XChartButtonManager> buttons_;
    std::function<int64_t()> nowMs_;
};

}  // namespace xbase
