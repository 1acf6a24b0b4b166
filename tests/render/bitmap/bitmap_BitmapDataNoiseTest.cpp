// The seeded operations: noise against a plain run of the generator,
// Perlin noise's fixed points and reproducibility, dissolve's visiting order.
#include <gtest/gtest.h>

#include <memory>
#include <cmath>
#include <set>
#include <vector>

#include "render/bitmap/BitmapDataImpl.h"

using namespace coreplayer;

namespace {

using Bitmap = std::unique_ptr<BitmapDataImpl, void (*)(BitmapDataImpl*)>;
// The deleter calls release() instead of delete, so every bitmap in these tests must be made
// through this helper. The lambda captures nothing, which lets it convert to the plain function
// pointer in the Bitmap type.
Bitmap make(int w, int h, bool transparent, uint32_t fill = 0) {
    return Bitmap(new BitmapDataImpl(w, h, transparent, fill), [](BitmapDataImpl* b) { b->release(); });
}

// The minimal standard generator written out with 64-bit arithmetic.
int64_t lehmer(int64_t v) { return (v * 16807) % 2147483647; }

// Compares the stored premultiplied words, not the colours getPixel32 would give. Only a's size
// bounds the loops, so b must be at least as large.
bool samePixels(BitmapDataImpl& a, BitmapDataImpl& b) {
    for (int y = 0; y < a.surfaceHeight(); y++)
        for (int x = 0; x < a.surfaceWidth(); x++)
            if (a.row(y)[x] != b.row(y)[x]) return false;
    return true;
}

} // namespace

TEST(BitmapDataNoise, NoiseDrawsOneNumberPerEnabledChannel) {
    struct Case {
        int32_t seed;
        uint32_t low, high, channels;
        bool gray, transparent;
    };
    const Case cases[] = {{1, 0, 255, 7, false, false}, {-5, 10, 200, 15, false, true}, {0, 0, 255, 8, false, true},
                          {2147483647, 50, 60, 5, false, false}, {77, 0, 255, 15, true, true}, {3, 128, 128, 7, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        Bitmap b = make(5, 4, c.transparent);
        b->noise(c.seed, c.low, c.high, c.channels, c.gray);
        // Brings the seed into 1..2147483646. The remainder keeps the sign, so -5 gives 1 + 5 = 6,
        // and 0 gives 1. 2147483647 is the modulus itself and would make every later number 0, so
        // it becomes 2147483646.
        int64_t m = c.seed < 1 ? 1 - (c.seed % 2147483646) : c.seed == 2147483647 ? 2147483646 : c.seed;
        uint32_t k = c.high - c.low + 1;
        // Steps the generator first and then folds the number into low..high, both ends included.
        // Seed 1 with 0..255 starts at 16807, and 16807 % 256 = 167 is the first red; the next two
        // numbers give green 241 and blue 217.
        auto draw = [&] { m = lehmer(m); return c.low + uint32_t(m) % k; };
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 5; x++) {
                uint32_t r = 0, g = 0, bl = 0, a = 255;
                // Gray takes a single number for all three colours, whatever the channel mask
                // says. Otherwise the order red, green, blue, alpha matters: a number drawn for a
                // disabled channel would shift every later pixel.
                if (c.gray) r = g = bl = draw();
                else {
                    if (c.channels & 1) r = draw();
                    if (c.channels & 2) g = draw();
                    if (c.channels & 4) bl = draw();
                }
                if (c.transparent && (c.channels & 8)) a = draw();
                uint32_t want = a << 24 | r << 16 | g << 8 | bl;
                // The expected colour takes the same trip through premultiplied storage as the
                // real one, because low alphas lose colour bits on the way. Alpha 0 keeps no
                // colour at all and reads as 0.
                ASSERT_EQ(b->getPixel32(x, y) , a == 0 ? 0 : unpremultiplyARGB(premultiplyARGB(want | 0xff000000u, a)));
            }
    }
    // With no channel enabled the old white must still be overwritten, by opaque black.
    Bitmap black = make(3, 3, false, 0xffffffff);
    black->noise(5, 0, 255, 0, false);
    EXPECT_EQ(black->getPixel32(2, 2), 0xff000000u);
    Bitmap gray = make(3, 3, false);
    gray->noise(9, 128, 128, 7, false);
    EXPECT_EQ(gray->getPixel32(1, 2), 0xff808080u);
}

