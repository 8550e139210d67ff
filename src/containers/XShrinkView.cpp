/*
 * Registers the view's colour scheme flag as a property reachable by name.
 */
#include "containers/XShrinkView.h"

#include "platform/object/ClassBuilder.h"

namespace containers {

HX_CLASS(XShrinkView) {
    c.declare({
        property("useSystemColorScheme", &XShrinkView::useSystemColorScheme),
    });
}

}  // namespace containers
