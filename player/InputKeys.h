#pragma once
// A key as the host hands it in, and the translation of the player's key
// codes (characters, or special codes for keys without a character) into the
// key codes and character codes script sees.
#include <cstdint>

namespace coreplayer {

// Special codes of keys without a character.
enum SpecialKey : int32_t {
    kKeyLeft = 1, kKeyRight = 2, kKeyHome = 3, kKeyEnd = 4, kKeyInsert = 5, kKeyDelete = 6, kKeyClear = 7,
    kKeyBackspace = 8, kKeyCut = 9, kKeyCopy = 10, kKeyPaste = 11, kKeySelectAll = 12, kKeyEnter = 13, kKeyUp = 14,
    kKeyDown = 15, kKeyPageUp = 16, kKeyPageDown = 17, kKeyTab = 18, kKeyEscape = 19, kKeyPause = 22,
    kKeyCapsLock = 23, kKeyNumLock = 24, kKeyScrollLock = 25, kKeySpace = 32, kKeyF1 = 41, kKeyF15 = 55,
    kKeyLeftSystem = 56, kKeyRightSystem = 57, kKeyMenu = 58, kKeyPlatformFirst = 59, kKeyPlatformLast = 90,
    kKeyShift = 101, kKeyControl = 102, kKeyCommand = 103, kKeyAlternate = 104,
};

struct TevixKey {
    int32_t code = 0;      // character code, or a special code
    int32_t keyCode = -1;  // translated script key code, cached once known
    bool special = false;
    bool shift = false;
    bool control = false;
    bool alternate = false;
    bool noTextInput = false;
    bool numpad = false;
    bool command = false;
    bool down = false;
    int32_t location = 0;  // 0 standard, 1 left, 2 right, 3 numeric pad

    TevixKey() = default;
    TevixKey(int32_t c, bool isSpecial, bool withShift = false, bool numericPad = false)
        : code(c), special(isSpecial), shift(withShift), numpad(numericPad), location(numericPad ? 3 : 0)
    {
    }

    // The script key code; -1 (not cached) for codes without one.
    static int32_t translate(TevixKey& key);
    // The character code of keyboard events.
    static uint32_t charCodeOf(const TevixKey& key);
};

} // namespace coreplayer
