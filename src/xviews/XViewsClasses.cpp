/*
 * Calls staticClass() on each listed class and throws the results away. The calls are the whole
 * purpose: they tie this translation unit to every class in the list, which keeps their code
 * linked in and their registration by name reachable.
 */
#include "xviews/XViewsClasses.h"

#include "platform/object/Class.h"
#include "xviews/XBrowserView.h"
#include "xviews/XContainerView.h"
#include "xviews/XDataCell.h"
#include "xviews/XGroupView.h"
#include "xviews/XLabelView.h"
#include "xviews/XListHeaderView.h"
#include "xviews/XListView.h"
#include "xviews/XPanelView.h"
#include "xviews/XListSearchView.h"
#include "xviews/XSelectView.h"
#include "xviews/XTabView.h"
#include "xviews/XTextViews.h"
#include "xviews/XThumbnailView.h"
#include "xviews/XMapView.h"
#include "xviews/XToolBar.h"
#include "xviews/XWebView.h"

namespace xviews {

void registerClasses() {
    // All the staticClass() calls run while the list is built, before the first pass of the loop.
    // A class left out of the list gets no reference from here.
    for (const platform::Class* cls :
         {&XListView::staticClass(), &XListHeaderView::staticClass(), &XListHeaderPacket::staticClass(),
          &XListDragHeaderView::staticClass(), &XSelectView::staticClass(),
          &XDataCell::staticClass(), &XContainerView::staticClass(), &XPanelView::staticClass(),
          &XPanelDataCell::staticClass(), &XPanelScrollView::staticClass(),
          &XListSearchView::staticClass(), &XToolBar::staticClass(), &XToolBarButtonPacket::staticClass(),
          &XTabView::staticClass(), &XLabelView::staticClass(), &XGroupView::staticClass(),
          &XTextViewBase::staticClass(), &XEdit::staticClass(), &XTextView::staticClass(),
          &XBrowserNavigation::staticClass(), &XBrowserPacket::staticClass(), &XBrowserView::staticClass(),
          &XWebView::staticClass(), &XThumbnailView::staticClass(),
          &XMapView::staticClass()})
        (void)cls;
}

}  // namespace xviews
