/*
 * Checks that selectors resolve to methods and logs each distinct failure once, with said() as the
 * shared record that sayDeadAction fills and deadActionsSaid copies out.
 */
#include "platform/ui/Actions.h"

#include <fmt/format.h>

#include <set>

#include "platform/AppLog.h"
#include "platform/object/Object.h"
#include "platform/ui/Responder.h"

namespace platform {

namespace {

// Main thread only, as menus and controls are.
std::vector<std::string>& said() {
    static std::vector<std::string> lines;
    return lines;
}

}  // namespace

bool answersAction(const Object* responder, std::string_view selector) {
    for (const Object* r = responder; r;) {
        // An object that is no Responder ends the walk after itself; a null start answers false.
        if (r->respondsToSelector(selector)) return true;
        const auto* chain = dynamic_cast<const Responder*>(r);
        auto next = chain ? chain->nextResponder() : nullptr;
        r = next.get();
    }
    return false;
}

bool sayDeadAction(std::string_view place, const void* object, const std::string& what) {
    static std::set<std::string> once;
    std::string line = fmt::format("{}: {}", place, what);
    // The key is place and text together, so the same text under another place is said again.
    if (!once.insert(line).second) return false;
    said().push_back(line);
    AppLog::write(place, object, "checkAction", what);
    return true;
}

bool checkAction(std::string_view place, const Object* target, std::string_view selector) {
    // No selector or no target counts as fine. Unlike answersAction, this asks the target alone,
    // not its chain.
    if (selector.empty() || !target || target->respondsToSelector(selector)) return true;
    sayDeadAction(place, target, fmt::format("action {} resolves to no method of {}", selector, target->className()));
    return false;
}

std::vector<std::string> deadActionsSaid() {
    return said();
}

}  // namespace platform
