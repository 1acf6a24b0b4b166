#pragma once
// Recognising what the first bytes of loaded data are.
#include <cstdint>

namespace coreplayer {

inline char asciiUpper(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

// "FWS", "CWS" or "ZWS", in any letter case (the header check itself wants
// upper case).
inline bool isSWFSignature(const uint8_t* p, int32_t n) {
    if (!p || n < 3) return false;
    char a = asciiUpper(p[0]);
    return (a == 'F' || a == 'C' || a == 'Z') && asciiUpper(p[1]) == 'W' && asciiUpper(p[2]) == 'S';
}

// XML or variables data handed to a movie load ("<?").
inline bool isXmlPrefix(const uint8_t* p, int32_t n) { return p && n >= 3 && p[0] == '<' && p[1] == '?'; }

inline bool isPNGSignature(const uint8_t* p, int32_t n) {
    static const uint8_t kSig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (!p || n < 8) return false;
    for (int i = 0; i < 8; ++i)
        if (p[i] != kSig[i]) return false;
    return true;
}

inline bool isGIFSignature(const uint8_t* p, int32_t n) {
    return p && n >= 6 && p[0] == 'G' && p[1] == 'I' && p[2] == 'F' && p[3] == '8' && (p[4] == '7' || p[4] == '9') &&
           p[5] == 'a';
}

inline bool isJPEGXRSignature(const uint8_t* p, int32_t n) {
    return p && n >= 4 && p[0] == 0x49 && p[1] == 0x49 && p[2] == 0xBC && p[3] == 0x01;
}

} // namespace coreplayer
