#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The one table from SDL's keys to the virtual key codes and modifier flags that pages see.
// Command is the Ctrl key on Linux; the Super (Windows) key plays Control; Alt is Option.
uint16_t keyCodeFromSdlScancode(int scancode);
// Kept for the keys without a code (0xFFFF).
constexpr uint16_t kUnknownKeyCode = 0xFFFF;
uint32_t modifierFlagsFromSdl(unsigned sdlKeymod);
// The extra flags AppKit sets for a key: numeric pad for keypad keys and arrows, function for
// function, arrow and navigation keys.
uint32_t keyFlagsForKeyCode(uint16_t keyCode);
// The text a key types, for keys that type ASCII (empty otherwise); letters follow Shift and Caps Lock.
std::string charactersForSdlKey(int sdlKeycode, unsigned sdlKeymod);

}  // namespace platform
