// BitmapData's native operations, each against a plain reference written
// from the colour arithmetic (doubles, straight colour) over random pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "render/bitmap/BitmapDataImpl.h"

using namespace coreplayer;

namespace {

// A linear congruential generator that relies on unsigned wraparound modulo 2^32. A given seed
// repeats the same sequence on every run, so a failing pixel can be reproduced.
struct Rng {
    uint32_t s;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
};

using Bitmap = std::unique_ptr<BitmapDataImpl, void (*)(BitmapDataImpl*)>;
Bitmap make(int w, int h, bool transparent, uint32_t fill = 0) {
    return Bitmap(new BitmapDataImpl(w, h, transparent, fill), [](BitmapDataImpl* b) { b->release(); });
}

// Random straight colours set through the script path; some pixels fully
// transparent, some opaque.
Bitmap randomBitmap(int w, int h, bool transparent, uint32_t seed) {
    // Equal arguments give equal pixels. The tests rely on this to build an untouched twin of a
    // target: calling with the same size, format and seed twice yields the "before" picture
    // without any copying operation.
    Bitmap b = make(w, h, transparent);
    Rng r{seed};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t v = r.next();
            // A second number decides the alpha, so each pixel uses two. Kind 0 clears the alpha,
            // kind 1 makes it 255, and the other two keep the random one.
            uint32_t kind = r.next() % 4;
            if (kind == 0) v &= 0x00ffffff;
            if (kind == 1) v |= 0xff000000u;
            b->setPixel32(x, y, v);
        }
    return b;
}

double channel(uint32_t v, int shift) { return double((v >> shift) & 0xff); }

// Premultiplied word from straight channels in doubles (the reference).
uint32_t refPremultiply(double a, double r, double g, double b) {
    // Scales one straight channel by alpha and rounds to nearest. Red 255 at alpha 128 gives 255 *
    // 128 / 255 = 128, so the word is 0x80800000. Alpha may be fractional here and is rounded only
    // when it goes into the word, so the colours are not rounded twice.
    auto q = [&](double c) { return uint32_t(std::lround(c * a / 255.0)); };
    if (a <= 0) return 0;
    return uint32_t(std::lround(a)) << 24 | q(r) << 16 | q(g) << 8 | q(b);
}

// Channels of two words agree within tol.
void expectNear(uint32_t got, uint32_t want, int tol, const char* what, int x, int y) {
    // Walks the four bytes from blue to alpha. Each byte becomes an int before the subtraction, as
    // an unsigned difference would wrap. A failed ASSERT leaves only this helper, so the calling
    // loop goes on and may report further pixels.
    for (int shift = 0; shift < 32; shift += 8)
        ASSERT_LE(std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff)), tol)
            << what << " at " << x << "," << y << std::hex << " got " << got << " want " << want;
}

} // namespace

