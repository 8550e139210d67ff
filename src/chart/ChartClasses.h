#pragma once

namespace chart {

// Links every class of the area, so that creation by name finds them.
void registerClasses();

}  // namespace chart
