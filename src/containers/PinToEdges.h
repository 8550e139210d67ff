// Holds a child view to all four edges of its parent with layout constraints ("H:|[child]|" and
// "V:|[child]|"), the way page hosts, dialogs and bars fill their content.
#pragma once

#include <memory>

#include "platform/layout/LayoutConstraint.h"

namespace platform {
class View;
}

namespace containers {

// Adds the child to the parent when it is not there yet; answers the four constraints installed.
platform::LayoutConstraints pinToEdges(platform::View& parent, const std::shared_ptr<platform::View>& child);

}  // namespace containers
