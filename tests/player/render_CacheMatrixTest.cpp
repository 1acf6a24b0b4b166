// A cached object with a cacheAsBitmapMatrix keeps one picture, rendered in
// that matrix's space, and shows it under its own transform frame after
// frame: the picture is compared with the same object drawn at the cache
// matrix and resampled by the composite transform in doubles, and a counter
// shows it is rendered again only when it goes stale.
#include <gtest/gtest.h>

#include <cmath>

#include "player/movie/Placement.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/RenderSurfaces.h"
#include "player/movie/RenderUpdate.h"
#include "tests/player/render_Scenes.h"

using namespace coreplayer;
using namespace rendertest;
using qeltest::Matrix;

namespace {

constexpr int kW = 160, kH = 120;
constexpr double kPi = 3.14159265358979323846;

MATRIX floatMatrix(double a, double b, double c, double d, int32_t tx, int32_t ty)
{
    MATRIX m;
    MATRIX::setIdentity(m, true);
    MATRIX::setValues(m, a, b, c, d, tx, ty);
    return m;
}

// Scale s, turned by degrees, at (x, y) pixels.
MATRIX turned(double s, double degrees, double sy, double x, double y)
{
    double r = degrees * kPi / 180;
    return floatMatrix(s * std::cos(r), s * std::sin(r), -sy * std::sin(r), sy * std::cos(r), int32_t(x * 20),
                       int32_t(y * 20));
}

void toDoubles(const MATRIX& m, double out[6])
{
    out[0] = MATRIX::getA(m), out[1] = MATRIX::getB(m), out[2] = MATRIX::getC(m), out[3] = MATRIX::getD(m);
    out[4] = m.tx, out[5] = m.ty;
}

// out maps by a, then by b.
void then(const double a[6], const double b[6], double out[6])
{
    double r[6] = {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
                   a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
    std::copy(r, r + 6, out);
}

void inverse(const double m[6], double out[6])
{
    double id = 1 / (m[0] * m[3] - m[1] * m[2]);
    double a = m[3] * id, b = -m[1] * id, c = -m[2] * id, d = m[0] * id;
    double r[6] = {a, b, c, d, -(a * m[4] + c * m[5]), -(b * m[4] + d * m[5])};
    std::copy(r, r + 6, out);
}

// Bilinear sample of premultiplied pixels at (x, y) (pixel centres on the
// half integers), transparent outside.
Px sample(const Picture& p, double x, double y)
{
    double fx = x - 0.5, fy = y - 0.5;
    int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    double wx = fx - x0, wy = fy - y0;
    Px out;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            int px = x0 + i, py = y0 + j;
            if (px < 0 || py < 0 || px >= p.width || py >= p.height)
                continue;
            double w = (i ? wx : 1 - wx) * (j ? wy : 1 - wy);
            uint32_t v = p.at(px, py);
            out.a += w * channel(v, 24) / 255.0, out.r += w * channel(v, 16) / 255.0;
            out.g += w * channel(v, 8) / 255.0, out.b += w * channel(v, 0) / 255.0;
        }
    return out;
}

class RenderCacheMatrix : public qelplayertest::PlayerFixture {
protected:
    // Sprite 10 at depth 5: a stroked translucent triangle over a red
    // rectangle and a small square, all within 40 pixels of its origin; on
    // a dark blue stage, beside a plain shape at depth 1.
    std::string sceneFile()
    {
        std::vector<std::vector<uint8_t>> tags = {background(0x204060),
                                                  polygonShape(1, rect(-300, -200, 300, 200), 0xffe04020),
                                                  polygonShape(2, {{0, -300}, {260, 150}, {-260, 150}}, 0x9020c060, 60,
                                                               0xc0ffff00),
                                                  polygonShape(3, rect(-100, -100, 100, 100), 0xff40f0f0)};
        Matrix m1 = Matrix::translate(-100, 0), m2 = Matrix::translate(150, 100), m3 = Matrix::translate(300, -250);
        Place a, b, c, s, plain;
        a.depth = 1, a.character = 1, a.matrix = &m1;
        b.depth = 2, b.character = 2, b.matrix = &m2;
        c.depth = 3, c.character = 3, c.matrix = &m3;
        tags.push_back(sprite(10, {place3(a), place3(b), place3(c)}));
        Matrix ms = Matrix::translate(1600, 1200), mp = Matrix::translate(400, 400);
        s.depth = 5, s.character = 10, s.matrix = &ms;
        plain.depth = 1, plain.character = 3, plain.matrix = &mp;
        tags.push_back(place3(plain));
        tags.push_back(place3(s));
        return writeFile("cachematrix.swf", movie(kW, kH, tags));
    }

