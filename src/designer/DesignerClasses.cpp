/*
 * Prepares the designer for use in one call: it touches the class object of each designer type
 * listed, then installs two hooks that tie the canvas and the containers to designer code. The
 * container hook lets the xviews side create designed objects through a callback, without calling
 * the designer by name. It has to run before a designer class is looked up by name or a library
 * entry is dropped into a container.
 */
#include "designer/DesignerClasses.h"

#include "designer/XChartObjectPropertyView.h"
#include "designer/XPanelObjectPropertyView.h"
#include "designer/XThumbnailObjectPropertyView.h"

#include "designer/ZEUIDesignObject.h"
#include "designer/ZEUIDesignObjectActionProperty.h"
#include "designer/ZEUIDesignObjectControlProperty.h"
#include "designer/ZEUIDesignObjectDockViewProperty.h"
#include "designer/ZEUIDesignObjectPositionViewProperty.h"
#include "designer/ZEUIDesignObjectSDBPropertyView.h"
#include "designer/ZEUIDesignObjectView.h"
#include "designer/ZEUIDesignedObjectSDBActionView.h"
#include "designer/ZEUIDesignedUtility.h"
#include "designer/ZEUIDesignObjectTableView.h"
#include "designer/ZEUIDesignObjectTableViewProperty.h"
#include "designer/ZEUIWorkToolBox.h"
#include "designer/ZEUIDesignObjectsTreeView.h"
#include "designer/ZEUIDesignPanView.h"
#include "designer/XLabelObjectPropertyView.h"
#include "designer/XListObjectPropertyView.h"
#include "designer/XToolBarObjectPropertyView.h"
#include "xviews/XContainerView.h"

namespace designer {

void registerClasses() {
    // The returned class objects are ignored; the calls are made for the registration they bring
    // about. A new designer class that must be found by its name needs its own line here, since
    // including its header does not run anything.
    ZEUIDesignObject::staticClass();
    ZEUIDesignObjectTableView::staticClass();
    ZEUIDesignObjectScrollTableView::staticClass();
    ZEUIDesignPanView::staticClass();
    ZEUIDesignObjectsTreeView::staticClass();
    ZEUIDesignObjectsTreeScrollView::staticClass();
    ZEUIDesignObjectsTreePanelView::staticClass();
    ZEUIDesignObjectPropertyPacket::staticClass();
    ZEUIDesignObjectView::staticClass();
    ZEUIDesignObjectPositionViewProperty::staticClass();
    ZEUIDesignObjectDockViewProperty::staticClass();
    ZEUIDesignObjectActionProperty::staticClass();
    ZEUIDesignObjectSDBPropertyView::staticClass();
    ZEUIDesignObjectsActionTreeView::staticClass();
    ZEUIDesignObjectActionTreeScrollView::staticClass();
    XActionTreePacket::staticClass();
    ZEUIDesignedObjectSDBActionView::staticClass();
    ZEUIDesignSetObjectPropertyView::staticClass();
    ZEUIDesignedUtility::staticClass();
    XChartObjectPropertyView::staticClass();
    XPanelObjectPropertyView::staticClass();
    XThumbnailObjectPropertyView::staticClass();
    XListObjectPropertyView::staticClass();
    XToolBarObjectPropertyView::staticClass();
    XTabObjectPropertyView::staticClass();
    XLabelObjectPropertyView::staticClass();
    XTextEditPropertyView::staticClass();
    XTextObjectPropertyView::staticClass();
    XEditObjectPropertyView::staticClass();
    XGroupObjectPropertyView::staticClass();
    XBrowserObjectPropertyView::staticClass();
    ZEUIDesignObjectTableViewProperty::staticClass();
    ZEUIWorkToolBox::staticClass();
    ZEUIWorkToolBoxCell::staticClass();
    ZEUIWorkToolBoxFieldCell::staticClass();
    ZEUIWorkToolBoxCellView::staticClass();
    ZEUIDesignObjectButtonProperty::staticClass();
    ZEUIDesignObjectTextFieldProperty::staticClass();
    ZEUIDesignObjectSegmentProperty::staticClass();
    // The canvas tells the most recent inspector panel of each selection.
    ZEUIDesignedUtility::installInspectorHook();
    // A container takes a dropped entry with the point already in its own coordinates.
    xviews::XContainerView::setObjectFactory(
        [](const std::shared_ptr<platform::Object>& entry, const std::shared_ptr<platform::View>& container,
           const std::shared_ptr<platform::View>&, int64_t order, const platform::Point& p) {
            // An entry that is not a ZEUIDesignObject becomes a null pointer here and is handed on
            // as such. The container is passed twice, as the parent of the new object and as the
            // view whose coordinates the point is in, so no conversion takes place. The callback's
            // third argument is not used, and the lambda captures nothing, so it can outlive this
            // call.
            return CreateDesignObjectFromLibraryEntry(std::dynamic_pointer_cast<ZEUIDesignObject>(entry), container,
                                                      container.get(), order, p);
        });
}

}  // namespace designer
