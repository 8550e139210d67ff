// The navigation bar docked beside a tab group: the page "pages/library/navigationBar.xml" with a tree
// list "navigationbar" over the named query "navigation_bar_all_sdb". It shows for a page URL that ends
// with a leaf row's page (the URL cut at its first "&") and moves the list to that row; any other URL,
// and every security page, hides it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dock {
class ZEUIDockView;
}

namespace frame {

struct NavbarNode {
    std::string pageUrl;
    std::string fullPath;
    std::string parentPath;
};

// The full path of the first node whose page the URL ends with, only among the children of `expanded`
// when that is not empty; empty for none and for a security page.
std::string navigationBarPathForUrl(const std::vector<NavbarNode>& nodes, const std::string& url,
                                    const std::string& expanded);

// Docks the navigation-bar page into the dock view (the current one when null), shown or hidden for
// the URL. The node list is built from the named query once its rows are there; until then the bar
// stays hidden and the call runs again when the rows arrive.
void tryShowNavigationBar(std::shared_ptr<dock::ZEUIDockView> view, const std::string& url);
// The full path of the navigation bar's page, as the pages docked beside a group name it.
std::string navigationBarPath();
// A group that shows a tab without a page (the designer, a workbench) hides the tree docked beside it.
void hideNavigationBar(dock::ZEUIDockView& view);

// The node list, absent until built (tests).
const std::optional<std::vector<NavbarNode>>& navigationBarNodes();
void resetNavigationBarNodes();

}  // namespace frame
