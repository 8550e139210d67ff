#pragma once

namespace login {

// Links every class of this area that pages and scripts make or look up by name (see
// platform/PlatformClasses.h).
void registerLoginClasses();

}  // namespace login
