/*
 * Brings the widget classes into the process in one call, so that lookups by name can find them.
 * It first sets up the value codings of the widget value types, then touches the class object of
 * each listed type through its staticClass(). It keeps no state of its own and returns nothing.
 */
#include "widgets/WidgetClasses.h"

#include "widgets/ZEBaseDefine.h"
#include "widgets/ZEBindManager.h"
#include "widgets/ZEDataBinding.h"
#include "widgets/ZEIcon.h"
#include "widgets/ZEImage.h"
#include "widgets/ZEListener.h"
#include "widgets/ZEMarketInfo.h"
#include "widgets/ZEMenu.h"
#include "widgets/ZEPropertyBindInfo.h"
#include "widgets/ZESerialize.h"
#include "widgets/ZEUIStateInfo.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWSStyleInfo.h"
#include "widgets/ZEWStyleSheet.h"

namespace widgets {

void registerClasses() {
    // PropertySetting.cpp makes the same call whenever it works out the value class of a property,
    // so this registration may run more than once and in either order with respect to
    // registerClasses.
    registerWidgetValueClasses();
    // The work is done by building the list: every staticClass() call is evaluated before the
    // first pass, and the loop body has nothing left to do. A class that is to be reached by name
    // through this function needs an entry here; cls is cast to void just to keep the compiler
    // quiet about an unused variable.
    for (const platform::Class* cls : {&ZEBind::staticClass(),
                                       &ZEBindManager::staticClass(),
                                       &ZEBordertype::staticClass(),
                                       &ZEDataBindInfo::staticClass(),
                                       &ZEDataBinding::staticClass(),
                                       &ZEDirectionType::staticClass(),
                                       &ZEFieldSerializeInfo::staticClass(),
                                       &ZEFlagPosType::staticClass(),
                                       &ZEIcon::staticClass(),
                                       &ZEImage::staticClass(),
                                       &ZELineType::staticClass(),
                                       &ZEListener::staticClass(),
                                       &ZEMarketItem::staticClass(),
                                       &ZEMenu::staticClass(),
                                       &ZEMenuItem::staticClass(),
                                       &ZEPaddingType::staticClass(),
                                       &ZEPageItem::staticClass(),
                                       &ZEPropertyBindInfo::staticClass(),
                                       &ZESortType::staticClass(),
                                       &ZEStyleItemInfo::staticClass(),
                                       &ZETextAlignType::staticClass(),
                                       &ZETreeShownType::staticClass(),
                                       &ZEUIStateInfo::staticClass(),
                                       &ZEUIStateType::staticClass(),
                                       &ZEUIView::staticClass(),
                                       &ZEWStyleSheet::staticClass()})
        (void)cls;
}

}  // namespace widgets
