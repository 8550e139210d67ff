// The drawn cell: a plain object a host (list, grid, label) creates by alias, gives a box, a value and
// a style text, colours from a style sheet and asks to draw into the current graphics context. The
// base owns the box model, the style text and its decoding, background, border, change flash, the
// invalid-value and no-permission drawing, and the click area. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/JsonFwd.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Dictionary.h"
#include "platform/object/Object.h"

namespace platform {
class Image;
}
namespace widgets {
class ZEUIView;
class ZEWStyleSheet;
}  // namespace widgets
namespace data { class ZEFormatValue; }

namespace cells {

class ZEBaseCell : public platform::Object {
    HX_OBJECT(platform::Object)

    ZEBaseCell();
    ~ZEBaseCell() override;

    // A new cell of the alias (through the page registry), each entry set as a property by name; none
    // for an alias that is not registered.
    static std::shared_ptr<ZEBaseCell> cellWithType(std::string_view alias,
                                                    const platform::Dictionary& props = {});

    // ---- properties (set by name from pages, column descriptions and hosts)
    std::string name;
    bool dataReady = false;
    uint64_t key = 0;
    std::string datatag = "data";
    std::weak_ptr<widgets::ZEUIView> ownerView;
    uint8_t autofit = 0;
    uint64_t hyperlink = 0;
    uint64_t icontype = 0;
    std::optional<std::string> click;
    bool clicked = false, selected = false;
    uint64_t backcolor = 0;
    std::shared_ptr<platform::Image> bgimage;
    uint64_t forecolor = 0xFF000000;
    int8_t horalign = 0;
    int8_t veralign = 0;
    uint8_t paddingleft = 0, paddingright = 0, paddingtop = 0, paddingbottom = 0;
    uint8_t borderFlag = 0;
    uint8_t borderdeflate = 0;
    uint8_t borderlinetype = 0;
    uint64_t borderwidth = 0;
    uint64_t bordercolor = 0;
    uint8_t borderpaddingleft = 1, borderpaddingright = 1, borderpaddingtop = 1, borderpaddingbottom = 1;
    bool disable = false;
    int8_t timerChangeCounter = 0;
    uint64_t remindMode = 0;
    uint64_t remindArea = 0;
    bool needcalc = true;
    bool bfillbgcolor = true;
    int64_t type = 0;
    int64_t dataFlag = 0;
    int64_t fieldFlag = 0;
    std::string dataInvalidFlag = "-";
    int64_t rowIndex = -1, colIndex = -1;

    // ---- value, style and box
    // The value shown: held weakly when it is an object (the host owns it), by value otherwise.
    platform::Value data() const;
    virtual void setData(const platform::Value& value);
    virtual void clearData();
    virtual void setDataReady(bool ready) { dataReady = ready; }
    const std::optional<std::string>& style() const { return style_; }
    void setStyle(const std::optional<std::string>& text);
    // The decoded style object, or null.
    const platform::Json* parsedStyle() const { return parsed_.get(); }
    virtual void applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet);
    // The sheet of the last applyStyle, while it lives.
    std::shared_ptr<widgets::ZEWStyleSheet> appliedSheet() const { return sheet_.lock(); }
    const platform::Rect& bbox() const { return bbox_; }
    void setBbox(const platform::Rect& box);
    const platform::Rect& itemBox() const { return itemBox_; }
    const platform::Rect& clickArea() const { return clickArea_; }
    int64_t clickAreaIndex() const { return clickAreaIndex_; }

    // ---- drawing
    virtual void draw();
    void drawbg();
    virtual void calcItemBox();
    virtual void drawDataInValid();
    void drawDataNoPermission();
    bool isDataValid() const { return (dataFlag & 3) != 3; }
    bool isPermission() const { return (dataFlag & 12) != 12; }

    // ---- hosts' questions
    virtual int64_t estimateHeight(int64_t height) { return height; }
    virtual int64_t estimateWidth(int64_t width, int64_t height);
    virtual bool pointInClickArea(const platform::Point& p);
    // The rectangles where the host shows a hand cursor; none when there are none.
    virtual std::optional<std::vector<platform::Rect>> getCursorRect();

    // ---- the style text's decoded keys
    // The meaning of the key's code in the parsed style (a colour name, a number), or nil.
    platform::Value getStyle(std::string_view key) const;
    uint64_t forecolorFromStyle() const;
    std::optional<uint64_t> backcolorFromStyle() const;
    uint64_t hyperlinkFlagFromStyle() const;
    uint64_t iconFlagFromStyle() const;

    std::string description() const override;

  protected:
    // The value as a formatted value, when it is one.
    std::shared_ptr<data::ZEFormatValue> formattedValue() const;
    std::shared_ptr<platform::Object> dataObject() const { return dataObj_.lock(); }
    void setTagName(const char* tag);
    // Remembers the sheet without applying any of its colours (cells that style themselves).
    void keepSheet(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) { sheet_ = sheet; }

    platform::Rect bbox_;
    platform::Rect itemBox_;
    platform::Rect clickArea_;
    int64_t clickAreaIndex_ = -1;

  private:
    std::weak_ptr<platform::Object> dataObj_;
    platform::Value dataPlain_;
    std::optional<std::string> style_;
    // Behind a pointer so that the cell's users need not read the JSON header.
    std::unique_ptr<platform::Json> parsed_;
    std::weak_ptr<widgets::ZEWStyleSheet> sheet_;
};

}  // namespace cells
