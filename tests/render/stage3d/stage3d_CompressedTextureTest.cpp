#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/stage3d/CompressedTextureReader.h"

namespace {

using namespace coreplayer;

// A container file put together section by section.
struct File {
    std::vector<uint8_t> bytes;
    File(uint8_t formatByte, uint8_t log2w, uint8_t log2h, uint8_t levels)
    {
        bytes = {'V', 'X', 'F', 0, 0, 0, formatByte, log2w, log2h, levels};
    }
    File& section(const std::vector<uint8_t>& data)
    {
        const size_t n = data.size();
        bytes.push_back(uint8_t(n >> 16));
        bytes.push_back(uint8_t(n >> 8));
        bytes.push_back(uint8_t(n));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    File& absent() { return section({}); }
};

std::vector<uint8_t> filled(size_t n, uint8_t first)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = uint8_t(first + i);
    return v;
}

uint32_t field(const CompressedTextureReader& r, int i)
{
    const uint8_t* p = r.output().data() + i * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::vector<uint8_t> pixel(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return {b, g, r, a}; }

TEST(CompressedTexture, HeaderChecks)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool allowAlpha;
        bool ok;
    };
    // A well-formed 1x1 raw file: one DXT1 block, no PVRTC block set, no ETC1.
    const std::vector<uint8_t> block(8, 0);
    auto good = File(3, 0, 0, 1).section(block).absent().absent().bytes;
    auto shortened = good;
    shortened.pop_back();
    auto withTrailing = File(3, 0, 0, 1).section(block).absent().absent().bytes;
    withTrailing.push_back(0);
    const std::vector<Case> cases = {
        {"a raw file", good, false, true},
        {"bytes after the last section", withTrailing, false, true},
        {"six bytes", {'V', 'X', 'F', 0, 0, 0}, false, false},
        {"another signature", File(3, 0, 0, 1).bytes, false, false},
        {"format 6", File(6, 0, 0, 1).bytes, false, false},
        {"no level count", {'V', 'X', 'F', 0, 0, 0, 3, 0, 0}, false, false},
        {"log2 width 12", File(3, 12, 0, 1).bytes, false, false},
        {"no levels", File(3, 0, 0, 0).bytes, false, false},
        {"13 levels", File(3, 11, 11, 13).bytes, false, false},
        {"more levels than either side halves", File(3, 1, 2, 4).bytes, false, false},
        {"2048 wide with one level", File(3, 11, 0, 1).bytes, false, false},
        {"an alpha format where none is allowed", File(5, 0, 0, 1).section(std::vector<uint8_t>(16)).absent().absent().bytes, false, false},
        {"an alpha format where allowed", File(5, 0, 0, 1).section(std::vector<uint8_t>(16)).absent().absent().bytes, true, true},
        {"a raw section one byte short", File(3, 0, 0, 1).section(std::vector<uint8_t>(7)).absent().absent().bytes, false, false},
        {"a section past the end", shortened, false, false},
        {"a section length cut off", {'V', 'X', 'F', 0, 0, 0, 3, 0, 0, 1, 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = c.bytes;
        if (std::string(c.what) == "another signature")
            bytes[2] = 'G';
        CompressedTextureReader reader(bytes.data(), bytes.size(), c.allowAlpha);
        EXPECT_EQ(reader.parse(kTargetDXT), c.ok);
        EXPECT_EQ(reader.levelDataOffset(0, 0) != nullptr, c.ok);
    }
}

TEST(CompressedTexture, TargetPartIsCopiedAndTheOthersSkipped)
{
    // 8x4, two levels (8x4: 2x1 blocks; 4x2: 1x1 blocks; PVRTC 2x2 blocks).
    const auto dxt0 = filled(16, 1), dxt1 = filled(8, 101);
    const auto pvr0 = filled(32, 40), pvr1 = filled(32, 140);
    const auto etc0 = filled(16, 80), etc1 = filled(8, 180);
    File f(3, 3, 2, 2);
    f.section(dxt0).section(pvr0).section(etc0).section(dxt1).section(pvr1).section(etc1);
    struct Case {
        int32_t target;
        std::vector<uint8_t> level0, level1;
        uint32_t type, bits;
    };
    for (const Case& c : {Case{kTargetDXT, dxt0, dxt1, 0x20 | 0x100, 4}, Case{kTargetPVRTC, pvr0, pvr1, 0x10219 | 0x100, 4},
                          Case{kTargetETC1, etc0, etc1, 0x10036 | 0x100, 4}}) {
        SCOPED_TRACE(c.target);
        CompressedTextureReader reader(f.bytes.data(), f.bytes.size(), false);
        ASSERT_TRUE(reader.parse(c.target));
        EXPECT_EQ(reader.output().size(), CompressedTextureReader::kHeaderSize + c.level0.size() + c.level1.size());
        EXPECT_EQ(field(reader, 0), 52u);
        EXPECT_EQ(field(reader, 1), 4u); // height
        EXPECT_EQ(field(reader, 2), 8u); // width
        EXPECT_EQ(field(reader, 3), 1u); // levels - 1
        EXPECT_EQ(field(reader, 4), c.type);
        EXPECT_EQ(field(reader, 5), uint32_t(c.level0.size() + c.level1.size()));
        EXPECT_EQ(field(reader, 6), c.bits);
        EXPECT_EQ(field(reader, 10), 0u); // no alpha mask
        EXPECT_EQ(std::memcmp(reader.output().data() + 44, "PVR!", 4), 0);
        EXPECT_EQ(field(reader, 12), 1u);
        EXPECT_EQ(std::memcmp(reader.levelDataOffset(0, 0), c.level0.data(), c.level0.size()), 0);
        EXPECT_EQ(std::memcmp(reader.levelDataOffset(1, 0), c.level1.data(), c.level1.size()), 0);
        EXPECT_EQ(reader.levelDataOffset(2, 0), nullptr);
        EXPECT_FALSE(reader.levelAbsent(0, 0));
    }
}

TEST(CompressedTexture, CubeFacesAndAbsentLevels)
{
    // A 4x4 cube, one level; face 2 has no sections, the others one DXT1 block
    // of their own, and the PVRTC target finds every face absent.
    File f(0x80 | 3, 2, 2, 1);
    for (int face = 0; face < 6; face++) {
        if (face == 2)
            f.absent().absent().absent();
        else
            f.section(filled(8, uint8_t(face * 16))).absent().absent();
    }
    CompressedTextureReader reader(f.bytes.data(), f.bytes.size(), false);
    ASSERT_TRUE(reader.parse(kTargetDXT));
    EXPECT_TRUE(reader.isCube());
    EXPECT_EQ(field(reader, 4), 0x20u | 0x1000u);
    for (int face = 0; face < 6; face++) {
        SCOPED_TRACE(face);
        const uint8_t* level = reader.levelDataOffset(0, face);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level - reader.output().data(), 52 + face * 8);
        EXPECT_EQ(reader.levelAbsent(0, face), face == 2);
        const auto expected = face == 2 ? std::vector<uint8_t>(8, 0) : filled(8, uint8_t(face * 16));
        EXPECT_EQ(std::memcmp(level, expected.data(), 8), 0);
    }
    EXPECT_EQ(reader.levelDataOffset(0, 6), nullptr);
    // A PVRTC target on a 4x4 level still has 2x2 blocks.
    ASSERT_TRUE(reader.parse(kTargetPVRTC));
    EXPECT_EQ(reader.levelSize(0), 32u);
    EXPECT_TRUE(reader.levelAbsent(0, 0));
}

TEST(CompressedTexture, S3TCBlocksDecode)
{
    // Endpoints red (0xF800) and blue (0x001F); indices 0, 1, 2, 3 along
    // every row.
    const std::vector<uint8_t> red = pixel(0, 0, 255, 255), blue = pixel(255, 0, 0, 255);
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        bool dxt5;
        std::vector<std::vector<uint8_t>> row; // pixels 0 to 3
    };
    const std::vector<Case> cases = {
        {"four colours", {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4}, false,
         {red, blue, pixel(85, 0, 170, 255), pixel(170, 0, 85, 255)}},
        {"three colours and transparent black", {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4}, false,
         {blue, red, pixel(127, 0, 127, 255), pixel(0, 0, 0, 0)}},
        {"eight alpha values; the colours always four",
         {200, 100, 0x88, 0x0E, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4}, true,
         {pixel(255, 0, 0, 200), pixel(0, 0, 255, 100), pixel(170, 0, 85, 186), pixel(85, 0, 170, 114)}},
        {"six alpha values with 0 and 255",
         {100, 200, 0x88, 0x0E, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4}, true,
         {pixel(0, 0, 255, 100), pixel(255, 0, 0, 200), pixel(85, 0, 170, 120), pixel(170, 0, 85, 255)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t out[64];
        if (c.dxt5)
            decodeDXT5Block(c.block.data(), out);
        else
            decodeDXT1Block(c.block.data(), out);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) {
                SCOPED_TRACE(y * 4 + x);
                const std::vector<uint8_t> got(out + (y * 4 + x) * 4, out + (y * 4 + x) * 4 + 4);
                auto want = c.row[size_t(x)];
                if (c.dxt5 && y * 4 + x >= 4)
                    want[3] = c.block[0]; // the later pixels have alpha code 0
                EXPECT_EQ(got, want);
            }
    }
}

TEST(CompressedTexture, SoftwareTargetDecodesTheFirstPresentPart)
{
    // 8x2 in format 3, two levels: the blocks of level 0 are red and blue,
    // level 1 (4x1) has only a PVRTC part, decoded in software too.
    const std::vector<uint8_t> level0 = {0x00, 0xF8, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0, 0, 0, 0, 0, 0};
    {
        File f(3, 3, 1, 1);
        f.section(level0).section(filled(32, 0)).absent();
        CompressedTextureReader reader(f.bytes.data(), f.bytes.size(), false);
        ASSERT_TRUE(reader.parse(kTargetPixels));
        EXPECT_EQ(field(reader, 4), 0x15u);
        EXPECT_EQ(field(reader, 6), 32u);
        ASSERT_EQ(reader.levelSize(0), 8u * 2u * 4u);
        const uint8_t* px = reader.levelDataOffset(0, 0);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 8; x++) {
                SCOPED_TRACE(y * 8 + x);
                const std::vector<uint8_t> got(px + (y * 8 + x) * 4, px + (y * 8 + x) * 4 + 4);
                EXPECT_EQ(got, x < 4 ? pixel(0, 0, 255, 255) : pixel(255, 0, 0, 255));
            }
    }
    File f(3, 3, 1, 2);
    f.section(level0).absent().absent().absent().section(filled(32, 0)).absent();
    CompressedTextureReader reader(f.bytes.data(), f.bytes.size(), false);
    ASSERT_TRUE(reader.parse(kTargetPixels));
    EXPECT_FALSE(reader.levelAbsent(1, 0));
    const uint8_t* level1 = reader.levelDataOffset(1, 0);
    const std::vector<uint8_t> pvr = filled(32, 0);
    std::vector<uint8_t> want(4 * 4);
    decodePVRTC(pvr.data(), 4, 1, want.data());
    EXPECT_EQ(std::vector<uint8_t>(level1, level1 + 16), want);
    EXPECT_TRUE(reader.parse(kTargetDXT));
    EXPECT_TRUE(reader.levelAbsent(1, 0));
}

} // namespace

