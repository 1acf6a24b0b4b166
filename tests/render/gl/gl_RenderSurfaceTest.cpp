// The GPU display's render-target surfaces on the host's EGL device: fills,
// scrolls, copies into the scratch texture and into bitmaps, checked against
// the pixels read back and worked out by hand. The surfaces are 13 x 7 so
// that their textures (16 x 8 where sides are rounded) are larger than they
// are: a row counted from the texture's edge instead of the surface's shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/qel/app/EGLDevice.h"
#include "player/View.h"
#include "render/bitmap/SBitmapCore.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLDisplay.h"
#include "render/gl/GLQuadBlitter.h"
#include "render/gl/GLRenderTargetSurface.h"
#include "tests/player/player_fixture.h"
#include "tests/player/render_Scenes.h"

using namespace coreplayer;
using namespace rendertest;

namespace {

constexpr int kW = 13, kH = 7;

class RenderSurfaceGL : public qelplayertest::PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        if (HasFatalFailure())
            return;
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
        std::string error;
        auto device = qelapp::EGLDevice::create(error);
        if (!device)
            GTEST_SKIP() << "no EGL device: " << error;
        player_ = std::make_unique<CorePlayer>(settings());
        Place p;
        p.depth = 1, p.character = 1;
        ASSERT_TRUE(player_
                        ->loadRootMovie(writeFile("surfaces.swf", movie(kW, kH,
                                                                        {background(0x336699),
                                                                         polygonShape(1, rect(0, 0, 4, 4), 0xff000000),
                                                                         place3(p)})))
                        .ok);
        view_ = std::make_unique<View>(*player_, *player_->mainDisplayList());
        display_ = std::make_unique<GLGPUDisplay>(*view_, kW, kH, std::move(device));
        ASSERT_TRUE(display_->initialise());
    }
    void TearDown() override
    {
        display_.reset();
        view_.reset();
        player_.reset();
        PlayerFixture::TearDown();
    }
    std::unique_ptr<BitmapSurface> make(uint32_t flags)
    {
        return display_->createSurface(kW, kH, 2, flags);
    }
    static std::vector<uint32_t> read(GLRenderTargetSurface& s)
    {
        std::vector<uint32_t> out(size_t(kW) * kH, 0xdeadbeef);
        EXPECT_TRUE(s.readPixels(out.data(), kW * 4, 0, 0, kW, kH));
        return out;
    }
    // Every pixel its own opaque colour, one fill a pixel.
    static uint32_t pattern(int x, int y) { return 0xff000000u | uint32_t(x * 19) << 16 | uint32_t(y * 37) << 8 | 0x5a; }
    static void paint(GLRenderTargetSurface& s)
    {
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                const SRECT r{x, x + 1, y, y + 1};
                ASSERT_TRUE(s.fillRect(&r, pattern(x, y)));
            }
    }

    std::unique_ptr<CorePlayer> player_;
    std::unique_ptr<View> view_;
    std::unique_ptr<GLGPUDisplay> display_;
};

} // namespace

