/*
 * Turns the short alias of a widget, list cell or cell value into a class name, and from there
 * into a class or a new object. The built-in tables go through the same register methods other
 * callers use, so registration order decides who owns an alias. Widget lookups hand back a name or
 * a class and leave creation to the caller, while cell and value lookups create the object here
 * after checking its kind. Classes are looked up by name at the moment of use, so a table may name
 * a class before it exists.
 */
#include "page/ZERegisterWidgets.h"

#include <algorithm>

#include "platform/Text.h"
#include "platform/object/Class.h"

namespace page {

namespace {

struct BuiltIn {
    const char* alias;
    const char* className;
    // Negative means no entry in tabOrders_. The order is kept per class, not per alias:
    // "listview" and "droplist" both write 1 for ZEUIListView.
    int64_t tabOrder;
};

// The aliases of every widget class of the system; classes not built yet simply cannot be created.
constexpr BuiltIn kWidgets[] = {
    {"page", "ZEUIPage", -1},
    {"securitypage", "ZEUISecurityPage", -1},
    {"view", "ZEUIView", -1},
    {"shrink", "ZEUIShrinkView", -1},
    {"button", "ZEUIButton", -1},
    {"oldtoolbar", "ZEUIToolBarView", 1},
    {"toolbar", "ZEUINewToolBarView", 1},
    {"menutoolbar", "ZEUIMenuToolBar", -1},
    {"menubutton", "ZEUIMenuToolBarButton", -1},
    {"iframe", "ZEUIInnerBrowser", 1},
    {"chart", "XChartView", 1},
    {"webbrowser", "ZEUIWebBrowser", 1},
    {"table", "XTableView", -1},
    {"userstockreport", "ZEUIUserStockReportView", 1},
    {"label", "ZEUILabel", -1},
    {"textview", "XTextView", -1},
    {"textfield", "ZEUITextView", -1},
    {"panel", "XPanelView", -1},
    // The query-bound views the panel designer makes, as its saved pages name them.
    {"xlabel", "XLabelView", -1},
    {"xlist", "XListView", 1},
    {"xedit", "XEdit", 1},
    {"xtoolbar", "XToolBar", -1},
    {"xgroup", "XGroupView", -1},
    {"xtab", "XTabView", -1},
    {"xthumbnail", "XThumbnailView", -1},
    {"xbrowser", "XBrowserView", 1},
    {"xscrollpanel", "XPanelScrollView", -1},
    {"combobox", "ZEUIComboBox", 1},
    {"datepicker", "ZEUIDatePicker", 1},
    {"yearpicker", "ZEUIYearPicker", 1},
    {"listview", "ZEUIListView", 1},
    {"droplist", "ZEUIListView", 1},
    {"header", "ZEUIListHeaderView", -1},
    {"edit", "ZEUIEdit", 1},
    {"scrollview", "ZEUIScrollView", -1},
    {"homepagebutton", "ZEUIHomePageButton", -1},
    {"timebutton", "ZEUITimeButton", -1},
    {"homepageleftview", "ZEUIHomePageLeftView", -1},
    {"userdrawicon", "ZEUIUserDrawIcon", -1},
    {"logo", "ZEUIStatusLogoView", -1},
    {"time", "ZEUIStatusBarTimeView", -1},
    {"connectstatus", "ZEUIConnectStatusView", -1},
    {"keyboardgenius", "ZEUIKeyboardGeniusStatusView", -1},
    {"image", "ZEUIImage", -1},
    {"containerequalandlastroll", "ZEUIIndexContainer", -1},
    {"top10sharehd", "ZEUITop10Sharehd", -1},
    {"container", "ZEUIContainer", -1},
    {"samesubview", "ZEUISameSubView", -1},
    {"samesubviewbasecontainer", "ZEUISameSubViewBase", -1},
    {"progress", "ZEUIProgress", -1},
    {"newsbar", "ZEUINewsBar", -1},
    {"rainbow", "ZEUIRainbowBar", -1},
    {"titlebar", "ZEUITitleBarView", -1},
    {"tContainer", "ZEUIToolbarContainer", -1},
    {"styleDesign", "ZEUIStyleDesign", -1},
    {"querylog", "ZEUIQueryLogWidget", -1},
    {"stylelistview", "ZEUIStyleListView", -1},
    {"stylelabel", "ZEUIStyleLabelItem", -1},
    {"stylecolor", "ZEUIStyleColorItem", -1},
    {"stylefloat", "ZEUIStyleFloatItem", -1},
    {"stylefont", "ZEUIStyleEditItem", -1},
    {"usersectorset_dialog", "ZEUIUserSectorSetPage", -1},
    {"templateview", "ZEUIViewTemplate", -1},
    {"dataSource", "ZEDataSource", -1},
    {"treerpt_ds", "ZETreerptDataSource", -1},
    {"multilevel_ds", "ZEMultiLevelDataSource", -1},
};

// Keys here are written in lower case because a lookup does not change the case of its alias, so
// the stored form is the one page files must use.
constexpr std::pair<const char*, const char*> kCells[] = {
    {"text", "ZETextCell"},           {"treenode", "ZETreeNodeCell"},      {"thumbnail", "ZEThumbnailCell"},
    {"livenews", "ZELiveNewsCell"},   {"financenews", "ZEFinanceNewsCell"}, {"check", "ZECheckCell"},
    {"delivery", "ZEDeliveryNameCell"}, {"link", "ZELinkCell"},           {"icon", "ZEIconCell"},
    {"style", "ZEStyleCell"},         {"widgets", "ZEControlCell"},        {"ratio", "ZERatioCell"},
    {"f5userstockcell", "ZEF5UserStockCell"},
};

}  // namespace

ZERegisterWidgets& ZERegisterWidgets::getInstance() {
    // Allocated once and never deleted, so no destructor runs at exit and code that runs late in
    // shutdown can still use the registry.
    static ZERegisterWidgets* instance = new ZERegisterWidgets;
    return *instance;
}

// A second call changes nothing: widget aliases already taken are refused together with their tab
// order, and cell and value aliases keep their class. An alias registered before the first call
// wins over the built-in one for the same reason.
void ZERegisterWidgets::registerAllWidgets() {
    ZERegisterWidgets& r = getInstance();
    for (const BuiltIn& w : kWidgets) r.registerWidgetsClass(w.alias, w.className, w.tabOrder);
    for (const auto& [alias, cls] : kCells) r.registerCellWithAlias(alias, cls);
    // "style" is a cell alias as well; the two live in separate tables, so ZEStyleCell and
    // ZEStyleValue do not collide.
    r.registerDataValueWithAlias("style", "ZEStyleValue");
}

bool ZERegisterWidgets::registerWidgetsClass(std::string_view alias, std::string_view className) {
    if (alias.empty()) return false;
    // emplace leaves an existing entry untouched and reports false. widgetClassWithAlias relies on
    // this: a class it has cached for an alias cannot go stale.
    return widgets_.emplace(std::string(alias), std::string(className)).second;
}

bool ZERegisterWidgets::registerWidgetsClass(std::string_view alias, std::string_view className, int64_t tabOrder) {
    bool stored = registerWidgetsClass(alias, className);
    // A refused alias must not touch the order of the class it named. A further alias of the same
    // class with an order of 0 or more replaces the earlier order; one with -1 leaves it as it
    // was.
    if (stored && tabOrder >= 0) tabOrders_[std::string(className)] = tabOrder;
    return stored;
}

std::string ZERegisterWidgets::getWidgetsClassWithAlias(std::string_view alias) const {
    auto it = widgets_.find(alias);
    return it == widgets_.end() ? std::string() : it->second;
}

// Tries the cache first, then resolves the class name through the platform.
const platform::Class* ZERegisterWidgets::widgetClassWithAlias(std::string_view alias) const {
    if (auto it = classes_.find(alias); it != classes_.end()) return it->second;
    auto it = widgets_.find(alias);
    if (it == widgets_.end()) return nullptr;
    const platform::Class* cls = platform::Class::named(it->second);
    // A miss is not cached, so an alias whose class is created later is found by a later call.
    if (cls) classes_.emplace(it->first, cls);
    return cls;
}

int64_t ZERegisterWidgets::getWidgetTabOrderWithClassName(std::string_view className) const {
    auto it = tabOrders_.find(className);
    return it == tabOrders_.end() ? -1 : it->second;
}

std::vector<std::string> ZERegisterWidgets::widgetAliases() const {
    std::vector<std::string> out;
    out.reserve(widgets_.size());
    for (const auto& entry : widgets_) out.push_back(entry.first);
    // The map has no fixed order. The sort compares bytes, so capitals come first: "styleDesign"
    // stands before "stylecolor".
    std::sort(out.begin(), out.end());
    return out;
}

// Walks the whole map, as there is no index by class name; for ZEUIListView the answer may be
// "listview" or "droplist".
std::string ZERegisterWidgets::getWidgetAliasForClassName(std::string_view className) const {
    for (const auto& [alias, cls] : widgets_)
        if (cls == className) return alias;
    return {};
}

void ZERegisterWidgets::registerLowered(Table& table, std::string_view alias, std::string_view className) {
    std::string key = platform::asciiLowercase(alias);
    auto it = table.find(key);
    // The first class with a non-empty name keeps the alias; an entry with an empty name may still
    // be filled. With "text" stored, registering "TEXT" changes nothing.
    if (it != table.end() && !it->second.empty()) return;
    table[key] = std::string(className);
}

// Gives null for an unknown alias, an empty class name, a class that does not exist yet or one of
// the wrong kind. The class is looked up again at each creation.
std::shared_ptr<platform::Object> ZERegisterWidgets::createFrom(const Table& table, std::string_view alias,
                                                                std::string_view baseClass) {
    auto it = table.find(std::string(alias));
    if (it == table.end() || it->second.empty()) return nullptr;
    const platform::Class* cls = platform::Class::named(it->second);
    // Only classes of the kind the table is for: a cell alias never makes some other object.
    if (!cls || !cls->isKindOf(baseClass)) return nullptr;
    return cls->create();
}

void ZERegisterWidgets::registerCellWithAlias(std::string_view alias, std::string_view className) {
    registerLowered(cells_, alias, className);
}

std::shared_ptr<platform::Object> ZERegisterWidgets::createCellWithAlias(std::string_view alias) const {
    return createFrom(cells_, alias, "ZEBaseCell");
}

void ZERegisterWidgets::registerDataValueWithAlias(std::string_view alias, std::string_view className) {
    registerLowered(values_, alias, className);
}

std::shared_ptr<platform::Object> ZERegisterWidgets::createDataValueWithAlias(std::string_view alias) const {
    return createFrom(values_, alias, "ZEDataValue");
}

}  // namespace page
