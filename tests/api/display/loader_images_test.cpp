// Images loaded by a Loader, in the host program and in process: PNG, JPEG
// and GIF files become Bitmaps whose BitmapData holds the decoded pixels;
// damaged images end in "ioError" 2124 without content; the decoding
// itself refuses damaged and oversized data.
#include "api/display/LoaderNatives.h"
#include "tests/api/display/loader_host.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/JpegWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using loaderTest::readFile;
using loaderTest::writeFile;
using qeltest::pngChunk;

using Bytes = std::vector<uint8_t>;

// A 4 x 3 RGBA image: red at (0, 0), half-transparent green at (3, 0),
// transparent at (0, 2), opaque blue elsewhere. damaged: the image data is
// not zlib data (its chunk's CRC still right).
Bytes pngImage(bool damaged = false) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    qeltest::putBigEndian32(ihdr, 4);
    qeltest::putBigEndian32(ihdr, 3);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    pngChunk(png, "IHDR", ihdr);
    Bytes raw;
    for (int y = 0; y < 3; y++) {
        raw.push_back(0);
        for (int x = 0; x < 4; x++) {
            Bytes px = {0, 0, 255, 255};
            if (x == 0 && y == 0)
                px = {255, 0, 0, 255};
            else if (x == 3 && y == 0)
                px = {0, 255, 0, 128};
            else if (x == 0 && y == 2)
                px = {0, 0, 0, 0};
            raw.insert(raw.end(), px.begin(), px.end());
        }
    }
    uLongf n = compressBound(uLong(raw.size()));
    Bytes z(n);
    compress(z.data(), &n, raw.data(), uLong(raw.size()));
    z.resize(n);
    if (damaged)
        for (size_t i = 2; i < z.size(); i++)
            z[i] = uint8_t(z[i] * 31 + 7);
    pngChunk(png, "IDAT", z);
    pngChunk(png, "IEND", {});
    return png;
}

// 16 x 8: red left half, blue right half (each half one whole 8 x 8 block).
Bytes jpegImage() {
    return qeltest::writeJpeg(16, 8, 3, false, 95, [](int x, int, int c) {
        return x < 8 ? (c == 0 ? 255 : 0) : (c == 2 ? 255 : 0);
    });
}

// 3 x 2 with a table of red, green, blue, black and black transparent:
// rows (red, green, green) and (transparent, blue, blue). The LZW data is
// literal codes with clear codes between them, so the code width stays 3.
Bytes gifImage() {
    // Header and screen, the table, a graphic control naming index 3
    // transparent, and the image descriptor with its code size.
    Bytes g = {'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x81, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0,
               0x21, 0xF9, 4, 1, 0, 0, 3, 0, 0x2C, 0, 0, 0, 0, 3, 0, 2, 0, 0, 2};
    Bytes blocks = qeltest::gifLiteralBlocks({0, 1, 1, 3, 2, 2});
    g.insert(g.end(), blocks.begin(), blocks.end());
    g.push_back(0x3B);
    return g;
}

// A frame header for 64 x 64 and then noise where the tables and the scan
// belong.
Bytes brokenJpeg() {
    Bytes j = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 64, 0, 64, 1, 1, 0x11, 0};
    for (int i = 0; i < 64; i++)
        j.push_back(uint8_t(i * 71 + 3));
    return j;
}

TEST(LoaderImagesTest, ImagesBecomeBitmapsOfTheirPixelsAndDamagedOnesFail) {
    loaderTest::ScratchFolder dir;
    writeFile(dir.file("a.png"), pngImage());
    writeFile(dir.file("b.jpg"), jpegImage());
    writeFile(dir.file("c.gif"), gifImage());
    writeFile(dir.file("broken.png"), pngImage(true));
    writeFile(dir.file("broken.jpg"), brokenJpeg());
    writeFile(dir.file("images.swf"), readFile(std::string(BRIDGE_MOVIES) + "/LoaderImages.swf"));
    loaderTest::HostRun run =
        loaderTest::runHost(dir, "--clock real --seconds 60 --end-on-trace 'images: done' --trace images.swf");
    const std::string& out = run.out;
    const std::string& err = run.err;
    int rc = run.rc;
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(out, "a.png: open\n"
                   "a.png: init\n"
                   "a.png: complete image/png 4x3, bitmap true 4x3 transparent true, content size 4x3, child true, swfVersion 2098\n"
                   "a.png: pixels ffff0000 8000fd00 00000000 ff0000ff\n"
                   "b.jpg: open\n"
                   "b.jpg: init\n"
                   "b.jpg: complete image/jpeg 16x8, bitmap true 16x8 transparent false, content size 16x8, child true, swfVersion 2098\n"
                   "b.jpg: pixels hi/hi/lo/lo hi/lo/lo/hi\n"
                   "c.gif: open\n"
                   "c.gif: init\n"
                   "c.gif: complete image/gif 3x2, bitmap true 3x2 transparent true, content size 3x2, child true, swfVersion 2098\n"
                   "c.gif: pixels ffff0000 ff00ff00 00000000 ff0000ff\n"
                   "bytes: init\n"
                   "bytes: complete image/png 4x3, bitmap true 4x3 transparent true, content size 4x3, child true, swfVersion 2098\n"
                   "bytes: pixels ffff0000 8000fd00 00000000\n"
                   "broken.png: open\n"
                   "broken.png: ioError 2124\n"
                   "broken.png: content null, children 0\n"
                   "broken.jpg: open\n"
                   "broken.jpg: ioError 2124\n"
                   "broken.jpg: content null, children 0\n"
                   "images: done\n")
        << err;
}

