#include "player/movie/RenderUpdate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "player/movie/Display3D.h"
#include "player/movie/DisplayList.h"
#include "player/movie/DrawTransformState.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/RenderHash.h"
#include "player/movie/Scale9Mapping.h"
#include "player/movie/SObject.h"
#include "render/raster/GraphicsCommands.h"

namespace coreplayer {

namespace {

bool sameRect(const SRECT& a, const SRECT& b)
{
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

} // namespace

struct StageRenderer::Walk {
    StageRenderer& self;
    RasterTarget& surface;
    int32_t aa; // the list's device units per pixel
    SurfaceFilterScale filterScale;
    MATRIX stageToDevice; // the view matrix
    int masks3D = 0;      // 3D masks and clip layers the walk is inside

    void dirty(const SRECT& r)
    {
        if (!SRECT::isEmpty(r))
            surface.addDirtyRect(r, true);
    }

    // Records a drawn item (a node, or a node drawn through its own surface
    // with its whole subtree) and dirties its old and new area on a change.
    // True when its area is redrawn.
    bool note(const SObject& o, uint64_t signature, const SRECT& bounds, bool changed)
    {
        Record& r = self.records_[&o];
        bool fresh = r.generation == 0;
        const bool redrawn = fresh || changed || r.signature != signature || !sameRect(r.bounds, bounds);
        if (redrawn) {
            if (!fresh)
                dirty(r.bounds);
            dirty(bounds);
            if (self.regionObserver_) {
                self.regionObserver_->nodeRedrawn(o, bounds, aa, r.told);
                r.told = true;
            }
        }
        r.signature = signature;
        r.bounds = bounds;
        r.generation = self.generation_;
        return redrawn;
    }

    // The nodes of a surface's subtree with their own bounds on the stage
    // (gathered only while the region observer listens).
    std::vector<std::pair<const SObject*, SRECT>>* inside = nullptr;

    // A surface drawn again: each node inside is redrawn where it lies on
    // the stage, the surface's place and all.
    void tellInside(const std::vector<std::pair<const SObject*, SRECT>>& nodes, bool redrawn)
    {
        for (const auto& [node, bounds] : nodes) {
            auto [it, fresh] = self.toldInside_.try_emplace(node, self.generation_);
            it->second = self.generation_;
            if (redrawn || fresh)
                self.regionObserver_->nodeRedrawn(*node, bounds, aa, !fresh);
        }
    }

    static uint64_t ownSignature(const SObject& o, const DrawTransformState& t, uint64_t context)
    {
        return renderNodeSignature(o, t, context);
    }

    // The context a node hands its children: what of it changes how they
    // draw without being part of their own transform.
    static uint64_t childContext(const SObject& o, uint64_t signature)
    {
        RenderHash h;
        h.add(signature).add(o.aux().blendMode).add(o.aux().maskPartner);
        return h.h;
    }

