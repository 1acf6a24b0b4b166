// JPEG deblocking: the edge and flat filters on hand-made planes, the
// factor from the content, the file's own marker and both, and deblocked
// decodes of blocky files PIL writes (colour and greyscale smoother across
// block edges, CMYK and flat pictures untouched, factor 0 the plain decode).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/bitmap/JPEGDecoder.h"
#include "render/bitmap/JpegDeblock.h"
#include "tests/render/bitmap/PilReference.h"

using namespace coreplayer;

namespace {

using Bytes = std::vector<uint8_t>;

// 32 x 32 plane whose rows all hold the given values at columns 12..19
// (the rest continues the outer values), filtered with strength 40.
std::vector<uint8_t> filteredRow(const int (&values)[8]) {
    std::vector<uint8_t> plane(32 * 32), scratch(32 * 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) plane[size_t(y * 32 + x)] = uint8_t(x < 12 ? values[0] : x > 19 ? values[7] : values[x - 12]);
    deblockPlane(plane.data(), scratch.data(), 32, 32, 40);
    return std::vector<uint8_t>(plane.begin() + 10 * 32 + 12, plane.begin() + 10 * 32 + 20);
}

const char* kScript = R"PY(
import sys
from PIL import Image
d = sys.argv[1]
w, h = 64, 48
im = Image.new('RGB', (w, h))
im.putdata([((x * 255) // w, (y * 255) // h, ((x * y) * 7 + (x ^ y) * 40) % 256) for y in range(h) for x in range(w)])
im.save(d + '/colour.jpg', 'JPEG', quality=8)
im.convert('L').save(d + '/grey.jpg', 'JPEG', quality=8)
im.convert('CMYK').save(d + '/cmyk.jpg', 'JPEG', quality=8)
Image.new('L', (w, h), 77).save(d + '/flat.jpg', 'JPEG', quality=8)
)PY";

// The file with the APP14 segment carrying a deblocking factor after SOI.
Bytes withFileFactor(const Bytes& jpeg, uint32_t factor) {
    // Sized once: g++ 12 misreads inserts after a two-byte start as copies
    // out of bounds.
    const uint8_t segment[] = {0xFF, 0xEE, 0, 11, 'T', 'e', 'v', 'i', 'x', 0, 0, uint8_t(factor >> 8), uint8_t(factor)};
    Bytes out(jpeg.size() + sizeof segment);
    std::copy(jpeg.begin(), jpeg.begin() + 2, out.begin());
    std::copy(segment, segment + sizeof segment, out.begin() + 2);
    std::copy(jpeg.begin() + 2, jpeg.end(), out.begin() + 2 + sizeof segment);
    return out;
}

ImagePixels decoded(const Bytes& jpeg, uint32_t factor) {
    JPEGDecoder d;
    ImagePixels out;
    EXPECT_TRUE(d.open(jpeg.data(), jpeg.size()) && d.decode(out, 1, factor));
    return out;
}

// Sum over every channel of the steps between neighbours across block
// edges (columns and rows at multiples of 8).
long blockSteps(const ImagePixels& im) {
    long sum = 0;
    auto step = [&](uint32_t a, uint32_t b) {
        for (int c = 0; c < 24; c += 8) sum += std::abs(int(a >> c & 255) - int(b >> c & 255));
    };
    for (int y = 0; y < im.height; ++y)
        for (int x = 8; x < im.width; x += 8) step(im.argb[size_t(y * im.width + x)], im.argb[size_t(y * im.width + x - 1)]);
    for (int y = 8; y < im.height; y += 8)
        for (int x = 0; x < im.width; ++x) step(im.argb[size_t(y * im.width + x)], im.argb[size_t((y - 1) * im.width + x)]);
    return sum;
}

} // namespace

TEST(JpegDeblock, EdgeAndFlatFiltersOfOneBlockEdge) {
    // Flat mode: six of the seven neighbour pairs are equal.
    EXPECT_EQ(filteredRow({100, 100, 100, 100, 104, 104, 104, 104}),
              (std::vector<uint8_t>{100, 101, 101, 102, 103, 103, 104, 104}));
    // Edge mode: d = ramp((90 - 130 + 3 * 20 + 4) >> 3) = 3 at strength 40.
    EXPECT_EQ(filteredRow({90, 100, 90, 100, 120, 130, 120, 130}),
              (std::vector<uint8_t>{90, 100, 90, 103, 117, 130, 120, 130}));
    // A step beyond twice the ramp's reach is an edge of the picture: kept.
    EXPECT_EQ(filteredRow({0, 10, 0, 10, 250, 240, 250, 240}),
              (std::vector<uint8_t>{0, 10, 0, 10, 250, 240, 250, 240}));
}

TEST(JpegDeblock, FactorsFromContentAndFile) {
    struct Case {
        uint32_t content;
        bool file;
        uint32_t fileFactor, expected;
    } cases[] = {
        {0, false, 0, 0}, {256, false, 0, 256}, {0, true, 384, 384}, {256, true, 512, 512},
        {512, true, 256, 512}, {128, true, 100, 50}, {65535, true, 65535, 65535}, {4096, true, 4096, 65535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(combinedDeblockFactor(c.content, c.file, c.fileFactor), c.expected) << c.content << " " << c.fileFactor;
    const uint16_t q0[64] = {16, 16}, q1[64] = {100};
    int32_t luma, chroma;
    deblockStrengths(q0, q1, 8192, luma, chroma);
    EXPECT_EQ(luma, 16);
    EXPECT_EQ(chroma, (16 + 100) / 2);
    deblockStrengths(q0, nullptr, 8192, luma, chroma);
    EXPECT_EQ(chroma, luma);
    deblockStrengths(nullptr, q1, 8192, luma, chroma);
    EXPECT_EQ(luma, 0);
}

TEST(JpegDeblock, DeblockedDecodesOfBlockyFiles) {
    std::string problem;
    std::string dir = qeltest::pilScratch(problem);
    ASSERT_FALSE(dir.empty()) << problem;
    ASSERT_TRUE(qeltest::runPil(dir, kScript, problem)) << problem;
    for (const char* name : {"colour", "grey"}) {
        SCOPED_TRACE(name);
        Bytes jpeg = qeltest::readFile(dir + "/" + name + ".jpg");
        ImagePixels plain = decoded(jpeg, 0), smooth = decoded(jpeg, 256);
        ASSERT_EQ(smooth.width, 64);
        ASSERT_EQ(smooth.height, 48);
        EXPECT_LT(blockSteps(smooth), blockSteps(plain) * 9 / 10);
        // The file's own factor, alone or scaled by the content's.
        EXPECT_EQ(decoded(withFileFactor(jpeg, 256), 0).argb, smooth.argb);
        EXPECT_EQ(decoded(withFileFactor(jpeg, 512), 128).argb, smooth.argb);
        EXPECT_EQ(decoded(withFileFactor(jpeg, 0), 0).argb, plain.argb);
    }
    for (const char* name : {"cmyk", "flat"}) {
        SCOPED_TRACE(name);
        Bytes jpeg = qeltest::readFile(dir + "/" + name + ".jpg");
        EXPECT_EQ(decoded(jpeg, 512).argb, decoded(jpeg, 0).argb);
    }
    std::filesystem::remove_all(dir);
}
