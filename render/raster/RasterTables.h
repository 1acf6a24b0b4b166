#pragma once
// Process-wide tables that every rasteriser shares. They are built once, by
// the first rasteriser made in the process, and only read afterwards.
#include <cstdint>

namespace coreplayer {

extern uint32_t reciprocal255Table[256]; // floor(65280 / i): c * t[a] >> 8 = c * 255 / a
extern uint32_t reciprocal24Table[513];  // floor(2^24 / i)
extern float reciprocalFloatTable[513];  // 1 / i
extern const uint8_t ditherMatrix[4][4]; // ordered dither of 16-bit targets, row = y & 3
extern const uint8_t expand5[32];        // 5-bit channel to 8 bits
extern int32_t rasterThreadSlots;        // per-band colour instance slots: min(CPUs, 15)

// A 15-bit pixel (red in bits 10-14, green 5-9, blue 0-4) as an opaque
// ARGB word, each channel widened through expand5.
inline uint32_t rgb555ToArgb(uint16_t v) {
    return 0xFF000000u | uint32_t(expand5[(v >> 10) & 31]) << 16 | uint32_t(expand5[(v >> 5) & 31]) << 8 |
           expand5[v & 31];
}

// Builds the tables; safe to call from any thread, any number of times.
void initRasterTables();

} // namespace coreplayer
