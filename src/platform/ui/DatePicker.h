#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/TimeZone.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Control.h"

namespace platform {

class DatePicker;

// Told before every change the user makes in a date field; may replace the proposed date.
class DatePickerCellDelegate {
public:
    virtual ~DatePickerCellDelegate() = default;
    virtual void datePickerCell(DatePicker& picker, TimeInterval& proposedDate, double& proposedTimeInterval) = 0;
};

// A date field in text-field style: the date in the locale's short numeric form, year-month-day or
// year-month. Click a part (year, month, day) and type digits, or step it with the up and down arrows;
// left, right and tab move between the parts. Every change is kept within the minimum and maximum,
// offered to the delegate and then sent as the action. Dates are local days of the Gregorian calendar.
class DatePicker : public Control {
    HX_OBJECT(Control)
public:
    enum class Style { kTextFieldAndStepper, kTextField };
    enum class Elements { kYearMonthDay, kYearMonth };

    DatePicker();
    explicit DatePicker(const Rect& frame);

    Style datePickerStyle() const { return style_; }
    void setDatePickerStyle(Style s) { style_ = s; setNeedsDisplay(true); }
    Elements datePickerElements() const { return elements_; }
    void setDatePickerElements(Elements e);
    bool isBordered() const { return bordered_; }
    void setBordered(bool on) { bordered_ = on; setNeedsDisplay(true); }
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on) { drawsBackground_ = on; setNeedsDisplay(true); }
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& c) { backgroundColor_ = c; setNeedsDisplay(true); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c) { textColor_ = c; setNeedsDisplay(true); }
    const Font& font() const { return font_; }
    void setFont(const Font& f) { font_ = f; setNeedsDisplay(true); }
    // "en_CA", "zh_SG", "en_ZA" ... ; empty: the platform's default form.
    const std::string& locale() const { return locale_; }
    void setLocale(std::string locale);

    TimeInterval dateValue() const { return date_; }
    // Kept within the bounds; does not send the action.
    void setDateValue(TimeInterval date);
    const std::optional<TimeInterval>& minDate() const { return minDate_; }
    void setMinDate(std::optional<TimeInterval> d);
    const std::optional<TimeInterval>& maxDate() const { return maxDate_; }
    void setMaxDate(std::optional<TimeInterval> d);

    void setDelegate(const std::shared_ptr<DatePickerCellDelegate>& d) { delegate_ = d; }

    // The text shown and the pattern it follows ("yyyy-MM-dd" for en_CA).
    std::string stringValue() const;
    static std::string patternFor(const std::string& locale, Elements elements);
    // The part being edited: 0 first ... ; -1 none.
    int selectedPart() const { return selected_; }

    void drawRect(const Rect& dirty) override;
    void mouseDown(const Event& e) override;
    void keyDown(const Event& e) override;
    bool acceptsFirstResponder() const override { return isEnabled(); }
    bool resignFirstResponder() override;

private:
    struct Part {
        char field;  // 'y', 'M', 'd', or 0 for a literal
        std::string text;
        bool padded = false;
    };
    std::vector<Part> parts() const;
    std::vector<int> fieldIndexes() const;
    void moveSelection(int step);
    // Proposes the date with one part changed; the day is kept within its month.
    void propose(char field, int value);
    void commit(TimeInterval proposed);
    TimeInterval clamp(TimeInterval d) const;

    Style style_ = Style::kTextFieldAndStepper;
    Elements elements_ = Elements::kYearMonthDay;
    bool bordered_ = true;
    bool drawsBackground_ = false;
    Color backgroundColor_ = Color::whiteColor();
    Color textColor_ = Color::blackColor();
    Font font_ = Font::systemFont(13);
    std::string locale_;
    TimeInterval date_ = 0;
    std::optional<TimeInterval> minDate_, maxDate_;
    std::weak_ptr<DatePickerCellDelegate> delegate_;
    int selected_ = -1;
    std::string typed_;
};

}  // namespace platform
