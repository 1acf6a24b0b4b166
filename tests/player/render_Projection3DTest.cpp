// 3D objects through the stage pass against a float reference: every
// object is a solid rectangle in its plane; the reference finds, for each
// pixel centre, the last object (in drawing order) whose plane shows its
// rectangle there, by solving the perspective c + (p - c) f / (f + z) for
// the plane point, and leaves out points nearer the camera than a twentieth
// of the focal length. Pixels whose 3x3 neighbourhood falls in one region
// must show its colour within 24 per channel; edge pixels are left out.
// Cases: a card crossing the camera plane (its visible part is drawn), a 3D
// child turned out of its 3D parent's plane (drawn in its own plane), a flat
// sibling after it (drawn over it, in the parent's plane), a blend shader
// layer, and a card with filters of its own (its filtered picture shows in
// its plane: the reference filters the flat card and samples it projected).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "player/movie/Display3D.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/RenderSurfaces.h"
#include "player/movie/RenderUpdate.h"
#include "render/bitmap/BlurFilter.h"
#include "render/bitmap/DropShadowFilter.h"
#include "render/bitmap/FilterSurfaceList.h"
#include "render/bitmap/ShaderBlend.h"
#include "render/bitmap/ShaderByteCode.h"
#include "tests/player/render_Scenes.h"
#include "tests/support/ShaderAssembler.h"

using namespace coreplayer;
using namespace rendertest;
using qeltest::Matrix;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kW = 160, kH = 120;

// Row-vector 4x4 matrices in pixels: p' = p M.
struct M4 {
    double m[4][4];
    static M4 identity()
    {
        M4 r{};
        for (int i = 0; i < 4; ++i)
            r.m[i][i] = 1;
        return r;
    }
    static M4 translate(double x, double y, double z)
    {
        M4 r = identity();
        r.m[3][0] = x, r.m[3][1] = y, r.m[3][2] = z;
        return r;
    }
    // About the x (0) or y (1) axis, degrees.
    static M4 rotate(int axis, double degrees)
    {
        double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
        M4 r = identity();
        if (axis == 0)
            r.m[1][1] = c, r.m[1][2] = s, r.m[2][1] = -s, r.m[2][2] = c;
        else
            r.m[0][0] = c, r.m[0][2] = -s, r.m[2][0] = s, r.m[2][2] = c;
        return r;
    }
    M4 then(const M4& b) const
    {
        M4 r{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k)
                    r.m[i][j] += m[i][k] * b.m[k][j];
        return r;
    }
    // The object's 3D record: translation in twips.
    Matrix4x4 record() const
    {
        Matrix4x4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r.m[i][j] = float(m[i][j] * (i == 3 && j < 3 ? 20 : 1));
        return r;
    }
};

// One rectangle of the reference: its plane (local pixels to stage pixels
// before the perspective), extent and colour.
struct Plane {
    M4 toStage;
    double x0, y0, x1, y1;
    uint32_t rgb;
};

struct Camera {
    double f, cx, cy;
};

// The point of a plane (local pixels) seen at stage point (sx, sy): (s - c)
// (f + pz) = f (p - c) for x and y is linear in it; false when it lies
// nearer the camera than a twentieth of the focal length.
bool planePoint(const M4& plane, const Camera& cam, double sx, double sy, double& x, double& y)
{
    const double(*m)[4] = plane.m;
    double a[2][2], b[2];
    const double s[2] = {sx, sy}, c[2] = {cam.cx, cam.cy};
    for (int k = 0; k < 2; ++k) {
        a[k][0] = (s[k] - c[k]) * m[0][2] - cam.f * m[0][k];
        a[k][1] = (s[k] - c[k]) * m[1][2] - cam.f * m[1][k];
        b[k] = cam.f * (m[3][k] - c[k]) - (s[k] - c[k]) * (cam.f + m[3][2]);
    }
    double d = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    if (std::fabs(d) < 1e-12)
        return false;
    x = (b[0] * a[1][1] - a[0][1] * b[1]) / d, y = (a[0][0] * b[1] - b[0] * a[1][0]) / d;
    return cam.f + x * m[0][2] + y * m[1][2] + m[3][2] >= cam.f / 20;
}

// Whether two RGB colours differ by at most tolerance in each channel.
bool within(uint32_t a, uint32_t b, int tolerance)
{
    for (int s = 0; s < 24; s += 8)
        if (std::abs(channel(a, s) - channel(b, s)) > tolerance)
            return false;
    return true;
}

