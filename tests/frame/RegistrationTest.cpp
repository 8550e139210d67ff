// Registration that cannot fail silently: every class an area declares is linked by the area's
// registration function (a static library drops units nothing references), no name is taken twice,
// and every alias of the built-in table whose class is built makes an instance of the right kind.
// The aliases still to be built are printed by the area that will build them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/StartUp.h"
#include "page/ZERegisterWidgets.h"
#include "platform/object/Class.h"
#include "tests/kit/LogCapture.h"

namespace {

namespace fs = std::filesystem;

// The tests compare the source text with the running class registry. Regular expressions collect
// the class macros from each built area's .cpp files; the area's registration file must then
// mention those classes and the registry must know their names. A hand-kept table of aliases is
// checked separately by making an instance from each row whose class is built. Every test
// registers all classes first, so none depends on another having run. Area lists and the source
// folder come from build macros, so the source tree has to be present at run time.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Splits at commas without trimming: "page,data" gives two areas, while "page, data" would give "
// data" with its blank, which matches no folder. Empty text gives an empty list, and a comma at
// the end adds nothing.
std::vector<std::string> splitAreas(const char* text) {
    std::vector<std::string> areas;
    std::istringstream list(text);
    for (std::string area; std::getline(list, area, ',');) areas.push_back(area);
    return areas;
}

std::vector<std::string> builtAreas() {
    return splitAreas(HX_BUILT_AREAS);
}

// The two names are equal for HX_CLASS(Foo) and differ for HX_CLASS_NAMED(Foo, "Bar"). The C++
// name is what the registration file has to mention; the registered name is what the registry and
// the alias table use.
struct Declared {
    std::string cppName;         // the C++ class
    std::string registeredName;  // the name it is made by
    bool inHeader = false;       // others are private to their unit and made by nobody by name
};

// The classes an area's sources declare to the object model.
std::vector<Declared> declaredClasses(const std::string& area) {
    // The bracket must follow HX_CLASS directly, so the named form is not matched here and no
    // class is collected twice. The second pattern needs its own raw string delimiter because it
    // contains a bracket followed by a quote, which would end a plain raw string early.
    static const std::regex kClass(R"(HX_CLASS\((\w+)\))");
    static const std::regex kNamed(R"re(HX_CLASS_NAMED\((\w+),\s*"(\w+)"\))re");
    std::vector<Declared> out;
    std::string headers;
    const fs::path folder = fs::path(HX_SOURCE_DIR) / "src" / area;
    // All headers of the area are joined before any class is judged, because a class may be
    // defined in a header that does not share its .cpp file's name. In that text "class Foo :
    // public Base" or "struct Foo final {" counts as a definition, and "class Foo;" does not.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".h") headers += readFile(entry.path());
    // Only .cpp files are searched for the macros, so the definition of a macro in a header is not
    // taken for a class.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".cpp") continue;
        const std::string text = readFile(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), kClass), end; it != end; ++it)
            out.push_back({(*it)[1], (*it)[1], false});
        for (std::sregex_iterator it(text.begin(), text.end(), kNamed), end; it != end; ++it)
            out.push_back({(*it)[1], (*it)[2], false});
    }
    // Defined in a header (a forward declaration does not count; value types come from a macro).
    for (auto& d : out)
        d.inHeader = std::regex_search(headers, std::regex("(class|struct)\\s+" + d.cppName +
                                                           "\\s*(final\\s*)?[:{]|\\(" + d.cppName + ","));
    return out;
}

// The area's registration unit: the one "*Classes.cpp" of its folder.
std::optional<fs::path> registrationFile(const std::string& area) {
    // Looks in the area's top folder, not below it, and returns the first match. Directory order
    // is not specified, so an area must keep to one such file for the result to be stable.
    for (const auto& entry : fs::directory_iterator(fs::path(HX_SOURCE_DIR) / "src" / area)) {
        const std::string name = entry.path().filename().string();
        // "Classes.cpp" alone has 11 characters, so the length test asks for a prefix:
        // PageClasses.cpp is accepted, Classes.cpp is not.
        if (name.size() > 11 && name.ends_with("Classes.cpp")) return entry.path();
    }
    return std::nullopt;
}

