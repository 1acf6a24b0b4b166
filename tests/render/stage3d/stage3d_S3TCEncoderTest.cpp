// The S3TC encoder: block layouts, padding, the band split over the worker
// pool, and its error against libsquish's range fit (an independent encoder)
// on pictures none of our code made, both decoded by libsquish.
#include <gtest/gtest.h>

#include <squish.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "gc/GCHeap.h"
#include "player/kit/CpuWorkerPool.h"
#include "render/stage3d/CompressedTextureReader.h"
#include "render/stage3d/S3TCEncoder.h"
#include "tests/render/raster/ThirdPartyBytes.h"

using namespace coreplayer;

namespace {

std::vector<uint8_t> encode(const std::vector<uint32_t>& px, int w, int h, int format, BackgroundThreadManager* pool)
{
    std::unique_ptr<uint8_t[]> blocks;
    size_t size = 0;
    EXPECT_TRUE(encodeS3TC(reinterpret_cast<const uint8_t*>(px.data()), w, h, w * 4, format, &blocks, &size, pool));
    return std::vector<uint8_t>(blocks.get(), blocks.get() + size);
}

// A picture like a texture: smooth gradients, a few hard edges and grain.
std::vector<uint32_t> picture(int w, int h, bool alpha)
{
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    std::mt19937 random(7);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const double u = x / double(w), v = y / double(h);
            int r = int(128 + 100 * std::sin(u * 9 + v * 3)), g = int(128 + 90 * std::cos(v * 7 - u * 2));
            int b = int(255 * u * v);
            if ((x / 37 + y / 23) % 5 == 0)
                r = 255 - r, b = 40;
            const int grain = int(random() % 17) - 8;
            auto clamp = [](int c) { return uint32_t(std::min(255, std::max(0, c))); };
            const uint32_t a = alpha ? clamp(int(255 * (0.5 + 0.5 * std::sin(u * 13)))) : 255;
            px[size_t(y) * size_t(w) + size_t(x)] = a << 24 | clamp(r + grain) << 16 | clamp(g + grain) << 8 | clamp(b + grain);
        }
    return px;
}

// RGBA bytes of the BGRA words, for libsquish.
std::vector<uint8_t> rgba(const std::vector<uint32_t>& px)
{
    std::vector<uint8_t> out(px.size() * 4);
    for (size_t i = 0; i < px.size(); i++) {
        out[i * 4] = uint8_t(px[i] >> 16), out[i * 4 + 1] = uint8_t(px[i] >> 8);
        out[i * 4 + 2] = uint8_t(px[i]), out[i * 4 + 3] = uint8_t(px[i] >> 24);
    }
    return out;
}

double squaredError(const std::vector<uint8_t>& blocks, const std::vector<uint8_t>& original, int w, int h, int flags,
                    bool withAlpha)
{
    std::vector<uint8_t> decoded(original.size());
    squish::DecompressImage(decoded.data(), w, h, blocks.data(), flags);
    double sum = 0;
    for (size_t i = 0; i < original.size(); i++) {
        if (!withAlpha && i % 4 == 3)
            continue;
        const double d = double(decoded[i]) - double(original[i]);
        sum += d * d;
    }
    return sum;
}

BackgroundThreadManager& pool()
{
    // Workers run inside the collector heap.
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap())
        QzGC::GCHeap::init();
    static BackgroundThreadManager* shared = new BackgroundThreadManager(8);
    return *shared;
}

} // namespace

