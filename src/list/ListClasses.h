#pragma once

namespace list {

// Links every class of the list area, so that creation by name finds them.
void registerClasses();

}  // namespace list
