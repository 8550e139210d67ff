#include "toolbars/ToolbarsClasses.h"

#include "toolbars/ZEUINewToolBarView.h"

namespace toolbars {

void registerClasses() {
    (void)ZEUINewToolBarView::staticClass();
}

}  // namespace toolbars
