// Many overlapping shapes give the same pixels whether colours find their
// place in the stack by the walk from its head or from the colour inserted
// last, and whether long rows of starting edges are placed by the walk from
// the previous edge or by the runs of equal x: shapes piled on a few x and
// y positions (so that hundreds of edges start on one row at one x), opaque
// and transparent, both fill rules, slanted sides (an unsorted edge list at
// the next activation), every factor, vertices from the generator and from
// the third-party movies' bytes; also piles of clipping shapes, each
// clipping the shapes after it, some nested, among unclipped ones (a stack
// of colours none of which hides what is below it); and piles over one
// spot, whose rows between the edges' ends repeat the row above.
#include <gtest/gtest.h>

#include <random>

#include "tests/render/raster/RasterTestCanvas.h"
#include "tests/render/raster/ThirdPartyBytes.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

// A small number below n: from the generator or the next byte of the data.
struct Picker {
    Picker(uint32_t seed, const std::vector<uint8_t>* data) : rng(seed), bytes(data) {}
    uint32_t operator()(uint32_t n) {
        if (bytes && !bytes->empty()) return uint32_t((*bytes)[next++ % bytes->size()]) % n;
        return uint32_t(rng() % n);
    }
    std::mt19937 rng;
    const std::vector<uint8_t>* bytes;
    size_t next = 0;
};

struct Scene {
    int width, height, aa;
    int shapes;
    uint32_t seed;
    bool transparent;
    const std::vector<uint8_t>* bytes = nullptr;
    bool clips = false;
    // Every colour see-through but a rare opaque one, and every other shape
    // a thin full-height strip at its own x (stacks far taller than a
    // sub-row's list, crossed at many x on every row).
    bool seeThrough = false;
};

std::vector<uint32_t> paint(const Scene& s, bool plain) {
    Canvas cv(s.width, s.height, s.aa, 0xFF204060u);
    cv.raster.plainWalks = plain;
    Picker pick(s.seed, s.bytes);
    // Few distinct positions, so that edges pile up on the same x and rows.
    auto xAt = [&](uint32_t i) { return double(s.width) * i / 4 + 0.25 * (i & 1); };
    auto yAt = [&](uint32_t i) { return double(s.height) * i / 4; };
    if (s.clips) {
        uint8_t bg[3] = {20, 40, 60};
        cv.raster.addBackground(bg, 2, nullptr, 0);
    }
    std::vector<RColor*> clipChain; // the clips in force, innermost last
    int clippedLeft = 0;
    for (int i = 0; i < s.shapes; ++i) {
        uint32_t x0 = pick(3), x1 = x0 + 1 + pick(4 - x0), y0 = pick(2), y1 = y0 + 1 + pick(4 - y0);
        double slant = pick(4) == 0 ? double(pick(7)) - 3 : 0;
        Polygon p{{xAt(x0), yAt(y0)}, {xAt(x1), yAt(y0)}, {xAt(x1) + slant, yAt(y1)}, {xAt(x0) - slant, yAt(y1)}};
        if (s.seeThrough && (i & 1)) {
            double x = double(s.width) * pick(997) / 997;
            p = Polygon{{x, 0}, {x + 0.3, 0}, {x + 0.3, double(s.height)}, {x, double(s.height)}};
        }
        uint8_t rule = uint8_t(1 + pick(2));
        if (s.clips) {
            if (clippedLeft == 0) clipChain.clear();
            if (pick(3) == 0) {
                // A clip over the next few shapes, inside the current one or not.
                if (pick(2) == 0) clipChain.clear();
                RColor* clip = cv.newColour();
                clip->setKind(RColor::kClip);
                cv.raster.addShape(cv.edges({p}, clip, rule), clip, clipChain.empty() ? RColor::clipEnd() : clipChain.back());
                clipChain.push_back(clip);
                clippedLeft = 1 + int(pick(3));
                continue;
            }
        }
        int alpha = s.transparent && pick(4) != 0 ? 40 + int(pick(200)) : 255;
        if (s.seeThrough) alpha = i % 97 == 50 ? 255 : 10 + int(pick(40));
        RColor* c = cv.solid(int(pick(256)), int(pick(256)), i & 255, alpha);
        RColor* parent = clippedLeft > 0 && !clipChain.empty() ? clipChain.back() : nullptr;
        if (clippedLeft > 0) --clippedLeft;
        cv.raster.addShape(cv.edges({p}, c, rule), c, parent);
    }
    cv.raster.paintToSurface();
    return cv.pixels;
}

