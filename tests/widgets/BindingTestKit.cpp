/*
 * Registers the two test classes so that build can make them by name.
 */
#include "BindingTestKit.h"

namespace widgets::testkit {
HX_CLASS_NAMED(BindTestPage, "ZEBindTestPage") {}
HX_CLASS(BindTestLabel) {}
}  // namespace widgets::testkit
