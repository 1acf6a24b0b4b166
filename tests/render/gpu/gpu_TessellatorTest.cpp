// The edge tessellator against the plain crossing count of the edges: at a
// grid of points off every edge, each colour's triangles cover the point
// exactly once where the colour's rule says the point is inside and never
// elsewhere. Cases: both-colour toggles, even-odd and non-zero stars,
// self-intersecting and degenerate outlines, a colour a triangle, curves,
// coordinates near the rasteriser's limit, meshes beyond 16-bit indices,
// and the limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "tests/render/gpu/GpuMovieShapes.h"
#include "tests/render/gpu/GpuTestEdges.h"

using namespace coreplayer;
using namespace gputest;

namespace {

// Every colour of the set: at grid points (units), covered once where it is
// inside and not hidden by an opaque colour above it, and not at all
// elsewhere; the triangles stay inside the edges' bounds.
// margin: points whose answer changes within this distance (units) are
// not checked.
// With the region sweep every colour is drawn whole, hidden or not.
void expectMatchesRules(const REdge* edges, const std::vector<const RColor*>& colours, double unitsPerPixel, int grid,
                        const std::string& name, double margin = 0, const TessellationLimits& limits = {})
{
    EdgeTessellator t(limits);
    std::vector<GPUFillMesh> meshes;
    ASSERT_TRUE(t.tessellate(edges, unitsPerPixel, meshes)) << name;
    const auto [x0, x1, y0, y1] = gputest::edgeBounds(edges);
    for (const GPUFillMesh& m : meshes) {
        for (size_t i = 0; i < m.vertices.size(); i += 2) {
            ASSERT_GE(m.vertices[i] * unitsPerPixel, x0 - 1e-3 * std::fabs(x0) - 1) << name;
            ASSERT_LE(m.vertices[i] * unitsPerPixel, x1 + 1e-3 * std::fabs(x1) + 1) << name;
            ASSERT_GE(m.vertices[i + 1] * unitsPerPixel, y0 - 1e-3 * std::fabs(y0) - 1) << name;
            ASSERT_LE(m.vertices[i + 1] * unitsPerPixel, y1 + 1e-3 * std::fabs(y1) + 1) << name;
        }
    }
    for (const RColor* c : colours) {
        const GPUFillMesh* mesh = nullptr;
        for (const GPUFillMesh& m : meshes)
            if (m.colour == c)
                mesh = &m;
        int wrong = 0, checked = 0;
        for (int gy = 0; gy < grid; ++gy)
            for (int gx = 0; gx < grid; ++gx) {
                // Irrational offsets keep the points off the edges.
                const double x = x0 + (x1 - x0) * (gx + 0.31830988) / grid;
                const double y = y0 + (y1 - y0) * (gy + 0.27182818) / grid;
                // Inside by its rule and not under an opaque colour above.
                auto seen = [&](double px, double py) {
                    bool in = insideByEdges(edges, c, px, py);
                    for (const RColor* d : colours)
                        if (in && !limits.regionSweep && d->order > c->order && d->hidesBelow() &&
                            insideByEdges(edges, d, px, py))
                            in = false;
                    return in;
                };
                const bool in = seen(x, y);
                if (margin > 0 && (seen(x - margin, y - margin) != in || seen(x + margin, y - margin) != in ||
                                   seen(x - margin, y + margin) != in || seen(x + margin, y + margin) != in))
                    continue;
                const int n = mesh ? coverage(*mesh, x / unitsPerPixel, y / unitsPerPixel) : 0;
                wrong += n != (in ? 1 : 0);
                ++checked;
            }
        // Curves are flattened within a tolerance: points that close to the
        // outline may fall either way.
        EXPECT_LE(wrong, checked / 100) << name << ": " << wrong << " of " << checked << " points";
    }
}

void expectMatchesRules(EdgeSet& set, double unitsPerPixel, int grid, const std::string& name, const TessellationLimits& limits = {})
{
    std::vector<const RColor*> colours;
    for (const auto& c : set.colours)
        colours.push_back(c.get());
    expectMatchesRules(set.head(), colours, unitsPerPixel, grid, name, 0, limits);
}

TessellationLimits regionSweep()
{
    return TessellationLimits::regionSweeping();
}

std::vector<std::pair<int32_t, int32_t>> star(int32_t cx, int32_t cy, int32_t r)
{
    std::vector<std::pair<int32_t, int32_t>> p;
    for (int i = 0; i < 5; ++i) {
        const double a = 2 * M_PI * ((i * 2) % 5) / 5 - M_PI / 2;
        p.emplace_back(cx + int32_t(std::lround(std::cos(a) * r)), cy + int32_t(std::lround(std::sin(a) * r)));
    }
    return p;
}

TEST(EdgeTessellatorTest, FillsFollowTheirRules)
{
    struct Case {
        std::string name;
        void (*build)(EdgeSet&);
    };
    const Case cases[] = {
        {"square", [](EdgeSet& s) { s.polygon({{10, 10}, {90, 10}, {90, 70}, {10, 70}}, s.colour(1), 1); }},
        {"even-odd star", [](EdgeSet& s) { s.polygon(star(100, 100, 80), s.colour(1), 1); }},
        {"non-zero star", [](EdgeSet& s) { s.polygon(star(100, 100, 80), s.colour(1), 2); }},
        {"bow tie", [](EdgeSet& s) { s.polygon({{0, 0}, {100, 100}, {100, 0}, {0, 100}}, s.colour(1), 2); }},
        {"overlapping squares, non-zero",
         [](EdgeSet& s) {
             RColor* c = s.colour(1);
             s.polygon({{0, 0}, {60, 0}, {60, 60}, {0, 60}}, c, 2);
             s.polygon({{30, 30}, {90, 30}, {90, 90}, {30, 90}}, c, 2);
         }},
        {"two fills sharing an edge",
         [](EdgeSet& s) {
             // SWF style: each edge toggles the fills on both sides.
             RColor* a = s.colour(1);
             RColor* b = s.colour(2);
             s.line(0, 0, 50, 0, a, nullptr, 0);
             s.line(50, 0, 100, 0, b, nullptr, 0);
             s.line(100, 0, 100, 80, b, nullptr, 0);
             s.line(100, 80, 50, 80, b, nullptr, 0);
             s.line(50, 80, 0, 80, a, nullptr, 0);
             s.line(0, 80, 0, 0, a, nullptr, 0);
             s.line(50, 0, 50, 80, a, b, 0);
         }},
        {"many crossings",
         [](EdgeSet& s) {
             std::vector<std::pair<int32_t, int32_t>> p;
             for (int i = 0; i < 23; ++i) {
                 const double a = 2 * M_PI * ((i * 7) % 23) / 23;
                 p.emplace_back(int32_t(500 + 400 * std::cos(a)), int32_t(500 + 400 * std::sin(a)));
             }
             s.polygon(p, s.colour(1), 1);
         }},
        {"degenerate: collinear, repeated and zero-height",
         [](EdgeSet& s) {
             RColor* c = s.colour(1);
             s.polygon({{0, 0}, {50, 0}, {100, 0}, {100, 0}, {100, 50}, {0, 50}}, c, 1);
             s.polygon({{10, 60}, {20, 60}, {30, 60}}, c, 1);        // no area
             s.polygon({{40, 70}, {40, 90}, {40, 110}}, c, 1);       // no width
             s.line(5, 5, 5, 5, c, nullptr, 1);                      // a point
         }},
        {"a mesh of a colour a triangle",
         [](EdgeSet& s) {
             // A textured triangle mesh files each triangle with its own
             // colour: 200 of them, neighbours sharing sides, half even-odd
             // and half non-zero, each row overlapping the next.
             for (int row = 0; row < 10; ++row)
                 for (int col = 0; col < 10; ++col) {
                     const int32_t x = col * 20, y = row * 18;
                     const uint8_t rule = (row + col) % 2 ? 1 : 2;
                     s.polygon({{x, y}, {x + 20, y}, {x, y + 20}}, s.colour(row * 10 + col), rule);
                     s.polygon({{x + 20, y}, {x + 20, y + 20}, {x, y + 20}}, s.colour(100 + row * 10 + col), rule);
                 }
         }},
        {"curves",
         [](EdgeSet& s) {
             // A lens of two quadratics, each split where it turns in y.
             RColor* c = s.colour(1);
             s.curve(0, 100, 25, 50, 50, 50, c, 1);
             s.curve(50, 50, 75, 50, 100, 100, c, 1);
             s.curve(100, 100, 75, 150, 50, 150, c, 1);
             s.curve(50, 150, 25, 150, 0, 100, c, 1);
         }},
    };
    for (const Case& c : cases) {
        EdgeSet s;
        c.build(s);
        expectMatchesRules(s, 1.0, 64, c.name);
        // The same at the list's usual four units per pixel.
        expectMatchesRules(s, 4.0, 32, c.name + " at 4 units a pixel");
        // And through the fill-region sweep.
        expectMatchesRules(s, 1.0, 64, c.name + " by regions", regionSweep());
        expectMatchesRules(s, 4.0, 32, c.name + " by regions at 4 units a pixel", regionSweep());
    }
}

// Whether (x, y) lies on the closed outline within a thousandth of a unit:
// there float corners may put it in the triangles of both sides.
bool onOutline(const std::vector<std::pair<int32_t, int32_t>>& points, double x, double y)
{
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        const double dx = b.first - a.first, dy = b.second - a.second, l = dx * dx + dy * dy;
        const double t = l > 0 ? std::clamp(((x - a.first) * dx + (y - a.second) * dy) / l, 0.0, 1.0) : 0.0;
        if (std::hypot(x - a.first - t * dx, y - a.second - t * dy) < 1e-3)
            return true;
    }
    return false;
}

