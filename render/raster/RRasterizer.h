#pragma once
// The software scanline rasteriser. Shapes arrive as edge lists in
// supersampled device units (pixels times aaFactor) with their fill colours;
// paint() walks the rows top to bottom, keeps the colours covering each x in
// a depth-ordered stack, records coverage runs per pixel row and turns them
// into pixels of the attached target.
//
// Large paints are split into row bands: band rasterisers (owned by this
// one) paint disjoint row chunks with their own allocators and colour
// instances, the calling thread taking chunks too (through a band rasteriser
// of its own, so that this one's colours stay unchanged while the bands copy
// them). The worker pool plugs in
// as an RBandExecutor; band rasteriser i is handed to worker i and the worker
// calls paintBand() on it. The pixels do not depend on the number of bands
// or on which of them paints which chunk.
#include "render/raster/RPaintTelemetry.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>
#include <map>
#include <vector>

#include "render/raster/ActiveEdge.h"
#include "render/raster/ColorTransform.h"
#include "render/raster/Geometry.h"
#include "render/raster/RColor.h"
#include "render/raster/REdge.h"
#include "render/raster/RRun.h"
#include "render/raster/RasterAllocators.h"

namespace coreplayer {

class GradRampHashTable;
class RRasterizer;

// A CPU-addressable target: format 0 RGB555 (16-bit), 1 opaque 32-bit ARGB,
// 2 premultiplied 32-bit ARGB (blue in the low byte of a word).
struct RSurface {
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 2;
    bool bottomUp = false;
    int32_t xOrigin = 0; // added to every x when a row is addressed
};

// The worker pool as the paint driver uses it.
class RBandExecutor {
public:
    virtual ~RBandExecutor() = default;
    // Claims up to max idle workers; returns how many (0..max).
    virtual int acquireWorkers(int max) = 0;
    // Worker i runs band->paintBand() (concurrently with the caller). A
    // worker may wait for startPosted() before it starts.
    virtual void post(int worker, RRasterizer* band) = 0;
    // Called once every band of the paint is posted: starts the workers
    // that have not started yet.
    virtual void startPosted() {}
    // Returns when worker i has finished its band, or will not start it (and
    // releases it). Called once the caller has found no chunk left, so a band
    // not started by then has nothing to paint.
    virtual void wait(int worker) = 0;
};

// The profiler's view of a paint: told on the thread that paints for the
// caller (never on a worker's band) while its rows are painted.
class RPaintSampler {
public:
    virtual ~RPaintSampler() = default;
    // The rows begin: the paint shows as an activity of its own.
    virtual void enter() = 0;
    // Once a pixel row: samples fallen due are taken.
    virtual void row() = 0;
    // The rows are done.
    virtual void leave() = 0;
};

// Rows whose every edge colour is an opaque solid on a 32-bit target are
// painted from per-sub-row segments of the visible colour instead of
// coverage runs: whole pixels of one colour become word fills, coverage is
// summed only where sub-rows differ. On by default; the plain run path is
// the reference the tests compare it with.
void setSolidSegmentRows(bool on);
bool solidSegmentRowsEnabled();

using RWriteSpanProc = void (*)(RRasterizer* r, int32_t x1, int32_t x2, const WideColor* pixels, int opaque);
using RReadSpanProc = void (*)(RRasterizer* r, int32_t x1, int32_t x2, WideColor* out);

class RRasterizer {
public:
    static constexpr int kMaxBands = 15;
    // Band rasterisers: one per worker band and the calling thread's.
    static constexpr int kBandSlots = kMaxBands + 1;
    static constexpr int kSpan = 256; // longest run of work pixels

    explicit RRasterizer(int aaFactor = 4);
    ~RRasterizer();
    RRasterizer(const RRasterizer&) = delete;
    RRasterizer& operator=(const RRasterizer&) = delete;

