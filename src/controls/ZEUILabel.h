// The page label (alias "label"): one text drawn through a text cell, so it aligns, pads, wraps and
// ellipsises like a list's text cell and takes the cell styles of the page's style sheet.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cells/ZETextCell.h"
#include "widgets/ZEUIView.h"

namespace controls {

class ZEUILabel : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    ZEUILabel();

    cells::ZETextCell& cell() { return *cell_; }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    uint8_t paddingleft = 0, paddingright = 0, paddingtop = 0, paddingbottom = 0;
    void setPadding(std::string_view side, uint8_t value);

    void onInitialize() override;
    void viewDidSetFrameStyle() override;
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void flashLayout() override;
    void drawRect(const platform::Rect& dirtyRect) override;

  protected:
    void propertyDidChange(std::string_view key) override;

  private:
    std::shared_ptr<cells::ZETextCell> cell_;
    std::optional<std::string> title_;
};

}  // namespace controls