    struct Stage : LoadedStage {
        SObject* sprite = nullptr;
        uint32_t renders() const { return sprite->aux().cacheSurface ? sprite->aux().cacheSurface->cacheRenders : 0; }
        void move(const MATRIX& m) const
        {
            sprite->setMatrix(m);
            sprite->markChanged(SObject::kChangePosition);
        }
    };
    Stage load(const std::string& file)
    {
        Stage st;
        static_cast<LoadedStage&>(st) = loadStage(settings(), file, kW, kH);
        st.sprite = st.top ? st.top->childAtDepth(5) : nullptr;
        return st;
    }
    static bool listed(const std::vector<SObject*>& v, const SObject* o)
    {
        return std::find(v.begin(), v.end(), o) != v.end();
    }
};

// The cache matrix turns and scales the picture; the sprite then turns,
// scales, skews and moves over the frames. Reference: the sprite alone drawn
// by the stage pass at the cache matrix (moved by whole pixels), resampled
// through the composite transform (the render matrix undone, then the
// sprite's own) in doubles and laid over the stage colour.
TEST_F(RenderCacheMatrix, CachedPictureIsShownThroughTheCompositeTransform)
{
    const std::string file = sceneFile();
    Stage st = load(file);
    ASSERT_TRUE(st.sprite);
    // Only the sprite on the reference stage, at the cache matrix.
    Stage ref = load(file);
    ASSERT_TRUE(ref.sprite);
    ref.top->childAtDepth(1)->setFlag(SObject::kVisible, false);
    ref.top->childAtDepth(1)->markChanged(SObject::kChangeGeneral);
    const double cacheScale = 1.25, cacheTurn = 15;
    const double refX = 80, refY = 60; // where the reference draws the cache space's origin, pixels
    ref.move(turned(cacheScale, cacheTurn, cacheScale, refX, refY));
    Picture refPicture{kW, kH, std::vector<uint32_t>(size_t(kW) * kH, 0)};
    StageRenderOptions noBackground;
    noBackground.background = false;
    renderStage(*ref.list, refPicture.surface(), noBackground);

    setRenderCacheAsBitmap(*st.sprite, true);
    MATRIX cache = turned(cacheScale, cacheTurn, cacheScale, 7.3, -2.1); // its translation does not count
    st.sprite->setCacheAsBitmapMatrix(&cache);

    double view[6];
    toDoubles(st.list->viewMatrix(), view);
    const double aa = st.list->getAntialiasFactor();
    // The view draws the movie at its own size (a pure scale): the render
    // space is the cache matrix's linear part under the view's.
    ASSERT_NEAR(std::hypot(view[0], view[1]) * 20 / aa, 1.0, 1e-3);
    ASSERT_EQ(view[1], 0.0);
    ASSERT_EQ(view[2], 0.0);
    double cacheLinear[6];
    toDoubles(cache, cacheLinear);
    cacheLinear[4] = cacheLinear[5] = 0;

    struct Frame {
        const char* what;
        MATRIX m;
    };
    const Frame frames[] = {
        {"at the cache matrix", turned(cacheScale, cacheTurn, cacheScale, 80, 60)},
        {"turned back 40 degrees", turned(1.0, -25, 1.0, 70, 55)},
        {"scaled down", turned(0.6, 15, 0.6, 50, 40)},
        {"scaled up and turned", turned(1.9, 60, 1.9, 85, 62)},
        {"stretched", turned(1.6, 0, 0.7, 90, 70)},
        {"mirrored", turned(-1.1, 30, 1.1, 75, 60)},
        {"skewed", floatMatrix(1.0, 0.3, 0.5, 1.1, 1500, 1100)},
        {"at a sub-pixel offset", turned(1.0, 10, 1.0, 60.35, 52.8)},
    };
    StageRenderer renderer;
    Picture kept{kW, kH, std::vector<uint32_t>(size_t(kW) * kH, 0)};
    const Rgba stage = fromArgb(0xff204060);
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.what);
        st.move(f.m);
        renderer.render(*st.list, kept.surface());
        // One rendering for all frames: only the sprite's own matrix moved.
        EXPECT_EQ(st.renders(), 1u);
        // Reference pixel -> target pixel: to the reference's device units,
        // back through its view and off its origin into the cache space, to
        // the sprite's twips by the inverse of the cache matrix's linear
        // part, then the sprite's matrix, the view, and back to pixels; and
        // that inverted.
        // The sprite's device transform as the pass holds it: translation
        // in whole device units.
        MATRIX own = f.m, viewMatrix = st.list->viewMatrix(), device;
        MATRIX::concat(own, viewMatrix, device);
        double m[6], viewInverse[6], cacheInverse[6], toTarget[6], back[6];
        toDoubles(device, m);
        inverse(view, viewInverse);
        inverse(cacheLinear, cacheInverse);
        const double pixelsIn[6] = {aa, 0, 0, aa, 0, 0}, pixelsOut[6] = {1 / aa, 0, 0, 1 / aa, 0, 0};
        const double offOrigin[6] = {1, 0, 0, 1, -refX * 20, -refY * 20};
        then(pixelsIn, viewInverse, toTarget);
        then(toTarget, offOrigin, toTarget);
        then(toTarget, cacheInverse, toTarget);
        then(toTarget, m, toTarget);
        then(toTarget, pixelsOut, toTarget);
        inverse(toTarget, back);
        // Where a device pixel samples the picture: the smoothed bitmap
        // fill's rule, the pixel's corner mapped and moved by
        // min(a, c, 0) - (1 - |(a, c)|) / 2 across (likewise down with b, d),
        // in texels whose centres lie on the integers.
        const double du = std::min({back[0], back[2], 0.0}) - (1 - std::hypot(back[0], back[2])) / 2;
        const double dv = std::min({back[1], back[3], 0.0}) - (1 - std::hypot(back[1], back[3])) / 2;
        // The plain shape at depth 1 lies outside where the sprite shows in
        // every frame; the comparison covers what the sprite may cover.
        int worst = 0, over = 0, covered = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                double u = back[0] * x + back[2] * y + back[4] + du, v = back[1] * x + back[3] * y + back[5] + dv;
                Px s = sample(refPicture, u + 0.5, v + 0.5);
                if (s.a <= 0)
                    continue;
                ++covered;
                Px want{s.r + stage.r * (1 - s.a), s.g + stage.g * (1 - s.a), s.b + stage.b * (1 - s.a), 1};
                uint32_t w = toWord(want), have = kept.at(x, y);
                int d = 0;
                for (int c = 0; c < 32; c += 8)
                    d = std::max(d, std::abs(channel(w, c) - channel(have, c)));
                worst = std::max(worst, d);
                if (d > 3 && ++over <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << have << " not " << w;
            }
        EXPECT_GT(covered, 300);
        EXPECT_EQ(over, 0) << "largest difference " << worst;
        // Away from the sprite the stage shows its colour.
        EXPECT_EQ(kept.at(2, kH - 2), 0xff204060u);
        // The dirty redraw of the frame is the full redraw.
        Picture full = drawStage(*st.list, kW, kH);
        Difference diff = compare(kept.pixels, full.pixels, kW, 0);
        EXPECT_EQ(diff.over, 0) << "first at " << diff.firstX << "," << diff.firstY;
    }
}

