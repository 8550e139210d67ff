/*
 * Ties both classes to the names that tests pass to build().
 */
#include "WidgetLookupKit.h"

#include "platform/object/ClassBuilder.h"

namespace widgets::testkit {

HX_CLASS_NAMED(LookupPage, "ZETestLookupPage") {}
HX_CLASS_NAMED(LookupTemplate, "ZETestLookupTemplate") {}

}  // namespace widgets::testkit
