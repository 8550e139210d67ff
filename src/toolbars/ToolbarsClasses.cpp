#include "toolbars/ToolbarsClasses.h"

#include "toolbars/ZEToolBarItem.h"
#include "toolbars/ZEUINewToolBarView.h"
#include "toolbars/ZEUIToolBarItemsView.h"
#include "toolbars/ZEUIToolBarView.h"

namespace toolbars {

void registerClasses() {
    (void)ZEUINewToolBarView::staticClass();
    (void)ZEUIToolBarView::staticClass();
    (void)ZEToolBarItem::staticClass();
    (void)ZEUIToolBarItemView::staticClass();
    (void)ZEUIToolBarItemsView::staticClass();
}

}  // namespace toolbars