// Both the source and the registry are checked because either alone can mislead. A class may be
// registered just because something else in this program pulls its unit in, and would vanish in a
// program without that reference; a mention in the registration file does not prove that the name
// was accepted.
TEST(Registration, EachAreaLinksEveryClassItDeclares) {
    frame::registerAllClasses();
    for (const std::string& area : builtAreas()) {
        const std::vector<Declared> declared = declaredClasses(area);
        // An area that declares no class needs no registration file, so this comes before the file
        // is looked up.
        if (declared.empty()) continue;
        const auto file = registrationFile(area);
        // A missing file ends the test, since the next line reads it. The checks per class below
        // go on after a failure, so one run lists all classes that were forgotten.
        ASSERT_TRUE(file) << "src/" << area << " declares classes but has no <Area>Classes.cpp to link them";
        const std::string registration = readFile(*file);
        for (const Declared& d : declared) {
            // A class without a definition in a header cannot be named from another unit, so the
            // registration file is not expected to mention it.
            if (!d.inHeader) continue;
            EXPECT_NE(registration.find(d.cppName + "::staticClass()"), std::string::npos)
                << file->filename().string() << " does not reference " << d.cppName;
            EXPECT_TRUE(platform::Class::named(d.registeredName)) << d.registeredName << " is not registered";
        }
    }
}

TEST(Registration, NoClassNameIsTakenTwice) {
    frame::registerAllClasses();
    // Compared with an empty list rather than by size, so a failure prints the names that clashed.
    EXPECT_EQ(platform::Class::refusedNames(), std::vector<std::string>{});
}

// A class's table runs the first time the class is asked for, not at start-up: every table runs
// cleanly (one that throws ends the program) and marks only what it or its bases declared.
TEST(Registration, EveryClassTableRuns) {
    frame::registerAllClasses();
    kit::LogCapture log("registration");
    // The answer of canCreate is dropped; the call is made because it asks for the class and so
    // runs its table. The log capture is set up before the loop, so that it sees what the tables
    // report.
    for (const platform::Class* cls : platform::Class::allClasses()) (void)cls->canCreate();
    // A table that marks something undeclared is found by its log line, not by a return value: the
    // expected result is no line containing " marks ".
    EXPECT_EQ(log.lines(" marks "), std::vector<std::string>{});
}

// The class behind every built-in alias, the area that builds it and the kind it must be.
struct AliasRow {
    const char* table;  // "widget", "cell" or "value"
    const char* alias;
    // The registered name, compared exactly with the class of the instance. The kind below may be
    // a base class, as ZEUIView is for ZEUIButton, or the class itself, as in the row for "page".
    const char* className;
    const char* area;
    const char* kind;
};