// The index of the last plane showing at (sx, sy), or -1.
int planeAt(const std::vector<Plane>& planes, const Camera& cam, double sx, double sy)
{
    int found = -1;
    for (size_t i = 0; i < planes.size(); ++i) {
        const Plane& p = planes[i];
        double x, y;
        if (planePoint(p.toStage, cam, sx, sy, x, y) && x >= p.x0 && x < p.x1 && y >= p.y0 && y < p.y1)
            found = int(i);
    }
    return found;
}

class RenderProjection3D : public qelplayertest::PlayerFixture {
protected:
    using Stage = LoadedStage;

    // A movie whose timeline places the given tags, on a white stage.
    Stage load(const char* name, std::vector<std::vector<uint8_t>> tags)
    {
        tags.insert(tags.begin(), background(0xffffff));
        Stage st = loadStage(settings(), writeFile(name, movie(kW, kH, tags)), kW, kH);
        if (!st.list)
            return st;
        // The timeline's own camera: 55 degrees over the stage, centred.
        if (st.top) {
            SObjectProjection& p = st.top->ensureProjection();
            p.fieldOfView = 55 * kPi / 180;
            p.centreX = kW / 2.0;
            p.centreY = kH / 2.0;
            p.viewWidth = kW;
            p.viewHeight = kH;
        }
        return st;
    }

    static Camera camera() { return Camera{(kW / 2.0) / std::tan(27.5 * kPi / 180), kW / 2.0, kH / 2.0}; }

    // Redraws the dirty part of kept, which must equal the full redraw
    // returned.
    static Picture dirtyRedrawAsFull(StageRenderer& renderer, DisplayList& list, Picture& kept)
    {
        renderer.render(list, kept.surface());
        Picture full = drawStage(list, kW, kH);
        Difference d = compare(kept.pixels, full.pixels, kW, 0);
        EXPECT_EQ(d.over, 0) << "first at " << d.firstX << "," << d.firstY;
        return full;
    }