// ETC1 blocks decoded in software against libetc1 (an independent decoder):
// every mode and flip from random blocks, blocks libetc1 encoded from third-
// party bytes, and a container whose first present part is ETC1, with and
// without the alpha rows.
extern "C" {
#include <android/ETC1/etc1.h>
}
#include <random>

#include "tests/render/raster/ThirdPartyBytes.h"

namespace {

void expectSameAsLibEtc1(const uint8_t block[8], const char* what)
{
    uint8_t ours[64], theirs[48];
    decodeETC1Block(block, ours);
    etc1_decode_block(block, theirs);
    for (int i = 0; i < 16; i++) {
        const std::vector<uint8_t> got(ours + i * 4, ours + i * 4 + 4);
        ASSERT_EQ(got, pixel(theirs[i * 3 + 2], theirs[i * 3 + 1], theirs[i * 3], 255)) << what << " pixel " << i;
    }
}

TEST(CompressedTexture, ETC1BlocksDecodeAsLibEtc1)
{
    std::mt19937 random(55);
    for (int n = 0; n < 4000; n++) {
        uint8_t block[8];
        for (uint8_t& b : block)
            b = uint8_t(random());
        expectSameAsLibEtc1(block, "random block");
    }
    for (const auto& movie : rastertest::thirdPartyMovies()) {
        std::vector<uint8_t> rgb(16 * 3);
        for (size_t i = 0; i < rgb.size(); i++)
            rgb[i] = movie[(i * 7 + 100) % movie.size()];
        uint8_t block[8];
        etc1_encode_block(rgb.data(), 0xFFFF, block);
        expectSameAsLibEtc1(block, "encoded block");
    }
}

TEST(CompressedTexture, SoftwareTargetDecodesETC1)
{
    // 4x4 in format 3 with only the ETC1 part; format 5 adds the alpha rows.
    std::vector<uint8_t> rgb(48);
    for (size_t i = 0; i < rgb.size(); i++)
        rgb[i] = uint8_t(i * 5);
    std::vector<uint8_t> colour(8), grey(8);
    etc1_encode_block(rgb.data(), 0xFFFF, colour.data());
    const std::vector<uint8_t> greys(48, 0x60);
    etc1_encode_block(greys.data(), 0xFFFF, grey.data());
    uint8_t want[48], wantGrey[48];
    etc1_decode_block(colour.data(), want);
    etc1_decode_block(grey.data(), wantGrey);
    for (bool alpha : {false, true}) {
        std::vector<uint8_t> etc = colour;
        if (alpha)
            etc.insert(etc.end(), grey.begin(), grey.end());
        File f(alpha ? 5 : 3, 2, 2, 1);
        f.absent().absent().section(etc);
        CompressedTextureReader reader(f.bytes.data(), f.bytes.size(), true);
        ASSERT_TRUE(reader.parse(kTargetPixels)) << alpha;
        const uint8_t* px = reader.levelDataOffset(0, 0);
        for (int i = 0; i < 16; i++) {
            const std::vector<uint8_t> got(px + i * 4, px + i * 4 + 4);
            EXPECT_EQ(got, pixel(want[i * 3 + 2], want[i * 3 + 1], want[i * 3], alpha ? wantGrey[i * 3] : 255)) << i;
        }
    }
}

} // namespace