    void node(SObject& o, const DrawTransformState& parent, uint64_t context)
    {
        RenderNestingScope nesting;
        if (!nesting.ok() || o.has(SObject::kRemoved))
            return;
        DrawTransformState t = parent;
        t.prependMatrix(o.matrix);
        concatColorTransform(t.colorTransform, o.aux().colorTransform);
        uint64_t sig = ownSignature(o, t, context);
        bool changed = o.has(SObject::kChanged);
        bool shown = o.has(SObject::kVisible) || o.has(SObject::kIsMask) || o.aux().clipDepth > 0;
        if (o.is3D() && o.aux().clipDepth == 0 && !(o.has(SObject::kIsMask) && o.aux().maskPartner)) {
            // Projected as one set of pictures: any change inside redraws
            // all of it, over the projected area, which the flattened
            // matrix does not bound.
            SRECT b;
            SRECT::setEmpty(b);
            RenderHash h;
            h.add(sig);
            double dh[9];
            planeHomography(o, dh);
            for (double v : dh)
                h.add(std::bit_cast<uint64_t>(v));
            bool inner = changed;
            subtree(o, t, h, b, inner, true);
            SRECT::setEmpty(b);
            if (o.has(SObject::kVisible))
                renderProjectedBounds(o, stageToDevice, aa, b);
            note(o, h.h, b, inner);
            o.bounds = b;
            o.setFlag(SObject::kDrawn, !SRECT::isEmpty(b));
            return;
        }
        if (usesOwnSurface(o)) {
            // Drawn as one picture: any change inside redraws all of it.
            SRECT b;
            SRECT::setEmpty(b);
            RenderHash h;
            h.add(sig);
            bool inner = changed;
            std::vector<std::pair<const SObject*, SRECT>> nodesInside;
            std::vector<std::pair<const SObject*, SRECT>>* outer = inside;
            if (self.regionObserver_ && shown)
                inside = &nodesInside;
            subtree(o, t, h, b, inner, true);
            inside = outer;
            if (shown) {
                outsetForSurface(o, b);
                // The pass files the picture over the surface's whole box
                // (wider than its content when turned), clear parts too.
                CacheMatrixLayout l;
                if (const MATRIX* c = o.getCacheAsBitmapMatrix()) {
                    // Drawn from the cache matrix's space: the picture's
                    // quad under the node's transform.
                    if (renderCacheMatrixLayout(o, *c, t.matrix, aa, filterScale, l, &stageToDevice) &&
                        !SRECT::isEmpty(l.pixels))
                        rectUnion(b, b, l.deviceBounds);
                } else {
                    SRECT p = renderSurfacePixelRect(o, t.matrix, aa, filterScale, &stageToDevice);
                    if (!SRECT::isEmpty(p))
                        rectUnion(b, b, SRECT{p.xmin * aa, p.xmax * aa, p.ymin * aa, p.ymax * aa});
                }
            } else {
                SRECT::setEmpty(b);
            }
            const bool redrawn = note(o, h.h, b, inner);
            if (!nodesInside.empty()) {
                if (outer)
                    outer->insert(outer->end(), nodesInside.begin(), nodesInside.end());
                else
                    tellInside(nodesInside, redrawn);
            }
            o.bounds = b;
            o.setFlag(SObject::kDrawn, !SRECT::isEmpty(b));
            return;
        }
        SRECT b;
        SRECT::setEmpty(b);
        if (shown) {
            // A mask or clip layer in a 3D plane covers what it covers
            // projected (its whole tree's, which bounds its own).
            if (masks3D > 0 || o.is3D())
                renderProjectedBounds(o, stageToDevice, aa, b);
            else
                deviceContentBounds(o, t.matrix, b, aa);
            // Drawn through a nine-slice grid, parts stretch past the plain
            // transform's bounds (within the sliced object's).
            if (!SRECT::isEmpty(b))
                widenForScale9(o, parent.matrix, t.matrix, b);
        }
        SRECT area;
        RenderNodeDrawer* drawer = renderContentDrawer(o);
        if (drawer && drawer->takeChangedArea(o, area)) {
            // Only part of the content changed: that part is redrawn.
            SRECT d;
            MATRIX::transformRect(t.matrix, area, d);
            if (shown)
                dirty(d);
        } else if (o.has(SObject::kBitmapChanged)) {
            changed = true;
        }
        o.flags &= ~SObject::kBitmapChanged;
        note(o, sig, b, changed);
        o.bounds = b;
        o.setFlag(SObject::kDrawn, !SRECT::isEmpty(b));
        o.flags &= ~(SObject::kChanged | SObject::kChildChanged);
        if (!shown)
            return;
        // Only masks and clip layers are 3D on this path (other 3D objects
        // fold their trees above).
        const bool mask3D = o.is3D();
        masks3D += mask3D;
        children(o, t, childContext(o, sig));
        masks3D -= mask3D;
    }

    // Children in depth order; the content under a clip layer takes the
    // layer's signature into its context, so a changed mask redraws it.
    void children(SObject& o, const DrawTransformState& parent, uint64_t context)
    {
        DrawTransformState t = parent;
        applyScrollOffset(o, t.matrix, aa);
        struct Open {
            int32_t clipDepth;
            uint64_t context;
        };
        Open open[64];
        int n = 0;
        uint64_t cc = context;
        for (SObject* c = o.firstChild; c; c = c->nextSibling) {
            while (n > 0 && c->depth > open[n - 1].clipDepth)
                cc = open[--n].context;
            node(*c, t, cc);
            if (c->aux().clipDepth > 0 && n < 64 && !c->has(SObject::kRemoved)) {
                open[n++] = Open{c->aux().clipDepth, cc};
                auto it = self.records_.find(c);
                cc = RenderHash().add(cc).add(it != self.records_.end() ? it->second.signature : 0).add(c->flags & SObject::kVisible).h;
            }
        }
    }

