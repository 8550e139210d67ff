// The inspector's pages for a designed button strip and for a designed tab container (whose tab strip
// is a button strip): mode, shape, arrangement, font, colours, the strip's query-made buttons and the
// x-actions its buttons come from; the container's tab place, background, border and one title row
// per tab. Every edit goes straight into the live views. Main thread only.
#pragma once

#include <cstdint>

#include "designer/ZEUIDesignObjectView.h"

namespace designer {

class XToolBarObjectPropertyView : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)

    XToolBarObjectPropertyView();

    void setClass(const platform::Class* viewClass, const platform::Class* propertyClass) override;
    void setObject(const Packet& packet) override;
    Row doSetProperty(const std::shared_ptr<platform::Object>& sender) override;
    void changeFont() override;
    // The strip's send x-actions changed: its buttons are rebuilt from them and the page re-laid.
    void doSDBXActionChanged(const std::shared_ptr<platform::Object>& sender) override;
    // Brings up the inspector's query page, where the strip's query is edited.
    void activeSQL();

  private:
    void showButtonRows(bool shown);
};

class XTabObjectPropertyView : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)

    XTabObjectPropertyView();

    void setObject(const Packet& packet) override;
    Row doSetProperty(const std::shared_ptr<platform::Object>& sender) override;
    void changeFont() override;
    // One title row per tab of the shown container; rows of a previous container go.
    void setToolbarButtonInformation();

    double buttonInformationY = 0;
    int64_t buttonCount = 0;
};

}  // namespace designer
