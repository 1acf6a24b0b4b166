// JPEG decoding checked against an independent decoder (python3 with PIL) on
// files PIL writes: baseline with and without chroma subsampling,
// progressive, greyscale and CMYK, reduced sizes, truncated and lying
// streams; then the JPEG bitmap tags of a movie, and swfrender drawing a
// shape filled with one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/bitmap/BitmapCharacter.h"
#include "render/bitmap/JPEGDecoder.h"
#include "render/bitmap/JpegBitmap.h"
#include "render/raster/HalfSizeLevels.h"
#include "tests/render/bitmap/PilReference.h"
#include "tests/render/raster/RasterTestCanvas.h"
#include "tests/support/SwfWriter.h"
#include "tools/swfrender/MovieBitmaps.h"
#include "tools/swfrender/ShapeRender.h"

using namespace coreplayer;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes NAME.jpg and NAME.raw (PIL's own decode: RGB, or CMYK for the CMYK
// file, as PIL reports it) for each case, and reduced.raw: PIL's 1/8 draft
// of big.jpg.
const char* kScript = R"PY(
import sys
from PIL import Image
d = sys.argv[1]
def gradient(w, h):
    im = Image.new('RGB', (w, h))
    im.putdata([((x * 255) // w, (y * 255) // h, ((x * y) * 7 + (x ^ y) * 40) % 256) for y in range(h) for x in range(w)])
    return im
im = gradient(37, 29)
cases = {
    'baseline444': (im, dict(quality=90, subsampling=0)),
    'baseline420': (im, dict(quality=75, subsampling=2)),
    'progressive': (im, dict(quality=85, progressive=True)),
    'baseline422': (im, dict(quality=80, subsampling=1)),
    'restarts420': (im, dict(quality=70, subsampling=2, restart_marker_rows=1)),
    'progressive420': (im, dict(quality=60, subsampling=2, progressive=True, optimize=True)),
    'grey': (im.convert('L'), dict(quality=90)),
    'cmyk': (im.convert('CMYK'), dict(quality=95)),
    'big': (gradient(100, 100), dict(quality=90)),
}
for name, (image, opts) in cases.items():
    image.save('%s/%s.jpg' % (d, name), 'JPEG', **opts)
    back = Image.open('%s/%s.jpg' % (d, name))
    back = back if back.mode == 'CMYK' else back.convert('RGB')
    open('%s/%s.raw' % (d, name), 'wb').write(back.tobytes())
for n in (2, 4, 8):
    r = Image.open('%s/big.jpg' % d)
    r.draft('RGB', (100 // n, 100 // n))
    r = r.convert('RGB')
    open('%s/reduced%d.raw' % (d, n), 'wb').write(('%d %d\n' % r.size).encode() + r.tobytes())
gradient(64, 48).save('%s/square.jpg' % d, 'JPEG', quality=80)
for n in (2, 4, 8):
    r = Image.open('%s/square.jpg' % d)
    r.draft('RGB', (64 // n, 48 // n))
    r = r.convert('RGB')
    open('%s/square%d.raw' % (d, n), 'wb').write(('%d %d\n' % r.size).encode() + r.tobytes())
)PY";

using qeltest::readFile;

// The files PIL wrote, made once for the whole run; empty with a reason in
// pilProblem when they could not be made.
std::string pilProblem;
const std::string& pilDir() {
    static std::string dir = [] {
        std::string d = qeltest::pilScratch(pilProblem);
        if (d.empty() || !qeltest::runPil(d, kScript, pilProblem)) return std::string();
        return d;
    }();
    return dir;
}

#define REQUIRE_PIL() ASSERT_FALSE(pilDir().empty()) << pilProblem

Bytes pilFile(const std::string& name) { return readFile(pilDir() + "/" + name); }

// Largest channel difference between our pixels and PIL's RGB bytes.
int maxDifference(const ImagePixels& ours, const Bytes& rgb) {
    int worst = 0;
    for (size_t i = 0; i < ours.argb.size() && 3 * i + 2 < rgb.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            int mine = int(ours.argb[i] >> (16 - 8 * c) & 0xFF);
            worst = std::max(worst, std::abs(mine - int(rgb[3 * i + c])));
        }
    return worst;
}

bool decodeBytes(const Bytes& jpeg, ImagePixels& out, int reduction = 1, bool plain = false, int* error = nullptr) {
    JPEGDecoder d;
    d.usePlainPath(plain);
    bool ok = d.open(jpeg.data(), jpeg.size()) && d.decode(out, reduction);
    if (error) *error = d.error();
    return ok;
}

} // namespace

TEST(JPEGDecoder, DecodesAsPilDoes) {
    REQUIRE_PIL();
    for (const char* name : {"baseline444", "baseline420", "progressive", "grey", "baseline422", "restarts420",
                             "progressive420"}) {
        SCOPED_TRACE(name);
        Bytes jpeg = pilFile(std::string(name) + ".jpg"), rgb = pilFile(std::string(name) + ".raw");
        ImagePixels fast, plain;
        ASSERT_TRUE(decodeBytes(jpeg, fast));
        ASSERT_TRUE(decodeBytes(jpeg, plain, 1, true));
        EXPECT_EQ(fast.width, 37);
        EXPECT_EQ(fast.height, 29);
        ASSERT_EQ(rgb.size(), size_t(37 * 29 * 3));
        EXPECT_LE(maxDifference(fast, rgb), 1);
        EXPECT_EQ(fast.argb, plain.argb); // the packed fast path and the plain rows agree
        for (uint32_t p : fast.argb) ASSERT_EQ(p >> 24, 0xFFu);
    }
}

TEST(JPEGDecoder, CmykInvertedSamplesBecomeRgb) {
    REQUIRE_PIL();
    Bytes jpeg = pilFile("cmyk.jpg"), cmyk = pilFile("cmyk.raw");
    ImagePixels out;
    ASSERT_TRUE(decodeBytes(jpeg, out));
    ASSERT_EQ(cmyk.size(), out.argb.size() * 4);
    // PIL reports ink amounts; the file (and libjpeg) hold them inverted.
    int worst = 0;
    for (size_t i = 0; i < out.argb.size(); ++i) {
        uint32_t K = 255 - cmyk[4 * i + 3];
        for (int c = 0; c < 3; ++c) {
            uint32_t v = 255 - cmyk[4 * i + c];
            int expected = int((v * K + v * K / 256 + 1) >> 8 & 0xFF);
            worst = std::max(worst, std::abs(int(out.argb[i] >> (16 - 8 * c) & 0xFF) - expected));
        }
    }
    EXPECT_LE(worst, 1);
}

TEST(JPEGDecoder, ReducedSizesMatchPilDraft) {
    REQUIRE_PIL();
    Bytes jpeg = pilFile("big.jpg");
    for (int n : {2, 4, 8}) {
        SCOPED_TRACE(n);
        Bytes raw = pilFile("reduced" + std::to_string(n) + ".raw");
        size_t nl = std::string(raw.begin(), raw.end()).find('\n');
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(raw.data()), "%d %d", &w, &h), 2);
        ImagePixels out;
        ASSERT_TRUE(decodeBytes(jpeg, out, n));
        EXPECT_EQ(out.width, (100 + n - 1) / n); // 1/8 of 100 is 13
        EXPECT_EQ(out.width, w);
        EXPECT_EQ(out.height, h);
        EXPECT_LE(maxDifference(out, Bytes(raw.begin() + long(nl) + 1, raw.end())), 1);
    }
}

TEST(JPEGDecoder, TruncatedStreamEndsWithSuppliedMarker) {
    REQUIRE_PIL();
    for (const char* name : {"baseline444", "progressive"}) {
        SCOPED_TRACE(name);
        Bytes jpeg = pilFile(std::string(name) + ".jpg"), rgb = pilFile(std::string(name) + ".raw");
        ImagePixels full, cut;
        ASSERT_TRUE(decodeBytes(jpeg, full));
        Bytes half(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 3 / 4));
        ASSERT_TRUE(decodeBytes(half, cut));
        EXPECT_EQ(cut.width, 37);
        EXPECT_EQ(cut.height, 29);
        ASSERT_EQ(cut.argb.size(), full.argb.size());
    }
}

// Offset of the SOF0/SOF2 height field of a JPEG file.
size_t frameSizeAt(const Bytes& j) {
    for (size_t i = 2; i + 9 < j.size();) {
        if (j[i] != 0xFF) return 0;
        uint8_t m = j[i + 1];
        if (m == 0xC0 || m == 0xC2) return i + 5;
        i += 2 + (size_t(j[i + 2]) << 8 | j[i + 3]);
    }
    return 0;
}

TEST(JPEGDecoder, BadAndLyingStreamsFailWithTheirCodes) {
    REQUIRE_PIL();
    Bytes good = pilFile("baseline420.jpg");
    size_t at = frameSizeAt(good);
    ASSERT_NE(at, 0u);
    auto sized = [&](int w, int h) {
        Bytes b = good;
        b[at] = uint8_t(h >> 8), b[at + 1] = uint8_t(h), b[at + 2] = uint8_t(w >> 8), b[at + 3] = uint8_t(w);
        return b;
    };
    struct Case {
        const char* what;
        Bytes data;
        bool ok;
        int code; // expected error when not ok; < 0: any libjpeg code
    } cases[] = {
        {"empty", {}, false, -1},
        {"not a JPEG", {'P', 'N', 'G', 0, 1, 2, 3, 4}, false, -1},
        {"start marker only", {0xFF, 0xD8}, false, -1},
        {"tables only, no image", {0xFF, 0xD8, 0xFF, 0xD9}, false, -1},
        {"65501 wide", sized(65501, 8), false, JPEGDecoder::kTooLarge},
        {"65500 wide", sized(65500, 8), true, 0},
        {"60000 square, few bytes", sized(60000, 60000), false, JPEGDecoder::kOutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImagePixels out;
        int error = 0;
        bool ok = decodeBytes(c.data, out, 1, false, &error);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(out.width, 65500);
            EXPECT_EQ(out.height, 8);
        } else {
            EXPECT_TRUE(out.argb.empty());
            if (c.code < 0)
                EXPECT_LT(error, 0);
            else
                EXPECT_EQ(error, c.code);
        }
    }
}

TEST(JPEGDecoder, EndOfImageSkipsFollowingAppSegments) {
    REQUIRE_PIL();
    Bytes jpeg = pilFile("grey.jpg");
    Bytes data = jpeg;
    const uint8_t app[] = {0xFF, 0xE1, 0x00, 0x05, 'a', 'b', 'c', 0xFF, 0xEE, 0x00, 0x02};
    data.insert(data.end(), app, app + sizeof app);
    const uint8_t tail[] = {0xFF, 0xE2, 0x00, 0x40, 'x'}; // its length runs past the data: stays
    data.insert(data.end(), tail, tail + sizeof tail);
    JPEGDecoder d;
    ImagePixels out;
    ASSERT_TRUE(d.open(data.data(), data.size()));
    ASSERT_TRUE(d.decode(out));
    EXPECT_EQ(d.position(), jpeg.size() + sizeof app);
}

// Opening reports a bad Huffman table to its caller, whatever number the
// libjpeg in use gives that message; other failures do not.
TEST(JPEGDecoder, OpenTellsABadHuffmanTable) {
    REQUIRE_PIL();
    const Bytes good = pilFile("baseline420.jpg");
    // The first segment with this marker, its offset (0 when absent).
    auto segment = [&](uint8_t marker) {
        for (size_t i = 2; i + 4 <= good.size() && good[i] == 0xFF;) {
            if (good[i + 1] == marker) return i;
            i += 2 + (size_t(good[i + 2]) << 8 | good[i + 3]);
        }
        return size_t(0);
    };
    const size_t dht = segment(0xC4), dqt = segment(0xDB);
    ASSERT_NE(dht, 0u);
    ASSERT_NE(dqt, 0u);
    Bytes tooManyCodes = good; // 16 counts of 255: more than 256 symbols
    std::fill(tooManyCodes.begin() + long(dht + 5), tooManyCodes.begin() + long(dht + 21), 0xFF);
    Bytes countsPastSegment = good; // 200 symbols in a segment far shorter
    std::fill(countsPastSegment.begin() + long(dht + 5), countsPastSegment.begin() + long(dht + 21), 0);
    countsPastSegment[dht + 5 + 7] = 200;
    Bytes badQuantIndex = good; // table number 7 of 4
    badQuantIndex[dqt + 4] = 0x07;
    struct Case {
        const char* what;
        Bytes data;
        bool badHuffman;
    } cases[] = {
        {"more than 256 codes", tooManyCodes, true},
        {"counts past the segment", countsPastSegment, true},
        {"bad quantisation table number", badQuantIndex, false},
        {"not a JPEG", {'P', 'N', 'G', 0, 1, 2, 3, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JPEGDecoder d;
        bool flag = false;
        EXPECT_FALSE(d.open(c.data.data(), c.data.size(), &flag));
        EXPECT_EQ(flag, c.badHuffman);
        if (c.badHuffman) EXPECT_EQ(d.error(), JPEGDecoder::kBadHuffmanTable);
        else EXPECT_LT(d.error(), 0);
    }
    JPEGDecoder d;
    bool flag = false;
    EXPECT_TRUE(d.open(good.data(), good.size(), &flag));
    EXPECT_FALSE(flag);
}

// ---- The bitmap tags ----

namespace {

// Splits a JPEG file into a tables-only stream (its DQT and DHT segments)
// and the image without them, as DefineBits and JPEGTables hold them.
void splitTables(const Bytes& j, Bytes& tables, Bytes& image) {
    tables = {0xFF, 0xD8};
    image = {0xFF, 0xD8};
    size_t i = 2;
    while (i + 4 <= j.size() && j[i] == 0xFF && j[i + 1] != 0xDA) {
        size_t n = 2 + (size_t(j[i + 2]) << 8 | j[i + 3]);
        Bytes& to = (j[i + 1] == 0xDB || j[i + 1] == 0xC4) ? tables : image;
        to.insert(to.end(), j.begin() + long(i), j.begin() + long(i + n));
        i += n;
    }
    image.insert(image.end(), j.begin() + long(i), j.end());
    tables.insert(tables.end(), {0xFF, 0xD9});
}

Bytes deflated(const Bytes& raw) {
    uLongf n = compressBound(uLong(raw.size()));
    Bytes z(n);
    compress(z.data(), &n, raw.data(), uLong(raw.size()));
    z.resize(n);
    return z;
}

// Tag body after the id of DefineBitsJPEG3 (deblock < 0) or JPEG4.
Bytes withAlpha(const Bytes& jpeg, const Bytes& alpha, int deblock) {
    uint32_t n = uint32_t(jpeg.size());
    Bytes b = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    if (deblock >= 0) b.insert(b.end(), {uint8_t(deblock), uint8_t(deblock >> 8)});
    b.insert(b.end(), jpeg.begin(), jpeg.end());
    Bytes z = deflated(alpha);
    b.insert(b.end(), z.begin(), z.end());
    return b;
}

Bytes withId(uint16_t id, const Bytes& body) {
    // Sized once and filled in place: g++ 12 misreads an insert after a
    // two-byte list as a copy out of bounds.
    Bytes b(body.size() + 2);
    b[0] = uint8_t(id);
    b[1] = uint8_t(id >> 8);
    std::copy(body.begin(), body.end(), b.begin() + 2);
    return b;
}

} // namespace

TEST(JpegBitmap, EveryJpegTagOfAMovieDecodes) {
    REQUIRE_PIL();
    Bytes jpeg = pilFile("baseline444.jpg"), rgb = pilFile("baseline444.raw");
    Bytes tables, image;
    splitTables(jpeg, tables, image);
    Bytes alpha(37 * 29);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(i * 7);
    Bytes prefixed = {0xFF, 0xD9, 0xFF, 0xD8};
    prefixed.insert(prefixed.end(), jpeg.begin() + 2, jpeg.end());

    qeltest::SwfMovie m(10);
    m.tag(JpegBitmap::kJpegTables, tables);
    m.tag(JpegBitmap::kDefineBits, withId(1, image));
    m.tag(JpegBitmap::kDefineBitsJpeg2, withId(2, jpeg));
    m.tag(JpegBitmap::kDefineBitsJpeg2, withId(3, prefixed));
    m.tag(JpegBitmap::kDefineBitsJpeg3, withId(4, withAlpha(jpeg, alpha, -1)));
    // Deblocking 0: the pixels stay comparable with PIL's (deblocking has tests of its own).
    m.tag(JpegBitmap::kDefineBitsJpeg4, withId(5, withAlpha(jpeg, alpha, 0)));
    m.tag(JpegBitmap::kDefineBitsJpeg3, withId(6, withAlpha(jpeg, Bytes(10, 0), -1))); // short plane
    // A plane that breaks off after its first two rows: they take their
    // alpha, the rest stays opaque, and the image is kept.
    Bytes broken = withAlpha(jpeg, alpha, -1);
    {
        Bytes z = deflated(alpha);
        Bytes rows = deflated(Bytes(alpha.begin(), alpha.begin() + 2 * 37));
        // The zlib stream of the first two rows with a check value that
        // does not match: inflating the third row fails.
        broken.resize(broken.size() - z.size());
        broken.insert(broken.end(), rows.begin(), rows.end() - 4);
        broken.insert(broken.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    }
    m.tag(JpegBitmap::kDefineBitsJpeg3, withId(7, broken));
    // No plane at all after the JPEG data: DefineBitsJPEG3 is still
    // transparent (opaque pixels), DefineBitsJPEG4 is not.
    for (int deblock : {-1, 0}) {
        Bytes bare = withAlpha(jpeg, {}, deblock);
        bare.resize(bare.size() - deflated({}).size());
        m.tag(deblock < 0 ? JpegBitmap::kDefineBitsJpeg3 : JpegBitmap::kDefineBitsJpeg4, withId(deblock < 0 ? 8 : 9, bare));
    }
    m.showFrame();
    Bytes swf = m.build();
    swfrender::MovieBitmaps bitmaps(swf);

    for (uint16_t id = 1; id <= 9; ++id) {
        SCOPED_TRACE(id);
        auto* b = dynamic_cast<JpegBitmap*>(bitmaps.find(id));
        ASSERT_NE(b, nullptr);
        const SamplerBitmap& s = b->pixels();
        ASSERT_EQ(s.width, 37);
        ASSERT_EQ(s.height, 29);
        EXPECT_EQ(s.format, SamplerBitmap::kArgb);
        EXPECT_EQ(b->hasAlpha(), id >= 4 && id != 9);
        int worst = 0;
        for (int i = 0; i < 37 * 29; ++i) {
            uint32_t p = b->pixel(i % 37, i / 37);
            uint32_t a = id == 4 || id == 5 ? alpha[size_t(i)] : id == 6 && i >= 10 ? 255 : id == 6 ? 0 : 255;
            if (id == 7)
                a = i < 2 * 37 ? alpha[size_t(i)] : 255;
            ASSERT_EQ(p >> 24, a) << i;
            for (int c = 0; c < 3; ++c) {
                // The colours are premultiplied already: held to the alpha.
                int expected = std::min(int(rgb[size_t(3 * i + c)]), int(a));
                worst = std::max(worst, std::abs(int(p >> (16 - 8 * c) & 0xFF) - expected));
            }
        }
        EXPECT_LE(worst, 1);
    }
    EXPECT_TRUE(bitmaps.warnings.empty());
}

// A JPEG tag decoded straight at 1/2, 1/4 and 1/8: the colours are PIL's
// draft (its DCT-scaled decode), the alpha of each pixel the truncated
// average of its block of the tag's plane, the colours held to it.
TEST(JpegBitmap, ScaledDecodeIsTheDraftWithBlockAveragedAlpha) {
    REQUIRE_PIL();
    Bytes jpeg = pilFile("square.jpg");
    const int W = 64, H = 48;
    Bytes alpha(size_t(W * H));
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t((i * 37 + i / W * 11) % 256);
    Bytes shortPlane = withAlpha(jpeg, Bytes(size_t(W) * 5 + 3, 0), -1); // 5 whole rows and 3 bytes
    struct Case {
        const char* name;
        int tag;
        Bytes body;
        int alphaKind; // 0 none, 1 the plane, 2 the short plane
    } cases[] = {
        {"jpeg2", JpegBitmap::kDefineBitsJpeg2, jpeg, 0},
        {"jpeg3", JpegBitmap::kDefineBitsJpeg3, withAlpha(jpeg, alpha, -1), 1},
        {"jpeg4", JpegBitmap::kDefineBitsJpeg4, withAlpha(jpeg, alpha, 0), 1},
        {"jpeg3 short plane", JpegBitmap::kDefineBitsJpeg3, shortPlane, 2},
    };
    for (const Case& c : cases)
        for (int n : {2, 4, 8}) {
            SCOPED_TRACE(std::string(c.name) + " 1/" + std::to_string(n));
            Bytes raw = pilFile("square" + std::to_string(n) + ".raw");
            size_t nl = std::string(raw.begin(), raw.end()).find('\n');
            Bytes rgb(raw.begin() + long(nl) + 1, raw.end());
            auto b = JpegBitmap::decodeScaled(c.tag, c.body.data(), c.body.size(), n);
            ASSERT_NE(b, nullptr);
            const int w = W / n, h = H / n;
            ASSERT_EQ(b->pixels().width, w);
            ASSERT_EQ(b->pixels().height, h);
            ASSERT_EQ(rgb.size(), size_t(w * h * 3));
            EXPECT_EQ(b->hasAlpha(), c.alphaKind != 0);
            int worst = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint32_t sum = 0;
                    for (int v = 0; v < n; ++v)
                        for (int u = 0; u < n; ++u) {
                            size_t i = size_t((y * n + v) * W + x * n + u);
                            sum += c.alphaKind == 1 ? alpha[i] : c.alphaKind == 2 && i < size_t(W) * 5 ? 0 : 255;
                        }
                    uint32_t a = sum / uint32_t(n * n), p = b->pixel(x, y);
                    ASSERT_EQ(p >> 24, a) << x << "," << y;
                    for (int k = 0; k < 3; ++k) {
                        int expected = std::min(int(rgb[size_t(3 * (y * w + x) + k)]), int(a));
                        worst = std::max(worst, std::abs(int(p >> (16 - 8 * k) & 0xFF) - expected));
                    }
                }
            EXPECT_LE(worst, 1);
        }

    // Sides that are not a multiple of the factor round up, and a block cut
    // by the edge averages the pixels it holds.
    Bytes big = pilFile("big.jpg");
    Bytes body = withAlpha(big, Bytes(100 * 100, 100), -1);
    auto edge = JpegBitmap::decodeScaled(JpegBitmap::kDefineBitsJpeg3, body.data(), body.size(), 8);
    ASSERT_NE(edge, nullptr);
    ASSERT_EQ(edge->pixels().width, 13);
    for (int i = 0; i < 13 * 13; ++i) ASSERT_EQ(edge->pixel(i % 13, i / 13) >> 24, 100u) << i;

    // What is never decoded scaled: other factors and tags, PNG data, a
    // corrupt plane and bad JPEG data (the caller reduces the full image).
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    // A plane whose zlib stream breaks off after two rows with a check
    // value that does not match.
    Bytes corrupt = withAlpha(jpeg, alpha, -1);
    {
        Bytes z = deflated(alpha);
        Bytes rows = deflated(Bytes(alpha.begin(), alpha.begin() + 2 * W));
        corrupt.resize(corrupt.size() - z.size());
        corrupt.insert(corrupt.end(), rows.begin(), rows.end() - 4);
        corrupt.insert(corrupt.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    }
    Bytes badJpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x01, 0x02, 0x03, 0x04};
    struct Refused {
        const char* name;
        int tag;
        Bytes body;
        int factor;
    } refused[] = {
        {"factor 3", JpegBitmap::kDefineBitsJpeg2, jpeg, 3},
        {"factor 1", JpegBitmap::kDefineBitsJpeg2, jpeg, 1},
        {"DefineBits", JpegBitmap::kDefineBits, jpeg, 2},
        {"lossless tag", 20, jpeg, 2},
        {"PNG data", JpegBitmap::kDefineBitsJpeg2, png, 2},
        {"corrupt plane", JpegBitmap::kDefineBitsJpeg3, corrupt, 2},
        {"bad JPEG", JpegBitmap::kDefineBitsJpeg2, badJpeg, 4},
        {"truncated header", JpegBitmap::kDefineBitsJpeg3, Bytes{1, 0}, 2},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(JpegBitmap::decodeScaled(r.tag, r.body.data(), r.body.size(), r.factor), nullptr);
    }
}

// A JPEG image first drawn at 1/4 of its size is drawn from its scaled
// decode, without decoding the full image; the level stays what it was
// once the full image has been decoded and shown.
TEST(JpegBitmap, AFillAtAQuarterDrawsTheScaledDecode) {
    REQUIRE_PIL();
    Bytes jpeg = pilFile("square.jpg"), raw = pilFile("square4.raw");
    Bytes rgb(raw.begin() + long(std::string(raw.begin(), raw.end()).find('\n')) + 1, raw.end());
    const int w = 16, h = 12;
    BitmapCache cache;
    CachedBitmapCharacter::Source source;
    source.tagCode = JpegBitmap::kDefineBitsJpeg2;
    source.body = jpeg.data();
    source.length = jpeg.size();
    CachedBitmapCharacter image(cache, source);
    auto draw = [&](double scale) {
        auto cv = std::make_unique<rastertest::Canvas>(64, 48, 1);
        RColor* c = cv->newColour();
        c->setKind(RColor::kBitmap);
        RBitmapFill* f = c->bitmapFill();
        f->bitmap = &image;
        f->fillType = 0x43; // clipped, not smoothed
        ColorTransform::setIdentity(f->colorTransform);
        const int32_t a = int32_t(std::lround(65536 / scale));
        f->deviceToBitmap = MATRIX{a, 0, 0, a, 0, 0, 2};
        c->buildCache();
        cv->add({{{0, 0}, {64, 0}, {64, 48}, {0, 48}}}, c);
        cv->raster.paintToSurface();
        return cv;
    };
    // The level the full image's 2 x 2 chain would give.
    std::vector<uint32_t> reduced;
    {
        JPEGDecoder d;
        ImagePixels full;
        ASSERT_TRUE(d.open(jpeg.data(), jpeg.size()) && d.decode(full));
        SamplerBitmap top{};
        top.format = SamplerBitmap::kArgb;
        top.width = full.width, top.height = full.height, top.rowBytes = full.width * 4;
        top.pixels = reinterpret_cast<const uint8_t*>(full.argb.data());
        HalfSizeChain chain;
        const SamplerBitmap* l2 = chain.level(top, 2);
        ASSERT_NE(l2, nullptr);
        const uint32_t* words = reinterpret_cast<const uint32_t*>(l2->pixels);
        reduced.assign(words, words + w * h);
    }
    auto check = [&](const rastertest::Canvas& cv, const char* when) {
        SCOPED_TRACE(when);
        int fromPil = 0, fromChain = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = cv.at(x, y);
                ASSERT_EQ(p >> 24, 0xFFu);
                for (int k = 0; k < 3; ++k) {
                    int mine = int(p >> (16 - 8 * k) & 0xFF);
                    fromPil = std::max(fromPil, std::abs(mine - int(rgb[size_t(3 * (y * w + x) + k)])));
                    fromChain = std::max(fromChain, std::abs(mine - int(reduced[size_t(y * w + x)] >> (16 - 8 * k) & 0xFF)));
                }
            }
        EXPECT_LE(fromPil, 1);
        EXPECT_GT(fromChain, 4); // not the reduced full image
    };
    check(*draw(0.25), "first shown at a quarter");
    EXPECT_EQ(image.decodeCount(), 0);
    EXPECT_FALSE(image.holdsPixels());
    // Shown at full size: decoded whole.
    auto whole = draw(1);
    EXPECT_EQ(image.decodeCount(), 1);
    EXPECT_EQ(whole->at(63, 47) >> 24, 0xFFu);
    check(*draw(0.25), "after the full image was shown");
}

TEST(JpegBitmap, MalformedTagsFailWithAMessage) {
    REQUIRE_PIL();
    Bytes jpeg = pilFile("grey.jpg");
    Bytes lying = withAlpha(jpeg, {1, 2, 3}, -1);
    lying[3] = 0x7F; // alpha offset far past the tag
    struct Case {
        int tag;
        Bytes body;
    } cases[] = {
        {JpegBitmap::kDefineBitsJpeg3, {1, 0}},
        {JpegBitmap::kDefineBitsJpeg3, lying},
        {JpegBitmap::kDefineBitsJpeg4, {0, 0, 0, 0, 0}},
        {JpegBitmap::kDefineBitsJpeg2, {0x89, 'P', 'N', 'G'}},
        {JpegBitmap::kDefineBits, Bytes(jpeg.begin(), jpeg.begin() + 20)},
        {20, jpeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        std::string error;
        EXPECT_EQ(JpegBitmap::decode(c.tag, c.body.data(), c.body.size(), nullptr, 0, error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

// A bad Huffman table in a tag's own JPEG data is bad content (the caller
// marks the content invalid); every other failure, a bad table in the
// JPEGTables of DefineBits included, is a plain one.
TEST(JpegBitmap, ABadHuffmanTableOfTheTagsOwnDataIsBadData) {
    REQUIRE_PIL();
    const Bytes jpeg = pilFile("baseline420.jpg");
    // The offset of each segment up to and with the scan's.
    auto segments = [](const Bytes& j) {
        std::vector<size_t> at;
        for (size_t i = 2; i + 4 <= j.size() && j[i] == 0xFF; i += 2 + (size_t(j[i + 2]) << 8 | j[i + 3])) {
            at.push_back(i);
            if (j[i + 1] == 0xDA) break;
        }
        return at;
    };
    auto first = [&](const Bytes& j, uint8_t marker) {
        for (size_t i : segments(j))
            if (j[i + 1] == marker) return i;
        return size_t(0);
    };
    // A copy with every DHT segment counting 16 x 255 codes.
    auto badHuffman = [&](Bytes j) {
        for (size_t i : segments(j))
            if (j[i + 1] == 0xC4) std::fill(j.begin() + long(i + 5), j.begin() + long(i + 21), 0xFF);
        return j;
    };
    ASSERT_NE(first(jpeg, 0xDA), 0u);
    ASSERT_NE(first(jpeg, 0xDB), 0u);
    Bytes tables, image;
    splitTables(jpeg, tables, image);
    ASSERT_NE(first(image, 0xDA), 0u);
    const Bytes bad = badHuffman(jpeg), badTables = badHuffman(tables);
    // DefineBits data with bad tables of its own before its scan.
    Bytes imageBad = image;
    imageBad.insert(imageBad.begin() + long(first(image, 0xDA)), badTables.begin() + 2, badTables.end() - 2);
    const Bytes cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 3));
    const Bytes beforeScan(jpeg.begin(), jpeg.begin() + long(first(jpeg, 0xDA)));
    Bytes badQuant = jpeg;
    badQuant[first(jpeg, 0xDB) + 4] = 0x07; // table number 7 of 4
    struct Case {
        const char* what;
        int tag;
        Bytes body;
        const Bytes* tables;
        bool badData;
    } cases[] = {
        {"DefineBitsJPEG2", JpegBitmap::kDefineBitsJpeg2, bad, nullptr, true},
        {"DefineBitsJPEG3", JpegBitmap::kDefineBitsJpeg3, withAlpha(bad, Bytes(4, 9), -1), nullptr, true},
        {"DefineBitsJPEG4", JpegBitmap::kDefineBitsJpeg4, withAlpha(bad, Bytes(4, 9), 0), nullptr, true},
        {"DefineBits, its own table", JpegBitmap::kDefineBits, imageBad, &tables, true},
        {"DefineBits without JPEGTables", JpegBitmap::kDefineBits, bad, nullptr, true},
        {"DefineBits, the JPEGTables' table", JpegBitmap::kDefineBits, image, &badTables, false},
        {"cut before its scan", JpegBitmap::kDefineBitsJpeg2, beforeScan, nullptr, false},
        {"cut", JpegBitmap::kDefineBitsJpeg2, cut, nullptr, false},
        {"bad quantisation table number", JpegBitmap::kDefineBitsJpeg2, badQuant, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        bool badData = false;
        auto b = JpegBitmap::decode(c.tag, c.body.data(), c.body.size(), c.tables ? c.tables->data() : nullptr,
                                    c.tables ? c.tables->size() : 0, error, size_t(256) << 20, 13, &badData);
        EXPECT_EQ(badData, c.badData);
        // A cut stream may still decode (its end reads as an end-of-image
        // marker); every other case fails.
        if (std::string(c.what) != "cut") {
            EXPECT_EQ(b, nullptr);
            EXPECT_FALSE(error.empty());
        }
    }

    // A bitmap character of such data fails and tells its cache, once;
    // the cache's owner is told nothing for plain failures.
    for (bool isBad : {true, false}) {
        SCOPED_TRACE(isBad);
        BitmapCache cache;
        int told = 0;
        cache.setBadDataHandler([&] { ++told; });
        CachedBitmapCharacter::Source source;
        source.tagCode = JpegBitmap::kDefineBitsJpeg2;
        source.body = isBad ? bad.data() : badQuant.data();
        source.length = isBad ? bad.size() : badQuant.size();
        CachedBitmapCharacter character(cache, source);
        character.prepare();
        EXPECT_TRUE(character.failed());
        EXPECT_EQ(character.lockPixels(), nullptr);
        character.rebuild();
        EXPECT_EQ(told, isBad ? 1 : 0);
    }
}

TEST(JpegBitmap, SwfrenderDrawsAJpegFill) {
    REQUIRE_PIL();
    Bytes jpeg = pilFile("baseline444.jpg");
    std::string error;
    auto decoded = JpegBitmap::decode(JpegBitmap::kDefineBitsJpeg2, jpeg.data(), jpeg.size(), nullptr, 0, error);
    ASSERT_NE(decoded, nullptr) << error;

    // A 148 x 116 pixel rectangle at the origin filled with bitmap 3, each
    // texel 4 pixels square, not smoothed.
    qeltest::ShapeWriter shape(3);
    int fill = shape.addFill(qeltest::FillStyle::bitmap(3, qeltest::Matrix::scale(80 << 16, 80 << 16, 0, 0), 0x43));
    shape.startRecords();
    shape.styleChange().moveTo(0, 0).fill1(fill).end();
    shape.lineTo(37 * 80, 0).lineTo(0, 29 * 80).lineTo(-37 * 80, 0).lineTo(0, -29 * 80).endShape();
    qeltest::SwfMovie m(10);
    m.tag(JpegBitmap::kDefineBitsJpeg2, withId(3, jpeg));
    const int32_t bounds[4] = {0, 37 * 80, 0, 29 * 80};
    m.tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(7, bounds, shape));
    m.showFrame();
    Bytes swf = m.build();
    swfrender::MovieBitmaps bitmaps(swf);
    swfrender::RenderedShape out;
    ASSERT_TRUE(swfrender::renderShape(swf, 7, 1.0, 4, 0xFFFFFF, out, error,
                                       [&](uint16_t id) { return bitmaps.find(id); }))
        << error;
    EXPECT_TRUE(bitmaps.warnings.empty());
    ASSERT_GE(out.width, 37 * 4);
    ASSERT_GE(out.height, 29 * 4);
    int differing = 0;
    for (int ty = 0; ty < 29; ++ty)
        for (int tx = 0; tx < 37; ++tx)
            differing += (out.pixels[size_t(ty * 4 + 2) * size_t(out.width) + size_t(tx * 4 + 2)] & 0xFFFFFF) !=
                         (decoded->pixel(tx, ty) & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
}