// JPEG XR pictures (formats 0 and 1) written by jxrlib's encoder, losslessly:
// the pixels come back as stored (straight alpha), smaller pictures leave
// the rest zero, and another pixel format, a larger picture, a cut picture
// or a damaged header fail the parse.
#include "tests/support/JxrWriter.h"

namespace {

int sampleOf(int x, int y, int c) { return (x * 37 + y * 11 + c * 70) & 255; }

TEST(CompressedTexture, JpegXrPicturesDecodeToPixels)
{
    using qeltest::JxrPixels;
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "format 1" : "format 0");
        const JxrPixels kind = alpha ? JxrPixels::Bgra32Interleaved : JxrPixels::Bgr24;
        const std::vector<uint8_t> level0 = qeltest::writeJxr(8, 4, kind, 1, sampleOf);
        const std::vector<uint8_t> level1 = qeltest::writeJxr(3, 2, kind, 1, sampleOf); // of 4x2
        ASSERT_FALSE(level0.empty());
        File f(alpha ? 1 : 0, 3, 2, 2);
        f.section(level0).section(level1);
        CompressedTextureReader reader(f.bytes.data(), f.bytes.size(), false);
        ASSERT_TRUE(reader.parse(kTargetPixels));
        EXPECT_EQ(field(reader, 4), alpha ? 0x112u : 0x115u);
        for (int level = 0; level < 2; level++) {
            const int w = 8 >> level, h = 4 >> level, pw = level ? 3 : 8;
            const uint8_t* px = reader.levelDataOffset(level, 0);
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    std::vector<uint8_t> want{0, 0, 0, 0};
                    if (x < pw)
                        want = pixel(uint8_t(sampleOf(x, y, 0)), uint8_t(sampleOf(x, y, 1)), uint8_t(sampleOf(x, y, 2)),
                                     alpha ? uint8_t(sampleOf(x, y, 3)) : 255);
                    const std::vector<uint8_t> got(px + (y * w + x) * 4, px + (y * w + x) * 4 + 4);
                    EXPECT_EQ(got, want) << "level " << level << " at " << x << "," << y;
                }
        }
        // A grey picture, a picture larger than its level, damaged bytes.
        std::vector<uint8_t> cut(level0.begin(), level0.begin() + long(level0.size() / 3));
        std::vector<uint8_t> badHeader = level0;
        badHeader[2] = 0;
        int n = 0;
        for (const auto& bad : {qeltest::writeJxr(8, 4, JxrPixels::Gray8, 1, sampleOf), qeltest::writeJxr(16, 4, kind, 1, sampleOf),
                                cut, badHeader}) {
            File g(alpha ? 1 : 0, 3, 2, 1);
            g.section(bad);
            CompressedTextureReader r(g.bytes.data(), g.bytes.size(), false);
            EXPECT_FALSE(r.parse(kTargetPixels)) << "bad picture " << n++;
        }
    }
}

} // namespace

