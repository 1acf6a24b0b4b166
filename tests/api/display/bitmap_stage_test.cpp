// Bitmap characters of a movie on the stage: placed by the timeline as an
// image, and used as a shape's bitmap fill, drawn through the stage pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <zlib.h>

#include "tests/player/render_Scenes.h"
#include "render/bitmap/BitmapCache.h"
#include "tests/support/BitmapTags.h"

using namespace coreplayer;
using namespace rendertest;

namespace {

// DefineBitsLossless2 of 32-bit words (stored premultiplied, A R G B bytes).
std::vector<uint8_t> lossless32(uint16_t id, int w, int h, const std::vector<uint32_t>& argb) {
    return qeltest::tag(36, qeltest::lossless32WithId(id, w, h, argb), true);
}

class BitmapStage : public qelplayertest::PlayerFixture {
protected:
    std::unique_ptr<CorePlayer> load(const std::vector<uint8_t>& bytes, int w, int h) {
        auto player = std::make_unique<CorePlayer>(settings());
        LoadResult r = player->loadRootMovie(writeFile("bitmaps.swf", bytes));
        EXPECT_TRUE(r.ok) << r.error;
        player->layoutStageView(w, h);
        return player;
    }
};

TEST_F(BitmapStage, PlacedImagesAndBitmapFillsDraw) {
    const int W = 40, H = 30;
    // 4 x 2 pixels: opaque colours on top, a half-transparent row below.
    std::vector<uint32_t> px = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff,
                                0x80800000, 0x80008000, 0x80000080, 0x00000000};
    qeltest::Matrix at = qeltest::Matrix::translate(200, 100); // 10, 5 pixels
    Place image;
    image.depth = 1, image.character = 1, image.matrix = &at;
    std::vector<uint8_t> placeImage = place3(image);
    // The placement's has-image flag, in its second flag byte.
    size_t header = (placeImage[0] & 0x3f) == 0x3f ? 6 : 2;
    placeImage[header + 1] |= 0x10;

    // A 40 x 20 twips box at (400, 400) filled with the bitmap scaled 5x
    // (each bitmap pixel 100 twips: 5 stage pixels).
    qeltest::ShapeWriter sw(3);
    qeltest::Matrix fillM = qeltest::Matrix::general(5 * 20 * 65536, 0, 0, 5 * 20 * 65536, 400, 400);
    int fill = sw.addFill(qeltest::FillStyle::bitmap(1, fillM, 0x43)); // clipped, not smoothed
    sw.startRecords();
    sw.styleChange().moveTo(400, 400).fill0(fill).end();
    sw.lineTo(400, 0).lineTo(0, 200).lineTo(-400, 0).lineTo(0, -200).endShape();
    int32_t bounds[4] = {400, 800, 400, 600};
    Place shape;
    shape.depth = 2, shape.character = 2;

