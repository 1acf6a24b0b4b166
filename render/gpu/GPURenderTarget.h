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
// not keep its GL memory.
#include <cstdint>
#include <memory>
#include <vector>

namespace coreplayer {

struct GLApi;

// A stencil and a depth buffer for the framebuffer bound, of its size and
// samples: packed together where the driver can, else each of its own
// (depth 0: none could be had).
struct GPUDepthStencil {
    uint32_t stencil = 0, depth = 0;
    bool separateDepth = false, packed = false;
    void attach(const GLApi& gl, int32_t samples, int32_t width, int32_t height);
    void release(const GLApi& gl);
};

// Renderbuffer storage of samples colour samples a pixel (below 2: one).
void gpuRenderbufferStorage(const GLApi& gl, int32_t samples, uint32_t format, int32_t width, int32_t height);

// A framebuffer drawing into texture (width x height): straight, or through
// a multisampled colour buffer (colourSamples, samples of 2 or more)
// resolved into the texture's own framebuffer (resolve). False: not
// complete (nothing is left made).
bool gpuColourTarget(const GLApi& gl, int32_t samples, uint32_t texture, int32_t width, int32_t height,
                     uint32_t& framebuffer, uint32_t& colourSamples, uint32_t& resolve);

class GPURenderTarget {
public:
    // Its framebuffer (the samples' where multisampled), the framebuffer of
    // the texture the samples are resolved into (0: not multisampled), and
    // the texture drawn into or resolved into: its own (targets without
    // depth) or the one attached.
    uint32_t framebuffer() const { return framebuffer_; }
    uint32_t resolveFramebuffer() const { return resolve_; }
    uint32_t colourSamples() const { return colourSamples_; }
    uint32_t texture() const { return attached_ ? attached_ : texture_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t samples() const { return samples_; }
    bool hasDepth() const { return withDepth_; }
    const GPUDepthStencil& depthStencil() const { return depthStencil_; }
    // GL bytes it holds (texture, colour samples, depth and stencil).
    int64_t bytes() const;

    // Draws into texture (of the target's size) in place of its own until
    // detach. False: the framebuffer is not complete with it.
    bool attach(uint32_t texture);
    void detach();
    // A target without depth draws with the stencil and depth buffers of
    // the target it stands over (a blend layer shares its target's masks
    // and stroke layers). False: not complete with them.
    bool shareDepthStencil(uint32_t stencil, uint32_t depth);

    // What its last use drew into (target pixels x, y, w, h in GL's terms;
    // all of it when made): the rest is still transparent.
    bool dirtyAll = true;
    int32_t dirty[4] = {};

private:
    friend class GPURenderTargetPool;
    bool build(const GLApi& gl, int32_t width, int32_t height, int32_t samples, bool withDepth);
    void release(const GLApi& gl);
    void forget();

    const GLApi* gl_ = nullptr;
    uint32_t framebuffer_ = 0, resolve_ = 0, colourSamples_ = 0, texture_ = 0, attached_ = 0;
    GPUDepthStencil depthStencil_;
    int32_t width_ = 0, height_ = 0, samples_ = 0;
    bool withDepth_ = false;
    bool taken_ = false;
    uint64_t lastTaken_ = 0;
};

class GPURenderTargetPool {
public:
    static constexpr uint64_t kIdleFrames = 30;
    // The fit of a free target of ew x eh for a request of w x h (lower is
    // better; the same size scores 0).
    static int64_t fitScore(int32_t ew, int32_t eh, int32_t w, int32_t h);

    explicit GPURenderTargetPool(const GLApi& gl) : gl_(gl) {}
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

    // Targets made and targets lent again since the pool was made, free
    // targets now, and GL bytes of all the pool holds.
    int32_t made() const { return made_; }
    int32_t reused() const { return reused_; }
    int32_t freeCount(bool withDepth) const { return int32_t((withDepth ? depthFree_ : free_).size()); }
    int64_t bytes() const;

private:
    const GLApi& gl_;
    std::vector<std::unique_ptr<GPURenderTarget>> all_;
    std::vector<GPURenderTarget*> free_, depthFree_;
    uint64_t frame_ = 1;
    int32_t made_ = 0, reused_ = 0;
};

} // namespace coreplayer