    // The picture against the reference; counts[i] pixels of plane i held.
    static void expectMatches(const Picture& got, const std::vector<Plane>& planes, std::vector<int>& counts)
    {
        Camera cam = camera();
        counts.assign(planes.size() + 1, 0);
        int wrong = 0;
        for (int y = 1; y + 1 < kH; ++y)
            for (int x = 1; x + 1 < kW; ++x) {
                int r = -2;
                bool uniform = true;
                for (int j = -1; j <= 1 && uniform; ++j)
                    for (int i = -1; i <= 1 && uniform; ++i) {
                        int here = planeAt(planes, cam, x + 0.5 + i, y + 0.5 + j);
                        if (r == -2)
                            r = here;
                        uniform = here == r;
                    }
                if (!uniform)
                    continue;
                ++counts[size_t(r + 1)];
                uint32_t want = r < 0 ? 0xffffff : planes[size_t(r)].rgb, have = got.at(x, y);
                if (!within(have, want, 24) && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << have << " not " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
};

// A tall card tipped back about x so that its top half comes towards the
// camera and past it: the part in front of the near plane is drawn.
TEST_F(RenderProjection3D, CardCrossingTheCameraPlaneShowsItsVisiblePart)
{
    Matrix at = Matrix::translate(0, 0);
    Place card;
    card.depth = 1, card.character = 1, card.matrix = &at;
    Stage st = load("near.swf", {polygonShape(1, rect(-1000, -4000, 1000, 4000), 0xffd02020), place3(card)});
    ASSERT_NE(st.top, nullptr);
    SObject* o = st.top->childAtDepth(1);
    ASSERT_NE(o, nullptr);
    for (double z : {-40.0, 0.0, 15.0}) {
        SCOPED_TRACE("z " + std::to_string(z));
        // Local y runs towards the camera: the top edge lies at z - 173.
        M4 m = M4::rotate(0, 60).then(M4::translate(80, 70, z));
        o->set3DMatrix(m.record());
        // The corners of the card are past the camera (w below zero).
        double sx, sy;
        ASSERT_FALSE(localToStage3D(*o, 0, -200, 0, sx, sy));
        Picture pic = drawStage(*st.list, kW, kH);
        std::vector<int> counts;
        expectMatches(pic, {Plane{m, -50, -200, 50, 200, 0xd02020}}, counts);
        EXPECT_GT(counts[1], 800);
        EXPECT_GT(counts[0], 800);
    }
}

// A 3D sprite holding a flat blue card, a green card turned a further 60
// degrees out of the sprite's plane, and a flat yellow bar drawn after the
// green card: the green card shows in its own plane (not flattened into
// the sprite's), and the bar over it.
TEST_F(RenderProjection3D, NestedObjectsDrawInTheirOwnPlanes)
{
    Matrix blueAt = Matrix::translate(-1000, 0), greenAt = Matrix::translate(600, 0), barAt = Matrix::translate(0, 0);
    Place blue, green, bar, holder;
    blue.depth = 1, blue.character = 1, blue.matrix = &blueAt;
    green.depth = 2, green.character = 2, green.matrix = &greenAt;
    bar.depth = 3, bar.character = 3, bar.matrix = &barAt;
    Matrix holderAt = Matrix::translate(0, 0);
    holder.depth = 1, holder.character = 10, holder.matrix = &holderAt;
    Stage st = load("nested.swf", {polygonShape(1, rect(-600, -600, 600, 600), 0xff2040e0),
                                   polygonShape(2, rect(-600, -500, 600, 500), 0xff20b040),
                                   polygonShape(3, rect(-1400, -100, 1400, 100), 0xffe0c020),
                                   sprite(10, {place3(blue), place3(green), place3(bar)}), place3(holder)});
    ASSERT_NE(st.top, nullptr);
    SObject* holderNode = st.top->childAtDepth(1);
    ASSERT_NE(holderNode, nullptr);
    SObject* greenCard = holderNode->childAtDepth(2);
    ASSERT_NE(greenCard, nullptr);
    M4 parent = M4::rotate(1, 25).then(M4::translate(80, 60, 40));
    // The green card's own matrix: turned about y, 30 pixels right of the sprite's origin.
    M4 own = M4::rotate(1, -60).then(M4::translate(30, 0, 0));
    holderNode->set3DMatrix(parent.record());
    greenCard->set3DMatrix(own.record());
    Picture pic = drawStage(*st.list, kW, kH);
    const std::vector<Plane> planes = {Plane{M4::translate(-50, 0, 0).then(parent), -30, -30, 30, 30, 0x2040e0},
                                       Plane{own.then(parent), -30, -25, 30, 25, 0x20b040},
                                       Plane{parent, -70, -5, 70, 5, 0xe0c020}};
    std::vector<int> counts;
    expectMatches(pic, planes, counts);
    EXPECT_GT(counts[1], 400); // blue
    EXPECT_GT(counts[2], 300); // green
    EXPECT_GT(counts[3], 100); // yellow
    // The dirty walk and the pass agree on where the green card shows.
    SRECT b;
    renderProjectedBounds(*holderNode, st.list->viewMatrix(), st.list->getAntialiasFactor(), b);
    ASSERT_FALSE(SRECT::isEmpty(b));
    const int f = st.list->getAntialiasFactor();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (x * f < b.xmin || x * f >= b.xmax || y * f < b.ymin || y * f >= b.ymax) {
                ASSERT_EQ(pic.at(x, y), 0xffffffffu) << "drawn outside the projected bounds at " << x << "," << y;
            }
}

// A shader layer: the sprite's blue-green card multiplied into the red and
// white stage by its blend shader, against the product computed here; blend
// mode 15 without a shader draws as normal.
TEST_F(RenderProjection3D, BlendShaderLayerComposesThroughItsShader)
{
    std::vector<uint8_t> bytes = qeltest::assembleShader(
        "version 1\nparam in float2 f0.xy _OutCoord\nparam out float4 f3 dst\ntexture 0 4 background\n"
        "texture 1 4 layer\nsample f1, f0.xy, t0\nsample f2, f0.xy, t1\nmul f1, f2\nmov f3, f1\n");
    ShaderByteCode code;
    ShaderTranslation t;
    ASSERT_TRUE(code.read(bytes.data(), bytes.size(), nullptr));
    ASSERT_TRUE(translateShader(code, {}, t, nullptr));
    ShaderBlend blend(t.program);

    Matrix under = Matrix::translate(0, 0), cardAt = Matrix::translate(1600, 1200), inner = Matrix::translate(0, 0);
    Place red, holder, card;
    red.depth = 1, red.character = 1, red.matrix = &under;
    card.depth = 1, card.character = 2, card.matrix = &inner;
    holder.depth = 2, holder.character = 10, holder.matrix = &cardAt;
    Stage st = load("blend.swf", {polygonShape(1, rect(0, 0, 1600, 2400), 0xffe04020),
                                  polygonShape(2, rect(-1000, -800, 1000, 800), 0xff40c0a0),
                                  sprite(10, {place3(card)}), place3(red), place3(holder)});
    ASSERT_NE(st.top, nullptr);
    SObject* layer = st.top->childAtDepth(2);
    ASSERT_NE(layer, nullptr);
    layer->setBlendMode(15);
    for (bool withShader : {true, false}) {
        SCOPED_TRACE(withShader ? "shader" : "no shader");
        layer->setBlendShader(withShader ? &blend : nullptr);
        Picture pic = drawStage(*st.list, kW, kH);
        auto product = [&](uint32_t back) {
            if (!withShader)
                return 0xff40c0a0u;
            uint32_t out = 0xff000000u;
            for (int s = 0; s < 24; s += 8)
                out |= uint32_t(std::lround(channel(back, s) * channel(0x40c0a0, s) / 255.0)) << s;
            return out;
        };
        // Inside the card over red, over white, and outside it.
        const struct {
            int x, y;
        } points[] = {{40, 40}, {75, 50}, {100, 70}, {120, 90}, {20, 100}, {150, 10}};
        for (const auto& p : points) {
            bool inCard = p.x >= 30 && p.x < 130 && p.y >= 20 && p.y < 100;
            uint32_t back = p.x < 80 ? 0xffe04020u : 0xffffffffu;
            uint32_t want = inCard ? product(back) : back, have = pic.at(p.x, p.y);
            for (int s = 0; s < 32; s += 8)
                EXPECT_LE(std::abs(channel(have, s) - channel(want, s)), 2)
                    << p.x << "," << p.y << ": " << std::hex << have << " not " << want;
        }
    }
    layer->setBlendShader(nullptr);
}

// A turned card under two small flat squares at opposite corners: moving
// both dirties two rectangles over the card, and the update draws the
// card's plane once for both; the kept picture is the full redraw's and
// matches the reference.
TEST_F(RenderProjection3D, PlaneIsDrawnOncePerUpdateForAllItsDirtyRectangles)
{
    Matrix cardAt = Matrix::translate(0, 0), a0 = Matrix::translate(400, 400), b0 = Matrix::translate(2800, 2000);
    Place card, a, b;
    card.depth = 1, card.character = 1, card.matrix = &cardAt;
    a.depth = 2, a.character = 2, a.matrix = &a0;
    b.depth = 3, b.character = 2, b.matrix = &b0;
    Stage st = load("once.swf", {polygonShape(1, rect(-1400, -1000, 1400, 1000), 0xffd02020),
                                 polygonShape(2, rect(-100, -100, 100, 100), 0xff2040e0), place3(card), place3(a),
                                 place3(b)});
    ASSERT_NE(st.top, nullptr);
    SObject* c = st.top->childAtDepth(1);
    SObject* sa = st.top->childAtDepth(2);
    SObject* sb = st.top->childAtDepth(3);
    ASSERT_TRUE(c && sa && sb);
    M4 m = M4::rotate(1, 35).then(M4::rotate(0, -20)).then(M4::translate(80, 60, 30));
    c->set3DMatrix(m.record());
    StageRenderer renderer;
    Picture kept{kW, kH, std::vector<uint32_t>(size_t(kW) * kH, 0)};
    renderer.render(*st.list, kept.surface());
    EXPECT_EQ(renderer.planesDrawn(), 1);
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        MATRIX ma = sa->matrix, mb = sb->matrix;
        ma.tx += 60, mb.ty -= 60;
        sa->setMatrix(ma), sb->setMatrix(mb);
        sa->markChanged(SObject::kChangePosition), sb->markChanged(SObject::kChangePosition);
        dirtyRedrawAsFull(renderer, *st.list, kept);
        ASSERT_GE(renderer.drawnCount(), 2);
        EXPECT_EQ(renderer.planesDrawn(), 1);
        const double ax = ma.tx / 20.0, ay = ma.ty / 20.0, bx = mb.tx / 20.0, by = mb.ty / 20.0;
        std::vector<int> counts;
        expectMatches(kept, {Plane{m, -70, -50, 70, 50, 0xd02020}, Plane{M4::identity(), ax - 5, ay - 5, ax + 5, ay + 5, 0x2040e0},
                             Plane{M4::identity(), bx - 5, by - 5, bx + 5, by + 5, 0x2040e0}},
                      counts);
        EXPECT_GT(counts[1], 2000);
        EXPECT_GT(counts[2], 20);
        EXPECT_GT(counts[3], 20);
    }
}

// A filter that passes its source through, reaching two pixels further: the
// filtered surface path with pixels the reference can predict.
class PassFilter final : public SurfaceFilterList {
public:
    bool isEmpty() const override { return false; }
    SurfaceFilterOutset outset(const SurfaceFilterScale&) const override { return SurfaceFilterOutset{2, 2, 2, 2}; }
    bool apply(const SurfacePixels& src, const SurfacePixels& dst, const SurfaceFilterScale&) override
    {
        for (int y = 0; y < src.height; ++y)
            std::memcpy(&dst.at(0, y), &src.at(0, y), size_t(src.width) * 4);
        return true;
    }
};

// A flat sprite drawn through a surface of its own (cacheAsBitmap, a
// filter) holding a card turned towards the camera, so that its picture
// reaches far past the sprite's flattened box: the surface covers the
// projected card, which shows whole against the reference; moving the card
// redraws it there (dirty redraw equals the full one).
TEST_F(RenderProjection3D, CachedAndFilteredAncestorsCoverTheirProjectedChildren)
{
    Matrix holderAt = Matrix::translate(0, 0), cardAt = Matrix::translate(0, 0);
    Place holder, card;
    card.depth = 1, card.character = 1, card.matrix = &cardAt;
    holder.depth = 1, holder.character = 10, holder.matrix = &holderAt;
    Stage st = load("cached3d.swf", {polygonShape(1, rect(-700, -500, 700, 500), 0xff20b040),
                                     sprite(10, {place3(card)}), place3(holder)});
    ASSERT_NE(st.top, nullptr);
    SObject* holderNode = st.top->childAtDepth(1);
    ASSERT_NE(holderNode, nullptr);
    SObject* cardNode = holderNode->childAtDepth(1);
    ASSERT_NE(cardNode, nullptr);
    const struct {
        const char* what;
        bool cached, filtered;
    } cases[] = {{"plain", false, false}, {"cacheAsBitmap", true, false}, {"filter", false, true}, {"both", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setRenderCacheAsBitmap(*holderNode, c.cached);
        setRenderFilters(*holderNode, c.filtered ? std::make_shared<PassFilter>() : nullptr);
        ASSERT_EQ(usesOwnSurface(*holderNode), c.cached || c.filtered);
        StageRenderer renderer;
        Picture kept{kW, kH, std::vector<uint32_t>(size_t(kW) * kH, 0)};
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            // Nearer the camera and turned: about twice the flat box.
            M4 m = M4::rotate(1, 30 + 10 * step).then(M4::rotate(0, 15)).then(M4::translate(70 + 5 * step, 60, -60));
            cardNode->set3DMatrix(m.record());
            Picture full = dirtyRedrawAsFull(renderer, *st.list, kept);
            std::vector<int> counts;
            expectMatches(full, {Plane{m, -35, -25, 35, 25, 0x20b040}}, counts);
            // The flat box is 70 x 50 pixels; far more shows.
            EXPECT_GT(counts[1], 3 * 70 * 50 / 2);
        }
        setRenderCacheAsBitmap(*holderNode, false);
        setRenderFilters(*holderNode, nullptr);
    }
}

// A blue rectangle over the whole stage shown only through a card turned in
// 3D: as a clip layer, as a flat clip-layer sprite holding the card, and as
// a script mask. The blue shows where the card is projected (the reference
// solves the card's plane), also when the card reaches past the camera and
// is cut at the near plane; the dirty redraw equals the full one.
TEST_F(RenderProjection3D, MasksAndClipLayersClipWithTheirProjectedShape)
{
    Matrix at = Matrix::translate(0, 0);
    Place layer, holderLayer, blue, card, inHolder;
    layer.depth = 1, layer.character = 1, layer.matrix = &at, layer.clipDepth = 2;
    blue.depth = 2, blue.character = 2, blue.matrix = &at;
    holderLayer.depth = 1, holderLayer.character = 10, holderLayer.matrix = &at, holderLayer.clipDepth = 2;
    inHolder.depth = 1, inHolder.character = 1, inHolder.matrix = &at;
    card.depth = 3, card.character = 1, card.matrix = &at;
    const auto cardShape = polygonShape(1, rect(-1000, -4000, 1000, 4000), 0xffd02020);
    const auto blueShape = polygonShape(2, rect(-200, -200, kW * 20 + 200, kH * 20 + 200), 0xff2040e0);
    enum Kind { kClipLayer, kLayerHoldingCard, kScriptMask };
    const struct {
        const char* what;
        Kind kind;
    } cases[] = {{"3D clip layer", kClipLayer}, {"clip layer holding a 3D card", kLayerHoldingCard},
                 {"3D script mask", kScriptMask}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<uint8_t>> tags = {cardShape, blueShape};
        if (c.kind == kClipLayer)
            tags.push_back(place3(layer));
        if (c.kind == kLayerHoldingCard) {
            tags.push_back(sprite(10, {place3(inHolder)}));
            tags.push_back(place3(holderLayer));
        }
        tags.push_back(place3(blue));
        if (c.kind == kScriptMask)
            tags.push_back(place3(card));
        Stage st = load("mask3d.swf", tags);
        ASSERT_NE(st.top, nullptr);
        SObject* masked = st.top->childAtDepth(2);
        SObject* turned = c.kind == kScriptMask ? st.top->childAtDepth(3) : st.top->childAtDepth(1);
        ASSERT_TRUE(masked && turned);
        if (c.kind == kLayerHoldingCard)
            turned = turned->childAtDepth(1);
        ASSERT_NE(turned, nullptr);
        if (c.kind == kScriptMask) {
            ASSERT_TRUE(masked->setMask(turned));
        }
        StageRenderer renderer;
        Picture kept{kW, kH, std::vector<uint32_t>(size_t(kW) * kH, 0)};
        const M4 turns[] = {M4::rotate(1, 50).then(M4::rotate(0, -20)).then(M4::translate(80, 60, 20)),
                            M4::rotate(1, 35).then(M4::translate(60, 50, 60)),
                            // Tipped back past the camera: cut at the near plane.
                            M4::rotate(0, 60).then(M4::translate(80, 70, 0))};
        for (const M4& m : turns) {
            turned->set3DMatrix(m.record());
            Picture full = dirtyRedrawAsFull(renderer, *st.list, kept);
            std::vector<int> counts;
            expectMatches(full, {Plane{m, -50, -200, 50, 200, 0x2040e0}}, counts);
            EXPECT_GT(counts[1], 1000);
            EXPECT_GT(counts[0], 1000);
        }
    }
}

} // namespace

// A card with filters of its own (a drop shadow, a blur and a glow, at each
// quality): the filtered picture is drawn in the card's plane. The
// reference draws the flat card one pixel per local pixel, filters it with
// the scalar filter code and samples it bilinearly at each pixel centre's
// plane point, over white; pixels whose reference 3x3 neighbourhood is
// smooth (within 24 per channel) must match it within 24. Many of those lie
// in the filters' reach outside the card; the dirty redraw equals the full
// one as the card turns.
TEST_F(RenderProjection3D, CardWithFiltersShowsItsFilteredPictureInItsPlane)
{
    setBlurVectorLines(false);
    Matrix at = Matrix::translate(0, 0);
    Place card;
    card.depth = 1, card.character = 1, card.matrix = &at;
    Stage st = load("filtered3d.swf", {polygonShape(1, rect(-700, -500, 700, 500), 0xff20b040), place3(card)});
    ASSERT_NE(st.top, nullptr);
    SObject* cardNode = st.top->childAtDepth(1);
    ASSERT_NE(cardNode, nullptr);
    auto shadow = [](int quality) {
        auto f = std::make_unique<DropShadowFilter>();
        f->blurX = f->blurY = 6, f->distance = 6, f->quality = quality, f->color = 0xff202080u;
        return std::unique_ptr<BitmapFilter>(std::move(f));
    };
    auto blur = [](int quality) {
        auto f = std::make_unique<BlurFilter>();
        f->blurX = 8, f->blurY = 5, f->quality = quality;
        return std::unique_ptr<BitmapFilter>(std::move(f));
    };
    auto glow = [](int quality) {
        auto f = std::make_unique<DropShadowFilter>();
        f->blurX = f->blurY = 10, f->distance = 0, f->quality = quality, f->color = 0xffe03020u, f->strength = 512;
        return std::unique_ptr<BitmapFilter>(std::move(f));
    };
    const struct {
        const char* what;
        std::unique_ptr<BitmapFilter> (*make)(int);
    } kinds[] = {{"drop shadow", +shadow}, {"blur", +blur}, {"glow", +glow}};
    const Camera cam = camera();
    M4 cardM = M4::identity();
    for (const auto& kind : kinds)
        for (int quality : {1, 2, 3}) {
            SCOPED_TRACE(std::string(kind.what) + " quality " + std::to_string(quality));
            FilterList list;
            list.append(kind.make(quality));
            // The reference: the flat card with room for the filters, filtered.
            constexpr int kPad = 40;
            const int fw = 70 + 2 * kPad, fh = 50 + 2 * kPad;
            std::vector<uint32_t> flat(size_t(fw) * fh, 0);
            for (int y = kPad; y < kPad + 50; ++y)
                for (int x = kPad; x < kPad + 70; ++x)
                    flat[size_t(y) * fw + x] = 0xff20b040u;
            FilterSurface src{flat.data(), fw, fh, fw * 4, FilterSurface::kFormatPremultiplied};
            FilterBuffer out;
            int32_t ox = 0, oy = 0;
            ASSERT_TRUE(list.render(src, out, ox, oy, FilterScale{}, FilterEnv{}));
            // Local point (x, y) is at reference pixel (x + 35 + kPad + ox, ...) minus a half.
            auto reference = [&](double sx, double sy) {
                double x, y;
                if (!planePoint(cardM, cam, sx, sy, x, y))
                    return 0xffffffu;
                double u = x + 35 + kPad + ox - 0.5, v = y + 25 + kPad + oy - 0.5;
                int iu = int(std::floor(u)), iv = int(std::floor(v));
                double fu = u - iu, fv = v - iv, acc[4] = {0, 0, 0, 0};
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i) {
                        int px = iu + i, py = iv + j;
                        uint32_t w = px >= 0 && py >= 0 && px < out.surface.width && py < out.surface.height
                                         ? out.surface.at(px, py)
                                         : 0;
                        double k = (i ? fu : 1 - fu) * (j ? fv : 1 - fv);
                        for (int c = 0; c < 4; ++c)
                            acc[c] += k * ((w >> (8 * c)) & 255);
                    }
                uint32_t rgb = 0;
                for (int c = 0; c < 3; ++c)
                    rgb |= uint32_t(std::lround(std::min(255.0, acc[c] + 255 - acc[3]))) << (8 * c);
                return rgb;
            };
            setRenderFilters(*cardNode, std::make_shared<FilterSurfaceList>(list));
            StageRenderer renderer;
            Picture kept{kW, kH, std::vector<uint32_t>(size_t(kW) * kH, 0)};
            for (int step = 0; step < 3; ++step) {
                SCOPED_TRACE("step " + std::to_string(step));
                cardM = M4::rotate(1, 20 + 12 * step).then(M4::rotate(0, -10)).then(M4::translate(78 + 3 * step, 60, 20));
                cardNode->set3DMatrix(cardM.record());
                Picture full = dirtyRedrawAsFull(renderer, *st.list, kept);
                int held = 0, filteredHeld = 0, wrong = 0;
                for (int y = 1; y + 1 < kH; ++y)
                    for (int x = 1; x + 1 < kW; ++x) {
                        uint32_t want = reference(x + 0.5, y + 0.5);
                        bool smooth = true;
                        for (int j = -1; j <= 1 && smooth; ++j)
                            for (int i = -1; i <= 1 && smooth; ++i) {
                                smooth = within(reference(x + 0.5 + i, y + 0.5 + j), want, 24);
                            }
                        if (!smooth)
                            continue;
                        ++held;
                        // Neither white stage nor the plain card: the filters' work.
                        if (want != 0xffffffu && want != 0x20b040u)
                            ++filteredHeld;
                        uint32_t have = full.at(x, y);
                        if (!within(have, want, 24) && ++wrong <= 5)
                            ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << have << " not " << want;
                    }
                EXPECT_EQ(wrong, 0);
                EXPECT_GT(held, kW * kH / 2);
                EXPECT_GT(filteredHeld, 25);
            }
        }
    setRenderFilters(*cardNode, nullptr);
    setBlurVectorLines(true);
}
