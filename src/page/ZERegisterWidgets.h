// Page files name widgets, list cells and cell values by short aliases; this registry maps them to
// class names. Widget aliases are exact-case; cell and value aliases are stored lower-cased and looked
// up as given. Widget classes may carry a tab order (0 or more: their widgets enter the page's
// tab-order list). Filled once at start-up; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/object/Object.h"

namespace platform {
class Class;
}

namespace page {

class ZERegisterWidgets {
  public:
    static ZERegisterWidgets& getInstance();
    // The built-in table, in its order.
    static void registerAllWidgets();

    // False for an empty alias or one already registered (the first class keeps it).
    bool registerWidgetsClass(std::string_view alias, std::string_view className);
    // The same; when stored and the tab order is 0 or more, the class gets that tab order.
    bool registerWidgetsClass(std::string_view alias, std::string_view className, int64_t tabOrder);
    // The class name, or "" for an unknown alias.
    std::string getWidgetsClassWithAlias(std::string_view alias) const;
    // The class of an alias, once that class exists (classes stay for the process); null otherwise.
    const platform::Class* widgetClassWithAlias(std::string_view alias) const;
    // -1 when the class has none.
    int64_t getWidgetTabOrderWithClassName(std::string_view className) const;
    // Every widget alias, sorted.
    std::vector<std::string> widgetAliases() const;
    // One alias of the class (which one, of several, is not fixed); "" when none.
    std::string getWidgetAliasForClassName(std::string_view className) const;

    void registerCellWithAlias(std::string_view alias, std::string_view className);
    std::shared_ptr<platform::Object> createCellWithAlias(std::string_view alias) const;
    void registerDataValueWithAlias(std::string_view alias, std::string_view className);
    std::shared_ptr<platform::Object> createDataValueWithAlias(std::string_view alias) const;
    // The data-value table (alias, class name), for the data layer's own copy.
    std::vector<std::pair<std::string, std::string>> dataValueAliases() const {
        return {values_.begin(), values_.end()};
    }

  private:
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    template <class T>
    using ByText = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;
    using Table = ByText<std::string>;
    static void registerLowered(Table& table, std::string_view alias, std::string_view className);
    static std::shared_ptr<platform::Object> createFrom(const Table& table, std::string_view alias,
                                                        std::string_view baseClass);

    Table widgets_, cells_, values_;
    ByText<int64_t> tabOrders_;
    // Aliases whose class was found; an alias never changes its class.
    mutable ByText<const platform::Class*> classes_;
};

}  // namespace page
