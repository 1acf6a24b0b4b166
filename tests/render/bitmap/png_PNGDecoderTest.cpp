// PNG decoding checked against PIL on files written here for every colour
// type and bit depth, plain and interlaced, with all five row filters and
// with palette and colour-key transparency; then gamma, damaged chunks and
// lying headers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "render/bitmap/PNGDecoder.h"
#include "tests/render/bitmap/PilReference.h"

using namespace coreplayer;

namespace {

using Bytes = std::vector<uint8_t>;

// PNG integers are big-endian whatever the host, so 13 is appended as 0, 0, 0, 13.
void put32(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }

// The length counts the data alone while the CRC runs over type and data, hence the joined buffer.
// A chunk adds 12 bytes to its data, so the 13-byte IHDR takes 25. Empty data is valid, as IEND
// shows; type must have at least four characters.
void chunk(Bytes& png, const char* type, const Bytes& data) {
    put32(png, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// One image for writePng. Neither trns nor extra is checked against type or depth, so the caller
// supplies bytes that fit. trns is wrapped into a chunk by writePng, while extra is copied as it
// stands and needs its lengths and CRCs already in place.
struct Spec {
    int w, h, type, depth, interlace;
    Bytes trns;  // tRNS data, empty for none
    Bytes extra; // chunks (whole) put before IDAT
};

int channelsOf(int type) { return type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1; }

// Sample c of pixel (x, y): varied, and within the depth.
uint32_t sampleAt(const Spec& s, int x, int y, int c) {
    // Both the writer and the tests call this, so expected values come from the same formula as
    // the file. For 8-bit grey at (2, 3) it gives 74 + 303 + 6 * 13 = 455, and 455 & 255 = 199.
    uint32_t v = uint32_t(x * 37 + y * 101 + c * 59 + ((x * y) ^ c) * 13);
    // Reduced before the depth mask, which can only lower the value further, so no index reaches
    // past the six entries of PLTE.
    if (s.type == 3) v %= 6; // six palette entries
    return s.depth == 16 ? (v * 263) & 0xFFFF : v & ((1u << s.depth) - 1);
}

// Builds a complete PNG: each pass is sampled, packed and filtered into raw, then everything is
// compressed as one zlib stream and wrapped in chunks. PLTE, tRNS and extra have to precede IDAT,
// so the order of the chunk calls matters.
Bytes writePng(const Spec& s) {
    // Column steps and starts by pass. Entry 0 is the plain image with step 1, and entries 1 to 7
    // are the Adam7 passes, so one loop serves both layouts.
    static const int xs[8] = {1, 8, 8, 4, 4, 2, 2, 1}, x0[8] = {0, 0, 4, 0, 2, 0, 1, 0};
    static const int ys[8] = {1, 8, 8, 8, 4, 4, 2, 2}, y0[8] = {0, 0, 0, 4, 0, 2, 0, 1};
    // Filters look back by whole bytes. Depths under 8 bits would give 0 for a one-channel image,
    // so the distance is raised to 1.
    const int ch = channelsOf(s.type), bits = ch * s.depth, bpp = std::max(1, bits / 8);
    Bytes raw;
    int rowIndex = 0;
    for (int p = s.interlace ? 1 : 0; p <= (s.interlace ? 7 : 0); ++p) {
        // Rounds up the number of columns the pass touches. At width 13, pass 2 starts at 4 with
        // step 8: (13 - 4 + 7) / 8 = 2, columns 4 and 12. A start at or beyond the width gives 0.
        int pw = s.w > x0[p] ? (s.w - x0[p] + xs[p] - 1) / xs[p] : 0;
        int ph = s.h > y0[p] ? (s.h - y0[p] + ys[p] - 1) / ys[p] : 0;
        // A pass without columns must not leave filter bytes in the stream. A pass without rows
        // needs no such check, since the row loop does not run.
        if (pw == 0) continue;
        size_t rb = (size_t(pw) * bits + 7) / 8;
        // Starts at zero for every pass, because a pass is filtered as an image of its own and its
        // first row has nothing above it.
        Bytes prev(rb, 0);
        for (int y = 0; y < ph; ++y) {
            Bytes row(rb, 0);
            for (int x = 0; x < pw; ++x)
                for (int c = 0; c < ch; ++c) {
                    uint32_t v = sampleAt(s, x0[p] + x * xs[p], y0[p] + y * ys[p], c);
                    if (s.depth == 16) {
                        row[size_t(x * ch + c) * 2] = uint8_t(v >> 8);
                        row[size_t(x * ch + c) * 2 + 1] = uint8_t(v);
                    } else {
                        size_t bit = size_t(x * ch + c) * size_t(s.depth);
                        // Samples are packed from the high bit down. At depth 2 the second sample
                        // has bit = 2 and is shifted by 8 - 2 - 2 = 4. The sample is already
                        // masked to its depth, so it cannot spill into a neighbour.
                        row[bit / 8] |= uint8_t(v << (8 - s.depth - bit % 8));
                    }
                }
            // The counter runs on across passes, so an interlaced image also starts passes with
            // filters other than None.
            int f = rowIndex++ % 5; // every filter in turn
            raw.push_back(uint8_t(f));
            for (size_t i = 0; i < rb; ++i) {
                // Left, above and above-left neighbours, taken from the unfiltered rows; those
                // outside the pass count as 0.
                int a = i >= size_t(bpp) ? row[i - bpp] : 0, b = y ? prev[i] : 0, c = y && i >= size_t(bpp) ? prev[i - bpp] : 0;
                int pr = a + b - c, pa = std::abs(pr - a), pb = std::abs(pr - b), pc = std::abs(pr - c);
                // Paeth resolves ties in the order a, b, c. Another order would predict different
                // bytes from the ones a decoder adds back.
                int pred = f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : f == 4 ? (pa <= pb && pa <= pc ? a : pb <= pc ? b : c) : 0;
                // The difference wraps modulo 256: a byte of 5 with prediction 10 is stored as
                // 251.
                raw.push_back(uint8_t(row[i] - pred));
            }
            prev = row;
        }
    }
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    put32(ihdr, uint32_t(s.w));
    put32(ihdr, uint32_t(s.h));
    ihdr.insert(ihdr.end(), {uint8_t(s.depth), uint8_t(s.type), 0, 0, uint8_t(s.interlace)});
    chunk(png, "IHDR", ihdr);
    if (s.type == 3) chunk(png, "PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255, 200, 100, 50, 10, 20, 30, 255, 255, 255});
    if (!s.trns.empty()) chunk(png, "tRNS", s.trns);
    png.insert(png.end(), s.extra.begin(), s.extra.end());
    // n goes in as the buffer's capacity and comes back from compress as the length used, so the
    // buffer is trimmed afterwards.
    uLongf n = compressBound(uLong(raw.size()));
    Bytes z(n);
    compress(z.data(), &n, raw.data(), uLong(raw.size()));
    z.resize(n);
    // two IDAT chunks, so the inflater carries over
    chunk(png, "IDAT", Bytes(z.begin(), z.begin() + long(n / 2)));
    chunk(png, "IDAT", Bytes(z.begin() + long(n / 2), z.end()));
    chunk(png, "IEND", {});
    return png;
}

// PIL's decode as RGBA bytes; 16-bit grey, which PIL keeps as integers,
// reduced to its high byte.
const char* kScript = R"PY(
import sys, glob, struct
from PIL import Image
for path in glob.glob(sys.argv[1] + '/*.png'):
    im = Image.open(path)
    im.load()
    if im.mode in ('I', 'I;16', 'I;16B'):
        vals = [v >> 8 for v in im.getdata()]
        g = Image.new('L', im.size)
        g.putdata(vals)
        if 'transparency' in im.info:
            g.info['transparency'] = im.info['transparency'] >> 8
        im = g
    rgba = im.convert('RGBA')
    open(path[:-4] + '.rgba', 'wb').write(rgba.tobytes())
)PY";

// Our words against PIL's straight RGBA, premultiplied as we store them.
int mismatches(const ImagePixels& ours, const Bytes& rgba) {
    // Walks our pixels and indexes rgba at four bytes each, so the caller has to check the two
    // sizes against each other first.
    int bad = 0;
    for (size_t i = 0; i < ours.argb.size(); ++i) {
        uint32_t a = rgba[4 * i + 3];
        uint32_t want = 0;
        // Opaque pixels need their own branch: the shift used for partial alpha would turn 255
        // into 255 * 255 >> 8 = 254. Alpha 0 leaves want at 0, whatever colour PIL reports.
        if (a == 255)
            want = 0xFF000000u | uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
        else if (a != 0)
            want = a << 24 | (rgba[4 * i] * a >> 8) << 16 | (rgba[4 * i + 1] * a >> 8) << 8 | (rgba[4 * i + 2] * a >> 8);
        bad += ours.argb[i] != want;
    }
    return bad;
}

} // namespace

// All files are written before PIL runs once over the directory; the second loop then reads each
// PNG back with its .rgba partner. Case names become file names, so they have to be unique.
TEST(PNGDecoder, EveryTypeAndDepthDecodesAsPilDoes) {
    std::string problem;
    std::string dir = qeltest::pilScratch(problem);
    ASSERT_FALSE(dir.empty()) << problem;
    std::vector<std::pair<std::string, Spec>> cases;
    for (int interlace : {0, 1}) {
        const std::string il = interlace ? "-adam7" : "";
        for (int d : {1, 2, 4, 8, 16}) cases.push_back({"grey" + std::to_string(d) + il, {13, 11, 0, d, interlace, {}, {}}});
        for (int d : {1, 2, 4, 8}) cases.push_back({"palette" + std::to_string(d) + il, {13, 11, 3, d, interlace, {}, {}}});
        for (int d : {8, 16}) {
            cases.push_back({"rgb" + std::to_string(d) + il, {13, 11, 2, d, interlace, {}, {}}});
            cases.push_back({"greyalpha" + std::to_string(d) + il, {13, 11, 4, d, interlace, {}, {}}});
            cases.push_back({"rgba" + std::to_string(d) + il, {13, 11, 6, d, interlace, {}, {}}});
        }
    }
    // Transparency: a palette alpha table shorter than the palette, colour
    // keys (matching some pixels of the image), tiny interlaced images.
    cases.push_back({"palette-trns", {13, 11, 3, 4, 0, {0, 128, 255, 7}, {}}});
    // The key is stored as a 16-bit value even at depth 8, so its high byte is 0. The sample at
    // (2, 3) is 199, giving the bytes 0, 199.
    cases.push_back({"grey8-key", {13, 11, 0, 8, 0, {0, uint8_t(sampleAt({13, 11, 0, 8, 0, {}, {}}, 2, 3, 0))}, {}}});
    {
        Spec s{13, 11, 2, 8, 1, {}, {}};
        // One 16-bit key per channel, and a pixel matches only when all three agree. Pixel (4, 4)
        // gives 248, 64 and 136.
        s.trns = {0, uint8_t(sampleAt(s, 4, 4, 0)), 0, uint8_t(sampleAt(s, 4, 4, 1)), 0, uint8_t(sampleAt(s, 4, 4, 2))};
        cases.push_back({"rgb8-key-adam7", s});
    }
    // Just the first pass holds a pixel here. The 3 by 2 image below fills passes 1, 4, 6 and 7,
    // leaving the others without columns or without rows.
    cases.push_back({"one-adam7", {1, 1, 6, 8, 1, {}, {}}});
    cases.push_back({"three-by-two-adam7", {3, 2, 2, 8, 1, {}, {}}});

    for (auto& [name, spec] : cases) {
        Bytes png = writePng(spec);
        std::ofstream(dir + "/" + name + ".png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), long(png.size()));
    }
    ASSERT_TRUE(qeltest::runPil(dir, kScript, problem)) << problem;
    for (auto& [name, spec] : cases) {
        SCOPED_TRACE(name);
        Bytes png = qeltest::readFile(dir + "/" + name + ".png"), rgba = qeltest::readFile(dir + "/" + name + ".rgba");
        PNGDecoder d(png.data(), png.size());
        ASSERT_TRUE(d.readHeader());
        // Asked before decode, so the answer already has to take tRNS into account as well as the
        // colour type.
        EXPECT_EQ(d.hasAlpha(), spec.type >= 4 || !spec.trns.empty());
        ImagePixels out;
        ASSERT_TRUE(d.decode(out));
        ASSERT_EQ(out.width, spec.w);
        ASSERT_EQ(out.height, spec.h);
        ASSERT_EQ(rgba.size(), out.argb.size() * 4);
        EXPECT_EQ(mismatches(out, rgba), 0);
    }
}

namespace {

Bytes gamaChunk(uint32_t g) {
    Bytes c, d;
    put32(d, g);
    chunk(c, "gAMA", d);
    return c;
}

} // namespace

// gAMA stores gamma times 100000, so 45455 means 0.45455. In a single grey row the sample is x *
// 37 modulo 256; 37 is odd, so every value from 0 to 255 occurs exactly once and the search below
// finds both greys.
TEST(PNGDecoder, GammaTableDependsOnContentVersion) {
    // One row of grey 0..255 run through the file's gamma.
    Spec s{256, 1, 0, 8, 0, {}, gamaChunk(45455)};
    Bytes png = writePng(s);
    struct Case {
        int version;
        uint32_t at255, at128;
    } cases[] = {{13, 255, 128}, {12, 254, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        PNGDecoder d(png.data(), png.size(), c.version);
        ImagePixels out;
        ASSERT_TRUE(d.decode(out));
        // find the pixel whose source sample is 255 / 128
        for (int x = 0; x < 256; ++x) {
            uint32_t src = sampleAt(s, x, 0, 0);
            if (src == 255) {
                EXPECT_EQ(out.argb[size_t(x)] & 0xFF, c.at255);
            }
            // Mid grey is compared for version 13 alone; for version 12 just the value at 255 is.
            if (src == 128 && c.version == 13) {
                EXPECT_EQ(out.argb[size_t(x)] & 0xFF, c.at128);
            }
        }
    }
}

// Starts from one valid RGB file and changes one thing per case. Without PLTE or tRNS the layout
// is fixed: signature 0 to 7, IHDR 8 to 32, the first IDAT from 33 with its data at 41. The
// offsets given to corrupt depend on this.
TEST(PNGDecoder, DamagedAndLyingFiles) {
    Spec base{13, 11, 2, 8, 0, {}, {}};
    Bytes good = writePng(base);
    auto corrupt = [&](size_t at, uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    // Replaces the first 33 bytes and recomputes the CRC, so a rejection comes from the header
    // values and not from a checksum. The row data still belongs to the 13 by 11 image.
    auto withIhdr = [&](uint32_t w, uint32_t h, int depth, int type) {
        Bytes b = good;
        Bytes ihdr;
        put32(ihdr, w);
        put32(ihdr, h);
        ihdr.insert(ihdr.end(), {uint8_t(depth), uint8_t(type), 0, 0, 0});
        Bytes head = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        chunk(head, "IHDR", ihdr);
        std::copy(head.begin(), head.end(), b.begin());
        return b;
    };
    Bytes badPalette = writePng({4, 4, 3, 8, 0, {}, {}});
    Bytes noPalette = badPalette;
    { // drop the PLTE chunk (after the 33 bytes of signature and IHDR)
        // Chunk overhead plus the length read from the file: 12 + 18 = 30 bytes for six palette
        // entries.
        size_t len = 12 + (size_t(noPalette[33]) << 24 | noPalette[34] << 16 | noPalette[35] << 8 | noPalette[36]);
        noPalette.erase(noPalette.begin() + 33, noPalette.begin() + 33 + long(len));
    }
    struct Case {
        const char* what;
        Bytes data;
        bool header, decodes;
    } cases[] = {
        {"empty", {}, false, false},
        {"bad signature", corrupt(1, 'Q'), false, false},
        {"bad IHDR CRC", corrupt(29, 0), false, false},
        {"rgb depth 4", withIhdr(13, 11, 4, 2), false, false},
        {"type 5", withIhdr(13, 11, 8, 5), false, false},
        {"zero width", withIhdr(0, 11, 8, 2), false, false},
        {"2^31 - 1 square", withIhdr(0x7FFFFFFF, 0x7FFFFFFF, 8, 2), false, false},
        {"60000 square", withIhdr(60000, 60000, 8, 6), false, false},
        {"palette without PLTE", noPalette, true, false},
        {"bad IDAT CRC: nothing decoded", corrupt(41, 0), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PNGDecoder d(c.data.data(), c.data.size());
        EXPECT_EQ(d.readHeader(), c.header);
        ImagePixels out;
        // decode is also called after readHeader has failed and must then fail too. The palette
        // case shows that a good header does not promise pixels.
        EXPECT_EQ(d.decode(out), c.decodes);
    }
}

// A damaged later chunk does not make decode fail: the rows already inflated stay, and the rest of
// the image keeps its full size.
TEST(PNGDecoder, SecondIdatWithBadCrcKeepsWhatTheFirstGave) {
    Spec s{64, 64, 0, 8, 0, {}, {}};
    Bytes png = writePng(s);
    // The CRC of the second IDAT sits just before IEND's 12 bytes.
    png[png.size() - 12 - 1] ^= 0xFF;
    PNGDecoder d(png.data(), png.size());
    ImagePixels out;
    ASSERT_TRUE(d.decode(out));
    ASSERT_EQ(out.argb.size(), size_t(64 * 64));
    EXPECT_EQ(out.argb[0], 0xFF000000u | sampleAt(s, 0, 0, 0) * 0x010101u); // the top is there
    EXPECT_EQ(out.argb[63 * 64 + 63], 0xFF000000u);                         // the bottom reads as zero samples
}

// Written by hand because writePng cannot set a chosen pixel. The row is filter 0, then red 255
// with alpha 128: 255 * 128 >> 8 = 127, or 0x7F, where dividing by 255 would give 128.
TEST(PNGDecoder, HalfAlphaPremultipliesByShift) {
    Bytes raw = {0, 255, 0, 0, 128};
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, ihdr, z(64);
    put32(ihdr, 1);
    put32(ihdr, 1);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    uLongf n = z.size();
    compress(z.data(), &n, raw.data(), uLong(raw.size()));
    z.resize(n);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    PNGDecoder d(png.data(), png.size());
    ImagePixels out;
    ASSERT_TRUE(d.decode(out));
    EXPECT_EQ(out.argb[0], 0x807F0000u);
}