TEST(EdgeTessellatorTest, CrossingsTakenTogetherCoverEachPointOnce)
{
    // Outlines whose crossings lie closer together than the least band
    // height, taken together in one band: a ring of short segments going
    // round seven times, and a scribble of long lines crossing everywhere.
    // No point of a fine grid is covered by two triangles (a translucent
    // fill would be drawn twice there), and the rule holds away from the
    // thin bands. The region sweep likewise, where crossings fall between
    // whole steps of its slabs.
    struct Case {
        std::string name;
        uint8_t rule;
        std::vector<std::pair<int32_t, int32_t>> points;
    };
    std::vector<Case> cases(3);
    for (int i = 0; i < 2000; ++i) {
        const double a = 2 * M_PI * 7 * i / 2000, r = 320 + 100 * std::sin(i * 0.05);
        cases[0].points.emplace_back(int32_t(500 + r * std::cos(a)), int32_t(500 + r * std::sin(a)));
    }
    cases[0].name = "ring, non-zero";
    cases[0].rule = 2;
    cases[1] = cases[0];
    cases[1].name = "ring, even-odd";
    cases[1].rule = 1;
    uint32_t seed = 7;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int32_t x = int32_t((seed >> 8) % 960);
        seed = seed * 1103515245u + 12345u;
        cases[2].points.emplace_back(x, int32_t((seed >> 8) % 600));
    }
    cases[2].name = "scribble";
    cases[2].rule = 1;
    // Points a sixteenth of a pixel apart (4 units a pixel), off the
    // edges' whole-unit coordinates.
    constexpr int kGrid = 4000;
    constexpr double kStep = 1000.0 / kGrid / 4.0;
    for (const bool regions : {false, true})
    for (Case c : cases) {
        if (regions)
            c.name += " by regions";
        EdgeSet s;
        s.polygon(c.points, s.colour(1), c.rule);
        REdge* edges = s.head();
        EdgeTessellator t(regions ? regionSweep() : TessellationLimits{});
        std::vector<GPUFillMesh> meshes;
        ASSERT_TRUE(t.tessellate(edges, 4.0, meshes)) << c.name;
        ASSERT_EQ(meshes.size(), 1u) << c.name;
        const GPUFillMesh& m = meshes[0];
        std::vector<uint8_t> covered(size_t(kGrid) * kGrid, 0);
        forEachTriangle(m, [&](const float* v) {
            const double lx = std::min({v[0], v[2], v[4]}), hx = std::max({v[0], v[2], v[4]});
            const double ly = std::min({v[1], v[3], v[5]}), hy = std::max({v[1], v[3], v[5]});
            for (int gy = std::max(0, int(ly / kStep) - 1); gy <= std::min(kGrid - 1, int(hy / kStep) + 1); ++gy) {
                // Only the row's share of a long thin triangle is visited.
                const double y = (gy + 0.27182818) * kStep;
                double ra = hx, rb = lx;
                for (int k = 0; k < 3; ++k) {
                    const double x0 = v[2 * k], y0 = v[2 * k + 1], x1 = v[(2 * k + 2) % 6], y1 = v[(2 * k + 3) % 6];
                    if ((y0 <= y) != (y1 <= y)) {
                        const double xc = x0 + (x1 - x0) * (y - y0) / (y1 - y0);
                        ra = std::min(ra, xc), rb = std::max(rb, xc);
                    }
                }
                if (ra > rb)
                    continue;
                for (int gx = std::max(0, int(ra / kStep) - 1); gx <= std::min(kGrid - 1, int(rb / kStep) + 1); ++gx)
                    if (insideTriangle(v, (gx + 0.31830988) * kStep, y))
                        ++covered[size_t(gy) * kGrid + size_t(gx)];
            }
        });
        int twice = 0, wrong = 0, checked = 0;
        for (int gy = 0; gy < kGrid; ++gy)
            for (int gx = 0; gx < kGrid; ++gx) {
                const uint8_t n = covered[size_t(gy) * kGrid + size_t(gx)];
                twice += n > 1 && !onOutline(c.points, (gx + 0.31830988) * kStep * 4, (gy + 0.27182818) * kStep * 4);
                if (gx % 40 == 0 && gy % 40 == 0) {
                    const double x = (gx + 0.31830988) * kStep * 4, y = (gy + 0.27182818) * kStep * 4;
                    wrong += n != (insideByEdges(edges, s.colours[0].get(), x, y) ? 1 : 0);
                    ++checked;
                }
            }
        EXPECT_EQ(twice, 0) << c.name;
        EXPECT_LE(wrong, checked / 100) << c.name << ": " << wrong << " of " << checked << " points";
    }
}

