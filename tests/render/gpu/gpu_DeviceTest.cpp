// The render device on the host's EGL device, through a GL table that counts
// every call: the pixels of solid, translucent and gradient meshes drawn at
// two samples a side and filtered down (against the colours worked out by
// hand), the caching rules (a second frame of the same meshes builds no
// program, uploads no ramp and issues at most 12 GL calls per mesh), and
// release and restore of its GL objects; stencil masks; blend layers
// composited with every mode against the rasteriser's own blend of the same
// pixels; glyphs drawn from the glyph atlas against their software blend,
// its pages sealed once drawn and merged at the end of a frame; blur and
// colour-matrix filters run by the device against the software filters on
// third-party bytes; a stroke extruded by the stroke program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/qel/app/EGLDevice.h"
#include "media/codecs/YuvToRgb.h"
#include "render/gl/GLApi.h"
#include "player/movie/RenderPass.h"
#include "render/bitmap/BlurFilter.h"
#include "render/bitmap/DropShadowFilter.h"
#include "render/bitmap/FilterSurfaceList.h"
#include "render/bitmap/PixelFilters.h"
#include "render/gpu/GPUFilter.h"
#include "render/gpu/GPUGlyphAtlas.h"
#include "render/gpu/GPURenderDevice.h"
#include "render/gpu/GPURenderTarget.h"
#include "render/gpu/GPUTriangleMesh.h"
#include "render/raster/BlendModes.h"
#include "render/raster/GradientFill.h"
#include "tests/render/gpu/CountingGL.h"
#include "tests/render/gpu/GpuTestEdges.h"
#include "tests/render/gpu/PatternBitmap.h"

using namespace coreplayer;
using namespace gputest;

namespace {

// The straight segments joining the points in order.
std::vector<SCURVE> polyline(std::initializer_list<SPOINT> points)
{
    std::vector<SCURVE> curves;
    const SPOINT* last = nullptr;
    for (const SPOINT& p : points) {
        if (last) {
            curves.emplace_back();
            SCURVE::setLine(curves.back(), *last, p);
        }
        last = &p;
    }
    return curves;
}

// Armed: the next texture is given no storage (as when the GPU is out of
// memory), so a frame buffer made with it is incomplete.
bool g_failTexture = false;
int64_t g_texImages = 0, g_texSubImages = 0;
int g_pixelsMade = 0;
PFNGLTEXIMAGE2DPROC g_texImage = nullptr;
PFNGLTEXSUBIMAGE2DPROC g_texSubImage = nullptr;
void GL_APIENTRY countedTexSubImage(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                                    GLenum format, GLenum type, const void* pixels)
{
    ++g_texSubImages;
    g_texSubImage(target, level, x, y, width, height, format, type, pixels);
}
void GL_APIENTRY failingTexImage(GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height, GLint border,
                                 GLenum format, GLenum type, const void* pixels)
{
    ++g_texImages;
    if (g_failTexture) {
        g_failTexture = false;
        width = height = 0;
    }
    g_texImage(target, level, internal, width, height, border, format, type, pixels);
}

int64_t g_uploads = 0;
// Armed: the next buffer given static storage is refused (the next
// glGetError answers GL_OUT_OF_MEMORY), as when the GPU is out of memory.
// g_errorFirst: another error is queued before the refusal (the first
// glGetError answers GL_INVALID_ENUM).
bool g_refuseStorage = false, g_storageRefused = false, g_errorFirst = false;
PFNGLBUFFERDATAPROC g_bufferData = nullptr;
void GL_APIENTRY countedBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    ++g_uploads;
    if (g_refuseStorage && usage == GL_STATIC_DRAW) {
        g_refuseStorage = false;
        g_storageRefused = true;
    }
    g_bufferData(target, size, data, usage);
}
PFNGLGETERRORPROC g_getError = nullptr;
GLenum GL_APIENTRY refusingGetError()
{
    const GLenum e = g_getError();
    if (g_storageRefused && e == GL_NO_ERROR && g_errorFirst) {
        g_errorFirst = false;
        return GL_INVALID_ENUM;
    }
    if (g_storageRefused && e == GL_NO_ERROR) {
        g_storageRefused = false;
        return GL_OUT_OF_MEMORY;
    }
    return e;
}

// The buffers each glClear cleared, in order.
std::vector<GLbitfield> g_clears;
PFNGLCLEARPROC g_clear = nullptr;
void GL_APIENTRY recordedClear(GLbitfield mask)
{
    g_clears.push_back(mask);
    g_clear(mask);
}

// Whether blending was on at each draw.
bool g_blending = false;
std::vector<bool> g_drawBlending;
PFNGLENABLEPROC g_enable = nullptr;
PFNGLDISABLEPROC g_disable = nullptr;
PFNGLDRAWELEMENTSPROC g_drawElements = nullptr;
void GL_APIENTRY trackedEnable(GLenum cap)
{
    g_blending = g_blending || cap == GL_BLEND;
    g_enable(cap);
}
void GL_APIENTRY trackedDisable(GLenum cap)
{
    g_blending = g_blending && cap != GL_BLEND;
    g_disable(cap);
}
void GL_APIENTRY recordedDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    g_drawBlending.push_back(g_blending);
    g_drawElements(mode, count, type, indices);
}

class GPUDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
        std::string error;
        egl_ = qelapp::EGLDevice::create(error);
        if (!egl_)
            GTEST_SKIP() << "no EGL device: " << error;
        gl_ = countingGL(egl_->gl());
        g_bufferData = gl_.BufferData;
        gl_.BufferData = &countedBufferData;
        g_getError = gl_.GetError;
        gl_.GetError = &refusingGetError;
        g_refuseStorage = g_storageRefused = g_errorFirst = false;
        g_texImage = gl_.TexImage2D;
        gl_.TexImage2D = &failingTexImage;
        g_texSubImage = gl_.TexSubImage2D;
        gl_.TexSubImage2D = &countedTexSubImage;
        g_failTexture = false;
        g_clear = gl_.Clear;
        gl_.Clear = &recordedClear;
        g_enable = gl_.Enable;
        gl_.Enable = &trackedEnable;
        g_disable = gl_.Disable;
        gl_.Disable = &trackedDisable;
        g_drawElements = gl_.DrawElements;
        gl_.DrawElements = &recordedDrawElements;
        // The window the device resolves into: a frame buffer of our own.
        gl_.GenTextures(1, &texture_);
        gl_.BindTexture(GL_TEXTURE_2D, texture_);
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl_.GenFramebuffers(1, &window_);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, window_);
        gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        ASSERT_EQ(gl_.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        for (int i = 0; i < 257; ++i) // red to blue, opaque
            ramp_[i] = 0xff000000u | uint32_t(255 - i * 255 / 256) << 16 | uint32_t(i * 255 / 256);
    }
    void TearDown() override
    {
        if (!egl_)
            return;
        gl_.DeleteFramebuffers(1, &window_);
        gl_.DeleteTextures(1, &texture_);
    }

    // Draws the meshes in one frame over an opaque background (0xRRGGBB)
    // and gives the largest colour difference from the premultiplied w x h
    // picture want over the same background.
    // The window's pixels (RGBA rows, bottom up) of one frame of the
    // meshes over bg.
    std::vector<uint8_t> drawnFrame(GPURenderDevice& d, const std::vector<GPUFillMesh>& meshes, uint32_t bg)
    {
        EXPECT_TRUE(d.beginFrame(kSize, kSize, 1, bg));
        for (const GPUFillMesh& m : meshes)
            EXPECT_TRUE(d.drawMesh(m));
        EXPECT_TRUE(d.endFrame(window_));
        std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, window_);
        gl_.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        d.forgetState();
        return rgba;
    }

    int drawnAgainst(GPURenderDevice& d, const std::vector<GPUFillMesh>& meshes, const std::vector<uint32_t>& want,
                     int32_t w, int32_t h, uint32_t bg)
    {
        const std::vector<uint8_t> rgba = drawnFrame(d, meshes, bg);
        int worst = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* p = &rgba[(size_t(kSize - 1 - y) * kSize + size_t(x)) * 4];
                const uint32_t v = want[size_t(y) * w + size_t(x)];
                const int under = bg ? 255 - int(v >> 24) : 0;
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(int(p[k]) - std::min(255, int((v >> (16 - 8 * k)) & 255) + under)));
            }
        return worst;
    }

    // Three shapes: an opaque square, a half-transparent one over the
    // background, and a linear gradient band from red (x 0) to blue (x 64).
    void build(EdgeSet& s)
    {
        RColor* solid = s.colour(1);
        solid->setSolid(nullptr, 0, 200, 0, 255);
        s.polygon({{8, 8}, {24, 8}, {24, 24}, {8, 24}}, solid, 1);
        RColor* half = s.colour(2);
        half->setSolid(nullptr, 255, 255, 255, 128);
        s.polygon({{40, 8}, {56, 8}, {56, 24}, {40, 24}}, half, 1);
        RColor* g = s.colour(3);
        g->setKind(RColor::kGradient);
        RGradientFill* f = g->gradientFill();
        f->type = 0x10;
        f->ramp = ramp_;
        f->gradient.stopCount = 2; // the stops of ramp_
        f->gradient.stopRatios[0] = 0;
        f->gradient.stopRatios[1] = 255;
        f->gradient.stopColours[0] = 0xffff0000u;
        f->gradient.stopColours[1] = 0xff0000ffu;
        // Stage pixel x to the square: x * 512 - 16384.
        f->deviceToGradient = MATRIX{512 * 65536, 0, 0, 0, -16384 * 256, 0, 2};
        g->flags |= RColor::kCacheBuilt; // its ramp is ours
        s.polygon({{0, 40}, {64, 40}, {64, 56}, {0, 56}}, g, 1);
    }

    // The three shapes' meshes.
    bool tessellated(EdgeSet& s, std::vector<GPUFillMesh>& meshes)
    {
        build(s);
        EdgeTessellator t;
        return t.tessellate(s.head(), 1.0, meshes);
    }

    // One frame of the meshes; the pixels read back (0xAARRGGBB, top row
    // first) and the GL calls the meshes took.
    // kept: the shape drawn (moved by move) in place of the meshes.
    // stroke: drawn after the meshes.
    // What frame's endFrame answers (false: the frame failed, as one that
    // met a GL error).
    bool frameEnds_ = true;
    int64_t frame(GPURenderDevice& d, const std::vector<GPUFillMesh>& meshes, std::vector<uint32_t>& pixels,
                  GPUKeptShape* kept = nullptr, const float* move = nullptr, const GPUStrokeMesh* stroke = nullptr)
    {
        EXPECT_TRUE(d.beginFrame(kSize, kSize, 2, 0x102030));
        const int64_t before = glCalls, uploadsBefore = g_uploads;
        if (stroke)
            EXPECT_TRUE(d.drawStroke(*stroke));
        else if (kept)
            EXPECT_TRUE(d.drawKept(*kept, move));
        else
            for (const GPUFillMesh& m : meshes)
                EXPECT_TRUE(d.drawMesh(m));
        const int64_t calls = glCalls - before;
        drawUploads_ = g_uploads - uploadsBefore;
        EXPECT_EQ(d.endFrame(window_), frameEnds_);
        std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, window_);
        gl_.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        pixels.assign(size_t(kSize) * kSize, 0);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const uint8_t* p = &rgba[(size_t(kSize - 1 - y) * kSize + x) * 4];
                pixels[size_t(y) * kSize + x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        d.forgetState();
        return calls;
    }

    // The meshes kept in the device's shape cache under key (null: a fill
    // the device cannot describe).
    static GPUKeptShape* keep(GPURenderDevice& d, const std::vector<GPUFillMesh>& meshes, std::vector<uint8_t> key)
    {
        auto kept = std::make_unique<GPUKeptShape>();
        for (const GPUFillMesh& m : meshes) {
            GPUKeptMesh k;
            if (!d.describeFill(*m.colour, k.fill))
                return nullptr;
            k.vertices = m.vertices;
            k.indices = m.indices;
            k.batches = m.batches;
            kept->meshes.push_back(std::move(k));
        }
        kept->key = std::move(key);
        kept->hash = GPUShapeCache::hashKey(kept->key.data(), kept->key.size());
        return d.shapeCache().insert(std::move(kept));
    }

    // The stroke drawn in two frames, check given each frame's pixel
    // reader: the second builds no program and takes at most 12 GL calls,
    // and 5 more for the frame's clear, which runs before the first draw
    // (with the depth and stencil clear of a stroke layer).
    template <typename Check>
    void strokeFrames(GPURenderDevice& d, const GPUStrokeMesh& stroke, Check check)
    {
        std::vector<uint32_t> p;
        int32_t programs = 0;
        for (int f = 0; f < 2; ++f) {
            const int64_t calls = frame(d, {}, p, nullptr, nullptr, &stroke);
            check([&](int x, int y) { return p[size_t(y) * kSize + size_t(x)]; });
            if (f == 1) {
                EXPECT_EQ(d.programsBuilt(), programs);
                EXPECT_LE(calls, 12 + 5);
            }
            programs = d.programsBuilt();
        }
    }

    // The window's pixels as read back (bottom row first).
    std::vector<uint8_t> readWindow()
    {
        std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, window_);
        gl_.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    // 0xRRGGBB of window pixel (x, y), y from the top.
    static uint32_t rgbAt(const std::vector<uint8_t>& rgba, int x, int y)
    {
        const uint8_t* p = &rgba[(size_t(kSize - 1 - y) * kSize + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }

    static void expectNear(uint32_t got, uint32_t want, int tolerance, const char* what)
    {
        for (int s = 0; s < 32; s += 8)
            EXPECT_NEAR(int((got >> s) & 255), int((want >> s) & 255), tolerance)
                << what << std::hex << ": got " << got << ", want " << want;
    }

    // dx, dy: where the picture was moved to (whole pixels).
    void expectPicture(const std::vector<uint32_t>& p, int dx = 0, int dy = 0)
    {
        auto at = [&](int x, int y) { return p[size_t(y + dy) * kSize + size_t(x + dx)]; };
        expectNear(at(16, 16), 0xff00c800u, 0, "opaque square");
        // White at alpha 128 (premultiplied 128) over 0x102030.
        expectNear(at(48, 16), 0xff000000u | uint32_t(128 + 0x10 * 127 / 255) << 16 |
                                   uint32_t(128 + 0x20 * 127 / 255) << 8 | uint32_t(128 + 0x30 * 127 / 255),
                   1, "translucent square");
        expectNear(at(2, 48), 0xff000000u | (ramp_[8] & 0xffffff), 8, "gradient, left");
        expectNear(at(61, 48), 0xff000000u | (ramp_[246] & 0xffffff), 8, "gradient, right");
        expectNear(at(32, 30), 0xff102030u, 0, "background");
        // The square's edges fall on whole pixels: nothing spills over.
        expectNear(at(7, 16), 0xff102030u, 0, "left of the square");
        expectNear(at(24, 16), 0xff102030u, 0, "right of the square");
    }

    // A kept shape of key: a solid square from (12, 12) to (36, 36) as a
    // grid of 48 x 48 vertices (many enough to be drawn from buffers of its
    // own), the gradient band of build() and a stroke of half width 2 along
    // y = 4 from x = 10 to 54. spare: every array holds as much again unused.
    GPUKeptShape* keepGrid(GPURenderDevice& d, EdgeSet& s, const std::vector<GPUFillMesh>& meshes,
                           std::vector<uint8_t> key, bool spare = false)
    {
        auto kept = std::make_unique<GPUKeptShape>();
        GPUKeptMesh grid;
        if (!d.describeFill(*meshes[0].colour, grid.fill))
            return nullptr;
        constexpr int n = 48;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                grid.vertices.push_back(12 + 24.0f * float(x) / (n - 1));
                grid.vertices.push_back(12 + 24.0f * float(y) / (n - 1));
            }
        for (int y = 0; y + 1 < n; ++y)
            for (int x = 0; x + 1 < n; ++x) {
                const uint16_t a = uint16_t(y * n + x), b = uint16_t(a + 1), c = uint16_t(a + n), e = uint16_t(c + 1);
                grid.indices.insert(grid.indices.end(), {a, b, c, b, e, c});
            }
        grid.batches.push_back({0, uint32_t(n * n), 0, uint32_t(grid.indices.size())});
        kept->meshes.push_back(std::move(grid));
        GPUKeptMesh band;
        if (!d.describeFill(*meshes[2].colour, band.fill))
            return nullptr;
        band.vertices = meshes[2].vertices;
        band.indices = meshes[2].indices;
        band.batches = meshes[2].batches;
        kept->meshes.push_back(std::move(band));
        RColor* red = s.colour(9);
        red->setSolid(nullptr, 200, 40, 40, 255);
        GPUStrokeBuilder builder;
        GPUStrokeMesh line;
        if (!builder.build(polyline({{10, 4}, {54, 4}}), 1.0, GPUStrokeStyle{4, 0x20 | 0x40 | 0x100, 0x300}, line))
            return nullptr;
        GPUKeptStroke stroke;
        GPUMeshFill described;
        if (!d.describeFill(*red, described) || !stroke.describe(line.style, std::move(described)))
            return nullptr;
        stroke.before = kept->meshes.size();
        stroke.halfWidth = line.halfWidth;
        stroke.vertices = line.vertices;
        stroke.indices = line.indices;
        kept->strokeMeshes.push_back(std::move(stroke));
        if (spare) {
            for (GPUKeptMesh& m : kept->meshes) {
                m.vertices.reserve(m.vertices.size() * 2);
                m.indices.reserve(m.indices.size() * 2);
            }
            for (GPUKeptStroke& k : kept->strokeMeshes) {
                k.vertices.reserve(k.vertices.size() * 2);
                k.indices.reserve(k.indices.size() * 2);
            }
            kept->meshes.reserve(8);
        }
        kept->key = std::move(key);
        kept->hash = GPUShapeCache::hashKey(kept->key.data(), kept->key.size());
        return d.shapeCache().insert(std::move(kept));
    }

    // The grid shape's picture moved by (dx, dy) whole pixels.
    void expectGrid(const std::vector<uint32_t>& p, int dx, int dy, const char* what)
    {
        auto at = [&](int x, int y) { return p[size_t(y + dy) * kSize + size_t(x + dx)]; };
        SCOPED_TRACE(what);
        expectNear(at(24, 24), 0xff00c800u, 0, "grid");
        expectNear(at(13, 35), 0xff00c800u, 0, "grid's corner");
        expectNear(at(37, 24), 0xff102030u, 0, "right of the grid");
        expectNear(at(30, 4), 0xffc82828u, 0, "stroke");
        expectNear(at(30, 7), 0xff102030u, 0, "below the stroke");
        expectNear(at(2, 48), 0xff000000u | (ramp_[8] & 0xffffff), 8, "gradient");
    }

    static constexpr int kSize = 64;
    int64_t drawUploads_ = 0; // buffer uploads of the last frame's draws
    std::unique_ptr<qelapp::EGLDevice> egl_;
    GLApi gl_;
    uint32_t texture_ = 0, window_ = 0;
    uint32_t ramp_[257];
};

TEST_F(GPUDeviceTest, DrawsFillsAndKeepsWhatItBuilt)
{
    EdgeSet s;
    std::vector<GPUFillMesh> meshes;
    ASSERT_TRUE(tessellated(s, meshes));
    ASSERT_EQ(meshes.size(), 3u);
    GPURenderDevice d(gl_, nullptr);
    std::vector<uint32_t> pixels;
    frame(d, meshes, pixels);
    expectPicture(pixels);
    const int32_t programs = d.programsBuilt(), ramps = d.rampsUploaded();
    EXPECT_EQ(programs, 3); // solid, linear gradient, the filter down
    EXPECT_EQ(ramps, 1);

    // The same frame again: nothing built or uploaded, few calls a mesh.
    const int64_t calls = frame(d, meshes, pixels);
    expectPicture(pixels);
    EXPECT_EQ(d.programsBuilt(), programs);
    EXPECT_EQ(d.rampsUploaded(), ramps);
    EXPECT_LE(calls, int64_t(12 * meshes.size()));
}

