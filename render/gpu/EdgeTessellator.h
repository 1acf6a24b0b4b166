#pragma once
// Turns the fill edges of one drawing (the rasteriser's edge lists: lines
// and y-monotonic quadratic curves in device units, each toggling or
// winding one or two colours) into triangles, one mesh per colour.
//
// Curves are flattened within a tolerance, then a sweep from top to bottom
// cuts the plane into bands at every segment end and every crossing of two
// segments, so that inside a band no two segments cross. Walking a band
// from left to right with the colours' fill rules (both colours toggled,
// even-odd, non-zero winding) gives the span each colour covers between
// the segment where it begins to be seen and the one where it stops.
// Self-intersecting and degenerate outlines need no special case:
// crossings are band boundaries (down to a sixteenth of a pixel apart),
// and zero-height or zero-width pieces give nothing.
//
// Where an opaque solid colour lies over others, those below it get no
// triangles there: what is drawn is what is seen. An opaque solid colour's
// spans that continue each other from band to band (their corners meet)
// form a chain, a y-monotone polygon with a corner only where a side moves
// to another segment, triangulated whole when the chain ends (the stack
// triangulation of monotone polygons: as many triangles as corners less
// two). A colour that blends keeps a trapezoid a span (two triangles).
//
// Meshes are split into batches of at most 65,535 vertices, so every batch
// draws with 16-bit indices.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "render/gpu/EdgeSweep.h"

namespace coreplayer {

struct REdge;
struct RColor;
class BackgroundThreadManager;

// One draw call's share of a mesh: indices are relative to firstVertex.
struct GPUTriangleBatch {
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

struct GPUFillMesh {
    RColor* colour = nullptr;
    std::vector<float> vertices;   // x, y in pixels
    std::vector<uint16_t> indices; // three per triangle, relative to their batch
    std::vector<GPUTriangleBatch> batches;
    // The stacking order of the colour within its drawing (the rasteriser's).
    int64_t order = 0;
};

struct TessellationLimits {
    static constexpr uint32_t kMaxBatchVertices = 65535;
    // How far a flattened curve may stray from the curve, in pixels.
    double tolerance = 0.1;
    // Segments one curve is flattened into at most.
    int maxCurveSegments = 512;
    // Segments and bands of one drawing at most: past them the drawing is
    // refused (the caller draws it another way) instead of taking unbounded
    // time and memory.
    size_t maxSegments = 1u << 20;
    // Crossings closer than this (pixels) below a band's top do not end the
    // band: outlines that cross each other everywhere (scribbles) then cost
    // bands in proportion to their height, not to the square of their
    // segments, at an error within this height.
    double minBandHeight = 1.0 / 16;
    size_t maxBands = 1u << 22;
    // Vertices of one drawing's meshes at most: a scribble of a few
    // thousand segments crossing everywhere would otherwise make a
    // trapezoid of every span of every band (gigabytes).
    size_t maxVertices = 1u << 24;
    // Vertices per batch (tests lower it to see the split).
    uint32_t batchVertices = kMaxBatchVertices;
    // Tessellate through the shape builder's fill sweep (GPUShape): one
    // region a colour, swept along x into trapezoid chains, each chain
    // triangulated whole as a monotone polygon. Off, or for a drawing it
    // cannot take (coordinates past 2^26 units, more work than
    // maxSweepWork): the band sweep below.
    bool regionSweep = false;
    // The region sweep's work on one colour at most (active edges at each
    // slab boundary, crossings); past it the band sweep takes the drawing.
    uint64_t maxSweepWork = uint64_t(1) << 24;
    // The band sweep's work done by events instead (EdgeSweep): the same
    // coverage, found locally at each segment start, end and crossing, each
    // run of what is seen one monotone polygon; maxBands bounds its events.
    // Drawings of more colours than it keeps a gap, and those whose
    // crossings go past its budget (EdgeSweep::budget), take the band sweep.
    bool eventSweep = true;
    // With workers given (EdgeTessellator::setWorkers), a drawing of at
    // least this many segments is swept in horizontal strips at once, one
    // a worker and one on the caller, each over its segments cut at the
    // strip's top and bottom (the same coverage, pieces cut at the strip
    // edges); at most maxStrips strips. (Below some 16,000 segments the
    // caller's own share, the flattening and the joining, leave the
    // workers too little to gain.)
    size_t stripSegments = 16384;
    int maxStrips = 8;

    // What the stage pass draws with: the region sweep.
    static TessellationLimits regionSweeping()
    {
        TessellationLimits limits;
        limits.regionSweep = true;
        return limits;
    }
};

class EdgeTessellator {
public:
    explicit EdgeTessellator(const TessellationLimits& limits = {}) : limits_(limits) {}

    // Tessellates the edges (linked through next) of one drawing, whose
    // units are unitsPerPixel per pixel. Meshes come out in the colours'
    // stacking order (lowest first). False: over the limits; out is then
    // empty.
    bool tessellate(const REdge* edges, double unitsPerPixel, std::vector<GPUFillMesh>& out);

