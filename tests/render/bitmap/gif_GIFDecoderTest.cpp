// GIF decoding checked against PIL on files PIL writes (plain, interlaced,
// animated, transparent, and large enough to fill and clear the code table),
// then hand-made screens: a small frame on the background, clipping, and
// damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/bitmap/GIFDecoder.h"
#include "tests/render/bitmap/PilReference.h"

using namespace coreplayer;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes NAME.gif and NAME.rgba for each picture; the fixed seeds repeat the same pixels on each
// run. seek(0) keeps the animated reference to its first frame. Ten interlaced rows are not a
// multiple of 8, so the passes are uneven: rows 0 and 8, then 4, then 2 and 6, then the odd ones.
const char* kScript = R"PY(
import sys, random
from PIL import Image
d = sys.argv[1]
def picture(w, h, colours, seed):
    rnd = random.Random(seed)
    im = Image.new('P', (w, h))
    im.putpalette([c for i in range(colours) for c in ((i * 53) % 256, (i * 97) % 256, (i * 29 + 7) % 256)])
    im.putdata([((x // 3 + y // 2) * 5 + (rnd.randrange(3) if colours > 16 else 0)) % colours for y in range(h) for x in range(w)])
    return im
picture(23, 17, 7, 1).save(d + '/still.gif', interlace=False)
picture(23, 17, 7, 1).save(d + '/interlaced.gif', interlace=True)
picture(31, 10, 5, 2).save(d + '/tenrows.gif', interlace=True)
frames = [picture(20, 18, 9, s) for s in (3, 4, 5)]
frames[0].save(d + '/animated.gif', save_all=True, append_images=frames[1:], duration=100, loop=0)
picture(23, 17, 7, 6).save(d + '/transparent.gif', transparency=2)
picture(200, 150, 256, 7).save(d + '/noisy.gif')
for name in ('still', 'interlaced', 'tenrows', 'animated', 'transparent', 'noisy'):
    im = Image.open('%s/%s.gif' % (d, name))
    im.seek(0)
    open('%s/%s.rgba' % (d, name), 'wb').write(im.convert('RGBA').tobytes())
)PY";

// The header has to be read before decoding; && skips decode when readHeader fails.
bool decodeGif(const Bytes& gif, IndexedImage& out) {
    GIFDecoder d(gif.data(), gif.size());
    return d.readHeader() && d.decode(out);
}

// Screen, global table of 4 colours, a graphic control with the given
// transparent index, and one image of w x h at (left, top) whose LZW data
// (code size 2) is the literal codes of index 1, with clear codes in
// between so the width stays 3 bits.
Bytes handMade(int screenW, int screenH, int background, int transparent, int left, int top, int w, int h) {
    // The tests below patch bytes by offset: 13 bytes of signature and screen, 12 of colour table,
    // so the next block starts at 25. In 0x81 the top bit announces the table and the low three
    // bits, 1, give 2^(1+1) = 4 colours.
    Bytes g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(screenW), uint8_t(screenW >> 8), uint8_t(screenH),
               uint8_t(screenH >> 8), 0x81, uint8_t(background), 0};
    g.insert(g.end(), {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    // These 8 bytes move the image descriptor from offset 25 to 33. A negative index leaves the
    // block out.
    if (transparent >= 0) g.insert(g.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparent), 0});
    g.insert(g.end(), {0x2C, uint8_t(left), uint8_t(left >> 8), uint8_t(top), uint8_t(top >> 8), uint8_t(w),
                       uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 2});
    // codes: (clear, 1) per pixel, then end; 3 bits each
    std::vector<int> codes;
    // With code size 2, clear is 4 and end is 5. Only one code follows each clear, so the table
    // never grows and no code widens to 4 bits.
    for (int i = 0; i < w * h; ++i) codes.insert(codes.end(), {4, 1});
    codes.push_back(5);
    Bytes packed;
    uint32_t acc = 0;
    int bits = 0;
    for (int c : codes) {
        // Codes fill each byte from the low bit up: 4, 1, 4 make 0x10C, which gives byte 0x0C and
        // leaves one bit over.
        acc |= uint32_t(c) << bits;
        bits += 3;
        while (bits >= 8) packed.push_back(uint8_t(acc)), acc >>= 8, bits -= 8;
    }
    // The last code may end inside a byte; 80 pixels give 161 codes, 483 bits, so 3 bits remain
    // after 60 bytes.
    if (bits) packed.push_back(uint8_t(acc));
    // A sub-block's length is a single byte, hence at most 255 data bytes in each.
    for (size_t i = 0; i < packed.size(); i += 255) {
        size_t n = std::min<size_t>(255, packed.size() - i);
        g.push_back(uint8_t(n));
        g.insert(g.end(), packed.begin() + long(i), packed.begin() + long(i + n));
    }
    g.insert(g.end(), {0, 0x3B});
    return g;
}

} // namespace

TEST(GIFDecoder, FirstFrameDecodesAsPilDoes) {
    std::string problem;
    std::string dir = qeltest::pilScratch(problem);
    ASSERT_FALSE(dir.empty()) << problem;
    ASSERT_TRUE(qeltest::runPil(dir, kScript, problem)) << problem;
    for (const char* name : {"still", "interlaced", "tenrows", "animated", "transparent", "noisy"}) {
        SCOPED_TRACE(name);
        Bytes gif = qeltest::readFile(dir + "/" + name + ".gif"), rgba = qeltest::readFile(dir + "/" + name + ".rgba");
        IndexedImage out;
        ASSERT_TRUE(decodeGif(gif, out));
        ASSERT_EQ(rgba.size(), out.indices.size() * 4);
        EXPECT_EQ(out.hasAlpha, std::string(name) == "transparent");
        int bad = 0;
        for (size_t i = 0; i < out.indices.size(); ++i) {
            // A transparent pixel must be 0 as a whole word, whatever colour PIL keeps under its
            // zero alpha.
            uint32_t want = rgba[4 * i + 3] == 0 ? 0
                                                 : 0xFF000000u | uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 |
                                                       rgba[4 * i + 2];
            // Compares colours, not indices, so the order of the palette does not matter.
            bad += out.palette[out.indices[i]] != want;
        }
        EXPECT_EQ(bad, 0);
    }
}

TEST(GIFDecoder, SmallFramesLieOnTheBackgroundAndAreClipped) {
    struct Case {
        const char* what;
        int background, transparent, left, top, w, h;
    } cases[] = {
        {"inside", 2, -1, 3, 2, 4, 3},
        {"past the right and bottom", 0, -1, 8, 6, 5, 4},
        {"transparent background", 3, 3, 0, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IndexedImage out;
        ASSERT_TRUE(decodeGif(handMade(10, 8, c.background, c.transparent, c.left, c.top, c.w, c.h), out));
        ASSERT_EQ(out.width, 10);
        ASSERT_EQ(out.height, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                // The frame at (8, 6) of 5 x 4 covers only columns 8 and 9 of rows 6 and 7 on the
                // 10 x 8 screen.
                bool covered = x >= c.left && x < c.left + c.w && y >= c.top && y < c.top + c.h;
                ASSERT_EQ(out.indices[size_t(y * 10 + x)], covered ? 1 : c.background) << x << "," << y;
            }
        EXPECT_EQ(out.hasAlpha, c.transparent >= 0);
        if (c.transparent >= 0) {
            // The file's table holds blue at index 3; being transparent clears the entry, while
            // the indices still read 3.
            EXPECT_EQ(out.palette[c.transparent], 0u);
        }
        EXPECT_EQ(out.palette[1], 0xFFFF0000u);
    }
}

TEST(GIFDecoder, DamagedFilesFail) {
    Bytes good = handMade(10, 8, 0, -1, 0, 0, 10, 8);
    IndexedImage check;
    // Shows that the undamaged bytes decode, so each failure below comes from its own change.
    ASSERT_TRUE(decodeGif(good, check));
    // Ends 7 bytes into the 12-byte colour table, which readHeader must notice.
    Bytes shortTable(good.begin(), good.begin() + 20);
    // Drops the closing empty sub-block and the trailer; every pixel code and the end code are
    // still there.
    Bytes noTerminator(good.begin(), good.end() - 2);
    Bytes badControl = handMade(10, 8, 0, 1, 0, 0, 10, 8);
    badControl[13 + 12 + 2] = 5; // the control block claims 5 bytes
    Bytes trailerOnly(good.begin(), good.begin() + 25);
    trailerOnly.push_back(0x3B);
    Bytes hugeCodeSize = good;
    // Offset 35 follows the 10-byte image descriptor and holds the LZW code size.
    hugeCodeSize[25 + 10] = 12;
    // header is the result expected of readHeader; where it is true, the failure has to come from
    // decode.
    struct Case {
        const char* what;
        Bytes data;
        bool header;
    } cases[] = {
        {"not a GIF", {'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0}, false},
        {"global table cut short", shortTable, false},
        {"image data without its terminator", noTerminator, true},
        {"graphic control of 5 bytes", badControl, true},
        {"no image before the trailer", trailerOnly, true},
        {"code size 12", hugeCodeSize, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GIFDecoder d(c.data.data(), c.data.size());
        EXPECT_EQ(d.readHeader(), c.header);
        IndexedImage out;
        if (c.header) {
            EXPECT_FALSE(d.decode(out));
        }
    }
}
