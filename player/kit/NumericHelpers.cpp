/*
 * Computes sine, cosine and arc tangent in integer arithmetic, and gathers bit-level tests and
 * rounding for doubles, an integer hash and a small random generator. The sine and cosine reduce
 * the angle to one turn, fold it into the first quadrant and read a shared table. fixedAtan2()
 * reduces its ratio to 0..1, evaluates a polynomial and puts the quadrant back afterwards. Apart
 * from the generator, whose state the caller holds, the functions keep nothing between calls.
 */
#include "player/kit/NumericHelpers.h"

#include <bit>
#include <cmath>
#include <ctime>

namespace coreplayer {

namespace {

// floor(sin(i/4 degrees) * 2^31) for i = 0..359; entry 360 is 2^31 and entry
// 361 repeats entry 359 so that interpolation past 90 degrees mirrors.
constexpr uint32_t kSineTable[362] = {
    0x00000000u, 0x008efa17u, 0x011df37cu, 0x01aceb7cu, 0x023be165u, 0x02cad484u,
    0x0359c428u, 0x03e8af9du, 0x04779632u, 0x05067734u, 0x059551f1u, 0x062425b6u,
    0x06b2f1d2u, 0x0741b592u, 0x07d07044u, 0x085f2136u, 0x08edc7b6u, 0x097c6312u,
    0x0a0af299u, 0x0a997597u, 0x0b27eb5cu, 0x0bb65335u, 0x0c44ac72u, 0x0cd2f660u,
    0x0d61304du, 0x0def5989u, 0x0e7d7162u, 0x0f0b7727u, 0x0f996a26u, 0x102749aeu,
    0x10b5150fu, 0x1142cb97u, 0x11d06c96u, 0x125df75bu, 0x12eb6b35u, 0x1378c774u,
    0x14060b67u, 0x1493365fu, 0x152047aau, 0x15ad3e9au, 0x163a1a7eu, 0x16c6daa6u,
    0x17537e63u, 0x17e00505u, 0x186c6dddu, 0x18f8b83cu, 0x1984e373u, 0x1a10eed2u,
    0x1a9cd9acu, 0x1b28a351u, 0x1bb44b13u, 0x1c3fd044u, 0x1ccb3236u, 0x1d56703bu,
    0x1de189a5u, 0x1e6c7dc7u, 0x1ef74bf2u, 0x1f81f37bu, 0x200c73b4u, 0x2096cbf0u,
    0x2120fb83u, 0x21ab01bfu, 0x2234ddfau, 0x22be8f87u, 0x234815bau, 0x23d16fe7u,
    0x245a9d64u, 0x24e39d85u, 0x256c6f9fu, 0x25f51307u, 0x267d8713u, 0x2705cb19u,
    0x278dde6eu, 0x2815c069u, 0x289d7061u, 0x2924edabu, 0x29ac37a0u, 0x2a334d95u,
    0x2aba2ee3u, 0x2b40dae2u, 0x2bc750e9u, 0x2c4d9050u, 0x2cd39870u, 0x2d5968a2u,
    0x2ddf003fu, 0x2e645ea0u, 0x2ee9831fu, 0x2f6e6d15u, 0x2ff31bddu, 0x30778ed2u,
    0x30fbc54du, 0x317fbeaau, 0x32037a45u, 0x3286f778u, 0x330a35a1u, 0x338d341au,
    0x340ff242u, 0x34926f73u, 0x3514ab0du, 0x3596a46cu, 0x36185aeeu, 0x3699cdf1u,
    0x371afcd4u, 0x379be6f6u, 0x381c8bb5u, 0x389cea71u, 0x391d028bu, 0x399cd362u,
    0x3a1c5c56u, 0x3a9b9cc9u, 0x3b1a941cu, 0x3b9941b0u, 0x3c17a4e8u, 0x3c95bd25u,
    0x3d1389cbu, 0x3d910a3cu, 0x3e0e3ddbu, 0x3e8b240eu, 0x3f07bc37u, 0x3f8405bbu,
    0x40000000u, 0x407baa69u, 0x40f7045fu, 0x41720d45u, 0x41ecc483u, 0x42672980u,
    0x42e13ba3u, 0x435afa54u, 0x43d464fau, 0x444d7affu, 0x44c63bcbu, 0x453ea6c7u,
    0x45b6bb5du, 0x462e78f8u, 0x46a5df02u, 0x471cece6u, 0x4793a210u, 0x4809fdebu,
    0x487fffe3u, 0x48f5a767u, 0x496af3e1u, 0x49dfe4c2u, 0x4a547975u, 0x4ac8b16bu,
    0x4b3c8c11u, 0x4bb008d8u, 0x4c232730u, 0x4c95e687u, 0x4d084651u, 0x4d7a45fdu,
    0x4debe4feu, 0x4e5d22c5u, 0x4ecdfec6u, 0x4f3e7874u, 0x4fae8f42u, 0x501e42a5u,
    0x508d9211u, 0x50fc7cfbu, 0x516b02d8u, 0x51d92320u, 0x5246dd48u, 0x52b430c8u,
    0x53211d18u, 0x538da1aeu, 0x53f9be04u, 0x54657194u, 0x54d0bbd6u, 0x553b9c45u,
    0x55a6125bu, 0x56101d94u, 0x5679bd6bu, 0x56e2f15du, 0x574bb8e6u, 0x57b41383u,
    0x581c00b3u, 0x58837ff3u, 0x58ea90c3u, 0x595132a2u, 0x59b7650fu, 0x5a1d278cu,
    0x5a827999u, 0x5ae75ab9u, 0x5b4bca6cu, 0x5bafc836u, 0x5c13539au, 0x5c766c1cu,
    0x5cd91140u, 0x5d3b428bu, 0x5d9cff83u, 0x5dfe47adu, 0x5e5f1a90u, 0x5ebf77b4u,
    0x5f1f5ea0u, 0x5f7eceddu, 0x5fddc7f3u, 0x603c496cu, 0x609a52d2u, 0x60f7e3b0u,
    0x6154fb90u, 0x61b19a00u, 0x620dbe8bu, 0x626968beu, 0x62c49827u, 0x631f4c54u,
    0x637984d4u, 0x63d34136u, 0x642c810bu, 0x648543e3u, 0x64dd894fu, 0x653550e2u,
    0x658c9a2du, 0x65e364c4u, 0x6639b03au, 0x668f7c24u, 0x66e4c817u, 0x673993a8u,
    0x678dde6eu, 0x67e1a7ffu, 0x6834eff3u, 0x6887b5e1u, 0x68d9f964u, 0x692bba13u,
    0x697cf789u, 0x69cdb161u, 0x6a1de736u, 0x6a6d98a4u, 0x6abcc547u, 0x6b0b6cbcu,
    0x6b598ea2u, 0x6ba72a97u, 0x6bf4403au, 0x6c40cf2bu, 0x6c8cd70bu, 0x6cd8577au,
    0x6d23501au, 0x6d6dc08eu, 0x6db7a879u, 0x6e01077fu, 0x6e49dd44u, 0x6e92296du,
    0x6ed9eba1u, 0x6f212385u, 0x6f67d0c0u, 0x6fadf2fcu, 0x6ff389dfu, 0x70389513u,
    0x707d1443u, 0x70c10717u, 0x71046d3du, 0x71474660u, 0x7189922bu, 0x71cb504eu,
    0x720c8074u, 0x724d224eu, 0x728d358bu, 0x72ccb9dau, 0x730baeedu, 0x734a1474u,
    0x7387ea23u, 0x73c52fabu, 0x7401e4c0u, 0x743e0917u, 0x74799c65u, 0x74b49e5fu,
    0x74ef0ebbu, 0x7528ed32u, 0x75623979u, 0x759af34bu, 0x75d31a60u, 0x760aae72u,
    0x7641af3cu, 0x76781c79u, 0x76adf5e6u, 0x76e33b3eu, 0x7717ec41u, 0x774c08abu,
    0x777f903bu, 0x77b282b3u, 0x77e4dfd1u, 0x7816a758u, 0x7847d909u, 0x787874a6u,
    0x78a879f4u, 0x78d7e8b5u, 0x7906c0afu, 0x793501a8u, 0x7962ab66u, 0x798fbdb0u,
    0x79bc384du, 0x79e81b06u, 0x7a1365a4u, 0x7a3e17f2u, 0x7a6831b9u, 0x7a91b2c7u,
    0x7aba9ae6u, 0x7ae2e9e3u, 0x7b0a9f8du, 0x7b31bbb2u, 0x7b583e20u, 0x7b7e26a9u,
    0x7ba3751du, 0x7bc8294cu, 0x7bec430au, 0x7c0fc229u, 0x7c32a67du, 0x7c54efdbu,
    0x7c769e17u, 0x7c97b108u, 0x7cb82885u, 0x7cd80464u, 0x7cf7447eu, 0x7d15e8adu,
    0x7d33f0c9u, 0x7d515caeu, 0x7d6e2c37u, 0x7d8a5f3fu, 0x7da5f5a4u, 0x7dc0ef44u,
    0x7ddb4bfbu, 0x7df50babu, 0x7e0e2e32u, 0x7e26b371u, 0x7e3e9b49u, 0x7e55e59du,
    0x7e6c9250u, 0x7e82a146u, 0x7e981262u, 0x7eace58au, 0x7ec11aa4u, 0x7ed4b197u,
    0x7ee7aa4bu, 0x7efa04a8u, 0x7f0bc096u, 0x7f1cde00u, 0x7f2d5cd1u, 0x7f3d3cf3u,
    0x7f4c7e53u, 0x7f5b20dfu, 0x7f692483u, 0x7f76892eu, 0x7f834ed0u, 0x7f8f7558u,
    0x7f9afcb8u, 0x7fa5e4e1u, 0x7fb02dc5u, 0x7fb9d758u, 0x7fc2e18eu, 0x7fcb4c5au,
    0x7fd317b4u, 0x7fda4390u, 0x7fe0cfe7u, 0x7fe6bcafu, 0x7fec09e2u, 0x7ff0b779u,
    0x7ff4c56eu, 0x7ff833bdu, 0x7ffb025fu, 0x7ffd3153u, 0x7ffec096u, 0x7fffb025u,
    0x80000000u, 0x7fffb025u,
};

// Newton-form arc-tangent polynomial over ratios 0..1, Q25, in degrees.
constexpr int32_t kAtanNodes[10] = {
    0, 3355, 16777, 33554, 335544, 3355443, 10066329, 16777216, 23488102, 30198988,
};
// Coefficient n multiplies the product of (t - node) over the nodes before n, and kAtanLeading
// multiplies the product over all ten. The two arrays and the leading term therefore belong
// together: changing one node invalidates the coefficients after it.
constexpr int32_t kAtanCoefficients[10] = {
    0, 1922527331, -384492, -640841711, 4459892, 381432251, -104783335, -174281885, 172290461, -51671014,
};
constexpr int32_t kAtanLeading = -30088283;

// Reduces an angle into [0, full]; a negative multiple of a full turn lands
// on full, not 0.
uint32_t reduceAngle(int32_t angle, int b)
{
    uint32_t full = 360u << b;
    uint32_t a = static_cast<uint32_t>(angle);
    // A negative angle gains enough whole turns to pass zero: -90 degrees gains one and gives 270,
    // while -360 gains two and gives 360. Both callers accept a full turn: the sine folds it to 0
    // and the cosine reads the table at 90 degrees.
    if (angle >= static_cast<int32_t>(full))
        a %= full;
    else if (angle < 0)
        a += full * ((0u - a) / full + 1u);
    return a;
}

// Interpolated table lookup of r in [0, 90 << b].
int32_t sineTable(uint32_t r, int b, int c)
{
    // Table steps are a quarter of a degree, so keeping two fraction bits of the angle gives the
    // index: 45 degrees reads entry 180.
    uint32_t i = (r >> (b - 2)) & 0x1FF;
    uint32_t base = i << (b - 2);
    int64_t f = static_cast<int64_t>(r - base);
    uint32_t lo = kSineTable[i];
    uint32_t hi = kSineTable[i + 1];
    int64_t bias = int64_t{1} << (31 - b);
    uint32_t v;
    // Entry 361 lies below entry 360, so at 90 degrees the difference is taken the other way
    // round; the unsigned subtraction would wrap otherwise.
    if (hi >= lo)
        v = lo + static_cast<uint32_t>(((static_cast<int64_t>(hi - lo) * f + bias) >> (32 - b)));
    else
        v = lo - static_cast<uint32_t>(((static_cast<int64_t>(lo - hi) * f + bias) >> (32 - b)));
    // The table carries 31 fraction bits and the shift leaves c, with half a unit added first to
    // round. At 90 degrees with c = 16, 2^31 becomes 65536, which is exactly 1.0.
    uint64_t rounded = (static_cast<uint64_t>(v) + (uint64_t{1} << (30 - c))) >> (31 - c);
    return static_cast<int32_t>(rounded);
}

// q has one more fraction bit than wanted: halve it, rounding halves away
// from zero on both sides so that the angle of (x, -y) is minus that of
// (x, y), and saturate to the 32-bit range.
int64_t halveRatio(int64_t q)
{
    // 5 gives 3 and -5 gives -3; a plain right shift would give 2 and -3.
    int64_t ratio = q >= 0 ? (q >> 1) + (q & 1) : -(((-q) >> 1) + ((-q) & 1));
    if (ratio > INT32_MAX)
        ratio = INT32_MAX;
    else if (ratio < INT32_MIN)
        ratio = INT32_MIN;
    return ratio;
}

int32_t degreesWithBits(int32_t degrees, int d)
{
    // Starts from 20 fraction bits, where 180 degrees (188743680) still fits in 32 bits, then
    // rounds down to d bits or shifts up. With d = 16, 90 degrees gives 5898240.
    int32_t v = degrees << 20;
    if (d < 20)
        return (v + (1 << (19 - d))) >> (20 - d);
    return v << (d - 20);
}

} // namespace

// The second half turn is the first with its sign flipped, and past 90 degrees the table is read
// backwards. For 210 degrees r is 30 and the result is minus the sine of 30.
int32_t fixedSin(int32_t angle, int b, int c)
{
    uint32_t a = reduceAngle(angle, b);
    uint32_t half = 180u << b;
    uint32_t quarter = 90u << b;
    uint32_t r = a < half ? a : a - half;
    if (r > quarter)
        r = half - r;
    int32_t v = sineTable(r, b, c);
    return a < half ? v : -v;
}

// Reads the cosine as a shifted sine: sin(90 - a) in the first quarter, sin(a - 270) in the last,
// and minus sin(a - 90) in between. At 200 degrees r is 110, which folds to 70, giving minus the
// sine of 70.
int32_t fixedCos(int32_t angle, int b, int c)
{
    uint32_t a = reduceAngle(angle, b);
    uint32_t quarter = 90u << b;
    uint32_t half = 180u << b;
    uint32_t threeQuarter = 270u << b;
    if (a >= threeQuarter)
        return sineTable(a - threeQuarter, b, c);
    if (a < quarter)
        return sineTable(quarter - a, b, c);
    uint32_t r = a - quarter;
    if (r > quarter)
        r = half - r;
    return -sineTable(r, b, c);
}

// Expects a ratio in 0..1 with c fraction bits, c at most 25, since it is scaled up to 25 bits
// first. The loop evaluates the polynomial from the innermost term outwards.
int32_t fixedAtanPoly(int32_t ratio, int c, int d)
{
    int64_t t = static_cast<int64_t>(ratio) * (int64_t{1} << (25 - c));
    int32_t p = kAtanLeading;
    for (int n = 9; n >= 0; --n) {
        int64_t prod = static_cast<int64_t>(p) * (t - kAtanNodes[n]);
        // The product of two values with 25 fraction bits has 50; the shift brings it back to 25,
        // with half a unit added to round.
        int64_t step = ((prod + (int64_t{1} << 24)) >> 25) + kAtanCoefficients[n];
        p = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(step)));
    }
    if (d < 25)
        return static_cast<int32_t>((static_cast<int64_t>(p) + (int64_t{1} << (24 - d))) >> (25 - d));
    return static_cast<int32_t>(static_cast<uint32_t>(p) << (d - 25));
}

