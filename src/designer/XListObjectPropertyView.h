// The inspector's page for a designed data list: header and list fonts, line spacing, locked columns,
// the list's switches, the header field query and the header, list and data-item colours. Every edit
// goes straight into the live list, which lays itself out again. Main thread only.
#pragma once

#include "designer/ZEUIDesignObjectView.h"

namespace designer {

class XListObjectPropertyView : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)

    XListObjectPropertyView();

    void setObject(const Packet& packet) override;
    Row doSetProperty(const std::shared_ptr<platform::Object>& sender) override;
    void changeFont() override;
};

}  // namespace designer
