/*
 * Makes shared transitions from a type and subtype, leaving the rest at defaults.
 */
#include "platform/layer/Transition.h"

namespace platform {

std::shared_ptr<Transition> Transition::transition(TransitionType type, TransitionSubtype subtype) {
    return std::make_shared<Transition>(type, subtype);
}

}  // namespace platform