// Cached surfaces' textures by owner: one frame draws three; the frames
// after draw none of them. A texture stays while its owner is named still
// cached (keepSurfaces) at each frame's end, and goes at the first end that
// finds it neither drawn nor named; naming holds for one frame's end only.
TEST_F(GPUDeviceTest, SurfaceTexturesStayWhileTheirOwnersAreCached)
{
    EdgeSet s;
    std::vector<GPUFillMesh> meshes;
    ASSERT_TRUE(tessellated(s, meshes));
    GPURenderDevice d(gl_, nullptr);
    const int owners[3] = {0, 0, 0};
    ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, 0x808080));
    for (const int& o : owners) {
        ASSERT_TRUE(d.beginSurface(&o, 7, 4, 4, 24, 24));
        for (const GPUFillMesh& m : meshes)
            EXPECT_TRUE(d.drawMesh(m));
        EXPECT_TRUE(d.endSurface());
    }
    d.keepSurfaces({&owners[0], &owners[1]});
    ASSERT_TRUE(d.endFrame(window_));
    struct Frame {
        std::unordered_set<const void*> named;
        bool kept[3];
    } frames[] = {
        {{&owners[0], &owners[1]}, {true, true, false}}, // the third, not named, goes at the next end
        {{&owners[0]}, {true, false, false}},
        {{}, {false, false, false}},
    };
    for (const Frame& f : frames) {
        ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, 0x808080));
        d.keepSurfaces(f.named);
        ASSERT_TRUE(d.endFrame(window_));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(d.hasSurface(&owners[i], 7, 24, 24), f.kept[i]) << "owner " << i << " of " << f.named.size();
        // Another version or size is not the texture kept.
        EXPECT_FALSE(d.hasSurface(&owners[0], 8, 24, 24));
        EXPECT_FALSE(d.hasSurface(&owners[0], 7, 23, 24));
    }
}

// A shape the cache keeps: drawn where it was made, then moved by whole
// pixels (the picture moves with it, its gradient too) and turned a quarter
// (the square lands where the turn puts it); the frames after the first
// upload only the run of solid meshes, build nothing and take few calls a
// mesh. The kept shapes go with the context.
TEST_F(GPUDeviceTest, KeptShapesDrawMovedFromTheirBuffers)
{
    EdgeSet s;
    std::vector<GPUFillMesh> meshes;
    ASSERT_TRUE(tessellated(s, meshes));
    GPURenderDevice d(gl_, nullptr);
    GPUKeptShape* shape = keep(d, meshes, {1, 2, 3});
    ASSERT_NE(shape, nullptr);
    std::vector<uint32_t> pixels;
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    frame(d, meshes, pixels, shape, identity);
    expectPicture(pixels);
    const uint32_t translucent = pixels[size_t(16) * kSize + 48];
    const int32_t programs = d.programsBuilt(), ramps = d.rampsUploaded();
    const int64_t uploads = g_uploads;
    const float moved[6] = {1, 0, 0, 1, 1, 3};
    const int64_t calls = frame(d, meshes, pixels, shape, moved);
    expectPicture(pixels, 1, 3);
    EXPECT_EQ(d.programsBuilt(), programs);
    EXPECT_EQ(d.rampsUploaded(), ramps);
    // The solid run (two squares moved on the CPU, one call) and the
    // filter-down quad; the gradient draws from its buffers.
    EXPECT_EQ(g_uploads - uploads, 4);
    EXPECT_LE(calls, int64_t(12 * meshes.size()));
    // A quarter turn about (32, 32): (x, y) -> (64 - y, x).
    const float turned[6] = {0, 1, -1, 0, 64, 0};
    frame(d, meshes, pixels, shape, turned);
    auto at = [&](int x, int y) { return pixels[size_t(y) * kSize + x]; };
    expectNear(at(48, 16), 0xff00c800u, 0, "turned opaque square");
    expectNear(at(48, 48), translucent, 1, "turned translucent square");
    expectNear(at(32, 30), 0xff102030u, 0, "background");
    d.notify();
    EXPECT_TRUE(d.agree());
    EXPECT_EQ(d.shapeCache().size(), 0u); // the kept shapes go with the context
}

// A kept shape moved over frames (a large solid mesh, a gradient and a
// stroke) puts its vertices and indices into GL buffers in its first frame
// and uploads nothing in the frames after, drawn where each move puts it;
// its buffers stay the same.
TEST_F(GPUDeviceTest, KeptShapeMovedUploadsNoVerticesAfterItsFirstFrame)
{
    EdgeSet s;
    std::vector<GPUFillMesh> meshes;
    ASSERT_TRUE(tessellated(s, meshes));
    GPURenderDevice d(gl_, nullptr);
    GPUKeptShape* shape = keepGrid(d, s, meshes, {7});
    ASSERT_NE(shape, nullptr);
    const int moves[][2] = {{0, 0}, {1, 0}, {2, 3}, {0, 5}, {3, 1}};
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> names;
    for (size_t f = 0; f < std::size(moves); ++f) {
        const float move[6] = {1, 0, 0, 1, float(moves[f][0]), float(moves[f][1])};
        frame(d, meshes, pixels, shape, move);
        expectGrid(pixels, moves[f][0], moves[f][1], f == 0 ? "first frame" : "moved");
        std::vector<uint32_t> now;
        for (const GLBuffer* b : d.bufferDevice().buffers())
            now.push_back(b->name());
        if (f == 0) {
            EXPECT_EQ(drawUploads_, 6); // three vertex and three index buffers
            EXPECT_EQ(now.size(), 6u);
            names = now;
        } else {
            EXPECT_EQ(drawUploads_, 0) << "frame " << f;
            EXPECT_EQ(now, names) << "frame " << f;
        }
    }
    EXPECT_FALSE(shape->clientMemory);
    d.notify();
    EXPECT_TRUE(d.agree());
    EXPECT_TRUE(d.bufferDevice().buffers().empty()); // they go with the context
    EXPECT_TRUE(d.bufferDevice().reusableNames().empty());
}

// A kept shape is trimmed when the cache takes it (its arrays' capacity is
// what it is charged), and drawn from client memory, streamed each frame,
// once its buffers are released or the GL refuses their storage: the
// picture stays, and the names released go to the next kept shape's
// buffers.
TEST_F(GPUDeviceTest, KeptShapesAreTrimmedAndFallBackToClientMemory)
{
    struct Case {
        const char* what;
        bool refuse; // the GL refuses the first buffer's storage (else released after a frame)
        bool errorFirst; // another error lies in the queue before the refusal
    };
    const Case cases[] = {
        {"released", false, false}, {"storage refused", true, false}, {"refused behind another error", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EdgeSet s;
        std::vector<GPUFillMesh> meshes;
        ASSERT_TRUE(tessellated(s, meshes));
        GPURenderDevice d(gl_, nullptr);
        int32_t told = 0;
        d.onOutOfMemory = [&told] { ++told; };
        GPUKeptShape* shape = keepGrid(d, s, meshes, {8}, true);
        ASSERT_NE(shape, nullptr);
        for (const GPUKeptMesh& m : shape->meshes) {
            EXPECT_EQ(m.vertices.capacity(), m.vertices.size());
            EXPECT_EQ(m.indices.capacity(), m.indices.size());
        }
        for (const GPUKeptStroke& k : shape->strokeMeshes)
            EXPECT_EQ(k.vertices.capacity(), k.vertices.size());
        EXPECT_EQ(shape->meshes.capacity(), shape->meshes.size());
        EXPECT_EQ(shape->bytes, GPUShapeCache::byteSize(*shape));
        EXPECT_EQ(d.shapeCache().total(), shape->bytes);

        std::vector<uint32_t> pixels;
        const float still[6] = {1, 0, 0, 1, 0, 0}, moved[6] = {1, 0, 0, 1, 2, 3};
        g_refuseStorage = c.refuse;
        g_errorFirst = c.errorFirst;
        // The other call's error is the frame's still: it ends as failed
        // (the stage pass then has the software draw it).
        frameEnds_ = !c.errorFirst;
        frame(d, meshes, pixels, shape, still);
        frameEnds_ = true;
        expectGrid(pixels, 0, 0, "first frame");
        // The display is told (it tells the player).
        EXPECT_EQ(told, c.refuse ? 1 : 0);
        if (!c.refuse) {
            EXPECT_FALSE(shape->clientMemory);
            EXPECT_EQ(d.bufferDevice().buffers().size(), 6u);
            shape->useClientMemory();
        }
        EXPECT_TRUE(shape->clientMemory);
        EXPECT_TRUE(d.bufferDevice().buffers().empty());
        const std::vector<uint32_t> released = d.bufferDevice().reusableNames();
        EXPECT_EQ(released.size(), c.refuse ? 2u : 6u);
        for (const float* move : {moved, still}) {
            frame(d, meshes, pixels, shape, move);
            expectGrid(pixels, int(move[4]), int(move[5]), "from client memory");
            EXPECT_GT(drawUploads_, 0); // streamed
            EXPECT_TRUE(d.bufferDevice().buffers().empty());
        }

        // Another kept shape takes the released names first.
        GPUKeptShape* other = keepGrid(d, s, meshes, {9});
        ASSERT_NE(other, nullptr);
        frame(d, meshes, pixels, other, moved);
        expectGrid(pixels, 2, 3, "another shape");
        ASSERT_EQ(d.bufferDevice().buffers().size(), 6u);
        size_t reused = 0;
        for (const GLBuffer* b : d.bufferDevice().buffers())
            reused += std::count(released.begin(), released.end(), b->name());
        EXPECT_EQ(reused, released.size());
        EXPECT_TRUE(d.bufferDevice().reusableNames().empty());
    }
}

TEST_F(GPUDeviceTest, ReleasedObjectsAreBuiltAgain)
{
    EdgeSet s;
    std::vector<GPUFillMesh> meshes;
    ASSERT_TRUE(tessellated(s, meshes));
    GPURenderDevice d(gl_, nullptr);
    std::vector<uint32_t> pixels;
    frame(d, meshes, pixels);
    const int32_t programs = d.programsBuilt();
    d.notify(); // the display releases its resources
    EXPECT_TRUE(d.agree());
    frame(d, meshes, pixels);
    expectPicture(pixels);
    EXPECT_EQ(d.programsBuilt(), 2 * programs);
    EXPECT_EQ(d.rampsUploaded(), 2);
}

// A stroke drawn from its centre line: the stroke program moves the
// vertices out by half the width (a point on the line and one just inside
// its half width are the colour, one just outside and one past a butt end
// are not); the second frame builds no program and issues at most 12 GL
// calls for the stroke.
TEST_F(GPUDeviceTest, StrokesAreExtrudedByTheirProgram)
{
    EdgeSet s;
    RColor* colour = s.colour(1);
    colour->setSolid(nullptr, 200, 40, 40, 255);
    const std::vector<SCURVE> curves = polyline({{10, 20}, {50, 20}, {50, 56}});
    GPUStrokeBuilder builder;
    GPUStrokeMesh stroke;
    ASSERT_TRUE(builder.build(curves, 1.0, GPUStrokeStyle{12, 0x20 | 0x40 | 0x100, 0x300}, stroke));
    stroke.colour = colour;
    GPURenderDevice d(gl_, nullptr);
    strokeFrames(d, stroke, [](auto at) {
        EXPECT_EQ(at(30, 20), 0xffc82828u) << "on the line";
        EXPECT_EQ(at(30, 25), 0xffc82828u) << "inside the half width";
        EXPECT_EQ(at(30, 26), 0xff102030u) << "outside it";
        EXPECT_EQ(at(9, 20), 0xff102030u) << "past the butt end";
        EXPECT_EQ(at(55, 15), 0xffc82828u) << "the miter's corner";
    });
}

// A thin line (one the stroker moves by whole device units to either side)
// is drawn as GL lines across the band of its width: two units (a pixel at
// two units a pixel) on a path half a pixel off the pixel grid fill the
// pixel row and column it runs through and nothing beside them.
TEST_F(GPUDeviceTest, ThinLinesAreDrawnAsGLLines)
{
    EdgeSet s;
    RColor* colour = s.colour(1);
    colour->setSolid(nullptr, 200, 40, 40, 255);
    const std::vector<SCURVE> curves = polyline({{20, 41}, {101, 41}, {101, 101}});
    GPUStrokeBuilder builder;
    GPUStrokeMesh line;
    ASSERT_TRUE(builder.buildLines(curves, 2.0, 2, line));
    EXPECT_FLOAT_EQ(line.lineWidth, 1.0f);
    EXPECT_EQ(line.indices.size(), 4u); // two segments, one shared vertex
    EXPECT_EQ(line.vertices.size(), 12u);
    line.colour = colour;
    GPURenderDevice d(gl_, nullptr);
    ASSERT_TRUE(d.drawsLines(1.0f));
    EXPECT_FALSE(d.drawsLines(1e6f));
    strokeFrames(d, line, [](auto at) {
        EXPECT_EQ(at(30, 20), 0xffc82828u) << "on the row";
        EXPECT_EQ(at(30, 19), 0xff102030u) << "above it";
        EXPECT_EQ(at(30, 21), 0xff102030u) << "below it";
        EXPECT_EQ(at(50, 35), 0xffc82828u) << "on the column";
        EXPECT_EQ(at(49, 35), 0xff102030u) << "left of it";
        EXPECT_EQ(at(51, 35), 0xff102030u) << "right of it";
    });
}

// Checks a window pixel (RGBA bytes) against the stroke colour (40, 200,
// 80) of alpha (0 to 255), premultiplied, blended blends times over the
// background 0x102030, within 2 levels.
void expectBlended(const uint8_t* got, int alpha, int blends)
{
    const double a = alpha / 255.0;
    double want[3] = {0x10, 0x20, 0x30};
    const double src[3] = {40, 200, 80};
    for (int k = 0; k < blends; ++k)
        for (int ch = 0; ch < 3; ++ch)
            want[ch] = src[ch] * a + want[ch] * (1 - a);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(int(got[ch]), want[ch], 2) << "channel " << ch;
}

// Strokes that blend are drawn in a depth layer: where their triangles
// overlap (a path crossing itself, a round join over its segments, two
// paths of one colour in one layer) each pixel is blended once; paths of a
// new group blend over the last. Opaque strokes need no layer.
TEST_F(GPUDeviceTest, StrokesThatBlendCoverEachPixelOnce)
{
    struct Case {
        const char* what;
        std::vector<std::pair<SPOINT, SPOINT>> lines;
        bool onePath;     // the lines are one connected path (else a path each)
        uint16_t flags;
        int alpha;
        bool secondGroup; // the second half of the lines in a group of their own
        SPOINT probe;
        int layers;       // depth layers begun
        int blends;       // times the colour is blended at the probe
    };
    const Case cases[] = {
        {"crossing itself", {{{10, 10}, {54, 54}}, {{54, 54}, {54, 10}}, {{54, 10}, {10, 54}}}, true, 0x20 | 0x40 | 0x100, 128,
         false, {32, 32}, 1, 1},
        {"round join over its segments", {{{10, 32}, {40, 32}}, {{40, 32}, {12, 40}}}, true, 0, 100, false, {38, 33}, 1, 1},
        {"two paths, one group", {{{8, 20}, {56, 20}}, {{20, 8}, {20, 56}}}, false, 0x40 | 0x100, 128, false, {20, 20}, 1, 1},
        {"two paths, two groups", {{{8, 20}, {56, 20}}, {{20, 8}, {20, 56}}}, false, 0x40 | 0x100, 128, true, {20, 20}, 2, 2},
        {"opaque", {{{10, 10}, {54, 54}}, {{54, 54}, {54, 10}}, {{54, 10}, {10, 54}}}, true, 0, 255, false, {32, 32}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EdgeSet s;
        RColor* colour = s.colour(1);
        colour->setSolid(nullptr, 40, 200, 80, c.alpha);
        GPUStrokeBuilder builder;
        std::vector<GPUStrokeMesh> strokes;
        std::vector<std::vector<SCURVE>> paths;
        for (const auto& l : c.lines) {
            if (!c.onePath || paths.empty())
                paths.emplace_back();
            paths.back().emplace_back();
            SCURVE::setLine(paths.back().back(), l.first, l.second);
        }
        for (const auto& p : paths) {
            strokes.emplace_back();
            ASSERT_TRUE(builder.build(p, 1.0, GPUStrokeStyle{8, c.flags, 0x400}, strokes.back()));
            strokes.back().colour = colour;
        }
        GPURenderDevice d(gl_, nullptr);
        ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, 0x102030));
        ASSERT_TRUE(d.hasDepth());
        for (size_t i = 0; i < strokes.size(); ++i) {
            if (i == 0 || (c.secondGroup && i == strokes.size() / 2))
                d.newStrokeGroup();
            EXPECT_TRUE(d.drawStroke(strokes[i]));
        }
        EXPECT_EQ(d.depthLayers(), c.layers);
        EXPECT_TRUE(d.endFrame(window_));
        std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, window_);
        gl_.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // Premultiplied colour over the background, once or twice.
        expectBlended(&rgba[(size_t(kSize - 1 - c.probe.y) * kSize + c.probe.x) * 4], c.alpha, c.blends);
        d.forgetState();
    }
}

TEST_F(GPUDeviceTest, FillsItCannotDrawAreRefused)
{
    GPURenderDevice d(gl_, nullptr);
    // Masks and what they clip are drawn (the stage pass gives them stencil
    // bits); a shader fill is not.
    RColor clip;
    clip.setKind(RColor::kClip);
    EXPECT_TRUE(d.canDraw(clip));
    RColor clipped;
    clipped.setSolid(nullptr, 1, 2, 3, 255);
    clipped.clipParent = &clip;
    EXPECT_TRUE(d.canDraw(clipped));
    RColor gradient;
    gradient.setKind(RColor::kGradient);
    gradient.gradientFill()->type = 0x10;
    EXPECT_FALSE(d.canDraw(gradient)); // no device mapping yet
    // A frame larger than the largest texture cannot be drawn.
    EXPECT_FALSE(d.beginFrame(1 << 20, 16, 1, 0));
}

// Gradients described as the rasteriser paints them: the focal point at
// most 250/256 of the radius from the centre, and a gradient without stops
// (filed as opaque) written, not blended, as its ramp.
TEST_F(GPUDeviceTest, GradientsAreDescribedAsTheRasteriserPaintsThem)
{
    GPURenderDevice d(gl_, nullptr);
    for (const int16_t focal : {int16_t(256), int16_t(-300), int16_t(128)}) {
        RColor c;
        c.setKind(RColor::kGradient);
        RGradientFill* f = c.gradientFill();
        f->type = 0x13;
        f->focalPoint = focal;
        f->ramp = ramp_;
        f->deviceToGradient = MATRIX{512 * 65536, 0, 0, 512 * 65536, 0, 0, 2};
        f->gradient.stopCount = 2;
        c.flags |= RColor::kCacheBuilt;
        GPUMeshFill out;
        ASSERT_TRUE(d.describeFill(c, out));
        EXPECT_FLOAT_EQ(out.focal, std::clamp<int16_t>(focal, -250, 250) / 256.0f) << focal;
    }
    uint32_t clear[257] = {};
    RColor none;
    none.setKind(RColor::kGradient);
    RGradientFill* f = none.gradientFill();
    f->type = 0x10;
    f->ramp = clear;
    f->deviceToGradient = MATRIX{512 * 65536, 0, 0, 0, -16384 * 256, 0, 2};
    none.blendMode = 0;
    none.flags |= RColor::kCacheBuilt;
    GPUMeshFill out;
    ASSERT_TRUE(d.describeFill(none, out));
    EXPECT_FALSE(out.blend);
    f->gradient.stopCount = 1; // a transparent stop blends
    none.blendMode = 1;
    ASSERT_TRUE(d.describeFill(none, out));
    EXPECT_TRUE(out.blend);
}

