#include "containers/ContainersClasses.h"

#include "containers/ZEUICalendar.h"
#include "containers/ZEUICalendarEx.h"
#include "containers/ZEUIColorEdit.h"
#include "containers/ZEUIDatePicker.h"
#include "containers/ZEUIDialog.h"
#include "containers/ZEUIYearPicker.h"

namespace containers {

void registerClasses() {
    (void)ZEUIDialog::staticClass();
    (void)ZEUICalendar::staticClass();
    (void)ZEUICalendarYear::staticClass();
    (void)ZEUICalendarEx::staticClass();
    (void)ZEUIColorEdit::staticClass();
    (void)ZEUIDatePicker::staticClass();
    (void)ZEUIYearPicker::staticClass();
}

}  // namespace containers
