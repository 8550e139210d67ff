/*
 * Decides whether the navigation tree is docked for a page URL and which of its rows becomes
 * current. Rows of a named query are turned into a process-wide node list, a lookup maps the URL
 * to a node's full path, and that path drives both the docking and the tree's current path. While
 * an answer is outstanding, a second static holds the query's provider, so calls in that time dock
 * the page hidden instead of asking twice. The query's callback then builds the list and repeats
 * the call that asked.
 */
#include "frame/NavigationTreeBar.h"

#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowser.h"
#include "cells/ZETreeNodeCell.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataValue.h"
#include "data/ZESDBManager.h"
#include "dock/ZEDockPageInfo.h"
#include "dock/ZEUIDockView.h"
#include "frame/ZECommonFunction.h"
#include "list/ZEUIListView.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"

namespace frame {

namespace {

constexpr const char* kBarPage = "pages/library/navigationBar.xml";
constexpr const char* kTreeName = "navigationbar";
constexpr const char* kQueryName = "navigation_bar_all_sdb";

// Absent means not built yet. buildNodes stores only a non-empty list, so a present value holds at
// least one node.
std::optional<std::vector<NavbarNode>>& nodesSlot() {
    static std::optional<std::vector<NavbarNode>> nodes;
    return nodes;
}

// The provider of the named query while the list waits for its rows (one ask at a time).
std::shared_ptr<data::ZEDataProvider>& pendingSlot() {
    static std::shared_ptr<data::ZEDataProvider> pending;
    return pending;
}


// Turns leaf rows into nodes: a row needs a page, a subitemCount of 0 and a non-empty full path.
// Dropping empty pages matters, because every URL ends with an empty string and such a node would
// match them all. When no row qualifies, the slot is left as it was.
void buildNodes(const data::ZEDataProvider& provider) {
    std::vector<NavbarNode> built;
    for (int64_t row = 0; row < provider.numberOfRows(); ++row) {
        const std::string page = provider.getStringValueAtRow(row, "page").value_or("");
        auto meta = provider.getRowMetaDataAtRow(row);
        if (page.empty() || !meta || meta->subitemCount != 0 || !meta->fullPath || meta->fullPath->empty()) continue;
        built.push_back({page, *meta->fullPath, provider.getStringValueAtRow(row, "_path").value_or("")});
    }
    if (!built.empty()) nodesSlot() = std::move(built);
}

// Finding the tree also changes the page: the strip is hidden and the tree unhidden on each call.
// Null comes back for a missing record, a docked page that is not a ZEUIBrowser, a browser without
// a current page, or a page without the list.
std::shared_ptr<list::ZEUIListView> treeOf(const std::shared_ptr<dock::ZEDockPageInfo>& record) {
    auto* host = record ? dynamic_cast<browser::ZEUIBrowser*>(record->page.get()) : nullptr;
    auto page = host ? host->curPage() : nullptr;
    if (!page) return nullptr;
    // The same page is the section strip above the tabs; docked, it shows its tree instead.
    if (auto sections = page->getWidgets("toolbar_nav")) sections->setHidden(true);
    auto tree = std::dynamic_pointer_cast<list::ZEUIListView>(page->getWidgets(kTreeName));
    if (tree) tree->setHidden(false);
    return tree;
}

}  // namespace

const std::optional<std::vector<NavbarNode>>& navigationBarNodes() { return nodesSlot(); }
// Both slots are cleared together: with a provider left in the pending slot, tryShowNavigationBar
// would not ask the query again.
void resetNavigationBarNodes() {
    nodesSlot().reset();
    pendingSlot().reset();
}

// Matches by suffix in list order. For example "app/pages/a.xml&id=3" is cut to "app/pages/a.xml"
// and matches a node whose page is "pages/a.xml"; a URL without "&" is used whole.
std::string navigationBarPathForUrl(const std::vector<NavbarNode>& nodes, const std::string& url,
                                    const std::string& expanded) {
    const std::string u = url.substr(0, url.find('&'));
    if (u.empty() || u.find("f5/securitypage.xml") != std::string::npos) return {};
    for (const NavbarNode& n : nodes)
        if (u.ends_with(n.pageUrl) && (expanded.empty() || n.parentPath == expanded)) return n.fullPath;
    return {};
}

// This string is also the key under which the dock view finds the page again, so showing and
// hiding must both build it here.
std::string navigationBarPath() {
    std::string etc =
        browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("etcFolderPath").value_or("");
    if (!etc.empty() && etc.back() != '/') etc += '/';
    return etc + kBarPage;
}

void hideNavigationBar(dock::ZEUIDockView& view) {
    const std::string path = navigationBarPath();
    if (auto record = view.dockPageInfoWithPageUrl(path); record && record->page && !record->page->isHidden())
        view.dockPage(path, false, 0);
}

void tryShowNavigationBar(std::shared_ptr<dock::ZEUIDockView> view, const std::string& url) {
    if (!view) view = ZECommonFunction::currentDockView();
    if (!view) return;
    // Asks only when there is neither a list nor a pending provider, so repeated calls do not
    // start a second query.
    if (!nodesSlot() && !pendingSlot()) {
        auto registry = data::ZESDBManager::getSDBManager();
        if (auto provider = registry ? registry->dataProviderForKey(kQueryName) : nullptr) {
            // Held weakly so that a waiting callback does not keep the dock view alive; if the
            // view is gone by then, the list is still built but no call is repeated.
            std::weak_ptr<dock::ZEUIDockView> weak = view;
            pendingSlot() = provider;
            // Shared with the callback, which therefore sees the change to false made after
            // executeReaderWithCallback returns. True marks an answer that arrives inside that
            // call.
            auto answeredNow = std::make_shared<bool>(true);
            // An answer the provider already holds comes back at once: then the rows are read below
            // and the call does not run itself again.
            provider->executeReaderWithCallback([weak, url, answeredNow](data::ZEDataProvider& answer) {
                if (*answeredNow) return;
                pendingSlot().reset();
                if (nodesSlot()) return;
                buildNodes(answer);
                // Only rows run the call again: an answer without them waits for a later call.
                if (!nodesSlot()) return;
                // The list exists by now, so the repeated call skips the query block and cannot
                // loop.
                if (auto v = weak.lock()) tryShowNavigationBar(v, url);
            });
            *answeredNow = false;
            if (provider->numberOfRows() > 0) {
                buildNodes(*provider);
                if (nodesSlot()) pendingSlot().reset();
            }
        }
    }
    const std::string u = url.substr(0, url.find('&'));
    const std::string path = navigationBarPath();

    std::string expanded;
    std::shared_ptr<list::ZEUIListView> tree;
    if (auto record = view->dockPageInfoWithPageUrl(path)) {
        tree = treeOf(record);
        // A cursor on a row with children narrows the lookup to nodes whose parent path is that
        // row's path. This is read before docking, and only if the page already has a record.
        if (tree && tree->cursorrow() >= 0) {
            auto cell = std::dynamic_pointer_cast<cells::ZETreeNodeCell>(tree->getCellAtColumn(0, tree->cursorrow()));
            if (cell && cell->childrenCount > 0 && cell->path) expanded = *cell->path;
        }
    }
    // Empty without a list or a match, and the dockPage call below then hides the bar.
    const std::string shown =
        nodesSlot() ? navigationBarPathForUrl(*nodesSlot(), u, expanded) : std::string();
    auto record = view->dockPage(path, !shown.empty(), 0);
    if (!tree) tree = treeOf(record);
    if (!tree) return;
    if (platform::AppLog::isRunning())
        platform::AppLog::write("ZECommonFunction", nullptr, __func__, "url=" + u + ", browser=" + path);
    std::optional<std::string> current;
    // Translates the tree's current path back into its page, so that it can be compared with the
    // URL.
    if (tree->currentpath && !tree->currentpath->empty() && nodesSlot())
        for (const NavbarNode& n : *nodesSlot())
            if (n.fullPath == *tree->currentpath) {
                current = n.pageUrl;
                break;
            }
    // The list already on the URL's row is left alone.
    if (current && u.ends_with(*current) && expanded.empty()) return;
    tree->setCurrentpath(shown.empty() ? std::nullopt : std::optional<std::string>(shown));
    // With a parent row under the cursor, the cursor moves one row down, for example from 4 to 5.
    if (!expanded.empty()) tree->setCursorrow(tree->cursorrow() + 1);
}

// An object that is not a dock view casts to null, and the call then falls back to the current
// dock view.
HX_EXTENSION(ZECommonFunction, NavigationTreeBar) {
    c.declare({
        method("tryShowNavigationBar:withPageUrl:",
               [](ZECommonFunction&, const std::shared_ptr<platform::Object>& view, const std::string& url) {
                   frame::tryShowNavigationBar(std::dynamic_pointer_cast<dock::ZEUIDockView>(view), url);
               }),
    });
}

}  // namespace frame
