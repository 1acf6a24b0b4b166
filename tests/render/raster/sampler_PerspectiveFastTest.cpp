// The perspective sampler's lane blend against its plain per-channel form:
// the same pixels and the same stepped position for generated planes (steep,
// shallow, turning past the horizon so that positions overflow or stop being
// finite), nearest and smooth, clamped and repeated, over bitmaps of random
// words, of flat patches (where neighbours are equal) and of the third-party
// corpus bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "render/raster/BitmapSampler.h"
#include "tests/render/raster/ThirdPartyBytes.h"

using namespace coreplayer;

namespace {

struct Bitmap {
    int w, h;
    std::vector<uint32_t> px;
};

// Random words with flat patches of one colour (transparent ones too).
Bitmap patches(std::mt19937& rng, int w, int h) {
    Bitmap b{w, h, std::vector<uint32_t>(size_t(w) * h)};
    for (uint32_t& p : b.px) p = rng();
    for (int k = 0; k < 6; ++k) {
        int x0 = int(rng() % unsigned(w)), y0 = int(rng() % unsigned(h));
        int x1 = std::min(w, x0 + 1 + int(rng() % 12)), y1 = std::min(h, y0 + 1 + int(rng() % 12));
        uint32_t c = k % 3 == 0 ? 0 : rng();
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) b.px[size_t(y) * w + x] = c;
    }
    return b;
}

// Both forms over one bitmap with many generated planes; returns the pixels compared.
int compareForms(const Bitmap& b, std::mt19937& rng, int planes) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int compared = 0;
    for (int n = 0; n < planes; ++n) {
        const bool repeat = n % 4 >= 2, smooth = n % 2 == 1;
        PerspectiveFillRecord r;
        // Stage pixels to 16.16 bitmap positions (repeat: 1/65536 of the
        // bitmap), spanning a few times its size and running past its edges.
        const float scale = repeat ? 65536.0f / float(b.w) : 65536.0f;
        r.planes[0][0] = unit(rng) * 3 * scale;
        r.planes[0][1] = unit(rng) * 3 * scale;
        r.planes[0][2] = unit(rng) * float(b.w) * scale;
        r.planes[1][0] = unit(rng) * 3 * scale;
        r.planes[1][1] = unit(rng) * 3 * scale;
        r.planes[1][2] = unit(rng) * float(b.h) * scale;
        // Now and then w runs through zero along a span.
        r.planes[2][0] = unit(rng) * (n % 5 == 0 ? 0.2f : 0.01f);
        r.planes[2][1] = unit(rng) * 0.01f;
        r.planes[2][2] = n % 5 == 0 ? unit(rng) : 1.0f + unit(rng) * 0.5f;
        r.offsetX = 0.5f, r.offsetY = 0.5f;
        r.maxU = repeat ? b.w - 1 : (b.w - 1) * 65536 - 1;
        r.maxV = repeat ? b.h - 1 : (b.h - 1) * 65536 - 1;
        for (int row = 0; row < 24; row += 5) {
            ProjectiveSpanParams fast, plain;
            PerspectiveFill::startSpan(r, 0.0f, float(row), fast);
            plain = fast;
            constexpr int kCount = 64;
            WideColor a[kCount], c[kCount];
            const auto* bytes = reinterpret_cast<const uint8_t*>(b.px.data());
            PerspectiveFill::sample32(fast, bytes, b.w * 4, kCount, a, smooth, repeat);
            PerspectiveFill::sample32Plain(plain, bytes, b.w * 4, kCount, c, smooth, repeat);
            for (int i = 0; i < kCount; ++i) {
                ++compared;
                if (std::memcmp(&a[i], &c[i], sizeof(WideColor)) != 0) {
                    ADD_FAILURE() << "plane " << n << " row " << row << " pixel " << i << ": " << a[i].red << ","
                                  << a[i].green << "," << a[i].blue << "," << a[i].alpha << " not " << c[i].red << ","
                                  << c[i].green << "," << c[i].blue << "," << c[i].alpha;
                    return compared;
                }
            }
            EXPECT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0);
        }
    }
    return compared;
}

} // namespace

TEST(PerspectiveSamplerLanes, SamePixelsAsThePlainFormOnGeneratedPlanesAndBitmaps) {
    std::mt19937 rng(2027);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        Bitmap b = patches(rng, 3 + int(rng() % 40), 2 + int(rng() % 30));
        EXPECT_EQ(compareForms(b, rng, 40), 40 * 5 * 64);
    }
    // Every channel at its extremes: the lanes must not carry into each other.
    for (uint32_t a : {0u, 0xffffffffu, 0xff00ff00u, 0x00ff00ffu}) {
        Bitmap b{8, 8, std::vector<uint32_t>(64)};
        for (size_t i = 0; i < b.px.size(); ++i) b.px[i] = (i + i / 8) % 2 ? a : ~a;
        compareForms(b, rng, 12);
    }
}

TEST(PerspectiveSamplerLanes, SamePixelsAsThePlainFormOnThirdPartyBytes) {
    std::vector<std::vector<uint8_t>> movies = rastertest::thirdPartyMovies();
    if (movies.empty()) GTEST_SKIP() << "no third-party corpus";
    std::mt19937 rng(77);
    int compared = 0;
    for (size_t m = 0; m < movies.size(); ++m) {
        SCOPED_TRACE(m);
        const int w = 17 + int(m % 23), h = 9 + int(m % 19);
        Bitmap b{w, h, rastertest::wordsOf(movies[m], w, h)};
        compared += compareForms(b, rng, 8);
        if (HasFailure()) break;
    }
    EXPECT_GT(compared, 0);
}