// With "onLoad" the decode is a job on the image worker: "init" and
// "complete" come in the timer phase that sees it done, never with the last
// byte; damaged data ends in "ioError" 2124; a load unloaded before the poll
// sends nothing more.
TEST(LoaderImagesTest, OnLoadDecodingEndsTheLoadInALaterPhase) {
    loaderTest::ScratchFolder dir;
    writeFile(dir.file("a.png"), pngImage());
    writeFile(dir.file("b.jpg"), jpegImage());
    writeFile(dir.file("c.gif"), gifImage());
    writeFile(dir.file("broken.png"), pngImage(true));
    writeFile(dir.file("onload.swf"), readFile(std::string(BRIDGE_MOVIES) + "/LoaderDecodeOnLoad.swf"));
    loaderTest::HostRun run =
        loaderTest::runHost(dir, "--clock real --seconds 60 --end-on-trace 'onLoad: done' --trace onload.swf");
    EXPECT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out, "a.png: open\n"
                       "a.png: all bytes, content null, children 0\n"
                       "a.png: init\n"
                       "a.png: complete image/png 4x3 transparent true, child true\n"
                       "a.png: pixels ffff0000 8000fd00 00000000 ff0000ff\n"
                       "b.jpg: open\n"
                       "b.jpg: all bytes, content null, children 0\n"
                       "b.jpg: init\n"
                       "b.jpg: complete image/jpeg 16x8 transparent false, child true\n"
                       "b.jpg: pixels hi/hi/lo/lo hi/lo/lo/hi\n"
                       "bytes c.gif: all bytes, content null, children 0\n"
                       "bytes c.gif: init\n"
                       "bytes c.gif: complete image/gif 3x2 transparent true, child true\n"
                       "bytes c.gif: pixels ffff0000 ff00ff00 00000000 ff0000ff\n"
                       "broken.png: open\n"
                       "broken.png: all bytes, content null, children 0\n"
                       "broken.png: ioError 2124\n"
                       "broken.png: content null, children 0\n"
                       "bytes a.png: all bytes, content null, children 0\n"
                       "bytes a.png: unloaded, content null, children 0\n"
                       "bytes a.png: later, content null, children 0\n"
                       "onLoad: done\n")
        << run.err;
}

TEST(LoaderImagesTest, DecodingRefusesDamagedCutAndOversizedImages) {
    coreplayer::ImagePixels px;
    const Bytes png = pngImage(), jpeg = jpegImage(), gif = gifImage();
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
        int width, height;
    } cases[] = {
        {"png", png, true, 4, 3},
        {"jpeg", jpeg, true, 16, 8},
        {"gif", gif, true, 3, 2},
        {"png with damaged data", pngImage(true), false, 0, 0},
        {"png cut after its header", Bytes(png.begin(), png.begin() + 33), false, 0, 0},
        {"jpeg of noise", brokenJpeg(), false, 0, 0},
        {"jpeg cut in half", Bytes(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)), false, 0, 0},
        {"gif cut before its image", Bytes(gif.begin(), gif.begin() + 25), false, 0, 0},
        {"no image", Bytes{'a', 'b', 'c', 'd'}, false, 0, 0},
        {"empty", Bytes{}, false, 0, 0},
    };
    for (const Case& c : cases) {
        bool ok = coreplayer::decodeLoadedImage(c.bytes.data(), c.bytes.size(), px);
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(px.width, c.width) << c.what;
        EXPECT_EQ(px.height, c.height) << c.what;
        EXPECT_EQ(px.argb.size(), size_t(c.width) * size_t(c.height)) << c.what;
    }
    // The premultiplied words of the PNG, and the GIF's transparent entry.
    ASSERT_TRUE(coreplayer::decodeLoadedImage(png.data(), png.size(), px));
    EXPECT_EQ(px.argb[0], 0xFFFF0000u);
    EXPECT_EQ(px.argb[3], 0x80007F00u);
    EXPECT_EQ(px.argb[8], 0u);
    ASSERT_TRUE(coreplayer::decodeLoadedImage(gif.data(), gif.size(), px));
    EXPECT_EQ(px.argb[3], 0u);
    EXPECT_EQ(px.argb[4], 0xFF0000FFu);
    // An image needing more than the limit is refused before decoding.
    for (const Bytes* b : {&png, &jpeg, &gif})
        EXPECT_FALSE(coreplayer::decodeLoadedImage(b->data(), b->size(), px, 16)) << b->size();
}

} // namespace
