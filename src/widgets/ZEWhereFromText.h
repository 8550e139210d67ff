// The developer's "where does this widget come from" text: the page URL, the nearest "key" attribute
// of the element or its ancestors, and the widget's name.
#pragma once

#include <string>

#include "platform/foundation/XMLElement.h"

namespace widgets {

class ZEUIView;

// Empty for an empty node.
std::string whereFromText(ZEUIView& widget, const platform::XMLElement& node);
// The same with the parts given (the page URL and the widget's name).
std::string whereFromText(const std::string& pageUrl, const std::string& name, const platform::XMLElement& node);

}  // namespace widgets
