/*
 * Registers the page class with the object system and declares no methods for it.
 */
#include "designer/ZEUIDesignObjectTableViewProperty.h"

#include "platform/object/ClassBuilder.h"

namespace designer {

HX_CLASS(ZEUIDesignObjectTableViewProperty) {}

}  // namespace designer