    // Counters of the last call.
    size_t segments() const { return segmentCount_; }
    size_t bands() const { return bandCount_; }
    // The strips the last drawing was swept in (1: one sweep).
    size_t strips() const { return stripCount_; }

    // The idle workers of the pool take strips of large drawings (null:
    // every drawing is swept on the caller). The pool outlives the calls.
    void setWorkers(BackgroundThreadManager* pool) { workers_ = pool; }

private:
    friend class EdgeSweep;
    // The region sweep: the edges scaled to a 16th of a unit, x and y
    // swapped (a sweep down the rows), one builder edge each, the regions'
    // triangles back in pixels.
    bool tessellateRegions(const REdge* edges, double unitsPerPixel, std::vector<GPUFillMesh>& out);

    struct Segment {
        double x0, y0, x1, y1; // y0 < y1
        double slope;          // dx / dy
        int32_t colour1, colour2;
        uint8_t rule;
        int8_t direction;
    };
    struct Active {
        const Segment* s;
        double xt, xb;
        bool moved;   // xb was moved off the segment (crossings taken together)
        uint64_t key; // the segment's colours, rule and direction (what the spans depend on)
    };
    // The spans of a band, by active index.
    struct BandSpan {
        int32_t colour;
        uint32_t left, right;
    };
    bool flatten(const REdge* edges, double unitsPerPixel);
    void addSegment(double x0, double y0, double x1, double y1, const REdge& e);
    int32_t colourIndex(RColor* c);
    void emit(int32_t colour, double xlt, double xrt, double xlb, double xrb, double yt, double yb);
    // One colour's span of a band, from segment left to segment right. An
    // opaque solid colour's spans continue the chains of the band above
    // that end where they begin; chains are y-monotone polygons, each
    // triangulated once whole when it ends.
    void span(int32_t colour, const Active& left, const Active& right, double yt, double yb);
    struct Chain {
        int32_t colour = -1;
        std::vector<double> left, right; // x, y pairs, top to bottom; the last points are added when it ends
        const Segment* l = nullptr;
        const Segment* r = nullptr;
        double xlb = 0, xrb = 0, yb = 0;
        size_t band = 0;
    };
    // A free chain (one that ended, or a new one).
    uint32_t newChain();
    // Ends the chain: its monotone polygon becomes triangles of its colour.
    void closeChain(uint32_t id);
    // Ends the chains of the band above that no span of this band continued.
    void endBand();
    void closeAllChains();
    // The meshes that hold triangles, moved to out in stacking order.
    void takeMeshes(std::vector<GPUFillMesh>& out);
    // The segments in the order of their tops, for the event sweep.
    void sortByTop();
    // The colours' tables and empty meshes for the sweeps (colours_ set).
    void prepareColours();
    // The event sweep in strips on the workers, into meshes_; false: none
    // were free, or a strip went over its limits (nothing is kept then).
    bool sweepStrips();
    // One strip's sweep: the segments of whole that reach into [top,
    // bottom), cut there.
    void sweepStrip(const EdgeTessellator& whole, double top, double bottom);
    // The strip's meshes appended to these (batches kept within the limit).
    void appendMeshes(EdgeTessellator& strip);
    struct StripTask;
    BackgroundThreadManager* workers_ = nullptr;
    std::vector<std::unique_ptr<EdgeTessellator>> strips_;
    bool stripSwept_ = false;
    std::vector<double> stripTops_;
    size_t stripCount_ = 1;
    std::vector<Chain> chains_;
    std::vector<uint32_t> freeChains_;
    // By colour: the open chains of the band above, the ones of this band
    // (both left to right), and how far this band's spans have looked.
    std::vector<std::vector<uint32_t>> previous_, current_;
    std::vector<uint32_t> cursor_;
    std::vector<int32_t> chainColours_; // colours with open chains
    std::vector<uint8_t> chainListed_;
    size_t band_ = 0;
    // Scratch of the triangulation.
    struct PolygonVertex {
        double x, y;
        uint8_t side; // 0 left, 1 right
    };
    std::vector<PolygonVertex> polygon_;
    std::vector<uint32_t> stack_;

    TessellationLimits limits_;
    std::vector<Segment> segments_, sorted_;
    std::vector<EdgeSweep::Keyed> sortKeys_, sortScratch_;
    std::vector<RColor*> colours_;
    // Beyond a handful of colours (a textured triangle mesh has one a
    // triangle) they are found by a map.
    std::unordered_map<const RColor*, int32_t> colourMap_;
    std::vector<int64_t> order_;
    std::vector<uint8_t> opaque_; // an opaque solid colour hides what lies below it
    std::vector<GPUFillMesh> meshes_;
    size_t segmentCount_ = 0, bandCount_ = 0, vertexCount_ = 0;
    bool overLimit_ = false;
    // Room for n more vertices; false (and over the limits) when none.
    bool room(size_t n);
    EdgeSweep sweep_;
};

} // namespace coreplayer
