#include "render/raster/RRasterizer.h"

#include "render/raster/GlyphRunFill.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>

#include "render/raster/BlendModes.h"
#include "render/raster/GradientFill.h"
#include "render/raster/RasterTables.h"
#include "render/raster/SpanProcs.h"

namespace coreplayer {

namespace {

bool validFactor(int aa) { return aa == 1 || aa == 2 || aa == 4 || aa == 8 || aa == 16; }

int log2Factor(int aa) {
    int s = 0;
    while ((1 << s) < aa) ++s;
    return s;
}

SRECT intersect(const SRECT& a, const SRECT& b) {
    SRECT r{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin), std::min(a.ymax, b.ymax)};
    if (r.xmin > r.xmax) r.xmax = r.xmin;
    if (r.ymin > r.ymax) r.ymax = r.ymin;
    return r;
}

int32_t scaleCoord(int32_t v, int aa) { return static_cast<int32_t>(std::clamp<int64_t>(int64_t(v) * aa, INT32_MIN / 2, INT32_MAX / 2)); }

SRECT scaled(const SRECT& r, int aa) { return SRECT{scaleCoord(r.xmin, aa), scaleCoord(r.xmax, aa), scaleCoord(r.ymin, aa), scaleCoord(r.ymax, aa)}; }

void makeVerticalEdge(REdge& e, int32_t x, int32_t y1, int32_t y2, RColor* colour, uint8_t rule, int8_t dir) {
    e.x1 = e.cx = e.x2 = x;
    e.y1 = y1;
    e.cy = y1;
    e.y2 = y2;
    e.isLine = 1;
    e.fillRule = rule;
    e.direction = dir;
    e.colour1 = colour;
    e.colour2 = nullptr;
}

} // namespace

RRasterizer::RRasterizer(int aa)
    : aaFactor(validFactor(aa) ? aa : 2), writeSpan(writeSpan32), readSpan(readSpan32),
      gradientPixel(GradientFill::pixel), activeEdges_(1170, sizeof(ActiveEdge)) {
    initRasterTables();
    aaShift = log2Factor(aaFactor);
    edgeYMin = edgeXMin = INT32_MAX;
    edgeYMax = edgeXMax = 0;
    backgroundColour = new RColor(this);
    backgroundEdges_[0].next = &backgroundEdges_[1];
}

RRasterizer::~RRasterizer() {
    delete backgroundColour;
    delete clearColour_;
}

void RRasterizer::setContentVersion(int v) {
    swfVersion = v;
    maxStackColours = v <= 7 ? 12 : 24;
}

void RRasterizer::attach(RSurface* s, const SRECT* clipRect, int aa) {
    if (aa && validFactor(aa)) {
        aaFactor = aa;
        aaShift = log2Factor(aa);
    }
    maxStackColours = swfVersion <= 7 ? 12 : 24;
    surface = s;
    if (s) {
        bottomUp = s->bottomUp;
        surfaceHeight = s->height;
        pixelBase = s->pixels;
        rowBytes = s->rowBytes;
        xOrigin = s->xOrigin;
        pixelFormat = s->format;
        writeSpan = pixelFormat == 0 ? writeSpan555 : writeSpan32;
        readSpan = pixelFormat == 0 ? readSpan555 : readSpan32;
        clip = SRECT{std::min(s->width, 0), std::max(s->width, 0), std::min(s->height, 0), std::max(s->height, 0)};
    } else {
        pixelBase = nullptr;
    }
    if (clipRect) clip = intersect(clip, *clipRect);
    clipSuper = scaled(clip, aaFactor);
    dirtyRectCount = 1;
    dirtyRects[0] = clipSuper;
    int64_t rows = int64_t(clipSuper.ymax) - clipSuper.ymin + 1;
    rowCount = rows < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(rows, INT32_MAX));
    // The buckets are sized by reset(): edges added to a taller target before
    // it would land past them, so none are taken until then.
    if (static_cast<int64_t>(ownBuckets_.size()) < rowCount) edgeBuckets = nullptr;
    // Colours prepared for another target or factor are prepared again.
    backgroundColour->freeCache();
    if (clearColour_) clearColour_->freeCache();
}

void RRasterizer::setDirtyRects(const SRECT* rects, int count) {
    dirtyRectCount = static_cast<uint32_t>(std::clamp(count, 0, 3));
    for (uint32_t i = 0; i < dirtyRectCount; ++i) dirtyRects[i] = scaled(rects[i], aaFactor);
}