// Fills replace the pixels of the rectangle, clipped to the surface, with
// the colour premultiplied; a rectangle that misses the surface changes
// nothing; no rectangle fills it all. The window's surface fills the window.
TEST_F(RenderSurfaceGL, FillsReplaceTheClippedRectangleWithThePremultipliedColour)
{
    for (uint32_t flags : {0x4000u, 0x4010u, 0x4800u}) {
        SCOPED_TRACE(flags);
        std::unique_ptr<BitmapSurface> b = make(flags);
        auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->byteSize(), kW * kH * 4);
        ASSERT_TRUE(s->fillRect(nullptr, 0xff112233));
        struct Fill {
            SRECT r;
            uint32_t colour, stored;
        } fills[] = {
            {{2, 5, 1, 3}, 0xffff0000, 0xffff0000},
            {{0, 1, 0, 1}, 0x80ff0000, 0x80800000},   // 255 * 128 / 255
            {{12, 13, 6, 7}, 0x4000ff80, 0x40004020}, // 255 * 64/255, 128 * 64/255 = 32.1
            {{10, 20, -3, 2}, 0xff00ff00, 0xff00ff00}, // clipped to x 10..12, y 0..1
            {{-4, 0, 0, 7}, 0xffffffff, 0},           // left of the surface
            {{0, 13, 7, 9}, 0xffffffff, 0},           // below it
            {{5, 5, 0, 7}, 0xffffffff, 0},            // empty
        };
        std::vector<uint32_t> want(size_t(kW) * kH, 0xff112233);
        for (const Fill& f : fills) {
            EXPECT_TRUE(s->fillRect(&f.r, f.colour));
            for (int y = std::max(f.r.ymin, 0); y < std::min(f.r.ymax, kH); y++)
                for (int x = std::max(f.r.xmin, 0); x < std::min(f.r.xmax, kW); x++)
                    want[size_t(y) * kW + x] = f.stored;
        }
        const std::vector<uint32_t> got = read(*s);
        for (int i = 0; i < kW * kH; i++)
            EXPECT_EQ(got[i], want[i]) << "pixel " << i % kW << "," << i / kW;
        EXPECT_FALSE(s->holdsTarget()) << "the borrowed target went back";
    }
    // A surface drawn straight into its texture is not a render target:
    // nothing to fill into. An empty surface neither.
    std::unique_ptr<BitmapSurface> d = make(0x2000);
    ASSERT_NE(dynamic_cast<GLRenderTargetSurface*>(d.get()), nullptr);
    EXPECT_FALSE(dynamic_cast<GLRenderTargetSurface*>(d.get())->fillRect(nullptr, 0xffffffff));
    std::unique_ptr<BitmapSurface> e = display_->createSurface(0, 4, 2, 0x4000);
    ASSERT_NE(dynamic_cast<GLRenderTargetSurface*>(e.get()), nullptr);
    EXPECT_FALSE(dynamic_cast<GLRenderTargetSurface*>(e.get())->fillRect(nullptr, 0xffffffff));
}

// A scroll moves the region (0, 0)-(width, height) by (dx, dy): each pixel
// of the shifted region inside the surface takes the pixel dx, dy before it;
// the rest keeps its pixels. Source and destination overlap in most rows.
TEST_F(RenderSurfaceGL, ScrollsMoveTheRegionsPixelsAndKeepTheRest)
{
    struct Scroll {
        int dx, dy, h, w;
    } scrolls[] = {
        {2, 1, kH, kW},   {-3, 0, kH, kW}, {0, -2, kH, kW}, {1, 1, 3, 4},  {-2, 3, 4, 5},
        {5, -1, 20, 30},  // a region larger than the surface
        {0, 0, kH, kW},   // onto itself
        {14, 0, kH, kW},  // wholly beyond the right edge: nothing moves
        {0, -7, kH, kW},  // wholly above
        {2, 2, -4, kW},   // a region of negative height is empty here
        {6, 4, 2, 3},     // further than the region is wide and high: lands clear of it
        {-5, -3, 20, 30}, // a region larger than the surface, towards the origin
        {-1, 6, kH, kW},  // one row left at the bottom
    };
    for (uint32_t flags : {0x4000u, 0x4010u, 0x4800u}) {
        for (const Scroll& c : scrolls) {
            SCOPED_TRACE(std::to_string(flags) + ": by " + std::to_string(c.dx) + "," + std::to_string(c.dy) +
                         " of " + std::to_string(c.w) + "x" + std::to_string(c.h));
            std::unique_ptr<BitmapSurface> b = make(flags);
            auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
            ASSERT_NE(s, nullptr);
            paint(*s);
            ASSERT_TRUE(s->scroll(c.dx, c.dy, c.h, c.w));
            const std::vector<uint32_t> got = read(*s);
            for (int y = 0; y < kH; y++)
                for (int x = 0; x < kW; x++) {
                    const int sx = x - c.dx, sy = y - c.dy;
                    const bool moved = sx >= 0 && sx < std::min(c.w, kW) && sy >= 0 && sy < std::min(c.h, kH);
                    const uint32_t want = moved ? pattern(sx, sy) : pattern(x, y);
                    ASSERT_EQ(got[size_t(y) * kW + x], want) << "pixel " << x << "," << y;
                }
            EXPECT_FALSE(s->holdsTarget());
        }
    }
}