TEST(EdgeTessellatorTest, CoordinatesNearTheLimit)
{
    // The rasteriser keeps edges within +-2^30 units; a shape spanning all
    // of it is still cut exactly and stays inside its bounds.
    constexpr int32_t L = 0x3fffffff;
    EdgeSet s;
    s.polygon({{-L, -L}, {L, -L + 7}, {L - 3, L}, {-L + 11, L - 5}}, s.colour(1), 1);
    s.polygon(star(0, 0, L / 2), s.colour(2), 2);
    expectMatchesRules(s, 4.0, 48, "huge");
    // Past the region sweep's range the band sweep takes the drawing.
    {
        EdgeTessellator bands, regions(TessellationLimits::regionSweeping());
        std::vector<GPUFillMesh> a, b;
        ASSERT_TRUE(bands.tessellate(s.head(), 4.0, a));
        ASSERT_TRUE(regions.tessellate(s.head(), 4.0, b));
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].vertices, b[i].vertices);
            EXPECT_EQ(a[i].indices, b[i].indices);
        }
    }
    // Just inside it (2^26 units), the region sweep.
    EdgeSet near;
    constexpr int32_t N = (1 << 26) - 1;
    near.polygon({{-N, -N}, {N, -N + 7}, {N - 3, N}, {-N + 11, N - 5}}, near.colour(1), 1);
    near.polygon(star(0, 0, N / 2), near.colour(2), 2);
    expectMatchesRules(near, 4.0, 48, "near the region sweep's limit", TessellationLimits::regionSweeping());
}

