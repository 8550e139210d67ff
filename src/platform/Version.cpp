/*
 * Joins the program name, when given, with the version and a non-empty git description in
 * brackets.
 */
#include "platform/Version.h"

namespace platform {

std::string versionLine(const std::string& programName) {
    std::string line = programName.empty() ? std::string(version()) : programName + " " + version();
    if (*buildDescription()) line += std::string(" (git ") + buildDescription() + ")";
    return line;
}

}  // namespace platform
