// Bitmap characters of a movie on the stage: placed by the timeline as an
// image, and used as a shape's bitmap fill, drawn through the stage pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <zlib.h>

#include "tests/player/render_Scenes.h"
#include "render/bitmap/BitmapCache.h"
#include "render/bitmap/JPEGDecoder.h"
#include "render/bitmap/JpegBitmap.h"
#include "render/bitmap/JpegEncoder.h"
#include "render/raster/HalfSizeLevels.h"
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

// A DefineBitsJPEG2 image shown at a quarter of its size is drawn from its
// scaled decode, before its full image was ever decoded and after the same
// frame showed it whole; a purge brings the same picture back.
TEST_F(BitmapStage, AJpegAtAQuarterShowsItsScaledDecode) {
    const int W = 80, H = 60, IW = 64, IH = 48;
    std::vector<uint32_t> src(size_t(IW * IH));
    for (int y = 0; y < IH; ++y)
        for (int x = 0; x < IW; ++x)
            src[size_t(y * IW + x)] = 0xff000000u | uint32_t(x * 255 / IW) << 16 | uint32_t(y * 255 / IH) << 8 |
                                      uint32_t((x * y * 7 + (x ^ y) * 40) % 256);
    SurfacePixels surface;
    surface.pixels = src.data(), surface.width = IW, surface.height = IH, surface.rowBytes = IW * 4;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(encodeJPEG(surface, SRECT{0, IW, 0, IH}, 80, jpeg));
    std::vector<uint8_t> body = {1, 0};
    body.insert(body.end(), jpeg.begin(), jpeg.end());

    // Depth 1: a 16 x 12 pixel box filled with the image at a quarter (each
    // bitmap pixel 5 twips); depth 2: the image whole at (16, 12).
    auto filledBox = [](uint16_t id, int32_t scale, int32_t x, int32_t y, int32_t w, int32_t h) {
        qeltest::ShapeWriter sw(3);
        int fill = sw.addFill(qeltest::FillStyle::bitmap(1, qeltest::Matrix::general(scale, 0, 0, scale, x, y), 0x43));
        sw.startRecords();
        sw.styleChange().moveTo(x, y).fill0(fill).end();
        sw.lineTo(w, 0).lineTo(0, h).lineTo(-w, 0).lineTo(0, -h).endShape();
        int32_t bounds[4] = {x, x + w, y, y + h};
        return qeltest::tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(id, bounds, sw));
    };
    Place quarter, whole;
    quarter.depth = 1, quarter.character = 2;
    whole.depth = 2, whole.character = 3;
    auto bytes = movie(W, H,
                       {background(0x000000), qeltest::tag(21, body, true), filledBox(2, 5 * 65536, 0, 0, 320, 240),
                        filledBox(3, 20 * 65536, 320, 240, IW * 20, IH * 20), place3(quarter), place3(whole)});
    auto player = load(bytes, W, H);

    auto scaled = JpegBitmap::decodeScaled(21, jpeg.data(), jpeg.size(), 4);
    ASSERT_NE(scaled, nullptr);
    // What the 2 x 2 chain of the full decode would show.
    JPEGDecoder d;
    ImagePixels full;
    ASSERT_TRUE(d.open(jpeg.data(), jpeg.size()) && d.decode(full));
    SamplerBitmap top{};
    top.format = SamplerBitmap::kArgb, top.width = IW, top.height = IH, top.rowBytes = IW * 4;
    top.pixels = reinterpret_cast<const uint8_t*>(full.argb.data());
    HalfSizeChain chain;
    const uint32_t* reduced = reinterpret_cast<const uint32_t*>(chain.level(top, 2)->pixels);

    auto check = [&](const Picture& p, const char* when) {
        SCOPED_TRACE(when);
        int fromScaled = 0, fromChain = 0;
        for (int y = 0; y < IH / 4; ++y)
            for (int x = 0; x < IW / 4; ++x)
                for (int shift = 0; shift < 24; shift += 8) {
                    fromScaled = std::max(fromScaled, std::abs(channel(p.at(x, y), shift) - channel(scaled->pixel(x, y), shift)));
                    fromChain = std::max(fromChain, std::abs(channel(p.at(x, y), shift) - channel(reduced[y * IW / 4 + x], shift)));
                }
        EXPECT_EQ(fromScaled, 0);
        EXPECT_GT(fromChain, 4);
        // The whole image beside it.
        EXPECT_EQ(p.at(16 + 5, 12 + 7), full.argb[size_t(7 * IW + 5)]);
        EXPECT_EQ(p.at(16 + 63, 12 + 47), full.argb[size_t(47 * IW + 63)]);
    };
    Picture first = drawStage(*player->mainDisplayList(), W, H);
    check(first, "first frame");
    Picture again = drawStage(*player->mainDisplayList(), W, H);
    check(again, "drawn again");
    ASSERT_NE(player->bitmapCache(), nullptr);
    player->bitmapCache()->purgeOlderThan(BitmapCache::kPurgeAll);
    check(drawStage(*player->mainDisplayList(), W, H), "after a purge");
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
