#pragma once

namespace widgets {

// Links every class of this area that pages and scripts make or look up by name (see
// platform/PlatformClasses.h), with the value codings of the widget value types.
void registerClasses();

}  // namespace widgets