    // --- set-up (main thread) ---
    // Binds a target; clipRect in pixels (null: the whole surface); aa 0
    // keeps the factor. surface may be null (nothing is painted).
    void attach(RSurface* surface, const SRECT* clipRect, int aa);
    void setDirtyRects(const SRECT* rects, int count);
    bool intersectsDirtyRects(const SRECT& superRect) const;
    void reset();
    // Files a shape's edges; its colours (linked through shapeNext) must
    // already be built. clipParent: 0 not clipped, else the clip colour
    // (or RColor::clipEnd() for the colours of an outermost clipping shape).
    // layers: the blend layers the shape is drawn in (null or depth 0:
    // none); the shape's number becomes the innermost level's id, and a
    // normal level is pushed onto it when the innermost one blends, so that
    // later shapes of the same layer group with this one. Callers restore
    // the stack's depth when they close a layer.
    void addShape(REdge* edges, RColor* colours, RColor* clipParent, LayerStack* layers = nullptr);
    void skipShape(LayerStack* layers = nullptr);
    void addEdges(REdge* edges, bool resetInstances);
    // colourBytes: blue, green, red; mode 1 clears to transparent; mode 0
    // also clears the pixel rectangles given.
    void addBackground(const uint8_t colourBytes[3], int mode, const SRECT* rects, int count);
    void addClearRects(const SRECT* rects, int count);

    // --- painting ---
    // Paints what was added and resets; later paints compose over the result.
    void paintToSurface();
    void paint();
    // The rows of a band rasteriser (called by the worker it was posted to):
    // row chunks claimed one at a time from the paint's shared counter until
    // none is left, so a worker that starts late or runs slowly takes fewer.
    void paintBand();
    void paintRows(int32_t firstRow, int32_t skipToRow, int32_t endRow);
    // paintRows in three steps: beginRows activates the edges of the rows
    // before skipToRow (positioned there), continueRows paints from currentY
    // up to endRow and may be called again for rows that follow on, and
    // finishRows drops what the rows leave behind.
    void beginRows(int32_t firstRow, int32_t skipToRow);
    void continueRows(int32_t endRow);
    void finishRows();

    // --- options ---
    void setBandExecutor(RBandExecutor* executor) { executor_ = executor; }
    // Number of processors the band split assumes (0: the machine's).
    void setProcessorCount(int n) { processorCount_ = n; }
    // Ramp sharing; without a cache every gradient colour builds its own ramp.
    void setRampCache(GradRampHashTable* cache) { rampCache = cache; }
    // Content SWF version: stack depth (12 below 8, else 24) and float
    // stepping (above 12).
    void setContentVersion(int v);

