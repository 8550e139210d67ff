#pragma once

namespace data {

// Links every class of this area that pages and scripts make or look up by name (see
// platform/PlatformClasses.h): data-source types ("treerpt_ds", "multilevel_ds") and cell values among
// them.
void registerClasses();

}  // namespace data
