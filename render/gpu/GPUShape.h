#pragma once
// A tessellated shape: its edges (GPUEdge), one fill region a fill style
// and the triangles that cover each region, made by the shape builder from
// the path commands of a shape definition or a drawing.
//
// Each region is swept once along x when the builder ends: between two
// successive event positions (whole twips, or a crossing's exact x) the
// region's active edges, ordered by y, cut the plane into vertical slabs, and every span the fill rule fills
// becomes a trapezoid with vertical sides. Trapezoids of successive slabs
// that continue each other (the same edges, or an edge that ends where the
// next starts) are chained: a chain is an x-monotone polygon between two
// chains of flattened edge points, triangulated whole by the stack
// triangulation of monotone polygons when the shape gets its vertices.
// Vertices are made for a flattening tolerance and kept while the drawing
// scale stays within a factor 2 of it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/GPUEdge.h"
#include "render/gpu/GPUFills.h"

namespace coreplayer {

struct GPUFillTrapezoid {
    int32_t xLeft = 0, yFirstLeft = 0;
    int32_t xRight = 0, yFirstRight = 0;
    int32_t ySecondRight = 0, ySecondLeft = 0;
    int32_t prev = -1, next = -1; // the chain's links
    int32_t secondEdge = 0, firstEdge = 0;
    int32_t firstCorner = -1; // the corner vertices of a chain's ends
    // The slab's exact sides and the corners on them: a slab ends at a
    // crossing's own x (not a whole twip), where the two edges that cross
    // meet at the crossing point, so no trapezoid's sides cross each other.
    float xl = 0, xr = 0;
    float yFirstLeftF = 0, yFirstRightF = 0, ySecondRightF = 0, ySecondLeftF = 0;
};

class GPUShape;

// The edges one line style strokes, the joins between their segments
// (previous point, joint, next point: six values each), and the triangles
// (wide strokes) or line pairs (hairlines) over the shape's vertices.
struct GPUStrokePath {
    std::vector<uint32_t> edges;
    std::vector<int32_t> joins;
    std::vector<uint32_t> lineIndices;
    std::vector<uint32_t> triangleIndices;
};

class GPUFillRegion {
public:
    GPUFillRegion(GPUShape* shape, int32_t fillStyle, bool evenOdd) : shape_(shape), fillStyle_(fillStyle), evenOdd_(evenOdd) {}

    int32_t fillStyle() const { return fillStyle_; }
    bool evenOdd() const { return evenOdd_; }
    const std::vector<GPUFillTrapezoid>& trapezoids() const { return trapezoids_; }
    // Three vertex indices a triangle into the shape's positions.
    const std::vector<uint32_t>& indices() const { return indices_; }

    // Builds the trapezoids from the region's edges (then forgotten).
    // False: no edges, or more work than workLimit (non-zero); the region
    // then has no trapezoids.
    bool sweep(uint64_t workLimit = 0);
    // Rebuilds the triangles from the trapezoid chains and the shape's
    // current vertices.
    void triangulate();

private:
    friend class GPUShape;
    friend class GPUShapeBuilder;
    struct Intersections {
        int32_t a = -1, b = -1;
        int count = 0;
        float points[8];
    };
    const Intersections& intersections(int32_t a, int32_t b);
    void pointsAfter(int32_t edge, float x, float y, std::vector<uint32_t>& list) const;
    void trimAfter(std::vector<uint32_t>& list, float x, float y) const;
    uint32_t lastPointAtOrBefore(int32_t edge, float x) const;
    void triangulateMonotone(const std::vector<uint32_t>& second, const std::vector<uint32_t>& first);

    GPUShape* shape_;
    int32_t fillStyle_;
    bool evenOdd_;
    std::vector<uint32_t> edges_;
    std::vector<GPUFillTrapezoid> trapezoids_;
    std::vector<uint32_t> indices_;
    Intersections cache_[16];
    std::vector<uint32_t> stack_; // triangulation scratch
    bool overLimit_ = false;
};

class GPUShape {
public:
    const std::vector<GPUEdge>& edges() const { return edges_; }
    const std::vector<std::unique_ptr<GPUFillRegion>>& regions() const { return regions_; }
    // x, y pairs in twips.
    const std::vector<float>& positions() const { return positions_; }
    bool isEmpty() const { return edges_.empty(); }