bool RRasterizer::intersectsDirtyRects(const SRECT& r) const {
    if (SRECT::isEmpty(r)) return false;
    for (uint32_t i = 0; i < dirtyRectCount; ++i) {
        const SRECT& d = dirtyRects[i];
        if (r.xmin < d.xmax && d.xmin < r.xmax && r.ymin < d.ymax && d.ymin < r.ymax) return true;
    }
    return false;
}

void RRasterizer::ensureBuckets() {
    if (static_cast<int32_t>(ownBuckets_.size()) < rowCount) ownBuckets_.resize(static_cast<size_t>(rowCount));
    if (bucketBitsShort_ || !bucketBitsTrack_) {
        std::fill(ownBuckets_.begin(), ownBuckets_.end(), nullptr);
    } else {
        // Only the buckets the bits mark hold edges. The others are left
        // unwritten: the bands of a paint read every bucket of their rows,
        // and storing into lines other processors hold costs each line a
        // round trip, which on a banded paint adds more than the rest of the
        // reset.
        for (size_t w = 0; w < filledBuckets_.size(); ++w)
            for (uint64_t bits = filledBuckets_[w]; bits; bits &= bits - 1) {
                const size_t b = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
                if (b < ownBuckets_.size()) ownBuckets_[b] = nullptr;
            }
    }
    bucketBitsTrack_ = true;
    filledBuckets_.assign((static_cast<size_t>(rowCount) + 63) / 64, 0);
    bucketBitsShort_ = false;
    edgeBuckets = ownBuckets_.data();
}

void RRasterizer::reset() {
    ensureBuckets();
    activeEdges = nullptr;
    colourStackHead = colourStackTail = lastColourInserted_ = nullptr;
    dropStackIndex();
    edgeYMin = edgeXMin = INT32_MAX;
    edgeYMax = edgeXMax = 0;
    hasEdges = 0;
    layerCounter = 0;
    isEmpty = 1;
    std::memset(edgeClassCounts, 0, sizeof edgeClassCounts);
}

void RRasterizer::addEdges(REdge* edges, bool resetInstances) {
    if (!edges || !edgeBuckets || rowCount == 0) return;
    for (REdge* e = edges; e; e = e->next) {
        if (!e->colour1) {
            ++invalidContentCount;
            return;
        }
        if (resetInstances) {
            for (RColor* c : {e->colour1, e->colour2})
                for (; c && c != RColor::clipEnd(); c = c->clipParent) c->clearInstances();
        }
        if (e->y1 > clipSuper.ymax || e->y2 <= clipSuper.ymin) continue;
        edgeYMin = std::min(edgeYMin, e->y1);
        edgeYMax = std::max(edgeYMax, e->y2);
        edgeXMin = std::min({edgeXMin, e->x1, e->x2, e->cx});
        edgeXMax = std::max({edgeXMax, e->x1, e->x2, e->cx});
        int32_t bucket = std::max(0, e->y1 - clipSuper.ymin);
        e->bucketNext = edgeBuckets[bucket];
        edgeBuckets[bucket] = e;
        if (static_cast<size_t>(bucket) >> 6 < filledBuckets_.size())
            filledBuckets_[static_cast<size_t>(bucket) >> 6] |= uint64_t(1) << (bucket & 63);
        else
            bucketBitsShort_ = true;
    }
    hasEdges = 1;
    isEmpty = 0;
}

void RRasterizer::skipShape(LayerStack* layers) {
    if (layers && layers->depth) layers->layerIds[layers->depth - 1] = static_cast<int16_t>(layerCounter >> 16);
    layerCounter += 0x10000;
}

void RRasterizer::addShape(REdge* edges, RColor* colours, RColor* clipParent, LayerStack* layers) {
    if (colours) {
        bool visible = false;
        for (RColor* c = colours; c && !visible; c = c->shapeNext)
            visible = c->kind != RColor::kSolid || c->colour.alpha != 0;
        if (!visible) return;
    }
    addEdges(edges, false);
    bool layered = layers && layers->depth > 0;
    if (layered) {
        layers->layerIds[layers->depth - 1] = static_cast<int16_t>(layerCounter >> 16);
        hasGlyphOrLayerFills = 1;
        if (layers->blendModes[layers->depth - 1] != 1 && layers->depth <= LayerStack::kMaxDepth - 1) layers->push(1);
    }
    for (RColor* c = colours; c; c = c->shapeNext) {
        c->order = (c->order & 0xffff) | layerCounter;
        c->clipParent = clipParent;
        c->stackHint = nullptr;
        if (GlyphRunFill* run = c->glyphRun(); run && !run->prepared()) {
            run->prepare();
            if (c->kind == RColor::kGlyphLcd) hasGlyphOrLayerFills = 1;
        }
        c->setLayerStack(layered ? layers : nullptr);
        if (layered) {
            c->blendMode = 1;
            if (c->kind == RColor::kGradient) c->paintBlend = gradientSpan;
            else if (c->kind == RColor::kBitmap && c->bitmapFill() && c->bitmapFill()->blendProc)
                c->paintBlend = c->bitmapFill()->blendProc;
        }
        c->clearInstances();
    }
    for (RColor* c = clipParent; c && c != RColor::clipEnd(); c = c->clipParent) c->clearInstances();
    layerCounter += 0x10000;
}

