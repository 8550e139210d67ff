// SDL2 as a table of its functions, opened by the first screen backend instead of at exec: with it come
// the sound, Wayland, X and compression libraries SDL links (about thirty), which an off-screen run
// never needs. It is opened by its fixed name (platform/foundation/SystemLibrary.h). Include after
// <SDL.h>, in the SDL backend's own files only.
#pragma once

#include <string>

#define HX_SDL_FUNCTIONS(X)                                                                                   \
    X(UpperBlit) X(CreateRGBSurfaceWithFormatFrom) X(CreateSystemCursor) X(CreateWindow) X(DestroyWindow)     \
    X(free) X(FreeCursor) X(FreeSurface) X(GetClipboardText) X(GetDisplayBounds) X(GetDisplayName) X(GetError)        \
    X(GetDisplayUsableBounds) X(GetGlobalMouseState) X(GetKeyboardFocus) X(GetModState) X(GetMouseState)      \
    X(GetNumVideoDisplays) X(GetDisplayDPI) X(MaximizeWindow) X(RestoreWindow) X(GetWindowFlags) X(GetWindowID) X(GetWindowSurface)            \
    X(HasClipboardText) X(HideWindow) X(InitSubSystem) X(IsTextInputActive) X(MinimizeWindow) X(PeepEvents)   \
    X(PollEvent) X(PumpEvents) X(Quit) X(QuitSubSystem) X(RaiseWindow) X(SetClipboardText) X(SetCursor)       \
    X(SetHint) X(SetSurfaceBlendMode) X(SetTextInputRect) X(SetWindowFullscreen) X(SetWindowInputFocus)       \
    X(SetWindowMinimumSize) X(SetWindowPosition) X(SetWindowSize) X(SetWindowTitle) X(ShowWindow)             \
    X(StartTextInput) X(StopTextInput) X(UpdateWindowSurfaceRects) X(WasInit)

namespace platform::sdl {

struct Api {
#define HX_SDL_MEMBER(f) decltype(&::SDL_##f) f = nullptr;
    HX_SDL_FUNCTIONS(HX_SDL_MEMBER)
#undef HX_SDL_MEMBER
};

// The table, loaded on the first call; null when SDL cannot be opened (why says it).
const Api* load(std::string* why = nullptr);
// The loaded table: only after load() answered it.
const Api& api();
// A function outside the table, from a loaded SDL (those declared with the window system's headers).
void* symbol(const char* name);

}  // namespace platform::sdl
