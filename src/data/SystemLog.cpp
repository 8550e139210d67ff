/*
 * Hands a log line to the sink kept in a function-local static, or prints it to standard error
 * while that function is empty.
 */
#include "data/SystemLog.h"

#include <cstdio>
#include <string>

namespace data {

namespace {
std::function<void(std::string_view)>& sink() {
    static std::function<void(std::string_view)> s;
    return s;
}
}  // namespace

void ZESystemLog(std::string_view line) {
    if (sink()) {
        sink()(line);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void ZESetSystemLogSink(std::function<void(std::string_view)> s) { sink() = std::move(s); }

}  // namespace data
