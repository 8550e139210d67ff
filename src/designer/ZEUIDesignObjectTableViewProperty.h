// The inspector's page for a designed "Table View": only the order and name rows every page has.
#pragma once

#include "designer/ZEUIDesignObjectView.h"

namespace designer {

class ZEUIDesignObjectTableViewProperty : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)
};

}  // namespace designer