TEST(BitmapDataImpl, SizeRuleFollowsTheContentVersion) {
    struct Case {
        int32_t version, w, h;
        bool allowed;
    };
    // The entries sit on both sides of each limit. For version 10, 8191 x 2048 = 16775168 pixels
    // pass and 4096 x 4096 = 16777216 do not, while 8192 x 1 in version 12 fails on its side
    // alone. Version 13 accepts far longer sides but still refuses 30000 x 30000.
    const Case cases[] = {
        {9, 2880, 2880, true},  {9, 2881, 1, false},     {9, -1, 5, false},        {10, 8191, 2048, true},
        {12, 8192, 1, false},   {10, 4096, 4096, false}, {13, 20000, 20000, true}, {13, 107374182, 1, true},
        {13, 107374183, 1, false}, {13, 30000, 30000, false}, {13, 8191, 2047, true}, {9, 0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isBitmapSizeAllowed(c.version, c.w, c.h), c.allowed) << c.version << " " << c.w << "x" << c.h;
}

TEST(BitmapDataImpl, PixelsRoundTripThroughThePremultipliedStore) {
    struct Case {
        bool transparent;
        uint32_t set;     // setPixel32
        uint32_t stored;  // the word kept
        uint32_t read;    // getPixel32
    };
    // Red 0xff at alpha 0x80 is kept as 0x80 and reads back as 128 * 255 / 128 = 255. Alpha 0
    // loses its colour for good. An opaque bitmap replaces the given alpha with 0xff and keeps the
    // colour unscaled.
    const Case cases[] = {
        {true, 0x80ff0000, 0x80800000, 0x80ff0000},
        {true, 0x00ff0000, 0, 0},
        {true, 0xff123456, 0xff123456, 0xff123456},
        {false, 0x00ff0000, 0xffff0000, 0xffff0000},
        {false, 0x7f010203, 0xff010203, 0xff010203},
    };
    for (const Case& c : cases) {
        // Starting from all ones makes a stored 0 distinguishable from a write that never
        // happened.
        Bitmap b = make(3, 2, c.transparent, 0xffffffff);
        b->setPixel32(1, 1, c.set);
        EXPECT_EQ(b->row(1)[1], c.stored) << std::hex << c.set;
        EXPECT_EQ(b->getPixel32(1, 1), c.read) << std::hex << c.set;
    }
    // setPixel keeps the pixel's alpha: on alpha 0 nothing can be seen.
    Bitmap t = make(2, 1, true, 0);
    t->setPixel(0, 0, 0x123456);
    EXPECT_EQ(t->getPixel32(0, 0), 0u);
    // With a visible alpha the new colour must show, and the alpha 0x40 must survive the call that
    // only passes RGB.
    t->setPixel32(1, 0, 0x40ffffff);
    t->setPixel(1, 0, 0xff0000);
    EXPECT_EQ(t->getPixel32(1, 0), 0x40ff0000u);
    // Outside the bitmap: reads 0, writes nothing.
    EXPECT_EQ(t->getPixel32(2, 0), 0u);
    EXPECT_EQ(t->getPixel32(0, -1), 0u);
    t->setPixel32(2, 0, 0xffffffff);
    // Construction fills with the fill colour (opaque ignores its alpha).
    Bitmap o = make(2, 2, false, storedColour(kBitmapDataOpaque, 0x00ff0000));
    // The fill went through storedColour for the opaque format, so its alpha of 0 has become 0xff.
    EXPECT_EQ(o->getPixel32(1, 1), 0xffff0000u);
    Bitmap none = make(0, 3, true);
    // A zero width still yields an object, but one that reports itself invalid, although the size
    // rule above accepts 0 x 0.
    EXPECT_FALSE(none->isValid());
}

TEST(BitmapDataImpl, CopyPixelsMatchesSourceOverReference) {
    struct Case {
        bool srcT, dstT, useAlpha, merge;
        SRECT src;
        int px, py;
    };
    // Rectangles are xmin, xmax, ymin, ymax. The cases include a negative target point, a source
    // rectangle starting outside its bitmap, one that overhangs the target's corner, and a target
    // point at x = 20 where nothing may be written.
    const Case cases[] = {
        {true, true, false, false, {0, 7, 0, 5}, 2, 3},     {true, true, false, true, {1, 6, 2, 6}, -2, 1},
        {false, true, false, true, {0, 9, 0, 9}, 0, 0},     {true, false, false, false, {0, 9, 0, 9}, 1, 1},
        {true, true, true, false, {2, 8, 1, 7}, 3, 0},      {true, true, true, true, {-3, 5, -2, 4}, 0, 0},
        {false, false, true, true, {0, 4, 0, 4}, 7, 7},     {true, true, false, false, {0, 9, 0, 9}, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.srcT << c.dstT << c.useAlpha << c.merge << " " << c.px << "," << c.py);
        Bitmap src = randomBitmap(9, 9, c.srcT, 11), dst = randomBitmap(10, 8, c.dstT, 22);
        Bitmap alpha = randomBitmap(9, 9, true, 33);
        Bitmap before = make(10, 8, c.dstT);
        // Takes a snapshot of the target before the call under test. It uses the plain copy
        // without merging, so pixels arrive as they are and are not composited.
        before->copyPixels(*dst, dst->bounds(), 0, 0, nullptr, 0, 0, false);
        const int ax = 1, ay = 2;
        dst->copyPixels(*src, c.src, c.px, c.py, c.useAlpha ? alpha.get() : nullptr, ax, ay, c.merge);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 10; x++) {
                // Maps the target pixel back to its source pixel. The point px, py belongs to the
                // unclipped corner of the rectangle: with xmin = -3 and px = 0, source column 0
                // lands on target column 3, and columns 0 to 2 stay as they were.
                int sx = x - c.px + c.src.xmin, sy = y - c.py + c.src.ymin;
                bool inside = sx >= std::max(0, c.src.xmin) && sx < std::min(9, c.src.xmax) &&
                              sy >= std::max(0, c.src.ymin) && sy < std::min(9, c.src.ymax);
                uint32_t d = before->getPixel32(x, y);
                if (!inside) {
                    ASSERT_EQ(dst->getPixel32(x, y), d) << x << "," << y;
                    continue;
                }
                uint32_t s = src->getPixel32(sx, sy);
                double sa = channel(s, 24);
                if (c.useAlpha) {
                    // The alpha point also belongs to the unclipped corner. With ax = 1 and xmin =
                    // -3, source column 0 uses alpha column 1 + 0 + 3 = 4. The index cannot be
                    // negative, because sx is never below xmin, so only the upper edge needs a
                    // check.
                    int qx = ax + sx - c.src.xmin, qy = ay + sy - c.src.ymin;
                    double m = (qx < 9 && qy < 9) ? channel(alpha->getPixel32(qx, qy), 24) : 0;
                    sa = sa * m / 255.0;
                }
                // An opaque destination has no alpha to take: the source is always composited over it.
                double da = (c.merge || !c.dstT) ? channel(d, 24) : 0;
                // Source-over coverage. A source alpha of 128 over an opaque pixel gives 128 + 255
                // * (1 - 128 / 255) = 255. Without merging da is 0, so the source alpha stands
                // alone and the old pixel vanishes.
                double oa = sa + da * (1 - sa / 255.0);
                uint32_t want;
                if (oa <= 0) {
                    want = 0;
                } else {
                    // Each straight channel is averaged by the share of coverage it brings, then
                    // divided by the total. The shifts 16, 8 and 0 run from red to blue.
                    double comp[3];
                    for (int k = 0; k < 3; k++) {
                        int shift = 16 - 8 * k;
                        comp[k] = (channel(s, shift) * sa + channel(d, shift) * da * (1 - sa / 255.0)) / oa;
                    }
                    // On an opaque target da is 255, which makes oa 255 as well, so the factor oa
                    // / 255 leaves the colours as they are. The alpha is fixed at 255 in that
                    // branch.
                    want = c.dstT ? refPremultiply(oa, comp[0], comp[1], comp[2])
                                  : refPremultiply(255, comp[0] * oa / 255, comp[1] * oa / 255, comp[2] * oa / 255);
                }
                uint32_t got = dst->row(y)[x];
                // Stored words compared; low alphas lose colour to rounding.
                expectNear(got, want, oa < 16 ? 16 : 3, "copyPixels", x, y);
            }
    }
}

