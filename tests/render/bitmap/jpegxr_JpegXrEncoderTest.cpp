// JPEG XR files the encoder writes, decoded by the codec's own tool
// (JxrDecApp, read back by PIL): lossless files give the rectangle's straight
// colour exactly, with and without alpha; lossy ones in each colour format
// decode as this runtime's reader decodes them and shrink as the
// quantization rises; empty or outside rectangles are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "render/bitmap/ImagePixels.h"
#include "render/bitmap/JpegXrEncoder.h"
#include "render/bitmap/JpegXrImageReader.h"
#include "render/raster/ColorTransform.h"
#include "tests/render/bitmap/JxrReference.h"

using namespace coreplayer;

namespace {

using Bytes = std::vector<uint8_t>;

// A 37 x 21 picture: premultiplied words, alpha varying when transparent.
struct Picture {
    std::vector<uint32_t> words;
    // This view points into words, so words must not be resized, and a Picture is passed by
    // reference or pointer: a copied one would keep a surface on the first one's buffer.
    SurfacePixels surface;
    bool transparent;
    // Neither 37 nor 21 is a multiple of 16, the side of a JPEG XR macroblock, so the last column
    // and row of macroblocks are only partly filled by the picture.
    explicit Picture(bool alpha, int32_t w = 37, int32_t h = 21) : words(size_t(w) * size_t(h)), transparent(alpha) {
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                // The first three columns stay opaque; elsewhere alpha wraps through the byte
                // range and reaches 0, as at x = 12, y = 20, where 156 + 100 = 256.
                uint32_t a = alpha ? (x < 3 ? 255 : uint32_t(x * 13 + y * 5) % 256) : 255;
                uint32_t straight = a << 24 | uint32_t(x * 7 % 256) << 16 | uint32_t((y * 11 + x) % 256) << 8 |
                                    uint32_t(x * y % 256);
                words[size_t(y) * size_t(w) + size_t(x)] = premultiplyARGB(straight | 0xff000000u, a);
            }
        // The last member is the row stride in bytes: four per word, with no padding between rows.
        surface = SurfacePixels{words.data(), w, h, w * 4};
    }
    // The straight colour the file should hold at (x, y), as R, G, B, A.
    void expected(int32_t x, int32_t y, uint8_t* rgba) const {
        uint32_t c = surface.at(x, y);
        // The answer is worked back from the stored premultiplied word, not from the formula in
        // the constructor, because premultiplying to eight bits rounds, and at low alpha the first
        // straight colour can't be recovered exactly.
        if (transparent)
            c = unpremultiplyARGB(c);
        rgba[0] = uint8_t(c >> 16), rgba[1] = uint8_t(c >> 8), rgba[2] = uint8_t(c);
        rgba[3] = transparent ? uint8_t(c >> 24) : 255;
    }
};

// Each name.jxr becomes name.tif, then name.rgba: tightly packed rows of R, G, B, A bytes, the
// order expected() fills. With check=True a file the tool fails on raises an exception and ends
// the script.
const char* kDecode = R"PY(
import glob, os, subprocess, sys
from PIL import Image
d = sys.argv[1]
for f in sorted(glob.glob(d + '/*.jxr')):
    base = f[:-4]
    subprocess.run(['JxrDecApp', '-i', f, '-o', base + '.tif'], check=True, stdout=subprocess.DEVNULL)
    im = Image.open(base + '.tif').convert('RGBA')
    open(base + '.rgba', 'wb').write(im.tobytes())
    open(base + '.size', 'w').write('%d %d' % im.size)
)PY";

