// The home toolbar ("toolbar_nav" in the page of the main view's navbarView strip) follows the page a
// tab shows: the strip's page publishes "navjson", a JSON object from URL tails to toolbar data.
#pragma once

#include <optional>
#include <string>

namespace platform {
class Window;
}

namespace frame {

// The data of the longest key the URL (cut at its first "?") ends with; none without a match or for
// a text that is not a JSON object of texts.
std::optional<std::string> homeToolbarDataForUrl(const std::string& navjson, const std::string& url);
// Sets the toolbar data of the URL in the main view of the window (the active one without a window).
void setHomeToolbarDataByUrl(const std::string& url, platform::Window* window);
// Sets the "toolbar_nav" widget's current data; nothing without the page or the widget.
void setHomeToolbarData(const std::optional<std::string>& data, platform::Window* window);

}  // namespace frame