void RRasterizer::addBackground(const uint8_t colourBytes[3], int mode, const SRECT* rects, int count) {
    composeOverExisting = 0;
    RColor* bg = backgroundColour;
    bg->freeCache();
    bg->order = 0;
    if (mode == 1) {
        bg->setKind(RColor::kClear);
    } else {
        if (bg->kind == RColor::kClear) bg->setKind(bg->savedKind);
        bg->colour = WideColor{colourBytes[0], colourBytes[1], colourBytes[2], 255};
    }
    bg->blendMode = 0;
    bg->buildCache();
    makeVerticalEdge(backgroundEdges_[0], clipSuper.xmin, clipSuper.ymin, clipSuper.ymax, bg, 1, 0);
    makeVerticalEdge(backgroundEdges_[1], clipSuper.xmax, clipSuper.ymin, clipSuper.ymax, bg, 1, 0);
    backgroundEdges_[0].next = &backgroundEdges_[1];
    backgroundEdges_[1].next = nullptr;
    addShape(backgroundEdges_, bg, nullptr);
    if (mode == 0) addClearRects(rects, count);
}

void RRasterizer::addClearRects(const SRECT* rects, int count) {
    clearEdges_.clear();
    if (count <= 0 || !rects) return;
    if (!clearColour_) {
        clearColour_ = new RColor(this);
        clearColour_->setKind(RColor::kClear);
    }
    clearColour_->order = 0;
    clearColour_->buildCache();
    clearEdges_.reserve(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        const SRECT& r = rects[i];
        if (r.xmax <= r.xmin || r.ymax <= r.ymin) continue;
        SRECT s = scaled(r, aaFactor);
        clearEdges_.emplace_back();
        makeVerticalEdge(clearEdges_.back(), s.xmin, s.ymin, s.ymax, clearColour_, 2, 1);
        clearEdges_.emplace_back();
        makeVerticalEdge(clearEdges_.back(), s.xmax, s.ymin, s.ymax, clearColour_, 2, -1);
    }
    if (clearEdges_.empty()) return;
    for (size_t i = 0; i + 1 < clearEdges_.size(); ++i) clearEdges_[i].next = &clearEdges_[i + 1];
    clearEdges_.back().next = nullptr;
    addShape(clearEdges_.data(), clearColour_, nullptr);
}

// ---------------------------------------------------------------- painting

void RRasterizer::paintToSurface() {
    if (!hasEdges) return;
    if (!isEmpty) paint();
    reset();
    composeOverExisting = 1;
}

void RRasterizer::prepareAllocators() {
    if (!runs_ || runsFactor_ != aaFactor) {
        runs_ = std::make_unique<RBlockAllocator>(496, RRun::sizeFor(aaFactor));
        runsFactor_ = aaFactor;
    }
}

void RRasterizer::resetAllocators() {
    if (runs_) runs_->reset();
    activeEdges_.reset();
    instancesUsed_ = 0;
}

