#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "CountingExecutor.h"
#include "RasterTestCanvas.h"
#include "gc/GCHeap.h"
#include "player/kit/CpuWorkerPool.h"
#include "render/raster/GlyphRunFill.h"

using namespace coreplayer;

namespace {

// A grey or sub-pixel image stored top row first (as the text code keeps them).
struct TestImage {
    std::vector<uint8_t> bytes;
    GlyphRunImage image;
    TestImage(int w, int h, std::vector<uint8_t> grey) : bytes(std::move(grey)) {
        image.width = uint16_t(w), image.height = uint16_t(h);
        image.bottomRow = bytes.data() + size_t(h - 1) * size_t(w);
        image.rowStep = -w;
    }
    TestImage(int w, int h, const std::vector<uint32_t>& words) : bytes(words.size() * 4) {
        std::memcpy(bytes.data(), words.data(), bytes.size());
        image.width = uint16_t(w), image.height = uint16_t(h), image.lcd = true;
        image.bottomRow = bytes.data() + size_t(h - 1) * size_t(w) * 4;
        image.rowStep = -w * 4;
    }
};

GlyphRunItem itemAt(const TestImage& img, int32_t x, int32_t top, uint32_t colour, uint8_t gamma, uint8_t shift = 0) {
    GlyphRunItem it;
    it.x = x;
    it.xEnd = x + img.image.width + (shift ? 1 : 0);
    it.top = top;
    it.bottom = top + img.image.height - 1;
    it.colour = colour;
    it.image = &img.image;
    it.state = 1;
    it.gamma = gamma;
    it.lcdShift = shift;
    return it;
}

// One run of the given items over the box, painted into the canvas.
RColor* addRun(rastertest::Canvas& canvas, uint8_t kind, const std::vector<GlyphRunItem>& items, double x0, double y0,
               double x1, double y1) {
    RColor* c = canvas.newColour();
    c->setKind(kind);
    for (const GlyphRunItem& it : items) c->glyphRun()->addGlyph(it, GlyphAASettings{});
    c->buildCache();
    canvas.add({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}, c);
    return c;
}

} // namespace

TEST(GlyphRunFill, TablesAndContrastClasses) {
    const GlyphRunTables& t = GlyphRunTables::get();
    // round(255 (i/255)^1.8) and round(255 (i/255)^(1/1.8)).
    EXPECT_EQ(t.gammaToLinear[0], 0);
    EXPECT_EQ(t.gammaToLinear[64], 21);
    EXPECT_EQ(t.gammaToLinear[128], 74);
    EXPECT_EQ(t.gammaToLinear[200], 165);
    EXPECT_EQ(t.gammaToLinear[255], 255);
    EXPECT_EQ(t.linearToGamma[1], 12);
    EXPECT_EQ(t.linearToGamma[128], 174);
    EXPECT_EQ(t.linearToGamma[254], 254);
    const int at124[7] = {79, 84, 116, 130, 139, 148, 158};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(t.contrastCurves[k][0], 0) << k;
        EXPECT_EQ(t.contrastCurves[k][124], at124[k]) << k;
        EXPECT_EQ(t.contrastCurves[k][255], 255) << k;
        for (int i = 1; i < 256; ++i) ASSERT_GE(t.contrastCurves[k][i], t.contrastCurves[k][i - 1]) << k << " " << i;
        if (k > 0) EXPECT_GT(t.contrastCurves[k][60], t.contrastCurves[k - 1][60]) << k;
    }
    // Luminance 3 red + 6 green + blue at each class boundary.
    const struct {
        int luminance;
        int cls;
    } edges[] = {{0, 1}, {254, 1}, {255, 2}, {764, 2}, {765, 3}, {1274, 3}, {1275, 4}, {1529, 4},
                 {1530, 5}, {1784, 5}, {1785, 6}, {2039, 6}, {2040, 7}, {2550, 7}};
    for (const auto& e : edges) {
        // Blue alone reaches 255; the rest from green (6 each) and red (3 each).
        int l = e.luminance, green = std::min(255, l / 6);
        int rest = l - 6 * green, red = std::min(255, rest / 3), blue = rest - 3 * red;
        ASSERT_LE(blue, 255) << l;
        const uint32_t argb = 0xff000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
        EXPECT_EQ(textContrastClass(argb), e.cls) << l;
    }
    EXPECT_EQ(textContrastClass(0xffffffffu), 7);
    EXPECT_EQ(textContrastClass(0xff000000u), 1);
}

