#pragma once

// The JSON type's name without nlohmann's 24,000-line header: for headers that only hold or pass JSON
// values (a file that reads or builds one includes Json.h, which names the same type).
#include <nlohmann/json_fwd.hpp>

namespace platform {

using Json = nlohmann::json;

}  // namespace platform