TEST(EdgeTessellatorTest, MeshesBeyondSixteenBitIndicesSplitIntoBatches)
{
    // 30,000 separate squares: 120,000 vertices for one colour.
    EdgeSet s;
    RColor* c = s.colour(1);
    for (int i = 0; i < 30000; ++i) {
        const int32_t x = (i % 200) * 10, y = (i / 200) * 10;
        s.polygon({{x, y}, {x + 6, y}, {x + 6, y + 6}, {x, y + 6}}, c, 1);
    }
    EdgeTessellator t;
    std::vector<GPUFillMesh> meshes;
    ASSERT_TRUE(t.tessellate(s.head(), 1.0, meshes));
    ASSERT_EQ(meshes.size(), 1u);
    const GPUFillMesh& m = meshes[0];
    EXPECT_GT(m.vertices.size() / 2, 65535u);
    EXPECT_GE(m.batches.size(), 2u);
    uint32_t vertices = 0, indices = 0;
    for (const GPUTriangleBatch& b : m.batches) {
        EXPECT_LE(b.vertexCount, 65535u);
        EXPECT_EQ(b.firstVertex, vertices);
        EXPECT_EQ(b.firstIndex, indices);
        for (uint32_t i = 0; i < b.indexCount; ++i)
            ASSERT_LT(m.indices[b.firstIndex + i], b.vertexCount);
        vertices += b.vertexCount;
        indices += b.indexCount;
    }
    EXPECT_EQ(vertices, m.vertices.size() / 2);
    EXPECT_EQ(indices, m.indices.size());
    EXPECT_NEAR(meshArea(m), 30000.0 * 36, 1e-3);
}

