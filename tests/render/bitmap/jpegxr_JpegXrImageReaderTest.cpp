// JPEG XR files made by JxrEncApp decode to the pixels of their source
// picture (lossless) or of JxrDecApp's decode (lossy), premultiplied; the
// header answers size, format and alpha; damaged, truncated and oversized
// files fail with a message; the files decode inside the JPEG bitmap tags.
#include <gtest/gtest.h>

#include "tests/support/JxrWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "render/bitmap/BitmapCharacter.h"
#include "render/bitmap/JpegBitmap.h"
#include "render/bitmap/JpegXrImageReader.h"
#include "tests/render/bitmap/JxrReference.h"

using namespace coreplayer;

namespace {

using Bytes = std::vector<uint8_t>;

const std::string& casesDir() {
    static std::string problem;
    static const std::string dir = qeltest::makeJxrCases(problem);
    if (dir.empty()) ADD_FAILURE() << problem;
    return dir;
}

Bytes caseFile(const std::string& name, const char* ext) { return qeltest::readFile(casesDir() + "/" + name + ext); }

using qeltest::le32;
using qeltest::tagValueAt;
using qeltest::withWindow;

// Largest channel difference between the decoded words and the reference.
int maxDifference(const std::vector<uint32_t>& words, const Bytes& rgba) {
    int worst = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t want = qeltest::premultipliedWord(&rgba[4 * i]);
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(int(words[i] >> shift & 255) - int(want >> shift & 255)));
    }
    return worst;
}