// copyFromFramebuffer leaves the surface's pixels at their own texels of the
// display's scratch texture (bottom-up rows, as GL keeps them), clipped to
// the surface; the surface is unchanged.
TEST_F(RenderSurfaceGL, CopiesFromTheFramebufferLandAtTheSameTexelsOfTheScratchTexture)
{
    std::unique_ptr<BitmapSurface> b = make(0x4000);
    auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
    ASSERT_NE(s, nullptr);
    paint(*s);
    const SRECT r{-2, 6, 3, 20}; // x 0..5, rows 3..6
    ASSERT_TRUE(s->copyFromFramebuffer(r));
    int32_t tw = 0, th = 0;
    const uint32_t scratch = display_->scratchTexture(kW, kH, tw, th);
    ASSERT_NE(scratch, 0u);
    EXPECT_GE(tw, kW);
    EXPECT_GE(th, kH);
    const GLApi& gl = display_->gl();
    GLuint fb = 0;
    gl.GenFramebuffers(1, &fb);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scratch, 0);
    ASSERT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // Surface rows 3..6 are GL rows 0..3.
    std::vector<uint8_t> rgba(6 * 4 * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, 6, 4, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fb);
    display_->markAllDirty();
    for (int row = 0; row < 4; row++)
        for (int x = 0; x < 6; x++) {
            const uint8_t* p = &rgba[size_t(row * 6 + x) * 4];
            const uint32_t got = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            EXPECT_EQ(got, pattern(x, kH - 1 - row)) << x << "," << kH - 1 - row;
        }
    const std::vector<uint32_t> after = read(*s);
    for (int i = 0; i < kW * kH; i++)
        ASSERT_EQ(after[i], pattern(i % kW, i / kW));
    EXPECT_TRUE(s->copyFromFramebuffer(SRECT{20, 30, 0, 7})) << "outside: nothing to copy";
}

// copyToBitmap gives a bitmap the surface's premultiplied pixels: a bitmap
// without pixels is made the surface's size (or keeps the size it has), one
// of another format is made again, one that holds pixels is left alone while
// the surface is clean; it clears dirty.
TEST_F(RenderSurfaceGL, CopiesToBitmapsReadTheSurfaceWhenItChanged)
{
    std::unique_ptr<BitmapSurface> b = make(0x4000);
    auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
    ASSERT_NE(s, nullptr);
    paint(*s);
    const SRECT corner{0, 2, 0, 1};
    ASSERT_TRUE(s->fillRect(&corner, 0x80ffffff)); // premultiplied 0x80808080
    EXPECT_TRUE(s->dirty());
    auto want = [](int x, int y) { return (y == 0 && x < 2) ? 0x80808080u : pattern(x, y); };

    SBitmapCore fresh;
    ASSERT_TRUE(s->copyToBitmap(fresh));
    EXPECT_FALSE(s->dirty());
    ASSERT_EQ(fresh.format(), kBitmapARGB32);
    ASSERT_EQ(fresh.width(), kW);
    ASSERT_EQ(fresh.height(), kH);
    auto at = [](SBitmapCore& m, int x, int y) { return reinterpret_cast<const uint32_t*>(m.row(y))[x]; };
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            ASSERT_EQ(at(fresh, x, y), want(x, y)) << x << "," << y;

    // Clean: the bitmap's own pixels stay.
    reinterpret_cast<uint32_t*>(fresh.row(2))[3] = 0x12345678;
    ASSERT_TRUE(s->copyToBitmap(fresh));
    EXPECT_EQ(at(fresh, 3, 2), 0x12345678u);
    // Changed: read again.
    const SRECT one{3, 4, 2, 3};
    ASSERT_TRUE(s->fillRect(&one, 0xff0000ff));
    EXPECT_TRUE(s->dirty());
    ASSERT_TRUE(s->copyToBitmap(fresh));
    EXPECT_EQ(at(fresh, 3, 2), 0xff0000ffu);
    EXPECT_EQ(at(fresh, 4, 2), pattern(4, 2));

    // A smaller bitmap takes the top-left part; a 16-bit one is made 32-bit.
    SBitmapCore small;
    ASSERT_TRUE(small.allocate(kBitmapRGB555, 5, 3, nullptr, false, false));
    ASSERT_TRUE(s->fillRect(&one, 0xff0000ff));
    ASSERT_TRUE(s->copyToBitmap(small));
    ASSERT_EQ(small.format(), kBitmapARGB32);
    ASSERT_EQ(small.width(), 5);
    ASSERT_EQ(small.height(), 3);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            ASSERT_EQ(at(small, x, y), (x == 3 && y == 2) ? 0xff0000ffu : want(x, y)) << x << "," << y;

    // A larger 32-bit bitmap takes the surface at its top left and keeps its
    // own pixels beyond it.
    SBitmapCore large;
    ASSERT_TRUE(large.allocate(kBitmapARGB32, kW + 3, kH + 2, nullptr, false, false));
    for (int y = 0; y < kH + 2; y++)
        for (int x = 0; x < kW + 3; x++)
            reinterpret_cast<uint32_t*>(large.row(y))[x] = 0x11223344;
    ASSERT_TRUE(s->fillRect(&one, 0xff0000ff));
    ASSERT_TRUE(s->copyToBitmap(large));
    ASSERT_EQ(large.width(), kW + 3);
    ASSERT_EQ(large.height(), kH + 2);
    for (int y = 0; y < kH + 2; y++)
        for (int x = 0; x < kW + 3; x++) {
            const uint32_t expected = (x >= kW || y >= kH) ? 0x11223344u : (x == 3 && y == 2) ? 0xff0000ffu : want(x, y);
            ASSERT_EQ(at(large, x, y), expected) << x << "," << y;
        }
}

