// Each bitmap filter kind, at each quality where it has one, on a sprite of a
// stage drawn by the render pass, against the sprite's rectangle filled in
// doubles, filtered by the filter tests' float references and composited
// over the stage colour; and the filtered sprite's dirty area, which must
// take in the filter's reach when the sprite moves.
#include <gtest/gtest.h>

#include <functional>

#include "player/movie/RasterTarget.h"
#include "player/movie/RenderSurfaces.h"
#include "player/movie/RenderUpdate.h"
#include "player/movie/SObject.h"
#include "render/bitmap/BlurFilter.h"
#include "render/bitmap/FilterSurfaceList.h"
#include "tests/player/render_Scenes.h"
#include "tests/render/bitmap/filter_FilterTestSupport.h"

using namespace coreplayer;
using namespace rendertest;
using filtertest::Planes;
using qeltest::Matrix;

namespace {

constexpr int W = 64, H = 48;
// The sprite's rectangle on the stage in pixels. Its edges lie on quarter
// pixels, so the pass's 4 x 4 samples cover the edge pixels exactly as the
// reference's exact areas do.
constexpr double kX0 = 10.25, kY0 = 8.5, kX1 = 30.75, kY1 = 26.25;
// The object's pixel bounds (its shape's bounds, a twip beyond the
// rectangle, rounded out): what the filters see as their source.
constexpr int kBX = 10, kBY = 8, kBW = 31 - 10, kBH = 27 - 8;
constexpr uint32_t kColour = 0xffd06020u, kStage = 0x30a0e0;
// Room around the source for the references' reach.
constexpr int kPad = 24;

// The sprite's rectangle filled in doubles over the object's bounds: each
// pixel the colour times the area the rectangle covers of it.
Planes flatSource()
{
    Planes p(kBW, kBH);
    for (int j = 0; j < kBH; ++j)
        for (int i = 0; i < kBW; ++i) {
            double x = kBX + i, y = kBY + j;
            double cx = std::max(0.0, std::min(x + 1, kX1) - std::max(x, kX0));
            double cy = std::max(0.0, std::min(y + 1, kY1) - std::max(y, kY0));
            double a = (kColour >> 24) * cx * cy / 255;
            for (int c = 0; c < 3; ++c)
                p.at(c, i, j) = ((kColour >> (8 * c)) & 255) * a;
            p.at(3, i, j) = 255 * a;
        }
    return p;
}

// Straight channels (b, g, r, a) of a premultiplied pixel of planes.
void straightOf(const Planes& p, int x, int y, double* out)
{
    double a = p.get(3, x, y);
    for (int c = 0; c < 3; ++c)
        out[c] = a > 0 ? p.get(c, x, y) * 255 / a : 0;
    out[3] = a;
}

// A premultiplied result from straight channels (b, g, r, a), clamped.
void setPremultiplied(Planes& p, int x, int y, const double* straight)
{
    double a = std::clamp(straight[3], 0.0, 255.0);
    for (int c = 0; c < 3; ++c)
        p.at(c, x, y) = std::clamp(straight[c], 0.0, 255.0) * a / 255;
    p.at(3, x, y) = a;
}

// The displacement map of the test: red waves down the rows, green along
// the columns, laid over the object's bounds.
uint32_t mapWord(int i, int j)
{
    int red = 128 + int(std::lround(60 * std::sin(j * 0.9))), green = 128 + int(std::lround(50 * std::cos(i * 0.7)));
    return 0xff000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | 0x80;
}

// What each kind makes of the flat source, in doubles: planes of the source
// grown by kPad on each side.
Planes referenceOf(const BitmapFilter& f, const Planes& src)
{
    switch (f.kind()) {
    case BitmapFilter::kBlur: {
        const auto& b = static_cast<const BlurFilter&>(f);
        return filtertest::floatBlur(src, kPad, b.blurX, b.blurY, b.quality);
    }
    case BitmapFilter::kGradientGlow:
    case BitmapFilter::kGradientBevel: {
        const auto& g = static_cast<const GradientFilter&>(f);
        return filtertest::floatShadow(g, &g.gradient, src, kPad);
    }
    case BitmapFilter::kDropShadow:
    case BitmapFilter::kGlow:
    case BitmapFilter::kBevel:
        return filtertest::floatShadow(static_cast<const DropShadowFilter&>(f), nullptr, src, kPad);
    default: break;
    }
    Planes out(src.w + 2 * kPad, src.h + 2 * kPad);
    for (int y = -kPad; y < src.h + kPad; ++y)
        for (int x = -kPad; x < src.w + kPad; ++x) {
            double v[4] = {0, 0, 0, 0};
            if (f.kind() == BitmapFilter::kConvolution) {
                // Without clamping the surroundings take the filter's colour,
                // transparent here.
                auto at = [&](int sx, int sy, double* p) { straightOf(src, sx, sy, p); };
                filtertest::convolveStraight(static_cast<const ConvolutionFilter&>(f), at, x, y, v);
            } else if (f.kind() == BitmapFilter::kColorMatrix) {
                double s[4], rgba[4] = {0, 0, 0, 0}, o[4];
                straightOf(src, x, y, s);
                if (s[3] > 0) {
                    double in[4] = {s[2], s[1], s[0], s[3]};
                    filtertest::colorMatrixStraight(static_cast<const ColorMatrixFilter&>(f).matrix, in, o);
                    rgba[0] = o[2], rgba[1] = o[1], rgba[2] = o[0], rgba[3] = o[3];
                }
                std::copy(rgba, rgba + 4, v);
            } else if (f.kind() == BitmapFilter::kDisplacementMap && x >= 0 && y >= 0 && x < src.w && y < src.h) {
                // Sampled between pixels at the moved place; beyond the
                // source, the filter's colour (transparent here).
                const auto& d = static_cast<const DisplacementMapFilter&>(f);
                uint32_t m = mapWord(x, y);
                double sx = x + d.scaleX * (int((m >> 16) & 255) - 128) / 256.0;
                double sy = y + d.scaleY * (int((m >> 8) & 255) - 128) / 256.0;
                for (int c = 0; c < 4; ++c)
                    out.at(c, x + kPad, y + kPad) = filtertest::sampleBilinear(src, c, sx, sy);
                continue;
            } else {
                continue;
            }
            setPremultiplied(out, x + kPad, y + kPad, v);
        }
    return out;
}

// The filtered planes placed at the object's bounds over the stage colour.
std::vector<uint32_t> composite(const Planes& filtered)
{
    std::vector<uint32_t> ref(size_t(W) * H);
    const Px stage{((kStage >> 16) & 255) / 255.0, ((kStage >> 8) & 255) / 255.0, (kStage & 255) / 255.0, 1};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int fx = x - kBX + kPad, fy = y - kBY + kPad;
            Px s{filtered.get(2, fx, fy) / 255, filtered.get(1, fx, fy) / 255, filtered.get(0, fx, fy) / 255,
                 filtered.get(3, fx, fy) / 255};
            ref[size_t(y) * W + x] =
                toWord(Px{s.r + stage.r * (1 - s.a), s.g + stage.g * (1 - s.a), s.b + stage.b * (1 - s.a), 1});
        }
    return ref;
}