// What makes the cached picture stale, and what does not.
TEST_F(RenderCacheMatrix, PictureIsRenderedAgainOnlyWhenStale)
{
    Stage st = load(sceneFile());
    ASSERT_TRUE(st.sprite);
    DisplayList& list = *st.list;
    setRenderCacheAsBitmap(*st.sprite, true);
    MATRIX cache = turned(1.5, 20, 1.5, 0, 0);
    st.sprite->setCacheAsBitmapMatrix(&cache);
    // Set on an object in the list: due, pending.
    EXPECT_TRUE(listed(list.cacheMatrixPending, st.sprite));
    EXPECT_TRUE(st.sprite->aux().cacheAsBitmapMatrix->flags & CacheAsBitmapMatrix::kDue);
    StageRenderer renderer;
    Picture kept{kW, kH, std::vector<uint32_t>(size_t(kW) * kH, 0)};
    renderer.render(list, kept.surface());
    EXPECT_EQ(st.renders(), 1u);
    EXPECT_TRUE(listed(list.cacheMatrixCurrent, st.sprite));
    EXPECT_FALSE(listed(list.cacheMatrixPending, st.sprite));
    EXPECT_FALSE(st.sprite->aux().cacheAsBitmapMatrix->flags & CacheAsBitmapMatrix::kDue);

    SObject* child = st.sprite->childAtDepth(1);
    ASSERT_TRUE(child);
    struct Change {
        const char* what;
        std::function<void()> apply;
        uint32_t renders; // renderings it costs
    };
    const Change changes[] = {
        {"nothing", [] {}, 0},
        {"the sprite moved", [&] { st.move(turned(1, 0, 1, 60, 50)); }, 0},
        {"the sprite turned and scaled", [&] { st.move(turned(0.7, 35, 0.7, 70, 55)); }, 0},
        {"the sprite's alpha",
         [&] {
             ColorTransform ct{3, 128, 0, 256, 0, 256, 0, 256, 0};
             if (st.sprite->setColorTransform(ct))
                 st.sprite->markChanged(SObject::kChangeGeneral);
         },
         0},
        {"the cache matrix moved only",
         [&] {
             MATRIX moved = turned(1.5, 20, 1.5, 33, 44);
             st.sprite->setCacheAsBitmapMatrix(&moved);
         },
         0},
        {"a child moved inside the sprite",
         [&] {
             child->setMatrix(floatMatrix(1, 0, 0, 1, -140, 20));
             child->markChanged(SObject::kChangePosition);
         },
         1},
        {"the cache matrix turned",
         [&] {
             MATRIX other = turned(1.5, 50, 1.5, 0, 0);
             st.sprite->setCacheAsBitmapMatrix(&other);
         },
         1},
        {"the stage scale",
         [&] {
             MATRIX v = list.viewMatrix(), twice = floatMatrix(1.25, 0, 0, 1.25, 0, 0);
             MATRIX::concat(v, twice, v);
             list.setViewMatrix(v);
         },
         1},
        {"the sprite left the stage and came back",
         [&] {
             SObject* parent = st.sprite->parent;
             Placement::removeChild(st.sprite);
             EXPECT_FALSE(listed(list.cacheMatrixPending, st.sprite) || listed(list.cacheMatrixCurrent, st.sprite));
             ASSERT_TRUE(Placement::addChildAt(st.sprite, parent, 1));
             EXPECT_TRUE(listed(list.cacheMatrixPending, st.sprite));
         },
         1},
        {"cacheAsBitmap off: drawn directly",
         [&] { setRenderCacheAsBitmap(*st.sprite, false); },
         0},
        {"cacheAsBitmap on again", [&] { setRenderCacheAsBitmap(*st.sprite, true); }, 1},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        uint32_t before = st.renders();
        c.apply();
        renderer.render(list, kept.surface());
        EXPECT_EQ(st.renders() - before, c.renders);
        // A second frame with nothing changed renders nothing.
        renderer.render(list, kept.surface());
        EXPECT_EQ(st.renders() - before, c.renders);
        Picture full = drawStage(list, kW, kH);
        Difference d = compare(kept.pixels, full.pixels, kW, 0);
        EXPECT_EQ(d.over, 0) << "first at " << d.firstX << "," << d.firstY;
    }
    // Cleared: the list lets the object go.
    st.sprite->setCacheAsBitmapMatrix(nullptr);
    EXPECT_FALSE(listed(list.cacheMatrixPending, st.sprite) || listed(list.cacheMatrixCurrent, st.sprite));
    // Destroyed while listed: the list lets it go too.
    SObject* gone = st.sprite->childAtDepth(2);
    ASSERT_TRUE(gone);
    setRenderCacheAsBitmap(*gone, true);
    gone->setCacheAsBitmapMatrix(&cache);
    EXPECT_TRUE(listed(list.cacheMatrixPending, gone));
    renderer.render(list, kept.surface());
    EXPECT_TRUE(listed(list.cacheMatrixCurrent, gone));
    st.player->removeObject(st.sprite, 2);
    EXPECT_EQ(st.sprite->childAtDepth(2), nullptr);
    EXPECT_FALSE(listed(list.cacheMatrixPending, gone) || listed(list.cacheMatrixCurrent, gone));
    renderer.render(list, kept.surface());
}

