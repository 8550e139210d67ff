#include "containers/ContainersClasses.h"

#include "containers/ZEUICalendarEx.h"
#include "containers/ZEUIDialog.h"
#include "containers/ZEUIYearPicker.h"

namespace containers {

void registerClasses() {
    (void)ZEUIDialog::staticClass();
    (void)ZEUICalendarEx::staticClass();
    (void)ZEUIYearPicker::staticClass();
}

}  // namespace containers
