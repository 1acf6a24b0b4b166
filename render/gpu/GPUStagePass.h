#pragma once
// The display-list pass of render mode gpu. The stage is walked as the
// software renderer walks it (matrices, colour transforms, every node kind's
// drawer, strokes built into fills, cached surfaces and text drawn into
// pictures), but the drawings it files are taken before the rasteriser sees
// them: each is tessellated into triangles per fill and drawn by the render
// device into a supersampled target, which is filtered down into the window.
// Shape characters and drawing-API lists are asked for first: one the
// device's shape cache keeps is drawn from there, moved, and never built;
// one built is kept after it was tessellated. Axis-aligned scrollRects clip
// with the scissor.
//
// A frame that files something the pass cannot draw yet (masks, clip layers
// and turned scrollRects, blend modes other than normal, shader and
// perspective fills) is declined whole, and the software renderer draws it
// instead, so the window never shows a half-drawn stage.
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "player/View.h"
#include "player/movie/RenderPass.h"
#include "render/gpu/EdgeTessellator.h"
#include "render/gpu/GPURenderDevice.h"

namespace coreplayer {

class GLDisplay;

struct GPUStageStatistics {
    uint64_t framesDrawn = 0;
    uint64_t framesDeclined = 0;
    uint64_t drawingsRefused = 0; // over the tessellation limits
    uint64_t meshes = 0;
    uint64_t triangles = 0;
    uint64_t tessellations = 0; // drawings tessellated
    uint64_t keptDraws = 0;     // shapes drawn from the shape cache
};

class GPUStagePass final : public ViewStageDrawer, private RenderCaptureSink {
public:
    GPUStagePass() = default;
    ~GPUStagePass() override;

    bool drawStage(DisplayList& list, DisplayContext& context) override;
    // The same into the display's window without the view (tests).
    bool drawStageInto(DisplayList& list, GLDisplay& display);

    const GPUStageStatistics& statistics() const { return stats_; }
    GPURenderDevice* device() const { return device_.get(); }
    // At most this many samples per pixel side (1: no supersampling).
    void setMaxSupersample(int32_t n) { maxSupersample_ = n; }

private:
    void drawings(RenderPaint& paint, const std::vector<REdge*>& edges, bool complete) override;
    bool keptShape(const KeptShapeQuery& shape, size_t position) override;
    void filedShape(const KeptShapeQuery& shape, size_t position) override;
    // The key bytes of a shape in key_; false when it cannot be kept.
    bool shapeKey(const KeptShapeQuery& shape);

    // What the frame asked of the cache, in filing order: a kept shape to
    // draw before the drawing at position, or the drawing at position to
    // keep.
    struct Pending {
        size_t position = 0;
        GPUKeptShape* kept = nullptr; // null: keep the drawing
        float move[6] = {};
        std::vector<uint8_t> key;
        uint64_t hash = 0;
        double linear[4] = {};
        double tx = 0, ty = 0;
        int32_t units = 1;
        bool strokes = false, snapped = false;
        bool clipped = false;
        SRECT clip{0, 0, 0, 0}; // device units
    };
    void keep(const Pending& p, const std::vector<GPUFillMesh>& meshes);
    std::vector<Pending> pending_;
    std::vector<uint8_t> key_;
    void appendLinear(const MATRIX& m);
    // The shapes (keys without the matrix) whose drawings hold strokes.
    static constexpr size_t kMaxStroked = 65536;
    std::unordered_set<uint64_t> stroked_;

    std::unique_ptr<GPURenderDevice> device_;
    const GLDisplay* display_ = nullptr;
    EdgeTessellator tessellator_;
    std::vector<GPUFillMesh> meshes_;
    GPUStageStatistics stats_;
    int32_t maxSupersample_ = 4;
    bool frameOK_ = false;
};

} // namespace coreplayer