    // --- state read by colours and span procedures ---
    int aaFactor;
    int aaShift = 2;              // log2(aaFactor)
    uint32_t qualityFlags = 1;
    uint8_t exactCoverageDivide = 0;
    // At factors 8 and 16 the samples of a pixel are averaged in linear
    // light (the linear stage qualities).
    uint8_t averageInLinearLight = 0;
    uint8_t composeOverExisting = 0;
    uint8_t hasEdges = 0;
    uint8_t isEmpty = 1;
    uint8_t floatEdges = 0;
    uint8_t hasGlyphOrLayerFills = 0;
    uint8_t layerTarget = 0;      // the target's alpha is kept: alpha and erase layers apply
    int64_t layerCounter = 0;     // shape number << 16 (wide, so that it never wraps)
    int32_t swfVersion = 10;
    int32_t maxStackColours = 24;
    RSurface* surface = nullptr;
    uint8_t* pixelBase = nullptr;
    int32_t rowBytes = 0;
    int32_t pixelFormat = 2;
    int32_t surfaceHeight = 0;
    int32_t xOrigin = 0;
    bool bottomUp = false;
    SRECT clip{0, 0, 0, 0};       // pixels
    SRECT clipSuper{0, 0, 0, 0};  // supersampled
    int32_t rowCount = 0;
    uint8_t* rowPixels = nullptr; // current target row
    int32_t rowY = 0;             // current pixel row
    int32_t currentY = 0;         // current supersampled row
    int32_t edgeYMin, edgeYMax, edgeXMin, edgeXMax;
    RWriteSpanProc writeSpan;
    RReadSpanProc readSpan;
    RPixelProc gradientPixel;     // chosen per paint by the factor
    GradRampHashTable* rampCache = nullptr;
    int32_t bandIndex = -1;       // -1: a main rasteriser
    // Told of the rows painted on the calling thread (null: nobody). Band
    // rasterisers get it only for the calling thread's own band.
    RPaintSampler* paintSampler = nullptr;
    // The player's telemetry connection: each paint is measured as a
    // ".rend.paintbits" span on the calling thread (null: not measured; the
    // clock is read only while the session runs).
    RPaintTelemetry* telemetry = nullptr;
    int32_t bandRowStart = 0, bandY0 = 0, bandY1 = 0;
    // The rows of a banded paint are grouped into one region per band. A
    // band claims chunks of rows from its own region first (the same rows
    // every frame, so they stay in its processor's cache), then from the
    // region with the most rows left. Each claim takes a quarter of what its
    // region has left (at least a few pixel rows), so that the chunks shrink
    // as the rows run out and whoever is still painting when they do holds
    // only a short chunk.
    struct ChunkRegion {
        alignas(64) std::atomic<int32_t> next{0}; // first row not yet claimed
        int32_t end = 0;                           // one past the region's last row
        // Claims the rows [from, to) (whole pixel rows of factor rows, at
        // least `least` rows while as many are left); false when none are left.
        bool claim(int32_t factor, int32_t least, int32_t& from, int32_t& to);
        int32_t left() const { return end - next.load(std::memory_order_relaxed); }
    };
    ChunkRegion* chunkRegions = nullptr;
    int32_t chunkRegionCount = 0;
    // Rows in [bandRowStart, bandY1) whose edge bucket is not empty, so a
    // chunk's rasteriser skips to its first row over those alone.
    const std::vector<int32_t>* bucketRows = nullptr;
    uint32_t dirtyRectCount = 0;
    SRECT dirtyRects[3]{};
    RColor* backgroundColour = nullptr;
    int32_t invalidContentCount = 0; // edge lists cut short by an edge without a colour
    // Tests only: take the plain walks (colour insertion from the stack head,
    // edge activation from the previous edge) in place of the searches that
    // keep many overlapping shapes from costing quadratic time.
    // also: step every sub-row of a pixel row on its own (no whole-row
    // crossings of straight edges on the segment rows).
    bool plainWalks = false;
    // Tests only: the buckets in [from, to) that hold edges, found from the
    // bits kept as edges are added, or (plain) by looking at every bucket.
    std::vector<int32_t> filledBucketsForTest(int32_t from, int32_t to, bool plain) const {
        std::vector<int32_t> out;
        if (plain) {
            for (int32_t b = from < 0 ? 0 : from; b < to && b < rowCount; ++b)
                if (edgeBuckets && edgeBuckets[b]) out.push_back(b);
        } else {
            forEachFilledBucket(from, to, [&](int32_t b) {
                out.push_back(b);
                return true;
            });
        }
        return out;
    }
    int32_t alignedRowCount = 0;     // pixel rows painted by the aligned fast path (for tests)
    int32_t segmentRowCount = 0;     // pixel rows painted as solid segments (for tests)
    // The last banded paint, summed over its participants (for the
    // benchmarks): runs of chunks begun (each activates its edges from the
    // buckets again) and, of those, the runs begun on rows of another's
    // region.
    struct BandCounts {
        int32_t participants = 0, runs = 0, steals = 0;
    };
    BandCounts lastBandCounts() const;
    int32_t repeatedRowCount = 0;    // pixel rows repeated from the walk of the row above (for tests)
    int32_t wholeRowStepCount = 0;   // segment rows whose sub-rows were stepped at once (for tests)
    int32_t replayedSubRowCount = 0; // sub-rows that replayed the flushes of the walk above (for tests)

