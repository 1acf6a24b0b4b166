// The scanline loop of RRasterizer: edge activation and stepping, the colour
// stack and fill rules, coverage runs, and the conversion of a finished
// pixel row into pixels.
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

#include "render/raster/BlendModes.h"
#include "render/raster/RRasterizer.h"
#include "render/raster/LinearLight.h"
#include "render/raster/SpanProcs.h"

namespace coreplayer {

namespace {

inline uint64_t unsignedOrder(const RColor* c) { return static_cast<uint64_t>(c->order); }

inline void overInto(const WideColor& s, WideColor& d) { blendSolidOver(s, &d, 1); }

bool solidSegmentRows = true;

// A colour that hides everything below it and paints one word.
bool opaqueSolid(const RColor* c) {
    return c->kind == RColor::kSolid && c->blendMode == 0 && !c->layerStack && !c->clipParent &&
           c->paintSolid == solidSpanDirect32 && c->colour.alpha == 255;
}

} // namespace

void setSolidSegmentRows(bool on) { solidSegmentRows = on; }
bool solidSegmentRowsEnabled() { return solidSegmentRows; }

uint8_t RRasterizer::segmentRowKind() const {
    // Transparent solids are shown through their composition over the first
    // opaque colour below them, which the background guarantees at every x.
    // Their stacks stay short enough never to fill a sub-row's colour list.
    const int limit = std::min({maxStackColours, int(RRun::kColoursPerSubRow), kMaxFoldedTransparent + 1}) - 1;
    const RColor* transparent[kMaxFoldedTransparent];
    int count = 0;
    bool background = false;
    auto admit = [&](const RColor* c) {
        if (opaqueSolid(c)) return true;
        if (c->kind != RColor::kSolid || c->blendMode != 1 || c->layerStack || c->clipParent ||
            c->paintSolid != solidSpanDirect32)
            return false;
        for (int i = 0; i < count; ++i)
            if (transparent[i] == c) return true;
        if (count >= limit) return false;
        transparent[count++] = c;
        return true;
    };
    const bool solids = forEachFilledBucket(0, rowCount, [&](int32_t i) {
        for (const REdge* e = edgeBuckets[i]; e; e = e->bucketNext) {
            if (e == &backgroundEdges_[0]) background = true;
            if (e->colour1 && !admit(e->colour1)) return false;
            if (e->fillRule == 0 && e->colour2 && !admit(e->colour2)) return false;
        }
        return true;
    });
    if (!solids) return 0;
    if (count == 0) return 1;
    return background && opaqueSolid(backgroundColour) ? 2 : 0;
}

void RRasterizer::resetFoldedStacks() {
    foldedStacks_.clear();
    std::fill(foldedSlots_.begin(), foldedSlots_.end(), -1);
}

namespace {

uint64_t chainHash(RColor* const* chain, int count) {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (int k = 0; k < count; ++k) h = (h ^ reinterpret_cast<uintptr_t>(chain[k])) * 0x100000001b3ull;
    return h;
}

} // namespace

RColor* RRasterizer::shownColour() {
    RColor* head = colourStackHead;
    if (solidSegments_ != 2 || !head || head->blendMode == 0) return head;
    FoldedStack key;
    key.count = 0;
    for (RColor* c = head; c && key.count <= kMaxFoldedTransparent; c = c->stackNext) {
        key.chain[key.count++] = c;
        if (c->blendMode == 0) break;
    }
    const uint64_t h = chainHash(key.chain, key.count);
    auto same = [&](const FoldedStack& f) {
        return f.count == key.count && std::equal(key.chain, key.chain + key.count, f.chain);
    };
    size_t mask = foldedSlots_.size() - 1;
    if (!foldedSlots_.empty()) {
        for (size_t i = (h >> 32) & mask;; i = (i + 1) & mask) {
            const int32_t at = foldedSlots_[i];
            if (at < 0) break;
            if (same(foldedStacks_[size_t(at)])) return foldedColours_[size_t(at)].get();
        }
    }
    // A new stack: kept at half load at most.
    const size_t index = foldedStacks_.size();
    if (2 * (index + 1) > foldedSlots_.size()) {
        foldedSlots_.assign(std::max<size_t>(16, foldedSlots_.size() * 2), -1);
        mask = foldedSlots_.size() - 1;
        for (size_t j = 0; j < index; ++j) {
            const FoldedStack& f = foldedStacks_[j];
            size_t i = (chainHash(f.chain, f.count) >> 32) & mask;
            while (foldedSlots_[i] >= 0) i = (i + 1) & mask;
            foldedSlots_[i] = int32_t(j);
        }
    }
    size_t i = (h >> 32) & mask;
    while (foldedSlots_[i] >= 0) i = (i + 1) & mask;
    foldedSlots_[i] = int32_t(index);
    foldedStacks_.push_back(key);
    if (foldedColours_.size() <= index) foldedColours_.push_back(std::make_unique<RColor>(this, RColor::InstanceTag{}));
    // As resolveRunColour and paintColourStack compose a run's colours.
    WideColor v = key.chain[key.count - 1]->colour;
    for (int k = key.count - 2; k >= 0; --k) overInto(key.chain[k]->colour, v);
    RColor* shown = foldedColours_[index].get();
    shown->kind = RColor::kSolid;
    shown->blendMode = 0;
    shown->colour = v;
    packPixels32(&shown->solidWord, &v, 1);
    shown->paintSolid = solidSpanDirect32;
    return shown;
}

namespace {

// Enters the profiler's paint activity for its life when asked; ticks it
// once per pixel row either way.
struct PaintSamplerScope {
    RPaintSampler* s;
    bool entered;
    PaintSamplerScope(RPaintSampler* sampler, bool enter) : s(sampler), entered(sampler && enter) {
        if (entered) s->enter();
    }
    ~PaintSamplerScope() {
        if (entered) s->leave();
    }
    void row() const {
        if (s) s->row();
    }
};

} // namespace

void RRasterizer::setRow(int32_t y) {
    rowY = y;
    int32_t row = bottomUp ? surfaceHeight - 1 - y : y;
    rowPixels = pixelBase + static_cast<ptrdiff_t>(row) * rowBytes;
}

void RRasterizer::paintRows(int32_t firstRow, int32_t skipToRow, int32_t endRow) {
    // The paint shows in the profiler's samples while its rows are painted.
    // The calling thread's share of a banded paint is painted chunk by chunk:
    // the paint itself enters the activity once around all of them and the
    // chunks only tick it.
    PaintSamplerScope scope(paintSampler, chunkRegions == nullptr);
    beginRows(firstRow, skipToRow);
    continueRows(endRow);
    finishRows();
}

void RRasterizer::beginRows(int32_t firstRow, int32_t skipToRow) {
    needsSort = 1;
    activeEdges = nullptr;
    ++edgeListVersion_;
    flushOpsVersion_ = edgeListVersion_ - 1; // a list of another paint never replays
    opRowMask_ = deferredMask_ = 0;
    segments_.clear();
    colourStackHead = colourStackTail = lastColourInserted_ = nullptr;
    dropStackIndex();
    runList = runCursor = nullptr;
    slopedEdges_ = 0;
    nextRetireY_ = INT32_MAX;
    keptRuns_ = aliasedKept_ = recordAliased_ = flushRecordsValid_ = false;
    if (bucketRows) {
        // Only rows with edges in their bucket activate any.
        for (int32_t y : *bucketRows) {
            if (y >= skipToRow) break;
            if (y < firstRow) continue;
            currentY = y;
            activateRowEdges(y, skipToRow);
        }
    } else {
        for (currentY = firstRow; currentY < skipToRow; ++currentY) activateRowEdges(currentY, skipToRow);
    }
    currentY = skipToRow;
}

void RRasterizer::continueRows(int32_t endRow) {
    const PaintSamplerScope sampler(paintSampler, false);
    if (aaFactor == 1) {
        for (; currentY < endRow; ++currentY) {
            sampler.row();
            activateRowEdges(currentY, currentY);
            if (aliasedKept_ && repeatsKeptRow(aliasedVersion_, 1)) {
                // The same walk as the row above: paint what it painted.
                setRow(currentY);
                ++repeatedRowCount;
                for (const AliasedSpan& sp : aliasedSpans_)
                    paintAliasedSpan(sp.a, sp.b, aliasedColours_.data() + sp.first, sp.count);
                continue;
            }
            sortActiveEdges();
            aliasedSpans_.clear();
            aliasedColours_.clear();
            recordAliased_ = !plainWalks;
            stepRow();
            aliasedKept_ = recordAliased_ && walkStatic_;
            aliasedVersion_ = walkVersion_;
            recordAliased_ = false;
        }
    } else {
        while (currentY < endRow) {
            sampler.row();
            activateRowEdges(currentY, currentY);
            const int32_t blockStart = currentY;
            if (edgeClassCounts[2] == 0 && aaFactor <= 4 && paintAlignedBlock(endRow)) {
                // The block's other pixel rows.
                for (int32_t y = blockStart + aaFactor; y < currentY; y += aaFactor) sampler.row();
                releaseKeptRuns();
                continue;
            }
            if (keptRuns_) {
                if (repeatsKeptRow(keptVersion_, aaFactor)) {
                    // The runs of the row above are this row's.
                    currentY += aaFactor - 1;
                    ++repeatedRowCount;
                    flushRow();
                    ++currentY;
                    continue;
                }
                releaseKeptRuns();
            }
            // Whether every sub-row walks the same unmoving edge list, so that
            // the next pixel row may take this one's runs.
            if (solidSegments_ && stepSolidPixelRow()) {
                flushSolidRow();
                ++currentY;
                continue;
            }
            bool uniform = !plainWalks && !solidSegments_;
            uint32_t rowVersion = 0;
            for (int k = 1; k <= aaFactor; ++k) {
                if (solidSegments_) segmentStart_[segmentSubRow_ = k - 1] = segments_.size();
                sortActiveEdges();
                stepRow();
                if (k == 1) rowVersion = walkVersion_;
                uniform = uniform && walkStatic_ && walkVersion_ == rowVersion;
                if (k < aaFactor) {
                    ++currentY;
                    activateRowEdges(currentY, currentY);
                }
            }
            if (solidSegments_) {
                flushSolidRow();
                ++currentY;
                continue;
            }
            flushRow();
            ++currentY;
            if (uniform && runList) {
                keptRuns_ = true;
                keptVersion_ = rowVersion;
                continue;
            }
            runs_->rewind();
            runList = runCursor = nullptr;
        }
    }
}

void RRasterizer::finishRows() {
    releaseKeptRuns();
    activeEdges = nullptr;
}

// A pixel row walks the colour stack exactly as the row above did when no
// edge starts, ends or moves from the walk of that row to the end of this
// one (vertical edges in the same order): every crossing, and so every
// run and painted span, is the same. A row walked at `version` may be
// repeated when the list is still that one, no active edge slopes, and
// none starts or retires within the `rows` sub-rows from currentY.
bool RRasterizer::repeatsKeptRow(uint32_t version, int32_t rows) const {
    if (plainWalks || edgeListVersion_ != version || slopedEdges_ != 0 || (needsSort & 1)) return false;
    if (nextRetireY_ <= currentY + rows) return false;
    for (int32_t y = currentY + 1; y < currentY + rows; ++y) {
        int32_t bucket = y - clipSuper.ymin;
        if (bucket >= 0 && bucket < rowCount && edgeBuckets[bucket]) return false;
    }
    return true;
}

void RRasterizer::releaseKeptRuns() {
    if (!keptRuns_) return;
    keptRuns_ = false;
    runs_->rewind();
    runList = runCursor = nullptr;
}

int RRasterizer::classifyEdge(const REdge* e, int32_t mask) const {
    bool aligned = e->isLine && e->x1 == e->x2 && (e->x1 & mask) == 0 && ((e->y1 & mask) == 0 || e->y1 < clipSuper.ymin) &&
                   ((e->y2 & mask) == 0 || e->y2 >= clipSuper.ymax);
    if (!aligned) return 2;
    return e->colour1 && e->colour1->kind == RColor::kClip ? 0 : 1;
}

bool RRasterizer::paintAlignedBlock(int32_t endRow) {
    // Up to the next row that activates edges: every active edge is a
    // vertical on the pixel grid, so each pixel row is one sample row.
    const int32_t factor = aaFactor;
    int32_t next = currentY + 1;
    while (next < endRow) {
        int32_t bucket = next - clipSuper.ymin;
        if (bucket >= 0 && bucket < rowCount && edgeBuckets[bucket]) break;
        ++next;
    }
    int32_t v = std::min(next, endRow) & -factor;
    if (v <= currentY) return false;
    sortActiveEdges();
    edgeClassCounts[4] = factor >> 1;
    aaFactor = 1;
    if (edgeClassCounts[1]) {
        for (; currentY < v; currentY += factor) stepRowAligned(1, currentY + factor);
    } else {
        stepRowAligned(0, v);
        currentY = v;
    }
    aaFactor = factor;
    edgeClassCounts[4] = 0;
    return true;
}

void RRasterizer::stepRowAligned(int mode, int32_t yNext) {
    setRow(currentY >> (edgeClassCounts[4] & 0xff));
    if (mode == 1) ++alignedRowCount;
    lastFlushX = clipSuper.xmin;
    emptyColourStack();
    for (ActiveEdge* ae = activeEdges; ae;) {
        ActiveEdge* nextEdge = ae->next;
        if (mode == 1) applyFillRule(ae);
        if (ae->yEnd <= yNext) retire(ae);
        ae = nextEdge;
    }
    endIntervals();
    emptyColourStack();
}

void RRasterizer::activate(ActiveEdge* ae, const REdge* e, int32_t atY) {
    ae->init(this, e, atY, floatEdges != 0, aaFactor == 1);
    ae->edgeClass = static_cast<uint8_t>(classifyEdge(e, aaFactor - 1));
    ++edgeClassCounts[ae->edgeClass];
    ++edgeListVersion_;
    slopedEdges_ += ae->stepType != ActiveEdge::kVertical;
    nextRetireY_ = std::min(nextRetireY_, ae->yEnd);
}

void RRasterizer::activateRowEdges(int32_t y, int32_t atY) {
    int32_t bucket = y - clipSuper.ymin;
    if (bucket < 0 || bucket >= rowCount || !edgeBuckets[bucket]) return;
    if (!plainWalks && activateSortedRowEdges(edgeBuckets[bucket], atY)) return;
    ActiveEdge* hint = nullptr;
    for (REdge* e = edgeBuckets[bucket]; e; e = e->bucketNext) {
        if (e->y2 <= atY) continue;
        auto* ae = static_cast<ActiveEdge*>(activeEdges_.alloc());
        if (!ae) return;
        activate(ae, e, atY);
        if (!activeEdges) {
            activeEdges = ae;
        } else {
            ActiveEdge* p = hint ? hint : activeEdges;
            if (p->x < ae->x) {
                while (p->next && p->x < ae->x) p = p->next;
            } else {
                while (p->prev && p->x > ae->x) p = p->prev;
            }
            if (p->x > ae->x) { // before p
                ae->next = p;
                ae->prev = p->prev;
                if (p->prev) p->prev->next = ae; else activeEdges = ae;
                p->prev = ae;
            } else { // after p
                ae->prev = p;
                ae->next = p->next;
                if (p->next) p->next->prev = ae;
                p->next = ae;
            }
        }
        hint = ae;
    }
}

// Places each edge where the walk from the previous edge would: on a sorted
// list that walk ends at the first edge of x at least the new x (going
// forward) or the last edge of x at most the new x (going backward), so the
// runs of equal x, kept in a map, find the place without walking over them.
bool RRasterizer::activateSortedRowEdges(REdge* bucket, int32_t atY) {
    constexpr int kLongBucket = 64;
    int length = 0;
    for (REdge* e = bucket; e && length < kLongBucket; e = e->bucketNext) ++length;
    if (length < kLongBucket) return false;
    struct Run {
        ActiveEdge* first;
        ActiveEdge* last;
    };
    std::map<int32_t, Run> runs;
    for (ActiveEdge* a = activeEdges; a; a = a->next) {
        if (a->next && a->next->x < a->x) return false;
        if (!runs.empty() && std::prev(runs.end())->first == a->x)
            std::prev(runs.end())->second.last = a;
        else
            runs.emplace_hint(runs.end(), a->x, Run{a, a});
    }
    auto linkAfter = [this](ActiveEdge* p, ActiveEdge* ae) {
        ae->prev = p;
        ae->next = p->next;
        if (p->next) p->next->prev = ae;
        p->next = ae;
    };
    ActiveEdge* hint = nullptr;
    for (REdge* e = bucket; e; e = e->bucketNext) {
        if (e->y2 <= atY) continue;
        auto* ae = static_cast<ActiveEdge*>(activeEdges_.alloc());
        if (!ae) return true;
        activate(ae, e, atY);
        int32_t x = ae->x;
        ActiveEdge* h = hint ? hint : activeEdges;
        hint = ae;
        if (!h) {
            ae->prev = ae->next = nullptr;
            activeEdges = ae;
            runs.emplace(x, Run{ae, ae});
            continue;
        }
        if (h->x < x) {
            auto it = runs.lower_bound(x);
            if (it == runs.end()) {
                linkAfter(std::prev(runs.end())->second.last, ae);
                runs.emplace_hint(runs.end(), x, Run{ae, ae});
            } else if (it->first == x) {
                ActiveEdge* p = it->second.first;
                linkAfter(p, ae);
                if (it->second.last == p) it->second.last = ae;
            } else {
                ActiveEdge* p = it->second.first;
                ae->next = p;
                ae->prev = p->prev;
                if (p->prev) p->prev->next = ae; else activeEdges = ae;
                p->prev = ae;
                runs.emplace_hint(it, x, Run{ae, ae});
            }
        } else if (h->x == x) {
            linkAfter(h, ae);
            Run& run = runs.find(x)->second;
            if (run.last == h) run.last = ae;
        } else {
            auto it = runs.upper_bound(x);
            if (it == runs.begin()) {
                ActiveEdge* p = activeEdges;
                ae->prev = nullptr;
                ae->next = p;
                p->prev = ae;
                activeEdges = ae;
                runs.emplace_hint(it, x, Run{ae, ae});
            } else {
                auto below = std::prev(it);
                linkAfter(below->second.last, ae);
                if (below->first == x) below->second.last = ae;
                else runs.emplace_hint(it, x, Run{ae, ae});
            }
        }
    }
    return true;
}

void RRasterizer::sortActiveEdges() {
    if (!(needsSort & 1)) return;
    needsSort = 0;
    // Past a few steps back per edge (many edges crossing many others at
    // once) the rest of the pass becomes a merge sort: both keep edges of
    // equal x in their order, so the list ends the same.
    const int64_t active = int64_t(edgeClassCounts[0]) + edgeClassCounts[1] + edgeClassCounts[2];
    int64_t budget = plainWalks ? INT64_MAX : 8 * active + 1024;
    ActiveEdge* e = activeEdges ? activeEdges->next : nullptr;
    while (e) {
        ActiveEdge* nextEdge = e->next;
        if (e->prev && e->x < e->prev->x) {
            ++edgeListVersion_;
            ActiveEdge* p = e->prev;
            while (p && p->x > e->x && --budget > 0) p = p->prev;
            if (budget <= 0) {
                mergeSortActiveEdges();
                return;
            }
            // unlink
            e->prev->next = e->next;
            if (e->next) e->next->prev = e->prev;
            if (!p) {
                e->prev = nullptr;
                e->next = activeEdges;
                activeEdges->prev = e;
                activeEdges = e;
            } else {
                e->prev = p;
                e->next = p->next;
                if (p->next) p->next->prev = e;
                p->next = e;
            }
        }
        e = nextEdge;
    }
}

void RRasterizer::mergeSortActiveEdges() {
    sortScratch_.clear();
    for (ActiveEdge* a = activeEdges; a; a = a->next) sortScratch_.push_back(a);
    std::stable_sort(sortScratch_.begin(), sortScratch_.end(),
                     [](const ActiveEdge* l, const ActiveEdge* r) { return l->x < r->x; });
    ActiveEdge* prev = nullptr;
    for (ActiveEdge* a : sortScratch_) {
        a->prev = prev;
        if (prev) prev->next = a; else activeEdges = a;
        prev = a;
    }
    if (prev) prev->next = nullptr;
    ++edgeListVersion_;
}

void RRasterizer::emptyColourStack() {
    for (RColor* c = colourStackHead; c;) {
        RColor* n = c->stackNext;
        c->inside = 0;
        c->stackNext = c->stackPrev = nullptr;
        c = n;
    }
    colourStackHead = colourStackTail = lastColourInserted_ = nullptr;
    dropStackIndex();
}

void RRasterizer::retire(ActiveEdge* ae) {
    if (ae->prev) ae->prev->next = ae->next; else activeEdges = ae->next;
    if (ae->next) ae->next->prev = ae->prev;
    --edgeClassCounts[ae->edgeClass];
    ++edgeListVersion_;
    slopedEdges_ -= ae->stepType != ActiveEdge::kVertical;
}

void RRasterizer::stepRow() {
    walkStatic_ = false;
    if (aaFactor == 1) {
        setRow(currentY);
    } else if (!solidSegments_) {
        if (!runList) {
            runList = newRun(clipSuper.xmin, clipSuper.xmax);
            if (!runList) return;
        }
        runCursor = runList;
    }
    lastFlushX = clipSuper.xmin;
    int32_t nextY = currentY + 1;
    if (solidSegments_ && flushOpsVersion_ == edgeListVersion_) {
        storeFlushCrossings(segmentSubRow_);
        deferredMask_ |= 1u << segmentSubRow_;
    } else if (!solidSegments_ && replayFlushes()) {
        // The walk of the last sub-row, at this one's crossings.
    } else {
        const bool record = solidSegments_;
        if (record) {
            // The deferred sub-rows need the list about to be replaced.
            if (deferredMask_) {
                makeDeferredSegments();
                segmentStart_[segmentSubRow_] = segments_.size();
            }
            opRowMask_ = 0;
            flushOps_.clear();
        }
        const bool keep = !solidSegments_ && !plainWalks;
        if (keep) {
            flushRecords_.clear();
            recordedColours_.clear();
            recordingOk_ = true;
        }
        walkVersion_ = edgeListVersion_;
        walkStatic_ = slopedEdges_ == 0;
        emptyColourStack();
        for (ActiveEdge* ae = activeEdges; ae; ae = ae->next) {
            if (record) flushEdge_ = ae;
            if (keep) replayEdge_ = ae;
            applyFillRule(ae);
        }
        endIntervals();
        emptyColourStack();
        flushEdge_ = replayEdge_ = nullptr;
        flushRecordsValid_ = keep && recordingOk_;
        flushRecordsVersion_ = walkVersion_;
        if (record) {
            flushOpsVersion_ = edgeListVersion_;
            storeFlushCrossings(segmentSubRow_);
        }
    }
    advanceActiveEdges(nextY);
}

void RRasterizer::advanceActiveEdges(int32_t nextY) {
    int32_t retireY = INT32_MAX;
    for (ActiveEdge* ae = activeEdges; ae;) {
        ActiveEdge* nextEdge = ae->next;
        if (nextY < ae->yEnd) {
            if (ae->advanceTo(nextY)) needsSort = 1;
            retireY = std::min(retireY, ae->yEnd);
        } else {
            retire(ae);
        }
        ae = nextEdge;
    }
    nextRetireY_ = retireY;
}

bool RRasterizer::stepSolidPixelRow() {
    // Every sub-row of this pixel row would replay the flush list of the row
    // above when no edge starts or retires before the last sub-row and the
    // edges, all straight, keep their order at every sub-row: their crossings
    // are then taken for all the sub-rows at once, each from the edge's own
    // 16.16 position and step, added as the row-by-row stepping adds them.
    switch (aaFactor) {
    case 4: return stepSolidPixelRowAt<4>();
    case 2: return stepSolidPixelRowAt<2>();
    default: return stepSolidPixelRowAt<0>();
    }
}

template <int AA> bool RRasterizer::stepSolidPixelRowAt() {
    const int32_t aa = AA ? AA : aaFactor;
    if (plainWalks || aa > 16) return false;
    sortActiveEdges();
    if (flushOpsVersion_ != edgeListVersion_ || nextRetireY_ < currentY + aa) return false;
    for (int32_t y = currentY + 1; y < currentY + aa; ++y) {
        const int32_t bucket = y - clipSuper.ymin;
        if (bucket >= 0 && bucket < rowCount && edgeBuckets[bucket]) return false;
    }
    // One pass takes every edge's crossings and checks their order, writing
    // those of the flushes' edges (a subsequence of the list, an edge twice
    // when it flushed twice) where the boundaries read them: a sub-row's
    // crossings are read only once its bit is in opRowMask_, so the ones
    // written before a refusal are never seen.
    const size_t n = flushOps_.size();
    if (opX_.size() < n * 16) opX_.resize(n * 16);
    const FlushOp* op = flushOps_.data();
    const FlushOp* const opEnd = op + n;
    int32_t* opX = opX_.data();
    int32_t prevX[16];
    #pragma GCC unroll 16
    for (int s = 1; s < aa; ++s) prevX[s] = INT32_MIN;
    for (const ActiveEdge* ae = activeEdges; ae; ae = ae->next) {
        // The crossings stay in registers and go straight where the
        // boundaries read them: copied out of an array written word by word,
        // the copy's wider read would wait for every store before it, the
        // row's fills among them.
        const bool line = ae->stepType == ActiveEdge::kFixedLine;
        if (!line && ae->stepType != ActiveEdge::kVertical) return false;
        const int64_t step = line ? ae->fixedStepX : 0;
        int64_t v = line ? ae->fixedX : int64_t(ae->x) * 65536;
        bool ordered = true;
        #pragma GCC unroll 16
        for (int s = 1; s < aa; ++s) {
            v += step;
            const int32_t x = static_cast<int32_t>((v + 0x8000) >> 16);
            ordered = ordered && x >= prevX[s];
            prevX[s] = x;
        }
        if (!ordered) return false;
        for (; op != opEnd && op->edge == ae; ++op, opX += 16) {
            opX[0] = ae->x;
            #pragma GCC unroll 16
            for (int s = 1; s < aa; ++s) opX[s] = prevX[s];
        }
    }
    if (op != opEnd) return false;
    // The edges as the row-by-row stepping leaves them on the last sub-row,
    // then stepped to the next pixel row's first (advanceActiveEdges).
    currentY += aa - 1;
    const int32_t nextY = currentY + 1;
    int32_t retireY = INT32_MAX;
    bool moved = false;
    for (ActiveEdge* ae = activeEdges; ae;) {
        ActiveEdge* nextEdge = ae->next;
        if (nextY < ae->yEnd) {
            if (ae->stepType == ActiveEdge::kFixedLine) {
                const int32_t old = static_cast<int32_t>((ae->fixedX + int64_t(aa - 1) * ae->fixedStepX + 0x8000) >> 16);
                ae->fixedX += int64_t(aa) * ae->fixedStepX;
                ae->x = static_cast<int32_t>((ae->fixedX + 0x8000) >> 16);
                moved = moved || ae->x != old;
            }
            retireY = std::min(retireY, ae->yEnd);
        } else {
            if (ae->stepType == ActiveEdge::kFixedLine) {
                #pragma GCC unroll 16
                for (int s = 1; s < aa; ++s) ae->fixedX += ae->fixedStepX;
                ae->x = static_cast<int32_t>((ae->fixedX + 0x8000) >> 16);
            }
            retire(ae);
        }
        ae = nextEdge;
    }
    nextRetireY_ = retireY;
    needsSort = moved ? 1 : 0;
    const uint32_t all = (1u << aa) - 1;
    opRowMask_ |= all;
    deferredMask_ |= all;
    #pragma GCC unroll 16
    for (int s = 0; s < aa; ++s) segmentStart_[s] = segments_.size();
    segmentSubRow_ = aa - 1;
    walkStatic_ = false;
    lastFlushX = clipSuper.xmin;
    ++wholeRowStepCount;
    return true;
}

void RRasterizer::storeFlushCrossings(int subRow) {
    const size_t n = flushOps_.size();
    if (opX_.size() < n * 16) opX_.resize(n * 16);
    int32_t* x = opX_.data() + subRow;
    for (size_t k = 0; k < n; ++k) x[k * 16] = flushOps_[k].edge->x;
    opRowMask_ |= 1u << subRow;
}

void RRasterizer::makeDeferredSegments() {
    const int current = segmentSubRow_;
    for (int s = 0; s < aaFactor; ++s) {
        if (!(deferredMask_ >> s & 1)) continue;
        segmentSubRow_ = s;
        segmentStart_[s] = segments_.size();
        int32_t prev = clipSuper.xmin;
        for (size_t k = 0; k < flushOps_.size(); ++k) {
            const int32_t x = opX_[k * 16 + static_cast<size_t>(s)];
            if (flushOps_[k].head) pushSegment(std::max(prev, clipSuper.xmin), std::min(x, clipSuper.xmax), flushOps_[k].head);
            prev = x;
        }
    }
    segmentSubRow_ = current;
    deferredMask_ = 0;
}

bool RRasterizer::paintFlushBoundaries() {
    // Every sub-row of the pixel row went through one flush list, so all of
    // them cross the same colours in the same order: flush k ends the run of
    // colour k at its edge's crossing. Where the pixels about successive
    // boundaries do not meet, a pixel about a boundary has the colour on its
    // left over each sub-row's part before the crossing and the colour on
    // its right over the rest, and the pixels between two boundaries are the
    // colour between them (as the segment walk would find them).
    switch (aaFactor) {
    case 4: return paintFlushBoundariesAt<4>();
    case 2: return paintFlushBoundariesAt<2>();
    default: return paintFlushBoundariesAt<0>();
    }
}

inline uint32_t* RRasterizer::edgePixelWords(const RColor* left, const RColor* right) {
    // Between two opaque colours a pixel is always written, as one of
    // full + 1 words (by the samples left of the boundary), each made the
    // first time it is met in the paint; 0, never such a word, marks one
    // not made yet. Slots are taken by the pair of colours.
    if (!left || !right || left->colour.alpha != 255 || right->colour.alpha != 255 || aaFactor > 4) return nullptr;
    const uintptr_t h = (reinterpret_cast<uintptr_t>(left) >> 4) * 31 + (reinterpret_cast<uintptr_t>(right) >> 4);
    EdgePixelWords& slot = edgePixelWords_[(h ^ (h >> 7)) % kEdgePixelSlots];
    if (slot.left != left || slot.right != right) {
        slot.left = left;
        slot.right = right;
        std::fill(std::begin(slot.word), std::end(slot.word), 0u);
    }
    return slot.word;
}

// AA: the factor, for the small loops over the sub-rows to be unrolled; 0 for any.
template <int AA> bool RRasterizer::paintFlushBoundariesAt() {
    const int32_t aa = AA ? AA : aaFactor, shift = aaShift;
    const size_t n = flushOps_.size();
    if (n > 64) return false;
    // Each boundary is written where it is kept, field by field: one built
    // aside and copied in is read back wider than it was written, and such a
    // read waits for every store before it, the row's fills among them.
    if (boundaries_.size() < n + 1) boundaries_.resize(n + 1);
    const int32_t xmin = clipSuper.xmin, xmax = clipSuper.xmax;
    FlushBoundary* const bs = boundaries_.data();
    size_t count = 0;
    if (n && flushOps_[0].head) {
        FlushBoundary& b = bs[count++];
        b.left = nullptr;
        b.right = flushOps_[0].head;
        #pragma GCC unroll 16
        for (int s = 0; s < aa; ++s) b.x[s] = xmin;
        b.from = xmin >> shift;
        b.to = (xmin + aa - 1) >> shift;
    }
    for (size_t k = 0; k < n; ++k) {
        RColor* left = flushOps_[k].head;
        RColor* right = k + 1 < n ? flushOps_[k + 1].head : nullptr;
        if (left == right) continue;
        FlushBoundary& b = bs[count++];
        b.left = left;
        b.right = right;
        const int32_t* x = &opX_[k * 16];
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        #pragma GCC unroll 16
        for (int s = 0; s < aa; ++s) {
            const int32_t v = std::clamp(x[s], xmin, xmax);
            b.x[s] = v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        b.from = lo >> shift;
        b.to = (hi + aa - 1) >> shift;
    }
    for (size_t j = 1; j < count; ++j)
        if (bs[j - 1].to > bs[j].from) return false;
    uint32_t* row = reinterpret_cast<uint32_t*>(rowPixels) + xOrigin;
    for (size_t j = 0; j < count; ++j) {
        const FlushBoundary& b = bs[j];
        if (b.from < b.to) {
            uint32_t* words = edgePixelWords(b.left, b.right);
            for (int32_t p = b.from; p < b.to; ++p) {
                const int32_t X = p << shift;
                uint32_t before = 0;
                #pragma GCC unroll 16
                for (int s = 0; s < aa; ++s) before += static_cast<uint32_t>(std::clamp(b.x[s] - X, 0, aa));
                if (words) {
                    uint32_t& w = words[before];
                    if (!w) w = edgePixel(b.left, b.right, before).word;
                    row[p] = w;
                    continue;
                }
                const EdgePixel e = edgePixel(b.left, b.right, before);
                if (!e.coverage) continue;
                if (e.colour.alpha != 255 && composeOverExisting)
                    writePixel(p, e.colour);
                else
                    row[p] = e.word;
            }
        }
        if (b.right && j + 1 < count && b.to < bs[j + 1].from) {
            if (b.right->paintSolid == solidSpanDirect32 && b.right->owner == this)
                fillSpan32(this, b.to, bs[j + 1].from, b.right->solidWord | 0xff000000u);
            else
                b.right->paintSolid(b.right, b.to, bs[j + 1].from, 1);
        }
    }
    return true;
}

RRasterizer::EdgePixel RRasterizer::edgePixel(const RColor* left, const RColor* right, uint32_t before) const {
    // emitCoverage's pixel, as a word where it needs no composing (segment
    // rows are on 32-bit targets).
    const uint32_t full = static_cast<uint32_t>(aaFactor * aaFactor);
    uint32_t sum[4] = {}, coverage = 0;
    auto add = [&](const RColor* c, uint32_t w) {
        if (!c || !w) return;
        sum[0] += c->colour.blue * w;
        sum[1] += c->colour.green * w;
        sum[2] += c->colour.red * w;
        sum[3] += c->colour.alpha * w;
        coverage += w;
    };
    add(left, before);
    add(right, full - before);
    const int sumShift = 2 * aaShift;
    auto quotient = [&](uint32_t v) { return static_cast<uint16_t>(exactCoverageDivide ? v / full : v >> sumShift); };
    EdgePixel e;
    e.colour = WideColor{quotient(sum[0]), quotient(sum[1]), quotient(sum[2]), quotient(sum[3])};
    e.word = uint32_t(e.colour.blue & 255) | uint32_t(e.colour.green & 255) << 8 | uint32_t(e.colour.red & 255) << 16 |
             uint32_t(e.colour.alpha & 255) << 24;
    e.coverage = coverage;
    return e;
}

void RRasterizer::resetEdgePixelWords() {
    for (EdgePixelWords& slot : edgePixelWords_) slot.left = slot.right = nullptr;
}

void RRasterizer::pushSegment(int32_t a, int32_t b, RColor* c) {
    if (a >= b) return;
    size_t first = segmentStart_[segmentSubRow_];
    if (segments_.size() > first && segments_.back().x2 == a && segments_.back().colour == c)
        segments_.back().x2 = b;
    else
        segments_.push_back(SolidSegment{a, b, c});
}

// ------------------------------------------------------------ colour stack

void RRasterizer::applyFillRule(ActiveEdge* ae) {
    switch (ae->fillRule) {
    case 2: windEdgeColour(ae); break;
    case 0:
        if (ae->colour1) toggleColour(ae->colour1, ae->x);
        if (ae->colour2) toggleColour(ae->colour2, ae->x);
        break;
    default:
        if (ae->colour1) toggleColour(ae->colour1, ae->x);
        break;
    }
}

void RRasterizer::toggleColour(RColor* c, int32_t x) {
    if (c->inside) {
        removeColour(c, x);
        c->inside = 0;
    } else {
        insertColour(c, x);
        c->inside = 1;
    }
}

void RRasterizer::windEdgeColour(ActiveEdge* ae) {
    RColor* c = ae->colour1;
    if (!c) return;
    if (c->inside) {
        uint8_t count = static_cast<uint8_t>(c->inside + ae->direction);
        // The run up to here is flushed while the colour still counts as
        // inside: a clip colour's coverage ends at this edge, not before it.
        if (count == 0) removeColour(c, ae->x);
        c->inside = count;
    } else {
        insertColour(c, ae->x);
        c->inside = static_cast<uint8_t>(ae->direction);
    }
}

void RRasterizer::indexColourStack() {
    stackIndex_.clear();
    for (RColor* p = colourStackHead; p; p = p->stackNext)
        if (!p->stackPrev || unsignedOrder(p->stackPrev) != unsignedOrder(p))
            stackIndex_.emplace_hint(stackIndex_.end(), unsignedOrder(p), p);
    stackIndexed_ = true;
}

void RRasterizer::insertColour(RColor* c, int32_t x) {
    uint64_t k = unsignedOrder(c);
    // The index costs more than short walks: it is built for a row whose
    // walks have grown long (crossings in no stacking order over a tall stack).
    if (!plainWalks && !stackIndexed_ && ++stackInsertions_ >= 48 && stackWalkSteps_ > 8 * int64_t(stackInsertions_))
        indexColourStack();
    if (colourStackTail && unsignedOrder(colourStackTail) >= k) {
        if (stackIndexed_ && unsignedOrder(colourStackTail) != k) stackIndex_.emplace_hint(stackIndex_.end(), k, c);
        bool hidden = false;
        if (plainWalks)
            for (RColor* p = colourStackHead; p && !hidden; p = p->stackNext) hidden = p->hidesBelow();
        else
            hidden = topHider_ != nullptr;
        if (!hidden) flushRun(x);
        if (!topHider_ && c->hidesBelow()) topHider_ = c;
        c->stackPrev = colourStackTail;
        c->stackNext = nullptr;
        colourStackTail->stackNext = c;
        colourStackTail = c;
        c->stackHint = c->stackPrev;
        lastColourInserted_ = c;
        stackSpecials_ += stackSpecial(c);
        return;
    }
    bool visible = true;
    RColor* q = colourStackHead;
    if (plainWalks) {
        for (; q && unsignedOrder(q) > k; q = q->stackNext)
            if (q->hidesBelow()) {
                visible = false;
                break;
            }
    } else if (topHider_ && unsignedOrder(topHider_) > k) {
        // The walk from the head would stop at the first hiding colour.
        visible = false;
        q = topHider_;
    }
    // The stack is ordered from the head down, so the place is the first
    // colour of order k or less; any linked colour above k is a valid start.
    // Crossings of overlapping shapes tend to arrive in stacking order, so
    // the place is usually next to the colour inserted last.
    if (stackIndexed_) {
        // The topmost colour of each order, keyed from the highest order down.
        auto it = stackIndex_.lower_bound(k);
        if (q && unsignedOrder(q) > k) q = it == stackIndex_.end() ? nullptr : it->second;
        if (it != stackIndex_.end() && it->first == k) it->second = c;
        else stackIndex_.emplace_hint(it, k, c);
    }
    RColor* last = lastColourInserted_;
    if (!plainWalks && q && last && last != c && (last->stackPrev || last == colourStackHead)) {
        uint64_t lk = unsignedOrder(last);
        if (lk > k && lk < unsignedOrder(q)) q = last;
    }
    for (; q && unsignedOrder(q) > k; q = q->stackNext) ++stackWalkSteps_;
    if (visible) flushRun(x);
    // Insert before q (at the tail when q is null).
    c->stackNext = q;
    c->stackPrev = q ? q->stackPrev : colourStackTail;
    if (c->stackPrev) c->stackPrev->stackNext = c; else colourStackHead = c;
    if (q) q->stackPrev = c; else colourStackTail = c;
    c->stackHint = c->stackPrev;
    lastColourInserted_ = c;
    stackSpecials_ += stackSpecial(c);
    // c sits above every colour of order k or less.
    if (c->hidesBelow() && (!topHider_ || unsignedOrder(topHider_) <= k)) topHider_ = c;
}

// Whether a hiding colour lies above c in the stack (c is linked).
bool RRasterizer::coversFromAbove(const RColor* c) const {
    if (!topHider_ || topHider_ == c) return false;
    uint64_t k = unsignedOrder(c), h = unsignedOrder(topHider_);
    if (h != k) return h > k;
    // Equal orders: c is above the hiding colour if it is met first going down.
    for (const RColor* p = c->stackNext; p && unsignedOrder(p) == k; p = p->stackNext)
        if (p == topHider_) return false;
    return true;
}

void RRasterizer::removeColour(RColor* c, int32_t x) {
    if (plainWalks) {
        for (RColor* p = colourStackHead;; p = p->stackNext) {
            if (!p || p == c) {
                flushRun(x);
                break;
            }
            if (p->hidesBelow()) break;
        }
    } else if (!coversFromAbove(c)) {
        flushRun(x);
    }
    if (topHider_ == c) {
        // Nothing above c hides: the next one below it is the first.
        RColor* p = c->stackNext;
        while (p && !p->hidesBelow()) p = p->stackNext;
        topHider_ = p;
    }
    if (stackIndexed_) {
        auto it = stackIndex_.find(unsignedOrder(c));
        if (it != stackIndex_.end() && it->second == c) {
            if (c->stackNext && unsignedOrder(c->stackNext) == it->first) it->second = c->stackNext;
            else stackIndex_.erase(it);
        }
    }
    if (c->stackPrev) c->stackPrev->stackNext = c->stackNext; else if (colourStackHead == c) colourStackHead = c->stackNext;
    if (c->stackNext) c->stackNext->stackPrev = c->stackPrev; else if (colourStackTail == c) colourStackTail = c->stackPrev;
    c->stackNext = c->stackPrev = nullptr;
    stackSpecials_ -= stackSpecial(c);
}

// --------------------------------------------------------------- flushing

namespace {

// A colour clipped away at this x, or a clip colour (never painted).
bool clippedOut(const RColor* c) {
    if (!c->clipParent) return false;
    if (c->kind == RColor::kClip) return true;
    for (const RColor* p = c->clipParent; p && p != RColor::clipEnd(); p = p->clipParent)
        if (p->inside == 0) return true;
    return false;
}

} // namespace

void RRasterizer::flushRun(int32_t x) {
    int32_t prev = lastFlushX;
    lastFlushX = x;
    if (solidSegments_ && aaFactor != 1) {
        RColor* shown = shownColour();
        if (flushEdge_) flushOps_.push_back(FlushOp{flushEdge_, shown});
        int32_t a = std::max(prev, clipSuper.xmin), b = std::min(x, clipSuper.xmax);
        // The colour shown hides everything below it.
        if (shown && a < b) pushSegment(a, b, shown);
        return;
    }
    FlushRecord* record = nullptr;
    if (replayEdge_) {
        flushRecords_.push_back(FlushRecord{replayEdge_, 0, -1, 0});
        record = &flushRecords_.back();
    }
    if (!colourStackHead) {
        if (record) record->count = 0; // paints nothing wherever it ends
        return;
    }
    int32_t a = std::max(prev, clipSuper.xmin), b = std::min(x, clipSuper.xmax);
    if (a >= b) return;
    if (aaFactor == 1) {
        int shift = edgeClassCounts[4] & 0xff;
        if (shift) {
            // Aligned rows: supersampled columns on the pixel grid.
            a = std::max(prev >> shift, clip.xmin);
            b = std::min(x >> shift, clip.xmax);
            if (a >= b) return;
        }
        RColor** list = flushList();
        int limit = shift ? maxStackColours : 255;
        int count = 0;
        for (RColor* c = colourStackHead; c; c = c->stackNext) {
            if (clippedOut(c)) continue;
            if (count >= limit) {
                if (!plainWalks && stackSpecials_ == 0) {
                    // As in recordSubRow: the walk would end with the first
                    // hiding colour (or the bottom one) in the last slot.
                    list[limit - 1] = topHider_ ? topHider_ : colourStackTail;
                    break;
                }
                count = limit - 1;
            }
            list[count++] = c;
            if (c->blendMode == 0) break;
        }
        if (record) keepFlushList(*record, list, count, 0);
        addInterval(a, b, list, count, 0);
        return;
    }
    RColor** list = flushList();
    uint8_t flags = 0;
    int count = collectSubRow(list, flags);
    if (record) keepFlushList(*record, list, count, flags);
    addInterval(a, b, list, count, flags);
}

void RRasterizer::addInterval(int32_t a, int32_t b, RColor* const* list, int count, uint8_t flags) {
    if (pending_.open && pending_.b == a && pending_.count == count && pending_.flags == flags &&
        std::equal(list, list + count, pending_.colours)) {
        pending_.b = b;
        return;
    }
    endIntervals();
    pending_ = PendingInterval{a, b, list, count, flags, true};
}

void RRasterizer::endIntervals() {
    if (!pending_.open) return;
    pending_.open = false;
    if (aaFactor == 1)
        paintAliasedList(pending_.a, pending_.b, pending_.colours, pending_.count);
    else
        recordInterval(pending_.a, pending_.b, pending_.colours, pending_.count, pending_.flags);
}

void RRasterizer::paintAliasedList(int32_t a, int32_t b, RColor* const* list, int count) {
    if (count == 0) return;
    if (recordAliased_) {
        if (aliasedColours_.size() + size_t(count) > kMaxRecordedColours) {
            recordAliased_ = false;
        } else {
            aliasedSpans_.push_back(AliasedSpan{a, b, uint32_t(aliasedColours_.size()), count});
            aliasedColours_.insert(aliasedColours_.end(), list, list + count);
        }
    }
    paintAliasedSpan(a, b, list, count);
}

void RRasterizer::paintAliasedSpan(int32_t a, int32_t b, RColor* const* list, int count) {
    if (count == 1 && list[0]->blendMode == 0)
        list[0]->paintSolid(list[0], a, b, 1);
    else
        paintColourStack(a, b, list, count);
}

RRun* RRasterizer::newRun(int32_t x1, int32_t x2) {
    auto* run = static_cast<RRun*>(runs_->alloc());
    if (!run) return nullptr;
    std::memset(run, 0, offsetof(RRun, colours));
    run->x1 = x1;
    run->x2 = x2;
    return run;
}

RRun* RRasterizer::splitRun(RRun* run, int32_t at) {
    auto* right = static_cast<RRun*>(runs_->alloc());
    if (!right) return nullptr;
    std::memcpy(right, run, offsetof(RRun, colours));
    for (int i = 0; i < run->subRowCount; ++i)
        std::memcpy(right->subRow(i), run->subRow(i), sizeof(RColor*) * run->colourCounts[i]);
    right->x1 = at;
    run->x2 = at;
    right->next = run->next;
    run->next = right;
    return right;
}

int RRasterizer::collectSubRow(RColor** out, uint8_t& flags) const {
    const int limit = std::min(maxStackColours, RRun::kColoursPerSubRow);
    int b = 0;
    flags = 0;
    for (RColor* c = colourStackHead; c; c = c->stackNext) {
        if (clippedOut(c)) continue;
        if (b >= limit) {
            // A second colour passes through the last slot.
            flags |= kListOverflowed;
            if (!plainWalks && stackSpecials_ == 0) {
                // Every colour is a plain solid fill and none so far hides:
                // the walk would end by leaving in the last slot the first
                // hiding colour (or the bottom one) and would set no flag.
                out[limit - 1] = topHider_ ? topHider_ : colourStackTail;
                break;
            }
            b = limit - 1;
        }
        out[b++] = c;
        if (c->kind != RColor::kSolid) flags |= kListVarying;
        if (c->blendMode == 0) break;
        flags |= kListTransparent;
        if (c->kind == RColor::kGlyphLcd || c->blendMode >= 2 || c->layerStack) flags |= kListVarying | kListBackground;
    }
    return b;
}

void RRasterizer::appendSubRow(RRun* run, RColor* const* list, int count, uint8_t flags) {
    const int n = run->subRowCount;
    if (n >= aaFactor || count == 0) return;
    RColor** row = run->subRow(n);
    std::memcpy(row, list, sizeof(RColor*) * static_cast<size_t>(count));
    if (n > 0 && ((flags & kListOverflowed) || count != run->colourCounts[0] ||
                  std::memcmp(row, run->subRow(0), sizeof(RColor*) * static_cast<size_t>(count)) != 0))
        run->differs = 1;
    if (flags & kListVarying) run->hasVaryingColour = 1;
    if (flags & kListTransparent) run->hasTransparent = 1;
    if (flags & kListBackground) run->needsBackground = 1;
    run->colourCounts[n] = static_cast<uint8_t>(count);
    run->subRowCount = n + 1;
}

void RRasterizer::recordInterval(int32_t a, int32_t b, RColor* const* list, int count, uint8_t flags) {
    RRun* run = runCursor && runCursor->x1 <= a ? runCursor : runList;
    while (run && run->x2 <= a) run = run->next;
    if (!run) {
        runCursor = nullptr;
        return;
    }
    if (run->x1 < a) run = splitRun(run, a);
    while (run && run->x1 < b) {
        if (run->x2 > b && !splitRun(run, b)) break;
        appendSubRow(run, list, count, flags);
        run = run->next;
    }
    runCursor = run;
}

void RRasterizer::keepFlushList(FlushRecord& r, RColor* const* list, int count, uint8_t flags) {
    if (recordedColours_.size() + static_cast<size_t>(count) > kMaxRecordedColours) {
        recordingOk_ = false;
        return;
    }
    r.first = static_cast<uint32_t>(recordedColours_.size());
    r.count = count;
    r.flags = flags;
    recordedColours_.insert(recordedColours_.end(), list, list + count);
}

// The colour stack's moves over a sub-row depend only on the order of the
// active edges, not on where they cross it: while that order stays, the
// walk's flushes come in the same sequence with the same colours, each
// ending at its edge's crossing on this sub-row. They are replayed from the
// last walk unless a flush that painted nothing there (so that its colours
// were not kept) covers columns here.
bool RRasterizer::replayFlushes() {
    if (plainWalks || !flushRecordsValid_ || flushRecordsVersion_ != edgeListVersion_) return false;
    int32_t prev = clipSuper.xmin;
    for (const FlushRecord& r : flushRecords_) {
        const int32_t x = r.edge->x;
        if (r.count < 0 && std::max(prev, clipSuper.xmin) < std::min(x, clipSuper.xmax)) return false;
        prev = x;
    }
    walkVersion_ = edgeListVersion_;
    walkStatic_ = slopedEdges_ == 0;
    ++replayedSubRowCount;
    prev = clipSuper.xmin;
    for (const FlushRecord& r : flushRecords_) {
        const int32_t x = r.edge->x;
        const int32_t a = std::max(prev, clipSuper.xmin), b = std::min(x, clipSuper.xmax);
        prev = x;
        if (r.count <= 0 || a >= b) continue;
        addInterval(a, b, recordedColours_.data() + r.first, r.count, r.flags);
    }
    endIntervals();
    return true;
}

void RRasterizer::evaluate(RColor* c, int32_t x) {
    if (c->kind == RColor::kSolid) return;
    int32_t key = static_cast<int32_t>((static_cast<uint32_t>(rowY) << 16) | (static_cast<uint32_t>(x) & 0xffffu));
    if (c->cachedPixelKey == key) return;
    RPixelProc proc = c->kind == RColor::kGradient ? gradientPixel : c->pixel;
    if (proc) proc(c, x);
    c->cachedPixelKey = key;
}

void RRasterizer::resolveRunColour(RRun* run, int32_t x, uint32_t sum[4]) {
    sum[0] = sum[1] = sum[2] = sum[3] = 0;
    const bool linear = linearSamples();
    int last = run->differs ? run->subRowCount - 1 : 0;
    for (int s = last; s >= 0; --s) {
        RColor** list = run->subRow(s);
        int n = run->colourCounts[s];
        WideColor v;
        if (!run->hasTransparent) {
            evaluate(list[0], x);
            v = list[0]->colour;
            if (list[0]->kind != RColor::kSolid && list[0]->kind != RColor::kClear) v.alpha = 255;
        } else if (!run->needsBackground) {
            evaluate(list[n - 1], x);
            v = list[n - 1]->colour;
            for (int i = n - 2; i >= 0; --i) {
                evaluate(list[i], x);
                overInto(list[i]->colour, v);
            }
        } else {
            if (list[n - 1]->kind == RColor::kClear)
                v = WideColor{0, 0, 0, 0};
            else
                readSpan(this, x, x + 1, &v);
            for (int i = n; i > 0;) {
                RColor* c = list[i - 1];
                if (c->layerStack) {
                    i = compositeLayerStackPixel(list, i, x, v);
                    continue;
                }
                if (c->kind == RColor::kGlyphLcd && c->pixel) {
                    // Sub-pixel glyphs composite onto the value below them.
                    c->colour = v;
                    c->pixel(c, x);
                    c->cachedPixelKey = RColor::kNoPixel;
                    v = c->colour;
                    --i;
                    continue;
                }
                evaluate(c, x);
                if (c->blendMode >= 2)
                    blendPixel(c->colour, v, c->blendMode, nullptr);
                else
                    overInto(c->colour, v);
                --i;
            }
        }
        if (linear) srgbToLinearPremultiplied(v);
        uint32_t mul = run->differs ? 1u : static_cast<uint32_t>(run->subRowCount);
        sum[0] += v.blue * mul;
        sum[1] += v.green * mul;
        sum[2] += v.red * mul;
        sum[3] += v.alpha * mul;
    }
}

void RRasterizer::emitCoverage() {
    if (accCoverage_ == 0) return;
    uint32_t d = static_cast<uint32_t>(aaFactor * aaFactor);
    int shift = 2 * aaShift;
    auto div = [&](uint32_t v) { return static_cast<uint16_t>(exactCoverageDivide ? v / d : v >> shift); };
    const WideColor c = linearSamples() ? linearSumToSrgb(acc_, d)
                                        : WideColor{div(acc_[0]), div(acc_[1]), div(acc_[2]), div(acc_[3])};
    writePixel(accX_, c);
    acc_[0] = acc_[1] = acc_[2] = acc_[3] = 0;
    accCoverage_ = 0;
}

void RRasterizer::flushRow() {
    setRow(currentY >> aaShift);
    const int32_t aa = aaFactor, fmask = aa - 1;
    accCoverage_ = 0;
    acc_[0] = acc_[1] = acc_[2] = acc_[3] = 0;
    auto accumulate = [&](int32_t px, const uint32_t v[4], uint32_t frac, int subRows) {
        if (accCoverage_ && accX_ != px) emitCoverage();
        accX_ = px;
        for (int k = 0; k < 4; ++k) acc_[k] += v[k] * frac;
        accCoverage_ += frac * static_cast<uint32_t>(subRows);
    };
    auto divide = [&](uint32_t v) {
        return static_cast<uint16_t>(exactCoverageDivide ? v / static_cast<uint32_t>(aa) : v >> aaShift);
    };
    WideColor span[kSpan];
    const bool linear = linearSamples();
    for (RRun* run = runList; run; run = run->next) {
        if (run->subRowCount == 0) continue;
        int32_t px1 = run->x1 >> aaShift, f1 = run->x1 & fmask;
        int32_t px2 = run->x2 >> aaShift, f2 = run->x2 & fmask;
        uint32_t v[4];
        bool have = false;
        if (px1 == px2) {
            resolveRunColour(run, px1, v);
            accumulate(px1, v, static_cast<uint32_t>(f2 - f1), run->subRowCount);
            continue;
        }
        int32_t first = px1;
        if (f1) {
            resolveRunColour(run, px1, v);
            have = true;
            accumulate(px1, v, static_cast<uint32_t>(aa - f1), run->subRowCount);
            first = px1 + 1;
        }
        int32_t last = px2;
        if (first < last) {
            if (run->differs || run->subRowCount < aa) {
                bool blended = run->subRowCount < aa || run->hasTransparent;
                for (int32_t x = first; x < last; x += kSpan) {
                    int32_t end = std::min(last, x + kSpan);
                    for (int32_t p = x; p < end; ++p) {
                        if (run->hasVaryingColour || !have) {
                            resolveRunColour(run, p, v);
                            have = true;
                        }
                        span[p - x] = linear ? linearSumToSrgb(v, uint32_t(aa))
                                             : WideColor{divide(v[0]), divide(v[1]), divide(v[2]), divide(v[3])};
                    }
                    if (blended)
                        writeBlendedSpan(x, end, span);
                    else
                        writeSpan(this, x, end, span, composeOverExisting);
                }
            } else if (run->hasTransparent) {
                paintColourStack(first, last, run->subRow(0), run->colourCounts[0]);
            } else {
                RColor* top = run->subRow(0)[0];
                top->paintSolid(top, first, last, 1);
            }
        }
        if (f2) {
            if (run->hasVaryingColour || !have) resolveRunColour(run, px2, v);
            accumulate(px2, v, static_cast<uint32_t>(f2), run->subRowCount);
        }
    }
    emitCoverage();
}

void RRasterizer::flushSolidRow() {
    // Pixels as flushRow makes them: a pixel's value is the sum of its
    // samples' colours over the factor squared; whole pixels where every
    // sub-row shows one colour are that colour's word fill.
    setRow(currentY >> aaShift);
    ++segmentRowCount;
    const int32_t aa = aaFactor;
    const uint32_t mask = opRowMask_, deferred = deferredMask_;
    opRowMask_ = 0;
    if (mask == (1u << aa) - 1 && paintFlushBoundaries()) {
        deferredMask_ = 0;
        segments_.clear();
        return;
    }
    if (deferred) makeDeferredSegments();
    segmentStart_[aa] = segments_.size();
    const SolidSegment* seg = segments_.data();
    size_t cur[17], end[17];
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (int s = 0; s < aa; ++s) {
        cur[s] = segmentStart_[s];
        end[s] = segmentStart_[s + 1];
        if (cur[s] < end[s]) {
            lo = std::min(lo, seg[cur[s]].x1);
            hi = std::max(hi, seg[end[s] - 1].x2);
        }
    }
    int32_t px = lo >> aaShift;
    const int32_t pxEnd = lo < hi ? ((hi - 1) >> aaShift) + 1 : px;
    auto sumInto = [&](const WideColor& c, uint32_t w) {
        acc_[0] += c.blue * w;
        acc_[1] += c.green * w;
        acc_[2] += c.red * w;
        acc_[3] += c.alpha * w;
        accCoverage_ += w;
    };
    while (px < pxEnd) {
        const int32_t X = px << aaShift, XEnd = X + aa;
        // Up to constEnd every sub-row shows one colour or none.
        RColor* colour = nullptr;
        int32_t constEnd = INT32_MAX, nextStart = INT32_MAX;
        bool uniform = true;
        for (int s = 0; s < aa; ++s) {
            while (cur[s] < end[s] && seg[cur[s]].x2 <= X) ++cur[s];
            if (cur[s] == end[s]) {
                uniform = false;
                continue;
            }
            const SolidSegment& g = seg[cur[s]];
            nextStart = std::min(nextStart, g.x1);
            if (g.x1 > X) {
                uniform = false;
                constEnd = std::min(constEnd, g.x1);
                continue;
            }
            if (colour && g.colour != colour) uniform = false;
            colour = g.colour;
            constEnd = std::min(constEnd, g.x2);
        }
        if (nextStart == INT32_MAX) break;
        if (nextStart >= XEnd) {
            px = nextStart >> aaShift;
            continue;
        }
        acc_[0] = acc_[1] = acc_[2] = acc_[3] = 0;
        accCoverage_ = 0;
        int32_t qx = constEnd >> aaShift;
        if (qx > px) {
            if (uniform) {
                colour->paintSolid(colour, px, qx, 1);
                px = qx;
                continue;
            }
            // Sub-rows of different colours (or none) over whole pixels: one value.
            for (int s = 0; s < aa; ++s)
                if (cur[s] < end[s] && seg[cur[s]].x1 <= X) sumInto(seg[cur[s]].colour->colour, static_cast<uint32_t>(aa));
            accX_ = px;
            uint32_t sum[4] = {acc_[0], acc_[1], acc_[2], acc_[3]}, coverage = accCoverage_;
            if (coverage == static_cast<uint32_t>(aa * aa) || !composeOverExisting) {
                emitCoverage();
                uint32_t word = reinterpret_cast<uint32_t*>(rowPixels)[xOrigin + px];
                if (qx > px + 1) fillSpan32(this, px + 1, qx, word);
            } else {
                for (int32_t x = px; x < qx; ++x) {
                    std::memcpy(acc_, sum, sizeof sum);
                    accCoverage_ = coverage;
                    accX_ = x;
                    emitCoverage();
                }
            }
            px = qx;
            continue;
        }
        for (int s = 0; s < aa; ++s)
            for (size_t j = cur[s]; j < end[s] && seg[j].x1 < XEnd; ++j) {
                int32_t overlap = std::min(seg[j].x2, XEnd) - std::max(seg[j].x1, X);
                if (overlap > 0) sumInto(seg[j].colour->colour, static_cast<uint32_t>(overlap));
            }
        accX_ = px;
        emitCoverage();
        ++px;
    }
    segments_.clear();
}

// -------------------------------------------------------------- compositing

void RRasterizer::writePixel(int32_t x, const WideColor& c) {
    if (c.alpha != 255 && composeOverExisting) {
        WideColor d;
        readSpan(this, x, x + 1, &d);
        overInto(c, d);
        writeSpan(this, x, x + 1, &d, 0);
        return;
    }
    if (pixelFormat == 0) {
        reinterpret_cast<uint16_t*>(rowPixels)[xOrigin + x] =
            static_cast<uint16_t>(((c.green << 2) & 0x3E0) | ((c.red << 7) & 0x7C00) | (c.blue >> 3));
    } else {
        reinterpret_cast<uint32_t*>(rowPixels)[xOrigin + x] = uint32_t(c.blue & 255) | uint32_t(c.green & 255) << 8 |
                                                              uint32_t(c.red & 255) << 16 | uint32_t(c.alpha & 255) << 24;
    }
}

void RRasterizer::writeBlendedSpan(int32_t x1, int32_t x2, const WideColor* source) {
    if (!composeOverExisting) {
        writeSpan(this, x1, x2, source, 0);
        return;
    }
    // A 32-bit target read back as it is composes straight on its words.
    const bool words = rasterRowKernels() && readSpan == readSpan32 && writeSpan == writeSpan32 &&
                       !(hasGlyphOrLayerFills && pixelFormat == 1);
    WideColor work[kSpan];
    for (int32_t x = x1; x < x2; x += kSpan) {
        int32_t end = std::min(x2, x + kSpan);
        if (words && blendSpanOver32(this, x, end, source + (x - x1))) continue;
        readSpan(this, x, end, work);
        compositeSpanOver(source + (x - x1), work, end - x);
        writeSpan(this, x, end, work, 0);
    }
}

void RRasterizer::paintColourStack(int32_t x1, int32_t x2, RColor* const* colours, int count) {
    if (count <= 0) return;
    WideColor work[kSpan];
    RColor* bottom = colours[count - 1];
    for (int32_t x = x1; x < x2; x += kSpan) {
        int32_t end = std::min(x2, x + kSpan);
        int32_t n = end - x;
        int from = count - 1;
        if (bottom->blendMode || bottom->layerStack || bottom->kind == RColor::kGlyphLcd) {
            if (bottom->kind == RColor::kClear)
                std::memset(work, 0, sizeof(WideColor) * static_cast<size_t>(n));
            else
                readSpan(this, x, end, work);
        } else if (bottom->kind == RColor::kSolid) {
            // Fold the solid colours at the bottom into one constant.
            WideColor k = bottom->colour;
            from = count - 2;
            while (from >= 0 && colours[from]->kind == RColor::kSolid && colours[from]->blendMode < 2 &&
                   !colours[from]->layerStack) {
                overInto(colours[from]->colour, k);
                --from;
            }
            if (from < 0 && pixelFormat != 0) {
                // Nothing varies: one word for the whole chunk.
                uint32_t word;
                packPixels32(&word, &k, 1);
                fillSpan32(this, x, end, word);
                continue;
            }
            for (int32_t i = 0; i < n; ++i) work[i] = k;
        }
        for (int i = from + 1; i > 0;) {
            RColor* c = colours[i - 1];
            if (c->layerStack) {
                i = compositeLayerStack(colours, i, x, end, work, -1);
            } else {
                c->paintBlend(c, x, end, work);
                --i;
            }
        }
        writeSpan(this, x, end, work, 0);
    }
}

} // namespace coreplayer