void RRasterizer::paint() {
    if (!pixelBase) return;
    struct PaintSpan {
        RPaintTelemetry* t;
        int64_t start;
        explicit PaintSpan(RPaintTelemetry* telemetry)
            : t(telemetry), start(telemetry ? telemetry->paintBegins() : 0) {}
        ~PaintSpan() {
            if (t) t->paintEnds(start);
        }
    } span(telemetry);
    if (!edgeBuckets) return;
    prepareAllocators();
    runs_->alloc();
    activeEdges_.alloc();
    readSpan = composeOverExisting ? (pixelFormat == 0 ? readSpan555 : readSpan32) : readSpanOpaqueWhite;
    gradientPixel = aaFactor >= 8 ? GradientFill::pixelHQ : GradientFill::pixel;
    floatEdges = swfVersion > 12 ? 1 : 0;
    solidSegments_ = solidSegmentRowsEnabled() && pixelFormat != 0 && aaFactor > 1 && !linearSamples() ? segmentRowKind() : 0;
    resetFoldedStacks();
    resetEdgePixelWords();

    int32_t mask = -aaFactor;
    int32_t y0 = std::max(edgeYMin & mask, clipSuper.ymin);
    int32_t y1 = std::min(static_cast<int32_t>((int64_t(edgeYMax) + aaFactor - 1) & mask), clipSuper.ymax);
    int32_t x0 = std::max(edgeXMin & mask, clipSuper.xmin);
    int32_t x1 = std::min(static_cast<int32_t>((int64_t(edgeXMax) + aaFactor - 1) & mask), clipSuper.xmax);
    int32_t rows = y1 - y0;
    int n = 0;
    lastParticipants_ = 0;
    if (rows > 0) {
        int cpus = processorCount_ > 0 ? processorCount_ : static_cast<int>(std::thread::hardware_concurrency());
        if (cpus < 1) cpus = 1;
        bool small = rows < 8 * cpus || int64_t(rows / aaFactor) * ((x1 - x0) / aaFactor) <= 5000;
        // One band rasteriser more than workers: the calling thread's.
        if (!small && executor_) n = std::clamp(executor_->acquireWorkers(kMaxBands), 0, kMaxBands);
        if (n == 0) {
            paintRows(y0, y0, y1);
        } else {
            bandedRegions_ = planChunks(y0, y1, n + 1);
            lastParticipants_ = n + 1;
            bandedY0_ = y0;
            bandedY1_ = y1;
            listFilledBucketRows(y0, y1);
            // The calling thread paints its chunks through band rasteriser n
            // rather than this one: painting a colour changes it for a while
            // (layered fills swap their blend mode, gradients keep the last
            // pixel), and the bands make their colour instances from this
            // rasteriser's colours as they meet them, so these must stay as
            // they were added until every band has finished.
            for (int i = 0; i <= n; ++i) {
                if (!bands_[i]) {
                    bands_[i] = std::make_unique<RRasterizer>(aaFactor);
                    bands_[i]->bandIndex = i;
                    bands_[i]->bandOwner_ = this;
                }
                bands_[i]->chunkRuns_ = bands_[i]->chunkSteals_ = 0;
                if (i < n) executor_->post(i, bands_[i].get());
            }
            executor_->startPosted();
            // The calling thread is in the paint until the last band is done,
            // whether or not chunks were left for it.
            if (paintSampler) paintSampler->enter();
            bands_[n]->prepareBand();
            bands_[n]->paintSampler = paintSampler;
            bands_[n]->paintChunks();
            for (int i = 0; i < n; ++i) executor_->wait(i);
            if (paintSampler) paintSampler->leave();
        }
    }
    resetAllocators();
    for (int i = 0; i <= n && n > 0; ++i) bands_[i]->resetAllocators();
}

void RRasterizer::listFilledBucketRows(int32_t y0, int32_t y1) {
    bucketRows_.clear();
    forEachFilledBucket(y0 - clipSuper.ymin, y1 - clipSuper.ymin, [&](int32_t b) {
        bucketRows_.push_back(clipSuper.ymin + b);
        return true;
    });
}

void RRasterizer::paintBand() {
    if (bandOwner_) prepareBand();
    if (chunkRegions)
        paintChunks();
    else
        paintRows(bandRowStart, bandY0, bandY1);
}

void RRasterizer::prepareBand() {
    RRasterizer& o = const_cast<RRasterizer&>(*bandOwner_);
    copyBandSettings(o);
    paintSampler = nullptr;
    bandRowStart = bandY0 = o.bandedY0_;
    bandY1 = o.bandedY1_;
    chunkRegions = o.chunkRegions_;
    chunkRegionCount = o.bandedRegions_;
    bucketRows = &o.bucketRows_;
    prepareAllocators();
    runs_->alloc();
    activeEdges_.alloc();
}

int RRasterizer::planChunks(int32_t y0, int32_t y1, int participants) {
    // One region of rows per participant, of equal height in whole pixel
    // rows (the remainder to the last). Rows do not cost alike (edges crowd
    // in some, a shape ends in others) nor do the participants paint alike
    // (one starts late or is kept off its processor for a while): whoever is
    // done early takes chunks of the region with the most left, and as the
    // chunks shrink all run out of rows at nearly the same time.
    participants = std::clamp(participants, 1, int(kBandSlots));
    const int32_t pixelRows = (y1 - y0) / aaFactor;
    for (int r = 0; r < participants; ++r) {
        const int32_t from = y0 + pixelRows * r / participants * aaFactor;
        const int32_t to = r + 1 == participants ? y1 : y0 + pixelRows * (r + 1) / participants * aaFactor;
        chunkRegions_[r].next.store(from, std::memory_order_relaxed);
        chunkRegions_[r].end = to;
    }
    return participants;
}

