/*
 * Touches each toolbar class once through its staticClass() and discards the result.
 */
#include "toolbars/ToolbarsClasses.h"

#include "toolbars/ZEToolBarItem.h"
#include "toolbars/ZEUIConnectStatusView.h"
#include "toolbars/ZEUIMenuToolBar.h"
#include "toolbars/ZEUINewsBar.h"
#include "toolbars/ZEUIRainbowBar.h"
#include "toolbars/ZEUINewToolBarView.h"
#include "toolbars/ZEUIToolBarItemsView.h"
#include "toolbars/ZEUIToolBarView.h"

namespace toolbars {

// Call this before the first creation by name. A class added to the area needs its own line here,
// as do helper classes that share another class's header, such as ZEUIToolBarItemView and
// ZEUIMenuToolBarButton.
void registerClasses() {
    (void)ZEUINewToolBarView::staticClass();
    (void)ZEUIToolBarView::staticClass();
    (void)ZEToolBarItem::staticClass();
    (void)ZEUIToolBarItemView::staticClass();
    (void)ZEUIToolBarItemsView::staticClass();
    (void)ZEUIMenuToolBar::staticClass();
    (void)ZEUIMenuToolBarButton::staticClass();
    (void)ZEUIRainbowBar::staticClass();
    (void)ZERainbowBarButtonInfo::staticClass();
    (void)ZEUIRainbowMenuItemView::staticClass();
    (void)ZEUINewsBar::staticClass();
    (void)ZEUIConnectStatusView::staticClass();
    (void)ZHFCConnectInformation::staticClass();
}

}  // namespace toolbars
