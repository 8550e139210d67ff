// Vector icons that style sheets define by alias ("icon.<alias>": a "type" and property values) and
// the named-icon entry of ZEDrawer draws. Properties are set by name; each draw builds fresh paths.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"
#include "widgets/ZEBaseDefine.h"

namespace cells {

class ZEIconBase : public platform::Object {
    HX_OBJECT(platform::Object)

    ZEIconBase();

    // A new icon of the type ("add", "Add" and "ZEIconAdd" alike), or none for a type that names no
    // icon class.
    static std::shared_ptr<ZEIconBase> iconWithType(std::string_view type);

    std::optional<platform::Color> backcolor, forecolor, fillcolor, bordercolor;
    std::optional<std::string> icontype;
    double linewidth = 1.0;
    double borderwidth = 1.0;
    double radius = 0;
    std::shared_ptr<widgets::ZEPaddingType> paddingout, paddingin;

    double borderoutspace() const { return borderoutspace_; }
    // Also replaces paddingout with the same space on every side (likewise borderinspace, paddingin).
    void setBorderoutspace(double v);
    double borderinspace() const { return borderinspace_; }
    void setBorderinspace(double v);

    virtual void drawIcon(const platform::Rect& rect);
    // Fills the back, draws the rounded frame box and returns the rectangle left for the glyph.
    virtual platform::Rect drawBackground(const platform::Rect& rect);

  protected:
    platform::Rect frameRect(const platform::Rect& r) const;
    platform::Rect glyphRect(const platform::Rect& r) const;
    void fillBack(const platform::Rect& r) const;

  private:
    double borderoutspace_ = 0;
    double borderinspace_ = 1.0;
};

// A plus: horizontal and vertical bar through the glyph rect.
class ZEIconAdd : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconAdd();
    void drawIcon(const platform::Rect& rect) override;

  protected:
    // The plus (or the bar alone) in the glyph rect.
    platform::BezierPath signPath(const platform::Rect& glyph) const;
    virtual bool hasVertical() const { return true; }
    // The oval and the framed box the arc and frame kinds draw their sign on.
    void drawOnOval(const platform::Rect& rect);
    void drawOnFrame(const platform::Rect& rect);
};

class ZEIconDelete : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconDelete();
    void drawIcon(const platform::Rect& rect) override;
};

class ZEIconSubtract : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconSubtract();
    void drawIcon(const platform::Rect& rect) override;
};

class ZEIconArcAdd : public ZEIconAdd {
    HX_OBJECT(ZEIconAdd)
    ZEIconArcAdd();
    void drawIcon(const platform::Rect& rect) override;
};

class ZEIconArcSubtract : public ZEIconAdd {
    HX_OBJECT(ZEIconAdd)
    ZEIconArcSubtract();
    void drawIcon(const platform::Rect& rect) override;

  protected:
    bool hasVertical() const override { return false; }
};

class ZEIconFrameAdd : public ZEIconAdd {
    HX_OBJECT(ZEIconAdd)
    ZEIconFrameAdd();
    void drawIcon(const platform::Rect& rect) override;
};

class ZEIconFrameSubtract : public ZEIconAdd {
    HX_OBJECT(ZEIconAdd)
    ZEIconFrameSubtract();
    void drawIcon(const platform::Rect& rect) override;

  protected:
    bool hasVertical() const override { return false; }
};

class ZEIconArrow : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconArrow();
    std::shared_ptr<widgets::ZEDirectionType> direction;
    void drawIcon(const platform::Rect& rect) override;
};

class ZEIconDirectionArrow : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconDirectionArrow() = default;
    std::shared_ptr<widgets::ZEDirectionType> direction;
    double angle = 90;
    bool isDouble = false;
    double step = 6;
    void drawIcon(const platform::Rect& rect) override;
};

class ZEIconCheck : public ZEIconBase {
    HX_OBJECT(ZEIconBase)
    ZEIconCheck();
    std::string state = "uncheck";
    void drawIcon(const platform::Rect& rect) override;
};

}  // namespace cells
