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

// Builds the tables; safe to call from any thread, any number of times.
void initRasterTables();

} // namespace coreplayer