// beginDraw without a render device: the projection maps the rectangle onto
// clip space with row 0 at the top, the viewport stands on its GL rows.
TEST_F(RenderSurfaceGL, BeginDrawSetsTheProjectionAndTheViewportOfTheRectangle)
{
    std::unique_ptr<BitmapSurface> b = make(0x4000);
    auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
    ASSERT_NE(s, nullptr);
    const SRECT r{2, 6, 1, 5};
    ASSERT_TRUE(s->beginDraw(7, &r));
    EXPECT_EQ(s->drawArgument(), 7);
    const float* p = s->projection();
    EXPECT_FLOAT_EQ(p[0], 0.5f);  // 2 / 4
    EXPECT_FLOAT_EQ(p[1], -0.5f); // -2 / 4
    EXPECT_FLOAT_EQ(p[2], -2.0f); // -1 - 0.5 * 2
    EXPECT_FLOAT_EQ(p[3], 1.5f);  // -1 + 0.5 * 5
    GLint vp[4] = {};
    display_->gl().GetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 2);
    EXPECT_EQ(vp[1], kH - 5);
    EXPECT_EQ(vp[2], 4);
    EXPECT_EQ(vp[3], 4);
    EXPECT_TRUE(s->holdsTarget());
    s->endDrawing(nullptr);
    ASSERT_TRUE(s->beginDraw(0, nullptr));
    EXPECT_FLOAT_EQ(p[0], 2.0f / kW);
    EXPECT_FLOAT_EQ(p[1], -2.0f / kH);
    EXPECT_FLOAT_EQ(p[2], -1.0f);
    EXPECT_FLOAT_EQ(p[3], 1.0f);
    s->endDrawing(nullptr);
}

// Surfaces at the limits: 1 x 1, odd sides and the device's largest side
// are made on the GPU and fill, scroll and read back like any other (the
// last column or row is where a side counted wrong shows); sides below zero
// give no surface.
TEST_F(RenderSurfaceGL, SurfacesAtTheSizeLimitsFillScrollAndReadBack)
{
    const int32_t largest = display_->device()->maxSurfaceSize();
    ASSERT_GT(largest, 0);
    for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 5}, std::pair{largest, 1}, std::pair{1, largest}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        std::unique_ptr<BitmapSurface> b = display_->createSurface(w, h, 2, 0x4000);
        auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
        ASSERT_NE(s, nullptr);
        EXPECT_GE(s->textureWidth(), w);
        EXPECT_GE(s->textureHeight(), h);
        EXPECT_EQ(s->byteSize(), int64_t(w) * h * 4);
        ASSERT_TRUE(s->fillRect(nullptr, 0xff102030));
        // The last pixel, then a pixel-wide scroll of everything towards the
        // origin carries it one step in (a 1-pixel side keeps its pixel: the
        // move goes off the surface).
        const SRECT last{w - 1, w, h - 1, h};
        ASSERT_TRUE(s->fillRect(&last, 0xffa0b0c0));
        ASSERT_TRUE(s->scroll(w > 1 ? -1 : 0, h > 1 ? -1 : 0, h, w));
        std::vector<uint32_t> got(size_t(w) * h, 0xdeadbeef);
        ASSERT_TRUE(s->readPixels(got.data(), w * 4, 0, 0, w, h));
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                const bool moved = x == std::max(w - 2, 0) && y == std::max(h - 2, 0);
                const bool kept = x == w - 1 && y == h - 1; // uncovered: keeps its pixel
                ASSERT_EQ(got[size_t(y) * w + x], moved || kept ? 0xffa0b0c0u : 0xff102030u) << x << "," << y;
            }
    }
    for (auto [w, h] : {std::pair{-1, 4}, std::pair{4, -3}})
        EXPECT_EQ(display_->createSurface(w, h, 2, 0x4000), nullptr) << w << "x" << h;
    // With alpha (4); 0x40 more where the image is smaller than its texture
    // (sides rounded up to multiples of 32).
    for (auto [w, h, want] : {std::tuple{32, 64, 4}, std::tuple{31, 64, 0x44}, std::tuple{32, 33, 0x44},
                              std::tuple{1, 1, 0x44}}) {
        std::unique_ptr<BitmapSurface> b = display_->createSurface(w, h, 2, 0x4000);
        auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->textureFlags(), want) << w << "x" << h;
    }
    // The pixels are 32-bit with alpha (format 2) whatever format is asked.
    for (int32_t format : {0, 1, 2})
        EXPECT_EQ(display_->createSurface(4, 4, format, 0x4000)->format(), 2) << format;
}