// An alias is unique only within its table: "style" names ZEStyleCell among the cells and
// ZEStyleValue among the values. Two aliases may share a class, as listview and droplist do. A new
// built-in alias needs a row here, or no test looks at it.
constexpr AliasRow kAliases[] = {
    {"widget", "page", "ZEUIPage", "page", "ZEUIPage"},
    {"widget", "securitypage", "ZEUISecurityPage", "browser", "ZEUIPage"},
    {"widget", "view", "ZEUIView", "widgets", "ZEUIView"},
    {"widget", "shrink", "ZEUIShrinkView", "containers", "ZEUIView"},
    {"widget", "button", "ZEUIButton", "controls", "ZEUIView"},
    {"widget", "oldtoolbar", "ZEUIToolBarView", "toolbars", "ZEUIView"},
    {"widget", "toolbar", "ZEUINewToolBarView", "toolbars", "ZEUIView"},
    {"widget", "menutoolbar", "ZEUIMenuToolBar", "toolbars", "ZEUIView"},
    {"widget", "menubutton", "ZEUIMenuToolBarButton", "toolbars", "ZEUIView"},
    {"widget", "iframe", "ZEUIInnerBrowser", "browser", "ZEUIView"},
    {"widget", "chart", "XChartView", "chart", "ZEUIView"},
    {"widget", "webbrowser", "ZEUIWebBrowser", "browser", "ZEUIView"},
    {"widget", "table", "XTableView", "cells", "ZEUIView"},
    {"widget", "userstockreport", "ZEUIUserStockReportView", "list", "ZEUIView"},
    {"widget", "label", "ZEUILabel", "controls", "ZEUIView"},
    {"widget", "textview", "XTextView", "xviews", "View"},
    {"widget", "textfield", "ZEUITextView", "controls", "ZEUIView"},
    {"widget", "panel", "XPanelView", "xviews", "ZEUIView"},
    {"widget", "combobox", "ZEUIComboBox", "controls", "ZEUIView"},
    {"widget", "datepicker", "ZEUIDatePicker", "containers", "ZEUIView"},
    {"widget", "yearpicker", "ZEUIYearPicker", "containers", "ZEUIView"},
    {"widget", "listview", "ZEUIListView", "list", "ZEUIView"},
    {"widget", "droplist", "ZEUIListView", "list", "ZEUIView"},
    {"widget", "header", "ZEUIListHeaderView", "list", "ZEUIView"},
    {"widget", "edit", "ZEUIEdit", "controls", "ZEUIView"},
    {"widget", "scrollview", "ZEUIScrollView", "containers", "ZEUIView"},
    {"widget", "homepagebutton", "ZEUIHomePageButton", "shell", "ZEUIView"},
    {"widget", "timebutton", "ZEUITimeButton", "controls", "ZEUIView"},
    {"widget", "homepageleftview", "ZEUIHomePageLeftView", "shell", "ZEUIView"},
    {"widget", "userdrawicon", "ZEUIUserDrawIcon", "controls", "ZEUIView"},
    {"widget", "logo", "ZEUIStatusLogoView", "shell", "ZEUIView"},
    {"widget", "time", "ZEUIStatusBarTimeView", "shell", "ZEUIView"},
    {"widget", "connectstatus", "ZEUIConnectStatusView", "shell", "ZEUIView"},
    {"widget", "keyboardgenius", "ZEUIKeyboardGeniusStatusView", "shell", "ZEUIView"},
    {"widget", "image", "ZEUIImage", "controls", "ZEUIView"},
    {"widget", "containerequalandlastroll", "ZEUIIndexContainer", "containers", "ZEUIView"},
    {"widget", "top10sharehd", "ZEUITop10Sharehd", "toolbars", "ZEUIView"},
    {"widget", "container", "ZEUIContainer", "containers", "ZEUIView"},
    {"widget", "samesubview", "ZEUISameSubView", "containers", "ZEUIView"},
    {"widget", "samesubviewbasecontainer", "ZEUISameSubViewBase", "containers", "ZEUIView"},
    {"widget", "progress", "ZEUIProgress", "controls", "ZEUIView"},
    {"widget", "newsbar", "ZEUINewsBar", "toolbars", "ZEUIView"},
    {"widget", "rainbow", "ZEUIRainbowBar", "toolbars", "ZEUIView"},
    {"widget", "titlebar", "ZEUITitleBarView", "shell", "ZEUIView"},
    {"widget", "tContainer", "ZEUIToolbarContainer", "containers", "ZEUIView"},
    {"widget", "styleDesign", "ZEUIStyleDesign", "devtools", "ZEUIView"},
    {"widget", "stylelistview", "ZEUIStyleListView", "devtools", "ZEUIView"},
    {"widget", "stylelabel", "ZEUIStyleLabelItem", "devtools", "ZEUIView"},
    {"widget", "stylecolor", "ZEUIStyleColorItem", "devtools", "ZEUIView"},
    {"widget", "stylefloat", "ZEUIStyleFloatItem", "devtools", "ZEUIView"},
    {"widget", "stylefont", "ZEUIStyleEditItem", "devtools", "ZEUIView"},
    {"widget", "usersectorset_dialog", "ZEUIUserSectorSetPage", "shell", "ZEUIPage"},
    {"widget", "templateview", "ZEUIViewTemplate", "page", "ZEUIView"},
    {"widget", "dataSource", "ZEDataSource", "data", "ZEDataSource"},
    {"widget", "treerpt_ds", "ZETreerptDataSource", "data", "ZEDataSource"},
    {"widget", "multilevel_ds", "ZEMultiLevelDataSource", "data", "ZEDataSource"},
    {"cell", "text", "ZETextCell", "cells", "ZEBaseCell"},
    {"cell", "treenode", "ZETreeNodeCell", "cells", "ZEBaseCell"},
    {"cell", "thumbnail", "ZEThumbnailCell", "cells", "ZEBaseCell"},
    {"cell", "livenews", "ZELiveNewsCell", "cells", "ZEBaseCell"},
    {"cell", "financenews", "ZEFinanceNewsCell", "cells", "ZEBaseCell"},
    {"cell", "check", "ZECheckCell", "cells", "ZEBaseCell"},
    {"cell", "delivery", "ZEDeliveryNameCell", "cells", "ZEBaseCell"},
    {"cell", "link", "ZELinkCell", "cells", "ZEBaseCell"},
    {"cell", "icon", "ZEIconCell", "cells", "ZEBaseCell"},
    {"cell", "style", "ZEStyleCell", "cells", "ZEBaseCell"},
    {"cell", "widgets", "ZEControlCell", "cells", "ZEBaseCell"},
    {"cell", "ratio", "ZERatioCell", "cells", "ZEBaseCell"},
    {"cell", "f5userstockcell", "ZEF5UserStockCell", "cells", "ZEBaseCell"},
    {"value", "style", "ZEStyleValue", "data", "ZEDataValue"},
};