TEST(BitmapDataImpl, CopyOntoItselfReadsThePixelsAsTheyWere) {
    Bitmap b = randomBitmap(8, 8, true, 5);
    Bitmap ref = make(8, 8, true);
    ref->copyPixels(*b, b->bounds(), 0, 0, nullptr, 0, 0, false);
    // The block moves two right and one down, so source and target overlap. A simple forward loop
    // would read pixels it had already overwritten, and the comparison with the copy taken
    // beforehand would fail.
    b->copyPixels(*b, SRECT{0, 6, 0, 6}, 2, 1, nullptr, 0, 0, false);
    for (int y = 1; y < 7; y++)
        for (int x = 2; x < 8; x++)
            ASSERT_EQ(b->row(y)[x], ref->row(y - 1)[x - 2]);
}

TEST(BitmapDataImpl, ChannelOperationsMatchTheirReferences) {
    for (bool srcT : {false, true})
        for (bool dstT : {false, true}) {
            SCOPED_TRACE(::testing::Message() << srcT << dstT);
            Bitmap src = randomBitmap(6, 5, srcT, 1);
            // copyChannel for every pair of channel codes (and a bad code).
            const uint32_t codes[] = {1, 2, 4, 8, 3};
            for (uint32_t from : codes)
                for (uint32_t to : codes) {
                    Bitmap dst = randomBitmap(6, 5, dstT, 2), orig = randomBitmap(6, 5, dstT, 2);
                    dst->copyChannel(*src, src->bounds(), 0, 0, from, to);
                    // Maps the channel bits to their place in an ARGB word; -1 marks a code that
                    // names no single channel, such as 3.
                    auto shiftOf = [](uint32_t c) { return c == 1 ? 16 : c == 2 ? 8 : c == 4 ? 0 : c == 8 ? 24 : -1; };
                    for (int y = 0; y < 5; y++)
                        for (int x = 0; x < 6; x++) {
                            uint32_t d = orig->getPixel32(x, y);
                            // The two bad codes behave differently: an unknown target channel
                            // leaves the pixel alone, while an unknown source channel writes 0
                            // into the target channel. The replacement happens on straight colour,
                            // so changing alpha rescales the stored colours too.
                            if (shiftOf(to) >= 0) {
                                uint32_t v = shiftOf(from) < 0 ? 0 : (src->getPixel32(x, y) >> shiftOf(from)) & 0xff;
                                d = (d & ~(0xffu << shiftOf(to))) | v << shiftOf(to);
                            }
                            uint32_t want = dstT ? refPremultiply(channel(d, 24), channel(d, 16), channel(d, 8), channel(d, 0))
                                                 : d | 0xff000000u;
                            expectNear(dst->row(y)[x], want, 1, "copyChannel", x, y);
                        }
                }
            // merge with a table of multipliers.
            const uint32_t muls[][4] = {{256, 256, 256, 256}, {0, 0, 0, 0}, {128, 64, 200, 32}};
            for (auto& m : muls) {
                Bitmap dst = randomBitmap(6, 5, dstT, 3), orig = randomBitmap(6, 5, dstT, 3);
                // The 4 x 4 block starting at source (1, 0) goes to (2, 1) and reaches the
                // target's right and bottom edges. Column 0 and 1 and row 0 must stay untouched.
                dst->merge(*src, SRECT{1, 5, 0, 4}, 2, 1, m[0], m[1], m[2], m[3]);
                for (int y = 0; y < 5; y++)
                    for (int x = 0; x < 6; x++) {
                        uint32_t D = orig->getPixel32(x, y);
                        if (x < 2 || y < 1) {
                            ASSERT_EQ(dst->getPixel32(x, y), D);
                            continue;
                        }
                        // Target x minus 2 plus the rectangle's xmin of 1 gives x - 1; likewise y
                        // minus 1 plus 0 gives y - 1.
                        uint32_t S = src->getPixel32(x - 1, y - 1);
                        // A multiplier of 256 takes the source entirely and 0 keeps the target.
                        // With 64, source 200 and target 100 give (200 * 64 + 100 * 192) / 256 =
                        // 125. Fractions are cut off before the result is premultiplied.
                        auto mix = [&](int shift, uint32_t mul) {
                            return std::floor((channel(S, shift) * mul + channel(D, shift) * (256 - mul)) / 256);
                        };
                        double a = dstT ? mix(24, m[3]) : 255;
                        uint32_t want = refPremultiply(a, mix(16, m[0]), mix(8, m[1]), mix(0, m[2]));
                        expectNear(dst->row(y)[x], want, 1, "merge", x, y);
                    }
            }
        }
}

