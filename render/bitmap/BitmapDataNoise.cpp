// The seeded operations of BitmapData: noise, Perlin noise and dissolve.
// Their generators and visiting orders are fixed so that content can make
// the same image again from the same seed.
#include "render/bitmap/BitmapDataImpl.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace coreplayer {

namespace {

// The minimal standard generator; values stay in 1 .. 2147483646.
int32_t nextRandom(int32_t v) {
    // The product 16807 * v would overflow 32 bits, so v is split by 127773 and both partial
    // products fit. For v = 127773 the split gives 0 - 2836, and adding the modulus yields
    // 2147480811.
    int32_t r = 16807 * (v % 127773) - 2836 * (v / 127773);
    return r <= 0 ? r + 2147483647 : r;
}

// Maps a seed into the generator's range: 0 gives 1, -5 gives 6. 0 and 2147483647 must not get
// through, because nextRandom would then return 2147483647 for ever.
int32_t normaliseSeed(int32_t seed) {
    if (seed < 1)
        return 1 - (seed % 2147483646);
    return seed == 2147483647 ? 2147483646 : seed;
}

int32_t bitLength(uint32_t v) {
    int32_t n = 0;
    while (v) {
        n++;
        v >>= 1;
    }
    return n;
}

// Feedback masks of pixelDissolve's shift register, indexed by its bit count. Entries 0 and 1 are
// not read, as each axis needs at least one bit. With 2 bits, 0x3 steps 1, 3, 2 and back to 1.
// Another mask changes the visiting order that seeds reproduce.
const uint32_t kDissolveMasks[33] = {
    0,         0,         0x3,       0x6,       0xC,       0x14,      0x30,      0x60,       0xB8,
    0x110,     0x240,     0x500,     0xCA0,     0x1B00,    0x3500,    0x6000,    0xB400,     0x12000,
    0x20400,   0x72000,   0x90000,   0x140000,  0x300000,  0x420000,  0xD80000,  0x1200000,  0x3880000,
    0x7200000, 0x9000000, 0x14000000, 0x32800000, 0x48000000, 0xA3000000};

} // namespace

void BitmapDataImpl::noise(int32_t seed, uint32_t low, uint32_t high, uint32_t channels, bool grayScale) {
    if (!surface_.pixels)
        return;
    int32_t m = normaliseSeed(seed);
    // Both ends are included: low 10 and high 13 give k = 4 and values 10 to 13.
    uint32_t k = high - low + 1;
    bool transparent = surfaceFormat_ == kBitmapDataTransparent;
    auto draw = [&] {
        // Advances before use, so the normalised seed itself is never a drawn value.
        m = nextRandom(m);
        return low + uint32_t(m) % k;
    };
    for (int32_t y = 0; y < surface_.height; y++)
        for (int32_t x = 0; x < surface_.width; x++) {
            // Draw order is red, green, blue, alpha. A channel left out takes no draw, so the
            // channel mask also changes which random values the others receive.
            uint32_t r = 0, g = 0, b = 0, a = 255;
            if (grayScale) {
                r = g = b = draw();
            } else {
                if (channels & 1)
                    r = draw();
                if (channels & 2)
                    g = draw();
                if (channels & 4)
                    b = draw();
            }
            if (transparent && (channels & 8))
                a = draw();
            uint32_t word = 0xff000000u | r << 16 | g << 8 | b;
            row(y)[x] = transparent ? premultiplyARGB(word, a) : word;
        }
}