    // The squared flattening tolerance (twips²) a draw at this matrix
    // scale asks for: half a device pixel of unitsPerPixel units, where a
    // twip maps to a, b, c, d (floats).
    static int32_t toleranceFor(float a, float b, float c, float d, float unitsPerPixel);
    // Makes the vertices and triangles for the squared tolerance when it
    // left the band of the current ones (within a factor 4). False: the
    // shape cannot be drawn (it then draws nothing from now on).
    bool prepare(int32_t toleranceSq, bool& rebuilt);
    bool disabled() const { return toleranceFloor_ < 1; }
    int32_t currentTolerance() const { return currentTolerance_; }

    // Vertices past this count refuse the shape (unbounded input).
    static constexpr size_t kMaxVertices = size_t(1) << 24;

    // The styles the shape is drawn with, 1-based as the records select
    // them (null where none was given).
    void setFillStyle(int index, std::unique_ptr<GPUFill> fill);
    void setLineStyle(int index, std::unique_ptr<GPULineStyle> line);
    const GPUFill* fillStyle(int index) const;
    const GPULineStyle* lineStyle(int index) const;
    // Styles another owner keeps (a morph shape's, which it tells each
    // ratio): the shape only points at them; an owned style at the same
    // index comes first.
    void lendFillStyle(int index, const GPUFill* fill);
    void lendLineStyle(int index, const GPULineStyle* line);
    // Bytes the shape holds (its arrays' capacities, its regions' and
    // stroke paths'), by which caches charge it.
    size_t memorySize() const;
    // Shrinks every array of the shape, its regions and its stroke paths
    // to its count (the builder's end does; after a draw made the vertices
    // it gives back the slack their generation reserved).
    void trim();
    // The edges stroked with line style index (edge indices).
    const std::vector<uint32_t>& strokeEdges(int index) const;
    const GPUStrokePath* strokePath(int index) const;
    // Normals beside positions (x, y pairs) once the shape has strokes: a
    // stroke edge's points come twice, with the normal and its negation;
    // cap and join vertices follow all edges' points.
    const std::vector<float>& normals() const { return normals_; }
    // Builds the stroke's triangles (round caps and joins, fans as fine as
    // the squared tolerance asks) or, in line mode, its line pairs, once
    // per set of vertices (rebuilt empties both). False: no such stroke or
    // style, or no vertices.
    bool buildStroke(int lineStyle, float toleranceSq, bool rebuilt, bool lineMode);
    // Square caps and miter joins, worked out in device space for the
    // matrix m (a, b, c, d: twips to device units) and the width factor
    // the device takes for the style, as positions (twips), normals and
    // triangles of their own. False: no such stroke, or a singular m.
    struct StrokeExtra {
        std::vector<float> positions, normals;
        std::vector<uint32_t> indices;
    };
    bool extraStrokeGeometry(int lineStyle, float factor, const float m[4], StrokeExtra& out) const;
    // Fills tessellated by the band sweep (EdgeTessellator) when the
    // vertices are made, in place of the trapezoid chains: the device's
    // triangles. With hideUnderOpaque, what an opaque colour fill drawn
    // later (a higher style index) covers gets no triangles below it.
    bool bandSwept() const { return bandSweep_; }
    // The style array sizes the shape was begun with.
    int fillCount() const { return fillCount_; }
    int lineCount() const { return lineCount_; }

private:
    friend class GPUFillRegion;
    friend class GPUShapeBuilder;
    bool generateVertices(float toleranceSq);
    bool bandTriangles(float toleranceSq);
    bool bandSweep_ = false, hideUnderOpaque_ = false;

