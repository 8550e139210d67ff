// A process's resident memory in MB, read from its /proc status ("self" or a process id), and its
// proportional share (PSS: pages shared with other processes counted in part); -1 when unreadable.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

namespace detail {
inline double FieldMB(const std::string& path, const char* field) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0) kb = std::strtol(line + n, nullptr, 10);
    std::fclose(f);
    return kb < 0 ? -1 : kb / 1024.0;
}
}  // namespace detail

inline double ResidentMB(const std::string& process = "self") {
    return detail::FieldMB("/proc/" + process + "/status", "VmRSS:");
}

inline double ProportionalMB(const std::string& process = "self") {
    return detail::FieldMB("/proc/" + process + "/smaps_rollup", "Pss:");
}

}  // namespace bench