bool BitmapDataImpl::perlinNoise(double baseX, double baseY, int32_t octaves, int32_t seed, bool stitch, bool fractal,
                                 uint32_t channels, bool grayScale, const double* offX, const double* offY) {
    if (!surface_.pixels)
        return false;
    // The sign of the base is dropped, and a zero or unusably small base gives frequency 0, which
    // makes the noise constant along that axis.
    double fx0 = baseX == 0 || !std::isfinite(1 / std::fabs(baseX)) ? 0 : 1 / std::fabs(baseX);
    double fy0 = baseY == 0 || !std::isfinite(1 / std::fabs(baseY)) ? 0 : 1 / std::fabs(baseY);
    int32_t s = normaliseSeed(seed);
    // 514 entries because the lattice hash adds two values of up to 255 and reads up to index 510
    // without wrapping again.
    int32_t perm[514];
    double grad[4][514][2];
    // All four gradient sets are drawn whatever the channels, so the shuffle below starts from the
    // same generator state for a given seed. Reordering these draws changes every image.
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < 256; i++) {
            perm[i] = i;
            for (int j = 0; j < 2; j++) {
                s = nextRandom(s);
                grad[c][i][j] = double((s % 512) - 256) / 256;
            }
            double len = std::sqrt(grad[c][i][0] * grad[c][i][0] + grad[c][i][1] * grad[c][i][1]);
            // A zero draw pair stays the zero vector rather than NaN.
            if (len > 0) {
                grad[c][i][0] /= len;
                grad[c][i][1] /= len;
            }
        }
    // The partner comes from all 256 entries, not just the first i + 1. The result is still a
    // permutation, and narrowing the range would alter the images of existing seeds.
    for (int i = 255; i > 0; i--) {
        s = nextRandom(s);
        std::swap(perm[i], perm[s % 256]);
    }
    for (int i = 0; i < 258; i++) {
        perm[256 + i] = perm[i];
        for (int c = 0; c < 4; c++)
            grad[c][256 + i][0] = grad[c][i][0], grad[c][256 + i][1] = grad[c][i][1];
    }
    int32_t W = surface_.width, H = surface_.height;
    if (stitch) {
        // Moves the frequency to a neighbour that fits a whole number of cells into the size,
        // choosing the closer by ratio. Base 30 over 100 pixels is 3.33 cells: 0.03 (ratio 1.11)
        // beats 0.04 (1.2), so 3 cells. Under one cell lo is 0 and hi is taken.
        auto adjust = [](double f, int32_t size) {
            if (f == 0)
                return f;
            double lo = std::floor(f * size) / size, hi = std::ceil(f * size) / size;
            return (lo > 0 && f / lo < hi / f) ? lo : hi;
        };
        fx0 = adjust(fx0, W);
        fy0 = adjust(fy0, H);
    }
    bool transparent = surfaceFormat_ == kBitmapDataTransparent;
    // Sums are packed by computed channel, not by colour: blue alone uses gradient set 0, just as
    // red alone would. Alpha takes the slot after the colours.
    int computed = grayScale ? 1 : ((channels & 1) != 0) + ((channels & 2) != 0) + ((channels & 4) != 0);
    bool alphaComputed = transparent && (channels & 8);
    int total = computed + (alphaComputed ? 1 : 0);
    int savedRound = std::fegetround();
    // nearbyint and lrint follow the thread's rounding mode, so it is fixed for the loops and
    // restored before returning.
    std::fesetround(FE_TONEAREST);
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++) {
            double sum[4] = {0, 0, 0, 0};
            // Stitch sizes stay far inside 64 bits however many octaves double them.
            auto bounded = [](double v) { return std::fabs(v) < 1e12 ? int64_t(std::lrint(v)) : 0; };
            auto twice = [](int64_t v) { return v > -(int64_t(1) << 50) && v < (int64_t(1) << 50) ? 2 * v : v; };
            int64_t sw = bounded(W * fx0), sh = bounded(H * fy0);
            int64_t wrapX = sw + 4096, wrapY = sh + 4096;
            double A = 255, fx = fx0, fy = fy0;
            for (int32_t o = 0; o < octaves; o++) {
                double tx = fx * (x + offX[o]) + 4096, ty = fy * (y + offY[o]) + 4096;
                // Rounding after subtracting 0.5 acts as floor, except that a tie goes to the even
                // number: 4097 gives cell 4096 with rx0 = 1. The weight sx is then 1 and the right
                // corner decides, so the value stays continuous.
                double bx0d = std::nearbyint(tx - 0.5), by0d = std::nearbyint(ty - 0.5);
                double rx0 = tx - bx0d, ry0 = ty - by0d, rx1 = rx0 - 1, ry1 = ry0 - 1;
                // Far offsets wrap rather than overflow the lattice index.
                auto lattice = [](double v) { return std::isfinite(v) ? int64_t(std::fmod(v, 1099511627776.0)) : 0; };
                int64_t bx0 = lattice(bx0d), by0 = lattice(by0d);
                int64_t bx1 = bx0 + 1, by1 = by0 + 1;
                if (stitch) {
                    // Cells at the far edge reuse the first ones so that opposite edges meet. With
                    // 3 cells wrapX is 4099, and lattice column 4099 becomes 4096.
                    if (bx0 >= wrapX) bx0 -= sw;
                    if (bx1 >= wrapX) bx1 -= sw;
                    if (by0 >= wrapY) by0 -= sh;
                    if (by1 >= wrapY) by1 -= sh;
                }
                // The second modulo brings negative cells into range: -1 becomes 255.
                auto wrap = [](int64_t v) { return int32_t(((v % 256) + 256) % 256); };
                int32_t i = perm[wrap(bx0)], j = perm[wrap(bx1)];
                int32_t b00 = perm[i + wrap(by0)], b10 = perm[j + wrap(by0)];
                int32_t b01 = perm[i + wrap(by1)], b11 = perm[j + wrap(by1)];
                double sx = rx0 * rx0 * (3 - 2 * rx0), sy = ry0 * ry0 * (3 - 2 * ry0);
                for (int c = 0; c < total; c++) {
                    auto dot = [&](int32_t b, double rx, double ry) { return grad[c][b][0] * rx + grad[c][b][1] * ry; };
                    double a = dot(b00, rx0, ry0) + sx * (dot(b10, rx1, ry0) - dot(b00, rx0, ry0));
                    double b = dot(b01, rx0, ry1) + sx * (dot(b11, rx1, ry1) - dot(b01, rx0, ry1));
                    double n = a + sy * (b - a);
                    sum[c] += fractal ? A * n : A * std::fabs(n);
                }
                A /= 2;
                fx *= 2;
                fy *= 2;
                if (stitch) {
                    sw = twice(sw);
                    sh = twice(sh);
                    // The 4096 bias must not double along with the cell count: 4099 becomes 8198 -
                    // 4096 = 4102, which is 4096 plus 6 cells.
                    wrapX = twice(wrapX) - 4096;
                    wrapY = twice(wrapY) - 4096;
                }
            }
            int32_t v[4];
            for (int c = 0; c < total; c++) {
                // Frequencies too high for doubles give no noise rather than NaN.
                double t = std::isfinite(sum[c]) ? std::clamp(sum[c], -1e6, 1e6) : 0;
                // Fractal sums are signed and centred, so a sum of 0 gives 127; the other kind
                // sums magnitudes and starts at 0.
                v[c] = fractal ? int32_t(std::lrint(t + 255)) >> 1 : int32_t(std::lrint(t));
            }
            int32_t r = 0, g = 0, b = 0, a = 255;
            int slot = 0;
            if (grayScale) {
                r = g = b = v[slot++];
            } else {
                if (channels & 1) r = v[slot++];
                if (channels & 2) g = v[slot++];
                if (channels & 4) b = v[slot++];
            }
            if (alphaComputed)
                a = std::clamp(v[slot], 0, 255);
            // Colours are capped at alpha, not multiplied by it, which keeps the word a valid
            // premultiplied one: 200 with alpha 120 is stored as 120.
            auto colour = [&](int32_t c) { return uint32_t(c < 0 ? 0 : std::min(c, a)); };
            row(y)[x] = colour(b) | colour(g) << 8 | colour(r) << 16 | uint32_t(a) << 24;
        }
    std::fesetround(savedRound);
    return true;
}

