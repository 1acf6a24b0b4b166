// The GPU stage pass with its shape cache, on the host's EGL device: a
// stage of solid, gradient and stroked shapes (several instances each,
// some turned) drawn twice tessellates nothing the second time; moved
// shapes, and turned and scaled fills, are drawn from the cache too, while
// a stroked shape whose scale changed is tessellated again. Every cached
// frame is checked against the same stage drawn by a fresh pass that keeps
// nothing (the plain path).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/qel/app/EGLDevice.h"
#include "player/CorePlayer.h"
#include "player/View.h"
#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLDisplay.h"
#include "render/gpu/GPUStagePass.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/ProcessHeap.h"
#include "tests/support/SwfWriter.h"

using namespace coreplayer;

namespace {

constexpr int kWidth = 200, kHeight = 150, kEach = 6;

std::vector<uint8_t> defineShape(uint16_t id, int kind)
{
    qeltest::ShapeWriter w(3);
    int fill = 0, line = 0;
    if (kind == 0)
        fill = w.addFill(qeltest::FillStyle::solid(0xff3060c0));
    else if (kind == 1)
        fill = w.addFill(qeltest::FillStyle::radial(qeltest::Matrix::scale(0x1000, 0x1000),
                                                    {{0, 0xffff0000}, {128, 0xb000ff00}, {255, 0xff0000ff}}));
    else
        line = w.addLine(qeltest::LineStyle::plain(80, 0xff106020));
    w.startRecords();
    // The record lives until end(): keep it, not a reference into a temporary.
    auto s = w.styleChange();
    s.moveTo(-200, -150);
    if (fill)
        s.fill0(fill);
    if (line)
        s.line(line);
    s.end();
    w.lineTo(400, 0).curveTo(80, 150, -80, 150).lineTo(-250, 20);
    if (kind != 2)
        w.lineTo(-150, -320);
    w.endShape();
    int32_t bounds[4] = {-260, 260, -200, 200};
    return qeltest::tag(qeltest::tags::kDefineShape3,
                        qeltest::defineShapeBody(id, bounds, w));
}

std::string writeMovie()
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 30 << 8);
    for (int k = 0; k < 3; ++k)
        m.raw(defineShape(uint16_t(1 + k), k));
    for (int i = 0; i < 3 * kEach; ++i) {
        const int32_t x = 500 + (i % kEach) * 600, y = 500 + (i / kEach) * 900;
        // Every other instance turned by about 30 degrees.
        qeltest::Matrix mat = i % 2 ? qeltest::Matrix::general(56756, 32768, -32768, 56756, x, y)
                                    : qeltest::Matrix::translate(x, y);
        qeltest::PlaceObject2 p;
        p.depth = uint16_t(1 + i);
        p.characterId = uint16_t(1 + i / kEach);
        p.matrix = &mat;
        m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    }
    m.showFrame();
    return qeltest::writeTempMovie(m.build(), "qel-gpu-stage-cache");
}

// A filled box outlined by a line two pixels wide, whose sides the
// rasteriser snaps to the pixels they lie in, placed twice.
std::string writeSnappedLineMovie()
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 30 << 8);
    qeltest::ShapeWriter w(3);
    const int fill = w.addFill(qeltest::FillStyle::solid(0xff60a0e0));
    const int line = w.addLine(qeltest::LineStyle::plain(40, 0xff802020));
    w.startRecords();
    w.styleChange().moveTo(0, 0).fill0(fill).line(line).end();
    w.lineTo(1800, 0).lineTo(0, 1000).lineTo(-1800, 0).lineTo(0, -1000);
    w.endShape();
    int32_t bounds[4] = {-40, 1840, -40, 1040};
    m.raw(qeltest::tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(1, bounds, w)));
    for (int i = 0; i < 2; ++i) {
        qeltest::Matrix mat = qeltest::Matrix::translate(300 + i * 1900, 400 + i * 1100);
        qeltest::PlaceObject2 p;
        p.depth = uint16_t(1 + i);
        p.characterId = 1;
        p.matrix = &mat;
        m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    }
    m.showFrame();
    return qeltest::writeTempMovie(m.build(), "qel-gpu-stage-snapped");
}

class GPUStageCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        heap_ = std::make_unique<qeltest::ProcessHeap>();
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
        std::string error;
        auto device = qelapp::EGLDevice::create(error);
        if (!device)
            GTEST_SKIP() << "no EGL device: " << error;
        const std::string path = movie();
        PlayerSettings s;
        s.clock = &clock_;
        player_ = std::make_unique<CorePlayer>(s);
        const bool loaded = player_->loadRootMovie(path).ok;
        std::remove(path.c_str());
        ASSERT_TRUE(loaded);
        player_->layoutStageView(kWidth, kHeight);
        list_ = player_->mainDisplayList();
        view_ = std::make_unique<View>(*player_, *list_);
        display_ = std::make_unique<GLGPUDisplay>(*view_, kWidth, kHeight, std::move(device));
        ASSERT_TRUE(display_->initialise());
    }
    virtual std::string movie() { return writeMovie(); }
    void TearDown() override
    {
        display_.reset();
        view_.reset();
        player_.reset();
        heap_.reset();
    }

    std::vector<uint8_t> draw(GPUStagePass& pass)
    {
        EXPECT_TRUE(pass.drawStageInto(*list_, *display_));
        const GLApi& gl = display_->gl();
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        gl.BindFramebuffer(GL_FRAMEBUFFER, display_->device()->windowFramebuffer());
        gl.ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        display_->markAllDirty();
        return rgba;
    }

    // The cached picture against a fresh pass's: alike but along edges (a
    // kept mesh moved or turned lies within a device unit of one built at
    // the new matrix, which rounds its points to device units): at most 2 %
    // of the pixels more than 2 apart, 0.25 % more than 96.
    void expectLikePlainPass(const std::vector<uint8_t>& cached, const char* what)
    {
        GPUStagePass plain;
        const std::vector<uint8_t> fresh = draw(plain);
        ASSERT_EQ(plain.statistics().keptDraws, 0u);
        const size_t total = size_t(kWidth) * kHeight;
        size_t off = 0, far = 0, covered = 0;
        for (size_t i = 0; i < cached.size(); i += 4) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(cached[i + c]) - int(fresh[i + c])));
            off += d > 2;
            far += d > 96;
            covered += fresh[i] != 0xff || fresh[i + 1] != 0xff || fresh[i + 2] != 0xff;
        }
        EXPECT_GT(covered, size_t(kWidth * kHeight / 10)) << what;
        EXPECT_LE(off, total / 50) << what;
        EXPECT_LE(far, total / 400) << what;
    }

    SObject* child(int i)
    {
        // The shapes are on the root movie's timeline.
        SObject* o = list_->getRoot()->firstChild;
        if (o && o->firstChild)
            o = o->firstChild;
        for (; o && i > 0; --i)
            o = o->nextSibling;
        return o;
    }
    void transform(int i, double scale, int32_t dx, int32_t dy)
    {
        SObject* o = child(i);
        MATRIX m = o->matrix;
        m.a = int32_t(m.a * scale);
        m.b = int32_t(m.b * scale);
        m.c = int32_t(m.c * scale);
        m.d = int32_t(m.d * scale);
        m.tx += dx;
        m.ty += dy;
        o->setMatrix(m);
        o->markChanged(SObject::kChangePosition);
    }

    VirtualClock clock_;
    std::unique_ptr<CorePlayer> player_;
    DisplayList* list_ = nullptr;
    std::unique_ptr<View> view_;
    std::unique_ptr<GLGPUDisplay> display_;
    std::unique_ptr<qeltest::ProcessHeap> heap_;
};

TEST_F(GPUStageCacheTest, StillAndMovedShapesAreDrawnFromTheCache)
{
    int children = 0;
    for (SObject* o = child(0); o; o = o->nextSibling)
        ++children;
    ASSERT_EQ(children, 3 * kEach);
    GPUStagePass pass;
    draw(pass);
    const GPUStageStatistics first = pass.statistics();
    ASSERT_EQ(first.framesDrawn, 1u);
    EXPECT_GE(first.tessellations, 3u); // one per character and bucket at least
    ASSERT_NE(pass.device(), nullptr);
    EXPECT_GE(pass.device()->shapeCache().size(), 3u);

    // A still stage: nothing tessellated, every shape from the cache.
    std::vector<uint8_t> still = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations, first.tessellations);
    EXPECT_EQ(pass.statistics().keptDraws - first.keptDraws, uint64_t(3 * kEach));
    expectLikePlainPass(still, "still");

    // Every shape moves by a fraction of a pixel and more: still nothing
    // tessellated.
    for (int i = 0; i < 3 * kEach; ++i)
        transform(i, 1.0, 37 + i, -23 + 3 * i);
    const uint64_t before = pass.statistics().tessellations;
    std::vector<uint8_t> moved = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations, before);
    expectLikePlainPass(moved, "moved");

    // The fills grow by a fifth (the same bucket: from the cache); the
    // strokes' outlines do not scale with their shape: those are built
    // again.
    for (int i = 0; i < 2 * kEach; ++i)
        transform(i, 1.2, 0, 0);
    transform(2 * kEach, 1.2, 0, 0);
    const uint64_t kept = pass.statistics().keptDraws, tess = pass.statistics().tessellations;
    std::vector<uint8_t> scaled = draw(pass);
    EXPECT_EQ(pass.statistics().keptDraws - kept, uint64_t(3 * kEach - 1));
    EXPECT_EQ(pass.statistics().tessellations - tess, 1u);
    expectLikePlainPass(scaled, "scaled");
}

class GPUStageSnapTest : public GPUStageCacheTest {
protected:
    std::string movie() override { return writeSnappedLineMovie(); }
};

// Snapped lines are drawn from the cache when still or moved by whole
// pixels; moved by a part of a pixel they are built again (the kept outline
// moved would no longer lie on the pixels), and what was built replaces
// what was kept.
TEST_F(GPUStageSnapTest, SnappedLinesMovedByPartsOfAPixelAreBuiltAgain)
{
    GPUStagePass pass;
    draw(pass);
    const uint64_t first = pass.statistics().tessellations;
    ASSERT_GE(first, 1u);
    std::vector<uint8_t> still = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations, first);
    expectLikePlainPass(still, "still");

    // A whole pixel (20 twips): from the cache.
    transform(0, 1.0, 20, -40);
    transform(1, 1.0, -20, 20);
    std::vector<uint8_t> whole = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations, first);
    expectLikePlainPass(whole, "whole pixels");

    // Parts of a pixel: built again, as the plain pass builds them.
    transform(0, 1.0, 7, 11);
    transform(1, 1.0, -9, 13);
    const uint64_t before = pass.statistics().tessellations;
    std::vector<uint8_t> part = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations - before, 2u);
    expectLikePlainPass(part, "parts of a pixel");

    // The ones built there replace the kept ones: still again, from the
    // cache.
    const uint64_t rebuilt = pass.statistics().tessellations;
    std::vector<uint8_t> again = draw(pass);
    EXPECT_EQ(pass.statistics().tessellations, rebuilt);
    expectLikePlainPass(again, "still after the move");
}

} // namespace
