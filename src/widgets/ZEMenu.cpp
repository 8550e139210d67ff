/*
 * Builds menus from page XML, ties them to a widget and carries out the choice of an item. The
 * building functions meet in fillFromNode, which checks the node's shape, makes the items and
 * recurses into submenus, while sector placeholders expand into one item per watch-list sector.
 * prepareForView then lets a widget refresh the items and publishes the menu to the page's
 * scripts, so it must run after filling and needs a view. Items target the menu that holds them,
 * and a click comes back through defaultItemAction, which finds the owning widget, climbing the
 * parent menus if needed.
 */
#include "widgets/ZEMenu.h"

#include <fmt/format.h>

#include "data/ZEUserStock.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "platform/script/ScriptContext.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWidgetServices.h"

namespace widgets {

// Scripts reach menus through methods only.
HX_CLASS(ZEMenuItem) {
    // strData and parentButton are offered as getters only, with no setter or property beside
    // them. setState: narrows the script's 64-bit number to int.
    c.declare({
        property("name", &ZEMenuItem::name),
        property("actionScript", &ZEMenuItem::actionScript),
        property("data", &ZEMenuItem::data),
        property("mark", &ZEMenuItem::mark),
        property("ownerButtonData", &ZEMenuItem::ownerButtonData),
        method("name", [](ZEMenuItem& i) { return i.name; }),
        method("setName:", [](ZEMenuItem& i, std::string n) { i.name = std::move(n); }),
        method("actionScript", [](ZEMenuItem& i) { return i.actionScript; }),
        method("data", [](ZEMenuItem& i) { return i.data; }),
        method("mark", [](ZEMenuItem& i) { return i.mark; }),
        method("strData", [](ZEMenuItem& i) { return i.strData; }),
        method("parentButton", [](ZEMenuItem& i) { return i.parentButton; }),
        method("title", [](ZEMenuItem& i) { return i.title(); }),
        method("setTitle:", [](ZEMenuItem& i, std::string t) { i.setTitle(std::move(t)); }),
        method("state", [](ZEMenuItem& i) { return static_cast<int64_t>(i.state()); }),
        method("setState:", [](ZEMenuItem& i, int64_t s) { i.setState(static_cast<int>(s)); }),
        method("enabled", [](ZEMenuItem& i) { return i.isEnabled(); }),
        method("setEnabled:", [](ZEMenuItem& i, bool on) { i.setEnabled(on); }),
    });
}

HX_CLASS(ZEMenu) {
    c.declare({
        property("updateui", &ZEMenu::updateui),
        method("updateui", [](ZEMenu& m) { return m.updateui; }),
        method("setUpdateui:", [](ZEMenu& m, std::string u) { m.updateui = std::move(u); }),
        method("parentView", &ZEMenu::parentView),
        method("defaultItemAction:", &ZEMenu::defaultItemAction),
        method("menuItemIndex:", &ZEMenu::menuItemIndex),
    });
}

// The generated name matters for sector items, which get no name from XML: their scripts and their
// global variable both use it.
ZEMenuItem::ZEMenuItem() : name(getUniViewID("ZEMenuItem")) {}

// The view is held weakly here, so an open menu does not keep its widget alive and parentView()
// turns null once the widget is gone.
void ZEMenu::setParentView(const std::shared_ptr<ZEUIView>& view) {
    parentView_ = view;
    setOwnerView(view);
}

std::string ZEMenuItem::description() const {
    return "script:" + actionScript;
}

namespace {

// Has to stay the same text as the method name declared for ZEMenu above, since items carry their
// action as this string.
constexpr const char* kItemAction = "defaultItemAction:";

// The key equivalent of a node: one character, or "tab" for ⇥; empty for anything else.
std::string keyEquivalentOf(const std::string& text) {
    if (text == "tab") return "\u21e5";
    // Validity is checked first because the length below is read from the lead byte alone.
    if (text.empty() || !platform::isValidUtf8(text)) return {};
    size_t lead = static_cast<unsigned char>(text[0]);
    // "a" has lead 0x61, so length 1 matches its size and it is kept. "ab" also gives 1 but has
    // size 2, so the result is empty. A three-byte character such as "⇥" starts with 0xE2 and
    // gives 3.
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return text.size() == length ? text : std::string();
}

void applyKeyEquivalent(platform::MenuItem& item, const platform::XMLElement& node) {
    std::string key = keyEquivalentOf(node.attribute("keyEquivalent"));
    // Without a usable key the modifier attributes are ignored too.
    if (key.empty()) return;
    item.setKeyEquivalent(key);
    uint32_t mask = 0;
    if (platform::boolValue(node.attribute("control"))) mask |= platform::kModifierControl;
    if (platform::boolValue(node.attribute("shift"))) mask |= platform::kModifierShift;
    if (platform::boolValue(node.attribute("command"))) mask |= platform::kModifierCommand;
    // When no modifier is switched on, the mask is not touched and the item keeps the one it
    // already has.
    if (mask) item.setKeyEquivalentModifierMask(mask);
}

}  // namespace

platform::XMLElement ZEMenu::menuNode(const platform::XMLElement& node) {
    if (!node) return {};
    if (node.name() == "menu") return node;
    // The search ends at the first child matching in any case, so a "Menu" child yields nothing
    // even if a "menu" child follows it.
    for (const platform::XMLElement& child : node.children())
        if (platform::asciiEqualsIgnoreCase(child.name(), "menu"))
            return child.name() == "menu" ? child : platform::XMLElement();
    return {};
}

std::shared_ptr<ZEMenu> ZEMenu::menuWithXMLNode(const platform::XMLElement& node,
                                                std::shared_ptr<ZEMenu> menu) {
    return fillFromNode(node, std::move(menu), nullptr);
}

std::shared_ptr<ZEMenu> ZEMenu::menuWithXMLNodeWithAssociateObj(const platform::XMLElement& node,
                                                                const std::shared_ptr<platform::Object>& button) {
    return fillFromNode(node, nullptr, button);
}

std::shared_ptr<ZEMenu> ZEMenu::fillFromNode(const platform::XMLElement& node, std::shared_ptr<ZEMenu> menu,
                                             const std::shared_ptr<platform::Object>& button) {
    platform::XMLElement menuElement = menuNode(node);
    if (!menuElement) return nullptr;
    // Exactly one child, "items", holding something.
    std::vector<platform::XMLElement> children = menuElement.children();
    // Text directly inside the menu element is refused as well, not just extra child elements.
    if (children.size() != 1 || children[0].name() != "items" || !menuElement.text().empty()) return nullptr;
    const platform::XMLElement items = children[0];
    // An items element holding only text passes this test and gives a menu without items.
    if (items.children().empty() && items.text().empty()) return nullptr;

    // With a button the passed menu is set aside, so the items go into a new one and never mix
    // with items already there.
    if (!menu || button) menu = std::make_shared<ZEMenu>();
    menu->setTitle(menuElement.attribute("title"));
    menu->updateui = menuElement.attribute("updateui");
    for (const platform::XMLElement& entry : items.children("menuItem")) {
        // Only a missing title drops the entry; an empty one still makes an item.
        if (!entry.hasAttribute("title")) continue;
        const std::string title = entry.attribute("title");
        // The placeholder is expanded on the spot, so the sector items take its place in the order
        // of the entries.
        if (platform::asciiEqualsIgnoreCase(title, "[UserSector]")) {
            menu->appendSectorItems(entry, *menu, button);
            continue;
        }
        if (title == "-") {
            menu->addItem(platform::MenuItem::separatorItem());
            continue;
        }
        auto item = std::make_shared<ZEMenuItem>();
        // Without the attribute the unique name from the constructor stays; an empty attribute
        // would replace it.
        if (entry.hasAttribute("name")) item->name = entry.attribute("name");
        item->setTitle(title);
        // The target is the menu being filled, so for a submenu's item defaultItemAction runs on
        // the submenu, not on the top menu.
        item->setTarget(menu);
        item->setAction(kItemAction);
        applyKeyEquivalent(*item, entry);
        item->mark = entry.attribute("mark");
        menu->addItem(item);
        item->data = entry.attribute("data");
        if (entry.hasAttribute("enabled")) item->setEnabled(platform::boolValue(entry.attribute("enabled")));
        item->ownerButtonData = entry.attribute("ownerButtonData");
        item->parentButton = button;
        if (platform::XMLElement sub = entry.firstChild("menu")) {
            // The plain route hands down this menu's view, so it must be set before filling. The
            // button route passes none, and such submenus find their widget on a click by
            // climbing.
            auto submenu =
                button ? fillFromNode(sub, nullptr, button) : menuCreateWithXMLNode(sub, menu->parentView());
            // A malformed submenu costs only the submenu; the item itself stays.
            if (submenu) item->setSubmenu(submenu);
        }
        if (platform::XMLElement connections = entry.firstChild("connections"))
            if (platform::XMLElement action = connections.firstChild("action"))
                item->actionScript = action.attribute("script");
    }
    return menu;
}

std::shared_ptr<ZEMenu> ZEMenu::menuCreateWithXMLNode(const platform::XMLElement& node,
                                                      const std::shared_ptr<ZEUIView>& view) {
    auto menu = std::make_shared<ZEMenu>();
    // With no view the node is not read and the caller gets an empty menu, not null.
    if (!view) return menu;
    // Set before filling because fillFromNode reads it for submenus and for publishing sector
    // items.
    menu->setParentView(view);
    if (!menuWithXMLNode(node, menu)) return nullptr;
    prepareForView(*menu, node, view);
    return menu;
}

std::shared_ptr<ZEMenu> ZEMenu::menuWithXMLNodeWithLayer(const platform::XMLElement& node,
                                                         const std::shared_ptr<ZEUIView>& view,
                                                         const std::shared_ptr<platform::Object>& button) {
    // Filling comes before the view is set here, so the submenus are built without a view of their
    // own.
    auto menu = menuWithXMLNodeWithAssociateObj(node, button);
    if (!menu || !view) return menu;
    menu->setParentView(view);
    prepareForView(*menu, node, view);
    return menu;
}

void ZEMenu::prepareForView(ZEMenu& menu, const platform::XMLElement& node, const std::shared_ptr<ZEUIView>& view) {
    // shared_from_this requires the menu to be owned by a shared_ptr already; one built on the
    // stack would throw here.
    auto shared = std::static_pointer_cast<ZEMenu>(menu.shared_from_this());
    std::shared_ptr<ZEUIView> refresher;
    ZEWidgetPage* page = view->pageService();
    if (page && !menu.updateui.empty()) refresher = page->getWidgetWithView(menu.updateui, *view);
    // The view itself steps in when there is no page, updateui is empty or the named widget is not
    // found.
    if (!refresher) refresher = view;
    refresher->recursionMenuUpdateUI(shared);
    // The title is read from the node that was passed in. If that is a wrapper around the menu
    // element, its title counts here, while the menu's own title came from the inner element.
    if (std::string title = node.attribute("title"); !title.empty() && page)
        if (platform::ScriptContext* context = page->scriptobj())
            context->setGlobal(title, platform::Value(shared));
    // The walk above already saw them; the top level goes round once more, as scripts expect.
    for (const auto& item : menu.items())
        if (std::dynamic_pointer_cast<ZEMenuItem>(item)) refresher->menuUpdateUI(item);
}

void ZEMenu::addMenuUserStockSector(const platform::XMLElement& entry) {
    appendSectorItems(entry, *this);
}

void ZEMenu::addMenuUserStockSectorwithAssociateObj(const platform::XMLElement& entry,
                                                    const std::shared_ptr<platform::Object>& button) {
    appendSectorItems(entry, *this, button);
}

// The items go into and target the new menu, but publishing uses the page of this menu's owner, so
// call it on a menu that has its view.
std::shared_ptr<ZEMenu> ZEMenu::createMenuUserStockSector(const platform::XMLElement& entry) {
    auto menu = std::make_shared<ZEMenu>();
    appendSectorItems(entry, *menu);
    return menu->items().empty() ? nullptr : menu;
}

void ZEMenu::appendSectorItems(const platform::XMLElement& entry, ZEMenu& into,
                               const std::shared_ptr<platform::Object>& button) {
    if (!entry) return;
    auto stocks = data::ZEUserStock::defaultInstance();
    if (!stocks) return;
    std::shared_ptr<ZEUIView> owner = parentView();
    // Without an owner, page or script object the items are still built and just not published.
    platform::ScriptContext* context =
        owner && owner->pageService() ? owner->pageService()->scriptobj() : nullptr;
    const std::string script = entry.attribute("script");
    for (const auto& sector : stocks->getSectorAll()) {
        // The id goes into the script between double quotes: one that could end them is not offered.
        const std::string& id = sector->sectorID;
        if (id.find_first_of("\"\\\n\r") != std::string::npos) {
            HXLOG("sector id {} cannot be quoted in a menu script", id);
            continue;
        }
        auto item = std::make_shared<ZEMenuItem>();
        item->setTitle(sector->sectorName);
        item->data = id;
        item->strData = id;
        item->parentButton = button;
        item->setTarget(std::static_pointer_cast<ZEMenu>(into.shared_from_this()));
        item->setAction(kItemAction);
        if (!script.empty()) {
            // "this" is replaced in the template's own text only, never inside an inserted id.
            std::string text;
            size_t from = 0;
            // For f(this.data, this) with id 5 and item name N, the match is at 2, the text
            // becomes f("5" and from moves to 11, past the nine characters of "this.data". The
            // rest then turns into , N) and the script is f("5", N).
            for (size_t at; (at = script.find("this.data", from)) != std::string::npos; from = at + 9)
                text += platform::replaceAll(script.substr(from, at - from), "this", item->name) + "\"" + id +
                        "\"";
            item->actionScript = text + platform::replaceAll(script.substr(from), "this", item->name);
        }
        into.addItem(item);
        // The script above names the item where the template said "this", so that name has to
        // exist as a global for the script to reach the item.
        if (context)
            context->setGlobal(item->name, platform::Value(std::static_pointer_cast<platform::Object>(item)));
    }
}

int64_t ZEMenu::menuItemIndex(const std::string& name) const {
    // Start value and "not found" answer in one. Test for it before using the result as an index;
    // separators count as positions too.
    int64_t found = INT64_MAX;
    const auto& all = items();
    for (size_t i = 0; i < all.size(); ++i)
        if (auto* item = dynamic_cast<const ZEMenuItem*>(all[i].get()); item && item->name == name)
            found = static_cast<int64_t>(i);
    return found;
}

void ZEMenu::defaultItemAction(const std::shared_ptr<platform::Object>& sender) {
    auto item = std::dynamic_pointer_cast<ZEMenuItem>(sender);
    if (!item) return;
    HXLOG("menuitem @{} action {}", item->title(), kItemAction);
    std::shared_ptr<ZEUIView> owner = parentView();
    // The climb stops at the nearest parent menu with a living view and stores that view in this
    // menu, so the next click need not climb. Parents that are not a ZEMenu are passed over.
    for (auto up = supermenu(); !owner && up; up = up->supermenu())
        if (auto* zm = dynamic_cast<ZEMenu*>(up.get()); zm && zm->parentView()) {
            owner = zm->parentView();
            setParentView(owner);
        }
    if (!owner) {
        HXLOG("菜单没有找到对应的视图@{}", __func__);
        return;
    }
    // The script runs first and the widget is told afterwards, even when there is no script. The
    // shared pointers held here keep widget and item alive if the script drops them.
    if (!item->actionScript.empty()) {
        HXLOG("menu execute script {}", item->actionScript);
        owner->executeScript(item->actionScript);
    }
    owner->menuClickItem(item);
}

}  // namespace widgets