// Y, Cb, Cr to red, green, blue by the formats' integer transform (chroma
// about 128; green floors half of 128 - Cb, red ceils half of Cr - 128),
// clamped.
uint32_t yccToRgb(int y, int cb, int cr) {
    const int u = 128 - cb, v = cr - 128;
    const int g = y - int(std::floor(u / 2.0)), r = g + u - int(std::ceil(v / 2.0)), b = r + v;
    auto c = [](int z) { return uint32_t(std::clamp(z, 0, 255)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// Decodes (after the header) and checks every pixel against want.
void expectDecodedPixels(JpegXrImageReader& reader, int width, int height, const std::function<uint32_t(int, int)>& want) {
    ImagePixels out;
    ASSERT_TRUE(reader.decode(out)) << reader.error();
    ASSERT_EQ(out.argb.size(), size_t(width) * size_t(height));
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t got = out.argb[size_t(y) * size_t(width) + size_t(x)], w = want(x, y);
            if (got != w && wrong++ < 3) ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " want " << w;
        }
    EXPECT_EQ(wrong, 0);
}

// The file reads as an opaque image of that format and size whose every
// pixel is want(x, y).
void expectOpaquePixels(const Bytes& file, uint8_t format, int width, int height,
                        const std::function<uint32_t(int, int)>& want) {
    ASSERT_FALSE(file.empty());
    JpegXrImageReader reader(file.data(), file.size());
    ASSERT_TRUE(reader.readHeader()) << reader.error();
    EXPECT_EQ(reader.pixelFormat(), format);
    EXPECT_FALSE(reader.hasAlpha());
    expectDecodedPixels(reader, width, height, want);
}

} // namespace

TEST(JpegXrImageReader, FilesDecodeToTheirReferencePixels) {
    ASSERT_FALSE(casesDir().empty());
    for (const qeltest::JxrCase& c : qeltest::jxrCases()) {
        SCOPED_TRACE(c.name);
        Bytes file = caseFile(c.name, ".jxr"), rgba = caseFile(c.name, ".rgba");
        ASSERT_EQ(rgba.size(), size_t(c.width) * size_t(c.height) * 4);
        JpegXrImageReader reader(file.data(), file.size());
        bool plane = false;
        ASSERT_TRUE(reader.readHeader(&plane)) << reader.error();
        EXPECT_EQ(reader.width(), c.width);
        EXPECT_EQ(reader.height(), c.height);
        EXPECT_EQ(reader.hasAlpha(), c.alpha);
        EXPECT_EQ(plane, c.name.find("planar") != std::string::npos);
        ImagePixels out;
        ASSERT_TRUE(reader.decode(out)) << reader.error();
        ASSERT_EQ(out.width, c.width);
        ASSERT_EQ(out.height, c.height);
        ASSERT_EQ(out.argb.size(), size_t(c.width) * size_t(c.height));
        // Lossless files give their source exactly; lossy ones what the
        // codec's own tool decodes, up to the rounding of premultiplying.
        EXPECT_LE(maxDifference(out.argb, rgba), c.lossy ? 1 : 0);
    }
}

TEST(JpegXrImageReader, FormatsAndAlphaFromTheHeader) {
    ASSERT_FALSE(casesDir().empty());
    struct Case {
        const char* name;
        uint8_t format;
    } cases[] = {{"bgr24", 0x0C}, {"rgb24", 0x0D}, {"gray8", 0x08},
                 {"gray16", 0x0B}, {"rgb48", 0x15}, {"bgra_planar", 0x0F}, {"bgra_interleaved", 0x0F},
                 {"ycc420", 0x44}, {"ycc422", 0x45}, {"ycc444", 0x48}};
    for (const Case& c : cases) {
        Bytes file = caseFile(c.name, ".jxr");
        JpegXrImageReader reader(file.data(), file.size());
        ASSERT_TRUE(reader.readHeader()) << c.name << ": " << reader.error();
        EXPECT_EQ(reader.pixelFormat(), c.format) << c.name;
    }
}

TEST(JpegXrImageReader, DamagedTruncatedAndOversizedFilesFail) {
    ASSERT_FALSE(casesDir().empty());
    const Bytes good = caseFile("bgra_planar", ".jxr"), opaque = caseFile("bgr24", ".jxr");
    struct Case {
        const char* name;
        Bytes data;
        uint32_t maxSide;
        const char* error; // part of the message
    };
    std::vector<Case> cases = {
        {"not a container", {0x49, 0x49, 0xBC, 0x01, 0, 0, 0, 0, 0, 0}, 8192, "container"},
        {"other data", {'G', 'I', 'F', '8', '9', 'a'}, 8192, "not a JPEG XR"},
        {"empty", {}, 8192, "not a JPEG XR"},
        // The image data ends the file: one byte less and its range runs past it.
        {"one byte short", Bytes(opaque.begin(), opaque.end() - 1), 8192, "past the end"},
        {"half", Bytes(good.begin(), good.begin() + long(good.size() / 2)), 8192, ""},
        {"larger than allowed", good, 36, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegXrImageReader reader(c.data.data(), c.data.size());
        reader.setMaxSide(c.maxSide);
        EXPECT_FALSE(reader.readHeader());
        EXPECT_FALSE(reader.error().empty());
        EXPECT_NE(reader.error().find(c.error), std::string::npos) << reader.error();
        ImagePixels out;
        EXPECT_FALSE(reader.decode(out));
        EXPECT_TRUE(out.argb.empty());
    }
    // A metadata entry of a type the codec's container parser asserts on
    // (found by fuzzing: the whole process aborted in readHeader).
    {
        Bytes file = qeltest::writeJxr(23, 19, qeltest::JxrPixels::Bgra32Interleaved, 20,
                                       [](int x, int y, int c) { return (x * 3 + c) * 13 + y * 29; });
        ASSERT_FALSE(file.empty());
        file[0x5151 % file.size()] = 0x51;
        file[0x0020 % file.size()] = 0x00;
        file[0x0004 % file.size()] = 0x31;
        JpegXrImageReader reader(file.data(), file.size());
        if (reader.readHeader()) {
            ImagePixels out;
            if (reader.decode(out)) EXPECT_EQ(out.argb.size(), size_t(reader.width()) * size_t(reader.height()));
            else EXPECT_FALSE(reader.error().empty());
        } else {
            EXPECT_FALSE(reader.error().empty());
        }
    }
    // Damage inside the coded image: decoding either fails with a message or
    // gives an image of the header's size; never more.
    for (size_t at = good.size() / 3; at < good.size(); at += 97) {
        Bytes bad = good;
        bad[at] ^= 0x5A;
        JpegXrImageReader reader(bad.data(), bad.size());
        if (!reader.readHeader()) continue;
        ImagePixels out;
        if (reader.decode(out)) EXPECT_EQ(out.argb.size(), size_t(reader.width()) * size_t(reader.height()));
        else EXPECT_FALSE(reader.error().empty());
    }
}

TEST(JpegXrImageReader, FilesInsideTheJpegBitmapTags) {
    ASSERT_FALSE(casesDir().empty());
    for (const char* name : {"bgr24", "bgra_planar", "bgra_interleaved"}) {
        const Bytes file = caseFile(name, ".jxr"), rgba = caseFile(name, ".rgba");
        // DefineBitsJPEG3 and 4 carry an alpha offset (and deblocking) first;
        // their alpha data belongs to JPEG data and is not applied.
        auto withOffset = [&](bool deblock) {
            uint32_t n = uint32_t(file.size());
            Bytes b = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
            if (deblock) b.insert(b.end(), {0, 1});
            b.insert(b.end(), file.begin(), file.end());
            b.insert(b.end(), {0x78, 0x9C, 1, 2, 3});
            return b;
        };
        struct Tag {
            int code;
            Bytes body;
        } tags[] = {{JpegBitmap::kDefineBitsJpeg2, file},
                    {JpegBitmap::kDefineBitsJpeg3, withOffset(false)},
                    {JpegBitmap::kDefineBitsJpeg4, withOffset(true)}};
        for (const Tag& t : tags) {
            SCOPED_TRACE(std::string(name) + " in tag " + std::to_string(t.code));
            std::string error;
            auto bitmap = decodeBitmapCharacter(t.code, t.body.data(), t.body.size(), nullptr, 0, error);
            ASSERT_NE(bitmap, nullptr) << error;
            std::vector<uint32_t> words;
            int32_t w = 0, h = 0;
            ASSERT_TRUE(bitmapWords(*bitmap, words, w, h));
            EXPECT_EQ(w, 37);
            EXPECT_EQ(h, 21);
            EXPECT_EQ(bitmap->hasAlpha(), std::string(name) != "bgr24");
            EXPECT_EQ(maxDifference(words, rgba), 0);
        }
    }
    // A damaged file inside a tag fails with the reader's message.
    const Bytes bad = {0x49, 0x49, 0xBC, 0x01, 0, 0, 0, 0, 0, 0};
    std::string error;
    EXPECT_EQ(decodeBitmapCharacter(JpegBitmap::kDefineBitsJpeg2, bad.data(), bad.size(), nullptr, 0, error), nullptr);
    EXPECT_NE(error.find("JPEG XR"), std::string::npos) << error;
}

// Pixel formats by their definitions, written through the codec's encoder
// (the command-line encoder cannot read such sources) losslessly: one-bit
// black and white (1 white, 0 black, rows padded to bytes), three 10-bit
// fields of a word (red in the high ones, the top 8 bits of each kept),
// n-channel data (the first three channels red, green, blue; one alone is
// grey) and Y, Cb, Cr 4:4:4 (to red, green, blue by the format's integer
// transform, clamped).
TEST(JpegXrImageReader, OneBitTenBitNChannelAndYccFormatsDecodeByTheirDefinitions) {
    auto cmykToRgb = [](int c, int m, int y, int k) {
        auto ink = [k](int v) { return uint32_t(std::max(0, 255 - v - k)); };
        return 0xFF000000u | ink(c) << 16 | ink(m) << 8 | ink(y);
    };
    struct Case {
        const char* name;
        const PKPixelFormatGUID* format;
        COLORFORMAT cf;
        int width, height, bytesPerPixel; // 0: one bit
        std::function<uint8_t(int x, int y, int byte)> source;
        std::function<uint32_t(int x, int y)> want;
    };
    auto bit = [](int x, int y) { return (x * 7 + y * 3 + x * y) % 5 < 2; };
    auto s = [](int x, int y, int c) { return uint8_t((x * 37 + y * 11 + c * 71) & 255); };
    auto ten = [](int x, int y, int field) { return uint32_t((x * 97 + y * 211 + field * 333) % 1024); };
    const std::vector<Case> cases = {
        {"black and white", &GUID_PKPixelFormatBlackWhite, Y_ONLY, 21, 10, 0,
         [&](int x, int y, int) { return uint8_t(bit(x, y)); },
         [&](int x, int y) { return bit(x, y) ? 0xFFFFFFFFu : 0xFF000000u; }},
        {"RGB 10:10:10", &GUID_PKPixelFormat32bppRGB101010, YUV_444, 19, 7, 4,
         [&](int x, int y, int byte) {
             const uint32_t w = ten(x, y, 0) << 20 | ten(x, y, 1) << 10 | ten(x, y, 2);
             return uint8_t(w >> (8 * byte));
         },
         [&](int x, int y) {
             return 0xFF000000u | (ten(x, y, 0) >> 2) << 16 | (ten(x, y, 1) >> 2) << 8 | ten(x, y, 2) >> 2;
         }},
        {"three channels", &GUID_PKPixelFormat24bpp3Channels, NCOMPONENT, 17, 9, 3, s,
         [&](int x, int y) { return 0xFF000000u | uint32_t(s(x, y, 0)) << 16 | uint32_t(s(x, y, 1)) << 8 | s(x, y, 2); }},
        {"five channels", &GUID_PKPixelFormat40bpp5Channels, NCOMPONENT, 17, 9, 5, s,
         [&](int x, int y) { return 0xFF000000u | uint32_t(s(x, y, 0)) << 16 | uint32_t(s(x, y, 1)) << 8 | s(x, y, 2); }},
        {"YCC 4:4:4", &GUID_PKPixelFormat24bppYCC444, YUV_444, 18, 11, 3, s,
         [&](int x, int y) { return yccToRgb(s(x, y, 0), s(x, y, 1), s(x, y, 2)); }},
        // Cyan, magenta, yellow, black: each colour 255 less its ink and the
        // black, at least 0 (16-bit samples by their high bytes).
        {"CMYK", &GUID_PKPixelFormat32bppCMYK, CMYK, 19, 13, 4, s,
         [&](int x, int y) { return cmykToRgb(s(x, y, 0), s(x, y, 1), s(x, y, 2), s(x, y, 3)); }},
        {"CMYK 16-bit", &GUID_PKPixelFormat64bppCMYK, CMYK, 19, 13, 8, s,
         [&](int x, int y) { return cmykToRgb(s(x, y, 1), s(x, y, 3), s(x, y, 5), s(x, y, 7)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t stride = c.bytesPerPixel ? size_t(c.width) * size_t(c.bytesPerPixel) : (size_t(c.width) + 7) / 8;
        std::vector<uint8_t> rows(stride * size_t(c.height));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                if (!c.bytesPerPixel) {
                    if (c.source(x, y, 0)) rows[size_t(y) * stride + size_t(x) / 8] |= uint8_t(0x80 >> (x & 7));
                    continue;
                }
                for (int b = 0; b < c.bytesPerPixel; ++b)
                    rows[size_t(y) * stride + size_t(x) * size_t(c.bytesPerPixel) + size_t(b)] = c.source(x, y, b);
            }
        expectOpaquePixels(qeltest::writeJxrPixels(c.width, c.height, *c.format, c.cf, 0, 1, rows, stride),
                           c.format->Data4[7], c.width, c.height, c.want);
    }
}

// Y, Cb, Cr with subsampled chroma at sizes the command-line tool cannot
// make (odd, one pixel, taller than a macroblock), written through the
// codec's encoder in its unit layouts: 4:2:0 in units of 2 x 2 pixels (top
// row's two lumas, bottom row's, Cb, Cr), 4:2:2 in units of two pixels of a
// row (Cb, left luma, Cr, right luma). Each pixel takes the chroma of its
// unit through the format's integer transform.
TEST(JpegXrImageReader, SubsampledYccOfAnySizeDecodeByTheirDefinitions) {
    auto luma = [](int x, int y) { return (x * 29 + y * 13 + x * y * 3) & 255; };
    auto cb = [](int ux, int uy) { return (ux * 53 + uy * 17 + 40) & 255; };
    auto cr = [](int ux, int uy) { return (ux * 11 + uy * 71 + 200) & 255; };
    struct Case {
        bool quarter; // 4:2:0, else 4:2:2
        int width, height;
        bool tiles = false;
    } cases[] = {{true, 37, 21}, {true, 1, 1}, {true, 3, 33}, {true, 64, 18}, {true, 37, 21, true}, {true, 18, 33, true},
                 {false, 37, 21}, {false, 1, 1}, {false, 2, 35}, {false, 48, 16}, {false, 37, 21, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.quarter ? "4:2:0 " : "4:2:2 ") + std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.tiles ? " in tiles" : ""));
        const int units = (c.width + 1) / 2, unitRows = c.quarter ? (c.height + 1) / 2 : c.height;
        const size_t stride = size_t(units) * (c.quarter ? 6 : 4);
        Bytes rows(stride * size_t(unitRows));
        for (int uy = 0; uy < unitRows; ++uy)
            for (int ux = 0; ux < units; ++ux) {
                uint8_t* u = &rows[size_t(uy) * stride + size_t(ux) * (c.quarter ? 6 : 4)];
                if (c.quarter) {
                    for (int k = 0; k < 4; ++k) u[k] = uint8_t(luma(2 * ux + (k & 1), 2 * uy + (k >> 1)));
                    u[4] = uint8_t(cb(ux, uy)), u[5] = uint8_t(cr(ux, uy));
                } else {
                    u[0] = uint8_t(cb(ux, uy)), u[1] = uint8_t(luma(2 * ux, uy));
                    u[2] = uint8_t(cr(ux, uy)), u[3] = uint8_t(luma(2 * ux + 1, uy));
                }
            }
        const Bytes file = qeltest::writeJxrPixels(c.width, c.height,
                                                   c.quarter ? GUID_PKPixelFormat12bppYCC420 : GUID_PKPixelFormat16bppYCC422,
                                                   c.quarter ? YUV_420 : YUV_422, 0, 1, rows, stride, c.tiles);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ((file[le32(file, tagValueAt(file, 0xBCC0)) + 9] & 0x80) != 0, c.tiles) << "the tiling flag";
        expectOpaquePixels(file,
                           c.quarter ? 0x44 : 0x45, c.width, c.height, [&](int x, int y) {
                               const int ux = x / 2, uy = c.quarter ? y / 2 : y;
                               return yccToRgb(luma(x, y), cb(ux, uy), cr(ux, uy));
                           });
    }
}

// The codec's table has no indexed, CMYK-direct, YCC-with-alpha or deeper
// subsampled formats, so nothing can write or decode them; a file naming
// one (its pixel format patched by hand) is refused with the format's
// number, as are the subsampled files (windowed, tiled ones too) cut short
// or with flipped bytes decoded to an image of the header's size or
// refused, never more.
TEST(JpegXrImageReader, FormatsTheCodecLacksAreRefusedAndDamagedSubsampledFilesStayBounded) {
    ASSERT_FALSE(casesDir().empty());
    const Bytes good = caseFile("ycc422", ".jxr");
    // The pixel format tag (0xBC01) holds the GUID's 16 bytes at an offset.
    auto formatAt = [](const Bytes& f) -> size_t {
        auto u16 = [&](size_t at) { return size_t(f[at] | f[at + 1] << 8); };
        auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
        const size_t ifd = u32(4);
        for (size_t i = 0, n = u16(ifd); i < n; ++i)
            if (u16(ifd + 2 + 12 * i) == 0xBC01) return u32(ifd + 2 + 12 * i + 8);
        return 0;
    };
    const size_t at = formatAt(good);
    ASSERT_GT(at, 0u);
    ASSERT_EQ(good[at + 15], 0x45);
    for (uint8_t format : {0x01, 0x02, 0x03, 0x04, 0x46, 0x47, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51,
                           0x52, 0x53, 0x54, 0x55, 0x56, 0x43}) {
        Bytes f = good;
        f[at + 15] = format;
        JpegXrImageReader reader(f.data(), f.size());
        EXPECT_FALSE(reader.readHeader()) << int(format);
        EXPECT_NE(reader.error().find("pixel format " + std::to_string(format) + " is not known"), std::string::npos)
            << int(format) << ": " << reader.error();
        ImagePixels out;
        EXPECT_FALSE(reader.decode(out));
        EXPECT_TRUE(out.argb.empty());
    }
    // And a windowed, tiled, odd-sized 4:2:0 file (decoded through a copy
    // whose header is rewritten) with each byte of its coded header (sizes,
    // tile counts and sizes, margins) flipped.
    Bytes rows(size_t(19) * 6 * 11);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 29 + i / 114 * 7);
    const Bytes windowed =
        withWindow(qeltest::writeJxrPixels(37, 21, GUID_PKPixelFormat12bppYCC420, YUV_420, 0, 1, rows, 19 * 6, true), 3, 5, 8, 6);
    const size_t header = le32(windowed, tagValueAt(windowed, 0xBCC0));
    for (const char* name : {"ycc420", "ycc422", "ycc420_tiles", "windowed"}) {
        SCOPED_TRACE(name);
        const bool handMade = std::string(name) == "windowed";
        const Bytes file = handMade ? windowed : caseFile(name, ".jxr");
        std::vector<Bytes> damaged;
        for (size_t i = header + 8; handMade && i < header + 32; ++i)
            for (uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
                Bytes f = file;
                f[i] ^= mask;
                damaged.push_back(f);
            }
        for (size_t cut : {file.size() - 1, file.size() * 3 / 4, file.size() / 2, size_t(300)})
            damaged.emplace_back(file.begin(), file.begin() + long(cut));
        for (size_t i = 200; i < file.size(); i += file.size() / 23) {
            Bytes f = file;
            f[i] ^= 0xA5;
            f[(i * 7) % f.size()] ^= 0x3C;
            damaged.push_back(f);
        }
        for (const Bytes& bad : damaged) {
            JpegXrImageReader reader(bad.data(), bad.size());
            if (!reader.readHeader()) {
                EXPECT_FALSE(reader.error().empty());
                continue;
            }
            ImagePixels out;
            if (reader.decode(out)) EXPECT_EQ(out.argb.size(), size_t(reader.width()) * size_t(reader.height()));
            else EXPECT_FALSE(reader.error().empty());
        }
    }
}


// A 24bppBGR file as JxrDecApp decodes it, as straight RGBA bytes read back
// by PIL (empty when it fails).
Bytes jxrDecAppRgb(const Bytes& file) {
    std::string problem;
    const std::string dir = qeltest::pilScratch(problem);
    if (dir.empty()) {
        ADD_FAILURE() << problem;
        return {};
    }
    FILE* out = std::fopen((dir + "/in.jxr").c_str(), "wb");
    if (!out) return {};
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    static const char* script = R"PY(
import subprocess, sys
from PIL import Image
d = sys.argv[1]
subprocess.run(['JxrDecApp', '-i', d + '/in.jxr', '-o', d + '/out.bmp', '-c', '0'], check=True, stdout=subprocess.DEVNULL)
open(d + '/out.rgba', 'wb').write(Image.open(d + '/out.bmp').convert('RGBA').tobytes())
)PY";
    if (!qeltest::runPil(dir, script, problem)) {
        ADD_FAILURE() << problem;
        return {};
    }
    return qeltest::readFile(dir + "/out.rgba");
}