// The fill a mesh carries is its descriptor, and the program and its values
// are chosen from it: solid colours as premultiplied ARGB (translucent below
// alpha 255),
// gradients with the descriptor's type, spread (0 pad, 1 repeat, 2 reflect,
// from the rasteriser's 1 reflect, 2 repeat), interpolation, stops and the
// square's mapping, bitmaps smoothed and repeated by their fill type.
TEST_F(GPUDeviceTest, FillsAreDescribedByTheirDescriptors)
{
    GPURenderDevice d(gl_, nullptr);
    struct SolidCase {
        int r, g, b, a;
        uint32_t argb;
        bool translucent;
    };
    for (const SolidCase& k : {SolidCase{1, 2, 3, 255, 0xff010203u, false}, SolidCase{200, 0, 90, 128, 0x8064002du, true},
                               SolidCase{0, 0, 0, 0, 0x00000000u, true}}) {
        RColor c;
        c.setSolid(nullptr, k.r, k.g, k.b, k.a);
        GPUMeshFill out;
        ASSERT_TRUE(d.describeFill(c, out));
        ASSERT_NE(out.descriptor(), nullptr);
        EXPECT_EQ(out.descriptor()->kind, GPUFill::kColor);
        const GPUColorFill* solid = out.as<GPUColorFill>();
        ASSERT_NE(solid, nullptr);
        EXPECT_EQ(solid->colour, k.argb);
        EXPECT_EQ(solid->translucent, k.translucent);
        EXPECT_EQ(out.blend, k.translucent);
        EXPECT_EQ(out.program, GPURenderDevice::kSolid);
        // The solid program's colour: the descriptor's (premultiplied) bytes.
        EXPECT_FLOAT_EQ(out.colour[0], float((k.argb >> 16) & 0xff) / 255.0f);
        EXPECT_FLOAT_EQ(out.colour[2], float(k.argb & 0xff) / 255.0f);
        EXPECT_FLOAT_EQ(out.colour[3], float(k.argb >> 24) / 255.0f);
    }
    uint32_t ramp[257] = {};
    struct GradientCase {
        int32_t type;    // the rasteriser's
        uint32_t flags;  // spread in bits 2-3, interpolation in 0-1
        int32_t kind;    // GPUGradientFill::Type
        int32_t spread;  // the descriptor's
        int32_t interpolation;
        int32_t program;
    };
    const GradientCase gradients[] = {
        {0x10, 0x0, GPUGradientFill::kLinear, 0, 0, GPURenderDevice::kLinear},
        {0x10, 0x4, GPUGradientFill::kLinear, 2, 0, GPURenderDevice::kLinear},
        {0x12, 0x8, GPUGradientFill::kRadial, 1, 0, GPURenderDevice::kRadial},
        {0x12, 0x1, GPUGradientFill::kRadial, 0, 1, GPURenderDevice::kRadial},
        {0x13, 0x5, GPUGradientFill::kFocal, 2, 1, GPURenderDevice::kFocal},
        {0x13, 0xa, GPUGradientFill::kFocal, 1, 0, GPURenderDevice::kFocal},
    };
    for (const GradientCase& k : gradients) {
        RColor c;
        c.setKind(RColor::kGradient);
        RGradientFill* f = c.gradientFill();
        f->type = k.type;
        f->flags = uint8_t(k.flags);
        f->focalPoint = 64;
        f->ramp = ramp;
        f->matrix = MATRIX{0x20000, 0, 0, 0x10000, 300, -40, 0};
        f->deviceToGradient = MATRIX{512 * 65536, 0, 0, 512 * 65536, 0, 0, 2};
        f->gradient.stopCount = 2;
        f->gradient.stopColours[0] = 0xff102030u;
        f->gradient.stopColours[1] = 0x80405060u;
        f->gradient.stopRatios[0] = 10;
        f->gradient.stopRatios[1] = 250;
        c.flags |= RColor::kCacheBuilt;
        GPUMeshFill out;
        ASSERT_TRUE(d.describeFill(c, out)) << k.type;
        ASSERT_NE(out.descriptor(), nullptr);
        EXPECT_EQ(out.descriptor()->kind, GPUFill::kGradient);
        const GPUGradientFill* gradient = out.as<GPUGradientFill>();
        ASSERT_NE(gradient, nullptr);
        EXPECT_EQ(gradient->type, k.kind) << k.type;
        EXPECT_EQ(gradient->spread, k.spread) << k.type << " " << k.flags;
        EXPECT_EQ(gradient->interpolation, k.interpolation) << k.type << " " << k.flags;
        EXPECT_EQ(out.program, k.program);
        EXPECT_EQ(GPURenderDevice::programFor(*gradient), k.program);
        EXPECT_EQ(gradient->count, 2);
        EXPECT_EQ(gradient->colours[1], 0x80405060u);
        EXPECT_EQ(gradient->ratios[1], 250);
        EXPECT_TRUE(gradient->translucent);
        EXPECT_FLOAT_EQ(gradient->focal, 0.25f);
        // The program's spread codes are the rasteriser's.
        EXPECT_FLOAT_EQ(out.spread, float((k.flags >> 2) & 3));
        GPUGradientFill square(k.kind);
        square.setMatrix(f->matrix);
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(gradient->matrix[i], square.matrix[i]) << k.type << " element " << i;
    }
    std::vector<uint32_t> pixels(4, 0xff336699u);
    FilterSurfaceList none{FilterList{}};
    RenderFilteredPicture picture(SurfacePixels{pixels.data(), 2, 2, 8}, none, {1, 1});
    struct BitmapCase {
        uint8_t fillType;
        uint8_t smooth, repeat;
    };
    for (const BitmapCase& k : {BitmapCase{0x40, 1, 1}, BitmapCase{0x41, 1, 0}, BitmapCase{0x42, 0, 1},
                                BitmapCase{0x43, 0, 0}}) {
        RColor c;
        c.setKind(RColor::kBitmap);
        RBitmapFill* f = c.bitmapFill();
        f->bitmap = &picture;
        f->fillType = k.fillType;
        ColorTransform::setIdentity(f->colorTransform);
        f->matrix = MATRIX{0x20000, 0, 0, 0x8000, 7, -3, 0};
        f->deviceToBitmap = MATRIX{65536, 0, 0, 65536, 0, 0, 2};
        GPUMeshFill out;
        ASSERT_TRUE(d.describeFill(c, out)) << int(k.fillType);
        ASSERT_NE(out.descriptor(), nullptr);
        EXPECT_EQ(out.descriptor()->kind, GPUFill::kBitmap);
        const GPUBitmapFill* bitmap = out.as<GPUBitmapFill>();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(out.program, GPURenderDevice::kBitmap);
        EXPECT_EQ(bitmap->smooth, k.smooth) << int(k.fillType);
        EXPECT_EQ(bitmap->repeat, k.repeat) << int(k.fillType);
        EXPECT_EQ(out.smooth, k.smooth != 0);
        EXPECT_EQ(out.repeat, k.repeat != 0);
        EXPECT_EQ(bitmap->projected, 0);
        EXPECT_FLOAT_EQ(bitmap->matrix[0], 2.0f);
        EXPECT_FLOAT_EQ(bitmap->matrix[3], 0.5f);
        EXPECT_FLOAT_EQ(bitmap->matrix[4], 7.0f);
    }
}

// A triangle mesh's bitmap whose descriptor says its matrix is the texture
// matrix (either of the two flags) is sampled at the mesh's own texture
// coordinates, here the bitmap mirrored across the square; with neither
// flag it is the drawing's bitmap fill, mapped by the fill's rows.
TEST_F(GPUDeviceTest, MeshTextureMatrixFlagsSampleByTheMeshCoordinates)
{
    gputest::PatternBitmap bitmap(32);
    RColor c;
    c.setKind(RColor::kBitmap);
    RBitmapFill* f = c.bitmapFill();
    f->bitmap = &bitmap;
    f->fillType = 0x43; // clipped, unsmoothed
    ColorTransform::setIdentity(f->colorTransform);
    f->deviceToBitmap = MATRIX{65536, 0, 0, 65536, 0, 0, 2};
    GPURenderDevice d(gl_, nullptr);
    GPUMeshFill frameFill;
    ASSERT_TRUE(d.describeFill(c, frameFill));
    ASSERT_EQ(frameFill.program, GPURenderDevice::kBitmap);

    const float square[8] = {0, 0, 32, 0, 32, 32, 0, 32};
    const float uv[8] = {1, 0, 0, 0, 0, 1, 1, 1}; // mirrored left to right
    const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
    GPUBitmapFill source;
    GPUMeshDescription desc;
    desc.vertices = square;
    desc.vertexCount = 4;
    desc.uvt = uv;
    desc.indices = indices;
    desc.indexCount = 6;
    desc.fill = &source;
    std::unique_ptr<GPUTriangleMesh> mesh = buildTriangleMesh(desc);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->fill->kind, GPUFill::kBitmap);
    mesh->frameFill = &frameFill;
    auto& fill = static_cast<GPUBitmapFill&>(*mesh->fill);

    auto drawn = [&](uint8_t given, uint8_t given2) {
        fill.textureMatrixGiven = given;
        fill.textureMatrixGiven2 = given2;
        static const float kStill[6] = {1, 0, 0, 1, 0, 0};
        EXPECT_TRUE(d.beginFrame(kSize, kSize, 1, 0));
        EXPECT_TRUE(d.drawTriangleMesh(*mesh, kStill, 1));
        EXPECT_TRUE(d.endFrame(window_));
        std::vector<uint32_t> rgba(size_t(kSize) * kSize);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, window_);
        gl_.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        d.forgetState();
        return rgba;
    };
    const std::vector<uint32_t> given = drawn(1, 0), given2 = drawn(0, 1), neither = drawn(0, 0);
    EXPECT_TRUE(given == given2);
    EXPECT_FALSE(given == neither);
    // The first pixel of the first row shows the bitmap's last column
    // (rows read bottom up), with neither flag its first.
    const uint32_t firstRow = size_t(kSize - 1) * kSize;
    auto red = [](uint32_t rgba) { return int(rgba & 0xff); };
    EXPECT_EQ(red(given[firstRow]), 31 * 8);
    EXPECT_EQ(red(neither[firstRow]), 0);
    gl_.DeleteBuffers(1, &mesh->vertexBuffer);
    gl_.DeleteBuffers(1, &mesh->indexBuffer);
}

// Every sample of a pixel takes the gradient's colour at the pixel's
// corner, with the ramp entry the rasteriser's gradient spans give it there:
// linear (u >> 15) + 128 of the corner's square coordinates (u, v); radial
// the whole square root of (u >> 14)^2 + (v >> 14)^2; a focal gradient,
// reflected, its ratio rounded to 1/256 and reflected by whole entries.
// Drawn fresh at two samples a side and one, and kept and moved by whole
// pixels or turned a quarter about a pixel corner: a ramp whose
// neighbouring entries differ by about 15 levels shows an entry off by one.
TEST_F(GPUDeviceTest, GradientsTakeTheColourAtEachPixelsCorner)
{
    // Sixteen stops of alternating colours.
    GradientRecord rec{};
    rec.stopCount = 16;
    for (int i = 0; i < 16; ++i) {
        rec.stopRatios[i] = uint8_t(i * 17);
        rec.stopColours[i] = i % 2 ? 0xff10f0e0u : 0xfff01020u;
    }
    uint32_t ramp[257];
    buildGradientRamp(rec, ramp, 0);
    struct Case {
        const char* name;
        int32_t type;
        uint8_t flags;
        int16_t focal;
        MATRIX toSquare;
        int32_t allowed; // entries off by one where a float lands on the other side of a step
    };
    const Case cases[] = {
        // u = 97 * 256 x + 61 * 256 y + tx: half an entry away from every step.
        {"linear", 0x10, 0, 0, MATRIX{97 * 65536, 0, 61 * 65536, 0, -118 * 32768 + 16384, 0, 2}, 0},
        // Centred on (32, 32), about 1.7 entries a pixel.
        {"radial", 0x12, 0, 0, MATRIX{97 * 65536, -45 * 65536, 61 * 65536, 83 * 65536, -158 * 256 * 32 + 8192,
                                      -38 * 256 * 32 + 8192, 2},
         2},
        {"focal, reflected", 0x13, 4, 150, MATRIX{197 * 65536, -45 * 65536, 61 * 65536, 183 * 65536,
                                                  -258 * 256 * 32, -138 * 256 * 32, 2},
         2},
    };
    GPURenderDevice d(gl_, nullptr);
    uint8_t key = 7;
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        EdgeSet s;
        RColor* g = s.colour(1);
        g->setKind(RColor::kGradient);
        RGradientFill* f = g->gradientFill();
        f->type = one.type;
        f->flags = one.flags;
        f->focalPoint = one.focal;
        f->ramp = ramp;
        f->gradient = rec;
        f->deviceToGradient = one.toSquare;
        g->flags |= RColor::kCacheBuilt;
        s.polygon({{4, 4}, {60, 4}, {60, 60}, {4, 60}}, g, 1);
        std::vector<GPUFillMesh> meshes;
        EdgeTessellator t;
        ASSERT_TRUE(t.tessellate(s.head(), 1.0, meshes));
        const MATRIX& m = one.toSquare;
        auto want = [&](int64_t x, int64_t y) {
            const int64_t u = (int64_t(m.a) * x * 256 + int64_t(m.c) * y * 256 + int64_t(m.tx) * 65536) >> 16;
            const int64_t v = (int64_t(m.b) * x * 256 + int64_t(m.d) * y * 256 + int64_t(m.ty) * 65536) >> 16;
            int64_t e;
            if (one.type == 0x10) {
                e = std::clamp<int64_t>((u >> 15) + 128, 0, 256);
            } else if (one.type == 0x12) {
                const int64_t n = (u >> 14) * (u >> 14) + (v >> 14) * (v >> 14);
                e = 0;
                while (e < 256 && (e + 1) * (e + 1) <= n)
                    ++e;
            } else {
                const double o = one.focal / 256.0, k = 1.0 / (1.0 - o * o);
                const double px = u / 4194304.0 - o, py = v / 4194304.0, w = k * o * px;
                const double r = w + std::sqrt(std::max(0.0, k * (px * px + py * py) + w * w));
                e = std::llrint(r * 256) & 0x1ff;
                e = e & 0x100 ? 511 - e : e;
            }
            return ramp[e];
        };
        // (x, y) of the drawn pixel to the pixel of the shape's own frame
        // whose corner it shows.
        auto check = [&](const std::vector<uint32_t>& p, const char* what, auto source) {
            int wrong = 0;
            std::string first;
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    int64_t sx, sy;
                    source(x, y, sx, sy);
                    if (sx < 5 || sy < 5 || sx > 58 || sy > 58)
                        continue; // the square's edge pixels blend with the background
                    const uint32_t got = p[size_t(y) * kSize + size_t(x)];
                    bool near = true;
                    for (int c = 0; c < 24; c += 8)
                        near = near && std::abs(int((got >> c) & 255) - int((want(sx, sy) >> c) & 255)) <= 1;
                    if (!near && wrong++ < 3)
                        first += " (" + std::to_string(x) + "," + std::to_string(y) + ": got " +
                                 std::to_string(got & 0xffffff) + ", want " + std::to_string(want(sx, sy) & 0xffffff) +
                                 ")";
                }
            EXPECT_LE(wrong, one.allowed) << what << first;
        };
        std::vector<uint32_t> pixels;
        frame(d, meshes, pixels);
        check(pixels, "fresh", [](int x, int y, int64_t& sx, int64_t& sy) { sx = x, sy = y; });
        EXPECT_TRUE(d.beginFrame(kSize, kSize, 1, 0x102030));
        for (const GPUFillMesh& mesh : meshes)
            EXPECT_TRUE(d.drawMesh(mesh));
        EXPECT_TRUE(d.endFrame(window_));
        {
            const std::vector<uint8_t> rgba = readWindow();
            d.forgetState();
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                    pixels[size_t(y) * kSize + size_t(x)] = 0xff000000u | rgbAt(rgba, x, y);
            check(pixels, "one sample a pixel", [](int x, int y, int64_t& sx, int64_t& sy) { sx = x, sy = y; });
        }
        GPUKeptShape* shape = keep(d, meshes, {key++});
        ASSERT_NE(shape, nullptr);
        const float moved[6] = {1, 0, 0, 1, 2, -3};
        frame(d, meshes, pixels, shape, moved);
        check(pixels, "moved", [](int x, int y, int64_t& sx, int64_t& sy) { sx = x - 2, sy = y + 3; });
        // A quarter turn about (32, 32): (x, y) -> (64 - y, x); the drawn
        // pixel's corner (x, y) is the point (y, 64 - x) of the shape's frame.
        const float turned[6] = {0, 1, -1, 0, 64, 0};
        frame(d, meshes, pixels, shape, turned);
        check(pixels, "turned", [](int x, int y, int64_t& sx, int64_t& sy) { sx = y, sy = 64 - x; });
    }
}

// One square of a solid colour (ARGB) over pixels x0..x1, y0..y1.
std::vector<GPUFillMesh> square(EdgeSet& s, int order, uint32_t argb, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    RColor* c = s.colour(order);
    c->setSolid(nullptr, (argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24);
    s.polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, c, 1);
    std::vector<GPUFillMesh> meshes;
    EdgeTessellator t;
    EXPECT_TRUE(t.tessellate(s.head(), 1.0, meshes));
    return meshes;
}

// A mask's bit clips what is drawn while it is tested, and is gone once
// cleared.
TEST_F(GPUDeviceTest, MasksClipToTheirStencilBit)
{
    GPURenderDevice d(gl_, nullptr);
    EdgeSet ms, cs;
    const auto mask = square(ms, 1, 0xff000000, 16, 16, 32, 32);
    const auto content = square(cs, 2, 0xffff0000, 0, 0, 64, 64);
    ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, 0x000000));
    d.resetDrawnBounds();
    d.beginMask(0x40);
    for (const GPUFillMesh& m : mask)
        d.drawCoverage(m);
    d.endMask();
    const float bounds[4] = {d.drawnBounds()[0], d.drawnBounds()[1], d.drawnBounds()[2], d.drawnBounds()[3]};
    EXPECT_EQ(bounds[0], 16.0f);
    EXPECT_EQ(bounds[3], 32.0f);
    d.setMaskTest(0x40);
    for (const GPUFillMesh& m : content)
        EXPECT_TRUE(d.drawMesh(m));
    // Cleared: the bit no longer lets anything through.
    d.clearMask(0x40, bounds);
    EdgeSet bs;
    const auto blue = square(bs, 3, 0xff0000ff, 0, 0, 64, 64);
    for (const GPUFillMesh& m : blue)
        EXPECT_TRUE(d.drawMesh(m));
    d.setMaskTest(0);
    ASSERT_TRUE(d.endFrame(window_));
    const auto rgba = readWindow();
    auto at = [&](int x, int y) { return rgbAt(rgba, x, y); };
    EXPECT_EQ(at(24, 24), 0xff0000u);
    EXPECT_EQ(at(8, 8), 0u);
    EXPECT_EQ(at(40, 24), 0u);
}

