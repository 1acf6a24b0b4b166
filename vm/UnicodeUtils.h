// Conversion between the UTF-16 units that strings hold and UTF-8 bytes.
// Plain functions over caller buffers: no allocation, no state.
#pragma once

#include <cstdint>

namespace skarvel {

class UnicodeUtils {
public:
    // Bytes written (or needed when `out` is null), or -1 for a high surrogate
    // at the end or an output that is too small.
    static int32_t Utf16ToUtf8(const uint16_t* units, int32_t unitCount, uint8_t* out, int32_t outCapacity);
    // Units written (or needed when `out` is null), or -1 on malformed input in
    // strict mode or an output that is too small. Lenient mode reads each byte
    // it cannot decode as its Latin-1 value.
    static int32_t Utf8ToUtf16(const uint8_t* bytes, int32_t byteCount, uint16_t* out, int32_t outCapacity,
                               bool strict);
    // One sequence: its length in bytes and the code point, or 0 when the bytes
    // at the start are not a valid sequence. Five- and six-byte forms only with
    // `allowLongForms`.
    static int32_t Utf8Decode(const uint8_t* bytes, int32_t byteCount, uint32_t& codePoint, bool allowLongForms);
    // One code point as 1 to 6 bytes; 0 for a negative value.
    static int32_t Utf8Encode(int32_t codePoint, uint8_t* out);
};

} // namespace skarvel