    // Folds a subtree drawn through a surface into one signature and bounds.
    void subtree(SObject& o, const DrawTransformState& t, RenderHash& h, SRECT& b, bool& changed, bool top)
    {
        RenderNestingScope nesting;
        if (!nesting.ok())
            return;
        if (!top) {
            h.add(ownSignature(o, t, 0));
            changed = changed || o.has(SObject::kChanged);
        }
        SRECT nb;
        SRECT::setEmpty(nb);
        if (o.has(SObject::kVisible) || top || o.aux().clipDepth > 0)
            deviceContentBounds(o, t.matrix, nb, aa);
        if (inside && !top && o.has(SObject::kVisible))
            inside->emplace_back(&o, nb);
        // Changed pixels of a bitmap shown inside: the surface's picture is
        // made again (the part that changed is known only in the bitmap's
        // own space).
        if (o.has(SObject::kBitmapChanged)) {
            changed = true;
            SRECT area;
            if (RenderNodeDrawer* d = renderContentDrawer(o))
                d->takeChangedArea(o, area);
        }
        o.flags &= ~(SObject::kChanged | SObject::kChildChanged | SObject::kBitmapChanged);
        DrawTransformState inner = t;
        applyScrollOffset(o, inner.matrix, aa);
        for (SObject* c = o.firstChild; c; c = c->nextSibling) {
            if (c->has(SObject::kRemoved))
                continue;
            DrawTransformState ct = inner;
            ct.prependMatrix(c->matrix);
            concatColorTransform(ct.colorTransform, c->aux().colorTransform);
            subtree(*c, ct, h, nb, changed, false);
        }
        // A filtered surface inside reaches past its content by its filters.
        if (!top && usesOwnSurface(o))
            outsetForSurface(o, nb);
        if (!SRECT::isEmpty(nb))
            rectUnion(b, b, nb);
    }