bool RRasterizer::ChunkRegion::claim(int32_t factor, int32_t least, int32_t& from, int32_t& to) {
    int32_t at = next.load(std::memory_order_relaxed);
    for (;;) {
        const int32_t left = end - at;
        if (left <= 0) return false;
        // A quarter of what is left, in whole pixel rows; the last pixel row
        // of the region may be cut short by the paint's end.
        const int32_t take = std::min(left, std::max(least, left / 4 / factor * factor));
        if (next.compare_exchange_weak(at, at + take, std::memory_order_relaxed)) {
            from = at;
            to = at + take;
            return true;
        }
    }
}

void RRasterizer::paintChunks() {
    bool first = true;
    const int32_t least = 4 * aaFactor;
    int region = bandIndex >= 0 && bandIndex < chunkRegionCount ? bandIndex : 0;
    // The row after the last chunk painted: a chunk that starts there goes
    // on with the active edges and colours as the last one left them, as if
    // both were one chunk, instead of activating its edges again.
    int32_t paintedTo = INT32_MIN;
    for (;;) {
        int32_t from, to;
        if (chunkRegions[region].claim(aaFactor, least, from, to)) {
            if (from != paintedTo) {
                if (!first) {
                    finishRows();
                    restartChunk();
                }
                first = false;
                ++chunkRuns_;
                if (region != bandIndex) ++chunkSteals_;
                beginRows(bandRowStart, from);
            }
            continueRows(to);
            paintedTo = currentY;
            continue;
        }
        // This region is done: go on with the one with the most rows left.
        int32_t most = 0;
        region = -1;
        for (int r = 0; r < chunkRegionCount; ++r) {
            const int32_t left = chunkRegions[r].left();
            if (left > most) most = left, region = r;
        }
        if (region < 0) break;
    }
    if (!first) finishRows();
}

RRasterizer::BandCounts RRasterizer::lastBandCounts() const {
    BandCounts c;
    c.participants = lastParticipants_;
    for (int i = 0; i < lastParticipants_; ++i)
        if (bands_[i]) c.runs += bands_[i]->chunkRuns_, c.steals += bands_[i]->chunkSteals_;
    return c;
}

void RRasterizer::restartChunk() {
    // The edges still active at the end of the last chunk are dropped and
    // their memory handed out again (kept, so chunks do not allocate); the
    // next chunk activates its own from the buckets.
    emptyColourStack();
    activeEdges = nullptr;
    std::memset(edgeClassCounts, 0, sizeof edgeClassCounts);
    runs_->rewind();
    activeEdges_.rewind();
    runs_->alloc();
    activeEdges_.alloc();
}

void RRasterizer::copyBandSettings(const RRasterizer& o) {
    aaFactor = o.aaFactor;
    aaShift = o.aaShift;
    qualityFlags = o.qualityFlags;
    exactCoverageDivide = o.exactCoverageDivide;
    averageInLinearLight = o.averageInLinearLight;
    layerCounter = o.layerCounter;
    composeOverExisting = o.composeOverExisting;
    hasEdges = o.hasEdges;
    isEmpty = o.isEmpty;
    plainWalks = o.plainWalks;
    surface = o.surface;
    clipSuper = o.clipSuper;
    clip = o.clip;
    edgeBuckets = o.edgeBuckets;
    rowCount = o.rowCount;
    swfVersion = o.swfVersion;
    maxStackColours = o.maxStackColours;
    hasGlyphOrLayerFills = o.hasGlyphOrLayerFills;
    layerTarget = o.layerTarget;
    writeSpan = o.writeSpan;
    readSpan = o.readSpan;
    solidSegments_ = o.solidSegments_;
    resetFoldedStacks();
    resetEdgePixelWords();
    gradientPixel = o.gradientPixel;
    floatEdges = o.floatEdges;
    rampCache = o.rampCache;
    bottomUp = o.bottomUp;
    pixelBase = o.pixelBase;
    rowBytes = o.rowBytes;
    pixelFormat = o.pixelFormat;
    surfaceHeight = o.surfaceHeight;
    xOrigin = o.xOrigin;
    colourStackHead = colourStackTail = lastColourInserted_ = nullptr;
    dropStackIndex();
    activeEdges = nullptr;
    std::memset(edgeClassCounts, 0, sizeof edgeClassCounts);
}

RColor* RRasterizer::newInstance() {
    if (instancesUsed_ == instancePool_.size()) instancePool_.push_back(std::make_unique<RColor>(this, RColor::InstanceTag{}));
    return instancePool_[instancesUsed_++].get();
}

} // namespace coreplayer
