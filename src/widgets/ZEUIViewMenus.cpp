// ZEUIView: the context menu of a widget's XML, the page scripts that refresh its items and hear the
// choice, and the widget information of Option+O.
#include <fmt/format.h>

#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "platform/object/ClassBuilder.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "widgets/PropValueCoding.h"
#include "widgets/ZEMenu.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEViewExtensions.h"
#include "widgets/ZEWidgetServices.h"

namespace widgets {

using platform::Value;

// Builds a widget's context menu from its XML, lets page scripts refresh the items and hear the
// choice, and shows an alert with widget information. popUpContextMenu calls menuFromNode, which
// creates the menu, sets it on the widget and runs recursionMenuUpdateUI over the items. That
// calls menuUpdateUI on the widget the menu names, which hands the item and the looked-up objects
// to the script. PopopSelectMenu takes a separate path, where a single item carries the action to
// defaultItemAction.
HX_EXTENSION(ZEUIView, ZEUIViewMenus) {
    c.declare({
        method("menuUpdateUI:", &ZEUIView::menuUpdateUI),
        method("menuClickItem:", &ZEUIView::menuClickItem),
        method("recursionMenuUpdateUI:", &ZEUIView::recursionMenuUpdateUI),
        method("PopopSelectMenu", &ZEUIView::PopopSelectMenu),
        method("defaultItemAction:", &ZEUIView::defaultItemAction),
    });
}

namespace {

// Serves as the item's title and as the name defaultItemAction checks, so both places must use
// this constant.
constexpr const char* kInfoItem = "元件信息";

// The view itself is tested first, so a template finds itself.
ZEWidgetTemplate* enclosingTemplate(platform::View* v) {
    for (; v; v = v->superview().get())
        if (auto* t = dynamic_cast<ZEWidgetTemplate*>(v)) return t;
    return nullptr;
}

// Casts across from the template type to the widget type. The result is null without a template
// and also for a template that is not a ZEUIView.
ZEUIView* templateView(platform::View* v) { return dynamic_cast<ZEUIView*>(enclosingTemplate(v)); }

std::string orNullViewMenus(const std::optional<std::string>& text) { return text.value_or("(null)"); }

}  // namespace

std::shared_ptr<ZEMenu> ZEUIView::menuFromNode(const platform::XMLElement& node) {
    if (!node) return nullptr;
    // The node may be the menu element itself or hold it as a child.
    platform::XMLElement menuNode = node.name() == "menu" ? node : node.firstChild("menu");
    if (!menuNode) return nullptr;
    auto self = std::static_pointer_cast<ZEUIView>(shared_from_this());
    auto menu = ZEMenu::menuCreateWithXMLNode(menuNode, self);
    if (!menu) return nullptr;
    // Set before the update scripts run, so they meet the widget with this menu already in place.
    setMenu(menu);
    recursionMenuUpdateUI(menu);
    return menu;
}

void ZEUIView::popUpContextMenu(const platform::Event& e) {
    // The null view stands for window coordinates, in which locationInWindow is given.
    const platform::Point at = convertPointFromView(e.locationInWindow, nullptr);
    if (auto menu = menuFromNode(xmlNode())) {
        // A key the menu does not know makes it refresh its items.
        menu->performKeyEquivalent(platform::Event::key(platform::EventType::kKeyDown, platform::kVK_RightArrow));
        menu->popUpMenuPositioningItem(nullptr, at, sharedView());
    }
    // Each call builds the menu anew from the XML, so none is kept on the widget afterwards.
    setMenu(nullptr);
}

void ZEUIView::recursionMenuUpdateUI(const std::shared_ptr<platform::Menu>& menu) {
    if (!menu) return;
    std::shared_ptr<ZEUIView> updater;
    // updateui names the widget whose script refreshes this menu's items. If it is empty or not
    // found, this widget does it.
    if (auto* zm = dynamic_cast<ZEMenu*>(menu.get()); zm && !zm->updateui.empty())
        if (ZEWidgetPage* p = pageService()) updater = p->getWidgetWithView(zm->updateui, *this);
    if (!updater) updater = std::static_pointer_cast<ZEUIView>(shared_from_this());
    // Items a script adds meanwhile are visited too.
    for (long i = 0; i < menu->numberOfItems(); ++i) {
        auto item = menu->itemAtIndex(i);
        if (!item || item->isSeparatorItem()) continue;
        updater->menuUpdateUI(item);
        // The submenu is asked for after the script has run, so one the script attaches is visited
        // too. The recursion stays on this widget, so a submenu without updateui falls back to
        // this widget and not to the outer menu's updater.
        if (auto sub = item->submenu()) recursionMenuUpdateUI(sub);
    }
}

void ZEUIView::menuUpdateUI(const std::shared_ptr<platform::MenuItem>& item) {
    const Text& pattern = script(ZEScript::menuupdateui);
    ZEWidgetPage* p = pageService();
    platform::ScriptContext* context = p ? p->scriptobj() : nullptr;
    if (!pattern || pattern->empty() || !context) return;
    // The widget and the item come first in both forms of the call.
    std::vector<Value> args{Value(sharedView()), Value(std::static_pointer_cast<platform::Object>(item))};
    const size_t open = pattern->find('(');
    // Without a bracket the whole text is the function name, and it gets just these two arguments.
    if (open == std::string::npos) {
        context->callFunction(*pattern, args);
        return;
    }
    const std::string function = pattern->substr(0, open);
    if (function.empty()) return;
    // "f(a, b)": the objects the names stand for, then the names themselves. Without ")" there are none.
    std::vector<std::string> names;
    // For "f(a,b)" open is 1 and close is 5, so the three characters from position 2 are taken:
    // "a,b", which splits into "a" and "b".
    if (size_t close = pattern->find(')', open); close != std::string::npos)
        names = separatedByString(std::string_view(*pattern).substr(open + 1, close - open - 1), ",");
    ZEUIView* tmpl = templateView(this);
    // The same object as its template type again, needed for the three data lookups below; null
    // without a template.
    auto* tmplRegistry = dynamic_cast<ZEWidgetTemplate*>(tmpl);
    for (const std::string& name : names) {
        bool found = false;
        if (tmplRegistry) {
            Value v;
            if (auto sdb = tmplRegistry->getSdb(name)) v = Value(sdb);
            else if (auto set = tmplRegistry->getDataSet(name)) v = Value(set);
            else if (auto source = tmplRegistry->getDataSource(name)) v = Value(source);
            if (!v.isNil()) {
                args.push_back(std::move(v));
                found = true;
            }
        }
        // This lookup runs even after a match in the template, and both results are then passed.
        if (auto widget = p->getWidgetWithView(name, *this)) {
            args.emplace_back(widget);
            found = true;
        }
        if (found) continue;
        // The page is asked last, in the same order as the template. A name found nowhere is
        // passed as text, so each name adds at least one argument in this loop.
        if (auto sdb = p->getSdb(name)) args.emplace_back(sdb);
        else if (auto set = p->getDataSet(name)) args.emplace_back(set);
        else if (auto source = p->getDataSource(name)) args.emplace_back(source);
        else args.emplace_back(name);
    }
    // For "f(a,b)" with one match per name the script gets six arguments: the widget, the item,
    // two objects, then "a" and "b".
    for (const std::string& name : names) args.emplace_back(name);
    context->callFunction(function, args);
}

void ZEUIView::menuClickItem(const std::shared_ptr<platform::MenuItem>& item) {
    // Unlike the update script's text, this one is used whole as the function name, with no
    // argument list read from it.
    const Text& function = script(ZEScript::menuclickitem);
    ZEWidgetPage* p = pageService();
    platform::ScriptContext* context = p ? p->scriptobj() : nullptr;
    if (!function || function->empty() || !context) return;
    std::vector<Value> args{Value(sharedView()), Value(std::static_pointer_cast<platform::Object>(item))};
    context->callFunction(*function, args);
}

void ZEUIView::PopopSelectMenu() {
    // Never shown: the item only carries the action.
    auto menu = std::make_shared<ZEMenu>();
    auto item = std::make_shared<ZEMenuItem>();
    item->name = kInfoItem;
    item->setTitle(kInfoItem);
    item->setTarget(shared_from_this());
    item->setAction("defaultItemAction:");
    menu->addItem(item);
    // Sends defaultItemAction: to this widget, with the item as the sender that is checked there.
    item->perform();
}

void ZEUIView::defaultItemAction(const std::shared_ptr<platform::Object>& sender) {
    auto item = std::dynamic_pointer_cast<ZEMenuItem>(sender);
    // A sender that is no ZEMenuItem, or one with another name, is ignored.
    if (!item || item->name != kInfoItem) return;
    ZEWidgetPage* p = pageService();
    std::string text = fmt::format("页面:{} \n\n 元件名:", p ? p->url() : std::string("(null)")) + orNullViewMenus(name());
    // The provider and parent lines appear only for a widget with an identify; the page, name and
    // SQL texts do not depend on it.
    if (identify) {
        text += fmt::format("\n元件 identify: {}", *identify);
        auto provider = dataProvider();
        text += fmt::format("\n元件sdb identify: {}", provider ? orNullViewMenus(provider->identify) : std::string("(null)"));
        if (auto parent = superview()) {
            auto* parentWidget = dynamic_cast<ZEUIView*>(parent.get());
            std::string parentName = orNullViewMenus(viewName(*parent));
            std::string parentIdentify = parentWidget ? orNullViewMenus(parentWidget->identify) : std::string("(null)");
            // The template line is added only when the direct parent is itself a template.
            if (parentWidget && dynamic_cast<ZEWidgetTemplate*>(parentWidget))
                text += fmt::format("\n父元件name: {}\n父元件 identify: {}\n父元件模版: {}", parentName, parentIdentify,
                                    orNullViewMenus(parentWidget->ref));
            else
                text += fmt::format("\n父元件name: {}\n父元件 identify: {}", parentName, parentIdentify);
            // The search starts above the parent, so a parent that is a template is not reported a
            // second time here.
            if (ZEUIView* grand = templateView(parent->superview().get()))
                text += fmt::format("\n祖元件模版: {}", orNullViewMenus(grand->ref));
        }
    }
    // The SQL model and the provider's query string are each added only when present, so the alert
    // may show both, one or neither.
    if (auto provider = getFirstProvider()) {
        if (const auto& model = provider->sqlmodel()) text += "\n\n sql模板:" + *model;
        if (auto query = provider->getStringQuery()) text += "\n\n sql执行:" + *query;
    }
    platform::Alert alert;
    alert.setMessageText(text);
    alert.runModal();
}

}  // namespace widgets
