#pragma once

// How GoogleTest prints a Value in a failed expectation: its type and description.

#include <ostream>

#include "platform/object/Value.h"

namespace platform {
inline void PrintTo(const Value& v, std::ostream* os) {
    *os << toString(v.type()) << " " << v.description();
}
}  // namespace platform