int32_t BitmapDataImpl::pixelDissolve(BitmapDataImpl& source, SRECT sr, int32_t px, int32_t py, int32_t seed,
                                      int32_t numPixels, uint32_t color) {
    SRECT d = destRectFor(sr, px, py);
    if (!surface_.pixels || !source.surface_.pixels ||
        !clipCopyRects(source.surface_.width, source.surface_.height, surface_.width, surface_.height, sr, d))
        return seed;
    uint32_t w = uint32_t(sr.xmax - sr.xmin), h = uint32_t(sr.ymax - sr.ymin);
    int32_t i = bitLength(w - 1), j = bitLength(h - 1);
    // With a side of one pixel, or more than 32 bits together, nothing is written and the seed
    // comes back unchanged.
    if (i == 0 || j == 0 || i + j > 32)
        return seed;
    uint32_t mask = kDissolveMasks[i + j];
    bool same = &source == this;
    bool opaque = surfaceFormat_ == kBitmapDataOpaque;
    auto process = [&](uint32_t x, uint32_t y) {
        uint32_t& out = row(d.ymin + int32_t(y))[d.xmin + int32_t(x)];
        if (same) {
            out = opaque ? color | 0xff000000u : color;
        } else {
            uint32_t v = source.row(sr.ymin + int32_t(y))[sr.xmin + int32_t(x)];
            out = opaque ? v | 0xff000000u : v;
        }
    };
    // The register never reaches 0, so the corner pixel is written here on each call, outside the
    // count of numPixels.
    process(0, 0);
    // A register of 0 would stay 0, so seed 0 starts from the mask.
    uint32_t s = seed == 0 ? mask : uint32_t(seed);
    uint64_t period = (uint64_t(1) << (i + j)) - 1;
    int64_t done = 0;
    // One period visits every register value once; asking for more pixels
    // than the rectangle holds ends there.
    for (uint64_t step = 0; done < numPixels && step < period; step++) {
        // The low i bits are x, the rest y. For a 5 x 3 rectangle (i = 3, j = 2), 19 is pixel (3,
        // 2), while 22 has x = 6 and is skipped without being counted.
        uint32_t x = s & ((uint32_t(1) << i) - 1), y = uint32_t(uint64_t(s) >> i);
        if (x < w && y < h) {
            process(x, y);
            done++;
        }
        s = (s >> 1) ^ ((s & 1) ? mask : 0);
    }
    // This state has not been visited yet, so passing it back as the seed continues with the next
    // pixel, provided the clipped rectangle keeps its size.
    return int32_t(s);
}

} // namespace coreplayer
