#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/foundation/XMLElement.h"

namespace platform {
class View;
}

namespace widgets {
class ZEUIView;
}

namespace page {

// The loader's constraint table: a widget's name to the "constraints" element found under that
// widget's element (a later element for the same name replaces the earlier one).
using ZEConstraintTable = std::map<std::string, pugi::xml_node, std::less<>>;
// The "constraint" and "vfl" elements chosen for one widget, in document order.
using ZEConstraintList = std::vector<platform::XMLElement>;

// Layout constraints from page files: "constraints" elements holding "constraint" and "vfl" elements
// and IF/ELSE blocks chosen by the page's style name, turned into platform layout constraints.
//
// Call contract for the page loader, which owns the table: call processConstraints(table, root) once
// the widget tree under root (a page or a template view) exists and before saved state is restored;
// call it again after a reload on the reloaded subtree. removeConstraints(view) needs no table. On a
// style change the page calls processViewConstraints(page). Main thread only.
class ZEPageConstraints {
  public:
    // Applies the table to the widgets under root (root included): each widget found by name that
    // holds no constraint yet (the root always) gets its selected constraints. Then lays the tree out
    // once and logs the widgets whose frames the constraints leave ambiguous.
    static void processConstraints(const ZEConstraintTable& table, platform::View* root);
    // Removes every constraint held by the view's descendants; the view's own stay.
    static void removeConstraints(platform::View* view);

    // Re-selects the constraints of the view and every widget below it from their own elements and
    // replaces the set of each widget whose selection changed; the others are left untouched.
    static void processViewConstraints(platform::View* view);
    // Appends the "constraint" and "vfl" elements of the container that apply to the view's style.
    static void processConstraintsXMLNode(pugi::xml_node container, platform::View* view, ZEConstraintList* out);
    // The attribute split at ","; none for an empty name, an absent attribute or an empty value.
    static std::optional<std::vector<std::string>> conditionForKey(std::string_view key, pugi::xml_node node);
    // Makes the platform constraints of one "constraint" or "vfl" element and gives them to the owner.
    static void setConstraintByNode(pugi::xml_node node, platform::View* owner);
    // Whether two selections hold the same elements, in any order.
    static bool compareConstraintArray(const std::optional<ZEConstraintList>& a,
                                       const std::optional<ZEConstraintList>& b);

    // The page's resolution of "$key" names to the names of its widgets with that key name, joined.
    // The default walks the page's subtree; the page loader installs the page registry's own.
    using ActualNameResolver = std::function<std::string(widgets::ZEUIView* page, const std::string& name)>;
    static void setActualNameResolver(ActualNameResolver resolver);
    static std::string getActualObjName(const std::string& name, widgets::ZEUIView* page);

    // The style name the IF blocks of the view test: its page's style sheet's, none without a page.
    static std::optional<std::string> styleNameForView(platform::View* view);
};

}  // namespace page
