// JPEG XR files a Loader loads: recognised as "image/jpegxr" of their size
// and decoded into the premultiplied pixels of the Bitmap's BitmapData (the
// files come from JxrEncApp, the reference pixels from their source
// pictures); damaged and oversized files are refused.
#include "api/display/LoaderNatives.h"
#include "tests/render/bitmap/JxrReference.h"

#include <gtest/gtest.h>

#include <string>

TEST(LoaderJpegXrTest, JpegXrFilesBecomeTheirPixels) {
    std::string problem;
    const std::string dir = qeltest::makeJxrCases(problem);
    ASSERT_FALSE(dir.empty()) << problem;
    for (const char* name : {"bgr24", "bgra_planar", "bgra_interleaved", "gray8"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = qeltest::readFile(dir + "/" + name + ".jxr");
        const std::vector<uint8_t> rgba = qeltest::readFile(dir + "/" + name + ".rgba");
        coreplayer::LoadedContent c = coreplayer::inspectLoadedBytes(file.data(), file.size());
        EXPECT_EQ(c.contentType, "image/jpegxr");
        EXPECT_EQ(c.width, 37);
        EXPECT_EQ(c.height, 21);
        coreplayer::ImagePixels px;
        ASSERT_TRUE(coreplayer::decodeLoadedImage(file.data(), file.size(), px));
        ASSERT_EQ(px.argb.size() * 4, rgba.size());
        for (size_t i = 0; i < px.argb.size(); ++i) ASSERT_EQ(px.argb[i], qeltest::premultipliedWord(&rgba[4 * i])) << i;
        // Cut in half, or larger than allowed: refused.
        EXPECT_FALSE(coreplayer::decodeLoadedImage(file.data(), file.size() / 2, px));
        EXPECT_TRUE(px.argb.empty());
        EXPECT_FALSE(coreplayer::decodeLoadedImage(file.data(), file.size(), px, 37 * 21 * 4 - 1));
    }
}
