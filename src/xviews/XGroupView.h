// A titled group box of dock panels: a rounded frame whose top edge runs through the middle of its
// title, around a container of design objects. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/BezierPath.h"
#include "xviews/XContainerView.h"

namespace xviews {

struct XGroupViewColor {
    int64_t foreground, background, borderColor;
};
// Light colours for schemes 0 and 10, dark ones for every other number.
void SetXGroupColorScheme(int64_t scheme);
XGroupViewColor& applicationGroupColor();

class XGroupView : public XContainerView {
    HX_OBJECT(XContainerView)

    enum : int64_t { kPlainFrame = 0x1, kFillBackground = 0x4, kStrokeBits = 0xF0 };
    static constexpr double kRadius = 5;

    XGroupView();

    void drawRect(const platform::Rect& dirtyRect) override;
    // The rectangle the frame is drawn in: the bounds inset by 1 and its top lowered to the title's middle.
    platform::Rect frameRect() const;
    // Appends the outline of the rectangle open at the top for a label of that width (type 0); the other
    // types outline the remaining sides without a gap.
    static void appendGroupRoundedRect(platform::BezierPath& path, int64_t type, double labelWidth,
                                       const platform::Rect& rect, double radius);
    void addSubObjectsToTree(ObjectsTree& list,
                             const std::shared_ptr<xbase::ZEUIDesignObjectsTreePacket>& row) override;

    bool useSystemColorScheme = true;
    int64_t styleMask = 240;
    std::string title = "Label";
    std::string stringFontName = "Helvetica Neue";
    double pointFontSize = 13.0;
    XGroupViewColor groupColor;
};

}  // namespace xviews
