/*
 * Converts text between UTF-16 units and UTF-8 bytes, for whole buffers and for single code
 * points. The buffer converters write through small sinks that count when the output is null, so
 * the same loop can first size a buffer and then fill it. Bad input is treated differently by
 * direction: lone surrogates become U+FFFD on the way to UTF-8, while undecodable bytes on the way
 * to UTF-16 either fail the call or pass through one at a time. The single-sequence functions use
 * no sink and report failure as length 0.
 */
#include "vm/UnicodeUtils.h"

namespace skarvel {

namespace {

// Continuation bytes have the form 10xxxxxx, 0x80 to 0xBF.
inline bool isCont(uint8_t b) { return (b & 0xC0) == 0x80; }

// Emits one byte, or only counts it when there is no output.
struct ByteSink {
    uint8_t* out;
    int32_t cap;
    int32_t n = 0;
    bool put(uint32_t b) {
        if (out) {
            // The test is made per byte, so a sequence that does not fit can leave its first bytes
            // in the buffer before the converter returns -1.
            if (n >= cap)
                return false;
            out[n] = uint8_t(b);
        }
        n++;
        return true;
    }
};

struct UnitSink {
    uint16_t* out;
    int32_t cap;
    int32_t n = 0;
    bool put(uint32_t u) {
        if (out) {
            if (n >= cap)
                return false;
            out[n] = uint16_t(u);
        }
        n++;
        return true;
    }
};

// U+FFFD, the replacement character, as its three UTF-8 bytes.
bool putReplacement(ByteSink& s) { return s.put(0xEF) && s.put(0xBF) && s.put(0xBD); }

} // namespace

int32_t UnicodeUtils::Utf16ToUtf8(const uint16_t* units, int32_t unitCount, uint8_t* out, int32_t outCapacity) {
    ByteSink s{out, outCapacity};
    for (int32_t i = 0; i < unitCount; i++) {
        uint32_t u = units[i];
        bool ok;
        if (u < 0x80) {
            ok = s.put(u);
        } else if (u < 0x800) {
            // Five high bits, then six low bits: 0xE9 gives C3 A9.
            ok = s.put(0xC0 | (u >> 6)) && s.put(0x80 | (u & 0x3F));
        } else if (u < 0xD800 || u > 0xDFFF) {
            // Four, six and six bits: 0x20AC gives E2 82 AC.
            ok = s.put(0xE0 | (u >> 12)) && s.put(0x80 | ((u >> 6) & 0x3F)) && s.put(0x80 | (u & 0x3F));
        } else if (u >= 0xDC00) {
            ok = putReplacement(s); // a low surrogate on its own
        } else {
            // At the end of the input 0 stands in for the next unit; it is outside the low
            // surrogate range, so the high surrogate counts as unpaired.
            uint32_t next = i + 1 < unitCount ? units[i + 1] : 0;
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // The low half is consumed here, or the loop would meet it again and emit a
                // replacement for it.
                i++;
                // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = 0x1F600, written as F0 9F 98 80.
                uint32_t c = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
                ok = s.put(0xF0 | ((c >> 18) & 7)) && s.put(0x80 | ((c >> 12) & 0x3F)) &&
                     s.put(0x80 | ((c >> 6) & 0x3F)) && s.put(0x80 | (c & 0x3F));
            } else {
                // A high surrogate on its own (also at the end): the unit
                // after it is kept and converted in its turn.
                ok = putReplacement(s);
            }
        }
        if (!ok)
            return -1;
    }
    return s.n;
}

