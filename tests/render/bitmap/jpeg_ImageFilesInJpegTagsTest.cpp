// PNG and GIF files inside the JPEG bitmap tags (DefineBitsJPEG2, 3 and 4)
// decode through their own decoders, checked against PIL's decode of the
// files PIL writes; damaged, unsupported and oversized ones fail with a
// message.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/bitmap/JpegBitmap.h"
#include "tests/render/bitmap/PilReference.h"

using namespace coreplayer;

namespace {

using Bytes = std::vector<uint8_t>;

const char* kScript = R"PY(
import sys
from PIL import Image
d = sys.argv[1]
w, h = 29, 17
rgba = Image.new('RGBA', (w, h))
rgba.putdata([((x * 9) % 256, (y * 15) % 256, (x * y) % 256, (x * 37 + y * 11) % 256) for y in range(h) for x in range(w)])
rgba.save(d + '/rgba.png')
rgb = rgba.convert('RGB')
rgb.save(d + '/rgb.png')
pal = Image.new('P', (w, h))
pal.putpalette([c for i in range(6) for c in ((i * 40) % 256, (i * 90) % 256, (i * 20 + 5) % 256)])
pal.putdata([(x // 4 + y // 3) % 6 for y in range(h) for x in range(w)])
pal.save(d + '/pal.gif', transparency=2)
for name in ('rgba.png', 'rgb.png', 'pal.gif'):
    open(d + '/' + name + '.rgba', 'wb').write(Image.open(d + '/' + name).convert('RGBA').tobytes())
)PY";

// The body after the id of DefineBitsJPEG3 (deblock < 0) or JPEG4, with
// an alpha plane that must not be applied to PNG or GIF data.
Bytes withAlpha(const Bytes& data, int deblock) {
    uint32_t n = uint32_t(data.size());
    Bytes b = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    if (deblock >= 0) {
        b.push_back(uint8_t(deblock));
        b.push_back(uint8_t(deblock >> 8));
    }
    b.insert(b.end(), data.begin(), data.end());
    Bytes plane(1000, 7);
    uLongf zn = compressBound(uLong(plane.size()));
    Bytes z(zn);
    compress(z.data(), &zn, plane.data(), uLong(plane.size()));
    b.insert(b.end(), z.begin(), z.begin() + long(zn));
    return b;
}

} // namespace

TEST(JpegBitmapFiles, PngAndGifDataDecodeAsPilDoes) {
    std::string problem;
    std::string dir = qeltest::pilScratch(problem);
    ASSERT_FALSE(dir.empty()) << problem;
    ASSERT_TRUE(qeltest::runPil(dir, kScript, problem)) << problem;
    for (const char* name : {"rgba.png", "rgb.png", "pal.gif"}) {
        Bytes file = qeltest::readFile(dir + "/" + name), rgba = qeltest::readFile(dir + "/" + name + ".rgba");
        ASSERT_EQ(rgba.size(), size_t(29 * 17 * 4)) << name;
        bool alpha = std::string(name) != "rgb.png";
        struct Tag {
            int code;
            Bytes body;
        } tags[] = {{JpegBitmap::kDefineBitsJpeg2, file},
                    {JpegBitmap::kDefineBitsJpeg3, withAlpha(file, -1)},
                    {JpegBitmap::kDefineBitsJpeg4, withAlpha(file, 256)}};
        for (const Tag& t : tags) {
            SCOPED_TRACE(std::string(name) + " in tag " + std::to_string(t.code));
            std::string error;
            auto b = JpegBitmap::decode(t.code, t.body.data(), t.body.size(), nullptr, 0, error);
            ASSERT_NE(b, nullptr) << error;
            const SamplerBitmap& s = b->pixels();
            ASSERT_EQ(s.width, 29);
            ASSERT_EQ(s.height, 17);
            EXPECT_EQ(b->hasAlpha(), alpha);
            int worst = 0;
            for (int i = 0; i < 29 * 17; ++i) {
                uint32_t p = b->pixel(i % 29, i / 29), a = rgba[size_t(4 * i + 3)];
                ASSERT_EQ(p >> 24, a) << i;
                for (int c = 0; c < 3; ++c) {
                    // PNG colours are premultiplied as the PNG decoder does; GIF alpha is 0 or 255.
                    int expected = int(rgba[size_t(4 * i + c)] * a >> 8);
                    if (a == 255) expected = rgba[size_t(4 * i + c)];
                    worst = std::max(worst, std::abs(int(p >> (16 - 8 * c) & 0xFF) - expected));
                }
            }
            EXPECT_EQ(worst, 0);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(JpegBitmapFiles, DamagedUnsupportedAndOversizedFilesFail) {
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 1, 2, 3};
    const Bytes gifNoTable = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x81, 0, 0}; // table flag, no table
    // A whole screen descriptor of 65535 x 65535 and one image block.
    const Bytes hugeGif = {'G', 'I', 'F', '8', '7', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                     0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    const Bytes jpegXr = {0x49, 0x49, 0xBC, 0x01, 0, 0, 0, 0, 0, 0};
    // A screen 0 high (found by fuzzing: it gave a bitmap of no pixels).
    const Bytes flatGif = {'G', 'I', 'F', '8', '9', 'a', 0x11, 0xFF, 0, 0, 0x21, 0x31, 0, 0x2C, 0xDB, 0xD7,
                           0x67, 0x47, 0x38, 0x39, 0x61, 0xFF, 0x11, 0, 0, 0x21, 0};
    for (const Bytes* data : {&png, &gifNoTable, &hugeGif, &jpegXr, &flatGif}) {
        std::string error;
        EXPECT_EQ(JpegBitmap::decode(JpegBitmap::kDefineBitsJpeg2, data->data(), data->size(), nullptr, 0, error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    // PNG data in DefineBits (its JPEG data comes through the movie's tables)
    // is JPEG data that fails as such.
    std::string error;
    EXPECT_EQ(JpegBitmap::decode(JpegBitmap::kDefineBits, png.data(), png.size(), nullptr, 0, error), nullptr);
    EXPECT_NE(error.find("JPEG"), std::string::npos) << error;
}

namespace {

// A grey PNG of width x 1, all samples 0x40.
Bytes greyPngRow(uint32_t width) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&png](const char* type, const Bytes& data) {
        const uint32_t n = uint32_t(data.size());
        png.insert(png.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
        png.insert(png.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    };
    chunk("IHDR", {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width), 0, 0, 0, 1, 8, 0, 0, 0, 0});
    Bytes raw(width + 1, 0x40);
    raw[0] = 0;
    uLongf zn = compressBound(uLong(raw.size()));
    Bytes z(zn);
    compress(z.data(), &zn, raw.data(), uLong(raw.size()));
    z.resize(zn);
    chunk("IDAT", z);
    chunk("IEND", {});
    return png;
}

} // namespace

// PNG data in a JPEG tag is held to the bitmap sizes the content's version
// allows: 2880 pixels a side up to version 9, under 8192 up to 12.
TEST(JpegBitmapFiles, PngSizesFollowTheContentsVersion) {
    struct Case {
        int version;
        uint32_t width;
        bool decodes;
    } cases[] = {{9, 2880, true}, {9, 2881, false}, {10, 2881, true}, {12, 8191, true}, {12, 8192, false}, {13, 8192, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.width));
        const Bytes png = greyPngRow(c.width);
        std::string error;
        auto b = JpegBitmap::decode(JpegBitmap::kDefineBitsJpeg2, png.data(), png.size(), nullptr, 0, error,
                                    size_t(256) << 20, c.version);
        ASSERT_EQ(b != nullptr, c.decodes) << error;
        if (b) {
            EXPECT_EQ(b->pixels().width, int32_t(c.width));
            EXPECT_EQ(b->pixel(int32_t(c.width) - 1, 0), 0xFF404040u);
        }
    }
}