// Writes each file, decodes them all with the codec's tool; the folder, or
// empty with the reason in problem.
std::string decodeWithTool(const std::vector<std::pair<std::string, Bytes>>& files, std::string& problem) {
    if (std::system("command -v JxrDecApp >/dev/null 2>&1") != 0) {
        problem = "this test decodes with JxrDecApp: install the Debian package libjxr-tools (scripts/install-deps does)";
        return {};
    }
    std::string dir = qeltest::pilScratch(problem);
    if (dir.empty())
        return {};
    // The name is both the file stem and the key the tests use to find the decoded .rgba, so names
    // must differ within one list. Each temporary stream closes at the end of its statement, so
    // the files are complete before the script runs.
    for (const auto& [name, bytes] : files)
        std::ofstream(dir + "/" + name + ".jxr", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!qeltest::runPil(dir, kDecode, problem))
        return {};
    return dir;
}

Bytes encoded(const Picture& p, const SRECT& r, JpegXrOptions o) {
    Bytes out;
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void; after a
    // failure the caller goes on with whatever out holds.
    EXPECT_TRUE(encodeJPEGXR(p.surface, p.transparent, r, o, out));
    return out;
}

JpegXrOptions options(int32_t q, int32_t format = 3, int32_t trim = 0) {
    JpegXrOptions o;
    o.quantization = q;
    o.colorFormat = format;
    o.trimFlexBits = trim;
    return o;
}

} // namespace