// Reading, filling and scrolling in the middle of drawing leave the drawing
// bound: what the caller draws afterwards still lands in the surface, and
// its endDrawing gives the target back.
TEST_F(RenderSurfaceGL, OperationsInTheMiddleOfDrawingLeaveItBound)
{
    const SRECT corner{0, 1, 0, 1};
    const GLApi& gl = display_->gl();
    for (int op = 0; op < 4; op++) {
        SCOPED_TRACE(op);
        std::unique_ptr<BitmapSurface> b = make(0x4000);
        auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
        ASSERT_NE(s, nullptr);
        paint(*s);
        ASSERT_TRUE(s->beginDraw(0, nullptr));
        uint32_t one = 0;
        switch (op) {
        case 0: ASSERT_TRUE(s->readPixels(&one, 4, 0, 0, 1, 1)); break;
        case 1: ASSERT_TRUE(s->fillRect(&corner, 0xff00ff00)); break;
        case 2: ASSERT_TRUE(s->scroll(1, 0, 1, 1)); break;
        case 3: ASSERT_TRUE(s->copyFromFramebuffer(corner)); break;
        }
        EXPECT_TRUE(s->holdsTarget());
        // The caller's own drawing: GL rows 0..1 (surface rows 5..6), x 0..3.
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(0, 0, 4, 2);
        gl.ClearColor(1, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Disable(GL_SCISSOR_TEST);
        display_->markAllDirty();
        s->endDrawing(nullptr);
        EXPECT_FALSE(s->holdsTarget());
        const std::vector<uint32_t> got = read(*s);
        for (int y = kH - 2; y < kH; y++)
            for (int x = 0; x < 4; x++)
                ASSERT_EQ(got[size_t(y) * kW + x], 0xffff0000u) << x << "," << y;
        EXPECT_EQ(got[0], op == 1 ? 0xff00ff00u : pattern(0, 0));
        EXPECT_EQ(got[1], op == 2 ? pattern(0, 0) : pattern(1, 0));
    }
}

// Where the device draws offscreen in 16 bits, the display's surfaces are
// 16-bit textures: a fill keeps 4 bits a channel (0x80 -> 8 of 15 -> 0x88,
// 0x40 -> 4 -> 0x44, 0x20 -> 2 -> 0x22), and scrolls and copies to bitmaps
// read them through the same 32-bit paths as any other surface.
TEST_F(RenderSurfaceGL, SixteenBitSurfacesKeepFourBitsAChannel)
{
    display_->device()->caps.offscreen16 = true;
    std::unique_ptr<BitmapSurface> b = make(0x4000);
    auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flags(), 0x4008u);
    ASSERT_TRUE(s->fillRect(nullptr, 0xff804020));
    const SRECT corner{0, 1, 0, 1};
    ASSERT_TRUE(s->fillRect(&corner, 0x80ffffff)); // premultiplied 0x80808080 -> 0x88888888
    ASSERT_TRUE(s->scroll(1, 1, kH, kW));
    SBitmapCore bitmap;
    ASSERT_TRUE(s->copyToBitmap(bitmap));
    ASSERT_EQ(bitmap.width(), kW);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            const bool corners = (x == 0 && y == 0) || (x == 1 && y == 1);
            ASSERT_EQ(reinterpret_cast<const uint32_t*>(bitmap.row(y))[x], corners ? 0x88888888u : 0xff884422u)
                << x << "," << y;
        }
    display_->device()->caps.offscreen16 = false;
}

