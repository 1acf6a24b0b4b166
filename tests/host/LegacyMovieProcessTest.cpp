// A legacy (SWF 6) movie run by the host program: its clips' shapes are on
// the stage picture (its actions are not run).
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../platform/host/HostTestDir.h"
#include "HostProcess.h"
#include "tests/avm1/LegacyTestMovie.h"

namespace qelhost::test {
namespace {

// The pixels of an 8-bit RGB or RGBA PNG as 0xRRGGBB words (empty when it
// is not one).
std::vector<uint32_t> pngPixels(const std::string& png, int& width, int& height) {
    width = height = 0;
    // The 8-byte signature and the 25-byte IHDR chunk make 33, so the header reads below, up to
    // offset 25, stay in range.
    if (png.size() < 33 || png.compare(1, 3, "PNG") != 0 || png[24] != 8) return {};
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 | uint32_t(uint8_t(png[at + 2])) << 8 |
               uint8_t(png[at + 3]);
    };
    width = static_cast<int>(be32(16));
    height = static_cast<int>(be32(20));
    const int channels = png[25] == 6 ? 4 : 3;
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return {};
    std::string idat;
    // A chunk is a 4-byte length, 4-byte type, data and 4-byte CRC, hence 12 bytes beyond its
    // data.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t len = be32(at);
        // The loop condition keeps this subtraction from wrapping.
        if (len > png.size() - at - 12) break;
        // IDAT chunks are pieces of one zlib stream, so they are joined before inflating.
        if (png.compare(at + 4, 4, "IDAT") == 0) idat += png.substr(at + 8, len);
        at += 12 + len;
    }
    const size_t stride = size_t(width) * channels;
    // Each row has a filter byte in front: 200 RGB pixels take 601 bytes.
    std::vector<uint8_t> raw((stride + 1) * height);
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK) return {};
    // PNG filters take the row above the first as zeros.
    std::vector<uint8_t> prev(stride, 0), row(stride);
    std::vector<uint32_t> out;
    out.reserve(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = raw.data() + y * (stride + 1);
        const int filter = line[0];
        for (size_t i = 0; i < stride; ++i) {
            // Neighbours are whole pixels away, so bytes of the same channel are compared; they
            // come from rows already unfiltered.
            const int a = i >= size_t(channels) ? row[i - channels] : 0, b = prev[i],
                      c = i >= size_t(channels) ? prev[i - channels] : 0;
            int p = line[1 + i];
            switch (filter) {
            case 1: p += a; break;
            case 2: p += b; break;
            case 3: p += (a + b) / 2; break;
            case 4: {
                // Paeth takes the neighbour nearest to a + b - c, ties going to a, then b. With
                // a=10, b=20, c=15 the estimate is 15, so c wins.
                const int e = a + b - c, pa = std::abs(e - a), pb = std::abs(e - b), pc = std::abs(e - c);
                p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: break;
            }
            // Sums wrap modulo 256, as the filters require: 260 becomes 4.
            row[i] = static_cast<uint8_t>(p);
        }
        for (int x = 0; x < width; ++x)
            out.push_back(uint32_t(row[x * channels]) << 16 | uint32_t(row[x * channels + 1]) << 8 | row[x * channels + 2]);
        prev = row;
    }
    return out;
}

TEST(LegacyMovieProcess, ClipsOfAnOldMovieShowTheirShapes) {
    TempDir dir;
    writeBytes(dir.file("old.swf"), avm1test::legacyClipMovie(6));
    ProcessResult r = runProgram(QEL_PATH, {"--frames", "4", "--log-dir", "logs", "--png", "old.png", "old.swf"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0;
    const std::vector<uint32_t> px = pngPixels(slurp(dir.file("old.png")), w, h);
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 100);
    // The width and height are set before decoding, so only the count shows that the pixels were
    // decoded; it also keeps the sample indexes in range.
    ASSERT_EQ(px.size(), 200u * 100u);
    // Points just inside and outside the edges check position and scale: in clip "c", 23 pixels
    // from its corner is still red, 30 is background.
    const struct { int x, y; uint32_t rgb; } samples[] = {
        {10, 10, 0xFF0000},  // clip "a": its square
        {48, 48, 0xFF0000},
        {60, 10, 0x3366CC},  // beside it: the background
        {125, 45, 0xFF0000}, // clip "c" at (120, 40): the half-size square
        {143, 63, 0xFF0000},
        {150, 70, 0x3366CC},
        {110, 45, 0x3366CC},
    };
    for (const auto& s : samples) EXPECT_EQ(px[size_t(s.y) * w + s.x], s.rgb) << s.x << "," << s.y;
}

} // namespace
} // namespace qelhost::test
