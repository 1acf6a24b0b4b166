// The stroke geometry the stroke program extrudes, against the line
// stroker's outline of the same centre line: a table of widths, caps,
// joins, miter limits that cut and that do not, closed paths, curves and a
// path that turns back on itself. The triangles are moved out along their
// normals here as the program moves them, and both shapes are sampled on a
// grid of quarter pixels: they differ only next to the outline (no sample
// more than three quarters of a pixel from it but two, and at most 4 % of
// the covered samples: the stroker's curve offsets are quadratics that
// stray a little from the true ones; those of sharp curves are built as the
// stroker fits them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/gpu/GPUStrokes.h"
#include "render/raster/CurveEdgeBuilder.h"
#include "render/raster/LineStroker.h"
#include "render/raster/RColor.h"
#include "render/raster/REdgeAllocator.h"
#include "tests/render/gpu/GpuTestEdges.h"

using namespace coreplayer;
using namespace gputest;

namespace {

constexpr int kUnits = 4; // device units per pixel

struct StrokeCase {
    const char* name;
    int32_t width; // device units
    uint16_t flags;
    uint16_t miter;
    // Points in pixels; three values: a curve's control point; four: the
    // pen moves there (device units x, y) without drawing.
    std::vector<std::vector<int32_t>> path;
};

uint16_t style(int startCap, int join, int endCap) { return uint16_t(startCap << 6 | join << 4 | endCap << 8); }

std::vector<SCURVE> curvesOf(const StrokeCase& c)
{
    std::vector<SCURVE> out;
    SPOINT at{c.path[0][0] * kUnits, c.path[0][1] * kUnits};
    for (size_t i = 1; i < c.path.size(); ++i) {
        SCURVE s;
        if (c.path[i].size() == 4) {
            at = SPOINT{c.path[i][0], c.path[i][1]};
            continue;
        }
        if (c.path[i].size() == 3 && i + 1 < c.path.size()) {
            const SPOINT ctrl{c.path[i][0] * kUnits, c.path[i][1] * kUnits};
            const SPOINT to{c.path[i + 1][0] * kUnits, c.path[i + 1][1] * kUnits};
            SCURVE::set(s, at, ctrl, to);
            ++i;
        } else {
            SCURVE::setLine(s, at, SPOINT{c.path[i][0] * kUnits, c.path[i][1] * kUnits});
        }
        out.push_back(s);
        at = s.anchor2;
    }
    return out;
}

// The triangles with their vertices moved out (pixels, three points each).
std::vector<float> extruded(const GPUStrokeMesh& m)
{
    std::vector<float> out;
    for (uint16_t i : m.indices) {
        const float* v = &m.vertices[size_t(i) * 4];
        const double l = std::sqrt(double(v[2]) * v[2] + double(v[3]) * v[3]);
        const double k = l > 0 ? m.halfWidth / l : 0;
        out.push_back(float(v[0] + v[2] * k));
        out.push_back(float(v[1] + v[3] * k));
    }
    return out;
}

bool insideTriangles(const std::vector<float>& t, double x, double y)
{
    for (size_t i = 0; i + 5 < t.size(); i += 6)
        if (insideTriangle(&t[i], x, y))
            return true;
    return false;
}

const StrokeCase kCases[] = {
    {"round caps and joins", 40, style(0, 0, 0), 0, {{10, 10}, {30, 40}, {50, 12}, {60, 44}}},
    {"square caps, miters within the limit", 32, style(2, 2, 2), 0x400, {{10, 30}, {40, 10}, {70, 30}}},
    {"miters cut at the limit", 32, style(1, 2, 1), 0x180, {{10, 50}, {30, 10}, {50, 50}}},
    {"a sharp miter cut", 40, style(1, 2, 1), 0x300, {{10, 80}, {30, 10}, {40, 80}}},
    {"no caps, bevel joins", 48, style(1, 1, 1), 0, {{10, 20}, {60, 20}, {60, 60}}},
    {"closed, miter joins", 24, style(0, 2, 0), 0xa00, {{10, 10}, {60, 10}, {35, 50}, {10, 10}}},
    {"curves with round joins", 56, style(0, 0, 2), 0, {{10, 30}, {30, 10, 0}, {50, 30}, {70, 50, 0}, {90, 30}}},
    {"a ring of curves", 20, style(0, 0, 0), 0,
     {{40, 10}, {70, 10, 0}, {70, 40}, {70, 70, 0}, {40, 70}, {10, 70, 0}, {10, 40}, {10, 10, 0}, {40, 10}}},
    {"turning back, round", 36, style(2, 0, 1), 0, {{10, 20}, {60, 20}, {30, 20}, {30, 50}}},
    {"turning back, miter", 36, style(1, 2, 0), 0x300, {{10, 20}, {60, 20}, {30, 20}, {30, 50}}},
    {"wide", 160, style(0, 2, 2), 0x200, {{20, 30}, {60, 80}, {90, 20}}},
    // Curves the stroker halves (their control points far off the chord):
    // their sides are the quadratics it fits, not the true offsets.
    {"a sharp curve, round joins", 40, style(0, 0, 0), 0, {{5, 80}, {30, 80}, {45, -40, 0}, {60, 80}, {90, 80}}},
    {"sharp curves, bevel joins", 48, style(1, 1, 1), 0, {{10, 90}, {25, -30, 0}, {40, 90}, {55, -30, 0}, {70, 90}}},
    {"a closed drop of sharp curves", 28, style(0, 2, 0), 0x300,
     {{40, 5}, {100, 90, 0}, {40, 70}, {-20, 90, 0}, {40, 5}}},
    // Join code 3 leaves corners unjoined and cap code 3 ends flat.
    {"join and cap code 3", 40, style(3, 3, 3), 0, {{10, 10}, {30, 40}, {50, 12}, {60, 44}}},
    {"closed, join code 3", 32, style(0, 3, 0), 0, {{10, 10}, {60, 10}, {35, 50}, {10, 10}}},
    {"curves, join code 3", 40, style(3, 3, 0), 0, {{10, 30}, {30, 10, 0}, {50, 30}, {70, 50}, {90, 30}}},
    // Curves that do not meet (the pixel grid moved them apart): joined
    // round about the first one's end whatever the join, but for code 3.
    {"a gap of a unit, round", 40, style(0, 0, 0), 0, {{10, 30}, {40, 30}, {161, 121, 0, 0}, {60, 60}, {90, 20}}},
    {"gaps of two units, miter", 36, style(2, 2, 2), 0x300,
     {{10, 60}, {30, 20}, {118, 82, 0, 0}, {50, 60}, {202, 238, 0, 0}, {80, 20}}},
    {"a gap across a turn, bevel", 48, style(1, 1, 1), 0, {{10, 20}, {60, 20}, {242, 78, 0, 0}, {60, 70}}},
    {"a gap of a unit, join code 3", 40, style(1, 3, 1), 0, {{10, 30}, {40, 30}, {161, 121, 0, 0}, {60, 60}}},
    {"a gap before a curve, round", 40, style(0, 0, 0), 0, {{10, 70}, {40, 70}, {162, 278, 0, 0}, {60, 20, 0}, {90, 70}}},
};

} // namespace

