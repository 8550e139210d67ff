// A design panel written as a page of the page format and saved in the user's folder: each designed
// object becomes the element of its widget alias, named after its identifier, at its place on the
// canvas, with the values of its class's designer properties; objects inside a container become
// children of the container's element. Objects whose class no page can hold are left out and named.
// Main thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dock {
class ZEUIDockView;
}

namespace designer {

struct DesignedPage {
    std::string xml;
    // The identifiers of the objects left out (no widget alias for their class).
    std::vector<std::string> leftOut;
};

// The page of the panel `manager` (a design panel's dock view), its records' canvas frames refreshed
// first; `name` is the page's name, `caption` its title.
DesignedPage DesignedPageOf(dock::ZEUIDockView& manager, const std::string& name, const std::string& caption);

// Where a panel's page is saved: the user's folder's "design" folder, one file per panel key.
std::filesystem::path DesignedPageFile(const std::string& panelKey);

// Writes the page of the panel to its file; the file, or none with the reason in `error`.
std::optional<std::filesystem::path> SaveDesignedPage(dock::ZEUIDockView& manager, const std::string& panelKey,
                                                      const std::string& caption, std::vector<std::string>* leftOut,
                                                      std::string* error);

}  // namespace designer