// Windowed images (margins on any side; their macroblocks cover the image
// and the margins) decode as the same macroblocks without the window show
// from (left, top) on: Y, Cb, Cr 4:2:0 and 4:2:2 of odd and even width (the
// chroma of a pixel is that of its coded position, so an odd left or top
// margin pairs the first column or row with the margin's), and 24bppBGR and
// 32bppBGRA (alpha in a plane of its own and interleaved), whose top margin
// once failed their decoding. Margins that do not fill
// whole macroblocks are refused at once. The RGB ones are also checked
// against JxrDecApp's decoding of the same files.
TEST(JpegXrImageReader, WindowedImagesShowTheirMacroblocksFromTheMargins) {
    struct Kind {
        const char* name;
        const PKPixelFormatGUID* format;
        COLORFORMAT internal;
        int unitWidth, unitHeight, unitBytes;
        int alphaMode = 0;
    } kinds[] = {{"4:2:0", &GUID_PKPixelFormat12bppYCC420, YUV_420, 2, 2, 6},
                 {"4:2:2", &GUID_PKPixelFormat16bppYCC422, YUV_422, 2, 1, 4},
                 {"24bppBGR", &GUID_PKPixelFormat24bppBGR, YUV_444, 1, 1, 3},
                 {"32bppBGRA, alpha in a plane", &GUID_PKPixelFormat32bppBGRA, YUV_444, 1, 1, 4, 2},
                 {"32bppBGRA, alpha interleaved", &GUID_PKPixelFormat32bppBGRA, YUV_444, 1, 1, 4, 3}};
    const int height = 21;
    for (const Kind& k : kinds)
        for (const int width : {37, 38})
            for (const bool tiles : {false, true}) {
            const size_t stride = size_t((width + k.unitWidth - 1) / k.unitWidth) * size_t(k.unitBytes);
            Bytes rows(stride * size_t((height + k.unitHeight - 1) / k.unitHeight));
            for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 29 + i / 114 * 7);
            const Bytes plain = qeltest::writeJxrPixels(width, height, *k.format, k.internal, k.alphaMode, 1, rows, stride, tiles);
            ASSERT_FALSE(plain.empty());
            JpegXrImageReader a(plain.data(), plain.size());
            ASSERT_TRUE(a.readHeader()) << a.error();
            ImagePixels whole;
            ASSERT_TRUE(a.decode(whole)) << a.error();
            // Coded 48 x 32: the image and its margins.
            const uint32_t across = uint32_t(48 - width), down = uint32_t(32 - height);
            struct Window {
                uint32_t top, left;
            } windows[] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}, {3, 5}, {0, across}, {down, 0}};
            for (const Window& w : windows) {
                SCOPED_TRACE(std::string(k.name) + " " + std::to_string(width) + "x21" + (tiles ? " in tiles" : "") +
                             ", margins top " + std::to_string(w.top) + " left " + std::to_string(w.left));
                const Bytes f = withWindow(plain, w.top, w.left, down - w.top, across - w.left);
                JpegXrImageReader b(f.data(), f.size());
                ASSERT_TRUE(b.readHeader()) << b.error();
                ImagePixels got;
                ASSERT_TRUE(b.decode(got)) << b.error();
                ASSERT_EQ(got.width, width);
                ASSERT_EQ(got.height, height);
                int wrong = 0;
                for (int y = 0; y + int(w.top) < height; ++y)
                    for (int x = 0; x + int(w.left) < width; ++x) {
                        const uint32_t g = got.argb[size_t(y) * size_t(width) + size_t(x)];
                        const uint32_t want = whole.argb[size_t(y + int(w.top)) * size_t(width) + size_t(x + int(w.left))];
                        if (g != want && wrong++ < 3) ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << g << " want " << want;
                    }
                EXPECT_EQ(wrong, 0);
                // The reference tools' decoder reads the RGB ones alike.
                if (k.internal == YUV_444 && k.alphaMode == 0) {
                    const Bytes peer = jxrDecAppRgb(f);
                    ASSERT_EQ(peer.size(), size_t(width) * size_t(height) * 4);
                    for (size_t i = 0; i < got.argb.size(); ++i)
                        if (qeltest::premultipliedWord(&peer[4 * i]) != got.argb[i] && wrong++ < 3)
                            ADD_FAILURE() << "pixel " << i << ": " << std::hex << got.argb[i] << " the tools' "
                                          << qeltest::premultipliedWord(&peer[4 * i]);
                }
            }
            // One column or one row short of whole macroblocks.
            for (const Window& w : {Window{0, across - 1}, Window{down - 1, 0}}) {
                const Bytes f = withWindow(plain, w.top, w.left, w.top ? 0 : down, w.top ? across : 0);
                JpegXrImageReader c(f.data(), f.size());
                EXPECT_FALSE(c.readHeader()) << k.name << " margins top " << w.top << " left " << w.left;
                EXPECT_FALSE(c.error().empty());
            }
        }
}