TEST(BitmapDataImpl, PaletteMapAddsTableValues) {
    Bitmap src = randomBitmap(5, 4, true, 9), dst = make(5, 4, true);
    std::vector<uint32_t> red(256), alpha(256);
    for (uint32_t i = 0; i < 256; i++) {
        // An odd red value adds 1 to green. If green is already 0xff, the sum 0xff00 + 0x100 =
        // 0x10000 carries on into red, so the entries must be added as whole words and not channel
        // by channel.
        red[i] = (i & 1) ? 0x000100 : (255 - i) << 16; // odd values carry into green
        alpha[i] = 0xff000000u;
    }
    // A null table leaves its channel as it is, so green and blue enter the sum with their own
    // values. The alpha table always gives 0xff, which makes the stored word equal to the straight
    // one and allows an exact comparison.
    dst->paletteMap(*src, src->bounds(), 0, 0, red.data(), nullptr, nullptr, alpha.data());
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++) {
            uint32_t m = src->getPixel32(x, y);
            uint32_t o = red[(m >> 16) & 0xff] + (m & 0xff00) + (m & 0xff) + 0xff000000u;
            ASSERT_EQ(dst->row(y)[x], o) << x << "," << y;
        }
}

TEST(BitmapDataImpl, ThresholdComparesStoredWordsUnderTheMask) {
    Bitmap src = randomBitmap(7, 6, true, 4);
    const char* names[] = {"<", ">", "==", "!=", "<=", ">="};
    for (int op = 0; op < 6; op++)
        for (bool copy : {false, true}) {
            SCOPED_TRACE(names[op]);
            Bitmap dst = randomBitmap(7, 6, true, 8), orig = randomBitmap(7, 6, true, 8);
            const uint32_t thr = 0x00800000, mask = 0x00ff0000, colour = 0xff00ff00;
            // The operation is passed as an index in the order of names above, so that array and
            // the chain of conditions below must stay in step.
            uint32_t n = dst->threshold(*src, src->bounds(), 0, 0, thr, colour, mask, op, copy);
            uint32_t count = 0;
            for (int y = 0; y < 6; y++)
                for (int x = 0; x < 7; x++) {
                    uint32_t v = src->row(y)[x], t = v & mask;
                    bool hit = op == 0 ? t < thr : op == 1 ? t > thr : op == 2 ? t == thr : op == 3 ? t != thr
                             : op == 4 ? t <= thr : t >= thr;
                    count += hit;
                    // A hit writes the colour. A miss copies the source word if asked to and
                    // otherwise leaves the target pixel alone.
                    ASSERT_EQ(dst->row(y)[x], hit ? colour : copy ? v : orig->row(y)[x]);
                }
            EXPECT_EQ(n, count);
        }
    // The premultiplied word is compared: red 0xFF at alpha 0x7F is 0x7F.
    Bitmap one = make(1, 1, true);
    one->setPixel32(0, 0, 0x7fff0000);
    EXPECT_EQ(one->threshold(*one, one->bounds(), 0, 0, 0x007f0000, 0, 0x00ff0000, 2, false), 1u);
    // The pixel is 0 after the previous call, and under mask 0 both sides are 0, so "==", "<=" and
    // ">=" would all hit. A count of 0 shows that the unknown operation 9 compares nothing.
    EXPECT_EQ(one->threshold(*one, one->bounds(), 0, 0, 0, 0, 0, 9, false), 0u);
}

TEST(BitmapDataImpl, CompareGivesDifferencesOrNothing) {
    Bitmap a = make(2, 1, true), b = make(2, 1, true);
    a->setPixel32(0, 0, 0xff102030);
    b->setPixel32(0, 0, 0xff302010);
    a->setPixel32(1, 0, 0xff000000);
    b->setPixel32(1, 0, 0x80000000);
    // compare hands over a new bitmap that the caller must release, or null if there is nothing to
    // show.
    Bitmap diff(BitmapDataImpl::compare(*a, *b), [](BitmapDataImpl* p) { if (p) p->release(); });
    ASSERT_TRUE(diff);
    // Channels are subtracted modulo 256: 0x10 - 0x30 = 0xe0 for red, 0 for green, 0x30 - 0x10 =
    // 0x20 for blue, with full alpha.
    EXPECT_EQ(diff->getPixel32(0, 0), 0xffe00020u);
    // The colours agree and only alpha differs, so the result is white with the alpha difference
    // 0xff - 0x80 = 0x7f.
    EXPECT_EQ(diff->getPixel32(1, 0), 0x7fffffffu);
    EXPECT_EQ(BitmapDataImpl::compare(*a, *a), nullptr);
    Bitmap wide = make(3, 1, true);
    // Different sizes give null just as equal pixels do, so null alone does not mean that the
    // bitmaps match.
    EXPECT_EQ(BitmapDataImpl::compare(*a, *wide), nullptr);
}

