#pragma once
// Small numeric routines shared by the player: fixed-point trigonometry in
// degrees, NaN/infinity bit patterns, AVM1 rounding helpers, an integer noise
// hash, the fast pseudo-random generator and power-of-two rounding.

#include <cstdint>

namespace coreplayer {

// Angles are degrees with b fraction bits, sine/cosine results carry c
// fraction bits. Defined for fraction bits 2..20; the player uses 16/16.
int32_t fixedSin(int32_t angle, int b, int c);
int32_t fixedCos(int32_t angle, int b, int c);
// Direction of (x, y) in degrees with d fraction bits; c is the precision of
// the internal ratio.
int32_t fixedAtan2(int32_t y, int32_t x, int c, int d);
int32_t fixedAtanPoly(int32_t ratio, int c, int d);

// 16.16 forms used by the geometry code.
inline int32_t sinDegrees16(int32_t angle) { return fixedSin(angle, 16, 16); }
inline int32_t cosDegrees16(int32_t angle) { return fixedCos(angle, 16, 16); }
inline int32_t atan2Degrees16(int32_t y, int32_t x) { return fixedAtan2(y, x, 16, 16); }

double nanValue();
double positiveInfinity();
int infinitySign(uint32_t lowWord, uint32_t highWord);
bool isNaNWords(uint32_t lowWord, uint32_t highWord);
bool doubleEqualsStrict(double a, double b);
double fmodOrNaN(double x, double y);
double truncateToward0(double x);
double roundHalfUp(double x);
int32_t intNoiseHash(int32_t x);
uint32_t roundUpToPowerOfTwo(uint32_t n);

// Linear-feedback generator with a noise hash on its output. A zero state
// means "not yet seeded": the first call seeds it from the millisecond clock.
struct TRandomFast {
    uint32_t state = 0;
    uint32_t taps = 0;
    uint32_t max = 0;

    static int32_t next(TRandomFast& r);
};

} // namespace coreplayer
