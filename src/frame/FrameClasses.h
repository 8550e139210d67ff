#pragma once

namespace frame {

// References every class of the area, so that creation by name finds them.
void registerClasses();

}  // namespace frame
