#include "containers/ContainersClasses.h"

#include "containers/ZEUIDialog.h"

namespace containers {

void registerClasses() {
    (void)ZEUIDialog::staticClass();
}

}  // namespace containers
