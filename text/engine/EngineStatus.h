// Engine status words and the fixed-point helpers of the text engine.
//
// A status word is owned by the caller of an engine operation; zero means
// success and the first failure of a call chain stays (setEngineError).
// Layout: bits 31-16 site, 15-8 module, 7-0 kind.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel::textengine {

using EngineStatus = int32_t;

enum EngineErrorKind : uint32_t {
    kErrOutOfMemory = 0x01,
    kErrCapacity = 0x02,
    kErrInvalidArgument = 0x03,
    kErrUnsupported = 0x04,
    kErrDataUnavailable = 0x06,
    kErrMalformed = 0x07,
    kErrOutputBuffer = 0x0E,
    kErrGlyphProgram = 0x0F,
    kErrFontNotFound = 0x10,
    kErrOutOfRange = 0x11,
    kErrIterationEnd = 0x12,
};

enum EngineModule : uint32_t {
    kModByteStream = 0x02,
    kModCmap = 0x04,
    kModCmapVariation = 0x05,
    kModFont = 0x06,
    kModMemoryFontStream = 0x0A,
    kModLayout = 0x14,
    kModVertOrigin = 0x1A,
    kModSystemFontCache = 0x1C,
    kModElementStore = 0x1D,
    kModBidi = 0x1F,
    kModFallback = 0x36,
    kModSystemFontStream = 0x3C,
};

constexpr int32_t engineErrorCode(uint32_t site, uint32_t module, uint32_t kind) {
    return static_cast<int32_t>((site << 16) | ((module & 0xFF) << 8) | (kind & 0xFF));
}

inline uint32_t engineErrorKind(EngineStatus s) { return static_cast<uint32_t>(s) & 0xFF; }

// Stores the code only when the status is still clear.
inline void setEngineError(EngineStatus* status, int32_t code) {
    if (status && *status == 0) *status = code;
}
inline void setEngineError(EngineStatus* status, uint32_t site, uint32_t module, uint32_t kind) {
    setEngineError(status, engineErrorCode(site, module, kind));
}

// Saturating, rounding fixed point (ties towards positive infinity).
int32_t mulFix(int32_t a, int32_t b);    // 16.16 x 16.16
int32_t divFix(int32_t a, int32_t b);    // 16.16 / 16.16
int32_t mulFix11(int32_t a, int32_t b);  // 21.11 x 21.11
int32_t divFix11(int32_t a, int32_t b);  // 21.11 / 21.11
int32_t mulDiv(int32_t a, int32_t b, int32_t c);
int32_t mul2Dot30(int32_t a, int32_t b); // 2.30 x 16.16
int32_t div64(uint32_t lo, int32_t hi, int32_t c);
int32_t sqrt64(uint32_t lo, int32_t hi);
int32_t floorTo3(int32_t a);
int32_t ceilTo3(int32_t a);

// Quarter-turn rotation codes: 0 none, 1 90, 2 180, 3 270 degrees.
inline int addTextRotation(int a, int b) { return (a + b) & 3; }
inline bool isQuarterTurnOdd(int r) { return (r & 1) != 0; }
// Places an offset (dx, dy) from an origin (x, y) for a line rotation code
// (quarter turns counter-clockwise, y up; another code counts as 0).
inline void rotatePoint(int32_t x, int32_t y, int rotation, int32_t dx, int32_t dy, int32_t* outX, int32_t* outY) {
    switch (rotation) {
    case 1: *outX = x - dy, *outY = y + dx; break;
    case 2: *outX = x - dx, *outY = y - dy; break;
    case 3: *outX = x + dy, *outY = y - dx; break;
    default: *outX = x + dx, *outY = y + dy; break;
    }
}
void rotateBox(int r, int32_t& a, int32_t& b, int32_t& c, int32_t& d);

// The engine's allocation record: four operations, each given the record.
struct TextEngineAllocator {
    void* (*alloc)(TextEngineAllocator*, size_t);
    void* (*realloc)(TextEngineAllocator*, void*, size_t);
    void (*free)(TextEngineAllocator*, void*);
    int32_t (*query)(TextEngineAllocator*, int32_t, intptr_t);
};

// A heap-backed allocator for tools, tests and the engine's own callers
// that have no host record.
TextEngineAllocator* defaultEngineAllocator();

} // namespace qel::textengine