    std::vector<GPUEdge> edges_;
    std::vector<std::unique_ptr<GPUFillRegion>> regions_;
    std::vector<int32_t> regionOfStyle_; // fill style -> region, -1 none
    std::vector<GPUStrokePath> strokes_; // by line style
    std::vector<float> positions_;
    std::vector<float> normals_;
    uint32_t vertex(float x, float y, float nx, float ny);
    void roundCap(GPUStrokePath& s, float hw, float px, float py, float nx, float ny, float tol);
    void subdivideFan(GPUStrokePath& s, uint32_t i, uint32_t j, float px, float py, float ax, float ay, float bx, float by,
                      int depth);
    void joinGeometry(GPUStrokePath& s, int join, float hw, float tol);
    std::vector<std::unique_ptr<GPUFill>> fills_;
    std::vector<std::unique_ptr<GPULineStyle>> lines_;
    std::vector<const GPUFill*> lentFills_;
    std::vector<const GPULineStyle*> lentLines_;
    int32_t currentTolerance_ = -1;
    int32_t toleranceFloor_ = 1;
    int fillCount_ = 0, lineCount_ = 0;
};

// Builds one GPUShape from path commands in twips: begin, any style changes
// and moves, lines and curves, then end.
class GPUShapeBuilder {
public:
    void begin(int fillCount, int lineCount);
    std::unique_ptr<GPUShape> end();
    void setFill0(int index, bool evenOdd);
    void setFill1(int index, bool evenOdd);
    void setLineStyle(int index);
    void moveTo(int32_t x, int32_t y);
    void lineTo(int32_t x, int32_t y);
    void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y);
    // Split arithmetic for coordinates past ±32767 twips.
    void setWide(bool wide) { wide_ = wide; }
    // The sweep's work on one region at most (an active edge at a slab
    // boundary, a crossing): past it the shape is refused (disabled)
    // instead of taking unbounded time. 0: no bound.
    void setWorkLimit(uint64_t limit) { workLimit_ = limit; }
    // Every non-zero fill index becomes 1 and line styles are ignored
    // (outlines drawn with one colour); with a rule override, fills take
    // evenOdd instead of the rule they are given.
    void setSingleFill(bool on) { singleFill_ = on; }
    // Shapes begun from now on fill through the band sweep (GPUShape::
    // bandSwept); their regions are not swept into trapezoids.
    void setBandSweep(bool on, bool hideUnderOpaque = false)
    {
        bandSweep_ = on;
        hideUnderOpaque_ = hideUnderOpaque;
    }
    void setRuleOverride(bool on, bool evenOdd)
    {
        ruleOverride_ = on;
        overrideEvenOdd_ = evenOdd;
    }

private:
    GPUFillRegion* regionFor(int index, bool evenOdd, GPUFillRegion* current);
    void flushPending();
    void flushBreak();
    void addEdge(GPUEdge e);

    std::unique_ptr<GPUShape> shape_;
    int fill0_ = 0, fill1_ = 0, line_ = 0;
    GPUFillRegion* fill0Region_ = nullptr;
    GPUFillRegion* fill1Region_ = nullptr;
    int32_t penX_ = 0, penY_ = 0;
    int32_t curveStartX_ = 0, curveStartY_ = 0;
    int32_t previousX_ = 0, previousY_ = 0;
    int32_t subpathX_ = 0, subpathY_ = 0;
    int32_t firstNextX_ = 0, firstNextY_ = 0;
    void addJoin(int32_t nextX, int32_t nextY);
    bool pendingIsLine_ = false;
    bool noPending_ = true;
    bool wide_ = false;
    uint16_t nextFlags_ = kEdgeFirst;
    int addDepth_ = 0;
    uint64_t workLimit_ = 0;
    bool bandSweep_ = false, hideUnderOpaque_ = false;
    bool singleFill_ = false, ruleOverride_ = false, overrideEvenOdd_ = false;
    void single(int& index, bool& evenOdd) const;
};

} // namespace coreplayer