// The matrix counts only for an object cached as a bitmap that is neither a
// mask nor 3D: otherwise the object draws exactly as without it.
TEST_F(RenderCacheMatrix, MasksAnd3DObjectsIgnoreTheMatrix)
{
    enum Case { kNotCached, kMask, k3D };
    const struct {
        const char* what;
        Case kind;
    } cases[] = {{"not cached", kNotCached}, {"used as a mask", kMask}, {"3D", k3D}};
    const std::string file = sceneFile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Picture pictures[2];
        for (int withMatrix = 0; withMatrix < 2; ++withMatrix) {
            Stage st = load(file);
            ASSERT_TRUE(st.sprite);
            if (c.kind != kNotCached)
                setRenderCacheAsBitmap(*st.sprite, true);
            if (c.kind == kMask) {
                ASSERT_TRUE(st.top->childAtDepth(1)->setMask(st.sprite));
            }
            if (c.kind == k3D) {
                Matrix4x4 m;
                Matrix4x4::setIdentity(m);
                m.m[3][0] = 1500, m.m[3][1] = 1100, m.m[3][2] = 200;
                st.sprite->set3DMatrix(m);
            }
            if (withMatrix) {
                MATRIX cache = turned(2, 30, 2, 0, 0);
                st.sprite->setCacheAsBitmapMatrix(&cache);
                EXPECT_EQ(st.sprite->getCacheAsBitmapMatrix(), nullptr);
            }
            pictures[withMatrix] = drawStage(*st.list, kW, kH);
            EXPECT_EQ(st.renders(), 0u);
        }
        Difference d = compare(pictures[0].pixels, pictures[1].pixels, kW, 0);
        EXPECT_EQ(d.over, 0) << "first at " << d.firstX << "," << d.firstY;
    }
}