TEST(EdgeTessellatorTest, MeshesComeInStackingOrderAndOpaqueFillsHideWhatIsBelow)
{
    EdgeSet s;
    RColor* top = s.colour(5);
    RColor* bottom = s.colour(2);
    RColor* glass = s.colour(7);
    glass->setSolid(nullptr, 10, 20, 30, 100); // translucent: hides nothing
    s.polygon({{0, 0}, {40, 0}, {40, 40}, {0, 40}}, top, 1);
    s.polygon({{20, 20}, {80, 20}, {80, 60}, {20, 60}}, bottom, 1);
    s.polygon({{0, 50}, {80, 50}, {80, 70}, {0, 70}}, glass, 1);
    EdgeTessellator t;
    std::vector<GPUFillMesh> meshes;
    ASSERT_TRUE(t.tessellate(s.head(), 2.0, meshes));
    ASSERT_EQ(meshes.size(), 3u);
    EXPECT_EQ(meshes[0].colour, bottom);
    EXPECT_EQ(meshes[1].colour, top);
    EXPECT_EQ(meshes[2].colour, glass);
    // Units of 2 a pixel: the top square 20 x 20 pixels; the bottom one
    // 30 x 20 less the 10 x 10 under the top square; the glass all of it.
    EXPECT_NEAR(meshArea(meshes[1]), 20.0 * 20.0, 1e-3);
    EXPECT_NEAR(meshArea(meshes[0]), 30.0 * 20.0 - 10.0 * 10.0, 1e-3);
    EXPECT_NEAR(meshArea(meshes[2]), 40.0 * 10.0, 1e-3);
}