// Coverages 0, 64, 128 and 255 over one destination in one premultiplied
// colour, with and without gamma; the expected words restate the
// compositing rules (plain: d += ((s - ((d sA) >> 8)) c) >> 8 on every
// channel; gamma over an opaque destination: L[G[d] + (((t - G[d]) c) >> 8)];
// gamma over a translucent one: the plain colour rule and alpha
// dA + ((c (sA - ((dA sA) >> 8))) >> 8); full coverage of opaque text is the
// text colour).
TEST(GlyphRunFill, GreyCompositingByTheRules) {
    const struct {
        uint32_t dest, colour;
        uint8_t gamma;
        uint32_t want[4];
    } cases[] = {
        {0xFFFFFFFFu, 0xFF000000u, 0, {0xFFFFFFFFu, 0xFFBFBFBFu, 0xFF808080u, 0xFF000000u}},
        {0xFFFFFFFFu, 0xFF000000u, 1, {0xFFFFFFFFu, 0xFFD9D9D9u, 0xFFADADADu, 0xFF000000u}},
        {0xFF204060u, 0xFFC08040u, 1, {0xFF204060u, 0xFF5E5359u, 0xFF856450u, 0xFFC08040u}},
        {0xFF204060u, 0x80604020u, 1, {0xFF204060u, 0xFF3C485Cu, 0xFF505059u, 0xFF6F5F50u}},
        {0x00000000u, 0xFF3070B0u, 1, {0x00000000u, 0x3F0C1C2Cu, 0x7F183858u, 0xFF3070B0u}},
        {0x40101010u, 0x80402010u, 0, {0x40101010u, 0x581E1612u, 0x702C1C14u, 0x9F472717u}},
        {0x40101010u, 0x80402010u, 1, {0x40101010u, 0x581E1612u, 0x702C1C14u, 0x9F472717u}},
    };
    TestImage img(4, 1, std::vector<uint8_t>{0, 64, 128, 255});
    for (int aa : {1, 4}) {
        for (const auto& k : cases) {
            rastertest::Canvas canvas(8, 3, aa, k.dest);
            canvas.raster.composeOverExisting = 1;
            addRun(canvas, RColor::kGlyphGrey, {itemAt(img, 2, 1, k.colour, k.gamma)}, 2, 1, 6, 2);
            canvas.raster.paintToSurface();
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(canvas.at(2 + i, 1), k.want[i]) << std::hex << k.dest << " " << k.colour << " gamma "
                                                          << int(k.gamma) << " coverage " << i << " aa " << aa;
            EXPECT_EQ(canvas.at(1, 1), k.dest);
            EXPECT_EQ(canvas.at(2, 0), k.dest);
        }
    }
}

// A sub-pixel image of two pixels (red, green, blue coverage 200, 100, 50
// and 30, 160, 220) in black over opaque white in gamma space: shift 1 moves
// each coverage one sub-pixel right (the first pixel after the glyph takes the
// last blue in its red), shift 2 two; alpha is never changed.
TEST(GlyphRunFill, SubPixelShifts) {
    const std::vector<uint32_t> words = {200u << 16 | 100u << 8 | 50u, 30u << 16 | 160u << 8 | 220u};
    TestImage img(2, 1, words);
    const struct {
        uint8_t shift;
        uint32_t want[3];
    } cases[] = {
        {0, {0xFF6DC1E2u, 0xFFEE9355u, 0xFFFFFFFFu}},
        {1, {0xFFFF6DC1u, 0xFFE2EE93u, 0xFF55FFFFu}},
        {2, {0xFFFFFF6Du, 0xFFC1E2EEu, 0xFF9355FFu}},
    };
    for (int aa : {1, 4}) {
        for (const auto& k : cases) {
            rastertest::Canvas canvas(8, 2, aa, 0xFFFFFFFFu);
            addRun(canvas, RColor::kGlyphLcd, {itemAt(img, 3, 0, 0xFF000000u, 1, k.shift)}, 0, 0, 8, 2);
            canvas.raster.paintToSurface();
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(canvas.at(3 + i, 0), k.want[i]) << "shift " << int(k.shift) << " " << i << " aa " << aa;
            EXPECT_EQ(canvas.at(2, 0), 0xFFFFFFFFu);
            EXPECT_EQ(canvas.at(3, 1), 0xFFFFFFFFu);
        }
    }
    // The run's box ending half way through the glyph's first pixel: that
    // pixel is composed at the edge from the white below and the glyph over
    // it, each channel between the two.
    rastertest::Canvas canvas(8, 2, 4, 0xFFFFFFFFu);
    canvas.raster.composeOverExisting = 1;
    addRun(canvas, RColor::kGlyphLcd, {itemAt(img, 3, 0, 0xFF000000u, 1, 0)}, 3.5, 0, 8, 2);
    canvas.raster.paintToSurface();
    const uint32_t edge = canvas.at(3, 0);
    EXPECT_EQ(edge >> 24, 0xFFu);
    for (int shift : {16, 8, 0}) {
        const int got = int((edge >> shift) & 255), glyph = int((cases[0].want[0] >> shift) & 255);
        EXPECT_GT(got, glyph) << shift;
        EXPECT_LT(got, 255) << shift;
        EXPECT_NEAR(got, (glyph + 255) / 2, 2) << shift;
    }
    EXPECT_EQ(canvas.at(4, 0), cases[0].want[1]);
}