    // Composites a stack of colours (top first) over [x1, x2) of the row.
    void paintColourStack(int32_t x1, int32_t x2, RColor* const* colours, int count);
    // Composites the colours of one layer group, consumed from index - 1
    // upward, into dest over [x1, x2) (at most kSpan pixels); level -1 at
    // the outermost call. Returns the index of the first colour not consumed.
    int compositeLayerStack(RColor* const* colours, int index, int32_t x1, int32_t x2, WideColor* dest, int level);
    int compositeLayerStackPixel(RColor* const* colours, int index, int32_t x, WideColor& dest) {
        return compositeLayerStack(colours, index, x, x + 1, &dest, -1);
    }
    void writeBlendedSpan(int32_t x1, int32_t x2, const WideColor* source);
    void writePixel(int32_t x, const WideColor& c);
    void setRow(int32_t y);

    // Run memory and colour instances (exposed for tests and benchmarks).
    RBlockAllocator& runAllocator() { return *runs_; }
    RBlockAllocator& activeEdgeAllocator() { return activeEdges_; }
    RRasterizer* bandRasterizer(int i) const { return bands_[i].get(); }

private:
    friend struct RColor;

    // scanning
    // Activates bucket row y's edges, positioned on row atY.
    void activateRowEdges(int32_t y, int32_t atY);
    // The same placement for a long bucket over an x-sorted active list.
    bool activateSortedRowEdges(REdge* bucket, int32_t atY);
    // 0 or 1: a vertical line on the pixel grid (0 for clip colours); 2 any other.
    int classifyEdge(const REdge* e, int32_t mask) const;
    void activate(ActiveEdge* ae, const REdge* e, int32_t atY);
    // Paints the rows up to the next edge activation a pixel row at a time
    // (factors 2 and 4 while only aligned edges are active); false: none.
    bool paintAlignedBlock(int32_t endRow);
    void stepRowAligned(int mode, int32_t yNext);
    void sortActiveEdges();
    void mergeSortActiveEdges();
    std::vector<ActiveEdge*> sortScratch_;
    void stepRow();
    void advanceActiveEdges(int32_t nextY);
    bool stepSolidPixelRow();
    template <int AA> bool stepSolidPixelRowAt();
    void flushRun(int32_t x);
    void flushRow();
    // Whether this paint averages its samples in linear light.
    bool linearSamples() const { return averageInLinearLight && aaFactor >= 8; }
    // The segment form of flushRow for rows of opaque solid colours.
    void flushSolidRow();
    // 0: some colour is not a plain solid (or too many are transparent);
    // 1: every colour is an opaque solid; 2: the colours are solids and the
    // opaque background lies under all of them.
    uint8_t segmentRowKind() const;
    void emitCoverage();
    void retire(ActiveEdge* ae);
    void emptyColourStack();
    // colour stack
    void insertColour(RColor* c, int32_t x);
    void removeColour(RColor* c, int32_t x);
    void toggleColour(RColor* c, int32_t x);
    void windEdgeColour(ActiveEdge* ae);
    void applyFillRule(ActiveEdge* ae);
    // runs
    RRun* newRun(int32_t x1, int32_t x2);
    RRun* splitRun(RRun* run, int32_t at);
    // The colours a sub-row's run records from the stack, top first, with
    // kList flags of what they need; returns how many.
    enum : uint8_t { kListVarying = 1, kListTransparent = 2, kListBackground = 4, kListOverflowed = 8 };
    int collectSubRow(RColor** out, uint8_t& flags) const;
    void appendSubRow(RRun* run, RColor* const* list, int count, uint8_t flags);
    // Records the list as the next sub-row of the runs over [a, b) (split there).
    void recordInterval(int32_t a, int32_t b, RColor* const* list, int count, uint8_t flags);
    void resolveRunColour(RRun* run, int32_t x, uint32_t sum[4]);
    void evaluate(RColor* c, int32_t x);
    // paint driver
    void copyBandSettings(const RRasterizer& owner);
    // Makes a band rasteriser ready for its owner's paint: the owner's
    // settings, the paint's rows and chunks, allocators with a first block.
    // Each band does it on the thread that paints it, so the caller hands
    // out every band at once and its stores stay off the lines a worker's
    // band keeps in that worker's cache.
    void prepareBand();
    void ensureBuckets();
    void prepareAllocators();
    void resetAllocators();
    RColor* newInstance();