// Packed block files (formats 2 and 4): LZMA index sections written by the
// LZMA SDK's encoder and JPEG XR endpoint images written by jxrlib, read
// back into the DXT1 and DXT5 blocks they came from; damaged and short LZMA
// sections fail, as do endpoints of another pixel format.
#include <LzmaEnc.h>

namespace {

void* lzmaAllocTest(void*, size_t size) { return std::malloc(size); }
void lzmaFreeTest(void*, void* address) { std::free(address); }

std::vector<uint8_t> lzmaSection(const std::vector<uint8_t>& data)
{
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.dictSize = 1 << 16;
    std::vector<uint8_t> out(data.size() * 2 + 256);
    SizeT outLength = out.size() - LZMA_PROPS_SIZE, propsSize = LZMA_PROPS_SIZE;
    ISzAlloc alloc = {lzmaAllocTest, lzmaFreeTest};
    if (LzmaEncode(out.data() + LZMA_PROPS_SIZE, &outLength, data.data(), data.size(), &props, out.data(), &propsSize, 1,
                   nullptr, &alloc, &alloc) != SZ_OK)
        return {};
    out.resize(LZMA_PROPS_SIZE + outLength);
    return out;
}

TEST(CompressedTexture, PackedDXTPartsRebuildTheirBlocks)
{
    using qeltest::JxrPixels;
    // 8x8: 2x2 blocks. Endpoint words and indices differ per block.
    const int bw = 2, bh = 2;
    auto first = [](int b) { return uint16_t(0xF800 - b * 0x0841); };
    auto second = [](int b) { return uint16_t(0x001F + b * 0x0820); };
    std::vector<uint8_t> indices(16), alphaIndices(24);
    for (size_t i = 0; i < indices.size(); i++)
        indices[i] = uint8_t(i * 29 + 3);
    for (size_t i = 0; i < alphaIndices.size(); i++)
        alphaIndices[i] = uint8_t(i * 53 + 7);
    const auto endpoints = qeltest::writeJxr(bw, 2 * bh, JxrPixels::Bgr565, 1, [&](int x, int y, int c) {
        const int b = (y % bh) * bw + x;
        const uint16_t word = y < bh ? first(b) : second(b);
        return c == 0 ? word & 255 : word >> 8;
    });
    const auto alphaEndpoints = qeltest::writeJxr(bw, 2 * bh, JxrPixels::Gray8, 1, [&](int x, int y, int) {
        const int b = (y % bh) * bw + x;
        return y < bh ? 200 + b * 10 : 20 + b * 5;
    });
    ASSERT_FALSE(endpoints.empty());
    ASSERT_FALSE(alphaEndpoints.empty());
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "format 4" : "format 2");
        auto file = [&](const std::vector<uint8_t>& colourIndices, const std::vector<uint8_t>& colourEndpoints) {
            File f(alpha ? 4 : 2, 3, 3, 1);
            if (alpha)
                f.section(lzmaSection(alphaIndices)).section(alphaEndpoints);
            f.section(colourIndices).section(colourEndpoints);
            for (int i = 0; i < 6; i++)
                f.absent(); // no PVRTC, no ETC1
            return f;
        };
        const File f = file(lzmaSection(indices), endpoints);
        CompressedTextureReader reader(f.bytes.data(), f.bytes.size(), true);
        ASSERT_TRUE(reader.parse(kTargetDXT));
        const uint8_t* blocks = reader.levelDataOffset(0, 0);
        const size_t size = alpha ? 16 : 8;
        ASSERT_EQ(reader.levelSize(0), 4 * size);
        for (int b = 0; b < 4; b++) {
            const uint8_t* block = blocks + b * size;
            const uint8_t* colour = block + (alpha ? 8 : 0);
            std::vector<uint8_t> want{uint8_t(first(b)), uint8_t(first(b) >> 8), uint8_t(second(b)), uint8_t(second(b) >> 8)};
            want.insert(want.end(), indices.begin() + b * 4, indices.begin() + b * 4 + 4);
            EXPECT_EQ(std::vector<uint8_t>(colour, colour + 8), want) << "block " << b;
            if (alpha) {
                std::vector<uint8_t> a{uint8_t(200 + b * 10), uint8_t(20 + b * 5)};
                a.insert(a.end(), alphaIndices.begin() + b * 6, alphaIndices.begin() + b * 6 + 6);
                EXPECT_EQ(std::vector<uint8_t>(block, block + 8), a) << "block " << b;
            }
        }
        // The file has no PVRTC or ETC1 part: those targets find the level
        // absent.
        for (int32_t other : {kTargetPVRTC, kTargetETC1}) {
            CompressedTextureReader r(f.bytes.data(), f.bytes.size(), true);
            ASSERT_TRUE(r.parse(other)) << other;
            EXPECT_TRUE(r.levelAbsent(0, 0)) << other;
        }
        // The software target decodes the same blocks.
        CompressedTextureReader pixels(f.bytes.data(), f.bytes.size(), true);
        ASSERT_TRUE(pixels.parse(kTargetPixels));
        uint8_t decoded[64];
        if (alpha)
            decodeDXT5Block(blocks, decoded);
        else
            decodeDXT1Block(blocks, decoded);
        const uint8_t* px = pixels.levelDataOffset(0, 0);
        for (int y = 0; y < 4; y++)
            EXPECT_EQ(std::vector<uint8_t>(px + y * 32, px + y * 32 + 16), std::vector<uint8_t>(decoded + y * 16, decoded + y * 16 + 16));

