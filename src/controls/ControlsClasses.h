#pragma once

namespace controls {

// Links every class of this area that pages, hosts and style sheets make by name.
void registerClasses();

}  // namespace controls
