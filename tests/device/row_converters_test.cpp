// The dithered 16-bit row converters: the dither pattern's place, the
// blend's rules, and the grouped opaque conversion against the plain
// pixel-by-pixel form on every alignment, start column and row, fed
// third-party bytes as pixels.
#include "device/media/RowConverters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace qeldevice;

namespace {

// Compares the fast row converters, from 32-bit pixels to 15-bit colour, with slow reference code
// that handles one pixel at a time. The reference adds a small dither value to each channel,
// clamps at 255 and then packs the top five bits; for the blend, the weighted destination is added
// before that. The dither value depends on the destination row and column, so both must reach the
// converter and the reference alike. Corpus files supply varied pixel values, and the expected row
// is computed from the same bytes.
uint32_t plainDitherAdd(uint32_t p, uint32_t d) {
    uint32_t r = std::min(255u, ((p >> 16) & 255) + ((d >> 16) & 255));
    uint32_t g = std::min(255u, ((p >> 8) & 255) + ((d >> 8) & 255));
    uint32_t b = std::min(255u, (p & 255) + (d & 255));
    return r << 16 | g << 8 | b;
}
// Each channel loses its low three bits: 0x080808 packs to 1 << 10 | 1 << 5 | 1 = 0x0421. Bit 15
// stays clear.
uint16_t plainPack(uint32_t p) {
    return uint16_t(((p >> 19) & 0x1f) << 10 | ((p >> 11) & 0x1f) << 5 | ((p >> 3) & 0x1f));
}
// The pattern repeats every four pixels both ways, so row 5 reads row 1.
uint32_t ditherAt(int row, int column) { return rowDitherMatrix[row & 3][column & 3]; }

std::vector<uint16_t> opaque(const std::vector<uint32_t>& src, int row, int column, size_t offset = 0) {
    // The filler has bit 15 set, which no converted pixel has, so a pixel left unwritten shows up
    // in the comparison. The four spare elements leave room for the offset, which counts 16-bit
    // pixels.
    std::vector<uint16_t> store(src.size() + 4, 0xBEEF);
    RowConvertArgs a{store.data() + offset, src.data(), int32_t(src.size()), row, column};
    convertRowOpaqueTo555(&a);
    return std::vector<uint16_t>(store.begin() + long(offset), store.begin() + long(offset + src.size()));
}

// Directory order is unspecified, so the bytes may be joined differently on another machine; the
// tests must not depend on particular values.
std::vector<uint8_t> corpusBytes() {
    std::vector<uint8_t> bytes;
    for (const auto& e : std::filesystem::directory_iterator(QEL_THIRDPARTY_CORPUS)) {
        if (e.path().extension() != ".swf") continue;
        std::ifstream in(e.path(), std::ios::binary);
        bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes;
}

TEST(RowConverters, TheDitherPatternSitsAtDestinationCoordinates) {
    // A channel of 4 reaches the next five-bit step, 8, only when the dither adds 4 or more, so
    // the output shows which cells hold the upper half of the values.
    std::vector<uint32_t> fours(8, 0x00040404);
    EXPECT_EQ(opaque(fours, 0, 0), (std::vector<uint16_t>{0x0421, 0, 0x0421, 0, 0x0421, 0, 0x0421, 0}));
    EXPECT_EQ(opaque(fours, 0, 1), (std::vector<uint16_t>{0, 0x0421, 0, 0x0421, 0, 0x0421, 0, 0x0421}));
    EXPECT_EQ(opaque(fours, 1, 0), (std::vector<uint16_t>{0, 0x0421, 0x0421, 0, 0, 0x0421, 0x0421, 0}));
    EXPECT_EQ(opaque(fours, 5, 0), opaque(fours, 1, 0));
    // Each value 0 to 7 twice; no alpha byte.
    std::vector<int> seen(8, 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            uint32_t d = rowDitherMatrix[r][c];
            EXPECT_EQ(d, (d & 255) * 0x010101u);
            ++seen[d & 255];
        }
    EXPECT_EQ(seen, std::vector<int>(8, 2));
    // The source's top byte has no effect; the sums saturate, bit 15 stays 0.
    EXPECT_EQ(opaque({0xFF040404}, 0, 0), opaque({0x00040404}, 0, 0));
    // 255 plus the dither must stop at 255, which packs to 31 in every channel.
    EXPECT_EQ(opaque({0x00FFFFFF}, 0, 0), (std::vector<uint16_t>{0x7FFF}));
}

TEST(RowConverters, GroupedConversionEqualsPixelByPixel) {
    std::vector<uint8_t> bytes = corpusBytes();
    // Without this, a missing corpus would leave too few bytes to form pixels from.
    ASSERT_GT(bytes.size(), 4096u);
    size_t at = 0;
    for (int count = 1; count <= 37; ++count)
        for (size_t offset = 0; offset < 2; ++offset) // 2- and 4-byte aligned starts
            for (int column = 0; column < 5; ++column)
                for (int row = 0; row < 5; ++row) {
                    std::vector<uint32_t> src(static_cast<size_t>(count));
                    for (uint32_t& p : src) {
                        if (at + 4 > bytes.size()) at = 0;
                        std::memcpy(&p, bytes.data() + at, 4);
                        // Steps three bytes while reading four, so neighbouring pixels overlap by
                        // one byte and the corpus bytes move through the channels.
                        at += 3;
                    }
                    std::vector<uint16_t> want(src.size());
                    for (size_t i = 0; i < src.size(); ++i)
                        want[i] = plainPack(plainDitherAdd(src[i], ditherAt(row, column + int(i))));
                    ASSERT_EQ(opaque(src, row, column, offset), want)
                        << "count " << count << " offset " << offset << " column " << column << " row " << row;
                }
}

TEST(RowConverters, BlendKeepsClearPixelsAndCoversOpaqueOnes) {
    const uint16_t under = 0x7C1F; // red and blue full
    std::vector<uint32_t> src = {0x00000000, 0xFF040404, 0x80400000, 0x80000000, 0xFF000000};
    std::vector<uint16_t> dst(src.size(), under);
    RowConvertArgs a{dst.data(), src.data(), int32_t(src.size()), 0, 0};
    blendRowPremultipliedOver555(&a);
    EXPECT_EQ(dst[0], under);                                       // alpha 0: untouched
    EXPECT_EQ(dst[1], plainPack(plainDitherAdd(0x040404, ditherAt(0, 1)))); // alpha 255: not read
    // Half covered: 248 * 128 >> 8 = 124 of red and blue under the source.
    EXPECT_EQ(dst[2], plainPack(plainDitherAdd((0x40 + 124) << 16 | 124, ditherAt(0, 2))));
    EXPECT_EQ(dst[3], plainPack(plainDitherAdd(124 << 16 | 124, ditherAt(0, 3))));
    // Opaque black stays 0: the dither adds at most 7, below one five-bit step.
    EXPECT_EQ(dst[4], plainPack(plainDitherAdd(0, ditherAt(0, 4))));

    // Against the plain rule on third-party bytes made premultiplied.
    std::vector<uint8_t> bytes = corpusBytes();
    for (int column = 0; column < 4; ++column) {
        std::vector<uint32_t> s(301);
        std::vector<uint16_t> d(s.size()), want(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            // The modulus leaves eight bytes of headroom, enough for b[0] to b[5].
            const uint8_t* b = bytes.data() + (i * 7 + size_t(column) * 1000) % (bytes.size() - 8);
            uint32_t alpha = i % 5 == 0 ? 0 : i % 5 == 1 ? 255 : b[3];
            // Premultiplied colour may not exceed alpha: 200 at alpha 128 becomes 100. This also
            // keeps the sums below within eight bits.
            auto scale = [&](uint8_t v) { return uint32_t(v) * alpha / 255; };
            s[i] = alpha << 24 | scale(b[2]) << 16 | scale(b[1]) << 8 | scale(b[0]);
            d[i] = uint16_t((b[4] | b[5] << 8) & 0x7FFF);
            // The weight is 256 - alpha, so at alpha 255 it is 1 and 248 * 1 >> 8 leaves nothing
            // of the destination.
            uint32_t e = d[i], k = 256 - alpha;
            uint32_t r = ((s[i] >> 16) & 255) + ((((e >> 10) & 31) << 3) * k >> 8);
            uint32_t g = ((s[i] >> 8) & 255) + ((((e >> 5) & 31) << 3) * k >> 8);
            uint32_t bl = (s[i] & 255) + (((e & 31) << 3) * k >> 8);
            want[i] = alpha == 0 ? d[i] : plainPack(plainDitherAdd(r << 16 | g << 8 | bl, ditherAt(2, column + int(i))));
        }
        RowConvertArgs args{d.data(), s.data(), int32_t(s.size()), 2, column};
        // The destination is both read and overwritten, so the expected row had to be computed
        // first.
        blendRowPremultipliedOver555(&args);
        EXPECT_EQ(d, want) << "column " << column;
    }
}

// Pairs without a converter give a null pointer, which a caller must check before calling through
// it.
TEST(RowConverters, TheTableHoldsThemForA16BitDestinationOnly) {
    EXPECT_EQ(rowConverterFor555(0, 1), &convertRowOpaqueTo555);
    EXPECT_EQ(rowConverterFor555(0, 2), &blendRowPremultipliedOver555);
    EXPECT_EQ(rowConverterFor555(0, 0), nullptr);
    EXPECT_EQ(rowConverterFor555(1, 1), nullptr);
    EXPECT_EQ(rowConverterFor555(2, 2), nullptr);
}

} // namespace
