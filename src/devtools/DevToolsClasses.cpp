#include "devtools/DevToolsClasses.h"

#include "devtools/QueryLayerViews.h"
#include "devtools/ZEUINetworkFlux.h"
#include "devtools/ZEUIQueryPanView.h"

namespace devtools {

void registerClasses() {
    ZEUIQueryPanView::staticClass();
    ZSQLGrammarView::staticClass();
    ZSQLEnginesView::staticClass();
    QueryLogView::staticClass();
    ZEUINetworkFlux::staticClass();
}

}  // namespace devtools
