/*
 * Finds the X connection behind a window by asking SDL's window-manager query, which is looked up
 * at run time.
 */
#include "platform/ui/SdlDisplayFd.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/ui/SdlApi.h"

namespace platform {

int sdlDisplayFd(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL fills the struct only for a version it recognises.
    SDL_VERSION(&info.version);
    static const auto getInfo = reinterpret_cast<decltype(&::SDL_GetWindowWMInfo)>(sdl::symbol("SDL_GetWindowWMInfo"));
    if (!window || !getInfo || !getInfo(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return ConnectionNumber(info.info.x11.display);
#endif
    return -1;
}

}  // namespace platform
