// The widget alias registry.
#include <gtest/gtest.h>

#include "page/ZERegisterWidgets.h"
#include "platform/object/Class.h"

namespace page {
namespace {

// Checks the built-in aliases of the widget registry and how its lookups treat case and unknown
// names. The tests share the one getInstance object, so what they register stays for later tests
// in the process. The alias page cannot be taken over, a wrong case or unknown name gives an empty
// string, and ZEUIListView answers to two aliases, so its reverse lookup may give either.
TEST(AliasRegistry, BuiltInTable) {
    ZERegisterWidgets& r = ZERegisterWidgets::getInstance();
    EXPECT_FALSE(r.registerWidgetsClass("page", "Other"));
    EXPECT_FALSE(r.registerWidgetsClass("", "Other"));
    EXPECT_EQ(r.getWidgetsClassWithAlias("page"), "ZEUIPage");
    struct Lookup {
        const char* alias;
        const char* className;
    } lookups[] = {{"Page", ""}, {"tcontainer", ""}, {"tContainer", "ZEUIToolbarContainer"},
                   {"droplist", "ZEUIListView"}, {"dataSource", "ZEDataSource"}};
    for (const Lookup& l : lookups) EXPECT_EQ(r.getWidgetsClassWithAlias(l.alias), l.className) << l.alias;
    EXPECT_EQ(r.getWidgetTabOrderWithClassName("ZEUIListView"), 1);
    EXPECT_EQ(r.getWidgetTabOrderWithClassName("XChartView"), 1);
    EXPECT_EQ(r.getWidgetTabOrderWithClassName("ZEUIButton"), -1);
    EXPECT_EQ(r.getWidgetAliasForClassName("NoSuchClass"), "");
    std::string alias = r.getWidgetAliasForClassName("ZEUIListView");
    EXPECT_TRUE(alias == "listview" || alias == "droplist") << alias;
}

TEST(AliasRegistry, CellsAndValuesAreLowerCase) {
    ZERegisterWidgets& r = ZERegisterWidgets::getInstance();
    // The upper-case alias must not replace the built-in one: style still makes a ZEStyleValue
    // afterwards, not the ZEDataValue named here.
    r.registerDataValueWithAlias("STYLE", "ZEDataValue");
    auto value = r.createDataValueWithAlias("style");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->objectClass().name(), "ZEStyleValue");
    EXPECT_FALSE(r.createDataValueWithAlias("Style"));
    // A registered name that is no cell class makes nothing.
    r.registerCellWithAlias("notacell", "ZEStyleValue");
    EXPECT_FALSE(r.createCellWithAlias("notacell"));
    EXPECT_FALSE(r.createCellWithAlias("Text"));
}

}  // namespace
}  // namespace page