TEST(GPUStrokeGeometry, CoversWhatTheStrokerOutlines)
{
    for (const StrokeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<SCURVE> curves = curvesOf(c);
        GPUStrokeBuilder builder;
        GPUStrokeMesh mesh;
        ASSERT_TRUE(builder.build(curves, kUnits, GPUStrokeStyle{c.width, c.flags, c.miter}, mesh));
        EXPECT_FLOAT_EQ(mesh.halfWidth, float(c.width / 2) / kUnits);
        const std::vector<float> tris = extruded(mesh);

        REdgeAllocator allocator;
        REdge* edges = nullptr;
        RColor colour;
        {
            CurveEdgeBuilder out(&allocator, 10, &edges);
            LineStroker stroker(&out, kUnits, 0, 0x300);
            LineStyleEntry e;
            e.colour = &colour;
            e.width = uint16_t(c.width);
            e.miterLimit = c.miter;
            e.flags = c.flags;
            stroker.beginStroke(e);
            for (const SCURVE& s : curves)
                stroker.addCurve(s);
            stroker.endStroke();
        }
        ASSERT_NE(edges, nullptr);
        // Samples every quarter pixel (at their middles) from -10 to 110.
        static constexpr int kSide = 480;
        std::vector<uint8_t> soft(size_t(kSide) * kSide), ours(soft.size());
        // Outside the triangles' box (and a pixel and a half around it)
        // neither covers anything.
        float box[4] = {1e9f, 1e9f, -1e9f, -1e9f};
        for (size_t i = 0; i + 1 < tris.size(); i += 2) {
            box[0] = std::min(box[0], tris[i]), box[1] = std::min(box[1], tris[i + 1]);
            box[2] = std::max(box[2], tris[i]), box[3] = std::max(box[3], tris[i + 1]);
        }
        auto sample = [](float v) { return std::clamp(int(std::floor((v + 10) * 4)), 0, kSide); };
        for (int j = sample(box[1] - 1.5f); j < sample(box[3] + 1.5f); ++j)
            for (int i = sample(box[0] - 1.5f); i < sample(box[2] + 1.5f); ++i) {
                const double x = -10 + (i + 0.5) / 4, y = -10 + (j + 0.5) / 4;
                soft[size_t(j) * kSide + i] = insideByEdges(edges, &colour, x * kUnits, y * kUnits);
                ours[size_t(j) * kSide + i] = insideTriangles(tris, x, y);
            }
        // A sample where they differ lies within three quarters of a pixel
        // of the outline: some sample that near is on its other side.
        size_t covered = 0, differ = 0, far = 0;
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                const uint8_t v = soft[size_t(j) * kSide + i];
                covered += v;
                if (v == ours[size_t(j) * kSide + i])
                    continue;
                ++differ;
                bool edge = false;
                for (int dj = -3; dj <= 3 && !edge; ++dj)
                    for (int di = -3; di <= 3 && !edge; ++di) {
                        const int x = i + di, y = j + dj;
                        edge = x >= 0 && y >= 0 && x < kSide && y < kSide && di * di + dj * dj <= 9 &&
                               soft[size_t(y) * kSide + x] != v;
                    }
                far += !edge;
            }
        ASSERT_GT(covered, 4000u);
        EXPECT_LE(far, 2u);
        EXPECT_LE(differ, covered * 4 / 100) << differ << " of " << covered;
        allocator.freeList(edges);
    }
}