TEST(BitmapDataImpl, ColorBoundsAndHistogramScanEveryPixel) {
    for (bool transparent : {false, true}) {
        Bitmap b = randomBitmap(9, 7, transparent, 77);
        struct Case { uint32_t mask, colour; bool find; };
        // 0x12345678 can never be found. In a transparent bitmap its red 0x34 exceeds its alpha
        // 0x12, and in an opaque one the adjusted colour has a bit that the adjusted mask clears.
        // This case covers the empty result; mask 0 covers the full one in the transparent bitmap.
        const Case cases[] = {{0xff000000, 0xff000000, true}, {0x00ff0000, 0x00100000, false},
                              {0xffffffff, 0x12345678, true}, {0, 0, true}};
        for (const Case& c : cases) {
            SRECT got = b->getColorBoundsRect(c.mask, c.colour, c.find);
            uint32_t mask = c.mask, colour = c.colour;
            // The opaque alpha is added and not or-ed, with wraparound. Mask 0xff000000 becomes
            // 0xfe000000, and so does an equal colour, so the stored alpha 0xff still matches.
            if (!transparent) mask += 0xff000000u, colour += 0xff000000u;
            // Starts inside out, so the first matching pixel sets all four sides. The maxima are
            // exclusive, hence x + 1 and y + 1; if nothing matches, xmax stays at -1 and the
            // rectangle turns into zeros.
            SRECT want{9, -1, 7, -1};
            for (int y = 0; y < 7; y++)
                for (int x = 0; x < 9; x++)
                    if (((b->row(y)[x] & mask) == colour) == c.find)
                        want = SRECT{std::min(want.xmin, x), std::max(want.xmax, x + 1), std::min(want.ymin, y),
                                     std::max(want.ymax, y + 1)};
            if (want.xmax < 0) want = SRECT{0, 0, 0, 0};
            EXPECT_EQ(got.xmin, want.xmin); EXPECT_EQ(got.xmax, want.xmax);
            EXPECT_EQ(got.ymin, want.ymin); EXPECT_EQ(got.ymax, want.ymax);
        }
        std::vector<double> h[4];
        // The rectangle asks for rows up to 9 in a bitmap of 7 rows. Only rows 2 to 6 count, which
        // makes 4 * 5 = 20 pixels in each of the four tables.
        b->histogram(SRECT{1, 5, 2, 9}, h);
        std::vector<double> want[4];
        for (auto& w : want) w.assign(256, 0);
        for (int y = 2; y < 7; y++)
            for (int x = 1; x < 5; x++) {
                uint32_t v = b->getPixel32(x, y);
                // The tables are ordered red, green, blue, alpha and count straight colours, not
                // stored words.
                want[0][(v >> 16) & 0xff]++, want[1][(v >> 8) & 0xff]++, want[2][v & 0xff]++, want[3][v >> 24]++;
            }
        for (int i = 0; i < 4; i++) EXPECT_EQ(h[i], want[i]);
    }
}

TEST(BitmapDataImpl, ColorTransformScalesAndOffsetsStraightChannels) {
    Bitmap b = randomBitmap(6, 6, true, 12), orig = randomBitmap(6, 6, true, 12);
    ColorTransform ct{};
    // A multiplier of 256 means 1. The fields are set by hand, so updateFlags must follow before
    // the transform is used.
    ct.aMul = 128, ct.aAdd = 20, ct.rMul = 512, ct.rAdd = -10, ct.gMul = 0, ct.gAdd = 100, ct.bMul = 256, ct.bAdd = 0;
    ct.updateFlags();
    b->colorTransform(SRECT{0, 6, 0, 3}, ct);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++) {
            uint32_t v = orig->getPixel32(x, y);
            if (y >= 3) { ASSERT_EQ(b->row(y)[x], orig->row(y)[x]); continue; }
            // Scales, cuts off the fraction, adds the offset and clamps last. Red 100 gives 200 -
            // 10 = 190, and red 200 gives 400 - 10 = 390, which becomes 255. Alpha 200 gives 100 +
            // 20 = 120.
            auto f = [](double c, double mul, double add) { return std::clamp(std::floor(c * mul / 256) + add, 0.0, 255.0); };
            // A fully transparent pixel keeps alpha 0 whatever the alpha offset.
            uint32_t want = refPremultiply(channel(v, 24) == 0 ? 0 : f(channel(v, 24), 128, 20), f(channel(v, 16), 512, -10), f(channel(v, 8), 0, 100),
                                           f(channel(v, 0), 256, 0));
            expectNear(b->row(y)[x], want, 1, "colorTransform", x, y);
        }
}