    RColor* colourStackHead = nullptr;
    RColor* colourStackTail = nullptr;
    // The colour inserted last; still in the stack when it is linked.
    RColor* lastColourInserted_ = nullptr;
    // The first colour from the head that hides all below it (null: none);
    // kept so visibility tests need no walk over a stack of clipped colours.
    RColor* topHider_ = nullptr;
    bool coversFromAbove(const RColor* c) const;
    // Linked colours that are not plain solid unclipped fills; while there
    // are none, a sub-row's list past its last slot needs no walk.
    int32_t stackSpecials_ = 0;
    static bool stackSpecial(const RColor* c) {
        return c->kind != RColor::kSolid || c->clipParent || c->layerStack || c->blendMode >= 2;
    }
    // Beside a tall stack: the topmost colour of each order, highest first.
    std::map<uint64_t, RColor*, std::greater<uint64_t>> stackIndex_;
    bool stackIndexed_ = false;
    int32_t stackInsertions_ = 0; // since the stack was last empty
    int64_t stackWalkSteps_ = 0;  // steps of the place searches since then
    void indexColourStack();
    void dropStackIndex() {
        topHider_ = nullptr;
        stackSpecials_ = 0;
        if (stackIndexed_) stackIndex_.clear();
        stackIndexed_ = false;
        stackInsertions_ = 0;
        stackWalkSteps_ = 0;
    }
    // Rows repeated from the row above (see repeatsKeptRow).
    int32_t slopedEdges_ = 0;          // active edges whose x moves from row to row
    int32_t nextRetireY_ = INT32_MAX;  // no active edge retires before this row (it may be earlier)
    uint32_t walkVersion_ = 0;         // edge list version of stepRow's last colour walk
    bool walkStatic_ = false;          // that walk had no sloped edge
    bool keptRuns_ = false;            // the run list of the last pixel row is kept for the next
    uint32_t keptVersion_ = 0;
    // Aliased rows: the spans the last row painted, with their colours.
    struct AliasedSpan {
        int32_t a, b;
        uint32_t first;
        int count;
    };
    static constexpr size_t kMaxRecordedColours = 1 << 20;
    std::vector<AliasedSpan> aliasedSpans_;
    std::vector<RColor*> aliasedColours_;
    bool recordAliased_ = false, aliasedKept_ = false;
    uint32_t aliasedVersion_ = 0;
    // The flushes of the last walk of a sub-row: the edge whose crossing
    // ends each and the colours it recorded or painted (count -1: its
    // interval was empty under a non-empty stack, so they were not kept).
    struct FlushRecord {
        const ActiveEdge* edge;
        uint32_t first;
        int count;
        uint8_t flags;
    };
    std::vector<FlushRecord> flushRecords_;
    std::vector<RColor*> recordedColours_;
    const ActiveEdge* replayEdge_ = nullptr; // non-null while the walk's flushes are kept
    bool recordingOk_ = false, flushRecordsValid_ = false;
    uint32_t flushRecordsVersion_ = 0;
    void keepFlushList(FlushRecord& r, RColor* const* list, int count, uint8_t flags);
    bool replayFlushes();
    void paintAliasedList(int32_t a, int32_t b, RColor* const* list, int count);
    // A walk hands its intervals here: the next one with the same colours
    // and flags that starts where the last ended extends it. Edges of equal
    // x meet the walk in the order the active list happens to keep them,
    // which depends on the rows walked before (a band or chunk activates its
    // list afresh at its first row): a colour that leaves and comes back at
    // one x splits an interval that another order leaves whole. The split
    // is seen where spans dither by their length and partly covered pixels
    // are written apart (16-bit targets). endIntervals paints (factor 1) or
    // records (the runs) the last one; every walk calls it before it ends.
    // The list must stay as it is until the next call: a walk collects its
    // lists into flushList(), which is never the pending interval's.
    void addInterval(int32_t a, int32_t b, RColor* const* list, int count, uint8_t flags);
    void endIntervals();
    struct PendingInterval {
        int32_t a = 0, b = 0;
        RColor* const* colours = nullptr;
        int count = 0;
        uint8_t flags = 0;
        bool open = false;
    } pending_;
    RColor* flushLists_[2][256]; // a walk's lists hold at most 256 colours
    RColor** flushList() { return pending_.open && pending_.colours == flushLists_[0] ? flushLists_[1] : flushLists_[0]; }
    bool repeatsKeptRow(uint32_t version, int32_t rows) const;
    void releaseKeptRuns();
    void paintAliasedSpan(int32_t a, int32_t b, RColor* const* list, int count);
    uint8_t needsSort = 0;
    ActiveEdge* activeEdges = nullptr;
    ActiveEdge* lastInserted_ = nullptr;
    REdge** edgeBuckets = nullptr;          // shared read-only with the bands
    std::vector<REdge*> ownBuckets_;
    // One bit per bucket that holds edges, so that a banded paint lists
    // those rows without looking at every bucket.
    std::vector<uint64_t> filledBuckets_;
    bool bucketBitsShort_ = false;
    // Every bucket that holds edges is marked in filledBuckets_ (false until
    // the buckets are first cleared whole).
    bool bucketBitsTrack_ = false;
    RRun* runList = nullptr;
    RRun* runCursor = nullptr;
    int32_t lastFlushX = 0;
    int32_t edgeClassCounts[5] = {};
    // Pixel accumulator of partly covered pixels.
    int32_t accX_ = 0;
    uint32_t acc_[4] = {};
    uint32_t accCoverage_ = 0;
    // Segment rows: [x1, x2) of the visible colour per sub-row, sub-row k's
    // segments from segmentStart_[k].
    struct SolidSegment {
        int32_t x1, x2;
        RColor* colour;
    };
    std::vector<SolidSegment> segments_;
    void pushSegment(int32_t a, int32_t b, RColor* c);
    // Segment rows: the colour stack's flushes of one sub-row (the edge
    // whose x ends each run and the colour on top), replayed on the next
    // sub-rows while the ordered active edge list stays the same, since the
    // stack's moves depend only on that order. edgeListVersion_ changes with
    // every activation, retirement and reordering.
    struct FlushOp {
        const ActiveEdge* edge;
        RColor* head;
    };
    std::vector<FlushOp> flushOps_;
    uint32_t edgeListVersion_ = 0;
    uint32_t flushOpsVersion_ = ~0u;
    const ActiveEdge* flushEdge_ = nullptr; // non-null while flushes are recorded
    // The crossing of each flush's edge per sub-row of the current pixel
    // row (op k, sub-row s at k * 16 + s), for the sub-rows in opRowMask_.
    // A replayed sub-row defers its segments (deferredMask_): a pixel row
    // whose every sub-row went through one flush list is painted from the
    // list's boundaries, any other gets the deferred segments made.
    std::vector<int32_t> opX_;
    uint32_t opRowMask_ = 0, deferredMask_ = 0;
    void storeFlushCrossings(int subRow);
    void makeDeferredSegments();
    bool paintFlushBoundaries();
    template <int AA> bool paintFlushBoundariesAt();
    struct FlushBoundary {
        int32_t from, to; // the pixels about it
        RColor* left;
        RColor* right;
        int32_t x[16];
    };
    std::vector<FlushBoundary> boundaries_;
    // The pixel about a boundary whose samples show `left` in `before` of
    // them and `right` in the rest; coverage 0 when neither shows.
    struct EdgePixel {
        WideColor colour;
        uint32_t word;
        uint32_t coverage;
    };
    EdgePixel edgePixel(const RColor* left, const RColor* right, uint32_t before) const;
    // The words of the pixels about boundaries between two opaque colours,
    // by the count of samples left of the boundary (factors up to 4), made
    // as they are met and kept for the paint.
    struct EdgePixelWords {
        const RColor* left = nullptr;
        const RColor* right = nullptr;
        uint32_t word[17] = {};
    };
    static constexpr size_t kEdgePixelSlots = 16;
    EdgePixelWords edgePixelWords_[kEdgePixelSlots];
    uint32_t* edgePixelWords(const RColor* left, const RColor* right);
    void resetEdgePixelWords();
    size_t segmentStart_[17] = {};
    int segmentSubRow_ = 0;
    uint8_t solidSegments_ = 0;
    // Segment rows of kind 2: what a stack of solids shows, from its head
    // down to its first opaque colour, made once per paint as one opaque
    // colour (the transparent ones composed over it as the run rows compose
    // them), found again by the colours of the stack.
    static constexpr int kMaxFoldedTransparent = 8;
    struct FoldedStack {
        RColor* chain[kMaxFoldedTransparent + 1];
        int count;
    };
    std::vector<FoldedStack> foldedStacks_;
    std::vector<int32_t> foldedSlots_; // open hash of foldedStacks_ indices, -1 empty
    std::vector<std::unique_ptr<RColor>> foldedColours_; // by index, reused over paints
    RColor* shownColour();
    void resetFoldedStacks();

