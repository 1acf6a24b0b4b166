#pragma once
// The per-frame render calculation and the render update of a stage. The
// calculation walks the tree, works out every node's device bounds and a
// signature of everything that decides how it looks (its matrix and colour
// transform as drawn, blend mode, mask, visibility, content), and adds the old
// and the new bounds of whatever changed to the stage surface's dirty region;
// nodes that left the tree give back their old bounds. The update then
// redraws only the dirty rectangles of the kept picture, which gives the same
// pixels as drawing the whole stage again.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "player/movie/RenderPass.h"

namespace coreplayer {

class DisplayList;

class StageRenderer {
public:
    // aaFactor: device units per pixel of the drawings (0: the list's).
    explicit StageRenderer(int32_t aaFactor = 0) : aaFactor_(aaFactor) {}

    // Adds what changed since the last calculation to the list's stage
    // surface dirty set (a target of a new size is dirty as a whole).
    void calculate(DisplayList& list, int32_t width, int32_t height);
    // Redraws the dirty rectangles of target (which holds the last picture)
    // and empties the dirty set; returns the pixel rectangles drawn.
    int update(DisplayList& list, const SurfacePixels& target, RBandExecutor* executor = nullptr);
    // The union of the list's dirty rectangles in pixels of a target of
    // width x height (empty when nothing is dirty).
    SRECT dirtyPixelBounds(DisplayList& list, int32_t width, int32_t height) const;
    // A cached surface a pass over the whole stage drew, in stage pixels.
    struct SurfaceDrawn {
        const SObject* node;
        SRECT pixels;
        bool rebuilt;
        // Drawn into this surface on the stage while it was rendered (null:
        // on the stage).
        const SObject* within;
    };
    // Tells the region observer of the surfaces such a pass drew as the
    // update's passes (one a dirty rectangle) would: once for each dirty
    // rectangle a surface meets, rebuilt the first time only; one drawn
    // within another once, with the first time that one is told. Before the
    // list's dirty set is cleared.
    void tellSurfacesDrawn(DisplayList& list, int32_t width, int32_t height, const std::vector<SurfaceDrawn>& drawn);
    // calculate and update in one step.
    int render(DisplayList& list, const SurfacePixels& target, RBandExecutor* executor = nullptr);

    // The pixel rectangles the last update drew (at most four).
    const SRECT* drawnRects() const { return drawn_; }
    int drawnCount() const { return drawnCount_; }
    size_t trackedNodes() const { return records_.size(); }
    // The 3D planes the last update drew.
    int planesDrawn() const { return planes_.drawnThisUpdate(); }
    // The band split's processor count (0: the machine's).
    void setProcessors(int n) { processors_ = n; }
    // The stage is cleared to transparent in place of its colour.
    void setTransparentBackground(bool on) { transparent_ = on; }
    bool transparentBackground() const { return transparent_; }
    // Null: nobody is told (not owned).
    void setRegionObserver(RenderRegionObserver* observer) { regionObserver_ = observer; }
    // Told of the rows each paint of an update paints (null: nobody; not owned).
    void setPaintSampler(RPaintSampler* sampler) { paintSampler_ = sampler; }
    // Measures each paint of an update (null: nobody; not owned).
    void setTelemetry(RPaintTelemetry* telemetry) { telemetry_ = telemetry; }

private:
    struct Record {
        uint64_t signature = 0;
        SRECT bounds{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
        uint32_t generation = 0;
        bool told = false; // the region observer heard of it
    };
    struct Walk;
    // Whether the region observer heard of the node before (as drawn on the
    // stage, or nested in another's surface), marking it heard of.
    bool toldSurface(const SObject& node, bool nested);

    int32_t aaFactor_;
    int processors_ = 0;
    RPaintSampler* paintSampler_ = nullptr;
    RPaintTelemetry* telemetry_ = nullptr;
    bool transparent_ = false;
    uint32_t generation_ = 0;
    int32_t width_ = 0, height_ = 0;
    int32_t listFactor_ = 0;
    uint32_t background_ = 0;
    std::unordered_map<const SObject*, Record> records_;
    // Nodes drawn inside a surface that the region observer heard of, by the
    // generation that last met them.
    std::unordered_map<const SObject*, uint32_t> toldInside_;
    RenderPlaneCache planes_;
    SRECT drawn_[4]{};
    int drawnCount_ = 0;
    RenderRegionObserver* regionObserver_ = nullptr;
};

} // namespace coreplayer
