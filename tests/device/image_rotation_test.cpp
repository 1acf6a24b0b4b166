// Images turned to an image orientation: the receiver itself for "up",
// nothing past 7, sizes exchanged for the quarter turns, every pixel moved
// where the orientation shows it.
#include "device/media/ImageRotation.h"

#include <gtest/gtest.h>

#include <string>

using namespace qeldevice;

namespace {

std::shared_ptr<const OrientedImage> grid() {
    auto img = std::make_shared<OrientedImage>();
    img->width = 3;
    img->height = 2;
    img->pixels = {1, 2, 3, 4, 5, 6};
    return img;
}

// Rows top to bottom, "|" between them.
std::string rows(const OrientedImage& img) {
    std::string s;
    for (int y = 0; y < img.height; ++y) {
        if (y) s += "|";
        for (int x = 0; x < img.width; ++x) s += std::to_string(img.pixels[size_t(y * img.width + x)]);
    }
    return s;
}

TEST(ImageRotation, EachOrientationShowsTheImageAsItLooks) {
    auto img = grid();
    EXPECT_EQ(imageRotatedToOrientation(img, 0), img);
    EXPECT_EQ(imageRotatedToOrientation(img, 8), nullptr);
    EXPECT_EQ(imageRotatedToOrientation(img, -1), nullptr);
    const char* const want[8] = {"", "654|321", "36|25|14", "41|52|63", "321|654", "456|123", "63|52|41", "14|25|36"};
    for (int o = 1; o < 8; ++o) {
        auto r = imageRotatedToOrientation(img, o);
        ASSERT_NE(r, nullptr);
        bool turned = o == 2 || o == 3 || o == 6 || o == 7;
        EXPECT_EQ(r->width, turned ? 2 : 3) << o;
        EXPECT_EQ(r->height, turned ? 3 : 2) << o;
        EXPECT_EQ(rows(*r), want[o]) << "orientation " << o;
    }
    // Down twice, and left then right, give the starting pixels back.
    EXPECT_EQ(rows(*imageRotatedToOrientation(imageRotatedToOrientation(img, 1), 1)), rows(*img));
    EXPECT_EQ(rows(*imageRotatedToOrientation(imageRotatedToOrientation(img, 2), 3)), rows(*img));
}

} // namespace