// The stencil and depth buffers are cleared once in a frame that uses
// them, before their first use (in the same glClear as the colours, which
// wait for the frame's first draw), and not at all in one that does not:
// what an earlier frame left in them never shows.
TEST_F(GPUDeviceTest, DepthAndStencilAreClearedOnlyBeforeTheirFirstUse)
{
    GPURenderDevice d(gl_, nullptr);
    EdgeSet ws, ms, cs, ps;
    const auto whole = square(ws, 1, 0xff000000, 0, 0, 64, 64);
    const auto mask = square(ms, 2, 0xff000000, 16, 16, 32, 32);
    const auto content = square(cs, 3, 0xffff0000, 0, 0, 64, 64);
    const auto plain = square(ps, 4, 0xff00ff00, 40, 40, 48, 48);
    EdgeSet ss;
    RColor* colour = ss.colour(1);
    colour->setSolid(nullptr, 40, 200, 80, 128);
    const std::vector<SCURVE> path = polyline({{8, 56}, {56, 56}});
    GPUStrokeBuilder builder;
    GPUStrokeMesh stroke;
    ASSERT_TRUE(builder.build(path, 1.0, GPUStrokeStyle{8, 0, 0x400}, stroke));
    stroke.colour = colour;
    auto stencilOrDepth = [](size_t from) {
        int n = 0;
        for (size_t i = from; i < g_clears.size(); ++i)
            n += (g_clears[i] & (GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)) != 0;
        return n;
    };
    auto read = [&]() {
        auto rgba = readWindow();
        d.forgetState();
        return rgba;
    };
    auto at = [](const std::vector<uint8_t>& rgba, int x, int y) { return rgbAt(rgba, x, y); };
    auto strokeFrame = [&]() {
        d.newStrokeGroup();
        EXPECT_TRUE(d.drawStroke(stroke));
    };
    // 1: a mask bit over everything, never cleared, and a stroke layer.
    size_t from = g_clears.size();
    ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, 0x000000));
    d.beginMask(0x40);
    for (const GPUFillMesh& m : whole)
        d.drawCoverage(m);
    d.endMask();
    strokeFrame();
    ASSERT_TRUE(d.endFrame(window_));
    const auto first = read();
    EXPECT_EQ(stencilOrDepth(from), 1);
    // The colours, the stencil and the depth in one clear.
    ASSERT_EQ(g_clears.size() - from, 1u);
    EXPECT_EQ(g_clears[from], GLbitfield(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    // 2: neither used: only the colours are cleared.
    from = g_clears.size();
    ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, 0x000000));
    for (const GPUFillMesh& m : plain)
        EXPECT_TRUE(d.drawMesh(m));
    ASSERT_TRUE(d.endFrame(window_));
    const auto second = read();
    EXPECT_EQ(stencilOrDepth(from), 0);
    EXPECT_EQ(g_clears.size() - from, 1u);
    EXPECT_EQ(at(second, 44, 44), 0x00ff00u);
    // 3: the same stroke layer (its depth is the first frame's) and a small
    // mask: the stroke shows as in the first frame, and the content only
    // inside the new mask.
    from = g_clears.size();
    ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, 0x000000));
    strokeFrame();
    d.beginMask(0x40);
    for (const GPUFillMesh& m : mask)
        d.drawCoverage(m);
    d.endMask();
    d.setMaskTest(0x40);
    for (const GPUFillMesh& m : content)
        EXPECT_TRUE(d.drawMesh(m));
    d.setMaskTest(0);
    ASSERT_TRUE(d.endFrame(window_));
    const auto third = read();
    EXPECT_EQ(stencilOrDepth(from), 1);
    EXPECT_EQ(g_clears.size() - from, 1u);
    EXPECT_NE(at(first, 32, 56), 0u);
    EXPECT_EQ(at(third, 32, 56), at(first, 32, 56));
    EXPECT_EQ(at(third, 24, 24), 0xff0000u);
    EXPECT_EQ(at(third, 8, 8), 0u);
    EXPECT_EQ(at(third, 40, 24), 0u);
}

// Stroke layers draw below the depths of the frames before, which stay in
// the depth buffer: it is cleared in the first frame and again only when
// the depths run out (limited here to a few), where it may be between two
// layers of a frame. Each frame draws a fill (the colours are cleared
// before it, alone) and then two translucent strokes crossing, a layer
// each: they blend twice where they cross and once elsewhere, every frame,
// whatever the buffer kept.
TEST_F(GPUDeviceTest, StrokeLayersKeepTheDepthBufferAcrossFrames)
{
    struct Case {
        const char* what;
        int32_t steps;               // depths between clears (0: the buffer's own)
        std::vector<int> depthClears; // glClear calls with the depth bit, per frame
    };
    // Two layers a frame: with n depths the buffer is cleared before the
    // 1st, (n + 1)th, (2n + 1)th ... layer.
    const Case cases[] = {
        {"the buffer's own depths", 0, {1, 0, 0, 0}},
        {"three depths", 3, {1, 1, 0, 1}},
        {"one depth", 1, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EdgeSet s;
        RColor* colour = s.colour(1);
        colour->setSolid(nullptr, 40, 200, 80, 128);
        GPUStrokeBuilder builder;
        std::vector<GPUStrokeMesh> strokes(2);
        const std::pair<SPOINT, SPOINT> lines[2] = {{{8, 20}, {56, 20}}, {{20, 8}, {20, 56}}};
        for (int i = 0; i < 2; ++i) {
            std::vector<SCURVE> path(1);
            SCURVE::setLine(path[0], lines[i].first, lines[i].second);
            ASSERT_TRUE(builder.build(path, 1.0, GPUStrokeStyle{8, 0x40 | 0x100, 0x400}, strokes[i]));
            strokes[i].colour = colour;
        }
        EdgeSet fs;
        const auto fill = square(fs, 2, 0xff00ff00, 40, 40, 48, 48);
        GPURenderDevice d(gl_, nullptr);
        d.limitDepthSteps(c.steps);
        for (size_t f = 0; f < c.depthClears.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, 0x102030));
            ASSERT_TRUE(d.hasDepth());
            const size_t from = g_clears.size();
            for (const GPUFillMesh& m : fill)
                EXPECT_TRUE(d.drawMesh(m));
            for (const GPUStrokeMesh& m : strokes) {
                d.newStrokeGroup();
                EXPECT_TRUE(d.drawStroke(m));
            }
            int clears = 0;
            for (size_t i = from; i < g_clears.size(); ++i)
                clears += (g_clears[i] & GL_DEPTH_BUFFER_BIT) != 0;
            EXPECT_EQ(clears, c.depthClears[f]);
            EXPECT_EQ(d.depthLayers(), 2);
            EXPECT_TRUE(d.endFrame(window_));
            const std::vector<uint8_t> rgba = readWindow();
            // Premultiplied colour over the background, once or twice.
            const struct {
                SPOINT at;
                int blends;
            } probes[] = {{{20, 20}, 2}, {{40, 20}, 1}, {{20, 40}, 1}};
            for (const auto& probe : probes) {
                SCOPED_TRACE("at " + std::to_string(probe.at.x) + ", " + std::to_string(probe.at.y));
                expectBlended(&rgba[(size_t(kSize - 1 - probe.at.y) * kSize + probe.at.x) * 4], 128, probe.blends);
            }
        }
        d.forgetState();
    }
}

// A frame over the kept last one with two or three dirty rectangles that
// leave some of their union: the rectangles are cleared to the background
// as they set the dirty stencil bit (no colour clear: the pixels between
// them are the last frame's), and what is drawn, straight or composited
// from a layer, shows only inside them; rectangles filling their union are
// drawn through the scissor alone.
TEST_F(GPUDeviceTest, DirtyRectanglesAreClearedAndDrawnThroughAStencilBit)
{
    GPURenderDevice d(gl_, nullptr);
    EdgeSet rs, gs, ls;
    const auto red = square(rs, 1, 0xffff0000, 0, 0, 64, 64);
    const auto green = square(gs, 2, 0xff00ff00, 10, 10, 46, 46);
    const auto blue = square(ls, 3, 0xff0000ff, 0, 0, 64, 64);
    struct Frame {
        const char* what;
        int count;
        SRECT rects[3];
        int layerMode;  // 0: green straight in, else a layer of blue under green composited so
        bool masked;    // drawn through the stencil bit
        uint32_t a8, a12, b44, b50, between, outside; // (8,8) (12,12) (44,44) (50,50) (28,28) (2,2)
    };
    const Frame frames[] = {
        {"two apart", 2, {{4, 16, 4, 16}, {40, 52, 40, 52}}, 0, true,
         0x000000, 0x00ff00, 0x00ff00, 0x000000, 0xff0000, 0xff0000},
        {"three apart, a normal layer", 3, {{4, 16, 4, 16}, {40, 52, 40, 52}, {30, 34, 4, 8}}, 1, true,
         0x0000ff, 0x00ff00, 0x00ff00, 0x0000ff, 0xff0000, 0xff0000},
        {"two apart, a multiply layer", 2, {{4, 16, 4, 16}, {40, 52, 40, 52}}, 3, true,
         0x000000, 0x000000, 0x000000, 0x000000, 0xff0000, 0xff0000},
        {"two filling their union", 2, {{4, 28, 4, 52}, {28, 52, 4, 52}}, 0, false,
         0x000000, 0x00ff00, 0x00ff00, 0x000000, 0x00ff00, 0xff0000},
    };
    for (const Frame& f : frames) {
        // The last frame: red all over.
        ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, 0x000000)) << f.what;
        for (const GPUFillMesh& m : red)
            EXPECT_TRUE(d.drawMesh(m));
        ASSERT_TRUE(d.endFrame(window_)) << f.what;
        d.forgetState();
        const int32_t masked = d.maskedFrames();
        const size_t from = g_clears.size();
        ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, 0x000000, f.rects, f.count)) << f.what;
        if (f.layerMode) {
            ASSERT_TRUE(d.pushLayer()) << f.what;
            for (const GPUFillMesh& m : blue)
                EXPECT_TRUE(d.drawMesh(m));
            for (const GPUFillMesh& m : green)
                EXPECT_TRUE(d.drawMesh(m));
            ASSERT_TRUE(d.popLayer(f.layerMode, nullptr)) << f.what;
        } else {
            for (const GPUFillMesh& m : green)
                EXPECT_TRUE(d.drawMesh(m));
        }
        ASSERT_TRUE(d.endFrame(window_)) << f.what;
        d.forgetState();
        EXPECT_EQ(d.maskedFrames() - masked, f.masked ? 1 : 0) << f.what;
        if (f.masked) {
            // The stage's stencil and depth only; the layer's own colours.
            ASSERT_GE(g_clears.size() - from, 1u) << f.what;
            EXPECT_EQ(g_clears[from] & GL_COLOR_BUFFER_BIT, 0u) << f.what;
            EXPECT_EQ(g_clears.size() - from, f.layerMode ? 2u : 1u) << f.what;
        }
        const auto rgba = readWindow();
        auto at = [&](int x, int y) { return rgbAt(rgba, x, y); };
        EXPECT_EQ(at(8, 8), f.a8) << f.what;
        EXPECT_EQ(at(12, 12), f.a12) << f.what;
        EXPECT_EQ(at(44, 44), f.b44) << f.what;
        EXPECT_EQ(at(50, 50), f.b50) << f.what;
        EXPECT_EQ(at(28, 28), f.between) << f.what;
        EXPECT_EQ(at(2, 2), f.outside) << f.what;
        EXPECT_EQ(gl_.GetError(), GLenum(GL_NO_ERROR)) << f.what;
    }
}

// A run of opaque solid meshes is drawn without blending, one with a
// translucent colour in it with blending; the pixels are the same either way.
TEST_F(GPUDeviceTest, OpaqueRunsDrawWithoutBlending)
{
    GPURenderDevice d(gl_, nullptr);
    EdgeSet os, ts;
    const auto opaque = square(os, 1, 0xff00c800, 8, 8, 24, 24);
    const auto translucent = square(ts, 2, 0x80ffffff, 40, 8, 56, 24);
    for (int withTranslucent = 0; withTranslucent < 2; ++withTranslucent) {
        SCOPED_TRACE(withTranslucent ? "opaque and translucent" : "opaque");
        ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, 0x102030));
        g_drawBlending.clear();
        for (const GPUFillMesh& m : opaque)
            EXPECT_TRUE(d.drawMesh(m));
        if (withTranslucent)
            for (const GPUFillMesh& m : translucent)
                EXPECT_TRUE(d.drawMesh(m));
        ASSERT_TRUE(d.endFrame(window_));
        // The run, then the filter into the window.
        ASSERT_EQ(g_drawBlending.size(), 2u);
        EXPECT_EQ(bool(g_drawBlending[0]), withTranslucent == 1);
        const auto rgba = readWindow();
        d.forgetState();
        auto at = [&](int x, int y) { return rgbAt(rgba, x, y); };
        EXPECT_EQ(at(16, 16), 0x00c800u);
        EXPECT_EQ(at(7, 16), 0x102030u);
        EXPECT_EQ(at(24, 16), 0x102030u);
        if (withTranslucent)
            expectNear(0xff000000u | at(48, 16),
                       0xff000000u | uint32_t(128 + 0x10 * 127 / 255) << 16 | uint32_t(128 + 0x20 * 127 / 255) << 8 |
                           uint32_t(128 + 0x30 * 127 / 255),
                       1, "translucent square");
    }
}

// Overlapping opaque and translucent squares in one run of solids, in
// mixed order: each pixel is what painting them in order gives, worked out
// here in 8-bit premultiplied steps (a run drawn out of order, or its
// opaque colours written without regard to what lies above them, shows).
// Also under a mask's test, with a layer between them (two runs), and
// reversed.
TEST_F(GPUDeviceTest, RunsPaintAsTheirOrder)
{
    GPURenderDevice d(gl_, nullptr);
    struct Square {
        uint32_t argb;
        int32_t x0, y0, x1, y1;
    };
    // Twenty squares with sides at multiples of 10 (and 64), every third
    // one opaque, the others of three alphas.
    std::vector<Square> squares;
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    static const int32_t kSides[] = {0, 10, 20, 30, 40, 50, 60, 64};
    static const uint32_t kAlphas[] = {0x60, 0xa0, 0xfe};
    for (int i = 0; i < 20; ++i) {
        int32_t a = kSides[next(8)], b = kSides[next(8)], c = kSides[next(8)], e = kSides[next(8)];
        if (a == b)
            b = a == 64 ? 0 : kSides[std::find(std::begin(kSides), std::end(kSides), a) - std::begin(kSides) + 1];
        if (c == e)
            e = c == 64 ? 0 : kSides[std::find(std::begin(kSides), std::end(kSides), c) - std::begin(kSides) + 1];
        const uint32_t alpha = i % 3 == 0 ? 0xff : kAlphas[next(3)];
        const uint32_t rgb = (next(256) << 16) | (next(256) << 8) | next(256);
        squares.push_back({alpha << 24 | rgb, std::min(a, b), std::min(c, e), std::max(a, b), std::max(c, e)});
    }
    const uint32_t background = 0x102030;
    struct Case {
        const char* what;
        bool reversed;
        bool masked;    // a mask over x < 32: the rest shows the background
        int layerAfter; // the squares up to this one, then a layer with the next one (-1: none)
    };
    const Case cases[] = {
        {"in order", false, false, -1},
        {"reversed", true, false, -1},
        {"under a mask", false, true, -1},
        {"a layer between", false, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Square> order = squares;
        if (c.reversed)
            std::reverse(order.begin(), order.end());
        std::list<EdgeSet> sets;
        std::vector<std::vector<GPUFillMesh>> meshes;
        for (size_t i = 0; i < order.size(); ++i) {
            const Square& q = order[i];
            meshes.push_back(square(sets.emplace_back(), int(i + 1), q.argb, q.x0, q.y0, q.x1, q.y1));
        }
        EdgeSet maskSet;
        const auto mask = square(maskSet, 1, 0xff000000, 0, 0, 32, 64);
        ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, background));
        if (c.masked) {
            d.beginMask(0x40);
            for (const GPUFillMesh& m : mask)
                d.drawCoverage(m);
            d.endMask();
            d.setMaskTest(0x40);
        }
        for (size_t i = 0; i < meshes.size(); ++i) {
            const bool layer = c.layerAfter >= 0 && int(i) == c.layerAfter + 1;
            if (layer)
                ASSERT_TRUE(d.pushLayer());
            for (const GPUFillMesh& m : meshes[i])
                EXPECT_TRUE(d.drawMesh(m));
            if (layer)
                ASSERT_TRUE(d.popLayer(1, nullptr));
        }
        if (c.masked)
            d.setMaskTest(0);
        ASSERT_TRUE(d.endFrame(window_));
        const auto rgba = readWindow();
        d.forgetState();
        // Each pixel's centre lies inside or outside each square (the
        // points are 4 k + 1, the sides multiples of 10).
        for (int y = 1; y < kSize; y += 4)
            for (int x = 1; x < kSize; x += 4) {
                int want[3] = {int(background >> 16), int((background >> 8) & 255), int(background & 255)};
                if (!c.masked || x < 32)
                    for (const Square& q : order) {
                        if (x < q.x0 || x >= q.x1 || y < q.y0 || y >= q.y1)
                            continue;
                        const int a = int(q.argb >> 24);
                        for (int k = 0; k < 3; ++k) {
                            const int src = (int((q.argb >> (16 - 8 * k)) & 255) * a + 127) / 255;
                            want[k] = src + (want[k] * (255 - a) + 127) / 255;
                        }
                    }
                const uint32_t got = rgbAt(rgba, x, y);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(int((got >> (16 - 8 * k)) & 255), want[k], 2) << "at " << x << ", " << y;
            }
        EXPECT_EQ(gl_.GetError(), GLenum(GL_NO_ERROR));
    }
}

// A translucent square in a layer over a translucent background square,
// composited with each mode: the rasteriser's blend of the same two pixels
// within 2 per channel; the modes GL cannot blend read back what lies below.
TEST_F(GPUDeviceTest, LayersCompositeWithEveryBlendMode)
{
    GPURenderDevice d(gl_, nullptr);
    EdgeSet bs, ls;
    const uint32_t below = 0xc0206080, above = 0xa0c04020;
    const auto back = square(bs, 1, below, 0, 0, 64, 64);
    const auto front = square(ls, 2, above, 16, 16, 48, 48);
    for (int mode = 1; mode <= 14; ++mode) {
        const int32_t readBacks = d.readBacks();
        ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, 0x000000));
        // The background square goes into a layer of its own, composited
        // normally: what lies below the blended one then keeps its alpha.
        ASSERT_TRUE(d.pushLayer());
        for (const GPUFillMesh& m : back)
            EXPECT_TRUE(d.drawMesh(m));
        ASSERT_TRUE(d.pushLayer());
        for (const GPUFillMesh& m : front)
            EXPECT_TRUE(d.drawMesh(m));
        EXPECT_EQ(d.layerDepth(), 2);
        ASSERT_TRUE(d.popLayer(mode, nullptr));
        // Read the group as it is, before it goes over the black stage.
        std::vector<uint8_t> rgba(4);
        gl_.ReadPixels(64, 64, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        ASSERT_TRUE(d.popLayer(1, nullptr));
        ASSERT_TRUE(d.endFrame(window_));
        d.forgetState();
        EXPECT_EQ(d.readBacks() - readBacks, GPURenderDevice::blendReadsBack(mode) ? 1 : 0) << mode;
        // Premultiplied, as the rasteriser's wide pixels.
        auto wide = [](uint32_t argb) {
            const uint32_t a = argb >> 24;
            return WideColor{uint16_t(div255((argb & 255) * a)), uint16_t(div255(((argb >> 8) & 255) * a)),
                             uint16_t(div255(((argb >> 16) & 255) * a)), uint16_t(a)};
        };
        WideColor want = wide(below);
        blendPixel(wide(above), want, mode, nullptr);
        EXPECT_NEAR(int(rgba[0]), int(want.red), 2) << "mode " << mode;
        EXPECT_NEAR(int(rgba[1]), int(want.green), 2) << "mode " << mode;
        EXPECT_NEAR(int(rgba[2]), int(want.blue), 2) << "mode " << mode;
        EXPECT_NEAR(int(rgba[3]), int(want.alpha), 2) << "mode " << mode;
    }
}