std::shared_ptr<platform::Object> create(const AliasRow& row) {
    auto& registry = page::ZERegisterWidgets::getInstance();
    // The table name is wrapped in a string_view so that the characters are compared; two plain
    // pointers would compare addresses.
    if (std::string_view(row.table) == "cell") return registry.createCellWithAlias(row.alias);
    if (std::string_view(row.table) == "value") return registry.createDataValueWithAlias(row.alias);
    // Widgets take two steps, alias to class name and name to instance, so a wrong mapping is
    // caught before anything is made and ends as a null result. Cells and values come ready-made
    // from the registry, and a wrong class there shows up in the caller's name check.
    const std::string className = registry.getWidgetsClassWithAlias(row.alias);
    if (className != row.className) return nullptr;
    return platform::Class::createNamed(className);
}

TEST(Registration, EveryBuiltAliasMakesAnInstanceOfItsKind) {
    frame::registerAllClasses();
    const std::vector<std::string> areas = builtAreas();
    const std::vector<std::string> allAreas = splitAreas(HX_ALL_AREAS);
    std::map<std::string, std::set<std::string>> declaredByArea;
    std::map<std::string, std::vector<std::string>> toBuild;
    for (const AliasRow& row : kAliases) {
        // A misspelt area would look like one that is not built yet, and its aliases would just be
        // printed as pending. Checking against the full list turns that into a failure.
        ASSERT_NE(std::find(allAreas.begin(), allAreas.end(), row.area), allAreas.end()) << row.area;
        const bool areaBuilt = std::find(areas.begin(), areas.end(), row.area) != areas.end();
        // Reading an area's sources is slow, so the names found are kept for the later rows of the
        // same area.
        if (areaBuilt && !declaredByArea.count(row.area))
            for (const Declared& d : declaredClasses(row.area))
                declaredByArea[row.area].insert(d.registeredName);
        // A class counts as built when it is registered or when a built area's sources declare it.
        // The second half matters for a class that is declared but not registered: it goes on to
        // creation and fails there, where it would otherwise pass as still to be built.
        const bool built = platform::Class::named(row.className) ||
                           (areaBuilt && declaredByArea[row.area].count(row.className));
        if (!built) {
            // Such a row is noted and skipped, not failed. An unbuilt chart area, for example,
            // would list: widget "chart" XChartView.
            toBuild[row.area].push_back(std::string(row.table) + " \"" + row.alias + "\" " + row.className);
            continue;
        }
        auto object = create(row);
        ASSERT_TRUE(object) << row.table << " alias \"" << row.alias << "\" does not make a "
                            << row.className;
        // The exact name comes first, then the kind: droplist must give a ZEUIListView, and that
        // class must descend from ZEUIView. The assertion above stops the test on null, so the
        // object can be used here.
        EXPECT_EQ(object->objectClass().name(), row.className);
        EXPECT_TRUE(object->objectClass().isKindOf(row.kind)) << row.className << " is no " << row.kind;
    }
    size_t pending = 0;
    // The map keeps the areas in alphabetical order, so the printed list is stable between runs.
    // It is information for the reader and has no effect on the test's result.
    for (const auto& [area, aliases] : toBuild) {
        std::printf("aliases still to be built in %s (%zu):\n", area.c_str(), aliases.size());
        for (const auto& a : aliases) std::printf("  %s\n", a.c_str());
        pending += aliases.size();
    }
    std::printf("%zu of %zu aliases still to be built\n", pending, std::size(kAliases));
}

}  // namespace
