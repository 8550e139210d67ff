// A process's resident memory in MB, read from its /proc status ("self" or a process id); -1 when
// unreadable.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

inline double ResidentMB(const std::string& process = "self") {
    const std::string path = "/proc/" + process + "/status";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kb < 0 ? -1 : kb / 1024.0;
}

}  // namespace bench