    auto bytes = movie(W, H,
                       {background(0x000000), lossless32(1, 4, 2, px),
                        qeltest::tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(2, bounds, sw)),
                        placeImage, place3(shape)});
    auto player = load(bytes, W, H);
    Picture p = drawStage(*player->mainDisplayList(), W, H);
    struct Probe { int x, y; uint32_t want; };
    const Probe probes[] = {
        {10, 5, 0xffff0000}, {11, 5, 0xff00ff00}, {13, 5, 0xffffffff}, {10, 6, 0xff800000},
        {13, 6, 0xff000000}, {9, 5, 0xff000000},  {14, 5, 0xff000000}, // outside the image
        {21, 21, 0xffff0000}, {26, 21, 0xff00ff00}, {36, 21, 0xffffffff}, {21, 26, 0xff800000},
    };
    for (const Probe& q : probes) {
        uint32_t got = p.at(q.x, q.y);
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_LE(std::abs(channel(got, shift) - channel(q.want, shift)), 2)
                << q.x << "," << q.y << std::hex << " got " << got << " want " << q.want;
    }

    // The decoded pixels are items of the player's bitmap cache: purged,
    // they are decoded again from the tag, and the stage draws the same
    // picture.
    ASSERT_NE(player->bitmapCache(), nullptr);
    BitmapCache& cache = *player->bitmapCache();
    EXPECT_GE(cache.totalBytes(BitmapCacheItem::kDecodedImage), uint64_t(4 * 4 * 2));
    cache.purgeOlderThan(BitmapCache::kPurgeAll);
    EXPECT_EQ(cache.totalBytes(BitmapCacheItem::kDecodedImage), 0u);
    Picture again = drawStage(*player->mainDisplayList(), W, H);
    EXPECT_EQ(again.pixels, p.pixels);
    EXPECT_GE(cache.totalBytes(BitmapCacheItem::kDecodedImage), uint64_t(4 * 4 * 2));
    // A paused player gives them back too.
    player->pause();
    EXPECT_EQ(cache.totalBytes(BitmapCacheItem::kDecodedImage), 0u);
    Picture paused = drawStage(*player->mainDisplayList(), W, H);
    EXPECT_EQ(paused.pixels, p.pixels);
}

TEST_F(BitmapStage, EachPlayerPurgesItsOwnImages) {
    const int W = 8, H = 4;
    std::vector<uint32_t> px(4 * 2, 0xff336699);
    Place image;
    image.depth = 1, image.character = 1;
    std::vector<uint8_t> placeImage = place3(image);
    size_t header = (placeImage[0] & 0x3f) == 0x3f ? 6 : 2;
    placeImage[header + 1] |= 0x10;
    auto bytes = movie(W, H, {background(0x000000), lossless32(1, 4, 2, px), placeImage});
    auto a = load(bytes, W, H);
    auto b = load(bytes, W, H);
    ASSERT_NE(a->bitmapCache(), nullptr);
    ASSERT_NE(b->bitmapCache(), nullptr);
    EXPECT_NE(a->bitmapCache(), b->bitmapCache());
    Picture pa = drawStage(*a->mainDisplayList(), W, H);
    Picture pb = drawStage(*b->mainDisplayList(), W, H);
    EXPECT_EQ(pa.at(1, 1), 0xff336699u);
    EXPECT_EQ(pb.at(1, 1), 0xff336699u);
    BitmapCache& ca = *a->bitmapCache();
    BitmapCache& cb = *b->bitmapCache();
    EXPECT_EQ(ca.totalBytes(BitmapCacheItem::kDecodedImage), uint64_t(4 * 4 * 2));
    EXPECT_EQ(cb.totalBytes(BitmapCacheItem::kDecodedImage), uint64_t(4 * 4 * 2));
    // One player's pause gives back its own images; the other keeps its.
    a->pause();
    EXPECT_EQ(ca.totalBytes(BitmapCacheItem::kDecodedImage), 0u);
    EXPECT_EQ(cb.totalBytes(BitmapCacheItem::kDecodedImage), uint64_t(4 * 4 * 2));
    // Each ages by its own frames: a's ticks do not age b's images.
    for (uint32_t i = 0; i <= BitmapCache::kMaxAge + 1; ++i)
        ca.tick();
    EXPECT_EQ(cb.totalBytes(BitmapCacheItem::kDecodedImage), uint64_t(4 * 4 * 2));
    // The paused player draws the same picture again from its tags.
    EXPECT_EQ(drawStage(*a->mainDisplayList(), W, H).pixels, pa.pixels);
    EXPECT_EQ(ca.totalBytes(BitmapCacheItem::kDecodedImage), uint64_t(4 * 4 * 2));
    // A player that goes first leaves the other's images as they are.
    a.reset();
    EXPECT_EQ(cb.totalBytes(BitmapCacheItem::kDecodedImage), uint64_t(4 * 4 * 2));
    EXPECT_EQ(drawStage(*b->mainDisplayList(), W, H).pixels, pb.pixels);
}

} // namespace
