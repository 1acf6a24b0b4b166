#pragma once
// Offscreen targets the render device draws into besides the stage: the
// framebuffer of a cached surface (its texture attached while it is drawn),
// the blend layers of a target's size, and the like. Making one costs a
// framebuffer, a texture or colour renderbuffer and, for targets with depth
// and stencil, their renderbuffers; a frame that draws a changing cached
// surface or opens blend layers on one would make and delete them each
// frame. The pool keeps them: a target given back is lent again to the
// next request of its kind, the one of the best fitting size first (built
// again at the size asked when it differs), so that frames of the same
// shapes allocate nothing.
//
// Free targets no frame took for kIdleFrames frames are deleted at the
// frame's end (trim), so a window that shrank or a surface that went does
// not keep its GL memory. The pool makes no GL object itself: the display's
// render-target factory builds and deletes them (GLRenderTarget.h).
#include <cstdint>
#include <memory>
#include <vector>

#include "render/gl/GLRenderTarget.h"

namespace coreplayer {

struct GLApi;

using GPURenderTarget = GLPooledRenderTarget;

class GPURenderTargetPool {
public:
    static constexpr uint64_t kIdleFrames = 30;
    // The fit of a free target of ew x eh for a request of w x h (lower is
    // better; the same size scores 0).
    static int64_t fitScore(int32_t ew, int32_t eh, int32_t w, int32_t h);

    // Every target is built and deleted by factory (the display's; null:
    // straight on gl, for a device drawn without a display).
    explicit GPURenderTargetPool(const GLApi& gl, GLRenderTargetFactory* factory = nullptr);
    ~GPURenderTargetPool();
    GPURenderTargetPool(const GPURenderTargetPool&) = delete;
    GPURenderTargetPool& operator=(const GPURenderTargetPool&) = delete;

    // A target of width x height with samples colour samples a pixel (below
    // 2: one), with depth and stencil buffers of its own (withDepth) or
    // with a texture of its own (without): the free one of that kind that
    // fits best, built again when its size differs, else a new one. Null:
    // none could be made.
    GPURenderTarget* take(int32_t width, int32_t height, int32_t samples, bool withDepth);
    // Back into the pool (its attached texture detached).
    void give(GPURenderTarget* target);
    // Back as one that cannot be drawn into: its GL objects go.
    void discard(GPURenderTarget* target);
    // At a frame's end: free targets no frame took for kIdleFrames go.
    void endFrame();
    // Every GL object goes (taken targets too: their holders forget them).
    void release();
    // The context went: names are forgotten, not deleted.
    void forget();

    // What builds its targets.
    GLRenderTargetFactory& factory() const { return factory_; }

    // Targets made and targets lent again since the pool was made, free
    // targets now, and GL bytes of all the pool holds.
    int32_t made() const { return made_; }
    int32_t reused() const { return reused_; }
    int32_t freeCount(bool withDepth) const { return int32_t((withDepth ? depthFree_ : free_).size()); }
    int64_t bytes() const;

private:
    std::unique_ptr<GLRenderTargetFactory> plain_;
    GLRenderTargetFactory& factory_;
    std::vector<std::unique_ptr<GPURenderTarget>> all_;
    std::vector<GPURenderTarget*> free_, depthFree_;
    uint64_t frame_ = 1;
    int32_t made_ = 0, reused_ = 0;
};

} // namespace coreplayer