TEST(FastOverlappingShapes, SamePixelsAsThePlainWalks) {
    uint32_t seed = 1;
    for (int aa : {1, 4, 16})
        for (int shapes : {40, 300, 1500})
            for (bool transparent : {false, true}) {
                Scene s{61, 37, aa, shapes, seed++, transparent};
                ASSERT_EQ(paint(s, false), paint(s, true))
                    << "aa " << aa << " shapes " << shapes << " transparent " << transparent << " seed " << s.seed;
            }
}

TEST(FastOverlappingShapes, ClipPilesSamePixelsAsThePlainWalks) {
    uint32_t seed = 100;
    for (int aa : {1, 4, 16})
        for (int shapes : {40, 300, 1500})
            for (bool transparent : {false, true}) {
                Scene s{61, 37, aa, shapes, seed++, transparent};
                s.clips = true;
                ASSERT_EQ(paint(s, false), paint(s, true))
                    << "aa " << aa << " shapes " << shapes << " transparent " << transparent << " seed " << s.seed;
            }
}

TEST(FastOverlappingShapes, SeeThroughPilesSamePixelsAsThePlainWalks) {
    uint32_t seed = 200;
    for (int aa : {1, 4, 16})
        for (int shapes : {30, 300, 1500}) {
            Scene s{61, 37, aa, shapes, seed++, true};
            s.seeThrough = true;
            ASSERT_EQ(paint(s, false), paint(s, true)) << "aa " << aa << " shapes " << shapes << " seed " << s.seed;
        }
}

// A pile over one spot: see-through rectangles on a few fractional x and y
// (rows where edges start and end inside the pile), now and then an opaque
// or gradient one, a clip over some, a slanted one (or half of them leaning,
// crossing the other half at once); rows between the edges' ends are repeated from the row above, and sub-rows replay the flushes of
// the sub-row above, which the plain walks never do.
struct Pile {
    int aa;
    int shapes;
    uint32_t seed;
    const std::vector<uint8_t>* bytes = nullptr;
    bool slanted = false;
    // Solid colours alone, opaque ones only at the bottom: hundreds of
    // see-through colours above the first that hides.
    bool solidsOverOpaque = false;
    bool leaningHalf = false;
};

// Rows repeated from the row above, sub-rows that replayed the flushes of the one above.
struct Repeats {
    int rows = 0, subRows = 0;
};