// Layers nest as deep as the device keeps them and no deeper; one into
// which nothing was drawn is composited as nothing.
TEST_F(GPUDeviceTest, LayersNestToTheirLimit)
{
    GPURenderDevice d(gl_, nullptr);
    ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, 0x102030));
    for (int i = 0; i < GPURenderDevice::kMaxLayers; ++i)
        ASSERT_TRUE(d.pushLayer()) << i;
    EXPECT_FALSE(d.pushLayer());
    EXPECT_EQ(d.layerDepth(), GPURenderDevice::kMaxLayers);
    const int32_t readBacks = d.readBacks();
    while (d.layerDepth() > 0)
        ASSERT_TRUE(d.popLayer(3, nullptr));
    EXPECT_EQ(d.readBacks(), readBacks);
    EXPECT_FALSE(d.popLayer(1, nullptr));
    ASSERT_TRUE(d.endFrame(window_));
    std::vector<uint8_t> rgba(4);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, window_);
    gl_.ReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    EXPECT_EQ(rgba[0], 0x10);
    EXPECT_EQ(rgba[1], 0x20);
    EXPECT_EQ(rgba[2], 0x30);
}

// A layer whose target could not be made is not kept: the next layer at
// that depth gets a target of its own and its drawing is composited.
TEST_F(GPUDeviceTest, LayerTargetThatFailedIsMadeAgain)
{
    GPURenderDevice d(gl_, nullptr);
    EdgeSet rs;
    const auto red = square(rs, 1, 0xffff0000, 16, 16, 48, 48);
    ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, 0x000000));
    g_failTexture = true;
    EXPECT_FALSE(d.pushLayer());
    EXPECT_EQ(d.layerDepth(), 0);
    while (gl_.GetError() != GL_NO_ERROR) {
    }
    ASSERT_TRUE(d.pushLayer());
    for (const GPUFillMesh& m : red)
        EXPECT_TRUE(d.drawMesh(m));
    ASSERT_TRUE(d.popLayer(4, nullptr));
    ASSERT_TRUE(d.endFrame(window_));
    std::vector<uint8_t> rgba(4);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, window_);
    gl_.ReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    EXPECT_EQ(rgba[0], 0xff);
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(rgba[2], 0);
}


// A layer target is cleared of what it last held just before the first
// draw into it: a layer nothing draws into costs no clear, and one whose
// first drawing is a nested layer's composite (read back or not) is cleared
// before that, so nothing of an earlier frame shows through.
TEST_F(GPUDeviceTest, LayerTargetsAreClearedBeforeTheirFirstDraw)
{
    GPURenderDevice d(gl_, nullptr);
    EdgeSet rs, gs;
    const auto red = square(rs, 1, 0xffff0000, 0, 0, 64, 64);
    const auto green = square(gs, 2, 0x8000ff00, 24, 24, 40, 40);
    int readBack = 1;
    while (!GPURenderDevice::blendReadsBack(readBack))
        ++readBack;
    struct Frame {
        const char* what;
        bool outerDraws;   // red into the outer layer
        bool nested;       // green in a layer inside it
        int nestedMode;    // how the nested layer is composited
        int clears;        // layer clears the frame runs
        uint32_t corner;   // window pixel (8, 8), 0xRRGGBB
    };
    const Frame frames[] = {
        {"red in a layer", true, false, 1, 1, 0xff0000},
        {"nothing drawn: no clear", false, false, 1, 0, 0x000000},
        {"only a nested layer, normal", false, true, 1, 2, 0x000000},
        {"red again", true, false, 1, 1, 0xff0000},
        {"only a nested layer, read back", false, true, readBack, 2, 0x000000},
        {"red under a nested read back", true, true, readBack, 2, 0xff0000},
        {"nothing drawn after that", false, false, 1, 0, 0x000000},
    };
    for (const Frame& f : frames) {
        const int32_t clears = d.layerClears();
        ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, 0x000000)) << f.what;
        ASSERT_TRUE(d.pushLayer()) << f.what;
        if (f.outerDraws)
            for (const GPUFillMesh& m : red)
                EXPECT_TRUE(d.drawMesh(m));
        if (f.nested) {
            ASSERT_TRUE(d.pushLayer()) << f.what;
            for (const GPUFillMesh& m : green)
                EXPECT_TRUE(d.drawMesh(m));
            ASSERT_TRUE(d.popLayer(f.nestedMode, nullptr)) << f.what;
        }
        ASSERT_TRUE(d.popLayer(1, nullptr)) << f.what;
        ASSERT_TRUE(d.endFrame(window_)) << f.what;
        d.forgetState();
        EXPECT_EQ(d.layerClears() - clears, f.clears) << f.what;
        std::vector<uint8_t> rgba(4);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, window_);
        gl_.ReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        EXPECT_EQ(uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2], f.corner) << f.what;
        gl_.ReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // Half green over an outer layer nothing else drew into: no red
        // of an earlier frame under it.
        if (f.nested && !f.outerDraws) {
            EXPECT_NEAR(int(rgba[1]), 0x80, 2) << f.what;
            EXPECT_EQ(rgba[0], 0) << f.what;
        }
        EXPECT_EQ(gl_.GetError(), GLenum(GL_NO_ERROR)) << f.what;
    }
}

} // namespace

namespace {

// A glyph of w x h whose coverage ramps across it (0 at its top left).
RenderGlyphBitmap* rampGlyph(int32_t w, int32_t h)
{
    std::vector<uint8_t> c(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            c[size_t(y) * size_t(w) + size_t(x)] = uint8_t((x * 37 + y * 71) * 255 / (w * 37 + h * 71));
    auto* g = new RenderGlyphBitmap(w, h, std::move(c));
    g->retain();
    return g;
}

// Premultiplied src over an opaque dst, as the rasteriser blends.
uint32_t over(uint32_t src, uint32_t dst)
{
    const uint32_t inv = 255 - (src >> 24);
    uint32_t out = 0xff000000u;
    for (int s = 0; s < 24; s += 8)
        out |= std::min<uint32_t>(255, ((src >> s) & 255) + (((dst >> s) & 255) * inv + 127) / 255) << s;
    return out;
}

} // namespace

// Glyphs of two sizes, one drawn twice in two colours, one translucent:
// every pixel is the software blend of the glyph's own bitmap within 1; one
// page holds them, each glyph is uploaded once, and the next frame uploads
// nothing and builds nothing. Glyphs too large for a page are refused.
TEST_F(GPUDeviceTest, GlyphsDrawFromTheAtlasAsTheyBlend)
{
    RenderGlyphBitmap* big = rampGlyph(9, 13);
    RenderGlyphBitmap* small = rampGlyph(4, 5);
    RenderGlyphUse uses[] = {{*big, 5, 6, 0xffc02040u}, {*small, 30, 8, 0x80ffffffu}, {*big, 40, 40, 0xff2080ffu}};
    GPURenderDevice d(gl_, nullptr);
    const uint32_t bg = 0xff102030u;
    std::vector<uint32_t> want(size_t(kSize) * kSize, bg);
    for (RenderGlyphUse& u : uses) {
        const SamplerBitmap* b = u.lockPixels();
        ASSERT_TRUE(b);
        for (int32_t y = 0; y < b->height; ++y)
            for (int32_t x = 0; x < b->width; ++x) {
                uint32_t& w = want[size_t(u.y + y) * kSize + size_t(u.x + x)];
                w = over(reinterpret_cast<const uint32_t*>(b->pixels + y * b->rowBytes)[x], w);
            }
    }
    int64_t uploads = 0;
    int32_t programs = 0;
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, bg & 0xffffff));
        for (RenderGlyphUse& u : uses)
            EXPECT_TRUE(d.drawGlyph(u));
        EXPECT_TRUE(d.endFrame(window_));
        std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, window_);
        gl_.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const uint8_t* p = &rgba[(size_t(kSize - 1 - y) * kSize + x) * 4];
                const uint32_t got = 0xff000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                expectNear(got, want[size_t(y) * kSize + x], 1, "glyph pixel");
            }
        d.forgetState();
        ASSERT_TRUE(d.glyphAtlas());
        EXPECT_EQ(d.glyphAtlas()->pageUse().size(), 1u);
        if (pass == 0) {
            uploads = d.glyphAtlas()->uploads();
            programs = d.programsBuilt();
            EXPECT_EQ(uploads, 2);
        }
    }
    EXPECT_EQ(d.glyphAtlas()->uploads(), uploads);
    EXPECT_EQ(d.programsBuilt(), programs);

    RenderGlyphBitmap* page = rampGlyph(512, 512);
    RenderGlyphBitmap* wide = rampGlyph(513, 2);
    RenderGlyphUse whole(*page, 0, 0, 0xff000000u), over(*wide, 0, 0, 0xff000000u);
    ASSERT_TRUE(d.beginFrame(kSize, kSize, 1, 0));
    EXPECT_TRUE(d.drawGlyph(whole));
    EXPECT_FALSE(d.drawGlyph(over));
    EXPECT_TRUE(d.endFrame(window_));
    d.forgetState();
    for (RenderGlyphBitmap* g : {big, small, page, wide})
        g->release();
}

// Glyphs drawn stretched on one axis (device text seen stretched) are
// filtered as the text's picture is when the software renderer stretches
// it, once a pixel at its centre, at the stage qualities that sample it
// nearest, bilinearly and over each pixel's footprint: each pixel within 4
// of that picture's, drawn from the same page as glyphs drawn unstretched
// beside them (which stay exact) and reading none of their texels. The
// rasteriser's own drawing of stretched glyphs (for a frame the GPU
// declines) gives the picture within 1.
TEST_F(GPUDeviceTest, StretchedGlyphsAreFilteredAsTheirPicture)
{
    RenderGlyphBitmap* tall = rampGlyph(9, 13);
    RenderGlyphBitmap* flat = rampGlyph(7, 6);
    struct Use {
        RenderGlyphBitmap* glyph;
        double left, top, kx, ky;
        uint32_t argb;
        bool stretched;
    };
    const Use uses[] = {{tall, 2, 2, 1, 1, 0xff20c040u, false},      {tall, 14.3, 4.6, 2.5, 1, 0xffc02040u, true},
                        {flat, 20, 30, 1, 1.7, 0xc02080ffu, true},   {flat, 50, 50, 1, 1, 0xffffffffu, false},
                        {flat, 3.55, 40.25, 0.73, 1, 0xff000000u, true}, {tall, 40, 20.5, 1, 0.6, 0xfff0e0a0u, true}};
    const uint32_t bg = 0xff102030u;
    constexpr int32_t aa = 4;
    for (uint32_t quality : {0u, 1u, 5u}) {
        SCOPED_TRACE(testing::Message() << "quality flags " << quality);
        // The picture each stretched glyph is part of, drawn by the
        // rasteriser, and the rasteriser's stretched glyphs.
        std::vector<uint32_t> want(size_t(kSize) * kSize, 0), fallback(size_t(kSize) * kSize, 0);
        std::vector<int> filters;
        {
            RenderPaint picture(SurfacePixels{want.data(), kSize, kSize, kSize * 4}, aa, nullptr);
            RenderPaint glyphs(SurfacePixels{fallback.data(), kSize, kSize, kSize * 4}, aa, nullptr);
            picture.raster().qualityFlags = glyphs.raster().qualityFlags = quality;
            picture.addBackground(bg);
            glyphs.addBackground(bg);
            ColorTransform identity;
            ColorTransform::setIdentity(identity);
            std::vector<std::unique_ptr<RenderGlyphUse>> plain;
            std::list<std::vector<uint32_t>> fields;
            for (const Use& u : uses) {
                filters.push_back(stretchedGlyphFilter(glyphs.raster(), u.kx, u.ky));
                if (!u.stretched) {
                    picture.fileGlyph(*u.glyph, int32_t(u.left), int32_t(u.top), u.argb);
                    glyphs.fileGlyph(*u.glyph, int32_t(u.left), int32_t(u.top), u.argb);
                    continue;
                }
                // The glyph in a field's picture: clear pixels around it.
                plain.push_back(std::make_unique<RenderGlyphUse>(*u.glyph, 0, 0, u.argb));
                const SamplerBitmap* b = plain.back()->lockPixels();
                ASSERT_TRUE(b);
                const int32_t pw = b->width + 4, ph = b->height + 4;
                fields.emplace_back(size_t(pw) * size_t(ph), 0);
                for (int32_t y = 0; y < b->height; ++y)
                    std::memcpy(&fields.back()[size_t(y + 2) * size_t(pw) + 2], b->pixels + y * b->rowBytes,
                                size_t(b->width) * 4);
                const double m[6] = {u.kx * aa, 0, 0, u.ky * aa, (u.left - 2 * u.kx) * aa, (u.top - 2 * u.ky) * aa};
                picture.filePicture(SurfacePixels{fields.back().data(), pw, ph, pw * 4}, m, true, identity);
                EXPECT_TRUE(glyphs.fileStretchedGlyph(*u.glyph, u.left, u.top, u.kx, u.ky, u.argb));
            }
            picture.finish(nullptr);
            glyphs.finish(nullptr);
        }
        EXPECT_EQ(filters[1], quality == 0 ? 0 : quality == 1 ? 1 : 1);
        EXPECT_EQ(filters[5], quality == 0 ? 0 : quality == 1 ? 1 : 2);
        GPURenderDevice d(gl_, nullptr);
        ASSERT_TRUE(d.beginFrame(kSize, kSize, 2, bg & 0xffffff));
        std::vector<std::unique_ptr<RenderGlyphUse>> filed;
        for (size_t i = 0; i < std::size(uses); ++i) {
            const Use& u = uses[i];
            if (u.stretched)
                filed.push_back(
                    std::make_unique<RenderGlyphUse>(*u.glyph, u.left, u.top, u.kx, u.ky, u.argb, filters[i]));
            else
                filed.push_back(std::make_unique<RenderGlyphUse>(*u.glyph, int32_t(u.left), int32_t(u.top), u.argb));
            EXPECT_TRUE(d.drawGlyph(*filed.back()));
        }
        EXPECT_TRUE(d.endFrame(window_));
        std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, window_);
        gl_.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        d.forgetState();
        ASSERT_TRUE(d.glyphAtlas());
        EXPECT_EQ(d.glyphAtlas()->pageUse().size(), 1u);
        int worstGpu = 0, worstFallback = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const uint8_t* p = &rgba[(size_t(kSize - 1 - y) * kSize + x) * 4];
                const uint32_t got = 0xff000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                const uint32_t w = want[size_t(y) * kSize + x], f = fallback[size_t(y) * kSize + x];
                for (int s = 0; s < 24; s += 8) {
                    worstGpu = std::max(worstGpu, std::abs(int((got >> s) & 255) - int((w >> s) & 255)));
                    worstFallback = std::max(worstFallback, std::abs(int((f >> s) & 255) - int((w >> s) & 255)));
                }
                // The unstretched glyphs' pixels are their own blend.
                if ((x >= 2 && x < 11 && y >= 2 && y < 15) || (x >= 50 && x < 57 && y >= 50 && y < 56))
                    expectNear(got, 0xff000000u | (w & 0xffffff), 1, "unstretched glyph");
            }
        EXPECT_LE(worstGpu, 4);
        EXPECT_LE(worstFallback, 1);
    }
    // Squeezed below half a pixel a texel, a glyph is not taken.
    RenderGlyphUse squeezed(*tall, 0.0, 0.0, 0.4, 2.5, 0xff000000u, 1);
    GPURenderDevice d(gl_, nullptr);
    ASSERT_TRUE(d.beginFrame(kSize, kSize, 1, 0));
    EXPECT_FALSE(d.drawGlyph(squeezed));
    EXPECT_TRUE(d.endFrame(window_));
    d.forgetState();
    for (RenderGlyphBitmap* g : {tall, flat})
        g->release();
}

// Glyphs of two pages queued in one flush: where they overlap they are
// drawn in the order they were filed (the one filed last on top), in runs
// of one page; apart, one call a page.
TEST_F(GPUDeviceTest, OverlappingGlyphsOfTwoPagesDrawInFilingOrder)
{
    const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    struct Case {
        const char* what;
        float second[4]; // where the new glyph is drawn
        std::vector<uint8_t> reds; // per draw: the first vertex is red (1) or blue (0)
    };
    const Case cases[] = {
        {"overlapping", {4, 4, 14, 14}, {1, 0}},
        {"apart", {40, 40, 50, 50}, {0, 1}}, // newest page first
    };
    for (const Case& c : cases) {
        GPUGlyphAtlas atlas(gl_);
        RenderGlyphBitmap* old = rampGlyph(10, 10);
        RenderGlyphBitmap* fresh = rampGlyph(10, 10);
        std::vector<uint8_t> reds;
        const GPUGlyphAtlas::DrawPage draw = [&](uint32_t, int32_t, int32_t, const std::vector<GPUGlyphAtlas::Vertex>& v) {
            if (!v.empty())
                reds.push_back(v.front().rgba[0] == 255);
            return true;
        };
        const float first[4] = {0, 0, 10, 10};
        ASSERT_TRUE(atlas.addGlyphQuad(old, first, red));
        ASSERT_TRUE(atlas.flush(draw)); // its page is sealed for the frame
        reds.clear();
        ASSERT_TRUE(atlas.addGlyphQuad(old, first, red));
        ASSERT_TRUE(atlas.addGlyphQuad(fresh, c.second, blue)); // a new page
        ASSERT_TRUE(atlas.flush(draw));
        EXPECT_EQ(atlas.pageUse().size(), 2u) << c.what;
        EXPECT_EQ(reds, c.reds) << c.what;
        atlas.release(true);
        old->release();
        fresh->release();
    }
}

// Glyphs of three pages queued in one flush whose pages' bounds overlap:
// a picture made by replaying the calls shows, at every pixel, the quad
// filed last there (drawn stage pixels hold a quad's number), scattered,
// crowded on one spot or wide, and quads that do not overlap each other take
// one call a page however their pages take turns in the filing order.
TEST_F(GPUDeviceTest, GlyphsOfSeveralPagesKeepTheirOrderInFewCalls)
{
    constexpr int32_t kArea = 640;
    struct Quad {
        int page;
        float box[4];
    };
    std::vector<Quad> apart, scattered;
    for (int i = 0; i < 30; ++i)
        apart.push_back(Quad{i % 3, {float(3 * i), float(i % 2 ? 40 : 0), float(3 * i + 3), float(i % 2 ? 50 : 10)}});
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int i = 0; i < 300; ++i) {
        const float x = float(next(84)), y = float(next(84));
        const float w = float(1 + next(12)), h = float(1 + next(12));
        scattered.push_back(Quad{int(next(3)), {x, y, x + w, y + h}});
    }
    // Crowds of quads on three spots, more than a cell compares one by one,
    // under and over quads wider than the grid's cells reach.
    std::vector<Quad> crowded;
    for (int i = 0; i < 400; ++i) {
        if (i % 25 == 0) {
            const float x = float(next(200)), y = float(next(200));
            crowded.push_back(Quad{int(next(3)), {x, y, x + 400, y + 400}});
            continue;
        }
        const float cx = float(100 + 200 * next(3)), cy = float(100 + 200 * next(3));
        const float x = cx + float(next(20)), y = cy + float(next(20));
        crowded.push_back(Quad{int(next(3)), {x, y, x + float(1 + next(12)), y + float(1 + next(12))}});
    }
    struct Case {
        const char* what;
        const std::vector<Quad>& quads;
        int draws; // calls expected, or -1 for any number
    };
    const Case cases[] = {
        {"apart, pages taking turns", apart, 3}, {"scattered", scattered, -1}, {"crowded", crowded, -1}};
    for (const Case& c : cases) {
        GPUGlyphAtlas atlas(gl_);
        RenderGlyphBitmap* glyphs[3] = {rampGlyph(12, 12), rampGlyph(12, 12), rampGlyph(12, 12)};
        std::vector<int32_t> shown(size_t(kArea) * kArea, -1);
        int draws = 0;
        const GPUGlyphAtlas::DrawPage draw = [&](uint32_t, int32_t, int32_t, const std::vector<GPUGlyphAtlas::Vertex>& v) {
            ++draws;
            for (size_t q = 0; q + 3 < v.size(); q += 4) {
                const int32_t id = v[q].rgba[0] | v[q].rgba[1] << 8;
                for (int32_t y = int32_t(v[q].y); y < int32_t(v[q + 3].y); ++y)
                    for (int32_t x = int32_t(v[q].x); x < int32_t(v[q + 3].x); ++x)
                        shown[size_t(y) * kArea + size_t(x)] = id;
            }
            return true;
        };
        const uint8_t white[4] = {255, 255, 255, 255};
        const float corner[4] = {0, 0, 1, 1};
        for (int page = 0; page < 2; ++page) { // each flush seals its page
            ASSERT_TRUE(atlas.addGlyphQuad(glyphs[page], corner, white));
            ASSERT_TRUE(atlas.flush(draw));
        }
        std::vector<int32_t> expected(size_t(kArea) * kArea, -1);
        for (size_t i = 0; i < c.quads.size(); ++i) {
            const Quad& q = c.quads[i];
            const uint8_t id[4] = {uint8_t(i & 255), uint8_t(i >> 8), 0, 255};
            ASSERT_TRUE(atlas.addGlyphQuad(glyphs[q.page], q.box, id));
            for (int32_t y = int32_t(q.box[1]); y < int32_t(q.box[3]); ++y)
                for (int32_t x = int32_t(q.box[0]); x < int32_t(q.box[2]); ++x)
                    expected[size_t(y) * kArea + size_t(x)] = int32_t(i);
        }
        std::fill(shown.begin(), shown.end(), -1);
        draws = 0;
        ASSERT_TRUE(atlas.flush(draw));
        EXPECT_EQ(atlas.pageUse().size(), 3u) << c.what;
        EXPECT_EQ(shown, expected) << c.what;
        if (c.draws >= 0) {
            EXPECT_EQ(draws, c.draws) << c.what;
        }
        atlas.release(true);
        for (RenderGlyphBitmap* g : glyphs)
            g->release();
    }
}