TEST(BitmapDataImpl, FloodFillMatchesFourConnectedSearch) {
    // Blobs of two colours; every seed is compared with a plain search.
    Rng r{3};
    // Odd sides that differ, so a swap of x and y would show up.
    const int w = 23, h = 17;
    Bitmap b = make(w, h, true);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            b->setPixel32(x, y, (r.next() >> 13) % 3 ? 0xffff0000 : 0x00ff0000); // 0x00ff0000 stores 0
    for (int seed = 0; seed < 40; seed++) {
        Bitmap t = make(w, h, true);
        t->copyPixels(*b, b->bounds(), 0, 0, nullptr, 0, 0, false);
        int sx = int(r.next() % w), sy = int(r.next() % h);
        // The region is defined by the stored word, which is why the 0x00ff0000 pixels form a
        // region of value 0.
        uint32_t old = t->row(sy)[sx];
        std::set<std::pair<int, int>> region;
        std::deque<std::pair<int, int>> q{{sx, sy}};
        while (!q.empty()) {
            auto [x, y] = q.front();
            q.pop_front();
            // The bounds are tested first because row() is only meaningful inside the bitmap. The
            // insertion comes last and fails for a pixel already in the set, which is what ends
            // the search.
            if (x < 0 || y < 0 || x >= w || y >= h || t->row(y)[x] != old || !region.insert({x, y}).second) continue;
            q.push_back({x + 1, y}), q.push_back({x - 1, y}), q.push_back({x, y + 1}), q.push_back({x, y - 1});
        }
        SRECT changed;
        SRECT::setEmpty(changed);
        EXPECT_TRUE(t->floodFill(sx, sy, 0xff0000ff, changed));
        // Needs no check for an empty result, as the seed itself is always part of the region.
        SRECT want{w, 0, h, 0};
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                bool in = region.count({x, y}) != 0;
                ASSERT_EQ(t->row(y)[x], in ? 0xff0000ffu : b->row(y)[x]) << x << "," << y;
                if (in) want = SRECT{std::min(want.xmin, x), std::max(want.xmax, x + 1), std::min(want.ymin, y), std::max(want.ymax, y + 1)};
            }
        EXPECT_EQ(changed.xmin, want.xmin); EXPECT_EQ(changed.xmax, want.xmax);
        EXPECT_EQ(changed.ymin, want.ymin); EXPECT_EQ(changed.ymax, want.ymax);
    }
    // The seed's own colour changes nothing; a checkerboard fills one pixel;
    // a seed outside fills nothing.
    SRECT changed;
    SRECT::setEmpty(changed);
    Bitmap c = make(4, 4, false);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) c->setPixel32(x, y, (x + y) & 1 ? 0xffffffff : 0xff000000);
    // The two refused calls must leave the rectangle empty, for the same variable receives the
    // one-pixel area of the third call.
    EXPECT_FALSE(c->floodFill(0, 0, 0xff000000, changed));
    EXPECT_FALSE(c->floodFill(4, 0, 0xff00ff00, changed));
    // Pixel (1, 1) touches others of its colour only at the corners. A search that also went
    // diagonally would report a larger rectangle.
    EXPECT_TRUE(c->floodFill(1, 1, 0xff00ff00, changed));
    EXPECT_EQ(changed.xmin, 1); EXPECT_EQ(changed.xmax, 2); EXPECT_EQ(changed.ymin, 1); EXPECT_EQ(changed.ymax, 2);
}

TEST(BitmapDataImpl, FloodFillOfAHugeMazeStopsWithinItsSegmentStack) {
    // A comb of many narrow teeth needs more pending segments than the
    // stack holds: the fill ends early without error and stays inside.
    const int w = 2000, h = 64;
    // Row 0 stays black as the spine, and so do the even columns. The white odd columns from row 1
    // down separate 1000 black teeth that hang from the spine.
    Bitmap b = make(w, h, false, 0xff000000);
    for (int x = 1; x < w; x += 2)
        for (int y = 1; y < h; y++) b->setPixel32(x, y, 0xffffffff);
    SRECT changed;
    SRECT::setEmpty(changed);
    // How many teeth get painted depends on the size of the stack, so only success and the
    // horizontal limits are checked, not the pixels.
    EXPECT_TRUE(b->floodFill(0, 0, 0xffff0000, changed));
    EXPECT_LE(changed.xmax, w);
    EXPECT_GE(changed.xmin, 0);
}

