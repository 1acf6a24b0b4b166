// Coverage of solid fills against a float reference, fill rules, the colour
// stack, allocators and band splitting.
#include <gtest/gtest.h>

#include <thread>

#include "player/movie/ShapeEdges.h"
#include "render/raster/GradientFill.h"
#include "render/raster/REdgeAllocator.h"
#include "tests/support/SwfWriter.h"
#include "tests/support/TestShapeHost.h"
#include "render/raster/RasterAllocators.h"
#include "tests/render/raster/RasterTestCanvas.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

struct CoverageCase {
    const char* name;
    int aa;
    int rule;
};

// Renders white polygons on a transparent target: alpha is the coverage.
void checkCoverage(const std::vector<Polygon>& polys, int w, int h, int aa, int rule) {
    Canvas cv(w, h, aa);
    RColor* white = cv.solid(255, 255, 255, 255);
    cv.add(polys, white, static_cast<uint8_t>(rule));
    cv.raster.paintToSurface();
    std::vector<double> ref = referenceCoverage(snapped(polys, aa), w, h, rule);
    double total = 0, refTotal = 0;
    int holes = 0, leaks = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double a = Canvas::ch(cv.at(x, y), 24) / 255.0;
            total += a;
            refTotal += ref[size_t(y) * w + x];
            // Eroded / dilated by one pixel: all neighbours fully in / out.
            bool allIn = true, allOut = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    double c = nx < 0 || ny < 0 || nx >= w || ny >= h ? 0.0 : ref[size_t(ny) * w + nx];
                    allIn = allIn && c == 1.0;
                    allOut = allOut && c == 0.0;
                }
            if (allIn && cv.at(x, y) != 0xFFFFFFFFu) ++holes;
            if (allOut && cv.at(x, y) != 0) ++leaks;
        }
    EXPECT_EQ(holes, 0);
    EXPECT_EQ(leaks, 0);
    EXPECT_NEAR(total, refTotal, refTotal * 0.005) << "aa " << aa;
}

} // namespace

TEST(RasterCoverage, SolidFillsMatchTheReference) {
    const CoverageCase cases[] = {{"aa1 even-odd", 1, 1}, {"aa2 even-odd", 2, 1}, {"aa4 even-odd", 4, 1},
                                  {"aa4 non-zero", 4, 2}, {"aa8 non-zero", 8, 2}, {"aa16 even-odd", 16, 1}};
    std::vector<Polygon> shape = {circle(40.3, 38.7, 30.2), {{70, 5}, {118.6, 12.25}, {96.1, 70.8}, {75.5, 44}}};
    for (const CoverageCase& c : cases) {
        SCOPED_TRACE(c.name);
        checkCoverage(shape, 120, 80, c.aa, c.rule);
    }
}

TEST(RasterCoverage, FillRulesOfASelfIntersectingStar) {
    std::vector<Polygon> star = {regularStar(50, 50, 45, 5, 2)};
    for (int rule : {1, 2}) {
        SCOPED_TRACE(rule);
        checkCoverage(star, 100, 100, 4, rule);
        Canvas cv(100, 100, 4);
        cv.add(star, cv.solid(255, 255, 255, 255), static_cast<uint8_t>(rule));
        cv.raster.paintToSurface();
        // The centre pentagon is filled by non-zero winding only.
        EXPECT_EQ(cv.at(50, 52), rule == 2 ? 0xFFFFFFFFu : 0u);
    }
}

