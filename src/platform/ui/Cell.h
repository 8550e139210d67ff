// A cell: a light object that draws a value into a frame of the view that hosts it, as tables and
// their headers draw their data and titles. A header cell draws the header look around its title.
#pragma once

#include <string>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/object/Object.h"

namespace platform {

class View;

class Cell : public Object {
    HX_OBJECT(Object)

    Cell() = default;
    explicit Cell(std::string text) : stringValue_(std::move(text)) {}

    const std::string& stringValue() const { return stringValue_; }
    void setStringValue(const std::string& text) { stringValue_ = text; }

    Font font = Font("Helvetica Neue", 13);
    TextAlignment alignment = TextAlignment::kLeft;
    LineBreakMode lineBreakMode = LineBreakMode::kTruncatingTail;
    Color textColor = Color::blackColor();

    // The whole cell: by default only its interior.
    virtual void drawWithFrame(const Rect& frame, View& controlView);
    // The value, one line, vertically centred, 3 points in from the sides.
    virtual void drawInteriorWithFrame(const Rect& frame, View& controlView);

  private:
    std::string stringValue_;
};

class TableHeaderCell : public Cell {
    HX_OBJECT(Cell)

    using Cell::Cell;
    // The header background with its separators, then the interior.
    void drawWithFrame(const Rect& frame, View& controlView) override;
};

}  // namespace platform