TEST(S3TCEncoder, BlockLayouts)
{
    // One colour: colour0 is its 5:6:5 value, colour1 0, indices 0; the
    // DXT5 alpha of an opaque block is 255, 255 with zero indices.
    std::vector<uint32_t> one(16, 0xFF10C0F8);
    const std::vector<uint8_t> dxt1 = encode(one, 4, 4, 1, nullptr);
    const uint16_t c = uint16_t((0x10 >> 3) << 11 | (0xC0 >> 2) << 5 | (0xF8 >> 3));
    EXPECT_EQ(dxt1, (std::vector<uint8_t>{uint8_t(c), uint8_t(c >> 8), 0, 0, 0, 0, 0, 0}));
    const std::vector<uint8_t> dxt5 = encode(one, 4, 4, 5, nullptr);
    ASSERT_EQ(dxt5.size(), 16u);
    EXPECT_EQ(dxt5[0], 255);
    EXPECT_EQ(dxt5[1], 255);
    for (int i = 2; i < 8; i++)
        EXPECT_EQ(dxt5[i], 0) << i;
    EXPECT_TRUE(std::equal(dxt1.begin(), dxt1.end(), dxt5.begin() + 8));

    // Two colours and four alphas come back through our decoder: colour0
    // above colour1 (four-colour mode), the end values exact.
    std::vector<uint32_t> two(16);
    for (int i = 0; i < 16; i++)
        two[i] = uint32_t(i * 17) << 24 | (i < 8 ? 0x00FF0000u : 0x000000FFu);
    const std::vector<uint8_t> b5 = encode(two, 4, 4, 5, nullptr);
    EXPECT_GT(b5[8] | b5[9] << 8, b5[10] | b5[11] << 8);
    uint8_t out[64];
    decodeDXT5Block(b5.data(), out);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(out[i * 4 + 2], i < 8 ? 255 : 0) << i;
        EXPECT_EQ(out[i * 4 + 0], i < 8 ? 0 : 255) << i;
        EXPECT_NEAR(out[i * 4 + 3], i * 17, 19) << i;
    }
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[63], 255);

    // Formats other than 1, 2 and 5 and bad arguments fail without output.
    std::unique_ptr<uint8_t[]> blocks;
    size_t size = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(one.data());
    for (int format : {0, 3, 4, 6})
        EXPECT_FALSE(encodeS3TC(p, 4, 4, 16, format, &blocks, &size, nullptr)) << format;
    EXPECT_FALSE(encodeS3TC(nullptr, 4, 4, 16, 1, &blocks, &size, nullptr));
    EXPECT_FALSE(encodeS3TC(p, 0, 4, 16, 1, &blocks, &size, nullptr));
    EXPECT_FALSE(encodeS3TC(p, 4, 4, 12, 1, &blocks, &size, nullptr));
    EXPECT_FALSE(encodeS3TC(p, 4, 4, 16, 1, nullptr, &size, nullptr));
    EXPECT_EQ(blocks, nullptr);
}

TEST(S3TCEncoder, SmallImagesArePadded)
{
    // 2x2: zero pixels on the right, the last row repeated below. The same
    // 4x4 picture built by hand encodes to the same block.
    const std::vector<uint32_t> small{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    std::vector<uint32_t> byHand(16, 0);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 2; x++)
            byHand[size_t(y) * 4 + size_t(x)] = small[size_t(std::min(y, 1)) * 2 + size_t(x)];
    for (int format : {1, 5})
        EXPECT_EQ(encode(small, 2, 2, format, nullptr), encode(byHand, 4, 4, format, nullptr)) << format;
    // 5x3: two blocks across, one down.
    EXPECT_EQ(encode(std::vector<uint32_t>(15, 0xFF808080), 5, 3, 1, nullptr).size(), 16u);
}

TEST(S3TCEncoder, BandsOnTheWorkerPoolGiveTheSameBlocks)
{
    for (auto [w, h] : {std::pair{64, 64}, {256, 36}, {36, 256}, {1000, 24}, {13, 7}})
        for (int format : {1, 5}) {
            const std::vector<uint32_t> px = picture(w, h, format == 5);
            EXPECT_EQ(encode(px, w, h, format, &pool()), encode(px, w, h, format, nullptr)) << w << "x" << h;
        }
}

TEST(S3TCEncoder, ErrorWithinOneAndAHalfTimesTheRangeFit)
{
    std::vector<std::vector<uint32_t>> pictures{picture(256, 256, false), picture(256, 256, true)};
    for (const auto& movie : rastertest::thirdPartyMovies())
        pictures.push_back(rastertest::wordsOf(movie, 96, 96));
    for (size_t n = 0; n < pictures.size(); n++)
        for (int format : {1, 5}) {
            // DXT1 has no alpha here: opaque input, so that libsquish does
            // not spend an index on transparent black.
            std::vector<uint32_t> input = pictures[n];
            if (format == 1)
                for (uint32_t& p : input)
                    p |= 0xFF000000u;
            const std::vector<uint8_t> original = rgba(input);
            const int flags = (format == 1 ? squish::kDxt1 : squish::kDxt5) | squish::kColourRangeFit;
            const int size = n < 2 ? 256 : 96;
            std::vector<uint8_t> theirs(size_t(squish::GetStorageRequirements(size, size, flags)));
            squish::CompressImage(original.data(), size, size, theirs.data(), flags);
            const std::vector<uint8_t> ours = encode(input, size, size, format, &pool());
            ASSERT_EQ(ours.size(), theirs.size());
            const double a = squaredError(ours, original, size, size, flags, format == 5);
            const double b = squaredError(theirs, original, size, size, flags, format == 5);
            EXPECT_LE(a, 1.5 * b) << "picture " << n << " format " << format << ": ours " << a << ", range fit " << b;
            RecordProperty("ratio_" + std::to_string(n) + "_" + std::to_string(format), std::to_string(a / b));
            std::printf("picture %zu format %d: error ratio %.3f\n", n, format, a / b);
        }
}