int32_t UnicodeUtils::Utf8ToUtf16(const uint8_t* bytes, int32_t byteCount, uint16_t* out, int32_t outCapacity,
                                  bool strict) {
    UnitSink s{out, outCapacity};
    int32_t i = 0;
    while (i < byteCount) {
        uint32_t b = bytes[i];
        // The length tests on this value come first in each condition, so no continuation byte is
        // read past the end of the input.
        int32_t left = byteCount - i;
        if (b < 0x80) {
            if (!s.put(b))
                return -1;
            i++;
            continue;
        }
        if (b >= 0xC0 && b <= 0xDF) {
            if (left >= 2 && isCont(bytes[i + 1])) {
                uint32_t v = ((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
                // Rejects overlong forms: C1 81 would decode to 0x41, which fits in one byte, so
                // it drops to the invalid case at the bottom.
                if (v > 0x7F) {
                    if (!s.put(v))
                        return -1;
                    i += 2;
                    continue;
                }
            }
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (left >= 3 && isCont(bytes[i + 1]) && isCont(bytes[i + 2])) {
                uint32_t v = ((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
                // Overlong forms fail here as well. Surrogate values are let through as single
                // units, so ED A0 80 gives 0xD800 in both modes.
                if (v >= 0x800) {
                    if (!s.put(v))
                        return -1;
                    i += 3;
                    continue;
                }
            }
        } else if (b >= 0xF0) {
            if (strict && (b >= 0xF8 || left < 4))
                return -1;
            if (left >= 4 && isCont(bytes[i + 1]) && isCont(bytes[i + 2]) && isCont(bytes[i + 3])) {
                uint32_t v = ((b & 0x07) << 18) | ((bytes[i + 1] & 0x3F) << 12) | ((bytes[i + 2] & 0x3F) << 6) |
                             (bytes[i + 3] & 0x3F);
                if (v >= 0x10000) {
                    // Splits the value into a surrogate pair: 0x1F600 leaves 0xF600, whose upper
                    // ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
                    uint32_t w = v - 0x10000;
                    if (!s.put(0xD800 | ((w >> 10) & 0x3FF)) || !s.put(0xDC00 | (w & 0x3FF)))
                        return -1;
                    i += 4;
                    continue;
                }
            }
        }
        // Not a valid sequence: strict fails, lenient reads the lead as Latin-1.
        if (strict)
            return -1;
        // Just the lead is consumed, so the bytes after it are examined afresh: C3 41 becomes the
        // units 0xC3 and 0x41.
        if (!s.put(b))
            return -1;
        i++;
    }
    return s.n;
}

// Picks the length from the lead byte, gathers the payload bits, then checks that the value needed
// that length. On a return of 0 the caller's codePoint is left as it was.
int32_t UnicodeUtils::Utf8Decode(const uint8_t* bytes, int32_t byteCount, uint32_t& codePoint, bool allowLongForms) {
    // Smallest value that needs a sequence of the indexed length; entries 0 and 1 are padding,
    // since one-byte input returns before the table is used.
    static const uint32_t kMin[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    if (byteCount <= 0)
        return 0;
    uint32_t b = bytes[0];
    int32_t n;
    uint32_t v;
    if (b < 0x80) {
        codePoint = b;
        return 1;
    } else if (b < 0xC0) {
        // A continuation byte cannot start a sequence.
        return 0;
    } else if (b < 0xE0) {
        n = 2;
        v = b & 0x1F;
    } else if (b < 0xF0) {
        n = 3;
        v = b & 0x0F;
    } else if (!allowLongForms) {
        return 0;
    } else if (b < 0xF8) {
        n = 4;
        v = b & 0x07;
    } else if (b < 0xFC) {
        n = 5;
        v = b & 0x03;
    } else {
        n = 6;
        v = b & 0x01;
    }
    // Checked before the loop, which then reads up to n bytes without further bounds tests.
    if (n > byteCount)
        return 0;
    for (int32_t k = 1; k < n; k++) {
        if (!isCont(bytes[k]))
            return 0;
        // Each continuation byte adds six bits; the longest form holds 1 + 5 * 6 = 31 bits, so v
        // cannot overflow.
        v = (v << 6) | (bytes[k] & 0x3F);
    }
    // An overlong form such as E0 80 80 yields 0, below the 0x800 that three bytes require.
    if (v < kMin[n])
        return 0;
    codePoint = v;
    return n;
}

// No capacity is passed: the caller must provide room for the longest form it can ask for, up to
// six bytes. The branches write the lead byte and the loop at the end fills in the rest.
int32_t UnicodeUtils::Utf8Encode(int32_t codePoint, uint8_t* out) {
    if (codePoint < 0)
        return 0;
    uint32_t c = uint32_t(codePoint);
    int32_t n;
    if (c < 0x80) {
        out[0] = uint8_t(c);
        return 1;
    } else if (c < 0x800) {
        n = 2;
        out[0] = uint8_t(0xC0 | (c >> 6));
    } else if (c <= 0xFFFF) {
        n = 3;
        out[0] = uint8_t(0xE0 | (c >> 12));
    } else if (c <= 0x1FFFFF) {
        n = 4;
        out[0] = uint8_t(0xF0 | (c >> 18));
    } else if (c <= 0x3FFFFFF) {
        n = 5;
        out[0] = uint8_t(0xF8 | ((c >> 24) & 3));
    } else {
        n = 6;
        out[0] = uint8_t(0xFC | ((c >> 30) & 1));
    }
    // The shift falls by six per byte down to 0: for 0x20AC with n = 3, k = 1 shifts by 6 and
    // gives 82, k = 2 shifts by 0 and gives AC.
    for (int32_t k = 1; k < n; k++)
        out[k] = uint8_t(0x80 | ((c >> (6 * (n - 1 - k))) & 0x3F));
    return n;
}

} // namespace skarvel