        // Damaged, short and wrongly formatted sections.
        std::vector<uint8_t> damaged = lzmaSection(indices);
        damaged[LZMA_PROPS_SIZE + 1] ^= 0xFF;
        damaged[LZMA_PROPS_SIZE + 2] ^= 0xFF;
        std::vector<uint8_t> shortIndices(indices.begin(), indices.begin() + 12);
        int n = 0;
        for (const File& bad : {file(damaged, endpoints), file(lzmaSection(shortIndices), endpoints),
                                file(lzmaSection(indices), alphaEndpoints)}) {
            CompressedTextureReader r(bad.bytes.data(), bad.bytes.size(), true);
            EXPECT_FALSE(r.parse(kTargetDXT)) << "bad file " << n++;
        }
    }
}

} // namespace

namespace {

// A PVRTC block: modulation word, colour word (A low, B high).
void pvrBlock(uint8_t* block, uint32_t modulation, uint32_t colours)
{
    for (int i = 0; i < 4; i++) {
        block[i] = uint8_t(modulation >> (8 * i));
        block[4 + i] = uint8_t(colours >> (8 * i));
    }
}

} // namespace

// PVRTC 4 bpp in software, from the format's arithmetic: blocks in Morton
// order; A and B interpolated between the centres of the four nearest
// blocks (wrapping at the edges) and expanded from 5 bits; modulation
// weights 0, 3/8, 5/8 and 1, or 0, 1/2, 1/2 with alpha 0, and 1 in
// punch-through blocks; translucent 3:4:4:4 colours.
TEST(CompressedTexture, PVRTCBlocksDecode)
{
    EXPECT_EQ(pvrtcBlockIndex(1, 0, 2, 2), 2u);
    EXPECT_EQ(pvrtcBlockIndex(0, 1, 2, 2), 1u);
    EXPECT_EQ(pvrtcBlockIndex(3, 1, 4, 2), 7u); // 4 x 2: the high bit of x above
    EXPECT_EQ(pvrtcBlockIndex(1, 3, 2, 4), 7u);
    EXPECT_EQ(pvrtcBlockIndex(2, 1, 4, 4), 9u);

    // 8 x 8 (2 x 2 blocks), all blocks alike: A opaque red, B opaque blue;
    // row y of every block has modulation value y (punch-through: mode bit).
    for (const bool punch : {false, true}) {
        SCOPED_TRACE(punch ? "punch-through" : "standard");
        std::vector<uint8_t> blocks(4 * 8);
        const uint32_t modulation = 0x00000000u | 0x55u << 8 | 0xAAu << 16 | 0xFFu << 24;
        for (int b = 0; b < 4; b++)
            pvrBlock(blocks.data() + b * 8, modulation, 0x801F0000u | 0xFC00u | (punch ? 1 : 0));
        std::vector<uint8_t> px(8 * 8 * 4);
        decodePVRTC(blocks.data(), 8, 8, px.data());
        const std::vector<uint8_t> want[2][4] = {
            {pixel(0, 0, 255, 255), pixel(95, 0, 159, 255), pixel(159, 0, 95, 255), pixel(255, 0, 0, 255)},
            {pixel(0, 0, 255, 255), pixel(127, 0, 127, 255), pixel(127, 0, 127, 0), pixel(255, 0, 0, 255)}};
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                ASSERT_EQ(std::vector<uint8_t>(&px[size_t(y * 8 + x) * 4], &px[size_t(y * 8 + x) * 4] + 4),
                          want[punch][y % 4])
                    << x << ", " << y;
    }

    // Interpolation: blocks (0, 0) and (1, 1) have A green 0, blocks (1, 0)
    // and (0, 1) green 31; modulation 0 everywhere.
    std::vector<uint8_t> blocks(4 * 8);
    for (int by = 0; by < 2; by++)
        for (int bx = 0; bx < 2; bx++)
            pvrBlock(blocks.data() + pvrtcBlockIndex(uint32_t(bx), uint32_t(by), 2, 2) * 8, 0,
                     0x80008000u | ((bx ^ by) ? 31u << 5 : 0u));
    std::vector<uint8_t> px(8 * 8 * 4);
    decodePVRTC(blocks.data(), 8, 8, px.data());
    auto green = [&](int x, int y) { return px[size_t(y * 8 + x) * 4 + 1]; };
    EXPECT_EQ(green(2, 2), 0);   // block (0, 0)'s centre
    EXPECT_EQ(green(6, 2), 255); // block (1, 0)'s
    // Halfway across: 8 sixteenths of 31, (248 >> 6) + (248 >> 1).
    EXPECT_EQ(green(4, 2), 127);
    EXPECT_EQ(green(0, 2), 127); // wrapped: between block 1 and block 0
    // A quarter of the way from (2, 2) to (6, 2): 4 sixteenths of 31.
    EXPECT_EQ(green(3, 2), (124 >> 6) + (124 >> 1));
    // Between all four: 8 of 16.
    EXPECT_EQ(green(4, 4), 127);

    // Translucent colours: A 3:4:4:4 (alpha 7, red 15, green 0, blue 7) and
    // B (alpha 3, blue 15); modulation 0 and 3.
    std::vector<uint8_t> t(4 * 8);
    for (int b = 0; b < 4; b++)
        pvrBlock(t.data() + b * 8, 0xFF000000u, 0x300Fu << 16 | 0x7F0Eu);
    decodePVRTC(t.data(), 8, 8, px.data());
    // A: alpha 14 of 15 (238), red 31 (255), blue 31 (7 widened: 28 | 3).
    EXPECT_EQ(std::vector<uint8_t>(&px[0], &px[0] + 4), pixel(255, 0, 255, 238));
    // B: alpha 6 of 15 (102), blue 31.
    EXPECT_EQ(std::vector<uint8_t>(&px[size_t(3 * 8) * 4], &px[size_t(3 * 8) * 4] + 4), pixel(255, 0, 0, 102));
}