TEST(GPUStrokeGeometry, StrokesPastSixteenBitIndicesComeInPieces)
{
    // A zigzag of 70,000 lines with round joins (and a thin line along it):
    // more vertices than 16-bit indices reach. The pieces each stay within
    // them, their indices within their own vertices, and in order they give
    // the corners of the whole stroke: its first segments are those of the
    // zigzag's first 1,000 lines stroked alone (in one mesh).
    auto zigzag = [](int n) {
        std::vector<SCURVE> out;
        for (int i = 0; i < n; ++i) {
            SCURVE s;
            SCURVE::setLine(s, SPOINT{i * 8, (i & 1) * 400}, SPOINT{(i + 1) * 8, ((i + 1) & 1) * 400});
            out.push_back(s);
        }
        return out;
    };
    for (const bool thin : {false, true}) {
        auto build = [&](GPUStrokeBuilder& b, int n, GPUStrokeMesh& m) {
            return thin ? b.buildLines(zigzag(n), kUnits, 4, m)
                        : b.build(zigzag(n), kUnits, GPUStrokeStyle{24, style(0, 0, 0), 0}, m);
        };
        // The corners of every primitive in order, x, y and normal each.
        auto corners = [](const GPUStrokeMesh& m, std::vector<float>& out) {
            for (uint16_t i : m.indices) {
                ASSERT_LT(size_t(i), m.vertices.size() / 4);
                out.insert(out.end(), m.vertices.begin() + size_t(i) * 4, m.vertices.begin() + size_t(i) * 4 + 4);
            }
        };
        GPUStrokeBuilder b;
        GPUStrokeMesh whole;
        ASSERT_TRUE(build(b, 70000, whole)) << thin;
        ASSERT_FALSE(b.extra().empty()) << thin;
        std::vector<const GPUStrokeMesh*> pieces{&whole};
        for (const GPUStrokeMesh& m : b.extra())
            pieces.push_back(&m);
        std::vector<float> all;
        for (const GPUStrokeMesh* m : pieces) {
            EXPECT_LE(m->vertices.size() / 4, size_t(GPUStrokeBuilder::kMaxVertices)) << thin;
            EXPECT_EQ(m->halfWidth, whole.halfWidth);
            EXPECT_EQ(m->lineWidth, whole.lineWidth);
            EXPECT_EQ(m->indices.size() % (thin ? 2 : 3), 0u);
            corners(*m, all);
        }
        GPUStrokeBuilder small;
        GPUStrokeMesh part;
        ASSERT_TRUE(build(small, 1000, part)) << thin;
        EXPECT_TRUE(small.extra().empty()) << thin;
        std::vector<float> some;
        corners(part, some);
        // A line's segment: two triangles (six corners), or one GL line.
        const size_t segments = 1000 * (thin ? 2 : 6) * 4;
        ASSERT_GE(some.size(), segments);
        ASSERT_GE(all.size(), segments);
        EXPECT_TRUE(std::equal(some.begin(), some.begin() + long(segments), all.begin())) << thin;
    }
}
