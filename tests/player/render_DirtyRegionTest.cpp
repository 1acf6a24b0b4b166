// Redrawing only the dirty region gives the same picture as drawing the whole
// stage: random changes to a tree of shapes, sprites, clip layers, blend
// modes, scrollRects, opaque backgrounds and filtered objects, frame after
// frame, each frame compared pixel for pixel with a full redraw.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "player/movie/Display3D.h"
#include "player/movie/PlaceRecord.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/RenderSurfaces.h"
#include "player/movie/RenderUpdate.h"
#include "player/movie/ScriptPlayer.h"
#include "tests/player/render_Scenes.h"

using namespace coreplayer;
using namespace rendertest;
using qeltest::Matrix;

namespace {

// A filter of the test: a box blur of a given radius in stage pixels, so the
// pass's filter path (outset, source, destination) is exercised.
class BoxBlur final : public SurfaceFilterList {
public:
    explicit BoxBlur(int radius) : r_(radius) {}
    bool isEmpty() const override { return r_ == 0; }
    SurfaceFilterOutset outset(const SurfaceFilterScale& s) const override
    {
        int x = int(std::ceil(r_ * s.x)), y = int(std::ceil(r_ * s.y));
        return SurfaceFilterOutset{x, x, y, y};
    }
    bool apply(const SurfacePixels& src, const SurfacePixels& dst, const SurfaceFilterScale& s) override
    {
        int rx = int(std::ceil(r_ * s.x)), ry = int(std::ceil(r_ * s.y));
        for (int y = 0; y < src.height; ++y)
            for (int x = 0; x < src.width; ++x) {
                uint32_t sum[4] = {0, 0, 0, 0};
                int n = 0;
                for (int j = std::max(0, y - ry); j <= std::min(src.height - 1, y + ry); ++j)
                    for (int i = std::max(0, x - rx); i <= std::min(src.width - 1, x + rx); ++i, ++n)
                        for (int c = 0; c < 4; ++c) sum[c] += (src.at(i, j) >> (8 * c)) & 255;
                uint32_t out = 0;
                for (int c = 0; c < 4; ++c) out |= (sum[c] / uint32_t((2 * rx + 1) * (2 * ry + 1))) << (8 * c);
                dst.at(x, y) = out;
                (void)n;
            }
        return true;
    }

private:
    int r_;
};

class RenderDirtyRegion : public qelplayertest::PlayerFixture {
protected:
    static constexpr int kW = 160, kH = 120;

    // A movie of one sprite (depth 5, placed by spriteMatrix) holding a
    // square of squareColour at (400, 300) and a red rectangle at
    // (1400, 1000), on a dark blue stage.
    std::string spriteMovie(const char* name, uint32_t squareColour, const Matrix& spriteMatrix)
    {
        std::vector<std::vector<uint8_t>> tags = {background(0x204060),
                                                  polygonShape(1, rect(-300, -200, 300, 200), 0xffe04020),
                                                  polygonShape(3, rect(-150, -150, 150, 150), squareColour)};
        Matrix m1 = Matrix::translate(400, 300), m2 = Matrix::translate(1400, 1000);
        Place a, b, s;
        a.depth = 1, a.character = 3, a.matrix = &m1;
        b.depth = 2, b.character = 1, b.matrix = &m2;
        s.depth = 5, s.character = 10, s.matrix = &spriteMatrix;
        tags.push_back(sprite(10, {place3(a), place3(b)}));
        tags.push_back(place3(s));
        return writeFile(name, movie(kW, kH, tags));
    }

    // The movie loaded and laid out, its timeline root and its sprite.
    struct SpriteStage : LoadedStage {
        SObject* sprite = nullptr;
    };
    SpriteStage loadSpriteStage(const std::string& file)
    {
        SpriteStage st;
        static_cast<LoadedStage&>(st) = loadStage(settings(), file, kW, kH);
        st.sprite = st.top ? st.top->childAtDepth(5) : nullptr;
        return st;
    }