// Other drawing samples a surface through its texture source: what it
// samples is the surface's pixels as last drawn, also while the surface is
// being drawn into itself (a render target samples a copy then).
TEST_F(RenderSurfaceGL, SamplingASurfaceGivesItsPixelsAsLastDrawn)
{
    GLQuadBlitter* blitter = display_->quadBlitter();
    ASSERT_NE(blitter, nullptr);
    const GLApi& gl = display_->gl();
    for (uint32_t flags : {0x4000u, 0x4010u}) {
        for (bool itself : {false, true}) {
            SCOPED_TRACE(std::to_string(flags) + (itself ? " into itself" : " into another"));
            std::unique_ptr<BitmapSurface> a = make(flags), b = make(0x4000);
            auto* source = dynamic_cast<GLRenderTargetSurface*>(a.get());
            auto* dest = itself ? source : dynamic_cast<GLRenderTargetSurface*>(b.get());
            ASSERT_NE(source, nullptr);
            ASSERT_NE(dest, nullptr);
            paint(*source);
            if (!itself)
                ASSERT_TRUE(dest->fillRect(nullptr, 0xff000000));
            // Source pixel (x, y) drawn at (x + 1, y) of the destination: a
            // quad over columns 1..12 taking texels 0..11 of GL rows 0..6.
            ASSERT_TRUE(dest->beginDraw(0, nullptr));
            ASSERT_TRUE(source->bind(0, 0));
            float u = 0, v = 0;
            source->texcoordScale(u, v);
            const float proj[4] = {2.0f / kW, 2.0f / kH, -1, -1};
            const float x0 = 1, x1 = kW, u0 = 0, u1 = (kW - 1) * u, v1 = kH * v;
            const float vertices[16] = {x0, kH, u0, v1, x1, kH, u1, v1, x0, 0, u0, 0, x1, 0, u1, 0};
            gl.Disable(GL_SCISSOR_TEST);
            blitter->draw(proj, vertices, nullptr, false, GLQuadBlitter::kRGBA);
            source->unbind(0);
            display_->markAllDirty();
            dest->endDrawing(nullptr);
            const std::vector<uint32_t> got = read(*dest);
            for (int y = 0; y < kH; y++)
                for (int x = 0; x < kW; x++) {
                    const uint32_t want = x == 0 ? (itself ? pattern(0, y) : 0xff000000u) : pattern(x - 1, y);
                    ASSERT_EQ(got[size_t(y) * kW + x], want) << x << "," << y;
                }
        }
    }
}

// Context loss in the middle of drawing: the surface gives its target back
// and releases its textures (0 x 0, not valid, nothing to fill or read);
// the restore succeeds without making anything for it, and the display's
// scratch texture is made again on the next use.
TEST_F(RenderSurfaceGL, ContextLossReleasesASurfaceBeingDrawnInto)
{
    std::unique_ptr<BitmapSurface> b = make(0x4000);
    auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
    ASSERT_NE(s, nullptr);
    paint(*s);
    int32_t tw = 0, th = 0;
    ASSERT_NE(display_->scratchTexture(kW, kH, tw, th), 0u);
    ASSERT_TRUE(s->beginDraw(0, nullptr));
    display_->loseContext();
    EXPECT_FALSE(s->holdsTarget());
    EXPECT_FALSE(s->isValid());
    EXPECT_EQ(s->width(), 0);
    EXPECT_EQ(s->height(), 0);
    EXPECT_EQ(s->textureName(), 0u);
    EXPECT_EQ(s->secondTexture(), 0u);
    EXPECT_EQ(s->byteSize(), 0);
    ASSERT_TRUE(display_->restoreSurface());
    EXPECT_FALSE(s->isValid());
    EXPECT_FALSE(s->fillRect(nullptr, 0xffffffff));
    uint32_t one = 0;
    EXPECT_FALSE(s->readPixels(&one, 4, 0, 0, 1, 1));
    SBitmapCore bitmap;
    EXPECT_FALSE(s->copyToBitmap(bitmap));
    // A new surface works on the restored context, scroll and all.
    std::unique_ptr<BitmapSurface> n = make(0x4000);
    auto* fresh = dynamic_cast<GLRenderTargetSurface*>(n.get());
    ASSERT_NE(fresh, nullptr);
    paint(*fresh);
    ASSERT_TRUE(fresh->scroll(1, 0, kH, kW));
    const std::vector<uint32_t> got = read(*fresh);
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            ASSERT_EQ(got[size_t(y) * kW + x], pattern(x == 0 ? 0 : x - 1, y)) << x << "," << y;
}

