#pragma once

namespace cells {

// Links every class of this area that pages, hosts and style sheets make by name.
void registerClasses();

}  // namespace cells
