// The widget (or page) a view is, told by its class record: the page loader asks it of every view of a page,
// where a cast across the widget's several bases costs ten times more.
#pragma once

#include "page/ZEUIPage.h"
#include "widgets/ZEUIView.h"

namespace page {

inline widgets::ZEUIView* widgetOf(platform::View* view) {
    return view && view->isKindOfClass(widgets::ZEUIView::staticClass()) ? static_cast<widgets::ZEUIView*>(view)
                                                                         : nullptr;
}

inline ZEUIPage* pageOf(widgets::ZEUIView* view) {
    return view && view->isKindOfClass(ZEUIPage::staticClass()) ? static_cast<ZEUIPage*>(view) : nullptr;
}

}  // namespace page