// A file whose only blocks are PVRTC gives pixels on a device without
// S3TC or PVRTC (the software target): raw (format 3) and packed (format
// 2: flag bits, modulation and 5:5:5 endpoints rebuilt into blocks, which
// the PVRTC target copies as they are).
TEST(CompressedTexture, PVRTCPartsDecodeInSoftware)
{
    using qeltest::JxrPixels;
    std::vector<uint8_t> raw(4 * 8);
    for (int b = 0; b < 4; b++)
        pvrBlock(raw.data() + b * 8, 0xFFFFFFFFu, 0x801F0000u | 0xFC00u);
    {
        File f(3, 3, 3, 1);
        f.absent().section(raw).absent();
        CompressedTextureReader reader(f.bytes.data(), f.bytes.size(), false);
        ASSERT_TRUE(reader.parse(kTargetPixels));
        const uint8_t* px = reader.levelDataOffset(0, 0);
        for (int i = 0; i < 64; i++)
            ASSERT_EQ(std::vector<uint8_t>(px + i * 4, px + i * 4 + 4), pixel(255, 0, 0, 255)) << i;
    }
    // Packed 8 x 8: 2 x 2 blocks, each with its own flags, modulation and
    // endpoints (the endpoint image is 2 x 4: first endpoints above).
    const int bw = 2, bh = 2;
    std::vector<uint8_t> flags(4), modulation(16);
    for (int b = 0; b < 4; b++)
        flags[size_t(b)] = uint8_t(b == 3 ? 1 : 0); // block 3 punch-through
    for (size_t i = 0; i < modulation.size(); i++)
        modulation[i] = uint8_t(i * 37 + 11);
    // Endpoint channels (5 bits): c0 blue, c1 green, c2 red, by block (x, y).
    auto value = [](int x, int y, int c) { return (x * 7 + y * 11 + c * 5 + 3) & 31; };
    const auto endpoints = qeltest::writeJxr(bw, 2 * bh, JxrPixels::Bgr555, 1, [&](int x, int y, int c) {
        const uint32_t word = uint32_t(value(x, y, 0) | value(x, y, 1) << 5 | value(x, y, 2) << 10);
        return c == 0 ? int(word & 255) : int(word >> 8);
    });
    ASSERT_FALSE(endpoints.empty());
    File f(2, 3, 3, 1);
    f.absent().absent(); // no DXT part
    f.section(lzmaSection(flags)).section(lzmaSection(modulation)).section(endpoints);
    f.absent().absent().absent(); // no ETC1 part
    CompressedTextureReader reader(f.bytes.data(), f.bytes.size(), false);
    ASSERT_TRUE(reader.parse(kTargetPVRTC));
    ASSERT_EQ(reader.levelSize(0), 32u);
    const uint8_t* blocks = reader.levelDataOffset(0, 0);
    for (int y = 0; y < bh; y++)
        for (int x = 0; x < bw; x++) {
            const uint32_t i = pvrtcBlockIndex(uint32_t(x), uint32_t(y), bw, bh);
            const uint8_t* block = blocks + i * 8;
            SCOPED_TRACE(i);
            EXPECT_EQ(std::vector<uint8_t>(block, block + 4),
                      std::vector<uint8_t>(modulation.begin() + i * 4, modulation.begin() + i * 4 + 4));
            const uint32_t a = uint32_t(value(x, y, 2) << 10 | value(x, y, 1) << 5 | (value(x, y, 0) & 0x1e)) | 0x8000u;
            const uint32_t b = uint32_t(value(x, y + bh, 0) << 16 | value(x, y + bh, 1) << 21 | value(x, y + bh, 2) << 26) |
                               0x80000000u;
            const uint32_t word = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                                  uint32_t(block[7]) << 24;
            EXPECT_EQ(word, a | b | flags[i]);
        }
    const std::vector<uint8_t> copied(blocks, blocks + 32);
    CompressedTextureReader pixels(f.bytes.data(), f.bytes.size(), false);
    ASSERT_TRUE(pixels.parse(kTargetPixels));
    std::vector<uint8_t> want(8 * 8 * 4);
    decodePVRTC(copied.data(), 8, 8, want.data());
    const uint8_t* got = pixels.levelDataOffset(0, 0);
    EXPECT_EQ(std::vector<uint8_t>(got, got + want.size()), want);
}

