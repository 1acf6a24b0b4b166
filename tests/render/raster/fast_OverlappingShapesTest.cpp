// Many overlapping shapes give the same pixels whether colours find their
// place in the stack by the walk from its head or from the colour inserted
// last, and whether long rows of starting edges are placed by the walk from
// the previous edge or by the runs of equal x: shapes piled on a few x and
// y positions (so that hundreds of edges start on one row at one x), opaque
// and transparent, both fill rules, slanted sides (an unsorted edge list at
// the next activation), every factor, vertices from the generator and from
// the third-party movies' bytes; also piles of clipping shapes, each
// clipping the shapes after it, some nested, among unclipped ones (a stack
// of colours none of which hides what is below it).
#include <gtest/gtest.h>

#include <random>

#include "tests/render/raster/RasterTestCanvas.h"
#include "tests/render/raster/ThirdPartyBytes.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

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
    std::mt19937 rng(s.seed);
    size_t next = 0;
    // A small number: from the generator or the next byte of the data.
    auto pick = [&](uint32_t n) {
        if (s.bytes && !s.bytes->empty()) return uint32_t((*s.bytes)[next++ % s.bytes->size()]) % n;
        return uint32_t(rng() % n);
    };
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
