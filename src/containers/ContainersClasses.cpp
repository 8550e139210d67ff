/*
 * Calls staticClass() on the container classes one after another, so that their class objects are
 * requested in one place instead of wherever a class happens to be used first. It holds no state,
 * and the results are dropped.
 */
#include "containers/ContainersClasses.h"

#include "containers/ChartOverlieDialog.h"
#include "containers/ChartToolLineDialog.h"

#include "containers/ZEUICalendar.h"
#include "containers/ZEUICalendarEx.h"
#include "containers/ZEUIColorEdit.h"
#include "containers/ZEUIDatePicker.h"
#include "containers/ZEUIDialog.h"
#include "containers/ZEUIYearPicker.h"
#include "containers/ZEUIContainer.h"
#include "containers/ZEUIScrollView.h"
#include "containers/ZEUIIndexContainer.h"
#include "containers/ZEUIShrinkView.h"
#include "containers/XShrinkView.h"
#include "containers/ZEUITop10Sharehd.h"
#include "containers/ZEUISameSubViewBase.h"
#include "containers/ZEUISameSubView.h"
#include "containers/ZEUIPreferenceSet.h"
#include "containers/ZEUIScrollerBarInContainer.h"
#include "containers/XFormulaEditView.h"
#include "containers/XFormulaKeysView.h"
#include "containers/XFormulaProperty.h"

namespace containers {

// A new class needs its header included above and a line here. The cast to void marks the returned
// value as deliberately unused; the call itself is what matters. Helpers private to one source,
// such as ZEChartOverlieApply, cannot be named here because no header declares them; that one is
// reached through the dialog that creates it.
void registerClasses() {
    (void)ZEUIDialog::staticClass();
    (void)ZEUICalendar::staticClass();
    (void)ZEUICalendarYear::staticClass();
    (void)ZEUIDialogPanel::staticClass();
    (void)ZEUICalendarEx::staticClass();
    (void)ZEUIColorEdit::staticClass();
    (void)ZEUIDatePicker::staticClass();
    (void)ZEUIYearPicker::staticClass();
    (void)ZEUIScrollerBarInContainer::staticClass();
    (void)ZEUIContainer::staticClass();
    (void)ZEUIToolbarContainer::staticClass();
    (void)ZEUIScrollerBarPrivate::staticClass();
    (void)ZEUIScrollView::staticClass();
    (void)ZEUIIndexContainer::staticClass();
    (void)ZEUIShrinkView::staticClass();
    (void)XShrinkView::staticClass();
    (void)ZEUITop10Sharehd::staticClass();
    (void)ZEBindDictionary::staticClass();
    (void)ZEUISameSubViewFrontLayer::staticClass();
    (void)ZEUISameSubViewBase::staticClass();
    (void)ZEUISameSubView::staticClass();
    (void)ZEUIPreferenceSet::staticClass();
    (void)ZEPreferencePageSwitch::staticClass();
    (void)ZEChartOverlieDialog::staticClass();
    (void)XChartToolLineProperty::staticClass();
    (void)XFormulaEditView::staticClass();
    (void)XFormulaKeysView::staticClass();
    (void)XFormulaProperty::staticClass();
}

}  // namespace containers
