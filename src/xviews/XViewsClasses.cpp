#include "xviews/XViewsClasses.h"

#include "platform/object/Class.h"
#include "xviews/XListHeaderView.h"
#include "xviews/XListView.h"
#include "xviews/XSelectView.h"

namespace xviews {

void registerClasses() {
    for (const platform::Class* cls :
         {&XListView::staticClass(), &XListHeaderView::staticClass(), &XListHeaderPacket::staticClass(),
          &XListDragHeaderView::staticClass(), &XSelectView::staticClass()})
        (void)cls;
}

}  // namespace xviews