    // Redraws the dirty part of kept; it must equal a full redraw.
    static void expectDirtyRedrawIsFull(StageRenderer& renderer, DisplayList& list, Picture& kept, const std::string& what)
    {
        renderer.render(list, kept.surface());
        Picture full = drawStage(list, kW, kH);
        Difference d = compare(kept.pixels, full.pixels, kW, 0);
        EXPECT_EQ(d.over, 0) << what << ": first at " << d.firstX << "," << d.firstY;
    }
};

// The last render redrew the whole view in one rectangle.
bool drewWholeView(const StageRenderer& renderer, int w, int h)
{
    if (renderer.drawnCount() != 1)
        return false;
    const auto& r = renderer.drawnRects()[0];
    return r.xmin == 0 && r.xmax == w && r.ymin == 0 && r.ymax == h;
}

MATRIX randomMatrix(std::mt19937& rng, int w, int h)
{
    std::uniform_real_distribution<double> u(0, 1);
    double angle = u(rng) * 6.283, sx = 0.4 + u(rng) * 1.4, sy = 0.4 + u(rng) * 1.4;
    MATRIX m;
    MATRIX::setIdentity(m, false);
    MATRIX::setValues(m, sx * std::cos(angle), sx * std::sin(angle), -sy * std::sin(angle), sy * std::cos(angle),
                      int32_t(u(rng) * w * 20), int32_t(u(rng) * h * 20));
    return m;
}

// Every node below o, parents before their children.
std::vector<SObject*> descendants(SObject* o)
{
    std::vector<SObject*> out;
    std::function<void(SObject*)> collect = [&](SObject* n) {
        for (SObject* c = n->firstChild; c; c = c->nextSibling) {
            out.push_back(c);
            collect(c);
        }
    };
    collect(o);
    return out;
}

// The stage colour, four shapes (one stroked, some translucent) and sprite
// 10 holding two of them: what the random-frame tests place.
std::vector<std::vector<uint8_t>> randomSceneTags()
{
    std::vector<std::vector<uint8_t>> tags = {background(0x204060),
                                              polygonShape(1, rect(-300, -200, 300, 200), 0xffe04020),
                                              polygonShape(2, {{0, -300}, {260, 150}, {-260, 150}}, 0x9020c060, 60, 0xc0ffff00),
                                              polygonShape(3, rect(-150, -150, 150, 150), 0x60ffffff),
                                              polygonShape(4, {{-400, 0}, {0, -100}, {400, 0}, {0, 100}}, 0xff2080ff)};
    Matrix m1 = Matrix::translate(400, 300), m2 = Matrix::translate(900, 700);
    Place a, b;
    a.depth = 1, a.character = 3, a.matrix = &m1;
    b.depth = 2, b.character = 1, b.matrix = &m2;
    tags.push_back(sprite(10, {place3(a), place3(b)}));
    return tags;
}

TEST_F(RenderDirtyRegion, DirtyRedrawEqualsFullRedrawOverRandomFrames)
{
    const int W = 160, H = 120;
    std::vector<std::vector<uint8_t>> tags = randomSceneTags();
    int depth = 1;
    for (int i = 0; i < 14; ++i) {
        Place p;
        p.depth = uint16_t(depth++);
        p.character = i % 5 == 4 ? 10 : 1 + i % 4;
        Matrix m = Matrix::translate(200 * i, 150 * (i % 5));
        p.matrix = &m;
        if (i == 3) p.clipDepth = 6; // a clip layer over depths 5 and 6
        if (i == 8) p.blendMode = 3;
        tags.push_back(place3(p));
    }
    const std::string file = writeFile("dirty.swf", movie(W, H, tags));
    const int firstFreeDepth = depth;
    // Each seed is a run that once found a difference.
    for (unsigned seed : {1234u, 4u, 219u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        depth = firstFreeDepth;
        LoadedStage st = loadStage(settings(), file, W, H);
        ASSERT_TRUE(st.list);
        CorePlayer* player = st.player.get();
        DisplayList& list = *st.list;
        ScriptPlayer* movieData = player->rootMovie()->scriptPlayer();
        ASSERT_NE(movieData, nullptr);
        // The movie's timeline root, at depth 0 under the stage's root.
        SObject* top = list.getRoot()->childAtDepth(0);
        ASSERT_NE(top, nullptr);

        std::mt19937 rng(seed);
        StageRenderer renderer;
        Picture kept{W, H, std::vector<uint32_t>(size_t(W) * H, 0)};
        int partial = 0;
        for (int frame = 0; frame < 120; ++frame) {
            int changes = 1 + int(rng() % 3);
            for (int k = 0; k < changes; ++k) {
                // Every node under the stage: the timeline root, what it holds,
                // and what was placed on the stage beside it.
                std::vector<SObject*> nodes = descendants(list.getRoot());
                if (nodes.empty()) break;
                SObject* o = nodes[rng() % nodes.size()];
                switch (rng() % 11) {
                case 0:
                case 1:
                    o->setMatrix(randomMatrix(rng, W, H));
                    o->markChanged(SObject::kChangePosition);
                    break;
                case 2: {
                    ColorTransform ct{3, int16_t(rng() % 257), int16_t(rng() % 60), int16_t(rng() % 257), 0, 256,
                                      int16_t(rng() % 100 - 50), int16_t(rng() % 257), 0};
                    if (o->setColorTransform(ct)) o->markChanged(SObject::kChangeGeneral);
                    break;
                }
                case 3:
                    o->setFlag(SObject::kVisible, !o->has(SObject::kVisible));
                    o->markChanged(SObject::kChangeGeneral);
                    break;
                case 4: {
                    static const uint8_t modes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14};
                    o->setBlendMode(modes[rng() % 11]);
                    o->markChanged(SObject::kChangeGeneral);
                    break;
                }
                case 5:
                    if (o != top && (o->parent == top || o->parent == list.getRoot())) player->removeObject(o->parent, o->depth);
                    break;
                case 6: {
                    PlaceRecord pr;
                    pr.flags = PlaceRecord::kHasCharacter | PlaceRecord::kHasMatrix;
                    pr.character = movieData->findCharacter(uint16_t(1 + rng() % 4));
                    pr.depth = depth++;
                    pr.matrix = randomMatrix(rng, W, H);
                    player->placeObject(rng() % 3 ? top : list.getRoot(), pr);
                    break;
                }
                case 7: {
                    SRECT sr{int32_t(rng() % 200) - 100, 0, int32_t(rng() % 200) - 100, 0};
                    sr.xmax = sr.xmin + 100 + int32_t(rng() % 400);
                    sr.ymax = sr.ymin + 100 + int32_t(rng() % 400);
                    setRenderScrollRect(*o, rng() % 3 ? &sr : nullptr);
                    break;
                }
                case 8:
                    setRenderOpaqueBackground(*o, rng() % 2, rng() & 0xffffff);
                    break;
                case 9:
                    setRenderFilters(*o, rng() % 2 ? std::make_shared<BoxBlur>(1 + int(rng() % 3)) : nullptr);
                    break;
                case 10:
                    if (rng() % 4 == 0) list.setBackgroundColor(0xff000000u | (rng() & 0xffffff), -1);
                    else setRenderCacheAsBitmap(*o, rng() % 2);
                    break;
                }
            }
            int drawn = renderer.render(list, kept.surface());
            Picture full = drawStage(list, W, H);
            Difference d = compare(kept.pixels, full.pixels, W, 0);
            ASSERT_EQ(d.over, 0) << "frame " << frame << ": first at " << d.firstX << "," << d.firstY;
            if (drawn > 0 && !drewWholeView(renderer, W, H))
                ++partial;
        }
        // The comparison means something only when most frames were partial.
        EXPECT_GT(partial, 60);
    }
}

// Objects cached in the space of a cacheAsBitmapMatrix turn, scale and move
// while their content, cache matrices, filters and masks change: the dirty
// redraw covers the pictures' old and new quads.
TEST_F(RenderDirtyRegion, DirtyRedrawEqualsFullRedrawWithCacheMatrixObjects)
{
    const int W = 160, H = 120;
    std::vector<std::vector<uint8_t>> tags = randomSceneTags();
    for (int i = 0; i < 8; ++i) {
        Place p;
        p.depth = uint16_t(1 + i);
        p.character = i % 3 == 0 ? 10 : 1 + i % 4;
        Matrix m = Matrix::translate(300 * i, 200 * (i % 4));
        p.matrix = &m;
        tags.push_back(place3(p));
    }
    const std::string file = writeFile("dirtycachematrix.swf", movie(W, H, tags));
    for (unsigned seed : {7u, 91u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        LoadedStage st = loadStage(settings(), file, W, H);
        ASSERT_TRUE(st.top);
        DisplayList& list = *st.list;
        SObject* top = st.top;
        std::mt19937 rng(seed);
        std::vector<SObject*> nodes = descendants(top);
        // Half of them start cached in a cache matrix's space.
        for (size_t i = 0; i < nodes.size(); i += 2) {
            setRenderCacheAsBitmap(*nodes[i], true);
            MATRIX c = randomMatrix(rng, W, H);
            nodes[i]->setCacheAsBitmapMatrix(&c);
        }
        StageRenderer renderer;
        Picture kept{W, H, std::vector<uint32_t>(size_t(W) * H, 0)};
        int partial = 0;
        for (int frame = 0; frame < 100; ++frame) {
            int changes = 1 + int(rng() % 3);
            for (int k = 0; k < changes; ++k) {
                SObject* o = nodes[rng() % nodes.size()];
                switch (rng() % 8) {
                case 0:
                case 1:
                case 2:
                    o->setMatrix(randomMatrix(rng, W, H));
                    o->markChanged(SObject::kChangePosition);
                    break;
                case 3: {
                    MATRIX c = randomMatrix(rng, W, H);
                    o->setCacheAsBitmapMatrix(rng() % 4 ? &c : nullptr);
                    break;
                }
                case 4:
                    setRenderCacheAsBitmap(*o, rng() % 3 != 0);
                    break;
                case 5: {
                    ColorTransform ct{3, int16_t(rng() % 257), 0, 256, 0, int16_t(rng() % 257), int16_t(rng() % 60), 256, 0};
                    if (o->setColorTransform(ct)) o->markChanged(SObject::kChangeGeneral);
                    break;
                }
                case 6:
                    setRenderFilters(*o, rng() % 2 ? std::make_shared<BoxBlur>(1 + int(rng() % 2)) : nullptr);
                    break;
                case 7:
                    o->setFlag(SObject::kVisible, !o->has(SObject::kVisible));
                    o->markChanged(SObject::kChangeGeneral);
                    break;
                }
            }
            renderer.render(list, kept.surface());
            Picture full = drawStage(list, W, H);
            Difference d = compare(kept.pixels, full.pixels, W, 0);
            ASSERT_EQ(d.over, 0) << "frame " << frame << ": first at " << d.firstX << "," << d.firstY;
            if (!drewWholeView(renderer, W, H))
                ++partial;
        }
        EXPECT_GT(partial, 50);
    }
}

// A random 3D matrix: turned about the three axes, scaled, placed anywhere
// on the stage and pushed back or pulled towards the camera, some of the
// time past it (the stage's focal length is about 154 pixels here).
Matrix4x4 random3D(std::mt19937& rng, int w, int h)
{
    std::uniform_real_distribution<double> u(0, 1);
    double ax = (u(rng) - 0.5) * 3, ay = (u(rng) - 0.5) * 3, az = u(rng) * 6.283, s = 0.5 + u(rng);
    double rx[3][3] = {{1, 0, 0}, {0, std::cos(ax), std::sin(ax)}, {0, -std::sin(ax), std::cos(ax)}};
    double ry[3][3] = {{std::cos(ay), 0, -std::sin(ay)}, {0, 1, 0}, {std::sin(ay), 0, std::cos(ay)}};
    double rz[3][3] = {{std::cos(az), std::sin(az), 0}, {-std::sin(az), std::cos(az), 0}, {0, 0, 1}};
    auto mul = [](const double a[3][3], const double b[3][3], double out[3][3]) {
        double t[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                t[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        std::memcpy(out, t, sizeof t);
    };
    double r[3][3];
    mul(rz, ry, r);
    mul(r, rx, r);
    Matrix4x4 m;
    Matrix4x4::setIdentity(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = float(r[i][j] * s);
    double z = u(rng) < 0.15 ? -150 - u(rng) * 100 : -100 + u(rng) * 400;
    m.m[3][0] = float(u(rng) * w * 20);
    m.m[3][1] = float(u(rng) * h * 20);
    m.m[3][2] = float(z * 20);
    return m;
}

// 3D objects moving, turning and crossing the camera plane, nested in one
// another and in 2D sprites, under their own projections: the dirty redraw
// covers everything their projected pictures covered before and cover now.
TEST_F(RenderDirtyRegion, DirtyRedrawEqualsFullRedrawWithMoving3DObjects)
{
    const int W = 160, H = 120;
    std::vector<std::vector<uint8_t>> tags = randomSceneTags();
    Matrix m2 = Matrix::translate(900, 700);
    Place inner;
    inner.depth = 1, inner.character = 10;
    Matrix mi = Matrix::translate(300, 200);
    inner.matrix = &mi;
    Place side;
    side.depth = 2, side.character = 2;
    side.matrix = &m2;
    tags.push_back(sprite(11, {place3(inner), place3(side)}));
    for (int i = 0; i < 8; ++i) {
        Place p;
        p.depth = uint16_t(1 + i);
        p.character = i % 4 == 3 ? 11 : i % 4 == 2 ? 10 : 1 + i % 2;
        Matrix m = Matrix::translate(300 * i, 200 * (i % 5));
        p.matrix = &m;
        if (i == 4) p.clipDepth = 7; // a clip layer over depths 6 and 7 (it may turn in 3D)
        tags.push_back(place3(p));
    }
    const std::string file = writeFile("dirty3d.swf", movie(W, H, tags));
    for (unsigned seed : {7u, 31u, 1999u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        LoadedStage st = loadStage(settings(), file, W, H);
        ASSERT_TRUE(st.top);
        DisplayList& list = *st.list;
        SObject* top = st.top;
        std::mt19937 rng(seed);
        StageRenderer renderer;
        Picture kept{W, H, std::vector<uint32_t>(size_t(W) * H, 0)};
        int partial = 0, projected = 0, surrounded = 0, masked = 0;
        for (int frame = 0; frame < 150; ++frame) {
            int changes = 1 + int(rng() % 2);
            for (int k = 0; k < changes; ++k) {
                std::vector<SObject*> nodes = descendants(top);
                SObject* o = nodes[rng() % nodes.size()];
                switch (rng() % 11) {
                case 0:
                case 1:
                case 2:
                    o->set3DMatrix(random3D(rng, W, H));
                    break;
                case 8:
                    // A surface of its own around whatever 3D lies inside.
                    setRenderCacheAsBitmap(*o, !(o->aux().cacheSurface && (o->aux().cacheSurface->mode & 0x02)));
                    break;
                case 9:
                    setRenderFilters(*o, o->aux().cacheSurface && o->aux().cacheSurface->filters
                                             ? nullptr
                                             : std::make_shared<BoxBlur>(1 + int(rng() % 2)));
                    break;
                case 10: {
                    // A script mask (perhaps 3D, perhaps holding 3D) or none.
                    SObject* m = nodes[rng() % nodes.size()];
                    bool related = false;
                    for (SObject* a = m; a; a = a->parent) related = related || a == o;
                    for (SObject* a = o; a; a = a->parent) related = related || a == m;
                    o->setMask(related || o->aux().maskPartner ? nullptr : m);
                    break;
                }
                case 3:
                    if (o->is3D()) {
                        o->drop3D();
                    } else {
                        o->setMatrix(randomMatrix(rng, W, H));
                        o->markChanged(SObject::kChangePosition);
                    }
                    break;
                case 4: {
                    ColorTransform ct{3, int16_t(rng() % 257), 0, int16_t(rng() % 257), 0, 256, 0, 256, 0};
                    if (o->setColorTransform(ct)) o->markChanged(SObject::kChangeGeneral);
                    break;
                }
                case 5:
                    o->setFlag(SObject::kVisible, !o->has(SObject::kVisible));
                    o->markChanged(SObject::kChangeGeneral);
                    break;
                case 6: {
                    SObjectProjection& p = o->ensureProjection();
                    p.fieldOfView = 0.3 + (rng() % 100) / 50.0;
                    p.centreX = double(rng() % W);
                    p.centreY = double(rng() % H);
                    o->markChanged(SObject::kChangeGeneral);
                    break;
                }
                case 7:
                    o->setBlendMode(rng() % 3 ? 1 : 3);
                    o->markChanged(SObject::kChangeGeneral);
                    break;
                }
            }
            int drawn = renderer.render(list, kept.surface());
            Picture full = drawStage(list, W, H);
            Difference d = compare(kept.pixels, full.pixels, W, 0);
            ASSERT_EQ(d.over, 0) << "frame " << frame << ": first at " << d.firstX << "," << d.firstY;
            // Planes drawn whole give the same picture as the parts sampled.
            Picture whole{W, H, std::vector<uint32_t>(size_t(W) * H, 0)};
            StageRenderOptions plain;
            plain.clipPlanes = false;
            renderStage(list, whole.surface(), plain);
            d = compare(whole.pixels, full.pixels, W, 0);
            ASSERT_EQ(d.over, 0) << "frame " << frame << ", planes drawn whole: first at " << d.firstX << "," << d.firstY;
            bool any3D = false, inSurface = false, maskedBy3D = false;
            std::function<void(SObject*, bool)> scan = [&](SObject* o, bool surface) {
                for (SObject* c = o->firstChild; c; c = c->nextSibling) {
                    bool shown3D = c->is3D() && c->has(SObject::kVisible);
                    any3D = any3D || shown3D;
                    inSurface = inSurface || (shown3D && surface);
                    maskedBy3D = maskedBy3D || ((c->aux().clipDepth > 0 || c->has(SObject::kIsMask)) && has3DInTree(*c));
                    scan(c, surface || usesOwnSurface(*c));
                }
            };
            scan(top, false);
            projected += any3D;
            surrounded += inSurface;
            masked += maskedBy3D;
            if (drawn > 0 && !drewWholeView(renderer, W, H))
                ++partial;
        }
        EXPECT_GT(partial, 60);
        EXPECT_GT(projected, 100);
        EXPECT_GT(surrounded, 10);
        EXPECT_GT(masked, 10);
    }
}

// An opaque background fills the bounds of the object's whole tree, also when
// the object (a sprite, the timeline root) draws nothing of its own: turning
// it on, changing its colour, moving a child under it (which resizes it) and
// turning it off each redraw what a full redraw would change.
TEST_F(RenderDirtyRegion, OpaqueBackgroundChangesRedrawItsArea)
{
    const std::string file = spriteMovie("opaque-bg.swf", 0x60ffffff, Matrix::translate(500, 300));
    auto moveChild = [](SObject& child, int32_t x, int32_t y) {
        MATRIX m;
        MATRIX::setIdentity(m, false);
        MATRIX::setValues(m, 1, 0, 0, 1, x, y);
        child.setMatrix(m);
        child.markChanged(SObject::kChangePosition);
    };
    struct Step {
        const char* what;
        std::function<void(SObject& target, SObject& sprite)> change;
    };
    const Step steps[] = {
        {"background on", [](SObject& t, SObject&) { setRenderOpaqueBackground(t, true, 0x123456); }},
        {"background colour", [](SObject& t, SObject&) { setRenderOpaqueBackground(t, true, 0x654321); }},
        {"child moved out", [&](SObject&, SObject& spr) { moveChild(*spr.firstChild, -1400, -900); }},
        {"child blend mode",
         [](SObject&, SObject& spr) {
             spr.firstChild->setBlendMode(3);
             spr.firstChild->markChanged(SObject::kChangeGeneral);
         }},
        {"child moved back", [&](SObject&, SObject& spr) { moveChild(*spr.firstChild, 400, 300); }},
        {"background off", [](SObject& t, SObject&) { setRenderOpaqueBackground(t, false, 0); }},
    };
    for (const char* targetName : {"sprite", "timeline root"}) {
        SpriteStage st = loadSpriteStage(file);
        ASSERT_NE(st.sprite, nullptr);
        SObject& target = std::string(targetName) == "sprite" ? *st.sprite : *st.top;
        StageRenderer renderer;
        Picture kept{kW, kH, std::vector<uint32_t>(size_t(kW) * kH, 0)};
        renderer.render(*st.list, kept.surface());
        for (const Step& step : steps) {
            step.change(target, *st.sprite);
            expectDirtyRedrawIsFull(renderer, *st.list, kept, std::string(targetName) + ", " + step.what);
        }
    }
}

// A filtered child inside a filtered sprite reaches past its content by its
// own filter, and then by the sprite's: a change to the child redraws all of
// that reach.
TEST_F(RenderDirtyRegion, NestedFilteredSurfaceRedrawsItsWholeReach)
{
    // The sprite turned by 45 degrees: its surface (the box of its turned
    // content) holds more of the child's blur than the child's own box.
    SpriteStage st = loadSpriteStage(
        spriteMovie("nested-filter.swf", 0xffffffff, Matrix::general(0xb505, 0xb505, -0xb505, 0xb505, 1200, 200)));
    ASSERT_NE(st.sprite, nullptr);
    SObject* child = st.sprite->firstChild;
    setRenderFilters(*st.sprite, std::make_shared<BoxBlur>(2));
    setRenderFilters(*child, std::make_shared<BoxBlur>(6));
    StageRenderer renderer;
    Picture kept{kW, kH, std::vector<uint32_t>(size_t(kW) * kH, 0)};
    renderer.render(*st.list, kept.surface());
    for (int16_t red : {0, 128, 256}) {
        ColorTransform ct{3, 256, 0, red, 0, 256, 0, 256, 0};
        if (child->setColorTransform(ct))
            child->markChanged(SObject::kChangeGeneral);
        expectDirtyRedrawIsFull(renderer, *st.list, kept, "red " + std::to_string(red));
    }
}

} // namespace
