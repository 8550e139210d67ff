// Every action a page names is looked up once, when the page has loaded: the scripts of its widgets'
// events and actions (the properties their classes declare as scripts), the scripts of its menus'
// items, and the target/selector pairs of its connections. A name that is not there is said once,
// with the page file and the element's line, instead of doing nothing when it is pressed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ScriptContext;
}

namespace page {

class ZEUIPage;

// The names a script calls, each once in the order met: "k.doDrawToolLineByType", "setCycle". Calls on
// "this", on the script's own functions, variables and parameters, and on what a call returns are left
// out. A script that is one bare name ("onMenuClick") names that function.
std::vector<std::string> calledNames(std::string_view script);

// Those of the script's names that are no function in the context.
std::vector<std::string> missingNames(platform::ScriptContext& context, std::string_view script);

struct ActionCheckResult {
    // The names looked up, and the missing ones among them ("unresolved action NAME in WHERE").
    size_t names = 0;
    std::vector<std::string> missing;
};

// Checks the loaded page's actions; each missing name is said (platform::ReadingPlace) with its place.
ActionCheckResult checkPageActions(ZEUIPage& page);

}  // namespace page