// Works on the size of y / x and restores sign and quadrant at the end. For x = -1, y = 1 the
// ratio is -1, the polynomial is asked for 1 (45 degrees), the sign makes it -45, and adding 180
// gives 135.
int32_t fixedAtan2(int32_t y, int32_t x, int c, int d)
{
    int32_t ninety = degreesWithBits(90, d);
    int32_t oneEighty = degreesWithBits(180, d);
    // A vertical direction would divide by zero. The origin takes this path too and gives +90.
    if (x == 0)
        return y < 0 ? -ninety : ninety;

    int64_t ratio = 0;
    bool negative = false;
    if (y != 0) {
        // One fraction bit more than c is computed so that halveRatio() can round; the 64-bit
        // product keeps y's high bits.
        int64_t q = (static_cast<int64_t>(y) * (int64_t{1} << (c + 1))) / x;
        ratio = halveRatio(q);
        if (ratio < 0) {
            ratio = ratio == INT32_MIN ? INT32_MAX : -ratio;
            negative = true;
        }
    }

    int64_t one = int64_t{1} << c;
    int32_t angle;
    // Above 1 the polynomial does not apply, so the angle is 90 degrees minus that of the
    // reciprocal. With c = 16, a ratio of 2 (131072) inverts to 32768, which is 0.5.
    if (ratio > one) {
        int64_t inv = halveRatio((one * (int64_t{1} << (c + 1))) / ratio);
        angle = ninety - fixedAtanPoly(static_cast<int32_t>(inv), c, d);
    } else {
        angle = fixedAtanPoly(static_cast<int32_t>(ratio), c, d);
    }
    if (negative)
        angle = -angle;
    // The ratio cannot tell (x, y) from (-x, -y), so a negative x turns the angle by half a turn,
    // towards the side y is on. With y = 0 the result is +180.
    if (x < 0)
        angle = y < 0 ? angle - oneEighty : angle + oneEighty;
    return angle;
}

