// The inspector's page for a designed thumbnail strip: its axis font, border, axis and colour
// switches and the eight colours of the strip and its range cursor. Edits go straight into the live
// strip. Main thread only.
#pragma once

#include "designer/ZEUIDesignObjectView.h"

namespace designer {

class XThumbnailObjectPropertyView : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)

    void setClass(const platform::Class* viewClass, const platform::Class* propertyClass) override;
    void setObject(const Packet& packet) override;
    Row doSetProperty(const std::shared_ptr<platform::Object>& sender) override;
    void changeFont() override;

  private:
    bool built_ = false;
};

}  // namespace designer
