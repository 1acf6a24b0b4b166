// JPEG deblocking: the edge and flat filters on hand-made planes, the
// factor from the content, the file's own marker and both, and deblocked
// decodes of blocky files PIL writes (colour and greyscale smoother across
// block edges, CMYK and flat pictures untouched, factor 0 the plain decode),
// and deblocked decodes equal to the picture worked out apart in python.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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

namespace {

// The deblocked picture worked out apart from the decoder, in python from
// libjpeg's own YCbCr (or grey) samples as PIL hands them over: planes with
// their 8-sample borders, strengths from the quantisation tables, the ramp,
// the edge and flat filters of both transposed passes, then the fixed-point
// YCbCr conversion. Each case writes NAME.jpg and NAME-F-R.raw (width,
// height, then RGB bytes) for factor F at reduction R.
const char* kWorkedOut = R"PY(
import sys
from PIL import Image
d = sys.argv[1]
def gradient(w, h):
    im = Image.new('RGB', (w, h))
    im.putdata([((x * 255) // w, (y * 255) // h, ((x * y) * 7 + (x ^ y) * 40) % 256) for y in range(h) for x in range(w)])
    return im
gradient(37, 29).save(d + '/c420.jpg', 'JPEG', quality=12)
gradient(41, 22).save(d + '/c444.jpg', 'JPEG', quality=25, subsampling=0)
gradient(30, 19).convert('L').save(d + '/grey.jpg', 'JPEG', quality=10)
gradient(77, 53).save(d + '/big.jpg', 'JPEG', quality=30)
def qsums(path):
    b = open(path, 'rb').read(); i = 2; t = {}
    while i + 4 <= len(b) and b[i] == 0xFF and b[i + 1] != 0xDA:
        n = b[i + 2] << 8 | b[i + 3]
        if b[i + 1] == 0xDB:
            j = i + 4
            while j < i + 2 + n:
                wide = b[j] >> 4; k = b[j] & 15; j += 1
                t[k] = sum((b[j + 2 * m] << 8 | b[j + 2 * m + 1]) if wide else b[j + m] for m in range(64))
                j += 128 if wide else 64
        i += 2 + n
    return t
def one_pass(src, width, height, ramp):
    dst = [[0] * height for _ in range(width)]
    for line in range((height // 8 - 1) * 8):
        p = src[line]
        for e in range(8, width - 7, 8):
            equal = sum(1 for k in range(e - 4, e + 3) if p[k] == p[k + 1])
            r = p[e - 4:e + 4]
            if equal < 6:
                dd = ramp(((p[e - 2] - p[e + 1] + 3 * (p[e] - p[e - 1]) + 4) >> 3))
                r[3] = min(255, max(0, p[e - 1] + dd)); r[4] = min(255, max(0, p[e] - dd))
            else:
                s = sum(p[e - 7:e]) + 4
                r[0] = (s + p[e - 4]) >> 3
                for k in range(-3, 3):
                    s += p[e + k + 3] - p[e + k - 4]; r[k + 4] = (s + p[e + k]) >> 3
                r[7] = (s + p[e + 6] - p[e - 1] + p[e + 3]) >> 3
            for k in range(8): dst[e - 4 + k][line] = r[k]
    return dst
def deblocked(plane, width, height, strength):
    a = min(strength // 4, 127)
    def ramp(x):
        if a < 1: return 0
        if -a < x < a: return x
        if a <= x < 2 * a: return 2 * a - x
        if -2 * a < x <= -a: return -2 * a - x
        return 0
    back = one_pass(one_pass(plane, width, height, ramp), height, width, ramp)
    out = [row[:] for row in plane]
    for col in range((width // 8 - 1) * 8):
        for e in range(8, height - 7, 8):
            for k in range(8): out[e - 4 + k][col] = back[e - 4 + k][col]
    return out
def worked_out(name, factor, reduction):
    path = d + '/' + name + '.jpg'
    im = Image.open(path); w0, h0 = im.size
    grey = im.mode == 'L'
    im.draft('L' if grey else 'YCbCr', (w0 // reduction, h0 // reduction))
    w, h = im.size
    px = list(im.getdata())
    planes = [px] if grey else [[p[c] for p in px] for c in range(3)]
    W, H = (w + 31) & ~7, (h + 31) & ~7
    q = qsums(path)
    luma = q[0] * factor // 16384 if 0 in q else 0
    chroma = (luma + q[1]) * factor // 16384 if 1 in q else luma
    done = []
    for c, samples in enumerate(planes):
        P = [[0] * W for _ in range(H)]
        for y in range(h):
            row = samples[y * w:(y + 1) * w]
            P[y + 8] = [row[0]] * 8 + row + [row[-1]] * (W - 8 - w)
        for y in range(8): P[y] = P[8][:]
        for y in range(h + 8, H): P[y] = P[h + 7][:]
        done.append(deblocked(P, W, H, luma if c == 0 else chroma))
    out = bytearray(('%d %d\n' % (w, h)).encode())
    lim = lambda v: min(255, max(0, v))
    for y in range(h):
        for x in range(w):
            Y = done[0][y + 8][x + 8]
            if grey:
                out += bytes((Y, Y, Y)); continue
            cb = done[1][y + 8][x + 8] - 128; cr = done[2][y + 8][x + 8] - 128
            out += bytes((lim(Y + ((cr * 91881) >> 16)), lim(Y - ((cb * 22554 + cr * 46802) >> 16)), lim(Y + ((cb * 116130) >> 16))))
    open('%s/%s-%d-%d.raw' % (d, name, factor, reduction), 'wb').write(out)
for name, factor, reduction in [('c420', 256, 1), ('c420', 1000, 1), ('c444', 65535, 1), ('grey', 700, 1), ('grey', 1, 1), ('big', 2000, 2), ('big', 400, 4)]:
    worked_out(name, factor, reduction)
)PY";

} // namespace

TEST(JpegDeblock, DeblockedDecodesEqualThePictureWorkedOutApart) {
    std::string problem;
    std::string dir = qeltest::pilScratch(problem);
    ASSERT_FALSE(dir.empty()) << problem;
    ASSERT_TRUE(qeltest::runPil(dir, kWorkedOut, problem)) << problem;
    struct Case {
        const char* name;
        uint32_t factor;
        int reduction;
    } cases[] = {{"c420", 256, 1}, {"c420", 1000, 1}, {"c444", 65535, 1}, {"grey", 700, 1},
                 {"grey", 1, 1},   {"big", 2000, 2},   {"big", 400, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " factor " + std::to_string(c.factor) + " reduction " +
                     std::to_string(c.reduction));
        Bytes jpeg = qeltest::readFile(dir + "/" + c.name + ".jpg");
        Bytes want = qeltest::readFile(dir + "/" + c.name + "-" + std::to_string(c.factor) + "-" +
                                       std::to_string(c.reduction) + ".raw");
        auto newline = std::find(want.begin(), want.end(), uint8_t('\n'));
        ASSERT_NE(newline, want.end());
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(std::string(want.begin(), newline).c_str(), "%d %d", &w, &h), 2);
        const Bytes rgb(newline + 1, want.end());
        JPEGDecoder d;
        ImagePixels out;
        ASSERT_TRUE(d.open(jpeg.data(), jpeg.size()) && d.decode(out, c.reduction, c.factor));
        ASSERT_EQ(out.width, w);
        ASSERT_EQ(out.height, h);
        ASSERT_EQ(rgb.size(), size_t(w) * size_t(h) * 3);
        int differing = 0;
        for (size_t i = 0; i < out.argb.size(); ++i)
            for (int k = 0; k < 3; ++k)
                differing += int(out.argb[i] >> (16 - 8 * k) & 0xFF) != rgb[3 * i + size_t(k)];
        EXPECT_EQ(differing, 0);
    }
    std::filesystem::remove_all(dir);
}
