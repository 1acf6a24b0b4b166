/*
 * Works out what script sees for a key the host hands in: the key code that names the physical
 * key, and the character code of keyboard events. A key carries a special code, a numeric pad
 * character or a plain character, and its flags decide which mapping applies. The key code is kept
 * in the key itself once found, so translation needs a key it may change, while the character code
 * is worked out afresh on each call.
 */
#include "player/InputKeys.h"

namespace coreplayer {

namespace {

int32_t specialKeyCode(int32_t c)
{
    switch (c) {
    case kKeyLeft: return 37;
    case kKeyRight: return 39;
    case kKeyHome: return 36;
    case kKeyEnd: return 35;
    case kKeyInsert: return 45;
    case kKeyDelete: return 46;
    case kKeyClear: return 12;
    case kKeyBackspace: return 8;
    case kKeyEnter: return 13;
    case kKeyUp: return 38;
    case kKeyDown: return 40;
    case kKeyPageUp: return 33;
    case kKeyPageDown: return 34;
    case kKeyTab: return 9;
    case kKeyEscape: return 27;
    case kKeyPause: return 19;
    case kKeyCapsLock: return 20;
    case kKeyNumLock: return 144;
    case kKeyScrollLock: return 145;
    case kKeySpace: return 32;
    case kKeyLeftSystem: return 91;
    case kKeyRightSystem: return 92;
    case kKeyMenu: return 93;
    case kKeyShift: return 16;
    case kKeyControl: return 17;
    case kKeyCommand: return 15;
    case kKeyAlternate: return 18;
    default: break;
    }
    // The function keys form one run: F1 is 41 + 71 = 112 and F15 is 55 + 71 = 126.
    if (c >= kKeyF1 && c <= kKeyF15)
        return c + 71;
    if (c >= kKeyPlatformFirst && c <= kKeyPlatformLast)
        return 16777216 + (c - kKeyPlatformFirst);
    // The editing codes such as kKeyCut end here; translate then leaves the key uncached.
    return -1;
}

// Characters 33..126 by the key that types them on the reference layout.
int32_t layoutKeyCode(int32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return c;
    switch (c) {
    case '!': return 49;
    case '@': return 50;
    case '#': return 51;
    case '$': return 52;
    case '%': return 53;
    case '^': return 54;
    case '&': return 55;
    case '*': return 56;
    case '(': return 57;
    case ')': return 48;
    case ';': case ':': return 186;
    case '=': case '+': return 187;
    case ',': case '<': return 188;
    case '-': case '_': return 189;
    case '.': case '>': return 190;
    case '/': case '?': return 191;
    case '`': case '~': return 192;
    case '[': case '{': return 219;
    case '\\': case '|': return 220;
    case ']': case '}': return 221;
    case '\'': case '"': return 222;
    default: return c;
    }
}

} // namespace

int32_t TevixKey::translate(TevixKey& key)
{
    if (key.keyCode != -1)
        return key.keyCode;
    int32_t k;
    const int32_t c = key.code;
    // The flag must be tested first because the ranges overlap: 41 is F1 as a special code but ')'
    // as a character.
    if (key.special) {
        k = specialKeyCode(c);
    } else if (key.numpad) {
        // '0' gives 96 and '9' 105; '*' (42) gives 106 and '/' (47) 111. Other codes give 0, which
        // is cached like a real result.
        k = c >= '0' && c <= '9' ? c - '0' + 96 : c >= 42 && c <= 47 ? c + 64 : 0;
    } else if (c >= 33 && c <= 126) {
        k = layoutKeyCode(c);
    } else {
        k = c;
    }
    if (k != -1)
        key.keyCode = k;
    return k;
}

uint32_t TevixKey::charCodeOf(const TevixKey& key)
{
    if (!key.special)
        return key.code < 0 ? 0u : static_cast<uint32_t>(key.code);
    switch (key.code) {
    case kKeySpace: return 32;
    case kKeyTab: return 9;
    case kKeyEscape: return 27;
    case kKeyDelete: return 127;
    case kKeyBackspace: return 8;
    case kKeyEnter: return 13;
    default: return 0;
    }
}

} // namespace coreplayer