// Floating-point and fixed-point colour (32-bit floats, halves, 16-bit
// samples of 13 fraction bits, 32-bit ones of 24, shared-exponent RGBE) is
// linear light: each colour sample x becomes round(255 e(x)), e the sRGB
// curve (1.055 x^(1/2.4) - 0.055 above 0.003130805, else 12.92 x), clamped
// to 0..255, grey alike; alpha (interleaved) is scaled linearly and the
// colour premultiplied by it. Premultiplied 8-bit BGRA
// keeps its colour, but never above its alpha.
TEST(JpegXrImageReader, FloatingAndFixedPointColourIsSrgbEncoded) {
    auto srgb = [](double x) -> uint32_t {
        const double e = x > 0.003130805 ? 1.055 * std::pow(x, 1 / 2.4) - 0.055 : 12.92 * x;
        return uint32_t(std::lround(std::clamp(e * 255, 0.0, 255.0)));
    };
    // Values exact in every coding: sixteenths from -2/16 to 19/16.
    auto value = [](int x, int y, int c) { return ((x * 3 + y * 5 + c * 7) % 22 - 2) / 16.0; };
    auto opaque = [&](int x, int y) {
        return 0xFF000000u | srgb(value(x, y, 0)) << 16 | srgb(value(x, y, 1)) << 8 | srgb(value(x, y, 2));
    };
    auto grey = [&](int x, int y) { return 0xFF000000u | srgb(value(x, y, 0)) * 0x010101u; };
    // The fourth sample as alpha, the colour premultiplied by it.
    auto withAlpha = [&](int x, int y) {
        const uint32_t a = uint32_t(std::lround(std::clamp(value(x, y, 3), 0.0, 1.0) * 255));
        auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
        return a << 24 | mul(srgb(value(x, y, 0))) << 16 | mul(srgb(value(x, y, 1))) << 8 | mul(srgb(value(x, y, 2)));
    };
    auto half = [](double v) { // exact for these values
        if (v == 0) return uint16_t(0);
        int e = 0;
        const double m = std::frexp(std::fabs(v), &e); // v = m 2^e, m in [0.5, 1)
        return uint16_t((v < 0 ? 0x8000 : 0) | (e - 1 + 15) << 10 | int(std::lround((m * 2 - 1) * 1024)));
    };
    using Put = std::function<void(uint8_t*, int x, int y)>;
    auto floats = [&](int n) {
        return Put([&, n](uint8_t* p, int x, int y) {
            for (int c = 0; c < n; ++c) {
                const float f = float(value(x, y, c));
                std::memcpy(p + 4 * c, &f, 4);
            }
        });
    };
    auto halves = [&](int n) {
        return Put([&, n](uint8_t* p, int x, int y) {
            for (int c = 0; c < n; ++c) {
                const uint16_t h = half(value(x, y, c));
                std::memcpy(p + 2 * c, &h, 2);
            }
        });
    };
    auto fixed16 = [&](int n) {
        return Put([&, n](uint8_t* p, int x, int y) {
            for (int c = 0; c < n; ++c) {
                const int16_t s = int16_t(std::lround(value(x, y, c) * 8192));
                std::memcpy(p + 2 * c, &s, 2);
            }
        });
    };
    auto fixed32 = [&](int n) {
        return Put([&, n](uint8_t* p, int x, int y) {
            for (int c = 0; c < n; ++c) {
                const int32_t s = int32_t(std::lround(value(x, y, c) * 16777216));
                std::memcpy(p + 4 * c, &s, 4);
            }
        });
    };
    // RGBE: mantissas m and an exponent E of m 2^(E - 136).
    auto rgbeM = [](int x, int y, int c) { return (x * 41 + y * 23 + c * 67) % 256; };
    auto rgbeE = [](int x, int y) { return std::array<int, 4>{0, 128, 136, 137}[size_t((x + y) % 4)]; };
    // Premultiplied BGRA with colour above alpha now and then.
    auto pb = [](int x, int y, int c) { return (x * 53 + y * 29 + c * 91) % 256; };
    struct Case {
        const char* name;
        const PKPixelFormatGUID* format;
        uint8_t last;
        COLORFORMAT cf;
        int bytesPerPixel;
        Put put;
        std::function<uint32_t(int x, int y)> want;
    };
    const std::vector<Case> cases = {
        {"128bppRGBFloat", &GUID_PKPixelFormat128bppRGBFloat, 0x1B, YUV_444, 16, floats(3), opaque},
        {"48bppRGBHalf", &GUID_PKPixelFormat48bppRGBHalf, 0x3B, YUV_444, 6, halves(3), opaque},
        {"64bppRGBHalf", &GUID_PKPixelFormat64bppRGBHalf, 0x42, YUV_444, 8, halves(3), opaque},
        {"48bppRGBFixedPoint", &GUID_PKPixelFormat48bppRGBFixedPoint, 0x12, YUV_444, 6, fixed16(3), opaque},
        {"96bppRGBFixedPoint", &GUID_PKPixelFormat96bppRGBFixedPoint, 0x18, YUV_444, 12, fixed32(3), opaque},
        {"32bppGrayFloat", &GUID_PKPixelFormat32bppGrayFloat, 0x11, Y_ONLY, 4, floats(1), grey},
        {"16bppGrayHalf", &GUID_PKPixelFormat16bppGrayHalf, 0x3E, Y_ONLY, 2, halves(1), grey},
        {"16bppGrayFixedPoint", &GUID_PKPixelFormat16bppGrayFixedPoint, 0x13, Y_ONLY, 2, fixed16(1), grey},
        {"128bppRGBAFloat", &GUID_PKPixelFormat128bppRGBAFloat, 0x19, YUV_444, 16, floats(4), withAlpha},
        {"64bppRGBAHalf", &GUID_PKPixelFormat64bppRGBAHalf, 0x3A, YUV_444, 8, halves(4), withAlpha},
        {"64bppRGBAFixedPoint", &GUID_PKPixelFormat64bppRGBAFixedPoint, 0x1D, YUV_444, 8, fixed16(4), withAlpha},
        {"32bppRGBE", &GUID_PKPixelFormat32bppRGBE, 0x3D, YUV_444, 4,
         [&](uint8_t* p, int x, int y) {
             for (int c = 0; c < 3; ++c) p[c] = uint8_t(rgbeM(x, y, c));
             p[3] = uint8_t(rgbeE(x, y));
         },
         [&](int x, int y) {
             uint32_t w = 0xFF000000u;
             for (int c = 0; c < 3; ++c) w |= srgb(std::ldexp(rgbeM(x, y, c), rgbeE(x, y) - 136)) << (16 - 8 * c);
             return w;
         }},
        {"32bppPBGRA", &GUID_PKPixelFormat32bppPBGRA, 0x10, YUV_444, 4,
         [&](uint8_t* p, int x, int y) {
             for (int c = 0; c < 4; ++c) p[c] = uint8_t(pb(x, y, c));
         },
         [&](int x, int y) {
             const uint32_t a = uint32_t(pb(x, y, 3));
             auto at = [&](int c) { return std::min(uint32_t(pb(x, y, c)), a); };
             return a << 24 | at(2) << 16 | at(1) << 8 | at(0);
         }},
    };
    const int width = 19, height = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t stride = size_t(width) * size_t(c.bytesPerPixel);
        Bytes rows(stride * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) c.put(&rows[size_t(y) * stride + size_t(x) * size_t(c.bytesPerPixel)], x, y);
        const Bytes file = qeltest::writeJxrPixels(width, height, *c.format, c.cf, c.last == 0x10 || c.last == 0x19 || c.last == 0x3A || c.last == 0x1D ? 3 : 0, 1, rows, stride);
        ASSERT_FALSE(file.empty());
        JpegXrImageReader reader(file.data(), file.size());
        ASSERT_TRUE(reader.readHeader()) << reader.error();
        EXPECT_EQ(reader.pixelFormat(), c.last);
        expectDecodedPixels(reader, width, height, c.want);
    }
}