// A cache matrix that no surface can hold (or a singular one) leaves the
// object drawn directly, as without the matrix.
TEST_F(RenderCacheMatrix, HugeOrSingularMatrixDrawsDirectly)
{
    const std::string file = sceneFile();
    const MATRIX matrices[] = {floatMatrix(4000, 0, 0, 4000, 0, 0), floatMatrix(1e30, 0, 0, 1e30, 0, 0),
                               floatMatrix(1, 2, 2, 4, 0, 0)};
    // As an object whose cached surface cannot be made: drawn as vectors.
    Stage plain = load(file);
    ASSERT_TRUE(plain.sprite);
    Picture want = drawStage(*plain.list, kW, kH);
    for (const MATRIX& m : matrices) {
        Stage st = load(file);
        ASSERT_TRUE(st.sprite);
        setRenderCacheAsBitmap(*st.sprite, true);
        st.sprite->setCacheAsBitmapMatrix(&m);
        StageRenderer renderer;
        Picture kept{kW, kH, std::vector<uint32_t>(size_t(kW) * kH, 0)};
        renderer.render(*st.list, kept.surface());
        Difference d = compare(kept.pixels, want.pixels, kW, 0);
        EXPECT_EQ(d.over, 0) << "first at " << d.firstX << "," << d.firstY;
    }
}

// Cache surfaces share a memory bound: with no room left a cached object is
// drawn directly (the same pixels as uncached, no picture kept), with room
// its picture counts against the bound, and turning caching off gives the
// bytes back.
TEST_F(RenderCacheMatrix, CacheSurfacesStayInsideTheirMemoryBound)
{
    const std::string file = sceneFile();
    Stage plain = load(file);
    ASSERT_TRUE(plain.sprite);
    Picture want = drawStage(*plain.list, kW, kH);
    const uint64_t limit = cacheSurfaceLimit(), before = cacheSurfaceBytes();
    Stage st = load(file);
    ASSERT_TRUE(st.sprite);
    setRenderCacheAsBitmap(*st.sprite, true);
    StageRenderer renderer;
    Picture kept{kW, kH, std::vector<uint32_t>(size_t(kW) * kH, 0)};
    setCacheSurfaceLimit(before + 64);
    renderer.render(*st.list, kept.surface());
    setCacheSurfaceLimit(limit);
    Difference d = compare(kept.pixels, want.pixels, kW, 0);
    EXPECT_EQ(d.over, 0) << "first at " << d.firstX << "," << d.firstY;
    EXPECT_EQ(st.renders(), 0u);
    EXPECT_EQ(cacheSurfaceBytes(), before);

    st.sprite->markChanged(SObject::kChangeGeneral);
    renderer.render(*st.list, kept.surface());
    EXPECT_EQ(st.renders(), 1u);
    EXPECT_GT(cacheSurfaceBytes(), before);
    setRenderCacheAsBitmap(*st.sprite, false);
    EXPECT_EQ(cacheSurfaceBytes(), before);
    EXPECT_FALSE(reserveCacheSurfaceBytes(limit + 1));
}

} // namespace