// A gradient glow or bevel over the given stops (ratio, straight ARGB).
std::unique_ptr<BitmapFilter> gradientKind(bool bevel, bool inner, int quality, double blur, double distance,
                                           std::initializer_list<std::pair<uint8_t, uint32_t>> stops)
{
    auto f = std::make_unique<GradientFilter>(bevel);
    f->inner = inner;
    f->quality = quality;
    f->blurX = f->blurY = blur;
    f->distance = distance;
    f->gradient.stopCount = 0;
    for (const auto& [ratio, colour] : stops) {
        f->gradient.stopRatios[f->gradient.stopCount] = ratio;
        f->gradient.stopColours[f->gradient.stopCount++] = colour;
    }
    f->rebuildRamp();
    return f;
}

template <typename F> std::unique_ptr<BitmapFilter> shadowKind(int quality, double blur)
{
    auto f = std::make_unique<F>();
    f->quality = quality;
    f->blurX = blur;
    f->blurY = blur * 0.75;
    return f;
}

class RenderFilterKinds : public qelplayertest::PlayerFixture {};

TEST_F(RenderFilterKinds, EachFilterKindAtEachQualityMatchesTheFloatReference)
{
    // The sprite holds the rectangle at (5, 10) twips and sits at (200, 160).
    Matrix at = Matrix::translate(200, 160);
    Place inner, s;
    inner.depth = 1, inner.character = 1;
    s.depth = 1, s.character = 10, s.matrix = &at;
    const std::string file = writeFile(
        "filterkinds.swf",
        movie(W, H,
              {background(kStage), polygonShape(1, rect(kX0 * 20 - 200, kY0 * 20 - 160, kX1 * 20 - 200, kY1 * 20 - 160), kColour),
               sprite(10, {place3(inner)}), place3(s)}));

    // Tolerances, in 8-bit steps of any channel. The blur keeps 8 bits
    // between its passes and the shadow family blurs a one-byte mask, each
    // pass rounding by up to a step each way: two steps a pass, and three
    // more for sampling the mask at an offset in 1/256 pixel, colouring it
    // and compositing over the stage. The gradient kinds add two: a step of
    // the mask moves the ramp index by one entry. The convolution and the
    // colour matrix work on straight colour rounded once, and the edges'
    // unpremultiplied colour adds a step. The displacement map's bilinear
    // weights are each truncated to 1/256 and the sums are truncated, so a
    // full channel may lose three steps.
    struct Case {
        std::string what;
        std::function<std::unique_ptr<BitmapFilter>()> make;
        int tolerance;
    };
    std::vector<Case> cases;
    for (int q = 1; q <= 3; ++q) {
        const std::string ql = " quality " + std::to_string(q);
        const int passes = 2 * q + 3;
        cases.push_back({"blur" + ql, [q] { return shadowKind<BlurFilter>(q, 6); }, passes});
        cases.push_back({"drop shadow" + ql, [q] { return shadowKind<DropShadowFilter>(q, 5); }, passes});
        cases.push_back({"glow" + ql,
                         [q] {
                             auto f = shadowKind<GlowFilter>(q, 6);
                             static_cast<GlowFilter&>(*f).color = 0xff20ff40u;
                             return f;
                         },
                         passes});
        cases.push_back({"bevel" + ql,
                         [q] {
                             auto f = shadowKind<BevelFilter>(q, 4);
                             auto& b = static_cast<BevelFilter&>(*f);
                             b.distance = 3;
                             b.shadowColor = 0xff102080u;
                             return f;
                         },
                         passes});
    }
    cases.push_back({"gradient glow",
                     [] {
                         return gradientKind(false, false, 2, 5, 4, {{0, 0x00ff8000u}, {128, 0xffff8000u}, {255, 0xffffff40u}});
                     },
                     2 * 2 + 3 + 2});
    cases.push_back({"gradient bevel",
                     [] {
                         return gradientKind(true, true, 1, 4, 3, {{0, 0xff2000a0u}, {128, 0x00ffffffu}, {255, 0xffffffffu}});
                     },
                     2 * 1 + 3 + 2});
    cases.push_back({"convolution",
                     [] {
                         auto f = std::make_unique<ConvolutionFilter>();
                         f->setMatrixSize(3, 3);
                         const float k[9] = {0, 1, 0, 1, 4, 2, 0, 1, -1};
                         std::copy(k, k + 9, f->matrix.begin());
                         f->divisor = 8;
                         f->preserveAlpha = false;
                         f->clamp = false;
                         return std::unique_ptr<BitmapFilter>(std::move(f));
                     },
                     2});
    cases.push_back({"colour matrix",
                     [] {
                         auto f = std::make_unique<ColorMatrixFilter>();
                         const float m[20] = {0.2f, 0.7f, 0.1f, 0, 10, 0, 0, 1, 0, 0, 0.5f, 0.5f, 0, 0, -20, 0, 0, 0, 0.8f, 0};
                         std::copy(m, m + 20, f->matrix);
                         f->prepare();
                         return std::unique_ptr<BitmapFilter>(std::move(f));
                     },
                     2});
    cases.push_back({"displacement map",
                     [] {
                         auto f = std::make_unique<DisplacementMapFilter>();
                         auto map = std::make_shared<DisplacementMapPixels>();
                         map->pixels.make(kBW, kBH, FilterSurface::kFormatPremultiplied);
                         for (int j = 0; j < kBH; ++j)
                             for (int i = 0; i < kBW; ++i)
                                 map->pixels.surface.at(i, j) = mapWord(i, j);
                         f->map = map;
                         f->componentX = 1;
                         f->componentY = 2;
                         f->scaleX = 6;
                         f->scaleY = -5;
                         f->mode = DisplacementMapFilter::kColor;
                         return std::unique_ptr<BitmapFilter>(std::move(f));
                     },
                     3});

    const Planes flat = flatSource();
    for (const Case& c : cases) {
        LoadedStage st = loadStage(settings(), file, W, H);
        ASSERT_NE(st.top, nullptr);
        SObject* node = st.top->childAtDepth(1);
        ASSERT_NE(node, nullptr);
        StageRenderOptions o;
        o.aaFactor = 4;
        Picture plain{W, H, std::vector<uint32_t>(size_t(W) * H, 0)};
        renderStage(*st.list, plain.surface(), o);
        std::unique_ptr<BitmapFilter> f = c.make();
        const Planes want = referenceOf(*f, flat);
        FilterList list;
        list.append(std::move(f));
        setRenderFilters(*node, std::make_shared<FilterSurfaceList>(std::move(list)));

        Picture p{W, H, std::vector<uint32_t>(size_t(W) * H, 0)};
        renderStage(*st.list, p.surface(), o);
        Difference d = compare(p.pixels, composite(want), W, c.tolerance);
        EXPECT_EQ(d.over, 0) << c.what << ": first at " << d.firstX << "," << d.firstY << " largest " << d.largest;
        // The filter changes the picture well beyond the tolerance.
        EXPECT_GT(compare(p.pixels, plain.pixels, W, 0).largest, 4 * c.tolerance) << c.what;

        // Moved by a fraction of a pixel and more, the dirty redraw gives
        // the full redraw's picture: the area the sprite leaves and the one
        // it enters both take in the filter's reach.
        StageRenderer renderer(4);
        Picture kept{W, H, std::vector<uint32_t>(size_t(W) * H, 0)};
        renderer.render(*st.list, kept.surface());
        for (auto [dx, dy] : {std::pair{70, -30}, std::pair{-145, 55}}) {
            MATRIX m = node->matrix;
            m.tx += dx;
            m.ty += dy;
            node->setMatrix(m);
            node->markChanged(SObject::kChangePosition);
            renderer.render(*st.list, kept.surface());
            Picture full{W, H, std::vector<uint32_t>(size_t(W) * H, 0)};
            renderStage(*st.list, full.surface(), o);
            Difference moved = compare(kept.pixels, full.pixels, W, 0);
            EXPECT_EQ(moved.over, 0) << c.what << " moved by " << dx << "," << dy << ": first at " << moved.firstX
                                     << "," << moved.firstY;
        }
    }
}

