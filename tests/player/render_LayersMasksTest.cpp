// Blend modes, clip layers, script masks, scrollRect, opaque backgrounds and
// cacheAsBitmap drawn through the stage pass, each against a float reference
// that composites the same geometry sample by sample.
#include <gtest/gtest.h>

#include "player/movie/RenderSurfaces.h"
#include "player/movie/SObject.h"
#include "tests/player/render_Scenes.h"

using namespace coreplayer;
using namespace rendertest;
using qeltest::Matrix;

namespace {

constexpr int W = 64, H = 48;
constexpr int kSamples = 8; // per pixel side in the reference

// A premultiplied float pixel with the usual operators.
Px over(const Px& s, const Px& d)
{
    return Px{s.r + d.r * (1 - s.a), s.g + d.g * (1 - s.a), s.b + d.b * (1 - s.a), s.a + d.a * (1 - s.a)};
}

Px premul(const Rgba& c, double coverage)
{
    double a = c.a * coverage;
    return Px{c.r * a, c.g * a, c.b * a, a};
}

// One channel of a separable blend mode, premultiplied (destination alpha da).
double blendChannel(int mode, double s, double sa, double d, double da)
{
    switch (mode) {
    case 3: return s * (1 - da) + s * d + d * (1 - sa);
    case 4: return s + d - s * d;
    case 5: return std::max(d + s * (1 - da), s + d * (1 - sa));
    case 6: return std::min(d + s * (1 - da), s + d * (1 - sa));
    case 7: return s + d - 2 * std::min(sa * d, da * s);
    case 8: return std::min(1.0, s + d);
    case 9: return std::max(0.0, d - s);
    case 10: return sa * (1 - d) + d * (1 - sa) + 0 * da;
    case 13:
    case 14: {
        bool upper = mode == 13 ? 2 * d > da : 2 * s > sa;
        double term = upper ? sa * da - 2 * (da - d) * (sa - s) : 2 * s * d;
        return std::clamp(term + s * (1 - da) + d * (1 - sa), 0.0, 1.0);
    }
    default: return s + d * (1 - sa);
    }
}

Px blend(int mode, const Px& s, const Px& d)
{
    if (mode <= 2) return over(s, d);
    Px out{blendChannel(mode, s.r, s.a, d.r, d.a), blendChannel(mode, s.g, s.a, d.g, d.a),
           blendChannel(mode, s.b, s.a, d.b, d.a), 0};
    out.a = mode == 8 || mode == 9 ? std::min(1.0, s.a + d.a) : s.a + d.a - s.a * d.a;
    return out;
}

// Sample positions of a pixel.
template <typename F> Px samplePixel(int x, int y, F f)
{
    Px sum;
    for (int j = 0; j < kSamples; ++j)
        for (int i = 0; i < kSamples; ++i) {
            Px p = f(x + (i + 0.5) / kSamples, y + (j + 0.5) / kSamples);
            sum.r += p.r, sum.g += p.g, sum.b += p.b, sum.a += p.a;
        }
    double n = kSamples * kSamples;
    return Px{sum.r / n, sum.g / n, sum.b / n, sum.a / n};
}

Poly scaled(const Poly& p, double k, double dx = 0, double dy = 0)
{
    Poly q;
    for (const Pt& v : p) q.push_back({v.x * k + dx, v.y * k + dy});
    return q;
}

class RenderLayersMasks : public qelplayertest::PlayerFixture {
protected:
    std::unique_ptr<CorePlayer> load(const std::vector<std::vector<uint8_t>>& tags)
    {
        auto player = std::make_unique<CorePlayer>(settings());
        LoadResult r = player->loadRootMovie(writeFile("scene.swf", movie(W, H, tags)));
        EXPECT_TRUE(r.ok) << r.error;
        player->layoutStageView(W, H);
        return player;
    }
    static Picture draw(CorePlayer& player)
    {
        Picture p{W, H, std::vector<uint32_t>(size_t(W) * H, 0)};
        StageRenderOptions o;
        o.aaFactor = 4;
        renderStage(*player.mainDisplayList(), p.surface(), o);
        return p;
    }
    // Edges are sampled 4 x 4 on a quarter-pixel grid: an edge pixel may be
    // off by a quarter of the contrast; the reference's own 8 x 8 sampling
    // adds an eighth. Elsewhere rounding of 8-bit steps only.
    static void expectClose(const Picture& p, const std::vector<uint32_t>& ref, const std::string& what)
    {
        Difference d = compare(p.pixels, ref, W, 255 / 4 + 255 / 8 + 3);
        EXPECT_EQ(d.over, 0) << what << ": first at " << d.firstX << "," << d.firstY << " largest " << d.largest;
        Difference fine = compare(p.pixels, ref, W, 4);
        // Only pixels on edges may differ by more than rounding.
        EXPECT_LT(fine.over, W * H / 6) << what;
    }
};

// Background, a red band, then a sprite of two overlapping translucent
// shapes drawn with each blend mode; alpha and erase inside a layer.
TEST_F(RenderLayersMasks, EveryBlendModeInATreeMatchesTheReference)
{
    const Poly band = rect(0, 0, 640, 480);           // left half, twips
    const Poly a = rect(200, 100, 1100, 700);
    const Poly b = {{500, 200}, {1200, 400}, {700, 900}};
    const uint32_t bg = 0x406080, bandColour = 0xffd03020, ca = 0xc040e060, cb = 0x902060ff;
    for (int mode = 1; mode <= 14; ++mode) {
        bool inLayer = mode == 11 || mode == 12;
        Place inner1, inner2, bandPlace, spritePlace;
        inner1.depth = 1, inner1.character = 2;
        inner2.depth = 2, inner2.character = 3;
        std::vector<std::vector<uint8_t>> tags = {background(bg), polygonShape(1, band, bandColour),
                                                  polygonShape(2, a, ca), polygonShape(3, b, cb)};
        if (inLayer) {
            // The layer holds the band and the blending sprite.
            Place s;
            s.depth = 2, s.character = 10, s.blendMode = mode;
            Place bandIn;
            bandIn.depth = 1, bandIn.character = 1;
            tags.push_back(sprite(10, {place3(inner1), place3(inner2)}));
            tags.push_back(sprite(11, {place3(bandIn), place3(s)}));
            Place layer;
            layer.depth = 1, layer.character = 11, layer.blendMode = 2;
            tags.push_back(place3(layer));
        } else {
            spritePlace.depth = 2, spritePlace.character = 10, spritePlace.blendMode = mode;
            bandPlace.depth = 1, bandPlace.character = 1;
            tags.push_back(sprite(10, {place3(inner1), place3(inner2)}));
            tags.push_back(place3(bandPlace));
            tags.push_back(place3(spritePlace));
        }
        auto player = load(tags);
        Picture p = draw(*player);

        const Poly bandPx = scaled(band, 0.05), aPx = scaled(a, 0.05), bPx = scaled(b, 0.05);
        std::vector<uint32_t> ref(size_t(W) * H);
        Rgba bgc = fromArgb(0xff000000u | bg), bandc = fromArgb(bandColour), cac = fromArgb(ca), cbc = fromArgb(cb);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                Px px = samplePixel(x, y, [&](double sx, double sy) {
                    Px stage = premul(bgc, 1);
                    Px bandP = premul(bandc, inside(bandPx, sx, sy));
                    Px group = over(premul(cbc, inside(bPx, sx, sy)), premul(cac, inside(aPx, sx, sy)));
                    if (!inLayer) return blend(mode, group, over(bandP, stage));
                    Px layer = bandP;
                    // Alpha and erase act where the blending object draws;
                    // the layer elsewhere stays as it is.
                    double k = mode == 11 ? (group.a > 0 ? group.a : 1) : 1 - group.a;
                    layer = Px{layer.r * k, layer.g * k, layer.b * k, layer.a * k};
                    return over(layer, stage);
                });
                ref[size_t(y) * W + x] = toWord(px);
            }
        expectClose(p, ref, "blend mode " + std::to_string(mode));
    }
}