// The ETC1 part of a packed file rebuilt into blocks: control bytes ORed
// into byte 3, pixel indices, and 5:5:5 endpoints as individual (4 bits a
// channel) or differential base colours (the second as its difference
// from the first, clamped to -4 ... 3), then decoded as libetc1 decodes.
TEST(CompressedTexture, PackedETC1PartsRebuildTheirBlocks)
{
    using qeltest::JxrPixels;
    const int bw = 2, bh = 1; // 8 x 4
    const std::vector<uint8_t> control = {0x02 | 0x01 | 0x40, 0x00 | 0x24};
    std::vector<uint8_t> indices(8);
    for (size_t i = 0; i < indices.size(); i++)
        indices[i] = uint8_t(i * 41 + 5);
    // By block: first endpoint (blue, green, red), second endpoint.
    const int ends[2][2][3] = {{{10, 20, 30}, {12, 14, 31}}, {{31, 0, 17}, {2, 9, 16}}};
    const auto endpoints = qeltest::writeJxr(bw, 2 * bh, JxrPixels::Bgr555, 1, [&](int x, int y, int c) {
        const int* e = ends[x][y];
        const uint32_t word = uint32_t(e[0] | e[1] << 5 | e[2] << 10);
        return c == 0 ? int(word & 255) : int(word >> 8);
    });
    ASSERT_FALSE(endpoints.empty());
    File f(2, 3, 2, 1);
    for (int i = 0; i < 5; i++)
        f.absent(); // no DXT or PVRTC part
    f.section(lzmaSection(control)).section(lzmaSection(indices)).section(endpoints);
    CompressedTextureReader reader(f.bytes.data(), f.bytes.size(), false);
    ASSERT_TRUE(reader.parse(kTargetETC1));
    const uint8_t* blocks = reader.levelDataOffset(0, 0);
    // Block 0, differential: base 5-bit colours, differences clamped.
    const uint32_t diff0 = uint32_t(std::clamp(12 - 10, -4, 3) & 7) << 16 | uint32_t(std::clamp(14 - 20, -4, 3) & 7) << 8 |
                           uint32_t(std::clamp(31 - 30, -4, 3) & 7);
    const uint32_t word0 = 0x43u << 24 | 10u << 19 | 20u << 11 | 30u << 3 | diff0;
    // Block 1, individual: the top four bits of each channel.
    const uint32_t word1 = 0x24u << 24 | (31u >> 1) << 20 | (0u >> 1) << 12 | (17u >> 1) << 4 | (2u >> 1) << 16 |
                           (9u >> 1) << 8 | (16u >> 1);
    for (int b = 0; b < 2; b++) {
        const uint8_t* block = blocks + b * 8;
        const uint32_t word = uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 | uint32_t(block[3]) << 24;
        EXPECT_EQ(word, b == 0 ? word0 : word1) << b;
        EXPECT_EQ(std::vector<uint8_t>(block + 4, block + 8),
                  std::vector<uint8_t>(indices.begin() + b * 4, indices.begin() + b * 4 + 4))
            << b;
    }
    const std::vector<uint8_t> copied(blocks, blocks + 16);
    CompressedTextureReader pixels(f.bytes.data(), f.bytes.size(), false);
    ASSERT_TRUE(pixels.parse(kTargetPixels));
    std::vector<uint8_t> want(8 * 4 * 4);
    decodeETC1(copied.data(), false, 8, 4, want.data());
    const uint8_t* got = pixels.levelDataOffset(0, 0);
    EXPECT_EQ(std::vector<uint8_t>(got, got + want.size()), want);
}
