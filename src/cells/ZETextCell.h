// The text cell: one line or a wrapped block of text with font, colours, alignment, the rise/fall
// arrow, shrink-to-fit and wrapping. Most cells derive from it.
#pragma once

#include <optional>
#include <string>

#include "cells/ZEBaseCell.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

namespace cells {

class ZETextCell : public ZEBaseCell {
    HX_OBJECT(ZEBaseCell)

    ZETextCell();

    std::string strText;
    std::optional<std::string> superscript;
    std::optional<std::string> subscript;
    bool ellipsis = false;
    bool underline = false;
    int64_t bold = 0;
    bool italic = false;
    bool multiline = false;
    std::optional<platform::Color> textBgColor;
    uint8_t flagPos = 0;  // 0 none, 1 left, 2 right
    uint64_t flagColor = 0xFF000000;
    uint8_t flagwidth = 0, flagheight = 0;
    platform::Rect textrect;
    bool updateflash = true;
    bool notbold = false;

    const platform::Font& textfont() const { return textfont_; }
    virtual void setTextfont(const platform::Font& font);
    double fontsize() const { return fontsize_; }
    virtual void setFontsize(double size);
    void setStrText(const std::string& text);
    // The last attributed string drawn.
    const platform::AttributedString& buffstring() const { return buff_; }

    void setData(const platform::Value& value) override;
    void clearData() override;
    void applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) override;
    void draw() override;
    void drawDataInValid() override;
    void calcItemBox() override;

    // Draws with shrink-to-fit in the cell font, 1.5 points higher from 7 points up.
    void drawText(const std::string& text, const platform::Rect& box, uint64_t color);
    // Draws in the given font, placed vertically by veralign, without shrink-to-fit.
    void drawText(const std::string& text, const platform::Rect& box, const platform::Font& font,
                  uint64_t color);
    // The cell font's family at the size (the system font when the cell has none).
    platform::Font getFont(double size) const;
    platform::Size getTextArea(const std::string& text, const platform::Font& font) const;
    platform::Size getFitArea() const;
    // The attributed text in the font; an empty text gives none.
    std::optional<platform::AttributedString> buildAttribute(const std::string& text, uint64_t color,
                                                             const platform::Font& font) const;
    // The font shrunk (autofit 2) or fitted (autofit 1) to the inner box.
    platform::Font calcAutosizeFont() const;

    int64_t estimateWidth(int64_t width, int64_t height) override;
    virtual int64_t estimateTextHeight();
    int64_t estimateHeight(int64_t height) override;
    std::string description() const override;

    const platform::Rect& drawBox() const { return drawBox_; }
    const platform::Rect& markBox() const { return markBox_; }

  protected:
    // Fills buff_ for the text, reusing its layout when nothing changed.
    void prepareBuffer(const std::string& text, uint64_t color, const platform::Font& font);
    void drawBuffer(const platform::Rect& box, double pointSize);

    platform::Rect drawBox_;
    platform::Rect markBox_;

  private:
    platform::Font textfont_;
    double fontsize_ = 14;
    platform::AttributedString buff_;
    struct BufferKey {
        std::string text;
        uint64_t color = 0;
        platform::Font font;
        int8_t align = 0;
        bool ellipsis = false, multiline = false, underline = false, italic = false;
        int64_t bold = 0;
        std::optional<platform::Color> back;
        std::optional<std::string> sup, sub;
        bool operator==(const BufferKey&) const = default;
    };
    std::optional<BufferKey> buffKey_;
};

}  // namespace cells
