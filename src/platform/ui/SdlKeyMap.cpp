/*
 * Turns what SDL reports about a key into the virtual key codes, modifier flags and text used by
 * the rest of the program. A physical key position goes through a fixed table to a code, and that
 * code then selects the flags the key itself carries. The modifiers held down and the typed text
 * are worked out separately from SDL's modifier mask and layout-dependent keycode. The functions
 * share no changing state, so they can be called in any order, but the table and the modifier
 * mapping must agree on which key plays Command, Control and Option.
 */
#include "platform/ui/SdlKeyMap.h"

#include <SDL.h>

#include <unordered_map>

#include "platform/ui/KeyCodes.h"

namespace platform {

// Looks up by scancode, the position on the keyboard, so the result does not follow the layout: on
// a French keyboard the key right of Tab still gives kVK_ANSI_Q although it types "a". Text has to
// come from charactersForSdlKey, which takes the keycode instead.
uint16_t keyCodeFromSdlScancode(int scancode) {
    // Built once, on the first call, and only read afterwards. Names differ in places: Backspace
    // becomes kVK_Delete while Delete becomes kVK_ForwardDelete, Insert stands in for Help and Num
    // Lock for the keypad's Clear.
    static const std::unordered_map<int, uint16_t> table = {
        {SDL_SCANCODE_A, kVK_ANSI_A}, {SDL_SCANCODE_B, kVK_ANSI_B}, {SDL_SCANCODE_C, kVK_ANSI_C},
        {SDL_SCANCODE_D, kVK_ANSI_D}, {SDL_SCANCODE_E, kVK_ANSI_E}, {SDL_SCANCODE_F, kVK_ANSI_F},
        {SDL_SCANCODE_G, kVK_ANSI_G}, {SDL_SCANCODE_H, kVK_ANSI_H}, {SDL_SCANCODE_I, kVK_ANSI_I},
        {SDL_SCANCODE_J, kVK_ANSI_J}, {SDL_SCANCODE_K, kVK_ANSI_K}, {SDL_SCANCODE_L, kVK_ANSI_L},
        {SDL_SCANCODE_M, kVK_ANSI_M}, {SDL_SCANCODE_N, kVK_ANSI_N}, {SDL_SCANCODE_O, kVK_ANSI_O},
        {SDL_SCANCODE_P, kVK_ANSI_P}, {SDL_SCANCODE_Q, kVK_ANSI_Q}, {SDL_SCANCODE_R, kVK_ANSI_R},
        {SDL_SCANCODE_S, kVK_ANSI_S}, {SDL_SCANCODE_T, kVK_ANSI_T}, {SDL_SCANCODE_U, kVK_ANSI_U},
        {SDL_SCANCODE_V, kVK_ANSI_V}, {SDL_SCANCODE_W, kVK_ANSI_W}, {SDL_SCANCODE_X, kVK_ANSI_X},
        {SDL_SCANCODE_Y, kVK_ANSI_Y}, {SDL_SCANCODE_Z, kVK_ANSI_Z},
        {SDL_SCANCODE_1, kVK_ANSI_1}, {SDL_SCANCODE_2, kVK_ANSI_2}, {SDL_SCANCODE_3, kVK_ANSI_3},
        {SDL_SCANCODE_4, kVK_ANSI_4}, {SDL_SCANCODE_5, kVK_ANSI_5}, {SDL_SCANCODE_6, kVK_ANSI_6},
        {SDL_SCANCODE_7, kVK_ANSI_7}, {SDL_SCANCODE_8, kVK_ANSI_8}, {SDL_SCANCODE_9, kVK_ANSI_9},
        {SDL_SCANCODE_0, kVK_ANSI_0},
        {SDL_SCANCODE_RETURN, kVK_Return}, {SDL_SCANCODE_ESCAPE, kVK_Escape},
        {SDL_SCANCODE_BACKSPACE, kVK_Delete}, {SDL_SCANCODE_TAB, kVK_Tab}, {SDL_SCANCODE_SPACE, kVK_Space},
        {SDL_SCANCODE_MINUS, kVK_ANSI_Minus}, {SDL_SCANCODE_EQUALS, kVK_ANSI_Equal},
        {SDL_SCANCODE_LEFTBRACKET, kVK_ANSI_LeftBracket}, {SDL_SCANCODE_RIGHTBRACKET, kVK_ANSI_RightBracket},
        {SDL_SCANCODE_BACKSLASH, kVK_ANSI_Backslash}, {SDL_SCANCODE_SEMICOLON, kVK_ANSI_Semicolon},
        {SDL_SCANCODE_APOSTROPHE, kVK_ANSI_Quote}, {SDL_SCANCODE_GRAVE, kVK_ANSI_Grave},
        {SDL_SCANCODE_COMMA, kVK_ANSI_Comma}, {SDL_SCANCODE_PERIOD, kVK_ANSI_Period},
        {SDL_SCANCODE_SLASH, kVK_ANSI_Slash}, {SDL_SCANCODE_CAPSLOCK, kVK_CapsLock},
        {SDL_SCANCODE_F1, kVK_F1}, {SDL_SCANCODE_F2, kVK_F2}, {SDL_SCANCODE_F3, kVK_F3},
        {SDL_SCANCODE_F4, kVK_F4}, {SDL_SCANCODE_F5, kVK_F5}, {SDL_SCANCODE_F6, kVK_F6},
        {SDL_SCANCODE_F7, kVK_F7}, {SDL_SCANCODE_F8, kVK_F8}, {SDL_SCANCODE_F9, kVK_F9},
        {SDL_SCANCODE_F10, kVK_F10}, {SDL_SCANCODE_F11, kVK_F11}, {SDL_SCANCODE_F12, kVK_F12},
        {SDL_SCANCODE_F13, kVK_F13}, {SDL_SCANCODE_F14, kVK_F14}, {SDL_SCANCODE_F15, kVK_F15},
        {SDL_SCANCODE_F16, kVK_F16}, {SDL_SCANCODE_F17, kVK_F17},
        {SDL_SCANCODE_INSERT, kVK_Help}, {SDL_SCANCODE_HOME, kVK_Home}, {SDL_SCANCODE_PAGEUP, kVK_PageUp},
        {SDL_SCANCODE_DELETE, kVK_ForwardDelete}, {SDL_SCANCODE_END, kVK_End},
        {SDL_SCANCODE_PAGEDOWN, kVK_PageDown}, {SDL_SCANCODE_RIGHT, kVK_RightArrow},
        {SDL_SCANCODE_LEFT, kVK_LeftArrow}, {SDL_SCANCODE_DOWN, kVK_DownArrow}, {SDL_SCANCODE_UP, kVK_UpArrow},
        {SDL_SCANCODE_NUMLOCKCLEAR, kVK_ANSI_KeypadClear}, {SDL_SCANCODE_KP_DIVIDE, kVK_ANSI_KeypadDivide},
        {SDL_SCANCODE_KP_MULTIPLY, kVK_ANSI_KeypadMultiply}, {SDL_SCANCODE_KP_MINUS, kVK_ANSI_KeypadMinus},
        {SDL_SCANCODE_KP_PLUS, kVK_ANSI_KeypadPlus}, {SDL_SCANCODE_KP_ENTER, kVK_ANSI_KeypadEnter},
        {SDL_SCANCODE_KP_1, kVK_ANSI_Keypad1}, {SDL_SCANCODE_KP_2, kVK_ANSI_Keypad2},
        {SDL_SCANCODE_KP_3, kVK_ANSI_Keypad3}, {SDL_SCANCODE_KP_4, kVK_ANSI_Keypad4},
        {SDL_SCANCODE_KP_5, kVK_ANSI_Keypad5}, {SDL_SCANCODE_KP_6, kVK_ANSI_Keypad6},
        {SDL_SCANCODE_KP_7, kVK_ANSI_Keypad7}, {SDL_SCANCODE_KP_8, kVK_ANSI_Keypad8},
        {SDL_SCANCODE_KP_9, kVK_ANSI_Keypad9}, {SDL_SCANCODE_KP_0, kVK_ANSI_Keypad0},
        {SDL_SCANCODE_KP_PERIOD, kVK_ANSI_KeypadDecimal}, {SDL_SCANCODE_KP_EQUALS, kVK_ANSI_KeypadEquals},
        // Ctrl is Command on Linux, Super is Control, Alt is Option.
        {SDL_SCANCODE_LCTRL, kVK_Command}, {SDL_SCANCODE_RCTRL, kVK_RightCommand},
        {SDL_SCANCODE_LGUI, kVK_Control}, {SDL_SCANCODE_RGUI, kVK_RightControl},
        {SDL_SCANCODE_LALT, kVK_Option}, {SDL_SCANCODE_RALT, kVK_RightOption},
        {SDL_SCANCODE_LSHIFT, kVK_Shift}, {SDL_SCANCODE_RSHIFT, kVK_RightShift},
    };
    // A key missing from the table gets 0xFFFF rather than 0, because 0 is a real code in Apple's
    // numbering, that of the A key.
    auto it = table.find(scancode);
    return it == table.end() ? kUnknownKeyCode : it->second;
}

// Each KMOD mask tested here covers the left and right key together, so either side sets the flag.
// Left Ctrl with right Shift gives kModifierCommand | kModifierShift. Other bits, such as Num
// Lock, are dropped.
uint32_t modifierFlagsFromSdl(unsigned mod) {
    uint32_t flags = 0;
    if (mod & KMOD_SHIFT) flags |= kModifierShift;
    // Ctrl and Super must be swapped here just as in the scancode table, or a modifier's own key
    // code would contradict the flag it sets.
    if (mod & KMOD_CTRL) flags |= kModifierCommand;
    if (mod & KMOD_GUI) flags |= kModifierControl;
    if (mod & KMOD_ALT) flags |= kModifierOption;
    if (mod & KMOD_CAPS) flags |= kModifierCapsLock;
    return flags;
}

// Expects a code already translated by keyCodeFromSdlScancode, not a scancode. The result leaves
// out held modifiers, which modifierFlagsFromSdl supplies.
uint32_t keyFlagsForKeyCode(uint16_t code) {
    switch (code) {
        case kVK_LeftArrow:
        case kVK_RightArrow:
        case kVK_UpArrow:
        case kVK_DownArrow:
            // Arrows are the one group that carries both flags.
            return kModifierNumericPad | kModifierFunction;
        case kVK_F1: case kVK_F2: case kVK_F3: case kVK_F4: case kVK_F5: case kVK_F6: case kVK_F7:
        case kVK_F8: case kVK_F9: case kVK_F10: case kVK_F11: case kVK_F12: case kVK_F13: case kVK_F14:
        case kVK_F15: case kVK_F16: case kVK_F17: case kVK_Home: case kVK_End: case kVK_PageUp:
        case kVK_PageDown: case kVK_ForwardDelete: case kVK_Help:
            return kModifierFunction;
        case kVK_ANSI_KeypadDecimal: case kVK_ANSI_KeypadMultiply: case kVK_ANSI_KeypadPlus:
        case kVK_ANSI_KeypadClear: case kVK_ANSI_KeypadDivide: case kVK_ANSI_KeypadEnter:
        case kVK_ANSI_KeypadMinus: case kVK_ANSI_KeypadEquals: case kVK_ANSI_Keypad0: case kVK_ANSI_Keypad1:
        case kVK_ANSI_Keypad2: case kVK_ANSI_Keypad3: case kVK_ANSI_Keypad4: case kVK_ANSI_Keypad5:
        case kVK_ANSI_Keypad6: case kVK_ANSI_Keypad7: case kVK_ANSI_Keypad8: case kVK_ANSI_Keypad9:
            return kModifierNumericPad;
        // Letters, Return, Tab, the modifier keys and kUnknownKeyCode add nothing.
        default:
            return 0;
    }
}

std::string charactersForSdlKey(int key, unsigned mod) {
    // These named keys must be handled before the range test below, which would reject them:
    // Return, Tab, Backspace and Escape lie under 0x20, and keypad Enter lies far above ASCII.
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) return "\r";
    if (key == SDLK_TAB) return "\t";
    // Backspace yields DEL (0x7f), not the 0x08 that SDL uses as its keycode.
    if (key == SDLK_BACKSPACE) return "\x7f";
    if (key == SDLK_ESCAPE) return "\x1b";
    // Drops keys without printable ASCII: arrows and function keys, whose keycodes have a high bit
    // set, the Delete key (0x7f), and letters such as é (0xE9). It also makes the narrowing to
    // char below lossless.
    if (key < 0x20 || key >= 0x7f) return {};
    char c = static_cast<char>(key);
    // Shift and Caps Lock cancel each other out: with one of them "a" (97) becomes "A" (65), with
    // both it stays "a". Only a to z change, so Shift with 1 still gives "1".
    if (c >= 'a' && c <= 'z' && (((mod & KMOD_SHIFT) != 0) != ((mod & KMOD_CAPS) != 0))) c = char(c - 'a' + 'A');
    return std::string(1, c);
}

}  // namespace platform