// A page drawn in a frame takes no new glyph: the glyph queued after a
// flush goes to a new page. At the end of the frame pages whose used areas
// fit in one page together are merged, others are not.
TEST_F(GPUDeviceTest, GlyphPagesAreSealedOnceDrawnAndMergedWhenTheyFit)
{
    struct Case {
        int32_t w0, h0, w1, h1;
        size_t pagesAfter;
    };
    const Case cases[] = {{200, 100, 250, 150, 1}, {300, 100, 250, 100, 2}, {8, 8, 8, 8, 1}};
    int32_t draws = 0;
    const GPUGlyphAtlas::DrawPage draw = [&](uint32_t texture, int32_t w, int32_t h,
                                             const std::vector<GPUGlyphAtlas::Vertex>& v) {
        ++draws;
        EXPECT_NE(texture, 0u);
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        EXPECT_EQ(v.size() % 4, 0u);
        return true;
    };
    const float quad[4] = {0, 0, 1, 1};
    const uint8_t white[4] = {255, 255, 255, 255};
    for (const Case& c : cases) {
        GPUGlyphAtlas atlas(gl_);
        RenderGlyphBitmap* first = rampGlyph(c.w0, c.h0);
        RenderGlyphBitmap* second = rampGlyph(c.w1, c.h1);
        draws = 0;
        ASSERT_TRUE(atlas.addGlyphQuad(first, quad, white));
        ASSERT_TRUE(atlas.flush(draw));
        ASSERT_TRUE(atlas.addGlyphQuad(second, quad, white));
        ASSERT_TRUE(atlas.addGlyphQuad(first, quad, white));
        ASSERT_TRUE(atlas.flush(draw));
        EXPECT_EQ(draws, 3) << c.w0; // one call a page and flush
        EXPECT_EQ(atlas.pageUse().size(), 2u) << c.w0;
        EXPECT_NE(atlas.pageOf(first), atlas.pageOf(second)) << c.w0;
        atlas.endFrame();
        EXPECT_EQ(atlas.pageUse().size(), c.pagesAfter) << c.w0;
        EXPECT_EQ(atlas.glyphCount(), 2u) << c.w0;
        // Drawn again after the merge: the merged page's texture is new, so
        // both glyphs are uploaded again, once.
        const int64_t before = atlas.uploads();
        ASSERT_TRUE(atlas.addGlyphQuad(first, quad, white));
        ASSERT_TRUE(atlas.addGlyphQuad(second, quad, white));
        ASSERT_TRUE(atlas.flush(draw));
        EXPECT_EQ(atlas.uploads() - before, c.pagesAfter == 1 ? 2 : 0) << c.w0;
        EXPECT_EQ(gl_.GetError(), GLenum(GL_NO_ERROR));
        first->release();
        second->release();
    }
}

namespace {

std::unique_ptr<BitmapFilter> blur(double x, double y, int32_t quality)
{
    auto f = std::make_unique<BlurFilter>();
    f->blurX = x;
    f->blurY = y;
    f->quality = quality;
    return f;
}

// A drop shadow (glow: a glow) with its mode flags.
std::unique_ptr<BitmapFilter> shadow(bool glow, double distance, double angle, double blurSize, int32_t quality,
                                     int32_t strength, uint32_t colour, bool inner = false, bool knockout = false,
                                     bool hide = false)
{
    std::unique_ptr<DropShadowFilter> f = glow ? std::make_unique<GlowFilter>() : std::make_unique<DropShadowFilter>();
    f->distance = distance;
    f->angle = angle;
    f->blurX = f->blurY = blurSize;
    f->quality = quality;
    f->strength = strength;
    f->color = colour;
    f->inner = inner;
    f->knockout = knockout;
    f->compositeSource = !hide;
    return f;
}

// A bevel: inner, outer or both sides, knockout or on top.
std::unique_ptr<BitmapFilter> bevel(double distance, double angle, double blurSize, int32_t quality, bool inner,
                                    bool outer, bool knockout = false, bool onTop = false)
{
    auto f = std::make_unique<BevelFilter>();
    f->distance = distance;
    f->angle = angle;
    f->blurX = f->blurY = blurSize;
    f->quality = quality;
    f->color = 0xfff0e060u;
    f->shadowColor = 0xc0102040u;
    f->inner = inner && !outer;
    f->knockout = knockout;
    f->onTop = onTop;
    return f;
}

// A gradient glow or bevel of three stops.
std::unique_ptr<BitmapFilter> gradient(bool bevelForm, double distance, double blurSize, bool inner, bool knockout)
{
    auto f = std::make_unique<GradientFilter>(bevelForm);
    f->distance = distance;
    f->angle = 0.9;
    f->blurX = f->blurY = blurSize;
    f->quality = 2;
    f->strength = 384;
    f->inner = inner;
    f->knockout = knockout;
    f->gradient.stopCount = 3;
    const uint8_t ratios[3] = {0, 128, 255};
    const uint32_t colours[3] = {0x00ff0000u, 0xc000ff00u, 0xff0000ffu};
    for (int i = 0; i < 3; ++i) {
        f->gradient.stopRatios[i] = ratios[i];
        f->gradient.stopColours[i] = colours[i];
    }
    f->rebuildRamp();
    return f;
}

// A convolution of x by y weights.
std::unique_ptr<BitmapFilter> convolution(int32_t x, int32_t y, std::vector<float> weights, float divisor, float bias,
                                          bool clamp, bool preserveAlpha, uint32_t colour = 0)
{
    auto f = std::make_unique<ConvolutionFilter>();
    f->setMatrixSize(x, y);
    std::copy(weights.begin(), weights.end(), f->matrix.begin());
    f->divisor = divisor;
    f->bias = bias;
    f->clamp = clamp;
    f->preserveAlpha = preserveAlpha;
    f->color = colour;
    return f;
}

// A displacement map over a map of w x h (opaque, or with alpha in steps
// and kept premultiplied): red rising to the right, green downwards, blue
// in rings.
std::unique_ptr<BitmapFilter> displacement(int32_t w, int32_t h, bool alpha, int32_t pointX, int32_t pointY,
                                           int32_t componentX, int32_t componentY, float scaleX, float scaleY,
                                           int32_t mode, uint32_t colour = 0)
{
    auto pixels = std::make_shared<DisplacementMapPixels>();
    pixels->pixels.make(w, h, alpha ? FilterSurface::kFormatPremultiplied : FilterSurface::kFormatOpaque);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t r = uint32_t(x * 255 / std::max(w - 1, 1)), g = uint32_t(y * 255 / std::max(h - 1, 1));
            const uint32_t b = uint32_t(((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2)) * 3) & 255;
            const uint32_t argb = (alpha ? (((x >> 2) * 40 + 20) & 255) << 24 : 0xff000000u) | r << 16 | g << 8 | b;
            pixels->pixels.surface.at(x, y) = alpha ? premultiplyARGB(argb | 0xff000000u, argb >> 24) : argb;
        }
    auto f = std::make_unique<DisplacementMapFilter>();
    f->map = pixels;
    f->mapPointX = pointX;
    f->mapPointY = pointY;
    f->componentX = componentX;
    f->componentY = componentY;
    f->scaleX = scaleX;
    f->scaleY = scaleY;
    f->mode = mode;
    f->color = colour;
    return f;
}

std::unique_ptr<BitmapFilter> matrix(std::vector<float> m)
{
    auto f = std::make_unique<ColorMatrixFilter>();
    std::copy(m.begin(), m.end(), f->matrix);
    f->prepare();
    return f;
}

// Premultiplied pixels from a third-party file's bytes (four a pixel, the
// colour channels brought within their alpha), a run of transparent and
// opaque ones among them.
std::vector<uint32_t> corpusPixels(size_t count)
{
    std::vector<uint8_t> bytes;
    for (const auto& e : std::filesystem::directory_iterator(QEL_THIRDPARTY_CORPUS)) {
        if (e.path().extension() != ".swf")
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.size() >= count * 4 + 4096)
            break;
    }
    std::vector<uint32_t> out(count, 0);
    if (bytes.size() < count * 4 + 4096)
        return {};
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* b = bytes.data() + 4096 + i * 4;
        uint32_t a = b[0];
        if (i % 97 < 9)
            a = 0;
        else if (i % 89 < 11)
            a = 255;
        uint32_t w = a << 24;
        for (int c = 1; c < 4; ++c)
            w |= (uint32_t(b[c]) * a / 255) << (8 * (3 - c));
        out[i] = w;
    }
    return out;
}

// The meshes of a w x h picture drawn at the origin, pixel for pixel.
bool pictureMeshes(EdgeSet& s, RFillBitmap& picture, int32_t w, int32_t h, std::vector<GPUFillMesh>& meshes,
                   uint8_t fillType = 0x41 | 2, MATRIX deviceToBitmap = MATRIX{65536, 0, 0, 65536, 0, 0, 2})
{
    RColor* colour = s.colour(1);
    colour->setKind(RColor::kBitmap);
    RBitmapFill* f = colour->bitmapFill();
    f->bitmap = &picture;
    f->fillType = fillType;
    ColorTransform::setIdentity(f->colorTransform);
    f->deviceToBitmap = deviceToBitmap;
    colour->blendMode = 1;
    s.polygon({{0, 0}, {w, 0}, {w, h}, {0, h}}, colour, 1);
    EdgeTessellator t;
    return t.tessellate(s.head(), 1.0, meshes);
}

// Planes of a picture that changes with seed (a fifth of the alpha 0).
void fillVideoPlanes(std::vector<uint8_t>& y, std::vector<uint8_t>& a, std::vector<uint8_t>& cb,
                     std::vector<uint8_t>& cr, int seed)
{
    for (size_t i = 0; i < y.size(); ++i) {
        y[i] = uint8_t(i * 7 + seed);
        a[i] = uint8_t(i % 5 == 0 ? 0 : i * 3 + 40);
    }
    for (size_t i = 0; i < cb.size(); ++i) {
        cb[i] = uint8_t(i * 13 + seed * 3);
        cr[i] = uint8_t(i * 5 + 200 - seed);
    }
}

} // namespace

// Pictures filtered by the device equal the software filters' output within
// 1 per channel: blurs of each quality and shape, colour matrices on the
// fixed-point, exact and alpha paths with offsets, drop shadows, glows, bevels and
// the gradient kinds in their modes (inner, outer, knockout, the object
// hidden, on top), convolutions (clamped or with an outside colour, alpha
// kept or convolved, a divisor and a bias; more weights than the base
// program holds), displacement maps (each mode, channel and none, whole and
// part-pixel moves both ways, maps inside, over and beyond the object, a
// map with alpha, scaled), chains. The pixels are
// a third-party file's bytes inside a transparent margin as wide as the
// list's reach; lists the device does not run are refused.
TEST_F(GPUDeviceTest, FiltersEqualTheSoftwareFiltersOnThirdPartyPixels)
{
    const std::vector<float> grey = {0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0,
                                     0.3f, 0.59f, 0.11f, 0, 0, 0, 0, 0, 1, 0};
    const std::vector<float> tint = {1, 0, 0, 0, 40, 0, 0.5f, 0.2f, 0, 20, 0.1f, 0, 0.8f, 0, -30, 0, 0, 0, 0.9f, 12};
    const std::vector<float> alpha = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.45f, 0};
    struct Case {
        const char* what;
        std::function<void(FilterList&)> make;
        SurfaceFilterScale scale;
        int32_t overBlack = 1; // 0: the colours exact
    };
    const Case cases[] = {
        {"box blur", [](FilterList& l) { l.append(blur(4, 4, 1)); }, {1, 1}},
        {"wide blur, two passes", [](FilterList& l) { l.append(blur(9, 3, 2)); }, {1, 1}},
        {"tall blur, three passes, scaled", [](FilterList& l) { l.append(blur(2.5, 7, 3)); }, {1.5, 0.75}},
        {"large box", [](FilterList& l) { l.append(blur(18, 1, 1)); }, {1, 1}},
        {"grey matrix", [&](FilterList& l) { l.append(matrix(grey)); }, {1, 1}},
        {"matrix with offsets", [&](FilterList& l) { l.append(matrix(tint)); }, {1, 1}},
        {"alpha only", [&](FilterList& l) { l.append(matrix(alpha)); }, {1, 1}},
        // Sums whose products float holds exactly (ties among them) round
        // as the software's; others may differ by its precision.
        {"matrix beyond the fixed range, exact sums",
         [](FilterList& l) {
             l.append(matrix({20, 0, 0, 0, -2400.5f, 0, 2, 0.5f, 0, -200, 0.25f, 0, -12.5f, 0, 1600, 0, 0, 0, 1, 0}));
         },
         {1, 1}, 0},
        {"matrix beyond the fixed range",
         [](FilterList& l) {
             l.append(matrix({20, 0, 0, 0, -2400.5f, 0, 3.3f, 0.7f, 0, -200, 0.25f, 0, -12.5f, 0, 1600, 0, 0, 0, 1, 0}));
         },
         {1, 1}},
        {"alpha beyond the fixed range",
         [](FilterList& l) { l.append(matrix({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 0, 18, -1900})); },
         {1, 1}},
        {"blur then matrix", [&](FilterList& l) { l.append(blur(6, 6, 2)); l.append(matrix(tint)); }, {1, 1}},
        {"drop shadow", [](FilterList& l) { l.append(shadow(false, 4, 0.785398163, 4, 1, 256, 0xff000000u)); }, {1, 1}},
        {"drop shadow at a fraction, scaled",
         [](FilterList& l) { l.append(shadow(false, 3.3, 0.52, 5, 2, 300, 0xc0204080u)); }, {1.25, 0.8}},
        {"glow", [](FilterList& l) { l.append(shadow(true, 0, 0, 6, 2, 512, 0xffff0000u)); }, {1, 1}},
        {"inner glow", [](FilterList& l) { l.append(shadow(true, 0, 0, 5, 3, 384, 0xff00ff40u, true)); }, {1, 1}},
        {"inner shadow, knockout",
         [](FilterList& l) { l.append(shadow(false, 5, 2.0, 4, 1, 256, 0xff3050a0u, true, true)); }, {1, 1}},
        {"knockout shadow", [](FilterList& l) { l.append(shadow(false, 4, 1.0, 3, 2, 256, 0xff000000u, false, true)); },
         {1, 1}},
        {"hidden object", [](FilterList& l) { l.append(shadow(false, 6, -0.7, 4, 1, 200, 0x80000000u, false, false, true)); },
         {1, 1}},
        {"glow then blur", [](FilterList& l) { l.append(shadow(true, 0, 0, 4, 1, 256, 0xff00a0ffu)); l.append(blur(3, 3, 1)); },
         {1, 1}},
        {"inner bevel", [](FilterList& l) { l.append(bevel(4, 0.785398163, 4, 1, true, false)); }, {1, 1}},
        {"outer bevel at a fraction", [](FilterList& l) { l.append(bevel(3.4, 2.2, 5, 2, false, true)); }, {1, 1}},
        {"bevel, knockout", [](FilterList& l) { l.append(bevel(4, 1.2, 3, 3, false, false, true)); }, {1, 1}},
        {"bevel on top", [](FilterList& l) { l.append(bevel(5, -0.4, 4, 1, false, true, false, true)); }, {1.3, 1}},
        {"gradient glow", [](FilterList& l) { l.append(gradient(false, 0, 6, false, false)); }, {1, 1}},
        {"inner gradient glow, knockout", [](FilterList& l) { l.append(gradient(false, 2, 5, true, true)); }, {1, 1}},
        {"gradient bevel", [](FilterList& l) { l.append(gradient(true, 4, 4, true, false)); }, {1, 1}},
        {"edge convolution, clamped",
         [](FilterList& l) { l.append(convolution(3, 3, {0, 1, 0, 1, -4, 1, 0, 1, 0}, 1, 0, true, true)); }, {1, 1}},
        {"sharpen, outside colour, alpha convolved",
         [](FilterList& l) {
             l.append(convolution(3, 3, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 10, false, false, 0x80ff8000u));
         },
         {1, 1}},
        {"wide mean with a divisor",
         [](FilterList& l) { l.append(convolution(5, 2, {1, 1, 1, 1, 1, 2, 2, 2, 2, 2}, 15, -3, true, false)); }, {1, 1}},
        {"convolution of 7 x 7",
         [](FilterList& l) {
             std::vector<float> w;
             for (int i = 0; i < 49; ++i)
                 w.push_back(float((i * 7) % 5) - 1.5f);
             l.append(convolution(7, 7, w, 6, 0, true, true));
         },
         {1, 1}},
        {"convolution of 15 x 15, outside colour, divisor 0",
         [](FilterList& l) {
             std::vector<float> w;
             for (int i = 0; i < 225; ++i)
                 w.push_back(i % 15 == 7 || i / 15 == 7 ? 0.125f : 0.0625f);
             l.append(convolution(15, 15, w, 0, -20, false, false, 0xc02000ffu));
         },
         {1, 1}},
        {"displacement, wrap",
         [](FilterList& l) { l.append(displacement(46, 36, false, 0, 0, 1, 2, 18, -14, DisplacementMapFilter::kWrap)); },
         {1, 1}, 0},
        {"displacement, clamp, part pixels, map inside",
         [](FilterList& l) { l.append(displacement(30, 20, false, 8, 5, 4, 1, -9.3f, 6.7f, DisplacementMapFilter::kClamp)); },
         {1, 1}, 0},
        {"displacement, ignore, one axis",
         [](FilterList& l) { l.append(displacement(46, 36, false, -3, 2, 2, 0, 21.5f, 30, DisplacementMapFilter::kIgnore)); },
         {1, 1}, 0},
        {"displacement, colour, map with alpha",
         [](FilterList& l) {
             l.append(displacement(50, 34, true, -5, -4, 8, 2, 12.5f, 10, DisplacementMapFilter::kColor, 0x80ff2040u));
         },
         {1, 1}, 0},
        {"displacement, colour, scaled",
         [](FilterList& l) {
             l.append(displacement(24, 20, false, 3, 1, 1, 4, 14, -11, DisplacementMapFilter::kColor, 0xff00ff00u));
         },
         {1.5, 0.75}, 0},
        {"blur then displacement",
         [](FilterList& l) {
             l.append(blur(3, 3, 2));
             l.append(displacement(46, 36, false, 0, 0, 2, 4, -16, 8, DisplacementMapFilter::kWrap));
         },
         {1, 1}},
        {"empty convolution then blur",
         [](FilterList& l) {
             l.append(std::make_unique<ConvolutionFilter>());
             l.append(blur(3, 3, 2));
         },
         {1, 1}},
    };
    const int32_t cw = 40, ch = 28;
    const std::vector<uint32_t> content = corpusPixels(size_t(cw) * ch);
    ASSERT_FALSE(content.empty()) << "no third-party bytes";
    for (const Case& c : cases) {
        FilterList list;
        c.make(list);
        FilterSurfaceList filters(std::move(list));
        GPURenderDevice d(gl_, nullptr);
        ASSERT_TRUE(GPURenderDevice::runsFilters(filters, d.convolutionTapLimit())) << c.what;
        const SurfaceFilterOutset o = filters.outset(c.scale);
        const int32_t w = cw + o.left + o.right, h = ch + o.top + o.bottom;
        ASSERT_LE(w, kSize) << c.what;
        ASSERT_LE(h, kSize) << c.what;
        std::vector<uint32_t> source(size_t(w) * h, 0), want(size_t(w) * h, 0);
        for (int32_t y = 0; y < ch; ++y)
            std::copy_n(content.begin() + ptrdiff_t(y) * cw, cw, source.begin() + ptrdiff_t(y + o.top) * w + o.left);
        ASSERT_TRUE(filters.apply(SurfacePixels{source.data(), w, h, w * 4}, SurfacePixels{want.data(), w, h, w * 4},
                                  c.scale))
            << c.what;
        RenderFilteredPicture picture(SurfacePixels{source.data(), w, h, w * 4}, filters, c.scale);
        EdgeSet s;
        std::vector<GPUFillMesh> meshes;
        ASSERT_TRUE(pictureMeshes(s, picture, w, h, meshes)) << c.what;
        // Over black the colour channels show, over white the alpha too.
        for (const uint32_t bg : {0x000000u, 0xffffffu}) {
            EXPECT_LE(drawnAgainst(d, meshes, want, w, h, bg), bg ? 1 : c.overBlack)
                << c.what << (bg ? " over white" : " over black");
            EXPECT_GT(d.filterPasses(), 0) << c.what;
        }
    }
    // The same picture of the same object in the next frame is not
    // filtered again; a new version of it is, and one not drawn in a frame
    // is let go.
    {
        FilterList list;
        list.append(blur(5, 5, 2));
        FilterSurfaceList filters(std::move(list));
        std::vector<uint32_t> source(size_t(32) * 32, 0);
        std::copy_n(content.begin(), 16 * 32, source.begin() + 8 * 32);
        GPURenderDevice d(gl_, nullptr);
        int owner = 0;
        const uint64_t versions[] = {1, 1, 2, 2};
        int32_t passes[4] = {};
        for (int frame = 0; frame < 4; ++frame) {
            RenderFilteredPicture picture(SurfacePixels{source.data(), 32, 32, 32 * 4}, filters, {1, 1});
            picture.owner = &owner;
            picture.version = versions[frame];
            EdgeSet s;
            std::vector<GPUFillMesh> meshes;
            ASSERT_TRUE(pictureMeshes(s, picture, 32, 32, meshes));
            ASSERT_TRUE(d.beginFrame(kSize, kSize, 1, 0));
            for (const GPUFillMesh& m : meshes)
                ASSERT_TRUE(d.drawMesh(m));
            ASSERT_TRUE(d.endFrame(window_));
            d.forgetState();
            passes[frame] = d.filterPasses();
        }
        EXPECT_GT(passes[0], 0);
        EXPECT_EQ(passes[1], passes[0]);
        EXPECT_GT(passes[2], passes[1]);
        EXPECT_EQ(passes[3], passes[2]);
        EXPECT_EQ(gl_.GetError(), GLenum(GL_NO_ERROR));
    }
    // Filtered again frame after frame, pictures are drawn through the
    // working textures the run before left (still holding its pixels): two
    // contents taking turns, each list at its own size, all equal the
    // software's; once a list's sizes were seen a run makes no texture (its
    // masks, its ping-pong textures and the one it hands out are the last
    // run's, that one given back when its frame let it go). Unused for
    // their frames, the textures go.
    {
        struct Run {
            const char* what;
            std::function<void(FilterList&)> make;
        };
        const Run runs[] = {
            {"blur then matrix", [&](FilterList& l) { l.append(blur(6, 6, 2)); l.append(matrix(tint)); }},
            {"inner shadow, knockout",
             [](FilterList& l) { l.append(shadow(false, 5, 2.0, 4, 1, 256, 0xff3050a0u, true, true)); }},
            {"glow then blur",
             [](FilterList& l) { l.append(shadow(true, 0, 0, 4, 1, 256, 0xff00a0ffu)); l.append(blur(3, 3, 1)); }},
            {"gradient bevel", [](FilterList& l) { l.append(gradient(true, 4, 4, true, false)); }},
        };
        const std::vector<uint32_t> more = corpusPixels(size_t(cw) * ch * 2);
        ASSERT_EQ(more.size(), size_t(cw) * ch * 2);
        for (const Run& run : runs) {
            FilterList list;
            run.make(list);
            FilterSurfaceList filters(std::move(list));
            const SurfaceFilterOutset o = filters.outset({1, 1});
            const int32_t w = cw + o.left + o.right, h = ch + o.top + o.bottom;
            GPURenderDevice d(gl_, nullptr);
            for (int frame = 0; frame < 6; ++frame) {
                std::vector<uint32_t> source(size_t(w) * h, 0), want(size_t(w) * h, 0);
                const auto from = more.begin() + ptrdiff_t(frame % 2) * cw * ch;
                for (int32_t y = 0; y < ch; ++y)
                    std::copy_n(from + ptrdiff_t(y) * cw, cw, source.begin() + ptrdiff_t(y + o.top) * w + o.left);
                ASSERT_TRUE(filters.apply(SurfacePixels{source.data(), w, h, w * 4},
                                          SurfacePixels{want.data(), w, h, w * 4}, {1, 1}));
                RenderFilteredPicture picture(SurfacePixels{source.data(), w, h, w * 4}, filters, {1, 1});
                EdgeSet s;
                std::vector<GPUFillMesh> meshes;
                ASSERT_TRUE(pictureMeshes(s, picture, w, h, meshes));
                const int32_t made = d.workTexturesMade();
                EXPECT_LE(drawnAgainst(d, meshes, want, w, h, 0xffffff), 1) << run.what << ", frame " << frame;
                if (frame > 0)
                    EXPECT_EQ(d.workTexturesMade() - made, 0) << run.what << ", frame " << frame;
                EXPECT_LE(d.workTexturesKept(), GPURenderDevice::kWorkTextures) << run.what;
                EXPECT_GT(d.workTexturesKept(), size_t(0)) << run.what;
            }
            for (int frame = 0; frame <= 31; ++frame) {
                ASSERT_TRUE(d.beginFrame(kSize, kSize, 1, 0));
                ASSERT_TRUE(d.endFrame(window_));
                d.forgetState();
            }
            EXPECT_EQ(d.workTexturesKept(), size_t(0)) << run.what;
            EXPECT_EQ(gl_.GetError(), GLenum(GL_NO_ERROR)) << run.what;
        }
    }
    // A list the device cannot run is left to the software: here more
    // weights than the base program holds, on a GL with room for no more.
    FilterList other;
    other.append(blur(4, 4, 1));
    other.append(convolution(7, 7, std::vector<float>(49, 1.0f), 49, 0, true, true));
    EXPECT_FALSE(GPURenderDevice::runsFilters(FilterSurfaceList(std::move(other))));
}

