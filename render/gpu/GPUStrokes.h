#pragma once
// Strokes drawn from their centre lines: each curve of a stroke is flattened
// and every point becomes two vertices at the same place whose normals point
// to either side, so a segment is a quad of two triangles the stroke
// program moves apart by half the stroke width (the width is a uniform, not
// part of the geometry). Round caps and joins are fans of vertices at the
// joint whose normals are turned directions; bevel joins one triangle; miter
// joins and square caps are worked out here in pixels (the stroke is in
// device space already) and their far vertices carry no normal.
//
// The shapes are those the software stroker outlines: the same half width
// (whole device units), the miter limit in half widths measured from the
// joint along the bisector and cut square to it beyond, square caps half a
// width long, round joins and caps as arcs, and a closed path joined where
// it ends instead of capped. Curves the stroker halves because they bend
// sharply are halved the same way, and their sides are the quadratics the
// stroker fits, placed here (their vertices carry no normal).
#include <cstdint>
#include <vector>

#include "render/raster/Curve.h"

namespace coreplayer {

struct RColor;

struct GPUStrokeStyle {
    int32_t width = 0;       // device units, as the stroker takes it
    uint16_t flags = 0;      // the stroker's flags: join, caps, no-close
    uint16_t miterLimit = 0; // 8.8, in half widths
};

struct GPUStrokeMesh {
    RColor* colour = nullptr;
    int64_t order = 0;              // the colour's stacking order in its drawing
    float halfWidth = 0;            // pixels
    // Above 0: a thin line, drawn as GL lines this wide (pixels), its
    // indices in pairs and its vertices without normals.
    float lineWidth = 0;
    std::vector<float> vertices;    // x, y, normal x, normal y per vertex (pixels)
    std::vector<uint16_t> indices;  // three per triangle
    GPUStrokeStyle style;           // what it was built with
};

class GPUStrokeBuilder {
public:
    static constexpr uint32_t kMaxVertices = 65535;
    // Vertices of one stroke at most: past them it is refused (the caller
    // outlines it) instead of growing without bound.
    static constexpr uint32_t kMaxStrokeVertices = 1u << 22;
    // How far flattened curves and arcs may stray, in pixels.
    double tolerance = 0.05;

    // The stroke of connected curves (device units, unitsPerPixel a pixel).
    // False: it has no segment, or more than kMaxStrokeVertices (out is
    // then empty). A stroke of more vertices than 16-bit indices reach is
    // out and the meshes of extra(), in pieces of whole triangles.
    bool build(const std::vector<SCURVE>& curves, double unitsPerPixel, const GPUStrokeStyle& style,
               GPUStrokeMesh& out);

    // The rasteriser samples each row of device units at its top, where GL
    // samples pixel centres: thin lines, drawn as lines or outlined, go down
    // by a little less than half a unit (device units), so that GL's
    // centres see what the rasteriser's row tops see. (Exactly half would
    // leave a line whose band ends on whole units on a row boundary, where
    // GL may take either row; 1/256 less is a step of an 8-bit sub-pixel
    // grid, and moves a line's row only where it passes within 1/256 of a
    // unit below a row top.)
    static constexpr double kRowTop = 0.5 - 1.0 / 256;

    // A thin line (one the stroker moves by whole device units to either
    // side, LineStroker::thinPath) of width device units: the curves
    // flattened into GL line segments, taken down kRowTop. False as for build.
    bool buildLines(const std::vector<SCURVE>& curves, double unitsPerPixel, int32_t width, GPUStrokeMesh& out);

    // The pieces of the last stroke built after out (their colour and
    // order are the caller's to set).
    std::vector<GPUStrokeMesh>& extra() { return extra_; }

private:
    struct Point {
        double x, y;
    };
    uint32_t vertex(double x, double y, double nx, double ny);
    void triangle(uint32_t a, uint32_t b, uint32_t c);
    void roundCap(const Point& p, Point n);
    void squareCap(const Point& p, Point n);
    void fan(uint32_t a, uint32_t b, const Point& p, Point na, Point nb, int depth);
    // A curve the line stroker halves (SCURVE::isSharp): its sides as the
    // stroker fits them, half the stroke's width (device units) out.
    // The points of both sides gather in sharp_ (pixels), and sharpStrip
    // joins them into one strip of the curve (pixels) from a1 to a2.
    void sharpCurve(const SCURVE& c, int32_t half, double k, int depth);
    void sharpStrip(const Point& a1, const Point& cp, const Point& a2);
    std::vector<Point> sharp_[2];
    void join(const Point& prev, const Point& p, const Point& next, int style, double limit);
    int arcDepth(double angle) const;

    // Splits the indices (per to a triangle or line) into out and extra_.
    void split(uint32_t per);

    GPUStrokeMesh* out_ = nullptr;
    std::vector<uint32_t> wide_; // every index of the stroke
    std::vector<GPUStrokeMesh> extra_;
    double hw_ = 0;
    bool overflow_ = false;
};

} // namespace coreplayer
