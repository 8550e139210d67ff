/*
 * Touches the class object of every developer tool listed here, in one call that keeps no state
 * and takes no arguments.
 */
#include "devtools/DevToolsClasses.h"

#include "devtools/QueryLayerViews.h"
#include "devtools/ZEDesign.h"
#include "devtools/ZEUIStyleDesign.h"
#include "devtools/ZEUIStyleListView.h"
#include "devtools/ZEUINetworkFlux.h"
#include "devtools/ZEUIQueryLogWidget.h"
#include "devtools/ZEUIQueryPanView.h"

namespace devtools {

// The returned class objects are dropped, as the calls themselves are what matters. A further tool
// class needs its own line here and its header above.
void registerClasses() {
    ZEUIQueryPanView::staticClass();
    ZSQLGrammarView::staticClass();
    ZSQLEnginesView::staticClass();
    QueryLogView::staticClass();
    ZEUIQueryLogWidget::staticClass();
    ZEUINetworkFlux::staticClass();
    ZEDesign::staticClass();
    ZEUIStyleDesign::staticClass();
    ZEUIStyleListView::staticClass();
    ZEUIStyleItem::staticClass();
    ZEUIStyleLabelItem::staticClass();
    ZEUIStyleValueItem::staticClass();
    ZEUIStyleColorItem::staticClass();
    ZEUIStyleEditItem::staticClass();
    ZEUIStyleFloatItem::staticClass();
}

}  // namespace devtools