std::vector<uint32_t> paintPile(const Pile& s, bool plain, Repeats* repeats = nullptr) {
    const int w = 47, h = 41;
    Canvas cv(w, h, s.aa, 0xFF102030u);
    cv.raster.plainWalks = plain;
    Picker pick(s.seed, s.bytes);
    const double xs[] = {3.3, 3.3, 5.75, 9.1}, xe[] = {40.6, 40.6, 38.2, 43.9};
    const double ys[] = {2.4, 2.4, 11.5, 20}, ye[] = {37.7, 37.7, 30.25, 39};
    RColor* clip = nullptr;
    int clipped = 0;
    for (int i = 0; i < s.shapes; ++i) {
        double x0 = xs[pick(4)], x1 = xe[pick(4)], y0 = ys[pick(4)], y1 = ye[pick(4)];
        double lean = s.slanted && pick(50) == 0 ? 0.5 + pick(3) : 0;
        if (s.leaningHalf && (i & 1)) lean = 4 + pick(2); // crossing the upright half at once
        Polygon p{{x0, y0}, {x1, y0}, {x1 + lean, y1}, {x0 + lean, y1}};
        if (!s.solidsOverOpaque && pick(40) == 0) {
            clip = cv.newColour();
            clip->setKind(RColor::kClip);
            cv.raster.addShape(cv.edges({p}, clip, 1), clip, RColor::clipEnd());
            clipped = 1 + int(pick(20));
            continue;
        }
        RColor* c;
        uint32_t kind = pick(60);
        if (s.solidsOverOpaque) kind = i < 8 ? 1 : 2;
        if (kind == 0)
            c = gradientColour(cv, 0x10, 0, 0, gradientStops({{0, 0x80FF0000u}, {255, 0xC00000FFu}}), x0, y0, 30);
        else
            c = cv.solid(int(pick(256)), int(pick(256)), i & 255,
                         kind == 1 ? 255 : s.solidsOverOpaque ? 1 + int(pick(3)) : 8 + int(pick(60)));
        uint8_t rule = uint8_t(1 + pick(2));
        cv.raster.addShape(cv.edges({p}, c, rule), c, clipped > 0 ? clip : nullptr);
        if (clipped > 0) --clipped;
    }
    cv.raster.paintToSurface();
    if (repeats) *repeats = Repeats{cv.raster.repeatedRowCount, cv.raster.replayedSubRowCount};
    return cv.pixels;
}

TEST(FastOverlappingShapes, PilesOverOneSpotSamePixelsAsThePlainWalks) {
    uint32_t seed = 300;
    for (int aa : {1, 2, 4, 16})
        for (int shapes : {5, 300, 1500})
            for (int variant : {0, 1, 2, 3}) {
                if (aa == 16 && shapes > 300) continue; // the plain walks take long there
                Pile s{aa, shapes, seed++, nullptr, variant == 1, variant == 2, variant == 3};
                Repeats fastRepeats, plainRepeats;
                std::vector<uint32_t> fast = paintPile(s, false, &fastRepeats);
                ASSERT_EQ(fast, paintPile(s, true, &plainRepeats))
                    << "aa " << aa << " shapes " << shapes << " variant " << variant << " seed " << s.seed;
                EXPECT_EQ(plainRepeats.rows + plainRepeats.subRows, 0);
                // Leaning sides move: no row repeats, but sub-rows replay.
                // (Rows of opaque solids alone take the segment path.)
                if ((variant == 2 && aa > 1 && shapes <= 8) || variant == 3) continue;
                if (variant != 1) {
                    EXPECT_GT(fastRepeats.rows, 0) << "aa " << aa << " shapes " << shapes << " variant " << variant;
                }
                if (aa > 1 || variant == 1) {
                    EXPECT_GT(fastRepeats.subRows, 0) << "aa " << aa << " shapes " << shapes << " variant " << variant;
                }
            }
}

TEST(FastOverlappingShapes, ThirdPartyBytesAsPiles) {
    const auto movies = thirdPartyMovies();
    if (movies.empty()) GTEST_SKIP() << "no third-party corpus beside the checkout";
    for (size_t m = 0; m < movies.size(); ++m)
        for (int aa : {1, 4}) {
            Pile s{aa, 500, 0, &movies[m], m % 2 == 1};
            ASSERT_EQ(paintPile(s, false), paintPile(s, true)) << "movie " << m << " aa " << aa;
        }
}

TEST(FastOverlappingShapes, ThirdPartyBytesAsShapes) {
    const auto movies = thirdPartyMovies();
    if (movies.empty()) GTEST_SKIP() << "no third-party corpus beside the checkout";
    for (size_t m = 0; m < movies.size(); ++m)
        for (int aa : {1, 4}) {
            for (bool clips : {false, true}) {
                Scene s{53, 29, aa, 400, 0, m % 2 == 1, &movies[m], clips};
                ASSERT_EQ(paint(s, false), paint(s, true)) << "movie " << m << " aa " << aa << " clips " << clips;
            }
        }
}

} // namespace
