/*
 * Names the static class record of each listed dock class in one place, so a single call to
 * registerClasses() reaches them all.
 */
#include "dock/DockClasses.h"

#include "dock/ZEDockPageInfo.h"
#include "dock/ZEUIDesignMainView.h"
#include "dock/ZEUIDockDataView.h"
#include "dock/ZETabMemento.h"
#include "dock/ZEUIDockIndicatorView.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockSplitView.h"
#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "platform/object/Class.h"

namespace dock {

void registerClasses() {
    // Building this list makes the staticClass() calls; the body only marks the pointer as used. A
    // new dock class has to be added here for this function to reach it.
    for (const platform::Class* cls :
         {&ZEDockPageInfo::staticClass(), &ZEDockPositionType::staticClass(), &ZETabMemento::staticClass(),
          &ZEUIDockIndicatorView::staticClass(), &ZUEIDockIndicatorWindow::staticClass(),
          &ZEUIDockInfo::staticClass(), &ZEUIDockViewInfo::staticClass(), &ZEUIDockNode::staticClass(),
          &ZEUIDockNodePacket::staticClass(), &ZEUIDockSplitView::staticClass(),
          &ZEUIDockTabView::staticClass(), &ZEUIDockView::staticClass(),
          &ZEUIDesignMainView::staticClass(), &ZEUIDockDataView::staticClass()})
        (void)cls;
}

}  // namespace dock
