/*
 * Calls staticClass on the list area's object types so that they are linked in and can be created
 * by name; a new list class needs its own call here to be found the same way.
 */
#include "list/ListClasses.h"

#include "list/ListTypes.h"
#include "list/ZEColumn.h"
#include "list/ZEListDataModel.h"
#include "list/ZEListHeaderItem.h"
#include "list/ZEUIListHeaderView.h"
#include "list/ZEUIKeyboardSpiritList.h"
#include "list/ZEUIListView.h"

namespace list {

void registerClasses() {
    ZEDisplayMode::staticClass();
    ZEListType::staticClass();
    ZESlideModeType::staticClass();
    ZEColumn::staticClass();
    ZEListDataModel::staticClass();
    ZEListDataModelMgr::staticClass();
    ZEListHeaderItem::staticClass();
    ZEUIListHeaderView::staticClass();
    ZEUIListView::staticClass();
    ZEUIDraggingHeaderView::staticClass();
    ZEUIKeyboardSpiritList::staticClass();
}

}  // namespace list