TEST(BitmapDataImpl, HitTestsCountPixelsAtTheThreshold) {
    Bitmap t = make(4, 3, true), o = make(4, 3, false, 0xff000000);
    t->setPixel32(2, 1, 0x80ffffff);
    t->setPixel32(0, 0, 0x00ffffff); // stores 0: invisible
    struct PointCase { BitmapDataImpl* b; uint32_t thr; int px, py; bool hit; };
    // The bitmap lies at (10, 20), so the point (12, 21) is pixel (2, 1) with alpha 0x80:
    // thresholds up to 0x80 hit and 0x81 misses. Threshold 0 still misses a pixel of alpha 0, and
    // x = 14 is just beyond the width of 4.
    const PointCase points[] = {
        {t.get(), 0, 12, 21, true}, {t.get(), 0x80, 12, 21, true}, {t.get(), 0x81, 12, 21, false},
        {t.get(), 0, 10, 20, false}, {o.get(), 255, 13, 20, true}, {o.get(), 0, 14, 20, false},
    };
    for (const PointCase& c : points)
        EXPECT_EQ(c.b->hitTestPoint(c.thr, 10, 20, c.px, c.py), c.hit) << c.px << "," << c.py << " " << c.thr;
    // Rectangles: threshold 0 hits any overlap; edges that only touch miss.
    EXPECT_TRUE(t->hitTestRect(0, 0, 0, SRECT{3, 9, 2, 9}));
    // Covers exactly pixel (2, 1), the only visible one. Above 0, the threshold is compared with
    // the pixels' alpha, so 0x81 misses even over the whole bitmap.
    EXPECT_TRUE(t->hitTestRect(0x80, 0, 0, SRECT{2, 3, 1, 2}));
    EXPECT_FALSE(t->hitTestRect(0x81, 0, 0, SRECT{0, 4, 0, 3}));
    EXPECT_FALSE(o->hitTestRect(0, 0, 0, SRECT{4, 6, 0, 3}));
    // Bitmap against bitmap, placed apart.
    Bitmap o2 = make(2, 2, false);
    EXPECT_FALSE(o->hitTestBitmap(0, 0, 0, *o2, 0, 4, 0));
    EXPECT_TRUE(o->hitTestBitmap(0, 0, 0, *o2, 0, 3, 2));
    // The small bitmap's corner lies on pixel (2, 1); moved one to the right, it meets only
    // transparent pixels.
    EXPECT_TRUE(t->hitTestBitmap(0x80, 0, 0, *o2, 0, 2, 1));
    EXPECT_FALSE(t->hitTestBitmap(0x80, 0, 0, *o2, 0, 3, 1));
    Bitmap t2 = make(1, 1, true, 0xff000000);
    // Both bitmaps have an origin of their own. From 5, 5 to 7, 6 is an offset of 2, 1, which hits
    // the visible pixel, while an offset of 1, 1 finds alpha 0.
    EXPECT_TRUE(t->hitTestBitmap(0x10, 5, 5, *t2, 0x10, 7, 6));
    EXPECT_FALSE(t->hitTestBitmap(0x10, 5, 5, *t2, 0x10, 6, 6));
}

TEST(BitmapDataImpl, DrawBitmapSamplesUnderTheMatrix) {
    // Nearest sampling of pixel centres mapped back through the inverse,
    // the colour transform on straight colour, source-over onto the target;
    // the reference works in doubles.
    Bitmap src = randomBitmap(5, 4, true, 61);
    // The matrix holds a, b, c, d, tx, ty with x' = a * x + c * y + tx and y' = b * x + d * y +
    // ty.
    struct Case { double m[6]; int16_t aMul; SRECT clip; };
    const Case cases[] = {
        {{1, 0, 0, 1, 0, 0}, 256, {0, 5, 0, 4}},       // the plain copy
        {{1, 0, 0, 1, 2, 1}, 256, {0, 9, 0, 8}},
        {{2, 0, 0, 1.5, -1, 0}, 128, {1, 8, 0, 7}},
        {{0, 1, -1, 0, 6, 0}, 256, {0, 9, 0, 8}},      // a quarter turn
        {{-1, 0, 0, 1, 7, 2}, 200, {2, 6, 1, 5}},
    };
    for (bool transparent : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << transparent << " " << c.m[0] << "," << c.m[1] << "," << c.m[4]);
            Bitmap dst = randomBitmap(9, 8, transparent, 62), before = randomBitmap(9, 8, transparent, 62);
            ColorTransform ct{};
            ColorTransform::setIdentity(ct);
            ct.aMul = c.aMul;
            // Setting aMul directly bypasses whatever setIdentity prepared, so the flags are
            // refreshed before drawing.
            ct.updateFlags();
            dst->drawBitmap(src->surface(), c.m, ct, c.clip, false);
            double det = c.m[0] * c.m[3] - c.m[1] * c.m[2];
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 9; x++) {
                    uint32_t d = before->getPixel32(x, y);
                    double px = x + 0.5 - c.m[4], py = y + 0.5 - c.m[5];
                    // Inverse mapping of the pixel centre. For the quarter turn, target pixel (5,
                    // 0) has px = -0.5 and py = 0.5, and det is 1, so u = 0.5 and v = 0.5: source
                    // pixel (0, 0).
                    double u = (c.m[3] * px - c.m[2] * py) / det, v = (-c.m[1] * px + c.m[0] * py) / det;
                    // u and v must be tested before they are cut to integers, because int(-0.5) is
                    // 0 and would pull in a pixel from outside the source.
                    bool in = x >= c.clip.xmin && x < c.clip.xmax && y >= c.clip.ymin && y < c.clip.ymax && u >= 0 &&
                              v >= 0 && u < 5 && v < 4;
                    if (!in) {
                        ASSERT_EQ(dst->getPixel32(x, y), d) << x << "," << y;
                        continue;
                    }
                    // Compares addresses, which works because c is a reference into the array.
                    // This case must therefore stay first in the table.
                    if (&c == &cases[0]) {
                        // The plain copy replaces the pixels as they are stored.
                        uint32_t stored = src->row(int(v))[int(u)];
                        ASSERT_EQ(dst->row(y)[x], transparent ? stored : stored | 0xff000000u);
                        continue;
                    }
                    uint32_t s = src->getPixel32(int(u), int(v));
                    // The transform lowers only the source alpha, and the fraction is dropped: 200
                    // at multiplier 128 gives 100.
                    double sa = std::floor(channel(s, 24) * c.aMul / 256), da = channel(d, 24);
                    double oa = sa + da * (1 - sa / 255);
                    uint32_t want = 0;
                    if (oa > 0) {
                        double comp[3];
                        for (int k = 0; k < 3; k++) {
                            int shift = 16 - 8 * k;
                            comp[k] = (channel(s, shift) * sa + channel(d, shift) * da * (1 - sa / 255)) / oa;
                        }
                        want = transparent ? refPremultiply(oa, comp[0], comp[1], comp[2])
                                           : refPremultiply(255, comp[0] * oa / 255, comp[1] * oa / 255, comp[2] * oa / 255);
                    }
                    expectNear(dst->row(y)[x], want, oa < 16 ? 16 : 3, "drawBitmap", x, y);
                }
        }
}