// Two sibling sprites (children only, no drawing of their own) with blend
// modes of their own that overlap: each is a group of its own, the second
// blended over what the first made of the stage.
TEST_F(RenderLayersMasks, OverlappingSiblingGroupsBlendOneAfterTheOther)
{
    const Poly a = rect(100, 100, 800, 700), b = rect(400, 300, 1200, 900);
    const uint32_t bg = 0x406080, ca = 0xd0e0a040, cb = 0xb04080e0;
    Place pa, pb, sa, sb;
    pa.depth = 1, pa.character = 1;
    pb.depth = 1, pb.character = 2;
    std::vector<std::vector<uint8_t>> tags = {background(bg), polygonShape(1, a, ca), polygonShape(2, b, cb),
                                              sprite(10, {place3(pa)}), sprite(11, {place3(pb)})};
    sa.depth = 1, sa.character = 10, sa.blendMode = 3; // multiply
    sb.depth = 2, sb.character = 11, sb.blendMode = 7; // difference
    tags.push_back(place3(sa));
    tags.push_back(place3(sb));
    auto player = load(tags);
    Picture p = draw(*player);
    const Poly aPx = scaled(a, 0.05), bPx = scaled(b, 0.05);
    std::vector<uint32_t> ref(size_t(W) * H);
    Rgba bgc = fromArgb(0xff000000u | bg), cac = fromArgb(ca), cbc = fromArgb(cb);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Px px = samplePixel(x, y, [&](double sx, double sy) {
                Px stage = blend(3, premul(cac, inside(aPx, sx, sy)), premul(bgc, 1));
                return blend(7, premul(cbc, inside(bPx, sx, sy)), stage);
            });
            ref[size_t(y) * W + x] = toWord(px);
        }
    expectClose(p, ref, "sibling groups");
}