TEST(EdgeTessellatorTest, AnOpaqueOutlineIsTriangulatedWhole)
{
    // One colour's mesh through the event sweep or the band sweep.
    auto tessellateWith = [](bool events, EdgeSet& s, size_t& bands) {
        TessellationLimits limits;
        limits.eventSweep = events;
        EdgeTessellator t(limits);
        std::vector<GPUFillMesh> meshes;
        EXPECT_TRUE(t.tessellate(s.head(), 1.0, meshes));
        EXPECT_EQ(meshes.size(), 1u);
        bands = t.bands();
        return meshes.empty() ? GPUFillMesh{} : std::move(meshes[0]);
    };
    // A 40-gon and a comb (a monotone polygon with reflex corners on one
    // side): an opaque solid colour gets as many triangles as corners less
    // two, covering the area exactly once. The event sweep (the default)
    // does the same for a translucent colour; the band sweep leaves its
    // 40-gon a trapezoid a band.
    for (const bool events : {true, false})
    for (bool translucent : {false, true}) {
        EdgeSet s;
        RColor* c = s.colour(1);
        if (translucent)
            c->setSolid(nullptr, 10, 20, 30, 100);
        std::vector<std::pair<int32_t, int32_t>> gon;
        double area = 0;
        for (int i = 0; i < 40; ++i) {
            const double a = 2 * M_PI * (i + 0.5) / 40;
            gon.emplace_back(int32_t(std::lround(400 + 300 * std::cos(a))), int32_t(std::lround(400 + 300 * std::sin(a))));
        }
        for (size_t i = 0; i < gon.size(); ++i) {
            const auto& p = gon[i];
            const auto& q = gon[(i + 1) % gon.size()];
            area += double(p.first) * q.second - double(q.first) * p.second;
        }
        area = std::fabs(area) / 2;
        s.polygon(gon, c, 1);
        size_t bands = 0;
        const GPUFillMesh mesh = tessellateWith(events, s, bands);
        EXPECT_NEAR(meshArea(mesh), area, 1e-3 * area);
        if (translucent && !events)
            EXPECT_EQ(mesh.indices.size() / 3, 2 * bands) << "a trapezoid a band";
        else
            EXPECT_EQ(mesh.indices.size() / 3, 38u) << (events ? "event sweep" : "band sweep");
        expectMatchesRules(s, 1.0, 40, translucent ? "translucent 40-gon" : "opaque 40-gon");
    }
    // The comb: a straight left side and teeth on the right, each tooth's
    // inner corner reflex.
    EdgeSet s;
    RColor* c = s.colour(1);
    std::vector<std::pair<int32_t, int32_t>> comb{{0, 0}};
    for (int i = 0; i < 10; ++i) {
        comb.emplace_back(100, i * 40 + 10);
        comb.emplace_back(30 + 5 * i, i * 40 + 25);
    }
    comb.emplace_back(100, 410);
    comb.emplace_back(0, 420);
    s.polygon(comb, c, 1);
    for (const bool events : {true, false}) {
        size_t bands = 0;
        EXPECT_EQ(tessellateWith(events, s, bands).indices.size() / 3, comb.size() - 2)
            << (events ? "event sweep" : "band sweep");
    }
    expectMatchesRules(s, 1.0, 64, "comb");
}

TEST(EdgeTessellatorTest, ManyOverlappingOutlinesInOpaqueAndTranslucentFills)
{
    // Rings of jittered corners in four fills (three opaque, one
    // translucent) over one another, crossing everywhere: chains, spans
    // across hidden outlines and the trapezoids of the translucent fill.
    for (unsigned seed : {1u, 2u, 3u}) {
        EdgeSet s;
        RColor* fills[4] = {s.colour(1), s.colour(2), s.colour(3), s.colour(4)};
        fills[2]->setSolid(nullptr, 200, 40, 40, 120);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int32_t> centre(100, 700), radius(40, 220);
        std::uniform_real_distribution<double> jitter(0.6, 1.3);
        for (int ring = 0; ring < 60; ++ring) {
            const int32_t cx = centre(rng), cy = centre(rng), r = radius(rng);
            std::vector<std::pair<int32_t, int32_t>> p;
            for (int i = 0; i < 12; ++i) {
                const double a = 2 * M_PI * i / 12, k = jitter(rng);
                p.emplace_back(cx + int32_t(r * k * std::cos(a)), cy + int32_t(r * k * std::sin(a)));
            }
            s.polygon(p, fills[ring % 4], uint8_t(ring % 2 ? 2 : 1)); // non-zero for two fills, even-odd for two
        }
        expectMatchesRules(s, 1.0, 40, "rings, seed " + std::to_string(seed));
    }
}

