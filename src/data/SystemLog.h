// Lines for the system log (standard error), which tests may catch instead.
#pragma once

#include <functional>
#include <string_view>

namespace data {

void ZESystemLog(std::string_view line);
// Replaces where lines go; an empty function restores standard error. Main thread only.
void ZESetSystemLogSink(std::function<void(std::string_view)> sink);

}  // namespace data
