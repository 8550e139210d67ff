#pragma once

struct SDL_Window;

namespace platform {

// The file descriptor of the display connection behind an SDL window, or -1 when SDL does not run
// on X11. Kept apart because the X11 headers define macros (Bool, None, ...) that clash with our code.
int sdlDisplayFd(SDL_Window* window);

}  // namespace platform