// A movie's placement record carries the filters itself: the object draws
// as it does with the same filters given to it from outside, and a list
// that names an unknown kind keeps the filters before it.
TEST_F(RenderFilterKinds, PlacementFilterListsDrawLikeTheSameFiltersGivenDirectly)
{
    auto fixed = [](std::vector<uint8_t>& b, double v) {
        uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(v * 65536));
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
    };
    // A blur of 6 by 4 at quality 2, then a drop shadow: dark blue, 4 by 4,
    // 45 degrees (in radians), distance 4, strength 1, quality 1, drawn over
    // the object.
    std::vector<uint8_t> blur{1};
    fixed(blur, 6), fixed(blur, 4), blur.push_back(2 << 3);
    std::vector<uint8_t> shadow{0, 0x20, 0x10, 0x80, 0xff};
    fixed(shadow, 4), fixed(shadow, 4), fixed(shadow, 0.7853981), fixed(shadow, 4);
    shadow.insert(shadow.end(), {0x00, 0x01, 0x20 | 1});
    std::vector<uint8_t> both{2};
    both.insert(both.end(), blur.begin(), blur.end());
    both.insert(both.end(), shadow.begin(), shadow.end());
    // The same blur, then an id no kind has: the list stops there.
    std::vector<uint8_t> unknown{2};
    unknown.insert(unknown.end(), blur.begin(), blur.end());
    unknown.push_back(9);

    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        size_t filtersKept;
    } cases[] = {{"blur and drop shadow", both, 2}, {"blur then an unknown kind", unknown, 1}};
    for (const Case& c : cases) {
        Matrix at = Matrix::translate(200, 160);
        Place inner, placed, plain;
        inner.depth = 1, inner.character = 1;
        placed.depth = 1, placed.character = 10, placed.matrix = &at, placed.filters = c.record;
        plain = placed, plain.filters.clear();
        auto file = [&](const char* name, const Place& p) {
            return writeFile(name, movie(W, H,
                                         {background(kStage),
                                          polygonShape(1, rect(kX0 * 20 - 200, kY0 * 20 - 160, kX1 * 20 - 200, kY1 * 20 - 160), kColour),
                                          sprite(10, {place3(inner)}), place3(p)}));
        };
        LoadedStage withList = loadStage(settings(), file("placedfilters.swf", placed), W, H);
        LoadedStage given = loadStage(settings(), file("givenfilters.swf", plain), W, H);
        ASSERT_NE(withList.top, nullptr);
        ASSERT_NE(given.top, nullptr);
        SObject* node = withList.top->childAtDepth(1);
        SObject* other = given.top->childAtDepth(1);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(other, nullptr);
        const RasterTarget* surface = node->aux().cacheSurface;
        ASSERT_NE(surface, nullptr) << c.what;
        const auto* list = dynamic_cast<const FilterSurfaceList*>(surface->filters.get());
        ASSERT_NE(list, nullptr) << c.what;
        EXPECT_EQ(list->filters().size(), c.filtersKept) << c.what;
        const auto* b = dynamic_cast<const BlurFilter*>(&*list->filters().at(0));
        ASSERT_NE(b, nullptr) << c.what;
        EXPECT_EQ(b->blurX, 6);
        EXPECT_EQ(b->blurY, 4);
        EXPECT_EQ(b->quality, 2);

        StageRenderOptions o;
        o.aaFactor = 4;
        Picture unfiltered{W, H, std::vector<uint32_t>(size_t(W) * H, 0)};
        renderStage(*given.list, unfiltered.surface(), o);
        setRenderFilters(*other, std::make_shared<FilterSurfaceList>(list->filters()));
        Picture want{W, H, std::vector<uint32_t>(size_t(W) * H, 0)}, got{W, H, std::vector<uint32_t>(size_t(W) * H, 0)};
        renderStage(*given.list, want.surface(), o);
        renderStage(*withList.list, got.surface(), o);
        EXPECT_EQ(compare(got.pixels, want.pixels, W, 0).over, 0) << c.what;
        EXPECT_GT(compare(got.pixels, unfiltered.pixels, W, 0).largest, 20) << c.what;
    }
}

} // namespace
