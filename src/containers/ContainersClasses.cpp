#include "containers/ContainersClasses.h"

#include "containers/ZEUICalendarEx.h"
#include "containers/ZEUIDialog.h"

namespace containers {

void registerClasses() {
    (void)ZEUIDialog::staticClass();
    (void)ZEUICalendarEx::staticClass();
}

}  // namespace containers
