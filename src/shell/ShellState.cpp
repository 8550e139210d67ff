/*
 * Clamps the colour scheme number and builds the shared state on first use.
 */
#include "shell/ShellState.h"

namespace shell {

void ShellState::setColorScheme(int64_t scheme) {
    CurrentColorScheme = scheme < 0 ? 0 : scheme > 12 ? 12 : scheme;
}

ShellState& state() {
    static ShellState shared;
    return shared;
}

}  // namespace shell