TEST(RasterCoverage, NestedContoursAndHolesByRule) {
    // Outer square clockwise, inner square in the same direction: non-zero
    // keeps the inner one filled, even-odd punches a hole.
    Polygon outer = {{10, 10}, {90, 10}, {90, 90}, {10, 90}};
    Polygon inner = {{30, 30}, {70, 30}, {70, 70}, {30, 70}};
    for (int rule : {1, 2}) {
        checkCoverage({outer, inner}, 100, 100, 4, rule);
        Canvas cv(100, 100, 4);
        cv.add({outer, inner}, cv.solid(255, 255, 255, 255), static_cast<uint8_t>(rule));
        cv.raster.paintToSurface();
        EXPECT_EQ(cv.at(50, 50), rule == 2 ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(cv.at(20, 20), 0xFFFFFFFFu);
    }
}

TEST(RasterCompose, LaterShapesPaintOverEarlierOnesAndTransparencyComposes) {
    Canvas cv(40, 20, 4);
    uint8_t blue[3] = {255, 0, 0};
    cv.raster.addBackground(blue, 2, nullptr, 0);
    cv.add({{{0, 0}, {20, 0}, {20, 20}, {0, 20}}}, cv.solid(255, 0, 0, 255));
    RColor* half = cv.solid(0, 255, 0, 128);
    cv.add({{{10, 0}, {30, 0}, {30, 20}, {10, 20}}}, half);
    cv.raster.paintToSurface();
    EXPECT_EQ(cv.at(5, 5), 0xFFFF0000u);
    EXPECT_EQ(cv.at(35, 5), 0xFF0000FFu);
    // Green 255 at alpha 128 premultiplies to 128; over red: red 255 * 128 >> 8.
    uint32_t g = 255 * 129 >> 8;
    uint32_t overRed = 0xFF000000u | (255u * 128 >> 8) << 16 | g << 8;
    EXPECT_EQ(cv.at(15, 5), overRed);
    uint32_t overBlue = 0xFF000000u | g << 8 | (255u * 128 >> 8);
    EXPECT_EQ(cv.at(25, 5), overBlue);
}

TEST(RasterCompose, BackgroundClearAndLaterPaintsComposeOverExisting) {
    Canvas cv(16, 16, 4, 0xFF123456u);
    uint8_t any[3] = {1, 2, 3};
    cv.raster.addBackground(any, 1, nullptr, 0);
    cv.raster.paintToSurface();
    EXPECT_EQ(cv.at(3, 3), 0u);
    // Next paint composes over what is there.
    cv.add({{{0, 0}, {8, 0}, {8, 8}, {0, 8}}}, cv.solid(0, 0, 255, 255));
    cv.raster.paintToSurface();
    EXPECT_EQ(cv.at(3, 3), 0xFF0000FFu);
    EXPECT_EQ(cv.at(12, 12), 0u);
}

TEST(RasterCompose, ShapeOfOnlyTransparentColoursIsIgnored) {
    Canvas cv(8, 8, 4);
    RColor* none = cv.solid(255, 0, 0, 0);
    int64_t before = cv.raster.layerCounter;
    cv.add({{{0, 0}, {8, 0}, {8, 8}, {0, 8}}}, none);
    EXPECT_EQ(cv.raster.layerCounter, before);
    EXPECT_EQ(cv.raster.hasEdges, 0);
}

// Shape numbers past 16 bits: later shapes still paint over earlier ones.
// Shape i has colour i; the even ones cover the whole target, the odd ones
// only its left half, so the left half shows the last shape and the right
// half the last even one.
TEST(RasterCompose, StackingOrderHoldsPastSixtyFiveThousandShapes) {
    Canvas cv(4, 1, 1);
    const int n = 65536 + 1000;
    auto word = [](int i) { return 0xFF000000u | uint32_t(i & 0xFFFFFF); };
    for (int i = 0; i < n; ++i) {
        RColor* c = cv.solid((i >> 16) & 255, (i >> 8) & 255, i & 255, 255);
        double right = i % 2 == 0 ? 4 : 2;
        cv.add({{{0, 0}, {right, 0}, {right, 1}, {0, 1}}}, c);
    }
    cv.raster.paintToSurface();
    EXPECT_EQ(cv.at(0, 0), word(n - 1));
    EXPECT_EQ(cv.at(1, 0), word(n - 1));
    EXPECT_EQ(cv.at(2, 0), word(n - 2));
    EXPECT_EQ(cv.at(3, 0), word(n - 2));
}

TEST(RasterEdges, MissingColourStopsFilingAndCurvesFollowTheirShape) {
    Canvas cv(64, 64, 4);
    RColor* c = cv.solid(255, 255, 255, 255);
    REdge* list = cv.edges({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, c, 1);
    list->next->colour1 = nullptr;
    cv.raster.addEdges(list, false);
    EXPECT_EQ(cv.raster.invalidContentCount, 1);

    // A parabola-bounded region: curve from (0,0) via (64,32) to (0,64) in
    // pixels, closed by the left side. Its area is 2/3 * 32 * 64.
    Canvas cc(64, 64, 4);
    RColor* w = cc.solid(255, 255, 255, 255);
    REdge top, bottom, left;
    auto curve = [&](REdge& e, int32_t x1, int32_t y1, int32_t cx, int32_t cy, int32_t x2, int32_t y2) {
        e.x1 = x1 * 4, e.y1 = y1 * 4, e.cx = cx * 4, e.cy = cy * 4, e.x2 = x2 * 4, e.y2 = y2 * 4;
        e.isLine = 0;
        e.fillRule = 1;
        e.colour1 = w;
    };
    // Split at the extremum into two monotonic halves of at most 256 rows.
    curve(top, 0, 0, 32, 16, 32, 32);
    curve(bottom, 32, 32, 32, 48, 0, 64);
    curve(left, 0, 0, 0, 32, 0, 64);
    left.isLine = 1;
    top.next = &bottom;
    bottom.next = &left;
    cc.raster.addShape(&top, w, nullptr);
    cc.raster.paintToSurface();
    double total = 0;
    for (uint32_t p : cc.pixels) total += (p >> 24) / 255.0;
    EXPECT_NEAR(total, 2.0 / 3.0 * 32 * 64, 2.0 / 3.0 * 32 * 64 * 0.01);
}

TEST(RasterAllocators, RunsComeFromBlocksAndRewindToTheFirst) {
    RBlockAllocator a(496, 64);
    void* first = a.alloc();
    for (int i = 1; i < 496; ++i) a.alloc();
    EXPECT_EQ(a.blockIndex(), 0);
    void* next = a.alloc();
    EXPECT_EQ(a.blockIndex(), 1);
    EXPECT_NE(next, nullptr);
    a.rewind();
    EXPECT_EQ(a.alloc(), first);
    a.reset();
    EXPECT_EQ(a.alloc(), first);

    RBlockAllocator limited(1, 8);
    limited.setCapacityLimit(1024);
    for (int i = 0; i < 1024; ++i) ASSERT_NE(limited.alloc(), nullptr);
    EXPECT_EQ(limited.alloc(), nullptr); // the table cannot grow: no item, still usable
    limited.rewind();
    EXPECT_NE(limited.alloc(), nullptr);

    TempAlloc t;
    EXPECT_NE(t.alloc(70000), nullptr);
    EXPECT_EQ(t.blockIndex(), 0);
    EXPECT_NE(t.alloc(16), nullptr);
    EXPECT_EQ(t.blockIndex(), 1);
    t.reset();
    EXPECT_EQ(t.blockIndex(), 0);
}

namespace {

// Runs each posted band on its own thread.
class ThreadExecutor : public RBandExecutor {
public:
    explicit ThreadExecutor(int workers) : workers_(workers), threads_(size_t(workers)) {}
    int acquireWorkers(int max) override { return workers_ < max ? workers_ : max; }
    void post(int i, RRasterizer* band) override { threads_[size_t(i)] = std::thread([band] { band->paintBand(); }); }
    void wait(int i) override { threads_[size_t(i)].join(); }

private:
    int workers_;
    std::vector<std::thread> threads_;
};

std::vector<uint32_t> renderScene(int workers, int aa) {
    Canvas cv(300, 200, aa);
    ThreadExecutor exec(workers);
    cv.raster.setBandExecutor(&exec);
    cv.raster.setProcessorCount(1);
    uint8_t bg[3] = {240, 230, 220};
    cv.raster.addBackground(bg, 2, nullptr, 0);
    cv.add({regularStar(150, 100, 95, 7, 3)}, cv.solid(200, 30, 60, 255), 2);
    RColor* g = cv.newColour();
    g->setKind(RColor::kGradient);
    RGradientFill* gf = g->gradientFill();
    gf->type = 0x12;
    gf->gradient.stopCount = 2;
    gf->gradient.stopRatios[0] = 0;
    gf->gradient.stopRatios[1] = 255;
    gf->gradient.stopColours[0] = 0xC000FF00u;
    gf->gradient.stopColours[1] = 0x400000FFu;
    MATRIX::setIdentity(gf->deviceToGradient, false);
    gf->deviceToGradient.a = gf->deviceToGradient.d = (1 << 30) / 80;
    gf->deviceToGradient.tx = -int32_t((int64_t(120) << 22) / 80);
    gf->deviceToGradient.ty = -int32_t((int64_t(90) << 22) / 80);
    g->blendMode = 1;
    g->buildCache();
    cv.add({circle(120, 90, 80)}, g);
    cv.add({{{20, 20}, {280, 40}, {260, 180}, {40, 150}}}, cv.solid(0, 0, 255, 100));
    cv.raster.paintToSurface();
    return cv.pixels;
}

} // namespace

TEST(RasterBands, OutputIsTheSameWhateverTheNumberOfBands) {
    for (int aa : {4, 16}) {
        std::vector<uint32_t> single = renderScene(0, aa);
        for (int workers : {1, 3, 7}) EXPECT_EQ(renderScene(workers, aa), single) << workers << " workers, aa " << aa;
    }
}

TEST(RasterShapes, ParsedShapeDrawsThroughTheRasteriser) {
    // A 10 x 10 pixel red square at (2, 3) and a half-transparent blue
    // triangle over it, in twips, drawn at factor 4 (0.2 supersampled units a twip).
    qeltest::ShapeWriter w(3);
    int red = w.addFill(qeltest::FillStyle::solid(0xFFFF0000));
    int blue = w.addFill(qeltest::FillStyle::solid(0x800000FF));
    w.startRecords();
    w.styleChange().moveTo(40, 60).fill1(red).end();
    w.lineTo(200, 0).lineTo(0, 200).lineTo(-200, 0).lineTo(0, -200);
    w.styleChange().moveTo(140, 60).fill1(blue).end();
    w.lineTo(200, 200).lineTo(-200, 0).lineTo(0, -200).endShape();
    qeltest::ParsedShape p(w.data(), 3, qeltest::fixedMatrix(0x10000 / 5, 0x10000 / 5));
    std::vector<uint32_t> pixels(20 * 16, 0);
    RSurface s;
    s.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    s.rowBytes = 20 * 4;
    s.width = 20;
    s.height = 16;
    p.rasterizer.attach(&s, nullptr, 4);
    p.rasterizer.reset();
    REdgeAllocator allocator;
    ShapeDrawing drawing;
    ShapeEdgeOptions options;
    options.allocator = &allocator;
    ASSERT_TRUE(buildShapeEdges(p.parser, drawing, options, true, false));
    uint8_t white[3] = {255, 255, 255};
    p.rasterizer.addBackground(white, 2, nullptr, 0);
    for (RColor* c = drawing.colours; c; c = c->shapeNext) c->buildCache();
    p.rasterizer.addShape(drawing.edges, drawing.colours, nullptr);
    p.rasterizer.paintToSurface();
    auto at = [&](int x, int y) { return pixels[size_t(y) * 20 + x]; };
    EXPECT_EQ(at(4, 10), 0xFFFF0000u);  // red only
    EXPECT_EQ(at(1, 1), 0xFFFFFFFFu);   // background
    uint32_t b = 255 * 0x81 >> 8;       // premultiplied blue of alpha 0x80
    uint32_t overRed = 0xFF000000u | (255u * 128 >> 8) << 16 | b;
    EXPECT_EQ(at(8, 11), overRed);      // the triangle over the square
    uint32_t overWhite = 0xFF000000u | (255u * 128 >> 8) << 16 | (255u * 128 >> 8) << 8 | (b + (255u * 128 >> 8));
    EXPECT_EQ(at(14, 12), overWhite);   // the triangle over the background
    drawing.release(allocator);
}

// More translucent colours at one place than the colour stack keeps: the
// top ones and the deepest one are composed, 12 in all for content of
// version 7 and before, 24 for later content. Thirty layers drawn with the
// limit give what the kept layers alone give without it.
TEST(RasterCompose, ColourStackKeepsTwelveColoursBeforeVersionEightAndTwentyFourAfter) {
    const int kLayers = 30;
    auto draw = [](int version, const std::vector<int>& layers) {
        auto cv = std::make_unique<Canvas>(4, 4, 4);
        cv->raster.setContentVersion(version);
        for (int i : layers)
            cv->add({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}, cv->solid((i * 37) & 255, (i * 91) & 255, (i * 53) & 255, 60));
        cv->raster.paintToSurface();
        return cv->at(1, 1);
    };
    std::vector<int> all;
    for (int i = 0; i < kLayers; ++i)
        all.push_back(i);
    auto kept = [&](int count) {
        std::vector<int> k = {0};
        for (int i = kLayers - (count - 1); i < kLayers; ++i)
            k.push_back(i);
        return k;
    };
    const uint32_t old = draw(7, all), later = draw(10, all);
    EXPECT_NE(old, later);
    EXPECT_EQ(old, draw(10, kept(12))) << std::hex << old;
    EXPECT_EQ(later, draw(10, kept(24))) << std::hex << later;
    EXPECT_EQ(draw(8, all), later);
    // Within the limit nothing is dropped.
    EXPECT_EQ(draw(7, kept(12)), draw(10, kept(12)));
}