double nanValue() { return std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFF}); }

double positiveInfinity() { return std::bit_cast<double>(uint64_t{0x7FF0000000000000}); }

int infinitySign(uint32_t lowWord, uint32_t highWord)
{
    if (lowWord != 0)
        return 0;
    if (highWord == 0x7FF00000u)
        return 1;
    if (highWord == 0xFFF00000u)
        return -1;
    return 0;
}

bool isNaNWords(uint32_t lowWord, uint32_t highWord)
{
    // An all-ones exponent with a mantissa bit set in either word is a NaN; with none set it is an
    // infinity.
    return (highWord & 0x7FF00000u) == 0x7FF00000u && ((highWord & 0x000FFFFFu) | lowWord) != 0;
}

bool doubleEqualsStrict(double a, double b)
{
    auto classify = [](double v) {
        uint64_t bits = std::bit_cast<uint64_t>(v);
        uint32_t lo = static_cast<uint32_t>(bits);
        uint32_t hi = static_cast<uint32_t>(bits >> 32);
        if (lo == 0 && hi == 0x7FF00000u)
            return 1;
        if (hi == 0xFFF00000u)
            return -1;
        return 0;
    };
    if (classify(a) != classify(b))
        return false;
    if (std::isnan(a) || std::isnan(b))
        return false;
    // An ordinary comparison, so 0 and -0 count as equal.
    return a == b;
}