// A read is clipped to the surface: the words of the destination that lie
// outside it keep what they held, nothing is written past the rectangle,
// and a rectangle that misses the surface (or a destination too narrow for
// its width) reads nothing. Destination word (i, j), row 0 the top, is GL
// pixel (x + i, y + h - 1 - j), which is surface pixel (x + i, kH - 1 - (y
// + h - 1 - j)) when it lies on the surface.
TEST_F(RenderSurfaceGL, ReadsTakeOnlyThePartOfTheRectangleOnTheSurface)
{
    std::unique_ptr<BitmapSurface> b = make(0x4000);
    auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
    ASSERT_NE(s, nullptr);
    paint(*s);
    struct Case {
        const char* what;
        int32_t x, y, w, h;
        bool reads;
    };
    const Case cases[] = {
        {"the whole surface", 0, 0, kW, kH, true},
        {"past the left and the bottom", -3, -2, 6, 5, true},
        {"past the right and the top", 10, 5, 6, 4, true},
        {"over all of it", -2, -3, kW + 5, kH + 6, true},
        {"one pixel at the far corner", kW - 1, kH - 1, 1, 1, true},
        {"beside it", kW, 0, 2, 2, false},
        {"below it", 0, -4, 3, 4, false},
        {"far out", INT32_MIN, INT32_MIN, 4, 4, false},
    };
    constexpr uint32_t kUntouched = 0xdeadbeef;
    for (const Case& c : cases) {
        const int32_t stride = c.w + 2; // two guard words a row
        std::vector<uint32_t> dest(size_t(stride) * (c.h + 1), kUntouched);
        EXPECT_EQ(s->readPixels(dest.data(), stride * 4, c.x, c.y, c.w, c.h), c.reads) << c.what;
        for (int32_t j = 0; j <= c.h; j++)
            for (int32_t i = 0; i < stride; i++) {
                const int64_t gx = int64_t(c.x) + i, gy = int64_t(c.y) + c.h - 1 - j;
                const bool on = i < c.w && j < c.h && gx >= 0 && gx < kW && gy >= 0 && gy < kH;
                const uint32_t want = on ? pattern(int(gx), int(kH - 1 - gy)) : kUntouched;
                ASSERT_EQ(dest[size_t(j) * stride + i], want) << c.what << ": word " << i << "," << j;
            }
    }
    // A destination that cannot hold the width's words is not written.
    uint32_t one[2] = {kUntouched, kUntouched};
    EXPECT_FALSE(s->readPixels(one, 4, 0, 0, 2, 1));
    EXPECT_FALSE(s->readPixels(one, 4, 0, 0, INT32_MAX, 1));
    EXPECT_EQ(one[0], kUntouched);
    EXPECT_EQ(one[1], kUntouched);
}

