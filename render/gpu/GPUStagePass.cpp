#include "render/gpu/GPUStagePass.h"

#include "player/movie/DisplayList.h"
#include "render/gl/GLDisplay.h"
#include "render/gl/GPULock.h"
#include "render/raster/RColor.h"
#include "render/raster/REdge.h"

namespace coreplayer {

GPUStagePass::~GPUStagePass() = default;

bool GPUStagePass::drawStage(DisplayList& list, DisplayContext& context)
{
    auto* gl = dynamic_cast<GLDisplay*>(&context);
    return gl && context.renderKind() == DisplayContext::kGPU && drawStageInto(list, *gl);
}

bool GPUStagePass::drawStageInto(DisplayList& list, GLDisplay& display)
{
    SurfacePixels* stage = display.stageSurface();
    if (!display.device() || !stage || stage->empty())
        return false;
    const GPUOwnerRecord previous = gpuLockAndRecordUnconditionally(display.gpuLock(), kGPUOwnerFrameEnd, this);
    struct Unlock {
        DisplayGPULock& lock;
        ~Unlock() { gpuUnlock(lock); }
    } unlock{display.gpuLock()};
    if (!display.makeCurrent())
        return false;
    // A new GL (a new display, or the context came back) starts afresh.
    if (!device_ || display_ != &display || !device_->owner()) {
        // The old device's display (and its context) went: its names are
        // forgotten, not deleted in this context.
        if (device_)
            device_->contextLost();
        device_ = std::make_unique<GPURenderDevice>(display.gl(), &display);
        display_ = &display;
    } else if (!(previous.kind == kGPUOwnerFrameEnd && previous.owner == this)) {
        device_->forgetState();
    }
    display.drainGLErrors();
    const int32_t aa = list.getAntialiasFactor();
    if (!device_->beginFrame(stage->width, stage->height, std::min(aa, maxSupersample_), list.backgroundColor())) {
        display.markAllDirty();
        ++stats_.framesDeclined;
        return false;
    }
    frameOK_ = true;
    StageRenderOptions o;
    o.capture = this;
    renderStage(list, *stage, o);
    // The display's cached bindings no longer hold after the device's.
    display.markAllDirty();
    if (!frameOK_ || !device_->endFrame(display.device()->windowFramebuffer()) || !display.glOK()) {
        device_->forgetState();
        ++stats_.framesDeclined;
        return false;
    }
    device_->forgetState();
    display.setStageDrawnByDevice(true);
    ++stats_.framesDrawn;
    return true;
}

void GPUStagePass::drawings(RenderPaint& paint, const std::vector<REdge*>& edges, bool complete)
{
    if (!complete) {
        frameOK_ = false;
        return;
    }
    const double units = paint.aaFactor() > 0 ? paint.aaFactor() : 1;
    // Everything must be drawable before anything is drawn: a declined
    // frame leaves the window as it was.
    for (REdge* list : edges)
        for (REdge* e = list; e; e = e->next)
            if ((e->colour1 && !device_->canDraw(*e->colour1)) || (e->colour2 && !device_->canDraw(*e->colour2))) {
                frameOK_ = false;
                return;
            }
    for (REdge* list : edges) {
        if (!tessellator_.tessellate(list, units, meshes_)) {
            ++stats_.drawingsRefused;
            frameOK_ = false;
            return;
        }
        for (const GPUFillMesh& m : meshes_) {
            if (!device_->drawMesh(m)) {
                frameOK_ = false;
                return;
            }
            ++stats_.meshes;
            stats_.triangles += m.indices.size() / 3;
        }
    }
}

} // namespace coreplayer