// The span walk: overlapping glyphs both composite in key order, a span
// left of the last one of its row starts again at the first glyph, rows
// taken out of order rebuild the active list, and a glyph is seen only on
// the rows of its image.
TEST(GlyphRunFill, ActiveListAndSpanWalk) {
    rastertest::Canvas canvas(16, 16, 1, 0);
    TestImage a(4, 3, std::vector<uint8_t>(12, 128)), b(4, 2, std::vector<uint8_t>(8, 64));
    RColor* c = canvas.newColour();
    c->setKind(RColor::kGlyphGrey);
    GlyphRunFill* run = c->glyphRun();
    run->addGlyph(itemAt(b, 4, 6, 0xFF000000u | 100u, 0), GlyphAASettings{});
    run->addGlyph(itemAt(a, 2, 5, 0xFF000000u | 200u << 8, 0), GlyphAASettings{});
    run->prepare();
    canvas.raster.rowY = 6;
    auto span = [&](int32_t x0, int32_t x1) {
        std::vector<WideColor> out(size_t(x1 - x0), WideColor{0, 0, 0, 0});
        run->compositeGrey(c, x0, x1, out.data());
        return out;
    };
    // Over [0, 10): both glyphs on row 6, a first (key order: x 2 before 4).
    std::vector<WideColor> whole = span(0, 10);
    EXPECT_EQ(run->activeCount(), 3); // two glyphs and the end marker
    EXPECT_EQ(run->active(0).item->x, 2);
    // Column 5: a (green 200, c 128): 100 green, alpha 127; then b (blue 100,
    // c 64) over it: blue 25, green 100 + ((0 - (100 255 >> 8)) 64 >> 8).
    EXPECT_EQ(whole[5].green, 100 + (((0 - ((100 * 255) >> 8)) * 64) >> 8));
    EXPECT_EQ(whole[5].blue, 25);
    EXPECT_EQ(whole[5].alpha, 127 + (((255 - ((127 * 255) >> 8)) * 64) >> 8));
    EXPECT_EQ(whole[1].alpha, 0);
    EXPECT_EQ(whole[8].alpha, 0);
    // A later span of the row, then one left of it: the same pixels.
    std::vector<WideColor> right = span(7, 9), left = span(2, 6);
    EXPECT_EQ(right[0].blue, whole[7].blue);
    for (int x = 2; x < 6; ++x) {
        EXPECT_EQ(left[size_t(x - 2)].green, whole[size_t(x)].green) << x;
        EXPECT_EQ(left[size_t(x - 2)].blue, whole[size_t(x)].blue) << x;
    }
    // Row 5 (before row 6): only a; row 7 both again; row 8: neither.
    canvas.raster.rowY = 5;
    std::vector<WideColor> r5 = span(0, 10);
    EXPECT_EQ(r5[5].blue, 0);
    EXPECT_EQ(r5[5].green, 100);
    canvas.raster.rowY = 7;
    EXPECT_EQ(span(0, 10)[5].blue, 25);
    canvas.raster.rowY = 8;
    std::vector<WideColor> r8 = span(0, 16);
    for (const WideColor& w : r8) EXPECT_EQ(w.alpha, 0);
    // A glyph added once the run was handed over starts a new list.
    auto bytes = std::make_shared<std::vector<uint8_t>>(2, 255);
    SRECT box;
    SRECT::setEmpty(box);
    run->addCoverageGlyph(bytes, bytes->data(), 2, 1, 9, 8, 0xFF000000u | 50u << 16, box);
    EXPECT_EQ(run->count(), 1);
    EXPECT_EQ(box.xmin, 9);
    EXPECT_EQ(box.xmax, 11);
    EXPECT_EQ(box.ymin, 8);
    EXPECT_EQ(box.ymax, 9);
    run->prepare();
    canvas.raster.rowY = 8;
    std::vector<WideColor> again = span(0, 16);
    EXPECT_EQ(again[9].red, 50);
    EXPECT_EQ(again[10].alpha, 255);
    EXPECT_EQ(again[5].alpha, 0);
}

