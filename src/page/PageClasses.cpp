/*
 * Calls staticClass() on three page classes for the sake of the call; the returned records are
 * dropped.
 */
#include "page/PageClasses.h"

#include "page/ZEListener.h"
#include "page/ZETemplateView.h"
#include "page/ZEUIPage.h"

namespace page {

void registerClasses() {
    for (const platform::Class* cls :
         {&ZEListener::staticClass(), &ZEUIPage::staticClass(), &ZEUIViewTemplate::staticClass()})
        (void)cls;
}

}  // namespace page
