#pragma once
// The display-list pass of render mode gpu. The stage is walked as the
// software renderer walks it (matrices, colour transforms, every node kind's
// drawer, strokes built into fills, cached surfaces and text drawn into
// pictures), but the drawings it files are taken before the rasteriser sees
// them: each is tessellated into triangles per fill and drawn by the render
// device into a supersampled target, which is filtered down into the window.
//
// A frame that files something the pass cannot draw yet (masks and clip
// layers, blend modes other than normal, shader and perspective fills) is
// declined whole, and the software renderer draws it instead, so the window
// never shows a half-drawn stage.
#include <cstdint>
#include <memory>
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

    std::unique_ptr<GPURenderDevice> device_;
    const GLDisplay* display_ = nullptr;
    EdgeTessellator tessellator_;
    std::vector<GPUFillMesh> meshes_;
    GPUStageStatistics stats_;
    int32_t maxSupersample_ = 4;
    bool frameOK_ = false;
};

} // namespace coreplayer