// A run of many glyphs painted in bands on pool workers (each band with its
// own copy of the run's active list) gives the pixels of one band.
TEST(GlyphRunFill, BandsPaintWhatOneBandPaints) {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    std::mt19937 random(84);
    std::vector<std::unique_ptr<TestImage>> images;
    std::vector<GlyphRunItem> items;
    for (int i = 0; i < 400; ++i) {
        const int w = 3 + int(random() % 14), h = 3 + int(random() % 20);
        std::vector<uint8_t> cov(size_t(w * h));
        for (uint8_t& v : cov) v = uint8_t(random() % 3 == 0 ? 0 : random() % 256);
        images.push_back(std::make_unique<TestImage>(w, h, cov));
        const uint32_t a = random() % 2 ? 255u : 64u + random() % 190;
        auto pm = [a](uint32_t v) { return a == 255 ? v : (v * (a + 1)) >> 8; };
        const uint32_t colour = a << 24 | pm(random() % 256) << 16 | pm(random() % 256) << 8 | pm(random() % 256);
        items.push_back(itemAt(*images.back(), int(random() % 300), int(random() % 220), colour, uint8_t(i % 2)));
    }
    auto paint = [&](BackgroundThreadManager& pool, int processors, int aa, int* bands) {
        rastertest::Canvas canvas(320, 240, aa, 0xFF405060u);
        canvas.raster.composeOverExisting = 1;
        canvas.raster.setProcessorCount(processors);
        rastertest::CountingExecutor executor(pool);
        canvas.raster.setBandExecutor(&executor);
        canvas.add({rastertest::circle(160, 120, 90)}, canvas.solid(200, 30, 30, 128));
        addRun(canvas, RColor::kGlyphGrey, items, 0, 0, 320, 240);
        canvas.raster.paintToSurface();
        if (bands) *bands = executor.posted;
        return canvas.pixels;
    };
    for (int aa : {1, 4}) {
        BackgroundThreadManager none(1);
        const std::vector<uint32_t> reference = paint(none, 1, aa, nullptr);
        int painted = 0;
        for (uint32_t p : reference) painted += p != 0xFF405060u;
        ASSERT_GT(painted, 20000);
        BackgroundThreadManager pool(4);
        int bands = 0;
        const std::vector<uint32_t> got = paint(pool, 8, aa, &bands);
        EXPECT_EQ(bands, 3);
        int differing = 0;
        for (size_t i = 0; i < got.size(); ++i) differing += got[i] != reference[i];
        EXPECT_EQ(differing, 0) << "aa " << aa;
    }
}

// Images are asked of the glyph cache only when a row of their glyph is
// first painted, under the display's lock, and go back to it when the
// colour's cache is released; equal settings are kept once.
TEST(GlyphRunFill, ImagesFetchedRowByRowAndReturned) {
    struct Cache : GlyphRunImageCache {
        std::mutex* lock = nullptr;
        TestImage image{3, 2, std::vector<uint8_t>(6, 255)};
        std::vector<uint32_t> fetched;
        int released = 0, lockedFetches = 0;
        const GlyphRunImage* fetch(const GlyphRunItem& item) override {
            fetched.push_back(item.key[0]);
            if (lock && !lock->try_lock()) ++lockedFetches;
            else if (lock) lock->unlock();
            return &image.image;
        }
        void release(const GlyphRunImage*) override { ++released; }
    } cache;
    std::mutex display;
    cache.lock = &display;
    rastertest::Canvas canvas(16, 16, 1, 0xFFFFFFFFu);
    RColor* c = canvas.newColour();
    c->setKind(RColor::kGlyphGrey);
    GlyphRunFill* run = c->glyphRun();
    run->display = &display;
    run->glyphCache = &cache;
    GlyphAASettings other;
    other.values[0] = 12.0f;
    for (int i = 0; i < 3; ++i) {
        GlyphRunItem it;
        it.x = 2 + 4 * i, it.xEnd = it.x + 3, it.top = 2 + 5 * i, it.bottom = it.top + 1;
        it.colour = 0xFF000000u;
        it.key[0] = uint32_t(100 + i);
        run->addGlyph(it, i == 1 ? other : GlyphAASettings{});
    }
    EXPECT_EQ(run->settingsCount(), 2);
    EXPECT_EQ(run->item(1).settingsIndex, 1);
    EXPECT_EQ(run->item(2).settingsIndex, 0);
    run->prepare();
    std::vector<WideColor> out(16);
    canvas.raster.rowY = 2;
    run->compositeGrey(c, 0, 16, out.data());
    EXPECT_EQ(cache.fetched, std::vector<uint32_t>({100}));
    EXPECT_EQ(out[2].alpha, 255);
    canvas.raster.rowY = 8;
    run->compositeGrey(c, 0, 16, out.data());
    EXPECT_EQ(cache.fetched, std::vector<uint32_t>({100, 101}));
    EXPECT_EQ(cache.lockedFetches, 2);
    c->buildCache();
    c->freeCache();
    EXPECT_EQ(cache.released, 2);
    EXPECT_EQ(run->count(), 0);
}