TEST(EdgeTessellatorTest, LimitsRefuseInsteadOfGrowing)
{
    EdgeSet s;
    s.polygon(star(100, 100, 80), s.colour(1), 1);
    TessellationLimits few;
    few.maxSegments = 3;
    EdgeTessellator t(few);
    std::vector<GPUFillMesh> meshes;
    EXPECT_FALSE(t.tessellate(s.head(), 1.0, meshes));
    EXPECT_TRUE(meshes.empty());
    TessellationLimits bands;
    bands.maxBands = 2;
    EdgeTessellator t2(bands);
    EXPECT_FALSE(t2.tessellate(s.head(), 1.0, meshes));
    // No edges: nothing, and no failure.
    EdgeTessellator t3;
    EXPECT_TRUE(t3.tessellate(nullptr, 1.0, meshes));
    EXPECT_TRUE(meshes.empty());
    // The region sweep past its work gives the drawing to the band sweep
    // (the same meshes); within it, its own.
    std::vector<GPUFillMesh> byBands, byRegions;
    EdgeTessellator plain;
    ASSERT_TRUE(plain.tessellate(s.head(), 1.0, byBands));
    TessellationLimits little = TessellationLimits::regionSweeping();
    little.maxSweepWork = 8;
    EdgeTessellator t4(little);
    ASSERT_TRUE(t4.tessellate(s.head(), 1.0, byRegions));
    ASSERT_EQ(byRegions.size(), byBands.size());
    EXPECT_EQ(byRegions[0].vertices, byBands[0].vertices);
    EdgeTessellator t5(TessellationLimits::regionSweeping());
    ASSERT_TRUE(t5.tessellate(s.head(), 1.0, byRegions));
    ASSERT_EQ(byRegions.size(), 1u);
    EXPECT_NE(byRegions[0].vertices, byBands[0].vertices);
}

TEST(EdgeTessellatorTest, CurveFlatteningIsBounded)
{
    // A curve whose control point lies at the limit flattens into at most
    // the segment cap, not into millions.
    EdgeSet s;
    RColor* c = s.colour(1);
    s.curve(0, 0, 0x3fffffff, 0x1fffffff, 0, 0x3fffffff, c, 1);
    s.line(0, 0x3fffffff, 0, 0, c, nullptr, 1);
    EdgeTessellator t;
    std::vector<GPUFillMesh> meshes;
    ASSERT_TRUE(t.tessellate(s.head(), 1.0, meshes));
    EXPECT_LE(t.segments(), size_t(TessellationLimits{}.maxCurveSegments) + 1);
}

TEST(EdgeTessellatorTest, OtherPeoplesShapesCoverWhatTheirRulesSay)
{
    // The shapes of third-party movies (the shared corpus beside the
    // checkout when there is one, and the project's own third-party
    // fixtures), drawn at two scales: every colour's triangles against the
    // crossing count of its edges.
    const std::filesystem::path corpus(QEL_THIRDPARTY_CORPUS);
    const std::vector<std::string> movies = moviesIn({corpus, corpus.parent_path() / "npm", QEL_THIRDPARTY_FIXTURES});
    size_t shapes = 0;
    for (const std::string& movie : movies) {
        const std::vector<ShapeData> tags = shapesOfMovie(movie);
        for (size_t i = 0; i < tags.size(); ++i)
            for (int32_t scale : {0x3333, 0x10000}) {
                RRasterizer rasterizer(4);
                REdgeAllocator allocator;
                ShapeDrawing drawing;
                buildShapeEdges(tags[i], allocator, rasterizer, drawing, scale);
                std::vector<const RColor*> colours;
                for (const REdge* e = drawing.edges; e; e = e->next)
                    for (const RColor* c : {e->colour1, e->colour2})
                        if (c && std::find(colours.begin(), colours.end(), c) == colours.end())
                            colours.push_back(c);
                if (!colours.empty()) {
                    // Points nearer the outline than the flattening's
                    // tolerance (a tenth of a pixel) may fall either way.
                    expectMatchesRules(drawing.edges, colours, 4.0, 40,
                                       movie + " shape " + std::to_string(i) + " scale " + std::to_string(scale), 0.6);
                    expectMatchesRules(drawing.edges, colours, 4.0, 40,
                                       movie + " shape " + std::to_string(i) + " scale " + std::to_string(scale) + " by regions",
                                       0.6, regionSweep());
                    ++shapes;
                }
                drawing.release(allocator);
            }
    }
    if (shapes == 0)
        GTEST_SKIP() << "no third-party shapes";
}