TEST(JpegXrEncoder, LosslessFilesHoldTheStraightColourOfTheRectangle) {
    const Picture opaque(false), alpha(true);
    // The bounds go xmin, xmax, ymin, ymax with the upper ones exclusive, so part is 25 by 17
    // pixels, or 1700 bytes once decoded.
    const SRECT whole{0, 37, 0, 21}, part{5, 30, 2, 19};
    struct Case {
        const char* name;
        const Picture* picture;
        SRECT rect;
    } cases[] = {{"opaque", &opaque, whole}, {"alpha", &alpha, whole}, {"opaque_part", &opaque, part},
                 {"alpha_part", &alpha, part}};
    std::vector<std::pair<std::string, Bytes>> files;
    for (const Case& c : cases)
        files.emplace_back(c.name, encoded(*c.picture, c.rect, options(0)));
    std::string problem;
    const std::string dir = decodeWithTool(files, problem);
    ASSERT_FALSE(dir.empty()) << problem;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t w = c.rect.xmax - c.rect.xmin, h = c.rect.ymax - c.rect.ymin;
        Bytes rgba = qeltest::readFile(dir + "/" + c.name + ".rgba");
        // Fatal, because the loop below indexes rgba by the rectangle's size.
        ASSERT_EQ(rgba.size(), size_t(w) * size_t(h) * 4);
        int wrong = 0;
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                uint8_t want[4];
                // The file starts at its own (0, 0), so the rectangle's corner is added to find
                // the source pixel: (0, 0) of a part file is (5, 2) of the picture.
                c.picture->expected(c.rect.xmin + x, c.rect.ymin + y, want);
                // Counts differing pixels, so a bad file gives one failure instead of hundreds.
                wrong += !std::equal(want, want + 4, &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(JpegXrEncoder, LossyFilesDecodeAlikeInBothDecodersAndShrinkWithQuantization) {
    const Picture opaque(false), alpha(true);
    const SRECT whole{0, 37, 0, 21};
    std::vector<std::pair<std::string, Bytes>> files;
    for (int32_t format : {1, 2, 3})
        files.emplace_back("opaque_" + std::to_string(format), encoded(opaque, whole, options(20, format)));
    // The comparison loop picks its source picture by this exact name; any other name is compared
    // with the opaque picture.
    files.emplace_back("alpha_q30", encoded(alpha, whole, options(30)));
    files.emplace_back("trimmed", encoded(opaque, whole, options(10, 3, 8)));
    std::string problem;
    const std::string dir = decodeWithTool(files, problem);
    ASSERT_FALSE(dir.empty()) << problem;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        Bytes tool = qeltest::readFile(dir + "/" + name + ".rgba");
        ASSERT_EQ(tool.size(), size_t(37 * 21 * 4));
        JpegXrImageReader reader(bytes.data(), bytes.size());
        ASSERT_TRUE(reader.readHeader()) << reader.error();
        ImagePixels ours;
        ASSERT_TRUE(reader.decode(ours)) << reader.error();
        // With both sizes fixed at 37 x 21, index i names the same pixel in ours and, at 4 * i, in
        // tool.
        ASSERT_EQ(ours.argb.size(), size_t(37 * 21));
        int againstTool = 0;
        double sourceError = 0, samples = 0;
        for (size_t i = 0; i < ours.argb.size(); i++) {
            // The reader yields premultiplied words while the tool's bytes are straight, so the
            // tool's pixel is premultiplied before the two are compared.
            const uint32_t want = qeltest::premultipliedWord(&tool[4 * i]);
            uint8_t source[4];
            (name == "alpha_q30" ? alpha : opaque).expected(int32_t(i % 37), int32_t(i / 37), source);
            for (int k = 0; k < 4; k++) {
                // Keeps the largest difference over all pixels and channels, so a single stray
                // value is enough to fail the limit of one level.
                againstTool = std::max(againstTool, std::abs(int(ours.argb[i] >> (24 - 8 * k) & 255) -
                                                             int(want >> (24 - 8 * k) & 255)));
                // Colour under a nearly clear alpha says little.
                if (k == 3 || source[3] >= 128) {
                    sourceError += std::abs(int(tool[4 * i + size_t((k + 3) % 4)]) - int(source[(k + 3) % 4]));
                    samples++;
                }
            }
        }
        EXPECT_LE(againstTool, 1);
        // Near the source on average (subsampled chroma of this busy
        // picture strays most).
        EXPECT_LE(sourceError / samples, 8) << sourceError / samples;
    }
    // A noisy picture: more quantization, fewer bytes.
    std::vector<uint32_t> noise(200 * 100);
    uint32_t seed = 7;
    for (uint32_t& w : noise) {
        // A fixed seed and unsigned wraparound give the same noise on every run. The low bits of
        // such a generator repeat quickly, so the colour comes from bits 8 to 31: the first seed
        // is 0xcc6c5534 and the first word 0xffcc6c55.
        seed = seed * 1103515245 + 12345;
        w = 0xff000000u | (seed >> 8 & 0xffffff);
    }
    const SurfacePixels noisy{noise.data(), 200, 100, 800};
    // The largest size_t lets the first pass, quantization 0, succeed; each later file must then
    // be strictly smaller than the one before.
    size_t last = SIZE_MAX;
    for (int32_t q : {0, 10, 50, 100}) {
        Bytes out;
        ASSERT_TRUE(encodeJPEGXR(noisy, false, SRECT{0, 200, 0, 100}, options(q), out));
        EXPECT_LT(out.size(), last) << "quantization " << q;
        last = out.size();
    }
}

TEST(JpegXrEncoder, RefusesRectanglesItCannotCode) {
    const Picture opaque(false);
    Bytes out;
    // Zero width here; next, a rectangle running to x = 40 on a picture 37 wide; last, a surface
    // with no pixels.
    EXPECT_FALSE(encodeJPEGXR(opaque.surface, false, SRECT{0, 0, 0, 21}, options(20), out));
    EXPECT_FALSE(encodeJPEGXR(opaque.surface, false, SRECT{30, 40, 0, 21}, options(20), out));
    EXPECT_FALSE(encodeJPEGXR(SurfacePixels{}, false, SRECT{0, 1, 0, 1}, options(20), out));
    // The three refusals share out, so this shows that none of them left bytes in it.
    EXPECT_TRUE(out.empty());
    // One pixel in every colour format.
    for (int32_t format : {1, 2, 3}) {
        Bytes one;
        // With exclusive upper bounds this rectangle is the single pixel (4, 6).
        EXPECT_TRUE(encodeJPEGXR(opaque.surface, false, SRECT{4, 5, 6, 7}, options(20, format), one)) << format;
        EXPECT_FALSE(one.empty());
    }
}