    std::unique_ptr<RBlockAllocator> runs_;
    int runsFactor_ = 0;
    RBlockAllocator activeEdges_;
    std::vector<std::unique_ptr<RColor>> instancePool_; // band colour instances, reused
    size_t instancesUsed_ = 0;
    std::unique_ptr<RRasterizer> bands_[kBandSlots];
    // Claimed by the bands of a paint: each region's counter on a cache line
    // of its own, so that the claims do not slow this rasteriser's own rows
    // nor one another.
    ChunkRegion chunkRegions_[kBandSlots];
    // The banded paint under way, for prepareBand: its rows [y0, y1) and
    // the number of chunk regions. A band's owner never changes.
    int32_t bandedY0_ = 0, bandedY1_ = 0;
    int bandedRegions_ = 0;
    const RRasterizer* bandOwner_ = nullptr;
    std::vector<int32_t> bucketRows_;
    // Gives each participant its region of rows; answers the number of
    // regions.
    int planChunks(int32_t y0, int32_t y1, int participants);
    // bucketRows_: the rows in [y0, y1) whose bucket holds edges, in order.
    void listFilledBucketRows(int32_t y0, int32_t y1);
    // Calls f(bucket) for each bucket in [from, to) that holds edges, in
    // order, until f answers false; answers false then, else true.
    template <typename F>
    bool forEachFilledBucket(int32_t from, int32_t to, F f) const {
        from = from < 0 ? 0 : from;
        to = to > rowCount ? rowCount : to;
        if (from >= to) return true;
        if (bucketBitsShort_ || filledBuckets_.size() * 64 < size_t(to)) {
            // The buckets outgrew the bits (a target attached anew without
            // a reset): look at every bucket.
            for (int32_t b = from; b < to; ++b)
                if (edgeBuckets[b] && !f(b)) return false;
            return true;
        }
        for (int32_t w = from >> 6, last = (to - 1) >> 6; w <= last; ++w) {
            uint64_t bits = filledBuckets_[size_t(w)];
            if (w == from >> 6) bits &= ~uint64_t(0) << (from & 63);
            if (w == last && (to & 63)) bits &= ~(~uint64_t(0) << (to & 63));
            for (; bits; bits &= bits - 1)
                if (!f(w * 64 + __builtin_ctzll(bits))) return false;
        }
        return true;
    }
    // Chunk loop of a banded paint; restartChunk clears what one chunk's rows
    // leave behind before the next one (not the colour instances).
    void paintChunks();
    void restartChunk();
    int32_t chunkRuns_ = 0, chunkSteals_ = 0; // this band's, in the last paint
    int lastParticipants_ = 0;
    RBandExecutor* executor_ = nullptr;
    int processorCount_ = 0;
    REdge backgroundEdges_[2]{};
    RColor* clearColour_ = nullptr;
    std::vector<REdge> clearEdges_;
};

} // namespace coreplayer