TEST(EdgeTessellatorTest, ThinSpikesCoverWhatTheirRulesSay)
{
    // A star of 3,000 points between radii 71 and 80 pixels in whole
    // units (4 a pixel): its spikes stand less than a unit apart, so the
    // units' rounding makes neighbouring spikes cross each other all round
    // the ring, in crossings far closer together than the least band
    // height. Pixels across the ring, sampled 4 x 4, are covered by the
    // triangles as the edges' rule says (within a sample: the crossings
    // taken together), under both rules, for an opaque fill and a
    // translucent one, by bands and by regions.
    constexpr double kUnits = 4;
    for (const uint8_t rule : {uint8_t(2), uint8_t(1)})
        for (const bool translucent : {false, true})
            for (const bool regions : {false, true}) {
            const std::string name = std::string(translucent ? "translucent" : "opaque") + (regions ? " by regions" : "") +
                                     (rule == 2 ? ", non-zero" : ", even-odd");
            EdgeSet s;
            RColor* c = s.colour(1);
            if (translucent)
                c->setSolid(nullptr, 10, 20, 30, 100);
            std::vector<std::pair<int32_t, int32_t>> points;
            for (int i = 0; i < 6000; ++i) {
                const double a = M_PI * i / 3000, r = (i % 2 ? 71 : 80) * kUnits;
                points.emplace_back(int32_t(std::lround(400 * kUnits + r * std::cos(a))),
                                    int32_t(std::lround(300 * kUnits + r * std::sin(a))));
            }
            s.polygon(points, c, rule);
            REdge* edges = s.head();
            EdgeTessellator t(regions ? regionSweep() : TessellationLimits{});
            std::vector<GPUFillMesh> meshes;
            ASSERT_TRUE(t.tessellate(edges, kUnits, meshes)) << name;
            ASSERT_EQ(meshes.size(), 1u) << name;
            int worst = 0, worstX = 0, worstY = 0;
            // Pixels along one eighth of the ring.
            for (int py = 300 - 82; py < 300 - 40; py += 4)
                for (int px = 400 + (py % 3); px < 400 + 60; px += 4) {
                    const double d = std::hypot(px + 0.5 - 400, py + 0.5 - 300);
                    if (d < 70 || d > 81)
                        continue;
                    int byRule = 0, byMesh = 0;
                    for (int sy = 0; sy < 4; ++sy)
                        for (int sx = 0; sx < 4; ++sx) {
                            const double x = px + (sx + 0.31830988) / 4, y = py + (sy + 0.27182818) / 4;
                            byRule += insideByEdges(edges, c, x * kUnits, y * kUnits);
                            byMesh += coverage(meshes[0], x, y);
                        }
                    if (std::abs(byRule - byMesh) > worst)
                        worst = std::abs(byRule - byMesh), worstX = px, worstY = py;
                }
            EXPECT_LE(worst, 1) << name << ": pixel " << worstX << ", " << worstY << " off by " << worst << " of 16 samples";
        }
}

} // namespace
