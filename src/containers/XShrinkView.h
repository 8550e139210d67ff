// The panel designer's shrink object: a plain view placed on designed panels, drawing nothing beyond
// the base view; it only remembers whether it follows the application's colour scheme.
#pragma once

#include "platform/ui/View.h"

namespace containers {

class XShrinkView : public platform::View {
    HX_OBJECT(platform::View)

    bool useSystemColorScheme = true;
};

}  // namespace containers
