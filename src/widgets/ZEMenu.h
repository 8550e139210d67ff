// Menus written in page XML: a "menu" element with one "items" element of "menuItem" entries. The
// menu remembers the widget it was built for; choosing an item runs the item's script on that widget
// and then the widget's menuClickItem.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/XMLElement.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"

namespace widgets {

class ZEUIView;

class ZEMenuItem : public platform::MenuItem {
    HX_OBJECT(platform::MenuItem)
    // A unique view name until the node names it.
    ZEMenuItem();

    std::string name, actionScript, data, mark, ownerButtonData;
    // A sector item's id.
    std::string strData;
    // The layer-drawn button whose menu the item belongs to (owned; a higher layer's class).
    std::shared_ptr<platform::Object> parentButton;
    // "script:" and the action script.
    std::string description() const override;
};

class ZEMenu : public platform::Menu {
    HX_OBJECT(platform::Menu)
    ZEMenu() = default;

    // The widget that refreshes the items before the menu shows.
    std::string updateui;
    std::shared_ptr<ZEUIView> parentView() const { return parentView_.lock(); }
    void setParentView(const std::shared_ptr<ZEUIView>& view);

    // The node itself when it is a "menu" element, else its first child named "menu" in any case
    // (whose name must still be exactly "menu"); empty when there is none.
    static platform::XMLElement menuNode(const platform::XMLElement& node);
    static bool isWithMenuXMLNode(const platform::XMLElement& node) {
        return static_cast<bool>(menuNode(node));
    }
    // Fills `menu` (a new one when null) from the node; none for a malformed node.
    static std::shared_ptr<ZEMenu> menuWithXMLNode(const platform::XMLElement& node,
                                                   std::shared_ptr<ZEMenu> menu = nullptr);
    // Built for the widget: its items refreshed by the widget `updateui` names (else by the widget),
    // published in the page's script object under the node's "title".
    static std::shared_ptr<ZEMenu> menuCreateWithXMLNode(const platform::XMLElement& node,
                                                         const std::shared_ptr<ZEUIView>& view);
    // A new menu whose items, submenus' and sector items included, all carry `button` as their
    // parentButton; prepared for no widget. None for a malformed node.
    static std::shared_ptr<ZEMenu> menuWithXMLNodeWithAssociateObj(const platform::XMLElement& node,
                                                                   const std::shared_ptr<platform::Object>& button);
    // The same, then prepared for the widget as menuCreateWithXMLNode does (unprepared without one).
    static std::shared_ptr<ZEMenu> menuWithXMLNodeWithLayer(const platform::XMLElement& node,
                                                             const std::shared_ptr<ZEUIView>& view,
                                                             const std::shared_ptr<platform::Object>& button);

    // One item per watch-list sector of the user, appended: titled by the sector's name, its id as data,
    // the node's "script" as action with "this.data" made the quoted id and "this" the item's name;
    // each published in the owning widget's page under its name. Nothing without sectors.
    void addMenuUserStockSector(const platform::XMLElement& entry);
    // The same, each item carrying the button.
    void addMenuUserStockSectorwithAssociateObj(const platform::XMLElement& entry,
                                                const std::shared_ptr<platform::Object>& button);
    // The sector items in a menu of their own; none without sectors.
    std::shared_ptr<ZEMenu> createMenuUserStockSector(const platform::XMLElement& entry);
    // The index of the last item of that name; the largest 64-bit value for none.
    int64_t menuItemIndex(const std::string& name) const;

    // The action of every item built here.
    void defaultItemAction(const std::shared_ptr<platform::Object>& sender);

  private:
    // The sector items for `into`, published for this menu's owner.
    void appendSectorItems(const platform::XMLElement& entry, ZEMenu& into,
                           const std::shared_ptr<platform::Object>& button = nullptr);
    // Fills the menu from the node; with a button every item carries it and submenus are built alike,
    // unprepared; without one submenus are prepared for this menu's owner.
    static std::shared_ptr<ZEMenu> fillFromNode(const platform::XMLElement& node, std::shared_ptr<ZEMenu> menu,
                                                const std::shared_ptr<platform::Object>& button);
    // Refreshes the items through the widget `updateui` names (else the widget) and publishes the
    // menu under the node's title in the widget's page.
    static void prepareForView(ZEMenu& menu, const platform::XMLElement& node, const std::shared_ptr<ZEUIView>& view);
    std::weak_ptr<ZEUIView> parentView_;
};

}  // namespace widgets
