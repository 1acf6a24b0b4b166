/*
 * Surfaces of ARGB words are encoded with encodePNG into a memory sink, then read back by a
 * decoder written here on top of zlib, so the encoder is not checked against its own logic.
 * TestSurface supplies the pixels and counts open locks, and MemorySink collects the bytes and can
 * be overwritten after a seek. The success tests go through encodeAndDecode and compare pixels,
 * colour types or row filters. The failure tests expect a result of 0 and no lock left open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "render/bitmap/PngEncoder.h"

using namespace coreplayer;

namespace {

// A surface of tightly packed native 32-bit words with alpha in the top byte. The tests use fmt 1
// for opaque pixels, 2 for premultiplied ones with alpha, and 0 as a format the encoder refuses.
struct TestSurface : PngSurface {
    int32_t w, h, fmt;
    std::vector<uint32_t> px;
    bool lockable = true;
    // Open locks: only a successful lockBits counts, so 0 after a call means each lock was paired
    // with an unlock.
    int locks = 0;
    TestSurface(int32_t w, int32_t h, int32_t fmt, uint32_t fill = 0xFF000000u) : w(w), h(h), fmt(fmt), px(size_t(w) * h, fill) {}
    uint32_t& at(int x, int y) { return px[size_t(y) * w + x]; }
    bool lockBits() override {
        if (!lockable) return false;
        ++locks;
        return true;
    }
    void unlockBits() override { --locks; }
    int32_t format() const override { return fmt; }
    const uint8_t* pixelAddress(int32_t x, int32_t y) const override {
        return reinterpret_cast<const uint8_t*>(px.data() + size_t(y) * w + x);
    }
    int32_t rowBytes() const override { return w * 4; }
};

// Writes go to pos, overwriting what is there and growing the buffer only past its end. Seeking
// back to patch four bytes therefore keeps the length, but the writer has to seek forward again
// before appending.
struct MemorySink : PngByteSink {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    bool refuseBegin = false;
    bool begin(PngSurface&) override { return !refuseBegin; }
    bool write(const uint8_t* b, size_t n) override {
        if (pos + n > bytes.size()) bytes.resize(pos + n);
        std::memcpy(bytes.data() + pos, b, n);
        pos += n;
        return true;
    }
    int64_t position() override { return int64_t(pos); }
    void seek(int64_t p) override { pos = size_t(p); }
    int32_t finish() override { return 1; }
};

// The casts come before the shifts, since a byte of 0x80 or more shifted by 24 would overflow a
// signed int.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A small independent reader: chunks with their CRCs checked by zlib, the
// IDAT stream inflated with uncompress, rows unfiltered.
struct Decoded {
    uint32_t width = 0, height = 0;
    int colourType = -1;
    std::vector<uint8_t> pixels; // RGB or RGBA rows, no filter bytes
    std::vector<int> filters;
    // Sum of the length fields of all IDAT chunks, as declared in the file.
    uint32_t idatLength = 0;
    std::vector<std::string> chunks;
};

// Returns false at the first departure from what the tests expect, possibly with out partly
// filled, so callers check the result before using it.
bool decode(const std::vector<uint8_t>& f, Decoded& out) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (f.size() < 8 || std::memcmp(f.data(), sig, 8) != 0) return false;
    std::vector<uint8_t> idat;
    size_t p = 8;
    // 12 bytes are the least a chunk can take: length, type and CRC with no data.
    while (p + 12 <= f.size()) {
        uint32_t len = be32(&f[p]);
        if (p + 12 + len > f.size()) return false;
        std::string type(reinterpret_cast<const char*>(&f[p + 4]), 4);
        uLong crc = crc32(0, &f[p + 4], 4 + len);
        if (crc != be32(&f[p + 8 + len])) return false;
        const uint8_t* d = &f[p + 8];
        out.chunks.push_back(type);
        if (type == "IHDR") {
            out.width = be32(d);
            out.height = be32(d + 4);
            // Accepts just 8-bit samples without interlacing, which is what lets the rows below be
            // read as whole bytes in one pass.
            if (d[8] != 8 || d[10] || d[11] || d[12]) return false;
            out.colourType = d[9];
        } else if (type == "IDAT") {
            out.idatLength += len;
            idat.insert(idat.end(), d, d + len);
        }
        p += 12 + len;
        if (type == "IEND") break;
    }
    // p has to land exactly on the end of the file, so bytes after IEND are an error.
    if (p != f.size() || out.chunks.back() != "IEND") return false;
    int bpp = out.colourType == 6 ? 4 : 3;
    size_t stride = size_t(out.width) * bpp;
    std::vector<uint8_t> raw((stride + 1) * out.height);
    uLongf rawLen = raw.size();
    // The buffer is exactly one filter byte plus the pixels per row. A longer stream makes
    // uncompress fail, and a shorter one shows up in rawLen.
    if (uncompress(raw.data(), &rawLen, idat.data(), idat.size()) != Z_OK || rawLen != raw.size()) return false;
    out.pixels.assign(stride * out.height, 0);
    for (uint32_t y = 0; y < out.height; ++y) {
        int ft = raw[y * (stride + 1)];
        out.filters.push_back(ft);
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* row = &out.pixels[y * stride];
        const uint8_t* up = y ? &out.pixels[(y - 1) * stride] : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            // Neighbours come from the rows already rebuilt, not from the filtered input, so bytes
            // have to be processed left to right and top to bottom.
            int a = i >= size_t(bpp) ? row[i - bpp] : 0, b = up ? up[i] : 0, c = (up && i >= size_t(bpp)) ? up[i - bpp] : 0;
            int pred = 0;
            switch (ft) {
            case 0: pred = 0; break;
            case 1: pred = a; break;
            case 2: pred = b; break;
            case 3: pred = (a + b) / 2; break;
            case 4: {
                int pp = a + b - c, pa = std::abs(pp - a), pb = std::abs(pp - b), pc = std::abs(pp - c);
                pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            default: return false;
            }
            row[i] = uint8_t(in[i] + pred);
        }
    }
    return true;
}

// The pixel as the file should carry it.
void expected(uint32_t word, bool alpha, uint8_t* d) {
    // Partial alpha is undone as colour * 256 / alpha: 64 at alpha 128 gives 128. A colour equal
    // to its alpha would give 256, hence the limit of 255. Alpha 0 is left alone, which also
    // avoids dividing by zero.
    uint8_t a = uint8_t(word >> 24), r = uint8_t(word >> 16), g = uint8_t(word >> 8), b = uint8_t(word);
    if (alpha && a != 0 && a != 255) {
        r = uint8_t(std::min(255u, r * 256u / a));
        g = uint8_t(std::min(255u, g * 256u / a));
        b = uint8_t(std::min(255u, b * 256u / a));
    }
    d[0] = r;
    d[1] = g;
    d[2] = b;
    if (alpha) d[3] = a;
}

// Uses EXPECT throughout because the ASSERT macros need a function returning void. After a failure
// the caller still receives whatever was decoded.
Decoded encodeAndDecode(TestSurface& s, SRECT rect, bool fast) {
    MemorySink sink;
    EXPECT_EQ(encodePNG(s, rect, sink, fast), 1);
    EXPECT_EQ(s.locks, 0);
    Decoded d;
    EXPECT_TRUE(decode(sink.bytes, d));
    // The file ends with the 12-byte IEND chunk.
    EXPECT_EQ(std::vector<uint8_t>(sink.bytes.end() - 12, sink.bytes.end()),
              (std::vector<uint8_t>{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
    return d;
}

// The rectangle's maxima are exclusive. The surface is read at absolute coordinates and the
// decoded image relative to xmin and ymin.
void expectPixels(TestSurface& s, SRECT rect, const Decoded& d) {
    bool alpha = d.colourType == 6;
    int bpp = alpha ? 4 : 3;
    ASSERT_EQ(d.width, uint32_t(rect.xmax - rect.xmin));
    ASSERT_EQ(d.height, uint32_t(rect.ymax - rect.ymin));
    for (int y = rect.ymin; y < rect.ymax; ++y)
        for (int x = rect.xmin; x < rect.xmax; ++x) {
            uint8_t want[4];
            expected(s.at(x, y), alpha, want);
            const uint8_t* got = &d.pixels[(size_t(y - rect.ymin) * d.width + (x - rect.xmin)) * bpp];
            ASSERT_EQ(0, std::memcmp(want, got, bpp)) << x << "," << y;
        }
}

} // namespace

TEST(PngEncoder, RandomImagesDecodeToTheSamePixelsInBothModes) {
    std::mt19937 rng(7);
    for (int fmt : {1, 2}) {
        for (bool fast : {false, true}) {
            TestSurface s(37, 23, fmt);
            // Smooth gradients, noise and flat areas so that every filter gets chosen somewhere.
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) {
                    uint32_t a = fmt == 1 ? 255 : (y < 8 ? 255 : (rng() & 0xFF));
                    uint32_t r = (x * 7) & 0xFF, g = (y * 11) & 0xFF, b = (x < 18) ? (rng() & 0xFF) : 40;
                    // Premultiplied so that no colour exceeds its alpha, as format 2 expects.
                    if (fmt == 2) { r = r * a / 255; g = g * a / 255; b = b * a / 255; }
                    s.at(x, y) = a << 24 | r << 16 | g << 8 | b;
                }
            // The order is xmin, xmax, ymin, ymax: a 30 by 19 area that touches no edge of the
            // surface, so wrong offsets or row strides show up as wrong pixels.
            SRECT rect{3, 33, 2, 21};
            Decoded d = encodeAndDecode(s, rect, fast);
            EXPECT_EQ(d.colourType, fmt == 2 ? 6 : 2);
            expectPixels(s, rect, d);
            if (fast) {
                for (int f : d.filters) EXPECT_EQ(f, 0);
            }
        }
    }
}

// Every pixel has alpha 255. The normal mode drops the alpha channel in that case, while the fast
// mode keeps RGBA for format 2.
TEST(PngEncoder, OpaquePremultipliedSurfaceIsRgbUnlessFast) {
    TestSurface s(8, 4, 2, 0xFF336699u);
    EXPECT_EQ(encodeAndDecode(s, {0, 8, 0, 4}, false).colourType, 2);
    EXPECT_EQ(encodeAndDecode(s, {0, 8, 0, 4}, true).colourType, 6);
}

TEST(PngEncoder, HalfTransparentPixelIsUnpremultiplied) {
    TestSurface s(1, 1, 2, 0x80400000u); // alpha 128, red 64
    Decoded d = encodeAndDecode(s, {0, 1, 0, 1}, false);
    ASSERT_EQ(d.colourType, 6);
    EXPECT_EQ(d.pixels[0], 128);
    EXPECT_EQ(d.pixels[3], 128);
}

TEST(PngEncoder, FilterChoices) {
    // A first row of identical non-zero pixels: Sub wins the tie with Paeth.
    TestSurface same(16, 1, 1, 0xFF505050u);
    // With nothing above, Paeth predicts the left byte just as Sub does, so both leave only the
    // first pixel non-zero.
    EXPECT_EQ(encodeAndDecode(same, {0, 16, 0, 1}, false).filters, std::vector<int>{1});
    // All-zero rows: None.
    TestSurface black(16, 2, 1, 0xFF000000u);
    EXPECT_EQ(encodeAndDecode(black, {0, 16, 0, 2}, false).filters, (std::vector<int>{0, 0}));
    // A second row equal to a noisy first row: Up.
    TestSurface rows(16, 2, 1);
    std::mt19937 rng(3);
    for (int x = 0; x < 16; ++x) rows.at(x, 0) = rows.at(x, 1) = 0xFF000000u | (rng() & 0xFFFFFF);
    // The random first row may take any filter, so only the second is checked; Up reduces it to
    // zeros.
    EXPECT_EQ(encodeAndDecode(rows, {0, 16, 0, 2}, false).filters[1], 2);
}

TEST(PngEncoder, IdatLengthCountsTheCompressedBytes) {
    TestSurface s(300, 200, 1);
    std::mt19937 rng(11);
    for (auto& p : s.px) p = 0xFF000000u | (rng() & 0xFFFFFF); // incompressible: many output buffers
    MemorySink sink;
    ASSERT_EQ(encodePNG(s, {0, 300, 0, 200}, sink, false), 1);
    Decoded d;
    ASSERT_TRUE(decode(sink.bytes, d));
    EXPECT_EQ(d.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Signature 8, IHDR 12 + 13 = 25, IDAT overhead 12, its data, and IEND 12. A length field that
    // disagreed with the bytes written would break this sum.
    EXPECT_EQ(sink.bytes.size(), size_t(8 + 25 + 12 + d.idatLength + 12));
    expectPixels(s, {0, 300, 0, 200}, d);
}

TEST(PngEncoder, FailuresAnswerZeroAndUnlock) {
    TestSurface s(4, 4, 1);
    MemorySink sink;
    s.lockable = false;
    EXPECT_EQ(encodePNG(s, {0, 4, 0, 4}, sink, false), 0);
    s.lockable = true;
    TestSurface wrong(4, 4, 0);
    EXPECT_EQ(encodePNG(wrong, {0, 4, 0, 4}, sink, false), 0);
    EXPECT_EQ(wrong.locks, 0);
    sink.refuseBegin = true;
    EXPECT_EQ(encodePNG(s, {0, 4, 0, 4}, sink, false), 0);
    EXPECT_EQ(s.locks, 0);

    // A sink that fails part-way through the row data.
    struct FailingSink : MemorySink {
        int writes = 0;
        // The first four writes are stored; from the fifth on each one fails without storing
        // anything.
        bool write(const uint8_t* b, size_t n) override { return ++writes < 5 && MemorySink::write(b, n); }
    } failing;
    TestSurface big(200, 200, 1);
    std::mt19937 rng(5);
    for (auto& p : big.px) p = 0xFF000000u | (rng() & 0xFFFFFF);
    EXPECT_EQ(encodePNG(big, {0, 200, 0, 200}, failing, false), 0);
    EXPECT_EQ(big.locks, 0);
}