TEST(BitmapDataImpl, ScrollMovesPixelsAndKeepsTheUncoveredArea) {
    struct Case { int dx, dy; };
    const Case cases[] = {{1, 0}, {-2, 1}, {0, -3}, {3, 3}, {5, 0}, {0, 4}, {INT32_MIN, 0}, {0, INT32_MAX}, {-4, -2}};
    for (const Case& c : cases) {
        Bitmap b = randomBitmap(5, 4, true, 90), orig = randomBitmap(5, 4, true, 90);
        b->scroll(c.dx, c.dy);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 5; x++) {
                // The source position is worked out in 64 bits, because subtracting INT32_MIN from
                // x would overflow an int.
                int64_t sx = int64_t(x) - c.dx, sy = int64_t(y) - c.dy;
                bool from = sx >= 0 && sy >= 0 && sx < 5 && sy < 4;
                // With dx = -2 and dy = 1, pixel (0, 1) takes the old (2, 0), while row 0 has no
                // source row and keeps its own pixels.
                ASSERT_EQ(b->row(y)[x], from ? orig->row(int(sy))[int(sx)] : orig->row(y)[x])
                    << c.dx << "," << c.dy << " at " << x << "," << y;
            }
    }
}

TEST(BitmapDataImpl, SharedImageBecomesItsOwnSurfaceOnFirstWrite) {
    for (bool alpha : {true, false}) {
        auto image = std::make_unique<SBitmapCore>();
        ASSERT_TRUE(image->allocate(kBitmapARGB32, 3, 2, nullptr, false, false));
        image->setHasAlpha(alpha);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) {
                // The alpha image holds premultiplied words; the other has alpha 0 in every word,
                // which must not make it transparent after conversion.
                uint32_t v = alpha ? 0x80400000u + uint32_t(x) : 0x00102030u + uint32_t(y);
                std::memcpy(image->row(y) + 4 * x, &v, 4);
            }
        Bitmap shared(new BitmapDataImpl(image.get()), [](BitmapDataImpl* b) { b->release(); });
        EXPECT_TRUE(shared->sharesImage());
        // Sharing holds a pin on the image, and convertToSurface gives it up again below.
        EXPECT_EQ(image->pinCount(), 1);
        EXPECT_TRUE(shared->isValid());
        EXPECT_EQ(shared->surfaceWidth(), 3);
        EXPECT_EQ(shared->imageHasAlpha(), alpha);
        shared->convertToSurface();
        EXPECT_FALSE(shared->sharesImage());
        EXPECT_EQ(image->pinCount(), 0);
        EXPECT_EQ(shared->surfaceFormat(), alpha ? kBitmapDataTransparent : kBitmapDataOpaque);
        // The opaque image's word 0x00102031 gets alpha 0xff on conversion, while words with alpha
        // are carried over unchanged.
        EXPECT_EQ(shared->row(1)[2], alpha ? 0x80400002u : 0xff102031u);
        // The image may go first; a clone of a sharing object shares too.
        Bitmap second(new BitmapDataImpl(image.get()), [](BitmapDataImpl* b) { b->release(); });
        Bitmap copy(second->clone(), [](BitmapDataImpl* b) { if (b) b->release(); });
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->sharesImage());
        // The image goes while two bitmaps still share it. Both must notice and become invalid,
        // whereas the bitmap converted earlier no longer depends on it.
        image.reset();
        EXPECT_FALSE(second->isValid());
        EXPECT_FALSE(copy->isValid());
    }
}