TEST(BitmapDataNoise, PerlinNoiseIsReproducibleAndFlatWithoutFrequency) {
    const double zero[4] = {0, 0, 0, 0}, moved[4] = {3.5, -7, 100, 2};
    Bitmap flat = make(6, 6, true);
    // Both base frequencies are 0, so each channel stays at 0x7f. The stored word is checked, in
    // which a colour equal to its alpha is as bright as that alpha allows.
    flat->perlinNoise(0, 0, 3, 42, false, true, 15, false, zero, zero);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++) ASSERT_EQ(flat->row(y)[x], 0x7f7f7f7fu);

    struct Case { double bx, by; int oct; bool stitch, fractal, gray; uint32_t ch; const double* off; };
    // The same array serves as x and y offsets. It has four entries, which matches the largest
    // octave count in this table.
    const Case cases[] = {{8, 5, 2, false, true, false, 7, zero}, {4, 4, 4, true, false, false, 15, moved},
                          {16, 3, 1, false, false, true, 8, moved}, {2.5, 9, 3, true, true, true, 7, zero}};
    for (const Case& c : cases) {
        Bitmap a = make(12, 9, true), b = make(12, 9, true), other = make(12, 9, true);
        EXPECT_TRUE(a->perlinNoise(c.bx, c.by, c.oct, 7, c.stitch, c.fractal, c.ch, c.gray, c.off, c.off));
        b->perlinNoise(c.bx, c.by, c.oct, 7, c.stitch, c.fractal, c.ch, c.gray, c.off, c.off);
        // Only the seed differs here, 8 instead of 7. Without this bitmap, a constant output would
        // pass the reproducibility check.
        other->perlinNoise(c.bx, c.by, c.oct, 8, c.stitch, c.fractal, c.ch, c.gray, c.off, c.off);
        EXPECT_TRUE(samePixels(*a, *b));
        EXPECT_FALSE(samePixels(*a, *other));
        // Every stored word is a valid premultiplied colour.
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 12; x++) {
                uint32_t v = a->row(y)[x], al = v >> 24;
                ASSERT_TRUE(((v >> 16) & 0xff) <= al && ((v >> 8) & 0xff) <= al && (v & 0xff) <= al);
                if (c.gray) {
                    ASSERT_TRUE(((v >> 16) & 0xff) == (v & 0xff));
                }
                // The target is transparent, yet without the alpha bit in the mask the result must
                // be fully opaque.
                if (!(c.ch & 8)) {
                    ASSERT_EQ(al, 255u);
                }
            }
    }
}

TEST(BitmapDataNoise, DissolveVisitsEveryPixelOnceInOneOrder) {
    const int w = 13, h = 7;
    // Dissolving the whole rectangle in one go and in two halves (feeding
    // the returned seed back) gives the same pixels; each pixel is set once.
    Bitmap src = make(w, h, true, 0xff00ff00);
    Bitmap one = make(w, h, true), two = make(w, h, true);
    // The fill colour is 0 and would leave no trace in an empty target, so the non-zero pixels
    // counted below must come from src.
    int32_t s1 = one->pixelDissolve(*src, src->bounds(), 0, 0, 5, 40, 0);
    int32_t mid = two->pixelDissolve(*src, src->bounds(), 0, 0, 5, 25, 0);
    int32_t s2 = two->pixelDissolve(*src, src->bounds(), 0, 0, mid, 15, 0);
    EXPECT_EQ(s1, s2);
    // The second call processes the origin again; with it the counts agree.
    int set1 = 0, set2 = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) set1 += one->row(y)[x] != 0, set2 += two->row(y)[x] != 0;
    // The origin comes on top of the requested 40. In two calls, 25 gives 26 pixels, and 15 more
    // gives the origin again plus 15 new ones: 26 + 15 = 41.
    EXPECT_EQ(set1, 41);
    EXPECT_EQ(set2, 41);
    EXPECT_TRUE(samePixels(*one, *two));
    // Asking for more than the rectangle holds stops after one period and
    // leaves every pixel set.
    Bitmap all = make(w, h, true);
    // Source and target are the same bitmap here, so the fill colour is written instead of copied
    // pixels.
    all->pixelDissolve(*all, all->bounds(), 0, 0, 0, 1 << 30, 0xff0000ff);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) ASSERT_EQ(all->row(y)[x], 0xff0000ffu);
    // numPixels 0 handles only the origin; a one-pixel-wide rectangle nothing.
    Bitmap z = make(4, 4, true);
    // SRECT lists xmin, xmax, ymin, ymax. No step is taken, so the seed 9 comes back unchanged.
    EXPECT_EQ(z->pixelDissolve(*src, SRECT{0, 4, 0, 4}, 0, 0, 9, 0, 0), 9);
    EXPECT_EQ(z->row(0)[0], 0xff00ff00u);
    EXPECT_EQ(z->row(0)[1], 0u);
    // Seed 0 is replaced before use, since a shift register holding 0 would stay at 0 for good.
    EXPECT_EQ(z->pixelDissolve(*src, SRECT{0, 4, 0, 4}, 0, 0, 0, 0, 0), int32_t(0xC)); // the 4-bit register's mask
    Bitmap thin = make(1, 100, true);
    EXPECT_EQ(thin->pixelDissolve(*thin, thin->bounds(), 0, 0, 3, 50, 0xffffffff), 3);
    EXPECT_EQ(thin->row(0)[0], 0u);
}

TEST(BitmapDataNoise, PerlinNoiseSurvivesExtremeArguments) {
    // Frequencies beyond doubles, NaN bases, offsets far away and every
    // octave: defined pixels (valid premultiplied words), nothing undefined.
    std::vector<double> far(256, 1e300), none(256, 0);
    struct Case { double bx, by; int oct; bool stitch; const double* off; };
    const Case cases[] = {{1e-300, 5, 3, true, none.data()}, {NAN, NAN, 2, true, none.data()},
                          {3, 4, 255, true, none.data()},     {7, 7, 4, false, far.data()},
                          {-2, 1e308, 8, true, far.data()}};
    for (const Case& c : cases) {
        Bitmap b = make(6, 5, true);
        EXPECT_TRUE(b->perlinNoise(c.bx, c.by, c.oct, 11, c.stitch, true, 15, false, c.off, c.off));
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 6; x++) {
                uint32_t v = b->row(y)[x], a = v >> 24;
                // Colour above alpha would not be a premultiplied word, so this catches channels
                // computed or clamped separately from alpha.
                ASSERT_TRUE(((v >> 16) & 0xff) <= a && ((v >> 8) & 0xff) <= a && (v & 0xff) <= a) << c.bx;
            }
    }
}