// A zero divisor of either sign gives nanValue()'s fixed bit pattern. Otherwise the result takes
// the sign of x: -7 and 3 give -1.
double fmodOrNaN(double x, double y)
{
    if (y == 0)
        return nanValue();
    return std::fmod(x, y);
}

// -2.7 goes through floor(2.7) and gives -2, where floor alone would give -3.
double truncateToward0(double x) { return x >= 0 ? std::floor(x) : -std::floor(-x); }

// Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
double roundHalfUp(double x) { return std::floor(x + 0.5); }

int32_t intNoiseHash(int32_t x)
{
    auto mix = [](int32_t v) {
        uint32_t u = static_cast<uint32_t>(v);
        // The right shift is on the signed value, so it spreads the sign bit; shifting u instead
        // would change the hash of negative inputs. The rest is unsigned, so that it wraps modulo
        // 2^32.
        return static_cast<int32_t>((u ^ (u << 13)) - static_cast<uint32_t>(v >> 21));
    };
    int32_t y = mix(x);
    uint32_t uy = static_cast<uint32_t>(y);
    uint32_t t = ((uy * uy * 15731u + 789221u) * uy + 1376312589u) & 0x7FFFFFFFu;
    int32_t z = static_cast<int32_t>(t + uy);
    return mix(z);
}

int32_t TRandomFast::next(TRandomFast& r)
{
    // Seeding also sets taps. A caller that presets state must set taps as well, or the shifts run
    // the state down to zero and the clock reseeds it.
    if (r.state == 0) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
        r.state = static_cast<uint32_t>(ms);
        r.taps = 0x48000000u;
        r.max = 0x7FFFFFFFu;
    }
    r.state = (r.state & 1) ? (r.state >> 1) ^ r.taps : r.state >> 1;
    int32_t x = static_cast<int32_t>(r.state * 71u);
    // Clearing the sign bit keeps the result in 0..2^31 - 1.
    return intNoiseHash(x) & 0x7FFFFFFF;
}

// The smallest result is 2, also for 0 and 1; 5 gives 8, and an n above 2^31 gives 2^31, which is
// less than n.
uint32_t roundUpToPowerOfTwo(uint32_t n)
{
    // Stops at 2^31: doubling further would wrap to 0 and never end.
    uint32_t p = 2;
    while (p < n && p < 0x80000000u)
        p <<= 1;
    return p;
}

} // namespace coreplayer
