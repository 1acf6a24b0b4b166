#pragma once
// Edge lists as the rasteriser takes them, built from polygons and curves,
// and the plain answer to "which colour covers this point" that the
// tessellation's triangles are checked against: the crossing count (or
// winding) of a ray from the point over the flattened segments.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "render/gpu/EdgeTessellator.h"
#include "render/raster/RColor.h"
#include "render/raster/REdge.h"

namespace gputest {

using coreplayer::GPUFillMesh;
using coreplayer::RColor;
using coreplayer::REdge;

// The bounds of an edge list in its own units, control points included
// (x0 > x1 when the list is empty).
struct EdgeBounds {
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
};
inline EdgeBounds edgeBounds(const REdge* edges)
{
    EdgeBounds b;
    for (const REdge* e = edges; e; e = e->next) {
        b.x0 = std::min({b.x0, double(e->x1), double(e->x2), double(e->cx)});
        b.x1 = std::max({b.x1, double(e->x1), double(e->x2), double(e->cx)});
        b.y0 = std::min({b.y0, double(e->y1), double(e->y2)});
        b.y1 = std::max({b.y1, double(e->y1), double(e->y2)});
    }
    return b;
}

struct EdgeSet {
    std::deque<REdge> edges;
    std::vector<std::unique_ptr<RColor>> colours;

    RColor* colour(int order)
    {
        colours.push_back(std::make_unique<RColor>());
        colours.back()->order = order;
        return colours.back().get();
    }
    REdge* head()
    {
        for (size_t i = 0; i + 1 < edges.size(); ++i)
            edges[i].next = &edges[i + 1];
        if (!edges.empty())
            edges.back().next = nullptr;
        return edges.empty() ? nullptr : &edges.front();
    }
    // A line, oriented downward as the rasteriser keeps it.
    void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, RColor* c1, RColor* c2, uint8_t rule)
    {
        add(x1, y1, (x1 + x2) / 2, (y1 + y2) / 2, x2, y2, c1, c2, rule, true);
    }
    // A closed polygon of one colour.
    void polygon(const std::vector<std::pair<int32_t, int32_t>>& p, RColor* c, uint8_t rule)
    {
        for (size_t i = 0; i < p.size(); ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % p.size()];
            line(a.first, a.second, b.first, b.second, c, nullptr, rule);
        }
    }
    // A y-monotonic quadratic (caller's duty); c2 with rule 0.
    void curve(int32_t x1, int32_t y1, int32_t cx, int32_t cy, int32_t x2, int32_t y2, RColor* c, uint8_t rule,
               RColor* c2 = nullptr)
    {
        add(x1, y1, cx, cy, x2, y2, c, c2, rule, false);
    }

private:
    void add(int32_t x1, int32_t y1, int32_t cx, int32_t cy, int32_t x2, int32_t y2, RColor* c1, RColor* c2,
             uint8_t rule, bool isLine)
    {
        REdge e;
        e.direction = 1;
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            e.direction = -1;
        }
        e.x1 = x1, e.y1 = y1, e.cx = cx, e.cy = cy, e.x2 = x2, e.y2 = y2;
        e.isLine = isLine;
        e.colour1 = c1;
        e.colour2 = c2;
        e.fillRule = rule;
        edges.push_back(e);
    }
};

// Whether colour c covers (x, y) (units) by the edges' rules, the curves
// taken as their control polygons' flattening into many steps.
inline bool insideByEdges(const REdge* edges, const RColor* c, double x, double y)
{
    int parity = 0, wind = 0;
    bool winding = false;
    for (const REdge* e = edges; e; e = e->next) {
        if (e->colour1 != c && !(e->fillRule == 0 && e->colour2 == c))
            continue;
        const int steps = e->isLine ? 1 : 256;
        double px = e->x1, py = e->y1;
        for (int i = 1; i <= steps; ++i) {
            const double t = double(i) / steps, u = 1 - t;
            const double qx = e->isLine ? e->x2 : u * u * e->x1 + 2 * u * t * e->cx + t * t * e->x2;
            const double qy = e->isLine ? e->y2 : u * u * e->y1 + 2 * u * t * e->cy + t * t * e->y2;
            if ((py <= y) != (qy <= y)) {
                const double xc = px + (qx - px) * (y - py) / (qy - py);
                if (xc < x) {
                    parity ^= 1;
                    wind += e->direction >= 0 ? 1 : -1;
                }
            }
            px = qx;
            py = qy;
        }
        winding = winding || e->fillRule == 2;
    }
    return winding ? wind != 0 : parity != 0;
}

inline bool insideTriangle(const float* v, double x, double y)
{
    auto side = [&](int a, int b) {
        return (v[2 * b] - v[2 * a]) * (y - v[2 * a + 1]) - (v[2 * b + 1] - v[2 * a + 1]) * (x - v[2 * a]);
    };
    const double area = (double(v[2]) - v[0]) * (double(v[5]) - v[1]) - (double(v[4]) - v[0]) * (double(v[3]) - v[1]);
    if (area == 0)
        return false; // a triangle of no area covers nothing
    const double d1 = side(0, 1), d2 = side(1, 2), d3 = side(2, 0);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

// Calls f(v) with each of the mesh's triangles as x, y pairs (pixels).
template <typename F>
void forEachTriangle(const GPUFillMesh& m, F&& f)
{
    for (const auto& b : m.batches)
        for (uint32_t i = 0; i < b.indexCount; i += 3) {
            float v[6];
            for (int k = 0; k < 3; ++k) {
                const uint32_t at = b.firstVertex + m.indices[b.firstIndex + i + uint32_t(k)];
                v[2 * k] = m.vertices[2 * at];
                v[2 * k + 1] = m.vertices[2 * at + 1];
            }
            f(static_cast<const float*>(v));
        }
}

// How many of the mesh's triangles cover (x, y) (pixels).
inline int coverage(const GPUFillMesh& m, double x, double y)
{
    int n = 0;
    forEachTriangle(m, [&](const float* v) { n += insideTriangle(v, x, y); });
    return n;
}

inline double meshArea(const GPUFillMesh& m)
{
    double a = 0;
    for (const auto& b : m.batches)
        for (uint32_t i = 0; i < b.indexCount; i += 3) {
            const float* p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = &m.vertices[2 * (b.firstVertex + m.indices[b.firstIndex + i + uint32_t(k)])];
            a += std::fabs((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1])) / 2;
        }
    return a;
}

} // namespace gputest