    void outsetForSurface(const SObject& o, SRECT& b)
    {
        if (SRECT::isEmpty(b))
            return;
        SRECT p = renderPixelRect(b, aa);
        SurfaceFilterOutset out = renderFilterOutset(o, filterScale);
        b = SRECT{(p.xmin - out.left) * aa, (p.xmax + out.right) * aa, (p.ymin - out.top) * aa,
                  (p.ymax + out.bottom) * aa};
    }
};

void StageRenderer::calculate(DisplayList& list, int32_t width, int32_t height)
{
    RasterTarget& surface = list.stageSurface();
    int32_t factor = list.getAntialiasFactor();
    if (!surface.hasTarget || width != width_ || height != height_ || factor != listFactor_) {
        width_ = width;
        height_ = height;
        listFactor_ = factor;
        surface.setTarget(width, height);
    }
    if (list.backgroundColor() != background_) {
        background_ = list.backgroundColor();
        surface.invalidateAll();
    }
    // A picture presented to a video plane under the stage since the last
    // calculation, at any time in the frame.
    if (stageUnderlayChanged(list))
        surface.invalidateAll();
    // Nothing changed since the last calculation: one flag test.
    if (!list.changedSinceCalc && generation_ != 0)
        return;
    if (++generation_ == 0)
        generation_ = 1;
    Walk w{*this, surface, factor, renderFilterScale(list), list.viewMatrix()};
    DrawTransformState t;
    t.setIdentity(false);
    t.matrix = list.viewMatrix();
    SObject* root = list.getRoot();
    uint64_t context = RenderHash().add(t.matrix).h;
    for (SObject* c = root->firstChild; c; c = c->nextSibling)
        w.node(*c, t, context);
    root->flags &= ~(SObject::kChanged | SObject::kChildChanged);
    // Nodes not met again left the tree (or now draw inside a surface).
    for (auto it = records_.begin(); it != records_.end();) {
        if (it->second.generation != generation_) {
            w.dirty(it->second.bounds);
            it = records_.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(toldInside_, [this](const auto& told) { return told.second != generation_; });
    list.changedSinceCalc = false;
}

int StageRenderer::update(DisplayList& list, const SurfacePixels& target, RBandExecutor* executor)
{
    RasterTarget& surface = list.stageSurface();
    int32_t units = list.getAntialiasFactor();
    SRECTSet set = surface.dirty;
    makeDirtyRectsDisjoint(set);
    drawnCount_ = 0;
    // Pictures rendered before the walk of the first pass, which may show in
    // a later one.
    std::vector<CacheMatrixRebuild> cacheMatrixRebuilt;
    planes_.beginUpdate();
    SRECT::setEmpty(planes_.area);
    for (int i = 0; i < set.count; ++i) {
        SRECT p = renderPixelRect(set.rects[i], units);
        rectUnion(planes_.area, planes_.area, p);
    }
    for (int i = 0; i < set.count; ++i) {
        SRECT p = renderPixelRect(set.rects[i], units);
        SRECT all{0, target.width, 0, target.height};
        rectIntersect(p, p, all);
        if (SRECT::isEmpty(p) || p.xmin >= p.xmax || p.ymin >= p.ymax)
            continue;
        StageRenderOptions o;
        o.aaFactor = aaFactor_;
        o.clip = &p;
        o.executor = executor;
        o.processors = processors_;
        o.sampler = paintSampler_;
        o.telemetry = telemetry_;
        o.planes = &planes_;
        o.transparentBackground = transparent_;
        // The surfaces drawn, with whether their node was told of before.
        struct Surfaces final : RenderRegionObserver {
            Surfaces(StageRenderer& r) : self(r) {}
            void nodeRedrawn(const SObject&, const SRECT&, int32_t, bool) override {}
            void surfaceDrawn(const SObject& node, const SRECT& pixels, bool rebuilt, bool) override {
                self.regionObserver_->surfaceDrawn(node, pixels, rebuilt, self.toldSurface(node, false));
            }
            void nestedSurfaceDrawn(const SObject& node, const SRECT& pixels, bool rebuilt, const SObject&) override {
                self.regionObserver_->surfaceDrawn(node, pixels, rebuilt, self.toldSurface(node, true));
            }
            StageRenderer& self;
        } surfaces(*this);
        o.regions = regionObserver_ ? &surfaces : nullptr;
        o.cacheMatrixRebuilt = &cacheMatrixRebuilt;
        renderStage(list, target, o);
        drawn_[drawnCount_++] = p;
    }
    planes_.endUpdate();
    surface.clearDirty();
    return drawnCount_;
}

SRECT StageRenderer::dirtyPixelBounds(DisplayList& list, int32_t width, int32_t height) const
{
    const SRECTSet& set = list.stageSurface().dirty;
    const int32_t units = list.getAntialiasFactor();
    SRECT all;
    SRECT::setEmpty(all);
    for (int i = 0; i < set.count; ++i) {
        SRECT p = renderPixelRect(set.rects[i], units);
        const SRECT target{0, width, 0, height};
        rectIntersect(p, p, target);
        if (!SRECT::isEmpty(p) && p.xmin < p.xmax && p.ymin < p.ymax)
            rectUnion(all, all, p);
    }
    return all;
}

bool StageRenderer::toldSurface(const SObject& node, bool nested)
{
    // A node inside another's surface is kept with the nodes told inside.
    if (nested) {
        auto [it, fresh] = toldInside_.try_emplace(&node, generation_);
        return !fresh;
    }
    Record& r = records_[&node];
    const bool told = r.told;
    r.told = true;
    return told;
}

void StageRenderer::tellSurfacesDrawn(DisplayList& list, int32_t width, int32_t height,
                                      const std::vector<SurfaceDrawn>& drawn)
{
    if (!regionObserver_ || drawn.empty())
        return;
    SRECTSet set = list.stageSurface().dirty;
    makeDirtyRectsDisjoint(set);
    const int32_t units = list.getAntialiasFactor();
    std::unordered_set<const SObject*> shown;
    for (int i = 0; i < set.count; ++i) {
        SRECT p = renderPixelRect(set.rects[i], units);
        const SRECT all{0, width, 0, height};
        rectIntersect(p, p, all);
        if (SRECT::isEmpty(p) || p.xmin >= p.xmax || p.ymin >= p.ymax)
            continue;
        auto meets = [&p](const SRECT& q) {
            return q.xmax > p.xmin && q.xmin < p.xmax && q.ymax > p.ymin && q.ymin < p.ymax;
        };
        // The surfaces on the stage this pass meets (those drawn within
        // them come before them).
        std::unordered_set<const SObject*> met;
        for (const SurfaceDrawn& d : drawn)
            if (!d.within && meets(d.pixels) && !shown.count(d.node))
                met.insert(d.node);
        for (const SurfaceDrawn& d : drawn) {
            bool first = true;
            if (d.within) {
                // Rendered with the surface it lies in, in the first pass
                // that draws that.
                if (!met.count(d.within))
                    continue;
            } else {
                if (!meets(d.pixels))
                    continue;
                // Drawn from its picture in the passes after the one that
                // rendered it.
                first = shown.insert(d.node).second;
            }
            regionObserver_->surfaceDrawn(*d.node, d.pixels, d.rebuilt && first, toldSurface(*d.node, d.within != nullptr));
        }
    }
}

int StageRenderer::render(DisplayList& list, const SurfacePixels& target, RBandExecutor* executor)
{
    calculate(list, target.width, target.height);
    return update(list, target, executor);
}

} // namespace coreplayer
