// Actions named by a selector (a menu item's, a button's) resolve to a method when they are made: a
// name that resolves to nothing is said at once, not found silent when it is pressed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Object;

// Whether the object, or for a responder one after it in its chain, has a method of that selector.
bool answersAction(const Object* responder, std::string_view selector);

// Says an action whose target answers no method of that selector: one log line a run under the
// place ("ZEUIMainMenuBarView"), with the selector and the target's class. False when it is dead.
bool checkAction(std::string_view place, const Object* target, std::string_view selector);

// Every dead action and menu item said since the start, as "place: what" (tests read it).
std::vector<std::string> deadActionsSaid();

// Records one said line (what Menu says of its items goes here too); false when it was said before.
bool sayDeadAction(std::string_view place, const void* object, const std::string& what);

}  // namespace platform