// A clip layer over two depths, a clip layer inside a clipped sprite (the
// two clips intersect) and a script mask on a sprite.
TEST_F(RenderLayersMasks, ClipLayersNestedClipsAndScriptMasksMatchTheReference)
{
    const Poly big = rect(0, 0, 1280, 960);
    const Poly maskA = {{100, 100}, {900, 150}, {600, 800}};
    const Poly maskB = rect(300, 0, 1100, 500);
    const Poly bar = rect(0, 300, 1280, 600);
    const uint32_t bg = 0x202020, c1 = 0xff30c0f0, c2 = 0x80f0f030, c3 = 0xffe04080;
    Place clip, under1, under2, after, inSprite, clipInSprite, spriteP;
    clip.depth = 1, clip.character = 2, clip.clipDepth = 3;   // clips depths 2 and 3
    under1.depth = 2, under1.character = 1;                   // big, c1
    under2.depth = 3, under2.character = 10;                  // sprite: its own clip inside
    clipInSprite.depth = 1, clipInSprite.character = 3, clipInSprite.clipDepth = 2;
    inSprite.depth = 2, inSprite.character = 4;               // bar, c2
    after.depth = 4, after.character = 5;                     // unclipped
    auto player = load({background(bg), polygonShape(1, big, c1), polygonShape(2, maskA, 0xff000000),
                        polygonShape(3, maskB, 0xff000000), polygonShape(4, bar, c2),
                        polygonShape(5, rect(900, 700, 1200, 900), c3),
                        sprite(10, {place3(clipInSprite), place3(inSprite)}), place3(clip), place3(under1),
                        place3(under2), place3(after)});
    Picture p = draw(*player);
    const Poly mA = scaled(maskA, 0.05), mB = scaled(maskB, 0.05), barPx = scaled(bar, 0.05),
               lastPx = scaled(rect(900, 700, 1200, 900), 0.05);
    std::vector<uint32_t> ref(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ref[size_t(y) * W + x] = toWord(samplePixel(x, y, [&](double sx, double sy) {
                Px s = premul(fromArgb(0xff000000u | bg), 1);
                bool inA = inside(mA, sx, sy);
                s = over(premul(fromArgb(c1), inA), s);
                s = over(premul(fromArgb(c2), inA && inside(mB, sx, sy) && inside(barPx, sx, sy)), s);
                return over(premul(fromArgb(c3), inside(lastPx, sx, sy)), s);
            }));
    expectClose(p, ref, "clip layers");

    // The same content masked by script: the band sprite shows only inside
    // the triangle at depth 5 (which itself is not drawn).
    DisplayList& list = *player->mainDisplayList();
    SObject* maskNode = nullptr;
    SObject* masked = nullptr;
    for (SObject* c = list.getRoot()->firstChild->firstChild; c; c = c->nextSibling) {
        if (c->depth == 1) maskNode = c;
        if (c->depth == 4) masked = c;
    }
    ASSERT_TRUE(maskNode && masked);
    maskNode->setClipDepth(0);
    masked->setMask(maskNode);
    Picture q = draw(*player);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ref[size_t(y) * W + x] = toWord(samplePixel(x, y, [&](double sx, double sy) {
                Px s = premul(fromArgb(0xff000000u | bg), 1);
                s = over(premul(fromArgb(c1), 1), s);
                s = over(premul(fromArgb(c2), inside(mB, sx, sy) && inside(barPx, sx, sy)), s);
                return over(premul(fromArgb(c3), inside(lastPx, sx, sy) && inside(mA, sx, sy)), s);
            }));
    expectClose(q, ref, "script mask");
}

// scrollRect shows the content from its origin at the object's place,
// clipped to its size; an opaque background fills it; cacheAsBitmap draws
// the same picture as drawing directly.
TEST_F(RenderLayersMasks, ScrollRectBackgroundAndCachedSurfacesMatchTheReference)
{
    const Poly shape = {{0, 0}, {800, 100}, {300, 700}};
    const uint32_t bg = 0xffffff, colour = 0xc0208040, back = 0x3040a0;
    Place s;
    s.depth = 1, s.character = 10;
    Matrix at = Matrix::translate(300, 200);
    s.matrix = &at;
    Place inner;
    inner.depth = 1, inner.character = 1;
    auto player = load({background(bg), polygonShape(1, shape, colour), sprite(10, {place3(inner)}), place3(s)});
    SObject* node = player->mainDisplayList()->getRoot()->firstChild->firstChild;
    ASSERT_NE(node, nullptr);
    SRECT scroll{200, 700, 100, 500}; // 500 x 400 twips from (200, 100)
    setRenderScrollRect(*node, &scroll);
    setRenderOpaqueBackground(*node, true, back);
    Picture p = draw(*player);
    const Poly shown = scaled(shape, 0.05, (300 - 200) * 0.05, (200 - 100) * 0.05);
    const Poly clipPx = scaled(rect(0, 0, 500, 400), 0.05, 15, 10);
    std::vector<uint32_t> ref(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ref[size_t(y) * W + x] = toWord(samplePixel(x, y, [&](double sx, double sy) {
                Px st = premul(fromArgb(0xff000000u | bg), 1);
                bool in = inside(clipPx, sx, sy);
                st = over(premul(fromArgb(0xff000000u | back), in), st);
                return over(premul(fromArgb(colour), in && inside(shown, sx, sy)), st);
            }));
    expectClose(p, ref, "scrollRect");

    // The same object through its own surface: pixel for pixel the same
    // within rounding of the surface's copy.
    setRenderCacheAsBitmap(*node, true);
    Picture cached = draw(*player);
    Difference d = compare(cached.pixels, p.pixels, W, 2);
    EXPECT_EQ(d.over, 0) << "cacheAsBitmap: first at " << d.firstX << "," << d.firstY << " largest " << d.largest;
}

} // namespace

namespace {

// A filter of the test that moves its source dx pixels right and tints it:
// it shows where the pass puts the filtered picture and that the reach it
// reports is drawn.
class ShiftFilter final : public SurfaceFilterList {
public:
    explicit ShiftFilter(int dx) : dx_(dx) {}
    bool isEmpty() const override { return false; }
    SurfaceFilterOutset outset(const SurfaceFilterScale&) const override { return SurfaceFilterOutset{0, dx_, 0, 0}; }
    bool apply(const SurfacePixels& src, const SurfacePixels& dst, const SurfaceFilterScale&) override
    {
        for (int y = 0; y < src.height; ++y)
            for (int x = dx_; x < src.width; ++x) dst.at(x, y) = src.at(x - dx_, y);
        ++calls;
        return true;
    }
    int calls = 0;

private:
    int dx_;
};

TEST_F(RenderLayersMasks, FilteredObjectsDrawTheFilterOutputAtTheirPlace)
{
    const Poly shape = rect(100, 100, 500, 400);
    const uint32_t bg = 0xffffff, colour = 0xff2050a0;
    Place s;
    s.depth = 1, s.character = 1;
    auto player = load({background(bg), polygonShape(1, shape, colour), place3(s)});
    SObject* node = player->mainDisplayList()->getRoot()->firstChild->firstChild;
    ASSERT_NE(node, nullptr);
    auto filter = std::make_shared<ShiftFilter>(7);
    setRenderFilters(*node, filter);
    Picture p = draw(*player);
    EXPECT_EQ(filter->calls, 1);
    const Poly moved = scaled(shape, 0.05, 7, 0);
    std::vector<uint32_t> ref(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ref[size_t(y) * W + x] = toWord(samplePixel(x, y, [&](double sx, double sy) {
                return over(premul(fromArgb(colour), inside(moved, sx, sy)), premul(fromArgb(0xff000000u | bg), 1));
            }));
    expectClose(p, ref, "filtered");
    // Without filters (an empty list included) the object draws directly.
    setRenderFilters(*node, nullptr);
    Picture plain = draw(*player);
    EXPECT_EQ(plain.at(6, 10), 0xff2050a0u);
    EXPECT_EQ(plain.at(26, 10), 0xffffffffu);
}

} // namespace

namespace {

// Filters that reach too far or fail: the object is drawn, no buffer beyond
// the surface limits is made.
class BadFilter final : public SurfaceFilterList {
public:
    BadFilter(int32_t reach, bool works) : reach_(reach), works_(works) {}
    bool isEmpty() const override { return false; }
    SurfaceFilterOutset outset(const SurfaceFilterScale&) const override
    {
        return SurfaceFilterOutset{reach_, reach_, reach_, reach_};
    }
    bool apply(const SurfacePixels& src, const SurfacePixels&, const SurfaceFilterScale&) override
    {
        largest = std::max<int64_t>(largest, int64_t(src.width) * src.height);
        return works_;
    }
    int64_t largest = 0;

private:
    int32_t reach_;
    bool works_;
};

TEST_F(RenderLayersMasks, FiltersThatReachTooFarOrFailStillDrawTheObject)
{
    const uint32_t colour = 0xff2050a0;
    Place s;
    s.depth = 1, s.character = 1;
    auto player = load({background(0xffffff), polygonShape(1, rect(100, 100, 500, 400), colour), place3(s)});
    SObject* node = player->mainDisplayList()->getRoot()->firstChild->firstChild;
    ASSERT_NE(node, nullptr);
    struct Case {
        const char* what;
        int32_t reach;
        bool works;
    } cases[] = {
        {"negative reach counts as none", -50, false},
        {"a failed filter leaves the source", 3, false},
        {"reach beyond the surface limit", 1 << 30, true},
        {"reach at the limit", kMaxSurfaceSide, true},
    };
    for (const Case& c : cases) {
        auto f = std::make_shared<BadFilter>(c.reach, c.works);
        setRenderFilters(*node, f);
        Picture p = draw(*player);
        EXPECT_EQ(p.at(10, 10), colour) << c.what;
        EXPECT_EQ(p.at(40, 30), 0xffffffffu) << c.what;
        EXPECT_LE(f->largest, kMaxSurfacePixels) << c.what;
    }
}

} // namespace

namespace {

// A filtered sprite keeps its filtered pixels: drawn again unchanged, or
// under a new colour transform of its own, it is not filtered again; a
// change inside it filters it again.
TEST_F(RenderLayersMasks, FilteredPicturesAreReusedUntilTheirContentChanges)
{
    Place inner, s;
    inner.depth = 1, inner.character = 1;
    s.depth = 1, s.character = 10;
    auto player = load({background(0xffffff), polygonShape(1, rect(100, 100, 500, 400), 0xff2050a0),
                        sprite(10, {place3(inner)}), place3(s)});
    SObject* node = player->mainDisplayList()->getRoot()->firstChild->firstChild;
    ASSERT_TRUE(node && node->firstChild);
    auto filter = std::make_shared<ShiftFilter>(3);
    setRenderFilters(*node, filter);
    Picture first = draw(*player);
    Picture again = draw(*player);
    EXPECT_EQ(filter->calls, 1);
    EXPECT_EQ(again.pixels, first.pixels);

    ColorTransform half{1, 128, 0, 256, 0, 256, 0, 256, 0};
    node->setColorTransform(half);
    node->markChanged(SObject::kChangeGeneral);
    Picture faded = draw(*player);
    EXPECT_EQ(filter->calls, 1) << "the colour transform applies to the kept picture";
    EXPECT_NE(faded.at(10, 10), first.at(10, 10));

    SObject* child = node->firstChild;
    MATRIX m = child->matrix;
    m.tx += 200;
    child->setMatrix(m);
    child->markChanged(SObject::kChangePosition);
    Picture moved = draw(*player);
    EXPECT_EQ(filter->calls, 2);
    EXPECT_NE(moved.pixels, faded.pixels);
}

} // namespace

// A clip layer whose sprite holds overlapping shapes: the clip is their
// union, overlaps included, whether the shapes are whole or cross each other.
TEST_F(RenderLayersMasks, OverlappingShapesOfOneMaskClipAsTheirUnion)
{
    const Poly big = rect(0, 0, 1280, 960);
    const Poly a = rect(100, 100, 700, 600), b = rect(400, 300, 1100, 800), c = {{200, 50}, {1000, 450}, {300, 900}};
    const uint32_t bg = 0x204060, fill = 0xffe08020;
    Place pa, pb, pc, clip, under;
    pa.depth = 1, pa.character = 2;
    pb.depth = 2, pb.character = 3;
    pc.depth = 3, pc.character = 4;
    clip.depth = 1, clip.character = 10, clip.clipDepth = 2;
    under.depth = 2, under.character = 1;
    auto player = load({background(bg), polygonShape(1, big, fill), polygonShape(2, a, 0xff000000),
                        polygonShape(3, b, 0xff000000), polygonShape(4, c, 0xff000000),
                        sprite(10, {place3(pa), place3(pb), place3(pc)}), place3(clip), place3(under)});
    Picture p = draw(*player);
    const Poly aPx = scaled(a, 0.05), bPx = scaled(b, 0.05), cPx = scaled(c, 0.05);
    std::vector<uint32_t> ref(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ref[size_t(y) * W + x] = toWord(samplePixel(x, y, [&](double sx, double sy) {
                bool in = inside(aPx, sx, sy) || inside(bPx, sx, sy) || inside(cPx, sx, sy);
                return over(premul(fromArgb(fill), in), premul(fromArgb(0xff000000u | bg), 1));
            }));
    expectClose(p, ref, "overlapping mask shapes");
    // Inside all three: the fill shows.
    EXPECT_EQ(p.pixels[size_t(20) * W + 25], 0xffe08020u);
}
