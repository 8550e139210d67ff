// The version the build names: the project's version (three numbers, what saved files and the page
// library's folder are keyed on) and, for a build from a git checkout, its `git describe`.
#pragma once

#include <string>

namespace platform {

const char* version();
// The checkout the build came from ("v1.0.0-12-gabc1234", "abc1234-dirty"); empty outside git.
const char* buildDescription();
// "NAME 1.0.0 (git abc1234)": the line of --version and the About dialog.
std::string versionLine(const std::string& programName);

}  // namespace platform