// A bitmap's transparency mark follows the pixels it receives: transparent
// when one is not opaque, opaque when all are, whatever it was marked
// before; a bitmap marked transparent that keeps pixels of its own beyond
// the surface stays transparent.
TEST_F(RenderSurfaceGL, CopiesToBitmapsMarkThemByThePixelsTheyReceive)
{
    std::unique_ptr<BitmapSurface> b = make(0x4000);
    auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* what;
        int32_t extra;  // pixels the bitmap has beyond the surface each way; -1: none held
        bool marked;    // the bitmap's mark before (transparent)
        bool translucent; // the surface has a pixel that is not opaque
        bool want;
    };
    const Case cases[] = {
        {"a new bitmap over opaque pixels", -1, false, false, false},
        {"a new bitmap over a translucent pixel", -1, false, true, true},
        {"an opaque bitmap over a translucent pixel", 0, false, true, true},
        {"a transparent bitmap over opaque pixels", 0, true, false, false},
        {"a larger transparent bitmap over opaque pixels", 2, true, false, true},
        {"a larger opaque bitmap over opaque pixels", 2, false, false, false},
        {"a larger opaque bitmap over a translucent pixel", 2, false, true, true},
    };
    for (const Case& c : cases) {
        paint(*s);
        if (c.translucent) {
            const SRECT corner{kW - 1, kW, kH - 1, kH};
            ASSERT_TRUE(s->fillRect(&corner, 0x80ffffff));
        }
        SBitmapCore bitmap;
        if (c.extra >= 0) {
            ASSERT_TRUE(bitmap.allocate(kBitmapARGB32, kW + c.extra, kH + c.extra, nullptr, false, false));
            for (int y = 0; y < kH + c.extra; y++)
                for (int x = 0; x < kW + c.extra; x++)
                    reinterpret_cast<uint32_t*>(bitmap.row(y))[x] = c.marked ? 0x40102030u : 0xff102030u;
        }
        bitmap.setHasAlpha(c.marked);
        ASSERT_TRUE(s->copyToBitmap(bitmap)) << c.what;
        EXPECT_EQ(bitmap.hasAlpha(), c.want) << c.what;
        EXPECT_EQ(reinterpret_cast<const uint32_t*>(bitmap.row(kH - 1))[kW - 1],
                  c.translucent ? 0x80808080u : pattern(kW - 1, kH - 1))
            << c.what;
    }
}

// A bitmap made for the copy (one with a size but no pixels, one of another
// format) larger than the surface: the surface's pixels at its top left,
// transparent black beyond, which the new pixels' mark tells; the
// allocation's leftovers never show.
TEST_F(RenderSurfaceGL, BitmapsMadeLargerThanTheSurfaceAreTransparentBeyondIt)
{
    std::unique_ptr<BitmapSurface> b = make(0x4000);
    auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
    ASSERT_NE(s, nullptr);
    constexpr int32_t w = kW + 3, h = kH + 2;
    for (const bool header : {true, false}) {
        const char* what = header ? "a size without pixels" : "a 16-bit bitmap";
        paint(*s); // opaque everywhere
        SBitmapCore bitmap;
        if (header) {
            bitmap.setHeader(kBitmapARGB32, w, h, false);
        } else {
            ASSERT_TRUE(bitmap.allocate(kBitmapRGB555, w, h, nullptr, false, false));
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    reinterpret_cast<uint16_t*>(bitmap.row(y))[x] = 0x7fff;
            bitmap.setHasAlpha(false);
        }
        ASSERT_TRUE(s->copyToBitmap(bitmap)) << what;
        ASSERT_EQ(bitmap.format(), kBitmapARGB32) << what;
        ASSERT_EQ(bitmap.width(), w) << what;
        ASSERT_EQ(bitmap.height(), h) << what;
        EXPECT_TRUE(bitmap.hasAlpha()) << what;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                ASSERT_EQ(reinterpret_cast<const uint32_t*>(bitmap.row(y))[x],
                          x < kW && y < kH ? pattern(x, y) : 0u)
                    << what << ": " << x << "," << y;
    }
}

// Whatever draws into a surface, its own texture or the window's
// framebuffer, makes it dirty: a bitmap that holds the pixels of an earlier
// copy receives the new ones, for a fill as for a scroll.
TEST_F(RenderSurfaceGL, DrawingMakesEverySurfaceDirtyAgain)
{
    for (uint32_t flags : {0x4000u, 0x4010u, 0x4800u})
        for (const bool scrolls : {false, true}) {
            SCOPED_TRACE(testing::Message() << flags << (scrolls ? " scroll" : " fill"));
            std::unique_ptr<BitmapSurface> b = make(flags);
            auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
            ASSERT_NE(s, nullptr);
            paint(*s);
            SBitmapCore bitmap;
            ASSERT_TRUE(s->copyToBitmap(bitmap));
            ASSERT_FALSE(s->dirty());
            const SRECT corner{0, 1, 0, 1};
            if (scrolls)
                ASSERT_TRUE(s->scroll(1, 0, kH, kW)); // column x shows column x - 1
            else
                ASSERT_TRUE(s->fillRect(&corner, 0xff0000ff));
            EXPECT_TRUE(s->dirty());
            ASSERT_TRUE(s->copyToBitmap(bitmap));
            EXPECT_EQ(reinterpret_cast<const uint32_t*>(bitmap.row(0))[scrolls ? 1 : 0],
                      scrolls ? pattern(0, 0) : 0xff0000ffu);
        }
}
