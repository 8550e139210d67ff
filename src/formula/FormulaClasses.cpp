/*
 * Registers the formula manager by requesting its static class object.
 */
#include "formula/FormulaClasses.h"

#include "formula/XFormulaManager.h"

namespace formula {

void registerClasses() {
    XFormulaManager::staticClass();
}

}  // namespace formula
