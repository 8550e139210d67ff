// The pre-mark cell: a row of small coloured tags, each a rounded box with a short text. The cell's
// text lists the tags with their colour keys ("Hot,1,1;New,2,2"); four colour pairs give the keys
// their meaning.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cells/ZETextCell.h"

namespace cells {

class PREMARK : public platform::Object {
    HX_OBJECT(platform::Object)

    uint64_t clBGColor = 0;
    uint64_t clFGColor = 0;
    std::string strText;
    platform::Rect rect;
};

class ZEPreMarkCell : public ZETextCell {
    HX_OBJECT(ZETextCell)

    ZEPreMarkCell();

    uint8_t round = 2;
    uint64_t textbgcolor = 0xFF0563D4;
    uint64_t textColor1 = 0, textColor2 = 0, textColor3 = 0, textColor4 = 0;
    uint64_t textBgColor1 = 0, textBgColor2 = 0, textBgColor3 = 0, textBgColor4 = 0;

    void setStrText(const std::string& text);
    void setData(const platform::Value& value) override;
    void applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) override;
    void draw() override;
    // Type 0 the box colour of key "1" to "4", type 1 the text colour; 0 for anything else.
    uint64_t getColor(const std::string& key, int64_t type) const;

    // The parsed marks, in drawing order (the reverse of the text).
    const std::vector<std::shared_ptr<PREMARK>>& marks() const { return marks_; }
    // The boxes of the last draw, one per mark.
    const std::vector<platform::Rect>& markBoxes() const { return boxes_; }

  private:
    void rebuild();
    std::vector<std::shared_ptr<PREMARK>> marks_;
    std::vector<platform::Rect> boxes_;
};

}  // namespace cells
