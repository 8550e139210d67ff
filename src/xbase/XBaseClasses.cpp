/*
 * Calls staticClass() once for each listed xbase class, in a single function, so that one call
 * from outside reaches them all.
 */
#include "xbase/XBaseClasses.h"

#include "platform/object/Class.h"
#include "xbase/XActionPacket.h"
#include "xbase/XChartButton.h"
#include "xbase/XChartButtonManager.h"
#include "xbase/XDialog.h"
#include "xbase/XPickerView.h"
#include "xbase/XScroller.h"
#include "xbase/XView.h"
#include "xbase/ZEUIColorWell.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xbase/ZEUIDrawObject.h"
#include "xbase/ZEUILineWells.h"
#include "xbase/ZEUITempVisualEffectView.h"

namespace xbase {

// The calls themselves are the whole effect: nothing is returned or stored here. A class left out
// of the list is simply not touched by this function, so a new class needs both its header above
// and an entry below.
void registerClasses() {
    // The braced list is evaluated completely, from left to right, before the first pass of the
    // loop, so the staticClass() calls run in the order written. Addresses are taken because an
    // initializer list cannot hold references, and every element must convert to the same pointer
    // type. The loop body only discards the pointer, which keeps the variable from being reported
    // as unused.
    for (const platform::Class* cls : {&XActionPacket::staticClass(),
                                       &XActionPacket_CursorRange::staticClass(),
                                       &XActionPacket_Object::staticClass(),
                                       &XActionPacket_StringForKey::staticClass(),
                                       &XActionPacket_XListSelected::staticClass(),
                                       &XActionSDBUpdatePacket::staticClass(),
                                       &XChartButton::staticClass(),
                                       &XChartButtonManager::staticClass(),
                                       &XDialog::staticClass(),
                                       &XDialogContentView::staticClass(),
                                       &XDialogTitleView::staticClass(),
                                       &XScroller::staticClass(),
                                       &XView::staticClass(),
                                       &ZEUICommandPacket::staticClass(),
                                       &ZEUIDesignObjectPacket::staticClass(),
                                       &ZEUIDesignObjectsTreePacket::staticClass(),
                                       &ZEUIDrawObject::staticClass(),
                                       &ZEUITempVisualEffectView::staticClass(),
                                       &ZEUILineChooserBase::staticClass(),
                                       &ZEUILineWidthView::staticClass(),
                                       &ZEUILineStyleView::staticClass(),
                                       &ZEUILineWellBase::staticClass(),
                                       &ZEUILineWidthWell::staticClass(),
                                       &ZEUILineStyleWell::staticClass(),
                                       &XPickerView::staticClass(),
                                       &XDateTimePicker::staticClass(),
                                       &ZEUIColorWell::staticClass(),
                                       &ZEUIColorPicker::staticClass()})
        (void)cls;
}

}  // namespace xbase