// Video pictures converted from their planes by the device equal the
// decoder's own conversion exactly: planes of third-party bytes (every
// value, chroma beyond its clamp among them) at odd sizes, each colour
// matrix and range, with and without an alpha plane (alpha 0 and 255 among
// its values), the planes' rows wider than the picture.
// Two box passes along one axis drawn as one pass give the pixels of the
// two passes drawn one after the other, in fewer passes: blurs and the
// shadow family's masks at qualities 2 to 5, wide, tall, scaled and
// chained, over third-party pixels, over black and over white.
TEST_F(GPUDeviceTest, MergedBoxPassesDrawThePassesOneByOne)
{
    struct Case {
        const char* what;
        std::function<void(FilterList&)> make;
        SurfaceFilterScale scale;
    };
    const Case cases[] = {
        {"blur, two passes", [](FilterList& l) { l.append(blur(6, 6, 2)); }, {1, 1}},
        {"wide blur, three passes, scaled", [](FilterList& l) { l.append(blur(7, 3, 3)); }, {1.5, 0.75}},
        {"tall blur, four passes", [](FilterList& l) { l.append(blur(2, 9, 4)); }, {1, 1}},
        {"blur of five passes", [](FilterList& l) { l.append(blur(6, 5, 5)); }, {1, 1}},
        {"drop shadow, two passes", [](FilterList& l) { l.append(shadow(false, 5, 0.785398163, 6, 2, 256, 0xcc000000u)); },
         {1, 1}},
        {"glow, three passes", [](FilterList& l) { l.append(shadow(true, 0, 0, 8, 3, 512, 0xffff0000u)); }, {1, 1}},
        {"inner glow, knockout, two passes, scaled",
         [](FilterList& l) { l.append(shadow(true, 0, 0, 5, 2, 384, 0xff00ff40u, true, true)); }, {1.25, 0.8}},
        {"outer bevel, four passes", [](FilterList& l) { l.append(bevel(4, 0.785398163, 4, 4, false, true)); }, {1, 1}},
        {"gradient glow, two passes", [](FilterList& l) { l.append(gradient(false, 3, 6, false, false)); }, {1, 1}},
        {"glow then blur",
         [](FilterList& l) {
             l.append(shadow(true, 0, 0, 6, 2, 256, 0xff00a0ffu));
             l.append(blur(4, 4, 2));
         },
         {1, 1}},
    };
    const int32_t cw = 24, ch = 18;
    const std::vector<uint32_t> content = corpusPixels(size_t(cw) * ch);
    ASSERT_FALSE(content.empty()) << "no third-party bytes";
    const bool merged = GPUFilter::mergedBoxPasses();
    for (const Case& c : cases) {
        FilterList list;
        c.make(list);
        FilterSurfaceList filters(std::move(list));
        const SurfaceFilterOutset o = filters.outset(c.scale);
        const int32_t w = cw + o.left + o.right, h = ch + o.top + o.bottom;
        ASSERT_LE(w, kSize) << c.what;
        ASSERT_LE(h, kSize) << c.what;
        std::vector<uint32_t> source(size_t(w) * h, 0);
        for (int32_t y = 0; y < ch; ++y)
            std::copy_n(content.begin() + ptrdiff_t(y) * cw, cw, source.begin() + ptrdiff_t(y + o.top) * w + o.left);
        RenderFilteredPicture picture(SurfacePixels{source.data(), w, h, w * 4}, filters, c.scale);
        EdgeSet s;
        std::vector<GPUFillMesh> meshes;
        ASSERT_TRUE(pictureMeshes(s, picture, w, h, meshes)) << c.what;
        // The window's pixels of one frame over bg, and the passes run.
        auto draw = [&](bool merge, uint32_t bg, int32_t& passes) {
            GPUFilter::mergedBoxPasses() = merge;
            GPURenderDevice d(gl_, nullptr);
            std::vector<uint8_t> rgba = drawnFrame(d, meshes, bg);
            passes = d.filterPasses();
            return rgba;
        };
        for (const uint32_t bg : {0x000000u, 0xffffffu}) {
            int32_t onePasses = 0, mergedPasses = 0;
            const std::vector<uint8_t> oneByOne = draw(false, bg, onePasses);
            const std::vector<uint8_t> together = draw(true, bg, mergedPasses);
            size_t differ = 0;
            for (size_t i = 0; i < oneByOne.size(); ++i)
                differ += oneByOne[i] != together[i];
            EXPECT_EQ(differ, 0u) << c.what << (bg ? " over white" : " over black");
            EXPECT_GT(onePasses, 0) << c.what;
            EXPECT_LT(mergedPasses, onePasses) << c.what;
        }
    }
    GPUFilter::mergedBoxPasses() = merged;
    EXPECT_EQ(gl_.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GPUDeviceTest, VideoPlanesConvertAsTheDecoderDoes)
{
    struct Case {
        const char* what;
        int32_t w, h, matrix;
        bool full, alpha;
    };
    const Case cases[] = {
        {"BT.601, studio range", 37, 23, 0, false, false},
        {"BT.709, full range", 40, 18, 1, true, false},
        {"SMPTE 240M with alpha", 33, 31, 2, false, true},
        {"FCC, full range, with alpha", 16, 9, 3, true, true},
    };
    const std::vector<uint32_t> bytes = corpusPixels(size_t(64) * 64);
    ASSERT_FALSE(bytes.empty()) << "no third-party bytes";
    for (const Case& c : cases) {
        const int32_t yStride = c.w + 5, cStride = (c.w + 1) / 2 + 3;
        std::vector<uint8_t> y(size_t(yStride) * c.h), cb(size_t(cStride) * ((c.h + 1) / 2)), cr(cb.size()), a(y.size());
        for (size_t i = 0; i < y.size(); ++i) {
            y[i] = uint8_t(bytes[i] >> 8);
            a[i] = uint8_t(bytes[i] >> 24);
        }
        for (size_t i = 0; i < cb.size(); ++i) {
            cb[i] = uint8_t(bytes[i + 1000]);
            cr[i] = uint8_t(bytes[i + 2000] >> 16);
        }
        const YuvToRgbTable table(c.matrix, c.full);
        const YuvPlanes planes{y.data(), cb.data(), cr.data(), c.alpha ? a.data() : nullptr, yStride, cStride, yStride};
        std::vector<uint32_t> want(size_t(c.w) * c.h);
        convertYuvPicture(table, planes, c.w, c.h, want.data(), c.w);
        const RenderVideoPlanes view{planes.y, planes.cb, planes.cr, planes.a, yStride, cStride, yStride, table.terms()};
        RenderVideoPicture picture(SurfacePixels{want.data(), c.w, c.h, c.w * 4}, view);
        EdgeSet s;
        std::vector<GPUFillMesh> meshes;
        ASSERT_TRUE(pictureMeshes(s, picture, c.w, c.h, meshes)) << c.what;
        GPURenderDevice d(gl_, nullptr);
        for (const uint32_t bg : {0x000000u, 0xffffffu})
            EXPECT_EQ(drawnAgainst(d, meshes, want, c.w, c.h, bg), 0) << c.what << (bg ? " over white" : " over black");
        EXPECT_EQ(d.videoPlaneDraws(), 2) << c.what;
        EXPECT_EQ(d.texturesUploaded(), 0) << c.what << ": the ARGB pixels were uploaded";
    }
}

// A video source whose current picture has no frame to show (its luma plane
// went with a refused frame) is drawn from the pixels it kept, as a bitmap;
// one with its planes is drawn from them. Both show the same pixels.
TEST_F(GPUDeviceTest, VideoPicturesWithoutAFrameAreDrawnFromTheirPixels)
{
    constexpr int32_t w = 19, h = 11, yStride = w + 1, cStride = (w + 1) / 2;
    std::vector<uint8_t> y(size_t(yStride) * h), a(y.size()), cb(size_t(cStride) * ((h + 1) / 2)), cr(cb.size());
    fillVideoPlanes(y, a, cb, cr, 3);
    const YuvToRgbTable table(0, false);
    const YuvPlanes planes{y.data(), cb.data(), cr.data(), nullptr, yStride, cStride, 0};
    std::vector<uint32_t> want(size_t(w) * h);
    convertYuvPicture(table, planes, w, h, want.data(), w);
    for (const bool luma : {true, false}) {
        const RenderVideoPlanes view{luma ? planes.y : nullptr, planes.cb, planes.cr, nullptr, yStride, cStride, 0,
                                     table.terms()};
        RenderVideoPicture picture(SurfacePixels{want.data(), w, h, w * 4}, view);
        EdgeSet s;
        std::vector<GPUFillMesh> meshes;
        ASSERT_TRUE(pictureMeshes(s, picture, w, h, meshes));
        GPURenderDevice d(gl_, nullptr);
        EXPECT_EQ(drawnAgainst(d, meshes, want, w, h, 0), 0) << (luma ? "from the planes" : "from the pixels");
        EXPECT_EQ(d.videoPlaneDraws(), luma ? 1 : 0);
        EXPECT_EQ(d.texturesUploaded() > 0, !luma);
    }
}

// A picture source's planes are uploaded once a frame it presents: drawn
// again, the same picture uploads nothing; a new picture replaces each
// plane with one upload, takes no draw more than the same picture drawn
// again, and shows the new pixels; after the
// device gave back its textures the staged picture is drawn the same.
TEST_F(GPUDeviceTest, VideoSourcePicturesUploadOncePerFrame)
{
    struct Case {
        const char* what;
        int32_t w, h;
        bool alpha;
    };
    for (const Case& c : {Case{"37 x 23", 37, 23, false}, Case{"33 x 31 with alpha", 33, 31, true}}) {
        const int32_t yStride = c.w + 3, cStride = (c.w + 1) / 2 + 1;
        std::vector<uint8_t> y(size_t(yStride) * c.h), cb(size_t(cStride) * ((c.h + 1) / 2)), cr(cb.size()),
            a(y.size());
        auto fill = [&](int seed) { fillVideoPlanes(y, a, cb, cr, seed); };
        const YuvToRgbTable table(0, false);
        const YuvPlanes planes{y.data(), cb.data(), cr.data(), c.alpha ? a.data() : nullptr, yStride, cStride, yStride};
        std::vector<uint32_t> want(size_t(c.w) * c.h);
        GPURenderDevice d(gl_, nullptr);
        auto draw = [&](uint64_t version, const char* when) {
            convertYuvPicture(table, planes, c.w, c.h, want.data(), c.w);
            RenderVideoPlanes view{planes.y, planes.cb, planes.cr, planes.a, yStride, cStride,
                                   yStride, table.terms(), 77, version};
            // Handed over without pixels: the device never asks for them.
            view.makePixels = [](const void* source) {
                ++g_pixelsMade;
                return static_cast<const std::vector<uint32_t>*>(source)->data();
            };
            view.pixelSource = &want;
            RenderVideoPicture picture(SurfacePixels{nullptr, c.w, c.h, c.w * 4}, view);
            EdgeSet s;
            std::vector<GPUFillMesh> meshes;
            ASSERT_TRUE(pictureMeshes(s, picture, c.w, c.h, meshes)) << c.what;
            EXPECT_EQ(drawnAgainst(d, meshes, want, c.w, c.h, 0), 0) << c.what << ": " << when;
        };
        fill(1);
        draw(1, "first picture");
        EXPECT_EQ(d.videoPlaneDraws(), 1) << c.what;
        g_texImages = g_texSubImages = 0;
        g_drawBlending.clear();
        draw(1, "the same picture again");
        EXPECT_EQ(g_texImages + g_texSubImages, 0) << c.what << ": the same picture was uploaded again";
        const size_t drawsOfAFrame = g_drawBlending.size();
        EXPECT_GT(drawsOfAFrame, 0u) << c.what;
        fill(2);
        g_drawBlending.clear();
        draw(2, "a new picture");
        EXPECT_EQ(g_texSubImages, 2) << c.what << ": one upload a plane";
        EXPECT_EQ(g_texImages, 0) << c.what;
        // Drawn from the planes where it is drawn: a new picture takes no
        // pass of its own.
        EXPECT_EQ(g_drawBlending.size(), drawsOfAFrame) << c.what << ": a new picture took a conversion pass";
        EXPECT_EQ(d.videoPlaneDraws(), 3) << c.what;
        d.releaseGL();
        draw(2, "after the textures went");
        EXPECT_EQ(d.texturesUploaded(), 0) << c.what << ": the ARGB pixels were uploaded";
        EXPECT_EQ(g_pixelsMade, 0) << c.what << ": the ARGB pixels were made";
    }
}

// A smoothed picture is drawn from its frame converted once into an RGBA
// texture: that draw equals the smoothed draw straight from the planes
// within 1 a channel (colour and alpha), on odd sizes, with and without
// alpha, enlarged, reduced and rotated. A frame is converted once however
// often it is drawn, a new frame (or the same after the device gave back its
// textures) is converted again and shows the new pixels; a picture without
// a source is converted at each draw.
TEST_F(GPUDeviceTest, SmoothedVideoThroughItsConvertedFrameEqualsThePlanes)
{
    struct Case {
        const char* what;
        int32_t w, h;
        bool alpha;
        double scale, degrees;
        bool keyed;
    };
    const Case cases[] = {
        {"37 x 23 enlarged 1.7", 37, 23, false, 1.7, 0, true},
        {"33 x 31 with alpha, 1.3 rotated 30", 33, 31, true, 1.3, 30, true},
        {"45 x 39 with alpha reduced 0.6", 45, 39, true, 0.6, 0, true},
        {"21 x 15 enlarged 2.9 rotated -50, no source", 21, 15, false, 2.9, -50, false},
        {"1 x 1 with alpha enlarged 5", 1, 1, true, 5, 0, true},
    };
    for (const Case& c : cases) {
        const int32_t yStride = c.w + 3, cStride = (c.w + 1) / 2 + 1;
        std::vector<uint8_t> y(size_t(yStride) * c.h), cb(size_t(cStride) * ((c.h + 1) / 2)), cr(cb.size()),
            a(y.size());
        auto fill = [&](int seed) { fillVideoPlanes(y, a, cb, cr, seed); };
        const YuvToRgbTable table(1, false);
        const YuvPlanes planes{y.data(), cb.data(), cr.data(), c.alpha ? a.data() : nullptr, yStride, cStride, yStride};
        std::vector<uint32_t> pixels(size_t(c.w) * c.h);
        const double r = c.degrees * 3.14159265358979 / 180;
        const MATRIX toBitmap{int32_t(std::lround(65536 * std::cos(r) / c.scale)),
                              int32_t(std::lround(65536 * -std::sin(r) / c.scale)),
                              int32_t(std::lround(65536 * std::sin(r) / c.scale)),
                              int32_t(std::lround(65536 * std::cos(r) / c.scale)), 0, 0, 2};
        auto frameOf = [&](GPURenderDevice& d, uint64_t version, uint32_t bg) {
            convertYuvPicture(table, planes, c.w, c.h, pixels.data(), c.w);
            const RenderVideoPlanes view{planes.y, planes.cb, planes.cr, planes.a, yStride, cStride, yStride,
                                         table.terms(), c.keyed ? 91u : 0u, c.keyed ? version : 0};
            RenderVideoPicture picture(SurfacePixels{pixels.data(), c.w, c.h, c.w * 4}, view);
            EdgeSet s;
            std::vector<GPUFillMesh> meshes;
            EXPECT_TRUE(pictureMeshes(s, picture, kSize, kSize, meshes, 0x41, toBitmap)) << c.what;
            return drawnFrame(d, meshes, bg);
        };
        GPURenderDevice planesDevice(gl_, nullptr), converted(gl_, nullptr);
        planesDevice.setConvertSmoothedVideo(false);
        auto compare = [&](uint64_t version, const char* when) {
            for (const uint32_t bg : {0x000000u, 0xffffffu}) {
                const std::vector<uint8_t> want = frameOf(planesDevice, version, bg);
                const std::vector<uint8_t> got = frameOf(converted, version, bg);
                int worst = 0;
                for (size_t i = 0; i < want.size(); ++i)
                    worst = std::max(worst, std::abs(int(want[i]) - int(got[i])));
                // Over black the window shows the blended colour, within 1;
                // over white colour and alpha each within 1 add up to 2.
                EXPECT_LE(worst, bg ? 2 : 1) << c.what << ": " << when << (bg ? " over white" : " over black");
            }
        };
        fill(1);
        compare(1, "first frame");
        EXPECT_EQ(converted.videoConversions(), c.keyed ? 1 : 2) << c.what;
        EXPECT_EQ(converted.videoPlaneDraws(), 0) << c.what << ": drawn from the planes";
        EXPECT_EQ(planesDevice.videoConversions(), 0) << c.what;
        fill(2);
        compare(2, "a new frame");
        EXPECT_EQ(converted.videoConversions(), c.keyed ? 2 : 4) << c.what;
        converted.releaseGL();
        compare(2, "after the textures went");
        EXPECT_EQ(converted.videoConversions(), c.keyed ? 3 : 6) << c.what;
        EXPECT_EQ(converted.texturesUploaded(), 0) << c.what << ": the ARGB pixels were uploaded";
    }
    EXPECT_EQ(gl_.GetError(), GLenum(GL_NO_ERROR));
}

// The stage's colour samples a pixel by antialiasing factor (quality low 1,
// high 2, best 4) and the most the context gives: level 1 (factor 2) takes 2
// to 4 samples, the most; level 2 (above 2) 4 to 16, the most; a level the
// context cannot give goes down one; level 0 is one sample.
TEST(GPUDeviceSamples, FactorGivesTheLevelsSampleCount)
{
    struct Case {
        int32_t factor, maxSamples, samples;
    } cases[] = {
        {1, 4, 0}, {0, 16, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 2}, {2, 3, 3}, {2, 4, 4}, {2, 8, 4},
        {4, 4, 4}, {4, 8, 8}, {4, 16, 16}, {4, 32, 16}, {4, 2, 2}, {3, 8, 8}, {4, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GPURenderDevice::samplesForFactor(c.factor, c.maxSamples), c.samples)
            << "factor " << c.factor << ", at most " << c.maxSamples;
}

// The render device's pool of offscreen targets on the host's EGL device:
// a target given back is lent again to a request of its kind and size
// without a GL object made, the best fitting free one is built again at the
// size asked, a target of the other kind never stands in,
// idle ones go after their frames, and what is drawn through a target
// lands in the texture attached to it.

namespace {

TEST(GPURenderTargetPoolFit, ScoresFollowTheBestFitRule)
{
    // 3 max(ew, w) max(eh, h) - w h - 2 ew eh, worked by hand.
    struct Case {
        int32_t ew, eh, w, h;
        int64_t score;
    } cases[] = {
        {32, 32, 32, 32, 0},       // the same size
        {40, 32, 32, 32, 256},     // a little wider
        {16, 16, 32, 32, 1536},    // smaller: built again
        {64, 64, 32, 32, 3072},    // four times the pixels
        {64, 16, 32, 32, 3072},    // wider and lower
        {1, 1, 2048, 1536, 6291454},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GPURenderTargetPool::fitScore(c.ew, c.eh, c.w, c.h), c.score) << c.ew << "x" << c.eh << " for "
                                                                              << c.w << "x" << c.h;
}

// The device tests' EGL device and GL table.
class GPURenderTargetTest : public GPUDeviceTest {
protected:
    // GL calls that make objects (textures, framebuffers, renderbuffers)
    // while f runs.
    template <typename F>
    int64_t objectsMade(F f)
    {
        made_ = 0;
        real_ = gl_;
        gl_.GenTextures = &genTextures;
        gl_.GenFramebuffers = &genFramebuffers;
        gl_.GenRenderbuffers = &genRenderbuffers;
        f();
        gl_.GenTextures = real_.GenTextures;
        gl_.GenFramebuffers = real_.GenFramebuffers;
        gl_.GenRenderbuffers = real_.GenRenderbuffers;
        return made_;
    }
    static void GL_APIENTRY genTextures(GLsizei n, GLuint* names)
    {
        made_ += n;
        real_.GenTextures(n, names);
    }
    static void GL_APIENTRY genFramebuffers(GLsizei n, GLuint* names)
    {
        made_ += n;
        real_.GenFramebuffers(n, names);
    }
    static void GL_APIENTRY genRenderbuffers(GLsizei n, GLuint* names)
    {
        made_ += n;
        real_.GenRenderbuffers(n, names);
    }

    static inline GLApi real_;
    static inline int64_t made_ = 0;
};

TEST_F(GPURenderTargetTest, TargetsGivenBackAreLentAgainWithoutNewObjects)
{
    GPURenderTargetPool pool(gl_);
    GPURenderTarget* layer = nullptr;
    GPURenderTarget* surface = nullptr;
    EXPECT_GT(objectsMade([&] {
                  layer = pool.take(64, 48, 0, false);
                  surface = pool.take(64, 48, 0, true);
              }),
              0);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(surface, nullptr);
    EXPECT_NE(layer, surface);
    // A layer has a texture of its own; a surface's target has depth and
    // stencil and draws into the texture attached to it.
    EXPECT_NE(layer->texture(), 0u);
    EXPECT_FALSE(layer->hasDepth());
    EXPECT_TRUE(surface->hasDepth());
    EXPECT_NE(surface->depthStencil().stencil, 0u);
    EXPECT_EQ(surface->texture(), 0u);
    EXPECT_EQ(pool.made(), 2);
    const int64_t bytes = pool.bytes();
    EXPECT_GE(bytes, int64_t(64) * 48 * (4 + 1));
    pool.give(layer);
    pool.give(surface);
    EXPECT_EQ(pool.freeCount(false), 1);
    EXPECT_EQ(pool.freeCount(true), 1);

    // The same requests again: the same targets, nothing made.
    GPURenderTarget* layer2 = nullptr;
    GPURenderTarget* surface2 = nullptr;
    EXPECT_EQ(objectsMade([&] {
                  surface2 = pool.take(64, 48, 0, true);
                  layer2 = pool.take(64, 48, 0, false);
              }),
              0);
    EXPECT_EQ(layer2, layer);
    EXPECT_EQ(surface2, surface);
    EXPECT_EQ(pool.made(), 2);
    EXPECT_EQ(pool.reused(), 2);
    EXPECT_EQ(pool.bytes(), bytes);
    // A free target of the other kind never stands in: a new one.
    pool.give(surface2);
    GPURenderTarget* other = pool.take(64, 48, 0, false);
    EXPECT_NE(other, surface2);
    EXPECT_FALSE(other->hasDepth());
    EXPECT_EQ(pool.made(), 3);
    EXPECT_EQ(pool.freeCount(true), 1);
    pool.give(layer2);
    pool.give(other);
}

TEST_F(GPURenderTargetTest, TheBestFittingFreeTargetIsBuiltAgainAtTheSizeAsked)
{
    GPURenderTargetPool pool(gl_);
    GPURenderTarget* t[3] = {pool.take(64, 64, 0, false), pool.take(32, 32, 0, false), pool.take(40, 32, 0, false)};
    for (GPURenderTarget* x : t)
        ASSERT_NE(x, nullptr);
    for (GPURenderTarget* x : t)
        pool.give(x);
    // The one of the size first, then the closest (40 x 32 scores 256,
    // 64 x 64 3072), built again at 32 x 32.
    GPURenderTarget* a = pool.take(32, 32, 0, false);
    EXPECT_EQ(a, t[1]);
    EXPECT_EQ(pool.made(), 3);
    GPURenderTarget* b = pool.take(32, 32, 0, false);
    EXPECT_EQ(b, t[2]);
    EXPECT_EQ(b->width(), 32);
    EXPECT_EQ(b->height(), 32);
    EXPECT_EQ(pool.made(), 4);
    pool.give(a);
    pool.give(b);
}

TEST_F(GPURenderTargetTest, IdleTargetsGoAfterTheirFrames)
{
    GPURenderTargetPool pool(gl_);
    GPURenderTarget* kept = pool.take(16, 16, 0, false);
    GPURenderTarget* idle = pool.take(32, 16, 0, true);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(idle, nullptr);
    pool.give(idle);
    for (uint64_t f = 0; f < GPURenderTargetPool::kIdleFrames; ++f) {
        pool.endFrame();
        ASSERT_EQ(pool.freeCount(true), 1) << f;
    }
    pool.endFrame();
    EXPECT_EQ(pool.freeCount(true), 0);
    // A target held is never dropped; one that could not be drawn into
    // goes at the next frame's end.
    pool.discard(kept);
    EXPECT_EQ(pool.freeCount(false), 1);
    pool.endFrame();
    EXPECT_EQ(pool.freeCount(false), 0);
    EXPECT_EQ(pool.bytes(), 0);
}

TEST_F(GPURenderTargetTest, DrawingGoesIntoTheAttachedTexture)
{
    GPURenderTargetPool pool(gl_);
    // Two surfaces' textures drawn in turn through one target.
    GLuint textures[2] = {makeNearestTexture(gl_), makeNearestTexture(gl_)};
    for (GLuint t : textures) {
        gl_.BindTexture(GL_TEXTURE_2D, t);
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    const float colours[2][3] = {{1, 0, 0}, {0, 0, 1}};
    GPURenderTarget* first = nullptr;
    for (int i = 0; i < 2; ++i) {
        GPURenderTarget* target = pool.take(8, 8, 0, true);
        ASSERT_NE(target, nullptr);
        if (i == 0)
            first = target;
        EXPECT_EQ(target, first);
        ASSERT_TRUE(target->attach(textures[i]));
        EXPECT_EQ(target->texture(), textures[i]);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, target->framebuffer());
        gl_.Viewport(0, 0, 8, 8);
        gl_.ClearColor(colours[i][0], colours[i][1], colours[i][2], 1);
        gl_.ClearStencil(0);
        gl_.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        pool.give(target);
        EXPECT_EQ(target->texture(), 0u);
    }
    // Each texture holds what was drawn while it was attached.
    GLuint read = 0;
    gl_.GenFramebuffers(1, &read);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, read);
    for (int i = 0; i < 2; ++i) {
        gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[i], 0);
        ASSERT_EQ(gl_.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        uint8_t px[4] = {};
        gl_.ReadPixels(3, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        EXPECT_EQ(px[0], i == 0 ? 255 : 0) << i;
        EXPECT_EQ(px[2], i == 0 ? 0 : 255) << i;
        EXPECT_EQ(px[3], 255) << i;
    }
    gl_.DeleteFramebuffers(1, &read);
    gl_.DeleteTextures(2, textures);
}


// A render-target factory over the GL that writes down each build (size,
// depth) and release, and refuses the builds refuse picks, as the display's
// does for what it cannot take. Framebuffers and renderbuffers made while
// it does not build are counted: the device makes none of its own.
struct RecordingTargets final : GLRenderTargetFactory {
    struct Build {
        int32_t w, h;
        bool depth;
    };
    explicit RecordingTargets(const GLApi& gl) : plain(gl) {}
    bool buildRenderTarget(GLPooledRenderTarget& t, int32_t w, int32_t h, int32_t samples, bool depth,
                           uint32_t into) override
    {
        builds.push_back({w, h, depth});
        if (refuse && refuse(builds.back())) {
            plain.releaseRenderTarget(t);
            return false;
        }
        inside = true;
        const bool ok = plain.buildRenderTarget(t, w, h, samples, depth, into);
        inside = false;
        return ok;
    }
    void releaseRenderTarget(GLPooledRenderTarget& t) override
    {
        releases += t.framebuffer() != 0;
        plain.releaseRenderTarget(t);
    }
    GLPlainRenderTargets plain;
    std::vector<Build> builds;
    int releases = 0;
    bool inside = false;
    std::function<bool(const Build&)> refuse;

    static inline RecordingTargets* current = nullptr;
    static inline GLApi real;
    static inline int64_t outside = 0;
    static void GL_APIENTRY genFramebuffers(GLsizei n, GLuint* names)
    {
        outside += current->inside ? 0 : n;
        real.GenFramebuffers(n, names);
    }
    static void GL_APIENTRY genRenderbuffers(GLsizei n, GLuint* names)
    {
        outside += current->inside ? 0 : n;
        real.GenRenderbuffers(n, names);
    }
};

// The stage target, a blend layer, the copy a multiply reads and a cached
// surface's framebuffer all come from the factory, once: later frames take
// them from the pool, and the release gives every one back to it. A build
// the factory refuses fails the step that asked for it, and nothing else
// makes the target instead.
TEST_F(GPURenderTargetTest, EveryTargetComesThroughTheFactory)
{
    EdgeSet rs, bs;
    const auto red = square(rs, 1, 0xffff0000, 8, 8, 40, 40);
    const auto blue = square(bs, 1, 0xff0000ff, 0, 0, 16, 16);
    RecordingTargets::real = gl_;
    gl_.GenFramebuffers = &RecordingTargets::genFramebuffers;
    gl_.GenRenderbuffers = &RecordingTargets::genRenderbuffers;
    const int32_t stage = 2 * kSize, surface = 2 * 24;
    struct Case {
        const char* name;
        std::function<bool(const RecordingTargets::Build&)> refuse;
        bool frame, layer, surface;
    } cases[] = {
        {"none refused", nullptr, true, true, true},
        {"the stage", [&](const auto& b) { return b.depth && b.w == stage; }, false, false, false},
        {"a layer", [](const auto& b) { return !b.depth; }, true, false, true},
        {"a cached surface", [&](const auto& b) { return b.depth && b.w == surface; }, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTargets targets(gl_);
        RecordingTargets::current = &targets;
        RecordingTargets::outside = 0;
        targets.refuse = c.refuse;
        {
            GPURenderDevice d(gl_, nullptr, &targets);
            const int surfaceOwner = 0;
            for (int frame = 0; frame < 3; ++frame) {
                ASSERT_EQ(d.beginFrame(kSize, kSize, 2, 0x808080), c.frame);
                if (!c.frame)
                    break;
                EXPECT_EQ(d.pushLayer(), c.layer);
                if (c.layer) {
                    for (const GPUFillMesh& m : red)
                        EXPECT_TRUE(d.drawMesh(m));
                    EXPECT_TRUE(d.popLayer(3, nullptr)); // multiply: reads what lies below
                }
                EXPECT_EQ(d.beginSurface(&surfaceOwner, uint64_t(frame), 8, 8, 24, 24), c.surface);
                if (c.surface) {
                    for (const GPUFillMesh& m : blue)
                        EXPECT_TRUE(d.drawMesh(m));
                    EXPECT_TRUE(d.endSurface());
                }
                EXPECT_TRUE(d.endFrame(window_));
                if (frame == 0 && c.layer)
                    EXPECT_GT(d.readBacks(), 0);
            }
            const size_t built = targets.builds.size();
            size_t stages = 0, layers = 0, surfaces = 0;
            for (const auto& b : targets.builds) {
                stages += b.depth && b.w == stage && b.h == stage;
                layers += !b.depth && b.w == stage && b.h == stage;
                surfaces += b.depth && b.w == surface && b.h == surface;
            }
            EXPECT_EQ(stages + layers + surfaces, built) << "only targets of these sizes";
            EXPECT_EQ(stages, 1u);
            // A layer and the multiply's copy; without layers every frame
            // asks (and is refused) again. The same for the surface.
            if (c.layer)
                EXPECT_EQ(layers, 2u);
            else if (c.frame)
                EXPECT_EQ(layers, 3u);
            if (c.frame)
                EXPECT_EQ(surfaces, c.surface ? 1u : 3u);
            EXPECT_EQ(RecordingTargets::outside, 0) << "framebuffers or renderbuffers made besides the factory's";
            const int64_t made = std::count_if(targets.builds.begin(), targets.builds.end(),
                                               [&](const auto& b) { return !(c.refuse && c.refuse(b)); });
            d.releaseGL();
            EXPECT_EQ(targets.releases, made) << "every target built is given back to the factory";
            EXPECT_EQ(d.targetPool().bytes(), 0);
        }
        while (gl_.GetError() != GL_NO_ERROR) {
        }
    }
    gl_.GenFramebuffers = RecordingTargets::real.GenFramebuffers;
    gl_.GenRenderbuffers = RecordingTargets::real.GenRenderbuffers;
}

} // namespace
